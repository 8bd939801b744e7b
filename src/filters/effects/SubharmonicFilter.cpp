#include "filters/effects/SubharmonicFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dsp/IirDesign.h"
#include "filters/effects/TimeStretcher.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"

namespace {
constexpr size_t kWorkFloats = 32768;
constexpr double kFloatScale = 8388608.0;
constexpr double kShifterInputHighPass = 40, kShifterOutputHighPass = 20;
}  // namespace

CSubharmonicFilter::CSubharmonicFilter() {
  SetIdentity(kFilterType, "Subharmonic", "Subharmonic");
  // A band limit inside the dialog's 60 .. 300 Hz, so a filter made without a preset runs.
  SetDefaultParams({0, 1000, 0, 0, 0, 0, 0});
}

CSubharmonicFilter::~CSubharmonicFilter() = default;

void CSubharmonicFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], -600, 150);
  m_nParam[1] = std::clamp(m_nParam[1], 100, 100000);  // tenths of a Hz: a corner above 0
  m_nParam[2] = std::clamp(m_nParam[2], -600, 100);
  m_nParam[3] = std::clamp(m_nParam[3], -1200, 2400);
}

int CSubharmonicFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  ClampParams();
  m_channels = effects::FrameChannels(in);
  m_fs = effects::SampleRateOf(in);
  try {
    m_shifter = std::make_unique<CTimeStretcher>();
    m_put.assign(kWorkFloats, 0.0f);
    m_received.assign(kWorkFloats, 0.0f);
  } catch (const std::bad_alloc&) {
    platform::AfxMessageBox(IDS_ENCODER_NO_MEMORY);
    return 0;
  }
  m_shifter->SetChannels(m_channels);
  m_shifter->SetSampleRate(m_fs);
  m_shifter->SetTempo(1.0);
  m_shifter->SetPitchOctaves(-1.0);
  m_shifter->Clear();
  dsp::DesignHighpassOrder3(0, m_hp40[0], m_hp40[1], m_hp40[2], m_hp40[3], m_hp40A[1], m_hp40A[2], m_hp40A[3],
                            kShifterInputHighPass, m_fs);
  dsp::DesignHighpassOrder3(0, m_hp20[0], m_hp20[1], m_hp20[2], m_hp20[3], m_hp20A[1], m_hp20A[2], m_hp20A[3],
                            kShifterOutputHighPass, m_fs);
  m_ch = {};
  m_dry.clear();
  m_tail.clear();
  m_tailReady = false;
  m_bParamsChanged = 1;
  return 1;
}

void CSubharmonicFilter::Recompute(int fs) {
  m_Gs = std::pow(10.0, m_nParam[0] / 200.0);
  m_Gout = std::pow(10.0, m_nParam[2] / 200.0);
  m_phase = m_nParam[6] ? -1 : 1;
  m_shifter->SetTempo(1.0);
  m_shifter->SetPitchOctaves(std::pow(2.0, m_nParam[3] / 1200.0) - 2);
  const double fb = effects::LimitCorner(m_nParam[1] / 10.0, fs);
  dsp::IirSection4 s;
  if (m_nParam[5] || m_nParam[4])
    dsp::DesignLowpassOrder4(m_nParam[5] ? 1 : 0, s.b0, s.b1, s.b2, s.b3, s.b4, s.a1, s.a2, s.a3, s.a4, fb, fs);
  else
    dsp::DesignLowpassOrder2(0, s.b0, s.b1, s.b2, s.a1, s.a2, fb, fs);
  m_bandDesign = s;
  for (Channel& ch : m_ch) {
    dsp::IirSection4 next = s;
    next.w1 = ch.band.w1, next.w2 = ch.band.w2, next.w3 = ch.band.w3, next.w4 = ch.band.w4;
    ch.band = next;
  }
}

int32_t CSubharmonicFilter::Mix(double sub) {
  const int32_t dry = m_dry.front();
  m_dry.pop_front();
  if (m_bBypass) return dry;
  return dsp::TruncToInt32(m_Gout * (m_phase * m_Gs * sub + dry));
}

void CSubharmonicFilter::Receive(std::vector<int32_t>& into, unsigned framesPerCall) {
  for (;;) {
    const unsigned got = m_shifter->ReceiveSamples(m_received.data(), framesPerCall);
    if (got == 0) return;
    const size_t n = static_cast<size_t>(got) * m_channels;
    // Received sample i belongs to channel i % channels, as the dry samples do.
    for (size_t i = 0; i < n && !m_dry.empty(); ++i) {
      const int c = static_cast<int>(i % m_channels);
      into.push_back(Mix(dsp::FilterIirOrder3(m_received[i] * kFloatScale, m_ch[c].hp20W, m_hp20, m_hp20A)));
    }
  }
}

int CSubharmonicFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (!m_shifter) return 0;
  if (m_bParamsChanged) {
    Recompute(m_fs);
    m_bParamsChanged = 0;
  }
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  if (!x || !end) return 1;
  const size_t samples = static_cast<size_t>(end - x) / m_channels * m_channels;
  const unsigned perCall = m_channels == 2 ? 2048 : 4096;
  // The block goes to the shifter in pieces of the work buffer, whatever its size.
  const size_t piece = m_put.size() / m_channels * m_channels;
  for (size_t done = 0; done < samples; done += piece) {
    const size_t n = std::min(piece, samples - done);
    for (size_t i = 0; i < n; ++i) {
      const int c = static_cast<int>(i % m_channels);
      const double v = x[done + i];
      m_dry.push_back(x[done + i]);
      double b = dsp::FilterIirSection(v, m_ch[c].band);
      b = dsp::FilterIirOrder3(b, m_ch[c].hp40W, m_hp40, m_hp40A);
      m_put[i] = static_cast<float>(b / kFloatScale);
    }
    m_shifter->PutSamples(m_put.data(), static_cast<unsigned>(n / m_channels));
    m_scratch.clear();
    Receive(m_scratch, perCall);
    for (int32_t v : m_scratch)
      if (!out->WriteSample(v)) return 0;
  }
  if (g_Clipped.exchange(0)) m_bClipped = true;
  return 1;
}

int CSubharmonicFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  if (!m_tailReady) {
    m_tail.clear();
    m_tailPos = 0;
    if (m_shifter) {
      m_shifter->Flush();
      Receive(m_tail, 4096);
      // What the shifter has not given back is written dry, in order: the output keeps the
      // input's length and its end is never reversed.
      while (!m_dry.empty()) m_tail.push_back(Mix(0));
      m_shifter.reset();
      m_put = {};
      m_received = {};
    }
    m_tailReady = true;
  }
  const int result = WriteTail(out);
  if (g_Clipped.exchange(0)) m_bClipped = true;
  return result;
}
