/*
 * Checks the undo stack CUndo against real files: an edit is made in place, undone, and the WAV
 * data compared with the bytes the fixture wrote at the start. CUndo works on a document and an
 * engine; the document here is a fake that logs calls, and the engine is a byte-level one with
 * failure switches or, in two tests, the one CUndo takes by itself. A step must be added before
 * its edit, since adding it saves the bytes about to be lost. Those copies go to a temp folder of
 * the fixture's own, where counting files shows whether one was left behind.
 */
#include "document/Undo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "document/DocTestUtil.h"
#include "document/WaveUtils.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/VxFilter.h"
#include "filters/restoration/DeClipperFilter.h"
#include "filters/restoration/RegisterRestorationFilters.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "wave/GlobalHelpers.h"

namespace fs = std::filesystem;
using doctest::RandomBytes;
using doctest::WavData;
using doctest::WriteRawWav;

namespace {

// The engine's range operations over canonical WAV files (44-byte header), written for the test
// so that the stack is judged against byte arithmetic of its own.
class ByteEngine : public IUndoEngine {
 public:
  explicit ByteEngine(const WAVEFORMATEX& f) : m_format(f) {}
  // A srcEnd of 0 stands for the end of the source, and a dstEnd other than 0 caps the piece at
  // dstEnd - dstStart bytes. The destination can grow but does not shrink: 1000 bytes copied to
  // offset 3600 of 4000 leave 4600.
  bool CopyRangeToFile(const std::string& source, const std::string& destination, int64_t srcStart, int64_t srcEnd,
                       int64_t dstStart, int64_t dstEnd) override {
    // Counted ahead of the failure switch, so a refused copy counts too.
    ++copies;
    if (failCopies) return false;
    const std::string src = WavData(source);
    if (srcEnd == 0) srcEnd = static_cast<int64_t>(src.size());
    if (srcStart > srcEnd || srcEnd > static_cast<int64_t>(src.size())) return false;
    std::string piece = src.substr(static_cast<size_t>(srcStart), static_cast<size_t>(srcEnd - srcStart));
    if (dstEnd != 0) piece.resize(std::min<size_t>(piece.size(), static_cast<size_t>(dstEnd - dstStart)));
    std::string dst = WavData(destination);
    if (dst.size() < static_cast<size_t>(dstStart) + piece.size())
      dst.resize(static_cast<size_t>(dstStart) + piece.size());
    dst.replace(static_cast<size_t>(dstStart), piece.size(), piece);
    WriteRawWav(destination, m_format, dst);
    return true;
  }
  // A position past the end is pulled back to the end, which turns the insert into an append.
  // Returns 0 for failure and 1 for success, as DeleteRange does.
  int InsertFile(int64_t position, const std::string& target, const std::string& inserted) override {
    if (failInserts) return 0;
    std::string data = WavData(target);
    data.insert(std::min<size_t>(static_cast<size_t>(position), data.size()), WavData(inserted));
    WriteRawWav(target, m_format, data);
    return 1;
  }
  // A reversed range, or one that runs past the data, returns 0 before the file is touched. An
  // empty range succeeds and removes nothing.
  int DeleteRange(const std::string& path, int64_t start, int64_t end) override {
    std::string data = WavData(path);
    if (end > static_cast<int64_t>(data.size()) || start > end) return 0;
    data.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
    WriteRawWav(path, m_format, data);
    return 1;
  }
  WAVEFORMATEX m_format;
  int copies = 0;
  bool failCopies = false;
  bool failInserts = false;
};

// Stands in for the document. Marker, peak and history calls are written to one list as text, so a
// test can check their arguments and their order with a single comparison.
class FakeDocument : public IUndoTarget {
 public:
  std::string GetUndoFilePath() override { return path; }
  bool IsSourcePaneActive() override { return source; }
  bool IsFastEdit() override { return fastEdit; }
  void DeleteHistoryEdits(int index) override { calls.push_back("delete " + std::to_string(index)); }
  void SelectHistoryEdit(int index) override { calls.push_back("select " + std::to_string(index)); }
  void ShiftMarkersForInsert(bool, int64_t position, int64_t length) override {
    calls.push_back("shift " + std::to_string(position) + " " + std::to_string(length));
  }
  void RemoveMarkersForCut(bool, int64_t start, int64_t end) override {
    calls.push_back("remove " + std::to_string(start) + " " + std::to_string(end));
  }
  void RebuildPeakFile(bool, bool toEnd) override { calls.push_back(toEnd ? "peaks to end" : "peaks"); }
  bool GetPaneSelection(bool, uint32_t* start, uint32_t* end) override {
    *start = selection.first;
    *end = selection.second;
    return true;
  }
  // Kept out of the call list: the tests that compare the whole list expect marker, peak and
  // history entries alone.
  void SetPaneSelection(bool, uint32_t start, uint32_t end) override { selection = {start, end}; }
  std::pair<uint32_t, uint32_t> selection{0, 0};
  std::string path;
  bool source = true;
  bool fastEdit = false;
  std::vector<std::string> calls;
};

class UndoTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    // Read before the redirect below, so that TearDown can put the former folder back for later
    // tests.
    m_savedTemp = GetTempFolderString();
    fs::create_directories(m_temp / "tmp");
    SetTempFolderString((m_temp / "tmp").string());
    m_doc.path = (m_temp / "rec.wav").string();
    m_original = RandomBytes(4000, 3);
    WriteRawWav(m_doc.path, m_format, m_original);
  }
  void TearDown() override {
    SetTempFolderString(m_savedTemp);
    VxTest::TearDown();
  }
  // Counts the directory entries of the redirected temp folder. Nothing else in these tests writes
  // there, so the number equals the saved copies that still exist.
  size_t SavedCopies() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(m_temp / "tmp"), fs::directory_iterator()));
  }
  // Classic edits as the commands make them: the step first, then the change in place.
  void Cut(CUndo& undo, uint32_t s, uint32_t e) {
    // The bytes from s to e have to be copied while they are still in the file; after DeleteRange
    // there would be nothing left to save.
    ASSERT_EQ(undo.AddStep(UNDO_CUT, s, e, 0), 1);
    ASSERT_EQ(m_engine.DeleteRange(m_doc.path, s, e), 1);
  }
  void PasteInsert(CUndo& undo, uint32_t at, const std::string& bytes) {
    // For an insert the second number is a length, not an end: 400 bytes put in at 1000 are
    // recorded as 1000 and 400. The other edits here pass start and end.
    ASSERT_EQ(undo.AddStep(UNDO_PASTE_INSERT, at, static_cast<uint32_t>(bytes.size()), 0), 1);
    std::string data = WavData(m_doc.path);
    data.insert(at, bytes);
    WriteRawWav(m_doc.path, m_format, data);
  }
  // Overwrites in place, so the file keeps its size as long as the bytes fit before its end. The
  // action can be changed because a mute is the same edit with zero bytes.
  void PasteOver(CUndo& undo, uint32_t at, const std::string& bytes, int action = UNDO_PASTE_OVER) {
    ASSERT_EQ(undo.AddStep(action, at, at + static_cast<uint32_t>(bytes.size()), 0), 1);
    std::string data = WavData(m_doc.path);
    data.replace(at, bytes.size(), bytes);
    WriteRawWav(m_doc.path, m_format, data);
  }

  std::string m_savedTemp;
  // Has to stay above m_engine, whose initializer reads it; members are constructed in the order
  // of declaration.
  WAVEFORMATEX m_format = MakeWaveFormat(1, 2, 44100, 16);
  ByteEngine m_engine{m_format};
  FakeDocument m_doc;
  std::string m_original;
};

// Three kinds of edit, each undone through a different entry point. After each undo the file must
// equal the original, so the next edit starts from known bytes.
TEST_F(UndoTest, UndoRestoresTheOldBytesOfEachEdit) {
  CUndo undo(m_doc, m_engine, 20);
  const std::string clip = RandomBytes(400, 4);
  PasteInsert(undo, 1000, clip);
  undo.UndoAt(0);
  EXPECT_EQ(WavData(m_doc.path), m_original);
  EXPECT_EQ(m_doc.calls.front(), "remove 1000 1400");  // the markers inside the inserted range go

  m_doc.calls.clear();
  // The cut takes out 1200 - 400 = 800 bytes. Undoing it must move the markers from 400 on by 800
  // and then rebuild the peaks to the end, since everything behind the cut has moved.
  Cut(undo, 400, 1200);
  undo.OnEditUndo();
  EXPECT_EQ(WavData(m_doc.path), m_original);
  EXPECT_EQ(m_doc.calls, (std::vector<std::string>{"shift 400 800", "peaks to end"}));

  PasteOver(undo, 800, clip);
  undo.OnUndoLastEdit();
  EXPECT_EQ(WavData(m_doc.path), m_original);
  EXPECT_EQ(undo.GetCount(), 0);
  // A step that has been undone must take its saved copy with it.
  EXPECT_EQ(SavedCopies(), 0u);
}

TEST_F(UndoTest, RandomClassicEditsUndoneStepByStepOrAllAtOnceGiveTheOriginal) {
  for (bool allAtOnce : {false, true}) {
    WriteRawWav(m_doc.path, m_format, m_original);
    // A depth of 500 is far above the 30 edits, so no step is dropped and the original stays
    // reachable.
    CUndo undo(m_doc, m_engine, 500);
    // Fixed seeds keep a failure repeatable, and the two rounds run different sequences of edits.
    std::mt19937 rng(allAtOnce ? 11 : 12);
    for (int i = 0; i < 30; ++i) {
      const uint32_t size = static_cast<uint32_t>(WavData(m_doc.path).size());
      // Evaluated from left to right: the remainder gives 0 to size, then the division and
      // multiplication round down to a whole 4-byte frame. A remainder of 1234 becomes 1232. The
      // end of the file itself can be drawn, which tests appending.
      const uint32_t s = rng() % (size + 1) / 4 * 4;
      // The length is limited by what is left of the file and by 2000 bytes. With size 4000 and s
      // 3600 at most 400 bytes can be taken, so e does not pass the end. It may equal s, and the
      // cases that need a range then skip the edit.
      const uint32_t e = s + rng() % (std::min(size - s, 2000u) + 1) / 4 * 4;
      switch (rng() % 4) {
        case 0:
          if (e > s) Cut(undo, s, e);
          break;
        // Inserts 4 to 400 bytes in whole frames, so the file size remains a multiple of 4.
        case 1: PasteInsert(undo, s, RandomBytes(4 + rng() % 100 * 4, rng())); break;
        case 2:
          if (e > s) PasteOver(undo, s, RandomBytes(e - s, rng()));
          break;
        default:
          if (e > s) PasteOver(undo, s, std::string(e - s, '\0'), UNDO_MUTE);
          break;
      }
    }
    // Choosing the oldest entry of the list undoes every newer step first, so the older byte
    // ranges still mean what they meant.
    if (allAtOnce)
      undo.UndoAt(undo.GetCount() - 1);
    else
      while (undo.GetCount() > 0) undo.OnEditUndo();
    EXPECT_EQ(WavData(m_doc.path), m_original) << allAtOnce;
    EXPECT_EQ(SavedCopies(), 0u);
  }
}

// Four cuts on a stack of depth 3. The oldest step goes when the fourth arrives, and its file must
// go too; Clear and the destructor must also remove the files they still hold.
TEST_F(UndoTest, DepthDropsTheOldestCopyAndClearLeavesNone) {
  CUndo undo(m_doc, m_engine, 3);
  std::vector<std::string> saved;
  for (int i = 0; i < 4; ++i) {
    Cut(undo, 0, 100);
    // Index 0 is the newest step, so this collects the copies in the order they were made and
    // saved[0] is the oldest.
    saved.push_back(undo.GetStep(0)->savedPath);
  }
  EXPECT_EQ(undo.GetCount(), 3);
  EXPECT_FALSE(fs::exists(saved[0]));
  EXPECT_TRUE(fs::exists(saved[3]));
  EXPECT_EQ(SavedCopies(), 3u);
  undo.Clear();
  EXPECT_EQ(SavedCopies(), 0u);
  {
    // The inner scope ends the stack's life while it still holds a step, so the count after it
    // checks the destructor.
    CUndo destroyed(m_doc, m_engine, 3);
    Cut(destroyed, 0, 100);
  }
  EXPECT_EQ(SavedCopies(), 0u);

  // "MaxUndoLevs" as the settings read it (the rule itself is the settings' own test).
  for (const auto& [stored, depth] :
       {std::pair<const char*, int>{"", 20}, {"MaxUndoLevs=3\n", 3}, {"MaxUndoLevs=501\n", 10}}) {
    vxtest::WriteBytes(m_temp / "hand.ini", std::string("[VEXOR64]\n") + stored);
    // Has to come before the next constructor, which is given no depth and takes it from the
    // profile. With no entry it is 20, a stored 3 is used, and 501 gives 10.
    platform::SetProfileFile(m_temp / "hand.ini");
    CUndo fromSettings(m_doc, m_engine);
    EXPECT_EQ(fromSettings.GetMaxDepth(), depth) << stored;
  }
}

// A step may leave the stack only once its bytes are back. Index 0 is the cut, which is restored
// by an insert, and index 1 the paste over, restored by a copy, so the two engine switches make
// them fail separately.
TEST_F(UndoTest, AFailedRestoreKeepsItsStepAndCopy) {
  CUndo undo(m_doc, m_engine, 20);
  PasteOver(undo, 0, RandomBytes(100, 5));
  Cut(undo, 200, 300);
  const std::string cutCopy = undo.GetStep(0)->savedPath;
  m_engine.failInserts = true;
  m_doc.calls.clear();
  uint32_t s = 0, e = 0;
  EXPECT_EQ(undo.RestoreStep(0, &s, &e), -1);
  EXPECT_EQ(m_boxes.LastText(), "Error restoring cut wavefile, source may be corupt");
  EXPECT_EQ(m_boxes.Shown().back().caption, "Undo");
  undo.UndoAt(1);  // the drop-down's second entry: stops at the cut that cannot be restored
  EXPECT_EQ(undo.GetCount(), 2);
  EXPECT_TRUE(fs::exists(cutCopy));
  // No marker may have been shifted for bytes that did not come back.
  for (const auto& call : m_doc.calls) EXPECT_EQ(call.find("shift"), std::string::npos);
  m_engine.failInserts = false;
  // Inserts work again but copies do not: UndoAt(1) now gets past the cut and stops at the paste
  // over, leaving one step.
  m_engine.failCopies = true;
  undo.UndoAt(1);  // the cut comes back, the paste over cannot
  EXPECT_EQ(undo.GetCount(), 1);
  EXPECT_TRUE(fs::exists(undo.GetStep(0)->savedPath));
  m_engine.failCopies = false;
  undo.UndoAt(0);
  EXPECT_EQ(WavData(m_doc.path), m_original);

  // Nothing to save from, or a copy that fails: no step and no file left.
  m_engine.failCopies = true;
  EXPECT_EQ(undo.AddStep(UNDO_GAIN, 0, 100, 0), 0);
  m_engine.failCopies = false;
  m_doc.path.clear();
  EXPECT_EQ(undo.AddStep(UNDO_GAIN, 0, 100, 0), 0);
  EXPECT_EQ(undo.GetCount(), 0);
  EXPECT_EQ(SavedCopies(), 0u);
}

TEST_F(UndoTest, TextsMenuAndFastEditCommands) {
  CUndo undo(m_doc, m_engine, 50);
  EXPECT_EQ(undo.GetStepText(0, true), "No Undo's Available");
  UndoStep step;
  // 48000 frames of 6 bytes are 288000 bytes a second, so 144000 is half a second.
  step.sampleRate = 48000;
  step.blockAlign = 6;
  struct Case {
    uint32_t position;
    const char* text;
  } times[] = {{288000, "00:01.000"}, {0, "00:00.000"}, {144000, "00:00.500"}};
  for (const auto& c : times) EXPECT_EQ(CUndo::FormatStepTime(step, c.position), c.text);
  // At 1000 bytes a second one byte is one millisecond: 3723500 is 3600 + 120 + 3.5 seconds.
  step.sampleRate = 1000;
  step.blockAlign = 1;
  EXPECT_EQ(CUndo::FormatStepTime(step, 3723500), "01:02:03.500");   // hours are shown
  EXPECT_EQ(CUndo::FormatStepTime(step, 90000000), "25:00:00.000");  // and count on past a day

  EXPECT_EQ(CUndo::GetActionName(UNDO_MUTE, 0), "Mute ");
  EXPECT_EQ(CUndo::GetActionName(UNDO_CROSSFADE, 0), "CrossFade ");
  EXPECT_EQ(CUndo::GetActionName(4, 0), "Unknown Action ");
  EXPECT_EQ(CUndo::GetActionName(UNDO_FILTER, 9999), "Unknown Filter ");
  // Code 12 names the filter of its type through the filter factory.
  RegisterRestorationFilters();
  CVxFilter* declipper = nullptr;
  ASSERT_EQ(CreateFilterObject(CDeClipperFilter::kFilterType, &declipper, false), 1);
  ASSERT_NE(declipper, nullptr);
  // Copied into a string of the test's own, because the filter is deleted on the next line.
  const std::string name = declipper->GetDisplayName();
  delete declipper;
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(CUndo::GetActionName(UNDO_FILTER, CDeClipperFilter::kFilterType), name + " Filter ");

  m_doc.source = false;
  // At 44100 * 4 = 176400 bytes a second the position reads 00:01.000. The second number is the
  // length, and 4 bytes round to 00:00.000. The position lies beyond the 4000-byte file, yet an
  // insert step is accepted.
  ASSERT_EQ(undo.AddStep(UNDO_PASTE_INSERT, 176400, 4, 0), 1);
  EXPECT_EQ(undo.GetStepText(0, true), "Undo Dest: Paste Insert  00:01.000-00:00.000");
  EXPECT_EQ(undo.GetStepText(0, false), "Paste Insert  00:01.000-00:00.000");
  EXPECT_EQ(undo.GetStepText(5, true), "Unknown Action ");
  // These 24 steps and the insert make 25, but the menu lists no more than 19, with consecutive
  // ids from the first.
  for (int i = 0; i < 24; ++i) PasteOver(undo, 0, RandomBytes(4, 7));
  const auto items = undo.GetUndoMenuItems();
  ASSERT_EQ(items.size(), 19u);
  EXPECT_EQ(items.front().second, static_cast<int>(ID_UNDO_RECORD_FIRST));
  EXPECT_EQ(items.back().second, static_cast<int>(ID_UNDO_RECORD_FIRST) + 18);

  // In FastEdit the same commands go to the document's edit history: undo deletes with index -1,
  // and id 59312 selects entry 2. The 25 classic steps must stay as they are.
  m_doc.fastEdit = true;
  EXPECT_TRUE(undo.IsUndoLastEditEnabled());
  undo.OnEditUndo();
  undo.OnUndoHistory(59312);
  EXPECT_EQ(m_doc.calls, (std::vector<std::string>{"delete -1", "select 2"}));
  EXPECT_EQ(undo.GetCount(), 25);
  m_doc.fastEdit = false;
  undo.Clear();
  EXPECT_FALSE(undo.IsUndoLastEditEnabled());
}

// The stack over the edit engine itself: a cut, a paste insert and a paste over undone through the
// drop-down's oldest entry give the file back byte for byte.
TEST_F(UndoTest, UndoOverTheEditEngineRestoresTheFile) {
  CUndo undo(m_doc);
  const std::string clip = (m_temp / "clip.wav").string();
  WriteRawWav(clip, m_format, RandomBytes(400, 9));
  CWaveUtils utils;
  ASSERT_EQ(undo.AddStep(UNDO_CUT, 400, 1200, 0), 1);
  ASSERT_EQ(utils.DeleteRange(m_doc.path, 400, 1200), 1);
  ASSERT_EQ(undo.AddStep(UNDO_PASTE_INSERT, 800, 400, 0), 1);
  ASSERT_EQ(utils.InsertFile(800, m_doc.path, clip), 1);
  ASSERT_EQ(undo.AddStep(UNDO_PASTE_OVER, 0, 400, 0), 1);
  // The source end 0 takes the whole clip, and the destination end 400 keeps it within the range
  // that was saved.
  ASSERT_TRUE(utils.CopyRangeToFile(clip, m_doc.path, 0, 0, 0, 400));
  EXPECT_FALSE(WavData(m_doc.path) == m_original);
  undo.UndoAt(2);
  EXPECT_EQ(undo.GetCount(), 0);
  EXPECT_TRUE(WavData(m_doc.path) == m_original);
  EXPECT_EQ(SavedCopies(), 0u);
}

// An edit that writes past the end (a paste or crossfade longer than what is left of the file) is
// undone length and all, whichever edit engine wrote it; the selection comes back with the file, and
// the stack's mark is again the one before the edit.
TEST_F(UndoTest, UndoOfAnEditThatRanPastTheEndGivesBackTheLengthAndTheSelection) {
  const std::string clip = (m_temp / "clip.wav").string();
  WriteRawWav(clip, m_format, RandomBytes(1000, 9));
  // The whole file with its header, since a restored length must show in the header as well as in
  // the data.
  const std::string before = vxtest::ReadBytes(m_doc.path);
  CWaveUtils utils;
  // One file serves the three rounds, so each undo must restore it fully before the next action
  // starts.
  for (int action : {UNDO_PASTE_OVER, UNDO_CROSSFADE, UNDO_MIX}) {
    SCOPED_TRACE(action);
    CUndo undo(m_doc);
    const CUndo::StateMark unedited = undo.GetStateMark();
    m_doc.selection = {3600, 3800};
    ASSERT_EQ(undo.AddStep(action, 3600, 4000, 0), 1);  // the bytes the file had there
    // Moved after the step was added, so getting 3600 to 3800 back proves that the step remembered
    // the selection.
    m_doc.selection = {3600, 3604};
    // A destination end of 0 sets no limit: 1000 bytes at 3600 make 4600. The step saved 400
    // bytes, so the undo must also cut off the 600 added.
    ASSERT_TRUE(utils.CopyRangeToFile(clip, m_doc.path, 0, 0, 3600, 0));
    ASSERT_EQ(WavData(m_doc.path).size(), 4600u);
    EXPECT_FALSE(undo.GetStateMark() == unedited);
    undo.OnEditUndo();
    EXPECT_TRUE(vxtest::ReadBytes(m_doc.path) == before) << "byte for byte, header and length included";
    EXPECT_EQ(m_doc.selection, (std::pair<uint32_t, uint32_t>{3600, 3800}));
    EXPECT_TRUE(undo.GetStateMark() == unedited);
  }
}

// A step dropped off the old end can never be undone: the state before it is never reached again.
TEST_F(UndoTest, TheMarkOfAStateWhoseStepWasDroppedIsNeverReachedAgain) {
  // With depth 1 the second edit pushes the first out. Undoing once empties the stack, but the
  // first edit is still in the file, so an empty stack must not be taken for an unedited one.
  CUndo undo(m_doc, m_engine, 1);
  const CUndo::StateMark unedited = undo.GetStateMark();
  PasteOver(undo, 0, RandomBytes(10, 1));
  PasteOver(undo, 10, RandomBytes(10, 2));  // drops the first
  undo.OnEditUndo();
  EXPECT_EQ(undo.GetCount(), 0);
  EXPECT_FALSE(undo.GetStateMark() == unedited);
}

}  // namespace
