#include "filters/effects/DownConverterFilter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "dsp/IirDesign.h"
#include "dsp/IirSection.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"

namespace {
constexpr double kInputHighPassHz = 200, kInputLowPassHz = 4000, kVoiceHighPassHz = 20;

double RunOrder2(double x, double* w, const double* b, const double* a) {
  const double v = x - a[1] * w[0] - a[2] * w[1];
  const double y = b[0] * v + b[1] * w[0] + b[2] * w[1];
  w[1] = w[0];
  w[0] = v;
  return y;
}
}  // namespace

CDownConverterFilter::CDownConverterFilter() {
  SetIdentity(kFilterType, "VoiceGarbler", "Voice Garbler");
  // The dialog's start values: the first voice 0.4 octave up.
  SetDefaultParams({0, 400, 0});
}

CDownConverterFilter::~CDownConverterFilter() = default;

void CDownConverterFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], -600, 200);
  m_nParam[1] = std::clamp(m_nParam[1], -1000, 1000);
  m_nParam[2] = std::clamp(m_nParam[2], -600, 100);
}

int CDownConverterFilter::NextRandom() {
  m_random = m_random * 214013u + 2531011u;
  return static_cast<int>((m_random >> 16) & 0x7fff);
}

void CDownConverterFilter::SetPitch(int voice, double octaves) {
  m_pitch[static_cast<size_t>(voice)] = octaves;
  m_voices.Shifter(voice).SetPitchOctaves(octaves);
}

int CDownConverterFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  if (!StartVoices(2, in)) return 0;
  m_random =
      m_fixedSeed ? *m_fixedSeed : static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  m_counter = 0;
  dsp::DesignHighpassOrder3(0, m_hp20[0], m_hp20[1], m_hp20[2], m_hp20[3], m_hp20A[1], m_hp20A[2], m_hp20A[3],
                            kVoiceHighPassHz, m_fs);
  m_ch = {};
  return 1;
}

void CDownConverterFilter::Recompute(int fs) {
  m_G1 = std::pow(10.0, m_nParam[0] / 200.0);
  m_G2 = std::pow(10.0, m_nParam[2] / 200.0);
  m_q = m_nParam[1] / 1000.0;
  SetPitch(0, m_q);
  SetPitch(1, m_q - kSecondVoiceOffset);
  dsp::DesignHighpassOrder2(0, m_hp200[0], m_hp200[1], m_hp200[2], m_hp200A[1], m_hp200A[2],
                            effects::LimitCorner(kInputHighPassHz, fs), fs);
  const double lowPass = fs / 2.0 < kInputLowPassHz ? fs / 2.2 : kInputLowPassHz;
  dsp::DesignLowpassOrder3(0, m_lp[0], m_lp[1], m_lp[2], m_lp[3], m_lpA[1], m_lpA[2], m_lpA[3], lowPass, fs);
}

int32_t CDownConverterFilter::Mix(int c, int32_t dry, const double* voices) {
  if (PassesChannel(m_channels, c)) return dry;
  // In stereo the first voice loses what the shifter made below 20 Hz.
  const double first = m_channels == 2 ? dsp::FilterIirOrder3(voices[0], m_ch[c].hp20W, m_hp20, m_hp20A) : voices[0];
  return dsp::TruncToInt32(m_G2 * (first + m_G1 * voices[1]));
}

int CDownConverterFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (!m_voices.Started()) return 0;
  if (m_bParamsChanged) {
    Recompute(m_fs);
    m_bParamsChanged = 0;
  }
  const CShiftedVoices::MakeSample make = [&](int c, int32_t dry, const double* v) { return Mix(c, dry, v); };
  auto prepare = [&](int c, int32_t v) {
    const double h = RunOrder2(v, m_ch[c].hp200W, m_hp200, m_hp200A);
    return dsp::FilterIirOrder3(h, m_ch[c].lpW, m_lp, m_lpA);
  };
  if (m_channels == 2) {
    // Every second block both voices get new pitches, the first above the base, the second below;
    // a drawn pitch within 0.15 octave of unison is not used.
    if (++m_counter > 1) {
      const double first = m_q + kRandomDepth * Draw();
      const double second = m_q - kRandomDepth * Draw();
      if (std::fabs(first) > kSmallestDrawnPitch) SetPitch(0, first);
      if (std::fabs(second) > kSmallestDrawnPitch) SetPitch(1, second);
      m_counter = 0;
    }
    return PutAndWrite(in, out, prepare, 2048, make);
  }
  // Mono: every third receive call both voices get new pitches above the base.
  return PutAndWrite(in, out, prepare, 4096, make, [&] {
    if (++m_counter > 2) {
      SetPitch(0, m_q + kRandomDepth * Draw());
      SetPitch(1, m_q + kRandomDepth * Draw());
      m_counter = 0;
    }
  });
}

int CDownConverterFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  // Both voices are drained and mixed as during the run; what a shifter has not given back counts
  // as silence, so the file never ends in the speaker's own voice.
  return FinishVoices(out, [&](int c, int32_t dry, const double* v) { return Mix(c, dry, v); });
}
