/*
 * Builds the small edit dialogs in code and wraps each in a Run function that a command can call.
 * A Run function creates the dialog on the stack, fills its public members where the command
 * supplies values, runs it modally and copies the members out if it was accepted. In between, the
 * members and the controls are kept in step by DoDataExchange, by the slider links or by hand in
 * the handlers. Most results are therefore settled in OnOK, but the marker dialog also writes
 * labels to its pane while it is still open.
 */
#include "document/gui/EditDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "document/Crossfade.h"
#include "document/WavePaneInterface.h"
#include "document/gui/EditDialogValues.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "ui/QtPlatform.h"
#include "ui/SliderCtrl.h"
#include "ui/SmallControls.h"
#include "ui/TextFit.h"

namespace docgui {

namespace {

// Insert Silence (template 406).
constexpr unsigned IDD_INSERT_SILENCE = 406;
constexpr unsigned kSilenceSeconds = 1203, kSilenceSpin = 1530;
constexpr unsigned kSilenceAtStart = 1617, kSilenceAtEnd = 1616, kSilenceAtSelection = 1573;
// Paste Mix Levels (template 181).
constexpr unsigned IDD_PASTE_MIX = 181;
constexpr unsigned kMixClipboardEdit = 1242, kMixFileEdit = 1243, kMixClipboardSlider = 1244, kMixFileSlider = 1245;
// Normalized Gain Scaling (template 408).
constexpr unsigned IDD_NORMALIZE = 408;
constexpr unsigned kNormalizeEdit = 1405, kNormalizeSlider = 1622;
constexpr const char* kNormalizeSection = "GainNormalize";
constexpr const char* kNormalizeEntry = "LastGain";
// Change Sample Rate (template 535).
constexpr unsigned IDD_SAMPLE_RATE = 535;
constexpr unsigned kRateCurrent = 1800, kBitsCurrent = 1746, kOpenAfter = 1727, kDestination = 1728;
constexpr unsigned kQualityCd = 1729, kQualityPro = 1730, kQualityMaster = 1731;
constexpr unsigned kDitherNone = 1743, kDitherFlat = 1744, kDitherTriangular = 1568, kDitherShaped = 1745;
constexpr unsigned kRateCombo = 1451, kBitsCombo = 1459, kBrowse = 1726;
constexpr unsigned kDitherIds[] = {kDitherNone, kDitherFlat, kDitherTriangular, kDitherShaped};
// Label marker (template 532).
constexpr unsigned IDD_LABEL_MARKER = 532;
constexpr unsigned kLabelEdit = 1302, kMarkerNumber = 1639, kMarkerSpin = 1517;
constexpr int kLabelMaxChars = 256;
constexpr int kMarkerSpinMax = 999;
// Make Destination the Source (child template 326).
constexpr unsigned kDeleteSourceCheck = 1415;

constexpr const char* kSameRateText =
    "The new sample rate and resoultion is the same as the old sample rate and resolution. No conversion is "
    "necessary. ";
// Labels and patterns alternate between single bars, and a double bar ends the list. The Browse
// request takes this form as it is, while the Qt save dialog needs it converted first.
constexpr const char* kWaveFilter = "Wave File (*.wav)|*.wav|All files (*.*)|*.*||";

// The row has no parent when it is returned. The caller must add it to a layout, which then owns
// it; the leading stretch pushes both buttons to the right.
QHBoxLayout* OkCancelRow(ui::CDialog* dialog, const char* okText = "OK", const char* cancelText = "Cancel") {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(dialog->AddButton(platform::IDOK, okText));
  row->addWidget(dialog->AddButton(platform::IDCANCEL, cancelText));
  return row;
}

// The edit's number as a spin's buddy holds it (its text's leading number).
int BuddyNumber(const ui::CDialog* dialog, unsigned id) {
  // Text without a leading number counts as 0, and "12abc" counts as 12, so a half-typed edit
  // still gives the spin a starting point.
  return static_cast<int>(LeadingNumber(dialog->GetDlgItemText(id)));
}

}  // namespace

// ---------------------------------------------------------------- spin

CSpinButton::CSpinButton(int upDelta, QWidget* parent) : QWidget(parent), m_upDelta(upDelta) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (bool up : {true, false}) {
    auto* arrow = new QToolButton(this);
    arrow->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
    // A held arrow keeps sending clicked, so the connection below repeats the step without a timer
    // of its own.
    arrow->setAutoRepeat(true);
    arrow->setFixedSize(18, 11);
    // Clicking an arrow must not take the keyboard focus from the edit, or the Up and Down keys
    // would stop reaching the filter installed by SetBuddy.
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setObjectName(up ? "up" : "down");
    connect(arrow, &QToolButton::clicked, this, [this, up] { emit deltaPos(up ? m_upDelta : -m_upDelta); });
    layout->addWidget(arrow);
  }
}

void CSpinButton::SetBuddy(QWidget* buddy) {
  // The edit stays owned by its dialog; the spin only watches the events sent to it. Qt drops the
  // filter by itself when either object is destroyed.
  if (buddy) buddy->installEventFilter(this);
}

void CSpinButton::wheelEvent(QWheelEvent* event) {
  // A full wheel notch is 120 units, but fine-grained wheels and touchpads send less at a time.
  // The remainder is carried over between events: three events of 50 add up to 150, which gives
  // one step and leaves 30 for the next event.
  m_wheelRest += event->angleDelta().y();
  while (m_wheelRest >= 120) {
    m_wheelRest -= 120;
    emit deltaPos(m_upDelta);
  }
  while (m_wheelRest <= -120) {
    m_wheelRest += 120;
    emit deltaPos(-m_upDelta);
  }
  // Accepting the event even when no step was due keeps it from passing on to the parent window.
  event->accept();
}

bool CSpinButton::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      emit deltaPos(key == Qt::Key_Up ? m_upDelta : -m_upDelta);
      // Returning true consumes the key, so the edit does not act on it as well. Other keys and
      // events go on to the edit untouched.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- Insert Silence

CInsertSilence::CInsertSilence() : ui::CDialog(IDD_INSERT_SILENCE) {
  setWindowTitle("Insert Silence");
  auto* layout = new QVBoxLayout(this);
  auto* lengthRow = new QHBoxLayout;
  lengthRow->addWidget(AddStatic(ui::IDC_STATIC, "Number of seconds to insert"));
  QLineEdit* seconds = AddEdit(kSilenceSeconds);
  seconds->setMaximumWidth(ui::EditWidthFor(seconds, "00000.000"));
  lengthRow->addWidget(seconds);
  // The up arrow must report -1 here because StepSilenceLength subtracts the delta; a positive
  // value would make the up arrow shorten the silence.
  auto* spin = new CSpinButton(-1, this);
  RegisterControl(kSilenceSpin, spin);
  spin->SetBuddy(seconds);
  connect(spin, &CSpinButton::deltaPos, this, &CInsertSilence::OnSpin);
  lengthRow->addWidget(spin);
  lengthRow->addStretch(1);
  layout->addLayout(lengthRow);
  QGroupBox* group = AddGroupBox(ui::IDC_STATIC, "Paste silence at:");
  auto* radios = new QVBoxLayout(group);
  // The three buttons stand in the order of the position values 0, 1 and 2. Their control ids do
  // not follow that order, so rearranging the buttons would risk changing what the number means to
  // the command.
  radios->addWidget(AddRadioButton(kSilenceAtStart, "Begining of file", true));
  radios->addWidget(AddRadioButton(kSilenceAtEnd, "End of file"));
  radios->addWidget(AddRadioButton(kSilenceAtSelection, "Begining of selected area"));
  layout->addWidget(group);
  layout->addLayout(OkCancelRow(this));
}

bool CInsertSilence::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  CenterWindow();
  return true;
}

void CInsertSilence::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kSilenceSeconds, m_dSeconds);
  // The spin clamps its own result to this range, but a typed length such as 4000 reaches the
  // member unclamped and is left to this check.
  ui::DDV_MinMaxDouble(pDX, m_dSeconds, 0.0, kSilenceMaxSeconds);
  ui::DDX_Radio(pDX, kSilenceAtStart, m_nPosition);
}

// If the text cannot be read as a number, the step starts from the last value held in m_dSeconds.
// With 5 typed, the up arrow gives 5 + 0.1, and the edit then shows 5.100.
void CInsertSilence::OnSpin(int delta) {
  // A length typed since the last step is where the step starts.
  if (const auto typed = platform::ParseDouble(GetDlgItemText(kSilenceSeconds))) m_dSeconds = *typed;
  m_dSeconds = StepSilenceLength(m_dSeconds, delta);
  SetDlgItemText(kSilenceSeconds, FormatSilenceLength(m_dSeconds));
}

// ---------------------------------------------------------------- Paste Mix

CPasteMix::CPasteMix() : ui::CDialog(IDD_PASTE_MIX) {
  setWindowTitle("Paste Mix Levels");
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  const struct {
    const char* title;
    unsigned edit, slider;
  } sides[] = {{"File 1:Clipboard", kMixClipboardEdit, kMixClipboardSlider},
               {"File 2 (dB)", kMixFileEdit, kMixFileSlider}};
  // Both columns are built alike and differ only in title and control ids, so a change to the
  // layout in this loop keeps them matched.
  for (const auto& side : sides) {
    auto* column = new QVBoxLayout;
    column->addWidget(AddStatic(ui::IDC_STATIC, side.title), 0, Qt::AlignHCenter);
    QLineEdit* edit = AddEdit(side.edit);
    edit->setMaximumWidth(ui::EditWidthFor(edit, "-000.00"));
    column->addWidget(edit, 0, Qt::AlignHCenter);
    ui::CSliderCtrl* slider = AddSlider(side.slider, Qt::Vertical);
    slider->setMinimumHeight(180);
    column->addWidget(slider, 1, Qt::AlignHCenter);
    columns->addLayout(column);
  }
  layout->addLayout(columns);
  layout->addLayout(OkCancelRow(this));
}

bool CPasteMix::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  CenterWindow();
  // Each link ties one slider to one edit. This has to happen before the first scroll message,
  // because OnVScroll finds the right link by the slider bound here.
  m_clipboard.BindLevelSlider(this, GetDlgItemAs<ui::CSliderCtrl>(kMixClipboardSlider), kMixClipboardEdit);
  m_file.BindLevelSlider(this, GetDlgItemAs<ui::CSliderCtrl>(kMixFileSlider), kMixFileEdit);
  return true;
}

// Both sliders report through this one handler, and the sending control decides which link moves.
// The null tests keep a scroll without a control from matching a link that has no slider; anything
// unmatched goes to the base class.
void CPasteMix::OnVScroll(int code, int position, QWidget* control) {
  if (control && control == m_clipboard.BoundControl()) return m_clipboard.OnScroll(code, position);
  if (control && control == m_file.BoundControl()) return m_file.OnScroll(code, position);
  ui::CDialog::OnVScroll(code, position, control);
}

void CPasteMix::OnOK() {
  // The links hold tenths while the members are percentages, so the conversion is done once, on
  // acceptance. Until then the members keep their defaults of 100.
  m_nClipboardLevel = LevelTenthsToPercent(m_clipboard.GetValue());
  m_nFileLevel = LevelTenthsToPercent(m_file.GetValue());
  EndDialog(platform::IDOK);
}

// ---------------------------------------------------------------- Normalize

CNormalize::CNormalize() : ui::CFancyDialog(IDD_NORMALIZE) {
  setWindowTitle("Normalized Gain Scaling");
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(AddStatic(ui::IDC_STATIC, "Normalize to:"));
  ui::CNumEdit* edit = AddNumEdit(kNormalizeEdit);
  row->addWidget(edit);
  row->addWidget(AddStatic(ui::IDC_STATIC, "dB"));
  row->addStretch(1);
  layout->addLayout(row);
  ui::CSliderCtrl* slider = AddSlider(kNormalizeSlider, Qt::Horizontal);
  slider->setMinimumWidth(240);
  layout->addWidget(slider);
  layout->addLayout(OkCancelRow(this));
}

bool CNormalize::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  // The slider opens at the level last accepted, or at 0 dB when none has been stored.
  const int tenths = platform::GetProfileInt(kNormalizeSection, kNormalizeEntry, 0);
  auto* edit = GetDlgItemAs<ui::CNumEdit>(kNormalizeEdit);
  // The upper limit is passed before the lower one, and all three levels are in tenths: 100 stands
  // for +10.0 dB and -200 for -20.0 dB.
  edit->BindSlider(GetDlgItemAs<ui::CSliderCtrl>(kNormalizeSlider), false, kNormalizeMaxTenths, kNormalizeMinTenths,
                   tenths, 10);
  // Taken from the edit rather than from the stored number, so that the member agrees with what
  // the control really holds.
  m_dTarget = NormalizeTargetDb(edit->GetValue());
  return true;
}

void CNormalize::OnOK() {
  // The whole number of tenths is what gets stored, and only the member is turned into dB: -35 is
  // stored as -35 and returned as -3.5. Cancelling skips this, so the stored level stays as it
  // was.
  const int tenths = GetDlgItemAs<ui::CNumEdit>(kNormalizeEdit)->GetValue();
  m_dTarget = NormalizeTargetDb(tenths);
  // The batch run reads the same value back as tenths of a dB.
  platform::WriteProfileInt(kNormalizeSection, kNormalizeEntry, tenths);
  EndDialog(platform::IDOK);
}

// ---------------------------------------------------------------- Change Sample Rate

CSampleRateDlg::CSampleRateDlg() : ui::CFancyDialog(IDD_SAMPLE_RATE) {
  setWindowTitle("Change Sample Rate");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Original Sample Rate: "), 0, 0);
  grid->addWidget(AddStatic(kRateCurrent, ""), 0, 1);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Original Resolution:"), 1, 0);
  grid->addWidget(AddStatic(kBitsCurrent, ""), 1, 1);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "New Sample Rate:"), 0, 2);
  QComboBox* rates = AddComboBox(kRateCombo, true);
  for (const char* item : kSampleRateItems) rates->addItem(item);
  grid->addWidget(rates, 0, 3);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "New Resolution:"), 1, 2);
  QComboBox* bits = AddComboBox(kBitsCombo);
  for (const char* item : kResolutionItems) bits->addItem(item);
  grid->addWidget(bits, 1, 3);
  layout->addLayout(grid);

  auto* groups = new QHBoxLayout;
  QGroupBox* quality = AddGroupBox(ui::IDC_STATIC, "Conversion Quality");
  auto* q = new QVBoxLayout(quality);
  // The button order gives m_nQuality its values 0, 1 and 2.
  q->addWidget(AddRadioButton(kQualityCd, "CD Quality", true));
  q->addWidget(AddRadioButton(kQualityPro, "Pro Quality"));
  q->addWidget(AddRadioButton(kQualityMaster, "Master Quality"));
  groups->addWidget(quality);
  QGroupBox* dither = AddGroupBox(ui::IDC_STATIC, "Dither");
  auto* d = new QVBoxLayout(dither);
  // "None" has to stay first, since OnOK writes 0 into m_nDither to mean no dither.
  d->addWidget(AddRadioButton(kDitherNone, "None", true));
  d->addWidget(AddRadioButton(kDitherFlat, "Flat Spectrum"));
  d->addWidget(AddRadioButton(kDitherTriangular, "Triangular High Pass"));
  d->addWidget(AddRadioButton(kDitherShaped, "Noise Shape 2"));
  groups->addWidget(dither);
  layout->addLayout(groups);

  layout->addWidget(AddStatic(ui::IDC_STATIC, "Destination file name:"));
  auto* destinationRow = new QHBoxLayout;
  QLineEdit* destination = AddEdit(kDestination);
  // The path can't be typed; it comes from the request that opened the dialog or from Browse,
  // which keeps the member and the edit equal.
  destination->setReadOnly(true);
  destination->setMinimumWidth(360);
  destinationRow->addWidget(destination, 1);
  destinationRow->addWidget(AddButton(kBrowse, "Browse..."));
  layout->addLayout(destinationRow);
  layout->addWidget(AddCheckBox(kOpenAfter, "Open file after converting"));
  layout->addLayout(OkCancelRow(this));

  OnCommandId(kBitsCombo, [this] { OnResolutionChange(); }, ui::CBN_SELCHANGE);
  OnCommandId(kBrowse, [this] { OnBrowse(); });
}

bool CSampleRateDlg::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  SetDlgItemText(kBitsCurrent, std::to_string(m_nCurrentBits) + " Bits");
  // The new resolution starts out equal to the current one, so there is nothing to dither until
  // another one is picked.
  EnableDither(false);
  m_nNewBits = m_nCurrentBits;
  GetDlgItemAs<QComboBox>(kBitsCombo)->setCurrentIndex(PreselectedResolutionIndex(m_nCurrentBits));
  if (DefaultColors == 0) ui::EnableWindowsTheming(true);
  SetDlgItemText(kRateCurrent, std::to_string(m_nCurrentRate) + "Hz");
  GetDlgItemAs<QComboBox>(kRateCombo)->setCurrentIndex(PreselectedRateIndex(m_nCurrentRate));
  // Moves the path, the check box and the radio choices into their controls. The two combo boxes
  // are not part of DoDataExchange, which is why they are set by hand above and read by hand in
  // OnOK.
  UpdateData(false);
  return true;
}

void CSampleRateDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Check(pDX, kOpenAfter, m_bOpenAfter);
  ui::DDX_Text(pDX, kDestination, m_strDestination);
  ui::DDX_Radio(pDX, kQualityCd, m_nQuality);
  ui::DDX_Radio(pDX, kDitherNone, m_nDither);
}

void CSampleRateDlg::EnableDither(bool enable) {
  for (unsigned id : kDitherIds) EnableDlgItem(id, enable);
}

void CSampleRateDlg::OnResolutionChange() {
  m_nNewBits = BitsOfResolutionIndex(GetDlgItemAs<QComboBox>(kBitsCombo)->currentIndex());
  // For a 16-bit file, picking "24 Bits" enables the dither buttons and going back to "16 Bits"
  // disables them again. The selected button is left alone, so OnOK still has to reset the value.
  EnableDither(m_nNewBits != m_nCurrentBits);
}

void CSampleRateDlg::OnBrowse() {
  platform::FileDialogRequest request;
  request.save = true;
  request.defaultExtension = "wav";
  // The dialog starts from the path now shown, so a second Browse continues from the first choice.
  request.initialName = GetDlgItemText(kDestination);
  request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_PATHMUSTEXIST | platform::OFN_ENABLESIZING;
  request.filter = kWaveFilter;
  if (const auto path = platform::RequestFileName(request)) {
    m_strDestination = *path;
    // The edit must be updated along with the member, because the next UpdateData(true) copies the
    // edit's text back over it. A cancelled request changes neither.
    SetDlgItemText(kDestination, *path);
  }
}

void CSampleRateDlg::OnOK() {
  // This has to come before the dither reset below, since the exchange reads the radio buttons and
  // would overwrite the 0. If a check fails, the dialog stays open.
  if (!UpdateData(true)) return;
  // Both combo boxes are read as text, not by index. The leading number is enough: "48000" gives
  // 48000 and "32 Bits FP" gives 32.
  m_nNewRate = static_cast<int>(LeadingNumber(GetDlgItemText(kRateCombo)));
  m_nNewBits = static_cast<int>(LeadingNumber(GetDlgItemText(kBitsCombo)));
  // The dialog stays open after the message, so another rate or resolution can be chosen. A change
  // in just one of the two is enough to go on.
  if (m_nNewRate == m_nCurrentRate && m_nNewBits == m_nCurrentBits) {
    platform::AfxMessageBox(kSameRateText, platform::MB_ICONINFORMATION);
    return;
  }
  // Dither only means something when the word length changes.
  if (m_nNewBits == m_nCurrentBits) m_nDither = 0;
  EndDialog(platform::IDOK);
}

// ---------------------------------------------------------------- Label marker

CLabelMarker::CLabelMarker() : ui::CFancyDialog(IDD_LABEL_MARKER) {
  setWindowTitle("Label marker");
  auto* layout = new QVBoxLayout(this);
  auto* numberRow = new QHBoxLayout;
  numberRow->addWidget(AddStatic(ui::IDC_STATIC, "Marker number:"));
  QLineEdit* number = AddEdit(kMarkerNumber);
  number->setMaximumWidth(ui::EditWidthFor(number, "00000"));
  numberRow->addWidget(number);
  // Here the up arrow counts upwards, unlike the silence spin, because StepLabelMarker adds the
  // delta.
  auto* spin = new CSpinButton(1, this);
  RegisterControl(kMarkerSpin, spin);
  spin->SetBuddy(number);
  connect(spin, &CSpinButton::deltaPos, this, &CLabelMarker::OnSpin);
  numberRow->addWidget(spin);
  numberRow->addStretch(1);
  layout->addLayout(numberRow);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Enter a label for this marker"));
  QLineEdit* label = AddEdit(kLabelEdit);
  label->setMaxLength(kLabelMaxChars);
  label->setMinimumWidth(300);
  layout->addWidget(label);
  layout->addLayout(OkCancelRow(this, "OK", "Close"));
}

bool CLabelMarker::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  if (auto* label = GetDlgItemAs<QLineEdit>(kLabelEdit)) {
    // With the whole label selected, typing replaces it at once.
    label->setFocus(Qt::OtherFocusReason);
    label->selectAll();
  }
  return true;
}

void CLabelMarker::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kLabelEdit, m_strLabel);
  ui::DDV_MaxChars(pDX, m_strLabel, kLabelMaxChars);
  ui::DDX_Text(pDX, kMarkerNumber, m_nNumber);
  ui::DDV_MinMaxUInt(pDX, m_nNumber, 0, 1000);
}

// Without a pane there are no markers to step through, and an empty pane makes StepLabelMarker
// return -1, so in both cases the controls stay as they are. Otherwise, with 4 markers and 2
// shown, one step up stores the text in marker 2 and shows marker 3.
void CLabelMarker::OnSpin(int delta) {
  if (!m_pPane) return;
  const int count = m_pPane->GetMarkerCount();
  // The spin counts from the number the edit shows, typed or stepped.
  const int position = std::clamp(BuddyNumber(this, kMarkerNumber), 0, kMarkerSpinMax);
  const LabelSpinStep step = StepLabelMarker(position, delta, count);
  if (step.newNumber < 0) return;
  // The store must come before the label is read below. At the last marker a step up stays on the
  // same number, and reading first would put the old label back over the typed one. The text goes
  // straight into the pane, so Close does not take it back.
  if (step.storeIndex >= 0) m_pPane->SetMarkerLabel(GetDlgItemText(kLabelEdit), step.storeIndex);
  m_nNumber = static_cast<unsigned>(step.newNumber);
  m_strLabel = m_pPane->GetMarkerLabel(step.newNumber);
  SetDlgItemInt(kMarkerNumber, step.newNumber);
  SetDlgItemText(kLabelEdit, m_strLabel);
  m_pPane->Redraw();
}

// ---------------------------------------------------------------- Make Destination the Source

CMakeDestDlg::CMakeDestDlg(const std::string& initialName, QWidget* parent)
    : ui::CPathFileDialog(parent ? parent : ui::GetMainWindow(), "Save As") {
  setAcceptMode(QFileDialog::AcceptSave);
  // The destination usually does not exist yet, so names of new files have to be accepted.
  setFileMode(QFileDialog::AnyFile);
  setDefaultSuffix("wav");
  setNameFilters(ui::FiltersFromWindowsFilter(kWaveFilter));
  if (!initialName.empty()) SelectPath(initialName);
  m_check = new QCheckBox("Delete Original Source File", this);
  m_check->setObjectName(QString("ctl%1").arg(kDeleteSourceCheck));
  // The box is set before the signal is connected, so its starting state must agree with the
  // initial 0 of m_bDeleteSource. After that, each toggle updates the member.
  m_check->setChecked(false);
  connect(m_check, &QCheckBox::toggled, this, [this](bool on) { m_bDeleteSource = on ? 1 : 0; });
  // The row count is the index of the first free row, so the box lands below the dialog's own
  // controls and spans to the right edge. If the layout is missing or is no grid, the cast gives
  // null and the box is not placed.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(m_check, grid->rowCount(), 0, 1, -1);
}

// ---------------------------------------------------------------- the hooks

std::optional<PasteMixLevels> RunPasteMixDialog() {
  CPasteMix dialog;
  if (dialog.DoModal() != platform::IDOK) return std::nullopt;
  return PasteMixLevels{dialog.m_nClipboardLevel, dialog.m_nFileLevel};
}

std::optional<InsertSilenceValues> RunInsertSilenceDialog(const InsertSilenceValues& values) {
  CInsertSilence dialog;
  // The values must be in the members before DoModal, since the controls are filled from them as
  // the dialog opens.
  dialog.m_dSeconds = values.seconds;
  dialog.m_nPosition = values.position;
  if (dialog.DoModal() != platform::IDOK) return std::nullopt;
  return InsertSilenceValues{dialog.m_dSeconds, dialog.m_nPosition};
}

std::optional<double> RunNormalizeDialog() {
  CNormalize dialog;
  if (dialog.DoModal() != platform::IDOK) return std::nullopt;
  return dialog.m_dTarget;
}

std::optional<SampleRateChoice> RunSampleRateDialog(const SampleRateRequest& request) {
  // A new dialog is made for each run, and the request sets only the current format and the path.
  // Quality, dither and the open-after check therefore start from the member defaults every time.
  CSampleRateDlg dialog;
  dialog.m_nCurrentRate = request.currentRate;
  dialog.m_nCurrentBits = request.currentBits;
  dialog.m_strDestination = request.destination;
  if (dialog.DoModal() != platform::IDOK) return std::nullopt;
  SampleRateChoice choice;
  choice.rate = dialog.m_nNewRate;
  choice.bits = dialog.m_nNewBits;
  choice.quality = dialog.m_nQuality;
  choice.dither = dialog.m_nDither;
  choice.destination = dialog.m_strDestination;
  choice.openAfterConverting = dialog.m_bOpenAfter != 0;
  return choice;
}

std::optional<LabelMarkerValues> RunLabelMarkerDialog(IWavePane* pane, const LabelMarkerValues& values) {
  CLabelMarker dialog;
  dialog.m_pPane = pane;
  // The clamp comes before the cast, because -1 turned into an unsigned number would become a huge
  // value outside the 0 to 1000 that the dialog accepts.
  dialog.m_nNumber = static_cast<unsigned>(std::max(0, values.number));
  dialog.m_strLabel = values.label;
  if (dialog.DoModal() != platform::IDOK) return std::nullopt;
  // The spin may have moved on to another marker, so the returned number can differ from the one
  // passed in, and the label belongs to the returned one.
  return LabelMarkerValues{static_cast<int>(dialog.m_nNumber), dialog.m_strLabel};
}

std::optional<MakeDestChoice> RunMakeDestDialog(const std::string& initialName) {
  CMakeDestDlg dialog(initialName);
  // An accepted dialog without a path counts as cancelled, which also keeps front() from being
  // called on an empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.ChosenPaths().empty()) return std::nullopt;
  MakeDestChoice choice;
  choice.path = dialog.ChosenPaths().front();
  choice.deleteOriginalSource = dialog.m_bDeleteSource != 0;
  return choice;
}

}  // namespace docgui
