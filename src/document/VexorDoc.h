#pragma once
// CVexorDoc: the audio document. It owns the recording as a source wave buffer (the file the user
// opened) and a destination wave buffer (the last filter result, shown in the lower pane), the
// Classic Edit undo stack and, through the source buffer, the FastEdit cut list. Its commands are
// plain methods registered with their ids in one table (GetCommandTable), so the shell's menus and
// accelerators and the tests drive the same entry points.
//
// The edit target (the pane and buffer an edit command acts on): the source pane and buffer when
// the source pane is active; otherwise the lower pane with the destination buffer, except that
// outside FastEdit mode, while the lower pane shows an analysis display of the source, the source
// buffer.
//
// Files: a destination path equal to the source path is never deleted or moved as a destination,
// and the analysis display of the source is a flag, never a destination path aliasing the source.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/TuneRecord.h"
#include "document/CutList.h"
#include "document/Undo.h"
#include "wave/WaveBuffer.h"

class IVexorView;
class IWavePane;
struct SaveWaveChoice;
struct SampleRateChoice;
struct CrossfadeValues;
struct PasteMixLevels;
class ICrossfadeRunObserver;

// What an update handler answers for one command.
struct CommandState {
  bool enabled = true;
  std::optional<bool> checked;
  std::string reason;  // why a greyed command is greyed ("" when it needs no words)
};

class CVexorDoc;
struct DocCommand {
  unsigned id;
  void (CVexorDoc::*handler)();
  // null: always enabled, no check mark
  void (CVexorDoc::*update)(CommandState& state);
};

// The edit target of a command.
struct EditTarget {
  IWavePane* pane = nullptr;
  CWaveBuffer* buffer = nullptr;
  std::string path;
  bool sourcePane = true;
};

// True (the user told) when a window other than `except`'s shows `path`, any window when `except`
// is null: a command never writes a file at a name the user picked while a window shows that file,
// or the window would hold a sound other than its file's with no "*" and nothing to undo.
bool RefuseFileShownInAWindow(const std::string& path, const CVexorDoc* except);

class CVexorDoc : public IUndoTarget {
 public:
  CVexorDoc();
  ~CVexorDoc() override;
  CVexorDoc(const CVexorDoc&) = delete;
  CVexorDoc& operator=(const CVexorDoc&) = delete;

  // ---- members, in order
  CWaveBuffer m_SourceWave{4096, 4096};
  CWaveBuffer m_DestWave{4096, 4096};
  // 1 while the destination file is a fresh result the user has not saved under a name of their own.
  int32_t m_bDestUnsaved = 0;
  CUndo m_Undo{*this};  // depth "MaxUndoLevs"
  // Byte offset "Preview from here" hands the processing driver; 0 = none.
  int32_t m_nPreviewFrom = 0;
  std::string m_strDestPath;
  // What the status bar says once the document is open (a file shorter than its header says).
  std::string m_strOpenNotice;
  int32_t m_bSyncScroll = 1;
  int32_t m_bLoopPlay = 0;
  int32_t m_nPhaseView = 0;
  bool m_bFastEdit = true;
  // Set by the batch run: SaveModified closes although the frame is busy.
  int32_t m_bCloseDuringOperation = 0;
  // The lower pane shows an analysis display of the source (Classic Edit).
  bool m_bAnalysisOfSource = false;
  // The destination set aside while the analysis display has the lower pane ("" when none): it
  // comes back when the display goes, so it is still in use.
  const std::string& DestinationBehindAnalysis() const { return m_strDestBehindAnalysis; }
  // True when `path` is the file this document writes its results into: the destination, or the
  // one set aside behind an analysis display. An edit or a run rewrites it in place, so no other
  // window may hold it as its source or its destination.
  bool HoldsAsDestination(const std::string& path) const;
  // The working file a new recording was made in ("" for a document opened on a file).
  const std::string& NewRecordingFile() const { return m_strNewRecording; }
  // The tags of the FLAC, Ogg Vorbis or MP3 file the recording was converted from when it opened
  // (empty for a wave file): a save in one of those formats starts its tag fields from them.
  TuneRecord m_StoredTags;

  // ---- the class library's document state
  bool IsModified() const { return m_bModified; }
  // Every edit sets it: the other windows on the document are told (DocumentChanged). Clearing it
  // (an open or a save) remembers the edit history's state, so that undoing back to it clears it
  // again.
  void SetModifiedFlag(bool modified = true);
  const std::string& GetPathName() const { return m_strPathName; }
  void SetPathName(const std::string& path) { m_strPathName = path; }
  // The view that shows this document (not owned); null when none.
  void SetView(IVexorView* view) { m_pView = view; }
  IVexorView* GetView() const { return m_pView; }

  // ---- life
  bool OnOpenDocument(const std::string& path);
  // A new empty recording: an empty wave file of the format in the temporary folder ("Untitled<n>.wav"),
  // opened like any file. Until it is saved under a name of the user's, saving asks for a name and
  // closing with changes asks to save; the working file goes with the document. False (nothing
  // made) when the file cannot be written; the message names it.
  bool OnNewDocument(const WAVEFORMATEX& format);
  // The document still shows the working file of a new recording (never saved under a name).
  bool IsNewRecording() const;
  // Where a new recording or a recovered take is offered to be kept: a free name in the folder the
  // user last worked in, never a working file's.
  std::string NameOfItsOwn() const;
  // The document shows a take a killed instance held, recovered at start: like a new recording it
  // is the user's only copy, so closing it asks whether to save it, and its file goes with it.
  void AdoptRecoveredRecording();
  // Reopening in the other edit mode (FastEdit Mode) closes the document and opens its file again. A
  // new recording or a recovered take has no file of the user's to open: its working file goes over
  // to the reopened document, with the sound it holds.
  struct CarriedRecording {
    std::string path;
    bool unsaved = false;  // it holds sound the user has not saved: the reopened document asks on closing
    bool recovered = false;
  };
  // SaveModified before reopening: the same questions, except that a new recording is not asked
  // about, since its sound goes with it; a FastEdit session's queued edits are written into its
  // working file, the session ending with the close. False: the document stays open as it was (a
  // question was cancelled, or the working file could not be written and the message said why).
  bool SaveModifiedToReopen();
  // Once it agreed: the new recording's working file, which closing this document no longer deletes
  // (nullopt for a document on a file of the user's).
  std::optional<CarriedRecording> HandOverNewRecording();
  // The document reopened on that working file takes it over as its new recording.
  void TakeOverNewRecording(const CarriedRecording& carried);
  void OnCloseDocument();
  // TRUE: the document may close. QueryClose, then FinishClose.
  bool SaveModified();
  // Closing together with other documents (the program's exit): asks what SaveModified asks and
  // saves what the user keeps, but what a No gives up (a result, a FastEdit session) is only
  // dropped by FinishClose, once every document agreed. False: the user cancelled.
  bool QueryClose();
  // The close goes ahead: drops what the answers gave up. The caller closes the document next.
  void FinishClose();
  // Another document's Cancel keeps the program open: the answers are forgotten, and this document
  // stays as it was (what a Yes saved stays saved).
  void CancelClose();
  // SaveModified, then close (batch editor, edit detector).
  bool SaveAndClose();

  // ---- edit target and refresh
  EditTarget GetEditTarget();
  void RefreshEditedPane(bool reload) override;
  bool PlayRange(CWaveBuffer& buffer, uint32_t start, uint32_t end);
  void SelectHistoryEdit(int index) override;
  void DeleteHistoryEdits(int index) override;
  // Shows (or hides) the analysis display; 0 when a save question was refused.
  int SetDisplayMode(bool show, bool histogram);
  // Undoes step `index` of the undo stack (FastEdit: drops the latest queued edit).
  void UndoAt(int index);
  // How many edits Undo can take back now: the queued edits of a FastEdit session, else the steps
  // of the undo stack.
  int UndoableEdits() const;
  // Classic Edit: the undo steps of a file the window no longer holds (a destination it let go of)
  // go; their undo would write into a file the window does not show, perhaps another window's.
  void ForgetEditsOfFilesLetGo();
  // Classic Edit: an edit whose old bytes could not be kept for Undo asks whether to go on; true
  // when the user goes on, and no undo then leads back past it.
  bool GoOnWithoutUndo();
  // Whether a pane of the document holds a sample (a new recording holds none until something is
  // recorded or pasted into it), and what a play command greyed for that says.
  bool HoldsSound() const;
  static constexpr const char* kHoldsNoSoundReason = "The recording holds no sound to play";
  static constexpr const char* kPausedAlreadyReason = "Paused already: Play goes on";
  // Why Make Destination the Source is greyed while the destination is the window's own source.
  static constexpr const char* kDestinationIsSourceReason =
      "The destination is this window's source file already";
  // What Open Destination says when the file chosen is the window's own source.
  static constexpr const char* kSourceAsDestinationText =
      "The file chosen is this window's source: the destination is a file of its own. Open another file as "
      "the destination.";
  // Why the commands that paste the clipboard's sound are greyed.
  static constexpr const char* kNothingCopiedReason = "Nothing is on the clipboard: copy a selection first";
  static constexpr const char* kClipboardEmptyCopyReason =
      "The clipboard holds no sound: the last Copy took none. Copy a selection first";
  // What Snap Selection to Zero Crossing says when neither end of the selection moves.
  static constexpr const char* kSnapStaysText =
      "The selection stays: each end lies on zero already or has no zero crossing within 0.1 s after it";
  // What Normalize says when it leaves every sample as it is: the selection is silent, or its peak
  // stands at the level asked for (in dB) already.
  static constexpr const char* kNormalizeSilentText = "The selection is silent: there is no peak to raise";
  static constexpr const char* kNormalizeAtPeakFormat = "The peak is already at %.1f dB: no sample changes";
  static std::string NormalizeAtPeakText(double level);

  // ---- IUndoTarget
  std::string GetUndoFilePath() override;
  bool IsSourcePaneActive() override;
  bool IsFastEdit() override { return m_bFastEdit; }
  void ShiftMarkersForInsert(bool sourcePane, int64_t position, int64_t length) override;
  void RemoveMarkersForCut(bool sourcePane, int64_t start, int64_t end) override;
  void ReloadWave(bool sourcePane) override;
  void RebuildPeakFile(bool sourcePane, bool toEndOfFile) override;
  bool GetPaneSelection(bool sourcePane, uint32_t* start, uint32_t* end) override;
  void SetPaneSelection(bool sourcePane, uint32_t start, uint32_t end) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;

  // ---- clipboard
  // The file to paste and its data length, converted to the target's channel count. *converted is
  // set when the path is a converted copy that the caller owns.
  bool GetClipboardWave(std::string& clipPath, uint32_t& clipLength, int targetChannels, bool* converted = nullptr);

  // ---- save
  // True when the file was written (a cancelled dialog or a refusal is false). `becomeSaved`: a
  // wave file written under another name becomes this document's file (BecomeSavedFile).
  bool DoSaveAs(bool becomeSaved);

  // ---- command handlers
  void OnFileSaveAs();
  void OnFileSave() { OnFileSaveAs(); }
  void OnFileSaveSourceAs();
  void OnFileSaveSource();
  void OnFileClose();
  void OnFileOpenDestination();
  void OnFileCloseDestination();
  void OnFileMakeDestinationTheSource();
  void OnPlayFile();
  void OnPauseFile();
  void OnStopFile();
  void OnRewindFile();
  void OnFastForward();
  void OnFastForwardToEnd();
  void OnZoomIn();
  void OnZoomOut();
  void OnZoomInX2();
  void OnViewSync();
  void OnDeleteFiles();
  void OnEditCopy();
  void OnEditPaste();
  void OnEditCut();
  void OnEditMute();
  void OnEditFadeIn();
  void OnEditFadeOut();
  void OnEditGainChange();
  // The fade dialog's OK: the engine's gain curve `action` (1 linear, 2 and 3 logarithmic rise and
  // fall, 11 the envelope in dB) with g0..g3 over the edit target's selection. Classic Edit: in
  // place with an undo step; FastEdit: a queued paste-over. True when the selection was changed.
  bool ApplyGainEnvelope(int action, double g0, double g1, double g2, double g3, double x2 = 1.0 / 3,
                         double x3 = 2.0 / 3);
  void OnEditUndo();
  void OnUndoLastEdit() { OnEditUndo(); }
  void OnUndoHistory(unsigned id);
  void OnNudgeEndLeft();
  void OnNudgeEndRight();
  void OnNudgeStartLeft();
  void OnNudgeStartRight();
  void OnEditSelectAll();
  void OnSnapToZeroCrossing();
  void OnPageForward();
  void OnPageBack();
  void OnSelectDestPane();
  void OnSelectSourcePane();
  void OnZoomOutX2();
  void OnPlayStop();
  void OnPause();
  void OnSkipBack();
  void OnPlayLooped();
  void OnPreviewFromHere();
  void OnViewSpectrogram();
  void OnViewHistogram();
  void OnViewPhase();
  void OnCloseAnalysisDisplay();
  void OnMarkSilence();
  void OnViewFileinfo();
  // The wave header editor rewrote the format of the file `wave` reads: the buffer and its pane
  // read it again, so that the document shows, plays and saves the file as its new header reads.
  // A FastEdit document with queued edits keeps them on the old reading, marked as unsaved.
  void ReloadRewrittenHeader(bool source);

  // ---- paste, insert, silence, bleep, interpolate, crossfade
  void OnEditPasteMix();
  void OnEditInsert() { InsertClipboardAt(-1); }
  void OnPasteAtEnd();
  void OnPasteAtStart() { InsertClipboardAt(0); }
  void OnEditPasteAsNewFile();
  void OnPasteSilence();
  void OnEditPasteBleep();
  void OnEditInterpolate();
  void OnInterpolateLeft() { Interpolate(7, 1, 0, 100); }
  void OnInterpolateRight() { Interpolate(7, 2, 0, 100); }
  void OnInterpolatePrediction();
  void OnEditCrossfade();
  void OnFileCrossfade();
  // Inserts the clipboard wave into the edit target at a byte position (-1: the selection start);
  // true when it was inserted.
  bool InsertClipboardAt(int64_t position);
  // Copies a wave file and its peak file to `to` (1 when copied). When `from` is this document's
  // fresh destination, the copy takes its place: the old file goes and the unsaved flag clears.
  int SaveFileAs(const std::string& from, const std::string& to);
  // Rebuilds the selection of the edit target from its surroundings (methods 5 linear prediction,
  // 7 and 11 sinusoidal; channels 0 both, 1 left, 2 right). True when it was done.
  bool Interpolate(int method, int channelMode, int parameter1, int parameter2);
  // The crossfade dialog's "Do Crossfade" with its five values (see Crossfade.h).
  int RunCrossfade(bool fileMode, const CrossfadeValues& values, bool preview, ICrossfadeRunObserver* observer);

  // ---- gain normalisation, reverse, sample rate, clone
  void OnGainNormalize() { GainNormalize(false, false, 0.0); }
  void OnGainNormalizeScaling() { GainNormalize(true, false, 0.0); }
  // Scales the target's selection so that its peak reaches `level` dB of full scale. Silent (the
  // batch run): no dialog, no question, no undo step. True when the file was scaled.
  bool GainNormalize(bool showDialog, bool silent, double level);
  void OnEffectsReverse();
  void OnEditChangeSampleRate();
  // The batch run's form: no dialog, "Master Quality", the peak file moved along, nothing opened.
  bool ChangeSampleRate(int rate, int bits, int dither, const std::string& destination);
  void OnFileCloneSource();

  // ---- markers and chop
  void OnMarkerAddMarker();
  void OnAddMarkerHere();
  void OnDropMarker();
  void OnDeleteMarker();
  void OnClearAllMarkers();
  void OnClearMarkersInSelection();
  void OnMarkerLabelMarker();
  // Goes to the next (+1) or previous (-1) marker of the active pane, wrapping round.
  void GotoMarker(int direction);
  void OnGotoNextMarker() { GotoMarker(1); }
  void OnGotoPreviousMarker() { GotoMarker(-1); }
  void OnMarkerRenumber();
  void OnHighlightMarkedArea();
  void OnViewZoomToMarkers();
  void OnMarkerQuantize();
  void OnMergeSourceMarkers();
  void OnMarkerChopFile();

  // ---- update handlers
  void OnUpdateFileSaveAs(CommandState& state);
  void OnUpdateFileSaveSource(CommandState& state);
  void OnUpdateFileOpenDestination(CommandState& state);
  void OnUpdateDestinationCommand(CommandState& state);
  void OnUpdateMakeDestinationTheSource(CommandState& state);
  void OnUpdatePlayFile(CommandState& state);
  void OnUpdatePlayStop(CommandState& state);
  void OnUpdatePauseFile(CommandState& state);
  void OnUpdateRewindFile(CommandState& state);
  void OnUpdateFastForward(CommandState& state);
  void OnUpdateViewSync(CommandState& state);
  void OnUpdateUndoLastEdit(CommandState& state);
  void OnUpdatePlayLooped(CommandState& state);
  void OnUpdateViewSpectrogram(CommandState& state);
  void OnUpdateViewHistogram(CommandState& state);
  void OnUpdateViewPhase(CommandState& state);
  void OnUpdateClipboardWave(CommandState& state);
  void OnUpdatePasteSilence(CommandState& state);
  void OnUpdateFileCrossfade(CommandState& state);
  void OnUpdateCloneSource(CommandState& state);
  void OnUpdateNeedMarkers(CommandState& state);
  void OnUpdateZoomToMarkers(CommandState& state);
  // A command of the edit target's selected sound (Bleep, Copy, Cut), greyed when `acts` says it
  // would take none, with the reason: no sound in the pane at all, or none selected ("to <verb>").
  void UpdateSelectionCommand(CommandState& state, bool (*acts)(IWavePane& pane), const char* verb);
  void OnUpdateBleep(CommandState& state);
  void OnUpdateInterpolate(CommandState& state);
  void OnUpdateEditOfFile(CommandState& state);
  void OnUpdateEditCopy(CommandState& state);
  void OnUpdateEditCut(CommandState& state);
  void OnUpdateDeleteMarker(CommandState& state);
  void OnUpdatePreviewFromHere(CommandState& state);
  bool MarkerAtContextPoint(IWavePane& pane, int index) const;
  void OnUpdatePageForward(CommandState& state);
  void OnUpdatePageBack(CommandState& state);
  void OnUpdateSelectSourcePane(CommandState& state);
  void OnUpdateSelectDestPane(CommandState& state);
  void OnUpdateCloseAnalysisDisplay(CommandState& state);
  void OnUpdateMergeSourceMarkers(CommandState& state);

  // ---- the command table
  static const std::vector<DocCommand>& GetCommandTable();
  // Runs the command of `id` (the undo-history range included): false when the document has none.
  bool OnCmdMsg(unsigned id);
  // The state of the command of `id`; nullopt when the document has no such command.
  std::optional<CommandState> OnUpdateCmdUI(unsigned id);

 private:
  IWavePane* SourcePane() const;
  IWavePane* DestPane() const;
  // The source pane when it is active, else the destination pane.
  IWavePane* ActivePane() const;
  // Gives the target's buffer the target's path when no pane has opened it yet.
  void BindTargetBuffer(const EditTarget& target);
  bool FrameBusy() const;
  // Builds the peak file of a recording that has none, or an outdated one, with the host's progress
  // window; false when the user cancelled it (the recording is then not opened).
  bool BuildOutlineOnOpen(const std::string& path);
  bool RefuseWhenBusy();
  // True (the user told) when `path` is the file of another window: it is never this document's
  // destination, since an edit or a run into the destination rewrites it in place and that window's
  // sound would change without its "*" or an undo of its own. A command that writes a new file of
  // its own (Paste as New File) counts this window's files too: writing there would change this
  // window's sound behind its back just the same.
  bool RefuseFileOpenElsewhere(const std::string& path, bool countThisWindow = false);
  // Drops the destination: path "", source pane active, views repainted.
  void DropDestination();
  void SetDestinationShown(const std::string& path);
  // Deletes the fresh destination file and its peak file (never the source).
  void DeleteDestinationFiles();
  // A destination a run made that was never saved is a working file: it goes when the document
  // lets go of it (another destination, Close Destination, the window closing).
  void DiscardUnsavedDestination();
  // Deletes the result set aside behind the analysis display when it was a run's unsaved result.
  void DiscardDestinationBehindAnalysis();
  // Before the destination is dropped or replaced: an unsaved result is asked about (false: the
  // user cancelled) and, unless saved, deleted.
  bool LetGoOfDestination();
  void UpdateAllViews();
  void SetLastPath(const std::string& path);
  // After a Save As of the source: the document is the saved file from now on, shown under its
  // name; a FastEdit session's edits are in that file, so the session ends unmodified.
  // `sameLayout`: the file holds the source's samples byte for byte (no word-length conversion),
  // so Classic Edit undo steps still apply to it.
  void BecomeSavedFile(const std::string& path, bool sameLayout);
  // Adds an undo step; false when the user declined to go on without one. *saved tells whether a
  // step was recorded.
  bool AddUndoStep(int32_t action, uint32_t start, uint32_t end, bool* saved = nullptr);
  // Puts back and drops the newest step (an edit that failed or was cancelled half way).
  void RevertNewestStep();
  // Classic Edit: writes `source` over [start, end) of the target file in place under an undo step
  // of `action`: mixed in at `levels` (the source's, the file's), or copied as it is without them;
  // deletes `scratch` (the command's own file, may be ""). A write that fails, at once or part way,
  // has told the user why (one message naming the file and the cause); what it wrote goes back
  // through the step, which goes too, and the document stays unmodified. When the user goes on
  // without a step, the write goes into a copy of the file that replaces it only when whole. False
  // when the user would not go on without a step: nothing was written.
  bool OverwriteUnderUndo(const EditTarget& target, int32_t action, const std::string& source, uint32_t start,
                          uint32_t end, const PasteMixLevels* levels, const std::string& scratch);
  // The file is again what was opened or last saved: the edits since were all undone, and no
  // fresh filter result waits to be saved.
  bool AtSavedState() const;
  bool WorkingFileUnsaved() const { return m_bWorkingFileUnsaved && IsNewRecording(); }
  void RememberSavedState();
  CCutList::StreamMark CurrentStreamMark() const;
  // Shows again the destination the analysis display of the source stood in front of.
  void RestoreDestinationBehindAnalysis();
  // After an undo, a pick in the history, or a fresh result dropped or saved under a name of its
  // own: modified unless the document is back at its opened or saved state.
  void MarkModifiedUnlessSaved() { SetModifiedFlag(!AtSavedState()); }
  // The resample into a working file and its move to `destination` shared by both forms.
  bool ConvertSampleRate(const SampleRateChoice& choice, bool moveStalePeakFile);
  // The ending of the marker commands that only repaint: the active pane, and the other pane while
  // it shows an analysis display of the source.
  void RedrawMarkerPanes();
  // The paste-mode and file-mode halves of the crossfade run.
  bool CrossfadeIntoTarget(const CrossfadeValues& values, int64_t* start, int64_t* clipLength);
  bool CrossfadeFiles(const CrossfadeValues& values, bool preview);
  // Save As branches.
  bool SaveAsWave(const SaveWaveChoice& choice, bool becomeSaved);
  bool SaveAsEncoded(const SaveWaveChoice& choice);
  // Writes the source (its edited stream in FastEdit mode) into `path` in the chosen word length,
  // through a working file beside it that replaces it only after success.
  bool ConvertIntoPath(const std::string& path, int bits, int dither, int formatTag);

  bool m_bModified = false;
  std::string m_strPathName;
  IVexorView* m_pView = nullptr;
  // The working file a new recording was made in ("" for a document opened on a file).
  std::string m_strNewRecording;
  bool m_bRecoveredRecording = false;
  // The new recording's working file was taken over holding sound the user never saved: no state of
  // this document is a saved one, so closing it always asks.
  bool m_bWorkingFileUnsaved = false;
  // SaveModifiedToReopen's questions are under way.
  bool m_bReopening = false;
  // What QueryClose's answers leave to FinishClose: the unattended end's keeping of unsaved work,
  // the fresh result the user declined, and the FastEdit session to close (kept or not).
  bool m_bCloseUnattended = false;
  bool m_bCloseDropsDestination = false;
  std::optional<bool> m_closeCutListKeep;
  // Why earlier edits can no longer be undone: they were saved into another file ("" otherwise).
  std::string m_strUndoGoneReason;
  // The edit history when the document was last opened or saved: the undo stack's mark (Classic
  // Edit) and the history entry the stream was at (FastEdit).
  CUndo::StateMark m_SavedUndoMark;
  // The destination shown before the analysis display of the source took the lower pane, and
  // whether it was a run's result nobody saved (a working file that goes when it is let go of).
  std::string m_strDestBehindAnalysis;
  bool m_bDestBehindAnalysisUnsaved = false;
  CCutList::StreamMark m_SavedStreamMark;
};
