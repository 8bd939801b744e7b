// The transport against a fake device: the state table, the end-of-play message, the play-file
// rules, speed and pan, failure texts, the VOX gate with its trigger log, and the raw sample unpacker.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "devices/Transport.h"
#include "platform/Globals.h"
#include "resources/StringTable.h"
#include "support/FakeSoundDevice.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"

namespace {

using vxtest::FakeSoundIO;
using vxtest::FakeWindow;

// Wires a real transport to a fake device, a fake main window and two replaced clocks, so that a
// test drives an operation and then reads the device's recorded calls and the windows' messages.
// m_Tick returns m_now, which tests advance by hand in milliseconds, and m_Now gives a fixed
// calendar time for the trigger labels. The transport is also installed globally so that
// RouteDeviceMessage can reach it.
class TransportTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    m_savedTechnology = GetGlobals().DriverTechnology;
    GetGlobals().DriverTechnology = kDriverAlsa;
    m_transport.m_pDevice = &m_device;
    m_transport.m_hMainWindow = &m_main;
    m_transport.m_Tick = [this] { return m_now; };
    m_transport.m_Now = [] { return std::time_t{1700000000}; };
    InstallTransport(&m_transport);
  }
  void TearDown() override {
    // The global pointer is cleared before the members go, since it would otherwise outlive the
    // transport it points to.
    InstallTransport(nullptr);
    GetGlobals().DriverTechnology = m_savedTechnology;
    VxTest::TearDown();
  }
  std::string Wav(const std::string& name, int frames = 1000, int bits = 16, bool isFloat = false) {
    vxtest::WavSpec spec;
    spec.channels = 2;
    spec.bitsPerSample = bits;
    spec.kind = isFloat ? vxtest::SampleKind::Float : vxtest::SampleKind::Int;
    vxtest::WriteWav(m_temp / name, spec, std::vector<int32_t>(static_cast<size_t>(frames) * 2, 1000));
    return (m_temp / name).string();
  }

  FakeSoundIO m_device;
  FakeWindow m_main;
  FakeWindow m_owner;
  // Declared after the device and the windows and so destroyed before them; its pointers to them
  // stay valid to the end.
  CTransport m_transport;
  uint32_t m_now = 5000000;
  int m_savedTechnology = 0;
};

TEST_F(TransportTest, BlankPathShowsMessage401AndLeavesTheDeviceAlone) {
  EXPECT_EQ(m_transport.PlayFile("", 0, 0, &m_owner, false, -1), 1);
  EXPECT_EQ(m_boxes.LastText(), "ERROR: Blank file name.");
  EXPECT_TRUE(m_device.calls.empty());
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
}

TEST_F(TransportTest, DamagedFileShowsItsWaveErrorAndStaysStopped) {
  vxtest::WriteBytes(m_temp / "bad.wav", "RIFF\x10\0\0\0WAVEjunkjunk");
  EXPECT_NE(m_transport.PlayFile((m_temp / "bad.wav").string(), 0, 0, &m_owner, false, -1), 0);
  EXPECT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  EXPECT_FALSE(m_device.Called("Open"));
}

// The two positions reach the device's StartPlay unchanged, and the cursor timer is set on the
// owner window passed in, not on the main one. A set g_RightOnly is sent to the device as pan
// 10000.
TEST_F(TransportTest, PlayStartsPullPlaybackWithTimerAndPan) {
  const std::string path = Wav("a.wav");
  g_RightOnly = 1;
  ASSERT_EQ(m_transport.PlayFile(path, 40, 400, &m_owner, false, -1), 0);
  EXPECT_EQ(m_transport.GetState(), kTransportPlaying);
  EXPECT_TRUE(m_device.Called("PreparePlay pull 0"));
  EXPECT_TRUE(m_device.Called("StartPlay 40 400"));
  EXPECT_EQ(m_owner.timers[IDT_PLAY_CURSOR], 60u);
  EXPECT_EQ(m_device.pan, 10000);
  EXPECT_EQ(m_transport.GetPlayFileName(), path);
}

TEST_F(TransportTest, SamePathInOtherCaseKeepsTheBufferAnotherPathReplacesIt) {
  const std::string a = Wav("a.wav");
  const std::string b = Wav("b.wav");
  ASSERT_EQ(m_transport.PlayFile(a, 0, 0, &m_owner, false, -1), 0);
  // The pointer shows whether the buffer was kept. The result of the next PlayFile is left
  // unchecked because A.WAV can be opened only where the file system ignores case.
  CWaveBuffer* first = m_transport.GetPlayBuffer();
  m_transport.StopPlayback();
  // Same file named in other case: the buffer is kept (its open then follows the file system).
  m_transport.PlayFile((m_temp / "A.WAV").string(), 0, 0, &m_owner, false, -1);
  EXPECT_EQ(m_transport.GetPlayBuffer(), first);
  m_transport.StopPlayback();
  ASSERT_EQ(m_transport.PlayFile(b, 0, 0, &m_owner, false, -1), 0);
  EXPECT_EQ(m_transport.GetPlayFileName(), b);
}

TEST_F(TransportTest, EndOfPlayIsOneMessageAndTheMainFramesSecondStopPostsNothing) {
  ASSERT_EQ(m_transport.PlayFile(Wav("a.wav"), 0, 0, &m_main, false, -1), 0);
  // Drops whatever the start posted, so that the count below covers the two stops alone.
  m_main.Take();
  m_transport.StopPlayback();
  // The main frame answers WM_USER+5 with StopPlayback: that must not post again.
  m_transport.StopPlayback();
  auto messages = m_main.Take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].msg, WM_PLAYBACK_ENDED);
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
}

TEST_F(TransportTest, LoopingEndPostsPlayFileCommandOnce) {
  m_transport.SetLoop(true);
  ASSERT_EQ(m_transport.PlayFile(Wav("a.wav"), 0, 0, &m_owner, false, -1), 0);
  m_transport.StopPlayback();
  m_transport.StopPlayback();
  auto messages = m_owner.Take();
  ASSERT_EQ(messages.size(), 1u);
  // In a loop the end is a command to play the file again, sent in place of WM_PLAYBACK_ENDED; a
  // second one would start the playback twice.
  EXPECT_EQ(messages[0].msg, platform::WM_COMMAND);
  EXPECT_EQ(messages[0].wParam, ID_PLAY_FILE);
}

TEST_F(TransportTest, ClosedOwnerIsNotPosted) {
  ASSERT_EQ(m_transport.PlayFile(Wav("a.wav"), 0, 0, &m_owner, false, -1), 0);
  m_owner.alive = false;
  m_transport.StopPlayback();
  EXPECT_EQ(m_owner.Count(WM_PLAYBACK_ENDED), 0u);
}

// Each case forces the starting state, runs one operation and checks where it leads. Playing from
// 104 gives 103 instead of 101, and a pause does not remember which of the two it came from: 103
// pauses to 102, and 102 resumes to 101.
TEST_F(TransportTest, StateTableOfTheOperations) {
  struct Case {
    int from;
    const char* operation;
    int to;
    bool playingOrRecording;
  } cases[] = {
      {100, "play", 101, true},   {104, "play", 103, true},     {101, "pause", 102, true},
      {103, "pause", 102, true},  {100, "pause", 100, false},   {102, "resume", 101, true},
      {101, "stop", 100, false},  {104, "stoprec", 100, false}, {105, "stoprec", 100, false},
      {100, "stream", 101, true}, {103, "stream", 103, true},
  };
  const std::string path = Wav("a.wav");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + c.operation);
    m_transport.SetState(c.from);
    const std::string op = c.operation;
    if (op == "play") {
      ASSERT_EQ(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
    }
    if (op == "pause") m_transport.PausePlayback();
    if (op == "resume") m_transport.ResumePlayback();
    if (op == "stop") m_transport.StopPlayback();
    if (op == "stoprec") m_transport.StopRecording();
    if (op == "stream") {
      m_transport.ReleasePlayBuffer();
      CWaveBuffer stream(4096, 4096);
      ASSERT_EQ(m_transport.StartStreamPlayback(&stream, nullptr, 1000), 0);
      EXPECT_EQ(m_transport.GetState(), c.to);
      EXPECT_EQ(m_transport.IsPlayingOrRecording(), c.playingOrRecording);
      // The stream lives in this block only, so the transport must let go of it before the block
      // ends.
      m_transport.m_pPlayBuffer = nullptr;
      continue;
    }
    EXPECT_EQ(m_transport.GetState(), c.to);
    EXPECT_EQ(m_transport.IsPlayingOrRecording(), c.playingOrRecording);
  }
}

TEST_F(TransportTest, PausedAndLivePreviewsCountAsRunningMonitoringDoesNot) {
  for (int state : {100, 101, 102, 103, 104, 105}) {
    m_transport.SetState(state);
    EXPECT_EQ(m_transport.IsPlayingOrRecording(), state >= 101 && state <= 104) << state;
  }
}

// A null owner moves the cursor timer to the main window, yet the end posts no message there. The
// pre-roll count from the settings reaches PreparePlay as its number.
TEST_F(TransportTest, StreamPlaybackUsesThePrerollSettingAndAnnouncesNothingWithoutOwner) {
  GetGlobals().PreRollBuffs = 5;
  CWaveBuffer stream(4096, 4096);
  ASSERT_EQ(m_transport.StartStreamPlayback(&stream, nullptr, kStreamOpenEnded), 0);
  EXPECT_TRUE(m_device.Called("PreparePlay stream 5"));
  EXPECT_EQ(m_main.timers[IDT_PLAY_CURSOR], 60u);
  m_transport.StopPlayback();
  EXPECT_EQ(m_main.Count(WM_PLAYBACK_ENDED), 0u);
  m_transport.m_pPlayBuffer = nullptr;
}

TEST_F(TransportTest, RefusedStreamBlockIsRetriedUntilAbort) {
  CWaveBuffer stream(4096, 4096);
  ASSERT_EQ(m_transport.StartStreamPlayback(&stream, nullptr, 1000), 0);
  m_device.queueResult = E_FAIL;
  // The flag is raised before the call because nothing else runs in this test to raise it: with
  // the device refusing each block, the retries would not end. A result of 0 means given up, 1
  // means queued.
  g_Abort = 1;
  EXPECT_EQ(m_transport.QueueStreamBlock(&stream), 0);
  g_Abort = 0;
  m_device.queueResult = 0;
  EXPECT_EQ(m_transport.QueueStreamBlock(&stream), 1);
  m_transport.m_pPlayBuffer = nullptr;
}

// A speed of 0 stands for normal speed, and a negative one plays backwards at its absolute value:
// -1000 becomes 1000 with reverse on. The speed flag is raised by a speed other than normal, by
// reverse or by the caller's own flag. The last case shows the latter with 0 and true, and also
// that reverse is cleared again after the case before it.
TEST_F(TransportTest, SpeedFlagFollowsTheSpeed) {
  struct Case {
    int permille;
    bool flag;
    int deviceSpeed;
    bool reverse;
    bool speedFlag;
  } cases[] = {
      {1000, false, 1000, false, false}, {0, false, 1000, false, false}, {50, false, 50, false, true},
      {-1000, false, 1000, true, true},  {0, true, 1000, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.permille);
    m_transport.SetPlaySpeed(c.permille, c.flag);
    EXPECT_EQ(m_device.speed, c.deviceSpeed);
    EXPECT_EQ(m_device.reverse, c.reverse);
    EXPECT_EQ(m_transport.m_bSpeedFlag, c.speedFlag);
  }
}

// Preparing fails in all three cases; refusesFormat alone tells a format the device cannot take
// from another failure. The long text, chosen by float or integer, belongs to the first kind, and
// the last case expects no text.
TEST_F(TransportTest, ThirtyTwoBitTextOnlyWhenTheDeviceRefusesTheFormat) {
  struct Case {
    bool isFloat;
    bool refused;
    const char* text;
  } cases[] = {
      {true, true,
       "Sound Device Playbeack Error: Cannot playback a 32Bit Floating Point File. Try converting it to a 24bit file "
       "first"},
      {false, true,
       "Sound Device Playbeack Error: Cannot playback a 32Bit Integer File. Try converting it to a 24bit file first"},
      {true, false, ""},
  };
  for (const auto& c : cases) {
    platform::MessageBoxResponder::Instance().Clear();
    m_device.prepareResult = E_FAIL;
    m_device.refusesFormat = c.refused;
    EXPECT_EQ(m_transport.PlayFile(Wav(c.isFloat ? "f.wav" : "i.wav", 100, 32, c.isFloat), 0, 0, &m_owner, false, -1),
              1);
    EXPECT_EQ(m_boxes.LastText(), c.text);
    EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  }
}

TEST_F(TransportTest, VoxGateOpensLogsOnceAndClosesAfterTheMinimumDuration) {
  m_transport.m_bVoxOn = true;
  // -45 dB of the 24-bit full scale 8388607 is a factor of about 0.005623, giving 47172 after
  // truncation. The loud peak is one above it, so the test leaves open what a peak equal to the
  // level does.
  m_transport.m_nVoxTripLevel = static_cast<int32_t>(std::pow(10.0, -45.0 / 20) * 8388607);
  m_transport.m_nVoxMinDuration = 3000;
  m_transport.ResetTriggerLog(true);
  m_transport.SetState(kTransportRecording);
  m_device.recordedBytes = 4410;
  const int32_t loud = m_transport.m_nVoxTripLevel + 1;
  // Quiet, then 1 s of loud blocks every 100 ms, then quiet.
  m_transport.m_nPeakLeft = 100;
  EXPECT_FALSE(m_transport.EvaluateRecordGate());
  // Quiet time is measured from the last loud block. That one falls at 5001000, so the gate is
  // still open at 5004000 and closed at 5004001. Ten loud blocks in one open period make a single
  // log entry.
  for (int i = 0; i < 10; ++i) {
    m_now += 100;
    m_transport.m_nPeakRight = loud;
    EXPECT_TRUE(m_transport.EvaluateRecordGate());
  }
  m_transport.m_nPeakRight = 0;
  m_now += 3000;
  EXPECT_TRUE(m_transport.EvaluateRecordGate()) << "exactly the minimum duration: still open";
  m_now += 1;
  EXPECT_FALSE(m_transport.EvaluateRecordGate());
  EXPECT_FALSE(m_transport.IsRecordGateOpen());
  MarkerSlot log[kTriggerLogEntries];
  int count = 0;
  m_transport.GetTriggerLog(log, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(log[0].position, 4410u);
  char expected[64];
  std::time_t t = 1700000000;
  // The label is in local time, so the expected text is made in the machine's own zone.
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(expected, sizeof expected, "%m/%d/%y, %H:%M:%S", &local);
  EXPECT_STREQ(log[0].label, expected);
}

// Each round moves the clock 100 ms, past the minimum of 10, so the gate closes and the next peak
// is a new trigger. The log holds 100 entries; a further trigger still opens the gate but is not
// logged. A null array asks for the count alone.
TEST_F(TransportTest, HundredFirstTriggerOpensTheGateWithoutAnEntry) {
  m_transport.m_bVoxOn = true;
  m_transport.m_nVoxTripLevel = 1000;
  m_transport.m_nVoxMinDuration = 10;
  m_transport.ResetTriggerLog(true);
  m_transport.SetState(kTransportRecording);
  for (int i = 0; i < 101; ++i) {
    m_transport.m_nPeakLeft = 5000;
    EXPECT_TRUE(m_transport.EvaluateRecordGate());
    m_transport.m_nPeakLeft = 0;
    m_now += 100;
    EXPECT_FALSE(m_transport.EvaluateRecordGate());
  }
  int count = 0;
  m_transport.GetTriggerLog(nullptr, &count);
  EXPECT_EQ(count, 100);
  m_transport.ResetTriggerLog(false);
  m_transport.GetTriggerLog(nullptr, &count);
  EXPECT_EQ(count, 0);
}

TEST_F(TransportTest, GateKeepsWhatTheStateKeepsWithoutVox) {
  for (int state : {100, 101, 102, 103, 104, 105}) {
    m_transport.SetState(state);
    EXPECT_EQ(m_transport.EvaluateRecordGate(), state == 103 || state == 104) << state;
  }
}

// The first update passes, the one 99 ms later is dropped and the one at 100 ms passes. The last
// has no data and so resets the meters instead of showing levels, which leaves one shown pair and
// one reset.
TEST_F(TransportTest, MetersAreThrottledToOneUpdatePer100Ms) {
  struct Feed : IMeterFeed {
    bool HasVuMeter() const override { return true; }
    void ShowLevels(int32_t l, int32_t r, int) override { shown.push_back({l, r}); }
    void ResetMeters() override { ++resets; }
    platform::HWND VisibleAnalyser() const override { return analyser; }
    void LoadAnalyser(const MeterBlock& block) override { analysed = block.raw.size(); }
    std::vector<std::pair<int32_t, int32_t>> shown;
    int resets = 0;
    size_t analysed = 0;
    platform::HWND analyser = nullptr;
  } feed;
  FakeWindow analyser;
  feed.analyser = &analyser;
  m_transport.m_pMeterFeed = &feed;
  CWaveBuffer buffer(16, 16);
  buffer.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16));
  // Two stereo frames in 8 bytes. A channel's peak is its largest magnitude, so -512 counts as
  // 512, and 16-bit values are scaled to 24 bits: 1024 * 256 = 262144.
  const int16_t block[4] = {256, -512, 1024, 0};  // left peaks 1024, right 512 (x256 internal)
  const auto* raw = reinterpret_cast<const uint8_t*>(block);
  m_transport.UpdateMeters(raw, &buffer, 8);
  m_now += 99;
  m_transport.UpdateMeters(raw, &buffer, 8);
  m_now += 1;
  m_transport.UpdateMeters(nullptr, nullptr, 0);
  ASSERT_EQ(feed.shown.size(), 1u);
  EXPECT_EQ(feed.shown[0], std::make_pair(1024 * 256, 512 * 256));
  EXPECT_EQ(feed.resets, 1);
  EXPECT_EQ(feed.analysed, 8u);
  EXPECT_EQ(analyser.Count(WM_ANALYSER_NEWDATA), 1u);
}

TEST_F(TransportTest, StoppingPlaybackOrRecordingClearsTheVuMeter) {
  struct Feed : IMeterFeed {
    bool HasVuMeter() const override { return true; }
    void ShowLevels(int32_t, int32_t, int) override {}
    void ResetMeters() override { ++resets; }
    platform::HWND VisibleAnalyser() const override { return nullptr; }
    void LoadAnalyser(const MeterBlock&) override {}
    int resets = 0;
  } feed;
  m_transport.m_pMeterFeed = &feed;
  ASSERT_EQ(m_transport.PlayFile(Wav("a.wav"), 0, 0, &m_owner, false, -1), 0);
  const int atStart = feed.resets;
  m_transport.StopPlayback();
  EXPECT_EQ(feed.resets, atStart + 1);
  // A second stop (the end message's answer) changes nothing and resets nothing more.
  m_transport.StopPlayback();
  EXPECT_EQ(feed.resets, atStart + 1);
  m_transport.SetState(kTransportRecording);
  m_transport.StopRecording();
  EXPECT_EQ(feed.resets, atStart + 2);
}

// A device's end message names the playback that ended: the late end of one since replaced leaves
// the new one playing; the new one's own end stops it.
TEST_F(TransportTest, OnlyTheCurrentPlaybacksEndStopsIt) {
  const std::string path = Wav("a.wav");
  ASSERT_EQ(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
  // The device holds the serial of its current playback, and a second PlayFile without a stop
  // between gives a new one. An end message carries the serial as its first parameter, where 0
  // matches no playback.
  const uint32_t first = m_device.m_nPlaySerial;
  ASSERT_EQ(m_transport.PlayFile(path, 40, 400, &m_owner, false, -1), 0);
  const uint32_t second = m_device.m_nPlaySerial;
  ASSERT_NE(first, second);
  RouteDeviceMessage(WM_PLAYBACK_ENDED, first, 0);
  EXPECT_EQ(m_transport.GetState(), kTransportPlaying);
  RouteDeviceMessage(WM_PLAYBACK_ENDED, 0, 0);  // the transport's own notice to an owner
  EXPECT_EQ(m_transport.GetState(), kTransportPlaying);
  RouteDeviceMessage(WM_PLAYBACK_ENDED, second, 0);
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
}

// Each format comes out as 24-bit values: 8-bit samples lose their offset of 128 and are
// multiplied by 65536, 16-bit ones are multiplied by 256, and 32-bit ones are divided by 256.
// 20-bit samples are read from three bytes like 24-bit ones. Floats are scaled by 8388607 and
// truncated, 0.5 giving 4194303; values out of range are clamped, 1.5 to 8388607 and -2.0 to
// -8388608, and NaN becomes 0.
TEST(UnpackRawSamples, EveryWordLengthAndOutOfRangeFloats) {
  const uint8_t u8[] = {0, 128, 255};
  const int16_t s16[] = {-32768, 0, 32767};
  const uint8_t s24[] = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00};
  const int32_t s32[] = {std::numeric_limits<int32_t>::min(), 256, std::numeric_limits<int32_t>::max()};
  const float f32[] = {1.5f, -2.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, -1.0f, 1e30f};
  struct Case {
    const char* name;
    const void* raw;
    int64_t bytes;
    int bits;
    int tag;
    std::vector<int32_t> expected;
  } cases[] = {
      {"u8", u8, 3, 8, 1, {-8388608, 0, 127 * 65536}},
      {"s16", s16, 6, 16, 1, {-8388608, 0, 32767 * 256}},
      {"s24", s24, 9, 24, 1, {-8388608, 8388607, 1}},
      {"s20", s24, 9, 20, 1, {-8388608, 8388607, 1}},
      {"s32", s32, 12, 32, 1, {-8388608, 1, 8388607}},
      {"float", f32, 24, 32, 3, {8388607, -8388608, 0, 4194303, -8388607, 8388607}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 77 occurs in no expected list, so a sample that is not written shows up.
    std::vector<int32_t> out(c.expected.size(), 77);
    EXPECT_EQ(UnpackRawSamples(static_cast<const uint8_t*>(c.raw), out.data(), c.bytes, c.bits, c.tag), c.bytes);
    EXPECT_EQ(out, c.expected);
  }
}

// The second argument ends up in g_SelectiveFilter. The closing call with 0 also leaves the global
// switched off, so later tests in the process do not inherit the 1.
TEST(ProcessingMode, ChannelModesFromTwelveUpBecomeZeroAndTheFlagSelects) {
  EXPECT_EQ(SetProcessingMode(12, 1), 1);
  EXPECT_EQ(g_SelectiveFilter, 1);
  SetProcessingMode(3, 0);
  EXPECT_EQ(g_SelectiveFilter, 0);
}

}  // namespace
