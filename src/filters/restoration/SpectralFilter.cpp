/*
 * Multiplies the FFT bins of overlapping frames by a gain curve made from breakpoints and, in
 * modes 1 to 3, from spectra as well. BuildCurves makes that curve from what the setters, presets
 * and parameters left behind; StartRun needs a curve to exist and fixes the bin count for the run.
 * ProcessSamples and FinishRun hand the work to m_frames, which calls back ProcessFrame. Sampled
 * magnitudes flow from ProcessFrame into BuildCurves again, and m_bParamsChanged carries edits
 * into the run at the start of the next block.
 */
#include "filters/restoration/SpectralFilter.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "dsp/WindowFunctions.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "resources/StringTable.h"
#include "wave/WaveFormat.h"

using namespace vxspectral;

namespace {

constexpr double kStereoArrivalOffset = 0.001;
// Floor of the finished curves, in the same units as the point levels, so no bin gets a gain
// factor of zero or less.
constexpr double kMinimumCurveValue = 0.0001;
constexpr double kUnsampledLevel = 0.0001;
constexpr double kMaxBoost = 100.0;  // 40 dB
// Keeps the divisor of Spectral Inverse above zero in a silent bin.
constexpr double kInverseOffset = 0.01;
constexpr int kDifferenceTaperBins = 4;  // above the lower band edge

// An empty array is filled with one level, while an array of another length is mapped onto the new
// bins, so a spectrum survives a change of size.
void FitTo(std::vector<double>& values, int bins, double fill) {
  if (values.empty())
    values.assign(static_cast<size_t>(bins), fill);
  else if (static_cast<int>(values.size()) != bins)
    values = ResampleBins(values, bins);
}

}  // namespace

CSpectralFilter::CSpectralFilter() {
  SetIdentity(kFilterType, "Spectral", "Spectral Filter");
  SetDefaultParams({20, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0});
  // All points share bin 1 and unit level, so a curve built from them is flat. The curves
  // themselves stay empty, and StartRun refuses to run until one is built.
  m_points.assign(kDefaultPointCount + 2, CurvePoint{1, kCurveUnitLevel, kCurveUnitLevel});
}

void CSpectralFilter::ClampParams() {
  if (m_nParam[0] < 0 || m_nParam[0] > 3) m_nParam[0] = 0;
  m_nParam[2] = std::clamp(m_nParam[2], -100, 100);
  m_nParam[3] = std::clamp(m_nParam[3], 0, kMaxSizeIndex);
  // The hop as a percentage of the frame. The lower limit of 50 matters: the overlap-add sums two
  // frames at most, which holds only for hops of at least N/2.
  m_nParam[4] = std::clamp(m_nParam[4], 50, 90);
  for (int i : {6, 7}) m_nParam[i] = m_nParam[i] != 0 ? 1 : 0;
  m_nParam[8] = std::clamp(m_nParam[8], 0, 1000000);
  m_nParam[9] = std::clamp(m_nParam[9], 0, 1000000);
}

// ---- curves ---------------------------------------------------------------------------------------

void CSpectralFilter::BuildBreakpointCurve(std::vector<double>& o) const {
  const int B = m_nBins;
  o.assign(static_cast<size_t>(B), kMinimumCurveValue);
  const int count = std::min(m_nPointCount, static_cast<int>(m_points.size()));
  if (count <= 0) return;
  const CurvePoint* p = m_points.data();
  int s = 0;
  // One pass is enough because s only moves forward, which needs points in ascending bin order.
  // Points sharing a bin make a step: the first sets the value at that bin, the last starts the
  // next segment.
  for (int j = 0; j < B; ++j) {
    double v;
    if (j <= p[0].bin) {
      v = p[0].left;
    } else {
      while (s + 1 < count && j > p[s + 1].bin) ++s;
      if (s + 1 >= count) {
        // Past the last point the curve holds its value.
        v = p[count - 1].left;
      } else {
        double width = static_cast<double>(p[s + 1].bin) - p[s].bin;
        if (width == 0.0) width = 1.0;
        // Straight line in bin number: with points at bins 10 and 20, bin 15 gets the level
        // halfway between theirs.
        v = p[s].left + (j - static_cast<double>(p[s].bin)) * (p[s + 1].left - p[s].left) / width;
      }
    }
    // Written as a negated test so that a NaN is replaced too.
    if (!(v > 0.0)) v = kMinimumCurveValue;
    o[j] = v;
  }
}

void CSpectralFilter::BuildCurves(int rate, int bins) {
  if (rate > 0) m_nSampleRate = rate;
  // The band of Spectral Difference as the parameters hold it now (a dialog moves its markers).
  m_dLowEdge = m_nParam[8];
  m_dHighEdge = m_nParam[9];
  // ProcessFrame reads exactly m_nRunBins gains, so during a run the caller's bin count is
  // overruled.
  if (Running()) bins = m_nRunBins;
  if (bins > 0) m_nBins = std::min(bins, kMaxBins);
  const int B = m_nBins;
  std::vector<double> o;
  BuildBreakpointCurve(o);
  if (!m_sampled.empty()) FitTo(m_sampled, B, kUnsampledLevel);
  if (!m_source.empty()) FitTo(m_source, B, 0.0);
  m_curveLeft = o;
  const std::vector<double>& S = m_sampled;
  if (m_bSampled && !S.empty()) {
    if (m_nEqMode == 1) {
      const double peak = *std::max_element(S.begin(), S.end());
      // An all-zero spectrum has no peak to divide by and leaves the breakpoint curve as it is.
      if (peak > 0.0)
        for (int j = 0; j < B; ++j) m_curveLeft[j] = S[j] / peak * o[j];
    } else if (m_nEqMode == 2) {
      double sum = 0.0;
      for (double v : S) sum += v;
      const double mean = sum / B;
      // Loud bins are cut and quiet ones raised, up to the cap: with mean 5 and a bin at 0.01, 5 /
      // 0.02 = 250 becomes 100.
      for (int j = 0; j < B; ++j) m_curveLeft[j] = std::min(mean / (S[j] + kInverseOffset), kMaxBoost) * o[j];
    } else if (m_nEqMode == 3 && m_bSourceSet && !m_source.empty()) {
      const int half = std::max(m_nSampleRate / 2, 1);
      // Band edges go from Hz to bins: at 44100 Hz with 8192 bins, 1000 Hz is 1000 * 8192 / 22050,
      // so bin 371. An edge of 0 leaves that side of the band open.
      int f = m_dLowEdge > 0 ? static_cast<int>(std::min(m_dLowEdge * B / half, 1e9)) : 0;
      int g = m_dHighEdge > 0 ? static_cast<int>(std::min(m_dHighEdge * B / half, 1e9)) : B;
      if (g < f) std::swap(f, g);
      const int taperOut = B / 128;
      const std::vector<double>& D = m_source;
      for (int j = 0; j < B; ++j) {
        double ratio = 1.0;
        if (j > f && j < g && S[j] > 0.0) {
          const double r = D[j] / S[j];
          // The ratio is blended in from 1 over four bins, with weights 1/4, 2/4, 3/4 and 1, so
          // the gain does not jump at the lower edge.
          if (j - f <= kDifferenceTaperBins) {
            const double u = (j - f) / static_cast<double>(kDifferenceTaperBins);
            ratio = u * r + (1.0 - u);
          } else if (taperOut > 0 && g - j < taperOut) {
            // The upper edge fades back to 1 in the same way over B / 128 bins, which is 64 for
            // 8192 bins.
            const double u = (g - j) / static_cast<double>(taperOut);
            ratio = u * r + (1.0 - u);
          } else {
            ratio = r;
          }
        }
        m_curveLeft[j] = std::min(ratio, kMaxBoost) * o[j];
      }
    }
  }
  for (double& c : m_curveLeft)
    if (!(c > 0.0)) c = kMinimumCurveValue;
  // Only the left levels of the points are used, so both channels get the same gains.
  m_curveRight = m_curveLeft;
}

void CSpectralFilter::ResetCurvePoints(int n, int bins) {
  if (n < 2 || n > kMaxCurvePoints) n = kDefaultPointCount;
  if (Running()) bins = m_nRunBins;
  if (bins > 0) m_nBins = std::min(bins, kMaxBins);
  const int B = m_nBins;
  const int half = std::max(m_nSampleRate / 2, 1);
  m_points.assign(static_cast<size_t>(n) + 2, CurvePoint{0, kCurveUnitLevel, kCurveUnitLevel});
  // Spaces the points evenly on a logarithmic scale from 10 Hz up. With 8192 bins and 11 points d
  // is about 0.326, giving 10, 21, 44 and 95 Hz first.
  const double d = std::log10(static_cast<double>(B)) / (n + 1);
  int counter = 1;
  for (int i = 0; i < n; ++i) {
    const double F = std::trunc(std::pow(10.0, 1.0 + i * d));
    int bin = static_cast<int>(std::min(F * B / half, 1e9));
    // With few bins the low frequencies round to the same bin or to 0. The counter then hands out
    // 1, 2, 3 and so on, which keeps such points apart.
    if (bin == 0 || bin <= counter) bin = counter++;
    m_points[i].bin = bin;
  }
  // The last point sits at B, one past the last bin, so the curve spans the whole range. The two
  // records after it are copies outside m_nPointCount.
  m_points[n - 1].bin = static_cast<int>(static_cast<int64_t>(half) * B / half);
  m_points[n] = m_points[n - 1];
  m_points[n].bin = B;
  m_points[n + 1] = m_points[n];
  m_nPointCount = n;
  BuildCurves(m_nSampleRate, B);
}

void CSpectralFilter::SetCurvePoints(const CurvePoint* points, int n, int bins, int rate) {
  // Refused points leave the present curve untouched.
  if (!points || n < 1 || n > kMaxCurvePoints) return;
  m_points = CurveRecords(points, n);
  m_nPointCount = n;
  BuildCurves(rate, bins);
}

void CSpectralFilter::SetSourceSpectrum(const double* values, int n) {
  // Fills m_sampled, the divisor in Spectral Difference, while SetDestSpectrum fills m_source, the
  // numerator. Neither rebuilds the curve, so BuildCurves has to follow.
  if (!values || n <= 0) return;
  n = std::min(n, kMaxBins);
  m_sampled.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) m_sampled[i] = FiniteOrZero(values[i]);
  m_bSampled = true;
  // A running filter keeps its bin count; FitRunArrays maps the new spectrum to it before the next
  // block.
  if (!Running()) m_nBins = n;
}

void CSpectralFilter::SetDestSpectrum(const double* values, int n) {
  if (!values || n <= 0) return;
  n = std::min(n, kMaxBins);
  m_source.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) m_source[i] = FiniteOrZero(values[i]);
  m_bSourceSet = true;
  if (!Running()) m_nBins = n;
}

void CSpectralFilter::GetCurves(int* n, double* right, double* left) const {
  // Passing null for both arrays gives the size first; a buffer must have room for that many
  // values.
  if (n) *n = static_cast<int>(m_curveLeft.size());
  if (left) std::copy(m_curveLeft.begin(), m_curveLeft.end(), left);
  if (right) std::copy(m_curveRight.begin(), m_curveRight.end(), right);
}

void CSpectralFilter::GetSampledSpectrum(double* values, int count) const {
  if (!values || count <= 0) return;
  const int n = std::min(count, static_cast<int>(m_sampled.size()));
  // While sampling goes on m_sampled holds a sum and must be divided by the frames so far;
  // afterwards it already holds the mean.
  const bool sampling = m_bSamplingOn && m_nSampledCount < m_nSamplingTarget;
  for (int i = 0; i < n; ++i) {
    if (!sampling)
      values[i] = m_sampled[i];
    else
      values[i] = m_nSampledCount > 0 ? m_sampled[i] / m_nSampledCount : 0.0;
  }
  std::fill(values + n, values + count, 0.0);
}

void CSpectralFilter::GetSpectrum(int n, double* values) const {
  if (!values || n <= 0) return;
  const int have = std::min(n, static_cast<int>(m_display.size()));
  std::copy_n(m_display.begin(), have, values);
  std::fill(values + have, values + n, 0.0);
}

void CSpectralFilter::SetEqMode(int eqMode) {
  m_nEqMode = eqMode >= 0 && eqMode <= 3 ? eqMode : 0;
  m_bSamplingOn = true;
}

void CSpectralFilter::RestartSampling(int eqMode) {
  // The gains in use are not rebuilt here, so they stay in force until enough new frames have been
  // sampled.
  m_nEqMode = eqMode;
  m_bSamplingOn = true;
  m_nSampledCount = 0;
  m_bSampled = false;
  std::fill(m_sampled.begin(), m_sampled.end(), kUnsampledLevel);
}

// ---- presets ------------------------------------------------------------------------------------

int CSpectralFilter::SavePreset(std::string_view name) {
  return SaveCurvePreset(*this, name, m_nParam, m_points, m_nPointCount);
}

int CSpectralFilter::LoadPreset(std::string_view name) {
  int v[kPresetParamCount] = {};
  int count = kPresetParamCount;
  // Everything that can fail is read into locals first, so a failed load leaves the filter as it
  // was.
  if (ReadPresetValues(name, v, &count) != 0) return 1;
  std::vector<CurvePoint> points;
  if (!LoadCurvePresetPoints(*this, name, v[5], points)) return 1;
  const int pointCount = static_cast<int>(points.size());
  std::copy_n(v, kPresetParamCount, m_nParam);
  // Must come before the shift below: it holds p3 to 0 .. 8, hence B to 256 .. 65536.
  ClampParams();
  m_nEqMode = m_nParam[0];
  m_nBins = 1 << (m_nParam[3] + 8);
  m_points = CurveRecords(points.data(), pointCount);
  m_nPointCount = pointCount;
  m_dLowEdge = m_nParam[8];
  m_dHighEdge = m_nParam[9];
  m_bAuto = m_nParam[7] != 0;
  // Sampling follows the "sampling enabled" parameter (p6).
  m_bSamplingOn = m_nParam[6] != 0;
  m_nSampledCount = 0;
  m_sampled.assign(static_cast<size_t>(m_nBins), kUnsampledLevel);
  // The old spectrum is dropped, so the rebuilt curve is the breakpoint curve alone, whatever the
  // mode.
  m_bSampled = false;
  BuildCurves(m_nSampleRate, m_nBins);
  m_strCurrentPreset = std::string(name);
  m_bParamsChanged = 1;
  return 0;
}

// ---- the run ------------------------------------------------------------------------------------

bool CSpectralFilter::StartRun(const FilterRunSpec& spec) {
  const int channels = spec.channels, sampleRate = spec.sampleRate;
  // Also makes Running() false, without which BuildCurves below would keep the bin count of the
  // old run.
  m_frames.Release();  // a run that was never finished
  // Frame and fade lengths follow the rate: a rate no file may have is refused, not sized.
  if (sampleRate > static_cast<int>(kMaxFileSampleRate)) return false;
  ClampParams();
  m_nSampleRate = sampleRate > 0 ? sampleRate : 44100;
  m_nChannels = channels == 2 ? 2 : 1;
  m_nSampledCount = 0;
  if (m_curveLeft.empty() || (m_nChannels == 2 && m_curveRight.empty())) {
    platform::AfxMessageBox(kStringNoNoiseSample);
    return false;
  }
  const int B = 1 << (m_nParam[3] + 8);
  const int N = 2 * B;
  try {
    // A curve that already has B values is used as it was handed over, without a rebuild.
    if (static_cast<int>(m_curveLeft.size()) != B) BuildCurves(m_nSampleRate, B);
    m_nBins = B;
    m_nRunBins = B;
    m_nLength = N;
    FitTo(m_sampled, B, kUnsampledLevel);
    if (!m_source.empty()) FitTo(m_source, B, 0.0);
    m_display.assign(static_cast<size_t>(B), 0.0);
    m_window.assign(static_cast<size_t>(N), 0.0);
    m_fft.Resize(N);
  } catch (const std::bad_alloc&) {
    ReleaseRunArrays();
    platform::AfxMessageBox(kStringNoMemory, platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  m_dInvN = 1.0 / N;
  dsp::MakeBlackmanWindow(m_window.data(), N);
  // With p4 = 75 and N = 16384 a frame advances 12288 samples.
  m_nHop = std::max(1, static_cast<int>(m_nParam[4] / 100.0 * N));
  if (!m_frames.Start(N, m_nChannels, m_window.data(), m_nChannels == 2 ? kStereoArrivalOffset : 0.0, m_nHop)) {
    ReleaseRunArrays();
    platform::AfxMessageBox(kStringNoMemory, platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  m_bSamplingOn = m_nParam[6] != 0;
  m_bAuto = m_nParam[7] != 0;
  // Frames to average: at 44100 Hz, 88200 / 8192 gives 10, and with 65536 bins a single frame.
  m_nSamplingTarget = static_cast<int>(2LL * m_nSampleRate / B);
  if (!m_bSampled && m_nParam[6] != 0) {
    m_nSampledCount = 0;
    std::fill(m_sampled.begin(), m_sampled.end(), kUnsampledLevel);
  }
  // Forces UpdateParameters before the first frame. The gain m_dGain is worked out only there, so
  // without this the run would start with a stale one.
  m_bParamsChanged = 1;
  return true;
}

void CSpectralFilter::UpdateParameters(int sampleRate) {
  ClampParams();
  // Uses the frame length of the run: a changed p3 waits for the next StartRun, whereas a changed
  // hop applies now.
  m_nHop = std::max(1, static_cast<int>(m_nParam[4] / 100.0 * m_nLength));
  m_frames.SetHop(m_nHop);
  if (sampleRate > 0) m_nSampleRate = sampleRate;
  m_nEqMode = m_nParam[0];
  m_dLowEdge = m_nParam[8];
  m_dHighEdge = m_nParam[9];
  // Point levels count kCurveUnitLevel as unity, so the division turns them into plain factors; p2
  // = 20 adds a factor of 10.
  m_dGain = std::pow(10.0, m_nParam[2] / 20.0) / kCurveUnitLevel;
  m_bSamplingOn = !m_bNoSampling;
  m_bAuto = m_nParam[7] != 0;
  // Marks sampling as complete, so that the signal is not added to a spectrum already held for the
  // comparison.
  if (m_nEqMode == 3 && !m_bAuto && m_bSampled) m_nSampledCount = m_nSamplingTarget;
}

void CSpectralFilter::FitRunArrays() {
  const int B = m_nRunBins;
  // The setters may swap in arrays of another length during a run, and ProcessFrame indexes them
  // up to B without a check.
  if (static_cast<int>(m_sampled.size()) != B) FitTo(m_sampled, B, kUnsampledLevel);
  if (!m_source.empty() && static_cast<int>(m_source.size()) != B) FitTo(m_source, B, 0.0);
  if (static_cast<int>(m_curveLeft.size()) != B || static_cast<int>(m_curveRight.size()) != B)
    BuildCurves(m_nSampleRate, B);
}

void CSpectralFilter::ProcessFrame(bool flushing) {
  const int B = m_nRunBins;
  for (int c = 0; c < m_nChannels; ++c) m_fft.Forward(m_frames.Frame(c));
  // Decided once for the whole frame, so every bin of the sum has the same number of addends.
  const bool sampling = !flushing && m_bSamplingOn && m_nSampledCount < m_nSamplingTarget;
  double* L = m_frames.Frame(0);
  double* R = m_nChannels == 2 ? m_frames.Frame(1) : nullptr;
  for (int j = 0; j < B; ++j) {
    // Taken before the gain is applied, so the display and the sampled spectrum show the input and
    // not the filtered result.
    double m = std::sqrt(L[2 * j] * L[2 * j] + L[2 * j + 1] * L[2 * j + 1]) * m_dInvN;
    const double gl = m_dGain * m_curveLeft[j];
    L[2 * j] *= gl;
    L[2 * j + 1] *= gl;
    if (R) {
      const double mr = std::sqrt(R[2 * j] * R[2 * j] + R[2 * j + 1] * R[2 * j + 1]) * m_dInvN;
      const double gr = m_dGain * m_curveRight[j];
      R[2 * j] *= gr;
      R[2 * j + 1] *= gr;
      m = 0.5 * (m + mr);
    }
    if (!flushing) m_display[j] = m;
    if (sampling) m_sampled[j] += m;
  }
  // The sum becomes a mean and the curve is rebuilt from it. This frame already has its gains, so
  // the new curve acts from the next one.
  if (sampling && ++m_nSampledCount == m_nSamplingTarget) {
    for (double& s : m_sampled) s /= m_nSampledCount;
    m_bSampled = true;
    BuildCurves(m_nSampleRate, B);
    // Automatic mode opens another round at once, and the curve goes on following the signal.
    if (m_bAuto) m_nSampledCount = 0;
  }
  for (int c = 0; c < m_nChannels; ++c) m_fft.Backward(m_frames.Frame(c));
}

void CSpectralFilter::ProcessSamples(const int32_t* samples, size_t count, int sampleRate, SampleSink& sink) {
  if (!m_frames.Started() || !samples) return;
  FitRunArrays();
  if (m_bParamsChanged) {
    m_bParamsChanged = 0;
    UpdateParameters(sampleRate);
  }
  m_frames.Feed(samples, count, sink, Flags(), [this](bool flushing) { ProcessFrame(flushing); });
  platform::PumpMessages();
}

int CSpectralFilter::FinishRun(SampleSink& sink, bool outputInReadMode) {
  // An aborted or never started run writes nothing more and reports itself done.
  if (sink.RunAborted() || !m_frames.Started()) {
    m_nFinishState = kFinishDone;
    ReleaseRunArrays();
    return 1;
  }
  if (!m_frames.Flushed()) {
    FitRunArrays();
    if (m_bParamsChanged) {
      m_bParamsChanged = 0;
      UpdateParameters(m_nSampleRate);
    }
  }
  // More output is waiting: the run stays allocated, and the caller has to call again until it
  // gets 1.
  if (m_frames.FinishOutput(sink, Flags(), outputInReadMode, [this](bool flushing) { ProcessFrame(flushing); })) {
    m_nFinishState = kFinishAgain;
    return 0;
  }
  m_nFinishState = kFinishDone;
  ReleaseRunArrays();
  return 1;
}

// Curves and spectra are kept, so they can still be read or reused after the run; a second call
// does no harm.
void CSpectralFilter::ReleaseRunArrays() {
  m_frames.Release();
  m_window = {};
  m_fft.Resize(0);
}
