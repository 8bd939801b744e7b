/*
 * Runs in one of two modes, fixed at StartRun by p5. A capture run copies the start of the
 * selection into m_capture and writes no output; a repair run passes its blocks to the big click
 * filter, with Detect choosing between correlation with that pulse and the base class's level
 * measure. The pulse stays in the object between runs, so a matched run needs an earlier
 * successful capture on the same object.
 */
#include "filters/restoration/MatchedClickFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/MessageBox.h"
#include "resources/StringTable.h"

namespace {

constexpr uint32_t kReportIntervalMs = 200;
constexpr int kReportSlot = 1;
// r times 0.05 of 2^23: the matched filter's threshold per unit of ratio.
constexpr double kMatchLevel = 419430.4;
// Applied to the mean product of signal and pulse before the comparison with the limit. At a ratio
// of 1.40 the limit is 587202.56, so the mean product must reach about 1.23e12, as when both have
// magnitudes near 1.11 million.
constexpr double kMatchScale = 1.0 / 2097152.0;  // 2^-21
constexpr double kMatchValue = 100000.0;

}  // namespace

CMatchedClickFilter::CMatchedClickFilter() {
  SetIdentity(kFilterType, "CellPhone", "CellPhone Noise");
  // The dialog's "Size" of 100 as the start value: a window of length 0 would detect nothing.
  SetDefaultParams({0, 140, 0, 0, 100, 0, 0});
}

void CMatchedClickFilter::ClampParams() {
  m_nParam[1] = std::clamp(m_nParam[1], 25, 250);
  m_nParam[3] = std::clamp(m_nParam[3], 0, 1);
  m_nParam[4] = std::clamp(m_nParam[4], 50, 800);
  m_nParam[5] = std::clamp(m_nParam[5], 0, 1);
  m_nParam[6] = std::clamp(m_nParam[6], 0, 1);
}

CBigClickFilter::Durations CMatchedClickFilter::DurationsFor(int fs) const {
  Durations d;
  d.minimum = static_cast<int64_t>(0.001 * fs);
  d.maximum = static_cast<int64_t>(0.1 * fs);
  d.predictionLimit = static_cast<int64_t>(0.05 * fs);
  d.dethumpSpan = static_cast<int64_t>(0.15 * fs);
  return d;
}

// p4 counts hundredths of a millisecond: 100 at 44100 Hz gives 44 frames, rounded down. p1 is a
// percentage, so 140 becomes 1.4.
void CMatchedClickFilter::DetectorSettings(int fs, int& windowLength, double& ratio) const {
  windowLength = static_cast<int>(static_cast<int64_t>(fs) * m_nParam[4] / 100000);
  ratio = m_nParam[1] / 100.0;
}

bool CMatchedClickFilter::StartRun(const FilterRunSpec& spec) {
  if (!CBigClickFilter::StartRun(spec)) return false;
  m_bCapture = m_nParam[5] == 1;
  m_bMatched = m_nParam[6] == 1;
  m_dMatchRatio = m_nParam[1] / 100.0;
  if (m_bCapture) {
    const int64_t capacity = static_cast<int64_t>(m_nChannels * static_cast<double>(m_nRate) * kCaptureSeconds);
    try {
      m_capture.assign(static_cast<size_t>(std::max<int64_t>(capacity, 0)), 0);
    } catch (const std::bad_alloc&) {
      // A failed allocation also drops the pulse of an earlier capture, so a later matched run is
      // refused until a new one is stored.
      m_capture.clear();
      m_nCaptureFill = 0;
      return 0;
    }
    m_nCaptureFill = 0;
    m_nCaptureChannels = m_nChannels;
    return 1;
  }
  // A matched run needs a pulse: what a capture really stored counts, not the room it had.
  if (m_bMatched && m_nCaptureFill < kMinCapture) {
    platform::AfxMessageBox(IDS_CELLPHONE_NO_SAMPLE);
    return 0;
  }
  return 1;
}

void CMatchedClickFilter::MatchDetector(int64_t P, double v[2]) {
  const int ch = m_nChannels;
  const int cch = m_nCaptureChannels;
  const int64_t frames = static_cast<int64_t>(m_history.size()) / ch;
  const int64_t h = (m_nCaptureFill / cch) / 2;
  // The window is cut at the ends of the history. A pulse of 2205 frames gives h = 1102; at P =
  // 100 only 100 frames lie before P, and the mean is taken over the frames really used.
  const int64_t b = std::min(h, P), e = std::min(h, frames - P);
  const double limit = m_dMatchRatio * kMatchLevel;
  for (int c = 0; c < ch; ++c) {
    if (b + e <= 0) {
      v[c] = 0;
      continue;
    }
    // A mono pulse serves both channels of a stereo run, and a mono run takes the first channel of
    // a stereo pulse.
    const int cc = std::min(c, cch - 1);
    const int32_t* x = m_history.data() + (P - b) * ch + c;
    const int32_t* s = m_capture.data() + cc;
    double sum = 0;
    for (int64_t j = 0; j < b + e; ++j) sum += std::fabs(static_cast<double>(x[j * ch]) * s[j * cch]);
    const double corr = sum / static_cast<double>(b + e) * kMatchScale;
    v[c] = corr >= limit ? kMatchValue : 0.0;
  }
}

void CMatchedClickFilter::Detect(int64_t P, double v[2]) {
  if (m_bMatched)
    MatchDetector(P, v);
  else
    MeasureDeviation(P, v);
}

int CMatchedClickFilter::ProcessBlock(const ClickFilterBlock& block, ClickSampleSink& out) {
  if (m_bCapture) {
    // The first 50 ms of the selection, whole frames; the rest of the selection is passed over
    // (the capture ends without failing the run).
    const int ch = m_nChannels;
    for (const int32_t* x = block.read; x + ch <= block.end; x += ch) {
      if (m_nCaptureFill + ch > static_cast<int32_t>(m_capture.size())) break;
      for (int c = 0; c < ch; ++c) m_capture[static_cast<size_t>(m_nCaptureFill++)] = x[c];
    }
    return 1;
  }
  if (m_bParamsChanged) {
    // Switching to matching during a run without a usable pulse falls back to the level detector,
    // where StartRun would refuse. Capture mode is not reread here.
    m_bMatched = m_nParam[6] == 1 && m_nCaptureFill >= kMinCapture;
    m_dMatchRatio = m_nParam[1] / 100.0;
  }
  const int result = CBigClickFilter::ProcessBlock(block, out);
  if (result && CanReport() && ReportDue(kReportSlot, kReportIntervalMs)) m_pDialog->UpdateFixedCount();
  return result;
}

int CMatchedClickFilter::FinishRun(const ClickFilterBlock& block, ClickSampleSink& out) {
  if (m_bCapture) {
    m_nFinishState = kFinishDone;
    return 1;
  }
  return CBigClickFilter::FinishRun(block, out);
}
