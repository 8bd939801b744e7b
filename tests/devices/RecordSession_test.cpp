// The recording dialog's logic: its format and VOX values, settings, the three state tables and
// Space, append or a new file, elapsed time over file parts, Save over existing files (never
// losing an old file before the recording is in its place), Close, and the dialog's display
// functions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "FakeBackend.h"
#include "devices/RecordSession.h"
#include "devices/SoundDrivers.h"
#include "platform/Globals.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "support/FakeSoundDevice.h"
#include "support/Fixtures.h"
#include "support/SoundServers.h"

namespace {

namespace fs = std::filesystem;
using devtest::FakeBackend;

// Base fixture for the recording tests: a real CMMEAudio runs on a fake backend, so a test feeds
// captured bytes by hand and then reads the files that come out. The session is handed neither
// device nor transport; it works on the transport that SetUp installs globally, so a test can set
// up or inspect m_transport directly while the session runs.
class RecordSessionTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    m_savedTechnology = GetGlobals().DriverTechnology;
    GetGlobals().DriverTechnology = kDriverAlsa;
    auto backend = std::make_unique<FakeBackend>();
    // The device takes ownership of the backend, so this plain pointer is for feeding data only
    // and is valid just as long as m_device lives.
    m_backend = backend.get();
    m_device = std::make_unique<CMMEAudio>(std::move(backend));
    m_transport.m_pDevice = m_device.get();
    m_transport.m_hMainWindow = &m_main;
    InstallTransport(&m_transport);
  }
  void TearDown() override {
    // A test may end while still recording, so recording is stopped here while the transport is
    // still installed, before the global pointer to it is cleared.
    m_device->StopRecord();
    InstallTransport(nullptr);
    GetGlobals().DriverTechnology = m_savedTechnology;
    VxTest::TearDown();
  }
  std::unique_ptr<RecordSession> NewSession() {
    auto session = std::make_unique<RecordSession>();
    // The counter belongs to the fixture and not to the session, so each call gives a new name:
    // rec1.wav, then rec2.wav. Tests that check "rec1" rely on being the first caller.
    session->makeTempWaveName = [this] { return (m_temp / ("rec" + std::to_string(++m_names) + ".wav")).string(); };
    // Opening a document is only noted down, so tests can check which path was handed on, and how
    // often.
    session->openDocument = [this](const std::string& path) { m_opened.push_back(path); };
    return session;
  }
  // One whole record buffer (44.1 kHz 16-bit stereo: 19,600 bytes) of a byte value.
  std::string Capture(char value) {
    // At 176,400 bytes a second this is a ninth of a second, or 4,900 frames. Filling a buffer
    // with one letter lets a later comparison tell which buffers reached a file, and in what
    // order.
    const std::string block(19600, value);
    EXPECT_TRUE(m_backend->Capture(*m_device, block));
    return block;
  }
  // Returns the sample bytes of a wave file by taking the reported data length off the end of the
  // file, so it holds only where the data chunk comes last. A file that cannot be parsed gives a
  // text that matches no captured data, which fails the comparison without ending the test.
  static std::string Data(const std::string& path) {
    uint32_t bytes = 0;
    int channels = 0, rate = 0;
    if (CWaveIO::GetFileInfo(path, &bytes, &channels, &rate, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
      return "unreadable";
    const std::string file = vxtest::ReadBytes(path);
    return file.substr(file.size() - bytes);
  }

  FakeBackend* m_backend = nullptr;
  std::unique_ptr<CMMEAudio> m_device;
  // Declared after m_device and therefore destroyed before it, so the device pointer inside it
  // never outlives the device.
  CTransport m_transport;
  vxtest::FakeWindow m_main;
  std::vector<std::string> m_opened;
  int m_names = 0;
  int m_savedTechnology = 0;
};

TEST_F(RecordSessionTest, FormatFromTheControls) {
  // The first four columns are the controls, the rest the expected format. Channel choice 0 is
  // stereo and 1 is mono; rate index 6 takes the custom rate; resolution 4 is 32-bit float (tag 3)
  // and 5 is 32-bit integer. 20-bit samples sit in 3 bytes, so a stereo frame is 2 * 3 = 6 bytes.
  struct Case {
    int rateIndex, customRate, resolution, channels;
    uint16_t tag, nChannels;
    uint32_t rate;
    uint16_t bits, align;
  } cases[] = {
      {3, 0, 1, 0, 1, 2, 44100, 16, 4}, {0, 0, 0, 1, 1, 1, 192000, 8, 1},     {2, 0, 2, 0, 1, 2, 48000, 20, 6},
      {5, 0, 3, 1, 1, 1, 11025, 24, 3}, {6, 32000, 4, 0, 3, 2, 32000, 32, 8}, {4, 0, 5, 0, 1, 2, 22050, 32, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    // Put back before each case so that no case passes on the value an earlier one left behind.
    g_FullScaleMax = kStartupFullScaleMax;
    RecordControls controls;
    controls.rateIndex = c.rateIndex;
    controls.customRate = c.customRate;
    controls.resolutionIndex = c.resolution;
    controls.channelsChoice = c.channels;
    const WAVEFORMATEX f = RecordFormatFromControls(controls);
    EXPECT_EQ(f.wFormatTag, c.tag);
    EXPECT_EQ(f.nChannels, c.nChannels);
    EXPECT_EQ(f.nSamplesPerSec, c.rate);
    EXPECT_EQ(f.wBitsPerSample, c.bits);
    EXPECT_EQ(f.nBlockAlign, c.align);
    EXPECT_EQ(f.nAvgBytesPerSec, c.rate * c.align);
    // The full-scale range is the 24-bit one, 2^23 - 1 down to -2^23, whatever word length was
    // chosen, the 8-bit case included.
    EXPECT_EQ(g_FullScaleMax, 8388607);
    EXPECT_EQ(g_FullScaleMin, -8388608);
  }
}

TEST_F(RecordSessionTest, VoxValuesGoToTheTransport) {
  EXPECT_EQ(VoxTripLevel(0), 8388607);
  // Decibels become an amplitude as 10^(dB/20), and the product is cut off, not rounded: -45 dB
  // gives 47172.6, stored as 47172. In the same way -100 dB gives 83.886 and so 83.
  EXPECT_EQ(VoxTripLevel(-45), static_cast<int32_t>(std::pow(10.0, -2.25) * 8388607));
  EXPECT_EQ(VoxTripLevel(-100), 83);
  auto session = NewSession();
  session->controls.voxOn = true;
  session->controls.voxLevelDb = -45;
  session->controls.voxSeconds = 3;
  session->ApplyVoxValues();
  EXPECT_TRUE(m_transport.m_bVoxOn);
  EXPECT_EQ(m_transport.m_nVoxTripLevel, VoxTripLevel(-45));
  // The control holds seconds and the transport milliseconds.
  EXPECT_EQ(m_transport.m_nVoxMinDuration, 3000);
  // Values outside the edits' ranges are not applied.
  session->controls.voxLevelDb = 3;
  session->controls.voxSeconds = 400;
  session->ApplyVoxValues();
  EXPECT_EQ(m_transport.m_nVoxTripLevel, VoxTripLevel(-45));
  EXPECT_EQ(m_transport.m_nVoxMinDuration, 3000);
}

TEST_F(RecordSessionTest, SettingsDefaultsClampsAndRoundTrip) {
  // With nothing stored, rate index 3, resolution 1 and channel choice 0 mean 44.1 kHz, 16-bit
  // stereo. The byte counts throughout these tests rest on that default of 176,400 bytes a second.
  RecordSettings s = LoadRecordSettings();
  EXPECT_EQ(s.customRate, 48000);
  EXPECT_EQ(s.rateIndex, 3);
  EXPECT_EQ(s.channelsChoice, 0);
  EXPECT_EQ(s.resolutionIndex, 1);
  EXPECT_EQ(s.voxMode, 0);
  EXPECT_EQ(s.voxLevel, -50);
  EXPECT_EQ(s.minVoxDuration, 3);
  EXPECT_EQ(s.lastPath, platform::DocumentsFolder().string());
  // A stored value out of range is not treated like a missing one: a custom rate of 100 falls back
  // to 44100, while an absent rate gives 48000. For the resolution index both cases end at 1.
  platform::WriteProfileInt("VEXOR64", "CustomRate", 100);
  platform::WriteProfileInt("VEXOR64", "RecordBitsIdx", 9);
  s = LoadRecordSettings();
  EXPECT_EQ(s.customRate, 44100);
  EXPECT_EQ(s.resolutionIndex, 1);
  s.customRate = 8000;
  s.voxLevel = -45;
  s.lastPath = "/data/rec";
  SaveRecordSettings(s);
  const RecordSettings back = LoadRecordSettings();
  EXPECT_EQ(back.customRate, 8000);
  EXPECT_EQ(back.voxLevel, -45);
  EXPECT_EQ(back.lastPath, "/data/rec");
}

TEST_F(RecordSessionTest, StateTablesOfRecordPauseAndSpace) {
  // Each row is a button, the state before and the state after. By the labels of the state box,
  // 101 is playing, 103 record/play, 104 recording and 105 record pause; 100 and 102 both read
  // "Stopped" but differ for Space, which goes from 101 to 102 and from 102 to 100.
  struct Case {
    const char* button;
    int from;
    int to;
  } cases[] = {
      {"record", 100, 104}, {"record", 101, 100}, {"record", 102, 100}, {"record", 103, 103}, {"record", 104, 104},
      {"record", 105, 104}, {"pause", 100, 105},  {"pause", 101, 102},  {"pause", 102, 102},  {"pause", 103, 105},
      {"pause", 104, 105},  {"pause", 105, 105},  {"space", 100, 104},  {"space", 101, 102},  {"space", 102, 100},
      {"space", 104, 105},  {"space", 105, 104},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.from));
    auto session = NewSession();
    // The state is set directly, with no recording started on the device, so a row checks the
    // transition alone and not the way that state is normally reached.
    m_transport.SetState(c.from);
    const std::string b = c.button;
    if (b == "record") session->OnRecord();
    // The pause button is served by OnPreview, which from a stopped transport starts monitoring in
    // record pause.
    if (b == "pause") session->OnPreview();
    if (b == "space") session->OnSpace();
    EXPECT_EQ(m_transport.GetState(), c.to);
    // Some rows really start the device. It has to be stopped before the next row puts a new
    // session on the same transport.
    m_device->StopRecord();
    m_transport.SetState(kTransportStopped);
  }
}

TEST_F(RecordSessionTest, RecordStopRecordAppendsAndAConfirmedFormatChangeStartsAnew) {
  auto session = NewSession();
  session->OnRecord();
  ASSERT_EQ(m_transport.GetState(), kTransportRecording);
  EXPECT_EQ(session->m_strRecordButton, "Stop");
  EXPECT_EQ(session->m_strStatusText, "Recording to file rec1");
  EXPECT_FALSE(session->m_bFormatControlsEnabled);
  const std::string a = Capture('a');
  session->StopTransport();
  EXPECT_EQ(session->m_strRecordButton, "Re-Record");
  EXPECT_EQ(session->m_strStatusText, "Ready");
  EXPECT_EQ(session->m_qwElapsedBytes, 19600u);
  session->OnRecord();
  const std::string b = Capture('b');
  session->StopTransport();
  // The second OnRecord continued the first file, so both buffers are there in order. Comparing
  // inside EXPECT_TRUE keeps a failure from printing tens of thousands of raw bytes, as EXPECT_EQ
  // would.
  EXPECT_TRUE(Data(session->m_strFileName) == a + b);
  // 39,200 bytes are about 0.22 seconds, and part seconds are dropped.
  EXPECT_EQ(session->m_strElapsedText, "00:00");
  // A format change asks first: No keeps it all, Yes starts the next recording in a new file.
  m_boxes.Answer({platform::IDNO});
  EXPECT_FALSE(session->ConfirmFormatChange());
  EXPECT_EQ(session->m_qwElapsedBytes, 39200u);
  m_boxes.Answer({platform::IDYES});
  EXPECT_TRUE(session->ConfirmFormatChange());
  EXPECT_EQ(session->m_qwElapsedBytes, 0u);
  session->OnRecord();
  const std::string c = Capture('c');
  session->StopTransport();
  // Only the third buffer is in the file, so the confirmed change really ended the appending.
  EXPECT_TRUE(Data(session->m_strFileName) == c);
}

TEST_F(RecordSessionTest, MonitoringWritesNothingUntilRecord) {
  auto session = NewSession();
  session->OnPreview();
  ASSERT_EQ(m_transport.GetState(), kTransportRecordPaused);
  Capture('m');
  // Paused capture still passes through the level measurement; only the writing is held back,
  // which the file content at the end of the test confirms.
  EXPECT_NE(m_transport.m_nPeakLeft, 0) << "the meters move";
  session->OnRecord();
  const std::string kept = Capture('k');
  session->StopTransport();
  EXPECT_TRUE(Data(session->m_strFileName) == kept);
}

TEST_F(RecordSessionTest, ElapsedTimeCountsEveryPart) {
  m_transport.m_dwSplitBytes = 20000;
  auto session = NewSession();
  session->OnRecord();
  for (char v : {'a', 'b', 'c', 'd', 'e'}) Capture(v);
  session->StopTransport();
  // The limit is checked between whole buffers, so a part may exceed it: 19,600 is below 20,000,
  // the second buffer brings the part to 39,200, and the next one opens a new part. Five buffers
  // make parts of 39,200, 39,200 and 19,600 bytes.
  EXPECT_EQ(m_transport.m_RecordedParts.size(), 3u);
  EXPECT_EQ(session->m_qwElapsedBytes, 5u * 19600);
  m_transport.m_nState = kTransportStopped;
  session->ShowRecordedLength();
  // 98,000 bytes are only 0.56 seconds, so this text is "00:00" with or without the earlier parts;
  // the byte count checked above is what proves that all of them are included.
  EXPECT_EQ(session->m_strElapsedText, ElapsedTimeText(5u * 19600, 176400));
  // rfind with position 0 tests for a prefix, so the rest of the notice is left unchecked.
  EXPECT_EQ(session->SplitNotice().rfind("This file has been broken up into 3 files", 0), 0u);
}

TEST_F(RecordSessionTest, TheRunningTimeCountsEveryPartAndEveryEarlierRecord) {
  m_transport.m_dwSplitBytes = 20000;
  auto session = NewSession();
  session->OnRecord();
  for (int i = 0; i < 5; ++i) Capture('a');
  session->StopTransport();
  session->OnRecord();
  for (int i = 0; i < 5; ++i) Capture('b');
  // 196,000 bytes at 176,400 a second: the part being written alone would show 00:00.
  session->OnSecondTimer();
  EXPECT_EQ(session->m_strElapsedText, "00:01");
}

// Adds a recording that has been split, for the Save tests. Saving several parts as name.wav puts
// them in name_part1.wav, name_part2.wav and so on, the paths that Target builds, counting from 1
// while the transport's part list counts from 0.
class RecordSaveTest : public RecordSessionTest {
 protected:
  // A recording split into three parts: rec1.wav, rec1_part2.wav, rec1_part2_part3.wav.
  std::unique_ptr<RecordSession> SplitRecording(std::vector<std::string>* data) {
    // Small enough that every second buffer fills a part: "a" and "b" form the first, "c" and "d"
    // the second, "e" the third. The expected content is cut from the captured bytes at 39,200 and
    // 78,400 to match.
    m_transport.m_dwSplitBytes = 20000;
    auto session = NewSession();
    session->OnRecord();
    std::string all;
    for (char v : {'a', 'b', 'c', 'd', 'e'}) all += Capture(v);
    session->StopTransport();
    *data = {all.substr(0, 39200), all.substr(39200, 39200), all.substr(78400)};
    return session;
  }
  std::string Target(int i) const { return (m_temp / "out" / ("name_part" + std::to_string(i) + ".wav")).string(); }
};

TEST_F(RecordSaveTest, ThreePartsReplaceExistingTargetsAndTheirSideFiles) {
  std::vector<std::string> data;
  auto session = SplitRecording(&data);
  fs::create_directories(m_temp / "out");
  for (int i = 1; i <= 3; ++i) {
    vxtest::WriteBytes(Target(i), "old " + std::to_string(i));
    // A peak file describes the audio it lies beside. Once that audio is replaced the old peaks
    // would be wrong, so Save has to remove them along with the old recording.
    vxtest::WriteBytes(fs::path(Target(i)).replace_extension(".pkf"), "old peaks");
  }
  m_boxes.Answer({platform::IDYES, platform::IDYES, platform::IDYES});
  ASSERT_TRUE(session->Save((m_temp / "out" / "name.wav").string()));
  // One question for each existing target, and no other message on the way.
  EXPECT_EQ(m_boxes.Count(), 3u);
  EXPECT_EQ(m_boxes.Shown()[0].text, "The file " + Target(1) + " already exists, Do you want to overwrite it?");
  EXPECT_EQ(m_boxes.Shown()[0].caption, "File Replace");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(Data(Target(i)) == data[static_cast<size_t>(i - 1)]) << i;
    EXPECT_FALSE(fs::exists(fs::path(Target(i)).replace_extension(".pkf")));
  }
  EXPECT_FALSE(fs::exists(m_temp / "rec1.wav"));
  EXPECT_EQ(session->m_strFileName, Target(1));
  // Three files are saved but only the first part is opened, and the session's own file name moves
  // on to that part as well.
  EXPECT_EQ(m_opened, std::vector<std::string>{Target(1)});
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastPath"), (m_temp / "out").string());
  EXPECT_TRUE(session->m_bClosed);
}

// The recording is written to a private working file; the file the user saves it as is theirs, with
// the mode their other files get.
TEST_F(RecordSaveTest, TheSavedRecordingTakesTheUsersFileMode) {
  // The mask is process-wide and differs between machines. With 022, an ordinary new file gets
  // 0666 less 022, which is 0644, so the expected mode does not depend on who runs the test.
  const mode_t oldMask = ::umask(022);
  auto session = NewSession();
  // The working file already exists, with its private mode, when recording starts. A rename alone
  // would carry that mode over to the saved file, which is the case checked here.
  session->makeTempWaveName = [this] {
    const fs::path work = m_temp / "rec.wav";
    EXPECT_TRUE(platform::CreateFileExclusive(work));  // as the working folder makes it: private
    return work.string();
  };
  session->OnRecord();
  Capture('a');
  session->StopTransport();
  fs::create_directories(m_temp / "out");
  const fs::path saved = m_temp / "out" / "take.wav";
  EXPECT_TRUE(session->Save(saved.string()));
  struct stat st {};
  ASSERT_EQ(::stat(saved.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ::umask(oldMask);
}

// Names are bytes: "REC.wav" is another file than the working "rec.wav", while "./rec.wav" is
// that file itself, kept where it is without a question.
TEST_F(RecordSaveTest, ANameInOtherCaseIsAnotherFileAnotherSpellingTheSameOne) {
  for (const bool otherCase : {true, false}) {
    SCOPED_TRACE(otherCase ? "other case" : "other spelling");
    const fs::path work = m_temp / "rec.wav";
    auto session = NewSession();
    session->makeTempWaveName = [&] {
      EXPECT_TRUE(platform::CreateFileExclusive(work));
      return work.string();
    };
    session->OnRecord();
    Capture('a');
    session->StopTransport();
    // Read before Save, since in the other-case pass the working file is no longer there
    // afterwards.
    const std::string recorded = Data(work.string());
    const std::string saved = otherCase ? (m_temp / "REC.wav").string() : (m_temp / "." / "rec.wav").string();
    // The box list keeps growing over both passes, so the count is compared with its value just
    // before Save to show that no question was asked.
    const size_t shown = m_boxes.Count();
    ASSERT_TRUE(session->Save(saved));
    EXPECT_EQ(m_boxes.Count(), shown);
    EXPECT_TRUE(Data(saved) == recorded);
    // Under another name the working file has been moved away; under another spelling of its own
    // path it must still be there, not deleted as a leftover.
    EXPECT_EQ(fs::exists(work), !otherCase);
    // The path is handed on as it was given, "./" included, and not in a normalized form.
    EXPECT_EQ(m_opened.back(), saved);
    fs::remove(saved);
  }
}

TEST_F(RecordSaveTest, AnswerNoMovesNothing) {
  std::vector<std::string> data;
  auto session = SplitRecording(&data);
  fs::create_directories(m_temp / "out");
  // Only the third target exists, so parts 1 and 2 could be moved without a question. That target
  // 1 is still missing after the No shows that Save asks everything before it moves anything.
  vxtest::WriteBytes(Target(3), "old 3");
  m_boxes.Answer({platform::IDNO});
  EXPECT_FALSE(session->Save((m_temp / "out" / "name.wav").string()));
  EXPECT_FALSE(fs::exists(Target(1)));
  EXPECT_EQ(vxtest::ReadBytes(Target(3)), "old 3");
  EXPECT_TRUE(Data(m_transport.GetRecordedFile(2)) == data[2]);
  EXPECT_FALSE(session->m_bClosed);
}

TEST_F(RecordSaveTest, FailedRenameStopsWithEveryFileReadable) {
  std::vector<std::string> data;
  auto session = SplitRecording(&data);
  fs::create_directories(m_temp / "out");
  vxtest::WriteBytes(Target(1), "old 1");
  // Something the recording cannot be renamed over: a folder with a file in it.
  fs::create_directories(Target(2));
  // A folder that is not empty resists a plain remove as well as a rename, so clearing the target
  // first would not get Save past it either.
  vxtest::WriteBytes(fs::path(Target(2)) / "keep.txt", "keep");
  vxtest::WriteBytes(Target(3), "old 3");
  m_boxes.Answer({platform::IDYES, platform::IDYES, platform::IDYES});
  EXPECT_FALSE(session->Save((m_temp / "out" / "name.wav").string()));
  EXPECT_EQ(m_boxes.LastText(), "Could not rename temporary file to the new name.");
  EXPECT_EQ(m_boxes.Shown().back().caption, "Error");
  // Part 1 is in its place; parts 2 and 3 are where they were, and the old files are untouched.
  EXPECT_TRUE(Data(Target(1)) == data[0]);
  // The part list is updated as each part moves, not at the end. After a failure halfway it
  // therefore still gives the real place of every part, the moved one and the two left behind.
  EXPECT_EQ(m_transport.GetRecordedFile(0), Target(1));
  EXPECT_TRUE(Data(m_transport.GetRecordedFile(1)) == data[1]);
  EXPECT_TRUE(Data(m_transport.GetRecordedFile(2)) == data[2]);
  EXPECT_EQ(vxtest::ReadBytes(fs::path(Target(2)) / "keep.txt"), "keep");
  EXPECT_EQ(vxtest::ReadBytes(Target(3)), "old 3");
  EXPECT_FALSE(session->m_bClosed);
  EXPECT_TRUE(m_opened.empty());
}

TEST_F(RecordSaveTest, TargetOpenInAWindowIsRefused) {
  std::vector<std::string> data;
  auto session = SplitRecording(&data);
  // With a single part the chosen name is used as it is, with no part number added, so the open
  // document's path can match it exactly.
  m_transport.m_RecordedParts.resize(1);  // one file
  fs::create_directories(m_temp / "out");
  const std::string target = (m_temp / "out" / "open.wav").string();
  vxtest::WriteBytes(target, "open elsewhere");
  session->isDocumentOpen = [&](const std::string& p) { return p == target; };
  m_boxes.Answer({platform::IDYES});
  EXPECT_FALSE(session->Save(target));
  // Agreeing to overwrite is not enough: the last box shown is the refusal, and the open file
  // keeps its content.
  EXPECT_EQ(m_boxes.Shown().back().caption, "Close File");
  EXPECT_EQ(vxtest::ReadBytes(target), "open elsewhere");
}

TEST_F(RecordSessionTest, CloseAnsweredNoKeepsTheRecordingYesDeletesEveryPart) {
  m_transport.m_dwSplitBytes = 20000;
  auto session = NewSession();
  session->OnRecord();
  for (char v : {'a', 'b', 'c'}) Capture(v);
  m_boxes.Answer({platform::IDNO});
  EXPECT_FALSE(session->Close());
  EXPECT_EQ(m_boxes.LastText(), "Discard new recording?");
  // A copy, because Close empties the transport's list when the recording is discarded, and the
  // paths are needed afterwards to check that the files are gone. Three buffers make two parts
  // here.
  const auto parts = m_transport.m_RecordedParts;
  ASSERT_EQ(parts.size(), 2u);
  for (const auto& p : parts) EXPECT_TRUE(fs::exists(p));
  EXPECT_FALSE(session->m_bClosed);
  m_boxes.Answer({platform::IDYES});
  EXPECT_TRUE(session->Close());
  for (const auto& p : parts) EXPECT_FALSE(fs::exists(p));
  EXPECT_TRUE(m_transport.m_RecordedParts.empty());
  EXPECT_TRUE(session->m_bClosed);
  // The settings are stored on closing even though the recording itself was thrown away.
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "RecordRate", -1), 3);
}

TEST_F(RecordSessionTest, WindowCloseDuringARunOnlyAborts) {
  auto session = NewSession();
  // While g_Busy is set, OnWindowClose raises g_Abort, answers false and leaves the session open.
  g_Busy = 1;
  EXPECT_FALSE(session->OnWindowClose());
  EXPECT_EQ(g_Abort, 1);
  EXPECT_FALSE(session->m_bClosed);
}

TEST_F(RecordSessionTest, StopAndCloseOpensTheRecording) {
  auto session = NewSession();
  session->OnRecord();
  Capture('t');
  session->StopAndClose(true);
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  // The recording is opened under its working name, with no Save and no question in between.
  EXPECT_EQ(m_opened, std::vector<std::string>{session->m_strFileName});
  EXPECT_TRUE(session->m_bClosed);
}

TEST_F(RecordSessionTest, RecordDeviceListStartsWithTheDefaultAndAChoiceRemakesTheDevice) {
  const auto choices = RecordDeviceChoices(kDriverAlsa);
  ASSERT_FALSE(choices.empty());
  EXPECT_EQ(choices[0], "Default ALSA Device");
  EXPECT_EQ(choices.size(), EnumerateSoundDevices(kDriverAlsa, SoundDirection::Capture).size() + 1);
  EXPECT_EQ(RecordDeviceChoices(kDriverJack).front(), "default");
  EXPECT_TRUE(RecordDeviceChoices(7).empty());
  const int saved = GetGlobals().MMERecDev;
  // Position 0 is the default device, so the devices found start at 1. The profile stores the list
  // position, 2, while the device itself gets the id one lower, 1.
  ASSERT_TRUE(SelectRecordDevice(kDriverAlsa, 2));
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "MMERecDev", -1), 2);
  auto* device = dynamic_cast<CMMEAudio*>(SoundDevice());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->m_nRecordDeviceId, 1);
  EXPECT_EQ(StoredRecordDeviceIndex(kDriverAlsa), 2);
  // Both refusals return false, but this one is silent while the unknown technology below brings
  // up an error box, so a caller cannot tell from the result whether the user has been told.
  EXPECT_FALSE(SelectRecordDevice(kDriverJack, 0));
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_FALSE(SelectRecordDevice(7, 1));
  EXPECT_EQ(m_boxes.LastText(), "Error - undefined record device");
  GetGlobals().MMERecDev = saved;
  ShutDownAudioDriver();
}

// ALSA devices listed by a private configuration: the stored input is followed by its name when
// the list changes, an old profile's position is read once and then kept by name, and a device that
// has gone stays listed, marked and chosen, never the device that took its position.
TEST_F(RecordSessionTest, TheStoredAlsaInputIsFollowedByNameAndAGoneOneStaysMarked) {
  if (!vxtest::PrivateAlsaConfig::Available()) GTEST_SKIP() << "no ALSA configuration";
  vxtest::PrivateAlsaConfig alsa(m_temp.path());
  // Builds one ALSA definition. The null type needs no hardware, and the hint block makes the
  // device show up when ALSA lists its devices, with the description as its text.
  const auto pcm = [](const std::string& name, const std::string& text) {
    return "pcm." + name + " {\n  type null\n  hint {\n    show on\n    description \"" + text + "\"\n  }\n}\n";
  };
  alsa.Write(pcm("mica", "Mic A") + pcm("micb", "Mic B"));
  // A text that is not in the list gives the list's size, a position that no entry has.
  const auto position = [](const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<int>(std::find(texts.begin(), texts.end(), text) - texts.begin());
  };
  // The whole structure is kept because choosing devices changes it, and TearDown restores only
  // the driver technology.
  const CVxGlobals saved = GetGlobals();
  // A profile from before names were stored: only the position.
  GetGlobals().MMERecDev = position(RecordDeviceChoices(kDriverAlsa), "Mic B");
  RecordDeviceList list = ListRecordDevices(kDriverAlsa);
  // at() throws for a selection of -1 or one past the end, so a lost choice fails here instead of
  // reading outside the list.
  EXPECT_EQ(list.texts.at(static_cast<size_t>(list.selected)), "Mic B");
  // Listing the devices has a side effect: it turns the old position into a stored name, which
  // every later lookup in this test depends on.
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "AlsaRecDevName"), "micb");
  // Mic A goes, so Mic B's position now holds another device: the choice stays with Mic B.
  alsa.Write(pcm("micb", "Mic B") + pcm("micc", "Mic C"));
  list = ListRecordDevices(kDriverAlsa);
  EXPECT_EQ(list.texts.at(static_cast<size_t>(list.selected)), "Mic B");
  EXPECT_TRUE(list.goneMessage.empty());
  // Starting the driver must find the input by its name as well, or it would record from a
  // different device than the list shows as chosen.
  auto* device = dynamic_cast<CMMEAudio*>(StartAudioDriver(kDriverAlsa, GetGlobals()));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->m_strRecordDeviceName, "micb");
  // Mic B goes: listed last, marked, chosen, and named.
  alsa.Write(pcm("micc", "Mic C"));
  list = ListRecordDevices(kDriverAlsa);
  EXPECT_EQ(list.texts.back(), "Mic B (not available)");
  EXPECT_EQ(list.selected, static_cast<int>(list.texts.size()) - 1);
  EXPECT_EQ(list.goneMessage,
            "The recording source \"Mic B\" is not available. Connect it again, or choose another source in the "
            "Device list.");
  // False here means that nothing was switched; the stored name stays, so the device can be found
  // again once it is back.
  EXPECT_FALSE(SelectRecordDevice(kDriverAlsa, list.selected)) << "its entry keeps the choice";
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "AlsaRecDevName"), "micb");
  // Another device chosen by the user, then the default.
  ASSERT_TRUE(SelectRecordDevice(kDriverAlsa, position(list.texts, "Mic C")));
  EXPECT_EQ(ListRecordDevices(kDriverAlsa).texts.size(), list.texts.size() - 1) << "no gone entry any more";
  // Fetched again because selecting a device makes a new one, and the earlier pointer must not be
  // used any more.
  device = dynamic_cast<CMMEAudio*>(SoundDevice());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->m_strRecordDeviceName, "micc");
  ASSERT_TRUE(SelectRecordDevice(kDriverAlsa, 0));
  EXPECT_EQ(GetGlobals().MMERecDev, 0);
  EXPECT_EQ(ListRecordDevices(kDriverAlsa).selected, 0);
  GetGlobals() = saved;
  ShutDownAudioDriver();
}

TEST(RecordDisplay, MetersScaleStateBoxAndTimes) {
  const auto labels = MeterScaleLabels();
  ASSERT_EQ(labels.size(), 11u);
  EXPECT_EQ(labels.front().text, "-50");
  EXPECT_DOUBLE_EQ(labels.front().fraction, 0.0);
  EXPECT_EQ(labels[9].text, "-1");
  EXPECT_EQ(labels.back().text, "0");
  EXPECT_DOUBLE_EQ(labels.back().fraction, 1.0);
  // A peak above the shown level is taken at once; only the fall is gradual.
  EXPECT_DOUBLE_EQ(MeterDecay(0, 5000), 5000);
  // With no new peak, one step multiplies the level by about 0.9931, taking 1,000,000 to roughly
  // 993,100.
  EXPECT_NEAR(MeterDecay(1e6, 0), 1e6 * std::pow(0.38, 4096.0 / 573300.0), 1e-6);
  // Clipping counts from 9 steps below full scale, 8388607 - 9 = 8388598, and is held for 3,000
  // after the given time: 100 becomes 3100. One step lower gives 0, meaning no hold.
  EXPECT_EQ(ClipHoldUntil(8388598, 100), 3100u);
  EXPECT_EQ(ClipHoldUntil(8388597, 100), 0u);
  // The two flags matter in state 104: with VOX on and its gate closed nothing is being kept yet,
  // so the box says it is waiting; once the gate opens it reads like any other recording.
  struct Case {
    int state;
    bool vox, gate;
    const char* text;
    COLORREF colour;
  } boxes[] = {
      {101, false, false, "Play", settings::Rgb(0, 0, 255)},
      {103, false, false, "Record/Play", settings::Rgb(255, 0, 0)},
      {104, false, false, "Recording", settings::Rgb(255, 0, 0)},
      {104, true, false, "VOX Waiting", settings::Rgb(255, 255, 0)},
      {104, true, true, "Recording", settings::Rgb(255, 0, 0)},
      {105, false, false, "Rec Pause", settings::Rgb(0, 255, 0)},
      {100, false, false, "Stopped", settings::Rgb(192, 192, 192)},
      {102, false, false, "Stopped", settings::Rgb(192, 192, 192)},
  };
  for (const auto& b : boxes) {
    const StateBox box = RecordStateBox(b.state, b.vox, b.gate);
    EXPECT_EQ(box.text, b.text) << b.state;
    EXPECT_EQ(box.colour, b.colour) << b.state;
  }
  EXPECT_EQ(ElapsedTimeText(176400 * 125, 176400), "02:05");
  // A byte rate of zero does not divide by zero; 44,100 bytes a second is used instead, so 61
  // times that amount reads as 61 seconds.
  EXPECT_EQ(ElapsedTimeText(44100 * 61, 0), "01:01");
  // 3,725 seconds are 1 hour, 2 minutes and 5 seconds. Below an hour the hours field is dropped
  // and the unit text changes with it, as the next check shows.
  EXPECT_EQ(AvailableTimeText(176400ull * 3725, 176400), "01:02:05 hr:min:sec");
  EXPECT_EQ(AvailableTimeText(176400ull * 59, 176400), "00:59 min:sec");
  uint64_t freeBytes = 0, total = 0;
  EXPECT_TRUE(DiskSpace("/", &freeBytes, &total));
  EXPECT_GT(total, 0u);
  EXPECT_FALSE(DiskSpace("/no/such/folder", &freeBytes, &total));
  // The amounts depend on the machine, so only the fixed start of the text is compared.
  EXPECT_EQ(DiskText("/tmp").rfind("Disk /tmp: ", 0), 0u);
}

}  // namespace
