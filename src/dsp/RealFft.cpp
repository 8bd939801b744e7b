#include "dsp/RealFft.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace dsp {
namespace {

// The value of 2 pi the twiddle tables are made with; keeping it makes our spectra bit-compatible
// with those stored by earlier versions (noise prints are kept as spectra).
constexpr double kTwoPi = 6.28318530717959;
constexpr double kSinPi3 = 0.866025403784439;  // sqrt(3)/2
constexpr double kSqrt3 = 1.732050807568878;
constexpr double kHalfSqrt2 = 0.7071067811865475;
constexpr double kSqrt2 = 1.414213562373095;
constexpr double kCos2Pi5 = 0.309016994374947;
constexpr double kSin2Pi5 = 0.951056516295154;
constexpr double kCos4Pi5 = -0.809016994374947;
constexpr double kSin4Pi5 = 0.587785252292473;

// Complex pairs (re, im) as two-lane vectors: the radix-4 passes, which do nearly all the work
// for power-of-two lengths, handle each pair with one vector operation where the scalar form needs
// two. The arithmetic is the scalar one, operation for operation, so results are identical.
typedef double Pair __attribute__((vector_size(16)));

inline Pair LoadPair(const double* p) {
  Pair v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline void StorePair(double* p, Pair v) { __builtin_memcpy(p, &v, sizeof v); }
inline Pair Swap(Pair v) { return __builtin_shufflevector(v, v, 1, 0); }
inline Pair Conj(Pair v) { return v * Pair{1.0, -1.0}; }
inline Pair TimesI(Pair v) { return Swap(v) * Pair{-1.0, 1.0}; }  // i v
inline Pair Broadcast0(Pair v) { return __builtin_shufflevector(v, v, 0, 0); }
inline Pair Broadcast1(Pair v) { return __builtin_shufflevector(v, v, 1, 1); }
// conj(w) x, with w = (cos, sin) from the twiddle table.
inline Pair MulConj(Pair w, Pair x) { return Broadcast0(w) * x + Broadcast1(w) * (Swap(x) * Pair{1.0, -1.0}); }
// w x
inline Pair Mul(Pair w, Pair x) { return Broadcast0(w) * x + Broadcast1(w) * TimesI(x); }

#if defined(__x86_64__) || defined(__i386__)
#define VX_FFT_AVX2 1
// Two complex pairs at once where the processor has AVX2 (chosen at run time; the arithmetic is the
// same, operation for operation, so the results do not depend on the processor).
typedef double Quad __attribute__((vector_size(32)));
#define VX_AVX2 __attribute__((target("avx2"), always_inline)) inline

VX_AVX2 Quad LoadQuad(const double* p) {
  Quad v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
VX_AVX2 void StoreQuad(double* p, Quad v) { __builtin_memcpy(p, &v, sizeof v); }
VX_AVX2 Quad SwapQ(Quad v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2); }
// Sign flips as bit operations (exact, like the scalar form's multiplications by -1).
typedef long long QuadBits __attribute__((vector_size(32)));
VX_AVX2 Quad FlipSigns(Quad v, QuadBits mask) { return (Quad)((QuadBits)v ^ mask); }
VX_AVX2 Quad ConjQ(Quad v) { return FlipSigns(v, QuadBits{0, INT64_MIN, 0, INT64_MIN}); }
VX_AVX2 Quad TimesIQ(Quad v) { return FlipSigns(SwapQ(v), QuadBits{INT64_MIN, 0, INT64_MIN, 0}); }
// The pair order reversed, for the mirrored half of a column (ic runs down while i runs up).
VX_AVX2 Quad ReversePairs(Quad v) { return __builtin_shufflevector(v, v, 2, 3, 0, 1); }
// (c, c, c', c') and (s, s, s', s') of two twiddles (c, s, c', s') at w, both as plain loads. The
// sine load also reads w[4], which lies inside the pass's table for every quad position.
VX_AVX2 Quad CosQ(const double* w) {
  const Quad v = LoadQuad(w);
  return __builtin_shufflevector(v, v, 0, 0, 2, 2);
}
VX_AVX2 Quad SinQ(const double* w) {
  const Quad v = LoadQuad(w + 1);
  return __builtin_shufflevector(v, v, 0, 0, 2, 2);
}
// conj(w) x = (c a + s b, c b - s a) and w x = (c a - s b, c b + s a), with the twiddles w at `w`.
VX_AVX2 Quad MulConjQ(const double* w, Quad x) {
  return __builtin_ia32_addsubpd256(CosQ(w) * x, -(SinQ(w) * SwapQ(x)));
}
VX_AVX2 Quad MulQ(const double* w, Quad x) { return __builtin_ia32_addsubpd256(CosQ(w) * x, SinQ(w) * SwapQ(x)); }

std::atomic<bool> g_wideVectorsAllowed{true};

bool HaveAvx2() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have && g_wideVectorsAllowed.load(std::memory_order_relaxed);
}

// Pairs i and i + 2 of every group k of a forward radix-4 pass, for i = 2, 6, 10 ... while i + 2 < ido.
// Returns the first i left for the two-lane loop.
__attribute__((target("avx2"))) int ForwardRadix4Quads(int ido, int l1, int firstK, const double* in, double* out,
                                                       const double* w1, const double* w2, const double* w3) {
  int next = 2;
  for (int k = firstK; k < l1; ++k) {
    int i = 2;
    for (; i + 2 < ido; i += 4) {
      const int ic = ido - i;
      const Quad c2 = MulConjQ(w1 + i - 2, LoadQuad(&in[i - 1 + ido * (k + l1)]));
      const Quad c3 = MulConjQ(w2 + i - 2, LoadQuad(&in[i - 1 + ido * (k + 2 * l1)]));
      const Quad c4 = MulConjQ(w3 + i - 2, LoadQuad(&in[i - 1 + ido * (k + 3 * l1)]));
      const Quad x0 = LoadQuad(&in[i - 1 + ido * k]);
      const Quad t1 = c2 + c4;
      const Quad t4 = c2 - c4;
      const Quad t2 = x0 + c3;
      const Quad t3 = x0 - c3;
      const Quad t4r = ConjQ(SwapQ(t4));
      StoreQuad(&out[i - 1 + ido * (0 + 4 * k)], t1 + t2);
      StoreQuad(&out[ic - 3 + ido * (3 + 4 * k)], ReversePairs(ConjQ(t2 - t1)));
      StoreQuad(&out[i - 1 + ido * (2 + 4 * k)], t3 + t4r);
      StoreQuad(&out[ic - 3 + ido * (1 + 4 * k)], ReversePairs(ConjQ(t3 - t4r)));
    }
    next = i;
  }
  return next;
}

__attribute__((target("avx2"))) int BackwardRadix4Quads(int ido, int l1, int firstK, const double* in, double* out,
                                                        const double* w1, const double* w2, const double* w3) {
  int next = 2;
  for (int k = firstK; k < l1; ++k) {
    int i = 2;
    for (; i + 2 < ido; i += 4) {
      const int ic = ido - i;
      const Quad a = LoadQuad(&in[i - 1 + ido * (0 + 4 * k)]);
      const Quad b = ConjQ(ReversePairs(LoadQuad(&in[ic - 3 + ido * (3 + 4 * k)])));
      const Quad c = LoadQuad(&in[i - 1 + ido * (2 + 4 * k)]);
      const Quad d = ConjQ(ReversePairs(LoadQuad(&in[ic - 3 + ido * (1 + 4 * k)])));
      const Quad p = a + b;
      const Quad m = a - b;
      const Quad s3 = c + d;
      const Quad t = c - d;
      StoreQuad(&out[i - 1 + ido * (k + l1 * 0)], p + s3);
      StoreQuad(&out[i - 1 + ido * (k + l1 * 2)], MulQ(w2 + i - 2, p - s3));
      StoreQuad(&out[i - 1 + ido * (k + l1 * 1)], MulQ(w1 + i - 2, m + TimesIQ(t)));
      StoreQuad(&out[i - 1 + ido * (k + l1 * 3)], MulQ(w3 + i - 2, m - TimesIQ(t)));
    }
    next = i;
  }
  return next;
}
__attribute__((target("avx2"))) int ForwardRadix2Quads(int ido, int l1, const double* in, double* out,
                                                       const double* w1) {
  int next = 2;
  for (int k = 0; k < l1; ++k) {
    int i = 2;
    for (; i + 2 < ido; i += 4) {
      const int ic = ido - i;
      const Quad t = MulConjQ(w1 + i - 2, LoadQuad(&in[i - 1 + ido * (k + l1)]));
      const Quad x0 = LoadQuad(&in[i - 1 + ido * k]);
      StoreQuad(&out[i - 1 + ido * (0 + 2 * k)], x0 + t);
      StoreQuad(&out[ic - 3 + ido * (1 + 2 * k)], ReversePairs(ConjQ(x0 - t)));
    }
    next = i;
  }
  return next;
}

__attribute__((target("avx2"))) int BackwardRadix2Quads(int ido, int l1, const double* in, double* out,
                                                        const double* w1) {
  int next = 2;
  for (int k = 0; k < l1; ++k) {
    int i = 2;
    for (; i + 2 < ido; i += 4) {
      const int ic = ido - i;
      const Quad a = LoadQuad(&in[i - 1 + ido * (2 * k)]);
      const Quad b = ConjQ(ReversePairs(LoadQuad(&in[ic - 3 + ido * (1 + 2 * k)])));
      StoreQuad(&out[i - 1 + ido * k], a + b);
      StoreQuad(&out[i - 1 + ido * (k + l1)], MulQ(w1 + i - 2, a - b));
    }
    next = i;
  }
  return next;
}
// The first forward and the last backward radix-4 pass of a power-of-two length have columns of one
// value (ido = 1); four groups k at a time are turned with a 4 x 4 transpose. Returns the first k
// left for the scalar loop.
VX_AVX2 void Transpose4(Quad& a, Quad& b, Quad& c, Quad& d) {
  const Quad t0 = __builtin_shufflevector(a, b, 0, 4, 2, 6);
  const Quad t1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  const Quad t2 = __builtin_shufflevector(c, d, 0, 4, 2, 6);
  const Quad t3 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  c = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

__attribute__((target("avx2"))) int ForwardRadix4Columns(int l1, const double* in, double* out) {
  int k = 0;
  for (; k + 4 <= l1; k += 4) {
    const Quad x0 = LoadQuad(in + k), x1 = LoadQuad(in + k + l1);
    const Quad x2 = LoadQuad(in + k + 2 * l1), x3 = LoadQuad(in + k + 3 * l1);
    const Quad tr1 = x1 + x3, tr2 = x0 + x2;
    Quad o0 = tr1 + tr2, o1 = x0 - x2, o2 = x3 - x1, o3 = tr2 - tr1;
    Transpose4(o0, o1, o2, o3);
    StoreQuad(out + 4 * k, o0);
    StoreQuad(out + 4 * k + 4, o1);
    StoreQuad(out + 4 * k + 8, o2);
    StoreQuad(out + 4 * k + 12, o3);
  }
  return k;
}

__attribute__((target("avx2"))) int BackwardRadix4Columns(int l1, const double* in, double* out) {
  int k = 0;
  for (; k + 4 <= l1; k += 4) {
    Quad c0 = LoadQuad(in + 4 * k), c1 = LoadQuad(in + 4 * k + 4);
    Quad c2 = LoadQuad(in + 4 * k + 8), c3 = LoadQuad(in + 4 * k + 12);
    Transpose4(c0, c1, c2, c3);
    const Quad tr1 = c0 - c3, tr2 = c0 + c3, tr3 = 2 * c1, tr4 = 2 * c2;
    StoreQuad(out + k, tr2 + tr3);
    StoreQuad(out + k + l1, tr1 - tr4);
    StoreQuad(out + k + 2 * l1, tr2 - tr3);
    StoreQuad(out + k + 3 * l1, tr1 + tr4);
  }
  return k;
}

// The radix-4 pass with short columns (ido = 4), four groups k at a time. The 4 x 4 transposes
// turn the groups into vector lanes, so each lane repeats its group's scalar arithmetic exactly,
// including the real first and last columns the pair loops leave to scalar code. Returns the first k
// left for the scalar loops.
//
// With WithColumns (Ido = 4 only) the pass also does the one-value-column pass next to it (the first
// forward, the last backward) on the lanes it already holds: the four groups of that pass that feed
// one row are consecutive, so its values load and store as plain vectors and the pair of passes
// sweeps the data once. Then l1 is that of the ido = 4 pass and the call must cover all groups.
template <int Ido, bool WithColumns = false>
__attribute__((target("avx2"))) int ForwardRadix4Short(int l1, const double* in, double* out, const double* w1,
                                                       const double* w2, const double* w3) {
  const Quad h = Quad{} + kHalfSqrt2;
  constexpr int last = Ido - 1;
  int k = 0;
  for (; k + 4 <= l1; k += 4) {
    Quad x[4][Ido];  // x[j][i] lane g = In(i, k + g, j)
    for (int j = 0; j < 4; ++j) {
      if constexpr (WithColumns) {
        // Groups k + g + l1 j of the ido = 1 pass (its l1 is 4 l1), exactly as ForwardRadix4 does them.
        const double* p = in + k + l1 * j;
        const Quad y0 = LoadQuad(p), y1 = LoadQuad(p + 4 * l1), y2 = LoadQuad(p + 8 * l1), y3 = LoadQuad(p + 12 * l1);
        const Quad tr1 = y1 + y3, tr2 = y0 + y2;
        x[j][0] = tr1 + tr2;
        x[j][1] = y0 - y2;
        x[j][2] = y3 - y1;
        x[j][3] = tr2 - tr1;
        continue;
      }
      for (int c = 0; c < Ido; c += 4) {
        for (int g = 0; g < 4; ++g) x[j][c + g] = LoadQuad(in + c + Ido * (k + g + l1 * j));
        Transpose4(x[j][c], x[j][c + 1], x[j][c + 2], x[j][c + 3]);
      }
    }
    Quad o[4][Ido];  // o[j][i] lane g = Out(i, j, k + g)
    const Quad tr1 = x[1][0] + x[3][0], tr2 = x[0][0] + x[2][0];
    o[0][0] = tr1 + tr2;
    o[3][last] = tr2 - tr1;
    o[1][last] = x[0][0] - x[2][0];
    o[2][0] = x[3][0] - x[1][0];
    for (int i = 2; i < Ido; i += 2) {
      const int ic = Ido - i;
      // conj(w) x per lane: (c a + s b, c b - s a).
      const Quad cw1 = Quad{} + w1[i - 2], sw1 = Quad{} + w1[i - 1];
      const Quad cw2 = Quad{} + w2[i - 2], sw2 = Quad{} + w2[i - 1];
      const Quad cw3 = Quad{} + w3[i - 2], sw3 = Quad{} + w3[i - 1];
      const Quad c2r = cw1 * x[1][i - 1] + sw1 * x[1][i], c2i = cw1 * x[1][i] - sw1 * x[1][i - 1];
      const Quad c3r = cw2 * x[2][i - 1] + sw2 * x[2][i], c3i = cw2 * x[2][i] - sw2 * x[2][i - 1];
      const Quad c4r = cw3 * x[3][i - 1] + sw3 * x[3][i], c4i = cw3 * x[3][i] - sw3 * x[3][i - 1];
      const Quad t1r = c2r + c4r, t1i = c2i + c4i;
      const Quad t4r = c2r - c4r, t4i = c2i - c4i;
      const Quad t2r = x[0][i - 1] + c3r, t2i = x[0][i] + c3i;
      const Quad t3r = x[0][i - 1] - c3r, t3i = x[0][i] - c3i;
      o[0][i - 1] = t1r + t2r;
      o[0][i] = t1i + t2i;
      o[3][ic - 1] = t2r - t1r;
      o[3][ic] = -(t2i - t1i);
      o[2][i - 1] = t3r + t4i;
      o[2][i] = t3i - t4r;
      o[1][ic - 1] = t3r - t4i;
      o[1][ic] = -(t3i + t4r);
    }
    const Quad ti1 = -h * (x[1][last] + x[3][last]);
    const Quad tr1e = h * (x[1][last] - x[3][last]);
    o[0][last] = tr1e + x[0][last];
    o[2][last] = x[0][last] - tr1e;
    o[1][0] = ti1 - x[2][last];
    o[3][0] = ti1 + x[2][last];
    for (int j = 0; j < 4; ++j) {
      for (int c = 0; c < Ido; c += 4) {
        Transpose4(o[j][c], o[j][c + 1], o[j][c + 2], o[j][c + 3]);
        for (int g = 0; g < 4; ++g) StoreQuad(out + c + Ido * (j + 4 * (k + g)), o[j][c + g]);
      }
    }
  }
  return k;
}

// Groups k .. k + 3 of the backward radix-4 pass with short columns: o[j][i] lane g = Out(i, k + g, j).
template <int Ido>
VX_AVX2 void BackwardRadix4ShortBlock(int k, const double* in, const double* w1, const double* w2, const double* w3,
                                      Quad (&o)[4][Ido]) {
  const Quad root2 = Quad{} + kSqrt2;
  constexpr int last = Ido - 1;
  Quad v[4][Ido];  // v[j][i] lane g = In(i, j, k + g)
  for (int j = 0; j < 4; ++j) {
    for (int c = 0; c < Ido; c += 4) {
      for (int g = 0; g < 4; ++g) v[j][c + g] = LoadQuad(in + c + Ido * (j + 4 * (k + g)));
      Transpose4(v[j][c], v[j][c + 1], v[j][c + 2], v[j][c + 3]);
    }
  }
  const Quad tr1 = v[0][0] - v[3][last], tr2 = v[0][0] + v[3][last];
  const Quad tr3 = 2 * v[1][last], tr4 = 2 * v[2][0];
  o[0][0] = tr2 + tr3;
  o[1][0] = tr1 - tr4;
  o[2][0] = tr2 - tr3;
  o[3][0] = tr1 + tr4;
  for (int i = 2; i < Ido; i += 2) {
    const int ic = Ido - i;
    const Quad pr = v[0][i - 1] + v[3][ic - 1], pi = v[0][i] - v[3][ic];
    const Quad mr = v[0][i - 1] - v[3][ic - 1], mi = v[0][i] + v[3][ic];
    const Quad sr = v[2][i - 1] + v[1][ic - 1], si = v[2][i] - v[1][ic];
    const Quad tr = v[2][i - 1] - v[1][ic - 1], ti = v[2][i] + v[1][ic];
    o[0][i - 1] = pr + sr;
    o[0][i] = pi + si;
    // w x per lane: (c x - s y, c y + s x).
    const Quad cw1 = Quad{} + w1[i - 2], sw1 = Quad{} + w1[i - 1];
    const Quad cw2 = Quad{} + w2[i - 2], sw2 = Quad{} + w2[i - 1];
    const Quad cw3 = Quad{} + w3[i - 2], sw3 = Quad{} + w3[i - 1];
    const Quad dr2 = pr - sr, di2 = pi - si;
    o[2][i - 1] = cw2 * dr2 - sw2 * di2;
    o[2][i] = cw2 * di2 + sw2 * dr2;
    const Quad dr1 = mr - ti, di1 = mi + tr;
    o[1][i - 1] = cw1 * dr1 - sw1 * di1;
    o[1][i] = cw1 * di1 + sw1 * dr1;
    const Quad dr3 = mr + ti, di3 = mi - tr;
    o[3][i - 1] = cw3 * dr3 - sw3 * di3;
    o[3][i] = cw3 * di3 + sw3 * dr3;
  }
  const Quad ti1 = v[1][0] + v[3][0], ti2 = v[3][0] - v[1][0];
  const Quad tr1e = v[0][last] - v[2][last], tr2e = v[0][last] + v[2][last];
  o[0][last] = tr2e + tr2e;
  o[1][last] = root2 * (tr1e - ti1);
  o[2][last] = ti2 + ti2;
  o[3][last] = -root2 * (tr1e + ti1);
}

template <int Ido, bool WithColumns = false>
__attribute__((target("avx2"))) int BackwardRadix4Short(int l1, const double* in, double* out, const double* w1,
                                                        const double* w2, const double* w3) {
  int k = 0;
  if constexpr (WithColumns) {
    // Groups k + g + l1 j of the ido = 1 pass (its l1 is 4 l1), exactly as BackwardRadix4 does them.
    // Its sixteen output rows lie l1 apart; from 4 KB apart on they share their cache sets, so two
    // blocks of groups are done before storing: each row then gets 8 consecutive values at once
    // instead of its cache line being written twice with fifteen other rows in between. (With rows
    // closer together the extra spills cost more than they save.)
    for (; l1 >= 512 && k + 8 <= l1; k += 8) {
      Quad o[2][4][Ido];
      BackwardRadix4ShortBlock<Ido>(k, in, w1, w2, w3, o[0]);
      BackwardRadix4ShortBlock<Ido>(k + 4, in, w1, w2, w3, o[1]);
      for (int j = 0; j < 4; ++j) {
        Quad r[2][4];
        for (int h = 0; h < 2; ++h) {
          const Quad tr1c = o[h][j][0] - o[h][j][3], tr2c = o[h][j][0] + o[h][j][3];
          const Quad tr3c = 2 * o[h][j][1], tr4c = 2 * o[h][j][2];
          r[h][0] = tr2c + tr3c;
          r[h][1] = tr1c - tr4c;
          r[h][2] = tr2c - tr3c;
          r[h][3] = tr1c + tr4c;
        }
        for (int q = 0; q < 4; ++q) {
          double* p = out + k + l1 * j + 4 * l1 * q;
          StoreQuad(p, r[0][q]);
          StoreQuad(p + 4, r[1][q]);
        }
      }
    }
  }
  for (; k + 4 <= l1; k += 4) {
    Quad o[4][Ido];
    BackwardRadix4ShortBlock<Ido>(k, in, w1, w2, w3, o);
    for (int j = 0; j < 4; ++j) {
      if constexpr (WithColumns) {
        double* p = out + k + l1 * j;
        const Quad tr1c = o[j][0] - o[j][3], tr2c = o[j][0] + o[j][3], tr3c = 2 * o[j][1], tr4c = 2 * o[j][2];
        StoreQuad(p, tr2c + tr3c);
        StoreQuad(p + 4 * l1, tr1c - tr4c);
        StoreQuad(p + 8 * l1, tr2c - tr3c);
        StoreQuad(p + 12 * l1, tr1c + tr4c);
        continue;
      }
      for (int c = 0; c < Ido; c += 4) {
        Transpose4(o[j][c], o[j][c + 1], o[j][c + 2], o[j][c + 3]);
        for (int g = 0; g < 4; ++g) StoreQuad(out + c + Ido * (k + g + l1 * j), o[j][c + g]);
      }
    }
  }
  return k;
}

// The radix-4 pass with 16-value columns, four groups k at a time with the groups as vector lanes,
// like ForwardRadix4Short, but one pair of columns at a time: the two columns of a pair come from
// four 128-bit loads (the rows' halves) and one in-lane interleave each way, and go back the same
// way, so the whole column block never has to be held (it does not fit in the registers). The real
// first and last columns of a row are stored as one pair twice, at 0 and at Ido - 2; the pairs
// stored after them overwrite the stray value of each. Each lane's arithmetic is the scalar one.
VX_AVX2 Quad LoadHalves(const double* lo, const double* hi) {
  return __builtin_shufflevector(LoadPair(lo), LoadPair(hi), 0, 1, 2, 3);
}
// Columns p[0] and p[1] of rows p, p + s, p + 2 s, p + 3 s: lane g of a is row g's p[0], of b its p[1].
VX_AVX2 void LoadColumnPair(const double* p, int s, Quad& a, Quad& b) {
  const Quad even = LoadHalves(p, p + 2 * s), odd = LoadHalves(p + s, p + 3 * s);
  a = __builtin_shufflevector(even, odd, 0, 4, 2, 6);
  b = __builtin_shufflevector(even, odd, 1, 5, 3, 7);
}
VX_AVX2 void StoreRowPairs(double* p, int s, Quad even, Quad odd) {
  StorePair(p, __builtin_shufflevector(even, even, 0, 1));
  StorePair(p + 2 * s, __builtin_shufflevector(even, even, 2, 3));
  StorePair(p + s, __builtin_shufflevector(odd, odd, 0, 1));
  StorePair(p + 3 * s, __builtin_shufflevector(odd, odd, 2, 3));
}
VX_AVX2 void StoreColumnPair(double* p, int s, Quad a, Quad b) {
  StoreRowPairs(p, s, __builtin_shufflevector(a, b, 0, 4, 2, 6), __builtin_shufflevector(a, b, 1, 5, 3, 7));
}
// Row ends a (column 0) and z (column ido - 1).
VX_AVX2 void StoreRowEnds(double* p, int s, int ido, Quad a, Quad z) {
  const Quad even = __builtin_shufflevector(a, z, 0, 4, 2, 6), odd = __builtin_shufflevector(a, z, 1, 5, 3, 7);
  StoreRowPairs(p, s, even, odd);
  StoreRowPairs(p + ido - 2, s, even, odd);
}
VX_AVX2 Quad LoadFirstColumn(const double* p, int s) {
  Quad a, b;
  LoadColumnPair(p, s, a, b);
  return a;
}
VX_AVX2 Quad LoadLastColumn(const double* p, int s, int ido) {
  Quad a, b;
  LoadColumnPair(p + ido - 2, s, a, b);
  return b;
}

template <int Ido>
__attribute__((target("avx2"))) int ForwardRadix4Rows(int l1, const double* in, double* out, const double* w1,
                                                      const double* w2, const double* w3) {
  const Quad h = Quad{} + kHalfSqrt2;
  constexpr int si = Ido, so = 4 * Ido;  // from one group's row to the next, in and out
  int k = 0;
  for (; k + 4 <= l1; k += 4) {
    const double* x[4];  // row (k, j) of the input; the rows of groups k + g follow at si
    double* o[4];        // row (j, k) of the output; those of groups k + g follow at so
    for (int j = 0; j < 4; ++j) {
      x[j] = in + Ido * (k + l1 * j);
      o[j] = out + Ido * (j + 4 * k);
    }
    {
      Quad a[4], z[4];
      for (int j = 0; j < 4; ++j) {
        a[j] = LoadFirstColumn(x[j], si);
        z[j] = LoadLastColumn(x[j], si, Ido);
      }
      const Quad tr1 = a[1] + a[3], tr2 = a[0] + a[2];
      const Quad ti1 = -h * (z[1] + z[3]);
      const Quad tr1e = h * (z[1] - z[3]);
      StoreRowEnds(o[0], so, Ido, tr1 + tr2, tr1e + z[0]);
      StoreRowEnds(o[1], so, Ido, ti1 - z[2], a[0] - a[2]);
      StoreRowEnds(o[2], so, Ido, a[3] - a[1], z[0] - tr1e);
      StoreRowEnds(o[3], so, Ido, ti1 + z[2], tr2 - tr1);
    }
    for (int i = 2; i < Ido; i += 2) {
      const int ic = Ido - i;
      Quad xr[4], xi[4];  // columns i - 1 and i
      for (int j = 0; j < 4; ++j) LoadColumnPair(x[j] + i - 1, si, xr[j], xi[j]);
      // conj(w) x per lane: (c a + s b, c b - s a).
      const Quad cw1 = Quad{} + w1[i - 2], sw1 = Quad{} + w1[i - 1];
      const Quad cw2 = Quad{} + w2[i - 2], sw2 = Quad{} + w2[i - 1];
      const Quad cw3 = Quad{} + w3[i - 2], sw3 = Quad{} + w3[i - 1];
      const Quad c2r = cw1 * xr[1] + sw1 * xi[1], c2i = cw1 * xi[1] - sw1 * xr[1];
      const Quad c3r = cw2 * xr[2] + sw2 * xi[2], c3i = cw2 * xi[2] - sw2 * xr[2];
      const Quad c4r = cw3 * xr[3] + sw3 * xi[3], c4i = cw3 * xi[3] - sw3 * xr[3];
      const Quad t1r = c2r + c4r, t1i = c2i + c4i;
      const Quad t4r = c2r - c4r, t4i = c2i - c4i;
      const Quad t2r = xr[0] + c3r, t2i = xi[0] + c3i;
      const Quad t3r = xr[0] - c3r, t3i = xi[0] - c3i;
      StoreColumnPair(o[0] + i - 1, so, t1r + t2r, t1i + t2i);
      StoreColumnPair(o[3] + ic - 1, so, t2r - t1r, -(t2i - t1i));
      StoreColumnPair(o[2] + i - 1, so, t3r + t4i, t3i - t4r);
      StoreColumnPair(o[1] + ic - 1, so, t3r - t4i, -(t3i + t4r));
    }
  }
  return k;
}

template <int Ido>
__attribute__((target("avx2"))) int BackwardRadix4Rows(int l1, const double* in, double* out, const double* w1,
                                                       const double* w2, const double* w3) {
  const Quad root2 = Quad{} + kSqrt2;
  constexpr int si = 4 * Ido, so = Ido;
  int k = 0;
  for (; k + 4 <= l1; k += 4) {
    const double* v[4];  // row (j, k) of the input
    double* o[4];        // row (k, j) of the output
    for (int j = 0; j < 4; ++j) {
      v[j] = in + Ido * (j + 4 * k);
      o[j] = out + Ido * (k + l1 * j);
    }
    {
      Quad a[4], z[4];
      for (int j = 0; j < 4; ++j) {
        a[j] = LoadFirstColumn(v[j], si);
        z[j] = LoadLastColumn(v[j], si, Ido);
      }
      const Quad tr1 = a[0] - z[3], tr2 = a[0] + z[3];
      const Quad tr3 = 2 * z[1], tr4 = 2 * a[2];
      const Quad ti1 = a[1] + a[3], ti2 = a[3] - a[1];
      const Quad tr1e = z[0] - z[2], tr2e = z[0] + z[2];
      StoreRowEnds(o[0], so, Ido, tr2 + tr3, tr2e + tr2e);
      StoreRowEnds(o[1], so, Ido, tr1 - tr4, root2 * (tr1e - ti1));
      StoreRowEnds(o[2], so, Ido, tr2 - tr3, ti2 + ti2);
      StoreRowEnds(o[3], so, Ido, tr1 + tr4, -root2 * (tr1e + ti1));
    }
    for (int i = 2; i < Ido; i += 2) {
      const int ic = Ido - i;
      Quad r0, i0, r1, i1, r2, i2, r3, i3;  // columns i - 1, i of rows 0, 2 and ic - 1, ic of rows 1, 3
      LoadColumnPair(v[0] + i - 1, si, r0, i0);
      LoadColumnPair(v[3] + ic - 1, si, r3, i3);
      LoadColumnPair(v[2] + i - 1, si, r2, i2);
      LoadColumnPair(v[1] + ic - 1, si, r1, i1);
      const Quad pr = r0 + r3, pi = i0 - i3;
      const Quad mr = r0 - r3, mi = i0 + i3;
      const Quad sr = r2 + r1, si2 = i2 - i1;
      const Quad tr = r2 - r1, ti = i2 + i1;
      StoreColumnPair(o[0] + i - 1, so, pr + sr, pi + si2);
      // w x per lane: (c x - s y, c y + s x).
      const Quad cw1 = Quad{} + w1[i - 2], sw1 = Quad{} + w1[i - 1];
      const Quad cw2 = Quad{} + w2[i - 2], sw2 = Quad{} + w2[i - 1];
      const Quad cw3 = Quad{} + w3[i - 2], sw3 = Quad{} + w3[i - 1];
      const Quad dr2 = pr - sr, di2 = pi - si2;
      StoreColumnPair(o[2] + i - 1, so, cw2 * dr2 - sw2 * di2, cw2 * di2 + sw2 * dr2);
      const Quad dr1 = mr - ti, di1 = mi + tr;
      StoreColumnPair(o[1] + i - 1, so, cw1 * dr1 - sw1 * di1, cw1 * di1 + sw1 * dr1);
      const Quad dr3 = mr + ti, di3 = mi - tr;
      StoreColumnPair(o[3] + i - 1, so, cw3 * dr3 - sw3 * di3, cw3 * di3 + sw3 * dr3);
    }
  }
  return k;
}

// The last forward / first backward radix-4 pass (l1 = 1) in place, for lengths whose passes would
// otherwise end in the scratch buffer and need a copy back. Pair i of that pass writes rows 0 and 2
// of pair i and rows 1 and 3 of its mirror ic = ido - i, and pair ic the other way round, so the two
// are loaded together and stored together; columns 0 and ido - 1 likewise. The arithmetic is that of
// ForwardRadix4 / BackwardRadix4, operation for operation. ido is a multiple of 4, at least 16.
VX_AVX2 void ForwardRadix4Quad(int ido, int i, double* d, const double* w1, const double* w2, const double* w3, Quad x0,
                               Quad x1, Quad x2, Quad x3) {
  const int ic = ido - i;
  const Quad c2 = MulConjQ(w1 + i - 2, x1);
  const Quad c3 = MulConjQ(w2 + i - 2, x2);
  const Quad c4 = MulConjQ(w3 + i - 2, x3);
  const Quad t1 = c2 + c4;
  const Quad t4 = c2 - c4;
  const Quad t2 = x0 + c3;
  const Quad t3 = x0 - c3;
  const Quad t4r = ConjQ(SwapQ(t4));
  StoreQuad(&d[i - 1], t1 + t2);
  StoreQuad(&d[ic - 3 + ido * 3], ReversePairs(ConjQ(t2 - t1)));
  StoreQuad(&d[i - 1 + ido * 2], t3 + t4r);
  StoreQuad(&d[ic - 3 + ido], ReversePairs(ConjQ(t3 - t4r)));
}

inline void ForwardRadix4Pair(int ido, int i, double* d, const double* w1, const double* w2, const double* w3, Pair x0,
                              Pair x1, Pair x2, Pair x3) {
  const int ic = ido - i;
  const Pair c2 = MulConj(LoadPair(w1 + i - 2), x1);
  const Pair c3 = MulConj(LoadPair(w2 + i - 2), x2);
  const Pair c4 = MulConj(LoadPair(w3 + i - 2), x3);
  const Pair t1 = c2 + c4;
  const Pair t4 = c2 - c4;
  const Pair t2 = x0 + c3;
  const Pair t3 = x0 - c3;
  const Pair t4r = Swap(t4) * Pair{1.0, -1.0};
  StorePair(&d[i - 1], t1 + t2);
  StorePair(&d[ic - 1 + ido * 3], Conj(t2 - t1));
  StorePair(&d[i - 1 + ido * 2], t3 + t4r);
  StorePair(&d[ic - 1 + ido], Conj(t3 - t4r));
}

__attribute__((target("avx2"))) void ForwardRadix4InPlace(int ido, double* d, const double* w1, const double* w2,
                                                          const double* w3) {
  {
    const double a0 = d[0], a1 = d[ido], a2 = d[2 * ido], a3 = d[3 * ido];
    const int e = ido - 1;
    const double b0 = d[e], b1 = d[e + ido], b2 = d[e + 2 * ido], b3 = d[e + 3 * ido];
    const double tr1 = a1 + a3;
    const double tr2 = a0 + a2;
    d[0] = tr1 + tr2;
    d[e + 3 * ido] = tr2 - tr1;
    d[e + ido] = a0 - a2;
    d[2 * ido] = a3 - a1;
    const double ti1 = -kHalfSqrt2 * (b1 + b3);
    const double tr1e = kHalfSqrt2 * (b1 - b3);
    d[e] = tr1e + b0;
    d[e + 2 * ido] = b0 - tr1e;
    d[ido] = ti1 - b2;
    d[3 * ido] = ti1 + b2;
  }
  int i = 2;
  for (; 2 * i < ido - 4; i += 4) {
    const int m = ido - i - 2;  // the quad whose outputs land where quad i reads, and back
    const Quad x0 = LoadQuad(&d[i - 1]), x1 = LoadQuad(&d[i - 1 + ido]);
    const Quad x2 = LoadQuad(&d[i - 1 + 2 * ido]), x3 = LoadQuad(&d[i - 1 + 3 * ido]);
    const Quad y0 = LoadQuad(&d[m - 1]), y1 = LoadQuad(&d[m - 1 + ido]);
    const Quad y2 = LoadQuad(&d[m - 1 + 2 * ido]), y3 = LoadQuad(&d[m - 1 + 3 * ido]);
    ForwardRadix4Quad(ido, i, d, w1, w2, w3, x0, x1, x2, x3);
    ForwardRadix4Quad(ido, m, d, w1, w2, w3, y0, y1, y2, y3);
  }
  for (; 2 * i <= ido; i += 2) {
    const int m = ido - i;
    const Pair x0 = LoadPair(&d[i - 1]), x1 = LoadPair(&d[i - 1 + ido]);
    const Pair x2 = LoadPair(&d[i - 1 + 2 * ido]), x3 = LoadPair(&d[i - 1 + 3 * ido]);
    if (m == i) {
      ForwardRadix4Pair(ido, i, d, w1, w2, w3, x0, x1, x2, x3);
      continue;
    }
    const Pair y0 = LoadPair(&d[m - 1]), y1 = LoadPair(&d[m - 1 + ido]);
    const Pair y2 = LoadPair(&d[m - 1 + 2 * ido]), y3 = LoadPair(&d[m - 1 + 3 * ido]);
    ForwardRadix4Pair(ido, i, d, w1, w2, w3, x0, x1, x2, x3);
    ForwardRadix4Pair(ido, m, d, w1, w2, w3, y0, y1, y2, y3);
  }
}

// Pair i of the backward pass from its four inputs a (row 0 at i), b (row 3 at ic), c (row 2 at i),
// d (row 1 at ic), the latter two already conjugated and in the order of i.
VX_AVX2 void BackwardRadix4Quad(int ido, int i, double* o, const double* w1, const double* w2, const double* w3, Quad a,
                                Quad b, Quad c, Quad d) {
  const Quad p = a + b;
  const Quad m = a - b;
  const Quad s3 = c + d;
  const Quad t = c - d;
  StoreQuad(&o[i - 1], p + s3);
  StoreQuad(&o[i - 1 + ido * 2], MulQ(w2 + i - 2, p - s3));
  StoreQuad(&o[i - 1 + ido], MulQ(w1 + i - 2, m + TimesIQ(t)));
  StoreQuad(&o[i - 1 + ido * 3], MulQ(w3 + i - 2, m - TimesIQ(t)));
}

inline void BackwardRadix4Pair(int ido, int i, double* o, const double* w1, const double* w2, const double* w3, Pair a,
                               Pair b, Pair c, Pair d) {
  const Pair p = a + b;
  const Pair m = a - b;
  const Pair s3 = c + d;
  const Pair t = c - d;
  StorePair(&o[i - 1], p + s3);
  StorePair(&o[i - 1 + ido * 2], Mul(LoadPair(w2 + i - 2), p - s3));
  StorePair(&o[i - 1 + ido], Mul(LoadPair(w1 + i - 2), m + TimesI(t)));
  StorePair(&o[i - 1 + ido * 3], Mul(LoadPair(w3 + i - 2), m - TimesI(t)));
}

__attribute__((target("avx2"))) void BackwardRadix4InPlace(int ido, double* d, const double* w1, const double* w2,
                                                           const double* w3) {
  {
    const int e = ido - 1;
    const double a0 = d[0], a1 = d[ido], a2 = d[2 * ido], a3 = d[3 * ido];
    const double b0 = d[e], b1 = d[e + ido], b2 = d[e + 2 * ido], b3 = d[e + 3 * ido];
    const double tr1 = a0 - b3;
    const double tr2 = a0 + b3;
    const double tr3 = 2 * b1;
    const double tr4 = 2 * a2;
    d[0] = tr2 + tr3;
    d[ido] = tr1 - tr4;
    d[2 * ido] = tr2 - tr3;
    d[3 * ido] = tr1 + tr4;
    const double ti1 = a1 + a3;
    const double ti2 = a3 - a1;
    const double tr1e = b0 - b2;
    const double tr2e = b0 + b2;
    d[e] = tr2e + tr2e;
    d[e + ido] = kSqrt2 * (tr1e - ti1);
    d[e + 2 * ido] = ti2 + ti2;
    d[e + 3 * ido] = -kSqrt2 * (tr1e + ti1);
  }
  int i = 2;
  for (; 2 * i < ido - 4; i += 4) {
    const int m = ido - i - 2;
    // Rows 0 and 2 at i and m, rows 3 and 1 read mirrored: quad m's from i, quad i's from m.
    const Quad r0i = LoadQuad(&d[i - 1]), r1i = LoadQuad(&d[i - 1 + ido]);
    const Quad r2i = LoadQuad(&d[i - 1 + 2 * ido]), r3i = LoadQuad(&d[i - 1 + 3 * ido]);
    const Quad r0m = LoadQuad(&d[m - 1]), r1m = LoadQuad(&d[m - 1 + ido]);
    const Quad r2m = LoadQuad(&d[m - 1 + 2 * ido]), r3m = LoadQuad(&d[m - 1 + 3 * ido]);
    BackwardRadix4Quad(ido, i, d, w1, w2, w3, r0i, ConjQ(ReversePairs(r3m)), r2i, ConjQ(ReversePairs(r1m)));
    BackwardRadix4Quad(ido, m, d, w1, w2, w3, r0m, ConjQ(ReversePairs(r3i)), r2m, ConjQ(ReversePairs(r1i)));
  }
  for (; 2 * i <= ido; i += 2) {
    const int m = ido - i;
    const Pair r0i = LoadPair(&d[i - 1]), r1i = LoadPair(&d[i - 1 + ido]);
    const Pair r2i = LoadPair(&d[i - 1 + 2 * ido]), r3i = LoadPair(&d[i - 1 + 3 * ido]);
    if (m == i) {
      BackwardRadix4Pair(ido, i, d, w1, w2, w3, r0i, Conj(r3i), r2i, Conj(r1i));
      continue;
    }
    const Pair r0m = LoadPair(&d[m - 1]), r1m = LoadPair(&d[m - 1 + ido]);
    const Pair r2m = LoadPair(&d[m - 1 + 2 * ido]), r3m = LoadPair(&d[m - 1 + 3 * ido]);
    BackwardRadix4Pair(ido, i, d, w1, w2, w3, r0i, Conj(r3m), r2i, Conj(r1m));
    BackwardRadix4Pair(ido, m, d, w1, w2, w3, r0m, Conj(r3i), r2m, Conj(r1i));
  }
}
#endif

// Pass layouts. A forward pass of radix p reads in[i + ido (k + l1 j)] (column i, group k, input j)
// and writes out[i + ido (j + p k)]; a backward pass the other way round. Inside a column, i = 0 is
// real and (i-1, i) for even i >= 2 are complex pairs, mirrored at ic = ido - i.
struct ForwardView {
  const double* __restrict in;
  double* __restrict out;
  int ido, l1, p;
  double In(int i, int k, int j) const { return in[i + ido * (k + l1 * j)]; }
  double& Out(int i, int j, int k) const { return out[i + ido * (j + p * k)]; }
};
struct BackwardView {
  const double* __restrict in;
  double* __restrict out;
  int ido, l1, p;
  double In(int i, int j, int k) const { return in[i + ido * (j + p * k)]; }
  double& Out(int i, int k, int j) const { return out[i + ido * (k + l1 * j)]; }
};

void ForwardRadix2(int ido, int l1, const double* in, double* out, const double* w1) {
  const ForwardView v{in, out, ido, l1, 2};
  for (int k = 0; k < l1; ++k) {
    v.Out(0, 0, k) = v.In(0, k, 0) + v.In(0, k, 1);
    v.Out(ido - 1, 1, k) = v.In(0, k, 0) - v.In(0, k, 1);
  }
  if (ido < 2) return;
  if (ido != 2) {
    int first = 2;
#ifdef VX_FFT_AVX2
    if (HaveAvx2()) first = ForwardRadix2Quads(ido, l1, in, out, w1);
#endif
    for (int k = 0; k < l1; ++k) {
      for (int i = first; i < ido; i += 2) {
        const int ic = ido - i;
        const Pair t = MulConj(LoadPair(w1 + i - 2), LoadPair(&in[i - 1 + ido * (k + l1)]));  // (tr2, ti2)
        const Pair x0 = LoadPair(&in[i - 1 + ido * k]);
        StorePair(&v.Out(i - 1, 0, k), x0 + t);
        StorePair(&v.Out(ic - 1, 1, k), Conj(x0 - t));
      }
    }
    if (ido % 2 == 1) return;
  }
  for (int k = 0; k < l1; ++k) {
    v.Out(0, 1, k) = -v.In(ido - 1, k, 1);
    v.Out(ido - 1, 0, k) = v.In(ido - 1, k, 0);
  }
}

void BackwardRadix2(int ido, int l1, const double* in, double* out, const double* w1) {
  const BackwardView v{in, out, ido, l1, 2};
  for (int k = 0; k < l1; ++k) {
    v.Out(0, k, 0) = v.In(0, 0, k) + v.In(ido - 1, 1, k);
    v.Out(0, k, 1) = v.In(0, 0, k) - v.In(ido - 1, 1, k);
  }
  if (ido < 2) return;
  if (ido != 2) {
    int first = 2;
#ifdef VX_FFT_AVX2
    if (HaveAvx2()) first = BackwardRadix2Quads(ido, l1, in, out, w1);
#endif
    for (int k = 0; k < l1; ++k) {
      for (int i = first; i < ido; i += 2) {
        const int ic = ido - i;
        const Pair a = LoadPair(&in[i - 1 + ido * (2 * k)]);
        const Pair b = Conj(LoadPair(&in[ic - 1 + ido * (1 + 2 * k)]));
        StorePair(&v.Out(i - 1, k, 0), a + b);
        StorePair(&v.Out(i - 1, k, 1), Mul(LoadPair(w1 + i - 2), a - b));  // w (tr2, ti2)
      }
    }
    if (ido % 2 == 1) return;
  }
  for (int k = 0; k < l1; ++k) {
    v.Out(ido - 1, k, 0) = 2 * v.In(ido - 1, 0, k);
    v.Out(ido - 1, k, 1) = -2 * v.In(0, 1, k);
  }
}

void ForwardRadix3(int ido, int l1, const double* in, double* out, const double* w1, const double* w2) {
  const ForwardView v{in, out, ido, l1, 3};
  constexpr double taur = -0.5;
  for (int k = 0; k < l1; ++k) {
    const double cr2 = v.In(0, k, 1) + v.In(0, k, 2);
    v.Out(0, 0, k) = v.In(0, k, 0) + cr2;
    v.Out(0, 2, k) = kSinPi3 * (v.In(0, k, 2) - v.In(0, k, 1));
    v.Out(ido - 1, 1, k) = v.In(0, k, 0) + taur * cr2;
  }
  if (ido == 1) return;
  for (int k = 0; k < l1; ++k) {
    for (int i = 2; i < ido; i += 2) {
      const int ic = ido - i;
      const double dr2 = w1[i - 2] * v.In(i - 1, k, 1) + w1[i - 1] * v.In(i, k, 1);
      const double di2 = w1[i - 2] * v.In(i, k, 1) - w1[i - 1] * v.In(i - 1, k, 1);
      const double dr3 = w2[i - 2] * v.In(i - 1, k, 2) + w2[i - 1] * v.In(i, k, 2);
      const double di3 = w2[i - 2] * v.In(i, k, 2) - w2[i - 1] * v.In(i - 1, k, 2);
      const double cr2 = dr2 + dr3;
      const double ci2 = di2 + di3;
      v.Out(i - 1, 0, k) = v.In(i - 1, k, 0) + cr2;
      v.Out(i, 0, k) = v.In(i, k, 0) + ci2;
      const double tr2 = v.In(i - 1, k, 0) + taur * cr2;
      const double ti2 = v.In(i, k, 0) + taur * ci2;
      const double tr3 = kSinPi3 * (di2 - di3);
      const double ti3 = kSinPi3 * (dr3 - dr2);
      v.Out(i - 1, 2, k) = tr2 + tr3;
      v.Out(ic - 1, 1, k) = tr2 - tr3;
      v.Out(i, 2, k) = ti2 + ti3;
      v.Out(ic, 1, k) = ti3 - ti2;
    }
  }
}

void BackwardRadix3(int ido, int l1, const double* in, double* out, const double* w1, const double* w2) {
  const BackwardView v{in, out, ido, l1, 3};
  constexpr double taur = -0.5;
  for (int k = 0; k < l1; ++k) {
    const double tr2 = 2 * v.In(ido - 1, 1, k);
    const double cr2 = v.In(0, 0, k) + taur * tr2;
    v.Out(0, k, 0) = v.In(0, 0, k) + tr2;
    const double ci3 = kSqrt3 * v.In(0, 2, k);
    v.Out(0, k, 1) = cr2 - ci3;
    v.Out(0, k, 2) = cr2 + ci3;
  }
  if (ido == 1) return;
  for (int k = 0; k < l1; ++k) {
    for (int i = 2; i < ido; i += 2) {
      const int ic = ido - i;
      const double tr2 = v.In(i - 1, 2, k) + v.In(ic - 1, 1, k);
      const double cr2 = v.In(i - 1, 0, k) + taur * tr2;
      v.Out(i - 1, k, 0) = v.In(i - 1, 0, k) + tr2;
      const double ti2 = v.In(i, 2, k) - v.In(ic, 1, k);
      const double ci2 = v.In(i, 0, k) + taur * ti2;
      v.Out(i, k, 0) = v.In(i, 0, k) + ti2;
      const double cr3 = kSinPi3 * (v.In(i - 1, 2, k) - v.In(ic - 1, 1, k));
      const double ci3 = kSinPi3 * (v.In(i, 2, k) + v.In(ic, 1, k));
      const double dr2 = cr2 - ci3;
      const double dr3 = cr2 + ci3;
      const double di2 = ci2 + cr3;
      const double di3 = ci2 - cr3;
      v.Out(i - 1, k, 1) = w1[i - 2] * dr2 - w1[i - 1] * di2;
      v.Out(i, k, 1) = w1[i - 2] * di2 + w1[i - 1] * dr2;
      v.Out(i - 1, k, 2) = w2[i - 2] * dr3 - w2[i - 1] * di3;
      v.Out(i, k, 2) = w2[i - 2] * di3 + w2[i - 1] * dr3;
    }
  }
}

void ForwardRadix4(int ido, int l1, const double* in, double* out, const double* w1, const double* w2,
                   const double* w3) {
  const ForwardView v{in, out, ido, l1, 4};
  int firstK = 0;
#ifdef VX_FFT_AVX2
  if (ido == 1 && HaveAvx2()) firstK = ForwardRadix4Columns(l1, in, out);
  if (ido == 4 && HaveAvx2()) firstK = ForwardRadix4Short<4>(l1, in, out, w1, w2, w3);
  if (ido == 16 && HaveAvx2()) firstK = ForwardRadix4Rows<16>(l1, in, out, w1, w2, w3);
#endif
  for (int k = firstK; k < l1; ++k) {
    const double tr1 = v.In(0, k, 1) + v.In(0, k, 3);
    const double tr2 = v.In(0, k, 0) + v.In(0, k, 2);
    v.Out(0, 0, k) = tr1 + tr2;
    v.Out(ido - 1, 3, k) = tr2 - tr1;
    v.Out(ido - 1, 1, k) = v.In(0, k, 0) - v.In(0, k, 2);
    v.Out(0, 2, k) = v.In(0, k, 3) - v.In(0, k, 1);
  }
  if (ido < 2) return;
  if (ido != 2) {
    int first = 2;
#ifdef VX_FFT_AVX2
    if (HaveAvx2()) first = ForwardRadix4Quads(ido, l1, firstK, in, out, w1, w2, w3);
#endif
    for (int k = firstK; k < l1; ++k) {
      for (int i = first; i < ido; i += 2) {
        const int ic = ido - i;
        const Pair c2 = MulConj(LoadPair(w1 + i - 2), LoadPair(&in[i - 1 + ido * (k + l1)]));
        const Pair c3 = MulConj(LoadPair(w2 + i - 2), LoadPair(&in[i - 1 + ido * (k + 2 * l1)]));
        const Pair c4 = MulConj(LoadPair(w3 + i - 2), LoadPair(&in[i - 1 + ido * (k + 3 * l1)]));
        const Pair x0 = LoadPair(&in[i - 1 + ido * k]);
        const Pair t1 = c2 + c4;                      // (tr1, ti1)
        const Pair t4 = c2 - c4;                      // (-tr4, ti4)
        const Pair t2 = x0 + c3;                      // (tr2, ti2)
        const Pair t3 = x0 - c3;                      // (tr3, ti3)
        const Pair t4r = Swap(t4) * Pair{1.0, -1.0};  // (ti4, tr4)
        StorePair(&v.Out(i - 1, 0, k), t1 + t2);
        StorePair(&v.Out(ic - 1, 3, k), Conj(t2 - t1));
        StorePair(&v.Out(i - 1, 2, k), t3 + t4r);
        StorePair(&v.Out(ic - 1, 1, k), Conj(t3 - t4r));
      }
    }
    if (ido % 2 == 1) return;
  }
  for (int k = firstK; k < l1; ++k) {
    const double ti1 = -kHalfSqrt2 * (v.In(ido - 1, k, 1) + v.In(ido - 1, k, 3));
    const double tr1 = kHalfSqrt2 * (v.In(ido - 1, k, 1) - v.In(ido - 1, k, 3));
    v.Out(ido - 1, 0, k) = tr1 + v.In(ido - 1, k, 0);
    v.Out(ido - 1, 2, k) = v.In(ido - 1, k, 0) - tr1;
    v.Out(0, 1, k) = ti1 - v.In(ido - 1, k, 2);
    v.Out(0, 3, k) = ti1 + v.In(ido - 1, k, 2);
  }
}

void BackwardRadix4(int ido, int l1, const double* in, double* out, const double* w1, const double* w2,
                    const double* w3) {
  const BackwardView v{in, out, ido, l1, 4};
  int firstK = 0;
#ifdef VX_FFT_AVX2
  if (ido == 1 && HaveAvx2()) firstK = BackwardRadix4Columns(l1, in, out);
  if (ido == 4 && HaveAvx2()) firstK = BackwardRadix4Short<4>(l1, in, out, w1, w2, w3);
  if (ido == 16 && HaveAvx2()) firstK = BackwardRadix4Rows<16>(l1, in, out, w1, w2, w3);
#endif
  for (int k = firstK; k < l1; ++k) {
    const double tr1 = v.In(0, 0, k) - v.In(ido - 1, 3, k);
    const double tr2 = v.In(0, 0, k) + v.In(ido - 1, 3, k);
    const double tr3 = 2 * v.In(ido - 1, 1, k);
    const double tr4 = 2 * v.In(0, 2, k);
    v.Out(0, k, 0) = tr2 + tr3;
    v.Out(0, k, 1) = tr1 - tr4;
    v.Out(0, k, 2) = tr2 - tr3;
    v.Out(0, k, 3) = tr1 + tr4;
  }
  if (ido < 2) return;
  if (ido != 2) {
    int first = 2;
#ifdef VX_FFT_AVX2
    if (HaveAvx2()) first = BackwardRadix4Quads(ido, l1, firstK, in, out, w1, w2, w3);
#endif
    for (int k = firstK; k < l1; ++k) {
      for (int i = first; i < ido; i += 2) {
        const int ic = ido - i;
        const Pair a = LoadPair(&in[i - 1 + ido * (0 + 4 * k)]);
        const Pair b = Conj(LoadPair(&in[ic - 1 + ido * (3 + 4 * k)]));
        const Pair c = LoadPair(&in[i - 1 + ido * (2 + 4 * k)]);
        const Pair d = Conj(LoadPair(&in[ic - 1 + ido * (1 + 4 * k)]));
        const Pair p = a + b;   // (tr2, ti2)
        const Pair m = a - b;   // (tr1, ti1)
        const Pair s3 = c + d;  // (tr3, ti3)
        const Pair t = c - d;   // (ti4, tr4)
        StorePair(&v.Out(i - 1, k, 0), p + s3);
        StorePair(&v.Out(i - 1, k, 2), Mul(LoadPair(w2 + i - 2), p - s3));
        StorePair(&v.Out(i - 1, k, 1), Mul(LoadPair(w1 + i - 2), m + TimesI(t)));
        StorePair(&v.Out(i - 1, k, 3), Mul(LoadPair(w3 + i - 2), m - TimesI(t)));
      }
    }
    if (ido % 2 == 1) return;
  }
  for (int k = firstK; k < l1; ++k) {
    const double ti1 = v.In(0, 1, k) + v.In(0, 3, k);
    const double ti2 = v.In(0, 3, k) - v.In(0, 1, k);
    const double tr1 = v.In(ido - 1, 0, k) - v.In(ido - 1, 2, k);
    const double tr2 = v.In(ido - 1, 0, k) + v.In(ido - 1, 2, k);
    v.Out(ido - 1, k, 0) = tr2 + tr2;
    v.Out(ido - 1, k, 1) = kSqrt2 * (tr1 - ti1);
    v.Out(ido - 1, k, 2) = ti2 + ti2;
    v.Out(ido - 1, k, 3) = -kSqrt2 * (tr1 + ti1);
  }
}

void ForwardRadix5(int ido, int l1, const double* in, double* out, const double* w1, const double* w2, const double* w3,
                   const double* w4) {
  const ForwardView v{in, out, ido, l1, 5};
  for (int k = 0; k < l1; ++k) {
    const double cr2 = v.In(0, k, 4) + v.In(0, k, 1);
    const double ci5 = v.In(0, k, 4) - v.In(0, k, 1);
    const double cr3 = v.In(0, k, 3) + v.In(0, k, 2);
    const double ci4 = v.In(0, k, 3) - v.In(0, k, 2);
    v.Out(0, 0, k) = v.In(0, k, 0) + cr2 + cr3;
    v.Out(ido - 1, 1, k) = v.In(0, k, 0) + kCos2Pi5 * cr2 + kCos4Pi5 * cr3;
    v.Out(0, 2, k) = kSin2Pi5 * ci5 + kSin4Pi5 * ci4;
    v.Out(ido - 1, 3, k) = v.In(0, k, 0) + kCos4Pi5 * cr2 + kCos2Pi5 * cr3;
    v.Out(0, 4, k) = kSin4Pi5 * ci5 - kSin2Pi5 * ci4;
  }
  if (ido == 1) return;
  for (int k = 0; k < l1; ++k) {
    for (int i = 2; i < ido; i += 2) {
      const int ic = ido - i;
      const double dr2 = w1[i - 2] * v.In(i - 1, k, 1) + w1[i - 1] * v.In(i, k, 1);
      const double di2 = w1[i - 2] * v.In(i, k, 1) - w1[i - 1] * v.In(i - 1, k, 1);
      const double dr3 = w2[i - 2] * v.In(i - 1, k, 2) + w2[i - 1] * v.In(i, k, 2);
      const double di3 = w2[i - 2] * v.In(i, k, 2) - w2[i - 1] * v.In(i - 1, k, 2);
      const double dr4 = w3[i - 2] * v.In(i - 1, k, 3) + w3[i - 1] * v.In(i, k, 3);
      const double di4 = w3[i - 2] * v.In(i, k, 3) - w3[i - 1] * v.In(i - 1, k, 3);
      const double dr5 = w4[i - 2] * v.In(i - 1, k, 4) + w4[i - 1] * v.In(i, k, 4);
      const double di5 = w4[i - 2] * v.In(i, k, 4) - w4[i - 1] * v.In(i - 1, k, 4);
      const double cr2 = dr2 + dr5;
      const double ci5 = dr5 - dr2;
      const double cr5 = di2 - di5;
      const double ci2 = di2 + di5;
      const double cr3 = dr3 + dr4;
      const double ci4 = dr4 - dr3;
      const double cr4 = di3 - di4;
      const double ci3 = di3 + di4;
      v.Out(i - 1, 0, k) = v.In(i - 1, k, 0) + cr2 + cr3;
      v.Out(i, 0, k) = v.In(i, k, 0) + ci2 + ci3;
      const double tr2 = v.In(i - 1, k, 0) + kCos2Pi5 * cr2 + kCos4Pi5 * cr3;
      const double ti2 = v.In(i, k, 0) + kCos2Pi5 * ci2 + kCos4Pi5 * ci3;
      const double tr3 = v.In(i - 1, k, 0) + kCos4Pi5 * cr2 + kCos2Pi5 * cr3;
      const double ti3 = v.In(i, k, 0) + kCos4Pi5 * ci2 + kCos2Pi5 * ci3;
      const double tr5 = kSin2Pi5 * cr5 + kSin4Pi5 * cr4;
      const double ti5 = kSin2Pi5 * ci5 + kSin4Pi5 * ci4;
      const double tr4 = kSin4Pi5 * cr5 - kSin2Pi5 * cr4;
      const double ti4 = kSin4Pi5 * ci5 - kSin2Pi5 * ci4;
      v.Out(i - 1, 2, k) = tr2 + tr5;
      v.Out(ic - 1, 1, k) = tr2 - tr5;
      v.Out(i, 2, k) = ti2 + ti5;
      v.Out(ic, 1, k) = ti5 - ti2;
      v.Out(i - 1, 4, k) = tr3 + tr4;
      v.Out(ic - 1, 3, k) = tr3 - tr4;
      v.Out(i, 4, k) = ti3 + ti4;
      v.Out(ic, 3, k) = ti4 - ti3;
    }
  }
}

void BackwardRadix5(int ido, int l1, const double* in, double* out, const double* w1, const double* w2,
                    const double* w3, const double* w4) {
  const BackwardView v{in, out, ido, l1, 5};
  for (int k = 0; k < l1; ++k) {
    const double ti5 = 2 * v.In(0, 2, k);
    const double ti4 = 2 * v.In(0, 4, k);
    const double tr2 = 2 * v.In(ido - 1, 1, k);
    const double tr3 = 2 * v.In(ido - 1, 3, k);
    v.Out(0, k, 0) = v.In(0, 0, k) + tr2 + tr3;
    const double cr2 = v.In(0, 0, k) + kCos2Pi5 * tr2 + kCos4Pi5 * tr3;
    const double cr3 = v.In(0, 0, k) + kCos4Pi5 * tr2 + kCos2Pi5 * tr3;
    const double ci5 = kSin2Pi5 * ti5 + kSin4Pi5 * ti4;
    const double ci4 = kSin4Pi5 * ti5 - kSin2Pi5 * ti4;
    v.Out(0, k, 1) = cr2 - ci5;
    v.Out(0, k, 2) = cr3 - ci4;
    v.Out(0, k, 3) = cr3 + ci4;
    v.Out(0, k, 4) = cr2 + ci5;
  }
  if (ido == 1) return;
  for (int k = 0; k < l1; ++k) {
    for (int i = 2; i < ido; i += 2) {
      const int ic = ido - i;
      const double ti5 = v.In(i, 2, k) + v.In(ic, 1, k);
      const double ti2 = v.In(i, 2, k) - v.In(ic, 1, k);
      const double ti4 = v.In(i, 4, k) + v.In(ic, 3, k);
      const double ti3 = v.In(i, 4, k) - v.In(ic, 3, k);
      const double tr5 = v.In(i - 1, 2, k) - v.In(ic - 1, 1, k);
      const double tr2 = v.In(i - 1, 2, k) + v.In(ic - 1, 1, k);
      const double tr4 = v.In(i - 1, 4, k) - v.In(ic - 1, 3, k);
      const double tr3 = v.In(i - 1, 4, k) + v.In(ic - 1, 3, k);
      v.Out(i - 1, k, 0) = v.In(i - 1, 0, k) + tr2 + tr3;
      v.Out(i, k, 0) = v.In(i, 0, k) + ti2 + ti3;
      const double cr2 = v.In(i - 1, 0, k) + kCos2Pi5 * tr2 + kCos4Pi5 * tr3;
      const double ci2 = v.In(i, 0, k) + kCos2Pi5 * ti2 + kCos4Pi5 * ti3;
      const double cr3 = v.In(i - 1, 0, k) + kCos4Pi5 * tr2 + kCos2Pi5 * tr3;
      const double ci3 = v.In(i, 0, k) + kCos4Pi5 * ti2 + kCos2Pi5 * ti3;
      const double cr5 = kSin2Pi5 * tr5 + kSin4Pi5 * tr4;
      const double ci5 = kSin2Pi5 * ti5 + kSin4Pi5 * ti4;
      const double cr4 = kSin4Pi5 * tr5 - kSin2Pi5 * tr4;
      const double ci4 = kSin4Pi5 * ti5 - kSin2Pi5 * ti4;
      const double dr3 = cr3 - ci4;
      const double dr4 = cr3 + ci4;
      const double di3 = ci3 + cr4;
      const double di4 = ci3 - cr4;
      const double dr5 = cr2 + ci5;
      const double dr2 = cr2 - ci5;
      const double di5 = ci2 - cr5;
      const double di2 = ci2 + cr5;
      v.Out(i - 1, k, 1) = w1[i - 2] * dr2 - w1[i - 1] * di2;
      v.Out(i, k, 1) = w1[i - 2] * di2 + w1[i - 1] * dr2;
      v.Out(i - 1, k, 2) = w2[i - 2] * dr3 - w2[i - 1] * di3;
      v.Out(i, k, 2) = w2[i - 2] * di3 + w2[i - 1] * dr3;
      v.Out(i - 1, k, 3) = w3[i - 2] * dr4 - w3[i - 1] * di4;
      v.Out(i, k, 3) = w3[i - 2] * di4 + w3[i - 1] * dr4;
      v.Out(i - 1, k, 4) = w4[i - 2] * dr5 - w4[i - 1] * di5;
      v.Out(i, k, 4) = w4[i - 2] * di5 + w4[i - 1] * dr5;
    }
  }
}

// Angle table entry r of a radix-p pass: (cos, sin) of 2 pi r / p.
inline void RootOfUnity(int r, int p, double& c, double& s) {
  const double a = kTwoPi * r / p;
  c = std::cos(a);
  s = std::sin(a);
}

// Odd radix p >= 7. The result is left in `data` (the pass input); `work` is used as scratch.
// X(m) = A - iB and X(p-m) = A + iB with A = c0 + sum (c_j + c_p-j) cos, B = sum (c_j - c_p-j) sin,
// so each pair of outputs costs one pass over the symmetric sums.
void ForwardGeneric(int ido, int p, int l1, double* data, double* work, const double* wa) {
  const int h = (p - 1) / 2;
  auto T = [&](int i, int k, int j) -> double& { return work[i + ido * (k + l1 * j)]; };
  auto In = [&](int i, int k, int j) -> double { return data[i + ido * (k + l1 * j)]; };
  // Twiddled inputs folded into symmetric sums and differences.
  for (int k = 0; k < l1; ++k) {
    for (int i = 0; i < ido; ++i) T(i, k, 0) = In(i, k, 0);
  }
  for (int j = 1; j <= h; ++j) {
    const int jc = p - j;
    const double* wj = wa + (j - 1) * ido;
    const double* wjc = wa + (jc - 1) * ido;
    for (int k = 0; k < l1; ++k) {
      T(0, k, j) = In(0, k, j) + In(0, k, jc);
      T(0, k, jc) = In(0, k, j) - In(0, k, jc);
      for (int i = 2; i < ido; i += 2) {
        const double ar = wj[i - 2] * In(i - 1, k, j) + wj[i - 1] * In(i, k, j);
        const double ai = wj[i - 2] * In(i, k, j) - wj[i - 1] * In(i - 1, k, j);
        const double br = wjc[i - 2] * In(i - 1, k, jc) + wjc[i - 1] * In(i, k, jc);
        const double bi = wjc[i - 2] * In(i, k, jc) - wjc[i - 1] * In(i - 1, k, jc);
        T(i - 1, k, j) = ar + br;
        T(i, k, j) = ai + bi;
        T(i - 1, k, jc) = ar - br;
        T(i, k, jc) = ai - bi;
      }
    }
  }
  auto Out = [&](int i, int j, int k) -> double& { return data[i + ido * (j + p * k)]; };
  // X(0).
  for (int k = 0; k < l1; ++k) {
    for (int i = 0; i < ido; ++i) {
      double sum = T(i, k, 0);
      for (int j = 1; j <= h; ++j) sum += T(i, k, j);
      Out(i, 0, k) = sum;
    }
  }
  for (int m = 1; m <= h; ++m) {
    // Accumulators: column 0 keeps A in (ido-1, 2m-1) and B in (0, 2m); pair i keeps A in
    // (i-1, i) of row 2m and B in (ic-1, ic) of row 2m-1.
    for (int k = 0; k < l1; ++k) {
      Out(ido - 1, 2 * m - 1, k) = T(0, k, 0);
      Out(0, 2 * m, k) = 0;
      for (int i = 2; i < ido; i += 2) {
        const int ic = ido - i;
        Out(i - 1, 2 * m, k) = T(i - 1, k, 0);
        Out(i, 2 * m, k) = T(i, k, 0);
        Out(ic - 1, 2 * m - 1, k) = 0;
        Out(ic, 2 * m - 1, k) = 0;
      }
    }
    for (int j = 1; j <= h; ++j) {
      double c, s;
      RootOfUnity(static_cast<int>((static_cast<int64_t>(j) * m) % p), p, c, s);
      for (int k = 0; k < l1; ++k) {
        Out(ido - 1, 2 * m - 1, k) += c * T(0, k, j);
        Out(0, 2 * m, k) += s * T(0, k, p - j);
        for (int i = 2; i < ido; i += 2) {
          const int ic = ido - i;
          Out(i - 1, 2 * m, k) += c * T(i - 1, k, j);
          Out(i, 2 * m, k) += c * T(i, k, j);
          Out(ic - 1, 2 * m - 1, k) += s * T(i - 1, k, p - j);
          Out(ic, 2 * m - 1, k) += s * T(i, k, p - j);
        }
      }
    }
    for (int k = 0; k < l1; ++k) {
      Out(0, 2 * m, k) = -Out(0, 2 * m, k);
      for (int i = 2; i < ido; i += 2) {
        const int ic = ido - i;
        const double ar = Out(i - 1, 2 * m, k), ai = Out(i, 2 * m, k);
        const double br = Out(ic - 1, 2 * m - 1, k), bi = Out(ic, 2 * m - 1, k);
        Out(i - 1, 2 * m, k) = ar + bi;
        Out(i, 2 * m, k) = ai - br;
        Out(ic - 1, 2 * m - 1, k) = ar - bi;
        Out(ic, 2 * m - 1, k) = -(ai + br);
      }
    }
  }
}

// Inverse of ForwardGeneric: half-complex groups in `data` -> twiddled outputs, left in `data`.
void BackwardGeneric(int ido, int p, int l1, double* data, double* work, const double* wa) {
  const int h = (p - 1) / 2;
  auto In = [&](int i, int j, int k) -> double { return data[i + ido * (j + p * k)]; };
  auto T = [&](int i, int k, int j) -> double& { return work[i + ido * (k + l1 * j)]; };
  // Row m of T: S(m) = X(m) + X(p-m); row p-m: D(m) = X(m) - X(p-m). Column 0 holds 2 Re X(m) and
  // 2 Im X(m) (its X(p-m) is the conjugate).
  for (int k = 0; k < l1; ++k) {
    for (int i = 0; i < ido; ++i) T(i, k, 0) = In(i, 0, k);
    for (int m = 1; m <= h; ++m) {
      T(0, k, m) = 2 * In(ido - 1, 2 * m - 1, k);
      T(0, k, p - m) = 2 * In(0, 2 * m, k);
      for (int i = 2; i < ido; i += 2) {
        const int ic = ido - i;
        T(i - 1, k, m) = In(i - 1, 2 * m, k) + In(ic - 1, 2 * m - 1, k);
        T(i, k, m) = In(i, 2 * m, k) - In(ic, 2 * m - 1, k);
        T(i - 1, k, p - m) = In(i - 1, 2 * m, k) - In(ic - 1, 2 * m - 1, k);
        T(i, k, p - m) = In(i, 2 * m, k) + In(ic, 2 * m - 1, k);
      }
    }
  }
  auto Out = [&](int i, int k, int j) -> double& { return data[i + ido * (k + l1 * j)]; };
  for (int k = 0; k < l1; ++k) {
    for (int i = 0; i < ido; ++i) {
      double sum = T(i, k, 0);
      for (int m = 1; m <= h; ++m) sum += T(i, k, m);
      Out(i, k, 0) = sum;
    }
  }
  for (int j = 1; j <= h; ++j) {
    const int jc = p - j;
    // Row j accumulates U = X(0) + sum S cos, row p-j accumulates V = sum D sin.
    for (int k = 0; k < l1; ++k) {
      for (int i = 0; i < ido; ++i) {
        Out(i, k, j) = T(i, k, 0);
        Out(i, k, jc) = 0;
      }
    }
    for (int m = 1; m <= h; ++m) {
      double c, s;
      RootOfUnity(static_cast<int>((static_cast<int64_t>(j) * m) % p), p, c, s);
      for (int k = 0; k < l1; ++k) {
        for (int i = 0; i < ido; ++i) {
          Out(i, k, j) += c * T(i, k, m);
          Out(i, k, jc) += s * T(i, k, p - m);
        }
      }
    }
    const double* wj = wa + (j - 1) * ido;
    const double* wjc = wa + (jc - 1) * ido;
    for (int k = 0; k < l1; ++k) {
      const double u = Out(0, k, j), vim = Out(0, k, jc);
      Out(0, k, j) = u - vim;
      Out(0, k, jc) = u + vim;
      for (int i = 2; i < ido; i += 2) {
        const double ur = Out(i - 1, k, j), ui = Out(i, k, j);
        const double vr = Out(i - 1, k, jc), vi = Out(i, k, jc);
        const double cr = ur - vi, ci = ui + vr;  // c_j = U + iV
        const double dr = ur + vi, di = ui - vr;  // c_p-j = U - iV
        Out(i - 1, k, j) = wj[i - 2] * cr - wj[i - 1] * ci;
        Out(i, k, j) = wj[i - 2] * ci + wj[i - 1] * cr;
        Out(i - 1, k, jc) = wjc[i - 2] * dr - wjc[i - 1] * di;
        Out(i, k, jc) = wjc[i - 2] * di + wjc[i - 1] * dr;
      }
    }
  }
}

// Twiddle offset of each factor (by list position) in the table RealFftInit wrote.
void TwiddleOffsets(int n, const int32_t* factors, int* offsets) {
  const int nf = factors[1];
  int l1 = 1, offset = 0;
  for (int t = 0; t < nf; ++t) {
    const int ip = factors[t + 2];
    const int ido = n / (l1 * ip);
    offsets[t] = offset;
    offset += (ip - 1) * ido;
    l1 *= ip;
  }
}

}  // namespace

void RealFftInit(int n, double* twiddles, int32_t* factors) {
  factors[0] = n;
  factors[1] = 0;
  if (n < 2 || n > kRealFftMaxLength) return;
  static const int kFirstDivisors[4] = {4, 2, 3, 5};
  int remaining = n, nf = 0, tried = 0, divisor = 0;
  while (remaining != 1) {
    divisor = tried < 4 ? kFirstDivisors[tried] : divisor + 2;
    ++tried;
    while (remaining % divisor == 0) {
      // Lengths with more small factors than the list holds (odd lengths above 3^12) keep their
      // odd rest as one general-radix factor; powers of two up to kRealFftMaxLength always fit.
      const bool lastSlot = nf == kRealFftMaxFactors - 1 && remaining != divisor && remaining % 2 == 1;
      const int factor = lastSlot ? remaining : divisor;
      ++nf;
      factors[nf + 1] = factor;
      remaining /= factor;
      if (factor == 2 && nf != 1) {
        for (int i = nf; i >= 2; --i) factors[i + 1] = factors[i];
        factors[2] = 2;
      }
      if (remaining == 1) break;
    }
  }
  factors[0] = n;
  factors[1] = nf;

  const double argh = kTwoPi / n;
  int is = 0, l1 = 1;
  for (int t = 0; t + 1 < nf; ++t) {
    const int ip = factors[t + 2];
    const int l2 = l1 * ip;
    const int ido = n / l2;
    int ld = 0;
    for (int j = 1; j < ip; ++j) {
      ld += l1;
      const double argld = ld * argh;
      int i = is;
      double fi = 0;
      for (int ii = 3; ii <= ido; ii += 2) {
        i += 2;
        fi += 1;
        const double arg = fi * argld;
        twiddles[i - 2] = std::cos(arg);
        twiddles[i - 1] = std::sin(arg);
      }
      is += ido;
    }
    l1 = l2;
  }
}

void RealFftForward(int n, double* data, double* scratch, const double* twiddles, const int32_t* factors) {
  if (n < 2) return;
  const int nf = factors[1];
  int offsets[kRealFftMaxFactors];
  TwiddleOffsets(n, factors, offsets);
  double* in = data;
  double* out = scratch;
  int l2 = n;
  for (int t = nf - 1; t >= 0; --t) {
    const int ip = factors[t + 2];
    const int l1 = l2 / ip;
    const int ido = n / l2;
    const double* w = twiddles + offsets[t];
#ifdef VX_FFT_AVX2
    if (t == 0 && ip == 4 && in == data && ido % 4 == 0 && ido >= 16 && HaveAvx2()) {
      // The passes so far left the data where it started: the last one runs in place instead of
      // ending in the scratch buffer and copying back.
      ForwardRadix4InPlace(ido, data, w, w + ido, w + 2 * ido);
      return;
    }
    if (ip == 4 && ido == 1 && t >= 1 && factors[t + 1] == 4 && l1 % 16 == 0 && HaveAvx2()) {
      // This pass and the ido = 4 one after it in one sweep.
      const double* w4 = twiddles + offsets[t - 1];
      ForwardRadix4Short<4, true>(l1 / 4, in, out, w4, w4 + 4, w4 + 8);
      std::swap(in, out);
      --t;
      l2 = l1 / 4;
      continue;
    }
#endif
    switch (ip) {
      case 4:
        ForwardRadix4(ido, l1, in, out, w, w + ido, w + 2 * ido);
        std::swap(in, out);
        break;
      case 2:
        ForwardRadix2(ido, l1, in, out, w);
        std::swap(in, out);
        break;
      case 3:
        ForwardRadix3(ido, l1, in, out, w, w + ido);
        std::swap(in, out);
        break;
      case 5:
        ForwardRadix5(ido, l1, in, out, w, w + ido, w + 2 * ido, w + 3 * ido);
        std::swap(in, out);
        break;
      default: ForwardGeneric(ido, ip, l1, in, out, w); break;
    }
    l2 = l1;
  }
  if (in != data) std::memcpy(data, in, sizeof(double) * n);
}

void RealFftBackward(int n, double* data, double* scratch, const double* twiddles, const int32_t* factors) {
  if (n < 2) return;
  const int nf = factors[1];
  int offsets[kRealFftMaxFactors];
  TwiddleOffsets(n, factors, offsets);
  double* in = data;
  double* out = scratch;
#ifdef VX_FFT_AVX2
  const bool wide = HaveAvx2();
  // Whether the passes from t on (l1 on entry) merge the ido = 4 pass and the one after it.
  auto merges = [&](int t, int l1) {
    const int l2 = factors[t + 2] * l1;
    return wide && factors[t + 2] == 4 && n / l2 == 4 && t + 1 < nf && factors[t + 3] == 4 && l1 % 4 == 0;
  };
  // How often the passes from t on swap the two buffers (the general radix works in place).
  auto swaps = [&](int t, int l1) {
    int count = 0;
    for (; t < nf; ++t) {
      if (merges(t, l1)) {
        ++count;
        l1 *= 16;
        ++t;
        continue;
      }
      if (factors[t + 2] < 7) ++count;
      l1 *= factors[t + 2];
    }
    return count;
  };
  // When the other passes together leave the data where they find it, the first runs in place
  // instead of making the last end in the scratch buffer and copy back.
  const bool firstInPlace =
      wide && nf > 0 && factors[2] == 4 && (n / 4) % 4 == 0 && n / 4 >= 16 && swaps(1, 4) % 2 == 0;
  if (firstInPlace) BackwardRadix4InPlace(n / 4, data, twiddles, twiddles + n / 4, twiddles + n / 2);
#endif
  int l1 = 1;
  for (int t = 0; t < nf; ++t) {
    const int ip = factors[t + 2];
    const int l2 = ip * l1;
    const int ido = n / l2;
    const double* w = twiddles + offsets[t];
#ifdef VX_FFT_AVX2
    if (t == 0 && firstInPlace) {
      l1 = l2;
      continue;
    }
    if (merges(t, l1)) {
      // This pass and the ido = 1 one after it in one sweep.
      BackwardRadix4Short<4, true>(l1, in, out, w, w + 4, w + 8);
      std::swap(in, out);
      ++t;
      l1 = 4 * l2;
      continue;
    }
#endif
    switch (ip) {
      case 4:
        BackwardRadix4(ido, l1, in, out, w, w + ido, w + 2 * ido);
        std::swap(in, out);
        break;
      case 2:
        BackwardRadix2(ido, l1, in, out, w);
        std::swap(in, out);
        break;
      case 3:
        BackwardRadix3(ido, l1, in, out, w, w + ido);
        std::swap(in, out);
        break;
      case 5:
        BackwardRadix5(ido, l1, in, out, w, w + ido, w + 2 * ido, w + 3 * ido);
        std::swap(in, out);
        break;
      default: BackwardGeneric(ido, ip, l1, in, out, w); break;
    }
    l1 = l2;
  }
  if (in != data) std::memcpy(data, in, sizeof(double) * n);
}

void SetRealFftWideVectors(bool enabled) {
#ifdef VX_FFT_AVX2
  g_wideVectorsAllowed = enabled;
#else
  (void)enabled;
#endif
}

void RealFft::Resize(int n) {
  m_n = n;
  if (n < 2) {
    m_workspace.clear();
    return;
  }
  m_workspace.assign(RealFftWorkspaceDoubles(n), 0.0);
  RealFftInit(n, RealFftTwiddles(m_workspace.data(), n), RealFftFactors(m_workspace.data(), n));
}

void RealFft::Forward(double* data) {
  if (m_n < 2) return;
  double* ws = m_workspace.data();
  RealFftForward(m_n, data, RealFftScratch(ws, m_n), RealFftTwiddles(ws, m_n), RealFftFactors(ws, m_n));
}

void RealFft::Backward(double* data) {
  if (m_n < 2) return;
  double* ws = m_workspace.data();
  RealFftBackward(m_n, data, RealFftScratch(ws, m_n), RealFftTwiddles(ws, m_n), RealFftFactors(ws, m_n));
}

}  // namespace dsp
