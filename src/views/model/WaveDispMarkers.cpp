// The marker table: add, delete, move, sort, renumber, labels, the stretches between markers and
// the adjustments after cuts and inserts. Every change ends by storing the table.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "views/model/WaveDisp.h"

namespace {
std::string NumberLabel(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

void SetLabel(MarkerSlot& slot, const std::string& label) {
  std::memset(slot.label, 0, sizeof slot.label);
  std::memcpy(slot.label, label.data(), std::min(label.size(), sizeof slot.label - 1));
}
}  // namespace

void CWaveDisp::AddMarker(uint32_t position) {
  if (MarkerCount >= kMaxMarkers || MarkerCount < 0) return;
  MarkerSlot& slot = Markers[static_cast<size_t>(MarkerCount)];
  slot.position = position;
  int n = MarkerCount + 1;
  auto taken = [&](const std::string& text) {
    for (int i = 0; i < MarkerCount; ++i)
      if (std::strncmp(Markers[static_cast<size_t>(i)].label, text.c_str(), sizeof slot.label) == 0) return true;
    return false;
  };
  while (taken(NumberLabel(n))) ++n;
  SetLabel(slot, NumberLabel(n));
  ++MarkerCount;
  SortMarkers();
}

void CWaveDisp::SortMarkers() {
  // Stable: markers at the same position keep their order.
  std::stable_sort(Markers.begin(), Markers.begin() + std::clamp(MarkerCount, 0, kMaxMarkers),
                   [](const MarkerSlot& a, const MarkerSlot& b) { return a.position < b.position; });
  SaveMarkers();
}

int CWaveDisp::DeleteMarker(int index) {
  if (index >= 0 && index < MarkerCount) {
    std::move(Markers.begin() + index + 1, Markers.begin() + MarkerCount, Markers.begin() + index);
    --MarkerCount;
    SortMarkers();
    return 1;
  }
  if (index == -1) {
    MarkerCount = 0;
    SaveMarkers();
    return 1;
  }
  return 0;
}

int CWaveDisp::SetMarkerPosition(int index, uint32_t position) {
  if (index < 0 || index >= MarkerCount) return 0;
  Markers[static_cast<size_t>(index)].position = position;
  SortMarkers();
  return 1;
}

uint32_t CWaveDisp::GetMarkerPosition(int index) const {
  if (index < 0 || index >= MarkerCount || index >= kMaxMarkers) return 0;
  return Markers[static_cast<size_t>(index)].position;
}

void CWaveDisp::RenumberMarkers() {
  for (int i = 0; i < MarkerCount; ++i) SetLabel(Markers[static_cast<size_t>(i)], NumberLabel(i + 1));
  SaveMarkers();
}

namespace {
// The markers around a position: the largest below it (0 when none) and the smallest at or above
// it that lies before the end (the end when none), both no further than the end.
void Bracket(const MarkerSlot* markers, int count, uint32_t position, uint32_t length, uint32_t* lower,
             uint32_t* upper) {
  uint32_t lo = 0, hi = length;
  for (int i = 0; i < count; ++i) {
    const uint32_t p = markers[i].position;
    if (p < position) lo = std::max(lo, p);
    if (p >= position && p < length) hi = std::min(hi, p);
  }
  *lower = std::min(lo, length);
  *upper = std::min(hi, length);
}
}  // namespace

bool CWaveDisp::HighlightMarkedArea(uint32_t position) {
  if (MarkerCount <= 0) return false;
  Bracket(Markers.data(), MarkerCount, position, Length, &SelStart, &SelEnd);
  if (AnalysisMode) ResetAnalysisBand();
  Redraw();
  return true;
}

bool CWaveDisp::SelectBetweenMarkers(uint32_t position) {
  if (MarkerCount <= 0) return false;
  Bracket(Markers.data(), MarkerCount, position, Length, &SelStart, &SelEnd);
  ZoomToSelection();
  return true;
}

std::string CWaveDisp::GetMarkerLabel(int index) const {
  if (index < 0 || index >= MarkerCount) return {};
  const MarkerSlot& slot = Markers[static_cast<size_t>(index)];
  return std::string(slot.label, strnlen(slot.label, sizeof slot.label));
}

bool CWaveDisp::SetMarkerLabel(const std::string& label, int index) {
  if (index < 0 || index >= MarkerCount) return false;
  SetLabel(Markers[static_cast<size_t>(index)], label.empty() ? std::to_string(index) : label);
  SaveMarkers();
  Redraw();
  return true;
}

int CWaveDisp::RemoveMarkersBetween(uint32_t start, uint32_t end) {
  const auto first = Markers.begin();
  const auto last = Markers.begin() + std::clamp(MarkerCount, 0, kMaxMarkers);
  const auto kept = std::stable_partition(
      first, last, [&](const MarkerSlot& m) { return !(m.position > start && m.position < end); });
  const int removed = static_cast<int>(last - kept);
  std::fill(kept, last, MarkerSlot{});
  MarkerCount -= removed;
  return removed;
}

void CWaveDisp::RemoveMarkersForCut(uint32_t start, uint32_t end) {
  RemoveMarkersBetween(start, end);
  // A marker at the cut's end stood on the first sample after the cut: it moves to the cut's
  // start with that audio.
  if (end >= start) {
    for (int i = 0; i < MarkerCount; ++i) {
      MarkerSlot& m = Markers[static_cast<size_t>(i)];
      if (m.position >= end) m.position -= end - start;
    }
  }
  SaveMarkers();
}

void CWaveDisp::ShiftMarkersForInsert(uint32_t position, uint32_t length) {
  // A marker at the position marks the audio that now follows the inserted data, so it moves
  // with it (an undone cut puts a marker moved to the cut's start back at its end).
  for (int i = 0; i < MarkerCount; ++i) {
    MarkerSlot& m = Markers[static_cast<size_t>(i)];
    if (m.position >= position)
      m.position = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m.position} + length, UINT32_MAX));
  }
  SaveMarkers();
}

void CWaveDisp::DeleteMarkersInRange(uint32_t start, uint32_t end) {
  if (RemoveMarkersBetween(start, end) > 0) SortMarkers();
}
