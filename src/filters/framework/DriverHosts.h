#pragma once
// What the processing driver (CProcessingDriver) needs of the document, the active wave view and
// the shell. The filter library sits below all three, so it declares these small interfaces and
// the libraries above implement them: the document (IDriverDocument), the view over its pane model
// (IDriverView) and the main frame (IDriverShell: the active view, the progress displays, the music
// library and the open Multi-Filter). The shell installs its implementation at start-up with
// SetDriverShell; without one the driver sees no view, no library and no Multi-Filter. The
// transport is the devices' ITransport (TransportInstance()).
//
// Every operation but the few every implementation must answer has a harmless default, so a fake
// overrides only what a test needs. Ready-made fakes: filters/framework/DriverFakes.h.
//
// Positions are byte offsets into a file's sample data.
#include <cstdint>
#include <string>

class CWaveBuffer;
class CFilterChain;
class IDriverDocument;

// Which pane the result of a run goes into (step 8 of RunFilter chooses).
enum class DriverPane { Source, Destination };

// The active wave view (CVexorView) as the driver uses it.
class IDriverView {
 public:
  virtual ~IDriverView() = default;

  // The document the view shows; never null for a live view.
  virtual IDriverDocument* GetDocument() = 0;
  // FastEdit: one pane; the result of a run replaces the range of the source.
  virtual bool IsSinglePane() const = 0;
  // The view shows the spectrogram (a run is refused in two-pane mode then).
  virtual bool IsSpectrogramShown() const { return false; }
  // The selection of the source pane (upper pane).
  virtual void GetSourceSelection(uint32_t* start, uint32_t* end) = 0;
  // Removes the play cursors of both panes (MovePlayCursor(-1)).
  virtual void RemovePlayCursors() {}
  // Closes an open destination buffer, sets the destination path of view and document, shows it.
  virtual void SetDestinationPath(const std::string& path) = 0;
  virtual std::string GetDestinationPath() const = 0;
  // The last result went into the source pane (single-pane) or the destination pane.
  virtual void SetResultInSourcePane(bool inSource) { (void)inSource; }

  // ---- showing a result (step 12), on the pane chosen in step 8
  virtual int AttachWave(DriverPane pane, CWaveBuffer* wave, int showSamples) {
    (void)pane, (void)wave, (void)showSamples;
    return 0;
  }
  // end 0: to the end of the file.
  virtual int BuildPeakFile(DriverPane pane, uint32_t start, uint32_t end) {
    (void)pane, (void)start, (void)end;
    return 0;
  }
  virtual void ReloadWave(DriverPane pane) { (void)pane; }
  virtual int LoadOverview(DriverPane pane) {
    (void)pane;
    return 0;
  }
  virtual void GetVisibleRange(DriverPane pane, uint32_t* start, uint32_t* end) {
    (void)pane;
    if (start) *start = 0;
    if (end) *end = 0;
  }
  virtual int SetVisibleRange(DriverPane pane, uint32_t start, uint32_t end) {
    (void)pane, (void)start, (void)end;
    return 0;
  }
  virtual uint32_t GetLength(DriverPane pane) {
    (void)pane;
    return 0;
  }
  // Clamped to the pane's length.
  virtual void SetSelectionEnd(DriverPane pane, uint32_t position) { (void)pane, (void)position; }
  virtual void Redraw(DriverPane pane) { (void)pane; }
  // Repaints the view's window.
  virtual void Invalidate() {}

  // ---- what the batch run asks: the source pane becomes the active pane and a range of it is
  // selected (end 0: to the end of the file), or the last `ms` milliseconds.
  virtual void SelectMs(double startMs, double endMs) { (void)startMs, (void)endMs; }
  virtual void SelectLastMs(double ms) { (void)ms; }
};

// The audio document (CVexorDoc) as the driver and the batch run use it.
class IDriverDocument {
 public:
  virtual ~IDriverDocument() = default;

  virtual CWaveBuffer* GetSourceWave() = 0;
  virtual CWaveBuffer* GetDestWave() = 0;
  // The document's own file.
  virtual std::string GetPathName() const = 0;
  // "" = no destination.
  virtual std::string GetDestPath() const = 0;
  virtual void SetDestPath(const std::string& path) = 0;
  // "Preview from here": a byte offset, 0 = none.
  virtual int64_t GetPreviewFrom() const { return 0; }
  // "S&ync files".
  virtual bool GetSyncMode() const { return false; }
  // FastEdit (SingleFileMode) of this document.
  virtual bool IsFastEdit() const { return false; }
  // The destination file was made by a run and not yet saved under a name of the user's.
  virtual bool GetDestMadeByRun() const { return false; }
  virtual void SetDestMadeByRun(bool made) { (void)made; }
  virtual bool IsModified() const { return false; }
  virtual void SetModifiedFlag(bool modified) { (void)modified; }
  // Redraws every view of the document.
  virtual void UpdateAllViews() {}

  // ---- the batch run's document operations
  // Lets SaveModified close while an operation is in progress.
  virtual void SetCloseDuringOperation(bool on) { (void)on; }
  // SaveModified, then close; false when it refused.
  virtual bool SaveAndClose() { return false; }
  // Silent gain normalisation of the active pane's file (or selection) to `targetDb`; true when done.
  virtual bool GainNormalize(double targetDb) {
    (void)targetDb;
    return false;
  }
  // Converts the active pane's file to the rate and word length, writing `output`; true when done.
  virtual bool ChangeSampleRate(int sampleRate, int bits, int dither, const std::string& output) {
    (void)sampleRate, (void)bits, (void)dither, (void)output;
    return false;
  }
  // The view that shows the document (null when none).
  virtual IDriverView* GetView() { return nullptr; }
};

// The main frame's part of a run.
class IDriverShell {
 public:
  virtual ~IDriverShell() = default;

  // The active MDI child's main wave view, or null.
  virtual IDriverView* GetActiveWaveView() { return nullptr; }

  // ---- progress: the modeless progress dialog (template 148): it follows g_ProcessPos over
  // `rangeBytes` from g_ProcessStart and its Cancel raises g_Abort.
  virtual void OpenProgressDialog(CWaveBuffer* source, int64_t rangeBytes) { (void)source, (void)rangeBytes; }
  virtual void CloseProgressDialog() {}

  // ---- the music library
  virtual bool IsLibraryOpen() const { return false; }
  // Full path of the track selected in the library's list, "" when none.
  virtual std::string GetSelectedTunePath() { return {}; }
  // Timer 1219 (100 ms) on the library's list: it shows the percentage done.
  virtual void StartLibraryProgress() {}
  virtual void StopLibraryProgress() {}

  // ---- the open Multi-Filter dialog: its chain (null when the dialog is not open), its Bypass
  // check box and the label a FastEdit result of a chain gets.
  virtual CFilterChain* GetMultiFilterChain() { return nullptr; }
  virtual int GetMultiFilterBypass() { return 0; }
  virtual void EnableMultiFilterControls(bool enable) { (void)enable; }

  // ---- documents: opens a path as a new document (as File Open does); false when it could not.
  virtual bool OpenDocumentFile(const std::string& path) {
    (void)path;
    return false;
  }
};

// The installed shell; a process-wide default (no view, no library, no Multi-Filter) until the
// application installs its own.
IDriverShell& DriverShell();
// Installs a shell (not owned; null restores the default). Returns the previous one.
IDriverShell* SetDriverShell(IDriverShell* shell);
