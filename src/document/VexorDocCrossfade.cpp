// The crossfade dialog's openers and the crossfade run of the audio document.
#include <algorithm>
#include <filesystem>

#include "document/ClipboardWave.h"
#include "document/Crossfade.h"
#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "document/VexorDocCommon.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "document/WaveUtils.h"
#include "document/WaveUtilsCommon.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "resources/StringTable.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveIO.h"

namespace fs = std::filesystem;
using namespace vexordoc;

std::atomic<int32_t> g_CrossfadeRunning{0};

namespace {

constexpr const char* kCrossfadeSection = "CrossFade";
constexpr const char* kCrossfadeLabel = "Crossfade";

// The engine's curve codes for the dialog's slope choice: Linear 1, "Log in" 3, "Log Out" 2.
int CurveType(int slope) {
  switch (slope) {
    case 1: return 3;
    case 2: return 2;
    default: return 1;
  }
}

// Shows a pane's range again after the run: reopened, peaks rebuilt from its visible start, and
// the visible range widened to cover what the run wrote.
// FastEdit panes read the cut list's peaks: no peak file is built for them.
void ShowChangedRange(IWavePane* pane, int64_t writtenEnd, bool buildPeaks) {
  if (!pane) return;
  pane->ReloadWave();
  const uint32_t viewStart = pane->GetViewStart();
  if (buildPeaks) pane->BuildPeakFile(viewStart, 0);
  const int64_t viewEnd = std::max<int64_t>(pane->GetViewEnd(), writtenEnd);
  pane->SetVisibleRange(viewStart, static_cast<uint32_t>(std::min<int64_t>(viewEnd, UINT32_MAX)));
  pane->Redraw();
}

}  // namespace

void CVexorDoc::OnEditCrossfade() { DocumentHost().OpenCrossfadeDialog(this, false); }
void CVexorDoc::OnFileCrossfade() { DocumentHost().OpenCrossfadeDialog(this, true); }

int CVexorDoc::RunCrossfade(bool fileMode, const CrossfadeValues& values, bool preview,
                            ICrossfadeRunObserver* observer) {
  if (fileMode ? m_strDestPath.empty() : (!ClipboardService().IsWaveOffered() || ClipboardFilePath().empty()))
    return kCrossfadeNotStarted;
  // Paste mode has no preview: a preview request must never write the target.
  if (!fileMode && preview) return kCrossfadeNotStarted;
  // "Do Crossfade" pressed again during a run is its Cancel.
  if (g_CrossfadeRunning) {
    g_Abort = 1;
    return kCrossfadeCancelRequested;
  }
  g_CrossfadeRunning = 1;
  if (observer) observer->OnCrossfadeRunning(true);
  struct RunningEnd {
    ICrossfadeRunObserver* observer;
    ~RunningEnd() {
      if (observer) observer->OnCrossfadeRunning(false);
      g_CrossfadeRunning = 0;
    }
  } runningEnd{observer};
  platform::WriteProfileInt(kCrossfadeSection, "Slope", values.slope);
  g_Abort = 0;
  if (fileMode) return CrossfadeFiles(values, preview) ? kCrossfadeDone : kCrossfadeFailed;

  int64_t start = 0, clipLength = 0;
  if (!CrossfadeIntoTarget(values, &start, &clipLength)) return kCrossfadeFailed;
  ShowChangedRange(ActivePane(), start + clipLength, !m_bFastEdit);
  return kCrossfadeDone;
}

bool CVexorDoc::CrossfadeFiles(const CrossfadeValues& values, bool preview) {
  IWavePane* source = SourcePane();
  IWavePane* dest = DestPane();
  if (!source || !dest) return false;
  const int64_t sourceStart = source->GetSelectionStart(), sourceEnd = source->GetSelectionEnd();
  const int64_t destStart = dest->GetSelectionStart(), destEnd = dest->GetSelectionEnd();
  bool saved = false;
  if (!preview && !m_bFastEdit) {
    // The run rewrites the destination in place: its old bytes are kept first, as every Classic
    // edit keeps them, whichever pane is active.
    const int64_t written = std::min<int64_t>(dest->GetLength(), destStart + (sourceEnd - sourceStart));
    saved = m_Undo.AddStepFor(m_strDestPath, false, UNDO_CROSSFADE, static_cast<uint32_t>(destStart),
                              static_cast<uint32_t>(std::max(written, destStart)), 0) != 0;
    if (!saved && !GoOnWithoutUndo()) return false;
  }
  m_DestWave.Close();
  CWaveUtils utils;
  const bool ok = utils.Crossfade(GetPathName(), m_strDestPath, sourceStart, sourceEnd, destStart, destEnd,
                                  LevelTenthsToPercent(values.file1Start), LevelTenthsToPercent(values.file1Stop),
                                  LevelTenthsToPercent(values.file2Start), LevelTenthsToPercent(values.file2Stop),
                                  CurveType(values.slope), preview, true);
  if (preview) return ok;
  // A cancelled or failed run changed part of the range: the kept bytes go back.
  if (!ok && saved) RevertNewestStep();
  if (ok) SetModifiedFlag(true);
  ShowChangedRange(dest, destStart + (sourceEnd - sourceStart), true);
  return ok;
}

bool CVexorDoc::CrossfadeIntoTarget(const CrossfadeValues& values, int64_t* start, int64_t* clipLength) {
  const EditTarget target = GetEditTarget();
  if (!target.pane || !target.buffer || target.path.empty()) return false;
  BindTargetBuffer(target);
  const std::string clip = ClipboardFilePath();
  uint32_t clipBytes = 0;
  if (CWaveIO::GetFileInfo(clip, &clipBytes, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
    return false;
  const int blockAlign = std::max<int>(1, target.pane->GetPaneFormat().nBlockAlign);
  uint32_t selStart = 0, selEnd = 0;
  const bool range = PasteRange(*target.pane, &selStart, &selEnd);
  const int64_t n = clipBytes;
  // At the cursor the fade runs over the whole clipboard.
  int64_t s = selStart, e = range ? selEnd : selStart + n;
  const int64_t length = target.pane->GetLength();
  *start = s;
  *clipLength = n;
  const int f1 = LevelTenthsToPercent(values.file1Start), f2 = LevelTenthsToPercent(values.file1Stop);
  const int g1 = LevelTenthsToPercent(values.file2Start), g2 = LevelTenthsToPercent(values.file2Stop);
  const int curve = CurveType(values.slope);
  CWaveUtils utils;
  if (!m_bFastEdit) {
    bool saved = false;
    if (!AddUndoStep(UNDO_CROSSFADE, static_cast<uint32_t>(s), static_cast<uint32_t>(std::min(length, s + n)), &saved))
      return false;
    target.buffer->Close();
    const bool ok = utils.Crossfade(clip, target.path, 0, 0, s, e, f1, f2, g1, g2, curve, false, false);
    if (!ok) {
      if (saved) RevertNewestStep();
      target.pane->BuildPeakFile(static_cast<uint32_t>(s), static_cast<uint32_t>(std::min(length, s + n)));
      return false;
    }
    target.pane->BuildPeakFile(static_cast<uint32_t>(s), static_cast<uint32_t>(std::min(length, s + n)));
    SetModifiedFlag(true);
    return true;
  }
  s = waveutils::AlignDown(s, blockAlign);
  e = waveutils::AlignDown(e, blockAlign);
  // The copy covers everything the clipboard overwrites (it may run past the selection), so the
  // queued edit replaces exactly the bytes a Classic crossfade rewrites and the length stays.
  const int64_t copyEnd = waveutils::AlignDown(std::min(length, std::max(e, s + n)), blockAlign);
  const std::string work = MakeTempWaveName();
  if (work.empty()) return false;
  std::error_code ec;
  fs::remove(work, ec);
  const bool ok = utils.CopyRange(m_SourceWave, work, s, copyEnd, 0, 0) &&
                  utils.Crossfade(clip, work, 0, 0, 0, e - s, f1, f2, g1, g2, curve, false, false) &&
                  !m_SourceWave.QueueFilterEdit(s, work, copyEnd, kCrossfadeLabel);
  if (!ok) {
    DeleteWaveAndPeakFile(work);
    return false;
  }
  SetModifiedFlag(true);
  return true;
}
