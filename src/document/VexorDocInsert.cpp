// Paste Mix, Paste Insert (at the selection, the start or the end), Paste as New File, Silence,
// Bleep and Interpolate of the audio document.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "document/ClipboardWave.h"
#include "document/CutList.h"
#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "document/VexorDocCommon.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "document/WaveUtils.h"
#include "document/WaveUtilsCommon.h"
#include "platform/FileDialog.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "wave/GlobalHelpers.h"
#include "wave/WriteFailure.h"

namespace fs = std::filesystem;
using namespace vexordoc;

namespace {

// A file grows into part files beyond this size: an insert must leave the result below it.
constexpr uint64_t kInsertLimit = 2147000001u;

constexpr const char* kSilenceSection = "Vexor";
constexpr double kBleepFrequency = 440.0;
constexpr double kBleepLevelDb = -10.0;
constexpr int kToneSine = 0;

// Interpolation methods of the gap routine and their limits.
constexpr int kMethodPrediction = 5;
constexpr int kMethodSinusoidal = 7;
constexpr int kMethodSinusoidalFine = 11;
constexpr double kShortGapNumerator = 11025000.0;  // frames below which sinusoidal gives way: this / rate
constexpr int64_t kPredictionLimit = 10240;          // bytes
constexpr int64_t kPredictionMargin = 100000;        // bytes of context around the gap (FastEdit copy)
constexpr double kLowestBandHz = 10.0;
constexpr const char* kInterpolateLabel = "Interpolate";

void RemoveFile(const std::string& path) {
  if (!path.empty()) DeleteWaveAndPeakFile(path);
}

// The channel option as the interpolation and mix commands pass it: 1 left, 2 right, 0 both.
int ChannelMode() { return g_LeftOnly ? 1 : g_RightOnly ? 2 : 0; }

}  // namespace

// ---------------------------------------------------------------- Paste Mix

void CVexorDoc::OnEditPasteMix() {
  if (!ClipboardService().IsWaveOffered()) return;
  const EditTarget target = GetEditTarget();
  if (!target.pane || !target.buffer) return;
  BindTargetBuffer(target);
  uint32_t start = 0, end = 0;
  const bool range = PasteRange(*target.pane, &start, &end);
  // Refused before the levels are asked for: they could not be used.
  if (!ClipboardSamplesFit(target)) return;
  const std::optional<PasteMixLevels> levels = DocumentHost().ShowPasteMixDialog();
  if (!levels) return;
  EditCommandScope scope;
  ShowPleaseWait();
  std::string clip;
  uint32_t clipLength = 0;
  bool converted = false;
  if (!GetClipboardWave(clip, clipLength, TargetChannels(target), &converted)) return;
  // At the cursor the whole clipboard is mixed in (a Classic file grows when it runs past the end).
  if (!range) end = m_bFastEdit ? std::min(start + clipLength, target.pane->GetLength()) : start + clipLength;
  // A converted copy belongs to this command.
  const std::string ownedCopy = converted ? clip : std::string();
  CWaveUtils utils;
  if (m_bFastEdit) {
    if (end - start > clipLength) end = start + clipLength;
    const std::string mixed = NewQueuedEditFile(GetPathName());
    int64_t mixStart = start, mixEnd = end;
    const bool written = !mixed.empty() && utils.PasteMix(m_SourceWave, mixStart, mixEnd, clip, 0, 0, mixed,
                                                          levels->fileLevel, levels->clipboardLevel);
    RemoveFile(ownedCopy);
    if (!written || m_SourceWave.QueuePasteOver(mixed, mixStart, mixEnd)) {
      RemoveFile(mixed);
      if (written) platform::AfxMessageBox(IDS_DOC_PASTE_FAILED);
      return;
    }
    SetModifiedFlag(true);
  } else if (!OverwriteUnderUndo(target, UNDO_MIX, clip, start, end, &*levels, ownedCopy)) {
    return;
  }
  RefreshEditedPane(true);
}

// ---------------------------------------------------------------- Paste Insert

void CVexorDoc::OnPasteAtEnd() {
  const EditTarget target = GetEditTarget();
  if (target.pane) InsertClipboardAt(target.pane->GetLength());
}

bool CVexorDoc::InsertClipboardAt(int64_t position) {
  if (!ClipboardService().IsWaveOffered()) return false;
  const EditTarget target = GetEditTarget();
  if (!target.pane || !target.buffer) return false;
  BindTargetBuffer(target);
  // A clipboard of another rate, sample type or word length is refused here with the message that
  // says so, before an undo step is taken: the edit itself would refuse it later and the general
  // "Insert failed" would follow as a second message.
  if (!ClipboardSamplesFit(target)) return false;
  if (position < 0) {
    uint32_t start = 0, end = 0;
    PasteRange(*target.pane, &start, &end);
    position = start;
  }
  std::string clip;
  uint32_t clipLength = 0;
  bool converted = false;
  if (!GetClipboardWave(clip, clipLength, TargetChannels(target), &converted)) return false;
  std::string ownedCopy = converted ? clip : std::string();
  if (uint64_t{target.pane->GetLength()} + clipLength >= kInsertLimit) {
    RemoveFile(ownedCopy);
    platform::AfxMessageBox(IDS_INSERT_TOO_LARGE);
    return false;
  }
  EditCommandScope scope;
  ShowPleaseWait();
  CWaveUtils utils;
  bool inserted = false;
  // Whether the failure was already told by the message that names the file and the cause.
  bool told = false;
  if (m_bFastEdit) {
    // The queued edit keeps reading its file: never the clipboard wave, which the next Copy replaces.
    std::string queued = clip;
    if (!converted) {
      // A working file that cannot be named or a copy that fails has said why.
      queued = GetTempWaveName(GetPathName());
      told = queued.empty();
      if (!queued.empty() && !utils.CopyWaveFile(clip, queued)) {
        RemoveFile(queued);
        queued.clear();
        told = true;
      }
    }
    inserted = !queued.empty() && m_SourceWave.InsertFile(position, queued);
    if (!inserted) RemoveFile(queued);
    if (inserted) SetModifiedFlag(true);
  } else {
    if (!AddUndoStep(UNDO_PASTE_INSERT, static_cast<uint32_t>(position), clipLength)) {
      RemoveFile(ownedCopy);
      return false;
    }
    target.buffer->Close();
    inserted = utils.InsertFile(position, target.path, clip) == 1;
    RemoveFile(ownedCopy);
    // The engine builds the result beside the file and renames it over only when complete, so a
    // failed insert left the file as it was: the step would remove audio that was never inserted.
    if (!inserted && m_Undo.GetCount() > 0 && m_Undo.GetStep(0)->action == UNDO_PASTE_INSERT) m_Undo.RemoveStep(0);
    if (inserted) SetModifiedFlag(true);
    // The engine said why on every failure (the formats were checked above).
    told = !inserted;
  }
  if (!inserted) {
    if (!told) platform::AfxMessageBox(IDS_INSERT_FAILED);
    return false;
  }
  target.pane->ShiftMarkersForInsert(static_cast<uint32_t>(position), clipLength);
  target.pane->ReloadWave();
  if (!m_bFastEdit) target.pane->BuildPeakFile(static_cast<uint32_t>(position), 0);
  RefreshEditedPane(true);
  return true;
}

// ---------------------------------------------------------------- Paste as New File

int CVexorDoc::SaveFileAs(const std::string& from, const std::string& to) {
  // Only the document's own fresh destination is moved: any other file (the clipboard wave of
  // Paste as New File) is copied and left, and the document's flags stay as they are.
  const bool ownDestination = !m_strDestPath.empty() && platform::SamePath(from, m_strDestPath);
  if (platform::SamePath(from, to)) {
    if (ownDestination) {
      m_bDestUnsaved = 0;
      MarkModifiedUnlessSaved();
    }
    return 1;
  }
  CWaveUtils utils;
  if (!utils.CopyWaveAndPeakFile(from, to)) return 0;
  if (ownDestination && m_bDestUnsaved) {
    DeleteDestinationFiles();
    m_bDestUnsaved = 0;
  }
  return 1;
}

void CVexorDoc::OnEditPasteAsNewFile() {
  if (!ClipboardService().IsWaveOffered()) return;
  const std::string clip = ClipboardFilePath();
  if (clip.empty()) return;
  platform::FileDialogRequest request;
  request.save = true;
  request.filter = kWaveFilter;
  request.defaultExtension = "wav";
  request.initialName = MakeUniqueFileName(GetPathName(), 1);
  request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_PATHMUSTEXIST | platform::OFN_ENABLESIZING;
  const std::optional<std::string> chosen = DocumentHost().RequestFileName(request);
  if (!chosen || chosen->empty()) return;
  // The clipboard's sound replaces the file at that name: a file a window shows is never written
  // behind it, this window's own included.
  if (RefuseFileOpenElsewhere(*chosen, true)) return;
  if (SaveFileAs(clip, *chosen)) DocumentHost().OpenDocumentFile(*chosen);
}

// ---------------------------------------------------------------- Silence

void CVexorDoc::OnPasteSilence() {
  if (!m_pView) return;
  if (!m_bFastEdit && m_pView->GetAnalysisDisplay()) {
    platform::AfxMessageBox(IDS_NOT_IN_SPECTROGRAM);
    return;
  }
  const EditTarget target = GetEditTarget();
  if (!target.pane || !target.buffer) return;
  BindTargetBuffer(target);
  InsertSilenceValues values;
  values.seconds = std::atof(platform::GetProfileString(kSilenceSection, "SilenceLength", "3.0").c_str());
  values.position = platform::GetProfileInt(kSilenceSection, "SilencePaste", 0);
  const std::optional<InsertSilenceValues> chosen = DocumentHost().ShowInsertSilenceDialog(values);
  if (!chosen) return;
  char text[64];
  std::snprintf(text, sizeof text, "%g", chosen->seconds);
  platform::WriteProfileString(kSilenceSection, "SilenceLength", text);
  platform::WriteProfileInt(kSilenceSection, "SilencePaste", chosen->position);

  EditCommandScope scope;
  const std::string silence = m_bFastEdit ? GetTempWaveName(GetPathName()) : MakeTempWaveName();
  // The working folder has said why no name was free.
  if (silence.empty()) return;
  WAVEFORMATEX format = target.pane->GetPaneFormat();
  format.wFormatTag = WAVE_FORMAT_PCM;
  {
    CWaveBuffer writer(4096, 4096);
    // Each failure names the file and the system's cause.
    if (writer.Create(format, silence, 1, false) != 0) {
      RemoveFile(silence);
      platform::AfxMessageBox(
          wave::WithWriteFailureNote(platform::LoadString(IDS_SILENCE_CREATE_FAILED), silence, writer.GetWriteError()));
      return;
    }
    const bool written = writer.WriteSilence(chosen->seconds);
    writer.Close();
    if (!written) {
      RemoveFile(silence);
      platform::AfxMessageBox(
          wave::WithWriteFailureNote(platform::LoadString(IDS_SILENCE_WRITE_FAILED), silence, writer.GetWriteError()));
      return;
    }
  }
  uint32_t position = 0, selectionEnd = 0;
  if (chosen->position == 1)
    position = target.pane->GetLength();
  else if (chosen->position == 2)
    PasteRange(*target.pane, &position, &selectionEnd);  // the selection's start, else the cursor
  // The bytes the silence file holds: the undo step and the markers move by exactly what was
  // inserted, whole frames.
  uint32_t length = 0;
  {
    CWaveBuffer reader(64, 64);
    if (reader.Open(silence, true) == 0) length = reader.GetDataSize();
  }
  if (m_bFastEdit) {
    if (!m_SourceWave.InsertFile(position, silence)) {
      RemoveFile(silence);
      platform::AfxMessageBox(IDS_INSERT_FAILED);
      return;
    }
    SetModifiedFlag(true);
  } else {
    if (!AddUndoStep(UNDO_PASTE_INSERT, position, length)) {
      RemoveFile(silence);
      return;
    }
    target.buffer->Close();
    CWaveUtils utils;
    if (utils.InsertFile(position, target.path, silence) != 1) {
      if (m_Undo.GetCount() > 0 && m_Undo.GetStep(0)->action == UNDO_PASTE_INSERT) m_Undo.RemoveStep(0);
      RemoveFile(silence);
      return;
    }
    SetModifiedFlag(true);
  }
  target.pane->ShiftMarkersForInsert(position, length);
  target.pane->ReloadWave();
  if (!m_bFastEdit) {
    target.pane->BuildPeakFile(position, 0);
    RemoveFile(silence);
  }
  RefreshEditedPane(true);
}

// ---------------------------------------------------------------- Bleep

void CVexorDoc::OnEditPasteBleep() {
  const EditTarget target = GetEditTarget();
  if (!target.pane || !target.buffer) return;
  BindTargetBuffer(target);
  const WAVEFORMATEX format = target.pane->GetPaneFormat();
  const int blockAlign = std::max<int>(1, format.nBlockAlign);
  const uint32_t start = static_cast<uint32_t>(waveutils::AlignDown(target.pane->GetSelectionStart(), blockAlign));
  const uint32_t end = static_cast<uint32_t>(waveutils::AlignDown(target.pane->GetSelectionEnd(), blockAlign));
  if (end <= start || format.nSamplesPerSec == 0) return;
  EditCommandScope scope;
  const std::string tone = MakeTempWaveName();
  if (tone.empty()) return;
  const double seconds = static_cast<double>(end - start) / (static_cast<double>(format.nSamplesPerSec) * blockAlign);
  CWaveUtils utils;
  if (!utils.GenerateTone(kToneSine, format, tone, kBleepFrequency, seconds, kBleepLevelDb)) {
    RemoveFile(tone);
    return;
  }
  ShowPleaseWait();
  const bool oneChannel = g_LeftOnly || g_RightOnly;
  if (m_bFastEdit) {
    std::string queued = tone;
    if (oneChannel) {
      // The tone goes into one channel of a copy of the selection; the other keeps the file's audio.
      queued = NewQueuedEditFile(GetPathName());
      int64_t mixStart = start, mixEnd = end;
      const bool mixed = !queued.empty() && utils.PasteMix(m_SourceWave, mixStart, mixEnd, tone, 0, 0, queued, 0, 100);
      RemoveFile(tone);
      // The engine has said why a mix was not written, as the working folder did when no name was free.
      if (!mixed) {
        RemoveFile(queued);
        return;
      }
    }
    if (m_SourceWave.QueuePasteOver(queued, start, end)) {
      RemoveFile(queued);
      platform::AfxMessageBox(IDS_DOC_PASTE_FAILED);
      return;
    }
    SetModifiedFlag(true);
  } else {
    // One channel alone takes the tone; the other keeps the file's sound.
    const PasteMixLevels oneChannelLevels{100, 0};
    if (!OverwriteUnderUndo(target, UNDO_PASTE_OVER, tone, start, end, oneChannel ? &oneChannelLevels : nullptr, tone))
      return;
  }
  RefreshEditedPane(true);
}

// ---------------------------------------------------------------- Interpolate

void CVexorDoc::OnEditInterpolate() { Interpolate(kMethodSinusoidalFine, ChannelMode(), 0, 100); }
void CVexorDoc::OnInterpolatePrediction() { Interpolate(kMethodPrediction, ChannelMode(), 0, 100); }

bool CVexorDoc::Interpolate(int method, int channelMode, int parameter1, int parameter2) {
  const EditTarget target = GetEditTarget();
  if (!target.pane || !target.buffer) return false;
  BindTargetBuffer(target);
  EditCommandScope scope;
  ShowPleaseWait();
  const WAVEFORMATEX format = target.pane->GetPaneFormat();
  const int blockAlign = std::max<int>(1, format.nBlockAlign);
  const int64_t start = waveutils::AlignDown(target.pane->GetSelectionStart(), blockAlign);
  const int64_t end = waveutils::AlignDown(target.pane->GetSelectionEnd(), blockAlign);
  const int64_t length = end - start;
  const double rate = format.nSamplesPerSec;
  if (length <= 0 || rate <= 0) return false;
  double lowest = kLowestBandHz, highest = rate / 2;
  if (m_pView && m_pView->GetAnalysisDisplay() && m_pView->GetFrequencyBox()) {
    lowest = m_pView->GetBoxFMin();
    highest = m_pView->GetBoxFMax();
  }
  const int channels = std::max<int>(1, format.nChannels);
  const int bytesPerSample = std::max(1, blockAlign / channels);
  const int64_t shortGapFrames = static_cast<int64_t>(kShortGapNumerator / rate);
  int64_t margin = kPredictionMargin;
  int64_t limit = kPredictionLimit;
  if (method == kMethodSinusoidal || method == kMethodSinusoidalFine) {
    if (length < shortGapFrames * blockAlign) {
      method = kMethodPrediction;
    } else {
      limit = static_cast<int64_t>(rate) * channels;
      margin = static_cast<int64_t>(0.5 * channels * rate * bytesPerSample);
    }
  }
  if (length > limit) {
    platform::AfxMessageBox(IDS_INTERPOLATE_TOO_LARGE);
    return false;
  }
  CWaveUtils utils;
  if (m_bFastEdit) {
    const std::string file = NewQueuedEditFile(GetPathName());
    if (file.empty()) return false;
    const int64_t size = m_SourceWave.GetDataSize();
    const int64_t a = waveutils::AlignDown(std::max<int64_t>(0, start - margin), blockAlign);
    const int64_t b = waveutils::AlignDown(std::min(end + margin, size), blockAlign);
    // A copy or a repair that could not write its working file has said why; only a range the
    // method cannot repair is "too large".
    const int repaired = !utils.CopyRange(m_SourceWave, file, a, b, 0, 0)
                             ? -1
                             : utils.Interpolate(file, start - a, start - a + length, method, channelMode, parameter1,
                                                 parameter2, lowest, highest);
    if (repaired > 0 && m_SourceWave.QueueInterpolate(file, kInterpolateLabel, start, end, start - a)) {
      platform::AfxMessageBox(IDS_DOC_PASTE_FAILED);
      RemoveFile(file);
      return false;
    }
    if (repaired <= 0) {
      RemoveFile(file);
      if (repaired == 0) platform::AfxMessageBox(IDS_INTERPOLATE_TOO_LARGE);
      return false;
    }
    SetModifiedFlag(true);
    if (auto* cutList = dynamic_cast<CCutList*>(m_SourceWave.GetCutList())) cutList->RebuildPeakFiles();
  } else {
    bool saved = false;
    if (!AddUndoStep(UNDO_PASTE_OVER, static_cast<uint32_t>(start), static_cast<uint32_t>(end), &saved)) return false;
    target.buffer->Close();
    int repaired = -1;  // a copy of the file that could not be made has said why
    const auto repair = [&](const std::string& into) {
      repaired = utils.Interpolate(into, start, end, method, channelMode, parameter1, parameter2, lowest, highest,
                                   target.path);
      return repaired > 0;
    };
    // Without a step nothing could put back what a write that failed part way had written: the
    // repair goes into a copy of the file that replaces it only when whole.
    const bool written = saved ? repair(target.path) : waveutils::WriteThroughCopy(target.path, repair);
    if (!written) {
      // A file that could not be read or written has said why; what a write wrote before it failed
      // goes back, and no step is left (a range not repaired wrote nothing: the step puts back
      // what is there).
      if (saved) RevertNewestStep();
      if (repaired == 0) platform::AfxMessageBox(IDS_INTERPOLATE_TOO_LARGE);
      return false;
    }
    target.pane->BuildPeakFile(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
    SetModifiedFlag(true);
  }
  RefreshEditedPane(true);
  return true;
}
