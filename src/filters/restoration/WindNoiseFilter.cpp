#include "filters/restoration/WindNoiseFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/NumericalToolkit.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "platform/Tick.h"
#include "wave/WaveBuffer.h"

namespace {

// Third-octave centres in Hz (62, 320, 640 and 1300 where the standard series has 63, 315, 630
// and 1250).
constexpr double kCentres[CWindNoiseFilter::kMaxBands] = {
    25,  31.5, 40,   50,   62,   80,   100,  125,  160,  200,  250,  320,   400,   500,   640,
    800, 1000, 1300, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
constexpr double kBandOctaves = 0.33333333333;
constexpr double kSmootherHz = 5.0;
// Added to every sample so that silence never feeds exact zeros to the sections.
constexpr double kOffset = 0.00001;
constexpr double kUpdateSeconds = 0.01;
// The section frequency is kept below 0.49 fs, and its upper band edge too (2^(1/6) f).
constexpr double kMaxSectionFraction = 0.49;
constexpr double kSixthOctave = 1.1224620483093730;  // e^0.1155134475
constexpr double kSectionOctaves = 0.3333;
constexpr uint32_t kReportIntervalMs = 50;
// Fine analysis: about 0.19 s of signal (8192 frames at 44.1 kHz), up to 1 kHz, smoothed over
// updates with this weight for the newest.
constexpr double kAnalysisSeconds = 0.186;
constexpr double kAnalysisHz = 1000.0;
constexpr double kSpectrumSmoothing = 0.3;
// A band is aperiodic when the geometric mean of its fine spectrum over an octave around its
// centre is at least this fraction of the arithmetic mean (noise gives about 0.6 after the
// smoothing, harmonic lines far less), and incoherent when the squared coherence of the channels
// there is below kIncoherent (a programme component as strong as the wind there keeps it above).
constexpr double kAperiodic = 0.4;
constexpr double kIncoherent = 0.1;
constexpr int kMinBandBins = 3;
// Wind is sustained: over the last kSustainSeconds a band must have been found wind-like in at
// least half the updates, and its least level at least kSteady of its most (a band ringing out in
// a pause only decays, by far more than wind wavers); that least level is the band's wind level.
constexpr double kSustainSeconds = 0.2;
constexpr double kSteady = 0.2;
// Levels below this (about -140 dB) are silence: no programme to measure the wind against.
constexpr double kQuiet = 1e-7;
// Wind is low-passed: per unit of bandwidth no band holds more of it than kRise times the most the
// lowest kLowestBands bands (25 to 40 Hz, where programme hardly reaches) hold. Speech and notes
// peak well above them.
constexpr int kLowestBands = 3;
constexpr double kRise = 2.0;
// What a wind band holds now counts as wind up to kWindSwing times its wind level (wind wavers
// about that much over the sustain time); the rest is programme rising over the wind.
constexpr double kWindSwing = 3.0;
// The gust level follows the lowest bands up at once and down with this time constant; the wind
// still blows while they hold more than kStillBlowing of it.
constexpr double kGustSeconds = 1.0;
constexpr double kStillBlowing = 0.35;
// The fast level (per band) that weighs wind against programme at each update.
constexpr double kFastHz = 50.0;
// The sections' gains follow the band gains with these time constants, and a gain this close to
// unity is unity (the band then passes exactly).
constexpr double kAttackSeconds = 0.005;
constexpr double kReleaseSeconds = 0.005;
constexpr double kUnity = 0.9995;
// The look-ahead: about as long as the detector takes to hear a gust steady. A gust's onset is
// where the lowest bands stand above this share of what they hold when it is heard.
constexpr double kLookAheadSeconds = 0.3;
constexpr double kOnsetShare = 0.2;
// The lowest band is everything under a zero-phase low-pass (the forward and backward halves each
// two one-pole sections at kLowestBandHz, half amplitude near 38 Hz): lowering it leaves the phase
// of what lies above alone. Its backward half starts this many time constants beyond its block.
constexpr double kLowestBandHz = 60.0;
constexpr double kLowWarmUpTimes = 15.0;
// The lowest band's fine power up to kLowestTopHz against that of the voice band (kVoiceLowHz to
// kVoiceHighHz): wind holds about as much under 35 Hz as there (a gust on speech more than 0.3 of
// it), a voice's or a note's own low end far less. Lowered only after kLowestRunUpdates updates in a
// row have found it so.
constexpr double kLowestShare = 0.3;
constexpr int kLowestRunUpdates = 5;
constexpr double kLowestTopHz = 35.0, kVoiceLowHz = 80.0, kVoiceHighHz = 200.0;

}  // namespace

CWindNoiseFilter::CWindNoiseFilter() {
  SetIdentity(kFilterType, "WindNoise", "Wind Noise Filter");
  SetDefaultParams({100, 0, 10});
  m_gain.fill(1.0);
}

int CWindNoiseFilter::DelayFor(int fs) { return std::max(1, static_cast<int>(std::lround(kLookAheadSeconds * fs))); }

int CWindNoiseFilter::BandCountFor(int fs) {
  if (fs >= 36000) return 30;
  if (fs >= 25000) return 28;
  if (fs >= 18000) return 25;
  if (fs >= 13000) return 24;
  return 23;
}

void CWindNoiseFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 10, 500);
  m_nParam[1] = std::clamp(m_nParam[1], 0, 1);
  m_nParam[2] = std::clamp(m_nParam[2], 1, 100);
}

void CWindNoiseFilter::SetCurve(double* values, double* /*a*/, double* /*b*/, double* /*c*/, int count) {
  if (!values) return;
  const int n = std::min(count, kGainCount);
  // Tenths of a decibel; a hostile value cannot push a gain outside what the sections can hold.
  for (int i = 0; i < n; ++i) {
    const double tenths = std::clamp(std::trunc(values[i]), -200.0, 0.0);
    m_gain[i] = std::pow(10.0, tenths / 200.0);
  }
  m_bParamsChanged = 1;
}

void CWindNoiseFilter::GetCurve(double* values, double* /*a*/, double* /*b*/, double* /*c*/, int* countOut) {
  if (values)
    for (int i = 0; i < kGainCount; ++i) values[i] = std::trunc(200.0 * std::log10(m_gain[i]));
  if (countOut) *countOut = kGainCount;
}

int CWindNoiseFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_fs = in->GetSampleRate() > 0 ? in->GetSampleRate() : 44100;
  m_nBands = BandCountFor(m_fs);
  for (int b = 0; b < kMaxBands; ++b) {
    Band& band = m_bands[b];
    band = Band{};
    if (b < m_nBands)
      dsp::ComputeBandCoefficientsOctaves(band.gamma, band.alpha, kCentres[b], m_fs, kBandOctaves, band.beta);
  }
  m_smoother = dsp::DesignOnePoleLowpass(kSmootherHz, m_fs);
  m_fastSmoother = dsp::DesignOnePoleLowpass(kFastHz, m_fs);
  m_s1 = m_s2 = 0;
  for (Section& s : m_sections) {
    for (int c = 0; c < 2; ++c) s.x1[c] = s.x2[c] = s.y1[c] = s.y2[c] = 0;
  }
  m_dUpdateCounter = 0;
  for (int b = 0; b < kLowBands; ++b) m_applied[b] = m_gain[b];
  m_attackShare = 1.0 - std::exp(-1.0 / (kAttackSeconds * m_fs));
  m_releaseShare = 1.0 - std::exp(-1.0 / (kReleaseSeconds * m_fs));
  ComputeSections();
  m_nLastReport = 0;
  m_nWindCount = 0;
  m_nChannels = in->GetChannels() == 2 ? 2 : 1;
  m_nFft = 1024;
  while (m_nFft < kAnalysisSeconds * m_fs) m_nFft *= 2;
  m_fft.Resize(m_nFft);
  m_window.resize(static_cast<size_t>(m_nFft));
  for (int i = 0; i < m_nFft; ++i) m_window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / m_nFft);
  m_nBins = std::min(m_nFft / 2, static_cast<int>(kAnalysisHz * m_nFft / m_fs) + 1);
  for (int c = 0; c < 2; ++c) {
    m_history[c].assign(static_cast<size_t>(m_nFft), 0.0);
    m_work[c].assign(static_cast<size_t>(m_nFft), 0.0);
    m_power[c].assign(static_cast<size_t>(m_nBins), 0.0);
  }
  m_crossRe.assign(static_cast<size_t>(m_nBins), 0.0);
  m_crossIm.assign(static_cast<size_t>(m_nBins), 0.0);
  m_nFrames = 0;
  m_windLike.fill(false);
  const size_t sustain = static_cast<size_t>(std::max(1.0, std::round(kSustainSeconds / kUpdateSeconds)));
  for (auto& ring : m_sustain) ring.assign(sustain, 0.0);
  m_nUpdates = 0;
  m_dGustLevel = 0;
  m_dGustDecay = std::exp(-kUpdateSeconds / kGustSeconds);
  m_nDelay = DelayFor(m_fs);
  m_delayLine.assign(static_cast<size_t>(m_nDelay) * m_nChannels, 0);
  // One decision an update, kept from the delayed frame's update to the newest.
  m_nUpdatePeriod = static_cast<int>(kUpdateSeconds * m_fs) + 1;
  m_nDecisionSlots = m_nDelay / m_nUpdatePeriod + 2;
  m_decisions.assign(static_cast<size_t>(m_nDecisionSlots) * kLowBands, 1.0);
  for (int i = 0; i < m_nDecisionSlots; ++i)
    std::copy(m_gain.begin(), m_gain.begin() + kLowBands, m_decisions.begin() + static_cast<ptrdiff_t>(i) * kLowBands);
  m_slotLowest.assign(static_cast<size_t>(m_nDecisionSlots), 0.0);
  m_slotDecision.assign(static_cast<size_t>(m_nDecisionSlots), Decision::kUnheard);
  m_slotLowestGain.assign(static_cast<size_t>(m_nDecisionSlots), kMaxGain);
  m_nLowestRun = 0;
  m_nDecisions = 0;
  // The lowest band: a zero-phase low-pass (two one-pole sections forward, two backward) worked
  // out a block at a time, as far ahead as the delay line holds less the warm-up.
  m_dLowShare = 1.0 - std::exp(-2.0 * std::numbers::pi * kLowestBandHz / m_fs);
  m_nLowWarmUp = std::min(
      m_nDelay / 2, static_cast<int>(std::ceil(kLowWarmUpTimes / (2.0 * std::numbers::pi * kLowestBandHz) * m_fs)));
  m_nLowBlock = std::max(1, m_nDelay - m_nLowWarmUp);
  m_nLowBlockStart = -static_cast<int64_t>(m_nLowBlock);
  m_lowForward.assign(static_cast<size_t>(m_nDelay) * m_nChannels, 0.0);
  m_lowBand.assign(static_cast<size_t>(m_nLowBlock) * m_nChannels, 0.0);
  for (auto& state : m_lowState) state[0] = state[1] = kOffset;
  m_tail.clear();
  m_nTailPos = 0;
  m_bTailMade = false;
  m_nFinishState = 0;
  g_Clipped = 0;
  m_bParamsChanged = 1;
  return 1;
}

int CWindNoiseFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  if (!m_bTailMade) {
    m_bTailMade = true;
    // The frames still in the delay line (all of a run shorter than it), through the sections
    // while the detector hears silence.
    const int channels = m_nChannels;
    const double fullScale = g_FullScaleMax.load();
    m_tail.reserve(static_cast<size_t>(std::min<int64_t>(m_nFrames, m_nDelay)) * channels);
    int32_t y[2];
    // The meter counts wind in the recording, not in the silence after it.
    const int windCount = m_nWindCount;
    for (int n = 0; n < m_nDelay && !m_delayLine.empty(); ++n) {
      if (Step(nullptr, channels, fullScale, y)) m_tail.insert(m_tail.end(), y, y + channels);
    }
    m_nWindCount = windCount;
  }
  bool refused = false;
  const size_t before = m_nTailPos;
  while (m_nTailPos < m_tail.size() && out) {
    if (out->WriteSample(m_tail[m_nTailPos]) != 1) {
      refused = true;
      break;
    }
    ++m_nTailPos;
  }
  // A chain's link takes one block at a time: the caller passes it on and calls again while the
  // writes make progress.
  const bool link = out && out->m_nOpenMode == WAVEBUF_READ;
  if (refused && link && m_nTailPos > before) {
    m_nFinishState = kFinishAgain;
    return 0;
  }
  m_nFinishState = kFinishDone;
  m_tail = {};
  return refused ? 0 : 1;
}

void CWindNoiseFilter::AnalyseLowBands() {
  const int n = m_nFft;
  const size_t at = static_cast<size_t>(m_nFrames % n);  // the oldest frame
  for (int c = 0; c < m_nChannels; ++c) {
    std::vector<double>& w = m_work[c];
    const std::vector<double>& h = m_history[c];
    for (int i = 0; i < n; ++i) w[i] = h[(at + i) % n] * m_window[i];
    m_fft.Forward(w.data());
  }
  auto bin = [&](int c, int k, double& re, double& im) {
    re = m_work[c][2 * k - 1];
    im = m_work[c][2 * k];
  };
  for (int k = 1; k < m_nBins; ++k) {
    double lr, li, rr = 0, ri = 0;
    bin(0, k, lr, li);
    if (m_nChannels == 2) bin(1, k, rr, ri);
    const double pl = lr * lr + li * li, pr = rr * rr + ri * ri;
    m_power[0][k] += (pl - m_power[0][k]) * kSpectrumSmoothing;
    m_power[1][k] += (pr - m_power[1][k]) * kSpectrumSmoothing;
    m_crossRe[k] += (lr * rr + li * ri - m_crossRe[k]) * kSpectrumSmoothing;
    m_crossIm[k] += (li * rr - lr * ri - m_crossIm[k]) * kSpectrumSmoothing;
  }
  const double hzPerBin = static_cast<double>(m_fs) / n;
  {
    double low = 0, voice = 0;
    for (int k = 1; k < m_nBins; ++k) {
      const double hz = k * hzPerBin, p = m_power[0][k] + m_power[1][k] + 2 * m_crossRe[k];
      if (hz <= kLowestTopHz) low += p;
      if (hz >= kVoiceLowHz && hz <= kVoiceHighHz) voice += p;
    }
    m_dLowestShare = low / std::max(voice, 1e-30);
  }
  for (int b = 0; b < kLowBands; ++b) {
    int lo = static_cast<int>(std::floor(kCentres[b] / std::numbers::sqrt2 / hzPerBin));
    int hi = static_cast<int>(std::ceil(kCentres[b] * std::numbers::sqrt2 / hzPerBin));
    while (hi - lo + 1 < kMinBandBins) {
      --lo;
      ++hi;
    }
    lo = std::max(lo, 1);
    hi = std::min(hi, m_nBins - 1);
    if (hi - lo + 1 < kMinBandBins) {
      m_windLike[b] = false;
      continue;
    }
    // Aperiodic: flat fine spectrum (of the channels' sum: the programme as the detector hears it).
    double logSum = 0, sum = 0, xx = 0, yy = 0, xyRe = 0, xyIm = 0;
    for (int k = lo; k <= hi; ++k) {
      const double p = m_power[0][k] + m_power[1][k] + 2 * m_crossRe[k] + 1e-12;
      logSum += std::log(std::max(p, 1e-12));
      sum += p;
      xx += m_power[0][k];
      yy += m_power[1][k];
      xyRe += m_crossRe[k];
      xyIm += m_crossIm[k];
    }
    const int count = hi - lo + 1;
    const double flatness = std::exp(logSum / count) / (sum / count);
    bool windLike = flatness >= kAperiodic;
    if (m_nChannels == 2 && xx > 0 && yy > 0)
      windLike = windLike && (xyRe * xyRe + xyIm * xyIm) / (xx * yy) < kIncoherent;
    m_windLike[b] = windLike;
  }
}

void CWindNoiseFilter::UpdateGains() {
  AnalyseLowBands();
  // Levels per unit of bandwidth: a third-octave band's width grows with its centre, so a band's
  // level alone would weigh wind in the narrow low bands against programme in bands tens of times
  // wider. The programme's density is the mean over the bands above the low ones, which wind
  // hardly reaches.
  auto density = [](double level, int band) { return level * std::sqrt(1000.0 / kCentres[band]); };
  double mean = 0;
  for (int b = kLowBands; b < m_nBands; ++b) mean += density(m_bands[b].level, b);
  mean /= std::max(1, m_nBands - kLowBands);
  mean = std::max(mean, kQuiet);

  // A syllable, a plosive's thump or a note comes and goes within the sustain time.
  const size_t slot = static_cast<size_t>(m_nUpdates++ % m_sustain[0].size());
  double windLevel[kLowBands];
  for (int b = 0; b < kLowBands; ++b) {
    // The sign carries whether the update found the band wind-like.
    m_sustain[b][slot] = m_windLike[b] ? m_bands[b].level : -m_bands[b].level;
    double least = 1e300, most = 0;
    size_t windLikeCount = 0;
    for (double v : m_sustain[b]) {
      least = std::min(least, std::fabs(v));
      most = std::max(most, std::fabs(v));
      windLikeCount += v > 0 ? 1 : 0;
    }
    const bool mostlyWindLike = 2 * windLikeCount >= m_sustain[b].size();
    windLevel[b] = mostlyWindLike && least >= kSteady * most ? least : 0.0;
  }
  double lowest = 0;
  // The lowest bands' own level: they are too narrow for their wind to look steady over the sustain
  // time, and programme hardly reaches them.
  for (int b = 0; b < kLowestBands; ++b) lowest = std::max(lowest, density(m_bands[b].level, b));
  // A band holds wind where the wind's density stands T times above the programme's and no higher
  // than the lowest bands' (wind falls with frequency).
  bool holdsWind[kLowBands];
  int windy = 0;
  for (int b = 0; b < kLowBands; ++b) {
    const double d = density(windLevel[b], b);
    holdsWind[b] = d / mean > m_dThreshold && d <= kRise * lowest;
    if (holdsWind[b]) ++windy;
  }
  // Lowering the low bands costs the programme there (the fundamentals of a voice, the bass); it
  // pays only while the wind is louder than the programme. The programme is what the other bands
  // hold now and what rises over the wind in the wind bands.
  double windPower = 0, programmePower = 0;
  for (int b = 0; b < m_nBands; ++b) {
    const double now = m_bands[b].now * m_bands[b].now;
    if (b < kLowBands && holdsWind[b]) {
      const double wind = std::min(now, kWindSwing * kWindSwing * windLevel[b] * windLevel[b]);
      windPower += wind;
      programmePower += now - wind;
    } else if (b >= kLowBands || !m_windLike[b]) {
      // A wind-like low band that does not hold wind yet is not programme either.
      programmePower += now;
    }
  }
  // The wind blows now while the lowest bands, which programme hardly reaches, stay near the level
  // the gust gave them: when it stops they fall at once, and the programme that follows is let
  // through even where the slower measures still remember the gust.
  double lowestNow = 0;
  for (int b = 0; b < kLowestBands; ++b) lowestNow = std::max(lowestNow, density(m_bands[b].now, b));
  m_dGustLevel = std::max(lowestNow, m_dGustLevel * m_dGustDecay);
  const bool blowing = lowestNow > kStillBlowing * m_dGustLevel;
  const bool heard = windy >= kWindyBandsForWind;
  const bool wind = heard && windPower > programmePower && blowing;
  if (wind) {
    for (int b = 0; b < kLowBands; ++b) {
      // The wind in the band now against the programme in it, or, where the band holds less, the
      // programme's density in the bands above: a band counts as windy above T times that, and
      // is brought down to T times it, times F.
      const double now = m_bands[b].now;
      const double wind = std::min(now, kWindSwing * windLevel[b]);
      const double programme = std::sqrt(std::max(0.0, now * now - wind * wind));
      const double ratio = density(wind, b) / std::max(mean, density(programme, b));
      m_gain[b] = holdsWind[b] && ratio > m_dThreshold
                      ? std::clamp(m_dThreshold / ratio * m_dAttenuation, kMinGain, kMaxGain)
                      : kMaxGain;
    }
    ++m_nWindCount;
  } else {
    // The sections' own release smooths the return.
    m_gain.fill(kMaxGain);
  }
  // The lowest band on its own: programme hardly reaches under it, so it is lowered whenever it
  // holds wind-like content above the programme's density and the share of it against the voice
  // band (kLowestShare) says it is not a voice's or a note's own low end. A run of such updates
  // (kLowestRunUpdates) is needed, so a thump passes; the run is then lowered from its start.
  double lowestGain = kMaxGain;
  const double lowestRatio = density(m_bands[0].now, 0) / mean;
  if (m_windLike[0] && lowestRatio > m_dThreshold && m_dLowestShare > kLowestShare)
    lowestGain = std::clamp(m_dThreshold / lowestRatio * m_dAttenuation, kMinGain, kMaxGain);
  m_nLowestRun = lowestGain < kMaxGain ? m_nLowestRun + 1 : 0;
  PushDecision(wind ? Decision::kWind : heard ? Decision::kHeard : Decision::kUnheard, lowestNow, lowestGain);
}

void CWindNoiseFilter::PushDecision(Decision decision, double lowestNow, double lowestGain) {
  const int64_t k = m_nDecisions++;
  auto slot = [this](int64_t j) { return static_cast<size_t>(j % m_nDecisionSlots); };
  std::copy(m_gain.begin(), m_gain.begin() + kLowBands,
            m_decisions.begin() + static_cast<ptrdiff_t>(slot(k) * kLowBands));
  m_slotLowest[slot(k)] = lowestNow;
  m_slotDecision[slot(k)] = decision;
  m_slotLowestGain[slot(k)] = lowestGain;
  // The oldest update whose frames have not all left the delay line.
  const int64_t oldest = std::max<int64_t>(0, (m_nFrames - m_nDelay) / m_nUpdatePeriod);
  if (m_nLowestRun >= kLowestRunUpdates) {
    for (int64_t j = k; j >= oldest && j > k - m_nDecisionSlots && j > k - m_nLowestRun; --j) {
      double& g = m_decisions[slot(j) * kLowBands];
      g = std::min(g, m_slotLowestGain[slot(j)]);
    }
  }
  if (decision != Decision::kWind) return;
  // The gust was heard late: the updates before this one that had not heard it yet, back to where
  // the lowest bands rose to it, are lowered with it, as far as their frames are still in the delay
  // line. An update that heard the wind but let the programme through keeps its decision.
  const double onset = kOnsetShare * lowestNow;
  for (int64_t j = k - 1; j >= oldest && j > k - m_nDecisionSlots; --j) {
    const size_t s = slot(j);
    if (m_slotDecision[s] != Decision::kUnheard || m_slotLowest[s] <= onset) break;
    double* g = m_decisions.data() + s * kLowBands;
    for (int b = 0; b < kLowBands; ++b) g[b] = std::min(g[b], m_gain[b]);
  }
}

void CWindNoiseFilter::ComputeSections() {
  const double limit = kMaxSectionFraction * m_fs;
  for (int b = 0; b < kLowBands; ++b) {
    Section& s = m_sections[b];
    // A band whose upper edge would pass 0.49 fs has no section (the highest bands at 8 kHz).
    s.active = kSixthOctave * std::min(kCentres[b], limit) <= limit;
    const double w0 = 2.0 * std::numbers::pi * std::min(kCentres[b], limit) / m_fs;
    // Second-order allpass whose phase turns through -pi at the centre over a third of an octave:
    // half the input minus it is the band, half the input plus it the rest.
    const double width = w0 * (std::exp2(kSectionOctaves / 2) - std::exp2(-kSectionOctaves / 2));
    const double t = std::tan(std::min(width, 3.0) / 2.0);
    s.k2 = (1.0 - t) / (1.0 + t);
    s.k1 = -std::cos(w0) * (1.0 + s.k2);
  }
}

void CWindNoiseFilter::MakeLowBlock(int64_t from) {
  // The backward half runs from the block's end plus a warm-up (in which its start from rest dies
  // away) down to the block's first frame, over the forward half the delay line holds.
  const int channels = m_nChannels;
  const int64_t last = from + m_nLowBlock + m_nLowWarmUp - 1;
  for (int c = 0; c < channels; ++c) {
    double b1 = m_lowForward[static_cast<size_t>(last % m_nDelay) * channels + c], b2 = b1;
    for (int64_t j = last; j >= from; --j) {
      b1 += m_dLowShare * (m_lowForward[static_cast<size_t>(j % m_nDelay) * channels + c] - b1);
      b2 += m_dLowShare * (b1 - b2);
      if (j < from + m_nLowBlock) m_lowBand[static_cast<size_t>(j - from) * channels + c] = b2 - kOffset;
    }
  }
  m_nLowBlockStart = from;
}

bool CWindNoiseFilter::Step(const int32_t* x, int channels, double fullScale, int32_t* y) {
  static constexpr int32_t kSilence[2] = {0, 0};
  if (!x) x = kSilence;
  const double s =
      channels == 1 ? (x[0] + kOffset) / fullScale : ((x[0] + kOffset) + (x[1] + kOffset)) / 2.0 / fullScale;
  for (int b = 0; b < m_nBands; ++b) {
    Band& band = m_bands[b];
    const double v = 2.0 * (band.alpha * (s - m_s2) + band.gamma * band.y1 - band.beta * band.y2);
    band.y2 = band.y1;
    band.y1 = v;
    band.level = dsp::RunOnePoleLowpass(std::fabs(v), m_smoother, band.w1);
    band.now = dsp::RunOnePoleLowpass(std::fabs(v), m_fastSmoother, band.f1);
  }
  m_s2 = m_s1;
  m_s1 = s;
  for (int c = 0; c < channels; ++c)
    m_history[c][static_cast<size_t>(m_nFrames % m_nFft)] = (x[c] + kOffset) / fullScale;

  if (m_dUpdateCounter > 0) {
    m_dUpdateCounter -= 1;
  } else {
    m_dUpdateCounter = static_cast<int>(kUpdateSeconds * m_fs);
    UpdateGains();
  }

  // The frame that leaves the delay line, and the input frame in its place; beside it the forward
  // half of the lowest band's low-pass.
  const size_t at = static_cast<size_t>(m_nFrames % m_nDelay) * channels;
  int32_t* held = m_delayLine.data() + at;
  const bool ready = m_nFrames >= m_nDelay;
  const int64_t m = m_nFrames - m_nDelay;  // the frame that leaves
  if (ready && m >= m_nLowBlockStart + m_nLowBlock) MakeLowBlock(m);
  int32_t delayed[2] = {held[0], channels == 2 ? held[1] : 0};
  for (int c = 0; c < channels; ++c) {
    held[c] = x[c];
    m_lowState[c][0] += m_dLowShare * (x[c] + kOffset - m_lowState[c][0]);
    m_lowState[c][1] += m_dLowShare * (m_lowState[c][0] - m_lowState[c][1]);
    m_lowForward[at + c] = m_lowState[c][1];
  }
  ++m_nFrames;
  if (!ready) return false;
  const double* low = m_lowBand.data() + static_cast<size_t>(m - m_nLowBlockStart) * channels;
  const double* target =
      m_decisions.data() +
      static_cast<size_t>((m_nFrames - 1 - m_nDelay) / m_nUpdatePeriod % m_nDecisionSlots) * kLowBands;

  // The sections follow the band gains sample by sample: their filters never change, so a gain
  // that moves does not disturb what they hold, and a band at unity passes its input as it is.
  for (int b = 0; b < kLowBands; ++b) {
    double& g = m_applied[b];
    g += (target[b] - g) * (target[b] > g ? m_releaseShare : m_attackShare);
    if (g > kUnity) g = 1.0;
  }

  for (int c = 0; c < channels; ++c) {
    double u = delayed[c];
    for (int k = 0; k < kLowBands; ++k) {
      if (k == 0) {
        // The lowest band reaches down to 0 Hz: wind blows below 25 Hz as hard as at it, and
        // programme hardly reaches there.
        if (m_applied[k] < 1.0) u -= (1.0 - m_applied[k]) * low[c];
        continue;
      }
      Section& sec = m_sections[k];
      if (!sec.active) continue;
      // The offset keeps the allpass out of denormals in silence; it passes the allpass as it
      // is and so leaves the band.
      const double in = u + kOffset;
      const double ap = sec.k2 * in + sec.k1 * sec.x1[c] + sec.x2[c] - sec.k1 * sec.y1[c] - sec.k2 * sec.y2[c];
      sec.x2[c] = sec.x1[c];
      sec.x1[c] = in;
      sec.y2[c] = sec.y1[c];
      sec.y1[c] = ap;
      if (m_applied[k] < 1.0) u -= (1.0 - m_applied[k]) * 0.5 * (in - ap);
    }
    const bool leftAlone = channels == 2 && ((c == 0 && m_bRightOnly) || (c == 1 && m_bLeftOnly));
    y[c] = delayed[c];
    if (!m_bBypass && !leftAlone) y[c] = dsp::TruncToInt32(m_bKeepResidue ? delayed[c] - u : u);
  }
  return true;
}

int CWindNoiseFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    ClampParams();
    m_dThreshold = m_nParam[0] / 100.0;
    m_dAttenuation = 1.0 - m_nParam[2] / 100.0;
    m_bParamsChanged = 0;
  }
  // A run that was never started has no delay line yet.
  if (m_delayLine.empty() && !Start(in, out)) return 0;
  const int channels = m_nChannels;
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  const int64_t frames = end > x ? (end - x) / channels : 0;
  const double fullScale = g_FullScaleMax.load();

  int32_t y[2];
  for (int64_t n = 0; n < frames; ++n, x += channels) {
    if (!Step(x, channels, fullScale, y)) continue;
    for (int c = 0; c < channels; ++c)
      if (!out->WriteSample(y[c])) return 0;
  }

  if (CanReport()) {
    const uint32_t now = platform::GetTickCount();
    if (now - m_nLastReport > kReportIntervalMs) {
      m_nLastMeter = static_cast<int>(m_nWindCount * 10.0);
      m_pDialog->SendDlgItemMessage(kMeterControlId, PBM_SETPOS, m_nLastMeter);
      m_pDialog->UpdateData(false);
      m_nWindCount = 0;
      m_nLastReport = now;
    }
  }
  platform::PumpMessages();
  return 1;
}
