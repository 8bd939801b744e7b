/*
 * Runs the HTTP client against a scripted server on the loopback address and checks both ends:
 * what the server recorded of each request, and the reply text, status and error text the client
 * kept. Successful requests cover encoding, redirects and conversion to UTF-8. Failing ones must
 * return false with no reply text left behind. The certificate test starts openssl as its server
 * instead, since it needs a TLS handshake.
 */
#include "library/HttpClient.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "platform/Process.h"
#include "support/Fixtures.h"
#include "support/LoopbackHttpServer.h"

using library::HttpClient;
using library::HttpMethod;
using library::HttpOptions;
using vxtest::HttpAnswer;
using vxtest::LoopbackHttpServer;

namespace {

// The total limit of 1500 ms is what ends a request to a server that stays silent or drips. It
// must stay well under the 10 second deadline given to the server in the hostile cases, or the
// server would end the request first.
HttpOptions Quick() {
  HttpOptions o;
  o.connectTimeoutMs = 2000;
  o.totalTimeoutMs = 1500;
  return o;
}

}  // namespace

TEST(HttpClient, PostsEveryFieldFormEncodedInOrder) {
  LoopbackHttpServer server({HttpAnswer::Ok("done")});
  ASSERT_TRUE(server.Ok());
  HttpClient client(Quick());
  // The value holds the form's own separators: sent raw, '&' and '=' would split it into further
  // fields and '+' would be decoded as a space.
  client.AddArgument("api_key", "K3Y&=+ \"q\"");
  client.AddArgument("query", "Beyonc\xC3\xA9 & \"Jay\" = 100%");
  client.AddArgument("empty", "");
  ASSERT_TRUE(client.SendRequest(server.Url("/api/v4/song/identify"), HttpMethod::Post)) << client.GetErrorText();
  EXPECT_EQ(client.GetReplyText(), "done");
  EXPECT_EQ(client.GetStatusCode(), 200);

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/api/v4/song/identify");
  EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
  auto fields = vxtest::ParseForm(r.body);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0], std::make_pair(std::string("api_key"), std::string("K3Y&=+ \"q\"")));
  EXPECT_EQ(fields[1].second, "Beyonc\xC3\xA9 & \"Jay\" = 100%");
  EXPECT_EQ(fields[2], std::make_pair(std::string("empty"), std::string()));
  // Nothing that needs escaping travels raw.
  EXPECT_EQ(r.body.find_first_of(" \"+"), std::string::npos) << r.body;
}

// Arguments stay with the client after a request, so "cmd" is added once and sent twice. It is
// joined with '?' to a plain URL and with '&' to one that already has a query.
TEST(HttpClient, GetAppendsTheArgumentsToTheQueryAndReusesTheClient) {
  LoopbackHttpServer server({HttpAnswer::Ok("one"), HttpAnswer::Ok("two")});
  ASSERT_TRUE(server.Ok());
  HttpClient client(Quick());
  client.AddArgument("cmd", "a b");
  ASSERT_TRUE(client.SendRequest(server.Url("/x"), HttpMethod::Get));
  ASSERT_TRUE(client.SendRequest(server.Url("/y?fixed=1"), HttpMethod::Get));
  EXPECT_EQ(client.GetReplyText(), "two");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/x?cmd=a%20b");
  EXPECT_EQ(requests[1].target, "/y?fixed=1&cmd=a%20b");
  EXPECT_TRUE(requests[1].body.empty());
}

TEST(HttpClient, EscapeLeavesOnlyUnreservedCharacters) {
  EXPECT_EQ(HttpClient::Escape("a-b._~Z9"), "a-b._~Z9");
  // Escaping works on bytes, so the two UTF-8 bytes of one accented letter become two escapes,
  // %C3%A9.
  EXPECT_EQ(HttpClient::Escape(" \"/?&=\xC3\xA9"), "%20%22%2F%3F%26%3D%C3%A9");
  EXPECT_EQ(HttpClient::Escape(""), "");
}

// The lone byte E9 is not valid UTF-8, so it is taken as Windows-1252 and comes back as C3 A9. The
// count of two shows that both the old and the new address were requested.
TEST(HttpClient, FollowsARedirectAndReadsLegacyTextAsUtf8) {
  LoopbackHttpServer server([](const vxtest::HttpRequestRecord& r) {
    if (r.path == "/old") return HttpAnswer::Redirect("/new");
    return HttpAnswer::Ok("caf\xE9");  // Windows-1252
  });
  ASSERT_TRUE(server.Ok());
  HttpClient client(Quick());
  ASSERT_TRUE(client.SendRequest(server.Url("/old"), HttpMethod::Get)) << client.GetErrorText();
  EXPECT_EQ(client.GetReplyText(), "caf\xC3\xA9");
  EXPECT_EQ(server.RequestCount(), 2u);
}

// Every hostile or broken answer ends in a failure with a reason and no reply text, within the
// client's timeout (the server's deadline would end a hung request, failing the test on count).
TEST(HttpClient, HostileAnswersFailCleanly) {
  struct Case {
    const char* name;
    std::function<HttpAnswer(const std::string& url)> answer;
    // Text the error must contain. An empty string is found in any text, so those cases only
    // require that some reason is given. "edirect" leaves out the first letter to match either
    // case.
    const char* errorPart;
  };
  // 2 MiB, twice the 1048576 bytes the client accepts.
  const std::string big(2u << 20, 'x');
  const Case cases[] = {
      {"never answers", [](const std::string&) { return HttpAnswer::NeverAnswer(); }, "timed out"},
      {"closes at once", [](const std::string&) { return HttpAnswer::CloseAtOnce(); }, ""},
      {"body cut short", [](const std::string&) { return HttpAnswer::CutShort("12345", 100); }, ""},
      {"oversized body", [&](const std::string&) { return HttpAnswer::Ok(big); }, "larger than 1048576"},
      {"oversized, undeclared",
       [&](const std::string&) {
         // With no declared length the client cannot refuse from the header and has to notice the
         // excess while the body arrives.
         auto a = HttpAnswer::Ok(big);
         a.declaredLength = HttpAnswer::kNoLength;
         return a;
       },
       "larger than"},
      {"binary body", [](const std::string&) { return HttpAnswer::Ok(std::string("\x89PNG\0\0\x01", 7)); }, "not text"},
      {"redirect loop", [](const std::string& url) { return HttpAnswer::Redirect(url); }, "edirect"},
      {"server error", [](const std::string&) { return HttpAnswer::Status(500, "oops"); }, "status 500"},
      {"dripping past the deadline",
       [](const std::string&) { return HttpAnswer::Drip(std::string(400, 'd'), std::chrono::milliseconds(20)); },
       "timed out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer is given the request's own target, so the redirect case sends "/loop" back to
    // "/loop" without end.
    LoopbackHttpServer server([&](const vxtest::HttpRequestRecord& r) { return c.answer(r.target); },
                              {.maxRequests = 20, .deadline = std::chrono::seconds(10)});
    ASSERT_TRUE(server.Ok());
    HttpClient client(Quick());
    EXPECT_FALSE(client.SendRequest(server.Url("/loop"), HttpMethod::Get));
    EXPECT_FALSE(client.GetErrorText().empty());
    EXPECT_NE(client.GetErrorText().find(c.errorPart), std::string::npos) << client.GetErrorText();
    EXPECT_TRUE(client.GetReplyText().empty());
  }
}

TEST(HttpClient, AClosedPortFails) {
  HttpClient client(Quick());
  EXPECT_FALSE(client.SendRequest(
      "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/", HttpMethod::Post));
  EXPECT_FALSE(client.GetErrorText().empty());
  // No response arrived, so there is no status to report and the code stays 0.
  EXPECT_EQ(client.GetStatusCode(), 0);
}

TEST(HttpClient, RefusesSchemesOtherThanHttp) {
  vxtest::TempDir dir;
  // The file exists and is readable, so the failure comes from the scheme and not from a missing
  // file.
  vxtest::WriteBytes(dir / "secret.txt", "secret");
  HttpClient client(Quick());
  EXPECT_FALSE(client.SendRequest("file://" + (dir / "secret.txt").string(), HttpMethod::Get));
  EXPECT_TRUE(client.GetReplyText().empty());
}

// A server whose certificate nobody vouches for is refused, whatever it answers.
TEST(HttpClient, RefusesAnHttpsServerWithASelfSignedCertificate) {
  if (!vxtest::HaveTool("openssl")) GTEST_SKIP() << "openssl is not installed";
  vxtest::TempDir dir;
  const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
  // "-nodes" leaves the key without a passphrase, so neither openssl run stops to ask for one.
  ASSERT_EQ(vxtest::RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                             "-subj", "/CN=127.0.0.1", "-days", "1"}),
            0);
  const uint16_t port = LoopbackHttpServer::ClosedPort();
  platform::RunOptions options;
  // The server keeps running while the client connects, so waiting for it to exit here would block
  // the test.
  options.wait = false;
  options.hideOutput = true;
  auto run = platform::RunProcess({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", cert,
                                   "-key", key, "-www", "-naccept", "5"},
                                  options);
  ASSERT_TRUE(run.started) << run.error;
  HttpClient client(Quick());
  bool refused = false;
  std::string error;
  // The server needs a moment to listen: a refused connection is retried, a TLS failure is the answer.
  const auto giveUp = std::chrono::steady_clock::now() + vxtest::kHangLimit;
  while (std::chrono::steady_clock::now() < giveUp) {
    ASSERT_FALSE(client.SendRequest("https://127.0.0.1:" + std::to_string(port) + "/", HttpMethod::Get));
    error = client.GetErrorText();
    // An error that only speaks of connecting means the server is not listening yet, so the loop
    // sleeps and tries again. Any other error, or one that names the certificate, is final. If the
    // time runs out first, refused stays false.
    if (error.find("onnect") == std::string::npos || error.find("certificate") != std::string::npos) {
      refused = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The signal has to come first: the server would otherwise go on listening and waitpid would
  // block. The wait then reaps the child, which RunProcess was told not to wait for.
  kill(run.pid, SIGTERM);
  waitpid(run.pid, nullptr, 0);
  EXPECT_TRUE(refused) << error;
  // The loop also stops on errors unrelated to certificates, so the reason is checked separately.
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;
  EXPECT_TRUE(client.GetReplyText().empty());
}
