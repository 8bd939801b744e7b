// The corpus: clean speech (espeak-ng) and a synthetic stereo music signal, each with one kind of
// damage added at a time. Everything is made from fixed seeds, so two runs give the same files.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "Quality.h"
#include "signals/FourVoices.h"

namespace vxq {
namespace {

constexpr double kPi = std::numbers::pi;

// xorshift64*: the same numbers on every platform (std distributions are not portable).
class Random {
 public:
  explicit Random(uint64_t seed) : m_s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    m_s ^= m_s >> 12;
    m_s ^= m_s << 25;
    m_s ^= m_s >> 27;
    return m_s * 0x2545F4914F6CDD1Dull;
  }
  double Uniform() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }  // [0, 1)
  double Gauss() {
    const double u = std::max(Uniform(), 1e-300), v = Uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * v);
  }

 private:
  uint64_t m_s;
};

size_t LeadInFrames() { return static_cast<size_t>(kLeadInSeconds * kRate); }

double Power(const Audio& a, size_t fromFrame) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = fromFrame * a.channels; i < a.x.size(); ++i, ++n) sum += a.x[i] * a.x[i];
  return n ? sum / n : 0.0;
}

void ScalePeak(Audio& a, double peak) {
  double m = 0;
  for (double v : a.x) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (double& v : a.x) v *= peak * kFullScale / m;
}

// Adds `noise` (one value a sample, interleaved) scaled so that the signal after the lead-in
// stands `snrDb` above it.
void AddAtSnr(Audio& a, const std::vector<double>& noise, double snrDb) {
  double np = 0;
  for (double v : noise) np += v * v;
  np /= static_cast<double>(noise.size());
  const double g = std::sqrt(Power(a, LeadInFrames()) / np / std::pow(10.0, snrDb / 10.0));
  for (size_t i = 0; i < a.x.size(); ++i) a.x[i] += g * noise[i];
}

std::vector<double> White(size_t n, uint64_t seed) {
  Random r(seed);
  std::vector<double> v(n);
  for (double& s : v) s = r.Gauss();
  return v;
}

// Pink noise per channel (Kellet's economy filter), interleaved.
std::vector<double> Pink(size_t frames, int channels, uint64_t seed) {
  Random r(seed);
  std::vector<double> v(frames * channels);
  for (int c = 0; c < channels; ++c) {
    double b0 = 0, b1 = 0, b2 = 0;
    for (size_t i = 0; i < frames; ++i) {
      const double w = r.Gauss();
      b0 = 0.99765 * b0 + w * 0.0990460;
      b1 = 0.96300 * b1 + w * 0.2965164;
      b2 = 0.57000 * b2 + w * 1.0526913;
      v[i * channels + c] = b0 + b1 + b2 + w * 0.1848;
    }
  }
  return v;
}

// Mains hum: the fundamental and seven harmonics, falling 3 dB an octave, with odd harmonics
// stronger as a transformer gives them.
std::vector<double> Hum(size_t frames, int channels, double f0) {
  std::vector<double> v(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    double s = 0;
    for (int h = 1; h <= 8; ++h) s += (h % 2 ? 1.0 : 0.5) / std::sqrt(h) * std::sin(2 * kPi * f0 * h * i / kRate + h);
    for (int c = 0; c < channels; ++c) v[i * channels + c] = s;
  }
  return v;
}

// Wind: low-passed noise (two poles near 120 Hz, a little 1/f) in bursts of 0.4 to 1.2 s with soft
// edges; the first burst fills the lead-in.
std::vector<double> Wind(size_t frames, int channels, uint64_t seed) {
  Random r(seed);
  std::vector<double> env(frames, 0.0);
  size_t at = 0;
  bool first = true;
  while (at < frames) {
    const size_t len = first ? LeadInFrames() : static_cast<size_t>((0.4 + 0.8 * r.Uniform()) * kRate);
    const size_t edge = kRate / 20;
    for (size_t i = 0; i < len && at + i < frames; ++i) {
      const double e = std::min({1.0, static_cast<double>(i) / edge, static_cast<double>(len - i) / edge});
      env[at + i] = e * (0.6 + 0.4 * r.Uniform());
    }
    at += len + static_cast<size_t>((first ? 0.3 : 0.3 + 0.9 * r.Uniform()) * kRate);
    first = false;
  }
  std::vector<double> v(frames * channels);
  const double a = std::exp(-2 * kPi * 120.0 / kRate);
  for (int c = 0; c < channels; ++c) {
    double y1 = 0, y2 = 0;
    for (size_t i = 0; i < frames; ++i) {
      y1 = a * y1 + (1 - a) * r.Gauss();
      y2 = a * y2 + (1 - a) * y1;
      v[i * channels + c] = y2 * env[i];
    }
  }
  return v;
}

// Clicks: 60 of them, 1 to 24 samples wide, each a decaying pulse of random sign at 0.2 .. 0.7 of
// full scale, in the same frames of every channel.
void AddClicks(Audio& a, CorpusItem& item, uint64_t seed) {
  Random r(seed);
  const size_t frames = a.Frames();
  for (int k = 0; k < 60; ++k) {
    const int width = 1 + static_cast<int>(r.Next() % 24);
    const int64_t at = static_cast<int64_t>(LeadInFrames() / 2 + r.Uniform() * (frames - LeadInFrames() / 2 - 64));
    const double height = (0.2 + 0.5 * r.Uniform()) * kFullScale * (r.Next() & 1 ? 1 : -1);
    for (int j = 0; j < width; ++j) {
      const double shape = std::exp(-3.0 * j / width) * (j % 2 && width > 3 ? -0.5 : 1.0);
      for (int c = 0; c < a.channels; ++c) a.x[(at + j) * a.channels + c] += height * shape;
    }
    item.clicks.push_back({at, width});
  }
  std::sort(item.clicks.begin(), item.clicks.end());
}

// Crackle: about 400 small ticks a second, 1 to 3 samples wide, at 0.5 % to 4 % of full scale.
void AddCrackle(Audio& a, uint64_t seed) {
  Random r(seed);
  const size_t frames = a.Frames();
  for (size_t at = 0; at + 4 < frames; at += 1 + static_cast<size_t>(r.Uniform() * 2 * kRate / 400)) {
    const int width = 1 + static_cast<int>(r.Next() % 3);
    const double height = (0.005 + 0.035 * r.Uniform() * r.Uniform()) * kFullScale * (r.Next() & 1 ? 1 : -1);
    const int c0 = a.channels == 2 ? static_cast<int>(r.Next() & 1) : 0;
    for (int j = 0; j < width; ++j) a.x[(at + j) * a.channels + c0] += height * (j ? 0.6 : 1.0);
  }
}

// Gusts: wind on a microphone as it comes outdoors, noise with a 1/f spectrum under 300 Hz (pink
// noise through two poles at 300 Hz) under an envelope that swells and dies away over 0.3 to 2 s,
// with calm between; the loudest gust peaks at -6 dBFS. The first gust fills the lead-in.
std::vector<double> Gusts(size_t frames, int channels, uint64_t seed) {
  Random r(seed);
  std::vector<double> env(frames, 0.0);
  size_t at = 0;
  bool first = true;
  while (at < frames) {
    const size_t len = first ? LeadInFrames() : static_cast<size_t>((0.3 + 1.7 * r.Uniform()) * kRate);
    const double strength = first ? 0.7 : 0.3 + 0.7 * r.Uniform();
    for (size_t i = 0; i < len && at + i < frames; ++i) {
      // A swell: up quickly, down slowly, with a flutter.
      const double x = static_cast<double>(i) / len;
      const double swell = std::sin(kPi * std::pow(x, 0.6));
      env[at + i] = std::max(env[at + i], strength * swell * (0.8 + 0.2 * std::sin(2 * kPi * 3.0 * i / kRate + at)));
    }
    at += static_cast<size_t>((first ? 0.8 : 0.2 + 1.2 * r.Uniform()) * len) +
          static_cast<size_t>(r.Uniform() * 0.6 * kRate);
    first = false;
  }
  std::vector<double> pink = Pink(frames, channels, seed + 1);
  std::vector<double> v(frames * channels);
  const double a = std::exp(-2 * kPi * 300.0 / kRate);
  double peak = 0;
  for (int c = 0; c < channels; ++c) {
    double y1 = 0, y2 = 0;
    for (size_t i = 0; i < frames; ++i) {
      y1 = a * y1 + (1 - a) * pink[i * channels + c];
      y2 = a * y2 + (1 - a) * y1;
      v[i * channels + c] = y2 * env[i];
      peak = std::max(peak, std::fabs(v[i * channels + c]));
    }
  }
  for (double& x : v) x *= 0.5 * kFullScale / peak;
  return v;
}

// Clicks as a worn record or a faulty cable gives them: 5 to 50 a second (the rate wanders from
// second to second), 1 to 40 samples wide, at -20 to -3 dBFS, of three shapes: a single-sided
// exponential decay, an asymmetric pulse (a fast edge, a slower return that overshoots), and a
// ringing burst. The other channel of a stereo file gets the same click at 0.6 to 1.0 of the level.
void AddVariedClicks(Audio& a, CorpusItem& item, uint64_t seed) {
  Random r(seed);
  const size_t frames = a.Frames();
  double at = static_cast<double>(LeadInFrames() / 2);
  double rate = 5 + 45 * r.Uniform();
  double nextRateChange = at + kRate;
  while (at + 64 < frames) {
    const int width = 1 + static_cast<int>(r.Uniform() * r.Uniform() * 40);
    const double height = std::pow(10.0, (-20.0 + 17.0 * r.Uniform()) / 20.0) * kFullScale * (r.Next() & 1 ? 1 : -1);
    const int shape = static_cast<int>(r.Next() % 3);
    const double other = 0.6 + 0.4 * r.Uniform();
    const size_t start = static_cast<size_t>(at);
    for (int j = 0; j < width; ++j) {
      const double x = static_cast<double>(j) / width;
      double v = 0;
      if (shape == 0) v = std::exp(-4.0 * x);
      if (shape == 1) v = j == 0 ? 1.0 : std::exp(-3.0 * x) * std::cos(kPi * 1.3 * x);
      if (shape == 2) v = std::exp(-3.0 * x) * std::cos(kPi * j * 0.45);
      for (int c = 0; c < a.channels; ++c) a.x[(start + j) * a.channels + c] += height * v * (c ? other : 1.0);
    }
    item.clicks.push_back({static_cast<int64_t>(start), width});
    at += std::max(48.0, -std::log(std::max(r.Uniform(), 1e-9)) * kRate / rate);
    if (at > nextRateChange) {
      rate = 5 + 45 * r.Uniform();
      nextRateChange += kRate;
    }
  }
}

// Clicks as discs and tapes give them, unlike the ones above in the ways that make them hard to
// find: over half sit on one channel of the pair with the other clean (a speck on one groove
// wall, a tape dropout on one track), the rest on both at 0.3 to 1.0 of the level with up to two
// frames between them; a smooth raised-cosine bump is as common as a spike, a flat-topped step
// (a hard edge, a plateau, a hard return) or a bipolar doublet (a needle thrown and caught); 1 to
// 40 samples wide; at -20 to -1 dBFS, mostly louder than -11, whatever the music's level at that
// moment. A fifth of them come in clusters of two to four within a few milliseconds (a scratch
// crossing the groove twice, a splice's burst). 3 to 20 events a second, the rate wandering from
// second to second.
void AddDiscClicks(Audio& a, CorpusItem& item, uint64_t seed) {
  Random r(seed);
  const size_t frames = a.Frames();
  double at = static_cast<double>(LeadInFrames() / 2);
  double rate = 3 + 17 * r.Uniform();
  double nextRateChange = at + kRate;
  auto click = [&](size_t start) {
    const int width = 1 + std::min(39, static_cast<int>(std::pow(r.Uniform(), 1.3) * 40));
    const double level = r.Uniform() < 0.75 ? -11.0 + 10.0 * r.Uniform() : -20.0 + 9.0 * r.Uniform();
    const double height = std::pow(10.0, level / 20.0) * kFullScale * (r.Next() & 1 ? 1 : -1);
    const double pick = r.Uniform();
    const int shape = pick < 0.45 ? 0 : pick < 0.65 ? 1 : pick < 0.85 ? 2 : 3;
    // Which channels: 0 left only, 1 right only, 2 both.
    const int where = a.channels == 1 ? 0 : r.Uniform() < 0.55 ? static_cast<int>(r.Next() & 1) : 2;
    const double other = 0.3 + 0.7 * r.Uniform();
    const int skew = static_cast<int>(r.Next() % 3);
    for (int j = 0; j < width; ++j) {
      const double x = (j + 0.5) / width;
      double v = 0;
      if (shape == 0) v = 0.5 - 0.5 * std::cos(2 * kPi * x);          // raised cosine
      if (shape == 1) v = 1.0;                                         // step up, plateau, step down
      if (shape == 2) v = j == 0 ? 1.0 : 0.7 * std::exp(-5.0 * x);     // spike with a decaying tail
      if (shape == 3) v = std::sin(2 * kPi * x) * std::sin(kPi * x);   // bipolar doublet
      if (width == 1) v = 1.0;
      for (int c = 0; c < a.channels; ++c) {
        if (where != 2 && c != where) continue;
        const size_t f = start + j + (where == 2 && c == 1 ? skew : 0);
        if (f < frames) a.x[f * a.channels + c] += height * v * (where == 2 && c == 1 ? other : 1.0);
      }
    }
    item.clicks.push_back({static_cast<int64_t>(start), width + (where == 2 ? skew : 0)});
    return width;
  };
  while (at + 512 < frames) {
    size_t start = static_cast<size_t>(at);
    const int count = r.Uniform() < 0.2 ? 2 + static_cast<int>(r.Next() % 3) : 1;
    for (int k = 0; k < count; ++k) start += click(start) + 3 + static_cast<size_t>(r.Uniform() * 0.004 * kRate);
    at = std::max(at + std::max(96.0, -std::log(std::max(r.Uniform(), 1e-9)) * kRate / rate), static_cast<double>(start));
    if (at > nextRateChange) {
      rate = 3 + 17 * r.Uniform();
      nextRateChange += kRate;
    }
  }
  std::sort(item.clicks.begin(), item.clicks.end());
}

// Cell-phone interference: the regular pulses a handset's transmitter leaves in a recording, one
// every 50 ms (with a little jitter) in trains of 0.6 s and pauses of 0.3 s, each 1.5 to 3 ms of a
// 1.1 kHz buzz (with its third harmonic) starting and stopping hard, at 0.08 to 0.15 of full scale,
// the same in every channel. The first train starts in the lead-in.
void AddCellPhone(Audio& a, CorpusItem& item, uint64_t seed) {
  Random r(seed);
  const size_t frames = a.Frames();
  const size_t period = kRate / 20, train = 12;
  size_t at = LeadInFrames() / 4;
  for (size_t k = 0; at + kRate / 100 < frames; ++k) {
    const int width = static_cast<int>((0.0015 + 0.0015 * r.Uniform()) * kRate);
    const double height = (0.08 + 0.07 * r.Uniform()) * kFullScale;
    for (int j = 0; j < width; ++j) {
      const double buzz = std::sin(2 * kPi * 1100.0 * j / kRate) + 0.3 * std::sin(2 * kPi * 3300.0 * j / kRate);
      for (int c = 0; c < a.channels; ++c) a.x[(at + j) * a.channels + c] += height * buzz;
    }
    item.clicks.push_back({static_cast<int64_t>(at), width});
    at += period + static_cast<size_t>(r.Uniform() * kRate / 500);
    if ((k + 1) % train == 0) at += static_cast<size_t>(0.3 * kRate);
  }
}

void SaturateToFullScale(Audio& a) {
  for (double& v : a.x) v = std::clamp(std::round(v), -kFullScale - 1, kFullScale);
}

bool MakeSpeech(const std::filesystem::path& dir, Audio& speech, std::string& error) {
  const auto raw = dir / "espeak.wav", resampled = dir / "espeak44.wav";
  const std::string text =
      "The quick brown fox jumps over the lazy dog. A restoration engineer listens to every word. "
      "Seven tall ships sailed past the harbour wall at dawn, and nobody heard them leave.";
  if (RunTool({"espeak-ng", "-v", "en", "-s", "150", "-w", raw.string(), text}, error) < 0) return false;
  if (RunTool({"sox", raw.string(), "-b", "24", resampled.string(), "rate", "-v", "44100"}, error) < 0) return false;
  Audio a;
  if (!ReadWav(resampled, a)) {
    error = "cannot read " + resampled.string();
    return false;
  }
  std::filesystem::remove(raw);
  std::filesystem::remove(resampled);
  speech.channels = 1;
  speech.x.assign(LeadInFrames(), 0.0);
  for (size_t i = 0; i < a.Frames(); ++i) speech.x.push_back(a.x[i * a.channels]);
  speech.x.resize(speech.x.size() + kRate / 4, 0.0);
  ScalePeak(speech, 0.5);
  return true;
}

// The four voices, 8 s after the lead-in.
Audio MakeMusic() {
  Audio m;
  m.channels = 2;
  const size_t frames = LeadInFrames() + 8 * kRate;
  m.x.assign(frames * 2, 0.0);
  vxsignals::AddFourVoices(m.x, LeadInFrames(), frames - LeadInFrames(), kRate, 1.0);
  ScalePeak(m, 0.5);
  return m;
}

// The music with a drum kit over it: a kick (a falling 90 -> 45 Hz thump) on the beats, a snare
// (a noise burst over a 190 Hz body) on the off-beats, a hi-hat (high-passed noise, 30 ms) every
// eighth, panned apart. The broadband, noise-like attacks are what the tonal music lacks: a click
// detector must tell them from clicks.
Audio MakeBand() {
  Audio m = MakeMusic();
  Random r(77);
  const size_t lead = LeadInFrames(), frames = m.Frames();
  const size_t eighth = kRate / 4;
  double hpState = 0, hpPrev = 0;
  for (size_t i = 0; i + lead < frames; ++i) {
    const size_t step = i / eighth, in = i % eighth;
    const double t = static_cast<double>(in) / kRate;
    double kick = 0, snare = 0;
    if (step % 4 == 0) kick = std::sin(2 * kPi * (45.0 * t + 45.0 * 0.03 * (1 - std::exp(-t / 0.03)))) * std::exp(-t / 0.12);
    const double noise = r.Gauss();
    if (step % 4 == 2) snare = (0.5 * noise + std::sin(2 * kPi * 190.0 * t)) * std::exp(-t / 0.07);
    // Hi-hat: the noise's first difference, twice high-passed.
    hpState = 0.6 * (hpState + noise - hpPrev);
    hpPrev = noise;
    const double hat = hpState * std::exp(-t / 0.03);
    const size_t f = lead + i;
    m.x[2 * f] += 0.25 * (kick * 1.2 + snare * 0.6 + hat * 0.5) * kFullScale;
    m.x[2 * f + 1] += 0.25 * (kick * 1.2 + snare * 0.4 + hat * 0.8) * kFullScale;
  }
  ScalePeak(m, 0.5);
  return m;
}

// The band with a piano over it: notes on the off-beats of a dotted rhythm, each struck (a 1 ms
// attack), dying away over about half a second, with the slightly stretched partials of a real
// string. A struck note's edge is as steep as a click's; only its decay tells it apart.
Audio MakeEnsemble() {
  Audio m = MakeBand();
  const size_t lead = LeadInFrames(), frames = m.Frames();
  const size_t noteFrames = static_cast<size_t>(0.375 * kRate);
  const int pattern[] = {0, 7, 12, 4, 9, 16, 5, 11, 14, 2};
  std::vector<double> piano(frames, 0.0);
  for (size_t start = lead + noteFrames / 3, k = 0; start < frames; start += noteFrames, ++k) {
    const double f0 = 261.6 * std::pow(2.0, pattern[k % 10] / 12.0);
    const double velocity = 0.6 + 0.4 * std::sin(0.7 * static_cast<double>(k));
    for (size_t i = 0; i < 2 * noteFrames && start + i < frames; ++i) {
      const double t = static_cast<double>(i) / kRate;
      double s = 0;
      for (int n = 1; n <= 10; ++n) {
        const double f = f0 * n * std::sqrt(1 + 0.0004 * n * n);
        if (f < 0.45 * kRate) s += std::sin(2 * kPi * f * t) / n * std::exp(-t * (1.5 + 0.6 * n));
      }
      piano[start + i] += velocity * std::min(1.0, t / 0.001) * s;
    }
  }
  double peakMusic = 0, peakPiano = 0;
  for (double v : m.x) peakMusic = std::max(peakMusic, std::fabs(v));
  for (double v : piano) peakPiano = std::max(peakPiano, std::fabs(v));
  for (size_t i = 0; i < frames; ++i) {
    m.x[2 * i] += 0.8 * peakMusic / peakPiano * piano[i] * 0.55;
    m.x[2 * i + 1] += 0.8 * peakMusic / peakPiano * piano[i] * 0.45;
  }
  ScalePeak(m, 0.5);
  return m;
}

// The band at the level of a record cut loud, with quiet passages: loud stretches peaking at 0.95
// of full scale and quiet ones 26 dB below, with 30 ms fades between (3 s loud, 2 s quiet, 1.5 s
// loud, 1.5 s quiet).
Audio MakeDisc() {
  Audio m = MakeBand();
  const size_t lead = LeadInFrames(), frames = m.Frames();
  const double loud = 0.95 / 0.5, quiet = loud * std::pow(10.0, -26.0 / 20.0);
  constexpr double kFade = 0.03;
  auto edge = [](double t, double at) { return std::clamp((t - at) / kFade + 0.5, 0.0, 1.0); };
  for (size_t i = 0; i < frames; ++i) {
    const double t = (static_cast<double>(i) - static_cast<double>(lead)) / kRate;
    // How far into a quiet stretch: quiet from 3 s, loud again from 5 s, quiet from 6.5 s.
    const double quietPart = t < 4.0 ? edge(t, 3.0) : t < 5.75 ? 1.0 - edge(t, 5.0) : edge(t, 6.5);
    const double s = 0.5 - 0.5 * std::cos(kPi * quietPart);
    const double g = loud * (1 - s) + quiet * s;
    for (int c = 0; c < m.channels; ++c) m.x[i * m.channels + c] *= g;
  }
  return m;
}

}  // namespace

std::vector<CorpusItem> MakeCorpus(const std::filesystem::path& dir, std::string& error) {
  std::filesystem::create_directories(dir);
  std::vector<CorpusItem> items;
  const char* damages[] = {"clean", "white", "pink",      "hum50", "hum60",   "wind",
                           "clicks", "crackle", "clip", "cellphone", "gusts", "impulses", "pops"};
  for (const char* source : {"speech", "music", "band", "ensemble", "disc"}) {
    const bool band = std::string(source) == "band", ensemble = std::string(source) == "ensemble";
    const bool disc = std::string(source) == "disc";
    Audio clean;
    const auto cleanPath = dir / (std::string(source) + "_clean.wav");
    const bool have = std::filesystem::exists(cleanPath) && ReadWav(cleanPath, clean);
    if (!have) {
      if (std::string(source) == "speech") {
        if (!MakeSpeech(dir, clean, error)) return {};
      } else {
        clean = disc ? MakeDisc() : ensemble ? MakeEnsemble() : band ? MakeBand() : MakeMusic();
      }
      SaturateToFullScale(clean);
      WriteWav(cleanPath, clean);
    }
    uint64_t seed = std::string(source) == "speech" ? 100 : disc ? 500 : ensemble ? 400 : band ? 300 : 200;
    for (const char* damage : damages) {
      const std::string name = damage;
      // The band is there for the impulse damages and the ensemble for the varied clicks; the music
      // stands for them elsewhere. Gusts are for speech, which an outdoor microphone records.
      if (band && name != "clean" && name != "clicks" && name != "crackle") continue;
      if (ensemble && name != "clean" && name != "impulses") continue;
      if (name == "impulses" && !ensemble) continue;
      // The loud disc is there for the disc clicks alone.
      if (disc && name != "clean" && name != "pops") continue;
      if (name == "pops" && !disc) continue;
      if (name == "gusts" && std::string(source) != "speech") continue;
      CorpusItem item;
      item.source = source;
      item.damage = damage;
      item.cleanPath = cleanPath;
      item.damagedPath = dir / (std::string(source) + "_" + damage + ".wav");
      Audio d = clean;
      const std::string kind = damage;
      ++seed;
      if (kind == "white") AddAtSnr(d, White(d.x.size(), seed), 12.0);
      if (kind == "pink") AddAtSnr(d, Pink(d.Frames(), d.channels, seed), 12.0);
      if (kind == "hum50" || kind == "hum60") {
        item.humHz = kind == "hum50" ? 50.0 : 60.0;
        AddAtSnr(d, Hum(d.Frames(), d.channels, item.humHz), 15.0);
      }
      if (kind == "wind") AddAtSnr(d, Wind(d.Frames(), d.channels, seed), 10.0);
      if (kind == "clicks") AddClicks(d, item, seed);
      if (kind == "crackle") AddCrackle(d, seed);
      if (kind == "cellphone") AddCellPhone(d, item, seed);
      if (kind == "gusts") {
        const std::vector<double> gusts = Gusts(d.Frames(), d.channels, seed);
        for (size_t i = 0; i < d.x.size(); ++i) d.x[i] += gusts[i];
      }
      if (kind == "impulses") AddVariedClicks(d, item, seed);
      if (kind == "pops") AddDiscClicks(d, item, seed);
      if (kind == "clip") {
        // The clean reference peaks at 0.9; the damaged file is that clipped at 0.45 (6 dB over).
        item.cleanPath = dir / (std::string(source) + "_clipref.wav");
        Audio ref = clean;
        ScalePeak(ref, 0.9);
        SaturateToFullScale(ref);
        if (!std::filesystem::exists(item.cleanPath)) WriteWav(item.cleanPath, ref);
        d = ref;
        item.clipLevel = 0.45;
        for (double& v : d.x) v = std::clamp(v, -0.45 * kFullScale, 0.45 * kFullScale);
      }
      SaturateToFullScale(d);
      if (kind != "clean" && !std::filesystem::exists(item.damagedPath)) WriteWav(item.damagedPath, d);
      if (kind == "clean") item.damagedPath = cleanPath;
      items.push_back(std::move(item));
    }
  }
  return items;
}

}  // namespace vxq
