#pragma once
// Where the music library's window and the CD burners meet in the shell: the library's Burn
// commands hand its tracks to the audio burner, and a burner switches the open library
// document's CD access off while it owns the drive. Each side fills its own entries at start-up;
// an empty entry does nothing.
#include <functional>
#include <vector>

#include "ui/ListControls.h"

class CDocument;

namespace app {

struct CdLibraryHooks {
  // The music library's window: the tracks of its list (the selected rows or all, in order) and
  // the CD access of a library document.
  std::function<std::vector<ui::DroppedTrack>(CDocument* library, bool selectedOnly)> libraryTracks;
  std::function<void(CDocument* library, bool enable)> enableCdAccess;
  // The CD windows: the audio burner opens (once) and takes the tracks.
  std::function<void(const std::vector<ui::DroppedTrack>& tracks)> burnTracks;
};
CdLibraryHooks& CdLibrary();

}  // namespace app
