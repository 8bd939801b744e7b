// Behaviour every filter of this group shares with the filter base: creation by type number,
// Bypass, Keep Residue, left only and right only, and any rate and block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "filters/framework/FilterTypes.h"
#include "filters/restoration/ClickFilter.h"
#include "filters/restoration/ClickFilterTestSupport.h"
#include "filters/restoration/DeClipperFilter.h"
#include "filters/restoration/EzClickFilter.h"
#include "filters/restoration/MatchedClickFilter.h"
#include "filters/restoration/RegisterRestorationFilters.h"
#include "support/Fixtures.h"

namespace vxtest {
namespace {

enum class Residue { InputMinusOutput, OutputMinusInput, None };

struct FilterCase {
  const char* name;
  int type;
  const char* shortName;
  Residue residue;
  int rateLimit;  // highest rate the filter runs at
};

const FilterCase kCases[] = {
    {"Impulse", 15, "Impulse", Residue::InputMinusOutput, 192000},
    {"DeClipper", 37, "DeClipper", Residue::InputMinusOutput, 192000},
    // The EZ chain's stages get no Keep Residue (its dialog has none).
    {"EzImpulse", 43, "EzImpulse", Residue::None, 191999},
    // The narrow crackle filter's residue keeps its own sign.
    {"NarrowCrackle", 54, "NarrowCrackle", Residue::OutputMinusInput, 192000},
    {"BigClick", 59, "BigClick", Residue::InputMinusOutput, 192000},
    {"CellPhone", 68, "CellPhone", Residue::InputMinusOutput, 192000},
};

// Quiet stereo music with damage of every kind these filters repair, in both channels: clicks,
// crackle spikes, big decaying bursts, and a loud clipped passage.
std::vector<int32_t> DamagedStereo(int rate, int frames) {
  std::vector<int32_t> x = MusicLike(rate, frames, 2);
  for (auto& v : x) v = static_cast<int32_t>(v * 0.4);
  std::mt19937 rng(5);
  const int burst = std::max(40, rate / 140);
  for (int f = rate / 20; f + 2 * burst + 400 < frames; f += rate / 7) {
    for (int c = 0; c < 2; ++c) {
      x[static_cast<size_t>(f) * 2 + c] += 3000000;      // a click
      x[static_cast<size_t>(f + 97) * 2 + c] -= 900000;  // a crackle spike
      for (int k = 0; k < burst; ++k)                     // a big click
        x[static_cast<size_t>(f + 200 + k) * 2 + c] +=
            static_cast<int32_t>((rng() % 2 ? 1 : -1) * 6500000 * std::exp(-2.0 * k / burst));
    }
  }
  const int loud = frames / 2;  // a loud passage, clipped
  for (int f = loud; f < std::min(frames, loud + rate / 20); ++f)
    for (int c = 0; c < 2; ++c)
      x[static_cast<size_t>(f) * 2 + c] = std::clamp(static_cast<int32_t>(0.9 * kFullScale * std::sin(2 * M_PI * 700.0 * f / rate)), -5000000, 5000000);
  return x;
}

std::unique_ptr<CVxFilter> Make(const FilterCase& k) {
  RegisterRestorationFilters();
  CVxFilter* filter = nullptr;
  EXPECT_EQ(CreateFilterObject(k.type, &filter, false), 1);
  std::unique_ptr<CVxFilter> owned(filter);
  if (owned && k.type == CEzClickFilter::kFilterType) owned->SetParams(500, 500, 1, 975, 1, 0, 0, 0, 0, 0, 0);
  if (owned && k.type == CDeClipperFilter::kFilterType) owned->SetParams(55, 2, 0, 20, 0, 0, 0, 0, 0, 0, 0);
  // The deviation detector's longest window, for bursts of several milliseconds.
  if (owned && k.type == CMatchedClickFilter::kFilterType) owned->SetParams(0, 140, 0, 0, 800, 0, 0, 0, 0, 0, 0);
  return owned;
}

std::vector<int32_t> Channel(const std::vector<int32_t>& x, int c) {
  std::vector<int32_t> y;
  for (size_t i = c; i < x.size(); i += 2) y.push_back(x[i]);
  return y;
}

class RestorationIFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(RestorationIFilters, AreMadeByTheirTypeNumber) {
  std::unique_ptr<CVxFilter> filter = Make(GetParam());
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->m_nFilterType, GetParam().type);
  EXPECT_EQ(filter->GetShortName(), GetParam().shortName);
}

// Bypass: the output is the input, sample for sample.
TEST_P(RestorationIFilters, BypassGivesTheInputUnchanged) {
  const std::vector<int32_t> input = DamagedStereo(44100, 30000);
  std::unique_ptr<CVxFilter> filter = Make(GetParam());
  filter->SetBypass(1);
  BufferRunResult r = RunThroughBuffers(*filter, input, 2, 44100, 4096);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.output, input);
}

// Keep Residue: what the filter took away (input minus output), for every sample.
TEST_P(RestorationIFilters, KeepResidueGivesWhatWasRemoved) {
  const std::vector<int32_t> input = DamagedStereo(44100, 30000);
  std::unique_ptr<CVxFilter> plain = Make(GetParam());
  BufferRunResult processed = RunThroughBuffers(*plain, input, 2, 44100, 4096);
  ASSERT_TRUE(processed.ok);
  ASSERT_EQ(processed.output.size(), input.size());
  ASSERT_NE(processed.output, input) << "the filter should repair something";
  std::unique_ptr<CVxFilter> filter = Make(GetParam());
  filter->SetKeepResidue(1);
  BufferRunResult residue = RunThroughBuffers(*filter, input, 2, 44100, 4096);
  ASSERT_TRUE(residue.ok);
  ASSERT_EQ(residue.output.size(), input.size());
  int wrong = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    int64_t expected = processed.output[i];
    if (GetParam().residue == Residue::InputMinusOutput) expected = int64_t{input[i]} - processed.output[i];
    if (GetParam().residue == Residue::OutputMinusInput) expected = int64_t{processed.output[i]} - input[i];
    // Truncation of the filter's double values may differ by one.
    if (std::llabs(residue.output[i] - expected) > 1) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

// Left only: the right channel passes unchanged, the left is repaired; right only the other way.
TEST_P(RestorationIFilters, ChannelSelectionLeavesTheOtherChannelAlone) {
  const std::vector<int32_t> input = DamagedStereo(44100, 30000);
  for (int leftOnly : {1, 0}) {
    SCOPED_TRACE(leftOnly ? "left only" : "right only");
    std::unique_ptr<CVxFilter> filter = Make(GetParam());
    filter->SetChannelBypass(leftOnly, 1 - leftOnly);
    BufferRunResult r = RunThroughBuffers(*filter, input, 2, 44100, 4096);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.output.size(), input.size());
    const int kept = leftOnly ? 1 : 0;
    EXPECT_EQ(Channel(r.output, kept), Channel(input, kept));
    EXPECT_NE(Channel(r.output, 1 - kept), Channel(input, 1 - kept));
  }
}

// Any rate from 8 to 192 kHz and blocks of 1, 4096 and 32768 frames: the run completes and the
// output has exactly as many samples as the input.
TEST_P(RestorationIFilters, RunAtAnyRateAndBlockSize) {
  for (int rate : {8000, 44100, 192000}) {
    for (int block : {1, 4096, 32768}) {
      for (int channels : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz, block " << block << ", " << channels << " ch");
        std::vector<int32_t> input = DamagedStereo(rate, rate / 10 + 3000);
        if (channels == 1) input = Channel(input, 0);
        std::unique_ptr<CVxFilter> filter = Make(GetParam());
        BufferRunResult r = RunThroughBuffers(*filter, input, channels, rate, block);
        if (rate > GetParam().rateLimit) {
          EXPECT_FALSE(r.ok);
          continue;
        }
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.output.size(), input.size());
      }
    }
  }
}

class CountingDialog : public CFilterDialogLink {
 public:
  void UpdateClickCount(int since, int total) override {
    ++clickCalls;
    sumSince += since;
    lastTotal = total;
  }
  void UpdateClickMeters(int a, int b, int c) override {
    ++meterCalls;
    meterSum += a + b + c;
  }
  void UpdateFixedCount() override { ++fixedCalls; }
  int clickCalls = 0, sumSince = 0, lastTotal = 0, meterCalls = 0, meterSum = 0, fixedCalls = 0;
};

// The filters that report while they run reach their dialog's report only with the live display
// on; the counts they hand over add up.
TEST(RestorationIFilterReports, ReachTheDialogWhileTheLiveDisplayIsOn) {
  const std::vector<int32_t> input = DamagedStereo(44100, 30000);
  for (int live : {1, 0}) {
    SCOPED_TRACE(live);
    CountingDialog dialog;
    for (int type : {CClickFilter::kFilterType, CEzClickFilter::kFilterType, CMatchedClickFilter::kFilterType}) {
      std::unique_ptr<CVxFilter> filter = Make(*std::find_if(std::begin(kCases), std::end(kCases),
                                                             [type](const FilterCase& k) { return k.type == type; }));
      filter->m_pDialog = &dialog;
      filter->m_bLiveDisplay = live;
      ASSERT_TRUE(RunThroughBuffers(*filter, input, 2, 44100, 4096).ok);
      if (type == CClickFilter::kFilterType && live) {
        EXPECT_EQ(dialog.sumSince, dialog.lastTotal);
        EXPECT_GT(static_cast<CClickFilter*>(filter.get())->TotalFixed(), 0);
      }
    }
    EXPECT_EQ(dialog.clickCalls > 0, live == 1);
    EXPECT_EQ(dialog.meterCalls > 0, live == 1);
    EXPECT_EQ(dialog.fixedCalls > 0, live == 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Group, RestorationIFilters, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
