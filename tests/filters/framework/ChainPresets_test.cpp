/*
 * Saves filter chains to preset files under a temporary root and loads them back, through
 * CChainPresets with a preset list and through CMultiFilterCore by name. A preset's [Multifilter]
 * section lists filter types in chain order, and each filter's parameters sit in a section named
 * after the filter and its place in that list. Some tests build a chain and save it; others write
 * the preset text by hand, to cover type lists and sections that a save would not normally give.
 * The last test runs audio through a core whose preset holds no filters.
 */
#include "filters/framework/ChainPresets.h"

#include <climits>
#include <memory>

#include "FrameworkTestUtil.h"
#include "TestFilters.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/HeadlessRun.h"
#include "filters/framework/MultiFilterCore.h"
#include "platform/Globals.h"
#include "platform/PrivateProfile.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace vxtest {
namespace {

class ChainPresetTest : public PresetTest {
 protected:
  void SetUp() override {
    PresetTest::SetUp();
    // The makers are registered outside the fixture object, so TearDown clears both with nullptr;
    // otherwise later tests in the same process would still get these test filters for types 13
    // and 59.
    RegisterFilterMaker(13, &MakeFilter<CGainFilter>);
    RegisterFilterMaker(59, &MakeFilter<CDelayFilter>);
  }
  void TearDown() override {
    RegisterFilterMaker(13, nullptr);
    RegisterFilterMaker(59, nullptr);
    PresetTest::TearDown();
  }
  std::filesystem::path File(const std::string& name) const { return Root() / "Multifilter" / (name + ".pst"); }
  // Reads Set straight from the file, past the loader. The default is an empty string, so "" comes
  // back for a section that does not exist as well as for an empty value.
  std::string Get(const std::string& name, const std::string& section) const {
    return platform::GetPrivateProfileString(section, "Set", "", File(name));
  }
  // Creates the folder first, because a handwritten preset may be needed before any save has made
  // it.
  void WritePreset(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(Root() / "Multifilter");
    WriteBytes(File(name), text);
  }
  // The two arguments become the first two parameters: a gain of 5 and 1 is saved as "5,1"
  // followed by zeros.
  static void AddGain(CFilterChain& chain, int num, int den) { chain.AddFilter(new CGainFilter(num, den)); }
};

TEST_F(ChainPresetTest, SavesTypesAndOneSectionPerFilter) {
  CFilterChain chain;
  AddGain(chain, 5, 1);
  AddGain(chain, 7, 1);
  chain.AddFilter(new CDelayFilter(30, 10));
  CChainPresets presets(chain);
  CMemoryPresetList list(true);
  AnswerPresetName("Three");
  ASSERT_EQ(presets.SaveChainPreset(0, &list), 0);
  // Unused places in the type list are filled with -1.
  EXPECT_EQ(Get("Three", "Multifilter"), "13,13,59,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1");
  EXPECT_EQ(Get("Three", "Notch_1"), "5,1,0,0,0,0,0,0,0,0,0");
  EXPECT_EQ(Get("Three", "Notch_2"), "7,1,0,0,0,0,0,0,0,0,0");
  // The number in a section name is the filter's place in the chain, not a count per type: the
  // delay is the first of its type but sits third, hence BigClick_3.
  EXPECT_EQ(Get("Three", "BigClick_3"), "30,10,0,0,0,0,0,0,0,0,0");
  // A filter left pointing at a chain section such as Notch_2 would go on using that section for
  // its own presets after the save.
  for (auto* node : chain.FilterNodes()) {
    EXPECT_EQ(node->m_pFilter->GetSection(), node->m_pFilter->GetShortName()) << "stores point back home";
    EXPECT_EQ(node->m_pFilter->m_strSubFolder, node->m_pFilter->GetShortName());
  }

  CFilterChain loaded;
  CChainPresets loader(loaded);
  int asked = 0;
  // The callback answers 1, 2, 3 in turn, so the third node holding 3 shows that it is asked once
  // per filter, in chain order.
  loader.m_paletteOfType = [&](int) { return ++asked; };
  ASSERT_EQ(loader.LoadChainPreset(&list), 0);
  auto nodes = loaded.FilterNodes();
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0]->m_pFilter->m_nParam[0], 5);
  EXPECT_EQ(nodes[1]->m_pFilter->m_nParam[0], 7) << "two filters of one type keep their own values";
  EXPECT_EQ(nodes[2]->m_pFilter->m_nFilterType, 59);
  EXPECT_EQ(nodes[2]->m_pFilter->m_nParam[1], 10);
  EXPECT_EQ(nodes[2]->m_nPaletteIndex, 3);
  EXPECT_EQ(loader.m_strCurrentChainPreset, "Three");
}

TEST_F(ChainPresetTest, LongChainsKeepEveryFilter) {
  CFilterChain chain;
  // 23 filters are more than the padded list of a short chain has places for. Each gets its index
  // as first parameter, so the value 22 identifies the last one.
  for (int i = 0; i < 23; ++i) AddGain(chain, i, 1);
  CChainPresets presets(chain);
  CMemoryPresetList list;
  // With 1 as first argument the save goes to "Default" and no name has to be answered, unlike the
  // 0 used with AnswerPresetName.
  ASSERT_EQ(presets.SaveChainPreset(1, &list), 0);
  EXPECT_EQ(list.GetSelectedText(), "Default");
  CFilterChain loaded;
  CChainPresets loader(loaded);
  ASSERT_EQ(loader.LoadChainPreset(&list), 0);
  auto nodes = loaded.FilterNodes();
  ASSERT_EQ(nodes.size(), 23u);
  EXPECT_EQ(nodes[22]->m_pFilter->m_nParam[0], 22);
}

TEST_F(ChainPresetTest, ResavingDefaultDropsSectionsOfRemovedFilters) {
  CFilterChain chain;
  AddGain(chain, 1, 1);
  AddGain(chain, 2, 1);
  CChainPresets presets(chain);
  CMemoryPresetList list;
  ASSERT_EQ(presets.SaveChainPreset(1, &list), 0);
  // The first save wrote Notch_1 and Notch_2. The second chain has one filter, so a Notch_2 still
  // in the file would be a leftover of the first.
  chain.DeleteAllNodes();
  AddGain(chain, 3, 1);
  ASSERT_EQ(presets.SaveChainPreset(1, &list), 0);
  EXPECT_EQ(Get("Default", "Notch_2"), "");
  EXPECT_EQ(Get("Default", "Notch_1"), "3,1,0,0,0,0,0,0,0,0,0");
}

TEST_F(ChainPresetTest, RefusedTypesAreSkippedAndLaterFiltersKeepTheirSections) {
  // The refused type 37 still uses up place 2. The second 13 stands at place 3 and must read
  // Notch_3, giving 9; numbering by created filters would read Notch_2 and give 99.
  WritePreset("Mixed", "[Multifilter]\nSet=13,37,13,-1\n[Notch_1]\nSet=2,1\n[Notch_3]\nSet=9,1\n[Notch_2]\nSet=99,1\n");
  CFilterChain chain;
  CChainPresets presets(chain);
  CMemoryPresetList list;
  // The list is filled from the files on disk, so this has to follow WritePreset.
  presets.m_store.FillPresetList(&list);
  // The search accepts the start of a name in another case: "mix" finds "Mixed".
  ASSERT_EQ(presets.SelectPresetByName("mix", &list), 1);
  auto nodes = chain.FilterNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->m_pFilter->m_nParam[0], 2);
  EXPECT_EQ(nodes[1]->m_pFilter->m_nParam[0], 9);
  EXPECT_EQ(presets.SelectPresetByName("zzz", &list), 0);
  EXPECT_EQ(presets.SelectPresetByName("mix", nullptr), 0);
}

TEST_F(ChainPresetTest, TypesWithoutAPaletteRowGetAnIndexThatNoLookupReads) {
  RegisterFilterMaker(58, &MakeFilter<CGainFilter>);  // a type the palette does not list
  WritePreset("Icons", "[Multifilter]\nSet=13,58,59,-1\n");
  CFilterChain chain;
  CChainPresets presets(chain);
  CMemoryPresetList list;
  presets.m_store.FillPresetList(&list);
  ASSERT_EQ(presets.SelectPresetByName("Icons", &list), 1);
  std::vector<int32_t> indices;
  for (auto* node : chain.FilterNodes()) indices.push_back(node->m_nPaletteIndex);
  // Type 13 has row 28 and type 59 row 7, while 58 gets the marker value, for which GetPaletteRow
  // answers null.
  EXPECT_EQ(indices, std::vector<int32_t>({28, kNoPaletteRow, 7}));
  EXPECT_STREQ(GetPaletteRow(28)->name, "Notch");
  EXPECT_EQ(GetPaletteRow(kNoPaletteRow), nullptr) << "the 49-row table is never read past its end";
  EXPECT_EQ(GetPaletteRow(-1), nullptr);
  EXPECT_EQ(GetPaletteRow(kOutputNodePalette)->type, -2);
  EXPECT_EQ(PaletteIndexOfType(kVstHostType), PaletteIndexOfType(75)) << "an unbound VST host shows as VST Effect 1";
  EXPECT_STREQ(GetPaletteRow(PaletteIndexOfType(80))->name, "VST Effect 6");
  // TearDown clears types 13 and 59, so the test removes its extra maker itself.
  RegisterFilterMaker(58, nullptr);
}

// A chain preset may come from anyone's archive: its type list and sections are bounded and
// checked, never trusted.
TEST_F(ChainPresetTest, HostileChainPresetIsBoundedAndChecked) {
  // The list has 403 places: two that give no filter, then 401 gains. The first gain is at place 3
  // and reads Notch_3, the second at place 4 reads Notch_4.
  std::string set = "2147483647,-5,13";
  for (int i = 0; i < 400; ++i) set += ",13";
  WritePreset("Hostile", "[Multifilter]\nSet=" + set + "\n[Notch_3]\nSet=99999999999,-99999999999\n[Notch_4]\nSet=\n");
  std::filesystem::create_directories(Root() / "Notch");
  // These are the values a gain starts from before its chain section is applied, so a 4 later on
  // means that the section supplied nothing.
  WriteBytes(Root() / "Notch" / "Default.pst", "[Notch]\nSet=4,1,0,0,0,0,0,0,0,0,0\n");
  // The headless core and the preset loader must keep the same limits, so both results go through
  // the same checks.
  for (bool headless : {false, true}) {
    std::unique_ptr<CFilterChain> chain;
    if (headless) {
      auto core = std::make_unique<CMultiFilterCore>();
      ASSERT_TRUE(core->LoadMultiFilterPreset("Hostile"));
      chain = std::move(core);
    } else {
      chain = std::make_unique<CFilterChain>();
      CChainPresets presets(*chain);
      CMemoryPresetList list;
      presets.m_store.FillPresetList(&list);
      ASSERT_EQ(presets.SelectPresetByName("Hostile", &list), 1);
    }
    auto nodes = chain->FilterNodes();
    EXPECT_EQ(nodes.size(), static_cast<size_t>(kMaxChainPresetFilters - 2))
        << "at most " << kMaxChainPresetFilters << " places are read; the unknown type and the -5 make no node";
    ASSERT_GE(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->m_pFilter->m_nParam[0], INT_MAX) << "saturated, then the filter's own clamp applies";
    EXPECT_EQ(nodes[0]->m_pFilter->m_nParam[1], INT_MIN);
    EXPECT_EQ(nodes[1]->m_pFilter->m_nParam[0], 4) << "an empty section keeps the Default values";
    // The last filter has no section in the file at all and falls back to Default just as the
    // empty one does.
    EXPECT_EQ(nodes.back()->m_pFilter->m_nParam[0], 4);
  }
}

TEST_F(ChainPresetTest, UnreadablePresetLeavesTheChain) {
  CFilterChain chain;
  AddGain(chain, 4, 1);
  CChainPresets presets(chain);
  CMemoryPresetList list;
  // The list offers a name that has no file behind it. The load answers 1 and the gain already in
  // the chain stays.
  list.SetCurSel(list.AddString("Missing"));
  EXPECT_EQ(presets.LoadChainPreset(&list), 1);
  EXPECT_EQ(chain.FilterCount(), 1);
  // A readable preset without filters is a success, not a failure: the load answers 0 and replaces
  // the chain with an empty one.
  WritePreset("Empty", "[Multifilter]\nSet=-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1\n");
  list.SetCurSel(list.AddString("Empty"));
  EXPECT_EQ(presets.LoadChainPreset(&list), 0);
  EXPECT_EQ(chain.FilterCount(), 0);
}

TEST_F(ChainPresetTest, DeletingAChainPresetRemovesOnlyItsFile) {
  WritePreset("A", "[Multifilter]\nSet=13,-1\n[Notch_1]\nSet=6,1\n");
  // B has two filters and A one, so a count of 2 after the deletion can only come from B.
  WritePreset("B", "[Multifilter]\nSet=13,13,-1\n");
  CFilterChain chain;
  CChainPresets presets(chain);
  CMemoryPresetList list;
  presets.m_store.FillPresetList(&list);
  list.SetCurSel(list.FindStringExact(-1, "A"));
  // The answer is queued beforehand because the confirmation is asked inside DeleteChainPreset.
  m_boxes.Answer({platform::IDYES});
  EXPECT_EQ(presets.DeleteChainPreset(&list), 0);
  EXPECT_FALSE(std::filesystem::exists(File("A")));
  EXPECT_TRUE(std::filesystem::exists(File("B")));
  EXPECT_EQ(chain.FilterCount(), 2) << "the entry now selected is loaded";
}

TEST_F(ChainPresetTest, CoreLoadsPresetsAndRefusesVstTypes) {
  // The refused VST type keeps place 2, so the last 13 reads Notch_4 and gets 3 as its second
  // parameter. The list also ends without a -1.
  WritePreset("Core", "[Multifilter]\nSet=13,75,59,13\n[Notch_1]\nSet=3,1\n[Notch_4]\nSet=1,3\n");
  CMultiFilterCore core;
  EXPECT_FALSE(core.LoadMultiFilterPreset("Absent"));
  ASSERT_TRUE(core.LoadMultiFilterPreset("Core"));
  auto nodes = core.FilterNodes();
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0]->m_pFilter->m_nParam[0], 3);
  EXPECT_EQ(nodes[2]->m_pFilter->m_nParam[1], 3);
  EXPECT_EQ(nodes[0]->m_pFilter->m_pDialog, nullptr);
  EXPECT_TRUE(nodes[0]->m_pFilter->m_bExternallyOwned);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.LastText(), "Error, cannot handle VSTs in the multifilter core object");

  std::vector<std::string> collected;
  // From here on errors go to the callback, so the box count must stay at the 1 left by the VST
  // message.
  core.m_onError = [&](const std::string& text) { collected.push_back(text); };
  WritePreset("Bad", "[Multifilter]\nSet=99,13\n");
  ASSERT_TRUE(core.LoadMultiFilterPreset("Bad"));
  EXPECT_EQ(core.FilterCount(), 1);
  EXPECT_EQ(collected.size(), 1u);
  EXPECT_EQ(m_boxes.Count(), 1u) << "a core with its own error channel shows no box";
}

TEST_F(ChainPresetTest, CoreWithAnEmptyPresetCopiesTheSource) {
  WritePreset("Copy", "[Multifilter]\nSet=-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1\n");
  auto in = Noise(0.4, 9000);
  WavSpec spec;
  spec.bitsPerSample = 24;
  WriteWav(m_temp / "in.wav", spec, in);
  CMultiFilterCore core;
  ASSERT_TRUE(core.LoadMultiFilterPreset("Copy"));
  CWaveBuffer source, destination;
  ASSERT_EQ(source.Open((m_temp / "in.wav").string(), true), 0);
  ASSERT_EQ(destination.Create(MakeWaveFormat(WAVE_FORMAT_PCM, 1, 44100, 24), (m_temp / "out.wav").string(), 1, false),
            0);
  destination.m_nOpenMode = WAVEBUF_WRITE;
  ASSERT_EQ(destination.BeginBufferedWrite(), 0);
  // The range to process is passed in globals, so it is set before the chain is built; its end is
  // the data size of the source.
  g_ProcessStart = g_ProcessPos = 0;
  g_ProcessEnd = source.GetDataSize();
  ASSERT_EQ(core.BuildChain(&source, &destination), 1);
  ASSERT_EQ(core.BeginChain(), 1);
  EXPECT_EQ(core.RunChain(&source), 1);
  EXPECT_EQ(core.FlushChain(), 1);
  // The link buffers are released while the destination is still open; the file is then closed
  // before it is read back.
  core.FreeLinkBuffers(&destination);
  destination.EndBufferedWrite(0);
  destination.Close();
  // Source and destination are both 24-bit, so the copy must match sample for sample.
  EXPECT_EQ(ReadWavSamples(m_temp / "out.wav"), in);
}

}  // namespace
}  // namespace vxtest
