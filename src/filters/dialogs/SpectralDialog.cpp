/*
 * Lets the user shape a gain curve by hand or from sampled spectra, and keeps the controls, the
 * graph and the spectral filter in step. Graph edits go through SendCurve to the filter, whose
 * resulting curves ReadCurvesForDisplay fetches back for the overlays. DialogToFilter carries the
 * numeric parameters to the filter, and FilterToDialog brings parameters, points and bin count the
 * other way. The working arrays are sized by m_nBins, which FilterToDialog and the FFT size
 * handler set just before AllocateArrays. Runs are coordinated through the global g_Busy and
 * g_Abort, and a timer refreshes the overlays meanwhile.
 */
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>

#include <algorithm>
#include <cmath>

#include "filters/dialogs/CurveDialogs.h"
#include "filters/dialogs/CurveViews.h"
#include "filters/dialogs/DialogAudioFormat.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/dialogs/SpectrumCapture.h"
#include "filters/framework/DriverHosts.h"
#include "filters/framework/VxFilter.h"
#include "filters/restoration/SpectralFilter.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"
#include "ui/NumEdit.h"
#include "ui/SliderCtrl.h"
#include "ui/SmallControls.h"
#include "views/model/ActiveViewFollowers.h"

namespace {

// Controls of template 473.
constexpr unsigned kGainEdit = 1068, kGainSlider = 1129;
constexpr unsigned kEqModeCombo = 1440, kRangeCombo = 1297, kFftSizeCombo = 1413;
constexpr unsigned kAutoSample = 3704, kKeepResidue = 1304;
constexpr unsigned kSampleSpectrum = 3696, kSampleSource = 3729, kReset = 1226, kZoomIn = 1086, kZoomAll = 1087;
constexpr unsigned kClipLed = 1145, kClipLabel = 3750;
constexpr unsigned kVerticalBar = 1822, kHorizontalBar = 1823, kGraph = 1079;

// The index of "Spectral Difference" in the EQ Mode list, so the order of the items there must
// match.
constexpr int kModeDifference = 3;
// Selection n stands for 1 << (n + 8) bins: 0 is 256 and 8 is 65536.
constexpr int kLargestFftSelection = 8;
constexpr int kOverlap = 50;
constexpr double kDifferenceLowMarker = 20.0;
constexpr double kDifferenceHighMarkerOfRate = 0.45;
constexpr double kGraphLowest = 10.0;
constexpr double kGraphTopDb = 40.0, kGraphBottomDb = -100.0;
constexpr unsigned kClipFlashMs = 1000;

// Built once and shared by every instance of the dialog. The parameter indexes here must agree
// with the argument order in DialogToFilter: gain is 2, Auto Sample is 7, and the constants at 4,
// 6 and 10 repeat the values passed there.
const FilterDialogDescriptor& SpectralDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{CSpectralDlg::kTemplateId, "Spectral Filter", CSpectralDlg::kFilterType,
                             FilterSkin::Restoration};
    x.numerics = {{kGainEdit, kGainSlider, 1133, "Gain", -40, 40, 1, 0, false, 2}};
    x.checks = {{kAutoSample, "Auto Sample", 7}, {kKeepResidue, "Keep Residue", kNoParam}};
    x.constants = {{4, kOverlap}, {6, 1}, {10, 0}};
    x.run.dialogToFilterReadsControls = false;
    x.run.keepResidue = KeepResidueMode::Flag;
    x.run.keepResidueId = kKeepResidue;
    return x;
  }();
  return d;
}

// The editor's dB range by the Range selection (any other selection: +20/-40).
std::pair<double, double> RangeOf(int selection) {
  switch (selection) {
    case 0: return {40.0, -100.0};
    case 2: return {40.0, -40.0};
    case 3: return {20.0, -20.0};
    case 4: return {10.0, -10.0};
    case 5: return {3.0, -3.0};
    // Item 1, "+20/-40dB", is served here too.
    default: return {20.0, -40.0};
  }
}

// The result has exactly `bins` entries; those beyond the shorter channel stay 0, so a short
// capture is never read past its end.
std::vector<double> ChannelMean(const CapturedSpectrum& s, int bins) {
  std::vector<double> mean(static_cast<size_t>(bins), 0.0);
  for (int i = 0; i < bins && i < static_cast<int>(s.left.size()) && i < static_cast<int>(s.right.size()); ++i)
    mean[i] = (s.left[i] + s.right[i]) / 2.0;
  return mean;
}

// The main view calls this when another audio view becomes active; it finds the open dialog itself.
class CSpectralFollower final : public IActiveViewFollower {
 public:
  void UpdateForActiveView() override { CSpectralDlg::UpdateForActiveView(); }
};
// The follower slot keeps a plain pointer, so the object has static lifetime; having no state, it
// serves one dialog after another.
CSpectralFollower g_follower;

}  // namespace

CSpectralDlg::CSpectralDlg() : CDescriptorDialog(SpectralDescriptor()) {
  ActiveViewFollower(FollowerWindow::SpectralFilter) = &g_follower;
  auto* top = static_cast<QBoxLayout*>(layout());
  // The editor with its scroll bars, the gain slider beside them.
  auto* graphRow = new QHBoxLayout;
  auto* plot = new QGridLayout;
  plot->setSpacing(0);
  m_pGraph = new CMPCurveView(this);
  RegisterControl(kGraph, m_pGraph);
  m_pGraph->setMinimumSize(150, 60);
  plot->addWidget(m_pGraph, 0, 0);
  plot->addWidget(AddScrollBar(kVerticalBar, Qt::Vertical), 0, 1);
  plot->addWidget(AddScrollBar(kHorizontalBar, Qt::Horizontal), 1, 0);
  graphRow->addLayout(plot, 1);
  MoveLayoutHolding(top, Slider(kGainSlider), graphRow);
  top->insertLayout(1, graphRow, 1);
  // The bars are looked up by id, so this must come after both AddScrollBar calls.
  m_pGraph->SetScrollBars(GetDlgItemAs<ui::CScrollBarCtrl>(kHorizontalBar),
                          GetDlgItemAs<ui::CScrollBarCtrl>(kVerticalBar));

  auto* combos = new QHBoxLayout;
  combos->addWidget(AddStatic(3697, "EQ Mode"));
  // The item's index is the mode number itself: it is stored in m_nEqMode and sent to the filter
  // as parameter 0.
  m_pEqMode = AddComboBox(kEqModeCombo);
  for (const char* item : {"Manual Adjust", "Spectral Copy", "Spectral Inverse", "Spectral Difference"})
    m_pEqMode->addItem(item);
  combos->addWidget(m_pEqMode);
  combos->addWidget(AddStatic(3616, "Range (dB)"));
  // The order of these items must match the cases in RangeOf, which works from the index and not
  // the text.
  m_pRange = AddComboBox(kRangeCombo);
  for (const char* item : {"+40/-100dB", "+20/-40dB", "+/-40dB", "+/-20dB", "+/-10dB", "+/-3dB"})
    m_pRange->addItem(item);
  combos->addWidget(m_pRange);
  combos->addWidget(AddStatic(3617, "FFT Size"));
  m_pFftSize = AddComboBox(kFftSizeCombo);
  // The largest size is 65536 bins; its label is the one the program has always shown.
  for (const char* item : {"256", "512", "1024", "2048", "4096", "8192", "16384", "32768", "65535"})
    m_pFftSize->addItem(item);
  combos->addWidget(m_pFftSize);
  combos->addStretch(1);
  ExtrasLayout()->addLayout(combos);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddButton(kSampleSpectrum, "Sample Spectrum"));
  buttons->addWidget(AddButton(kSampleSource, "Sample Source"));
  buttons->addWidget(AddButton(kReset, "Reset"));
  buttons->addWidget(AddButton(kZoomIn, "Zoom In"));
  buttons->addWidget(AddButton(kZoomAll, "Zoom Out Full"));
  buttons->addStretch(1);
  m_pClipLed = new ui::CLed(this);
  RegisterControl(kClipLed, m_pClipLed);
  buttons->addWidget(m_pClipLed);
  buttons->addWidget(AddStatic(kClipLabel, "Clip"));
  ExtrasLayout()->addLayout(buttons);

  OnCommandId(
      kFftSizeCombo, [this] { OnSelchangeFftSize(); }, ui::CBN_SELCHANGE);
  OnCommandId(
      kRangeCombo, [this] { OnSelchangeRange(); }, ui::CBN_SELCHANGE);
  OnCommandId(
      kEqModeCombo, [this] { OnSelchangeEqMode(); }, ui::CBN_SELCHANGE);
  OnCommandId(kReset, [this] { OnReset(); });
  OnCommandId(ID_CURVE_RESET_POINT_COUNT, [this] { ResetPointCount(); });
  OnCommandId(kSampleSpectrum, [this] { OnSampleSpectrum(); });
  OnCommandId(kSampleSource, [this] { OnSampleSource(); });
  OnCommandId(kAutoSample, [this] { OnAutoSample(); });
  OnCommandId(ID_CURVE_ADD_POINT, [this] { AddPointAtMenuPoint(); });
  OnCommandId(ID_CURVE_DELETE_POINT, [this] { DeleteSelectedPoint(); });
  // Zooming changes only the view of the curve, so nothing is sent to the filter.
  OnCommandId(kZoomIn, [this] {
    m_pGraph->Curve().ZoomBy(2.0);
    m_pGraph->SyncScrollBars();
    m_pGraph->update();
  });
  OnCommandId(kZoomAll, [this] {
    m_pGraph->Curve().ResetZoom();
    m_pGraph->SyncScrollBars();
    m_pGraph->update();
  });
  connect(m_pGraph, &CMPCurveView::curveEdited, this, [this] { CurveEdited(); });
  connect(m_pGraph, &CMPCurveView::pointAdded, this, [this] {
    m_nPointCount = m_pGraph->Curve().PointCount;
    SendCurve();
  });
  connect(m_pGraph, &CMPCurveView::contextMenuAt, this, [this](QPoint at) { ShowPointsMenu(at); });
}

CSpectralDlg::~CSpectralDlg() {
  // A newer spectral dialog that took the holder keeps the slot.
  CFilterDialogLink** holder = FilterDialogHolder(kFilterType);
  if (!holder || !*holder || *holder == this) ActiveViewFollower(FollowerWindow::SpectralFilter) = nullptr;
}

// Null when no filter is attached or it is of another type, so callers test the result before
// using it.
CSpectralFilter* CSpectralDlg::SpectralFilter() const { return dynamic_cast<CSpectralFilter*>(m_pFilter); }

bool CSpectralDlg::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  m_pClipLed->m_nState = 1;
  m_nPointCount = kCurveDefaultPointCount;
  FillPresetCombo();
  BindSliders();
  // Selection and bin count describe the same size, 1 << (3 + 8) = 2048, and the equal previous
  // count tells AllocateArrays that nothing has changed size yet.
  m_nFftSelection = 3;
  m_nBins = 2048;
  m_nPreviousBins = 2048;
  if (!AllocateArrays()) {
    platform::AfxMessageBox(IDS_DSS_NO_MEMORY, platform::MB_ICONSTOP);
    EndDialog(0);
    return false;
  }
  m_nSampleRate = FilterDialogAudioFormat().sampleRate;
  m_pGraph->Curve().Init(kGraphLowest, m_nSampleRate / 2.0, kGraphTopDb, kGraphBottomDb, m_nBins);
  m_pGraph->SetBackColour(m_bNoSkin ? palette().color(QPalette::Button) : ui::ColorOf(m_SkinBackColor));
  if (CSpectralFilter* filter = SpectralFilter(); filter && filter->GetCurrentPreset().empty()) {
    // No preset was loaded: the filter takes the dialog's starting values (0 dB gain, a flat
    // curve of 11 points) rather than its bare defaults.
    DialogToFilter();
    filter->ResetCurvePoints(m_nPointCount, m_nBins);
  }
  // Runs in both cases, so the controls and the graph show what the filter holds, be it a loaded
  // preset or the starting values just sent.
  FilterToDialog();
  m_Position.m_bSizable = true;
  m_Position.Restore(this, "Spectrum");
  return true;
}

// Moves the combo selections into the members DialogToFilter reads, which is why RunFilter and
// OnAutoSample call UpdateData(true) before it.
void CSpectralDlg::DoDataExchange(ui::CDataExchange* pDX) {
  CDescriptorDialog::DoDataExchange(pDX);
  ui::DDX_CBIndex(pDX, kEqModeCombo, m_nEqMode);
  ui::DDX_CBIndex(pDX, kRangeCombo, m_nRangeSelection);
  ui::DDX_CBIndex(pDX, kFftSizeCombo, m_nFftSelection);
  ui::DDX_Check(pDX, kKeepResidue, m_bKeepResidue);
}

// An unusable bin count is refused before any array is touched, so a caller only has to put
// m_nBins back. The gain and spectrum arrays restart at zero, while the display curves are carried
// over from m_nPreviousBins to the new size.
bool CSpectralDlg::AllocateArrays() {
  const int n = m_nBins;
  if (n < 1 || n > CSpectralFilter::kMaxBins) return false;
  m_gainLeft.assign(static_cast<size_t>(n), 0.0);
  m_gainRight.assign(static_cast<size_t>(n), 0.0);
  m_sampled.assign(static_cast<size_t>(n), 0.0);
  m_source.assign(static_cast<size_t>(n), 0.0);
  const size_t room = 4 * (static_cast<size_t>(n) + 1);
  ResampleBinValues(m_displayLeft, m_nPreviousBins, n, room);
  ResampleBinValues(m_displayRight, m_nPreviousBins, n, room);
  m_nPreviousBins = n;
  return true;
}

// GetCurves writes through bare pointers, so both gain arrays are first made as long as the larger
// of the filter's curve and the present array: a 4096-bin curve meeting 2048 entries grows them to
// 4096. Nothing shrinks here, and display entries beyond the copied part keep their old values.
void CSpectralDlg::ReadCurvesForDisplay() {
  CSpectralFilter* filter = SpectralFilter();
  if (!filter) return;
  const size_t n = filter->LeftCurve().size();
  m_gainLeft.assign(std::max(n, m_gainLeft.size()), 0.0);
  m_gainRight.assign(m_gainLeft.size(), 0.0);
  int count = 0;
  filter->GetCurves(&count, m_gainRight.data(), m_gainLeft.data());
  if (m_displayLeft.size() < m_gainLeft.size()) m_displayLeft.resize(m_gainLeft.size(), 0.0);
  if (m_displayRight.size() < m_gainRight.size()) m_displayRight.resize(m_gainRight.size(), 0.0);
  std::copy(m_gainLeft.begin(), m_gainLeft.end(), m_displayLeft.begin());
  std::copy(m_gainRight.begin(), m_gainRight.end(), m_displayRight.begin());
}

// Mode, range, FFT size and point count come from members, not from the controls, so a handler
// must update these first. The graph's markers travel as parameters 8 and 9, cut to whole numbers:
// 99.8 is sent as 99.
void CSpectralDlg::DialogToFilter() {
  CSpectralFilter* filter = SpectralFilter();
  if (!m_pFilter) return;
  if (filter) filter->SetEqMode(m_nEqMode);
  int p[11];
  ParamsFromControls(p);  // gain, Auto Sample and the constants
  const CDispMPCurve& c = m_pGraph->Curve();
  SetFilterParams(m_nEqMode, m_nRangeSelection, p[2], m_nFftSelection, kOverlap, m_nPointCount, 1, p[7],
                  static_cast<int>(std::trunc(c.Marker1)), static_cast<int>(std::trunc(c.Marker2)), 0);
}

void CSpectralDlg::FilterToDialog() {
  if (!m_pFilter) return;
  const int* p = m_pFilter->m_nParam;
  CDescriptorDialog::FilterToDialog();  // gain, Auto Sample, bypass
  // Stored parameters are limited to the lists' valid indexes before they select a combo item.
  m_nEqMode = std::clamp(p[0], 0, 3);
  m_nRangeSelection = std::clamp(p[1], 0, 5);
  UpdateData(false);
  CDispMPCurve& c = m_pGraph->Curve();
  if (CSpectralFilter* filter = SpectralFilter()) {
    m_nPointCount = filter->PointCount();
    m_nBins = filter->BinCount();
    c.SetPoints(filter->Points().data(), m_nPointCount);
    // Inverts 1 << (selection + 8). Adding 1 keeps the logarithm from landing just below a whole
    // number before it is truncated: 2048 gives about 11.0007 - 8, hence 3.
    m_nFftSelection = std::clamp(static_cast<int>(std::trunc(std::log2(m_nBins + 1.0) - 8)), 0, kLargestFftSelection);
    AllocateArrays();
    ReadCurvesForDisplay();
  }
  // The second transfer shows the FFT selection just derived. It also has to precede
  // OnSelchangeRange, which reads the range from the combo.
  UpdateData(false);
  c.Init(kGraphLowest, m_nSampleRate / 2.0, kGraphTopDb, kGraphBottomDb, m_nBins);
  c.Spectrum1.clear();
  c.Spectrum2.clear();
  // Init has just set the graph to +40/-100 dB, so the selected range must be applied after it.
  OnSelchangeRange();
  ShowDlgItem(kSampleSource, m_nEqMode == kModeDifference);
  if (m_nEqMode == kModeDifference) {
    c.Marker1 = p[8];
    c.Marker2 = p[9];
  } else {
    c.Spectrum3.clear();
    c.Marker1 = c.Marker2 = 0.0;
  }
  m_pGraph->SyncScrollBars();
  m_pGraph->update();
}

// In manual mode (0) the two spectra are left as they are, and only a repaint is requested.
void CSpectralDlg::ShowOverlays() {
  CDispMPCurve& c = m_pGraph->Curve();
  if (m_nEqMode != 0) {
    c.Spectrum1 = m_gainLeft;
    c.Spectrum2 = m_sampled;
  }
  m_pGraph->update();
}

// The common end of edits to points, mode changes and captures. The curves are read back after
// sending, so the overlay shows what the filter made of the points and not the points themselves.
void CSpectralDlg::SendCurve() {
  CSpectralFilter* filter = SpectralFilter();
  if (!filter) return;
  const CDispMPCurve& c = m_pGraph->Curve();
  filter->SetCurvePoints(c.Points.data(), c.PointCount, m_nBins, m_nSampleRate);
  ReadCurvesForDisplay();
  ShowOverlays();
}

void CSpectralDlg::RestartSampling() {
  if (CSpectralFilter* filter = SpectralFilter()) filter->RestartSampling(m_nEqMode);
}

// Static because the follower knows no instance: the open dialog is found through its holder, and
// nothing happens when there is none or its window is gone.
void CSpectralDlg::UpdateForActiveView() {
  CFilterDialogLink** holder = FilterDialogHolder(kFilterType);
  auto* dialog = holder ? dynamic_cast<CSpectralDlg*>(*holder) : nullptr;
  if (!dialog || !dialog->IsWindowAlive()) return;
  // The active view's file, else the play buffer, else 44100 Hz.
  dialog->m_nSampleRate = FilterDialogAudioFormat().sampleRate;
  const int rate = dialog->m_nSampleRate, n = dialog->m_nBins;
  dialog->m_pGraph->Curve().SetFrequencyRange(n, rate / n, rate / 2);
  dialog->m_pGraph->SyncScrollBars();
  dialog->m_pGraph->update();
}

// AllocateArrays works from m_nBins, so the new count is set first and restored on refusal; the
// selection member changes only after success. The overlays are cleared because their entries
// belong to bins of the old size. A drawn curve does not survive the change, since ResetPointCount
// brings back the default points.
void CSpectralDlg::OnSelchangeFftSize() {
  const int selection = m_pFftSize->currentIndex();
  if (selection < 0 || selection > kLargestFftSelection) return;
  const int previous = m_nBins;
  m_nBins = 1 << (selection + 8);
  if (!AllocateArrays()) {
    m_nBins = previous;
    return;
  }
  m_nFftSelection = selection;
  CDispMPCurve& c = m_pGraph->Curve();
  c.SetFrequencyRange(m_nBins, m_nSampleRate / m_nBins, m_nSampleRate / 2);
  c.Spectrum1.clear();
  c.Spectrum2.clear();
  c.Spectrum3.clear();
  if (CSpectralFilter* filter = SpectralFilter()) {
    filter->BuildCurves(m_nSampleRate, m_nBins);
    ReadCurvesForDisplay();
  }
  ResetPointCount();
  // The filter's size parameter follows at once, so a run uses the curve just made.
  DialogToFilter();
  m_pGraph->SyncScrollBars();
  m_pGraph->update();
}

// Reads the combo and not the member, so the control must already show the wanted item. The filter
// is not told here; the selection goes out with the next DialogToFilter.
void CSpectralDlg::OnSelchangeRange() {
  const int selection = m_pRange->currentIndex();
  if (selection < 0) return;
  m_nRangeSelection = selection;
  const auto [topDb, bottomDb] = RangeOf(selection);
  m_pGraph->Curve().SetAmplitudeRange(topDb, bottomDb);
  m_pGraph->SyncScrollBars();
  m_pGraph->update();
}

void CSpectralDlg::OnSelchangeEqMode() {
  m_nEqMode = std::max(m_pEqMode->currentIndex(), 0);
  const bool difference = m_nEqMode == kModeDifference;
  ShowDlgItem(kSampleSource, difference);
  CDispMPCurve& c = m_pGraph->Curve();
  if (difference && m_bSourceCaptured)
    c.Spectrum3 = m_source;
  else
    c.Spectrum3.clear();
  // The markers must be set before DialogToFilter, which sends them. Only difference mode uses
  // them; at 44100 Hz they start at 20 and about 19845 Hz.
  c.Marker1 = difference ? kDifferenceLowMarker : 0.0;
  c.Marker2 = difference ? kDifferenceHighMarkerOfRate * m_nSampleRate : 0.0;
  // The mode has to reach the filter before the curve, so that the curves SendCurve reads back
  // belong to the new mode.
  DialogToFilter();
  SendCurve();
}

// Returns to the default number of points, whereas OnReset keeps the current number and also
// restarts sampling. Both read the counts back, so the dialog follows whatever the filter settled
// on.
void CSpectralDlg::ResetPointCount() {
  CSpectralFilter* filter = SpectralFilter();
  if (!filter) return;
  m_nPointCount = kCurveDefaultPointCount;
  filter->ResetCurvePoints(m_nPointCount, m_nBins);
  m_nPointCount = filter->PointCount();
  m_nBins = filter->BinCount();
  m_pGraph->Curve().SetPoints(filter->Points().data(), m_nPointCount);
  ReadCurvesForDisplay();
  m_pGraph->update();
}

void CSpectralDlg::OnReset() {
  CSpectralFilter* filter = SpectralFilter();
  if (!filter) return;
  filter->ResetCurvePoints(m_nPointCount, m_nBins);
  m_nPointCount = filter->PointCount();
  m_nBins = filter->BinCount();
  m_pGraph->Curve().SetPoints(filter->Points().data(), m_nPointCount);
  RestartSampling();
  ReadCurvesForDisplay();
  m_pGraph->update();
}

// Returns false without touching `mean` when there is no active wave view, when a preview is
// playing, or when the capture failed or the dialog was closed during it. Callers must then stop
// at once, as the window may be gone.
bool CSpectralDlg::Capture(std::vector<double>& mean) {
  if (!DriverShell().GetActiveWaveView()) return false;
  if (!SpectrumCaptureAllowed()) {
    // A preview is playing: the filter samples what it plays from now on.
    RestartSampling();
    return false;
  }
  CapturedSpectrum captured;
  if (!CaptureSpectrum(*this, m_nBins, captured) || !IsWindowAlive()) return false;
  // The curve acts on both channels alike: the filter gets the mean the display shows.
  mean = ChannelMean(captured, m_nBins);
  return true;
}

void CSpectralDlg::CaptureDone() {
  SendCurve();
  CDispMPCurve& c = m_pGraph->Curve();
  // SendCurve may have put m_gainLeft here; it is replaced by the display curve, in manual mode
  // too. That array can be longer than the bin count, hence the resize.
  c.Spectrum1 = m_displayLeft;
  c.Spectrum1.resize(static_cast<size_t>(m_nBins));
  m_pGraph->update();
}

void CSpectralDlg::OnSampleSpectrum() {
  if (!Capture(m_sampled)) return;
  m_pGraph->Curve().Spectrum2 = m_sampled;
  m_bSpectrumSampled = true;
  // Mode and size parameters go to the filter ahead of the spectrum that is measured with them.
  DialogToFilter();
  if (CSpectralFilter* filter = SpectralFilter()) filter->SetSourceSpectrum(m_sampled.data(), m_nBins);
  CaptureDone();
}

void CSpectralDlg::OnSampleSource() {
  if (!Capture(m_source)) return;
  m_pGraph->Curve().Spectrum3 = m_source;
  m_bSourceCaptured = true;
  DialogToFilter();
  // The names cross over: m_source goes to SetDestSpectrum, while m_sampled goes to
  // SetSourceSpectrum.
  if (CSpectralFilter* filter = SpectralFilter()) filter->SetDestSpectrum(m_source.data(), m_nBins);
  CaptureDone();
}

void CSpectralDlg::OnAutoSample() {
  // When an entry cannot be read, neither the parameters nor the sampling are touched.
  if (!UpdateData(true)) return;
  DialogToFilter();
  RestartSampling();
}

void CSpectralDlg::RunFilter() {
  if (!UpdateData(true)) return;
  // Pressing the button during a run asks that run to stop instead of starting a second one.
  if (g_Busy) {
    g_Abort = 1;
    return;
  }
  if (m_nEqMode == kModeDifference && !m_bSourceCaptured) {
    platform::AfxMessageBox(IDS_SPECTRAL_NO_SOURCE, platform::MB_ICONEXCLAMATION);
    return;
  }
  SetTimer(kRefreshTimer, 1000);
  // A new FFT size would reallocate the arrays and rebuild the filter's curves in the middle of
  // the run, so the list is locked until it ends.
  EnableDlgItem(kFftSizeCombo, false);
  if (m_pFilter) {
    m_pFilter->SetKeepResidue(m_bKeepResidue);
    m_pFilter->SetBypass(m_bypass);
  }
  DialogToFilter();
  m_pClipLed->update();
  RunFilterThroughFrame(kFilterType, this, m_bPreview, -1);
  // The dialog can be closed while the filter runs; there are then no controls left to restore.
  if (!IsWindowAlive()) return;
  EnableDlgItem(kFftSizeCombo, true);
  KillTimer(kRefreshTimer);
}

void CSpectralDlg::Preview() { PreviewSequence(); }

// Manual mode shows no sampled spectrum, so there is nothing to refresh.
void CSpectralDlg::OnRefreshTimer() {
  CSpectralFilter* filter = SpectralFilter();
  if (!filter || m_nEqMode == 0) return;
  ReadCurvesForDisplay();
  // Gives GetSampledSpectrum a full m_nBins entries to write to, and leaves zeros wherever it
  // writes nothing.
  m_sampled.assign(static_cast<size_t>(m_nBins), 0.0);
  filter->GetSampledSpectrum(m_sampled.data(), m_nBins);
  CDispMPCurve& c = m_pGraph->Curve();
  c.Spectrum1 = m_gainLeft;
  c.Spectrum2 = m_sampled;
  m_pGraph->update();
}

void CSpectralDlg::OnTimer(unsigned id) {
  if (id == kRefreshTimer)
    OnRefreshTimer();
  else
    CDescriptorDialog::OnTimer(id);
  // Checked on every timer, not just the refresh timer. Clearing the flag makes one clip flash the
  // LED once, for a second.
  if (g_Clipped) {
    m_pClipLed->Flash(kClipFlashMs);
    g_Clipped = 0;
  }
}

void CSpectralDlg::OnClose() { CDescriptorDialog::OnClose(); }

void CSpectralDlg::OnVScroll(int code, int position, QWidget* control) {
  if (control && control == GetDlgItem(kVerticalBar)) {
    m_pGraph->Curve().OnVScroll(code, position);
    m_pGraph->SyncScrollBars();
    m_pGraph->update();
  } else {
    CDescriptorDialog::OnVScroll(code, position, control);
  }
  // The base class may have moved the gain slider, so the parameters are sent after any vertical
  // scroll; the horizontal handler sends none.
  DialogToFilter();
}

void CSpectralDlg::OnHScroll(int code, int position, QWidget* control) {
  if (control && control == GetDlgItem(kHorizontalBar)) {
    m_pGraph->Curve().OnHScroll(code, position);
    m_pGraph->SyncScrollBars();
    m_pGraph->update();
    return;
  }
  CDescriptorDialog::OnHScroll(code, position, control);
}

void CSpectralDlg::CurveEdited() {
  // Moved markers reach p8 and p9, moved points the curve.
  DialogToFilter();
  SendCurve();
}

void CSpectralDlg::ShowPointsMenu(QPoint graphPoint) {
  if (g_Busy) return;
  // The menu command arrives later without a position, so AddPointAtMenuPoint takes it from here.
  m_menuPoint = graphPoint;
  // "Configure Upper Cuttoff" is a continuous-noise setting: shown, never acted on here.
  ShowCurvePointsMenu(this, m_pGraph->mapToGlobal(graphPoint), m_pGraph->Curve().Selected >= 0, false, false);
}

void CSpectralDlg::AddPointAtMenuPoint() {
  if (m_pGraph->Curve().AddPointAt(true, m_menuPoint.x(), m_menuPoint.y())) {
    m_nPointCount = m_pGraph->Curve().PointCount;
    SendCurve();
  }
}

void CSpectralDlg::DeleteSelectedPoint() {
  CDispMPCurve& c = m_pGraph->Curve();
  if (c.Selected < 0) return;
  if (c.DeletePoint(c.Selected)) {
    m_nPointCount = c.PointCount;
    SendCurve();
  }
  // Cleared whether or not the deletion succeeded, so a second delete command cannot hit whichever
  // point has moved into that index.
  c.Selected = -1;
  m_pGraph->update();
}

// Ties each filter type to the function that makes its dialog. The table is static and so outlives
// the registration call.
void RegisterCurveFilterDialogs() {
  static const FilterDialogRegistration table[] = {
      {CHissFilter::kFilterType, MakeFilterDialog<CHissFilter>},
      {CSpectralDlg::kFilterType, MakeFilterDialog<CSpectralDlg>},
  };
  RegisterFilterDialogTable(table);
}
