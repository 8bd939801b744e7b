// bench-libs: vx_devices $<TARGET_NAME_IF_EXISTS:vx_test_support>
// Playback through the transport and the ALSA device into ALSA's "null" PCM, which takes every
// frame at once: what is measured is the program's own cost per second of sound. The file is a
// 44.1 kHz stereo 16-bit WAV (VX_BENCH_DEVICES_SECONDS, default 600 s).
//   PullPlay:   the transport plays the whole file (CMMEAudio's 51 headers read from the file).
//   StreamPlay: the same file read in 4096-frame blocks and queued through QueueStreamBlock.
//   SoxPlay:    sox -q file -t alsa null, the reference.
// Prints "ratio alsa_play_vs_sox" and "ratio alsa_stream_vs_sox" (our time / sox's time).
// With the test suite's server helpers in the build (VX_BUILD_TESTS=ON), also the PulseAudio and
// JACK devices on private servers (see ServerBenches below); "ring", "pulse" or "jack" as the
// argument runs only that one of them (with --benchmark_filter=NONE to skip the ALSA runs).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "BenchSupport.h"
#include "LongWavFile.h"
#include "devices/AlsaBackend.h"
#include "devices/Transport.h"
#include "platform/Process.h"
#include "platform/Pump.h"
#if __has_include("support/SoundServers.h")
#define VX_BENCH_SERVERS 1
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "devices/JackSound.h"
#include "devices/PlayRing.h"
#include "devices/PulseSound.h"
#include "support/SoundServers.h"
#endif

namespace {

void SetRealTimeCounter(benchmark::State& state, double soundSeconds) {
  state.counters["x_realtime"] =
      benchmark::Counter(soundSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

vxbench::LongWavFile& File() {
  static vxbench::LongWavFile file("VX_BENCH_DEVICES_SECONDS", 600.0, "vx_devices_bench_");
  return file;
}

// A transport on the null PCM with a message queue for a main window, pumped the way the shell's
// event loop would.
struct NullRig {
  platform::MessageQueueWindow main;
  CMMEAudio device{MakeAlsaBackend("null", "null")};
  CTransport transport;
  NullRig() {
    transport.m_pDevice = &device;
    transport.m_hMainWindow = &main;
    InstallTransport(&transport);
    platform::SetPumpHandler([this] { Dispatch(); });
  }
  ~NullRig() {
    transport.StopPlayback();
    transport.m_pPlayBuffer = nullptr;
    platform::SetPumpHandler({});
    InstallTransport(nullptr);
  }
  void Dispatch() {
    for (const auto& m : main.Take()) RouteDeviceMessage(m.msg, m.wParam, m.lParam);
  }
  template <class Done>
  void RunUntil(Done done) {
    while (!done()) Dispatch();
  }
};

void PullPlay(benchmark::State& state) {
  NullRig rig;
  for (auto _ : state) {
    if (rig.transport.PlayFile(File().path, 0, 0, nullptr, false, -1) != 0) {
      state.SkipWithError("playback did not start");
      return;
    }
    rig.RunUntil([&] { return rig.transport.GetState() == kTransportStopped; });
  }
  SetRealTimeCounter(state, File().seconds);
}
BENCHMARK(PullPlay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void StreamPlay(benchmark::State& state) {
  NullRig rig;
  for (auto _ : state) {
    CWaveBuffer reader(4096, 4096);
    CWaveBuffer stream(4096, 4096);
    if (reader.Open(File().path, true) != 0) {
      state.SkipWithError("cannot read the file");
      return;
    }
    WAVEFORMATEX f;
    reader.GetFormat(&f);
    stream.SetFormat(f);
    rig.transport.StartStreamPlayback(&stream, nullptr, kStreamOpenEnded);
    for (;;) {
      const int64_t got = reader.ReadSamples(stream.m_pDataStart, 8192);
      if (got <= 0) break;
      stream.m_pEndPtr = stream.m_pDataStart + got / 2;
      rig.transport.QueueStreamBlock(&stream);
    }
    rig.RunUntil([&] { return rig.transport.PlaybackEnded(); });
    rig.transport.StopPlayback();
    rig.transport.m_pPlayBuffer = nullptr;
  }
  SetRealTimeCounter(state, File().seconds);
}
BENCHMARK(StreamPlay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void SoxPlay(benchmark::State& state) {
  for (auto _ : state) {
    const auto result = platform::RunProcess({"sox", "-q", File().path, "-t", "alsa", "null"});
    if (result.exitCode != 0) {
      state.SkipWithError("sox could not play to the null PCM");
      return;
    }
  }
  SetRealTimeCounter(state, File().seconds);
}
BENCHMARK(SoxPlay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

#ifdef VX_BENCH_SERVERS
// ---------------------------------------------------------------- sound servers
// A 20-second 44.1 kHz stereo file played (and recorded) in real time through private servers, the
// rig waiting for the main window's messages as an event loop does (no polling of its own):
//   JACK (dummy driver, periods 256 and 1024): the longest process callback as a fraction of the
//   period, printed as "ratio jack_callback_max_vs_period" with the underrun count, for pull
//   playback and for capture.
//   PulseAudio (null sink): the process's CPU time per second of sound against pacat playing the
//   same file, "ratio pa_play_cpu_vs_pacat".
//   The playback ring's fill with a simulated cursor in MB/s.

vxbench::LongWavFile& ServerFile() {
  static vxbench::LongWavFile file("VX_BENCH_SERVER_SECONDS", 20.0, "vx_devices_server_bench_");
  return file;
}

// A main window whose posts wake the rig's loop, as a shell's event loop sleeps until an event
// comes: the rig's own waiting costs next to nothing, so the CPU time measured is the device's.
struct WakingWindow : platform::MessageQueueWindow {
  std::mutex lock;
  std::condition_variable posted;
  bool pending = false;
  void Wake() {
    {
      std::lock_guard hold(lock);
      pending = true;
    }
    posted.notify_one();
  }
  bool Post(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override {
    const bool ok = MessageQueueWindow::Post(msg, wParam, lParam);
    Wake();
    return ok;
  }
  bool PostWithPayload(uint32_t msg, platform::WPARAM wParam,
                       std::unique_ptr<platform::MessagePayload> payload) override {
    const bool ok = MessageQueueWindow::PostWithPayload(msg, wParam, std::move(payload));
    Wake();
    return ok;
  }
  // Until a post, or `longest` at most.
  void Wait(std::chrono::milliseconds longest) {
    std::unique_lock hold(lock);
    posted.wait_for(hold, longest, [this] { return pending; });
    pending = false;
  }
};

// A transport with a main window, its messages handled as they come (the servers run in real time).
struct ServerRig {
  WakingWindow main;
  CTransport transport;
  ServerRig() {
    transport.m_hMainWindow = &main;
    InstallTransport(&transport);
    platform::SetPumpHandler([this] { Dispatch(); });
  }
  ~ServerRig() {
    transport.StopPlayback();
    transport.m_pPlayBuffer = nullptr;
    transport.m_pDevice = nullptr;
    platform::SetPumpHandler({});
    InstallTransport(nullptr);
  }
  void Dispatch() {
    for (const auto& m : main.Take()) RouteDeviceMessage(m.msg, m.wParam, m.lParam);
  }
  template <class Done>
  bool RunFor(Done done, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
      Dispatch();
      if (done()) break;
      // Posts wake the loop; the timeout only bounds a run that never ends.
      main.Wait(std::chrono::milliseconds(1000));
      if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds) return false;
    }
    return true;
  }
};

void JackBench(int period) {
  vxtest::PrivateJackServer server;
  std::string reason;
  if (!server.Start(44100, period, &reason)) {
    std::printf("jack %d: %s\n", period, reason.c_str());
    return;
  }
  ServerRig rig;
  CAsioSound device;
  device.SetPlayDeviceName(server.Name());
  rig.transport.m_pDevice = &device;
  if (device.Open(nullptr) != 0) {
    std::printf("jack %d: the device did not open\n", period);
    return;
  }
  device.ResetCallbackLoad();
  const uint64_t underruns = device.Underruns();
  if (rig.transport.PlayFile(ServerFile().path, 0, 0, nullptr, false, -1) == 0)
    rig.RunFor([&] { return rig.transport.GetState() == kTransportStopped; }, ServerFile().seconds + 10);
  std::printf("jack period %d pull playback: xruns %llu\n", period,
              static_cast<unsigned long long>(device.Underruns() - underruns));
  std::printf("ratio jack_callback_max_vs_period %.4f\n", device.MaxCallbackLoad());
  rig.transport.m_pPlayBuffer = nullptr;

  device.ResetCallbackLoad();
  const std::string rec = ServerFile().path + ".rec.wav";
  if (rig.transport.StartRecording(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16), rec, true) == 0) {
    rig.transport.SetState(kTransportRecording);
    std::this_thread::sleep_for(std::chrono::duration<double>(ServerFile().seconds));
    rig.transport.StopRecording();
  }
  std::remove(rec.c_str());
  std::printf("jack period %d capture: %llu callbacks\n", period, static_cast<unsigned long long>(device.Callbacks()));
  std::printf("ratio jack_callback_max_vs_period %.4f\n", device.MaxCallbackLoad());
  rig.transport.m_pDevice = nullptr;
  device.Close();
}

void PulseBench() {
  vxtest::PrivatePulseServer server;
  std::string reason;
  if (!server.Start(&reason)) {
    std::printf("pulse: %s\n", reason.c_str());
    return;
  }
  server.UseFromThisProcess();
  double ours = 0;
  {
    ServerRig rig;
    CDirectSound device;
    rig.transport.m_pDevice = &device;
    ServerFile();  // written before the clock starts: making the file is no part of playing it
    const double before = vxbench::CpuSeconds(RUSAGE_SELF);
    if (rig.transport.PlayFile(ServerFile().path, 0, 0, nullptr, false, -1) == 0)
      rig.RunFor([&] { return rig.transport.GetState() == kTransportStopped; }, ServerFile().seconds + 10);
    ours = vxbench::CpuSeconds(RUSAGE_SELF) - before;
    rig.transport.StopPlayback();
    rig.transport.m_pDevice = nullptr;
    device.Close();
  }
  const double before = vxbench::CpuSeconds(RUSAGE_CHILDREN);
  const auto result = platform::RunProcess({"pacat", "--file-format=wav", ServerFile().path});
  const double pacat = vxbench::CpuSeconds(RUSAGE_CHILDREN) - before;
  std::printf("pulse: our CPU %.3f s, pacat %.3f s for %.0f s of sound (pacat exit %d)\n", ours, pacat,
              ServerFile().seconds, result.exitCode);
  if (pacat > 0) std::printf("ratio pa_play_cpu_vs_pacat %.3f\n", ours / pacat);
  unsetenv("PULSE_SERVER");
}

// The ring's fill as a device drives it: the simulated cursor takes a period at a time.
void RingFillBench() {
  struct Memory : IRingSource {
    std::vector<uint8_t> data;
    int64_t at = 0;
    int64_t Read(uint8_t* d, int64_t n) override {
      n = std::min<int64_t>(n, static_cast<int64_t>(data.size()) - at);
      std::memcpy(d, data.data() + at, static_cast<size_t>(n));
      at += n;
      return n;
    }
    bool SeekTo(int64_t p) override {
      at = p;
      return true;
    }
    void ReverseFrames(uint8_t*, int64_t) override {}
  } source;
  // 64 MB of sound through a 16-bit stereo ring, 4096 bytes per take.
  source.data.assign(size_t{64} << 20, 1);
  CPlayRing ring;
  ring.Configure(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16), false, 0);
  const auto start = std::chrono::steady_clock::now();
  ring.StartPull(&source, 0, 0, static_cast<uint32_t>(source.data.size()));
  std::vector<uint8_t> out(4096);
  while (!ring.Ended()) ring.Take(out.data(), static_cast<int64_t>(out.size()));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("ring fill with a simulated cursor: %.0f MB/s\n", source.data.size() / seconds / 1e6);
}

// `only` ("ring", "pulse" or "jack", for profiling one at a time) or empty for all.
void ServerBenches(const std::string& only) {
  if (only.empty() || only == "ring") RingFillBench();
  if (only.empty() || only == "pulse") PulseBench();
  if (only.empty() || only == "jack") {
    JackBench(256);
    JackBench(1024);
  }
}
#else
void ServerBenches(const std::string&) { std::printf("sound servers: configure with VX_BUILD_TESTS=ON for the server benchmarks\n"); }
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vxbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto find = [&](const char* name) {
    const auto it = reporter.times.find(std::string(name) + "/iterations:3/real_time");
    return it == reporter.times.end() ? 0.0 : it->second;
  };
  const double sox = find("SoxPlay");
  if (sox > 0) {
    std::printf("ratio alsa_play_vs_sox %.3f\n", find("PullPlay") / sox);
    std::printf("ratio alsa_stream_vs_sox %.3f\n", find("StreamPlay") / sox);
  }
  ServerBenches(argc > 1 ? argv[1] : "");
  benchmark::Shutdown();
  return 0;
}
