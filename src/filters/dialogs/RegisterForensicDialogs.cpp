#include "filters/dialogs/FileConversionDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/ForensicDialogs.h"
#include "filters/dialogs/SilenceDialogs.h"
#include "filters/framework/FilterTypes.h"

namespace {
// The Whisper Enhancer's filter comes with the forensic filters; until it is there no window opens.
CFilterDialog* MakeWhisperEnhancer() { return HasFilterMaker(71) ? new CForensicClipperDlg : nullptr; }
}  // namespace

void RegisterForensicFilterDialogs() {
  static const FilterDialogRegistration table[] = {
      {0, MakeFilterDialog<CFileConv>},
      {31, MakeFilterDialog<CForensicFilter>},
      {71, MakeWhisperEnhancer},
      {72, MakeFilterDialog<CRemoveSilence>},
  };
  RegisterFilterDialogTable(table);
}
