// The presets the program ships, chosen in their dialogs as a user chooses them in the program as it
// starts: every filter and every chain holds what its preset file holds, the chain's open dialogs
// show it, and a chain's run applies it.
#include <QAction>
#include <QComboBox>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "app/CommandTables.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/PresetCombo.h"
#include "filters/effects/Eq30Filter.h"
#include "filters/framework/BlockRun.h"
#include "filters/framework/FilterChain.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/VxFilter.h"
#include "filters/framework/gui/MultiFilterDialog.h"
#include "forensics/gui/ViZederoradDlg.h"
#include "resources/ResourceIds.h"
#include "support/FrameworkTestUtil.h"
#include "support/Signals.h"
#include "ui/NumEdit.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

// section -> key -> the numbers of its comma-separated value.
using PresetFile = std::map<std::string, std::map<std::string, std::vector<double>>>;

PresetFile ReadPresetFile(const fs::path& path) {
  PresetFile file;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || section.empty()) continue;
    std::vector<double> values;
    std::stringstream fields(line.substr(eq + 1));
    for (std::string field; std::getline(fields, field, ',');)
      if (!field.empty()) values.push_back(std::strtod(field.c_str(), nullptr));
    file[section][line.substr(0, eq)] = values;
  }
  return file;
}

// The type whose filter keeps its presets in `folder`.
int TypeOfFolder(const std::string& folder) {
  for (int type = 0; type <= 85; ++type)
    if (const FilterTypeRow* row = FindFilterType(type); row && folder == row->shortName && HasFilterMaker(type))
      return type;
  return -1;
}

// Every value of the file's section is what the filter holds: the filter writes its values as a
// preset of its own, and each key of the shipped section must read back the same numbers.
void ExpectHolds(CVxFilter& filter, const std::map<std::string, std::vector<double>>& shipped,
                 const std::string& what) {
  const std::string section = filter.m_strSection, folder = filter.m_strSubFolder;
  ASSERT_EQ(filter.SavePreset("_held"), 1) << what;
  const PresetFile held = ReadPresetFile(filter.GetPresetFileName("_held"));
  filter.DeletePresetFile("_held");
  ASSERT_EQ(held.count(section), 1u) << what;
  for (const auto& [key, values] : shipped) {
    ASSERT_EQ(held.at(section).count(key), 1u) << what << " " << key;
    const std::vector<double>& got = held.at(section).at(key);
    ASSERT_GE(got.size(), values.size()) << what << " " << key;
    for (size_t i = 0; i < values.size(); ++i) {
      // The continuous-noise filter's "Update Spectrum Display" (value 9) is a display setting of
      // its dialog's mode that loading a preset leaves as it was.
      if (section == "ContinuousNoise" && key == "Set" && i == 9) continue;
      EXPECT_NEAR(got[i], values[i], 1e-4 * std::max(1.0, std::fabs(values[i]))) << what << " " << key << "[" << i << "]";
    }
  }
}

// The mean power in dB of eight frequencies across a sixth of an octave around `hz` (Goertzel). Two
// filterings of the same noise compare frequency by frequency, free of the noise's own spread.
double BandLevelDb(const std::vector<int32_t>& x, int rate, double hz) {
  double sum = 0;
  for (int i = 0; i < 8; ++i) {
    const double f = hz * std::pow(2.0, (i - 3.5) / 48.0);
    const double coeff = 2 * std::cos(2 * std::numbers::pi * f / rate);
    double s1 = 0, s2 = 0;
    for (int32_t v : x) {
      const double s0 = v + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    sum += s1 * s1 + s2 * s2 - coeff * s1 * s2;
  }
  return 10 * std::log10(sum / 8 + 1e-30);
}

class ShippedPresetsTest : public AudioAppTest {
 protected:
  // Picks a chain preset in the Multi-Filter's preset box, as a user does.
  void ChooseChain(CFilterGraph* graph, const std::string& preset) {
    CPresetCombo* combo = graph->PresetCombo();
    const int index = combo->findText(QString::fromStdString(preset));
    ASSERT_GE(index, 0) << preset;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    Settle();
  }
};

TEST_F(ShippedPresetsTest, EveryFilterAndChainHoldsWhatItsPresetFileHolds) {
  StartProgramAsUsersDo(m_app);
  const fs::path root = GetGlobals().PresetPath;
  app::InstallShippedPresets(VX_PRESETS_DIR, root.string());
  int filters = 0, chains = 0;
  for (const auto& folder : fs::directory_iterator(VX_PRESETS_DIR)) {
    const std::string name = folder.path().filename().string();
    if (name == "Multifilter") continue;
    const int type = TypeOfFolder(name);
    ASSERT_GE(type, 0) << name;
    for (const auto& file : fs::directory_iterator(folder.path())) {
      const std::string preset = file.path().stem().string();
      SCOPED_TRACE(name + "/" + preset);
      CFilterDialogLink** holder = FilterDialogHolder(type);
      ASSERT_NE(holder, nullptr);
      ASSERT_TRUE(OpenFilterDialog(type, preset, 1, holder));
      auto* dialog = dynamic_cast<CFilterDialog*>(*holder);
      ASSERT_NE(dialog, nullptr);
      CPresetCombo* combo = dialog->PresetCombo();
      ASSERT_NE(combo, nullptr);
      std::string listed = preset;
      if (auto* wizard = dynamic_cast<forensic_gui::CViZederorad*>(dialog); wizard && preset.size() > 4) {
        // Its presets come in families, one per answer of its wizard: the wizard's Finish lists
        // the family, named without the family's prefix.
        wizard->ApplyPrefix(preset.substr(0, 4));
        listed = preset.substr(4);
      }
      const int index = combo->findText(QString::fromStdString(listed));
      ASSERT_GE(index, 0);
      combo->setCurrentIndex(index);
      emit combo->activated(index);
      Settle();
      ASSERT_NE(dialog->GetFilter(), nullptr);
      // The dialog's own Run hands its controls to the filter first.
      dialog->DialogToFilter();
      ExpectHolds(*dialog->GetFilter(), ReadPresetFile(file.path()).at(name), preset);
      ++filters;
    }
  }

  Frame()->Action(ID_FILTER_BUILDAFILTER)->trigger();
  Settle();
  CFilterGraph* graph = CFilterGraph::Instance();
  ASSERT_NE(graph, nullptr);
  for (const auto& file : fs::directory_iterator(fs::path(VX_PRESETS_DIR) / "Multifilter")) {
    const std::string preset = file.path().stem().string();
    SCOPED_TRACE(preset);
    const PresetFile shipped = ReadPresetFile(file.path());
    ASSERT_NO_FATAL_FAILURE(ChooseChain(graph, preset));
    std::vector<int> types;
    for (double t : shipped.at("Multifilter").at("Set"))
      if (t >= 0) types.push_back(static_cast<int>(t));
    const auto nodes = graph->Chain().FilterNodes();
    ASSERT_EQ(nodes.size(), types.size());
    for (size_t k = 0; k < nodes.size(); ++k) {
      CVxFilter* filter = nodes[k]->m_pFilter;
      ASSERT_EQ(filter->m_nFilterType, types[k]);
      const std::string section = filter->GetShortName() + "_" + std::to_string(k + 1);
      if (!shipped.count(section)) continue;  // the filter's own defaults
      // The node's dialog, open since the chain was loaded, hands its controls to the filter as
      // its Run does: what it shows is what the file holds.
      auto* dialog = dynamic_cast<CFilterDialog*>(filter->m_pDialog);
      if (dialog && dialog->GetFilter() == filter) dialog->DialogToFilter();
      ExpectHolds(*filter, shipped.at(section), section);
    }
    ++chains;
  }
  EXPECT_GT(filters, 10);
  EXPECT_GT(chains, 15);
}

// "White to Brown Noise Converter" run from the Multi-Filter on white noise: the level of each
// band follows the gains of its file (the equaliser's bands overlap, so each band's level is
// compared with the cascade its file's gains make).
TEST_F(ShippedPresetsTest, TheBrownNoiseChainShapesNoiseAsItsFileSays) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  app::InstallShippedPresets(VX_PRESETS_DIR, GetGlobals().PresetPath);
  constexpr int kRate = 44100;
  const std::vector<int32_t> noise = Noise(0.02, 2 * kRate, 1, 11);
  WavSpec spec;
  spec.channels = 1;
  spec.bitsPerSample = 24;
  WriteWav(m_temp / "white.wav", spec, noise);
  ASSERT_EQ(m_app->OpenWaveFile((m_temp / "white.wav").string()), 0);
  Settle();
  Trigger(ID_FILTER_BUILDAFILTER);
  CFilterGraph* graph = CFilterGraph::Instance();
  ASSERT_NE(graph, nullptr);
  const std::string preset = "White to Brown Noise Converter";
  ASSERT_NO_FATAL_FAILURE(ChooseChain(graph, preset));
  const std::vector<double> gains =
      ReadPresetFile(fs::path(VX_PRESETS_DIR) / "Multifilter" / (preset + ".pst")).at("GraphicEQ30_1").at("Amp");

  // The user double-clicks the equaliser's node: its dialog shows every gain of the file, those
  // beyond the sliders' usual +-12 dB too (the file reaches +29.2 dB at 25 Hz and -27.2 dB at 20 kHz).
  CChainArea* area = graph->ChainArea();
  QPoint nodePoint(-1, -1);
  for (int y = 0; y < area->height() && nodePoint.x() < 0; y += 2)
    for (int x = 0; x < area->width() && nodePoint.x() < 0; x += 2)
      if (graph->NodeAt({x, y}) == 1) nodePoint = {x, y};
  ASSERT_GE(nodePoint.x(), 0);
  QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, nodePoint);
  Settle();
  auto* eq = dynamic_cast<CBandEqDlg*>(*FilterDialogHolder(CEq30Filter::kFilterType));
  ASSERT_NE(eq, nullptr);
  ASSERT_TRUE(eq->isVisible());
  ASSERT_EQ(gains.size(), 31u);
  for (int band = 0; band < 30; ++band) {
    const double tenths = 200 * std::log10(gains[band]);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.1f", static_cast<int>(tenths) / 10.0);
    EXPECT_EQ(eq->BandEdit(band)->text().trimmed().toStdString(), shown) << band;
  }
  EXPECT_EQ(eq->BandSpan(), 300);  // +-30 dB
  // The dialog's own Run hands its controls to the filter first: the file's gains, unchanged.
  eq->DialogToFilter();
  ExpectHolds(*eq->GetFilter(), ReadPresetFile(fs::path(VX_PRESETS_DIR) / "Multifilter" / (preset + ".pst")).at("GraphicEQ30_1"),
              "the node's dialog");

  graph->RunFilter();
  Settle();
  const std::vector<int32_t> out = ReadWavSamples(ActiveAudioDoc()->GetVexorDoc().m_strDestPath);
  ASSERT_EQ(out.size(), noise.size());

  // The reference: an equaliser made afresh with the file's gains, run on the same noise.
  CEq30Filter reference;
  std::vector<double> tenths;
  for (double g : gains) tenths.push_back(200 * std::log10(g));
  reference.SetCurve(tenths.data(), nullptr, nullptr, nullptr, static_cast<int>(tenths.size()));
  const std::vector<int32_t> expected = RunFilterBlocks(reference, noise, 1, kRate, 4096).output;
  ASSERT_EQ(expected.size(), out.size());
  for (double hz : {50.0, 200.0, 1000.0, 5000.0, 12500.0}) {
    const double got = BandLevelDb(out, kRate, hz), want = BandLevelDb(expected, kRate, hz);
    EXPECT_NEAR(got, want, 1.0) << hz << " Hz";
  }
  // Brown: far more at 50 Hz than at 5 kHz.
  EXPECT_GT(BandLevelDb(out, kRate, 50) - BandLevelDb(out, kRate, 5000), 25.0);
  // The 20 kHz band acts at 44.1 kHz: the noise there falls by at least the file's 20 kHz gain
  // (the bands below it cut there too).
  const double at20k = BandLevelDb(out, kRate, 20000) - BandLevelDb(noise, kRate, 20000);
  std::printf("at 20 kHz: %.1f dB (the file's band: %.1f dB)\n", at20k, 20 * std::log10(gains[29]));
  EXPECT_LT(at20k, 20 * std::log10(gains[29]) + 1.0);
}

}  // namespace
