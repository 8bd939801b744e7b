/*
 * Describes a two-channel blending dialog as data: two level controls, three check boxes, a
 * frequency edit and an Above/Below choice. CBlender adds no behaviour of its own and leaves the
 * table to CDescriptorDialog.
 */
#include "filters/dialogs/DescriptorDialogs.h"

const FilterDialogDescriptor& BlenderDescriptor() {
  // Built once, on first use; later dialogs get the same object, so the reference stays valid.
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{380, "Channel Blender", 29, FilterSkin::Effects};
    NumericControl left{1494, 1488, ui::IDC_STATIC, "Left Channel", 0, 100, 1, 50, false, 0};
    left.topText = "Mono";
    left.bottomText = "Left";
    NumericControl right{1496, 1491, ui::IDC_STATIC, "Right Channel", 0, 100, 1, 50, false, 1};
    right.topText = "Mono";
    right.bottomText = "Right";
    x.numerics = {left, right};
    x.checks = {{1532, "Blend To Mono", 2}, {1536, "Invert Phase (Left)", 4}, {1534, "Invert Phase (Right)", 5}};
    x.intEdits = {{1499, 1390, "Hz", 10, 10000, 120, 3}};
    x.radios = {{ui::IDC_STATIC, "", {{1539, "Above"}, {1541, "Below"}}, 6, 0}};
    // The frequency edit follows "Blend To Mono" only when the box is clicked.
    x.enableRules = {{1532, {1499}, true}};
    x.run.dialogToFilterReadsControls = false;
    x.run.dialogToFilterSetsBypass = true;
    return x;
  }();
  return d;
}

CBlender::CBlender() : CDescriptorDialog(BlenderDescriptor()) {}
