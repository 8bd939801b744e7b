#pragma once
// Signal primitives the filters compute with in place of a vendor signal-processing library:
// aligned memory, a single-precision real FFT in packed order, a 16-bit to 32-bit fixed-point
// real FFT, fixed-point vector arithmetic with scale factors, an int32 running median and the
// one-sample LMS and FIR filters. Each computes the quantity its callers' algorithms state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dsp {

// ---- memory ------------------------------------------------------------------------------------
inline constexpr size_t kSignalAlignment = 64;  // at least the 32 bytes the FFT callers need

// Null when memory is exhausted or bytes is 0.
void* AlignedMalloc(size_t bytes);
void AlignedFree(void* p);
template <typename T>
T* AlignedAlloc(size_t count) {
  return static_cast<T*>(AlignedMalloc(count * sizeof(T)));
}
struct AlignedDeleter {
  void operator()(void* p) const { AlignedFree(p); }
};
template <typename T>
using AlignedArray = std::unique_ptr<T[], AlignedDeleter>;
template <typename T>
AlignedArray<T> MakeAlignedArray(size_t count) {
  T* p = AlignedAlloc<T>(count);
  if (p) {
    for (size_t i = 0; i < count; ++i) p[i] = T();
  }
  return AlignedArray<T>(p);
}

void ZeroFloats(float* p, int n);
void ZeroDoubles(double* p, int n);
void ZeroInts(int32_t* p, int n);

// ---- single-precision real FFT -----------------------------------------------------------------
// Packed order of an even length n: r[0] = X(0), r[1] = X(n/2), r[2k], r[2k+1] = Re, Im X(k) for
// k = 1 .. n/2 - 1. Neither direction scales: Inverse(Forward(x)) = n x.
class FloatRealFft {
 public:
  FloatRealFft();
  ~FloatRealFft();
  FloatRealFft(const FloatRealFft&) = delete;
  FloatRealFft& operator=(const FloatRealFft&) = delete;

  // Sets up length n (even, 2 .. 2^24). False when n is unsuitable or the set-up fails.
  bool Init(int n);
  // Length 2^order.
  bool InitOrder(int order) { return order >= 1 && order <= 24 && Init(1 << order); }
  int Size() const { return m_n; }
  // in and out may be the same array (n floats each). False when not set up.
  bool Forward(const float* in, float* out);
  bool Inverse(const float* in, float* out);

 private:
  void Release();
  int m_n = 0;
  float* m_real = nullptr;
  void* m_complex = nullptr;
  void* m_forward = nullptr;
  void* m_inverse = nullptr;
};

// ---- single-precision complex FFT --------------------------------------------------------------
// Interleaved (re, im) pairs. Neither direction scales: Inverse(Forward(x)) = n x.
class FloatComplexFft {
 public:
  FloatComplexFft();
  ~FloatComplexFft();
  FloatComplexFft(const FloatComplexFft&) = delete;
  FloatComplexFft& operator=(const FloatComplexFft&) = delete;

  // Sets up length n (1 .. 2^24). False when n is unsuitable or the set-up fails.
  bool Init(int n);
  // Length 2^order.
  bool InitOrder(int order) { return order >= 0 && order <= 24 && Init(1 << order); }
  int Size() const { return m_n; }
  // in and out may be the same array (2 n floats each). False when not set up.
  bool Forward(const float* in, float* out);
  bool Inverse(const float* in, float* out);

 private:
  void Release();
  bool Run(void* plan, const float* in, float* out);
  int m_n = 0;
  void* m_buffer = nullptr;
  void* m_forward = nullptr;
  void* m_inverse = nullptr;
};

// ---- fixed-point real FFT, 1024 points ---------------------------------------------------------
// 16-bit samples to 513 complex 32-bit bins (re, im interleaved, bins 0 .. 512), unscaled; the
// inverse takes 513 bins back to 1024 16-bit samples divided by 1024. Results are rounded to the
// nearest integer (ties to even) and saturated.
class FixedRealFft16 {
 public:
  static constexpr int kOrder = 10;
  static constexpr int kLength = 1 << kOrder;
  static constexpr int kBins = kLength / 2 + 1;

  FixedRealFft16();
  ~FixedRealFft16();
  FixedRealFft16(const FixedRealFft16&) = delete;
  FixedRealFft16& operator=(const FixedRealFft16&) = delete;

  bool Init();
  bool Forward(const int16_t* in, int32_t* outComplex);
  bool Inverse(const int32_t* inComplex, int16_t* out);

 private:
  double* m_real = nullptr;
  void* m_complex = nullptr;
  void* m_forward = nullptr;
  void* m_inverse = nullptr;
};

// ---- fixed-point vector arithmetic -------------------------------------------------------------
// Results are value x 2^-scaleFactor, rounded to nearest (ties to even) and saturated to the
// destination type. In-place use (out equal to an input) is allowed.
int16_t ScaleToInt16(double value, int scaleFactor);
int32_t ScaleToInt32(double value, int scaleFactor);
int32_t ScaleToInt32(int64_t value, int scaleFactor);

void MulScaled16s(const int16_t* a, const int16_t* b, int16_t* out, int n, int scaleFactor);
void AddScaled16s(const int16_t* a, const int16_t* b, int16_t* out, int n, int scaleFactor);
void AddScaled32s(const int32_t* a, const int32_t* b, int32_t* out, int n, int scaleFactor);
// out = a - b
void SubScaled32s(const int32_t* a, const int32_t* b, int32_t* out, int n, int scaleFactor);
void MulScaled32s(const int32_t* a, const int32_t* b, int32_t* out, int n, int scaleFactor);
void MulConstScaled32s(const int32_t* a, int32_t c, int32_t* out, int n, int scaleFactor);
// out = num / den; a zero divisor gives the saturated value of num's sign (0 for 0 / 0).
void DivScaled32s(const int32_t* num, const int32_t* den, int32_t* out, int n, int scaleFactor);
// out[k] = re^2 + im^2 of complex pairs (re, im interleaved).
void PowerSpectrumScaled32sc(const int32_t* complex, int32_t* out, int n, int scaleFactor);
// out[k] = max(a[k], b[k]); ThresholdBelow: values below level become level.
void MaxEvery32s(const int32_t* a, const int32_t* b, int32_t* out, int n);
void ThresholdBelow32s(int32_t* data, int n, int32_t level);

// ---- running median ----------------------------------------------------------------------------
// In place: each element becomes the median of the mask centred on it (an even mask is reduced by
// one), the array extended at both ends by copies of its first and last elements.
// Returns 0, or a negative status for an empty array or a mask below 1 (the data then unchanged).
int RunningMedian32s(int32_t* data, int length, int maskSize);

// ---- one-sample adaptive and FIR filters -------------------------------------------------------
// The delay line holds 2 n samples and an index in 0 .. n-1; the n most recent samples, oldest
// first, are delay[index .. index + n - 1] after a sample went in. The LMS and FIR forms may share
// one delay line.
//
// LMS: tapsInverted[j] weighs the j-th oldest of the n samples (the taps in reverse order); the
// output uses the taps before the update; then tapsInverted[j] += 2 mu (desired - output) x_j.
float LmsOneDirect(float input, float desired, float* tapsInverted, int n, float mu, float* delay, int* index);
// FIR with taps in time order: y = sum taps[k] x[n - k].
float FirOneDirect(float input, const float* taps, int n, float* delay, int* index);
// FIR with double taps over single-precision samples, summed in double.
float FirOneDirect64(float input, const double* taps, int n, float* delay, int* index);

// A single-sample FIR filter that owns its delay line (double taps, float samples).
class SingleSampleFir {
 public:
  // taps are not copied: they must outlive the filter.
  void Init(const double* taps, int n);
  float Step(float x) { return m_n > 0 ? FirOneDirect64(x, m_taps, m_n, m_delay.data(), &m_index) : 0.0f; }

 private:
  const double* m_taps = nullptr;
  int m_n = 0;
  int m_index = 0;
  std::vector<float> m_delay;
};

// ---- linear prediction ----------------------------------------------------------------------------
// Autocorrelation r[0..maxLag] of x[0..n-1] (sum of x[i] x[i + k]), by FFT.
void Autocorrelate(const double* x, int n, int maxLag, double* r);
// Prediction coefficients a[1..order] (x[n] ~ sum a[k] x[n - k]) from r[0..order] by the
// Levinson-Durbin recursion; a[0] is set to 1. False when the recursion breaks down (r[0] = 0, a
// prediction error that is not positive): a is then unusable. `error` (may be null) receives the
// final prediction error.
bool LevinsonDurbin(const double* r, int order, double* a, double* error);
// Cepstrum c[1..order] of the all-pole model 1 / (1 - sum a[k] z^-k); c[0] is set to 0.
void LpcToCepstrum(const double* a, int order, double* c);

}  // namespace dsp
