// bench-libs: vx_devices
// Playback through the transport and the ALSA device into ALSA's "null" PCM, which takes every
// frame at once: what is measured is the program's own cost per second of sound. The file is a
// 44.1 kHz stereo 16-bit WAV (VX_BENCH_DEVICES_SECONDS, default 600 s).
//   PullPlay:   the transport plays the whole file (CMMEAudio's 51 headers read from the file).
//   StreamPlay: the same file read in 4096-frame blocks and queued through QueueStreamBlock.
//   SoxPlay:    sox -q file -t alsa null, the reference.
// Prints "ratio alsa_play_vs_sox" and "ratio alsa_stream_vs_sox" (our time / sox's time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "LongWavFile.h"
#include "devices/AlsaBackend.h"
#include "devices/Transport.h"
#include "platform/Process.h"
#include "platform/Pump.h"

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
  benchmark::Shutdown();
  return 0;
}
