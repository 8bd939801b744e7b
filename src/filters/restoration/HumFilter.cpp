#include "filters/restoration/HumFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <new>

#include "dsp/NumericalToolkit.h"
#include "dsp/WindowFunctions.h"
#include "filters/framework/ReadAhead.h"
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
// The head is measured in pieces: each must hold this many periods of the fundamental and last
// this long, to tell its harmonics and the tones near them apart, and there are at most this many
// of them, at least three.
constexpr double kMinPeriodsPerPiece = 4.0;
constexpr double kMinPieceSeconds = 0.1;
constexpr int kMaxPieces = 9;
constexpr int kMinPieces = 3;
// Two neighbouring pieces start a steady tone when their levels are within this ratio; a further
// piece joins it when it lies within this share of the tone's level of where the tone would be.
constexpr double kSteadyLevelRatio = 1.25;
constexpr double kPieceAgreement = 0.25;
// Pieces of the hum alone lie this close to the tone fitted to them.
constexpr double kPieceFit = 0.02;
// Phase noise below this (radians squared) is not told apart: no harmonic outweighs the rest by
// more than this allows.
constexpr double kPhaseNoiseFloor = 1e-8;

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
  m_head.clear();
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
    m_harmonic[made] = h;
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
  m_block.clear();
  if (!m_bPrimed && m_head.empty() && frames > 0) PrimeFromAhead(in, x, frames);
  if (m_bPrimed) {
    Filter(x, frames, m_block);
  } else {
    // The source cannot be read ahead (a link between filters, live input): the head is held back
    // until it is a second long (Finish takes a shorter one).
    m_head.insert(m_head.end(), x, x + frames * m_nChannels);
    const auto headFrames = static_cast<int64_t>(m_head.size()) / m_nChannels;
    if (headFrames < HeadTarget()) {
      platform::PumpMessages();
      return 1;
    }
    Prime(m_head.data(), headFrames);
    Filter(m_head.data(), headFrames, m_block);
    m_head.clear();
    m_head.shrink_to_fit();
  }
  for (int32_t value : m_block)
    if (!out->WriteSample(value)) return 0;
  platform::PumpMessages();
  return 1;
}

bool CHumFilter::PrimeFromAhead(CWaveBuffer* in, const int32_t* x, int64_t frames) {
  // The head as holding blocks back gathers it: whole blocks of this size until a second is
  // reached, or the whole run when it is shorter. A Preview and a Run of the same range thus
  // measure the same hum.
  const int64_t target = HeadTarget();
  const int64_t headFrames = std::max<int64_t>(frames, (target + frames - 1) / frames * frames);
  std::vector<int32_t> head(x, x + frames * m_nChannels);
  if (headFrames > frames) {
    head.resize(static_cast<size_t>(headFrames) * m_nChannels);
    const int64_t got = ReadAheadOfBlock(in, head.data() + frames * m_nChannels, (headFrames - frames) * m_nChannels);
    if (got < 0) return false;
    head.resize(static_cast<size_t>(frames + got / m_nChannels) * m_nChannels);
  }
  Prime(head.data(), static_cast<int64_t>(head.size()) / m_nChannels);
  return true;
}

void CHumFilter::Filter(const int32_t* x, int64_t frames, std::vector<int32_t>& into) {
  if (m_bFftMode)
    FeedFft(x, frames, into);
  else
    FilterResonators(x, frames, into);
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

// The notches (and the resonator mode's presence measures) need about two seconds of hum before
// they cut it fully; started from rest they would leave the first second of the recording humming.
// So the hum of the run's first second is measured before the first output: each treated
// component's level and phase in each of up to nine pieces of it. Hum keeps its level and
// frequency, so the pieces it alone fills agree with one steady tone; speech and music passing
// through the same narrow band change level and phase from piece to piece, and where they are the
// pieces disagree. A component is taken for hum when most of the pieces agree with one steady tone
// (the pieces between words and notes suffice: speech in the rest does not hide the hum); that
// tone, made again for the seconds before the first sample, brings every notch to the state it
// would have after hearing it that long. A component without such a majority starts from rest, so
// programme material is never taken for hum.
std::array<std::vector<CHumFilter::SteadyTone>, 2> CHumFilter::MeasureHum(const int32_t* x, int64_t frames,
                                                                         const int* harmonics, int count) const {
  std::array<std::vector<SteadyTone>, 2> hum;
  const double fh = FundamentalHz();
  if (count <= 0 || !(fh > 0)) return hum;
  const double minPiece = std::max(kMinPeriodsPerPiece * m_fs / fh, kMinPieceSeconds * m_fs);
  const auto pieces = static_cast<int>(std::min<double>(kMaxPieces, std::floor(static_cast<double>(frames) / minPiece)));
  if (pieces < kMinPieces) return hum;
  const int64_t length = frames / pieces;
  // Each piece is measured through two windows. A four-term Blackman-Harris window, whose side
  // lobes lie over 90 dB down, keeps a talker's harmonics a few tens of hertz off the mains harmonic
  // out of the measure; a Hann window's narrower main lobe spoils fewer pieces where the talker
  // passes close to it. The tone is sought in the first, and in the second where the first finds
  // no majority of agreeing pieces.
  std::vector<double> hann(static_cast<size_t>(length)), blackman(static_cast<size_t>(length));
  double hannSum = 0, blackmanSum = 0;
  for (int64_t n = 0; n < length; ++n) {
    const double a = 2 * std::numbers::pi * (static_cast<double>(n) + 0.5) / static_cast<double>(length);
    hann[n] = 0.5 - 0.5 * std::cos(a);
    blackman[n] = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
    hannSum += hann[n];
    blackmanSum += blackman[n];
  }
  std::vector<std::complex<double>> zBlackman(static_cast<size_t>(pieces)), zHann(static_cast<size_t>(pieces));
  std::vector<double> unwrapped(static_cast<size_t>(pieces)), bestUnwrapped;
  std::vector<int> members, best;
  // A harmonic each piece of which one steady tone explains: its pieces' values, the agreeing
  // pieces, its own step per piece and how much that step is to be trusted.
  struct Found {
    int harmonic;
    double omega;
    std::vector<std::complex<double>> z;
    std::vector<int> pieces;
    double turn, weight;
  };
  std::vector<Found> found;
  const int needed = std::max(kMinPieces, (pieces + 1) / 2);
  for (int c = 0; c < m_nChannels; ++c) {
    found.clear();
    for (int k = 0; k < count; ++k) {
      const double omega = 2 * std::numbers::pi * harmonics[k] * fh / m_fs;
      if (!(omega < std::numbers::pi)) continue;
      // Each piece's level and phase of the component, against the run's first sample: a tone at
      // exactly the harmonic's frequency gives the same value in every piece, one slightly off it
      // turns by the same step from piece to piece.
      const std::complex<double> step = std::polar(1.0, -omega);
      for (int part = 0; part < pieces; ++part) {
        const int64_t start = part * length;
        std::complex<double> rotor = std::polar(1.0, -omega * static_cast<double>(start)), sumB = 0, sumH = 0;
        for (int64_t n = 0; n < length; ++n) {
          const std::complex<double> v = static_cast<double>(x[(start + n) * m_nChannels + c]) * rotor;
          sumB += blackman[n] * v;
          sumH += hann[n] * v;
          rotor *= step;
        }
        zBlackman[part] = sumB * (2.0 / blackmanSum);
        zHann[part] = sumH * (2.0 / hannSum);
      }
      for (const std::vector<std::complex<double>>* measured : {&zBlackman, &zHann}) {
        const std::vector<std::complex<double>>& z = *measured;
        // The largest set of pieces that one steady tone explains, grown from each agreeing pair of
        // neighbours outwards; each piece that joins refines the tone's step per piece.
        best.clear();
        double bestTurn = 0;
        for (int first = 0; first + 1 < pieces; ++first) {
          const double a = std::abs(z[first]), b = std::abs(z[first + 1]);
          if (!(a > 0) || !(b > 0) || std::max(a, b) > kSteadyLevelRatio * std::min(a, b)) continue;
          members.assign({first, first + 1});
          unwrapped[first] = std::arg(z[first]);
          unwrapped[first + 1] = unwrapped[first] + std::arg(z[first + 1] / z[first]);
          double turn = unwrapped[first + 1] - unwrapped[first];
          auto tryJoin = [&](int piece, int from) {
            const std::complex<double> expected = z[from] * std::polar(1.0, turn * (piece - from));
            if (std::abs(z[piece] - expected) > kPieceAgreement * std::abs(expected)) return false;
            unwrapped[piece] = unwrapped[from] + turn * (piece - from) + std::arg(z[piece] / expected);
            return true;
          };
          int low = first, high = first + 1;
          for (int piece = high + 1; piece < pieces; ++piece) {
            if (!tryJoin(piece, high)) continue;
            members.push_back(piece);
            turn = (unwrapped[piece] - unwrapped[low]) / (piece - low);
            high = piece;
          }
          for (int piece = low - 1; piece >= 0; --piece) {
            if (!tryJoin(piece, low)) continue;
            members.push_back(piece);
            turn = (unwrapped[high] - unwrapped[piece]) / (high - piece);
            low = piece;
          }
          if (members.size() > best.size()) {
            best = members;
            bestTurn = turn;
            bestUnwrapped = unwrapped;
          }
        }
        if (static_cast<int>(best.size()) < needed) continue;
        // The tone that fits the agreeing pieces best: their mean level, and the least-squares line
        // through their phases. A piece that the speech only just let in lies further from it than
        // the rest: it is left out while a majority remains.
        double level = 0, meanPiece = 0, meanPhase = 0, turn = bestTurn;
        for (;;) {
          level = meanPiece = meanPhase = 0;
          for (int piece : best) {
            level += std::abs(z[piece]);
            meanPiece += piece;
            meanPhase += bestUnwrapped[piece];
          }
          const auto agreeing = static_cast<double>(best.size());
          level /= agreeing;
          meanPiece /= agreeing;
          meanPhase /= agreeing;
          double covariance = 0, variance = 0;
          for (int piece : best) {
            covariance += (piece - meanPiece) * (bestUnwrapped[piece] - meanPhase);
            variance += (piece - meanPiece) * (piece - meanPiece);
          }
          turn = variance > 0 ? covariance / variance : bestTurn;
          size_t worst = 0;
          double worstDeviation = 0;
          for (size_t i = 0; i < best.size(); ++i) {
            const double deviation =
                std::abs(z[best[i]] - std::polar(level, meanPhase + turn * (best[i] - meanPiece))) / level;
            if (deviation > worstDeviation) {
              worstDeviation = deviation;
              worst = i;
            }
          }
          if (worstDeviation <= kPieceFit || static_cast<int>(best.size()) <= needed) break;
          best.erase(best.begin() + static_cast<std::ptrdiff_t>(worst));
        }
        double spread = 0, residual = 0;
        for (int piece : best) {
          const double d = bestUnwrapped[piece] - (meanPhase + turn * (piece - meanPiece));
          residual += d * d;
          spread += (piece - meanPiece) * (piece - meanPiece);
        }
        residual /= static_cast<double>(best.size());
        found.push_back({harmonics[k], omega, z, best, turn, spread / std::max(residual, kPhaseNoiseFloor)});
        break;
      }
    }
    // The mains' frequency drifts, and every harmonic with it: harmonic h turns h times as fast as
    // the fundamental from piece to piece. One offset of the fundamental, weighed from all that
    // were found (each by how closely its pieces lie on its own line), sets every harmonic's: a
    // harmonic the talker crosses gets its step from the clean ones. (A step is known only up to
    // whole turns: each is taken nearest to what the lower harmonics say.)
    double weighed = 0, weights = 0;
    for (const Found& f : found) {
      double turn = f.turn;
      if (weights > 0) {
        const double expected = f.harmonic * weighed / weights;
        turn += 2 * std::numbers::pi * std::round((expected - turn) / (2 * std::numbers::pi));
      }
      weighed += f.weight * f.harmonic * turn;
      weights += f.weight * f.harmonic * f.harmonic;
    }
    const double fundamentalTurn = weights > 0 ? weighed / weights : 0.0;
    // Each harmonic's tone at its agreeing pieces, turned back by that step and averaged: its level
    // and its phase at the run's first sample. A piece further from it than the rest is left out
    // while a majority remains, as above.
    for (Found& f : found) {
      const double turn = f.harmonic * fundamentalTurn;
      std::complex<double> sum;
      for (;;) {
        sum = 0;
        for (int piece : f.pieces) sum += f.z[piece] * std::polar(1.0, -turn * piece);
        sum /= static_cast<double>(f.pieces.size());
        size_t worst = 0;
        double worstDeviation = 0;
        for (size_t i = 0; i < f.pieces.size(); ++i) {
          const int piece = f.pieces[i];
          const double deviation = std::abs(f.z[piece] - sum * std::polar(1.0, turn * piece)) / std::abs(sum);
          if (deviation > worstDeviation) {
            worstDeviation = deviation;
            worst = i;
          }
        }
        if (!(worstDeviation > kPieceFit) || static_cast<int>(f.pieces.size()) <= kMinPieces) break;
        f.pieces.erase(f.pieces.begin() + static_cast<std::ptrdiff_t>(worst));
      }
      const double offset = turn / static_cast<double>(length);
      hum[c].push_back({std::abs(sum), std::arg(sum) - offset * (static_cast<double>(length) - 1) / 2,
                        f.omega + offset, f.harmonic});
    }
  }
  return hum;
}

std::vector<double> CHumFilter::HumBefore(const std::vector<SteadyTone>& hum) const {
  const auto total = static_cast<int64_t>(kPrimeSeconds * m_fs);
  std::vector<double> out(static_cast<size_t>(total), 0.0);
  std::vector<std::complex<double>> phasor, turn;
  for (const SteadyTone& h : hum) {
    phasor.push_back(std::polar(h.amplitude, h.phase - h.omega * static_cast<double>(total)));
    turn.push_back(std::polar(1.0, h.omega));
  }
  for (int64_t n = 0; n < total; ++n) {
    double v = 0;
    for (size_t i = 0; i < phasor.size(); ++i) {
      v += phasor[i].real();
      phasor[i] *= turn[i];
    }
    out[n] = v;
  }
  return out;
}

void CHumFilter::Prime(const int32_t* x, int64_t frames) {
  m_bPrimed = true;
  const int count = std::min(m_nCount, m_nSectionsMade);
  // Every harmonic up to the highest treated one is measured, treated or not: a steady component
  // left out of the hum made for the seconds before the first sample would start at that sample,
  // and its onset would ring in every notch for a tenth of a second.
  const int highest = count > 0 ? *std::max_element(m_harmonic.begin(), m_harmonic.begin() + count) : 1;
  std::vector<int> harmonics;
  for (int h = 1; h <= highest && h * FundamentalHz() < m_fs / 2.0; ++h) harmonics.push_back(h);
  const auto hum = MeasureHum(x, frames, harmonics.data(), static_cast<int>(harmonics.size()));
  if (!m_bFftMode) {
    for (int c = 0; c < m_nChannels; ++c)
      if (!hum[c].empty())
        for (double v : HumBefore(hum[c])) RunSections(c, v);
    return;
  }
  // The harmonics' bins are cut from the first frame on; the fundamental's notch hears before the
  // first sample the hum those bins leave. The first frame's first half, before the first sample,
  // holds that hum too instead of silence: a frame that starts from silence spreads the hum's
  // onset over every bin, and the cut bins would leave part of it in the first output.
  const int first = m_nParam[3] == 1 ? 2 : 3;
  auto binsCut = [&](int h) { return h >= first && (h - first) % 2 == 0 && (h - first) / 2 < count - 1; };
  for (int c = 0; c < m_nChannels; ++c) {
    std::vector<SteadyTone> notched;
    for (const SteadyTone& h : hum[c])
      if (!binsCut(h.harmonic)) notched.push_back(h);
    if (!notched.empty())
      for (double v : HumBefore(notched)) dsp::RunResonator(v, m_notch[c]);
    if (hum[c].empty() || !m_bFirstFrame || m_nPos != kHalfFrame) continue;
    const std::vector<double> before = HumBefore(hum[c]);
    const size_t from = before.size() - kHalfFrame;
    for (int k = 0; k < kHalfFrame; ++k) {
      m_raw[c][k] = dsp::TruncToInt32(before[from + k]);
      m_frame[c][k] = m_raw[c][k] * m_window[k];
    }
  }
}

void CHumFilter::FilterResonators(const int32_t* x, int64_t frames, std::vector<int32_t>& into) {
  into.reserve(into.size() + static_cast<size_t>(frames) * m_nChannels);
  const bool residue = ResidueWanted();
  for (int64_t n = 0; n < frames; ++n, x += m_nChannels) {
    for (int c = 0; c < m_nChannels; ++c) {
      const double v = RunSections(c, x[c]);
      if (ChannelLeftAlone(c))
        into.push_back(x[c]);
      else
        into.push_back(residue ? dsp::TruncToInt32(x[c] - v) : dsp::TruncToInt32(v));
    }
  }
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

void CHumFilter::FrameOutputs(int count, std::vector<int32_t>& into) {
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

void CHumFilter::FeedFft(const int32_t* x, int64_t frames, std::vector<int32_t>& into) {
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
      FrameOutputs(kHalfFrame, into);
      m_nOut += kHalfFrame;
    }
    ShiftFrames();
  }
}

int CHumFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  m_nFinishState = kFinishDone;
  if (vxspectral::RunAbortedFor(out)) return 1;
  if (m_bDraining) return Drain(out);
  if (!m_bDesigned) {
    Design(m_fs);
    m_bDesigned = true;
  }
  m_drain.clear();
  if (!m_bPrimed && !m_head.empty()) {
    // A run shorter than the head: its hum is measured on what there is.
    const auto headFrames = static_cast<int64_t>(m_head.size()) / m_nChannels;
    Prime(m_head.data(), headFrames);
    Filter(m_head.data(), headFrames, m_drain);
    m_head.clear();
  }
  const int64_t pending = m_nIn - m_nOut;
  if (m_bFftMode && pending > 0 && !m_window.empty()) {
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
  }
  if (m_drain.empty()) return 1;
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
