// VI Zederorad as a user first meets it after installing the program: every answer of its wizard
// leads to a preset of the project's own, and the preset chosen is shown in its box.
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/CommandTables.h"
#include "forensics/ViZederoradFilter.h"
#include "forensics/gui/ViZederoradDlg.h"
#include "resources/ResourceIds.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

using namespace vxtest;
using forensic_gui::CViZederorad;
using forensic_gui::CViZWizard;

class ViZederoradPresetsTest : public AudioAppTest {};

TEST_F(ViZederoradPresetsTest, EveryWizardAnswerListsAPresetAndTheChosenOneIsShown) {
  StartProgramAsUsersDo(m_app);
  // The presets an installed program copies into a new user's preset folder.
  app::InstallShippedPresets(VX_PRESETS_DIR, GetGlobals().PresetPath);
  WriteWav(m_temp / "talk.wav", WavSpec{}, Tone(300, 0.3, 44100, 44100));
  ASSERT_EQ(m_app->OpenWaveFile((m_temp / "talk.wav").string()), 0);
  Trigger(ID_FORENSICS_VIZEDERORAD);
  CViZederorad* window = CViZederorad::Instance();
  ASSERT_NE(window, nullptr);
  auto* filter = dynamic_cast<CViZederoradFilter*>(window->Filter());
  ASSERT_NE(filter, nullptr);

  // First open: the default family's preset is chosen, shown and loaded (the noise stage for hiss).
  EXPECT_EQ(window->Prefix(), "~A1_");
  EXPECT_EQ(window->PresetCombo()->currentText().toStdString(), "Single talker, hiss");
  EXPECT_EQ(filter->StageChoice(), 1);

  // All 40 answers through the File Type button and the wizard: the binaural type takes no problem.
  for (int type = 0; type < viz::kRecordingTypes; ++type) {
    for (int problem = 0; problem < viz::kProblems; ++problem) {
      SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(problem));
      QTimer::singleShot(0, [type, problem] {
        auto* wizard = qobject_cast<CViZWizard*>(QApplication::activeModalWidget());
        ASSERT_NE(wizard, nullptr);
        wizard->Page1()->SetType(type);
        if (type != viz::kBinauralType) {
          wizard->next();
          wizard->Page2()->SetProblem(problem);
        }
        wizard->accept();
      });
      ClickButton(window->GetDlgItemAs<QPushButton>(CViZederorad::kFileType));
      EXPECT_EQ(window->Prefix(), viz::MakePrefix(type, problem));
      ASSERT_GE(window->PresetCombo()->count(), 1);
      EXPECT_EQ(window->PresetCombo()->currentIndex(), 0);
      EXPECT_FALSE(window->PresetCombo()->currentText().isEmpty());
      // Tones, hum and buzz, and the two-microphone pair, take the adaptive stage; the rest the
      // noise stage.
      const bool adaptive = type == viz::kBinauralType || problem >= 4;
      EXPECT_EQ(filter->StageChoice(), adaptive ? 0 : 1);
      EXPECT_EQ(filter->m_nParam[2], type == viz::kBinauralType || problem < 4 || problem > 5 ? 2048 : 8192)
          << "the spectral stage's size";
    }
  }
}

}  // namespace
