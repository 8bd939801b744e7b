// The Tasks Pane's commands (4028..4051, 59386) and the three steps of the record-restoration
// wizard: each opens a filter dialog with a named preset, prepares a display or a tool window, or
// asks the wizard's questions.
#include <QApplication>

#include "app/AudioDoc.h"
#include "app/CommandTables.h"
#include "app/MainFrame.h"
#include "app/Framework.h"
#include "app/WizardDialogs.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "resources/Commands.h"
#include "resources/ResourceIds.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"

namespace app {

namespace {

constexpr const char* kWizardSection = "Wizard";
constexpr unsigned kMultiFilterCommand = ID_FILTER_BUILDAFILTER;
constexpr unsigned kCursorWindowCommand = ID_WINDOW_TIMEDISPLAY;
constexpr unsigned kSpectrumCommand = ID_VIEW_SPECTRUM;
constexpr unsigned kStatsCommand = ID_WFSTATS;
constexpr unsigned kCdRipCommand = ID_FILE_RIPCDTRACKS;
// Used to look up the dialog that the FIR family shares, whichever of its kinds is open.
constexpr int kHighPassType = 12;
constexpr int kContinuousNoiseType = 8;
constexpr const char* kWaitsForRunReason = "Waits until the filter run under way has ended";
// An open type that goes into the profile; it has nothing to do with the filter type of the same
// value above.
constexpr int kVideoOpenType = 8;
// Step 2's conversion: CD format with flat (white, unshaped) dither, so that no shaped noise is
// pushed into the high band that step 3's hiss reduction then works on.
constexpr int kCdRate = 44100;
constexpr int kCdBits = 16;
constexpr int kStep2Dither = DITHER_FLAT;

void Message(const char* text) {
  if (text) platform::MessageBox(text, {}, platform::MB_OK);
}

// The filter dialog the type's holder leads to, if it is one.
CFilterDialog* HeldDialog(int type) {
  // Three things can lead to null here: no holder for the type, an empty holder, or a held dialog
  // that is not a CFilterDialog.
  CFilterDialogLink** holder = FilterDialogHolder(type);
  return holder && *holder ? dynamic_cast<CFilterDialog*>(*holder) : nullptr;
}

// The window key of a tool-window command (None for any other command).
ToolWindowKey ToolKey(unsigned command) {
  // A command that is unknown or opens something other than a tool window gives None, so callers
  // can pass the result straight to ToolWindow.
  const resources::Command* tool = resources::FindCommand(command);
  return tool && tool->opens == resources::Opens::ToolWindow ? tool->window : ToolWindowKey::None;
}

bool ToolAvailable(unsigned command) { return CommandAvailable(command); }

}  // namespace

// Opens the dialog first and then fetches it through its holder, since the open call only reports
// success. Returns 0 when no dialog could be opened or found, otherwise what SelectPresetByName
// returns.
int OpenFilterDialogWithPreset(int type, const std::string& preset) {
  if (!OpenFilterDialogOfType(type, {}, 1)) return 0;
  CFilterDialog* dialog = HeldDialog(type);
  if (!dialog) return 0;
  // A name the dialog's list does not hold leaves it on its current preset.
  return dialog->SelectPresetByName(preset);
}

void CMainFrame::RegisterTaskCommands() {
  for (const TaskCommand& task : TaskCommands()) {
    // Both handlers outlive this loop, so they capture copies: the command number for the action
    // and the whole table row for the update.
    const unsigned command = task.command;
    MapCommand(command, [this, command] { OnTaskCommand(command); });
    MapUpdate(command, [this, task](CCmdUI& ui) {
      switch (task.action) {
        case TaskAction::FilterPreset: ui.Enable(HasFilterDialog(task.type)); break;
        case TaskAction::Command: ui.Enable(ToolAvailable(task.alias)); break;
        case TaskAction::OctaveAnalyzer:
        case TaskAction::StandardFft: ui.Enable(ToolAvailable(kSpectrumCommand)); break;
        case TaskAction::WaveformStats: ui.Enable(ToolAvailable(kStatsCommand)); break;
        case TaskAction::CdRip: ui.Enable(ToolAvailable(kCdRipCommand)); break;
        case TaskAction::WizardStep1:
        case TaskAction::MultiFilterPreset:
          // The preset rebuilds the Multi-Filter's chain, whose node dialogs and filters may be the
          // ones a run under way is using: the step waits for the run.
          ui.Enable(ToolAvailable(kMultiFilterCommand) && !g_Busy);
          // The reason is given for a run under way only; when the Multi-Filter command itself is
          // unavailable, the item is greyed without one.
          if (g_Busy) ui.SetReason(kWaitsForRunReason);
          break;
        case TaskAction::WizardStep3: ui.Enable(HasFilterDialog(kContinuousNoiseType)); break;
        // Both work on the wave of the active audio view: greyed without one.
        case TaskAction::GunshotMarkers: {
          // The cast gives null both for no active view and for a view that is not an IVexorView,
          // so one test covers the two.
          auto* view = dynamic_cast<IVexorView*>(ActiveView());
          ui.Enable(view && view->GetSourcePane());
          break;
        }
        case TaskAction::Voiceprint: ui.Enable(dynamic_cast<CAudioDoc*>(ActiveDocument()) && ActiveView()); break;
        // Wizard step 2 lands here and stays enabled without a document, because it reports a
        // missing file itself after its question.
        default: ui.Enable(true); break;
      }
    });
  }
  // The recording task depends on m_windows, which OnTaskCommand tests again before using it.
  MapUpdate(ID_TASK_VOX_RECORD, [this](CCmdUI& ui) { ui.Enable(m_windows != nullptr); });
}

// Runs one task by the action in its table row. The cases that need a view, document or window
// look it up again here, as the state may have changed since the last update of the menus. An
// unknown command is ignored.
void CMainFrame::OnTaskCommand(unsigned command) {
  const TaskCommand* task = FindTaskCommand(command);
  if (!task) return;
  switch (task->action) {
    case TaskAction::FilterPreset:
      if (task->putAwayFir) {
        // The FIR family shares one dialog: an open one of another kind would only be raised.
        if (CFilterDialog* open = HeldDialog(kHighPassType)) {
          // The open dialog is cancelled rather than reused, and the pump lets its closing
          // messages run before the next open call looks for a dialog.
          open->SendCommand(platform::IDCANCEL);
          platform::PumpMessages();
        }
      }
      OpenFilterDialogWithPreset(task->type, task->preset);
      Message(task->message);
      break;
    case TaskAction::Command: OnCommand(task->alias); break;
    case TaskAction::OctaveAnalyzer:
    case TaskAction::StandardFft: {
      // The window is looked up again after the open command, because opening can fail. One that
      // is already up skips the command and is just shown and raised.
      if (!ToolWindow(ToolKey(kSpectrumCommand))) OnToolCommand(kSpectrumCommand);
      QWidget* window = ToolWindow(ToolKey(kSpectrumCommand));
      if (!window) break;
      window->show();
      window->raise();
      if (auto* spectrum = dynamic_cast<ISpectrumTaskWindow*>(window)) {
        if (task->action == TaskAction::OctaveAnalyzer)
          spectrum->StartOctaveAnalyzer();
        else
          spectrum->StartStandardFft();
      }
      break;
    }
    case TaskAction::WaveformStats:
      OnToolCommand(kStatsCommand);
      // The message is for a window that is really there, so it is left out if the command did not
      // bring one up.
      if (ToolWindow(ToolKey(kStatsCommand))) Message(task->message);
      break;
    case TaskAction::GunshotMarkers: {
      auto* view = dynamic_cast<IVexorView*>(ActiveView());
      IWavePane* pane = view ? view->GetSourcePane() : nullptr;
      if (!pane) break;
      // The analysis display is turned off before the view range is read and the markers are set.
      if (view->GetAnalysisDisplay()) view->ShowAnalysisDisplay(false, false);
      const uint32_t start = pane->GetViewStart();
      // The markers split the visible range in three: a view from 1000 to 4000 has a span of 3000
      // and gets markers at 2000 and 3000. The user can then drag them or zoom from there.
      const uint32_t span = pane->GetViewEnd() - start;
      pane->AddMarker(start + span / 3);
      pane->AddMarker(start + 2 * span / 3);
      pane->Redraw();
      if (!ToolWindow(ToolKey(kCursorWindowCommand))) OnToolCommand(kCursorWindowCommand);
      Message(task->message);
      break;
    }
    case TaskAction::Voiceprint: {
      auto* doc = dynamic_cast<CAudioDoc*>(ActiveDocument());
      if (!doc || !ActiveView()) break;
      CVxGlobals& g = GetGlobals();
      // These settings are written before SetDisplayMode, so that the display it turns on can
      // start from them. They are the shared spectrogram values, and this function does not put
      // the earlier ones back.
      g.SpectroGamma = 0.3;
      g.SpectroFMinFp = 20.0;
      g.SpectroWindow = 1;
      g.SpectroDecimation = 0;
      g.SpectroFMaxFp = 22000.0;
      g.SpectroInvert = 0;
      g.SpectroLogAmp = 1;
      g.SpectroFFTSize = 2048;
      doc->GetVexorDoc().SetDisplayMode(true, false);
      Message(task->message);
      break;
    }
    case TaskAction::CdRip: {
      // An open rip window is closed and its messages are pumped before the settings below are
      // written. Anything it stores while closing therefore comes first, and the new window opens
      // on these values.
      if (QWidget* open = ToolWindow(ToolKey(kCdRipCommand))) {
        open->close();
        platform::PumpMessages();
      }
      platform::WriteProfileInt("CDRip", "RipToMP3", 0);
      platform::WriteProfileInt("CDRip", "RipToOneFile", 0);
      platform::WriteProfileInt("CDRip", "RipAllTracks", 1);
      GetGlobals().AutoCDDB = 1;
      OnToolCommand(kCdRipCommand);
      break;
    }
    case TaskAction::VoxRecord:
      if (!m_windows) break;
      // Asked twice on purpose: the first test avoids opening a second dialog, the second skips
      // the preset if opening failed.
      if (!m_windows->RecordDialogOpen()) m_windows->OpenRecordDialog();
      if (m_windows->RecordDialogOpen()) m_windows->ApplyVoxPreset();
      break;
    case TaskAction::OpenVideo:
      // Stored before the open command runs, so that the command can find it.
      platform::WriteProfileInt(settings::kMainSection, "LastOpenType", kVideoOpenType);
      OnCommand(ID_FILE_OPEN);
      break;
    case TaskAction::WizardStep1: RunWizardStep1(); break;
    case TaskAction::WizardStep2: RunWizardStep2(); break;
    case TaskAction::WizardStep3: RunWizardStep3(); break;
    case TaskAction::MultiFilterPreset: OpenMultiFilterWithPreset(task->preset); break;
  }
}

void CMainFrame::OpenMultiFilterWithPreset(const std::string& preset) {
  if (g_Busy) return;  // greyed: reached only by a key or menu the update has not caught up with
  // The window is fetched after the command has run. If none came up, or it does not offer
  // IChainPresetWindow, the preset is skipped.
  OnToolCommand(kMultiFilterCommand);
  if (auto* chain = dynamic_cast<IChainPresetWindow*>(ToolWindow(ToolKey(kMultiFilterCommand))))
    chain->SelectPresetByName(preset);
}

// ---------------------------------------------------------------- the wizard

void CMainFrame::RunWizardStep1() {
  if (g_Busy) return;  // its chain waits for the run (greyed while one is under way)
  // Questions that are not reached leave their fields at the defaults of WizardAnswers. For
  // example RIAA, Mono, Other, Shellac, European sets riaa and shellac, clears vinyl and american,
  // and leaves electrical untouched.
  WizardAnswers a;
  // Gives back the raw dialog result: IDCANCEL ends the wizard, kWizardFirstAnswer is the first
  // button, and any other value is read as the second answer.
  auto ask = [](const char* question, const char* first, const char* second, const char* hint) {
    WizardQuestion q;
    q.templateId = 1369;
    q.question = question;
    q.first = first;
    q.second = second;
    q.hint = hint;
    q.helpTopic = 1369;
    return WizardQuestions()(q);
  };
  int r = ask("Are you using a standard RIAA preamp or a flat phono preamp?", "RIAA Preamp", "Flat Phono Preamp", "");
  // As at each later question, cancelling returns before the profile is written, so the answers of
  // the last completed run stay.
  if (r == platform::IDCANCEL) return;
  a.riaa = r == kWizardFirstAnswer;
  r = ask("Is this a stereo or a mono record?", "Stereo", "Mono", "Stereo recordings first appeared in 1957 ");
  if (r == platform::IDCANCEL) return;
  // A stereo record needs no more questions; the ones on material, origin and recording method are
  // for mono records.
  if (r == kWizardFirstAnswer) {
    a.stereo = true;
  } else {
    r = ask("Is this a Vinyl LP or 45 RPM record?", "Vinyl", "Other",
            "Other alternatives are Shellac, Acoustic or Vertical Cut records.");
    if (r == platform::IDCANCEL) return;
    if (r != kWizardFirstAnswer) {
      a.vinyl = false;
      r = ask("Is this a Shellac 78 RPM record or a Vertical Cut (Hill and Dale) disc, ", "Shellac", "Vertical",
              "Vertical Cut records can be Edison Diamond Discs or Pathe");
      if (r == platform::IDCANCEL) return;
      if (r == kWizardFirstAnswer) {
        a.shellac = true;
        r = ask("Is this an American or European made 78 record?", "American", "European",
                "Columbia, Victor and Edison are American, Brunswick,Telefunken and HMV are European");
        if (r == platform::IDCANCEL) return;
        a.american = r == kWizardFirstAnswer;
      } else {
        r = ask("Is this an Electical or Acoustically recorded disc?", "Electrical", "Acoustic",
                "Edisons Diamond Discs are Acousticly recorded.");
        if (r == platform::IDCANCEL) return;
        a.electrical = r == kWizardFirstAnswer;
      }
    }
  }
  {
    // The block ends the batch, and with it the group of six writes, before the Multi-Filter is
    // opened.
    platform::ProfileBatch batch;
    platform::WriteProfileInt(kWizardSection, "Vinyl", a.vinyl ? 1 : 0);
    platform::WriteProfileInt(kWizardSection, "Shellac", a.shellac ? 1 : 0);
    platform::WriteProfileInt(kWizardSection, "American", a.american ? 1 : 0);
    platform::WriteProfileInt(kWizardSection, "Electrical", a.electrical ? 1 : 0);
    platform::WriteProfileInt(kWizardSection, "Stereo", a.stereo ? 1 : 0);
    platform::WriteProfileInt(kWizardSection, "Riaa", a.riaa ? 1 : 0);
  }
  OpenMultiFilterWithPreset(WizardChainPreset(a));
}

void CMainFrame::RunWizardStep2() {
  WizardQuestion q;
  q.templateId = 1370;
  q.question = "This step will convert your file to 44.1kHz and 16 bits. This will prepare them for Step 3";
  q.hint =
      "This step in only necessary if you are planning to create an MP3 or burning your files to a CD, othewise "
      "presss Cancel";
  q.first = "OK";
  q.caption = "Record Restoration Step 2";
  q.helpLink = "<a>Step 2 Help</a>";
  q.helpTopic = 1370;
  // Anything but the first button leaves without converting. The document is looked up after the
  // answer, so it is the one active at that moment.
  if (WizardQuestions()(q) != kWizardFirstAnswer) return;
  auto* doc = dynamic_cast<CAudioDoc*>(ActiveDocument());
  if (!doc) {
    platform::MessageBox("No file is open, please open a file to work on", {}, platform::MB_OK);
    return;
  }
  const std::string target = MakeUniqueFileName(doc->GetPathName(), 1);
  // An empty name means there is nowhere to write the result, so the step ends silently.
  if (target.empty()) return;
  // The converted wave goes to the new name and is opened as a document of its own, but only if
  // the conversion reports success.
  if (doc->GetVexorDoc().ChangeSampleRate(kCdRate, kCdBits, kStep2Dither, target)) m_app->OpenDocumentFile(target);
}

void CMainFrame::RunWizardStep3() {
  // The first call fetches a replaceable function and the second runs it, as with WizardQuestions.
  // A negative row means that no record type was chosen.
  const int row = WizardRecordTypeList()();
  if (row < 0) return;
  OpenFilterDialogWithPreset(kContinuousNoiseType, WizardNoisePreset(row));
}

}  // namespace app
