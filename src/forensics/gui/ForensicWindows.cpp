#include "forensics/gui/ForensicWindows.h"

#include "forensics/gui/AnalysisDialogs.h"
#include "forensics/gui/CompareHistoDlg.h"
#include "forensics/gui/FreqTrackerDlg.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "forensics/SoundSearchFilter.h"
#include "forensics/gui/ForensicWindowSupport.h"
#include "forensics/gui/SoundSearchDlg.h"
#include "forensics/gui/ViZederoradDlg.h"
#include "forensics/ViZederoradFilter.h"
#include "forensics/gui/VoiceIdWindow.h"
#include "views/VexorView.h"

namespace {
// A modeless window made once: the frame keeps it by key until it is destroyed.
template <class Window>
QWidget* OpenOnce(QWidget* parent) {
  auto* window = new Window(parent);
  window->Create(parent);
  return window;
}
}  // namespace

void RegisterForensicToolWindows(const ForensicToolRegistrar& registerTool) {
  using namespace forensic_gui;
  using resources::ToolWindowKey;
  registerTool(ToolWindowKey::VoiceID, OpenOnce<CVoiceID>);
  registerTool(ToolWindowKey::CompareHistogram, OpenOnce<CCompareHistoDlg>);
  registerTool(ToolWindowKey::FrequencyTracker, [](QWidget* parent) -> QWidget* {
    QWidget* window = OpenOnce<CFreqTrackerDlg>(parent);
    // The tracker follows clicks on the spectrogram: the active view shows it.
    if (CVexorView* view = ActiveWaveView(); view && !view->GetAnalysisDisplay())
      view->ShowAnalysisDisplay(true, false);
    return window;
  });
  registerTool(ToolWindowKey::WaveformStats, OpenOnce<CWaveformStats>);
  registerTool(ToolWindowKey::EditDetector, OpenOnce<CEditDetector>);
  // Sound search is a filter dialog of its own type, made and raised through its holder.
  RegisterFilterDialog(CSoundSearchFilter::kFilterType, MakeFilterDialog<CSoundSearchDlg>);
  RegisterFilterDialog(CViZederoradFilter::kFilterType, MakeFilterDialog<CViZederorad>);
}
