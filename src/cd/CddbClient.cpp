/*
 * Asks a CDDB server over HTTP and parses what it answers. Each request checks its own input,
 * builds a command and passes it to Send, which checks the server settings, makes the HTTP client
 * if there is none, and splits the reply into lines. The caller then judges the status code and
 * parses those lines. The HTTP client is kept from one request to the next until a proxy option
 * changes. A failure leaves its text in m_error, where it stays until another one replaces it or
 * Send clears it.
 */
#include "cd/CddbClient.h"

#include <algorithm>
#include <cstdio>

#include "cd/CdReader.h"
#include "library/HttpClient.h"
#include "platform/Text.h"
#include "resources/Version.h"

namespace cd {
namespace {

constexpr int kMaxTracks = 99;
// Protocol level 6: texts in UTF-8. A server of an older level answers in Latin-1, which the HTTP
// client converts.
constexpr const char* kProtocolLevel = "6";
// How much of a server's line an error message quotes.
constexpr size_t kQuotedBytes = 120;

// Accepts 1 to 99 offsets that start at 0 or above and never fall, with a length beyond the second
// in which the last track starts. A last offset of 15000 is second 200, so the length must be at
// least 201.
bool ValidToc(const CddbDiscToc& toc) {
  if (toc.TrackOffsets.empty() || toc.TrackOffsets.size() > kMaxTracks) return false;
  int previous = 0;
  for (int offset : toc.TrackOffsets) {
    if (offset < previous) return false;
    previous = offset;
  }
  return toc.LengthSeconds > previous / kCddbFramesPerSecond;
}

// Pads with zeros to eight digits: 0x1234 becomes "00001234".
std::string Hex(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

// A CGI argument as CDDB sends it: blanks as '+', everything else but letters and digits escaped.
std::string FormText(std::string_view text) {
  std::string out;
  for (const std::string& word : platform::Split(text, ' ')) {
    if (!out.empty()) out += '+';
    // Escaped word by word, because escaping the joined text would also escape the '+' signs
    // between the words.
    out += library::HttpClient::Escape(word);
  }
  return out;
}

// A host name or address as it may stand in a URL: letters, digits, '.', '-', and an IPv6
// address in brackets.
bool ValidHost(std::string_view host) {
  if (host.empty()) return false;
  // The first character outside the address set must be the closing bracket at the very end:
  // "[::1]" passes, while "[::1]:80" fails because it ends in a digit.
  if (host.front() == '[')
    return host.back() == ']' && host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
  return host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
         std::string_view::npos;
}

// The set leaves out '?', '&' and '#', which would end or change the path in the URL that Send
// puts together.
bool ValidPath(std::string_view path) {
  return !path.empty() && path.front() == '/' &&
         path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._~-") ==
             std::string_view::npos;
}

// A server's text as an error message may quote it: control characters dropped, cut short.
std::string Quoted(std::string_view line) {
  std::string out;
  for (char c : line.substr(0, kQuotedBytes))
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  // The cut may fall inside a UTF-8 character, so the trailing continuation bytes go first and
  // then their lead byte. A final multi-byte character that happened to be whole goes with them.
  if (line.size() > kQuotedBytes) {
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    out += "...";
  }
  return out;
}

// Wants three digits followed by a blank, a '-' or the end of the line: "210 list" gives 210,
// "2100" and "<html>" give -1. The digits are checked first, so std::stoi cannot throw.
int StatusCode(const std::string& line) {
  if (line.size() < 3 || !std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return -1;
  return std::stoi(line.substr(0, 3));
}

// Codes whose answer is a list of lines ended by ".".
bool IsListCode(int code) { return code == 210 || code == 211 || code == 212 || code == 213; }

// "category discid disc title" of a query answer.
bool ParseMatchLine(std::string_view line, CddbMatch& match) {
  const size_t a = line.find(' ');
  if (a == 0 || a == std::string_view::npos) return false;
  // The title is optional: without a second blank the id runs to the end of the line and the title
  // stays empty.
  const size_t b = line.find(' ', a + 1);
  const std::string_view id = line.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1);
  if (id.empty() || id.size() > 8 || id.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
    return false;
  match.Category = std::string(line.substr(0, a));
  // The id was checked to be 1 to 8 hex digits, so the conversion cannot throw and the value fits
  // in 32 bits.
  match.DiscId = static_cast<uint32_t>(std::stoul(std::string(id), nullptr, 16));
  match.Title = b == std::string_view::npos ? std::string() : std::string(platform::TrimView(line.substr(b + 1), " \t"));
  match.Artist = SplitCddbDiscTitle(match.Title).first;
  return true;
}

// The index n of a "TTITLEn" or "EXTTn" key; -1 when `key` is not `prefix` and a track number.
int TrackIndex(std::string_view key, std::string_view prefix) {
  // At least one and at most two characters may follow the prefix, so "TTITLE" and "TTITLE100" are
  // both turned away before a number is parsed. This bound also limits how far an entry can make
  // the title lists grow.
  if (key.substr(0, prefix.size()) != prefix || key.size() == prefix.size() || key.size() > prefix.size() + 2)
    return -1;
  const auto n = platform::ParseInt(key.substr(prefix.size()));
  return n && *n >= 0 && *n < kMaxTracks ? static_cast<int>(*n) : -1;
}

}  // namespace

std::pair<std::string, std::string> SplitCddbDiscTitle(std::string_view text) {
  // The spaced separator is tried first so that a slash inside a name survives: "A/B / C" gives
  // "A/B" and "C", not "A" and "B / C".
  size_t at = text.find(" / ");
  size_t skip = 3;
  if (at == std::string_view::npos) {
    at = text.find('/');
    skip = 1;
  }
  if (at == std::string_view::npos) {
    std::string whole(platform::TrimView(text, " \t"));
    return {whole, whole};
  }
  return {std::string(platform::TrimView(text.substr(0, at), " \t")),
          std::string(platform::TrimView(text.substr(at + skip), " \t"))};
}

// Adds the lead-in to both the starts and the length: a track at LBA 0 gets offset 150, and a
// lead-out at LBA 14850 gives 15000 / 75 = 200 seconds.
CddbDiscToc CddbDiscToc::FromLba(const std::vector<int>& trackStartLba, int leadOutLba) {
  CddbDiscToc toc;
  for (int lba : trackStartLba) toc.TrackOffsets.push_back(lba + kCddbLeadInFrames);
  toc.LengthSeconds = (leadOutLba + kCddbLeadInFrames) / kCddbFramesPerSecond;
  return toc;
}

// Nothing is added to the addresses here. A table without tracks gives an empty result, which
// ValidToc later refuses.
CddbDiscToc CddbDiscToc::FromCdToc(const CdToc& toc) {
  CddbDiscToc out;
  if (toc.TrackCount() < 1) return out;
  for (int n = toc.firstTrack; n <= toc.lastTrack; ++n) out.TrackOffsets.push_back(toc.Track(n).lba);
  out.LengthSeconds = toc.LeadOut().lba / kCddbFramesPerSecond;
  return out;
}

CddbClient::CddbClient() : CddbClient(Options{}) {}

// No server is set at this point, so Send refuses every command until kCddbOptServer has named
// one.
CddbClient::CddbClient(Options options) : m_options(options), m_clientName(resources::kCddbClientName) {}

CddbClient::~CddbClient() = default;

// Returns the failure code so that a caller can store the text and leave in one statement.
int CddbClient::Fail(std::string text) {
  m_error = std::move(text);
  return kCddbFailed;
}

// Stores the values unchecked; Send checks them when they are used, so options may be set in any
// order.
void CddbClient::CDDBSetOption(int option, const std::string& text, int number) {
  switch (option) {
    case kCddbOptServer: m_server = text; break;
    case kCddbOptProxyServer: m_proxyServer = text; break;
    case kCddbOptUseProxy: m_useProxy = number == 1; break;
    case kCddbOptClientName: m_clientName = text; break;
    case kCddbOptUserEmail: m_email = text; break;
    case kCddbOptProxyPort: m_proxyPort = number; break;
    case kCddbOptCgiPath: m_cgiPath = text; break;
    case kCddbOptServerPort: m_port = number; break;
    default: return;  // option 8 included: every command goes over HTTP
  }
  // The proxy is fixed when the HTTP client is made, so dropping the client makes the next Send
  // build one with the new values. Server, port and path go into each URL and need no reset.
  if (option == kCddbOptProxyServer || option == kCddbOptUseProxy || option == kCddbOptProxyPort) m_http.reset();
}

// Packs a checksum, the playing time and the track count into 32 bits, or gives 0 for an invalid
// table. Offsets 150 and 15000 with length 400 start at seconds 2 and 200, whose digit sums add up
// to 4. The time is 400 - 2 = 398, or 0x18E, and there are 2 tracks, so the id is 04018e02.
uint32_t CddbClient::CalcDiscId(const CddbDiscToc& toc) {
  if (!ValidToc(toc)) return 0;
  auto digitSum = [](int n) {
    int s = 0;
    for (; n > 0; n /= 10) s += n % 10;
    return s;
  };
  int sum = 0;
  for (int offset : toc.TrackOffsets) sum += digitSum(offset / kCddbFramesPerSecond);
  const int seconds = toc.LengthSeconds - toc.TrackOffsets.front() / kCddbFramesPerSecond;
  return (static_cast<uint32_t>(sum % 0xFF) << 24) | (static_cast<uint32_t>(seconds & 0xFFFF) << 8) |
         static_cast<uint32_t>(toc.TrackOffsets.size());
}

int CddbClient::Send(const std::string& command, std::vector<std::string>& lines) {
  m_error.clear();
  lines.clear();
  // Server, path and port go into the URL unescaped, so they are checked before anything is sent.
  if (!ValidHost(m_server)) return Fail("The CDDB server name \"" + Quoted(m_server) + "\" is not a host name.");
  if (!ValidPath(m_cgiPath)) return Fail("The CDDB script path \"" + Quoted(m_cgiPath) + "\" is not a path.");
  if (m_port < 1 || m_port > 65535) return Fail("The CDDB server port " + std::to_string(m_port) + " is not valid.");
  if (!m_http) {
    library::HttpOptions http;
    // Connecting and the whole request share one limit, and a configured 0 counts as one second.
    http.connectTimeoutMs = http.totalTimeoutMs = static_cast<long>(std::max(1u, m_options.TimeoutSeconds)) * 1000;
    http.maxBodyBytes = m_options.MaxReplyBytes;
    // A proxy switched on without an address would make every lookup fail: it is used once named.
    if (m_useProxy && ValidHost(m_proxyServer) && m_proxyPort > 0 && m_proxyPort <= 65535)
      http.proxy = m_proxyServer + ":" + std::to_string(m_proxyPort);
    m_http = std::make_unique<library::HttpClient>(http);
  }
  // The hello names the user, the user's host, the client and its version, one word each.
  std::string user = m_email, host = "localhost";
  // Splits at the first '@': "a@b" gives user "a" and host "b". Without one the whole text is the
  // user and the host stays "localhost".
  if (size_t at = m_email.find('@'); at != std::string::npos) {
    user = m_email.substr(0, at);
    host = m_email.substr(at + 1);
  }
  // Blanks separate the words of the hello, so a blank or control character inside one becomes
  // '_': "My Player" is sent as "My_Player". An empty word gets the fallback, which keeps the
  // count and order of the words.
  auto word = [](std::string s, const char* fallback) {
    std::replace_if(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; }, '_');
    return s.empty() ? std::string(fallback) : s;
  };
  const std::string hello = word(user, "anonymous") + " " + word(host, "localhost") + " " +
                            word(m_clientName, resources::kCddbClientName) + " " + resources::kProgramVersionText;
  const std::string url = "http://" + m_server + ":" + std::to_string(m_port) + m_cgiPath + "?cmd=" +
                          FormText(command) + "&hello=" + FormText(hello) + "&proto=" + kProtocolLevel;
  m_http->ClearArguments();
  if (!m_http->SendRequest(url, library::HttpMethod::Get))
    return Fail("The CDDB server " + m_server + " could not be asked: " + m_http->GetErrorText());

  const std::string& body = m_http->GetReplyText();
  // A newline at the end of the body adds no empty line, because the loop stops once start reaches
  // the size.
  for (size_t start = 0; start < body.size();) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(start, end - start);
    // Lines may end in CR LF; with the CR left on, the lone "." that ends a list would not be
    // found below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  const int code = lines.empty() ? -1 : StatusCode(lines.front());
  if (code < 0) return Fail("The server " + m_server + " did not answer as a CDDB server.");
  // Other codes carry their whole answer in the status line, so no end mark is looked for.
  if (IsListCode(code)) {
    // A list ends with a line holding one "."; without it the answer was cut short.
    const auto dot = std::find(lines.begin() + 1, lines.end(), ".");
    if (dot == lines.end()) return Fail("The CDDB server " + m_server + " sent an answer that was cut short.");
    lines.erase(dot, lines.end());
  }
  return kCddbOk;
}

int CddbClient::CDDBQuery(const CddbDiscToc& toc, CddbQueryResult& query) {
  query.Count = 0;
  query.Matches.clear();
  if (!ValidToc(toc)) return Fail("The disc's table of contents is not valid.");
  // For offsets 150 and 15000 with length 400 the command is "cddb query 04018e02 2 150 15000
  // 400".
  std::string command = "cddb query " + Hex(CalcDiscId(toc)) + " " + std::to_string(toc.TrackOffsets.size());
  for (int offset : toc.TrackOffsets) command += " " + std::to_string(offset);
  command += " " + std::to_string(toc.LengthSeconds);
  std::vector<std::string> lines;
  if (Send(command, lines) != kCddbOk) return kCddbFailed;
  // Send succeeds only with a first line that holds a status code, so lines.front() exists here.
  const int code = StatusCode(lines.front());
  if (code == 202) return kCddbOk;  // no match
  // These views point into lines, which must stay unchanged until the matches have been parsed.
  std::vector<std::string_view> matchLines;
  // A single exact match stands on the status line itself, behind "200 ". The minimum covers a
  // bare "200", which leaves an empty text that ParseMatchLine refuses.
  if (code == 200)
    matchLines.push_back(std::string_view(lines.front()).substr(std::min<size_t>(4, lines.front().size())));
  else if (code == 210 || code == 211)  // exact or inexact matches
    matchLines.assign(lines.begin() + 1, lines.end());
  else
    return Fail("The CDDB server " + m_server + " refused the query: " + Quoted(lines.front()));
  const size_t capacity = static_cast<size_t>(std::clamp(query.Capacity, 0, kCddbMaxMatches));
  for (std::string_view line : matchLines) {
    if (query.Matches.size() >= capacity) break;
    CddbMatch match;
    if (!ParseMatchLine(line, match))
      return Fail("The CDDB server " + m_server + " sent a match that is not one: " + Quoted(line));
    query.Matches.push_back(std::move(match));
  }
  // Set last, so Count is still 0 when a malformed line fails the call halfway.
  query.Count = static_cast<int>(query.Matches.size());
  return kCddbOk;
}

int CddbClient::CDDBGetDiskInfo(const CddbMatch& match, std::string& entry) {
  entry.clear();
  // The category becomes one word of the command, so a blank or other stray character would change
  // what is asked.
  if (match.Category.empty() ||
      match.Category.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
    return Fail("The CDDB category \"" + Quoted(match.Category) + "\" is not valid.");
  std::vector<std::string> lines;
  if (Send("cddb read " + match.Category + " " + Hex(match.DiscId), lines) != kCddbOk) return kCddbFailed;
  const int code = StatusCode(lines.front());
  if (code == 401) {
    m_error = "The CDDB server " + m_server + " has no entry for this disc.";
    return kCddbNoEntry;
  }
  if (code != 210) return Fail("The CDDB server " + m_server + " refused the read: " + Quoted(lines.front()));

  // Values of repeated keys are joined in order: CDDB splits long values over several lines.
  bool revision = false;
  std::string discId, discTitle, year, genre, extended;
  std::vector<std::string> titles, extendedTracks;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    if (line.front() == '#') {
      // The rfind from position 0 is a test for the line's beginning, not a search.
      revision = revision || line.rfind("# Revision:", 0) == 0;
      continue;
    }
    // Only the first '=' separates, so a value may hold more of them.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view key = std::string_view(line).substr(0, eq);
    const std::string_view value = std::string_view(line).substr(eq + 1);
    if (key == "DISCID") {
      // Takes the first non-empty value only; repeated lines of the other keys are joined.
      if (discId.empty()) discId = value;
    } else if (key == "DTITLE") {
      discTitle += value;
    } else if (key == "DYEAR") {
      year += value;
    } else if (key == "DGENRE") {
      genre += value;
    } else if (key == "EXTD") {
      extended += value;
    } else if (int n = TrackIndex(key, "TTITLE"); n >= 0) {
      // Grows the list to hold index n, so keys may come in any order: "TTITLE2" arriving first
      // makes three entries, two of them empty.
      if (titles.size() <= static_cast<size_t>(n)) titles.resize(static_cast<size_t>(n) + 1);
      titles[static_cast<size_t>(n)] += value;
    } else if (int e = TrackIndex(key, "EXTT"); e >= 0) {
      if (extendedTracks.size() <= static_cast<size_t>(e)) extendedTracks.resize(static_cast<size_t>(e) + 1);
      extendedTracks[static_cast<size_t>(e)] += value;
    }
  }
  // A title of nothing but blanks does not count as one.
  const bool anyTitle = std::any_of(titles.begin(), titles.end(),
                                    [](const std::string& t) { return !platform::TrimView(t, " \t").empty(); });
  if (!revision || !anyTitle) {
    m_error = "The CDDB entry of this disc names no tracks.";
    return kCddbNoEntry;
  }
  // The entry is written anew in a fixed order with each key once, whatever order and splitting
  // the server used.
  entry = "DISCID=" + discId + "\nDTITLE=" + discTitle + "\nDYEAR=" + year + "\nDGENRE=" + genre + "\n";
  for (size_t i = 0; i < titles.size(); ++i) entry += "TTITLE" + std::to_string(i) + "=" + titles[i] + "\n";
  entry += "EXTD=" + extended + "\n";
  // Makes one extended text per title: missing ones become empty, and those beyond the last title
  // are dropped.
  extendedTracks.resize(titles.size());
  for (size_t i = 0; i < extendedTracks.size(); ++i)
    entry += "EXTT" + std::to_string(i) + "=" + extendedTracks[i] + "\n";
  entry += "PLAYORDER=\n";
  return kCddbOk;
}

int CddbClient::CDDBGetServerList(std::vector<CddbServerEntry>& list, int capacity) {
  list.clear();
  std::vector<std::string> lines;
  if (Send("sites", lines) != kCddbOk) return kCddbFailed;
  if (StatusCode(lines.front()) != 210)
    return Fail("The CDDB server " + m_server + " sent no server list: " + Quoted(lines.front()));
  capacity = std::clamp(capacity, 0, kCddbMaxServers);
  // "host protocol port path latitude longitude description"; the lookups talk HTTP to a CGI
  // script, so a site of the raw protocol has no script to select.
  for (size_t i = 1; i < lines.size() && static_cast<int>(list.size()) < capacity; ++i) {
    const auto words = platform::Split(lines[i], ' ');
    // A row that does not fit is skipped and the rest are still used, unlike a query, where one
    // malformed match fails the call. A usable row starts like "host http 80 /path".
    if (words.size() < 4 || words[1] != "http" || !ValidHost(words[0]) || !ValidPath(words[3])) continue;
    const auto port = platform::ParseInt(words[2]);
    if (!port || *port < 1 || *port > 65535) continue;
    list.push_back({words[0], static_cast<int>(*port), words[3]});
  }
  return kCddbOk;
}

}  // namespace cd
