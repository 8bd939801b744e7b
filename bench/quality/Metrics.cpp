// Figures of a restored file against the clean original.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Quality.h"

namespace vxq {
namespace {

constexpr int kMaxLag = 4096;

double Mono(const Audio& a, size_t frame) {
  if (frame >= a.Frames()) return 0.0;
  double s = 0;
  for (int c = 0; c < a.channels; ++c) s += a.x[frame * a.channels + c];
  return s;
}

// The lag (output frames behind the clean file) that best lines the two up, searched on the second
// after the lead-in, where the clean signal is present.
int FindLag(const Audio& clean, const Audio& out) {
  const size_t from = static_cast<size_t>((kLeadInSeconds + 0.3) * clean.rate);
  const size_t len = std::min<size_t>(clean.rate, clean.Frames() > from ? clean.Frames() - from : 0);
  std::vector<double> c(len), o(len + 2 * kMaxLag);
  for (size_t i = 0; i < len; ++i) c[i] = Mono(clean, from + i);
  for (size_t i = 0; i < o.size(); ++i)
    if (from + i >= static_cast<size_t>(kMaxLag)) o[i] = Mono(out, from + i - kMaxLag);
  double best = -1e300;
  int bestLag = 0;
  for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
    double s = 0;
    const double* y = o.data() + kMaxLag + lag;
    for (size_t i = 0; i < len; ++i) s += c[i] * y[i];
    if (s > best) {
      best = s;
      bestLag = lag;
    }
  }
  return bestLag;
}

// The output's sample that lines up with clean sample `i` (interleaved index).
double At(const Audio& out, int lag, size_t frame, int channel) {
  const int64_t f = static_cast<int64_t>(frame) + lag;
  if (f < 0 || static_cast<size_t>(f) >= out.Frames()) return 0.0;
  return out.x[static_cast<size_t>(f) * out.channels + std::min(channel, out.channels - 1)];
}

double Db(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }

// Power at `hz` over the frames [from, to) of channel 0 (Goertzel).
double ToneLevel(const Audio& a, int lag, double hz, size_t from, size_t to) {
  const double w = 2 * std::numbers::pi * hz / a.rate, k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < to; ++i) {
    const double s = At(a, lag, i, 0) + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

}  // namespace

Figures Measure(const Audio& clean, const Audio& damaged, const Audio& out, const CorpusItem& item) {
  Figures f;
  f.lag = FindLag(clean, out);
  const size_t frames = clean.Frames();
  const int ch = clean.channels;
  double sig = 0, err = 0, cross = 0;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < ch; ++c) {
      const double s = clean.x[i * ch + c], y = At(out, f.lag, i, c);
      sig += s * s;
      err += (s - y) * (s - y);
      cross += s * y;
    }
  f.snr = Db(sig / std::max(err, 1e-9));
  f.levelDb = 20.0 * std::log10(std::max(cross / std::max(sig, 1e-9), 1e-6));

  // Segmental SNR over 20 ms frames where the clean signal is within 40 dB of its loudest frame.
  const size_t seg = static_cast<size_t>(clean.rate / 50);
  std::vector<std::pair<double, double>> frameEnergy;
  double loudest = 0;
  for (size_t at = 0; at + seg <= frames; at += seg) {
    double s2 = 0, e2 = 0;
    for (size_t i = at; i < at + seg; ++i)
      for (int c = 0; c < ch; ++c) {
        const double s = clean.x[i * ch + c], y = At(out, f.lag, i, c);
        s2 += s * s;
        e2 += (s - y) * (s - y);
      }
    frameEnergy.push_back({s2, e2});
    loudest = std::max(loudest, s2);
  }
  double sum = 0;
  int n = 0;
  for (auto [s2, e2] : frameEnergy)
    if (s2 > loudest * 1e-4) {
      sum += std::clamp(Db(s2 / std::max(e2, 1e-9)), -10.0, 35.0);
      ++n;
    }
  f.segSnr = n ? sum / n : 0.0;

  // The noise-only lead-in, away from its edges.
  const size_t from = static_cast<size_t>(0.1 * clean.rate), to = static_cast<size_t>(0.9 * clean.rate);
  double pin = 0, pout = 0;
  for (size_t i = from; i < to; ++i)
    for (int c = 0; c < ch; ++c) {
      const double d = damaged.x[i * ch + c], y = At(out, f.lag, i, c);
      pin += d * d;
      pout += y * y;
    }
  f.leadInDb = pin > 0 ? Db(pout / pin) : -300.0;

  if (item.humHz > 0)
    for (int h = 1; h <= 8; ++h)
      f.humDb.push_back(Db(ToneLevel(out, f.lag, h * item.humHz, from, to) /
                           std::max(ToneLevel(damaged, 0, h * item.humHz, from, to), 1e-9)));

  for (auto [at, width] : item.clicks) {
    double ein = 0, eout = 0;
    for (int64_t i = std::max<int64_t>(at - 4, 0); i < at + width + 4 && static_cast<size_t>(i) < frames; ++i)
      for (int c = 0; c < ch; ++c) {
        const double s = clean.x[i * ch + c];
        ein += (damaged.x[i * ch + c] - s) * (damaged.x[i * ch + c] - s);
        eout += (At(out, f.lag, static_cast<size_t>(i), c) - s) * (At(out, f.lag, static_cast<size_t>(i), c) - s);
      }
    if (eout <= ein * 0.1) ++f.clicksFixed;
  }
  return f;
}

}  // namespace vxq
