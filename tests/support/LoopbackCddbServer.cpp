/*
 * Plays a CDDB server on top of the loopback HTTP server: each request is routed to Handle, which
 * splits its "cmd" field into words and builds a text reply from the discs and sites the test has
 * set. Handle runs on the HTTP server's connection threads, so m_lock guards these lists against a
 * test that adds to them meanwhile. Hostile answers are looked up before the regular commands.
 */
#include "support/LoopbackCddbServer.h"

#include <cstdio>
#include <sstream>

namespace vxtest {
namespace {

// Eight lower-case digits, zero-padded: 0x1a2b gives "00001a2b". Handle compares ids as this text,
// so an id sent in upper case or unpadded finds no disc.
std::string Hex(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08x", id);
  return text;
}

HttpAnswer Reply(const std::string& body) { return HttpAnswer::Ok(body, "text/plain; charset=UTF-8"); }

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

// The closing "." line is left to Handle. A track whose list of title lines is empty gets no
// TTITLE but still its EXTT line.
std::string XmcdDisc::Entry() const {
  std::string e = "# xmcd\r\n#\r\n# Track frame offsets:\r\n";
  for (int offset : TrackOffsets) e += "#\t" + std::to_string(offset) + "\r\n";
  e += "#\r\n# Disc length: " + std::to_string(LengthSeconds) + " seconds\r\n#\r\n";
  e += "# Revision: 0\r\n# Submitted via: vexor-tests 1.0\r\n#\r\n";
  e += "DISCID=" + Hex(DiscId) + "\r\nDTITLE=" + DTitle + "\r\nDYEAR=" + Year + "\r\nDGENRE=" + Genre + "\r\n";
  for (size_t i = 0; i < TrackTitleLines.size(); ++i)
    for (const auto& line : TrackTitleLines[i]) e += "TTITLE" + std::to_string(i) + "=" + line + "\r\n";
  e += "EXTD=" + ExtendedData + "\r\n";
  for (size_t i = 0; i < TrackTitleLines.size(); ++i) e += "EXTT" + std::to_string(i) + "=\r\n";
  e += "PLAYORDER=\r\n";
  return e;
}

// m_http is also destroyed first, which joins its threads while the lock and lists that Handle
// uses still exist.
LoopbackCddbServer::LoopbackCddbServer(LoopbackLimits limits)
    : m_http([this](const HttpRequestRecord& r) { return Handle(r); }, limits) {}

void LoopbackCddbServer::AddDisc(XmcdDisc disc) {
  std::lock_guard guard(m_lock);
  m_discs.push_back(std::move(disc));
}

void LoopbackCddbServer::SetSites(std::vector<std::string> lines) {
  std::lock_guard guard(m_lock);
  m_sites = std::move(lines);
}

void LoopbackCddbServer::SetHostile(std::string commandPrefix, HttpAnswer answer) {
  std::lock_guard guard(m_lock);
  m_hostile.emplace_back(std::move(commandPrefix), std::move(answer));
}

// Needs no m_lock, since Requests() returns a copy. Requests refused with 404 count too, and one
// without "cmd" gives "".
std::vector<std::string> LoopbackCddbServer::Commands() const {
  std::vector<std::string> out;
  for (const auto& r : m_http.Requests()) out.push_back(FormValue(r.query, "cmd"));
  return out;
}

std::vector<std::string> LoopbackCddbServer::Hellos() const {
  std::vector<std::string> out;
  for (const auto& r : m_http.Requests()) out.push_back(FormValue(r.query, "hello"));
  return out;
}

HttpAnswer LoopbackCddbServer::Handle(const HttpRequestRecord& request) {
  std::lock_guard guard(m_lock);
  if (request.path != kPath) return HttpAnswer::Status(404);
  const std::string cmd = FormValue(request.query, "cmd");
  // The first entry added whose prefix matches wins, and an empty prefix matches every command.
  for (const auto& [prefix, answer] : m_hostile)
    if (cmd.rfind(prefix, 0) == 0) return answer;
  const auto words = Words(cmd);

  if (words.size() >= 3 && words[0] == "cddb" && words[1] == "query") {
    std::vector<const XmcdDisc*> found;
    for (const auto& d : m_discs)
      if (Hex(d.DiscId) == words[2]) found.push_back(&d);
    if (found.empty()) return Reply("202 No match for disc ID " + words[2] + ".\r\n");
    if (found.size() == 1)
      return Reply("200 " + found[0]->Category + " " + Hex(found[0]->DiscId) + " " + found[0]->DTitle + "\r\n");
    // Several matches make a list that needs the "." line as its end, while the single 200 reply
    // is one line without it.
    std::string body = "210 Found exact matches, list follows (until terminating `.')\r\n";
    for (const auto* d : found) body += d->Category + " " + Hex(d->DiscId) + " " + d->DTitle + "\r\n";
    return Reply(body + ".\r\n");
  }
  if (words.size() >= 4 && words[0] == "cddb" && words[1] == "read") {
    for (const auto& d : m_discs)
      if (d.Category == words[2] && Hex(d.DiscId) == words[3])
        return Reply("210 " + d.Category + " " + Hex(d.DiscId) + " CD database entry follows (until terminating `.')\r\n" +
                     d.Entry() + ".\r\n");
    return Reply("401 " + words[2] + " " + words[3] + " No such CD entry in database.\r\n");
  }
  if (words.size() == 1 && words[0] == "sites") {
    std::string body = "210 OK, site information follows (until terminating `.')\r\n";
    for (const auto& line : m_sites) body += line + "\r\n";
    return Reply(body + ".\r\n");
  }
  return Reply("500 Unrecognized command.\r\n");
}

}  // namespace vxtest
