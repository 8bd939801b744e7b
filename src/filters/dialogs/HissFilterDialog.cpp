/*
 * Runs the Continuous Noise Filter dialog, which also serves as the Adaptive Frequency Domain
 * Filter when its AFDF flag is set. One curve record, m_curve, is shared by the dialog and the
 * graph view and holds the points, the displayed spectrum and the threshold curves. A sampled
 * noise print or a loaded preset fills it, the points shape the threshold, and a run rebuilds the
 * curves and sends the parameters before it starts. The CNF mode decides which flags, ranges and
 * controls apply, so changes of mode or artifact suppression pass through ApplyCnfMode. Settings
 * must be read from the controls before that call, since it ends by writing the members back to
 * them.
 */
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "filters/dialogs/CurveDialogs.h"
#include "filters/dialogs/CurveViews.h"
#include "filters/dialogs/DialogAudioFormat.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/dialogs/SpectrumCapture.h"
#include "filters/framework/VxFilter.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "ui/CnfPreferences.h"
#include "ui/NumEdit.h"
#include "ui/QtPlatform.h"
#include "ui/SliderCtrl.h"

namespace {

// Controls of template 105.
constexpr unsigned kAttackEdit = 1077, kAttackSlider = 1169, kAttackLabel = 1168;
constexpr unsigned kReleaseEdit = 1078, kReleaseSlider = 1166, kReleaseLabel = 1164;
constexpr unsigned kAttenuationEdit = 1068, kAttenuationSlider = 1129;
constexpr unsigned kFftSizeCombo = 1413, kModeCombo = 1445;
constexpr unsigned kArtifactSuppression = 1205, kFreeze = 1580, kUpdateSpectrumDisplay = 1582, kSmoothing = 1575;
constexpr unsigned kKeepResidue = 1304, kSampleNoise = 1123, kReset = 1226;
constexpr unsigned kShiftBar = 1225, kShiftSpin = 4112, kShiftLabel = 4023, kShiftCaption = 4024, kShiftGroup = 4025;
constexpr unsigned kGraph = 1079;

constexpr int kModeAfdf = 3;
constexpr int kSmallestArtifactFftSelection = 5;  // 1024 bins
// Entry i of the FFT Size box stands for 32 << i bins, so the last entry, 9, is 16384.
constexpr int kLargestFftSelection = 9;

const FilterDialogDescriptor& HissDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{CHissFilter::kTemplateId, "Continuous Noise Filter", CHissFilter::kFilterType};
    x.numerics = {
        {kAttackEdit, kAttackSlider, kAttackLabel, "Attack (ms)", 1, 300, 1, 20, false, 0},
        {kReleaseEdit, kReleaseSlider, kReleaseLabel, "Release (ms)", 1, 1000, 1, 200, false, 1},
        {kAttenuationEdit, kAttenuationSlider, 1133, "Attenuation", 0, 100, 1, 50, false, 2},
    };
    // Keep Residue has no parameter of its own here, so presets do not carry it; RunFilter hands
    // it to the filter separately.
    x.checks = {{kKeepResidue, "Keep Residue", kNoParam}};
    x.intEdits = {{1740, 1519, "Overlap %", 30, 50, 50, 4}};
    x.run.dialogToFilterReadsControls = false;
    x.run.keepResidue = KeepResidueMode::Flag;
    x.run.keepResidueId = kKeepResidue;
    return x;
  }();
  return d;
}

struct ModeRanges {
  int attackLow, attackHigh, releaseLow, releaseHigh, attenuationLow, attenuationHigh;
};
// The recommended ranges of ApplyCnfMode by mode and Artifact Suppression (0..0: none).
ModeRanges RangesOf(int mode, bool artifactSuppression) {
  // A range is 0..0 just where ApplyCnfMode disables the control it belongs to. Mode 2 ignores the
  // flag because ApplyCnfMode has already cleared it there.
  switch (mode) {
    case 1: return artifactSuppression ? ModeRanges{0, 0, 100, 600, 3, 30} : ModeRanges{0, 0, 0, 0, 30, 65};
    case 2: return {40, 150, 100, 600, 10, 35};
    case 3: return artifactSuppression ? ModeRanges{0, 0, 300, 1000, 45, 85} : ModeRanges{10, 200, 50, 700, 20, 65};
    default: return artifactSuppression ? ModeRanges{0, 0, 200, 900, 30, 65} : ModeRanges{40, 200, 100, 600, 3, 30};
  }
}

}  // namespace

CnfUpperCutoff ReadCnfUpperCutoff() {
  return {platform::GetProfileInt(ui::kCnfSection, ui::kCnfUseCutoff, 0) != 0,
          platform::GetProfileInt(ui::kCnfSection, ui::kCnfCutoff, ui::kCnfCutoffDefault)};
}

CHissFilter::CHissFilter() : CDescriptorDialog(HissDescriptor()) {
  // Provisional values for the time until OnInitDialog sets the real bin and point counts.
  m_curve.bins = 1024;
  m_curve.pointCount = 15;
  auto* top = static_cast<QBoxLayout*>(layout());

  // The graph with the threshold shift beside it, then the sliders, side by side.
  auto* graphRow = new QHBoxLayout;
  m_pGraph = new CNoisePrintView(this);
  RegisterControl(kGraph, m_pGraph);
  // The view works on the dialog's own curve through this pointer, so points moved in the graph
  // are at once the ones the dialog uses, and m_curve must stay alive as long as the view draws.
  m_pGraph->State().curve = &m_curve;
  graphRow->addWidget(m_pGraph, 1);
  QGroupBox* shift = AddGroupBox(kShiftGroup, "");
  auto* shiftColumn = new QVBoxLayout(shift);
  shiftColumn->addWidget(AddStatic(kShiftLabel, "Threshold "), 0, Qt::AlignHCenter);
  auto* bar = AddScrollBar(kShiftBar, Qt::Vertical);
  bar->SetScrollRange(0, 100, false);
  bar->SetScrollPos(50);
  bar->setMinimumHeight(120);
  shiftColumn->addWidget(bar, 1, Qt::AlignHCenter);
  auto* spin = new CUpDownButtons(this);
  RegisterControl(kShiftSpin, spin);
  // The spin's up arrow is a negative delta: the curve goes up.
  connect(spin->Up(), &QToolButton::clicked, this, [this] { ShiftThreshold(true, true, false); });
  connect(spin->Down(), &QToolButton::clicked, this, [this] { ShiftThreshold(false, true, false); });
  shiftColumn->addWidget(spin, 0, Qt::AlignHCenter);
  shiftColumn->addWidget(AddStatic(kShiftCaption, "Shift\nThreshold"), 0, Qt::AlignHCenter);
  graphRow->addWidget(shift);
  MoveLayoutHolding(top, Slider(kAttackSlider), graphRow);
  top->insertLayout(1, graphRow, 1);

  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(AddStatic(ui::IDC_STATIC, "CNF Mode"));
  m_pMode = AddComboBox(kModeCombo);
  // The index in this box is the mode number used throughout, so the order matters. OnInitDialog
  // appends the fourth entry, mode 3.
  for (const char* item : {"Normal CNF", "Spectral Subtraction", "Auto Spectrum CNF"}) m_pMode->addItem(item);
  modeRow->addWidget(m_pMode);
  modeRow->addWidget(AddStatic(ui::IDC_STATIC, "FFT Size"));
  m_pFftSize = AddComboBox(kFftSizeCombo);
  for (int n = 32; n <= 16384; n *= 2) m_pFftSize->addItem(QString::number(n));
  modeRow->addWidget(m_pFftSize);
  modeRow->addStretch(1);
  modeRow->addWidget(AddButton(kSampleNoise, "Sample Noise"));
  modeRow->addWidget(AddButton(kReset, "R&eset"));
  ExtrasLayout()->addLayout(modeRow);
  auto* checks = new QHBoxLayout;
  checks->addWidget(AddCheckBox(kArtifactSuppression, "Artifact Suppression"));
  checks->addWidget(AddCheckBox(kFreeze, "Freeze"));
  checks->addWidget(AddCheckBox(kUpdateSpectrumDisplay, "Update Spectrum Display"));
  checks->addWidget(AddCheckBox(kSmoothing, "Smoothing"));
  checks->addStretch(1);
  ExtrasLayout()->addLayout(checks);

  OnCommandId(kSampleNoise, [this] { OnSampleNoise(); });
  OnCommandId(kReset, [this] {
    if (!g_Busy) OnReset();
  });
  OnCommandId(
      kFftSizeCombo, [this] { OnSelchangeFftSize(); }, ui::CBN_SELCHANGE);
  OnCommandId(
      kModeCombo, [this] { OnSelchangeCnfMode(); }, ui::CBN_SELCHANGE);
  OnCommandId(kArtifactSuppression, [this] { OnArtifactSuppression(); });
  // These boxes do not go through ApplyCnfMode: it sets Update Spectrum Display from the mode and
  // would tick the box again as soon as the user cleared it in mode 2 or 3.
  for (unsigned id : {kFreeze, kUpdateSpectrumDisplay, kSmoothing})
    OnCommandId(id, [this] {
      if (!UpdateData(true)) return;
      UpdateGraphState();
      DialogToFilter();
    });
  OnCommandId(ID_CURVE_ADD_POINT, [this] { AddPointAtMenuPoint(); });
  OnCommandId(ID_CURVE_DELETE_POINT, [this] { DeleteSelectedPoint(); });
  OnCommandId(ID_CURVE_RESET_POINT_COUNT, [this] { ResetPointCount(); });
  OnCommandId(ID_CURVE_CONFIGURE_CUTOFF, [this] { ConfigureUpperCutoff(); });
  connect(m_pGraph, &CNoisePrintView::pointsEdited, this, [this] { PointsEdited(); });
  connect(m_pGraph, &CNoisePrintView::contextMenuAt, this, [this](QPoint at) { ShowPointsMenu(at); });
}

// Null when there is no filter or it is of another type, so direct calls on the result need a test
// first.
CContNoiseFilter* CHissFilter::NoiseFilter() const { return dynamic_cast<CContNoiseFilter*>(m_pFilter); }

bool CHissFilter::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  m_pMode->addItem("Forensic AFDF");
  m_cutoff = ReadCnfUpperCutoff();
  m_curve.pointCount = kCurveDefaultPointCount;
  FillPresetCombo();
  BindSliders();
  m_nFftSelection = 3;
  m_curve.bins = 2048;
  if (!HissAllocateSpectrumArrays(m_curve, 2048)) {
    platform::AfxMessageBox(IDS_DSS_NO_MEMORY, platform::MB_ICONSTOP);
    EndDialog(0);
    return false;
  }
  m_bNoiseSampled = 0;
  m_pGraph->SetSelected(-1);
  const DialogAudioFormat format = FilterDialogAudioFormat(true);
  m_nSampleRate = format.sampleRate;
  m_nChannels = format.channels;
  m_dHighest = m_nSampleRate / 2.0;
  m_dLowest = HissLowestFrequency(m_nSampleRate, m_curve.bins);
  // There is no noise print yet, so the points are placed without spectra and without the upper
  // cut-off.
  m_curve.points = HissAutoSetCurvePoints({m_curve.pointCount, m_curve.bins, m_nSampleRate / 2, m_dHighest,
                                           m_nChannels == 2, false, nullptr, nullptr, false, 0.0});
  if (m_pFilter && m_pFilter->GetCurrentPreset().empty()) {
    // No preset was loaded: the filter takes the dialog's starting values and points rather
    // than showing its bare defaults (an overlap of 0 no Run would accept).
    if (m_bAfdf) m_nMode = kModeAfdf;
    DialogToFilter();
    if (CContNoiseFilter* filter = NoiseFilter()) filter->SetCurvePoints(m_curve.pointCount, m_curve.points.data());
  }
  // This face has a fixed mode and needs no noise print, so the controls for choosing a mode and
  // sampling noise are hidden; RunFilter skips its demand for a print in the same case.
  if (m_bAfdf) {
    m_nMode = kModeAfdf;
    for (unsigned id : {kSampleNoise, kModeCombo, kShiftLabel, kShiftCaption, kShiftBar, kReset, kShiftGroup})
      ShowDlgItem(id, false);
    setWindowTitle("Adaptive Frequency Domain Filter");
  }
  // The controls are brought to a consistent state here because FilterToDialog may return early,
  // with no filter or with a preset of another mode in the AFDF face.
  UpdateData(false);
  ApplyCnfMode();
  FilterToDialog();
  return true;
}

void CHissFilter::DoDataExchange(ui::CDataExchange* pDX) {
  CDescriptorDialog::DoDataExchange(pDX);
  ui::DDX_CBIndex(pDX, kModeCombo, m_nMode);
  ui::DDX_CBIndex(pDX, kFftSizeCombo, m_nFftSelection);
  ui::DDX_Check(pDX, kArtifactSuppression, m_bArtifactSuppression);
  ui::DDX_Check(pDX, kFreeze, m_bFreeze);
  ui::DDX_Check(pDX, kUpdateSpectrumDisplay, m_bUpdateSpectrumDisplay);
  ui::DDX_Check(pDX, kSmoothing, m_bSmoothing);
  ui::DDX_Check(pDX, kKeepResidue, m_bKeepResidue);
}

// Copies the settings the curve functions look up in m_curve. It has to run before they do, or
// they would work with the previous mode or flags.
void CHissFilter::SyncCurveFlags() {
  m_curve.mode = m_nMode;
  m_curve.updateSpectrumDisplay = m_bUpdateSpectrumDisplay != 0;
  m_curve.artifactSuppression = m_bArtifactSuppression != 0;
}

// Points are visible only in mode 0 with the live display off, and they can be edited only once
// there is a noise print. A fresh dialog in mode 0 therefore shows its points but does not let
// them be moved.
void CHissFilter::UpdateGraphState() {
  SyncCurveFlags();
  NoisePrintViewState& s = m_pGraph->State();
  s.lowest = m_dLowest;
  s.highest = m_dHighest;
  s.stereo = m_nChannels == 2;
  s.noiseSampled = m_bNoiseSampled != 0;
  s.showPoints = m_nMode == 0 && !m_bUpdateSpectrumDisplay;
  s.editable = s.noiseSampled && m_nMode == 0;
  m_pGraph->update();
}

// The argument order is the parameter order that FilterToDialog reads back: 3 is the bin count, 5
// the point count, 6 the mode, 7 artifact suppression, 8 Freeze and 10 Smoothing. The bin count
// comes from m_curve, not from the controls. The points themselves are not sent here.
void CHissFilter::DialogToFilter() {
  if (!m_pFilter) return;
  int p[11];
  ParamsFromControls(p);  // attack, release, attenuation and the overlap as the controls hold them
  SetFilterParams(p[0], p[1], p[2], m_curve.bins, p[4], m_curve.pointCount, m_nMode, m_bArtifactSuppression, m_bFreeze,
                  m_bUpdateSpectrumDisplay, m_bSmoothing);
}

void CHissFilter::FilterToDialog() {
  if (!m_pFilter) return;
  const int* p = m_pFilter->m_nParam;
  // The AFDF face shows only its own presets; the others reach the filter unseen.
  if (m_bAfdf && p[6] != kModeAfdf) return;
  CDescriptorDialog::FilterToDialog();  // attack, release, attenuation, overlap, bypass
  // The clamp keeps a stray preset value within the four entries of the mode box.
  m_nMode = std::clamp(p[6], 0, 3);
  m_bArtifactSuppression = p[7] != 0;
  // The preset's Freeze is kept (ApplyCnfMode clears it where the mode has none).
  m_bFreeze = p[8] != 0;
  m_bSmoothing = p[10] != 0;
  UpdateData(false);
  ApplyCnfMode();
  if (CContNoiseFilter* filter = NoiseFilter()) {
    std::vector<CurvePoint> points;
    int count = 0, bins = 0;
    filter->GetCurvePoints(points, &count, &bins);
    // A curve needs at least two points and a bin count the filter supports. The allocation is
    // tested last, so unusable data never resizes the arrays and the present curve stays.
    if (count >= 2 && bins >= CContNoiseFilter::kMinBins && bins <= CContNoiseFilter::kMaxBins &&
        HissAllocateSpectrumArrays(m_curve, bins)) {
      m_curve.pointCount = count;
      m_curve.points = std::move(points);
      // Turns the bin count back into a box index: for 2048, log2(2049) - 5 is just above 6, which
      // truncates to 6, and 32 << 6 is 2048. Adding 1 keeps a power of two from falling to the
      // entry below through rounding.
      m_nFftSelection = std::clamp(static_cast<int>(std::trunc(std::log2(bins + 1.0) - 5)), 0, kLargestFftSelection);
      m_dLowest = HissLowestFrequency(m_nSampleRate, bins);
      HissSetEndRecord(m_curve);
    }
  }
  // Written out a second time because the FFT selection may have changed since the first.
  UpdateData(false);
  BuildThresholdCurves();
  HissThresholdToDisplay(m_curve);
  // A loaded preset's curve serves as the threshold curve; a filter that never loaded one has
  // no curve of the user's, so Run still asks for a noise print.
  if (!m_pFilter->GetCurrentPreset().empty()) m_bNoiseSampled = 1;
  UpdateGraphState();
}

// Only the FFT size and the mode are locked during a run. The other controls are set by
// ApplyCnfMode according to the mode, whatever `enable` says.
int CHissFilter::EnableControls(int enable) {
  EnableDlgItem(kFftSizeCombo, enable != 0);
  EnableDlgItem(kModeCombo, enable != 0);
  ApplyCnfMode();
  return 1;
}

void CHissFilter::RefreshControls() {
  if (m_pFilter) m_bypass = m_pFilter->m_bBypass != 0;
  UpdateData(false);
  m_pGraph->update();
}

// First forces the flags to what the mode allows, then marks the recommended ranges, then enables
// the controls to match. The flags must come first, since the ranges and the enabling depend on
// the corrected artifact suppression.
void CHissFilter::ApplyCnfMode() {
  m_bUpdateSpectrumDisplay = 0;
  SetDlgItemText(kReleaseLabel, platform::LoadString(IDS_CNF_RELEASE));
  EnableDlgItem(kArtifactSuppression, true);
  if (m_nMode == 2) {
    m_bArtifactSuppression = 0;
    EnableDlgItem(kArtifactSuppression, false);
  }
  if (m_nMode <= 1) m_bFreeze = 0;
  if (m_nMode >= 2) m_bUpdateSpectrumDisplay = 1;
  const bool as = m_bArtifactSuppression != 0;
  const ModeRanges r = RangesOf(m_nMode, as);
  auto show = [this](unsigned edit, unsigned slider, int low, int high) {
    // Equal limits mean there is no recommendation, so the old marking is removed rather than
    // drawn with no width.
    if (low == high) {
      Slider(slider)->ClearSel();
      Slider(slider)->update();
    } else {
      NumEdit(edit)->ShowSliderRange(low, high);
    }
  };
  show(kAttackEdit, kAttackSlider, r.attackLow, r.attackHigh);
  show(kReleaseEdit, kReleaseSlider, r.releaseLow, r.releaseHigh);
  show(kAttenuationEdit, kAttenuationSlider, r.attenuationLow, r.attenuationHigh);

  // Artifact suppression takes over the release control and has no use for attack. In mode 1 both
  // are off without it, while with it release alone is on, under the label set below.
  const bool attack = m_nMode != 1 && !as;
  const bool release = m_nMode != 1 || as;
  for (unsigned id : {kAttackLabel, kAttackEdit, kAttackSlider}) EnableDlgItem(id, attack);
  for (unsigned id : {kReleaseLabel, kReleaseEdit, kReleaseSlider}) EnableDlgItem(id, release);
  EnableDlgItem(kFreeze, m_nMode >= 2);
  EnableDlgItem(kUpdateSpectrumDisplay, m_nMode >= 2);
  EnableDlgItem(kShiftSpin, m_nMode <= 1);
  EnableDlgItem(kReset, m_nMode <= 1);
  if (as) {
    SetDlgItemText(kReleaseLabel, platform::LoadString(IDS_CNF_ARTIFACTS));
    m_bSmoothing = 0;
  }
  EnableDlgItem(kSmoothing, !as);
  UpdateData(false);
  UpdateGraphState();
}

void CHissFilter::BuildThresholdCurves() {
  SyncCurveFlags();
  HissBuildThresholdCurves(m_curve, NoiseFilter());
}

void CHissFilter::UpdateSpectrumDisplay() {
  SyncCurveFlags();
  HissThresholdToDisplay(m_curve);
  HissUpdateFilterCurves(m_curve, NoiseFilter());
  m_pGraph->update();
}

// Places the points anew, following the noise print if there is one. The print counts only if both
// channels hold at least `bins` values; without it the points are replaced but the filter curves
// are left alone.
void CHissFilter::AutoSetCurvePoints() {
  const DialogAudioFormat format = FilterDialogAudioFormat(true);
  m_nChannels = format.channels;
  const int bins = m_curve.bins;
  const bool print = m_bNoiseSampled && static_cast<int>(m_curve.displayLeft.size()) >= bins &&
                     static_cast<int>(m_curve.displayRight.size()) >= bins;
  m_curve.points = HissAutoSetCurvePoints(
      {m_curve.pointCount, bins, format.sampleRate / 2, m_dHighest, format.channels == 2, print,
       m_curve.displayLeft.data(), m_curve.displayRight.data(), m_cutoff.use, static_cast<double>(m_cutoff.frequency)});
  // The returned list holds two entries more than the count, so 17 entries mean 15 points. The
  // count is taken from the result because the placement may return a different number than was
  // asked for.
  m_curve.pointCount = static_cast<int>(m_curve.points.size()) - 2;
  if (!print) {
    UpdateGraphState();
    return;
  }
  SyncCurveFlags();
  CContNoiseFilter* filter = NoiseFilter();
  if (filter && m_bUpdateSpectrumDisplay)
    filter->SetNoiseSpectrum(m_curve.displayLeft.data(), m_curve.displayRight.data(), bins, false);
  HissUpdateFilterCurves(m_curve, filter);
  UpdateGraphState();
}

void CHissFilter::OnSampleNoise() {
  if (!SpectrumCaptureAllowed()) {
    platform::MessageBox(platform::LoadString(IDS_CANNOT_SAMPLE_WHILE_PLAYING));
    return;
  }
  CapturedSpectrum print;
  if (!CaptureSpectrum(*this, m_curve.bins, print)) {
    // Nothing was analysed: the print (or its absence) stays as it was.
    if (IsWindowAlive()) platform::AfxMessageBox(IDS_SPECTRUM_NOT_TAKEN, platform::MB_ICONEXCLAMATION);
    return;
  }
  // The window may have been closed during the capture, so its members are not touched until this
  // test has passed.
  if (!IsWindowAlive()) return;
  // Both channels are padded with zeros to twice the bin count, 4096 values for 2048 bins; a
  // longer capture keeps its length.
  const size_t room = 2 * static_cast<size_t>(m_curve.bins);
  print.left.resize(std::max(print.left.size(), room), 0.0);
  print.right.resize(std::max(print.right.size(), room), 0.0);
  m_curve.displayLeft = std::move(print.left);
  m_curve.displayRight = std::move(print.right);
  m_bNoiseSampled = 1;
  AutoSetCurvePoints();
}

void CHissFilter::OnReset() { AutoSetCurvePoints(); }

void CHissFilter::RunFilter() {
  if (!m_bAfdf && !m_bNoiseSampled) {
    platform::AfxMessageBox(IDS_CNF_NO_NOISE_SAMPLE, platform::MB_OK);
    return;
  }
  if (g_Busy) {
    // Run again during the run ends it at its next block.
    g_Abort = 1;
    return;
  }
  // Must come before EnableControls, whose ApplyCnfMode writes the members back and would
  // overwrite entries not yet read.
  if (!UpdateData(true)) return;
  // Selections below 5 are sizes under 1024 bins. Answering No leaves before any control is locked
  // or the filter is changed.
  if (m_nFftSelection < kSmallestArtifactFftSelection && m_bArtifactSuppression &&
      platform::AfxMessageBox(IDS_CNF_SMALL_FFT_ARTIFACTS, platform::MB_YESNO) != platform::IDYES)
    return;
  EnableControls(0);
  BuildThresholdCurves();
  if (m_pFilter) {
    m_pFilter->SetKeepResidue(m_bKeepResidue);
    m_pFilter->SetBypass(m_bypass);
  }
  DialogToFilter();
  RunFilterThroughFrame(kFilterType, this, m_bPreview, -1);
  // The dialog can be closed while the filter runs; then there are no controls left to enable
  // again.
  if (!IsWindowAlive()) return;
  EnableControls(1);
}

void CHissFilter::Preview() { PreviewSequence(); }

// Entry 6 gives 1 << 11 = 2048 bins. The selection is stored only after the arrays could be
// allocated. With a noise print the points are placed again for the new size before the threshold
// goes to the filter.
void CHissFilter::OnSelchangeFftSize() {
  const int selection = m_pFftSize->currentIndex();
  if (selection < 0 || selection > kLargestFftSelection) return;
  const int bins = 1 << (selection + 5);
  if (!HissAllocateSpectrumArrays(m_curve, bins)) return;
  m_nFftSelection = selection;
  m_dLowest = HissLowestFrequency(m_nSampleRate, bins);
  DialogToFilter();
  if (m_bNoiseSampled) AutoSetCurvePoints();
  if (CContNoiseFilter* filter = NoiseFilter())
    filter->SetNoiseSpectrum(m_curve.thresholdLeft.data(), m_curve.thresholdRight.data(), bins, false);
  UpdateGraphState();
}

void CHissFilter::OnSelchangeCnfMode() {
  // With nothing selected the index is -1, which counts as mode 0.
  m_nMode = std::max(m_pMode->currentIndex(), 0);
  ApplyCnfMode();
  DialogToFilter();
}

void CHissFilter::OnArtifactSuppression() {
  if (!UpdateData(true)) return;
  ApplyCnfMode();
  DialogToFilter();
}

// The spin buttons shift the curve without rebuilding the threshold from the points; only the
// scroll bar asks for the rebuild.
void CHissFilter::ShiftThreshold(bool up, bool scale, bool fromScrollBar) {
  SyncCurveFlags();
  HissShiftThreshold(m_curve, up, scale, NoiseFilter());
  m_pGraph->update();
  if (fromScrollBar) BuildThresholdCurves();
}

void CHissFilter::OnVScroll(int code, int position, QWidget* control) {
  if (control && control == GetDlgItem(kShiftBar)) {
    const bool up = code == ui::SB_LINEUP || code == ui::SB_PAGEUP;
    const bool down = code == ui::SB_LINEDOWN || code == ui::SB_PAGEDOWN;
    // A scroll code that is neither a line nor a page step, such as a dragged thumb, arrives with
    // both `up` and `scale` false.
    ShiftThreshold(up, up || down, true);
    // The bar is a pair of arrows: its thumb stays in the middle.
    if (auto* bar = GetDlgItemAs<ui::CScrollBarCtrl>(kShiftBar)) bar->SetScrollPos(50);
    return;
  }
  CDescriptorDialog::OnVScroll(code, position, control);
}

// Dragged, added and deleted points all end here. The end record is renewed first because the
// threshold curves are then built from the changed points.
void CHissFilter::PointsEdited() {
  HissSetEndRecord(m_curve);
  BuildThresholdCurves();
  m_pGraph->update();
}

void CHissFilter::ShowPointsMenu(QPoint graphPoint) {
  if (g_Busy) return;
  // The menu's commands arrive by id without a position, so the place of the click is kept for
  // AddPointAtMenuPoint.
  m_menuPoint = graphPoint;
  ShowCurvePointsMenu(this, m_pGraph->mapToGlobal(graphPoint), true, true, m_cutoff.use);
}

void CHissFilter::AddPointAtMenuPoint() {
  if (m_pGraph->AddPointAt(m_menuPoint)) PointsEdited();
}

void CHissFilter::DeleteSelectedPoint() {
  const int selected = m_pGraph->Selected();
  if (selected < 0) return;
  if (DeleteCurvePoint(m_curve.points, m_curve.pointCount, selected)) PointsEdited();
  // The selection is an index, which could name a neighbouring point after the deletion, so it is
  // dropped even if the point could not be deleted.
  m_pGraph->SetSelected(-1);
  m_pGraph->update();
}

void CHissFilter::ResetPointCount() {
  // Set before the placement, which takes the number of points from here.
  m_curve.pointCount = kCurveDefaultPointCount;
  AutoSetCurvePoints();
}

void CHissFilter::ConfigureUpperCutoff() {
  // The dialog stores its values on OK; what it shows when it closes becomes the cut-off here, and
  // the points follow at the next automatic placement.
  ui::CCNFPreferences preferences(this);
  preferences.DoModal();
  m_cutoff = {preferences.m_useCutoff != 0, preferences.m_cutoff};
}

// Brings an open AFDF dialog to the front, or replaces an open plain one, or creates a new one.
// The holder is set before Create and cleared again if that fails.
void OpenAfdfDialog() {
  CFilterDialogLink** holder = FilterDialogHolder(CHissFilter::kFilterType);
  if (!holder) return;
  if (auto* open = dynamic_cast<CHissFilter*>(*holder); open && open->IsWindowAlive()) {
    if (open->IsAfdf()) {
      open->BringToTop();
      return;
    }
    // Both faces share one holder: the plain dialog closes (saving its preset as any Close does)
    // so the holder never names a dialog that is gone.
    open->SendCommand(platform::IDCANCEL);
    // Deletion of the closed dialog is deferred to the event loop; carrying it out now lets the
    // next test see whether the holder is really free.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (*holder) return;  // still busy: the Close only stopped its run
  }
  auto* dialog = new CHissFilter;
  // Set before Create so that OnInitDialog finds the flag and sets up the right face.
  dialog->SetAfdf(true);
  *holder = dialog;
  if (!dialog->Create(ui::GetMainWindow())) {
    *holder = nullptr;
    delete dialog;
    return;
  }
  dialog->show();
}
