// Gain Normalize, Reverse, Change Sample Rate/Resolution and Clone Source of the audio document.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "document/CutList.h"
#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "document/VexorDocCommon.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "document/WaveUtils.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"

namespace fs = std::filesystem;
using namespace vexordoc;

namespace {

// Above this many bytes the user chooses whether the gain change keeps an undo copy.
constexpr int64_t kNormalizeUndoQuestionBytes = 5000000;
// Gains inside (0.98, 1.02) change the level by less than 0.2 dB.
constexpr double kSmallGainLow = 0.98;
constexpr double kSmallGainHigh = 1.02;
constexpr int kCurveLinear = 1;
constexpr int kMasterQuality = 2;

// The peak file of the whole target when no pane builds it (the batch run's documents): the
// markers in its header are kept.
void BuildWholePeakFile(CWaveBuffer& buffer) {
  if (GetGlobals().DontUsePeakFile != 0) return;
  MarkerSlot markers[kMaxMarkers];
  int count = 0;
  buffer.ReadMarkers(markers, &count);
  CPeakFile peaks;
  peaks.BuildFromBuffer(buffer, 0, 0, markers, std::clamp(count, 0, kMaxMarkers));
}

}  // namespace

// ---------------------------------------------------------------- Gain Normalize

std::string CVexorDoc::NormalizeAtPeakText(double level) {
  char text[96];
  std::snprintf(text, sizeof text, kNormalizeAtPeakFormat, level);
  return text;
}

bool CVexorDoc::GainNormalize(bool showDialog, bool silent, double level) {
  const EditTarget target = GetEditTarget();
  if (!target.buffer) return false;
  if (!target.sourcePane && target.path.empty()) {
    platform::AfxMessageBox(IDS_NORMALIZE_DEST_EMPTY, platform::MB_OK);
    return false;
  }
  BindTargetBuffer(target);
  CWaveBuffer& buffer = *target.buffer;
  if (!silent) {
    if (showDialog) {
      const std::optional<double> chosen = DocumentHost().ShowNormalizeDialog();
      if (!chosen) return false;
      level = *chosen;
    } else {
      const unsigned question = target.sourcePane ? IDS_NORMALIZE_SOURCE_QUESTION : IDS_NORMALIZE_DEST_QUESTION;
      if (platform::AfxMessageBox(question, platform::MB_YESNO) != platform::IDYES) return false;
      level = 0.0;
    }
  }
  int64_t start = 0, end = 0;
  if (target.pane) {
    start = target.pane->GetSelectionStart();
    end = target.pane->GetSelectionEnd();
  } else {
    CWaveBuffer reader(64, 64);
    if (reader.Open(target.path, true) == 0) end = reader.GetDataSize();
    if (m_bFastEdit) end = buffer.GetDataSize();
  }
  if (end <= start) return false;
  bool keepUndo = !silent && !m_bFastEdit;
  if (keepUndo && end - start > kNormalizeUndoQuestionBytes) {
    const int answer = platform::AfxMessageBox(IDS_NORMALIZE_UNDO_QUESTION, platform::MB_YESNOCANCEL);
    if (answer == platform::IDCANCEL) return false;
    keepUndo = answer == platform::IDYES;
  }
  platform::BeginWaitCursor();
  // The status bar ends on Ready, or on why the sound was left as it was.
  struct WaitCursorEnd {
    std::string why;
    ~WaitCursorEnd() {
      if (why.empty())
        ShowReady();
      else
        platform::ShowStatusText(why);
      platform::EndWaitCursor();
    }
  } waitCursorEnd;
  platform::ShowStatusText(platform::LoadFormatString1(IDS_NORMALIZE_PEAK_DETECTING, buffer.GetFileName()));
  g_Abort = 0;
  // FastEdit reads its peaks from the cut list, which keeps them for every queued edit; a peak
  // file build would reopen the buffer read-only and lose the session.
  if (!m_bFastEdit) {
    if (target.pane)
      target.pane->BuildPeakFile(0, 0);
    else
      BuildWholePeakFile(buffer);
  }
  // The peak comes from the selection's own samples: a peak file's blocks straddle its ends, and
  // a selection shorter than one block reads none of them.
  int32_t left = 0, right = 0;
  if (!CWaveUtils().ReadRangePeaks(buffer, start, end, &left, &right)) return false;
  int32_t peak = left;
  if (buffer.GetChannels() == 2) {
    if (g_RightOnly)
      peak = right;
    else if (!g_LeftOnly)
      peak = std::max(left, right);
  } else {
    // A mono file has one channel, whatever a channel option says.
    peak = std::max(left, right);
  }
  // A silent selection, or a peak at the level asked for already, leaves every sample as it is:
  // the status bar says so rather than leaving the command looking as if it did nothing.
  if (peak < 1) {
    waitCursorEnd.why = kNormalizeSilentText;
    return false;
  }
  const double gain = std::pow(10.0, level / 20) * static_cast<double>(g_FullScaleMax) / peak;
  if (gain == 1.0) {
    waitCursorEnd.why = NormalizeAtPeakText(level);
    return false;
  }
  if (!silent && gain > kSmallGainLow && gain < kSmallGainHigh &&
      platform::AfxMessageBox(IDS_NORMALIZE_SMALL_GAIN, platform::MB_YESNO) != platform::IDYES)
    return false;
  CWaveUtils utils;
  if (m_bFastEdit) {
    const std::string file = NewQueuedEditFile(GetPathName());
    if (file.empty()) return false;
    const bool written = utils.ApplyGainCurve(buffer, start, end, file, kCurveLinear, gain, gain, 0, 0) != 0;
    if (!written || g_Abort || m_SourceWave.QueuePasteOver(file, start, end)) {
      DeleteWaveAndPeakFile(file);
      return false;
    }
    if (auto* cutList = dynamic_cast<CCutList*>(m_SourceWave.GetCutList())) cutList->RebuildPeakFiles();
    SetModifiedFlag(true);
  } else {
    bool saved = false;
    if (keepUndo && !AddUndoStep(UNDO_GAIN, static_cast<uint32_t>(start), static_cast<uint32_t>(end), &saved))
      return false;
    buffer.Close();
    if (!utils.ApplyGainCurve(buffer, start, end, std::string(), kCurveLinear, gain, gain, 0, 0)) {
      // A cancelled or failed run scaled part of the range: the saved bytes go back.
      if (saved) RevertNewestStep();
      if (target.pane) target.pane->BuildPeakFile(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
      RefreshEditedPane(true);
      return false;
    }
    if (target.pane) target.pane->BuildPeakFile(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
    SetModifiedFlag(true);
  }
  RefreshEditedPane(true);
  return true;
}

// ---------------------------------------------------------------- Reverse

void CVexorDoc::OnEffectsReverse() {
  IWavePane* source = SourcePane();
  if (!source) return;
  const uint32_t start = source->GetSelectionStart();
  const uint32_t end = source->GetSelectionEnd();
  EditTarget sourceTarget;
  sourceTarget.buffer = &m_SourceWave;
  sourceTarget.path = GetPathName();
  BindTargetBuffer(sourceTarget);
  platform::BeginWaitCursor();
  platform::BeginStatusProgress(0, 1000);
  CWaveUtils utils;
  if (m_bFastEdit) {
    const std::string file = NewQueuedEditFile(GetPathName());
    const bool reversed = !file.empty() && utils.Reverse(m_SourceWave, start, end, file, 0);
    const bool queued = reversed && !m_SourceWave.QueuePasteOver(file, start, end);
    platform::EndBusy();
    if (!queued) {
      if (!file.empty()) DeleteWaveAndPeakFile(file);
      // The working folder said why no name was free, and the engine why it failed.
      if (reversed) platform::AfxMessageBox(IDS_REVERSE_FAILED);
    } else {
      SetModifiedFlag(true);
      source->SetVisibleRange(start, end);
      source->Redraw();
    }
    platform::EndWaitCursor();
    return;
  }
  // The result is always a fresh working file: a destination the user opened stays as it is on
  // disk. It starts as a copy of what the lower pane showed (the destination, else the source), so
  // only the selection changes.
  const std::string previous = m_bAnalysisOfSource ? std::string() : m_strDestPath;
  const std::string output = MakeTempWaveName();
  bool reversed = false;
  if (!output.empty()) {
    m_DestWave.Close();
    const std::string base = previous.empty() ? GetPathName() : previous;
    reversed = utils.CopyWaveFile(base, output) && utils.Reverse(m_SourceWave, start, end, output, start);
  }
  platform::EndBusy();
  if (!reversed) {
    if (!output.empty()) DeleteWaveAndPeakFile(output);
    platform::AfxMessageBox(IDS_REVERSE_FAILED);
    platform::EndWaitCursor();
    return;
  }
  if (!previous.empty() && m_bDestUnsaved) DeleteDestinationFiles();
  m_bDestUnsaved = 1;
  SetModifiedFlag(true);
  if (m_bAnalysisOfSource) {
    // The analysis display gives way to the result.
    m_bAnalysisOfSource = false;
    if (m_pView) m_pView->ShowAnalysisDisplay(false, false);
  }
  SetDestinationShown(output);
  if (IWavePane* dest = DestPane()) {
    dest->AttachWave(&m_DestWave, 1);
    dest->BuildPeakFile(start, end);
    dest->SetVisibleRange(start, end);
  }
  UpdateAllViews();
  platform::EndWaitCursor();
}

// ---------------------------------------------------------------- Change Sample Rate

bool CVexorDoc::ConvertSampleRate(const SampleRateChoice& choice, bool moveStalePeakFile) {
  // The converted file replaces the one at the destination name: another window's file would
  // change under that window.
  if (!platform::SamePath(choice.destination, GetPathName()) && RefuseFileOpenElsewhere(choice.destination))
    return false;
  const EditTarget target = GetEditTarget();
  CWaveBuffer& buffer = (target.sourcePane || m_strDestPath.empty()) ? m_SourceWave : m_DestWave;
  const std::string& bufferPath = &buffer == &m_SourceWave ? GetPathName() : m_strDestPath;
  EditTarget bound;
  bound.buffer = &buffer;
  bound.path = bufferPath;
  BindTargetBuffer(bound);
  platform::BeginWaitCursor();
  struct WaitCursorEnd {
    ~WaitCursorEnd() { platform::EndWaitCursor(); }
  } waitCursorEnd;
  const std::string working = MakeTempWaveName();
  if (working.empty()) return false;
  std::error_code ec;
  fs::remove(working, ec);
  CWaveUtils utils;
  // The engine answers 0 for a failed and for a cancelled conversion: the working file is then
  // incomplete and never replaces anything.
  if (!utils.Resample(buffer, working, choice.rate, choice.bits, choice.quality, choice.dither, 0)) {
    DeleteWaveAndPeakFile(working);
    return false;
  }
  const std::string& destination = choice.destination;
  const bool ontoSource = destination == GetPathName();
  if (ontoSource) {
    m_SourceWave.Close();
    m_DestWave.Close();
  }
  // A rename replaces the destination in one step: the old file stays whole until the new one
  // has its name.
  if (utils.RenameFile(working, destination, true) != 0) {
    platform::AfxMessageBox(IDS_RATE_RENAME_ERROR);
    return false;
  }
  const std::string workingPeak = CWaveUtils::GetPeakFileName(working);
  const std::string destinationPeak = CWaveUtils::GetPeakFileName(destination);
  if (fs::exists(workingPeak, ec))
    fs::rename(workingPeak, destinationPeak, ec);
  else if (ontoSource || moveStalePeakFile)
    fs::remove(destinationPeak, ec);  // the peaks of the file just replaced
  if (ontoSource && m_bFastEdit) {
    // The converted file holds the queued edits: the old file's session would apply them again.
    m_SourceWave.CloseCutList(false);
    SetModifiedFlag(false);
  }
  if (ontoSource) RefreshEditedPane(true);
  return true;
}

void CVexorDoc::OnEditChangeSampleRate() {
  if (!m_pView) return;
  const EditTarget target = GetEditTarget();
  IWavePane* pane = target.sourcePane ? SourcePane() : DestPane();
  if (!pane) return;
  const WAVEFORMATEX format = pane->GetPaneFormat();
  SampleRateRequest request;
  request.currentRate = static_cast<int>(format.nSamplesPerSec);
  request.currentBits = format.wBitsPerSample;
  request.destination = MakeUniqueFileName(GetPathName(), 1);
  const std::optional<SampleRateChoice> choice = DocumentHost().ShowSampleRateDialog(request);
  if (!choice || choice->destination.empty()) return;
  if (ConvertSampleRate(*choice, false) && choice->openAfterConverting)
    DocumentHost().OpenDocumentFile(choice->destination);
}

bool CVexorDoc::ChangeSampleRate(int rate, int bits, int dither, const std::string& destination) {
  SampleRateChoice choice;
  choice.rate = rate;
  choice.bits = bits;
  choice.dither = dither;
  choice.quality = kMasterQuality;
  choice.destination = destination;
  choice.openAfterConverting = false;
  return ConvertSampleRate(choice, true);
}

// ---------------------------------------------------------------- Clone Source

void CVexorDoc::OnFileCloneSource() {
  if (!m_strDestPath.empty()) {
    platform::AfxMessageBox(IDS_CLONE_HAS_DESTINATION);
    return;
  }
  // A new recording's file, and a recovered take's, is a working file of the program: its clone
  // beside it would be the user's sound under a working file's name in the working folder, which no
  // sweep may tell from a working file and the user never finds. It goes where a save would offer.
  const std::string name = MakeUniqueFileName(IsNewRecording() ? NameOfItsOwn() : GetPathName(), 1);
  if (name.empty()) return;
  if (!platform::SamePath(name, GetPathName()) && RefuseFileOpenElsewhere(name)) return;
  platform::ShowStatusText(platform::LoadString(IDS_DRIVER_COPYING_FILE));
  if (m_bFastEdit) {
    platform::BeginStatusProgress(0, 1000);
    if (!m_SourceWave.IsOpen()) m_SourceWave.Open(GetPathName(), false);
    // A failed save has said why in its own message.
    const bool saved = m_SourceWave.SaveEdits(name);
    platform::EndBusy();
    if (saved) DocumentHost().OpenDocumentFile(name);
    return;
  }
  CWaveUtils utils;
  if (!utils.CopyWaveFile(GetPathName(), name)) return;
  SetLastPath(name);
  SetDestinationShown(name);
  if (m_DestWave.Open(name, true) == 0) m_DestWave.Close();
  m_bDestUnsaved = 0;
  UpdateAllViews();
  // The clone is no save of the source: its edits since it was opened still show.
  MarkModifiedUnlessSaved();
}
