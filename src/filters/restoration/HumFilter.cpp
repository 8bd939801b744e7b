#include "filters/restoration/HumFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dsp/NumericalToolkit.h"
#include "dsp/WindowFunctions.h"
#include "filters/restoration/SpectralFilterFrames.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "wave/WaveBuffer.h"
#include "resources/StringTable.h"

namespace {
constexpr double kLn2 = 0.69315;  // the octave factor 2^x as exp(x 0.69315)
// "ERROR: Could not allocate memory for internal arrays. ..." (shared by several filters).
constexpr unsigned kNoMemoryStringId = IDS_DSS_NO_MEMORY;
constexpr int kLookBehindStereo = 32768;
constexpr int kLookBehindMono = 16384;
// Neighbours two bins away from a harmonic get a partial cut.
constexpr double kEdgeGainWeight = 0.6;

}  // namespace

CHumFilter::CHumFilter() {
  SetIdentity(kFilterType, "HarmReject", "Harmonic Reject");
  SetDefaultParams({6000, 40, 25, 0, 0, 1, 100, 1});
}

void CHumFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 200, 50000);
  m_nParam[1] = std::clamp(m_nParam[1], 0, 100);
  m_nParam[2] = std::clamp(m_nParam[2], 0, 500);
  m_nParam[3] = std::clamp(m_nParam[3], 0, 1);
  m_nParam[4] = std::clamp(m_nParam[4], 0, 1);
  m_nParam[5] = std::clamp(m_nParam[5], 0, 1);
  m_nParam[6] = std::clamp(m_nParam[6], 0, 500);
  m_nParam[7] = std::clamp(m_nParam[7], 0, 5);
}

double CHumFilter::FundamentalHz() const {
  const bool tenths = m_nParam[7] == kRangeFull || m_nParam[7] == kRange120Hz;
  return m_nParam[0] / (tenths ? 10.0 : 100.0);
}

int CHumFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_nChannels = in->GetChannels() == 2 ? 2 : 1;
  m_fs = in->GetSampleRate() > 0 ? in->GetSampleRate() : 44100;
  m_nLookBehind = m_nChannels == 2 ? kLookBehindStereo : kLookBehindMono;
  try {
    m_window.assign(kFrameLength, 0.0);
    m_norm.assign(kHalfFrame, 0.0);
    m_gainTable.assign(kHalfFrame, 1.0);
    for (int c = 0; c < 2; ++c) {
      const bool used = c < m_nChannels;
      m_frame[c].assign(used ? kFrameLength : 0, 0.0);
      m_raw[c].assign(used ? kFrameLength : 0, 0);
      m_saved[c].assign(used ? kHalfFrame : 0, 0.0);
    }
    m_fft.Resize(kFrameLength);
  } catch (const std::bad_alloc&) {
    platform::AfxMessageBox(kNoMemoryStringId);
    return 0;
  }
  dsp::MakeHammingWindow(m_window.data(), kFrameLength);
  for (int k = 0; k < kHalfFrame; ++k) {
    const double a = m_window[k], b = m_window[k + kHalfFrame];
    m_norm[k] = (1.0 / kFrameLength) / (a * a + b * b);
  }
  m_nPos = kHalfFrame;
  m_bFirstFrame = true;
  m_nIn = m_nOut = 0;
  for (auto& channel : m_sections)
    for (auto& s : channel) dsp::ClearResonatorState(s);
  for (auto& n : m_notch) dsp::ClearResonatorState(n);
  m_bDesigned = false;
  m_bPrimed = false;
  m_bDraining = false;
  m_drain.clear();
  // The way of working holds for the whole run: switching it midway would drop or add half a frame.
  m_bFftMode = m_nParam[5] == 0;
  return 1;
}

void CHumFilter::Design(int fs) {
  ClampParams();
  const double fh = FundamentalHz();
  const double nyquist = fs / 2.0;
  m_g = std::pow(10.0, -m_nParam[1] / 20.0);
  const double width = m_nParam[6] / 1000.0;

  int count = m_nParam[2];
  if (!m_bFftMode) count = std::min(count, kMaxResonatorSections);
  const double band = fh * (std::exp(width / 2 * kLn2) - std::exp(-width / 2 * kLn2));
  if (fh * 2 * count > nyquist - band) count = std::max(0, static_cast<int>((nyquist - band) / (2 * fh)));
  m_nCount = count;

  for (auto& n : m_notch) dsp::ComputeBandCoefficientsOctaves(n.gamma, n.alpha, fh, fs, width, n.beta);

  // Harmonic numbers of the series: 2, 4, 6 ... (even) or 3, 5, 7 ... (odd).
  const int first = m_nParam[3] == 1 ? 2 : 3;
  std::fill(m_gainTable.begin(), m_gainTable.end(), 1.0);
  const double binWidth = static_cast<double>(fs) / kFrameLength;
  const int tableSize = static_cast<int>(m_gainTable.size());
  auto setGain = [&](int i, double v) {
    if (i >= 0 && i < tableSize) m_gainTable[i] = v;
  };
  int done = 0;
  for (int h = first; h * fh < nyquist && done < count - 1; h += 2, ++done) {
    const int i = static_cast<int>(std::floor(h * fh / binWidth));
    setGain(i - 1, m_g);
    setGain(i, m_g);
    setGain(i + 1, m_g);
    setGain(i - 2, kEdgeGainWeight * m_g + (1.0 - kEdgeGainWeight));
    setGain(i + 2, kEdgeGainWeight * m_g + (1.0 - kEdgeGainWeight));
  }

  int made = 0;
  for (int h = 1; made < count && made < kMaxSections && h * fh < nyquist; h = h == 1 ? first : h + 2, ++made) {
    for (auto& channel : m_sections) {
      dsp::ResonatorSection& s = channel[made];
      dsp::ComputeBandCoefficientsHz(s.gamma, s.alpha, h * fh, fs, band, s.beta);
    }
    if (made < kMaxResonatorSections)
      for (auto& channel : m_presence) channel[made].Design(h * fh, fs);
  }
  m_nSectionsMade = made;
}

int CHumFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (!m_bDesigned || m_bParamsChanged) {
    Design(m_fs);
    m_bDesigned = true;
    m_bParamsChanged = 0;
  }
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  const int64_t frames = end > x ? (end - x) / m_nChannels : 0;
  const int result = m_bFftMode ? ProcessFft(x, frames, out) : ProcessResonators(x, frames, out);
  if (result) platform::PumpMessages();
  return result;
}

double CHumFilter::RunSections(int channel, double v) {
  const int count = std::min(m_nCount, m_nSectionsMade);
  const double cut = 1.0 - m_g;
  dsp::ResonatorSection* s = m_sections[channel].data();
  HumPresence* presence = m_presence[channel].data();
  for (int k = 0; k < count; ++k) {
    const double band = dsp::RunResonator(v, s[k]);
    v -= cut * presence[k].Update(band) * band;
  }
  return v;
}

// The notches and their presence measures need about two seconds of hum before they cut it fully;
// started from rest they would leave the first second of the recording humming. Hum repeats with the
// fundamental's period, so the whole periods at the head of the first block, run over and over,
// bring every section to the state the hum gives it at the first sample. That holds only where the
// block is hum: a block of programme (a note on a mains harmonic) repeated would pass for hum, and
// its notches would cut the note. So the state is primed only when the block repeats itself from
// one period to the next as hum does; otherwise the measures start from rest as before.
void CHumFilter::PrimeResonators(const int32_t* x, int64_t frames) {
  m_bPrimed = true;
  const double period = m_fs / FundamentalHz();
  if (!(period >= 1.0) || static_cast<double>(frames) < 2 * period) return;
  const auto lag = static_cast<int64_t>(std::llround(period));
  double cross = 0, early = 0, late = 0;
  for (int64_t n = 0; n + lag < frames; ++n)
    for (int c = 0; c < m_nChannels; ++c) {
      const double a = x[n * m_nChannels + c], b = x[(n + lag) * m_nChannels + c];
      cross += a * b;
      early += a * a;
      late += b * b;
    }
  if (!(early > 0 && late > 0) || cross / std::sqrt(early * late) < kPrimePeriodicity) return;
  // The number of periods that comes nearest a whole number of samples (the most when several do).
  int64_t periods = 0;
  double nearest = 1.0;
  for (int64_t k = 1; static_cast<double>(k) * period <= static_cast<double>(frames); ++k) {
    const double error = std::fabs(k * period - std::round(k * period));
    if (error <= nearest + 1e-9) {
      nearest = error;
      periods = k;
    }
  }
  const auto length = std::min<int64_t>(frames, std::llround(periods * period));
  if (length < 1) return;
  const auto total = static_cast<int64_t>(kPrimeSeconds * m_fs);
  for (int64_t run = 0; run < total; run += length)
    for (int64_t n = 0; n < length; ++n)
      for (int c = 0; c < m_nChannels; ++c) RunSections(c, x[n * m_nChannels + c]);
}

int CHumFilter::ProcessResonators(const int32_t* x, int64_t frames, CWaveBuffer* out) {
  if (!m_bPrimed) PrimeResonators(x, frames);
  const bool residue = ResidueWanted();
  for (int64_t n = 0; n < frames; ++n, x += m_nChannels) {
    for (int c = 0; c < m_nChannels; ++c) {
      const double v = RunSections(c, x[c]);
      int32_t value;
      if (ChannelLeftAlone(c))
        value = x[c];
      else
        value = residue ? dsp::TruncToInt32(x[c] - v) : dsp::TruncToInt32(v);
      if (!out->WriteSample(value)) return 0;
    }
  }
  return 1;
}

void CHumFilter::TransformFrames() {
  for (int c = 0; c < m_nChannels; ++c) {
    double* f = m_frame[c].data();
    m_fft.Forward(f);
    // Each gain entry scales two neighbouring positions of the transform's output array; stored
    // noise prints and curves of the FFT filters are indexed the same way.
    for (int k = 0; k < kHalfFrame; ++k) {
      f[2 * k] *= m_gainTable[k];
      f[2 * k + 1] *= m_gainTable[k];
    }
    m_fft.Backward(f);
  }
}

bool CHumFilter::WriteFrameOutputs(CWaveBuffer* out, int count) {
  FrameOutputs(count, m_drain);
  for (int32_t value : m_drain)
    if (!out->WriteSample(value)) return false;
  return true;
}

void CHumFilter::FrameOutputs(int count, std::vector<int32_t>& into) {
  into.clear();
  const double cut = 1.0 - m_g;
  const bool residue = ResidueWanted();
  for (int k = 0; k < count; ++k) {
    for (int c = 0; c < m_nChannels; ++c) {
      const double* f = m_frame[c].data();
      double y;
      if (k < kHalfFrame)
        y = (m_window[k] * f[k] + m_saved[c][k]) * m_norm[k];
      else  // only this frame covers the position: undo its analysis and synthesis windows
        y = f[k] / (static_cast<double>(kFrameLength) * m_window[k]);
      y -= cut * dsp::RunResonator(y, m_notch[c]);
      const int32_t input = m_raw[c][k];
      int32_t value;
      if (ChannelLeftAlone(c))
        value = input;
      else
        value = residue ? dsp::TruncToInt32(input - y) : dsp::TruncToInt32(y);
      into.push_back(value);
    }
  }
}

void CHumFilter::ShiftFrames() {
  for (int c = 0; c < m_nChannels; ++c) {
    double* f = m_frame[c].data();
    int32_t* raw = m_raw[c].data();
    for (int k = kHalfFrame; k < kFrameLength; ++k) m_saved[c][k - kHalfFrame] = m_window[k] * f[k];
    for (int k = 0; k < kHalfFrame; ++k) {
      raw[k] = raw[k + kHalfFrame];
      f[k] = raw[k] * m_window[k];
    }
  }
  m_nPos = kHalfFrame;
}

void CHumFilter::PadFrames() {
  for (int c = 0; c < m_nChannels; ++c) {
    std::fill(m_frame[c].begin() + m_nPos, m_frame[c].end(), 0.0);
    std::fill(m_raw[c].begin() + m_nPos, m_raw[c].end(), 0);
  }
}

int CHumFilter::ProcessFft(const int32_t* x, int64_t frames, CWaveBuffer* out) {
  for (int64_t n = 0; n < frames; ++n, x += m_nChannels) {
    for (int c = 0; c < m_nChannels; ++c) {
      m_frame[c][m_nPos] = x[c] * m_window[m_nPos];
      m_raw[c][m_nPos] = x[c];
    }
    ++m_nPos;
    ++m_nIn;
    if (m_nPos < kFrameLength) continue;
    TransformFrames();
    if (m_bFirstFrame) {
      m_bFirstFrame = false;
    } else {
      if (!WriteFrameOutputs(out, kHalfFrame)) return 0;
      m_nOut += kHalfFrame;
    }
    ShiftFrames();
  }
  return 1;
}

int CHumFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  m_nFinishState = kFinishDone;
  if (!m_bFftMode || vxspectral::RunAbortedFor(out)) return 1;
  if (m_bDraining) return Drain(out);
  const int64_t pending = m_nIn - m_nOut;
  if (pending <= 0 || m_window.empty()) return 1;
  if (!m_bDesigned) {
    Design(m_fs);
    m_bDesigned = true;
  }
  if (m_bFirstFrame) {
    // No frame completed: the whole input is still in the second half of the first frame. Run
    // that frame padded, so that its overlap is ready, and bring its input to the front.
    PadFrames();
    TransformFrames();
    m_bFirstFrame = false;
    ShiftFrames();
  }
  PadFrames();
  TransformFrames();
  FrameOutputs(static_cast<int>(std::min<int64_t>(pending, kFrameLength)), m_drain);
  m_nOut = m_nIn;
  m_nDrained = 0;
  m_bDraining = true;
  return Drain(out);
}

int CHumFilter::Drain(CWaveBuffer* out) {
  while (m_nDrained < m_drain.size() && out->WriteSample(m_drain[m_nDrained])) ++m_nDrained;
  // A link between filters is full: the chain passes its block on and calls again.
  const bool linkFull = out->m_nOpenMode == WAVEBUF_READ && out->m_pEndPtr >= out->m_pDataEnd;
  if (m_nDrained < m_drain.size() && linkFull) {
    m_nFinishState = kFinishAgain;
    return 0;
  }
  const bool all = m_nDrained == m_drain.size();
  m_bDraining = false;
  m_drain.clear();
  return all ? 1 : 0;
}
