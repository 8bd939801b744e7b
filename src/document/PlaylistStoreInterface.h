#pragma once
// What the audio document needs of the music library's playlists (CXMLPlayList): saving a new
// playlist of files into the library's playlist folder. The library implements it and installs it
// at start-up; until then the null store saves nothing, so a chop makes no playlist.
#include <string>
#include <vector>

class IPlaylistStore {
 public:
  virtual ~IPlaylistStore() = default;
  // CXMLPlayList::SavePlaylist: writes the new playlist `name` (its file in the library's playlist
  // folder, the folder made when missing) holding `paths` in order; false on failure, and false
  // when the library has a playlist of that name already (never written over).
  virtual bool SavePlaylist(const std::string& /*name*/, const std::vector<std::string>& /*paths*/) { return false; }
  // The name to save under after SavePlaylist refused `name`: numbered, and one the library's
  // playlists do not have ("" when there is none), so that only a write failure refuses it.
  virtual std::string NumberedPlaylistName(const std::string& /*name*/) const { return {}; }
};

// The installed store (never null: the null store until the library installs its own).
inline IPlaylistStore*& InstalledPlaylistStore() {
  static IPlaylistStore* store = nullptr;
  return store;
}
inline IPlaylistStore& PlaylistStore() {
  static IPlaylistStore nullStore;
  return InstalledPlaylistStore() ? *InstalledPlaylistStore() : nullStore;
}
