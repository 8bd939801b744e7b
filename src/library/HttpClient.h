#pragma once
// The HTTP client the web lookups use, over libcurl: clear the form arguments, add a form argument,
// send a GET or a form-encoded POST to a URL, read the reply body as text.
//
// Replies are outside input: a request ends at its connect or total timeout, follows at most a few
// redirects (http and https only), always verifies certificates, and refuses a body above the
// limit or one that is not text. Every argument name and value is percent-encoded. The client
// blocks while a request runs, so windows call it from a worker thread; it never logs what it
// sends (a form may hold a service key).
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace library {

struct HttpOptions {
  long connectTimeoutMs = 10000;
  long totalTimeoutMs = 30000;
  long maxRedirects = 3;
  size_t maxBodyBytes = 1u << 20;
  // "host:port" of an HTTP proxy to go through; empty: libcurl's choice (the environment's).
  std::string proxy;
};

enum class HttpMethod { Get, Post };

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void ClearArguments();
  void AddArgument(std::string_view name, std::string_view value);
  // "name=value&..." with every name and value percent-encoded.
  std::string EncodedArguments() const;

  // GET appends the arguments to the URL's query; POST sends them as an
  // application/x-www-form-urlencoded body. True when a 2xx reply with a text body arrived; the
  // reply text is then valid UTF-8 (a body in another encoding is read as Windows-1252).
  bool SendRequest(const std::string& url, HttpMethod method);
  const std::string& GetReplyText() const { return m_reply; }
  // Why the last request failed ("" after a success). Never holds the form's contents.
  const std::string& GetErrorText() const { return m_error; }
  // The last HTTP status received, 0 when none arrived.
  long GetStatusCode() const { return m_status; }

  // Percent-encodes text for a URL's path or query (every byte but letters, digits and "-._~").
  static std::string Escape(std::string_view text);

 private:
  HttpOptions m_options;
  void* m_curl = nullptr;  // CURL*, kept between requests so that a connection can be reused
  std::vector<std::pair<std::string, std::string>> m_arguments;
  std::string m_reply;
  std::string m_error;
  long m_status = 0;
};

}  // namespace library
