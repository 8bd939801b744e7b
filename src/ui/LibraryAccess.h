#pragma once
// What other windows ask of the open music library window without knowing its classes: the CD
// burners switch its CD access off while they own a drive, and take its selected or shown tracks.
#include <vector>

#include "ui/ListControls.h"

namespace ui {

class ILibraryDocument {
 public:
  virtual ~ILibraryDocument() = default;
  // Off: the library lets go of the CD drives (a CD track that plays stops); on: it lists them again.
  virtual void EnableCdAccess(bool enable) = 0;
  // The tracks selected in the library's list, in row order.
  virtual std::vector<DroppedTrack> SelectedTracks() const = 0;
  // Every track the list shows (the playlist being burned), in row order.
  virtual std::vector<DroppedTrack> ShownTracks() const = 0;
};

}  // namespace ui
