#pragma once
// What a filter dialog built on CDescriptorDialog is made of: one static table per dialog class
// with its template, caption, filter type and skin, every control with its id and the parameter
// p0..p10 it feeds, the simple enabling rules and the variant of the Run sequence it uses. The
// generic dialog builds its layout, data exchange, FilterToDialog, DialogToFilter and the Run and
// Preview sequences from this table, so a new dialog is a table plus the few overrides its own
// behaviour needs.
#include <Qt>

#include <string>
#include <vector>

#include "filters/dialogs/FilterDialog.h"

// No parameter: the control is not sent to the filter.
inline constexpr int kNoParam = -1;

// A numeric value: a CNumEdit bound to a slider. The value is held in value units and shown as
// value / scale. Sliders put position 0 at the maximum (top or left).
struct NumericControl {
  unsigned editId;
  unsigned sliderId;
  unsigned labelId;  // ui::IDC_STATIC when the label has no id of its own
  std::string label;
  int minimum;
  int maximum;
  int scale;
  int initial;
  bool logarithmic;
  int param;
  Qt::Orientation orientation = Qt::Vertical;
  int highlightLow = 0;  // the highlighted band (none when low == high)
  int highlightHigh = 0;
  bool hidden = false;  // hidden controls keep their binding and are still sent
  std::string topText;  // the captions at the ends of the slider, when the dialog has them
  std::string bottomText;
};

// A check box: its int is the parameter (inverted where the filter counts the other way).
struct CheckControl {
  unsigned id;
  std::string text;
  int param;
  bool invert = false;
  bool hidden = false;
};

// A radio group: the index of the checked button is the parameter.
struct RadioGroupControl {
  unsigned groupBoxId;
  std::string title;
  std::vector<std::pair<unsigned, std::string>> buttons;
  int param;
  int initial = 0;  // the index after initialisation
  bool hidden = false;
};

// An integer edit validated by the data exchange, with an up-down control stepping it.
struct IntEditControl {
  unsigned editId;
  unsigned upDownId;
  std::string label;
  int minimum;
  int maximum;
  int initial;
  int param;
};

// A level meter (progress bar) the running filter sets.
struct MeterControl {
  unsigned id;
  std::string label;
  int minimum;
  int maximum;
  Qt::Orientation orientation = Qt::Vertical;
};

// A value sent in place of a control.
struct ConstantParam {
  int param;
  int value;
};

// "Control X enabled exactly while box Y is checked". With `onClickOnly` the rule is applied only
// when the box is clicked, not after the filter's values are shown.
struct EnableRule {
  unsigned boxId;
  std::vector<unsigned> controlIds;
  bool onClickOnly = false;
  // The controls are enabled while the box is clear instead.
  bool whenUnchecked = false;
};

// Where Keep Residue goes: nowhere, SetKeepResidue before the run, or a parameter.
enum class KeepResidueMode { None, Flag, Param };

// The variant of the Run sequence a dialog uses.
struct RunVariant {
  bool hasBypass = true;
  bool bypassBeforeDialogToFilter = false;
  // DialogToFilter first reads the check boxes (and stops on a failed validation).
  bool dialogToFilterReadsControls = true;
  // DialogToFilter also hands the bypass int to the filter.
  bool dialogToFilterSetsBypass = false;
  // Run and Preview do nothing unless an audio view is active.
  bool needsActiveView = false;
  // Controls locked (EnableControls(0)) while the run goes on.
  bool lockControlsDuringRun = false;
  KeepResidueMode keepResidue = KeepResidueMode::None;
  unsigned keepResidueId = 0;
  int keepResidueParam = kNoParam;
  // The run timer: started before the run, stopped after it (0: none).
  unsigned timerId = 0;
  unsigned timerMs = 0;
};

struct FilterDialogDescriptor {
  unsigned templateId;
  std::string caption;
  int filterType;  // -1 when a command chooses it (SetupForCommand)
  FilterSkin skin = FilterSkin::Default;
  unsigned helpId = 0;
  std::vector<NumericControl> numerics;
  std::vector<CheckControl> checks;
  std::vector<RadioGroupControl> radios;
  std::vector<IntEditControl> intEdits;
  std::vector<MeterControl> meters;
  std::vector<ConstantParam> constants;
  std::vector<EnableRule> enableRules;
  RunVariant run;
};

// What a parameter becomes on its way through a dialog where it does not come back as it went
// (a clamp or rewrite the dialog documents): `from` goes in, `to` comes back.
struct RoundTripRewrite {
  int param;
  int from;
  int to;
};

// The round-trip data of one registered dialog type: the descriptor it shows for that type and
// its listed rewrites. Every type that has a descriptor dialog has one row.
struct RoundTripEntry {
  int type;
  const FilterDialogDescriptor* (*descriptor)();
  std::vector<RoundTripRewrite> rewrites;
};
