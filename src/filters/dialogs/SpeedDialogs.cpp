/*
 * Implements two dialogs, one for a speed that changes between a start and an end value, the other
 * for stretch and pitch, with the time arithmetic of the first. In the speed dialog the edits,
 * scroll bars, curve and time field show the same start and end values, so a handler that changes
 * one brings the others into line. DialogToFilter then sends the state to the filter as integer
 * parameters, and FilterToDialog loads it back. The stretch dialog instead switches between two
 * descriptor tables that share the same controls.
 */
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "filters/dialogs/EffectDialogs.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/framework/DriverHosts.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/SliderCtrl.h"
#include "ui/TextFit.h"
#include "wave/WaveBuffer.h"

// ---------------------------------------------------------------- time arithmetic

double ResultingSeconds(double selectionSeconds, int start, int end) {
  // Start and end are hundredths of a percent of speed change, so 10000 is +100% and doubles the
  // speed. The time is divided by the mean of the two speed factors: 60 s with start 0 and end
  // 10000 has factors 1 and 2, mean 1.5, and gives 40 s.
  const double s = 1 + start / 10000.0, e = 1 + end / 10000.0;
  return selectionSeconds / ((s + e) / 2);
}

std::string FormatResultingTime(double seconds) {
  // Written as a negated test so that a NaN becomes zero too. The 1e9 bound below keeps llround
  // within range even for an infinite time.
  if (!(seconds > 0)) seconds = 0;
  // To the nearest millisecond, so that a time typed for Set reads back as typed.
  long long totalMs = std::llround(std::min(seconds, 1e9) * 1000);
  // Hours count on past a day; the field holds two digits of them.
  constexpr long long kMostMs = (99LL * 3600 + 59 * 60 + 59) * 1000 + 999;
  totalMs = std::min(totalMs, kMostMs);
  // For example 3661.5 s is 3661500 ms, which splits into 3661 whole seconds and 500 ms and reads
  // 01:01:01.500.
  const long long whole = totalMs / 1000;
  const int ms = static_cast<int>(totalMs % 1000);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03d", whole / 3600, whole / 60 % 60, whole % 60, ms);
  return text;
}

std::optional<double> ParseResultingTime(const std::string& text) {
  // Eight characters reach as far as hh:mm:ss. The fields are cut at fixed positions and are not
  // range-checked: 00:99:00.000 gives 5940 s.
  if (text.size() < 8) return std::nullopt;
  auto number = [&](size_t from, size_t count, double& out) {
    const std::string part = text.substr(from, count);
    // Needed because atof returns 0 for text without a number, which could not be told from a
    // typed zero.
    if (part.find_first_of("0123456789") == std::string::npos) return false;
    out = std::atof(part.c_str());
    return true;
  };
  double h = 0, m = 0, s = 0;
  // The minutes piece takes in the colon and one digit of the seconds, where atof stops reading.
  // 01:02:03.500 yields 1, then 2 from "02:0", then 3.5, together 3723.5 s.
  if (!number(0, 2, h) || !number(3, 4, m) || !number(6, std::string::npos, s)) return std::nullopt;
  return h * 3600 + m * 60 + s;
}

std::optional<SpeedSolution> SolveSpeed(double selectionSeconds, double targetSeconds, int start, int end) {
  if (!(targetSeconds > 0) || !(selectionSeconds > 0)) return std::nullopt;
  const double s = 1 + start / 10000.0, e = 1 + end / 10000.0;
  // The same shift k goes on both factors, which moves their mean to the wanted ratio and keeps
  // the difference between them. From 60 s to 40 s with both values at 0, k is 1.5 - 1 = 0.5 and
  // both become 5000.
  const double k = selectionSeconds / targetSeconds - (s + e) / 2;
  // The limits are -50% and +100%. When an end is held at one, the time asked for is not met: 60 s
  // to 20 s needs a factor of 3, gets 2, and comes out at 30 s.
  const double s2 = std::clamp(s + k, 0.5, 2.0), e2 = std::clamp(e + k, 0.5, 2.0);
  auto hundredths = [](double factor) { return static_cast<int>(std::lround((factor - 1) * 10000)); };
  return SpeedSolution{hundredths(s2), hundredths(e2)};
}

int SpeedStep(int delta, int rangeSelection, int caret) {
  // The sign flips because a longer time needs a lower speed. The caret picks the size within
  // hh:mm:ss.mmm: 3 and 4 are the minutes, 5 to 7 run up to the seconds, and other places take the
  // smallest step. Up with the widest range and the caret at 4 gives -1, then -10, then -1000,
  // which is ten percentage points slower.
  int step = -delta;
  if (rangeSelection != 0) step *= 10;
  if (caret == 3 || caret == 4) return step * 100;
  if (caret >= 5 && caret <= 7) return step * 10;
  return step;
}

// ---------------------------------------------------------------- Change Speed

namespace {
constexpr unsigned kStartEdit = 1247, kStartBar = 1248, kEndEdit = 1249, kEndBar = 1250, kCurveFrame = 1255;
constexpr unsigned kStraight = 1192, kCurved = 1256, kConstant = 3664, kRange = 1257, kTime = 1271;
constexpr unsigned kTimeUpDown = 1505, kSetTime = 3660, kPreviewButton = 1219;
constexpr int kShapeCurved = 1, kShapeConstant = 2;
// In hundredths of a percent, in the order of the entries in the range box; -5000 to 10000 is the
// -50% to +100% entry.
constexpr int kYRanges[3][2] = {{-100, 100}, {-1000, 1000}, {-5000, 10000}};
// Any other index, including the -1 of a combo box with nothing selected, takes the widest range
// and so stays inside the table.
const int* YRangeOf(int selection) { return kYRanges[selection == 0 || selection == 1 ? selection : 2]; }
}  // namespace

// The speed dialog's controls are its own; the table gives its template, skin and Run variant.
const FilterDialogDescriptor& PitchDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{187, "Change Speed", 21, FilterSkin::Effects};
    x.run.hasBypass = false;
    x.run.needsActiveView = true;
    x.run.dialogToFilterReadsControls = false;
    return x;
  }();
  return d;
}

CPitch::CPitch() : CDescriptorDialog(PitchDescriptor()) {
  QBoxLayout* layout = ExtrasLayout();
  auto* row = new QHBoxLayout;
  auto link = [&](const char* caption, unsigned edit, unsigned bar) {
    auto* column = new QVBoxLayout;
    column->addWidget(AddStatic(ui::IDC_STATIC, caption), 0, Qt::AlignHCenter);
    ui::CScrollBarCtrl* scroll = AddScrollBar(bar, Qt::Vertical);
    scroll->setMinimumHeight(140);
    column->addWidget(scroll, 1, Qt::AlignHCenter);
    QLineEdit* e = AddEdit(edit);
    e->setFixedWidth(ui::EditWidthFor(e, "-000.00"));
    column->addWidget(e, 0, Qt::AlignHCenter);
    row->addLayout(column);
  };
  link("Starting Pitch %", kStartEdit, kStartBar);
  link("Ending Pitch %", kEndEdit, kEndBar);
  m_curveWidget = new ui::CEnvelopeCurveWidget(this);
  m_curveWidget->setMinimumSize(300, 180);
  RegisterControl(kCurveFrame, m_curveWidget);
  row->addWidget(m_curveWidget, 1);
  auto* side = new QVBoxLayout;
  auto* shape = new QVBoxLayout(AddGroupBox(ui::IDC_STATIC, "Shape"));
  shape->addWidget(AddRadioButton(kStraight, "Straight Line", true));
  shape->addWidget(AddRadioButton(kCurved, "Curved"));
  shape->addWidget(AddRadioButton(kConstant, "Constant"));
  side->addWidget(shape->parentWidget());
  side->addWidget(AddStatic(ui::IDC_STATIC, "Pitch Range"));
  m_range = AddComboBox(kRange);
  for (const char* item : {"+/- 1%", "+/-10%", "+100%, -50%"}) m_range->addItem(item);
  side->addWidget(m_range);
  side->addStretch(1);
  row->addLayout(side);
  layout->addLayout(row);
  auto* timeRow = new QHBoxLayout;
  timeRow->addWidget(AddStatic(ui::IDC_STATIC, "Resulting Time"));
  m_time = AddEdit(kTime);
  m_time->setInputMask("99:99:99.999");
  m_time->setFixedWidth(ui::EditWidthFor(m_time, "00:00:00.000"));
  timeRow->addWidget(m_time);
  m_upDown = new CUpDownButtons(this);
  RegisterControl(kTimeUpDown, m_upDown);
  timeRow->addWidget(m_upDown);
  timeRow->addWidget(AddButton(kSetTime, "Set"));
  timeRow->addStretch(1);
  layout->addLayout(timeRow);

  for (unsigned id : {kStraight, kCurved, kConstant}) OnCommandId(id, [this] { OnShape(); });
  OnCommandId(kSetTime, [this] { SetTime(); });
  // The activated signal comes from a choice by the user, so setCurrentIndex in FilterToDialog
  // does not run OnRangeChosen.
  connect(m_range, &QComboBox::activated, this, [this] { OnRangeChosen(); });
  // textChanged also fires for text set by code, which is why FilterToDialog raises m_filling
  // while it loads the fields.
  connect(GetDlgItemAs<QLineEdit>(kStartEdit), &QLineEdit::textChanged, this, [this] { OnStartChanged(); });
  connect(GetDlgItemAs<QLineEdit>(kEndEdit), &QLineEdit::textChanged, this, [this] { OnEndChanged(); });
  // Up is a longer time (slower), down a shorter one.
  connect(m_upDown->Up(), &QToolButton::clicked, this, [this] { StepTime(+1); });
  connect(m_upDown->Down(), &QToolButton::clicked, this, [this] { StepTime(-1); });
  connect(m_curveWidget, &ui::CEnvelopeCurveWidget::pointMoved, this, [this] {
    // The ends of the curve are the start and end values.
    ui::CEnvelopeCurve& c = Curve();
    m_start.SetValue(c.Point(1).y());
    m_end.SetValue(c.Point(4).y());
    DialogToFilter();
  });
}

bool CPitch::OnInitDialog() {
  m_start.BindScrollBar(this, kStartBar, kStartEdit);
  m_end.BindScrollBar(this, kEndBar, kEndEdit);
  m_shape = 0;
  UpdateData(false);
  // Points count from 1. Points 1 and 4 sit at x 0 and 1000 and carry the start and end values; 2
  // and 3 are the inner ones that shape the curve. The curve has to exist before FilterToDialog
  // places its points.
  m_curveWidget->CreateCurve(4, 0, 1000, -5000, 10000, ui::CEnvelopeCurve::kStraight);
  Curve().SetPoint(1, 0, Start());
  Curve().SetPoint(2, 250, 0);
  Curve().SetPoint(3, 750, 0);
  Curve().SetPoint(4, 1000, End());
  m_range->setCurrentIndex(2);
  CDescriptorDialog::OnInitDialog();
  SetDefID(kPreviewButton);
  return true;
}

void CPitch::DoDataExchange(ui::CDataExchange* pDX) {
  CDescriptorDialog::DoDataExchange(pDX);
  // m_shape is the position in the radio group: 0 straight, 1 curved, 2 constant.
  ui::DDX_Radio(pDX, kStraight, m_shape);
}

void CPitch::FilterToDialog() {
  if (!m_pFilter) return;
  // Parameters 0 and 1 are the start and end, 2 the shape, 3 to 6 the x and y of the two inner
  // points, and 7 the range choice. DialogToFilter must keep the same order.
  const int* p = m_pFilter->m_nParam;
  // Holds off OnStartChanged and OnEndChanged, which would otherwise act on a half-loaded state,
  // such as a new start with the old shape.
  m_filling = true;
  m_start.SetValue(p[0]);
  m_end.SetValue(p[1]);
  m_shape = std::clamp(p[2], 0, 2);
  // The radios must show the loaded shape by now, because OnShape at the end reads m_shape back
  // from them.
  UpdateData(false);
  const int selection = p[7] >= 0 && p[7] <= 2 ? p[7] : 2;
  m_range->setCurrentIndex(selection);
  Curve().SetYRange(YRangeOf(selection)[0], YRangeOf(selection)[1]);
  Curve().m_nStyle = m_shape == kShapeCurved ? ui::CEnvelopeCurve::kBezier : ui::CEnvelopeCurve::kStraight;
  Curve().SetPoint(1, 0, p[0]);
  Curve().SetPoint(2, p[3], p[4]);
  Curve().SetPoint(3, p[5], p[6]);
  Curve().SetPoint(4, 1000, p[1]);
  m_filling = false;
  // Called after the flag is down and all of p has been read, since it sends the parameters again
  // through DialogToFilter.
  OnShape();
  UpdateResultingTime();
}

void CPitch::DialogToFilter() {
  // The end heights come from Start() and End(), and the curve supplies the inner points alone.
  // Code that moves an end on the curve must therefore set its field too.
  ui::CEnvelopeCurve& c = Curve();
  SetFilterParams(Start(), End(), m_shape, c.Point(2).x(), c.Point(2).y(), c.Point(3).x(), c.Point(3).y(),
                  m_range->currentIndex(), 0, 0, 0);
}

void CPitch::ApplyShapeEnabling() {
  const bool curved = m_shape == kShapeCurved, constant = m_shape == kShapeConstant;
  // The resulting time is worked out from the two ends, which says nothing of a curve bent through
  // the inner points, so it cannot be edited for that shape.
  EnableDlgItem(kTime, !curved);
  EnableDlgItem(kTimeUpDown, !curved);
  // With a constant speed the end follows the start and is not set by hand.
  EnableDlgItem(kEndEdit, !constant);
  EnableDlgItem(kEndBar, !constant);
}

void CPitch::OnShape() {
  if (!UpdateData(true)) return;
  Curve().m_nStyle = m_shape == kShapeCurved ? ui::CEnvelopeCurve::kBezier : ui::CEnvelopeCurve::kStraight;
  // Levels the line before DialogToFilter below, so that the filter gets the level values and not
  // the former end.
  if (m_shape == kShapeConstant) HoldStartValue();
  ApplyShapeEnabling();
  m_curveWidget->update();
  DialogToFilter();
}

// A constant speed is the start value along the whole curve: the end and both inner points follow
// it, so the curve drawn and the parameters sent are the level line that is run.
void CPitch::HoldStartValue() {
  m_end.SetValue(Start());
  ui::CEnvelopeCurve& c = Curve();
  if (!c.m_nPoints) return;
  c.SetPoint(2, c.Point(2).x(), Start());
  c.SetPoint(3, c.Point(3).x(), Start());
  c.SetPoint(4, 1000, Start());
}

void CPitch::OnRangeChosen() {
  // Start and end are left as they are. The index chosen also goes out as parameter 7 and sets the
  // step size used by StepTime.
  const int* r = YRangeOf(m_range->currentIndex());
  Curve().SetYRange(r[0], r[1]);
  m_curveWidget->update();
  DialogToFilter();
}

void CPitch::SetStart(int value) { m_start.SetValue(value); }

void CPitch::OnStartChanged() {
  // Also returns while the curve has no points, as SetPoint needs an existing one. A typed value
  // updates the curve and the time here but is not sent to the filter until a later
  // DialogToFilter, at the latest the one in RunFilter.
  if (m_filling || !Curve().m_nPoints) return;
  Curve().SetPoint(1, 0, Start());
  if (m_shape == kShapeConstant) HoldStartValue();
  m_curveWidget->update();
  UpdateResultingTime();
}

void CPitch::OnEndChanged() {
  if (m_filling || !Curve().m_nPoints) return;
  Curve().SetPoint(4, 1000, End());
  m_curveWidget->update();
  UpdateResultingTime();
}

void CPitch::OnVScroll(int code, int position, QWidget* control) {
  if (control == GetDlgItem(kStartBar)) {
    m_start.OnScroll(code, position);
  } else if (control == GetDlgItem(kEndBar)) {
    // For a constant speed the end bar is ignored, otherwise the end would part from the start it
    // has to match.
    if (m_shape != kShapeConstant) m_end.OnScroll(code, position);
  } else {
    CDescriptorDialog::OnVScroll(code, position, control);
    return;
  }
  DialogToFilter();
}

std::optional<double> CPitch::SelectionSeconds() {
  IDriverView* view = DriverShell().GetActiveWaveView();
  IDriverDocument* document = view ? view->GetDocument() : nullptr;
  CWaveBuffer* wave = document ? document->GetSourceWave() : nullptr;
  // No value means that there is no wave to measure, while 0.0 below means an empty selection.
  // SetTime relies on the difference: it is silent for the first and shows a message for the
  // second.
  if (!wave) return std::nullopt;
  const double bytesPerSecond =
      static_cast<double>(wave->GetSampleRate()) * wave->GetChannels() * wave->GetBytesPerSample();
  if (!(bytesPerSecond > 0)) return std::nullopt;
  uint32_t start = 0, end = 0;
  view->GetSourceSelection(&start, &end);
  // The selection is in bytes: at 44100 Hz, two channels and two bytes a sample, 1764000 bytes
  // over 176400 a second make 10 s. Comparing first keeps the unsigned subtraction from wrapping.
  return end > start ? (end - start) / bytesPerSecond : 0.0;
}

void CPitch::UpdateResultingTime() {
  const std::optional<double> d = SelectionSeconds();
  m_time->setText(d ? QString::fromStdString(FormatResultingTime(ResultingSeconds(*d, Start(), End()))) : QString());
}

void CPitch::StepTime(int delta) {
  if (!m_time->isEnabled()) return;
  const int step = SpeedStep(delta, m_range->currentIndex(), m_time->cursorPosition());
  // Saved because UpdateResultingTime replaces the text, which moves the caret. Putting it back
  // lets repeated clicks go on stepping the same digits.
  const int caret = m_time->cursorPosition();
  m_start.SetValue(Start() + step);
  // Both ends move by the same amount, so the slope between them is kept.
  m_end.SetValue(End() + step);
  Curve().SetPoint(1, 0, Start());
  Curve().SetPoint(4, 1000, End());
  m_curveWidget->update();
  UpdateResultingTime();
  m_time->setCursorPosition(caret);
  DialogToFilter();
}

bool CPitch::SetTime() {
  const std::optional<double> d = SelectionSeconds();
  if (!d) return false;
  const std::optional<double> target = ParseResultingTime(m_time->text().toStdString());
  const std::optional<SpeedSolution> solved = target ? SolveSpeed(*d, *target, Start(), End()) : std::nullopt;
  if (!solved) {
    // A zero time or an empty selection has no speed that gives it.
    platform::AfxMessageBox(*d > 0 ? "Type a resulting time greater than zero."
                                   : "Select the part of the recording whose resulting time you want to set.",
                            platform::MB_ICONEXCLAMATION);
    return false;
  }
  m_start.SetValue(solved->start);
  m_end.SetValue(solved->end);
  Curve().SetPoint(1, 0, solved->start);
  Curve().SetPoint(4, 1000, solved->end);
  m_curveWidget->update();
  // Rewrites the typed time from the solved values, so the field shows the time really reached
  // when SolveSpeed had to hold an end at its limit.
  UpdateResultingTime();
  DialogToFilter();
  return true;
}

void CPitch::OnOK() { RunFilter(); }

void CPitch::RunFilter() {
  if (!DriverShell().GetActiveWaveView()) return;
  // Tested before UpdateData, so that a run can be stopped even while a field holds something that
  // does not validate.
  if (g_Busy) {
    RunFilterThroughFrame(m_nFilterType, this, m_bPreview, -1);  // stops the run in progress
    return;
  }
  if (!UpdateData(true)) return;
  DialogToFilter();
  // Taken before the run, so that the test after it concerns the run that was started, whatever
  // becomes of m_bPreview in the meantime.
  const bool preview = m_bPreview != 0;
  const int ran = RunFilterThroughFrame(m_nFilterType, this, m_bPreview, -1);
  if (ran && !preview && (GetGlobals().WarningFlags & settings::kWarnPitchLengthChange) && g_SelectiveFilter)
    platform::AfxMessageBox(IDS_PITCH_LENGTH_CHANGED, platform::MB_ICONEXCLAMATION);
}

// ---------------------------------------------------------------- Stretch & Squish

namespace {
constexpr unsigned kStretchEdit = 1735, kStretchSlider = 1734, kSecondEdit = 1736, kSecondSlider = 1738;
constexpr unsigned kSecondCaption = 1135, kOverlapEdit = 1740, kOverlapSlider = 1742, kOverlapCaption = 1136;
constexpr unsigned kResetStretch = 3663, kResetSecond = 3662;

FilterDialogDescriptor StretchTable(bool legacy) {
  FilterDialogDescriptor x{539, "Stretch & Squish (Pitch and Tempo Change)", 35, FilterSkin::Effects};
  // The two algorithms share this edit, slider and parameter 1 but read them differently: a size
  // from 200 to 2400 with scale 10, or a pitch from -1200 to 1200 with scale 100, which is 12
  // semitones either way.
  NumericControl second = legacy ? NumericControl{kSecondEdit, kSecondSlider, kSecondCaption, "Size", 200, 2400, 10, 500, false, 1}
                                 : NumericControl{kSecondEdit, kSecondSlider, kSecondCaption, "Pitch (SemiTones)", -1200,
                                                  1200, 100, 0, false, 1};
  x.numerics = {
      {kStretchEdit, kStretchSlider, ui::IDC_STATIC, "Stretch", 500, 2000, 1000, 1000, false, 0, Qt::Horizontal, 0, 0,
       false, "Stretch (slower)", "Squish (faster)"},
      second,
      {kOverlapEdit, kOverlapSlider, kOverlapCaption, "Overlap", 200, 600, 1000, 500, false, 2, Qt::Horizontal},
  };
  // Index 1 must stay the shared second control, since SetupForAlgorithm picks it by that
  // position.
  x.numerics[1].orientation = Qt::Horizontal;
  x.checks = {{CStretchDlg::kLegacy, "Use Legacy Algorithm", 3}};
  x.run.dialogToFilterReadsControls = false;
  return x;
}
}  // namespace

const FilterDialogDescriptor& StretchDescriptor() {
  static const FilterDialogDescriptor d = StretchTable(false);
  return d;
}
const FilterDialogDescriptor& StretchLegacyDescriptor() {
  static const FilterDialogDescriptor d = StretchTable(true);
  return d;
}

CStretchDlg::CStretchDlg() : CDescriptorDialog(StretchDescriptor()) {
  auto* resets = new QHBoxLayout;
  resets->addWidget(AddButton(kResetStretch, "Reset"));
  resets->addWidget(AddButton(kResetSecond, "Reset"));
  resets->addStretch(1);
  ExtrasLayout()->addLayout(resets);
  OnCommandId(kLegacy, [this] {
    // The check box has to be read in before SetupForAlgorithm asks Legacy() which table to apply.
    if (!UpdateData(true)) return;
    SetupForAlgorithm();
    DialogToFilter();
  });
  // Both act at once, during a preview too.
  OnCommandId(kResetStretch, [this] {
    NumEdit(kStretchEdit)->SetValue(1000);
    DialogToFilter();
  });
  OnCommandId(kResetSecond, [this] {
    // These match the initial values in the two tables; 0 is no change of pitch.
    NumEdit(kSecondEdit)->SetValue(Legacy() ? 500 : 0);
    DialogToFilter();
  });
}

void CStretchDlg::SetupForAlgorithm() {
  const bool legacy = Legacy();
  ApplyDescriptor(legacy ? StretchLegacyDescriptor() : StretchDescriptor());
  const NumericControl& n = Descriptor().numerics[1];
  ui::CSliderCtrl* slider = Slider(kSecondSlider);
  // The pitch runs from -12 at the left to +12 at the right, the other sliders the other way.
  slider->setInvertedAppearance(!legacy);
  slider->setInvertedControls(!legacy);
  // The field is bound again because its range and scale change with the algorithm. The maximum is
  // passed before the minimum, and the inverted appearance set above turns the pitch slider round.
  NumEdit(kSecondEdit)->BindSlider(slider, false, n.maximum, n.minimum, n.initial, n.scale);
  SetDlgItemText(kSecondCaption, platform::LoadString(legacy ? IDS_CLICK_SIZE_LABEL : IDS_STRETCH_PITCH_LABEL));
  ShowDlgItem(kOverlapCaption, legacy);
  EnableDlgItem(kOverlapEdit, legacy);
  EnableDlgItem(kOverlapSlider, legacy);
}

void CStretchDlg::FilterToDialog() {
  if (!m_pFilter) return;
  const int* p = m_pFilter->m_nParam;
  NumEdit(kStretchEdit)->SetValue(p[0]);
  NumEdit(kOverlapEdit)->SetValue(p[2]);
  CheckDlgButton(kLegacy, p[3] != 0);
  // The stored value is set along with the box, because UpdateData(false) below writes stored
  // values out to the controls.
  CheckValue(kLegacy) = p[3] != 0;
  m_bypass = m_pFilter->m_bBypass != 0;
  UpdateData(false);
  SetupForAlgorithm();
  // Comes after SetupForAlgorithm, which binds the field again with the initial value and scale of
  // the chosen algorithm. A parameter of 500 stands for 50 under scale 10 but 5 semitones under
  // scale 100.
  NumEdit(kSecondEdit)->SetValue(p[1]);
}

void CStretchDlg::RunFilter() {
  // A call during a run goes straight to the base and leaves the check box disabled; the call that
  // began the run enables it again.
  if (g_Busy) {
    CDescriptorDialog::RunFilter();
    return;
  }
  // The algorithm cannot change while the run goes on.
  EnableDlgItem(kLegacy, false);
  CDescriptorDialog::RunFilter();
  // The dialog may have been closed while the run went on, so its window is checked before a
  // control is touched.
  if (IsWindowAlive()) EnableDlgItem(kLegacy, true);
}
