#include "library/HttpClient.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

#include "platform/Text.h"
#include "resources/Version.h"

namespace library {
namespace {

struct BodySink {
  std::string* body;
  size_t limit;
  bool tooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  size_t bytes = size * count;
  if (bytes > sink->limit - sink->body->size()) {
    sink->tooLarge = true;
    return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
  }
  sink->body->append(data, bytes);
  return bytes;
}

CURL* Handle(void* p) { return static_cast<CURL*>(p); }

// Larger reads than libcurl's default 16 KB: the curl program itself reads 100 KB at a time.
constexpr long kReceiveBufferBytes = 256 * 1024;

// True when every byte is ASCII and none is NUL, eight bytes at a time: such a body is text and
// valid UTF-8 as it stands, which is what web services answer nearly always.
bool IsPlainAscii(const std::string& s) {
  constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if ((w & kHigh) || ((w - kOnes) & ~w & kHigh)) return false;
  }
  for (; i < s.size(); ++i)
    if (s[i] == '\0' || (static_cast<unsigned char>(s[i]) & 0x80)) return false;
  return true;
}

}  // namespace

HttpClient::HttpClient(HttpOptions options) : m_options(options) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  m_curl = curl_easy_init();
}

HttpClient::~HttpClient() {
  if (m_curl) curl_easy_cleanup(Handle(m_curl));
}

void HttpClient::ClearArguments() { m_arguments.clear(); }

void HttpClient::AddArgument(std::string_view name, std::string_view value) {
  m_arguments.emplace_back(std::string(name), std::string(value));
}

std::string HttpClient::Escape(std::string_view text) {
  if (text.empty()) return {};
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (!escaped) return {};
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

std::string HttpClient::EncodedArguments() const {
  std::string out;
  for (const auto& [name, value] : m_arguments) {
    if (!out.empty()) out += '&';
    out += Escape(name) + "=" + Escape(value);
  }
  return out;
}

bool HttpClient::SendRequest(const std::string& url, HttpMethod method) {
  // The reply's buffer keeps its room from one request to the next.
  m_reply.clear();
  m_error.clear();
  m_status = 0;
  CURL* curl = Handle(m_curl);
  if (!curl) {
    m_error = "The HTTP library could not be started.";
    return false;
  }
  // A reset keeps the open connections, so repeated requests to one server reuse them.
  curl_easy_reset(curl);

  std::string target = url;
  std::string form = EncodedArguments();
  if (method == HttpMethod::Get && !form.empty()) target += (url.find('?') == std::string::npos ? "?" : "&") + form;

  char errorBuffer[CURL_ERROR_SIZE] = {};
  BodySink sink{&m_reply, m_options.maxBodyBytes};
  const std::string userAgent = std::string("Vexor/") + resources::kProgramVersionText;
  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, m_options.maxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_options.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, m_options.totalTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // The loopback interface never needs a proxy, whatever the environment names.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  if (!m_options.proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, m_options.proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_options.maxBodyBytes));
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  if (method == HttpMethod::Post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_status);
  // The error buffer must not outlive this call.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  const bool plain = IsPlainAscii(m_reply);
  if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    m_error = "The reply is larger than " + std::to_string(m_options.maxBodyBytes) + " bytes.";
  else if (code != CURLE_OK)
    m_error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
  else if (m_status < 200 || m_status > 299)
    m_error = "The server answered with status " + std::to_string(m_status) + ".";
  else if (!plain && std::memchr(m_reply.data(), '\0', m_reply.size()))
    m_error = "The reply is not text.";
  if (!m_error.empty()) {
    m_reply.clear();
    return false;
  }
  if (!plain && !platform::IsValidUtf8(m_reply)) m_reply = platform::ToUtf8FromLegacy(m_reply);
  return true;
}

}  // namespace library
