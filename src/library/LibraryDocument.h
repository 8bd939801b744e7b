#pragma once
// What the library document decides apart from its windows: where the database file lies, and
// what happens when saving it at close fails.
#include <cstdint>
#include <functional>
#include <string>

class TuneDatabase;

namespace library {

inline constexpr const char* kTuneDatabaseFileName = "ZoReroZe.xml";

// The database file of a library folder ("TuneDBPath"), without a doubled separator.
std::string LibraryDatabasePath(const std::string& libraryFolder);

enum class LibrarySaveOutcome {
  Saved,               // closes
  ChooseNewLocation,   // the user pressed Retry: the preferences open, the library stays open
  CloseWithoutSaving,  // the user pressed Cancel: the previous file stays as it was
};
// Saves the database at close; on failure asks (string 343 and the cause, Retry or Cancel) what to do.
LibrarySaveOutcome SaveLibraryOnClose(TuneDatabase& database, const std::string& path);

// Saves the database after tracks were added (a folder scan). On failure asks the same question:
// Retry calls `chooseLocation` (the preferences' library page; it answers the database path then in
// force) and tries again; Cancel keeps the tracks in memory for the save at close. True when saved.
bool SaveLibraryAfterChange(TuneDatabase& database, std::string path,
                            const std::function<std::string()>& chooseLocation);

// After the database was loaded: when the file there could not be read, says which file and why, and
// asks whether to start a new library. Yes sets the file aside (its bytes untouched) and the library
// starts empty; No leaves it where it is, never saved over. True when a new library was started.
bool OfferNewLibrary(TuneDatabase& database, const std::string& path);

// Removes what saves killed part-way left in a library folder: the working files of the database and
// of the playlists whose writer is no longer running.
size_t RemoveStaleLibraryTemps(const std::string& libraryFolder);

// The summary after adding files: how many were added, and how many could not be read.
std::string AddedFilesSummary(int64_t added, int64_t refused);

}  // namespace library
