/*
 * Reduces the signal to a slowly moving level and logs where that level, or the raw input, does
 * something notable. Process sends each sample through its channel's two low-pass sections and a
 * moving average held in a ring buffer, then passes the level to the event check and the output,
 * while FlatRunStep looks at the unfiltered samples. Start must come first, because it sizes the
 * ring and designs the filters. Finish works out the average and releases the ring; the results
 * stay readable until the next Start.
 */
#include "filters/effects/DCOffsetFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dsp/IirDesign.h"
#include "platform/Globals.h"
#include "wave/RunContext.h"

namespace {
constexpr double kEnhanceScale = 8388608.0;
constexpr double kEnhance[6] = {-0.051553028, 2.867195969, 0.284761555, -4.557908331, -0.269386629, 2.869929719};
constexpr int kMaxWindowMs = 10000;
constexpr int kLowestDb = -200;
constexpr int kHighestDb = 20;
constexpr double kOutputGain = 20.0;

int32_t DbOfFullScale(int db, int32_t fullScale) {
  // With a full scale of 8388607, -40 dB gives 83886. The +20 dB limit on the parameters gives
  // 83886070, which still fits 32 bits.
  return static_cast<int32_t>(std::trunc(std::pow(10.0, db / 20.0) * fullScale));
}
}  // namespace

CDCOffsetFilter::CDCOffsetFilter() {
  SetIdentity(kFilterType, "DCOffset", "DC Offset");
  SetDefaultParams({5, 0, 1, 0, 20, -1, -40});
}

void CDCOffsetFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 0, kMaxWindowMs);
  m_nParam[4] = std::clamp(m_nParam[4], 2, 200);
  m_nParam[5] = std::clamp(m_nParam[5], kLowestDb, kHighestDb);
  m_nParam[6] = std::clamp(m_nParam[6], kLowestDb, kHighestDb);
}

double CDCOffsetFilter::Enhance(double level) {
  const double x = level / kEnhanceScale;
  double poly = 0;
  // Horner's scheme from the highest power down. At level 0 only kEnhance[0] remains, and
  // subtracting it below makes the result exactly 0.
  for (int k = 5; k >= 0; --k) poly = poly * x + kEnhance[k];
  return (poly - kEnhance[0]) * kEnhanceScale;
}

int CDCOffsetFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  ClampParams();
  const int fs = effects::SampleRateOf(in);
  const int channels = effects::FrameChannels(in);
  // 5 ms at 44100 Hz is 220.5, cut to 220 frames; a setting of 0 still averages over 4.
  m_window = std::max(4, static_cast<int>(m_nParam[0] * 0.001 * fs));
  m_events.clear();
  m_flatRuns.clear();
  m_peak = m_sum = m_average = 0;
  m_count = 0;
  try {
    m_history.assign(static_cast<size_t>(m_window) * static_cast<size_t>(channels), 0.0);
  } catch (const std::bad_alloc&) {
    // The earlier results are already cleared here, so a failed start cannot be mistaken for the
    // previous run.
    return 0;
  }
  m_cursor = 0;
  m_minRun = m_nParam[4];
  const int32_t fullScale = g_FullScaleMax.load();
  m_flatLevel = DbOfFullScale(m_nParam[5], fullScale);
  m_flatState = FlatState::Idle;
  m_flatCount = 0;
  m_flatValue = 0;
  m_lastFlatPos = 0;
  m_armed = true;
  dsp::DesignLowpassOrder3(2, m_b3[0], m_b3[1], m_b3[2], m_b3[3], m_a3[1], m_a3[2], m_a3[3], kCornerHz, fs);
  dsp::DesignLowpassOrder4(2, m_design4.b0, m_design4.b1, m_design4.b2, m_design4.b3, m_design4.b4, m_design4.a1,
                           m_design4.a2, m_design4.a3, m_design4.a4, kCornerHz, fs);
  for (Channel& c : m_ch) {
    c = Channel{};
    // The section carries its own history as well as its coefficients, so each channel needs a
    // separate copy.
    c.s4 = m_design4;
  }
  return 1;
}

void CDCOffsetFilter::FlatRunStep(int32_t v, int64_t samplePos, int bytesPerSample) {
  const bool beyond = v < -m_flatLevel || v > m_flatLevel;
  switch (m_flatState) {
    case FlatState::Idle:
      if (beyond) {
        m_flatValue = v;
        m_flatCount = 1;
        m_flatState = FlatState::Counting;
      }
      break;
    case FlatState::Counting:
      // A different value ends the count, even if it also lies beyond the level; that sample does
      // not open a new run.
      if (!beyond || v != m_flatValue) {
        m_flatState = FlatState::Idle;
        m_flatCount = 0;
        break;
      }
      // With a minimum of 20 the 21st equal sample completes the run, and the position stored is
      // that sample's. Runs completed within the first 40 samples of the source are not listed.
      if (++m_flatCount > m_minRun) {
        m_flatState = FlatState::Found;
        if (samplePos > 2 * m_minRun) {
          m_flatRuns.push_back(samplePos * bytesPerSample);
          m_lastFlatPos = samplePos;
        }
      }
      break;
    case FlatState::Found:
      // Staying in Found while the value holds gives one entry per run, and the distance check
      // keeps a new count from starting within 2 x the minimum length of the last entry.
      if (v != m_flatValue && samplePos > m_lastFlatPos + 2 * m_minRun) m_flatState = FlatState::Idle;
      break;
  }
}

int CDCOffsetFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  const int channels = effects::FrameChannels(in);
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  if (!x || !end || m_history.empty()) return 1;
  // Leaves out an incomplete frame at the end, so x[1] is never read past the block in stereo.
  const int32_t* last = end - (end - x) % channels;
  const bool events = m_nParam[2] != 0;
  const bool flatRuns = m_nParam[3] != 0;
  const bool enhance = m_nParam[1] != 0;
  // Read again for each block, unlike the flat-run level, which stays as Start set it.
  const double threshold = DbOfFullScale(m_nParam[6], g_FullScaleMax.load());
  const bool zeroed[2] = {m_bRightOnly != 0, m_bLeftOnly != 0};
  const int bytesPerSample = std::max(1, in->GetBytesPerSample());
  // The byte position just past the block in the source (the reader advanced it when it read).
  const CRunContext* context = in->GetRunContext();
  const int64_t blockEnd = (context ? context->pos : g_ProcessPos) / bytesPerSample;
  const double n = m_window;

  for (; x < last; x += channels) {
    // Counts back from the block's end: if that is sample 10000 and 4000 samples are left, this
    // one is 6000. Positions count samples of both channels, not frames.
    const int64_t samplePos = blockEnd - (end - x);
    double level[2] = {0, 0};
    double* slot = &m_history[m_cursor];
    for (int c = 0; c < channels; ++c) {
      Channel& ch = m_ch[c];
      const double lowered = dsp::FilterIirOrder3(x[c] + effects::kInputOffset, ch.w3, m_b3, m_a3);
      const double y = dsp::FilterIirSection(lowered, ch.s4);
      // Swaps the oldest value for the newest without summing the window again. The sign is
      // opposite to the signal's: over 220 frames, a filtered value steady at 440 takes off 2 per
      // frame and settles at -440.
      ch.average -= (y - slot[c]) / n;
      slot[c] = y;
      level[c] = zeroed[c] && channels == 2 ? 0.0 : ch.average;
    }
    m_cursor += static_cast<size_t>(channels);
    if (m_cursor >= m_history.size()) m_cursor = 0;

    // Uses the raw input, because the low-pass would smear a flat top.
    if (flatRuns) FlatRunStep(channels == 2 ? std::min(x[0], x[1]) : x[0], samplePos, bytesPerSample);

    if (events) {
      ++m_count;
      m_sum += channels == 2 ? (level[0] + level[1]) / 2 : level[0];
      const double biggest = std::max(std::abs(level[0]), std::abs(level[1]));
      m_peak = std::max(m_peak, biggest);
      // One event per excursion: after an entry the level must return to the threshold or below
      // before another can be logged.
      if (biggest <= threshold) {
        m_armed = true;
      } else if (m_armed) {
        m_events.push_back(samplePos * bytesPerSample);
        m_armed = false;
      }
    }

    for (int c = 0; c < channels; ++c) {
      const double v = enhance ? Enhance(level[c]) : level[c];
      // Bypass changes only what is written; the measurements above go on.
      if (!out->WriteSample(m_bBypass ? x[c] : dsp::TruncToInt32(kOutputGain * v))) return 0;
    }
  }
  return 1;
}

int CDCOffsetFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  m_average = m_count > 0 ? m_sum / static_cast<double>(m_count) : 0.0;
  // With the ring empty, Process returns at once without output until Start has run again.
  m_history.clear();
  m_history.shrink_to_fit();
  m_nFinishState = kFinishDone;
  return 1;
}
