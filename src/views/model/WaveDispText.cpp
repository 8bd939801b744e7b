// Position texts, millisecond selections, the Broadcast Wave start time, reload after edits and the
// small helpers the view asks for.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "views/model/WaveDisp.h"
#include "wave/WaveBuffer.h"

namespace {
// FormatPosition shows this value as dashes instead of converting it, so the largest 32-bit
// position never appears as a time or a frame number.
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
constexpr double kMaxStartSeconds = 352800.0;  // 98 hours
}  // namespace

// The magnitude is split into whole seconds and ten-thousandths, and the sign goes in front, so
// the parts never carry a minus of their own. 65.25 gives 01:05.2500 and 3725.5 gives
// 01:02:05.5000.
std::string CWaveDisp::FormatClock(double seconds) {
  const bool negative = seconds < 0;
  const double t = std::fabs(seconds);
  const double whole = std::trunc(t);
  // Capped before the cast, because converting a double beyond the int64_t range is undefined.
  const int64_t s = static_cast<int64_t>(std::min(whole, 9.0e15));
  // Cut, not rounded: rounding .99996 up would give 10000, a fifth digit with no carry into the
  // seconds.
  const long fraction = static_cast<long>((t - whole) * 10000);
  char text[64];
  // Hours count on past a day: a recording that starts late in the evening keeps rising times.
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%s%02" PRId64 ":%02d:%02d.%04ld", negative ? "-" : "", s / 3600,
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60), fraction);
  else
    std::snprintf(text, sizeof text, "%s%02d:%02d.%04ld", negative ? "-" : "", static_cast<int>(s / 60),
                  static_cast<int>(s % 60), fraction);
  return text;
}

// TimeFormat picks the unit: 0 is the frame number, 1 the clock, 2 plain seconds, and other values
// give an empty text. The start time affects only formats 1 and 2. At 44100 Hz with 4-byte frames,
// 88200 bytes are frame 22050 or 0.5 s.
std::string CWaveDisp::FormatBytes(uint32_t bytes, bool withStartTime) const {
  const double frameBytes = FrameBytes();
  const double perSecond = frameBytes * std::max(1, SampleRate);
  const double t = (withStartTime ? BwfStartSeconds : 0.0) + bytes / perSecond;
  char text[64];
  switch (TimeFormat) {
    case 0: std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(bytes / FrameBytes())); return text;
    case 1: return FormatClock(t);
    case 2: std::snprintf(text, sizeof text, "%8.4f", t); return text;
    default: return {};
  }
}

void CWaveDisp::FormatPosition(uint32_t position, std::string* text) const {
  if (!text) return;
  if (position == kNoPosition) {
    *text = "--:--:--:--";
    return;
  }
  // An unknown format leaves the caller's text as it was, rather than replacing it with the empty
  // result of FormatBytes.
  if (TimeFormat < 0 || TimeFormat > 2) return;
  *text = FormatBytes(position, true);
}

std::string CWaveDisp::FormatPosition(uint32_t position) const {
  std::string text;
  FormatPosition(position, &text);
  return text;
}

// Gives the number that FormatAxisValue turns into text, so both must read TimeFormat alike. Frame
// numbers count from the start of the data, while seconds include the Broadcast Wave start time.
double CWaveDisp::AxisValue(uint32_t position) const {
  const double frames = static_cast<double>(position) / FrameBytes();
  return TimeFormat == 0 ? std::floor(frames) : BwfStartSeconds + frames / std::max(1, SampleRate);
}

std::string CWaveDisp::FormatAxisValue(double value, int decimals) const {
  char text[64];
  decimals = std::clamp(decimals, 0, 4);
  switch (TimeFormat) {
    case 0: std::snprintf(text, sizeof text, "%.0f", value); return text;
    case 1: {
      // Rounded to the digits shown, so that 0.3 s reads .3 and not .2999.
      int64_t scale = 1;
      for (int i = 0; i < decimals; ++i) scale *= 10;
      // Rounding happens once, on the smallest unit shown, so that a carry reaches the seconds and
      // minutes: 59.96 with one decimal becomes 600 tenths and reads 01:00.0. The cap keeps the
      // product within int64_t even at four decimals.
      const int64_t units = std::llround(std::min(std::fabs(value), 9.0e12) * static_cast<double>(scale));
      const int64_t s = units / scale;
      // A small negative value that rounds to zero is shown without a minus.
      const char* sign = value < 0 && units != 0 ? "-" : "";
      if (s >= 3600)
        std::snprintf(text, sizeof text, "%s%02" PRId64 ":%02d:%02d", sign, s / 3600, static_cast<int>(s / 60 % 60),
                      static_cast<int>(s % 60));
      else
        std::snprintf(text, sizeof text, "%s%02d:%02d", sign, static_cast<int>(s / 60), static_cast<int>(s % 60));
      std::string out = text;
      if (decimals > 0) {
        const std::string fraction = std::to_string(units % scale);
        // The remainder is below scale, so it has at most `decimals` digits and the padding count
        // cannot go negative. With three decimals, 5 becomes 005.
        out += "." + std::string(static_cast<size_t>(decimals) - fraction.size(), '0') + fraction;
      }
      return out;
    }
    case 2: std::snprintf(text, sizeof text, "%.*f", decimals, value); return text;
    default: return {};
  }
}

void CWaveDisp::FormatSelection(std::string* start, std::string* end, std::string* length) const {
  FormatPosition(SelStart, start);
  FormatPosition(SelEnd, end);
  // A length is a duration, so the start time is left out.
  if (length && TimeFormat >= 0 && TimeFormat <= 2) *length = FormatBytes(SelEnd - SelStart, false);
}

uint32_t CWaveDisp::MsToBytes(double ms) const {
  const double bytes = std::trunc(ms * 0.001 * SampleRate * Channels * BytesPerSample);
  // Negated so that NaN, which fails every comparison, gives 0 just like zero and negative times.
  if (!(bytes > 0)) return 0;
  // Whole frames only: a position inside a frame would pair one channel with the next frame's.
  return AlignDown(static_cast<uint64_t>(std::min(bytes, 4294967295.0)));
}

void CWaveDisp::SelectMs(double startMs, double endMs) {
  SelStart = std::min(Length, MsToBytes(startMs));
  // An end of exactly 0 ms stands for the end of the file.
  SelEnd = endMs == 0 ? Length : std::min(Length, MsToBytes(endMs));
  Host().InvalidatePane(Controls.FrameRect, {}, false);
}

void CWaveDisp::SelectLastMs(double ms) {
  SelEnd = Length;
  const uint32_t span = MsToBytes(ms);
  // A span longer than the file selects the whole file.
  SelStart = span >= Length ? 0 : Length - span;
  Host().InvalidatePane(Controls.FrameRect, {}, false);
}

void CWaveDisp::SelectVisibleRange() {
  SelStart = std::min(ViewStart, Length);
  SelEnd = std::min(ViewEnd, Length);
  Host().InvalidatePane(Controls.FrameRect, {}, false);
}

void CWaveDisp::SetStartTime(double seconds) {
  // A value outside the limit is ignored; the previous start time stays and is what goes into the
  // chunk below.
  if (std::fabs(seconds) < kMaxStartSeconds) BwfStartSeconds = seconds;
  if (!Wave || !Wave->IsBroadcastWave()) return;
  BextChunk* bext = Wave->GetBext();
  if (!bext || bext->Empty()) return;
  const int64_t reference =
      static_cast<int64_t>(std::trunc(static_cast<double>(SampleRate) * BwfStartSeconds * Channels));
  // The unsigned form keeps the two's complement bits of a negative start, so the mask and shift
  // split it into low and high halves without sign extension.
  const uint64_t bits = static_cast<uint64_t>(reference);
  bext->SetTimeReference(static_cast<uint32_t>(bits & 0xFFFFFFFFu), static_cast<uint32_t>(bits >> 32));
}

// A fast-edit session must not be reopened read-only, since that would end it and lose the queued
// edits. Wave is not checked here, so callers test it first.
int CWaveDisp::OpenWaveForReading() { return Wave->Open(Wave->GetFileName(), !Wave->m_bFastEdit); }

void CWaveDisp::ReloadWave() {
  if (!Wave) return;
  OpenWaveForReading();
  Wave->Close();
  Length = Wave->GetDataSize();
  if (Wave->IsBroadcastWave()) BwfStartSeconds = BwfStartFromChunk();
}

std::string CWaveDisp::FormatBitsText() const {
  const WAVEFORMATEX format = GetPaneFormat();
  char text[32];
  if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
    std::snprintf(text, sizeof text, "%dbit FP", format.wBitsPerSample);
  else
    std::snprintf(text, sizeof text, "%d Bits", format.wBitsPerSample);
  return text;
}

void CWaveDisp::SetAmplitudeLabels(bool on, int format) {
  ShowAmpLabels = on;
  if (on && TimeAxisHeight == 0) {
    // MulDiv: rounded to the nearest pixel.
    const int64_t dpi = Host().LogicalPixelsY();
    // FontPoints is in tenths of a point, and adding 36, half of 72, does the rounding. 100 at 96
    // dpi gives (960 + 36) / 72 = 13 pixels.
    TimeAxisHeight = static_cast<int32_t>((static_cast<int64_t>(FontPoints / 10) * dpi + 36) / 72);
  } else {
    TimeAxisHeight = 0;
  }
  AmpLabelFormat = format >= 0 && format <= 2 ? format : 0;
}

// Works as a toggle: a second call with the same two ends, in either order, removes the band. Only
// an exact match counts, so an overlapping band is added as a separate entry.
void CWaveDisp::InvertBand(int32_t x1, int32_t x2) {
  const std::array<int32_t, 2> band{std::min(x1, x2), std::max(x1, x2)};
  auto found = std::find(InvertedBands.begin(), InvertedBands.end(), band);
  if (found != InvertedBands.end())
    InvertedBands.erase(found);
  else
    InvertedBands.push_back(band);
  Host().InvalidatePane(PaneRect, {}, false);
}
