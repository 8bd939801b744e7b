#pragma once
// The polyphase synthesis filterbank of the MPEG audio decoder and its output variants: full, half or
// quarter rate, 16-bit or 8-bit PCM, and the channel routing. Each combination is one instantiation of
// a template, chosen once at configuration, so the inner loops carry no option tests.
#include <cstdint>

namespace mpeg {

// The synthesis state of one decoder: per output channel a ring of the 16 most recent 32-point
// transforms, each kept as a[16..31], a[16..1] and a[0] so that the window runs over contiguous data.
struct SynthesisState {
  static constexpr int kSlotFloats = 48;
  alignas(32) float ring[2][16][kSlotFloats];
  int position[2];
  // 1 / (2 cos((2k + 1) pi / (4m))) for m = 16, 8, 4, 2, 1, in that order (31 values).
  float dctCoefficients[31];
  bool coefficientsReady;
  // The transform and window for this processor (vectors of 4 or, with AVX, of 8), chosen by
  // ResetSynthesis; every choice gives the same results.
  void (*transform)(SynthesisState& state, int channel, const float* subbands, float* y32);
};

// Clears both rings and positions; computes the transform coefficients on the first call after the
// state was zeroed.
void ResetSynthesis(SynthesisState& state);

// Layers I and II: `blocks` holds `blockCount` blocks of 64 values (subband s of channel c at 2s + c for
// two-channel streams, at s for single-channel ones); writes blockCount x (32 >> reduction) samples per
// output channel.
using Layer12Synthesis = void (*)(SynthesisState& state, const float* blocks, uint8_t* out, int blockCount);
// Layer III: 18 time slots of 32 subband values of one channel; `channel` picks the ring and the
// interleaved output position for two-channel output.
using Layer3Synthesis = void (*)(SynthesisState& state, const float* slots, uint8_t* out, int channel);

// Index: reduction x 5 + (8-bit ? 15 : 0) + routing (0 single-channel stream, 1 both, 2 mix, 3 left,
// 4 right); 30 routines.
Layer12Synthesis GetLayer12Synthesis(int index);
// Index: 2 x (reduction + (8-bit ? 3 : 0)) + output channels - 1; 12 routines.
Layer3Synthesis GetLayer3Synthesis(int index);

// One block through the fast path, giving the 32 full-rate outputs before the conversion to PCM.
void SynthesizeFloatBlock(SynthesisState& state, int channel, const float* subbands, float* out32);

// One block through the standard's matrixing and window written out directly (V, U, W, 64-value
// matrixing and 16 sums per output) in double precision, for checking the fast path. `v` is the
// 1024-value history the standard keeps, zero at the start.
void ReferenceSynthesisBlock(double* v, const float* subbands, double* out32);

}  // namespace mpeg
