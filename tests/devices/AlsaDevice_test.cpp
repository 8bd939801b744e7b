// The ALSA device end to end, without a sound card: alsa-lib's own "null" PCM and its "file" PCM,
// which writes every frame it is given into a raw file. The main window is a message queue that
// the test pumps the way the shell's event loop would.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <thread>

#include "devices/AlsaBackend.h"
#include "devices/Transport.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "support/FakeSoundDevice.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"

namespace {

// Runs the transport and the ALSA device together and compares the bytes that come out with those
// that went in. A test calls UseDevice first, starts playback or recording, then pumps until the
// transport stops or enough is captured. Messages posted to m_main take effect only when Dispatch
// or DispatchUntil hands them to RouteDeviceMessage, so waiting without pumping gets nowhere. The
// end of playback is announced to m_owner instead.
class AlsaDeviceTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    m_savedTechnology = GetGlobals().DriverTechnology;
    GetGlobals().DriverTechnology = kDriverAlsa;
    m_raw = (m_temp / "out.raw").string();
    m_transport.m_hMainWindow = &m_main;
    InstallTransport(&m_transport);
    platform::SetPumpHandler([this] { Dispatch(); });
  }
  // Both directions stop before the device is destroyed, because the transport holds only a raw
  // pointer to it. The pump handler captures this fixture and the installed transport is its
  // member, so both are withdrawn before the fixture goes away.
  void TearDown() override {
    m_transport.StopPlayback();
    m_transport.StopRecording();
    m_transport.ReleasePlayBuffer();
    m_device.reset();
    platform::SetPumpHandler({});
    InstallTransport(nullptr);
    GetGlobals().DriverTechnology = m_savedTechnology;
    VxTest::TearDown();
  }
  // The fixture owns the device and the transport borrows it, so the device must not be replaced
  // while playback or recording runs.
  void UseDevice(const std::string& playPcm, const std::string& recordPcm = "null") {
    m_device = std::make_unique<CMMEAudio>(MakeAlsaBackend(playPcm, recordPcm));
    m_transport.m_pDevice = m_device.get();
  }
  // The raw format adds no header, so the file can be compared with the sample data byte for byte.
  std::string FilePcm() const { return "file:'" + m_raw + "',raw"; }
  void Dispatch() {
    for (const auto& m : m_main.Take()) RouteDeviceMessage(m.msg, m.wParam, m.lParam);
  }
  // One message at a time, as an event loop that checks a condition between events.
  bool DispatchUntil(const std::function<bool()>& done) {
    // The condition is checked after each message, not before the first, so at least one message
    // is needed to succeed. Messages still in pending on return are dropped, not put back in the
    // queue.
    const auto deadline = std::chrono::steady_clock::now() + vxtest::kHangLimit;
    std::deque<platform::MessageQueueWindow::Message> pending;
    while (std::chrono::steady_clock::now() < deadline) {
      if (pending.empty()) pending = m_main.Take();
      if (pending.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      const auto m = pending.front();
      pending.pop_front();
      RouteDeviceMessage(m.msg, m.wParam, m.lParam);
      if (done()) return true;
    }
    return false;
  }
  // Pumps until `done` (a hung device fails instead of blocking the suite).
  bool RunUntil(const std::function<bool()>& done) {
    return vxtest::WaitUntil(done, [this] { Dispatch(); });
  }
  std::string Wav(const std::string& name, int frames, std::string* data) {
    std::vector<int32_t> samples(static_cast<size_t>(frames) * 2);
    // 7919 is odd, so the values pass through all 65536 sixteen-bit levels before they repeat. The
    // factor 256 puts them on a 24-bit scale: sample 0 becomes -32768 * 256 = -8388608.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>((i * 7919) % 65536 - 32768) * 256;
    vxtest::WavSpec spec;
    spec.channels = 2;
    vxtest::WriteWav(m_temp / name, spec, samples);
    *data = vxtest::ReadBytes(m_temp / name).substr(44);
    return (m_temp / name).string();
  }
  bool Stopped() const { return m_transport.GetState() == kTransportStopped; }

  CTransport m_transport;
  std::unique_ptr<CMMEAudio> m_device;
  vxtest::FakeWindow m_main;
  vxtest::FakeWindow m_owner;
  std::string m_raw;
  int m_savedTechnology = 0;
};

TEST_F(AlsaDeviceTest, PullPlaybackWritesExactlyTheRangeFrameAligned) {
  UseDevice(FilePcm());
  std::string data;
  const std::string path = Wav("a.wav", 300000, &data);
  // The offsets are in bytes and a stereo 16-bit frame takes 4, so 4001 goes down to 4000 and
  // 1000003 to 1000000, which leaves 996000 bytes.
  ASSERT_EQ(m_transport.PlayFile(path, 4001, 1000003, &m_owner, false, -1), 0);
  ASSERT_TRUE(RunUntil([this] { return Stopped(); }));
  EXPECT_EQ(m_owner.Count(WM_PLAYBACK_ENDED), 1u);
  const std::string written = vxtest::ReadBytes(m_raw);
  EXPECT_EQ(written.size(), 996000u);
  EXPECT_TRUE(written == data.substr(4000, 996000));
}

TEST_F(AlsaDeviceTest, PauseFreezesThePositionAndResumePlaysTheRest) {
  UseDevice(FilePcm());
  std::string data;
  const std::string path = Wav("p.wav", 1000000, &data);  // more than the 51 buffers hold
  ASSERT_EQ(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
  m_transport.PausePlayback();
  EXPECT_EQ(m_transport.GetState(), kTransportPaused);
  // Lets messages already on their way arrive, so that the position read next is the settled one;
  // the second wait then shows that it stays put.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Dispatch();
  const uint32_t frozen = m_transport.GetPlayPosition();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Dispatch();
  EXPECT_EQ(m_transport.GetPlayPosition(), frozen);
  // Short of the end, so the pause came in mid-file and ResumePlayback has something left to play.
  EXPECT_LT(frozen, data.size());
  EXPECT_EQ(m_transport.GetState(), kTransportPaused);
  m_transport.ResumePlayback();
  ASSERT_TRUE(RunUntil([this] { return Stopped(); }));
  EXPECT_TRUE(vxtest::ReadBytes(m_raw) == data);
}

TEST_F(AlsaDeviceTest, StreamPlaybackWritesTheQueuedBlocks) {
  UseDevice(FilePcm());
  GetGlobals().PreRollBuffs = 7;
  CWaveBuffer stream(4096, 4096);
  stream.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16));
  ASSERT_EQ(m_transport.StartStreamPlayback(&stream, nullptr, kStreamOpenEnded), 0);
  std::string expected;
  for (int block = 0; block < 40; ++block) {
    for (int i = 0; i < 8192; ++i) {
      // The buffer holds each 16-bit value times 256, while the file gets two bytes, low byte
      // first: in block 0, i = 1 gives v = 13, stored as 3328 and expected as the bytes 13 and 0.
      const int16_t v = static_cast<int16_t>((block * 8192 + i) * 13);
      stream.m_pDataStart[i] = v * 256;
      expected += static_cast<char>(v & 0xFF);
      expected += static_cast<char>((v >> 8) & 0xFF);
    }
    stream.m_pEndPtr = stream.m_pDataStart + 8192;
    // The next round refills the same buffer, so the call must be done with its contents when it
    // returns.
    ASSERT_EQ(m_transport.QueueStreamBlock(&stream), 1);
  }
  ASSERT_TRUE(RunUntil([this] { return m_transport.PlaybackEnded(); }));
  m_transport.StopPlayback();
  // The stream is a local and is gone before TearDown calls ReleasePlayBuffer, so the transport
  // has to let go of it here.
  m_transport.m_pPlayBuffer = nullptr;
  EXPECT_TRUE(vxtest::ReadBytes(m_raw) == expected) << vxtest::ReadBytes(m_raw).size();
}

TEST_F(AlsaDeviceTest, CaptureFromNullGivesAValidWaveFile) {
  UseDevice("null", "null");
  const WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16);
  ASSERT_EQ(m_transport.CheckRecordFormat(format), 0);
  const std::string path = (m_temp / "rec.wav").string();
  ASSERT_EQ(m_transport.StartRecording(format, path, true), 0);
  m_transport.SetState(kTransportRecording);
  const uint32_t asked = 88200;  // half a second
  // Taking one message at a time makes the next count exact: four buffers of 19600 bytes give
  // 78400, short of 88200, and the fifth gives 98000. Dispatch delivers whole batches and could
  // overshoot.
  ASSERT_TRUE(DispatchUntil([&] { return m_device->GetRecordedBytes() >= asked; }));
  EXPECT_EQ(m_device->GetRecordedBytes(), 98000u) << "five whole buffers of 9800 samples";
  m_transport.StopRecording();
  uint32_t bytes = 0;
  int channels = 0, rate = 0;
  ASSERT_EQ(CWaveIO::GetFileInfo(path, &bytes, &channels, &rate, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(rate, 44100);
  EXPECT_GE(bytes, asked);
  EXPECT_EQ(bytes % 4, 0u);
  // What was captured but not yet handed over when Stop came is kept too: the null PCM captures
  // without pacing, so all 18 buffers may be full.
  EXPECT_LE(bytes, 98000u + 18u * 19600);
  if (vxtest::HaveTool("sox")) {
    std::string out;
    ASSERT_EQ(vxtest::RunTool({"sox", "--i", "-s", path}, &out), 0);
    // sox counts samples per channel, so each one stands for 4 bytes here.
    EXPECT_EQ(std::stoul(out) * 4, bytes);
  }
}

TEST_F(AlsaDeviceTest, StoppingWhileTheWorkersPostLeavesNothingBehind) {
  UseDevice("null", "null");
  std::string data;
  const std::string path = Wav("s.wav", 400000, &data);
  const WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
    ASSERT_EQ(m_transport.StartRecording(format, (m_temp / "r.wav").string(), true), 0);
    m_transport.SetState(kTransportLive);
    // Round 0 stops with nothing delivered and round 9 after nine batches, so the stop falls at
    // different points of the exchange.
    for (int i = 0; i < round; ++i) Dispatch();
    // The workers keep posting while both directions stop; what they posted after the stop is
    // stale and must change nothing.
    m_transport.StopRecording();
    m_transport.StopPlayback();
    Dispatch();
    EXPECT_EQ(m_device->m_hOutput, 0u);
    EXPECT_EQ(m_device->m_hInput, 0u);
    EXPECT_EQ(m_transport.GetState(), kTransportStopped);
    // Starts at a value that fails the multiple-of-4 check below, so GetFileInfo has to fill it
    // in.
    uint32_t bytes = 1;
    int channels = 0, rate = 0;
    EXPECT_EQ(CWaveIO::GetFileInfo((m_temp / "r.wav").string(), &bytes, &channels, &rate, nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
              0);
    EXPECT_EQ(bytes % 4, 0u);
  }
}

TEST_F(AlsaDeviceTest, UnknownPcmFailsWithAlsasReason) {
  UseDevice("no_such_pcm_here", "no_such_pcm_here");
  std::string data;
  EXPECT_EQ(m_transport.PlayFile(Wav("x.wav", 100, &data), 0, 0, &m_owner, false, -1), 1);
  ASSERT_GE(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.Shown()[0].text.find("ALSA error: "), std::string::npos) << m_boxes.Shown()[0].text;
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  // An accepted format gives 0, as in the capture test; a PCM that can't be opened is reported as
  // an unsupported format.
  EXPECT_EQ(m_transport.CheckRecordFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16)), 32);
  EXPECT_EQ(m_boxes.LastText(),
            "The selected audio input device does not support this fomat. Try changing the sample rate or resoultion.");
}

TEST_F(AlsaDeviceTest, EveryWordLengthPlaysToTheNullDevice) {
  UseDevice("null");
  struct Case {
    int bits;
    bool isFloat;
  } cases[] = {{8, false}, {16, false}, {24, false}, {32, false}, {32, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    vxtest::WavSpec spec;
    spec.channels = 2;
    spec.bitsPerSample = c.bits;
    spec.kind = c.isFloat ? vxtest::SampleKind::Float : vxtest::SampleKind::Int;
    const std::string path = (m_temp / ("w" + std::to_string(c.bits) + (c.isFloat ? "f" : "") + ".wav")).string();
    vxtest::WriteWav(path, spec, std::vector<int32_t>(20000, 1000));
    ASSERT_EQ(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
    ASSERT_TRUE(RunUntil([this] { return Stopped(); }));
  }
  // The null PCM keeps nothing to compare, so reaching the stopped state without a message box is
  // the whole check.
  EXPECT_EQ(m_boxes.Count(), 0u);
}

}  // namespace
