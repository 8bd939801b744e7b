/*
 * Turns one selection into graph curves and a short list of formant tracks, all returned in a
 * single result. AnalyseSelection checks the input, has the curves computed from the start of the
 * selection, then windows, filters and transforms consecutive frames, picks each frame's peaks,
 * links neighbouring frames and follows the links into tracks. One pre-emphasis filter runs
 * through both stages, so its memory passes from the curves into the first frame and from frame to
 * frame. Peaks are marked as discarded or used up by setting their bin to 0, which the later steps
 * rely on.
 */
#include "forensics/VoiceId.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dsp/RealFft.h"
#include "dsp/SignalPrimitives.h"

namespace {
// The smallest power |X|^2 taken before a logarithm: a silent block gives a very low, finite level
// instead of -inf (whose transforms would fill the curves with NaN).
constexpr double kPowerFloor = 1e-30;
constexpr int kMaxTrackPoints = 200;
constexpr double kMatchTolerance = 0.2;
constexpr double kPeakDrop = 1000.0;
constexpr double kPeakFloor = 0.0001;
constexpr double kDiscardRatio = 0.01;
constexpr double kPreEmphasisCorner = 4500.0;
constexpr const char* kTooShort =
    "The selected area is too short to do a voice ID. Please select a longer time segment or select a smaller FFT "
    "size in the Spectrograph properties";

// Gives 1 for any n below 2; 882 gives 512.
int PowerOfTwoAtMost(int64_t n) {
  int p = 1;
  while (int64_t{p} * 2 <= n) p *= 2;
  return p;
}

// The half-complex spectrum's power at k (k = 0: the zero and half-rate terms together).
double PowerAt(const double* r, int n, int k) {
  if (k == 0) return r[0] * r[0] + r[n - 1] * r[n - 1];
  // For k up to n / 2 - 1 the pair ends at index n - 2, so it never reaches the half-rate term at
  // n - 1.
  return r[2 * k - 1] * r[2 * k - 1] + r[2 * k] * r[2 * k];
}

// First-order high-pass at 4500 Hz by the bilinear transform; off below 9001 Hz, where its corner
// would not lie below half the rate (the coefficients would be infinite or of the wrong sign).
struct PreEmphasis {
  bool on = false;
  double b0 = 1, b1 = 0, a1 = 0, w = 0;
  PreEmphasis(bool wanted, int fs) {
    on = wanted && fs > 2 * kPreEmphasisCorner;
    if (!on) return;
    const double k = std::tan(M_PI * kPreEmphasisCorner / fs);
    b0 = 1 / (1 + k);
    b1 = -1 / (1 + k);
    a1 = (k - 1) / (k + 1);
  }
  // Keeps one value of state between calls, so samples must arrive in time order. At 44100 Hz b0
  // is about 0.75 and a1 about -0.50; since b1 = -b0, a constant input settles to 0.
  double Run(double x) {
    if (!on) return x;
    const double wn = x - a1 * w;
    const double y = b0 * wn + b1 * w;
    w = wn;
    return y;
  }
};

double FrameValue(const VoiceIdInput& in, int64_t frame) {
  const int32_t* s = in.samples + frame * in.channels;
  // The sum is made in double because two int32 samples could overflow an int.
  return in.channels == 2 ? 0.5 * (double(s[0]) + s[1]) : double(s[0]);
}

void ComputeCurves(const VoiceIdInput& in, const VoiceIdSettings& st, PreEmphasis& pre, double fullScale,
                   VoiceIdResult& r) {
  const int64_t n = in.frames;
  if (n < 32 || n > 65535) return;
  // Only the first N frames shape the curves: a selection of 50000 frames uses 32768.
  const int N = PowerOfTwoAtMost(n);
  const double fs = in.sampleRate;
  std::vector<double> w(N), x(N);
  for (int i = 0; i < N; ++i) w[i] = 0.42 - 0.5 * std::cos(2 * M_PI * i / N) + 0.08 * std::cos(4 * M_PI * i / N);
  for (int i = 0; i < N; ++i) x[i] = pre.Run(FrameValue(in, i) * w[i]);
  r.curves = true;
  int q = 0;
  if (st.powerCepstrum) {
    std::vector<double> y(N / 4 + 1);
    q = PowerCepstrum(x.data(), y.data(), N, fullScale);
    if (q > 0 && st.smoothing >= 1) SmoothSpectrum(y.data(), q, st.smoothing);
    for (int m = 0; m < q; ++m) {
      // Spreads the q values evenly over 0 to half the sample rate, so this curve shares the
      // frequency axis of the spectrum.
      r.powerCepstrum.x.push_back(m * (fs / 2) / q);
      r.powerCepstrum.y.push_back(y[m]);
    }
  }
  if (st.complexCepstrum) {
    std::vector<double> raw(N), y(N / 4 + 1);
    // The prediction takes the plain samples, without window or pre-emphasis, so this branch
    // leaves the filter's state alone.
    for (int i = 0; i < N; ++i) raw[i] = FrameValue(in, i);
    const int p = LpcCepstrum(raw.data(), N, y.data());
    for (int m = 0; m < p; ++m) {
      r.complexCepstrum.x.push_back(m * (fs / 2) / p);
      r.complexCepstrum.y.push_back(y[m]);
    }
  }
  // Must follow the power cepstrum, which reads x with the window applied once; the spectrum is
  // taken with it applied twice.
  for (int i = 0; i < N; ++i) x[i] *= w[i];
  std::vector<double> s(N / 2);
  const int B = MagnitudeSpectrumDb(x.data(), s.data(), N, fullScale);
  r.xMax = std::min(fs / 2, 10000.0);
  if (st.powerCepstrum && q == 0) {
    r.graphMessage = "Could not calculate Cepstrum. ";
    return;
  }
  // Starting from 0 keeps yMax between 0 and 100 even when every level is negative. Bins at or
  // below 100 Hz are drawn but do not affect the scale.
  double largest = 0;
  for (int k = 1; k < B; ++k) {
    const double f = k * (fs / 2) / B;
    if (f > 100) largest = std::max(largest, s[k]);
    if (st.frequencySpectrum) {
      r.spectrum.x.push_back(f);
      r.spectrum.y.push_back(s[k]);
    }
  }
  r.xMin = 100;
  r.yMin = -80;
  r.yMax = std::min(100.0, largest);
}
}  // namespace

VoiceIdFrames FramesFor(int sampleRate, double windowSeconds, int64_t n) {
  VoiceIdFrames f;
  int c = static_cast<int>(std::trunc(sampleRate * windowSeconds));
  // Rounding up to even also absorbs a product that lands just under a whole number. At 22050 Hz
  // and 0.02 s, 441 becomes 442 and the transform length is 256 * 4 = 1024. Samples after the last
  // whole frame are not analysed.
  if (c % 2) ++c;
  // A window shorter than two samples has no Blackman-Harris shape (its denominator c - 1 is 0).
  c = std::max(c, 2);
  f.frameLength = c;
  f.transformLength = PowerOfTwoAtMost(c) * 4;
  f.frames = n / c;
  return f;
}

int MagnitudeSpectrumDb(const double* x, double* out, int n, double fullScale) {
  if (!x || !out || n < 2) return 0;
  const int N = PowerOfTwoAtMost(n);
  std::vector<double> r(x, x + N);
  dsp::RealFft fft(N);
  fft.Forward(r.data());
  const double scale = 4.0 / (fullScale * N);
  // The scale is squared because it multiplies a power; 10 log10 of a power equals 20 log10 of the
  // amplitude.
  for (int k = 0; k < N / 2; ++k) out[k] = 10 * std::log10(std::max(PowerAt(r.data(), N, k), kPowerFloor) * scale * scale);
  return N / 2;
}

int PowerCepstrum(const double* x, double* out, int n, double fullScale) {
  if (!x || !out || n < 8) return 0;
  const int N = PowerOfTwoAtMost(n);
  std::vector<double> r(x, x + N);
  dsp::RealFft fft(N);
  fft.Forward(r.data());
  std::vector<double> p(N / 2);
  // The log spectrum is transformed again as if it were a signal, so evenly spaced harmonics show
  // up as a peak. Each stage halves the count: N samples, N / 2 logarithms, N / 4 results.
  for (int k = 0; k < N / 2; ++k) p[k] = std::log(std::max(PowerAt(r.data(), N, k), kPowerFloor));
  dsp::RealFft half(N / 2);
  half.Forward(p.data());
  for (int m = 0; m < N / 4; ++m)
    out[m] = 60 * std::log(std::max(PowerAt(p.data(), N / 2, m) * 1500 / fullScale, kPowerFloor));
  return N / 4;
}

int LpcCepstrum(const double* x, int n, double* out) {
  const int p = n / 4;
  if (!x || !out || p < 1) return 0;
  std::vector<double> r(p + 1), a(p + 1), c(p + 1);
  dsp::Autocorrelate(x, n, p, r.data());
  if (!dsp::LevinsonDurbin(r.data(), p, a.data(), nullptr)) return 0;
  dsp::LpcToCepstrum(a.data(), p, c.data());
  for (int m = 0; m < p; ++m) {
    // The lower half holds the log magnitudes of coefficient pairs, the upper half single
    // coefficients. With p = 8, m = 0 .. 3 read c[1] to c[8] in pairs and m = 4 .. 7 copy c[5] to
    // c[8], so no index passes p.
    if (m < p / 2)
      out[m] = 20 * std::log(std::max(std::sqrt(c[2 * m + 1] * c[2 * m + 1] + c[2 * m + 2] * c[2 * m + 2]), 1e-15));
    else
      out[m] = c[m + 1];
  }
  return p;
}

void SmoothSpectrum(double* v, int count, double strength) {
  if (!v || count < 1) return;
  // Running sums give each mean from two look-ups, and they hold the original values, so
  // overwriting v in place does not feed smoothed values into later means.
  std::vector<double> prefix(count + 1, 0.0);
  for (int i = 0; i < count; ++i) prefix[i + 1] = prefix[i] + v[i];
  for (int i = 0; i < count; ++i) {
    // With strength 5 and 1024 values, h is 0 up to i = 51 and 10 at i = 512, a mean over 21
    // values. Near the ends the window is cut and the divisor shrinks with it.
    const int h = static_cast<int>(std::trunc(4 * strength * i / count));
    const int lo = std::max(0, i - h), hi = std::min(count - 1, i + h);
    const double mean = (prefix[hi + 1] - prefix[lo]) / (hi - lo + 1);
    const double d = v[i] + 0.000001;
    // Where v is -0.000001 the ratio v / (v + 0.000001) has no value; elsewhere it is about 1.
    v[i] = std::abs(d) < 1e-15 ? mean : v[i] * mean / d;
  }
}

int PickFormantPeaks(const VoiceIdSettings& st, const double* db, int bins, dsp::SpectralPeak* peaks, int fs,
                     double fullScale) {
  if (!db || !peaks || bins < 3) return 0;
  std::vector<double> a(bins);
  // The thresholds and the parabola below work on linear amplitudes in sample units, so the dB
  // scale is undone first.
  for (int j = 0; j < bins; ++j) a[j] = std::pow(10.0, db[j] / 20) * fullScale;
  int count = 0;
  bool rising = false;
  int pending = -1;
  double drop = 0;
  for (int j = 1; j < bins; ++j) {
    const bool up = a[j] > a[j - 1];
    // The first fall after a rise makes the bin before it a candidate, which is the first bin of a
    // flat top. It enters the list once the curve rises again, or once it has fallen more than
    // kPeakDrop below the value at this first fall while still above the floor. A candidate that
    // meets neither condition before the last bin is dropped.
    if (rising && !up) {
      pending = j - 1;
      drop = a[j] - kPeakDrop;
    } else if (!rising && up && pending >= 0 && a[pending] > kPeakFloor * fullScale) {
      peaks[count] = dsp::SpectralPeak();
      peaks[count].bin = pending;
      peaks[count++].amplitude = a[pending];
      pending = -1;
    } else if (!rising && !up && pending >= 0 && a[j] < drop && a[j] > kPeakFloor * fullScale) {
      peaks[count] = dsp::SpectralPeak();
      peaks[count].bin = pending;
      peaks[count++].amplitude = a[pending];
      pending = -1;
    }
    rising = up;
  }
  double strongest = 0;
  for (int i = 0; i < count; ++i) strongest = std::max(strongest, peaks[i].amplitude);
  for (int i = 0; i < count; ++i) {
    dsp::SpectralPeak& p = peaks[i];
    // Peaks more than 40 dB below the strongest are marked, not removed, so list positions stay
    // fixed. Bin 0 is free as a mark because a candidate needs a rise before it and so has bin 1
    // or higher.
    if (p.amplitude < kDiscardRatio * strongest) {
      p.bin = 0;
      continue;
    }
    const int k = p.bin;
    const double left = a[k - 1], centre = a[k], right = a[k + 1];
    // Fits a parabola through the three bins. For 2, 4, 3 the denominator is 6, the offset 1/6 of
    // a bin and the height about 4.04. A peak exceeds its left neighbour and is not below its
    // right one, so the offset stays within half a bin.
    const double den = 2 * (2 * centre - right - left);
    const double offset = den != 0 ? (right - left) / den : 0.0;
    p.frequency = (k + offset) * fs / (2.0 * bins);
    p.amplitude = centre - (left - right) * offset / 4;
    p.phase = 0;
    if (p.frequency > st.maxFormant) p.bin = 0;
  }
  return count;
}

VoiceIdResult AnalyseSelection(const VoiceIdInput& in, const VoiceIdSettings& st, double fullScale) {
  VoiceIdResult r;
  if (!in.samples || in.frames <= 0 || in.sampleRate <= 0 || (in.channels != 1 && in.channels != 2)) {
    r.message = kTooShort;
    return r;
  }
  const int fs = in.sampleRate;
  PreEmphasis pre(st.preEmphasis, fs);
  // Runs before the length check below, so a selection too short for tracking can still return
  // curves along with the message: 1000 frames at 44100 Hz make one frame of 882, yet give curves
  // from 512 samples.
  ComputeCurves(in, st, pre, fullScale, r);

  const VoiceIdFrames layout = FramesFor(fs, st.windowSeconds, in.frames);
  const int c = layout.frameLength, L = layout.transformLength, F = static_cast<int>(layout.frames);
  if (layout.frames < 2) {
    r.message = kTooShort;
    return r;
  }
  const int B = L / 2;
  std::vector<double> frame, spectrum, window(c);
  std::vector<std::vector<dsp::SpectralPeak>> lists;
  std::vector<int> counts(F, 0);
  try {
    frame.resize(L);
    spectrum.resize(B);
    lists.resize(F);
  } catch (const std::bad_alloc&) {
    r.message = "buffer alloc failed";
    return r;
  }
  for (int i = 0; i < c; ++i) {
    const double t = 2 * M_PI * i / (c - 1);
    window[i] = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
  }
  for (int k = 0; k < F; ++k) {
    // The zeros after the c windowed samples pad the frame to L, which spaces the bins more
    // finely: 882 samples in 2048 give bins about 21.5 Hz apart.
    std::fill(frame.begin(), frame.end(), 0.0);
    for (int i = 0; i < c; ++i) frame[i] = pre.Run(FrameValue(in, int64_t{k} * c + i) * window[i]);
    MagnitudeSpectrumDb(frame.data(), spectrum.data(), L, fullScale);
    if (st.smoothing >= 1) SmoothSpectrum(spectrum.data(), B, st.smoothing);
    try {
      lists[k].assign(static_cast<size_t>(B), dsp::SpectralPeak());
    } catch (const std::bad_alloc&) {
      r.message = "buffer alloc failed";
      return r;
    }
    counts[k] = PickFormantPeaks(st, spectrum.data(), B, lists[k].data(), fs, fullScale);
  }
  // Needs every frame's peaks to be picked already; the walk below follows the prev and next links
  // between neighbouring frames.
  for (int k = 0; k + 1 < F; ++k)
    dsp::MatchPeaksToTracks(lists[k].data(), counts[k], lists[k + 1].data(), counts[k + 1], kMatchTolerance);

  // Track positions are byte offsets. In 16-bit stereo at 882 samples a frame is 3528 bytes, so a
  // track over frames 10 to 14 runs from 35280 to 52920 past the selection's start.
  const double frameBytes = double(c) * in.channels * in.bytesPerSample;
  std::vector<FormantTrack> found;
  for (int k = 0; k < F; ++k) {
    for (int i = 0; i < counts[k]; ++i) {
      dsp::SpectralPeak* p = &lists[k][i];
      // Skips peaks that were discarded or already belong to a track, and lone peaks with no link
      // on either side.
      if (p->bin == 0 || (p->prev < 0 && p->next < 0)) continue;
      FormantTrack t;
      double sum = 0;
      int last = k;
      for (int frameIndex = k;; ++frameIndex) {
        t.frequencies.push_back(p->frequency);
        sum += p->amplitude;
        // Marks the peak as used, so the outer loops do not start a second track from the middle
        // of this one.
        p->bin = 0;
        last = frameIndex;
        if (p->next < 0 || frameIndex + 1 >= F || t.frequencies.size() >= kMaxTrackPoints) break;
        p = &lists[frameIndex + 1][p->next];
      }
      t.stepCount = static_cast<int32_t>(t.frequencies.size());
      t.amplitude = sum / t.stepCount;
      t.firstFrequency = t.frequencies.front();
      t.endFrequency = t.frequencies.back();
      t.startPosition = in.selectionStart + k * frameBytes;
      t.endPosition = in.selectionStart + (last + 1) * frameBytes;
      // Only the first point is tested against the limits, both exclusive; later points may fall
      // below minFormant.
      if (st.minFormant < t.firstFrequency && t.firstFrequency < st.maxFormant) found.push_back(std::move(t));
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const FormantTrack& a, const FormantTrack& b) { return a.amplitude > b.amplitude; });
  // The cut must come between the two sorts: it keeps the strongest tracks, which are only then
  // put in frequency order.
  found.resize(std::min<size_t>(found.size(), static_cast<size_t>(std::clamp(st.maxFormants, 1, 20))));
  if (st.sortOrder == 1)
    std::stable_sort(found.begin(), found.end(),
                     [](const FormantTrack& a, const FormantTrack& b) { return a.firstFrequency < b.firstFrequency; });
  r.tracks.assign(found.begin(), found.end());
  // Set even when no track was found, so that an empty list counts as a result.
  r.tracked = true;
  return r;
}
