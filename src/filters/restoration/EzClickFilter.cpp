#include "filters/restoration/EzClickFilter.h"

#include "filters/framework/StageLink.h"
#include <algorithm>

#include "filters/restoration/BigClickFilter.h"
#include "filters/restoration/ClickFilter.h"
#include "filters/restoration/CrackleFilter.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "resources/StringTable.h"
#include "wave/WaveBuffer.h"

namespace {

constexpr uint32_t kMeterIntervalMs = 200;

}  // namespace

CEzClickFilter::CEzClickFilter()
    : m_pLink1(std::make_unique<CWaveBuffer>(kLinkHistory, 24576)),
      m_pLink2(std::make_unique<CWaveBuffer>(kLinkHistory, 32768)),
      m_pLink3(std::make_unique<CWaveBuffer>(kLinkHistory, 32768)),
      m_pClick1(std::make_unique<CClickFilter>()),
      m_pClick2(std::make_unique<CClickFilter>()),
      m_pCrackle(std::make_unique<CCrackleFilter>()),
      m_pBigClick(std::make_unique<CBigClickFilter>()) {
  SetIdentity(kFilterType, "EzImpulse", "EzImpulse");
  SetDefaultParams({4000, 60, 1});
}

CEzClickFilter::~CEzClickFilter() = default;

void CEzClickFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 0, 4000);
  m_nParam[1] = std::clamp(m_nParam[1], 0, 1000);
  m_nParam[2] = std::clamp(m_nParam[2], 0, 1);
  m_nParam[3] = std::clamp(m_nParam[3], 0, 1000);
  m_nParam[4] = std::clamp(m_nParam[4], 0, 1);
}

void CEzClickFilter::ConfigureStages() {
  const int p0 = m_nParam[0], p1 = m_nParam[1], p2 = m_nParam[2], p3 = m_nParam[3];
  m_pBigClick->SetParams(0, 140, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  m_bBigClicks = m_nParam[4] != 0;
  m_pBigClick->SetBypass(m_bBigClicks ? m_bBypass : 1);
  m_pClick1->SetParams(10050 - 10 * p0, 7, 3, 0, 0, p2, 0, 0, 0, 0, 0);
  m_pClick2->SetParams(0, 13, 1, 0, (1000 - p1) / 10, p2, 0, 0, 0, 0, 0);
  // The same narrow crackle setting whether it came from the dialog or from a preset, so that a
  // saved preset sounds as it did when it was saved.
  m_pCrackle->SetParams((1000 - p3) / 5, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

int CEzClickFilter::SetParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10) {
  CVxFilter::SetParams(p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10);
  ConfigureStages();
  return 0;
}

int CEzClickFilter::LoadPreset(std::string_view name) {
  int values[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, values, &count) != 0) return 1;
  for (int i = 0; i < std::min(count, 5); ++i) m_nParam[i] = values[i];
  ClampParams();
  ConfigureStages();
  return 0;
}

void CEzClickFilter::SetBypass(int32_t flag) {
  CVxFilter::SetBypass(flag);
  m_pClick1->SetBypass(flag);
  m_pClick2->SetBypass(flag);
  m_pCrackle->SetBypass(flag);
  m_pBigClick->SetBypass(m_bBigClicks ? flag : 1);
}

void CEzClickFilter::SetChannelBypass(int32_t leftOnly, int32_t rightOnly) {
  CVxFilter::SetChannelBypass(leftOnly, rightOnly);
  m_pClick1->SetChannelBypass(leftOnly, rightOnly);
  m_pClick2->SetChannelBypass(leftOnly, rightOnly);
  m_pCrackle->SetChannelBypass(leftOnly, rightOnly);
  m_pBigClick->SetChannelBypass(leftOnly, rightOnly);
}

int CEzClickFilter::Start(CWaveBuffer* in, CWaveBuffer* out) {
  WAVEFORMATEX format;
  in->GetFormat(&format);
  m_nFinishState = 0;
  m_bRateRefused = false;
  m_dwLastMeterTick = 0;
  m_nClick1Reported = m_nClick2Reported = 0;
  m_pCrackle->m_nEventCount = 0;
  // Links get the format first, so that each stage starts on what it will read; then their
  // history, which may depend on the rate (the narrow crackle stage's).
  for (CWaveBuffer* link : {m_pLink1.get(), m_pLink2.get(), m_pLink3.get()}) link->SetFormat(format);
  int ok = 1;
  if (m_bBigClicks) {
    ok = m_pBigClick->Start(in, m_pLink1.get()) && m_pClick1->Start(m_pLink1.get(), m_pLink2.get()) &&
         m_pClick2->Start(m_pLink2.get(), m_pLink3.get()) && m_pCrackle->Start(m_pLink3.get(), out);
    ok = ok && PrepareStageLink(*m_pLink1, format, m_pClick1->GetLookBehind(), m_pClick1->GetLookAhead()) &&
         PrepareStageLink(*m_pLink2, format, m_pClick2->GetLookBehind(), m_pClick2->GetLookAhead()) &&
         PrepareStageLink(*m_pLink3, format, m_pCrackle->GetLookBehind(), m_pCrackle->GetLookAhead());
  } else {
    ok = m_pClick1->Start(in, m_pLink1.get()) && m_pClick2->Start(m_pLink1.get(), m_pLink2.get()) &&
         m_pCrackle->Start(m_pLink2.get(), out);
    // Growable even without big clicks: a chain link feeding this filter may be larger than a
    // link's block.
    ok = ok && PrepareStageLink(*m_pLink1, format, m_pClick2->GetLookBehind(), m_pClick2->GetLookAhead()) &&
         PrepareStageLink(*m_pLink2, format, m_pCrackle->GetLookBehind(), m_pCrackle->GetLookAhead());
  }
  return ok ? 1 : 0;
}

void CEzClickFilter::ReportMeters() {
  if (!CanReport()) return;
  const uint32_t now = platform::GetTickCount();
  if (now - m_dwLastMeterTick <= kMeterIntervalMs) return;
  const int32_t total1 = m_pClick1->TotalFixed(), total2 = m_pClick2->TotalFixed();
  const int32_t crackle = m_pCrackle->m_nEventCount;
  m_pCrackle->m_nEventCount = 0;
  m_pDialog->UpdateClickMeters(total1 - m_nClick1Reported, crackle, total2 - m_nClick2Reported);
  m_nClick1Reported = total1;
  m_nClick2Reported = total2;
  m_dwLastMeterTick = now;
}

int CEzClickFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (in->GetSampleRate() > kMaxSampleRate) {
    if (!m_bRateRefused) platform::AfxMessageBox(IDS_EZIMPULSE_RATE_TOO_HIGH);
    m_bRateRefused = true;
    return 0;
  }
  int result;
  if (m_bBigClicks) {
    if (!m_pBigClick->Process(in, m_pLink1.get())) return 0;
    KeepStageHistory(in);
    result = ProcessImpulseStages(m_pLink1.get(), m_pLink2.get(), m_pLink3.get(), out);
  } else {
    result = ProcessImpulseStages(in, m_pLink1.get(), m_pLink2.get(), out);
  }
  if (!result) return 0;
  ReportMeters();
  return 1;
}

int CEzClickFilter::ProcessImpulseStages(CWaveBuffer* source, CWaveBuffer* a, CWaveBuffer* b, CWaveBuffer* out) {
  if (!m_pClick1->Process(source, a)) return 0;
  KeepStageHistory(source);
  if (!m_pClick2->Process(a, b)) return 0;
  KeepStageHistory(a);
  // The crackle stage's write failure fails the block like every other stage's.
  const int result = m_pCrackle->Process(b, out);
  KeepStageHistory(b);
  return result;
}

bool CEzClickFilter::FinishImpulseStages(bool ok, CWaveBuffer* source, CWaveBuffer* a, CWaveBuffer* b,
                                         CWaveBuffer* out) {
  ok = ok && m_pClick1->Finish(source, a) != 0;
  KeepStageHistory(source);
  ok = ok && m_pClick2->Process(a, b);
  KeepStageHistory(a);
  ok = ok && m_pCrackle->Process(b, out);
  KeepStageHistory(b);
  ok = ok && m_pClick2->Finish(a, b);
  KeepStageHistory(a);
  ok = ok && m_pCrackle->Process(b, out);
  KeepStageHistory(b);
  ok = ok && m_pCrackle->Finish(b, out);
  KeepStageHistory(b);
  return ok;
}

int CEzClickFilter::Finish(CWaveBuffer* in, CWaveBuffer* out) {
  m_nFinishState = 0;
  CWaveBuffer* l1 = m_pLink1.get();
  CWaveBuffer* l2 = m_pLink2.get();
  CWaveBuffer* l3 = m_pLink3.get();
  if (!m_bBigClicks) {
    const bool ok = FinishImpulseStages(true, in, l1, l2, out);
    m_nFinishState = kFinishDone;
    return ok ? 1 : 0;
  }

  // The big click stage drains its history into link 1, which does not grow: when the link is
  // full the stage asks to be called again, and its output is passed on first.
  l1->m_bGrowable = false;
  l2->m_bGrowable = true;
  l3->m_bGrowable = true;
  out->m_bGrowable = true;
  int big = m_pBigClick->Finish(in, l1);
  while (big == 0 && m_pBigClick->m_nFinishState == kFinishAgain) {
    KeepStageHistory(in);
    if (!ProcessImpulseStages(l1, l2, l3, out)) {
      m_nFinishState = kFinishDone;
      return 0;
    }
    m_nFinishState = kFinishAgain;
    // In a chain the output must be passed on before more can come: the chain calls again.
    if (m_bExternallyOwned) return 0;
    big = m_pBigClick->Finish(in, l1);
  }
  if (big == 0) {
    m_nFinishState = kFinishDone;
    return 0;
  }
  KeepStageHistory(in);
  // What the big click stage wrote last passes on before the other stages finish.
  const bool ok = FinishImpulseStages(ProcessImpulseStages(l1, l2, l3, out) != 0, l1, l2, l3, out);
  m_nFinishState = kFinishDone;
  return ok ? 1 : 0;
}
