// Working files the program makes for a document end with it: Find and Mark silence keeps an empty
// destination its marks are listed against, and that file goes when another destination takes its
// place, when the destination is closed and when the window is, also while the spectrogram has set
// it aside.
#include <QAbstractSlider>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/gui/EditDialogs.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/SilenceDialogs.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/SliderCtrl.h"
#include "wave/GlobalHelpers.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class WorkingFilesLeftTest : public AudioAppTest {
 protected:
  std::vector<std::string> WorkingFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(GetTempFolderString())) names.push_back(entry.path().filename());
    return names;
  }

  // Find and Mark Silence, its Mark Silence button pressed.
  void MarkSilence() {
    ModalAnswer answer(ModalAnswer::Of<CMarkSilence>(),
                       [](QWidget* w) { qobject_cast<CMarkSilence*>(w)->SendCommand(platform::IDOK); });
    Trigger(ID_MARKSILENCE);
    ASSERT_TRUE(answer.Answered());
  }

  // The program started as users start it, take.wav open and Find and Mark Silence run: the empty
  // destination the marks are listed against ("" when none was made).
  std::string StartOnAMarkedTake() {
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = 0;
    if (m_app->OpenWaveFile(MakeWave("take.wav")) != 0) {
      ADD_FAILURE() << m_boxes.LastText();
      return {};
    }
    Settle();
    MarkSilence();
    return Doc().m_strDestPath;
  }

  // The equalizer's first band moved and Run pressed over the whole file: Classic Edit writes the
  // result into a destination it makes (asked first).
  void RunEqualizer() {
    Trigger(ID_EDIT_SELECTALL);
    if (Doc().m_strDestPath.empty()) m_boxes.Answer({platform::IDYES});
    RunEqualizerBandDown();
  }

  void DeleteAllTempFiles() {
    m_boxes.Answer({platform::IDYES});
    Trigger(ID_EDIT_DELETEALLTEMPFILES);
    Settle();
  }

  FileDialogRecorder m_files;
};

TEST_F(WorkingFilesLeftTest, TheDestinationMarkSilenceMadeGoesWithWhateverEndsIt) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  const std::string take = MakeWave("take.wav");
  const std::string other = MakeWave("other.wav", 1);
  const std::string otherBytes = ReadBytes(other);
  struct Ending {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Ending> endings = {
      {"Open Destination",
       [&] {
         m_files.Answer(other);
         Trigger(ID_FILE_OPENDESTINATION);
         m_files.Answer(std::nullopt);
         EXPECT_EQ(Doc().m_strDestPath, other);
       }},
      {"Close Destination", [&] { Trigger(ID_FILE_CLOSEDESTINATION); }},
      {"Close", [&] { Trigger(ID_FILE_CLOSE); }},
      // The spectrogram takes the lower pane and sets the result aside until it closes.
      {"Close with the spectrogram shown",
       [&] {
         Trigger(ID_FORENSICS_VIEWSPECTROGRAM);
         Settle();
         EXPECT_TRUE(Doc().m_strDestPath.empty());
         Trigger(ID_FILE_CLOSE);
       }},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    ASSERT_EQ(m_app->OpenWaveFile(take), 0) << m_boxes.LastText();
    Settle();
    // Each ending is judged on its own: what an earlier one left goes first.
    for (const std::string& name : WorkingFolder()) fs::remove(fs::path(GetTempFolderString()) / name);
    MarkSilence();
    const std::string made = Doc().m_strDestPath;
    ASSERT_FALSE(made.empty());
    ASSERT_EQ(fs::path(made).parent_path(), fs::path(GetTempFolderString()));
    ending.run();
    Settle();
    EXPECT_FALSE(fs::exists(made)) << "the destination the run made";
    EXPECT_EQ(ReadBytes(other), otherBytes) << "the user's file";
    if (ActiveAudioDoc()) Trigger(ID_FILE_CLOSE);
    Settle();
    EXPECT_EQ(ActiveAudioDoc(), nullptr);
    EXPECT_TRUE(WorkingFolder().empty()) << WorkingFolder().front();
  }
  EXPECT_TRUE(fs::exists(other));
}

// Delete All Temp Files goes only for what no open document holds: a Run's result nobody saved yet
// stays and can still be saved, and the destination the spectrogram set aside stays to be shown
// again when the spectrogram goes.
TEST_F(WorkingFilesLeftTest, DeleteAllTempFilesLeavesWhatOpenDocumentsHold) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  GetGlobals().UseStatusProgress = 0;
  const std::string take = MakeWave("take.wav");
  const fs::path stray = fs::path(GetTempFolderString()) / "vxtmp9990.wav";

  // A Run's result, not saved.
  ASSERT_EQ(m_app->OpenWaveFile(take), 0) << m_boxes.LastText();
  Settle();
  RunEqualizer();
  if (HasFatalFailure()) return;
  const std::string result = Doc().m_strDestPath;
  ASSERT_FALSE(result.empty());
  ASSERT_EQ(Doc().m_bDestUnsaved, 1);
  const std::string resultBytes = ReadBytes(result);
  WriteBytes(stray, "nobody's");
  DeleteAllTempFiles();
  EXPECT_FALSE(fs::exists(stray)) << "a working file no document holds";
  ASSERT_TRUE(fs::exists(result));
  EXPECT_EQ(ReadBytes(result), resultBytes);
  // Closing asks about the result; Yes saves it under the name chosen.
  const std::string saved = (m_temp / "result.wav").string();
  m_boxes.Answer({platform::IDYES});
  m_files.Answer(saved);
  Trigger(ID_FILE_CLOSE);
  Settle();
  m_files.Answer(std::nullopt);
  EXPECT_EQ(ActiveAudioDoc(), nullptr);
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(ReadBytes(saved), resultBytes);

  // The destination set aside while the spectrogram has the lower pane.
  ASSERT_EQ(m_app->OpenWaveFile(take), 0) << m_boxes.LastText();
  Settle();
  MarkSilence();
  const std::string marked = Doc().m_strDestPath;
  ASSERT_FALSE(marked.empty());
  ASSERT_EQ(fs::path(marked).parent_path(), fs::path(GetTempFolderString()));
  Trigger(ID_FORENSICS_VIEWSPECTROGRAM);
  Settle();
  ASSERT_TRUE(Doc().m_strDestPath.empty());
  WriteBytes(stray, "nobody's");
  DeleteAllTempFiles();
  EXPECT_FALSE(fs::exists(stray)) << "a working file no document holds";
  EXPECT_TRUE(fs::exists(marked)) << "the destination set aside";
  // Esc closes the spectrogram.
  Trigger(ID_CLOSE_ANALYSIS_DISPLAY);
  Settle();
  EXPECT_EQ(Doc().m_strDestPath, marked) << "shown again once the spectrogram goes";
  Trigger(ID_FILE_CLOSE);
  Settle();
  EXPECT_EQ(ActiveAudioDoc(), nullptr);
}

// View Spectrogram pressed again switches the spectrogram off after Find and Mark Silence as Esc
// does: the empty destination the marks are listed against, set aside while the spectrogram had the
// lower pane, is the document's again (not dropped and left behind), and goes when the window closes.
TEST_F(WorkingFilesLeftTest, ViewSpectrogramPressedAgainAfterMarkSilenceGivesBackItsDestination) {
  const std::string marked = StartOnAMarkedTake();
  ASSERT_FALSE(marked.empty());
  IVexorView* view = Doc().GetView();
  const size_t boxes = m_boxes.Count();
  Trigger(ID_FORENSICS_VIEWSPECTROGRAM);
  ASSERT_TRUE(view->GetAnalysisDisplay());
  Trigger(ID_FORENSICS_VIEWSPECTROGRAM);
  EXPECT_FALSE(view->GetAnalysisDisplay());
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_FORENSICS_VIEWSPECTROGRAM)->isChecked());
  EXPECT_EQ(Doc().m_strDestPath, marked) << "shown again once the spectrogram goes";
  EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
  Trigger(ID_FILE_CLOSE);
  Settle();
  EXPECT_EQ(ActiveAudioDoc(), nullptr);
  EXPECT_TRUE(WorkingFolder().empty()) << WorkingFolder().front();
}

// A result the user declines to keep when the spectrogram is asked for is gone, and its working
// file's name is free for the next result made, here in another window. When the spectrogram goes,
// the first window shows no destination: the other window's result does not come back as its own
// (unmarked, nothing asked on close, Make Destination the Source offered on it).
TEST_F(WorkingFilesLeftTest, AResultDeclinedForTheSpectrogramDoesNotComeBackUnderItsNameAfterIt) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0) << m_boxes.LastText();
  Settle();
  app::CAudioDoc* take = ActiveAudioDoc();
  Trigger(ID_EDIT_SELECTALL);
  RunEqualizerBandDown();
  const std::string declined = Doc().m_strDestPath;
  ASSERT_FALSE(declined.empty());
  ASSERT_TRUE(fs::exists(declined));
  ASSERT_TRUE(Doc().IsModified());
  // Asked whether to keep the result before the spectrogram takes the lower pane: No.
  size_t boxes = m_boxes.Count();
  m_boxes.Answer({platform::IDNO});
  Trigger(ID_FORENSICS_VIEWSPECTROGRAM);
  ASSERT_EQ(m_boxes.Count(), boxes + 1);
  ASSERT_TRUE(Doc().GetView()->GetAnalysisDisplay());
  EXPECT_FALSE(fs::exists(declined)) << "the result the user declined";
  EXPECT_FALSE(take->IsModified());

  // Another window's run makes its result under the name that is free again.
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("other.wav")), 0) << m_boxes.LastText();
  Settle();
  app::CAudioDoc* other = ActiveAudioDoc();
  ASSERT_NE(other, take);
  Trigger(ID_EDIT_SELECTALL);
  RunEqualizerBandDown();
  const std::string othersResult = other->GetVexorDoc().m_strDestPath;
  ASSERT_EQ(othersResult, declined) << "the working file's name was not taken again: nothing is shown";
  const std::string othersBytes = ReadBytes(othersResult);

  // Back in the first window, Esc closes the spectrogram.
  const std::vector<app::CChildFrame*> windows = Frame()->Children();
  ASSERT_EQ(windows.size(), 2u);
  app::CChildFrame* takeWindow = windows[0]->GetActiveDocument() == take ? windows[0] : windows[1];
  Frame()->MdiArea()->setActiveSubWindow(takeWindow);
  Settle();
  ASSERT_EQ(ActiveAudioDoc(), take);
  boxes = m_boxes.Count();
  Trigger(ID_CLOSE_ANALYSIS_DISPLAY);
  EXPECT_FALSE(Doc().GetView()->GetAnalysisDisplay());
  EXPECT_EQ(Doc().m_strDestPath, "") << "the other window's result came back as this window's destination";
  EXPECT_FALSE(Doc().HoldsAsDestination(othersResult));
  EXPECT_FALSE(UpdatedAction(ID_FILE_MAKEDESTINATIONTHESOURCE)->isEnabled());
  EXPECT_FALSE(take->IsModified());
  Trigger(ID_FILE_CLOSE);
  EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
  ASSERT_EQ(ActiveAudioDoc(), other);
  EXPECT_EQ(ReadBytes(othersResult), othersBytes) << "the other window's result";
  EXPECT_TRUE(other->GetVexorDoc().HoldsAsDestination(othersResult));
}

// The empty destination Find and Mark Silence leaves is no recording: Make Destination the Source
// writes nothing under the name chosen, says which file holds no sound and why, and the window
// keeps its destination as it was.
TEST_F(WorkingFilesLeftTest, MakeDestinationTheSourceWritesNothingFromTheEmptyDestinationOfMarkSilence) {
  const std::string marked = StartOnAMarkedTake();
  ASSERT_FALSE(marked.empty());
  ASSERT_EQ(fs::file_size(marked), 0u);
  const std::string kept = (m_temp / "kept.wav").string();
  const size_t boxes = m_boxes.Count();
  {
    ModalAnswer answer(ModalAnswer::Of<docgui::CMakeDestDlg>(), [&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(kept));
      ClickButton(dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Save));
    });
    Trigger(ID_FILE_MAKEDESTINATIONTHESOURCE);
    ASSERT_TRUE(answer.Answered());
  }
  EXPECT_FALSE(fs::exists(kept)) << fs::file_size(kept) << " bytes under the user's name";
  ASSERT_EQ(m_boxes.Count(), boxes + 1) << m_boxes.LastText();
  EXPECT_EQ(m_boxes.LastText(), kept +
                                    " was not written: the file that was to take this name holds no wave sound "
                                    "the program can read, so it stays where it is.\n\nFile: " + marked +
                                    "\nReason: " + platform::LoadString(IDS_FILE_REASON_EMPTY));
  EXPECT_EQ(Frame()->Children().size(), 1u) << "nothing opened";
  EXPECT_EQ(Doc().m_strDestPath, marked);
  EXPECT_TRUE(fs::exists(marked));
  Trigger(ID_FILE_CLOSE);
  Settle();
  EXPECT_EQ(ActiveAudioDoc(), nullptr);
  EXPECT_TRUE(WorkingFolder().empty()) << WorkingFolder().front();
}

}  // namespace
