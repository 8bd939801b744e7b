#pragma once
// Gap repair shared by the click filters and the document's Interpolate command: replaces a run of
// damaged samples of one channel by samples computed from the signal around it.
//
// All pointers address one array of int32 samples (24-bit scale). With interleaved data they point
// at one channel's samples and every step is two slots. dataStart .. dataEnd (exclusive) is what may
// be read; gapStart .. gapEnd (exclusive) is rewritten; gapEnd is also the right anchor.
#include <cstdint>

enum GapMethod : int32_t {
  kGapLinear = 1,
  kGapPolynomial = 2,
  kGapSpline = 3,
  kGapPrediction = 5,
  kGapSinusoidal = 7,
  kGapFullScale = 8,
  kGapNeighbour = 9,
  kGapHornOrPrediction = 10,
  kGapSinusoidalFine = 11,
};

// The shortest gap, in samples of one channel, that is ever rewritten.
inline constexpr long kLeastGapSamples = 3;

// 0 when nothing was repaired (a gap of fewer than kLeastGapSamples, method 9, bad pointers), otherwise
// 1 or the sinusoidal engine's result. strength, hopValue and the frequencies serve methods 7, 11.
int32_t InterpolateGap(int32_t method, int32_t* output, int32_t* dataStart, int32_t* dataEnd, int32_t* gapStart,
                       int32_t* gapEnd, bool interleaved, int32_t sampleRate, int32_t strength, int32_t hopValue,
                       double lowestFrequency, double highestFrequency);

// Repairs one channel of interleaved data in place, then copies the gap's samples (stride 2) into
// the output ring at *ringWrite, advancing two slots per sample and wrapping at ringEnd to
// ringStart. The copy runs whatever the repair returned.
int32_t InterpolateGapToRing(int32_t sampleRate, int32_t* dataEnd, int32_t* gapStart, int32_t** ringWrite,
                             int32_t* dataStart, int32_t* gapEnd, int32_t method, int32_t* ringEnd, int32_t* ringStart);

// 1.0 when the sound from start on looks like a horn (five or more strong harmonics above 700 Hz
// carrying three times the frequency-weighted level of those below), else 0.0. length counts int32
// slots readable from start.
double DetectHorn(const int32_t* start, int32_t length, bool interleaved, int32_t sampleRate);

// Basis of the polynomial method: p[1] = 1, p[j] = x^(j-1) for j = 2..n (1-based).
void PolynomialBasis(double x, double* p, int n);
