/*
 * Builds the Harmonic Reject dialog from a descriptor and keeps its frequency control in step with
 * the selected mains range. The range number ties everything together: it indexes the table of
 * limits and scales, follows the order of the radio buttons and is stored as filter parameter 7.
 * The frequency is held as a scaled integer, so each change of range converts the value through
 * hertz and rebinds the slider before the new number is remembered. The handlers take in the
 * controls first and then pass the settings to the filter.
 */
#include <algorithm>
#include <cmath>

#include "filters/dialogs/RestorationDialogs.h"
#include "filters/framework/VxFilter.h"
#include "filters/restoration/HumFilter.h"
#include "ui/NumEdit.h"

namespace {
constexpr unsigned kFrequencyEdit = 1118, kFrequencySlider = 1122;
// The position in this list is the range number, so the order must match kRanges and the Range
// radio buttons; the ids themselves are not ascending.
constexpr unsigned kRangeIds[] = {1463, 3834, 3836, 3835, 3838, 3837};
constexpr unsigned kMaxHarmonicEdit = 1305, kKeepResidue = 1304, kUseIir = 3833;
constexpr int kMaxHarmonics = 500;
constexpr int kFirstRange = 0;

// Values in hundredths of a hertz in the bands, tenths in "Full" and "120Hz"; shown at the scale
// that makes them hertz, so "120Hz" reads 115.0 .. 125.0.
constexpr HarmonicRange kRanges[] = {
    {4500, 5500, 100, 50},   {5500, 6500, 100, 60},   {35000, 45000, 100, 400},
    {200, 50000, 10, 0},     {9500, 10500, 100, 100}, {1150, 1250, 10, 120},
};
}  // namespace

// An index outside the table, such as one from a damaged preset, gives the first range instead of
// reading past the end.
HarmonicRange HarmonicRangeOf(int range) {
  return range >= 0 && range < static_cast<int>(std::size(kRanges)) ? kRanges[range] : kRanges[kFirstRange];
}

// Converts through hertz because the scales differ: 6000 in "60Hz" is 60 Hz and becomes 600 in
// "Full". In "120Hz" that 600 lies below 1150, so the result is 120 * 10 = 1200.
int CarryHarmonicFrequency(int value, int from, int to) {
  const HarmonicRange a = HarmonicRangeOf(from), b = HarmonicRangeOf(to);
  const double hertz = static_cast<double>(value) / a.scale;
  const int carried = static_cast<int>(std::lround(hertz * b.scale));
  // A frequency the new range cannot hold would land on its edge (60 Hz into "50Hz" as 55 Hz, a
  // frequency no mains has): the range's own mains frequency is meant.
  if ((carried < b.minimum || carried > b.maximum) && b.mainsHz > 0) return b.mainsHz * b.scale;
  return std::clamp(carried, b.minimum, b.maximum);
}

const FilterDialogDescriptor& NotchDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{213, "Harmonic Reject Filter", 22};
    const HarmonicRange full = HarmonicRangeOf(CHumFilter::kRangeFull);
    NumericControl frequency{kFrequencyEdit, kFrequencySlider, ui::IDC_STATIC, "Frequency", full.minimum,
                             full.maximum,   full.scale,       600,            true,        0};
    NumericControl attenuation{1120, 1121, ui::IDC_STATIC, "Attenuation (dB)", 1, 100, 1, 50, false, 1};
    attenuation.highlightLow = 40;
    attenuation.highlightHigh = 75;
    NumericControl width{1128, 1126, ui::IDC_STATIC, "Width", 5, 500, 1000, 50, false, 6};
    width.highlightLow = 50;
    width.highlightHigh = 250;
    x.numerics = {frequency, attenuation, width};
    x.radios = {
        {ui::IDC_STATIC,
         "Range",
         {{1463, "50Hz"}, {3834, "60Hz"}, {3836, "400Hz"}, {3835, "Full"}, {3838, "100Hz"}, {3837, "120Hz"}},
         7,
         kFirstRange},
        {ui::IDC_STATIC, "Filter Harmonics", {{1307, "Odd Only"}, {1306, "Even Only"}}, 3, 0},
    };
    x.intEdits = {{kMaxHarmonicEdit, 1367, "Maximum Harmonic", 0, kMaxHarmonics, 25, 2}};
    // Keep Residue is also p4, so that a preset shows and keeps it.
    x.checks = {{kKeepResidue, "&Keep Residue", 4}, {kUseIir, "Use IIR", 5}};
    x.enableRules = {{kUseIir, {1128, 1126}}};
    // The handlers below therefore refresh the dialog's values themselves before they call
    // DialogToFilter.
    x.run.dialogToFilterReadsControls = false;
    x.run.keepResidue = KeepResidueMode::Flag;
    x.run.keepResidueId = kKeepResidue;
    return x;
  }();
  return d;
}

CNotch::CNotch() : CDescriptorDialog(NotchDescriptor()) {
  for (unsigned id : kRangeIds) OnCommandId(id, [this] { OnRange(); });
  OnCommandId(kMaxHarmonicEdit, [this] { OnMaximumHarmonicChange(); }, ui::EN_CHANGE);
  OnCommandId(kKeepResidue, [this] { OnKeepResidue(); });
}

void CNotch::SetFrequencyRange(int oldRange, int newRange) {
  ui::CNumEdit* edit = NumEdit(kFrequencyEdit);
  const HarmonicRange to = HarmonicRangeOf(newRange);
  edit->BindSlider(Slider(kFrequencySlider), true, to.maximum, to.minimum,
                   CarryHarmonicFrequency(edit->GetValue(), oldRange, newRange), to.scale);
}

// The slider is rebound before the base class loads the parameters, so that the stored frequency
// meets the limits and scale it was saved with.
void CNotch::FilterToDialog() {
  if (!m_pFilter) return;
  const int range = m_pFilter->m_nParam[7];
  SetFrequencyRange(m_nRange, range);
  CDescriptorDialog::FilterToDialog();
  m_nRange = range;
}

// The old range is noted before the controls are read, because the edit's value still has that
// range's scale. A failed validation leaves range and filter as they were.
void CNotch::OnRange() {
  const int old = m_nRange;
  if (!UpdateData(true)) return;
  int range = kFirstRange;
  for (size_t i = 0; i < std::size(kRangeIds); ++i)
    if (IsDlgButtonChecked(kRangeIds[i])) range = static_cast<int>(i);
  SetFrequencyRange(old, range);
  m_nRange = range;
  DialogToFilter();
}

// Runs at every keystroke, so text that is no valid number yet is passed over without a message
// and the last good value stays.
void CNotch::OnMaximumHarmonicChange() {
  // The same bounds as the validation and the up-down: 0 (the fundamental alone) to 500.
  bool ok = false;
  const int value = GetDlgItemInt(kMaxHarmonicEdit, &ok);
  if (!ok || value < 0 || value > kMaxHarmonics) return;
  IntValue(kMaxHarmonicEdit) = value;
  DialogToFilter();
}

void CNotch::OnKeepResidue() {
  if (!UpdateData(true)) return;
  if (m_pFilter) m_pFilter->SetKeepResidue(CheckValue(kKeepResidue));
  DialogToFilter();
}
