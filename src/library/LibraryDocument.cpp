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

LibrarySaveOutcome SaveLibraryOnClose(TuneDatabase& database, const std::string& path) {
  if (database.Save(path)) return LibrarySaveOutcome::Saved;
  const int answer = platform::MessageBox(platform::LoadFormatString1(IDS_LIBRARY_SAVE_DATABASE_LOCATION, path),
                                          "RU Vezar Save", platform::MB_RETRYCANCEL | platform::MB_ICONEXCLAMATION);
  return answer == platform::IDRETRY ? LibrarySaveOutcome::ChooseNewLocation : LibrarySaveOutcome::CloseWithoutSaving;
}

}  // namespace library
