#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "filters/dialogs/EffectDialogs.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "ui/SkinArt.h"
#include "ui/SmallControls.h"

// ---------------------------------------------------------------- laws

namespace {
int Truncate(double v) { return static_cast<int>(v); }
BarSpan Clip(BarSpan s, int left, int right) { return {std::max(s.from, left), std::min(s.to, right)}; }
}  // namespace

BarSpan CompressionBar(double gain, int left, int right) {
  const int w = right - left;
  return Clip({left, left + Truncate(w * (1.0 - gain))}, left, right);
}

BarSpan ExpansionBar(double gain, int left, int right) {
  const int w = right - left;
  return Clip({right - Truncate(w * (1.0 - gain)), right}, left, right);
}

BarSpan BandMeterBar(int mode, double gain, int left, int right) {
  const double g = gain <= 0 ? 1e-6 : gain;
  const int w = right - left;
  switch (mode) {
    case 1: return Clip({left, left + Truncate(std::log10(g) * w)}, left, right);
    case 2: {
      const int c = left + w / 2;
      const int x = c + Truncate(std::log10(g) * w / 2);
      return Clip(x < c ? BarSpan{x, c} : BarSpan{c + 1, x}, left, right);
    }
    default: return Clip({right - Truncate((1.0 - g) * w), right}, left, right);
  }
}

BandGraphAxis BandGraphAxis::Over(int left, int right) {
  BandGraphAxis a;
  a.slope = (right - left) / (std::log10(20000.0) - std::log10(20.0));
  a.intercept = left - std::log10(20.0) * a.slope;
  return a;
}

int BandGraphAxis::XOf(double hz) const {
  if (hz <= 0) return Truncate(intercept);
  return Truncate(std::log10(hz) * slope + intercept);
}

int BandGraphAxis::FrequencyAt(int x) const { return Truncate(std::pow(10.0, (x - intercept) / slope)); }

int ThresholdAt(int y, int top, int height) {
  if (height <= 0) return 0;
  return std::clamp(-((y - top) * 600 / height), -600, 0);
}

int ThresholdY(int threshold, int top, int height) { return top - Truncate(static_cast<double>(height) * threshold / 600); }

bool MoveCrossover(std::array<double, 4>& c, int index, int f) {
  switch (index) {
    case 0:
      if (f < c[1] && f >= 20) return c[0] = f, true;
      return false;
    case 1:
      if (c[0] + 20 < f && f < c[2] - 20) return c[1] = f, true;
      return false;
    case 2:
      if (c[1] + 20 < f && f < c[3] - 20) return c[2] = f, true;
      return false;
    default: return false;
  }
}

const EnhancerModeSetup& EnhancerSetupFor(int mode) {
  static const EnhancerModeSetup kSetups[3] = {
      {"Compression (dB)", 300, 300, 1500, 5, 299, 20, 100},
      {"Expansion (dB)", 150, 300, 1300, 40, 200, 11, 50},
      {"Gain Change (dB)", 300, 100, 1000, 30, 175, 20, 60},
  };
  return kSetups[mode == 1 || mode == 2 ? mode : 0];
}

// ---------------------------------------------------------------- meters

namespace {
QFont ScaleFont(int pointTenths) {
  QFont font("Arial");
  font.setPointSizeF(pointTenths / 10.0);
  return font;
}
// The height the scale under a meter takes: a line of its font, whatever the screen's resolution.
int ScaleRoom(int pointTenths) { return QFontMetrics(ScaleFont(pointTenths)).height() + 1; }
}  // namespace

CGainMeter::CGainMeter(Direction direction, QWidget* parent) : QWidget(parent), m_direction(direction) {
  setMinimumSize(160, 22 + ScaleRoom(80));
}

void CGainMeter::SetGain(double gain) {
  m_gain = gain;
  update();
}

QRect CGainMeter::Frame() const { return QRect(0, 0, width(), height() - ScaleRoom(80)); }

BarSpan CGainMeter::Bar() const {
  const QRect inner = Frame().adjusted(3, 3, -3, -3);
  return m_direction == Direction::FromLeft ? CompressionBar(m_gain, inner.left(), inner.left() + inner.width())
                                            : ExpansionBar(m_gain, inner.left(), inner.left() + inner.width());
}

void CGainMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect frame = Frame();
  p.fillRect(frame, Qt::black);
  const QRect inner = frame.adjusted(3, 3, -3, -3);
  if (const BarSpan bar = Bar(); !bar.Empty()) p.fillRect(QRect(bar.from, inner.top(), bar.to - bar.from, inner.height()), Qt::red);
  // The scale: 20 log10(a) for a = 0.01, 0.21 .. 1.01, "0" where the gain is untouched.
  p.setFont(ScaleFont(80));
  p.setPen(palette().windowText().color());
  const int step = frame.width() / 5;
  for (int k = 0; k <= 5; ++k) {
    char text[16];
    std::snprintf(text, sizeof text, "%2.0f", 20 * std::log10(0.01 + 0.2 * k));
    const int x = m_direction == Direction::FromLeft ? frame.right() - k * step : frame.left() + k * step;
    const QString s = QString::fromLatin1(text).trimmed();
    const int w = p.fontMetrics().horizontalAdvance(s);
    p.drawText(std::clamp(x - w / 2, 0, width() - w), frame.bottom() + 1 + p.fontMetrics().ascent(), s);
  }
}

CBandMeter::CBandMeter(QWidget* parent) : QWidget(parent) { setMinimumSize(80, 20 + ScaleRoom(70)); }

void CBandMeter::Show(int mode, double gain) {
  m_mode = mode;
  m_gain = gain;
  update();
}

QRect CBandMeter::Inner() const { return QRect(0, 0, width(), height() - ScaleRoom(70)).adjusted(3, 3, -3, -3); }

BarSpan CBandMeter::Bar() const {
  const QRect inner = Inner();
  return BandMeterBar(m_mode, m_gain, inner.left(), inner.left() + inner.width());
}

void CBandMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect frame(0, 0, width(), height() - ScaleRoom(70));
  p.fillRect(frame.adjusted(2, 2, -2, -2), Qt::black);
  const QRect inner = Inner();
  if (m_mode == 2) {
    const int c = inner.left() + inner.width() / 2;
    p.setPen(Qt::white);
    p.drawLine(c, inner.bottom(), c, inner.top() - 2);
  }
  if (const BarSpan bar = Bar(); !bar.Empty()) p.fillRect(QRect(bar.from, inner.top(), bar.to - bar.from, inner.height()), Qt::red);
  // The scale below the meter, by mode.
  p.setFont(ScaleFont(70));
  p.setPen(palette().windowText().color());
  const int w = frame.width();
  const int y = frame.bottom() + 1 + p.fontMetrics().ascent();
  auto label = [&](int value, int x) {
    const QString s = QString::number(value);
    const int tw = p.fontMetrics().horizontalAdvance(s);
    p.drawText(std::clamp(x - tw / 2, 0, width() - tw), y, s);
  };
  if (m_mode == 2) {
    const int c = w / 2, d = w / 2 - w / 10;
    label(-20, c - d), label(0, c), label(20, c + d);
    return;
  }
  for (int k = 1; k <= 5; ++k) {
    const int db = static_cast<int>(20 * std::log10(k / 5.0));
    if (m_mode == 1)
      label(-db, frame.right() - k * (w / 5));
    else
      label(db, frame.left() + (k - 1) * (w / 4));
  }
}

// ---------------------------------------------------------------- Dynamics Processor

namespace {
constexpr unsigned kThresholdEdit = 1360, kThresholdSlider = 1352, kReleaseEdit = 1357, kReleaseSlider = 1347;
constexpr unsigned kRatioEdit = 1355, kRatioSlider = 1353, kAttackEdit = 1356, kAttackSlider = 1346;
constexpr unsigned kOutputEdit = 1358, kOutputSlider = 1354, kExpThresholdEdit = 1377, kExpThresholdSlider = 1375;
constexpr unsigned kExpRatioEdit = 1378, kExpRatioSlider = 1376, kFrequencyEdit = 1361, kFrequencySlider = 1351;
constexpr unsigned kAlc = 1624, kDeEsser = 1369, kExpander = 1374, kCompMeter = 1362, kExpMeter = 1381;
constexpr unsigned kClipLed = 1145;
constexpr int kClipFlashMs = 1000;
}  // namespace

const FilterDialogDescriptor& CompressorDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{274, "Dynamics Processor", 25, FilterSkin::Effects};
    x.numerics = {
        {kThresholdEdit, kThresholdSlider, ui::IDC_STATIC, "Threshold", -600, 0, 10, -200, false, 0},
        {kRatioEdit, kRatioSlider, ui::IDC_STATIC, "Ratio", 10, 300, 10, 100, true, 2},
        {kAttackEdit, kAttackSlider, ui::IDC_STATIC, "Attack (ms)", 1, 10000, 10, 500, true, 3},
        {kReleaseEdit, kReleaseSlider, ui::IDC_STATIC, "Release (sec)", 1, 1000, 100, 200, true, 1},
        {kOutputEdit, kOutputSlider, ui::IDC_STATIC, "Output Level (dB)", -200, 200, 10, 0, false, 4},
        {kFrequencyEdit, kFrequencySlider, ui::IDC_STATIC, "Frequency (Hz)", 1000, 10000, 1, 1, false, 10},
        {kExpThresholdEdit, kExpThresholdSlider, ui::IDC_STATIC, "Exp. Threshold", -700, 0, 10, -200, false, 7},
        {kExpRatioEdit, kExpRatioSlider, ui::IDC_STATIC, "Exp. Ratio", 10, 300, 10, 100, true, 8},
    };
    x.checks = {{kAlc, "ALC", 5}, {kDeEsser, "DeEsser", 6}, {kExpander, "Expander/Gate", 9}};
    x.enableRules = {{kExpander, {kExpThresholdEdit, kExpThresholdSlider, kExpRatioEdit, kExpRatioSlider}}};
    return x;
  }();
  return d;
}

CCompressor::CCompressor() : CDescriptorDialog(CompressorDescriptor()) {
  auto* meters = new QHBoxLayout;
  auto column = [&](const char* caption, CGainMeter* meter, unsigned id) {
    auto* c = new QVBoxLayout;
    c->addWidget(AddStatic(ui::IDC_STATIC, caption));
    RegisterControl(id, meter);
    c->addWidget(meter);
    meters->addLayout(c);
  };
  m_comp = new CGainMeter(CGainMeter::Direction::FromLeft, this);
  m_exp = new CGainMeter(CGainMeter::Direction::FromRight, this);
  column("Comp (dB)", m_comp, kCompMeter);
  column("Expander (dB)", m_exp, kExpMeter);
  auto* clip = new QVBoxLayout;
  clip->addWidget(AddStatic(ui::IDC_STATIC, "Clip"), 0, Qt::AlignHCenter);
  m_led = new ui::CLed(this);
  m_led->m_nColor = ui::kLedRed;
  RegisterControl(kClipLed, m_led);
  clip->addWidget(m_led, 0, Qt::AlignHCenter);
  meters->addLayout(clip);
  ExtrasLayout()->addLayout(meters);
  for (unsigned box : {kAlc, kDeEsser})
    OnCommandId(box, [this] {
      if (!UpdateData(true)) return;
      DialogToFilter();
      ApplyModeRules();
    });
}

void CCompressor::FilterToDialog() {
  CDescriptorDialog::FilterToDialog();
  ApplyModeRules();
}

void CCompressor::ApplyModeRules() {
  // At most one of ALC and DeEsser can be switched on; a preset with both keeps both ticked and
  // both locked until another preset is loaded.
  const bool alc = IsDlgButtonChecked(kAlc), deEss = IsDlgButtonChecked(kDeEsser);
  EnableDlgItem(kDeEsser, !alc);
  EnableDlgItem(kAlc, !deEss);
  for (unsigned id : {kFrequencyEdit, kFrequencySlider}) EnableDlgItem(id, deEss && !alc);
  for (unsigned id : {kExpThresholdEdit, kExpThresholdSlider, kExpRatioEdit, kExpRatioSlider})
    EnableDlgItem(id, IsDlgButtonChecked(kExpander));
}

void CCompressor::OnFilterLevels(const FilterLevelRecord& record) {
  m_comp->SetGain(record.level[0]);
  m_exp->SetGain(record.level[1]);
  if (record.clipped) m_led->Flash(kClipFlashMs);
}

// ---------------------------------------------------------------- band graph

namespace {
const QColor kBandColours[4] = {QColor(0, 255, 47), QColor(0, 212, 41), QColor(0, 148, 27), QColor(0, 100, 16)};
}  // namespace

CBandGraph::CBandGraph(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumSize(minimumSizeHint());
}

QRect CBandGraph::Frame() const { return QRect(kAxisMargin, 0, width() - kAxisMargin, height()); }
QRect CBandGraph::Inner() const { return Frame().adjusted(3, 3, -3, -3); }

int CBandGraph::CrossoverNear(int x) const {
  const BandGraphAxis axis = Axis();
  for (int i = 0; i < 3; ++i)
    if (std::abs(x - axis.XOf(crossovers[static_cast<size_t>(i)])) < 5) return i;
  return -1;
}

void CBandGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect frame = Frame();
  const QRect r = Inner();
  const int left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom(), h = bottom - top;
  p.fillRect(QRect(QPoint(left, top), QPoint(right + 1, bottom + 1)), Qt::black);
  const BandGraphAxis axis = Axis();
  int x[3];
  for (int i = 0; i < 3; ++i) x[i] = axis.XOf(crossovers[static_cast<size_t>(i)]);
  const int edges[5] = {left + 1, x[0], x[1], x[2], right};
  p.setClipRect(r);
  for (int b = 0; b < 4; ++b) {
    const double level = levels[static_cast<size_t>(b)] <= 0 ? 1e-6 : levels[static_cast<size_t>(b)];
    const int y = top - Truncate(std::log10(level) * h * 0.4);
    if (y < bottom) p.fillRect(QRect(QPoint(edges[b], y), QPoint(edges[b + 1], bottom)), kBandColours[b]);
  }
  p.setPen(QPen(Qt::red, 1));
  QPolygon line;
  for (int b = 0; b < 4; ++b) {
    const int y = ThresholdY(thresholds[static_cast<size_t>(b)], top, h);
    line << QPoint(edges[b], y) << QPoint(edges[b + 1], y);
  }
  p.drawPolyline(line);
  p.setFont(ScaleFont(75));
  p.setPen(QColor(255, 255, 128));
  const QFontMetrics fm = p.fontMetrics();
  auto label = [&](int i, bool atTop) {
    const QString s = QString("%1Hz").arg(static_cast<int>(crossovers[static_cast<size_t>(i)]));
    const int w = fm.horizontalAdvance(s);
    p.drawText(x[i] - w / 2, atTop ? top + fm.ascent() : bottom - fm.descent(), s);
  };
  label(0, true), label(2, true), label(1, false);
  // The level axis in the margin: 0.0 down in 10 dB steps over the frame's sixths.
  p.setClipping(false);
  p.setPen(palette().windowText().color());
  const int half = fm.height() / 2;
  for (int k = 0;; ++k) {
    const int y = frame.top() + k * (frame.height() / 6) - half;
    if (y + half >= frame.bottom()) break;
    const QString s = QString::asprintf("%.1f", -10.0 * k);
    // The top label stays inside the widget.
    p.drawText(QRect(0, std::max(0, y), kAxisMargin - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter, s);
  }
}

void CBandGraph::mousePressEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  if (!Frame().contains(pt)) {
    event->ignore();  // the dialog moves by its background
    return;
  }
  draggedCrossover = CrossoverNear(pt.x());
  if (draggedCrossover >= 0) return;
  const BandGraphAxis axis = Axis();
  draggedBand = 4;
  for (int i = 2; i >= 0; --i)
    if (pt.x() < axis.XOf(crossovers[static_cast<size_t>(i)])) draggedBand = i + 1;
}

void CBandGraph::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  const QRect frame = Frame();
  if (!frame.contains(pt)) {
    draggedBand = draggedCrossover = -1;
    unsetCursor();
    return;
  }
  setCursor(variable && CrossoverNear(pt.x()) >= 0 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
  if (!(event->buttons() & Qt::LeftButton)) return;
  bool changed = false;
  if (draggedBand >= 1) {
    thresholds[static_cast<size_t>(draggedBand - 1)] = ThresholdAt(pt.y(), frame.top(), frame.height());
    changed = true;
  } else if (draggedCrossover >= 0 && variable) {
    changed = MoveCrossover(crossovers, draggedCrossover, Axis().FrequencyAt(pt.x()));
  }
  if (changed) {
    update();
    emit edited();
  }
}

void CBandGraph::mouseReleaseEvent(QMouseEvent*) { draggedBand = draggedCrossover = -1; }

// ---------------------------------------------------------------- Punch & Crunch

namespace {
constexpr unsigned kEnhRatioEdit = 1628, kEnhRatioSlider = 1363, kEnhAttackEdit = 1077, kEnhAttackSlider = 1169;
constexpr unsigned kEnhReleaseEdit = 1078, kEnhReleaseSlider = 1166, kEnhOutputEdit = 1405, kEnhOutputSlider = 1622;
constexpr unsigned kModeCompressor = 1625, kModeExpander = 1374, kModeAlc = 1629, kVariable = 1725;
constexpr unsigned kGraph = 1626, kMeterCaption = 1341, kOverloadLed = 1303;
constexpr unsigned kBandMeterIds[4] = {1370, 1627, 1371, 1372};
constexpr int kPreviewFlashMs = 2000;
}  // namespace

const FilterDialogDescriptor& EnhancerDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{417, "Punch & Crunch", 33, FilterSkin::Effects};
    x.numerics = {
        {kEnhRatioEdit, kEnhRatioSlider, ui::IDC_STATIC, "Ratio", 10, 300, 10, 100, true, 4},
        {kEnhAttackEdit, kEnhAttackSlider, ui::IDC_STATIC, "Attack (ms)", 10, 1500, 10, 200, false, 5},
        {kEnhReleaseEdit, kEnhReleaseSlider, ui::IDC_STATIC, "Release (s)", 5, 300, 100, 150, true, 6},
        {kEnhOutputEdit, kEnhOutputSlider, ui::IDC_STATIC, "Output Level (dB)", -200, 200, 10, 0, false, 7},
    };
    x.radios = {{ui::IDC_STATIC, "Mode", {{kModeCompressor, "Compressor"}, {kModeExpander, "Expander"}, {kModeAlc, "ALC"}}, 8}};
    x.checks = {{kVariable, "Variable Freq Mode ", 9}};
    x.run.dialogToFilterReadsControls = false;
    return x;
  }();
  return d;
}

CEnhancer::CEnhancer() : CDescriptorDialog(EnhancerDescriptor()) {
  // Its own skin values rather than the settings record's.
  m_SkinBackColor = settings::Rgb(217, 92, 56);
  m_nSkinBitmapId = 545;
  m_nSkinImageId = 542;
  m_graph = new CBandGraph(this);
  RegisterControl(kGraph, m_graph);
  ExtrasLayout()->addWidget(m_graph);
  connect(m_graph, &CBandGraph::edited, this, [this] {
    UpdateBandDisplay(nullptr);
    DialogToFilter();
  });
  auto* meters = new QGridLayout;
  meters->addWidget(AddStatic(kMeterCaption, "Compression (dB)"), 0, 0, 1, 4);
  const char* names[4] = {"Lows", "Lo Mids", "Hi Mids", "Highs"};
  for (int b = 0; b < 4; ++b) {
    m_meters[static_cast<size_t>(b)] = new CBandMeter(this);
    RegisterControl(kBandMeterIds[b], m_meters[static_cast<size_t>(b)]);
    meters->addWidget(m_meters[static_cast<size_t>(b)], 1, b);
    meters->addWidget(new QLabel(names[b], this), 2, b, Qt::AlignHCenter);
  }
  m_led = new ui::CLed(this);
  m_led->m_nColor = ui::kLedRed;
  RegisterControl(kOverloadLed, m_led);
  meters->addWidget(m_led, 1, 4);
  meters->addWidget(AddStatic(ui::IDC_STATIC, "Overload"), 2, 4);
  ExtrasLayout()->addLayout(meters);
  for (unsigned id : {kModeCompressor, kModeExpander, kModeAlc}) OnCommandId(id, [this] { OnModeChosen(); });
  OnCommandId(kVariable, [this] { OnVariableFrequencies(); });
}

int CEnhancer::Mode() const {
  if (IsDlgButtonChecked(kModeExpander)) return 1;
  if (IsDlgButtonChecked(kModeAlc)) return 2;
  return 0;
}

bool CEnhancer::OnInitDialog() {
  g_Clipped = 0;
  CDescriptorDialog::OnInitDialog();
  UpdateData(true);
  if (!IsDlgButtonChecked(kVariable)) ForceFixedCrossovers();
  DialogToFilter();
  FilterToDialog();
  const double ones[10] = {1, 1, 1, 1, 1, m_graph->levels[0], m_graph->levels[1], m_graph->levels[2], m_graph->levels[3], 0};
  UpdateBandDisplay(ones);
  return true;
}

void CEnhancer::ForceFixedCrossovers() {
  m_graph->crossovers = {125, 900, 4500, 22000};
  m_graph->variable = false;
}

void CEnhancer::FilterToDialog() {
  if (!m_pFilter) return;
  for (int b = 0; b < 4; ++b) m_graph->thresholds[static_cast<size_t>(b)] = std::clamp(m_pFilter->m_nParam[b], -600, 0);
  // The full ratio range first: the mode's own limit applies once the mode is shown.
  ui::CNumEdit* ratio = NumEdit(kEnhRatioEdit);
  ratio->BindSlider(Slider(kEnhRatioSlider), true, 300, 10, ratio->GetValue(), 10);
  CDescriptorDialog::FilterToDialog();
  double values[4] = {125, 900, 4500, 22000};
  int count = 0;
  m_pFilter->GetCurve(values, nullptr, nullptr, nullptr, &count);
  if (count >= 3) m_graph->crossovers = {values[0], values[1], values[2], 22000};
  m_graph->variable = IsDlgButtonChecked(kVariable);
  if (!m_graph->variable) ForceFixedCrossovers();
  SetupForMode();
  update();
  m_graph->update();
}

void CEnhancer::SetupForMode() {
  const EnhancerModeSetup& s = EnhancerSetupFor(Mode());
  SetDlgItemText(kMeterCaption, s.caption);
  ui::CNumEdit* ratio = NumEdit(kEnhRatioEdit);
  const int value = std::min(ratio->GetValue(), s.ratioMaximum == 150 ? 100 : s.ratioMaximum);
  ratio->BindSlider(Slider(kEnhRatioSlider), true, s.ratioMaximum, 10, value, 10);
  ratio->SetValue(value);
  ratio->ShowSliderRange(s.ratioLow, s.ratioHigh);
  NumEdit(kEnhAttackEdit)->ShowSliderRange(s.attackLow, s.attackHigh);
  NumEdit(kEnhReleaseEdit)->ShowSliderRange(s.releaseLow, s.releaseHigh);
  for (int b = 0; b < 4; ++b) m_meters[static_cast<size_t>(b)]->Show(Mode(), m_gains[static_cast<size_t>(b)]);
}

void CEnhancer::DialogToFilter() {
  if (!m_pFilter) return;
  const auto& t = m_graph->thresholds;
  SetFilterParams(t[0], t[1], t[2], t[3], NumEdit(kEnhRatioEdit)->GetValue(), NumEdit(kEnhAttackEdit)->GetValue(),
                  NumEdit(kEnhReleaseEdit)->GetValue(), NumEdit(kEnhOutputEdit)->GetValue(), Mode(),
                  IsDlgButtonChecked(kVariable) ? 1 : 0, 0);
  double c[4] = {m_graph->crossovers[0], m_graph->crossovers[1], m_graph->crossovers[2], 22000};
  m_pFilter->SetCurve(c, nullptr, nullptr, nullptr, 3);
  if (!g_Busy) UpdateBandDisplay(nullptr);
}

void CEnhancer::RunFilter() {
  if (g_Busy) {
    CDescriptorDialog::RunFilter();  // a second request stops the run in progress
    return;
  }
  if (!UpdateData(true)) return;
  DialogToFilter();
  m_latched = false;
  g_Clipped = 0;
  m_led->m_nState = 1;
  m_led->update();
  if (m_pFilter) m_pFilter->SetBypass(m_bypass);
  DialogToFilter();
  RunFilterThroughFrame(m_nFilterType, this, m_bPreview, -1);
}

void CEnhancer::OnModeChosen() {
  if (!UpdateData(true)) return;
  SetupForMode();
  DialogToFilter();
  update();
}

void CEnhancer::OnVariableFrequencies() {
  if (!UpdateData(true)) return;
  if (!IsDlgButtonChecked(kVariable)) ForceFixedCrossovers();
  m_graph->variable = IsDlgButtonChecked(kVariable);
  DialogToFilter();
  FilterToDialog();
}

void CEnhancer::OnFilterBandLevels(const double* levels10) { UpdateBandDisplay(levels10); }

void CEnhancer::UpdateBandDisplay(const double* record) {
  if (record) {
    for (int b = 0; b < 5; ++b) m_gains[static_cast<size_t>(b)] = record[b];
    for (int b = 0; b < 4; ++b) m_graph->levels[static_cast<size_t>(b)] = record[5 + b];
  }
  for (int b = 0; b < 4; ++b) m_meters[static_cast<size_t>(b)]->Show(Mode(), m_gains[static_cast<size_t>(b)]);
  m_graph->update();
  // The overload lamp: a flash during a preview, latched on during a run until the next start.
  if (!g_Busy) return;
  if (g_Clipped.exchange(0)) {
    if (m_bPreview) {
      m_led->Flash(kPreviewFlashMs);
    } else {
      m_latched = true;
    }
  }
  if (m_latched && m_led->m_nState != 0) {
    m_led->m_nState = 0;
    m_led->update();
  }
}
