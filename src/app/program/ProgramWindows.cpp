#include "app/program/ProgramWindows.h"

#include "app/AudioDoc.h"
#include "app/ChainWindows.h"
#include "app/DocumentServices.h"
#include "app/MainFrame.h"
#include "app/VexorApp.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "devices/gui/RecordingWindows.h"
#include "devices/gui/VolumeControl.h"
#include "filters/dialogs/CurveDialogs.h"
#include "filters/dialogs/DescriptorDialogs.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/ForensicDialogs.h"
#include "filters/dialogs/SilenceDialogs.h"
#include "filters/framework/gui/MultiFilterDialog.h"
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
      {"the equaliser and tone dialogs", [] { RegisterEqualizerFilterDialogs(); }},
      {"the VU meter pane", [] { RegisterFramePane(ID_VUMETER_PANE, views::MakeVuMeterPane); }},
      {"the Tasks Pane", [] { RegisterFramePane(ID_TASKS_PANE, views::MakeTaskPane); }},
      {"the Fast Edit History pane", [] { RegisterFramePane(ID_HISTORY_PANE, views::MakeHistoryPane); }},
      {"the properties pane", [] { RegisterFramePane(ID_PROPERTIES_PANE, views::MakePropertiesPane); }},
      {"the XY display", [] { RegisterToolWindow("XYDisplay", views::MakeXYDisplay); }},
      {"the cursor-position window", [] { RegisterToolWindow("CursorPosition", views::MakeCursorWindow); }},
      {"the spectrum analyser", [] { RegisterToolWindow("Spectrum", MakeSpectrumAnalyser); }},
      {"the Multi-Filter and the Batch Editor", [] { InstallChainWindows(); }},
      {"the forensic, silence and channel-conversion filter dialogs", [] { RegisterForensicWindows(); }},
      {"the recording dialog and Volume Control beside the Multi-Filter's end nodes", [] {
         const devgui::LiveModeWindows windows = devgui::MakeLiveModeWindows();
         MultiFilterLiveHooks& live = MultiFilterLive();
         live.showRecordDialog = [show = windows.showRecordDialogBeside](QWidget* beside) {
           show(beside);
           return devgui::RecordDialogOpen();
         };
         live.closeRecordDialog = windows.closeRecordDialog;
         live.showAudioControls = windows.showVolumeControlBeside;
         // Live Preview records through the transport: the dialog's Record starts the capture,
         // the log names and flags are the transport's own, and the transport keeps the ring.
         live.startLiveRecording = windows.pressRecord;
         live.setLiveNames = [](const std::string& input, const std::string& output) {
           if (CTransport* transport = Transport()) {
             transport->m_strLiveInputName = input;
             transport->m_strLiveOutputName = output;
           }
         };
         live.setLiveRecording = [](bool on) {
           if (CTransport* transport = Transport()) transport->m_bLiveRecording = on;
         };
         live.setInputLogging = [](bool on) {
           if (CTransport* transport = Transport()) transport->m_bRecordLiveInput = on;
         };
         live.adoptFlashback = [](std::unique_ptr<IFlashback> ring) {
           if (CTransport* transport = Transport()) transport->m_pFlashback = std::move(ring);
         };
         MultiFilterLiveChanged();
       }},
      {"the Volume Control",
       [] {
         RegisterToolWindow("VolumeControl", [](QWidget* parent) { return devgui::AudioControls::Open(parent); });
       }},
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

namespace {

// The recording dialog and Timer Recording answer the frame's commands and its WM_USER+3 and +4.
void InstallRecordingWindows(CVexorApp& vexor) {
  CMainFrame* frame = vexor.GetMainFrame();
  if (!frame) return;
  devgui::RecordDialogServices() = {
      [&vexor](const std::string& path) { return vexor.IsDocumentOpen(path); },
      [&vexor](const std::string& path) { vexor.OpenWaveFile(path); },
      [frame] { return frame->isMinimized(); },
  };
  FrameHooks& hooks = frame->Hooks();
  hooks.openRecordDialog = [frame] { devgui::OpenRecordDialog(frame); };
  hooks.recordDialogOpen = [] { return devgui::RecordDialogOpen(); };
  hooks.applyVoxPreset = [] {
    if (devgui::CRecordDlg* dialog = devgui::CRecordDlg::Instance()) dialog->ApplyVoxPreset();
  };
  hooks.startRecording = [frame](const std::string* file) { devgui::StartTimedRecording(frame, file); };
  hooks.stopRecording = [](bool openAfter) { devgui::StopTimedRecording(openAfter); };
  frame->MapCommand(ID_TIMER_RECORD, [frame] { devgui::RunTimerRecordDialog(frame); });
}

}  // namespace

bool StartProgram(CVexorApp& vexor, const QStringList& arguments) {
  RegisterProgramWindows();
  if (!vexor.InitInstance(arguments)) return false;
  InstallRecordingWindows(vexor);
  return true;
}

}  // namespace app
