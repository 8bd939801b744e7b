/*
 * Drives a recording session from a window. Before most session actions ReadControls copies the
 * widgets into m_session.controls; afterwards Refresh redraws buttons, texts and timers from what
 * the session holds. ShowControls copies the other way, and m_filling keeps the change handlers
 * quiet while code rather than the user sets a widget. Three timers follow the transport, which
 * can also change state without this dialog: one for the meters, one for each second, one for the
 * Pause button. CloseWindow is the common way out and leads to the object's own deletion.
 */
#include "devices/gui/RecordDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "devices/Transport.h"
#include "devices/gui/RecordMeters.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/WindowHolder.h"

namespace devgui {

namespace {

namespace fs = std::filesystem;

// The position in this list is what RecordControls::rateIndex stores, so a reordering changes the
// meaning of the indexes the session holds.
constexpr const char* kRateTexts[] = {"192.0 kHz", "96.0 kHz",   "48.0 kHz", "44.1 kHz",
                                      "22.05 kHz", "11.025 kHz", "Custom"};
// Stored by position too, as resolutionIndex. ShowControls clamps to 0..5, so a seventh text would
// need that limit raised.
constexpr const char* kResolutionTexts[] = {"8 Bit", "16 Bit", "20 Bit", "24 Bit", "32 Bit Float", "32 Bit Int"};
// Must stay the last index of kRateTexts: it is also the upper limit ShowControls clamps to.
constexpr int kCustomRateIndex = 6;
constexpr const char* kWaveFilter = "Wave File (*.wav)|*.wav|All files (*.*)|*.*||";
// The desktop mixer "Set Levels" starts, and the tab of its input devices.
constexpr const char* kMixerProgram = "pavucontrol";
constexpr const char* kMixerInputTab = "--tab=4";

// The program of that name in a folder of PATH, or "" (a name with a slash is taken as it is).
std::string FindOnPath(const std::string& name) {
  // With PATH unset the result is empty, and OnSetLevels falls back to the hook.
  const char* path = std::getenv("PATH");
  if (!path) return {};
  for (const std::string& folder : platform::Split(path, ':')) {
    // An empty entry stands for the current directory by POSIX custom. It is skipped, so the
    // working directory is not searched on its account.
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / name;
    // X_OK alone is not enough: it also holds for a directory that may be entered, so a folder of
    // that name would pass without the regular-file test.
    if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate.string();
  }
  return {};
}

// Takes a reference because the atomic load has to be made on the transport's own field, not on a
// copy. Relaxed order is enough: a peak is a lone number for display, and no other data is read on
// the strength of it.
int32_t ReadPeak(int32_t& peak) { return std::atomic_ref<int32_t>(peak).load(std::memory_order_relaxed); }

// A spinId of 0 means the control has no second id. Qt holds later setValue calls to the range
// given here, so a stored value outside it shows as the nearest limit.
QSpinBox* AddSpin(ui::CDialog* dialog, unsigned editId, unsigned spinId, int minimum, int maximum) {
  auto* spin = new QSpinBox(dialog);
  spin->setRange(minimum, maximum);
  spin->setAccelerated(true);
  // The edit and its up-down control are one Qt spin box, found under both ids.
  dialog->RegisterControl(editId, spin);
  if (spinId) dialog->RegisterControl(spinId, spin);
  return spin;
}

}  // namespace

// Null when the slot is empty and also when it holds some other implementation of IRecordDialog.
CRecordDlg* CRecordDlg::Instance() { return dynamic_cast<CRecordDlg*>(RecordDialogInstance()); }

// The static is built on the first call, so the hook can be set at any point of start-up. It
// begins empty, which is why OnSetLevels tests it before calling.
std::function<void()>& CRecordDlg::OpenVolumeControlHook() {
  static std::function<void()> hook;
  return hook;
}

// Builds and wires the widgets; the session's values come in later, through OnInitDialog. The
// handlers are attached after the combo boxes are filled, because the first addItem already moves
// the selection from -1 to 0 and would otherwise count as a change by the user.
CRecordDlg::CRecordDlg(QWidget* parent) : ui::CFancyDialog(IDD_RECORD) {
  // Plain setParent would turn the dialog into a child widget inside the parent. Qt::Window keeps
  // it a window of its own that the parent still owns and deletes.
  if (parent) setParent(parent, windowFlags() | Qt::Window);
  setWindowTitle("Record File");
  ui::HoldInSlot<IRecordDialog>(RecordDialogInstance(), this, this);

  auto* top = new QHBoxLayout(this);
  m_meters = new CRecordMeters(this);
  RegisterControl(IDC_REC_METERS, m_meters);
  top->addWidget(m_meters);

  auto* right = new QVBoxLayout;
  top->addLayout(right, 1);

  // Transport buttons with the icons of the desktop's theme.
  auto* transport = new QHBoxLayout;
  struct Button {
    unsigned id;
    const char* text;
    QStyle::StandardPixmap icon;
  } buttons[] = {{IDC_REC_REW, "Rew", QStyle::SP_MediaSkipBackward},
                 {IDC_REC_RECORD, "Rec", QStyle::SP_DialogNoButton},
                 {IDC_REC_PAUSE, "Pause", QStyle::SP_MediaPause},
                 {IDC_REC_STOP, "Stop", QStyle::SP_MediaStop},
                 {IDC_REC_FF, "FF", QStyle::SP_MediaSkipForward}};
  for (const Button& b : buttons) {
    QPushButton* button = AddButton(b.id, b.text);
    button->setIcon(style()->standardIcon(b.icon));
    // In a Qt dialog an auto-default button can be pressed by Enter; the transport buttons opt out
    // of that.
    button->setAutoDefault(false);
    transport->addWidget(button);
  }
  right->addLayout(transport);

  auto* elapsed = AddStatic(IDC_REC_ELAPSED, "00:00");
  QFont big = elapsed->font();
  big.setPixelSize(28);
  big.setBold(true);
  elapsed->setFont(big);
  elapsed->setAlignment(Qt::AlignCenter);
  elapsed->setFrameShape(QFrame::Panel);
  elapsed->setFrameShadow(QFrame::Sunken);
  right->addWidget(elapsed);

  auto* format = AddGroupBox(ui::IDC_STATIC, "Record Format");
  auto* grid = new QGridLayout(format);
  grid->addWidget(new QLabel("Sample rate", format), 0, 0);
  m_rate = AddComboBox(IDC_REC_RATE);
  for (const char* text : kRateTexts) m_rate->addItem(text);
  grid->addWidget(m_rate, 0, 1);
  // No up-down id here, hence the 0. The limits of 100 to 210000 Hz also bound what ReadControls
  // can store.
  m_customRate = AddSpin(this, IDC_REC_CUSTOM_RATE, 0, 100, 210000);
  m_customRate->setSuffix(" Hz");
  grid->addWidget(m_customRate, 0, 2);
  grid->addWidget(new QLabel("Resolution", format), 1, 0);
  m_resolution = AddComboBox(IDC_REC_RESOLUTION);
  for (const char* text : kResolutionTexts) m_resolution->addItem(text);
  grid->addWidget(m_resolution, 1, 1);
  auto* channels = new QHBoxLayout;
  channels->addWidget(AddRadioButton(IDC_REC_STEREO, "S&tereo", true));
  channels->addWidget(AddRadioButton(IDC_REC_MONO, "&Mono"));
  grid->addLayout(channels, 1, 2);
  grid->addWidget(new QLabel("Device", format), 2, 0);
  m_device = AddComboBox(IDC_REC_DEVICE);
  // The width follows the 18 characters set below, not the longest entry, so a long device name
  // does not stretch the dialog.
  m_device->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_device->setMinimumContentsLength(18);
  grid->addWidget(m_device, 2, 1);
  grid->addWidget(AddButton(IDC_REC_SET_LEVELS, "Set Levels"), 2, 2);
  right->addWidget(format);

  auto* vox = AddGroupBox(ui::IDC_STATIC, "VOX");
  auto* voxGrid = new QGridLayout(vox);
  voxGrid->addWidget(AddCheckBox(IDC_REC_VOX, "VOX Recording"), 0, 0, 1, 2);
  voxGrid->addWidget(new QLabel("Trip level (dB)", vox), 1, 0);
  m_voxLevel = AddSpin(this, IDC_REC_VOX_LEVEL, IDC_REC_VOX_LEVEL_SPIN, -100, 0);
  voxGrid->addWidget(m_voxLevel, 1, 1);
  voxGrid->addWidget(new QLabel("Minimum duration (s)", vox), 2, 0);
  m_voxSeconds = AddSpin(this, IDC_REC_VOX_SECONDS, IDC_REC_VOX_SECONDS_SPIN, 0, 360);
  voxGrid->addWidget(m_voxSeconds, 2, 1);
  right->addWidget(vox);

  auto* disk = AddGroupBox(ui::IDC_STATIC, "Disk");
  auto* diskLayout = new QGridLayout(disk);
  diskLayout->addWidget(AddStatic(IDC_REC_DISK, ""), 0, 0, 1, 2);
  diskLayout->addWidget(new QLabel("Available recording time:", disk), 1, 0);
  diskLayout->addWidget(AddStatic(IDC_REC_AVAILABLE, ""), 1, 1);
  QProgressBar* bar = AddProgress(IDC_REC_DISK_BAR);
  // RefreshDisk sets whole percents of free space.
  bar->setRange(0, 100);
  bar->setTextVisible(true);
  diskLayout->addWidget(bar, 2, 0, 1, 2);
  right->addWidget(disk);

  // The live mode's hidden controls.
  QCheckBox* feed = AddCheckBox(IDC_REC_FEEDTHRU, "FeedThru Mode");
  // Hidden but still registered: ReadControls takes feedThrough from this box, so it has to carry
  // the value even though the user can't see it.
  feed->hide();
  QLabel* anchor = AddStatic(IDC_REC_LIVE_ANCHOR, "");
  anchor->hide();
  right->addWidget(feed);
  right->addWidget(anchor);

  auto* closing = new QHBoxLayout;
  closing->addStretch();
  closing->addWidget(AddButton(IDC_REC_SAVE, "&Save"));
  closing->addWidget(AddButton(IDCANCEL_BUTTON, "&Close"));
  right->addLayout(closing);

  OnCommandId(IDC_REC_RECORD, [this] { OnRecord(); });
  // The Pause button runs OnPreview; there is no separate pause handler.
  OnCommandId(IDC_REC_PAUSE, [this] { OnPreview(); });
  OnCommandId(IDC_REC_STOP, [this] { StopTransport(); });
  OnCommandId(IDC_REC_REW, [this] { ResetElapsedTime(); });
  OnCommandId(IDC_REC_FF, [this] { ShowRecordedLength(); });
  OnCommandId(IDC_REC_SAVE, [this] { OnSave(); });
  OnCommandId(IDC_REC_SET_LEVELS, [this] { OnSetLevels(); });
  OnCommandId(ID_REC_SPACE, [this] { OnSpace(); });
  OnCommandId(IDC_REC_STEREO, [this] { OnFormatChanged(IDC_REC_STEREO); });
  OnCommandId(IDC_REC_MONO, [this] { OnFormatChanged(IDC_REC_MONO); });
  OnCommandId(
      IDC_REC_RATE, [this] { OnFormatChanged(IDC_REC_RATE); }, ui::CBN_SELCHANGE);
  OnCommandId(
      IDC_REC_RESOLUTION, [this] { OnFormatChanged(IDC_REC_RESOLUTION); }, ui::CBN_SELCHANGE);
  OnCommandId(
      IDC_REC_DEVICE, [this] { OnDeviceChosen(); }, ui::CBN_SELCHANGE);
  OnCommandId(IDC_REC_VOX, [this] { OnVoxChanged(); });
  // valueChanged also fires when code calls setValue, which is why OnVoxChanged tests m_filling.
  connect(m_voxLevel, &QSpinBox::valueChanged, this, [this] { OnVoxChanged(); });
  connect(m_voxSeconds, &QSpinBox::valueChanged, this, [this] { OnVoxChanged(); });
  connect(m_customRate, &QSpinBox::valueChanged, this, [this] {
    // With Custom chosen this is the take's rate: a change after a take is a format change like any
    // other, or the next Rec would continue the take at a rate its file does not have.
    if (m_rate->currentIndex() == kCustomRateIndex)
      OnFormatChanged(IDC_REC_CUSTOM_RATE);
    else if (!m_filling)
      ReadControls();
  });
}

CRecordDlg::~CRecordDlg() {
  m_session.ReleaseInput();
  // Gone with its owner while still recording (the program closing): the file is finished rather
  // than left without its header.
  if (CTransport* t = Transport()) {
    const int state = t->GetState();
    // Calls the session directly: the dialog's own StopTransport would hold the input again and
    // redraw a window that is being torn down. The stop comes before KeepTimedRecording so that
    // the name goes to a finished file.
    if (state == kTransportRecording || state == kTransportLive || state == kTransportRecordPaused)
      m_session.StopTransport();
    // A timed recording takes its name (or, when nothing was recorded, leaves no working file).
    m_session.KeepTimedRecording();
  }
  EndMixerProcess();
}

// ShowControls has to run before Refresh, which reads the rate choice and the VOX box from the
// widgets to decide what is enabled. The device message is kept until the window is filled and
// placed.
bool CRecordDlg::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  AddAccelerator(Qt::Key_Space, Qt::NoModifier, ID_REC_SPACE);
  ShowControls();
  const std::string goneSource = FillDeviceList();
  EnableDlgItem(IDC_REC_SAVE, false);
  SetDlgItemText(IDC_REC_ELAPSED, "00:00");
  RefreshDisk();
  Refresh();
  // Runs until CloseWindow, unlike the meter and second timers, which Refresh starts and stops
  // with the session.
  SetTimer(IDT_REC_PAUSE_STATE, 100);
  CenterWindow();
  // The chosen source has gone: said now, rather than recording another input at Rec.
  if (!goneSource.empty()) {
    platform::AfxMessageBox(goneSource, platform::MB_ICONEXCLAMATION);
  } else {
    m_session.HoldInput();
  }
  return true;
}

// ---------------------------------------------------------------- controls

void CRecordDlg::ShowControls() {
  // Setting a spin box below fires valueChanged. Unguarded, the custom rate's handler would call
  // ReadControls halfway through and overwrite the session's resolution with the old choice still
  // in the combo box, before that value had been shown.
  m_filling = true;
  const RecordControls& c = m_session.controls;
  // An index out of range is shown as the nearest entry: 9 becomes 6 (Custom), -1 becomes 0 (192.0
  // kHz).
  m_rate->setCurrentIndex(std::clamp(c.rateIndex, 0, kCustomRateIndex));
  m_customRate->setValue(c.customRate);
  m_resolution->setCurrentIndex(std::clamp(c.resolutionIndex, 0, 5));
  CheckRadioButton(IDC_REC_STEREO, IDC_REC_MONO, c.channelsChoice == 0 ? IDC_REC_STEREO : IDC_REC_MONO);
  CheckDlgButton(IDC_REC_VOX, c.voxOn);
  CheckDlgButton(IDC_REC_FEEDTHRU, c.feedThrough);
  // The spin box holds whole decibels; a fraction would be cut towards zero, -45.5 showing as -45,
  // and the next ReadControls stores the whole number.
  m_voxLevel->setValue(static_cast<int>(c.voxLevelDb));
  m_voxSeconds->setValue(static_cast<int>(c.voxSeconds));
  // Zero means stereo and any other value mono; ReadControls itself writes only 0 or 1.
  m_meters->SetMono(c.channelsChoice != 0);
  m_filling = false;
}

// Copies the whole set each time, so a handler need not know which control changed. No range
// checks are made here, since the widgets limit what can be chosen.
void CRecordDlg::ReadControls() {
  RecordControls& c = m_session.controls;
  c.rateIndex = m_rate->currentIndex();
  c.customRate = m_customRate->value();
  c.resolutionIndex = m_resolution->currentIndex();
  c.channelsChoice = IsDlgButtonChecked(IDC_REC_MONO) ? 1 : 0;
  c.feedThrough = IsDlgButtonChecked(IDC_REC_FEEDTHRU);
  c.voxOn = IsDlgButtonChecked(IDC_REC_VOX);
  c.voxLevelDb = m_voxLevel->value();
  c.voxSeconds = m_voxSeconds->value();
}

// The id is not used, because all controls are read together. The question comes before
// ReadControls on purpose: until then the session still has the old values, and ShowControls can
// put them back after a no.
void CRecordDlg::OnFormatChanged(unsigned) {
  if (m_filling) return;
  // A change that would erase what was recorded needs the user's yes; a no puts the control back.
  if (!m_session.ConfirmFormatChange()) {
    ShowControls();
    return;
  }
  ReadControls();
  m_meters->SetMono(m_session.controls.channelsChoice != 0);
  // Comes after ReadControls, so the session already has the new format when it holds the input.
  m_session.HoldInput();
  Refresh();
  // Another format writes a different number of bytes per second, so the available time changes
  // though the disk has not.
  RefreshDisk();
}

void CRecordDlg::OnVoxChanged() {
  if (m_filling) return;
  ReadControls();
  // Needs the values just read. No confirmation is asked, unlike for a format change.
  m_session.ApplyVoxValues();
  Refresh();
}

// clear and setCurrentIndex change the selection, so m_filling is set around them. An empty list
// leaves nothing selected. OnInitDialog shows the returned message; the other callers drop it.
std::string CRecordDlg::FillDeviceList() {
  m_filling = true;
  m_device->clear();
  const RecordDeviceList list = ListRecordDevices(GetGlobals().DriverTechnology);
  for (const std::string& text : list.texts) m_device->addItem(QString::fromStdString(text));
  if (m_device->count() > 0) m_device->setCurrentIndex(list.selected);
  m_filling = false;
  return list.goneMessage;
}

void CRecordDlg::OnDeviceChosen() {
  // Also stops FillDeviceList, called below from inside this handler, from entering it again.
  if (m_filling) return;
  if (SelectRecordDevice(GetGlobals().DriverTechnology, m_device->currentIndex())) {
    // The list follows what the new device finds (a source that has gone stays marked).
    FillDeviceList();
    m_session.HoldInput();
  }
}

// ---------------------------------------------------------------- buttons

void CRecordDlg::OnRecord() {
  // While it records the button reads "Stop": pressed (or Play, which stands for it), it stops.
  if (const CTransport* t = Transport(); t && (t->GetState() == kTransportRecording || t->GetState() == kTransportLive)) {
    // Returns before ReadControls, so a press that stops a take does not pass the controls on.
    StopTransport();
    return;
  }
  // A paused take gets here too, as the test above covers only running ones. The session then acts
  // on the controls as they stand now.
  ReadControls();
  m_session.OnRecord();
  AfterStart();
  Refresh();
}

// Has no stop branch: a press during a take goes to the session like any other.
void CRecordDlg::OnPreview() {
  ReadControls();
  m_session.OnPreview();
  AfterStart();
  Refresh();
}

void CRecordDlg::AfterStart() {
  const CTransport* t = Transport();
  // A transport still stopped right after Rec or Pause is taken as a failed start. Without a
  // transport there is nothing to judge, so nothing is done.
  if (!t || t->GetState() != kTransportStopped) return;
  // Nothing started (the message said why): the list shows what there is now, a source that has
  // gone marked as such.
  FillDeviceList();
  m_session.HoldInput();
}

void CRecordDlg::StopTransport() {
  m_session.StopTransport();
  m_session.HoldInput();
  Refresh();
  // The take may have used up disk space, so the figures are read again.
  RefreshDisk();
}

void CRecordDlg::ResetElapsedTime() {
  m_session.ResetElapsedTime();
  Refresh();
}

void CRecordDlg::ShowRecordedLength() {
  m_session.ShowRecordedLength();
  Refresh();
}

void CRecordDlg::OnSpace() {
  ReadControls();
  m_session.OnSpace();
  Refresh();
}

void CRecordDlg::OnSave() {
  // No tick of these two should land while the user picks a name. Each way out that keeps the
  // window open calls Refresh, which starts them again if the session still wants them.
  KillTimer(IDT_REC_METERS);
  KillTimer(IDT_REC_SECOND);
  // Nothing more is written while the user chooses the name.
  if (CTransport* t = Transport()) {
    const int state = t->GetState();
    // Only recording states are stopped; a playback is left as it is.
    if (state == kTransportRecording || state == kTransportLive || state == kTransportRecordPaused) StopTransport();
  }
  const std::string notice = m_session.SplitNotice();
  if (!notice.empty()) platform::AfxMessageBox(notice);
  platform::FileDialogRequest request;
  request.save = true;
  request.filter = kWaveFilter;
  request.defaultExtension = "wav";
  // Appending an empty name adds the closing slash, so the path reads as a folder and not as a
  // file name: "/data/takes" becomes "/data/takes/".
  request.initialName = (fs::path(m_session.settings.lastPath) / "").string();
  request.flags = platform::OFN_PATHMUSTEXIST;
  std::optional<std::string> path = platform::RequestFileName(request);
  // A cancelled dialog and an empty name are treated alike: nothing is saved and the window stays.
  if (!path || path->empty()) {
    Refresh();
    return;
  }
  // Only a name without an extension is completed: "take" becomes "take.wav", while "take.1"
  // already counts as having one and is kept.
  if (fs::path(*path).extension().empty()) *path += ".wav";
  // The window closes only after a successful save; otherwise it stays open for another try.
  if (m_session.Save(*path)) {
    CloseWindow();
    return;
  }
  Refresh();
}

void CRecordDlg::OnSetLevels() {
  // Ends the mixer of an earlier press first, since m_mixerPid can keep track of just one process.
  EndMixerProcess();
  const std::string program = FindOnPath(kMixerProgram);
  if (program.empty()) {
    // With neither a mixer program nor a hook, the button does nothing.
    if (OpenVolumeControlHook()) OpenVolumeControlHook()();
    return;
  }
  platform::RunOptions options;
  // The call returns while the mixer runs, so its exit status is left for EndMixerProcess to
  // collect through m_mixerPid.
  options.wait = false;
  options.hideOutput = true;
  const platform::RunResult run = platform::RunProcess({program, kMixerInputTab}, options);
  if (!run.started) {
    platform::AfxMessageBox(platform::LoadFormatString1(IDS_WAVE_CANNOT_START_PROGRAM, kMixerProgram));
    return;
  }
  m_mixerPid = run.pid;
}

void CRecordDlg::EndMixerProcess() {
  // The test matters for more than "none": kill with 0 would signal this program's own process
  // group, and with -1 every process it may signal.
  if (m_mixerPid <= 0) return;
  // The mixer program started before goes (it may have been closed by the user already).
  kill(m_mixerPid, SIGKILL);
  int status = 0;
  // Collects the exit status, so the ended mixer does not stay behind as a zombie. SIGKILL cannot
  // be caught, so the wait is normally short.
  waitpid(m_mixerPid, &status, 0);
  // Forgets the number, because the system may give it to another process, which a second call
  // would then kill.
  m_mixerPid = 0;
}

void CRecordDlg::StopAndClose(bool openFile) {
  m_session.StopAndClose(openFile);
  CloseWindow();
}

// The controls are read first because ShowControls afterwards writes the whole set back; a setting
// the session did not have yet would be lost otherwise.
void CRecordDlg::ApplyVoxPreset() {
  ReadControls();
  m_session.ApplyVoxPreset();
  ShowControls();
  Refresh();
}

void CRecordDlg::ShowBesideWindow(QWidget* window) {
  m_session.controls.feedThrough = true;
  // The live mode records through a stream of its own.
  m_session.ReleaseInput();
  // The box has to agree with the field set above, or the next ReadControls would turn feedThrough
  // off again.
  CheckDlgButton(IDC_REC_FEEDTHRU, true);
  if (window) {
    const QRect frame = window->frameGeometry();
    // Frame sizes are used because move places a window by its frame. A window at 500 and a dialog
    // 400 wide give a left edge of 100.
    QRect place(QPoint(frame.left() - frameGeometry().width(), frame.top()), frameGeometry().size());
    // Without room left of the window it stays whole on the screen, over the window's edge.
    if (const QScreen* screen = window->screen()) {
      const QRect room = screen->availableGeometry();
      // QRect::right is the last column inside, hence the + 1: on a screen from 0 to 1919, a
      // dialog 400 wide may start at 1520 at most. The inner max covers a dialog wider than the
      // screen, where the upper limit would fall below the lower one and std::clamp would be
      // undefined.
      place.moveLeft(std::clamp(place.left(), room.left(), std::max(room.left(), room.right() + 1 - place.width())));
    }
    move(place.topLeft());
  }
  show();
  raise();
}

void CRecordDlg::SaveSettingsAndClose() {
  // Takes in the last edits, so the settings saved are the ones on screen.
  ReadControls();
  m_session.SaveSettingsAndClose();
  CloseWindow();
}

// This and CloseAsUser put the question to different session calls, Close and OnWindowClose.
// Either may refuse; then the window stays and Refresh shows what the attempt changed.
void CRecordDlg::OnCancel() {
  ReadControls();
  if (m_session.Close())
    CloseWindow();
  else
    Refresh();
}

void CRecordDlg::OnClose() { CloseAsUser(); }

bool CRecordDlg::CloseAsUser() {
  ReadControls();
  if (m_session.OnWindowClose()) {
    CloseWindow();
    return true;
  }
  Refresh();
  return false;
}

void CRecordDlg::ShowPendingStatus() {
  if (m_session.m_strStatusText.empty()) return;
  platform::ShowStatusText(m_session.m_strStatusText);
  // Refresh runs often; a text left here would be put up again over whatever the status bar shows
  // by then.
  m_session.m_strStatusText.clear();
}

// Everything that needs the session or the timers is done before DestroyWindow, the last step.
void CRecordDlg::CloseWindow() {
  m_session.ReleaseInput();
  KillTimer(IDT_REC_METERS);
  KillTimer(IDT_REC_SECOND);
  KillTimer(IDT_REC_PAUSE_STATE);
  // A stop on the way out (Close, a timed stop) still puts the status bar back to "Ready".
  ShowPendingStatus();
  DestroyWindow();
}

void CRecordDlg::OnDestroy() { ui::CFancyDialog::OnDestroy(); }

// Not a plain delete: the window can be destroyed from inside a member function, as when
// CloseAsUser calls CloseWindow and then returns through this object. deleteLater waits for the
// event loop.
void CRecordDlg::PostNcDestroy() { deleteLater(); }

// ---------------------------------------------------------------- display

void CRecordDlg::Refresh() {
  RecordSession& s = m_session;
  SetDlgItemText(IDC_REC_RECORD, s.m_strRecordButton);
  const bool formats = s.m_bFormatControlsEnabled;
  for (unsigned id : {IDC_REC_RATE, IDC_REC_RESOLUTION, IDC_REC_STEREO, IDC_REC_MONO, IDC_REC_DEVICE})
    EnableDlgItem(id, formats);
  // Stays greyed for the listed rates, where the typed number plays no part.
  EnableDlgItem(IDC_REC_CUSTOM_RATE, formats && m_rate->currentIndex() == kCustomRateIndex);
  EnableDlgItem(IDC_REC_VOX_LEVEL, IsDlgButtonChecked(IDC_REC_VOX));
  EnableDlgItem(IDC_REC_VOX_SECONDS, IsDlgButtonChecked(IDC_REC_VOX));
  // Both are needed: something recorded and a file that holds it.
  EnableDlgItem(IDC_REC_SAVE, s.m_bRecorded && !s.m_strFileName.empty());
  SetDlgItemText(IDC_REC_ELAPSED, s.m_strElapsedText);
  ShowPendingStatus();
  ShowPauseState();
  // A timer already running is left alone, so a Refresh between two ticks does not disturb its
  // period.
  if (s.m_bTimersRunning) {
    if (!HasTimer(IDT_REC_METERS)) SetTimer(IDT_REC_METERS, kMeterTickMs);
    if (!HasTimer(IDT_REC_SECOND)) SetTimer(IDT_REC_SECOND, 1000);
  } else {
    KillTimer(IDT_REC_METERS);
    KillTimer(IDT_REC_SECOND);
  }
  // The window is up to date now. Left set, the flag would make the second timer call Refresh on
  // every tick.
  s.m_bNeedsRepaint = false;
  // One meter tick by hand, so the levels and the state box are right even when the timer was just
  // stopped. That branch never calls Refresh, so there is no recursion.
  OnTimer(IDT_REC_METERS);
}

void CRecordDlg::RefreshDisk() {
  const std::string folder = GetTempFolderString();
  SetDlgItemText(IDC_REC_DISK, DiskText(folder));
  uint64_t freeBytes = 0, totalBytes = 0;
  // When the space cannot be read, the time and the bar keep their earlier values.
  if (DiskSpace(folder, &freeBytes, &totalBytes)) {
    SetDlgItemText(IDC_REC_AVAILABLE,
                   AvailableTimeText(freeBytes, RecordFormatFromControls(m_session.controls).nAvgBytesPerSec));
    // The bar shows the free share, not the used one. Multiplying first keeps the whole-number
    // division useful: 25 of 200 gives 2500 / 200 = 12, where 25 / 200 would give 0. A total of 0
    // shows as 0 instead of dividing by it.
    if (auto* bar = GetDlgItemAs<QProgressBar>(IDC_REC_DISK_BAR))
      bar->setValue(totalBytes ? static_cast<int>(freeBytes * 100 / totalBytes) : 0);
  }
}

void CRecordDlg::ShowPauseState() {
  CTransport* t = Transport();
  // Without a transport the button stays enabled.
  EnableDlgItem(IDC_REC_PAUSE, !(t && RecordDialogPausedAlready(t->GetState())));
}

// Also called directly by Refresh, not only by the timers. Without a transport each tick is
// ignored.
void CRecordDlg::OnTimer(unsigned id) {
  CTransport* t = Transport();
  if (!t) return;
  if (id == IDT_REC_PAUSE_STATE) return ShowPauseState();
  if (id == IDT_REC_METERS) {
    const int state = t->GetState();
    if (state == kTransportStopped) {
      // Stopped, zeros are passed whatever the peak fields still hold.
      m_meters->SetPeaks(0, 0);
    } else {
      m_meters->SetPeaks(ReadPeak(t->m_nPeakLeft), ReadPeak(t->m_nPeakRight));
    }
    const StateBox box = RecordStateBox(state, m_session.controls.voxOn, t->IsRecordGateOpen());
    m_meters->SetState(box.text, box.colour);
    return;
  }
  if (id == IDT_REC_SECOND) {
    // The transport stopped by itself (a write failed, the device went away): what was written is
    // kept and the dialog shows the stop.
    if (t->GetState() == kTransportStopped) {
      // The dialog's own StopTransport also holds the input again and renews the disk figures. It
      // ends in a full redraw, so the tick has nothing left to do.
      StopTransport();
      return;
    }
    m_session.OnSecondTimer();
    SetDlgItemText(IDC_REC_ELAPSED, m_session.m_strElapsedText);
    // An ordinary second changes just the time text. The full Refresh is kept for when the session
    // asks for it or has ended its timers, which Refresh then stops.
    if (m_session.m_bNeedsRepaint || !m_session.m_bTimersRunning) Refresh();
  }
}

}  // namespace devgui
