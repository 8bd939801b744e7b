#pragma once
// The online version check: asks the maker's server for the latest released version and tells the
// user whether this copy is current. It runs only when the user picks the command, sends no
// personal data ("UserName" goes empty), and never downloads or runs anything: when the copy is
// out of date the dialog offers a link that opens the download page in the browser.
#include <functional>
#include <string>
#include <string_view>

#include "library/ServiceSettings.h"

namespace library {

inline constexpr const char* kVersionCheckFailedText = "Failed to contact server. Please try again later";
inline constexpr int kVersionCheckAttempts = 3;

// Dotted version numbers compared field by field (1.0.10.0 is after 1.0.9.0); a missing field
// counts as 0; fields that are not both numbers compare as text without regard to case.
// Negative, zero or positive like strcmp.
int CompareVersions(std::string_view a, std::string_view b);

enum class VersionVerdict { UpToDate, Newer, OutOfDate };

struct VersionCheckResult {
  bool Received = false;  // a version answer arrived
  int Attempts = 0;
  std::string Latest;     // the version the server named
  VersionVerdict Verdict = VersionVerdict::OutOfDate;
  std::string Message;    // the text the user sees
};

// The message for a received version: the first line names both versions, the rest tells the
// verdict.
std::string VersionMessage(std::string_view latest, std::string_view own, VersionVerdict verdict);

// The network half: up to three attempts; a failed request, a reply beginning with "ERROR" (any
// case) or a reply that is no version number counts as a failed attempt. Blocks (bounded by the
// settings' timeouts), shows nothing: call it from a worker thread.
VersionCheckResult QueryLatestVersion(const ServiceSettings& settings, std::string_view email,
                                      std::string_view ownVersion);

// Shows the not-up-to-date dialog (`CVersionCheckDlg`): its message and the download page's address.
// The Qt shell installs the dialog; without one, a message box shows the text.
using VersionDialogHandler = std::function<void(const std::string& message, const std::string& downloadPage)>;
VersionDialogHandler SetVersionDialogHandler(VersionDialogHandler handler);

// The user-interface half: up to date in an information box, otherwise the version dialog. Shows
// nothing and returns false when no answer arrived.
bool ShowVersionCheckResult(const VersionCheckResult& result, const ServiceSettings& settings);

class CWebRegister {
 public:
  virtual ~CWebRegister() = default;
  // Both halves in one call; true when a version answer was received and shown.
  bool CheckForNewVersion(std::string_view email);
};

// The main frame's command: says when the service is not configured, runs the check and shows
// kVersionCheckFailedText when it got no answer.
void RunVersionCheckCommand();

}  // namespace library
