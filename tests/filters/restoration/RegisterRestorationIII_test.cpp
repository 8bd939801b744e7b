/*
 * Runs ready-configured restoration filters over one busy signal and checks the behaviour they
 * share: bypass, residue output, single-channel processing, and unchanged length at any rate or
 * block size. A table supplies factories rather than filters, so each run starts from a new object
 * and carries no history over from the one before. A test makes a filter, sets the flag it is
 * about, runs it and compares the samples. Creation by type number has its own table of expected
 * names.
 */
#include "filters/restoration/RegisterRestorationFilters.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "RegisterRestorationIIITestSupport.h"
#include "filters/framework/FilterTypes.h"
#include "filters/restoration/AnalogFilter.h"
#include "filters/restoration/AutoHumFilter.h"
#include "filters/restoration/HumFilter.h"
#include "filters/restoration/MedianFilter.h"
#include "filters/restoration/VoRaradFilter.h"
#include "filters/restoration/WindNoiseFilter.h"
#include "support/Signals.h"

namespace {

struct FilterCase {
  // Goes into failure messages, and two tests also compare it with "VoRarad" to treat that filter
  // differently, so renaming that entry would silently drop its exceptions.
  const char* name;
  std::function<std::unique_ptr<CVxFilter>()> make;
  // Turns on the filter's way of outputting what it removed.
  std::function<void(CVxFilter&)> keepResidue;
};

// For filters that take the choice through the base setter. The median and hum cases write a
// parameter slot instead, which is why the table stores a function and not a flag.
void SetFlag(CVxFilter& f) { f.SetKeepResidue(1); }

// Builds the table anew on each call. A filter with two algorithms or modes appears once for each,
// so that both paths go through every test that loops over the table.
std::vector<FilterCase> Cases() {
  return {
      {"Median",
       [] {
         auto f = std::make_unique<CMedianFilter>();
         f->SetParams(0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       [](CVxFilter& f) { f.m_nParam[5] = 1; }},
      {"MedianWeighted",
       [] {
         auto f = std::make_unique<CMedianFilter>();
         f->SetParams(0, 9, 60, 0, 0, 0, 0, 0, 0, 0, 0);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       [](CVxFilter& f) { f.m_nParam[5] = 1; }},
      {"DynamicNoise",
       [] {
         auto f = std::make_unique<CAnalogFilter>();
         f->SetParams(8000, 2000, 20, 200, 0, -400, 0, 0, 0, 0, 0);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       SetFlag},
      {"WindNoise", [] { return std::unique_ptr<CVxFilter>(std::make_unique<CWindNoiseFilter>()); }, SetFlag},
      {"HarmRejectIir",
       [] {
         auto f = std::make_unique<CHumFilter>();
         f->SetParams(6000, 40, 25, 0, 0, 1, 100, 1, 0, 0, 0);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       [](CVxFilter& f) { f.m_nParam[4] = 1; }},
      {"HarmRejectFft",
       [] {
         auto f = std::make_unique<CHumFilter>();
         f->SetParams(5000, 40, 25, 1, 0, 0, 100, 0, 0, 0, 0);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       [](CVxFilter& f) { f.m_nParam[4] = 1; }},
      {"AutoHum",
       [] {
         auto f = std::make_unique<CAutoHumFilter>();
         f->SetParams(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       SetFlag},
      {"AutoHumDetect",
       [] {
         auto f = std::make_unique<CAutoHumFilter>();
         f->SetParams(CAutoHumFilter::kHumDetect, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       SetFlag},
      {"VoRarad",
       [] {
         auto f = std::make_unique<CVoRaradFilter>();
         f->SetParams(10, 60, 20, 1, 0, 0, 0, 0, 0, 0, 0);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       SetFlag},
  };
}

// A signal every filter changes: a tone, hum, rumble-like low tone, hiss and clicks.
std::vector<int32_t> BusySignal(int fs, int frames, int channels) {
  // The content is the same in kind at any rate, but the clicks are placed by frame number: 30000
  // frames get 15 of them (300, 2300, up to 28300), and 5000 frames get three.
  auto x = rest3::Mix(vxtest::Tone(700, 0.2, fs, frames, channels), vxtest::Noise(0.02, frames, channels, 7));
  x = rest3::Mix(x, vxtest::Tone(60, 0.1, fs, frames, channels, 0.3));
  x = rest3::Mix(x, vxtest::Tone(40, 0.2, fs, frames, channels, 0.5));
  for (int f = 300; f < frames; f += 2000) vxtest::AddClick(x, channels, f, 0.3, 2);
  return x;
}

TEST(RestorationIII, EveryTypeIsCreatableByItsNumber) {
  // Registering here keeps the test independent of the others, which may be filtered out or run in
  // another order.
  RegisterRestorationFilters();
  struct Row {
    int type;
    const char* shortName;
    const char* displayName;
    // Kept apart from `type` because two numbers can lead to one class: 6 and 7 both make the
    // median filter, and the object made for 7 still reports 6.
    int typeField;
  } rows[] = {{6, "Median", "Median", 6},          {7, "Median", "Median", 6},
              {18, "DynamicNoise", "Dynamic Noise", 18}, {22, "HarmReject", "Harmonic Reject", 22},
              {49, "VoRarad", "VoRarad", 49},       {50, "AutoHum", "AutoHum", 50},
              {82, "WindNoise", "Wind Noise Filter", 82}};
  for (const auto& r : rows) {
    CVxFilter* f = nullptr;
    ASSERT_EQ(CreateFilterObject(r.type, &f, false), 1) << r.type;
    ASSERT_NE(f, nullptr) << r.type;
    EXPECT_EQ(f->GetShortName(), r.shortName);
    EXPECT_EQ(f->GetDisplayName(), r.displayName);
    EXPECT_EQ(f->m_nFilterType, r.typeField);
    EXPECT_EQ(f->GetSection(), r.shortName);
    // The caller owns the created object. The name checks above use EXPECT, which does not return,
    // so a wrong name still reaches this delete.
    delete f;
  }
}

TEST(RestorationIII, BypassPassesEverySampleUnchanged) {
  const auto input = BusySignal(44100, 30000, 2);
  for (const auto& c : Cases()) {
    auto f = c.make();
    f->SetBypass(1);
    const auto run = rest3::RunFilter(*f, input, 2, 44100, 4096);
    // Vector equality compares the length too, so a dropped or extra tail fails as well as a
    // changed sample.
    EXPECT_EQ(run.output, input) << c.name;
  }
}

TEST(RestorationIII, KeepResidueIsInputMinusTheProcessedOutput) {
  const auto input = BusySignal(44100, 30000, 2);
  for (const auto& c : Cases()) {
    auto plain = c.make();
    // The reference comes from a separate object with the same settings, since a single run yields
    // either the processed signal or the residue.
    const auto processed = rest3::RunFilter(*plain, input, 2, 44100, 4096).output;
    auto f = c.make();
    c.keepResidue(*f);
    const auto residue = rest3::RunFilter(*f, input, 2, 44100, 4096).output;
    ASSERT_EQ(residue.size(), input.size()) << c.name;
    ASSERT_EQ(processed.size(), input.size()) << c.name;
    if (std::string(c.name) == "VoRarad") {
      // The residue is the noise stage's part only: far smaller than the input.
      EXPECT_LT(vxtest::Rms(residue), 0.5 * vxtest::Rms(input)) << c.name;
      // The sample-by-sample subtraction below does not hold for this filter, so only its residue
      // level is checked.
      continue;
    }
    int worst = 0;
    for (size_t i = 0; i < input.size(); ++i)
      worst = std::max(worst, std::abs(residue[i] - (input[i] - processed[i])));
    // Each run drops its own fraction. With input 100 and an exact result of 40.6, the outputs are
    // 40 and 59, while 100 - 40 is 60: off by one.
    EXPECT_LE(worst, 1) << c.name;  // truncation of the two results
    // A filter that changed nothing would pass the subtraction check with a residue of zeros; this
    // rules that out.
    EXPECT_GT(vxtest::Rms(residue), 0) << c.name;
  }
}

TEST(RestorationIII, LeftOrRightOnlyLeavesTheOtherChannelAlone) {
  const auto input = BusySignal(44100, 30000, 2);
  for (const auto& c : Cases()) {
    for (int side = 0; side < 2; ++side) {
      auto f = c.make();
      f->SetChannelBypass(side == 0, side == 1);
      const auto out = rest3::RunFilter(*f, input, 2, 44100, 4096).output;
      ASSERT_EQ(out.size(), input.size()) << c.name;
      // Samples are interleaved, left first. For side 0 the left channel is processed, so
      // `untouched` is 1: i + 1 is the right sample and i + 1 - 1 the left one.
      const int untouched = side == 0 ? 1 : 0;
      bool otherChanged = false;
      for (size_t i = 0; i < input.size(); i += 2) {
        // ASSERT stops at the first differing sample, where EXPECT could print a message for
        // thousands of frames.
        ASSERT_EQ(out[i + untouched], input[i + untouched]) << c.name << " side " << side << " frame " << i / 2;
        otherChanged |= out[i + 1 - untouched] != input[i + 1 - untouched];
      }
      // Without this, a filter that ignored both channels would pass. One changed sample in the
      // whole run is enough.
      EXPECT_TRUE(otherChanged) << c.name << " side " << side;
    }
  }
}

// Short signals at the edges of the rates and block sizes, mono and stereo: every filter keeps
// the length and stays inside its memory (the sanitizers watch).
TEST(RestorationIII, RunsAtEveryRateAndBlockSize) {
  for (int fs : {8000, 44100, 192000}) {
    for (int channels : {1, 2}) {
      const auto input = BusySignal(fs, 5000, channels);
      // The sizes cover one-at-a-time delivery, a size that leaves a short last block, and one
      // larger than the whole signal, where everything arrives at once.
      for (int block : {1, 4096, 32768}) {
        for (const auto& c : Cases()) {
          // Leaves out four of the 162 combinations: two rates, each in mono and stereo.
          if (block == 1 && std::string(c.name) == "VoRarad" && fs != 8000) continue;  // slow, not different
          auto f = c.make();
          const auto run = rest3::RunFilter(*f, input, channels, fs, block);
          EXPECT_EQ(run.startResult, 1) << c.name;
          EXPECT_EQ(run.processResult, 1) << c.name;
          EXPECT_EQ(run.output.size(), input.size()) << c.name << " fs " << fs << " block " << block;
        }
      }
    }
  }
}

}  // namespace
