// The audio document's Copy, Paste, Cut and Mute end to end on generated files, in Classic Edit
// mode (the bytes after each edit and after Undo) and in FastEdit mode (the committed file).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "VexorDocTestUtil.h"
#include "resources/ResourceIds.h"

namespace fs = std::filesystem;
using doctest::DocBench;
using doctest::RandomBytes;
using doctest::WavData;
using doctest::WriteRawWav;

namespace {

class VexorDocEditTest : public DocBench {
 protected:
  IWavePane* Pane() { return m_view->GetSourcePane(); }
  // What is left in the temporary folder besides the clipboard file.
  std::vector<std::string> TempLeftovers() {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(m_tmp)) {
      const std::string p = e.path().string();
      if (p == ClipboardFilePath() || p == CWaveUtils::GetPeakFileName(ClipboardFilePath())) continue;
      left.push_back(e.path().filename().string());
    }
    return left;
  }
};

TEST_F(VexorDocEditTest, ClassicEditsChangeTheFileAndUndoRestoresEveryByte) {
  CVexorDoc& doc = Open(false);
  Select(Pane(), 1000, 2000);
  doc.OnEditCopy();
  ASSERT_TRUE(ClipboardService().IsWaveOffered());
  const std::string clip = m_data.substr(1000, 1000);
  EXPECT_EQ(WavData(ClipboardFilePath()), clip);

  // Paste over [4000, 5000).
  Select(Pane(), 4000, 5000);
  doc.OnEditPaste();
  std::string expected = m_data;
  expected.replace(4000, 1000, clip);
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), expected));
  EXPECT_TRUE(doc.IsModified());
  doc.OnEditUndo();
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data));

  // Cut [2000, 3000): the selection collapses onto the cut point.
  Select(Pane(), 2000, 3000);
  doc.OnEditCut();
  expected = m_data;
  expected.erase(2000, 1000);
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), expected));
  EXPECT_EQ(Pane()->GetLength(), 7000u);
  EXPECT_EQ(Pane()->GetSelectionEnd(), 2004u);
  doc.OnEditUndo();
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data));
  EXPECT_EQ(Pane()->GetLength(), 8000u);

  // Mute asks first: No changes nothing and saves no undo step.
  Select(Pane(), 100, 300);
  m_boxes.Answer({platform::IDNO});
  doc.OnEditMute();
  EXPECT_EQ(doc.m_Undo.GetCount(), 0);
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data));
  m_boxes.Answer({platform::IDYES});
  doc.OnEditMute();
  expected = m_data;
  expected.replace(100, 200, std::string(200, '\0'));
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), expected));
  doc.OnEditUndo();
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data));
  EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(VexorDocEditTest, CopyTwiceDeletesTheFirstClipboardFileAndClosingAViewEndsTheClipboard) {
  CVexorDoc& doc = Open(false);
  Select(Pane(), 0, 100);
  doc.OnEditCopy();
  doc.OnEditCopy();
  // One clipboard file is left: the first was deleted.
  EXPECT_TRUE(Exists(ClipboardFilePath()));
  EXPECT_TRUE(TempLeftovers().empty()) << TempLeftovers().front();
  const std::string second = ClipboardFilePath();
  ReleaseClipboardWave();
  EXPECT_FALSE(Exists(second));
  // Paste then does nothing.
  Select(Pane(), 200, 300);
  doc.OnEditPaste();
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data));
  EXPECT_EQ(doc.m_Undo.GetCount(), 0);
}

TEST_F(VexorDocEditTest, LeftOnlyCopiesAMonoClipAndRightOnlyPastesIntoTheRightChannel) {
  const WAVEFORMATEX stereo = MakeWaveFormat(1, 2, 8000, 16);
  const std::string path = (m_work / "st.wav").string();
  const std::string data = RandomBytes(4000, 11);
  WriteRawWav(path, stereo, data);
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit);
    WriteRawWav(path, stereo, data);
    CVexorDoc& doc = Open(fastEdit, path);
    g_LeftOnly = 1;
    Select(Pane(), 0, 400);  // 100 frames
    doc.OnEditCopy();
    EXPECT_EQ(doctest::FormatOf(ClipboardFilePath()).nChannels, 1);
    std::string left;
    for (size_t f = 0; f < 100; ++f) left += data.substr(f * 4, 2);
    EXPECT_EQ(WavData(ClipboardFilePath()), left);
    g_LeftOnly = 0;
    g_RightOnly = 1;
    Select(Pane(), 800, 1200);
    doc.OnEditPaste();
    g_RightOnly = 0;
    if (fastEdit) {
      doc.OnFileSaveSource();
      EXPECT_FALSE(doc.IsModified());
    }
    std::string expected = data;
    for (size_t f = 0; f < 100; ++f) expected.replace(800 + f * 4 + 2, 2, left.substr(f * 2, 2));
    EXPECT_TRUE(doctest::SameBytes(WavData(path), expected));
    if (!fastEdit) {
      doc.OnEditUndo();
      EXPECT_TRUE(doctest::SameBytes(WavData(path), data));
    }
    EXPECT_TRUE(doc.SaveModified());
    m_view.reset();
    m_doc.reset();
    // Neither the converted clip nor the queued edit's file is left behind.
    EXPECT_TRUE(TempLeftovers().empty()) << TempLeftovers().front();
  }
}

TEST_F(VexorDocEditTest, FastEditQueuesEditsAndCommitsThemIntoTheSourceOnSave) {
  CVexorDoc& doc = Open(true);
  Select(Pane(), 1000, 2000);
  doc.OnEditCopy();
  const std::string clip = m_data.substr(1000, 1000);
  // A selection shorter than the clip takes the clip's start.
  Select(Pane(), 4000, 4500);
  doc.OnEditPaste();
  Select(Pane(), 0, 100);
  doc.OnEditCut();
  Select(Pane(), 200, 300);
  doc.OnEditMute();
  EXPECT_EQ(m_boxes.Count(), 0u);  // FastEdit mutes without asking
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(Pane()->GetLength(), 7900u);
  // Nothing reached the source yet.
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data));
  // Undo drops the latest queued edit (the mute), no undo step is kept.
  doc.OnEditUndo();
  EXPECT_EQ(doc.m_Undo.GetCount(), 0);
  Select(Pane(), 300, 400);
  doc.OnEditMute();
  doc.OnFileSaveSource();
  EXPECT_FALSE(doc.IsModified());
  std::string expected = m_data;
  expected.replace(4000, 500, clip.substr(0, 500));
  expected.erase(0, 100);
  expected.replace(300, 100, std::string(100, '\0'));
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), expected));
  EXPECT_TRUE(doc.SaveModified());
  m_view.reset();
  m_doc.reset();
  EXPECT_FALSE(Exists(CWaveUtils::GetSessionFileName(m_source)));
  EXPECT_TRUE(TempLeftovers().empty()) << TempLeftovers().front();
}

TEST_F(VexorDocEditTest, AFailedFastEditMuteQueuesNothing) {
  CVexorDoc& doc = Open(true);
  auto* cutList = dynamic_cast<CCutList*>(doc.m_SourceWave.GetCutList());
  ASSERT_NE(cutList, nullptr);
  const int edits = cutList->GetEditCount();
  Select(Pane(), 0, 8000);
  const size_t boxes = m_boxes.Count();
  {
    doctest::FileSizeLimit limit(2000);
    doc.OnEditMute();
  }
  // One message: the one that names the working file and the cause.
  ASSERT_EQ(m_boxes.Count(), boxes + 1) << m_boxes.LastText();
  EXPECT_TRUE(m_boxes.LastText().ends_with("\nReason: " + std::string(std::strerror(EFBIG)))) << m_boxes.LastText();
  EXPECT_EQ(cutList->GetEditCount(), edits);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(TempLeftovers().empty()) << TempLeftovers().front();
}

TEST_F(VexorDocEditTest, AClassicCutThatCannotUndoAsksAndStopsOnNo) {
  CVexorDoc& doc = Open(false);
  // The temporary folder cannot be made (a file stands in its way): no undo copy.
  fs::remove_all(m_tmp);
  vxtest::WriteBytes(m_tmp, "in the way");
  SetTempFolderString((m_tmp / "sub").string());
  auto askedUndo = [this] {
    for (const auto& box : m_boxes.Shown())
      if (box.text.find("Could not save data for Undo") != std::string::npos) return true;
    return false;
  };
  Select(Pane(), 0, 1000);
  platform::MessageBoxResponder::Instance().Clear();
  m_boxes.Answer({platform::IDNO, platform::IDNO, platform::IDNO});
  doc.OnEditCut();
  EXPECT_TRUE(askedUndo());
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data));
  platform::MessageBoxResponder::Instance().Clear();
  m_boxes.Answer({platform::IDYES, platform::IDYES, platform::IDYES});
  doc.OnEditCut();
  EXPECT_TRUE(askedUndo());
  EXPECT_EQ(WavData(m_source).size(), 7000u);
}

// An edit the user lets go on without an undo step leaves no way back to the file as it was
// opened: undoing the steps before it keeps the document changed, as its file still holds the edit.
TEST_F(VexorDocEditTest, UndoingPastAnEditMadeWithoutAStepLeavesTheDocumentChanged) {
  CVexorDoc& doc = Open(false);
  Select(Pane(), 0, 1000);
  doc.OnEditMute();
  ASSERT_EQ(doc.m_Undo.GetCount(), 1);
  // Undo copies can no longer be made: a file stands where the temporary folder would be.
  vxtest::WriteBytes(m_tmp / "in the way", "x");
  SetTempFolderString((m_tmp / "in the way" / "sub").string());
  platform::MessageBoxResponder::Instance().Clear();
  m_boxes.Answer({platform::IDYES});
  Select(Pane(), 4000, 5000);
  doc.OnEditMute();
  ASSERT_EQ(doc.m_Undo.GetCount(), 1) << "the second mute has no step";
  doc.OnEditUndo();
  EXPECT_EQ(doc.m_Undo.GetCount(), 0);
  std::string expected = m_data;
  expected.replace(4000, 1000, std::string(1000, '\0'));
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), expected)) << "the first mute undone, the second kept";
  EXPECT_TRUE(doc.IsModified()) << "the file still differs from what was opened";
  fs::remove(m_tmp / "in the way");
}

TEST_F(VexorDocEditTest, FadeCommandsOpenTheFadeDialogOfTheirKind) {
  CVexorDoc& doc = Open(false);
  for (unsigned id : {ID_EDIT_FADEIN, ID_EDIT_FADEOUT, ID_EDIT_GAINCHANGE}) EXPECT_TRUE(doc.OnCmdMsg(id));
  EXPECT_EQ(HeadlessHost().fadeDialogs, (std::vector<int>{0, 1, 2}));
}

}  // namespace
