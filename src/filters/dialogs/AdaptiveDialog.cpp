/*
 * Builds an adaptive filter's controls from a descriptor table and adds a bar graph of its
 * coefficients, an LED and a text giving the delay in milliseconds. Settings travel between
 * controls and filter through CDescriptorDialog; the overrides here add the sample rate, the
 * display and the enabling by reference signal. While the filter runs, OnFilterRefresh copies its
 * taps into m_coefficients and from there into the display, whose point count was set from the
 * length edit by DialogToFilter.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "filters/dialogs/DialogAudioFormat.h"
#include "filters/dialogs/RestorationDialogs.h"
#include "filters/restoration/AdaptiveFilter.h"
#include "platform/Profile.h"
#include "ui/NumEdit.h"
#include "ui/SkinArt.h"
#include "ui/SmallControls.h"

namespace {
constexpr unsigned kLengthEdit = 1586;
constexpr unsigned kRightChannel = 1593, kLeftChannel = 1590, kTimeDelay = 1571;
constexpr unsigned kOffsetEdit = 3699, kOffsetSpin = 1503, kDelayEdit = 1591, kDelaySpin = 1592;
constexpr unsigned kTimeText = 3706, kFreeze = 1605, kUpdateDisplay = 3596;
constexpr unsigned kCoefficientDisplay = 3595, kAdaptationLed = 3698;
constexpr int kTimeDelayIndex = 2;
constexpr int kDelayLimit = 128;
// 65,536 bytes of coefficients.
constexpr size_t kCoefficientBuffer = 16384;
constexpr int kInitialPoints = 128;
constexpr int kYMin = -500, kYMaxAtOpening = 1000, kYMax = 1200;
constexpr double kCoefficientScale = 10000.0;
constexpr const char* kSection = "Adaptive";
constexpr const char* kUpdateDisplayEntry = "UpdateDisp";
}  // namespace

// ---------------------------------------------------------------- coefficient display

CCoefficientDisplay::CCoefficientDisplay(QWidget* parent) : QWidget(parent) {
  setMinimumSize(240, 110);
  m_curve.Create(rect(), m_n, 0, m_n, m_ymin, m_ymax, ui::CEnvelopeCurve::kPolyline);
}

// Sets every point to zero, so old bars are gone until the next refresh fills them. A length below
// 1 is raised to 1 to keep the x range from being empty.
void CCoefficientDisplay::Rebuild(int n, int ymin, int ymax) {
  m_n = std::max(1, n);
  m_ymin = ymin;
  m_ymax = ymax;
  m_curve.Create(rect(), m_n, 0, m_n, m_ymin, m_ymax, ui::CEnvelopeCurve::kPolyline);
  for (int i = 0; i <= m_n; ++i) m_curve.SetPoint(i, i, 0);
  update();
}

void CCoefficientDisplay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Keep the points, put them in the new box.
  std::vector<int> ys(static_cast<size_t>(m_n) + 1);
  // Heights are saved in curve units, not pixels, so they stay valid when the box changes size.
  for (int i = 0; i <= m_n; ++i) ys[i] = m_curve.Point(i).y();
  m_curve.Create(rect(), m_n, 0, m_n, m_ymin, m_ymax, ui::CEnvelopeCurve::kPolyline);
  for (int i = 0; i <= m_n; ++i) m_curve.SetPoint(i, i, ys[i]);
}

void CCoefficientDisplay::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  m_curve.DrawBox(painter);
  // One bar per tap from the zero line.
  painter.setPen(QColor(0, 0, 160));
  const int zero = m_curve.Py(0);
  // The curve holds m_n + 1 points, but the last one only closes the range and gets no bar.
  for (int i = 0; i < m_n; ++i) {
    const QPoint p = m_curve.Point(i);
    const int x = m_curve.Px(p.x());
    painter.drawLine(x, zero, x, m_curve.Py(p.y()));
  }
}

// ---------------------------------------------------------------- the dialog

const FilterDialogDescriptor& AdaptiveDescriptor() {
  // Built on the first call and kept, so every dialog shares one table and the returned reference
  // stays valid.
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{386, "Adaptive Filter", 30, FilterSkin::Restoration};
    x.numerics = {
        {1587, 1588, ui::IDC_STATIC, "Convergence", 1, 2000, 1000, 500, false, 0},
        {kLengthEdit, 1589, ui::IDC_STATIC, "Filter Length", CAdaptiveFilter::kMinTaps, CAdaptiveFilter::kMaxTaps, 1,
         128, true, 3},
        {1052, 1596, ui::IDC_STATIC, "Threshold (dB)", -1000, 0, 10, -1000, false, 8},
    };
    x.radios = {{ui::IDC_STATIC,
                 "Reference Signal",
                 {{kRightChannel, "Right Channel"}, {kLeftChannel, "Left Channel"}, {kTimeDelay, "Time Delay"}},
                 2,
                 kTimeDelayIndex}};
    // The closing 4 of the delay entry is the m_nParam index that FilterToDialog reads directly.
    x.intEdits = {{kOffsetEdit, kOffsetSpin, "Channel offset (samples)", 0, CAdaptiveFilter::kMaxOffset, 0, 9},
                  {kDelayEdit, kDelaySpin, "Delay (samples)", 0, kDelayLimit, 32, 4}};
    // Update Display has no filter parameter: it is a display preference, loaded in OnInitDialog
    // and saved in OnClose.
    x.checks = {{kFreeze, "Freeze", 5},
                {1784, "Normalized", 6},
                {1585, "Keep\nResidue", 7},
                {kUpdateDisplay, "Update Display", kNoParam}};
    // DialogToFilter below does its own UpdateData(true) before it calls the base class.
    x.run.dialogToFilterReadsControls = false;
    x.run.keepResidue = KeepResidueMode::Flag;
    x.run.keepResidueId = 1585;
    return x;
  }();
  return d;
}

CAdaptive::CAdaptive() : CDescriptorDialog(AdaptiveDescriptor()), m_coefficients(kCoefficientBuffer, 0.0f) {
  auto* row = new QHBoxLayout;
  row->addWidget(AddStatic(kTimeText, "Offset"));
  m_led = new ui::CLed(this);
  m_led->m_nColor = ui::kLedGreen;
  m_led->m_nState = 1;
  RegisterControl(kAdaptationLed, m_led);
  row->addStretch(1);
  row->addWidget(AddStatic(ui::IDC_STATIC, "Adapting"));
  row->addWidget(m_led);
  ExtrasLayout()->addLayout(row);
  ExtrasLayout()->addWidget(AddStatic(ui::IDC_STATIC, "Filter coefficients"));
  m_display = new CCoefficientDisplay(this);
  RegisterControl(kCoefficientDisplay, m_display);
  ExtrasLayout()->addWidget(m_display, 1);
  for (unsigned id : {kRightChannel, kLeftChannel, kTimeDelay}) OnCommandId(id, [this] { OnReference(); });
  OnCommandId(kFreeze, [this] { OnFreeze(); });
  // Only the stored check value changes here; OnFilterRefresh looks at it on its next call.
  OnCommandId(kUpdateDisplay, [this] { UpdateData(true); });
}

bool CAdaptive::OnInitDialog() {
  CDescriptorDialog::OnInitDialog();
  m_display->Rebuild(kInitialPoints, kYMin, kYMaxAtOpening);
  // Zero makes the first DialogToFilter with a real length count as a change and repaint the
  // dialog.
  m_nPoints = 0;
  // The value must be set before UpdateData(false) carries it to the check box; with no profile
  // entry it is on.
  CheckValue(kUpdateDisplay) = platform::GetProfileInt(kSection, kUpdateDisplayEntry, 1) != 0;
  UpdateData(false);
  EnableByReference();
  return true;
}

// The delay applies only to the Time Delay reference and the offset only to the two channel
// references, so exactly one pair is enabled.
void CAdaptive::EnableByReference() {
  const bool delay = IsDlgButtonChecked(kTimeDelay);
  for (unsigned id : {kDelayEdit, kDelaySpin}) EnableDlgItem(id, delay);
  for (unsigned id : {kOffsetEdit, kOffsetSpin}) EnableDlgItem(id, !delay);
}

// Converts whichever edit is in use: 32 samples at 44100 Hz show as 0.73 ms. The divisor is held
// at 1 or more in case the rate is 0.
void CAdaptive::UpdateTimeText() {
  const int samples = IsDlgButtonChecked(kTimeDelay) ? IntValue(kDelayEdit) : IntValue(kOffsetEdit);
  char text[48];
  std::snprintf(text, sizeof text, "Time %6.2fms", 1000.0 * samples / std::max(1, m_nRate));
  SetDlgItemText(kTimeText, text);
}

void CAdaptive::FilterToDialog() {
  if (!m_pFilter) return;
  CDescriptorDialog::FilterToDialog();
  // A preset's delay beyond the edit's range shows (and goes back as) the limit.
  IntValue(kDelayEdit) = std::min(m_pFilter->m_nParam[4], kDelayLimit);
  const DialogAudioFormat format = FilterDialogAudioFormat();
  // The rate has to be stored before UpdateTimeText, which divides by it.
  m_nRate = format.sampleRate;
  UpdateData(false);
  UpdateTimeText();
  EnableByReference();
}

void CAdaptive::DialogToFilter() {
  if (!m_pFilter) return;
  const int length = NumEdit(kLengthEdit)->GetValue();
  // A failed validation still hands over what did exchange.
  UpdateData(true);
  CDescriptorDialog::DialogToFilter();
  // This also clears the bars, even when the length is unchanged; a running filter redraws them at
  // its next refresh.
  m_display->Rebuild(length, kYMin, kYMax);
  if (length != m_nPoints) {
    m_nPoints = length;
    update();
  }
  UpdateTimeText();
  UpdateData(false);
}

// A failed validation stops here, leaving both the enabled edits and the filter as they were.
void CAdaptive::OnReference() {
  if (!UpdateData(true)) return;
  EnableByReference();
  DialogToFilter();
}

void CAdaptive::OnFreeze() {
  UpdateData(true);
  // Straight into the running filter: it stops or resumes adapting at once, keeping what it learned.
  if (auto* filter = dynamic_cast<CAdaptiveFilter*>(m_pFilter)) filter->SetFreeze(CheckValue(kFreeze));
}

// Pulls the current taps from the running filter. It does nothing for another filter type, with
// Update Display off, or once OnClose has emptied the buffer.
void CAdaptive::OnFilterRefresh() {
  auto* filter = dynamic_cast<CAdaptiveFilter*>(m_pFilter);
  if (!filter || !CheckValue(kUpdateDisplay) || m_coefficients.empty()) return;
  // The count is limited to the buffer size because GetTaps writes straight into that memory.
  const int n = std::clamp(NumEdit(kLengthEdit)->GetValue(), 0, static_cast<int>(m_coefficients.size()));
  uint8_t holding = 0;
  const int copied = filter->GetTaps(n, &holding, m_coefficients.data());
  const ui::CEnvelopeCurve& curve = m_display->Curve();
  for (int i = 0; i < copied; ++i) {
    // A tap of 0.05 becomes 500, and one of 0.25 becomes 2500 and is cut to the top of the range.
    // Clamping happens in double, since converting an out-of-range double to int is undefined.
    const double y = std::trunc(m_coefficients[i] * kCoefficientScale);
    m_display->SetPoint(i, static_cast<int>(std::clamp(y, double(curve.m_nYMin), double(curve.m_nYMax))));
  }
  m_display->update();
  m_led->m_nState = holding ? 1 : 0;
  m_led->update();
}

void CAdaptive::OnClose() {
  m_coefficients.clear();
  m_coefficients.shrink_to_fit();
  // The box is read directly, so the saved preference does not depend on a successful data
  // exchange.
  platform::WriteProfileInt(kSection, kUpdateDisplayEntry, IsDlgButtonChecked(kUpdateDisplay) ? 1 : 0);
  CDescriptorDialog::OnClose();
}
