/*
 * Two restoration dialogs are built here from static descriptors of their controls, and each adds
 * a run display of its own. The EZ Impulse dialog is fed from outside through UpdateClickMeters,
 * which moves three meters and adds to a running total. The VO Rarad dialog fetches its figures
 * itself: a timer tick reads the filter's meters and hands them to CActivityDisplay, which shifts
 * its stored picture to the right and paints a new column at the left. ActivityColumnBars turns
 * one set of readings into four bars and paints nothing itself.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

#include "filters/dialogs/RestorationDialogSupport.h"
#include "filters/dialogs/RestorationDialogs.h"
#include "filters/framework/FilterDialogLink.h"
#include "filters/restoration/VoRaradFilter.h"
#include "platform/Globals.h"

namespace {
// EZ Impulse.
constexpr unsigned kScratchMeter = 1786, kCrackleMeter = 1787, kNarrowMeter = 1789, kTotalFixed = 1658;
constexpr unsigned kBigClicks = 3759;
// VO Rarad.
constexpr unsigned kActivityDisplay = 1608;
// The gap is a little shorter than the period, so ticks at the normal pace pass while ticks
// delivered close together are dropped.
constexpr unsigned kActivityTimer = 92, kActivityPeriodMs = 100, kActivityMinGapMs = 95;
constexpr int kScrollDivisor = 40;

// The lower limit is fixed at 0 and the control starts with kNoParam, so a descriptor must set
// param afterwards to tie the slider to a filter parameter. low and high bound the highlighted
// part of the scale only; they do not limit the value.
NumericControl Slider(unsigned edit, unsigned slider, const char* label, int initial, int low, int high,
                      Qt::Orientation orientation = Qt::Vertical, int maximum = 1000, int scale = 10) {
  NumericControl n{edit, slider, ui::IDC_STATIC, label, 0, maximum, scale, initial, false, kNoParam, orientation};
  n.highlightLow = low;
  n.highlightHigh = high;
  return n;
}
}  // namespace

// ---------------------------------------------------------------- EZ Impulse

const FilterDialogDescriptor& EzClickDescriptor() {
  // Built on the first call and kept until the program ends, so the reference handed to the
  // dialog's constructor stays valid.
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{807, "EZ Impulse Noise Filter", 43};
    x.numerics = {Slider(1791, 1788, "Scratch", 500, 100, 450), Slider(1792, 1790, "Crackle", 600, 150, 550),
                  Slider(1794, 1796, "Narrow Crackle", 0, 400, 850)};
    x.numerics[0].param = 0;
    x.numerics[1].param = 1;
    // Parameter 2 belongs to the Solo/Brass box below, so the third slider takes 3 and not its own
    // index.
    x.numerics[2].param = 3;
    x.checks = {{3642, "Solo/Brass", 2, true}, {kBigClicks, "Big Clicks", 4}};
    x.meters = {{kScratchMeter, "Clicks/sec", 0, 200}, {kCrackleMeter, "Clicks/sec", 0, 200},
                {kNarrowMeter, "Narrow Crackle", 0, 20000}};
    x.run.dialogToFilterReadsControls = false;
    x.run.lockControlsDuringRun = true;
    return x;
  }();
  return d;
}

CEzClickDlg::CEzClickDlg() : CDescriptorDialog(EzClickDescriptor()) {
  auto* row = new QHBoxLayout;
  row->addWidget(AddStatic(ui::IDC_STATIC, "Total Fixed:"));
  row->addWidget(AddCountEdit(this, kTotalFixed));
  row->addStretch(1);
  ExtrasLayout()->addLayout(row);
}

bool CEzClickDlg::OnInitDialog() {
  CDescriptorDialog::OnInitDialog();
  ResetRunDisplays();
  // "Total Fixed:" counts a run; between runs it stands disabled with the last total.
  EnableControls(1);
  return true;
}

void CEzClickDlg::RunFilter() {
  if (RunStopsAtTheTransport(this)) return;
  CDescriptorDialog::RunFilter();
}

// The member and its text are cleared together: with the text alone at 0, the next
// UpdateClickMeters would bring the old total back.
void CEzClickDlg::ResetRunDisplays() {
  m_nTotal = 0;
  SetDlgItemText(kTotalFixed, "0");
  for (unsigned meter : {kScratchMeter, kCrackleMeter, kNarrowMeter}) SendDlgItemMessage(meter, PBM_SETPOS, 0);
}

// The two tests are not opposites. 0 enables the total and disables Big Clicks, 1 does the
// reverse, and another value would disable both.
int CEzClickDlg::EnableControls(int enable) {
  EnableDlgItem(kTotalFixed, enable == 0);
  EnableDlgItem(kBigClicks, enable == 1);
  return 0;
}

// The narrow-crackle count comes second, before the crackle count; all three are plain ints, so a
// swapped call still compiles. With 3 scratch clicks, 500 narrow events and 2 crackle clicks the
// total grows by 5. Counts that arrive once the window is gone are dropped before they reach the
// total.
void CEzClickDlg::UpdateClickMeters(int scratchClicks, int narrowCrackleEvents, int crackleClicks) {
  if (!IsWindowAlive()) return;
  SendDlgItemMessage(kScratchMeter, PBM_SETPOS, scratchClicks);
  SendDlgItemMessage(kCrackleMeter, PBM_SETPOS, crackleClicks);
  SendDlgItemMessage(kNarrowMeter, PBM_SETPOS, narrowCrackleEvents);
  // The total counts repaired clicks; narrow-crackle events only move their own meter.
  m_nTotal += scratchClicks + crackleClicks;
  SetDlgItemInt(kTotalFixed, m_nTotal);
  UpdateData(false);
}

// ---------------------------------------------------------------- VO Rarad

std::array<ActivityBar, 4> ActivityColumnBars(int S, int K, int R, int H, int height, bool hum50) {
  // Each reading gets a band q rows high, and its bar grows upwards from the band's lower edge.
  // For a height of 62, q is 15: the first three bars stand on rows 15, 30 and 45, the last on 62.
  // Bars for S or K at 0 or below keep height 0, which AddColumn skips.
  const int q = height / 4;
  std::array<ActivityBar, 4> bars{};
  // Rows count downwards, so the top is the lower line less the height. The clamp keeps a bar
  // inside its band and turns a negative height into 0.
  auto bar = [&](int lowerLine, int h, QRgb colour) {
    h = std::clamp(h, 0, q);
    return ActivityBar{lowerLine - h, h, colour};
  };
  if (S > 0) {
    // S is used directly as a number of rows, up to q, and also lightens the blue: 20 gives (100,
    // 100, 255), and from 51 on the bar is white.
    const int v = std::min(5 * S, 255);
    bars[0] = bar(q, std::min(S, q), qRgb(v, v, 255));
  }
  if (K > 0) {
    const int v = std::min(5 * K, 255);
    bars[1] = bar(2 * q, std::min(K, q), qRgb(255, v, v));
  }
  // This bar runs the other way: it is empty at R = 1000 and above, and full at -500. With q = 16,
  // R = 250 gives 750 * 16 / 1500 = 8 rows.
  bars[2] = bar(3 * q, std::min((1000 - R) * q / 1500, q), qRgb(102, 255, 51));
  bars[3] = bar(height, q * H / 1000, hum50 ? qRgb(255, 0, 0) : qRgb(255, 128, 0));
  return bars;
}

namespace {
// Black with white lines at a quarter, half and three quarters of the height.
void PaintActivityGround(QPainter& painter, const QRect& area) {
  painter.fillRect(area, Qt::black);
  painter.setPen(Qt::white);
  for (int k = 1; k <= 3; ++k) {
    // The rows depend on the height alone, so the lines of a narrow new column meet those already
    // in the history.
    const int y = area.top() + area.height() * k / 4;
    painter.drawLine(area.left(), y, area.right(), y);
  }
}
}  // namespace

CActivityDisplay::CActivityDisplay(QWidget* parent) : QWidget(parent) {
  setMinimumSize(200, 64);
  // Qt does not erase the background for this widget, so paintEvent has to cover all of it: the
  // frame and the history inside it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// A history 198 pixels wide moves by 4; one narrower than 40 still moves by 1 and does not stand
// still.
int CActivityDisplay::ScrollStep() const { return std::max(1, m_history.width() / kScrollDivisor); }

void CActivityDisplay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Less one pixel at every side for the frame.
  const QSize inner(std::max(1, width() - 2), std::max(1, height() - 2));
  if (m_history.size() == inner) return;
  QImage history(inner, QImage::Format_RGB32);
  QPainter painter(&history);
  // A new QImage holds undefined pixels, so the ground goes in first. The old picture is then laid
  // at the top left, where the newest columns are; narrowing the widget cuts off the oldest ones.
  PaintActivityGround(painter, history.rect());
  if (!m_history.isNull()) painter.drawImage(0, 0, m_history);
  painter.end();
  m_history = history;
}

void CActivityDisplay::AddColumn(int S, int K, int R, int H, bool hum50) {
  // Until the first resize there is no picture to scroll, and the reading is dropped.
  if (m_history.isNull()) return;
  const int step = ScrollStep();
  const int w = m_history.width(), h = m_history.height();
  QImage next(m_history.size(), m_history.format());
  QPainter painter(&next);
  painter.drawImage(step, 0, m_history, 0, 0, w - step, h);
  // The column is three pixels wider than the step and covers the edge of the previous one. With a
  // step of 4 it fills 7 pixels, of which 4 stay visible after the next scroll.
  const QRect column(0, 0, std::min(w, step + 3), h);
  PaintActivityGround(painter, column);
  for (const ActivityBar& b : ActivityColumnBars(S, K, R, H, h, hum50))
    if (b.height > 0) painter.fillRect(QRect(column.left(), b.top, column.width(), b.height), QColor(b.colour));
  painter.end();
  m_history = next;
  update();
}

void CActivityDisplay::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  if (m_bRedrawFrame) m_bRedrawFrame = false;
  painter.setPen(Qt::gray);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.drawImage(1, 1, m_history);
}

const FilterDialogDescriptor& VoRaradDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{857, "VO Rarad", 49};
    x.numerics = {Slider(3558, 3557, "Scratch", 500, 100, 500, Qt::Horizontal),
                  Slider(1792, 1790, "Crackle", 600, 100, 600, Qt::Horizontal),
                  Slider(1595, 1598, "Hiss", 20, 2, 45, Qt::Horizontal, 100, 1)};
    for (int i = 0; i < 3; ++i) x.numerics[i].param = i;
    // The filter can also find the mains itself (choice 3).
    x.radios = {{ui::IDC_STATIC,
                 "Hum",
                 {{3559, "OFF"}, {3560, "60 Hz (US)"}, {3561, "50Hz (Europe)"}, {3562, "Find the mains"}},
                 3,
                 0}};
    x.checks = {{1585, "Keep\nResidue", kNoParam}};
    x.run.dialogToFilterReadsControls = false;
    x.run.dialogToFilterSetsBypass = true;
    x.run.keepResidue = KeepResidueMode::Flag;
    // This must be the id of the Keep Residue box above, which carries kNoParam and so is tied to
    // no filter parameter.
    x.run.keepResidueId = 1585;
    return x;
  }();
  return d;
}

CVoRarad2::CVoRarad2() : CDescriptorDialog(VoRaradDescriptor()) {
  m_display = new CActivityDisplay(this);
  RegisterControl(kActivityDisplay, m_display);
  ExtrasLayout()->addWidget(m_display);
}

bool CVoRarad2::OnInitDialog() {
  CDescriptorDialog::OnInitDialog();
  m_display->RequestFrameRedraw();
  // The display scrolls as long as the window is open, between runs too.
  SetTimer(kActivityTimer, kActivityPeriodMs);
  return true;
}

void CVoRarad2::OnTimer(unsigned id) {
  if (id == kActivityTimer) {
    OnActivityTick();
    return;
  }
  CDescriptorDialog::OnTimer(id);
}

void CVoRarad2::OnActivityTick() {
  const uint32_t now = RestorationDialogTick();
  // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x50 is 96 ms,
  // which passes. m_bTicked lets the first tick through, when there is no earlier time to compare
  // with.
  if (m_bTicked && now - m_nLastTick < kActivityMinGapMs) return;
  m_bTicked = true;
  m_nLastTick = now;
  ++m_nAccepted;
  // With no filter of this type attached, the last readings are painted again and the display
  // keeps scrolling.
  if (auto* filter = dynamic_cast<CVoRaradFilter*>(m_pFilter)) {
    int32_t s = 0, k = 0, r = 0, h = 0;
    filter->ReadMeters(&s, &k, &r, &h);
    m_S = s;
    m_K = k;
    m_R = r;
    m_H = h;
  }
  m_display->AddColumn(m_S, m_K, m_R, m_H, IsDlgButtonChecked(3561));
}

void CVoRarad2::OnClose() {
  // During a run the base class may only stop the run and leave the window open, so the timer is
  // kept for the display.
  if (!g_Busy) KillTimer(kActivityTimer);
  CDescriptorDialog::OnClose();
}

void CVoRarad2::moveEvent(QMoveEvent* event) {
  CDescriptorDialog::moveEvent(event);
  if (m_display) m_display->RequestFrameRedraw();
}
