#pragma once
// VO Rarad: the one-dialog cleaner. Each block runs through two impulse filters (scratch, then
// crackle), the automatic hum filter and the continuous noise filter, joined by three private
// memory buffers; the user sets Scratch, Crackle, Hiss and the mains hum choice.
#include <cstdint>
#include <memory>
#include <string_view>

#include "filters/framework/VxFilter.h"
#include "wave/WaveFormat.h"

class CAutoHumFilter;
class CClickFilter;
class CContNoiseFilter;
class CWaveBuffer;

class CVoRaradFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 49;
  static constexpr int kLookAhead = 1024;
  static constexpr int kLookBehind = 1024;
  // Link sizes in samples: the click links, then the link in front of the noise stage.
  static constexpr int kClickLinkHistory = 8192;
  static constexpr int kClickLinkBlock = 8192;
  static constexpr int kNoiseLinkHistory = 16384;
  static constexpr int kNoiseLinkBlock = 20480;

  CVoRaradFilter();
  ~CVoRaradFilter() override;

  // The input must hold what the first impulse stage reads around each block.
  int GetLookAhead() override;
  int GetLookBehind() override;
  int LoadPreset(std::string_view name) override;
  void SetBypass(int32_t flag) override;
  void SetChannelBypass(int32_t leftOnly, int32_t rightOnly) override;
  void SetKeepResidue(int32_t flag) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int SetParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10) override;
  void ClampParams() override;

  // For the dialog's activity display: clicks each click stage fixed since the previous reading,
  // the noise stage's mean gain x 1000 and the hum meter (0 .. 990).
  void ReadMeters(int32_t* clickStage1, int32_t* clickStage2, int32_t* noiseGain, int32_t* hum);

  // The stages: two impulse filters, the automatic hum filter, the continuous noise filter.
  CClickFilter* ClickStage1() const { return m_pClick1.get(); }
  CClickFilter* ClickStage2() const { return m_pClick2.get(); }
  CAutoHumFilter* HumStage() const { return m_pHum.get(); }
  CContNoiseFilter* NoiseStage() const { return m_pNoise.get(); }

 private:
  // Gives every stage its parameters from p0 .. p3.
  void ConfigureStages();
  // Runs the stages after `first` (1 = click stage 2, 2 = hum, 3 = noise) on what the links hold.
  int RunFrom(int first, CWaveBuffer* out);

  std::unique_ptr<CClickFilter> m_pClick1;
  std::unique_ptr<CClickFilter> m_pClick2;
  std::unique_ptr<CAutoHumFilter> m_pHum;
  std::unique_ptr<CContNoiseFilter> m_pNoise;
  std::unique_ptr<CWaveBuffer> m_pLink1;
  std::unique_ptr<CWaveBuffer> m_pLink2;
  std::unique_ptr<CWaveBuffer> m_pLink3;
  uint32_t m_nLastMeterTick = 0;
  // Each click stage's running total at the previous ReadMeters.
  int32_t m_nReadTotal1 = 0;
  int32_t m_nReadTotal2 = 0;
  // Finish handed the noise stage's remaining output to a caller that calls again.
  bool m_bDraining = false;
};
