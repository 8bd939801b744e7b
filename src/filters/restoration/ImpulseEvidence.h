#pragma once
// Whether a run of samples that a click detector flagged is damage or programme.
//
// A click, a tick or a scratch is short, broadband and not predicted by the samples around it: an
// all-pole model fitted to the signal on one side of the run predicts the run far worse than it
// predicts that side itself. Programme the detectors mistake for damage (the steep slope of a
// loud voice, a plosive, a note's attack, a speech onset after a pause) is predicted about as well
// as its surroundings from at least one side. The score is the smaller of the two sides' figures,
// so a run counts as damage only when it stands out from both.
#include <cstdint>

struct ImpulseEvidence {
  // Every sample of the run is scored by its prediction error from each side over the RMS
  // prediction error of that side's context, and keeps the smaller of the two. The largest score:
  double peak = 0;
  // The RMS of the scores.
  double rms = 0;
  // The unpredictable core, in samples from the run's start (first > last when there is none):
  // the samples scoring above kImpulseCoreFactor around the peak, across dips of two samples.
  long first = 0, last = -1;
};

inline constexpr double kImpulseCoreFactor = 4.0;
// The peak score from which a run counts as a click. Clean speech and music score below 8 where
// the detectors nominate them (steep voiced slopes, onsets, plosives); clicks of the sizes the
// filters exist for score far above it, small crackle ticks from about 6 up.
inline constexpr double kImpulseEvidenceThreshold = 8.0;

// The run gapStart .. gapEnd (exclusive) of one channel, with samples `stride` slots apart; the
// context is read from dataStart .. dataEnd (exclusive), at most `context` samples on each side.
// A side with too little context counts as not predicting the run.
ImpulseEvidence MeasureImpulseEvidence(const int32_t* dataStart, const int32_t* dataEnd, const int32_t* gapStart,
                                       const int32_t* gapEnd, int stride, int context = 256, int order = 16);

// Whether the evidence says the run is a click (its peak reaches `threshold`), and then its core widened (within the
// run of `runLength` samples) to at least `minimum` samples: what a repair should rebuild.
bool ClickCoreToRepair(const ImpulseEvidence& evidence, long runLength, long minimum, long& first, long& last,
                       double threshold = kImpulseEvidenceThreshold);

// MeasureImpulseEvidence and then ClickCoreToRepair, measuring no more than the answer needs: when
// the side before the run predicts every sample of it below `threshold`, the run is no click
// whatever the side after it says, and that side is not fitted. (Repeated questions about the same
// edges reuse the fit: each thread keeps the last model of each side with the samples it came from.)
bool ConfirmClickCore(const int32_t* dataStart, const int32_t* dataEnd, const int32_t* gapStart, const int32_t* gapEnd,
                      int stride, long minimum, long& first, long& last, double threshold = kImpulseEvidenceThreshold);
