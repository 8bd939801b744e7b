/*
 * Runs the parametric equalizer dialog, where linear gains, frequencies and octave widths of the
 * bands live in arrays, are drawn as points on a response plot and are edited through one set of
 * controls for the selected band. Edits, spins, sliders and drags change the selected band's
 * entries, after which the response is recomputed and the curve is sent to the filter. SelectBand
 * copies gain and frequency back from the plot, so array values must be plotted before a band is
 * selected. Slot 10 of the gain array holds the master gain rather than a band.
 */
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "filters/dialogs/DialogAudioFormat.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/dialogs/GraphPlotView.h"
#include "filters/effects/ParametricFilter.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "ui/NumEdit.h"
#include "ui/SliderCtrl.h"
#include "ui/SmallControls.h"
#include "ui/TextFit.h"
#include "ui/WinMessages.h"
#include "views/model/ActiveViewFollowers.h"

namespace parametric {

// Spaces the bands evenly on a log scale, ten steps from 20 Hz to 20 kHz, so each band lies a
// factor of 10^0.3, about 1.995, above the one before. Band 0 is 20 Hz, band 1 about 39.9 Hz and
// band 9 about 10024 Hz; 20 kHz itself would be band 10.
double DefaultFrequency(int band) {
  const double lo = std::log10(20.0), hi = std::log10(20000.0);
  return std::pow(10.0, lo + band * (hi - lo) / 10);
}

// The response of the sections the filter runs for these bands (a single band is the high shelf,
// whatever `lowShelf` says).
void ComputeResponse(const double* A, const double* F, const double* W, int N, bool lowShelf, int sampleRate,
                     double* frequencies, double* magnitudes) {
  // The sweep starts at 10 Hz (the 1 is log10 of 10) and ends one step short of Nyquist, because k
  // stops at kResponsePoints - 1. The rate must be above 20, or the log step is not positive.
  const double nyquist = sampleRate / 2.0;
  const double s = (std::log10(nyquist) - 1) / kResponsePoints;
  for (int k = 0; k < kResponsePoints; ++k) {
    const double f = std::pow(10.0, 1 + k * s);
    frequencies[k] = f;
    // The sections the filter runs, evaluated where they are drawn.
    magnitudes[k] = CParametricFilter::ResponseDb(A, F, W, N, lowShelf, sampleRate, f);
  }
}

}  // namespace parametric

namespace {

// Holds no state: it forwards to the static CParametric::UpdateForActiveView, which looks up the
// open dialog itself, so one object at namespace scope is enough.
class CParametricFollower final : public IActiveViewFollower {
 public:
  void UpdateForActiveView() override { CParametric::UpdateForActiveView(); }
};
CParametricFollower g_parametricFollower;

// Limit for dragging only; the frequency edit and its spin go up to 22000.
constexpr double kMaxDragFrequency = 20000;

}  // namespace

CParametric::CParametric() : CFilterDialog(kTemplateId) {
  m_nFilterType = kFilterType;
  ActiveViewFollower(FollowerWindow::Parametric) = &g_parametricFollower;
  setWindowTitle("Rudodovuvid IV");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddPresetBox());

  auto* body = new QHBoxLayout;
  auto* graphColumn = new QVBoxLayout;
  graphColumn->addWidget(AddStatic(ui::IDC_STATIC, "Frequency Response"));
  m_pGraph = new CGraphPlotWidget(this);
  m_pGraph->setMinimumSize(560, 300);
  m_pGraph->SetDragEnabled(true);
  RegisterControl(kGraphId, m_pGraph);
  graphColumn->addWidget(m_pGraph, 1);
  m_rateNote = new QLabel(this);
  m_rateNote->setWordWrap(true);
  m_rateNote->hide();
  graphColumn->addWidget(m_rateNote);
  body->addLayout(graphColumn, 1);
  connect(m_pGraph, &CGraphPlotWidget::pointClicked, this, [this](int i) { OnPointClicked(i); });
  connect(m_pGraph, &CGraphPlotWidget::pointDragged, this, [this](int i) { OnPointDragged(i); });

  // The band's values, each edit with its spin.
  auto* side = new QVBoxLayout;
  auto* grid = new QGridLayout;
  // The step function is copied into both connections because this local lambda and its arguments
  // are gone once the constructor returns, while the buttons go on calling it.
  auto spinRow = [&](int row, const char* label, unsigned editId, unsigned spinId, std::function<void(int)> step) {
    grid->addWidget(AddStatic(ui::IDC_STATIC, label), row, 0);
    QLineEdit* edit = AddEdit(editId);
    edit->setFixedWidth(ui::EditWidthFor(edit, "00000.0"));
    grid->addWidget(edit, row, 1);
    auto* spin = new CUpDownButtons(this);
    RegisterControl(spinId, spin);
    grid->addWidget(spin, row, 2);
    connect(spin->Up(), &QToolButton::clicked, this, [step] { step(-1); });
    connect(spin->Down(), &QToolButton::clicked, this, [step] { step(+1); });
  };
  // Delta -1 is the up arrow.
  spinRow(0, "Number of Filters", kCountEditId, kCountSpinId, [this](int delta) {
    // Subtracting makes up count upwards: at 5 bands, up gives 5 - (-1) = 6. An unreadable text
    // counts from m_nFilters instead. The lambda writes only the edit; m_nFilters itself is read
    // from it in OnChangeNumFilters.
    bool ok = false;
    const int now = GetDlgItemInt(kCountEditId, &ok);
    SetDlgItemInt(kCountEditId, std::clamp((ok ? now : m_nFilters) - delta, 1, parametric::kMaxBands));
  });
  spinRow(1, "Freq (Hz)", kFreqEditId, kFreqSpinId, [this](int delta) {
    // OnFreqSpin adds its delta whereas OnAmpSpin subtracts, so the sign is turned here and up
    // raises the frequency by 1 Hz.
    OnFreqSpin(-delta);
    SetDlgItemInt(kFreqEditId, m_nFreq);
  });
  spinRow(2, "Amp (dB)", kAmpEditId, kAmpSpinId, [this](int delta) { OnAmpSpin(delta); });
  side->addLayout(grid);
  side->addWidget(AddStatic(ui::IDC_STATIC, "Octaves"));
  auto* octaves = new QHBoxLayout;
  m_octavesSlider = AddSlider(kOctavesSliderId, Qt::Horizontal);
  m_octavesSlider->setMinimumWidth(150);
  m_octavesEdit = AddNumEdit(kOctavesEditId);
  octaves->addWidget(m_octavesSlider, 1);
  octaves->addWidget(m_octavesEdit);
  side->addLayout(octaves);
  side->addWidget(AddCheckBox(kShelfId, "Low Freq Shelf"));
  auto* masterRow = new QHBoxLayout;
  auto* masterColumn = new QVBoxLayout;
  masterColumn->addWidget(AddStatic(ui::IDC_STATIC, "Gain"), 0, Qt::AlignHCenter);
  m_masterSlider = AddSlider(kMasterSliderId, Qt::Vertical);
  m_masterSlider->setMinimumHeight(110);
  masterColumn->addWidget(m_masterSlider, 1, Qt::AlignHCenter);
  m_masterEdit = AddNumEdit(kMasterEditId);
  // The master edit stays hidden but still holds the gain value: the slider is bound to it, and
  // DialogToFilter and OnVScroll read it.
  m_masterEdit->hide();
  masterRow->addLayout(masterColumn);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(AddButton(kResetId, "Reset Levels"));
  m_pLed = new ui::CLed(this);
  RegisterControl(kLedId, m_pLed);
  auto* ledRow = new QHBoxLayout;
  ledRow->addWidget(m_pLed);
  ledRow->addWidget(new QLabel("Overload", this));
  buttons->addLayout(ledRow);
  buttons->addStretch(1);
  masterRow->addLayout(buttons);
  side->addLayout(masterRow, 1);
  body->addLayout(side);
  layout->addLayout(body, 1);
  layout->addLayout(AddRunButtons());
  if (auto* run = GetDlgItemAs<QPushButton>(platform::IDOK)) run->setText("&Run Eq");

  OnCommandId(kResetId, [this] { OnResetLevels(); });
  OnCommandId(kShelfId, [this] { OnLowFreqShelf(); });
  OnCommandId(IDC_BYPASS_ID, [this] { OnBypassClicked(); });
  OnCommandId(kCountEditId, [this] { OnChangeNumFilters(); }, ui::EN_CHANGE);
  OnCommandId(kFreqEditId, [this] { OnChangeFreq(); }, ui::EN_CHANGE);
  OnCommandId(kAmpEditId, [this] { OnChangeAmp(); }, ui::EN_CHANGE);
  OnCommandId(kOctavesEditId, [this] { OnChangeOctaves(); }, ui::EN_CHANGE);
  // Gains are linear, so 1.0 is 0 dB. The arrays are filled here so that their logarithms are
  // defined before OnInitDialog or a filter supplies values.
  m_A.fill(1.0);
  m_W.fill(1.0);
  for (int i = 0; i < parametric::kMaxBands; ++i) m_F[i] = parametric::DefaultFrequency(i);
}

// The slot is cleared only while it still holds this follower, so a different one registered since
// then stays in place.
CParametric::~CParametric() {
  if (ActiveViewFollower(FollowerWindow::Parametric) == &g_parametricFollower)
    ActiveViewFollower(FollowerWindow::Parametric) = nullptr;
}

CGraphPlot& CParametric::Graph() { return m_pGraph->Plot(); }

// The plot keeps its own selection, which can point past the bands in use once the count is
// lowered: point 7 selected with 5 bands gives -1. Callers then leave the band arrays alone.
int CParametric::SelectedBand() const {
  const int i = m_pGraph->Plot().m_nSelPoint;
  return i >= 0 && i < m_nFilters ? i : -1;
}

// Sets up a complete default state before asking the filter, since FilterToDialog returns at once
// when there is no filter. The plot must exist before SpreadBands sets its points, and the edit
// values are then taken from point 0.
bool CParametric::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  g_Clipped = 0;
  FillPresetCombo();
  m_nFilters = parametric::kMaxBands;
  // The octaves edit works in hundredths of an octave and the master edit in tenths of a dB, so
  // 100 is one octave and 200 is 20 dB.
  m_octavesEdit->BindSlider(m_octavesSlider, false, 300, 5, 100, 100);
  m_masterEdit->BindSlider(m_masterSlider, false, 200, -200, 0, 10);
  m_A[10] = 1;
  CGraphPlot& g = Graph();
  g.m_bGradient = true;
  g.m_crTrace2 = GraphRgb(0, 0, 255);
  g.m_crFrame = GraphRgb(200, 222, 247);
  m_pGraph->CreatePlot(m_nFilters, kGraphId, kGraphDrawNone, true, false, 10, 22000, -20, 20);
  SpreadBands();
  g.m_nSelPoint = 0;
  m_dAmp = g.m_pY[0];
  m_nFreq = static_cast<int>(g.m_pX[0]);
  m_dOctaves = m_W[0];
  UpdateData(false);
  FilterToDialog();
  return true;
}

// Serves both directions of UpdateData. When saving, octaves and amplitude are only range-checked
// here, because their own handlers have already stored them; count, frequency and the two check
// boxes are transferred both ways.
void CParametric::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kCountEditId, m_nFilters);
  ui::DDV_MinMaxInt(pDX, m_nFilters, 1, parametric::kMaxBands);
  if (pDX->m_bSaveAndValidate) {
    pDX->PrepareEditCtrl(kOctavesEditId);
    ui::DDV_MinMaxDouble(pDX, m_octavesEdit->GetValue() / 100.0, 0.05, 3.3);
    // The Amp text reaches the value through its change handler only.
    pDX->PrepareEditCtrl(kAmpEditId);
    ui::DDV_MinMaxDouble(pDX, m_dAmp, -20, 20);
  } else {
    char text[32];
    // Pads to eight characters, so 0 dB is shown as three blanks and 0.000. OnChangeAmp can read
    // this back because strtod skips leading blanks.
    std::snprintf(text, sizeof text, "%8.3f", m_dAmp);
    SetDlgItemText(kAmpEditId, text);
  }
  ui::DDX_Text(pDX, kFreqEditId, m_nFreq);
  ui::DDV_MinMaxInt(pDX, m_nFreq, 10, 22000);
  ui::DDX_Check(pDX, IDC_BYPASS_ID, m_bypass);
  ui::DDX_Check(pDX, kShelfId, m_bLowShelf);
}

// Writes kMaxBands points whatever m_nFilters is, so the plot must have been created for that
// many; both callers see to that first.
void CParametric::SpreadBands() {
  for (int i = 0; i < parametric::kMaxBands; ++i) {
    m_F[i] = parametric::DefaultFrequency(i);
    m_A[i] = 1;
    m_W[i] = 1;
    Graph().SetPoint(i, m_F[i], 0);
  }
}

// Uses 44100 when the rate is not known, which puts the right edge at 22050 Hz. Callers set the
// band points again straight afterwards.
void CParametric::CreateGraph() {
  const int rate = m_nSampleRate > 0 ? m_nSampleRate : 44100;
  m_pGraph->CreatePlot(m_nFilters, kGraphId, kGraphDrawNone, true, false, 10, rate / 2.0, -20, 20);
}

// Gain goes first and the shelf flag second, matching slots 0 and 1 that FilterToDialog reads
// back.
void CParametric::DialogToFilter() {
  SetFilterParams(m_masterEdit->GetValue(), m_bLowShelf, 0, m_nFilters, 0, 0, 0, 0, 0, 0, 0);
  SendCurveToFilter();
}

// The argument order is widths, gains, frequencies. OnVScroll uses this path alone to pass on a
// new master gain, through slot 10 of the gain array.
void CParametric::SendCurveToFilter() {
  if (m_pFilter) m_pFilter->SetCurve(m_W.data(), m_A.data(), m_F.data(), nullptr, m_nFilters);
}

// Loads the filter's state into the dialog. Count and sample rate come first because the plot is
// built from them, and the points are set before SelectBand because that reads the plot.
void CParametric::FilterToDialog() {
  if (!m_pFilter) return;
  m_bLowShelf = m_pFilter->m_nParam[1] != 0;
  int count = m_nFilters;
  m_pFilter->GetCurve(m_W.data(), m_A.data(), m_F.data(), nullptr, &count);
  m_nFilters = std::clamp(count, 1, parametric::kMaxBands);
  m_bypass = m_pFilter->m_bBypass != 0;
  m_nSampleRate = FilterDialogAudioFormat().sampleRate;
  CreateGraph();
  for (int i = 0; i < m_nFilters; ++i) Graph().SetPoint(i, m_F[i], 20 * std::log10(m_A[i]));
  // With the low shelf on, band 1 is selected, the first one after the shelf; otherwise band 0.
  // The minimum keeps a single-band curve on band 0.
  const int selected = std::min(m_bLowShelf, m_nFilters - 1);
  Graph().m_nSelPoint = selected;
  SelectBand(selected);
  m_masterEdit->SetValue(m_pFilter->m_nParam[0]);
  // The value is in tenths of a dB, hence 200 instead of 20: 60 means 6 dB and gives 10^0.3, about
  // 1.995.
  m_A[10] = std::pow(10.0, m_pFilter->m_nParam[0] / 200.0);
  UpdateData(false);
  ComputeResponse(true);
}

// Recomputes the drawn curve and also sends the bands to the filter, so handlers that end here
// need no separate send. It sends only the curve; the shelf flag and other parameters need
// DialogToFilter.
void CParametric::ComputeResponse(bool repaint) {
  parametric::ComputeResponse(m_A.data(), m_F.data(), m_W.data(), m_nFilters, m_bLowShelf != 0, m_nSampleRate,
                              m_respF.data(), m_respM.data());
  CGraphPlot& g = Graph();
  // The plot gets pointers into the dialog's own buffers, so those must stay in place for as long
  // as it may draw.
  g.m_pTrace2X = m_respF.data();
  g.m_pTrace2Y = m_respM.data();
  g.m_nTrace2Count = parametric::kResponsePoints;
  // The peaking points (all but the last, and the first when it is the low shelf) the rate cannot
  // hold are named under the graph.
  std::vector<double> unheld;
  // With three bands and the shelf on, only band 1 is checked; with one band the loop does not
  // run.
  for (int i = m_bLowShelf ? 1 : 0; i < m_nFilters - 1; ++i)
    if (!CParametricFilter::HoldsFrequency(m_F[i], m_nSampleRate)) unheld.push_back(m_F[i]);
  const std::string note = eqlaw::UnheldBandsNote(m_nSampleRate, unheld);
  m_rateNote->setText(QString::fromStdString(note));
  m_rateNote->setVisible(!note.empty());
  if (repaint) m_pGraph->update();
  SendCurveToFilter();
}

void CParametric::SelectBand(int band) {
  if (band < 0 || band >= m_nFilters) return;
  const CGraphPlot& g = Graph();
  m_dAmp = g.m_pY[band];
  m_A[band] = std::pow(10.0, m_dAmp / 20);
  m_F[band] = g.m_pX[band];
  m_nFreq = static_cast<int>(m_F[band]);
  m_dOctaves = m_W[band];
  // The cast cuts off rather than rounds: a width of 1.337 octaves becomes 133, and the band then
  // continues at 1.33.
  m_octavesEdit->SetValue(static_cast<int>(m_W[band] * 100));
  // The band keeps the whole hundredths of an octave its edit shows.
  m_W[band] = m_octavesEdit->GetValue() / 100.0;
}

// The argument only tells a hit from a miss; the band itself comes from the plot's selection.
void CParametric::OnPointClicked(int band) {
  if (band < 0) return;
  SelectBand(Graph().m_nSelPoint);
  UpdateData(false);
  ComputeResponse(true);
}

void CParametric::OnPointDragged(int) {
  const int i = SelectedBand();
  if (i >= 0) {
    CGraphPlot& g = Graph();
    // Must come before SelectBand, which copies the point's x into m_F. At a rate of 48000 the
    // plot reaches 24000 Hz, and a point dragged to 23000 is put back to 20000.
    if (g.m_pX[i] > kMaxDragFrequency) g.m_pX[i] = kMaxDragFrequency;
    SelectBand(i);
    ComputeResponse(true);
  }
  UpdateData(false);
}

void CParametric::OnChangeOctaves() {
  // Changes made while the dialog is still being filled, before it is shown, must not write to a
  // band.
  if (!isVisible()) return;
  if (const int i = SelectedBand(); i >= 0) m_W[i] = m_octavesEdit->GetValue() / 100.0;
  ComputeResponse(true);
}

// Runs as the text changes, so typing 440 applies 4, 44 and then 440. Zero, negative or unreadable
// input keeps the old frequency; the range of 10 to 22000 is checked only at the next
// UpdateData(true).
void CParametric::OnChangeFreq() {
  const int i = SelectedBand();
  if (!isVisible() || i < 0) return;
  bool ok = false;
  const int freq = GetDlgItemInt(kFreqEditId, &ok);
  if (!ok || freq <= 0) return;
  m_nFreq = freq;
  m_F[i] = freq;
  Graph().SetPoint(i, freq, 20 * std::log10(m_A[i]));
  ComputeResponse(true);
}

// Leaves the typed text as it is, since UpdateData(false) would reformat it under the user's
// cursor. The limit of 20 dB either way is enforced later, in DoDataExchange.
void CParametric::OnChangeAmp() {
  const int i = SelectedBand();
  if (!isVisible() || i < 0) return;
  // Any number is a level, 0 dB (flat) included; an empty or unreadable text changes nothing.
  const std::string text = GetDlgItemText(kAmpEditId);
  char* end = nullptr;
  const double amp = std::strtod(text.c_str(), &end);
  // The first test catches text without a number, the second input such as inf or nan, which
  // strtod accepts.
  if (end == text.c_str() || !std::isfinite(amp)) return;
  while (*end == ' ') ++end;
  // Only blanks may follow the number, so 3x is refused instead of being read as 3.
  if (*end != '\0') return;
  m_dAmp = amp;
  m_A[i] = std::pow(10.0, amp / 20);
  Graph().SetPoint(i, m_F[i], amp);
  ComputeResponse(true);
}

void CParametric::OnAmpSpin(int delta) {
  // One click is 0.01 dB; up passes -1 and so raises the level.
  m_dAmp = std::clamp(m_dAmp - 0.01 * delta, -20.0, 20.0);
  UpdateData(false);
  if (const int i = SelectedBand(); i >= 0) {
    m_A[i] = std::pow(10.0, m_dAmp / 20);
    Graph().SetPoint(i, m_F[i], m_dAmp);
  }
  ComputeResponse(true);
}

void CParametric::OnFreqSpin(int delta) {
  // Steps from the whole number shown, so a band at 39.9 Hz, displayed as 39, goes to exactly 40.
  m_nFreq = std::clamp(m_nFreq + delta, 10, 22000);
  UpdateData(false);
  if (const int i = SelectedBand(); i >= 0) {
    m_F[i] = m_nFreq;
    Graph().SetPoint(i, m_nFreq, 20 * std::log10(m_A[i]));
  }
  ComputeResponse(true);
}

void CParametric::OnHScroll(int code, int position, QWidget* control) {
  if (control != m_octavesSlider) {
    ui::CDialogEx::OnHScroll(code, position, control);
    return;
  }
  // The edit has to take the slider position first, because the width is then read from the edit.
  m_octavesEdit->OnSliderScroll(code, position);
  if (const int i = SelectedBand(); i >= 0) m_W[i] = m_octavesEdit->GetValue() / 100.0;
  ComputeResponse(true);
}

void CParametric::OnVScroll(int code, int position, QWidget* control) {
  if (control != m_masterSlider) {
    ui::CDialogEx::OnVScroll(code, position, control);
    return;
  }
  m_masterEdit->OnSliderScroll(code, position);
  m_A[10] = std::pow(10.0, m_masterEdit->GetValue() / 200.0);
  SendCurveToFilter();
}

// Also called when the active view changes, which is why the sample rate is fetched again before
// anything else.
void CParametric::OnChangeNumFilters() {
  m_nSampleRate = FilterDialogAudioFormat().sampleRate;
  // In the constructor the count edit exists before its spin does, so a missing spin means the
  // dialog is still being built. A count that fails validation leaves the plot untouched.
  if (!GetDlgItem(kCountSpinId) || !IsWindowAlive() || !UpdateData(true)) return;
  CreateGraph();
  for (int i = 0; i < m_nFilters; ++i) Graph().SetPoint(i, m_F[i], 20 * std::log10(m_A[i]));
  ComputeResponse(true);
}

void CParametric::UpdateForActiveView() {
  CFilterDialogLink** holder = FilterDialogHolder(kFilterType);
  // The cast gives null for an empty holder as well as for a dialog of another type, so one test
  // covers both.
  auto* dialog = holder ? dynamic_cast<CParametric*>(*holder) : nullptr;
  if (dialog && dialog->IsWindowAlive()) dialog->OnChangeNumFilters();
}

// Resets bands and master gain but leaves m_bLowShelf and m_bypass alone. The count is set before
// CreateGraph so that SpreadBands finds a point for every band.
void CParametric::OnResetLevels() {
  // Ten bands again: the graph, the count edit and N agree afterwards.
  m_nFilters = parametric::kMaxBands;
  CreateGraph();
  SpreadBands();
  m_A[10] = 1;
  m_masterEdit->SetValue(0);
  Graph().m_nSelPoint = 0;
  SelectBand(0);
  UpdateData(false);
  ComputeResponse(true);
}

void CParametric::OnLowFreqShelf() {
  if (!UpdateData(true)) return;
  // The shelf flag travels with the parameters, which ComputeResponse does not send.
  DialogToFilter();
  ComputeResponse(true);
}

void CParametric::OnBypassClicked() {
  if (!UpdateData(true)) return;
  if (m_pFilter) m_pFilter->SetBypass(m_bypass);
}

// While a run is going on, the request goes straight to the frame without reading the dialog or
// touching the filter. Otherwise bypass, parameters and curve are set before the run starts.
void CParametric::RunFilter() {
  if (g_Busy) {
    RunFilterThroughFrame(kFilterType, this, m_bPreview, -1);
    return;
  }
  if (!UpdateData(true)) return;
  m_bClipSeen = 0;
  m_pLed->SetLit(false);
  if (m_pFilter) m_pFilter->SetBypass(m_bypass);
  DialogToFilter();
  RunFilterThroughFrame(kFilterType, this, m_bPreview, -1);
}

void CParametric::Preview() { PreviewSequence(); }

// Carries out what ClipLedPolicy decides. A flash takes precedence and leaves the latch alone; in
// preview without a flash the lamp is not touched; outside preview the lamp shows the latched
// state, which RunFilter clears.
void CParametric::UpdateClipLed() {
  const ClipLedAction a = ClipLedPolicy(m_bPreview != 0, g_Clipped != 0, m_bClipSeen != 0);
  if (a.clearFlag) g_Clipped = 0;
  if (a.flashMs > 0) {
    m_pLed->Flash(a.flashMs);
    return;
  }
  if (m_bPreview) return;
  m_bClipSeen = a.latch ? 1 : 0;
  m_pLed->SetLit(m_bClipSeen != 0);
}
