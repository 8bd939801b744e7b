#include "codecs/mpeg/MpegSynthesis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace mpeg {
namespace {

// The synthesis window D[i] of the standard, times 65536 (every coefficient is a multiple of 2^-16).
constexpr int32_t kWindowD[512] = {
#include "codecs/mpeg/MpegWindow.inc"
};

struct WindowTaps {
  // lo[b][l]: tap of output l (0..15) on the transform of age b; hi[b][l]: tap of output 32 - l.
  alignas(32) float lo[16][16];
  alignas(32) float hi[16][16];
  float middle[16];  // output 16: only odd ages, on a[0]
};

// The matrixing's signs folded into the window (see TransformAndWindow for the data each tap meets).
constexpr WindowTaps kTaps = [] {
  WindowTaps t{};
  constexpr float kScale = 1.0f / 65536.0f;
  for (int b = 0; b < 16; ++b) {
    const int m = b / 2;
    for (int l = 0; l < 16; ++l) {
      if (b % 2 == 0) {
        t.lo[b][l] = static_cast<float>(kWindowD[64 * m + l]) * kScale;
        t.hi[b][l] = l == 0 ? 0.0f : -static_cast<float>(kWindowD[64 * m + 32 - l]) * kScale;
      } else {
        t.lo[b][l] = -static_cast<float>(kWindowD[64 * m + 32 + l]) * kScale;
        t.hi[b][l] = l == 0 ? 0.0f : -static_cast<float>(kWindowD[64 * m + 64 - l]) * kScale;
      }
    }
    t.middle[b] = b % 2 == 0 ? 0.0f : -static_cast<float>(kWindowD[64 * m + 48]) * kScale;
  }
  return t;
}();

// DCT-II a_i = sum_k x_k cos(pi i (2k + 1) / (2N)) by the even/odd split; `coef` holds the N/2
// factors 1 / (2 cos((2k + 1) pi / (2N))) followed by those of the smaller sizes.
template <int N>
inline void Dct(const float* x, float* a, const float* coef) {
  if constexpr (N == 1) {
    a[0] = x[0];
  } else {
    constexpr int H = N / 2;
    float g[H], h[H], ge[H], ho[H];
    for (int k = 0; k < H; ++k) {
      g[k] = x[k] + x[N - 1 - k];
      h[k] = (x[k] - x[N - 1 - k]) * coef[k];
    }
    Dct<H>(g, ge, coef + H);
    Dct<H>(h, ho, coef + H);
    for (int i = 0; i < H - 1; ++i) {
      a[2 * i] = ge[i];
      a[2 * i + 1] = ho[i] + ho[i + 1];
    }
    a[N - 2] = ge[H - 1];
    a[N - 1] = ho[H - 1];
  }
}

typedef float V4 __attribute__((vector_size(16)));

inline V4 Load4(const float* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline V4 Reverse(V4 v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }

// One even/odd split of the `Q` vectors of x (4Q values): sums into g, scaled differences into h.
template <int Q>
inline void Split(const V4* x, V4* g, V4* h, const float* coef) {
  for (int q = 0; q < Q / 2; ++q) {
    const V4 a = x[q], b = Reverse(x[Q - 1 - q]);
    g[q] = a + b;
    h[q] = (a - b) * Load4(coef + 4 * q);
  }
}

// The recombination of the split on vectors: a[2i] = G[i], a[2i + 1] = H[i] + H[i + 1] (H past its
// end is 0), for Q vectors of G and of H.
template <int Q>
inline void Merge(const V4* g, const V4* h, V4* a) {
  const V4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int q = 0; q < Q; ++q) {
    const V4 next = q + 1 < Q ? h[q + 1] : zero;
    const V4 odd = h[q] + __builtin_shufflevector(h[q], next, 1, 2, 3, 4);
    a[2 * q] = __builtin_shufflevector(g[q], odd, 0, 4, 1, 5);
    a[2 * q + 1] = __builtin_shufflevector(g[q], odd, 2, 6, 3, 7);
  }
}

// The 32-point transform: three splits and the merges on vectors, the 4-point ends scalar.
inline void Dct32(const float* x, float* a, const float* coef) {
  V4 in[8];
  std::memcpy(in, x, sizeof in);
  V4 l16[2][4];
  Split<8>(in, l16[0], l16[1], coef);
  V4 l8[4][2];
  for (int i = 0; i < 2; ++i) Split<4>(l16[i], l8[2 * i], l8[2 * i + 1], coef + 16);
  V4 l4[8];
  for (int i = 0; i < 4; ++i) Split<2>(l8[i], &l4[2 * i], &l4[2 * i + 1], coef + 24);
  V4 t4[8];
  for (int i = 0; i < 8; ++i) {
    float v[4], t[4];
    std::memcpy(v, &l4[i], sizeof v);
    Dct<4>(v, t, coef + 28);
    std::memcpy(&t4[i], t, sizeof t);
  }
  V4 t8[4][2];
  for (int i = 0; i < 4; ++i) Merge<1>(&t4[2 * i], &t4[2 * i + 1], t8[i]);
  V4 t16[2][4];
  for (int i = 0; i < 2; ++i) Merge<2>(t8[2 * i], t8[2 * i + 1], t16[i]);
  V4 out[8];
  Merge<4>(t16[0], t16[1], out);
  std::memcpy(a, out, sizeof out);
}

template <bool EightBit>
inline void StorePcm(uint8_t* out, size_t index, float x) {
  const float clipped = std::min(std::max(x, -32768.0f), 32767.0f);
  const int t = static_cast<int>(clipped);  // truncation toward zero
  if constexpr (EightBit) {
    out[index] = static_cast<uint8_t>((t >> 8) + 128);
  } else {
    const int16_t s = static_cast<int16_t>(t);
    std::memcpy(out + index * 2, &s, 2);
  }
}

// The window over the 16 most recent transforms (data[b]: the slot of age b): outputs 0..15 and 16 into
// y[0..16], output 32 - l into hi[l]. Each output is the same sequence of single-precision products
// and sums in every kernel, so the kernels give identical results.
void WindowPortable(const float* const* data, float* y, float* hi) {
  V4 lo[4] = {}, up[4] = {};
  float middle = 0.0f;
  for (int b = 0; b < 16; ++b) {
    const float* x = data[b] + (b & 1) * 16;
    for (int q = 0; q < 4; ++q) {
      const V4 v = Load4(x + 4 * q);
      lo[q] += Load4(kTaps.lo[b] + 4 * q) * v;
      up[q] += Load4(kTaps.hi[b] + 4 * q) * v;
    }
    if (b & 1) middle += kTaps.middle[b] * data[b][32];
  }
  std::memcpy(y, lo, sizeof lo);
  std::memcpy(hi, up, sizeof up);
  y[16] = middle;
}

#if defined(__x86_64__)
// The same products and sums as WindowPortable, lane for lane, on vectors of 8 held in registers.
__attribute__((target("avx"))) inline void WindowAvx(const float* const* data, float* y, float* hi) {
  typedef float V8 __attribute__((vector_size(32), aligned(4)));
  typedef float A8 __attribute__((vector_size(32)));
  A8 lo0 = {}, lo1 = {}, up0 = {}, up1 = {};
  float middle = 0.0f;
#pragma GCC unroll 16
  for (int b = 0; b < 16; ++b) {
    const float* x = data[b] + (b & 1) * 16;
    const A8 v0 = *reinterpret_cast<const A8*>(x);
    const A8 v1 = *reinterpret_cast<const A8*>(x + 8);
    lo0 += *reinterpret_cast<const A8*>(kTaps.lo[b]) * v0;
    lo1 += *reinterpret_cast<const A8*>(kTaps.lo[b] + 8) * v1;
    up0 += *reinterpret_cast<const A8*>(kTaps.hi[b]) * v0;
    up1 += *reinterpret_cast<const A8*>(kTaps.hi[b] + 8) * v1;
    if (b & 1) middle += kTaps.middle[b] * data[b][32];
  }
  *reinterpret_cast<V8*>(y) = lo0;
  *reinterpret_cast<V8*>(y + 8) = lo1;
  *reinterpret_cast<V8*>(hi) = up0;
  *reinterpret_cast<V8*>(hi + 8) = up1;
  y[16] = middle;
}
#endif

// One block of 32 subband values into the ring of `channel`, and its 32 full-rate outputs before
// the conversion to PCM. Instantiated twice: plain, and compiled for AVX with the AVX window.
template <bool Avx>
inline void TransformAndWindowBody(SynthesisState& s, int channel, const float* subbands, float* y) {
  float a[32];
  Dct32(subbands, a, s.dctCoefficients);
  int& pos = s.position[channel];
  float* slot = s.ring[channel][pos];
  std::memcpy(slot, a + 16, 16 * sizeof(float));
  for (int q = 0; q < 4; ++q) {
    const V4 r = Reverse(Load4(a + 13 - 4 * q));  // a[16 - 4q] down to a[13 - 4q]
    std::memcpy(slot + 16 + 4 * q, &r, sizeof r);
  }
  slot[32] = a[0];
  const float* data[16];
  for (int b = 0; b < 16; ++b) data[b] = s.ring[channel][(pos + b) & 15];
  float hi[16];
#if defined(__x86_64__)
  if constexpr (Avx) {
    WindowAvx(data, y, hi);
  } else {
    WindowPortable(data, y, hi);
  }
#else
  WindowPortable(data, y, hi);
#endif
  for (int l = 1; l < 16; ++l) y[32 - l] = hi[l];
  pos = (pos - 1) & 15;
}

void TransformAndWindowPortable(SynthesisState& s, int channel, const float* subbands, float* y) {
  TransformAndWindowBody<false>(s, channel, subbands, y);
}

#if defined(__x86_64__)
__attribute__((target("avx"))) void TransformAndWindowAvx(SynthesisState& s, int channel, const float* subbands,
                                                           float* y) {
  TransformAndWindowBody<true>(s, channel, subbands, y);
}
#endif

inline void TransformAndWindow(SynthesisState& s, int channel, const float* subbands, float* y) {
  s.transform(s, channel, subbands, y);
}

// The block's output samples: every (1 << Reduction)-th sample of the full-rate output, written to
// out[(k * stride)] as PCM.
template <int Reduction, bool EightBit>
void SynthesizeBlock(SynthesisState& s, int channel, const float* subbands, uint8_t* out, int stride) {
  alignas(32) float y[32];
  TransformAndWindow(s, channel, subbands, y);
  constexpr int kStep = 1 << Reduction;
  constexpr int kCount = 32 >> Reduction;
  if constexpr (Reduction == 0 && !EightBit) {
    // Clip, truncate toward zero and store, four samples at a time.
    typedef int V4i __attribute__((vector_size(16)));
    const V4 top = {32767.0f, 32767.0f, 32767.0f, 32767.0f}, bottom = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
    auto* pcm = reinterpret_cast<int16_t*>(out);
    for (int q = 0; q < 8; ++q) {
      V4 v = Load4(y + 4 * q);
      v = v > top ? top : v;
      v = v < bottom ? bottom : v;
      const V4i t = __builtin_convertvector(v, V4i);
      for (int i = 0; i < 4; ++i) {
        const int16_t sample = static_cast<int16_t>(t[i]);
        std::memcpy(pcm + static_cast<size_t>(4 * q + i) * static_cast<size_t>(stride), &sample, 2);
      }
    }
  } else {
    for (int k = 0; k < kCount; ++k) {
      StorePcm<EightBit>(out, static_cast<size_t>(k) * static_cast<size_t>(stride), y[k * kStep]);
    }
  }
}

template <int Reduction, bool EightBit, int Routing>
void SynthesizeLayer12(SynthesisState& s, const float* blocks, uint8_t* out, int blockCount) {
  constexpr int kCount = 32 >> Reduction;
  constexpr int kBytes = EightBit ? 1 : 2;
  constexpr int kOutChannels = Routing == 1 ? 2 : 1;
  for (int n = 0; n < blockCount; ++n) {
    const float* block = blocks + 64 * n;
    uint8_t* dest = out + static_cast<size_t>(n) * kCount * kOutChannels * kBytes;
    float sb[32];
    for (int c = 0; c < kOutChannels; ++c) {
      for (int k = 0; k < 32; ++k) {
        float v;
        if constexpr (Routing == 0) v = block[k];
        else if constexpr (Routing == 1) v = block[2 * k + c];
        else if constexpr (Routing == 2) v = (block[2 * k] + block[2 * k + 1]) * 0.5f;
        else if constexpr (Routing == 3) v = block[2 * k];
        else v = block[2 * k + 1];
        sb[k] = k < kCount ? v : 0.0f;
      }
      SynthesizeBlock<Reduction, EightBit>(s, c, sb, dest + c * kBytes, kOutChannels);
    }
  }
}

template <int Reduction, bool EightBit, int OutChannels>
void SynthesizeLayer3(SynthesisState& s, const float* slots, uint8_t* out, int channel) {
  constexpr int kCount = 32 >> Reduction;
  constexpr int kBytes = EightBit ? 1 : 2;
  const int ring = OutChannels == 2 ? channel : 0;
  for (int t = 0; t < 18; ++t) {
    uint8_t* dest = out + (static_cast<size_t>(t) * kCount * OutChannels + ring) * kBytes;
    if constexpr (Reduction == 0) {
      SynthesizeBlock<Reduction, EightBit>(s, ring, slots + 32 * t, dest, OutChannels);
    } else {
      float sb[32] = {};
      std::copy(slots + 32 * t, slots + 32 * t + kCount, sb);
      SynthesizeBlock<Reduction, EightBit>(s, ring, sb, dest, OutChannels);
    }
  }
}

template <int... I>
constexpr std::array<Layer12Synthesis, 30> MakeLayer12Table(std::integer_sequence<int, I...>) {
  return {&SynthesizeLayer12<(I % 15) / 5, (I >= 15), I % 5>...};
}
template <int... I>
constexpr std::array<Layer3Synthesis, 12> MakeLayer3Table(std::integer_sequence<int, I...>) {
  // index = 2 x (reduction + (8-bit ? 3 : 0)) + channels - 1
  return {&SynthesizeLayer3<(I / 2) % 3, (I / 2 >= 3), I % 2 + 1>...};
}
constexpr auto kLayer12 = MakeLayer12Table(std::make_integer_sequence<int, 30>{});
constexpr auto kLayer3 = MakeLayer3Table(std::make_integer_sequence<int, 12>{});

}  // namespace

void ResetSynthesis(SynthesisState& s) {
  std::memset(s.ring, 0, sizeof s.ring);
  s.position[0] = s.position[1] = 0;
  s.transform = &TransformAndWindowPortable;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx")) s.transform = &TransformAndWindowAvx;
#endif
  if (!s.coefficientsReady) {
    int n = 0;
    for (int m = 16; m >= 1; m /= 2) {
      for (int k = 0; k < m; ++k) {
        s.dctCoefficients[n++] =
            static_cast<float>(1.0 / (2.0 * std::cos((2 * k + 1) * std::numbers::pi / (4.0 * m))));
      }
    }
    s.coefficientsReady = true;
  }
}

Layer12Synthesis GetLayer12Synthesis(int index) { return kLayer12[static_cast<size_t>(index) % 30]; }
Layer3Synthesis GetLayer3Synthesis(int index) { return kLayer3[static_cast<size_t>(index) % 12]; }

void SynthesizeFloatBlock(SynthesisState& state, int channel, const float* subbands, float* out32) {
  TransformAndWindow(state, channel, subbands, out32);
}

void ReferenceSynthesisBlock(double* v, const float* subbands, double* out32) {
  for (int i = 1023; i >= 64; --i) v[i] = v[i - 64];
  for (int i = 0; i < 64; ++i) {
    double sum = 0;
    for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64.0) * subbands[k];
    v[i] = sum;
  }
  double u[512];
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 32; ++j) {
      u[i * 64 + j] = v[i * 128 + j];
      u[i * 64 + 32 + j] = v[i * 128 + 96 + j];
    }
  }
  for (int j = 0; j < 32; ++j) {
    double sum = 0;
    for (int i = 0; i < 16; ++i) sum += u[j + 32 * i] * kWindowD[j + 32 * i] / 65536.0;
    out32[j] = sum;
  }
}

}  // namespace mpeg
