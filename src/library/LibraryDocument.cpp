/*
 * Decides where the library database lies and how a failed load or save is settled with the user.
 * The database does the reading and writing itself; the functions here look at its LoadProblem
 * after loading and its SaveError after a failed save, and turn the pressed button into an outcome
 * for the caller. The remaining helpers clear out leftover temporary files and word the result of
 * adding files.
 */
#include "library/LibraryDocument.h"

#include "library/TuneDatabase.h"
#include "library/XMLPlayList.h"
#include "platform/AtomicWriteTemps.h"
#include "platform/Paths.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"

namespace library {

std::string LibraryDatabasePath(const std::string& libraryFolder) {
  // Trailing slashes go first, so "/music//" and "/music" both give "/music/" plus the file name.
  std::string folder = libraryFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/" + kTuneDatabaseFileName;
}

namespace {
int AskSaveFailed(const std::string& path, const std::string& cause) {
  std::string text = platform::LoadFormatString1(IDS_LIBRARY_SAVE_DATABASE_LOCATION, path);
  if (!cause.empty()) text += "\n\nCause: " + cause;
  return platform::MessageBox(text, "RU Vezar Save", platform::MB_RETRYCANCEL | platform::MB_ICONEXCLAMATION);
}
}  // namespace

// Retry does not save again here: the caller gets ChooseNewLocation and has to call again once a
// location is set. An answer other than Retry closes without saving.
LibrarySaveOutcome SaveLibraryOnClose(TuneDatabase& database, const std::string& path) {
  // A library whose file could not be read, left empty by the user: nothing to save, and the file
  // stays as it is.
  if (database.Library.empty() && !database.LoadProblem().empty()) return LibrarySaveOutcome::Saved;
  if (database.Save(path)) return LibrarySaveOutcome::Saved;
  const int answer = AskSaveFailed(path, database.SaveError());
  return answer == platform::IDRETRY ? LibrarySaveOutcome::ChooseNewLocation : LibrarySaveOutcome::CloseWithoutSaving;
}

// The path is taken by value because each Retry replaces it with the newly chosen one. The loop
// has no limit on tries; it ends with a successful save, or with false.
bool SaveLibraryAfterChange(TuneDatabase& database, std::string path,
                            const std::function<std::string()>& chooseLocation) {
  while (!database.Save(path)) {
    // The question comes first in the condition, so the user learns of the failure even when no
    // chooser is set; Retry then ends in false like Cancel.
    if (AskSaveFailed(path, database.SaveError()) != platform::IDRETRY || !chooseLocation) return false;
    path = chooseLocation();
  }
  return true;
}

bool OfferNewLibrary(TuneDatabase& database, const std::string& path) {
  // False covers three cases: nothing was wrong with the load, the user declined, or the new
  // library could not be started.
  if (database.LoadProblem().empty()) return false;
  const std::string text = "The tune library database\n" + path + "\ncannot be read: " + database.LoadProblem() +
                           ".\n\nThe file is kept as it is. Press Yes to set it aside (renamed beside it, its "
                           "contents unchanged) and start a new, empty library. Press No to leave it in place: the "
                           "library stays empty and is not saved over it.";
  if (platform::MessageBox(text, "VX Tune Library", platform::MB_YESNO | platform::MB_ICONEXCLAMATION) != platform::IDYES)
    return false;
  std::string keptAs, error;
  if (!database.StartNewLibrary(path, keptAs, error)) {
    platform::MessageBox("A new library cannot be started:\n" + error, "VX Tune Library",
                         platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  if (!keptAs.empty())
    platform::MessageBox("The unreadable library database was kept as\n" + keptAs, "VX Tune Library",
                         platform::MB_OK | platform::MB_ICONINFORMATION);
  return true;
}

size_t RemoveStaleLibraryTemps(const std::string& libraryFolder) {
  if (libraryFolder.empty()) return 0;
  // The predicate is given the name of the file a temporary was meant to become, so other
  // programs' targets in the same folder are left alone.
  const platform::RemovedTemps database = platform::RemoveStaleWriteTemps(
      libraryFolder, [](std::string_view target) { return target == kTuneDatabaseFileName; });
  const platform::RemovedTemps playlists =
      platform::RemoveStaleWriteTemps(CXMLPlayList::PlaylistFolder(libraryFolder), [](std::string_view target) {
        return platform::ExtensionIs(std::filesystem::path(target), "xml");
      });
  return database.files + playlists.files;
}

std::string AddedFilesSummary(int64_t added, int64_t refused) {
  std::string text = "Added " + std::to_string(added) + " files to the database.";
  // With 12 added and 1 refused the second sentence reads "1 file ... was not added"; with 0
  // refused it is left out.
  if (refused > 0)
    text += " " + std::to_string(refused) + (refused == 1 ? " file" : " files") +
            " could not be read (empty, damaged, truncated or without read permission) and " +
            (refused == 1 ? "was" : "were") + " not added.";
  return text;
}

}  // namespace library
