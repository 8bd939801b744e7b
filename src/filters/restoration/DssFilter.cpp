#include "filters/restoration/DssFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "dsp/NumericalToolkit.h"
#include "dsp/WindowFunctions.h"
#include "filters/restoration/SpectralFilterFrames.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "resources/StringTable.h"
#include "wave/WaveBuffer.h"

namespace {

// Added to every arriving sample before windowing, so that digital silence has a spectrum.
constexpr double kInputOffset = 0.001;

// A mono recording's reference is the same channel delayed; with no delay it would be the signal
// itself, and subtracting it writes silence (or the signal scaled down), never a cleaner recording.
constexpr const char* kMonoNeedsDelay =
    "The reference of a mono recording is the same channel delayed, and the delay (Samples) is 0: the "
    "reference would be the signal itself and the filter would remove the recording. Set Samples to the "
    "delay of the echo or noise to remove, or use a stereo recording with a reference channel.";

// The uncommon part of a stereo pair (UncommonPart): the bins on each side averaged with a bin,
// averaging time, the span whose least value is the reference, the frames averaged before any is
// taken, and the factor that lifts that least value to the mean noise power.
constexpr int kUncommonAverageBins = 4;
constexpr double kUncommonSmoothSeconds = 0.08;
constexpr double kUncommonMinimumSeconds = 1.5;
constexpr int kUncommonSettleFrames = 6;
constexpr double kUncommonBias = 2.5;
constexpr int kUncommonNeighbours = 16;

int64_t RingSizeFor(int length) {
  int64_t size = 1;
  while (size < static_cast<int64_t>(length) + CDssFilter::kMaxOffset + 2) size <<= 1;
  return size;
}

}  // namespace

CDssFilter::CDssFilter() {
  SetIdentity(kFilterType, "DSS", "DSS");
  SetDefaultParams({50, 0, kMonoDelay, 3, 50, 0, 0, 0, 0, 0, 0});
}

CDssFilter::~CDssFilter() = default;

void CDssFilter::ClampParams() {
  int32_t* p = m_nParam;
  p[0] = std::clamp(p[0], 10, 100);
  p[1] = std::clamp(p[1], -kMaxOffset, kMaxOffset);
  p[2] = std::clamp(p[2], 0, 3);
  p[3] = std::clamp(p[3], kMinSizeIndex, kMaxSizeIndex);
  p[4] = std::clamp(p[4], 10, 90);
  p[5] = std::clamp(p[5], 0, 200);
}

int CDssFilter::SavePreset(std::string_view name) {
  if (name.empty()) return 0;
  int values[kPresetParamCount] = {};
  std::copy_n(m_nParam, 9, values);
  return WritePresetValues(name, values, kPresetParamCount) ? 1 : 0;
}

int CDssFilter::LoadPreset(std::string_view name) {
  constexpr int kReadCount = 15;
  int values[kReadCount] = {};
  int count = kReadCount;
  if (ReadPresetValues(name, values, &count) != 0) return 1;
  count = std::clamp(count, 0, 6);
  std::copy_n(values, count, m_nParam);
  if (count > 4) m_nParam[4] = std::clamp(m_nParam[4], 50, 90);
  ClampParams();
  m_dOutputGain = std::pow(10.0, m_nParam[5] / 200.0);
  m_nBins = 1 << (m_nParam[3] + 8);
  m_bParamsChanged = 1;
  return 0;
}

bool CDssFilter::Allocate() {
  try {
    const size_t n = static_cast<size_t>(m_nLength);
    const int64_t ringSize = RingSizeFor(m_nLength);
    for (auto& r : m_ring) r.assign(static_cast<size_t>(ringSize), 0);
    for (auto& r : m_produced) r.assign(static_cast<size_t>(ringSize), 0.0);
    m_nRingMask = ringSize - 1;
    m_signal.assign(n, 0.0);
    m_referenceFrame.assign(n, 0.0);
    for (auto& o : m_overlap) o.assign(n, 0.0);
    m_window.assign(n, 0.0);
    m_normalisation.assign(n, 0.0);
    for (int r = 0; r < 2; ++r) {
      if (m_reference[r].size() != static_cast<size_t>(m_nBins)) {
        m_reference[r].assign(static_cast<size_t>(m_nBins), 0.0);
        m_bReferenceStored[r] = false;
      }
    }
    m_crossSpectra.assign(4 * n, 0.0);
    m_minimumCurrent.assign(n, 0.0);
    m_minimumPrevious.assign(n, 0.0);
    m_least.assign(n, 0.0);
    m_frameCross.assign(4 * (n + 1), 0.0);
    m_fft.Resize(m_nLength);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int CDssFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  ClampParams();
  m_nChannels = in->GetChannels() == 2 ? 2 : 1;
  m_dSampleRate = in->GetSampleRate() > 0 ? in->GetSampleRate() : 44100.0;
  m_nBins = 1 << (m_nParam[3] + 8);
  m_nLength = 2 * m_nBins;
  m_nLookBehind = m_nLength * m_nChannels;
  if (!Allocate()) {
    platform::AfxMessageBox(IDS_DSS_NO_MEMORY, platform::MB_ICONERROR);
    return 0;
  }
  // Mode 3 subtracts the spectra that an earlier run stored.
  if (m_nParam[2] == kStoredReference && (!m_bReferenceStored[0] || (m_nChannels == 2 && !m_bReferenceStored[1]))) {
    platform::AfxMessageBox(IDS_DSS_NO_NOISE_SAMPLE);
    return 0;
  }
  if (m_nChannels == 1 && m_nParam[2] != kStoredReference && m_nParam[1] == 0) {
    platform::AfxMessageBox(kMonoNeedsDelay);
    return 0;
  }
  dsp::MakeHammingWindow(m_window.data(), m_nLength);
  std::fill(m_crossSpectra.begin(), m_crossSpectra.end(), 0.0);
  std::fill(m_minimumCurrent.begin(), m_minimumCurrent.end(), std::numeric_limits<double>::max());
  std::fill(m_minimumPrevious.begin(), m_minimumPrevious.end(), std::numeric_limits<double>::max());
  m_nFramesAveraged = 0;
  m_nBlockFrames = 0;
  m_nTime = m_nReceived = m_nEmitted = 0;
  m_nProduced[0] = m_nProduced[1] = 0;
  UpdateParameters();
  MakeNormalisation(m_nHop);
  // The first frame holds H positions before the run, so that each frame's first H positions
  // are the samples it outputs and the output stays in step with the input.
  m_nFill = m_nHop;
  m_bParamsChanged = 1;
  return 1;
}

void CDssFilter::UpdateParameters() {
  ClampParams();
  m_dHopOverlap = m_nParam[4];
  m_nHop = std::clamp(static_cast<int>(m_dHopOverlap / 100.0 * m_nLength), 1, m_nLength - 1);
  m_dStrength = 1.5 * m_nParam[0] / 100.0;
  m_dOutputGain = std::pow(10.0, m_nParam[5] / 200.0);
  m_bParamsChanged = 0;
}

// Position j of a frame combines the frame's own sample and, when the previous frame (advance
// positions earlier) also covered it, that frame's; the squared windows of both normalise it.
void CDssFilter::MakeNormalisation(int advance) {
  const int n = m_nLength;
  const double invN = 1.0 / n;
  for (int j = 0; j < n; ++j) {
    double sum = m_window[j] * m_window[j];
    if (j + advance < n) sum += m_window[j + advance] * m_window[j + advance];
    m_normalisation[j] = invN / sum;
  }
  m_nAdvance = advance;
}

void CDssFilter::PushFrame(const int32_t* frame) {
  const size_t slot = static_cast<size_t>(m_nTime & m_nRingMask);
  for (int c = 0; c < m_nChannels; ++c) m_ring[c][slot] = frame[c];
  ++m_nTime;
}

int32_t CDssFilter::Input(int c, int64_t t) const {
  if (t < 0 || t < m_nTime - m_nRingMask) return 0;
  return m_ring[c][static_cast<size_t>(t & m_nRingMask)];
}

void CDssFilter::BuildFrames(int filled) {
  const int n = m_nLength;
  const int64_t first = m_nTime - filled;
  const int p1 = m_nParam[1];
  // Delays of the signal and reference frames.
  int64_t delaySignal = 0, delayReference = std::abs(p1);
  int referenceChannel = 0;
  if (m_nChannels == 2) {
    referenceChannel = 1;
    delaySignal = p1 < 0 ? -p1 : 0;
    delayReference = p1 >= 0 ? p1 : 0;
  }
  for (int i = 0; i < n; ++i) {
    const int64_t t = first + i;
    if (i >= filled || t < 0) {
      m_signal[i] = m_referenceFrame[i] = 0.0;
      continue;
    }
    m_signal[i] = (Input(0, t - delaySignal) + kInputOffset) * m_window[i];
    m_referenceFrame[i] = (Input(referenceChannel, t - delayReference) + kInputOffset) * m_window[i];
  }
}

void CDssFilter::Subtract(double* spectrum, const std::vector<double>& reference, double k) {
  const double invN = 1.0 / m_nLength;
  for (int j = 0; j < m_nBins; ++j) {
    double& re = spectrum[2 * j];
    double& im = spectrum[2 * j + 1];
    const double magnitude = std::sqrt(re * re + im * im) * invN;
    double g = magnitude > 0.0 ? (magnitude - k * reference[j]) / magnitude : 0.0;
    if (g < 0.0) g = 0.0;
    re *= g;
    im *= g;
  }
}

void CDssFilter::TransformAndSubtract() {
  m_fft.Forward(m_signal.data());
  m_fft.Forward(m_referenceFrame.data());
  const double invN = 1.0 / m_nLength;
  auto magnitude = [invN](const std::vector<double>& x, int j) {
    return std::sqrt(x[2 * j] * x[2 * j] + x[2 * j + 1] * x[2 * j + 1]) * invN;
  };
  const double s = m_dStrength;
  const int mode = m_nParam[2];
  std::vector<double>& first = m_reference[0];
  std::vector<double>& second = m_reference[1];

  if (m_nChannels == 1) {
    if (mode != kStoredReference) {
      for (int j = 0; j < m_nBins; ++j) first[j] = magnitude(m_referenceFrame, j);
      m_bReferenceStored[0] = true;
      Subtract(m_signal.data(), first, s);
    }
  } else if (mode == kMonoDelay) {
    UncommonPart(first);
    second = first;
    m_bReferenceStored[0] = m_bReferenceStored[1] = true;
    Subtract(m_signal.data(), first, s);
    Subtract(m_referenceFrame.data(), first, s);
  } else if (mode == kLeftReference) {
    for (int j = 0; j < m_nBins; ++j) second[j] = magnitude(m_signal, j);
    m_bReferenceStored[1] = true;
    Subtract(m_referenceFrame.data(), second, 2.0 * s);
    m_signal = m_referenceFrame;
  } else if (mode == kRightReference) {
    for (int j = 0; j < m_nBins; ++j) first[j] = magnitude(m_referenceFrame, j);
    m_bReferenceStored[0] = true;
    Subtract(m_signal.data(), first, 2.0 * s);
    m_referenceFrame = m_signal;
  } else {
    Subtract(m_signal.data(), first, s);
    Subtract(m_referenceFrame.data(), second, s);
  }
  m_fft.Backward(m_signal.data());
  m_fft.Backward(m_referenceFrame.data());
}

// The reference of both channels of a stereo recording: the programme is what the two channels
// share (each bin's left and right hold one source, in a fixed ratio), the noise of two
// microphones or two tracks is what they do not. Per bin, the smaller eigenvalue of the channels'
// 2x2 spectral matrix, averaged over its neighbouring bins and a few frames, is the power of that
// uncommon part: 0 for anything panned anywhere between the channels, the noise power where each
// channel carries noise of its own. Where a bin changes from one source to another with a
// different pan the average holds both for a moment; those moments are brief, so the reference is
// the least of the recent estimates (over about 1.5 s), as the noise is what stays. The mean of the two
// magnitudes, taken as it is, would be the programme itself: subtracting it removed the recording.
void CDssFilter::UncommonPart(std::vector<double>& reference) {
  const double invN = 1.0 / m_nLength;
  const double hopSeconds = m_nHop / m_dSampleRate;
  const double a = std::clamp(hopSeconds / kUncommonSmoothSeconds, 0.02, 1.0);
  const int blockFrames = std::max(1, static_cast<int>(std::lround(kUncommonMinimumSeconds / 2 / hopSeconds)));
  if (m_nBlockFrames >= blockFrames) {
    m_minimumPrevious.swap(m_minimumCurrent);
    std::fill(m_minimumCurrent.begin(), m_minimumCurrent.end(), std::numeric_limits<double>::max());
    m_nBlockFrames = 0;
  }
  ++m_nBlockFrames;
  ++m_nFramesAveraged;
  const double weight = std::max(a, 1.0 / static_cast<double>(m_nFramesAveraged));
  // The first frames of a run are too few to tell a programme panned several ways from noise:
  // nothing is subtracted until the average holds enough of them (a few hits of a drum kit, at
  // the start values' transform).
  const bool settled = weight <= a && m_nFramesAveraged >= kUncommonSettleFrames;
  // This frame's terms, as running sums over the bins.
  double* sums = m_frameCross.data();
  for (int j = 0; j < m_nBins; ++j) {
    const double lr = m_signal[2 * j] * invN, li = m_signal[2 * j + 1] * invN;
    const double rr = m_referenceFrame[2 * j] * invN, ri = m_referenceFrame[2 * j + 1] * invN;
    const double* below = sums + 4 * j;
    double* next = sums + 4 * (j + 1);
    next[0] = below[0] + lr * lr + li * li;
    next[1] = below[1] + rr * rr + ri * ri;
    next[2] = below[2] + lr * rr + li * ri;  // left times the conjugate of right
    next[3] = below[3] + li * rr - lr * ri;
  }
  double* avg = m_crossSpectra.data();
  for (int j = 0; j < m_nBins; ++j, avg += 4) {
    // A single frame's matrix has one source per bin, whatever the recording: a second eigenvalue
    // needs several looks at the bin. Neighbouring bins give them within the frame, so the time
    // average can be short enough to find the moments between drum hits, where a programme panned
    // many ways is one source again, while the noise of two microphones stays in every frame.
    const int from = std::max(0, j - kUncommonAverageBins), to = std::min(m_nBins, j + kUncommonAverageBins + 1);
    const double share = 1.0 / (to - from);
    for (int k = 0; k < 4; ++k) avg[k] += weight * ((sums[4 * to + k] - sums[4 * from + k]) * share - avg[k]);
    const double sum = avg[0] + avg[1], diff = avg[0] - avg[1];
    const double cross = avg[2] * avg[2] + avg[3] * avg[3];
    const double smaller = std::max(0.5 * (sum - std::sqrt(diff * diff + 4.0 * cross)), 0.0);
    if (settled) m_minimumCurrent[j] = std::min(m_minimumCurrent[j], smaller);
    const double least = std::min(m_minimumCurrent[j], m_minimumPrevious[j]);
    m_least[j] = least == std::numeric_limits<double>::max() ? 0.0 : least;
  }
  // Notes a fifth or an octave apart put their harmonics in the same bins, each panned its own
  // way, for as long as they sound together: there the two channels differ for seconds. Noise
  // covers every bin alike; so the reference of a bin is the least of its neighbourhood.
  for (int j = 0; j < m_nBins; ++j) {
    double least = m_least[j];
    for (int i = std::max(0, j - kUncommonNeighbours); i <= std::min(m_nBins - 1, j + kUncommonNeighbours); ++i)
      least = std::min(least, m_least[i]);
    reference[j] = std::sqrt(kUncommonBias * least);
  }
}

int CDssFilter::ContentDelay(int c) const {
  if (m_nChannels == 1) return 0;
  const int p1 = m_nParam[1];
  const int signalDelay = p1 < 0 ? -p1 : 0;
  const int referenceDelay = p1 > 0 ? p1 : 0;
  switch (m_nParam[2]) {
    case kLeftReference: return referenceDelay;  // both outputs carry the cleaned second channel
    case kRightReference: return signalDelay;    // both carry the cleaned first channel
    default: return c == 0 ? signalDelay : referenceDelay;
  }
}

void CDssFilter::Produce(int count, int filled) {
  const int64_t first = m_nTime - filled;
  const double* v[2] = {m_signal.data(), m_referenceFrame.data()};
  for (int c = 0; c < m_nChannels; ++c) {
    const int delay = ContentDelay(c);
    std::vector<double>& ring = m_produced[c];
    for (int j = 0; j < count; ++j) {
      const int64_t t = first + j - delay;
      if (t < m_nProduced[c]) continue;  // before the run, or produced before an offset change
      // A smaller offset set during the run skips stream times: they stay silent.
      for (; m_nProduced[c] < t; ++m_nProduced[c]) ring[static_cast<size_t>(m_nProduced[c] & m_nRingMask)] = 0.0;
      ring[static_cast<size_t>(t & m_nRingMask)] =
          (v[c][j] * m_window[j] + m_overlap[c][j]) * m_normalisation[j] * m_dOutputGain;
      m_nProduced[c] = t + 1;
    }
  }
}

bool CDssFilter::Emit(CWaveBuffer* out, int64_t limit) {
  int64_t ready = limit;
  for (int c = 0; c < m_nChannels; ++c) ready = std::min(ready, m_nProduced[c]);
  for (; m_nEmitted < ready; ++m_nEmitted) {
    // A chain's link that cannot grow takes the rest after the chain has passed it on.
    if (out->m_nOpenMode == WAVEBUF_READ && !out->m_bGrowable && out->m_pDataEnd - out->m_pEndPtr < m_nChannels)
      return false;
    const int64_t t = m_nEmitted;
    for (int c = 0; c < m_nChannels; ++c) {
      const double x = Input(c, t);
      double y = m_produced[c][static_cast<size_t>(t & m_nRingMask)];
      if (m_bKeepResidue) y = x - y;
      const bool passChannel = m_nChannels == 2 && ((c == 0 && m_bRightOnly) || (c == 1 && m_bLeftOnly));
      if (m_bBypass || passChannel) y = x;
      if (!out->WriteSample(dsp::TruncToInt32(y))) {
        ++m_nEmitted;
        return false;
      }
    }
  }
  return true;
}

void CDssFilter::ProcessFullFrame() {
  BuildFrames(m_nLength);
  TransformAndSubtract();
  Produce(m_nHop, m_nLength);
  SaveOverlap();
  // The next frame comes H samples later, which the next normalisation has to know.
  if (m_nAdvance != m_nHop) MakeNormalisation(m_nHop);
  m_nFill = m_nLength - m_nHop;
}

void CDssFilter::SaveOverlap() {
  const int n = m_nLength, h = m_nHop;
  const double* v[2] = {m_signal.data(), m_referenceFrame.data()};
  for (int c = 0; c < 2; ++c) {
    double* overlap = m_overlap[c].data();
    for (int j = h; j < n; ++j) overlap[j - h] = v[c][j] * m_window[j];
    std::fill(overlap + (n - h), overlap + n, 0.0);
  }
}

int CDssFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) UpdateParameters();
  const int channels = m_nChannels;
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  const int64_t frames = end > x ? (end - x) / channels : 0;

  for (int64_t f = 0; f < frames; ++f, x += channels) {
    PushFrame(x);
    ++m_nReceived;
    if (++m_nFill < m_nLength) continue;
    ProcessFullFrame();
    // A refused sample ends the block; the driver learns of an abort from the block loop.
    if (!Emit(out, m_nReceived)) return 1;
  }
  platform::PumpMessages();
  return 1;
}

int CDssFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  m_nFinishState = kFinishDone;
  if (vxspectral::RunAbortedFor(out)) return 1;
  if (m_signal.empty() || m_nReceived == 0) return 1;
  // The first call produces the end of the run; a call again (the output was a full link) only
  // writes on.
  if (m_nFill > 0) {
    // Silence after the run lets the frames of a delayed channel reach the last input sample.
    const int lag = std::max(ContentDelay(0), ContentDelay(1));
    const int32_t silence[2] = {0, 0};
    for (int i = 0; i < lag; ++i) {
      PushFrame(silence);
      if (++m_nFill == m_nLength) ProcessFullFrame();
    }
    BuildFrames(m_nFill);
    TransformAndSubtract();
    Produce(m_nFill, m_nFill);
    m_nFill = 0;
  }
  if (!Emit(out, m_nReceived) && out->m_nOpenMode == WAVEBUF_READ && !out->m_bGrowable &&
      out->m_pDataEnd - out->m_pEndPtr < m_nChannels) {
    m_nFinishState = kFinishAgain;
    return 0;
  }
  return 1;
}
