#include "filters/restoration/SpeechNRFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "resources/StringTable.h"
#include "wave/WaveBuffer.h"

namespace {

constexpr int32_t kQ31Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kQ31Unit = int64_t{1} << 31;
constexpr int32_t kAlphaLow = 1954210119;        // 0.91 in Q31
constexpr int32_t kAlphaHigh = 2040109465;       // 0.95
constexpr int32_t kBetaLow = 1932735283;         // 0.90
constexpr int32_t kInitialPresence = 107374182;  // 0.05
// The mean presence between 0.03 and 0.35 (inclusive) asks for smoothing across frequency.
constexpr int32_t kSmoothPresenceLow = 64424510;
constexpr int32_t kSmoothPresenceHigh = 751619275;
constexpr int kSmoothTaps = 19;
// A bin holds speech when its estimated clean power exceeds the noise power (a priori SNR above 1,
// Q15) and its smoothed power stands well above the noise (a posteriori SNR above 8): the second
// keeps a noise bin that the decision-directed estimate carried over from a louder frame out.
constexpr int32_t kSpeechPrioriSnr = 32768;
constexpr int32_t kSpeechPosterioriSnr = 8 * 32768;
bool SpeechDominated(int32_t prioriSnrQ15, int32_t postSnrQ15) {
  return prioriSnrQ15 > kSpeechPrioriSnr && postSnrQ15 > kSpeechPosterioriSnr;
}
constexpr int kSettleFrames = 8;
constexpr int64_t kHeardAboveNoise = 4;

constexpr const char* kOutOfMemory = "Out of memory!";

int32_t SaturateQ31(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, kQ31Max)); }

// a x b in Q31, rounded.
int32_t MulQ31(int32_t a, int32_t b) { return dsp::ScaleToInt32(static_cast<int64_t>(a) * b, 31); }

// blend(x, y, a) = a y + (1 - a) x, rounded, into out.
void Blend(const int32_t* x, const int32_t* y, int32_t a, int32_t* out, int n) {
  for (int k = 0; k < n; ++k) {
    const int64_t sum = static_cast<int64_t>(a) * y[k] + (kQ31Unit - a) * static_cast<int64_t>(x[k]);
    out[k] = dsp::ScaleToInt32(sum, 31);
  }
}

// The 64-bit sum shifted right until it fits in int32; returns the value, the shifts in `exponent`.
int32_t NormalisedSum(const int32_t* v, int n, int& exponent) {
  int64_t sum = 0;
  for (int k = 0; k < n; ++k) sum += v[k];
  exponent = 0;
  while (sum > kQ31Max || sum < INT32_MIN) {
    sum >>= 1;
    ++exponent;
  }
  return static_cast<int32_t>(sum);
}

// a / (a + b) of the two arrays' sums, in Q31; 0 when the sum is not positive.
int32_t PresenceRatio(const int32_t* a, const int32_t* b, int n) {
  int ea = 0, eb = 0;
  int64_t sa = NormalisedSum(a, n, ea);
  int64_t sb = NormalisedSum(b, n, eb);
  if (ea > eb) sb >>= std::min(ea - eb, 62);
  if (eb > ea) sa >>= std::min(eb - ea, 62);
  const int64_t half = sa / 2;
  const int64_t e = half + sb / 2;
  if (e <= 0) return 0;
  return SaturateQ31((std::max<int64_t>(half, 0) << 31) / e);
}

struct SmoothingTaps {
  int32_t q31[kSmoothTaps];
  SmoothingTaps() {
    // A 19-point Hamming window normalised to a sum of 1.
    constexpr double kPi = std::numbers::pi;
    for (int t = 0; t < kSmoothTaps; ++t) {
      const double tap = (0.54 - 0.46 * std::cos(2.0 * kPi * t / (kSmoothTaps - 1))) / 9.8;
      q31[t] = static_cast<int32_t>(std::lround(tap * 2147483648.0));
    }
  }
};

const SmoothingTaps& Taps() {
  static const SmoothingTaps taps;
  return taps;
}

}  // namespace

// --- the frame routine -------------------------------------------------------------------------

bool SpeechNRState::Init(int sampleRate, int32_t gainFloorQ31) {
  m_gainFloor = gainFloorQ31;
  m_presence = kInitialPresence;
  m_meanPresence = 0;
  m_alpha = kAlphaLow;
  m_beta = kBetaLow;
  std::fill(std::begin(m_smoothed), std::end(m_smoothed), 0);
  std::fill(std::begin(m_noise), std::end(m_noise), 1);
  std::fill(std::begin(m_clean), std::end(m_clean), 0);
  std::fill(std::begin(m_overlap), std::end(m_overlap), int16_t{0});
  std::fill(std::begin(m_gain), std::end(m_gain), 0);
  m_mcra.Init(sampleRate, kFrameLength, kHop);
  m_framesSeen = 0;
  // Square root of a triangle in Q15: its square adds up to 1 over two frames a hop apart.
  for (int i = 0; i < kHop; ++i) {
    const double triangle = 16 + 32 * i;
    const int16_t w = static_cast<int16_t>(std::min(32767.0, std::floor(std::sqrt(triangle) * 256.0)));
    m_window[i] = m_window[kFrameLength - 1 - i] = w;
  }
  return m_fft.Init();
}

bool SpeechNRState::ProcessFrame(const int16_t* in, int16_t* out) {
  constexpr int n = kBins;
  int16_t frame[kFrameLength];
  int32_t spectrum[2 * kBins];
  int32_t power[kBins], excess[kBins], cleanPower[kBins], numerator[kBins];
  int32_t postSnr[kBins], prioriSnr[kBins], wiener[kBins];

  dsp::MulScaled16s(m_window, in, frame, kFrameLength, 15);
  if (!m_fft.Forward(frame, spectrum)) return false;
  dsp::PowerSpectrumScaled32sc(spectrum, power, n, 8);

  Blend(m_smoothed, power, m_beta, m_smoothed, n);
  dsp::ThresholdBelow32s(m_smoothed, n, 1);
  // The tracker is shown the power only up to a few times the noise it holds: a sound that
  // starts far above the noise is not noise, and its first frames (before the tracker's own
  // presence has built up) no longer leak into the estimate. Noise that grows still raises it.
  int32_t heard[kBins];
  for (int k = 0; k < n; ++k)
    heard[k] = static_cast<int32_t>(std::min<int64_t>(power[k], kHeardAboveNoise * static_cast<int64_t>(m_noise[k])));
  // The tracker starts from nothing: its first frames take the power as it is.
  if (++m_framesSeen <= kSettleFrames) std::copy(power, power + n, heard);
  if (m_mcra.Update(heard, m_noise) == dsp::NsStatus::kBadArgument) return false;

  dsp::SubScaled32s(m_smoothed, m_noise, excess, n, 0);
  dsp::ThresholdBelow32s(excess, n, 0);
  dsp::PowerSpectrumScaled32sc(m_clean, cleanPower, n, 8);
  Blend(excess, cleanPower, m_alpha, numerator, n);

  // Every bin, the lowest ones too, takes its gain from its own SNR: cutting the bins below about
  // 100 Hz outright took the bass of music away with the rumble.
  constexpr int count = n;
  {
    dsp::DivScaled32s(m_smoothed, m_noise, postSnr, count, -15);
    dsp::DivScaled32s(numerator, m_noise, prioriSnr, count, -15);
    if (dsp::WienerGainUpdate(prioriSnr, wiener, count) != dsp::NsStatus::kOk) return false;
    dsp::ThresholdBelow32s(wiener, count, m_gainFloor);
    if (dsp::EphraimMalahGainUpdate(wiener, postSnr, m_gain, count) == dsp::NsStatus::kBadArgument) {
      return false;
    }
  }

  // Speech more likely: remember more of the clean spectrum and follow the power faster.
  const int32_t q = m_presence;
  const int32_t absence = SaturateQ31(static_cast<int64_t>(kQ31Max) - q);
  m_alpha = SaturateQ31(static_cast<int64_t>(kAlphaLow) + MulQ31(absence, kAlphaHigh - kAlphaLow));
  m_beta = SaturateQ31(static_cast<int64_t>(kBetaLow) + MulQ31(kQ31Max - kBetaLow, q));

  {
    m_meanPresence = 3 * (m_meanPresence >> 2) + (q >> 2);
    // The frame's speech presence blends the gain towards its absence form, half the gain. A bin
    // that holds speech (below) keeps it whatever the frame says (the edges and quiet
    // syllables of speech have a low frame presence), so it keeps its gain: halving it there
    // turned the speech itself down and lowered the SNR at every attenuation.
    for (int k = 0; k < n; ++k) {
      const int32_t t1 = SaturateQ31(static_cast<int64_t>(wiener[k] >> 2) + MulQ31(m_gain[k], 1610612736));
      const int32_t t2 = SpeechDominated(prioriSnr[k], postSnr[k]) ? m_gain[k] : m_gain[k] >> 1;
      const int64_t mixed = static_cast<int64_t>(q) * t1 + (kQ31Unit - q) * static_cast<int64_t>(t2);
      m_gain[k] = dsp::ScaleToInt32(mixed, 31);
    }
    if (m_meanPresence >= kSmoothPresenceLow && m_meanPresence <= kSmoothPresenceHigh) {
      int32_t smoothed[kBins];
      const SmoothingTaps& taps = Taps();
      constexpr int half = kSmoothTaps / 2;
      for (int k = 0; k < n; ++k) {
        int64_t sum = 0;
        for (int t = 0; t < kSmoothTaps; ++t) {
          const int j = k + t - half;
          if (j >= 0 && j < n) sum += static_cast<int64_t>(taps.q31[t]) * m_gain[j];
        }
        smoothed[k] = dsp::ScaleToInt32(sum, 31);
      }
      // The smoothing evens out the isolated gains of noise (musical noise); across a speech bin
      // it would spread the gaps between the harmonics onto the harmonics themselves.
      for (int k = 0; k < n; ++k)
        if (!SpeechDominated(prioriSnr[k], postSnr[k])) m_gain[k] = smoothed[k];
    }
  }

  for (int k = 0; k < n; ++k) {
    m_clean[2 * k] = dsp::ScaleToInt32(static_cast<int64_t>(m_gain[k]) * spectrum[2 * k], 31);
    m_clean[2 * k + 1] = dsp::ScaleToInt32(static_cast<int64_t>(m_gain[k]) * spectrum[2 * k + 1], 31);
  }
  m_presence = PresenceRatio(numerator, m_noise, n);

  int16_t v[kFrameLength];
  if (!m_fft.Inverse(m_clean, v)) return false;
  dsp::MulScaled16s(m_window, v, v, kFrameLength, 15);
  dsp::AddScaled16s(v, m_overlap, out, kHop, 0);
  std::copy(v + kHop, v + kFrameLength, m_overlap);
  return true;
}

// --- the filter --------------------------------------------------------------------------------

CSpeechNRFilter::CSpeechNRFilter() {
  SetIdentity(kFilterType, "RizuVuver", "Rizu Vuver");
  SetDefaultParams({0, 5000, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

CSpeechNRFilter::~CSpeechNRFilter() = default;

void CSpeechNRFilter::ClampParams() {
  m_nParam[1] = std::clamp(m_nParam[1], 4000, 10000);
  m_nParam[2] = std::clamp(m_nParam[2], -200, 200);
}

void CSpeechNRFilter::UpdateParameters() {
  ClampParams();
  m_dOutputGain = std::pow(10.0, m_nParam[2] / 200.0);
  m_nGainFloor = static_cast<int32_t>((1.0 - m_nParam[1] / 10000.0) * 2147483648.0 - 1.0);
  for (auto& state : m_pState)
    if (state) state->SetGainFloor(m_nGainFloor);
  m_bParamsChanged = 0;
}

int CSpeechNRFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_nSampleRate = static_cast<int>(in->GetSampleRate());
  m_nChannels = in->GetChannels() == 2 ? 2 : 1;
  if (m_nSampleRate > kMaxRate) {
    platform::AfxMessageBox(IDS_SPEECHNR_RATE_TOO_HIGH);
    return 0;
  }
  if (m_nSampleRate < kMinRate) {
    platform::AfxMessageBox(IDS_SPEECHNR_RATE_TOO_LOW);
    return 0;
  }
  m_nLanes = m_nChannels == 2 && m_bLeftOnly == m_bRightOnly ? 2 : 1;
  for (auto& state : m_pState) state.reset();
  for (int lane = 0; lane < m_nLanes; ++lane) m_pState[lane].reset(new (std::nothrow) SpeechNRState);
  UpdateParameters();
  for (int lane = 0; lane < m_nLanes; ++lane) {
    if (!m_pState[lane] || !m_pState[lane]->Init(m_nSampleRate, m_nGainFloor)) {
      for (auto& state : m_pState) state.reset();
      platform::AfxMessageBox(kOutOfMemory);
      return 0;
    }
  }
  m_nFill = 0;
  m_bParamsChanged = 1;
  return 1;
}

int16_t CSpeechNRFilter::LaneInput(const int32_t* frame, int lane) const {
  int32_t v;
  if (m_nChannels == 1) {
    v = frame[0] >> 8;
  } else if (m_nLanes == 1) {
    // Only the chosen channel is cleaned, so only it feeds the analysis.
    v = (m_bLeftOnly ? frame[0] : frame[1]) >> 8;
  } else {
    v = frame[lane] >> 8;
  }
  // Chain links pass values beyond 24 bits.
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

bool CSpeechNRFilter::WriteFrame(CWaveBuffer* out, int count, int processedCount) {
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < m_nChannels; ++c) {
      const int lane = m_nLanes == 2 ? c : 0;
      const int16_t* input = m_inputFrame[lane];
      const int32_t cleaned = i < processedCount ? m_outputFrame[lane][i] : input[i];
      const int32_t value = m_bKeepResidue ? input[i] - cleaned : cleaned;
      const int32_t processed = static_cast<int32_t>(value * 256.0 * m_dOutputGain);
      const bool leftAlone = m_nChannels == 2 && ((c == 0 && m_bRightOnly) || (c == 1 && m_bLeftOnly));
      const int32_t y = (m_bBypass || leftAlone) ? m_rawFrame[i * m_nChannels + c] : processed;
      if (!out->WriteSample(y)) return false;
    }
  }
  return true;
}

int CSpeechNRFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (!m_pState[0]) return 0;
  if (m_bParamsChanged) {
    if (m_nSampleRate < kMinRate || m_nSampleRate > kMaxRate) return 0;
    UpdateParameters();
  }
  const int channels = m_nChannels;
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  const int64_t frames = end > x ? (end - x) / channels : 0;
  constexpr int kLength = SpeechNRState::kFrameLength;
  constexpr int kHop = SpeechNRState::kHop;

  for (int64_t f = 0; f < frames; ++f, x += channels) {
    for (int lane = 0; lane < m_nLanes; ++lane) m_inputFrame[lane][m_nFill] = LaneInput(x, lane);
    std::copy_n(x, channels, m_rawFrame + m_nFill * channels);
    if (++m_nFill < kLength) continue;
    for (int lane = 0; lane < m_nLanes; ++lane)
      if (!m_pState[lane]->ProcessFrame(m_inputFrame[lane], m_outputFrame[lane])) return 0;
    if (!WriteFrame(out, kHop, kHop)) return 0;
    for (int lane = 0; lane < m_nLanes; ++lane)
      std::copy(m_inputFrame[lane] + kHop, m_inputFrame[lane] + kLength, m_inputFrame[lane]);
    std::copy(m_rawFrame + kHop * channels, m_rawFrame + kLength * channels, m_rawFrame);
    m_nFill = kHop;
  }

  if (g_Clipped.exchange(0)) m_bOverload = 1;
  platform::PumpMessages();
  return 1;
}

int CSpeechNRFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  m_nFinishState = kFinishDone;
  if (!m_pState[0]) return 1;
  bool written = true;
  if (m_nFill > 0) {
    bool processed = true;
    for (int lane = 0; lane < m_nLanes; ++lane) {
      std::fill(m_inputFrame[lane] + m_nFill, m_inputFrame[lane] + SpeechNRState::kFrameLength, int16_t{0});
      processed = processed && m_pState[lane]->ProcessFrame(m_inputFrame[lane], m_outputFrame[lane]);
    }
    if (processed) {
      // A run shorter than half a frame writes only the samples it received.
      written = WriteFrame(out, m_nFill, std::min(m_nFill, SpeechNRState::kHop));
    } else {
      written = false;
    }
  }
  m_nFill = 0;
  for (auto& state : m_pState) state.reset();
  if (g_Clipped.exchange(0)) m_bOverload = 1;
  return written ? 1 : 0;
}
