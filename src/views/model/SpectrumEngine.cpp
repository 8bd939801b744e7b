/*
 * Turns blocks of interleaved samples into the points of a level-over-frequency graph. Store and
 * Take hand the newest block from one thread to another; Analyze passes it to AnalyzeBlock, which
 * gathers windowed samples until m_nN are present, transforms them in place and lets ShowFftLevels
 * or ShowBandLevels apply the display law. The arrays are sized once by Allocate for the largest
 * case, and m_nN decides how much of them is live. Reconfigure must follow any change of mode,
 * rate or size, and in band mode BuildBandFilters comes first, because the graph is sized from
 * m_nBandCount. Passes, reconfiguration and redraws take the recursive m_lock.
 */
#include "views/model/SpectrumEngine.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "dsp/WindowFunctions.h"
#include "platform/Text.h"
#include "views/model/ChirpZ.h"

namespace {

// Pads on the left so that list entries line up; text already longer than width is kept whole
// rather than cut.
std::string Fixed(double value, int width, int decimals) {
  std::string text = platform::FormatDouble(value, decimals);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

constexpr int kGraphControlId = 1401;
// Added to a magnitude before the logarithm, so that digital silence gives a finite level: 20 *
// log10(1e-64) = -1280 dB.
constexpr double kFastFloor = 1e-64;
// The same guard for the Slow and Averaging laws, where it puts silence at about -120 dB.
constexpr double kHeldFloor = 1e-6;
constexpr double kBandFloor = 1e-12;
constexpr double kSilentLevel = -200.0;

}  // namespace

// ---------------------------------------------------------------- feed buffer

void CSpectrumFeedBuffer::Store(const int32_t* samples, size_t count, int channels, int sampleRate) {
  // The channel test also protects the division below from zero.
  if (!samples || channels < 1) return;
  // The cap counts samples, not frames, and the division drops a partial frame: with 3 channels,
  // 262144 samples become 87381 frames, that is 262143 samples.
  const size_t frames = std::min(count, kCapacitySamples) / static_cast<size_t>(channels);
  // A block that has not been taken yet is overwritten here, so a slow reader skips to the newest
  // block instead of falling behind.
  std::lock_guard lock(m_lock);
  // assign() reuses the spare half's memory once it has grown to the largest block.
  m_pending.samples.assign(samples, samples + frames * static_cast<size_t>(channels));
  m_pending.channels = channels;
  m_pending.sampleRate = sampleRate;
  // Raised after the data is complete. HasNewData reads the flag without the lock, so its answer
  // is a hint; Take tests the flag again under the lock.
  m_new.store(true, std::memory_order_release);
}

bool CSpectrumFeedBuffer::Take(SpectrumFeedBlock& block) {
  std::lock_guard lock(m_lock);
  if (!m_new.load(std::memory_order_acquire)) return false;
  // Swapping instead of copying keeps the lock short and gives the caller's old vector back as the
  // next store's memory.
  std::swap(block, m_pending);
  m_new.store(false, std::memory_order_release);
  return true;
}

// ---------------------------------------------------------------- helpers

void BuildSpectrumWindow(int windowType, double* window, int n) {
  // Selections 0, 4 and 5 are the same Kaiser family with beta of about 11, 10 and 20; a larger
  // beta lowers the side lobes and widens the main lobe.
  switch (windowType) {
    case 0: dsp::MakeKaiserWindow(window, n, kBesselWindowBeta); break;
    case 1: dsp::MakeBlackmanWindow(window, n); break;
    case 2: dsp::MakeHannWindow(window, n); break;
    case 3: dsp::MakeHammingWindow(window, n); break;
    case 4: dsp::MakeKaiserWindow(window, n, 10); break;
    case 5: dsp::MakeKaiserWindow(window, n, 20); break;
    case 6: dsp::MakeBlackmanHarrisWindow(window, n); break;
    case 7: dsp::MakeRectangularWindow(window, n); break;
    case 8: dsp::MakeTriangleWindow(window, n); break;
    case 9: dsp::MakeWelchWindow(window, n); break;
    default: dsp::MakeBlackmanWindow(window, n); break;
  }
}

std::vector<std::string> ResolutionEntries(int sampleRate, int n) {
  std::vector<std::string> entries;
  // Each entry halves the one before: 44100 Hz with n = 1024 gives 43.07, 21.53, 10.77, 5.38, 2.69
  // and 1.35 Hz.
  for (int i = 0; i < 6; ++i) entries.push_back(Fixed(sampleRate / (double(1 << i) * std::max(1, n)), 6, 2) + "Hz");
  return entries;
}

int AmpRangeDb(int selection) {
  switch (selection) {
    case 0: return -150;
    case 1: return -100;
    case 2: return -50;
    case 3: return -20;
    case 4: return -10;
    default: return -20;
  }
}

// ---------------------------------------------------------------- engine

CSpectrumEngine::CSpectrumEngine() = default;

bool CSpectrumEngine::Allocate() {
  try {
    // One buffer of four times the largest FFT size serves as scratch, twiddles and factors; the
    // dsp helpers find each part from the current length, so the same m_nN must be used for setup
    // and transform.
    m_fftWorkspace.assign(2 * static_cast<size_t>(kSpectrumArraySize), 0.0);
    m_window.assign(kSpectrumMaxFftSize, 0.0);
    // Twice the largest FFT size, because the high-precision result stores m_nN pairs of real and
    // imaginary values.
    for (std::vector<double>* array : {&m_data1, &m_data2, &m_acc1, &m_acc2, &m_trace2X, &m_trace2Y, &m_smoothMag,
                                       &m_smoothMean})
      array->assign(kSpectrumArraySize, 0.0);
    m_allocated = true;
  } catch (const std::bad_alloc&) {
    // Some arrays may already have grown at this point; the flag keeps the passes away from all of
    // them.
    m_allocated = false;
  }
  return m_allocated;
}

int CSpectrumEngine::BinCount() const {
  if (m_bBandMode) return m_nBandCount;
  return m_bHighPrecision ? m_nN : m_nN / 2;
}

double CSpectrumEngine::BinFrequency(int k) const {
  // The first and last bins lie exactly on the start and stop frequencies, hence m_nN - 1
  // intervals: 10 to 22050 Hz over 1024 bins is a step of about 21.54 Hz.
  if (m_bHighPrecision) return m_dStartFreq + k * (m_dStopFreq - m_dStartFreq) / std::max(1, m_nN - 1);
  // Decimation lowers the effective rate and so narrows the bins: 44100 Hz, N = 1024 and
  // decimation 2 give 21.53 Hz per bin.
  return k * static_cast<double>(m_nSampleRate) / (static_cast<double>(m_nN) * m_nDecimation);
}

void CSpectrumEngine::BinParts(const double* data, int k, double& re, double& im) const {
  if (m_bHighPrecision) {
    re = data[2 * k];
    im = data[2 * k + 1];
  } else if (k == 0) {
    // The half-complex layout keeps the (real) DC term alone in element 0, then bin k's real
    // and imaginary parts in elements 2k-1 and 2k.
    re = data[0];
    im = 0;
  } else {
    re = data[2 * k - 1];
    im = data[2 * k];
  }
}

void CSpectrumEngine::BuildWindow() {
  if (!m_allocated) return;
  // Collect multiplies by the window in every mode, so band mode needs one made of ones; a taper
  // would distort the levels the resonators measure over the block.
  if (m_bBandMode)
    dsp::MakeRectangularWindow(m_window.data(), m_nN);
  else
    BuildSpectrumWindow(m_nWindowType, m_window.data(), m_nN);
}

void CSpectrumEngine::BuildBandFilters(int sampleRate, bool thirdOctave) {
  std::lock_guard lock(m_lock);
  m_nBandCount = thirdOctave ? 30 : 10;
  m_pBandCentres = thirdOctave ? kThirdOctaveCentres : kOctaveCentres;
  const double bandwidth = thirdOctave ? 0.3333333 : 1.0;
  // 0.69315 is ln 2, so c is 2 to the power of half the bandwidth: 1.414 for an octave, 1.122 for
  // a third. The octave around 1000 Hz thus reaches from 707 to 1414 Hz.
  const double c = std::exp(bandwidth * 0.69315 * 0.5);
  const double rate = std::max(1, sampleRate);
  for (int j = 0; j < m_nBandCount; ++j) {
    const double f = m_pBandCentres[j];
    const double upper = c * f, lower = f / c;
    // ShowBandLevels places point 0 here, as the left border of the first band.
    if (j == 0) m_dLowestEdge = lower;
    m_dBandUpper[j] = upper;
    const double t = std::tan(std::numbers::pi * (upper - lower) / rate);
    if (f >= rate / 2 || !(t > 0) || !std::isfinite(t)) {
      // A band at or above half the sample rate has no meaning and its resonator would not be
      // stable: it stays silent.
      m_dBandBeta[j] = m_dBandGamma[j] = m_dBandAlpha[j] = 0;
    } else {
      // For the 1000 Hz octave at 44100 Hz, t is 0.0504, giving beta 0.452, gamma 0.942 and alpha
      // 0.024. A positive t keeps beta below 0.5, which is what makes the recursion in
      // RunBandFilters die away.
      m_dBandBeta[j] = 0.5 * (1 - t) / (1 + t);
      m_dBandGamma[j] = (0.5 + m_dBandBeta[j]) * std::cos(2 * std::numbers::pi * f / rate);
      m_dBandAlpha[j] = (0.5 - m_dBandBeta[j]) / 2;
    }
  }
  // The filter memory was built with the old coefficients and would ring on through the new ones.
  for (auto& channel : m_dBandY1) std::fill(std::begin(channel), std::end(channel), 0.0);
  for (auto& channel : m_dBandY2) std::fill(std::begin(channel), std::end(channel), 0.0);
}

// Works in place: the samples are consumed by the first loop, and the levels overwrite the start
// of the array afterwards. The last two outputs per band and channel stay in the members, so the
// filters carry on from block to block.
void CSpectrumEngine::RunBandFilters(double* data, int count, int channel) {
  double* y1 = m_dBandY1[channel & 1];
  double* y2 = m_dBandY2[channel & 1];
  double energy[30] = {};
  // The difference below looks two samples back, and no input from before the buffer is kept, so
  // filtering starts at index 2.
  for (int i = 2; i < count; ++i) {
    // A difference over two samples cancels a constant offset, so DC does not reach the bands.
    const double d = data[i] - data[i - 2];
    for (int j = 0; j < m_nBandCount; ++j) {
      const double y = 2 * (m_dBandAlpha[j] * d + m_dBandGamma[j] * y1[j] - m_dBandBeta[j] * y2[j]);
      y2[j] = y1[j];
      y1[j] = y;
      energy[j] += y * y;
    }
  }
  // The band's level over the whole block, scaled so that a steady sine reads its amplitude (the
  // last output sample alone jitters with the phase at which the block ends).
  for (int j = 0; j < m_nBandCount; ++j) {
    // A sine of amplitude 1 has a mean square of 0.5, and sqrt(2 * 0.5) gives 1 again. With two
    // samples or fewer nothing was filtered, so the last remembered output stands in and the
    // division by zero is avoided.
    const double amplitude = count > 2 ? std::sqrt(2 * energy[j] / (count - 2)) : std::fabs(y1[j]);
    data[j] = amplitude / m_dFullScale;
  }
}

// Pulls each bin's magnitude towards the mean of its neighbourhood. Real and imaginary parts get
// the same gain, so the phase stays. The prefix sums make the cost per bin independent of the
// neighbourhood's width, and they are taken before any bin is changed.
void CSpectrumEngine::SmoothSpectrum(double* data, int count) {
  const int half = count / 2;
  if (half <= 0) return;
  double* magnitude = m_smoothMag.data();
  double* prefix = m_smoothMean.data();  // prefix sums of the magnitudes, half + 1 entries
  prefix[0] = 0;
  for (int k = 0; k < half; ++k) {
    double re, im;
    BinParts(data, k, re, im);
    magnitude[k] = std::sqrt(re * re + im * im);
    prefix[k + 1] = prefix[k] + magnitude[k];
  }
  for (int k = 0; k < half; ++k) {
    // Up to 12 bins, six below and five above: k = 10 averages bins 4 to 15, while k = 0 has just
    // bins 0 to 5 and divides by 6.
    const int from = std::max(0, k - 6), to = std::min(half - 1, k + 5);
    const double mean = (prefix[to + 1] - prefix[from]) / (to - from + 1);
    // The 0.1 keeps an empty bin from dividing by zero.
    const double gain = mean / (magnitude[k] + 0.1);
    if (k == 0) {
      data[0] = static_cast<float>(data[0] * gain);
    } else {
      data[2 * k - 1] = static_cast<float>(data[2 * k - 1] * gain);
      data[2 * k] = static_cast<float>(data[2 * k] * gain);
    }
  }
}

void CSpectrumEngine::ResetPlaceholders(double level) {
  // Running without a graph is allowed: the passes then still update the accumulators and the THD
  // text.
  if (!m_graph) return;
  const double rate = m_nSampleRate;
  if (m_bBandMode) {
    for (int i = 0; i < m_nBandCount; ++i) m_graph->SetPoint(i, i * rate / (2.0 * m_nBandCount), level);
  } else if (m_bHighPrecision) {
    for (int i = 0; i < m_nN; ++i) m_graph->SetPoint(i, i * (m_dStopFreq - m_dStartFreq) / m_nN, level);
  } else {
    for (int i = 0; i < m_nN / 2; ++i) m_graph->SetPoint(i, i * rate / (2.0 * m_nN), level);
  }
}

bool CSpectrumEngine::Reconfigure(int fftSizeIndex) {
  std::lock_guard lock(m_lock);
  // The upper limit also bounds band mode, where m_nN becomes at most 768000 / 20 = 38400 and fits
  // the window array.
  m_nSampleRate = std::clamp(m_nSampleRate, 1000, 768000);
  m_nDecimation = std::clamp(m_nDecimation, 1, 32);
  m_dStartFreq = 10;
  // Half the rate left after decimation: 44100 Hz with decimation 2 ends at 11025 Hz.
  m_dStopFreq = m_nSampleRate / (2.0 * m_nDecimation);
  if (m_bBandMode) {
    m_nN = m_nSampleRate / 20;
  } else {
    if (fftSizeIndex < 0 || fftSizeIndex >= 12) return false;
    m_nN = kSpectrumFftSizes[fftSizeIndex];
  }
  // Band mode needs one point more than it has bands, since point 0 marks the lowest edge; the
  // third-octave bank takes 31.
  const int points = m_bHighPrecision && !m_bBandMode ? m_nN : m_bBandMode ? m_nBandCount + 1 : m_nN / 2;
  if (m_graph) {
    m_graph->m_bPickByX = false;
    m_graph->Create(points, kGraphControlId, m_graph->m_rcControl, m_bBarGraph ? kGraphDrawBars : kGraphDrawLine,
                    false, false, m_dStartFreq, m_dStopFreq, m_nOffset + m_nAmpRange, m_nOffset);
    m_graph->m_bPickByX = m_bBandMode;
    m_graph->m_nTrace2Count = 0;
  }
  m_nCollected = 0;
  m_nAverageCount = 1;
  m_bTransformed = false;
  m_bSecondTraceFilled = false;
  m_strThd.clear();
  if (m_allocated) {
    // Clearing just the live part spares small sizes from touching the whole arrays; the factor 2
    // covers the pairs of the high-precision result.
    const size_t n2 = 2 * static_cast<size_t>(m_nN);
    for (std::vector<double>* array : {&m_data1, &m_data2, &m_acc1, &m_acc2})
      std::fill_n(array->begin(), std::min(n2, array->size()), 0.0);
    // The window and the FFT tables both depend on m_nN, so they are rebuilt after it is set.
    BuildWindow();
    if (m_nN > 1) dsp::RealFftInit(m_nN, dsp::RealFftTwiddles(m_fftWorkspace.data(), m_nN),
                                   dsp::RealFftFactors(m_fftWorkspace.data(), m_nN));
  }
  ResetPlaceholders(kSilentLevel);
  ApplyRanges();
  return true;
}

void CSpectrumEngine::ApplyRanges() {
  // The bottom comes before the top: offset 0 with range -150 shows -150 to 0 dB.
  if (m_graph) m_graph->SetRanges(m_dStartFreq, m_dStopFreq, m_nOffset + m_nAmpRange, m_nOffset);
}

void CSpectrumEngine::ApplyDisplayMode() {
  std::lock_guard lock(m_lock);
  static constexpr double kDecay[3] = {0, 0.9, 0.99};
  // The clamp keeps an odd mode inside the table. In Slow mode, 0.9 per pass lets a held level
  // sink by about 0.92 dB each time.
  m_dDecay = kDecay[std::clamp(m_nDisplayMode, 0, 2)];
  m_nAverageCount = 1;
  // A new law starts from nothing: held values and sums of the old one would mean something else.
  if (m_allocated) {
    const size_t n2 = std::min<size_t>(2 * static_cast<size_t>(m_nN), m_acc1.size());
    std::fill_n(m_acc1.begin(), n2, 0.0);
    std::fill_n(m_acc2.begin(), n2, 0.0);
  }
  if (!m_graph) return;
  // The graph may have fewer points than m_nN, for example m_nN / 2 with the standard FFT.
  const int count = std::min(m_nN, m_graph->m_nPoints);
  for (int i = 0; i < count; ++i) m_graph->SetPoint(i, i * double(m_nSampleRate) / (2.0 * m_nN), -100);
}

void CSpectrumEngine::Clear() {
  std::lock_guard lock(m_lock);
  // The count is the divisor for the sums in the accumulators, so the two must restart together.
  m_nAverageCount = 1;
  if (m_allocated) {
    std::fill_n(m_acc1.begin(), m_nN, 0.0);
    std::fill_n(m_acc2.begin(), m_nN, 0.0);
  }
  if (m_graph) {
    for (int i = 0; i < m_graph->m_nPoints; ++i)
      m_graph->SetPoint(i, i * double(m_nSampleRate) / (2.0 * m_nN), kSilentLevel);
    if (m_allocated && m_bDualDisplay && m_Channels == SpectrumChannels::Both) {
      for (int i = 0; i < m_nN; ++i) {
        m_trace2X[static_cast<size_t>(i)] = i * double(m_nSampleRate) / (2.0 * m_nN);
        m_trace2Y[static_cast<size_t>(i)] = kSilentLevel;
      }
      // The graph gets raw pointers into the engine's vectors, so these must not be resized while
      // the graph can draw the second trace.
      m_graph->m_pTrace2X = m_trace2X.data();
      m_graph->m_pTrace2Y = m_trace2Y.data();
      m_graph->m_nTrace2Count = m_graph->m_nPoints;
    } else {
      m_graph->m_nTrace2Count = 0;
    }
  }
  // Drops a partly gathered window, so old sound does not mix into the next one.
  m_nCollected = 0;
  DrawDisplay();
}

void CSpectrumEngine::SetHold(bool hold) {
  std::lock_guard lock(m_lock);
  m_nAverageCount = 1;
  if (m_allocated) std::fill_n(m_acc1.begin(), m_nN, 0.0);
  m_bHold = hold;
}

void CSpectrumEngine::DrawDisplay() {
  // Passes call this with the lock already held, which is why the mutex is recursive. The callback
  // runs under the lock as well.
  std::lock_guard lock(m_lock);
  if (m_redraw) m_redraw();
}

void CSpectrumEngine::Analyze(bool collect) {
  // Leaving before Take keeps the feed untouched during a hold, so the first pass after it gets
  // the newest stored block.
  if (!m_allocated || m_bHold) return;
  std::lock_guard lock(m_lock);
  if (collect && m_feed.Take(m_block)) {
    AnalyzeBlock(m_block);
    return;
  }
  DrawDisplay();
}

void CSpectrumEngine::AnalyzeBlock(const SpectrumFeedBlock& block) {
  if (!m_allocated || m_bHold) return;
  std::lock_guard lock(m_lock);
  Collect(block);
  // A window longer than one block is filled over several calls; m_nCollected remembers the
  // position between them.
  if (m_nCollected < m_nN) {
    DrawDisplay();
    return;
  }
  if (m_graph) m_graph->m_strTitle.clear();
  // The transform overwrites the collected samples, so the next block has to start again at index
  // 0.
  m_nCollected = 0;
  Transform();
  if (m_bBandMode)
    ShowBandLevels();
  else
    ShowFftLevels();
  m_bTransformed = true;
  DrawDisplay();
}

void CSpectrumEngine::Collect(const SpectrumFeedBlock& block) {
  const int channels = block.channels;
  if (channels < 1 || block.samples.empty()) return;
  // Integer division makes this true for windows of two seconds or more: at 44100 Hz, 131072
  // samples give 2 and show the notice, 65536 give 1 and do not. AnalyzeBlock clears the title
  // once the window is full.
  if (m_graph && block.sampleRate > 0 &&
      static_cast<int64_t>(m_nN) * m_nDecimation / block.sampleRate >= 2)
    m_graph->m_strTitle = kSamplingTitle;
  const bool stereo = channels >= 2;
  const bool split = stereo && m_bDualDisplay && m_Channels == SpectrumChannels::Both;
  const size_t frames = block.Frames();
  const size_t step = static_cast<size_t>(std::max(1, m_nDecimation));
  const int32_t* s = block.samples.data();
  // Stops when the window is full; the frames left in the block are dropped, not saved for the
  // next window.
  for (size_t f = 0; f < frames && m_nCollected < m_nN; f += step) {
    const double w = m_window[static_cast<size_t>(m_nCollected)];
    const size_t at = static_cast<size_t>(m_nCollected);
    if (stereo) {
      double left = s[f * static_cast<size_t>(channels)];
      const double right = s[f * static_cast<size_t>(channels) + 1];
      if (m_Channels == SpectrumChannels::RightOnly) left = right;
      if (split) {
        m_data1[at] = left * w;
        m_data2[at] = right * w;
      } else {
        // The mean, not the sum, so two full-scale channels still read as full scale.
        const double value = m_Channels == SpectrumChannels::Both ? (left + right) * 0.5 : left;
        m_data1[at] = value * w;
      }
    } else {
      m_data1[at] = s[f] * w;
    }
    ++m_nCollected;
  }
  // Remembers how the data was really gathered, so a display option switched on later cannot show
  // stale contents of m_data2.
  m_bCollectedSplit = split;
}

void CSpectrumEngine::Transform() {
  const bool second = SecondTraceShown();
  double* arrays[2] = {m_data1.data(), second ? m_data2.data() : nullptr};
  for (int t = 0; t < 2; ++t) {
    double* data = arrays[t];
    if (!data) continue;
    if (m_bBandMode) {
      // The trace number selects the filter memory, so left and right do not disturb each other.
      RunBandFilters(data, m_nN, t);
    } else if (m_bHighPrecision) {
      ChirpZTransform(data, m_nN, m_nN, m_dStartFreq, m_dStopFreq, m_nSampleRate);
    } else if (m_nN > 1) {
      double* workspace = m_fftWorkspace.data();
      dsp::RealFftForward(m_nN, data, dsp::RealFftScratch(workspace, m_nN), dsp::RealFftTwiddles(workspace, m_nN),
                          dsp::RealFftFactors(workspace, m_nN));
      if (t == 0 && m_bSmooth) SmoothSpectrum(data, m_nN);
    }
  }
}

bool CSpectrumEngine::SecondTraceShown() const {
  return m_bDualDisplay && m_bStereo && m_Channels == SpectrumChannels::Both && m_bCollectedSplit;
}

void CSpectrumEngine::ShowFftLevels() {
  const int bins = BinCount();
  // In an unnormalised transform a sine of amplitude A peaks at A * N / 2, and a Hann window
  // halves that to A * N / 4; multiplying by 4 / N gives A back, and full scale becomes 1, or 0
  // dB.
  const double scale = 4.0 / (static_cast<double>(m_nN) * m_dFullScale);
  const bool second = SecondTraceShown();
  const double count = m_nAverageCount;
  // The power of a sine is half its squared amplitude, in every display law and both analysers.
  auto level = [this](double v) { return m_bPowerSpectrum ? 10 * std::log10(0.5 * v * v) : 20 * std::log10(v); };
  int peak = 0;
  double best = 0;
  double total = 0;
  for (int t = 0; t < (second ? 2 : 1); ++t) {
    const double* data = t == 0 ? m_data1.data() : m_data2.data();
    double* acc = t == 0 ? m_acc1.data() : m_acc2.data();
    for (int k = 0; k < bins; ++k) {
      double re, im;
      BinParts(data, k, re, im);
      const double m = std::sqrt(re * re + im * im) * scale;
      double v;
      switch (m_nDisplayMode) {
        case 1: {
          const double fresh = m + kHeldFloor;
          // Rises at once and falls slowly: a held 0.5 followed by 0.1 goes to 0.45, then 0.405,
          // until a fresh value is larger.
          acc[k] = fresh > acc[k] ? fresh : acc[k] * m_dDecay;
          v = acc[k];
          break;
        }
        case 2:
          acc[k] += m + kHeldFloor;
          v = acc[k] / count;
          break;
        default: v = m + kFastFloor; break;
      }
      const double frequency = BinFrequency(k);
      if (t == 0) {
        if (m_graph) m_graph->SetPoint(k, frequency, level(v));
        m_smoothMag[static_cast<size_t>(k)] = v;  // kept for the THD below
        total += v * v;
      } else {
        m_trace2X[static_cast<size_t>(k)] = frequency;
        m_trace2Y[static_cast<size_t>(k)] = level(v);
      }
      // The last bin sits at the top of the band, where the window's leakage gathers: it is no
      // candidate in any law.
      if (k < bins - 1 && v >= best) {
        best = v;
        peak = k;
      }
    }
  }
  if (m_graph) {
    m_graph->m_nPeakPoint = m_bShowPeak ? peak : -1;
    if (second) {
      m_graph->m_pTrace2X = m_trace2X.data();
      m_graph->m_pTrace2Y = m_trace2Y.data();
      m_graph->m_nTrace2Count = bins;
      m_bSecondTraceFilled = true;
    } else {
      m_graph->m_nTrace2Count = 0;
    }
  }
  m_strThd.clear();
  if (m_bShowThd && m_bShowPeak && total > 0) {
    // The peak's skirt is left out with it: N = 1024 gives w = 4, so nine bins are excluded; sizes
    // below 256 still leave out one on either side.
    const int w = std::max(1, m_nN / 256);
    double harmonics = 0;
    for (int k = 0; k < bins; ++k) {
      if (k >= peak - w && k <= peak + w) continue;
      const double v = m_smoothMag[static_cast<size_t>(k)];
      harmonics += v * v;
    }
    // Everything outside the skirt counts, noise included, relative to the whole: a remainder of
    // 0.0001 of the total power reads 1%.
    const double thd = 100 * std::sqrt(harmonics) / std::sqrt(total);
    m_strThd = "THD=" + Fixed(thd, 8, thd > 1 ? 3 : 4) + "%";
  }
  // Raised after both traces have divided by the same count; it starts at 1, so the first pass
  // shows its own value.
  if (m_nDisplayMode == 2) ++m_nAverageCount;
}

void CSpectrumEngine::ShowBandLevels() {
  const bool second = SecondTraceShown();
  const double count = m_nAverageCount;
  // Band i is drawn at point i + 1 on its upper edge, so this extra point gives the first band its
  // lower border.
  if (m_graph) m_graph->SetPoint(0, m_dLowestEdge, kSilentLevel);
  for (int t = 0; t < (second ? 2 : 1); ++t) {
    const double* bands = t == 0 ? m_data1.data() : m_data2.data();
    double* acc = t == 0 ? m_acc1.data() : m_acc2.data();
    if (t == 1) {
      m_trace2X[0] = m_dLowestEdge;
      m_trace2Y[0] = kSilentLevel;
    }
    for (int i = 0; i < m_nBandCount; ++i) {
      const double b = bands[i];
      double v;
      switch (m_nDisplayMode) {
        case 1:
          acc[i] = acc[i] < b ? b : acc[i] * m_dDecay;
          v = acc[i];
          break;
        case 2:
          acc[i] += b;
          v = acc[i] / count;
          break;
        default: v = b; break;
      }
      // The floor holds silence at -240 dB instead of minus infinity; it is added here and not to
      // the accumulators, so it does not build up.
      const double level = 20 * std::log10(v + kBandFloor);
      if (t == 0) {
        if (m_graph) m_graph->SetPoint(i + 1, m_dBandUpper[i], level);
      } else {
        m_trace2X[static_cast<size_t>(i) + 1] = m_dBandUpper[i];
        m_trace2Y[static_cast<size_t>(i) + 1] = level;
      }
    }
  }
  if (m_graph) {
    // No peak is sought among bands; point 0 (the lowest edge at -200 dB) would only mislead.
    m_graph->m_nPeakPoint = -1;
    if (second) {
      m_graph->m_pTrace2X = m_trace2X.data();
      m_graph->m_pTrace2Y = m_trace2Y.data();
      m_graph->m_nTrace2Count = m_nBandCount + 1;
      m_bSecondTraceFilled = true;
    } else {
      m_graph->m_nTrace2Count = 0;
    }
  }
  m_strThd.clear();
  if (m_nDisplayMode == 2) ++m_nAverageCount;
}
