#pragma once
// A CDDB server over HTTP on 127.0.0.1 for tests of the CDDB client and lookups: it answers
// "cddb query" (200 one match, 210 several, 202 none), "cddb read" with xmcd entries and "sites",
// from discs the test adds. Any command may be given a hostile answer instead.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/LoopbackHttpServer.h"

namespace vxtest {

// A disc entry as xmcd text, with the "# Revision:" and "# Submitted via:" header lines of a real
// entry (the client takes no entry without its revision).
struct XmcdDisc {
  std::string Category = "rock";
  uint32_t DiscId = 0;
  std::vector<int> TrackOffsets;  // frames, lead-in included
  int LengthSeconds = 0;
  std::string DTitle;  // "artist / title"
  std::string Year;
  std::string Genre;
  // Each track's TTITLE lines as written: several lines for one track split a long title.
  std::vector<std::vector<std::string>> TrackTitleLines;
  std::string ExtendedData;

  std::string Entry() const;
};

class LoopbackCddbServer {
 public:
  explicit LoopbackCddbServer(LoopbackLimits limits = {});

  bool Ok() const { return m_http.Ok(); }
  uint16_t Port() const { return m_http.Port(); }
  static constexpr const char* kHost = "127.0.0.1";
  static constexpr const char* kPath = "/~cddb/cddb.cgi";

  void AddDisc(XmcdDisc disc);
  // Lines of the "sites" answer: "<host> <protocol> <port> <path> <latitude> <longitude> <text>".
  void SetSites(std::vector<std::string> lines);
  // An answer of the test's choosing for commands that begin with `commandPrefix` ("cddb read").
  void SetHostile(std::string commandPrefix, HttpAnswer answer);

  // The decoded "cmd" of every request, and its "hello".
  std::vector<std::string> Commands() const;
  std::vector<std::string> Hellos() const;
  const LoopbackHttpServer& Http() const { return m_http; }

 private:
  HttpAnswer Handle(const HttpRequestRecord& request);

  mutable std::mutex m_lock;
  std::vector<XmcdDisc> m_discs;
  std::vector<std::string> m_sites;
  std::vector<std::pair<std::string, HttpAnswer>> m_hostile;
  LoopbackHttpServer m_http;  // last: its thread starts after the members above exist
};

}  // namespace vxtest
