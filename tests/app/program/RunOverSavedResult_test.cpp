// Classic Edit, in the program as it starts: a filter result the user saved under a name is not
// written over by the next Run without the question "File exists" (with "Sync files" on, as the
// program starts, when the run writes only its range into the destination too). No keeps the saved
// file as it was; Yes writes the new result into it. The same holds however the result was saved:
// through the question View > Spectrogram asks, or with Save Destination As.
#include <QAction>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "resources/ResourceIds.h"
#include "ui/SliderCtrl.h"
#include "views/VexorView.h"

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
  FileDialogRecorder m_files;
};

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

}  // namespace
