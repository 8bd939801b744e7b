// The audio document: the edit-target rule, closing and SaveModified, the destination commands and
// the analysis display, checked by which files exist afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "VexorDocTestUtil.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"

namespace fs = std::filesystem;
using doctest::DocBench;
using doctest::RandomBytes;
using doctest::WavData;
using doctest::WriteRawWav;

namespace {

class VexorDocTest : public DocBench {};

TEST_F(VexorDocTest, EditTargetFollowsTheThreeViewFlags) {
  struct Row {
    bool sourceActive, fastEdit, analysis;
    bool expectSourceBuffer;
    bool expectSourcePane;
  } rows[] = {
      {true, false, false, true, true},   {true, false, true, true, true},     {true, true, false, true, true},
      {true, true, true, true, true},     {false, false, false, false, false}, {false, false, true, true, false},
      {false, true, false, false, false}, {false, true, true, false, false},
  };
  CVexorDoc& doc = Open(false);
  doc.m_strDestPath = (m_work / "d.wav").string();
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "active " << r.sourceActive << " fast " << r.fastEdit << " analysis "
                                    << r.analysis);
    m_view->SourceActive = r.sourceActive;
    m_view->FastEdit = r.fastEdit;
    m_view->AnalysisDisplay = r.analysis;
    const EditTarget t = doc.GetEditTarget();
    EXPECT_EQ(t.buffer, r.expectSourceBuffer ? &doc.m_SourceWave : &doc.m_DestWave);
    EXPECT_EQ(t.path, r.expectSourceBuffer ? m_source : doc.m_strDestPath);
    EXPECT_EQ(t.pane, r.expectSourcePane ? m_view->GetSourcePane() : m_view->GetDestPane());
  }
}

TEST_F(VexorDocTest, OpeningAnUnreadableFileFailsWithTheWaveError) {
  const std::string bad = (m_work / "bad.wav").string();
  vxtest::WriteBytes(bad, "not a wave file at all");
  CVexorDoc doc;
  EXPECT_FALSE(doc.OnOpenDocument(bad));
  EXPECT_EQ(m_boxes.Count(), 1u);
}

// Classic Edit: what closing does to a fresh destination, by the user's answers.
TEST_F(VexorDocTest, ClassicSaveModifiedKeepsMovesOrDeletesOnlyTheFreshDestination) {
  struct Row {
    const char* name;
    bool modified, unsaved;
    int answer;                       // to 877; 0 = no question expected
    std::optional<std::string> file;  // the save dialog's answer (name in the work folder)
    bool result;
    bool destExists, movedExists;
  } rows[] = {
      {"not modified", false, true, 0, std::nullopt, true, true, false},
      {"saved destination", true, false, 0, std::nullopt, true, true, false},
      {"cancel", true, true, platform::IDCANCEL, std::nullopt, false, true, false},
      {"no deletes it", true, true, platform::IDNO, std::nullopt, true, false, false},
      {"yes moves it", true, true, platform::IDYES, std::string("kept.wav"), true, false, true},
      {"yes then cancel keeps the document open", true, true, platform::IDYES, std::nullopt, false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    platform::MessageBoxResponder::Instance().Clear();
    CVexorDoc& doc = Open(false);
    const std::string dest = MakeFreshDestination();
    doc.SetModifiedFlag(r.modified);
    doc.m_bDestUnsaved = r.unsaved;
    if (r.answer) m_boxes.Answer({r.answer});
    vxtest::FileDialogRecorder dialogs;
    const std::string moved = (m_work / "kept.wav").string();
    if (r.answer == platform::IDYES) dialogs.Answer(r.file ? std::optional<std::string>(moved) : std::nullopt);
    EXPECT_EQ(doc.SaveModified(), r.result);
    EXPECT_EQ(m_boxes.Count(), r.answer ? 1u : 0u) << m_boxes.LastText();
    EXPECT_EQ(Exists(dest), r.destExists);
    EXPECT_EQ(Exists(CWaveUtils::GetPeakFileName(dest)), r.destExists);
    EXPECT_EQ(Exists(moved), r.movedExists);
    EXPECT_EQ(WavData(m_source), m_data);
    if (r.result && r.answer) {
      EXPECT_FALSE(doc.IsModified());
      EXPECT_EQ(doc.m_bDestUnsaved, 0);
      // Asked once: a second close asks nothing.
      EXPECT_TRUE(doc.SaveModified());
      EXPECT_EQ(m_boxes.Count(), 1u);
    }
    if (r.movedExists) {
      EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastPath"), moved);
    }
    fs::remove(moved);
    fs::remove(CWaveUtils::GetPeakFileName(moved));
  }
}

// Closing with other documents (the program's exit): a No keeps the fresh destination until the
// close goes ahead, so a later document's Cancel has lost nothing; the document is asked again then.
TEST_F(VexorDocTest, ANoToTheExitsQuestionDropsTheDestinationOnlyWhenTheCloseGoesAhead) {
  CVexorDoc& doc = Open(false);
  const std::string dest = MakeFreshDestination();
  doc.SetModifiedFlag(true);
  doc.m_bDestUnsaved = 1;
  m_boxes.Answer({platform::IDNO});
  ASSERT_TRUE(doc.QueryClose());
  EXPECT_TRUE(Exists(dest));
  doc.CancelClose();
  EXPECT_TRUE(Exists(dest));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.m_bDestUnsaved, 1);
  // A close with no answers pending drops nothing.
  doc.FinishClose();
  EXPECT_TRUE(Exists(dest));

  m_boxes.Answer({platform::IDNO});
  ASSERT_TRUE(doc.QueryClose());
  EXPECT_EQ(m_boxes.Count(), 2u);
  EXPECT_TRUE(Exists(dest));
  doc.FinishClose();
  EXPECT_FALSE(Exists(dest));
  EXPECT_FALSE(Exists(CWaveUtils::GetPeakFileName(dest)));
  EXPECT_EQ(doc.m_bDestUnsaved, 0);
  EXPECT_EQ(WavData(m_source), m_data);
}

TEST_F(VexorDocTest, NoCloseOrSaveAnswerEverTouchesTheSourceFile) {
  const std::string peak = CWaveUtils::GetPeakFileName(m_source);
  // A destination path naming the source, as older builds left it after the analysis display.
  for (int answer : {platform::IDNO, platform::IDYES}) {
    CVexorDoc& doc = Open(false);
    ASSERT_TRUE(Exists(peak));
    doc.m_strDestPath = m_source;
    doc.m_bDestUnsaved = 1;
    doc.SetModifiedFlag(true);
    platform::MessageBoxResponder::Instance().Clear();
    m_boxes.Answer({answer});
    EXPECT_TRUE(doc.SaveModified());
    doc.OnFileCloseDestination();
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_EQ(WavData(m_source), m_data);
    EXPECT_TRUE(Exists(peak));
  }
  // Yes, then the source's own name in the save dialog: refused with 355, nothing moved.
  platform::MessageBoxResponder::Instance().Clear();
  CVexorDoc& doc = Open(false);
  MakeFreshDestination();
  m_boxes.Answer({platform::IDYES});
  vxtest::FileDialogRecorder dialogs;
  dialogs.Answer(m_source);
  EXPECT_FALSE(doc.SaveModified());
  EXPECT_NE(m_boxes.LastText().find("Cannot make the destination file name the same"), std::string::npos);
  EXPECT_EQ(WavData(m_source), m_data);
}

TEST_F(VexorDocTest, SaveModifiedRefusesWhileBusyUnlessTheBatchAllowsIt) {
  CVexorDoc& doc = Open(false);
  const std::string dest = MakeFreshDestination();
  g_Busy = 1;
  EXPECT_FALSE(doc.SaveModified());
  EXPECT_NE(m_boxes.LastText().find("An operation is already in progress"), std::string::npos);
  doc.m_bCloseDuringOperation = 1;
  m_boxes.Answer({platform::IDNO});
  EXPECT_TRUE(doc.SaveAndClose());
  EXPECT_FALSE(Exists(dest));
  EXPECT_EQ(HeadlessHost().closedDocuments.size(), 1u);
  // Closing while busy stops the running operation.
  EXPECT_EQ(g_Abort.load(), 1);
}

TEST_F(VexorDocTest, FastEditCloseDiscardsOrKeepsTheSessionAndNeverLosesEditsOnCancel) {
  for (int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    GetGlobals().AskSaveCutList = keep;
    CVexorDoc& doc = Open(true);
    Select(m_view->GetSourcePane(), 400, 800);
    doc.OnEditCut();
    ASSERT_TRUE(doc.IsModified());
    const std::string session = CWaveUtils::GetSessionFileName(m_source);
    ASSERT_TRUE(Exists(session));
    // Yes, then Cancel in the save dialog: the document stays open with its session.
    m_boxes.Answer({platform::IDYES});
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_TRUE(Exists(session));
    // No: closed, the session discarded or kept as "AskSaveCutList" says; the source unchanged.
    m_boxes.Answer({platform::IDNO});
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(Exists(session), keep == 1);
    EXPECT_EQ(WavData(m_source), m_data);
    m_view.reset();
    m_doc.reset();
    if (keep) {
      // Reopening restores the edit history.
      CVexorDoc& again = Open(true);
      EXPECT_EQ(m_view->Source.GetLength(), m_data.size() - 400);
      // The kept edits are changes the file does not hold: the document says so, and No lets them go.
      EXPECT_TRUE(again.IsModified());
      GetGlobals().AskSaveCutList = 0;
      m_boxes.Answer({platform::IDNO});
      EXPECT_TRUE(again.SaveModified());
      EXPECT_FALSE(Exists(session));
    }
  }
  // Nothing but the recording and its peak file is left in the work folder.
  const auto left = doctest::Listing(m_work);
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(left.count("rec.pkf"), 1u);
}

TEST_F(VexorDocTest, OpenDestinationReportsAnUnreadableFileAndKeepsTheOldDestination) {
  CVexorDoc& doc = Open(false);
  const std::string bad = (m_work / "bad.wav").string();
  vxtest::WriteBytes(bad, "RIFF....garbage");
  vxtest::FileDialogRecorder dialogs;
  dialogs.Answer(bad);
  doc.OnFileOpenDestination();
  EXPECT_EQ(doc.m_strDestPath, "");
  EXPECT_EQ(m_boxes.Count(), 1u);
  const std::string good = (m_work / "good.wav").string();
  WriteRawWav(good, m_format, RandomBytes(400, 3));
  dialogs.Answer(good);
  doc.m_bDestUnsaved = 1;
  doc.OnFileOpenDestination();
  EXPECT_EQ(doc.m_strDestPath, good);
  EXPECT_EQ(doc.m_bDestUnsaved, 0);
  EXPECT_EQ(m_view->Dest.GetLength(), 400u);
}

TEST_F(VexorDocTest, CloseDestinationAsksOnlyForAFreshResultAndDeletesNothingItself) {
  CVexorDoc& doc = Open(false);
  const std::string dest = MakeFreshDestination();
  m_view->SourceActive = false;
  m_boxes.Answer({platform::IDCANCEL});
  doc.OnFileCloseDestination();
  EXPECT_EQ(doc.m_strDestPath, dest);
  doc.m_bDestUnsaved = 0;
  doc.OnFileCloseDestination();
  EXPECT_EQ(doc.m_strDestPath, "");
  EXPECT_TRUE(m_view->SourceActive);
  EXPECT_TRUE(Exists(dest));
}

TEST_F(VexorDocTest, MakeDestinationTheSourceMovesOnlyWhatTheUserChose) {
  const std::string peak = CWaveUtils::GetPeakFileName(m_source);
  // Another name, box off: the result moves there and opens; this document keeps its source.
  {
    CVexorDoc& doc = Open(false);
    const std::string dest = MakeFreshDestination();
    const std::string dest_data = WavData(dest);
    const std::string target = (m_work / "result.wav").string();
    HeadlessHost().makeDestAnswers.push_back(MakeDestChoice{target, false});
    doc.OnFileMakeDestinationTheSource();
    EXPECT_EQ(HeadlessHost().makeDestRequests.back(), (m_work / "rec1.wav").string());
    EXPECT_FALSE(Exists(dest));
    EXPECT_EQ(WavData(target), dest_data);
    EXPECT_EQ(HeadlessHost().openPaths.back(), target);
    EXPECT_EQ(doc.m_strDestPath, "");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(WavData(m_source), m_data);
    EXPECT_TRUE(HeadlessHost().closedDocuments.empty());
  }
  // Box on: the original source and its peak file go and this document closes.
  {
    CVexorDoc& doc = Open(false);
    ASSERT_TRUE(Exists(peak));
    MakeFreshDestination();
    const std::string target = (m_work / "result2.wav").string();
    HeadlessHost().makeDestAnswers.push_back(MakeDestChoice{target, true});
    doc.OnFileMakeDestinationTheSource();
    EXPECT_TRUE(Exists(target));
    EXPECT_FALSE(Exists(m_source));
    EXPECT_FALSE(Exists(peak));
    EXPECT_EQ(HeadlessHost().closedDocuments.back(), &doc);
  }
  // The source's own name: the source now holds the result; the document closes and reopens it.
  {
    WriteRawWav(m_source, m_format, m_data);
    CVexorDoc& doc = Open(false);
    const std::string dest = MakeFreshDestination();
    const std::string dest_data = WavData(dest);
    HeadlessHost().makeDestAnswers.push_back(MakeDestChoice{m_source, false});
    doc.OnFileMakeDestinationTheSource();
    EXPECT_EQ(WavData(m_source), dest_data);
    EXPECT_FALSE(Exists(dest));
    EXPECT_EQ(HeadlessHost().closedDocuments.back(), &doc);
    EXPECT_EQ(HeadlessHost().openPaths.back(), m_source);
  }
  // Cancel: nothing moves.
  {
    CVexorDoc& doc = Open(false);
    const std::string dest = MakeFreshDestination("d3.wav");
    doc.OnFileMakeDestinationTheSource();
    EXPECT_TRUE(Exists(dest));
    EXPECT_EQ(doc.m_strDestPath, dest);
  }
}

TEST_F(VexorDocTest, TheAnalysisDisplayNeverMakesTheSourceADestination) {
  CVexorDoc& doc = Open(false);
  const std::string dest = MakeFreshDestination();
  // Refusing the save question leaves the display off.
  m_boxes.Answer({platform::IDCANCEL});
  EXPECT_EQ(doc.SetDisplayMode(true, false), 0);
  EXPECT_FALSE(m_view->AnalysisDisplay);
  // No: the fresh result goes, the display shows the source in the lower pane.
  m_boxes.Answer({platform::IDNO});
  doc.OnViewSpectrogram();
  EXPECT_TRUE(m_view->AnalysisDisplay);
  EXPECT_FALSE(Exists(dest));
  EXPECT_EQ(m_view->GetDestinationPath(), m_source);
  EXPECT_EQ(doc.m_strDestPath, "");
  // The edit target is the source file.
  m_view->SourceActive = false;
  EXPECT_EQ(doc.GetEditTarget().path, m_source);
  // Destination commands are disabled and reach nothing.
  EXPECT_FALSE(doc.OnUpdateCmdUI(ID_FILE_MAKEDESTINATIONTHESOURCE)->enabled);
  EXPECT_FALSE(doc.OnUpdateCmdUI(ID_FILE_SAVE_AS)->enabled);
  // Esc, then every destination and close path: the source stays.
  doc.OnCloseAnalysisDisplay();
  EXPECT_FALSE(m_view->AnalysisDisplay);
  EXPECT_EQ(m_view->GetDestinationPath(), "");
  doc.SetModifiedFlag(true);
  doc.m_bDestUnsaved = 1;
  m_boxes.Answer({platform::IDNO, platform::IDNO});
  doc.OnFileMakeDestinationTheSource();
  doc.OnFileSaveAs();
  doc.OnFileCloseDestination();
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_EQ(WavData(m_source), m_data);
  // Histogram: shown, then View Histogram again closes the display.
  doc.OnViewHistogram();
  EXPECT_TRUE(m_view->Histogram);
  EXPECT_TRUE(*doc.OnUpdateCmdUI(ID_FORENSICS_VIEWHISTOGRAMVSTIME)->checked);
  doc.OnViewHistogram();
  EXPECT_FALSE(m_view->AnalysisDisplay);
}

}  // namespace
