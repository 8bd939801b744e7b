/*
 * Builds the Whisper Enhancer dialog from its descriptor and adds an enhance level bar and a clip
 * lamp. The sliders and the Keep Residue box are left to the descriptor dialog, while
 * OnFilterLevels passes each level record on to the two displays. The bar keeps only the last
 * level and works out its rectangle anew at each paint.
 */
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "filters/dialogs/ForensicDialogs.h"
#include "ui/SmallControls.h"

namespace {
const QColor kBarColour(128, 255, 0);
}

const FilterDialogDescriptor& WhisperEnhancerDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{1863, "Whisper Enhancer", 71, FilterSkin::Restoration};
    x.numerics = {
        {3920, 3919, ui::IDC_STATIC, "Threshold", -600, 0, 10, -100, false, 0, Qt::Vertical, -600, -300},
        {1355, 1353, 1365, "Ratio", 50, 500, 10, 50, false, 1, Qt::Vertical, 200, 500},
        {1358, 1354, 1288, "Output Level", -400, 200, 10, 10, false, 2, Qt::Vertical, -50, 100, false, "dB"},
        {1077, 1357, 1366, "Response", 10, 1000, 10, 100, false, 4, Qt::Vertical, 200, 500},
    };
    // The sliders cover parameters 0, 1, 2 and 4; the constant fills the gap at 3.
    x.constants = {{3, 1}};
    x.checks = {{CForensicClipperDlg::kKeepResidue, "Keep Residue", kNoParam}};
    x.run.keepResidue = KeepResidueMode::Flag;
    x.run.keepResidueId = CForensicClipperDlg::kKeepResidue;
    return x;
  }();
  return d;
}

CEnhanceLevelBar::CEnhanceLevelBar(QWidget* parent) : QWidget(parent) { setMinimumSize(28, 120); }

void CEnhanceLevelBar::SetLevel(double level) {
  m_level = std::clamp(level, 0.0, 1.0);
  update();
}

QRect CEnhanceLevelBar::BarRect() const {
  const QRect inner = rect().adjusted(3, 3, -3, -3);
  const int h = inner.height();
  // The bar stands on the bottom edge and shrinks as the level rises: 0 fills it and 1 leaves it
  // empty. In a widget 120 high the inner area is 114 rows ending at row 116, so level 0.25 gives
  // trunc(85.5) = 85 rows and a top at 117 - 85 = 32.
  const int top = inner.bottom() + 1 - static_cast<int>(std::trunc(h * (1.0 - m_level)));
  return QRect(QPoint(inner.left(), top), QPoint(inner.right(), inner.bottom())).intersected(inner);
}

void CEnhanceLevelBar::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const QRect bar = BarRect();
  if (bar.height() > 0) painter.fillRect(bar, kBarColour);
}

CForensicClipperDlg::CForensicClipperDlg() : CDescriptorDialog(WhisperEnhancerDescriptor()) {
  auto* row = new QHBoxLayout;
  auto* column = new QVBoxLayout;
  column->addWidget(AddStatic(ui::IDC_STATIC, "Enhance Level"), 0, Qt::AlignHCenter);
  m_bar = new CEnhanceLevelBar(this);
  RegisterControl(kLevelBar, m_bar);
  column->addWidget(m_bar, 1, Qt::AlignHCenter);
  row->addLayout(column);
  auto* clip = new QVBoxLayout;
  m_led = new ui::CLed(this);
  RegisterControl(kClipLed, m_led);
  clip->addWidget(m_led, 0, Qt::AlignHCenter);
  clip->addWidget(AddStatic(ui::IDC_STATIC, "Clip"), 0, Qt::AlignHCenter);
  clip->addStretch(1);
  row->addLayout(clip);
  row->addStretch(1);
  ExtrasLayout()->addLayout(row);
  // OK runs the filter and leaves the dialog open; Cancel closes it.
  SetDlgItemText(platform::IDOK, "OK");
  SetDlgItemText(platform::IDCANCEL, "Cancel");
}

// Records that come once the window is gone are dropped before the bar or the lamp is touched.
void CForensicClipperDlg::OnFilterLevels(const FilterLevelRecord& record) {
  if (!IsWindowAlive()) return;
  m_bar->SetLevel(record.level[0]);
  if (record.clipped) m_led->Flash(1000);
}
