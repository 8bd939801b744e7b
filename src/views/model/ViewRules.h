#pragma once
// The arithmetic and the decisions of the main audio view, apart from its widgets: moving a
// visible range onto a pane of another file, the go-to and play-range windows, scrub speed, wheel
// steps, the inverted band of a drag selection, and which cursor the pointer shows.
#include <cstdint>
#include <utility>

class CWaveDisp;

// What a byte position means in time for one pane's file.
struct PaneTiming {
  uint32_t blockAlign = 1;  // bytes per frame
  uint32_t sampleRate = 1;
  uint32_t length = 0;  // bytes of sample data
};
PaneTiming TimingOf(const CWaveDisp& pane);

// The range of `to` that shows the same moment as [start, end) of `from`: positions scaled by the
// two files' bytes per second (frames at their rates), aligned to `to`'s frames and brought inside
// `to`'s file with its start before its end (an empty file gives (0, 0)).
std::pair<uint32_t, uint32_t> MirrorRange(uint32_t start, uint32_t end, const PaneTiming& from, const PaneTiming& to);

// The location of the go-to dialog in bytes, whole frames: seconds (time form) or a sample number.
uint32_t GotoLocationBytes(const PaneTiming& pane, bool samples, double seconds, uint32_t sampleNumber);
// The visible range around a location: one second each side, the first second before one second,
// the last two seconds near the end, the whole file when it is shorter than two seconds.
std::pair<uint32_t, uint32_t> GotoRange(const PaneTiming& pane, uint32_t location);

// The range played by "Play Range" with a margin of `ms` on each side of the selection.
std::pair<uint32_t, uint32_t> PlayRangeWithMargin(const PaneTiming& pane, uint32_t selStart, uint32_t selEnd,
                                                  int ms);

// Scrub speed in per mille for the pointer at x: -1000..1000, never 0. A pane without width plays
// at the slowest forward speed.
int ScrubSpeed(int32_t x, int32_t anchorX, int32_t paneWidth);

// Wheel notches of a delta: whole notches towards the user count as one, away at most one.
double WheelSteps(int delta);
// The factor of a wheel turn: below 1 zooms in, above 1 zooms out.
double WheelZoomFactor(int delta);

// The first column of the band inverted while drag-selecting from anchorX to x; `parity` is the
// view's BandParity (1 after a leftward move), updated here.
int32_t InvertedBandStart(int32_t anchorX, int32_t x, int32_t* parity);

// Cursor kinds over the plot: 0 arrow, 1 selection edge, 2 marker, 3 pencil, 4 scrub.
struct CursorInputs {
  bool scrub = false;
  bool markerHit = false;  // a marker within reach while markers may be moved
  bool pencil = false;
  bool edgeHit = false;  // a selection edge within reach, left of the plot's last column
};
int ChooseCursorKind(const CursorInputs& in);

// Whether markers may be moved: Ctrl held or markers not locked.
inline bool MarkersMovable(bool ctrl, bool lockMarkers) { return ctrl || !lockMarkers; }

// The first marker whose column lies within `reach` pixels of x (clamped or unclamped columns), or -1.
int MarkerNear(const CWaveDisp& pane, int32_t x, int32_t reach, bool unclamped);
// 1 selection start, 2 selection end within `reach` pixels of x, 0 neither.
int SelectionEdgeNear(const CWaveDisp& pane, int32_t x, int32_t reach);

// Hit distances of the view, in pixels.
inline constexpr int32_t kEdgeReach = 6;
inline constexpr int32_t kMarkerClickReach = 5;
