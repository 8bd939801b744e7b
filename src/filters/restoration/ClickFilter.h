#pragma once
// Impulse filter: finds clicks, ticks and other short impulses sample by sample and rebuilds each
// one from the signal around it.
//
// Every sample gets a detection value (how far it jumps from what its neighbourhood predicts) and
// a threshold that follows the signal's high-frequency level. A second detector, the same in every
// mode, flags the samples an all-pole model of the signal around them cannot predict, against the
// local level of what it leaves unpredicted, and on a stereo pair also once the part the channel
// shares with the other (where that one is clean) is taken away: it finds the smooth bumps and the
// one-channel clicks of loud programme that the detection values pass over. Its factor follows the
// threshold (p0) and the threshold offset. Loud or flagged samples open a click region; a run of
// quiet samples (or 512 samples) closes it. The detectors only nominate: a region is rebuilt
// when the signal on both sides of it cannot predict it (ImpulseEvidence.h), and then only its
// unpredictable span (the whole width of a smooth bump with it, ConfirmClickSpan), by linear
// prediction from both sides (or left alone when the horn detector hears a tonal passage).
// Programme the detectors take for clicks (steep slopes of a loud voice, onsets) passes unchanged.
// Samples outside clicks pass unchanged, delayed by a small lag so that a region may start a few
// samples before the point where its click was noticed. Over a run the filter writes exactly as
// many samples as it reads, each in its place.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dsp/OnePole.h"
#include "filters/restoration/ClickFilterBlock.h"
#include "filters/restoration/ImpulseEvidence.h"

class CClickFilter : public CClickBlockFilter {
 public:
  static constexpr int kFilterType = 15;
  // The widest values the composite filters give their click stages, which the ranges must hold:
  // the EZ filter's most sensitive threshold (10050 - 10 x 4000) and VO Rarad's largest tracking
  // value ((1000 - 0) / 10 + 10).
  static constexpr int kMinThreshold = -29950;
  static constexpr int kMaxTracking = 110;
  // Detector modes (p2).
  enum Mode { k78s = 0, kVinylLp = 1, kHqMode = 2, kUniversal = 3 };

  static constexpr int kLookAhead = 1024;
  // 1024 frames of stereo input: a region may reach 513 frames plus the lag before the current
  // frame, so history is asked for in frames, not slots.
  static constexpr int kLookBehind = 2048;
  static constexpr int kMaxClickLength = 512;
  static constexpr int kLagSlack = 3;
  static constexpr int kLmsOrder = 32;

  CClickFilter();

  int GetLookAhead() override { return kLookAhead; }
  int GetLookBehind() override { return kLookBehind; }
  // "Set" holds p0, p1, p4, p2, p5, p6 and five zeros.
  int SavePreset(std::string_view name) override;
  int LoadPreset(std::string_view name) override;
  void ClampParams() override;

  // The run on plain blocks (Start/Process/Finish forward here).
  bool StartRun(const FilterRunSpec& spec) override;
  int ProcessBlock(const ClickFilterBlock& block, ClickSampleSink& out) override;
  int FinishRun(const ClickFilterBlock& block, ClickSampleSink& out) override;

  // Clicks repaired since Start (restarts when a looped preview passes the range end).
  int32_t TotalFixed() const { return m_nTotalFixed; }
  int32_t TotalLastReported() const { return m_nTotalReported; }
  double ThresholdOffset() const { return m_dOffset; }

 private:
  struct ChannelState {
    double hp[3] = {};      // tracking high-pass z1..z3
    double hq[3] = {};      // "HQ Mode" high-pass z1..z3
    double lp[2] = {};      // 3000 Hz low-pass z1, z2
    double hp100 = 0;       // 100 Hz high-pass z1
    double env = 0;         // level follower
    double band = 0;        // band level B
    int32_t threshold = 0;  // T
    bool open = false;      // a click region is open
    int32_t E = 0;          // region start relative to the current sample (<= 0)
    int32_t L = 0;          // output lag
    int32_t a = 0;          // margin
    int32_t Q = 0;          // quiet count
    std::array<float, 64> taps{};
  };

  void ComputeDerived(int fs);
  // One sample of channel c at x (stride = channels). False when the writer refused.
  bool StepSample(int c, int32_t* x, const ClickFilterBlock& block, ClickSampleSink& out);
  int32_t DetectionValue(ChannelState& s, int32_t* x, double y, int stride);
  int32_t LmsPredictionError(ChannelState& s, const int32_t* x, int stride);
  // Flags the block's samples the signal around them cannot predict (m_flags).
  void FlagUnpredicted(const ClickFilterBlock& block);
  // Hands one output sample of channel c on: mono to the writer, stereo into the ring.
  bool Emit(int c, int32_t value, ClickSampleSink& out);

  // Derived from the parameters.
  int m_nMode = k78s;
  int32_t m_nRepairFlag = 1;  // p5
  int m_w = 10, m_wHalf = 5, m_H = 10;
  double m_b[4] = {}, m_a[4] = {};      // tracking high-pass
  double m_hqB[4] = {}, m_hqA[4] = {};  // HQ high-pass
  double m_hqGain = 1;
  double m_lpB[3] = {}, m_lpA[3] = {};  // 3000 Hz low-pass
  dsp::OnePoleSection m_hp100;          // 100 Hz high-pass
  double m_envDecay = 0, m_bandDecay = 0, m_tracking = 0;
  int32_t m_T0 = 0;
  float m_mu = 2.0f / (kLmsOrder + 1);
  bool m_firstBlock = true;

  // Run state.
  int m_nChannels = 1;
  int m_nRate = 44100;
  std::array<ChannelState, 2> m_ch{};
  double m_dOffset = 1;     // D
  int64_t m_nRepaired = 0;  // R of the current block
  int32_t m_nTotalFixed = 0;
  int32_t m_nTotalReported = 0;
  int32_t m_nReach = 4096;  // X, int32 slots
  std::array<int32_t, 64> m_sortWork{};
  std::vector<int32_t> m_regionOriginal;  // the region before its repair (Keep Residue)
  // The second detector: samples the signal around them cannot predict, flagged per channel for the
  // block before it is stepped through (the look-ahead gives them their context after).
  UnpredictedSampleDetector m_unpredicted;
  std::array<std::vector<uint8_t>, 2> m_flags;
  // Stereo: frames waiting for both channels; one channel may run this far ahead.
  static constexpr int kRingFrames = 16384;
  StereoOutputRing<kRingFrames> m_ring;
};
