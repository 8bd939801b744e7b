#pragma once
// The CDDB calls of the CD-extraction library, spoken over the program's own HTTP client: options
// set by number, the query for a disc's table of contents (up to 5 matches), the entry of one match
// as "key=value" lines, and the server list. Each call is one HTTP request that ends within the
// client's timeout and is refused above the reply limit; the replies are outside input, parsed
// here, in UTF-8 or Latin-1.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace library {
class HttpClient;
}

struct CdToc;

namespace cd {

// Option numbers of CDDBSetOption.
enum CddbOption : int {
  kCddbOptServer = 0,
  kCddbOptProxyServer = 1,
  kCddbOptUseProxy = 2,  // number 1
  kCddbOptClientName = 3,
  kCddbOptUserEmail = 4,
  kCddbOptProxyPort = 5,
  kCddbOptCgiPath = 6,
  kCddbOptServerPort = 7,
  kCddbOptUseHttp = 8,  // number 1: commands go as HTTP requests to the CGI script (the only way spoken)
};

inline constexpr int kCddbOk = 1;
inline constexpr int kCddbNoEntry = 2;  // the server has no usable entry for the match
inline constexpr int kCddbFailed = 4;
inline constexpr int kCddbMaxMatches = 5;
inline constexpr int kCddbMaxServers = 15;
inline constexpr int kCddbLeadInFrames = 150;
inline constexpr int kCddbFramesPerSecond = 75;

// The table of contents a disc id is computed from: each track's start as a frame offset (its LBA
// plus the 150-frame lead-in) and the disc's length in whole seconds (the lead-out's offset / 75).
struct CddbDiscToc {
  std::vector<int> TrackOffsets;
  int LengthSeconds = 0;

  // From LBAs as a drive reports them (without the lead-in) and the lead-out's LBA.
  static CddbDiscToc FromLba(const std::vector<int>& trackStartLba, int leadOutLba);
  // From a drive's table of contents (its addresses already hold the lead-in); data tracks count.
  static CddbDiscToc FromCdToc(const CdToc& toc);
};

// A disc title text "artist / title" split once, at the first " / " (else at the first '/'), both
// parts trimmed of blanks: "A / B / C" is artist "A" and title "B / C". Without a separator the text
// names both, as CDDB has it.
std::pair<std::string, std::string> SplitCddbDiscTitle(std::string_view text);

// One match of a query. `Title` is the disc title text as CDDB holds it: "artist / title".
struct CddbMatch {
  std::string Category;
  std::string Artist;
  std::string Title;
  uint32_t DiscId = 0;
};

struct CddbQueryResult {
  int Capacity = kCddbMaxMatches;  // in: how many matches to keep (at most 5)
  int Count = 0;                   // out: matches kept; < 1 means none
  std::vector<CddbMatch> Matches;
};

struct CddbServerEntry {
  std::string Server;
  int Port = 0;
  std::string CgiPath;
};

class CddbClient {
 public:
  struct Options {
    unsigned TimeoutSeconds = 10;  // each request, from connecting to the last byte
    size_t MaxReplyBytes = 1u << 20;
  };
  CddbClient();
  explicit CddbClient(Options options);
  ~CddbClient();
  CddbClient(const CddbClient&) = delete;
  CddbClient& operator=(const CddbClient&) = delete;

  // Option 3 names our client; its version is the program's own.
  void CDDBSetOption(int option, const std::string& text, int number);
  // kCddbOk with the matches, kCddbFailed (GetErrorText says why) when the server could not be asked.
  int CDDBQuery(const CddbDiscToc& toc, CddbQueryResult& query);
  // kCddbOk with the match's entry as lines "DISCID=", "DTITLE=artist / title", "DYEAR=", "DGENRE=",
  // one "TTITLEn=" per track, "EXTD=", one "EXTTn=" per track; each ends with "\n". kCddbNoEntry
  // when the server has none, or one without its "# Revision" header or without any track title;
  // kCddbFailed when the server could not be asked.
  int CDDBGetDiskInfo(const CddbMatch& match, std::string& entry);
  // kCddbOk with up to `capacity` HTTP servers (at most 15).
  int CDDBGetServerList(std::vector<CddbServerEntry>& list, int capacity = kCddbMaxServers);
  const std::string& GetErrorText() const { return m_error; }

  static uint32_t CalcDiscId(const CddbDiscToc& toc);

 private:
  // Sends `command` to the CGI script and checks the reply's first line. kCddbOk with the lines
  // of the reply (the status line first, a list's terminating "." removed), else kCddbFailed.
  int Send(const std::string& command, std::vector<std::string>& lines);
  int Fail(std::string text);

  Options m_options;
  std::unique_ptr<library::HttpClient> m_http;  // made again when the proxy changes
  std::string m_server, m_cgiPath = "/~cddb/cddb.cgi", m_email, m_clientName;
  int m_port = 80;
  bool m_useProxy = false;
  std::string m_proxyServer;
  int m_proxyPort = 0;
  std::string m_error;
};

}  // namespace cd
