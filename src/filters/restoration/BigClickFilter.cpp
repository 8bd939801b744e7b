#include "filters/restoration/BigClickFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "filters/restoration/ImpulseEvidence.h"
#include "wave/WaveFormat.h"

namespace {

constexpr double kEngineFrameSeconds = 0.04;
constexpr double kDethumpHz = 150.0;  // corner of the high-pass that takes the thump out of a repair
constexpr int kLinearPredictionMethod = 5;
// A big click stands out from the signal around it by far more than a small one: its prediction
// error is a hundred to millions of times the context's, where the speech bursts this detector
// nominates (plosives, onsets after a pause) stay below about 70.
constexpr double kBurstEvidenceThreshold = 100.0;

}  // namespace

CBigClickFilter::CBigClickFilter() {
  SetIdentity(kFilterType, "BigClick", "Big Click");
  SetDefaultParams({0, 140});
}

CBigClickFilter::~CBigClickFilter() { m_engine.FreeBuffers(); }

void CBigClickFilter::ClampParams() {
  m_nParam[1] = std::clamp(m_nParam[1], 75, 250);
  m_nParam[3] = std::clamp(m_nParam[3], 0, 1);
}

CBigClickFilter::Durations CBigClickFilter::DurationsFor(int fs) const {
  Durations d;
  d.minimum = static_cast<int64_t>(0.004 * fs);
  d.maximum = static_cast<int64_t>(0.2 * fs);
  d.predictionLimit = static_cast<int64_t>(0.004 * fs);
  d.dethumpSpan = static_cast<int64_t>(0.15 * fs);
  return d;
}

void CBigClickFilter::DetectorSettings(int fs, int& windowLength, double& ratio) const {
  windowLength = static_cast<int>(0.008 * fs);
  ratio = m_nParam[1] / 100.0;
}

bool CBigClickFilter::StartRun(const FilterRunSpec& spec) {
  const int channels = spec.channels, sampleRate = spec.sampleRate;
  // The history (and a matched filter's capture) grows with the rate: a rate no file may have is
  // refused, not sized.
  if (sampleRate > static_cast<int>(kMaxFileSampleRate)) return false;
  m_nChannels = channels == 2 ? 2 : 1;
  m_bStereo = m_nChannels == 2;
  m_nRate = sampleRate > 0 ? sampleRate : 44100;
  const int fs = m_nRate;
  m_engine.Init();
  m_engine.SetParams(m_bStereo, 0, 20.0, 0.5 * fs, 0, 100, fs);
  // The history holds eight chunks of three engine frames; it is counted in frames here so that a
  // stereo history holds as much time as a mono one.
  const int64_t chunkFrames = std::max<int64_t>(1, static_cast<int64_t>(fs * kEngineFrameSeconds) * 3);
  m_nChunk = chunkFrames;
  try {
    m_history.assign(static_cast<size_t>(8 * chunkFrames * m_nChannels), 0);
    m_original.assign(m_history.size(), 0);
  } catch (const std::bad_alloc&) {
    m_history.clear();
    m_original.clear();
    return 0;
  }
  m_nPending = 0;
  m_staged.clear();
  m_nOutput = -1;
  m_nOutputChannel = 0;
  m_dur = DurationsFor(fs);
  m_dethump = dsp::DesignOnePoleHighpass(kDethumpHz, fs);
  m_ch = {};
  m_nClicksFixed = 0;
  m_bFinishExamined = false;
  m_nFinishState = 0;
  m_bParamsChanged = 1;
  return 1;
}

void CBigClickFilter::PreparePrefix(int64_t lo, int64_t hi) {
  m_prefixLo = lo;
  const int ch = m_nChannels;
  for (int c = 0; c < ch; ++c) {
    auto& a = m_sumAbs[c];
    auto& q = m_sumSq[c];
    a.resize(static_cast<size_t>(hi - lo + 1));
    q.resize(a.size());
    a[0] = q[0] = 0;
    for (int64_t f = lo; f < hi; ++f) {
      const double x = std::fabs(static_cast<double>(m_history[static_cast<size_t>(f * ch + c)]));
      a[f - lo + 1] = a[f - lo] + x;
      q[f - lo + 1] = q[f - lo] + x * x;
    }
  }
}

void CBigClickFilter::MeasureDeviation(int64_t P, double v[2]) {
  const int64_t frames = static_cast<int64_t>(m_history.size()) / m_nChannels;
  const int64_t before = P, after = frames - P;
  const int64_t h = std::max(1, m_nWindow / 2);
  const int64_t b = std::min(h, before), e = std::min(h, after);
  const int64_t b2 = std::min<int64_t>(5LL * std::max(2, m_nWindow), before);
  const int64_t e2 = std::min<int64_t>(5LL * std::max(2, m_nWindow), after);
  for (int c = 0; c < m_nChannels; ++c) {
    const auto& a = m_sumAbs[c];
    const auto& q = m_sumSq[c];
    auto at = [this](int64_t f) { return static_cast<size_t>(f - m_prefixLo); };
    const double n = static_cast<double>(b + e);
    const double m = (a[at(P + e)] - a[at(P - b)]) / n;
    const double meanSq = (q[at(P + e)] - q[at(P - b)]) / n;
    const double dev = std::sqrt(std::max(0.0, meanSq - m * m));
    const double M = (a[at(P + e2)] - a[at(P - b2)]) / static_cast<double>(b2 + e2);
    v[c] = dev < M * m_dRatio ? 0.0 : dev;
  }
}

void CBigClickFilter::Detect(int64_t P, double v[2]) { MeasureDeviation(P, v); }

void CBigClickFilter::Dethump(int c, int64_t start, int64_t last) {
  const int ch = m_nChannels;
  double x1 = 0, y1 = 0;
  for (int64_t f = start; f <= last; ++f) {
    int32_t& s = m_history[static_cast<size_t>(f * ch + c)];
    const double x = s;
    const double y = m_dethump.b0 * x + m_dethump.b1 * x1 - m_dethump.a1 * y1;
    x1 = x;
    y1 = y;
    s = static_cast<int32_t>(std::clamp(y, -2147483648.0, 2147483647.0));
  }
}

void CBigClickFilter::Repair(int c, int64_t start, int64_t end) {
  const int ch = m_nChannels;
  int32_t* base = m_history.data();
  int32_t* dataStart = base + c;
  int32_t* dataEnd = base + m_history.size();
  int32_t* gapStart = base + start * ch + c;
  int32_t* gapEnd = base + end * ch + c;
  bool repaired = false;
  if (end - start > m_dur.predictionLimit) {
    m_engine.SetParams(m_bStereo, 0, 20.0, 0.5 * m_nRate, 0, 100, m_nRate);
    repaired = m_engine.ProcessBlock(dataStart, dataEnd, gapStart, gapEnd, gapStart);
    m_engine.FreeBuffers();
  }
  // Short bursts, and long ones the resynthesis could not rebuild (too little context around
  // them), by prediction from both sides.
  if (!repaired)
    repaired = RepairClickGap(kLinearPredictionMethod, dataStart, dataEnd, gapStart, gapEnd, m_bStereo, m_nRate) != 0;
  if (repaired) ++m_nClicksFixed;
}

bool CBigClickFilter::ConfirmBurst(int c, int64_t& start, int64_t& end) const {
  const int ch = m_nChannels;
  const int32_t* base = m_history.data();
  const int32_t* dataEnd = base + m_history.size();
  // The detector lets a burst end while its tail still rings (the long window's mean has risen with
  // it): the run judged reaches one short window further, so that the context after it is clean.
  const int64_t frames = static_cast<int64_t>(m_history.size()) / ch;
  const int64_t judgedEnd = std::min(end + m_nWindow, frames);
  long first = 0, last = -1;
  if (!ConfirmClickCore(base + c, dataEnd, base + start * ch + c, base + judgedEnd * ch + c, ch, 3, first, last,
                        kBurstEvidenceThreshold))
    return false;
  end = start + last + 1;
  start += first;
  return true;
}

void CBigClickFilter::StepClickState(int c, double v, int64_t P) {
  ChannelState& s = m_ch[c];
  const int ch = m_nChannels;
  auto clear = [&s]() { s.burstStart = s.burstEnd = -1; };
  switch (s.mode) {
    case kIdle:
      if (v > kDetectionLevel) {
        s.burstStart = P;
        s.mode = kRising;
      } else {
        s.release = P;
      }
      break;
    case kRising: {
      const int64_t L = P - s.burstStart;
      if (v < kDetectionLevel) {
        s.burstEnd = P;
        if (L >= m_dur.minimum && L <= m_dur.maximum) {
          s.mode = kWaitingForZero;
        } else {
          s.mode = kIdle;
          s.release = s.burstEnd;
          clear();
        }
      } else if (L > m_dur.maximum) {
        s.mode = kIdle;
        s.release = s.burstStart;
        clear();
      }
      break;
    }
    case kWaitingForZero: {
      if (v > kDetectionLevel) {
        s.mode = kRising;
        s.burstEnd = -1;
        break;
      }
      if (P - s.burstStart > m_dur.maximum) {
        s.mode = kIdle;
        s.release = s.burstStart;
        clear();
        break;
      }
      const int32_t now = m_history[static_cast<size_t>(P * ch + c)];
      const int32_t prev = P > 0 ? m_history[static_cast<size_t>((P - 1) * ch + c)] : 0;
      // A burst followed by digital silence ends there: the signal never crosses zero again.
      if ((now >= 1 && prev <= -1) || (now <= -1 && prev >= 1) || now == 0) {
        s.burstEnd = P;
        if (!ConfirmBurst(c, s.burstStart, s.burstEnd)) {
          s.release = P;
          clear();
          s.mode = kIdle;
        } else if (m_bDethump) {
          s.mode = kDethumping;
        } else {
          Repair(c, s.burstStart, s.burstEnd);
          s.release = s.burstEnd;
          clear();
          s.mode = kIdle;
        }
      }
      break;
    }
    case kDethumping:
      if (P - s.burstStart >= m_dur.dethumpSpan) {
        Dethump(c, s.burstStart, P);
        Repair(c, s.burstStart, s.burstEnd);
        s.release = P;
        clear();
        s.mode = kIdle;
      }
      break;
  }
}

void CBigClickFilter::Examine(int64_t n) {
  const int64_t frames = static_cast<int64_t>(m_history.size()) / m_nChannels;
  const int64_t first = frames - m_nPending;
  if (n <= 0 || first < 0) return;
  if (m_nOutput < 0) {
    m_nOutput = first;
    for (auto& s : m_ch) s.release = first;
  }
  const int64_t reach = 5LL * std::max(2, m_nWindow) + 1;
  PreparePrefix(std::max<int64_t>(0, first - reach), std::min(frames, first + n + reach));
  for (int64_t P = first; P < first + n; ++P) {
    double v[2] = {0, 0};
    if (!m_bBypass) Detect(P, v);
    if (m_bLeftOnly) v[1] = 0;
    if (m_bRightOnly) v[0] = 0;
    for (int c = 0; c < m_nChannels; ++c) StepClickState(c, v[c], P);
  }
}

bool CBigClickFilter::WriteReleased(ClickSampleSink& out) {
  if (m_nOutput < 0) return true;
  const int ch = m_nChannels;
  int64_t limit = m_ch[0].release;
  if (ch == 2) limit = std::min(limit, m_ch[1].release);
  const bool keepResidue = m_bKeepResidue && !m_bBypass;
  for (; m_nOutput <= limit; ++m_nOutput) {
    for (int c = 0; c < ch; ++c) {
      const size_t i = static_cast<size_t>(m_nOutput * ch + c);
      const int32_t value = keepResidue ? m_original[i] - m_history[i] : m_history[i];
      if (!out.WriteSample(value)) return false;
    }
  }
  return true;
}

bool CBigClickFilter::TakePiece(const int32_t* samples, int64_t n, ClickSampleSink& out) {
  const int ch = m_nChannels;
  const size_t slots = static_cast<size_t>(n * ch);
  // Slide H (and the positions in it) left by the piece and append the piece.
  std::copy(m_history.begin() + slots, m_history.end(), m_history.begin());
  std::copy(samples, samples + slots, m_history.end() - slots);
  std::copy(m_original.begin() + slots, m_original.end(), m_original.begin());
  std::copy(samples, samples + slots, m_original.end() - slots);
  auto slide = [n](int64_t& p) {
    if (p >= 0) p = std::max<int64_t>(0, p - n);
  };
  slide(m_nOutput);
  for (auto& s : m_ch) {
    slide(s.burstStart);
    slide(s.burstEnd);
    slide(s.release);
  }
  m_nPending += n;
  if (m_nPending < 4 * m_nChunk) return true;
  Examine(n);
  m_nPending -= n;
  return m_bDeferWrites || WriteReleased(out);
}

int CBigClickFilter::ProcessBlock(const ClickFilterBlock& block, ClickSampleSink& out) {
  if (m_history.empty()) return 0;
  if (m_bParamsChanged) {
    DetectorSettings(m_nRate, m_nWindow, m_dRatio);
    m_nWindow = std::max(2, m_nWindow);
    m_bDethump = m_nParam[3] != 0;
    m_bParamsChanged = 0;
  }
  const int ch = m_nChannels;
  const int64_t frames = block.Samples() / ch;
  // Small blocks are gathered first: every piece slides the whole history.
  const int64_t gather = std::min<int64_t>(m_nChunk, kGatherFrames);
  if (m_staged.empty() && frames >= gather) return TakeBlock(block.read, frames, out) ? 1 : 0;
  m_staged.insert(m_staged.end(), block.read, block.read + frames * ch);
  if (static_cast<int64_t>(m_staged.size()) / ch < gather) return 1;
  const bool ok = TakeBlock(m_staged.data(), static_cast<int64_t>(m_staged.size()) / ch, out);
  m_staged.clear();
  return ok ? 1 : 0;
}

bool CBigClickFilter::TakeBlock(const int32_t* samples, int64_t frames, ClickSampleSink& out) {
  // A block longer than a chunk (low rates, big chain links) goes in chunk-sized pieces, so that
  // the history never overflows and held-back bursts stay inside it.
  for (int64_t f = 0; f < frames; f += m_nChunk) {
    const int64_t n = std::min(m_nChunk, frames - f);
    if (!TakePiece(samples + f * m_nChannels, n, out)) return false;
  }
  return true;
}

int CBigClickFilter::FinishRun(const ClickFilterBlock& /*block*/, ClickSampleSink& out) {
  if (m_history.empty()) {
    m_nFinishState = kFinishDone;
    return 1;
  }
  if (!m_bFinishExamined && !m_staged.empty()) {
    // The gathered samples enter the history; what they release is written below with the rest.
    const std::vector<int32_t> staged = std::move(m_staged);
    m_staged.clear();
    m_bDeferWrites = true;
    TakeBlock(staged.data(), static_cast<int64_t>(staged.size()) / m_nChannels, out);
    m_bDeferWrites = false;
  }
  if (!m_bFinishExamined) {
    // What is still pending is examined with the windows shrinking towards the end of H; then
    // everything left is released.
    Examine(m_nPending);
    m_nPending = 0;
    m_bFinishExamined = true;
    if (m_nOutput < 0) m_nOutput = static_cast<int64_t>(m_history.size()) / m_nChannels;
  }
  const int ch = m_nChannels;
  const int64_t frames = static_cast<int64_t>(m_history.size()) / ch;
  const bool keepResidue = m_bKeepResidue && !m_bBypass;
  int64_t written = 0;
  for (; m_nOutput < frames; ++m_nOutput) {
    for (; m_nOutputChannel < ch; ++m_nOutputChannel) {
      const size_t i = static_cast<size_t>(m_nOutput * ch + m_nOutputChannel);
      const int32_t value = keepResidue ? m_original[i] - m_history[i] : m_history[i];
      if (!out.WriteSample(value)) {
        // The next call goes on with this very sample.
        m_nFinishState = written > 0 ? kFinishAgain : kFinishDone;
        return 0;
      }
      ++written;
    }
    m_nOutputChannel = 0;
  }
  m_history.clear();
  m_history.shrink_to_fit();
  m_original.clear();
  m_original.shrink_to_fit();
  m_nFinishState = kFinishDone;
  return 1;
}
