/*
 * Fills a gap in one channel of audio by modelling both sides as sums of sinusoids and rendering
 * these across it. ProcessBlock drives the run: it sizes the analysis, finds spectral peaks in
 * overlapping frames, chains them into tracks, predicts each track into the gap, pairs tracks
 * across it and renders them by one of two methods. Frames are numbered outward from the gap on
 * both sides, so tracks of the after side run backwards in time. The later stages read geometry
 * and pointers that ProcessBlock stores in the engine, so they depend on its order. Finish adds
 * the content outside the chosen band and writes the output.
 */
#include "dsp/SinusoidalEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/NumericalToolkit.h"
#include "dsp/SignalPrimitives.h"
#include "dsp/WindowFunctions.h"
#include "platform/Globals.h"

namespace dsp {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;
constexpr double kBlackmanGain = 0.42;  // coherent gain of the analysis window
constexpr double kPeakDrop = 1000.0;    // a peak must fall this far (sample units) to count
constexpr double kPeakFloor = 0.0001;   // of full scale
constexpr double kPruneRatio = 0.0316;  // 30 dB below the last kept neighbour
constexpr double kLinkTolerance = 0.1;  // relative frequency distance of linked peaks
// Limits (frame + gap) * divisions / frame, the number of hops each track is predicted. With a
// 1768-sample frame in 4 divisions the longest accepted gap is 41989 samples, since 41990 gives
// 99.
constexpr int kMaxHopSteps = 98;
constexpr int kPriorSamplesOfBand = 1000;  // the band filter's run-in before the gap
constexpr double kSplineFade = 0.00012;    // seconds of edge crossfade, normal mode
constexpr double kPhaseMatchedFade = 0.0003;

// The result lies from 0 up to 2 pi. fmod keeps the sign of its argument, so -0.5 needs one turn
// added and becomes about 5.78.
double WrapPhase(double p) {
  p = std::fmod(p, kTwoPi);
  return p < 0 ? p + kTwoPi : p;
}

// Gives the shortest signed turn, from -pi up to pi. A difference of 6 radians becomes about
// -0.28, so a phase correction goes the short way round.
double WrapToPi(double p) {
  p = std::fmod(p + kPi, kTwoPi);
  if (p < 0) p += kTwoPi;
  return p - kPi;
}

// Burg prediction of a history (0-based, oldest first) by `steps` values.
void PredictHistory(const double* history, int length, int order, double* coefficients, double* predictions,
                    int steps) {
  // The toolkit routines count from 1, so each copy has one extra slot and its element 0 is
  // unused.
  std::vector<double> data(length + 1), d(order + 1, 0.0), future(steps + 1, 0.0);
  std::copy(history, history + length, data.begin() + 1);
  double xms = 0;
  if (order >= 1 && ComputeLpcCoefficients(data.data(), length, order, &xms, d.data()) &&
      PredictSamples(order, data.data(), length, d.data(), future.data(), steps)) {
    // Only the coefficient copy is capped at kMaxTrackFrames; the predictions array must have room
    // for all `steps` values.
    for (int k = 0; k < order && k < kMaxTrackFrames; ++k) coefficients[k] = d[k + 1];
    for (int k = 0; k < steps; ++k) predictions[k] = future[k + 1];
  } else {
    // With an order of 0 or a failed toolkit call the newest value is repeated, so the caller gets
    // usable predictions either way. The history must hold at least one value.
    for (int k = 0; k < steps; ++k) predictions[k] = history[length - 1];
  }
}

// A cubic spline over 0-based knots with zero end slopes.
class Spline {
 public:
  // Shifts the knots to the toolkit's 1-based arrays. x must ascend and y must have the same
  // length.
  Spline(const std::vector<double>& x, const std::vector<double>& y) : m_x(x.size() + 1), m_y(y.size() + 1) {
    std::copy(x.begin(), x.end(), m_x.begin() + 1);
    std::copy(y.begin(), y.end(), m_y.begin() + 1);
    m_y2.assign(m_x.size(), 0.0);
    m_n = static_cast<int>(x.size());
    // On failure the second derivatives become zero, which turns the cubic into straight lines
    // between knots instead of stopping the synthesis.
    if (!ComputeSplineDerivatives(m_x.data(), m_y.data(), m_n, 0.0, 0.0, m_y2.data())) {
      std::fill(m_y2.begin(), m_y2.end(), 0.0);
    }
  }
  double operator()(double t) const { return EvaluateSpline(m_x.data(), m_y.data(), m_y2.data(), m_n, t); }

 private:
  std::vector<double> m_x, m_y, m_y2;
  int m_n = 0;
};

// Piecewise-linear series at knots 0, hop, 2 hop ...; the last value holds beyond the last knot.
double LinearSeries(const std::vector<double>& values, int hop, double t) {
  if (values.empty()) return 0;
  if (t <= 0) return values.front();
  const double pos = t / hop;
  const size_t j = static_cast<size_t>(pos);
  // Also keeps values[j + 1] inside the series. With 3 values and a hop of 100, t = 150 reads
  // halfway between values 1 and 2, while t = 200 gives j = 2 and returns the last value.
  if (j + 1 >= values.size()) return values.back();
  const double frac = pos - j;
  return values[j] + (values[j + 1] - values[j]) * frac;
}

}  // namespace

void ClearTrack(SinusoidalTrack& track) { track = SinusoidalTrack(); }

// Takes interleaved real and imaginary parts, `floats` values in all. The return value counts the
// kept peaks, but *count receives all stored records: pruned ones stay in place with bin 0, so
// indices remain usable as links and callers must skip those records.
int FindSpectralPeaks(const float* spectrum, int floats, int maxPeaks, SpectralPeak* peaks, int* count,
                      double peakScale, int sampleRate) {
  *count = 0;
  const int bins = floats / 2;
  if (bins < 3 || maxPeaks <= 0) return 0;
  // Turns a bin magnitude into the amplitude of the sine behind it. ProcessBlock passes peakScale
  // = 2 * fftSize / n, so the factor is 2 / (n * 0.42). A windowed sine of amplitude A peaks near
  // A * n * 0.42 / 2 and therefore comes out as A.
  const double scale = peakScale / floats / kBlackmanGain;
  std::vector<double> level(bins);
  for (int k = 0; k < bins; ++k) {
    const double re = spectrum[2 * k], im = spectrum[2 * k + 1];
    level[k] = std::sqrt(re * re + im * im) * scale;
  }
  const double floorLevel = kPeakFloor * g_FullScaleMax.load();

  // Walk: a rising-to-falling turn makes the bin before it a candidate, confirmed once the fall
  // reaches kPeakDrop below the first falling bin; a turn upward first drops it.
  int stored = 0;
  bool rising = false;
  int candidate = -1;
  double remembered = 0, threshold = 0;
  for (int i = 1; i < bins; ++i) {
    // Equal levels count as falling, so a flat top makes its first bin the candidate.
    const bool nowRising = level[i] > level[i - 1];
    if (nowRising) {
      if (!rising) candidate = -1;
    } else if (rising) {
      // For levels 2000, 5000, 4500, 3400 the candidate is the bin at 5000, the remembered level
      // is 4500 and the threshold 3500, so the bin at 3400 confirms the peak.
      candidate = i - 1;
      remembered = level[i];
      threshold = level[i] - kPeakDrop;
    } else if (candidate >= 0 && level[i] < threshold && level[i] > floorLevel) {
      if (stored < maxPeaks) {
        SpectralPeak& p = peaks[stored++];
        p = SpectralPeak();
        // This is the index of the bin's real part in the spectrum. A candidate follows a rise, so
        // it is at least bin 1, which leaves 0 free to mark pruned records.
        p.bin = 2 * candidate;
        // The first falling level serves for ranking and pruning only; kept peaks get their
        // interpolated amplitude further down.
        p.amplitude = remembered;
      }
      candidate = -1;
    }
    rising = nowRising;
  }
  *count = stored;
  if (stored == 0) return 0;

  // Prune outward from the strongest: each kept peak is the reference for the next one out.
  int strongest = 0;
  for (int j = 1; j < stored; ++j) {
    if (peaks[j].amplitude > peaks[strongest].amplitude) strongest = j;
  }
  double reference = peaks[strongest].amplitude;
  for (int j = strongest + 1; j < stored; ++j) {
    // A dropped peak does not become the reference, but a kept one does, so a gradual slope
    // survives. From 10000 outward, 500 is kept (limit 316) and then 20 is kept as well (limit
    // 15.8).
    if (peaks[j].amplitude < kPruneRatio * reference) {
      peaks[j].bin = 0;
    } else {
      reference = peaks[j].amplitude;
    }
  }
  reference = peaks[strongest].amplitude;
  for (int j = strongest - 1; j >= 0; --j) {
    if (peaks[j].amplitude < kPruneRatio * reference) {
      peaks[j].bin = 0;
    } else {
      reference = peaks[j].amplitude;
    }
  }

  // Vertex of the parabola through the log levels of the peak bin and its neighbours. A flat top
  // or a silent neighbour gives no offset (the bin centre) rather than a division by zero.
  auto phaseOf = [&](int k) { return std::atan2(static_cast<double>(spectrum[2 * k + 1]), spectrum[2 * k]); };
  int kept = 0;
  for (int j = 0; j < stored; ++j) {
    SpectralPeak& p = peaks[j];
    if (p.bin == 0) continue;
    ++kept;
    const int k = p.bin / 2;
    // Both neighbours exist: the candidate is at least bin 1, and it was confirmed at least two
    // bins further up.
    const double lk = level[k], lg = level[k - 1], lj = level[k + 1];
    double d = 0, amplitude = lk;
    if (lk > 0 && lg > 0 && lj > 0) {
      const double E = std::log10(lk), G = std::log10(lg), J = std::log10(lj);
      const double curvature = 2 * E - J - G;
      if (curvature > 0) {
        // With log levels G = 3.8, E = 4.0 and J = 3.9 the curvature is 0.3 and d = 0.1 / 0.6 =
        // 0.167, so the vertex lies a sixth of a bin above k and its amplitude is about 10096
        // instead of 10000.
        d = std::clamp((J - G) / (2 * curvature), -0.5, 0.5);
        amplitude = std::pow(10.0, E - (G - J) * d / 4);
      }
    }
    p.frequency = (k + d) * sampleRate / floats;
    p.amplitude = amplitude;
    const double centre = phaseOf(k);
    // Phases of adjacent bins can differ by whole turns from their wrapped values. Moving the
    // neighbour to within half a turn of the centre makes the interpolation below take the short
    // way.
    auto unwrap = [&](double other) {
      while (other - centre > kPi) other -= kTwoPi;
      while (other - centre < -kPi) other += kTwoPi;
      return other;
    };
    if (d > 0) {
      p.phase = centre + d * (unwrap(phaseOf(k + 1)) - centre);
    } else {
      // Bin 0 holds the zero and half-rate terms together; it carries no phase of its own.
      const double below = k - 1 >= 1 ? unwrap(phaseOf(k - 1)) : centre;
      p.phase = centre + d * (centre - below);
    }
  }
  return kept;
}

// Links each peak to the nearest one in the later frame, if it is closer than tolerance times its
// own frequency: a 440 Hz peak reaches less than 44 Hz at 0.1. Links are stored as indices in both
// directions, and a peak has at most one on each side. A peak that loses its nearest match is not
// offered the second nearest.
void MatchPeaksToTracks(SpectralPeak* earlier, int earlierCount, SpectralPeak* later, int laterCount,
                        double tolerance) {
  for (int a = 0; a < earlierCount; ++a) {
    SpectralPeak& pa = earlier[a];
    if (pa.bin == 0 || pa.next != -1) continue;
    int best = -1;
    double bestDistance = 0;
    for (int b = 0; b < laterCount; ++b) {
      if (later[b].bin == 0) continue;
      const double distance = std::fabs(later[b].frequency - pa.frequency);
      if (best < 0 || distance < bestDistance) {
        best = b;
        bestDistance = distance;
      }
    }
    if (best < 0 || !(bestDistance < tolerance * pa.frequency)) continue;
    SpectralPeak& pb = later[best];
    if (pb.prev >= 0) {
      SpectralPeak& previous = earlier[pb.prev];
      // The closer peak wins. If 990 Hz has claimed 1000 Hz, then 1005 Hz takes it over at
      // distance 5 against 10, and the old link must be cleared so that both directions still
      // agree.
      if (std::fabs(previous.frequency - pb.frequency) < bestDistance) continue;
      previous.next = -1;
    }
    pa.next = best;
    pb.prev = a;
  }
}

// The frame counts, hopDivisions, fftSize and peakScale set here are only starting values, because
// ProcessBlock derives them again.
void SinusoidalEngine::Init() {
  FreeBuffers();
  peakScale = 1.0;
  sampleRate = 44100;
  strength = 0;
  stereo = true;
  frameSeconds = 0.04;
  framesBefore = framesAfter = 20;
  hopDivisions = 1;
  fftSize = 1024;
  maxFreq = 20000;
  minFreq = 20;
  hopMode = 0;
  percent = 100;
  bandMode = 3;
}

void SinusoidalEngine::FreeBuffers() {
  preTracks.clear();
  preTracks.shrink_to_fit();
  postTracks.clear();
  postTracks.shrink_to_fit();
  peakFramesBefore.clear();
  peakFramesAfter.clear();
  peakCountsBefore.clear();
  peakCountsAfter.clear();
  bandTaps.clear();
}

// Only strength is limited here; the sample rate is checked by ProcessBlock. A percent below 25 in
// the default hop mode makes every run fail: 20 * 24 / 100 gives 4 frames, and more than 4 are
// needed.
void SinusoidalEngine::SetParams(bool stereoIn, int strengthIn, double minFreqIn, double maxFreqIn, int hopModeIn,
                                 int percentIn, int sampleRateIn) {
  stereo = stereoIn;
  strength = std::clamp(strengthIn, -10, 10);
  minFreq = minFreqIn;
  maxFreq = maxFreqIn;
  hopMode = hopModeIn;
  percent = percentIn;
  sampleRate = sampleRateIn;
}

// Handles one channel per call; with stereo set, the pointers walk interleaved data two values at
// a time. `out` is read as well as written, since the crossfades and the band filter use the
// samples there. A false result leaves `out` untouched. A true result does too when `synthesised`
// is 0, which means that no track was rendered.
bool SinusoidalEngine::ProcessBlock(int32_t* contextStart, int32_t* contextEnd, int32_t* gapStart, int32_t* gapEnd,
                                    int32_t* out) {
  synthesised = 0;
  if (!contextStart || !contextEnd || !gapStart || !gapEnd || !out) return false;
  if (!(contextStart <= gapStart && gapStart <= gapEnd && gapEnd <= contextEnd)) return false;
  if (sampleRate < 1000 || sampleRate > 1000000) return false;
  step = stereo ? 2 : 1;
  gapLength = static_cast<int>((gapEnd - gapStart) / step);
  if (gapLength < 1) return false;
  const long available = static_cast<long>((gapStart - contextStart) / step);
  const long availableAfter = static_cast<long>((contextEnd - gapEnd) / step);
  runContextStart = contextStart;
  runContextEnd = contextEnd;
  runOut = out;

  // 1. Frame counts; at most kMaxTrackFrames frames fit a track's history.
  int divisions = hopMode == 1 ? 8 : 4;
  const int baseFrames = hopMode == 1 ? 40 : 20;
  framesBefore = std::clamp(static_cast<int>(static_cast<int64_t>(baseFrames) * percent / 100), 4, kMaxTrackFrames);
  framesAfter = framesBefore;
  lpcOrderBefore = framesBefore / 2;
  lpcOrderAfter = framesAfter / 2;
  divisions = std::min({divisions, framesBefore / 2, framesAfter / 2});
  hopDivisions = divisions;

  // 2. Frame length: even, with an even number of samples per hop.
  int n = static_cast<int>(sampleRate * frameSeconds);
  if (n % 2) ++n;
  // At 44100 Hz, 0.04 s is 1764 samples and a quarter is 441, which is odd, so n becomes 1768 and
  // the hop 442.
  if ((n / hopDivisions) % 2) n += hopDivisions;
  frameLength = n;
  hop = n / hopDivisions;

  // 3. Transform length: four times the power of two above the frame.
  const int order = std::max(static_cast<int>(std::floor(std::log2(static_cast<double>(n)))) + 1, 10);
  // For n = 1768 the order is 11 and the length 4 << 11 = 8192, so a frame is padded to more than
  // four times its size and the bins lie closer together.
  fftSize = 4 << order;
  peakScale = 2.0 * fftSize / n;

  // 4. Context.
  while (framesBefore > 0 && n + static_cast<long>(framesBefore) * n / hopDivisions > available) --framesBefore;
  while (framesAfter > 0 && n + static_cast<long>(framesAfter) * n / hopDivisions > availableAfter) --framesAfter;
  // The loops above give up frames until the context suffices. With n = 1768 and a hop of 442, the
  // full 20 frames take 10608 samples on each side and the least accepted number, 5, takes 3978.
  if (framesBefore <= 4 || framesAfter <= 4) return false;
  if (static_cast<long>(n + gapLength) * hopDivisions / n > kMaxHopSteps) return false;

  // 5, 6. Analysis.
  FloatRealFft fft;
  if (!fft.Init(fftSize)) return false;
  std::vector<double> window(n + 1);
  MakeBlackmanWindow(window.data(), n + 1);
  AlignedArray<float> frame = MakeAlignedArray<float>(fftSize);
  if (!frame) return false;
  // Every frame may hold one peak per sample; the finder fills records in order, so one such array
  // serves all frames and each frame keeps only the records that were stored.
  std::vector<SpectralPeak> found(n);
  // The frame begins at buffer index 0, so a measured phase belongs to the frame's first sample.
  // The synthesis relies on this when it carries phases to the gap's edges.
  auto analyse = [&](int32_t* start, std::vector<SpectralPeak>& peaks, int& count) {
    for (int i = 0; i < n; ++i) frame[i] = static_cast<float>(window[i] * start[static_cast<long>(i) * step]);
    ZeroFloats(frame.get() + n, fftSize - n);
    fft.Forward(frame.get(), frame.get());
    FindSpectralPeaks(frame.get(), fftSize, n, found.data(), &count, peakScale, sampleRate);
    // Pruned records are copied too, so that positions in the array and the count still match the
    // link indices.
    peaks.assign(found.begin(), found.begin() + count);
  };
  peakFramesBefore.assign(framesBefore, {});
  peakCountsBefore.assign(framesBefore, 0);
  peakFramesAfter.assign(framesAfter, {});
  peakCountsAfter.assign(framesAfter, 0);
  // Frame 0 ends exactly at the gap, and each further index starts one hop earlier.
  for (int j = 0; j < framesBefore; ++j) {
    analyse(gapStart - (static_cast<long>(n) + static_cast<long>(j) * hop) * step, peakFramesBefore[j],
            peakCountsBefore[j]);
  }
  // Frame 0 starts at the gap's end, so its phases are those the synthesis must arrive at.
  for (int k = 0; k < framesAfter; ++k) {
    analyse(gapEnd + static_cast<long>(k) * hop * step, peakFramesAfter[k], peakCountsAfter[k]);
  }

  // 7. Link peaks of neighbouring frames, earlier to later.
  for (int j = 0; j + 1 < framesBefore; ++j) {
    // Index j + 1 is the earlier frame on this side, so it goes first. Walking away from the gap
    // therefore follows `prev` here and `next` on the after side.
    MatchPeaksToTracks(peakFramesBefore[j + 1].data(), peakCountsBefore[j + 1], peakFramesBefore[j].data(),
                       peakCountsBefore[j], kLinkTolerance);
  }
  for (int k = 0; k + 1 < framesAfter; ++k) {
    MatchPeaksToTracks(peakFramesAfter[k].data(), peakCountsAfter[k], peakFramesAfter[k + 1].data(),
                       peakCountsAfter[k + 1], kLinkTolerance);
  }

  // 8 - 10.
  const bool built = BuildTracks();
  peakFramesBefore.clear();
  peakFramesAfter.clear();
  if (!built) {
    FreeBuffers();
    return false;
  }
  // Counts the hops from the start of the last frame before the gap to the start of the first one
  // after it, a distance of n + gapLength. BuildTracks uses the same formula, so the last
  // prediction made there is the one compared here.
  const int steps = (n + gapLength) * hopDivisions / n;
  if (steps <= 99) LinkTracksAcrossGap(steps);
  const bool result = hopMode == 1 ? SynthesizeGapPhaseMatched() : SynthesizeGapSpline();
  return result;
}

// Starts one track for each kept peak in the frame next to the gap; chains that end before
// reaching that frame are not used. Returns false when neither side has a track.
bool SinusoidalEngine::BuildTracks() {
  preTracks.clear();
  postTracks.clear();
  const int steps = (frameLength + gapLength) * hopDivisions / frameLength;
  if (steps > kMaxHopSteps) return false;

  auto build = [&](std::vector<std::vector<SpectralPeak>>& frames, const std::vector<int>& counts, int frameCount,
                   int order, bool followPrev, std::vector<SinusoidalTrack>& tracks) {
    for (int p = 0; p < counts[0]; ++p) {
      const SpectralPeak& first = frames[0][p];
      if (first.bin == 0) continue;
      SinusoidalTrack track;
      track.historyLength = frameCount;
      // The last slot holds the frame nearest the gap. On the after side this reverses time, so
      // the same predictor extends those tracks backwards into the gap.
      int index = frameCount - 1;
      track.amplitudeHistory[index] = first.amplitude;
      track.frequencyHistory[index] = first.frequency;
      track.phase = first.phase;
      int link = followPrev ? first.prev : first.next;
      for (int frame = 1; frame < frameCount && link >= 0; ++frame) {
        const SpectralPeak& older = frames[frame][link];
        --index;
        track.amplitudeHistory[index] = older.amplitude;
        track.frequencyHistory[index] = older.frequency;
        link = followPrev ? older.prev : older.next;
      }
      // A chain shorter than frameCount leaves empty older slots. They take the nearest newer
      // value, so the predictor sees a steady start and not a jump from zero.
      for (int i = frameCount - 2; i >= 0; --i) {
        if (!(track.amplitudeHistory[i] > 0)) track.amplitudeHistory[i] = track.amplitudeHistory[i + 1];
        if (!(track.frequencyHistory[i] > 0)) track.frequencyHistory[i] = track.frequencyHistory[i + 1];
      }
      PredictHistory(track.amplitudeHistory, frameCount, order, track.amplitudeCoefficients, track.amplitudePredictions,
                     steps);
      PredictHistory(track.frequencyHistory, frameCount, order, track.frequencyCoefficients, track.frequencyPredictions,
                     steps);
      tracks.push_back(track);
    }
  };
  build(peakFramesBefore, peakCountsBefore, framesBefore, lpcOrderBefore, true, preTracks);
  build(peakFramesAfter, peakCountsAfter, framesAfter, lpcOrderAfter, false, postTracks);
  return !preTracks.empty() || !postTracks.empty();
}

// Pairs tracks whose predictions meet: each side's prediction after `steps` hops should match the
// other side's measured value next to the gap. Tracks left without a partner are faded out or in
// by the synthesis.
void SinusoidalEngine::LinkTracksAcrossGap(int steps) {
  const int s = std::clamp(steps, 1, kMaxTrackFrames) - 1;
  auto newestF = [](const SinusoidalTrack& t) { return t.frequencyHistory[t.historyLength - 1]; };
  auto newestA = [](const SinusoidalTrack& t) { return t.amplitudeHistory[t.historyLength - 1]; };
  auto frequencyMismatch = [&](const SinusoidalTrack& pre, const SinusoidalTrack& post) {
    // Both directions count. With 440 Hz measured and 442 predicted before the gap, and 445
    // measured and 441 predicted after it, the mismatch is hypot(1, 3), about 3.2 Hz, well within
    // the 10 percent limit applied below.
    return std::hypot(newestF(pre) - post.frequencyPredictions[s], newestF(post) - pre.frequencyPredictions[s]);
  };
  auto amplitudeMismatch = [&](const SinusoidalTrack& pre, const SinusoidalTrack& post) {
    return std::hypot(pre.amplitudePredictions[s] - newestA(post), post.amplitudePredictions[s] - newestA(pre));
  };
  for (size_t i = 0; i < preTracks.size(); ++i) {
    SinusoidalTrack& pre = preTracks[i];
    if (pre.partner != -1) continue;
    int best = -1;
    double bound = newestF(pre), bestAmplitude = 0;
    for (size_t j = 0; j < postTracks.size(); ++j) {
      const double fm = frequencyMismatch(pre, postTracks[j]);
      if (fm < bound) {
        bound = fm;
        best = static_cast<int>(j);
        bestAmplitude = amplitudeMismatch(pre, postTracks[j]);
      }
    }
    if (best < 0 || !(bound < 0.1 * pre.frequencyPredictions[s])) continue;
    SinusoidalTrack& post = postTracks[best];
    if (post.partner >= 0) {
      SinusoidalTrack& old = preTracks[post.partner];
      // The earlier pairing holds only if it is better in both frequency and amplitude. A
      // displaced track has already had its turn, so it stays unpaired.
      if (frequencyMismatch(old, post) < bound && amplitudeMismatch(old, post) < bestAmplitude) continue;
      old.partner = -1;
    }
    pre.partner = best;
    post.partner = static_cast<int32_t>(i);
  }
}

// Draws one spline per track for frequency and one for amplitude through the measured frames of
// both sides, then runs an oscillator along them. Predictions serve here only for range checks and
// for the frequency of entering tracks.
bool SinusoidalEngine::SynthesizeGapSpline() {
  const int L = gapLength, n = frameLength;
  int fb = framesBefore, fa = framesAfter;
  double gamma = 1.0;
  if (strength > 0) {
    // Strength 5 halves 20 frames to 10 and gives gamma 0.5, so at mid-gap an unpaired leaving
    // track has the factor 0.29 and an entering one 0.71. Strength -5 gives gamma 5, with factors
    // of about 0.97 and 0.03.
    fb = std::max(1, static_cast<int>((1 - strength / 10.0) * framesBefore));
    gamma = 1 - strength / 10.0;
  } else if (strength < 0) {
    fa = std::max(1, static_cast<int>((1 + strength / 10.0) * framesAfter));
    gamma = -strength;
  }
  // Knots in time order: older frames before the gap, the newest at 0, the frames after from L on.
  std::vector<double> knots;
  // Knots must ascend and number fb + fa, matching the series built below. With n = 1768, a hop of
  // 442 and fb = 4 they begin -2652, -2210, -1768, 0.
  for (int m = fb - 1; m >= 1; --m) knots.push_back(-n - static_cast<double>(m - 1) * hop);
  knots.push_back(0);
  for (int k = 0; k < fa; ++k) knots.push_back(L + static_cast<double>(k) * hop);

  const int steps = (n + L) * hopDivisions / n;
  // The upper limit keeps the index within the values that PredictHistory filled in.
  const int predictionIndex = std::clamp(static_cast<int>(std::floor(static_cast<double>(L) / n + 0.5)) + 1, 1,
                                         std::min(steps, kMaxTrackFrames)) -
                              1;
  auto before = [&](const SinusoidalTrack& t, const double* history, std::vector<double>& series) {
    for (int m = fb - 1; m >= 0; --m) series.push_back(history[t.historyLength - 1 - m]);
  };
  auto after = [&](const SinusoidalTrack& t, const double* history, std::vector<double>& series) {
    for (int k = 0; k < fa; ++k) series.push_back(history[t.historyLength - 1 - k]);
  };
  std::vector<double> synth(L, 0.0);
  const double radiansPerHz = kTwoPi / sampleRate;
  // Sample t carries the phase reached t samples after the gap start: the phase advances after
  // each sample, so the first one continues the measured track without a one-sample lead.
  auto render = [&](const Spline& freq, const Spline& amp, double phase, auto shape) {
    for (int t = 0; t < L; ++t) {
      // A spline can swing below zero between its knots, and a negative amplitude would flip the
      // wave's phase.
      const double a = std::max(0.0, amp(t)) * shape(t);
      synth[t] += a * std::cos(phase);
      phase = WrapPhase(phase + radiansPerHz * freq(t));
    }
    ++synthesised;
  };
  auto noShape = [](int) { return 1.0; };

  for (const SinusoidalTrack& pre : preTracks) {
    const double f = pre.frequencyHistory[pre.historyLength - 1];
    if (pre.partner >= 0) {
      const SinusoidalTrack& post = postTracks[pre.partner];
      // Skipping a pair silences both halves, since the loop over the after side passes over
      // tracks that have a partner.
      if (!InRange(f) || !InRange(post.frequencyPredictions[predictionIndex])) continue;
      std::vector<double> freq, amp;
      before(pre, pre.frequencyHistory, freq);
      after(post, post.frequencyHistory, freq);
      before(pre, pre.amplitudeHistory, amp);
      after(post, post.amplitudeHistory, amp);
      // The measured phase belongs to the frame's first sample, n samples before the gap, so it is
      // advanced by n samples at f to reach the gap's start.
      render(Spline(knots, freq), Spline(knots, amp), pre.phase + radiansPerHz * n * f, noShape);
    } else if (fb > 1 && InRange(f)) {
      std::vector<double> freq(knots.size(), f), amp;
      before(pre, pre.amplitudeHistory, amp);
      amp.resize(knots.size(), 0.0);
      render(Spline(knots, freq), Spline(knots, amp), pre.phase + radiansPerHz * n * f,
             [&](int t) { return 1 - std::pow(static_cast<double>(t) / L, gamma); });
    }
  }
  for (const SinusoidalTrack& post : postTracks) {
    if (post.partner >= 0 || fa <= 1) continue;
    const double f = post.frequencyPredictions[predictionIndex];
    if (!InRange(f)) continue;
    std::vector<double> freq(knots.size(), f), amp(fb, 0.0);
    after(post, post.amplitudeHistory, amp);
    // The entering track's envelope runs at the gap's own speed (sample t reads the curve at t),
    // and it starts so that it reaches the gap's end with the phase measured there.
    render(Spline(knots, freq), Spline(knots, amp), WrapPhase(post.phase - radiansPerHz * L * f),
           [&](int t) { return std::pow(static_cast<double>(t) / L, gamma); });
  }
  // When nothing was rendered the output keeps its samples. At 44100 Hz the fade is 5 samples
  // long.
  if (synthesised > 0) Finish(synth, static_cast<int>(sampleRate * kSplineFade));
  return true;
}

// Blends forward predictions of the before side with backward predictions of the after side, using
// the weight c. Paired tracks also get a small frequency shift so that they meet the phase
// measured at the gap's end.
bool SinusoidalEngine::SynthesizeGapPhaseMatched() {
  const int L = gapLength, n = frameLength;
  std::vector<double> c(L);
  // p places the point where the weight reaches one half. For strength 5, p is about 1.59 and c
  // passes 0.5 where the plain raised cosine stands at 11/17; for -5 it does so at 6/17.
  const double p = strength == 0 ? 1.0 : std::log(0.5) / std::log(11.0 / (22 - std::abs(strength)));
  for (int t = 0; t < L; ++t) {
    double v = (1 + std::cos(kPi * (1 + static_cast<double>(t) / L))) / 2;
    if (strength > 0) v = std::pow(v, p);
    if (strength < 0) v = 1 - std::pow(1 - v, p);
    c[t] = v;
  }
  const int q = std::clamp(hopDivisions * (L + n) / n, 1, kMaxTrackFrames);
  const int o = L % hop;
  auto forward = [&](const SinusoidalTrack& t, const double* history, const double* predictions, bool amplitude) {
    std::vector<double> v(q + 1);
    v[0] = history[t.historyLength - 1];
    for (int k = 1; k <= q; ++k) v[k] = predictions[k - 1];
    if (amplitude) {
      for (double& x : v) x = std::max(0.0, x);
    }
    return v;
  };
  // Mirrors `forward`: the measured value sits at index q and the predictions run down from there,
  // because the after side is predicted backwards in time.
  auto backward = [&](const SinusoidalTrack& t, const double* history, const double* predictions, bool amplitude) {
    std::vector<double> v(q + 1);
    v[q] = history[t.historyLength - 1];
    for (int k = 1; k <= q; ++k) v[q - k] = predictions[k - 1];
    if (amplitude) {
      for (double& x : v) x = std::max(0.0, x);
    }
    return v;
  };
  std::vector<double> synth(L, 0.0);
  const double radiansPerHz = kTwoPi / sampleRate;

  for (const SinusoidalTrack& pre : preTracks) {
    const double fPre = pre.frequencyHistory[pre.historyLength - 1];
    if (!InRange(fPre)) continue;
    const auto fFwd = forward(pre, pre.frequencyHistory, pre.frequencyPredictions, false);
    double phase = pre.phase + radiansPerHz * n * fPre;
    if (pre.partner >= 0) {
      const SinusoidalTrack& post = postTracks[pre.partner];
      if (!InRange(post.frequencyPredictions[q - 1])) continue;
      const auto fBwd = backward(post, post.frequencyHistory, post.frequencyPredictions, false);
      const auto aFwd = forward(pre, pre.amplitudeHistory, pre.amplitudePredictions, true);
      const auto aBwd = backward(post, post.amplitudeHistory, post.amplitudePredictions, true);
      auto freqAt = [&](double t) {
        // freqAt is also called with t = L, one past the end of c, so the index is held at L - 1.
        const int ti = std::clamp(static_cast<int>(t), 0, L - 1);
        return (1 - c[ti]) * LinearSeries(fFwd, hop, t) + c[ti] * LinearSeries(fBwd, hop, t + o);
      };
      // Predict the phase reached at the gap's end (trapezoid rule over hop steps) and spread the
      // difference to the partner's measured phase over the gap.
      double predicted = phase;
      for (int t0 = 0; t0 < L; t0 += hop) {
        const int t1 = std::min(t0 + hop, L);
        predicted += radiansPerHz * (t1 - t0) * (freqAt(t0) + freqAt(t1)) / 2;
      }
      // The wrapped difference is at most half a turn, so the shift stays small: over 4410 samples
      // at 44100 Hz it is no more than 5 Hz.
      const double correction = WrapToPi(post.phase - predicted) / L;
      for (int t = 0; t < L; ++t) {
        const double a = std::max(0.0, (1 - c[t]) * LinearSeries(aFwd, hop, t) + c[t] * LinearSeries(aBwd, hop, t + o));
        synth[t] += a * std::cos(phase);
        phase = WrapPhase(phase + radiansPerHz * freqAt(t) + correction);
      }
      ++synthesised;
    } else {
      std::vector<double> aKnots(q + 1);
      const double newest = std::max(0.0, pre.amplitudeHistory[pre.historyLength - 1]);
      // The ramp falls to zero at knot q, and the factor 1 - c brings the track down to near
      // silence by the gap's end.
      for (int j = 0; j <= q; ++j) aKnots[j] = newest * (1 - static_cast<double>(j) / q);
      for (int t = 0; t < L; ++t) {
        const double a = std::max(0.0, (1 - c[t]) * LinearSeries(aKnots, hop, t));
        synth[t] += a * std::cos(phase);
        phase = WrapPhase(phase + radiansPerHz * LinearSeries(fFwd, hop, t));
      }
      ++synthesised;
    }
  }
  for (const SinusoidalTrack& post : postTracks) {
    if (post.partner >= 0) continue;
    if (!InRange(post.frequencyPredictions[q - 1])) continue;
    const auto fBwd = backward(post, post.frequencyHistory, post.frequencyPredictions, false);
    std::vector<double> aKnots(q + 1);
    const double newest = std::max(0.0, post.amplitudeHistory[post.historyLength - 1]);
    for (int j = 0; j <= q; ++j) aKnots[j] = newest * static_cast<double>(j) / q;
    // An entering track starts so that it arrives at the gap's end with its measured phase.
    double advance = 0;
    // Sums the very increments that the render loop adds below. If the two differed, the track
    // would miss its measured phase at the gap's end.
    for (int t = 0; t < L; ++t) advance += radiansPerHz * LinearSeries(fBwd, hop, t + o);
    double phase = post.phase - advance;
    for (int t = 0; t < L; ++t) {
      const double a = std::max(0.0, c[t] * LinearSeries(aKnots, hop, t + o));
      synth[t] += a * std::cos(phase);
      phase = WrapPhase(phase + radiansPerHz * LinearSeries(fBwd, hop, t + o));
    }
    ++synthesised;
  }
  if (synthesised > 0) Finish(synth, static_cast<int>(sampleRate * kPhaseMatchedFade));
  return true;
}

// Chooses a filter that keeps what lies outside low to high, the part the sinusoids do not cover.
// At 44100 Hz the upper limit is 19845 Hz, so the defaults of 20 and 20000 Hz select mode 3, with
// no filter, while 20 to 8000 Hz selects a highpass at 8000 Hz.
void SinusoidalEngine::SetupBandFilter(int rate, int taps, double low, double high) {
  const double nyquistBand = 0.45 * rate;
  const double T = 1.0 / rate;
  double bandwidth = high - low;
  if (bandwidth < 0) bandwidth = 0.01;
  // The tap count grows with the rate; the buffer is sized for it (high rates need more than 4096).
  taps = std::max(taps, 1);
  if (low < 21 && high <= nyquistBand) {
    bandMode = 0;
    bandTaps.assign(taps, 0.0);
    DesignSincHighpass(high, rate, 1.0, T, taps, bandTaps.data());
  } else if (low >= 21 && high > nyquistBand) {
    bandMode = 1;
    bandTaps.assign(taps, 0.0);
    DesignSincLowpass(bandTaps.data(), low, 1.0, T, taps);
  } else if (low >= 21 && high <= nyquistBand) {
    bandMode = 2;
    // An odd count gives the band-stop filter a single centre tap: 1200 becomes 1199.
    if (taps % 2 == 0) --taps;
    taps = std::max(taps, 1);
    bandTaps.assign(taps, 0.0);
    DesignSincBandstop(taps, bandTaps.data(), bandwidth, (low + high) / 2, 1.0, T);
  } else {
    bandMode = 3;
    bandTaps.clear();
  }
}

// Filters the samples still present at the output position, context included, so it must run
// before Finish overwrites the gap.
void SinusoidalEngine::RunBandFilter(std::vector<double>& residual) {
  const int L = gapLength;
  const int taps = static_cast<int>(bandTaps.size());
  if (bandMode == 3 || taps == 0) {
    std::fill(residual.begin(), residual.end(), 0.0);
    return;
  }
  // Reads stay inside the caller's data: positions before the context start or past its end take
  // the nearest sample there.
  const long first = runOut >= runContextStart ? -static_cast<long>((runOut - runContextStart) / step) : 0;
  const long last = runContextEnd > runOut ? static_cast<long>((runContextEnd - runOut) / step) - 1 : L - 1;
  auto sampleAt = [&](long j) { return static_cast<float>(runOut[std::clamp(j, first, last) * step]); };
  // The run-in covers the whole tap span before the first output, so that the delay line holds
  // real samples; the centre tap's delay is compensated so the residual lines up with the gap.
  const int centre = taps / 2;
  const long runIn = std::max<long>(kPriorSamplesOfBand, taps);
  SingleSampleFir fir;
  fir.Init(bandTaps.data(), taps);
  // With 1200 taps the centre is 600 and the input starts at sample -600. The first output is kept
  // at j = 600 and belongs to gap sample 0, so reading goes on past the gap's end by the same 600
  // samples.
  for (long j = centre - runIn; j < L + centre; ++j) {
    const float y = fir.Step(sampleAt(j));
    if (j >= centre) residual[j - centre] = static_cast<int32_t>(y);
  }
}

// Combines the rendered tracks with the residual and writes the gap in place. At both edges it
// crossfades between the existing samples and the synthesis.
void SinusoidalEngine::Finish(const std::vector<double>& synth, int crossfade) {
  const int L = gapLength;
  // Scales the filter length with the rate to keep its duration: 1200 taps at 44100 Hz become 2612
  // at 96000 Hz.
  SetupBandFilter(sampleRate, static_cast<int>(static_cast<int64_t>(sampleRate) * 1200 / 44100), minFreq, maxFreq);
  std::vector<double> residual(L, 0.0);
  RunBandFilter(residual);
  const double F = crossfade;
  for (int i = 0; i < L; ++i) {
    const double original = runOut[static_cast<long>(i) * step];
    double v;
    // The first sample stays fully original. If the gap is shorter than two fades, this branch
    // takes precedence: with 7 samples and a fade of 5, samples 0 to 4 fade in and only 5 and 6
    // fade out.
    if (crossfade > 0 && i < crossfade) {
      v = (1 - i / F) * original + (i / F) * synth[i];
    } else if (crossfade > 0 && i >= L - crossfade) {
      // r counts down to 1 at the last sample, so with a fade of 5 that sample is one fifth
      // synthesis and four fifths original.
      const double r = L - i;
      v = (1 - r / F) * original + (r / F) * synth[i];
    } else {
      v = residual[i] + std::trunc(synth[i]);
    }
    runOut[static_cast<long>(i) * step] = ClampTo24Bit(v);
  }
}

}  // namespace dsp
