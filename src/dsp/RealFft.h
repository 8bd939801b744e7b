#pragma once
// Double-precision mixed-radix real FFT with FFTPACK's workspace and half-complex layout.
//
// Workspace of one length n (the caller allocates it and keeps it with the transform):
//   doubles 0 .. n-1       scratch of the passes
//   doubles n .. 2n-1      twiddle factors written by RealFftInit
//   from double 2n on      factor list as int32: n, the factor count f, then the f factors
// RealFftWorkspaceDoubles(n) is the size to allocate (2n doubles plus room for 15 int32).
//
// Half-complex order of X(k) = sum_j x(j) e^(-2 pi i j k / n):
//   r[0] = X(0); r[2k-1], r[2k] = Re X(k), Im X(k) for k = 1 .. (n-1)/2; r[n-1] = X(n/2) for even n.
// Neither direction scales: backward(forward(x)) = n x.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsp {

inline constexpr int kRealFftMaxFactors = 13;
// Longest length RealFftInit sets up; longer ones get an empty factor list and are left unchanged.
inline constexpr int kRealFftMaxLength = 1 << 24;

// Doubles a workspace for length n needs: 2n plus room for n, f and 13 factors as int32.
inline size_t RealFftWorkspaceDoubles(int n) { return 2 * static_cast<size_t>(n) + 8; }

// The three regions of a workspace of length n.
inline double* RealFftScratch(double* workspace, int /*n*/) { return workspace; }
inline double* RealFftTwiddles(double* workspace, int n) { return workspace + n; }
inline int32_t* RealFftFactors(double* workspace, int n) {
  return reinterpret_cast<int32_t*>(workspace + 2 * static_cast<size_t>(n));
}

// Factors n (4 first, one 2 moved to the front, then 3, 5, 7, 9, ...) and tabulates the twiddles.
// n must be at least 2 (a transform of one value is the value itself; callers skip it).
void RealFftInit(int n, double* twiddles, int32_t* factors);
// In place: n real values -> half-complex spectrum, unscaled.
void RealFftForward(int n, double* data, double* scratch, const double* twiddles, const int32_t* factors);
// In place: half-complex spectrum -> n real values, without the factor 1/n.
void RealFftBackward(int n, double* data, double* scratch, const double* twiddles, const int32_t* factors);

// The passes use AVX2 where the processor has it; the results are the same either way. Tests turn
// it off to compare the two forms.
void SetRealFftWideVectors(bool enabled);

// Convenience owner of one workspace; the three routines above stay the interface the filters use.
class RealFft {
 public:
  explicit RealFft(int n = 0) { Resize(n); }
  // Reinitialises for a new length; n < 2 leaves an identity transform.
  void Resize(int n);
  int Size() const { return m_n; }
  void Forward(double* data);
  void Backward(double* data);
  double* Workspace() { return m_workspace.data(); }

 private:
  int m_n = 0;
  std::vector<double> m_workspace;
};

}  // namespace dsp
