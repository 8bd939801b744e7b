/*
 * Blends stereo frames with gains and crossover coefficients that Design derives from the
 * parameters. Start clears the filter states and raises m_bParamsChanged, and the next stereo
 * Process call runs Design before it mixes, since the sample rate comes from the input buffer. The
 * states then last from block to block, so the bands run on without a break.
 */
#include "filters/effects/BlenderFilter.h"

#include <algorithm>

#include "dsp/IirDesign.h"

namespace {
constexpr int kButterworth = 0;
constexpr int kLowestCrossover = 1;  // Hz
constexpr int kHighestCrossover = 1000000;
}  // namespace

CBlenderFilter::CBlenderFilter() {
  SetIdentity(kFilterType, "Blender", "Channel Blender");
  SetDefaultParams({50, 50, 0, 120});
}

void CBlenderFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 0, kMaxBlend);
  m_nParam[1] = std::clamp(m_nParam[1], 0, kMaxBlend);
  m_nParam[2] = std::clamp(m_nParam[2], 0, 1);
  m_nParam[3] = std::clamp(m_nParam[3], kLowestCrossover, kHighestCrossover);
  for (int i = 4; i <= 6; ++i) m_nParam[i] = std::clamp(m_nParam[i], 0, 1);
}

int CBlenderFilter::Start(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  m_hw = {};
  m_lw = {};
  m_bParamsChanged = 1;
  return 1;
}

void CBlenderFilter::Design(int fs) {
  // The default 50 gives a take of 0.25 and a keep of 0.75; at 200 the channel is wholly replaced
  // by the other.
  m_dTakeL = m_nParam[0] / static_cast<double>(kMaxBlend);
  m_dKeepL = 1 - m_dTakeL;
  m_dTakeR = m_nParam[1] / static_cast<double>(kMaxBlend);
  m_dKeepR = 1 - m_dTakeR;
  m_dSignL = m_nParam[4] ? -1.0 : 1.0;
  m_dSignR = m_nParam[5] ? -1.0 : 1.0;
  m_bToMono = m_nParam[2] != 0;
  m_bBelow = m_nParam[6] != 0;
  m_dCrossover = m_nParam[3] > fs / 2 ? effects::kCornerLimit * fs / 2 : m_nParam[3];
  dsp::DesignHighpassOrder3(kButterworth, m_hb[0], m_hb[1], m_hb[2], m_hb[3], m_ha[1], m_ha[2], m_ha[3], m_dCrossover,
                            fs);
  dsp::DesignLowpassOrder3(kButterworth, m_lb[0], m_lb[1], m_lb[2], m_lb[3], m_la[1], m_la[2], m_la[3], m_dCrossover,
                           fs);
}

int CBlenderFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  if (!x || !end) return 1;
  if (in->GetChannels() != 2) {
    for (; x < end; ++x)
      if (!out->WriteSample(*x)) return 0;
    return 1;
  }
  if (m_bParamsChanged) {
    m_bParamsChanged = 0;
    Design(effects::SampleRateOf(in));
  }
  const bool pass[2] = {PassesChannel(2, 0), PassesChannel(2, 1)};
  // Leaves out a lone sample at the end, so that x[1] stays inside the block.
  const int32_t* last = end - (end - x) % 2;
  for (; x < last; x += 2) {
    const double l = x[0] + effects::kInputOffset, r = x[1] + effects::kInputOffset;
    double left, right;
    if (!m_bToMono) {
      // The sign goes with the source channel, not the output. With both blends at 50 and no
      // inversion, l = 1000 and r = 200 give left 750 + 50 = 800 and right 250 + 150 = 400.
      left = m_dSignL * m_dKeepL * l + m_dSignR * m_dTakeL * r;
      right = m_dSignL * m_dTakeR * l + m_dSignR * m_dKeepR * r;
    } else {
      // All four filters run whichever band is made mono, so that their states stay current if
      // that choice changes during a run.
      const double lowL = dsp::FilterIirOrder3(l, m_lw[0].data(), m_lb.data(), m_la.data());
      const double highL = dsp::FilterIirOrder3(l, m_hw[0].data(), m_hb.data(), m_ha.data());
      const double lowR = dsp::FilterIirOrder3(r, m_lw[1].data(), m_lb.data(), m_la.data());
      const double highR = dsp::FilterIirOrder3(r, m_hw[1].data(), m_hb.data(), m_ha.data());
      // The mono band is the sum of both channels, halved at the output, and takes neither the
      // blend nor the signs.
      const double mono = m_bBelow ? lowL + lowR : highL + highR;
      const double stereoL = m_bBelow ? highL : lowL;
      const double stereoR = m_bBelow ? highR : lowR;
      left = m_dSignL * m_dKeepL * stereoL + m_dSignR * m_dTakeL * stereoR + mono / 2;
      right = m_dSignL * m_dTakeR * stereoL + m_dSignR * m_dKeepR * stereoR + mono / 2;
    }
    if (!out->WriteSample(pass[0] ? x[0] : dsp::TruncToInt32(left))) return 0;
    if (!out->WriteSample(pass[1] ? x[1] : dsp::TruncToInt32(right))) return 0;
  }
  return 1;
}
