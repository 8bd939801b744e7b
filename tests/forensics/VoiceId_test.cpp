// Voice identification: the frame arithmetic, formants of a synthetic vowel and of plain sines,
// inputs that must stay finite, the track rules, and the prediction against a direct solve.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/NumericalToolkit.h"
#include "dsp/SignalPrimitives.h"
#include "forensics/VoiceId.h"
#include "support/Signals.h"

namespace {

// A 120 Hz pulse train through resonators at the given formants (in parallel, each with a gain of
// 1 at its centre), at half full scale.
std::vector<int32_t> Vowel(int fs, int frames, std::vector<double> formants) {
  std::vector<double> pulses(frames, 0.0), x(frames, 0.0);
  for (int n = 0; n < frames; n += fs / 120) pulses[n] = 1.0;
  for (double f : formants) {
    const double r = std::exp(-M_PI * 80.0 / fs), theta = 2 * M_PI * f / fs;
    const double a1 = -2 * r * std::cos(theta), a2 = r * r;
    const std::complex<double> z = std::polar(1.0, -theta);
    const double gain = std::abs(1.0 + a1 * z + a2 * z * z);
    double y1 = 0, y2 = 0;
    for (int n = 0; n < frames; ++n) {
      const double y = pulses[n] - a1 * y1 - a2 * y2;
      y2 = y1;
      y1 = y;
      x[n] += y * gain;
    }
  }
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  std::vector<int32_t> s(frames);
  for (int n = 0; n < frames; ++n) s[n] = int32_t(std::lround(x[n] / peak * 0.5 * vxtest::kFullScale));
  return s;
}

VoiceIdResult Analyse(const std::vector<int32_t>& s, int channels, int fs, VoiceIdSettings st = {}) {
  VoiceIdInput in;
  in.samples = s.data();
  in.frames = int64_t(s.size()) / channels;
  in.channels = channels;
  in.sampleRate = fs;
  in.bytesPerSample = 2;
  return AnalyseSelection(in, st);
}

void ExpectFinite(const VoiceIdResult& r) {
  for (const GraphCurve* c : {&r.spectrum, &r.powerCepstrum, &r.complexCepstrum})
    for (double v : c->y) ASSERT_TRUE(std::isfinite(v));
  for (const FormantTrack& t : r.tracks)
    for (double f : t.frequencies) ASSERT_TRUE(std::isfinite(f));
  ASSERT_TRUE(std::isfinite(r.yMax));
}

TEST(VoiceId, FrameArithmetic) {
  struct Case {
    int fs;
    double window;
    int64_t n;
    int c, L;
    int64_t frames;
  };
  for (const Case k : {Case{44100, 0.02, 22050, 882, 2048, 25}, Case{44100, 0.02, 1763, 882, 2048, 1},
                       Case{8000, 0.005, 8000, 40, 128, 200}, Case{48000, 0.0301, 48000, 1444, 4096, 33},
                       Case{44100, 0.0, 100, 2, 8, 50}}) {
    SCOPED_TRACE(k.fs);
    const VoiceIdFrames f = FramesFor(k.fs, k.window, k.n);
    EXPECT_EQ(f.frameLength, k.c);
    EXPECT_EQ(f.transformLength, k.L);
    EXPECT_EQ(f.frames, k.frames);
  }
}

TEST(VoiceId, FindsTheFormantsOfASyntheticVowel) {
  VoiceIdSettings st;
  st.maxFormants = 6;
  const VoiceIdResult r = Analyse(Vowel(44100, 22050, {700, 1200, 2500}), 1, 44100, st);
  ASSERT_TRUE(r.tracked) << r.message;
  // Each formant is followed through the whole selection (25 frames) by a track that starts within
  // a harmonic (120 Hz) of it; sorted by frequency, lowest first.
  for (double formant : {700.0, 1200.0, 2500.0}) {
    SCOPED_TRACE(formant);
    bool found = false;
    for (const FormantTrack& t : r.tracks) {
      if (std::abs(t.firstFrequency - formant) < 120 && t.stepCount == 25) {
        found = true;
        // Points lie one frame (882 samples of 2 bytes) apart.
        EXPECT_DOUBLE_EQ((t.endPosition - t.startPosition) / t.stepCount, 1764.0);
      }
    }
    EXPECT_TRUE(found);
  }
  EXPECT_LE(r.tracks.size(), 6u);
  for (auto it = r.tracks.begin(); std::next(it) != r.tracks.end(); ++it)
    EXPECT_LE(it->firstFrequency, std::next(it)->firstFrequency);
  ExpectFinite(r);
  // The whole selection's curves: N = 16384 of the 22050 samples, 8191 spectrum points.
  EXPECT_TRUE(r.curves);
  EXPECT_EQ(r.spectrum.x.size(), 8191u);
  EXPECT_DOUBLE_EQ(r.xMax, 10000);
}

TEST(VoiceId, TracksPlainSinesWithinABin) {
  std::vector<int32_t> s = vxtest::Tone(500, 0.3, 44100, 22050, 2);
  for (double f : {1500.0, 3000.0}) {
    const std::vector<int32_t> t = vxtest::Tone(f, 0.2, 44100, 22050, 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] += t[i];
  }
  VoiceIdSettings st;
  st.smoothing = 0;
  const VoiceIdResult r = Analyse(s, 2, 44100, st);
  ASSERT_TRUE(r.tracked);
  ASSERT_EQ(r.tracks.size(), 3u);
  const double bin = 44100.0 / 2048;
  const double expected[] = {500, 1500, 3000};
  int i = 0;
  for (const FormantTrack& t : r.tracks) {
    EXPECT_NEAR(t.firstFrequency, expected[i], bin);
    EXPECT_NEAR(t.endFrequency, expected[i], bin);
    EXPECT_EQ(t.stepCount, 25);
    ++i;
  }
  // Strongest first: the pre-emphasis lifts 3 kHz above the louder 500 Hz tone.
  st.sortOrder = 0;
  EXPECT_NEAR(Analyse(s, 2, 44100, st).tracks.front().firstFrequency, 3000, bin);
}

TEST(VoiceId, HardInputsStayFinite) {
  VoiceIdSettings all;
  all.powerCepstrum = all.complexCepstrum = true;
  // An 8 kHz telephone file: no pre-emphasis is possible below 9 kHz, the curves stay finite.
  const VoiceIdResult phone = Analyse(Vowel(8000, 4000, {700, 1200, 2500}), 1, 8000, all);
  EXPECT_TRUE(phone.curves);
  EXPECT_TRUE(phone.tracked);
  ExpectFinite(phone);
  EXPECT_DOUBLE_EQ(phone.xMax, 4000);
  // Silence: finite curves, and no tracks.
  const VoiceIdResult silent = Analyse(std::vector<int32_t>(22050, 0), 1, 44100, all);
  EXPECT_TRUE(silent.curves);
  EXPECT_TRUE(silent.tracks.empty());
  ExpectFinite(silent);
  EXPECT_EQ(silent.complexCepstrum.x.size(), 0u);  // no prediction of silence
  // Shorter than two frames: message 419 and the pane keeps its tracks.
  const VoiceIdResult shortOne = Analyse(Vowel(44100, 1763, {700}), 1, 44100);
  EXPECT_FALSE(shortOne.tracked);
  EXPECT_EQ(shortOne.message.rfind("The selected area is too short to do a voice ID.", 0), 0u);
  // Two seconds: tracks, but no whole-selection curves (more than 65535 samples).
  const VoiceIdResult longOne = Analyse(Vowel(44100, 88200, {700, 1200}), 1, 44100);
  EXPECT_FALSE(longOne.curves);
  EXPECT_TRUE(longOne.tracked);
  EXPECT_FALSE(longOne.tracks.empty());
}

TEST(VoiceId, FormantBoundsAndChainsOfMoreThan200Frames) {
  // A steady tone over 250 frames of 5 ms at 8 kHz: a 200-point track and a 50-point track.
  VoiceIdSettings st;
  st.windowSeconds = 0.005;
  st.maxFormants = 10;
  st.sortOrder = 0;
  const VoiceIdResult r = Analyse(vxtest::Tone(1000, 0.5, 8000, 250 * 40), 1, 8000, st);
  ASSERT_EQ(r.tracks.size(), 2u);
  EXPECT_EQ(r.tracks.front().stepCount + r.tracks.back().stepCount, 250);
  EXPECT_EQ(std::max(r.tracks.front().stepCount, r.tracks.back().stepCount), 200);
  // A track starting outside the formant bounds is dropped.
  st.minFormant = 1100;
  EXPECT_TRUE(Analyse(vxtest::Tone(1000, 0.5, 8000, 250 * 40), 1, 8000, st).tracks.empty());
}

TEST(VoiceId, LevinsonDurbinSolvesTheToeplitzSystem) {
  // An AR(4) process; its autocorrelation's normal equations solved directly and by the recursion.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 1);
  const double ar[4] = {1.2, -0.8, 0.3, -0.1};
  std::vector<double> x(20000, 0.0);
  for (size_t n = 4; n < x.size(); ++n) x[n] = ar[0] * x[n - 1] + ar[1] * x[n - 2] + ar[2] * x[n - 3] + ar[3] * x[n - 4] + noise(rng);
  constexpr int p = 4;
  double r[p + 1], a[p + 1], error = 0;
  dsp::Autocorrelate(x.data(), int(x.size()), p, r);
  ASSERT_TRUE(dsp::LevinsonDurbin(r, p, a, &error));
  double** m = dsp::NewDoubleMatrix(p, p);
  double** b = dsp::NewDoubleMatrix(1, p);
  for (int i = 1; i <= p; ++i) {
    for (int j = 1; j <= p; ++j) m[i][j] = r[std::abs(i - j)];
    b[i][1] = r[i];
  }
  ASSERT_EQ(dsp::GaussJordanSolve(m, p, b), dsp::kNumericalOk);
  for (int i = 1; i <= p; ++i) {
    EXPECT_NEAR(a[i], b[i][1], 1e-9);
    EXPECT_NEAR(a[i], ar[i - 1], 0.05);
  }
  dsp::FreeDoubleMatrix(m);
  dsp::FreeDoubleMatrix(b);
  // The cepstrum of a first-order model 1 / (1 - a z^-1) is a^m / m.
  const double one[3] = {0, 0.5, 0};
  double c[3];
  dsp::LpcToCepstrum(one, 2, c);
  EXPECT_NEAR(c[1], 0.5, 1e-15);
  EXPECT_NEAR(c[2], 0.125, 1e-15);
  // Silence has no prediction.
  const double zero[3] = {0, 0, 0};
  EXPECT_FALSE(dsp::LevinsonDurbin(zero, 2, a, nullptr));
}

}  // namespace
