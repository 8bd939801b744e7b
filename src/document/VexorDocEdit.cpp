// Copy, Paste, Cut, Mute and the fade dialog openers of the audio document.
#include <algorithm>
#include <filesystem>

#include "document/ClipboardWave.h"
#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "document/VexorDocCommon.h"
#include "document/WavePaneInterface.h"
#include "document/WaveUtils.h"
#include "document/WaveUtilsCommon.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Status.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "wave/GlobalHelpers.h"

namespace fs = std::filesystem;
using namespace vexordoc;

namespace {

// Conversion codes of CWaveUtils::ConvertChannels.
constexpr int kMonoToStereo = 1;
constexpr int kStereoToMono = 2;
constexpr int kLeftChannel = 4;
constexpr int kRightChannel = 5;

void RemoveQuietly(const std::string& path) {
  if (path.empty()) return;
  DeleteWaveAndPeakFile(path);
}

}  // namespace

bool vexordoc::PasteRange(IWavePane& pane, uint32_t* start, uint32_t* end) {
  constexpr uint32_t kCutMarkBytes = 4;
  const uint32_t s = pane.GetSelectionStart(), e = pane.GetSelectionEnd(), length = pane.GetLength();
  const uint32_t frame = std::max<uint32_t>(1, pane.GetPaneFormat().nBlockAlign);
  const bool wholeFile = s == 0 && e >= length;
  const bool mark = e <= s || e - s <= std::max(kCutMarkBytes, frame);
  if (!wholeFile && !mark) {
    *start = s;
    *end = e;
    return true;
  }
  const uint32_t cursor = std::min(pane.GetCursorPos(), length);
  *start = *end = cursor - cursor % frame;
  return false;
}

bool vexordoc::CopyTakesSound(IWavePane& pane) {
  int64_t start = pane.GetSelectionStart(), end = pane.GetSelectionEnd();
  waveutils::ClampRange(start, end, pane.GetLength(), pane.GetPaneFormat().nBlockAlign);
  return end > start;
}

bool vexordoc::CutRemovesSound(IWavePane& pane) {
  const int frame = pane.GetPaneFormat().nBlockAlign;
  return waveutils::AlignDown(pane.GetSelectionEnd(), frame) > waveutils::AlignDown(pane.GetSelectionStart(), frame);
}

bool vexordoc::ConvertClipboardChannels(const std::string& clip, const WAVEFORMATEX& clipFormat,
                                        int targetChannels, const std::string& output, uint32_t* length) {
  int code;
  if (clipFormat.nChannels == 1 && targetChannels == 2)
    code = kMonoToStereo;
  else if (g_LeftOnly)
    code = kLeftChannel;
  else if (g_RightOnly)
    code = kRightChannel;
  else
    code = kStereoToMono;
  // Only the channels change: rate, sample type and word length stay the clipboard's.
  WAVEFORMATEX format = clipFormat;
  if (!CWaveUtils().ConvertChannels(clip, output, format, 0, 0, code, 0)) return false;
  *length = code == kMonoToStereo ? *length * 2 : *length / 2;
  return true;
}

int vexordoc::TargetChannels(const EditTarget& target) {
  if (target.pane) {
    const int channels = target.pane->GetPaneFormat().nChannels;
    if (channels > 0) return channels;
  }
  return target.buffer ? target.buffer->GetChannels() : 1;
}

bool vexordoc::ClipboardSamplesFit(const EditTarget& target) {
  CWaveBuffer clip(4096, 4096);
  if (ClipboardFilePath().empty() || clip.Open(ClipboardFilePath(), true) != 0) return true;
  WAVEFORMATEX clipFormat;
  clip.GetFormat(&clipFormat);
  clip.Close();
  WAVEFORMATEX targetFormat{};
  if (target.pane) targetFormat = target.pane->GetPaneFormat();
  if (targetFormat.nSamplesPerSec == 0 && target.buffer) target.buffer->GetFormat(&targetFormat);
  if (targetFormat.nSamplesPerSec == 0) return true;  // nothing known to compare: the engine checks
  clipFormat.nChannels = targetFormat.nChannels;
  if (waveutils::SameSampleFormat(clipFormat, targetFormat)) return true;
  waveutils::ShowFormatsDiffer();
  return false;
}

void CVexorDoc::OnEditCopy() {
  ShowPleaseWait();
  const EditTarget target = GetEditTarget();
  BindTargetBuffer(target);
  IClipboardService& clipboard = ClipboardService();
  // A copy that took no sound would leave the clipboard empty in place of what it held.
  if (!target.pane || !target.buffer || !CopyTakesSound(*target.pane)) {
    ShowReady();
    return;
  }
  if (!clipboard.Open()) {
    platform::AfxMessageBox(IDS_DOC_CLIPBOARD_BUSY);
    ShowReady();
    return;
  }
  std::string& clipPath = ClipboardFilePath();
  RemoveQuietly(clipPath);
  clipPath = MakeTempWaveName();
  const int64_t start = target.pane->GetSelectionStart();
  const int64_t end = target.pane->GetSelectionEnd();
  const bool stereo = TargetChannels(target) == 2;
  CWaveUtils utils;
  bool ok = false;
  if (!clipPath.empty()) {
    if (stereo && g_LeftOnly)
      ok = utils.SplitStereo(*target.buffer, clipPath, std::string(), start, end) == 0;
    else if (stereo && g_RightOnly)
      ok = utils.SplitStereo(*target.buffer, std::string(), clipPath, start, end) == 0;
    else
      ok = utils.CopyRange(*target.buffer, clipPath, start, end, 0, 0);
  }
  if (ok) {
    clipboard.AnnounceWave();
  } else {
    platform::AfxMessageBox(IDS_DOC_CLIPBOARD_COPY_FAILED);
    RemoveQuietly(clipPath);
    clipPath.clear();
    clipboard.Empty();
  }
  clipboard.Close();
  ShowReady();
}

bool CVexorDoc::GetClipboardWave(std::string& clipPath, uint32_t& clipLength, int targetChannels, bool* converted) {
  if (converted) *converted = false;
  clipPath = ClipboardFilePath();
  if (clipPath.empty()) return false;
  CWaveBuffer clip(4096, 4096);
  if (clip.Open(clipPath, true) != 0) return false;
  clipLength = clip.GetDataSize();
  const int channels = clip.GetChannels();
  // The converted copy keeps the clipboard's own samples (rate, type, word length): only the
  // channels change, so the length scales with them alone.
  WAVEFORMATEX format;
  clip.GetFormat(&format);
  clip.Close();
  if (channels == targetChannels) return true;
  const std::string output = MakeTempWaveName();
  if (output.empty()) return false;
  if (!ConvertClipboardChannels(clipPath, format, targetChannels, output, &clipLength)) {
    RemoveQuietly(output);
    return false;
  }
  clipPath = output;
  if (converted) *converted = true;
  return true;
}

void CVexorDoc::OnEditPaste() {
  IClipboardService& clipboard = ClipboardService();
  if (!clipboard.IsWaveOffered()) {
    ShowReady();
    return;
  }
  EditCommandScope scope;
  if (clipboard.Open()) clipboard.Close();
  const EditTarget target = GetEditTarget();
  if (!target.pane || !target.buffer) return;
  BindTargetBuffer(target);
  // Bytes of another format would be written as if they were the document's.
  if (!ClipboardSamplesFit(target)) return;
  uint32_t start = 0, end = 0;
  const bool range = PasteRange(*target.pane, &start, &end);
  // FastEdit pastes over the sound there is and never past its end: at the end (the only place an
  // empty recording has) there is none to cover, so the clipboard's sound goes in after it, as a
  // Classic Edit file grows.
  if (m_bFastEdit && !range && start >= target.pane->GetLength() && !g_LeftOnly && !g_RightOnly) {
    InsertClipboardAt(start);
    return;
  }
  std::string clip;
  uint32_t clipLength = 0;
  bool converted = false;
  if (!GetClipboardWave(clip, clipLength, TargetChannels(target), &converted)) return;
  // At the cursor the whole clipboard goes in (a Classic file grows when it runs past the end).
  if (!range) end = m_bFastEdit ? std::min(start + clipLength, target.pane->GetLength()) : start + clipLength;
  ShowPleaseWait();
  // A converted copy belongs to this paste: a queued edit keeps it, anything else deletes it.
  std::string ownedCopy = converted ? clip : std::string();
  const bool oneChannel = g_LeftOnly || g_RightOnly;
  CWaveUtils utils;
  if (m_bFastEdit) {
    if (end - start > clipLength) end = start + clipLength;
    std::string queued;
    // A working file that cannot be named, a copy or a mix that fails: each has said why, naming
    // its file and the cause, and the general paste message would be a second box for it.
    bool told;
    if (!oneChannel) {
      if (!converted) {
        queued = GetTempWaveName(GetPathName());
        told = queued.empty() || !utils.CopyWaveFile(clip, queued);
      } else {
        queued = clip;
        ownedCopy.clear();
        told = false;
      }
    } else {
      queued = NewQueuedEditFile(GetPathName());
      int64_t mixStart = start, mixEnd = end;
      told = queued.empty() || !utils.PasteMix(m_SourceWave, mixStart, mixEnd, clip, 0, 0, queued, 0, 100);
    }
    const bool failed = told || m_SourceWave.QueuePasteOver(queued, start, end);
    RemoveQuietly(ownedCopy);
    if (failed) {
      RemoveQuietly(queued);
      if (!told) platform::AfxMessageBox(IDS_DOC_PASTE_FAILED);
      return;
    }
    SetModifiedFlag(true);
  } else {
    // One channel alone takes the clipboard; the other keeps the file's sound.
    const PasteMixLevels oneChannelLevels{100, 0};
    if (!OverwriteUnderUndo(target, UNDO_PASTE_OVER, clip, start, end, oneChannel ? &oneChannelLevels : nullptr,
                            ownedCopy))
      return;
  }
  RefreshEditedPane(true);
}

bool CVexorDoc::OverwriteUnderUndo(const EditTarget& target, int32_t action, const std::string& source, uint32_t start,
                                   uint32_t end, const PasteMixLevels* levels, const std::string& scratch) {
  bool saved = false;
  if (!AddUndoStep(action, start, end, &saved)) {
    RemoveQuietly(scratch);
    return false;
  }
  target.buffer->Close();
  CWaveUtils utils;
  // `into` is the target file or a working copy that replaces it; a failure names the target.
  const auto overwrite = [&](const std::string& into) {
    return levels ? utils.PasteOver(source, into, 0, 0, start, end, levels->clipboardLevel, levels->fileLevel,
                                    target.path) != 0
                  : utils.CopyRangeToFile(source, into, 0, 0, start, end, target.path);
  };
  // Without a step nothing could put back what a write that failed part way had written: the edit
  // goes into a copy of the file that replaces it only when whole.
  const bool written = saved ? overwrite(target.path) : waveutils::WriteThroughCopy(target.path, overwrite);
  RemoveQuietly(scratch);
  // The engine said why; what it wrote before it failed goes back, and no step is left to undo.
  if (!written && saved) RevertNewestStep();
  target.pane->BuildPeakFile(target.pane->GetViewStart(), target.pane->GetViewEnd());
  if (written) SetModifiedFlag(true);
  return true;
}

void CVexorDoc::OnEditCut() {
  EditCommandScope scope;
  const EditTarget target = GetEditTarget();
  // A cut that removes nothing would still be an edit to undo and mark the file changed.
  if (!target.pane || !target.buffer || !CutRemovesSound(*target.pane)) return;
  BindTargetBuffer(target);
  const uint32_t start = target.pane->GetSelectionStart();
  const uint32_t end = target.pane->GetSelectionEnd();
  ShowPleaseWait();
  if (m_bFastEdit) {
    if (!m_SourceWave.DeleteRange(start, end)) {
      platform::AfxMessageBox(IDS_DOC_PASTE_FAILED);
      return;
    }
    SetModifiedFlag(true);
    target.pane->ReloadWave();
  } else {
    if (!AddUndoStep(UNDO_CUT, start, end)) return;
    target.buffer->Close();
    CWaveUtils utils;
    if (!utils.DeleteRange(target.path, start, end)) {
      // Nothing was cut: the step just saved would re-insert bytes that were never removed.
      if (m_Undo.GetCount() > 0 && m_Undo.GetStep(0)->action == UNDO_CUT) m_Undo.RemoveStep(0);
      return;
    }
    SetModifiedFlag(true);
    target.pane->ReloadWave();
    target.pane->BuildPeakFile(start, 0);
  }
  target.pane->RemoveMarkersForCut(start, end);
  target.pane->SetSelectionEnd(std::min(start + 4, target.pane->GetLength()));
  // The cursor stands at the join: the time it had may no longer exist in the file.
  target.pane->SetCursorPos(start);
  RefreshEditedPane(true);
}

void CVexorDoc::OnEditMute() {
  EditCommandScope scope;
  const EditTarget target = GetEditTarget();
  if (!target.pane || !target.buffer) return;
  BindTargetBuffer(target);
  const uint32_t start = target.pane->GetSelectionStart();
  const uint32_t end = target.pane->GetSelectionEnd();
  ShowPleaseWait();
  CWaveUtils utils;
  if (m_bFastEdit) {
    const std::string file = NewQueuedEditFile(GetPathName());
    g_Abort = 0;
    const bool written = !file.empty() && utils.ApplyGainCurve(*target.buffer, start, end, file, 0, 0, 0, 0, 0) != 0;
    if (!written) {
      // A partial file is never queued. The working folder has said why no name was free, and the
      // engine why it failed; a run the user cancelled needs no word.
      RemoveQuietly(file);
    } else if (g_Abort) {
      RemoveQuietly(file);
    } else if (m_SourceWave.QueuePasteOver(file, start, end)) {
      RemoveQuietly(file);
      platform::AfxMessageBox(IDS_DOC_MUTE_FAILED);
    } else {
      SetModifiedFlag(true);
      target.pane->LoadOverview();
      target.pane->SetVisibleRange(target.pane->GetViewStart(), target.pane->GetViewEnd());
      target.pane->Redraw();
    }
  } else {
    if (platform::AfxMessageBox(IDS_DOC_MUTE_QUESTION, platform::MB_YESNO) == platform::IDYES &&
        AddUndoStep(UNDO_MUTE, start, end)) {
      target.buffer->Close();
      if (!utils.ApplyGainCurve(*target.buffer, start, end, std::string(), 0, 0, 0, 0, 0)) {
        platform::AfxMessageBox(IDS_DOC_MUTE_FAILED);
      } else {
        SetModifiedFlag(true);
        target.pane->BuildPeakFile(start, end);
        target.pane->LoadOverview();
        RefreshEditedPane(true);
      }
    }
  }
}

void CVexorDoc::OnEditFadeIn() { DocumentHost().OpenFadeDialog(this, 0); }
void CVexorDoc::OnEditFadeOut() { DocumentHost().OpenFadeDialog(this, 1); }
void CVexorDoc::OnEditGainChange() { DocumentHost().OpenFadeDialog(this, 2); }
