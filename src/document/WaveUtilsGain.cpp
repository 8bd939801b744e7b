// Gain curves of the edit engine: mute, linear and exponential ramps and the dB envelope over a
// byte range, in place or into an output file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "document/WaveUtils.h"
#include "document/WaveUtilsCommon.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "platform/Status.h"
#include "wave/WaveBuffer.h"

using namespace waveutils;

namespace {
constexpr const char* kArraySizeText = "Array size does not match file size";
constexpr int kGainReportMs = 250;
constexpr int64_t kGainBlockBytes = 4096;

enum class Curve { Mute, Linear, ExpRise, ExpFall, Envelope };

// Codes 0..3 and 11 select a curve; 4..10 are undo codes of other edits, which select none and so
// mute. Anything else is not a gain action.
bool CurveForAction(int action, Curve* curve) {
  switch (action) {
    case 0: *curve = Curve::Mute; return true;
    case 1: *curve = Curve::Linear; return true;
    case 2: *curve = Curve::ExpRise; return true;
    case 3: *curve = Curve::ExpFall; return true;
    case 11: *curve = Curve::Envelope; return true;
    default:
      if (action >= 4 && action <= 10) {
        *curve = Curve::Mute;
        return true;
      }
      return false;
  }
}

// The gain at `pos` bytes into a range of `n` bytes.
struct GainCurve {
  Curve curve;
  double g0, g1, g2, g3;
  double n;
  // Envelope: the cubic Bezier from (0, g0) to (1, g1) (levels in dB) with the inner control points
  // (x2, g2) and (x3, g3). With x2 and x3 at 1/3 and 2/3 its x is the position itself.
  double c1 = 0, c2 = 0, c3 = 0;
  bool uniform = true;
  // Otherwise the level at positions 0, 1/kSteps, ... 1, read off the curve.
  static constexpr int kSteps = 2048;
  std::vector<double> levels;

  GainCurve(Curve kind, double a, double b, double c, double d, int64_t bytes, double x2 = 1.0 / 3, double x3 = 2.0 / 3)
      : curve(kind), g0(a), g1(b), g2(c), g3(d), n(static_cast<double>(bytes)) {
    c1 = 3 * (g2 - g0);
    c2 = 3 * (g3 - g2) - c1;
    c3 = g1 - g0 - c1 - c2;
    x2 = std::clamp(x2, 0.0, 1.0);
    x3 = std::clamp(x3, 0.0, 1.0);
    uniform = std::fabs(x2 - 1.0 / 3) < 1e-9 && std::fabs(x3 - 2.0 / 3) < 1e-9;
    if (kind != Curve::Envelope || uniform) return;
    // x(u) from the control points' x; kept rising so that every position has one level.
    const double d1 = 3 * x2, d2 = 3 * (x3 - x2) - d1, d3 = 1 - d1 - d2;
    constexpr int kCurveSteps = 8 * kSteps;
    std::vector<std::pair<double, double>> curvePoints;
    curvePoints.reserve(kCurveSteps + 1);
    double lastX = 0.0;
    for (int k = 0; k <= kCurveSteps; ++k) {
      const double u = static_cast<double>(k) / kCurveSteps;
      lastX = std::max(lastX, ((d3 * u + d2) * u + d1) * u);
      curvePoints.emplace_back(lastX, ((c3 * u + c2) * u + c1) * u + g0);
    }
    levels.resize(kSteps + 1);
    size_t at = 0;
    for (int k = 0; k <= kSteps; ++k) {
      const double x = static_cast<double>(k) / kSteps;
      while (at + 1 < curvePoints.size() && curvePoints[at + 1].first < x) ++at;
      if (at + 1 >= curvePoints.size()) {
        levels[k] = curvePoints.back().second;
        continue;
      }
      const auto& [xa, ya] = curvePoints[at];
      const auto& [xb, yb] = curvePoints[at + 1];
      levels[k] = xb > xa ? ya + (yb - ya) * std::clamp((x - xa) / (xb - xa), 0.0, 1.0) : yb;
    }
  }

  double AtFraction(double u) const {
    switch (curve) {
      case Curve::Mute: return 0.0;
      case Curve::Linear: return g0 + u * (g1 - g0);
      case Curve::ExpRise: return g0 + (g1 - g0) * std::exp(10 * u) / std::exp(10.0);
      case Curve::ExpFall: return g1 + (g0 - g1) * std::exp(10 * (1 - u)) / std::exp(10.0);
      case Curve::Envelope: {
        double level = 0;
        if (uniform) {
          level = ((c3 * u + c2) * u + c1) * u + g0;
        } else {
          const double x = std::clamp(u, 0.0, 1.0) * kSteps;
          const int k = std::min(static_cast<int>(x), kSteps - 1);
          level = levels[k] + (levels[k + 1] - levels[k]) * (x - k);
        }
        return std::pow(10.0, level / 20);
      }
    }
    return 0.0;
  }
  double At(int64_t pos) const { return AtFraction(n > 0 ? static_cast<double>(pos) / n : 0.0); }
};

int32_t Scale(CWaveBuffer& clipper, double gain, int32_t sample) {
  double v = std::trunc(gain * sample);
  if (std::isnan(v)) v = 0;
  v = std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                 static_cast<double>(std::numeric_limits<int32_t>::max()));
  return clipper.ClipSample(static_cast<int32_t>(v));
}

// Ends the busy state begun by the status progress on every way out.
struct EndBusyOnExit {
  ~EndBusyOnExit() { platform::EndBusy(); }
};
}  // namespace

double CWaveUtils::GainCurveAt(int action, double g0, double g1, double g2, double g3, double x2, double x3, double t) {
  Curve curve;
  if (!CurveForAction(action, &curve)) return 0.0;
  return GainCurve(curve, g0, g1, g2, g3, 1, x2, x3).AtFraction(std::clamp(t, 0.0, 1.0));
}

bool CWaveUtils::ReadRangePeaks(CWaveBuffer& buffer, int64_t start, int64_t end, int32_t* left, int32_t* right) {
  *left = *right = 0;
  const std::string path = buffer.GetFileName();
  CloseOnExit closeSource(buffer);
  const int rc = OpenSource(buffer, path);
  if (rc != WAVERR_OK) return ShowWaveError(path, rc), false;
  WAVEFORMATEX format;
  buffer.GetFormat(&format);
  start = AlignDown(std::max<int64_t>(0, start), format.nBlockAlign);
  end = AlignDown(std::min<int64_t>(end, buffer.GetDataSize()), format.nBlockAlign);
  if (end <= start) return true;
  if (buffer.Seek(start, 0) < 0) return ShowReadError(path), false;
  const int b = BytesPerSample(format);
  const int channels = std::max<int>(1, format.nChannels);
  const int64_t blockBytes = AlignDown(kGainBlockBytes, format.nBlockAlign);
  // The largest magnitude a peak file holds: a 16-bit sample's positive full scale.
  constexpr int32_t kCeiling = 32767 * 256;
  for (int64_t pos = start; pos < end;) {
    const int64_t want = std::min(blockBytes, end - pos);
    const int64_t got = buffer.ReadBlock(static_cast<int32_t>(want / b));
    if (got != want) return ShowReadError(path), false;
    const int32_t* samples = buffer.GetReadPtr();
    const int64_t count = got / b;
    for (int64_t i = 0; i < count; ++i) {
      const int32_t a = static_cast<int32_t>(std::min<int64_t>(std::abs(static_cast<int64_t>(samples[i])), kCeiling));
      int32_t& peak = (channels == 2 && (i % channels) == 1) ? *right : *left;
      peak = std::max(peak, a);
    }
    pos += got;
  }
  return true;
}

int CWaveUtils::ApplyGainCurve(CWaveBuffer& buffer, int64_t start, int64_t end, const std::string& output, int action,
                               double g0, double g1, double g2, double g3, double x2, double x3) {
  CWaveBuffer out(kHistorySamples, kBlockSamples);
  g_Abort = 0;
  if (end < start) return 0;
  const std::string path = buffer.GetFileName();
  Curve curve;
  if (!CurveForAction(action, &curve)) {
    // An unknown action would otherwise mute the user's range.
    ShowWaveError(path, WAVERR_INTERNAL);
    return 0;
  }
  CloseOnExit closeSource(buffer);
  const bool inPlace = output.empty();
  int rc = inPlace ? buffer.Open(path, false) : OpenSource(buffer, path);
  if (rc != WAVERR_OK) return ShowWaveError(path, rc), 0;
  WAVEFORMATEX format;
  buffer.GetFormat(&format);
  start = AlignDown(start, format.nBlockAlign);
  end = AlignDown(end, format.nBlockAlign);
  if (!inPlace) {
    rc = CreateOutput(out, format, output);
    if (rc != WAVERR_OK) return ShowWaveError(output, rc), 0;
  }
  CloseOnExit closeOut(out);

  const int64_t n = end - start;
  const int b = BytesPerSample(format);
  const int channels = std::max<int>(1, format.nChannels);
  platform::BeginStatusProgress(0, n);
  EndBusyOnExit endBusy;
  if (static_cast<int64_t>(buffer.GetDataSize()) < end) {
    ShowPlainWarning(kArraySizeText);
    return 0;
  }
  if (buffer.Seek(start, 0) < 0) {
    ShowReadError(path);
    return 0;
  }
  // The flags keep one channel of a stereo file; a mono file's one channel is always processed.
  const bool keepLeft = channels == 2 && g_RightOnly != 0;
  const bool keepRight = channels == 2 && g_LeftOnly != 0;
  const GainCurve gain(curve, g0, g1, g2, g3, n, x2, x3);
  const int64_t blockBytes = AlignDown(kGainBlockBytes, format.nBlockAlign);
  Pacer report(kGainReportMs);
  bool aborted = false;
  for (int64_t pos = 0; pos < n && !aborted;) {
    const int64_t want = std::min(blockBytes, n - pos);
    const int64_t got = buffer.ReadBlock(static_cast<int32_t>(want / b));
    if (got != want) {
      ShowReadError(path);
      return 0;
    }
    int32_t* samples = buffer.GetReadPtr();
    const int64_t count = got / b;
    for (int64_t i = 0; i < count; i += channels) {
      const double g = gain.At(pos + i * b);
      for (int c = 0; c < channels; ++c) {
        const bool keep = (c == 0 && channels == 2) ? keepLeft : (c == channels - 1 ? keepRight : false);
        if (!keep) samples[i + c] = Scale(buffer, g, samples[i + c]);
      }
    }
    int64_t written;
    if (inPlace) {
      written = buffer.Seek(-got, 1) < 0 ? -1 : buffer.WriteBlock(got);
    } else {
      std::memcpy(out.m_pDataStart, samples, static_cast<size_t>(count) * sizeof(int32_t));
      written = out.WriteBlock(got);
    }
    if (written != got) {
      ShowWriteError(inPlace ? path : output, (inPlace ? buffer : out).GetWriteError());
      return 0;
    }
    pos += got;
    if (report.Due()) {
      platform::UpdateStatusProgress(pos);
      platform::PumpMessages();
      aborted = g_Abort != 0;
    }
  }
  // The output holds exactly the processed range, also when a longer file was reused.
  if (!inPlace && out.AscendChunks(MMIO_DIRTY) != 0) {
    ShowWriteError(output, out.GetWriteError());
    return 0;
  }
  // A cancelled run processed only part of the range: that is not the edit the caller asked for.
  return aborted ? 0 : 1;
}
