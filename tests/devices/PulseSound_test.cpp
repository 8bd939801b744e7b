// The PulseAudio device against a private server started by the test (null sink, its monitor as
// the capture source): what is played comes back through the monitor sample for sample, pan,
// speed and reverse act on what is heard, positions follow pause, seeks and skips, streams stop
// when their producer runs dry, and server or disk failures reach the user once.
#include <gtest/gtest.h>
#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "devices/PulseDevices.h"
#include "devices/PulseSound.h"
#include "devices/Transport.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "support/FakeSoundDevice.h"
#include "support/FileSizeLimit.h"
#include "support/Fixtures.h"
#include "support/SoundServers.h"
#include "support/TestWav.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The null sink's monitor may drop fragments on a loaded machine, so a loop-back recording is
// judged by windows: every sounding window of the recording must occur in what was played (sample
// for sample, in its format), and most windows of what was played must occur in the recording.
constexpr size_t kWindow = 32;  // samples (16 stereo frames)

bool Contains(const std::vector<int16_t>& haystack, const int16_t* window) {
  for (size_t i = 0; i + kWindow <= haystack.size(); i += 2)
    if (std::equal(window, window + kWindow, haystack.begin() + static_cast<long>(i))) return true;
  return false;
}

struct LoopBackMatch {
  size_t recordedWindows = 0, recordedFound = 0;
  size_t playedWindows = 0, playedFound = 0;
};

LoopBackMatch Match(const std::vector<int16_t>& played, const std::vector<int16_t>& recorded) {
  LoopBackMatch m;
  for (size_t i = 0; i + kWindow <= recorded.size(); i += 4000) {
    if (std::all_of(recorded.begin() + static_cast<long>(i), recorded.begin() + static_cast<long>(i + kWindow),
                    [](int16_t v) { return v == 0; }))
      continue;
    ++m.recordedWindows;
    m.recordedFound += Contains(played, recorded.data() + i);
  }
  for (size_t i = 0; i + kWindow <= played.size(); i += 8000) {
    ++m.playedWindows;
    m.playedFound += Contains(recorded, played.data() + i);
  }
  return m;
}

class PulseSoundTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    std::string reason;
    if (!m_server.Start(&reason)) {
      if (!vxtest::PrivatePulseServer::Installed()) GTEST_SKIP() << reason;
      FAIL() << reason;
    }
    m_server.UseFromThisProcess();
    m_savedTechnology = GetGlobals().DriverTechnology;
    GetGlobals().DriverTechnology = kDriverPulse;
    m_transport.m_hMainWindow = &m_main;
    InstallTransport(&m_transport);
    m_device = std::make_unique<CDirectSound>();
    m_transport.m_pDevice = m_device.get();
    platform::SetPumpHandler([this] { Dispatch(); });
  }
  void TearDown() override {
    if (m_device) {
      m_transport.StopPlayback();
      m_transport.StopRecording();
      m_transport.ReleasePlayBuffer();
      m_device->Close();
      m_device.reset();
      platform::SetPumpHandler({});
      InstallTransport(nullptr);
      GetGlobals().DriverTechnology = m_savedTechnology;
    }
    m_server.Stop();
    unsetenv("PULSE_SERVER");
    VxTest::TearDown();
  }
  void Dispatch() {
    for (const auto& m : m_main.Take()) {
      if (m.msg == WM_PLAYBACK_ENDED) ++m_nEnded;
      RouteDeviceMessage(m.msg, m.wParam, m.lParam);
    }
  }
  bool RunUntil(const std::function<bool()>& done) {
    return vxtest::WaitUntil(done, [this] { Dispatch(); });
  }
  // Stereo 16-bit 44.1 kHz noise, different on each side, as a file and as its samples.
  std::string Wav(const std::string& name, int frames, std::vector<int16_t>* samples) {
    std::vector<int32_t> internal(static_cast<size_t>(frames) * 2);
    samples->resize(internal.size());
    uint32_t x = 12345;
    for (size_t i = 0; i < internal.size(); ++i) {
      x = x * 1664525u + 1013904223u;
      (*samples)[i] = static_cast<int16_t>(x >> 16);
      internal[i] = (*samples)[i] * 256;
    }
    vxtest::WavSpec spec;
    spec.channels = 2;
    vxtest::WriteWav(m_temp / name, spec, internal);
    return (m_temp / name).string();
  }
  // Records the null sink's monitor into rec.wav through the transport.
  void StartLoopRecording() {
    const settings::Guid monitor = PulseNameGuid("null.monitor");
    m_device->SetRecordDeviceGuid(&monitor);
    ASSERT_EQ(m_transport.StartRecording(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16), Rec(), true), 0);
    m_transport.SetState(kTransportRecording);
  }
  std::vector<int16_t> StopLoopRecording() {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the monitor's last fragments
    m_transport.StopRecording();
    EXPECT_EQ(m_device->RecordDeviceName(), "null.monitor");
    return vxtest::Pcm16Samples(vxtest::WavDataChunk(vxtest::ReadBytes(Rec())));
  }
  std::string Rec() const { return (m_temp / "rec.wav").string(); }
  // Plays a whole file on the device itself (the transport stays in its recording state) and waits
  // for the end message. Seconds it took.
  double PlayThrough(CWaveBuffer* source, const std::function<void()>& beforeStart = {}) {
    EXPECT_EQ(m_device->Open(nullptr), 0);
    EXPECT_EQ(m_device->PreparePlay(source, false, 0), 0);
    if (beforeStart) beforeStart();
    const auto start = Clock::now();
    EXPECT_EQ(m_device->StartPlay(0, 0), 0);
    EXPECT_TRUE(RunUntil([this] { return m_nEnded > 0; }));
    return Seconds(start);
  }

  vxtest::PrivatePulseServer m_server;
  CTransport m_transport;
  std::unique_ptr<CDirectSound> m_device;
  vxtest::FakeWindow m_main;
  vxtest::FakeWindow m_owner;
  int m_nEnded = 0;
  int m_savedTechnology = 0;
};

TEST_F(PulseSoundTest, LoopBackGivesBackWhatWasPlayedWithPanAndReverse) {
  std::vector<int16_t> played;
  const std::string path = Wav("tone.wav", 44100, &played);
  struct Case {
    const char* name;
    int pan;
    bool reverse;
  } cases[] = {{"centre", 0, false}, {"left only", -10000, false}, {"right only", 10000, false}, {"reverse", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_nEnded = 0;
    StartLoopRecording();
    CWaveBuffer source(4096, 4096);
    ASSERT_EQ(source.Open(path, true), 0);
    m_device->SetPan(c.pan);
    const double took = PlayThrough(&source, [&] { m_device->SetReverse(c.reverse); });
    EXPECT_GT(took, 0.9);
    EXPECT_EQ(m_nEnded, 1) << "the end is posted once";
    EXPECT_TRUE(m_device->m_bEndFlag);
    m_device->Stop();
    m_device->SetReverse(false);
    const std::vector<int16_t> recorded = StopLoopRecording();
    std::vector<int16_t> expected = played;
    if (c.reverse)
      for (size_t i = 0, j = played.size() - 2; i < played.size(); i += 2, j -= 2) {
        expected[i] = played[j];
        expected[i + 1] = played[j + 1];
      }
    for (size_t i = 0; i < expected.size(); i += 2) {
      if (c.pan < 0) expected[i + 1] = 0;
      if (c.pan > 0) expected[i] = 0;
    }
    const LoopBackMatch m = Match(expected, recorded);
    EXPECT_GT(m.recordedWindows, 5u);
    // A window may straddle a dropped fragment; a wrong sample anywhere would miss them all.
    EXPECT_GE(m.recordedFound * 10, m.recordedWindows * 9) << "nothing but the played samples comes back";
    EXPECT_GE(m.playedFound * 2, m.playedWindows) << "most of what was played comes back";
    if (c.pan != 0) {
      for (size_t i = c.pan < 0 ? 1 : 0; i < recorded.size(); i += 2) ASSERT_EQ(recorded[i], 0) << "the silent side";
    }
  }
}

TEST_F(PulseSoundTest, SlowPlayRunsTheStreamAtTheLowerRate) {
  std::vector<int16_t> played;
  const std::string path = Wav("slow.wav", 22050, &played);
  CWaveBuffer source(4096, 4096);
  ASSERT_EQ(source.Open(path, true), 0);
  uint32_t rate = 0;
  const double took = PlayThrough(&source, [&] {
    m_device->SetSpeed(500);
    vxtest::WaitUntil([&] { return (rate = m_device->StreamRate()) == 22050; });
  });
  EXPECT_EQ(rate, 22050u);
  EXPECT_GT(took, 0.9) << "half a second of sound at half speed";
}

TEST_F(PulseSoundTest, PositionFollowsPauseSeekAndSkipsThroughTheTransport) {
  std::vector<int16_t> played;
  const std::string path = Wav("long.wav", 44100 * 4, &played);
  const uint32_t second = 44100 * 4;
  ASSERT_EQ(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
  // The null sink renders in blocks of up to 2 s until a stream asks for less: wait for the start.
  ASSERT_TRUE(RunUntil([&] { return m_transport.GetPlayPosition() > second / 10; }));
  EXPECT_LT(m_transport.GetPlayPosition(), second * 3 / 2);
  m_transport.PausePlayback();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const uint32_t frozen = m_transport.GetPlayPosition();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_transport.GetPlayPosition(), frozen);
  m_transport.ResumePlayback();
  EXPECT_TRUE(RunUntil([&] { return m_transport.GetPlayPosition() > frozen; }));
  m_device->SeekPermille(500);
  uint32_t p = m_transport.GetPlayPosition();
  EXPECT_GE(p, 2 * second - second / 2);
  EXPECT_LT(p, 3 * second);
  m_transport.SkipBack();  // less than 5 s in: back to the start
  EXPECT_LT(m_transport.GetPlayPosition(), second);
  m_transport.SkipForward();
  EXPECT_GE(m_transport.GetPlayPosition(), 2 * second) << "forward by the 3 s the ring held";
  ASSERT_TRUE(RunUntil([this] { return m_transport.GetState() == kTransportStopped; }));
  EXPECT_EQ(m_owner.Count(WM_PLAYBACK_ENDED), 1u);
}

TEST_F(PulseSoundTest, StreamStartsAfterItsPrerollAndStopsWhenTheProducerRunsDry) {
  CWaveBuffer stream(4096, 4096);
  stream.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16));
  ASSERT_EQ(m_device->Open(nullptr), 0);
  EXPECT_EQ(m_device->PlayDeviceName(), "") << "no stored device means the default one";
  ASSERT_EQ(m_device->PreparePlay(&stream, true, 2), 0);
  ASSERT_EQ(m_device->StartStreamPlay(0, 0), 0);
  EXPECT_FALSE(m_device->m_bEndFlag);
  auto queue = [&] { vxtest::QueueSawtoothStreamBlock(*m_device, stream); };
  queue();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(m_device->GetPlayPosition(), 0u) << "one block of a pre-roll of two: silence";
  for (int b = 0; b < 11; ++b) queue();
  ASSERT_TRUE(RunUntil([&] { return m_device->m_bEndFlag.load(); })) << "the producer stopped: the end flag";
  EXPECT_GE(m_device->GetPlayPosition(), 10u * 4096 * 4);
  // New blocks start it again after the pre-roll.
  m_device->m_bEndFlag = false;
  queue();
  queue();
  queue();
  ASSERT_TRUE(RunUntil([&] { return m_device->m_bEndFlag.load(); }));
}

// A producer that lets the stream run dry once and then finishes with less than a pre-roll: the
// blocks after the stall are not lost to the end flag the stall raised, and the end comes once
// they have all gone to the server and been played out.
TEST_F(PulseSoundTest, AStreamThatRanDryOncePlaysEveryLaterBlockBeforeItEnds) {
  CWaveBuffer stream(4096, 4096);
  stream.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16));
  ASSERT_EQ(m_device->Open(nullptr), 0);
  ASSERT_EQ(m_device->PreparePlay(&stream, true, 2), 0);
  std::atomic<size_t> played{0};
  m_device->m_PlayTap = [&](const uint8_t*, size_t bytes) { played += bytes; };
  ASSERT_EQ(m_device->StartStreamPlay(0, 0), 0);
  auto queue = [&] { vxtest::QueueSawtoothStreamBlock(*m_device, stream); };
  constexpr size_t kBlock = 4096 * 4;
  queue();
  queue();
  ASSERT_TRUE(RunUntil([&] { return m_device->m_bEndFlag.load(); })) << "the stream ran dry";
  EXPECT_EQ(played.load(), 2 * kBlock);
  queue();  // one block of a pre-roll of two
  EXPECT_FALSE(m_device->m_bEndFlag) << "the stream goes on";
  m_device->EndStreamPlay();
  ASSERT_TRUE(RunUntil([&] { return m_device->m_bEndFlag.load(); }));
  EXPECT_EQ(played.load(), 3 * kBlock) << "the last block played";
  m_device->m_PlayTap = nullptr;
}

TEST_F(PulseSoundTest, AServerThatGoesAwayStopsPlaybackWithItsText) {
  std::vector<int16_t> played;
  const std::string path = Wav("long.wav", 44100 * 5, &played);
  ASSERT_EQ(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  m_server.Stop();
  ASSERT_TRUE(RunUntil([this] { return m_transport.GetState() == kTransportStopped; }));
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.LastText().rfind("PulseAudio Error: ", 0), 0u) << m_boxes.LastText();
}

// The server goes away while the device still keeps the stream of the last playback and the
// recording window holds its input; the next use of the input finds the connection dead and makes
// a new one, while the server is still away (none) or once it is back. Scrub Playback's slow speed
// then finds no stream of the dead connection and crashes nothing; without a server it has no
// stream to change, and a playback starts again once the server is back.
TEST_F(PulseSoundTest, AServerThatWentAwayLeavesNoStreamOfItsConnectionBehind) {
  std::vector<int16_t> played;
  const std::string path = Wav("scrub.wav", 22050, &played);
  CWaveBuffer source(4096, 4096);
  ASSERT_EQ(source.Open(path, true), 0);
  m_device->m_nOpenAttempts = 1;
  for (const bool backFirst : {false, true}) {
    SCOPED_TRACE(backFirst ? "the server is back before the input is used" : "the server is still away");
    PlayThrough(&source);
    EXPECT_EQ(m_device->Stop(), 0);
    m_device->HoldCaptureInput(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16));
    m_server.Halt();
    std::string reason;
    if (backFirst) {
      CPulseConnection& connection = m_device->Connection();
      ASSERT_TRUE(RunUntil([&] {
        pa_threaded_mainloop_lock(connection.Loop());
        const bool dead = pa_context_get_state(connection.Context()) != PA_CONTEXT_READY;
        pa_threaded_mainloop_unlock(connection.Loop());
        return dead;
      }));
      ASSERT_TRUE(m_server.Resume(&reason)) << reason;
      EXPECT_EQ(m_device->OpenRecordDevice(), 0);
    } else {
      int code = 0;
      ASSERT_TRUE(RunUntil([&] { return (code = m_device->OpenRecordDevice()) != 0; }));
      std::string text;
      EXPECT_EQ(m_device->GetErrorText(text, code), "PulseAudio Error: No sound driver is available for use.");
    }
    m_device->SetSpeed(500);
    m_device->SetPan(-5000);
    EXPECT_EQ(m_device->StreamRate(), 0u) << "no stream of the dead connection";
    m_device->SetSpeed(1000);
    m_device->SetPan(0);

    if (!backFirst) {
      ASSERT_TRUE(m_server.Resume(&reason)) << reason;
    }
    m_nEnded = 0;
    PlayThrough(&source, [&] { m_device->SetSpeed(500); });
    EXPECT_EQ(m_nEnded, 1);
    m_device->SetSpeed(1000);
  }
}

// A take stopped between the failed write and its message (a filter's Run stops the transport): the
// message still names the file and the cause, though the take's buffer is gone by then.
TEST_F(PulseSoundTest, ACaptureWriteFailureToldAfterTheTakeStoppedNamesTheFileAndTheCause) {
  StartLoopRecording();
  std::optional<vxtest::FileSizeLimit> limit(std::in_place, 44 + 60000);
  std::vector<platform::MessageQueueWindow::Message> held;
  const auto failurePosted = [&] {
    return std::any_of(held.begin(), held.end(), [](const platform::MessageQueueWindow::Message& m) {
      return m.msg == MM_WIM_DATA && m.wParam == CDirectSound::kCaptureFailed;
    });
  };
  const bool posted = vxtest::WaitUntil(failurePosted, [&] {
    for (const auto& m : m_main.Take()) held.push_back(m);
  });
  limit.reset();
  ASSERT_TRUE(posted);
  m_transport.StopRecording();
  for (const auto& m : held) RouteDeviceMessage(m.msg, m.wParam, m.lParam);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.LastText(), "Error Saving captured audio data.\nFile: " + Rec() + "\nReason: File too large");
}

TEST_F(PulseSoundTest, ACaptureWriteFailureIsShownOnceAndLeavesAReadableFile) {
  StartLoopRecording();
  std::optional<vxtest::FileSizeLimit> limit(std::in_place, 44 + 60000);
  const bool stopped = RunUntil([this] { return m_transport.GetState() == kTransportStopped; });
  limit.reset();
  ASSERT_TRUE(stopped);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Dispatch();
  ASSERT_EQ(m_boxes.Count(), 1u);
  // The file and the system's cause: a file past the process's size limit.
  EXPECT_EQ(m_boxes.LastText(), "Error Saving captured audio data.\nFile: " + Rec() + "\nReason: File too large");
  const std::string file = vxtest::ReadBytes(Rec());
  const std::string data = vxtest::WavDataChunk(file);
  EXPECT_GT(data.size(), 0u);
  EXPECT_EQ(data.size() % 4, 0u);
  if (vxtest::HaveTool("soxi")) {
    std::string out;
    ASSERT_EQ(vxtest::RunTool({"soxi", "-s", Rec()}, &out), 0);
    EXPECT_EQ(std::stoul(out), data.size() / 4);
  }
}

TEST(PulseSoundNoServer, OpenTriesAgainThenReportsNoDriver) {
  setenv("PULSE_SERVER", "unix:/nonexistent/vx-no-server", 1);
  CDirectSound device;
  device.m_nOpenAttempts = 3;
  device.m_nOpenIntervalMs = 100;
  const auto start = Clock::now();
  const int code = device.Open(nullptr);
  EXPECT_GE(Seconds(start), 0.19);
  ASSERT_LT(code, 0);
  std::string text;
  EXPECT_EQ(device.GetErrorText(text, code), "PulseAudio Error: No sound driver is available for use.");
  unsetenv("PULSE_SERVER");
}

}  // namespace

// The device keeps its stream once a playback stops, and its owner may then close and delete the
// buffer it played: what a user does next with the transport (Scrub Playback's slow speed, reverse,
// seeks, skips) reads nothing of that buffer, and the next buffer plays.
TEST_F(PulseSoundTest, AStoppedPlaybackReadsNothingOfTheBufferItPlayed) {
  std::vector<int16_t> played;
  const std::string path = Wav("gone.wav", 44100, &played);
  auto gone = std::make_unique<CWaveBuffer>(4096, 4096);
  ASSERT_EQ(gone->Open(path, true), 0);
  PlayThrough(gone.get());
  EXPECT_EQ(m_device->Stop(), 0);
  gone.reset();
  m_device->SetSpeed(500);
  m_device->SetReverse(true);
  m_device->SeekPermille(500);
  m_device->SkipBack();
  m_device->SkipForward();
  m_device->SetReverse(false);
  m_device->SetSpeed(1000);

  CWaveBuffer next(4096, 4096);
  ASSERT_EQ(next.Open(path, true), 0);
  m_nEnded = 0;
  PlayThrough(&next);
  EXPECT_EQ(m_nEnded, 1);
}
