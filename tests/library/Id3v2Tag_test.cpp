/*
 * Checks that ID3 tags in MP3 files are read correctly and that an edit leaves alone what it did
 * not touch. Helpers build tags byte by byte or have ffmpeg write them, and ffprobe gives a second
 * reading to compare with. An edit through library::WriteTags follows one path: Read fills a
 * record, a copy of it is changed, both records are handed over, and the file is then probed and
 * read again. The tests on the Id3Test fixture need ffmpeg and ffprobe; the last one works on
 * bytes in memory and runs without them.
 */
#include "codecs/Id3v2Tag.h"

#include <gtest/gtest.h>
#include <id3/tag.h>

#include <map>
#include <random>

#include "library/TuneDatabase.h"
#include "library/TuneTags.h"
#include "platform/Text.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

// Four bytes of seven bits each, highest first, so that bit 7 stays clear in each byte. 300 is 2 *
// 128 + 44 and gives 00 00 02 2C. Only the low 28 bits of `v` are kept.
std::string SyncSafe(uint32_t v) {
  std::string s;
  for (int shift = 21; shift >= 0; shift -= 7) s += static_cast<char>((v >> shift) & 0x7F);
  return s;
}

// The lowest `bytes` bytes of `v`, highest first: 300 in three bytes is 00 01 2C. Higher bits are
// dropped without notice.
std::string BigEndian(uint32_t v, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A frame as stored in `version`; `plainSize` writes a 2.4 size unencoded, as some taggers do.
std::string Frame(int version, const std::string& id, const std::string& body, uint16_t flags = 0,
                  bool plainSize = false) {
  const auto size = static_cast<uint32_t>(body.size());
  // Version 2.2 has three-letter identifiers, a three-byte size and no flag bytes, so `flags` and
  // `plainSize` have no effect here.
  if (version == 2) return id + BigEndian(size, 3) + body;
  // The size counts the body alone, not the ten bytes of the frame header. Version 2.3 stores it
  // as a plain number, 2.4 in seven-bit bytes; the two forms look the same up to 127.
  return id + (version == 4 && !plainSize ? SyncSafe(size) : BigEndian(size, 4)) + BigEndian(flags, 2) + body;
}

// A whole tag: "ID3", version, revision 0, flags and size, then the frames. The size includes the
// padding but not the ten header bytes. The zeros of the padding cannot begin a frame identifier,
// so they mark where the frames end.
std::string Tag(int version, const std::string& frames, uint8_t flags = 0, size_t padding = 16) {
  std::string body = frames + std::string(padding, '\0');
  return std::string("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
         SyncSafe(static_cast<uint32_t>(body.size())) + body;
}

// Unsynchronisation as writers apply it: a zero after each 0xFF that a sync pattern or a zero follows.
std::string Unsync(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    // A 0xFF at the very end counts too, since whatever comes next in the file could complete a
    // sync pattern. The bytes FF FE FF 00 become FF 00 FE FF 00 00.
    if (static_cast<uint8_t>(s[i]) == 0xFF && (i + 1 == s.size() || static_cast<uint8_t>(s[i + 1]) >= 0xE0 || s[i + 1] == '\0'))
      out += '\0';
  }
  return out;
}

// Built from a count because a "\0" literal would convert to an empty string. It serves as the
// Latin-1 encoding byte, as a text terminator and as a zero flag byte.
const std::string kZero(1, '\0');
// "ÿ" in UTF-16 with a byte-order mark: its bytes need unsynchronisation.
const std::string kYUtf16 = "\x01\xFF\xFE\xFF" + kZero;

// "Café Ärger" in each encoding of the format.
const std::string kLatin1 = "Caf\xE9 \xC4rger";
// The length is given because the text is full of zero bytes: ten characters of two bytes each.
// Neither UTF-16 constant holds a byte-order mark, so a test can put one in front or leave it out.
const std::string kUtf16Le = std::string("C\0a\0f\0\xE9\0 \0\xC4\0r\0g\0e\0r\0", 20);
const std::string kUtf16Be = std::string("\0C\0a\0f\0\xE9\0 \0\xC4\0r\0g\0e\0r", 20);
const std::string kUtf8 = "Café Ärger";

// Half a second of a tone as an MP3 file without tags.
std::string UntaggedMp3(const fs::path& dir) {
  const fs::path mp3 = dir / "plain.mp3";
  // Leaving out the Xing frame as well as the ID3 tag makes the file start with plain audio. A
  // test can then put any tag before these bytes or a version 1 tag after them. The check is an
  // EXPECT because an ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(vxtest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5",
                             "-c:a", "libmp3lame", "-b:a", "64k", "-id3v2_version", "0", "-write_xing", "0",
                             mp3.string()}),
            0);
  return vxtest::ReadBytes(mp3);
}

// The tags as ffprobe shows them ("title", "artist", ...).
std::map<std::string, std::string> Probe(const fs::path& file) {
  std::string out;
  vxtest::RunTool({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=noprint_wrappers=1",
                   file.string()},
                  &out);
  std::map<std::string, std::string> tags;
  for (const std::string& line : platform::Split(out, '\n')) {
    // Only lines that open a tag count; the later lines of a value that spans several are dropped.
    if (line.rfind("TAG:", 0) != 0) continue;
    const size_t eq = line.find('=');
    // In "TAG:title=One" the '=' is at 9, so the key is the five characters from 4 on. Only the
    // first '=' splits, which leaves later ones in the value. Keys are lower-cased so that lookups
    // don't depend on how ffprobe spells them.
    if (eq != std::string::npos) tags[platform::ToLowerAscii(line.substr(4, eq - 4))] = line.substr(eq + 1);
  }
  // ffmpeg adds this field on its own account when it writes a file. Without it the maps hold what
  // the tests are about and can be compared whole.
  tags.erase("encoder");
  return tags;
}

// Only the path and file name are set before library::ReadTags fills in the rest. Fields missing
// from the tag may therefore come back with names taken from the file or its folders, which
// several tests rely on.
TuneRecord Read(const fs::path& file) {
  TuneRecord r;
  r.Clear();
  r.Path = file.parent_path().string();
  r.FileName = file.filename().string();
  EXPECT_TRUE(library::ReadTags(r, library::TagReadSettings{}));
  return r;
}

// A checksum of the decoded audio streams, not of the file's bytes. It stays the same when a tag
// grows or shrinks but changes if a save damages or cuts off audio.
std::string AudioDigest(const fs::path& file) {
  std::string out;
  vxtest::RunTool({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-f", "md5", "-"}, &out);
  return out;
}

// The text fields of a record next to the ffprobe names they show as.
void ExpectSameAsProbe(const TuneRecord& r, const std::map<std::string, std::string>& probe) {
  // A field that ffprobe doesn't list counts as empty, so the record must be empty there too. This
  // suits files that carry a title, artist and album; otherwise names taken from the file and
  // folders would differ from the probe.
  auto probed = [&](const char* key) {
    auto it = probe.find(key);
    return it == probe.end() ? std::string() : it->second;
  };
  EXPECT_EQ(r.Title, probed("title"));
  EXPECT_EQ(r.Artist, probed("artist"));
  EXPECT_EQ(r.Album, probed("album"));
  EXPECT_EQ(r.Genre, probed("genre"));
  EXPECT_EQ(r.Band, probed("album_artist"));
  EXPECT_EQ(r.Copyright, probed("copyright"));
  EXPECT_EQ(r.Comment, probed("comment"));
  // The record holds plain numbers where the tag has text: a track of "3/12" is compared as 3.
  EXPECT_EQ(r.Year, platform::LeadingInt(probed("date")));
  EXPECT_EQ(r.TrackNum, platform::LeadingInt(probed("track")));
}

class Id3Test : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    // A skip in SetUp keeps the test body from running, so the tests can call the tools without
    // checking for them again.
    if (!vxtest::HaveTool("ffmpeg") || !vxtest::HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg or ffprobe missing";
  }
};

}  // namespace

// ffmpeg writes non-ASCII text as UTF-16 with a byte-order mark in version 2.3 and as UTF-8 in 2.4.
TEST_F(Id3Test, FfmpegTagsOfVersions3And4ReadAsFfprobeShowsThem) {
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    const fs::path mp3 = m_temp / ("v" + std::to_string(version) + ".mp3");
    ASSERT_EQ(vxtest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5",
                               "-c:a", "libmp3lame", "-b:a", "64k", "-id3v2_version", std::to_string(version),
                               "-metadata", "title=Café Ärger", "-metadata", "artist=Björk Guðmundsdóttir",
                               "-metadata", "album=東京 Ελληνικά 🎵", "-metadata", "genre=Jazz", "-metadata",
                               "track=3/12", "-metadata", "date=2004", "-metadata", "album_artist=Bänd",
                               "-metadata", "copyright=© Us", "-metadata", "comment=Ünïcode ✓", mp3.string()}),
              0);
    const auto probe = Probe(mp3);
    // Shows first that the file really carries the text. Otherwise a comparison of two equally
    // wrong readings could pass.
    ASSERT_EQ(probe.at("title"), "Café Ärger");
    const TuneRecord r = Read(mp3);
    ExpectSameAsProbe(r, probe);
    // These are compared with literals as well, so that the record and ffprobe cannot merely agree
    // on a wrong value. The album mixes scripts and ends in a character that takes two UTF-16
    // units.
    EXPECT_EQ(r.Album, "東京 Ελληνικά 🎵");
    EXPECT_EQ(r.TrackNum, 3);
    EXPECT_EQ(r.Year, 2004);
    EXPECT_EQ(r.Comment, "Ünïcode ✓");

    // Edited, the comment becomes a comment frame and ffmpeg's user text gives way to it.
    TuneRecord edited = r;
    edited.Comment = "Neu";
    // The file's current state goes first and the wanted one second. The two records differ only
    // in the comment, so that is all the save may change.
    ASSERT_TRUE(library::WriteTags(r, edited));
    auto after = Probe(mp3);
    EXPECT_EQ(after["comment"], "Neu");
    // With the old comment put back, comparing the whole maps shows that no other field was
    // changed, lost or added.
    after["comment"] = probe.at("comment");
    EXPECT_EQ(after, probe);

    Id3v2Tag tag;
    ASSERT_EQ(Id3v2Tag::Read(mp3.string(), tag), Id3v2Tag::ReadStatus::Ok);
    EXPECT_EQ(tag.Version(), version);
    for (const auto& f : tag.Frames()) {
      if (f.id == "TIT2") {
        // Encoding byte 1 is UTF-16 with a byte-order mark and 3 is UTF-8. Should ffmpeg choose
        // another encoding, the checks above would still pass without covering these two.
        EXPECT_EQ(f.body[0], version == 3 ? 1 : 3) << "the encoding this test is about";
      }
    }
  }
}

// Tags built byte by byte: every version, every text encoding, and the layouts taggers produce.
TEST_F(Id3Test, EveryVersionAndTextEncodingReadsAsFfprobeShowsIt) {
  const std::string audio = UntaggedMp3(m_temp.path());
  const std::string utf16LeBom = "\xFF\xFE" + kUtf16Le, utf16BeBom = "\xFE\xFF" + kUtf16Be;
  // Long enough for the two size forms to differ. With its encoding byte the body is 301 bytes,
  // stored plainly as 00 00 01 2D; read as seven-bit bytes that would be 128 + 45 = 173, and the
  // title would be cut short.
  const std::string longTitle(300, 'x');
  // The frame body starts with its length before unsynchronisation, 5, in four bytes. The five
  // bytes 01 FF FE FF 00 follow as seven, 01 FF 00 FE FF 00 00, which makes 11 in all.
  const std::string unsynced = SyncSafe(static_cast<uint32_t>(kYUtf16.size())) + Unsync(kYUtf16);
  // A six-byte extended header whose size, 6, includes the size field itself, then one flag byte
  // of value 0. The TIT2 frame after it has flags 0x0003: unsynchronised, and preceded by its
  // original length.
  const std::string extendedBody = SyncSafe(6) + std::string("\x01\x00", 2) + "TIT2" +
                                   SyncSafe(static_cast<uint32_t>(unsynced.size())) + std::string("\x00\x03", 2) +
                                   unsynced;
  struct Case {
    const char* name;
    std::string tag;
    std::string title;
    // ffmpeg takes a version 2.3 frame's size as counted before resynchronisation; the whole tag
    // is resynchronised first by the format's text, TagLib and Mutagen, and here.
    bool probeAgrees = true;
  };
  // The expected titles are UTF-8 whatever the tag's encoding. In the whole-tag case the frame's
  // size is taken before Unsync, so it says 5, while the tag's size counts the bytes after it. The
  // last case is put together without Tag, since it needs header flag 0x40 and no padding.
  const Case cases[] = {
      {"2.2 Latin-1", Tag(2, Frame(2, "TT2", kZero + kLatin1) + Frame(2, "TP1", kZero + "Art")), kUtf8},
      {"2.2 UTF-16", Tag(2, Frame(2, "TT2", "\x01" + utf16LeBom)), kUtf8},
      {"2.3 Latin-1", Tag(3, Frame(3, "TIT2", kZero + kLatin1 + kZero)), kUtf8},
      {"2.3 UTF-16 little-endian", Tag(3, Frame(3, "TIT2", "\x01" + utf16LeBom + std::string(2, '\0'))), kUtf8},
      {"2.3 UTF-16 big-endian", Tag(3, Frame(3, "TIT2", "\x01" + utf16BeBom)), kUtf8},
      {"2.4 UTF-16BE", Tag(4, Frame(4, "TIT2", "\x02" + kUtf16Be)), kUtf8},
      {"2.4 UTF-8", Tag(4, Frame(4, "TIT2", "\x03" + kUtf8)), kUtf8},
      {"2.4 plain frame size", Tag(4, Frame(4, "TIT2", kZero + longTitle, 0, true) + Frame(4, "TPE1", kZero + "A")),
       longTitle},
      {"2.3 whole tag unsynchronised", Tag(3, Unsync(Frame(3, "TIT2", kYUtf16)), 0x80), "\xC3\xBF", false},
      {"2.4 extended header, frame unsynchronised with its length",
       std::string("ID3\x04\x00\x40", 6) + SyncSafe(static_cast<uint32_t>(extendedBody.size())) + extendedBody,
       "\xC3\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path mp3 = m_temp / "case.mp3";
    vxtest::WriteBytes(mp3, c.tag + audio);
    const TuneRecord r = Read(mp3);
    EXPECT_EQ(r.Title, c.title);
    if (c.probeAgrees) {
      EXPECT_EQ(r.Title, Probe(mp3)["title"]);
    }
  }
}

TEST_F(Id3Test, CommentsWithoutADescriptionAreTheTracksAndVersion1FillsTheRest) {
  const std::string audio = UntaggedMp3(m_temp.path());
  // The first comment has the description "iTunNORM" and must be passed over although it comes
  // first. The second has an empty UTF-16 description, just a byte-order mark and a two-byte
  // terminator, and is the one to be shown.
  const std::string frames = Frame(3, "COMM", kZero + "eng" + "iTunNORM" + kZero + " 0000") +
                             Frame(3, "COMM", "\x01" "eng" + std::string("\xFF\xFE\0\0", 4) + "\xFF\xFE" + kUtf16Le) +
                             Frame(3, "TIT2", kZero + "V2 title");
  // A version 1 tag: title, artist, album, year, comment, track 9, genre 8 (Jazz).
  std::string v1 = "TAG" + std::string("V1 title").append(22, '\0') + std::string("V1 artist").append(21, '\0') +
                   std::string("V1 album").append(22, '\0') + "1987" + std::string("V1 note").append(21, '\0') +
                   std::string("\0\x09\x08", 3);
  // A version 1 tag is found by its place, the last 128 bytes: 3 + 30 + 30 + 30 + 4 + 28 + 3. The
  // zero before the track number marks that byte as a track and not as the end of the comment.
  ASSERT_EQ(v1.size(), 128u);
  const fs::path mp3 = m_temp / "both.mp3";
  vxtest::WriteBytes(mp3, Tag(3, frames) + audio + v1);
  const TuneRecord r = Read(mp3);
  // Title and comment stand in both tags, and version 2 wins. The fields below are only in version
  // 1.
  EXPECT_EQ(r.Title, "V2 title");
  EXPECT_EQ(r.Comment, kUtf8);
  EXPECT_EQ(r.Artist, "V1 artist");
  EXPECT_EQ(r.Album, "V1 album");
  EXPECT_EQ(r.Year, 1987);
  EXPECT_EQ(r.TrackNum, 9);
  EXPECT_EQ(r.Genre, "Jazz");
}

// The fault this guards against: a one-field save replaced the title and artist with the file and
// folder names and added track 0 and year 0.
TEST_F(Id3Test, AOneFieldEditChangesOnlyThatFieldInEveryVersion) {
  // The folder names are what a record falls back on when the tag has no artist or album. They are
  // distinctive so that one written into the file by mistake would show up in the probe.
  const fs::path folder = m_temp / "Folder Artist" / "Folder Album";
  fs::create_directories(folder);
  const std::string audio = UntaggedMp3(m_temp.path());
  for (int version : {2, 3, 4}) {
    SCOPED_TRACE(version);
    const fs::path mp3 = folder / ("song" + std::to_string(version) + ".mp3");
    // ffmpeg writes versions 2.3 and 2.4 only, so the 2.2 tag is built by hand. Its literals are
    // split after "\0" because a digit right behind it would be read as part of the octal escape.
    if (version == 2) {
      vxtest::WriteBytes(mp3, Tag(2,
                                  Frame(2, "TT2", kZero + kLatin1) + Frame(2, "TAL", kZero + "Old") +
                                      Frame(2, "TRK", std::string("\0" "3/12", 5)) +
                                      Frame(2, "TYE", std::string("\0" "2004", 5)) +
                                      Frame(2, "COM", std::string("\0engNote\0Keep me", 16)) +
                                      Frame(2, "TPB", std::string("\0Label", 6))) +
                                  audio);
    } else {
      ASSERT_EQ(vxtest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5",
                                 "-c:a", "libmp3lame", "-b:a", "64k", "-id3v2_version", std::to_string(version),
                                 "-metadata", "title=Café Ärger", "-metadata", "album=Old", "-metadata", "track=3/12",
                                 "-metadata", "date=2004", "-metadata", "publisher=Label", "-metadata", "mood=calm",
                                 "-metadata", "album_artist=Bänd", mp3.string()}),
                0);
    }
    const auto probeBefore = Probe(mp3);
    // The test depends on a missing artist: the record then holds the folder's name, which a save
    // must not take for an edit.
    ASSERT_EQ(probeBefore.count("artist"), 0u);
    const std::string digest = AudioDigest(mp3);
    Id3v2Tag tagBefore;
    ASSERT_EQ(Id3v2Tag::Read(mp3.string(), tagBefore), Id3v2Tag::ReadStatus::Ok);

    const TuneRecord before = Read(mp3);
    ASSERT_EQ(before.Title, kUtf8);
    ASSERT_EQ(before.Artist, "Folder Artist") << "no artist in the tag: the folder's name";
    TuneRecord edited = before;
    // The dash is not in Latin-1, so in versions 2.2 and 2.3 the album has to be stored as UTF-16
    // to survive.
    edited.Album = "Neues Album – Ärger";
    ASSERT_TRUE(library::WriteTags(before, edited));

    auto probeAfter = Probe(mp3);
    EXPECT_EQ(probeAfter["album"], "Neues Album – Ärger");
    probeAfter["album"] = probeBefore.at("album");
    EXPECT_EQ(probeAfter, probeBefore) << "every other field as it was, no artist from the folder";
    EXPECT_EQ(AudioDigest(mp3), digest);
    Id3v2Tag tagAfter;
    ASSERT_EQ(Id3v2Tag::Read(mp3.string(), tagAfter), Id3v2Tag::ReadStatus::Ok);
    EXPECT_EQ(tagAfter.Version(), version);
    // An ASSERT, since the loop below uses the same index in both lists.
    ASSERT_EQ(tagAfter.Frames().size(), tagBefore.Frames().size());
    for (size_t i = 0; i < tagAfter.Frames().size(); ++i) {
      const auto &a = tagAfter.Frames()[i], &b = tagBefore.Frames()[i];
      EXPECT_EQ(a.id, b.id) << "the edited frame keeps its place";
      if (a.id != (version == 2 ? "TAL" : "TALB")) {
        // Compared as raw bytes, which is stricter than ffprobe's view: a frame merely re-encoded
        // with the same text would fail here.
        EXPECT_EQ(a.body, b.body) << a.id;
      }
    }
    EXPECT_EQ(Read(mp3).Album, edited.Album);

    // Emptied fields go; a new track number keeps the total.
    TuneRecord second = edited;
    // Zero and the empty string stand for "no value" and must remove their frames. The track is
    // stored as "3/12", and only the part before the slash may change, giving "5/12".
    second.TrackNum = 5;
    second.Year = 0;
    second.Title.clear();
    // `edited` is now the old state because the first save has put it into the file. Passing
    // `before` would also present the album as changed.
    ASSERT_TRUE(library::WriteTags(edited, second));
    const auto probeLast = Probe(mp3);
    EXPECT_EQ(probeLast.at("track"), "5/12");
    // ffmpeg names the version 2.2 year and publisher frames by their identifiers.
    EXPECT_EQ(probeLast.count(version == 2 ? "tye" : "date"), 0u);
    EXPECT_EQ(probeLast.count("title"), 0u);
    EXPECT_EQ(probeLast.at(version == 2 ? "tpb" : "publisher"), "Label");
    EXPECT_EQ(AudioDigest(mp3), digest);
  }
}

// The library's own path: a file added to the library and its album edited in the track list.
TEST_F(Id3Test, TheLibrarysAlbumEditOfAVersion24FileKeepsItsTitleAndArtist) {
  const fs::path folder = m_temp / "Some Folder" / "Other Folder";
  fs::create_directories(folder);
  const fs::path mp3 = folder / "file name.mp3";
  ASSERT_EQ(vxtest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5",
                             "-c:a", "libmp3lame", "-b:a", "64k", "-metadata", "title=Café Ärger", "-metadata",
                             "artist=Ünïcode Artist", "-metadata", "album=Old", mp3.string()}),
            0);  // ffmpeg's default: version 2.4
  const auto before = Probe(mp3);
  TuneDatabase db;
  // One track added, so the new record is in row 0, which the calls below use.
  ASSERT_EQ(db.AddFile(mp3.string(), true), 1);
  TuneRecord edited = db.GetTune(0);
  EXPECT_EQ(edited.Title, "Café Ärger");
  EXPECT_EQ(edited.Artist, "Ünïcode Artist");
  edited.Album = "New Album";
  // The row's update has to reach the file too, since the probe that follows reads from disk.
  ASSERT_TRUE(db.UpdateTune(0, edited));
  auto after = Probe(mp3);
  EXPECT_EQ(after["album"], "New Album");
  after["album"] = "Old";
  EXPECT_EQ(after, before) << "no file or folder names, no track 0 or year 0";
}

// A new tag, a version 1 tag kept in step, and a file whose tag cannot be taken apart left alone.
TEST_F(Id3Test, NewTagsVersion1AndUnusableTags) {
  const std::string audio = UntaggedMp3(m_temp.path());
  const fs::path plain = m_temp / "new.mp3";
  vxtest::WriteBytes(plain, audio);
  // With no tag to read, the title and album in this record come from the file and folder names.
  // They are the same in `edited`, so only the artist and comment count as changed.
  TuneRecord before = Read(plain);
  TuneRecord edited = before;
  edited.Artist = "Живая музыка";
  edited.Comment = "Ünïcode";
  ASSERT_TRUE(library::WriteTags(before, edited));
  auto probe = Probe(plain);
  EXPECT_EQ(probe["artist"], "Живая музыка");
  EXPECT_EQ(probe["comment"], "Ünïcode");
  EXPECT_EQ(probe.count("title"), 0u) << "the title from the file name is not written";
  EXPECT_EQ(probe.count("album"), 0u) << "nor the album from the folder's name";
  // A file that had no tag gets a version 2.3 one.
  EXPECT_EQ(vxtest::ReadBytes(plain).substr(0, 4), "ID3\x03");

  const fs::path withV1 = m_temp / "v1.mp3";
  std::string v1 = "TAG" + std::string("Old title").append(21, '\0') + std::string(30, '\0') + std::string(30, '\0') +
                   "1999" + std::string("Old note").append(22, '\0') + "\xFF";
  // No version 2 tag here, only the 128 bytes at the end. The closing 0xFF stands for no genre.
  vxtest::WriteBytes(withV1, audio + v1);
  before = Read(withV1);
  ASSERT_EQ(before.Comment, "Old note");
  edited = before;
  edited.Title = "Café";
  edited.Comment.clear();
  ASSERT_TRUE(library::WriteTags(before, edited));
  const TuneRecord back = Read(withV1);
  EXPECT_EQ(back.Title, "Café");
  // Version 1 fills fields that version 2 lacks, so removing the comment from version 2 alone
  // would let "Old note" show again.
  EXPECT_EQ(back.Comment, "") << "the version 1 comment does not come back";
  EXPECT_EQ(back.Year, 1999);
  ID3_Tag v1Tag;
  // id3lib is asked for the version 1 tag alone; otherwise the title could come from version 2 and
  // prove nothing. Version 1 text is Latin-1, so the é must be the single byte E9 and not UTF-8's
  // C3 A9.
  v1Tag.Link(withV1.c_str(), ID3TT_ID3V1);
  ASSERT_TRUE(v1Tag.HasV1Tag());
  const ID3_Frame* title = v1Tag.Find(ID3FID_TITLE);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->GetField(ID3FN_TEXT)->GetRawText(), "Caf\xE9");

  const fs::path bad = m_temp / "bad.mp3";
  const std::string badBytes = std::string("ID3\x03\x00\x00\x80\x00\x00\x00", 10) + audio;  // size byte with bit 7
  vxtest::WriteBytes(bad, badBytes);
  before = Read(bad);
  edited = before;
  edited.Album = "x";
  EXPECT_FALSE(library::WriteTags(before, edited));
  // A refused save must leave the file byte for byte as it was, not half written.
  EXPECT_EQ(vxtest::ReadBytes(bad), badBytes);
}

// Cut short, damaged and mutated tags: never a read outside the bytes, and what parses renders again.
TEST(Id3v2Tag, DamagedTagsParseWithinTheirBytes) {
  const std::string good =
      Tag(4, Frame(4, "TIT2", "\x03" + kUtf8) + Frame(4, "TPE1", "\x01\xFF\xFE" + kUtf16Le) +
                 Frame(4, "COMM", std::string("\x00" "eng\x00" "note", 9)) + Frame(4, "APIC", std::string(300, '\x7F')) +
                 Frame(4, "TRCK", std::string("\x00" "1/2", 4), 0x0003));
  Id3v2Tag tag;
  ASSERT_EQ(Id3v2Tag::Parse(good, tag), Id3v2Tag::ReadStatus::Ok);
  // Frames are counted whether or not their contents make sense: the APIC body is no picture, and
  // the TRCK flags announce a four-byte length that would use up its whole body.
  EXPECT_EQ(tag.Frames().size(), 5u);
  EXPECT_EQ(tag.Text(Id3Field::Artist).value_or("none"), kUtf8);

  struct Case {
    const char* name;
    std::string bytes;
    Id3v2Tag::ReadStatus status;
    size_t frames;
  };
  const Case cases[] = {
      {"no tag", "MP3 audio", Id3v2Tag::ReadStatus::None, 0},
      {"header cut short", "ID3\x04", Id3v2Tag::ReadStatus::None, 0},
      {"size byte with bit 7", std::string("ID3\x04\0\0\x80\0\0\0", 10), Id3v2Tag::ReadStatus::Unusable, 0},
      {"version 5", std::string("ID3\x05\0\0\0\0\0\0", 10), Id3v2Tag::ReadStatus::Unusable, 0},
      {"2.2 compressed", std::string("ID3\x02\0\x40\0\0\0\0", 10), Id3v2Tag::ReadStatus::Unusable, 0},
      {"extended header beyond the tag", std::string("ID3\x03\0\x40\0\0\0\x04", 10) + BigEndian(1000, 4),
       Id3v2Tag::ReadStatus::Unusable, 0},
      {"frame larger than the tag",
       Tag(3, Frame(3, "TIT2", kZero + "a") + "TPE1" + BigEndian(5000, 4) + kZero + kZero + kZero + "b", 0, 0),
       Id3v2Tag::ReadStatus::Ok, 1},
      {"bytes that are no frame", Tag(3, Frame(3, "TIT2", kZero + "a") + "ti\x01\x02garbage", 0, 0), Id3v2Tag::ReadStatus::Ok,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Id3v2Tag::Parse(c.bytes, tag), c.status);
    // `tag` is reused and still holds frames from the parse before, so a count of 0 also shows
    // that a failed parse leaves none behind.
    EXPECT_EQ(tag.Frames().size(), c.frames);
  }

  // Every prefix keeps the frames that are whole.
  for (size_t n = 0; n <= good.size(); ++n) {
    const auto status = Id3v2Tag::Parse(std::string_view(good).substr(0, n), tag);
    // Below ten bytes there is no complete header and thus no tag. From ten on the tag is usable
    // even though its header promises more bytes than are there.
    EXPECT_EQ(status, n < 10 ? Id3v2Tag::ReadStatus::None : Id3v2Tag::ReadStatus::Ok) << n;
  }
  // The fixed seed gives the same sequence on each run, so a failing mutant can be reproduced.
  std::mt19937 random(49);
  for (int i = 0; i < 3000; ++i) {
    std::string mutant = good;
    for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
      mutant[random() % mutant.size()] = static_cast<char>(random());
    // Mutants with a ruined header stop here; the rest may have broken sizes, identifiers, flags
    // or text.
    if (Id3v2Tag::Parse(mutant, tag) != Id3v2Tag::ReadStatus::Ok) continue;
    for (Id3Field f : {Id3Field::Title, Id3Field::Artist, Id3Field::Comment, Id3Field::Track, Id3Field::Year}) {
      const auto text = tag.Text(f);
      if (text) {
        // Damaged text may come out as anything or be missing, but what is returned must be valid
        // UTF-8 for the library to store and show.
        EXPECT_TRUE(platform::IsValidUtf8(*text));
      }
    }
    tag.SetText(Id3Field::Album, "Ärger");
    tag.SetText(Id3Field::Comment, "");
    const auto rendered = tag.Render(0);
    ASSERT_TRUE(rendered);
    Id3v2Tag again;
    ASSERT_EQ(Id3v2Tag::Parse(*rendered, again), Id3v2Tag::ReadStatus::Ok);
    EXPECT_EQ(again.Text(Id3Field::Album).value_or("none"), "Ärger");
    // The count is taken after both edits, so no frame may get lost, split or merged on the way
    // through Render and Parse.
    EXPECT_EQ(again.Frames().size(), tag.Frames().size());
  }
}
