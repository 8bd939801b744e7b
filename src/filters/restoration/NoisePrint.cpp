/*
 * Averages the magnitude spectra of consecutive, non-overlapping Hamming-windowed frames. Start,
 * Process and Finish wrap StartPass, Accumulate and FinishPass, which must run in that order: the
 * first sizes the buffers, the second fills frames across block boundaries and adds up their
 * magnitudes, the last divides the sums by the frame count. CopySpectrum gives the averages only
 * after FinishPass and zeros before it. An empty left spectrum marks a pass that has no buffers.
 */
#include "filters/restoration/NoisePrint.h"
#include "filters/restoration/SpectralFilterFrames.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dsp/WindowFunctions.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"
#include "wave/WaveBuffer.h"

using namespace vxspectral;

namespace {
// What the partial frame of a pass without one complete frame is padded with.
constexpr double kShortPassPadding = 0.01;
}  // namespace

CAverageFFT::CAverageFFT() { SetIdentity(kFilterType, "AverageFFT", "Average FFT"); }

void CAverageFFT::ClampParams() { m_nParam[0] = std::clamp(m_nParam[0], kMinBins, kMaxBins); }

bool CAverageFFT::StartPass(int channels) {
  ClampParams();
  m_nFrames = 0;
  m_nBins = m_nParam[0];
  m_nLength = 2 * m_nBins;
  m_nChannels = channels == 2 ? 2 : 1;
  const size_t n = static_cast<size_t>(m_nLength);
  try {
    m_frame[0].assign(n, 0.0);
    m_leftSpectrum.assign(n, 0.0);
    m_frame[1].clear();
    m_rightSpectrum.clear();
    if (m_nChannels == 2) {
      m_frame[1].assign(n, 0.0);
      m_rightSpectrum.assign(n, 0.0);
    }
    m_window.assign(n, 0.0);
    m_sums[0].assign(static_cast<size_t>(m_nBins), 0);
    m_sums[1].assign(m_nChannels == 2 ? static_cast<size_t>(m_nBins) : 0, 0);
    m_fft.Resize(m_nLength);
  } catch (const std::bad_alloc&) {
    // With the left spectrum empty, Accumulate, FinishPass and CopySpectrum return at once, so a
    // failed start leaves nothing to be processed.
    m_leftSpectrum.clear();
    m_rightSpectrum.clear();
    platform::AfxMessageBox(kStringNoMemory, platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  dsp::MakeHammingWindow(m_window.data(), m_nLength);
  m_nFill = 0;
  return true;
}

// Adds the right channel when stereo input arrives in a pass that began as mono.
bool CAverageFFT::EnsureRight() {
  if (!m_frame[1].empty()) return true;
  try {
    // The right frame starts where the left one is, so both stay aligned.
    m_frame[1] = m_frame[0];
    m_rightSpectrum.assign(static_cast<size_t>(m_nLength), 0.0);
    // The left sums stand in for the right channel's earlier frames, since FinishPass divides both
    // channels by the same m_nFrames.
    m_sums[1] = m_sums[0];
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void CAverageFFT::AccumulateFrame(int channel) {
  double* r = m_frame[channel].data();
  // The transform works in place and destroys the windowed samples, so the frame has to be filled
  // anew afterwards.
  m_fft.Forward(r);
  int64_t* sum = m_sums[channel].data();
  const double n = m_nLength;
  for (int k = 0; k < m_nBins; ++k) {
    const double m = std::sqrt(r[2 * k] * r[2 * k] + r[2 * k + 1] * r[2 * k + 1]);
    sum[k] += static_cast<int64_t>(m / n);
  }
}

void CAverageFFT::Accumulate(const int32_t* samples, size_t count, int channels) {
  if (m_leftSpectrum.empty() || m_window.empty()) return;
  m_nChannels = channels == 2 ? 2 : 1;
  if (m_nChannels == 2 && !EnsureRight()) m_nChannels = 1;
  // The step follows the layout of the input, not m_nChannels: if the right channel could not be
  // allocated, the left one is still read from every second value.
  const size_t step = channels == 2 ? 2 : 1;
  const size_t frames = count / step;
  for (size_t f = 0; f < frames; ++f) {
    const int32_t* x = samples + f * step;
    const double w = m_window[m_nFill];
    m_frame[0][m_nFill] = x[0] * w;
    if (m_nChannels == 2) m_frame[1][m_nFill] = x[1] * w;
    if (++m_nFill == m_nLength) {
      ++m_nFrames;
      for (int c = 0; c < m_nChannels; ++c) {
        AccumulateFrame(c);
        std::fill(m_frame[c].begin(), m_frame[c].end(), 0.0);
      }
      m_nFill = 0;
    }
  }
  m_bDone = 1;
}

void CAverageFFT::FinishPass() {
  if (m_leftSpectrum.empty() || m_window.empty()) return;
  const int channels = m_frame[1].empty() ? 1 : 2;
  // Without one complete frame, the partial one is padded and counted as the only frame. Otherwise
  // a partial frame at the end is left out: 10000 samples at N = 4096 give two frames, and the
  // last 1808 do not count.
  if (m_nFrames == 0) {
    m_nFrames = 1;
    for (int c = 0; c < channels; ++c) {
      std::fill(m_frame[c].begin() + m_nFill, m_frame[c].end(), kShortPassPadding);
      AccumulateFrame(c);
    }
  }
  for (int c = 0; c < channels; ++c) {
    std::vector<double>& spectrum = c == 0 ? m_leftSpectrum : m_rightSpectrum;
    // An integer division, so the average is truncated as well: a sum of 7 over 2 frames gives 3.
    for (int k = 0; k < m_nBins; ++k) spectrum[k] = static_cast<double>(m_sums[c][k] / m_nFrames);
  }
  // The empty window makes a second FinishPass, or an Accumulate before the next StartPass, return
  // without touching the finished spectra.
  m_window = {};
  m_frame[0] = {};
  m_frame[1] = {};
  m_fft.Resize(0);
}

// Without a spectrum neither array is written, so the caller's values stay as they were.
void CAverageFFT::CopySpectrum(double* left, double* right) const {
  if (m_leftSpectrum.empty()) return;
  const size_t n = m_leftSpectrum.size();
  if (left) std::copy_n(m_leftSpectrum.data(), n, left);
  if (right) {
    const std::vector<double>& src = m_rightSpectrum.size() == n ? m_rightSpectrum : m_leftSpectrum;
    std::copy_n(src.data(), n, right);
  }
}

// Sizes both vectors first, because the pointer version writes into room that must already exist.
// Without a spectrum both come back empty.
void CAverageFFT::CopySpectrum(std::vector<double>& left, std::vector<double>& right) const {
  left.assign(m_leftSpectrum.size(), 0.0);
  right.assign(m_leftSpectrum.size(), 0.0);
  CopySpectrum(left.data(), right.data());
}

int CAverageFFT::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  if (!in) return 0;
  return StartPass(in->GetChannels()) ? 1 : 0;
}

int CAverageFFT::Process(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  if (!in) return 1;
  const int32_t* begin = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  // The count is in values over all channels, not frames; Accumulate divides it by the channel
  // step.
  if (begin && end > begin) Accumulate(begin, static_cast<size_t>(end - begin), in->GetChannels());
  return 1;
}

int CAverageFFT::Finish(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  FinishPass();
  m_nFinishState = kFinishDone;
  return 1;
}
