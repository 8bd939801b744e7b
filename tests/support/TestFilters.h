#pragma once
// Small filters of the tests' own that prove the chain's block loop: a gain, a delay whose tail is
// flushed in pieces (finish state 2), a look-ahead and a look-behind filter, and a filter that
// writes three samples for each it reads (link growth).
#include <deque>

#include "filters/framework/VxFilter.h"
#include "wave/WaveBuffer.h"

namespace vxtest {

// Writes every block sample through f(sample, index in the block); bypass and the channel
// selection pass samples unchanged.
template <class Derived>
class CSampleFilter : public CVxFilter {
 public:
  int Start(CWaveBuffer*, CWaveBuffer*) override {
    ++starts;
    return 1;
  }
  int Finish(CWaveBuffer*, CWaveBuffer*) override {
    ++finishes;
    m_nFinishState = kFinishDone;
    return 1;
  }
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    ++blocks;
    const int channels = std::max(in->GetChannels(), 1);
    int32_t* begin = in->m_pReadPtr;
    for (int32_t* p = begin; p < in->m_pEndPtr; ++p) {
      int channel = static_cast<int>((p - begin) % channels);
      bool pass = m_bBypass || (m_bLeftOnly && channel == 1) || (m_bRightOnly && channel == 0);
      if (!out->WriteSample(pass ? *p : static_cast<Derived*>(this)->Compute(p))) return 0;
    }
    return 1;
  }
  int starts = 0, finishes = 0, blocks = 0;
};

// type 13 (stands in for the notch filter): out = in * p0 / p1.
class CGainFilter : public CSampleFilter<CGainFilter> {
 public:
  CGainFilter(int num = 1, int den = 1) {
    SetIdentity(13, "Notch", "Notch");
    SetDefaultParams({num, den});
  }
  int32_t Compute(const int32_t* p) const {
    return static_cast<int32_t>(static_cast<int64_t>(*p) * m_nParam[0] / std::max(m_nParam[1], 1));
  }
};

// type 15 (stands in for the impulse filter): out[i] = in[i + p0], reading beyond the block end.
class CLookAheadFilter : public CSampleFilter<CLookAheadFilter> {
 public:
  explicit CLookAheadFilter(int ahead = 0) {
    SetIdentity(15, "Impulse", "Impulse");
    SetDefaultParams({ahead});
  }
  int GetLookAhead() override { return m_nParam[0]; }
  int32_t Compute(const int32_t* p) const { return p[m_nParam[0]]; }
};

// type 54 (stands in for the narrow crackle filter): out[i] = in[i - p0], from the history.
class CLookBehindFilter : public CSampleFilter<CLookBehindFilter> {
 public:
  explicit CLookBehindFilter(int behind = 0) {
    SetIdentity(54, "NarrowCrackle", "Narrow Crackle");
    SetDefaultParams({behind});
  }
  int GetLookBehind() override { return m_nParam[0]; }
  int32_t Compute(const int32_t* p) const { return p[-m_nParam[0]]; }
};

// type 59 (stands in for the big click filter): delays by p0 samples; Finish hands the held tail
// on in pieces of at most p1 samples, asking to be called again (finish state 2) until it is out.
class CDelayFilter : public CVxFilter {
 public:
  CDelayFilter(int delay = 0, int piece = 4096) {
    SetIdentity(59, "BigClick", "Big Click");
    SetDefaultParams({delay, piece});
  }
  int Start(CWaveBuffer*, CWaveBuffer*) override {
    m_held.assign(static_cast<size_t>(m_nParam[0]), 0);
    finishes = 0;
    return 1;
  }
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    for (int32_t* p = in->m_pReadPtr; p < in->m_pEndPtr; ++p) {
      m_held.push_back(*p);
      if (!out->WriteSample(m_held.front())) return 0;
      m_held.pop_front();
    }
    return 1;
  }
  int Finish(CWaveBuffer*, CWaveBuffer* out) override {
    ++finishes;
    for (int n = 0; n < m_nParam[1] && !m_held.empty(); ++n) {
      if (!out->WriteSample(m_held.front())) return 0;
      m_held.pop_front();
    }
    m_nFinishState = m_held.empty() ? kFinishDone : kFinishAgain;
    return m_held.empty() ? 1 : 0;
  }
  int finishes = 0;

 private:
  std::deque<int32_t> m_held;
};

// type 60 (stands in for the subharmonic filter): writes each sample three times.
class CTripleFilter : public CVxFilter {
 public:
  CTripleFilter() { SetIdentity(60, "Subharmonic", "Subharmonic"); }
  int Start(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Finish(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    for (int32_t* p = in->m_pReadPtr; p < in->m_pEndPtr; ++p)
      for (int k = 0; k < 3; ++k)
        if (!out->WriteSample(*p)) return 0;
    return 1;
  }
};

}  // namespace vxtest
