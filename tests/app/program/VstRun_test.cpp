// VST runs in the program as it starts, reached as the user reaches them: a slot of the VST Effects
// menu, the window's Run Effect button, Close. A slot whose plug-in failed to load refuses the run
// with one box and leaves the document as it was; plug-ins of every channel shape and one that delays
// its output give back a stereo file in line and whole; a window without a plug-in closes silently,
// and Cancel in the plug-in browser leaves no window at all.
#include <QAction>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "document/VexorDoc.h"
#include "filters/framework/gui/VstEffectWnd.h"
#include "filters/framework/VstHostFilter.h"
#include "resources/ResourceIds.h"
#include "filters/framework/VstTestPlugins.h"
#include "platform/Profile.h"
#include "support/FrameworkTestUtil.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class VstRunTest : public AudioAppTest {
 protected:
  // Opens `take` as a new document, assigns `plugin` to slot 2, opens the slot's window from the
  // menu, presses Run Effect and closes the window: the destination's samples.
  std::vector<int32_t> RunThroughSlot(const fs::path& take, const std::string& plugin,
                                      const std::function<void(CVSTEffectWnd&)>& set = {}) {
    platform::WriteProfileString(kVstSection, "VSTPath1", plugin);
    EXPECT_EQ(m_app->OpenWaveFile(take.string()), 0);
    Settle();
    CVexorDoc& doc = ActiveAudioDoc()->GetVexorDoc();
    Trigger(ID_VSTEFFECT2);
    CVSTEffectWnd* window = CVSTEffectWnd::SlotWindow(1);
    if (!window || !window->VstFilter()->Plugin()) {
      ADD_FAILURE() << plugin << " did not load";
      return {};
    }
    if (set) set(*window);
    ClickButton(window->GetDlgItemAs<QPushButton>(platform::IDOK));
    Settle();
    window->SendCommand(platform::IDCANCEL);
    Settle();
    if (doc.m_strDestPath.empty()) {
      ADD_FAILURE() << plugin << " made no destination";
      return {};
    }
    return ReadWavSamples(doc.m_strDestPath);
  }
};

std::vector<int32_t> Channel(const std::vector<int32_t>& stereo, int c) {
  std::vector<int32_t> one;
  for (size_t k = static_cast<size_t>(c); k < stereo.size(); k += 2) one.push_back(stereo[k]);
  return one;
}

// Left and right unlike each other, each with a click (at frames 24000 and 24001) to show where the
// output puts it: a half-second, 48 kHz stereo take.
std::vector<int32_t> StereoTake(int frames) {
  std::vector<int32_t> take;
  for (int k = 0; k < frames; ++k) {
    take.push_back(k == 24000 ? 6000000 : static_cast<int32_t>(1200000 * std::sin(k * 0.031)));
    take.push_back(k == 24001 ? -6000000 : static_cast<int32_t>(-700000 * std::sin(k * 0.173 + 1.0)));
  }
  return take;
}

TEST_F(VstRunTest, RunInAnEmptySlotShowsOneRefusalAndLeavesTheDocumentUnmodified) {
  for (int fastEdit : {0, 1}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic Edit");
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = fastEdit;
    WavSpec spec;
    spec.sampleRate = 8000;
    const fs::path take = m_temp / (fastEdit ? "fast.wav" : "classic.wav");
    WriteWav(take, spec, Tone(440, 0.3, 8000, 8000));
    const std::string bytes = ReadBytes(take);
    ASSERT_EQ(m_app->OpenWaveFile(take.string()), 0);
    Settle();
    CVexorDoc& doc = ActiveAudioDoc()->GetVexorDoc();
    ASSERT_FALSE(doc.IsModified());

    // The slot's plug-in fails to load: its window stays, without a plug-in, after saying so.
    WriteBytes(m_temp / "broken.so", "not a plug-in");
    platform::WriteProfileString(kVstSection, "VSTPath1", (m_temp / "broken.so").string());
    Frame()->UpdateCommandUI();
    QAction* slot = Frame()->Action(ID_VSTEFFECT2);
    ASSERT_TRUE(slot->isEnabled());
    slot->trigger();
    Settle();
    CVSTEffectWnd* window = CVSTEffectWnd::SlotWindow(1);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->VstFilter()->Plugin(), nullptr);
    auto* run = window->GetDlgItemAs<QPushButton>(platform::IDOK);
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->isVisible() && run->isEnabled());

    const size_t boxes = m_boxes.Count();
    ClickButton(run);
    Settle();
    ASSERT_EQ(m_boxes.Count(), boxes + 1);
    EXPECT_EQ(m_boxes.LastText(), "No VST plug-in is loaded in this VST window. Choose a plug-in for it first.");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(Frame()->ActiveChild()->isWindowModified());
    EXPECT_TRUE(doc.m_strDestPath.empty()) << "no destination for a run that never started";
    EXPECT_TRUE(ReadBytes(take) == bytes);
    window->SendCommand(platform::IDCANCEL);
    Settle();
    m_app.reset();
    Settle();
  }
}

// The test plug-ins of the shapes that crashed, silenced a channel or moved the file, each in the
// program's VST window on a stereo 24-bit file: the file comes back sample for sample.
TEST_F(VstRunTest, StereoFileComesBackWholeThroughEveryChannelShape) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  WavSpec spec;
  spec.channels = 2;
  spec.sampleRate = 48000;
  spec.bitsPerSample = 24;
  const std::vector<int32_t> take = StereoTake(36000);
  for (const char* stem : {"in2out6", "in4out2", "in1out1", "in2out1", "in1out2", "delay"}) {
    SCOPED_TRACE(stem);
    const fs::path path = m_temp / (std::string(stem) + ".wav");
    WriteWav(path, spec, take);
    const size_t boxes = m_boxes.Count();
    EXPECT_EQ(RunThroughSlot(path, TestPlugin(stem)), take);
    EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
  }
}

// Cancel in the plug-in browser that an empty slot opens with leaves no window: nothing was chosen for one to show.
// Closing a window whose plug-in failed to load has nothing to save and says nothing; a window with a plug-in still
// keeps its bank.
TEST_F(VstRunTest, ClosingAWindowWithoutAPluginSaysNothing) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().AutoSaveDefaultPreset = 1;
  GetGlobals().PresetPath = (m_temp / "Presets").string();
  WriteBytes(m_temp / "broken.so", "not a plug-in");
  const auto openWindows = [] {
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<CVSTEffectWnd*>(w) && w->isVisible()) ++windows;
    return windows;
  };

  // An empty slot opens the plug-in browser, which the test answers with Cancel.
  {
    platform::WriteProfileString(kVstSection, "VSTPath3", "");
    const size_t before = m_boxes.Count();
    Trigger(ID_VSTEFFECT4);
    Settle();
    EXPECT_EQ(CVSTEffectWnd::SlotWindow(3), nullptr);
    EXPECT_EQ(openWindows(), 0) << "no empty \"VST Effect\" window";
    EXPECT_EQ(m_boxes.Count(), before) << m_boxes.LastText();
  }

  // The slot's plug-in fails to load: the window says so, and closes without a word.
  platform::WriteProfileString(kVstSection, "VSTPath3", (m_temp / "broken.so").string());
  {
    const size_t before = m_boxes.Count();
    Trigger(ID_VSTEFFECT4);
    CVSTEffectWnd* window = CVSTEffectWnd::SlotWindow(3);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->VstFilter()->Plugin(), nullptr);
    EXPECT_EQ(m_boxes.Count(), before + 1);
    const size_t opened = m_boxes.Count();
    window->SendCommand(platform::IDCANCEL);
    Settle();
    EXPECT_EQ(CVSTEffectWnd::SlotWindow(3), nullptr);
    EXPECT_EQ(m_boxes.Count(), opened) << m_boxes.LastText();
  }
  platform::WriteProfileString(kVstSection, "VSTPath3", TestPlugin("gain"));
  Trigger(ID_VSTEFFECT4);
  ASSERT_NE(CVSTEffectWnd::SlotWindow(3), nullptr);
  CVSTEffectWnd::SlotWindow(3)->SendCommand(platform::IDCANCEL);
  Settle();
  EXPECT_TRUE(fs::exists(m_temp / "Presets" / "VSTHost" / "vxtest_gain_Default.fxb"));
}

// Debian's plug-ins as the set-up of a user's machine installs them (lsp-plugins-vst, dpf-plugins-vst),
// in the program's VST window on a two-second 48 kHz stereo take: left 100 Hz with a click at
// frame 24000, right 5 kHz. Each checks what it shows of the host; a missing plug-in is skipped.
TEST_F(VstRunTest, DebiansPluginsOfEveryShapeRunOnAStereoFile) {
  constexpr int kRate = 48000, kFrames = 2 * kRate, kClick = 24000;
  std::vector<int32_t> take;
  for (int k = 0; k < kFrames; ++k) {
    take.push_back(k == kClick ? 7000000 : static_cast<int32_t>(0.2 * kFullScale * std::sin(2 * M_PI * 100 * k / kRate)));
    take.push_back(static_cast<int32_t>(0.1 * kFullScale * std::sin(2 * M_PI * 5000 * k / kRate)));
  }
  const std::vector<int32_t> inLeft = Channel(take, 0), inRight = Channel(take, 1);
  struct Case {
    const char* name;
    const char* path;
    std::function<void(CVSTEffectWnd&)> set;  // what the user sets in the window
    std::function<void(const std::vector<int32_t>& left, const std::vector<int32_t>& right)> check;
  };
  const Case cases[] = {
      {"3 Band Splitter (2 in, 6 out): its first two outputs, the low band", "/usr/lib/vst/3BandSplitter-vst.so", {},
       [&](const auto& left, const auto& right) {
         EXPECT_GT(Rms(left), 0.8 * Rms(inLeft)) << "100 Hz is in the low band";
         EXPECT_LT(Rms(right), 0.1 * Rms(inRight)) << "5 kHz is not";
       }},
      {"Amplitude Imposer (4 in) at depth 0.5: the file in its first inputs, silence its amplitude source",
       "/usr/lib/vst/AmplitudeImposer-vst.so",
       [](CVSTEffectWnd& window) { window.ParameterSlider(0)->setValue(CVSTEffectWnd::kParameterSteps / 2); },
       [&](const auto& left, const auto& right) {
         EXPECT_GT(Rms(left), 0.5 * Rms(inLeft));
         EXPECT_GT(Rms(right), 0.5 * Rms(inRight));
       }},
      {"para-equalizer-x16-mono, flat: each channel through an instance of its own",
       "/usr/lib/vst/lsp-plugins/para-equalizer-x16-mono.so", {},
       [&](const auto& left, const auto& right) {
         EXPECT_GT(SnrDb(inLeft, left), 50.0);
         EXPECT_GT(SnrDb(inRight, right), 50.0);
       }},
      {"MaFreeverb (1 in, 1 out): no channel silenced", "/usr/lib/vst/MaFreeverb-vst.so", {},
       [&](const auto& left, const auto& right) {
         EXPECT_GT(Rms(left), 0.001 * Rms(inLeft));
         EXPECT_GT(Rms(right), 0.001 * Rms(inRight));
       }},
      {"graph-equalizer-x16-stereo in its FIR mode: 256 ms of delay compensated",
       "/usr/lib/vst/lsp-plugins/graph-equalizer-x16-stereo.so",
       [](CVSTEffectWnd& window) {
         // The mode parameter's values run IIR, FIR, FFT, SPM.
         window.ParameterSlider(3)->setValue(CVSTEffectWnd::kParameterSteps * 4 / 10);
         ASSERT_EQ(window.ParameterText(3).toStdString(), "FIR");
       },
       [&](const auto& left, const auto& right) {
         const auto peak = std::max_element(left.begin(), left.end(), [](int32_t a, int32_t b) { return std::abs(a) < std::abs(b); });
         EXPECT_EQ(peak - left.begin(), kClick) << "the click stays where it was";
         EXPECT_GT(SnrDb(inLeft, left), 40.0);
         EXPECT_GT(SnrDb(inRight, right), 40.0);
       }},
  };
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  WavSpec spec;
  spec.channels = 2;
  spec.sampleRate = kRate;
  spec.bitsPerSample = 24;
  int ran = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fs::exists(c.path)) {
      std::printf("skipped: %s is not installed (Debian's lsp-plugins-vst and dpf-plugins-vst)\n", c.path);
      continue;
    }
    const fs::path path = m_temp / ("take" + std::to_string(ran++) + ".wav");
    WriteWav(path, spec, take);
    const std::vector<int32_t> out = RunThroughSlot(path, c.path, c.set);
    ASSERT_EQ(out.size(), take.size()) << "the file keeps its length";
    c.check(Channel(out, 0), Channel(out, 1));
  }
  if (ran == 0) GTEST_SKIP() << "none of Debian's VST plug-ins is installed (lsp-plugins-vst, dpf-plugins-vst)";
}

}  // namespace
