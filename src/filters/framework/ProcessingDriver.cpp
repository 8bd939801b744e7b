#include "filters/framework/ProcessingDriver.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "devices/RecordDialogInterface.h"
#include "filters/framework/DriverHosts.h"
#include "filters/framework/EditEngineHost.h"
#include "filters/framework/FilterChain.h"
#include "filters/framework/FilterDialogLink.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Pump.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/WorkingCopies.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"
#include "wave/WriteFailure.h"

using platform::IDNO;
using platform::IDYES;
using platform::MB_ICONEXCLAMATION;
using platform::MB_ICONQUESTION;
using platform::MB_ICONSTOP;
using platform::MB_OK;
using platform::MB_YESNO;

namespace {

constexpr int32_t kBufferSamples = 4096;
// The whole live stream: the range of a live run.
constexpr int64_t kLiveRangeEnd = 4294967292LL;
// "DriverTechnology" of the low-latency driver.
constexpr int kCreateNewFile = 1;
constexpr int kCreateAppend = 0;
constexpr int kCreateKeepData = 2;
constexpr auto kPlayoutPoll = std::chrono::milliseconds(2);

// What plays stops; a take stops as the recording window's Stop stops it, which finishes and
// counts it, so the next Rec goes on with it. Stopping only what plays would leave the input
// writing the take while the transport shows it stopped, and that Rec would open the take's file
// again under the running writer. A live run's recording is ended by the run's own end.
void StopPlayOrTake(ITransport* transport) {
  if (transport->GetState() == kTransportRecording && !transport->GetLiveMode()) {
    if (IRecordDialog* recorder = RecordDialogInstance()) {
      recorder->StopTransport();
      return;
    }
    transport->StopRecord();
  }
  transport->StopPlayback();
}

bool IsNoDestinationType(int type) {
  return type == kTypeNoisePrint || type == kTypeMarkSilence || type == kTypeWaveStats;
}

bool WritesDestination(int type, CFilterDialogLink* dialog) {
  if (IsNoDestinationType(type)) return false;
  CVxFilter* filter = dialog ? dialog->GetFilter() : nullptr;
  return !(filter && filter->IsAnalysisOnly());
}

int64_t BlockAlignOf(const CWaveBuffer* buffer) {
  WAVEFORMATEX f;
  buffer->GetFormat(&f);
  return std::max<int64_t>(1, static_cast<int64_t>(f.nChannels) * ((f.wBitsPerSample + 7) / 8));
}

int64_t RoundDown(int64_t position, int64_t align) { return position - position % align; }

void RemoveFileQuietly(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// A result file the run made, with the peak file a pane may have built for it while it was shown
// (a copy of the source starts the destination of a run over the end of a file in sync).
void RemoveWaveQuietly(const std::string& path) {
  if (path.empty()) return;
  RemoveFileQuietly(path);
  RemoveFileQuietly(GetPeakFileNameFor(path));
}

int StringBox(unsigned id, unsigned flags = MB_OK) { return platform::AfxMessageBox(id, flags); }

// The destination could not be written: the message names the file and the system's cause.
void ShowWriteFailure(const std::string& path, int error) {
  platform::AfxMessageBox(wave::WithWriteFailureNote(platform::LoadString(IDS_WAVE_ERR_WRITE), path, error));
}

}  // namespace

int OutputChannelsOfMode(int mode) { return (mode == 1 || mode == 3 || (mode >= 8 && mode <= 11)) ? 2 : 1; }

bool ModeNeedsStereo(int mode) { return mode != kModeMonoToMono && mode != kModeMonoToStereo; }

bool ChangesLength(int type) { return type == kTypePitch || type == kTypeStretch || type == kTypeSpeedChange; }

CProcessingDriver& ProcessingDriver() {
  static CProcessingDriver driver;
  return driver;
}

// ------------------------------------------------------------------------------------ RunFilter

int CProcessingDriver::RunFilter(int type, CFilterDialogLink* dialog, int preview, int channelMode) {
  ITransport* transport = TransportInstance();
  IDriverShell& shell = DriverShell();
  // Until ProcessFile says how the run went, it was not made: a refusal before it (a view the run
  // cannot go in, nothing to run over, a question declined) leaves no earlier result standing for
  // this run's.
  m_nLastResult = kDriverStartRefused;

  // 1. A run never starts over a preview or a recording: it stops that and the user runs again.
  if (transport) {
    const int state = transport->GetState();
    if (state == kTransportRecording || state == kTransportPlaying || state == kTransportPaused) {
      g_Abort = 1;
      StopPlayOrTake(transport);
      m_nLastResult = kDriverBusyOrSeek;
      return 0;
    }
  }

  // 2. Source and range.
  const bool live = transport && transport->GetLiveMode() != 0;
  IDriverView* view = live ? nullptr : shell.GetActiveWaveView();
  IDriverDocument* document = view ? view->GetDocument() : nullptr;
  if (view && !document) view = nullptr;
  CWaveBuffer* source = nullptr;
  std::unique_ptr<CWaveBuffer> librarySource;
  int64_t start = 0;
  int64_t end = 0;
  if (live) {
    source = transport->GetRecordBuffer();
    if (!source) return 0;
  } else if (view) {
    source = document->GetSourceWave();
    if (!source) return 0;
    if (const int64_t from = document->GetPreviewFrom(); from != 0) {
      start = from;
      end = source->GetDataSize();
    } else {
      uint32_t s = 0, e = 0;
      view->GetSourceSelection(&s, &e);
      start = s;
      end = e;
    }
    const int64_t align = BlockAlignOf(source);
    start = RoundDown(start, align);
    end = RoundDown(end, align);
    view->RemovePlayCursors();
    if (view->IsSpectrogramShown() && !view->IsSinglePane()) {
      StringBox(IDS_DRIVER_SPECTROGRAM_MODE);
      return 0;
    }
  } else {
    // Without a view only a preview of the music library's selected track is possible.
    if (!preview || !shell.IsLibraryOpen()) return 0;
    const std::string track = shell.GetSelectedTunePath();
    if (track.empty()) return 0;
    librarySource = std::make_unique<CWaveBuffer>(kBufferSamples, kBufferSamples);
    if (librarySource->Open(track, true) != 0) return 0;
    source = librarySource.get();
  }

  // 3. Types and filters that only analyse write nothing.
  const bool writes = WritesDestination(type, dialog);

  // 4.
  platform::BeginWaitCursor();
  platform::ShowStatusText("Filtering");
  auto finish = [&](int result) {
    if (librarySource) librarySource->Close();
    platform::ShowStatusText(platform::LoadString(IDS_READY));
    platform::EndWaitCursor();
    return result;
  };

  // 5. Destination path.
  std::string path;
  bool madeDocumentDestination = false;
  bool madeWorkingFile = false;
  const bool singlePane = view && view->IsSinglePane();
  if (live) {
    path = transport->GetOutputFileName();
  } else if (singlePane) {
    // FastEdit: the result goes to a working file and is queued as an edit of the source. A run that
    // writes nothing needs none.
    if (!preview && writes) {
      path = GetTempWaveName(source->GetFileName());
      if (path.empty()) return finish(0);
      madeWorkingFile = true;
    }
  } else if (view) {
    // A run that only analyses (sampling a sound or a noise print) needs no destination: it is
    // neither made nor asked about. Mark Silence writes nothing either but keeps the destination
    // path its marks are listed against.
    if (!preview && (writes || type == kTypeMarkSilence) && type != kTypeWaveStats && type != kTypeNoisePrint && type != kTypeNoisePrintAlias) {
      if (document->GetDestPath().empty()) {
        std::string temp = MakeTempWaveName();
        if (temp.empty()) return finish(0);
        if (start > 0 && document->GetSyncMode()) {
          if (StringBox(IDS_DRIVER_CREATE_DEST_QUESTION, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            RemoveWaveQuietly(temp);
            m_nLastResult = kDriverCancelled;
            return finish(0);
          }
          platform::ShowStatusText(platform::LoadString(IDS_DRIVER_COPYING_FILE));
          if (!EditEngine().CopyWaveFile(source->GetFileName(), temp)) {
            RemoveWaveQuietly(temp);
            return finish(0);
          }
        }
        document->SetDestPath(temp);
        document->SetDestMadeByRun(true);
        view->SetDestinationPath(temp);
        madeDocumentDestination = true;
      }
      path = view->GetDestinationPath();
    }
  }

  // 6. Channel mode.
  m_nChannelMode = channelMode != kModeAutomatic ? channelMode
                   : source->GetChannels() == 2  ? kModeStereoToStereo
                                                 : kModeMonoToMono;

  // 7. Range and selective filtering.
  bool selective = false;
  if (!live) {
    g_ProcessStart = start;
    g_ProcessEnd = end;
    selective = document && document->GetSyncMode() && !singlePane;
  }
  g_SelectiveFilter = selective ? 1 : 0;

  // 8.
  const bool showResult = view && writes && !preview && !live;
  const DriverPane pane = singlePane ? DriverPane::Source : DriverPane::Destination;
  // A run that fails, is refused or is cancelled before it changed anything leaves the document as
  // it was.
  const bool wasModified = document && document->IsModified();
  if (showResult) {
    document->SetModifiedFlag(true);
    view->SetResultInSourcePane(singlePane);
  }

  // 9.
  source->m_bLoop = GetGlobals().LoopPreview != 0;

  // 10. A Classic Edit run into a destination that was there before the run keeps that file until
  // the run completes.
  const bool keepDestination = showResult && !singlePane && !madeDocumentDestination && !path.empty();
  // A destination the user keeps (saved under a name, or opened) is asked about also when the run
  // writes only its range into it: that still writes over what the user saved.
  const bool usersDestination = keepDestination && !document->GetDestMadeByRun();
  int result = ProcessFile(source, path, preview, type, dialog, keepDestination, usersDestination);
  // A Classic Edit run cancelled part-way shows no half-written result: the destination it made
  // goes, one that was there before was never touched.
  if (result == kDriverDone && g_Abort && showResult && !singlePane) result = kDriverCancelled;
  m_nLastResult = result;

  // A run into a destination the user keeps wrote its result into that file itself: nothing of it
  // waits to be saved, so the document is as changed as it was before the run.
  if (result == kDriverDone && usersDestination) document->SetModifiedFlag(wasModified);

  // 11. A failed or cancelled run takes back the destination it made.
  if (result != kDriverDone) {
    if (showResult) document->SetModifiedFlag(wasModified);
    if (madeDocumentDestination) {
      RemoveWaveQuietly(path);
      document->SetDestPath("");
      document->SetDestMadeByRun(false);
      view->SetDestinationPath("");
    }
    if (madeWorkingFile) RemoveWaveQuietly(path);
    return finish(0);
  }

  // 12. Show the result.
  if (showResult) {
    const int64_t runStart = g_ProcessStart;
    const int64_t runEnd = g_ProcessEnd;
    if (document->IsFastEdit() && singlePane) {
      if (g_Abort) {
        RemoveWaveQuietly(path);
        document->SetModifiedFlag(wasModified);
        return finish(1);
      }
      if (m_nChannelMode != kModeMonoToMono && m_nChannelMode != kModeStereoToStereo) {
        // The channel count changed: the result becomes a document of its own.
        std::string moved = MakeUniqueFileName(source->GetFileName(), 1);
        if (!moved.empty() && EditEngine().RenameFile(path, moved, true) == 0) path = moved;
        shell.OpenDocumentFile(path);
        return finish(1);
      }
      uint32_t length = 0;
      CWaveBuffer probe(kBufferSamples, kBufferSamples);
      if (probe.GetWaveFileInfo(path, &length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr) != 0) {
        RemoveWaveQuietly(path);
        m_nLastResult = kDriverWriteFailed;
        return finish(0);
      }
      std::string label;
      if (type == kTypeMultiFilter && shell.GetMultiFilterChain())
        label = "Multifilter";
      else if (dialog && dialog->GetFilter())
        label = dialog->GetFilter()->GetDisplayName();
      bool refused = false;
      if (ChangesLength(type)) {
        refused = source->QueueFilterEdit(runStart, path, runEnd, label);
        if (!refused) {
          view->ReloadWave(pane);
          const uint32_t selectionEnd = static_cast<uint32_t>(runStart + length);
          view->SetSelectionEnd(pane, selectionEnd);
          uint32_t visibleStart = 0, visibleEnd = 0;
          view->GetVisibleRange(pane, &visibleStart, &visibleEnd);
          if (selectionEnd > visibleEnd) view->SetVisibleRange(pane, visibleStart, selectionEnd);
        }
      } else {
        const int64_t replaceEnd = length == runEnd - runStart ? runEnd : runStart + length;
        refused = source->QueueInterpolate(path, label, runStart, replaceEnd);
      }
      if (refused) {
        // The edit could not be queued: the source stays as it was and the result is dropped.
        RemoveWaveQuietly(path);
        m_nLastResult = kDriverStartRefused;
        return finish(0);
      }
    } else {
      platform::ShowStatusText(platform::LoadString(IDS_DRIVER_BUILDING_PEAKS));
      // The document's destination buffer takes the new result before the pane shows it.
      CWaveBuffer* result = document->GetDestWave();
      if (result) {
        result->Close();
        result->Open(path, false);
      }
      view->AttachWave(pane, result, 1);
      view->BuildPeakFile(pane, static_cast<uint32_t>(runStart), ChangesLength(type) ? 0 : static_cast<uint32_t>(runEnd));
    }
    view->LoadOverview(pane);
    uint32_t visibleStart = 0, visibleEnd = 0;
    view->GetVisibleRange(pane, &visibleStart, &visibleEnd);
    view->SetVisibleRange(pane, visibleStart, visibleEnd);
    view->Redraw(pane);
    document->UpdateAllViews();
    view->Invalidate();
  }

  // 13.
  return finish(1);
}

// ---------------------------------------------------------------------------------- ProcessFile

int CProcessingDriver::ProcessFile(CWaveBuffer* source, const std::string& path, int preview, int type,
                                   CFilterDialogLink* dialog, bool keepDestinationUntilDone, bool usersDestination) {
  // 1.
  auto destination = std::make_unique<CWaveBuffer>(kBufferSamples, kBufferSamples);
  m_bUseStatusProgress = GetGlobals().UseStatusProgress;
  IDriverShell& shell = DriverShell();
  bool libraryProgress = shell.IsLibraryOpen();
  ITransport* transport = TransportInstance();
  const bool live = transport && transport->GetLiveMode() != 0;

  // 2. One run at a time: a second request stops the first.
  g_Abort = 0;
  g_Clipped = 0;
  if (g_Busy) {
    g_Abort = 1;
    return kDriverBusyOrSeek;
  }
  if (!source) return kDriverCannotOpenSource;
  g_Busy = 1;

  bool progressShown = false;
  bool libraryTimer = false;
  // Where the samples go: the destination itself, or a file beside it that replaces it once the
  // run is complete (`keepDestinationUntilDone`).
  std::string target = path;
  platform::WorkingCopy runCopy;
  // 20. The end of every path from here on.
  auto end = [&](int result) {
    if (transport) {
      const int state = transport->GetState();
      if (state == kTransportRecording || state == kTransportPlaying) StopPlayOrTake(transport);
      if (live) {
        if (IRecordDialog* recorder = RecordDialogInstance())
          recorder->StopTransport();
        else
          transport->StopRecord();
        transport->SetState(kTransportStopped);
      }
    }
    platform::PumpMessages();
    if (progressShown) {
      if (m_bUseStatusProgress)
        platform::EndBusy();
      else
        shell.CloseProgressDialog();
    }
    if (libraryTimer) shell.StopLibraryProgress();
    source->Close();
    // Closing a writer that was not finished still writes its chunk sizes for what it holds.
    destination->Close();
    if (transport) transport->ReleasePlayBuffer();
    destination.reset();
    if (target != path) {
      std::error_code ec;
      if (result == kDriverDone && !g_Abort) {
        platform::SetSavedFileMode(target, path);
        std::filesystem::rename(target, path, ec);
      }
      if (result != kDriverDone || g_Abort || ec) RemoveFileQuietly(target);
      if (ec) {
        ShowWriteFailure(path, ec.value());
        result = kDriverWriteFailed;
      }
    }
    g_Busy = 0;
    return result;
  };

  bool destinationOpen = false;
  // 3.
  const bool writes = WritesDestination(type, dialog);

  // 4. Source.
  if (live) {
    g_ProcessStart = 0;
    g_ProcessEnd = kLiveRangeEnd;
    g_ProcessPos = 0;
  } else if (!source->m_bFastEdit && !source->IsOpen()) {
    if (source->Open(source->GetFileName(), true) != 0) {
      if (!g_Abort) StringBox(IDS_WAVE_CANNOT_READ);
      return end(kDriverCannotOpenSource);
    }
  }

  const bool selective = g_SelectiveFilter != 0;
  // 5. Overwrite question, for a file the user keeps (saved under a name, or opened) only: the
  // result an earlier run left in the program's own working file is written over without asking,
  // whether the run writes its range into it or the whole file. A file of the user's is asked about
  // also when it is empty (a saved result emptied behind the program's back): the user chose that
  // name, and only the user says what may replace it.
  std::error_code existsError;
  if (!live && !preview && !path.empty() && writes && usersDestination && std::filesystem::exists(path, existsError)) {
    const std::string text = "The destination file alreadys exists, do you want to overwrite " + path;
    if (platform::MessageBox(text, "File exists", MB_YESNO | MB_ICONQUESTION) == IDNO)
      return end(kDriverCancelled);
  }

  // 6. Channel check.
  const int mode = m_nChannelMode;
  const bool stereoSource = source->GetChannels() == 2;
  if (!stereoSource && ModeNeedsStereo(mode)) {
    StringBox(IDS_DRIVER_NEEDS_STEREO);
    return end(kDriverNeedsStereo);
  }
  if (stereoSource && !ModeNeedsStereo(mode)) {
    StringBox(IDS_DRIVER_NEEDS_MONO);
    return end(kDriverNeedsMono);
  }

  // 7. Range in whole frames and the output format.
  const int64_t align = BlockAlignOf(source);
  int64_t start = RoundDown(g_ProcessStart, align);
  int64_t stop = RoundDown(g_ProcessEnd, align);
  WAVEFORMATEX out;
  source->GetFormat(&out);
  out.nChannels = static_cast<uint16_t>(OutputChannelsOfMode(mode));
  const int bytes = (out.wBitsPerSample + 7) / 8;
  out.nBlockAlign = static_cast<uint16_t>(bytes * out.nChannels);
  out.nAvgBytesPerSec = static_cast<uint32_t>(bytes) * out.nSamplesPerSec * out.nChannels;

  // 8. Destination.
  bool extends = false;
  if (!path.empty() && writes) {
    const int createMode = live ? kCreateAppend : selective ? kCreateKeepData : kCreateNewFile;
    std::error_code exists;
    if (keepDestinationUntilDone && !live && !preview && std::filesystem::exists(path, exists)) {
      // A new private file beside the destination takes the run; selective filtering changes a
      // range of the destination, so it starts as a copy.
      const std::filesystem::path at(path);
      // Named after the destination (a name as long as the folder takes is shortened). Listed in the
      // journal of working copies while the run writes it: a run cut off by a kill leaves a part of
      // a result, which the next start removes.
      runCopy = platform::WorkingCopy::Create(at.parent_path(), "." + at.filename().string() + ".run", "");
      std::error_code copied;
      if (!runCopy.Empty() && selective)
        std::filesystem::copy_file(path, runCopy.Path(), std::filesystem::copy_options::overwrite_existing, copied);
      if (!runCopy.Empty() && !copied) {
        target = runCopy.Path();
      } else if (!runCopy.Empty()) {
        RemoveFileQuietly(runCopy.Path());
        runCopy = platform::WorkingCopy();
      }
    }
    const bool broadcast = source->IsBroadcastWave();
    if (broadcast) {
      destination->CreateFileIO(WAVE_DEST_BWF);
      if (BextChunk* bext = source->GetBext(); bext && !bext->Empty()) destination->SetBextChunk(*bext);
    }
    if (destination->Create(out, target, createMode, broadcast) != 0) {
      // A file the system would not let us make or write (a full disk, a failing one) is named with
      // the system's cause; only a file that is there and does not fit the run is "incompatible".
      if (const int error = destination->GetWriteError()) {
        if (target != path) RemoveFileQuietly(target);
        ShowWriteFailure(path, error);
      } else {
        StringBox(live ? IDS_DRIVER_LIVELOG_INCOMPATIBLE : IDS_DRIVER_DEST_INCOMPATIBLE);
      }
      return end(kDriverIncompatibleDest);
    }
    // A live run also plays what it logs (the sample writer logs while the transport says so).
    destination->m_nOpenMode = live ? WAVEBUF_WRITE_AND_PLAY : WAVEBUF_WRITE;
    destinationOpen = true;
  } else {
    destination->SetFormat(out);
    destination->m_pReadPtr = destination->m_pEndPtr = destination->m_pDataStart;
    destination->m_nOpenMode = WAVEBUF_PLAY;
  }

  // 9.
  if (destinationOpen) {
    libraryProgress = false;
    if (selective) {
      const int64_t existing = destination->GetDataSize();
      if (existing < start) {
        StringBox(IDS_DRIVER_CREATE_DEST_QUESTION, MB_OK);
        return end(kDriverDestTooShort);
      }
      if (existing < stop) extends = true;
      if (destination->Seek(start, 0) < 0) {
        platform::MessageBox(platform::LoadString(IDS_WAVE_ERR_SEEK), {}, MB_ICONSTOP);
        return end(kDriverBusyOrSeek);
      }
    }
    if (live) extends = true;
  }

  // 10.
  if (destination->BeginBufferedWrite() != 0) {
    platform::MessageBox("Unknown error", "Vexor", MB_ICONEXCLAMATION);
    return end(kDriverBufferedWriteFailed);
  }

  // 11. Range checks against the source.
  if (!live) {
    const int64_t length = source->GetDataSize();
    if (length <= start || source->Seek(start, 0) < 0) {
      platform::MessageBox(platform::LoadString(IDS_WAVE_ERR_SEEK), {}, MB_ICONSTOP);
      return end(kDriverBusyOrSeek);
    }
    if (stop == 0 || stop > length) stop = length;
    g_ProcessStart = start;
    g_ProcessEnd = stop;
    g_ProcessPos = start;
  }

  // 12. Progress.
  if (m_bUseStatusProgress) {
    platform::BeginStatusProgress(g_ProcessStart, g_ProcessEnd);
  } else if (libraryProgress) {
    shell.StartLibraryProgress();
    libraryTimer = true;
  } else {
    shell.OpenProgressDialog(source, g_ProcessEnd - g_ProcessStart);
  }
  progressShown = !libraryTimer;

  // 13. A preview (or a live run) streams to the sound device.
  if (live || (!destinationOpen && writes && transport && transport->GetState() != kTransportPlaying &&
               transport->GetState() != kTransportPaused) ||
      (!destinationOpen && writes && !transport)) {
    if (!transport ||
        transport->StartStreamPlayback(destination.get(), nullptr,
                                       static_cast<uint32_t>(g_ProcessEnd - g_ProcessStart)) != 0)
      return end(kDriverDone);
  }

  // 14.
  if (type == kTypePitch && selective) extends = true;

  int result = kDriverDone;
  bool writeFailed = false;
  CFilterChain* chain = type == kTypeMultiFilter ? shell.GetMultiFilterChain() : nullptr;
  if (chain) {
    // 15. The open Multi-Filter's chain runs in place of one filter.
    if (!chain->BuildLinks(source, destination.get())) {
      chain->FreeLinkBuffers(destination.get());
      return end(kDriverStartRefused);
    }
    chain->SetChainChannelBypass(g_LeftOnly, g_RightOnly);
    if (!chain->StartChain(shell.GetMultiFilterBypass())) {
      chain->FreeLinkBuffers(destination.get());
      return end(kDriverStartRefused);
    }
    // A block that could not be written fails the run; an abort ends it as a cancel.
    if (!chain->RunChainBlocks(source) && !g_Abort) writeFailed = true;
    chain->FinishChain();
    chain->FreeLinkBuffers(destination.get());
  } else {
    // 16. One filter.
    CVxFilter* filter = dialog ? dialog->GetFilter() : nullptr;
    if (!filter) {
      StringBox(IDS_NO_FILTER_SELECTED);
      return end(kDriverNoFilter);
    }
    const bool externallyOwned = filter->m_bExternallyOwned;
    filter->m_bExternallyOwned = false;
    filter->m_bLiveDisplay = 1;
    filter->SetChannelBypass(g_LeftOnly, g_RightOnly);
    // A filter that refuses to start (no plug-in loaded, no memory, no sample) has said why.
    if (filter->Start(source, destination.get()) == 0) {
      filter->m_bExternallyOwned = externallyOwned;
      return end(kDriverStartRefused);
    }
    const int lookBehind = std::max(0, filter->GetLookBehind());
    const int lookAhead = std::max(0, filter->GetLookAhead());
    if (!source->SetPreroll(lookBehind)) {
      filter->m_bExternallyOwned = externallyOwned;
      return end(kDriverNoFilter);
    }
    if (source->m_pAreaBase) std::fill(source->m_pAreaBase, source->m_pAreaEnd, 0);
    // Real history only when the whole of it lies inside the sample data: the look-behind counts
    // samples of every channel, the start is in bytes.
    if (lookBehind > 0 && start >= static_cast<int64_t>(lookBehind) * align && !filter->UseSilentHistory())
      source->ReadPreroll();
    destination->m_pReadPtr = destination->m_pEndPtr = destination->m_pDataStart;

    // 17. The block loop.
    for (;;) {
      source->m_nHistoryLength = lookBehind;
      source->m_nLookAhead = lookAhead;
      if (source->ReadNextBlock(nullptr, nullptr) != 0) break;
      if (filter->Process(source, destination.get()) == 0) {
        EnableDialogEditControls(dialog, true);
        writeFailed = true;
        break;
      }
    }
    if (!writeFailed) filter->Finish(source, destination.get());
    filter->m_bExternallyOwned = externallyOwned;
  }

  // 18. Close the destination: a failed write still leaves the file with its chunk sizes written.
  if (destinationOpen) {
    const int rc = destination->EndBufferedWrite(extends ? MMIO_DIRTY : 0);
    if (rc != 0 || writeFailed) {
      // The sizes cover what reached the disk (and grow only where samples went past the old end).
      destination->AscendChunks(0);
      ShowWriteFailure(path, destination->GetWriteError());
      result = kDriverWriteFailed;
    }
    destinationOpen = false;
    destination->Close();
  } else if (writeFailed) {
    result = kDriverWriteFailed;
  } else if (transport && writes && !g_Abort) {
    // The last partial block of a preview plays too; then the device is told that no more come,
    // so it plays all it holds (a ring that ran dry on the way still waits for its pre-roll) and
    // the wait below ends when that has been heard.
    if (destination->m_pEndPtr > destination->m_pDataStart) transport->QueueStreamBlock(destination.get());
    transport->EndStream();
  }
  if (result != kDriverDone) return end(result);

  // 19. Wait for the preview to play out.
  while (transport && transport->IsPlayingOrRecording()) {
    if (g_Abort) break;
    if (transport->PlaybackEnded() && GetGlobals().LoopPreview == 0) break;
    platform::PumpMessages();
    std::this_thread::sleep_for(kPlayoutPoll);
  }
  return end(kDriverDone);
}
