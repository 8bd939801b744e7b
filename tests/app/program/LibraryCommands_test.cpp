// The tune library's commands in the program as a user starts it: every file dialog the library
// opens names what it asks for.
#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/Splash.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "devices/gui/RecordMeters.h"
#include "library/XMLPlayList.h"
#include "library/gui/LibraryDialogs.h"
#include "library/gui/LibraryWindow.h"
#include "resources/ResourceIds.h"
#include "ui/DirDialog.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class LibraryCommandsTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    // The library looks for music in the home folder: a home of the test's own.
    fs::create_directories(m_temp / "home");
    m_home = std::make_unique<ScopedEnv>("HOME", (m_temp / "home").c_str());
  }
  void TearDown() override {
    platform::SetFileDialogHandler({});
    AudioAppTest::TearDown();
    m_home.reset();
  }
  // Starts the program, opens the library window (its welcome question answered No) and adds
  // `tracks` through its Add File.
  libgui::CVXPlaylistDoc* OpenLibraryWith(const std::vector<std::string>& tracks) {
    StartProgramAsUsersDo(m_app);
    const size_t before = m_boxes.Count();
    m_boxes.Answer({platform::IDNO});
    Trigger(ID_TOOLS_TUNELIBRARY);
    // The welcome question comes once the window is up: its answer is not left for a later box.
    EXPECT_TRUE(WaitUntil([&] { return m_boxes.Count() > before; }, [] { QApplication::processEvents(); }))
        << "no welcome question";
    auto* library = dynamic_cast<libgui::CVXPlaylistDoc*>(Frame()->FindTuneLibraryDoc());
    if (!library) return nullptr;
    if (!tracks.empty()) {
      FileDialogRecorder files;
      std::string answer;
      for (const std::string& t : tracks) answer += t + "\n";
      files.Answer(answer);
      Trigger(ID_FILE_ADDFILETOLIBRARY);
    }
    EXPECT_EQ(library->GetRightView()->Database().Library.size(), tracks.size());
    return library;
  }
  // Saves the playlist "Mix" of `tracks` in the library's folder; its node in the library's tree.
  static QTreeWidgetItem* SaveMix(libgui::CVXPlaylistDoc* library, const std::vector<std::string>& tracks) {
    CXMLPlayList playlist;
    playlist.SetLibraryFolder(GetGlobals().TuneDBPath);
    playlist.Tunes = tracks;
    EXPECT_TRUE(playlist.SavePlaylist("Mix"));
    library->RefreshPlaylistTree();
    QTreeWidgetItem* playlists = library->GetLeftView()->PlaylistsNode();
    for (int i = 0; i < playlists->childCount(); ++i)
      if (playlists->child(i)->text(0) == "Mix") return playlists->child(i);
    return nullptr;
  }
  std::unique_ptr<ScopedEnv> m_home;
};

// What a file or folder dialog showed: its title and the text of the button that takes the choice.
struct Shown {
  std::string title, button;
};

// Answers the next file dialog or folder picker with Cancel, noting its title and button.
std::unique_ptr<ModalAnswer> CancelNextFileDialog(Shown* shown) {
  auto match = [](QWidget* w) -> QWidget* {
    return qobject_cast<QFileDialog*>(w) || qobject_cast<ui::CDirDialog*>(w) ? w : nullptr;
  };
  return std::make_unique<ModalAnswer>(match, [shown](QWidget* w) {
    shown->title = w->windowTitle().toStdString();
    QAbstractButton* accept = nullptr;
    if (auto* picker = qobject_cast<ui::CDirDialog*>(w)) {
      accept = qobject_cast<QAbstractButton*>(picker->GetDlgItem(1000));
    } else if (auto* box = w->findChild<QDialogButtonBox*>("buttonBox")) {
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) accept = b;
    }
    if (accept) shown->button = accept->text().remove('&').toStdString();
    qobject_cast<QDialog*>(w)->reject();
  });
}

// Each dialog the library opens for files or folders says what it asks for, with the program's
// own file dialog (as it runs with a display): none borrows another command's words.
TEST_F(LibraryCommandsTest, EachFileDialogOfTheLibraryCarriesItsOwnTitleAndButton) {
  const std::string track = MakeWave("one.wav");
  libgui::CVXPlaylistDoc* library = OpenLibraryWith({track});
  ASSERT_NE(library, nullptr);
  QTreeWidgetItem* mix = SaveMix(library, {track});
  ASSERT_NE(mix, nullptr);
  libgui::CLeftView* tree = library->GetLeftView();
  libgui::CRightView* list = library->GetRightView();
  platform::SetFileDialogHandler(app::ShowFileDialog);

  // A right click on a node: the window system follows the click with the context-menu request,
  // which the tree answers with its menu; the entry of `command` is clicked in it.
  auto rightClickTree = [&](QTreeWidgetItem* node, unsigned command) {
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    bool seen = false, chosen = false;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      seen = true;
      look.stop();
      for (QAction* action : menu->actions()) {
        if (action->data().toUInt() != command || !action->isEnabled()) continue;
        chosen = true;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return;
      }
      menu->close();
    });
    look.start();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
    if (!seen) {
      QContextMenuEvent request(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
      QApplication::sendEvent(tree->viewport(), &request);
    }
    EXPECT_TRUE(chosen) << "no enabled entry " << command << " in the tree's menu";
  };

  const struct {
    const char* command;
    std::function<void()> open;
    const char *title, *button;
  } cases[] = {
      {"Library > Add File to Library", [&] { Trigger(ID_FILE_ADDFILETOLIBRARY); },
       "Select music files to add to the library", "Open"},
      {"the tree's Add a File to the Library",
       [&] { rightClickTree(tree->AllSongsNode(), ID_FILE_ADDFILETOLIBRARY); },
       "Select music files to add to the library", "Open"},
      {"Library > Add Folder to Library", [&] { Trigger(ID_FILE_ADDFOLDERTOLIBRARY); },
       "Choose a music folder to add to the library", "Open"},
      {"Import Playlist, selected files",
       [&] {
         m_boxes.Answer({platform::IDNO});
         Trigger(ID_LIBRARY_IMPORTPLAYLIST);
       },
       "Select Playslist to Import", "Open"},
      {"Import Playlist, a search",
       [&] {
         m_boxes.Answer({platform::IDYES});
         Trigger(ID_LIBRARY_IMPORTPLAYLIST);
       },
       "Choose a directory to start searching for playlists ", "Open"},
      {"the tree's Export Playlist", [&] { rightClickTree(mix, ID_LEFTMENU_EXPORTTHISPLAYLIST); }, "Save As",
       "Save"},
      {"Track Properties > Browse",
       [&] {
         tree->setCurrentItem(tree->AllSongsNode());
         list->SelectOnly(0);
         ModalAnswer properties(ModalAnswer::Of<libgui::CTkPropsDlg>(), [](QWidget* w) {
           auto* dialog = qobject_cast<libgui::CTkPropsDlg*>(w);
           ClickButton(qobject_cast<QAbstractButton*>(dialog->GetDlgItem(libgui::CTkPropsDlg::kBrowse)));
           dialog->SendCommand(platform::IDCANCEL);
         });
         Trigger(ID_LIBRARY_TRACKPROPERTIES);
         EXPECT_TRUE(properties.Answered());
       },
       "Open", "Open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Shown shown;
    auto answer = CancelNextFileDialog(&shown);
    c.open();
    Settle();
    ASSERT_TRUE(answer->Answered()) << "no dialog came up";
    EXPECT_EQ(shown.title, c.title);
    EXPECT_EQ(shown.button, c.button);
  }
  // Nothing was chosen, so nothing changed.
  EXPECT_EQ(list->Database().Library.size(), 1u);

  // The chooser the library shares with File > Delete Files still says what that command does.
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("other.wav")), 0);
  Settle();
  Shown shown;
  auto answer = CancelNextFileDialog(&shown);
  Trigger(ID_DELETE_FILES);
  ASSERT_TRUE(answer->Answered());
  EXPECT_EQ(shown.title, "Delete File");
  EXPECT_EQ(shown.button, "Delete");
}

// Add File to Library while a playlist is shown puts the file in the library, where the library
// window's save keeps it, and leaves the playlist as it was.
TEST_F(LibraryCommandsTest, AddFileWhileAPlaylistIsShownAddsToTheLibrary) {
  const std::string first = MakeWave("one.wav");
  libgui::CVXPlaylistDoc* library = OpenLibraryWith({first});
  ASSERT_NE(library, nullptr);
  QTreeWidgetItem* mix = SaveMix(library, {first});
  ASSERT_NE(mix, nullptr);
  libgui::CLeftView* tree = library->GetLeftView();
  libgui::CRightView* list = library->GetRightView();
  tree->setCurrentItem(mix);
  ASSERT_EQ(list->Controller().PlaylistName(), "Mix");

  const std::string second = MakeWave("two.wav");
  FileDialogRecorder files;
  files.Answer(second + "\n");
  Trigger(ID_FILE_ADDFILETOLIBRARY);
  Settle();
  std::vector<std::string> inLibrary;
  for (const TuneRecord& r : list->Database().Library) inLibrary.push_back(r.GetFullPath());
  EXPECT_EQ(inLibrary, (std::vector<std::string>{first, second}));
  EXPECT_EQ(tree->currentItem(), tree->AllSongsNode()) << "the list shows the library it added to";
  CXMLPlayList mixAfter;
  mixAfter.SetLibraryFolder(GetGlobals().TuneDBPath);
  mixAfter.LoadPlaylist("Mix");
  EXPECT_EQ(mixAfter.Tunes, std::vector<std::string>{first});
}

// Play with the library in front plays its tracks: with none in the list and nothing playing it
// could do nothing, so it is greyed, saying why, until a track is added.
TEST_F(LibraryCommandsTest, PlayIsGreyedWhileTheLibraryListHoldsNoTrack) {
  libgui::CVXPlaylistDoc* library = OpenLibraryWith({});
  ASSERT_NE(library, nullptr);
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_PLAY_FILE)->isEnabled());
  EXPECT_FALSE(Frame()->Action(ID_PLAY_FILE)->statusTip().isEmpty()) << "says why";

  FileDialogRecorder files;
  files.Answer(MakeWave("one.wav") + "\n");
  Trigger(ID_FILE_ADDFILETOLIBRARY);
  Settle();
  ASSERT_EQ(library->GetRightView()->Database().RowCount(), 1);
  Frame()->UpdateCommandUI();
  EXPECT_TRUE(Frame()->Action(ID_PLAY_FILE)->isEnabled());
}

// Select All with the library in front selects every track of its list; a list with none (an empty
// playlist shown) gives it nothing to do, so it is greyed, saying why.
TEST_F(LibraryCommandsTest, SelectAllSelectsTheListsTracksAndIsGreyedWhileItHoldsNone) {
  libgui::CVXPlaylistDoc* library = OpenLibraryWith({MakeWave("one.wav"), MakeWave("two.wav")});
  ASSERT_NE(library, nullptr);
  libgui::CRightView* list = library->GetRightView();
  Frame()->UpdateCommandUI();
  ASSERT_TRUE(Frame()->Action(ID_EDIT_SELECTALL)->isEnabled());
  Trigger(ID_EDIT_SELECTALL);
  EXPECT_EQ(list->SelectedRows(), (std::vector<int>{0, 1}));

  QTreeWidgetItem* empty = SaveMix(library, {});
  ASSERT_NE(empty, nullptr);
  library->GetLeftView()->setCurrentItem(empty);
  ASSERT_EQ(list->Database().RowCount(), 0);
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_EDIT_SELECTALL)->isEnabled());
  EXPECT_FALSE(Frame()->Action(ID_EDIT_SELECTALL)->statusTip().isEmpty()) << "says why";
}

// Rewind File in the library goes back to the track before the one played last: until a track has
// played there is none, so it is greyed, saying why; Play gives it one.
TEST_F(LibraryCommandsTest, RewindFileIsGreyedUntilATrackOfTheListHasPlayed) {
  libgui::CVXPlaylistDoc* library = OpenLibraryWith({MakeWave("one.wav"), MakeWave("two.wav")});
  ASSERT_NE(library, nullptr);
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_REWIND_FILE)->isEnabled());
  EXPECT_FALSE(Frame()->Action(ID_REWIND_FILE)->statusTip().isEmpty()) << "says why";

  // (A device that cannot play says so in a box: the track played is the list's all the same.)
  Trigger(ID_PLAY_FILE);
  Frame()->UpdateCommandUI();
  EXPECT_TRUE(Frame()->Action(ID_REWIND_FILE)->isEnabled());
  Trigger(ID_REWIND_FILE);
  EXPECT_EQ(library->GetRightView()->Sequencer()->CurrentRow(), 1) << "from the first row to the last";
  library->GetRightView()->StopPlayback();
}

// Fast Forward to End in the library plays the track after the one played last: from the list's
// last row (repeat off) there is none, so it is greyed, saying why, rather than doing nothing.
TEST_F(LibraryCommandsTest, FastForwardToEndIsGreyedAfterTheLastTrackOfTheList) {
  GetGlobals().RepeatPlayback = 0;
  libgui::CVXPlaylistDoc* library = OpenLibraryWith({MakeWave("one.wav"), MakeWave("two.wav")});
  ASSERT_NE(library, nullptr);
  Trigger(ID_PLAY_FILE);
  ASSERT_EQ(library->GetRightView()->Sequencer()->CurrentRow(), 0);
  Trigger(ID_FAST_FORWARD_TO_END);
  EXPECT_EQ(library->GetRightView()->Sequencer()->CurrentRow(), 1) << "on to the next track";
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_FAST_FORWARD_TO_END)->isEnabled()) << "the last row played";
  EXPECT_FALSE(Frame()->Action(ID_FAST_FORWARD_TO_END)->statusTip().isEmpty()) << "says why";
  library->GetRightView()->StopPlayback();
}

// While the recording window records, Pause and Space (Play or stop) with the library in front pause
// the recording as the window's own Pause does: the window shows it paused and its Rec goes on with
// the take. Paused so, they are greyed, saying why: they would have nothing to do.
TEST_F(LibraryCommandsTest, PauseAndSpaceWithTheLibraryInFrontPauseARunningRecording) {
  for (unsigned command : {ID_PAUSE_FILE, ID_PLAY_STOP}) {
    SCOPED_TRACE(resources::CommandMenuText(command));
    StartProgramAsUsersDo(m_app);
    CTransport* transport = Transport();
    ASSERT_NE(transport, nullptr);
    // The program's transport records from ALSA's null device until the program ends.
    auto nullDevice = std::make_unique<NullDeviceInTransport>(transport);
    ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
    Trigger(ID_RECORD_FILE);
    devgui::CRecordDlg* recorder = devgui::CRecordDlg::Instance();
    ASSERT_NE(recorder, nullptr);
    Trigger(ID_PLAY_FILE);  // the recording window's Rec
    ASSERT_EQ(transport->GetState(), kTransportRecording);
    m_boxes.Answer({platform::IDNO});  // the welcome question of an empty library
    Trigger(ID_TOOLS_TUNELIBRARY);
    ASSERT_NE(Frame()->FindTuneLibraryDoc(), nullptr);
    ASSERT_EQ(transport->GetState(), kTransportRecording);

    Trigger(command);
    EXPECT_EQ(transport->GetState(), kTransportRecordPaused);
    EXPECT_EQ(recorder->Meters()->StateText(), "Rec Pause");
    Frame()->UpdateCommandUI();
    EXPECT_FALSE(Frame()->Action(command)->isEnabled());
    EXPECT_FALSE(Frame()->Action(command)->statusTip().isEmpty()) << "says why";

    // The splash, still up in tests, takes the first press: a user clicks it away first.
    if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
    QTest::mouseClick(recorder->GetDlgItem(devgui::IDC_REC_RECORD), Qt::LeftButton);
    EXPECT_EQ(transport->GetState(), kTransportRecording) << "the take goes on";
    QTest::mouseClick(recorder->GetDlgItem(devgui::IDC_REC_STOP), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return transport->GetState() == kTransportStopped; }, Settle));
    nullDevice.reset();
    m_app.reset();
    Settle();
  }
}

// While the recording window records (or holds its recording paused), the library's playback
// commands never cut the take off behind that window's back. Stop, and Play while the recording
// runs (Play stops what sounds), stop it as the window's Stop does: the window shows it stopped and
// its Save keeps the take. Next, Previous, Play Tracks, the skips within a track, and Play over a
// paused recording are greyed, saying why, and a double-click on a track plays nothing: the
// recording goes on as it was.
TEST_F(LibraryCommandsTest, TheLibrarysPlaybackCommandsLeaveARunningRecordingToItsWindow) {
  constexpr unsigned kDoubleClick = 0;
  for (bool paused : {false, true})
    for (unsigned command : {ID_PLAY_FILE, ID_STOP_FILE, ID_FAST_FORWARD_TO_END, ID_REWIND_FILE,
                             ID_LIBRARY_PLAYTRACKS, ID_SKIP_BACK, ID_FAST_FORWARD, kDoubleClick}) {
      SCOPED_TRACE((command == kDoubleClick ? std::string("double-click") : resources::CommandMenuText(command)) +
                   (paused ? ", the recording paused" : ", the recording running"));
      const bool stops = command == ID_STOP_FILE || (command == ID_PLAY_FILE && !paused);
      libgui::CVXPlaylistDoc* library = OpenLibraryWith({MakeWave("one.wav"), MakeWave("two.wav")});
      ASSERT_NE(library, nullptr);
      libgui::CRightView* list = library->GetRightView();
      CTransport* transport = Transport();
      ASSERT_NE(transport, nullptr);
      auto nullDevice = std::make_unique<NullDeviceInTransport>(transport);
      // A track of the list has played, so that the library has a track before and after it.
      list->SelectOnly(0);
      Trigger(ID_PLAY_FILE);
      Trigger(ID_STOP_FILE);
      ASSERT_EQ(transport->GetState(), kTransportStopped);

      Trigger(ID_RECORD_FILE);
      devgui::CRecordDlg* recorder = devgui::CRecordDlg::Instance();
      ASSERT_NE(recorder, nullptr);
      if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
      QTest::mouseClick(recorder->GetDlgItem(devgui::IDC_REC_RECORD), Qt::LeftButton);
      ASSERT_EQ(transport->GetState(), kTransportRecording);
      if (paused) QTest::mouseClick(recorder->GetDlgItem(devgui::IDC_REC_PAUSE), Qt::LeftButton);
      const int recording = paused ? kTransportRecordPaused : kTransportRecording;
      ASSERT_EQ(transport->GetState(), recording);
      Trigger(ID_TOOLS_TUNELIBRARY);  // the library to the front
      ASSERT_EQ(Frame()->FindTuneLibraryDoc(), library);

      if (command == kDoubleClick) {
        const QRect row = list->visualRect(list->model()->index(1, 0));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        Settle();
      } else if (stops) {
        Trigger(command);
      } else {
        // As the library's menus show it (Play Tracks is one of theirs), and the frame's toolbar.
        ui::CCmdUI state(command);
        ASSERT_TRUE(library->OnUpdateCmdUI(state));
        EXPECT_FALSE(state.m_enabled);
        EXPECT_FALSE(state.m_reason.empty()) << "says why";
        if (command != ID_LIBRARY_PLAYTRACKS) {
          Frame()->UpdateCommandUI();
          EXPECT_FALSE(Frame()->Action(command)->isEnabled());
        }
        if (state.m_enabled) {
          library->OnCmdMsg(command);
          Settle();
        }
      }

      if (stops) {
        EXPECT_TRUE(WaitUntil([&] { return transport->GetState() == kTransportStopped; }, Settle));
        EXPECT_TRUE(WaitUntil([&] { return recorder->Meters()->StateText() == "Stopped"; }, Settle));
      } else {
        EXPECT_EQ(transport->GetState(), recording) << "the recording goes on as it was";
        EXPECT_EQ(recorder->Meters()->StateText(), paused ? "Rec Pause" : "Recording");
        QTest::mouseClick(recorder->GetDlgItem(devgui::IDC_REC_STOP), Qt::LeftButton);
        EXPECT_TRUE(WaitUntil([&] { return transport->GetState() == kTransportStopped; }, Settle));
      }
      // The take is whole: the window's Save keeps it under the user's name and closes the window.
      FileDialogRecorder files;
      const fs::path take = m_temp / "take.wav";
      fs::remove(take);
      files.Answer(take.string());
      QTest::mouseClick(recorder->GetDlgItem(devgui::IDC_REC_SAVE), Qt::LeftButton);
      Settle();
      EXPECT_EQ(devgui::CRecordDlg::Instance(), nullptr) << m_boxes.LastText();
      EXPECT_TRUE(fs::exists(take)) << "the take is kept";
      nullDevice.reset();
      m_app.reset();
      Settle();
    }
}

// A cancelled Add File to Library adds nothing and says nothing of adding: the status line does not
// report "Added 0 files", nor the count of the Add before it as if it were this one's.
TEST_F(LibraryCommandsTest, ACancelledAddFileReportsNoAdding) {
  libgui::CVXPlaylistDoc* library = OpenLibraryWith({MakeWave("one.wav")});
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(Frame()->MessageText(), "Added 1 files to the database.");
  FileDialogRecorder files;
  files.Answer(std::nullopt);
  Trigger(ID_FILE_ADDFILETOLIBRARY);
  Settle();
  ASSERT_EQ(files.Shown().size(), 1u) << "the file dialog was shown";
  EXPECT_EQ(library->GetRightView()->Database().RowCount(), 1);
  EXPECT_EQ(Frame()->MessageText().find("Added"), std::string::npos) << Frame()->MessageText();
}

// Library > Show Library Statistics over a library of 1,500,000 Rock tracks and 70,000 Jazz tracks
// (in memory: the counts, not the files, are what is at stake): each genre's row gives its number of
// tracks, and the totals are whole.
TEST_F(LibraryCommandsTest, StatisticsCountEveryGenresTracksInALargeLibrary) {
  libgui::CVXPlaylistDoc* library = OpenLibraryWith({});
  ASSERT_NE(library, nullptr);
  TuneDatabase& db = library->GetRightView()->Database();
  TuneRecord rock;
  rock.Title = "Take";
  rock.Artist = "Band";
  rock.Album = "Live";
  rock.Genre = "Rock";
  TuneRecord jazz = rock;
  jazz.Genre = "Jazz";
  jazz.Artist = "Trio";
  db.Library.reserve(1570000);
  db.Library.insert(db.Library.end(), 1500000, rock);
  db.Library.insert(db.Library.end(), 70000, jazz);

  std::vector<std::pair<std::string, std::string>> rows;
  std::string total, artists, genres;
  ModalAnswer statistics(ModalAnswer::Of<libgui::CVXTunesStats>(), [&](QWidget* w) {
    auto* dialog = qobject_cast<libgui::CVXTunesStats*>(w);
    QTreeWidget* list = dialog->GenreList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows.emplace_back(list->topLevelItem(i)->text(0).toStdString(), list->topLevelItem(i)->text(1).toStdString());
    total = dialog->GetDlgItemText(libgui::CVXTunesStats::kLibrarySize);
    artists = dialog->GetDlgItemText(libgui::CVXTunesStats::kArtistCount);
    genres = dialog->GetDlgItemText(libgui::CVXTunesStats::kGenreCount);
    dialog->SendCommand(platform::IDCANCEL);
  });
  Trigger(ID_LIBRARY_SHOWSTATISTICS);
  ASSERT_TRUE(statistics.Answered());
  EXPECT_EQ(total, "1570000 tracks");
  EXPECT_EQ(artists, "2 artists");
  EXPECT_EQ(genres, "2 unique genres");
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"70000", "Jazz"}, {"1500000", "Rock"}}));
  db.Library.clear();
  db.Library.shrink_to_fit();
}

}  // namespace
