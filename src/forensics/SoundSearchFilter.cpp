#include "forensics/SoundSearchFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "wave/RunContext.h"
#include "wave/WaveBuffer.h"

namespace soundsearch {
namespace {
constexpr double kFullScale = 8388607.0;
constexpr int kSmallestTransform = 8192;

// The search sequence value of one frame: the sample, or the sum of a stereo frame's two samples
// (twice their mean, kept whole so that the window sums stay exact).
inline int64_t FrameValue(const int32_t* x, int channels) {
  return channels == 2 ? int64_t{x[0]} + x[1] : int64_t{x[0]};
}
inline double Scale(int channels) { return channels == 2 ? 0.5 : 1.0; }

// The energy of a window from its exact sums of values and squares (in units of the sequence).
double WindowEnergy(__int128 s1, __int128 s2, int length, bool zeroMean, double scale) {
  const double e = zeroMean ? static_cast<double>(s2 * length - s1 * s1) / length : static_cast<double>(s2);
  return e * scale * scale;
}
}  // namespace

bool MakeTemplate(const int32_t* sample, int64_t count, int channels, bool zeroMean, Template& out) {
  out = {};
  out.channels = channels == 2 ? 2 : 1;
  out.zeroMean = zeroMean;
  const int64_t frames = sample ? count / out.channels : 0;
  if (frames < 1) return false;
  try {
    out.values.resize(static_cast<size_t>(frames));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const double scale = Scale(out.channels);
  double mean = 0;
  for (int64_t k = 0; k < frames; ++k) {
    out.values[k] = FrameValue(sample + k * out.channels, out.channels) * scale;
    mean += out.values[k];
  }
  mean /= static_cast<double>(frames);
  for (double& v : out.values) {
    if (zeroMean) v -= mean;
    out.sum += v;
    out.energy += v * v;
  }
  return true;
}

int32_t CurveValue(double correlation, double windowEnergy, double templateEnergy) {
  const double root = std::sqrt(std::max(0.0, windowEnergy) * std::max(0.0, templateEnergy));
  if (!(root > 0) || !std::isfinite(correlation)) return 0;
  const double r = std::clamp(correlation / root, -1.0, 1.0);
  return static_cast<int32_t>(std::trunc(r * kFullScale));
}

std::vector<int32_t> DirectCurve(const Template& t, const int32_t* input, int64_t count) {
  std::vector<int32_t> curve;
  const int ch = t.channels;
  const int64_t frames = input ? count / ch : 0;
  const int64_t length = static_cast<int64_t>(t.values.size());
  if (length < 1 || frames <= length) return curve;
  const double scale = Scale(ch);
  for (int64_t j = 0; j + length < frames; ++j) {
    __int128 s1 = 0, s2 = 0;
    for (int64_t k = 0; k < length; ++k) {
      const int64_t u = FrameValue(input + (j + k) * ch, ch);
      s1 += u;
      s2 += static_cast<__int128>(u) * u;
    }
    const double mean = t.zeroMean ? static_cast<double>(s1) * scale / static_cast<double>(length) : 0.0;
    double d = 0;
    for (int64_t k = 0; k < length; ++k) d += (FrameValue(input + (j + k) * ch, ch) * scale - mean) * t.values[k];
    curve.push_back(CurveValue(d, WindowEnergy(s1, s2, static_cast<int>(length), t.zeroMean, scale), t.energy));
  }
  return curve;
}

bool Correlator::Init(const Template& t) {
  m_t = &t;
  m_length = static_cast<int>(t.values.size());
  m_size = kSmallestTransform;
  while (m_size < 4 * m_length) m_size *= 2;
  m_values.clear();
  m_base = m_received = m_next = 0;
  m_s1 = m_s2 = 0;
  m_sumsSet = false;
  try {
    m_fft.Resize(m_size);
    m_spectrum.assign(static_cast<size_t>(m_size), 0.0);
    m_work.assign(static_cast<size_t>(m_size), 0.0);
    // A transform's values and a few driver blocks: the buffer seldom grows after this.
    m_values.reserve(static_cast<size_t>(m_size) + 4 * kSmallestTransform);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::copy(t.values.begin(), t.values.end(), m_spectrum.begin());
  m_fft.Forward(m_spectrum.data());
  return m_length > 0;
}

void Correlator::Push(const int32_t* interleaved, int64_t frames) {
  const int ch = m_t ? m_t->channels : 1;
  // resize grows the buffer geometrically, so a block costs its own frames only, whatever its size.
  const size_t at = m_values.size();
  m_values.resize(at + static_cast<size_t>(frames));
  int64_t* v = m_values.data() + at;
  for (int64_t f = 0; f < frames; ++f) v[f] = FrameValue(interleaved + f * ch, ch);
  m_received += frames;
}

void Correlator::Segment(int64_t count, std::vector<int32_t>& out) {
  const Template& t = *m_t;
  const double scale = Scale(t.channels);
  const int n = m_size;
  const int64_t held = std::min<int64_t>(n, m_received - m_next);
  const int64_t* v = m_values.data() + (m_next - m_base);
  // The correlation is taken of the values less their segment mean, which keeps the transform's
  // rounding small for audio far from zero; the mean's share is added back exactly below.
  double offset = 0;
  for (int64_t i = 0; i < held; ++i) offset += static_cast<double>(v[i]);
  offset = std::round(offset / static_cast<double>(held));
  for (int64_t i = 0; i < held; ++i) m_work[i] = (static_cast<double>(v[i]) - offset) * scale;
  std::fill(m_work.begin() + held, m_work.end(), 0.0);
  m_fft.Forward(m_work.data());
  // Times the conjugate of the template's spectrum (half-complex layout).
  m_work[0] *= m_spectrum[0];
  for (int k = 1; 2 * k < n; ++k) {
    const double xr = m_work[2 * k - 1], xi = m_work[2 * k];
    const double tr = m_spectrum[2 * k - 1], ti = m_spectrum[2 * k];
    m_work[2 * k - 1] = xr * tr + xi * ti;
    m_work[2 * k] = xi * tr - xr * ti;
  }
  if (n % 2 == 0) m_work[n - 1] *= m_spectrum[n - 1];
  m_fft.Backward(m_work.data());

  if (!m_sumsSet) {
    m_s1 = m_s2 = 0;
    for (int k = 0; k < m_length; ++k) {
      m_s1 += v[k];
      m_s2 += static_cast<__int128>(v[k]) * v[k];
    }
    m_sumsSet = true;
  }
  const double inverse = 1.0 / n;
  for (int64_t i = 0; i < count; ++i) {
    const double mean = t.zeroMean ? static_cast<double>(m_s1) * scale / m_length : 0.0;
    const double d = m_work[i] * inverse + (offset * scale - mean) * t.sum;
    out.push_back(CurveValue(d, WindowEnergy(m_s1, m_s2, m_length, t.zeroMean, scale), t.energy));
    // The window moves on by one value: exact integer sums, no drift.
    const int64_t leaving = v[i], entering = v[i + m_length];
    m_s1 += entering - leaving;
    m_s2 += static_cast<__int128>(entering) * entering - static_cast<__int128>(leaving) * leaving;
  }
  m_next += count;
  // Drop what no later window reaches: the buffer holds one transform and a block at most.
  if (m_next > m_base) {
    m_values.erase(m_values.begin(), m_values.begin() + (m_next - m_base));
    m_base = m_next;
  }
}

void Correlator::Compute(bool final, std::vector<int32_t>& out) {
  if (!m_t || m_length < 1) return;
  const int64_t perSegment = m_size - m_length + 1;
  // A window is computed only when the value after it has arrived.
  if (!final) {
    while (m_received >= m_next + m_size + 1) Segment(perSegment, out);
    return;
  }
  while (m_received - m_length - m_next > 0) Segment(std::min(perSegment, m_received - m_length - m_next), out);
}

void PeakPicker::Reset(int64_t reach, double floor) {
  m_reach = std::max<int64_t>(1, reach);
  m_floor = floor;
  m_next = 0;
  m_window.clear();
  m_pending = false;
  m_peaks.clear();
}

void PeakPicker::Push(double value) {
  const int64_t at = m_next++;
  while (!m_window.empty() && m_window.front().position < at - m_reach) m_window.pop_front();
  if (m_pending && at - m_candidate.position > m_reach) {
    m_peaks.push_back(m_candidate);
    m_pending = false;
  }
  if (m_pending && value > m_candidate.value) m_pending = false;
  // Above everything in reach before it (the front of the falling maxima is their highest).
  if (value >= m_floor && (m_window.empty() || value > m_window.front().value)) {
    m_candidate = {at, value};
    m_pending = true;
  }
  while (!m_window.empty() && m_window.back().value <= value) m_window.pop_back();
  m_window.push_back({at, value});
}

void PeakPicker::Finish() {
  if (m_pending) m_peaks.push_back(m_candidate);
  m_pending = false;
}

}  // namespace soundsearch

namespace {
constexpr unsigned kStringNoNoiseSample = 12;
}

CSoundSearchFilter::CSoundSearchFilter() {
  SetIdentity(kFilterType, "Sound Search Filter", "Sound Search Filter");
  SetDefaultParams({0, 0, 750, 0, 0, 0, 0, 0, 0, 0, 0});
}

bool CSoundSearchFilter::GetStoredSample(const int32_t** data, int64_t* length, int* channels, int* sampleRate) const {
  if (!m_haveSample) return false;
  if (data) *data = m_sample.data();
  if (length) *length = static_cast<int64_t>(m_sample.size());
  if (channels) *channels = m_sampleChannels;
  if (sampleRate) *sampleRate = m_sampleRate;
  return true;
}

int CSoundSearchFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  const int fs = in && in->GetSampleRate() > 0 ? in->GetSampleRate() : 44100;
  m_channels = in && in->GetChannels() == 2 ? 2 : 1;
  m_sampling = m_nParam[0] != 0;
  m_curve.clear();
  m_written = 0;
  // A new sample or a new search: the last search's peaks no longer stand.
  m_peaks.Reset(1, kLowestThreshold / 1000.0);
  if (m_sampling) {
    m_haveSample = false;
    const CRunContext* range = in ? in->GetRunContext() : nullptr;
    const int64_t bytes = range ? range->end - range->start : g_ProcessEnd - g_ProcessStart;
    const int bytesPerSample = in ? std::max(1, in->GetBytesPerSample()) : 2;
    const int64_t n = std::max<int64_t>(0, bytes / bytesPerSample);
    if (n > static_cast<int64_t>(kMaxSampleSeconds * fs * m_channels)) {
      platform::AfxMessageBox("Sample size is too big. Max waveform sample size is 5 seconds");
      return 0;
    }
    m_sample.clear();
    try {
      m_sample.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      return 0;
    }
    m_expected = n;
    m_sampleChannels = m_channels;
    m_sampleRate = fs;
    return 1;
  }
  if (!m_haveSample || m_sample.size() < static_cast<size_t>(m_sampleChannels)) {
    platform::AfxMessageBox(kStringNoNoiseSample);
    return 0;
  }
  if (m_sampleChannels != m_channels || m_sampleRate != fs) {
    platform::AfxMessageBox("Error: Sample waveform has a different sample rate or number of channels from this file.");
    return 0;
  }
  m_threshold = m_nParam[2] / 1000.0;
  const CRunContext* range = in->GetRunContext();
  m_searchStart = range ? range->start : g_ProcessStart;
  if (!soundsearch::MakeTemplate(m_sample.data(), static_cast<int64_t>(m_sample.size()), m_channels,
                                 m_nParam[1] == 0, m_template) ||
      !m_correlator.Init(m_template))
    return 0;
  m_peaks.Reset(SampleFrames(), kLowestThreshold / 1000.0);
  return 1;
}

void CSoundSearchFilter::PickPeaks(size_t from) {
  for (size_t i = from; i < m_curve.size(); ++i) m_peaks.Push(m_curve[i] / soundsearch::kFullScale);
}

bool CSoundSearchFilter::WritePending(CWaveBuffer* out) {
  for (; m_written < m_curve.size(); ++m_written)
    for (int c = 0; c < m_channels; ++c)
      if (!out->WriteSample(m_curve[m_written])) return false;
  m_curve.clear();
  m_written = 0;
  return true;
}

int CSoundSearchFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  if (!x || !end) return 1;
  if (m_sampling) {
    const int64_t count = end - x;
    const int64_t room = m_expected - static_cast<int64_t>(m_sample.size());
    m_sample.insert(m_sample.end(), x, x + std::clamp<int64_t>(count, 0, room));
    return count <= room ? 1 : 0;
  }
  m_correlator.Push(x, (end - x) / m_channels);
  const size_t computed = m_curve.size();
  m_correlator.Compute(false, m_curve);
  PickPeaks(computed);
  if (!WritePending(out)) return 0;
  platform::PumpMessages();
  return 1;
}

int CSoundSearchFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  m_nFinishState = kFinishDone;
  if (m_sampling) {
    m_haveSample = true;
    return 1;
  }
  // (Called again while a full link drains, it finds nothing more to compute.)
  const size_t computed = m_curve.size();
  m_correlator.Compute(true, m_curve);
  PickPeaks(computed);
  m_peaks.Finish();
  if (WritePending(out)) return 1;
  // A link between filters is full: the chain passes its block on and calls again.
  if (out->m_nOpenMode == WAVEBUF_READ && out->m_pEndPtr >= out->m_pDataEnd) m_nFinishState = kFinishAgain;
  return 0;
}
