#include "document/VexorDoc.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "views/MeterFeedHub.h"
#include "views/Spectrum.h"
#include "views/VexorView.h"

namespace {
// Command 33041 from a filter dialog: the active audio view leaves its analysis display.
class CViewAnalysisHook : public IFilterDialogViewHook {
 public:
  void CloseActiveAnalysisDisplay() override {
    CVexorView* view = CVexorView::GetActiveWaveView();
    if (!view) return;
    if (CVexorDoc* doc = view->GetVexorDoc()) {
      doc->OnCloseAnalysisDisplay();
    } else {
      view->ResetFrequencyRange();
      view->ShowAnalysisDisplay(false, false);
    }
  }
};
}  // namespace

void RegisterAudioView() {
  static CViewAnalysisHook hook;
  SetFilterDialogViewHook(&hook);
  // The transport feeds the VU meter, the spectrum analyser and the XY display through one hub.
  InstallMeterFeedHub();
}
