#pragma once
// What the library document decides apart from its windows: where the database file lies, and
// what happens when saving it at close fails.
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
// Saves the database at close; on failure asks (string 343, Retry or Cancel) what to do.
LibrarySaveOutcome SaveLibraryOnClose(TuneDatabase& database, const std::string& path);

}  // namespace library
