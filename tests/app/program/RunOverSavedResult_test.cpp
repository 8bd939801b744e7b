// Classic Edit, in the program as it starts: a filter result the user saved under a name is not
// written over by the next Run without the question "File exists" (with "Sync files" on, as the
// program starts, when the run writes only its range into the destination too). No keeps the saved
// file as it was; Yes writes the new result into it. The same holds however the result was saved:
// through the question View > Spectrogram asks, or with Save Destination As. A result only the
// program's own working file holds is written over without a question, and a Run into the saved
// result leaves nothing unsaved behind it. A saved file is asked about even when it is empty; the
// empty destination Find and Mark Silence leaves is never saved under a name. Saving under the name
// of a file of the user's asks once, the save dialog's own question, as Save Source As does.
#include <QAction>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/SilenceDialogs.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "support/FrameworkTestUtil.h"
#include "ui/SliderCtrl.h"
#include "views/VexorView.h"
#include "wave/PeakFile.h"
#include "wave/Riff.h"
#include "wave/gui/SaveWaveDialog.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class RunOverSavedResultTest : public AudioAppTest {
 protected:
  CEq* OpenEqualizer() {
    Trigger(ID_FILTER_EQUALIZER);
    return dynamic_cast<CEq*>(*FilterDialogHolder(CEq::kFilterType));
  }
  // Moves the first band's slider by a page, as a click beside its thumb does.
  static void MoveFirstBand(CEq* eq) {
    ui::CSliderCtrl* slider = eq->BandSlider(0);
    const int before = slider->GetPos();
    slider->triggerAction(QAbstractSlider::SliderPageStepSub);
    Settle();
    EXPECT_NE(slider->GetPos(), before);
  }
  static void PressRun(CEq* eq) {
    ClickButton(eq->GetDlgItemAs<QPushButton>(platform::IDOK));
    Settle();
  }
  // The overwrite questions shown since `from` boxes.
  size_t OverwriteQuestionsSince(size_t from) const {
    size_t count = 0;
    const auto shown = m_boxes.Shown();
    for (size_t i = from; i < shown.size(); ++i)
      if (shown[i].caption == "File exists" &&
          shown[i].text.find("The destination file alreadys exists, do you want to overwrite") == 0)
        ++count;
    return count;
  }
  // What the user sees: the "*" of the window's title.
  bool TitleStar() {
    Frame()->UpdateCommandUI();
    return Frame()->ActiveChild()->isWindowModified();
  }
  // Edit > Undo until it is greyed: every edit of the source undone.
  void UndoAll() {
    for (int n = 0; n < 20; ++n) {
      Frame()->UpdateCommandUI();
      QAction* undo = Frame()->Action(ID_EDIT_UNDO);
      if (!undo->isEnabled()) return;
      undo->trigger();
      Settle();
    }
    ADD_FAILURE() << "Undo never greyed";
  }
  FileDialogRecorder m_files;
};

// With "Sync files" off, each Run writes the whole result into the destination. The result an
// earlier Run left in the program's own working file is no file of the user's: every Run after the
// first goes without a question, and each leaves its own result. Once the user saved that result
// under a name, the next Run asks again.
TEST_F(RunOverSavedResultTest, WithSyncOffRunsIntoTheProgramsOwnResultAskNothing) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(NoiseTake(m_temp / "take.wav", 1.0, 22050, 99)), 0);
  Settle();
  Trigger(ID_VIEW_SYNC);
  ASSERT_FALSE(Doc().m_bSyncScroll) << "Sync files is off";
  CEq* eq = OpenEqualizer();
  ASSERT_NE(eq, nullptr);
  const size_t boxes = m_boxes.Count();
  std::string destination, previous;
  for (int run = 1; run <= 4; ++run) {
    SCOPED_TRACE("Run " + std::to_string(run));
    // The first band a page down, then up again: each Run's setting differs from the one before.
    eq->BandSlider(0)->triggerAction(run % 2 ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
    Settle();
    PressRun(eq);
    if (run == 1) destination = Doc().m_strDestPath;
    ASSERT_FALSE(destination.empty());
    EXPECT_EQ(fs::path(destination).filename().string().rfind("vxtmp", 0), 0u) << "the program's own working file";
    EXPECT_EQ(Doc().m_strDestPath, destination);
    const std::string result = ReadBytes(destination);
    EXPECT_TRUE(result != previous) << "this Run's result is in the destination";
    previous = result;
  }
  EXPECT_EQ(OverwriteQuestionsSince(boxes), 0u) << m_boxes.LastText();
  EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();

  // Saved under a name, the result is the user's: the next Run asks first, and No keeps it.
  const std::string saved = (m_temp / "kept.wav").string();
  ScriptDialogs().savePath = saved;
  Trigger(ID_FILE_SAVE_AS);
  ASSERT_EQ(Doc().m_strDestPath, saved);
  const std::string kept = ReadBytes(saved);
  MoveFirstBand(eq);
  const size_t before = m_boxes.Count();
  m_boxes.Answer({platform::IDNO});
  PressRun(eq);
  EXPECT_EQ(OverwriteQuestionsSince(before), 1u);
  EXPECT_EQ(ReadBytes(saved), kept);
  m_app.reset();
  Settle();
}

// A Run answered Yes to "File exists" writes its result into the file the user saved: nothing of
// it waits to be saved, so it adds no "*" to the title, and undoing every edit of the source brings
// the title back to no "*".
TEST_F(RunOverSavedResultTest, ARunIntoTheSavedResultLeavesNoStarOnceTheSourceIsUndone) {
  for (const bool sourceEdited : {false, true}) {
    SCOPED_TRACE(sourceEdited ? "a Mute of the source before the Run" : "the source as opened");
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = 0;
    constexpr int kRate = 22050;
    ASSERT_EQ(m_app->OpenWaveFile(NoiseTake(m_temp / "take.wav", 2.0, kRate, 5)), 0);
    Settle();
    CWaveDisp& pane = CVexorView::GetActiveWaveView()->SourcePane;
    auto select = [&](double from, double to) {
      pane.SetSelectionStart(static_cast<uint32_t>(from * kRate) * 2);
      pane.SetSelectionEnd(static_cast<uint32_t>(to * kRate) * 2);
    };
    CEq* eq = OpenEqualizer();
    ASSERT_NE(eq, nullptr);
    select(0, 2);
    MoveFirstBand(eq);
    PressRun(eq);
    ASSERT_FALSE(Doc().m_strDestPath.empty());
    const std::string saved = (m_temp / "result.wav").string();
    ScriptDialogs().savePath = saved;
    Trigger(ID_FILE_SAVE_AS);
    ASSERT_EQ(Doc().m_strDestPath, saved);
    EXPECT_FALSE(TitleStar()) << "the result is saved and the source as opened";
    if (sourceEdited) {
      select(0.5, 1.0);
      Trigger(ID_EDIT_MUTE);
      ASSERT_TRUE(TitleStar());
      select(0, 2);
    }

    MoveFirstBand(eq);
    const std::string first = ReadBytes(saved);
    const size_t boxes = m_boxes.Count();
    m_boxes.Answer({platform::IDYES});
    PressRun(eq);
    EXPECT_EQ(OverwriteQuestionsSince(boxes), 1u);
    EXPECT_NE(ReadBytes(saved), first) << "the new result is in the saved file";
    EXPECT_EQ(TitleStar(), sourceEdited) << "only the source's edit is unsaved";
    UndoAll();
    EXPECT_FALSE(TitleStar()) << "every edit undone: the document is what its files hold";
    EXPECT_FALSE(Doc().IsModified());
    m_app.reset();
    Settle();
  }
}

TEST_F(RunOverSavedResultTest, ASecondRunAsksBeforeItWritesOverTheSavedResult) {
  enum class Save { SpectrogramQuestion, SaveDestinationAs };
  for (Save how : {Save::SpectrogramQuestion, Save::SaveDestinationAs}) {
    SCOPED_TRACE(how == Save::SpectrogramQuestion ? "saved through the spectrogram's question" : "Save Destination As");
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = 0;
    ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
    Settle();
    ASSERT_TRUE(Doc().m_bSyncScroll) << "Sync files is on as the program starts";
    CEq* eq = OpenEqualizer();
    ASSERT_NE(eq, nullptr);
    MoveFirstBand(eq);
    PressRun(eq);
    ASSERT_FALSE(Doc().m_strDestPath.empty()) << "the result shows below the source";

    const std::string saved = (m_temp / (how == Save::SpectrogramQuestion ? "res2.wav" : "res3.wav")).string();
    if (how == Save::SpectrogramQuestion) {
      // View > Spectrogram on, Yes to saving the new result, its name; off again.
      m_boxes.Answer({platform::IDYES});
      m_files.Answer(saved);
      Trigger(ID_FORENSICS_VIEWSPECTROGRAM);
      Trigger(ID_FORENSICS_VIEWSPECTROGRAM);
    } else {
      ScriptDialogs().savePath = saved;
      Trigger(ID_FILE_SAVE_AS);
    }
    ASSERT_EQ(Doc().m_strDestPath, saved);
    const std::string first = ReadBytes(saved);
    ASSERT_FALSE(first.empty());

    // Another setting and Run: No keeps the saved file as it was.
    MoveFirstBand(eq);
    size_t boxes = m_boxes.Count();
    m_boxes.Answer({platform::IDNO});
    PressRun(eq);
    EXPECT_EQ(OverwriteQuestionsSince(boxes), 1u);
    EXPECT_NE(m_boxes.LastText().find(saved), std::string::npos) << m_boxes.LastText();
    EXPECT_EQ(ReadBytes(saved), first) << "the saved result is kept";
    EXPECT_EQ(Doc().m_strDestPath, saved);

    // Yes: the new result is in it.
    boxes = m_boxes.Count();
    m_boxes.Answer({platform::IDYES});
    PressRun(eq);
    EXPECT_EQ(OverwriteQuestionsSince(boxes), 1u);
    const std::string second = ReadBytes(saved);
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, first) << "the new result";
    EXPECT_EQ(second.size(), first.size());
    m_app.reset();
    Settle();
  }
}

// A saved result whose name is as long as the file system allows (255 bytes): the next Run writes
// beside it under a name that fits the folder, and only the finished result replaces it; nothing is
// left beside it.
TEST_F(RunOverSavedResultTest, ARunIntoASavedResultWithTheLongestNameReplacesItWhole) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  const fs::path take = NoiseTake(m_temp / "take.wav", 1.0, 22050, 8);
  ASSERT_EQ(m_app->OpenWaveFile(take.string()), 0);
  Settle();
  CEq* eq = OpenEqualizer();
  ASSERT_NE(eq, nullptr);
  MoveFirstBand(eq);
  PressRun(eq);
  ASSERT_FALSE(Doc().m_strDestPath.empty());
  const fs::path folder = m_temp / "results";
  fs::create_directories(folder);
  const std::string name = std::string(251, 'r') + ".wav";
  ASSERT_EQ(name.size(), 255u);
  const std::string saved = (folder / name).string();
  ScriptDialogs().savePath = saved;
  Trigger(ID_FILE_SAVE_AS);
  ASSERT_EQ(Doc().m_strDestPath, saved) << m_boxes.LastText();
  const std::string first = ReadBytes(saved);

  // The files the wave writer writes during the Run.
  struct Written {
    std::mutex lock;
    std::set<std::string> files;
  };
  auto written = std::make_shared<Written>();
  wave::SetWriteFaultForTests([written](const std::string& path, int64_t, int64_t) {
    std::lock_guard hold(written->lock);
    written->files.insert(path);
    return 0;
  });
  MoveFirstBand(eq);
  const size_t boxes = m_boxes.Count();
  m_boxes.Answer({platform::IDYES});
  PressRun(eq);
  wave::SetWriteFaultForTests({});
  EXPECT_EQ(OverwriteQuestionsSince(boxes), 1u);
  EXPECT_EQ(m_boxes.Count(), boxes + 1) << m_boxes.LastText();
  EXPECT_EQ(Doc().m_strDestPath, saved);
  const std::string second = ReadBytes(saved);
  EXPECT_NE(second, first) << "the new result is in the saved file";
  EXPECT_EQ(ReadWavSamples(saved).size(), ReadWavSamples(take).size());
  EXPECT_FALSE(written->files.empty());
  EXPECT_EQ(written->files.count(saved), 0u) << "the saved result is replaced whole, never written into";
  // Beside it only its peak file.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path() != saved && entry.path() != GetPeakFileNameFor(saved))
      left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
  m_app.reset();
  Settle();
}

// A saved result is the user's also once it is empty (emptied behind the program's back): the next
// Run asks before it writes into it, No keeps it as it was, Yes writes the result.
TEST_F(RunOverSavedResultTest, ASavedResultEmptiedBehindTheProgramsBackIsAskedAboutToo) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(NoiseTake(m_temp / "take.wav", 1.0, 22050, 31)), 0);
  Settle();
  CEq* eq = OpenEqualizer();
  ASSERT_NE(eq, nullptr);
  MoveFirstBand(eq);
  PressRun(eq);
  ASSERT_FALSE(Doc().m_strDestPath.empty());
  const std::string saved = (m_temp / "result.wav").string();
  ScriptDialogs().savePath = saved;
  Trigger(ID_FILE_SAVE_AS);
  ASSERT_EQ(Doc().m_strDestPath, saved) << m_boxes.LastText();
  fs::resize_file(saved, 0);

  MoveFirstBand(eq);
  size_t boxes = m_boxes.Count();
  m_boxes.Answer({platform::IDNO});
  PressRun(eq);
  EXPECT_EQ(OverwriteQuestionsSince(boxes), 1u);
  EXPECT_EQ(fs::file_size(saved), 0u) << "No keeps the saved file as it was";
  EXPECT_EQ(Doc().m_strDestPath, saved);

  boxes = m_boxes.Count();
  m_boxes.Answer({platform::IDYES});
  PressRun(eq);
  EXPECT_EQ(OverwriteQuestionsSince(boxes), 1u);
  EXPECT_FALSE(ReadWavSamples(saved).empty()) << "Yes writes the result into it";
  m_app.reset();
  Settle();
}

// Find and Mark Silence leaves an empty destination its marks are listed against; it holds no sound,
// so Save Destination As writes nothing under the name the user types in the save dialog, whether a
// file of the user's has that name or none: the refusal comes after the save dialog's own question
// and says which file holds no sound and why. The destination stays the program's working file, so
// the next Run writes into it without a question and the user's folder stays as it was.
TEST_F(RunOverSavedResultTest, SaveDestinationAsWritesNothingFromTheEmptyDestinationOfMarkSilence) {
  for (const bool nameTaken : {true, false}) {
    SCOPED_TRACE(nameTaken ? "a file of the user's has the name" : "no file has the name");
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = 0;
    ASSERT_EQ(m_app->OpenWaveFile(NoiseTake(m_temp / "take.wav", 1.0, 22050, 31)), 0);
    Settle();
    {
      ModalAnswer answer(ModalAnswer::Of<CMarkSilence>(),
                         [](QWidget* w) { qobject_cast<CMarkSilence*>(w)->SendCommand(platform::IDOK); });
      Trigger(ID_MARKSILENCE);
      ASSERT_TRUE(answer.Answered());
    }
    const std::string working = Doc().m_strDestPath;
    ASSERT_FALSE(working.empty());
    ASSERT_EQ(fs::file_size(working), 0u) << "the destination Mark Silence made holds nothing";

    const fs::path folder = m_temp / "mine";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string chosen = (folder / "marks.wav").string();
    if (nameTaken) NoiseTake(chosen, 0.5, 22050, 7);
    const std::map<std::string, std::string> before = FolderSnapshot(folder);

    const size_t boxes = m_boxes.Count();
    {
      // The save dialog's own question over a taken name, answered Yes as the user who means it.
      ModalAnswer replace(ModalAnswer::Of<QMessageBox>(),
                          [](QWidget* w) { ClickButton(qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)); });
      ModalAnswer answer(ModalAnswer::Of<wavegui::CSaveWaveDialog>(), [&](QWidget* w) {
        auto* dialog = qobject_cast<wavegui::CSaveWaveDialog*>(w);
        TypeFileName(dialog->FileView(), chosen);
        dialog->SendCommand(platform::IDOK);
      });
      Trigger(ID_FILE_SAVE_AS);
      ASSERT_TRUE(answer.Answered()) << "no save dialog came up";
      EXPECT_EQ(replace.Answered(), nameTaken);
    }
    EXPECT_EQ(FolderSnapshot(folder), before) << "nothing written into the user's folder";
    ASSERT_EQ(m_boxes.Count(), boxes + 1) << m_boxes.LastText();
    EXPECT_EQ(m_boxes.Shown().back().caption, "File Error");
    EXPECT_EQ(m_boxes.LastText(), chosen +
                                      " was not written: the file that was to take this name holds no wave sound "
                                      "the program can read, so it stays where it is.\n\nFile: " +
                                      working + "\nReason: " + platform::LoadString(IDS_FILE_REASON_EMPTY));
    EXPECT_EQ(Doc().m_strDestPath, working);

    CEq* eq = OpenEqualizer();
    ASSERT_NE(eq, nullptr);
    MoveFirstBand(eq);
    const size_t beforeRun = m_boxes.Count();
    PressRun(eq);
    EXPECT_EQ(m_boxes.Count(), beforeRun) << m_boxes.LastText();
    EXPECT_EQ(Doc().m_strDestPath, working);
    EXPECT_FALSE(ReadWavSamples(working).empty()) << "the Run's result is in the working file";
    EXPECT_EQ(FolderSnapshot(folder), before);
    m_app.reset();
    Settle();
  }
}

// Save Destination As and Save Source As under the name of a file of the user's: the save dialog asks
// once whether to replace it, and nothing asks again. No keeps the file byte for byte (and the result
// unsaved); Yes writes the sound into it.
TEST_F(RunOverSavedResultTest, SavingAsOverAFileOfTheUsersAsksOnce) {
  struct Case {
    const char* command;
    unsigned id;
    bool yes;
  };
  const Case cases[] = {{"Save Destination As", ID_FILE_SAVE_AS, false},
                        {"Save Destination As", ID_FILE_SAVE_AS, true},
                        {"Save Source As", ID_FILE_SAVESOURCEAS, false},
                        {"Save Source As", ID_FILE_SAVESOURCEAS, true}};
  const std::string take = NoiseTake(m_temp / "take.wav", 1.0, 22050, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.yes ? ", Yes" : ", No"));
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = 0;
    ASSERT_EQ(m_app->OpenWaveFile(take), 0);
    Settle();
    const bool destination = c.id == ID_FILE_SAVE_AS;
    if (destination) {
      CEq* eq = OpenEqualizer();
      ASSERT_NE(eq, nullptr);
      MoveFirstBand(eq);
      PressRun(eq);
    }
    const std::string working = Doc().m_strDestPath;
    ASSERT_EQ(working.empty(), !destination);
    const std::vector<int32_t> sound = ReadWavSamples(destination ? working : take);
    const std::string mine = NoiseTake(m_temp / "mine.wav", 0.5, 22050, 7);
    const std::string mineBefore = ReadBytes(mine);

    const size_t boxes = m_boxes.Count();
    bool dialogAsked = false;
    {
      ModalAnswer replace(ModalAnswer::Of<QMessageBox>(), [&](QWidget* w) {
        dialogAsked = true;
        ClickButton(qobject_cast<QMessageBox*>(w)->button(c.yes ? QMessageBox::Yes : QMessageBox::No));
      });
      // After No the dialog stays open on its name: the user cancels it.
      ModalAnswer cancel(
          [&](QWidget* w) -> QWidget* {
            return dialogAsked && !c.yes && w == QApplication::activeModalWidget()
                       ? qobject_cast<wavegui::CSaveWaveDialog*>(w)
                       : nullptr;
          },
          [](QWidget* w) { qobject_cast<wavegui::CSaveWaveDialog*>(w)->SendCommand(platform::IDCANCEL); });
      ModalAnswer answer(ModalAnswer::Of<wavegui::CSaveWaveDialog>(), [&](QWidget* w) {
        auto* dialog = qobject_cast<wavegui::CSaveWaveDialog*>(w);
        TypeFileName(dialog->FileView(), mine);
        dialog->SendCommand(platform::IDOK);
      });
      Trigger(c.id);
      ASSERT_TRUE(answer.Answered()) << "no save dialog came up";
      EXPECT_EQ(cancel.Answered(), !c.yes);
    }
    EXPECT_TRUE(dialogAsked) << "the save dialog asked nothing";
    EXPECT_EQ(m_boxes.Count(), boxes) << "asked again: " << m_boxes.LastText();
    if (c.yes) {
      EXPECT_EQ(ReadWavSamples(mine), sound);
      if (destination) {
        EXPECT_EQ(Doc().m_strDestPath, mine);
      }
    } else {
      EXPECT_EQ(ReadBytes(mine), mineBefore);
      if (destination) {
        EXPECT_EQ(Doc().m_strDestPath, working);
        EXPECT_TRUE(Doc().m_bDestUnsaved);
        EXPECT_EQ(ReadWavSamples(working), sound);
      }
    }
    m_app.reset();
    Settle();
  }
}

}  // namespace
