#pragma once
// EZ Enhancer: the multiband dynamics stage and a virtual valve stage in series, joined by an
// in-memory buffer, with five controls for the user: Level (the valve's wet mix), Exciter (the
// dynamics stage's input drive) and bass, mids and treble. The dynamics stage always runs with
// the user's crossovers. One preset file holds the valve's section, the dynamics stage's section
// (with its crossovers) and the composite's own values.
#include <memory>
#include <string>
#include <string_view>

#include "filters/framework/VxFilter.h"

class CEnhancerFilter;
class CTubeFilter;
class CWaveBuffer;

class CEzEnhanceFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 55;
  static constexpr int kLookBehind = 1024;
  // The stages' preset sections are "<short name>_<n>".
  static constexpr int kTubeSectionNumber = 2;
  static constexpr int kEnhancerSectionNumber = 1;

  CEzEnhanceFilter();
  ~CEzEnhanceFilter() override;

  int GetLookBehind() override { return kLookBehind; }
  // The valve's section, the dynamics stage's section and "Set" under the composite's own: 1 when
  // all three were written.
  int SavePreset(std::string_view name) override;
  // Both stages' sections (the composite's own "Set" is derived from them); 1 with nothing
  // changed when either is missing or damaged.
  int LoadPreset(std::string_view name) override;
  void SetBypass(int32_t flag) override;
  void SetChannelBypass(int32_t leftOnly, int32_t rightOnly) override;
  void SetKeepResidue(int32_t flag) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  // Stores p0..p6 and hands them on to the stages.
  int SetParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10) override;
  void ClampParams() override;

  CEnhancerFilter& EnhancerStage() const { return *m_enhancer; }
  // The dialog's clip lamp reads and clears the valve stage's clipped flag.
  CTubeFilter& TubeStage() const { return *m_tube; }
  // The preset section of a stage: "<short name>_<n>", led by the composite's own section when the
  // composite is itself a node of a chain whose preset file holds other filters' sections.
  std::string StageSection(const CVxFilter& stage, int n) const;

 private:
  void ConfigureStages();
  // Runs `action` on a stage whose store points at this filter's preset file and the stage's
  // section there; the stage's own section and folder come back afterwards.
  template <class Action>
  int WithStageSection(CVxFilter& stage, int n, std::string_view name, Action&& action);

  std::unique_ptr<CEnhancerFilter> m_enhancer;
  std::unique_ptr<CTubeFilter> m_tube;
  std::unique_ptr<CWaveBuffer> m_link;
};
