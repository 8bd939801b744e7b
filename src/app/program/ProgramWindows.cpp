#include "app/program/ProgramWindows.h"

#include "app/MainFrame.h"
#include "app/VexorApp.h"
#include "filters/dialogs/CurveDialogs.h"
#include "filters/dialogs/DescriptorDialogs.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "resources/ResourceIds.h"
#include "views/Panes.h"
#include "views/Spectrum.h"
#include "views/VexorView.h"

namespace app {

const std::vector<ProgramWindow>& ProgramWindows() {
  static const std::vector<ProgramWindow> list = {
      {"the main audio view of every audio document", [] { RegisterAudioView(); }},
      {"the filter dialogs, made and shown through their holders", [] { InstallFilterDialogMaker(); }},
      {"the descriptor-built filter dialogs", [] { RegisterDescriptorFilterDialogs(); }},
      {"the continuous-noise and spectral filter dialogs", [] { RegisterCurveFilterDialogs(); }},
      {"the equaliser and tone dialogs", [] { RegisterEqualizerFilterDialogs(); }},
      {"the VU meter pane", [] { RegisterFramePane(ID_VUMETER_PANE, views::MakeVuMeterPane); }},
      {"the Tasks Pane", [] { RegisterFramePane(ID_TASKS_PANE, views::MakeTaskPane); }},
      {"the Fast Edit History pane", [] { RegisterFramePane(ID_HISTORY_PANE, views::MakeHistoryPane); }},
      {"the properties pane", [] { RegisterFramePane(ID_PROPERTIES_PANE, views::MakePropertiesPane); }},
      {"the XY display", [] { RegisterToolWindow("XYDisplay", views::MakeXYDisplay); }},
      {"the cursor-position window", [] { RegisterToolWindow("CursorPosition", views::MakeCursorWindow); }},
      {"the spectrum analyser", [] { RegisterToolWindow("Spectrum", MakeSpectrumAnalyser); }},
  };
  return list;
}

void RegisterProgramWindows() {
  for (const ProgramWindow& window : ProgramWindows()) window.install();
}

bool StartProgram(CVexorApp& vexor, const QStringList& arguments) {
  RegisterProgramWindows();
  return vexor.InitInstance(arguments);
}

}  // namespace app
