#pragma once
// What other windows ask of the open music library window without knowing its classes: the CD
// burners switch its CD access off while they own a drive, and take its selected or shown tracks,
// also as rows dragged from its track list.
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

// The library's track list as the source of a drag: a drop target finds it with dynamic_cast on
// the drag's source and takes the tracks of its selected rows.
class ILibraryTrackSource {
 public:
  virtual ~ILibraryTrackSource() = default;
  // The tracks of the selected rows, in row order.
  virtual std::vector<DroppedTrack> DraggedTracks() const = 0;
};

// The library's track list when `source` is one; null otherwise.
inline const ILibraryTrackSource* LibraryTrackSource(const QObject* source) {
  return dynamic_cast<const ILibraryTrackSource*>(source);
}

}  // namespace ui
