#pragma once
// EZ Impulse: one filter that runs the impulse-noise filters in series with a few settings for
// the user (Scratch, Crackle, Narrow Crackle, Solo/Brass, Big Clicks). The input passes through
// two impulse filters and the narrow crackle filter; with Big Clicks the big click filter runs
// first. The stages are joined by in-memory links.
#include <cstdint>
#include <memory>
#include <string_view>

#include "filters/framework/VxFilter.h"

class CWaveBuffer;
class CClickFilter;
class CCrackleFilter;
class CBigClickFilter;

class CEzClickFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 43;
  static constexpr int kLookBehind = 1024;
  static constexpr int kLinkHistory = 16384;
  // The highest rate the chain accepts.
  static constexpr int kMaxSampleRate = 191999;

  CEzClickFilter();
  ~CEzClickFilter() override;

  int GetLookAhead() override { return 0; }
  int GetLookBehind() override { return kLookBehind; }
  int LoadPreset(std::string_view name) override;
  void SetBypass(int32_t flag) override;
  void SetChannelBypass(int32_t leftOnly, int32_t rightOnly) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int SetParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10) override;
  void ClampParams() override;

  bool BigClicksOn() const { return m_bBigClicks; }
  CClickFilter* ClickStage1() const { return m_pClick1.get(); }
  CClickFilter* ClickStage2() const { return m_pClick2.get(); }
  CCrackleFilter* CrackleStage() const { return m_pCrackle.get(); }
  CBigClickFilter* BigClickStage() const { return m_pBigClick.get(); }

 private:
  // Gives the stages their parameters from p0..p4.
  void ConfigureStages();
  // One block through the two impulse stages and the narrow crackle stage: source, link a, link b,
  // out (with big clicks, link 1 holds what the big click stage wrote). 0 at the first stage that
  // fails.
  int ProcessImpulseStages(CWaveBuffer* source, CWaveBuffer* a, CWaveBuffer* b, CWaveBuffer* out);
  // The end of a run for the same three stages: each finishes in turn and what it writes passes on
  // through the stages after it. Nothing more is asked of a stage once `ok` is false.
  bool FinishImpulseStages(bool ok, CWaveBuffer* source, CWaveBuffer* a, CWaveBuffer* b, CWaveBuffer* out);
  void ReportMeters();

  uint32_t m_dwLastMeterTick = 0;
  std::unique_ptr<CWaveBuffer> m_pLink1, m_pLink2, m_pLink3;
  std::unique_ptr<CClickFilter> m_pClick1, m_pClick2;
  std::unique_ptr<CCrackleFilter> m_pCrackle;
  std::unique_ptr<CBigClickFilter> m_pBigClick;
  bool m_bBigClicks = false;
  bool m_bRateRefused = false;
  int32_t m_nClick1Reported = 0, m_nClick2Reported = 0;
};
