#pragma once
// CUndo: the Classic Edit undo stack of one document. Before an edit rewrites a file in place, the
// bytes it is about to change are copied into a working wave file and a step remembers the action,
// the pane, the byte range and both files; undoing writes the old bytes back (cuts are re-inserted,
// inserts removed) and drops the step. Newest first: index 0 is the last edit. There is no redo.
//
// The stack reaches files only through the edit engine (IUndoEngine) and the document and its
// panes only through IUndoTarget, so that it runs headless and in tests with fakes.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "resources/ResourceIds.h"

// Action codes of the steps.
inline constexpr int32_t UNDO_MUTE = 0;
inline constexpr int32_t UNDO_LINEAR_FADE = 1;
inline constexpr int32_t UNDO_LOG_FADE_IN = 2;
inline constexpr int32_t UNDO_LOG_FADE_OUT = 3;
inline constexpr int32_t UNDO_PASTE_OVER = 5;
inline constexpr int32_t UNDO_PASTE_INSERT = 6;  // end holds the inserted length
inline constexpr int32_t UNDO_CUT = 7;
inline constexpr int32_t UNDO_GAIN = 8;
inline constexpr int32_t UNDO_MIX = 9;
inline constexpr int32_t UNDO_CROSSFADE = 10;
inline constexpr int32_t UNDO_FILTER = 12;  // extra holds the filter type

// The undo drop-down lists at most this many steps (ids from the history command range
// ID_UNDO_RECORD_FIRST .. ID_UNDO_RECORD_LAST).
inline constexpr int kUndoMenuItems = 19;

// The edit engine's file operations the stack uses (CWaveUtils).
class IUndoEngine {
 public:
  virtual ~IUndoEngine() = default;
  // Copies [srcStart, srcEnd) of the source's sample data (srcEnd 0: to its end) into the
  // destination from dstStart on (dstEnd 0: as long as the source range), creating it with the
  // source's format when it is new or empty.
  virtual bool CopyRangeToFile(const std::string& source, const std::string& destination, int64_t srcStart,
                               int64_t srcEnd, int64_t dstStart, int64_t dstEnd) = 0;
  // Inserts the whole file `inserted` into `target` at `position`: 1 or 0.
  virtual int InsertFile(int64_t position, const std::string& target, const std::string& inserted) = 0;
  // Removes [start, end) from the file: 1 or 0.
  virtual int DeleteRange(const std::string& path, int64_t start, int64_t end) = 0;
  // The length of the file's sample data in bytes; -1 when it cannot be read.
  virtual int64_t GetDataSize(const std::string& /*path*/) { return -1; }
};

// The edit engine itself (CWaveUtils), one instance for every stack.
IUndoEngine& WaveUtilsUndoEngine();

// What the stack needs of the document, its view and its panes (CVexorDoc implements it).
class IUndoTarget {
 public:
  virtual ~IUndoTarget() = default;
  // The edit target's file for a new step ("" when there is none) and whether the source pane is
  // the active one.
  virtual std::string GetUndoFilePath() = 0;
  virtual bool IsSourcePaneActive() = 0;
  virtual bool IsFastEdit() { return false; }
  // FastEdit: the cut list drops edits from `index` on (-1: the last) or selects an entry.
  virtual void DeleteHistoryEdits(int /*index*/) {}
  virtual void SelectHistoryEdit(int /*index*/) {}
  // The markers of a pane: moved on by `length` from `position` on, or removed inside [start, end)
  // with the later ones moved back.
  virtual void ShiftMarkersForInsert(bool /*sourcePane*/, int64_t /*position*/, int64_t /*length*/) {}
  virtual void RemoveMarkersForCut(bool /*sourcePane*/, int64_t /*start*/, int64_t /*end*/) {}
  // Reopens a pane's wave and rebuilds its peak file over its visible range, or from its visible
  // start to the end of the file.
  virtual void ReloadWave(bool /*sourcePane*/) {}
  virtual void RebuildPeakFile(bool /*sourcePane*/, bool /*toEndOfFile*/) {}
  virtual void RefreshEditedPane(bool /*reload*/) {}
  // The selection of a pane (false when there is no such pane), and setting it back after an undo.
  virtual bool GetPaneSelection(bool /*sourcePane*/, uint32_t* /*start*/, uint32_t* /*end*/) { return false; }
  virtual void SetPaneSelection(bool /*sourcePane*/, uint32_t /*start*/, uint32_t /*end*/) {}
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
};

struct UndoStep {
  int32_t action = 0;
  int32_t inSourcePane = 0;
  uint32_t start = 0;
  uint32_t end = 0;       // Paste Insert: the inserted length
  int32_t extra = 0;      // the filter type of action 12
  std::string filePath;   // the edited wave file
  std::string savedPath;  // the old bytes of [start, end); empty for Paste Insert
  int32_t channels = 1;
  int32_t sampleRate = 44100;
  int32_t blockAlign = 2;  // for the step's time texts
  // The file's data length before the edit (-1: unknown): an edit that wrote past the old end is
  // undone by cutting the file back to it, so Undo gives back the length as well as the bytes.
  int64_t lengthBefore = -1;
  // The pane's selection before the edit, which Undo selects again.
  bool hasSelection = false;
  uint32_t selStart = 0;
  uint32_t selEnd = 0;
  // Unique within its stack: tells the state a save left from any later one.
  uint64_t serial = 0;
};

class CUndo {
 public:
  // The depth is "MaxUndoLevs" (settings::GetMaxUndoLevs) unless given; the engine CWaveUtils
  // unless given.
  explicit CUndo(IUndoTarget& target) : CUndo(target, WaveUtilsUndoEngine()) {}
  CUndo(IUndoTarget& target, IUndoEngine& engine);
  CUndo(IUndoTarget& target, IUndoEngine& engine, int maxDepth);
  virtual ~CUndo();
  CUndo(const CUndo&) = delete;
  CUndo& operator=(const CUndo&) = delete;

  // 1 when the old bytes were saved, 0 when not (the caller asks 32912).
  int AddStep(int32_t action, uint32_t start, uint32_t end, int32_t extra);
  // AddStep for a named file and pane, for an edit whose file is not the edit target's (the file
  // crossfade writes the destination whichever pane is active).
  int AddStepFor(const std::string& filePath, bool sourcePane, int32_t action, uint32_t start, uint32_t end,
                 int32_t extra);
  // Writes step `index` back: its action code, -1 when there is no such step or it failed.
  int RestoreStep(int index, uint32_t* start, uint32_t* end);
  // -1 when the stack is empty, else 1 (also when there is no such step).
  int RemoveStep(int index);
  void Clear();
  // The document now shows `newPath`, a copy of `oldPath`: the steps of the old file follow it
  // when the copy has the same sample layout (the byte ranges still mean the same samples), and
  // are dropped with their copies when it does not. Returns the number of steps that followed.
  int RetargetSteps(const std::string& oldPath, const std::string& newPath, bool sameLayout);
  // Drops, with their copies, the steps of the files `letGo` names: files the document no longer
  // holds, whose undo would write into a file the window does not show. Returns how many went.
  int ForgetSteps(const std::function<bool(const std::string&)>& letGo);
  std::string GetStepText(int index, bool prefix) const;
  static std::string GetActionName(int32_t action, int32_t extra);
  static std::string FormatStepTime(const UndoStep& step, uint32_t position);

  // ---- the document's undo commands
  // Undoes the steps from the newest through `index`, oldest last, so that each one's byte range
  // means what it meant when it was saved. A step that cannot be restored stays, with its copy.
  void UndoAt(int index);
  void OnEditUndo();
  void OnUndoLastEdit() { OnEditUndo(); }
  void OnUndoHistory(int commandId);
  bool IsEditUndoEnabled() const { return true; }
  bool IsUndoLastEditEnabled() const;
  // The drop-down's items: text and command id, newest first.
  std::vector<std::pair<std::string, int>> GetUndoMenuItems() const;

  int GetCount() const { return static_cast<int>(m_Steps.size()); }
  // Names the file state the stack now describes: the newest step's serial (0 when empty) and
  // how many steps were ever dropped off the old end. Equal marks mean the same file contents
  // (the document compares the mark of its last save with the mark after an undo).
  struct StateMark {
    uint64_t newest = 0;
    uint64_t dropped = 0;
    bool operator==(const StateMark&) const = default;
  };
  StateMark GetStateMark() const;
  // An edit went on without a step (its old bytes could not be kept): no undo leads back to the
  // state before it, nor to one saved before it.
  void NoteEditWithoutStep() { ++m_nDropped; }
  int GetMaxDepth() const { return m_nMaxDepth; }
  const UndoStep* GetStep(int index) const;

 private:
  void DeleteSavedCopy(const UndoStep& step);

  IUndoTarget& m_Target;
  IUndoEngine& m_Engine;
  std::deque<std::unique_ptr<UndoStep>> m_Steps;  // newest first
  int m_nMaxDepth;
  uint64_t m_nNextSerial = 1;
  uint64_t m_nDropped = 0;  // steps dropped off the old end or discarded without being undone, and
                            // edits made without a step
};
