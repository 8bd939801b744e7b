/*
 * Asks a server for the latest version, compares the answer with the program's own and shows the
 * verdict. QueryLatestVersion does the network part and returns a result that
 * ShowVersionCheckResult turns into a box or a dialog; CheckForNewVersion runs both in turn on the
 * calling thread. The one piece of shared state is the installed dialog handler, guarded by a
 * mutex.
 */
#include "library/VersionCheck.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "library/HttpClient.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "resources/Version.h"

namespace library {
namespace {

// The upper limit, in bytes, for a trimmed reply to count as a version.
constexpr size_t kMaxVersionText = 32;

std::mutex g_handlerLock;
VersionDialogHandler g_dialogHandler;

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int CompareField(std::string_view a, std::string_view b) {
  if (AllDigits(a) && AllDigits(b)) {
    // Whole numbers of any length: without leading zeros, the longer is larger.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    // A field of zeros only gives npos, which min turns into the whole length; it becomes empty,
    // so "0" and "000" are equal. "010" against "9" is left as "10" against "9" and wins by
    // length.
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
  }
  // One side that is not all digits makes both compare as text: "10b" comes before "9" because '1'
  // sorts before '9'.
  int c = platform::ToLowerAscii(a).compare(platform::ToLowerAscii(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A version answer is a short run of letters, digits, dots and dashes; a page of HTML or an
// empty reply is not one.
bool LooksLikeVersion(std::string_view s) {
  // The cast matters because isalnum is undefined for a negative char, which bytes above 127 can
  // be.
  return !s.empty() && s.size() <= kMaxVersionText && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
  });
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  auto fa = platform::Split(a, '.'), fb = platform::Split(b, '.');
  size_t n = std::max(fa.size(), fb.size());
  for (size_t i = 0; i < n; ++i) {
    // Padding with "0" makes "1.2" and "1.2.0" equal.
    std::string x = i < fa.size() ? fa[i] : "0", y = i < fb.size() ? fb[i] : "0";
    if (int c = CompareField(x, y); c != 0) return c;
  }
  return 0;
}

std::string VersionMessage(std::string_view latest, std::string_view own, VersionVerdict verdict) {
  std::string text =
      "The latest release is version: " + std::string(latest) + ", you have version: " + std::string(own) + "\r\n";
  switch (verdict) {
    case VersionVerdict::UpToDate: return text + "\r\nYour software is up to date!";
    case VersionVerdict::Newer: return text + "Your version appears to be newer than the latest released Version.";
    case VersionVerdict::OutOfDate:
      return text +
             "Your version is NOT up to date.\r\nPlease click the link below to visit the download section of our "
             "website.";
  }
  return text;
}

VersionCheckResult QueryLatestVersion(const ServiceSettings& settings, std::string_view email,
                                      std::string_view ownVersion) {
  VersionCheckResult result;
  if (!settings.VersionCheckConfigured()) return result;
  HttpClient http(settings.MakeHttpOptions());
  http.ClearArguments();
  http.AddArgument("UserName", "");
  http.AddArgument("PgmType", "VXFORENSICS");
  http.AddArgument("OldPgmVer", "Vexor");
  http.AddArgument("UserEmail", email);
  while (result.Attempts < kVersionCheckAttempts) {
    // Counted before the request, so each continue below uses up an attempt and the loop must end.
    ++result.Attempts;
    if (!http.SendRequest(settings.VersionCheckUrl, HttpMethod::Post)) continue;
    const std::string reply = platform::Trim(http.GetReplyText());
    // "ERROR" consists of letters and would pass as a version, so it needs its own test.
    if (platform::EqualsNoCase(reply.substr(0, 5), "ERROR") || !LooksLikeVersion(reply)) continue;
    result.Received = true;
    result.Latest = reply;
    break;
  }
  if (!result.Received) return result;
  int order = CompareVersions(result.Latest, ownVersion);
  // The order is that of the server's version against ours: latest 1.0.9 and own 1.0.10 give a
  // negative order, so ours is Newer.
  result.Verdict = order == 0 ? VersionVerdict::UpToDate : (order < 0 ? VersionVerdict::Newer : VersionVerdict::OutOfDate);
  result.Message = VersionMessage(result.Latest, ownVersion, result.Verdict);
  return result;
}

VersionDialogHandler SetVersionDialogHandler(VersionDialogHandler handler) {
  std::lock_guard guard(g_handlerLock);
  // After the swap the parameter holds the previous handler, which goes back to the caller, who
  // can install it again later.
  std::swap(g_dialogHandler, handler);
  return handler;
}

bool ShowVersionCheckResult(const VersionCheckResult& result, const ServiceSettings& settings) {
  if (!result.Received) return false;
  if (result.Verdict == VersionVerdict::UpToDate) {
    platform::MessageBox(result.Message, {}, platform::MB_OK | platform::MB_ICONINFORMATION);
    return true;
  }
  VersionDialogHandler handler;
  {
    // The handler is copied under the lock but called after its release. A dialog may stay open
    // for long, and a handler that calls SetVersionDialogHandler would otherwise block on the
    // mutex its own thread holds.
    std::lock_guard guard(g_handlerLock);
    handler = g_dialogHandler;
  }
  if (handler)
    handler(result.Message, settings.DownloadPage);
  else
    platform::MessageBox(result.Message, {}, platform::MB_OK | platform::MB_ICONINFORMATION);
  return true;
}

bool CWebRegister::CheckForNewVersion(std::string_view email) {
  const auto settings = ServiceSettings::Load();
  return ShowVersionCheckResult(QueryLatestVersion(settings, email, resources::kProgramVersionText), settings);
}

void RunVersionCheckCommand() {
  // Asked first because an unconfigured query also comes back without an answer and would be shown
  // as a failure to reach the server.
  if (!ServiceSettings::Load().VersionCheckConfigured()) {
    platform::MessageBox(platform::LoadString(IDS_VERSION_CHECK_NOT_CONFIGURED), {}, platform::MB_OK | platform::MB_ICONINFORMATION);
    return;
  }
  CWebRegister check;
  if (!check.CheckForNewVersion("placeholder")) platform::MessageBox(kVersionCheckFailedText);
}

}  // namespace library
