// The fade and gain-change dialog's OK: a gain curve over the edit target's selection, in place
// with an undo step (Classic Edit) or as a queued paste-over of a processed copy (FastEdit).
#include "document/CutList.h"
#include "document/VexorDoc.h"
#include "document/VexorDocCommon.h"
#include "document/WavePaneInterface.h"
#include "document/WaveUtils.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

using namespace vexordoc;

bool CVexorDoc::ApplyGainEnvelope(int action, double g0, double g1, double g2, double g3, double x2, double x3) {
  const EditTarget target = GetEditTarget();
  if (!target.pane || !target.buffer) return false;
  // The lower pane with no file behind it has nothing to fade.
  if (!target.sourcePane && target.path.empty()) return false;
  BindTargetBuffer(target);
  const uint32_t start = target.pane->GetSelectionStart();
  const uint32_t end = target.pane->GetSelectionEnd();
  if (end <= start) return false;
  EditCommandScope scope;
  CWaveUtils utils;
  if (m_bFastEdit) {
    g_Abort = 0;
    const std::string file = NewQueuedEditFile(GetPathName());
    if (file.empty()) return false;
    const bool written = utils.ApplyGainCurve(*target.buffer, start, end, file, action, g0, g1, g2, g3, x2, x3) != 0;
    // A cancelled or failed run leaves a partial file that is never queued.
    if (!written || g_Abort || m_SourceWave.QueuePasteOver(file, start, end)) {
      DeleteWaveAndPeakFile(file);
      return false;
    }
    if (auto* cutList = dynamic_cast<CCutList*>(m_SourceWave.GetCutList())) cutList->RebuildPeakFiles();
    target.pane->LoadOverview();
  } else {
    bool saved = false;
    if (!AddUndoStep(UNDO_GAIN, start, end, &saved)) return false;
    target.buffer->Close();
    if (!utils.ApplyGainCurve(*target.buffer, start, end, std::string(), action, g0, g1, g2, g3, x2, x3)) {
      // A cancelled or failed run changed part of the range: the saved bytes go back.
      if (saved) RevertNewestStep();
      target.pane->BuildPeakFile(start, end);
      RefreshEditedPane(true);
      return false;
    }
    target.pane->BuildPeakFile(start, end);
  }
  RefreshEditedPane(true);
  SetModifiedFlag(true);
  return true;
}
