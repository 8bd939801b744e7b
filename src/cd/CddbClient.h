#pragma once
// The CDDB calls of the CD-extraction library, over libcddb: options set by number, the query for a
// disc's table of contents (up to 5 matches), the entry of one match as "key=value" lines, and the
// server list. Every call blocks for at most the client's timeout per network read; replies are
// outside input and every text taken from them is bounded by libcddb's parser and ours.
#include <cstdint>
#include <string>
#include <vector>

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
  kCddbOptUseHttp = 8,  // number 1: commands go as HTTP requests to the CGI script
};

inline constexpr int kCddbOk = 1;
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
    unsigned TimeoutSeconds = 10;
    // libcddb's cache of entries in the per-user cache folder; tests turn it off.
    bool UseCache = true;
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
  // one "TTITLEn=" per track, "EXTD=", one "EXTTn=" per track; each ends with "\n".
  int CDDBGetDiskInfo(const CddbMatch& match, std::string& entry);
  // kCddbOk with up to `capacity` HTTP servers (at most 15).
  int CDDBGetServerList(std::vector<CddbServerEntry>& list, int capacity = kCddbMaxServers);
  const std::string& GetErrorText() const { return m_error; }

  static uint32_t CalcDiscId(const CddbDiscToc& toc);

 private:
  void Fail(const char* fallback);

  void* m_conn = nullptr;  // cddb_conn_t*
  bool m_useProxy = false;
  std::string m_error;
};

}  // namespace cd
