/*
 * Turns detected silence into marker labels and back, works out which sections are cut and where
 * positions land afterwards, and writes the list of what goes. StartLabel and EndLabel produce the
 * labels that LeadingNumber and SegmentsFromMarkers read back, so the markers themselves carry the
 * user's choice. SegmentsToRemove returns sections that are sorted and do not overlap, and
 * PositionAfterRemoval and CutPointMarkers rely on that, since they walk the sections once with
 * running totals. No function keeps state between calls.
 */
#include "filters/dialogs/SilenceRemoval.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/Delimited.h"
#include "platform/Paths.h"

namespace silence {
namespace {

// At least one character must stand before the tag: "-Start" alone is refused, while "3-Start" has
// it at index 1.
bool HasTagAfterText(std::string_view label, std::string_view tag) {
  const size_t at = label.find(tag);
  return at != std::string_view::npos && at >= 1;
}

std::optional<int> PairNumber(const Marker& marker, std::string_view tag) {
  if (!HasTagAfterText(marker.label, tag)) return std::nullopt;
  return LeadingNumber(marker.label);
}

}  // namespace

std::string StartLabel(int number) { return std::to_string(number) + "-Start"; }

std::string EndLabel(int number, const std::string& endText) { return std::to_string(number) + "-End " + endText; }

std::optional<int> LeadingNumber(std::string_view label) {
  int value = 0;
  size_t digits = 0;
  while (digits < label.size() && label[digits] >= '0' && label[digits] <= '9') {
    value = value * 10 + (label[digits] - '0');
    // Testing the limit after each digit ends a long run of digits early instead of letting the
    // value grow with it.
    if (value > kMaxMarkers) return std::nullopt;
    ++digits;
  }
  if (digits == 0 || value < 1) return std::nullopt;
  return value;
}

std::vector<WaveSegment> SegmentsFromMarkers(const std::vector<Marker>& markers) {
  std::vector<WaveSegment> segments;
  for (size_t a = 0; a + 1 < markers.size();) {
    const std::optional<int> start = PairNumber(markers[a], "-Start");
    const std::optional<int> end = start ? PairNumber(markers[a + 1], "-End") : std::nullopt;
    if (start && end && *start == *end && markers[a + 1].position > markers[a].position) {
      segments.push_back({static_cast<int32_t>(markers[a].position), static_cast<int32_t>(markers[a + 1].position)});
      a += 2;
    } else {
      // Advancing by one lets the second marker open a pair itself: 1-Start, 2-Start, 2-End still
      // yields section 2.
      ++a;
    }
  }
  return segments;
}

std::vector<WaveSegment> SegmentsToRemove(const std::vector<Marker>& markers, const std::vector<WaveSegment>& detected,
                                          int markedPairs, int blockAlign) {
  std::vector<WaveSegment> segments = SegmentsFromMarkers(markers);
  // With 5 detected sections and markedPairs 2, indexes 2, 3 and 4 are added; a negative count is
  // taken as 0.
  for (size_t i = static_cast<size_t>(std::max(markedPairs, 0)); i < detected.size(); ++i) segments.push_back(detected[i]);
  const int32_t align = std::max(blockAlign, 1);
  for (WaveSegment& s : segments) {
    // Both ends round down to a frame boundary: with 4-byte frames, 10..23 becomes 8..20.
    s.start -= s.start % align;
    s.end -= s.end % align;
  }
  std::stable_sort(segments.begin(), segments.end(),
                   [](const WaveSegment& x, const WaveSegment& y) { return x.start < y.start; });
  // Overlapping sections (a pair moved across a later one) are cut once.
  std::vector<WaveSegment> merged;
  for (const WaveSegment& s : segments) {
    // Rounding can empty a short section, as 9..11 becomes 8..8 with 4-byte frames. Sections that
    // merely touch are joined below as well.
    if (s.end <= s.start) continue;
    if (!merged.empty() && s.start <= merged.back().end)
      merged.back().end = std::max(merged.back().end, s.end);
    else
      merged.push_back(s);
  }
  return merged;
}

int64_t GapBytes(const WAVEFORMATEX& format, double seconds) {
  if (seconds <= 0) return 0;
  // The cast drops a partial frame before the multiplication, so the result is always a whole
  // number of frames.
  return static_cast<int64_t>(format.nSamplesPerSec * seconds) * format.nBlockAlign;
}

// Needs sorted, separate sections. With 100..200 and 300..400 cut and gaps of 20 bytes, position
// 350 goes to 300 - 100 + 20 = 220 and 500 goes to 500 - 200 + 40 = 340. A position equal to a
// section's end counts as after it, so 200 lands behind the gap at 120.
uint32_t PositionAfterRemoval(uint32_t position, const std::vector<WaveSegment>& segments, int64_t gapBytes) {
  int64_t removed = 0, gaps = 0;
  for (const WaveSegment& s : segments) {
    if (position < static_cast<uint32_t>(s.start)) break;
    if (position < static_cast<uint32_t>(s.end)) {
      // Inside a cut section: to its cut point.
      return static_cast<uint32_t>(s.start - removed + gaps);
    }
    removed += s.end - s.start;
    gaps += gapBytes;
  }
  return static_cast<uint32_t>(std::clamp<int64_t>(position - removed + gaps, 0, UINT32_MAX));
}

std::vector<MarkerSlot> CutPointMarkers(const std::vector<WaveSegment>& segments, int64_t gapBytes,
                                        const PositionText& text) {
  std::vector<MarkerSlot> slots;
  int64_t removed = 0, gaps = 0;
  for (const WaveSegment& s : segments) {
    if (static_cast<int>(slots.size()) >= kMaxMarkers) break;
    MarkerSlot slot;
    // The totals still cover only earlier sections here, which puts the marker at the start of
    // this section's own gap.
    slot.position = static_cast<uint32_t>(s.start - removed + gaps);
    const std::string label = text ? text(static_cast<uint32_t>(s.end)) : std::string();
    std::strncpy(slot.label, label.c_str(), sizeof slot.label - 1);
    slots.push_back(slot);
    removed += s.end - s.start;
    gaps += gapBytes;
  }
  return slots;
}

std::string RemovalListText(const std::vector<WaveSegment>& segments, const PositionText& text) {
  // Every field goes through the one CSV writer: a position text can hold the separator (a decimal
  // comma under the user's locale) or begin with blanks (the seconds format pads), and must stay one
  // field as written.
  constexpr char kSeparator = ',';
  std::string out = platform::DelimitedRecord({"Silence removal list."}, kSeparator) + "\r\n";
  out += platform::DelimitedRecord({"Segment #", "Start Time", " Stop Time", " Length Removed"}, kSeparator) + "\r\n";
  int n = 1;
  for (const WaveSegment& s : segments) {
    const auto start = static_cast<uint32_t>(s.start), end = static_cast<uint32_t>(s.end);
    // The length is formatted as if it were a position, so it appears in the same units as the two
    // times.
    out += platform::DelimitedRecord({std::to_string(n++), text(start), text(end), text(end - start)}, kSeparator) +
           "\r\n";
  }
  return out;
}

std::string WriteRemovalList(const std::string& text) {
  const std::filesystem::path folder = platform::PrivateWorkFolder();
  if (folder.empty()) return {};
  const std::optional<std::filesystem::path> path = platform::CreateNumberedFile(folder, "silence", ".txt");
  if (!path) return {};
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing before the test brings a failed final flush into the stream state; a partly written
  // file is then deleted.
  out.close();
  if (!out) {
    std::error_code ec;
    std::filesystem::remove(*path, ec);
    return {};
  }
  return path->string();
}

}  // namespace silence
