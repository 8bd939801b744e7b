#pragma once
// Declipper: restores peaks that clipping flattened. Runs of samples above a level that lie flat
// are held back until the run ends, then rebuilt from the signal on both sides (by linear
// prediction, or by a cubic curve that continues the slopes at both edges so that the peak rises
// above the clipping level) and written. An optional gain of one half gives the restored peaks room.
#include <array>
#include <cstdint>
#include <vector>

#include "filters/restoration/ClickFilterBlock.h"

class CDeClipperFilter : public CClickBlockFilter {
 public:
  static constexpr int kFilterType = 37;
  static constexpr int kLookAhead = 1024;
  static constexpr int kMinRun = 2;
  static constexpr int kMaxRun = 512;

  CDeClipperFilter();

  int GetLookAhead() override { return kLookAhead; }
  // The repair's context reach: 4096 samples of mono input, 2048 slots (1024 frames) of stereo.
  int GetLookBehind() override { return m_nReach; }
  void ClampParams() override;

  bool StartRun(const FilterRunSpec& spec) override;
  int ProcessBlock(const ClickFilterBlock& block, ClickSampleSink& out) override;
  int FinishRun(const ClickFilterBlock& block, ClickSampleSink& out) override;

  int32_t ClipsFixed() const { return m_nClipsFixed; }
  // The level meter's value: the peak since Start in percent of the clip maximum.
  int PeakPercent() const;

 private:
  struct ChannelState {
    int32_t run = 0;   // clipped samples held back
    int64_t prev = 0;  // the previous (gain-scaled) sample
    double peak = 0;
    std::array<int32_t, kMaxRun + 1> held{};  // the held samples, gain-scaled
    // The channel's last output samples (repairs included), the context before the next run, so
    // that earlier clips do not teach the prediction a clipped waveform.
    std::vector<int32_t> recent;
    int64_t recentCount = 0;
  };

  void ComputeDerived(int32_t clipMax);
  int64_t Scaled(int32_t v) const { return static_cast<int64_t>(v * m_dGain); }
  // One sample of channel c at x. False when the writer refused.
  bool StepSample(int c, const int32_t* x, const ClickFilterBlock& block, ClickSampleSink& out);
  // Rebuilds the held run of channel c ending before x into m_work; returns the index of x there,
  // or -1 when no repair could be made.
  ptrdiff_t RepairRun(int c, const int32_t* x, const ClickFilterBlock& block);
  // The prediction repair of the run w[i0 - run .. i0) in the context w[0 .. len); false when the
  // context is too short for it.
  bool RebuildRunFromModel(int32_t* w, ptrdiff_t len, ptrdiff_t i0, int32_t run) const;
  // Hands one output sample of channel c on (value: the repaired signal; residue: what the repair
  // took away, written instead with Keep Residue).
  bool Emit(int c, int64_t value, int64_t residue, ClickSampleSink& out);

  int32_t m_nLevel = 0;
  int32_t m_nSlope = 0;
  int m_nStrength = 2;
  bool m_bBezier = false;
  double m_dGain = 1;
  int32_t m_nClipMax = 8388607;
  int m_nChannels = 1;
  int m_nRate = 44100;
  int m_nReach = 1024;
  std::array<ChannelState, 2> m_ch{};
  int32_t m_nClipsFixed = 0;
  std::vector<int32_t> m_work;  // one channel's repair context, gain-scaled
  // Stereo: frames waiting for both channels; one channel may run this far ahead.
  static constexpr int kRingFrames = 4096;
  StereoOutputRing<kRingFrames> m_ring;
};
