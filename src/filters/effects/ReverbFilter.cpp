/*
 * Mixes the input with a network of eight recursive delay stages and five early taps. Start must
 * succeed first: it sizes the delay lines from the sample rate and marks the parameters changed,
 * so that the first Process calls Recompute for lengths, coefficients and gains. Process then runs
 * Early and a chain of AllPass calls for each frame, and both advance shared positions, so each
 * must run in step with the samples. In stereo the call for channel 0 computes both outputs and
 * leaves the right one in m_right for channel 1.
 */
#include "filters/effects/ReverbFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"

namespace {
constexpr double kDecayStep = 0.93;
constexpr int kLongestFirstStage = 8191;
constexpr int kLowPassedSize = 1 << 15;  // more than the longest early tap at 384 kHz
// The mask wraps positions because the size is a power of two. It also holds for the negative
// positions at the start of a run: -1 & 32767 is 32767.
constexpr int kLowPassedMask = kLowPassedSize - 1;

// base and early are seconds, for the first stage and the longest early tap; ratio shortens each
// following length.
struct Room {
  double base, early, ratio;
};
constexpr Room kRooms[4] = {{0.025, 0.021, 0.8}, {0.05, 0.03, 0.8}, {0.081, 0.045, 0.8}, {0.2, 0.046, 0.7}};
}  // namespace

CReverbFilter::CReverbFilter() {
  SetIdentity(kFilterType, "Reverb", "Reverb");
  SetDefaultParams({30, 70, 1, 1, 60, 0});
}

void CReverbFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 0, 100);
  // A decay of 1.00 or more would make the all-pass stages ring for ever.
  m_nParam[1] = std::clamp(m_nParam[1], 0, 99);
  // This and the tone below select a room row and a filter path; a room outside 0 to 3 would index
  // past kRooms.
  m_nParam[2] = std::clamp(m_nParam[2], 0, 3);
  m_nParam[3] = std::clamp(m_nParam[3], 0, 2);
  m_nParam[4] = std::clamp(m_nParam[4], 0, 1000);
  m_nParam[5] = std::clamp(m_nParam[5], -1400, 1400);
}

int CReverbFilter::LoadPreset(std::string_view name) {
  int v[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, v, &count) != 0 || count < 1) return 1;
  int p[kPresetParamCount];
  std::copy(std::begin(m_nParam), std::end(m_nParam), p);
  // A preset with fewer than six values replaces only the first ones; the others keep the current
  // settings copied above.
  std::copy_n(v, std::min(count, 6), p);
  SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
  return 0;
}

// Trial division downwards from n. Prime lengths share no common factor, so the echoes of
// different stages seldom fall together.
int CReverbFilter::LargestPrimeAtMost(int n) {
  for (int k = n; k >= 2; --k) {
    bool prime = true;
    for (int d = 2; d * d <= k && prime; ++d) prime = k % d != 0;
    if (prime) return k;
  }
  // No prime lies below 2; the result is then 1, also for 0, so no delay length becomes 0.
  return std::max(n, 1);
}

void CReverbFilter::Recompute(int fs) {
  m_gain = effects::TenthsDbToFactor(m_nParam[5]);
  m_wet = m_nParam[0] / 100.0;
  m_dry = 1 - m_wet;
  // First-order low-pass by the bilinear transform, with gain 1 at 0 Hz: 2 / (1 + k) over 1 + a1
  // is 1. The state s is left alone, so a parameter change does not restart the filter.
  auto lowPass = [fs](FirstOrder& f, double hz) {
    const double k = 1 / std::tan(M_PI * effects::LimitCorner(hz, fs) / fs);
    f.b0 = f.b1 = 1 / (1 + k);
    f.a1 = (1 - k) / (1 + k);
  };
  lowPass(m_lp5000, 5000);
  lowPass(m_lp2500, 2500);
  lowPass(m_tapLowPass, 5000);
  m_tone = m_nParam[3];
  const Room& room = kRooms[m_nParam[2]];
  const int base = static_cast<int>(room.base * fs), early = static_cast<int>(room.early * fs);
  m_coef[0] = m_nParam[1] / 100.0;
  for (int i = 1; i < 7; ++i) m_coef[i] = kDecayStep * m_coef[i - 1];
  m_tapGain[0] = m_nParam[4] / 120.0;
  for (int i = 1; i < 5; ++i) m_tapGain[i] = kDecayStep * m_tapGain[i - 1];
  // Room 1 at 44100 Hz: 0.05 s is 2205, so stage 0 gets the prime 2203, and stage 1 gets 1759 from
  // trunc(0.8 * 2203) = 1762. The largest room would exceed 8191 here and is cut to it, itself a
  // prime.
  m_len[0] = std::min(LargestPrimeAtMost(base), kLongestFirstStage);
  for (int i = 1; i < 7; ++i) m_len[i] = LargestPrimeAtMost(static_cast<int>(room.ratio * m_len[i - 1]));
  m_tap[4] = LargestPrimeAtMost(std::min(early, kLowPassedSize - 1));
  // Built from the longest tap down, so m_tap[0] is the shortest; Early relies on that.
  for (int i = 3; i >= 0; --i) m_tap[i] = LargestPrimeAtMost(static_cast<int>(room.ratio * m_tap[i + 1]));
  m_len[7] = m_tap[4];
  m_coef[7] = m_tapGain[4];
  for (int i = 0; i < 8; ++i) {
    // Every length stays inside its buffer (trunc(0.21 fs)), and positions inside the length.
    m_len[i] = std::clamp(m_len[i], 1, static_cast<int>(m_stage[i].data.size()));
    if (m_stage[i].pos >= m_len[i]) m_stage[i].pos = 0;
  }
}

double CReverbFilter::AllPass(int i, double u) {
  Stage& st = m_stage[i];
  const double old = st.data[st.pos];
  const double s = u + m_coef[i] * old;
  st.data[st.pos] = s;
  if (++st.pos >= m_len[i]) st.pos = 0;
  return old - m_coef[i] * s;
}

// Must be called once per interleaved sample and in order, since m_count stands for the position
// of x in the run.
double CReverbFilter::Early(const int32_t* x) {
  const int64_t k = m_count++;
  const int e1 = m_tap[0];
  const double lp = m_tapLowPass.Run(x[-e1]);
  m_lowPassed[static_cast<size_t>((k - e1) & kLowPassedMask)] = lp;
  double sum = m_tapGain[0] * lp + effects::kInputOffset;
  for (int i = 1; i < 5; ++i) {
    // No tap is shorter than the first, so this position has already been written, and none
    // exceeds 32767, so it has not been overwritten yet.
    const int64_t at = k - m_tap[i];
    // Samples that passed the first tap since Start are read low-passed; older ones as they are.
    const double v = at >= -e1 ? m_lowPassed[static_cast<size_t>(at & kLowPassedMask)] : x[-m_tap[i]];
    sum += m_tapGain[i] * v + effects::kInputOffset;
  }
  return sum;
}

int CReverbFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  const int fs = effects::SampleRateOf(in);
  try {
    for (Stage& st : m_stage) {
      // Sized for the longest room rather than the chosen one, so the room can change during a run
      // without allocating.
      st.data.assign(static_cast<size_t>(0.21 * fs) + 1, 0.0);
      st.pos = 0;
    }
    m_lowPassed.assign(kLowPassedSize, 0.0);
  } catch (const std::bad_alloc&) {
    for (Stage& st : m_stage) std::vector<double>().swap(st.data);
    platform::AfxMessageBox(IDS_DSS_NO_MEMORY, platform::MB_ICONERROR);
    return 0;
  }
  m_lp5000.s = m_lp2500.s = m_tapLowPass.s = 0;
  m_count = 0;
  m_rate = fs;
  m_bParamsChanged = 1;
  return 1;
}

int CReverbFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  m_nFinishState = 0;
  return 0;
}

int CReverbFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_lowPassed.empty()) return 0;  // not started
  if (m_bParamsChanged) {
    // Cleared before the work, so that a change made meanwhile is taken up by the next block.
    m_bParamsChanged = 0;
    Recompute(effects::SampleRateOf(in));
  }
  const int channels = effects::FrameChannels(in);
  const bool warm = m_tone >= 1, dark = m_tone == 2;
  const int result = ProcessEachSample(in, out, [&](int c, const int32_t* x) {
    if (channels == 1) {
      const double xd = x[0] + effects::kInputOffset;
      const double er = Early(x);
      const double u = warm ? m_lp5000.Run(xd) : xd;
      double v = AllPass(3, AllPass(0, u) + AllPass(1, u) + AllPass(2, u));
      if (dark) v = m_lp2500.Run(v);
      v = AllPass(6, AllPass(5, AllPass(4, v)));
      return m_gain * (m_wet * (v + er) + m_dry * xd);
    }
    // Relies on channel 0 of the same frame having been computed just before.
    if (c == 1) return m_right;
    const double xl = x[0] + effects::kInputOffset, xr = x[1] + effects::kInputOffset;
    // Left before right: each call takes the next interleaved position.
    const double erl = Early(x), err = Early(x + 1);
    const double mid = (xl + xr) / 2;
    const double u = warm ? m_lp5000.Run(mid) : mid;
    double v = AllPass(3, (AllPass(0, u) + AllPass(1, u)) / 2);
    if (dark) v = m_lp2500.Run(v);
    // The two sides leave the shared part through different stages, 4 and 6 for the right, 5 and 7
    // for the left, which makes them differ.
    const double s7 = AllPass(6, AllPass(4, v));
    const double s8 = AllPass(7, AllPass(5, v));
    m_right = m_gain * (m_wet * (s7 + err) + m_dry * xr);
    return m_gain * (m_wet * (s8 + erl) + m_dry * xl);
  });
  // The exchange stands before CanReport, so the flag is cleared even when there is no dialog to
  // tell.
  if (result && g_Clipped.exchange(0) && CanReport() && ReportDue(kClipReportSlot, kClipReportIntervalMs))
    m_pDialog->ShowClipping();
  return result;
}
