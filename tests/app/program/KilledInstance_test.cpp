// The program killed (SIGKILL) while it has working files (a new recording's among them), and
// started again on the same profile: the killed instance's working files go, those of an instance
// still running stay, the user's files are untouched, a FastEdit session reopens with the audio of
// its edits, and a recording the killed instance held is opened again rather than swept away.
//
// Each instance is this test program started again as a child process that opens a recording,
// edits it through the program's own commands and waits to be killed.
#include <QAbstractButton>
#include <QApplication>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "document/CutList.h"
#include "document/VexorDoc.h"
#include "document/gui/ChopFileDialog.h"
#include "library/XMLPlayList.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "platform/WorkingCopies.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "support/OtherUser.h"
#include "support/SoundServers.h"
#include "support/TestWav.h"
#include "views/VexorView.h"
#include "wave/GlobalHelpers.h"
#include "wave/SideFiles.h"
#include "wave/WaveBuffer.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

constexpr int kRate = 22050;
constexpr uint32_t kFrame = 2;  // mono 16-bit
constexpr double kSeconds = 3.0;
// Every instance mutes this range (seconds).
constexpr double kMuteFrom = 1.0, kMuteTo = 2.0;
constexpr const char* kHomeVariable = "VX_KILLED_INSTANCE_HOME";
constexpr const char* kRoleVariable = "VX_KILLED_INSTANCE_ROLE";

uint32_t Bytes(double seconds) { return static_cast<uint32_t>(seconds * kRate) * kFrame; }

// The samples of `original` with the instances' mute in them, and nothing else changed.
void ExpectMuted(const std::string& samples, const std::string& original) {
  ASSERT_EQ(samples.size(), original.size());
  EXPECT_EQ(samples.substr(0, Bytes(kMuteFrom)), original.substr(0, Bytes(kMuteFrom)));
  EXPECT_EQ(samples.substr(Bytes(kMuteFrom), Bytes(kMuteTo) - Bytes(kMuteFrom)),
            std::string(Bytes(kMuteTo) - Bytes(kMuteFrom), '\0'))
      << "the mute";
  EXPECT_EQ(samples.substr(Bytes(kMuteTo)), original.substr(Bytes(kMuteTo)));
}

class KilledInstanceTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    // A child instance works in the profile, cache and folders of the test that started it.
    if (const char* home = std::getenv(kHomeVariable)) {
      m_home = home;
      platform::SetProfileFile(m_home / "profile.ini");
      setenv("XDG_CACHE_HOME", (m_home / "cache").c_str(), 1);
      setenv("XDG_DATA_HOME", (m_home / "data").c_str(), 1);
      setenv("XDG_DOCUMENTS_DIR", (m_home / "docs").c_str(), 1);
      GetGlobals().TempPath = (m_home / "work").string();
    } else {
      m_home = m_temp.path();
      fs::create_directories(Music());
    }
    platform::SetWorkingCopyJournal(m_home / "working-copies");
  }
  void TearDown() override {
    for (pid_t child : m_children) Kill(child);
    AudioAppTest::TearDown();
  }
  fs::path Music() const { return m_home / "music"; }
  // The program started as users start it after an instance that is gone left a take in its working
  // folder, not yet kept or discarded (its journal says so), the user having last worked in Music():
  // the take, now open as the active document ("" when it was not).
  fs::path StartWithARecoveredTake() {
    const fs::path work = m_home / "work";
    fs::create_directories(work);
    GetGlobals().TempPath = work.string();
    const fs::path take = work / "vxtmp6.wav";
    MakeTake("song.wav");
    NoiseTake(take, kSeconds, kRate, 5);
    WriteBytes(platform::WorkingCopyJournal(), "2147483646 1:rec " + take.string() + "\n");
    platform::WriteProfileString("VEXOR64", "LastPath", (Music() / "song.wav").string());
    StartProgramAsUsersDo(m_app);
    if (!WaitUntil([&] { return ActiveAudioDoc() != nullptr; }, [] { QApplication::processEvents(); }) ||
        fs::path(ActiveAudioDoc()->GetPathName()) != take) {
      ADD_FAILURE() << "the recovered take did not open";
      return {};
    }
    return take;
  }

  std::string MakeTake(const std::string& name) { return NoiseTake(Music() / name, kSeconds, kRate, 777); }

  // Another instance of the program on this profile, that runs `role` (see the Instance test) on
  // the recording "<name>.wav" and waits to be killed. Returns its process once its edits are done,
  // and the working folder it uses.
  pid_t StartInstance(const std::string& role, const std::string& name, fs::path* workingFolder) {
    const fs::path ready = m_home / (name + ".ready");
    const pid_t child = ::fork();
    if (child == 0) {
      ShareLeakSuppressionsWith(m_home);
      ::setenv(kHomeVariable, m_home.c_str(), 1);
      ::setenv(kRoleVariable, (role + ":" + name).c_str(), 1);
      ::execl("/proc/self/exe", "test_app_program", "--gtest_filter=KilledInstanceTest.Instance", nullptr);
      ::_exit(126);
    }
    if (child < 0) {
      ADD_FAILURE() << "fork failed";
      return child;
    }
    m_children.push_back(child);
    AwaitFile(child, ready);
    if (workingFolder) *workingFolder = ReadBytes(ready);
    return child;
  }

  // Waits until the instance has written `file`; fails when it ends first.
  void AwaitFile(pid_t child, const fs::path& file) {
    int status = 0;
    bool ended = false;
    EXPECT_TRUE(WaitUntil([&] {
      ended = ended || ::waitpid(child, &status, WNOHANG) == child;
      return ended || fs::exists(file);
    }));
    EXPECT_FALSE(ended) << file << ": the instance ended before it wrote it (status " << status << ")";
  }

  // Lets an instance go on with its documents (see the Instance test) and waits until it has.
  void CarryOn(pid_t child, const std::string& name) {
    WriteBytes(m_home / (name + ".go"), "");
    AwaitFile(child, m_home / (name + ".done"));
    EXPECT_EQ(ReadBytes(m_home / (name + ".done")), "ok") << name;
  }

  void Kill(pid_t child) {
    if (std::erase(m_children, child) == 0) return;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The killed test program's own private home is never removed by it.
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path(ec) / ("vxtest-" + std::to_string(child)), ec);
  }

  CWaveDisp& Pane() { return CVexorView::GetActiveWaveView()->SourcePane; }
  void OpenAndMute(const std::string& path) {
    ASSERT_EQ(m_app->OpenWaveFile(path), 0) << m_boxes.LastText();
    Settle();
    Pane().SetSelectionStart(Bytes(kMuteFrom));
    Pane().SetSelectionEnd(Bytes(kMuteTo));
    // Classic Edit asks before it changes the file.
    if (!GetGlobals().SingleFileMode) m_boxes.Answer({platform::IDYES});
    Trigger(ID_EDIT_MUTE);
  }

  fs::path m_home;
  std::vector<pid_t> m_children;
};

// The child instance's side: runs only when a test above starts it.
TEST_F(KilledInstanceTest, Instance) {
  const char* variable = std::getenv(kRoleVariable);
  if (!variable) GTEST_SKIP() << "started by the other tests of this file";
  const std::string role(variable, std::strchr(variable, ':'));
  const std::string name = std::strchr(variable, ':') + 1;
  // A recorder records from the sound server its test started (PULSE_SERVER is inherited).
  if (role == "record") UseTheProgramsOwnSoundDevices();
  StartProgramAsUsersDo(m_app);
  GetGlobals().UseStatusProgress = 0;
  std::string readyText = GetTempFolderString();
  if (role == "record") {
    // A take from the private sound server the test started: Rec, a second of sound, and Stop when
    // the name asks for it; the kill comes while it records, or while the stopped take waits to be
    // saved.
    Trigger(ID_RECORD_FILE);
    devgui::CRecordDlg* recorder = devgui::CRecordDlg::Instance();
    ASSERT_NE(recorder, nullptr);
    qobject_cast<QAbstractButton*>(recorder->GetDlgItem(devgui::IDC_REC_RECORD))->click();
    ASSERT_EQ(Transport()->GetState(), kTransportRecording) << m_boxes.LastText();
    ASSERT_TRUE(WaitUntil([] { return Transport()->Device()->GetRecordedBytes() >= 2 * 44100u; },
                          [] { QApplication::processEvents(); }));
    if (name == "stopped") qobject_cast<QAbstractButton*>(recorder->GetDlgItem(devgui::IDC_REC_STOP))->click();
    readyText = recorder->Session().m_strFileName;
  } else if (role == "classic") {
    GetGlobals().SingleFileMode = 0;
    // A new empty recording too, whose file in the working folder is the instance's as well.
    Trigger(ID_FILE_NEW);
    OpenAndMute((Music() / (name + ".wav")).string());
  } else {
    // FastEdit with the session kept on close: one recording edited and closed, one left open.
    GetGlobals().SingleFileMode = 1;
    GetGlobals().AskSaveCutList = 1;
    OpenAndMute((Music() / (name + "-closed.wav")).string());
    m_boxes.Answer({platform::IDNO});  // not saved: the session keeps the edit
    Trigger(ID_FILE_CLOSE);
    OpenAndMute((Music() / (name + "-open.wav")).string());
  }
  if (HasFailure()) return;
  auto report = [&](const std::string& file, const std::string& text) {
    const fs::path path = m_home / (name + file);
    WriteBytes(fs::path(path).concat(".part"), text);
    fs::rename(fs::path(path).concat(".part"), path);
  };
  report(".ready", readyText);
  // Told to go on: a Classic window takes back its edit; a FastEdit window saves its recording,
  // closes it with the session kept and saves the one it closed before from that session.
  while (!fs::exists(m_home / (name + ".go"))) {
    QApplication::processEvents();
    ::usleep(10000);
  }
  if (role == "classic") {
    Trigger(ID_UNDO_LAST_EDIT);
  } else {
    fs::create_directories(m_home / "out");
    SaveSourceAs((m_home / "out" / (name + "-open.wav")).string());
    m_boxes.Answer({platform::IDNO});
    Trigger(ID_FILE_CLOSE);
    const size_t boxes = m_boxes.Count();
    EXPECT_EQ(m_app->OpenWaveFile((Music() / (name + "-closed.wav")).string()), 0) << m_boxes.LastText();
    Settle();
    EXPECT_EQ(m_boxes.Count(), boxes) << "no damaged session: " << m_boxes.LastText();
    SaveSourceAs((m_home / "out" / (name + "-closed.wav")).string());
  }
  report(".done", HasFailure() ? "failed" : "ok");
  for (;;) ::pause();
}

// A take the killed instance held, still recording or stopped and not yet saved, is the user's
// sound: the next start mends what the kill left of its header, opens it and says so, and a start
// after that does not offer it again.
TEST_F(KilledInstanceTest, ARecordingOfAKilledInstanceIsOpenedAtTheNextStart) {
  vxtest::PrivatePulseServer server;
  std::string reason;
  if (!server.Start(&reason)) {
    if (vxtest::PrivatePulseServer::Installed()) FAIL() << reason;
    GTEST_SKIP() << "pulseaudio is not installed";
  }
  server.UseFromThisProcess();
  UseTheProgramsOwnSoundDevices();
  for (const std::string state : {"recording", "stopped"}) {
    SCOPED_TRACE(state);
    fs::path take;
    const pid_t instance = StartInstance("record", state, &take);
    ASSERT_FALSE(take.empty());
    Kill(instance);
    ASSERT_TRUE(fs::exists(take));
    const uintmax_t bytes = fs::file_size(take);
    ASSERT_GE(bytes, 2 * 44100u);
    if (state == "recording") {
      EXPECT_LT(WavDataChunk(ReadBytes(take)).size() + 64, bytes) << "the kill left the header unfinished";
    }

    const size_t boxes = m_boxes.Count();
    StartProgramAsUsersDo(m_app);
    ASSERT_TRUE(WaitUntil([&] { return m_boxes.Count() > boxes; }, [] { QApplication::processEvents(); }));
    ASSERT_EQ(m_boxes.Count(), boxes + 1);
    EXPECT_NE(m_boxes.LastText().find("recovered and opened"), std::string::npos) << m_boxes.LastText();
    EXPECT_NE(m_boxes.LastText().find(take.string()), std::string::npos) << m_boxes.LastText();
    auto* doc = ActiveAudioDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(fs::path(doc->GetPathName()), take);
    // Every whole frame that reached the disk is there, and sox reads as many.
    const std::string samples = WavDataChunk(ReadBytes(take));
    EXPECT_GE(samples.size() + 64, bytes) << "the sound after the header";
    CWaveBuffer wave;
    uint32_t dataBytes = 0;
    int channels = 0, rate = 0, blockAlign = 0, bits = 0;
    double seconds = 0;
    std::string format;
    bool bwf = false;
    ASSERT_EQ(wave.GetWaveFileInfo(take.string(), &dataBytes, &channels, &rate, &blockAlign, &bits, nullptr, &seconds,
                                   &format, &bwf),
              0);
    EXPECT_EQ(dataBytes, samples.size());
    std::string soxFrames;
    if (RunTool({"soxi", "-s", take.string()}, &soxFrames) == 0 && blockAlign > 0) {
      EXPECT_EQ(std::stoull(soxFrames), samples.size() / static_cast<size_t>(blockAlign));
    }
    // Closing asks: Yes keeps it under a name of the user's, No discards it; its working file goes.
    const bool keep = state == "recording";
    const fs::path kept = Music() / "kept take.wav";
    if (keep) ScriptDialogs().savePath = kept.string();
    m_boxes.Answer({keep ? platform::IDYES : platform::IDNO});
    Trigger(ID_FILE_CLOSE);
    EXPECT_EQ(m_boxes.Count(), boxes + 2);
    EXPECT_NE(m_boxes.LastText().find("recovered recording"), std::string::npos) << m_boxes.LastText();
    EXPECT_EQ(ActiveAudioDoc(), nullptr);
    EXPECT_FALSE(fs::exists(take));
    if (keep) {
      EXPECT_EQ(WavDataChunk(ReadBytes(kept)), samples);
    }
    m_app.reset();
    Settle();
    StartProgramAsUsersDo(m_app);
    Settle();
    EXPECT_EQ(m_boxes.Count(), boxes + 2) << "offered again: " << m_boxes.LastText();
    m_app.reset();
    Settle();
  }
}

// The recovered take is offered for saving where the user last worked under a name of its own, never
// under its working file's name: saved as offered, it would be the user's sound named as a working
// file beside the user's files.
TEST_F(KilledInstanceTest, ARecoveredRecordingIsOfferedUnderANameOfItsOwn) {
  const fs::path take = StartWithARecoveredTake();
  ASSERT_FALSE(take.empty());
  ScriptedDocumentDialogs& dialogs = ScriptDialogs();
  const fs::path kept = Music() / "kept.wav";
  dialogs.savePath = kept.string();
  m_boxes.Answer({platform::IDYES});
  Trigger(ID_FILE_CLOSE);
  EXPECT_EQ(ActiveAudioDoc(), nullptr);
  const fs::path offered = dialogs.offeredName;
  EXPECT_EQ(offered.parent_path(), Music());
  EXPECT_NE(offered.filename(), take.filename());
  EXPECT_EQ(offered.filename().string().rfind("vxt", 0), std::string::npos) << offered;
  EXPECT_FALSE(fs::exists(offered)) << "never another file's name";
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(take));
}

// FastEdit Mode switched both ways with a recovered take active: the window comes back on the take
// with its sound and no message, still the recovered take, so closing asks about it; after No the
// take is gone and the next start offers nothing.
TEST_F(KilledInstanceTest, ARecoveredRecordingKeepsItsSoundThroughFastEditModeBothWays) {
  const fs::path take = StartWithARecoveredTake();
  ASSERT_FALSE(take.empty());
  // A save dialog, should one come, is cancelled.
  ScriptDialogs();
  const std::string sound = WavDataChunk(ReadBytes(take));
  ASSERT_FALSE(sound.empty());
  const size_t boxes = m_boxes.Count();
  const int first = GetGlobals().SingleFileMode;
  for (int mode : {1 - first, first}) {
    SCOPED_TRACE(mode ? "switched to FastEdit" : "switched to Classic Edit");
    Trigger(ID_FASTEDITMODE);
    EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
    ASSERT_NE(ActiveAudioDoc(), nullptr);
    EXPECT_EQ(fs::path(Doc().GetPathName()), take);
    EXPECT_EQ(Doc().IsFastEdit(), mode != 0);
    EXPECT_EQ(WavDataChunk(ReadBytes(take)), sound);
    EXPECT_EQ(Pane().Length, sound.size());
  }
  m_boxes.Answer({platform::IDNO});
  Trigger(ID_FILE_CLOSE);
  EXPECT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_NE(m_boxes.LastText().find("recovered recording"), std::string::npos) << m_boxes.LastText();
  EXPECT_EQ(ActiveAudioDoc(), nullptr);
  EXPECT_FALSE(fs::exists(take));
  m_app.reset();
  Settle();
  StartProgramAsUsersDo(m_app);
  Settle();
  EXPECT_EQ(m_boxes.Count(), boxes + 1) << "offered again: " << m_boxes.LastText();
}

// Chop File Into Pieces of a recovered take, the dialog's proposal accepted with its playlist: the
// pieces are the user's files, where the user last worked and named as the take's name of its own,
// never working files ("vxtmp601.wav") in the working folder, and so is their playlist in the library
// ("vxtmp6.xml" would be named after a file the program removes); nor is a working file's name
// remembered for the next chop.
TEST_F(KilledInstanceTest, ChoppingARecoveredRecordingPutsThePiecesWhereTheUserWorks) {
  const fs::path take = StartWithARecoveredTake();
  ASSERT_FALSE(take.empty());
  for (uint32_t at : {Pane().Length / 3, 2 * Pane().Length / 3}) {
    Pane().SetSelectionStart(at - at % Pane().BlockAlign);
    Pane().SetSelectionEnd(Pane().SelStart);
    Trigger(ID_MARKER_ADDMARKER);
  }
  ASSERT_EQ(Pane().MarkerCount, 2);
  const std::set<std::string> workBefore = FilesIn(take.parent_path()), musicBefore = FilesIn(Music());
  ModalAnswer chop(ModalAnswer::Of<docgui::CChopFileDlg>(), [](QWidget* w) {
    auto* dialog = qobject_cast<docgui::CChopFileDlg*>(w);
    dialog->CheckDlgButton(1832, true);   // the play list
    dialog->CheckDlgButton(1761, false);  // no opening of the pieces
    dialog->SendCommand(platform::IDOK);
  });
  Trigger(ID_MARKER_CHOPFILEINTOPIECES);
  Settle();
  ASSERT_TRUE(chop.Answered());

  const std::set<std::string> playlists = FilesIn(CXMLPlayList::PlaylistFolder(GetGlobals().TuneDBPath));
  ASSERT_EQ(playlists.size(), 1u);
  const fs::path playlist = *playlists.begin();
  EXPECT_EQ(playlist.filename().string().rfind("vxt", 0), std::string::npos) << playlist;
  CXMLPlayList listed;
  listed.SetLibraryFolder(GetGlobals().TuneDBPath);
  ASSERT_TRUE(listed.LoadPlaylist(playlist.stem().string()));
  EXPECT_EQ(listed.Tunes.size(), 3u);
  for (const std::string& tune : listed.Tunes) EXPECT_EQ(fs::path(tune).parent_path(), Music()) << tune;

  for (const std::string& file : FilesIn(take.parent_path()))
    EXPECT_TRUE(workBefore.count(file) || fs::path(file).extension() != ".wav") << file << ": a piece in the working folder";
  std::vector<fs::path> pieces;
  for (const std::string& file : FilesIn(Music()))
    if (!musicBefore.count(file)) pieces.emplace_back(file);
  EXPECT_EQ(pieces.size(), 3u) << "three pieces where the user last worked";
  for (const fs::path& piece : pieces) EXPECT_EQ(piece.filename().string().rfind("vxt", 0), std::string::npos) << piece;
  EXPECT_EQ(platform::GetProfileString("ChopFile", "BaseName").rfind("vxt", 0), std::string::npos);
  EXPECT_TRUE(fs::exists(take)) << "the original is kept";
}

TEST_F(KilledInstanceTest, TheNextStartRemovesAKilledInstancesWorkingFilesAndKeepsARunningInstances) {
  MakeTake("survivor.wav");
  MakeTake("victim.wav");
  WriteBytes(Music() / "vxtmp3.wav", "the user's own file of that name");
  fs::path working;
  const pid_t survivor = StartInstance("classic", "survivor", &working);
  const std::set<std::string> survivorFiles = FilesIn(working);
  const pid_t victim = StartInstance("classic", "victim", nullptr);
  std::set<std::string> victimFiles;
  for (const std::string& file : FilesIn(working))
    if (!survivorFiles.count(file)) victimFiles.insert(file);
  ASSERT_FALSE(survivorFiles.empty()) << working;
  ASSERT_FALSE(victimFiles.empty()) << working;

  Kill(victim);
  const auto music = FolderSnapshot(Music());
  StartProgramAsUsersDo(m_app);
  for (const std::string& file : victimFiles) EXPECT_FALSE(fs::exists(file)) << file << ": the killed instance's";
  for (const std::string& file : survivorFiles) EXPECT_TRUE(fs::exists(file)) << file << ": the running instance's";
  EXPECT_EQ(FolderSnapshot(Music()), music) << "the user's files are as the instances left them";

  // Once the survivor is killed too, the next start removes its files as well.
  Kill(survivor);
  m_app.reset();
  Settle();
  StartProgramAsUsersDo(m_app);
  for (const std::string& file : survivorFiles) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_EQ(FolderSnapshot(Music()), music);
}

// Delete All Temp Files in one instance: what a second instance on the same profile works on and
// what a FastEdit session it kept names stay, and that instance saves them right afterwards; a killed
// instance's working files and this instance's own that no window uses go. The status bar says how
// many went and how many stayed.
TEST_F(KilledInstanceTest, DeleteAllTempFilesKeepsWhatARunningInstanceAndAKeptSessionStillUse) {
  const std::string other = MakeTake("other.wav");
  const std::string original = WavDataChunk(ReadBytes(other));
  MakeTake("take-closed.wav");
  MakeTake("take-open.wav");
  MakeTake("victim.wav");
  StartProgramAsUsersDo(m_app);
  fs::path working;
  const pid_t classic = StartInstance("classic", "other", &working);
  const pid_t fastEdit = StartInstance("fastedit", "take", nullptr);
  const std::set<std::string> othersFiles = FilesIn(working);
  const pid_t victim = StartInstance("classic", "victim", nullptr);
  std::set<std::string> victimFiles;
  for (const std::string& file : FilesIn(working))
    if (!othersFiles.count(file)) victimFiles.insert(file);
  Kill(victim);
  ASSERT_FALSE(othersFiles.empty()) << working;
  ASSERT_FALSE(victimFiles.empty()) << working;
  ASSERT_EQ(fs::path(GetTempFolderString()), working);
  // This instance's own leftover: a working file with its peaks that no window of it uses.
  const fs::path leftover = MakeTempWaveName();
  ASSERT_FALSE(leftover.empty());
  WriteBytes(leftover, "samples");
  WriteBytes(fs::path(leftover).replace_extension(".pkf"), "peaks");

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first" : "the same command again");
    const size_t boxes = m_boxes.Count();
    m_boxes.Answer({platform::IDYES});
    Trigger(ID_EDIT_DELETEALLTEMPFILES);
    ASSERT_EQ(m_boxes.Count(), boxes + 1);
    EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_DELETE_TEMP_QUESTION));
    for (const std::string& file : othersFiles) EXPECT_TRUE(fs::exists(file)) << file << ": another instance's";
    for (const std::string& file : victimFiles) EXPECT_FALSE(fs::exists(file)) << file << ": the killed instance's";
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_FALSE(fs::exists(fs::path(leftover).replace_extension(".pkf")));
    const size_t removed = pass == 0 ? victimFiles.size() + 2 : 0;
    // The command looks at the numbered working files only: a running instance's new recording
    // ("Untitled<n>.wav") is not one it keeps, it never touches it.
    const size_t kept = std::count_if(othersFiles.begin(), othersFiles.end(), [](const std::string& file) {
      return fs::path(file).filename().string().rfind("vxtmp", 0) == 0;
    });
    EXPECT_EQ(Frame()->MessageText(),
              platform::FormatString2(platform::LoadString(IDS_TEMP_FILES_DELETED_SOME_KEPT),
                                      std::to_string(removed), std::to_string(kept)));
  }

  // The second instance takes back its Classic edit from its undo copy, and saves its FastEdit
  // recordings, the open one and the one its kept session holds, with their mutes.
  CarryOn(classic, "other");
  EXPECT_EQ(WavDataChunk(ReadBytes(other)), original);
  CarryOn(fastEdit, "take");
  for (const char* saved : {"take-open.wav", "take-closed.wav"}) {
    SCOPED_TRACE(saved);
    ExpectMuted(WavDataChunk(ReadBytes(m_home / "out" / saved)), original);
  }
}

// A killed instance's new recording whose wave went while its FastEdit session stayed: the session
// edits nothing that can be opened again, and the next start removes it with the working file it
// named. A session whose wave is still there is unsaved work kept for recovery, and stays.
TEST_F(KilledInstanceTest, TheNextStartRemovesASessionWhoseWaveIsGone) {
  const fs::path work = m_home / "work";
  fs::create_directories(work);
  platform::WriteProfileString("VEXOR64", "TempPath", work.string());
  const fs::path orphan = work / "Untitled1.ses", named = work / "vxtmp7.wav";
  WriteBytes(orphan, "a session of Untitled1.wav");
  NoiseTake(named, kSeconds, kRate, 7);
  WriteBytes(platform::WorkingCopyJournal(), "0 " + orphan.string() + " " + named.string() + "\n");
  const fs::path kept = work / "vxtmp6.ses";
  NoiseTake(work / "vxtmp6.wav", kSeconds, kRate, 6);
  WriteBytes(kept, "a session of vxtmp6.wav");

  StartProgramAsUsersDo(m_app);
  ASSERT_EQ(fs::path(GetTempFolderString()), work);
  EXPECT_FALSE(fs::exists(orphan)) << "a session of a wave that is gone";
  EXPECT_FALSE(fs::exists(named)) << "the working file only that session named";
  EXPECT_TRUE(fs::exists(kept)) << "a session whose wave is there";
  EXPECT_TRUE(fs::exists(work / "vxtmp6.wav"));
}

// A killed instance's peak files that no entry of its journal leads to any more: one written
// after the instance removed its working file and dropped the entry, one beside a FastEdit
// session's working file that is gone. The next start removes them; the user's peak files, beside
// the user's audio or in the working folder, stay.
TEST_F(KilledInstanceTest, TheNextStartRemovesPeakFilesWhoseWorkingFileIsGone) {
  const fs::path work = m_home / "work";
  fs::create_directories(work);
  platform::WriteProfileString("VEXOR64", "TempPath", work.string());
  MakeTake("song.wav");
  WriteBytes(Music() / "song.pkf", "the user's peaks");
  WriteBytes(work / "mine.pkf", "the user's peaks in the working folder");
  WriteBytes(Music() / "song.ses", "a session kept beside the user's file");
  const fs::path unlisted = work / "vxtmp17.pkf", ofSession = work / "vxtmp18.pkf";
  WriteBytes(unlisted, "peaks of a working file that is gone");
  WriteBytes(ofSession, "peaks of a session's working file that is gone");
  WriteBytes(platform::WorkingCopyJournal(),
             "0 " + (Music() / "song.ses").string() + " " + (work / "vxtmp18.wav").string() + "\n");

  StartProgramAsUsersDo(m_app);
  ASSERT_EQ(fs::path(GetTempFolderString()), work);
  EXPECT_FALSE(fs::exists(unlisted));
  EXPECT_FALSE(fs::exists(ofSession));
  EXPECT_TRUE(fs::exists(Music() / "song.pkf"));
  EXPECT_TRUE(fs::exists(work / "mine.pkf"));
}

// A file in a folder the user may not write keeps its FastEdit session in the cache's "sidefiles"
// folder, where no file beside it says what it is of. A killed instance leaves such sessions: the
// next start removes those that hold nothing to recover (a file only opened, a file that is gone
// with the working files of its edits) and keeps one with edits of a file that is there, for the
// user to reopen it with, as well as what does not read as a session.
TEST_F(KilledInstanceTest, TheNextStartKeepsOnlyTheSessionsOfUnwritableFoldersThatHoldEdits) {
  const fs::path sideFiles = SideFileCacheFolder(), work = m_home / "work";
  fs::create_directories(sideFiles);
  fs::create_directories(work);
  SetTempFolderString(work.string());
  GetGlobals().UseLocalTempDir = false;
  platform::WriteProfileString("VEXOR64", "TempPath", work.string());
  const WAVEFORMATEX format = MakeWaveFormat(1, 1, kRate, 16);
  const uint32_t bytes = Bytes(kSeconds);
  // The session the killed instance had written of each file, moved where a file of a write
  // protected folder has it.
  std::vector<fs::path> swept;
  auto leave = [&](const std::string& name, bool edited, bool filesSwept) {
    MakeTake(name + ".wav");
    const std::string wave = (Music() / (name + ".wav")).string();
    CCutList list;
    EXPECT_EQ(list.Open(wave, format, bytes, false), 0) << name;
    const std::set<std::string> before = FilesIn(work);
    if (edited) {
      EXPECT_EQ(list.AddCut(Bytes(kMuteFrom), Bytes(kMuteTo)), 0) << name;
    }
    const fs::path left = sideFiles / (name + "_00000000000000a1.ses");
    fs::rename(CCutList::GetSessionFileName(wave), left);
    list.SetClosed();
    // The edit's working files, gone since (once every session is made: a name that is free again
    // is taken by the next edit).
    if (filesSwept)
      for (const std::string& file : FilesIn(work))
        if (!before.count(file)) swept.push_back(file);
    return left;
  };
  struct Case {
    const char* name;
    bool edited, waveRemoved, filesSwept, stays;
  };
  const Case cases[] = {
      {"opened", false, false, false, false},
      {"edited", true, false, false, true},
      {"opened-gone", false, true, false, false},
      {"edited-gone", true, true, true, false},
      // A running instance may still read the working files of a file removed behind its back.
      {"edited-gone-files-there", true, true, false, true},
  };
  std::vector<fs::path> left;
  for (const Case& c : cases) {
    left.push_back(leave(c.name, c.edited, c.filesSwept));
    if (c.waveRemoved) fs::remove(Music() / (std::string(c.name) + ".wav"));
  }
  for (const fs::path& file : swept) fs::remove(file);
  const fs::path foreign = sideFiles / "notes.ses";
  WriteBytes(foreign, "not a session");

  StartProgramAsUsersDo(m_app);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(fs::exists(left[i]), cases[i].stays) << cases[i].name;
  }
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(CCutList::IsSessionOfExistingWave(left[1].string(), true)) << "the edits are whole";
}

// A take recovered at an earlier start and edited in FastEdit, its edit's working file made where
// the settings of the time put it: beside the take while "Use source directory for temp files" was
// on, or in the working folder of the time. The program is killed after the user has turned that
// setting off or chosen another working folder. The next start opens the take again with its edit,
// and its session still names that working file: neither is the edit lost nor its file left for no
// session.
TEST_F(KilledInstanceTest, ARecoveredTakeKeepsItsEditWhenTheSettingsMovedWorkingFilesSince) {
  struct Case {
    const char* name;
    bool besideSource;  // "Use source directory for temp files" while the edit was made
    bool folderMoved;   // another working folder chosen since
  };
  for (const Case& c : {Case{"beside the take, the setting off since", true, false},
                        Case{"in a working folder no longer chosen", false, true}}) {
    SCOPED_TRACE(c.name);
    const fs::path work = m_home / c.name / "work", now = c.folderMoved ? m_home / c.name / "new" : work;
    fs::create_directories(work);
    fs::create_directories(now);
    SetTempFolderString(work.string());
    platform::WriteProfileString("VEXOR64", "TempPath", now.string());
    platform::WriteProfileInt("VEXOR64", "SingleFileMode", 1);
    const fs::path take = work / "vxtmp6.wav";
    const std::string original = WavDataChunk(ReadBytes(NoiseTake(take, kSeconds, kRate, 5)));
    GetGlobals().UseLocalTempDir = c.besideSource;
    const std::set<std::string> before = FilesIn(work);
    {
      CCutList list;
      ASSERT_EQ(list.Open(take.string(), MakeWaveFormat(1, 1, kRate, 16), Bytes(kSeconds), false), 0);
      ASSERT_EQ(list.AddCut(Bytes(kMuteFrom), Bytes(kMuteTo)), 0);
      list.SetClosed();
    }
    const fs::path session = CCutList::GetSessionFileName(take.string());
    fs::path edit;
    for (const std::string& file : FilesIn(work))
      if (!before.count(file) && fs::path(file).extension() == ".wav") edit = file;
    ASSERT_EQ(edit.filename().string().rfind(c.besideSource ? "vxt1_" : "vxtmp", 0), 0u) << edit;
    ASSERT_TRUE(CCutList::SessionNamesFile(session.string(), edit.string()));
    // The killed instance still held the take; the settings are as the user changed them.
    WriteBytes(platform::WorkingCopyJournal(),
               ReadBytes(platform::WorkingCopyJournal()) + "2147483646 1:rec " + take.string() + "\n");
    platform::WriteProfileInt("VEXOR64", "UseLocalTempDir", 0);

    StartProgramAsUsersDo(m_app);
    ASSERT_TRUE(WaitUntil([&] { return ActiveAudioDoc() != nullptr; }, [] { QApplication::processEvents(); }));
    ASSERT_EQ(fs::path(ActiveAudioDoc()->GetPathName()), take);
    ASSERT_EQ(fs::path(GetTempFolderString()), now);
    EXPECT_TRUE(fs::exists(edit));
    EXPECT_TRUE(CCutList::SessionNamesFile(session.string(), edit.string())) << "the session lost its edit";
    const fs::path saved = m_home / c.name / "take.wav";
    SaveSourceAs(saved.string());
    const std::string samples = WavDataChunk(ReadBytes(saved));
    EXPECT_EQ(samples.size(), original.size() - (Bytes(kMuteTo) - Bytes(kMuteFrom))) << "the take with its cut";
    EXPECT_TRUE(samples == original.substr(0, Bytes(kMuteFrom)) + original.substr(Bytes(kMuteTo)));
    m_app.reset();
    Settle();
  }
}

TEST_F(KilledInstanceTest, AFastEditSessionOfAKilledInstanceReopensWithTheAudioOfItsEdits) {
  const std::string closed = MakeTake("take-closed.wav"), open = MakeTake("take-open.wav");
  const std::string original = WavDataChunk(ReadBytes(closed));
  fs::path working;
  const pid_t instance = StartInstance("fastedit", "take", &working);
  const std::set<std::string> files = FilesIn(working);
  ASSERT_FALSE(files.empty()) << "the mutes' working files";
  Kill(instance);

  StartProgramAsUsersDo(m_app);
  for (const std::string& file : files) EXPECT_TRUE(fs::exists(file)) << file << ": a session names it";
  GetGlobals().SingleFileMode = 1;
  fs::create_directories(m_home / "out");
  for (const std::string& take : {closed, open}) {
    SCOPED_TRACE(take);
    const size_t boxes = m_boxes.Count();
    ASSERT_EQ(m_app->OpenWaveFile(take), 0) << m_boxes.LastText();
    Settle();
    EXPECT_EQ(m_boxes.Count(), boxes) << "no damaged session: " << m_boxes.LastText();
    const std::string saved = (m_home / "out" / fs::path(take).filename()).string();
    SaveSourceAs(saved);
    ExpectMuted(WavDataChunk(ReadBytes(saved)), original);
    EXPECT_EQ(WavDataChunk(ReadBytes(take)), original) << "FastEdit never changes the opened file";
    Trigger(ID_FILE_CLOSE);
  }
}

}  // namespace
