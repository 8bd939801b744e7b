#pragma once
// A playlist of the music library (CXMLPlayList) as the batch editor reads it: a playlist XML file
// by its full path, or a playlist of the library's playlist folder by its name, giving the ordered
// file paths of its tunes. The library installs its maker at start-up; without one no playlist
// can be read.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IPlaylist {
 public:
  virtual ~IPlaylist() = default;
  virtual void SetLibraryFolder(const std::string& folder) = 0;
  // True when the file was read.
  virtual bool LoadFile(const std::string& fullPath) = 0;
  // True when the named playlist of the library's playlist folder was read.
  virtual bool LoadPlaylist(const std::string& name) = 0;
  // The tunes' file paths in playlist order.
  virtual std::vector<std::string> GetTuneList() const = 0;
};

using PlaylistMaker = std::function<std::unique_ptr<IPlaylist>()>;

inline PlaylistMaker& PlaylistFactory() {
  static PlaylistMaker maker;
  return maker;
}
