#include "filters/restoration/GapInterpolation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dsp/NumericalToolkit.h"
#include "dsp/SignalPrimitives.h"
#include "dsp/SinusoidalEngine.h"
#include "dsp/WindowFunctions.h"
#include "platform/Globals.h"

namespace {

constexpr int kPolynomialCoefficients = 10;
constexpr int kPolynomialContext = 128;  // samples per side
constexpr int kMinPredictionContext = 5;
constexpr int kMinPredictionOrder = 30;
constexpr int kMaxPredictionOrder = 300;
constexpr double kPredictionOffset = 0.01;
constexpr int32_t kFullScaleFill = 8388607;
constexpr int kHornPeaks = 10;
constexpr double kHornLowestHz = 80;
constexpr double kHornHarmonicHz = 700;

// One channel of the caller's array, indexed from the gap start (negative indices lie before it).
struct Channel {
  int32_t* gap;
  long stride;
  int32_t& operator[](long k) const { return gap[k * stride]; }
};

int32_t ClampToFullScale(double y) {
  const int32_t hi = g_FullScaleMax.load(), lo = g_FullScaleMin.load();
  if (y != y) return 0;
  if (y > hi) return hi;
  if (y < lo) return lo;
  return static_cast<int32_t>(y);
}

// Method 1: a straight line from the gap start sample to the gap end sample.
int32_t Linear(const Channel& s, int32_t* output, long stride, long N, long Q) {
  if (Q < 1) return 0;  // no right anchor inside the data
  const double first = s[0];
  const double slope = (static_cast<double>(s[N]) - first) / N;
  for (long k = 0; k < N; ++k) output[k * stride] = static_cast<int32_t>(first + k * slope);
  return 1;
}

// Method 2: a polynomial of degree nine fitted to up to 128 samples each side. The fit runs on
// abscissae centred and scaled to about -1 .. 1 so that the normal equations stay well conditioned;
// the polynomial is the same, only its coefficients are expressed in the scaled variable.
int32_t Polynomial(const Channel& s, int32_t* output, long stride, long N, long P, long Q) {
  const long before = std::min<long>(kPolynomialContext, P);
  const long after = std::min<long>(kPolynomialContext, Q);
  const long points = before + after;
  // A ninth-degree fit to one side only would be an extrapolation that runs off to full scale.
  if (points < kPolynomialCoefficients + 1 || before < 1 || after < 1) return Linear(s, output, stride, N, Q);
  const double centre = (N - 1) / 2.0;
  const double scale = std::max(1.0, (N + 2.0 * kPolynomialContext) / 2.0);
  std::vector<double> x(points + 1), y(points + 1), sig(points + 1, 1.0);
  long i = 1;
  for (long k = -before; k <= -1; ++k, ++i) {
    x[i] = (k - centre) / scale;
    y[i] = s[k];
  }
  for (long k = N; k < N + after; ++k, ++i) {
    x[i] = (k - centre) / scale;
    y[i] = s[k];
  }
  double a[kPolynomialCoefficients + 1] = {};
  int32_t ia[kPolynomialCoefficients + 1];
  std::fill(ia, ia + kPolynomialCoefficients + 1, 1);
  if (const int fit = dsp::FitLinearLeastSquares(x.data(), y.data(), sig.data(), static_cast<int>(points), a, ia,
                                                 kPolynomialCoefficients, PolynomialBasis);
      fit != dsp::kNumericalOk) {
    // The user chose this repair: say once that the fit failed and a straight line was used.
    dsp::ReportNumericalErrorOncePerRun(fit);
    return Linear(s, output, stride, N, Q);
  }
  double basis[kPolynomialCoefficients + 1];
  for (long k = 0; k < N; ++k) {
    PolynomialBasis((k - centre) / scale, basis, kPolynomialCoefficients);
    double v = 0;
    for (int j = 1; j <= kPolynomialCoefficients; ++j) v += a[j] * basis[j];
    output[k * stride] = ClampToFullScale(v);
  }
  return 1;
}

// Method 3: natural cubic spline through the two samples on each side.
int32_t CubicSpline(const Channel& s, int32_t* output, long stride, long N, long P, long Q) {
  if (P < 2 || Q < 2) return Linear(s, output, stride, N, Q);
  const double x[5] = {0, -2.0, -1.0, static_cast<double>(N), static_cast<double>(N + 1)};
  const double y[5] = {0, static_cast<double>(s[-2]), static_cast<double>(s[-1]), static_cast<double>(s[N]),
                       static_cast<double>(s[N + 1])};
  double y2[5];
  if (!dsp::ComputeSplineDerivatives(x, y, 4, 1e30, 1e30, y2)) return 1;
  for (long k = 0; k < N; ++k) output[k * stride] = ClampToFullScale(dsp::EvaluateSpline(x, y, y2, 4, k));
  return 1;
}

// Method 5: Burg prediction forward from the samples before the gap and backward from those after
// it, crossfaded linearly across the gap.
int32_t Prediction(const Channel& s, int32_t* output, long stride, long N, long P, long Q) {
  const int m = static_cast<int>(std::clamp<long>(N / 2, kMinPredictionOrder, kMaxPredictionOrder));
  std::vector<double> d(m + 1), forward, backward;
  double xms = 0;
  if (P >= kMinPredictionContext) {
    std::vector<double> data(P + 1);
    for (long j = 1; j <= P; ++j) data[j] = s[j - 1 - P] + kPredictionOffset;  // samples -P .. -1
    forward.assign(N + 1, 0.0);
    if (!dsp::ComputeLpcCoefficients(data.data(), static_cast<int>(P), m, &xms, d.data()) ||
        !dsp::PredictSamples(m, data.data(), static_cast<int>(P), d.data(), forward.data(), static_cast<int>(N))) {
      forward.clear();
    }
  }
  if (Q >= kMinPredictionContext) {
    std::vector<double> data(Q + 1);
    for (long i = 1; i <= Q; ++i) data[i] = s[N + Q - i] + kPredictionOffset;  // gap end sample last
    backward.assign(N + 1, 0.0);
    if (!dsp::ComputeLpcCoefficients(data.data(), static_cast<int>(Q), m, &xms, d.data()) ||
        !dsp::PredictSamples(m, data.data(), static_cast<int>(Q), d.data(), backward.data(), static_cast<int>(N))) {
      backward.clear();
    }
  }
  if (forward.empty() && backward.empty()) return Linear(s, output, stride, N, Q);
  for (long k = 0; k < N; ++k) {
    // forward[k + 1] predicts sample k, backward[N - k] predicts sample k; a missing side leaves
    // the other one alone.
    double v;
    if (forward.empty()) {
      v = backward[N - k];
    } else if (backward.empty()) {
      v = forward[k + 1];
    } else {
      const double t = static_cast<double>(k) / N;
      v = (1 - t) * forward[k + 1] + t * backward[N - k];
    }
    output[k * stride] = dsp::ClampTo24Bit(v);
  }
  return 1;
}

int32_t Sinusoidal(bool fine, int32_t* output, int32_t* dataStart, int32_t* dataEnd, int32_t* gapStart, int32_t* gapEnd,
                   bool interleaved, int32_t sampleRate, int32_t strength, int32_t hopValue, double lowest,
                   double highest) {
  dsp::SinusoidalEngine engine;
  engine.Init();
  engine.SetParams(interleaved, strength, lowest, highest, fine ? 1 : hopValue, fine ? hopValue : 100, sampleRate);
  const bool result = engine.ProcessBlock(dataStart, dataEnd, gapStart, gapEnd, output);
  engine.FreeBuffers();
  return result ? 1 : 0;
}

}  // namespace

void PolynomialBasis(double x, double* p, int n) {
  if (n < 1) return;
  p[1] = 1.0;
  for (int j = 2; j <= n; ++j) p[j] = p[j - 1] * x;
}

double DetectHorn(const int32_t* start, int32_t length, bool interleaved, int32_t sampleRate) {
  if (!start || length <= 0 || sampleRate <= 0) return 0.0;
  const long stride = interleaved ? 2 : 1;
  const long len = (length + (interleaved ? 1 : 0)) / stride;  // samples of the channel from start
  if (len < 16) return 0.0;                                    // too little to analyse without reading past the data
  int M = 16;
  while (M * 2 <= len && M * 2 <= 4096) M *= 2;

  // A rate below 2 M makes the frequency step 0: nothing can be placed, so no horn.
  const int b = sampleRate / (2 * M);
  if (b == 0) return 0.0;

  std::vector<double> w(M);
  dsp::MakeHammingWindow(w.data(), M);
  dsp::AlignedArray<float> x = dsp::MakeAlignedArray<float>(M);
  dsp::FloatRealFft fft;
  if (!x || !fft.Init(M)) return 0.0;
  for (int j = 0; j < M; ++j) x[j] = static_cast<float>(w[j] * start[j * stride]);
  fft.Forward(x.get(), x.get());

  const int K0 = 2 * static_cast<int>(kHornLowestHz / b);
  float values[kHornPeaks] = {};
  int indexes[kHornPeaks] = {};
  auto magnitude = [&](int K) { return std::sqrt(x[K] * x[K] + x[K + 1] * x[K + 1]) / M; };
  float previous = 0, beforePrevious = 0;
  for (int K = 0; K <= M - 2; K += 2) {
    const float v = magnitude(K);
    if (K >= 2) {
      const float q = previous;
      const float slope = K == 2 ? 0.0f : q - beforePrevious;
      if (slope > 0 && v < q && K >= K0) {
        // The slot is chosen by the magnitude after the peak; the entry holds the peak itself.
        for (int l = 0; l < kHornPeaks; ++l) {
          if (values[l] < v) {
            for (int m = kHornPeaks - 1; m > l; --m) {
              values[m] = values[m - 1];
              indexes[m] = indexes[m - 1];
            }
            values[l] = q;
            indexes[l] = K - 2;
            break;
          }
        }
      }
    }
    beforePrevious = previous;
    previous = v;
  }

  const double limit = values[0] * std::pow(10.0, -18.0 / 20.0);
  int harms = 0;
  double hi = 0, lo = 0;
  for (int l = 0; l < kHornPeaks; ++l) {
    if (!(values[l] > limit)) continue;
    const double f = static_cast<double>(static_cast<int64_t>(indexes[l]) * b);
    if (f > kHornHarmonicHz) {
      ++harms;
      hi += f * values[l];
    } else {
      lo += f * values[l];
    }
  }
  const double ratio = lo == 0 ? (hi > 0 ? std::numeric_limits<double>::infinity() : 0.0) : hi / lo;
  return harms >= 5 && ratio >= 3 ? 1.0 : 0.0;
}

int32_t InterpolateGap(int32_t method, int32_t* output, int32_t* dataStart, int32_t* dataEnd, int32_t* gapStart,
                       int32_t* gapEnd, bool interleaved, int32_t sampleRate, int32_t strength, int32_t hopValue,
                       double lowestFrequency, double highestFrequency) {
  if (!output || !dataStart || !dataEnd || !gapStart || !gapEnd) return 0;
  if (!(dataStart <= gapStart && gapStart <= gapEnd && gapEnd <= dataEnd)) return 0;
  const long stride = interleaved ? 2 : 1;
  const long N = (gapEnd - gapStart) / stride;
  const long P = (gapStart - dataStart) / stride;
  const long Q = (dataEnd - gapEnd + (interleaved ? 1 : 0)) / stride;
  if (N < kLeastGapSamples) return 0;
  if (method == kGapHornOrPrediction) {
    // The detector reads from the gap start on; it is given only what lies inside the data.
    const auto readable = static_cast<int32_t>(std::min<long>(dataEnd - gapStart, std::numeric_limits<int32_t>::max()));
    method = DetectHorn(gapStart, readable, interleaved, sampleRate) > 0 ? kGapNeighbour : kGapPrediction;
  }
  const Channel s{gapStart, stride};
  switch (method) {
    // Without a right anchor inside the data a line cannot be drawn: nothing is written and the
    // gap is not counted as repaired.
    case kGapLinear: return Linear(s, output, stride, N, Q);
    case kGapPolynomial: return Polynomial(s, output, stride, N, P, Q);
    case kGapSpline: return CubicSpline(s, output, stride, N, P, Q);
    case kGapPrediction: return Prediction(s, output, stride, N, P, Q);
    case kGapSinusoidal:
    case kGapSinusoidalFine:
      return Sinusoidal(method == kGapSinusoidalFine, output, dataStart, dataEnd, gapStart, gapEnd, interleaved,
                        sampleRate, strength, hopValue, lowestFrequency, highestFrequency);
    case kGapFullScale:
      for (long k = 0; k < N; ++k) output[k * stride] = kFullScaleFill;
      return 1;
    case kGapNeighbour:
      // The channel moves one frame earlier over the gap: the gap end sample is read, never written.
      if (Q >= 1) {
        for (long k = 0; k < N; ++k) output[k * stride] = s[k + 1];
      }
      return 0;
    default: return 1;
  }
}

int32_t InterpolateGapToRing(int32_t sampleRate, int32_t* dataEnd, int32_t* gapStart, int32_t** ringWrite,
                             int32_t* dataStart, int32_t* gapEnd, int32_t method, int32_t* ringEnd,
                             int32_t* ringStart) {
  const int32_t result =
      InterpolateGap(method, gapStart, dataStart, dataEnd, gapStart, gapEnd, true, sampleRate, 0, 100, 20.0, 20000.0);
  if (!ringWrite || !*ringWrite || !ringStart || !ringEnd || ringEnd <= ringStart || !gapStart || !gapEnd ||
      gapEnd < gapStart) {
    return result;
  }
  int32_t* write = *ringWrite;
  if (write < ringStart || write >= ringEnd) write = ringStart;
  const long N = (gapEnd - gapStart) / 2;
  for (long k = 0; k < N; ++k) {
    *write = gapStart[2 * k];
    write += 2;
    if (write >= ringEnd) write = ringStart;
  }
  *ringWrite = write;
  return result;
}
