/*
 * Cuts the signal into windowed, overlapping frames and joins the processed frames again, with
 * adapters that let a frame filter run on wave buffers. Start allocates the state and SetHop
 * derives the scaling for the overlap. EmitFrame writes the finished part of a frame, stores its
 * tail and loads the start of the next frame from the input history. CSpectralFrameFilter turns
 * the Start, Process and Finish calls on buffers into StartRun, ProcessSamples and FinishRun on a
 * sample sink.
 */
#include "filters/restoration/SpectralFilterFrames.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "wave/WaveBuffer.h"

namespace vxspectral {

// Without a buffer each write reports failure, which stops the writing loops.
int WaveBufferSink::WriteSample(int32_t value) { return m_out ? m_out->WriteSample(value) : 0; }

bool IsIntermediateBuffer(const CWaveBuffer* out) { return out && out->m_nOpenMode == WAVEBUF_READ; }

std::vector<double> ResampleBins(const std::vector<double>& values, int bins) {
  std::vector<double> out(static_cast<size_t>(std::max(bins, 0)), 0.0);
  if (values.empty() || bins <= 0) return out;
  const size_t old = values.size();
  // Picks the nearest lower bin without interpolation: 4 values stretched to 8 give 0, 0, 1, 1, 2,
  // 2, 3, 3 as source positions.
  for (size_t i = 0; i < out.size(); ++i) out[i] = values[std::min(old - 1, i * old / out.size())];
  return out;
}

bool SpectralFrameScheme::Start(int n, int channels, const double* window, double offset, int hop) {
  Release();
  if (n < 4 || (channels != 1 && channels != 2) || !window) return false;
  try {
    m_window.assign(window, window + n);
    for (int c = 0; c < 2; ++c) {
      m_frame[c].assign(c < channels ? static_cast<size_t>(n) : 0, 0.0);
      m_overlap[c].assign(c < channels ? static_cast<size_t>(n) : 0, 0.0);
    }
    // The ring is a power of two so that positions wrap with a mask, and holds at least n samples
    // per channel because EmitFrame looks back a whole frame.
    size_t ring = 1;
    while (ring < static_cast<size_t>(n)) ring <<= 1;
    m_history.assign(ring * static_cast<size_t>(channels), 0);
    m_historyMask = ring - 1;
    m_norm.assign(static_cast<size_t>(n), 0.0);
  } catch (const std::bad_alloc&) {
    Release();
    return false;
  }
  m_n = n;
  m_channels = channels;
  m_offset = offset;
  m_firstFrame = true;
  m_historyPos = 0;
  m_inputCount = 0;
  m_outputCount = 0;
  m_pending.clear();
  m_pendingPos = 0;
  m_flushed = false;
  SetHop(hop);
  // The first frame opens with hop positions of silence, so input sample 0 falls at position hop
  // and the second frame, the first to write, begins exactly on it.
  m_fill = m_hop;
  return true;
}

void SpectralFrameScheme::Release() {
  m_n = 0;
  m_window = {};
  m_norm = {};
  for (auto& f : m_frame) f = {};
  for (auto& o : m_overlap) o = {};
  m_history = {};
  m_pending = {};
  m_pendingPos = 0;
}

void SpectralFrameScheme::SetHop(int hop) {
  if (m_n <= 0) return;
  m_hop = std::clamp(hop, 1, m_n - 1);
  const double invN = 1.0 / m_n;
  for (int j = 0; j < m_hop; ++j) {
    // The window is applied before the transform and again on output, so overlapping frames add up
    // to the sum of squared windows. Dividing by it restores the level, and 1/N removes the factor
    // of the transform pair.
    double sum = m_window[j] * m_window[j];
    // With a hop above N/2 the later positions are covered by this frame alone.
    if (j + m_hop < m_n) sum += m_window[j + m_hop] * m_window[j + m_hop];
    m_norm[j] = sum > 1e-300 ? invN / sum : 0.0;
  }
}

bool SpectralFrameScheme::EmitFrame(SampleSink& sink, const OutputFlags& flags) {
  const int n = m_n;
  const int hop = m_hop;
  // Input position of the frame's first sample.
  const int64_t frameStart = m_historyPos - n;
  bool ok = true;
  if (!m_firstFrame) {
    // m_outputCount counts samples per channel and never passes the input count, so padding at the
    // end is not written.
    for (int j = 0; j < hop && ok && m_outputCount < m_inputCount; ++j) {
      for (int c = 0; c < m_channels; ++c) {
        const int32_t x = m_history[HistoryIndex(frameStart + j, c)];
        double y = (m_frame[c][j] * m_window[j] + m_overlap[c][j]) * m_norm[j];
        if (flags.keepResidue) y = x - y;
        bool pass = flags.bypass;
        // The channel left out by a left-only or right-only setting gets its input back, even when
        // the residue is kept.
        if (m_channels == 2 && ((c == 0 && flags.rightOnly) || (c == 1 && flags.leftOnly))) pass = true;
        const int32_t out = pass ? x : TruncToInt32(y);
        if (!sink.WriteSample(out)) {
          ok = false;
          break;
        }
      }
      if (ok) ++m_outputCount;
    }
  }
  m_firstFrame = false;
  for (int c = 0; c < m_channels; ++c) {
    double* v = m_frame[c].data();
    double* ov = m_overlap[c].data();
    // The tail is windowed now and waits to be added to the head of the next frame.
    for (int j = hop; j < n; ++j) ov[j - hop] = v[j] * m_window[j];
    // With n = 16 and hop = 12 only positions 0 to 3 receive a tail; 4 to 11 must be cleared of
    // older values.
    for (int j = n - hop; j < hop; ++j) ov[j] = 0.0;
    // Reloaded from the history because the frame now holds processed samples. This must follow
    // the output loop, which still reads them.
    for (int k = 0; k < n - hop; ++k) v[k] = m_history[HistoryIndex(frameStart + hop + k, c)] * m_window[k];
  }
  m_fill = n - hop;
  return ok;
}

size_t SpectralFrameScheme::WritePending(SampleSink& sink) {
  size_t written = 0;
  while (m_pendingPos < m_pending.size()) {
    // A refused sample stays queued and is tried first on the next call.
    if (!sink.WriteSample(m_pending[m_pendingPos])) break;
    ++m_pendingPos;
    ++written;
  }
  // What was written leaves the queue (a queue that never drains, a lagging run's, stays small).
  if (m_pendingPos > 0 && 2 * m_pendingPos >= m_pending.size()) {
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(m_pendingPos));
    m_pendingPos = 0;
  }
  return written;
}

}  // namespace vxspectral

int CSpectralFrameFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  if (!in) return 0;
  return StartRun(RunSpecOf(in)) ? 1 : 0;
}

int CSpectralFrameFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (!in || !out) return 0;
  const int32_t* begin = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  vxspectral::WaveBufferSink sink(out);
  // An empty or unset block is skipped, yet the call still counts as a success.
  if (begin && end > begin) ProcessSamples(begin, static_cast<size_t>(end - begin), in->GetSampleRate(), sink);
  return 1;
}

int CSpectralFrameFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  vxspectral::WaveBufferSink sink(out);
  return FinishRun(sink, vxspectral::IsIntermediateBuffer(out));
}

// Read afresh for each block, so a switch flipped during the run takes effect with the next one.
vxspectral::SpectralFrameScheme::OutputFlags CSpectralFrameFilter::Flags() const {
  vxspectral::SpectralFrameScheme::OutputFlags f;
  f.bypass = m_bBypass != 0;
  f.keepResidue = m_bKeepResidue != 0;
  f.leftOnly = m_bLeftOnly != 0;
  f.rightOnly = m_bRightOnly != 0;
  return f;
}
