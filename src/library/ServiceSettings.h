#pragma once
// Addresses of the web services the program may ask (track identification, recording search,
// version check) and the identification service's key. Nothing is built in: an empty address
// means the service is not configured and its command says so.
//
// The addresses and timeouts live in the profile section "WebServices". The key is a secret: it is
// kept apart from the profile in a file only the user may read (mode 0600) beside it, and it is
// never logged, shown or put into a URL.
#include <filesystem>
#include <string>

#include "library/HttpClient.h"

namespace library {

inline constexpr const char* kServiceSection = "WebServices";

struct ServiceSettings {
  std::string IdentifyUrl;         // "IdentifyURL": the identification script's full address
  std::string RecordingSearchUrl;  // "RecordingSearchURL": base address of the recording search
  std::string VersionCheckUrl;     // "VersionCheckURL": the version-check script's full address
  std::string DownloadPage;        // "DownloadPage": opened in the browser, never fetched
  int ConnectTimeoutSec = 10;      // "ConnectTimeout", 1..120
  int TotalTimeoutSec = 30;        // "TotalTimeout", 1..600
  std::string IdentifyKey;

  static ServiceSettings Load();
  // Writes the addresses and timeouts to the profile and the key to its private file (an empty key
  // removes the file). False when either could not be written.
  bool Save() const;

  bool IdentifyConfigured() const { return !IdentifyUrl.empty() && !IdentifyKey.empty(); }
  bool VersionCheckConfigured() const { return !VersionCheckUrl.empty(); }
  HttpOptions MakeHttpOptions() const;

  // The key's private file, beside the profile file.
  static std::filesystem::path KeyFile();
};

}  // namespace library
