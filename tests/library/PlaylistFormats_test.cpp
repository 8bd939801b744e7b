/*
 * Checks the playlist readers and writers by exact results. The import tests hand a text and a
 * base folder to a parser and compare the absolute paths that come back, along with the count of
 * refused entries where the parser reports one. The export tests compare whole output strings, so
 * a changed tab, blank or line end fails them. Two further tests join the halves: one parses
 * exported text again, the other writes files to a temporary folder and reads them through
 * ReadPlaylistText first.
 */
#include "library/PlaylistFormats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/Fixtures.h"

using library::CueSheet;
using library::ParseCueSheet;
using library::ParseM3u;
using library::ParseWaveList;

namespace {

// Builds a binary wave list in memory: a zero-filled header that starts with the header text, one
// fixed-size record for each path, then `tail` filler bytes that stand for an incomplete record. A
// path must be shorter than kWaveListRecordSize, or its record would outgrow the fixed size and
// shift those after it.
std::string WaveList(const std::vector<std::string>& paths, size_t tail = 0, bool goodHeader = true) {
  std::string bytes(library::kWaveListHeaderSize, '\0');
  const std::string header = library::kWaveListHeaderText;
  bytes.replace(0, header.size(), header);
  // Overwrites the zero right after the header text, so the text itself still matches and only its
  // end is wrong.
  if (!goodHeader) bytes[header.size()] = '!';
  for (const std::string& p : paths) {
    std::string record(library::kWaveListRecordSize, 'x');  // junk after the terminating zero
    // Replaces one character more than the path has, because the terminating zero goes in too; the
    // record keeps its length.
    record.replace(0, p.size() + 1, p + '\0');
    bytes += record;
  }
  return bytes + std::string(tail, 'y');
}

}  // namespace

TEST(PlaylistFormats, ImportedPathsAreNativeAbsoluteAndSafe) {
  struct Case {
    const char* entry;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"a.mp3", "/lists/a.mp3"},
      {".\\sub\\b.wav", "/lists/sub/b.wav"},
      {"..\\up\\c.wav", "/up/c.wav"},
      {"C:\\Music\\\\Rock\\d.mp3", "/Music/Rock/d.mp3"},  // drive dropped: a missing file if not there
      {"/abs/./x/../e.flac", "/abs/e.flac"},
      {"../../../../etc/passwd", "/etc/passwd"},  // resolved, named only: nothing here opens it
      {"", std::nullopt},
      {"sub/", std::nullopt},
      {"..", std::nullopt},
      {"bad\x01name.mp3", std::nullopt},
      {"tab\tname.mp3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(library::ImportedPath(c.entry, "/lists"), c.path);
  }
  // The explicit length 7 keeps the zero and what follows it in the view; as a plain C string the
  // entry would end after its first letter.
  EXPECT_EQ(library::ImportedPath(std::string_view("a\0b.mp3", 7), "/lists"), std::nullopt);
  EXPECT_EQ(library::ImportedPath(std::string(5000, 'a'), "/lists"), std::nullopt);
}

TEST(PlaylistFormats, M3uSkipsCommentsAndStripsLineEnds) {
  // Line ends are mixed and the last line has none, yet last.ogg must still be read. Blank and
  // comment lines don't count as rejected; only the name with the control character does.
  const auto list = ParseM3u(
      "#EXTM3U\r\n#EXTINF: 61, Band - Song\r\nsong.mp3\r\n\r\n   \r\n  # indented comment\r\n  sub\\two.wav\r\n"
      "C:\\Music\\three.mp3\nbad\x02.mp3\nlast.ogg",
      "/home/u/lists");
  EXPECT_EQ(list.Paths, (std::vector<std::string>{"/home/u/lists/song.mp3", "/home/u/lists/sub/two.wav",
                                                 "/Music/three.mp3", "/home/u/lists/last.ogg"}));
  EXPECT_EQ(list.Rejected, 1u);
}

TEST(PlaylistFormats, CueSheetGivesEachFileItsOwnTitle) {
  // TITLE and PERFORMER lines before the first FILE describe the sheet, later ones the file above
  // them. Keywords match in either case, quotes are optional, and a FILE line may lack its type.
  // Five FILE lines give four files and one rejection.
  const CueSheet sheet = ParseCueSheet(
      "REM GENRE Rock\r\n"
      "PERFORMER \"The Band\"\r\n"
      "TITLE \"Live Album\"\r\n"
      "FILE \"a b.wav\" WAVE\r\n"
      "  TRACK 01 AUDIO\r\n"
      "    TITLE \"x\"\r\n"
      "    PERFORMER \"Guest\"\r\n"
      "    INDEX 01 00:00:00\r\n"
      "file b.mp3 MP3\r\n"
      "  TRACK 02 AUDIO\r\n"
      "FILE   ..\\other\\c.wav   wave\n"
      "  TITLE plain words\n"
      "FILE \"bad\x01.wav\" WAVE\n"
      "  TITLE \"lost\"\n"
      "FILE noquote.wav\n",
      "/cd");
  EXPECT_EQ(sheet.Title, "Live Album");
  EXPECT_EQ(sheet.Performer, "The Band");
  ASSERT_EQ(sheet.Files.size(), 4u);
  EXPECT_EQ(sheet.Files[0].Path, "/cd/a b.wav");
  EXPECT_EQ(sheet.Files[0].Title, "x");
  EXPECT_EQ(sheet.Files[0].Performer, "Guest");
  EXPECT_EQ(sheet.Files[1].Path, "/cd/b.mp3");  // the type word is not part of the name
  EXPECT_EQ(sheet.Files[1].Title, "");          // nothing carried over from a.wav
  EXPECT_EQ(sheet.Files[2].Path, "/other/c.wav");
  EXPECT_EQ(sheet.Files[2].Title, "plain words");
  EXPECT_EQ(sheet.Files[3].Path, "/cd/noquote.wav");
  EXPECT_EQ(sheet.Files[3].Title, "");  // "lost" belonged to the dropped file
  EXPECT_EQ(sheet.Rejected, 1u);
}

TEST(PlaylistFormats, WaveListsByTheirLength) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::vector<std::string>> paths;
  };
  // Complete records are counted from the length and a partial one at the end is ignored. The
  // sizes 523 and 600 take the header as 192 bytes. Here {{}} is a list that is present but empty,
  // while nullopt means the bytes aren't a wave list; empty input counts as an empty list.
  const Case cases[] = {
      {"three records", WaveList({"C:\\a.wav", "b.wav", "sub\\c.wav"}), {{"/a.wav", "/w/b.wav", "/w/sub/c.wav"}}},
      {"two and a part", WaveList({"a.wav", "b.wav"}, 100), {{"/w/a.wav", "/w/b.wav"}}},
      {"523 bytes", WaveList({}, 523 - 192), {{}}},
      {"header and part of a record", WaveList({}, 600 - 192), {{}}},
      {"empty", "", {{}}},
      {"wrong header", WaveList({"a.wav"}, 0, false), std::nullopt},
      {"other file", std::string(2000, 'Q'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = ParseWaveList(c.bytes, "/w");
    ASSERT_EQ(list.has_value(), c.paths.has_value());
    if (list) {
      EXPECT_EQ(list->Paths, *c.paths);
    }
  }
}

TEST(PlaylistFormats, ExportsHaveTheirExactBytes) {
  const std::vector<std::string> entries{"/m/One.wav", "/m/Two \"2\".mp3", "/m/Three.flac"};
  // Lengths are in milliseconds: 61500 gives 01:01.500, and the sum 64750 gives 01:04.750. Minutes
  // never roll over into hours, and no line end follows the total.
  EXPECT_EQ(library::FormatTextExport(entries, {61500, 0, 3250}),
            "Track\tTitle\tLength\tFilePath\n"
            "1\tOne\t01:01.500\t/m/One.wav\n"
            "2\tTwo \"2\"\t00:00.000\t/m/Two \"2\".mp3\n"
            "3\tThree\t00:03.250\t/m/Three.flac\n"
            "Total Playing Time: 01:04.750");
  // 25 days: the total counts on instead of wrapping at 2^31 milliseconds.
  EXPECT_EQ(library::FormatPlayingTime(int64_t{25} * 24 * 3600 * 1000 + 1), "36000:00.001");
  // Titles come from the file name without its extension. Double quotes in a title become single
  // ones, but the FILE line keeps the path unchanged, since altering it would name another file.
  EXPECT_EQ(library::FormatCueExport({entries[0], entries[1]}),
            "FILE \"/m/One.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
            "FILE \"/m/Two \"2\".mp3\" MP3\n  TRACK 02 AUDIO\n    TITLE \"Two '2'\"\n    INDEX 01 00:00:00\n");

  std::vector<TuneRecord> records(2);
  records[0].Path = "/m";
  records[0].FileName = "One.wav";
  records[0].Artist = "Band";
  records[0].Title = "Song\nOne";
  records[0].Length = int64_t{3} << 32;
  records[1].Path = "/m";
  records[1].FileName = "Two.mp3";
  records[1].Title = "Two";
  records[1].Length = 7;
  // Given records, the writer lists those and not the entries, so Three.flac is absent. The line
  // break in the title turns into a blank to keep #EXTINF on one line, and 3 * 2^32 = 12884901888
  // shows that lengths keep 64 bits.
  EXPECT_EQ(library::FormatM3uExport(entries, &records, true),
            "#EXTM3U\n#EXTINF: 12884901888, Band - Song One\n/m/One.wav\n#EXTINF: 7,  - Two\n/m/Two.mp3\n");
  EXPECT_EQ(library::FormatM3uExport(entries, &records, false),
            "#EXTM3U\n#EXTINF: 12884901888, Band - Song One\nOne.wav\n#EXTINF: 7,  - Two\nTwo.mp3\n");
  // Without records there are no #EXTINF data to write: the entry stays a full path even though
  // the last argument is false.
  EXPECT_EQ(library::FormatM3uExport({entries[0]}, nullptr, false), "/m/One.wav\n");
  EXPECT_EQ(library::FormatPlsExport(entries, &records),
            "[playlist]\nVersion=2\nNumberOfEntries=2\n"
            "File1=/m/One.wav\nTitle1=Song One\nLength1=12884901888\n\n"
            "File2=/m/Two.mp3\nTitle2=Two\nLength2=7\n\n");
  // With no record to ask, the title falls back to the file name and the length to -1.
  EXPECT_EQ(library::FormatPlsExport({entries[0]}, nullptr),
            "[playlist]\nVersion=2\nNumberOfEntries=1\nFile1=/m/One.wav\nTitle1=One\nLength1=-1\n\n");
}

TEST(PlaylistFormats, ExportedCueAndM3uReadBackToTheSamePaths) {
  const std::vector<std::string> entries{"/m/a b.wav", "/m/sub/Ünï.mp3", "/m/c.flac"};
  std::vector<std::string> fromCue;
  // The loop's hidden reference binds to a member of the temporary sheet, which keeps the whole
  // sheet alive until the loop ends.
  for (const auto& f : ParseCueSheet(library::FormatCueExport(entries), "/elsewhere").Files) fromCue.push_back(f.Path);
  EXPECT_EQ(fromCue, entries);
  EXPECT_EQ(ParseM3u(library::FormatM3uExport(entries, nullptr, true), "/elsewhere").Paths, entries);
}

TEST(PlaylistFormats, ReadsLegacyTextAndBoundsTheSize) {
  vxtest::TempDir dir;
  // Each unnamed stream is destroyed at the end of its statement, which flushes and closes the
  // file before it is read below.
  std::ofstream(dir / "l.m3u", std::ios::binary) << "\xEF\xBB\xBFone.mp3\n";
  std::ofstream(dir / "w.m3u", std::ios::binary) << "Caf\xE9.mp3\r\n";
  EXPECT_EQ(ParseM3u(*library::ReadPlaylistText(dir / "l.m3u"), dir.path()).Paths,
            std::vector<std::string>{(dir / "one.mp3").string()});
  EXPECT_EQ(ParseM3u(*library::ReadPlaylistText(dir / "w.m3u"), dir.path()).Paths,
            std::vector<std::string>{(dir / "Café.mp3").string()});
  EXPECT_FALSE(library::ReadPlaylistText(dir / "missing.m3u"));
  // A long list is read whole; an absurd one is not read at all.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "t" + std::to_string(i) + ".mp3\n";
  EXPECT_EQ(ParseM3u(many, "/x").Paths.size(), 100000u);
  // Growing the file that was read above to one byte past the limit makes its size the only reason
  // for refusal.
  std::filesystem::resize_file(dir / "l.m3u", library::kMaxPlaylistFileBytes + 1);
  EXPECT_FALSE(library::ReadPlaylistText(dir / "l.m3u"));
}
