#pragma once
// Finding the silent passages of a recording. One detector (a 30 Hz high-pass, an envelope follower
// and a threshold) serves two analysis filters that write no samples: CMarkSilenceFilter puts a
// marker in the middle of every silent passage of the analysed file, CRemoveSilenceFilter collects
// the passages as byte ranges for the Remove Silence command.
//
// Parameters: p0 threshold (dB for the marker, tenths of a dB for the remover, of the upper clip
// limit), p1 minimum silence length in tenths of a second, p2 minimum distance between two marks or
// segments in hundredths of a second. Positions count interleaved samples (frames x channels).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/WaveUtils.h"
#include "filters/framework/MarkerTarget.h"
#include "filters/framework/VxFilter.h"

class SilenceDetector {
 public:
  struct Setup {
    int sampleRate = 44100;
    int channels = 1;
    double threshold = 0;  // level below which a frame is silent
    int64_t minLength = 0;    // samples
    int64_t minDistance = 0;  // samples
  };
  // A silent run [start, end) long and far enough from the last accepted one; answers the position
  // the next distance is measured from, or -1 to reject it (the last position stays).
  using Accept = std::function<int64_t(int64_t start, int64_t end)>;

  void Begin(const Setup& setup);
  // Runs the frames of the input block; positions come from the reader's position past the block.
  void Run(CWaveBuffer* in, const Accept& accept);
  // Closes a run still open at `position` (the remover at the end of the file).
  void Close(int64_t position, const Accept& accept);
  // The reader's position past the current block, in samples.
  static int64_t BlockEndPosition(CWaveBuffer* in);

 private:
  void EndRun(int64_t end, const Accept& accept);

  Setup m_setup;
  double m_a0 = 0, m_a1 = 0, m_a2 = 0, m_b1 = 0, m_b2 = 0;
  double m_c = 0, m_k = 0;
  double m_w1 = 0, m_w2 = 0, m_envelope = 0;
  int64_t m_start = 0;  // 0: no run open
  int64_t m_lastMark = 0;
};

class CMarkSilenceFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 27;

  // Finds the marker target of the document whose file is being analysed; the program sets it at
  // start-up. Without one (or when it knows no such document) no marker is placed.
  using TargetResolver = std::function<IMarkerTarget*(const std::string& analysedPath)>;
  static void SetTargetResolver(TargetResolver resolver);

  CMarkSilenceFilter();

  // Binds the run to this target (the analysed document's pane) ahead of Start; none lets Start ask
  // the resolver for the input file's document.
  void BindMarkerTarget(IMarkerTarget* target) { m_pBound = target; }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;
  int MarkCount() const { return m_nMarks; }

 private:
  SilenceDetector m_detector;
  SilenceDetector::Accept m_accept;
  IMarkerTarget* m_pBound = nullptr;
  IMarkerTarget* m_pTarget = nullptr;  // the run's target, fixed at Start
  int m_bytesPerSample = 2;
  int m_nMarks = 0;
};

class CRemoveSilenceFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 72;

  CRemoveSilenceFilter();

  // Writes no samples: the driver makes no destination for it.
  bool IsAnalysisOnly() override { return true; }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;
  void ClearSegments();

  // What the Remove Silence command reads after the run: ascending byte ranges [start, end) of the
  // analysed file, each ending 0.1 s before the sound resumes and never before it starts.
  const std::vector<WaveSegment>& Segments() const { return m_segments; }
  int SegmentCount() const { return static_cast<int>(m_segments.size()); }
  const std::string& AnalysedPath() const { return m_strAnalysedPath; }

 private:
  SilenceDetector m_detector;
  SilenceDetector::Accept m_accept;
  std::vector<WaveSegment> m_segments;
  std::string m_strAnalysedPath;
  int64_t m_backOff = 0;
  int m_bytesPerSample = 2;
};
