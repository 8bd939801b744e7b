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
#include <vector>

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

// ConfirmClickCore for a repair that must take the whole click away, not only its sharpest samples.
// The run is judged twice: as ConfirmClickCore judges it (each sample predicted from the samples
// before it, the run's own included), and with each side's model running free through the run on
// its own predictions, each error against the spread such a prediction has that far from the
// context or against how far the model strays when it runs free over the context itself,
// whichever is wider. A smooth bump, which its own first samples predict well once it has set off,
// stands out only the second way. The free-running core is a bump when it is no wider than the
// widest click (48 samples; wider, it is the model drifting from programme): the span repaired is
// then the union of the two cores and one sample more on each side where the run holds it.
// Otherwise the span is ConfirmClickCore's core.
bool ConfirmClickSpan(const int32_t* dataStart, const int32_t* dataEnd, const int32_t* gapStart, const int32_t* gapEnd,
                      int stride, long minimum, long& first, long& last, double threshold = kImpulseEvidenceThreshold);

// A click detector that judges every sample against what the signal around it leaves unpredicted:
// an all-pole model is fitted on `span` samples around each stretch of span / 4, and a sample whose
// forward prediction error exceeds `factor` times the stretch's error level (its RMS without
// outliers) is flagged. The level follows the programme: loud or noisy passages raise it, quiet
// ones lower it, so a click is measured against what that moment of the signal holds.
//
// With a `reference` (the other channel of a stereo pair, same stride), a channel's error is also
// judged once the part it shares with the reference's error is taken away (the least-squares share
// over the stretch, from samples where neither is flagged): what both channels carry (a drum hit
// in the middle, a note's attack) cancels, a click on one channel alone stands out. The reference
// serves only where its own error is within the level, i.e. where it is clean, and a sample found
// this way is the channel's only when its own error, against its level, is the larger of the two
// around it (what is left stands out on both channels whichever carries the click).
//
// Flags the samples from .. to (exclusive) of one channel into flags[0 ..); the models read from
// dataStart .. dataEnd.
struct UnpredictedSampleDetector {
  double factor = 5.0;
  int order = 16;
  int span = 1024;
  // Flags at most this many samples apart flag the samples between them too (one click).
  int bridge = 40;
  void Flag(const int32_t* dataStart, const int32_t* dataEnd, const int32_t* from, const int32_t* to, int stride,
            const int32_t* reference, std::vector<uint8_t>& flags);

 private:
  std::vector<double> m_y, m_r, m_d, m_e, m_er, m_q;
  std::vector<uint8_t> m_out;
};
