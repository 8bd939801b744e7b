#include "filters/restoration/VoRaradFilter.h"

#include "filters/framework/StageLink.h"
#include <algorithm>

#include "filters/restoration/AutoHumFilter.h"
#include "filters/restoration/ClickFilter.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "platform/Tick.h"
#include "wave/WaveBuffer.h"

namespace {
// Fixed parts of the stage settings.
constexpr int kScratchBase = 10250;  // click stage 1 threshold = base - 10 x Scratch
constexpr int kNoiseAttack = 10;
constexpr int kNoiseRelease = 250;
constexpr int kNoiseBins = 4096;
constexpr uint32_t kMeterIntervalMs = 100;
}  // namespace

CVoRaradFilter::CVoRaradFilter()
    : m_pClick1(std::make_unique<CClickFilter>()),
      m_pClick2(std::make_unique<CClickFilter>()),
      m_pHum(std::make_unique<CAutoHumFilter>()),
      m_pNoise(std::make_unique<CContNoiseFilter>()),
      m_pLink1(std::make_unique<CWaveBuffer>(kClickLinkHistory, kClickLinkBlock)),
      m_pLink2(std::make_unique<CWaveBuffer>(kClickLinkHistory, kClickLinkBlock)),
      m_pLink3(std::make_unique<CWaveBuffer>(kNoiseLinkHistory, kNoiseLinkBlock)) {
  SetIdentity(kFilterType, "VoRarad", "VoRarad");
  SetDefaultParams({10, 60, 1});
  // The stages run as parts of this filter: their own dialogs never own them.
  for (CVxFilter* stage : {static_cast<CVxFilter*>(m_pClick1.get()), static_cast<CVxFilter*>(m_pClick2.get()),
                           static_cast<CVxFilter*>(m_pHum.get()), static_cast<CVxFilter*>(m_pNoise.get())})
    stage->m_bExternallyOwned = true;
  ConfigureStages();
}

CVoRaradFilter::~CVoRaradFilter() = default;

int CVoRaradFilter::GetLookAhead() { return std::max(kLookAhead, m_pClick1->GetLookAhead()); }

int CVoRaradFilter::GetLookBehind() { return std::max(kLookBehind, m_pClick1->GetLookBehind()); }

void CVoRaradFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 0, 1000);
  m_nParam[1] = std::clamp(m_nParam[1], 0, 1000);
  m_nParam[2] = std::clamp(m_nParam[2], 0, 100);
  // The hum choice means what it means to the hum stage: off, 60 Hz, 50 Hz or found in the signal,
  // anything else 60 Hz.
  if (m_nParam[3] < CAutoHumFilter::kHumOff || m_nParam[3] > CAutoHumFilter::kHumDetect)
    m_nParam[3] = CAutoHumFilter::kHum60;
}

void CVoRaradFilter::ConfigureStages() {
  const int p0 = m_nParam[0], p1 = m_nParam[1], p2 = m_nParam[2], p3 = m_nParam[3];
  m_pClick1->SetParams(kScratchBase - 10 * p0, 7, 3, 0, 0, 1, 0, 0, 0, 0, 0);
  m_pClick2->SetParams(0, 13, 1, 0, (1000 - p1) / 10 + 10, 1, 0, 0, 0, 0, 0);
  // One setting whether the values came from the dialog or from a preset, so that a run sounds
  // the same either way.
  m_pNoise->SetParams(kNoiseAttack, kNoiseRelease, p2, kNoiseBins, 50, 12, 2, 0, 0, 0, 0);
  m_pHum->SetParams(p3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

int CVoRaradFilter::SetParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10) {
  CVxFilter::SetParams(p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10);
  ConfigureStages();
  return 0;
}

int CVoRaradFilter::LoadPreset(std::string_view name) {
  int values[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, values, &count) != 0) return 1;
  std::copy_n(values, std::min(count, 4), m_nParam);
  ClampParams();
  ConfigureStages();
  return 0;
}

void CVoRaradFilter::SetBypass(int32_t flag) {
  m_pClick1->SetBypass(flag);
  m_pClick2->SetBypass(flag);
  m_pHum->SetBypass(flag);
  m_pNoise->SetBypass(flag);
  CVxFilter::SetBypass(flag);
}

void CVoRaradFilter::SetChannelBypass(int32_t leftOnly, int32_t rightOnly) {
  // Every stage leaves the other channel alone too; otherwise a "left only" run would still
  // change the right channel.
  m_pClick1->SetChannelBypass(leftOnly, rightOnly);
  m_pClick2->SetChannelBypass(leftOnly, rightOnly);
  m_pHum->SetChannelBypass(leftOnly, rightOnly);
  m_pNoise->SetChannelBypass(leftOnly, rightOnly);
  CVxFilter::SetChannelBypass(leftOnly, rightOnly);
}

void CVoRaradFilter::SetKeepResidue(int32_t flag) {
  // The residue is what the noise stage removed, after the other three stages.
  m_pNoise->SetKeepResidue(flag);
}

int CVoRaradFilter::Start(CWaveBuffer* in, CWaveBuffer* out) {
  WAVEFORMATEX format;
  in->GetFormat(&format);
  if (!PrepareStageLink(*m_pLink1, format, m_pClick1->GetLookBehind(), m_pClick1->GetLookAhead()) ||
      !PrepareStageLink(*m_pLink2, format, m_pClick2->GetLookBehind(), m_pClick2->GetLookAhead()) ||
      !PrepareStageLink(*m_pLink3, format, kNoiseLinkHistory, m_pNoise->GetLookAhead()))
    return 0;
  m_nLastMeterTick = 0;
  m_nReadTotal1 = m_nReadTotal2 = 0;
  m_bDraining = false;
  m_nFinishState = 0;
  // A stage that cannot start would later run on buffers it never set up.
  if (!m_pClick1->Start(in, m_pLink1.get())) return 0;
  if (!m_pClick2->Start(m_pLink1.get(), m_pLink2.get())) return 0;
  if (!m_pHum->Start(m_pLink2.get(), m_pLink3.get())) return 0;
  return m_pNoise->Start(m_pLink3.get(), out);
}

int CVoRaradFilter::RunFrom(int first, CWaveBuffer* out) {
  if (first <= 1) {
    if (!m_pClick2->Process(m_pLink1.get(), m_pLink2.get())) return 0;
    m_pLink1->ResetKeepHistory();
  }
  if (first <= 2) {
    if (!m_pHum->Process(m_pLink2.get(), m_pLink3.get())) return 0;
    m_pLink2->ResetKeepHistory();
  }
  if (!m_pNoise->Process(m_pLink3.get(), out)) return 0;
  m_pLink3->ResetKeepHistory();
  return 1;
}

int CVoRaradFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (!m_pClick1->Process(in, m_pLink1.get())) return 0;
  in->ResetKeepHistory();
  if (!RunFrom(1, out)) return 0;
  // The click counts are not cleared here: ReadMeters takes the difference since its last
  // reading, whenever the dialog's timer asks.
  if (CanReport()) {
    const uint32_t now = platform::GetTickCount();
    if (now - m_nLastMeterTick > kMeterIntervalMs) m_nLastMeterTick = now;
  }
  return 1;
}

int CVoRaradFilter::Finish(CWaveBuffer* in, CWaveBuffer* out) {
  if (!m_bDraining) {
    m_pClick1->Finish(in, m_pLink1.get());
    in->ResetKeepHistory();
    RunFrom(1, out);
    m_pClick2->Finish(m_pLink1.get(), m_pLink2.get());
    m_pLink1->ResetKeepHistory();
    RunFrom(2, out);
    m_pHum->Finish(m_pLink2.get(), m_pLink3.get());
    m_pLink2->ResetKeepHistory();
    RunFrom(3, out);
  }
  const int result = m_pNoise->Finish(m_pLink3.get(), out);
  m_pLink3->ResetKeepHistory();
  // A noise stage writing into a chain's buffer hands its tail over in several calls: ask the
  // caller to come back for the rest.
  if (result == 0 && m_pNoise->m_nFinishState == kFinishAgain) {
    m_bDraining = true;
    m_nFinishState = kFinishAgain;
    return 0;
  }
  m_bDraining = false;
  m_nFinishState = 0;
  return 1;
}

void CVoRaradFilter::ReadMeters(int32_t* clickStage1, int32_t* clickStage2, int32_t* noiseGain, int32_t* hum) {
  // A total smaller than at the last reading restarted (a new run): all of it is new.
  auto sinceLast = [](int32_t total, int32_t& read) {
    const int32_t diff = total >= read ? total - read : total;
    read = total;
    return diff;
  };
  const int32_t c1 = sinceLast(m_pClick1->TotalFixed(), m_nReadTotal1);
  const int32_t c2 = sinceLast(m_pClick2->TotalFixed(), m_nReadTotal2);
  if (clickStage1) *clickStage1 = c1;
  if (clickStage2) *clickStage2 = c2;
  if (noiseGain) *noiseGain = static_cast<int32_t>(m_pNoise->m_dMeanGain * 1000.0);
  if (hum) *hum = m_pHum->GetMeter();
}
