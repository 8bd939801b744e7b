#pragma once
// The previous edition's music library, taken over the first time the library opens without a
// database of its own: the database file and the playlists are copied, never over a file that is
// already there, and the previous edition's files stay as they were.
#include <filesystem>
#include <functional>
#include <string>

namespace app {

inline constexpr const char* kTuneDatabaseName = "ZoReroZe.xml";

// The previous edition's profile: beside ours, under its own edition's name.
std::filesystem::path PreviousEditionProfile();

// The previous edition's library folder when its profile names one (an absolute path) that holds
// a database; empty otherwise.
std::string PreviousLibraryFolder();

// Copies `from` to `to` unless `to` exists; the file appears whole or not at all. True when it
// was copied.
bool CopyNeverOverwriting(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the database of `oldFolder` into `newFolder` and then every "*.xml" of its playlist
// folder into the new playlist folder (`progress` is told which step runs: 563, then 821). True
// when the new folder now holds a database copied from the old one.
bool ImportPreviousLibrary(const std::string& oldFolder, const std::string& newFolder,
                           const std::function<void(unsigned stringId)>& progress = {});

}  // namespace app
