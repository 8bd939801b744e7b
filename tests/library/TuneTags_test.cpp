/*
 * Checks that track records are filled from audio files and that edited fields are written back
 * without harming the sound. A record starts with just its folder and file name; ReadTags adds
 * format, length and texts, taking texts from tags or from folder names as the settings say.
 * WriteTags takes the record before and after an edit, and a fresh read then shows what reached
 * the file. Test files are built on the spot in a temporary folder, the compressed ones by
 * command-line tools, so tests that need a missing tool are skipped.
 */
#include "library/TuneTags.h"

#include <gtest/gtest.h>
#include <id3/tag.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "library/TuneTags.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"

namespace fs = std::filesystem;
using library::ApplyFolderFormat;
using library::ReadTags;
using library::TagReadSettings;

namespace {

// Clear brings Bits down from the constructed 16 to 0, so a format value seen after ReadTags came
// from the file and not from a default.
TuneRecord RecordFor(const fs::path& file) {
  TuneRecord r;
  r.Clear();
  r.Path = file.parent_path().string();
  r.FileName = file.filename().string();
  return r;
}

// "command -v" is built into the shell, so this goes through std::system. The name is pasted in
// unquoted and must be a plain word.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

bool RunTool(const std::vector<std::string>& argv) { return platform::RunProcess(argv).exitCode == 0; }

// One second of a tone through ffmpeg with the given metadata.
bool MakeWithFfmpeg(const fs::path& out, const std::vector<std::string>& codec,
                    const std::vector<std::pair<std::string, std::string>>& tags) {
  // The lavfi sine source stands in for an input file, and -y keeps ffmpeg from stopping to ask
  // when the output exists.
  std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1"};
  argv.insert(argv.end(), codec.begin(), codec.end());
  for (const auto& [k, v] : tags) {
    argv.push_back("-metadata");
    argv.push_back(k + "=" + v);
  }
  // ffmpeg applies options to the file named after them, so the output path must follow the codec
  // and metadata arguments.
  argv.push_back(out.string());
  return RunTool(argv);
}

}  // namespace

TEST(TuneTags, FolderFormatFillsOnlyEmptyFields) {
  struct Case {
    const char* codes;
    const char* checks;
    const char *title, *album, *artist, *genre;
  };
  // Position in both strings picks a level: the fourth is the file name without its suffix, the
  // third the last folder, and so on upwards. The code there names the field (0 title, 1 album, 2
  // artist, 3 genre) and the check turns it on. With "0123" and "0011", the third position puts
  // "Live" in the artist and the fourth puts "t1" in the genre.
  const Case cases[] = {
      {"3210", "0111", "t1", "Live", "Band", ""},
      {"3210", "1111", "t1", "Live", "Band", "Jazz"},
      {"3210", "0000", "", "", "", ""},
      {"0123", "0011", "", "", "Live", "t1"},  // two levels used: the folder, then the file name
      {"3x10", "0111", "t1", "Live", "", ""},  // an unknown code names no field but uses its level
      {"32", "0111", "", "", "Band", ""},      // missing code characters name nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codes) + "/" + c.checks);
    TuneRecord r;
    r.Path = "/music/Jazz/Band/Live";
    r.FileName = "t1.wav";
    ApplyFolderFormat(r, c.codes, c.checks);
    EXPECT_EQ(r.Title, c.title);
    EXPECT_EQ(r.Album, c.album);
    EXPECT_EQ(r.Artist, c.artist);
    EXPECT_EQ(r.Genre, c.genre);
  }
  // A field that already has text wins over the folder name: the artist stays "Tagged" although
  // the folder above is "Band".
  TuneRecord tagged;
  tagged.Path = "/Band/First";
  tagged.FileName = "Intro.mp3";
  tagged.Artist = "Tagged";
  ApplyFolderFormat(tagged, "3210", "0111");
  EXPECT_EQ(tagged.Artist, "Tagged");
  EXPECT_EQ(tagged.Album, "First");
  EXPECT_EQ(tagged.Title, "Intro");
  // The root folder has no names to give, so with every level checked only the title is filled.
  TuneRecord shallow;
  shallow.Path = "/";
  shallow.FileName = "x.wav";
  ApplyFolderFormat(shallow, "3210", "1111");
  EXPECT_EQ(shallow.Title, "x");
  EXPECT_EQ(shallow.Artist, "");
}

TEST(TuneTags, WaveFilesGiveTheirFormatAndBroadcastFields) {
  vxtest::TempDir dir;
  fs::create_directories(dir / "Jazz" / "Band" / "Live");
  const fs::path plain = dir / "Jazz" / "Band" / "Live" / "t1.wav";
  // 192010 values over 2 channels are 96005 frames, just over 2 s at 48000 Hz; the length is
  // expected in whole seconds, 2.
  vxtest::WriteWav(plain, {.channels = 2, .sampleRate = 48000, .bitsPerSample = 24},
                   std::vector<int32_t>(2 * 48000 * 2 + 10, 0));
  TuneRecord r = RecordFor(plain);
  TagReadSettings settings;
  // Turns on all four levels, so that the genre is also taken, from the third folder up.
  settings.FmtCheck = "1111";
  ASSERT_TRUE(ReadTags(r, settings));
  EXPECT_EQ(r.Type, "wav");
  EXPECT_EQ(r.Bits, 24);
  EXPECT_EQ(r.SampleRate, 48000);
  EXPECT_EQ(r.Length, 2);
  EXPECT_EQ(r.Genre, "Jazz");
  EXPECT_EQ(r.Artist, "Band");
  EXPECT_EQ(r.Album, "Live");
  EXPECT_EQ(r.Title, "t1");

  const fs::path bwf = dir / "b.wav";
  vxtest::WavSpec spec;
  spec.bext = vxtest::MakeBextBody("Interview 3", "Recorder A", "ref", "2020-01-01", "10:00:00", 0);
  vxtest::WriteWav(bwf, spec, std::vector<int32_t>(100, 0));
  TuneRecord plainRead = RecordFor(bwf);
  // Without UseBWFHeader the broadcast chunk is ignored and the title comes from the file name.
  ASSERT_TRUE(ReadTags(plainRead, TagReadSettings{}));
  EXPECT_EQ(plainRead.Title, "b");
  settings.UseBWFHeader = true;
  TuneRecord b = RecordFor(bwf);
  // These settings still have all folder levels checked, so the header's title and artist must
  // take precedence over the names from the path.
  ASSERT_TRUE(ReadTags(b, settings));
  EXPECT_EQ(b.Title, "Interview 3");
  EXPECT_EQ(b.Artist, "Recorder A");

  // The file is never created, but that is not why it is refused: a missing .WAV below is
  // accepted. The unknown suffix decides, and the record must come back unchanged.
  TuneRecord other = RecordFor(dir / "notes.txt");
  other.Title = "keep";
  EXPECT_FALSE(ReadTags(other, settings));
  EXPECT_EQ(other.Title, "keep");
  // A missing file of a known type still gets its folder-format fields and its title.
  TuneRecord missing = RecordFor(dir / "Jazz" / "gone.WAV");
  ASSERT_TRUE(ReadTags(missing, settings));
  EXPECT_EQ(missing.Title, "gone");
  EXPECT_EQ(missing.Album, "Jazz");
}

TEST(TuneTags, Mp3TagsThroughId3) {
  if (!Have("lame")) GTEST_SKIP() << "lame is not installed";
  vxtest::TempDir dir;
  fs::create_directories(dir / "Folder Artist" / "Folder Album");
  const fs::path wav = dir / "tone.wav";
  vxtest::WriteWav(wav, {.channels = 2}, std::vector<int32_t>(2 * 44100 * 3, 0));
  const fs::path mp3 = dir / "Folder Artist" / "Folder Album" / "song.mp3";
  ASSERT_TRUE(RunTool({"lame", "--quiet", "-b", "128", wav.string(), mp3.string()}));
  {
    // The inner scope destroys the tag object before ReadTags opens the same file.
    ID3_Tag tag;
    tag.Link(mp3.c_str(), ID3TT_ALL);
    // Frames are attached by hand: id3lib's own add-and-replace helpers free memory wrongly.
    const std::pair<ID3_FrameID, const char*> frames[] = {
        {ID3FID_TITLE, "Caf\xE9 Song"}, {ID3FID_LEADARTIST, "The Artist"}, {ID3FID_ALBUM, "The Album"},
        {ID3FID_CONTENTTYPE, "(17)"},    {ID3FID_YEAR, "1999"},             {ID3FID_TRACKNUM, "7/12"},
        {ID3FID_COMMENT, "A comment"},   {ID3FID_BAND, "The Band"},         {ID3FID_COPYRIGHT, "(c) Us"}};
    for (const auto& [id, text] : frames) {
      // The tag takes ownership of an attached frame, so it must be allocated with new and not
      // deleted here.
      auto* frame = new ID3_Frame(id);
      frame->GetField(ID3FN_TEXT)->Set(text);
      tag.AttachFrame(frame);
    }
    // The frames exist only in memory until Update writes them, here as a version 2 tag alone.
    tag.Update(ID3TT_ID3V2);
  }
  TuneRecord r = RecordFor(mp3);
  ASSERT_TRUE(ReadTags(r, TagReadSettings{}));
  EXPECT_EQ(r.Type, "mp3");
  EXPECT_EQ(r.SampleRate, 128000);  // the bit rate
  EXPECT_EQ(r.Length, 3);  // 3 s of sound (3.03 s decoded, with the encoder's delay and padding), not 2
  // The frame holds the single Latin-1 byte E9 for the accented letter; the record must hold it as
  // UTF-8.
  EXPECT_EQ(r.Title, "Café Song");
  EXPECT_EQ(r.Artist, "The Artist");
  EXPECT_EQ(r.Album, "The Album");
  // "(17)" is a reference into the ID3v1 genre list, where 17 is Rock. Likewise "7/12" below means
  // track 7 of 12, and only the 7 is kept.
  EXPECT_EQ(r.Genre, "Rock");
  EXPECT_EQ(r.Year, 1999);
  EXPECT_EQ(r.TrackNum, 7);
  EXPECT_EQ(r.Comment, "A comment");
  EXPECT_EQ(r.Band, "The Band");
  EXPECT_EQ(r.Copyright, "(c) Us");

  TagReadSettings noTags;
  noTags.UseTagInfo = false;
  TuneRecord folders = RecordFor(mp3);
  ASSERT_TRUE(ReadTags(folders, noTags));
  EXPECT_EQ(folders.Title, "song");
  EXPECT_EQ(folders.Artist, "Folder Artist");
  EXPECT_EQ(folders.Album, "Folder Album");
  // No folder level supplies a comment, so with tags turned off it stays empty even though the
  // file has one.
  EXPECT_EQ(folders.Comment, "");
}

TEST(TuneTags, WmaOggAndFlacTags) {
  if (!Have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  vxtest::TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> codec;
    const char* type;
  };
  const Case cases[] = {
      {"t.wma", {"-c:a", "wmav2", "-b:a", "64k"}, "wma"},
      {"t.ogg", {"-c:a", "libvorbis"}, "Ogg"},
      {"t.flac", {"-c:a", "flac"}, "FLAC"},
  };
  const std::vector<std::pair<std::string, std::string>> tags{
      {"title", "Tïtle"}, {"artist", "Art"}, {"album", "Alb"}, {"genre", "Jazz"}, {"track", "07"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.name;
    ASSERT_TRUE(MakeWithFfmpeg(file, c.codec, tags));
    TuneRecord r = RecordFor(file);
    // Added is not a property of the file, so reading tags must leave it alone, as it must the
    // path and name.
    r.Added = 1234;
    ASSERT_TRUE(ReadTags(r, TagReadSettings{}));
    EXPECT_EQ(r.Type, c.type);
    EXPECT_EQ(r.Title, "Tïtle");
    EXPECT_EQ(r.Artist, "Art");
    EXPECT_EQ(r.Album, "Alb");
    EXPECT_EQ(r.Genre, "Jazz");
    EXPECT_EQ(r.TrackNum, 7);
    EXPECT_EQ(r.Length, 1);
    EXPECT_EQ(r.FileSize, static_cast<int64_t>(fs::file_size(file)));
    EXPECT_EQ(r.Added, 1234);
    EXPECT_EQ(r.Path, dir.path().string());
    EXPECT_EQ(r.FileName, c.name);
  }
}

namespace {

// Runs a tool and returns its standard output, or an empty text if no output file can be read. The
// output goes to a folder of its own, so it does not upset the count of files in the folder under
// test.
std::string ToolOutput(const std::vector<std::string>& argv) {
  vxtest::TempDir out;
  platform::RunOptions options;
  options.stdoutFile = (out / "out.txt").string();
  platform::RunProcess(argv, options);
  return platform::ReadWholeFile(out / "out.txt").value_or("");
}

// The decoded audio of a file, as an MD5 text from ffmpeg.
std::string AudioDigest(const fs::path& file) {
  // The digest covers decoded samples of the audio streams only, so a change of tags leaves it the
  // same while damaged sound changes it.
  return ToolOutput({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-f", "md5", "-"});
}

// Frames of the version 2 tag (a version 1 tag is always one of each).
int CountFrames(const fs::path& mp3, ID3_FrameID id) {
  // Find would return the same kind of frame again, so each hit is removed before the next search.
  // A removed frame belongs to the caller, hence the delete. Without Update the file itself is
  // untouched.
  ID3_Tag tag;
  tag.Link(mp3.c_str(), ID3TT_ID3V2);
  int n = 0;
  while (ID3_Frame* f = tag.Find(id)) {
    delete tag.RemoveFrame(f);
    ++n;
  }
  return n;
}

}  // namespace

TEST(TuneTags, WritesEveryTypeThroughACopyAndKeepsTheAudio) {
  if (!Have("ffmpeg") || !Have("lame")) GTEST_SKIP() << "ffmpeg or lame is not installed";
  vxtest::TempDir dir;
  const fs::path wav = dir / "tone.wav";
  vxtest::WriteWav(wav, {.channels = 2}, std::vector<int32_t>(2 * 44100, 1000));
  const fs::path mp3 = dir / "t.mp3";
  ASSERT_TRUE(RunTool({"lame", "--quiet", "-b", "128", wav.string(), mp3.string()}));
  // Old tags are put in first, so the writer has to replace values and not merely add them.
  const std::vector<std::pair<std::string, std::string>> old{{"title", "Old"}, {"artist", "Old"}};
  ASSERT_TRUE(MakeWithFfmpeg(dir / "t.wma", {"-c:a", "wmav2", "-b:a", "64k"}, old));
  ASSERT_TRUE(MakeWithFfmpeg(dir / "t.ogg", {"-c:a", "libvorbis"}, old));
  ASSERT_TRUE(MakeWithFfmpeg(dir / "t.flac", {"-c:a", "flac"}, old));
  for (const char* name : {"t.mp3", "t.wma", "t.ogg", "t.flac"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir / name;
    const std::string before = AudioDigest(file);
    TuneRecord r = RecordFor(file);
    ASSERT_TRUE(ReadTags(r, TagReadSettings{}));
    for (const char* title : {"First Édit", "Second & Final"}) {  // twice: nothing piles up
      // This record hides the outer digest of the same name, which is compared after the loop. In
      // the second round it holds the values written in the first.
      const TuneRecord before = r;
      r.Title = title;
      r.Artist = "New Artist";
      r.Album = "New Album";
      r.Genre = "Jazz";
      r.TrackNum = 4;
      r.Year = 2001;
      r.Band = "Band";
      r.Comment = "Note";
      r.Copyright = "";
      ASSERT_TRUE(library::WriteTags(before, r));
    }
    TuneRecord back = RecordFor(file);
    ASSERT_TRUE(ReadTags(back, TagReadSettings{}));
    EXPECT_EQ(back.Title, "Second & Final");
    EXPECT_EQ(back.Artist, "New Artist");
    EXPECT_EQ(back.Album, "New Album");
    EXPECT_EQ(back.Genre, "Jazz");
    EXPECT_EQ(back.TrackNum, 4);
    EXPECT_EQ(back.Year, 2001);
    EXPECT_EQ(AudioDigest(file), before);
    // The five are tone.wav and the four tagged files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);  // no copies left
  }
  EXPECT_EQ(CountFrames(mp3, ID3FID_TITLE), 1);
  EXPECT_EQ(CountFrames(mp3, ID3FID_BAND), 1);
  EXPECT_EQ(CountFrames(mp3, ID3FID_COMMENT), 1);
  EXPECT_EQ(CountFrames(mp3, ID3FID_COPYRIGHT), 0);
  TuneRecord band = RecordFor(mp3);
  ASSERT_TRUE(ReadTags(band, TagReadSettings{}));
  EXPECT_EQ(band.Band, "Band");
  EXPECT_EQ(band.Comment, "Note");
  // Real peers read what was written.
  if (Have("vorbiscomment")) {
    EXPECT_NE(ToolOutput({"vorbiscomment", "-l", (dir / "t.ogg").string()}).find("TITLE=Second & Final"),
              std::string::npos);
  }
  if (Have("metaflac")) {
    const std::string tags = ToolOutput({"metaflac", "--export-tags-to=-", (dir / "t.flac").string()});
    EXPECT_NE(tags.find("TITLE=Second & Final"), std::string::npos);
    // A FLAC file can hold several comments with the same name, so finding the new title does not
    // prove that the old one is gone.
    EXPECT_EQ(tags.find("TITLE=Old"), std::string::npos);
  }
  EXPECT_NE(ToolOutput({"ffprobe", "-v", "error", "-show_format", (dir / "t.wma").string()}).find("Second & Final"),
            std::string::npos);
}

TEST(TuneTags, WritingLeavesReadOnlyAndForeignFilesAlone) {
  vxtest::TempDir dir;
  const fs::path wav = dir / "a.wav";
  vxtest::WriteWav(wav, {}, std::vector<int32_t>(100, 0));
  TuneRecord wave = RecordFor(wav);
  wave.Title = "New";
  EXPECT_TRUE(library::WriteTags(RecordFor(wav), wave));  // wave files carry no tags to write
  std::ofstream(dir / "x.txt") << "text";
  TuneRecord text = RecordFor(dir / "x.txt");
  text.Title = "New";
  EXPECT_FALSE(library::WriteTags(RecordFor(dir / "x.txt"), text));
  // The wave and text checks above need no tool and have run by now; only the rest is skipped.
  if (!Have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path flac = dir / "ro.flac";
  ASSERT_TRUE(MakeWithFfmpeg(flac, {"-c:a", "flac"}, {{"title", "Old"}}));
  fs::permissions(flac, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = platform::ReadWholeFile(flac).value_or("");
  TuneRecord r = RecordFor(flac);
  r.Title = "New";
  EXPECT_FALSE(library::WriteTags(RecordFor(flac), r));
  // The fallback differs from the one used for the first read, so two failed reads cannot pass as
  // equal contents.
  EXPECT_EQ(platform::ReadWholeFile(flac).value_or("x"), before);
  const fs::path garbage = dir / "bad.ogg";
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // WriteTags looks at it. The suffix is a known type but the content is not, and the file must
  // stay as it was.
  std::ofstream(garbage) << "not an ogg file";
  TuneRecord g = RecordFor(garbage);
  g.Title = "New";
  EXPECT_FALSE(library::WriteTags(RecordFor(garbage), g));
  EXPECT_EQ(platform::ReadWholeFile(garbage).value_or(""), "not an ogg file");
}
