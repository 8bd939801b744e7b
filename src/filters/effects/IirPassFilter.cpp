/*
 * Turns the order, corner and characteristic parameters into section coefficients and runs each
 * channel's samples through the sections in series. The derived class supplies Design, which fills
 * the sections, and Redesign copies them to both channels. Start clears the filter states, while a
 * parameter change during a run is picked up at the next Process call and keeps them.
 */
#include "filters/effects/IirPassFilter.h"

#include <algorithm>

#include "dsp/IirDesign.h"

namespace effects {

int SaveOrderAPreset(CVxFilter& filter, std::string_view name) {
  if (name.empty()) return 0;
  const int32_t* p = filter.m_nParam;
  // With p0 = 2, p1 = 1000 and p2 = 2000 the stored values begin 1000, 2000, 2; LoadOrderAPreset
  // passes v[2] first to undo this.
  const int values[kPresetParamCount] = {p[1], p[2], p[0], p[3], p[4], p[5], p[6], 0, 0, 0, 0};
  return filter.WritePresetValues(name, values, kPresetParamCount);
}

int LoadOrderAPreset(CVxFilter& filter, std::string_view name) {
  int v[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (filter.ReadPresetValues(name, v, &count) != 0 || count < 1) return 1;
  filter.SetParams(v[2], v[0], v[1], v[3], v[4], v[5], 0, 0, 0, 0, 0);
  return 0;
}

}  // namespace effects

namespace {
constexpr int kMaxOrderIndex = 3;  // p0: 0..3, orders 1..4
constexpr int kHighestCharacteristic = 1;
constexpr int kHighestCorner = 1000000;
}  // namespace

void CIirPassFilter::ClampParams() {
  // Keeps Order() within 1 to 4, which the switch in DesignSection relies on: its default branch
  // designs order 4.
  m_nParam[0] = std::clamp(m_nParam[0], 0, kMaxOrderIndex);
  m_nParam[1] = std::clamp(m_nParam[1], 1, kHighestCorner);
  m_nParam[4] = std::clamp(m_nParam[4], 0, kHighestCharacteristic);
  m_nParam[5] = std::clamp(m_nParam[5], 0, 1);
}

dsp::IirSection4 CIirPassFilter::DesignSection(bool highpass, double fc, double fs) const {
  dsp::IirSection4 s;
  const int code = m_nParam[4];
  switch (Order()) {
    case 1: (highpass ? dsp::DesignHighpassOrder1 : dsp::DesignLowpassOrder1)(code, s.b0, s.b1, s.a1, fc, fs); break;
    case 2:
      (highpass ? dsp::DesignHighpassOrder2 : dsp::DesignLowpassOrder2)(code, s.b0, s.b1, s.b2, s.a1, s.a2, fc, fs);
      break;
    case 3:
      (highpass ? dsp::DesignHighpassOrder3 : dsp::DesignLowpassOrder3)(code, s.b0, s.b1, s.b2, s.b3, s.a1, s.a2, s.a3,
                                                                        fc, fs);
      break;
    default:
      (highpass ? dsp::DesignHighpassOrder4 : dsp::DesignLowpassOrder4)(code, s.b0, s.b1, s.b2, s.b3, s.b4, s.a1, s.a2,
                                                                        s.a3, s.a4, fc, fs);
      break;
  }
  return s;
}

void CIirPassFilter::Redesign(int fs) {
  std::array<dsp::IirSection4, kMaxSections> designed{};
  Design(fs, designed);
  // New coefficients, the states kept.
  for (auto& channel : m_section) {
    for (int i = 0; i < kMaxSections; ++i) {
      dsp::IirSection4 s = designed[i];
      // The states carry the past signal; zeroing them here could make the output jump at a
      // parameter change in mid-run.
      s.w1 = channel[i].w1, s.w2 = channel[i].w2, s.w3 = channel[i].w3, s.w4 = channel[i].w4;
      channel[i] = s;
    }
  }
}

int CIirPassFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  // Must come before Redesign: it clears coefficients and states together, and Redesign then
  // carries the zeroed states over.
  m_section = {};
  Redesign(effects::SampleRateOf(in));
  m_bParamsChanged = 0;
  return 1;
}

int CIirPassFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    m_bParamsChanged = 0;
    Redesign(effects::SampleRateOf(in));
  }
  const bool residue = m_nParam[5] != 0 || m_bKeepResidue != 0;
  const int sections = m_nSections;
  return ProcessEachSample(in, out, [&](int c, const int32_t* x) {
    double v = x[0] + effects::kInputOffset;
    for (int i = 0; i < sections; ++i) v = dsp::FilterIirSection(v, m_section[c][i]);
    // The residue is taken against the raw sample: a filtered 900 for an input of 1000 gives -100.
    return residue ? v - x[0] : v;
  });
}
