// The VST host, the VST host filter and bank files, over the test plug-ins the suite builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "filters/framework/BlockRun.h"
#include "filters/framework/FilterChain.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/HeadlessRun.h"
#include "filters/framework/VstAbi.h"
#include "filters/framework/VstBank.h"
#include "filters/framework/VstHost.h"
#include "filters/framework/VstHostFilter.h"
#include "filters/framework/VstTestPlugins.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"

using namespace vxtest;

namespace {

class VstTest : public VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    // Banks are presets: they go to the test's own folder.
    GetGlobals().PresetPath = (m_temp / "Presets").string();
    RegisterVstHostFilter();
  }
  // A filter holding the plug-in `stem`.
  std::unique_ptr<CVSTHostFilter> Loaded(const std::string& stem) {
    auto filter = std::make_unique<CVSTHostFilter>();
    EXPECT_GE(filter->LoadPlugin(TestPlugin(stem)), 0) << stem;
    return filter;
  }
  FileDialogRecorder m_files;
};

TEST_F(VstTest, LoadingRefusesWhatIsNotAPlugin) {
  struct Case {
    const char* name;
    std::string path;
    bool loads;
  };
  const Case cases[] = {
      {"good", TestPlugin("gain"), true},
      {"no entry point", TestPlugin("noentry"), false},
      {"wrong magic", TestPlugin("badmagic"), false},
      {"missing file", (m_temp / "none.so").string(), false},
      {"not a shared object", (m_temp / "text.so").string(), false},
  };
  WriteBytes(m_temp / "text.so", "not an ELF file");
  CVSTHost& host = CVSTHost::Instance();
  for (const Case& c : cases) {
    std::string error;
    const int index = host.LoadPlugin(c.path, 0, &error);
    EXPECT_EQ(index >= 0, c.loads) << c.name;
    if (c.loads) {
      EXPECT_NE(host.GetAt(index), nullptr);
      host.RemoveAt(index);
      EXPECT_EQ(host.GetAt(index), nullptr) << "the entry is freed";
    } else {
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
}

TEST_F(VstTest, PluginSeesOpenPrepareAndRateChangesInOrder) {
  CVSTHost& host = CVSTHost::Instance();
  host.SetSampleRate(44100.0f);
  host.SetBlockSize(1024);
  auto filter = Loaded("gain");
  TestPluginProbe probe(TestPlugin("gain"));
  ASSERT_TRUE(probe.Loaded());
  auto calls = probe.Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].opcode, vst::effOpen);
  EXPECT_EQ(calls[1].opcode, vst::effSetSampleRate);
  EXPECT_FLOAT_EQ(calls[1].opt, 44100.0f);
  EXPECT_EQ(calls[2].opcode, vst::effSetBlockSize);
  EXPECT_EQ(calls[2].value, 1024);
  EXPECT_EQ(calls[3].opcode, vst::effMainsChanged);
  EXPECT_EQ(calls[3].value, 1);

  // Start prepares the plug-in for the run: channels x 4096 samples, the input's rate; each change
  // is made while the plug-in is suspended.
  probe.Clear();
  RunFilterBlocks(*filter, std::vector<int32_t>(64, 0), 2, 48000, 32);
  calls = probe.Calls();
  const std::vector<std::pair<int32_t, intptr_t>> expected = {
      {vst::effMainsChanged, 0}, {vst::effSetBlockSize, 8192}, {vst::effMainsChanged, 1},
      {vst::effMainsChanged, 0}, {vst::effSetSampleRate, 0},   {vst::effMainsChanged, 1}};
  ASSERT_GE(calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(calls[i].opcode, expected[i].first) << i;
    EXPECT_EQ(calls[i].value, expected[i].second) << i;
  }
  EXPECT_FLOAT_EQ(calls[4].opt, 48000.0f);
  EXPECT_EQ(calls.back().opcode, vst::effIdle) << "Finish ends with an idle call";

  // Unloading closes the plug-in.
  probe.Clear();
  filter.reset();
  calls = probe.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().opcode, vst::effClose);
}

TEST_F(VstTest, HostCallbackAnswersWhatPluginsAsk) {
  auto filter = Loaded("gain");
  vst::AEffect* effect = filter->Plugin()->Effect();
  EXPECT_EQ(CVSTHost::Callback(effect, vst::audioMasterVersion, 0, 0, nullptr, 0), 2400);
  EXPECT_EQ(CVSTHost::Callback(effect, vst::audioMasterCurrentId, 0, 0, nullptr, 0), effect->uniqueID);
  char text[64] = {};
  EXPECT_EQ(CVSTHost::Callback(effect, vst::audioMasterGetProductString, 0, 0, text, 0), 1);
  EXPECT_STREQ(text, "Vexor");
  char sizeWindow[] = "sizeWindow", other[] = "receiveVstMidiEvent";
  EXPECT_EQ(CVSTHost::Callback(effect, vst::audioMasterCanDo, 0, 0, sizeWindow, 0), 1);
  EXPECT_EQ(CVSTHost::Callback(effect, vst::audioMasterCanDo, 0, 0, other, 0), 0);
  auto* time = reinterpret_cast<vst::VstTimeInfo*>(CVSTHost::Callback(effect, vst::audioMasterGetTime, 0, 0, nullptr, 0));
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->samplePos, 0.0);
  // An opcode the host does not know is answered 0 and noted.
  EXPECT_EQ(CVSTHost::Callback(effect, 4711, 0, 0, nullptr, 0), 0);
  EXPECT_TRUE(CVSTHost::Instance().UnansweredOpcodes().count(4711));
  // A size request goes to the editor window; none is open.
  auto request = TestPluginProbe(TestPlugin("gain")).Get<intptr_t (*)(int, int)>("VxTestRequestSize");
  EXPECT_EQ(request(200, 100), 0);
  int width = 0;
  filter->Plugin()->onSizeWindow = [&](int w, int) { return (width = w), true; };
  EXPECT_EQ(request(200, 100), 1);
  EXPECT_EQ(width, 200);
}

// ---- processing

TEST_F(VstTest, ProcessingConvertsThroughThePlugin) {
  auto filter = Loaded("gain");
  // At unity gain full scale becomes 1.0 and comes back as full scale; every sample comes back as
  // itself through the float conversion.
  const std::vector<int32_t> stereo = {8388607, -4194304, 1000, -1000, 0, 3, -300, 299};
  FilterRun run = RunFilterBlocks(*filter, stereo, 2, 44100, 3);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.output, stereo);

  // Mono: both plug-in inputs get the channel, only the left output is written.
  const std::vector<int32_t> mono = {100, 200, -300, 400, 500};
  run = RunFilterBlocks(*filter, mono, 1, 44100, 2);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.output, mono);

  // Gain 0.5 (parameter 0 at 0.25): every sample halved, truncated toward zero; a plug-in output
  // of -0.5 is written as -4194303.
  filter->Plugin()->SetParameter(0, 0.25f);
  run = RunFilterBlocks(*filter, {1000, -1001, 4000, 7, -8388607, 8388607}, 2, 44100, 2);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.output, (std::vector<int32_t>{500, -500, 2000, 3, -4194303, 4194303}));

  // Bypass passes the input through the float conversion at unchanged level.
  filter->SetBypass(1);
  run = RunFilterBlocks(*filter, {1000, -1001, 4000, 7}, 2, 44100, 2);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.output, (std::vector<int32_t>{1000, -1001, 4000, 7}));
}

TEST_F(VstTest, AccumulatingPluginProcessesIntoZeroedOutputs) {
  auto filter = Loaded("accum");
  ASSERT_FALSE(filter->Plugin()->HasFlag(vst::effFlagsCanReplacing));
  const std::vector<int32_t> input = {10, 20, 30, 40, 50, 60, 70, 80};
  // Several blocks: outputs that were not zeroed would carry the previous block.
  FilterRun run = RunFilterBlocks(*filter, input, 2, 44100, 2);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.output, input);
}

// Left and right unlike each other, so a channel that took the other's samples or lost its own
// shows; a click at frame 700 shows where the output puts it.
std::vector<int32_t> StereoTake(int frames) {
  std::vector<int32_t> take;
  for (int k = 0; k < frames; ++k) {
    take.push_back(k == 700 ? 6000000 : static_cast<int32_t>(1500000 * std::sin(k * 0.031)));
    take.push_back(static_cast<int32_t>(-900000 * std::sin(k * 0.173 + 1.0)));
  }
  return take;
}

std::vector<int32_t> Channel(const std::vector<int32_t>& stereo, int c) {
  std::vector<int32_t> one;
  for (size_t k = static_cast<size_t>(c); k < stereo.size(); k += 2) one.push_back(stereo[k]);
  return one;
}

// Every channel shape at unity gain gives back the file as it was: the file's channels in the first
// inputs, silence in the rest (any other input would add to output 0 or 1), the first outputs back
// (the others carry the inputs inverted), one instance per channel where the plug-in has fewer
// channels than the file. The reporting-delay plug-in (mono, 10 ms late) comes out in line, with
// its length, though its delay is longer than a block. Blocks of 32 frames: the instances' state
// goes on across them.
TEST_F(VstTest, EveryChannelShapeGivesBackTheFileInLine) {
  struct Case {
    const char* stem;
    int instancesForStereo;
  };
  const Case cases[] = {{"in1out1", 2}, {"in1out2", 2}, {"in2out1", 2}, {"in4out2", 1}, {"in2out6", 1}, {"delay", 2}};
  const std::vector<int32_t> stereo = StereoTake(1200);
  const std::vector<int32_t> mono = Channel(stereo, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    auto filter = Loaded(c.stem);
    TestPluginProbe probe(TestPlugin(c.stem));
    FilterRun run = RunFilterBlocks(*filter, stereo, 2, 8000, 32);
    ASSERT_TRUE(run.Ok());
    EXPECT_EQ(run.output, stereo);
    EXPECT_EQ(probe.LiveInstances(), c.instancesForStereo);
    EXPECT_EQ(filter->ChannelInstances().size(), static_cast<size_t>(c.instancesForStereo - 1));

    // A mono file runs in one instance, its channel in the first two inputs: a plug-in that sums
    // two inputs into one output doubles it (the click clips).
    run = RunFilterBlocks(*filter, mono, 1, 8000, 32);
    ASSERT_TRUE(run.Ok());
    std::vector<int32_t> expected = mono;
    if (std::string(c.stem) == "in2out1")
      for (int32_t& v : expected) v = std::min(2 * v, 8388607);
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(probe.LiveInstances(), 1);
  }
}

TEST_F(VstTest, ChannelInstancesFollowTheFiltersPluginSettings) {
  auto filter = Loaded("in1out1");
  // Program 7 with gain 0.5, set on the instance the editor shows before the run.
  filter->Plugin()->Dispatch(vst::effSetProgram, 0, 7);
  filter->Plugin()->SetParameter(0, 0.25f);
  std::vector<int32_t> stereo = StereoTake(300);
  std::vector<int32_t> halved;
  for (int32_t v : stereo) halved.push_back(v / 2);
  FilterRun run = RunFilterBlocks(*filter, stereo, 2, 8000, 64);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.output, halved);
  ASSERT_EQ(filter->ChannelInstances().size(), 1u);
  CEffect* right = CVSTHost::Instance().GetAt(filter->ChannelInstances()[0]);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->Dispatch(vst::effGetProgram), 7);

  // A change in the middle of a run (the user moves the editor's control) reaches every channel
  // from the next block on.
  filter->Plugin()->SetParameter(0, 0.5f);
  int blocks = 0;
  run = RunFilterBlocks(*filter, stereo, 2, 8000, 64, [&] {
    if (++blocks == 2) filter->Plugin()->SetParameter(0, 0.25f);
  });
  ASSERT_TRUE(run.Ok());
  ASSERT_EQ(run.output.size(), stereo.size());
  for (size_t k = 0; k < stereo.size(); ++k) EXPECT_EQ(run.output[k], k < 2 * 128 ? stereo[k] : halved[k]) << k;

  // A filter that goes unloads its instances with it.
  TestPluginProbe probe(TestPlugin("in1out1"));
  filter.reset();
  EXPECT_EQ(probe.LiveInstances(), 0);
}

TEST_F(VstTest, BypassOfADelayingPluginStaysInLineEvenSwitchedMidRun) {
  auto filter = Loaded("delay");
  const std::vector<int32_t> stereo = StereoTake(1000);
  filter->SetBypass(1);
  FilterRun run = RunFilterBlocks(*filter, stereo, 2, 8000, 32);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.output, stereo);
  // Switched off and on while the delay (80 frames) holds samples of the other path.
  filter->SetBypass(0);
  int blocks = 0;
  run = RunFilterBlocks(*filter, stereo, 2, 8000, 32, [&] {
    ++blocks;
    if (blocks == 3 || blocks == 9) filter->SetBypass(blocks == 3 ? 1 : 0);
  });
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.output, stereo);
}

TEST_F(VstTest, RunWithoutPluginIsRefused) {
  CVSTHostFilter filter;
  FilterRun run = RunFilterBlocks(filter, {1, 2, 3, 4}, 2, 44100, 2);
  EXPECT_FALSE(run.Ok());
  EXPECT_NE(m_boxes.LastText().find("No VST plug-in"), std::string::npos);
}

TEST_F(VstTest, TwoNodeChainAppliesTheGainTwice) {
  auto first = Loaded("gain");
  auto second = Loaded("accum");
  first->Plugin()->SetParameter(0, 0.25f);  // x0.5
  second->Plugin()->SetParameter(0, 1.0f);  // x2
  const std::filesystem::path in = m_temp / "in.wav", out = m_temp / "out.wav";
  WavSpec spec;
  spec.channels = 2;
  spec.bitsPerSample = 24;
  WriteWav(in, spec, {4000, -4000, 22, 8, 1000000, -3});
  HeadlessRunOptions options;
  options.ownRange = true;
  ASSERT_EQ(RunFiltersOverWav({first.get(), second.get()}, in, out, options), kRunDone);
  EXPECT_EQ(ReadWavSamples(out), (std::vector<int32_t>{4000, -4000, 22, 8, 1000000, -2}));
}

TEST_F(VstTest, SlotChoiceAndStoredSlotThatFails) {
  // Slot 7 becomes slot 0 (type 75); its stored plug-in loads and the editor is asked for.
  int shown = 0;
  VstEditor().showEditor = [&](CVSTHostFilter&) { return ++shown, true; };
  platform::WriteProfileString(kVstSection, "VSTPath0", TestPlugin("gain"));
  CVSTHostFilter filter;
  EXPECT_EQ(filter.SelectSlot(7), 1);
  EXPECT_EQ(filter.SlotIndex(), 0);
  EXPECT_EQ(filter.m_nFilterType, 75);
  EXPECT_NE(filter.Plugin(), nullptr);
  EXPECT_EQ(shown, 1);

  // A stored path that no longer loads: string 882, the slot cleared and renamed.
  platform::WriteProfileString(kVstSection, "VSTPath3", (m_temp / "gone.so").string());
  platform::WriteProfileString(kVstSection, "VSTName3", "Gone");
  CVSTHostFilter failing;
  EXPECT_EQ(failing.SelectSlot(3), 0);
  EXPECT_EQ(failing.m_nFilterType, 78);
  EXPECT_EQ(failing.Plugin(), nullptr);
  EXPECT_NE(m_boxes.LastText().find("VST 2.x plug-in built for Linux (.so)"), std::string::npos);
  EXPECT_EQ(platform::GetProfileString(kVstSection, "VSTPath3", "x"), "");
  EXPECT_EQ(platform::GetProfileString(kVstSection, "VSTName3", "x"), "Add VST...");
  VstEditor().showEditor = nullptr;
}

TEST_F(VstTest, BrowsingAssignsTheSlotOrChangesNothing) {
  CVSTHostFilter filter;
  m_files.Answer(std::nullopt);
  filter.SelectSlot(2);  // empty slot: asks for a file, cancelled
  EXPECT_EQ(filter.Plugin(), nullptr);
  EXPECT_EQ(platform::GetProfileString(kVstSection, "VSTPath2", "unset"), "unset");
  ASSERT_EQ(m_files.Shown().size(), 1u);
  EXPECT_EQ(m_files.Shown()[0].filter.find("*.so"), m_files.Shown()[0].filter.find("(*.so)") + 1);

  m_files.Answer(TestPlugin("gain"));
  filter.SelectSlot(2);
  ASSERT_NE(filter.Plugin(), nullptr);
  EXPECT_EQ(platform::GetProfileString(kVstSection, "VSTPath2"), TestPlugin("gain"));
  EXPECT_EQ(platform::GetProfileString(kVstSection, "VSTName2"), "VxTestEffect");
  EXPECT_EQ(platform::GetProfileString(kVstSection, "LastVSTPath"), TestPlugin("gain"));
  EXPECT_EQ(filter.GetDisplayName(), "VxTestEffect");
  EXPECT_EQ(filter.m_nFilterType, 77);
}

TEST_F(VstTest, PluginFoldersAreSearchedInTheirUsualPlaces) {
  const std::filesystem::path home = m_temp / "home", a = m_temp / "a", b = m_temp / "b";
  for (const auto& folder : {home / ".lxvst", home / ".vst", a, b}) std::filesystem::create_directories(folder);
  ScopedEnv homeVar("HOME", home.string());
  ScopedEnv lxvst("LXVST_PATH", (m_temp / "missing").string() + ":" + b.string());
  ScopedEnv vstPath("VST_PATH", a.string() + "::" + b.string());
  std::vector<std::string> expected = {b.string(), a.string(), (home / ".lxvst").string(), (home / ".vst").string()};
  for (const char* system : {"/usr/local/lib/lxvst", "/usr/local/lib/vst", "/usr/lib/lxvst", "/usr/lib/vst"})
    if (std::filesystem::is_directory(system)) expected.emplace_back(system);
  EXPECT_EQ(VstSearchFolders(), expected) << "in order, each once, only those that exist";

  // The plug-in dialog starts in the first of them and offers every one in its side bar.
  CVSTHostFilter filter;
  filter.SetSlotIndex(0);
  m_files.Answer(std::nullopt);
  filter.BrowseForPlugin();
  ASSERT_EQ(m_files.Shown().size(), 1u);
  EXPECT_EQ(m_files.Shown()[0].initialName, b.string() + "/");
  EXPECT_EQ(m_files.Shown()[0].places, expected);

  // Without the variables and the home folders, the system's folders remain.
  ScopedEnv noLxvst("LXVST_PATH", nullptr), noVst("VST_PATH", nullptr), noHome("HOME", (m_temp / "nowhere").string());
  expected.erase(expected.begin(), expected.begin() + 4);
  EXPECT_EQ(VstSearchFolders(), expected);
}

TEST_F(VstTest, FactoryMakesTheFilterForHostAndSlotTypes) {
  for (int type : {73, 75, 80}) {
    CVxFilter* made = nullptr;
    ASSERT_TRUE(CreateFilterObject(type, &made, false)) << type;
    auto* vst = dynamic_cast<CVSTHostFilter*>(made);
    ASSERT_NE(vst, nullptr) << type;
    EXPECT_EQ(vst->m_nFilterType, type);
    EXPECT_EQ(vst->SlotIndex(), type == 73 ? -1 : type - 75);
    delete made;
  }
}

TEST_F(VstTest, ASlotFilterMadeByTypeRunsTheSlotsPlugin) {
  // As a batch or a chain node made by type runs it: no window ever chose the plug-in.
  const std::filesystem::path in = m_temp / "in.wav", bySlot = m_temp / "slot.wav", byHand = m_temp / "hand.wav";
  WavSpec spec;
  spec.channels = 2;
  spec.bitsPerSample = 24;
  WriteWav(in, spec, {4000, -4000, 22, 8, 1000000, -3});
  HeadlessRunOptions options;
  options.ownRange = true;
  // One instance of the test plug-in at a time (it keeps one state per process).
  ASSERT_EQ(RunFiltersOverWav({Loaded("gain").get()}, in, byHand, options), kRunDone);
  platform::WriteProfileString(kVstSection, "VSTPath1", TestPlugin("gain"));
  CVxFilter* made = nullptr;
  ASSERT_TRUE(CreateFilterObject(76, &made, false));
  std::unique_ptr<CVxFilter> slot(made);
  ASSERT_EQ(RunFiltersOverWav({slot.get()}, in, bySlot, options), kRunDone);
  EXPECT_NE(dynamic_cast<CVSTHostFilter*>(slot.get())->Plugin(), nullptr);
  EXPECT_EQ(ReadWavSamples(bySlot), ReadWavSamples(byHand));
  slot.reset();

  // A slot with no plug-in stored is still refused with the message.
  ASSERT_TRUE(CreateFilterObject(79, &made, false));
  std::unique_ptr<CVxFilter> empty(made);
  EXPECT_EQ(RunFiltersOverWav({empty.get()}, in, m_temp / "none.wav", options), kRunStartRefused);
  EXPECT_NE(m_boxes.LastText().find("No VST plug-in"), std::string::npos);
}

// ---- banks

TEST_F(VstTest, ProgramBankRoundTripsThroughThePlugin) {
  auto filter = Loaded("gain");
  TestPluginProbe probe(TestPlugin("gain"));
  CEffect* plugin = filter->Plugin();
  plugin->Dispatch(vst::effSetProgram, 0, 7);
  plugin->SetParameter(1, 0.75f);
  plugin->Dispatch(vst::effSetProgram, 0, 2);
  ASSERT_EQ(filter->SavePreset("Warm"), 1);
  const std::string file = filter->BankFileName("Warm");
  EXPECT_EQ(std::filesystem::path(file).filename(), "vxtest_gain_Warm.fxb");
  EXPECT_EQ(std::filesystem::path(file).parent_path().filename(), "VSTHost");

  CFxBank bank;
  ASSERT_TRUE(bank.LoadBank(file));
  EXPECT_FALSE(bank.IsChunk());
  EXPECT_EQ(bank.GetNumPrograms(), 40);
  EXPECT_EQ(bank.GetProgramName(7), "Preset 7");
  EXPECT_FLOAT_EQ(bank.GetProgParm(7, 1), 0.75f);
  EXPECT_EQ(bank.GetFxVersion(), 3);

  plugin->Dispatch(vst::effSetProgram, 0, 7);
  plugin->SetParameter(1, 0.1f);
  char name[] = "Renamed";
  plugin->Dispatch(vst::effSetProgramName, 0, 0, name);
  plugin->Dispatch(vst::effSetProgram, 0, 2);
  EXPECT_EQ(filter->LoadPreset("Warm"), 0);
  EXPECT_FLOAT_EQ(probe.Param(7, 1), 0.75f);
  EXPECT_EQ(probe.ProgramName(7), "Preset 7");
  EXPECT_EQ(plugin->Dispatch(vst::effGetProgram), 2) << "the current program is kept";
  EXPECT_EQ(filter->LoadPreset("Missing"), 1);
}

TEST_F(VstTest, ChunkBankRoundTripsThroughThePlugin) {
  auto filter = Loaded("chunk");
  TestPluginProbe probe(TestPlugin("chunk"));
  filter->Plugin()->SetParameter(2, 0.625f);
  ASSERT_EQ(filter->SavePreset("Chunky"), 1);
  CFxBank bank;
  ASSERT_TRUE(bank.LoadBank(filter->BankFileName("Chunky")));
  EXPECT_TRUE(bank.IsChunk());
  filter->Plugin()->SetParameter(2, 0.0f);
  EXPECT_EQ(filter->LoadPreset("Chunky"), 0);
  EXPECT_FLOAT_EQ(probe.Param(0, 2), 0.625f);

  // A chunk bank for a plug-in that takes no chunks is refused.
  auto plain = Loaded("gain");
  bank.SetFxID(plain->Plugin()->Effect()->uniqueID);
  ASSERT_TRUE(bank.SaveBank((m_temp / "c.fxb").string()));
  plain->LoadBank((m_temp / "c.fxb").string());
  EXPECT_EQ(m_boxes.LastText(), "Loaded bank contains a formatless chunk, but the effect can't handle that!");
}

TEST_F(VstTest, BankOfAnotherPluginChangesNothing) {
  auto gain = Loaded("gain");
  auto other = Loaded("accum");
  TestPluginProbe probe(TestPlugin("accum"));
  gain->Plugin()->SetParameter(1, 0.9f);
  ASSERT_TRUE(gain->SaveBank((m_temp / "g.fxb").string()));
  probe.Clear();
  other->LoadBank((m_temp / "g.fxb").string());
  ASSERT_FALSE(m_boxes.Shown().empty());
  EXPECT_EQ(m_boxes.Shown().back().text, "Loaded bank has another ID!");
  EXPECT_EQ(m_boxes.Shown().back().caption, "Load Error");
  for (const PluginCall& c : probe.Calls()) {
    EXPECT_NE(c.opcode, vst::effSetProgram);
    EXPECT_NE(c.opcode, vst::effSetProgramName);
  }
  EXPECT_FLOAT_EQ(probe.Param(0, 1), 0.25f);
}

// Big-endian bytes of a bank header followed by `rest`.
std::string BankBytes(int32_t fxMagic, int32_t count, const std::string& rest, int32_t byteSize = -1) {
  std::string out;
  auto put = [&out](int32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> s) & 0xFF));
  };
  put(vst::kChunkMagic);
  put(byteSize >= 0 ? byteSize : static_cast<int32_t>(5 * 4 + 128 + rest.size()));
  put(fxMagic);
  put(1);
  put(vst::FourCC('V', 'x', 'G', 'n'));
  put(1);
  put(count);
  out.append(128, '\0');
  return out + rest;
}

TEST_F(VstTest, HostileBankFilesAreRefused) {
  CFxBank good(2, 3);
  good.SetProgramName(0, std::string(40, 'n'));
  good.SetProgParm(1, 2, 7.5f);
  const std::string bytes = good.Serialize();
  CFxBank back;
  ASSERT_TRUE(back.Parse(bytes));
  EXPECT_EQ(back.GetProgramName(0).size(), 27u) << "names keep at most 27 characters";
  EXPECT_FLOAT_EQ(back.GetProgParm(1, 2), 1.0f) << "parameters are limited to 0..1";

  auto withInt = [](std::string s, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (24 - 8 * i)) & 0xFF);
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const size_t firstProgram = 156;
  const Case cases[] = {
      {"empty", ""},
      {"header only, cut", bytes.substr(0, 40)},
      {"wrong chunk magic", withInt(bytes, 0, 0x12345678)},
      {"unknown bank kind", withInt(bytes, 8, vst::FourCC('F', 'x', 'Z', 'z'))},
      {"huge program count", withInt(bytes, 24, 0x7FFFFFFF)},
      {"negative program count", withInt(bytes, 24, -1)},
      {"huge parameter count", withInt(bytes, firstProgram + 24, 0x3FFFFFFF)},
      {"negative parameter count", withInt(bytes, firstProgram + 24, -5)},
      {"program magic wrong", withInt(bytes, firstProgram + 8, 0)},
      {"truncated in parameters", bytes.substr(0, bytes.size() - 2)},
      {"byte size past the end", withInt(bytes, 4, 0x7FFFFFF0)},
      {"chunk size past the end", BankBytes(vst::kChunkBankMagic, 1, withInt(std::string(4, '\0'), 0, 1 << 30))},
      {"negative chunk size", BankBytes(vst::kChunkBankMagic, 1, withInt(std::string(8, '\0'), 0, -8))},
  };
  for (const Case& c : cases) {
    CFxBank bank;
    EXPECT_FALSE(bank.Parse(c.bytes)) << c.name;
    EXPECT_FALSE(bank.IsLoaded()) << c.name;
    EXPECT_EQ(bank.GetNumPrograms(), 0) << c.name;
  }
  // A damaged preset: a message, 1, the plug-in unchanged.
  auto filter = Loaded("gain");
  TestPluginProbe probe(TestPlugin("gain"));
  std::filesystem::create_directories(filter->GetPresetFolder());
  WriteBytes(filter->BankFileName("Bad"), bytes.substr(0, 200));
  probe.Clear();
  EXPECT_EQ(filter->LoadPreset("Bad"), 1);
  EXPECT_EQ(m_boxes.LastText(), "Bank could not be loaded");
  EXPECT_TRUE(probe.Calls().empty());
}

// A free third-party plug-in as the set-up installs it (Debian's lsp-plugins-vst): it loads through
// its own entry point, processes a file, and what it asked the host without an answer is named.
TEST_F(VstTest, ThirdPartyPluginProcessesAFile) {
  const std::string path = "/usr/lib/vst/lsp-plugins/graph-equalizer-x16-stereo.so";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "lsp-plugins-vst is not installed";
  CVSTHostFilter filter;
  ASSERT_GE(filter.LoadPlugin(path), 0);
  std::string name, product;
  ASSERT_EQ(filter.GetPluginNames(name, product), 1);
  EXPECT_FALSE(name.empty());
  std::vector<int32_t> input;
  for (int i = 0; i < 44100; ++i) {
    const auto v = static_cast<int32_t>(2000000 * std::sin(i * 0.05));
    input.push_back(v);
    input.push_back(-v);
  }
  FilterRun run = RunFilterBlocks(filter, input, 2, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  ASSERT_EQ(run.output.size(), input.size());
  double energyIn = 0, energyOut = 0;
  for (size_t i = input.size() / 2; i < input.size(); ++i) {
    energyIn += static_cast<double>(input[i]) * input[i];
    energyOut += static_cast<double>(run.output[i]) * run.output[i];
  }
  // A flat equaliser: the tone passes at about its level.
  EXPECT_NEAR(energyOut / energyIn, 1.0, 0.3);
  for (int32_t opcode : CVSTHost::Instance().UnansweredOpcodes()) std::printf("unanswered host opcode %d\n", opcode);
}

}  // namespace
