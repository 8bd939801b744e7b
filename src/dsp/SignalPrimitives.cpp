/*
 * Computes transforms, scaled integer arithmetic, a sliding median, one-sample filters and linear
 * prediction on plain arrays supplied by the caller. The float and 16-bit transforms own FFTW
 * plans tied to their own buffers, so data is copied in, transformed and copied or converted out,
 * and an Init must succeed before Forward or Inverse does any work. The scaled integer routines
 * funnel their results through one pair of rounding and saturating helpers. The filters keep their
 * history in a doubled delay line that is advanced before the taps are applied. Linear prediction
 * runs in sequence: autocorrelation, then the Levinson-Durbin recursion, then the cepstrum.
 */
#include "dsp/SignalPrimitives.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "dsp/RealFft.h"

namespace dsp {
namespace {

// FFTW's planner is not thread-safe; every plan is made and destroyed under this lock.
std::mutex& PlannerLock() {
  // A function-local static is constructed on first use, so the lock also exists for transforms
  // built during static initialisation.
  static std::mutex lock;
  return lock;
}

template <typename T>
T Saturate(double v) {
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
  // NaN fails both range comparisons below and would reach the cast, which is undefined for it; it
  // becomes 0. The limits are tested before the cast for the same reason.
  if (std::isnan(v)) return 0;
  if (v <= lo) return std::numeric_limits<T>::min();
  if (v >= hi) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// Nearest integer, ties to even (the default floating-point rounding mode).
inline double RoundEven(double v) { return std::nearbyint(v); }

}  // namespace

void* AlignedMalloc(size_t bytes) {
  if (bytes == 0) return nullptr;
  // std::aligned_alloc expects a size that is a multiple of the alignment, so the request is
  // rounded up: 100 bytes become 128, and 64 stay 64.
  const size_t rounded = (bytes + kSignalAlignment - 1) / kSignalAlignment * kSignalAlignment;
  return std::aligned_alloc(kSignalAlignment, rounded);
}

// Pairs with AlignedMalloc, whose blocks come from the C allocator; memory from new or fftw_malloc
// must not be passed here. Null is accepted.
void AlignedFree(void* p) { std::free(p); }

void ZeroFloats(float* p, int n) {
  if (p && n > 0) std::memset(p, 0, sizeof(float) * static_cast<size_t>(n));
}
void ZeroDoubles(double* p, int n) {
  if (p && n > 0) std::fill(p, p + n, 0.0);
}
void ZeroInts(int32_t* p, int n) {
  if (p && n > 0) std::memset(p, 0, sizeof(int32_t) * static_cast<size_t>(n));
}

// ---- FloatRealFft ------------------------------------------------------------------------------

FloatRealFft::FloatRealFft() = default;
FloatRealFft::~FloatRealFft() { Release(); }

// Takes the planner lock itself, so it must not be called with that lock held: std::mutex is not
// recursive. Resetting the pointers and the length makes a second call harmless and lets Init
// start afresh.
void FloatRealFft::Release() {
  std::lock_guard<std::mutex> lock(PlannerLock());
  if (m_forward) fftwf_destroy_plan(static_cast<fftwf_plan>(m_forward));
  if (m_inverse) fftwf_destroy_plan(static_cast<fftwf_plan>(m_inverse));
  if (m_real) fftwf_free(m_real);
  if (m_complex) fftwf_free(m_complex);
  m_forward = m_inverse = nullptr;
  m_real = nullptr;
  m_complex = nullptr;
  m_n = 0;
}

bool FloatRealFft::Init(int n) {
  // The old set-up goes first, so a failed Init leaves the object without a length even if it
  // worked before. This must also come before the lock below, which Release takes for itself.
  Release();
  if (n < 2 || n % 2 != 0 || n > (1 << 24)) return false;
  std::lock_guard<std::mutex> lock(PlannerLock());
  m_real = static_cast<float*>(fftwf_malloc(sizeof(float) * static_cast<size_t>(n)));
  m_complex = fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(n / 2 + 1));
  if (m_real && m_complex) {
    auto* c = static_cast<fftwf_complex*>(m_complex);
    m_forward = fftwf_plan_dft_r2c_1d(n, m_real, c, FFTW_ESTIMATE);
    m_inverse = fftwf_plan_dft_c2r_1d(n, c, m_real, FFTW_ESTIMATE);
  }
  // Reached with null plans when an allocation or the planning failed. The cleanup is written out
  // because calling Release here would lock the mutex a second time.
  if (!m_forward || !m_inverse) {
    if (m_forward) fftwf_destroy_plan(static_cast<fftwf_plan>(m_forward));
    if (m_inverse) fftwf_destroy_plan(static_cast<fftwf_plan>(m_inverse));
    if (m_real) fftwf_free(m_real);
    if (m_complex) fftwf_free(m_complex);
    m_forward = m_inverse = nullptr;
    m_real = nullptr;
    m_complex = nullptr;
    return false;
  }
  // The length is set last; a nonzero m_n therefore tells Forward and Inverse that both plans and
  // both buffers exist.
  m_n = n;
  return true;
}

// The plan works on the member buffers, so the whole input is consumed before out is written,
// which is what permits in == out. Sharing those buffers also means one object cannot serve two
// threads at once.
bool FloatRealFft::Forward(const float* in, float* out) {
  if (m_n == 0) return false;
  std::memcpy(m_real, in, sizeof(float) * static_cast<size_t>(m_n));
  fftwf_execute(static_cast<fftwf_plan>(m_forward));
  const auto* c = static_cast<const fftwf_complex*>(m_complex);
  const int half = m_n / 2;
  out[0] = c[0][0];
  // Bins 0 and n/2 of a real signal have no imaginary part, so the real part of bin n/2 takes the
  // slot left by bin 0. For n = 8, out holds X(0), X(4), then the pairs of X(1) to X(3).
  out[1] = c[half][0];
  for (int k = 1; k < half; ++k) {
    out[2 * k] = c[k][0];
    out[2 * k + 1] = c[k][1];
  }
  return true;
}

bool FloatRealFft::Inverse(const float* in, float* out) {
  if (m_n == 0) return false;
  auto* c = static_cast<fftwf_complex*>(m_complex);
  const int half = m_n / 2;
  c[0][0] = in[0];
  c[0][1] = 0;
  c[half][0] = in[1];
  c[half][1] = 0;
  for (int k = 1; k < half; ++k) {
    c[k][0] = in[2 * k];
    c[k][1] = in[2 * k + 1];
  }
  // A complex-to-real transform may overwrite its input; that is harmless because m_complex is
  // refilled on every call.
  fftwf_execute(static_cast<fftwf_plan>(m_inverse));
  std::memcpy(out, m_real, sizeof(float) * static_cast<size_t>(m_n));
  return true;
}

// ---- FloatComplexFft ---------------------------------------------------------------------------

FloatComplexFft::FloatComplexFft() = default;
FloatComplexFft::~FloatComplexFft() { Release(); }

void FloatComplexFft::Release() {
  std::lock_guard<std::mutex> lock(PlannerLock());
  if (m_forward) fftwf_destroy_plan(static_cast<fftwf_plan>(m_forward));
  if (m_inverse) fftwf_destroy_plan(static_cast<fftwf_plan>(m_inverse));
  if (m_buffer) fftwf_free(m_buffer);
  m_forward = m_inverse = nullptr;
  m_buffer = nullptr;
  m_n = 0;
}

bool FloatComplexFft::Init(int n) {
  Release();
  if (n < 1 || n > (1 << 24)) return false;
  std::lock_guard<std::mutex> lock(PlannerLock());
  auto* c = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(n)));
  if (c) {
    m_buffer = c;
    // Both plans run in place on the one buffer and differ just in the sign of the exponent, so
    // Run needs no second array.
    m_forward = fftwf_plan_dft_1d(n, c, c, FFTW_FORWARD, FFTW_ESTIMATE);
    m_inverse = fftwf_plan_dft_1d(n, c, c, FFTW_BACKWARD, FFTW_ESTIMATE);
  }
  if (!m_forward || !m_inverse) {
    if (m_forward) fftwf_destroy_plan(static_cast<fftwf_plan>(m_forward));
    if (m_inverse) fftwf_destroy_plan(static_cast<fftwf_plan>(m_inverse));
    if (m_buffer) fftwf_free(m_buffer);
    m_forward = m_inverse = nullptr;
    m_buffer = nullptr;
    return false;
  }
  m_n = n;
  return true;
}

// Shared by both directions; the plan passed in decides which. Copying through m_buffer lets in
// and out overlap.
bool FloatComplexFft::Run(void* plan, const float* in, float* out) {
  if (m_n == 0 || !in || !out) return false;
  const size_t bytes = sizeof(fftwf_complex) * static_cast<size_t>(m_n);
  std::memmove(m_buffer, in, bytes);
  fftwf_execute(static_cast<fftwf_plan>(plan));
  std::memmove(out, m_buffer, bytes);
  return true;
}

bool FloatComplexFft::Forward(const float* in, float* out) { return Run(m_forward, in, out); }
bool FloatComplexFft::Inverse(const float* in, float* out) { return Run(m_inverse, in, out); }

// ---- FixedRealFft16 ----------------------------------------------------------------------------

FixedRealFft16::FixedRealFft16() = default;

FixedRealFft16::~FixedRealFft16() {
  std::lock_guard<std::mutex> lock(PlannerLock());
  if (m_forward) fftw_destroy_plan(static_cast<fftw_plan>(m_forward));
  if (m_inverse) fftw_destroy_plan(static_cast<fftw_plan>(m_inverse));
  if (m_real) fftw_free(m_real);
  if (m_complex) fftw_free(m_complex);
}

bool FixedRealFft16::Init() {
  if (m_forward) return true;
  std::lock_guard<std::mutex> lock(PlannerLock());
  m_real = static_cast<double*>(fftw_malloc(sizeof(double) * kLength));
  m_complex = fftw_malloc(sizeof(fftw_complex) * kBins);
  if (!m_real || !m_complex) return false;
  auto* c = static_cast<fftw_complex*>(m_complex);
  m_forward = fftw_plan_dft_r2c_1d(kLength, m_real, c, FFTW_ESTIMATE);
  m_inverse = fftw_plan_dft_c2r_1d(kLength, c, m_real, FFTW_ESTIMATE);
  return m_forward && m_inverse;
}

bool FixedRealFft16::Forward(const int16_t* in, int32_t* outComplex) {
  if (!m_forward || !m_inverse) return false;
  for (int i = 0; i < kLength; ++i) m_real[i] = in[i];
  fftw_execute(static_cast<fftw_plan>(m_forward));
  const auto* c = static_cast<const fftw_complex*>(m_complex);
  for (int k = 0; k < kBins; ++k) {
    // With 16-bit input a bin's magnitude is at most 1024 * 32768 = 2^25, so unscaled results fit
    // int32 with room to spare.
    outComplex[2 * k] = Saturate<int32_t>(RoundEven(c[k][0]));
    outComplex[2 * k + 1] = Saturate<int32_t>(RoundEven(c[k][1]));
  }
  return true;
}

bool FixedRealFft16::Inverse(const int32_t* inComplex, int16_t* out) {
  if (!m_forward || !m_inverse) return false;
  auto* c = static_cast<fftw_complex*>(m_complex);
  for (int k = 0; k < kBins; ++k) {
    c[k][0] = inComplex[2 * k];
    c[k][1] = inComplex[2 * k + 1];
  }
  // A real signal has real end bins; their imaginary parts carry nothing.
  c[0][1] = 0;
  c[kBins - 1][1] = 0;
  fftw_execute(static_cast<fftw_plan>(m_inverse));
  // The division by the length comes before rounding, so the result is rounded once and then
  // clipped to 16 bits.
  for (int i = 0; i < kLength; ++i) out[i] = Saturate<int16_t>(RoundEven(m_real[i] / kLength));
  return true;
}

// ---- fixed-point vectors -----------------------------------------------------------------------

int16_t ScaleToInt16(double value, int scaleFactor) {
  // A positive scaleFactor divides and a negative one multiplies: value 5 with factor 1 is 2.5 and
  // gives 2, while factor -1 gives 10.
  return Saturate<int16_t>(RoundEven(std::ldexp(value, -scaleFactor)));
}

int32_t ScaleToInt32(double value, int scaleFactor) {
  return Saturate<int32_t>(RoundEven(std::ldexp(value, -scaleFactor)));
}

int32_t ScaleToInt32(int64_t value, int scaleFactor) {
  // Scaling up could overflow int64, so it goes through double, where the result saturates
  // instead.
  if (scaleFactor <= 0) return ScaleToInt32(static_cast<double>(value), scaleFactor);
  // 1 << 63 is not a positive int64, so the divisor below could not be formed.
  if (scaleFactor >= 63) return 0;
  // Exact integer rounding: ties to even.
  const int64_t divisor = int64_t{1} << scaleFactor;
  // The shift floors negative values too, which keeps the remainder in 0 .. divisor-1. For value
  // -5 and factor 1, q = -3 and r = 1 equals half; q is odd, so it steps up to -2, the even
  // neighbour of -2.5.
  int64_t q = value >> scaleFactor;  // floor
  const int64_t r = value - q * divisor;
  const int64_t half = divisor / 2;
  if (r > half || (r == half && (q & 1))) ++q;
  if (q > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (q < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(q);
}

void MulScaled16s(const int16_t* a, const int16_t* b, int16_t* out, int n, int scaleFactor) {
  for (int i = 0; i < n; ++i) {
    out[i] = Saturate<int16_t>(ScaleToInt32(static_cast<int64_t>(a[i]) * b[i], scaleFactor));
  }
}

void AddScaled16s(const int16_t* a, const int16_t* b, int16_t* out, int n, int scaleFactor) {
  for (int i = 0; i < n; ++i) {
    out[i] = Saturate<int16_t>(ScaleToInt32(static_cast<int64_t>(a[i]) + b[i], scaleFactor));
  }
}

void AddScaled32s(const int32_t* a, const int32_t* b, int32_t* out, int n, int scaleFactor) {
  for (int i = 0; i < n; ++i) out[i] = ScaleToInt32(static_cast<int64_t>(a[i]) + b[i], scaleFactor);
}

void SubScaled32s(const int32_t* a, const int32_t* b, int32_t* out, int n, int scaleFactor) {
  for (int i = 0; i < n; ++i) out[i] = ScaleToInt32(static_cast<int64_t>(a[i]) - b[i], scaleFactor);
}

void MulScaled32s(const int32_t* a, const int32_t* b, int32_t* out, int n, int scaleFactor) {
  // The largest product, (-2^31)^2 = 2^62, fits int64, so nothing is lost before the scaling. Sums
  // and differences are widened in the same way.
  for (int i = 0; i < n; ++i) out[i] = ScaleToInt32(static_cast<int64_t>(a[i]) * b[i], scaleFactor);
}

void MulConstScaled32s(const int32_t* a, int32_t c, int32_t* out, int n, int scaleFactor) {
  for (int i = 0; i < n; ++i) out[i] = ScaleToInt32(static_cast<int64_t>(a[i]) * c, scaleFactor);
}

void DivScaled32s(const int32_t* num, const int32_t* den, int32_t* out, int n, int scaleFactor) {
  for (int i = 0; i < n; ++i) {
    if (den[i] == 0) {
      // The scale factor plays no part for a zero divisor.
      out[i] = num[i] > 0 ? std::numeric_limits<int32_t>::max() : num[i] < 0 ? std::numeric_limits<int32_t>::min() : 0;
    } else {
      // Dividing in double keeps the fraction until the single rounding: 7 / 2 at factor 0 gives
      // 4. It also lets -2^31 / -1 saturate rather than overflow.
      out[i] = ScaleToInt32(static_cast<double>(num[i]) / den[i], scaleFactor);
    }
  }
}

void PowerSpectrumScaled32sc(const int32_t* complex, int32_t* out, int n, int scaleFactor) {
  for (int k = 0; k < n; ++k) {
    const int64_t re = complex[2 * k], im = complex[2 * k + 1];
    // re^2 + im^2 reaches 2^63 only for both at -2^31; the double path keeps that case saturating.
    const double power = static_cast<double>(re * re) + static_cast<double>(im * im);
    // 9.0e18 lies below 2^63 (about 9.22e18), so the exact integer sum is formed where it cannot
    // overflow.
    if (power < 9.0e18) {
      out[k] = ScaleToInt32(re * re + im * im, scaleFactor);
    } else {
      out[k] = ScaleToInt32(power, scaleFactor);
    }
  }
}

void MaxEvery32s(const int32_t* a, const int32_t* b, int32_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = std::max(a[i], b[i]);
}

void ThresholdBelow32s(int32_t* data, int n, int32_t level) {
  for (int i = 0; i < n; ++i) data[i] = std::max(data[i], level);
}

// ---- running median ----------------------------------------------------------------------------

int RunningMedian32s(int32_t* data, int length, int maskSize) {
  if (!data || length <= 0 || maskSize < 1) return -1;
  if (maskSize % 2 == 0) --maskSize;
  if (maskSize < 1) return -1;
  const int half = maskSize / 2;
  // A mask of one element, including a mask of 2 after the reduction, leaves the data as it is.
  if (half == 0) return 0;
  auto at = [&](const std::vector<int32_t>& src, int i) { return src[std::clamp(i, 0, length - 1)]; };
  // Results overwrite data while later windows still need the original values, hence the copy.
  const std::vector<int32_t> source(data, data + length);
  // Sorted window kept by binary insertion and removal.
  std::vector<int32_t> window;
  window.reserve(maskSize);
  for (int i = -half; i <= half; ++i) window.push_back(at(source, i));
  std::sort(window.begin(), window.end());
  for (int i = 0; i < length; ++i) {
    data[i] = window[half];
    if (i + 1 == length) break;
    const int32_t leaving = at(source, i - half);
    const int32_t entering = at(source, i + half + 1);
    // The leaving value is certain to be in the window, so lower_bound finds an equal element, and
    // removing any one of several duplicates is equivalent. For {5, 1, 9} and mask 3 the sorted
    // windows are {1,5,5}, {1,5,9}, {1,9,9}, giving 5, 5, 9.
    window.erase(std::lower_bound(window.begin(), window.end(), leaving));
    window.insert(std::upper_bound(window.begin(), window.end(), entering), entering);
  }
  return 0;
}

// ---- one-sample filters ------------------------------------------------------------------------

namespace {
// Puts x into the doubled delay line; returns the start of the n most recent samples, oldest first.
inline float* PushSample(float x, float* delay, int n, int* index) {
  int idx = *index;
  if (idx < 0 || idx >= n) idx = 0;
  delay[idx] = x;
  // The second copy makes the last n samples contiguous whatever the index, so the filter loops
  // need no wrap-around. With n = 4 and index 1, x goes to delay[1] and delay[5], and the window
  // returned is delay[2..5].
  delay[idx + n] = x;
  idx = idx + 1 == n ? 0 : idx + 1;
  *index = idx;
  return delay + idx;
}
}  // namespace

float LmsOneDirect(float input, float desired, float* tapsInverted, int n, float mu, float* delay, int* index) {
  if (n <= 0) return 0.0f;
  const float* x = PushSample(input, delay, n, index);
  float y = 0.0f;
  for (int j = 0; j < n; ++j) y += tapsInverted[j] * x[j];
  // The error is fixed before any tap changes, so the whole update uses the same output.
  const float step = 2.0f * mu * (desired - y);
  for (int j = 0; j < n; ++j) tapsInverted[j] += step * x[j];
  return y;
}

float FirOneDirect(float input, const float* taps, int n, float* delay, int* index) {
  if (n <= 0) return 0.0f;
  const float* x = PushSample(input, delay, n, index);
  float y = 0.0f;
  // x runs oldest to newest, so the taps are read backwards and taps[0] meets the newest sample.
  for (int j = 0; j < n; ++j) y += taps[n - 1 - j] * x[j];
  return y;
}

float FirOneDirect64(float input, const double* taps, int n, float* delay, int* index) {
  if (n <= 0) return 0.0f;
  const float* x = PushSample(input, delay, n, index);
  double y = 0.0;
  for (int j = 0; j < n; ++j) y += taps[n - 1 - j] * x[j];
  return static_cast<float>(y);
}

void SingleSampleFir::Init(const double* taps, int n) {
  m_taps = taps;
  m_n = n > 0 ? n : 0;
  m_index = 0;
  // Two copies of n samples, as PushSample requires; assign also clears the history when the
  // filter is initialised again.
  m_delay.assign(2 * static_cast<size_t>(m_n), 0.0f);
}

void Autocorrelate(const double* x, int n, int maxLag, double* r) {
  if (!r || maxLag < 0) return;
  std::fill(r, r + maxLag + 1, 0.0);
  if (!x || n < 1) return;
  // Padding to at least n + maxLag + 1 keeps the circular products of the FFT from wrapping into
  // the wanted lags. For n = 3 and maxLag = 2 the size is 8.
  int size = 2;
  while (size < n + maxLag + 1) size *= 2;
  std::vector<double> work(static_cast<size_t>(size), 0.0);
  std::copy(x, x + n, work.begin());
  RealFft fft(size);
  fft.Forward(work.data());
  // |X(k)|^2 in the half-complex layout; its inverse is the (unwrapped) autocorrelation.
  work[0] *= work[0];
  for (int k = 1; 2 * k < size; ++k) {
    work[2 * k - 1] = work[2 * k - 1] * work[2 * k - 1] + work[2 * k] * work[2 * k];
    work[2 * k] = 0;
  }
  work[size - 1] *= work[size - 1];
  fft.Backward(work.data());
  // The round trip multiplies by size, which is divided out here. Lags of n or more have no
  // overlapping samples and keep the 0 filled in above.
  for (int k = 0; k <= maxLag && k < n; ++k) r[k] = work[k] / size;
}

bool LevinsonDurbin(const double* r, int order, double* a, double* error) {
  if (!r || !a || order < 1) return false;
  std::fill(a, a + order + 1, 0.0);
  a[0] = 1;
  double e = r[0];
  // Written as a negated comparison so that NaN is rejected along with zero and negative energy.
  if (!(e > 0)) return false;
  std::vector<double> previous(static_cast<size_t>(order) + 1, 0.0);
  for (int i = 1; i <= order; ++i) {
    double acc = r[i];
    for (int j = 1; j < i; ++j) acc -= a[j] * r[i - j];
    const double k = acc / e;
    // The update combines a[j] with a[i - j], so it must read the coefficients of the previous
    // order, not ones already replaced. For r = {1, 0.5, 0.25}, order 1 gives k = 0.5 and e =
    // 0.75; order 2 then gives k = 0, leaving a = {1, 0.5, 0}.
    std::copy(a, a + i, previous.begin());
    a[i] = k;
    for (int j = 1; j < i; ++j) a[j] = previous[j] - k * previous[i - j];
    e *= 1 - k * k;
    if (!(e > 0) || !std::isfinite(e)) return false;
  }
  if (error) *error = e;
  return true;
}

void LpcToCepstrum(const double* a, int order, double* c) {
  if (!a || !c || order < 1) return;
  c[0] = 0;
  for (int m = 1; m <= order; ++m) {
    double sum = a[m];
    // Earlier entries of both arrays are read here, so c must not overlap a. With a[1] = 0.5 and
    // a[2] = 0, c[1] = 0.5 and c[2] = 1/2 * 0.5 * 0.5 = 0.125.
    for (int k = 1; k < m; ++k) sum += static_cast<double>(k) / m * c[k] * a[m - k];
    c[m] = sum;
  }
}

}  // namespace dsp
