/*
 * Builds the library window's dialogs and progress windows: playlist name, track properties,
 * column titles, statistics, version check and track identification. Each dialog constructor lays
 * out its controls under numeric ids, OnInitDialog fills them, and OnOK reads them back, either
 * through DoDataExchange or directly by id, before it stores anything or closes. Genre list and
 * column titles live in the profile, so they outlast the dialogs. The two network queries run on
 * detached threads and post their results back to the GUI thread, where the widgets are touched
 * and the wait cursor is taken off again.
 */
#include "library/gui/LibraryDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>
#include <set>
#include <thread>

#include "library/ServiceSettings.h"
#include "library/TuneDatabase.h"
#include "library/VersionCheck.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "platform/Text.h"
#include "resources/ids/common.h"
#include "settings/VxGlobals.h"
#include "ui/CmdTarget.h"
#include "ui/ProgressDlg.h"

namespace libgui {

namespace fs = std::filesystem;

namespace {
// Profile sections: the first holds the genre list, the second the column titles of kTitleValues.
constexpr const char* kMainSection = "VEXOR64";
constexpr const char* kTuneSection = "TuneDB";

// The leading stretch takes the spare width, so the buttons sit at the right in the order given.
// The row is returned without a parent; the caller has to add it to a layout, which then owns it.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

// Zero stands for "not set" and is shown as an empty field; NumberOf turns the empty field back
// into 0, so an untouched blank survives the round trip.
std::string NumberText(int value) { return value ? std::to_string(value) : std::string(); }
// Text that does not start with a number, or whose number is too large for an int, gives -1, so
// callers can reject bad input and negative numbers with the same "< 0" test. For example "" gives
// 0, "1999" gives 1999 and "abc" gives -1.
int NumberOf(const std::string& text) {
  try {
    return text.empty() ? 0 : std::stoi(text);
  } catch (...) {
    return -1;
  }
}

// Ties one edit control to its profile value name and to the title used when the profile has none.
// The constructor, Reset, loading and saving all loop over the table below, so a further column
// needs its entry there and an id in CEditTuneHdrs.
struct ColumnTitleValue {
  unsigned edit;
  const char* value;
  const char* fallback;
};
constexpr ColumnTitleValue kTitleValues[] = {{CEditTuneHdrs::kTitleColumn, "TitleCol", "Title"},
                                             {CEditTuneHdrs::kArtistColumn, "ArtistCol", "Artist"},
                                             {CEditTuneHdrs::kAlbumColumn, "AlbumCol", "Album"},
                                             {CEditTuneHdrs::kGenreColumn, "GenreCol", "Genre"},
                                             {CEditTuneHdrs::kTrackColumn, "TrackCol", "Track#"}};
}  // namespace

// ---------------------------------------------------------------- playlist name

CPlaylistNameDlg::CPlaylistNameDlg(QWidget* parent) : CDialog(kTemplate, parent) {
  setWindowTitle("Enter A Playlist Name");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Enter a name for this Playlist", this));
  QLineEdit* edit = AddEdit(kName);
  edit->setMinimumWidth(420);
  layout->addWidget(edit);
  layout->addLayout(ButtonRow({AddButton(IDOK_BUTTON, "OK"), AddButton(IDCANCEL_BUTTON, "Cancel")}));
}

bool CPlaylistNameDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The proposed name is selected, so that typing replaces it.
  if (auto* edit = GetDlgItemAs<QLineEdit>(kName)) {
    edit->setFocus();
    edit->selectAll();
  }
  // False follows the MFC convention for a dialog that has set the focus itself; true would ask
  // for the default focus and could undo the selection made above.
  return false;
}

void CPlaylistNameDlg::DoDataExchange(ui::CDataExchange* pDX) { ui::DDX_Text(pDX, kName, m_name); }

// A blank name shows a message and returns without EndDialog, so the dialog stays open for another
// try. After OK the caller finds the name in m_name.
void CPlaylistNameDlg::OnOK() {
  if (!UpdateData(true)) return;
  if (m_name.empty()) {
    platform::AfxMessageBox("Name cannot be blank");
    return;
  }
  EndDialog(platform::IDOK);
}

// ---------------------------------------------------------------- track properties

CTkPropsDlg::CTkPropsDlg(QWidget* parent) : CDialog(kTemplate, parent) {
  setWindowTitle("Track Properties");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow("Title", AddEdit(kTitle));
  form->addRow("Artist", AddEdit(kArtist));
  form->addRow("Album", AddEdit(kAlbum));
  form->addRow("Album Artist", AddEdit(kAlbumArtist));
  form->addRow("Genre", AddComboBox(kGenre, true));
  auto* numbers = new QHBoxLayout;
  numbers->addWidget(new QLabel("Track Number", this));
  numbers->addWidget(AddEdit(kTrack));
  numbers->addWidget(new QLabel("Disc Number", this));
  numbers->addWidget(AddEdit(kDisc));
  numbers->addWidget(new QLabel("Year", this));
  numbers->addWidget(AddEdit(kYear));
  form->addRow(numbers);
  form->addRow("Copyright", AddEdit(kCopyright));
  form->addRow("Comments", AddEdit(kComments));
  form->addRow("Preset to use for Multifilter playback", AddComboBox(kPreset, true));
  layout->addLayout(form);
  auto* file = new QGridLayout;
  file->addWidget(new QLabel("Path", this), 0, 0);
  file->addWidget(AddStatic(kFolder, ""), 0, 1);
  file->addWidget(new QLabel("File", this), 1, 0);
  file->addWidget(AddStatic(kFileName, ""), 1, 1);
  file->addWidget(AddButton(kBrowse, "Browse"), 1, 2);
  file->addWidget(new QLabel("Added", this), 2, 0);
  file->addWidget(AddStatic(kDateAdded, ""), 2, 1);
  file->addWidget(AddStatic(kInfo, ""), 3, 0, 1, 3);
  // Paths and messages can be longer than the dialog is wide; wrapping keeps them from stretching
  // it.
  for (unsigned id : {kFolder, kFileName, kInfo}) GetDlgItemAs<QLabel>(id)->setWordWrap(true);
  layout->addLayout(file);
  layout->addLayout(ButtonRow({AddButton(IDOK_BUTTON, "Update"), AddButton(IDCANCEL_BUTTON, "Close")}));
  setMinimumWidth(520);
  OnCommandId(kBrowse, [this] { Browse(); });
}

void CTkPropsDlg::AddTrack(const TuneRecord& record) { m_model.AddTrack(record); }

// Fills the combo lists and the number strings before the base class initialises, so that they are
// ready when DoDataExchange shows the record. The info and date labels are not part of that
// exchange and are set afterwards.
bool CTkPropsDlg::OnInitDialog() {
  const TuneRecord& shown = m_model.Shown;
  auto* genre = GetDlgItemAs<QComboBox>(kGenre);
  std::string stored = platform::GetProfileString(kMainSection, "GenreList");
  // An empty or absent profile entry falls back to the built-in genre list. OnOK later writes the
  // whole list back, so from then on the profile holds it.
  for (const std::string& g : library::SplitGenreList(stored.empty() ? library::kDefaultGenreList : stored))
    genre->addItem(QString::fromStdString(g));
  auto* preset = GetDlgItemAs<QComboBox>(kPreset);
  for (const char* p : {"Default", "TuneLibDefault"}) preset->addItem(p);
  m_year = NumberText(shown.Year);
  m_track = NumberText(shown.TrackNum);
  m_disc = NumberText(shown.AlbumNum);
  CDialog::OnInitDialog();
  SetDlgItemText(kInfo, m_model.InfoText);
  SetDlgItemText(kDateAdded, m_model.DateAdded);
  if (m_model.TrackCount() == 1) {
    // The file is checked only when a single track is shown. A missing file replaces the info text
    // altogether, while a read-only one keeps it and puts the warning on the line above.
    const library::TrackFileAccess access = library::CheckTrackFile(shown.GetFullPath());
    if (!access.Exists)
      SetDlgItemText(kInfo, platform::LoadString(IDS_LIBRARY_TRACK_FILE_MISSING));
    else if (!access.Writable)
      SetDlgItemText(kInfo, "This file is read-only: its tags cannot be changed.\n" + m_model.InfoText);
  } else {
    // With several tracks, title, track number and file belong to each track alone, so they cannot
    // be edited for all of them together. Browse() tests the count again for itself.
    for (unsigned id : {kBrowse, kTitle, kTrack}) EnableDlgItem(id, false);
  }
  return true;
}

// Moves data both ways between the controls and m_model.Shown, which is edited in place: a
// successful UpdateData(true) has already changed the record, even if OnOK then rejects a number.
void CTkPropsDlg::DoDataExchange(ui::CDataExchange* pDX) {
  TuneRecord& s = m_model.Shown;
  ui::DDX_Text(pDX, kTitle, s.Title);
  ui::DDX_Text(pDX, kArtist, s.Artist);
  ui::DDX_Text(pDX, kAlbum, s.Album);
  // The field labelled "Album Artist" is kept in the record's Band member.
  ui::DDX_Text(pDX, kAlbumArtist, s.Band);
  ui::DDX_Text(pDX, kCopyright, s.Copyright);
  ui::DDX_Text(pDX, kComments, s.Comment);
  // The three numbers pass through strings, so that a blank or mistyped field does not fail here;
  // OnOK converts and checks them.
  ui::DDX_Text(pDX, kTrack, m_track);
  ui::DDX_Text(pDX, kDisc, m_disc);
  ui::DDX_Text(pDX, kYear, m_year);
  if (pDX->m_bSaveAndValidate) {
    // Genre and preset are editable combo boxes, so their text is taken rather than a list index:
    // a value that is not in the list is kept as typed.
    s.Genre = GetDlgItemText(kGenre);
    s.Preset = GetDlgItemText(kPreset);
  } else {
    // Path and file name are shown, never typed: Browse changes them.
    SetDlgItemText(kFolder, s.Path);
    SetDlgItemText(kFileName, s.FileName);
    GetDlgItemAs<QComboBox>(kGenre)->setEditText(QString::fromStdString(s.Genre));
    GetDlgItemAs<QComboBox>(kPreset)->setEditText(QString::fromStdString(s.Preset));
  }
}

// Checks all three numbers before storing one of them; a rejected value leaves the dialog open.
// Disc must lie in 0 to 9999, while year and track only have to be non-negative. A blank field
// counts as 0.
void CTkPropsDlg::OnOK() {
  if (!UpdateData(true)) return;
  const int disc = NumberOf(m_disc);
  if (disc < 0 || disc > 9999) {
    platform::AfxMessageBox("Enter an integer between 0 and 9999.");
    GetDlgItem(kDisc)->setFocus();
    return;
  }
  const int year = NumberOf(m_year), track = NumberOf(m_track);
  if (year < 0 || track < 0) {
    platform::AfxMessageBox("Please enter an integer.");
    return;
  }
  TuneRecord& s = m_model.Shown;
  s.AlbumNum = disc;
  s.Year = year;
  s.TrackNum = track;
  // The genre list keeps what the user typed.
  auto* genre = GetDlgItemAs<QComboBox>(kGenre);
  std::vector<std::string> entries;
  for (int i = 0; i < genre->count(); ++i) entries.push_back(genre->itemText(i).toStdString());
  // findText compares exactly and with regard to case by default, so "rock" is added although
  // "Rock" is in the list. An empty genre is not added.
  if (!s.Genre.empty() && genre->findText(QString::fromStdString(s.Genre)) < 0) entries.push_back(s.Genre);
  platform::WriteProfileString(kMainSection, "GenreList", library::JoinGenreList(entries));
  EndDialog(platform::IDOK);
}

// Points the shown track at another file. Only the record in the dialog changes here; the file
// itself is not touched.
void CTkPropsDlg::Browse() {
  if (m_model.TrackCount() != 1) return;
  // Takes over what the user has typed so far. Without it, the UpdateData(false) at the end would
  // put the old record values back over unsaved edits.
  UpdateData(true);
  platform::FileDialogRequest request;
  request.save = false;
  request.filter =
      "Wave Files (*.wav)|*.wav|MP3 Files (*.mp3)|*.mp3|Windows Media Files (*.wma)|*.wma|All Files (*.*)|*.*||";
  request.defaultExtension = "wav";
  request.initialName = m_model.Shown.GetFullPath();
  request.flags = platform::OFN_FILEMUSTEXIST;
  const auto chosen = platform::RequestFileName(request);
  if (!chosen) return;
  const fs::path p(*chosen);
  TuneRecord& s = m_model.Shown;
  // For example "/music/a/Song.wav" gives the path "/music/a" and the file name "Song.wav".
  s.Path = p.parent_path().string();
  s.FileName = p.filename().string();
  // The title is replaced only while it still is the "file not found" text, compared without
  // regard to case. With the file above it becomes "Song"; a real title stays.
  if (platform::EqualsNoCase(s.Title, platform::LoadString(IDS_LIBRARY_FILE_NOT_FOUND))) s.Title = p.stem().string();
  UpdateData(false);
  SetDlgItemText(kInfo, m_model.InfoText);
}

// ---------------------------------------------------------------- column titles

CEditTuneHdrs::CEditTuneHdrs(QWidget* parent) : CDialog(kTemplate, parent) {
  setWindowTitle("Edit Tune Library Column Titles");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  for (const ColumnTitleValue& v : kTitleValues) form->addRow(v.fallback, AddEdit(v.edit));
  layout->addLayout(form);
  layout->addLayout(ButtonRow(
      {AddButton(IDOK_BUTTON, "Save"), AddButton(kReset, "Reset"), AddButton(IDCANCEL_BUTTON, "Cancel")}));
  // Reset only puts the default titles into the edits. The profile changes with Save, so Cancel
  // after Reset keeps the stored titles.
  OnCommandId(kReset, [this] {
    for (const ColumnTitleValue& v : kTitleValues) SetDlgItemText(v.edit, v.fallback);
  });
}

bool CEditTuneHdrs::OnInitDialog() {
  CDialog::OnInitDialog();
  for (const ColumnTitleValue& v : kTitleValues)
    SetDlgItemText(v.edit, platform::GetProfileString(kTuneSection, v.value, v.fallback));
  return true;
}

// Reads the edits directly by id, with no DoDataExchange step, and writes every title, changed or
// not.
void CEditTuneHdrs::OnOK() {
  for (const ColumnTitleValue& v : kTitleValues)
    platform::WriteProfileString(kTuneSection, v.value, GetDlgItemText(v.edit));
  EndDialog(platform::IDOK);
}

// ---------------------------------------------------------------- statistics

CVXTunesStats::CVXTunesStats(const TuneDatabase* database, QWidget* parent) : CDialog(kTemplate, parent), m_db(database) {
  setWindowTitle("VXTunes Statistics");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow("Total library size:", AddStatic(kLibrarySize, "Please Wait, gathering statistics..."));
  form->addRow("Unique Artists:", AddStatic(kArtistCount, ""));
  form->addRow("Unique Albums:", AddStatic(kAlbumCount, ""));
  form->addRow("Unique Genres:", AddStatic(kGenreCount, ""));
  layout->addLayout(form);
  layout->addWidget(new QLabel("List of all Genres", this));
  m_genres = new QTreeWidget(this);
  m_genres->setColumnCount(2);
  m_genres->setHeaderLabels({"Tracks", "Genre"});
  m_genres->setRootIsDecorated(false);
  m_genres->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The tree is created directly, so it is registered under its id to be reachable like the
  // controls made by the Add functions.
  RegisterControl(kGenreList, m_genres);
  layout->addWidget(m_genres);
  layout->addLayout(ButtonRow({AddButton(IDCANCEL_BUTTON, "Close")}));
  resize(360, 380);
}

bool CVXTunesStats::OnInitDialog() {
  CDialog::OnInitDialog();
  // Without a database the dialog still opens, says so in the first line and leaves the counts and
  // the genre list empty.
  if (!m_db) {
    SetDlgItemText(kLibrarySize, "Library is not initialized");
    return true;
  }
  int64_t tracks = 0, artists = 0, albums = 0;
  std::map<std::string, int64_t> genres;
  m_db->GetStatistics(tracks, artists, albums, genres);
  SetDlgItemText(kLibrarySize, std::to_string(tracks) + " tracks");
  SetDlgItemText(kArtistCount, std::to_string(artists) + " artists");
  SetDlgItemText(kAlbumCount, std::to_string(albums) + " album titles");
  SetDlgItemText(kGenreCount, std::to_string(genres.size()) + " unique genres");
  // The number beside a genre is how many tracks have it (a row number there read as a count).
  for (const auto& [genre, count] : genres) {
    // The tree owns each row through the parent given here. Rows follow the order of the map,
    // which compares bytes: "Rock" comes before "jazz", since capitals sort first.
    auto* row = new QTreeWidgetItem(m_genres, {QString::number(count), QString::fromStdString(genre)});
    row->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
  }
  // Done after the rows are in, because the width is taken from their contents.
  m_genres->resizeColumnToContents(0);
  return true;
}

// ---------------------------------------------------------------- version check

CVersionCheckDlg::CVersionCheckDlg(const std::string& message, const std::string& downloadPage, QWidget* parent)
    : CDialog(kTemplate, parent) {
  setWindowTitle("Check For Updates");
  auto* layout = new QVBoxLayout(this);
  auto* text = new QPlainTextEdit(QString::fromStdString(message), this);
  text->setReadOnly(true);
  RegisterControl(kMessage, text);
  layout->addWidget(text);
  QLabel* link = AddStatic(kDownloadLink, "");
  const QUrl url(QString::fromStdString(downloadPage));
  const bool web = url.isValid() && (url.scheme() == "http" || url.scheme() == "https");
  // The link is markup (the address escaped); every other text stays plain.
  link->setTextFormat(web ? Qt::RichText : Qt::PlainText);
  link->setText(web ? QString("<a href=\"%1\">Click here to download the lastest version</a>")
                          .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped())
                    : QString("The download page is not configured."));
  // A QLabel does not open links by itself by default; it emits linkActivated, and the handler
  // below decides what happens.
  link->setTextInteractionFlags(Qt::TextBrowserInteraction);
  // Only a web address is opened, in the browser; nothing is downloaded or run here.
  connect(link, &QLabel::linkActivated, this, [url, web](const QString&) {
    if (web) QDesktopServices::openUrl(url);
  });
  layout->addWidget(link);
  layout->addLayout(ButtonRow({AddButton(IDOK_BUTTON, "OK")}));
  resize(440, 220);
}

// Hands the library code a way to show its result without knowing about widgets. The parent is
// looked up when the dialog is shown, not when the handler is installed.
void InstallVersionCheckDialog() {
  library::SetVersionDialogHandler([](const std::string& message, const std::string& page) {
    CVersionCheckDlg dialog(message, page, QApplication::activeWindow());
    dialog.DoModal();
  });
}

// Returns at once when a server is configured; the query runs on a detached thread and the result
// appears later. The settings are copied into the thread, as this function's locals are gone by
// then.
void RunVersionCheck(QWidget* parent) {
  const library::ServiceSettings settings = library::ServiceSettings::Load();
  if (!settings.VersionCheckConfigured()) {
    library::RunVersionCheckCommand();  // says that no server is configured
    return;
  }
  // Override cursors stack, so this call needs exactly one restoreOverrideCursor, which the posted
  // function below makes first, whether the query worked or not.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QPointer<QWidget> owner(parent);
  std::thread([settings, owner] {
    library::VersionCheckResult result = library::QueryLatestVersion(settings, "placeholder", "11.0.9.0");
    // Widgets and cursors may be used only on the GUI thread; the queued call on qApp runs the
    // function there, from the event loop.
    QMetaObject::invokeMethod(
        qApp,
        [result, settings] {
          QApplication::restoreOverrideCursor();
          if (!library::ShowVersionCheckResult(result, settings))
            platform::MessageBox(library::kVersionCheckFailedText);
        },
        Qt::QueuedConnection);
  }).detach();
}

// ---------------------------------------------------------------- track identification

CTrackIdentify::CTrackIdentify(const std::string& file, QWidget* parent) : CDialog(kTemplate, parent), m_file(file) {
  setWindowTitle("Identify This Track");
  auto* layout = new QVBoxLayout(this);
  auto* result = new QPlainTextEdit(this);
  result->setReadOnly(true);
  // Registered so that SetDlgItemText(kResult, ...) reaches it, both for the "not configured"
  // notice and in Show.
  RegisterControl(kResult, result);
  layout->addWidget(result);
  auto* form = new QFormLayout;
  form->addRow("Track Title", AddEdit(kTrackTitle));
  form->addRow("Artist Name", AddEdit(kArtistName));
  layout->addLayout(form);
  layout->addLayout(ButtonRow({AddButton(IDOK_BUTTON, "Find Track"), AddButton(IDCANCEL_BUTTON, "Close")}));
  resize(480, 320);
}

bool CTrackIdentify::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!library::ServiceSettings::Load().IdentifyConfigured()) {
    EnableDlgItem(IDOK_BUTTON, false);
    SetDlgItemText(kResult, "No track identification service is configured (profile section \"WebServices\").");
  }
  return true;
}

// Starts a search instead of closing the dialog, which stays open for the answer. m_busy allows
// one search at a time, also if OnOK is reached other than by the disabled button; Show clears it.
void CTrackIdentify::OnOK() {
  if (m_busy) return;
  m_busy = true;
  EnableDlgItem(IDOK_BUTTON, false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The dialog may be closed and destroyed while the search runs. The QPointer then becomes null,
  // and the file name is copied so that the thread never reads a member of the dialog.
  QPointer<CTrackIdentify> self(this);
  const std::string file = m_file;
  // The settings are read here: the profile belongs to this thread.
  std::thread([self, file, settings = library::ServiceSettings::Load()] {
    const library::IdentifyClient client(settings);
    library::IdentifyOutcome outcome = client.FindTrack(library::IdentifyQueryForFile(file));
    QMetaObject::invokeMethod(
        qApp,
        [self, outcome] {
          // The cursor is restored before the dialog is tested: it belongs to the application and
          // has to go even when the dialog no longer exists.
          QApplication::restoreOverrideCursor();
          if (self) self->Show(outcome);
        },
        Qt::QueuedConnection);
  }).detach();
}

// Runs on the GUI thread when a search ends. All three fields are overwritten, so a title or
// artist from an earlier search does not remain beside a new result.
void CTrackIdentify::Show(const library::IdentifyOutcome& outcome) {
  m_busy = false;
  EnableDlgItem(IDOK_BUTTON, true);
  SetDlgItemText(kResult, outcome.ResultText);
  SetDlgItemText(kTrackTitle, outcome.TrackTitle);
  SetDlgItemText(kArtistName, outcome.ArtistName);
}

// The wording depends only on whether a service is configured. With a service but no file, the
// command keeps its usual text and is greyed.
void UpdateTrackIdentifyCommand(ui::CCmdUI& ui, const std::string& file) {
  const bool configured = library::ServiceSettings::Load().IdentifyConfigured();
  ui.SetText(configured ? kIdentifyCommandText : kIdentifyNotSetUpText);
  ui.Enable(configured && !file.empty());
}

// DoModal blocks until the dialog closes, and the local object is then destroyed even if a search
// is still running; the QPointer in OnOK covers that case.
void OpenTrackIdentify(const std::string& file, QWidget* parent) {
  if (file.empty()) return;
  CTrackIdentify dialog(file, parent);
  dialog.DoModal();
}

// ---------------------------------------------------------------- folder search progress

LibraryScanProgress::LibraryScanProgress(QWidget* owner) : m_dialog(std::make_unique<ui::CProgress3Dlg>(owner)) {
  m_dialog->Create();
  // Lets the new window paint before the caller's work keeps the GUI thread busy.
  QApplication::processEvents();
}

// The window can be gone before this object is, so this and both setters test for it first.
LibraryScanProgress::~LibraryScanProgress() {
  if (m_dialog->IsWindowAlive()) m_dialog->DestroyWindow();
}

void LibraryScanProgress::SetText(const std::string& text) {
  if (m_dialog->IsWindowAlive()) m_dialog->SetFolder(text);
}

void LibraryScanProgress::SetItem(const std::string& text) {
  if (m_dialog->IsWindowAlive()) m_dialog->SetItem(text);
}

// ---------------------------------------------------------------- long playlist progress

PlaylistShowProgress::PlaylistShowProgress(const std::string& name) : m_dialog(new ui::CProgress2Dlg) {
  m_dialog->SetRange(0, 1000);
  m_dialog->Create();
  m_dialog->show();
  m_dialog->SetMessage("Reading the tracks of the playlist " + name);
  QApplication::processEvents();
}

PlaylistShowProgress::~PlaylistShowProgress() {
  if (!m_dialog) return;
  m_dialog->DestroyWindow();
  // Deletion waits for the event loop, so events still under way for the dialog do not meet a
  // deleted object.
  m_dialog->deleteLater();
}

// Maps the progress to the range 0 to 1000 set in the constructor. Multiplying before dividing
// keeps the fraction: 250 of 2000 gives 250000 / 2000 = 125, where dividing first would give 0. A
// total of zero or less is ignored, which also avoids a division by zero.
void PlaylistShowProgress::SetPosition(int64_t done, int64_t total) {
  if (!m_dialog || total <= 0) return;
  m_dialog->SetPos(static_cast<int32_t>(done * 1000 / total));
  m_dialog->RefreshTexts();
}

}  // namespace libgui
