/*
 * Tests the two lookups built on CddbClient: the ripper's, which renames rows and reports failures
 * in a message box, and the library reader's, which fills track records and shows no box. Both run
 * against a LoopbackCddbServer, with Settings() carrying its address and m_boxes counting the
 * boxes shown. The helpers below them, which find keys, split titles and clean names, are tested
 * directly on text. Further tests cover stored settings, the proxy, the server list and a whole
 * run from a disc image to named tracks.
 */
#include "cd/CddbLookup.h"

#include <gtest/gtest.h>

#include "cd/CdReader.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "support/CdImage.h"
#include "support/Fixtures.h"
#include "support/LoopbackCddbServer.h"

using cd::CddbClient;
using cd::CddbDiscToc;
using cd::CddbSettings;
using vxtest::HttpAnswer;
using vxtest::LoopbackCddbServer;
using vxtest::XmcdDisc;

namespace {

const CddbDiscToc kToc = CddbDiscToc::FromLba({0, 15000, 31234, 52000}, 70000);

// The id is calculated from kToc, so the server finds this entry only for lookups of that same
// table of contents. Each inner list of titles is one track, and its strings are successive lines
// of that title.
XmcdDisc Disc(const std::string& dtitle, std::vector<std::vector<std::string>> titles) {
  XmcdDisc d;
  d.DiscId = CddbClient::CalcDiscId(kToc);
  d.TrackOffsets = kToc.TrackOffsets;
  d.LengthSeconds = kToc.LengthSeconds;
  d.DTitle = dtitle;
  d.TrackTitleLines = std::move(titles);
  return d;
}

// Everything but host and port keeps the ripper's defaults, including the script path that the
// proxy test expects in its request.
CddbSettings Settings(const LoopbackCddbServer& server) {
  CddbSettings s = CddbSettings::Defaults(cd::CddbDefaults::Ripper);
  s.Server = LoopbackCddbServer::kHost;
  s.ServerPort = server.Port();
  return s;
}

// Long enough that only a real hang trips it on a loaded machine; servers that never answer get a
// client with a shorter one, still long enough for the good answers before the silence.
CddbClient QuickClient() { return CddbClient(CddbClient::Options{.TimeoutSeconds = 30}); }
// Each case with a silent server waits this long per lookup, so the value also sets how long those
// tests run.
CddbClient HostileClient() { return CddbClient(CddbClient::Options{.TimeoutSeconds = 5}); }

// The base class supplies m_boxes, which counts message boxes and keeps the last text, and m_temp
// for generated files.
class CddbLookupTest : public vxtest::VxTest {};

}  // namespace

TEST(CddbKey, JoinsRepeatedKeysAnchoredAtLineStarts) {
  // Each line is a trap for a loose search: a key in a comment, a key inside another value,
  // TTITLE1 as the beginning of TTITLE10, a carriage return, spaces around the equals sign and a
  // last line without an end.
  const std::string entry =
      "# TTITLE0=comment\n"
      "DTITLE=A / B\n"
      "EXTD=note: TTITLE2=not a key here\n"
      "TTITLE0=First\r\n"
      "TTITLE1  =  spaced  \n"
      "TTITLE10=Tenth\n"
      "TTITLE3=A very long name that CDDB \n"
      "TTITLE3=splits over\n"
      "TTITLE3= lines\n"
      "TTITLE4=\n"
      "TTITLE5=last line without an end";
  struct Case {
    const char* key;
    bool found;
    const char* value;
  };
  // The three TTITLE3 lines join with their inner spaces kept: "CDDB " + "splits over" + " lines".
  // Only the ends of the finished value are trimmed, as TTITLE1 shows.
  const Case cases[] = {
      {"TTITLE0", true, "First"},
      {"TTITLE1", true, "spaced"},
      {"TTITLE10", true, "Tenth"},
      {"TTITLE2", false, ""},
      {"TTITLE3", true, "A very long name that CDDB splits over lines"},
      {"TTITLE4", true, ""},
      {"TTITLE5", true, "last line without an end"},
      {"TTITLE6", false, ""},
      {"DTITLE", true, "A / B"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    // Tells a missing key from an empty one: TTITLE6 is not found and leaves the text alone, while
    // TTITLE4 is found and sets it to "".
    std::string value = "unchanged";
    EXPECT_EQ(cd::FindCddbKey(entry, c.key, value), c.found) << c.key;
    EXPECT_EQ(value, c.found ? c.value : "unchanged") << c.key;
  }
}

TEST(CddbKey, SplitsTheDiscTitleAtTheSeparator) {
  // The spaced separator comes before a bare slash, so "A/B Band / Record" gives "Record". Text
  // without a separator is all title, with its outer spaces removed.
  const std::pair<const char*, const char*> cases[] = {
      {"AC/DC / Back in Black", "Back in Black"},
      {"A/B Band / Record", "Record"},
      {"Artist/Title", "Title"},
      {"Artist /  Spaced", "Spaced"},
      {"   Record", "Record"},
      {"One / Two / Three", "Two / Three"},
      {"", ""},
  };
  for (const auto& [text, title] : cases) EXPECT_EQ(cd::CddbDiscTitle(text), title) << text;
}

TEST(CddbKey, CleansNamesForFiles) {
  // The slash and the question mark become "-", the colon "_" and each quote a space, while the
  // tab and the control byte vanish. The two spaces before Live are the original one and the
  // opening quote.
  EXPECT_EQ(cd::CleanCddbName("AC/DC: \"Live\"\t\x01?"), "AC-DC_  Live -");
  // Control bytes, 7F among them, are dropped and the remaining spaces trimmed, so a name can end
  // up empty.
  EXPECT_EQ(cd::CleanCddbName(" \x01\x02\x7F "), "");
  // Neither the dots nor the backslashes survive, so a name from the server cannot climb out of a
  // folder.
  EXPECT_EQ(cd::CleanCddbName("..\\..\\etc"), "__-__-etc");
  std::string longName;
  for (int i = 0; i < 150; ++i) longName += "\xC3\xA9";  // 300 bytes of two-byte characters
  std::string cut = cd::CleanCddbName(longName);
  // The cut must use the full limit and still fall between characters; half of a two-byte
  // character at the end would fail the UTF-8 check below.
  EXPECT_EQ(cut.size(), cd::kMaxCddbNameBytes);
  EXPECT_TRUE(platform::IsValidUtf8(cut));
}

TEST_F(CddbLookupTest, TheRipperNamesRowsFromTheFirstMatch) {
  LoopbackCddbServer server;
  ASSERT_TRUE(server.Ok());
  // Splitting has to come before cleaning, since cleaning turns slashes into "-" and would destroy
  // the separator. The third title holds a backslash and the letter t, the xmcd spelling of a tab,
  // and the fourth track has no title lines.
  server.AddDisc(Disc("A/B Band / Record: \"Live\"", {{"Intro/Outro"},
                                                      {"A very long title that the CDDB entry splits ", "in two"},
                                                      {"Tab\\there"},
                                                      {}}));
  // Five rows for a disc of four tracks, so the last has no track to be named after.
  std::vector<std::string> rows = {"Track 1", "Track 2", "Track 3", "Track 4", "Track 5"};
  cd::CddbDiscInfo info;
  auto client = QuickClient();
  ASSERT_TRUE(cd::RipperLookUpCddb(client, Settings(server), kToc, "<Track> <Title> (<Artist>, <Album>)", rows, info));
  EXPECT_EQ(info.Artist, "A-B Band");
  EXPECT_EQ(info.DiscTitle, "Record_  Live");
  EXPECT_EQ(info.Genre, "rock");
  EXPECT_TRUE(info.NamesValid);
  ASSERT_EQ(info.CddbNames.size(), 3u);
  // The track number is padded to two digits, and title, artist and album go into the template
  // already cleaned.
  EXPECT_EQ(rows[0], "01 Intro-Outro (A-B Band, Record_  Live)");
  EXPECT_EQ(rows[1], "02 A very long title that the CDDB entry splits in two (A-B Band, Record_  Live)");
  EXPECT_EQ(rows[2].find_first_of("\t\\"), std::string::npos) << rows[2];
  EXPECT_EQ(rows[3], "Track 4") << "a track without a title keeps its name";
  EXPECT_EQ(rows[4], "Track 5") << "a row beyond the disc's tracks keeps its name";
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(CddbLookupTest, TheRipperReportsNoMatchAndServerFailures) {
  const std::string notFound = platform::LoadString(IDS_CDDB_LOOKUP_FAILED);
  struct Case {
    const char* name;
    const char* command;
    // Empty means the server answers normally.
    std::optional<HttpAnswer> hostile;
    bool addDisc;
    std::string box;  // "": the client's error text
  };
  // "cddb" also breaks the query, while "cddb read" lets the query succeed and breaks only the
  // step after it. A disc that is unknown, or whose entry is unusable, gets the fixed text; a
  // failed connection gets the client's own.
  const Case cases[] = {
      {"unknown disc", "cddb", std::nullopt, false, notFound},
      {"silent server", "cddb", HttpAnswer::NeverAnswer(), true, ""},
      {"server closes", "cddb", HttpAnswer::CloseAtOnce(), true, ""},
      {"read never answered", "cddb read", HttpAnswer::NeverAnswer(), true, ""},
      {"entry without its revision", "cddb read",
       HttpAnswer::Ok("210 rock x entry follows\r\nDTITLE=A / B\r\nTTITLE0=x\r\n.\r\n"), true, notFound},
      {"entry without titles", "cddb read",
       HttpAnswer::Ok("210 rock x entry follows\r\n# Revision: 2\r\nDTITLE=A / B\r\nTTITLE0=\r\n.\r\n"), true,
       notFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackCddbServer server({.maxRequests = 10, .deadline = std::chrono::seconds(60)});
    ASSERT_TRUE(server.Ok());
    if (c.addDisc) server.AddDisc(Disc("A / B", {{"x"}, {"y"}, {"z"}, {"w"}}));
    if (c.hostile) server.SetHostile(c.command, *c.hostile);
    std::vector<std::string> rows = {"Track 1"};
    cd::CddbDiscInfo info;
    // The boxes add up over the cases of the loop, so each case compares with the count at its
    // start.
    size_t before = m_boxes.Count();
    const bool silent = c.hostile && c.hostile->kind == HttpAnswer::Kind::NeverAnswer;
    auto client = silent ? HostileClient() : QuickClient();
    EXPECT_FALSE(cd::RipperLookUpCddb(client, Settings(server), kToc, "<Title>", rows, info));
    ASSERT_EQ(m_boxes.Count(), before + 1);
    if (!c.box.empty()) {
      EXPECT_EQ(m_boxes.LastText(), c.box);
    } else {
      // The box must show this client's text, so the client has to be the one the lookup ran with.
      EXPECT_EQ(m_boxes.LastText(), client.GetErrorText());
      EXPECT_FALSE(m_boxes.LastText().empty());
    }
    EXPECT_EQ(rows[0], "Track 1");
    EXPECT_TRUE(info.DiscTitle.empty()) << "nothing taken from a lookup that found nothing";

    std::vector<TuneRecord> tracks(1);
    cd::CddbReaderState state;
    // A client of its own for the second lookup, so no state of the ripper's failed one carries
    // over.
    auto library = silent ? HostileClient() : QuickClient();
    cd::ReaderLookUpCddb(library, Settings(server), kToc, "<Title>", tracks, state);
    EXPECT_FALSE(state.CddbDone);
    EXPECT_TRUE(state.Artist.empty());
    EXPECT_TRUE(tracks[0].Title.empty());
    EXPECT_EQ(m_boxes.Count(), before + 1) << "the library's lookup is silent";
  }
}

// "A / B / C" is artist "A" and disc title "B / C" for both lookups.
TEST_F(CddbLookupTest, BothLookupsSplitTheDiscTitleOnce) {
  LoopbackCddbServer server;
  ASSERT_TRUE(server.Ok());
  server.AddDisc(Disc("A / B / C", {{"x"}}));
  std::vector<std::string> rows = {"r"};
  cd::CddbDiscInfo info;
  auto ripper = QuickClient();
  ASSERT_TRUE(cd::RipperLookUpCddb(ripper, Settings(server), kToc, "<Artist>=<Album>", rows, info));
  EXPECT_EQ(info.Artist, "A");
  // The slash left in the title after the split is then cleaned to "-".
  EXPECT_EQ(info.DiscTitle, "B - C");
  EXPECT_EQ(rows[0], "A=B - C");
  std::vector<TuneRecord> tracks(1);
  cd::CddbReaderState state;
  auto library = QuickClient();
  cd::ReaderLookUpCddb(library, Settings(server), kToc, "<Title>", tracks, state);
  EXPECT_EQ(state.Artist, "A");
  EXPECT_EQ(state.DiscTitle, "B - C");
  EXPECT_EQ(tracks[0].Artist, "A");
}

TEST_F(CddbLookupTest, TheLibraryReaderFillsTrackRecordsSilentlyOnce) {
  LoopbackCddbServer server;
  ASSERT_TRUE(server.Ok());
  // The third title is present but empty, and the fourth joins to "Four" with no space put in at
  // the seam.
  server.AddDisc(Disc("Artist / Album", {{"One"}, {"Two"}, {""}, {"Fo", "ur"}}));
  std::vector<TuneRecord> tracks(4);
  // A preset title makes it visible which records the lookup leaves alone; the third must still
  // say "old" afterwards.
  for (auto& t : tracks) t.Title = "old";
  cd::CddbReaderState state;
  auto client = QuickClient();
  cd::ReaderLookUpCddb(client, Settings(server), kToc, "<Track> <Title>", tracks, state);
  EXPECT_TRUE(state.CddbDone);
  EXPECT_EQ(state.Artist, "Artist");
  EXPECT_EQ(state.DiscTitle, "Album");
  EXPECT_EQ(tracks[0].Title, "One");
  EXPECT_EQ(tracks[0].Artist, "Artist");
  EXPECT_EQ(tracks[0].Album, "Album");
  // Only the file name follows the template; Title holds the bare name.
  EXPECT_EQ(tracks[0].FileName, "01 One");
  EXPECT_EQ(tracks[0].Path, "Audio CD");
  EXPECT_EQ(tracks[0].IsCdTrack, 1);
  EXPECT_EQ(tracks[2].Title, "old");
  EXPECT_EQ(tracks[3].FileName, "04 Four");

  // The second call gets the same state, whose CddbDone is now set, and must return without a
  // request.
  const size_t requests = server.Http().RequestCount();
  cd::ReaderLookUpCddb(client, Settings(server), kToc, "<Track> <Title>", tracks, state);
  EXPECT_EQ(server.Http().RequestCount(), requests) << "a named disc is not looked up again";
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(CddbLookupTest, TheLibraryReaderStaysSilentWhenTheServerFails) {
  // One server that never replies and one that replies but knows no disc: neither may fill a
  // record or show a box.
  for (auto answer : {HttpAnswer::NeverAnswer(), HttpAnswer::Ok("202 No match\r\n")}) {
    LoopbackCddbServer server({.maxRequests = 10, .deadline = std::chrono::seconds(60)});
    ASSERT_TRUE(server.Ok());
    server.SetHostile("cddb", answer);
    std::vector<TuneRecord> tracks(2);
    cd::CddbReaderState state;
    auto client = HostileClient();
    cd::ReaderLookUpCddb(client, Settings(server), kToc, "<Title>", tracks, state);
    EXPECT_FALSE(state.CddbDone);
    EXPECT_TRUE(tracks[0].Title.empty());
  }
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(CddbLookupTest, SettingsKeepTheDefaultsOfEachLookup) {
  // Both sets of defaults must be read before Save(), because stored values then replace them for
  // either lookup.
  auto page = CddbSettings::Load(cd::CddbDefaults::Page);
  EXPECT_EQ(page.Server, "gnudb.gnudb.org");
  EXPECT_EQ(page.ServerPort, 80);
  EXPECT_EQ(page.CgiScript, "/~cddb/cddb.cgi");
  EXPECT_EQ(page.UseProxy, 1);
  EXPECT_EQ(page.ProxyPort, 3128);
  auto library = CddbSettings::Load(cd::CddbDefaults::Library);
  EXPECT_EQ(library.UseProxy, 0);
  EXPECT_EQ(library.ProxyPort, 8088);
  EXPECT_NE(library.UserEmail, page.UserEmail);

  page.Server = "cddb.example.org";
  page.ProxyPort = 1234;
  ASSERT_TRUE(page.Save());
  // Loaded with the library's defaults, where UseProxy is 0 and ProxyPort 8088, so 1 and 1234 can
  // only come from what the page saved.
  auto back = CddbSettings::Load(cd::CddbDefaults::Library);
  EXPECT_EQ(back.Server, "cddb.example.org");
  EXPECT_EQ(back.UseProxy, 1) << "stored values win over any defaults";
  EXPECT_EQ(back.ProxyPort, 1234);
}

// A proxy is used when switched on and named; switched on without an address, the lookup goes direct.
TEST_F(CddbLookupTest, TheProxyIsUsedOnlyWithAnAddress) {
  LoopbackCddbServer server;
  ASSERT_TRUE(server.Ok());
  server.AddDisc(Disc("A / B", {{"x"}}));
  std::vector<std::string> rows = {"r"};
  cd::CddbDiscInfo info;
  auto direct = Settings(server);
  direct.UseProxy = 1;
  direct.ProxyServer.clear();
  auto client = QuickClient();
  EXPECT_TRUE(cd::RipperLookUpCddb(client, direct, kToc, "<Title>", rows, info));

  // The proxy answers "202 No match" itself, so the lookup fails by design; what counts is the
  // request it received.
  vxtest::LoopbackHttpServer proxy({HttpAnswer::Ok("202 No match\r\n")});
  ASSERT_TRUE(proxy.Ok());
  auto viaProxy = direct;
  viaProxy.Server = "cddb.example.org";
  viaProxy.ServerPort = 8880;
  viaProxy.ProxyServer = "127.0.0.1";
  viaProxy.ProxyPort = proxy.Port();
  auto proxied = QuickClient();
  EXPECT_FALSE(cd::RipperLookUpCddb(proxied, viaProxy, kToc, "<Title>", rows, info));
  ASSERT_GE(proxy.RequestCount(), 1u);
  // rfind with position 0 tests for a prefix. A proxy is sent the whole URL, so the target must
  // name the CDDB server and its port 8880, not the proxy's, and spaces in the command appear as
  // "+".
  EXPECT_EQ(proxy.Requests()[0].target.rfind("http://cddb.example.org:8880/~cddb/cddb.cgi?cmd=cddb+query+", 0), 0u)
      << proxy.Requests()[0].target;
}

TEST_F(CddbLookupTest, TheServerListShowsRowsOrMessage914) {
  LoopbackCddbServer server;
  ASSERT_TRUE(server.Ok());
  server.SetSites({"gnudb.gnudb.org http 80 /~cddb/cddb.cgi N000.00 W000.00 GnuDB"});
  auto client = QuickClient();
  std::vector<cd::CddbServerEntry> entries;
  std::vector<std::string> rows;
  ASSERT_TRUE(cd::LoadCddbServerList(client, Settings(server), entries, rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "gnudb.gnudb.org:  Port:80   CGI:/~cddb/cddb.cgi");

  server.SetHostile("sites", HttpAnswer::Ok("401 No site information available.\r\n"));
  // A new client for the failing list, so nothing of the first success can be taken for its
  // result.
  auto again = QuickClient();
  EXPECT_FALSE(cd::LoadCddbServerList(again, Settings(server), entries, rows));
  EXPECT_EQ(m_boxes.LastText(), "ERROR: Could Not Get Server List");
}

// A generated disc image read as a drive: its table of contents gives the disc id the server knows,
// and both lookups name its tracks; a silent server gives the ripper's message and leaves the
// library silent.
TEST_F(CddbLookupTest, NamesTheTracksOfADiscImage) {
  vxtest::CdImageSpec spec;
  // The tracks are 300, 380, 460 and 540 sectors long, so with the 150 frames in front they start
  // at 150, 450, 830 and 1290.
  for (unsigned i = 0; i < 4; ++i) spec.tracks.push_back(vxtest::AudioTrack(300 + 80 * static_cast<int>(i), i + 1));
  const auto image = vxtest::WriteCdImage(m_temp / "disc.cue", spec);
  CdReader reader;
  ASSERT_TRUE(reader.Open(image.cuePath.string(), false)) << reader.LastError();
  CdToc toc;
  ASSERT_TRUE(reader.ReadToc(toc));
  // The table of contents was copied into toc, so the reader is no longer needed for the lookups.
  reader.Close();
  const auto discToc = CddbDiscToc::FromCdToc(toc);
  ASSERT_EQ(discToc.TrackOffsets.size(), 4u);
  EXPECT_EQ(discToc.TrackOffsets[0], 150);
  EXPECT_EQ(discToc.TrackOffsets[1], 150 + 300);

  LoopbackCddbServer server;
  ASSERT_TRUE(server.Ok());
  // Built by hand, because Disc() is tied to kToc while this entry needs the id and offsets read
  // from the image.
  XmcdDisc disc;
  disc.DiscId = CddbClient::CalcDiscId(discToc);
  disc.TrackOffsets = discToc.TrackOffsets;
  disc.LengthSeconds = discToc.LengthSeconds;
  disc.DTitle = "AC/DC / Back in Black";
  disc.TrackTitleLines = {{"Hells Bells"}, {"Shoot to Thrill: the long ", "version"}, {"What Do You Do/For Money"}, {}};
  server.AddDisc(disc);

  std::vector<std::string> rows = {"Track01", "Track02", "Track03", "Track04"};
  cd::CddbDiscInfo info;
  auto ripper = QuickClient();
  ASSERT_TRUE(cd::RipperLookUpCddb(ripper, Settings(server), discToc, "<Track> <Artist> - <Title>", rows, info));
  // The colon becomes "_" and the slash "-", and the track without a title keeps its row.
  EXPECT_EQ(rows, (std::vector<std::string>{"01 AC-DC - Hells Bells", "02 AC-DC - Shoot to Thrill_ the long version",
                                            "03 AC-DC - What Do You Do-For Money", "Track04"}));
  EXPECT_EQ(info.DiscTitle, "Back in Black");

  std::vector<TuneRecord> tracks(4);
  cd::CddbReaderState state;
  auto library = QuickClient();
  cd::ReaderLookUpCddb(library, Settings(server), discToc, "<Track> <Title>", tracks, state);
  EXPECT_EQ(tracks[1].Title, "Shoot to Thrill_ the long version");
  EXPECT_EQ(tracks[1].Album, "Back in Black");

  // Replaced only after both good lookups, which needed the real answers.
  server.SetHostile("cddb", HttpAnswer::NeverAnswer());
  auto silentRipper = HostileClient();
  EXPECT_FALSE(cd::RipperLookUpCddb(silentRipper, Settings(server), discToc, "<Title>", rows, info));
  EXPECT_EQ(m_boxes.Count(), 1u);
  std::vector<TuneRecord> untouched(4);
  // A new state is needed: one already marked done would skip the server, and the silence would
  // prove nothing.
  cd::CddbReaderState fresh;
  auto silentLibrary = HostileClient();
  cd::ReaderLookUpCddb(silentLibrary, Settings(server), discToc, "<Title>", untouched, fresh);
  EXPECT_FALSE(fresh.CddbDone);
  // Still the ripper's single box, so the library lookup added none.
  EXPECT_EQ(m_boxes.Count(), 1u);
}
