/*
 * Evaluates the transform as a convolution, by writing nk as (n² + k² - (k - n)²) / 2. The input
 * is multiplied by one chirp, convolved with a second through the FFT and multiplied by a third.
 * ChirpZFftSize sets a length at which the circular convolution does not wrap into the outputs
 * that are read. Results go into the caller's array only in the last loop, when the input has been
 * used.
 */
#include "views/model/ChirpZ.h"

#include <cmath>
#include <numbers>

#include "dsp/SignalPrimitives.h"

namespace {
constexpr int kMaxFftSize = 1 << 24;
}  // namespace

int ChirpZFftSize(int inputCount, int outputCount) {
  // Added in 64 bits, since two large counts could overflow int. 4096 + 1000 = 5096 gives 8192.
  const long long need = static_cast<long long>(inputCount) + outputCount;
  long long size = 16;
  while (size < need) size *= 2;
  return size > kMaxFftSize ? -1 : static_cast<int>(size);
}

int ChirpZTransform(double* data, int inputCount, int outputCount, double lowFrequency,
                    double highFrequency, double sampleRate) {
  // The negated comparison also turns away a NaN sample rate.
  if (!data || inputCount < 1 || outputCount < 2 || !(sampleRate > 0.0)) return -1;
  const int size = ChirpZFftSize(inputCount, outputCount);
  if (size < 0) return -1;

  dsp::FloatComplexFft fft;
  if (!fft.Init(size)) return -2;
  const size_t floats = 2 * static_cast<size_t>(size);
  auto y = dsp::MakeAlignedArray<float>(floats);
  auto h = dsp::MakeAlignedArray<float>(floats);
  auto ySpectrum = dsp::MakeAlignedArray<float>(floats);
  auto hSpectrum = dsp::MakeAlignedArray<float>(floats);
  if (!y || !h || !ySpectrum || !hSpectrum) return -2;

  const double theta = 2.0 * std::numbers::pi * lowFrequency / sampleRate;
  const double phi =
      2.0 * std::numbers::pi * (highFrequency - lowFrequency) / sampleRate / (outputCount - 1);

  // Chirp filter: positive lags up to the last output, the wrapped negative lags at the top.
  for (int k = 0; k < outputCount; ++k) {
    // The square is formed in double; as int it would overflow from k = 46341 on.
    const double a = phi * static_cast<double>(k) * k / 2.0;
    h[2 * k] = static_cast<float>(std::cos(a));
    h[2 * k + 1] = static_cast<float>(std::sin(a));
  }
  // Lag -i sits at size - i. The lowest slot used is size - inputCount, at or above outputCount,
  // so the positive lags are not overwritten.
  for (int i = inputCount; i >= 1; --i) {
    const double a = phi * static_cast<double>(i) * i / 2.0;
    const size_t at = 2 * static_cast<size_t>(size - i);
    h[at] = static_cast<float>(std::cos(a));
    h[at + 1] = static_cast<float>(std::sin(a));
  }

  // Input premultiplied by the conjugate chirp and the start frequency's rotation.
  for (int n = 0; n < inputCount; ++n) {
    const double a = phi * static_cast<double>(n) * n / 2.0 + theta * n;
    const auto c = static_cast<float>(std::cos(a));
    const auto s = static_cast<float>(std::sin(a));
    const auto re = static_cast<float>(data[n]);
    y[2 * n] = c * re;
    y[2 * n + 1] = -s * re;
  }

  fft.Forward(y.get(), ySpectrum.get());
  fft.Forward(h.get(), hSpectrum.get());
  // The 1 / size of the inverse transform is folded into the product.
  const float scale = 1.0f / static_cast<float>(size);
  for (int m = 0; m < size; ++m) {
    const float ar = ySpectrum[2 * m], ai = ySpectrum[2 * m + 1];
    const float br = hSpectrum[2 * m], bi = hSpectrum[2 * m + 1];
    y[2 * m] = (ar * br - ai * bi) * scale;
    y[2 * m + 1] = (ar * bi + ai * br) * scale;
  }
  fft.Inverse(y.get(), y.get());

  for (int k = 0; k < outputCount; ++k) {
    const double a = phi * static_cast<double>(k) * k / 2.0;
    const double c = std::cos(a), s = std::sin(a);
    const double re = y[2 * k], im = y[2 * k + 1];
    // Multiplies by the conjugate chirp c - js; for k = 0 the value passes unchanged.
    data[2 * k] = re * c + im * s;
    data[2 * k + 1] = im * c - re * s;
  }
  return 0;
}
