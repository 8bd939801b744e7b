#include "app/program/ProgramWindows.h"

#include <QVBoxLayout>
#include <type_traits>

#include "filters/framework/FilterTypes.h"
#include "filters/framework/NamedFilterTypes.h"
#include "app/AudioDoc.h"
#include "app/CdLibraryHooks.h"
#include "app/ChainWindows.h"
#include "app/DocumentServices.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "app/VexorApp.h"
#include "app/program/MultiFilterLiveServices.h"
#include "app/program/ProgramServices.h"
#include "app/program/RipLibrary.h"
#include "codecs/gui/VideoView.h"
#include "cd/gui/CdRip.h"
#include "cd/gui/CdWindows.h"
#include "cd/gui/CddbPage.h"
#include "cd/gui/RipOptionsPage.h"
#include "codecs/gui/CodecDialogs.h"
#include "codecs/gui/Mp3SetupPage.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "devices/gui/RecordingWindows.h"
#include "devices/gui/VolumeControl.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/CurveDialogs.h"
#include "filters/dialogs/DescriptorDialogs.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/ForensicDialogs.h"
#include "filters/dialogs/SilenceDialogs.h"
#include "filters/framework/gui/ChooseVst.h"
#include "filters/framework/gui/MultiFilterDialog.h"
#include "filters/framework/gui/VstEffectWnd.h"
#include "forensics/gui/ForensicWindows.h"
#include "library/LibraryDocument.h"
#include "library/gui/LibraryWindow.h"
#include "resources/ResourceIds.h"
#include "settings/VxGlobals.h"
#include "views/Panes.h"
#include "views/Spectrum.h"
#include "views/VexorView.h"

namespace app {

namespace {
// Whether the frame holds an open CD ripper.
bool RipperOpen() {
  CMainFrame* frame = TheApp() ? TheApp()->GetMainFrame() : nullptr;
  return frame && frame->ToolWindow(ToolWindowKey::CDRip) != nullptr;
}

// The MP3 Encoder page of the Preferences, applied when the sheet applies.
// Remove Silence, the Whisper Enhancer and the Spectral Inverse Decoder are opened by tool commands:
// Remove Silence and the Whisper Enhancer live in their kind's holder (the command raises an open
// one), each Spectral Inverse command makes a new decoder.
void RegisterForensicWindows() {
  RegisterForensicFilterDialogs();
  CRemoveSilence::SetActiveDocumentSource([]() -> CVexorDoc* {
    CQtDocumentHost* host = QtDocumentHost();
    return host ? host->ActiveDocument() : nullptr;
  });
  RegisterToolWindow(ToolWindowKey::RemoveSilence, [](QWidget*) -> QWidget* {
    OpenFilterDialogOfType(kRemoveSilenceType);
    return nullptr;
  });
  RegisterToolWindow(ToolWindowKey::ForensicClipper, [](QWidget*) -> QWidget* {
    OpenFilterDialogOfType(kForensicClipperType);
    return nullptr;
  });
  RegisterToolWindow(ToolWindowKey::SpectralInverse, [](QWidget* parent) -> QWidget* {
    OpenSpectralInverseDecoder(parent);
    return nullptr;
  });
}

// A Preferences page that hosts a page widget of another library (4 MP3 Encoder, 5 CDDB Setup,
// 6 CD Rip Options): OK applies it; a page whose Apply answers false keeps the sheet open.
template <class Page>
class CHostedPreferencePage : public CPreferencePage {
 public:
  explicit CHostedPreferencePage(QWidget* parent) : CPreferencePage(parent), m_page(new Page(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
  }
  bool OnApply() override {
    if constexpr (std::is_same_v<decltype(m_page->Apply()), bool>) {
      return m_page->Apply();
    } else {
      m_page->Apply();
      return true;
    }
  }

 private:
  Page* m_page;
};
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
      {"the XY display", [] { RegisterToolWindow(ToolWindowKey::XYDisplay, views::MakeXYDisplay); }},
      {"the cursor-position window",
       [] { RegisterToolWindow(ToolWindowKey::CursorPosition, views::MakeCursorWindow); }},
      {"the spectrum analyser", [] { RegisterToolWindow(ToolWindowKey::Spectrum, MakeSpectrumAnalyser); }},
      {"the Multi-Filter, with the recording dialog and Volume Control beside its end nodes, and the Batch Editor",
       [] { InstallChainWindows(MultiFilterLiveServices()); }},
      {"the forensic, silence and channel-conversion filter dialogs", [] { RegisterForensicWindows(); }},
      {"the forensic tool windows", [] { RegisterForensicToolWindows(RegisterToolWindow); }},
      {"the VST effect windows of the six slots and the VST plug-in list",
       [] {
         RegisterVstWindows();
         for (int slot = 0; slot < 6; ++slot)
           RegisterToolWindow(resources::VstEffectWindow(slot), [slot](QWidget*) -> QWidget* {
             OpenFilterDialogOfType(kFirstVstSlotType + slot);
             return nullptr;
           });
         RegisterToolWindow(ToolWindowKey::ChooseVST, [](QWidget* parent) -> QWidget* {
           CChooseVST(parent).DoModal();
           return nullptr;
         });
       }},
      {"the video document and view of the four video templates",
       [] {
         SetVideoDocumentMakers(codecsgui::VideoDocumentMaker(), codecsgui::VideoViewMaker());
         codecsgui::CVXVideoView::SetOpenDocument(
             [](const std::string& path) { return TheApp() && TheApp()->OpenDocumentFile(path) != nullptr; });
         codecsgui::CVXVideoView::SetRefuseFileShown(
             [](const std::string& path) { return RefuseFileShownInAWindow(path, nullptr); });
       }},
      {"the CD ripper",
       [] {
         RegisterToolWindow(ToolWindowKey::CDRip,
                            [](QWidget* parent) -> QWidget* { return cdgui::MakeRipper(parent, &ProgramServices()); });
         // The library's CD node waits while the ripper holds the drives.
         CdLibrary().isRipperOpen = [] { return RipperOpen(); };
       }},
      {"the CDDB page of Preferences",
       [] {
         RegisterPreferencePage(resources::kCddbPage,
                                [](QWidget* parent) { return new CHostedPreferencePage<cdgui::CCDDBPref>(parent); });
       }},
      {"the CD rip options page of Preferences",
       [] {
         RegisterPreferencePage(resources::kCdRipOptionsPage, [](QWidget* parent) {
           return new CHostedPreferencePage<cdgui::CCDRipOptions>(parent);
         });
       }},
      {"the codec option dialogs of Save As and the MP3 Encoder preferences page",
       [] {
         codecsgui::InstallCodecSetupHooks();
         RegisterPreferencePage(resources::kMp3EncoderPage, [](QWidget* parent) {
           return new CHostedPreferencePage<codecsgui::CMP3Setup>(parent);
         });
       }},
      {"the Volume Control",
       [] {
         RegisterToolWindow(ToolWindowKey::VolumeControl,
                            [](QWidget* parent) { return devgui::AudioControls::Open(parent); });
       }},
  };
  return list;
}

void RegisterAudioDocumentView() {
  SetAudioViewMaker([](CAudioDoc* document) -> CView* {
    return new CVexorView(document, &document->GetVexorDoc(), ProgramServices());
  });
  RegisterAudioView();
}

void RegisterProgramWindows() {
  for (const ProgramWindow& window : ProgramWindows()) window.install();
}

namespace {

// Timer Recording answers the frame's command (the recording dialog answers through the frame's
// windows, the program's services).
void InstallRecordingWindows(CVexorApp& vexor) {
  CMainFrame* frame = vexor.GetMainFrame();
  if (!frame) return;
  frame->MapCommand(ID_TIMER_RECORD, [frame] { devgui::RunTimerRecordDialog(frame); });
}

// The CD burners answer their commands, the files dropped on the frame over them and the
// library's Burn commands; they switch the open library's CD access while they own the drive.
void InstallCdWindows(CVexorApp& vexor) {
  CMainFrame* frame = vexor.GetMainFrame();
  if (!frame) return;
  CdLibrary().burnTracks = [frame](const std::vector<ui::DroppedTrack>& tracks) {
    cdgui::BurnTracks(frame, &ProgramServices(), tracks);
  };
  frame->MapCommand(ID_FILE_BURNAUDIOCD, [frame] { cdgui::OpenAudioBurner(frame, &ProgramServices()); });
  frame->MapCommand(ID_FILE_BURNDATADISC, [frame] { cdgui::OpenDataBurner(frame, &ProgramServices()); });
}

}  // namespace

bool StartProgram(CVexorApp& vexor, const std::vector<std::string>& arguments) {
  RegisterProgramWindows();
  vexor.SetFrameWindows(&ProgramServices());
  if (!vexor.InitInstance(arguments)) return false;
  // What saves of a killed instance left in the library folder goes, unless its writer still runs.
  library::RemoveStaleLibraryTemps(GetGlobals().TuneDBPath);
  InstallRecordingWindows(vexor);
  InstallCdWindows(vexor);
  return true;
}

}  // namespace app
