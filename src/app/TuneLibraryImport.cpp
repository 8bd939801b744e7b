/*
 * Finds an older library through the path setting in a neighbouring profile, then copies its files
 * one at a time through a helper that refuses taken names. The folder lookup answers every failed
 * check with an empty string. The import takes the database first, and a refusal there ends it
 * before any playlist is touched.
 */
#include "app/TuneLibraryImport.h"

#include <system_error>

#include "library/XMLPlayList.h"
#include "platform/Paths.h"
#include "platform/PrivateProfile.h"
#include "platform/Profile.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"

namespace fs = std::filesystem;

namespace app {

namespace {
constexpr const char* kPreviousEdition = "VX Forensics10";
}  // namespace

fs::path PreviousEditionProfile() {
  return platform::GetProfileFile().parent_path() / (std::string(kPreviousEdition) + ".ini");
}

std::string PreviousLibraryFolder() {
  const fs::path profile = PreviousEditionProfile();
  std::error_code ec;
  if (!fs::is_regular_file(profile, ec)) return {};
  const std::string folder =
      platform::GetPrivateProfileString(settings::kMainSection, "TuneDBPath", "", profile).substr(0, 260);
  // A relative folder would depend on the working folder.
  if (folder.empty() || folder[0] != '/') return {};
  if (!fs::is_regular_file(fs::path(folder) / kTuneDatabaseName, ec)) return {};
  return folder;
}

bool CopyNeverOverwriting(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // The link itself is examined, not its target, so a dangling symbolic link also counts as taken.
  if (fs::exists(fs::symlink_status(to, ec))) return false;
  // Copied under a working name first, so a copy cut short (a full disk) leaves nothing under the
  // real name; the hard link then fails rather than replace a file that appeared meanwhile.
  const fs::path part = to.string() + ".vxpart";
  // A leftover working file would make the copy below fail, since it does not overwrite.
  fs::remove(part, ec);
  if (!fs::copy_file(from, part, fs::copy_options::none, ec) || ec) {
    fs::remove(part, ec);
    return false;
  }
  fs::create_hard_link(part, to, ec);
  const bool linked = !ec;
  // Both names lead to the same data, so dropping this one leaves `to` intact.
  fs::remove(part, ec);
  return linked;
}

bool ImportPreviousLibrary(const std::string& oldFolder, const std::string& newFolder,
                           const std::function<void(unsigned)>& progress) {
  auto tell = [&progress](unsigned id) {
    if (progress) progress(id);
  };
  std::error_code ec;
  tell(IDS_SAVING_TUNE_LIBRARY);
  fs::create_directories(newFolder, ec);
  const fs::path database = fs::path(newFolder) / kTuneDatabaseName;
  if (!CopyNeverOverwriting(fs::path(oldFolder) / kTuneDatabaseName, database)) return false;
  tell(IDS_COPYING_PLAYLISTS);
  const fs::path oldLists = fs::path(oldFolder) / kPlaylistFolderName;
  const fs::path newLists = fs::path(newFolder) / kPlaylistFolderName;
  // A missing playlist folder sets `ec`, which skips the loop and still returns true.
  for (fs::directory_iterator it(oldLists, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // `typeError` is separate from `ec` so that one bad entry does not end the loop.
    if (!it->is_regular_file(typeError) || !platform::ExtensionIs(it->path(), "xml")) continue;
    fs::create_directories(newLists, typeError);
    CopyNeverOverwriting(it->path(), newLists / it->path().filename());
  }
  return true;
}

}  // namespace app
