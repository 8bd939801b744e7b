// The JACK device against private jackd servers (dummy driver) started by the test: a file plays to
// its end once, a loop-back through our own ports gives back what was played, pan silences one
// side, pause freezes the position, a file at another rate plays at the right pitch and length,
// recording at another rate is refused with the message, and a slow disk makes the callback
// output silence instead of waiting.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "devices/JackSound.h"
#include "devices/Transport.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "support/FakeSoundDevice.h"
#include "support/Fixtures.h"
#include "support/SoundServers.h"
#include "support/TestWav.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

TEST(JackServers, ListOffersTheDefaultTheEnvironmentAndTheStoredNamesOnce) {
  setenv("JACK_DEFAULT_SERVER", "studio", 1);
  std::vector<std::string> stored = {"studio", "", "live"};
  for (int i = 0; i < 30; ++i) stored.push_back("s" + std::to_string(i));
  const auto list = EnumerateJackServers(stored);
  unsetenv("JACK_DEFAULT_SERVER");
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list[0].name, "default");
  EXPECT_EQ(list[1].name, "studio");
  EXPECT_EQ(list[2].name, "live");
  EXPECT_EQ(list[3].name, "s0");
}

// No server chosen means JACK's default server; one that does not answer is named with the reason.
TEST(JackNoServer, AnUnreachableServerGivesMinusOneAndSaysWhy) {
  CAsioSound device;
  std::string text;
  EXPECT_EQ(device.GetErrorText(text, -1), "hardware input or output is not present or available");
  setenv("JACK_DEFAULT_SERVER", "vx-no-default-server", 1);
  EXPECT_EQ(device.Open(nullptr), -1);
  unsetenv("JACK_DEFAULT_SERVER");
  EXPECT_EQ(device.GetErrorText(text, -1),
            "The JACK server \"default\" could not be reached: no server of that name answers (is it running?).");
  device.SetPlayDeviceName("vx-no-such-server");
  EXPECT_EQ(device.Open(nullptr), -1);
  EXPECT_EQ(device.GetErrorText(text, -1),
            "The JACK server \"vx-no-such-server\" could not be reached: no server of that name answers (is it "
            "running?).");
  EXPECT_EQ(device.GetErrorText(text, -994), "Not enough memory for completing the request");
  EXPECT_EQ(device.GetErrorText(text, 12345), "Unknown JACK error number");
}

class JackTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    m_savedTechnology = GetGlobals().DriverTechnology;
    GetGlobals().DriverTechnology = kDriverJack;
    m_transport.m_hMainWindow = &m_main;
    InstallTransport(&m_transport);
    platform::SetPumpHandler([this] { Dispatch(); });
  }
  void TearDown() override {
    m_transport.StopPlayback();
    m_transport.StopRecording();
    m_transport.ReleasePlayBuffer();
    if (m_device) m_device->Close();
    m_device.reset();
    if (m_patch) jack_client_close(m_patch);
    platform::SetPumpHandler({});
    InstallTransport(nullptr);
    GetGlobals().DriverTechnology = m_savedTechnology;
    m_server.Stop();
    VxTest::TearDown();
  }
  // Starts a server and opens the device on it; false (the test skips or has failed) otherwise.
  bool Serve(int rate) {
    std::string reason;
    if (!m_server.Start(rate, 1024, &reason)) {
      if (!vxtest::PrivateJackServer::Installed()) {
        m_skip = reason;
      } else {
        ADD_FAILURE() << reason;
      }
      return false;
    }
    m_device = std::make_unique<CAsioSound>();
    m_device->SetPlayDeviceName(m_server.Name());
    m_transport.m_pDevice = m_device.get();
    EXPECT_EQ(m_device->Open(nullptr), 0);
    return m_device->Opened();
  }
  // Our outputs feed our inputs (a patch client of the test's own), the capture ports do not.
  void LoopBack() {
    jack_status_t status{};
    m_patch = jack_client_open("vx-patch", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                               m_server.Name().c_str());
    ASSERT_NE(m_patch, nullptr);
    const std::string us = m_device->ClientName();
    for (int i = 1; i <= 2; ++i) {
      const std::string in = us + ":in_" + std::to_string(i);
      jack_disconnect(m_patch, ("system:capture_" + std::to_string(i)).c_str(), in.c_str());
      EXPECT_EQ(jack_connect(m_patch, (us + ":out_" + std::to_string(i)).c_str(), in.c_str()), 0);
    }
  }
  void Dispatch() {
    for (const auto& m : m_main.Take()) {
      if (m.msg == WM_PLAYBACK_ENDED) ++m_nEnded;
      RouteDeviceMessage(m.msg, m.wParam, m.lParam);
      // The transport stops at the end of playback; a loop-back recording goes on past it.
      if (m_bHoldRecording) m_transport.SetState(kTransportRecording);
    }
  }
  bool RunUntil(const std::function<bool()>& done) {
    return vxtest::WaitUntil(done, [this] { Dispatch(); });
  }
  std::string Wav(const std::string& name, int frames, int rate, std::vector<int16_t>* samples, double hz = 0) {
    std::vector<int32_t> internal(static_cast<size_t>(frames) * 2);
    samples->resize(internal.size());
    uint32_t x = 12345;
    for (size_t i = 0; i < internal.size(); ++i) {
      x = x * 1664525u + 1013904223u;
      const double t = static_cast<double>(i / 2) / rate;
      (*samples)[i] = hz > 0 ? static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * hz * t)))
                             : static_cast<int16_t>(x >> 16);
      internal[i] = (*samples)[i] * 256;
    }
    vxtest::WavSpec spec;
    spec.channels = 2;
    spec.sampleRate = rate;
    vxtest::WriteWav(m_temp / name, spec, internal);
    return (m_temp / name).string();
  }
  std::string Rec() const { return (m_temp / "rec.wav").string(); }
  bool Stopped() const { return m_transport.GetState() == kTransportStopped; }

  vxtest::PrivateJackServer m_server;
  CTransport m_transport;
  std::unique_ptr<CAsioSound> m_device;
  jack_client_t* m_patch = nullptr;
  vxtest::FakeWindow m_main;
  vxtest::FakeWindow m_owner;
  int m_nEnded = 0;
  int m_savedTechnology = 0;
  bool m_bHoldRecording = false;
  std::string m_skip;
};

#define SERVE(rate)                              \
  if (!Serve(rate)) {                            \
    if (!m_skip.empty()) GTEST_SKIP() << m_skip; \
    return;                                      \
  }

TEST_F(JackTest, LoopBackGivesBackWhatWasPlayedAndPanSilencesOneSide) {
  SERVE(44100);
  LoopBack();
  std::vector<int16_t> played;
  const std::string path = Wav("noise.wav", 44100, 44100, &played);
  for (int pan : {0, -10000}) {
    SCOPED_TRACE(pan);
    m_nEnded = 0;
    m_owner.Take();
    ASSERT_EQ(m_transport.StartRecording(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16), Rec(), true), 0);
    m_transport.SetState(kTransportRecording);
    m_bHoldRecording = true;
    g_LeftOnly = pan < 0;
    const auto start = Clock::now();
    ASSERT_EQ(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
    ASSERT_TRUE(RunUntil([this] { return m_nEnded > 0; }));
    const double took = Seconds(start);
    g_LeftOnly = false;
    EXPECT_GT(took, 0.9) << "a second of sound plays in real time";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Dispatch();
    EXPECT_EQ(m_nEnded, 1) << "the end is posted once";
    EXPECT_EQ(m_owner.Count(WM_PLAYBACK_ENDED), 1u);
    m_bHoldRecording = false;
    m_transport.StopRecording();
    const std::vector<int16_t> recorded = vxtest::Pcm16Samples(vxtest::WavDataChunk(vxtest::ReadBytes(Rec())));
    // Find the first played frame; from there the recording is the file (right side silent when
    // panned left), up to underruns a loaded machine may cause.
    size_t at = 0;
    while (at < recorded.size() && recorded[at] != played[0]) at += 2;
    ASSERT_LT(at, recorded.size());
    size_t same = 0, total = 0;
    for (size_t i = 0; i < played.size() && at + i + 1 < recorded.size(); i += 2) {
      ++total;
      same += recorded[at + i] == played[i] && recorded[at + i + 1] == (pan < 0 ? 0 : played[i + 1]);
    }
    EXPECT_GT(total, played.size() / 2 * 9 / 10);
    EXPECT_GT(same * 10, total * 9) << "the frames come back unchanged";
    if (pan < 0) {
      for (size_t i = 1; i < recorded.size(); i += 2) ASSERT_EQ(recorded[i], 0);
    }
  }
}

TEST_F(JackTest, PauseFreezesThePositionAndSkipBackStopsAtTheRangeStart) {
  SERVE(44100);
  std::vector<int16_t> played;
  const std::string path = Wav("long.wav", 44100 * 4, 44100, &played);
  const uint32_t second = 44100 * 4;
  ASSERT_EQ(m_transport.PlayFile(path, second / 2, 0, &m_owner, false, -1), 0);
  ASSERT_TRUE(RunUntil([&] { return m_transport.GetPlayPosition() > second; }));
  m_transport.PausePlayback();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const uint32_t frozen = m_transport.GetPlayPosition();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_transport.GetPlayPosition(), frozen);
  m_transport.ResumePlayback();
  EXPECT_TRUE(RunUntil([&] { return m_transport.GetPlayPosition() > frozen; }));
  m_transport.SkipBack();  // less than 5 s in: the range start, not the file's
  const uint32_t back = m_transport.GetPlayPosition();
  EXPECT_GE(back, second / 2);
  EXPECT_LT(back, second);
  m_device->SeekPermille(750);
  EXPECT_GE(m_transport.GetPlayPosition(), 3 * second - second / 4);
  ASSERT_TRUE(RunUntil([this] { return Stopped(); }));
  EXPECT_EQ(m_owner.Count(WM_PLAYBACK_ENDED), 1u);
}

TEST_F(JackTest, AFileAtAnotherRatePlaysAtTheRightPitchAndLengthAndRecordingAtItIsRefused) {
  SERVE(48000);
  LoopBack();
  std::vector<int16_t> played;
  const std::string path = Wav("tone.wav", 44100, 44100, &played, 1000.0);
  ASSERT_EQ(m_transport.StartRecording(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16), Rec(), true), 0);
  m_transport.SetState(kTransportRecording);
  m_bHoldRecording = true;
  const auto start = Clock::now();
  ASSERT_EQ(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
  ASSERT_TRUE(RunUntil([this] { return m_nEnded > 0; }));
  EXPECT_GT(Seconds(start), 0.9);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  m_bHoldRecording = false;
  m_transport.StopRecording();
  const std::vector<int16_t> recorded = vxtest::Pcm16Samples(vxtest::WavDataChunk(vxtest::ReadBytes(Rec())));
  // Sounding frames and upward zero crossings of the left side: 1 s of a 1 kHz tone at 48 kHz.
  size_t first = recorded.size(), last = 0, crossings = 0;
  for (size_t i = 0; i < recorded.size(); i += 2) {
    if (std::abs(recorded[i]) > 2000) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, last);
  for (size_t i = first + 2; i <= last; i += 2)
    if (recorded[i - 2] < 0 && recorded[i] >= 0) ++crossings;
  const double seconds = static_cast<double>(last - first) / 2 / 48000;

  EXPECT_NEAR(seconds, 1.0, 0.03);
  EXPECT_NEAR(static_cast<double>(crossings) / seconds, 1000.0, 10.0);

  // Recording at 44.1 kHz on a 48 kHz server: the message, and no recording.
  EXPECT_NE(m_transport.StartRecording(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16), Rec(), true), 0);
  EXPECT_NE(m_boxes.LastText().find("Could not set the JACK sample rate to 44100Hz"), std::string::npos)
      << m_boxes.LastText();
}

TEST_F(JackTest, ASlowDiskGivesSilenceAndCountedUnderrunsNeverAWait) {
  SERVE(44100);
  std::vector<int16_t> played;
  const std::string path = Wav("long.wav", 44100 * 3, 44100, &played);
  ASSERT_EQ(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  m_device->m_nDiskDelayMs = 600;
  const uint64_t callbacks = m_device->Callbacks();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_GT(m_device->Underruns(), 0u);
  EXPECT_GE(m_device->Callbacks() - callbacks, 30u) << "the callback kept its pace while the disk slept";
  m_device->m_nDiskDelayMs = 0;
  ASSERT_TRUE(RunUntil([this] { return Stopped(); }));
}

TEST_F(JackTest, StreamPlaybackStartsAfterItsPrerollAndRunsDry) {
  SERVE(44100);
  CWaveBuffer stream(4096, 4096);
  stream.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16));
  ASSERT_EQ(m_device->PreparePlay(&stream, true, 2), 0);
  ASSERT_EQ(m_device->StartStreamPlay(0, 0), 0);
  auto queue = [&] { vxtest::QueueSawtoothStreamBlock(*m_device, stream); };
  queue();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(m_device->GetPlayPosition(), 0u) << "one block of a pre-roll of two: silence";
  for (int b = 0; b < 9; ++b) queue();
  ASSERT_TRUE(RunUntil([&] { return m_device->m_bEndFlag.load(); }));
  EXPECT_EQ(m_device->GetPlayPosition(), 10u * 4096 * 4);
  m_device->Stop();
}

// A file queued while another plays follows it on the same ports without a frame between: what
// goes to the ports is the first file and then the second, the transport takes the second as its
// play buffer once it is heard, and the end is told once, after the second. On a server at another
// rate the rate converter runs on through the join, and a second file at yet another rate starts
// its own converter: either way the output is as long as both files together, with no silence.
// A first file shorter than the ring reads ahead (all read as it starts) is followed the same way.
TEST_F(JackTest, AQueuedFileFollowsWithoutAGap) {
  struct Case {
    int rate, secondRate, firstFrames;
  };
  for (const auto& [rate, secondRate, firstFrames] :
       {Case{44100, 44100, 44100 * 4}, {48000, 44100, 44100 * 4}, {48000, 32000, 44100 * 4}, {44100, 44100, 44100}}) {
    SCOPED_TRACE(testing::Message() << rate << " " << secondRate << " " << firstFrames);
    SERVE(rate);
    std::vector<int16_t> first, second;
    // The first is longer than the three seconds the ring reads ahead (in the last case shorter),
    // the second shorter.
    const std::string a = Wav("a.wav", firstFrames, 44100, &first);
    const std::string b = Wav("b.wav", secondRate / 2, secondRate, &second, 440.0);
    std::mutex lock;
    std::vector<float> out;
    m_device->m_PlayTap = [&](const float* pairs, size_t frames) {
      std::lock_guard guard(lock);
      out.insert(out.end(), pairs, pairs + 2 * frames);
    };
    m_nEnded = 0;
    m_owner.Take();
    ASSERT_EQ(m_transport.PlayFile(a, 0, 0, &m_owner, false, -1), 0);
    ASSERT_TRUE(m_transport.QueueNextFile(b));
    bool followed = false;
    ASSERT_TRUE(RunUntil([&] {
      if (m_transport.GetPlayFileName() == b && !Stopped()) followed = true;
      return Stopped();
    }));
    m_device->m_PlayTap = nullptr;
    EXPECT_TRUE(followed) << "the transport played from the second file while it was heard";
    EXPECT_EQ(m_owner.Count(WM_PLAYBACK_ENDED), 1u);
    std::vector<int16_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    std::lock_guard guard(lock);
    if (rate == 44100) {
      ASSERT_GE(out.size(), expected.size());
      size_t differs = 0;
      while (differs < expected.size() && std::lround(out[differs] * 32768.0f) == expected[differs]) ++differs;
      EXPECT_EQ(differs, expected.size()) << "the output parts from the files at sample " << differs
                                          << " (the first has " << first.size() << ")";
      EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(expected.size()), out.end(), [](float v) { return v == 0; }))
          << "only silence after the end";
    } else {
      // The converter's drain ends in near-silence after the tone.
      while (out.size() >= 2 && std::abs(out[out.size() - 2]) < 1e-4f) out.resize(out.size() - 2);
      const double frames = (static_cast<double>(first.size() / 2) / 44100 + 0.5) * rate;
      EXPECT_NEAR(static_cast<double>(out.size() / 2), frames, 64.0);
      // The second file's tone is there right after the first's noise, with no silence between.
      size_t quiet = 0, longest = 0, at = 0;
      for (size_t i = 0; i < out.size(); i += 2) {
        quiet = std::abs(out[i]) < 1e-4f ? quiet + 1 : 0;
        if (quiet > longest) at = i / 2;
        longest = std::max(longest, quiet);
      }
      EXPECT_LT(longest, 32u) << "no silence inside the output; " << longest << " frames up to frame " << at;
    }
    m_transport.ReleasePlayBuffer();
    m_device->Close();
    m_device.reset();
    m_transport.m_pDevice = nullptr;
    m_server.Stop();
  }
}

}  // namespace
