#include "filters/restoration/CrackleFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "filters/restoration/ImpulseEvidence.h"
#include "wave/WaveFormat.h"

CCrackleFilter::CCrackleFilter() {
  SetIdentity(kFilterType, "NarrowCrackle", "Narrow Crackle");
  SetDefaultParams({100, 3, 5});
}

void CCrackleFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 0, 10000);
  m_nParam[1] = std::clamp(m_nParam[1], 1, kMaxSize);
}

bool CCrackleFilter::StartRun(const FilterRunSpec& spec) {
  const int channels = spec.channels, sampleRate = spec.sampleRate;
  // The spike tables grow with the rate: a rate no file may have is refused, not sized.
  if (sampleRate > static_cast<int>(kMaxFileSampleRate)) return false;
  m_nChannels = channels == 2 ? 2 : 1;
  m_nRate = sampleRate > 0 ? sampleRate : 44100;
  m_nEventCount = 0;
  m_nWritten = m_nRead = 0;
  m_nSkip = m_nStartLag = 0;
  m_firstBlock = true;
  m_nFinishState = 0;
  // The slope span depends on the rate alone; the history must reach the examined position plus
  // the local mean and the second differences before it.
  const int r = std::max(2, static_cast<int>(static_cast<int64_t>(m_nRate) * 130 / 44100));
  m_nLookBehind = std::max(kMinLookBehind, m_nChannels * (r + 2 * kMaxSize + 4));
  try {
    for (auto& s : m_spikes) s.assign(static_cast<size_t>(r + kMaxSize + 4), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  m_bParamsChanged = 1;
  return 1;
}

void CCrackleFilter::ComputeDerived(int fs) {
  m_k = std::max(m_nParam[0] / 10.0, 0.1);
  m_r = std::max(2, static_cast<int>(static_cast<int64_t>(fs) * 130 / 44100));
  m_s = std::clamp(m_nParam[1], 1, kMaxSize);
  if (m_firstBlock) {
    // The examined position trails the block position by the slope span and the largest size, so
    // that a size changed during a run never moves it (which would repeat or drop samples).
    m_D = (1 - m_r - kMaxSize) * m_nChannels;
    m_nSkip = m_nStartLag = -m_D;
  }
}

double CCrackleFilter::Prepare(const int32_t* q, int stride, int32_t* spikes) const {
  auto x = [q, stride](int j) { return static_cast<double>(q[static_cast<ptrdiff_t>(j) * stride]); };
  double sum = 0;
  for (int n = 0; n < m_r; ++n) sum += std::fabs(x(n) - x(n - 1));
  const double T = sum * m_k / m_r;
  // A step reads the flags of its samples and of one on either side.
  for (int i = 0; i < m_s + 2; ++i) {
    const double c = x(i) - 2 * x(i - 1) + x(i - 2);
    spikes[i] = (c > T || c < -T) ? 1 : 0;
  }
  double mean = 0;
  for (int j = -m_s; j <= m_s; ++j) mean += x(j);
  return mean / (2 * m_s + 1);
}

void CCrackleFilter::ConfirmSpikes(const ClickFilterBlock& block, const int32_t* q, int steps, int32_t* spikes) const {
  // spikes[i + 1] marks the curvature centred on sample i; the step touches samples -1 .. steps.
  int first = steps + 1, last = -2;
  for (int i = -1; i <= steps; ++i)
    if (spikes[i + 1]) {
      first = std::min(first, i);
      last = i;
    }
  if (first > last) return;
  const int stride = m_nChannels;
  const int32_t* gapStart = q + static_cast<ptrdiff_t>(first) * stride;
  const int32_t* gapEnd = q + static_cast<ptrdiff_t>(last + 1) * stride;
  long coreFirst = 0, coreLast = -1;
  const bool spike = ConfirmClickCore(block.ContextStart(const_cast<int32_t*>(gapStart), kContextSlots),
                                      block.ContextEnd(const_cast<int32_t*>(gapEnd), kContextSlots), gapStart, gapEnd,
                                      stride, 1, coreFirst, coreLast);
  // Programme (a fricative, a steep slope) keeps its samples: only the spikes in the core stay.
  for (int i = -1; i <= steps; ++i)
    if (!spike || i < first + coreFirst || i > first + coreLast) spikes[i + 1] = 0;
}

int CCrackleFilter::ProcessBlock(const ClickFilterBlock& block, ClickSampleSink& out) {
  if (m_spikes[0].empty()) return 0;
  if (m_bParamsChanged) {
    ComputeDerived(block.sampleRate > 0 ? block.sampleRate : m_nRate);
    m_bParamsChanged = 0;
  }
  m_firstBlock = false;
  const int ch = m_nChannels;
  const ptrdiff_t frames = block.Samples() / ch;
  m_nRead += frames * ch;
  double mean[2] = {0, 0};
  for (ptrdiff_t p = 0; p < frames;) {
    const int32_t* q = block.read + p * ch + m_D;
    const ptrdiff_t e = std::max<ptrdiff_t>(1, std::min<ptrdiff_t>(m_s, frames - p));
    for (int c = 0; c < ch; ++c) {
      mean[c] = Prepare(q + c, ch, m_spikes[c].data());
      ConfirmSpikes(block, q + c, static_cast<int>(e), m_spikes[c].data());
    }
    for (ptrdiff_t i = 0; i < e; ++i) {
      for (int c = 0; c < ch; ++c) {
        const int32_t* spikes = m_spikes[c].data();
        const double xi = q[i * ch + c];
        double value = xi;
        if (spikes[i] || spikes[i + 1] || spikes[i + 2]) {
          value = spikes[i + 1] ? mean[c] : (mean[c] + xi) / 2;
          m_nEventCount += ch == 1 ? 2 : 1;
        }
        const bool leftAlone = ch == 2 && (c == 0 ? m_bRightOnly : m_bLeftOnly);
        if (m_bKeepResidue) value -= xi;
        if (m_bBypass || leftAlone) value = xi;
        if (m_nSkip > 0) {
          --m_nSkip;
          continue;
        }
        if (!out.WriteSample(static_cast<int32_t>(value))) return 0;
        ++m_nWritten;
      }
    }
    p += e;
  }
  return 1;
}

int CCrackleFilter::FinishRun(const ClickFilterBlock& block, ClickSampleSink& out) {
  m_nFinishState = kFinishDone;
  // The samples not examined yet: the start lag, or the whole input when it was shorter.
  ptrdiff_t n = std::min<int64_t>(m_nStartLag, m_nRead - m_nWritten);
  if (!block.end || n <= 0) return 1;
  n = std::min(n, block.end - block.heldBegin);
  // Keep Residue: nothing was taken from these samples, except on a channel left alone.
  const bool zeros = m_bKeepResidue && !m_bBypass;
  const int ch = m_nChannels;
  for (const int32_t* x = block.end - n; x < block.end; ++x) {
    const int c = ch - 1 - static_cast<int>((block.end - x - 1) % ch);
    const bool leftAlone = ch == 2 && (c == 0 ? m_bRightOnly : m_bLeftOnly);
    if (!out.WriteSample(zeros && !leftAlone ? 0 : *x)) return 0;
    ++m_nWritten;
  }
  return 1;
}
