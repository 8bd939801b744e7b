/*
 * Describes three pitch-based effect dialogs as tables and gives them one shared dialog class. The
 * concrete classes only pick a table; the shared class adds an overload lamp and, on a run timer,
 * polls the filter's clip flag to flash it.
 */
#include <QHBoxLayout>

#include "filters/dialogs/EffectDialogs.h"
#include "filters/effects/ShiftedVoices.h"
#include "ui/SkinArt.h"
#include "ui/SmallControls.h"

namespace {
// The three dialogs use the same control ids, which lets them share the output and cents rows
// below.
constexpr unsigned kLevelEdit = 3760, kLevelSlider = 1703, kFreqEdit = 1667, kFreqSlider = 1711;
constexpr unsigned kOutputEdit = 3761, kOutputSlider = 1706, kCentsEdit = 1668, kCentsSlider = 1712;
constexpr unsigned kOverloadLed = 3762;
constexpr unsigned kOverloadTimer = 84, kOverloadTimerMs = 200;
// A flash lasts five timer periods of 200 ms, so under steady clipping the next one is requested
// before the last has ended.
constexpr int kOverloadFlashMs = 1000;

// Works on a copy, so a row can be wrapped right inside a table. The limits are in the slider's
// raw units: -450 to 60 with a divisor of 10 marks -45.0 to 6.0.
NumericControl Highlighted(NumericControl n, int low, int high) {
  n.highlightLow = low;
  n.highlightHigh = high;
  return n;
}

FilterDialogDescriptor SynthTable(unsigned templateId, const char* caption, int type, FilterSkin skin) {
  FilterDialogDescriptor x{templateId, caption, type, skin};
  x.run.timerId = kOverloadTimer;
  x.run.timerMs = kOverloadTimerMs;
  x.run.dialogToFilterReadsControls = false;
  return x;
}

// Copied into the tables when those are first requested. Since they are initialised at program
// start, no table should be requested by another static initialiser.
const NumericControl kOutput{kOutputEdit, kOutputSlider, ui::IDC_STATIC, "Output Level", -600, 100, 10, 0, false, 2};
const NumericControl kCents =
    Highlighted({kCentsEdit, kCentsSlider, ui::IDC_STATIC, "Cents", -200, 200, 1, 0, false, 3}, -100, 100);
}  // namespace

const FilterDialogDescriptor& DoublerDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x = SynthTable(1015, "Overtone Synthesizer", 61, FilterSkin::Effects);
    // Closing numbers 0 to 3 belong to the sliders, so the check box continues with 4.
    x.numerics = {
        Highlighted({kLevelEdit, kLevelSlider, ui::IDC_STATIC, "Overtone Level", -600, 100, 10, 0, false, 0}, -450, 60),
        Highlighted({kFreqEdit, kFreqSlider, ui::IDC_STATIC, "Frequency", 2000, 9000, 1, 3600, false, 1}, 2000, 8000),
        kOutput,
        kCents,
    };
    x.checks = {{4084, "Sharp Cutoff", 4}};
    return x;
  }();
  return d;
}

const FilterDialogDescriptor& SubharmonicDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x = SynthTable(1014, "Sub-harmonic Synthesizer", 60, FilterSkin::Effects);
    x.numerics = {
        Highlighted({kLevelEdit, kLevelSlider, ui::IDC_STATIC, "Sub Level", -600, 150, 10, 0, false, 0}, -450, 60),
        Highlighted({kFreqEdit, kFreqSlider, ui::IDC_STATIC, "Frequency", 600, 3000, 10, 1250, false, 1}, 750, 2000),
        kOutput,
        kCents,
    };
    x.checks = {{4061, "Male Vocal Discriminator", 4}, {4083, "Sharp Cutoff", 5}, {4096, "Invert Phase", 6}};
    return x;
  }();
  return d;
}

const FilterDialogDescriptor& DownConverterDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x = SynthTable(3773, "Voice Garbler", 67, FilterSkin::Restoration);
    // Has neither a cents row nor check boxes. Pitch is in thousandths, from -1.000 to 1.000.
    x.numerics = {
        {kLevelEdit, kLevelSlider, ui::IDC_STATIC, "2nd Pitch Level", -200, 200, 10, 0, false, 0},
        {kFreqEdit, kFreqSlider, ui::IDC_STATIC, "Pitch", -1000, 1000, 1000, 400, false, 1},
        kOutput,
    };
    return x;
  }();
  return d;
}

CPitchSynthDlg::CPitchSynthDlg(const FilterDialogDescriptor& descriptor) : CDescriptorDialog(descriptor) {
  m_led = AddOverloadLamp(this, ExtrasLayout());
  RegisterControl(kOverloadLed, m_led);
}

// Clearing the flag before flashing makes each tick report only clipping since the last one. A
// missing filter or one of another type leaves the lamp alone.
void CPitchSynthDlg::OnRunTimer() {
  auto* filter = dynamic_cast<CShiftedVoicesFilter*>(m_pFilter);
  if (!filter || !filter->m_bClipped) return;
  filter->m_bClipped = false;
  m_led->Flash(kOverloadFlashMs);
}

CDoublerDlg::CDoublerDlg() : CPitchSynthDlg(DoublerDescriptor()) {}
CSubharmonicDlg::CSubharmonicDlg() : CPitchSynthDlg(SubharmonicDescriptor()) {}
CDownConverterDlg::CDownConverterDlg() : CPitchSynthDlg(DownConverterDescriptor()) {}
