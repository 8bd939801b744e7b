/*
 * Serves HTTP/1.1 on a loopback port with plain sockets and threads. The accept thread starts one
 * thread per connection, which reads a request, asks the handler for an answer, records the
 * request, wakes waiting tests and writes the answer, then repeats while the connection is kept
 * alive. m_lock guards the recorded requests, the open descriptors and the thread list. Waits on
 * sockets are cut into short polls so that threads notice a stop or the deadline.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Text.h"

namespace vxtest {
namespace {

// Serve gives up on a connection that has buffered more than this without the blank line that ends
// the head.
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;
// Bounds how long a waiting thread takes to see that Running() has turned false.
constexpr int kPollMs = 20;

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

std::string HttpRequestRecord::Header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (platform::EqualsNoCase(key, name)) return value;
  return {};
}

// A '%' without two hex digits after it is kept as it stands. "a%2Bb" gives "a+b": 2 * 16 + 11 is
// 43, the code of '+', and skipping both digits keeps the result from being decoded again.
std::string FormDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && platform::HexDigit(text[i + 1]) >= 0 &&
               platform::HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(platform::HexDigit(text[i + 1]) * 16 + platform::HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits before decoding, so an encoded '&' or '=' stays inside its field. Only the first '='
// divides name from value. Empty pieces are kept: "a=1&&b" gives a with "1", an empty name with an
// empty value, and b with "".
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t amp = text.find('&', start);
    std::string field = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = field.find('=');
    if (eq == std::string::npos)
      fields.emplace_back(FormDecode(field), std::string());
    else
      fields.emplace_back(FormDecode(field.substr(0, eq)), FormDecode(field.substr(eq + 1)));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return fields;
}

std::string FormValue(const std::string& text, const std::string& name) {
  for (const auto& [key, value] : ParseForm(text))
    if (key == name) return value;
  return {};
}

HttpAnswer HttpAnswer::Ok(std::string body, std::string contentType) {
  HttpAnswer a;
  a.body = std::move(body);
  a.headers.emplace_back("Content-Type", std::move(contentType));
  return a;
}

HttpAnswer HttpAnswer::Status(int status, std::string body) {
  HttpAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

HttpAnswer HttpAnswer::Redirect(const std::string& location, int status) {
  HttpAnswer a;
  a.status = status;
  a.headers.emplace_back("Location", location);
  return a;
}

HttpAnswer HttpAnswer::CloseAtOnce() {
  HttpAnswer a;
  a.kind = Kind::CloseAtOnce;
  return a;
}

HttpAnswer HttpAnswer::NeverAnswer() {
  HttpAnswer a;
  a.kind = Kind::NeverAnswer;
  return a;
}

HttpAnswer HttpAnswer::Drip(std::string body, std::chrono::milliseconds interval, size_t bytes) {
  HttpAnswer a;
  a.kind = Kind::Drip;
  a.body = std::move(body);
  a.dripInterval = interval;
  // A piece of zero bytes would keep the loop in Answer from ever moving forward.
  a.dripBytes = std::max<size_t>(bytes, 1);
  return a;
}

HttpAnswer HttpAnswer::CutShort(std::string body, long long declared) {
  HttpAnswer a;
  a.body = std::move(body);
  a.declaredLength = declared;
  return a;
}

// The counter sits behind a shared_ptr because std::function needs a copyable callable and an
// atomic cannot be copied. It is shared by all connections, so the script advances per request:
// with three answers the fifth request has at = 4 and gets script[2].
LoopbackHttpServer::LoopbackHttpServer(std::vector<HttpAnswer> script, Limits limits)
    : LoopbackHttpServer(
          [script = std::move(script), next = std::make_shared<std::atomic<size_t>>(0)](const HttpRequestRecord&) {
            if (script.empty()) return HttpAnswer::Status(404);
            size_t at = next->fetch_add(1);
            return script[std::min(at, script.size() - 1)];
          },
          limits) {}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, Limits limits)
    : m_handler(std::move(handler)), m_limits(limits), m_end(std::chrono::steady_clock::now() + limits.deadline) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, and getsockname below reads back which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return;
  }
  // Set only once the socket listens, so after a failure Ok() stays false and no thread runs. It
  // must precede the thread start because AcceptLoop reads it.
  m_listen = fd;
  m_port = ntohs(address.sin_port);
  m_acceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() { Stop(); }

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<HttpRequestRecord> LoopbackHttpServer::Requests() const {
  std::lock_guard guard(m_lock);
  return m_requests;
}

size_t LoopbackHttpServer::RequestCount() const {
  std::lock_guard guard(m_lock);
  return m_requests.size();
}

// Counts recorded requests. Serve records one before sending its answer, so the wait may end
// before the client has its reply.
bool LoopbackHttpServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock guard(m_lock);
  return m_arrived.wait_for(guard, timeout, [&] { return m_requests.size() >= count; });
}

bool LoopbackHttpServer::Running() const {
  return !m_stop.load() && std::chrono::steady_clock::now() < m_end;
}

void LoopbackHttpServer::Stop() {
  m_stop = true;
  // The accept thread goes first, so that no connection or thread can be added after the lists are
  // handled below.
  if (m_acceptThread.joinable()) m_acceptThread.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(m_lock);
    // Wakes connection threads blocked on their sockets; each closes its own descriptor.
    for (int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
    threads.swap(m_connectionThreads);
  }
  // Joined outside the lock, because each Serve takes m_lock at its end to remove its descriptor
  // and would otherwise deadlock with this join.
  for (auto& t : threads) t.join();
  if (m_listen >= 0) {
    ::close(m_listen);
    m_listen = -1;
  }
}

uint16_t LoopbackHttpServer::ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  uint16_t port = 9;  // discard: nothing listens there on a test machine
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

void LoopbackHttpServer::AcceptLoop() {
  // m_served counts requests, not connections, so one kept-alive connection can use up the limit
  // alone.
  while (Running() && m_served.load() < m_limits.maxRequests) {
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard guard(m_lock);
    // Entered under the lock before its thread starts, so the removal at the end of Serve always
    // finds the entry.
    m_connections.push_back(fd);
    m_connectionThreads.emplace_back([this, fd] { Serve(fd); });
  }
}

// True also when the peer has closed or the socket has failed, since poll reports these as events;
// the recv that follows then tells. False means the server is stopping, its deadline has passed or
// poll failed.
bool LoopbackHttpServer::WaitReadable(int fd) const {
  while (Running()) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, kPollMs);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
  return false;
}

bool LoopbackHttpServer::SendAll(int fd, const char* data, size_t size) const {
  while (size > 0) {
    if (!Running()) return false;
    // MSG_DONTWAIT keeps a client that does not read from blocking this thread past a stop, and
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, kPollMs);
    } else {
      return false;
    }
  }
  return true;
}

void LoopbackHttpServer::Answer(int fd, const HttpAnswer& answer, bool keepAlive) {
  switch (answer.kind) {
    case HttpAnswer::Kind::CloseAtOnce: return;
    case HttpAnswer::Kind::NeverAnswer:
      // Silent until the server stops or the client gives up and closes.
      while (WaitReadable(fd)) {
        char c;
        if (::recv(fd, &c, 1, 0) <= 0) return;
      }
      return;
    case HttpAnswer::Kind::Answer:
    case HttpAnswer::Kind::Drip: break;
  }
  long long length = answer.declaredLength >= 0 ? answer.declaredLength : static_cast<long long>(answer.body.size());
  std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + ReasonPhrase(answer.status) + "\r\n";
  for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
  // A 5-byte body with declaredLength 100 is announced as 100, and with -1 as 5.
  if (answer.declaredLength != HttpAnswer::kNoLength) head += "Content-Length: " + std::to_string(length) + "\r\n";
  head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  std::string all = head + answer.body;
  if (answer.kind == HttpAnswer::Kind::Answer) {
    SendAll(fd, all.data(), all.size());
    return;
  }
  // The head is dripped as well as the body. Ten bytes in pieces of 3 go out as 3, 3, 3 and 1.
  for (size_t at = 0; at < all.size() && Running(); at += answer.dripBytes) {
    if (!SendAll(fd, all.data() + at, std::min(answer.dripBytes, all.size() - at))) return;
    std::this_thread::sleep_for(answer.dripInterval);
  }
}

void LoopbackHttpServer::Serve(int fd) {
  // Lives across requests: bytes that arrive beyond one request stay here as the start of the
  // next, which is why the loop below searches before it reads.
  std::string buffer;
  char chunk[16384];
  auto readMore = [&]() {
    if (!WaitReadable(fd)) return false;
    ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
  };
  bool open = true;
  while (open && Running()) {
    size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHeadBytes || !readMore()) {
        open = false;
        break;
      }
    }
    if (!open) break;

    HttpRequestRecord request;
    std::string head = buffer.substr(0, headEnd);
    buffer.erase(0, headEnd + 4);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t s1 = requestLine.find(' '), s2 = requestLine.rfind(' ');
    // Fewer than two spaces is no request line, and the connection closes unanswered. For "GET /a
    // HTTP/1.1" s1 is 3 and s2 is 6, so the target is the 2 characters from 4.
    if (s1 == std::string::npos || s2 == s1) break;
    request.method = requestLine.substr(0, s1);
    request.target = requestLine.substr(s1 + 1, s2 - s1 - 1);
    request.version = requestLine.substr(s2 + 1);
    size_t q = request.target.find('?');
    request.path = request.target.substr(0, q);
    if (q != std::string::npos) request.query = request.target.substr(q + 1);
    // `at` stands on the line break before each header, hence the + 2. The last header has no
    // break after it, so `next` becomes npos and ends the loop.
    for (size_t at = lineEnd; at != std::string::npos && at + 2 < head.size();) {
      size_t next = head.find("\r\n", at + 2);
      std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        size_t valueStart = line.find_first_not_of(" \t", colon + 1);
        request.headers.emplace_back(line.substr(0, colon),
                                     valueStart == std::string::npos ? std::string() : line.substr(valueStart));
      }
      at = next;
    }
    // A missing header reads as "", which strtoull turns into 0, so such a request has no body.
    size_t bodyLength = std::min<size_t>(std::strtoull(request.Header("Content-Length").c_str(), nullptr, 10),
                                         kMaxBodyBytes);
    while (buffer.size() < bodyLength)
      if (!readMore()) break;
    // A request whose body never fully arrives is neither counted, recorded nor answered.
    if (buffer.size() < bodyLength) break;
    request.body = buffer.substr(0, bodyLength);
    buffer.erase(0, bodyLength);

    // The atomic increment gives each request its own number across connections, so those past the
    // limit are dropped without reaching the handler.
    int number = ++m_served;
    if (number > m_limits.maxRequests) break;
    // HTTP/1.1 keeps the connection unless told to close; other versions close it unless asked to
    // keep it.
    bool keepAlive = request.version == "HTTP/1.1" ? !platform::EqualsNoCase(request.Header("Connection"), "close")
                                                   : platform::EqualsNoCase(request.Header("Connection"), "keep-alive");
    // Called without m_lock, so a handler may use Requests(), though its own request is not in
    // there yet. Handlers of different connections can run at the same time.
    HttpAnswer answer = m_handler(request);
    {
      std::lock_guard guard(m_lock);
      m_requests.push_back(request);
    }
    m_arrived.notify_all();
    // In these cases the client can learn the end only from the connection closing, or no further
    // request would be served.
    if (answer.kind == HttpAnswer::Kind::CloseAtOnce || answer.kind == HttpAnswer::Kind::NeverAnswer ||
        answer.declaredLength > static_cast<long long>(answer.body.size()) ||
        answer.declaredLength == HttpAnswer::kNoLength || number >= m_limits.maxRequests)
      keepAlive = false;
    Answer(fd, answer, keepAlive);
    open = keepAlive;
  }
  {
    // Removed before the close, so that Stop cannot shut down a descriptor number the system has
    // already given to something else.
    std::lock_guard guard(m_lock);
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), fd), m_connections.end());
  }
  ::close(fd);
}

}  // namespace vxtest
