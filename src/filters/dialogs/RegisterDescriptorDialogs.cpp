#include "filters/dialogs/DescriptorDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"

namespace {
const FilterDialogDescriptor* FirOf(unsigned command) { return CFirFilter::DescriptorForCommand(command); }
}  // namespace

void RegisterDescriptorFilterDialogs() {
  static const FilterDialogRegistration table[] = {
      {37, MakeFilterDialog<CDeClipper>}, {2, MakeFilterDialog<CFirFilter>},  {6, MakeFilterDialog<CFirFilter>},
      {7, MakeFilterDialog<CFirFilter>},  {11, MakeFilterDialog<CFirFilter>}, {12, MakeFilterDialog<CFirFilter>},
      {13, MakeFilterDialog<CFirFilter>}, {19, MakeFilterDialog<CFirFilter>}, {44, MakeFilterDialog<CSweeper>},
      {29, MakeFilterDialog<CBlender>},
  };
  RegisterFilterDialogTable(table);
}

const std::vector<RoundTripEntry>& DescriptorRoundTrips() {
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
  };
  return rows;
}
