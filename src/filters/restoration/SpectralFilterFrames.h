#pragma once
// The frame scheme shared by the frequency-domain filters: windowed frames at a hop H, per-bin
// gains applied by the filter, overlap-add normalised by (1/N) / (w[i]^2 + w[i+H]^2), the first
// frame's output dropped, Keep Residue and bypass from an input history, and the flush at the end.
//
// Timing: a run starts with H zeros in the first frame, so that frame covers only the run-in and
// its output is dropped; every later frame writes the H samples at its start, and the output is
// sample for sample in line with the input (bypass is exact). The flush pushes zero frames until
// every input sample has its output, however short the run.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/NumericalToolkit.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "wave/WaveBuffer.h"

class CWaveBuffer;

namespace vxspectral {

// Where a filter's output samples go: the output buffer's sample writer in a run, a vector in
// tests and benchmarks. 0 means the sample was refused (write failure, or a full chain buffer).
// The click, crackle and clip repairs write to the same sink (ClickFilterBlock.h).
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual int WriteSample(int32_t value) = 0;
  // Whether the run this sink writes for was cancelled.
  virtual bool RunAborted() const { return g_Abort.load() != 0; }
};

class VectorSampleSink : public SampleSink {
 public:
  int WriteSample(int32_t value) override {
    samples.push_back(value);
    return 1;
  }
  std::vector<int32_t> samples;
};

// Message strings these filters share with the other restoration filters (string table numbers):
// "No noise sample has been stored yet. ..." and "ERROR: Could not allocate memory ...".
inline constexpr unsigned kStringNoNoiseSample = 12;
inline constexpr unsigned kStringNoMemory = 126;

// Whether the run writing into `out` was cancelled: that run's own flag, else the process-wide one.
inline bool RunAbortedFor(const CWaveBuffer* out) { return out ? out->AbortValue() != 0 : g_Abort.load() != 0; }

// The output buffer's sample writer as a sink.
class WaveBufferSink : public SampleSink {
 public:
  explicit WaveBufferSink(CWaveBuffer* out) : m_out(out) {}
  int WriteSample(int32_t value) override;
  bool RunAborted() const override { return RunAbortedFor(m_out); }

 private:
  CWaveBuffer* m_out;
};

// True when the output buffer is a chain's in-memory link (read mode): it takes one block at a time.
bool IsIntermediateBuffer(const CWaveBuffer* out);

using dsp::TruncToInt32;

// Map a per-bin array made for another bin count onto `bins` bins (nearest lower index).
std::vector<double> ResampleBins(const std::vector<double>& values, int bins);

class SpectralFrameScheme {
 public:
  struct OutputFlags {
    bool bypass = false;
    bool keepResidue = false;
    bool leftOnly = false;
    bool rightOnly = false;
  };

  // n: transform length (even, >= 4); channels 1 or 2; window: n values; offset: added to every
  // arriving sample before windowing (keeps silent frames away from exact zeros); hop: the first
  // hop. False when the memory cannot be had.
  bool Start(int n, int channels, const double* window, double offset, int hop);
  void Release();
  // Hop in samples per channel, kept within 1 .. n - 1; recomputes the normalisation.
  void SetHop(int hop);
  int Hop() const { return m_hop; }
  int Length() const { return m_n; }
  int Channels() const { return m_channels; }
  double* Frame(int channel) { return m_frame[channel].data(); }
  int64_t InputCount() const { return m_inputCount; }
  int64_t OutputCount() const { return m_outputCount; }
  bool Started() const { return m_n > 0; }

  // Feeds interleaved samples. For every completed frame it calls processFrame(false), which turns
  // each channel's Frame() (windowed samples) into the inverse transform of the processed spectrum,
  // then writes the frame's output. False when the sink refused a sample: the rest of the block is
  // dropped.
  template <class ProcessFrame>
  bool Feed(const int32_t* samples, size_t count, SampleSink& sink, const OutputFlags& flags,
            ProcessFrame&& processFrame) {
    const size_t frames = count / static_cast<size_t>(m_channels);
    for (size_t f = 0; f < frames; ++f) {
      const int32_t* x = samples + f * static_cast<size_t>(m_channels);
      for (int c = 0; c < m_channels; ++c) {
        m_history[HistoryIndex(m_historyPos, c)] = x[c];
        m_frame[c][m_fill] = (x[c] + m_offset) * m_window[m_fill];
      }
      ++m_historyPos;
      ++m_inputCount;
      if (++m_fill == m_n) {
        processFrame(false);
        if (!EmitFrame(sink, flags)) return false;
      }
    }
    return true;
  }

  // Feeds like Feed, but queues the output and then writes what the sink takes; the rest stays
  // queued for the next call or the flush (for a run whose output lags its input).
  template <class ProcessFrame>
  void FeedQueued(const int32_t* samples, size_t count, SampleSink& sink, const OutputFlags& flags,
                  ProcessFrame&& processFrame) {
    QueueSink queue(m_pending);
    Feed(samples, count, queue, flags, processFrame);
    WritePending(sink);
  }

  // Pushes zero frames (processFrame(true) for each) until every input sample has its output and
  // queues that output; then writes the queue. Call WritePending again after a refusal.
  template <class ProcessFrame>
  void Flush(const OutputFlags& flags, ProcessFrame&& processFrame) {
    QueueSink queue(m_pending);
    while (m_outputCount < m_inputCount) {
      for (int c = 0; c < m_channels; ++c) {
        m_history[HistoryIndex(m_historyPos, c)] = 0;
        m_frame[c][m_fill] = 0.0;
      }
      ++m_historyPos;
      if (++m_fill == m_n) {
        processFrame(true);
        EmitFrame(queue, flags);
      }
    }
  }
  // Writes queued flush output; returns the number written. Stops at the first refusal.
  size_t WritePending(SampleSink& sink);
  bool HasPending() const { return m_pendingPos < m_pending.size(); }

  // True once the run's flush was made.
  bool Flushed() const { return m_flushed; }
  // The end of a run, called again while it answers true: the first call flushes, every call
  // writes what is queued. True while output is still queued for a chain's link (outputInReadMode),
  // which takes one block at a time, and the writes make progress: the caller passes the output on
  // and calls again.
  template <class ProcessFrame>
  bool FinishOutput(SampleSink& sink, const OutputFlags& flags, bool outputInReadMode, ProcessFrame&& processFrame) {
    const bool firstCall = !m_flushed;
    if (firstCall) {
      Flush(flags, processFrame);
      m_flushed = true;
    }
    const size_t written = WritePending(sink);
    return HasPending() && outputInReadMode && (written > 0 || firstCall);
  }

 private:
  class QueueSink : public SampleSink {
   public:
    explicit QueueSink(std::vector<int32_t>& q) : m_q(q) {}
    int WriteSample(int32_t value) override {
      m_q.push_back(value);
      return 1;
    }

   private:
    std::vector<int32_t>& m_q;
  };

  size_t HistoryIndex(int64_t pos, int channel) const {
    return (static_cast<size_t>(static_cast<uint64_t>(pos) & m_historyMask)) * static_cast<size_t>(m_channels) +
           static_cast<size_t>(channel);
  }
  // Output of the completed frame (unless it is the first), the overlap, and the refill.
  bool EmitFrame(SampleSink& sink, const OutputFlags& flags);

  int m_n = 0;
  int m_channels = 1;
  int m_hop = 1;
  int m_fill = 0;
  double m_offset = 0.0;
  bool m_firstFrame = true;
  bool m_flushed = false;
  std::vector<double> m_window;
  std::vector<double> m_norm;        // per output position 0 .. H-1
  std::vector<double> m_frame[2];    // windowed input, then the processed inverse transform
  std::vector<double> m_overlap[2];  // windowed tails of the previous frame
  // The last (at least) N input samples per channel, a ring indexed by the input position.
  std::vector<int32_t> m_history;
  uint64_t m_historyMask = 0;
  int64_t m_historyPos = 0;   // samples per channel pushed so far (flush zeros included)
  int64_t m_inputCount = 0;   // samples per channel received
  int64_t m_outputCount = 0;  // samples per channel written (or queued)
  std::vector<int32_t> m_pending;
  size_t m_pendingPos = 0;
};

}  // namespace vxspectral

// The base of the filters that run on SpectralFrameScheme: Start, Process and Finish take the
// samples out of the wave buffers and hand them to StartRun, ProcessSamples and FinishRun, which
// tests and benchmarks call directly with plain arrays and sinks.
class CSpectralFrameFilter : public CVxFilter {
 public:
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  // A refused sample ends the block; the run goes on (the driver sees the abort flag).
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;

  // True when the run can start.
  virtual bool StartRun(const FilterRunSpec& spec) = 0;
  virtual void ProcessSamples(const int32_t* samples, size_t count, int sampleRate, vxspectral::SampleSink& sink) = 0;
  // 1 when done; 0 with m_nFinishState 2 when the output must be passed on and Finish called again
  // (outputInReadMode: the output is a chain's link, which takes one block at a time).
  virtual int FinishRun(vxspectral::SampleSink& sink, bool outputInReadMode) = 0;

 protected:
  // The frame scheme's output flags from the filter's run flags.
  vxspectral::SpectralFrameScheme::OutputFlags Flags() const;
};
