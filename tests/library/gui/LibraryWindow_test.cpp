#include "library/gui/LibraryWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <deque>
#include <functional>
#include <set>

#include "cd/CdAudioReader.h"
#include "cd/CdReader.h"
#include "library/LibraryPlaylists.h"
#include "library/ServiceSettings.h"
#include "library/VersionCheck.h"
#include "library/XMLPlayList.h"
#include "library/gui/LibraryDialogs.h"
#include "library/gui/LibraryPrefPage.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/ids/common.h"
#include "resources/ids/document.h"
#include "resources/ids/ui.h"
#include "settings/VxGlobals.h"
#include "support/CdImage.h"
#include "support/FifoWatchdog.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"
#include "FakeLibraryShell.h"
#include "GuiApp.h"
#include "support/LoopbackHttpServer.h"
#include "ui/DirDialog.h"
#include "ui/ListControls.h"
#include "ui/ProgressDlg.h"
#include "wave/TransportInterface.h"

namespace fs = std::filesystem;
using namespace libgui;

namespace {

using libguitest::App;

TuneRecord Track(const std::string& title, const std::string& artist, const std::string& file, int64_t added = 0) {
  TuneRecord r;
  r.Title = title;
  r.Artist = artist;
  r.Album = artist + " album";
  r.Path = "/music";
  r.FileName = file;
  r.Type = "wav";
  r.Added = added;
  return r;
}

// The answers to the modal dialogs still to come, in order.
struct DialogAnswer {
  std::function<void(ui::CDialog*)> fill;
  bool accept;
};
std::deque<DialogAnswer>& PendingAnswers() {
  static std::deque<DialogAnswer> answers;
  return answers;
}

// Answers the modal dialog showing now, or polls until one shows, with the first pending answer;
// only then does the next answer start to look, so a dialog shown again after a refusal (or one
// that stays open) takes the next answer, never two answers at once.
void AnswerFirstPending() {
  QTimer::singleShot(0, [] {
    if (PendingAnswers().empty()) return;
    auto* dialog = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      AnswerFirstPending();
      return;
    }
    const DialogAnswer answer = PendingAnswers().front();
    PendingAnswers().pop_front();
    if (!PendingAnswers().empty()) AnswerFirstPending();
    answer.fill(dialog);
    dialog->SendCommand(answer.accept ? 1 : 2);
  });
}

// Answers the next modal dialog: `fill` sets its controls, then it is accepted (or rejected).
void AnswerDialog(std::function<void(ui::CDialog*)> fill, bool accept = true) {
  PendingAnswers().push_back({std::move(fill), accept});
  if (PendingAnswers().size() == 1) AnswerFirstPending();
}

class LibraryWindowTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    vxtest::VxTest::SetUp();
    App();
    PendingAnswers().clear();
    GetGlobals().TuneDBPath = m_temp.path().string();
  }
  // A window over a library of these records.
  void Open(const std::vector<TuneRecord>& records) { OpenAt(m_temp / "ZoReroZe.xml", records); }
  void OpenAt(const fs::path& database, const std::vector<TuneRecord>& records = {}) {
    m_doc = std::make_unique<CVXPlaylistDoc>(m_shell);
    m_doc->OnOpenDocument(database.string());
    m_frame = std::make_unique<CSplitChildFrame>(m_doc.get());
    TuneDatabase& db = m_frame->Right()->Database();
    for (const TuneRecord& r : records) db.Library.push_back(r);
    m_frame->Right()->Controller().ShowLibrary();
  }
  void TearDown() override {
    m_frame.reset();
    m_doc.reset();
    vxtest::VxTest::TearDown();
  }
  CRightView* List() { return m_frame->Right(); }
  // Chooses an entry of the library bar's menu, as a click on it does.
  void TriggerBarMenu(unsigned id) {
    QAction* chosen = nullptr;
    for (QAction* action : m_frame->findChild<QToolButton*>("LibraryMenu")->menu()->actions())
      if (action->data().toUInt() == id) chosen = action;
    ASSERT_NE(chosen, nullptr) << id;
    chosen->trigger();
  }
  CLeftView* Tree() { return m_frame->Left(); }
  std::string TitleAt(int row) { return List()->Database().GetTune(row).Title; }

  libguitest::FakeLibraryShell m_shell;
  std::unique_ptr<CVXPlaylistDoc> m_doc;
  std::unique_ptr<CSplitChildFrame> m_frame;
};

}  // namespace

TEST(LibraryCells, ColumnTextsAndRates) {
  TuneRecord r = Track("Song", "Band", "song.mp3");
  r.Length = 3725;  // minutes are not wrapped at 60
  r.TrackNum = 7;
  r.Type = "mp3";
  r.SampleRate = 128000;
  EXPECT_EQ(CellText(r, 0), "Song");
  EXPECT_EQ(CellText(r, 5), "/music");
  EXPECT_EQ(CellText(r, 6), "7");
  EXPECT_EQ(CellText(r, 7), "62:05");
  EXPECT_EQ(CellText(r, 10), "unknown");
  EXPECT_EQ(LocalTimeText(0).size(), 24u);
  // The compressed types hold the bit rate in the rate field.
  EXPECT_EQ(RateText(r), "128kbps");
  r.Type = "wav";
  r.SampleRate = 44100;
  EXPECT_EQ(RateText(r), " 44.1kHz");
}

TEST(LibraryBar, PositionArithmeticKeepsTheBarOnAZeroTotal) {
  EXPECT_EQ(PermilleAt(0, 0, 200), 0);
  EXPECT_EQ(PermilleAt(199, 0, 200), 995);
  EXPECT_EQ(PlayPermille(50, 200), 250);
  EXPECT_FALSE(PlayPermille(50, 0).has_value());
}

// Too narrow for both halves (a large font, a small screen), the bar puts its player below its
// search, and every text keeps the room it needs inside the bar; wide again, they share one row.
TEST(LibraryBar, ANarrowBarPutsThePlayerBelowTheSearchAndCutsNoText) {
  App();
  CSearchBar bar;
  bar.resize(3000, 100);
  bar.show();
  QApplication::processEvents();
  ASSERT_FALSE(bar.Wrapped());
  const int oneRow = bar.sizeHint().width();
  const int rowHeight = bar.sizeHint().height();
  for (const int width : {oneRow * 2 / 3, oneRow + 50}) {
    SCOPED_TRACE(width);
    bar.resize(width, 3 * rowHeight);
    QApplication::processEvents();
    bar.layout()->activate();
    EXPECT_EQ(bar.Wrapped(), width < oneRow);
    for (QWidget* w : std::initializer_list<QWidget*>{bar.NowPlayingLabel(), bar.TimeLabel(), bar.ControlCenterBox(),
                                                      bar.GoButton(), bar.ClearButton(), bar.SearchBox()}) {
      EXPECT_TRUE(bar.rect().contains(w->geometry())) << w->metaObject()->className();
      EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->metaObject()->className();
    }
    // Below, or beside.
    EXPECT_EQ(bar.ControlCenterBox()->y() > bar.SearchBox()->geometry().bottom(), bar.Wrapped());
  }
}

TEST(LibraryPrefs, FolderFormatPreviewUsesSlashes) {
  EXPECT_EQ(FolderFormatPreview({{"<Artist>", true}, {"<Album>", true}, {"<Title>", true}}), "<Artist>/<Album>/<Title>");
  EXPECT_EQ(FolderFormatPreview({{"<Artist>", true}, {"<Album>", true}, {"<Title>", false}}), "<Artist>/<Album>/");
}

class ColumnLayoutTest : public vxtest::VxTest {};

TEST_F(ColumnLayoutTest, HostileStoredLayoutsFallBackToTheDefaults) {
  auto ints = [](std::vector<int> v) {
    std::vector<uint8_t> b;
    for (int x : v)
      for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> s));
    return b;
  };
  const std::vector<int> order{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, widths(10, 60), visible(10, 1);
  struct Case {
    const char* what;
    int count;
    std::vector<int> order, widths;
    bool valid;
  };
  const Case cases[] = {
      {"good", 10, order, widths, true},
      {"wrong count", 9, order, widths, false},
      {"repeated index", 10, {0, 0, 2, 3, 4, 5, 6, 7, 8, 9}, widths, false},
      {"out of range", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}, widths, false},
      {"short order", 10, {0, 1, 2}, widths, false},
      {"tiny widths are raised", 10, order, {60, 60, 5, 60, -3, 60, 60, 60, 60, 60}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::WriteProfileInt(kColumnSection, "Column Count", c.count);
    platform::WriteProfileBinary(kColumnSection, "Column Order", ints(c.order));
    platform::WriteProfileBinary(kColumnSection, "Column Width", ints(c.widths));
    platform::WriteProfileBinary(kColumnSection, "Column Visible", ints(visible));
    const auto layout = ReadColumnLayout(10);
    ASSERT_EQ(layout.has_value(), c.valid);
    if (!layout) continue;
    EXPECT_EQ(layout->order, c.order);
    for (size_t i = 0; i < c.widths.size(); ++i) EXPECT_EQ(layout->widths[i], std::max(c.widths[i], 18)) << i;
  }
}

// A stored layout with one column narrower than the floor is applied whole, that column at 18.
TEST_F(LibraryWindowTest, AStoredLayoutWithATooNarrowColumnIsAppliedWithThatColumnRaised) {
  auto ints = [](std::vector<int> v) {
    std::vector<uint8_t> b;
    for (int x : v)
      for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> s));
    return b;
  };
  const std::vector<int> order{0, 2, 1, 3, 4, 5, 6, 7, 8, 9};
  platform::WriteProfileInt(kColumnSection, "Column Count", 10);
  platform::WriteProfileBinary(kColumnSection, "Column Order", ints(order));
  platform::WriteProfileBinary(kColumnSection, "Column Width", ints({240, 90, 4, 90, 90, 90, 90, 90, 90, 90}));
  platform::WriteProfileBinary(kColumnSection, "Column Visible", ints(std::vector<int>(10, 1)));
  Open({Track("One", "A", "1.wav")});
  ui::CHeaderCtrlEx* header = List()->Header();
  EXPECT_EQ(header->ColumnOrder(), order);
  EXPECT_EQ(header->GetColumnWidth(0), 240);
  EXPECT_EQ(header->GetColumnWidth(2), 18);
  EXPECT_EQ(header->GetColumnWidth(1), 90);
}

// The library opens over the whole of the program's window area, not at the size a new audio
// window gets, with its tree as wide as its names at a doubled font; neither pane can be dragged away.
TEST_F(LibraryWindowTest, OpensOverTheWholeWindowAreaWithTheTreesNamesWhole) {
  const QFont normal = QApplication::font();
  QFont doubled = normal;
  doubled.setPointSizeF(normal.pointSizeF() * 2);
  QApplication::setFont(doubled);
  Open({Track("Take", "Band", "take.wav")});
  {
    QMdiArea area;
    area.resize(1300, 640);
    area.show();
    QMdiSubWindow* sub = area.addSubWindow(m_frame.release());
    sub->resize(760, 420);
    sub->show();
    QApplication::processEvents();
    CSplitChildFrame* frame = qobject_cast<CSplitChildFrame*>(sub->widget());
    EXPECT_EQ(sub->geometry(), QRect(QPoint(0, 0), area.viewport()->size()));
    CLeftView* tree = frame->Left();
    EXPECT_LE(tree->header()->length(), tree->viewport()->width());
    EXPECT_FALSE(tree->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(frame->Splitter()->childrenCollapsible());
  }
  QApplication::setFont(normal);
}

TEST_F(LibraryWindowTest, SortKeepsTheSelectedRecordAmongDuplicateTitles) {
  Open({Track("Same", "Zed", "z.wav"), Track("Same", "Abe", "a.wav"), Track("Other", "Max", "m.wav")});
  ASSERT_EQ(List()->Model()->rowCount(), 3);
  // Select the "Same" by Zed, then sort by artist both ways.
  int zed = -1;
  for (int r = 0; r < 3; ++r)
    if (List()->Database().GetTune(r).Artist == "Zed") zed = r;
  List()->SelectOnly(zed);
  for (int click = 0; click < 2; ++click) {
    List()->Controller().SortByColumn(1);
    const std::vector<int> rows = List()->SelectedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(List()->Database().GetTune(rows.front()).Artist, "Zed") << "click " << click;
  }
  // The cells are read from the database on demand, with the striped backgrounds.
  EXPECT_EQ(List()->Model()->data(List()->Model()->index(0, 9), Qt::BackgroundRole).value<QColor>(), QColor(240, 247, 245));
  EXPECT_EQ(List()->Model()->data(List()->Model()->index(1, 9), Qt::BackgroundRole).value<QColor>(), QColor(242, 232, 236));
}

TEST_F(LibraryWindowTest, SearchGoAndClear) {
  Open({Track("Alpha", "One", "a.wav"), Track("Beta", "Two", "b.wav"), Track("Gamma", "One", "c.wav")});
  CSearchBar* bar = m_frame->Bar();
  bar->SearchBox()->setEditText("one");
  bar->GoButton()->click();
  EXPECT_EQ(List()->Model()->rowCount(), 2);
  EXPECT_EQ(bar->SearchBox()->count(), 1);
  bar->ClearButton()->click();
  EXPECT_EQ(List()->Model()->rowCount(), 3);
  // Go with an empty box lists nothing new.
  bar->GoButton()->click();
  EXPECT_EQ(bar->SearchBox()->count(), 1);
}

TEST_F(LibraryWindowTest, RecentlyAddedShowsTheNewestFirst) {
  Open({Track("Old", "A", "o.wav", 100), Track("New", "B", "n.wav", 300), Track("Mid", "C", "m.wav", 200)});
  Tree()->setCurrentItem(Tree()->RecentNode());
  ASSERT_EQ(List()->Model()->rowCount(), 3);
  EXPECT_EQ(TitleAt(0), "New");
  Tree()->setCurrentItem(Tree()->AllSongsNode());
  EXPECT_EQ(List()->Database().CurrentKind, TuneDatabase::ListKind::Library);
}

TEST_F(LibraryWindowTest, CreateRefusesANameThatIsTakenOnceSanitised) {
  // A library with a track: an empty one asks its welcome question, which could come between the
  // dialogs this test answers.
  Open({Track("One", "A", "1.wav")});
  CXMLPlayList existing;
  existing.SetLibraryFolder(m_temp.path().string());
  ASSERT_TRUE(existing.SavePlaylist("a_b"));
  Tree()->FillPlaylists();
  AnswerDialog([](ui::CDialog* d) { d->SetDlgItemText(CPlaylistNameDlg::kName, "a:b"); });
  AnswerDialog([](ui::CDialog*) {}, false);  // shown again after the refusal: cancel
  m_doc->OnCmdMsg(ID_LEFTMENU_CREATENEWPLAYLIST);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(259));
  EXPECT_EQ(Tree()->PlaylistsNode()->childCount(), 1);

  AnswerDialog([](ui::CDialog* d) { d->SetDlgItemText(CPlaylistNameDlg::kName, "Road Trip"); });
  m_doc->OnCmdMsg(ID_LEFTMENU_CREATENEWPLAYLIST);
  ASSERT_EQ(Tree()->PlaylistsNode()->childCount(), 2);
  // An empty name is refused by the dialog itself.
  CPlaylistNameDlg blank;
  AnswerDialog([](ui::CDialog* d) { d->SetDlgItemText(CPlaylistNameDlg::kName, ""); });
  AnswerDialog([](ui::CDialog*) {}, false);
  EXPECT_NE(blank.DoModal(), platform::IDOK);
  EXPECT_EQ(m_boxes.LastText(), "Name cannot be blank");
}

TEST_F(LibraryWindowTest, TheWelcomeQuestionWaitsUntilTheUsersDialogCloses) {
  Open({});
  // A playlist name dialog stays open past the moment the empty library would ask its question.
  QElapsedTimer open;
  AnswerDialog([&](ui::CDialog*) {
    open.start();
    vxtest::WaitUntil([&] { return open.elapsed() > 1500; }, [] { QApplication::processEvents(); });
    EXPECT_EQ(m_boxes.Count(), 0u);
  }, false);
  m_doc->OnCmdMsg(ID_LEFTMENU_CREATENEWPLAYLIST);
  // Once it is closed the question comes.
  m_boxes.Answer({platform::IDNO});
  EXPECT_TRUE(vxtest::WaitUntil([&] { return m_boxes.Count() == 1; }, [] { QApplication::processEvents(); }));
  EXPECT_EQ(Tree()->PlaylistsNode()->childCount(), 0);
}

TEST_F(LibraryWindowTest, RowsDroppedOnAPlaylistNodeJoinItAndTheLibraryRefusesMoves) {
  Open({Track("One", "A", "1.wav"), Track("Two", "B", "2.wav"), Track("Three", "C", "3.wav")});
  CXMLPlayList list;
  list.SetLibraryFolder(m_temp.path().string());
  ASSERT_TRUE(list.SavePlaylist("Mix"));
  Tree()->FillPlaylists();
  QTreeWidgetItem* mix = Tree()->PlaylistsNode()->child(0);
  List()->SelectOnly(1);
  const std::string dragged = List()->Database().GetTune(1).GetFullPath();
  // A real drop of our MIME data from the list onto the node.
  std::unique_ptr<QMimeData> mime(List()->Model()->mimeData({List()->Model()->index(1, 0)}));
  ASSERT_TRUE(mime->hasFormat(kLibraryRowsMimeType));
  const QPoint at = Tree()->visualItemRect(mix).center();
  QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  // The event's source is the list (what QDrag sets): DropRowsOn takes it by that.
  EXPECT_TRUE(Tree()->DropRowsOn(mix, List()));
  CXMLPlayList back;
  back.SetLibraryFolder(m_temp.path().string());
  ASSERT_TRUE(back.LoadPlaylist("Mix"));
  ASSERT_EQ(back.Tunes.size(), 1u);
  EXPECT_EQ(back.Tunes[0], dragged);
  // The library node is no playlist: nothing is added.
  EXPECT_FALSE(Tree()->DropRowsOn(Tree()->AllSongsNode(), List()));
  QApplication::sendEvent(Tree()->viewport(), &drop);
  // Moving a row while the whole library is shown changes nothing.
  const std::string first = TitleAt(0);
  List()->SelectOnly(2);
  List()->Controller().MoveSelectedRowTo(0);
  EXPECT_EQ(TitleAt(0), first);
}

// The CD burner's track list takes the list's selected rows, in row order, when they are dropped
// on it; a drop from the tree brings nothing.
TEST_F(LibraryWindowTest, TheBurnerListTakesTheSelectedRowsDroppedFromTheList) {
  Open({Track("One", "A", "1.wav"), Track("Two", "B", "2.wav"), Track("Three", "C", "3.wav")});
  struct Burner : QWidget, ui::ITrackDropTarget {
    std::vector<std::string> added;
    void AddTrackFile(const std::string& path, const std::string& title, const std::string&) override {
      added.push_back(path + "|" + title);
    }
    void SetDiscTexts(const std::string&, const std::string&) override {}
  } burner;
  auto* target = new ui::CDrgListCtrl(&burner);
  std::vector<std::string>& added = burner.added;
  QItemSelection rows;
  for (int r : {2, 0}) rows.select(List()->Model()->index(r, 0), List()->Model()->index(r, kColumnCount - 1));
  List()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_FALSE(target->DropTracksFrom(m_frame->Left()));
  EXPECT_TRUE(target->DropTracksFrom(List()));
  EXPECT_EQ(added, (std::vector<std::string>{"/music/" + List()->Database().GetTune(0).FileName + "|" + TitleAt(0),
                                             "/music/" + List()->Database().GetTune(2).FileName + "|" + TitleAt(2)}));
}

TEST_F(LibraryWindowTest, RemovingInAPlaylistChangesOnlyThePlaylist) {
  Open({Track("One", "A", "1.wav"), Track("Two", "B", "2.wav")});
  CXMLPlayList list;
  list.SetLibraryFolder(m_temp.path().string());
  list.Tunes = {"/music/1.wav", "/music/2.wav"};
  ASSERT_TRUE(list.SavePlaylist("Pair"));
  List()->Controller().ShowPlaylist("Pair");
  ASSERT_EQ(List()->Model()->rowCount(), 2);
  List()->SelectOnly(0);
  List()->Controller().RemoveSelectedTracks();
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_EQ(List()->Model()->rowCount(), 1);
  EXPECT_EQ(List()->Database().Library.size(), 2u);
  // In the library two rows ask once; No keeps them.
  List()->Controller().ShowLibrary();
  List()->selectAll();
  m_boxes.Answer({platform::IDNO});
  List()->Controller().RemoveSelectedTracks();
  EXPECT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(List()->Model()->rowCount(), 2);
}

TEST_F(LibraryWindowTest, SaveFailureRetryOpensPageSevenAndCancelWritesNothing) {
  Open({Track("One", "A", "1.wav")});
  // A file there that is no database of ours is never replaced.
  const fs::path foreign = m_temp / "ZoReroZe.xml";
  vxtest::WriteBytes(foreign, "not a database");
  m_doc->SetPathName(foreign.string());
  m_boxes.Answer({platform::IDRETRY});
  EXPECT_FALSE(m_doc->SaveModified());
  EXPECT_EQ(m_shell.pages, std::vector<int>{7});
  m_boxes.Answer({platform::IDCANCEL});
  m_doc->SetPathName(foreign.string());
  EXPECT_TRUE(m_doc->SaveModified());
  EXPECT_EQ(vxtest::ReadBytes(foreign), "not a database");
}

TEST_F(LibraryWindowTest, ExportTakesItsTypeFromTheExtension) {
  Open({Track("One", "A", "1.wav")});
  CXMLPlayList list;
  list.SetLibraryFolder(m_temp.path().string());
  list.Tunes = {"/music/1.wav"};
  ASSERT_TRUE(list.SavePlaylist("Out"));
  Tree()->FillPlaylists();
  Tree()->setCurrentItem(Tree()->PlaylistsNode()->child(0));
  for (const char* name : {"list.PLS", "list.m3u", "list.cue", "list.txt"}) {
    SCOPED_TRACE(name);
    vxtest::FileDialogRecorder files;
    files.Answer((m_temp / name).string());
    m_doc->OnCmdMsg(ID_LEFTMENU_EXPORTTHISPLAYLIST);
    EXPECT_TRUE(fs::exists(m_temp / name));
  }
  EXPECT_EQ(platform::GetProfileInt("TuneDB", "LastPLExportType", -1), 0);
}

TEST_F(LibraryWindowTest, PropertiesOfThreeTracksWriteOnlyTheChangedGenre) {
  if (!vxtest::HaveTool("ffmpeg") || !vxtest::HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg not installed";
  Open({});
  const char* albums[] = {"First", "Second", "Third"};
  for (int i = 0; i < 3; ++i) {
    const fs::path file = m_temp / ("t" + std::to_string(i) + ".mp3");
    ASSERT_EQ(vxtest::RunTool({"ffmpeg", "-v", "quiet", "-y", "-f", "lavfi", "-i", "sine=d=1", "-metadata",
                               "title=Song " + std::to_string(i), "-metadata", std::string("album=") + albums[i],
                               "-metadata", "artist=Same", "-metadata", "genre=Rock", "-metadata",
                               "date=" + std::to_string(1990 + i), file.string()}),
              0);
    List()->Database().AddFile(file.string(), true);
  }
  List()->Controller().ShowLibrary();
  ASSERT_EQ(List()->Model()->rowCount(), 3);
  List()->selectAll();
  AnswerDialog([](ui::CDialog* d) { d->GetDlgItemAs<QComboBox>(CTkPropsDlg::kGenre)->setEditText("Jazz"); });
  List()->Controller().ShowTrackProperties();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::string out;
    ASSERT_EQ(vxtest::RunTool({"ffprobe", "-v", "quiet", "-show_entries", "format_tags", "-of", "default=nw=1",
                               (m_temp / ("t" + std::to_string(i) + ".mp3")).string()},
                              &out),
              0);
    EXPECT_NE(out.find("genre=Jazz"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("album=") + albums[i]), std::string::npos) << out;
    EXPECT_NE(out.find("title=Song " + std::to_string(i)), std::string::npos) << out;
    EXPECT_NE(out.find("date=" + std::to_string(1990 + i)), std::string::npos) << out;
  }
}

// Pictures for review (tests/ui/screenshots.sh sets VX_SCREENSHOT_DIR): the library window over a
// generated library with a playlist shown in the tree, and its dialogs, the web ones with answers.
class Screenshots : public LibraryWindowTest {};

TEST_F(Screenshots, LibraryWindowAndDialogs) {
  const char* dir = std::getenv("VX_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
  const char* artists[] = {"The Night Shift", "Ada Moreno", "Field Recordings", "Quartet West"};
  const char* genres[] = {"Jazz", "Folk", "Surveillance", "Classical"};
  std::vector<TuneRecord> records;
  for (int i = 0; i < 40; ++i) {
    TuneRecord r = Track("Take " + std::to_string(i + 1), artists[i % 4], "take" + std::to_string(i + 1) + ".wav",
                         1700000000 + i);
    r.Album = std::string(artists[i % 4]) + " Sessions";
    r.Genre = genres[i % 4];
    r.Type = i % 3 == 0 ? "mp3" : (i % 3 == 1 ? "wav" : "FLAC");
    r.Length = 95 + i * 7;
    r.TrackNum = i % 12 + 1;
    r.Modified = 1700000000 + i * 3600;
    records.push_back(r);
  }
  CXMLPlayList list;
  list.SetLibraryFolder(m_temp.path().string());
  ASSERT_TRUE(list.SavePlaylist("Evidence 2024-03"));
  ASSERT_TRUE(list.SavePlaylist("Road Trip"));
  Open(records);
  Tree()->FillPlaylists();
  m_frame->resize(1100, 560);
  m_frame->show();
  List()->SelectOnly(2);
  m_frame->Bar()->SetNowPlaying("Take 3");
  m_frame->Bar()->SetPlayPosition(420, 1000);
  QApplication::processEvents();
  EXPECT_TRUE(m_frame->grab().save(QString(dir) + "/library.png"));
  CTkPropsDlg props;
  props.AddTrack(records[2]);
  CVXTunesStats stats(&List()->Database());
  CPlaylistNameDlg name;
  CEditTuneHdrs titles;
  CTuneLibPrefDlg page;
  struct Shot {
    ui::CDialog* dialog;
    const char* file;
  };
  for (const Shot& shot : {Shot{&props, "track-properties.png"}, Shot{&stats, "library-statistics.png"},
                           Shot{&name, "playlist-name.png"}, Shot{&titles, "column-titles.png"}}) {
    QTimer::singleShot(300, shot.dialog, [shot, dir] {
      EXPECT_TRUE(shot.dialog->grab().save(QString(dir) + "/" + shot.file));
      shot.dialog->SendCommand(2);
    });
    shot.dialog->DoModal();
  }
  page.resize(620, 520);
  page.show();
  QApplication::processEvents();
  EXPECT_TRUE(page.grab().save(QString(dir) + "/library-preferences.png"));

  // The web dialogs with a loopback service's answers shown.
  vxtest::LoopbackHttpServer service([](const vxtest::HttpRequestRecord& r) {
    return r.path == "/api/v4/song/identify"
               ? vxtest::HttpAnswer::Ok(R"({"response":{"songs":[{"title":"Take 3","artist_name":"Ada Moreno","id":"S3"}]}})")
               : vxtest::HttpAnswer::Ok("<metadata><recording-list count=\"1\"/></metadata>");
  });
  library::ServiceSettings services;
  services.IdentifyUrl = service.Url("/api/v4/song/identify");
  services.RecordingSearchUrl = service.Url("/");
  services.IdentifyKey = "ABCDEFGH123456789";
  ASSERT_TRUE(services.Save());
  CTrackIdentify identify(records[2].GetFullPath());
  identify.Create();
  identify.SendCommand(platform::IDOK);
  ASSERT_TRUE(vxtest::WaitUntil([&] { return !identify.Busy(); }, [] { QApplication::processEvents(); }));
  EXPECT_TRUE(identify.grab().save(QString(dir) + "/track-identify.png"));
  identify.DestroyWindow();
  CVersionCheckDlg version(library::VersionMessage("11.1.0.0", "11.0.9.0", library::VersionVerdict::OutOfDate),
                           "https://www.example.org/download/");
  version.show();
  QApplication::processEvents();
  EXPECT_TRUE(version.grab().save(QString(dir) + "/version-check.png"));
}

TEST_F(LibraryWindowTest, AnAudioCdImageIsADriveNodeWhoseTracksTheListShows) {
  CdAudioReader::CddbLookupHook() = [](CdAudioReader&) {};  // no network
  vxtest::CdImageSpec spec;
  for (int t = 0; t < 2; ++t) {
    vxtest::CdImageTrack track;
    track.pcm.assign(static_cast<size_t>(vxtest::kCdImageBlockBytes) * 75 * (t + 2), 0);
    spec.tracks.push_back(track);
  }
  vxtest::WriteCdImage(m_temp / "disc.cue", spec);
  CdReader::AddTestImage((m_temp / "disc.cue").string());
  Open({Track("One", "A", "1.wav")});
  QTreeWidgetItem* cd = Tree()->CdNode();
  ASSERT_GE(cd->childCount(), 1);
  QTreeWidgetItem* image = cd->child(cd->childCount() - 1);
  Tree()->setCurrentItem(image);
  EXPECT_EQ(List()->Database().CurrentKind, TuneDatabase::ListKind::CdTracks);
  EXPECT_EQ(List()->Model()->rowCount(), 2);
  // A burner taking the drive removes the drive nodes; giving it back lists them again.
  m_doc->EnableCdAccess(false);
  EXPECT_EQ(cd->childCount(), 0);
  m_doc->EnableCdAccess(true);
  EXPECT_GE(cd->childCount(), 1);
  CdReader::ClearTestImages();
  CdAudioReader::CddbLookupHook() = nullptr;
}

namespace {
class StateTransport : public ITransport {
 public:
  int state = kTransportStopped;
  int GetState() const override { return state; }
  int GetLiveMode() const override { return 0; }
  bool IsLiveRecording() const override { return false; }
  bool IsVoxOn() const override { return false; }
  bool IsRecordGateOpen() const override { return false; }
  IFlashback* GetFlashback() const override { return nullptr; }
  int QueueStreamBlock(CWaveBuffer*) override { return 0; }
  std::string GetOutputFileName() const override { return {}; }
  bool IsPlayingOrRecording() const override { return state == kTransportPlaying || state == kTransportRecording; }
  // What the library's pause and skip commands asked of it.
  std::vector<std::string> calls;
  void PausePlayback() override {
    calls.push_back("pause");
    state = kTransportPaused;
  }
  void ResumePlayback() override {
    calls.push_back("resume");
    state = kTransportPlaying;
  }
  void SkipBack() override { calls.push_back("back"); }
  void SkipForward() override { calls.push_back("forward"); }
  int StopPlayback() override {
    calls.push_back("stop");
    state = kTransportStopped;
    return 0;
  }
  int PlayFile(const std::string& path, uint32_t, uint32_t, platform::HWND, bool, int) override {
    calls.push_back("play " + path);
    state = kTransportPlaying;
    return 0;
  }
};

// Installs a transport for one test.
class TransportScope {
 public:
  explicit TransportScope(ITransport* t) : m_previous(TransportInstance()) { TransportInstance() = t; }
  ~TransportScope() { TransportInstance() = m_previous; }

 private:
  ITransport* m_previous;
};
}  // namespace

TEST_F(LibraryWindowTest, APositionBarClickSeeksOnlyWhilePlayingOrRecording) {
  StateTransport transport;
  ITransport* previous = TransportInstance();
  TransportInstance() = &transport;
  Open({Track("One", "A", "1.wav")});
  for (int state : {kTransportStopped, kTransportPaused, kTransportPlaying, kTransportRecording}) {
    transport.state = state;
    m_frame->OnSeek(250);
  }
  EXPECT_EQ(m_shell.seeks, (std::vector<int>{250, 250}));
  TransportInstance() = previous;
}

// Pause, Space, the skip back and the skip forward act only in the states that allow them, and are
// greyed in the others; a resumed track's cursor timer runs again.
TEST_F(LibraryWindowTest, PauseAndTheSkipsActOnlyWhereTheTransportAllows) {
  StateTransport transport;
  TransportScope scope(&transport);
  Open({Track("One", "A", "1.wav")});
  struct Case {
    int state;
    bool canPause, canSkip;
    std::vector<std::string> calls;  // after Pause, Space, back, forward
  };
  const Case cases[] = {
      {kTransportStopped, false, false, {}},
      {kTransportPlaying, true, true, {"pause", "resume", "back", "forward"}},
      // A recording pauses only through its window, and none is open here; it has no track to skip
      // within.
      {kTransportRecording, false, false, {}},
      {kTransportPaused, true, false, {"resume", "pause"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    transport.state = c.state;
    transport.calls.clear();
    for (unsigned id : {ID_PAUSE_FILE, ID_PLAY_STOP, ID_SKIP_BACK, ID_FAST_FORWARD}) {
      ui::CCmdUI state(id);
      EXPECT_TRUE(m_doc->OnUpdateCmdUI(state));
      const bool pause = id == ID_PAUSE_FILE || id == ID_PLAY_STOP;
      EXPECT_EQ(state.m_enabled, pause ? c.canPause : c.canSkip) << id;
      if (pause) {
        EXPECT_EQ(state.m_checked.value_or(false), c.state == kTransportPaused) << id;
      }
    }
    transport.state = c.state;
    // As the user reaches them: the bar menu's entries (Space is the main frame's key for Play/Stop).
    TriggerBarMenu(ID_PAUSE_FILE);
    m_doc->OnCmdMsg(ID_PLAY_STOP);
    for (unsigned id : {ID_SKIP_BACK, ID_FAST_FORWARD}) TriggerBarMenu(id);
    EXPECT_EQ(transport.calls, c.calls);
  }
  // Resumed: the cursor timer shows the position again.
  transport.state = kTransportPaused;
  m_frame->Bar()->TimeLabel()->setText("00:00");
  TriggerBarMenu(ID_PAUSE_FILE);
  EXPECT_TRUE(vxtest::WaitUntil([this] { return m_frame->Bar()->TimeLabel()->text() == "0:0:0"; },
                                [] { QApplication::processEvents(); }));
  // The bar's menu offers the three.
  std::set<unsigned> offered;
  for (QAction* action : m_frame->findChild<QToolButton*>("LibraryMenu")->menu()->actions())
    offered.insert(action->data().toUInt());
  for (unsigned id : {ID_PAUSE_FILE, ID_SKIP_BACK, ID_FAST_FORWARD}) EXPECT_TRUE(offered.count(id)) << id;
}

namespace {
// A phono preamp and Multi-Filter whose preview runs as the processing driver's does: busy while it
// pumps the event loop, until it is aborted or (after the first run) at once. The first run does
// `during` to the library while it plays.
class SpyPreview : public library::ISequencerPreview {
 public:
  std::function<void()> during;
  std::vector<std::string> runs;  // "phono|mf <selected track>"
  std::vector<std::string> presets;
  int opened = 0;
  std::function<std::string()> selectedTrack;

  bool IsOperationRunning() const override { return g_Busy != 0; }
  void OpenPhonoPreamp() override { ++opened; }
  bool IsPhonoPreampOpen() const override { return opened > 0; }
  void RunPhonoPreview() override { Run("phono "); }
  bool IsMultiFilterOpen() const override { return true; }
  void SelectMultiFilterPreset(const std::string& name) override { presets.push_back(name); }
  void RunMultiFilterPreview() override { Run("mf "); }
  void ProcessRange(int64_t& start, int64_t& current, int64_t& end) const override {
    start = g_ProcessStart;
    current = g_ProcessPos;
    end = g_ProcessEnd;
  }

 private:
  void Run(const std::string& kind) {
    runs.push_back(kind + selectedTrack());
    g_Busy = 1;
    g_Abort = 0;
    g_ProcessStart = 1000;
    g_ProcessPos = 1250;
    g_ProcessEnd = 2000;
    if (runs.size() == 1 && during) {
      QTimer::singleShot(0, during);
      vxtest::WaitUntil([] { return g_Abort != 0; }, [] { QApplication::processEvents(); });
    }
    QApplication::processEvents();
    g_Busy = 0;
  }
};
}  // namespace

// In "Audio Control Center" mode the tracks play through the filter dialogs' previews. While one
// runs, Play, Stop, Next and Previous only set flags: the preview ends, and the list goes on (1296
// or 1297) or stops.
TEST_F(LibraryWindowTest, AudioControlCenterPlaysThroughThePreviewAndItsCommandsOnlySetFlags) {
  StateTransport transport;
  TransportScope scope(&transport);
  GetGlobals().DontUseMFPreset = 0;
  std::vector<TuneRecord> tracks = {Track("One", "A", "1.wav"), Track("Two", "B", "2.wav"),
                                    Track("Three", "C", "3.wav")};
  tracks[2].Preset = "Default";
  std::vector<std::string> path;
  for (TuneRecord& r : tracks) {
    r.Path = m_temp.path().string();
    std::ofstream(r.GetFullPath()) << "RIFF";
    path.push_back(r.GetFullPath());
  }
  Open(tracks);
  struct Case {
    const char* name;
    unsigned command;  // sent while the first preview runs
    std::vector<std::string> runs;
    std::vector<std::string> presets;
  };
  const Case cases[] = {
      {"stop", ID_STOP_FILE, {"phono " + path[0]}, {}},
      {"play", 32994, {"phono " + path[0]}, {}},
      {"next", 32924, {"phono " + path[0], "phono " + path[1], "phono " + path[2]}, {}},
      // Back from the first row to the last, through the Multi-Filter with the track's chain preset.
      {"previous", 3870, {"phono " + path[0], "mf " + path[2]}, {"TuneLibDefault"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transport.calls.clear();
    m_frame->Bar()->TimeLabel()->setText("00:00");
    SpyPreview spy;
    spy.selectedTrack = [this] { return m_doc->GetSelectedTunePath(); };
    spy.during = [this, &c] {
      // The progress tick of the running preview shows its percentage.
      List()->ShowPreviewProgress(true);
      vxtest::WaitUntil([this] { return m_frame->Bar()->TimeLabel()->text() == "25%"; },
                        [] { QApplication::processEvents(); });
      List()->ShowPreviewProgress(false);
      m_doc->OnCmdMsg(c.command);
    };
    m_shell.preview = &spy;
    m_frame->Bar()->ControlCenterBox()->setChecked(true);
    EXPECT_EQ(spy.opened, 1);
    List()->SelectOnly(0);
    m_doc->OnCmdMsg(32994);
    vxtest::WaitUntil([&] { return spy.runs.size() >= c.runs.size() && !g_Busy; },
                      [] { QApplication::processEvents(); });
    for (int i = 0; i < 5; ++i) QApplication::processEvents();  // nothing more is posted
    EXPECT_EQ(spy.runs, c.runs);
    EXPECT_EQ(m_frame->Bar()->TimeLabel()->text(), "25%");
    // The transport played nothing and was never stopped behind the preview's back.
    EXPECT_EQ(transport.calls, std::vector<std::string>{});
    EXPECT_EQ(spy.presets, c.presets);
    m_doc->OnCmdMsg(ID_STOP_FILE);
    m_frame->Bar()->ControlCenterBox()->setChecked(false);
    m_shell.preview = nullptr;
  }
}

// Add Folder and the playlist search show "Adding Audio Files" with the folder and the count while
// they run; Cancel there ends the search, and what came until then stays (the library is saved).
TEST_F(LibraryWindowTest, FolderSearchesShowTheirProgressAndCancelKeepsWhatCame) {
  const fs::path music = m_temp / "music";
  fs::create_directories(music / "lists");
  for (int i = 0; i < 150; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "t%03d.wav", i);
    vxtest::WriteWav(music / name, {}, std::vector<int32_t>(64, 1000));
    std::snprintf(name, sizeof name, "l%03d.m3u", i);
    vxtest::WriteBytes(music / "lists" / name, "/music/a.wav\n");
  }
  Open({Track("One", "A", "1.wav")});
  // The searches dispatch window messages between files, as the program's message pump does.
  const platform::PumpHandler previousPump = platform::SetPumpHandler([] { QApplication::processEvents(); });
  struct Seen {
    std::string folder, item;
    bool visible = false;
  };
  // Watches for the progress window and presses its Cancel once `enough` says so.
  auto cancelWhen = [](Seen& seen, std::function<bool(const std::string&)> enough) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, enough] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* progress = qobject_cast<ui::CProgress3Dlg*>(w);
        if (!progress || !progress->isVisible()) continue;
        seen.visible = true;
        seen.folder = progress->GetDlgItemText(IDC_PROGRESS3_FOLDER);
        seen.item = progress->GetDlgItemText(IDC_PROGRESS3_ITEM);
        if (!enough(seen.item)) return;
        QTest::mouseClick(qobject_cast<QPushButton*>(progress->GetDlgItem(IDCANCEL_BUTTON)), Qt::LeftButton);
        timer->deleteLater();
        return;
      }
    });
    timer->start(5);
  };
  auto leadingCount = [](const std::string& item) { return std::atoi(item.c_str()); };

  Seen scan;
  cancelWhen(scan, [&](const std::string& item) { return leadingCount(item) >= 3; });
  AnswerDialog([&](ui::CDialog* d) { qobject_cast<ui::CDirDialog*>(d)->PathBox()->setText(QString::fromStdString(music.string())); });
  TriggerBarMenu(32993);  // Add Folder to Library...
  ASSERT_TRUE(scan.visible);
  EXPECT_EQ(scan.folder, music.string() + "/*.*");
  const int shown = leadingCount(scan.item);
  EXPECT_EQ(scan.item, std::to_string(shown) + " audio files added");
  EXPECT_EQ(static_cast<int>(List()->Database().Library.size()), 1 + shown) << "cancelled at once, nothing lost";
  EXPECT_LT(shown, 150);
  TuneDatabase saved;
  EXPECT_EQ(saved.Load(m_temp / "ZoReroZe.xml"), 1 + shown) << "what came is saved";
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<ui::CProgress3Dlg*>(w)) {
      EXPECT_FALSE(w->isVisible());
    }
  }

  Seen search;
  cancelWhen(search, [&](const std::string& item) { return leadingCount(item) >= 2; });
  m_boxes.Answer({platform::IDYES});  // search the disk for playlists
  AnswerDialog([&](ui::CDialog* d) {
    qobject_cast<ui::CDirDialog*>(d)->PathBox()->setText(QString::fromStdString((music / "lists").string()));
  });
  TriggerBarMenu(32999);  // Import Playlist...
  ASSERT_TRUE(search.visible);
  EXPECT_EQ(search.folder, (music / "lists").string() + "/*.*");
  const int imported = leadingCount(search.item);
  EXPECT_EQ(search.item, std::to_string(imported) + " playlists imported");
  EXPECT_EQ(static_cast<int>(library::PlaylistNames(m_temp.path().string()).size()), imported);
  EXPECT_LT(imported, 150);
  platform::SetPumpHandler(previousPump);
}

// x.mp3 is a FIFO (reading it would wait for a writer for good). Clicked in the shown window, the
// playlist naming it shows it as no audio file beside a missing one, neither joins the library,
// and the window goes on answering, also on a second click; nothing ever opens the FIFO.
TEST_F(LibraryWindowTest, APlaylistNamingAFifoLeavesTheWindowAnswering) {
  const fs::path fifo = m_temp / "x.mp3";
  vxtest::FifoWatchdog watchdog({fifo});
  CXMLPlayList list;
  list.SetLibraryFolder(m_temp.path().string());
  list.Tunes = {fifo.string(), (m_temp / "gone.mp3").string(), "/music/1.wav"};
  ASSERT_TRUE(list.SavePlaylist("Odd"));
  Open({Track("One", "A", "1.wav")});
  m_frame->resize(800, 500);
  m_frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
  Tree()->FillPlaylists();
  ASSERT_EQ(Tree()->PlaylistsNode()->childCount(), 1);
  QTreeWidgetItem* node = Tree()->PlaylistsNode()->child(0);
  Tree()->scrollToItem(node);
  QWindow* window = m_frame->windowHandle();
  const QPoint at = window->mapFromGlobal(Tree()->viewport()->mapToGlobal(Tree()->visualItemRect(node).center()));
  for (int click = 0; click < 2; ++click) {
    SCOPED_TRACE(click);
    Tree()->setCurrentItem(Tree()->AllSongsNode());
    bool answered = false;
    QTimer::singleShot(0, [&] { answered = true; });
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    EXPECT_TRUE(vxtest::WaitUntil([&] { return answered; }, [] { QApplication::processEvents(); }));
    EXPECT_EQ(watchdog.Readers(), 0) << "the FIFO was opened to be read";
    EXPECT_EQ(List()->Controller().PlaylistName(), "Odd");
    ASSERT_EQ(List()->Model()->rowCount(), 3);
    EXPECT_EQ(TitleAt(0), "Not an audio file");
    EXPECT_EQ(TitleAt(1), "File Not Found");
    EXPECT_EQ(TitleAt(2), "One");
    EXPECT_EQ(List()->Database().Library.size(), 1u) << "the odd entries stay out of the library";
  }
}

// Import Playlist of a FIFO under each playlist name says it is no playlist (and waits for nothing);
// a truncated playlist XML is named damaged with its line; a playlist XML is found by the search.
TEST_F(LibraryWindowTest, ImportPlaylistRefusesFifosAndNamesTheLineWhereAnXmlIsDamaged) {
  const fs::path in = m_temp / "in";
  fs::create_directories(in / "lists");
  std::vector<fs::path> fifos;
  for (const char* name : {"p.xml", "p.m3u", "p.cue", "p.wls"}) fifos.push_back(in / name);
  vxtest::FifoWatchdog watchdog(fifos);
  const fs::path truncated = in / "cut.xml";
  vxtest::WriteBytes(truncated, "<?xml version=\"1.0\"?>\n<VXPlaylist>\n\t<Name>Cut</Name>\n\t<List>\n\t\t<Tune>/music/1.wa");
  Open({Track("One", "A", "1.wav")});
  struct Case {
    fs::path file;
    std::string why;
  };
  std::vector<Case> cases;
  for (const fs::path& f : fifos) cases.push_back({f, ": is not a playlist"});
  cases.push_back({truncated, ": is damaged (XML error at line 5)"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    vxtest::FileDialogRecorder files;
    files.Answer(c.file.string());
    m_boxes.Answer({platform::IDNO, platform::IDOK});  // pick files, then the summary
    TriggerBarMenu(32999);  // Import Playlist...
    const std::string summary = m_boxes.LastText();
    EXPECT_NE(summary.find(c.file.string() + c.why), std::string::npos) << summary;
    ASSERT_FALSE(files.Shown().empty());
    EXPECT_NE(files.Shown().back().filter.find("*.xml"), std::string::npos) << files.Shown().back().filter;
  }
  EXPECT_EQ(watchdog.Readers(), 0) << "a FIFO was opened to be read";
  EXPECT_TRUE(library::PlaylistNames(m_temp.path().string()).empty());

  // The folder search takes playlist XML files too.
  CXMLPlayList good;
  good.SetLibraryFolder((m_temp / "elsewhere").string());
  good.Tunes = {"/music/1.wav"};
  ASSERT_TRUE(good.SavePlaylist("Found"));
  fs::copy_file(good.PlaylistPath("Found"), in / "lists" / "Found.xml");
  m_boxes.Answer({platform::IDYES, platform::IDOK});
  AnswerDialog([&](ui::CDialog* d) {
    qobject_cast<ui::CDirDialog*>(d)->PathBox()->setText(QString::fromStdString((in / "lists").string()));
  });
  TriggerBarMenu(32999);
  EXPECT_EQ(library::PlaylistNames(m_temp.path().string()), std::vector<std::string>{"Found"}) << m_boxes.LastText();
}

// A long playlist of files that are gone shows its progress with Cancel. Cancel leaves it for the
// library; shown to the end, every entry is "File Not Found" and the library has not grown.
TEST_F(LibraryWindowTest, ALongPlaylistShowsProgressAndCancelGoesBackToTheLibrary) {
  CXMLPlayList list;
  list.SetLibraryFolder(m_temp.path().string());
  for (int i = 0; i < 5000; ++i) list.Tunes.push_back((m_temp / "gone" / ("t" + std::to_string(i) + ".mp3")).string());
  ASSERT_TRUE(list.SavePlaylist("Long"));
  Open({Track("One", "A", "1.wav"), Track("Two", "B", "2.wav")});
  const platform::PumpHandler previousPump = platform::SetPumpHandler([] { QApplication::processEvents(); });
  bool seen = false;
  QTimer press;
  QObject::connect(&press, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* progress = qobject_cast<ui::CProgress2Dlg*>(w);
      if (!progress || !progress->isVisible()) continue;
      seen = true;
      press.stop();
      QTest::mouseClick(qobject_cast<QPushButton*>(progress->GetDlgItem(IDCANCEL_BUTTON)), Qt::LeftButton);
      return;
    }
  });
  press.start(0);
  Tree()->setCurrentItem(Tree()->PlaylistsNode()->child(0));
  press.stop();
  EXPECT_TRUE(seen);
  EXPECT_EQ(Tree()->currentItem(), Tree()->AllSongsNode());
  EXPECT_EQ(List()->Controller().PlaylistName(), "");
  EXPECT_EQ(List()->Model()->rowCount(), 2);
  EXPECT_EQ(List()->Database().Library.size(), 2u);

  Tree()->setCurrentItem(Tree()->PlaylistsNode()->child(0));
  platform::SetPumpHandler(previousPump);
  EXPECT_EQ(List()->Controller().PlaylistName(), "Long");
  ASSERT_EQ(List()->Model()->rowCount(), 5000);
  EXPECT_EQ(TitleAt(0), "File Not Found");
  EXPECT_EQ(TitleAt(4999), "File Not Found");
  EXPECT_EQ(List()->Database().GetTune(4999).FileName, "t4999.mp3");
  EXPECT_EQ(List()->Database().Library.size(), 2u) << "missing entries stay out of the library";
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<ui::CProgress2Dlg*>(w)) {
      EXPECT_FALSE(w->isVisible());
    }
  }
}

// The tip of the day opens at start-up as a window that does not block: the empty library's
// question waits until it is closed rather than open on top of it.
TEST_F(LibraryWindowTest, TheWelcomeQuestionWaitsForTheTipOfTheDay) {
  ui::CDialog tip(0);
  tip.setWindowTitle("Tip of the Day");
  ASSERT_TRUE(tip.Create());
  Open({});
  QElapsedTimer open;
  open.start();
  vxtest::WaitUntil([&] { return open.elapsed() > 1500; }, [] { QApplication::processEvents(); });
  EXPECT_EQ(m_boxes.Count(), 0u);
  m_boxes.Answer({platform::IDNO});
  tip.DestroyWindow();
  EXPECT_TRUE(vxtest::WaitUntil([&] { return m_boxes.Count() == 1; }, [] { QApplication::processEvents(); }));
}

// The proposed name is selected: what the user types replaces it.
TEST_F(LibraryWindowTest, TypingANewPlaylistsNameReplacesTheProposedOne) {
  Open({Track("One", "A", "1.wav")});
  AnswerDialog([](ui::CDialog* d) {
    QLineEdit* edit = d->GetDlgItemAs<QLineEdit>(CPlaylistNameDlg::kName);
    EXPECT_EQ(edit->text().toStdString(), "New Playlist");
    QTest::keyClicks(edit, "Road Trip");
  });
  m_doc->OnCmdMsg(ID_LEFTMENU_CREATENEWPLAYLIST);
  ASSERT_EQ(Tree()->PlaylistsNode()->childCount(), 1);
  EXPECT_EQ(Tree()->PlaylistsNode()->child(0)->text(0).toStdString(), "Road Trip");
}

// The folder chooser of Add Folder opens where its path box says, on an existing folder, even
// when the music folder has not been made yet and the last folder used is gone.
TEST_F(LibraryWindowTest, TheFolderChooserStartsInAFolderThatExists) {
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const fs::path home = m_temp / "home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  platform::WriteProfileString("VEXOR64", "LastSongPath", (m_temp / "gone").string());
  Open({Track("One", "A", "1.wav")});
  std::string place, box;
  AnswerDialog([&](ui::CDialog* d) {
    auto* picker = qobject_cast<ui::CDirDialog*>(d);
    place = picker->CurrentFolder();
    box = picker->PathBox()->text().toStdString();
  }, false);
  TriggerBarMenu(32993);
  setenv("HOME", savedHome.c_str(), 1);
  EXPECT_EQ(place, home.string());
  EXPECT_EQ(fs::path(box).lexically_normal(), fs::path(place).lexically_normal());
}

extern char** environ;

namespace {
constexpr const char* kInstanceJob = "VX_LIBRARY_INSTANCE_JOB";  // "<library folder>|<music folder>|<name>"
}  // namespace

// One instance of the library, run as a child by the test below: opens the library, says it is
// ready, waits for the word to go, adds its folder as a user does and closes the library.
TEST_F(LibraryWindowTest, InstanceChildAddsItsFolder) {
  const char* job = std::getenv(kInstanceJob);
  if (!job) GTEST_SKIP() << "a child of TwoInstancesAddingAtOnceKeepBothInstancesTracks runs here";
  const std::string words = job;
  const size_t bar1 = words.find('|'), bar2 = words.rfind('|');
  const fs::path library = words.substr(0, bar1), music = words.substr(bar1 + 1, bar2 - bar1 - 1);
  const std::string name = words.substr(bar2 + 1);
  GetGlobals().TuneDBPath = library.string();
  OpenAt(library / "ZoReroZe.xml");
  ASSERT_EQ(List()->Database().Library.size(), 3u);
  vxtest::WriteBytes(library / ("ready-" + name), "");
  ASSERT_TRUE(vxtest::WaitUntil([&] { return fs::exists(library / "go"); }));
  const platform::PumpHandler previousPump = platform::SetPumpHandler([] { QApplication::processEvents(); });
  AnswerDialog([&](ui::CDialog* d) { qobject_cast<ui::CDirDialog*>(d)->PathBox()->setText(QString::fromStdString(music.string())); });
  m_boxes.Answer({platform::IDOK});  // the summary
  TriggerBarMenu(32993);  // Add Folder to Library...
  platform::SetPumpHandler(previousPump);
  EXPECT_EQ(m_boxes.LastText(), "Added 300 files to the database.");
  EXPECT_TRUE(m_doc->SaveModified());  // closing saves
  std::printf("tracks %zu\n", List()->Database().Library.size());
}

// Two instances each add a folder of 300 tracks to a library of 3 at the same moment: both saves
// keep the other's tracks, and the library read at the next start holds all 603.
TEST_F(LibraryWindowTest, TwoInstancesAddingAtOnceKeepBothInstancesTracks) {
  const fs::path library = m_temp / "library";
  fs::create_directories(library);
  {
    TuneDatabase start;
    for (const char* t : {"one", "two", "three"}) start.AddTune(Track(t, "A", std::string(t) + ".wav"));
    ASSERT_TRUE(start.Save(library / "ZoReroZe.xml"));
  }
  for (const char* name : {"a", "b"}) {
    fs::create_directories(m_temp / name);
    for (int i = 0; i < 300; ++i)
      vxtest::WriteWav(m_temp / name / (name + std::to_string(i) + ".wav"), {}, std::vector<int32_t>(16, 1000));
  }
  std::vector<pid_t> children;
  for (const char* name : {"a", "b"}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind(std::string(kInstanceJob) + "=", 0) != 0) env.push_back(*e);
    env.push_back(std::string(kInstanceJob) + "=" + library.string() + "|" + (m_temp / name).string() + "|" + name);
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=LibraryWindowTest.InstanceChildAddsItsFolder";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (m_temp / (std::string(name) + ".out")).string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    children.push_back(pid);
  }
  // Both have read the library of 3 before either adds.
  EXPECT_TRUE(vxtest::WaitUntil([&] { return fs::exists(library / "ready-a") && fs::exists(library / "ready-b"); }));
  vxtest::WriteBytes(library / "go", "");
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Each closes with its own tracks and those of the other saved by then; the later, with all.
  std::vector<int> closedWith;
  for (const char* name : {"a", "b"}) {
    const std::string out = vxtest::ReadBytes(m_temp / (std::string(name) + ".out"));
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    const size_t at = out.find("tracks ");
    closedWith.push_back(at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 7));
  }
  EXPECT_GE(std::min(closedWith[0], closedWith[1]), 303);
  EXPECT_EQ(std::max(closedWith[0], closedWith[1]), 603);
  // The next start.
  GetGlobals().TuneDBPath = library.string();
  OpenAt(library / "ZoReroZe.xml");
  EXPECT_EQ(List()->Database().Library.size(), 603u);
  EXPECT_EQ(List()->model()->rowCount(), 603);
}
