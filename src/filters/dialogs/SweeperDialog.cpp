#include "filters/dialogs/DescriptorDialogs.h"

const FilterDialogDescriptor& SweeperDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{818, "Filter Sweeper", 44, FilterSkin::Effects};
    x.numerics = {
        {1247, 1712, ui::IDC_STATIC, "Start Freq", 10, 20000, 1, 2000, true, 0},
        {1249, 1708, ui::IDC_STATIC, "Stop Freq", 10, 20000, 1, 4000, true, 1},
    };
    // The filter kind starts on Low Pass, so that a run never sends "none" as the kind.
    x.radios = {
        {ui::IDC_STATIC, "Filter Type", {{3500, "Low Pass"}, {1564, "High Pass"}, {3501, "Notch"}}, 2, 0},
        {ui::IDC_STATIC, "Sweep Type", {{1192, "Linear"}, {1256, "Logarithmic"}, {1316, "Exponential"}}, 3, 0},
    };
    x.run.hasBypass = false;
    x.run.needsActiveView = true;
    x.run.dialogToFilterReadsControls = false;
    return x;
  }();
  return d;
}

CSweeper::CSweeper() : CDescriptorDialog(SweeperDescriptor()) {}
