/*
 * Turns one shared dialog into one of six filter dialogs, chosen by a menu command. Each command's
 * table row is expanded into a descriptor with the same set of controls; those the command does
 * not use are hidden rather than left out, so every parameter keeps its number. The constructor
 * starts from a template without a filter type. SetupForCommand then has to follow once, to put
 * the command's descriptor in place, make the filter if there is none and load its preset.
 */
#include <map>

#include "filters/dialogs/DescriptorDialogs.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/VxFilter.h"

namespace {
constexpr unsigned kFirstEdit = 1118, kFirstSlider = 1122, kFirstLabel = 1140;
constexpr unsigned kSecondEdit = 1120, kSecondSlider = 1121, kSecondLabel = 1119;
constexpr unsigned kSlotFilter = 1473, kKeepResidue = 1585;

constexpr unsigned kLowPass = 3855, kHighPass = 32973, kBandPass = 3859, kNotch = 32816, kMedian = 3861,
                   kAveraging = 32977;

// What one command makes of the shared dialog.
struct FirSetup {
  unsigned command;
  const char* caption;
  int type;
  const char* firstLabel;
  const char* secondLabel;  // null: the second pair stays hidden
  bool firstLog;
  int firstMin, firstMax;
  bool secondLog;
  int secondMin, secondMax, secondScale;
  int highlight1Low, highlight1High, highlight2Low, highlight2High;
  bool slope, slot, keepResidue;
};

// For example, the notch row gives type 13 with both number pairs and the Slot Filter box visible,
// while the slope radios and Keep Residue are hidden. Rows without a second label still carry a
// range for the second pair, because the hidden controls are built from it too.
constexpr FirSetup kSetups[] = {
    {kLowPass, "Lowpass Filter", 19, "Frequency", nullptr, true, 5, 20000, true, 5, 20000, 1, 1000, 20000, 0, 0, true,
     false, false},
    {kHighPass, "Highpass Filter", 12, "Frequency", nullptr, true, 5, 20000, true, 5, 20000, 1, 20, 250, 0, 0, true,
     false, false},
    {kBandPass, "Bandpass Filter", 11, "Low Freq", "High Freq", true, 5, 20000, true, 5, 20000, 1, 20, 1000, 1000,
     20000, true, false, false},
    {kNotch, "Notch Filter", 13, "Center Freq", "Bandwidth (Oct)", true, 5, 19000, true, 1, 200, 100, 40, 500, 5, 25,
     false, true, false},
    {kMedian, "Median Filter", 6, "Samples", "Weighting", false, 3, 20, false, -100, 100, 1, 3, 11, 0, 0, false, false,
     true},
    {kAveraging, "Averaging Filter", 2, "Samples", nullptr, false, 2, 100, true, 5, 20000, 1, 2, 25, 0, 0, false, false,
     true},
};

// A null `s` gives the template: type -1, the slope radios visible, and the second pair and both
// check boxes hidden.
FilterDialogDescriptor MakeFirDescriptor(const FirSetup* s) {
  // The template as it stands before a command chooses: a low-pass-like layout without a filter.
  FilterDialogDescriptor x{123, s ? s->caption : "Filter", s ? s->type : -1};
  NumericControl first{kFirstEdit,
                       kFirstSlider,
                       kFirstLabel,
                       s ? s->firstLabel : "Frequency",
                       s ? s->firstMin : 5,
                       s ? s->firstMax : 20000,
                       1,
                       1000,
                       s ? s->firstLog : true,
                       1};
  NumericControl second{kSecondEdit,
                        kSecondSlider,
                        kSecondLabel,
                        s && s->secondLabel ? s->secondLabel : "High Freq",
                        s ? s->secondMin : 5,
                        s ? s->secondMax : 20000,
                        s ? s->secondScale : 1,
                        2000,
                        s ? s->secondLog : true,
                        2};
  // Hidden for the template and for the low-pass, high-pass and averaging rows. The label text
  // above falls back to "High Freq" so that a null pointer is not used as text.
  second.hidden = !(s && s->secondLabel);
  if (s) {
    first.highlightLow = s->highlight1Low;
    first.highlightHigh = s->highlight1High;
    second.highlightLow = s->highlight2Low;
    second.highlightHigh = s->highlight2High;
  }
  x.numerics = {first, second};
  const bool slope = !s || s->slope;
  x.radios = {
      {1186,
       "Filter Slope",
       {{1184, "6dB/Octave"}, {1185, "12dB/Octave"}, {1189, "18dB/Octave"}, {1737, "24dB/Octave"}},
       0,
       0,
       !slope},
      {ui::IDC_STATIC, "", {{1747, "Butterworth"}, {1748, "Chebyshev (3dB Ripple)"}}, 4, 0, !slope},
  };
  x.checks = {{kSlotFilter, "Slot Filter", 3, false, !(s && s->slot)},
              {kKeepResidue, "Keep Residue", 5, false, !(s && s->keepResidue)}};
  // Keep Residue reaches the filter as p5, not through SetKeepResidue.
  x.run.keepResidue = KeepResidueMode::Param;
  x.run.keepResidueId = kKeepResidue;
  x.run.keepResidueParam = 5;
  return x;
}

const FilterDialogDescriptor& TemplateDescriptor() {
  static const FilterDialogDescriptor d = MakeFirDescriptor(nullptr);
  return d;
}

}  // namespace

const FilterDialogDescriptor* CFirFilter::DescriptorForCommand(unsigned command) {
  // Built on the first call and kept until the program ends. Nothing is added later, so the
  // pointers handed out stay valid.
  static const std::map<unsigned, FilterDialogDescriptor> table = [] {
    std::map<unsigned, FilterDialogDescriptor> t;
    for (const FirSetup& s : kSetups) t.emplace(s.command, MakeFirDescriptor(&s));
    return t;
  }();
  auto it = table.find(command);
  return it == table.end() ? nullptr : &it->second;
}

CFirFilter::CFirFilter() : CDescriptorDialog(TemplateDescriptor()) { setWindowTitle("Filter"); }

void CFirFilter::SetupForCommand(unsigned command) {
  // Set up once, right after creation; an open dialog keeps its kind (its holder is shared by the
  // six commands, which only bring it to the top).
  const FilterDialogDescriptor* d = DescriptorForCommand(command);
  // No command in the table is 0, so a nonzero m_nCommand means the set-up is done. An unknown
  // command returns before anything has changed.
  if (m_nCommand != 0 || !d) return;
  m_nCommand = command;
  // The descriptor goes in first because the steps below depend on it: the filter is created by
  // its type and the preset is shown in its controls.
  ApplyDescriptor(*d);
  BindSliders();
  // A filter that was already handed over through SetFilter is kept.
  if (!m_pFilter) {
    CVxFilter* made = nullptr;
    CreateFilterObject(m_nFilterType, &made);
    m_pFilter = made;
  }
  if (!m_pFilter) return;
  m_pFilter->AttachDialog(this);
  // The preset is loaded into the filter first, and FilterToDialog then shows the result; the
  // other way round the controls would show the values from before the preset. The window's place
  // is looked up by the filter's short name, not by the shared dialog.
  FillPresetCombo();
  m_Position.Restore(this, m_pFilter->GetShortName());
  FilterToDialog();
  UpdateData(false);
}
