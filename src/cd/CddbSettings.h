#pragma once
// The CDDB settings of the profile section "CDDB", with the defaults of the preferences page, of
// the ripper's lookup and of the library reader's lookup, and the order in which the lookups hand
// them to the CDDB client.
#include <string>
#include <vector>

namespace cd {

class CddbClient;
struct CddbServerEntry;

inline constexpr const char* kCddbSection = "CDDB";
inline constexpr const char* kDefaultCddbServer = "gnudb.gnudb.org";
inline constexpr int kDefaultCddbPort = 80;
inline constexpr const char* kDefaultCddbCgiScript = "/~cddb/cddb.cgi";
// CDDB sends the address in every request's hello over clear HTTP: a neutral one by default.
inline constexpr const char* kDefaultCddbEmail = "anonymous@example.org";
inline constexpr const char* kDefaultLibraryCddbEmail = "library@example.org";

enum class CddbDefaults { Page, Ripper, Library };

struct CddbSettings {
  std::string Server;      // "CDDBServer"
  int ServerPort = 80;     // "ServerPort"
  std::string CgiScript;   // "CGIScript"
  std::string UserEmail;   // "UserEmail"
  int UseProxy = 0;        // "UseProxy"
  std::string ProxyServer; // "ProxyServer"
  int ProxyPort = 0;       // "ProxyPort"

  static CddbSettings Defaults(CddbDefaults which);
  // The seven values as stored, each missing one at the given defaults.
  static CddbSettings Load(CddbDefaults which);
  // The page's OK: all seven values.
  bool Save() const;
};

// Hands the settings to the client in the lookups' order: server, CGI path, e-mail, client name,
// port, HTTP; then, with "UseProxy" on, use proxy, proxy server, proxy port.
void ConfigureCddbClient(CddbClient& client, const CddbSettings& settings);

// A row of the server list dialog: "%s:  Port:%d   CGI:%s".
std::string FormatCddbServerRow(const CddbServerEntry& entry);

}  // namespace cd
