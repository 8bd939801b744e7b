/*
 * Ties filter type numbers to the dialogs built from descriptor tables. One function hands a table
 * of dialog makers to the factory; the other returns, for the same types in the same order, each
 * dialog's descriptor and the parameter values that its controls do not give back unchanged. A
 * type added to one table needs a row in the other to keep them in step.
 */
#include "filters/dialogs/DescriptorDialogs.h"
#include "filters/dialogs/EffectDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/RestorationDialogs.h"

namespace {
// The seven types 2, 6, 7, 11, 12, 13 and 19 share the class CFirFilter, so its descriptor is
// picked by a command number, not by the type. Types 6 and 7 both pass 3861 and so share a
// descriptor.
const FilterDialogDescriptor* FirOf(unsigned command) { return CFirFilter::DescriptorForCommand(command); }
}  // namespace

void RegisterDescriptorFilterDialogs() {
  // A type number picks the maker, and several types may name the same class. The table is static,
  // so its entries outlive this call.
  static const FilterDialogRegistration table[] = {
      {37, MakeFilterDialog<CDeClipper>}, {2, MakeFilterDialog<CFirFilter>},  {6, MakeFilterDialog<CFirFilter>},
      {7, MakeFilterDialog<CFirFilter>},  {11, MakeFilterDialog<CFirFilter>}, {12, MakeFilterDialog<CFirFilter>},
      {13, MakeFilterDialog<CFirFilter>}, {19, MakeFilterDialog<CFirFilter>}, {44, MakeFilterDialog<CSweeper>},
      {29, MakeFilterDialog<CBlender>},
      {15, MakeFilterDialog<CClickParms>},
      {59, MakeFilterDialog<CBigClickDlg>},
      {54, MakeFilterDialog<CCrackleDlg>},
      {68, MakeFilterDialog<CCellPhoneNoiseDlg>},
      {43, MakeFilterDialog<CEzClickDlg>},
      {49, MakeFilterDialog<CVoRarad2>},
      {18, MakeFilterDialog<CAnalogNoise>},
      {69, MakeFilterDialog<CSpeechNRDlg>},
      {82, MakeFilterDialog<CWindNoiseDlg>},
      {30, MakeFilterDialog<CAdaptive>},
      {47, MakeFilterDialog<CDssDlg>},
      {22, MakeFilterDialog<CNotch>},
      {25, MakeFilterDialog<CCompressor>},
      {33, MakeFilterDialog<CEnhancer>},
      {24, MakeFilterDialog<CTubeSound>},
      {55, MakeFilterDialog<CEnhancerDlg>},
      {21, MakeFilterDialog<CPitch>},
      {35, MakeFilterDialog<CStretchDlg>},
      {61, MakeFilterDialog<CDoublerDlg>},
      {60, MakeFilterDialog<CSubharmonicDlg>},
      {67, MakeFilterDialog<CDownConverterDlg>},
      {23, MakeFilterDialog<CReverb>},
      {53, MakeFilterDialog<CEchoDlg>},
  };
  RegisterFilterDialogTable(table);
}

// The rows are built on the first call and the same vector is returned from then on. Each row
// holds a function rather than a descriptor, so a descriptor is fetched only when that function is
// called.
const std::vector<RoundTripEntry>& DescriptorRoundTrips() {
  // The last field lists exceptions as parameter index, value put in and value that comes back; an
  // empty list means that none are expected. For type 33, {4, 300, 100} says that 300 in parameter
  // 4 comes back as 100, which is the ratio 10.0.
  static const std::vector<RoundTripEntry> rows = {
      {37, [] { return &DeClipperDescriptor(); }, {}},
      {2, [] { return FirOf(32977); }, {}},
      {6, [] { return FirOf(3861); }, {}},
      {7, [] { return FirOf(3861); }, {}},
      {11, [] { return FirOf(3859); }, {}},
      {12, [] { return FirOf(32973); }, {}},
      {13, [] { return FirOf(32816); }, {}},
      {19, [] { return FirOf(3855); }, {}},
      {44, [] { return &SweeperDescriptor(); }, {}},
      {29, [] { return &BlenderDescriptor(); }, {}},
      {15, [] { return &ClickParmsDescriptor(); }, {}},
      {59, [] { return &BigClickDescriptor(); }, {}},
      {54, [] { return &CrackleDescriptor(); }, {}},
      {68, [] { return &CellPhoneNoiseDescriptor(); }, {}},
      {43, [] { return &EzClickDescriptor(); }, {}},
      {49, [] { return &VoRaradDescriptor(); }, {}},
      // An enhancer preset's HF Gain lives in 0.0..10.0 dB: a cut comes back as 0.
      {18, [] { return &AnalogNoiseDescriptor(); }, {{5, -699, 0}}},
      {69, [] { return &SpeechNRDescriptor(); }, {}},
      {82, [] { return &WindNoiseDescriptor(); }, {}},
      {30, [] { return &AdaptiveDescriptor(); }, {}},
      {47, [] { return &DssDescriptor(); }, {}},
      // The frequency is clamped into the band its Range shows (50, 60, 400 and 100 Hz).
      {22, [] { return &NotchDescriptor(); }, {{0, 200, 4500}, {0, 50000, 6500}, {0, 25100, 35000}, {0, 49999, 10500}}},
      {25, [] { return &CompressorDescriptor(); }, {}},
      // The Expander mode's ratio stops at 10.0.
      {33, [] { return &EnhancerDescriptor(); }, {{4, 300, 100}, {4, 299, 100}}},
      {24, [] { return &TubeSoundDescriptor(); }, {}},
      {55, [] { return &EzEnhancerDescriptor(); }, {}},
      {21, [] { return &PitchDescriptor(); }, {}},
      // A size below 20.0 comes back as 20.0 once the preset switches to the legacy algorithm.
      {35, [] { return &StretchDescriptor(); }, {{1, -1199, 200}}},
      {61, [] { return &DoublerDescriptor(); }, {}},
      {60, [] { return &SubharmonicDescriptor(); }, {}},
      {67, [] { return &DownConverterDescriptor(); }, {}},
      {23, [] { return &ReverbDescriptor(); }, {}},
      {53, [] { return &EchoDescriptor(); }, {}},
  };
  return rows;
}
