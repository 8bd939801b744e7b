/*
 * Feeds small XML documents to the tune database reader and checks the records, the count of
 * rejected tunes and the error code. Three helpers nest to make a document: Children gives the
 * fields of one tune, Tune wraps them, and Database adds the root element and the sort order. Most
 * tests parse the text in memory; the last two write it to a temporary folder and read it from
 * disk. Two levels of failure are kept apart: a bad document gives an error and no records, a bad
 * tune is only counted while its neighbours are kept.
 */
#include "library/TuneDatabaseFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/Fixtures.h"

using library::ParseTuneDatabase;
using library::ReadTuneDatabaseFile;
using library::TuneDatabaseReadError;

namespace {

// The children go in unescaped, so callers can pass raw markup, wrong element names or nothing at
// all.
std::string Tune(int id, const std::string& children) {
  return "<Tune id=\"" + std::to_string(id) + "\">" + children + "</Tune>";
}

// The order of these elements matters, because the reader assigns fields by position and not by
// name: a new element in the middle would shift all fields after it. Texts are inserted as they
// are, so a title with & or < must come already escaped.
std::string Children(const std::string& title, const std::string& path, const std::string& name,
                     const std::string& size = "1000", const std::string& length = "61") {
  return "<Title>" + title + "</Title><Path>" + path + "</Path><FileName>" + name + "</FileName><FileSize>" + size +
         "</FileSize><Type>mp3</Type><Album>Al</Album><Artist>Ar</Artist><Genre>Rock</Genre><Year>1999</Year>"
         "<TrackNum>3</TrackNum><AlbumNum>1</AlbumNum><SampleRate>128000</SampleRate><Bits>16</Bits><Length>" +
         length + "</Length><Modified>8589934592</Modified><Added>1700000000</Added><Preset>P1</Preset>";
}

std::string Database(const std::string& tunes, const std::string& version = "1.0") {
  return "<?xml version=\"1.0\"?>\r\n<ZOReroze searchable=\"1\" dbVersion=\"" + version +
         "\" ProgramVersion=\"6.5\">\r\n<Sort><Dir>1</Dir><Col>4</Col></Sort>\r\n" + tunes + "</ZOReroze>\r\n";
}

}  // namespace

TEST(TuneDatabaseFile, ReadsEveryFieldAndTheSortOrder) {
  // The second size, 4294967296, is 2^32 and the modified time 8589934592 is 2^33: both would be
  // lost in a 32-bit field. The first tune has negative numbers, which size and length treat
  // differently.
  const auto r = ParseTuneDatabase(Database(Tune(0, Children("A &amp; B &lt;live&gt;", "C:\\Music\\\\Rock\\", "x.mp3",
                                                                      "-1", "-5")) +
                                            Tune(1, Children("Two", "/home/u/m", "y.wav", "4294967296"))));
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.Contents.SortAscending, 1);
  EXPECT_EQ(r.Contents.SortColumn, 4);
  ASSERT_EQ(r.Contents.Library.size(), 2u);
  const TuneRecord& a = r.Contents.Library[0];
  EXPECT_EQ(a.Title, "A & B <live>");
  EXPECT_EQ(a.Path, "/Music/Rock");  // drive letter dropped, doubled and trailing separators gone
  EXPECT_EQ(a.FileName, "x.mp3");
  EXPECT_EQ(a.FileSize, -1);  // kept as stored
  EXPECT_EQ(a.Length, 0);     // a negative playing time is no time
  EXPECT_EQ(a.Type, "mp3");
  EXPECT_EQ(a.Album, "Al");
  EXPECT_EQ(a.Artist, "Ar");
  EXPECT_EQ(a.Genre, "Rock");
  EXPECT_EQ(a.Year, 1999);
  EXPECT_EQ(a.TrackNum, 3);
  EXPECT_EQ(a.AlbumNum, 1);
  EXPECT_EQ(a.SampleRate, 128000);
  EXPECT_EQ(a.Bits, 16);
  EXPECT_EQ(a.Modified, int64_t{1} << 33);
  EXPECT_EQ(a.Added, 1700000000);
  EXPECT_EQ(a.Preset, "P1");
  // The document has no element for this field, so the record's default shows.
  EXPECT_EQ(a.IsCdTrack, 0);
  EXPECT_EQ(r.Contents.Library[1].FileSize, int64_t{1} << 32);
  EXPECT_EQ(r.Contents.Library[1].GetFullPath(), "/home/u/m/y.wav");
}

TEST(TuneDatabaseFile, ChildrenAreReadByPositionAndMissingOnesKeepDefaults) {
  // The names a to d mean nothing; d is the fourth element and therefore the file size. The XML
  // comment doesn't take up a position, and the foreign element between the tunes is skipped
  // without counting as rejected.
  const auto r = ParseTuneDatabase(
      Database(Tune(0, "<a>T</a><!-- note --><b>/m</b><c>n.ogg</c><d>12</d>") + "<Other/>" + Tune(1, "")));
  ASSERT_TRUE(r.Ok());
  ASSERT_EQ(r.Contents.Library.size(), 1u);  // the empty Tune names no file
  EXPECT_EQ(r.Contents.Rejected, 1u);
  const TuneRecord& t = r.Contents.Library[0];
  EXPECT_EQ(t.Title, "T");
  EXPECT_EQ(t.Path, "/m");
  EXPECT_EQ(t.FileName, "n.ogg");
  EXPECT_EQ(t.FileSize, 12);
  EXPECT_EQ(t.Bits, 16);
  EXPECT_EQ(t.Preset, "TuneLibDefault");
}

TEST(TuneDatabaseFile, HostileOrForeignFilesGiveAnErrorAndNoRecords) {
  const std::string good = Database(Tune(0, Children("T", "/m", "a.mp3")));
  // Cutting 14 characters removes the 11 of the closing root tag, the 2 of the line end and the
  // last bracket of the tune's own closing tag. A root without a version is treated like one with
  // another version. The document type case drops the XML declaration and is refused although its
  // entity is never used.
  struct Case {
    std::string text;
    TuneDatabaseReadError error;
  } cases[] = {
      {"", TuneDatabaseReadError::NotXml},
      {"not xml at all", TuneDatabaseReadError::NotXml},
      {good.substr(0, good.size() / 2), TuneDatabaseReadError::NotXml},
      {good.substr(0, good.size() - 14), TuneDatabaseReadError::NotXml},  // cut before the root closes
      {"<?xml version=\"1.0\"?><Library/>", TuneDatabaseReadError::NoRoot},
      {Database("", "1.1"), TuneDatabaseReadError::OtherVersion},
      {"<ZOReroze searchable=\"1\"/>", TuneDatabaseReadError::OtherVersion},
      // XML cannot name the character 0.
      {Database(Tune(0, Children("nul", "/m", "a&#0;b.mp3"))), TuneDatabaseReadError::NotXml},
      // A document type could declare entities that expand without bound: never read.
      {"<!DOCTYPE ZOReroze [<!ENTITY a \"aaaaaaaa\">]>" + good.substr(good.find("<ZOReroze")),
       TuneDatabaseReadError::NotXml},
  };
  for (const Case& c : cases) {
    const auto r = ParseTuneDatabase(c.text);
    EXPECT_EQ(r.Error, c.error) << c.text;
    // Holds for the truncated documents too: a tune met before the error must not reach the
    // caller.
    EXPECT_TRUE(r.Contents.Library.empty());
  }
}

TEST(TuneDatabaseFile, NamesThatCannotNameOneFileAreRejected) {
  // Of the five tunes, three are rejected: a climbing path, a bare "..", and a backslash, which is
  // a separator in a folder but not allowed in a file name. The control character in a folder is
  // no reason to reject.
  const auto r = ParseTuneDatabase(Database(
      Tune(0, Children("up", "/m", "../../etc/passwd")) + Tune(1, Children("dot", "/m", "..")) +
      Tune(2, Children("ctl", "/m\x01x", "a.mp3")) + Tune(3, Children("bs", "/m", "a\\b.mp3")) +
      Tune(4, Children("ok", "/m", "ok.mp3"))));
  ASSERT_TRUE(r.Ok());
  // Kept and rejected tunes must add up to the five written, so none can vanish uncounted.
  EXPECT_EQ(r.Contents.Rejected + r.Contents.Library.size(), 5u);
  for (const TuneRecord& t : r.Contents.Library) {
    EXPECT_EQ(t.FileName.find('/'), std::string::npos);
    EXPECT_EQ(t.FileName.find('\\'), std::string::npos);
    EXPECT_NE(t.FileName, "..");
    EXPECT_EQ(t.FileName.find('\0'), std::string::npos);
    EXPECT_EQ(t.Path.find('\x01'), std::string::npos);
  }
  // The control character becomes the replacement mark: the record holds no such byte.
  std::vector<std::string> titles;
  for (const TuneRecord& t : r.Contents.Library) titles.push_back(t.Title);
  EXPECT_EQ(titles, (std::vector<std::string>{"ctl", "ok"}));
  EXPECT_EQ(r.Contents.Library[0].Path, "/m\xEF\xBF\xBDx");
}

// A record's folder is joined to its file name and handed to the desktop by Open Folder: only an
// absolute folder in normal form is kept.
TEST(TuneDatabaseFile, FoldersThatAreRelativeOrClimbAreRejected) {
  // Drive letters and backslashes are converted before the check, so C:\Music\Artist counts as
  // absolute while Music\Artist stays relative. A tilde isn't expanded, which makes ~/music
  // relative as well. Dot segments are refused, not resolved.
  const struct {
    const char* folder;
    bool kept;
  } cases[] = {
      {"/music/Artist", true},     {"C:\\Music\\Artist", true}, {"/", true},
      {"music/Artist", false},     {"Music\\Artist", false},     {"", false},
      {"/music/../etc", false},    {"/music/./Artist", false},     {"..", false},
      {"/music/Artist/..", false}, {"~/music", false},
  };
  for (const auto& c : cases) {
    const auto r = ParseTuneDatabase(Database(Tune(0, Children("t", c.folder, "a.mp3"))));
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Contents.Library.size(), c.kept ? 1u : 0u) << c.folder;
    EXPECT_EQ(r.Contents.Rejected, c.kept ? 0u : 1u) << c.folder;
  }
  // Unlike the parser cases above, this check depends on the disk: the folder must exist and be a
  // directory.
  vxtest::TempDir dir;
  std::ofstream(dir / "file") << "x";
  EXPECT_TRUE(library::IsOpenableFolder(dir.path().string()));
  EXPECT_FALSE(library::IsOpenableFolder((dir / "file").string()));
  EXPECT_FALSE(library::IsOpenableFolder((dir / "gone").string()));
  // This path leads back to the same existing folder, so it is refused for its form alone.
  EXPECT_FALSE(library::IsOpenableFolder(dir.path().string() + "/../" + dir.path().filename().string()));
}

TEST(TuneDatabaseFile, LegacyBytesBecomeUtf8AndOutOfRangeNumbersAreClamped) {
  // Again only positions count: Y is the fifth element, the type, and Yr the ninth, the year. The
  // lone byte E9 isn't valid UTF-8, so the text is taken as a legacy encoding and becomes the two
  // bytes C3 A9. The year is beyond 32 bits and stops at INT32_MAX.
  const auto r = ParseTuneDatabase(
      Database(Tune(0, "<T>Caf\xe9</T><P>/m</P><F>a.wav</F><S>0</S><Y>wav</Y><A/><B/><G/><Yr>99999999999</Yr>")));
  ASSERT_TRUE(r.Ok());
  ASSERT_EQ(r.Contents.Library.size(), 1u);
  EXPECT_EQ(r.Contents.Library[0].Title, "Caf\xc3\xa9");
  EXPECT_EQ(r.Contents.Library[0].Year, INT32_MAX);
}

TEST(TuneDatabaseFile, ReadsFromDiskAndReportsMissingFiles) {
  vxtest::TempDir dir;
  EXPECT_EQ(ReadTuneDatabaseFile(dir / "absent.xml").Error, TuneDatabaseReadError::Missing);
  {
    // The stream lives in its own block so that it is closed, and its data written out, before the
    // file is read.
    std::ofstream out(dir / "lib.xml", std::ios::binary);
    out << Database(Tune(0, Children("T", "/m", "a.flac")));
  }
  const auto r = ReadTuneDatabaseFile(dir / "lib.xml");
  ASSERT_TRUE(r.Ok());
  ASSERT_EQ(r.Contents.Library.size(), 1u);
  EXPECT_EQ(r.Contents.Library[0].FileName, "a.flac");
}

// The file is read in blocks: a character or a legacy byte at a block's edge, and a field whose
// text comes after blank text and a nested element, read as a whole file would be.
TEST(TuneDatabaseFile, BlocksOfTheFileJoinIntoTheSameTexts) {
  vxtest::TempDir dir;
  struct Case {
    const char* name;
    std::string title;     // as written
    std::string expected;  // as read
    bool legacy;           // elsewhere in the file, a byte that is not UTF-8
  } cases[] = {
      {"UTF-8 across the edge", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", false},
      {"legacy across the edge", "\xe9t\xe9", "\xc3\xa9t\xc3\xa9", false},
      {"bytes that look like UTF-8 in a legacy file", "\xc3\xa9", "\xc3\x83\xc2\xa9", true},
      {"blank text, then a nested element", "\n  <x/>Real", "Real", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The title starts on the last byte of the reader's first 64 kB block.
    std::string head = Database("").substr(0, Database("").find("</ZOReroze>"));
    const std::string open = "<Tune><Title>";
    // The subtraction leaves room for the opening tags, the 4 and 3 characters of the comment
    // marks, and 1 byte of title. Everything before the title is thus 65535 bytes long, and the
    // title's first byte has offset 65535: of a two-byte character, C3 ends one block and A9
    // begins the next.
    head += "<!--" + std::string(65536 - head.size() - open.size() - 4 - 3 - 1, 'c') + "-->";
    // The legacy byte comes in a later tune, so the encoding can't be settled from the title
    // alone: C3 A9 would pass as one UTF-8 character, but the file as a whole isn't UTF-8, and
    // each byte becomes a character of its own.
    const std::string text = head + open + c.title + "</Title><P>/m</P><F>a.wav</F></Tune>" +
                             (c.legacy ? Tune(1, "<T>\xe9</T><P>/m</P><F>b.wav</F>") : "") + "</ZOReroze>";
    vxtest::WriteBytes(dir / "lib.xml", text);
    const auto r = ReadTuneDatabaseFile(dir / "lib.xml");
    ASSERT_TRUE(r.Ok()) << static_cast<int>(r.Error);
    ASSERT_GE(r.Contents.Library.size(), 1u);
    EXPECT_EQ(r.Contents.Library[0].Title, c.expected);
    // The same text parsed in one piece must give the same title, which ties the block reader to
    // the in-memory one.
    EXPECT_EQ(ParseTuneDatabase(text).Contents.Library[0].Title, c.expected);
  }
}
