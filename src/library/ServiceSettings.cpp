/*
 * Moves the web-service settings between a ServiceSettings object and disk: the profile holds the
 * addresses and timeouts, a separate file the key. Load limits the timeouts to their ranges as it
 * reads, while Save writes the fields as they stand. MakeHttpOptions turns the timeouts into
 * milliseconds for the HTTP client.
 */
#include "library/ServiceSettings.h"

#include <algorithm>
#include <system_error>

#include "platform/FileModes.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace library {
namespace {

constexpr size_t kMaxKeyBytes = 4096;

}  // namespace

std::filesystem::path ServiceSettings::KeyFile() {
  return platform::GetProfileFile().parent_path() / "WebServiceKey";
}

ServiceSettings ServiceSettings::Load() {
  ServiceSettings s;
  s.IdentifyUrl = platform::Trim(platform::GetProfileString(kServiceSection, "IdentifyURL"));
  s.RecordingSearchUrl = platform::Trim(platform::GetProfileString(kServiceSection, "RecordingSearchURL"));
  s.VersionCheckUrl = platform::Trim(platform::GetProfileString(kServiceSection, "VersionCheckURL"));
  s.DownloadPage = platform::Trim(platform::GetProfileString(kServiceSection, "DownloadPage"));
  s.ConnectTimeoutSec = std::clamp(platform::GetProfileInt(kServiceSection, "ConnectTimeout", 10), 1, 120);
  s.TotalTimeoutSec = std::clamp(platform::GetProfileInt(kServiceSection, "TotalTimeout", 30), 1, 600);
  // When the read yields nothing, IdentifyKey stays empty. Trim takes off the newline that Save
  // appends.
  if (auto key = platform::ReadWholeFile(KeyFile(), kMaxKeyBytes)) s.IdentifyKey = platform::Trim(*key);
  return s;
}

bool ServiceSettings::Save() const {
  bool ok;
  {
    platform::ProfileBatch batch;
    ok = platform::WriteProfileString(kServiceSection, "IdentifyURL", IdentifyUrl);
    // The write stands before && so that it is still tried after an earlier one failed; ok keeps
    // the failure.
    ok = platform::WriteProfileString(kServiceSection, "RecordingSearchURL", RecordingSearchUrl) && ok;
    ok = platform::WriteProfileString(kServiceSection, "VersionCheckURL", VersionCheckUrl) && ok;
    ok = platform::WriteProfileString(kServiceSection, "DownloadPage", DownloadPage) && ok;
    ok = platform::WriteProfileInt(kServiceSection, "ConnectTimeout", ConnectTimeoutSec) && ok;
    ok = platform::WriteProfileInt(kServiceSection, "TotalTimeout", TotalTimeoutSec) && ok;
  }
  const auto file = KeyFile();
  std::error_code ec;
  if (IdentifyKey.empty()) {
    // Removing a file that is not there sets no error, so saving an empty key twice still
    // succeeds.
    std::filesystem::remove(file, ec);
    return ok && !ec;
  }
  if (!platform::CreatePrivateFolders(file.parent_path())) return false;
  return platform::WritePrivateFileAtomically(file, IdentifyKey + "\n") && ok;
}

HttpOptions ServiceSettings::MakeHttpOptions() const {
  HttpOptions options;
  // The fields are public and can change after Load, so the range is applied here too: 0 gives
  // 1000 ms, 500 gives 120000 ms.
  options.connectTimeoutMs = std::clamp(ConnectTimeoutSec, 1, 120) * 1000L;
  options.totalTimeoutMs = std::clamp(TotalTimeoutSec, 1, 600) * 1000L;
  return options;
}

}  // namespace library
