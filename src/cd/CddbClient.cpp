#include "cd/CddbClient.h"

#include <cddb/cddb.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "cd/CdReader.h"
#include "platform/Paths.h"
#include "resources/Version.h"

namespace cd {
namespace {

constexpr int kMaxTracks = 99;

cddb_conn_t* Conn(void* p) { return static_cast<cddb_conn_t*>(p); }

struct DiscDeleter {
  void operator()(cddb_disc_t* d) const { cddb_disc_destroy(d); }
};
using DiscPtr = std::unique_ptr<cddb_disc_t, DiscDeleter>;

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// A line ends every value, so a line end inside one would start a key of the server's choosing.
std::string OneLine(std::string s) {
  std::replace_if(s.begin(), s.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return s;
}

std::string JoinDiscTitle(const std::string& artist, const std::string& title) {
  return artist.empty() ? title : artist + " / " + title;
}

bool ValidToc(const CddbDiscToc& toc) {
  if (toc.TrackOffsets.empty() || toc.TrackOffsets.size() > kMaxTracks) return false;
  int previous = 0;
  for (int offset : toc.TrackOffsets) {
    if (offset < previous) return false;
    previous = offset;
  }
  return toc.LengthSeconds > previous / kCddbFramesPerSecond;
}

DiscPtr MakeDisc(const CddbDiscToc& toc) {
  DiscPtr disc(cddb_disc_new());
  if (!disc) return disc;
  for (int offset : toc.TrackOffsets) {
    cddb_track_t* track = cddb_track_new();
    if (!track) return DiscPtr();
    cddb_track_set_frame_offset(track, offset);
    cddb_disc_add_track(disc.get(), track);
  }
  cddb_disc_set_length(disc.get(), static_cast<unsigned>(toc.LengthSeconds));
  cddb_disc_calc_discid(disc.get());
  return disc;
}

void SilentLog(cddb_log_level_t, const char*) {}

// libcddb writes to its socket without MSG_NOSIGNAL: a server that closes the connection would end
// the whole program with SIGPIPE. While a call runs, the signal is blocked on this thread and one
// it raised is taken back before the old mask returns (EPIPE then fails the call as it should).
class SigPipeGuard {
 public:
  SigPipeGuard() {
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
  }
  ~SigPipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (!m_wasPending && sigismember(&pending, SIGPIPE) == 1) {
      const timespec zero{0, 0};
      sigtimedwait(&m_pipe, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
  }
  SigPipeGuard(const SigPipeGuard&) = delete;
  SigPipeGuard& operator=(const SigPipeGuard&) = delete;

 private:
  sigset_t m_pipe{};
  sigset_t m_old{};
  bool m_wasPending = false;
};

}  // namespace

CddbDiscToc CddbDiscToc::FromLba(const std::vector<int>& trackStartLba, int leadOutLba) {
  CddbDiscToc toc;
  for (int lba : trackStartLba) toc.TrackOffsets.push_back(lba + kCddbLeadInFrames);
  toc.LengthSeconds = (leadOutLba + kCddbLeadInFrames) / kCddbFramesPerSecond;
  return toc;
}

CddbDiscToc CddbDiscToc::FromCdToc(const CdToc& toc) {
  CddbDiscToc out;
  if (toc.TrackCount() < 1) return out;
  for (int n = toc.firstTrack; n <= toc.lastTrack; ++n) out.TrackOffsets.push_back(toc.Track(n).lba);
  out.LengthSeconds = toc.LeadOut().lba / kCddbFramesPerSecond;
  return out;
}

CddbClient::CddbClient() : CddbClient(Options{}) {}

CddbClient::CddbClient(Options options) {
  static std::once_flag once;
  // libcddb prints its own errors to stderr; callers report them with GetErrorText instead.
  std::call_once(once, [] { cddb_log_set_handler(SilentLog); });
  cddb_conn_t* c = cddb_new();
  m_conn = c;
  if (!c) return;
  cddb_set_charset(c, "UTF-8");
  cddb_set_timeout(c, std::max(1u, options.TimeoutSeconds));
  cddb_set_client(c, resources::kCddbClientName, resources::kProgramVersionText);
  const auto cacheDir = platform::UserCacheFolder() / "cddb";
  if (options.UseCache && platform::CreatePrivateFolders(cacheDir)) {
    cddb_cache_set_dir(c, cacheDir.c_str());
    cddb_cache_enable(c);
  } else {
    cddb_cache_disable(c);
  }
}

CddbClient::~CddbClient() {
  if (m_conn) cddb_destroy(Conn(m_conn));
}

void CddbClient::Fail(const char* fallback) {
  m_error = m_conn ? Text(cddb_error_str(cddb_errno(Conn(m_conn)))) : std::string();
  if (m_error.empty()) m_error = fallback;
}

void CddbClient::CDDBSetOption(int option, const std::string& text, int number) {
  cddb_conn_t* c = Conn(m_conn);
  if (!c) return;
  switch (option) {
    case kCddbOptServer: cddb_set_server_name(c, text.c_str()); break;
    case kCddbOptProxyServer: cddb_set_http_proxy_server_name(c, text.c_str()); break;
    case kCddbOptUseProxy: m_useProxy = number == 1; break;
    case kCddbOptClientName: cddb_set_client(c, text.c_str(), resources::kProgramVersionText); break;
    case kCddbOptUserEmail: cddb_set_email_address(c, text.c_str()); break;
    case kCddbOptProxyPort: cddb_set_http_proxy_server_port(c, number); break;
    case kCddbOptCgiPath: cddb_set_http_path_query(c, text.c_str()); break;
    case kCddbOptServerPort: cddb_set_server_port(c, number); break;
    case kCddbOptUseHttp:
      if (number == 1)
        cddb_http_enable(c);
      else
        cddb_http_disable(c);
      break;
    default: return;
  }
  // A proxy without an address would make every lookup fail: it is used only once it has one.
  const char* proxy = cddb_get_http_proxy_server_name(c);
  if (m_useProxy && proxy && *proxy)
    cddb_http_proxy_enable(c);
  else
    cddb_http_proxy_disable(c);
}

uint32_t CddbClient::CalcDiscId(const CddbDiscToc& toc) {
  if (!ValidToc(toc)) return 0;
  DiscPtr disc = MakeDisc(toc);
  return disc ? cddb_disc_get_discid(disc.get()) : 0;
}

int CddbClient::CDDBQuery(const CddbDiscToc& toc, CddbQueryResult& query) {
  m_error.clear();
  query.Count = 0;
  query.Matches.clear();
  if (!ValidToc(toc)) {
    m_error = "The disc's table of contents is not valid.";
    return kCddbFailed;
  }
  DiscPtr disc = MakeDisc(toc);
  if (!m_conn || !disc) {
    Fail("Out of memory.");
    return kCddbFailed;
  }
  SigPipeGuard guard;
  int found = cddb_query(Conn(m_conn), disc.get());
  if (found < 0) {
    Fail("The CDDB query failed.");
    return kCddbFailed;
  }
  const int capacity = std::clamp(query.Capacity, 0, kCddbMaxMatches);
  for (int i = 0; i < found && i < capacity; ++i) {
    if (i > 0 && !cddb_query_next(Conn(m_conn), disc.get())) break;
    CddbMatch match;
    match.Category = Text(cddb_disc_get_category_str(disc.get()));
    match.Artist = Text(cddb_disc_get_artist(disc.get()));
    match.Title = JoinDiscTitle(match.Artist, Text(cddb_disc_get_title(disc.get())));
    match.DiscId = cddb_disc_get_discid(disc.get());
    query.Matches.push_back(std::move(match));
  }
  query.Count = static_cast<int>(query.Matches.size());
  return kCddbOk;
}

int CddbClient::CDDBGetDiskInfo(const CddbMatch& match, std::string& entry) {
  m_error.clear();
  entry.clear();
  DiscPtr disc(cddb_disc_new());
  if (!m_conn || !disc) {
    Fail("Out of memory.");
    return kCddbFailed;
  }
  cddb_disc_set_category_str(disc.get(), match.Category.c_str());
  cddb_disc_set_discid(disc.get(), match.DiscId);
  SigPipeGuard guard;
  if (!cddb_read(Conn(m_conn), disc.get())) {
    Fail("The CDDB entry could not be read.");
    return kCddbFailed;
  }
  const int tracks = cddb_disc_get_track_count(disc.get());
  // An entry cut short before its track list names nothing; it is not taken for an answer.
  if (tracks < 1) {
    m_error = "The CDDB entry is incomplete.";
    return kCddbFailed;
  }
  char id[16];
  std::snprintf(id, sizeof(id), "%08x", cddb_disc_get_discid(disc.get()));
  const std::string artist = Text(cddb_disc_get_artist(disc.get()));
  const unsigned year = cddb_disc_get_year(disc.get());
  entry = std::string("DISCID=") + id + "\n";
  entry += "DTITLE=" + OneLine(JoinDiscTitle(artist, Text(cddb_disc_get_title(disc.get())))) + "\n";
  entry += "DYEAR=" + (year ? std::to_string(year) : std::string()) + "\n";
  entry += "DGENRE=" + OneLine(Text(cddb_disc_get_genre(disc.get()))) + "\n";
  std::string extended;
  for (int i = 0; i < tracks; ++i) {
    cddb_track_t* track = cddb_disc_get_track(disc.get(), i);
    std::string title = Text(track ? cddb_track_get_title(track) : nullptr);
    // A track of its own artist (a compilation) keeps the "artist / title" form of its entry.
    std::string trackArtist = Text(track ? cddb_track_get_artist(track) : nullptr);
    if (!trackArtist.empty() && trackArtist != artist) title = trackArtist + " / " + title;
    entry += "TTITLE" + std::to_string(i) + "=" + OneLine(title) + "\n";
    extended += "EXTT" + std::to_string(i) + "=" + OneLine(Text(track ? cddb_track_get_ext_data(track) : nullptr)) +
                "\n";
  }
  entry += "EXTD=" + OneLine(Text(cddb_disc_get_ext_data(disc.get()))) + "\n";
  entry += extended;
  entry += "PLAYORDER=\n";
  return kCddbOk;
}

int CddbClient::CDDBGetServerList(std::vector<CddbServerEntry>& list, int capacity) {
  m_error.clear();
  list.clear();
  SigPipeGuard guard;
  if (!m_conn || !cddb_sites(Conn(m_conn))) {
    Fail("The server list could not be read.");
    return kCddbFailed;
  }
  capacity = std::clamp(capacity, 0, kCddbMaxServers);
  for (const cddb_site_t* site = cddb_first_site(Conn(m_conn));
       site && static_cast<int>(list.size()) < capacity; site = cddb_next_site(Conn(m_conn))) {
    // The lookups talk HTTP to a CGI script; a site of the raw protocol has no script to select.
    if (cddb_site_get_protocol(site) != PROTO_HTTP) continue;
    CddbServerEntry e;
    const char* address = nullptr;
    unsigned int port = 0;
    const char* path = nullptr;
    cddb_site_get_address(site, &address, &port);
    cddb_site_get_query_path(site, &path);
    e.Server = Text(address);
    e.Port = static_cast<int>(port);
    e.CgiPath = Text(path);
    list.push_back(std::move(e));
  }
  return kCddbOk;
}

}  // namespace cd
