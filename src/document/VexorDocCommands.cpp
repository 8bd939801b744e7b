// The audio document's command table: each command id with its handler and update rule.
#include <algorithm>

#include "devices/RecordDialogInterface.h"
#include "document/ClipboardWave.h"
#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "document/VexorDocCommon.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "filters/restoration/GapInterpolation.h"
#include "platform/Globals.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "wave/TransportInterface.h"

namespace {
int TransportState() {
  ITransport* transport = TransportInstance();
  return transport ? transport->GetState() : kTransportStopped;
}
}  // namespace

// ---------------------------------------------------------------- update rules

void CVexorDoc::OnUpdateFileSaveAs(CommandState& state) {
  if (m_pView && m_pView->GetFastEdit())
    state.enabled = IsModified();
  else
    state.enabled = !m_strDestPath.empty() && !(m_pView && m_pView->GetAnalysisDisplay());
}

void CVexorDoc::OnUpdateFileSaveSource(CommandState& state) { state.enabled = m_bFastEdit; }

void CVexorDoc::OnUpdateFileOpenDestination(CommandState& state) {
  state.enabled = !(m_pView && (m_pView->GetFastEdit() || m_pView->GetAnalysisDisplay()));
}

void CVexorDoc::OnUpdateDestinationCommand(CommandState& state) {
  state.enabled = !m_strDestPath.empty() && !(m_pView && (m_pView->GetFastEdit() || m_pView->GetAnalysisDisplay()));
}

// A destination that is the window's own source has nothing to become the source: greyed, saying so.
void CVexorDoc::OnUpdateMakeDestinationTheSource(CommandState& state) {
  OnUpdateDestinationCommand(state);
  if (state.enabled && platform::SamePath(m_strDestPath, GetPathName())) {
    state.enabled = false;
    state.reason = kDestinationIsSourceReason;
  }
}

void CVexorDoc::OnUpdatePlayFile(CommandState& state) {
  const int s = TransportState();
  // A new recording holds nothing to play: greyed then, unless Play would pause what plays or
  // answers for the open recording dialog.
  state.enabled = !FrameBusy() && (HoldsSound() || s != kTransportStopped || RecordDialogInstance());
  if (!state.enabled && !FrameBusy()) state.reason = kHoldsNoSoundReason;
  state.checked = s >= kTransportPlaying && s <= kTransportRecording;
}

// Play or stop plays when nothing plays: greyed, with Play's reason, while Play would be.
void CVexorDoc::OnUpdatePlayStop(CommandState& state) {
  CommandState play;
  OnUpdatePlayFile(play);
  state.enabled = play.enabled;
  state.reason = play.reason;
}

void CVexorDoc::OnUpdatePauseFile(CommandState& state) {
  const int s = TransportState();
  state.enabled = !FrameBusy();
  if (state.enabled && RecordDialogPausedAlready(s)) {
    state.enabled = false;
    state.reason = kPausedAlreadyReason;
  }
  state.checked = s == kTransportPaused || s == kTransportRecordPaused;
}

void CVexorDoc::OnUpdateRewindFile(CommandState& state) { state.enabled = m_pView != nullptr; }

void CVexorDoc::OnUpdateFastForward(CommandState& state) {
  const int s = TransportState();
  state.enabled = s == kTransportPlaying || s == kTransportPaused;
}

void CVexorDoc::OnUpdateViewSync(CommandState& state) {
  state.enabled = !m_bFastEdit;
  if (!m_bFastEdit) state.checked = m_bSyncScroll != 0;
}

void CVexorDoc::OnUpdateUndoLastEdit(CommandState& state) {
  // Greyed, with the reason, whenever pressing it would change nothing.
  ForgetEditsOfFilesLetGo();
  state.enabled = UndoableEdits() > 0;
  if (!state.enabled)
    state.reason = m_strUndoGoneReason.empty() ? platform::LoadString(IDS_DOC_NO_UNDO) : m_strUndoGoneReason;
}

void CVexorDoc::OnUpdatePlayLooped(CommandState& state) { state.checked = m_bLoopPlay != 0; }

void CVexorDoc::OnUpdateViewSpectrogram(CommandState& state) {
  state.checked = m_pView && m_pView->GetAnalysisDisplay() && !m_pView->GetHistogram();
}

void CVexorDoc::OnUpdateViewHistogram(CommandState& state) { state.checked = m_pView && m_pView->GetHistogram(); }

void CVexorDoc::OnUpdateViewPhase(CommandState& state) {
  IWavePane* source = SourcePane();
  state.enabled = source && source->GetPaneFormat().nChannels == 2;
  state.checked = m_nPhaseView == 1;
}

// The paste commands put the clipboard's sound into the file (or a new one): with no sound on the
// clipboard, or a copy that took none, they would change nothing.
void CVexorDoc::OnUpdateClipboardWave(CommandState& state) {
  const bool offered = ClipboardService().IsWaveOffered();
  state.enabled = offered && ClipboardWaveHoldsSound();
  if (!state.enabled) state.reason = offered ? kClipboardEmptyCopyReason : kNothingCopiedReason;
}

void CVexorDoc::OnUpdatePasteSilence(CommandState& state) { state.enabled = TransportState() == kTransportStopped; }

void CVexorDoc::OnUpdateFileCrossfade(CommandState& state) { state.enabled = !m_strDestPath.empty(); }

void CVexorDoc::OnUpdateCloneSource(CommandState& state) { state.enabled = m_strDestPath.empty(); }

void CVexorDoc::UpdateSelectionCommand(CommandState& state, bool (*acts)(IWavePane& pane), const char* verb) {
  OnUpdateEditOfFile(state);
  if (!state.enabled) return;
  IWavePane& pane = *GetEditTarget().pane;
  state.enabled = acts(pane);
  if (!state.enabled)
    state.reason = std::string(pane.GetLength() == 0 ? "There is no sound to " : "Select the sound to ") + verb;
}

// Bleep replaces the selected sound by a tone: without a selected sample it has nothing to replace.
void CVexorDoc::OnUpdateBleep(CommandState& state) {
  UpdateSelectionCommand(
      state,
      [](IWavePane& pane) {
        return pane.GetSelectionEnd() - pane.GetSelectionStart() >=
               static_cast<uint32_t>(std::max<int>(1, pane.GetPaneFormat().nBlockAlign));
      },
      "bleep");
}

// Interpolate rewrites the selected samples from the sound around them, and a gap of fewer than
// three samples a channel is never rewritten: a shorter selection (less than one sample, as Cut
// leaves at the join of a 24-bit file) would change nothing.
void CVexorDoc::OnUpdateInterpolate(CommandState& state) {
  OnUpdateEditOfFile(state);
  if (!state.enabled) return;
  const EditTarget target = GetEditTarget();
  const uint32_t frame = static_cast<uint32_t>(std::max<int>(1, target.pane->GetPaneFormat().nBlockAlign));
  const uint32_t start = target.pane->GetSelectionStart() / frame;
  const uint32_t end = target.pane->GetSelectionEnd() / frame;
  state.enabled = end > start && end - start >= static_cast<uint32_t>(kLeastGapSamples);
  if (!state.enabled)
    state.reason = target.pane->GetLength() == 0 ? "There is no sound to interpolate"
                                                 : "Select at least three samples to interpolate";
}

// An edit (or copy) of the destination pane while it shows no file has nothing to act on.
void CVexorDoc::OnUpdateEditOfFile(CommandState& state) {
  const EditTarget target = GetEditTarget();
  state.enabled = target.pane && target.buffer && !target.path.empty();
  if (!state.enabled) state.reason = "The destination pane shows no file";
}

// Copy and Cut take whole frames of the selection: one holding none would copy or cut nothing.
void CVexorDoc::OnUpdateEditCopy(CommandState& state) {
  UpdateSelectionCommand(state, vexordoc::CopyTakesSound, "copy");
}

void CVexorDoc::OnUpdateEditCut(CommandState& state) {
  UpdateSelectionCommand(state, vexordoc::CutRemovesSound, "cut");
}

void CVexorDoc::OnUpdateDeleteMarker(CommandState& state) {
  IWavePane* pane = ActivePane();
  state.enabled = false;
  for (int i = 0; pane && i < pane->GetMarkerCount() && !state.enabled; ++i)
    state.enabled = MarkerAtContextPoint(*pane, i);
  if (!state.enabled) state.reason = "No marker where the menu was opened: right-click on a marker to delete it";
}

// Preview from here runs the open filter dialog's Preview: an analysis report has none.
void CVexorDoc::OnUpdatePreviewFromHere(CommandState& state) {
  state.enabled = DocumentHost().ActiveFilterDialogPreviews();
  if (!state.enabled) state.reason = "No open filter window has a Preview to start here";
}

void CVexorDoc::OnUpdateNeedMarkers(CommandState& state) {
  IWavePane* pane = ActivePane();
  state.enabled = pane && pane->GetMarkerCount() > 0;
}

// The area between markers of a pane with no sound is empty: there is nothing to zoom to, though a
// marker outlives the cut of the whole file (at its start).
void CVexorDoc::OnUpdateZoomToMarkers(CommandState& state) {
  OnUpdateNeedMarkers(state);
  if (state.enabled && ActivePane()->GetLength() == 0) {
    state.enabled = false;
    state.reason = "The recording holds no sound to zoom to";
  }
}

// Paging is greyed at the end it would move towards: the view could not move.
void CVexorDoc::OnUpdatePageForward(CommandState& state) {
  IWavePane* pane = ActivePane();
  state.enabled = pane && pane->GetViewEnd() < pane->GetLength();
}

void CVexorDoc::OnUpdatePageBack(CommandState& state) {
  IWavePane* pane = ActivePane();
  state.enabled = pane && pane->GetViewStart() > 0;
}

// A pane that is active already cannot be made active: the key is greyed then.
void CVexorDoc::OnUpdateSelectSourcePane(CommandState& state) { state.enabled = m_pView && !m_pView->GetSourceActive(); }

void CVexorDoc::OnUpdateSelectDestPane(CommandState& state) { state.enabled = m_pView && m_pView->GetSourceActive(); }

void CVexorDoc::OnUpdateCloseAnalysisDisplay(CommandState& state) {
  state.enabled = m_pView && m_pView->GetAnalysisDisplay();
}

// Without a marker in the source there is nothing to merge: greyed, as Clear All Markers is.
void CVexorDoc::OnUpdateMergeSourceMarkers(CommandState& state) {
  IWavePane* source = m_bFastEdit || m_strDestPath.empty() ? nullptr : SourcePane();
  state.enabled = source && source->GetMarkerCount() > 0;
}

// ---------------------------------------------------------------- the table

const std::vector<DocCommand>& CVexorDoc::GetCommandTable() {
  using D = CVexorDoc;
  static const std::vector<DocCommand> table = {
      // file and destination
      {ID_FILE_SAVE_AS, &D::OnFileSaveAs, &D::OnUpdateFileSaveAs},
      {ID_FILE_SAVE, &D::OnFileSave, nullptr},
      {ID_FILE_SAVESOURCEAS, &D::OnFileSaveSourceAs, nullptr},
      {ID_FILE_SAVESOURCE, &D::OnFileSaveSource, &D::OnUpdateFileSaveSource},
      {ID_FILE_CLOSE, &D::OnFileClose, nullptr},
      {ID_FILE_OPENDESTINATION, &D::OnFileOpenDestination, &D::OnUpdateFileOpenDestination},
      {ID_FILE_CLOSEDESTINATION, &D::OnFileCloseDestination, &D::OnUpdateDestinationCommand},
      {ID_FILE_MAKEDESTINATIONTHESOURCE, &D::OnFileMakeDestinationTheSource, &D::OnUpdateMakeDestinationTheSource},
      {ID_DELETE_FILES, &D::OnDeleteFiles, nullptr},
      // transport
      {ID_PLAY_FILE, &D::OnPlayFile, &D::OnUpdatePlayFile},
      {ID_PAUSE_FILE, &D::OnPauseFile, &D::OnUpdatePauseFile},
      {ID_STOP_FILE, &D::OnStopFile, nullptr},
      {ID_REWIND_FILE, &D::OnRewindFile, &D::OnUpdateRewindFile},
      {ID_FAST_FORWARD, &D::OnFastForward, &D::OnUpdateFastForward},
      {ID_FAST_FORWARD_TO_END, &D::OnFastForwardToEnd, nullptr},
      {ID_PLAY_STOP, &D::OnPlayStop, &D::OnUpdatePlayStop},
      {ID_PAUSE, &D::OnPause, nullptr},
      {ID_SKIP_BACK, &D::OnSkipBack, nullptr},
      {ID_PLAYLOOPED, &D::OnPlayLooped, &D::OnUpdatePlayLooped},
      // zoom and sync
      {ID_ZOOM_IN, &D::OnZoomIn, nullptr},
      {ID_PLAY_ZOOMIN, &D::OnZoomIn, nullptr},
      {ID_ZOOM_OUT, &D::OnZoomOut, nullptr},
      {ID_PLAY_ZOOMOUT, &D::OnZoomOut, nullptr},
      {ID_ZOOMIN_X2, &D::OnZoomInX2, nullptr},
      {ID_ZOOMOUTX4, &D::OnZoomOutX2, nullptr},
      {ID_VIEW_SYNC, &D::OnViewSync, &D::OnUpdateViewSync},
      // clipboard, cut, mute, fades, undo
      {ID_EDIT_COPY, &D::OnEditCopy, &D::OnUpdateEditCopy},
      {ID_EDIT_COPY2, &D::OnEditCopy, &D::OnUpdateEditCopy},
      {ID_EDIT_PASTE, &D::OnEditPaste, &D::OnUpdateClipboardWave},
      {ID_EDIT_PASTE2, &D::OnEditPaste, &D::OnUpdateClipboardWave},
      {ID_EDIT_CUT, &D::OnEditCut, &D::OnUpdateEditCut},
      {ID_EDIT_MUTE, &D::OnEditMute, nullptr},
      {ID_EDIT_MUTE2, &D::OnEditMute, nullptr},
      {ID_EDIT_FADEIN, &D::OnEditFadeIn, nullptr},
      {ID_EDIT_FADEOUT, &D::OnEditFadeOut, nullptr},
      {ID_EDIT_GAINCHANGE, &D::OnEditGainChange, nullptr},
      {ID_EDIT_UNDO, &D::OnEditUndo, &D::OnUpdateUndoLastEdit},
      {ID_UNDO_LAST_EDIT, &D::OnUndoLastEdit, &D::OnUpdateUndoLastEdit},
      // selection, panes and displays
      {ID_NUDGE_END_LEFT, &D::OnNudgeEndLeft, nullptr},
      {ID_NUDGE_END_RIGHT, &D::OnNudgeEndRight, nullptr},
      {ID_NUDGE_START_LEFT, &D::OnNudgeStartLeft, nullptr},
      {ID_NUDGE_START_RIGHT, &D::OnNudgeStartRight, nullptr},
      {ID_EDIT_SELECTALL, &D::OnEditSelectAll, nullptr},
      {ID_SNAP_ZERO_CROSSING, &D::OnSnapToZeroCrossing, nullptr},
      {ID_PAGE_FORWARD, &D::OnPageForward, &D::OnUpdatePageForward},
      {ID_PAGE_BACK, &D::OnPageBack, &D::OnUpdatePageBack},
      {ID_SELECT_DEST_PANE, &D::OnSelectDestPane, &D::OnUpdateSelectDestPane},
      {ID_SELECT_SOURCE_PANE, &D::OnSelectSourcePane, &D::OnUpdateSelectSourcePane},
      {ID_PREVIEW_FROM_HERE, &D::OnPreviewFromHere, &D::OnUpdatePreviewFromHere},
      {ID_FORENSICS_VIEWSPECTROGRAM, &D::OnViewSpectrogram, &D::OnUpdateViewSpectrogram},
      {ID_FORENSICS_VIEWHISTOGRAMVSTIME, &D::OnViewHistogram, &D::OnUpdateViewHistogram},
      {ID_VIEW_CHANNEL_PHASE, &D::OnViewPhase, &D::OnUpdateViewPhase},
      {ID_CLOSE_ANALYSIS_DISPLAY, &D::OnCloseAnalysisDisplay, &D::OnUpdateCloseAnalysisDisplay},
      {ID_MARKSILENCE, &D::OnMarkSilence, nullptr},
      {ID_VIEW_FILEINFO, &D::OnViewFileinfo, nullptr},
      // paste, insert, silence, bleep, interpolate, crossfade
      {ID_EDIT_PASTEMIX, &D::OnEditPasteMix, &D::OnUpdateClipboardWave},
      {ID_EDIT_INSERT, &D::OnEditInsert, &D::OnUpdateClipboardWave},
      {ID_EDIT_PASTE_PASTEATENDOFFILE, &D::OnPasteAtEnd, &D::OnUpdateClipboardWave},
      {ID_EDIT_PASTE_PASTEATSTART, &D::OnPasteAtStart, &D::OnUpdateClipboardWave},
      {ID_EDIT_PASTE_ASNEWFILE, &D::OnEditPasteAsNewFile, &D::OnUpdateClipboardWave},
      {ID_PASTESILENCE, &D::OnPasteSilence, &D::OnUpdatePasteSilence},
      {ID_EDIT_PASTE_BLEEP, &D::OnEditPasteBleep, &D::OnUpdateBleep},
      {ID_EDIT_PASTE_INTERPOLATE, &D::OnEditInterpolate, &D::OnUpdateInterpolate},
      {ID_INTERPOLATE_LEFT, &D::OnInterpolateLeft, &D::OnUpdateInterpolate},
      {ID_INTERPOLATE_RIGHT, &D::OnInterpolateRight, &D::OnUpdateInterpolate},
      {ID_INTERPOLATE_PREDICTION, &D::OnInterpolatePrediction, &D::OnUpdateInterpolate},
      {ID_EDIT_CROSSFADE, &D::OnEditCrossfade, &D::OnUpdateClipboardWave},
      {ID_FILE_CROSSFADE, &D::OnFileCrossfade, &D::OnUpdateFileCrossfade},
      // gain normalisation, reverse, sample rate, clone
      {ID_GAINNORMALIZE, &D::OnGainNormalize, nullptr},
      {ID_CDPREP_GAINNORMALIZESCALING, &D::OnGainNormalizeScaling, nullptr},
      {ID_EFFECTS_REVERSE, &D::OnEffectsReverse, nullptr},
      {ID_EDIT_CHANGESAMPLERATE, &D::OnEditChangeSampleRate, nullptr},
      {ID_FILE_CLONESOURCE, &D::OnFileCloneSource, &D::OnUpdateCloneSource},
      // markers and chop
      {ID_MARKER_ADDMARKER, &D::OnMarkerAddMarker, nullptr},
      {ID_ADD_MARKER_HERE, &D::OnAddMarkerHere, nullptr},
      {ID_DROP_MARKER, &D::OnDropMarker, nullptr},
      {ID_DROP_MARKER2, &D::OnDropMarker, nullptr},
      {ID_DELETE_MARKER, &D::OnDeleteMarker, &D::OnUpdateDeleteMarker},
      {ID_CLEAR_ALL_MARKERS, &D::OnClearAllMarkers, &D::OnUpdateNeedMarkers},
      {ID_MARKER_CLEARALLMARKERSINSELECTEDAREA, &D::OnClearMarkersInSelection, &D::OnUpdateNeedMarkers},
      {ID_MARKER_LABELMARKER, &D::OnMarkerLabelMarker, &D::OnUpdateNeedMarkers},
      {ID_MARKER_GOTONEXTMARKER, &D::OnGotoNextMarker, &D::OnUpdateNeedMarkers},
      {ID_MARKER_GOTOPREVIOUSMARKER, &D::OnGotoPreviousMarker, &D::OnUpdateNeedMarkers},
      {ID_MARKER_RENUMBERMARKERS, &D::OnMarkerRenumber, &D::OnUpdateNeedMarkers},
      {ID_HIGHLIGHT_MARKED_AREA, &D::OnHighlightMarkedArea, &D::OnUpdateNeedMarkers},
      {ID_VIEW_ZOOMTOMARKERS, &D::OnViewZoomToMarkers, &D::OnUpdateZoomToMarkers},
      {ID_MARKER_SIZEFILEFORCDAUDIO, &D::OnMarkerQuantize, nullptr},
      {ID_MERGE_SOURCE_MARKERS, &D::OnMergeSourceMarkers, &D::OnUpdateMergeSourceMarkers},
      {ID_MARKER_CHOPFILEINTOPIECES, &D::OnMarkerChopFile, &D::OnUpdateNeedMarkers},
  };
  return table;
}

bool CVexorDoc::OnCmdMsg(unsigned id) {
  if (id >= ID_UNDO_RECORD_FIRST && id <= ID_UNDO_RECORD_LAST) {
    OnUndoHistory(id);
    return true;
  }
  for (const DocCommand& command : GetCommandTable()) {
    if (command.id != id) continue;
    (this->*command.handler)();
    return true;
  }
  return false;
}

std::optional<CommandState> CVexorDoc::OnUpdateCmdUI(unsigned id) {
  if (id >= ID_UNDO_RECORD_FIRST && id <= ID_UNDO_RECORD_LAST) return CommandState{};
  for (const DocCommand& command : GetCommandTable()) {
    if (command.id != id) continue;
    CommandState state;
    if (command.update) (this->*command.update)(state);
    return state;
  }
  return std::nullopt;
}
