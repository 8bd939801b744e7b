/*
 * Runs the CD ripper window: it watches the selected drive, lists the disc's tracks with editable
 * names, looks names up, and rips or previews tracks. m_rows holds the real track names and the
 * list widget mirrors them, with m_filling marking changes made by code. A timer triggers the
 * first read, and a slower one then notices discs going in and out. OnRip and OnPlay stay on the
 * stack until their work ends while messages are still handled, so m_busy turns a second press
 * into a cancel and m_closePending postpones closing.
 */
#include "cd/gui/CdRip.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <filesystem>

#include "cd/CdRipper.h"
#include "cd/gui/BurnProgress.h"
#include "cd/gui/CdArt.h"
#include "cd/gui/CdIds.h"
#include "cd/gui/CdWindows.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/PreferencePages.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/DirDialog.h"
#include "ui/ListControls.h"
#include "wave/GlobalHelpers.h"
#include "wave/TransportInterface.h"

namespace cdgui {

namespace {

// The base folder a user gets before choosing one: the Music folder, else the working folder.
std::string DefaultBaseFolder() {
  // Qt returns an empty string when it cannot determine the folder.
  const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (!music.isEmpty()) return music.toStdString();
  // With an error_code the call does not throw; on failure the result is an empty path.
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

// SanitizeFileName changes its argument in place. Taking the text by value leaves the caller's
// string alone and lets the result be used directly in an expression.
std::string Clean(std::string text) {
  SanitizeFileName(text);
  return text;
}

}  // namespace

// Creates the controls and binds the commands. m_ripper is made in OnInitDialog, so the handlers
// bound here may not run before that.
CCDRip::CCDRip(QWidget* parent, ICdWindowServices* services) : ui::CFancyDialog(IDD_CD_RIP), m_services(services) {
  // Qt::Window keeps the ripper a top-level window; setParent without it would embed the dialog in
  // its parent.
  if (parent) setParent(parent, windowFlags() | Qt::Window);
  setWindowTitle("CD Ripper");
  setWindowIcon(QIcon(DiscArt(32)));
  auto* layout = new QVBoxLayout(this);

  auto* top = new QGridLayout;
  top->addWidget(AddStatic(ui::IDC_STATIC, "CD Drive:"), 0, 0);
  QComboBox* drives = AddComboBox(IDC_RIP_DRIVES);
  drives->setMinimumWidth(260);
  top->addWidget(drives, 0, 1, 1, 2);
  top->addWidget(AddButton(IDC_RIP_LOOKUP, "CDDB Lookup"), 0, 3);
  top->addWidget(AddStatic(ui::IDC_STATIC, "Artist:"), 1, 0);
  top->addWidget(AddEdit(IDC_RIP_ARTIST), 1, 1);
  top->addWidget(AddStatic(ui::IDC_STATIC, "Disc Title:"), 1, 2);
  top->addWidget(AddEdit(IDC_RIP_DISCTITLE), 1, 3);
  top->setColumnStretch(1, 1);
  top->setColumnStretch(3, 1);
  layout->addLayout(top);

  m_list = new ui::CColoredListCtrl(this);
  RegisterControl(IDC_RIP_TRACKLIST, m_list);
  m_list->setColumnCount(2);
  m_list->setHeaderLabels({" Track Name    ", "Time"});
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setAllColumnsShowFocus(true);
  m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  // A few rows and both columns whole in the list's own font; the window's spare height goes to
  // it, so a small screen at a large font still shows the buttons below without scrolling.
  const QFontMetrics metrics(m_list->font());
  // With a font of 7 pixels average width and 16 pixels line spacing this gives a minimum of 448
  // by 80.
  m_list->setMinimumSize(metrics.averageCharWidth() * 64, metrics.lineSpacing() * 5);
  layout->addWidget(m_list, 1);

  auto* info = new QGridLayout;
  QLabel* status = AddStatic(IDC_RIP_INFO, "");
  status->setMinimumWidth(300);
  info->addWidget(status, 0, 0);
  info->addWidget(AddStatic(IDC_RIP_TOTALTIME, ""), 0, 1, Qt::AlignRight);
  QProgressBar* progress = AddProgress(IDC_RIP_PROGRESS);
  progress->setRange(0, 100);
  progress->hide();
  info->addWidget(progress, 1, 0, 1, 2);
  info->addWidget(AddStatic(ui::IDC_STATIC, "Destination:"), 2, 0, 1, 2);
  auto* dest = new QHBoxLayout;
  QLineEdit* destination = AddEdit(IDC_RIP_DESTINATION);
  // The folder changes through Browse and not by typing: the field shows an escaped form of the
  // path, while m_base keeps the real one.
  destination->setReadOnly(true);
  dest->addWidget(destination, 1);
  dest->addWidget(AddButton(IDC_RIP_BROWSE, "Browse..."));
  info->addLayout(dest, 3, 0, 1, 2);
  info->setColumnStretch(0, 1);
  layout->addLayout(info);

  auto* options = new QHBoxLayout;
  QGroupBox* format = AddGroupBox(ui::IDC_STATIC, "Format");
  auto* formats = new QVBoxLayout(format);
  formats->addWidget(AddRadioButton(IDC_RIP_WAV, "WAV", true));
  formats->addWidget(AddRadioButton(IDC_RIP_MP3, "MP3"));
  formats->addWidget(AddRadioButton(IDC_RIP_OGG, "Ogg Vorbis"));
  options->addWidget(format);
  auto* checks = new QVBoxLayout;
  checks->addWidget(AddCheckBox(IDC_RIP_DISKNAMES, "Use Artist and Disc Title as Folder Names"));
  checks->addWidget(AddCheckBox(IDC_RIP_AUTOLOOKUP, "Auto Lookup"));
  checks->addWidget(AddCheckBox(IDC_RIP_ONEFILE, "Rip Tracks To One File"));
  checks->addWidget(AddCheckBox(IDC_RIP_ALLTRACKS, "Rip All Tracks"));
  options->addLayout(checks, 1);
  auto* setup = new QGridLayout;
  setup->addWidget(AddButton(IDC_RIP_MP3SETUP, "MP3 Setup"), 0, 0);
  setup->addWidget(AddButton(IDC_RIP_OGGSETUP, "Ogg Setup"), 0, 1);
  setup->addWidget(AddButton(IDC_RIP_OPTIONS, "Rip Options"), 1, 0);
  setup->addWidget(AddButton(IDC_RIP_RESETNAMES, "Reset Names"), 1, 1);
  setup->addWidget(AddButton(IDC_RIP_PLAY, platform::LoadString(IDS_CD_PLAY_TRACKS)), 2, 0);
  options->addLayout(setup);
  layout->addLayout(options);

  auto* bottom = new QHBoxLayout;
  auto* art = new QLabel(this);
  art->setPixmap(DiscArt(32));
  bottom->addWidget(art);
  bottom->addStretch(1);
  QPushButton* rip = AddButton(platform::IDOK, "Rip Tracks");
  rip->setDefault(true);
  bottom->addWidget(rip);
  bottom->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(bottom);

  // A typed name becomes a file name: cleaned, and an empty one refused.
  connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (m_filling || column != 0) return;
    const int row = m_list->indexOfTopLevelItem(item);
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    const std::string text = item->text(0).toStdString();
    if (!text.empty()) m_rows[static_cast<size_t>(row)].name = Clean(text);
    // Shows the cleaned name, or the old one again after an empty entry. setText fires itemChanged
    // once more, and m_filling stops the handler from calling itself.
    m_filling = true;
    item->setText(0, QString::fromStdString(m_rows[static_cast<size_t>(row)].name));
    m_filling = false;
  });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnPlay(); });
  // Reacts to a choice by the user. Selecting a drive in code, as OnInitDialog does, does not read
  // the disc.
  connect(drives, &QComboBox::activated, this, [this] { ReadDisc(); });

  OnCommandId(platform::IDOK, [this] { OnRip(); });
  OnCommandId(IDC_RIP_PLAY, [this] { OnPlay(); });
  OnCommandId(IDC_RIP_LOOKUP, [this] { OnLookup(); });
  OnCommandId(IDC_RIP_RESETNAMES, [this] { OnResetNames(); });
  OnCommandId(IDC_RIP_BROWSE, [this] { OnBrowse(); });
  OnCommandId(IDC_RIP_MP3SETUP, [this] { OnMp3Setup(); });
  OnCommandId(IDC_RIP_OGGSETUP, [this] { OnOggSetup(); });
  OnCommandId(IDC_RIP_OPTIONS, [this] { OnRipOptions(); });
  OnCommandId(IDC_RIP_AUTOLOOKUP, [this] { OnAutoLookup(); });
  for (unsigned id : {IDC_RIP_WAV, IDC_RIP_MP3, IDC_RIP_OGG}) OnCommandId(id, [this] { OnFormat(); });
  // These boxes need no handler of their own, as their state is read from the buttons when a rip
  // starts or the settings are saved.
  for (unsigned id : {IDC_RIP_DISKNAMES, IDC_RIP_ONEFILE, IDC_RIP_ALLTRACKS}) OnCommandId(id, [this] { UpdateControls(); });
}

CCDRip::~CCDRip() = default;

// Creates the ripper, puts the stored settings into the controls and fills the drive list. The
// disc itself is not read here but by the first timer tick, so the window can come up before the
// drive is touched.
bool CCDRip::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  m_ripper = std::make_unique<CdRipper>(GetSafeHwnd());
  m_settings = RipWindowSettings::Load();
  // The stored settings are asked directly, so that a folder the user has chosen is kept and only
  // an absent one is replaced by the default.
  if (platform::GetProfileString("CDRip", "Path", "").empty()) m_settings.path = DefaultBaseFolder();
  m_base = m_settings.path;
  SetDlgItemText(IDC_RIP_DESTINATION, platform::EscapeInvalidUtf8(m_base));
  CheckDlgButton(IDC_RIP_WAV, m_settings.format == kCdRipWav);
  CheckDlgButton(IDC_RIP_MP3, m_settings.format == kCdRipMp3);
  CheckDlgButton(IDC_RIP_OGG, m_settings.format == kCdRipOgg);
  CheckDlgButton(IDC_RIP_DISKNAMES, m_settings.useDiskNames);
  CheckDlgButton(IDC_RIP_ONEFILE, m_settings.oneFile);
  CheckDlgButton(IDC_RIP_ALLTRACKS, m_settings.ripAll);
  // This choice lives in the program's globals and not in RipWindowSettings.
  CheckDlgButton(IDC_RIP_AUTOLOOKUP, GetGlobals().AutoCDDB != 0);
  SetDlgItemText(IDC_RIP_ARTIST, "Artist");
  SetDlgItemText(IDC_RIP_DISCTITLE, "Disk Title");
  UpdateControls();

  m_drives = CdReader::ListDrives();
  if (m_drives.empty()) {
    // Without a drive the function ends here and no timer is started, so the window opens but no
    // disc is polled.
    platform::AfxMessageBox(IDS_CD_NO_DRIVES);
    return true;
  }
  auto* combo = GetDlgItemAs<QComboBox>(IDC_RIP_DRIVES);
  for (const CdDrive& drive : m_drives) combo->addItem(QString::fromStdString(drive.Name()));
  combo->setCurrentIndex(m_settings.DriveToSelect(static_cast<int>(m_drives.size())));
  const int width = m_list->viewport()->width() > 100 ? m_list->viewport()->width() : 560;
  // A stored width wins. Otherwise the name column takes three quarters of the list: 420 of 560
  // pixels.
  m_list->setColumnWidth(0, m_settings.column0Width > 0 ? m_settings.column0Width : width * 3 / 4);
  if (m_settings.column1Width > 0) m_list->setColumnWidth(1, m_settings.column1Width);
  SetInfo(platform::LoadString(IDS_READY));
  SetTimer(IDT_RIP_FIRSTPOLL, 1000);
  return true;
}

// An empty result means that no drive is selected; the callers test for it and return.
std::string CCDRip::SelectedDevice() const {
  const int index = GetDlgItemAs<QComboBox>(IDC_RIP_DRIVES)->currentIndex();
  if (index < 0 || index >= static_cast<int>(m_drives.size())) return {};
  return m_drives[static_cast<size_t>(index)].device;
}

// Row numbers in ascending order. Row n stands for track n + 1, which OnPlay uses when it asks for
// a preview.
std::vector<int> CCDRip::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i)
    if (m_list->topLevelItem(i)->isSelected()) rows.push_back(i);
  return rows;
}

std::vector<std::string> CCDRip::RowNames() const {
  std::vector<std::string> names;
  for (const RipTrackRow& row : m_rows) names.push_back(row.name);
  return names;
}

// Copies the names from m_rows into the list, not the other way round. m_filling keeps the
// itemChanged handler from treating them as typed text, and the double bound covers a list and a
// vector of different length.
void CCDRip::TakeRowNames() {
  m_filling = true;
  for (size_t i = 0; i < m_rows.size() && i < static_cast<size_t>(m_list->topLevelItemCount()); ++i)
    m_list->topLevelItem(static_cast<int>(i))->setText(0, QString::fromStdString(m_rows[i].name));
  m_filling = false;
}

void CCDRip::SetInfo(const std::string& text) { SetDlgItemText(IDC_RIP_INFO, text); }

// Derives what can be used from m_busy, the format and the presence of m_services. Rip, Play and
// Close are left out on purpose: during work they are the ways to cancel. Call it after changing
// m_busy.
void CCDRip::UpdateControls() {
  const bool wav = IsDlgButtonChecked(IDC_RIP_WAV);
  // One file for several tracks is offered for WAV only; OnRip tests the format again.
  EnableDlgItem(IDC_RIP_ONEFILE, wav && !m_busy);
  const bool idle = !m_busy;
  for (unsigned id : {IDC_RIP_DRIVES, IDC_RIP_LOOKUP, IDC_RIP_RESETNAMES, IDC_RIP_BROWSE, IDC_RIP_OPTIONS,
                      IDC_RIP_WAV, IDC_RIP_MP3, IDC_RIP_OGG, IDC_RIP_DISKNAMES, IDC_RIP_ALLTRACKS, IDC_RIP_AUTOLOOKUP})
    EnableDlgItem(id, idle);
  // Rip Options is in both loops and this second one decides, so it also needs m_services, without
  // which these pages cannot be opened.
  for (unsigned id : {IDC_RIP_MP3SETUP, IDC_RIP_OPTIONS, IDC_RIP_OGGSETUP}) EnableDlgItem(id, idle && m_services);
}

// ---------------------------------------------------------------- the disc

void CCDRip::ReadDisc() {
  // Reads the table of contents and rebuilds the rows from it. The old rows, contents and lookup
  // result are dropped before the drive is opened, so a failed read leaves an empty list and not
  // the tracks of an earlier disc.
  const std::string device = SelectedDevice();
  if (device.empty()) return;
  // Override cursors stack in Qt, so each way out of this function has to restore this one exactly
  // once.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_filling = true;
  m_list->clear();
  m_filling = false;
  m_rows.clear();
  m_toc = CdToc{};
  m_cddb = cd::CddbDiscInfo{};
  CdReader reader;
  if (!reader.Open(device, false)) {
    SetInfo(platform::LoadString(IDS_CD_CANNOT_OPEN_DRIVE));
    SetDlgItemText(IDC_RIP_TOTALTIME, "");
    m_discPresent = false;
    QApplication::restoreOverrideCursor();
    return;
  }
  // A disc without tracks is treated like a failed read. m_toc is reset because the read may have
  // filled part of it.
  if (!reader.ReadToc(m_toc) || m_toc.TrackCount() == 0) {
    reader.Close();
    m_toc = CdToc{};
    SetInfo(platform::LoadString(IDS_CD_CANNOT_READ_TOC));
    SetDlgItemText(IDC_RIP_TOTALTIME, "");
    m_discPresent = false;
    QApplication::restoreOverrideCursor();
    return;
  }
  // Closed before the rows are built and before a lookup, which need just the contents already
  // read.
  reader.Close();
  m_discPresent = true;
  m_lastTrack = m_toc.lastTrack;
  // Names come from the user's naming format, with the artist and title now in the edit fields.
  m_rows = BuildRipTrackRows(m_toc, GetGlobals().Format, GetDlgItemText(IDC_RIP_ARTIST),
                             GetDlgItemText(IDC_RIP_DISCTITLE));
  // The item joins the list when it is constructed, so setting its flags and alignment afterwards
  // would already fire itemChanged.
  m_filling = true;
  for (const RipTrackRow& row : m_rows) {
    auto* item = new QTreeWidgetItem(m_list, {QString::fromStdString(row.name), QString::fromStdString(row.time)});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
  m_filling = false;
  SetDlgItemText(IDC_RIP_TOTALTIME, RipTotalTimeText(m_toc));
  SetInfo(platform::LoadString(IDS_READY));
  QApplication::restoreOverrideCursor();
  // Comes after the cursor is restored, since OnLookup sets and restores its own.
  if (IsDlgButtonChecked(IDC_RIP_AUTOLOOKUP)) OnLookup();
}

// Checks whether a readable disc is in the drive and acts only when that differs from the last
// known state. It stays away from the drive while a rip or a preview uses it.
void CCDRip::PollDisc() {
  if (m_busy || m_ripper->IsRunning()) return;
  const std::string device = SelectedDevice();
  if (device.empty()) return;
  CdReader reader;
  CdToc toc;
  // The tests run left to right: the contents are read only if the drive opened, and counted only
  // if they could be read.
  const bool present = reader.Open(device, false) && reader.ReadToc(toc) && toc.TrackCount() > 0;
  reader.Close();
  m_lastTrack = present ? toc.lastTrack : 0;
  if (present && !m_discPresent) {
    ReadDisc();  // looks the disc up itself with Auto Lookup on
  } else if (!present && m_discPresent) {
    // Only the state and the message change; the rows stay until the next ReadDisc.
    m_discPresent = false;
    SetInfo(platform::LoadString(IDS_CD_CANNOT_OPEN_DRIVE));
  }
}

void CCDRip::OnTimer(unsigned id) {
  if (id == IDT_RIP_FIRSTPOLL) {
    KillTimer(IDT_RIP_FIRSTPOLL);
    ReadDisc();
    // Started after the first read has finished, so the two timers do not overlap.
    SetTimer(IDT_RIP_POLL, 3000);
  } else if (id == IDT_RIP_POLL) {
    PollDisc();
  } else {
    ui::CFancyDialog::OnTimer(id);
  }
}

// Sends the contents of the disc to the lookup together with the current names, and waits for the
// answer. If nothing is found, the fields and names stay as they are.
void CCDRip::OnLookup() {
  if (m_busy || m_toc.TrackCount() == 0) return;
  std::vector<std::string> names = RowNames();
  cd::CddbDiscInfo info;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool found = cd::RipperLookUpCddb(cd::CddbDiscToc::FromCdToc(m_toc), GetGlobals().Format, names, info);
  QApplication::restoreOverrideCursor();
  if (!found) return;
  // Kept for later: OnResetNames takes the track names from it and OnRip the genre.
  m_cddb = info;
  // An empty answer does not wipe out what is in the field.
  if (!info.Artist.empty()) SetDlgItemText(IDC_RIP_ARTIST, info.Artist);
  if (!info.DiscTitle.empty()) SetDlgItemText(IDC_RIP_DISCTITLE, info.DiscTitle);
  // Data tracks keep their own name. The second bound covers a lookup that returns fewer names
  // than there are rows.
  for (size_t i = 0; i < m_rows.size() && i < names.size(); ++i)
    if (!m_rows[i].data) m_rows[i].name = names[i];
  TakeRowNames();
}

// Drops names edited by hand and builds them again from the naming format, using the artist and
// title fields as they are now.
void CCDRip::OnResetNames() {
  const std::string artist = GetDlgItemText(IDC_RIP_ARTIST), title = GetDlgItemText(IDC_RIP_DISCTITLE);
  for (size_t i = 0; i < m_rows.size(); ++i) {
    // Without a valid looked-up name for this row, the plain word "Track" goes into the format.
    // Row 0 is numbered as track 1.
    const std::string name = m_cddb.NamesValid && i < m_cddb.CddbNames.size() ? m_cddb.CddbNames[i] : "Track";
    m_rows[i].name = Clean(FillTrackNameTemplate(GetGlobals().Format, static_cast<int>(i) + 1, name, artist, title));
  }
  TakeRowNames();
}

// ---------------------------------------------------------------- settings buttons

void CCDRip::OnFormat() {
  // Cleared on any click on a format, so a mark made under WAV does not stay behind in a disabled
  // box.
  CheckDlgButton(IDC_RIP_ONEFILE, false);
  UpdateControls();
}

void CCDRip::OnBrowse() {
  ui::CDirDialog dialog(m_base, {}, this);
  if (dialog.DoModal() != platform::IDOK) return;
  // m_base changes only after OK. It is written to the profile right away and not left to the
  // closing of the window.
  m_base = CollapseDoubleBackslashes(dialog.GetPath());
  SetDlgItemText(IDC_RIP_DESTINATION, platform::EscapeInvalidUtf8(m_base));
  platform::WriteProfileString("CDRip", "Path", m_base);
}

void CCDRip::OnMp3Setup() {
  // The button is disabled without services, but the handler tests again because m_services may be
  // null.
  if (m_services) m_services->ShowPreferences(resources::kMp3EncoderPage);
}

void CCDRip::OnOggSetup() {
  if (m_services) m_services->OggSetup(this);
}

void CCDRip::OnRipOptions() {
  if (m_services) m_services->ShowPreferences(resources::kCdRipOptionsPage);
}

void CCDRip::OnAutoLookup() {
  // Takes effect at once, not only on closing. Switching it on looks up the current disc; OnLookup
  // itself returns if there is none or work is running.
  GetGlobals().AutoCDDB = IsDlgButtonChecked(IDC_RIP_AUTOLOOKUP) ? 1 : 0;
  if (GetGlobals().AutoCDDB) OnLookup();
}

// ---------------------------------------------------------------- rip and play

void CCDRip::OnRip() {
  // Starts a rip, or cancels the running work when pressed again. The function does not return
  // until the rip has ended, so a second press arrives as a nested call.
  const std::string device = SelectedDevice();
  if (device.empty()) return;
  if (m_busy) {  // the button reads "Cancel" while a rip or a preview runs
    // This nested call only asks for the cancel. The outer OnRip or OnPlay is still waiting, and
    // it does the cleaning up in EndWork.
    m_ripper->Cancel();
    SetDlgItemText(platform::IDOK, "Rip Tracks");
    return;
  }
  const bool ripAll = IsDlgButtonChecked(IDC_RIP_ALLTRACKS);
  const std::vector<int> selected = SelectedRows();
  if (!ripAll && selected.empty()) {
    platform::AfxMessageBox(IDS_CD_NO_TRACKS_SELECTED);
    return;
  }
  // Both texts may become folder names, so they are cleaned first and shown to the user in the
  // form that is used.
  const std::string artist = Clean(GetDlgItemText(IDC_RIP_ARTIST));
  const std::string title = Clean(GetDlgItemText(IDC_RIP_DISCTITLE));
  SetDlgItemText(IDC_RIP_ARTIST, artist);
  SetDlgItemText(IDC_RIP_DISCTITLE, title);
  std::string folder;
  // A false result ends the attempt before m_busy is set, so nothing has to be undone. Otherwise
  // `folder` receives the target, shown during the rip in place of the base folder.
  if (!ChooseRipFolder(m_base, IsDlgButtonChecked(IDC_RIP_DISKNAMES), artist, title, folder)) return;
  SetDlgItemText(IDC_RIP_DESTINATION, platform::EscapeInvalidUtf8(folder));

  // Starts from the stored rip settings; the choices made in this window then replace the matching
  // fields.
  CdRipOptions options = CdRipOptions::FromSettings();
  options.format = IsDlgButtonChecked(IDC_RIP_MP3) ? kCdRipMp3 : IsDlgButtonChecked(IDC_RIP_OGG) ? kCdRipOgg : kCdRipWav;
  // The format is tested here too, so the one-file choice cannot reach an MP3 or Ogg rip.
  options.oneFile = IsDlgButtonChecked(IDC_RIP_ONEFILE) && options.format == kCdRipWav;
  options.artist = artist;
  options.discTitle = title;
  options.genre = m_cddb.Genre;
  options.lastTrackNumber = m_lastTrack;
  m_ripper->options = options;

  // Must be set before UpdateControls, which reads it, and before Rip, during which messages can
  // call back into this window.
  m_busy = true;
  SetDlgItemText(platform::IDOK, "Cancel");
  auto* progress = GetDlgItemAs<QProgressBar>(IDC_RIP_PROGRESS);
  progress->setValue(0);
  progress->show();
  UpdateControls();
  RipSession session(*m_ripper);
  session.onInfo = [this](const std::string& text) { SetInfo(text); };
  // Returns when the last track is done or the rip was cancelled. m_rows must not be rebuilt
  // meanwhile; PollDisc and the disabled drive list see to that.
  const RipSession::Result result = session.Rip(device, m_rows, selected, ripAll, folder);
  m_ripped = result.files;
  // Chime, opening the files and adding to the library follow only if the rip was not cancelled.
  EndWork(result.cancelled);
  if (!result.cancelled) {
    PlayBurnChime();
    if (m_services)
      for (const std::string& file : result.open) m_services->OpenFile(file);
    if (GetGlobals().CreatePlaylist && !result.files.empty() && m_services) {
      // The library may ask questions (opening it, a database it cannot write): a Close meanwhile
      // waits for the end of this call, as during the rip.
      m_busy = true;
      m_services->AddRipToLibrary(session, result);
      m_busy = false;
    }
  }
  // The field goes back from the folder of this rip to the base folder for the next one.
  SetDlgItemText(IDC_RIP_DESTINATION, platform::EscapeInvalidUtf8(m_base));
  // A close requested during the rip was only noted, because m_busy was set. It is carried out as
  // the last step, since OnCancel destroys the window.
  if (m_closePending) OnCancel();
}

void CCDRip::OnPlay() {
  // A second press, or a double-click during playback, stops the work. The transport is tested as
  // well, because it can be playing something this window did not start.
  if (m_busy || TransportBusy()) {
    m_ripper->Cancel();
    if (TransportBusy()) TransportInstance()->StopPlayback();
    return;
  }
  const std::string device = SelectedDevice();
  if (device.empty()) return;
  const std::vector<int> selected = SelectedRows();
  if (selected.empty()) {
    platform::AfxMessageBox(IDS_CD_NO_TRACK_SELECTED);
    return;
  }
  m_busy = true;
  // A cancel left over from earlier work would end the loop below after its first track.
  m_ripper->ResetCancel();
  SetDlgItemText(platform::IDOK, "Cancel");
  SetDlgItemText(IDC_RIP_PLAY, platform::LoadString(IDS_BATCH_STOP));
  auto* progress = GetDlgItemAs<QProgressBar>(IDC_RIP_PROGRESS);
  progress->setValue(0);
  progress->show();
  UpdateControls();
  for (int row : selected) {
    // The reference stays valid through the wait, because PollDisc does nothing while m_busy is
    // set and m_rows is not rebuilt.
    const RipTrackRow& track = m_rows[static_cast<size_t>(row)];
    SetInfo("Playing track " + std::to_string(row + 1) + ": " + track.name);
    if (!m_ripper->PreviewTrack(device, row + 1)) break;  // 1524 shown
    // Waits for the track to end before the next begins, so the selected tracks play one after
    // another from the top.
    m_ripper->WaitForTrack();
    if (m_ripper->Cancelled()) break;
  }
  EndWork(m_ripper->Cancelled());
  if (m_closePending) OnCancel();
}

// Common end of a rip and a preview: it restores the captions and hides the progress bar. m_busy
// is cleared before UpdateControls, which would otherwise leave the controls disabled.
void CCDRip::EndWork(bool cancelled) {
  SetInfo(platform::LoadString(cancelled ? IDS_CD_CANCELED : IDS_CD_DONE));
  ShowDlgItem(IDC_RIP_PROGRESS, false);
  SetDlgItemText(platform::IDOK, "Rip Tracks");
  SetDlgItemText(IDC_RIP_PLAY, platform::LoadString(IDS_CD_PLAY_TRACKS));
  m_busy = false;
  UpdateControls();
}

platform::LRESULT CCDRip::OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  if (msg == kCdRipProgressMessage) {
    // A progress message that arrives after the work has ended is swallowed and does not move the
    // bar.
    if (m_busy) GetDlgItemAs<QProgressBar>(IDC_RIP_PROGRESS)->setValue(static_cast<int>(wParam));
    return 0;
  }
  return ui::CFancyDialog::OnMessage(msg, wParam, lParam);
}

// ---------------------------------------------------------------- closing

void CCDRip::SaveSettings() const {
  // Starts from the settings loaded at the beginning, so fields that are not set here keep their
  // stored values.
  RipWindowSettings s = m_settings;
  const int drive = GetDlgItemAs<QComboBox>(IDC_RIP_DRIVES)->currentIndex();
  // With no drive selected the index is -1, which is stored as 0.
  s.driveIndex = drive < 0 ? 0 : drive;
  // The base folder is stored, not the artist and title folder of the last rip.
  s.path = m_base;
  s.format = IsDlgButtonChecked(IDC_RIP_MP3) ? kCdRipMp3 : IsDlgButtonChecked(IDC_RIP_OGG) ? kCdRipOgg : kCdRipWav;
  s.column0Width = m_list->columnWidth(0);
  s.column1Width = m_list->columnWidth(1);
  s.useDiskNames = IsDlgButtonChecked(IDC_RIP_DISKNAMES);
  s.ripAll = IsDlgButtonChecked(IDC_RIP_ALLTRACKS);
  s.oneFile = IsDlgButtonChecked(IDC_RIP_ONEFILE);
  s.Save();
  GetGlobals().AutoCDDB = IsDlgButtonChecked(IDC_RIP_AUTOLOOKUP) ? 1 : 0;
}

void CCDRip::OnCancel() {
  // A rip or a preview waits for its worker inside OnRip/OnPlay: cancel it and close when it ends,
  // so the window is never destroyed under the loop that still uses it.
  if (m_busy) {
    m_closePending = true;
    m_ripper->Cancel();
    return;
  }
  KillTimer(IDT_RIP_FIRSTPOLL);
  KillTimer(IDT_RIP_POLL);
  // Has to come before DestroyWindow, because it reads the controls and the column widths.
  SaveSettings();
  m_cddb = cd::CddbDiscInfo{};
  DestroyWindow();
}

// Also covers a window that is destroyed without going through OnCancel, so the timers are stopped
// here again.
void CCDRip::OnDestroy() {
  KillTimer(IDT_RIP_FIRSTPOLL);
  KillTimer(IDT_RIP_POLL);
  // A running worker is cancelled and waited for, because it reports to this window's handle.
  // m_ripper is null if OnInitDialog never ran.
  if (m_ripper && m_ripper->IsRunning()) {
    m_ripper->Cancel();
    m_ripper->WaitForTrack();
  }
  ui::CFancyDialog::OnDestroy();
  if (m_services) m_services->EnableLibraryCdAccess(true);
}

// The window frees itself and so must be created with new. Deletion waits for the event loop,
// because OnCancel, and perhaps OnRip or OnPlay below it, has still to return.
void CCDRip::PostNcDestroy() { deleteLater(); }

}  // namespace cdgui
