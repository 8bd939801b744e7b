/*
 * Describes one filter dialog as a static table of three numeric fields and a two-way mode choice,
 * and opens it from that table.
 */
#include "filters/dialogs/ForensicDialogs.h"

// The template's Keep Residue box and Overload lamp have nothing to serve them: they are left out.
const FilterDialogDescriptor& SpectralInverseDescriptor() {
  // Built on the first call and kept for the life of the program, so the reference given to the
  // base constructor does not dangle.
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{1895, "Spectral Inverse Decoder", 74, FilterSkin::Restoration};
    x.numerics = {
        {1118, 1122, ui::IDC_STATIC, "Filter Offset", 10, 3000, 1, 300, false, 1},
        {3976, 3975, ui::IDC_STATIC, "Osc Freq", 500, 10000, 1, 3000, false, 2},
        {1405, 1622, ui::IDC_STATIC, "Gain", -400, 200, 10, 0, false, 3},
    };
    x.radios = {{ui::IDC_STATIC, "Mode", {{3973, "Spectral Inverse (-1)"}, {3974, "Modulation Decode"}}, 0}};
    return x;
  }();
  return d;
}

CSpectralInverseDlg::CSpectralInverseDlg() : CDescriptorDialog(SpectralInverseDescriptor()) {}

void OpenSpectralInverseDecoder(QWidget* parent) {
  auto* dialog = new CSpectralInverseDlg;
  dialog->Create(parent);
}
