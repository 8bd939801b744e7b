#include "forensics/WaveStatsFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "forensics/CLocale.h"
#include "forensics/ForensicReports.h"
#include "platform/Globals.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"

namespace {
using forensics::Format;

constexpr double kClipRatio = 0.99999;
constexpr int kMinAverageFrames = 4;
// Averaging times beyond a minute would only ask for memory: the level is "below 10 Hz".
constexpr int kMaxAverageMs = 60000;

// The smallest magnitude whose ratio to full scale exceeds kClipRatio: |v| >= it is a clipped sample.
int64_t ClipThreshold() {
  auto clips = [](int64_t m) { return static_cast<double>(m) / kForensicFullScale > kClipRatio; };
  auto t = static_cast<int64_t>(kClipRatio * kForensicFullScale);
  while (!clips(t)) ++t;
  while (clips(t - 1)) --t;
  return t;
}

// Fourth-order Butterworth low-pass at 10 Hz by the bilinear transform with pre-warping.
dsp::IirSection4 LowPass10Hz(int fs) {
  constexpr double a = 2.6131259, b = 3.4142136;
  const double u = 1.0 / std::tan(M_PI * 10.0 / std::max(fs, 100));
  const double u2 = u * u, u3 = u2 * u, u4 = u3 * u;
  const double d = u4 + a * u3 + b * u2 + a * u + 1;
  dsp::IirSection4 s;
  s.b0 = 1 / d;
  s.b1 = 4 / d;
  s.b2 = 6 / d;
  s.b3 = 4 / d;
  s.b4 = 1 / d;
  s.a1 = (4 + 2 * a * u - 2 * a * u3 - 4 * u4) / d;
  s.a2 = (6 - 2 * b * u2 + 6 * u4) / d;
  s.a3 = (4 - 2 * a * u + 2 * a * u3 - 4 * u4) / d;
  s.a4 = (u4 - a * u3 + b * u2 - a * u + 1) / d;
  return s;
}
// A filter's output as a whole sample value, held inside the int32 range.
inline double ClampToInt32(double v) { return std::min(std::max(v, -2147483648.0), 2147483647.0); }

// `frames` frames through the channels' low-pass filters; `use(i, y0, y1)` takes frame i's outputs
// (y1 of a stereo frame only). Two channels run as the lanes of one vector: each lane is the same
// arithmetic as the one-channel loop. The filter's recursion leaves the processor idle most of each
// frame, so the caller's per-frame work rides along at almost no cost.
template <int Channels, class Use>
inline void LowPass(const int32_t* x, int64_t frames, dsp::IirSection4* s, Use&& use) {
  if constexpr (Channels == 1) {
    for (int64_t i = 0; i < frames; ++i)
      use(i, static_cast<int32_t>(ClampToInt32(dsp::FilterIirSectionShortPath(x[i], s[0]))), 0);
  } else {
    typedef double V2 __attribute__((vector_size(16)));
    auto pair = [&](double dsp::IirSection4::*field) { return V2{s[0].*field, s[1].*field}; };
    const V2 b0 = pair(&dsp::IirSection4::b0), b1 = pair(&dsp::IirSection4::b1), b2 = pair(&dsp::IirSection4::b2),
             b3 = pair(&dsp::IirSection4::b3), b4 = pair(&dsp::IirSection4::b4);
    const V2 a1 = pair(&dsp::IirSection4::a1), a2 = pair(&dsp::IirSection4::a2), a3 = pair(&dsp::IirSection4::a3),
             a4 = pair(&dsp::IirSection4::a4);
    V2 w1 = pair(&dsp::IirSection4::w1), w2 = pair(&dsp::IirSection4::w2), w3 = pair(&dsp::IirSection4::w3),
       w4 = pair(&dsp::IirSection4::w4);
    const V2 low = {-2147483648.0, -2147483648.0}, high = {2147483647.0, 2147483647.0};
    for (int64_t i = 0; i < frames; ++i) {
      const V2 in = {static_cast<double>(x[2 * i]), static_cast<double>(x[2 * i + 1])};
      // As FilterIirSectionShortPath.
      const V2 w0 = (in - (a4 * w4 + a3 * w3 + a2 * w2)) - a1 * w1;
      V2 out = b0 * w0 + b1 * w1 + b2 * w2 + b3 * w3 + b4 * w4;
      w4 = w3;
      w3 = w2;
      w2 = w1;
      w1 = w0;
      out = out < low ? low : out;
      out = out > high ? high : out;
      use(i, static_cast<int32_t>(out[0]), static_cast<int32_t>(out[1]));
    }
    for (int c = 0; c < 2; ++c) {
      s[c].w1 = w1[c];
      s[c].w2 = w2[c];
      s[c].w3 = w3[c];
      s[c].w4 = w4[c];
    }
  }
}

// Level figures of a run of frames: exact integer sums in sample units.
struct LevelSums {
  int32_t largest, smallest;
  int64_t clipped = 0;
  uint64_t rect[2] = {0, 0};
  unsigned __int128 squares = 0;
};

inline uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }
inline uint64_t SquareOf(int32_t v) { return static_cast<uint64_t>(int64_t{v} * v); }

// Mode: 0 mono, 1 stereo, 2 stereo left only, 3 stereo right only. The loop is written in 32-bit
// lanes where it can be, so that the compiler vectorises it.
template <int Mode>
inline __attribute__((always_inline)) void SumLevelsBody(const int32_t* x, int64_t frames, uint32_t clipAt,
                                                         LevelSums& s) {
  constexpr int kChannels = Mode == 0 ? 1 : 2;
  int32_t largest = s.largest, smallest = s.smallest;
  // The squares of a chunk go to a 64-bit sum, exact while every magnitude is below 2^24 (the
  // whole of a 24-bit file); a chunk with a louder sample (a float file's overs) is summed again in
  // 128 bits.
  constexpr int64_t kSquareChunk = 8192;
  for (int64_t from = 0; from < frames; from += kSquareChunk) {
    const int64_t to = std::min(frames, from + kSquareChunk);
    uint64_t chunkSquares = 0, rect0 = 0, rect1 = 0;
    uint32_t magnitudes = 0, clipped = 0;
    for (int64_t i = from; i < to; ++i) {
      if constexpr (Mode == 0) {
        const int32_t v = x[i];
        const uint32_t a = Magnitude(v);
        rect0 += a;
        magnitudes |= a;
        chunkSquares += SquareOf(v);
        largest = std::max(largest, v);
        smallest = std::min(smallest, v);
        clipped += a >= clipAt;
      } else {
        const int32_t l = x[2 * i], r = x[2 * i + 1];
        const uint32_t al = Magnitude(l), ar = Magnitude(r);
        rect0 += al;
        rect1 += ar;
        magnitudes |= al | ar;
        if constexpr (Mode == 1) {
          const int32_t v = al > ar ? l : r;
          largest = std::max(largest, v);
          smallest = std::min(smallest, v);
          chunkSquares += SquareOf(l) + SquareOf(r);
          // Each channel's clipped samples count, by the same rule as a mono file's.
          clipped += (al >= clipAt) + (ar >= clipAt);
        } else {
          const int32_t v = Mode == 2 ? l : r;
          largest = std::max(largest, v);
          smallest = std::min(smallest, v);
          chunkSquares += SquareOf(v);
        }
      }
    }
    s.rect[0] += rect0;
    s.rect[1] += rect1;
    s.clipped += clipped;
    if (magnitudes < (uint32_t{1} << 24)) {
      s.squares += chunkSquares;
      continue;
    }
    for (int64_t i = from; i < to; ++i) {
      const int32_t* f = x + i * kChannels;
      if constexpr (Mode == 1) {
        s.squares += SquareOf(f[0]);
        s.squares += SquareOf(f[1]);
      } else {
        s.squares += SquareOf(f[Mode == 3 ? 1 : 0]);
      }
    }
  }
  s.largest = largest;
  s.smallest = smallest;
}

template <int Mode>
void SumLevelsPortable(const int32_t* x, int64_t frames, uint32_t clipAt, LevelSums& s) {
  SumLevelsBody<Mode>(x, frames, clipAt, s);
}

#if defined(__x86_64__)
template <int Mode>
__attribute__((target("avx2"))) void SumLevelsAvx2(const int32_t* x, int64_t frames, uint32_t clipAt, LevelSums& s) {
  SumLevelsBody<Mode>(x, frames, clipAt, s);
}
#endif

// The same sums, on the widest vectors this processor has.
template <int Mode>
void SumLevels(const int32_t* x, int64_t frames, uint32_t clipAt, LevelSums& s) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    SumLevelsAvx2<Mode>(x, frames, clipAt, s);
    return;
  }
#endif
  SumLevelsPortable<Mode>(x, frames, clipAt, s);
}
}  // namespace

CWaveStatsFilter::CWaveStatsFilter() {
  SetIdentity(kFilterType, "WaveformStats", "Waveform Stats");
  SetDefaultParams({100, 0, 1, 1, 5, -50, 0, 0, 0, 0, 0});
}

void CWaveStatsFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 0, kMaxAverageMs);
  m_nParam[4] = std::clamp(m_nParam[4], 2, 200);
}

int CWaveStatsFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  const int fs = in && in->GetSampleRate() > 0 ? in->GetSampleRate() : 44100;
  m_channels = in && in->GetChannels() == 2 ? 2 : 1;
  m_bytesPerSample = in ? std::max(1, in->GetBytesPerSample()) : 2;
  if (in && !m_startSampleSet) m_startSample = g_ProcessStart / m_bytesPerSample;
  const int w = std::max(kMinAverageFrames, static_cast<int>(m_nParam[0] * 0.001 * fs));
  try {
    for (auto& ring : m_lfRing) ring.assign(static_cast<size_t>(w), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  m_results = {};
  m_results.channels = m_channels;
  m_index = m_startSample;
  m_sumSquares = 0;
  m_rectSum[0] = m_rectSum[1] = 0;
  m_positive = true;
  m_lowPass[0] = m_lowPass[1] = LowPass10Hz(fs);
  m_lfCursor = 0;
  m_lfRunning[0] = m_lfRunning[1] = 0;
  m_lfSum = 0;
  m_lfMax = 0;
  m_lfCount = 0;
  m_clipAt = ClipThreshold();
  m_runState = kIdle;
  m_runLength = 0;
  m_runValue = 0;
  m_runTarget = std::clamp(m_nParam[4], 2, 200);
  m_window = static_cast<int64_t>(std::pow(10.0, m_nParam[5] / 20.0) * kForensicFullScale);
  m_lastCounted = 0;
  return 1;
}

void CWaveStatsFilter::RunDetector(int32_t h, int64_t index) {
  const bool inWindow = -m_window < h && h < m_window;
  switch (m_runState) {
    case kIdle:
      if (inWindow) {
        m_runState = kCounting;
        m_runLength = 1;
        m_runValue = h;
      }
      break;
    case kCounting:
      if (!inWindow || h != m_runValue) {
        m_runState = kIdle;
        break;
      }
      if (++m_runLength >= m_runTarget) {
        m_runState = kDetected;
        // A run at the very start of the file is the recorder settling, not an edit.
        if (index > 2 * m_runTarget) {
          m_results.runPositions.push_back(index * m_bytesPerSample);
          m_lastCounted = index;
        }
      }
      break;
    case kDetected:
      if (h != m_runValue && index - m_lastCounted > 2 * m_runTarget) m_runState = kIdle;
      break;
  }
}

template <int Mode>
void CWaveStatsFilter::Block(const int32_t* x, int64_t frames) {
  constexpr int kChannels = Mode == 0 ? 1 : 2;
  LevelSums levels;
  levels.largest = m_results.largest;
  levels.smallest = m_results.smallest;
  SumLevels<Mode>(x, frames, static_cast<uint32_t>(m_clipAt), levels);

  // The channels whose level counts (a stereo analysis of one side leaves the other's level out).
  const bool levelOf[2] = {Mode == 0 || !m_bRightOnly, !m_bLeftOnly};
  const bool lowFrequency = m_nParam[2] != 0;
  const bool runs = m_nParam[3] != 0;
  const int64_t window = m_window;
  const size_t ringSize = m_lfRing[0].size();
  int32_t* ring[2] = {m_lfRing[0].data(), kChannels == 2 ? m_lfRing[1].data() : nullptr};
  int64_t running[2] = {m_lfRunning[0], m_lfRunning[1]};
  size_t cursor = m_lfCursor;
  int64_t crossings = 0, lfMax = m_lfMax;
  unsigned __int128 lfSum = 0;

  // In one pass, frame by frame: the low-frequency level per channel (the mean of the last W
  // low-passed values), and the zero crossings and runs of equal values, which follow the analysed
  // value h of each frame (the mean of a stereo frame's two samples). A crossing is a change of
  // sign; zero keeps the side it is on. Crossings are counted without branches: the sign of noise
  // is not predictable.
  auto analysed = [&](int64_t i) -> int32_t {
    const int32_t* f = x + i * kChannels;
    if constexpr (Mode == 1) return static_cast<int32_t>((int64_t{f[0]} + f[1]) / 2);
    return Mode == 3 ? f[1] : f[0];
  };
  int positive = m_positive ? 1 : 0;
  bool idle = m_runState == kIdle;
  // -window < h < window in one comparison.
  const uint64_t windowSpan = window > 0 ? static_cast<uint64_t>(2 * window - 1) : 0;
  // A level is at most 2^31 W: 2^30 / W frames of two levels fit a 64-bit sum.
  const int64_t levelChunk = std::max<int64_t>(1, (int64_t{1} << 30) / static_cast<int64_t>(ringSize));
  const int64_t levelMask[2] = {levelOf[0] ? -1 : 0, levelOf[1] ? -1 : 0};
  for (int64_t from = 0; from < frames; from += levelChunk) {
    const int64_t count = std::min(frames - from, levelChunk);
    const int32_t* chunk = x + from * kChannels;
    uint64_t chunkSum = 0;
    LowPass<kChannels>(chunk, count, m_lowPass, [&](int64_t j, int32_t y0, int32_t y1) {
      const int32_t y[2] = {y0, y1};
      for (int c = 0; c < kChannels; ++c) {
        running[c] += int64_t{y[c]} - ring[c][cursor];
        ring[c][cursor] = y[c];
        const int64_t level = std::llabs(running[c]) & levelMask[c];
        chunkSum += static_cast<uint64_t>(level);
        lfMax = std::max(lfMax, level);
      }
      if (++cursor == ringSize) cursor = 0;

      const int64_t i = from + j;
      const int32_t h = analysed(i);
      const int below = static_cast<int>(h < 0);
      const int above = static_cast<int>(h > 0);
      crossings += (positive & below) | ((positive ^ 1) & above);
      positive = (positive & (below ^ 1)) | above;
      const bool inWindow = static_cast<uint64_t>(int64_t{h} + window - 1) < windowSpan;
      if (runs && (!idle || inWindow)) {
        RunDetector(h, m_index + i * kChannels);
        idle = m_runState == kIdle;
      }
    });
    lfSum += chunkSum;
  }
  if (!lowFrequency) lfSum = 0, lfMax = m_lfMax;
  m_lfRunning[0] = running[0];
  m_lfRunning[1] = running[1];
  m_lfCursor = cursor;
  m_results.largest = levels.largest;
  m_results.smallest = levels.smallest;
  m_results.clipped += levels.clipped;
  m_results.zeroCrossings += crossings;
  m_results.frames += frames;
  m_sumSquares += levels.squares;
  m_rectSum[0] += levels.rect[0];
  m_rectSum[1] += levels.rect[1];
  m_lfSum += lfSum;
  m_lfMax = lfMax;
  if (lowFrequency) m_lfCount += frames;
  m_positive = positive != 0;
  m_index += frames * kChannels;
}

int CWaveStatsFilter::Mode() const {
  if (m_channels != 2) return 0;
  const bool useLeft = !m_bRightOnly, useRight = !m_bLeftOnly;
  if (useLeft && useRight) return 1;
  return useLeft ? 2 : 3;
}

int CWaveStatsFilter::Process(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  const int32_t* x = in ? in->GetReadPtr() : nullptr;
  const int32_t* end = in ? in->GetEndPtr() : nullptr;
  if (!x || !end || m_lfRing[0].empty()) return 1;
  const int64_t frames = (end - x) / m_channels;
  if (m_bBypass) {
    m_index += frames * m_channels;
    return 1;
  }
  switch (Mode()) {
    case 0: Block<0>(x, frames); break;
    case 1: Block<1>(x, frames); break;
    case 2: Block<2>(x, frames); break;
    default: Block<3>(x, frames); break;
  }
  return 1;
}

int CWaveStatsFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  m_nFinishState = kFinishDone;
  WaveStatsResults& r = m_results;
  constexpr double fsc = kForensicFullScale;
  // An empty selection, silence or the low-frequency level switched off give 0, never 0 / 0.
  const double ring = static_cast<double>(std::max<size_t>(1, m_lfRing[0].size()));
  // A stereo frame's level is the mean of its two channels'.
  const double levelsPerFrame = m_channels == 2 ? 2.0 : 1.0;
  r.lfAverage =
      m_lfCount > 0 ? static_cast<double>(m_lfSum) / ring / levelsPerFrame / static_cast<double>(m_lfCount) : 0.0;
  r.lfMax = static_cast<double>(m_lfMax) / ring;
  const double frames = static_cast<double>(r.frames);
  r.rectified[0] = r.frames > 0 ? static_cast<double>(m_rectSum[0]) / fsc / frames : 0.0;
  r.rectified[1] = r.frames > 0 ? static_cast<double>(m_rectSum[1]) / fsc / frames : 0.0;
  // Both channels of a stereo frame share its square.
  const double squaresPerFrame = Mode() == 1 ? 2.0 : 1.0;
  r.rms = r.frames > 0 ? std::sqrt(static_cast<double>(m_sumSquares) / (fsc * fsc) / squaresPerFrame / frames) : 0.0;
  const double peak = std::max(std::abs(static_cast<double>(r.largest)), std::abs(static_cast<double>(r.smallest))) /
                      kForensicFullScale;
  r.crest = r.rms > 0 ? peak / r.rms : 0.0;
  for (auto& ring : m_lfRing) std::vector<int32_t>().swap(ring);
  return 1;
}

std::string BuildReport(const WaveStatsResults& r, const WaveStatsSource& src, const std::string& hash,
                        int amplitudeFormat) {
  const ScopedCLocale cLocale;
  constexpr double fsc = kForensicFullScale;
  // In "samples" the figures are the file's own sample values (a 16-bit file's, not the 24-bit
  // ones they are computed in); levels in dB and percent are of full scale either way.
  const FileSampleScale scale = FileSampleScaleOf(src.bitsPerSample, src.floatSamples);
  const bool samples = amplitudeFormat == 0;
  const std::string unit = GetAmplitudeUnitLabelFor(amplitudeFormat);
  auto amp = [&](double v) {
    if (samples && scale.fractional) return FormatFileSampleValue(v, scale) + " " + unit;
    const double t = std::trunc(std::clamp(samples ? v * scale.perInternal : v, -2147483648.0, 2147483647.0));
    return FormatAmplitudeAs(static_cast<int32_t>(t), amplitudeFormat, fsc) + unit;
  };
  // A peak in samples is the exact value the file holds, sign and all; in dB or percent its level.
  auto peak = [&](int32_t v) {
    if (samples) return FormatFileSampleValue(v, scale) + " " + unit;
    return amp(std::abs(static_cast<double>(v)));
  };
  const double rectified =
      src.channels == 2 ? std::abs((r.rectified[0] + r.rectified[1]) * fsc * 0.5) : r.rectified[0] * fsc;
  std::string t;
  t += Format("Start Time =\t%s\r\nStop Time =\t%s\r\nSelected Region =\t%ssec\r\n", src.startText.c_str(),
              src.stopText.c_str(), src.spanText.c_str());
  t += Format(src.channels == 1 ? "Selected Samples (Mono) = %lld\r\n" : "Selected Samples (Stereo) = %lld\r\n",
              static_cast<long long>(src.selectedSamples));
  t += Format("Sample rate =\t%dHz\r\n", src.sampleRate);
  t += Format("Bit Depth =\t%s\r\n", src.bitsText.c_str());
  t += Format("SHA1 Hash of file= %s\r\n", hash.c_str());
  t += "RMS =\t\t" + amp(r.rms * fsc) + "\r\n";
  t += "Rectified Avg =\t" + amp(rectified) + "\r\n";
  t += "Max Pos Peak = \t" + peak(r.largest) + "\r\n";
  t += "Max Neg Peak = \t" + peak(r.smallest) + "\r\n";
  // Silence has no crest factor: the ratio to an RMS of 0 is undefined.
  t += r.rms > 0 ? Format("Crest Factor = \t%6.2f\r\n", r.crest) : std::string("Crest Factor = \t   n/a\r\n");
  t += "Max LF Level (<10Hz) = " + amp(std::abs(r.lfMax)) + "\r\n";
  t += "Avg LF Level (<10Hz) = " + amp(std::abs(r.lfAverage)) + "\r\n";
  t += Format("Clipped samples = \t%lld\r\n", static_cast<long long>(r.clipped));
  if (src.durationSeconds > 0 && r.zeroCrossings > 0)
    t += Format("Zero Crossings =\t%lld\r\nFreq Estimate =\t%8.3fHz\r\n", static_cast<long long>(r.zeroCrossings),
                static_cast<double>(r.zeroCrossings) / (2 * src.durationSeconds));
  if (!r.runPositions.empty())
    t += Format("\r\nFound %d same value occurrences of 5 samples or more", static_cast<int>(r.runPositions.size()));
  return t;
}
