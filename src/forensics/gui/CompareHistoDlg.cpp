/*
 * Counts the sample values of the selection into a histogram and draws up to two such captures on
 * one axis, with their deviation, RMS and crest factor beside them. Capture reads the wave through
 * a sample reader, has HistogramCapture do the counting, rebuilds the plot for the new number of
 * bins and puts the curves back. The first capture is copied into the plot point by point, while
 * the second is drawn straight from this dialog's vectors. The range slider only changes the
 * visible part of the axis and never recounts. The options live in the profile between sessions.
 */
#include "forensics/gui/CompareHistoDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "filters/dialogs/GraphPlotView.h"
#include "forensics/ForensicReports.h"
#include "forensics/HistogramCapture.h"
#include "forensics/gui/ForensicWindowSupport.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "resources/StringTable.h"
#include "ui/SliderCtrl.h"
#include "ui/TextFit.h"
#include "ui/WindowHolder.h"
#include "views/VexorView.h"
#include "wave/WaveBuffer.h"

namespace forensic_gui {

namespace {
ui::WindowHolder<CCompareHistoDlg> g_histo;
constexpr const char* kSection = "CompareHisto";
// The lowest 24-bit value. The positive end is 8388607, one less in magnitude, as usual in two's
// complement.
constexpr double kBottom = -8388608.0;

// The histogram counts the program's 24-bit sample values; its axis is labelled in the values of
// the file they were read from (a 16-bit file's +-32768).
void LabelInFileValues(CGraphPlot& plot, const CWaveDisp& pane) {
  // Only the labels are scaled; the points and axis ranges stay in 24-bit units.
  plot.m_dXLabelScale =
      FileSampleScaleOf(pane.BitsPerSample, pane.GetPaneFormat().wFormatTag == WAVE_FORMAT_IEEE_FLOAT).perInternal;
  plot.m_bAxesDirty = true;
}
}  // namespace

CCompareHistoDlg* CCompareHistoDlg::Instance() { return g_histo.Get(); }

CCompareHistoDlg::CCompareHistoDlg(QWidget*) : ui::CFancyDialog(kTemplate) {
  setWindowTitle("Comparitive Histograms");
  auto* layout = new QVBoxLayout(this);
  m_graph = new CGraphPlotWidget(this);
  RegisterControl(kGraph, m_graph);
  m_graph->setMinimumSize(520, 240);
  layout->addWidget(m_graph, 1);
  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(AddStatic(ui::IDC_STATIC, "X Axis Range"));
  m_slider = AddSlider(kRange, Qt::Horizontal);
  rangeRow->addWidget(m_slider, 1);
  layout->addLayout(rangeRow);

  auto* lower = new QHBoxLayout;
  auto* buttons = new QVBoxLayout;
  QPushButton* capture1 = AddButton(kCapture1, "Capture 1");
  const char* tip = resources::FindString(IDS_HISTOGRAM_CAPTURE_TIP);
  capture1->setToolTip(tip ? tip : "");
  buttons->addWidget(capture1);
  buttons->addWidget(AddButton(kCapture2, "Capture 2"));
  buttons->addWidget(AddButton(kClear, "Clear"));
  lower->addLayout(buttons);
  auto* options = new QVBoxLayout;
  auto* binsRow = new QHBoxLayout;
  binsRow->addWidget(AddStatic(ui::IDC_STATIC, "Bins"));
  QLineEdit* bins = AddEdit(kBins);
  bins->setFixedWidth(ui::EditWidthFor(bins, "00000"));
  binsRow->addWidget(bins);
  binsRow->addStretch(1);
  options->addLayout(binsRow);
  options->addWidget(AddCheckBox(kBars, "Bars"));
  options->addWidget(AddCheckBox(kXDb, "X axis DB"));
  options->addWidget(AddCheckBox(kAbsolute, "Absolute value"));
  lower->addLayout(options);
  for (int c = 0; c < 2; ++c) {
    QGroupBox* stats = AddGroupBox(ui::IDC_STATIC, c == 0 ? "Capture 1 Stats" : "Capture 2 Stats");
    auto* column = new QVBoxLayout(stats);
    column->addWidget(AddStatic(c == 0 ? kSd1 : kSd2, "Std Dev"));
    column->addWidget(AddStatic(c == 0 ? kRms1 : kRms2, "RMS"));
    column->addWidget(AddStatic(c == 0 ? kCrest1 : kCrest2, "Crest Factor"));
    // Room for the title and the longest value line in the box's font (an explicit minimum stands
    // in for the layout's own, so it must not be less than the texts need).
    const QFontMetrics fm = stats->fontMetrics();
    stats->setMinimumWidth(std::max(fm.horizontalAdvance(stats->title()), fm.horizontalAdvance("Crest Factor 000.00 dB")) +
                           4 * fm.averageCharWidth());
    lower->addWidget(stats);
  }
  auto* close = new QVBoxLayout;
  close->addStretch(1);
  close->addWidget(AddButton(platform::IDCANCEL, "Close"));
  lower->addLayout(close);
  layout->addLayout(lower);

  OnCommandId(kCapture1, [this] { Capture(0); });
  OnCommandId(kCapture2, [this] { Capture(1); });
  OnCommandId(kClear, [this] { OnClear(); });
  // Bars and the dB axis change only the drawing, so they act at once on the curves already there.
  OnCommandId(kBars, [this] {
    UpdateData(true);
    m_graph->Plot().m_nDrawMode = m_barsOn ? kGraphDrawBars : kGraphDrawLine;
    m_graph->update();
  });
  OnCommandId(kXDb, [this] {
    UpdateData(true);
    m_graph->Plot().m_bDbLabels = m_xDb != 0;
    m_graph->Plot().m_bAxesDirty = true;
    m_graph->update();
  });
  // The choice is only stored here, since the bins would have to be counted again. The next
  // Capture counts by it, and ApplyRanges takes it for the left edge.
  OnCommandId(kAbsolute, [this] { UpdateData(true); });
  g_histo.Hold(this);
}

CCompareHistoDlg::~CCompareHistoDlg() = default;

bool CCompareHistoDlg::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  // A range outside the limits is moved to the nearest one, so 5 becomes 10, but a bad bin count
  // falls back to the default, so 20000 becomes 4000. The bin limits are those of DoDataExchange.
  m_range = std::clamp(platform::GetProfileInt(kSection, "HistRange", 1000), 10, 1000);
  m_bins = platform::GetProfileInt(kSection, "Bins", 4000);
  if (m_bins < 4 || m_bins > 10000) m_bins = 4000;
  m_barsOn = platform::GetProfileInt(kSection, "Bars", 1) != 0;
  m_xDb = platform::GetProfileInt(kSection, "xDB", 0) != 0;
  m_absolute = platform::GetProfileInt(kSection, "absVal", 0) != 0;
  m_slider->SetRange(10, 1000);
  m_slider->SetPos(m_range);
  // Comes after the profile values, because the plot is created from the bars, dB and absolute
  // options.
  SetupGraph(m_bins);
  CGraphPlot& plot = m_graph->Plot();
  // A flat curve stands in until the first capture. With 4000 bins the step is 16777215 / 4000,
  // about 4194.3, so point 0 lies at -8388608 and point 2000 at -0.5.
  for (int k = 0; k < m_bins; ++k) plot.SetPoint(k, kBottom + k * (8388607.0 - kBottom) / m_bins, 0);
  if (CVexorView* view = ActiveWaveView()) LabelInFileValues(plot, view->SourcePane);
  UpdateData(false);
  resize(760, 480);
  // After the resize, so that a saved position takes precedence over the default size.
  m_position.Restore(this, kSection);
  return true;
}

void CCompareHistoDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kBins, m_bins);
  ui::DDV_MinMaxInt(pDX, m_bins, 4, 10000);
  ui::DDX_Check(pDX, kBars, m_barsOn);
  ui::DDX_Check(pDX, kXDb, m_xDb);
  ui::DDX_Check(pDX, kAbsolute, m_absolute);
}

// Creates the plot anew for the given number of points. Capture calls it each time, since the bins
// may have changed, and must then set the points, the label scale and the second trace again.
void CCompareHistoDlg::SetupGraph(int points) {
  m_graph->CreatePlot(points, kGraph, m_barsOn ? kGraphDrawBars : kGraphDrawLine, false, true,
                      m_absolute ? 0.0 : kBottom, m_rangeMax, 0, 100);
  CGraphPlot& plot = m_graph->Plot();
  plot.m_strFontFace = "Arial";
  plot.m_nDecimals = 2;
  plot.m_bDbLabels = m_xDb != 0;
}

// The slider value is in thousandths of the full axis: at 500 the left edge is 500 * -8388608 /
// 1000 = -4194304 and the right edge half of m_rangeMax. With absolute values there is nothing
// below 0, so the axis starts there.
void CCompareHistoDlg::ApplyRanges() {
  const double low = m_absolute ? 0.0 : m_range * kBottom / 1000.0;
  m_graph->Plot().SetRanges(low, m_range * m_rangeMax / 1000.0, 0, 100);
  m_graph->Plot().m_bAxesDirty = true;
  m_graph->update();
}

// Both vectors must be of equal length and hold no more points than the last SetupGraph made room
// for.
void CCompareHistoDlg::ShowMainCurve(const std::vector<double>& x, const std::vector<double>& y) {
  CGraphPlot& plot = m_graph->Plot();
  for (size_t k = 0; k < x.size(); ++k) plot.SetPoint(static_cast<int>(k), x[k], y[k]);
}

void CCompareHistoDlg::Capture(int which) {
  if (!UpdateData(true)) return;
  CVexorView* view = ActiveWaveView();
  if (!view) return;
  HistogramResult result;
  {
    BusyScope busy;
    const bool singleOn = view->SourcePane.AnalysisMode;
    const bool destOn = !view->SingleFileMode && view->DestPane.AnalysisMode;
    // The destination pane is chosen only outside single-file mode, and only if analysis is on
    // there and off in the source pane.
    const CWaveDisp& pane = !singleOn && destOn ? view->DestPane : view->SourcePane;
    const uint32_t align = static_cast<uint32_t>(std::max(1, view->SourcePane.BlockAlign));
    // Both ends are rounded down to whole frames, or the channels would be read out of step. With
    // 4-byte frames, 10 to 23 becomes 8 to 20.
    const uint32_t start = pane.SelStart / align * align, end = pane.SelEnd / align * align;
    HistogramOptions options;
    options.bins = m_bins;
    options.absolute = m_absolute != 0;
    options.channels = pane.Channels;
    options.leftOnly = g_LeftOnly != 0;
    options.rightOnly = g_RightOnly != 0;
    options.rangeMax = m_rangeMax;
    CWaveBuffer buffer(0, 4096);
    SampleReader reader = WaveRangeReader(buffer, view->SourcePane.WavePath, start, end);
    // Without a reader, one that delivers no samples takes its place, so the capture runs on empty
    // input and not on an empty callable.
    if (!reader) reader = [](int32_t*, int64_t) -> int64_t { return 0; };
    result = HistogramCapture(reader, options);
  }
  // The right end only grows, so a later capture with a smaller range does not cut off the earlier
  // one.
  m_rangeMax = std::max(m_rangeMax, result.rangeMax);
  const int bins = static_cast<int>(result.x.size());
  SetupGraph(bins);
  std::string crest, rms;
  const std::string sd = FormatHistogramStats(result, &crest, &rms);
  if (which == 0) {
    SetDlgItemText(kSd1, sd);
    SetDlgItemText(kCrest1, crest);
    SetDlgItemText(kRms1, rms);
    m_x1 = result.x;
    m_y1 = result.y;
    ShowMainCurve(m_x1, m_y1);
  } else {
    SetDlgItemText(kSd2, sd);
    SetDlgItemText(kCrest2, crest);
    SetDlgItemText(kRms2, rms);
    m_x2 = result.x;
    m_y2 = result.y;
    // The new plot has lost the first curve, so it is put back, but only if it has as many points
    // as the plot now holds. After a change from 4000 to 1000 bins it is left out until Capture 1
    // is pressed again.
    if (m_x1.size() == static_cast<size_t>(bins)) ShowMainCurve(m_x1, m_y1);
  }
  CGraphPlot& plot = m_graph->Plot();
  // Two captures of files of different widths share the axis: it follows the latest.
  LabelInFileValues(plot, view->SourcePane);
  // The plot borrows these arrays and does not own them. They are set after m_x2 and m_y2 got
  // their new contents, because assigning to a vector can move its data; code that changes the
  // vectors elsewhere must set the pointers again.
  plot.m_pTrace2X = m_x2.empty() ? nullptr : m_x2.data();
  plot.m_pTrace2Y = m_y2.empty() ? nullptr : m_y2.data();
  plot.m_nTrace2Count = static_cast<int>(m_x2.size());
  ApplyRanges();
  view->Invalidate();
}

// Clears the drawing only: the points keep their x positions and drop to 0, while the stored
// captures and the statistics texts stay.
void CCompareHistoDlg::OnClear() {
  CGraphPlot& plot = m_graph->Plot();
  plot.m_nTrace2Count = 0;
  for (int k = 0; k < plot.m_nPoints; ++k) plot.m_pY[static_cast<size_t>(k)] = 0;
  m_graph->update();
}

void CCompareHistoDlg::OnRangeChanged(int permille) {
  m_range = std::clamp(permille, 10, 1000);
  ApplyRanges();
}

void CCompareHistoDlg::OnHScroll(int code, int position, QWidget* control) {
  ui::CFancyDialog::OnHScroll(code, position, control);
  // The position is taken from the slider itself and not from the message's argument.
  if (control == m_slider) OnRangeChanged(m_slider->GetPos());
}

void CCompareHistoDlg::OnCancel() {
  // Saved while the window still exists; DestroyWindow then leads to OnDestroy, which stores the
  // options.
  m_position.Save(this);
  DestroyWindow();
}

void CCompareHistoDlg::OnDestroy() {
  // Fetches the last edits while the controls are still there. The range is not among them, as
  // OnRangeChanged keeps m_range up to date.
  UpdateData(true);
  platform::WriteProfileInt(kSection, "HistRange", m_range);
  platform::WriteProfileInt(kSection, "Bins", m_bins);
  platform::WriteProfileInt(kSection, "Bars", m_barsOn);
  platform::WriteProfileInt(kSection, "xDB", m_xDb);
  platform::WriteProfileInt(kSection, "absVal", m_absolute);
  ui::CFancyDialog::OnDestroy();
}

// The dialog deletes itself once its window is gone, so it must be created with new. deleteLater
// waits for the event loop, so calls still on the stack can finish first.
void CCompareHistoDlg::PostNcDestroy() { deleteLater(); }

}  // namespace forensic_gui
