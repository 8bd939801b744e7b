#include "filters/restoration/ClickFilter.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "dsp/IirDesign.h"
#include "dsp/IirSection.h"
#include "filters/restoration/ImpulseEvidence.h"
#include "platform/Globals.h"
#include "platform/Tick.h"

namespace {

constexpr double kBandReference = 100000.0;
constexpr int kLinearPredictionMethod = 5;
constexpr int kHornCheckedMethod = 10;
constexpr uint32_t kReportIntervalMs = 100;
constexpr int kReportSlot = 0;
// The threshold offset grows fivefold per heavily repaired block; past this it means "never".
constexpr double kMaxOffset = 2147483647.0;

constexpr int kButterworth = 0;  // IirDesign's code

// The second detector flags a sample whose prediction error exceeds this many times the local
// error level at the start threshold (p0 = 1000) and below; above it the factor follows the
// threshold's square root, so a higher threshold finds fewer clicks with either detector, and the
// threshold offset that heavy repair raises holds both back. (Lower thresholds make the detection
// values more sensitive, not this detector: its nominations are already the ones worth judging.)
constexpr double kUnpredictedFactor = 5.0;
constexpr double kUnpredictedReferenceThreshold = 256000.0;
// The clicks of one region rebuilt at most (a cluster of damage in one nomination).
constexpr int kMaxRepairsPerRegion = 4;
// Samples beside a repaired span where a further span counts as part of that repair; such a span
// is rebuilt only when it stands out this many times the threshold.
constexpr long kRepairSeam = 2;
constexpr double kSeamFactor = 4.0;

// Third-order Butterworth high-pass at fc (direct form II coefficients, a[0] = 1).
void DesignHighpass3(double fc, double fs, double* b, double* a) {
  a[0] = 1;
  dsp::DesignHighpassOrder3(kButterworth, b[0], b[1], b[2], b[3], a[1], a[2], a[3], fc, fs);
}

using vxspectral::TruncToInt32;

}  // namespace

CClickFilter::CClickFilter() {
  SetIdentity(kFilterType, "Impulse", "Impulse");
  SetDefaultParams({1000, 10, k78s, 0, 35, 1, 0});
}

void CClickFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], kMinThreshold, 18000);
  m_nParam[1] = std::clamp(m_nParam[1], 2, 60);
  m_nParam[2] = std::clamp(m_nParam[2], 0, 3);
  m_nParam[3] = 0;
  m_nParam[4] = std::clamp(m_nParam[4], 0, kMaxTracking);
  m_nParam[5] = std::clamp(m_nParam[5], 0, 1);
  m_nParam[6] = std::clamp(m_nParam[6], 0, 1);
}

int CClickFilter::SavePreset(std::string_view name) {
  if (name.empty()) return 0;
  const int values[kPresetParamCount] = {
      m_nParam[0], m_nParam[1], m_nParam[4], m_nParam[2], m_nParam[5], m_nParam[6], 0, 0, 0, 0, 0};
  return WritePresetValues(name, values, kPresetParamCount);
}

int CClickFilter::LoadPreset(std::string_view name) {
  int values[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, values, &count) != 0) return 1;
  static constexpr int kOrder[6] = {0, 1, 4, 2, 5, 6};
  for (int i = 0; i < std::min(count, 6); ++i) m_nParam[kOrder[i]] = values[i];
  m_nParam[3] = 0;
  ParamsArrived();
  return 0;
}

bool CClickFilter::StartRun(const FilterRunSpec& spec) {
  const int channels = spec.channels, sampleRate = spec.sampleRate;
  m_nChannels = channels == 2 ? 2 : 1;
  m_nRate = sampleRate > 0 ? sampleRate : 44100;
  m_ch = {};
  m_dOffset = 1;
  m_nRepaired = 0;
  m_nTotalFixed = 0;
  m_nTotalReported = 0;
  m_nReach = m_nChannels == 2 ? 2048 : 4096;
  try {
    m_ring.Reset();
    m_regionOriginal.reserve(kMaxClickLength + 64);
  } catch (const std::bad_alloc&) {
    m_ring.Release();
    return 0;
  }
  m_firstBlock = true;
  m_nFinishState = 0;
  m_bParamsChanged = 1;
  return 1;
}

void CClickFilter::ComputeDerived(int fs) {
  m_nRepairFlag = m_nParam[5];
  m_nMode = std::clamp(m_nParam[2], 0, 3);

  double fc = 4000.0 * fs / 44100.0;
  if (fc > 0.45 * fs) fc = 0.45 * fs;
  DesignHighpass3(fc, fs, m_b, m_a);

  // Band filters of stereo input: 3000 Hz low-pass (second order) and 100 Hz high-pass.
  const double lowCorner = std::min(3000.0, 0.45 * fs);
  const double K = 1.0 / std::tan(lowCorner * std::numbers::pi / fs);
  const double sq2 = 1.41421356;
  const double M = K * K + sq2 * K + 1;
  m_lpB[0] = 1 / M;
  m_lpB[1] = 2 / M;
  m_lpB[2] = 1 / M;
  m_lpA[1] = (2 - 2 * K * K) / M;
  m_lpA[2] = (K * K - sq2 * K + 1) / M;
  m_hp100 = dsp::DesignOnePoleHighpass(100.0, fs);

  const int p1 = m_nParam[1];
  m_w = std::clamp(p1, 2, 30);
  m_wHalf = m_w / 2;
  switch (m_nMode) {
    case kHqMode: m_H = std::max(p1, 30); break;
    case kUniversal: m_H = 2 * p1; break;
    default: m_H = p1; break;
  }
  if (m_firstBlock) {
    for (auto& s : m_ch) s.Q = m_H;
  }

  double fh = fc;
  m_hqGain = 1;
  if (m_nMode == kHqMode) {
    const double S = 0.45 * fs - fc;
    fh = fc + S - S * (m_w + 5) / 32.0;
    m_hqGain = 1 + 3 * (fh - fc) / S;
  }
  DesignHighpass3(fh, fs, m_hqB, m_hqA);

  m_T0 = m_nParam[0] * 256;
  m_tracking = m_nParam[4] / 200.0;
  const double t = m_nMode == k78s ? 0.0005 * fs : (p1 + 23) * 0.00075 * fs / 50.0;
  m_envDecay = std::pow(0.38, 1.0 / t);
  m_bandDecay = std::pow(0.38, 1.0 / (0.02 * fs));
  m_mu = 2.0f / (kLmsOrder + 1);
  for (auto& s : m_ch) {
    s.env = 0;
    s.taps.fill(0.0f);
  }
}

int32_t CClickFilter::LmsPredictionError(ChannelState& s, const int32_t* x, int stride) {
  constexpr double scale = 1.0 / 8388607.0;
  double p = 0;
  for (int i = 0; i < kLmsOrder; ++i) p += s.taps[i] * scale * x[-i * stride];
  const double e = scale * x[-m_nParam[1] * stride] - p;
  for (int i = 0; i < kLmsOrder; ++i)
    s.taps[i] = static_cast<float>(e * m_mu * scale * x[-i * stride] + 0.9999 * s.taps[i]);
  return TruncToInt32(e / scale);
}

int32_t CClickFilter::DetectionValue(ChannelState& s, int32_t* x, double y, int stride) {
  switch (m_nMode) {
    case k78s: {
      // Rank order: the median of the last w samples against the sample in the window's middle.
      for (int j = 0; j < m_w; ++j) m_sortWork[j] = x[-j * stride];
      // Bubble sort, descending, stopping at the first pass without a swap.
      for (int pass = 0; pass < m_w - 1; ++pass) {
        bool swapped = false;
        for (int j = 0; j < m_w - 1 - pass; ++j) {
          if (m_sortWork[j] < m_sortWork[j + 1]) {
            std::swap(m_sortWork[j], m_sortWork[j + 1]);
            swapped = true;
          }
        }
        if (!swapped) break;
      }
      return TruncToInt32(static_cast<double>(m_sortWork[m_wHalf]) - x[-m_wHalf * stride]);
    }
    case kVinylLp: return TruncToInt32(y);
    case kHqMode: {
      const double in = x[0] + (stride == 2 ? 0.01 : 0.0);
      return TruncToInt32(m_hqGain * dsp::FilterIirOrder3(in, s.hq, m_hqB, m_hqA));
    }
    default: return LmsPredictionError(s, x, stride);
  }
}

bool CClickFilter::Emit(int c, int32_t value, ClickSampleSink& out) {
  if (m_nChannels == 1) return out.WriteSample(value) != 0;
  m_ring.Put(c, value);
  return true;
}

bool CClickFilter::StepSample(int c, int32_t* x, const ClickFilterBlock& block, ClickSampleSink& out) {
  ChannelState& s = m_ch[c];
  const int stride = m_nChannels;

  // Level follower on the high-frequency part.
  const double y = dsp::FilterIirOrder3(x[0] + 0.01, s.hp, m_b, m_a);
  s.env = std::fabs(y) + m_envDecay * s.env;

  // Stereo: a quiet band (100 Hz .. 3 kHz) lowers the follower, so quiet passages get a lower
  // threshold.
  if (m_nChannels == 2) {
    const double in = x[0] + 0.01;
    const double w = in - m_lpA[1] * s.lp[0] - m_lpA[2] * s.lp[1];
    const double u = m_lpB[0] * w + m_lpB[1] * s.lp[0] + m_lpB[2] * s.lp[1];
    s.lp[1] = s.lp[0];
    s.lp[0] = w;
    const double h = dsp::RunOnePoleHighpass(u, m_hp100, s.hp100);
    s.band = 0.05 * std::fabs(h) + m_bandDecay * s.band;
    if (s.band < kBandReference) s.env *= 1 - 0.2 * (kBandReference - s.band) / kBandReference;
  }

  const int32_t d = DetectionValue(s, x, y, stride);
  const std::vector<uint8_t>& flags = m_flags[static_cast<size_t>(c)];
  const ptrdiff_t frame = (x - block.read - c) / stride;
  const bool unpredicted =
      frame >= 0 && frame < static_cast<ptrdiff_t>(flags.size()) && flags[static_cast<size_t>(frame)];
  int32_t m;
  switch (m_nMode) {
    case k78s: m = m_wHalf + 1; break;
    case kUniversal: m = kLmsOrder / 2; break;
    default: m = m_wHalf; break;
  }
  s.a = s.L < s.a ? s.L : m;

  const double U = m_tracking * s.env;
  if (m_T0 + m_dOffset < U)
    s.threshold = TruncToInt32(std::min<double>(U, g_FullScaleMax.load()));
  else
    s.threshold = TruncToInt32(m_T0 + m_dOffset);

  // Writes the open region (offsets E .. -a-1) and closes it; the offset of the first sample not
  // yet written is returned.
  auto closeRegion = [&](bool repair) -> int32_t {
    const int32_t n = -s.a - s.E;
    if (n > 0) {
      int32_t* gapStart = x + static_cast<ptrdiff_t>(s.E) * stride;
      int32_t* gapEnd = x - static_cast<ptrdiff_t>(s.a) * stride;
      const bool keepResidue = m_bKeepResidue != 0 && !m_bBypass;
      if (keepResidue) {
        m_regionOriginal.clear();
        for (int32_t j = 0; j < n; ++j) m_regionOriginal.push_back(gapStart[j * stride]);
      }
      if (repair && gapStart >= block.heldBegin) {
        // The detector only nominates: a region is repaired when the signal around it cannot
        // predict it (a click), never when it is programme the detector mistook for one.
        int32_t* dataStart = block.ContextStart(x, m_nReach);
        int32_t* dataEnd = block.ContextEnd(x, m_nReach);
        const int method = (m_nRepairFlag == 1 || m_nMode == kUniversal) ? kLinearPredictionMethod : kHornCheckedMethod;
        // Every click of the region is rebuilt, not only the one that stands out most: a region
        // often holds a cluster, or a click and the edge of the next. Each is judged with the
        // repairs before it in place, so the next round finds the next click (or none).
        std::array<std::pair<long, long>, kMaxRepairsPerRegion> done{};
        for (int round = 0; round < kMaxRepairsPerRegion; ++round) {
          long first = 0, last = -1;
          // Only the click's own samples are rebuilt, at least the three a repair needs.
          // The repair takes the whole click, its flanks with its peak.
          // After the first, only clicks that stand out sample by sample: the models running free
          // from a context a repair has just smoothed stray over a voice's slopes.
          const bool found = round == 0
                                 ? ConfirmClickSpan(dataStart, dataEnd, gapStart, gapEnd, m_nChannels, 3, first, last)
                                 : ConfirmClickCore(dataStart, dataEnd, gapStart, gapEnd, m_nChannels, 3, first, last);
          if (!found) break;
          // A span at or beside one just rebuilt is the rest of that click (the slow return of a
          // big one) or the repair's own seam: it is taken only when it stands out far more.
          const bool seam = std::any_of(done.begin(), done.begin() + round, [&](const std::pair<long, long>& d) {
            return first <= d.second + kRepairSeam && d.first - kRepairSeam <= last;
          });
          if (seam && !ConfirmClickCore(dataStart, dataEnd, gapStart, gapEnd, m_nChannels, 3, first, last,
                                        kSeamFactor * kImpulseEvidenceThreshold))
            break;
          done[static_cast<size_t>(round)] = {first, last};
          int32_t* coreStart = gapStart + first * stride;
          int32_t* coreEnd = gapStart + (last + 1) * stride;
          if (RepairClickGap(method, dataStart, dataEnd, coreStart, coreEnd, m_nChannels == 2, m_nRate) == 0) break;
          m_nTotalFixed += 1;
          m_nRepaired += static_cast<int32_t>(last - first + 1);
        }
      }
      for (int32_t j = 0; j < n; ++j) {
        int32_t v = gapStart[j * stride];
        if (keepResidue) v = m_regionOriginal[j] - v;
        if (!Emit(c, v, out)) return INT32_MIN;
      }
    }
    const int32_t next = std::max(s.E, -s.a);
    s.open = false;
    s.E = 0;
    s.Q = m_H;
    return next;
  };

  if (m_bBypass) {
    if (s.open) {
      const int32_t next = closeRegion(false);
      if (next == INT32_MIN) return false;
      s.L = -next;
    }
    return Emit(c, x[-static_cast<ptrdiff_t>(s.L) * stride], out);
  }

  const bool loud = d > s.threshold || d < -static_cast<int64_t>(s.threshold) || unpredicted;
  if ((loud || s.Q < m_H) && -s.E < kMaxClickLength) {
    if (!s.open) {
      // The region starts at the first sample not yet written.
      s.open = true;
      s.Q = 0;
      s.E = -s.L;
    } else {
      s.E -= 1;
      s.Q = loud ? 0 : s.Q + 1;
    }
    return true;
  }
  if (s.open) {
    s.E -= 1;
    const bool channelLeftAlone = m_nChannels == 2 && (c == 0 ? m_bRightOnly : m_bLeftOnly);
    const int32_t next = closeRegion(!channelLeftAlone);
    if (next == INT32_MIN) return false;
    // The sample right after the region is the next one written.
    s.L = 1 - next;
    return true;
  }
  if (s.L < s.a + kLagSlack) {
    s.L += 1;
    return true;
  }
  return Emit(c, m_bKeepResidue ? 0 : x[-static_cast<ptrdiff_t>(s.L) * stride], out);
}

void CClickFilter::FlagUnpredicted(const ClickFilterBlock& block) {
  const int stride = m_nChannels;
  for (auto& f : m_flags) f.clear();
  if (m_bBypass || !block.read || !block.heldBegin || !block.heldEnd || block.Samples() < stride) return;
  const double threshold = std::max(static_cast<double>(m_T0) + m_dOffset, kUnpredictedReferenceThreshold);
  m_unpredicted.factor = kUnpredictedFactor * std::sqrt(threshold / kUnpredictedReferenceThreshold);
  // Whole frames only: the history is held in frames.
  const int32_t* held = block.heldBegin + (block.read - block.heldBegin) % stride;
  const ptrdiff_t frames = block.Samples() / stride;
  const ptrdiff_t heldFrames = (block.heldEnd - block.read) / stride;
  for (int c = 0; c < stride; ++c) {
    const int32_t* from = block.read + c;
    // The other channel is the reference of a stereo pair (where it is clean).
    const int32_t* reference = stride == 2 ? block.read + (1 - c) : nullptr;
    m_unpredicted.Flag(held + c, block.read + c + heldFrames * stride, from, from + frames * stride, stride, reference,
                       m_flags[static_cast<size_t>(c)]);
  }
}

int CClickFilter::ProcessBlock(const ClickFilterBlock& block, ClickSampleSink& out) {
  if (!m_ring.Allocated()) return 0;
  m_nRate = block.sampleRate > 0 ? block.sampleRate : 44100;
  if (m_bParamsChanged) {
    ComputeDerived(m_nRate);
    m_bParamsChanged = 0;
  }
  m_firstBlock = false;
  if (static_cast<uint64_t>(g_ProcessPos) > static_cast<uint64_t>(g_ProcessEnd)) m_nTotalFixed = 0;
  m_nRepaired = 0;

  const ptrdiff_t samples = block.Samples();
  FlagUnpredicted(block);
  if (!StepThroughBlock(block, m_nChannels, m_ring, out,
                        [&](int c, int32_t* x) { return StepSample(c, x, block, out); }))
    return 0;

  if (samples > 0) {
    const double ratio = static_cast<double>(m_nRepaired) / static_cast<double>(samples);
    if (ratio > 0.35) {
      m_dOffset = std::min(5 * m_dOffset, kMaxOffset);
    } else {
      m_dOffset *= 0.9;
      if (m_dOffset < 1) m_dOffset = 1;
    }
  }
  if (CanReport() && ReportDue(kReportSlot, kReportIntervalMs)) {
    m_pDialog->UpdateClickCount(m_nTotalFixed - m_nTotalReported, m_nTotalFixed);
    m_nTotalReported = m_nTotalFixed;
  }
  return 1;
}

int CClickFilter::FinishRun(const ClickFilterBlock& block, ClickSampleSink& out) {
  m_nFinishState = kFinishDone;
  if (!m_ring.Allocated()) return 1;
  const int stride = m_nChannels;
  // What each channel has not written yet: the open region and the lag, unrepaired.
  for (int c = 0; c < m_nChannels; ++c) {
    ChannelState& s = m_ch[c];
    const ptrdiff_t n = s.open ? 1 - s.E : s.L;
    const ptrdiff_t held = (block.end - block.heldBegin) / stride;
    for (ptrdiff_t i = std::min(n, held); i >= 1; --i) {
      const int32_t v = m_bKeepResidue && !m_bBypass ? 0 : block.end[-i * stride + c];
      if (!Emit(c, v, out)) return 1;
    }
    s.open = false;
    s.E = 0;
    s.L = 0;
  }
  if (m_nChannels == 2) m_ring.Drain(out);
  return 1;
}
