#pragma once
// Where an analysis filter (Find and Mark silence) places its markers: the wave pane of the file it
// analyses. The views library implements it; the filter is bound to one when its run starts.
#include <cstdint>

class IMarkerTarget {
 public:
  virtual ~IMarkerTarget() = default;
  // Adds a marker at a byte position of the sample data; a full table ignores it.
  virtual void AddMarker(uint32_t position) = 0;
};
