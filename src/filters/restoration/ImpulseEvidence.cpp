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

// One side: y[0 .. contextLength) is the context in the order it is read towards the run, then the
// run's samples follow. The all-pole model is fitted on the context; the prediction error runs on
// through the run with the run's own samples as history. Returns, for every sample of the run in
// the order read, its prediction error over the RMS prediction error of the context; a side with
// too little context to fit a model returns an empty vector (it predicts nothing).
std::vector<double> OneSide(const std::vector<double>& y, int contextLength, int order) {
  const int runLength = static_cast<int>(y.size()) - contextLength;
  const int m = std::min(order, contextLength / 4);
  if (runLength <= 0 || m < 2) return {};
  std::vector<double> data(static_cast<size_t>(contextLength) + 1), d(static_cast<size_t>(m) + 1);
  for (int i = 0; i < contextLength; ++i) data[static_cast<size_t>(i) + 1] = y[static_cast<size_t>(i)];
  double xms = 0;
  if (!dsp::ComputeLpcCoefficients(data.data(), contextLength, m, &xms, d.data())) return {};
  auto error = [&](int n) {
    double p = 0;
    for (int k = 1; k <= m; ++k) p += d[static_cast<size_t>(k)] * y[static_cast<size_t>(n - k)];
    return y[static_cast<size_t>(n)] - p;
  };
  // The context's own prediction error level, without the outliers other damage near the run
  // leaves in it (a click before a scratch must not hide the scratch).
  std::vector<double> contextError;
  contextError.reserve(static_cast<size_t>(contextLength - m));
  for (int n = m; n < contextLength; ++n) contextError.push_back(error(n) * error(n));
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
  std::vector<double> score(static_cast<size_t>(runLength));
  for (int n = 0; n < runLength; ++n) score[static_cast<size_t>(n)] = std::fabs(error(contextLength + n)) / sigma;
  return score;
}

}  // namespace

ImpulseEvidence MeasureImpulseEvidence(const int32_t* dataStart, const int32_t* dataEnd, const int32_t* gapStart,
                                       const int32_t* gapEnd, int stride, int context, int order) {
  ImpulseEvidence result;
  if (!dataStart || !dataEnd || !gapStart || !gapEnd || stride < 1 || gapEnd <= gapStart) return result;
  const long n = (gapEnd - gapStart + stride - 1) / stride;
  const long before = std::min<long>(context, (gapStart - dataStart) / stride);
  const long after = std::min<long>(context, (dataEnd - gapEnd + stride - 1) / stride);
  auto at = [&](const int32_t* base, long k) { return static_cast<double>(base[k * stride]); };

  std::vector<double> y;
  y.reserve(static_cast<size_t>(std::max(before, after) + n));
  for (long k = -before; k < 0; ++k) y.push_back(at(gapStart, k));
  for (long k = 0; k < n; ++k) y.push_back(at(gapStart, k));
  const std::vector<double> forward = OneSide(y, static_cast<int>(before), order);

  y.clear();
  for (long k = after - 1; k >= 0; --k) y.push_back(at(gapEnd, k));
  for (long k = n - 1; k >= 0; --k) y.push_back(at(gapStart, k));
  const std::vector<double> backward = OneSide(y, static_cast<int>(after), order);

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
  // The core: the samples above the factor around the peak, across short dips.
  auto grow = [&](long from, long step) {
    long edge = from;
    for (long k = from + step, dip = 0; k >= 0 && k < n && dip <= kCoreBridge; k += step) {
      if (score[static_cast<size_t>(k)] > kImpulseCoreFactor) {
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
