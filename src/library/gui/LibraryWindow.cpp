/*
 * Ties the library document to its window of tree and track list and to the commands that act on
 * them. The document loads the database, the frame passes it to the list when it is built, and
 * from then on the document reaches list and tree through its frame, which may still be null. A
 * menu action sends its id to the document, which runs the handler mapped for it; each opening
 * menu asks the document for the actions' states. Closing saves the database first and stops
 * playback only if the close may go on.
 */
#include "library/gui/LibraryWindow.h"
#include "library/gui/LibraryWindowParts.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "cd/CdAudioReader.h"
#include "cd/CdReader.h"
#include "devices/RecordDialogInterface.h"
#include "library/LibraryDocument.h"
#include "library/LibraryPlaylists.h"
#include "library/LibraryText.h"
#include "library/TuneDatabaseFile.h"
#include "library/XMLPlayList.h"
#include "library/gui/LibraryDialogs.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/PreferencePages.h"
#include "resources/ids/document.h"
#include "resources/Commands.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "resources/ids/commands.h"
#include "settings/VxGlobals.h"
#include "ui/ListControls.h"
#include "ui/SmallControls.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace libgui {

namespace fs = std::filesystem;

namespace {
// The position in this table is the column number used by kColumnValues, CellText and the stored
// layout, so a change of order has to be made in all of them.
const char* const kColumnDefaults[kColumnCount] = {"Title",  "Artist", "Album",  "Genre", "Filename",
                                                   "Path",   "Track#", "Length", "Type",  "Modified Date"};
// The profile entry that holds the user's own title for a column. A null marks a column whose
// title cannot be changed, and ColumnTitle then gives the default.
const char* const kColumnValues[kColumnCount] = {"TitleCol", "ArtistCol", "AlbumCol", "GenreCol", nullptr,
                                                 nullptr,    "TrackCol",  nullptr,    nullptr,    nullptr};
}  // namespace

// Read from the settings at each call, so a folder changed in the preferences counts from the next
// use on.
std::string LibraryFolder() { return GetGlobals().TuneDBPath; }
void StatusId(unsigned id) { platform::ShowStatusText(platform::LoadString(id)); }
ui::DroppedTrack AsDropped(const TuneRecord& r) { return {r.Path, r.FileName, r.Title, r.Artist, r.Album}; }
int TransportState() {
  ITransport* t = TransportInstance();
  // No transport counts as stopped, so callers can compare the state without a null test.
  return t ? t->GetState() : kTransportStopped;
}

QMenu* BuildLibraryMenu(unsigned menuId, CVXPlaylistDoc* document, QWidget* parent) {
  // Turns a menu table into a QMenu owned by the parent. The handlers keep the plain document
  // pointer, so the document must outlive the menu or be null, in which case the actions do
  // nothing and are greyed.
  const std::vector<resources::MenuItem>& items = resources::Menu(menuId);
  auto* menu = new QMenu(parent);
  menu->setObjectName(QString("Menu%1").arg(menuId));
  for (const resources::MenuItem& item : items) {
    // An entry at depth 0 names the menu itself and becomes its title, which the frame also shows
    // on the menu button.
    if (item.depth == 0) {
      menu->setTitle(QString::fromUtf8(item.text ? item.text : ""));
      continue;
    }
    if (item.id == 0) {
      menu->addSeparator();
      continue;
    }
    // The table's own text wins; an entry without one takes the command's text, and an empty
    // string if that is missing too.
    const char* text = item.text && *item.text ? item.text : resources::CommandText(item.id);
    QAction* action = menu->addAction(QString::fromUtf8(text ? text : ""));
    action->setObjectName(QString("ID_%1").arg(item.id));
    action->setData(item.id);
    // An update handler may replace the text for one opening of the menu. The original is kept
    // here so that the next opening can put it back.
    action->setProperty("tableText", action->text());
    // The id is captured by value, since the handler runs long after the loop has ended.
    QObject::connect(action, &QAction::triggered, menu, [document, id = item.id] {
      if (document) document->OnCmdMsg(id);
    });
  }
  // The states are asked when the menu opens: greyed where nothing answers or the state forbids.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, document] {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      ui::CCmdUI state(action->data().toUInt());
      const bool answered = document && document->OnUpdateCmdUI(state);
      action->setEnabled(answered && state.m_enabled);
      // An action can be ticked only if its handler gave a check state. Pause gives one and
      // becomes checkable; an action without one is shown plain.
      action->setCheckable(state.m_checked.has_value());
      if (state.m_checked) action->setChecked(*state.m_checked);
      action->setText(state.m_text ? QString::fromStdString(*state.m_text) : action->property("tableText").toString());
    }
  });
  return menu;
}

// ---------------------------------------------------------------- pure parts

std::string LocalTimeText(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // A time that cannot be converted gives an empty cell instead of text made from an unfilled
  // structure.
  if (!localtime_r(&t, &local)) return {};
  char text[64] = {};
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return text;
}

std::string CellText(const TuneRecord& r, int column) {
  // The numbers are the positions in kColumnDefaults. A number outside the table gives "unknown".
  switch (column) {
    case 0: return r.Title;
    case 1: return r.Artist;
    case 2: return r.Album;
    case 3: return r.Genre;
    case 4: return r.FileName;
    case 5: return r.Path;
    case 6: return std::to_string(r.TrackNum);
    case 7: {
      char text[32];
      // The length is in seconds and minutes are not folded into hours: 185 gives "3:05" and 3725
      // gives "62:05".
      std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(r.Length / 60),
                    static_cast<long long>(r.Length % 60));
      return text;
    }
    case 8: return r.Type;
    case 9: return LocalTimeText(r.Modified);
    default: return "unknown";
  }
}

std::string ColumnTitle(int column) {
  if (column < 0 || column >= kColumnCount) return {};
  // Columns with a profile entry show the user's title, or the default while none is stored.
  if (const char* value = kColumnValues[column])
    return platform::GetProfileString(kTuneSection, value, kColumnDefaults[column]);
  return kColumnDefaults[column];
}

namespace {
std::optional<std::vector<int>> ReadInts(const char* entry, int count) {
  const auto bytes = platform::GetProfileBinary(kColumnSection, entry);
  // Data of any other size is refused, so the loop below cannot read past its end: ten columns
  // need exactly 40 bytes.
  if (!bytes || bytes->size() != static_cast<size_t>(count) * 4) return std::nullopt;
  std::vector<int> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const uint8_t* b = bytes->data() + i * 4;
    // Put together lowest byte first, whatever the machine's own order: the bytes 0x2C, 0x01, 0, 0
    // give 300. WriteInts must keep the same order.
    out[static_cast<size_t>(i)] = static_cast<int>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                                   uint32_t(b[3]) << 24);
  }
  return out;
}
void WriteInts(const char* entry, const std::vector<int>& values) {
  std::vector<uint8_t> bytes;
  // The value is made unsigned before the shift, so a negative number is split into its four bytes
  // without relying on how signed values shift.
  for (int v : values)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
  platform::WriteProfileBinary(kColumnSection, entry, bytes);
}
}  // namespace

std::optional<ColumnLayout> ReadColumnLayout(int count) {
  // A layout is taken whole or not at all. A different column count, as after a column is added,
  // or a missing entry gives nullopt, so the caller has to fall back on its own layout.
  if (platform::GetProfileInt(kColumnSection, "Column Count", 0) != count) return std::nullopt;
  ColumnLayout layout;
  auto order = ReadInts("Column Order", count);
  if (!order) return std::nullopt;
  std::vector<bool> seen(static_cast<size_t>(count), false);
  for (int v : *order) {
    // Count values, each in range and none twice, can only be a full ordering of the columns. For
    // three columns {2, 0, 1} passes, while {2, 0, 2} and {1, 2, 3} are refused.
    if (v < 0 || v >= count || seen[static_cast<size_t>(v)]) return std::nullopt;
    seen[static_cast<size_t>(v)] = true;
  }
  auto widths = ReadInts("Column Width", count);
  if (!widths) return std::nullopt;
  // A width under the floor is raised to it; it is no reason to drop the rest of the layout.
  for (int& w : *widths) w = std::max(w, ui::kMinColumnWidth);
  auto visible = ReadInts("Column Visible", count);
  if (!visible) return std::nullopt;
  return ColumnLayout{*order, *widths, *visible};
}

void WriteColumnLayout(const ColumnLayout& layout) {
  // The count comes from the order alone, and ReadColumnLayout expects widths and visible to have
  // the same length. The three vectors must therefore be of equal size, or the stored layout is
  // refused later.
  platform::WriteProfileInt(kColumnSection, "Column Count", static_cast<int>(layout.order.size()));
  WriteInts("Column Order", layout.order);
  WriteInts("Column Width", layout.widths);
  WriteInts("Column Visible", layout.visible);
}

int PermilleAt(int x, int left, int right) {
  // An empty or reversed range gives 0 and keeps the division below from dividing by zero.
  if (right <= left) return 0;
  // Maps a point between the edges to 0 to 1000, and a point outside to the nearer end. With edges
  // 100 and 300, x = 150 gives 1000 * 50 / 200 = 250.
  return std::clamp(1000 * (x - left) / (right - left), 0, 1000);
}

std::optional<int> PlayPermille(uint32_t position, uint32_t total) {
  // With no length there is no position to show, which is kept apart from 0, the start of the
  // file.
  if (total == 0) return std::nullopt;
  // Worked out in floating point, as 1000 times a large position would overflow 32 bits. A
  // position past the end is held at 1000.
  return static_cast<int>(std::min(1000.0, 1000.0 * position / total));
}

std::string RateText(const TuneRecord& r) {
  char text[32];
  // For these two types the field is shown as a bit rate, so 192000 gives "192kbps". Other types
  // show a sample rate padded to five characters, so 44100 gives " 44.1kHz".
  if (platform::EqualsNoCase(r.Type, "mp3") || platform::EqualsNoCase(r.Type, "wma"))
    std::snprintf(text, sizeof text, "%dkbps", r.SampleRate / 1000);
  else
    std::snprintf(text, sizeof text, "%5.1fkHz", r.SampleRate / 1000.0);
  return text;
}

// ---------------------------------------------------------------- frame

CSplitChildFrame::CSplitChildFrame(CVXPlaylistDoc* document, QWidget* parent) : ui::CView(document, parent) {
  setObjectName("LibraryWindow");
  setWindowTitle("VX Tune Library");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_bar = new CSearchBar(this);
  layout->addWidget(m_bar);
  m_splitter = new QSplitter(Qt::Horizontal, this);
  // The document is told of its frame before the panes are built, since list and tree find each
  // other through the document.
  document->SetFrame(this);
  // The list takes over the database the document loaded. It is built before the tree but added to
  // the splitter after it, so the tree stands on the left.
  m_right = new CRightView(document, document->Shell(), document->TakeDatabase(), nullptr);
  m_left = new CLeftView(document, document->Shell(), m_splitter);
  m_splitter->addWidget(m_left);
  m_splitter->addWidget(m_right);
  // Extra width goes to the list when the window grows, and the tree keeps its own.
  m_splitter->setStretchFactor(1, 1);
  // Neither pane can be dragged away: the tree keeps a few letters of its names, the list a few columns.
  const int letter = fontMetrics().averageCharWidth();
  m_splitter->setChildrenCollapsible(false);
  m_left->setMinimumWidth(8 * letter);
  m_right->setMinimumWidth(24 * letter);
  // A tree wide enough for its names at the window's font (a long playlist name aside) unless the
  // user chose a width.
  const int fallback = std::max(150, std::min(m_left->NamesWidth(), 40 * letter));
  // With letters 7 pixels wide and names needing 320, the fallback is the smaller of 320 and 280,
  // so 280, and never under 150. A stored width replaces it but is raised to at least 40.
  const int left = std::max(40, platform::GetProfileInt(kMainSection, "TLLeftSize", fallback));
  // The two numbers are shares: the splitter scales them to the width it really has.
  m_splitter->setSizes({left, 600});
  layout->addWidget(m_splitter, 1);
  m_right->SetBar(m_bar);
  // CD tracks in the list are played through the tree's reader. The sequencer gets a pointer to a
  // player the tree owns, so it must not be used after the tree is gone.
  m_right->Sequencer()->CdPlayer = m_left->CdPlayer();
  // This selection runs the tree's OnSelection, which fills the list for the first time, so both
  // panes and the bar have to be in place.
  m_left->setCurrentItem(m_left->AllSongsNode());
  // The library's commands, in the menu at the bar's left end.
  auto* menuButton = new QToolButton(m_bar);
  menuButton->setObjectName("LibraryMenu");
  auto* menu = BuildLibraryMenu(IDR_LIBRARYTYPE, document, menuButton);
  menuButton->setText(menu->title());
  menuButton->setPopupMode(QToolButton::InstantPopup);
  menuButton->setMenu(menu);
  // The style draws the menu's arrow inside the button, over its text unless there is room for it.
  menuButton->setMinimumWidth(menuButton->sizeHint().width() +
                              menuButton->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, menuButton));
  m_bar->InsertAtStart(menuButton);
  connect(m_bar, &CSearchBar::go, this, [this](const QString& text) { m_right->Controller().Search(text.toStdString()); });
  connect(m_bar, &CSearchBar::seek, this, [this](int permille) { OnSeek(permille); });
  connect(m_bar->ShuffleButton(), &QPushButton::toggled, this, [this](bool on) { m_right->SetShuffle(on); });
  connect(m_bar->ControlCenterBox(), &QCheckBox::toggled, this, [this](bool on) { m_right->SetAudioControlCenter(on); });
}

void CSplitChildFrame::showEvent(QShowEvent* event) {
  ui::CView::showEvent(event);
  // The placing is done at the first show alone, so that hiding and showing the window later keeps
  // the size the user gave it.
  if (m_placed) return;
  m_placed = true;
  // The library is browsed at length: it opens over the whole of the program's window area, where
  // its bar, its tree's names and rows of its list fit at any font, not at an audio window's size.
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  QMdiArea* area = sub ? sub->mdiArea() : nullptr;
  // Outside a window area there is nothing to fill, and a maximized or tabbed window gets its size
  // from the area.
  if (!area || sub->isMaximized() || area->viewMode() == QMdiArea::TabbedView) return;
  sub->setGeometry(QRect(QPoint(0, 0), area->viewport()->size()));
}

CSplitChildFrame::~CSplitChildFrame() {
  // The body runs before Qt deletes the child widgets, so list, tree and CD player still exist
  // while playback is stopped.
  m_right->StopPlayback();
  // What the library hid comes back once it is gone.
  m_right->Shell().LibraryActive(false);
  // Stored under the entry the constructor reads, so the tree opens at this width next time.
  if (!m_splitter->sizes().isEmpty()) platform::WriteProfileInt(kMainSection, "TLLeftSize", m_splitter->sizes().front());
}

void CSplitChildFrame::OnSeek(int permille) {
  ITransport* t = TransportInstance();
  // The shell's seek moves within the file that plays, so a CD track, or a transport that does
  // nothing, ignores the slider.
  if (!t || !t->IsPlayingOrRecording() || m_right->IsPlayingCdTrack()) return;
  m_right->Shell().SeekPermille(permille);
}

ui::IndicatorSource CSplitChildFrame::GetIndicatorSource() const {
  ui::IndicatorSource s;
  s.kind = ui::ViewKind::Library;
  const TuneRecord r = m_right->Controller().SelectedTrack();
  s.trackFile = r.FileName;
  // A negative rate is raised to 0 first; cast straight to unsigned, -1 would become 4294967295.
  s.trackRate = static_cast<uint32_t>(std::max(r.SampleRate, 0));
  // With no track selected the text stays empty instead of reading "0.0kHz".
  s.trackRateText = r.FileName.empty() ? std::string() : RateText(r);
  s.trackBits = r.Bits;
  s.trackSeconds = static_cast<int>(r.Length);
  return s;
}

void CSplitChildFrame::OnActivateView(bool activate, ui::CView*, ui::CView*) {
  m_right->Shell().LibraryActive(activate);
}

// ---------------------------------------------------------------- document

CVXPlaylistDoc::CVXPlaylistDoc(ILibraryShell& shell) : m_shell(shell) { MapLibraryCommands(); }

std::string CVXPlaylistDoc::GetTitle() const { return platform::LoadString(IDS_LIBRARY_TITLE); }

void CVXPlaylistDoc::SetDatabasePath() { SetPathName(library::LibraryDatabasePath(LibraryFolder())); }

bool CVXPlaylistDoc::OnOpenDocument(const std::string& path) {
  StatusId(IDS_LIBRARY_LOADING);
  // The database waits here until the frame takes it for the list, so opening has to come before
  // the window is made.
  m_loaded = std::make_unique<TuneDatabase>();
  std::error_code ec;
  // A missing file is no failure: the database stays empty and the path is kept for the save at
  // closing. The error code keeps the test from throwing, and a test that fails counts as a
  // missing file.
  if (fs::exists(path, ec)) {
    m_loaded->Load(path);
    // A file there that cannot be read is named with its cause; the user may start anew.
    library::OfferNewLibrary(*m_loaded, path);
  }
  SetPathName(path);
  StatusId(IDS_READY);
  return true;
}

bool CVXPlaylistDoc::SaveModified() {
  // Playback is stopped after the close is agreed, so a refused close leaves the music playing.
  if (!QueryClose()) return false;
  FinishClose();
  return true;
}

void CVXPlaylistDoc::FinishClose() {
  if (CRightView* list = GetRightView()) list->StopPlayback();
}

bool CVXPlaylistDoc::QueryClose() {
  CRightView* list = GetRightView();
  if (!list) return true;
  // A database at work must not be saved or closed under it, so the close is refused and can be
  // tried again.
  if (list->Database().IsBusy()) return false;
  StatusId(IDS_LIBRARY_SAVING);
  const library::LibrarySaveOutcome outcome = library::SaveLibraryOnClose(list->Database(), GetPathName());
  StatusId(IDS_READY);
  // The user wants another place for the library. The path is taken anew from the settings after
  // the preferences return, and the window stays open so that the next close saves there.
  if (outcome == library::LibrarySaveOutcome::ChooseNewLocation) {
    m_shell.ShowPreferences(resources::kTuneLibraryPage);
    SetDatabasePath();
    return false;
  }
  return true;
}

CRightView* CVXPlaylistDoc::GetRightView() const { return m_frame ? m_frame->Right() : nullptr; }
CLeftView* CVXPlaylistDoc::GetLeftView() const { return m_frame ? m_frame->Left() : nullptr; }

std::string CVXPlaylistDoc::GetSelectedTunePath() const {
  return GetRightView() ? GetRightView()->Controller().GetSelectedTunePath() : std::string();
}

void CVXPlaylistDoc::RefreshPlaylistTree() {
  if (CLeftView* tree = GetLeftView()) {
    tree->FillPlaylists();
    tree->update();
  }
}

void CVXPlaylistDoc::SelectPlaylist(const std::string& name) {
  if (CLeftView* tree = GetLeftView()) tree->SelectPlaylist(name);
}
void CVXPlaylistDoc::OpenPlaylist(const std::string& name) {
  // Shows the playlist in the list and leaves the tree's selection as it is, unlike
  // SelectPlaylist, which goes through the tree.
  if (CRightView* list = GetRightView()) list->Controller().ShowPlaylist(name);
}
void CVXPlaylistDoc::AddTracksToPlaylist(const std::string& name) {
  if (CRightView* list = GetRightView()) list->Controller().AddSelectionToPlaylist(name);
}

void CVXPlaylistDoc::EnableCdAccess(bool enable) {
  CRightView* list = GetRightView();
  // The list's playback ends before the tree lets go of the drives, so that the sequencer does not
  // go on with a track whose drive is gone. File playback is left alone.
  if (!enable && list && list->IsPlayingCdTrack()) list->StopPlayback();
  if (CLeftView* tree = GetLeftView()) tree->EnableCdDrives(enable);
}

std::vector<ui::DroppedTrack> CVXPlaylistDoc::SelectedTracks() const {
  std::vector<ui::DroppedTrack> out;
  if (CRightView* list = GetRightView())
    for (int r : list->SelectedRows()) out.push_back(AsDropped(list->Database().GetTune(r)));
  return out;
}

std::vector<ui::DroppedTrack> CVXPlaylistDoc::ShownTracks() const {
  std::vector<ui::DroppedTrack> out;
  if (CRightView* list = GetRightView())
    for (int r = 0; r < list->Database().RowCount(); ++r) out.push_back(AsDropped(list->Database().GetTune(r)));
  return out;
}

QMdiSubWindow* CVXPlaylistDoc::SubWindow() const {
  // The frame sits at some depth inside its window, so the parents are climbed until one fits. The
  // result is null without a frame or outside a window area, and Close is then greyed.
  for (QWidget* w = m_frame; w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
  return nullptr;
}

void CVXPlaylistDoc::MapLibraryCommands() {
  // Every command of the library's menu and context menus, each row an action with the ids that
  // name it in the bar's menu and the context menus, greyed where the list's selection or the
  // tree's node gives it nothing to act on.
  using Controller = library::LibraryController;
  // These helpers wrap a member function as a command that looks up the view when it runs. The
  // mapping is done in the document's constructor, where no frame and no view exist yet.
  auto list = [this](void (CRightView::*op)()) -> std::function<void()> {
    return [this, op] {
      if (CRightView* v = GetRightView()) (v->*op)();
    };
  };
  auto controller = [this](void (Controller::*op)()) -> std::function<void()> {
    return [this, op] {
      if (CRightView* v = GetRightView()) (v->Controller().*op)();
    };
  };
  // The selected node is tested again when the command runs, and its name is read at that moment,
  // so the command acts on the present selection.
  auto onPlaylist = [this](void (Controller::*op)(const std::string&)) -> std::function<void()> {
    return [this, op] {
      if (GetLeftView() && GetRightView() && GetLeftView()->PlaylistSelected())
        (GetRightView()->Controller().*op)(GetLeftView()->SelectedPlaylist());
    };
  };
  auto tree = [this](void (CLeftView::*op)()) -> std::function<void()> {
    return [this, op] {
      if (CLeftView* t = GetLeftView()) (t->*op)();
    };
  };
  // What a command needs before it is enabled. Nothing means the loop below maps no state handler
  // for it; some of those get one of their own further down.
  enum class Needs { Nothing, Selection, Playlist };
  struct Action {
    std::vector<unsigned> ids;
    Needs needs;
    std::function<void()> run;
  };
  const Action actions[] = {
      {{ID_FILE_ADDFILETOLIBRARY}, Needs::Nothing, controller(&Controller::AddFiles)},
      {{ID_FILE_ADDFOLDERTOLIBRARY}, Needs::Nothing, list(&CRightView::AddFolder)},
      {{ID_LIBRARY_IMPORTPLAYLIST, ID_LIBRARY_IMPORTPLAYLIST2}, Needs::Nothing, controller(&Controller::ImportPlaylists)},
      {{ID_LIBRARY_NEWPLAYLIST, ID_LIBRARY_NEWEMPTYPLAYLIST, ID_LEFTMENU_CREATENEWPLAYLIST}, Needs::Nothing,
       controller(&Controller::CreatePlaylist)},
      {{ID_LIBRARY_SHOWSTATISTICS}, Needs::Nothing, [this] {
         CVXTunesStats dialog(GetRightView() ? &GetRightView()->Database() : nullptr, GetRightView());
         dialog.DoModal();
       }},
      {{ID_LIBRARY_CHECKTRACKS}, Needs::Nothing, [this] {
         StatusId(IDS_LIBRARY_CHECKING_TRACKS);
         if (CRightView* v = GetRightView()) {
           v->Controller().FindMissingFiles();
           v->setFocus();
         }
         StatusId(IDS_READY);
       }},
      // The playlist named "none" is selected in the tree, which shows it in the list.
      {{ID_LIBRARY_ADDFILESTOPLAYLIST}, Needs::Nothing, [this] { SelectPlaylist(kAddFilesPlaylistName); }},
      {{ID_EDIT_SELECTALL}, Needs::Nothing, list(&CRightView::selectAll)},
      {{ID_FILE_CLOSE}, Needs::Nothing, [this] {
         if (QMdiSubWindow* sub = SubWindow()) sub->close();
       }},
      // The selected tracks.
      {{ID_LIBRARY_PLAYLISTFROMSELECTION, ID_PLAYLIST_CREATEFROMSELECTED}, Needs::Selection,
       controller(&Controller::CreatePlaylistFromSelection)},
      {{ID_LIBRARY_REMOVETRACK, ID_PLAYLIST_REMOVETRACKS}, Needs::Selection, controller(&Controller::RemoveSelectedTracks)},
      {{ID_LIBRARY_TRACKPROPERTIES, ID_PLAYLIST_PROPERTIES}, Needs::Selection, controller(&Controller::ShowTrackProperties)},
      {{ID_LIBRARY_EDITTRACK, ID_PLAYLIST_EDITTHISTRACK}, Needs::Selection, list(&CRightView::EditTrack)},
      {{ID_LIBRARY_PLAYTRACKS, ID_PLAYLIST_PLAYTRACK}, Needs::Selection, list(&CRightView::PlaySelected)},
      {{ID_PLAYLIST_OPENFOLDER}, Needs::Selection, controller(&Controller::OpenSelectedFolder)},
      {{ID_PLAYLIST_BURNSELECTEDTRACKS}, Needs::Selection, list(&CRightView::BurnSelection)},
      // The playlist selected in the tree.
      {{ID_LEFTMENU_RENAMETHISPLAYLIST}, Needs::Playlist, onPlaylist(&Controller::RenamePlaylist)},
      {{ID_LEFTMENU_DELETETHISPLAYLIST}, Needs::Playlist, onPlaylist(&Controller::DeletePlaylist)},
      {{ID_LEFTMENU_EXPORTTHISPLAYLIST, ID_LIBRARY_EXPORTPLAYLIST}, Needs::Playlist, onPlaylist(&Controller::ExportPlaylist)},
      {{ID_LEFTMENU_RUNBATCHPROCESSINGONTHISPLAYLIST}, Needs::Playlist, tree(&CLeftView::RunBatch)},
      {{ID_LIBRARY_BURNPLAYLIST}, Needs::Playlist, tree(&CLeftView::BurnPlaylist)},
      // Playback: Stop, the next and previous track; Pause (and Space) pauses and resumes what
      // plays; the skips move within it.
      // Stop ends a recording as the recording window's Stop does, so that its take is finished
      // and the window shows it stopped.
      {{ID_STOP_FILE}, Needs::Nothing, [this] {
         IRecordDialog* recorder = RecordDialogInstance();
         if (recorder && CRightView::RecordingReason())
           recorder->StopTransport();
         else if (CRightView* v = GetRightView())
           v->StopPlayback();
       }},
      {{ID_FAST_FORWARD_TO_END}, Needs::Nothing, list(&CRightView::PlayNext)},
      {{ID_REWIND_FILE}, Needs::Nothing, list(&CRightView::PlayPrevious)},
      {{ID_PAUSE_FILE, ID_PLAY_STOP}, Needs::Nothing, list(&CRightView::PauseOrResume)},
      {{ID_SKIP_BACK}, Needs::Nothing, list(&CRightView::SkipBack)},
      {{ID_FAST_FORWARD}, Needs::Nothing, list(&CRightView::SkipForward)},
  };
  // The ids of one row share one action, so the same command in the bar's menu and in a context
  // menu cannot drift apart.
  for (const Action& action : actions)
    for (unsigned id : action.ids) {
      MapCommand(id, action.run);
      // The two play commands are left out here because they get a handler below that also asks
      // whether a recording holds the device.
      if (action.needs == Needs::Selection && id != ID_LIBRARY_PLAYTRACKS && id != ID_PLAYLIST_PLAYTRACK)
        MapUpdate(id, [this](ui::CCmdUI& ui) { ui.Enable(GetRightView() && !GetRightView()->SelectedRows().empty()); });
      if (action.needs == Needs::Playlist)
        MapUpdate(id, [this](ui::CCmdUI& ui) { ui.Enable(GetLeftView() && GetLeftView()->PlaylistSelected()); });
    }

  // Greyed, with the reason, while the library folder holds no playlist named "none".
  MapUpdate(ID_LIBRARY_ADDFILESTOPLAYLIST, [](ui::CCmdUI& ui) {
    // The folder is read at each update, so a playlist made or deleted meanwhile counts at once.
    // The longer text lasts for one opening, as the menu puts its table text back when none is
    // set.
    const bool exists = library::PlaylistNameTaken(library::PlaylistNames(LibraryFolder()), kAddFilesPlaylistName);
    ui.Enable(exists);
    if (!exists)
      ui.SetText(resources::CommandMenuText(ID_LIBRARY_ADDFILESTOPLAYLIST) + " (no playlist named \"" +
                 kAddFilesPlaylistName + "\")");
  });
  MapUpdate(ID_FILE_CLOSE, [this](ui::CCmdUI& ui) { ui.Enable(SubWindow() != nullptr); });
  // Select All selects the list's rows: a list with none (an empty playlist, an empty library)
  // gives it nothing to select.
  MapUpdate(ID_EDIT_SELECTALL, [this](ui::CCmdUI& ui) {
    const CRightView* v = GetRightView();
    const bool rows = v && v->Database().RowCount() > 0;
    ui.Enable(rows);
    if (!rows) ui.SetReason("The list holds no track to select");
  });
  MapCommand(ID_TRACK_IDENTIFY, [this] { OpenTrackIdentify(GetSelectedTunePath(), GetRightView()); });
  MapUpdate(ID_TRACK_IDENTIFY, [this](ui::CCmdUI& ui) { UpdateTrackIdentifyCommand(ui, GetSelectedTunePath()); });
  for (unsigned id : {ID_PAUSE_FILE, ID_PLAY_STOP})
    MapUpdate(id, [](ui::CCmdUI& ui) {
      const bool can = CRightView::CanPause();
      ui.Enable(can);
      // The tick stands for paused playback. A paused recording is another state and gets no tick,
      // but a reason that points to its own window.
      ui.SetCheck(TransportState() == kTransportPaused);
      if (!can)
        ui.SetReason(TransportState() == kTransportRecordPaused
                         ? "The recording is paused: the recording window's Rec goes on with it"
                         : "Nothing plays or records: there is nothing to pause");
    });
  // Rewind File goes back to the track before the one played last: greyed, saying why, until one
  // has played.
  MapUpdate(ID_REWIND_FILE, [this](ui::CCmdUI& ui) {
    const CRightView* v = GetRightView();
    const char* recording = CRightView::RecordingReason();
    // A recording blocks the command even when there is a previous track, and its reason is the
    // one given, as it is the nearer obstacle.
    const bool can = v && v->Sequencer()->HasPrevious() && !recording;
    ui.Enable(can);
    if (!can) ui.SetReason(recording ? recording : "No track of the list has played: there is no track before it to go back to");
  });
  // The next track, and the selected ones, cannot play while a recording holds the device.
  // Fast Forward to End plays the track after the one played last: past the list's last row (or
  // with no row) it has none to play, and is greyed saying why.
  MapUpdate(ID_FAST_FORWARD_TO_END, [this](ui::CCmdUI& ui) {
    const CRightView* v = GetRightView();
    const char* recording = CRightView::RecordingReason();
    // The repeat setting is passed in at each update, so a change in the preferences takes effect
    // without reopening the window.
    const bool can = v && v->Sequencer()->HasNext(GetGlobals().RepeatPlayback != 0) && !recording;
    ui.Enable(can);
    if (!can) ui.SetReason(recording ? recording : "The list has no track after the one played last");
  });
  for (unsigned id : {ID_LIBRARY_PLAYTRACKS, ID_PLAYLIST_PLAYTRACK})
    MapUpdate(id, [this](ui::CCmdUI& ui) {
      const char* recording = CRightView::RecordingReason();
      // Needs a selection and no recording. Only the recording is explained; an empty selection
      // just greys the command.
      ui.Enable(GetRightView() && !GetRightView()->SelectedRows().empty() && !recording);
      if (recording) ui.SetReason(recording);
    });
  for (unsigned id : {ID_SKIP_BACK, ID_FAST_FORWARD})
    MapUpdate(id, [](ui::CCmdUI& ui) {
      const bool can = CRightView::CanSkip();
      ui.Enable(can);
      // The recording's reason is fetched in the condition, but the branch depends on can alone.
      if (const char* recording = CRightView::RecordingReason(); !can)
        ui.SetReason(recording ? recording : "No track plays: there is nothing to skip within");
    });
  // The main Play command plays the library's tracks while the library is active; it stops them
  // while something plays. With nothing playing and no track in the list it has nothing to do.
  MapUpdate(ID_PLAY_FILE, [this](ui::CCmdUI& ui) {
    const int s = TransportState();
    // Play turns into a stop while this holds, which the tick shows.
    const bool sounding = s == kTransportPlaying || s == kTransportRecording;
    ui.SetCheck(sounding);
    const CRightView* v = GetRightView();
    // Over a paused recording Play would have nothing it may do: the recording window's Rec goes on
    // with the take, its Stop ends it.
    const bool recordPaused = s == kTransportRecordPaused;
    // What sounds can be stopped even with an empty list, so the row count matters only when
    // nothing plays: stopped with no rows is greyed, playing with no rows is not.
    const bool canPlay = !recordPaused && (sounding || g_Busy || (v && v->Database().RowCount() > 0));
    ui.Enable(canPlay);
    if (!canPlay) ui.SetReason(recordPaused ? CRightView::RecordingReason() : "The list holds no track to play");
  });
  MapCommand(ID_PLAY_FILE, [this] {
    CRightView* v = GetRightView();
    if (!v) return;
    const int state = TransportState();
    IRecordDialog* recorder = RecordDialogInstance();
    // The order of the tests matters: a recording goes to its own window first, so that the take
    // is finished there. Without that window a recording falls to the next branch and is stopped
    // like playback.
    if ((state == kTransportRecording || state == kTransportLive) && recorder)
      recorder->StopTransport();  // a recording stops as its window's Stop stops it
    else if (state == kTransportPlaying || state == kTransportRecording || g_Busy)
      v->StopPlayback();
    else
      v->PlaySelected();
  });
}

// ---------------------------------------------------------------- registration

void RegisterLibraryWindows(ui::CDocTemplate* libraryTemplate, std::shared_ptr<ILibraryShell> shell) {
  // The maker holds a share of the shell, which keeps it alive as long as the template keeps the
  // maker. Documents get a plain reference, so they must not outlive it.
  if (libraryTemplate)
    libraryTemplate->SetMakers([shell] { return std::make_unique<CVXPlaylistDoc>(*shell); },
                               [](ui::CDocument* doc) -> ui::CView* {
                                 auto* library = dynamic_cast<CVXPlaylistDoc*>(doc);
                                 // A document of another class gets no view instead of a wrongly
                                 // cast one.
                                 return library ? new CSplitChildFrame(library) : nullptr;
                               });
  // Installed even when no template is given, since it does not depend on one.
  InstallVersionCheckDialog();
}

}  // namespace libgui
