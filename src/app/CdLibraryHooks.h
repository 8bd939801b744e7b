#pragma once
// Where the music library's window and the CD burners meet in the shell: the library's Burn
// commands hand its tracks (ui::ILibraryDocument) to the audio burner, which the CD windows
// install here at start-up; an empty entry does nothing.
#include <functional>
#include <vector>

#include "ui/ListControls.h"

namespace app {

struct CdLibraryHooks {
  // The CD windows: the audio burner opens (once) and takes the tracks.
  std::function<void(const std::vector<ui::DroppedTrack>& tracks)> burnTracks;
  // The CD ripper is open (it holds the drives, and the library's CD node waits).
  std::function<bool()> isRipperOpen;
};
CdLibraryHooks& CdLibrary();

}  // namespace app
