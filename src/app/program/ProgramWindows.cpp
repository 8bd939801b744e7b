#include "app/program/ProgramWindows.h"

#include "app/AudioDoc.h"
#include "app/ChainWindows.h"
#include "app/DocumentServices.h"
#include "app/MainFrame.h"
#include "app/VexorApp.h"
#include "filters/dialogs/CurveDialogs.h"
#include "filters/dialogs/DescriptorDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/ForensicDialogs.h"
#include "filters/dialogs/SilenceDialogs.h"
#include "resources/ResourceIds.h"
#include "views/Panes.h"
#include "views/Spectrum.h"
#include "views/VexorView.h"

namespace app {

namespace {
// Remove Silence and the Spectral Inverse Decoder are opened by tool commands: Remove Silence lives in
// its kind's holder (the command raises an open one), each Spectral Inverse command makes a new
// decoder. The Whisper Enhancer's window ("ForensicClipper", type 71 through its holder) waits for
// its filter.
void RegisterForensicWindows() {
  RegisterForensicFilterDialogs();
  CRemoveSilence::SetActiveDocumentSource([]() -> CVexorDoc* {
    CQtDocumentHost* host = QtDocumentHost();
    return host && host->Dialogs().activeDocument ? host->Dialogs().activeDocument() : nullptr;
  });
  RegisterToolWindow("RemoveSilence", [](QWidget*) -> QWidget* {
    OpenFilterDialogOfType(72);
    return nullptr;
  });
  RegisterToolWindow("SpectralInverse", [](QWidget* parent) -> QWidget* {
    OpenSpectralInverseDecoder(parent);
    return nullptr;
  });
}
}  // namespace

const std::vector<ProgramWindow>& ProgramWindows() {
  static const std::vector<ProgramWindow> list = {
      {"the main audio view of every audio document", RegisterAudioDocumentView},
      {"the filter dialogs, made and shown through their holders", [] { InstallFilterDialogMaker(); }},
      {"the descriptor-built filter dialogs", [] { RegisterDescriptorFilterDialogs(); }},
      {"the continuous-noise and spectral filter dialogs", [] { RegisterCurveFilterDialogs(); }},
      {"the VU meter pane", [] { RegisterFramePane(ID_VUMETER_PANE, views::MakeVuMeterPane); }},
      {"the Tasks Pane", [] { RegisterFramePane(ID_TASKS_PANE, views::MakeTaskPane); }},
      {"the Fast Edit History pane", [] { RegisterFramePane(ID_HISTORY_PANE, views::MakeHistoryPane); }},
      {"the properties pane", [] { RegisterFramePane(ID_PROPERTIES_PANE, views::MakePropertiesPane); }},
      {"the XY display", [] { RegisterToolWindow("XYDisplay", views::MakeXYDisplay); }},
      {"the cursor-position window", [] { RegisterToolWindow("CursorPosition", views::MakeCursorWindow); }},
      {"the spectrum analyser", [] { RegisterToolWindow("Spectrum", MakeSpectrumAnalyser); }},
      {"the Multi-Filter and the Batch Editor", [] { InstallChainWindows(); }},
      {"the forensic, silence and channel-conversion filter dialogs", [] { RegisterForensicWindows(); }},
  };
  return list;
}

void RegisterAudioDocumentView() {
  SetAudioViewMaker([](CAudioDoc* document) -> CView* { return new CVexorView(document, &document->GetVexorDoc()); });
  RegisterAudioView();
}

void RegisterProgramWindows() {
  for (const ProgramWindow& window : ProgramWindows()) window.install();
}

bool StartProgram(CVexorApp& vexor, const QStringList& arguments) {
  RegisterProgramWindows();
  return vexor.InitInstance(arguments);
}

}  // namespace app
