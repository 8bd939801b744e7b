/*
 * Follows a CD rip from the disc's table of contents to the playlist and the library. The fixture
 * writes a small disc image and reads its contents table, BuildRipTrackRows turns that into named
 * rows, and RipSession::Rip writes the chosen rows to files. The Result of a rip then goes to
 * AfterRip, which hands the files to a library host, here a fake that records what it is given.
 * Message boxes are answered from a queue that a test fills before the call that asks. Profile
 * entries and globals also steer the code, so some tests set them first.
 */
#include "cd/RipSession.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cd/CdRipper.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "support/CdImage.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"
#include "wave/PeakFile.h"

namespace fs = std::filesystem;

namespace {

using vxtest::AudioTrack;
using vxtest::CdImage;
using vxtest::CdImageSpec;
using vxtest::DataTrack;

// Builds a contents table from start blocks counted from 0. Each entry gets 150 blocks added, the
// two seconds (75 blocks each) that lie before block 0 on a CD, so a start of 4500 is stored as
// 4650. Tracks are numbered from 1 in list order. The lead-out comes last and gives the final
// track its end.
CdToc MakeToc(std::vector<std::pair<int32_t, bool>> starts, int32_t leadOut) {
  CdToc toc;
  toc.firstTrack = 1;
  toc.lastTrack = static_cast<int>(starts.size());
  int n = 1;
  for (auto [block, data] : starts) toc.entries.push_back({n++, block + 150, data});
  toc.entries.push_back({kCdLeadOutTrack, leadOut + 150, false});
  return toc;
}

// Returns everything after the first "data" mark, skipping the four letters and the four size
// bytes. This is right only while the data chunk is the last one and the word does not occur
// earlier in the header. Without a data chunk the result is empty.
std::string DataOf(const fs::path& wav) {
  std::string bytes = vxtest::ReadBytes(wav);
  size_t at = bytes.find("data");
  return at == std::string::npos ? std::string() : bytes.substr(at + 8);
}

std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Stands in for the library and keeps what it receives. The flags at the bottom choose which saves
// are refused and whether duplicates are checked.
class FakeLibraryHost : public IRipLibraryHost {
 public:
  bool SavePlaylist(const std::string& name, const std::vector<std::string>& files,
                    const std::vector<TuneRecord>& records) override {
    // The name is noted before the refusal, so saveAttempts also shows the tries that failed,
    // while files and records are kept only from a save that worked.
    saveAttempts.push_back(name);
    if (refuseAllSaves || (refuseFirstSave && saveAttempts.size() == 1)) return false;
    playlistFiles = files;
    playlistRecords = records;
    return true;
  }
  std::string UniquePlaylistName(const std::string& name) const override { return name + "1"; }
  bool CheckForDupes() const override { return dupes; }
  // A tune counts as known by its file name alone; the folder plays no part.
  bool ContainsFile(const TuneRecord& record) const override { return record.FileName == known; }
  int AddTune(const TuneRecord& record) override {
    added.push_back(record);
    return static_cast<int>(added.size());
  }
  void SelectPlaylist(const std::string& name) override { selected = name; }

  bool refuseFirstSave = false;
  bool refuseAllSaves = false;
  bool dupes = true;
  std::string known;
  std::vector<std::string> saveAttempts, playlistFiles;
  std::vector<TuneRecord> playlistRecords, added;
  std::string selected;
};

TEST(RipSessionTexts, TrackTableTotalTimeAndPlaylistName) {
  // 1:00 of audio, a 0.4 s data track (70.6 KB) and a 6 s one (1.1 MB).
  CdToc toc = MakeToc({{0, false}, {4500, true}, {4530, true}}, 4980);
  std::vector<RipTrackRow> rows = BuildRipTrackRows(toc, "<Track> <Title> - <Artist>", "Ann", "Songs");
  ASSERT_EQ(rows.size(), 3u);
  // There is no title for the track, so the word "Track" takes the place of <Title>.
  EXPECT_EQ(rows[0].name, "01 Track - Ann");
  EXPECT_EQ(rows[0].time, "1:00");
  EXPECT_FALSE(rows[0].data);
  EXPECT_EQ(rows[1].name, "Data track 02");
  // Sizes are padded on the left to 11 characters, which lines up the units in the column. Data
  // tracks also ignore the name template.
  EXPECT_EQ(rows[1].time, "    70.6 KB");
  EXPECT_TRUE(rows[1].data);
  EXPECT_EQ(rows[2].time, "     1.1 MB");
  EXPECT_EQ(rows[2].number, 3);
  // The total includes the 150 blocks before the first track: (4980 + 150) / 75 is 68.4 seconds,
  // shown as 1:08. The tracks alone would give 1:06.
  EXPECT_EQ(RipTotalTimeText(toc), "Total Time: 1:08");

  // The album title is preferred, then the artist, then a fixed name, so a playlist never goes
  // without one.
  EXPECT_EQ(RipPlaylistName("Songs", "Ann"), "Songs");
  EXPECT_EQ(RipPlaylistName("", "Ann"), "Ann");
  EXPECT_EQ(RipPlaylistName("", ""), "CDRip");
}

TEST(RipSessionTexts, TemplateRebuildJoinsTheCheckedPartsInListOrder) {
  struct Case {
    std::vector<NameTemplatePart> parts;
    int separator;
    const char* result;
    const char* example;
  };
  // The separator is an index: 0 is a dash, 1 a space and 2 a comma. It stands only between
  // checked parts, so an unchecked one leaves no gap behind.
  const Case cases[] = {
      {{{"<Track>", true}, {"<Title>", true}, {"<Artist>", false}, {"<Album>", false}}, 0, "<Track>-<Title>",
       "01-Song Title"},
      {{{"<Track>", true}, {"<Title>", false}, {"<Artist>", true}, {"<Album>", false}}, 2, "<Track>,<Artist>",
       "01,Artist"},
      {{{"<Album>", true}, {"<Track>", true}, {"<Title>", false}, {"<Artist>", false}}, 1, "<Album> <Track>",
       "Album 01"},
      {{{"<Track>", false}, {"<Title>", false}, {"<Artist>", false}, {"<Album>", false}}, 0, "", ""},
  };
  for (const Case& c : cases) {
    // The starting text shows that the example is overwritten even when no part is checked and the
    // result is empty.
    std::string example = "stale";
    EXPECT_EQ(RebuildNameTemplate(c.parts, c.separator, &example), c.result);
    EXPECT_EQ(example, c.example);
  }
}

// Gives each test a real image with four tracks, the third of them data, and an empty output
// folder. Row indexes start at 0, so the data track is row 2.
class RipSessionTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    CdImageSpec spec;
    spec.title = "Disc";
    spec.tracks = {AudioTrack(20, 1), AudioTrack(30, 2), DataTrack(10), AudioTrack(10, 4)};
    m_image = vxtest::WriteCdImage(m_temp / "disc.cue", spec);
    CdReader reader;
    ASSERT_TRUE(reader.Open(m_image.cuePath.string(), false));
    ASSERT_TRUE(reader.ReadToc(m_toc));
    fs::create_directories(m_temp / "out");
    // The closing slash is needed because file names are appended to this text directly.
    m_folder = (m_temp / "out").string() + "/";
  }
  CdImage m_image;
  CdToc m_toc;
  std::string m_folder;
};

TEST_F(RipSessionTest, RipAllSkipsTheDataTrackAndSelectedTracksKeepTheirNumbers) {
  std::vector<RipTrackRow> rows = BuildRipTrackRows(m_toc, "<Track> <Title>", "A", "D");
  CdRipper ripper;
  RipSession session(ripper);
  std::vector<std::string> infos;
  session.onInfo = [&](const std::string& text) { infos.push_back(text); };
  RipSession::Result all = session.Rip(m_image.cuePath.string(), rows, {}, true, m_folder);
  EXPECT_FALSE(all.cancelled);
  EXPECT_EQ(all.files, (std::vector<std::string>{m_folder + "01 Track.wav", m_folder + "02 Track.wav",
                                                 m_folder + "04 Track.wav"}));
  EXPECT_FALSE(fs::exists(m_folder + "Data track 03.wav"));
  EXPECT_EQ(infos.front(), "Ripping track 1 to file 01 Track.wav");
  EXPECT_EQ(DataOf(m_folder + "04 Track.wav"), AsString(m_image.tracks[3].bytes));

  // The first rip's files are cleared away, so the second cannot run into existing ones and ask
  // about them; the test ends by checking that no box was shown.
  fs::remove_all(m_temp / "out");
  fs::create_directories(m_temp / "out");
  // The selection holds row indexes, not track numbers: 3 and 1 stand for tracks 4 and 2. Files
  // are listed in the order of the selection and keep the numbers from the disc.
  RipSession::Result chosen = session.Rip(m_image.cuePath.string(), rows, {3, 1}, false, m_folder);
  EXPECT_EQ(chosen.files, (std::vector<std::string>{m_folder + "04 Track.wav", m_folder + "02 Track.wav"}));
  EXPECT_EQ(DataOf(m_folder + "02 Track.wav"), AsString(m_image.tracks[1].bytes));
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(RipSessionTest, OneFileModeAsksBeforeAddingToAnExistingFile) {
  std::vector<RipTrackRow> rows = BuildRipTrackRows(m_toc, "<Track> <Title>", "A", "Disc");
  const fs::path file = m_temp / "out" / "Disc.wav";
  vxtest::WavSpec spec;
  spec.channels = 2;
  // 588 stereo samples fill one CD block. This earlier content shows later whether the file was
  // kept, extended or replaced.
  vxtest::WriteWav(file, spec, std::vector<int32_t>(2 * 588, 256));  // one block of an earlier rip
  const std::string before = DataOf(file);

  CdRipper ripper;
  ripper.options.oneFile = true;
  // In one-file mode the disc title names the file, so it has to match the "Disc.wav" written
  // above.
  ripper.options.discTitle = "Disc";
  RipSession session(ripper);
  // Cancel ends the rip and leaves the existing file as it was, byte for byte.
  m_boxes.Answer({platform::IDCANCEL});
  RipSession::Result stopped = session.Rip(m_image.cuePath.string(), rows, {0, 1}, false, m_folder);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(DataOf(file), before);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.LastText().find("already exists"), std::string::npos);

  // Yes appends: the old data stays in front, and both tracks follow in order.
  m_boxes.Answer({platform::IDYES});
  RipSession::Result added = session.Rip(m_image.cuePath.string(), rows, {0, 1}, false, m_folder);
  EXPECT_EQ(added.files, (std::vector<std::string>{file.string()}));
  EXPECT_EQ(DataOf(file), before + AsString(m_image.tracks[0].bytes) + AsString(m_image.tracks[1].bytes));
  int count = 0;
  MarkerSlot markers[kMaxMarkers];
  CPeakFile peaks;
  ASSERT_TRUE(peaks.ReadPeakHeader(&count, file.string(), markers));
  ASSERT_EQ(count, 2);
  // Marker positions are byte offsets into the audio data. The first lies where the old content
  // ends, the second one track further on. The earlier content gets no marker, so there are two.
  EXPECT_EQ(markers[0].position, before.size());
  EXPECT_STREQ(markers[0].label, "01 Track");
  EXPECT_EQ(markers[1].position, before.size() + m_image.tracks[0].bytes.size());
  EXPECT_STREQ(markers[1].label, "02 Track");

  m_boxes.Answer({platform::IDNO});  // replace
  session.Rip(m_image.cuePath.string(), rows, {1}, false, m_folder);
  EXPECT_EQ(DataOf(file), AsString(m_image.tracks[1].bytes));
}

// An MP3 rip whose encoder cannot run, or fails, lists no file: the playlist and the library get
// nothing, and each failure is reported.
TEST_F(RipSessionTest, TracksWhoseEncodingFailedAreReportedAndListedNowhere) {
  std::vector<RipTrackRow> rows = BuildRipTrackRows(m_toc, "<Track> <Title>", "A", "D");
  // Two ways to fail: the first program does not exist and cannot be started, while the second
  // starts but ends with a failure code.
  for (const char* encoder : {"/nonexistent/mp3-encoder", "false"}) {
    SCOPED_TRACE(encoder);
    platform::WriteProfileInt("VEXOR64", "MP3EncoderType", 1);
    platform::WriteProfileString("VEXOR64", "MP3EncoderPath", encoder);
    CdRipper ripper;
    ripper.options.format = kCdRipMp3;
    ripper.options.mp3UseDll = false;
    RipSession session(ripper);
    std::vector<std::string> infos;
    session.onInfo = [&](const std::string& text) { infos.push_back(text); };
    // The box count keeps growing over both rounds, so each round measures from its own start.
    const size_t boxes = m_boxes.Count();
    RipSession::Result result = session.Rip(m_image.cuePath.string(), rows, {0, 1}, false, m_folder);
    EXPECT_FALSE(result.cancelled);
    EXPECT_TRUE(result.files.empty());
    // Failures are listed by track number, so rows 0 and 1 show up as 1 and 2.
    EXPECT_EQ(result.failed, (std::vector<int>{1, 2}));
    EXPECT_EQ(m_boxes.Count(), boxes + 2) << "the encoder's message for each track";
    EXPECT_EQ(infos.back(), "ERROR: Track 2 could not be ripped to file 02 Track.mp3");
    EXPECT_TRUE(fs::is_empty(m_temp / "out")) << "no file and no temporary wave left";
    FakeLibraryHost host;
    // With no files to offer, AfterRip gives back an empty name and never turns to the host.
    EXPECT_EQ(session.AfterRip(result, host), "");
    EXPECT_TRUE(host.saveAttempts.empty());
    EXPECT_TRUE(host.added.empty());
  }
  ASSERT_FALSE(m_boxes.Shown().empty());
  EXPECT_NE(m_boxes.Shown().front().text.find("Could not run the MP3"), std::string::npos);
}

TEST_F(RipSessionTest, AfterTheRipAPlaylistAndTheLibraryGetTheFiles) {
  CdRipper ripper;
  ripper.options.artist = "Ann";
  ripper.options.discTitle = "Songs";
  RipSession session(ripper);
  RipSession::Result result;
  // The result is made up without a rip, since AfterRip works from the list of paths it is given.
  result.files = {"/music/Ann/Songs/01 One.wav", "/music/Ann/Songs/02 Two.wav"};

  FakeLibraryHost host;
  host.refuseFirstSave = true;
  host.known = "02 Two.wav";
  // "Songs" is refused, so the host is asked for another name and "Songs1" is saved, returned and
  // selected.
  EXPECT_EQ(session.AfterRip(result, host), "Songs1");
  EXPECT_EQ(host.saveAttempts, (std::vector<std::string>{"Songs", "Songs1"}));
  EXPECT_EQ(host.playlistFiles, result.files);
  // The playlist gets both tracks even though one is already known; the duplicate check only keeps
  // it out of the library.
  ASSERT_EQ(host.playlistRecords.size(), 2u);
  EXPECT_EQ(host.playlistRecords[1].Title, "02 Two");
  EXPECT_EQ(host.playlistRecords[1].FileName, "02 Two.wav");
  EXPECT_EQ(host.playlistRecords[1].Path, "/music/Ann/Songs");
  EXPECT_EQ(host.playlistRecords[1].Album, "Songs");
  EXPECT_EQ(host.playlistRecords[1].Artist, "Ann");
  EXPECT_EQ(host.playlistRecords[1].TrackNum, 2);
  ASSERT_EQ(host.added.size(), 1u);  // the known file is a duplicate
  EXPECT_EQ(host.added[0].FileName, "01 One.wav");
  EXPECT_EQ(host.selected, "Songs1");

  FakeLibraryHost noDupeCheck;
  noDupeCheck.dupes = false;
  noDupeCheck.known = "02 Two.wav";
  session.AfterRip(result, noDupeCheck);
  EXPECT_EQ(noDupeCheck.added.size(), 2u);

  // No playlist could be saved under either name: the user is told, and the tracks still reach the
  // library.
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
  FakeLibraryHost readOnly;
  readOnly.refuseAllSaves = true;
  EXPECT_EQ(session.AfterRip(result, readOnly), "");
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_LIBRARY_CREATE_PLAYLIST_FAILED));
  // After the second refusal there is no third try.
  EXPECT_EQ(readOnly.saveAttempts, (std::vector<std::string>{"Songs", "Songs1"}));
  EXPECT_EQ(readOnly.added.size(), 2u);
  EXPECT_EQ(readOnly.selected, "");

  FakeLibraryHost none;
  // The two reasons for doing nothing are tested one at a time: first a cancelled rip, then the
  // switch for playlists turned off.
  result.cancelled = true;
  EXPECT_EQ(session.AfterRip(result, none), "");
  GetGlobals().CreatePlaylist = 0;
  result.cancelled = false;
  EXPECT_EQ(session.AfterRip(result, none), "");
  // The setting is global, so it is set back for whatever runs next.
  GetGlobals().CreatePlaylist = 1;
  EXPECT_TRUE(none.saveAttempts.empty());
}

}  // namespace

namespace {

TEST_F(RipSessionTest, WindowSettingsKeepTheirDefaultsAndClampStoredValues) {
  RipWindowSettings fresh = RipWindowSettings::Load();
  EXPECT_EQ(fresh.path, fs::current_path().string());
  EXPECT_EQ(fresh.format, 0);
  // The argument is the number of drives present. With none there is nothing to select, which is
  // reported as -1.
  EXPECT_EQ(fresh.DriveToSelect(3), 0);
  EXPECT_EQ(fresh.DriveToSelect(0), -1);

  RipWindowSettings s = fresh;
  s.path = "/music";
  s.format = 2;
  // Saved together with format 2 on purpose: loading must drop the flag, while the format itself
  // survives.
  s.oneFile = true;  // only WAV rips go into one file
  s.driveIndex = 7;
  s.ripAll = true;
  s.Save();
  RipWindowSettings back = RipWindowSettings::Load();
  EXPECT_EQ(back.path, "/music");
  EXPECT_EQ(back.format, 2);
  EXPECT_FALSE(back.oneFile);
  EXPECT_TRUE(back.ripAll);
  // The stored index 7 is cut back to the last of two drives, index 1.
  EXPECT_EQ(back.DriveToSelect(2), 1);  // beyond the list: the last drive

  // A stored format outside the known range falls back to 0 instead of being used.
  platform::WriteProfileInt("CDRip", "RipToMP3", 9);
  EXPECT_EQ(RipWindowSettings::Load().format, 0);
}

}  // namespace
