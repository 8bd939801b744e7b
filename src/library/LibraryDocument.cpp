#include "library/LibraryDocument.h"

#include "library/TuneDatabase.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"

namespace library {

std::string LibraryDatabasePath(const std::string& libraryFolder) {
  std::string folder = libraryFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/" + kTuneDatabaseFileName;
}

namespace {
int AskSaveFailed(const std::string& path) {
  return platform::MessageBox(platform::LoadFormatString1(IDS_LIBRARY_SAVE_DATABASE_LOCATION, path), "RU Vezar Save",
                              platform::MB_RETRYCANCEL | platform::MB_ICONEXCLAMATION);
}
}  // namespace

LibrarySaveOutcome SaveLibraryOnClose(TuneDatabase& database, const std::string& path) {
  if (database.Save(path)) return LibrarySaveOutcome::Saved;
  const int answer = AskSaveFailed(path);
  return answer == platform::IDRETRY ? LibrarySaveOutcome::ChooseNewLocation : LibrarySaveOutcome::CloseWithoutSaving;
}

bool SaveLibraryAfterChange(TuneDatabase& database, std::string path,
                            const std::function<std::string()>& chooseLocation) {
  while (!database.Save(path)) {
    if (AskSaveFailed(path) != platform::IDRETRY || !chooseLocation) return false;
    path = chooseLocation();
  }
  return true;
}

std::string AddedFilesSummary(int64_t added, int64_t refused) {
  std::string text = "Added " + std::to_string(added) + " files to the database.";
  if (refused > 0)
    text += " " + std::to_string(refused) + (refused == 1 ? " file" : " files") +
            " could not be read (empty, damaged, truncated or without read permission) and " +
            (refused == 1 ? "was" : "were") + " not added.";
  return text;
}

}  // namespace library
