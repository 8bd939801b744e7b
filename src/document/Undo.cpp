/*
 * Saves the bytes an in-place edit is about to change and writes them back later, newest edit
 * first. AddStep and AddStepFor must run before the edit, because they measure the file and copy
 * the range as it then stands. RestoreStep reverses one step but leaves it on the stack. UndoAt
 * pairs it with RemoveStep, so a failed restore keeps its copy. Serials and the dropped count
 * together form the mark by which the document tells whether it is back at its saved state.
 * Temporary copies are owned by their steps, so code that discards a step must also delete its
 * files.
 */
#include "document/Undo.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/WaveUtils.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/VxFilter.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"
#include "wave/WaveIO.h"

namespace {

constexpr const char* kCutRestoreFailed = "Error restoring cut wavefile, source may be corupt";
constexpr const char* kUndoCaption = "Undo";

// Channels, rate and bytes per frame of a wave file; false when it cannot be read.
bool ReadFileLayout(const std::string& path, UndoStep& step) {
  uint32_t bytes = 0;
  int channels = 0, rate = 0, bits = 0;
  if (path.empty() ||
      CWaveIO::GetFileInfo(path, &bytes, &channels, &rate, &bits, nullptr, nullptr, nullptr, nullptr) != 0 ||
      channels <= 0 || rate <= 0 || bits <= 0)
    return false;
  // The fields are set only once the whole read has succeeded. After a failure the step keeps its
  // defaults, and its times are computed at 44100 * 2 bytes per second.
  step.channels = channels;
  step.sampleRate = rate;
  // Bits are rounded up to whole bytes: 12-bit stereo gives 2 * ((12 + 7) / 8) = 4 bytes per
  // frame.
  step.blockAlign = channels * ((bits + 7) / 8);
  return true;
}

class CWaveUtilsUndoEngine : public IUndoEngine {
 public:
  bool CopyRangeToFile(const std::string& source, const std::string& destination, int64_t srcStart, int64_t srcEnd,
                       int64_t dstStart, int64_t dstEnd) override {
    CWaveUtils utils;
    return utils.CopyRangeToFile(source, destination, srcStart, srcEnd, dstStart, dstEnd);
  }
  int InsertFile(int64_t position, const std::string& target, const std::string& inserted) override {
    CWaveUtils utils;
    return utils.InsertFile(position, target, inserted);
  }
  int DeleteRange(const std::string& path, int64_t start, int64_t end) override {
    CWaveUtils utils;
    return utils.DeleteRange(path, start, end);
  }
  // An unreadable file gives -1 and not 0, since 0 is a valid length that RestoreStep may have to
  // cut a file back to.
  int64_t GetDataSize(const std::string& path) override {
    uint32_t bytes = 0;
    if (path.empty() || CWaveIO::GetFileInfo(path, &bytes, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr) != 0)
      return -1;
    return bytes;
  }
};

}  // namespace

IUndoEngine& WaveUtilsUndoEngine() {
  static CWaveUtilsUndoEngine engine;
  return engine;
}

CUndo::CUndo(IUndoTarget& target, IUndoEngine& engine) : CUndo(target, engine, settings::GetMaxUndoLevs()) {}

// A depth of zero or less becomes 1. Otherwise AddStepFor would drop the step it had just pushed
// and still report success.
CUndo::CUndo(IUndoTarget& target, IUndoEngine& engine, int maxDepth)
    : m_Target(target), m_Engine(engine), m_nMaxDepth(std::max(1, maxDepth)) {}

// Freeing the steps alone would leave their temporary waves on disk, so the destructor goes
// through Clear.
CUndo::~CUndo() { Clear(); }

// The stack keeps ownership: the pointer is good only until that step is removed, though adding a
// newer step does not move it.
const UndoStep* CUndo::GetStep(int index) const {
  return index >= 0 && index < GetCount() ? m_Steps[static_cast<size_t>(index)].get() : nullptr;
}

void CUndo::DeleteSavedCopy(const UndoStep& step) {
  if (step.savedPath.empty()) return;
  ::unlink(step.savedPath.c_str());
  ::unlink(GetPeakFileNameFor(step.savedPath).c_str());
}

int CUndo::AddStep(int32_t action, uint32_t start, uint32_t end, int32_t extra) {
  return AddStepFor(m_Target.GetUndoFilePath(), m_Target.IsSourcePaneActive(), action, start, end, extra);
}

// Returns 0 with the stack and the state mark untouched when there is no file, no temporary name
// or no complete copy. Paste Insert overwrites nothing, so it saves no bytes and its undo needs
// only the position and length.
int CUndo::AddStepFor(const std::string& filePath, bool sourcePane, int32_t action, uint32_t start, uint32_t end,
                      int32_t extra) {
  auto step = std::make_unique<UndoStep>();
  step->action = action;
  step->start = start;
  step->end = end;
  step->extra = extra;
  step->filePath = filePath;
  step->inSourcePane = sourcePane ? 1 : 0;
  if (step->filePath.empty()) return 0;
  // This has to be read before the edit, as RestoreStep later compares it with the file's length
  // to find a tail to cut off.
  step->lengthBefore = m_Engine.GetDataSize(step->filePath);
  step->hasSelection = m_Target.GetPaneSelection(sourcePane, &step->selStart, &step->selEnd);
  if (action == UNDO_PASTE_INSERT) {
    ReadFileLayout(step->filePath, *step);
  } else {
    // The name is created empty and exclusively, so the copy can never land on another file.
    step->savedPath = MakeTempWaveName();
    if (step->savedPath.empty()) return 0;
    if (!m_Engine.CopyRangeToFile(step->filePath, step->savedPath, start, end, 0, 0)) {
      DeleteSavedCopy(*step);
      return 0;
    }
    ReadFileLayout(step->savedPath, *step);
  }
  // Serials are used up only by steps that are really stored. They start at 1, which leaves 0 free
  // to mean an empty stack in GetStateMark.
  step->serial = m_nNextSerial++;
  m_Steps.push_front(std::move(step));
  // One step is added per call, so at most one is over the limit. The oldest goes, and counting it
  // keeps a mark taken before it from matching again.
  if (GetCount() > m_nMaxDepth) {
    DeleteSavedCopy(*m_Steps.back());
    m_Steps.pop_back();
    ++m_nDropped;
  }
  return 1;
}

// Returns the action code, and UNDO_MUTE is 0, so callers must compare with -1 and not test for
// zero. The start and end outputs are filled in even when the restore then fails.
int CUndo::RestoreStep(int index, uint32_t* start, uint32_t* end) {
  const UndoStep* step = GetStep(index);
  if (!step) return -1;
  if (start) *start = step->start;
  if (end) *end = step->end;
  const bool sourcePane = step->inSourcePane != 0;
  switch (step->action) {
    case UNDO_CUT:
      if (m_Engine.InsertFile(step->start, step->filePath, step->savedPath) != 1) {
        // The cut stays undone only when the bytes are back: no marker moves, and the step keeps
        // its copy for another try.
        platform::MessageBox(kCutRestoreFailed, kUndoCaption, platform::MB_OK);
        return -1;
      }
      // Markers move only after the bytes are back, by the length of the cut: a cut of [1000,
      // 1400) moves them on by 400.
      m_Target.ShiftMarkersForInsert(sourcePane, step->start, static_cast<int64_t>(step->end) - step->start);
      return UNDO_CUT;
    case UNDO_PASTE_INSERT: {
      // Here end is a length: start 1000 and end 400 remove [1000, 1400). The sum is taken in 64
      // bits so that it cannot wrap.
      const int64_t stop = static_cast<int64_t>(step->start) + step->end;
      if (m_Engine.DeleteRange(step->filePath, step->start, stop) != 1) return -1;
      m_Target.RemoveMarkersForCut(sourcePane, step->start, stop);
      return UNDO_PASTE_INSERT;
    }
    default: {
      if (!m_Engine.CopyRangeToFile(step->savedPath, step->filePath, 0, 0, step->start, step->end)) return -1;
      // An edit that ran past the old end (a crossfade or paste longer than what was left of the
      // file) made the file longer: the old bytes alone would leave its new tail behind.
      const int64_t now = step->lengthBefore >= 0 ? m_Engine.GetDataSize(step->filePath) : -1;
      // With 1000 bytes before the edit and 1200 now, [1000, 1200) is removed. When either length
      // is unknown the comparison fails and nothing is cut.
      if (now > step->lengthBefore && m_Engine.DeleteRange(step->filePath, step->lengthBefore, now) != 1) return -1;
      return step->action;
    }
  }
}

// The dropped count stays as it is, because a step removed after being undone leads back to an
// earlier state that a saved mark may still name.
int CUndo::RemoveStep(int index) {
  if (m_Steps.empty()) return -1;
  if (index < 0 || index >= GetCount()) return 1;
  DeleteSavedCopy(*m_Steps[static_cast<size_t>(index)]);
  m_Steps.erase(m_Steps.begin() + index);
  return 1;
}

int CUndo::ForgetSteps(const std::function<bool(const std::string&)>& letGo) {
  int forgotten = 0;
  for (auto it = m_Steps.begin(); it != m_Steps.end();) {
    if (!letGo((*it)->filePath)) {
      ++it;
      continue;
    }
    // Not counted as dropped: the steps left still name the states of the document's own files,
    // and undoing them back to a saved one is as saved as before.
    DeleteSavedCopy(**it);
    it = m_Steps.erase(it);
    ++forgotten;
  }
  return forgotten;
}

int CUndo::RetargetSteps(const std::string& oldPath, const std::string& newPath, bool sameLayout) {
  int moved = 0;
  for (auto it = m_Steps.begin(); it != m_Steps.end();) {
    UndoStep& step = **it;
    if (step.filePath != oldPath) {
      ++it;
    } else if (sameLayout) {
      // Only the edited file's name changes. The saved copy is a separate file and stays valid.
      step.filePath = newPath;
      ++moved;
      ++it;
    } else {
      DeleteSavedCopy(step);
      it = m_Steps.erase(it);
      // These edits are still in the sound but can no longer be undone, so marks taken earlier
      // must stop matching.
      ++m_nDropped;
    }
  }
  return moved;
}

void CUndo::Clear() {
  for (const auto& step : m_Steps) DeleteSavedCopy(*step);
  // The steps have to be counted before the deque is emptied. Clearing an empty stack leaves the
  // mark unchanged.
  m_nDropped += m_Steps.size();
  m_Steps.clear();
}

// The serial alone is not enough. Save with an empty stack, giving {0, 0}, then make three edits
// at depth 2: one step is dropped, and undoing the other two gives {0, 1}, which rightly differs
// from the saved mark.
CUndo::StateMark CUndo::GetStateMark() const {
  return StateMark{m_Steps.empty() ? 0 : m_Steps.front()->serial, m_nDropped};
}

// ---------------------------------------------------------------- texts

std::string CUndo::GetActionName(int32_t action, int32_t extra) {
  unsigned id = IDS_DOC_UNDO_UNKNOWN;
  switch (action) {
    case UNDO_MUTE: id = IDS_DOC_UNDO_MUTE; break;
    case UNDO_LINEAR_FADE: id = IDS_DOC_UNDO_LINEAR_FADE; break;
    case UNDO_LOG_FADE_IN: id = IDS_DOC_UNDO_LOG_FADE_IN; break;
    case UNDO_LOG_FADE_OUT: id = IDS_DOC_UNDO_LOG_FADE_OUT; break;
    case UNDO_PASTE_OVER: id = IDS_DOC_UNDO_PASTE_OVER; break;
    case UNDO_PASTE_INSERT: id = IDS_DOC_UNDO_PASTE_INSERT; break;
    case UNDO_CUT: id = IDS_DOC_UNDO_CUT; break;
    case UNDO_GAIN: id = IDS_DOC_UNDO_GAIN; break;
    case UNDO_MIX: id = IDS_DOC_UNDO_MIX; break;
    case UNDO_CROSSFADE: id = IDS_DOC_UNDO_CROSSFADE; break;
    case UNDO_FILTER: {
      CVxFilter* filter = nullptr;
      std::string name = "Unknown";
      // The filter object is made only to ask for its name and is deleted at once. If it cannot be
      // made, the text starts with "Unknown".
      if (CreateFilterObject(extra, &filter, false) == 1 && filter) {
        name = filter->GetDisplayName();
        delete filter;
      }
      return name + " " + platform::LoadString(IDS_DOC_UNDO_FILTER);
    }
    default: break;
  }
  return platform::LoadString(id);
}

// Turns a byte position into time. At 44100 Hz and 4 bytes per frame, 264600 / 176400 is 1.5 s,
// shown as "00:01.500"; 3725 s is shown as "01:02:05.000". Milliseconds are cut off, not rounded,
// so they cannot reach 1000. A zero rate or frame size shows zero time.
std::string CUndo::FormatStepTime(const UndoStep& step, uint32_t position) {
  const double bytesPerSecond = static_cast<double>(step.sampleRate) * step.blockAlign;
  const double seconds = bytesPerSecond > 0 ? position / bytesPerSecond : 0.0;
  const int64_t whole = static_cast<int64_t>(seconds);
  const int milliseconds = static_cast<int>((seconds - static_cast<double>(whole)) * 1000);
  char text[64];
  // Hours are shown once there are any, and count on past a day.
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03d", static_cast<long long>(whole / 3600),
                  static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60), milliseconds);
  else
    std::snprintf(text, sizeof text, "%02lld:%02lld.%03d", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60), milliseconds);
  return text;
}

std::string CUndo::GetStepText(int index, bool prefix) const {
  if (m_Steps.empty()) return platform::LoadString(IDS_DOC_NO_UNDO);
  const UndoStep* step = GetStep(index);
  if (!step) return platform::LoadString(IDS_DOC_UNDO_UNKNOWN);
  std::string text;
  if (prefix) text = step->inSourcePane ? "Undo Source: " : "Undo Dest: ";
  return text + GetActionName(step->action, step->extra) + " " + FormatStepTime(*step, step->start) + "-" +
         FormatStepTime(*step, step->end);
}

// ---------------------------------------------------------------- the document's commands

void CUndo::UndoAt(int index) {
  if (m_Target.IsFastEdit()) {
    m_Target.DeleteHistoryEdits(-1);
    return;
  }
  m_Target.BeginWaitCursor();
  if (index < 0 || index >= GetCount()) {  // no such step: nothing is undone
    m_Target.ReloadWave(true);
    m_Target.RebuildPeakFile(true, false);
  }
  const int steps = index >= 0 && index < GetCount() ? index + 1 : 0;
  // The selection each pane had before the oldest edit undone in it.
  struct Selection {
    bool known = false;
    uint32_t start = 0, end = 0;
  } selections[2];
  for (int done = 0; done < steps; ++done) {
    // The front is taken on each pass, since RemoveStep(0) brings the next older edit to index 0.
    const UndoStep& step = *m_Steps.front();
    const bool sourcePane = step.inSourcePane != 0;
    // Copied out now because RemoveStep frees the step, after which the reference must not be
    // used.
    const Selection before{step.hasSelection, step.selStart, step.selEnd};
    const int action = RestoreStep(0, nullptr, nullptr);
    if (action == -1) break;  // the step and its copy stay; older steps stay behind it
    RemoveStep(0);
    m_Target.ReloadWave(sourcePane);
    // Putting a cut back shifts all later samples, so the peaks are rebuilt to the end of the
    // file; other actions rebuild just the visible range.
    m_Target.RebuildPeakFile(sourcePane, action == UNDO_CUT);
    // Later passes handle older edits and overwrite this, so the oldest undone step of a pane
    // decides its selection.
    if (before.known) selections[sourcePane ? 1 : 0] = before;
  }
  for (bool sourcePane : {false, true}) {
    const Selection& s = selections[sourcePane ? 1 : 0];
    if (s.known) m_Target.SetPaneSelection(sourcePane, s.start, s.end);
  }
  m_Target.RefreshEditedPane(true);
  m_Target.EndWaitCursor();
}

void CUndo::OnEditUndo() {
  if (m_Target.IsFastEdit())
    m_Target.DeleteHistoryEdits(-1);
  else if (GetCount() > 0)
    UndoAt(0);
}

void CUndo::OnUndoHistory(int commandId) {
  // Reverses the numbering of GetUndoMenuItems: the first id plus 2 gives index 2, which makes
  // UndoAt undo three steps.
  const int index = commandId - static_cast<int>(ID_UNDO_RECORD_FIRST);
  if (index < 0 || commandId > static_cast<int>(ID_UNDO_RECORD_LAST)) return;
  if (m_Target.IsFastEdit())
    m_Target.SelectHistoryEdit(index);
  else if (GetCount() > 0)
    UndoAt(index);
}

// FastEdit keeps its edits in the cut list and not in this stack, so the command stays enabled
// there whatever the count.
bool CUndo::IsUndoLastEditEnabled() const { return m_Target.IsFastEdit() || GetCount() > 0; }

std::vector<std::pair<std::string, int>> CUndo::GetUndoMenuItems() const {
  std::vector<std::pair<std::string, int>> items;
  // An id stands for a position, not for a particular step, so the items must be fetched again
  // once the stack has changed.
  for (int i = 0; i < GetCount() && i < kUndoMenuItems; ++i)
    items.emplace_back(GetStepText(i, true), static_cast<int>(ID_UNDO_RECORD_FIRST) + i);
  return items;
}
