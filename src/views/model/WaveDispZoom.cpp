// Zoom with its history, scrolling, the trackbars, the cursors, zoom steps and the zero-crossing
// snap of the selection ends.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "views/model/WaveDisp.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr uint32_t kMinZoomSpan = 20;   // bytes: a narrower view is not zoomed further
constexpr int32_t kZoomHistoryTop = 6;  // the deepest index a save raises ZoomDepth to
constexpr int32_t kOffsetStep = 1000;
constexpr int32_t kOffsetLimit = 32000;
constexpr int32_t kGainMin = 1;
constexpr int32_t kGainMax = 1000;
constexpr int64_t kMinZoomInFrames = 40;
constexpr int64_t kCutMarkBytes = 4;  // the selection a Cut leaves behind it
constexpr double kMinBandHz = 10.0;

// Clamps instead of wrapping, so a range computed to start before the file begins at 0 and not
// near 4 GB.
uint32_t ToPosition(int64_t v) {
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<uint32_t>::max()));
}
}  // namespace

// Call it before the view, gain, offset or band change and before ZoomDepth is raised: ZoomOut
// lowers the depth and then reads that same entry. At the top index the depth stays put, so
// further zooms overwrite the entry there.
void CWaveDisp::SaveZoomState() {
  ZoomHistory[static_cast<size_t>(ZoomDepth)] = {ViewStart, ViewEnd, Gain, Offset, FMax, FMin};
}

// Sets only the box limits. The displayed band, FMin and FMax, changes when ZoomToSelection copies
// them.
void CWaveDisp::ResetAnalysisBand() {
  const CVxGlobals& g = GetGlobals();
  if (g.SpectroFDef) {
    BoxFMax = SampleRate * 0.5;
    BoxFMin = kMinBandHz;
  } else {
    BoxFMax = g.SpectroFMaxFp;
    BoxFMin = g.SpectroFMinFp;
  }
}

// Takes one of two routes. Without a box, a selection that is tiny or fills the view halves the
// view around a centre; otherwise the view becomes the selection, which in box mode is first
// worked out from the tracker's rectangle. Both routes save the old state first, so ZoomOut can
// return to it.
void CWaveDisp::ZoomToSelection() {
  if (static_cast<uint32_t>(ViewEnd - ViewStart) < kMinZoomSpan) return;
  // A selection with no real width (the mark of a frame or two a Cut leaves) is the cursor: zoom in
  // twice around it, keeping the history, rather than into a sample or two of blank pane.
  // A selection that fills the view (the whole file, as opening and Select All leave it) has nothing
  // more to show: zoom in twice around the cursor the user placed, or the view's middle.
  const int64_t frame = std::max(1, BlockAlign);
  // The signed 64-bit difference makes an end before the start count as a mark too, where an
  // unsigned one would wrap to a huge width.
  const bool mark = static_cast<int64_t>(SelEnd) - SelStart <= std::max<int64_t>(kCutMarkBytes, frame);
  const bool fillsView = SelStart <= ViewStart && SelEnd >= ViewEnd;
  if (!Tracker.BoxMode && (mark || fillsView)) {
    const int64_t span = static_cast<uint32_t>(ViewEnd - ViewStart);
    const int64_t width = span / 2;
    // Refused before the state is saved, so a zoom that does nothing adds no history entry. With
    // 4-byte frames the new view must be at least 160 bytes wide.
    if (width < kMinZoomInFrames * frame) return;
    SaveZoomState();
    if (ZoomDepth < kZoomHistoryTop) ++ZoomDepth;
    const bool cursorShown = CursorPos > ViewStart && CursorPos < ViewEnd;
    const int64_t centre = mark          ? std::clamp<int64_t>(SelStart, ViewStart, ViewEnd)
                           : cursorShown ? static_cast<int64_t>(CursorPos)
                                         : static_cast<int64_t>(ViewStart) + span / 2;
    // The window is cut at the file's end and then pushed back to keep its width. For a file and
    // view of 1000 bytes with the cursor at 900, the width is 500: start 650, end 1000, then start
    // 500.
    int64_t start = std::max<int64_t>(0, centre - width / 2);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(Length), start + width);
    start = std::max<int64_t>(0, end - width);
    SetVisibleRange(ToPosition(start - start % frame), ToPosition(end));
    Redraw();
    return;
  }
  SaveZoomState();
  if (Tracker.BoxMode) {
    const int32_t boxHeight = Tracker.TrackBottom - Tracker.TrackTop;
    const int32_t paneHeight = PaneRect.bottom - PaneRect.top;
    // The tracker draws boxes at least a pixel high; a zero-height box must still not divide by 0.
    const int64_t absBox = std::max<int64_t>(1, std::llabs(boxHeight));
    // The gain grows by the ratio of pane height to box height, so the boxed part fills the pane:
    // a 50-pixel box in a 200-pixel pane takes gain 100 to 400.
    Gain = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(Gain) * paneHeight / absBox,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
    // Adds the distance in pixels from the pane's middle to the box's middle. With the pane at 0
    // to 200 and the box at 100 to 150, that is 125 - 100 = 25.
    Offset += (boxHeight / 2 - paneHeight / 2) - PaneRect.top + Tracker.TrackTop;
    const double width = PaneRect.right - PaneRect.left;
    const double span = static_cast<uint32_t>(ViewEnd - ViewStart);
    if (width > 0) {
      // Maps pixels to bytes in proportion to the old view, so it must run before SetVisibleRange.
      // In a view of 0 to 1000 over 500 pixels, a box edge at pixel 100 becomes position 200.
      SelStart = ToPosition(static_cast<int64_t>(ViewStart + span * (Tracker.TrackLeft - PaneRect.left) / width));
      SelEnd = ToPosition(static_cast<int64_t>(ViewStart + span * (Tracker.TrackRight - PaneRect.left) / width));
    }
  }
  Tracker.m_rect = PaneRect;
  CursorPos = 0;
  if (ZoomDepth < kZoomHistoryTop) ++ZoomDepth;
  // Without an active frequency box, the zoom goes back to the default band rather than one left
  // over from an earlier box.
  if (!FrequencyBoxActive) ResetAnalysisBand();
  FMin = BoxFMin;
  FMax = BoxFMax;
  SetVisibleRange(SelStart, SelEnd);
  // The selection is read back from the view actually set. It then fills the view, so the next
  // call without a box takes the halving route.
  SelStart = ViewStart;
  SelEnd = ViewEnd;
  Redraw();
}

// With restart 0 and a saved state, it steps back one zoom and ignores factor. Otherwise it clears
// the history and the view comes from factor: negative shows the whole file, other values scale
// the current view around its middle.
void CWaveDisp::ZoomOut(int restart, double factor) {
  const uint32_t s0 = SelStart, e0 = SelEnd;
  Tracker.TrackTop = PaneRect.top;
  Tracker.TrackBottom = PaneRect.bottom;
  const CVxGlobals& g = GetGlobals();
  const double nyquist = SampleRate * 0.5;
  uint32_t start = 0, end = Length;

  if (restart == 0 && ZoomDepth > 0) {
    --ZoomDepth;
    const ZoomState& state = ZoomHistory[static_cast<size_t>(ZoomDepth)];
    // In analysis mode gain and offset stay as they are; the frequency band is restored either
    // way.
    if (!AnalysisMode) {
      Gain = state.Gain;
      Offset = state.Offset;
    }
    FMin = state.FMin;
    FMax = state.FMax;
    start = state.ViewStart;
    end = state.ViewEnd;
  } else {
    ZoomDepth = 0;
    if (!AnalysisMode) {
      Gain = 100;
      Offset = 0;
    }
    // Taken before FMin and FMax are overwritten, since both new limits are computed from the old
    // band and centre.
    const double band = FMax - FMin;
    const double centreHz = FMin + band / 2;
    if (factor < 0) {
      start = 0;
      end = Length;
      if (g.SpectroFDef) {
        if (FMax > nyquist || FMin < kMinBandHz) {
          FMin = kMinBandHz;
          FMax = nyquist;
        }
      } else {
        FMin = g.SpectroFMinFp;
        FMax = g.SpectroFMaxFp;
      }
    } else {
      const uint32_t width = ViewEnd - ViewStart;
      const uint32_t centre = ViewStart + width / 2;
      // Computed in double, so a large factor cannot overflow 32 bits before the comparison with
      // Length.
      const double newWidth = static_cast<double>(width) * factor;
      if (newWidth > Length) {
        start = 0;
        end = Length;
      } else {
        const uint32_t half = static_cast<uint32_t>(newWidth) / 2;
        // Each side is cut on its own, without shifting the other. With factor 2, a view of 400 to
        // 600 becomes 300 to 700, while 0 to 200 becomes 0 to 300.
        start = half > centre ? 0 : centre - half;
        end = ToPosition(static_cast<int64_t>(centre) + half);
        end = std::min(end, Length);
        // Possible when the old view lay beyond the end of the file; the whole file is shown
        // instead.
        if (start > end) {
          start = 0;
          end = Length;
        }
      }
      FMax = centreHz + band * factor / 2;
      FMin = centreHz - band * factor / 2;
      if (g.SpectroFDef) {
        // If either limit leaves the allowed band, both are reset. 1000 to 3000 Hz with factor 2
        // gives 0 to 4000, and as 0 is below 10 Hz the full band is shown.
        if (FMax > nyquist || FMin < kMinBandHz) {
          FMin = kMinBandHz;
          FMax = nyquist;
        }
      } else if (FMax > g.SpectroFMaxFp || FMin < g.SpectroFMinFp) {
        FMin = g.SpectroFMinFp;
        FMax = g.SpectroFMaxFp;
      }
    }
  }

  SetVisibleRange(start, end);
  CursorPos = 0;
  // The old selection is converted after the range is set, so the tracker's pixels belong to the
  // new view.
  Tracker.TrackLeft = PositionToPixel(s0);
  Tracker.TrackRight = PositionToPixel(e0);
  // Keeps the tracker two pixels wide when both ends fall on the same pixel.
  if (Tracker.TrackRight == Tracker.TrackLeft) Tracker.TrackRight = Tracker.TrackLeft + 2;
  if (!AnalysisMode) {
    Controls.OffsetSliderPos = Offset;
    Controls.GainSliderPos = Gain;
    Host().ControlsChanged();
  }
  Redraw();
}

// Line and page steps move the view by a tenth of its width or by the whole width; the thumb sets
// an absolute place. Both ways push the view back at the file's ends instead of narrowing it.
void CWaveDisp::OnHScroll(ScrollCode code, int32_t position) {
  const int64_t width = static_cast<int64_t>(ViewEnd) - ViewStart;
  int64_t delta = 0;
  switch (code) {
    case ScrollCode::LineUp: delta = -(width / 10); break;
    case ScrollCode::LineDown: delta = width / 10; break;
    case ScrollCode::PageUp: delta = -width; break;
    case ScrollCode::PageDown: delta = width; break;
    case ScrollCode::ThumbTrack:
      if (AnalysisMode) return;  // the image would be recomputed on every move
      [[fallthrough]];
    case ScrollCode::ThumbPosition: {
      const int64_t range = static_cast<int64_t>(Controls.ScrollMax) - Controls.ScrollMin;
      if (range < 1) return;
      // The 64-bit product cannot overflow. With a Length of 1000000 and a range of 1000, position
      // 250 starts the view at 250000.
      int64_t start = static_cast<int64_t>(Length) * position / range;
      int64_t end = start + width;
      if (end > Length) {
        start = static_cast<int64_t>(Length) - std::llabs(width);
        end = Length;
      }
      if (start < 0) {
        start = 0;
        end = std::llabs(width);
      }
      SetVisibleRange(ToPosition(start), ToPosition(end));
      return;
    }
    default: return;
  }
  int64_t start = static_cast<int64_t>(ViewStart) + delta;
  int64_t end = static_cast<int64_t>(ViewEnd) + delta;
  // Moves the end along with the start, so scrolling against the beginning keeps the zoom width.
  if (start < 0) {
    start = 0;
    end = width;
  }
  if (end > Length) {
    end = Length;
    start = static_cast<int64_t>(Length) - width;
    if (start < 0 || start > Length) start = std::max<int64_t>(0, static_cast<int64_t>(Length) - std::llabs(delta));
  }
  NeedsRecompute = true;
  SetVisibleRange(ToPosition(start), ToPosition(end));
  Redraw();
}

// Line and page steps are the same size here, and the thumb's position is taken as the offset
// itself. Every route stays within the same limits.
void CWaveDisp::OnOffsetScroll(ScrollCode code, int32_t position) {
  switch (code) {
    case ScrollCode::LineUp:
    case ScrollCode::PageUp: Offset = std::max(-kOffsetLimit, Offset - kOffsetStep); break;
    case ScrollCode::LineDown:
    case ScrollCode::PageDown: Offset = std::min(kOffsetLimit, Offset + kOffsetStep); break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack: Offset = std::clamp(position, -kOffsetLimit, kOffsetLimit); break;
    default: return;
  }
  Redraw();
}

// Gain never drops below 1 here, so the trackbar cannot flatten the display to nothing.
void CWaveDisp::OnGainScroll(ScrollCode code, int32_t position) {
  switch (code) {
    case ScrollCode::LineUp:
    case ScrollCode::PageUp: Gain = std::max(kGainMin, Gain - 1); break;
    case ScrollCode::LineDown:
    case ScrollCode::PageDown: Gain = std::min(kGainMax, Gain + 1); break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack: Gain = std::clamp(position, kGainMin, kGainMax); break;
    default: return;
  }
  Redraw();
}

void CWaveDisp::SetCursorFromPixel(int32_t x) {
  const uint32_t position = PixelToPosition(x);
  CursorPos = std::min(position, Length);
  // The play cursor is signed and -1 means none, so a position above INT32_MAX is capped instead
  // of turning negative.
  if (!AnalysisMode) MovePlayCursor(static_cast<int32_t>(std::min<uint32_t>(position, INT32_MAX)));
}

// In analysis mode the play cursor stays where it is. MovePlayCursor also updates the cursor time,
// so that branch has to ask the host for it directly.
void CWaveDisp::SetCursorPos(uint32_t position) {
  CursorPos = std::min(position, Length);
  if (!AnalysisMode)
    MovePlayCursor(static_cast<int32_t>(std::min<uint32_t>(CursorPos, INT32_MAX)));
  else
    Host().UpdateCursorTime();
}

// Turns the page only when the position leaves the view, keeping the width. With a view of 0 to
// 1000 in a file of 5000, position 1001 shows 1001 to 2001, and 4500 shows 4000 to 5000.
void CWaveDisp::FollowPlayPosition(uint32_t position) {
  if (ViewStart <= position && position <= ViewEnd) return;
  const uint32_t width = ViewEnd - ViewStart;
  int64_t start = position;
  int64_t end = static_cast<int64_t>(position) + width;
  if (end > Length) {
    start = std::max<int64_t>(0, static_cast<int64_t>(Length) - width);
    end = Length;
  }
  SetVisibleRange(ToPosition(start), ToPosition(end));
  Redraw();
}

void CWaveDisp::MovePlayCursor(int32_t position) {
  PlayCursorPos = position;
  IPaneHost& host = Host();
  host.InvalidatePane(Controls.FrameRect, {}, false);
  host.UpdateCursorTime();
}

int32_t CWaveDisp::PlayCursorX() const {
  if (PlayCursorPos == -1) return -1;
  const int32_t x = PositionToPixel(static_cast<uint32_t>(PlayCursorPos));
  // Right of the frame the result is -1 as well, the same as for no cursor.
  return x < Controls.FrameRect.right ? x : -1;
}

// n of 0 zooms to the selection, 1 or -1 uses fraction, and larger counts divide the span: 8000
// bytes with n = 4 leaves the middle 2000. Nothing is saved in the history, so ZoomOut cannot step
// back to the view before it.
void CWaveDisp::ZoomIn(double fraction, int n) {
  if (n == 0) {
    ZoomToSelection();
    return;
  }
  const int64_t span = static_cast<uint32_t>(ViewEnd - ViewStart);
  const int64_t width = std::abs(n) > 1 ? span / n : static_cast<int64_t>(fraction * static_cast<double>(span));
  // Also stops a negative n, whose width comes out below zero.
  if (width < kMinZoomInFrames * std::max(1, BlockAlign)) return;
  const int64_t middle = static_cast<int64_t>(ViewStart) + span / 2;
  SetVisibleRange(ToPosition(middle - width / 2), ToPosition(middle + width / 2));
  Redraw();
}

void CWaveDisp::WheelZoomIn(double fraction) {
  if (SelStart < ViewStart || SelEnd > ViewEnd) {
    ZoomIn(fraction, 1);
    return;
  }
  const int64_t span = static_cast<uint32_t>(ViewEnd - ViewStart);
  const int64_t width = static_cast<int64_t>(fraction * static_cast<double>(span));
  if (width < kMinZoomInFrames) return;
  const int64_t viewMiddle = static_cast<int64_t>(ViewStart) + span / 2;
  const int64_t selMiddle = static_cast<int64_t>(SelStart) + (static_cast<int64_t>(SelEnd) - SelStart) / 2;
  // The new middle moves from the view's middle towards the selection's by the given fraction.
  // With a view of 0 to 1000, the selection at 800 and fraction 0.5, the focus is 650 and the view
  // 400 to 900, so the selection stays four fifths of the way across.
  const double focus = viewMiddle + fraction * static_cast<double>(selMiddle - viewMiddle);
  const double left = focus - static_cast<double>(width / 2);
  const uint32_t start = left > 0 ? ToPosition(static_cast<int64_t>(left)) : ViewStart;
  const uint32_t end = ToPosition(static_cast<int64_t>(focus + static_cast<double>(width / 2)));
  SetVisibleRange(start, end);
  Redraw();
}

namespace {
// The index of the first frame whose sign class (value above zero; stereo: the channels' mean)
// differs from the first frame's, or -1.
int64_t FirstSignChange(const int32_t* samples, int64_t frames, int channels) {
  auto positive = [&](int64_t frame) {
    const int32_t* p = samples + frame * channels;
    // Summed in 64 bits, as two large samples could overflow 32. Channel counts other than two are
    // judged by their first channel.
    const int64_t v = channels == 2 ? (static_cast<int64_t>(p[0]) + p[1]) / 2 : p[0];
    // Zero belongs with the negative values, so a step from silence to a positive sample counts as
    // a change.
    return v > 0;
  };
  if (frames < 2) return -1;
  const bool first = positive(0);
  for (int64_t i = 1; i < frames; ++i)
    if (positive(i) != first) return i;
  return -1;
}
}  // namespace

// Moves each end forward to the first sign change within a tenth of a second, or leaves it on its
// frame boundary if there is none. At 44100 Hz in stereo the window is 8820 samples, or 4410
// frames.
void CWaveDisp::SnapSelectionToZeroCrossings() {
  if (!Wave) return;
  const int channels = std::max(1, Channels);
  const int64_t windowSamples = static_cast<int64_t>(channels) * SampleRate / 10;
  if (windowSamples <= 0 || windowSamples > std::numeric_limits<int32_t>::max()) return;
  std::vector<int32_t> samples;
  try {
    samples.resize(static_cast<size_t>(windowSamples));
  } catch (const std::bad_alloc&) {
    return;
  }
  const uint32_t frame = FrameBytes();
  // Aligned before reading, because a seek into the middle of a frame would mix up the channels.
  SelStart = AlignDown(SelStart);
  SelEnd = AlignDown(SelEnd);
  // Remembers whether the file was already open, so that only a file opened here is closed at the
  // end.
  const bool opened = !Wave->IsOpen();
  if (opened && OpenWaveForReading() != 0) return;

  // Frames after `from` within the window and before the end of the data; -1 or the change's offset.
  auto findChange = [&](uint32_t from) -> int64_t {
    // Also keeps the unsigned Length - from below from wrapping.
    if (from >= Length) return -1;
    const int64_t frames = std::min<int64_t>(windowSamples / channels, (Length - from) / frame);
    if (frames < 2 || Wave->Seek(from, 0) < 0) return -1;
    if (Wave->ReadSamples(samples.data(), static_cast<int32_t>(frames * channels)) <= 0) return -1;
    return FirstSignChange(samples.data(), frames, channels);
  };
  const int64_t startChange = findChange(SelStart);
  // The change is counted in frames, so it is scaled to bytes: from 1000, a change at frame 5 with
  // 4-byte frames gives 1020.
  if (startChange > 0) SelStart = ToPosition(SelStart + startChange * frame);
  // The end moves only forward, from the selection end itself: it never gives up selected audio.
  const int64_t endChange = findChange(SelEnd);
  if (endChange > 0) SelEnd = ToPosition(SelEnd + endChange * frame);

  if (opened) Wave->Close();
  // The start may have moved past an end that found no change. The selection then becomes one
  // frame long, or shorter where the file ends.
  if (SelEnd < SelStart) SelEnd = ToPosition(static_cast<int64_t>(SelStart) + frame);
  SelEnd = std::min(SelEnd, Length);
}
