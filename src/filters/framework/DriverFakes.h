/*
 * Stands in for the application around the driver, so that a run can be followed through plain
 * data members. The fakes form a path: the shell hands out the view, the view its document, and
 * the document its two buffers. Constructing a view with a document links the two in both
 * directions, while the shell's view and chain are set by the test. Pointers between the fakes are
 * not owned, so the objects must outlive their use. Counters and lists only grow; a test that
 * makes several runs compares them with earlier values or clears them itself.
 */
#pragma once
// Fakes of the driver's hosts for tests of the driver, the batch run and the libraries that
// implement the hosts: a view over two in-memory panes, a document that owns its two wave
// buffers, a shell, a transport that keeps every streamed block, and an edit engine over plain
// file operations. Each records what it was asked; members are public so a test sets the answers.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "filters/framework/DriverHosts.h"
#include "filters/framework/EditEngineHost.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

// Declared ahead because the document points to its view, while the view's inline methods need the
// complete document.
class FakeDriverView;

// Setters only store their value and UpdateAllViews only counts, so a test can read back the last
// state the run left.
class FakeDriverDocument : public IDriverDocument {
 public:
  CWaveBuffer* GetSourceWave() override { return &source; }
  CWaveBuffer* GetDestWave() override { return &destination; }
  std::string GetPathName() const override { return pathName; }
  std::string GetDestPath() const override { return destPath; }
  void SetDestPath(const std::string& path) override { destPath = path; }
  int64_t GetPreviewFrom() const override { return previewFrom; }
  bool GetSyncMode() const override { return syncMode; }
  bool IsFastEdit() const override { return fastEdit; }
  bool GetDestMadeByRun() const override { return destMadeByRun; }
  void SetDestMadeByRun(bool made) override { destMadeByRun = made; }
  bool IsModified() const override { return modified; }
  void SetModifiedFlag(bool on) override { modified = on; }
  void UpdateAllViews() override { ++updateAllViews; }
  void SetCloseDuringOperation(bool on) override { closeDuringOperation = on; }
  // Closes both buffers and agrees whatever the modified flag says; a refusal to close needs a
  // derived fake.
  bool SaveAndClose() override {
    ++saveAndClose;
    source.Close();
    destination.Close();
    return true;
  }
  // Defined after FakeDriverView, since the conversion to IDriverView* needs the complete class.
  IDriverView* GetView() override;

  // Opens the source file as the document does.
  int Open(const std::string& path) {
    // Stored before the open, so the path is set even when Open reports a failure.
    pathName = path;
    return source.Open(path, true);
  }

  CWaveBuffer source{4096, 4096};
  CWaveBuffer destination{4096, 4096};
  std::string pathName;
  std::string destPath;
  int64_t previewFrom = 0;
  bool syncMode = false;
  bool fastEdit = false;
  bool destMadeByRun = false;
  bool modified = false;
  bool closeDuringOperation = false;
  int updateAllViews = 0;
  int saveAndClose = 0;
  // Set by the view's constructor; null until a view is made for this document.
  FakeDriverView* view = nullptr;
};

class FakeDriverView : public IDriverView {
 public:
  explicit FakeDriverView(FakeDriverDocument* doc = nullptr) : document(doc) {
    // A second view on the same document takes the place of the first in GetView, though both
    // still return the document.
    if (doc) doc->view = this;
  }
  IDriverDocument* GetDocument() override { return document; }
  bool IsSinglePane() const override { return singlePane; }
  bool IsSpectrogramShown() const override { return spectrogram; }
  // Both pointers are written without a test for null, so the caller must pass two valid ones.
  void GetSourceSelection(uint32_t* start, uint32_t* end) override {
    *start = selectionStart;
    *end = selectionEnd;
  }
  void RemovePlayCursors() override { ++playCursorsRemoved; }
  // Keeps the view's and the document's path equal and closes the old destination buffer first, so
  // it does not stay open on the former file. Calling the document's SetDestPath alone changes
  // only the document's copy.
  void SetDestinationPath(const std::string& path) override {
    destinationPath = path;
    if (document) {
      document->destination.Close();
      document->destPath = path;
    }
  }
  std::string GetDestinationPath() const override { return destinationPath; }
  void SetResultInSourcePane(bool inSource) override { resultInSource = inSource; }
  // A null wave is recorded as an empty path, so attached and attachedPaths stay the same length
  // and entry n of both belongs to the same call.
  int AttachWave(DriverPane pane, CWaveBuffer* wave, int) override {
    attached.push_back(pane);
    attachedPaths.push_back(wave ? wave->GetFileName() : std::string());
    return 0;
  }
  // The range is kept but not the pane; the builds of both panes share one list in call order.
  int BuildPeakFile(DriverPane, uint32_t start, uint32_t end) override {
    peakBuilds.push_back({start, end});
    return 0;
  }
  void ReloadWave(DriverPane) override { ++reloads; }
  void GetVisibleRange(DriverPane, uint32_t* start, uint32_t* end) override {
    *start = visibleStart;
    *end = visibleEnd;
  }
  // One range serves both panes, so a range set for the source is also what GetVisibleRange gives
  // for the destination.
  int SetVisibleRange(DriverPane, uint32_t start, uint32_t end) override {
    visibleStart = start;
    visibleEnd = end;
    return 0;
  }
  // Stored as given, without clamping to a length, so a test sees the exact position the caller
  // asked for.
  void SetSelectionEnd(DriverPane, uint32_t position) override { selectionEndSet = position; }
  void Redraw(DriverPane) override { ++redraws; }
  void Invalidate() override { ++invalidates; }
  void SelectMs(double startMs, double endMs) override { selections.push_back({startMs, endMs}); }
  // The -1 sets this kind of call apart: SelectLastMs(3000) is kept as (-1, 3000), SelectMs(0,
  // 3000) as (0, 3000).
  void SelectLastMs(double ms) override { selections.push_back({-1.0, ms}); }

  FakeDriverDocument* document = nullptr;
  bool singlePane = false;
  bool spectrogram = false;
  uint32_t selectionStart = 0;
  uint32_t selectionEnd = 0;
  std::string destinationPath;
  bool resultInSource = false;
  uint32_t visibleStart = 0;
  uint32_t visibleEnd = 0;
  uint32_t selectionEndSet = 0;
  int playCursorsRemoved = 0;
  int reloads = 0;
  int redraws = 0;
  int invalidates = 0;
  std::vector<DriverPane> attached;
  std::vector<std::string> attachedPaths;
  std::vector<std::pair<uint32_t, uint32_t>> peakBuilds;
  // SelectMs (start, end); SelectLastMs as (-1, ms).
  std::vector<std::pair<double, double>> selections;
};

// Must be inline: the definition stands in a header that several source files may include.
inline IDriverView* FakeDriverDocument::GetView() { return view; }

// Members left at their defaults answer like an application with no active view, no library and no
// Multi-Filter. The lists keep call order, so enabling the controls after disabling them leaves
// false, true in multiFilterControls.
class FakeDriverShell : public IDriverShell {
 public:
  IDriverView* GetActiveWaveView() override { return view; }
  void OpenProgressDialog(CWaveBuffer*, int64_t rangeBytes) override { progressOpened.push_back(rangeBytes); }
  void CloseProgressDialog() override { ++progressClosed; }
  bool IsLibraryOpen() const override { return libraryOpen; }
  std::string GetSelectedTunePath() override { return selectedTune; }
  void StartLibraryProgress() override { ++libraryTimerStarted; }
  void StopLibraryProgress() override { ++libraryTimerStopped; }
  CFilterChain* GetMultiFilterChain() override { return chain; }
  void EnableMultiFilterControls(bool enable) override { multiFilterControls.push_back(enable); }
  // Reports success without opening anything; openedDocuments is the only trace of the call.
  bool OpenDocumentFile(const std::string& path) override {
    openedDocuments.push_back(path);
    return true;
  }

  IDriverView* view = nullptr;
  bool libraryOpen = false;
  std::string selectedTune;
  CFilterChain* chain = nullptr;
  std::vector<int64_t> progressOpened;
  int progressClosed = 0;
  int libraryTimerStarted = 0;
  int libraryTimerStopped = 0;
  std::vector<std::string> openedDocuments;
  std::vector<bool> multiFilterControls;  // each EnableMultiFilterControls call
};

// A transport without a device: a stream "plays" by keeping its samples.
class FakeDriverTransport : public ITransport {
 public:
  int GetState() const override { return state; }
  int GetLiveMode() const override { return liveMode; }
  bool IsLiveRecording() const override { return liveRecording; }
  bool IsVoxOn() const override { return false; }
  bool IsRecordGateOpen() const override { return true; }
  // Hands out a plain pointer; the fake keeps ownership, so the pointer is valid only while
  // flashback is not replaced.
  IFlashback* GetFlashback() const override { return flashback.get(); }
  int QueueStreamBlock(CWaveBuffer* buffer) override {
    ++queuedBlocks;
    // Copies the samples, as the caller may refill its buffer for the next block. m_pEndPtr is one
    // past the last sample, so an empty block raises queuedBlocks but adds nothing to streamed.
    for (int32_t* p = buffer->m_pDataStart; p < buffer->m_pEndPtr; ++p) streamed.push_back(*p);
    return 1;
  }
  std::string GetOutputFileName() const override { return outputFileName; }
  int StartStreamPlayback(CWaveBuffer*, platform::HWND, uint32_t end) override {
    // Recorded before the result is chosen, so a start that fails is listed too. Here 0 means
    // started, and the state stays as it was until SetState is called.
    streamStarts.push_back(end);
    return startFails ? 1 : 0;
  }
  int StopPlayback() override {
    ++stops;
    state = kTransportStopped;
    return 0;
  }
  // Only counted; unlike StopPlayback it leaves the state alone.
  void StopRecord() override { ++recordStops; }
  void SetState(int s) override { state = s; }
  bool IsPlayingOrRecording() const override { return state == kTransportPlaying || state == kTransportRecording; }
  CWaveBuffer* GetRecordBuffer() const override { return recordBuffer; }

  int state = kTransportStopped;
  int liveMode = 0;
  bool liveRecording = false;
  bool startFails = false;
  std::string outputFileName;
  CWaveBuffer* recordBuffer = nullptr;
  std::unique_ptr<IFlashback> flashback;  // what the live hook hands over
  std::vector<int32_t> streamed;
  std::vector<uint32_t> streamStarts;
  int queuedBlocks = 0;
  int stops = 0;
  int recordStops = 0;
};

// Plain file operations in place of the document library's engine (no peak files, no questions).
class FakeEditEngine : public IEditEngine {
 public:
  bool CopyWaveFile(const std::string& source, const std::string& destination) override {
    std::error_code ec;
    // The error_code overload reports a missing source or an unwritable target as false instead of
    // throwing.
    std::filesystem::copy_file(source, destination, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
  }
  int RenameFile(const std::string& from, const std::string& to, bool) override {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    // 0 is success here, the reverse of the bool methods beside it.
    return ec ? 1 : 0;
  }
  bool MoveWaveFile(const std::string& source, std::string& target, bool ask) override {
    // Logged before the rename, so failed moves are listed too; moves and asks grow together, one
    // entry per call. The target is never changed, although it is passed by reference.
    moves.push_back({source, target});
    asks.push_back(ask);
    return RenameFile(source, target, false) == 0;
  }
  std::vector<std::pair<std::string, std::string>> moves;
  std::vector<bool> asks;
};
