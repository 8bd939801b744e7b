/*
 * Convolves the signal with a sinc filter whose output stays aligned with the input, frame for
 * frame. Process queues the input per channel, ComputeSegment turns it into finished frames once
 * enough later input has arrived, and WritePending hands them on; Finish computes what is left.
 * Short filters are summed directly and longer ones go through block transforms. Frame numbers
 * count from the start of the range and tie the queues, the segments and the output together.
 */
#include "filters/effects/RealFirFilter.h"

#include <algorithm>
#include <cmath>

#include "dsp/WindowFunctions.h"

namespace {
constexpr int kMinFrequency = 1;
constexpr int kMaxFrequency = 1000000;
// Outputs per segment of the direct sum (only when the output is computed matters, not its value).
constexpr int kDirectSegment = 256;
}  // namespace

CRealFirFilter::CRealFirFilter() : m_taps(kTapArray, 0.0) {
  SetIdentity(kFilterType, "BrickWall", "Brick Wall");
  SetDefaultParams({100, 200, 128, kLowpass});
}

void CRealFirFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], kMinFrequency, kMaxFrequency);
  m_nParam[1] = std::clamp(m_nParam[1], kMinFrequency, kMaxFrequency);
  m_nParam[2] = std::clamp(m_nParam[2], 1, kMaxTaps);
  m_nParam[3] = std::clamp(m_nParam[3], kLowpass, kBandstop);
}

void CRealFirFilter::Design(int fs) {
  const double half = fs / 2.0;
  const double f1 = std::min<double>(m_nParam[0], half);
  const double f2 = std::min<double>(m_nParam[1], half);
  double width = f2 - f1;
  // Edges in the wrong order are not swapped: 200 and 100 Hz give a band 0.01 Hz wide at 200.005
  // Hz.
  if (width < 0) width = 0.01;
  const double centre = f1 + width / 2;
  const double T = 1.0 / fs;
  int n = std::clamp(m_nParam[2], 1, kMaxTaps);
  std::fill(m_taps.begin(), m_taps.end(), 0.0);
  switch (m_nParam[3]) {
    case kHighpass: dsp::DesignSincHighpass(f1, fs, 1.0, T, n, m_taps.data()); break;
    case kBandpass: dsp::DesignSincBandpass(width, centre, 1.0, T, n, m_taps.data()); break;
    case kBandstop:
      // A symmetric filter of even length has a zero at half the rate, which a band-stop should
      // pass, so 128 taps become 127.
      if (n % 2 == 0) --n;
      if (n < 1) n = 1;
      dsp::DesignSincBandstop(n, m_taps.data(), width, centre, 1.0, T);
      break;
    default: dsp::DesignSincLowpass(m_taps.data(), f1, 1.0, T, n); break;
  }
  m_nTaps = n;

  if (n <= kDirectMaxTaps) {
    // A transform size of 0 is what tells ComputeSegment to use DirectSum.
    m_nFft = 0;
    m_nSegment = kDirectSegment;
    return;
  }
  // The transform is the first power of two of at least four times the taps. For 1000 taps that is
  // 4096, and 4096 - 1000 + 1 = 3097 outputs per transform are free of wrap-around.
  int size = 1;
  while (size < 4 * n) size *= 2;
  m_nFft = size;
  m_nSegment = size - n + 1;
  m_fft.Resize(size);
  m_spectrum.assign(static_cast<size_t>(size), 0.0);
  // The taps are padded with zeros to the transform size, and their spectrum is kept for all
  // segments until the next design.
  std::copy_n(m_taps.begin(), n, m_spectrum.begin());
  m_fft.Forward(m_spectrum.data());
  m_work.assign(static_cast<size_t>(size), 0.0);
}

int CRealFirFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_nChannels = effects::FrameChannels(in);
  for (auto& channel : m_in) channel.clear();
  // The queues begin kReach frames before the range, so index 0 of m_in is frame -kReach.
  m_nBase = -kReach;
  m_nReceived = 0;
  m_nNextOut = 0;
  m_pending.clear();
  m_nPendingPos = 0;
  // The look-behind is fetched by the first Process call that has input.
  m_bPrimed = false;
  m_bParamsChanged = 1;
  m_nFinishState = 0;
  return 1;
}

// Frames outside the queue read as silence, which lets Finish run the filter past the end of the
// input.
int32_t CRealFirFilter::InputAt(int c, int64_t frame) const {
  if (frame < m_nBase || frame >= m_nReceived) return 0;
  return m_in[c][static_cast<size_t>(frame - m_nBase)];
}

double CRealFirFilter::DirectSum(int c, int64_t n) const {
  // The float samples through the double taps, as the single-sample FIR sums them.
  const int64_t centre = n + m_nTaps / 2;
  double y = 0;
  for (int k = 0; k < m_nTaps; ++k) y += m_taps[k] * static_cast<float>(InputAt(c, centre - k));
  return y;
}

void CRealFirFilter::ComputeSegment() {
  const int64_t s = m_nNextOut;
  // Only what the run holds: the tail of the last segment is written up to the input's end.
  const int64_t count = std::min<int64_t>(m_nSegment, m_nReceived - s);
  // New frames go behind any that could not be written yet.
  const size_t first = m_pending.size();
  m_pending.resize(first + static_cast<size_t>(std::max<int64_t>(count, 0)) * m_nChannels);
  for (int c = 0; c < m_nChannels; ++c) {
    if (m_nFft > 0) {
      // u[i] = x[s + N/2 - N + 1 + i]; output j is the convolution at j + N - 1.
      const int64_t from = s + m_nTaps / 2 - m_nTaps + 1;
      // This equals the transform size. The first N - 1 results mix in wrapped-around input and
      // are skipped below, where output j is read at j + N - 1.
      const int length = m_nSegment + m_nTaps - 1;
      for (int i = 0; i < length; ++i) m_work[i] = static_cast<float>(InputAt(c, from + i));
      std::fill(m_work.begin() + length, m_work.end(), 0.0);
      m_fft.Forward(m_work.data());
      const int n = m_nFft;
      // The spectrum is packed as real numbers: the constant term alone at 0, then real and
      // imaginary parts in pairs, and for an even size the half-rate term alone at the end. The
      // two lone terms need a plain product, the pairs a complex one.
      m_work[0] *= m_spectrum[0];
      for (int k = 1; 2 * k < n; ++k) {
        const double a = m_work[2 * k - 1], b = m_work[2 * k];
        const double x = m_spectrum[2 * k - 1], y = m_spectrum[2 * k];
        m_work[2 * k - 1] = a * x - b * y;
        m_work[2 * k] = a * y + b * x;
      }
      if (n % 2 == 0) m_work[n - 1] *= m_spectrum[n - 1];
      m_fft.Backward(m_work.data());
    }
    for (int64_t j = 0; j < count; ++j) {
      const int64_t frame = s + j;
      int32_t value;
      if (m_bPassing[c]) {
        // An unfiltered channel is copied from the same frame number, so it stays in step with a
        // filtered one.
        value = InputAt(c, frame);
      } else {
        // The inverse transform does not scale its result, hence the division by m_nFft.
        const double y = m_nFft > 0 ? m_work[static_cast<size_t>(j + m_nTaps - 1)] / m_nFft : DirectSum(c, frame);
        value = dsp::TruncToInt32(static_cast<float>(y));
      }
      m_pending[first + static_cast<size_t>(j) * m_nChannels + c] = value;
    }
  }
  m_nNextOut += std::max<int64_t>(count, 0);
  // Keep what the next segment reaches back to.
  const int64_t keepFrom = m_nNextOut - kReach;
  if (keepFrom > m_nBase) {
    // All channels drop the same number of frames before m_nBase moves, which keeps the index in
    // InputAt right. The minimum prevents erasing more than the queue holds.
    const size_t drop = static_cast<size_t>(std::min<int64_t>(keepFrom - m_nBase, m_nReceived - m_nBase));
    for (int c = 0; c < m_nChannels; ++c) m_in[c].erase(m_in[c].begin(), m_in[c].begin() + drop);
    m_nBase += static_cast<int64_t>(drop);
  }
}

// When a write fails the position stays on the refused sample, so a later call resumes there
// without loss or repetition.
bool CRealFirFilter::WritePending(CWaveBuffer* out) {
  while (m_nPendingPos < m_pending.size()) {
    if (!out->WriteSample(m_pending[m_nPendingPos])) return false;
    ++m_nPendingPos;
  }
  m_pending.clear();
  m_nPendingPos = 0;
  return true;
}

int CRealFirFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    m_bParamsChanged = 0;
    Design(effects::SampleRateOf(in));
  }
  m_bPassing[0] = PassesChannel(m_nChannels, 0);
  m_bPassing[1] = PassesChannel(m_nChannels, 1);
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  if (!x || !end) return 1;
  const int ch = m_nChannels;
  if (!m_bPrimed) {
    // The frames before the range, as far as the look-behind holds them (silence otherwise).
    const ptrdiff_t held = std::min<ptrdiff_t>(std::max(in->m_nHistoryLength, 0), x - in->m_pAreaBase) / ch;
    for (int c = 0; c < ch; ++c) {
      m_in[c].assign(kReach, 0);
      // Frame -k goes to index kReach - k; frames further back than the buffer holds keep the
      // zeros just assigned.
      for (ptrdiff_t k = 1; k <= std::min<ptrdiff_t>(held, kReach); ++k) m_in[c][kReach - k] = x[-k * ch + c];
    }
    m_bPrimed = true;
  }
  const int64_t frames = (end - x) / ch;
  for (int c = 0; c < ch; ++c) {
    std::vector<int32_t>& channel = m_in[c];
    for (int64_t f = 0; f < frames; ++f) channel.push_back(x[f * ch + c]);
  }
  m_nReceived += frames;
  // A segment is computed once every input it reaches has arrived.
  while (m_nReceived >= m_nNextOut + m_nSegment + kReach) ComputeSegment();
  return WritePending(out) ? 1 : 0;
}

int CRealFirFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  m_nFinishState = kFinishDone;
  // Without input from Process there is nothing to drain.
  if (!m_bPrimed) return 1;
  // The rest of the input, with silence after its end.
  while (m_nNextOut < m_nReceived) ComputeSegment();
  if (WritePending(out)) return 1;
  // A link between filters is full: the chain passes its block on and calls again.
  const bool linkFull = out->m_nOpenMode == WAVEBUF_READ && out->m_pEndPtr >= out->m_pDataEnd;
  // The finish state separates this case from a failed write, since both return 0. On the next
  // call the loop above has nothing left to compute and WritePending carries on from its saved
  // position.
  if (linkFull) m_nFinishState = kFinishAgain;
  return 0;
}
