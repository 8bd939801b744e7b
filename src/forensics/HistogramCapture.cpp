/*
 * Reduces a stream of interleaved samples to a histogram scaled to its tallest bin, plus level
 * figures relative to full scale. WaveRangeReader opens the file and wraps a byte range in a
 * function, HistogramCapture pulls blocks from it until it gives 0, which is also when the buffer
 * closes, and FormatHistogramStats words the result. An empty reader yields zero heights and zero
 * figures.
 */
#include "forensics/HistogramCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "forensics/CLocale.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr double kNegativeFullScale = 8388608.0;
constexpr double kFullScale = 8388607.0;
// An even count, so a full block ends on a whole stereo frame.
constexpr int kReadSamples = 4096;

std::string Text(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}
}  // namespace

HistogramResult HistogramCapture(const SampleReader& reader, const HistogramOptions& o) {
  HistogramResult r;
  const int bins = o.bins >= 4 && o.bins <= 10000 ? o.bins : 1000;
  const int channels = o.channels == 2 ? 2 : 1;
  const double range = std::max(o.rangeMax, 1.0);
  r.rangeMax = range;
  // The extra cell takes values at the top of the range or above and is left out of the result.
  // With 4 bins and the default range, -8388608 falls in cell 0, 0 in cell 2 and 8388607 in the
  // extra cell 4.
  std::vector<int64_t> counts(static_cast<size_t>(bins) + 1, 0);
  // Welford's running mean and squared deviations of w', and the plain sum of w^2.
  double mean = 0, m2 = 0, squares = 0;
  std::vector<int32_t> block(kReadSamples);
  int64_t got = 0;
  while (reader && (got = reader(block.data(), kReadSamples)) > 0) {
    const int64_t frames = std::min<int64_t>(got, kReadSamples) / channels;
    for (int64_t f = 0; f < frames; ++f) {
      const int32_t* s = block.data() + f * channels;
      int64_t w = s[0];
      // The sum is taken in 64 bits so that two loud samples cannot overflow; the halving drops
      // the fraction toward zero, so 3 and -6 give -1.
      if (channels == 2) w = o.leftOnly ? s[0] : o.rightOnly ? s[1] : (int64_t{s[0]} + s[1]) / 2;
      const double magnitude = std::abs(static_cast<double>(w));
      r.peak = std::max(r.peak, magnitude);
      r.rangeMax = std::max(r.rangeMax, magnitude);
      const double v = o.absolute ? magnitude : static_cast<double>(w);
      ++r.frames;
      const double delta = v - mean;
      mean += delta / static_cast<double>(r.frames);
      m2 += delta * (v - mean);
      squares += static_cast<double>(w) * static_cast<double>(w);
      // Values beyond the range (unclipped or float sources) go to the end cells, never past them.
      const double cell = std::trunc(bins * (v + kNegativeFullScale) / (range + kNegativeFullScale));
      counts[static_cast<size_t>(std::clamp(cell, 0.0, static_cast<double>(bins)))]++;
    }
  }
  const int64_t maxCount = *std::max_element(counts.begin(), counts.end() - 1);
  r.x.resize(static_cast<size_t>(bins));
  r.y.resize(static_cast<size_t>(bins));
  for (int k = 0; k < bins; ++k) {
    // The lower edge of the bin, the inverse of the cell formula: bin 2 of 4 starts at -0.5 with
    // the default range.
    r.x[static_cast<size_t>(k)] = -kNegativeFullScale + k * (range + kNegativeFullScale) / bins;
    r.y[static_cast<size_t>(k)] =
        maxCount > 0 ? static_cast<double>(counts[static_cast<size_t>(k)]) * 100.0 / static_cast<double>(maxCount) : 0;
  }
  if (r.frames > 0) {
    const double n = static_cast<double>(r.frames);
    r.sd = std::sqrt(m2 / n) / kFullScale;
    r.rms = std::sqrt(squares / (kFullScale * kFullScale) / n);
    r.crest = r.rms > 0 ? (r.peak / kFullScale) / r.rms : 0;
  }
  return r;
}

// The reader refers to the buffer, which must outlive it. A caller that stops before the reader
// returns 0 leaves the buffer open.
SampleReader WaveRangeReader(CWaveBuffer& buffer, const std::string& path, int64_t startByte, int64_t endByte) {
  if (buffer.Open(path, true) != 0) return {};
  // A selection past the data's end would read the zeros the buffer pads a short read with.
  int64_t start = std::max<int64_t>(0, startByte);
  int64_t end = std::clamp<int64_t>(endByte, start, std::max<int64_t>(start, buffer.GetDataSize()));
  buffer.AlignToFrame(&start, &end);
  buffer.Seek(start, 0);
  const int bytes = std::max(1, buffer.GetBytesPerSample());
  // Shared, because copies of a std::function must draw on one remaining count.
  auto left = std::make_shared<int64_t>((end - start) / bytes);
  return [&buffer, left](int32_t* destination, int64_t most) -> int64_t {
    const int64_t want = std::min(most, *left);
    const int64_t read = want > 0 ? buffer.ReadSamples(destination, static_cast<int32_t>(want)) : 0;
    const int64_t samples = read > 0 ? want : 0;
    *left -= samples;
    if (samples == 0) buffer.Close();
    return samples;
  };
}

std::string FormatHistogramStats(const HistogramResult& r, std::string* crestText, std::string* rmsText) {
  const ScopedCLocale cLocale;
  if (crestText) *crestText = Text("Crest Factor: %6.2f", r.crest);
  if (rmsText) *rmsText = Text("RMS: %7.3f", r.rms);
  return Text("Std Dev: %6.2f", r.sd);
}
