/*
 * Tests CddbClient over real HTTP against a LoopbackCddbServer started inside the test. Lookups
 * use one table of contents, kToc: Disc() builds the entry the server offers for it, Client()
 * points a client at the server's port, and OnlyMatch() runs the query whose match a read needs.
 * SetHostile() replaces the answer to one command, so a read can be broken while the query before
 * it still works. The disc id is checked against a separate calculation, and the title split needs
 * no server.
 */
#include "cd/CddbClient.h"

#include <gtest/gtest.h>

#include <tuple>

#include "support/LoopbackCddbServer.h"

using cd::CddbClient;
using cd::CddbDiscToc;
using cd::CddbQueryResult;
using vxtest::HttpAnswer;
using vxtest::LoopbackCddbServer;
using vxtest::XmcdDisc;

namespace {

// The disc id by its published definition: digit sums of the track starts in seconds, the playing
// time in seconds, the track count.
uint32_t ReferenceDiscId(const CddbDiscToc& toc) {
  // Adds the decimal digits: 695 gives 6 + 9 + 5 = 20, and 0 gives 0.
  auto digitSum = [](int n) {
    int s = 0;
    for (; n > 0; n /= 10) s += n % 10;
    return s;
  };
  // Offsets are in frames, 75 to a second, and the division drops the rest. For kToc the starts
  // are 2, 202, 418 and 695 seconds, so n becomes 2 + 4 + 13 + 20 = 39.
  int n = 0;
  for (int offset : toc.TrackOffsets) n += digitSum(offset / 75);
  // front() needs at least one track, so an empty table of contents must not be passed in. For
  // kToc this is 935 - 2 = 933 seconds.
  int t = toc.LengthSeconds - toc.TrackOffsets.front() / 75;
  // The sum fills the top byte, the time the middle two and the track count the lowest: 39, 933
  // and 4 give 0x2703a504.
  return (static_cast<uint32_t>(n % 0xff) << 24) | (static_cast<uint32_t>(t) << 8) |
         static_cast<uint32_t>(toc.TrackOffsets.size());
}

// FromLba adds 150 frames: the starts become 150, 15150, 31384 and 52150, and the end at 70150
// gives a length of 935 seconds. The query text expected below spells out these numbers, so a
// change here means changing that text too.
const CddbDiscToc kToc = CddbDiscToc::FromLba({0, 15000, 31234, 52000}, 70000);

// The id comes from the client's own calculation, so entry and query agree by construction. Only
// DiscIdFollowsItsDefinition checks the id independently.
XmcdDisc Disc(const std::string& category, const std::string& dtitle) {
  XmcdDisc d;
  d.Category = category;
  d.DiscId = CddbClient::CalcDiscId(kToc);
  d.TrackOffsets = kToc.TrackOffsets;
  d.LengthSeconds = kToc.LengthSeconds;
  d.DTitle = dtitle;
  d.Year = "1980";
  d.Genre = "Hard Rock";
  // One inner list per track, one string per TTITLE line. The second title keeps the space at the
  // seam in its first piece, so joining must neither add nor drop one.
  d.TrackTitleLines = {{"Hells Bells"}, {"A very long title that CDDB splits over ", "two lines of its entry"}, {"C"},
                       {"D"}};
  return d;
}

// Long enough that only a real hang trips it on a loaded machine; the hostile cases below use a
// client of their own with a shorter one.
constexpr unsigned kTimeout = 30;
// Must stay above the 1000 ms interval of the dripping answers, or a single pause would already
// end the call.
constexpr unsigned kHostileTimeout = 3;

// Only the port is taken from the server, so the server must be up first and each server needs its
// own client. Text options use the second argument and pass 0 as the third; numeric ones pass an
// empty text and the number.
std::unique_ptr<CddbClient> Client(const LoopbackCddbServer& server, unsigned timeout = kTimeout) {
  auto c = std::make_unique<CddbClient>(CddbClient::Options{.TimeoutSeconds = timeout});
  c->CDDBSetOption(cd::kCddbOptServer, LoopbackCddbServer::kHost, 0);
  c->CDDBSetOption(cd::kCddbOptCgiPath, LoopbackCddbServer::kPath, 0);
  c->CDDBSetOption(cd::kCddbOptUserEmail, "someone@example.org", 0);
  c->CDDBSetOption(cd::kCddbOptServerPort, "", server.Port());
  c->CDDBSetOption(cd::kCddbOptUseHttp, "", 1);
  return c;
}

// The one match of kToc the server knows.
cd::CddbMatch OnlyMatch(CddbClient& client) {
  // EXPECT rather than ASSERT, because a failing ASSERT leaves with a plain return and cannot
  // stand in a function that returns a value. After a failure the caller gets an empty match
  // instead of a read past the results.
  CddbQueryResult q;
  EXPECT_EQ(client.CDDBQuery(kToc, q), cd::kCddbOk) << client.GetErrorText();
  EXPECT_EQ(q.Count, 1);
  return q.Count > 0 ? q.Matches[0] : cd::CddbMatch{};
}

}  // namespace

TEST(CddbClient, DiscIdFollowsItsDefinition) {
  // A usual disc, a single track and twelve tracks. The single track starts at 2 seconds of 2668,
  // so its id is 0x020a6a01.
  const CddbDiscToc tocs[] = {
      kToc,
      CddbDiscToc::FromLba({0}, 200000),
      CddbDiscToc::FromLba({32, 20000, 40000, 60000, 80000, 100000, 120000, 140000, 160000, 180000, 200000, 220000},
                           330000),
  };
  for (const auto& toc : tocs) EXPECT_EQ(CddbClient::CalcDiscId(toc), ReferenceDiscId(toc));
  // Compared with 0 directly, because ReferenceDiscId() would call front() on an empty list.
  EXPECT_EQ(CddbClient::CalcDiscId(CddbDiscToc{}), 0u);
  EXPECT_EQ(CddbClient::CalcDiscId(CddbDiscToc{{150, 100}, 60}), 0u) << "starts out of order";
}

TEST(CddbClient, QueriesOneSeveralOrNoMatches) {
  LoopbackCddbServer server;
  ASSERT_TRUE(server.Ok());
  // The same client asks three times while discs are added, so a reply kept from an earlier query
  // would show up as a wrong count.
  auto client = Client(server);

  CddbQueryResult none;
  ASSERT_EQ(client->CDDBQuery(kToc, none), cd::kCddbOk) << client->GetErrorText();
  EXPECT_EQ(none.Count, 0);

  server.AddDisc(Disc("rock", "AC/DC / Back in Black"));
  CddbQueryResult one;
  ASSERT_EQ(client->CDDBQuery(kToc, one), cd::kCddbOk) << client->GetErrorText();
  ASSERT_EQ(one.Count, 1);
  EXPECT_EQ(one.Matches[0].Category, "rock");
  // Artist is only the part before the separator, while Title keeps the whole line.
  EXPECT_EQ(one.Matches[0].Artist, "AC/DC");
  EXPECT_EQ(one.Matches[0].Title, "AC/DC / Back in Black");
  EXPECT_EQ(one.Matches[0].DiscId, CddbClient::CalcDiscId(kToc));

  // Six entries now share one id, one more than the result holds. The rock entry was added first,
  // so blues is expected at index 1.
  for (const char* category : {"blues", "jazz", "misc", "folk", "data"}) server.AddDisc(Disc(category, "X / Y"));
  CddbQueryResult many;
  ASSERT_EQ(client->CDDBQuery(kToc, many), cd::kCddbOk);
  EXPECT_EQ(many.Count, 5) << "room for five";
  EXPECT_EQ(many.Matches[1].Category, "blues");

  const auto commands = server.Commands();
  ASSERT_FALSE(commands.empty());
  char id[64];
  // After the id come the track count, the four starts in frames and the length in seconds.
  std::snprintf(id, sizeof(id), "cddb query %08x 4 150 15150 31384 52150 935", CddbClient::CalcDiscId(kToc));
  std::string sent = commands[0];
  // Erases one space per pass until no pair is left, so the comparison does not depend on how many
  // spaces the client puts between words.
  for (size_t at; (at = sent.find("  ")) != std::string::npos;) sent.erase(at, 1);
  EXPECT_EQ(sent, id);
  // The e-mail address goes out as two words, user and host, without the @.
  EXPECT_NE(server.Hellos()[0].find("someone example.org Vexor 11.0.9.0"), std::string::npos) << server.Hellos()[0];
}

TEST(CddbClient, RebuildsTheEntryWithLongTitlesWhole) {
  LoopbackCddbServer server;
  ASSERT_TRUE(server.Ok());
  server.AddDisc(Disc("rock", "AC/DC / Back in Black"));
  auto client = Client(server);
  std::string entry;
  ASSERT_EQ(client->CDDBGetDiskInfo(OnlyMatch(*client), entry), cd::kCddbOk) << client->GetErrorText();
  char id[16];
  std::snprintf(id, sizeof(id), "%08x", CddbClient::CalcDiscId(kToc));
  // The two TTITLE1 lines come back as one, lines end in a bare newline, and empty keys such as
  // EXTD and EXTT0 to EXTT3 are still listed.
  EXPECT_EQ(entry, std::string("DISCID=") + id +
                       "\nDTITLE=AC/DC / Back in Black\nDYEAR=1980\nDGENRE=Hard Rock\n"
                       "TTITLE0=Hells Bells\n"
                       "TTITLE1=A very long title that CDDB splits over two lines of its entry\n"
                       "TTITLE2=C\nTTITLE3=D\nEXTD=\nEXTT0=\nEXTT1=\nEXTT2=\nEXTT3=\nPLAYORDER=\n");
}

// Hostile and broken servers: each call ends with a clear message within the client's timeout and
// takes nothing from the answer.
TEST(CddbClient, HostileAnswersFailWithAClearMessage) {
  // 10 << 20 is 10,485,760 bytes with no line end among them, so a size limit cannot wait for a
  // complete line.
  const std::string bigLine = "210 rock 0 entry follows\r\nTTITLE0=" + std::string(10u << 20, 'x') + "\r\n.\r\n";
  struct Case {
    const char* name;
    const char* command;
    HttpAnswer answer;
    const char* says;  // part of the message
  };
  // The binary reply passes its length of 5, as its zero byte would otherwise end the string
  // early. The empty text for "read cut short" is found in any message, which leaves the wording
  // of that one open.
  const Case cases[] = {
      {"query never answered", "cddb query", HttpAnswer::NeverAnswer(), "timed out"},
      {"query dripping past the timeout", "cddb query",
       HttpAnswer::Drip("200 rock 12345678 A / B\r\n", std::chrono::milliseconds(1000), 1), "timed out"},
      {"query closed at once", "cddb query", HttpAnswer::CloseAtOnce(), "could not be asked"},
      {"query answered with an error", "cddb query", HttpAnswer::Ok("500 Internal error\r\n"), "500 Internal error"},
      {"query answered with binary bytes", "cddb query", HttpAnswer::Ok(std::string("\x01\xff\0zz", 5)), "not text"},
      {"query answered with no CDDB", "cddb query", HttpAnswer::Ok("<html>hello</html>"), "not answer as a CDDB"},
      {"match list without its end", "cddb query", HttpAnswer::Ok("210 Found\r\nrock 12345678 A / B\r\n"), "cut short"},
      {"match that is none", "cddb query", HttpAnswer::Ok("200 rock nothex A / B\r\n"), "not one"},
      {"server error page", "cddb query", HttpAnswer::Status(500, "<html/>"), "status 500"},
      {"read cut short", "cddb read", HttpAnswer::CutShort("210 rock x entry follows\r\n# xmcd\r\n", 5000), ""},
      {"read of 10 MB in one line", "cddb read", HttpAnswer::Ok(bigLine), "larger than"},
      {"read dripping past the timeout", "cddb read",
       HttpAnswer::Drip("210 rock 1 CD database entry follows\r\n", std::chrono::milliseconds(1000), 1), "timed out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackCddbServer server({.maxRequests = 10, .deadline = std::chrono::seconds(60)});
    ASSERT_TRUE(server.Ok());
    server.AddDisc(Disc("rock", "A / B"));
    server.SetHostile(c.command, c.answer);
    // A reply refused for its size must not be cut off first by a timeout on a loaded machine.
    const bool sizeCase = std::string(c.says) == "larger than";
    auto hostile = Client(server, sizeCase ? kTimeout : kHostileTimeout);
    CddbQueryResult q;
    // Starts filled, so the emptiness check shows that the failed read cleared it.
    std::string entry = "stale";
    // Wrapped in std::string to compare the text; two char pointers would compare addresses.
    if (std::string(c.command) == "cddb query") {
      EXPECT_EQ(hostile->CDDBQuery(kToc, q), cd::kCddbFailed);
      EXPECT_EQ(q.Count, 0);
    } else {
      // The match comes from a second client with the longer timeout, so the hostile client makes
      // only the read and its error text belongs to that call.
      EXPECT_EQ(hostile->CDDBGetDiskInfo(OnlyMatch(*Client(server)), entry), cd::kCddbFailed);
      EXPECT_TRUE(entry.empty());
    }
    EXPECT_NE(hostile->GetErrorText().find(c.says), std::string::npos) << hostile->GetErrorText();
    EXPECT_NE(hostile->GetErrorText().find("127.0.0.1"), std::string::npos) << "names the server";
    EXPECT_LT(hostile->GetErrorText().size(), 400u) << "quotes the server briefly";
  }
}

// Entries the server has not, or that name nothing, are no entry: the lookup reports the disc as not
// found rather than a success without names.
TEST(CddbClient, EntriesWithoutRevisionOrTitlesAreNoEntry) {
  const std::string withoutRevision = "210 rock x entry follows\r\n# xmcd\r\nDTITLE=A / B\r\nTTITLE0=One\r\n.\r\n";
  // Has its revision, but one title is empty and the other a single space.
  const std::string emptyTitles =
      "210 rock x entry follows\r\n# Revision: 3\r\nDTITLE=A / B\r\nTTITLE0=\r\nTTITLE1= \r\n.\r\n";
  for (const auto& answer : {HttpAnswer::Ok("401 rock 0 No such CD entry in database.\r\n"),
                             HttpAnswer::Ok(withoutRevision), HttpAnswer::Ok(emptyTitles)}) {
    LoopbackCddbServer server;
    ASSERT_TRUE(server.Ok());
    server.AddDisc(Disc("rock", "A / B"));
    // Only the read is replaced, so OnlyMatch() still gets a real match from the same server.
    server.SetHostile("cddb read", answer);
    auto client = Client(server);
    std::string entry = "stale";
    EXPECT_EQ(client->CDDBGetDiskInfo(OnlyMatch(*client), entry), cd::kCddbNoEntry) << answer.body;
    EXPECT_TRUE(entry.empty());
    EXPECT_FALSE(client->GetErrorText().empty());
  }
}

// A server of an older protocol level answers in Latin-1; one of level 6 in UTF-8. Both read the same.
TEST(CddbClient, Latin1AndUtf8EntriesReadAlike) {
  // The first spelling holds the bytes E9 and C4, é and Ä in Latin-1. Each escape ends at the next
  // character that is no hex digit, here the space and the r.
  for (const std::string& title : {std::string("Caf\xE9 \xC4rger"), std::string("Café Ärger")}) {
    LoopbackCddbServer server;
    ASSERT_TRUE(server.Ok());
    server.AddDisc(Disc("rock", "A / B"));
    // The content type names no charset, so the header does not tell the two encodings apart.
    server.SetHostile("cddb read", HttpAnswer::Ok("210 rock x entry follows\r\n# Revision: 1\r\nDTITLE=" + title +
                                                      " / Disc\r\nTTITLE0=" + title + "\r\n.\r\n",
                                                  "text/plain"));
    auto client = Client(server);
    std::string entry;
    ASSERT_EQ(client->CDDBGetDiskInfo(OnlyMatch(*client), entry), cd::kCddbOk) << client->GetErrorText();
    EXPECT_NE(entry.find("TTITLE0=Café Ärger\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("DTITLE=Café Ärger / Disc\n"), std::string::npos) << entry;
  }
}

TEST(CddbClient, TheDiscTitleSplitsOnceForArtistAndTitle) {
  // A slash with spaces around it wins over a bare one, and only the first such separator splits.
  // Without any separator the whole text serves as both artist and title.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"A / B / C", "A", "B / C"},
      {"AC/DC / Back in Black", "AC/DC", "Back in Black"},
      {"Artist/Title", "Artist", "Title"},
      {"  Spaced  /  Out ", "Spaced", "Out"},
      {"Same", "Same", "Same"},
      {"", "", ""},
  };
  for (const auto& [text, artist, title] : cases) {
    const auto split = cd::SplitCddbDiscTitle(text);
    EXPECT_EQ(split.first, artist) << text;
    EXPECT_EQ(split.second, title) << text;
  }
}

TEST(CddbClient, AClosedPortFailsAtOnce) {
  // Built by hand, since Client() takes its port from a running server.
  CddbClient client(CddbClient::Options{.TimeoutSeconds = kTimeout});
  client.CDDBSetOption(cd::kCddbOptServer, "127.0.0.1", 0);
  client.CDDBSetOption(cd::kCddbOptServerPort, "", vxtest::LoopbackHttpServer::ClosedPort());
  client.CDDBSetOption(cd::kCddbOptUseHttp, "", 1);
  CddbQueryResult q;
  EXPECT_EQ(client.CDDBQuery(kToc, q), cd::kCddbFailed);
  EXPECT_FALSE(client.GetErrorText().empty());
  std::vector<cd::CddbServerEntry> list;
  EXPECT_EQ(client.CDDBGetServerList(list), cd::kCddbFailed);
}

TEST(CddbClient, ListsTheHttpServers) {
  LoopbackCddbServer server;
  ASSERT_TRUE(server.Ok());
  std::vector<std::string> sites = {"gnudb.gnudb.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Main",
                                    "gnudb.gnudb.org cddbp 8880 - N000.00 W000.00 Raw protocol"};
  // With the first row this makes 21 http servers, of which 15 are expected back. The cddbp row
  // takes up no place, so mirror0 follows at index 1.
  for (int i = 0; i < 20; ++i)
    sites.push_back("mirror" + std::to_string(i) + ".example.org http 8080 /cgi-bin/cddb.cgi N001.00 E002.00 Mirror");
  server.SetSites(sites);
  auto client = Client(server);
  std::vector<cd::CddbServerEntry> list;
  ASSERT_EQ(client->CDDBGetServerList(list), cd::kCddbOk) << client->GetErrorText();
  ASSERT_EQ(list.size(), 15u);
  EXPECT_EQ(list[0].Server, "gnudb.gnudb.org");
  EXPECT_EQ(list[0].Port, 80);
  EXPECT_EQ(list[0].CgiPath, "/~cddb/cddb.cgi");
  EXPECT_EQ(list[1].Server, "mirror0.example.org");
  EXPECT_EQ(list[1].Port, 8080);
}

TEST(CddbClient, AHugeServerListIsRefused) {
  LoopbackCddbServer server({.maxRequests = 4, .deadline = std::chrono::seconds(120)});
  ASSERT_TRUE(server.Ok());
  std::string sites = "210 OK, site information follows\r\n";
  const std::string line = "mirror.example.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Mirror\r\n";
  // Four times the client's limit: enough to prove the bytes are counted, small enough that a
  // loaded machine's server starts sending well within the client's timeout (100 MiB did not).
  const size_t size = 4 * cd::CddbClient::Options{}.MaxReplyBytes;
  // The loop can overshoot by less than one line, so this much room avoids any regrowth.
  sites.reserve(size + line.size());
  while (sites.size() < size) sites += line;
  HttpAnswer huge = HttpAnswer::Ok(std::move(sites));
  huge.declaredLength = HttpAnswer::kNoLength;  // no length to refuse it by: the bytes themselves count
  server.SetHostile("sites", std::move(huge));
  auto client = Client(server);
  std::vector<cd::CddbServerEntry> list;
  EXPECT_EQ(client->CDDBGetServerList(list), cd::kCddbFailed);
  // Rows that arrived before the limit was reached must not be handed over.
  EXPECT_TRUE(list.empty());
  EXPECT_NE(client->GetErrorText().find("larger than"), std::string::npos) << client->GetErrorText();
}
