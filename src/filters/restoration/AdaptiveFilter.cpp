/*
 * Runs each frame through an FIR filter whose taps adapt by the LMS rule, and writes either the
 * prediction or what it leaves over. Process puts the frame into a per-channel history;
 * StepNormalised or StepLibrary, chosen by p6, then reads the input window and the desired sample
 * back out of it. A slow level detector lets the taps adapt only above a threshold. Start has to
 * run before Process: an unfrozen start clears the taps and has the first block derive step size
 * and threshold, while a frozen one keeps what was learned.
 */
#include "filters/restoration/AdaptiveFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/NumericalToolkit.h"
#include "dsp/SignalPrimitives.h"
#include "platform/Pump.h"
#include "wave/WaveBuffer.h"

namespace {

// Scale between int32 samples and the float signals the filter adapts on.
constexpr double kScale = 1.0 / 8388607.0;
// Keeps the division by the window's power finite when that power is close to zero.
constexpr double kPowerGuard = 0.0001;
// The mono form's update adds this to each input sample (keeps an all-zero window adapting).
constexpr double kMonoUpdateOffset = 0.000001;
constexpr double kLevelCutoffHz = 10.0;
// Above this first library tap the LMS step is halved (the unnormalised form diverging).
constexpr float kTapLimit = 2.0f;

// The history holds at least the longest input window plus the longest delay.
constexpr int kWindow = CAdaptiveFilter::kMaxTaps + CAdaptiveFilter::kMaxOffset + 1;
// kWindow is 12288, so this is 49152 samples and PushFrame has to move data only once in 36864
// frames.
constexpr int kHistoryCapacity = 4 * kWindow;

}  // namespace

CAdaptiveFilter::CAdaptiveFilter() {
  SetIdentity(kFilterType, "Adaptive", "Adaptive Speech");
  SetDefaultParams({500, 0, kRightChannel, 512, 0, 0, 0, 0, -1000, 0, 0});
  m_normTaps.assign(kMaxTaps, 0.0f);
  m_lmsTaps.assign(kMaxTaps, 0.0f);
  m_firTaps.assign(kMaxTaps, 0.0f);
  m_delayLine.assign(2 * kMaxTaps, 0.0f);
  for (auto& h : m_history) h.assign(kHistoryCapacity, 0.0f);
  // Starting one window in lets the steps read backwards from the first frame without leaving the
  // vector.
  m_nHistoryPos = kWindow;
}

CAdaptiveFilter::~CAdaptiveFilter() = default;

void CAdaptiveFilter::ClampParams() {
  int32_t* p = m_nParam;
  p[0] = std::clamp(p[0], 1, 2000);
  p[2] = std::clamp(p[2], 0, 2);
  p[3] = std::clamp(p[3], kMinTaps, kMaxTaps);
  p[4] = std::clamp(p[4], 0, kMaxTimeDelay);
  p[5] = p[5] ? 1 : 0;
  p[6] = p[6] ? 1 : 0;
  p[7] = p[7] ? 1 : 0;
  p[8] = std::clamp(p[8], -1000, 0);
  p[9] = std::clamp(p[9], 0, kMaxOffset);
}

int CAdaptiveFilter::LoadPreset(std::string_view name) {
  const int result = CVxFilter::LoadPreset(name);
  // The steps read m_bKeepResidue and not p7, so it has to follow the values just loaded.
  m_bKeepResidue = m_nParam[7];
  return result;
}

void CAdaptiveFilter::SetKeepResidue(int32_t flag) {
  m_bKeepResidue = flag;
  m_nParam[7] = flag;
}

void CAdaptiveFilter::ClearTaps() {
  std::fill(m_normTaps.begin(), m_normTaps.end(), 0.0f);
  std::fill(m_lmsTaps.begin(), m_lmsTaps.end(), 0.0f);
  std::fill(m_delayLine.begin(), m_delayLine.end(), 0.0f);
  m_nDelayIndex = 0;
}

int CAdaptiveFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_nChannels = in->GetChannels() == 2 ? 2 : 1;
  m_nSampleRate = std::max(1, static_cast<int>(in->GetSampleRate()));
  m_dLevelState = 0.0;
  // The window never holds samples of an earlier run: before the run lie the input's look-behind
  // samples (taken with the first block) and silence.
  for (auto& h : m_history) std::fill(h.begin(), h.end(), 0.0f);
  m_nHistoryPos = kWindow;
  m_bFirstBlock = true;
  // The detector depends on the rate, which a frozen filter may meet anew.
  m_level = dsp::DesignOnePoleLowpass(kLevelCutoffHz, m_nSampleRate);
  // Freeze checked after a preview keeps what the preview learned.
  ClampParams();
  m_bFreeze = m_nParam[5];
  // A frozen start stops here, so taps, mode, length, delay and step size stay as they were.
  if (m_bFreeze) return 1;

  ClearTaps();
  m_nMode = m_nParam[2];
  m_nTaps = m_nParam[3];
  m_nDelay = m_nParam[2] == kTimeDelay ? m_nParam[4] : m_nParam[9];
  m_bParamsChanged = 1;
  return 1;
}

int CAdaptiveFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  m_nFinishState = kFinishDone;
  return 1;
}

void CAdaptiveFilter::UpdateDerivedValues() {
  ClampParams();
  m_bFreeze = m_nParam[5];
  // p8 counts tenths of a decibel against full scale: -1000 gives 0.00001 and 0 gives 1.0.
  m_fThreshold = static_cast<float>(std::pow(10.0, m_nParam[8] / 200.0));
  m_level = dsp::DesignOnePoleLowpass(kLevelCutoffHz, m_nSampleRate);
  if (!m_bFreeze) {
    m_nMode = m_nParam[2];
    m_nTaps = m_nParam[3];
    m_nDelay = m_nParam[2] == kTimeDelay ? m_nParam[4] : m_nParam[9];
    const double c = m_nParam[0] / 1000.0;
    // With p0 = 500 and N = 512 the step is 10 / 513, about 0.0195, in the normalised form and 1 /
    // 257, about 0.0039, in the library form.
    m_dMu = m_nParam[6] ? 20.0 * c / (m_nTaps + 1) : 2.0 * c / (m_nTaps / 2 + 1);
    ClearTaps();
  }
  m_bParamsChanged = 0;
}

void CAdaptiveFilter::PushFrame(const int32_t* frame) {
  // When the vector is full its newest kWindow samples move to the front, so the window always
  // lies in one piece and can be read with plain negative indices.
  if (m_nHistoryPos >= kHistoryCapacity) {
    for (auto& h : m_history) std::memmove(h.data(), h.data() + kHistoryCapacity - kWindow, kWindow * sizeof(float));
    m_nHistoryPos = kWindow;
  }
  for (int c = 0; c < m_nChannels; ++c) m_history[c][m_nHistoryPos] = static_cast<float>(frame[c] * kScale);
  ++m_nHistoryPos;
}

// Newest element of the input window; u[n - i] is InputWindow()[-i].
const float* CAdaptiveFilter::InputWindow() const {
  const int newest = m_nHistoryPos - 1;
  if (m_nChannels == 1) return &m_history[0][newest];
  switch (m_nMode) {
    case kLeftChannel: return &m_history[1][newest];
    // Here the input is held back instead of the desired sample, so the present is predicted from
    // samples at least q old.
    case kTimeDelay: return &m_history[0][newest - m_nDelay];
    default: return &m_history[0][newest];
  }
}

// Has to pair with InputWindow case by case. Delaying the desired sample by q gives the taps q
// input samples that are later than it, so they can model a reference that arrives late. In mono
// the mode no longer matters here; it has only decided whether q came from p4 or p9.
float CAdaptiveFilter::Desired() const {
  const int newest = m_nHistoryPos - 1;
  if (m_nChannels == 1) return m_history[0][newest - m_nDelay];
  switch (m_nMode) {
    case kLeftChannel: return m_history[0][newest - m_nDelay];
    case kTimeDelay: return m_history[0][newest];
    default: return m_history[1][newest - m_nDelay];
  }
}

// Each call advances the detector's state, so a step calls it exactly once per frame, adapting or
// not.
double CAdaptiveFilter::Level(float u) {
  return dsp::RunOnePoleLowpass(std::fabs(static_cast<double>(u)), m_level, m_dLevelState);
}

double CAdaptiveFilter::StepNormalised() {
  const float* u = InputWindow();
  const double y = Desired();
  const double l = Level(u[0]);
  const int n = m_nTaps;
  float* taps = m_normTaps.data();
  double d = 0.0, power = 0.0;
  for (int i = 0; i < n; ++i) {
    const double ui = u[-i];
    d += taps[i] * ui;
    power += ui * ui;
  }
  // The error and the output both use the taps as they were before this frame's update.
  const double e = y - d;
  if (!m_bFreeze && l > m_fThreshold) {
    // Dividing by the power makes the adaptation speed independent of loudness: a step of 0.02, an
    // error of 0.05 and a guarded power of 0.1 give k = 0.01.
    const double k = m_dMu / (power + kPowerGuard) * e;
    const double offset = m_nChannels == 1 ? kMonoUpdateOffset * kScale : 0.0;
    for (int i = 0; i < n; ++i) taps[i] = static_cast<float>(taps[i] + k * (u[-i] + offset));
    m_bNotAdapting = 0;
  } else {
    m_bNotAdapting = 1;
  }
  return (m_bKeepResidue ? e : d) / kScale;
}

double CAdaptiveFilter::StepLibrary() {
  const float* u = InputWindow();
  const float y = Desired();
  const double l = Level(u[0]);
  m_bNotAdapting = m_fThreshold > l ? 1 : 0;
  // The halving repeats on each frame while the tap stays above the limit, so ten such frames
  // leave less than a thousandth of the step. It lasts until UpdateDerivedValues computes the step
  // anew.
  if (m_lmsTaps[0] > kTapLimit) m_dMu *= 0.5;
  float o;
  if (!m_bFreeze && l > m_fThreshold) {
    m_bLmsRan = true;
    o = dsp::LmsOneDirect(u[0], y, m_lmsTaps.data(), m_nTaps, static_cast<float>(m_dMu), m_delayLine.data(),
                          &m_nDelayIndex);
  } else {
    // Only the first frame after an LMS run pays for the copy. The order turns round: with N = 64,
    // FIR tap 0 is LMS tap 63.
    if (m_bLmsRan) {
      for (int k = 0; k < m_nTaps; ++k) m_firTaps[k] = m_lmsTaps[m_nTaps - 1 - k];
      m_bLmsRan = false;
    }
    // Both forms are given the same delay line and index, so a change between them keeps the input
    // samples already gathered.
    o = dsp::FirOneDirect(u[0], m_firTaps.data(), m_nTaps, m_delayLine.data(), &m_nDelayIndex);
  }
  const double value = m_bKeepResidue ? static_cast<double>(y) - o : static_cast<double>(o);
  return value / kScale;
}

int CAdaptiveFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) UpdateDerivedValues();
  const int channels = m_nChannels;
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  const int64_t frames = end > x ? (end - x) / channels : 0;
  const bool normalised = m_nParam[6] != 0;

  // The samples before the run are pushed oldest first and produce no output. The distance is
  // counted in interleaved values, so 4000 values behind a stereo read pointer are 2000 frames.
  if (m_bFirstBlock && x && in->m_pAreaBase) {
    m_bFirstBlock = false;
    const int64_t available = std::min<int64_t>(in->m_nHistoryLength, x - in->m_pAreaBase) / channels;
    const int64_t before = std::min<int64_t>(available, kLookBehind);
    for (const int32_t* h = x - before * channels; h < x; h += channels) PushFrame(h);
  }

  for (int64_t f = 0; f < frames; ++f, x += channels) {
    PushFrame(x);
    // The step also runs under bypass, so the filter goes on learning while the input passes
    // through.
    const int32_t value = dsp::TruncToInt32(normalised ? StepNormalised() : StepLibrary());
    if (channels == 1) {
      if (!out->WriteSample(m_bBypass ? x[0] : value)) return 0;
    } else {
      // Both channels receive the same filtered value, except that a channel left out of the
      // selection keeps its input.
      if (!out->WriteSample(m_bBypass || m_bRightOnly ? x[0] : value)) return 0;
      if (!out->WriteSample(m_bBypass || m_bLeftOnly ? x[1] : value)) return 0;
    }
  }

  PostDisplayMessage(WM_FILTER_REFRESH);
  platform::PumpMessages();
  return 1;
}

int CAdaptiveFilter::GetTaps(int count, uint8_t* notAdapting, float* taps) const {
  if (notAdapting) *notAdapting = m_bNotAdapting;
  // A caller that wants only the indicator may pass null taps.
  if (!taps || count <= 0) return 0;
  const int n = std::min(count, m_nTaps);
  if (m_nParam[6]) {
    std::copy_n(m_normTaps.data(), n, taps);
  } else {
    // Turning the library taps round gives them the order of the normalised ones, where index 0
    // weighs the newest sample.
    for (int k = 0; k < n; ++k) taps[k] = m_lmsTaps[m_nTaps - 1 - k];
  }
  return n;
}
