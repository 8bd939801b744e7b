#pragma once
// A small HTTP server on 127.0.0.1 for tests of the web clients. It binds a free port, serves
// scripted answers on threads of its own and records every request. It stops by itself after a
// given number of requests or at a deadline, whichever comes first, so a client that misbehaves can
// never hang a test. Hostile behaviours: close at once, accept and never answer, drip slowly, a body
// cut short, an oversized or a binary body, a redirect loop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vxtest {

struct HttpRequestRecord {
  std::string method;   // "GET", "POST"
  std::string target;   // path with its query, as sent ("/a/b?x=1")
  std::string path;     // the target without its query
  std::string query;    // after '?', still encoded
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string body;

  // The value of the first header of that name (without regard to case), "" when absent.
  std::string Header(const std::string& name) const;
};

// Decodes %XX and '+' (form encoding).
std::string FormDecode(const std::string& text);
// The decoded fields of a form-encoded body or query, in order.
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& text);
// The first field of that name, "" when absent.
std::string FormValue(const std::string& text, const std::string& name);

struct HttpAnswer {
  enum class Kind {
    Answer,       // status line, headers, body
    CloseAtOnce,  // the connection is closed without a byte
    NeverAnswer,  // the request is read and the connection held open, silent, until the server stops
    Drip,         // the answer is written `dripBytes` at a time, one piece per `dripInterval`
  };
  Kind kind = Kind::Answer;
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Content-Length sent: -1 for the body's own length; a larger value cuts the body short;
  // kNoLength sends none and closes the connection to end the body.
  static constexpr long long kNoLength = -2;
  long long declaredLength = -1;
  size_t dripBytes = 1;
  std::chrono::milliseconds dripInterval{20};

  static HttpAnswer Ok(std::string body, std::string contentType = "text/plain");
  static HttpAnswer Status(int status, std::string body = {});
  static HttpAnswer Redirect(const std::string& location, int status = 302);
  static HttpAnswer CloseAtOnce();
  static HttpAnswer NeverAnswer();
  static HttpAnswer Drip(std::string body, std::chrono::milliseconds interval, size_t bytes = 1);
  // Declares `declared` bytes, sends `body` (shorter) and closes.
  static HttpAnswer CutShort(std::string body, long long declared);
};

// When a server stops by itself: after this many requests or at this time after its start.
struct LoopbackLimits {
  int maxRequests = 64;
  std::chrono::milliseconds deadline{30000};
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpAnswer(const HttpRequestRecord&)>;
  using Limits = LoopbackLimits;

  // Starts serving at once; Ok() tells whether the port could be bound.
  explicit LoopbackHttpServer(Handler handler, Limits limits = {});
  // Answers in turn; the last answer repeats.
  explicit LoopbackHttpServer(std::vector<HttpAnswer> script, Limits limits = {});
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool Ok() const { return m_listen >= 0; }
  uint16_t Port() const { return m_port; }
  // "http://127.0.0.1:<port>" + path
  std::string Url(const std::string& path = "/") const;
  std::vector<HttpRequestRecord> Requests() const;
  size_t RequestCount() const;
  // Waits until `count` requests arrived or `timeout` passed; true when they did.
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;
  // Stops accepting, closes every connection and joins the threads. Safe to call twice.
  void Stop();

  // A port on 127.0.0.1 that nothing listens on (bound, then closed).
  static uint16_t ClosedPort();

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool Running() const;
  bool WaitReadable(int fd) const;
  bool SendAll(int fd, const char* data, size_t size) const;
  void Answer(int fd, const HttpAnswer& answer, bool keepAlive);

  Handler m_handler;
  Limits m_limits;
  std::chrono::steady_clock::time_point m_end;
  int m_listen = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_served{0};
  std::thread m_acceptThread;
  mutable std::mutex m_lock;
  mutable std::condition_variable m_arrived;
  std::vector<HttpRequestRecord> m_requests;
  std::vector<std::thread> m_connectionThreads;
  std::vector<int> m_connections;
};

}  // namespace vxtest
