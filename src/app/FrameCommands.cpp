// The main frame's own commands: tool windows, FastEdit on and off, channel selection, cleaning up
// temporary files and the Fast-Edit History pane.
#include <QApplication>
#include <QDockWidget>
#include <QKeySequence>
#include <QMdiArea>

#include <map>
#include <optional>

#include "app/AudioDoc.h"
#include "app/ChildFrame.h"
#include "app/CommandTables.h"
#include "app/MainFrame.h"
#include "devices/MeterFeed.h"
#include "devices/SoundIO.h"
#include "document/ClipboardWave.h"
#include "document/CutList.h"
#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/CurveDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/MakeWavesDialog.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "platform/WorkingCopies.h"
#include "resources/Commands.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/Dialog.h"
#include "wave/GlobalHelpers.h"
#include "wave/TransportInterface.h"

namespace app {

namespace {

constexpr int kNormalSpeed = 1000;  // permille
constexpr int kScrubSpeed = 50;

std::map<ToolWindowKey, ToolWindowMaker>& ToolMakers() {
  static std::map<ToolWindowKey, ToolWindowMaker> makers;
  return makers;
}

}  // namespace

void RegisterToolWindow(ToolWindowKey window, ToolWindowMaker maker) { ToolMakers()[window] = std::move(maker); }

bool HasToolWindow(ToolWindowKey window) {
  auto it = ToolMakers().find(window);
  return it != ToolMakers().end() && it->second;
}

QWidget* CMainFrame::ToolWindow(ToolWindowKey window) const {
  auto it = m_toolWindows.find(window);
  return it == m_toolWindows.end() ? nullptr : it->second.data();
}

bool CommandAvailable(unsigned id) {
  const resources::Command* command = resources::FindCommand(id);
  if (!command) return true;
  switch (command->opens) {
    case resources::Opens::FilterDialog: return HasFilterDialog(command->filterType);
    case resources::Opens::ToolWindow: return HasToolWindow(command->window);
    case resources::Opens::HostDialog: return DocumentHost().HasDialog(command->dialog);
    case resources::Opens::Handler: return true;
  }
  return true;
}

void CMainFrame::OnToolCommand(unsigned command) {
  const resources::Command* tool = resources::FindCommand(command);
  if (!tool || tool->opens != resources::Opens::ToolWindow) return;
  QPointer<QWidget>& window = m_toolWindows[tool->window];
  if (window) {
    switch (tool->toolOpen) {
      case resources::ToolOpen::Toggle: {
        // Closing a dialog window lets go of it already (see below).
        const QPointer<QWidget> open = window;
        window = nullptr;
        open->close();
        if (open) open->deleteLater();
        break;
      }
      case resources::ToolOpen::Raise:
        window->show();
        window->raise();
        window->activateWindow();
        break;
      case resources::ToolOpen::Focus:
        window->show();
        window->activateWindow();
        window->setFocus();
        break;
    }
    return;
  }
  if (!HasToolWindow(tool->window)) return;
  QWidget* made = ToolMakers()[tool->window](this);
  window = made;
  if (!made) return;
  // A dialog window is gone for its kind once destroyed, though Qt deletes it later: the next
  // command makes a new one instead of raising the closing one.
  if (auto* dialog = qobject_cast<ui::CDialog*>(made)) {
    const ToolWindowKey key = tool->window;
    connect(dialog, &ui::CDialog::windowDestroyed, this, [this, key, made] {
      auto it = m_toolWindows.find(key);
      if (it != m_toolWindows.end() && it->second == made) it->second = nullptr;
    });
  }
  made->show();
}

void CMainFrame::RegisterToolCommands() {
  // Filter commands open (or raise) the dialog of their type through its holder, tool-window
  // commands their window; the command table's rule greys them while nothing registered it.
  for (const resources::Command& command : resources::Commands()) {
    const unsigned id = command.id;
    if (command.opens == resources::Opens::FilterDialog) {
      const int type = command.filterType;
      MapCommand(id, [type] { OpenFilterDialogOfType(type); });
    } else if (command.opens == resources::Opens::ToolWindow) {
      MapCommand(id, [this, id] { OnToolCommand(id); });
    }
  }
  // The volume control shows whether it is open.
  MapUpdate(ID_VIEW_VOLUMECONTROL,
            [this](CCmdUI& ui) { ui.SetCheck(ToolWindow(ToolWindowKey::VolumeControl) != nullptr); });
  // The Adaptive Frequency Domain Filter is the continuous-noise dialog's other face.
  MapCommand(ID_AFDF, [] { OpenAfdfDialog(); });
  // Make Waves writes a new file, which opens as a document.
  MapCommand(ID_FILTER_MAKEWAVES, [this] {
    CMkWaves dialog;
    if (dialog.DoModal() == platform::IDOK && !dialog.OutputPath().empty() && m_app)
      m_app->OpenDocumentFile(dialog.OutputPath());
  });
  MapUpdate(ID_AFDF, [](CCmdUI& ui) { ui.Enable(HasFilterDialog(CHissFilter::kFilterType)); });

  MapCommand(ID_FASTEDITMODE, [this] { OnFastEditMode(); });
  MapUpdate(ID_FASTEDITMODE, [this](CCmdUI& ui) {
    const bool audio = dynamic_cast<CAudioDoc*>(ActiveDocument()) != nullptr;
    ui.Enable(audio);
    if (audio) ui.SetCheck(GetGlobals().SingleFileMode != 0);
  });

  MapCommand(ID_EDIT_DELETEALLTEMPFILES, [this] { OnDeleteAllTempFiles(); });

  for (unsigned id : {ID_LEFTPLUSRIGHT, ID_LEFTONLY, ID_RIGHTONLY}) {
    MapCommand(id, [this, id] { OnChannelSelection(id); });
    MapUpdate(id, [this, id](CCmdUI& ui) {
      CView* view = ActiveView();
      if (GetGlobals().DriverTechnology == 0) {
        ui.Enable(false);
      } else if (view && view->GetIndicatorSource().kind == ViewKind::Audio) {
        ui.Enable(view->GetIndicatorSource().channels == 2);
      }
      const bool checked = id == ID_LEFTONLY    ? g_LeftOnly != 0
                           : id == ID_RIGHTONLY ? g_RightOnly != 0
                                                : !g_LeftOnly && !g_RightOnly;
      ui.SetCheck(checked);
    });
  }

  // Switches every wave view's time axis between minutes:seconds and samples, as the Display
  // page's choice does; the check mark shows samples.
  MapCommand(ID_XAXIS, [this] {
    CVxGlobals& globals = GetGlobals();
    globals.TimeFormat = globals.TimeFormat == 0 ? 1 : 0;
    platform::WriteProfileInt(settings::kMainSection, "TimeFormat", globals.TimeFormat);
    for (CChildFrame* child : Children())
      if (CView* view = child->GetActiveView()) view->OnUpdate();
  });
  MapUpdate(ID_XAXIS, [](CCmdUI& ui) { ui.SetCheck(GetGlobals().TimeFormat == 1); });

  MapCommand(ID_FASTEDIT_HISTORY, [this] {
    auto* doc = dynamic_cast<CAudioDoc*>(ActiveDocument());
    QDockWidget* pane = Pane(ID_HISTORY_PANE);
    if (!doc || !pane) return;
    TogglePane(pane);
    if (const auto* cutList = dynamic_cast<const CCutList*>(doc->GetVexorDoc().m_SourceWave.GetCutList()))
      cutList->UpdateHistoryView();
  });
  // Without a recording open there is no history to show: greyed, not enabled and silent.
  MapUpdate(ID_FASTEDIT_HISTORY, [this](CCmdUI& ui) {
    QDockWidget* pane = Pane(ID_HISTORY_PANE);
    ui.Enable(pane && dynamic_cast<CAudioDoc*>(ActiveDocument()));
    ui.SetCheck(pane != nullptr);
  });

  // The VU meter's Reset: maxima and held marks to 0, the meters drawn at rest.
  MapCommand(ID_VU_RESET, [this] {
    if (IMeterFeed* feed = MeterFeedInstance(); feed && feed->HasVuMeter())
      feed->ResetMeters();
    else if (QDockWidget* pane = Pane(ID_VUMETER_PANE))
      pane->update();
  });

  MapCommand(ID_SCRUB_PLAYBACK, [this] { OnScrubPlayback(); });
  MapUpdate(ID_SCRUB_PLAYBACK, [](CCmdUI& ui) {
    ITransport* transport = TransportInstance();
    ui.Enable(transport != nullptr);
    ui.SetCheck(transport && transport->GetScrubMode());
  });

  RegisterTaskCommands();
}

void CMainFrame::OnScrubPlayback() {
  ITransport* transport = TransportInstance();
  if (!transport) return;
  CSoundIO* device = ::SoundDevice();
  if (transport->GetScrubMode()) {
    transport->SetScrubMode(false);
    if (device) {
      device->SetReverse(false);
      device->SetSpeed(kNormalSpeed);
    }
    transport->StopPlayback();
  } else {
    // Dragging over the waveform then plays at the slow scrub speed.
    transport->SetScrubMode(true);
    if (device) {
      device->SetReverse(false);
      device->SetSpeed(kScrubSpeed);
    }
  }
  UpdateCommandUI();
}

void CMainFrame::OnFastEditMode() {
  auto* doc = dynamic_cast<CAudioDoc*>(ActiveDocument());
  CChildFrame* child = ActiveChild();
  if (!doc || !child) return;
  const std::string path = doc->GetPathName();
  const int newMode = GetGlobals().SingleFileMode ? 0 : 1;
  // A document already in the new mode: only the setting changes.
  if (doc->IsFastEdit() == (newMode != 0)) {
    GetGlobals().SingleFileMode = newMode;
    return;
  }
  // The setting changes only once the document agreed to close; it is asked once. A new recording
  // is not asked: its working file, with its sound, goes over to the reopened window.
  CVexorDoc& vexor = doc->GetVexorDoc();
  if (!vexor.SaveModifiedToReopen()) return;
  const std::optional<CVexorDoc::CarriedRecording> carried = vexor.HandOverNewRecording();
  GetGlobals().SingleFileMode = newMode;
  child->CloseAgreed();
  doc->OnCloseDocument();
  m_mdi->removeSubWindow(child);
  delete child;
  platform::PumpMessages();
  auto* reopened = dynamic_cast<CAudioDoc*>(m_app->ReopenDocumentFile(path));
  if (carried) {
    if (reopened) {
      reopened->GetVexorDoc().TakeOverNewRecording(*carried);
      UpdateTitles();
    } else {
      // The sound exists nowhere else: listed as a recording, the next start opens it again.
      platform::MarkRecording(carried->path, true);
    }
  }
  platform::PumpMessages();
}

void CMainFrame::OnDeleteAllTempFiles() {
  if (platform::AfxMessageBox(IDS_DELETE_TEMP_QUESTION, platform::MB_YESNO) != platform::IDYES) return;
  SetMessageText(platform::LoadString(IDS_DELETING_TEMP_FILES));
  // Undo copies, the clipboard wave, queued FastEdit edits and results of open documents stay.
  std::vector<std::string> keep;
  for (CChildFrame* child : Children()) {
    if (CDocument* doc = child->GetActiveDocument()) doc->CollectFilesInUse(keep);
  }
  keep.push_back(ClipboardFilePath());
  // Working files are shared by every instance on this profile: a killed instance's go, those a
  // running instance or a kept FastEdit session still needs stay.
  size_t removed = platform::RemoveAbandonedWorkingCopies(&CCutList::SessionNamesFile).removed;
  const platform::WorkingFilesSwept swept = platform::RemoveWorkingFilesNoOneElseNeeds(
      TemporaryFilesToDelete(GetTempFolderString(), keep), &CCutList::SessionNamesFile);
  removed += swept.removed;
  SetMessageText(swept.kept ? platform::FormatString2(platform::LoadString(IDS_TEMP_FILES_DELETED_SOME_KEPT),
                                                      std::to_string(removed), std::to_string(swept.kept))
                            : platform::LoadFormatString1(IDS_TEMP_FILES_DELETED, std::to_string(removed)));
}

void CMainFrame::OnChannelSelection(unsigned command) {
  g_LeftOnly = command == ID_LEFTONLY ? 1 : 0;
  g_RightOnly = command == ID_RIGHTONLY ? 1 : 0;
  if (CView* view = ActiveView()) {
    if (command != ID_LEFTPLUSRIGHT) view->ReloadActiveDisplay();
    view->OnUpdate();
    view->repaint();
  }
  if (CSoundIO* device = ::SoundDevice())
    device->SetPan(command == ID_LEFTONLY ? -10000 : command == ID_RIGHTONLY ? 10000 : 0);
  UpdateCommandUI();
}

}  // namespace app
