#pragma once
// Rank-order filter for short impulses: a sample that stands out from the median of its
// neighbourhood, and that the signal on both sides of it cannot predict (ImpulseEvidence.h), becomes
// the rank value of its window: the plain median (centred), or with a weighting a value above or
// below the median of the current sample and the ones before it. Every other sample passes as it
// is, so speech and music keep their detail (a median over every sample would dull them).
//
// Outputs are written kDelay frames after their inputs arrive, so that the centred window and the
// evidence always see the samples on both sides of a sample, across block boundaries; Finish
// writes the last kDelay frames with the final sample repeated past the end. The output has
// exactly as many samples as the input.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "filters/framework/VxFilter.h"

class CMedianFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 6;
  // The second menu entry of the same filter; its objects report type 6.
  static constexpr int kFilterType2 = 7;
  static constexpr int kLookBehind = 1000;
  static constexpr int kMinWidth = 2;
  static constexpr int kMaxWidth = 100;
  // Frames of the signal on each side that judge whether a sample is an impulse.
  static constexpr int kEvidenceContext = 256;
  static constexpr int kDelay = kEvidenceContext + 32;

  CMedianFilter();

  int GetLookBehind() override { return kLookBehind; }
  int SavePreset(std::string_view name) override;
  int LoadPreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // Window width, half width and rank offset as the last block used them.
  int Width() const { return m_w; }
  int RankOffset() const { return m_d; }

 private:
  // Frames kept per channel: the weighted window behind a sample plus the delay ahead of it.
  static constexpr int kRingFrames = 1024;
  static_assert(kRingFrames > kMaxWidth + kDelay + kEvidenceContext + 2);
  static_assert(kRingFrames > kMaxWidth + kDelay + 1);

  void ComputeDerived();
  int32_t& At(int channel, int64_t frame) { return m_ring[channel][static_cast<size_t>(frame & (kRingFrames - 1))]; }
  // The filtered value of channel c at frame m; `last` is the final frame of the run, or -1 while
  // more input may come (the plain median then needs frames up to m + half).
  int32_t RankValue(int c, int64_t m, int64_t last);
  // Writes frame m of every channel; false when the writer refused.
  bool Emit(CWaveBuffer* out, int64_t m, int64_t last);
  // The centred median of channel c at frame m (the detector's reference, whatever the weighting).
  int32_t CentredMedian(int c, int64_t m, int64_t last);
  // Whether frame m of channel c is an impulse to replace.
  bool IsImpulse(int c, int64_t m, int64_t last);

  int m_w = 5;  // window width
  int m_h = 2;  // w / 2
  int m_d = 0;  // rank offset, 0 = plain median
  int m_nChannels = 1;
  bool m_bPrimed = false;
  int64_t m_nIn = 0;   // frames received in this run
  int64_t m_nOut = 0;  // frames written in this run
  std::array<std::array<int32_t, kRingFrames>, 2> m_ring{};
  std::array<int32_t, kMaxWidth> m_work{};
  // Per channel: the running level of |sample - centred median| of the frames written, and the
  // frames already judged: [confirmedFrom, confirmedTo) an impulse's core, below judgedTo judged.
  struct Judgement {
    double level = 0;
    int64_t confirmedFrom = 0, confirmedTo = 0, judgedTo = 0;
  };
  std::array<Judgement, 2> m_judged{};
  std::vector<int32_t> m_evidenceWork;
};
