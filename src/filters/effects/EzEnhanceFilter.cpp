/*
 * Runs two effects as one: each block goes through the dynamics stage into m_link, and from there
 * through the valve to the output. The composite does no sample work itself, so parameters and the
 * bypass, channel and residue flags have to be passed on to both stages. Start prepares the link
 * before it starts either stage, because the first is given it as output and the second as input.
 * Loading a preset goes the other way: the composite's values are taken from the stages' sections.
 */
#include "filters/effects/EzEnhanceFilter.h"

#include <algorithm>

#include "filters/effects/EnhancerFilter.h"
#include "filters/effects/TubeFilter.h"
#include "filters/framework/StageLink.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr int kLinkHistory = 4096, kLinkBlock = 4096;
constexpr int kStoredParams = 7;
}  // namespace

CEzEnhanceFilter::CEzEnhanceFilter()
    : m_enhancer(std::make_unique<CEnhancerFilter>()),
      m_tube(std::make_unique<CTubeFilter>()),
      m_link(std::make_unique<CWaveBuffer>(kLinkHistory, kLinkBlock)) {
  SetIdentity(kFilterType, "EzEnhance", "EzEnhancer");
  SetDefaultParams({10, 60, 0, 0, 0, 0, 0});
  ConfigureStages();
}

// Defined here, where the stage types and CWaveBuffer are complete, because unique_ptr cannot
// delete types the header only forward-declares.
CEzEnhanceFilter::~CEzEnhanceFilter() = default;

void CEzEnhanceFilter::ClampParams() {
  // Level and Exciter within the dialog's ranges, the tone values within the valve's tone range
  // (which holds the dialog's -1000..1000).
  m_nParam[0] = std::clamp(m_nParam[0], 0, 100);
  m_nParam[1] = std::clamp(m_nParam[1], -100, 100);
  for (int i : {2, 3, 4}) m_nParam[i] = std::clamp(m_nParam[i], -4000, 4000);
}

void CEzEnhanceFilter::ConfigureStages() {
  const int32_t* p = m_nParam;
  // The three tone values go to the valve twice, as its p2 to p4 and p6 to p8, and Exciter goes to
  // the dynamics stage as p1 and p10. LoadPreset reads them back from t[6] to t[8] and e[10], so a
  // change to this mapping needs the same change there.
  m_tube->SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[2], p[3], p[4], 0, 0);
  m_enhancer->SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], 1, p[1]);
}

int CEzEnhanceFilter::SetParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int, int, int, int) {
  const int values[kStoredParams] = {p0, p1, p2, p3, p4, p5, p6};
  std::copy_n(values, kStoredParams, m_nParam);
  ParamsArrived();
  ConfigureStages();
  return 0;
}

void CEzEnhanceFilter::SetBypass(int32_t flag) {
  CVxFilter::SetBypass(flag);
  m_enhancer->SetBypass(flag);
  m_tube->SetBypass(flag);
}

void CEzEnhanceFilter::SetChannelBypass(int32_t leftOnly, int32_t rightOnly) {
  // Both stages leave the other channel alone, or a "left only" run would still change the right.
  CVxFilter::SetChannelBypass(leftOnly, rightOnly);
  m_enhancer->SetChannelBypass(leftOnly, rightOnly);
  m_tube->SetChannelBypass(leftOnly, rightOnly);
}

void CEzEnhanceFilter::SetKeepResidue(int32_t flag) {
  CVxFilter::SetKeepResidue(flag);
  m_enhancer->SetKeepResidue(flag);
  m_tube->SetKeepResidue(flag);
}

std::string CEzEnhanceFilter::StageSection(const CVxFilter& stage, int n) const {
  // A short name of "VirtualValve" with n = 2 gives "VirtualValve_2"; under a composite section
  // "Node_3" it becomes "Node_3_VirtualValve_2".
  std::string section = stage.GetShortName() + "_" + std::to_string(n);
  // In a chain's preset file "VirtualValve_2" may be the section of the chain's second node.
  if (m_strSection != GetShortName()) section = m_strSection + "_" + section;
  return section;
}

template <class Action>
int CEzEnhanceFilter::WithStageSection(CVxFilter& stage, int n, std::string_view name, Action&& action) {
  // Copies, not references: the three strings are overwritten below and put back after the action.
  const std::string section = stage.m_strSection, folder = stage.m_strSubFolder, prefix = stage.m_strPrefix;
  stage.m_strSection = StageSection(stage, n);
  stage.m_strSubFolder = m_strSubFolder;
  stage.m_strPrefix = m_strPrefix;
  // The very file this filter reads or writes, also while a replaced preset goes to a staging file.
  stage.RedirectPreset(name, GetPresetFileName(name));
  const int result = action(stage);
  stage.RedirectPreset(name, {});
  stage.m_strSection = section;
  stage.m_strSubFolder = folder;
  stage.m_strPrefix = prefix;
  return result;
}

int CEzEnhanceFilter::SavePreset(std::string_view name) {
  if (name.empty()) return 0;
  auto save = [&](CVxFilter& stage) { return stage.SavePreset(name); };
  // All three writes are tried even when an earlier one fails; only the return value tells that
  // the preset is incomplete.
  const int tube = WithStageSection(*m_tube, kTubeSectionNumber, name, save);
  const int enhancer = WithStageSection(*m_enhancer, kEnhancerSectionNumber, name, save);
  const int own = CVxFilter::SavePreset(name);
  return tube == 1 && enhancer == 1 && own == 1 ? 1 : 0;
}

int CEzEnhanceFilter::LoadPreset(std::string_view name) {
  // Both sections are read into stand-ins first, so that a preset missing one changes nothing.
  CTubeFilter tube;
  CEnhancerFilter enhancer;
  std::copy(std::begin(m_tube->m_nParam), std::end(m_tube->m_nParam), tube.m_nParam);
  std::copy(std::begin(m_enhancer->m_nParam), std::end(m_enhancer->m_nParam), enhancer.m_nParam);
  double fc[4];
  m_enhancer->GetCurve(fc, nullptr, nullptr, nullptr, nullptr);
  enhancer.SetCurve(fc, nullptr, nullptr, nullptr, 3);
  auto load = [&](CVxFilter& stage) { return stage.LoadPreset(name); };
  if (WithStageSection(tube, kTubeSectionNumber, name, load) != 0) return 1;
  if (WithStageSection(enhancer, kEnhancerSectionNumber, name, load) != 0) return 1;

  const int32_t* t = tube.m_nParam;
  const int32_t* e = enhancer.m_nParam;
  // Reached only when both loads returned 0. The stages get their full loaded sets directly;
  // ConfigureStages would replace them with values derived from the composite's few controls.
  m_tube->SetParams(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10]);
  m_enhancer->SetParams(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10]);
  enhancer.GetCurve(fc, nullptr, nullptr, nullptr, nullptr);
  m_enhancer->SetCurve(fc, nullptr, nullptr, nullptr, 3);
  m_nParam[0] = t[0];
  m_nParam[1] = e[10];
  m_nParam[2] = t[6];
  m_nParam[3] = t[7];
  m_nParam[4] = t[8];
  ParamsArrived();
  return 0;
}

int CEzEnhanceFilter::Start(CWaveBuffer* in, CWaveBuffer* out) {
  m_nFinishState = 0;
  WAVEFORMATEX format;
  in->GetFormat(&format);
  if (!PrepareStageLink(*m_link, format, m_tube->GetLookBehind(), m_tube->GetLookAhead())) return 0;
  if (!m_enhancer->Start(in, m_link.get())) return 0;
  return m_tube->Start(m_link.get(), out);
}

int CEzEnhanceFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (!m_enhancer->Process(in, m_link.get())) return 0;
  // Each buffer's history step waits until the stage reading that buffer has run; a failed
  // dynamics stage returns before either step.
  KeepStageHistory(in);
  const int result = m_tube->Process(m_link.get(), out);
  KeepStageHistory(m_link.get());
  return result ? 1 : 0;
}

int CEzEnhanceFilter::Finish(CWaveBuffer* in, CWaveBuffer* out) {
  // Neither stage holds samples back: what the dynamics stage still has passes the valve, and
  // both finish.
  bool ok = m_enhancer->Finish(in, m_link.get()) != 0;
  KeepStageHistory(in);
  // After a failure, ok skips the remaining stage calls, but the history steps and the finish
  // state are still carried out. The valve's Process comes before its Finish so that the last
  // samples written to the link are processed like any other block.
  ok = ok && m_tube->Process(m_link.get(), out) != 0;
  KeepStageHistory(m_link.get());
  ok = ok && m_tube->Finish(m_link.get(), out) != 0;
  KeepStageHistory(m_link.get());
  m_nFinishState = kFinishDone;
  return ok ? 1 : 0;
}
