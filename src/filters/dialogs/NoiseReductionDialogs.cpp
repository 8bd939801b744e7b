/*
 * Sets up three noise-reduction dialogs from static descriptors, with the common behaviour left to
 * the base class. The first changes the range of its gain slider with a mode box and sets its
 * meter by hand after opening and after a preview. The second adds a warning light driven by a
 * flag that the filter raises and the run timer clears. The third needs nothing beyond its
 * descriptor.
 */
#include <QHBoxLayout>
#include <QLabel>

#include "filters/dialogs/RestorationDialogs.h"
#include "filters/framework/FilterDialogLink.h"
#include "filters/restoration/AnalogFilter.h"
#include "filters/restoration/SpeechNRFilter.h"
#include "filters/restoration/WindNoiseFilter.h"
#include "ui/NumEdit.h"
#include "ui/SkinArt.h"
#include "ui/SmallControls.h"

namespace {
// Dynamic Noise.
constexpr unsigned kHfGainEdit = 1187, kHfGainSlider = 1188, kEnhancerMode = 1485;
constexpr int kHfGainScale = 10;
// One range whenever Enhancer Mode is off, the range the filter keeps: a gain the user sets is
// the gain a preset gives back.
constexpr int kHfCutMin = -700, kHfBoostMax = 100;
constexpr int kMeterAfterOpening = CAnalogFilter::kMeterRange, kMeterAfterPreview = 256;
// Rizu Vuver.
constexpr unsigned kOverloadLed = 3762;
constexpr int kOverloadFlashMs = 1000;

// Takes the control by value and returns the changed copy, so a highlight band can be given inside
// the initializer lists below.
NumericControl Highlighted(NumericControl n, int low, int high) {
  n.highlightLow = low;
  n.highlightHigh = high;
  return n;
}
}  // namespace

// ---------------------------------------------------------------- Dynamic Noise

const FilterDialogDescriptor& AnalogNoiseDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{256, "Dynamic Noise Filter", 18};
    x.numerics = {
        Highlighted({1068, 1129, ui::IDC_STATIC, "Noise Threshold", 0, 10000, 1, 8000, false, 0}, 1000, 10000),
        Highlighted({1118, 1122, ui::IDC_STATIC, "Filter Freq (Hz)", 200, 20000, 1, 2000, true, 1}, 200, 6500),
        Highlighted({1077, 1169, ui::IDC_STATIC, "Attack  time (ms)", 1, 300, 1, 20, false, 2}, 20, 150),
        Highlighted({1078, 1166, ui::IDC_STATIC, "Release  time (ms)", 1, 500, 1, 200, false, 3}, 75, 300),
        {kHfGainEdit, kHfGainSlider, ui::IDC_STATIC, "HF Gain (dB)", kHfCutMin, 0, kHfGainScale, 0, false, 5},
    };
    x.checks = {{kEnhancerMode, "Enhancer\nMode", 6}};
    x.meters = {{CAnalogFilter::kMeterControlId, "Noise Reduction:", 0, CAnalogFilter::kMeterRange}};
    // DialogToFilter is told not to read the controls, so OnEnhancerMode calls UpdateData itself
    // first.
    x.run.dialogToFilterReadsControls = false;
    return x;
  }();
  return d;
}

CAnalogNoise::CAnalogNoise() : CDescriptorDialog(AnalogNoiseDescriptor()) {
  OnCommandId(kEnhancerMode, [this] { OnEnhancerMode(); });
}

bool CAnalogNoise::OnInitDialog() {
  CDescriptorDialog::OnInitDialog();
  // This follows the base class, which sets up the controls, and puts the meter at full scale
  // before anything has run.
  SendDlgItemMessage(CAnalogFilter::kMeterControlId, PBM_SETPOS, kMeterAfterOpening);
  return true;
}

// With the enhancer on the gain runs from 0 to 100, otherwise from -700 to 0. The two ranges share
// only 0, which is why both callers pass that value.
void CAnalogNoise::BindHfGain(bool enhancer, int value) {
  NumEdit(kHfGainEdit)->BindSlider(Slider(kHfGainSlider), false, enhancer ? kHfBoostMax : 0,
                                   enhancer ? 0 : kHfCutMin, value, kHfGainScale);
}

void CAnalogNoise::FilterToDialog() {
  // The range must fit the stored mode before the base class loads the gain: a boost of 60 lies
  // outside -700 to 0. The mode is taken from the filter's parameter, as the check box has not
  // been loaded yet.
  if (m_pFilter) BindHfGain(m_pFilter->m_nParam[6] != 0, 0);
  CDescriptorDialog::FilterToDialog();
}

void CAnalogNoise::OnEnhancerMode() {
  if (!UpdateData(true)) return;
  // Changing the mode puts the gain back to 0, because a cut such as -300 has no place in the
  // boost range. The new state is then sent to the filter.
  BindHfGain(IsDlgButtonChecked(kEnhancerMode), 0);
  DialogToFilter();
}

void CAnalogNoise::Preview() {
  PreviewSequence();
  // The window may have been closed during the preview, so it is tested before the meter is set.
  if (IsWindowAlive()) SendDlgItemMessage(CAnalogFilter::kMeterControlId, PBM_SETPOS, kMeterAfterPreview);
}

// ---------------------------------------------------------------- Rizu Vuver

const FilterDialogDescriptor& SpeechNRDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{1029, "Rizu Vuver Filter", 69, FilterSkin::Restoration};
    x.numerics = {
        {3814, 1129, ui::IDC_STATIC, "Attenuation", 4000, 10000, 100, 5000, false, 1},
        {3761, 1706, ui::IDC_STATIC, "Output Level", -200, 200, 10, 0, false, 2},
    };
    // As it has no parameter, the box reaches the run only through the id given in the run
    // options.
    x.checks = {{1585, "Keep Residue", kNoParam}};
    x.run.keepResidue = KeepResidueMode::Flag;
    x.run.keepResidueId = 1585;
    x.run.timerId = 84;
    // The tick is shorter than the one-second flash, so an overload found on every tick keeps the
    // light on without flicker.
    x.run.timerMs = 200;
    return x;
  }();
  return d;
}

CSpeechNRDlg::CSpeechNRDlg() : CDescriptorDialog(SpeechNRDescriptor()) {
  auto* row = new QHBoxLayout;
  // The dialog is the parent and deletes the light with itself; the pointer is kept so that
  // OnRunTimer can flash it.
  m_led = new ui::CLed(this);
  m_led->m_nColor = ui::kLedRed;
  RegisterControl(kOverloadLed, m_led);
  row->addWidget(m_led);
  row->addWidget(AddStatic(ui::IDC_STATIC, "Overload"));
  row->addStretch(1);
  ExtrasLayout()->addLayout(row);
}

void CSpeechNRDlg::OnRunTimer() {
  auto* filter = dynamic_cast<CSpeechNRFilter*>(m_pFilter);
  if (!filter || !filter->m_bOverload) return;
  // The flag is cleared once seen, so the next tick reacts only to an overload that came after
  // this one.
  filter->m_bOverload = 0;
  // Lit now, dark a second after the last tick that found an overload.
  m_led->Flash(kOverloadFlashMs);
}

// ---------------------------------------------------------------- Speech Wind Noise

const FilterDialogDescriptor& WindNoiseDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{1960, "Speech Wind Noise Filter", 82, FilterSkin::Effects};
    x.numerics = {
        Highlighted({1348, 1488, ui::IDC_STATIC, "Threshold", 10, 500, 10, 100, false, 0}, 100, 400),
        Highlighted({1068, 1129, ui::IDC_STATIC, "Attenuation", 1, 100, 100, 10, false, 2}, 30, 100),
    };
    // The first box sets parameter 1; the second has no parameter of its own.
    x.checks = {{1532, "Bin Weighted Detector", 1, false, true}, {4058, "ShowDetector", kNoParam, false, true}};
    // The filter sets the meter to ten times its wind detections since its last report.
    x.meters = {{CWindNoiseFilter::kMeterControlId, "Wind Level", 0, CWindNoiseFilter::kMeterRange}};
    return x;
  }();
  return d;
}

// There is no run timer and no extra row here, since the filter moves the meter itself through its
// control id.
CWindNoiseDlg::CWindNoiseDlg() : CDescriptorDialog(WindNoiseDescriptor()) {}
