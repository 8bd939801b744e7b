// The click filters that report while they run: the impulse, EZ impulse and matched click filters
// reach their dialog's counts and meters only with the live display on.
#include <gtest/gtest.h>

#include <memory>

#include "filters/framework/BlockRun.h"
#include "filters/framework/FilterTypes.h"
#include "filters/restoration/ClickFilter.h"
#include "filters/restoration/ClickFilterTestSupport.h"
#include "filters/restoration/EzClickFilter.h"
#include "filters/restoration/MatchedClickFilter.h"
#include "filters/restoration/RegisterRestorationFilters.h"

namespace vxtest {
namespace {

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

std::unique_ptr<CVxFilter> Make(int type) {
  RegisterRestorationFilters();
  CVxFilter* filter = nullptr;
  EXPECT_EQ(CreateFilterObject(type, &filter, false), 1);
  std::unique_ptr<CVxFilter> owned(filter);
  if (owned && type == CEzClickFilter::kFilterType) owned->SetParams(500, 500, 1, 975, 1, 0, 0, 0, 0, 0, 0);
  // The deviation detector's longest window, for bursts of several milliseconds.
  if (owned && type == CMatchedClickFilter::kFilterType) owned->SetParams(0, 140, 0, 0, 800, 0, 0, 0, 0, 0, 0);
  return owned;
}

// The counts the filters hand over add up.
TEST(ClickFilterReports, ReachTheDialogWhileTheLiveDisplayIsOn) {
  const std::vector<int32_t> input = DamagedStereo(44100, 30000);
  for (int live : {1, 0}) {
    SCOPED_TRACE(live);
    CountingDialog dialog;
    for (int type : {CClickFilter::kFilterType, CEzClickFilter::kFilterType, CMatchedClickFilter::kFilterType}) {
      std::unique_ptr<CVxFilter> filter = Make(type);
      filter->m_pDialog = &dialog;
      filter->m_bLiveDisplay = live;
      ASSERT_TRUE(RunFilterBlocks(*filter, input, 2, 44100, 4096).Ok());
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

}  // namespace
}  // namespace vxtest
