#include "filters/restoration/ImpulseEvidence.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dsp/NumericalToolkit.h"

namespace {

// The residual level below which a context counts as digital silence (24-bit units).
constexpr double kResidualFloor = 2.0;
// Samples of the core below the core factor that may sit between two that are above it.
constexpr long kCoreBridge = 2;
// The context's level is measured again without the errors above this many times it.
constexpr double kOutlierFactor = 6.0;
constexpr int kOutlierPasses = 3;
// The free-running model's stray over the context is measured from a start every this many
// samples, up to this far, where at least this many starts reach.
constexpr int kFreeRunStartStep = 4;
constexpr int kFreeRunHorizon = 64;
constexpr int kFreeRunMinStarts = 8;

// The prediction error of y[n] from the m samples before it.
double PredictionError(const std::vector<double>& y, const std::vector<double>& d, int m, int n) {
  double p = 0;
  for (int k = 1; k <= m; ++k) p += d[static_cast<size_t>(k)] * y[static_cast<size_t>(n - k)];
  return y[static_cast<size_t>(n)] - p;
}

// A side's fitted model and its context's prediction error level. The last of each side is kept
// with the context it came from: a detector that looks at a run again, or at the next run from the
// same edge, finds that side already fitted (the fit is most of the cost of the measuring).
struct SideModel {
  std::vector<double> context;  // the samples the model was fitted on, in the order read
  std::vector<double> d;        // d[1 .. m]
  int m = 0;
  double sigma = 0;
  bool valid = false;  // false: too little context to fit a model (it predicts nothing)
};

// Burg's all-pole fit of y[0 .. n) into d[1 .. m], with the arithmetic of dsp::ComputeLpcCoefficients
// (the same sums in the same order, so the same model), but without allocating and with each
// order's reflection sums gathered in the pass that updates the errors of the order before: the
// fit runs for every run a detector nominates, so this is most of what the measuring costs.
bool FitBurg(const std::vector<double>& y, int n, int m, std::vector<double>& d) {
  thread_local std::vector<double> wk1, wk2, wkm;
  wk1.resize(static_cast<size_t>(n) + 1);
  wk2.resize(static_cast<size_t>(n) + 1);
  wkm.resize(static_cast<size_t>(m) + 1);
  d.assign(static_cast<size_t>(m) + 1, 0.0);
  double* a = wk1.data();
  double* b = wk2.data();
  double* w = wkm.data();
  // Forward errors a[1 .. n-1] and backward errors b[1 .. n-1] of order 0.
  for (int j = 1; j <= n - 1; ++j) {
    a[j] = y[static_cast<size_t>(j - 1)];
    b[j] = y[static_cast<size_t>(j)];
  }
  double num = 0.0, denom = 0.0;
  for (int j = 1; j <= n - 1; ++j) {
    num += a[j] * b[j];
    denom += a[j] * a[j] + b[j] * b[j];
  }
  for (int k = 1; k <= m; ++k) {
    if (denom == 0.0) denom = 0.0001;
    d[static_cast<size_t>(k)] = 2.0 * num / denom;
    for (int i = 1; i <= k - 1; ++i) d[static_cast<size_t>(i)] = w[i] - d[static_cast<size_t>(k)] * w[k - i];
    if (k == m) break;
    for (int i = 1; i <= k; ++i) w[i] = d[static_cast<size_t>(i)];
    const double c = w[k];
    num = 0.0;
    denom = 0.0;
    for (int j = 1; j <= n - k - 1; ++j) {
      a[j] -= c * b[j];
      b[j] = b[j + 1] - c * a[j + 1];
      num += a[j] * b[j];
      denom += a[j] * a[j] + b[j] * b[j];
    }
  }
  return true;
}

// The prediction errors of y[from .. to) from the m samples before each, four at a time (each sum
// in the order PredictionError takes it).
void PredictionErrors(const std::vector<double>& y, const std::vector<double>& d, int m, int from, int to,
                      std::vector<double>& squares) {
  int n = from;
  for (; n + 4 <= to; n += 4) {
    double p0 = 0, p1 = 0, p2 = 0, p3 = 0;
    const double* x = y.data() + n;
    for (int k = 1; k <= m; ++k) {
      const double c = d[static_cast<size_t>(k)];
      p0 += c * x[-k];
      p1 += c * x[1 - k];
      p2 += c * x[2 - k];
      p3 += c * x[3 - k];
    }
    const double e0 = x[0] - p0, e1 = x[1] - p1, e2 = x[2] - p2, e3 = x[3] - p3;
    squares.push_back(e0 * e0);
    squares.push_back(e1 * e1);
    squares.push_back(e2 * e2);
    squares.push_back(e3 * e3);
  }
  for (; n < to; ++n) {
    const double e = PredictionError(y, d, m, n);
    squares.push_back(e * e);
  }
}

// Fits the all-pole model on y[0 .. contextLength) and measures the context's own prediction error
// level, or takes both from `cache` when it was fitted on the same samples.
const SideModel& FitSide(const std::vector<double>& y, int contextLength, int order, SideModel& cache) {
  const int m = std::min(order, contextLength / 4);
  if (cache.m == m && cache.context.size() == static_cast<size_t>(contextLength) &&
      std::equal(cache.context.begin(), cache.context.end(), y.begin()))
    return cache;
  cache.context.assign(y.begin(), y.begin() + contextLength);
  cache.m = m;
  cache.valid = false;
  if (m < 2) return cache;
  if (!FitBurg(y, contextLength, m, cache.d)) return cache;
  // The context's own prediction error level, without the outliers other damage near the run
  // leaves in it (a click before a scratch must not hide the scratch).
  thread_local std::vector<double> contextError;
  contextError.clear();
  PredictionErrors(y, cache.d, m, m, contextLength, contextError);
  double sigma = 0;
  double limit = std::numeric_limits<double>::infinity();
  for (int pass = 0; pass < kOutlierPasses; ++pass) {
    double sum = 0;
    int count = 0;
    for (double e2 : contextError)
      if (e2 <= limit) {
        sum += e2;
        ++count;
      }
    sigma = std::max(std::sqrt(sum / std::max(count, 1)), kResidualFloor);
    limit = kOutlierFactor * kOutlierFactor * sigma * sigma;
  }
  cache.sigma = sigma;
  cache.valid = true;
  return cache;
}

// One side: y[0 .. contextLength) is the context in the order it is read towards the run, then the
// run's samples follow. The all-pole model is fitted on the context; the prediction error runs on
// through the run with the run's own samples as history. Returns, for every sample of the run in
// the order read, its prediction error over the RMS prediction error of the context; a side with
// too little context to fit a model returns an empty vector (it predicts nothing).
//
// With `freeRun` the model runs on through the run on its own predictions instead of the run's
// samples, and each error is measured against the spread such a prediction has that far from the
// context (the context's level times the root of the summed squares of the model's impulse
// response so far): a smooth bump, which its own samples would predict once it has set off, stands
// out over its whole width, while programme stays within the spread.
std::vector<double> OneSide(const std::vector<double>& y, int contextLength, int order, SideModel& cache,
                            bool freeRun = false) {
  const int runLength = static_cast<int>(y.size()) - contextLength;
  if (runLength <= 0) return {};
  const SideModel& model = FitSide(y, contextLength, order, cache);
  if (!model.valid) return {};
  std::vector<double> score(static_cast<size_t>(runLength));
  if (freeRun) {
    thread_local std::vector<double> own, h, drift;
    thread_local std::vector<int> drifts;
    const int m = model.m;
    // How far the model running free strays from the context itself, by how far it has run: the
    // spread of programme whose innovations are not white (the glottal pulses of a voice, a drum's
    // hits) is wider than the model's own figure says.
    const int horizon = std::min(runLength, kFreeRunHorizon);
    drift.assign(static_cast<size_t>(horizon), 0.0);
    drifts.assign(static_cast<size_t>(horizon), 0);
    for (int start = m; start + 1 < contextLength; start += kFreeRunStartStep) {
      own.assign(y.begin() + (start - m), y.begin() + start);
      for (int n = 0; n < horizon && start + n < contextLength; ++n) {
        double p = 0;
        for (int k = 1; k <= m; ++k) p += model.d[static_cast<size_t>(k)] * own[static_cast<size_t>(m + n - k)];
        own.push_back(p);
        const double e = y[static_cast<size_t>(start + n)] - p;
        drift[static_cast<size_t>(n)] += e * e;
        ++drifts[static_cast<size_t>(n)];
      }
    }
    own.assign(y.begin(), y.begin() + contextLength);
    h.assign(static_cast<size_t>(runLength), 0.0);
    double spread = 0, strays = 0;
    for (int n = 0; n < runLength; ++n) {
      double p = 0, hn = n == 0 ? 1.0 : 0.0;
      for (int k = 1; k <= m; ++k) {
        p += model.d[static_cast<size_t>(k)] * own[static_cast<size_t>(contextLength + n - k)];
        if (n - k >= 0) hn += model.d[static_cast<size_t>(k)] * h[static_cast<size_t>(n - k)];
      }
      h[static_cast<size_t>(n)] = hn;
      spread += hn * hn;
      // Past the horizon, or where the context is too short to tell, the last figure holds.
      if (n < horizon && drifts[static_cast<size_t>(n)] >= kFreeRunMinStarts)
        strays = std::sqrt(drift[static_cast<size_t>(n)] / drifts[static_cast<size_t>(n)]);
      own.push_back(p);
      score[static_cast<size_t>(n)] = std::fabs(y[static_cast<size_t>(contextLength + n)] - p) /
                                      std::max(model.sigma * std::sqrt(spread), strays);
    }
    return score;
  }
  for (int n = 0; n < runLength; ++n)
    score[static_cast<size_t>(n)] = std::fabs(PredictionError(y, model.d, model.m, contextLength + n)) / model.sigma;
  return score;
}

// The two sides' last models, per thread (filters of a chain may run on several threads).
struct SideModels {
  SideModel before, after;
};
SideModels& LastModels() {
  thread_local SideModels models;
  return models;
}

// MeasureImpulseEvidence, or (decideAt > 0) only as far as needed to tell whether the peak reaches
// decideAt: when the side before the run predicts every sample of it below decideAt, the smaller
// of the two sides' scores cannot reach it, the side after is not fitted, and only `below` is set.
// The core grows from the peak over the samples scoring above `edgeFactor` and `edgeShare` of the peak.
ImpulseEvidence Measure(const int32_t* dataStart, const int32_t* dataEnd, const int32_t* gapStart,
                        const int32_t* gapEnd, int stride, int context, int order, double decideAt, bool& below,
                        double edgeFactor = kImpulseCoreFactor, bool freeRun = false, double edgeShare = 0.0) {
  below = false;
  ImpulseEvidence result;
  if (!dataStart || !dataEnd || !gapStart || !gapEnd || stride < 1 || gapEnd <= gapStart) return result;
  const long n = (gapEnd - gapStart + stride - 1) / stride;
  const long before = std::min<long>(context, (gapStart - dataStart) / stride);
  const long after = std::min<long>(context, (dataEnd - gapEnd + stride - 1) / stride);
  auto at = [&](const int32_t* base, long k) { return static_cast<double>(base[k * stride]); };
  SideModels& models = LastModels();

  std::vector<double> y;
  y.reserve(static_cast<size_t>(std::max(before, after) + n));
  for (long k = -before; k < 0; ++k) y.push_back(at(gapStart, k));
  for (long k = 0; k < n; ++k) y.push_back(at(gapStart, k));
  const std::vector<double> forward = OneSide(y, static_cast<int>(before), order, models.before, freeRun);
  if (decideAt > 0 && !forward.empty() &&
      std::all_of(forward.begin(), forward.end(), [decideAt](double f) { return f < decideAt; })) {
    below = true;
    return result;
  }

  y.clear();
  for (long k = after - 1; k >= 0; --k) y.push_back(at(gapEnd, k));
  for (long k = n - 1; k >= 0; --k) y.push_back(at(gapStart, k));
  const std::vector<double> backward = OneSide(y, static_cast<int>(after), order, models.after, freeRun);
  // A sample is as unpredictable as the better of the two sides finds it; a side without a model
  // finds every sample unpredictable.
  std::vector<double> score(static_cast<size_t>(n));
  constexpr double kUnpredicted = 1e9;
  double sum = 0;
  long peakAt = 0;
  for (long k = 0; k < n; ++k) {
    const double f = forward.empty() ? kUnpredicted : forward[static_cast<size_t>(k)];
    const double b = backward.empty() ? kUnpredicted : backward[static_cast<size_t>(n - 1 - k)];
    score[static_cast<size_t>(k)] = std::min(f, b);
    sum += score[static_cast<size_t>(k)] * score[static_cast<size_t>(k)];
    if (score[static_cast<size_t>(k)] > score[static_cast<size_t>(peakAt)]) peakAt = k;
  }
  result.peak = score[static_cast<size_t>(peakAt)];
  result.rms = std::sqrt(sum / static_cast<double>(n));
  if (result.peak <= kImpulseCoreFactor) return result;
  // The core: the samples above the factor (and the share of the peak) around it, across short dips.
  edgeFactor = std::max(edgeFactor, edgeShare * result.peak);
  auto grow = [&](long from, long step) {
    long edge = from;
    for (long k = from + step, dip = 0; k >= 0 && k < n && dip <= kCoreBridge; k += step) {
      if (score[static_cast<size_t>(k)] > edgeFactor) {
        edge = k;
        dip = 0;
      } else {
        ++dip;
      }
    }
    return edge;
  };
  result.first = grow(peakAt, -1);
  result.last = grow(peakAt, 1);
  return result;
}

}  // namespace

ImpulseEvidence MeasureImpulseEvidence(const int32_t* dataStart, const int32_t* dataEnd, const int32_t* gapStart,
                                       const int32_t* gapEnd, int stride, int context, int order) {
  bool below = false;
  return Measure(dataStart, dataEnd, gapStart, gapEnd, stride, context, order, 0.0, below);
}

bool ConfirmClickCore(const int32_t* dataStart, const int32_t* dataEnd, const int32_t* gapStart, const int32_t* gapEnd,
                      int stride, long minimum, long& first, long& last, double threshold) {
  bool below = false;
  const ImpulseEvidence evidence = Measure(dataStart, dataEnd, gapStart, gapEnd, stride, 256, 16, threshold, below);
  if (below || stride < 1) return false;
  return ClickCoreToRepair(evidence, (gapEnd - gapStart + stride - 1) / stride, minimum, first, last, threshold);
}

// A bump confirmed only by the free-running models must stand out this many times the threshold:
// the rough onsets of a voice stray from a model fitted before them further than any context shows.
constexpr double kFreeRunFactor = 4.0;
// A free-running model drifts from programme the further it runs: its core grows only over the
// samples that score at least this fraction of its peak, and a core wider than any click the
// filter is for is that drift, not a bump.
constexpr double kFreeRunEdgeShare = 0.25;
constexpr long kWidestBump = 48;

bool ConfirmClickSpan(const int32_t* dataStart, const int32_t* dataEnd, const int32_t* gapStart, const int32_t* gapEnd,
                      int stride, long minimum, long& first, long& last, double threshold) {
  if (stride < 1) return false;
  const long runLength = (gapEnd - gapStart + stride - 1) / stride;
  auto width = [](long from, long to) { return to - from + 1; };
  bool below = false;
  long ownFirst = 0, ownLast = -1, runFirst = 0, runLast = -1;
  const ImpulseEvidence own = Measure(dataStart, dataEnd, gapStart, gapEnd, stride, 256, 16, threshold, below);
  const bool byOwn = !below && ClickCoreToRepair(own, runLength, minimum, ownFirst, ownLast, threshold);
  // The same sides' models running free through the run (the models are the ones just fitted).
  const ImpulseEvidence run = Measure(dataStart, dataEnd, gapStart, gapEnd, stride, 256, 16, 0.0, below,
                                      kImpulseCoreFactor, true, kFreeRunEdgeShare);
  bool byRun = ClickCoreToRepair(run, runLength, minimum, runFirst, runLast, kFreeRunFactor * threshold) &&
               width(runFirst, runLast) <= kWidestBump;
  if (byRun && byOwn && width(std::min(ownFirst, runFirst), std::max(ownLast, runLast)) > kWidestBump) byRun = false;
  if (!byOwn && !byRun) return false;
  first = byOwn && byRun ? std::min(ownFirst, runFirst) : byOwn ? ownFirst : runFirst;
  last = byOwn && byRun ? std::max(ownLast, runLast) : byOwn ? ownLast : runLast;
  if (byRun) {
    // One sample more on each side, where the run holds it: a bump's edges.
    first = std::max(0L, first - 1);
    last = std::min(runLength - 1, last + 1);
  }
  return true;
}

namespace {

// The RMS of the values, measured again without those above kOutlierFactor times it; entries
// where `skip` is set are left out.
double RobustLevel(const std::vector<double>& e, size_t from, const std::vector<uint8_t>* skip = nullptr) {
  double sigma = 0;
  double limit = std::numeric_limits<double>::infinity();
  for (int pass = 0; pass < kOutlierPasses; ++pass) {
    double sum = 0;
    int count = 0;
    for (size_t k = from; k < e.size(); ++k)
      if (e[k] * e[k] <= limit && !(skip && (*skip)[k])) {
        sum += e[k] * e[k];
        ++count;
      }
    sigma = std::max(std::sqrt(sum / std::max(count, 1)), kResidualFloor);
    limit = kOutlierFactor * kOutlierFactor * sigma * sigma;
  }
  return sigma;
}

// Forward prediction errors of y[m ..) by an all-pole model of order m fitted on y itself
// (e[0 .. m) = 0); false when y is too short for a model.
bool ModelErrors(const std::vector<double>& y, int order, std::vector<double>& d, std::vector<double>& e, int& m) {
  const int n = static_cast<int>(y.size());
  m = std::min(order, n / 4);
  if (m < 2) return false;
  FitBurg(y, n, m, d);
  e.assign(static_cast<size_t>(n), 0.0);
  for (int k = m; k < n; ++k) e[static_cast<size_t>(k)] = PredictionError(y, d, m, k);
  return true;
}

// ModelErrors and the errors' level, robust to the clicks in y: a loud click would otherwise make
// the model its own (a smooth bump far above the programme is predicted well by a model fitted on
// it). When the first fit finds samples beyond `factor` times the level, they and their
// surroundings (four samples before, `bridge` after: a click may go on unflagged that long) are drawn over by
// straight lines, the model is fitted again on that, and y's errors are taken with it.
bool RobustErrors(const std::vector<double>& y, int order, double factor, int bridge, std::vector<double>& d,
                  std::vector<double>& e, int& m, double& sigma) {
  if (!ModelErrors(y, order, d, e, m)) return false;
  sigma = RobustLevel(e, static_cast<size_t>(m));
  const long n = static_cast<long>(y.size());
  thread_local std::vector<uint8_t> mask;
  mask.assign(static_cast<size_t>(n), 0);
  bool any = false;
  long previous = -1;
  constexpr long kMargin = 4;
  for (long k = m; k < n; ++k) {
    if (std::fabs(e[static_cast<size_t>(k)]) <= factor * sigma) continue;
    any = true;
    const long from = previous >= 0 && k - previous <= bridge ? previous : std::max(0L, k - kMargin);
    std::fill(mask.begin() + from, mask.begin() + std::min(n, k + bridge + 1), static_cast<uint8_t>(1));
    previous = k;
  }
  if (!any) return true;
  thread_local std::vector<double> patched;
  patched = y;
  for (long k = 0; k < n;) {
    if (!mask[static_cast<size_t>(k)]) {
      ++k;
      continue;
    }
    long end = k;
    while (end < n && mask[static_cast<size_t>(end)]) ++end;
    const double a = k > 0 ? y[static_cast<size_t>(k - 1)] : (end < n ? y[static_cast<size_t>(end)] : 0.0);
    const double b = end < n ? y[static_cast<size_t>(end)] : a;
    for (long j = k; j < end; ++j) patched[static_cast<size_t>(j)] = a + (b - a) * (j - k + 1) / (end - k + 1);
    k = end;
  }
  thread_local std::vector<double> unused;
  int m2 = 0;
  if (!ModelErrors(patched, order, d, unused, m2)) return true;
  m = m2;
  e.assign(static_cast<size_t>(n), 0.0);
  for (long k = m; k < n; ++k) e[static_cast<size_t>(k)] = PredictionError(y, d, m, static_cast<int>(k));
  sigma = RobustLevel(e, static_cast<size_t>(m));
  return true;
}

}  // namespace

void UnpredictedSampleDetector::Flag(const int32_t* dataStart, const int32_t* dataEnd, const int32_t* from,
                                     const int32_t* to, int stride, const int32_t* reference,
                                     std::vector<uint8_t>& flags) {
  flags.clear();
  if (!dataStart || !dataEnd || !from || !to || stride < 1 || to <= from || from < dataStart) return;
  const long n = (to - from + stride - 1) / stride;
  flags.assign(static_cast<size_t>(n), 0);
  const long before = (from - dataStart) / stride;
  const long avail = (dataEnd - from + stride - 1) / stride;  // frames from `from` on
  const long hop = std::max(16, span / 4);
  for (long s0 = 0; s0 < n; s0 += hop) {
    const long s1 = std::min(n, s0 + hop);
    long w0 = std::max(-before, s0 + hop / 2 - span / 2);
    const long w1 = std::min(avail, w0 + span);
    w0 = std::max(-before, std::min(w0, w1 - span));
    m_y.clear();
    for (long k = w0; k < w1; ++k) m_y.push_back(static_cast<double>(from[k * stride]));
    int m = 0;
    double sigma = 0;
    if (!RobustErrors(m_y, order, factor, bridge, m_d, m_e, m, sigma)) continue;
    // Where the channel's own error is enough to tell.
    for (long f = s0; f < s1; ++f) {
      const size_t k = static_cast<size_t>(f - w0);
      if (k >= static_cast<size_t>(m) && std::fabs(m_e[k]) > factor * sigma) flags[static_cast<size_t>(f)] = 1;
    }
    if (!reference) continue;
    m_r.clear();
    for (long k = w0; k < w1; ++k) m_r.push_back(static_cast<double>(reference[k * stride]));
    // The reference goes through the channel's own model: what the two share then leaves the
    // same error in both, whatever its colour, and cancels.
    m_er.assign(m_r.size(), 0.0);
    for (size_t k = static_cast<size_t>(m); k < m_r.size(); ++k)
      m_er[k] = PredictionError(m_r, m_d, m, static_cast<int>(k));
    const double sigmaRef = RobustLevel(m_er, static_cast<size_t>(m));
    const size_t k0 = static_cast<size_t>(m);
    // The share of the reference's error in the channel's, from the samples where neither stands out.
    m_out.assign(m_e.size(), 0);
    double cross = 0, power = 0;
    for (size_t k = k0; k < m_e.size(); ++k) {
      const bool outlier = std::fabs(m_e[k]) > factor * sigma || std::fabs(m_er[k]) > factor * sigmaRef;
      m_out[k] = outlier ? 1 : 0;
      if (outlier) continue;
      cross += m_e[k] * m_er[k];
      power += m_er[k] * m_er[k];
    }
    if (power <= 0) continue;
    const double share = cross / power;
    // The shared part taken away, a click on either channel shows in what is left (on the other
    // with the share's sign and size); it belongs to this channel when its error around it is
    // larger than the part the reference's error explains (a click on the reference makes that
    // part the larger).
    m_q.resize(m_e.size());
    for (size_t k = 0; k < m_e.size(); ++k) m_q[k] = k < k0 ? 0.0 : m_e[k] - share * m_er[k];
    const double sigmaLeft = RobustLevel(m_q, k0, &m_out);
    constexpr long kAround = 3;
    for (long f = s0; f < s1; ++f) {
      const size_t k = static_cast<size_t>(f - w0);
      if (k < k0 || std::fabs(m_er[k]) > factor * sigmaRef || std::fabs(m_q[k]) <= factor * sigmaLeft) continue;
      double own = 0, other = 0;
      for (size_t j = std::max(k0, k - std::min<size_t>(k, kAround)); j <= std::min(m_e.size() - 1, k + kAround); ++j) {
        own += m_e[j] * m_e[j];
        other += share * share * m_er[j] * m_er[j];
      }
      if (own > other) flags[static_cast<size_t>(f)] = 1;
    }
  }
  // A smooth click is unpredicted where it sets off and where it comes back, less so in between:
  // flags close enough to be one click flag everything between them.
  long previous = -1;
  for (long f = 0; f < n; ++f) {
    if (!flags[static_cast<size_t>(f)]) continue;
    if (previous >= 0 && f - previous <= bridge)
      std::fill(flags.begin() + previous + 1, flags.begin() + f, static_cast<uint8_t>(1));
    previous = f;
  }
}

bool ClickCoreToRepair(const ImpulseEvidence& evidence, long runLength, long minimum, long& first, long& last,
                       double threshold) {
  if (evidence.peak < threshold || evidence.first > evidence.last) return false;
  first = evidence.first;
  last = evidence.last;
  while (last - first + 1 < minimum && (first > 0 || last < runLength - 1)) {
    if (first > 0) --first;
    if (last - first + 1 < minimum && last < runLength - 1) ++last;
  }
  return true;
}
