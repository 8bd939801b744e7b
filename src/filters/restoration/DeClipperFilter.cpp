#include "filters/restoration/DeClipperFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <new>

#include "dsp/NumericalToolkit.h"
#include "dsp/SignalPrimitives.h"
#include "platform/Globals.h"
#include "platform/Pump.h"

namespace {

constexpr int kLinearPredictionMethod = 5;
constexpr uint32_t kReportIntervalMs = 100;
constexpr int kReportSlot = 0;
// The last argument of BezierFillSamples: it shapes the curve and sets its step (1 / (span x 5)).
constexpr double kBezierTension = 3.0;

// The prediction repair: an all-pole model of the signal around the run, fitted again after each
// pass, and the run's samples chosen so that the model's prediction error over the whole stretch
// is least (samples on both sides of the run predict it, and it predicts them). Other clipped runs
// near it are unknowns of the same solve, so their flat tops teach the model nothing.
// The model's order is chosen per stretch: music's few steady partials want a short model, the
// formants and pitch of speech a long one (a fixed 40 lost 0.3 dB on music to a 16-pole repair and
// left speech 9 dB short of what a longer model gives). The order kept is the one whose prediction
// error over the stretch, at a cost of one unit of log error per coefficient, is least.
constexpr int kModelOrder = 64;  // the longest model tried
constexpr int kModelOrders[] = {16, 24, 32, 40, 48, 56, 64};
constexpr double kOrderCost = 1.0;
constexpr int kShortestStretch = 160;  // samples around a run below which no model is fitted
constexpr int kModelReach = 1024;  // samples on each side of the run that the model is fitted on
constexpr int kPasses = 4;

// Solves the symmetric positive definite band system M y = b in place (M: n rows of `band` + 1
// values, M[i][d] = entry (i, i + d)); false when it is not positive definite.
bool SolveBand(std::vector<double>& m, std::vector<double>& b, int n, int band) {
  const int w = band + 1;
  for (int i = 0; i < n; ++i) {
    for (int d = 0; d <= band && i + d < n; ++d) {
      double v = m[static_cast<size_t>(i) * w + d];
      for (int k = std::max(0, i + d - band); k < i; ++k) {
        if (i - k > band) continue;
        v -= m[static_cast<size_t>(k) * w + (i - k)] * m[static_cast<size_t>(k) * w + (i + d - k)];
      }
      if (d == 0) {
        if (!(v > 0.0)) return false;
        m[static_cast<size_t>(i) * w] = std::sqrt(v);
      } else {
        m[static_cast<size_t>(i) * w + d] = v / m[static_cast<size_t>(i) * w];
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    double v = b[i];
    for (int k = std::max(0, i - band); k < i; ++k) v -= m[static_cast<size_t>(k) * w + (i - k)] * b[k];
    b[i] = v / m[static_cast<size_t>(i) * w];
  }
  for (int i = n - 1; i >= 0; --i) {
    double v = b[i];
    for (int d = 1; d <= band && i + d < n; ++d) v -= m[static_cast<size_t>(i) * w + d] * b[i + d];
    b[i] = v / m[static_cast<size_t>(i) * w];
  }
  return true;
}

// Rebuilds the samples of x[0..n) marked unknown. A rebuilt sample that turns back inside the
// clipping level (the sign and size of its clipped value in `clipped`) is held at that level and
// counts as known from the next pass on. False when no model could be fitted.
bool RebuildFromModel(std::vector<double>& x, std::vector<char>& unknown, const std::vector<double>& clipped) {
  const int n = static_cast<int>(x.size());
  const int most = std::min(kModelOrder, n / 4);
  if (most < 2) return false;
  std::vector<double> r(most + 1), a(most + 1), c(most + 1), rc(most + 1);
  int p = most;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int k = 0; k <= most; ++k) {
      double sum = 0;
      for (int i = 0; i + k < n; ++i) sum += x[i] * x[i + k];
      r[k] = sum;
    }
    if (!(r[0] > 0.0)) return false;
    r[0] *= 1.0 + 1e-9;  // a little white noise keeps the model stable
    double error = 0;
    double best = std::numeric_limits<double>::infinity();
    p = most;
    for (int q : kModelOrders) {
      if (q > most) break;
      double e = 0;
      if (!dsp::LevinsonDurbin(r.data(), q, a.data(), &e) || !(e > 0.0)) continue;
      const double score = n * std::log(e) + kOrderCost * q;
      if (score < best) {
        best = score;
        p = q;
      }
    }
    if (!dsp::LevinsonDurbin(r.data(), p, a.data(), &error)) return false;
    // The prediction error filter 1 - sum a[k] z^-k, and its autocorrelation.
    c[0] = 1.0;
    for (int k = 1; k <= p; ++k) c[k] = -a[k];
    for (int d = 0; d <= p; ++d) {
      double sum = 0;
      for (int k = 0; k + d <= p; ++k) sum += c[k] * c[k + d];
      rc[d] = sum;
    }
    std::vector<int> u;
    for (int i = 0; i < n; ++i)
      if (unknown[i]) u.push_back(i);
    const int m = static_cast<int>(u.size());
    if (m == 0) return true;
    // Least squares over the prediction errors: the unknowns' normal equations are banded, with
    // entries rc[|i - j|] for unknowns at most p apart; the known samples go to the right side.
    std::vector<double> mat(static_cast<size_t>(m) * (p + 1), 0.0), rhs(m, 0.0);
    for (int i = 0; i < m; ++i) {
      mat[static_cast<size_t>(i) * (p + 1)] = rc[0];
      for (int d = 1; d <= p && i + d < m; ++d) {
        const int gap = u[i + d] - u[i];
        if (gap <= p) mat[static_cast<size_t>(i) * (p + 1) + d] = rc[gap];
      }
      double v = 0;
      for (int j = std::max(0, u[i] - p); j <= std::min(n - 1, u[i] + p); ++j)
        if (!unknown[j]) v -= rc[std::abs(u[i] - j)] * x[j];
      rhs[i] = v;
    }
    // The band in unknown-index space: unknowns at most p samples apart are at most p indices apart.
    if (!SolveBand(mat, rhs, m, p)) return false;
    for (int i = 0; i < m; ++i) x[u[i]] = rhs[i];
    for (int i : u) {
      const double limit = clipped[i];
      if ((limit > 0 && x[i] < limit) || (limit < 0 && x[i] > limit)) {
        x[i] = limit;
        if (pass + 1 < kPasses) unknown[i] = 0;
      }
    }
  }
  return true;
}

}  // namespace

CDeClipperFilter::CDeClipperFilter() {
  SetIdentity(kFilterType, "DeClipper", "DeClipper");
  // The dialog's defaults, so that a filter never configured by its dialog (a chain node, a batch
  // step without a "Default" preset) still declips.
  SetDefaultParams({70, 2, 0, 20, 0, 0});
}

void CDeClipperFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 10, 100);
  m_nParam[1] = std::clamp(m_nParam[1], 1, 6);
  m_nParam[3] = std::clamp(m_nParam[3], 0, 500);
  m_nParam[4] = std::clamp(m_nParam[4], 0, 1);
  m_nParam[5] = std::clamp(m_nParam[5], 0, 1);
}

bool CDeClipperFilter::StartRun(const FilterRunSpec& spec) {
  const int channels = spec.channels, sampleRate = spec.sampleRate;
  m_nChannels = channels == 2 ? 2 : 1;
  m_nRate = sampleRate > 0 ? sampleRate : 44100;
  m_ch = {};
  m_nClipsFixed = 0;
  m_nReach = m_nChannels == 2 ? 2048 : 4096;
  m_dGain = m_nParam[5] ? 0.5 : 1.0;
  try {
    for (auto& s : m_ch) s.recent.assign(static_cast<size_t>(m_nReach / m_nChannels), 0);
    m_work.assign(static_cast<size_t>(m_nReach) * 2 + kMaxRun + 16, 0);
    m_ring.Reset();
  } catch (const std::bad_alloc&) {
    m_ring.Release();
    return 0;
  }
  m_nFinishState = 0;
  m_bParamsChanged = 1;
  return 1;
}

void CDeClipperFilter::ComputeDerived(int32_t clipMax) {
  m_nClipMax = clipMax > 0 ? clipMax : 8388607;
  m_nLevel = static_cast<int32_t>(m_nParam[0] / 100.0 * m_nClipMax);
  m_nStrength = m_nParam[1];
  m_nSlope = static_cast<int32_t>(static_cast<int64_t>(m_nParam[3]) * m_nClipMax / 50000);
  m_bBezier = m_nParam[4] != 0;
  m_dGain = m_nParam[5] ? 0.5 : 1.0;
}

int CDeClipperFilter::PeakPercent() const {
  const double m = m_nChannels == 1 ? m_ch[0].peak : std::trunc((m_ch[0].peak + m_ch[1].peak) / 2);
  return static_cast<int>(m * 100 / m_nClipMax);
}

bool CDeClipperFilter::Emit(int c, int64_t value, int64_t residue, ClickSampleSink& out) {
  ChannelState& s = m_ch[c];
  const int32_t repaired = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  s.recent[static_cast<size_t>(s.recentCount % static_cast<int64_t>(s.recent.size()))] = repaired;
  ++s.recentCount;
  const bool keepResidue = m_bKeepResidue && !m_bBypass;
  const int32_t v = keepResidue ? static_cast<int32_t>(std::clamp<int64_t>(residue, INT32_MIN, INT32_MAX)) : repaired;
  if (m_nChannels == 1) return out.WriteSample(v) != 0;
  m_ring.Put(c, v);
  return true;
}

ptrdiff_t CDeClipperFilter::RepairRun(int c, const int32_t* x, const ClickFilterBlock& block) {
  ChannelState& s = m_ch[c];
  const int ch = m_nChannels;
  // The channel's context: its last output samples (earlier repairs included), the held run, and
  // the input from the current sample on, all on the gain-scaled level.
  const int32_t* last = block.ContextEnd(const_cast<int32_t*>(x), m_nReach);
  const ptrdiff_t after = (last - x) / ch;
  const int64_t size = static_cast<int64_t>(s.recent.size());
  const ptrdiff_t before = static_cast<ptrdiff_t>(std::min(s.recentCount, size));
  const ptrdiff_t i0 = before + s.run;
  const ptrdiff_t len = i0 + after;
  if (after <= 0 || before < 1 || static_cast<size_t>(len) > m_work.size()) return -1;
  for (ptrdiff_t i = 0; i < before; ++i) m_work[i] = s.recent[static_cast<size_t>((s.recentCount - before + i) % size)];
  for (int32_t j = 0; j < s.run; ++j) m_work[before + j] = s.held[j];
  for (ptrdiff_t i = 0; i < after; ++i)
    m_work[i0 + i] = static_cast<int32_t>(std::clamp<int64_t>(Scaled(x[i * ch]), INT32_MIN, INT32_MAX));

  // The gap is the run itself; the unclipped samples on both sides are its anchors.
  int32_t* w = m_work.data();
  const int strength = m_nStrength;
  const ptrdiff_t left = i0 - s.run - 1;
  if (m_bBezier && left - strength >= 0 && i0 + strength < len) {
    dsp::BezierFillSamples(static_cast<int32_t>(left - strength), w[left - strength], static_cast<int32_t>(left),
                           w[left], static_cast<int32_t>(i0), w[i0], static_cast<int32_t>(i0 + strength),
                           w[i0 + strength], w, kBezierTension);
    const int32_t lo = g_FullScaleMin.load(), hi = g_FullScaleMax.load();
    for (ptrdiff_t i = left + 1; i < i0; ++i) w[i] = std::clamp(w[i], lo, hi);
  } else if (!RebuildRunFromModel(w, len, i0, s.run) &&
             RepairClickGap(kLinearPredictionMethod, w, w + len, w + i0 - s.run, w + i0, false, m_nRate) == 0) {
    return -1;
  }
  // The signal under a clipped run went at least as far as the clipped value, so a repair that
  // turns back inside it (prediction from a context full of other clipped peaks does) keeps the
  // clipped value: a repair never leaves a sample further from the original than the clipping did.
  for (int32_t j = 0; j < s.run; ++j) {
    int32_t& r = w[i0 - s.run + j];
    const int32_t held = s.held[j];
    if ((held > 0 && r < held) || (held < 0 && r > held)) r = held;
  }
  return i0;
}

bool CDeClipperFilter::RebuildRunFromModel(int32_t* w, ptrdiff_t len, ptrdiff_t i0, int32_t run) const {
  const ptrdiff_t from = std::max<ptrdiff_t>(0, i0 - run - kModelReach);
  const ptrdiff_t to = std::min<ptrdiff_t>(len, i0 + kModelReach);
  const int n = static_cast<int>(to - from);
  if (n < kShortestStretch) return false;
  std::vector<double> x(static_cast<size_t>(n)), clipped(static_cast<size_t>(n), 0.0);
  std::vector<char> unknown(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) x[i] = w[from + i];
  auto mark = [&](int i) {
    unknown[i] = 1;
    clipped[i] = x[i];
  };
  for (ptrdiff_t i = i0 - run; i < i0; ++i) mark(static_cast<int>(i - from));
  // The clipped runs ahead of this one (the ones behind are repaired already), as the detector
  // sees them: above the level and flat against a neighbour.
  for (int i = static_cast<int>(i0 - from) + 1; i + kModelOrder < n; ++i) {
    const bool flat = std::llabs(static_cast<int64_t>(x[i] - x[i - 1])) <= m_nSlope ||
                      std::llabs(static_cast<int64_t>(x[i + 1] - x[i])) <= m_nSlope;
    if (std::fabs(x[i]) > m_nLevel && flat) mark(i);
  }
  if (!RebuildFromModel(x, unknown, clipped)) return false;
  for (ptrdiff_t i = i0 - run; i < i0; ++i) w[i] = dsp::ClampTo24Bit(x[static_cast<size_t>(i - from)]);
  return true;
}

bool CDeClipperFilter::StepSample(int c, const int32_t* x, const ClickFilterBlock& block, ClickSampleSink& out) {
  ChannelState& s = m_ch[c];
  const int ch = m_nChannels;
  const int64_t v = Scaled(x[0]);
  const bool leftAlone = ch == 2 && (c == 0 ? m_bRightOnly : m_bLeftOnly);

  // Writes the held run unchanged, then the current sample.
  auto releaseHeld = [&]() {
    for (int32_t j = 0; j < s.run; ++j)
      if (!Emit(c, s.held[j], 0, out)) return false;
    s.run = 0;
    return true;
  };

  s.peak = std::max(s.peak, static_cast<double>(v < 0 ? -v : v));
  if (m_bBypass || leftAlone) {
    if (!releaseHeld()) return false;
    s.prev = v;
    return Emit(c, v, 0, out);
  }

  // Flat: the previous sample lies within the slope tolerance of the current one or of the
  // channel's samples two steps away (only those the block loop holds).
  auto near = [&](int64_t other) { return std::llabs(s.prev - other) <= m_nSlope; };
  bool flat = near(v);
  if (!flat && x + 2 * ch < block.heldEnd) flat = near(Scaled(x[2 * ch]));
  if (!flat && x - 2 * ch >= block.heldBegin) flat = near(Scaled(x[-2 * ch]));
  // The first sample of a flat top is as clipped as the rest: it lies flat against the next one.
  // Written as it came, it pinned the predicted peak to the clipping level at its rising edge. (The
  // curve repair starts its curve from the sample before the run and keeps its runs as they were.)
  if (!flat && !m_bBezier && x + ch < block.heldEnd) flat = std::llabs(v - Scaled(x[ch])) <= m_nSlope;
  const bool clipped = std::llabs(v) > m_nLevel && flat && s.run < kMaxRun;
  if (clipped) {
    s.held[s.run++] = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    s.prev = v;
    return true;
  }
  if (s.run >= kMinRun) {
    const ptrdiff_t i0 = RepairRun(c, x, block);
    if (i0 >= 0) {
      ++m_nClipsFixed;
      for (int32_t j = 0; j < s.run; ++j) {
        const int64_t repaired = m_work[i0 - s.run + j];
        if (!Emit(c, repaired, s.held[j] - repaired, out)) return false;
      }
      s.run = 0;
    }
  }
  if (!releaseHeld()) return false;
  s.prev = v;
  return Emit(c, v, 0, out);
}

int CDeClipperFilter::ProcessBlock(const ClickFilterBlock& block, ClickSampleSink& out) {
  if (!m_ring.Allocated()) return 0;
  if (m_bParamsChanged) {
    ComputeDerived(block.clipMax);
    m_bParamsChanged = 0;
  }
  if (block.sampleRate > 0) m_nRate = block.sampleRate;
  if (!StepThroughBlock(block, m_nChannels, m_ring, out,
                        [&](int c, const int32_t* x) { return StepSample(c, x, block, out); }))
    return 0;
  if (m_pDialog && m_pDialog->IsWindowAlive()) {
    if (ReportDue(kReportSlot, kReportIntervalMs)) m_pDialog->ShowClipCount(m_nClipsFixed, PeakPercent());
    platform::PumpMessages();
  }
  return 1;
}

int CDeClipperFilter::FinishRun(const ClickFilterBlock& /*block*/, ClickSampleSink& out) {
  m_nFinishState = kFinishDone;
  if (!m_ring.Allocated()) return 1;
  for (int c = 0; c < m_nChannels; ++c) {
    ChannelState& s = m_ch[c];
    for (int32_t j = 0; j < s.run; ++j)
      if (!Emit(c, s.held[j], 0, out)) return 0;
    s.run = 0;
  }
  if (m_nChannels == 2 && !m_ring.Drain(out)) return 0;
  return 1;
}
