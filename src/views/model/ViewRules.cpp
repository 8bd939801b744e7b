/*
 * Does the view's position and pointer arithmetic as free functions that keep no state. Byte
 * positions are worked out in 64 bits or floating point, then rounded down to whole frames where a
 * frame matters and limited before they return to 32 bits. PaneTiming carries what the range
 * functions need, so they run without a pane; the two hit tests read the pane's own pixel mapping.
 */
#include "views/model/ViewRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "views/model/WaveDisp.h"

namespace {
constexpr uint64_t kMaxPosition = std::numeric_limits<uint32_t>::max();

uint32_t FrameOf(const PaneTiming& pane) { return std::max<uint32_t>(1, pane.blockAlign); }

// Dividing first drops the partial frame: 1003 bytes with 4-byte frames give 1000.
uint64_t AlignDown(uint64_t bytes, uint32_t frame) { return bytes / frame * frame; }

uint32_t AlignedLength(const PaneTiming& pane) { return static_cast<uint32_t>(AlignDown(pane.length, FrameOf(pane))); }
}  // namespace

PaneTiming TimingOf(const CWaveDisp& pane) {
  const int64_t frame = static_cast<int64_t>(std::max(1, pane.BytesPerSample)) * std::max(1, pane.Channels);
  return {static_cast<uint32_t>(std::clamp<int64_t>(frame, 1, 64)), static_cast<uint32_t>(std::max(1, pane.SampleRate)),
          pane.Length};
}

std::pair<uint32_t, uint32_t> MirrorRange(uint32_t start, uint32_t end, const PaneTiming& from, const PaneTiming& to) {
  const uint32_t toFrame = FrameOf(to);
  const uint32_t length = AlignedLength(to);
  // This also catches a file shorter than one frame, which leaves no frame to show.
  if (length == 0) return {0, 0};
  // Bytes per second of each file; the product fits 64 bits for every 32-bit position.
  const uint64_t fromRate = static_cast<uint64_t>(FrameOf(from)) * std::max<uint32_t>(1, from.sampleRate);
  const uint64_t toRate = static_cast<uint64_t>(toFrame) * std::max<uint32_t>(1, to.sampleRate);
  auto scale = [&](uint32_t position) {
    const long double moment = static_cast<long double>(position) / fromRate;
    // From 176400 to 44100 bytes per second, position 352800 is moment 2.0 and becomes 88200.
    const long double bytes = std::floor(moment * toRate);
    return AlignDown(static_cast<uint64_t>(std::min<long double>(bytes, static_cast<long double>(kMaxPosition) * 2)),
                     toFrame);
  };
  // A reversed range collapses to its start here and is widened to one frame below.
  uint64_t s = scale(start), e = scale(std::max(start, end));
  uint64_t width = std::max<uint64_t>(e - s, toFrame);
  width = std::min<uint64_t>(width, length);
  if (e > length) e = length;
  // This also holds for an empty range inside the file, whose end then moves out by one frame.
  // Past the end, a scaled range 120..160 in a file of 100 bytes keeps its width of 40 and becomes
  // 60..100.
  if (s + width > e) {
    // The range runs past the other file's end: the same width, ending at that end.
    e = std::min<uint64_t>(std::max<uint64_t>(e, s + width), length);
    s = e - std::min<uint64_t>(width, e);
  }
  return {static_cast<uint32_t>(s), static_cast<uint32_t>(e)};
}

uint32_t GotoLocationBytes(const PaneTiming& pane, bool samples, double seconds, uint32_t sampleNumber) {
  const uint32_t frame = FrameOf(pane);
  uint64_t bytes = 0;
  if (samples) {
    bytes = static_cast<uint64_t>(sampleNumber) * frame;
  } else {
    const double b = std::trunc(seconds * frame * static_cast<double>(pane.sampleRate));
    // The test is false for NaN as well as for negative times, so both go to 0, and the cap keeps
    // the conversion within range.
    bytes = b > 0 ? static_cast<uint64_t>(std::min(b, static_cast<double>(kMaxPosition))) : 0;
  }
  // The limit is the last whole frame below 4 GiB, not the file's length; GotoRange deals with a
  // location past the end.
  return static_cast<uint32_t>(std::min<uint64_t>(AlignDown(bytes, frame), AlignDown(kMaxPosition, frame)));
}

std::pair<uint32_t, uint32_t> GotoRange(const PaneTiming& pane, uint32_t location) {
  const uint64_t second = static_cast<uint64_t>(FrameOf(pane)) * pane.sampleRate;
  const uint64_t length = pane.length;
  // This test comes first so that length - 2 * second below cannot wrap. With 176400 bytes per
  // second and 1000000 bytes, location 900000 gives 647200..1000000.
  if (length < 2 * second) return {0, static_cast<uint32_t>(length)};
  if (location < second) return {0, static_cast<uint32_t>(second)};
  if (location + second > length) return {static_cast<uint32_t>(length - 2 * second), static_cast<uint32_t>(length)};
  return {static_cast<uint32_t>(location - second), static_cast<uint32_t>(location + second)};
}

std::pair<uint32_t, uint32_t> PlayRangeWithMargin(const PaneTiming& pane, uint32_t selStart, uint32_t selEnd,
                                                  int ms) {
  const uint32_t frame = FrameOf(pane);
  const double margin = std::trunc(ms * 0.001 * pane.sampleRate * frame);
  const uint64_t m = margin > 0 ? AlignDown(static_cast<uint64_t>(std::min(margin, 4294967295.0)), frame) : 0;
  const uint32_t start = selStart < m ? 0 : static_cast<uint32_t>(selStart - m);
  // The sum is 64-bit because m is, so a selection near 4 GiB does not wrap before it is cut to
  // the file's length.
  const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(selEnd + m, pane.length));
  return {start, end};
}

int ScrubSpeed(int32_t x, int32_t anchorX, int32_t paneWidth) {
  if (paneWidth <= 0) return 1;
  // Full speed is reached a fifth of the pane's width from the anchor: at width 500 each pixel
  // adds 10, and 100 pixels give 1000.
  const int64_t speed = std::clamp<int64_t>(static_cast<int64_t>(x - anchorX) * 5000 / paneWidth, -1000, 1000);
  return speed == 0 ? 1 : static_cast<int>(speed);
}

double WheelSteps(int delta) { return delta >= 120 ? 1.0 : std::abs(delta) / 120.0; }

double WheelZoomFactor(int delta) {
  // A delta of 60 gives factor 0.9 and -240 gives 1.8, since only turns with a positive delta are
  // capped at one step.
  const double s = WheelSteps(delta);
  return delta > 0 ? 1.0 - 0.2 * s : 1.0 + 0.4 * s;
}

int32_t InvertedBandStart(int32_t anchorX, int32_t x, int32_t* parity) {
  if (x < anchorX) {
    // With anchor 100 and parity 0, the first move left returns 100 and sets parity to 1; further
    // moves left return 101. Crossing to the right then returns 100 once more, and 99 after that.
    if (*parity == 0) {
      *parity = 1;
      return anchorX;
    }
    return anchorX + 1;
  }
  if (x > anchorX) {
    if (*parity == 1) {
      *parity = 0;
      return anchorX;
    }
    return anchorX - 1;
  }
  return anchorX;
}

int ChooseCursorKind(const CursorInputs& in) {
  // The order is the precedence: a marker lying on a selection edge gives 2, not 1.
  if (in.scrub) return 4;
  if (in.markerHit) return 2;
  if (in.pencil) return 3;
  if (in.edgeHit) return 1;
  return 0;
}

int MarkerNear(const CWaveDisp& pane, int32_t x, int32_t reach, bool unclamped) {
  const int count = std::clamp(pane.MarkerCount, 0, kMaxMarkers);
  for (int i = 0; i < count; ++i) {
    const uint32_t position = pane.Markers[static_cast<size_t>(i)].position;
    // Clamped columns put markers outside the view on the plot's edges, where they can be hit;
    // unclamped ones keep their distance. The lowest index within reach wins, not the nearest
    // marker.
    const int32_t column = unclamped ? pane.PositionToPixelUnclamped(position) : pane.PositionToPixel(position);
    if (std::abs(static_cast<int64_t>(column) - x) <= reach) return i;
  }
  return -1;
}

int SelectionEdgeNear(const CWaveDisp& pane, int32_t x, int32_t reach) {
  // The start is tested first, so a selection narrower than the reach reports its start.
  if (std::abs(static_cast<int64_t>(pane.PositionToPixel(pane.SelStart)) - x) <= reach) return 1;
  if (std::abs(static_cast<int64_t>(pane.PositionToPixel(pane.SelEnd)) - x) <= reach) return 2;
  return 0;
}
