/*
 * Describes the de-clipper's dialog as a table of controls and adds the one part that the table
 * does not hold, a framed box with the number of clips fixed. CDescriptorDialog lays out the
 * table's controls and carries their values to and from the filter; the constructor here then puts
 * the count frame into the extras area. During a run ShowClipCount feeds both the box and the
 * level meter.
 */
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>

#include <algorithm>

#include "filters/dialogs/DescriptorDialogs.h"

namespace {
constexpr unsigned kClipLevelEdit = 1052, kClipLevelSlider = 1124, kThresholdLabel = 1131;
constexpr unsigned kStrengthEdit = 1059, kStrengthSlider = 1125;
constexpr unsigned kSlopeEdit = 1828, kSlopeSlider = 1827;
constexpr unsigned kAdjustStrength = 3808, kGainReduction = 3815, kClipMeter = 3809;
constexpr unsigned kCountFrame = 1829, kCountBox = 1830;
}  // namespace

// Built on the first call and kept for the life of the program, because the dialog stores a
// pointer to the descriptor instead of a copy.
const FilterDialogDescriptor& DeClipperDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{780, "De-Clipper", 37, FilterSkin::Restoration};
    x.numerics = {
        {kClipLevelEdit, kClipLevelSlider, kThresholdLabel, "Clip Level", 10, 100, 1, 70, false, 0},
        {kStrengthEdit, kStrengthSlider, ui::IDC_STATIC, "Strength", 1, 6, 1, 2, false, 1},
        {kSlopeEdit, kSlopeSlider, ui::IDC_STATIC, "Slope", 0, 500, 1000, 20, false, 3},
    };
    x.checks = {{kAdjustStrength, "Adjust Strength", 4}, {kGainReduction, "Apply 6dB Gain Reduction", 5}};
    x.meters = {{kClipMeter, "Threshold", 0, 100}};
    x.enableRules = {{kAdjustStrength, {kStrengthEdit, kStrengthSlider}}};
    return x;
  }();
  return d;
}

CClipCountBox::CClipCountBox(QWidget* parent) : QWidget(parent) { setMinimumSize(90, 24); }

void CClipCountBox::SetCount(int count) {
  m_count = count;
  update();
}

void CClipCountBox::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  // An outline one pixel wide falls just outside the rectangle's right and bottom edges; at 90 by
  // 24 the box is 89 by 23, so its border stays inside the widget.
  const QRect box = rect().adjusted(0, 0, -1, -1);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  painter.drawRect(box);
  QFont font("Arial");
  font.setPointSize(10);
  painter.setFont(font);
  painter.drawText(box, Qt::AlignCenter, QString::number(m_count));
}

CDeClipper::CDeClipper() : CDescriptorDialog(DeClipperDescriptor()) {
  auto* frame = AddGroupBox(kCountFrame, "Total Clips Fixed:");
  auto* row = new QHBoxLayout(frame);
  m_countBox = new CClipCountBox(this);
  RegisterControl(kCountBox, m_countBox);
  row->addWidget(m_countBox);
  ExtrasLayout()->addWidget(frame);
}

// A negative peak level means no new reading and leaves the meter as it was, while 130 is shown as
// 100.
void CDeClipper::ShowClipCount(int clipsFixed, int peakLevelPercent) {
  // Called by the running filter between blocks: keep what to show and let the next paint draw it.
  if (!IsWindowAlive()) return;
  m_nClipsFixed = clipsFixed;
  if (peakLevelPercent >= 0) {
    m_nMeterPos = std::clamp(peakLevelPercent, 0, 100);
    if (auto* meter = GetDlgItemAs<QProgressBar>(kClipMeter)) meter->setValue(m_nMeterPos);
  }
  m_countBox->SetCount(clipsFixed);
}
