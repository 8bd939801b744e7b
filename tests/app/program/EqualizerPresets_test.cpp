// The 30-band equaliser's presets in the program as it starts, chosen in the dialog's preset list as
// a user chooses them: a preset whose list of gains does not fit the equaliser (40 values, where it
// takes one per band and the master gain) is refused by name with its reason, and the list goes
// back to the preset whose values stay on the sliders, which are what Run applies.
#include <QPushButton>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/PresetCombo.h"
#include "filters/framework/VxFilter.h"
#include "resources/ResourceIds.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

constexpr int kGains = 31;  // 30 bands, then the master gain

// A preset file of the 30-band equaliser holding `tenths` (tenths of a decibel) as linear gains.
void WritePreset(const std::string& name, const std::vector<int>& tenths) {
  const fs::path folder = fs::path(GetGlobals().PresetPath) / "GraphicEQ30";
  fs::create_directories(folder);
  std::string list;
  for (int t : tenths) list += std::to_string(std::pow(10.0, t / 200.0)) + ",";
  WriteBytes(folder / (name + ".pst"), "[GraphicEQ30]\nAmp=" + list + "\n");
}

class EqualizerPresetsTest : public AudioAppTest {
 protected:
  void Choose(CPresetCombo* combo, const std::string& name) {
    const int index = combo->findText(QString::fromStdString(name));
    ASSERT_GE(index, 0) << name;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    Settle();
  }
};

TEST_F(EqualizerPresetsTest, AListOfAnotherLengthIsRefusedByNameAndTheListShowsWhatRuns) {
  StartProgramAsUsersDo(m_app);
  std::vector<int> gentle(kGains), forty(40);
  for (int i = 0; i < kGains; ++i) gentle[static_cast<size_t>(i)] = (i % 7) * 10 - 30;
  gentle.back() = 0;
  for (int i = 0; i < 40; ++i) forty[static_cast<size_t>(i)] = 60;
  WritePreset("Gentle", gentle);
  WritePreset("Thirty bands of another program", forty);
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Settle();
  Trigger(ID_FILTER_EQ_30BANDGRAPHICEQ);
  auto* eq = dynamic_cast<CEq30Dlg*>(*FilterDialogHolder(CEq30Dlg::kFilterType));
  ASSERT_NE(eq, nullptr);
  CPresetCombo* combo = eq->PresetCombo();
  ASSERT_NE(combo, nullptr);

  Choose(combo, "Gentle");
  std::vector<double> shown = eq->Values();
  ASSERT_EQ(shown.size(), static_cast<size_t>(kGains));
  for (int i = 0; i < kGains; ++i)
    EXPECT_NEAR(shown[static_cast<size_t>(i)], gentle[static_cast<size_t>(i)], 0.01) << i;

  const size_t boxes = m_boxes.Count();
  Choose(combo, "Thirty bands of another program");
  ASSERT_EQ(m_boxes.Count(), boxes + 1) << "the refusal is said";
  EXPECT_EQ(m_boxes.LastText(),
            "The preset \"Thirty bands of another program\" was not loaded: its list holds 40 values; this equaliser "
            "takes 31 (one for each of its 30 bands, then the master gain). The settings shown stay in effect.");
  EXPECT_EQ(combo->currentText().toStdString(), "Gentle") << "the list shows the preset that runs";
  EXPECT_EQ(eq->Values(), shown) << "the sliders keep Gentle";

  // Run hands the sliders to the filter: Gentle's curve is what runs.
  ClickButton(eq->GetDlgItemAs<QPushButton>(platform::IDOK));
  Settle();
  std::vector<double> curve(kGains);
  int count = 0;
  eq->GetFilter()->GetCurve(curve.data(), nullptr, nullptr, nullptr, &count);
  ASSERT_EQ(count, kGains);
  for (int i = 0; i < kGains; ++i)
    EXPECT_NEAR(curve[static_cast<size_t>(i)], gentle[static_cast<size_t>(i)], 0.01) << i;
  eq->SendCommand(platform::IDCANCEL);
  Settle();
  m_app.reset();
  Settle();
}

}  // namespace
