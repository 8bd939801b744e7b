// The library window's menus as the user meets them: the menu button of its bar, the track list's
// right-click menu and the tree's, read from the live widgets and each entry triggered in its state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <filesystem>
#include <map>

#include "FakeLibraryShell.h"
#include "GuiApp.h"
#include "library/XMLPlayList.h"
#include "library/gui/LibraryWindow.h"
#include "platform/MessageBox.h"
#include "resources/Commands.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"
#include "ui/Dialog.h"

namespace fs = std::filesystem;
using namespace libgui;

namespace {

// Takes the desktop's file-browser requests instead of starting a browser.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls.push_back(url); }
};

// Chooses an entry of an open popup as the keyboard does: it closes and the entry's command runs.
void Choose(QMenu* popup, QAction* action) {
  popup->setActiveAction(action);
  QTest::keyClick(popup, Qt::Key_Return);
}

// Cancels every modal dialog a command opens (message boxes are answered by the recorder).
class DialogCanceller {
 public:
  DialogCanceller() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      ++cancelled;
      if (auto* dialog = qobject_cast<ui::CDialog*>(modal))
        dialog->SendCommand(platform::IDCANCEL);
      else if (auto* plain = qobject_cast<QDialog*>(modal))
        plain->reject();
    });
    m_timer.start();
  }
  int cancelled = 0;

 private:
  QTimer m_timer;
};

class LibraryMenusTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    vxtest::VxTest::SetUp();
    libguitest::App();
    GetGlobals().TuneDBPath = m_temp.path().string();
    QDesktopServices::setUrlHandler("file", &m_urls, "open");
    // Two real recordings, in the library and in playlists.
    for (const char* name : {"one.wav", "two.wav"}) {
      vxtest::WriteWav(m_temp / name, {}, std::vector<int32_t>(4410, 2000));
      m_files.push_back((m_temp / name).string());
    }
  }
  void TearDown() override {
    QDesktopServices::unsetUrlHandler("file");
    delete m_frame.data();
    m_doc.reset();
    vxtest::VxTest::TearDown();
  }
  void SavePlaylist(const std::string& name, const std::vector<std::string>& tunes) {
    CXMLPlayList list;
    list.SetLibraryFolder(m_temp.path().string());
    list.Tunes = tunes;
    ASSERT_TRUE(list.SavePlaylist(name));
  }
  void Open() {
    m_doc = std::make_unique<CVXPlaylistDoc>(m_shell);
    m_doc->OnOpenDocument((m_temp / "ZoReroZe.xml").string());
    m_frame = new CSplitChildFrame(m_doc.get());
    for (const std::string& file : m_files) List()->Database().AddFile(file, true);
    List()->Controller().ShowLibrary();
    m_frame->resize(1000, 500);
    m_frame->show();
    QApplication::processEvents();
  }
  CRightView* List() { return m_frame->Right(); }
  CLeftView* Tree() { return m_frame->Left(); }
  QTreeWidgetItem* PlaylistNode(const std::string& name) {
    for (int i = 0; i < Tree()->PlaylistsNode()->childCount(); ++i)
      if (Tree()->PlaylistsNode()->child(i)->text(0).toStdString() == name) return Tree()->PlaylistsNode()->child(i);
    return nullptr;
  }
  // The state in which every entry of the library's menus has something to act on: a playlist
  // selected in the tree and shown in the list, its first track selected.
  void PlaylistWithATrackSelected() {
    SavePlaylist("Mix", m_files);
    Tree()->FillPlaylists();
    Tree()->setCurrentItem(PlaylistNode("Mix"));
    List()->SelectOnly(0);
  }
  QMenu* LibraryMenu() {
    auto* button = m_frame->findChild<QToolButton*>("LibraryMenu");
    return button ? button->menu() : nullptr;
  }
  // The popup a right click on `widget` at `at` opens, read while it is open, then closed; or
  // `act` is called with it (and it closes when an entry is triggered).
  std::vector<QAction*> RightClick(QWidget* widget, QPoint at, const std::function<void(QMenu*)>& act = {}) {
    std::vector<QAction*> entries;
    bool seen = false;
    // Looks until the popup is up (it opens inside the event's handling).
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup || seen) return;
      seen = true;
      look.stop();
      for (QAction* a : popup->actions()) entries.push_back(a);
      if (act)
        act(popup);
      else
        popup->close();
    });
    look.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    EXPECT_TRUE(seen) << "no menu opened";
    return entries;
  }
  static std::map<unsigned, bool> States(const std::vector<QAction*>& entries) {
    std::map<unsigned, bool> states;
    for (QAction* a : entries)
      if (!a->isSeparator()) states[a->data().toUInt()] = a->isEnabled();
    return states;
  }
  // The command ids of a menu resource's entries, in order (0 for a separator).
  static std::vector<unsigned> TableIds(unsigned menuId) {
    std::vector<unsigned> ids;
    for (const resources::MenuItem& item : resources::Menu(menuId))
      if (item.depth == 1) ids.push_back(item.id);
    return ids;
  }
  static std::vector<unsigned> LiveIds(const std::vector<QAction*>& entries) {
    std::vector<unsigned> ids;
    for (QAction* a : entries) ids.push_back(a->isSeparator() ? 0u : a->data().toUInt());
    return ids;
  }

  libguitest::FakeLibraryShell m_shell;
  std::unique_ptr<CVXPlaylistDoc> m_doc;
  QPointer<CSplitChildFrame> m_frame;
  std::vector<std::string> m_files;
  UrlCatcher m_urls;
};

}  // namespace

// Every entry of the bar's menu comes from the command table with its text, is answered by the
// library, and is enabled where it has something to act on; each is triggered once.
TEST_F(LibraryMenusTest, TheBarMenuIsTheTablesAndEveryEntryIsAnswered) {
  SavePlaylist("none", {m_files[1]});
  Open();
  PlaylistWithATrackSelected();
  QMenu* menu = LibraryMenu();
  ASSERT_NE(menu, nullptr);
  emit menu->aboutToShow();
  const QList<QAction*> live = menu->actions();
  const std::vector<QAction*> entries(live.begin(), live.end());
  ASSERT_EQ(LiveIds(entries), TableIds(IDR_LIBRARYTYPE));
  // Greyed here: what needs something playing, the track identification until a service is set up.
  const std::set<unsigned> greyed = {ID_PAUSE_FILE, ID_SKIP_BACK, ID_FAST_FORWARD, ID_TRACK_IDENTIFY, ID_FILE_CLOSE};
  DialogCanceller canceller;
  for (QAction* action : entries) {
    if (action->isSeparator()) continue;
    const unsigned id = action->data().toUInt();
    SCOPED_TRACE(std::to_string(id) + " " + action->text().toStdString());
    const resources::Command* command = resources::FindCommand(id);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->ways & resources::kLibrary);
    EXPECT_TRUE(m_doc->HasCommand(id)) << "nothing answers it";
    if (id != ID_FILE_CLOSE && id != ID_TRACK_IDENTIFY) {
      EXPECT_EQ(action->text().toStdString(), command->text);
    }
    EXPECT_EQ(action->isEnabled(), !greyed.count(id));
    if (!action->isEnabled()) continue;
    PlaylistWithATrackSelected();
    emit menu->aboutToShow();
    action->trigger();
    QApplication::processEvents();
  }
  EXPECT_EQ(m_shell.edited, std::vector<std::string>{m_files[0]}) << "Edit Track opened the selected file";
  EXPECT_EQ(m_shell.burns, 1) << "Burn a CD from this Playlist";
  EXPECT_GT(canceller.cancelled, 0);
}

// "Add Files to a Playlist" selects the playlist named "none" in the tree, and the list shows its
// tracks; while there is no such playlist it is greyed and says why.
TEST_F(LibraryMenusTest, AddFilesToAPlaylistSelectsThePlaylistNamedNone) {
  Open();
  QMenu* menu = LibraryMenu();
  ASSERT_NE(menu, nullptr);
  QAction* add = menu->findChild<QAction*>(QString("ID_%1").arg(ID_LIBRARY_ADDFILESTOPLAYLIST));
  ASSERT_NE(add, nullptr);
  emit menu->aboutToShow();
  EXPECT_FALSE(add->isEnabled());
  EXPECT_EQ(add->text().toStdString(), "Add Files to a Playlist (no playlist named \"none\")");

  SavePlaylist("None", {m_files[1]});
  SavePlaylist("Other", {m_files[0]});
  Tree()->FillPlaylists();
  emit menu->aboutToShow();
  ASSERT_TRUE(add->isEnabled());
  EXPECT_EQ(add->text().toStdString(), "Add Files to a Playlist");
  add->trigger();
  ASSERT_NE(Tree()->currentItem(), nullptr);
  EXPECT_EQ(Tree()->currentItem(), PlaylistNode("None"));
  EXPECT_EQ(List()->Controller().PlaylistName(), "None");
  ASSERT_EQ(List()->Database().RowCount(), 1);
  EXPECT_EQ(List()->Database().GetTune(0).GetFullPath(), m_files[1]);
  EXPECT_EQ(List()->Database().GetTune(0).FileSize, static_cast<int64_t>(fs::file_size(m_files[1])));
  // Tracks dragged onto it from the library join it.
  Tree()->setCurrentItem(Tree()->AllSongsNode());
  List()->SelectOnly(0);
  EXPECT_TRUE(Tree()->DropRowsOn(PlaylistNode("None"), List()));
  add->trigger();
  EXPECT_EQ(List()->Database().RowCount(), 2);
}

// The track list's right-click menu is the table's, greyed without a selection; each entry is
// triggered on a selected track.
TEST_F(LibraryMenusTest, TheTrackMenuOpensOnARightClickAndEachEntryActs) {
  Open();
  QWidget* viewport = List()->viewport();
  List()->clearSelection();
  const std::vector<QAction*> empty = RightClick(viewport, {5, 5});
  EXPECT_EQ(LiveIds(empty), TableIds(IDR_LIBRARY_TRACK_POPUP));
  for (const auto& [id, enabled] : States(empty)) EXPECT_FALSE(enabled) << id;

  DialogCanceller canceller;
  const std::vector<unsigned> ids = TableIds(IDR_LIBRARY_TRACK_POPUP);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == 0 || ids[i] == ID_TRACK_IDENTIFY) continue;
    SCOPED_TRACE(ids[i]);
    PlaylistWithATrackSelected();
    const QPoint row = List()->visualRect(List()->Model()->index(0, 0)).center();
    bool triggered = false;
    RightClick(viewport, row, [&](QMenu* popup) {
      QAction* action = popup->actions().at(static_cast<int>(i));
      EXPECT_TRUE(action->isEnabled());
      triggered = action->isEnabled();
      if (triggered)
        Choose(popup, action);
      else
        popup->close();
    });
    QApplication::processEvents();
    EXPECT_TRUE(triggered);
  }
  EXPECT_EQ(m_shell.edited, std::vector<std::string>{m_files[0]});
  EXPECT_EQ(m_shell.burns, 1);
  ASSERT_EQ(m_urls.urls.size(), 1);
  EXPECT_EQ(m_urls.urls.front().toLocalFile().toStdString(), m_temp.path().string());
  // "Remove Tracks" took the first track out of the playlist shown, not out of the library.
  EXPECT_EQ(List()->Database().Library.size(), 2u);
}

// The tree's menu greys its five playlist entries unless a playlist was right-clicked.
TEST_F(LibraryMenusTest, TheTreeMenuGreysThePlaylistEntriesOffAPlaylist) {
  Open();
  SavePlaylist("Mix", m_files);
  Tree()->FillPlaylists();
  const std::set<unsigned> playlistOnly = {ID_LEFTMENU_RENAMETHISPLAYLIST, ID_LEFTMENU_DELETETHISPLAYLIST,
                                           ID_LEFTMENU_EXPORTTHISPLAYLIST, ID_LIBRARY_BURNPLAYLIST,
                                           ID_LEFTMENU_RUNBATCHPROCESSINGONTHISPLAYLIST};
  QWidget* viewport = Tree()->viewport();
  for (QTreeWidgetItem* node : {Tree()->LibraryNode(), PlaylistNode("Mix")}) {
    const bool onPlaylist = node == PlaylistNode("Mix");
    SCOPED_TRACE(node->text(0).toStdString());
    const std::vector<QAction*> entries = RightClick(viewport, Tree()->visualItemRect(node).center());
    EXPECT_EQ(Tree()->currentItem(), node) << "the click selects the node";
    EXPECT_EQ(LiveIds(entries), TableIds(IDR_LIBRARY_TREE_POPUP));
    for (const auto& [id, enabled] : States(entries)) EXPECT_EQ(enabled, onPlaylist || !playlistOnly.count(id)) << id;
  }
  // Its own text for Add File; the rest as the table gives them.
  const std::vector<QAction*> entries = RightClick(viewport, Tree()->visualItemRect(PlaylistNode("Mix")).center());
  for (QAction* a : entries)
    if (a->data().toUInt() == ID_FILE_ADDFILETOLIBRARY) {
      EXPECT_EQ(a->text().toStdString(), "Add a File to the Library");
    }

  // Each entry once, on the playlist (dialogs cancelled, the deletion's question answered No).
  DialogCanceller canceller;
  const std::vector<unsigned> ids = TableIds(IDR_LIBRARY_TREE_POPUP);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == 0) continue;
    SCOPED_TRACE(ids[i]);
    if (ids[i] == ID_LEFTMENU_DELETETHISPLAYLIST) m_boxes.Answer({platform::IDNO});
    RightClick(viewport, Tree()->visualItemRect(PlaylistNode("Mix")).center(), [&](QMenu* popup) {
      QAction* action = popup->actions().at(static_cast<int>(i));
      EXPECT_TRUE(action->isEnabled());
      Choose(popup, action);
    });
    QApplication::processEvents();
  }
  EXPECT_EQ(m_shell.batches, std::vector<std::string>{"Mix"});
  EXPECT_EQ(m_shell.burns, 1);
  EXPECT_NE(PlaylistNode("Mix"), nullptr) << "No kept the playlist";
}

// Close, from the bar's menu, closes the library's window.
TEST_F(LibraryMenusTest, CloseFromTheMenuClosesTheWindow) {
  Open();
  QMdiArea area;
  QMdiSubWindow* sub = area.addSubWindow(m_frame.data());
  sub->setAttribute(Qt::WA_DeleteOnClose);
  area.show();
  QPointer<QMdiSubWindow> window(sub);
  QMenu* menu = LibraryMenu();
  emit menu->aboutToShow();
  QAction* close = menu->findChild<QAction*>(QString("ID_%1").arg(ID_FILE_CLOSE));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text().toStdString(), "Close VX Tune Library");
  ASSERT_TRUE(close->isEnabled());
  close->trigger();
  EXPECT_FALSE(sub->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(m_frame.isNull());
}

#include "LibraryMenus_test.moc"
