// Chop file into pieces: the naming schemes, empty and skipped pieces, a piece that exists, hostile
// marker labels that must stay inside the chosen folder, deleting the original, the playlist, and
// sox reading every piece with its length.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "VexorDocTestUtil.h"
#include "document/PlaylistStoreInterface.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace fs = std::filesystem;
using doctest::DocBench;
using doctest::RandomBytes;
using doctest::SameBytes;
using doctest::WavData;
using doctest::WriteRawWav;

namespace {

constexpr uint32_t kSecond = 32000;  // 8 kHz, 16-bit stereo

// Playlist store with two ways to refuse. names lists the attempts in order, while saved holds
// what was accepted, so a test can tell a retry from a success.
class FakePlaylists : public IPlaylistStore {
 public:
  bool SavePlaylist(const std::string& name, const std::vector<std::string>& paths) override {
    names.push_back(name);
    // The name has already been added, so a size of 1 means this is the first attempt.
    if (failAll || (failFirst && names.size() == 1)) return false;
    saved[name] = paths;
    return true;
  }
  std::string NumberedPlaylistName(const std::string& name) const override { return name + "1"; }
  bool failFirst = false;
  bool failAll = false;
  std::vector<std::string> names;
  std::map<std::string, std::vector<std::string>> saved;
};

class VexorDocChopTest : public DocBench {
 protected:
  // Writes three seconds of random data, 96000 bytes, as the file to chop. The output folder is
  // only named here; a test creates it or lets the command ask.
  void SetUp() override {
    DocBench::SetUp();
    m_data = RandomBytes(3 * kSecond, 17);
    m_source = (m_work / "Song.wav").string();
    WriteRawWav(m_source, m_format, m_data);
    m_out = m_work / "pieces";
    InstalledPlaylistStore() = &m_playlists;
  }
  void TearDown() override {
    // The installed pointer refers to a member of this fixture, so it is cleared before the
    // fixture goes away.
    InstalledPlaylistStore() = nullptr;
    DocBench::TearDown();
  }
  CWaveDisp& Pane() { return m_view->Source; }
  // A filled-in dialog answer without side effects: the original is kept, no playlist is made and
  // no piece is opened. In suffixType 0 numbers the pieces, 1 letters them and 2 uses the marker
  // labels.
  ChopFileValues Options(int suffixType) {
    ChopFileValues v;
    v.baseName = "Song";
    v.folder = m_out.string();
    v.firstName = "Intro";
    v.preserveOriginal = 1;
    v.createPlayList = 0;
    v.suffixType = suffixType;
    v.openChopped = 0;
    return v;
  }
  // Every file below the work folder, relative to it, apart from the source and its side files.
  std::vector<std::string> Written() {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(m_work)) {
      if (!e.is_regular_file()) continue;
      const std::string rel = fs::relative(e.path(), m_work).string();
      // Searching backwards from position 0 is a prefix test. It drops Song.wav and files named
      // after it in the work folder itself; the pieces carry their folder in front and stay in the
      // list.
      if (rel.rfind("Song.", 0) == 0 || rel == "rec.wav") continue;
      out.push_back(rel);
    }
    // Directory iteration has no set order, so the list is sorted before it is compared.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Compares the first 20 characters of the resource text, so whatever is filled in further on
  // does not matter.
  bool Shown(unsigned id) {
    const std::string text = platform::LoadString(id);
    for (const auto& box : m_boxes.Shown())
      if (box.text.rfind(text.substr(0, 20), 0) == 0) return true;
    return false;
  }
  fs::path m_out;
  FakePlaylists m_playlists;
};

// Two markers at 32000 and 64000 cut 96000 bytes into three equal pieces. The first piece has no
// marker in front of it and takes firstName; the label of marker i names the piece that starts
// there.
TEST_F(VexorDocChopTest, NumericLetterAndLabelNamesCutAtTheMarkers) {
  struct Case {
    int suffixType;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"Song01.wav", "Song02.wav", "Song03.wav"}},
      {1, {"Songa.wav", "Songb.wav", "Songc.wav"}},
      {2, {"Intro.wav", "Verse.wav", "Chorus.wav"}},
  };
  for (bool fastEdit : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.suffixType) + (fastEdit ? " FastEdit" : " Classic"));
      // Pieces of the round before must go, because a piece that already exists stops the chop.
      fs::remove_all(m_out);
      fs::create_directories(m_out);
      CVexorDoc& doc = Open(fastEdit);
      Pane().DeleteMarker(-1);  // the last run's markers are kept with the file
      Pane().AddMarker(kSecond);
      Pane().AddMarker(2 * kSecond);
      Pane().SetMarkerLabel("Verse", 0);
      Pane().SetMarkerLabel("Chorus", 1);
      // Queued before the command runs, since the headless dialog takes its answer from this list.
      HeadlessHost().chopFileAnswers.push_back(Options(c.suffixType));
      ASSERT_TRUE(doc.OnCmdMsg(ID_MARKER_CHOPFILEINTOPIECES));
      for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(SameBytes(WavData(m_out / c.names[i]), m_data.substr(i * kSecond, kSecond))) << c.names[i];
      std::vector<std::string> expected;
      for (const auto& n : c.names) expected.push_back("pieces/" + n);
      // Written() returns sorted names, and with labels Chorus comes before Intro although it is
      // the last piece.
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Written(), expected);
      EXPECT_TRUE(Shown(IDS_CHOP_COMPLETED));
      // Both are released so that the next round opens the file afresh in its own mode.
      m_view.reset();
      m_doc.reset();
    }
  }
  // The dialog showed the file's own name, folder and first-file name, and the choice was kept.
  const ChopFileValues& shown = HeadlessHost().chopFileRequests.front();
  // front() is the request of the first round, so these are the proposals made before an answer
  // had been stored.
  EXPECT_EQ(shown.baseName, "Song");
  EXPECT_EQ(shown.folder, m_work.string());
  EXPECT_EQ(shown.firstName, "Song1");
  EXPECT_EQ(shown.sourceFile, m_source);
  // The last round answered 2; the default of -1 would show that nothing had been saved.
  EXPECT_EQ(platform::GetProfileInt("ChopFile", "SuffixType", -1), 2);
  EXPECT_EQ(platform::GetProfileString("ChopFile", "BaseName"), "Song");
}

TEST_F(VexorDocChopTest, AMarkerAtZeroMakesNoEmptyPieceAndAHundredMarkersGiveThreeDigits) {
  fs::create_directories(m_out);
  CVexorDoc& doc = Open(false);
  // The piece from 0 to 0 is empty and is not written, but it still uses up its number, so the
  // names begin at 02.
  Pane().AddMarker(0);
  Pane().AddMarker(kSecond);
  HeadlessHost().chopFileAnswers.push_back(Options(0));
  doc.OnMarkerChopFile();
  EXPECT_EQ(Written(), (std::vector<std::string>{"pieces/Song02.wav", "pieces/Song03.wav"}));

  fs::remove_all(m_out);
  Pane().DeleteMarker(-1);
  // Markers at 900 to 90000 all lie inside the 96000 bytes and give 101 pieces, which is what
  // takes the numbers to three digits.
  for (uint32_t i = 1; i <= 100; ++i) Pane().AddMarker(i * 900);
  ASSERT_EQ(Pane().MarkerCount, 100);
  m_boxes.Answer({platform::IDYES});  // the folder is made
  HeadlessHost().chopFileAnswers.push_back(Options(0));
  doc.OnMarkerChopFile();
  const std::vector<std::string> written = Written();
  ASSERT_EQ(written.size(), 101u);
  EXPECT_EQ(written.front(), "pieces/Song001.wav");
  EXPECT_EQ(written.back(), "pieces/Song101.wav");
}

// Six labels and firstName give seven pieces. A slash becomes a dash, a leading pair of dots
// becomes two underscores and the control character becomes one. The empty label falls back to the
// number of its piece, the fifth.
TEST_F(VexorDocChopTest, HostileLabelsBecomePlainNamesInsideTheChosenFolder) {
  fs::create_directories(m_out);
  CVexorDoc& doc = Open(false);
  const char* labels[] = {"../escape", "/tmp/absolute", "a/b", "", "..", "bell\x07"};
  for (size_t i = 0; i < std::size(labels); ++i) {
    Pane().AddMarker(static_cast<uint32_t>((i + 1) * 4000));
    std::memset(Pane().Markers[i].label, 0, sizeof Pane().Markers[i].label);
    // Written straight into the marker rather than through SetMarkerLabel, so the chop itself has
    // to cope with the text.
    std::strcpy(Pane().Markers[i].label, labels[i]);  // as a delivered peak file could hold them
  }
  HeadlessHost().chopFileAnswers.push_back(Options(2));
  doc.OnMarkerChopFile();
  const std::vector<std::string> written = Written();
  // Every piece is in the chosen folder and nothing else was written beside it.
  EXPECT_EQ(written, (std::vector<std::string>{"pieces/-tmp-absolute.wav", "pieces/Intro.wav", "pieces/Song05.wav",
                                               "pieces/__-escape.wav", "pieces/__.wav", "pieces/a-b.wav",
                                               "pieces/bell_.wav"}));
  // Written() looks no further than the work folder, so the absolute path is checked separately.
  EXPECT_FALSE(fs::exists("/tmp/absolute.wav"));
}

TEST_F(VexorDocChopTest, AnExistingPieceStopsTheChopAfterThePiecesBefore) {
  fs::create_directories(m_out);
  WriteRawWav(m_out / "Song02.wav", m_format, "keep");
  CVexorDoc& doc = Open(false);
  Pane().AddMarker(kSecond);
  Pane().AddMarker(2 * kSecond);
  HeadlessHost().chopFileAnswers.push_back(Options(0));
  doc.OnMarkerChopFile();
  // Song01 was written before the clash and stays. Song03 is missing because the chop ended at
  // Song02, whose four bytes must be unchanged.
  EXPECT_EQ(Written(), (std::vector<std::string>{"pieces/Song01.wav", "pieces/Song02.wav"}));
  EXPECT_EQ(WavData(m_out / "Song02.wav"), "keep");
  EXPECT_EQ(m_boxes.Shown().at(0).text,
            platform::LoadFormatString1(IDS_CHOP_PIECE_EXISTS, (m_out / "Song02.wav").string()));
  EXPECT_FALSE(Shown(IDS_CHOP_COMPLETED));
  // Without markers: the message, no dialog.
  Pane().DeleteMarker(-1);
  // Remembered so that the check below can show that no further dialog was opened.
  const size_t dialogs = HeadlessHost().chopFileRequests.size();
  doc.OnMarkerChopFile();
  EXPECT_TRUE(Shown(IDS_CHOP_NO_MARKERS));
  EXPECT_EQ(HeadlessHost().chopFileRequests.size(), dialogs);
}

TEST_F(VexorDocChopTest, ThePiecesOpenGoIntoAPlaylistAndTheOriginalGoesOnlyWhenTheCloseIsAgreed) {
  fs::create_directories(m_out);
  CVexorDoc& doc = Open(false);
  Pane().AddMarker(kSecond);
  ChopFileValues options = Options(0);
  options.openChopped = 1;
  options.createPlayList = 1;
  options.preserveOriginal = 0;
  m_playlists.failFirst = true;  // the name is taken: saved again under a numbered one
  // A fresh unsaved destination makes the close ask; Cancel keeps everything.
  MakeFreshDestination();
  m_boxes.Answer({platform::IDCANCEL});
  HeadlessHost().chopFileAnswers.push_back(options);
  doc.OnMarkerChopFile();
  // Cancelling the close protects the source alone: the pieces are already written and opened, and
  // the playlist is already saved.
  EXPECT_TRUE(Exists(m_source));
  EXPECT_TRUE(HeadlessHost().closedDocuments.empty());
  const std::vector<std::string> pieces = {(m_out / "Song01.wav").string(), (m_out / "Song02.wav").string()};
  EXPECT_EQ(HeadlessHost().openPaths, pieces);
  ASSERT_EQ(m_playlists.names.size(), 2u);
  EXPECT_EQ(m_playlists.names[0], "Song");
  // The second name is the numbered one, the only one the store accepted.
  EXPECT_EQ(m_playlists.saved[m_playlists.names[1]], pieces);
  EXPECT_EQ(HeadlessHost().libraryPlaylists, std::vector<std::string>{m_playlists.names[1]});

  // Agreed: the document closes and the chopped file goes with its peak file.
  fs::remove_all(m_out);
  fs::create_directories(m_out);
  // With nothing unsaved the close has no question to ask, so no answer is queued this time.
  doc.m_bDestUnsaved = 0;
  options.openChopped = 0;
  options.createPlayList = 0;
  HeadlessHost().chopFileAnswers.push_back(options);
  doc.OnMarkerChopFile();
  EXPECT_FALSE(Exists(m_source));
  EXPECT_FALSE(Exists(CWaveUtils::GetPeakFileName(m_source)));
  EXPECT_EQ(HeadlessHost().closedDocuments.size(), 1u);
  // Compared with the data in memory, since the source file no longer exists.
  EXPECT_TRUE(SameBytes(WavData(m_out / "Song01.wav"), m_data.substr(0, kSecond)));
}

// Refused under the numbered name too, the playlist could not be written: the user is told, and
// the library shows no playlist.
TEST_F(VexorDocChopTest, APlaylistThatCannotBeWrittenUnderEitherNameIsSaid) {
  fs::create_directories(m_out);
  CVexorDoc& doc = Open(false);
  Pane().AddMarker(kSecond);
  ChopFileValues options = Options(0);
  options.createPlayList = 1;
  m_playlists.failAll = true;
  HeadlessHost().chopFileAnswers.push_back(options);
  doc.OnMarkerChopFile();
  // Two attempts and no more: the plain name, then the one NumberedPlaylistName makes of it.
  EXPECT_EQ(m_playlists.names, (std::vector<std::string>{"Song", "Song1"}));
  EXPECT_TRUE(Shown(IDS_LIBRARY_CREATE_PLAYLIST_FAILED));
  EXPECT_TRUE(HeadlessHost().libraryPlaylists.empty());
  EXPECT_TRUE(Exists((m_out / "Song02.wav").string())) << "the pieces stay";
}

TEST_F(VexorDocChopTest, SoxReadsEveryPieceWithItsLength) {
  // The tool may be absent on the machine; the test is then reported as skipped, not failed.
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  fs::create_directories(m_out);
  CVexorDoc& doc = Open(false);
  Pane().AddMarker(kSecond / 2);
  Pane().AddMarker(2 * kSecond);
  HeadlessHost().chopFileAnswers.push_back(Options(0));
  doc.OnMarkerChopFile();
  const struct {
    const char* name;
    // Frames of 4 bytes. The cuts at 16000 and 64000 give 16000 / 4 = 4000, 48000 / 4 = 12000 and
    // 32000 / 4 = 8000.
    const char* samples;
  } expected[] = {{"Song01.wav", "4000"}, {"Song02.wav", "12000"}, {"Song03.wav", "8000"}};
  for (const auto& e : expected) {
    std::string output;
    ASSERT_EQ(vxtest::RunTool({"sox", "--i", "-s", (m_out / e.name).string()}, &output), 0) << e.name;
    // The tool ends its output with a line break, which is cut off before the comparison.
    EXPECT_EQ(output.substr(0, output.find_first_of("\r\n")), e.samples) << e.name;
  }
}

}  // namespace
