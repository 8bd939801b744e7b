/*
 * Checks how a track is identified over the web, from the query to the text shown to the user. A
 * query built from a file's tags or name is posted to the identification service; its JSON reply
 * yields title, artist and id, and a title together with an id leads to a second request, the
 * recording search. Both services are played by one loopback server that records the requests, so
 * the tests can check what was sent as well as what came back. The parser and the query builder
 * are also tested alone, and the last test runs a lookup on another thread.
 */
#include "library/IdentifyClient.h"

#include <gtest/gtest.h>

#include "library/WebRequestThread.h"
#include "platform/Strings.h"
#include "platform/Window.h"
#include "resources/StringTable.h"
#include "support/Fixtures.h"
#include "support/LoopbackHttpServer.h"

using library::IdentifyClient;
using library::ParseIdentifyReply;
using library::ServiceSettings;
using vxtest::HttpAnswer;
using vxtest::LoopbackHttpServer;

namespace {

constexpr const char* kKey = "ABCDEFGH123456789";

// Both services point at the same server. The search address is only its root, and the client adds
// "/ws/2/recording/" itself. The two-second limits keep the case in which the search never answers
// short.
ServiceSettings Settings(const LoopbackHttpServer& server) {
  ServiceSettings s;
  s.IdentifyUrl = server.Url("/api/v4/song/identify");
  s.RecordingSearchUrl = server.Url("/");
  s.IdentifyKey = kKey;
  s.ConnectTimeoutSec = 2;
  s.TotalTimeoutSec = 2;
  return s;
}

// The identification service answers `identify`; the recording search answers `search`.
LoopbackHttpServer Services(HttpAnswer identify, HttpAnswer search) {
  // The answers are captured by copy because the server calls the lambda after this function has
  // returned. Any path but the identification one gets the search answer.
  return LoopbackHttpServer([identify, search](const vxtest::HttpRequestRecord& r) {
    return r.path == "/api/v4/song/identify" ? identify : search;
  });
}

// Compared whole, with its line break: when the search fails, the identification reply follows
// directly behind it.
const std::string k953 = "ERROR: Cannot get to the Song Indentify Server. Please try again later.\r\n";

}  // namespace

TEST(IdentifyReply, ReadsTheFourFieldsByTheirRules) {
  struct Case {
    const char* name;
    const char* json;
    // An empty optional means the field was not found, which is different from a field found with
    // an empty value.
    std::optional<std::string> title, artist, id;
  };
  // Keys match in any case and at any depth, and the last match wins. A number is taken as its
  // text, so 42 becomes "42". An object under "title" gives no title, yet the search goes on
  // inside it and finds the id "inner".
  const Case cases[] = {
      {"values holding ':', quotes, braces and \xC3\xA9",
       R"({"response":{"songs":[{"Title":"Song: \"One\" {live}","artist_name":"Caf\u00e9 : [A]","id":"SO1"}]}})",
       "Song: \"One\" {live}", "Caf\xC3\xA9 : [A]", "SO1"},
      {"no title", R"({"artist_name":"X","id":"S"})", std::nullopt, "X", "S"},
      {"title in another case, id a number", R"({"TITLE":"t","ID":42})", "t", std::nullopt, "42"},
      {"a later occurrence overwrites", R"({"title":"a","more":{"title":"b"},"title":"c"})", "c", std::nullopt,
       std::nullopt},
      {"nested deep in arrays", R"([[{"x":[{"title":"deep"}]}]])", "deep", std::nullopt, std::nullopt},
      {"a title that is an object or a list counts as none", R"({"title":{"id":"inner"},"x":{"title":["a"]}})",
       std::nullopt, std::nullopt, "inner"},
      {"a value that looks like a key", R"({"artist_name":"title","note":"id"})", std::nullopt, "title", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = ParseIdentifyReply(c.json);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->Title, c.title);
    EXPECT_EQ(f->Artist, c.artist);
    EXPECT_EQ(f->Id, c.id);
  }
  // Input that is not one complete JSON text gives no result at all, even if a title could be read
  // before the error: cut short, not JSON, empty, with text after the end, or not UTF-8.
  for (const char* bad : {R"({"title":"a")", "title: a", "", R"({"title":"a"} trailing)", "\xFF\xFE{}"})
    EXPECT_FALSE(ParseIdentifyReply(bad).has_value()) << bad;
  // Depth alone does not exhaust the stack.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // 100000 nested arrays are valid JSON, so there is a result, only without fields. A parser that
  // called itself for each level could run out of stack here.
  EXPECT_TRUE(ParseIdentifyReply(deep).has_value());
}

TEST(IdentifyQuery, ComesFromTheTagsOrElseTheFileTitle) {
  // Names are trimmed and joined by " - ", and one of them is enough to leave the path unused.
  // Only without both does the file name count, minus its last extension: "Take 5.live.flac" gives
  // "Take 5.live".
  EXPECT_EQ(library::BuildIdentifyQuery(" Nina ", "Blue", "/m/x.mp3"), "Nina - Blue");
  EXPECT_EQ(library::BuildIdentifyQuery("", "Blue", "/m/x.mp3"), "Blue");
  EXPECT_EQ(library::BuildIdentifyQuery("Nina", "", "/m/x.mp3"), "Nina");
  EXPECT_EQ(library::BuildIdentifyQuery("", "", "/m/Take 5.live.flac"), "Take 5.live");
}

TEST(IdentifyQuery, ReadsTheTagsOfTheFile) {
  if (!vxtest::HaveTool("sox") || !vxtest::HaveTool("flac")) GTEST_SKIP() << "sox or flac is not installed";
  vxtest::TempDir dir;
  const std::string wav = (dir / "take.wav").string(), flac = (dir / "take.flac").string();
  ASSERT_EQ(vxtest::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "trim", "0", "0.1"}), 0);
  ASSERT_EQ(vxtest::RunTool({"flac", "-s", "-f", "-T", "ARTIST=Nina Simone", "-T", "TITLE=Feeling \"Good\"", "-o",
                             flac, wav}),
            0);
  // The quotes reach the query unchanged; encoding it is left to the request.
  EXPECT_EQ(library::IdentifyQueryForFile(flac), "Nina Simone - Feeling \"Good\"");
}

TEST(IdentifyClient, IdentifiesThenSearchesRecordingsWithAnEncodedQuery) {
  // The title and artist hold a quote, an ampersand and a slash, which would break the search
  // address if sent as they are.
  auto server = Services(
      HttpAnswer::Ok(R"({"response":{"songs":[{"title":"Say \"Hi\" & Go","artist_name":"AC/DC","id":"SO9"}]}})"),
      HttpAnswer::Ok("<metadata/>", "application/xml"));
  ASSERT_TRUE(server.Ok());
  auto out = IdentifyClient(Settings(server)).FindTrack("AC/DC - Say Hi");
  EXPECT_EQ(out.TrackTitle, "Say \"Hi\" & Go");
  EXPECT_EQ(out.ArtistName, "AC/DC");
  EXPECT_TRUE(out.RecordingSearchSent);
  // The search reply replaces the identification reply as the text shown.
  EXPECT_EQ(out.ResultText, "<metadata/>");

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/v4/song/identify");
  EXPECT_EQ(vxtest::FormValue(requests[0].body, "api_key"), kKey);
  EXPECT_EQ(vxtest::FormValue(requests[0].body, "query"), "AC/DC - Say Hi");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].path, "/ws/2/recording/");
  // The text after the first '=' is decoded to compare the search expression itself, including its
  // leading space and the title's own quotes.
  EXPECT_EQ(vxtest::FormDecode(requests[1].query.substr(requests[1].query.find('=') + 1)),
            " \"Say \"Hi\" & Go\" AND artist:\"AC/DC\"");
  // The same query before decoding: a raw '&' would end the parameter in the middle of the title.
  EXPECT_EQ(requests[1].query.find_first_of(" \"&", 6), std::string::npos) << requests[1].query;
  for (const auto& r : requests) EXPECT_EQ(r.target.find(kKey), std::string::npos) << "the key must not be in a URL";
}

TEST(IdentifyClient, ShowsWhatTheRepliesAndFailuresGive) {
  const std::string titleOnly = R"({"title":"T","artist_name":"A"})";
  const std::string noTitle = R"({"status":"no match","id":"X"})";
  struct Case {
    const char* name;
    HttpAnswer identify, search;
    std::string result, title, artist;
    size_t requests;
  };
  // The columns after the answers are the text shown, title, artist and number of requests.
  // Without a title both names read "Not Found", while a title without an artist leaves the artist
  // empty. When the search fails, the title already found is kept and the error goes in front of
  // the identification reply.
  const Case cases[] = {
      {"a title without id sends no search", HttpAnswer::Ok(titleOnly), HttpAnswer::Ok("S"), titleOnly, "T", "A", 1},
      {"no title", HttpAnswer::Ok(noTitle), HttpAnswer::Ok("S"), noTitle, "Not Found", "Not Found", 1},
      {"invalid JSON", HttpAnswer::Ok("title: \"T\""), HttpAnswer::Ok("S"), "title: \"T\"", "Not Found", "Not Found",
       1},
      {"identification fails", HttpAnswer::Status(503), HttpAnswer::Ok("S"), k953, "Not Found", "Not Found", 1},
      {"identification closes at once", HttpAnswer::CloseAtOnce(), HttpAnswer::Ok("S"), k953, "Not Found",
       "Not Found", 1},
      {"search fails", HttpAnswer::Ok(R"({"title":"T","id":"1"})"), HttpAnswer::Status(500),
       k953 + R"({"title":"T","id":"1"})", "T", "", 2},
      {"search never answers", HttpAnswer::Ok(R"({"title":"T","id":"1"})"), HttpAnswer::NeverAnswer(),
       k953 + R"({"title":"T","id":"1"})", "T", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, so the request count starts at zero.
    auto server = Services(c.identify, c.search);
    ASSERT_TRUE(server.Ok());
    auto out = IdentifyClient(Settings(server)).FindTrack("q");
    EXPECT_EQ(out.ResultText, c.result);
    EXPECT_EQ(out.TrackTitle, c.title);
    EXPECT_EQ(out.ArtistName, c.artist);
    EXPECT_EQ(server.RequestCount(), c.requests);
  }
}

TEST(IdentifyClient, AnUnreachableServiceGives953) {
  ServiceSettings s;
  // Nothing listens on this port, so the connection itself fails, unlike the 503 case, where a
  // server answers. The user sees the same text for both.
  s.IdentifyUrl = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/api/v4/song/identify";
  s.IdentifyKey = kKey;
  auto out = IdentifyClient(s).FindTrack("q");
  EXPECT_EQ(out.ResultText, k953);
  EXPECT_EQ(out.TrackTitle, "Not Found");
}

TEST(IdentifyClient, SendsNothingUntilConfigured) {
  LoopbackHttpServer server({HttpAnswer::Ok("{}")});
  ASSERT_TRUE(server.Ok());
  auto s = Settings(server);
  s.IdentifyKey.clear();
  auto out = IdentifyClient(s).FindTrack("q");
  // Without a key the user gets an explanation from the string table instead of an error, and the
  // server must see no request.
  EXPECT_EQ(out.ResultText, platform::LoadString(IDS_IDENTIFY_NOT_CONFIGURED));
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(IdentifyClient, RunsOffTheWindowThreadAndPostsTheOutcome) {
  // One answer is enough: the reply has no id, so no search follows.
  LoopbackHttpServer server({HttpAnswer::Ok(R"({"title":"T","artist_name":"A"})")});
  ASSERT_TRUE(server.Ok());
  platform::MessageQueueWindow window;
  constexpr uint32_t kDone = 0x0400 + 200;
  {
    library::WebRequestThread<library::IdentifyOutcome> request;
    const IdentifyClient client(Settings(server));
    ASSERT_TRUE(request.Start(&window, kDone, [&] { return client.FindTrack("q"); }));
    // Wait has to come before the end of the block. The lambda uses `client` by reference, and
    // `client`, declared after `request`, is destroyed first. It also ensures that the lookup is
    // over before the messages are taken.
    request.Wait();
  }
  auto messages = window.Take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].msg, kDone);
  // Makes the message's payload the current one, which the next call looks up by type. The payload
  // still belongs to `messages`, so `outcome` must not be used beyond it.
  platform::PayloadDelivery delivery(messages[0].payload.get());
  const auto* outcome = platform::CurrentPayloadAs<library::IdentifyOutcome>();
  ASSERT_NE(outcome, nullptr);
  EXPECT_EQ(outcome->TrackTitle, "T");
  EXPECT_EQ(outcome->ArtistName, "A");
}
