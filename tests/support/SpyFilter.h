#pragma once
// A filter that records what its dialog hands it (SetParams, SetBypass, SetKeepResidue, SetCurve)
// and passes the samples through, with a hook run on each block so a test can report to the
// dialog from inside a run as a real filter does.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "filters/framework/FilterTypes.h"
#include "support/TestFilters.h"

namespace vxtest {

// Made for type T with that type's names (so its presets live where the real filter's do).
template <int T>
class CSpyFilter;

class CSpyFilterBase : public CSampleFilter<CSpyFilterBase> {
 public:
  int32_t Compute(const int32_t* p) const { return *p; }
  int SetParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10) override {
    setParams.push_back({p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10});
    calls += 'P';
    return CVxFilter::SetParams(p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10);
  }
  void SetBypass(int32_t flag) override {
    bypassCalls.push_back(flag);
    calls += 'B';
    CVxFilter::SetBypass(flag);
  }
  void SetKeepResidue(int32_t flag) override {
    keepResidueCalls.push_back(flag);
    calls += 'K';
    CVxFilter::SetKeepResidue(flag);
  }
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    blockParams.push_back(std::to_array(m_nParam));
    if (onBlock) onBlock(*this);
    return CSampleFilter<CSpyFilterBase>::Process(in, out);
  }

  std::vector<std::array<int, 11>> setParams;
  std::vector<int> bypassCalls;
  std::vector<int> keepResidueCalls;
  // The order of the calls: P SetParams, B SetBypass, K SetKeepResidue.
  std::string calls;
  // The parameters each processed block saw.
  std::vector<std::array<int, 11>> blockParams;
  // Run for every block (the filter's reports to its dialog).
  inline static std::function<void(CSpyFilterBase&)> onBlock;
};

template <int T>
class CSpyFilter : public CSpyFilterBase {
 public:
  CSpyFilter() {
    const FilterTypeRow* row = FindFilterType(T);
    SetIdentity(T, row ? row->shortName : "Spy", row ? row->displayName : "Spy");
  }
};

}  // namespace vxtest
