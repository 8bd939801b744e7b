// Failures in the program as it starts, each where the user meets it: every message names the file
// or folder and the system's cause, and the user's files stay as they were. A disk that fills is a
// stand-in under the wave writer (root, as the tests may run, ignores permissions and cannot be
// given a small file system without mounting one).
#include <QAbstractButton>
#include <QCryptographicHash>
#include <QPushButton>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "document/VexorDoc.h"
#include "document/gui/EditDialogs.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/framework/gui/SplitCombineDialog.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "support/FrameworkTestUtil.h"
#include "support/SmallDisk.h"
#include "support/SoundServers.h"
#include "support/TestWav.h"
#include "views/VexorView.h"
#include "wave/Riff.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

constexpr int kEchoType = 53;
constexpr int kHighPassType = 12;
constexpr int kRate = 44100;
constexpr int64_t kWaveHeaderBytes = 44;

class FailureMessagesTest : public PumpedAudioAppTest {
 protected:
  void TearDown() override {
    wave::SetWriteFaultForTests({});
    PumpedAudioAppTest::TearDown();
    if (m_socket >= 0) ::close(m_socket);
  }
  // A socket at `path` that is bound and never listens: a client's connection is refused.
  bool BindWithoutListening(const fs::path& path) {
    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_socket < 0 || path.string().size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, path.c_str());
    return ::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  int m_socket = -1;
  // The program started as users start it, on the test's own sound server, with File > Record File's
  // window open; null when it is not (the test is skipped when pulseaudio is not installed).
  devgui::CRecordDlg* OpenRecordingWindow(PrivatePulseServer& server) {
    if (!ServeFromPrivatePulse(server)) {
      if (!HasFailure()) [] { GTEST_SKIP() << "pulseaudio is not installed"; }();
      return nullptr;
    }
    platform::WriteProfileInt("VEXOR64", "DriverTechnology", kDriverPulse);
    StartProgramAsUsersDo(m_app);
    Trigger(ID_RECORD_FILE);
    devgui::CRecordDlg* recorder = devgui::CRecordDlg::Instance();
    EXPECT_NE(recorder, nullptr);
    return recorder;
  }
  CWaveDisp& Pane() { return CVexorView::GetActiveWaveView()->SourcePane; }
  // The texts of the boxes shown since `from`.
  std::vector<std::string> BoxesSince(size_t from) const {
    std::vector<std::string> texts;
    const auto shown = m_boxes.Shown();
    for (size_t i = from; i < shown.size(); ++i) texts.push_back(shown[i].text);
    return texts;
  }
  // Stereo noise, a second long: Left Only is offered for two channels.
  static fs::path StereoNoiseTake(const fs::path& take) {
    WavSpec spec;
    spec.channels = 2;
    spec.sampleRate = kRate;
    std::vector<int32_t> samples(2 * kRate);
    uint32_t state = 40;
    for (int32_t& sample : samples) {
      state = state * 1664525u + 1013904223u;
      sample = (static_cast<int32_t>(state >> 16) % 30000 - 15000) * 256;
    }
    WriteWav(take, spec, samples);
    return take;
  }
  // The wave files in the working folder and beside the recording: a tone, an undo copy, a
  // FastEdit mix or a working copy left behind shows among them.
  std::set<std::string> WaveFiles() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(m_temp.path()))
      if (e.path().extension() == ".wav") names.insert(e.path().string());
    return names;
  }
  // The hidden working copies a save left beside `file`.
  static std::vector<std::string> WorkingCopiesBeside(const fs::path& file) {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
      if (e.path().filename().string().starts_with(".") && e.path().extension() == ".wav")
        left.push_back(e.path().filename().string());
    return left;
  }
};

struct DiskFailure {
  int error;
  const char* said;
};
constexpr DiskFailure kDiskFailures[] = {{ENOSPC, "No space left on device"}, {EIO, "Input/output error"}};

// FastEdit's Save over the file and Save As over another: the write of the working copy fails; both
// messages name the file saved (never the working copy) and the system's cause, the first also the
// room the file needed; the file saved over is byte for byte what it was, and no working copy stays.
TEST_F(FailureMessagesTest, SaveAndSaveAsOnAFullDiskSayWhyAndKeepTheFilesAsTheyWere) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 1;
  const fs::path take = NoiseTake(m_temp / "user40.wav", 1.0, kRate, 40);
  const fs::path other = NoiseTake(m_temp / "other.wav", 0.5, kRate, 41);
  const std::string takeBytes = ReadBytes(take), otherBytes = ReadBytes(other);
  ASSERT_EQ(m_app->OpenWaveFile(take.string()), 0) << m_boxes.LastText();
  Settle();
  Pane().SetSelectionStart(kRate / 4 * 2);
  Pane().SetSelectionEnd(kRate / 2 * 2);
  Trigger(ID_EDIT_MUTE);
  ASSERT_TRUE(Doc().IsModified());
  const int64_t needed = kWaveHeaderBytes + kRate * 2;

  for (const DiskFailure& failure : kDiskFailures) {
    SCOPED_TRACE(failure.said);
    for (const fs::path& target : {take, other}) {
      SCOPED_TRACE(target.filename().string());
      const size_t from = m_boxes.Count();
      {
        // Room for the header and not for the first block of sound.
        SmallDisk disk(m_temp.path(), kWaveHeaderBytes, failure.error);
        if (target == take) {
          Trigger(ID_FILE_SAVESOURCE);
        } else {
          ScriptDialogs().savePath = target.string();
          Trigger(ID_FILE_SAVESOURCEAS);
        }
      }
      const std::vector<std::string> texts = BoxesSince(from);
      ASSERT_EQ(texts.size(), 2u) << (texts.empty() ? "" : texts.back());
      // The write failed in the hidden copy beside the target, which the user never saw.
      EXPECT_EQ(texts[0], "Error writing to tmp file " + target.string() +
                              ", Wrote 0 bytes, should have been 4096\nFile: " + target.string() +
                              "\nReason: " + failure.said + "\nSpace needed: " + std::to_string(needed) + " bytes");
      EXPECT_EQ(texts[1], "ERROR: Could not create the new file " + target.string() + ". File not saved\nReason: " +
                              failure.said);
      EXPECT_EQ(ReadBytes(take), takeBytes) << "the recording is as it was";
      EXPECT_EQ(ReadBytes(other), otherBytes) << "the file Save As would have replaced is as it was";
      EXPECT_TRUE(WorkingCopiesBeside(take).empty());
      EXPECT_TRUE(Doc().IsModified());
      EXPECT_EQ(Doc().GetPathName(), take.string());
    }
  }
  // With room again the save goes through.
  Trigger(ID_FILE_SAVESOURCE);
  EXPECT_FALSE(Doc().IsModified()) << m_boxes.LastText();
  EXPECT_NE(ReadBytes(take), takeBytes);
}

// Classic Edit's Save Source As over another file and Save Destination As (Ctrl+S), in the result's
// own word length (a copy) or in another, write a working copy beside the file they replace; its
// write fails. The message names the user's file (never the hidden copy), the system's cause and the
// room the file needed; every file keeps its md5, the result below the source stays where it was,
// and no working copy stays.
TEST_F(FailureMessagesTest, ClassicSaveAsOnAFullDiskSaysWhyAndKeepsTheFilesAsTheyWere) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  GetGlobals().UseStatusProgress = 0;
  const fs::path take = NoiseTake(m_temp / "user40.wav", 1.0, kRate, 40);
  const fs::path other = NoiseTake(m_temp / "other.wav", 0.5, kRate, 41);
  ASSERT_EQ(m_app->OpenWaveFile(take.string()), 0) << m_boxes.LastText();
  Settle();
  // Echo's result below the source: what Save Destination As saves.
  Trigger(ID_EFFECTS_ECHO);
  auto* dialog = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(kEchoType));
  ASSERT_NE(dialog, nullptr);
  ClickButton(dialog->GetDlgItemAs<QPushButton>(platform::IDOK));
  Settle();
  dialog->SendCommand(platform::IDCANCEL);
  Settle();
  const std::string destination = Doc().m_strDestPath;
  ASSERT_FALSE(destination.empty()) << m_boxes.LastText();
  auto md5 = [](const fs::path& file) {
    return QCryptographicHash::hash(QByteArray::fromStdString(ReadBytes(file)), QCryptographicHash::Md5).toHex();
  };
  const std::map<std::string, QByteArray> before = {
      {take.string(), md5(take)}, {other.string(), md5(other)}, {destination, md5(destination)}};

  struct Command {
    const char* name;
    unsigned id;
    std::optional<int> bits;  // unset: the file's own word length
    int64_t needed;           // the whole file
    bool headline;            // a copy's message is the file, the cause and the room alone
  };
  const Command commands[] = {
      {"Save Source As", ID_FILE_SAVESOURCEAS, {}, kWaveHeaderBytes + kRate * 2, true},
      {"Save Destination As", ID_FILE_SAVE_AS, {}, static_cast<int64_t>(fs::file_size(destination)), false},
      {"Save Destination As, 8-bit", ID_FILE_SAVE_AS, 8,
       kWaveHeaderBytes + static_cast<int64_t>(ReadWavSamples(destination).size()), true},
  };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    for (const DiskFailure& failure : kDiskFailures) {
      SCOPED_TRACE(failure.said);
      const size_t from = m_boxes.Count();
      {
        // Room for the header and not for the first block of sound.
        SmallDisk disk(m_temp.path(), 128, failure.error);
        ScriptedDocumentDialogs& dialogs = ScriptDialogs();
        dialogs.savePath = other.string();
        dialogs.bitsPerSample = command.bits;
        Trigger(command.id);
      }
      const std::vector<std::string> texts = BoxesSince(from);
      ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
      const std::string headline = "ERROR: An error occurred writing to the file " + other.string() +
                                   "\nThe disk may be full or the file permissions may be incorrect.\n";
      EXPECT_EQ(texts[0], (command.headline ? headline : "") + "File: " + other.string() + "\nReason: " + failure.said +
                              "\nSpace needed: " + std::to_string(command.needed) + " bytes");
      RecordProperty(std::string(command.name) + ", " + failure.said, texts[0]);
      for (const auto& [file, sum] : before) EXPECT_EQ(md5(file), sum) << file << " is as it was";
      EXPECT_TRUE(WorkingCopiesBeside(other).empty()) << ::testing::PrintToString(WorkingCopiesBeside(other));
      EXPECT_EQ(Doc().m_strDestPath, destination);
      EXPECT_EQ(Doc().GetPathName(), take.string());
    }
  }
  // With room the last save goes through, and the file takes the room the message said.
  const size_t from = m_boxes.Count();
  Trigger(ID_FILE_SAVE_AS);
  EXPECT_EQ(m_boxes.Count(), from) << m_boxes.LastText();
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(other)), commands[std::size(commands) - 1].needed);
}

// A Classic Edit run of Echo on a full or failing disk, whether the result's header or its sound
// meets the fault: the message names the result's file and the cause; the recording is untouched.
TEST_F(FailureMessagesTest, ARunOnAFullDiskSaysWhichFileAndWhy) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  GetGlobals().UseStatusProgress = 0;
  const fs::path take = NoiseTake(m_temp / "user40.wav", 1.0, kRate, 40);
  const std::string takeBytes = ReadBytes(take);
  ASSERT_EQ(m_app->OpenWaveFile(take.string()), 0) << m_boxes.LastText();
  Settle();
  Trigger(ID_EFFECTS_ECHO);
  auto* dialog = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(kEchoType));
  ASSERT_NE(dialog, nullptr);
  struct Case {
    int64_t room;
    int error;
    const char* reason;
  };
  for (const Case& c : {Case{8192, ENOSPC, "No space left on device"}, Case{0, ENOSPC, "No space left on device"},
                        Case{0, EIO, "Input/output error"}}) {
    SCOPED_TRACE(std::to_string(c.room) + " bytes free, " + c.reason);
    const size_t from = m_boxes.Count();
    {
      SmallDisk disk(m_temp.path(), c.room, c.error);
      ClickButton(dialog->GetDlgItemAs<QPushButton>(platform::IDOK));
      Settle();
    }
    const std::vector<std::string> texts = BoxesSince(from);
    ASSERT_FALSE(texts.empty());
    const std::string& text = texts.back();
    const std::string stated =
        "ERROR: Cannot write to the specified wave file. The file may be in use or there may not be enough free "
        "disk space available.\nFile: ";
    EXPECT_EQ(text.rfind(stated, 0), 0u) << text;
    const size_t name = text.find("\nFile: ") + 7;
    const std::string file = text.substr(name, text.find('\n', name) - name);
    EXPECT_EQ(file.rfind(m_temp.path().string() + "/", 0), 0u) << "the file written: " << text;
    EXPECT_TRUE(text.ends_with(std::string("\nReason: ") + c.reason)) << text;
    EXPECT_EQ(ReadBytes(take), takeBytes);
    if (c.room == 8192 && c.error == ENOSPC) RecordProperty("run_message", text);
  }
  dialog->SendCommand(platform::IDCANCEL);
  Settle();
}

// A recording that fills the disk stops with the device's message, the take's file and the cause;
// what was recorded before stays a readable take.
TEST_F(FailureMessagesTest, ARecordingThatFillsTheDiskSaysWhichFileAndWhy) {
  PrivatePulseServer server;
  devgui::CRecordDlg* recorder = OpenRecordingWindow(server);
  if (!recorder) return;
  const size_t from = m_boxes.Count();
  {
    SmallDisk disk(m_temp.path(), 64 * 1024, ENOSPC);
    qobject_cast<QAbstractButton*>(recorder->GetDlgItem(devgui::IDC_REC_RECORD))->click();
    ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle))
        << "the recording stops when the disk is full";
    ASSERT_TRUE(WaitUntil([&] { return m_boxes.Count() > from; }, Settle));
  }
  const std::string take = recorder->Session().m_strFileName;
  ASSERT_FALSE(take.empty());
  const std::vector<std::string> texts = BoxesSince(from);
  ASSERT_EQ(texts.size(), 1u) << texts.back();
  EXPECT_EQ(texts[0], "Error Saving captured audio data.\nFile: " + take + "\nReason: No space left on device");
  EXPECT_FALSE(ReadWavSamples(take).empty()) << "the sound recorded before the disk filled";
  RecordProperty("record_message", texts[0]);
  recorder->SaveSettingsAndClose();
  Settle();
}

// Rec pressed in the recording window while the take's file cannot be made (the disk full or failing
// from its first byte): the one message names the take's file and the system's cause, nothing is
// recorded and no take is left behind.
TEST_F(FailureMessagesTest, RecWhenTheTakesFileCannotBeMadeSaysWhichFileAndWhy) {
  PrivatePulseServer server;
  devgui::CRecordDlg* recorder = OpenRecordingWindow(server);
  if (!recorder) return;
  for (const DiskFailure& failure : kDiskFailures) {
    SCOPED_TRACE(failure.said);
    const size_t from = m_boxes.Count();
    {
      SmallDisk disk(m_temp.path(), 0, failure.error);
      qobject_cast<QAbstractButton*>(recorder->GetDlgItem(devgui::IDC_REC_RECORD))->click();
      ASSERT_TRUE(WaitUntil([&] { return m_boxes.Count() > from; }, Settle));
      ASSERT_EQ(disk.Failed().size(), 1u);
      const std::string take = *disk.Failed().begin();
      const std::vector<std::string> texts = BoxesSince(from);
      ASSERT_EQ(texts.size(), 1u) << texts.back();
      EXPECT_EQ(texts[0],
                "ERROR: Cannot write to the specified wave file. The file may be in use or there may not be enough free "
                "disk space available.\nFile: " +
                    take + "\nReason: " + failure.said);
      EXPECT_FALSE(fs::exists(take)) << "no take is left behind";
      if (failure.error == ENOSPC) RecordProperty("take_message", texts[0]);
    }
    EXPECT_EQ(Transport()->GetState(), kTransportStopped);
    EXPECT_TRUE(recorder->Session().m_strFileName.empty());
  }
  recorder->SaveSettingsAndClose();
  Settle();
}

// A file whose name is as long as the file system allows opens and saves back under its name; the
// working copy's name fits the folder.
TEST_F(FailureMessagesTest, AFileWithTheLongestNameSavesBackUnderItsName) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 1;
  // 255 bytes, with two-byte characters across the places a name could be cut.
  std::string name;
  for (int i = 0; i < 83; ++i) name += "\xc3\xa9t";
  name += "ab.wav";
  ASSERT_EQ(name.size(), 255u);
  const fs::path take = NoiseTake(m_temp / name, 1.0, kRate, 7);
  ASSERT_EQ(m_app->OpenWaveFile(take.string()), 0) << m_boxes.LastText();
  Settle();
  Pane().SetSelectionStart(kRate / 4 * 2);
  Pane().SetSelectionEnd(kRate / 2 * 2);
  Trigger(ID_EDIT_MUTE);
  const std::vector<int32_t> edited = [&] {
    std::vector<int32_t> samples = ReadWavSamples(take);
    std::fill(samples.begin() + kRate / 4, samples.begin() + kRate / 2, 0);
    return samples;
  }();
  const size_t boxes = m_boxes.Count();
  Trigger(ID_FILE_SAVESOURCE);
  EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
  EXPECT_FALSE(Doc().IsModified());
  ASSERT_TRUE(fs::exists(take));
  EXPECT_EQ(ReadWavSamples(take), edited) << "saved back under its own name with the edit";
  EXPECT_TRUE(WorkingCopiesBeside(take).empty());
}

// A home folder the program cannot write in (here a path through a plain file, which stops root
// too): the start says once that settings are not stored, naming their folder and the cause, and
// that the working folder is missing, naming it and the cause.
TEST_F(FailureMessagesTest, AnUnwritableHomeNamesTheSettingsAndWorkingFoldersOnce) {
  const fs::path blocker = m_temp / "home-is-a-file";
  WriteBytes(blocker, "not a folder");
  const fs::path home = blocker / "home";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) unsetenv(variable);
  platform::SetProfileFile({});
  GetGlobals().TempPath = (home / ".cache" / "vexor" / "Wavefiles").string();
  const size_t from = m_boxes.Count();
  // The tip of the day stays away (for this run: it is not stored either).
  platform::WriteProfileInt("Tip", "StartUp", 1);
  // Cancel: the Preferences stay closed.
  m_boxes.Answer({platform::IDCANCEL});
  m_app = std::make_unique<app::CVexorApp>(false);
  const bool started = app::StartProgram(*m_app, {});
  Settle();
  // The recent list is written as a file opens: no second word about the settings.
  if (started) {
    EXPECT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  }
  Settle();
  const std::vector<std::string> texts = BoxesSince(from);
  m_app.reset();
  Settle();
  setenv("HOME", savedHome.c_str(), 1);
  platform::SetProfileFile(m_temp / "profile.ini");
  ASSERT_TRUE(started);

  const std::string settings = (home / ".config" / "Vexmont Zizuriveruz").string();
  const std::string working = (home / ".cache" / "vexor" / "Wavefiles").string();
  const std::string settingsText =
      "ERROR: The settings cannot be saved. The recent file list and the settings changed while the program runs "
      "will be lost when it closes.\nFolder: " +
      settings + "\nReason: Not a directory";
  const std::string workingText =
      "There is a setup error. The Drive and Directory path for temporary files does not exist.\nClick OK to open "
      "the Preferences dialog to fix the path.\nFolder: " +
      working + "\nReason: Not a directory";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), settingsText), 1) << ::testing::PrintToString(texts);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), workingText), 1) << ::testing::PrintToString(texts);
  for (const std::string& text : texts) RecordProperty("home_message", text);
}

// Preview and Play while the sound server refuses the connection: each says that the device did not
// start, which device (the server the program was sent to) and the server's cause.
TEST_F(FailureMessagesTest, PreviewAndPlayWithoutAServerSayWhichDeviceAndWhy) {
  // A socket that was bound and never listens: the server refuses the connection.
  const fs::path socket = m_temp / "refusing";
  const std::string address = "unix:" + socket.string();
  ASSERT_TRUE(BindWithoutListening(socket));
  setenv("PULSE_SERVER", address.c_str(), 1);
  UseTheProgramsOwnSoundDevices();
  platform::WriteProfileInt("VEXOR64", "DriverTechnology", kDriverPulse);
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(NoiseTake(m_temp / "take.wav", 1.0, kRate, 3)), 0) << m_boxes.LastText();
  Settle();
  const std::string expected = "ERROR: The sound device could not start playing.\nDevice: the default output of the "
                               "PulseAudio server " +
                               address + "\nReason: PulseAudio Error: No sound driver is available for use. "
                                         "(Connection refused)";

  Trigger(ID_FILTER_HIGHPASS);
  auto* dialog = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(kHighPassType));
  ASSERT_NE(dialog, nullptr);
  size_t from = m_boxes.Count();
  ClickButton(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_PREVIEW));
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped && !g_Busy; }, Settle));
  EXPECT_EQ(BoxesSince(from), std::vector<std::string>{expected});
  RecordProperty("preview_message", m_boxes.LastText());
  ClickButton(dialog->GetDlgItemAs<QPushButton>(platform::IDCANCEL));
  Settle();

  from = m_boxes.Count();
  Trigger(ID_PLAY_FILE);
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle));
  EXPECT_EQ(BoxesSince(from), std::vector<std::string>{expected});
}

// Bleep (the tone) over the selection of a Classic Edit recording whose disk fails as the tone is
// written over it, part way (what came before is on the disk) or at its first byte, with the
// channels together and with Left Only: the one message names the recording and the system's
// cause, and what was written goes back. Then the undo copy meets a full working folder (the user
// declines to go on without a step), and in FastEdit the tone, or the copy it is mixed into, meets
// a full disk: the message names that file and the cause, and nothing is left half done. Every
// time the recording is byte for byte as it was, with no "*" and no step to undo.
TEST_F(FailureMessagesTest, ABleepOnAFullOrFailingDiskSaysWhyAndLeavesTheRecordingAsItWas) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().UseStatusProgress = 0;
  GetGlobals().SingleFileMode = 0;
  const fs::path take = StereoNoiseTake(m_temp / "user40.wav");
  const std::string takeBytes = ReadBytes(take);
  const int64_t selectionStart = kRate / 4 * 4, selectionEnd = kRate * 3 / 4 * 4;
  const fs::path working = GetTempFolderString();
  auto open = [&] {
    ASSERT_EQ(m_app->OpenWaveFile(take.string()), 0) << m_boxes.LastText();
    Settle();
    Pane().SetSelectionStart(selectionStart);
    Pane().SetSelectionEnd(selectionEnd);
  };
  auto leftAsItWas = [&](const std::vector<std::string>& texts, const std::string& file, const char* said) {
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_NE(texts[0].find(file), std::string::npos) << texts[0];
    EXPECT_TRUE(texts[0].ends_with(std::string("\nReason: ") + said)) << texts[0];
    EXPECT_TRUE(ReadBytes(take) == takeBytes) << "the recording is as it was";
    Frame()->UpdateCommandUI();
    EXPECT_FALSE(Frame()->ActiveChild()->isWindowModified()) << "no \"*\"";
    EXPECT_FALSE(UpdatedAction(ID_UNDO_LAST_EDIT)->isEnabled()) << "no step to undo";
  };
  open();
  if (HasFatalFailure()) return;
  const std::set<std::string> wavesBefore = WaveFiles();

  struct Case {
    const char* name;
    unsigned channels;  // ID_LEFTPLUSRIGHT or ID_LEFTONLY
    int64_t failPast;   // the first write to the recording that reaches past this byte fails
    DiskFailure failure;
  };
  const int64_t halfWay = kWaveHeaderBytes + (selectionStart + selectionEnd) / 2;
  const int64_t firstByte = kWaveHeaderBytes + selectionStart;
  for (const Case& c : {Case{"half way", ID_LEFTPLUSRIGHT, halfWay, kDiskFailures[0]},
                        Case{"half way, Left Only", ID_LEFTONLY, halfWay, kDiskFailures[1]},
                        Case{"at the first byte", ID_LEFTPLUSRIGHT, firstByte, kDiskFailures[1]},
                        Case{"at the first byte, Left Only", ID_LEFTONLY, firstByte, kDiskFailures[0]}}) {
    SCOPED_TRACE(std::string(c.name) + ", " + c.failure.said);
    Trigger(c.channels);
    // The disk fails once; the writes before it went to the disk, and the writes after it (what
    // puts the recording back) go too.
    struct Fault {
      bool failed = false;
      bool changedBefore = false;
    };
    auto fault = std::make_shared<Fault>();
    wave::SetWriteFaultForTests([fault, &c, &take, &takeBytes](const std::string& path, int64_t offset, int64_t bytes) {
      if (fault->failed || path != take.string() || offset + bytes <= c.failPast) return 0;
      fault->failed = true;
      fault->changedBefore = ReadBytes(take) != takeBytes;
      return c.failure.error;
    });
    const size_t from = m_boxes.Count();
    Trigger(ID_EDIT_PASTE_BLEEP);
    wave::SetWriteFaultForTests({});
    ASSERT_TRUE(fault->failed) << "the bleep met the fault";
    EXPECT_EQ(fault->changedBefore, c.failPast == halfWay) << "the tone was written part way when the disk failed";
    leftAsItWas(BoxesSince(from), take.string(), c.failure.said);
    EXPECT_EQ(WaveFiles(), wavesBefore) << "no tone or undo copy is left";
  }
  Trigger(ID_LEFTPLUSRIGHT);

  // Room in the working folder for the tone (a header and the selection's samples), not for the
  // undo copy after it: the user declines to go on without a step.
  const int64_t toneBytes = kWaveHeaderBytes + (selectionEnd - selectionStart);
  {
    SCOPED_TRACE("the undo copy");
    const size_t from = m_boxes.Count();
    m_boxes.Answer({platform::IDOK, platform::IDNO});
    {
      SmallDisk disk(working, toneBytes + 1024, ENOSPC);
      Trigger(ID_EDIT_PASTE_BLEEP);
      ASSERT_EQ(disk.Failed().size(), 1u);
    }
    std::vector<std::string> texts = BoxesSince(from);
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[1], platform::LoadString(IDS_DOC_UNDO_NOT_SAVED));
    texts.pop_back();
    leftAsItWas(texts, working.string() + "/", "No space left on device");
    EXPECT_EQ(WaveFiles(), wavesBefore);
  }

  // FastEdit: the tone itself meets the full disk; with Left Only, the copy of the selection the
  // tone is mixed into does.
  Trigger(ID_FILE_CLOSE);
  GetGlobals().SingleFileMode = 1;
  open();
  if (HasFatalFailure()) return;
  for (const auto& [channels, room] :
       {std::pair{ID_LEFTPLUSRIGHT, int64_t{0}}, std::pair{ID_LEFTONLY, toneBytes + 1024}}) {
    SCOPED_TRACE(channels == ID_LEFTONLY ? "FastEdit, Left Only" : "FastEdit");
    Trigger(channels);
    const std::set<std::string> before = WaveFiles();
    const size_t from = m_boxes.Count();
    {
      // The working files of a FastEdit edit may go beside the recording: the disk holds both.
      SmallDisk disk(m_temp.path(), room, ENOSPC);
      Trigger(ID_EDIT_PASTE_BLEEP);
      ASSERT_EQ(disk.Failed().size(), 1u);
      leftAsItWas(BoxesSince(from), *disk.Failed().begin(), "No space left on device");
    }
    EXPECT_EQ(WaveFiles(), before) << "no tone or mix is left";
  }
  Trigger(ID_LEFTPLUSRIGHT);
}

// Bleep in Classic Edit when the undo copy meets a full working folder and the user goes on without
// a step: the disk of the recording then fails as the tone is written, part way or at its first
// byte, with the channels together and with Left Only. With no step to put it back from, the
// recording is never left half written: after the question, the one message names the recording and
// the system's cause, and the recording is byte for byte as it was, with no "*" and no step to undo.
// With the disk well, the tone goes in as the user chose: the "*", still no step, and no working
// file left.
TEST_F(FailureMessagesTest, ABleepWithoutAnUndoCopyOnAFailingDiskLeavesTheRecordingAsItWas) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().UseStatusProgress = 0;
  GetGlobals().SingleFileMode = 0;
  const fs::path take = StereoNoiseTake(m_temp / "user40.wav");
  const std::string takeBytes = ReadBytes(take);
  const int64_t selectionStart = kRate / 4 * 4, selectionEnd = kRate * 3 / 4 * 4;
  const std::string working = GetTempFolderString() + "/";
  ASSERT_EQ(m_app->OpenWaveFile(take.string()), 0) << m_boxes.LastText();
  Settle();
  Pane().SetSelectionStart(selectionStart);
  Pane().SetSelectionEnd(selectionEnd);
  const std::set<std::string> wavesBefore = WaveFiles();

  // The working folder has room for the tone (a header and the selection's samples), not for the
  // undo copy after it. The disk of the recording (the recording and any file beside it) fails
  // once, at the first write that reaches past `failPast` (negative: never).
  struct Disks {
    int64_t workingRoom;
    int64_t failPast;
    int error;
    std::map<std::string, int64_t> ends;
    bool failed = false;
  };
  const int64_t toneBytes = kWaveHeaderBytes + (selectionEnd - selectionStart);
  auto bleep = [&](unsigned channels, int64_t failPast, int error) {
    Trigger(channels);
    auto disks = std::make_shared<Disks>(Disks{toneBytes + 1024, failPast, error, {}});
    wave::SetWriteFaultForTests(
        [disks, &working, folder = take.parent_path()](const std::string& path, int64_t offset, int64_t bytes) {
          if (path.starts_with(working)) {
            int64_t& end = disks->ends[path];
            const int64_t grows = std::max<int64_t>(0, offset + bytes - end);
            if (grows > disks->workingRoom) return ENOSPC;
            disks->workingRoom -= grows;
            end += grows;
            return 0;
          }
          if (disks->failPast < 0 || disks->failed || fs::path(path).parent_path() != folder ||
              offset + bytes <= disks->failPast)
            return 0;
          disks->failed = true;
          return disks->error;
        });
    const size_t from = m_boxes.Count();
    m_boxes.Answer({platform::IDOK, platform::IDYES});
    Trigger(ID_EDIT_PASTE_BLEEP);
    wave::SetWriteFaultForTests({});
    Frame()->UpdateCommandUI();
    std::vector<std::string> texts = BoxesSince(from);
    EXPECT_EQ(disks->failed, failPast >= 0) << "the bleep met the failing disk";
    EXPECT_GE(texts.size(), 2u) << ::testing::PrintToString(texts);
    if (texts.size() >= 2) {
      EXPECT_NE(texts[0].find(working), std::string::npos) << texts[0];
      EXPECT_TRUE(texts[0].ends_with("\nReason: No space left on device")) << texts[0];
      EXPECT_EQ(texts[1], platform::LoadString(IDS_DOC_UNDO_NOT_SAVED));
      texts.erase(texts.begin(), texts.begin() + 2);
    }
    EXPECT_FALSE(UpdatedAction(ID_UNDO_LAST_EDIT)->isEnabled()) << "no step to undo";
    EXPECT_EQ(WaveFiles(), wavesBefore) << "no tone, undo copy or working copy is left";
    return texts;
  };

  const int64_t halfWay = kWaveHeaderBytes + (selectionStart + selectionEnd) / 2;
  const int64_t firstByte = kWaveHeaderBytes + selectionStart;
  for (const auto& [name, channels, failPast, failure] :
       {std::tuple{"half way", ID_LEFTPLUSRIGHT, halfWay, kDiskFailures[1]},
        std::tuple{"half way, Left Only", ID_LEFTONLY, halfWay, kDiskFailures[0]},
        std::tuple{"at the first byte", ID_LEFTPLUSRIGHT, firstByte, kDiskFailures[0]},
        std::tuple{"at the first byte, Left Only", ID_LEFTONLY, firstByte, kDiskFailures[1]}}) {
    SCOPED_TRACE(std::string(name) + ", " + failure.said);
    const std::vector<std::string> texts = bleep(channels, failPast, failure.error);
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    // The write failed in the hidden copy beside the recording, which the user never saw.
    EXPECT_EQ(texts[0], platform::LoadFormatString1(IDS_WAVE_ERR_WRITE_FILE, take.string()) +
                            "\nFile: " + take.string() + "\nReason: " + failure.said);
    EXPECT_TRUE(ReadBytes(take) == takeBytes) << "the recording is as it was";
    EXPECT_FALSE(Frame()->ActiveChild()->isWindowModified()) << "no \"*\"";
  }

  SCOPED_TRACE("the disk of the recording well");
  const std::vector<std::string> texts = bleep(ID_LEFTPLUSRIGHT, -1, 0);
  EXPECT_TRUE(texts.empty()) << ::testing::PrintToString(texts);
  const std::string bleeped = ReadBytes(take);
  ASSERT_EQ(bleeped.size(), takeBytes.size());
  const size_t toneStart = static_cast<size_t>(kWaveHeaderBytes + selectionStart);
  const size_t toneEnd = static_cast<size_t>(kWaveHeaderBytes + selectionEnd);
  EXPECT_TRUE(bleeped.compare(0, toneStart, takeBytes, 0, toneStart) == 0) << "the sound before the tone is kept";
  EXPECT_TRUE(bleeped.compare(toneEnd, std::string::npos, takeBytes, toneEnd, std::string::npos) == 0)
      << "the sound after the tone is kept";
  EXPECT_FALSE(bleeped.compare(toneStart, toneEnd - toneStart, takeBytes, toneStart, toneEnd - toneStart) == 0)
      << "the tone is in";
  EXPECT_TRUE(Frame()->ActiveChild()->isWindowModified()) << "the \"*\"";
}

// Interpolate in Classic Edit repairs the selection in the recording itself. When the disk fails
// part way through that write (the first bytes of the repair are on the disk), with an undo step and
// when the undo copy meets a full working folder and the user goes on without one: after the
// question, the one message names the recording and the system's cause, and the recording is byte
// for byte as it was, with no "*", no step to undo and no working file left.
TEST_F(FailureMessagesTest, InterpolateOnAFailingDiskLeavesTheRecordingAsItWas) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().UseStatusProgress = 0;
  GetGlobals().SingleFileMode = 0;
  const fs::path take = StereoNoiseTake(m_temp / "user40.wav");
  const std::string takeBytes = ReadBytes(take);
  const int64_t gapStart = kRate / 2 * 4, gapBytes = 2000 * 4;
  const std::string working = GetTempFolderString() + "/";
  ASSERT_EQ(m_app->OpenWaveFile(take.string()), 0) << m_boxes.LastText();
  Settle();
  const std::set<std::string> wavesBefore = WaveFiles();

  for (const bool withStep : {true, false}) {
    SCOPED_TRACE(withStep ? "with an undo step" : "without an undo step");
    Pane().SetSelectionStart(gapStart);
    Pane().SetSelectionEnd(gapStart + gapBytes);
    // The working folder has no room (the undo copy fails) when there is to be no step. The disk of
    // the recording (the recording and any file beside it) fails once, at the first write into the
    // selection, after it wrote junk over the first half of the selection.
    auto failed = std::make_shared<bool>(false);
    wave::SetWriteFaultForTests([failed, withStep, &working, folder = take.parent_path(), gapStart, gapBytes](
                                    const std::string& path, int64_t offset, int64_t bytes) {
      if (path.starts_with(working)) return withStep ? 0 : ENOSPC;
      const int64_t first = kWaveHeaderBytes + gapStart;
      if (*failed || fs::path(path).parent_path() != folder || offset + bytes <= first) return 0;
      *failed = true;
      const int64_t from = std::max(offset, first), to = std::min(offset + bytes, first + gapBytes / 2);
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(from);
      file << std::string(static_cast<size_t>(std::max<int64_t>(0, to - from)), '\x5a');
      return EIO;
    });
    const size_t from = m_boxes.Count();
    if (!withStep) m_boxes.Answer({platform::IDOK, platform::IDYES});
    Trigger(ID_EDIT_PASTE_INTERPOLATE);
    wave::SetWriteFaultForTests({});
    Frame()->UpdateCommandUI();
    EXPECT_TRUE(*failed) << "the repair met the failing disk";
    std::vector<std::string> texts = BoxesSince(from);
    if (!withStep) {
      ASSERT_GE(texts.size(), 2u) << ::testing::PrintToString(texts);
      EXPECT_NE(texts[0].find(working), std::string::npos) << texts[0];
      EXPECT_EQ(texts[1], platform::LoadString(IDS_DOC_UNDO_NOT_SAVED));
      texts.erase(texts.begin(), texts.begin() + 2);
    }
    EXPECT_EQ(texts, std::vector<std::string>{platform::LoadFormatString1(IDS_WAVE_ERR_WRITE_FILE, take.string()) +
                                              "\nFile: " + take.string() + "\nReason: Input/output error"});
    EXPECT_TRUE(ReadBytes(take) == takeBytes) << "the recording is as it was";
    EXPECT_FALSE(Frame()->ActiveChild()->isWindowModified()) << "no \"*\"";
    EXPECT_FALSE(UpdatedAction(ID_UNDO_LAST_EDIT)->isEnabled()) << "no step to undo";
    EXPECT_EQ(WaveFiles(), wavesBefore) << "no undo copy or working copy is left";
  }
}

// FastEdit edits that write a working file first, when no working file can be made (the working
// folder cannot be made: a file stands where it should be) or when the working folder's disk is full
// or failing as the file is written: one message says why, naming the folder or the file and the
// system's cause, with no general "failed" (or "too large") message after it. Paste Left Only and
// Right Only meet the full disk in the mix of the clipboard into a copy of the selection, Interpolate
// in the copy of the selection and the sound around it, Silence in the header of its file (no room
// at all) or in its sound. Nothing is queued and no working file stays.
TEST_F(FailureMessagesTest, AFastEditEditWithoutAWorkingFileSaysWhyOnce) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().UseStatusProgress = 0;
  GetGlobals().SingleFileMode = 1;
  GetGlobals().UseLocalTempDir = 0;
  const fs::path take = StereoNoiseTake(m_temp / "user40.wav");
  ASSERT_EQ(m_app->OpenWaveFile(take.string()), 0) << m_boxes.LastText();
  Settle();
  Pane().SetSelectionStart(0);
  Pane().SetSelectionEnd(kRate / 2 * 4);
  Trigger(ID_EDIT_COPY);
  Pane().SetSelectionStart(kRate / 4 * 4);
  Pane().SetSelectionEnd(kRate * 3 / 4 * 4);
  const std::set<std::string> wavesBefore = WaveFiles();
  const std::string working = GetTempFolderString();
  WriteBytes(m_temp / "plain", "");
  const std::string blocked = (m_temp / "plain" / "Wavefiles").string();

  struct Case {
    const char* name;
    unsigned channels;  // ID_LEFTPLUSRIGHT, ID_LEFTONLY or ID_RIGHTONLY
    unsigned command;
    int error;  // 0: no working folder; else the working folder's disk fails as its file is written
    // The room on that disk: by default for a header, not for the first block of sound.
    int64_t room = 1024;
    // What the message says before naming the file; 32814 names it in its first line too.
    unsigned said = IDS_WAVE_ERR_WRITE_FILE;
  };
  const Case cases[] = {
      {"Paste Insert", ID_LEFTPLUSRIGHT, ID_EDIT_INSERT, 0},
      {"Paste", ID_LEFTPLUSRIGHT, ID_EDIT_PASTE, 0},
      {"Paste Left Only", ID_LEFTONLY, ID_EDIT_PASTE, 0},
      {"Paste Left Only", ID_LEFTONLY, ID_EDIT_PASTE, ENOSPC},
      {"Paste Right Only", ID_RIGHTONLY, ID_EDIT_PASTE, EIO},
      {"Mute", ID_LEFTPLUSRIGHT, ID_EDIT_MUTE, 0},
      {"Mute", ID_LEFTPLUSRIGHT, ID_EDIT_MUTE, ENOSPC},
      {"Reverse", ID_LEFTPLUSRIGHT, ID_EFFECTS_REVERSE, 0},
      {"Reverse", ID_LEFTPLUSRIGHT, ID_EFFECTS_REVERSE, EIO},
      {"Interpolate", ID_LEFTPLUSRIGHT, ID_EDIT_PASTE_INTERPOLATE, ENOSPC},
      {"Silence, its sound", ID_LEFTPLUSRIGHT, ID_PASTESILENCE, ENOSPC, 1024, IDS_SILENCE_WRITE_FAILED},
      {"Silence, its header", ID_LEFTPLUSRIGHT, ID_PASTESILENCE, EIO, 0, IDS_SILENCE_CREATE_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.error ? std::string(", ") + std::strerror(c.error) : ", no working folder"));
    Trigger(c.channels);
    // Silence asks how long and where: its dialog is answered as it offers.
    std::optional<ModalAnswer> silence;
    if (c.command == ID_PASTESILENCE)
      silence.emplace(ModalAnswer::Of<docgui::CInsertSilence>(),
                      [](QWidget* w) { qobject_cast<docgui::CInsertSilence*>(w)->SendCommand(platform::IDOK); });
    const size_t from = m_boxes.Count();
    std::string expected;
    if (c.error == 0) {
      SetTempFolderString(blocked);
      Trigger(c.command);
      SetTempFolderString(working);
      expected = platform::LoadFormatString1(IDS_WAVE_NO_TEMP_FOLDER, blocked) + "\nReason: Not a directory";
    } else {
      SmallDisk disk(working, c.room, c.error);
      Trigger(c.command);
      ASSERT_EQ(disk.Failed().size(), 1u);
      const std::string file = *disk.Failed().begin();
      expected = platform::LoadFormatString1(c.said, file) + "\nFile: " + file + "\nReason: " + std::strerror(c.error);
    }
    if (silence) {
      EXPECT_TRUE(silence->Answered());
    }
    const std::vector<std::string> texts = BoxesSince(from);
    EXPECT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts.empty() ? std::string() : texts[0], expected);
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_EQ(WaveFiles(), wavesBefore) << "no working file is left";
  }
  Trigger(ID_LEFTPLUSRIGHT);
}

// File Split and Re-Combine writes each file as a hidden working copy beside it and renames it into
// place. When the working copy's disk is full or failing, when no working copy can be made (the
// folder is missing), or when the copy cannot take the file's name (longer than the file system
// takes; the copy's own name was shortened to fit): one message names the user's file, never the
// copy, and gives the system's cause. No file and no working copy is left.
TEST_F(FailureMessagesTest, SplitAndCombineNameTheUsersFileAndTheCause) {
  StartProgramAsUsersDo(m_app);
  platform::WriteProfileInt("SplitCombine", "OpenAfter", 0);
  const std::string stereo = StereoNoiseTake(m_temp / "take.wav").string();
  const std::string left = NoiseTake(m_temp / "monoL.wav", 0.5, kRate, 41);
  const std::string right = NoiseTake(m_temp / "monoR.wav", 0.5, kRate, 42);
  const std::string out = (m_temp / "out").string();
  fs::create_directories(out);
  const std::string tooLong = out + "/" + std::string(300, 'n') + ".wav";
  constexpr int kSplit = 0, kCombine = 1;

  struct Case {
    const char* name;
    int operation;
    std::string stereo, left, right;  // as typed into the dialog
    int error;                        // the disk of "out" fails so, with room for the headers; 0: no fault
    std::string expected;
  };
  const std::string splitLeft = out + "/takeL.wav", combined = out + "/both.wav";
  auto writeFailed = [](const std::string& file, int error) {
    return platform::LoadFormatString1(IDS_WAVE_ERR_WRITE_FILE, file) + "\nFile: " + file +
           "\nReason: " + std::strerror(error);
  };
  const Case cases[] = {
      {"Split, full disk", kSplit, stereo, splitLeft, out + "/takeR.wav", ENOSPC, writeFailed(splitLeft, ENOSPC)},
      {"Combine, failing disk", kCombine, combined, left, right, EIO, writeFailed(combined, EIO)},
      {"Split into a missing folder", kSplit, stereo, out + "/gone/takeL.wav", out + "/takeR.wav", 0,
       platform::LoadFormatString1(IDS_DOC_CANNOT_CREATE, out + "/gone/takeL.wav") +
           "\nReason: No such file or directory"},
      {"Combine to a name too long", kCombine, tooLong, left, right, 0,
       platform::LoadFormatString1(IDS_DOC_CANNOT_CREATE, tooLong) + "\nReason: File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t from = m_boxes.Count();
    {
      std::optional<SmallDisk> disk;
      if (c.error != 0) disk.emplace(out, 1024, c.error);
      ModalAnswer answer(ModalAnswer::Of<filtersgui::CSplitCombineDlg>(), [&c](QWidget* w) {
        auto* dialog = qobject_cast<filtersgui::CSplitCombineDlg*>(w);
        const unsigned operation = c.operation == kSplit ? 1766 : 1773;
        dialog->CheckRadioButton(1766, 1773, operation);
        dialog->SendCommand(operation);
        dialog->SetDlgItemText(1697, c.stereo);
        dialog->SetDlgItemText(1651, c.left);
        dialog->SetDlgItemText(1689, c.right);
        dialog->SendCommand(platform::IDOK);
      });
      Trigger(ID_CDPREP_FILESPLITANDRECOMBINE);
      EXPECT_TRUE(answer.Answered());
      if (disk) {
        EXPECT_FALSE(disk->Failed().empty());
      }
    }
    const std::vector<std::string> texts = BoxesSince(from);
    EXPECT_EQ(texts, std::vector<std::string>{c.expected});
    EXPECT_TRUE(fs::is_empty(out)) << "no file and no working copy";
  }
}

}  // namespace
