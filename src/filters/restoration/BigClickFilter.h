#pragma once
// Big click filter: removes bursts of a few milliseconds up to a fifth of a second (big clicks and
// scratches) that are too long for the impulse filter.
//
// The filter keeps its own long history of the input. For every sample it compares how much the
// signal's magnitude fluctuates in a short window with its mean magnitude in a long window; a
// burst that stands out is followed by a small state machine that waits for the next zero
// crossing after it, then the burst is rebuilt by linear prediction (short bursts) or sinusoidal
// resynthesis (longer ones), once the signal on both sides of it is found unable to predict it
// (ImpulseEvidence.h): a burst of programme passes unchanged. With "De-Thump" the 150 ms from the burst's start are
// high-pass filtered first, which removes the low thump that follows a big click. Samples are written once no channel
// holds them back any more; Finish writes the rest, so the output has exactly as many samples as the input.
#include <array>
#include <cstdint>
#include <vector>

#include "dsp/OnePole.h"
#include "dsp/SinusoidalEngine.h"
#include "filters/restoration/ClickFilterBlock.h"

class CBigClickFilter : public CClickBlockFilter {
 public:
  static constexpr int kFilterType = 59;
  static constexpr int kLookBehind = 200;
  // Detector value above which a sample belongs to a burst (24-bit scale).
  static constexpr double kDetectionLevel = 100.0;

  CBigClickFilter();
  ~CBigClickFilter() override;

  int GetLookBehind() override { return kLookBehind; }
  void ClampParams() override;

  bool StartRun(const FilterRunSpec& spec) override;
  int ProcessBlock(const ClickFilterBlock& block, ClickSampleSink& out) override;
  // Writes what the history still holds. When the output stops taking samples part-way (a full
  // link of a chain) after taking some, it sets m_nFinishState to 2 and returns 0: the caller
  // passes the output on and calls Finish again, which goes on where it stopped. A write failure
  // without progress ends with finish state 1 and 0; everything written gives state 1 and 1.
  int FinishRun(const ClickFilterBlock& block, ClickSampleSink& out) override;

  // Bursts repaired since Start (the dialog's timer reads it).
  int32_t m_nClicksFixed = 0;

  // Int32 slots of history (S) and of pending samples not yet examined (F).
  int64_t HistorySlots() const { return static_cast<int64_t>(m_history.size()); }
  int64_t PendingSlots() const { return m_nPending; }

 protected:
  // Durations in frames of the channel, derived from the rate.
  struct Durations {
    int64_t minimum = 0, maximum = 0, predictionLimit = 0, dethumpSpan = 0;
  };
  enum ChannelMode { kIdle = 1, kRising = 2, kWaitingForZero = 3, kDethumping = 4 };
  struct ChannelState {
    int mode = kIdle;
    int64_t burstStart = -1, burstEnd = -1;  // frame positions in H (slot of the left sample)
    int64_t release = -1;                    // frames up to here may be written
  };

  virtual Durations DurationsFor(int fs) const;
  // Window length A (frames) and ratio r of the deviation detector.
  virtual void DetectorSettings(int fs, int& windowLength, double& ratio) const;
  // The detector values of both channels at frame position P of H.
  virtual void Detect(int64_t P, double v[2]);
  // The deviation detector at P (the short window's magnitude fluctuation when it exceeds r times
  // the long window's mean magnitude, else 0).
  void MeasureDeviation(int64_t P, double v[2]);
  void StepClickState(int c, double v, int64_t P);
  // Whether the burst start .. end (frames of H) of channel c is damage, not programme the
  // detector took for it (a speech onset, a plosive, a note's attack); the burst is narrowed to
  // its damaged core.
  virtual bool ConfirmBurst(int c, int64_t& start, int64_t& end) const;

  int m_nChannels = 1;
  int m_nRate = 44100;
  bool m_bStereo = false;
  std::vector<int32_t> m_history;  // H: the newest samples at its end

 private:
  // Blocks shorter than this many frames are gathered before they enter the history.
  static constexpr int64_t kGatherFrames = 1024;

  bool TakeBlock(const int32_t* samples, int64_t frames, ClickSampleSink& out);
  // Slides H by the piece and examines what is due; false when a write failed.
  bool TakePiece(const int32_t* samples, int64_t n, ClickSampleSink& out);
  // Examines n slots starting F slots before the end of H.
  void Examine(int64_t n);
  bool WriteReleased(ClickSampleSink& out);
  void Repair(int c, int64_t start, int64_t end);
  void Dethump(int c, int64_t start, int64_t last);
  // Prefix sums of |x| and x^2 per channel over the frames [lo, hi) of H.
  void PreparePrefix(int64_t lo, int64_t hi);

  int64_t m_nPending = 0;           // F, frames
  std::vector<int32_t> m_staged;    // small blocks gathered, not yet in H
  bool m_bDeferWrites = false;      // Finish: examine only, write afterwards
  int64_t m_nChunk = 0;             // k, slots
  int64_t m_nOutput = -1;           // next frame of H to write
  int m_nOutputChannel = 0;         // Finish: the channel of that frame to write next
  std::vector<int32_t> m_original;  // H as it arrived (Keep Residue)
  Durations m_dur;
  int m_nWindow = 352;  // A, frames
  double m_dRatio = 1.4;
  bool m_bDethump = false;
  dsp::OnePoleSection m_dethump;
  std::array<ChannelState, 2> m_ch{};
  bool m_bFinishExamined = false;
  dsp::SinusoidalEngine m_engine;
  // Prefix sums for the detector windows.
  int64_t m_prefixLo = 0;
  std::array<std::vector<double>, 2> m_sumAbs, m_sumSq;
};
