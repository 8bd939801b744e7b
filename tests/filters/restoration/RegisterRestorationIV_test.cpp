/*
 * Creates three speech-oriented filters by type number, as a caller of the registry would, and
 * checks their names, shared flags, and behaviour over rates and block sizes. A static table gives
 * each filter its settings and rounding tolerance, and the fixture turns an entry into a new,
 * configured object for each run. Registration happens once, before the first test of the suite,
 * because creation depends on it.
 */
#include "filters/restoration/RegisterRestorationFilters.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "RegisterRestorationIVTestSupport.h"
#include "filters/framework/FilterTypes.h"
#include "filters/restoration/AdaptiveFilter.h"
#include "filters/restoration/DssFilter.h"
#include "filters/restoration/SpeechNRFilter.h"

namespace {

using rest4::RunFilter;

struct FilterCase {
  const char* name;
  // Also selects the expected result where filters differ: 30 and 69 have their own residue
  // reference, and 69 its own rate limits.
  int type;
  std::function<void(CVxFilter&)> setUp;
  // Largest difference between processed + residue and the input (the filters' own rounding).
  int residueTolerance;
};

// The order matters: the display-name checks pick entries 0 and 2 by index.
const FilterCase kFilters[] = {
    {"Adaptive", 30, [](CVxFilter& f) { f.SetParams(500, 0, 0, 128, 0, 0, 1, 0, -1000, 0, 0); }, 2},
    {"DSS", 47, [](CVxFilter& f) { f.SetParams(60, 0, 0, 1, 50, 0, 0, 0, 0, 0, 0); }, 2},
    {"RizuVuver", 69, [](CVxFilter& f) { f.SetParams(0, 6000, 0, 0, 0, 0, 0, 0, 0, 0, 0); }, 258},
};

class RestorationIVTest : public vxtest::VxTest {
 protected:
  static void SetUpTestSuite() { RegisterRestorationFilters(); }
  // Returns null if creation fails. The check is an EXPECT because ASSERT can only be used in
  // functions that return void.
  std::unique_ptr<CVxFilter> Make(const FilterCase& c) {
    CVxFilter* filter = nullptr;
    EXPECT_EQ(CreateFilterObject(c.type, &filter), 1) << c.name;
    std::unique_ptr<CVxFilter> owned(filter);
    if (owned) c.setUp(*owned);
    return owned;
  }
};

std::vector<int32_t> TestSignal(int frames) {
  // Different content in the two channels, so that a channel mix-up shows.
  return rest4::Interleave(rest4::Add(rest4::SpeechLike(frames, 44100, 0.2 * 8388607), rest4::WhiteNoise(frames, 5e4, 1)),
                           rest4::WhiteNoise(frames, 3e5, 2));
}

TEST_F(RestorationIVTest, CreatedByTypeWithTheirNames) {
  for (const FilterCase& c : kFilters) {
    auto filter = Make(c);
    ASSERT_TRUE(filter) << c.name;
    EXPECT_EQ(filter->m_nFilterType, c.type);
    EXPECT_EQ(filter->GetShortName(), c.name);
  }
  EXPECT_EQ(Make(kFilters[0])->GetDisplayName(), "Adaptive Speech");
  EXPECT_EQ(Make(kFilters[2])->GetDisplayName(), "Rizu Vuver");
}

// Makes five new filters for each entry: processed, bypassed, residue, left only and right only.
TEST_F(RestorationIVTest, BypassResidueAndChannelSelection) {
  const int frames = 6000;
  const auto input = TestSignal(frames);
  for (const FilterCase& c : kFilters) {
    auto processed = Make(c);
    const auto p = RunFilter(*processed, input, 2, 44100).output;
    ASSERT_EQ(p.size(), input.size()) << c.name;

    auto bypass = Make(c);
    bypass->SetBypass(1);
    EXPECT_EQ(RunFilter(*bypass, input, 2, 44100).output, input) << c.name;

    auto residue = Make(c);
    residue->SetKeepResidue(1);
    const auto r = RunFilter(*residue, input, 2, 44100).output;
    ASSERT_EQ(r.size(), input.size()) << c.name;
    // Processed plus residue gives back what the filter processed: the left channel, or for the
    // adaptive filter the desired (right) channel it predicts in both outputs.
    for (size_t i = 0; i < input.size(); ++i) {
      // i | 1 is the right sample of the frame and i & ~1 the left. For a frame (100, 300), type
      // 30 is compared with 300 at both positions, type 69 with the mean 200 at both, and type 47
      // with 100 and then 300.
      const int32_t original = c.type == 30 ? input[i | 1] : c.type == 69 ? (input[i & ~size_t{1}] + input[i | 1]) / 2 : input[i];
      ASSERT_NEAR(static_cast<double>(p[i]) + r[i], original, c.residueTolerance) << c.name << " at " << i;
    }

    for (int side : {0, 1}) {
      auto single = Make(c);
      single->SetChannelBypass(side == 0, side == 1);
      const auto s = RunFilter(*single, input, 2, 44100).output;
      ASSERT_EQ(s.size(), input.size()) << c.name;
      const int untouched = side == 0 ? 1 : 0;
      EXPECT_EQ(rest4::Channel(s, 2, untouched), rest4::Channel(input, 2, untouched)) << c.name << " side " << side;
      // The processed side must differ somewhere, or a filter that did nothing would pass the
      // check above.
      EXPECT_NE(rest4::Channel(s, 2, side), rest4::Channel(input, 2, side)) << c.name << " side " << side;
    }
  }
}

TEST_F(RestorationIVTest, AnyBlockSizeAndRate) {
  for (const FilterCase& c : kFilters) {
    for (int rate : {8000, 44100, 192000}) {
      for (int block : {1, 4096, 32768}) {
        for (int channels : {1, 2}) {
          // One-frame blocks get a short signal to limit the number of calls. Otherwise 40000
          // exceeds the largest block, so even that size takes more than one block.
          const int frames = block == 1 ? 1500 : 40000;
          const auto x = rest4::ToSamples(rest4::WhiteNoise(frames * channels, 1e5, 5));
          auto filter = Make(c);
          const auto r = RunFilter(*filter, x, channels, rate, block);
          // Of the three rates, type 69 accepts only 44100; 8000 lies below its range and 192000
          // above it.
          const bool refused = c.type == 69 && (rate < 12001 || rate > 48000);
          // Checks both directions: a run that should be refused but starts fails, and so does an
          // unexpected refusal. Refused runs have no output to check.
          EXPECT_EQ(r.startResult == 0, refused) << c.name << " " << rate;
          if (!refused) {
            EXPECT_EQ(r.output.size(), x.size()) << c.name << " " << rate << " " << block << " " << channels;
            EXPECT_EQ(r.processResult, 1) << c.name;
          }
        }
      }
    }
  }
}

}  // namespace
