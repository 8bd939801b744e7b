#pragma once
// Narrow crackle filter: removes dense single-sample and few-sample spikes whose curvature (second
// difference) is large against the signal's average slope, once the signal on both sides of them
// is found unable to predict them (a fricative or a steep voiced slope has large curvature too, and
// passes). A spike becomes the mean of the samples around it and its direct neighbours move
// halfway towards that mean.
//
// The filter examines the signal a fixed distance behind the block position, so that every
// examined sample has its neighbourhood on both sides; the first examined samples of a run (the
// history before the range) are not written and Finish writes the last ones unchanged, so the
// output stays aligned with the input and has exactly as many samples.
#include <cstdint>
#include <vector>

#include "filters/restoration/ClickFilterBlock.h"

class CCrackleFilter : public CClickBlockFilter {
 public:
  static constexpr int kFilterType = 54;
  static constexpr int kLookAhead = 125;
  static constexpr int kMinLookBehind = 800;
  static constexpr int kMaxSize = 15;

  CCrackleFilter();

  int GetLookAhead() override { return kLookAhead; }
  // 800, or more when the slope span at a high rate needs it.
  int GetLookBehind() override { return m_nLookBehind; }
  void ClampParams() override;

  bool StartRun(const FilterRunSpec& spec) override;
  int ProcessBlock(const ClickFilterBlock& block, ClickSampleSink& out) override;
  int FinishRun(const ClickFilterBlock& block, ClickSampleSink& out) override;

  // Samples touched since the count was last cleared (the dialog reads and clears it).
  int32_t m_nEventCount = 0;
  // Int32 samples the run keeps back at its start and writes in Finish.
  int32_t StartLag() const { return m_nStartLag; }

 private:
  void ComputeDerived(int fs);
  // Spike flags of one channel from examined position q on (slope limit from the r differences
  // ending there); returns the local mean of the 2s + 1 samples around q.
  double Prepare(const int32_t* q, int stride, int32_t* spikes) const;
  // Clears the spike flags of the samples a step at q touches (-1 .. steps) unless the signal on
  // both sides cannot predict them (ImpulseEvidence.h), and those outside the unpredictable core.
  void ConfirmSpikes(const ClickFilterBlock& block, const int32_t* q, int steps, int32_t* spikes) const;
  // How far the evidence may read around a spike (int32 slots).
  static constexpr ptrdiff_t kContextSlots = 1024;

  double m_k = 1;
  int m_r = 130;
  int m_s = 3;
  int m_nChannels = 1;
  int m_nRate = 44100;
  int m_nLookBehind = kMinLookBehind;
  int32_t m_D = 0;          // examined offset in int32 slots (negative)
  int32_t m_nSkip = 0;      // K
  int32_t m_nStartLag = 0;  // L0
  bool m_firstBlock = true;
  int64_t m_nWritten = 0;
  int64_t m_nRead = 0;
  std::vector<int32_t> m_spikes[2];
};
