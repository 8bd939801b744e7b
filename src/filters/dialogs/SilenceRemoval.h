#pragma once
// The headless half of Remove Silence: the marker pairs Detect places around each silent section,
// the walk that reads the sections back from a pane's markers (so that a pair the user deleted
// keeps its audio), where a position lands once the sections are cut (with an optional gap of
// silence in each), the markers of the result at its cut points, and the removal list the user
// exports as comma-separated text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/WaveUtils.h"
#include "wave/WaveFormat.h"

namespace silence {

// The pane's time text of a byte position (sample number, h:mm:ss.tttt or seconds).
using PositionText = std::function<std::string(uint32_t position)>;

// One marker as a pane holds it.
struct Marker {
  uint32_t position = 0;
  std::string label;
};

// Detect marks at most this many sections (two markers each fill the pane's table).
inline constexpr int kMaxMarkedPairs = kMaxMarkers / 2;

// "1-Start" and "1-End 0:00:03.0000".
std::string StartLabel(int number);
std::string EndLabel(int number, const std::string& endText);

// The number a label begins with, when it is one Detect could have written (1..kMaxMarkers). A
// label is user text: anything else (no digits, a sign, a huge number) is no number.
std::optional<int> LeadingNumber(std::string_view label);

// The sections the marker pairs still on the pane stand for: a "<n>-Start" marker directly followed
// by a "<n>-End" marker of the same number. Markers of the user's own between the pairs are passed
// over; a pair the user deleted or broke is no section.
std::vector<WaveSegment> SegmentsFromMarkers(const std::vector<Marker>& markers);

// What Remove cuts: the marked pairs still on the pane, then every detected section Detect could not
// mark (those from index `markedPairs` on), in order, aligned to whole frames.
std::vector<WaveSegment> SegmentsToRemove(const std::vector<Marker>& markers, const std::vector<WaveSegment>& detected,
                                          int markedPairs, int blockAlign);

// The bytes of silence a gap of `seconds` puts in place of each section (whole frames, as the
// edit engine writes it).
int64_t GapBytes(const WAVEFORMATEX& format, double seconds);

// Where a position of the source lands in the result: moved back by the sections cut before it and
// on by the gaps put in their place; a position inside a cut section goes to its cut point.
uint32_t PositionAfterRemoval(uint32_t position, const std::vector<WaveSegment>& segments, int64_t gapBytes);

// The result's markers: one at each cut point (the start of its gap, when there is one), labelled
// with the time of the section's end in the source.
std::vector<MarkerSlot> CutPointMarkers(const std::vector<WaveSegment>& segments, int64_t gapBytes,
                                        const PositionText& text);

// The removal list as comma-separated text: two header lines, then "<n>,<start>,<end>,<length>" per
// section (each field quoted where it must be), CRLF line ends.
std::string RemovalListText(const std::vector<WaveSegment>& segments, const PositionText& text);

// Writes the list to a new file of the user's private working folder, created exclusively; its path,
// or empty when it could not be made or written.
std::string WriteRemovalList(const std::string& text);

}  // namespace silence
