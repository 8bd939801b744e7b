#include "app/DemoRecordings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string_view>
#include <vector>

#include "codecs/FfmpegEncoder.h"
#include "dsp/IirSection.h"
#include "platform/Paths.h"
#include "wave/Riff.h"

namespace app {
namespace {

namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;

// Mono samples in [-1, 1] at one rate.
using Track = std::vector<float>;

int Frames(double seconds, int rate = kRate) { return static_cast<int>(seconds * rate); }

// ---------------------------------------------------------------- filters

// A second-order section of the usual audio cookbook forms.
struct Biquad {
  dsp::BiquadCoefficients c;
  dsp::BiquadHistory h;
  enum Kind { Lowpass, Highpass, Bandpass };
  Biquad(Kind kind, double f, double q, int rate) {
    const double w = 2 * kPi * f / rate, alpha = std::sin(w) / (2 * q), cw = std::cos(w);
    c.a0 = 1 + alpha;
    c.a1 = -2 * cw;
    c.a2 = 1 - alpha;
    switch (kind) {
      case Lowpass: c.b0 = c.b2 = (1 - cw) / 2, c.b1 = 1 - cw; break;
      case Highpass: c.b0 = c.b2 = (1 + cw) / 2, c.b1 = -(1 + cw); break;
      case Bandpass: c.b0 = alpha, c.b1 = 0, c.b2 = -alpha; break;
    }
  }
  double operator()(double x) { return dsp::RunBiquad(x, c, h); }
};

// Fourth-order Butterworth-like band limit (two sections each way); 0 leaves that side open.
void BandLimit(Track& t, double low, double high, int rate = kRate) {
  for (int pass = 0; pass < 2; ++pass) {
    if (low > 0) {
      Biquad hp(Biquad::Highpass, low, pass ? 1.3066 : 0.5412, rate);
      for (float& s : t) s = static_cast<float>(hp(s));
    }
    if (high > 0) {
      Biquad lp(Biquad::Lowpass, high, pass ? 1.3066 : 0.5412, rate);
      for (float& s : t) s = static_cast<float>(lp(s));
    }
  }
}

void Scale(Track& t, double peak) {
  float max = 0;
  for (float s : t) max = std::max(max, std::abs(s));
  if (max > 0)
    for (float& s : t) s = static_cast<float>(s * peak / max);
}

void Mix(Track& t, const Track& other, double gain, int at = 0) {
  for (size_t i = 0; i < other.size() && at + i < t.size(); ++i) t[at + i] += static_cast<float>(gain * other[i]);
}

// ---------------------------------------------------------------- sources

// Plucked notes of a simple tune over a bass line: the partials of each note decay, so clicks and
// noise stand out in the quiet ends of the notes as they do on a record.
Track Music(double seconds, uint32_t seed, bool bass = true) {
  static const double scale[] = {261.63, 293.66, 329.63, 349.23, 392.00, 440.00, 493.88, 523.25};
  static const int tune[] = {4, 2, 0, 2, 4, 4, 4, 7, 2, 2, 2, 4, 7, 7, 5, 4};
  std::mt19937 rng(seed);
  Track t(Frames(seconds), 0.0f);
  const double note = 0.3;
  for (int n = 0; n * note < seconds; ++n) {
    const double f = scale[tune[n % 16]] * ((n / 16) % 2 ? 0.5 : 1.0);
    const int start = Frames(n * note), length = Frames(note * 1.6);
    for (int i = 0; i < length && start + i < static_cast<int>(t.size()); ++i) {
      const double time = static_cast<double>(i) / kRate;
      const double envelope = std::min(1.0, time / 0.004) * std::exp(-time * 5);
      double v = 0;
      for (int k = 1; k <= 6; ++k) v += std::sin(2 * kPi * f * k * time) / (k * k * 0.6 + 0.4);
      t[start + i] += static_cast<float>(0.5 * envelope * v);
    }
  }
  if (bass) {
    static const double roots[] = {65.41, 98.00, 87.31, 98.00};
    for (int n = 0; n < seconds; ++n) {
      const double f = roots[n % 4];
      const int start = Frames(n);
      for (int i = 0; i < kRate && start + i < static_cast<int>(t.size()); ++i) {
        const double time = static_cast<double>(i) / kRate;
        const double envelope = std::min(1.0, time / 0.01) * std::exp(-time * 2);
        t[start + i] += static_cast<float>(0.6 * envelope * (std::sin(2 * kPi * f * time) + 0.3 * std::sin(4 * kPi * f * time)));
      }
    }
  }
  (void)rng;
  Scale(t, 0.6);
  return t;
}

// A talker: a glottal pulse train (falling pitch over each phrase, slight vibrato and jitter)
// through three formant resonators that move from vowel to vowel, in syllables and words, with
// hissed consonants between some syllables. `pitch` sets the voice (about 110 Hz male, 210 Hz
// female, 280 Hz a child); `formants` scales the vocal tract (1 male, 1.17 female, 1.3 child).
Track Speech(double seconds, double pitch, double formants, uint32_t seed, int rate = kRate) {
  static const double vowels[][3] = {{730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010},
                                     {570, 840, 2410},  {300, 870, 2240},  {660, 1720, 2410}};
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> gauss(0, 1);
  Track t(Frames(seconds, rate), 0.0f);
  int pos = Frames(0.3, rate);
  int syllable = 0;
  while (pos < static_cast<int>(t.size()) - Frames(0.4, rate)) {
    const double length = 0.14 + 0.1 * unit(rng);
    const double* v = vowels[static_cast<size_t>(unit(rng) * 6) % 6];
    const int frames = Frames(length, rate);
    // A consonant: a short burst of high noise before some syllables.
    if (unit(rng) < 0.4) {
      Track s(Frames(0.06, rate));
      for (float& x : s) x = static_cast<float>(gauss(rng) * 0.08);
      BandLimit(s, 3000, rate / 2.0 > 8000 ? 8000 : 0, rate);
      Mix(t, s, 1.0, pos);
      pos += static_cast<int>(s.size());
    }
    Biquad f1(Biquad::Bandpass, v[0] * formants, 6, rate), f2(Biquad::Bandpass, v[1] * formants, 9, rate),
        f3(Biquad::Bandpass, std::min(v[2] * formants, rate * 0.45), 12, rate);
    double phase = 0, glottal = 0;
    const double phrase = (syllable % 6) / 6.0;
    for (int i = 0; i < frames && pos + i < static_cast<int>(t.size()); ++i) {
      const double time = static_cast<double>(i) / rate;
      const double f0 = pitch * (1.15 - 0.25 * phrase - 0.1 * time / length) *
                        (1 + 0.01 * std::sin(2 * kPi * 5.5 * time)) * (1 + 0.005 * gauss(rng));
      phase += f0 / rate;
      double pulse = 0;
      if (phase >= 1) {
        phase -= 1;
        pulse = 1;
      }
      glottal = 0.9 * glottal + pulse;  // a rounded glottal flow
      const double envelope = std::sin(kPi * std::min(1.0, time / length));
      const double y = f1(glottal) + 0.6 * f2(glottal) + 0.3 * f3(glottal);
      t[pos + i] += static_cast<float>(envelope * y);
    }
    pos += frames + Frames(0.03 + 0.05 * unit(rng), rate);
    if (++syllable % 4 == 0) pos += Frames(0.25, rate);  // between words
  }
  Scale(t, 0.5);
  return t;
}

// Whispered speech: noise through the formants, no pitch.
Track Whisper(double seconds, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0, 1);
  Track t(Frames(seconds), 0.0f);
  Biquad f1(Biquad::Bandpass, 500, 5, kRate), f2(Biquad::Bandpass, 1500, 6, kRate), f3(Biquad::Bandpass, 2500, 8, kRate);
  for (size_t i = 0; i < t.size(); ++i) {
    const double time = static_cast<double>(i) / kRate;
    const double syllable = std::fmod(time, 0.4);
    const double envelope = syllable < 0.22 ? std::sin(kPi * syllable / 0.22) : 0;
    const double x = gauss(rng);
    t[i] = static_cast<float>(envelope * (f1(x) + f2(x) + 0.7 * f3(x)));
  }
  Scale(t, 0.5);
  return t;
}

Track Noise(double seconds, double level, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0, level);
  Track t(Frames(seconds));
  for (float& s : t) s = static_cast<float>(gauss(rng));
  return t;
}

// ---------------------------------------------------------------- damage

// Impulses of random height and sign, `perSecond` on average, each a few samples wide.
void AddClicks(Track& t, double perSecond, double height, uint32_t seed, int width = 3) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  const int count = static_cast<int>(perSecond * t.size() / kRate);
  for (int n = 0; n < count; ++n) {
    const size_t at = static_cast<size_t>(unit(rng) * (t.size() - 16));
    const double h = height * (0.3 + 0.7 * unit(rng)) * (unit(rng) < 0.5 ? -1 : 1);
    for (int i = 0; i < width; ++i) t[at + i] += static_cast<float>(h * (1 - static_cast<double>(i) / width));
  }
}

// The crack of a 78: once a turn (78 rpm) a loud click with a low thump after it.
void AddCrack(Track& t, double startSeconds) {
  const int turn = Frames(60.0 / 78);
  for (int at = Frames(startSeconds); at + Frames(0.05) < static_cast<int>(t.size()); at += turn) {
    for (int i = 0; i < 40; ++i) t[at + i] += static_cast<float>((i % 2 ? -0.9 : 0.9) * (1 - i / 40.0));
    for (int i = 0; i < Frames(0.04); ++i)
      t[at + i] += static_cast<float>(0.35 * std::exp(-i / (0.008 * kRate)) * std::sin(2 * kPi * 40 * i / kRate));
  }
}

void AddHum(Track& t, double level, double mains = 60, double phase = 0, int from = 0) {
  for (size_t i = static_cast<size_t>(from); i < t.size(); ++i) {
    const double w = 2 * kPi * mains * static_cast<double>(i - from) / kRate + phase;
    t[i] += static_cast<float>(level * (std::sin(w) + 0.5 * std::sin(2 * w) + 0.3 * std::sin(3 * w)));
  }
}

// Loud bursts of hiss of `length` seconds at the given times.
void AddHissBursts(Track& t, std::initializer_list<double> at, double length, double level, uint32_t seed) {
  Track hiss = Noise(length, level, seed);
  BandLimit(hiss, 2000, 0);
  for (double seconds : at) {
    Track burst = hiss;
    for (size_t i = 0; i < burst.size(); ++i) burst[i] *= static_cast<float>(std::sin(kPi * i / burst.size()));
    Mix(t, burst, 1.0, Frames(seconds));
  }
}

// Cuts `length` seconds out at `at`: a splice whose ends do not meet.
void Splice(Track& t, double at, double length) {
  const auto from = t.begin() + Frames(at);
  t.erase(from, from + Frames(length));
}

// The stretch [from, to) re-quantised to 8 bits, as when it was edited in an 8-bit program.
void QuantiseTo8Bits(Track& t, double from, double to) {
  for (int i = Frames(from); i < Frames(to) && i < static_cast<int>(t.size()); ++i)
    t[i] = static_cast<float>(std::round(t[i] * 128) / 128);
}

// Wind on microphones: loud low rumble that comes in gusts.
Track Wind(double seconds, uint32_t seed) {
  Track w = Noise(seconds, 1.0, seed);
  BandLimit(w, 0, 150);
  for (size_t i = 0; i < w.size(); ++i) {
    const double time = static_cast<double>(i) / kRate;
    w[i] *= static_cast<float>(0.5 + 0.5 * std::sin(2 * kPi * 0.3 * time + seed) * std::sin(2 * kPi * 0.11 * time));
  }
  Scale(w, 0.7);
  return w;
}

void Clip(Track& t, double level) {
  for (float& s : t) s = static_cast<float>(std::clamp<double>(s, -level, level));
}

// ---------------------------------------------------------------- the demos

struct Recording {
  int rate = kRate;
  std::vector<Track> channels;
};

Recording Mono(Track t, int rate = kRate) { return {rate, {std::move(t)}}; }

Recording GettingStarted() {
  Track t = Music(10, 1);
  AddClicks(t, 6, 0.6, 11);
  AddClicks(t, 80, 0.08, 12, 2);  // crackle
  Mix(t, Noise(10, 0.02, 13), 1.0);
  return Mono(std::move(t));
}

Recording Cracked78() {
  Track t = Music(12, 2);
  BandLimit(t, 100, 5000);
  AddCrack(t, 0.4);
  AddClicks(t, 120, 0.1, 21, 2);
  Mix(t, Noise(12, 0.03, 22), 1.0);
  return Mono(std::move(t));
}

// A talker recorded with mains hum and hiss, and a passage cut out of the middle.
Recording Forensic() {
  Track t = Speech(14, 115, 1.0, 3);
  Mix(t, Noise(14, 0.01, 31), 1.0);
  AddHum(t, 0.03);
  Splice(t, 6.03, 1.517);
  return Mono(std::move(t));
}

Recording Radio() {
  Track t = Music(10, 4);
  BandLimit(t, 150, 4500);
  Scale(t, 1.0);
  Clip(t, 0.55);
  Mix(t, Noise(10, 0.04, 41), 1.0);
  AddClicks(t, 10, 0.3, 42, 6);  // static
  return Mono(std::move(t));
}

// Dictation at a low rate and band, as a dictation recorder keeps it.
Recording Dss() {
  constexpr int rate = 11025;
  Track t = Speech(10, 120, 1.0, 5, rate);
  BandLimit(t, 250, 3400, rate);
  std::mt19937 rng(51);
  std::normal_distribution<double> gauss(0, 0.015);
  for (float& s : t) s = static_cast<float>(std::round((s + gauss(rng)) * 64) / 64);  // coarse coding noise
  return Mono(std::move(t), rate);
}

// Tape hiss and a narrow band, and three places where the recorder was stopped and started: a
// gap, then the thump of the head engaging.
Recording Microcassette() {
  Track t = Speech(14, 125, 1.0, 6);
  BandLimit(t, 300, 5000);
  Mix(t, Noise(14, 0.03, 61), 1.0);
  for (double at : {3.1, 7.4, 10.9}) {
    const int from = Frames(at);
    for (int i = 0; i < Frames(0.12); ++i) t[from + i] *= 0.02f;
    for (int i = 0; i < Frames(0.03); ++i)
      t[from + Frames(0.12) + i] += static_cast<float>(0.5 * std::exp(-i / (0.004 * kRate)) * std::sin(2 * kPi * 90 * i / kRate));
  }
  Splice(t, 5.2, 0.8);
  return Mono(std::move(t));
}

Recording HissBurst() {
  Track t = Music(10, 7);
  AddHissBursts(t, {1.5, 4.2, 7.0}, 0.8, 0.25, 71);
  return Mono(std::move(t));
}

// A 16-bit recording whose middle was edited in an 8-bit program: the histogram of that stretch
// has only 256 levels.
Recording Histogram() {
  Track t = Speech(12, 130, 1.0, 8);
  Mix(t, Noise(12, 0.003, 81), 1.0);
  QuantiseTo8Bits(t, 4.0, 8.0);
  return Mono(std::move(t));
}

// Two MP3 encodings spliced: the first part keeps its highs to 16 kHz, the inserted part only to
// 11 kHz.
Recording CompositeMp3() {
  Track t = Music(12, 9);
  Mix(t, Noise(12, 0.02, 91), 1.0);
  Track low(t.begin() + Frames(4), t.begin() + Frames(8));
  Track high = t;
  BandLimit(high, 0, 16000);
  BandLimit(low, 0, 11000);
  std::copy(low.begin(), low.end(), high.begin() + Frames(4));
  return Mono(std::move(high));
}

// The same sentence spoken by each talker: high quality is clean and wide; low quality is a
// narrow, noisy telephone line; "BW" is band-limited only.
enum class Quality { High, Low, Band };
Recording Voice(double pitch, double formants, uint32_t seed, Quality quality) {
  Track t = Speech(10, pitch, formants, seed);
  if (quality == Quality::Low) {
    BandLimit(t, 300, 3400);
    Mix(t, Noise(10, 0.02, seed + 100), 1.0);
    AddHum(t, 0.01);
  } else if (quality == Quality::Band) {
    BandLimit(t, 300, 3400);
  }
  return Mono(std::move(t));
}

// A loud talker and, under noise, a whisper in the background.
Recording WhisperDemo() {
  Track t = Noise(12, 0.02, 101);
  BandLimit(t, 0, 6000);
  Track whisper = Whisper(12, 102);
  Mix(t, whisper, 0.06);
  Track talker = Speech(12, 110, 1.0, 103);
  for (size_t i = Frames(6); i < talker.size(); ++i) talker[i] = 0;  // the talker stops, the whisper goes on
  Mix(t, talker, 1.0);
  return Mono(std::move(t));
}

// Speech outdoors: wind rumble on both microphones, different on each.
Recording WindDemo() {
  Track speech = Speech(10, 120, 1.0, 11);
  Recording r{kRate, {speech, speech}};
  Mix(r.channels[0], Wind(10, 111), 1.0);
  Mix(r.channels[1], Wind(10, 112), 1.0);
  return r;
}

// White, pink and brown noise, three seconds each with a second of quiet between.
Recording NoiseColours() {
  Track t(Frames(11), 0.0f);
  Track white = Noise(3, 0.15, 121);
  Track pink = Noise(3, 1.0, 122), brown = Noise(3, 1.0, 123);
  // Pink by the usual three-pole approximation, brown by a leaky integrator.
  double b0 = 0, b1 = 0, b2 = 0, y = 0;
  for (float& s : pink) {
    b0 = 0.99765 * b0 + s * 0.0990460;
    b1 = 0.96300 * b1 + s * 0.2965164;
    b2 = 0.57000 * b2 + s * 1.0526913;
    s = static_cast<float>(b0 + b1 + b2 + s * 0.1848);
  }
  for (float& s : brown) s = static_cast<float>(y = 0.995 * y + 0.02 * s);
  Scale(pink, 0.5);
  Scale(brown, 0.5);
  Mix(t, white, 1.0, 0);
  Mix(t, pink, 1.0, Frames(4));
  Mix(t, brown, 1.0, Frames(8));
  return Mono(std::move(t));
}

// A vertical-cut disc played with a lateral stereo pickup: the music is in the difference of the
// channels, the surface noise in their sum.
Recording VerticalCut() {
  Track music = Music(10, 13);
  BandLimit(music, 80, 6000);
  Track surface = Noise(10, 0.015, 131);
  AddClicks(surface, 40, 0.1, 132, 2);
  Recording r{kRate, {surface, surface}};
  Mix(r.channels[0], music, 0.5);
  Mix(r.channels[1], music, -0.5);
  return r;
}

// A stereo speech recording with two inserts recorded from elsewhere: the delay between the
// channels (their phase) changes at each edit.
Recording PhaseVsTime() {
  Track speech = Speech(12, 118, 1.0, 14);
  Recording r{kRate, {speech, Track(speech.size(), 0.0f)}};
  for (size_t i = 0; i < speech.size(); ++i) {
    const double time = static_cast<double>(i) / kRate;
    const int delay = (time >= 4 && time < 7) ? 14 : (time >= 9.5 ? 23 : 4);
    r.channels[1][i] = i >= static_cast<size_t>(delay) ? 0.9f * speech[i - delay] : 0.0f;
  }
  for (Track& c : r.channels) Mix(c, Noise(12, 0.003, 141), 1.0);
  return r;
}

// Quiet speech over 60 Hz mains hum; four edits each move the hum's phase.
Recording HumPhase() {
  Track t = Speech(12, 120, 1.0, 15);
  Scale(t, 0.2);
  const double phases[] = {0, 1.9, 0.7, 2.8, 4.4};
  const int edges[] = {0, Frames(2.4), Frames(4.9), Frames(7.3), Frames(9.6), static_cast<int>(t.size())};
  for (int k = 0; k < 5; ++k)
    for (int i = edges[k]; i < edges[k + 1]; ++i)
      t[i] += static_cast<float>(0.3 * std::sin(2 * kPi * 60 * i / kRate + phases[k]));
  return Mono(std::move(t));
}

// Music whose bass was lost (a small speaker's recording): what the bass restorer brings back.
Recording ThinBass() {
  Track t = Music(10, 16);
  BandLimit(t, 180, 0);
  return Mono(std::move(t));
}

// An air check of the early thirties: a narrow band, hum, hiss and crackle.
Recording Aircheck() {
  Track t = Music(12, 17);
  Mix(t, Speech(12, 115, 1.0, 171), 0.6);
  BandLimit(t, 150, 3800);
  AddHum(t, 0.04);
  Mix(t, Noise(12, 0.04, 172), 1.0);
  AddClicks(t, 60, 0.12, 173, 2);
  return Mono(std::move(t));
}

Recording MonoMusic() { return Mono(Music(10, 18)); }

struct Demo {
  std::string_view file;
  std::function<Recording()> make;
};

const std::vector<Demo>& Demos() {
  static const std::vector<Demo> demos = {
      {"Demo1.wav", GettingStarted},
      {"BigClickCracked78Demo.wav", Cracked78},
      {"ForensicDemo.wav", Forensic},
      {"RadioDemo.wav", Radio},
      {"dssdemo.wav", Dss},
      {"Microcassette Recording with Analog Edits.wav", Microcassette},
      {"HissBurstDemo.wav", HissBurst},
      {"Mary Had a Historgram (8 bit edit on 16 bit file)demo.wav", Histogram},
      {"Edited Composite bit rate mp3 file.wav", CompositeMp3},
      {"Male Voice ID Test SentenceBW.wav", [] { return Voice(110, 1.0, 200, Quality::Band); }},
      {"Male Voice ID Test Sentence - Low Quality.wav", [] { return Voice(110, 1.0, 200, Quality::Low); }},
      {"Male Voice ID Test Sentence - High Quality.wav", [] { return Voice(110, 1.0, 200, Quality::High); }},
      {"Female Voice ID Test Sentence - Low Quality.wav", [] { return Voice(210, 1.17, 300, Quality::Low); }},
      {"Female Voice ID Test Sentence - High Quality.wav", [] { return Voice(210, 1.17, 300, Quality::High); }},
      {"Female Child (12) Low Quality.wav", [] { return Voice(280, 1.3, 400, Quality::Low); }},
      {"Female Child (12) High Quality.wav", [] { return Voice(280, 1.3, 400, Quality::High); }},
      {"Whisper Enhancer Test.wav", WhisperDemo},
      {"Wind Noise Filter Demo.mp3", WindDemo},
      {"Noise Colors.mp3", NoiseColours},
      {"Vertical Cut Demo.mp3", VerticalCut},
      {"Phase vs Time Speech File with edits.mp3", PhaseVsTime},
      {"60 Hz Phase Shift with Phase 4 Discontinuity Final.mp3", HumPhase},
      {"Dyna-Bass Demo.mp3", ThinBass},
      {"Aircheck Demo 1933.mp3", Aircheck},
      {"Mono Demo File.wav", MonoMusic},
  };
  return demos;
}

const Demo* FindDemo(const std::string& name) {
  for (const Demo& demo : Demos())
    if (demo.file == name) return &demo;
  return nullptr;
}

bool IsMp3(const std::string& name) { return platform::ExtensionIs(fs::path(name), "mp3"); }

// Interleaved 16-bit samples of the recording.
std::vector<int16_t> Pcm16(const Recording& r) {
  const size_t channels = r.channels.size(), frames = r.channels[0].size();
  std::vector<int16_t> pcm(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels; ++c)
      pcm[i * channels + c] = static_cast<int16_t>(std::lround(std::clamp(r.channels[c][i], -1.0f, 1.0f) * 32767));
  return pcm;
}

WAVEFORMATEX Format16(const Recording& r) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<uint16_t>(r.channels.size());
  f.nSamplesPerSec = static_cast<uint32_t>(r.rate);
  f.wBitsPerSample = 16;
  f.nBlockAlign = static_cast<uint16_t>(2 * f.nChannels);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  return f;
}

bool WriteWave(const std::string& path, const Recording& r) {
  const std::vector<int16_t> pcm = Pcm16(r);
  const WAVEFORMATEX f = Format16(r);
  const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  std::string bytes(44 + dataBytes, '\0');
  auto* p = reinterpret_cast<uint8_t*>(bytes.data());
  std::copy_n("RIFF", 4, bytes.data());
  wave::PutLe32(p + 4, 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, bytes.data() + 8);
  wave::PutLe32(p + 16, 16);
  wave::PutLe16(p + 20, f.wFormatTag);
  wave::PutLe16(p + 22, f.nChannels);
  wave::PutLe32(p + 24, f.nSamplesPerSec);
  wave::PutLe32(p + 28, f.nAvgBytesPerSec);
  wave::PutLe16(p + 32, f.nBlockAlign);
  wave::PutLe16(p + 34, f.wBitsPerSample);
  std::copy_n("data", 4, bytes.data() + 36);
  wave::PutLe32(p + 40, dataBytes);
  for (size_t i = 0; i < pcm.size(); ++i) wave::PutLe16(p + 44 + 2 * i, static_cast<uint16_t>(pcm[i]));
  return platform::WriteFileAtomically(path, bytes);
}

constexpr const char* kMp3Encoder = "libmp3lame";

int WriteMp3(const std::string& path, const Recording& r) {
  const std::vector<int16_t> pcm = Pcm16(r);
  FfmpegEncodeSettings settings{.muxer = "mp3", .codec = kMp3Encoder, .sampleRate = r.rate,
                                .channels = static_cast<int>(r.channels.size()), .bitRate = 128000};
  const std::string working = path + ".part";
  CFfmpegAudioEncoder encoder;
  const int opened = encoder.Open(working, settings, Format16(r));
  if (opened == CFfmpegAudioEncoder::kCodecRefused) return kDemoNoEncoder;
  std::error_code ec;
  if (opened != CFfmpegAudioEncoder::kOk || !encoder.Write(reinterpret_cast<const uint8_t*>(pcm.data()),
                                                           static_cast<int64_t>(pcm.size() * 2)) ||
      !encoder.Finish()) {
    encoder.Close();
    fs::remove(working, ec);
    return kDemoCannotWrite;
  }
  fs::rename(working, path, ec);
  if (ec) {
    fs::remove(working, ec);
    return kDemoCannotWrite;
  }
  return kDemoMade;
}

}  // namespace

int MakeDemoRecording(const std::string& name, const std::string& path) {
  const Demo* demo = FindDemo(name);
  if (!demo) return kDemoUnknown;
  if (IsMp3(name) && DemoUnavailableReason(name)) return kDemoNoEncoder;
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  const Recording recording = demo->make();
  if (IsMp3(name)) return WriteMp3(path, recording);
  return WriteWave(path, recording) ? kDemoMade : kDemoCannotWrite;
}

const char* DemoUnavailableReason(const std::string& name) {
  if (!FindDemo(name)) return "no such demo";
  // The menu asks on every update: the encoder is probed once.
  static const bool mp3Encoder = [] {
    FfmpegEncodeSettings settings{.muxer = "mp3", .codec = kMp3Encoder, .sampleRate = kRate, .channels = 2};
    WAVEFORMATEX format{};
    return ProbeEncoderFormat(settings, &format);
  }();
  if (IsMp3(name) && !mp3Encoder) return "needs FFmpeg's MP3 encoder";
  return nullptr;
}

}  // namespace app
