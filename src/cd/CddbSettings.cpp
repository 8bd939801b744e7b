/*
 * Carries the CDDB server, CGI path, e-mail and proxy values between the profile, a plain settings
 * struct and the CDDB client. Load builds on Defaults, so a value missing from the profile falls
 * back on its own, and Save writes back the same seven keys. ConfigureCddbClient then hands a
 * filled struct to a client as a series of options.
 */
#include "cd/CddbSettings.h"

#include "cd/CddbClient.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/Version.h"

namespace cd {

// Only Library differs: Page and Ripper get the same values. ProxyServer stays empty for all
// three.
CddbSettings CddbSettings::Defaults(CddbDefaults which) {
  CddbSettings s;
  s.Server = kDefaultCddbServer;
  s.ServerPort = kDefaultCddbPort;
  s.CgiScript = kDefaultCddbCgiScript;
  s.UserEmail = which == CddbDefaults::Library ? kDefaultLibraryCddbEmail : kDefaultCddbEmail;
  // The proxy is switched on by default as the page has it, but without an address it is not used.
  s.UseProxy = which == CddbDefaults::Library ? 0 : 1;
  s.ProxyPort = which == CddbDefaults::Library ? 8088 : 3128;
  return s;
}

CddbSettings CddbSettings::Load(CddbDefaults which) {
  const CddbSettings d = Defaults(which);
  CddbSettings s;
  s.Server = platform::GetProfileString(kCddbSection, "CDDBServer", d.Server);
  s.ServerPort = platform::GetProfileInt(kCddbSection, "ServerPort", d.ServerPort);
  s.CgiScript = platform::GetProfileString(kCddbSection, "CGIScript", d.CgiScript);
  s.UserEmail = platform::GetProfileString(kCddbSection, "UserEmail", d.UserEmail);
  s.UseProxy = platform::GetProfileInt(kCddbSection, "UseProxy", d.UseProxy);
  s.ProxyServer = platform::GetProfileString(kCddbSection, "ProxyServer", d.ProxyServer);
  s.ProxyPort = platform::GetProfileInt(kCddbSection, "ProxyPort", d.ProxyPort);
  return s;
}

bool CddbSettings::Save() const {
  platform::ProfileBatch batch;
  bool ok = platform::WriteProfileString(kCddbSection, "CDDBServer", Server);
  // The write stands left of `&& ok`, so it still runs after an earlier one failed; turned round,
  // the first failure would skip all later keys.
  ok = platform::WriteProfileInt(kCddbSection, "ServerPort", ServerPort) && ok;
  ok = platform::WriteProfileString(kCddbSection, "CGIScript", CgiScript) && ok;
  ok = platform::WriteProfileString(kCddbSection, "UserEmail", UserEmail) && ok;
  ok = platform::WriteProfileInt(kCddbSection, "UseProxy", UseProxy) && ok;
  ok = platform::WriteProfileString(kCddbSection, "ProxyServer", ProxyServer) && ok;
  return platform::WriteProfileInt(kCddbSection, "ProxyPort", ProxyPort) && ok;
}

void ConfigureCddbClient(CddbClient& client, const CddbSettings& settings) {
  client.CDDBSetOption(kCddbOptServer, settings.Server, 0);
  client.CDDBSetOption(kCddbOptCgiPath, settings.CgiScript, 0);
  client.CDDBSetOption(kCddbOptUserEmail, settings.UserEmail, 0);
  // The one option that comes from the program's resources and not from the settings.
  client.CDDBSetOption(kCddbOptClientName, resources::kCddbClientName, 0);
  client.CDDBSetOption(kCddbOptServerPort, {}, settings.ServerPort);
  client.CDDBSetOption(kCddbOptUseHttp, {}, 1);
  if (settings.UseProxy) {
    client.CDDBSetOption(kCddbOptUseProxy, {}, 1);
    client.CDDBSetOption(kCddbOptProxyServer, settings.ProxyServer, 0);
    client.CDDBSetOption(kCddbOptProxyPort, {}, settings.ProxyPort);
  } else {
    // The switch is also sent when it is off, so a client set up earlier with a proxy does not
    // keep it.
    client.CDDBSetOption(kCddbOptUseProxy, {}, 0);
  }
}

std::string FormatCddbServerRow(const CddbServerEntry& entry) {
  return entry.Server + ":  Port:" + std::to_string(entry.Port) + "   CGI:" + entry.CgiPath;
}

}  // namespace cd
