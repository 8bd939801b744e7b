/*
 * Lays out a brick-wall filter dialog from a descriptor and fits it to the chosen filter type.
 * Loading settings through FilterToDialog and clicking a type button both end in ApplyFilterType,
 * which reads the buttons, so these must be up to date before it runs. Only the click also sends
 * the settings on to the filter.
 */
#include <QRadioButton>

#include "filters/dialogs/ForensicDialogs.h"
#include "ui/NumEdit.h"

const FilterDialogDescriptor& BrickWallDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{388, "Brick Wall Filter", 31, FilterSkin::Restoration};
    x.numerics = {
        {CForensicFilter::kFreqEdit, 1594, ui::IDC_STATIC, "Frequency (Hz)", 3, 20000, 1, 100, true, 0},
        {CForensicFilter::kUpperEdit, CForensicFilter::kUpperSlider, CForensicFilter::kUpperLabel, "Upper Freq (Hz)", 3,
         20000, 1, 200, true, 1, Qt::Vertical, 20, 100},
        {1603, 1602, ui::IDC_STATIC, "Length (taps)", 32, 4095, 1, 128, true, 2, Qt::Vertical, 64, 1024},
    };
    x.radios = {{ui::IDC_STATIC,
                 "Filter Type",
                 {{CForensicFilter::kLowpass, "Lowpass"},
                  {CForensicFilter::kHighpass, "Highpass"},
                  {CForensicFilter::kBandpass, "Bandpass"},
                  {CForensicFilter::kBandstop, "Bandstop"}},
                 3}};
    return x;
  }();
  return d;
}

CForensicFilter::CForensicFilter() : CDescriptorDialog(BrickWallDescriptor()) {
  // The four types are flat push-like buttons of which one is down.
  for (unsigned id : {kLowpass, kHighpass, kBandpass, kBandstop}) {
    if (auto* button = GetDlgItemAs<QRadioButton>(id)) {
      button->setStyleSheet(
          "QRadioButton { border: 1px solid palette(mid); padding: 3px 10px; background: palette(button); }"
          "QRadioButton:checked { background: palette(highlight); color: palette(highlighted-text); }"
          "QRadioButton::indicator { width: 0px; height: 0px; }");
    }
    OnCommandId(id, [this] { OnFilterType(); });
  }
}

void CForensicFilter::FilterToDialog() {
  CDescriptorDialog::FilterToDialog();
  ApplyFilterType();
}

void CForensicFilter::OnFilterType() {
  // If an edit fails validation, neither the layout nor the filter follows the click.
  if (!UpdateData(true)) return;
  ApplyFilterType();
  DialogToFilter();
}

// Band types have two edges and so show the upper frequency controls; the others hide them.
void CForensicFilter::ApplyFilterType() {
  const bool band = IsDlgButtonChecked(kBandpass) || IsDlgButtonChecked(kBandstop);
  for (unsigned id : {kUpperEdit, kUpperSlider, kUpperLabel}) ShowDlgItem(id, band);
  // The slider spans suit the edge being set. A band type gets 20 to 500 Hz for its lower edge and
  // 2500 to 20000 Hz for its upper one, so the two spans never overlap.
  ui::CNumEdit* frequency = NumEdit(kFreqEdit);
  if (IsDlgButtonChecked(kLowpass))
    frequency->ShowSliderRange(1000, 20000);
  else
    frequency->ShowSliderRange(20, 500);
  if (band) NumEdit(kUpperEdit)->ShowSliderRange(2500, 20000);
}
