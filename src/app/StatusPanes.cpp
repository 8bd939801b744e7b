/*
 * Works out the text and enabled state of one status pane from a description of the active view,
 * without touching a widget. UpdateIndicator relies on the order of its tests: cursor time, the
 * freeze during a filter run, free space, no active view, and last the choice by view kind. A pane
 * that a view kind has no case for comes back enabled with empty text.
 */
#include "app/StatusPanes.h"

#include <cstdio>

#include "wave/TransportInterface.h"

namespace app {
namespace {

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string FormatInt(const char* format, int value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string CursorTimeText(const IndicatorSource* active) {
  if (active && active->kind == ViewKind::Audio) return active->cursorText;
  if (active && active->kind == ViewKind::Video) return active->videoPosition;
  return "--:--:--:--";
}

IndicatorState UpdateIndicator(unsigned id, const IndicatorSource* active, bool filterBusy, int transportState,
                               const std::function<std::string()>& diskFreeText) {
  IndicatorState state;
  // Answered before the filterBusy test, which would otherwise freeze the cursor time too.
  if (id == ID_INDICATOR_CURSOR) {
    state.text = CursorTimeText(active);
    return state;
  }
  if (filterBusy) {
    state.unchanged = true;
    return state;
  }
  if (id == ID_INDICATOR_DISKFREE) {
    // Returning here also keeps diskFreeText from being called during playback or recording.
    if (transportState == kTransportPlaying || transportState == kTransportRecording) {
      state.unchanged = true;
      return state;
    }
    state.text = diskFreeText ? diskFreeText() : std::string();
    return state;
  }
  // Placed after the free-space case, so that pane still works with no view active.
  if (!active) {
    state.enabled = false;
    return state;
  }
  switch (active->kind) {
    case ViewKind::Audio:
      switch (id) {
        case ID_INDICATOR_CHANNELS: state.text = active->channels == 1 ? "Mono" : "Stereo"; break;
        // The width of 5 pads on the left: 44100 gives " 44.1kHz" and 8000 gives "  8.0kHz".
        case ID_INDICATOR_RATE: state.text = Format("%5.1fkHz", active->sampleRate / 1000.0); break;
        case ID_INDICATOR_BITS: state.text = active->bitsText; break;
        case ID_INDICATOR_SELECTION: state.text = active->selectionText; break;
      }
      break;
    case ViewKind::Library: {
      // Without a track file the library panes stay blank, and so does a value of zero.
      bool track = !active->trackFile.empty();
      switch (id) {
        case ID_INDICATOR_RATE:
          // A ready-made rate text wins over the number.
          if (track && !active->trackRateText.empty())
            state.text = active->trackRateText;
          else if (track && active->trackRate > 0)
            state.text = Format("%5.1fkHz", active->trackRate / 1000.0);
          break;
        case ID_INDICATOR_BITS:
          if (track && active->trackBits > 0) state.text = FormatInt("%d Bits", active->trackBits);
          break;
        case ID_INDICATOR_SELECTION:
          if (track && active->trackSeconds > 0) {
            int s = active->trackSeconds;
            char text[64];
            // 3725 seconds gives 01:02:05. Hours are not wrapped, so they can grow past two
            // digits.
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
            state.text = text;
          }
          break;
      }
      break;
    }
    case ViewKind::Video:
      switch (id) {
        case ID_INDICATOR_CHANNELS: state.text = "Video"; break;
        case ID_INDICATOR_RATE: state.text = active->frameSize; break;
        case ID_INDICATOR_BITS: state.text = Format("%5.2ffps", active->frameRate); break;
        case ID_INDICATOR_SELECTION: state.text = active->videoSelection; break;
      }
      break;
    case ViewKind::Other:
      switch (id) {
        case ID_INDICATOR_RATE: state.text = "----"; break;
        case ID_INDICATOR_BITS: state.text = "--"; break;
        case ID_INDICATOR_SELECTION: state.enabled = false; break;
      }
      break;
  }
  return state;
}

}  // namespace app
