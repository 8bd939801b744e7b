// Filters whose buffers grow with the sample rate refuse a rate no file may have at once, instead
// of looping for minutes, asking for gigabytes or overflowing; the highest file rate still runs.
#include <gtest/gtest.h>

#include <climits>

#include "filters/restoration/CrackleFilter.h"
#include "filters/restoration/MatchedClickFilter.h"
#include "filters/restoration/SweptSpectralFilter.h"
#include "support/Fixtures.h"
#include "wave/WaveFormat.h"

namespace {

class RateLimitsTest : public vxtest::VxTest {};

TEST_F(RateLimitsTest, AbsurdRatesAreRefusedAndTheHighestFileRateRuns) {
  const int highest = static_cast<int>(kMaxFileSampleRate);
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    CCrackleFilter crackle;
    EXPECT_EQ(crackle.StartRun({INT_MAX, channels}), false);
    EXPECT_EQ(crackle.StartRun({highest, channels}), true);
    CBigClickFilter big;
    EXPECT_EQ(big.StartRun({INT_MAX, channels}), false);
    EXPECT_EQ(big.StartRun({highest, channels}), true);
    CMatchedClickFilter capture;
    capture.SetParams(0, 140, 0, 0, 100, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(capture.StartRun({INT_MAX, channels}), false);
    EXPECT_EQ(capture.StartRun({highest, channels}), true);
    CSweptSpectralFilter swept;
    swept.SetParams(0, 0, 0, 1, 50, 11, 1, 0, 0, 0, 0);
    EXPECT_FALSE(swept.StartRun({INT_MAX, channels}));
  }
}

}  // namespace
