/*
 * Mixes each input sample with what comes out of two delay lines. Start allocates the lines but
 * leaves their lengths at zero and the change flag set, so the first Process call runs Recompute
 * with the block's sample rate before any Step. Step moves a line on by one sample, Treat scales
 * and filters the value read, and m_fl and m_fr keep the result, both as the wet signal of this
 * frame and as the feedback for the next.
 */
#include "filters/effects/EchoFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"

namespace {
constexpr double kLowPassHz = 5000, kHighPassHz = 3500;
}  // namespace

CEchoFilter::CEchoFilter() {
  SetIdentity(kFilterType, "Echo", "Echo");
  SetDefaultParams({2500, 50, 5000, 30, 30, 20, 0, 0, 0, 0, 0});
}

void CEchoFilter::ClampParams() {
  // Delays of at least one sample (a zero-length line cannot advance), levels and feedback within
  // the dialog's 0 .. 1.00, so that the feedback loop cannot grow without end.
  m_nParam[0] = std::clamp(m_nParam[0], 1, 1000000);
  m_nParam[2] = std::clamp(m_nParam[2], 1, 1000000);
  for (int i : {1, 3, 5}) m_nParam[i] = std::clamp(m_nParam[i], 0, 100);
  m_nParam[4] = std::clamp(m_nParam[4], 0, 100);
  if (m_nParam[6] < 0 || m_nParam[6] > 4) m_nParam[6] = 0;
}

void CEchoFilter::Recompute(int fs) {
  for (int i = 0; i < 2; ++i) {
    const double seconds = m_nParam[i * 2] / 10000.0;
    // Delays count tenths of a millisecond: 2500 at 44100 Hz gives 11025 samples. A delay of 1 at
    // 8000 Hz gives 0.8, cut to 0 and raised to 1.
    const int len = std::clamp(static_cast<int>(std::min<double>(fs * seconds, kMaxDelay)), 1, kMaxDelay);
    // An unchanged length keeps the line's contents, so a new level does not cut off the running
    // echo.
    if (len != m_len[i]) {
      std::fill_n(m_line[i].begin(), len, 0);
      m_len[i] = len;
      m_pos[i] = 0;
    }
  }
  m_g1 = m_nParam[1] / 100.0;
  m_g2 = m_nParam[3] / 100.0;
  m_wet = m_nParam[4] / 100.0;
  m_dry = 1 - m_wet;
  m_feedback = m_nParam[5] / 100.0;
  m_fl = m_fr = 0;
  m_mode = m_nParam[6];
  m_lowPass = m_nParam[7] != 0;
  m_highPass = m_nParam[8] != 0;
  m_invert = m_nParam[9] != 0;
  // The corner must stay below half the rate, where the tangent has its pole: at 8000 Hz, 5000
  // becomes 3800. The low-pass has gain 1 at 0 Hz; the high-pass has gain 0 there and 1 at half
  // the rate.
  const double kl = 1 / std::tan(M_PI * effects::LimitCorner(kLowPassHz, fs) / fs);
  m_lp = {1 / (1 + kl), 1 / (1 + kl), (1 - kl) / (1 + kl)};
  const double kh = std::tan(M_PI * effects::LimitCorner(kHighPassHz, fs) / fs);
  m_hp = {1 / (1 + kh), -1 / (1 + kh), (kh - 1) / (1 + kh)};
  m_lpState = {};
  m_hpState = {};
}

int32_t CEchoFilter::Step(int line, double v) {
  int32_t* data = m_line[line].data();
  int& pos = m_pos[line];
  const int32_t y = data[pos];
  data[pos] = dsp::TruncToInt32(v);
  if (++pos >= m_len[line]) pos = 0;
  return y;
}

double CEchoFilter::Treat(int line, double y, double g) {
  double e = g * y;
  auto run = [&](const FirstOrder& f, double& s) {
    const double w = e - f.a1 * s;
    e = f.b0 * w + f.b1 * s;
    s = w;
  };
  if (m_lowPass) run(m_lp, m_lpState[line]);
  if (m_highPass) run(m_hp, m_hpState[line]);
  return m_invert ? -e : e;
}

int CEchoFilter::Start(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  try {
    for (auto& line : m_line)
      if (line.size() != static_cast<size_t>(kMaxDelay)) line.assign(kMaxDelay, 0);
  } catch (const std::bad_alloc&) {
    // Both lines are freed, since Process takes a non-empty first line as started and would
    // otherwise run on an empty second one.
    for (auto& line : m_line) std::vector<int32_t>().swap(line);
    platform::AfxMessageBox(IDS_DSS_NO_MEMORY, platform::MB_ICONERROR);
    return 0;
  }
  m_wet = m_dry = 0.5;
  m_feedback = 0;
  m_pos = {};
  m_fl = m_fr = 0;
  m_len = {};  // the first block clears both lines
  m_bParamsChanged = 1;
  return 1;
}

int CEchoFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_line[0].empty()) return 0;  // not started
  if (m_bParamsChanged) {
    m_bParamsChanged = 0;
    Recompute(effects::SampleRateOf(in));
  }
  const int channels = effects::FrameChannels(in);
  const int result = ProcessEachSample(in, out, [&](int c, const int32_t* x) {
    if (channels == 1) {
      // Mono runs the lines in series: with the default parameters the first echo comes after 0.25
      // + 0.5 s, at 0.5 * 0.3 * 0.3 = 0.045 of the input.
      const double line1 = Step(0, x[0] + m_feedback * m_fl);
      const double line2 = Step(1, m_g1 * line1 + m_feedback * m_fr);
      m_fl = Treat(1, line2, m_g2);
      return m_wet * m_fl + m_dry * x[0];
    }
    // The call for channel 0 has already moved both lines and stored this side's output.
    if (c == 1) return m_right;
    const double l = x[0], r = x[1], m = (l + r) / 2;
    switch (m_mode) {
      case 0:
      case 2: {
        const double y1 = Step(0, (m_mode == 0 ? l : m) + m_feedback * m_fl);
        const double y2 = Step(1, (m_mode == 0 ? r : m) + m_feedback * m_fr);
        m_fl = Treat(0, y1, m_g1);
        m_fr = Treat(1, y2, m_g2);
        break;
      }
      case 1: {
        // Each side hears the other side's echo, and feeds it back into its own line.
        const double y1 = Step(0, l + m_feedback * m_fl);
        const double y2 = Step(1, r + m_feedback * m_fr);
        const double el = Treat(0, y1, m_g1), er = Treat(1, y2, m_g2);
        m_fl = er;
        m_fr = el;
        break;
      }
      case 3: {
        const double y1 = Step(0, m);
        // The feedback enters only the second line, so the repeats follow the second delay, not
        // the sum of both.
        const double y2 = Step(1, m_g1 * y1 + m_feedback * m_fl);
        m_fl = m_fr = Treat(1, y2, m_g2);
        break;
      }
      default:
        break;  // mode 4: the lines rest
    }
    m_right = m_dry * r + m_wet * m_fr;
    return m_dry * l + m_wet * m_fl;
  });
  if (result && g_Clipped.exchange(0) && CanReport() && ReportDue(kClipReportSlot, kClipReportIntervalMs))
    m_pDialog->ShowClipping();
  return result;
}
