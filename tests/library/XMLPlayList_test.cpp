/*
 * Tests playlists from the file on disk up to the services the rest of the program uses. They
 * cover saving and loading as XML, the cleaning of names so that files stay in the playlists
 * folder, renaming and deleting, importing and exporting other formats, and the installed store
 * and factory. The fixture gives each test its own temporary library folder and records message
 * boxes, so a test can check both the files and what the user was told.
 */
#include "library/XMLPlayList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "document/PlaylistStoreInterface.h"
#include "filters/framework/PlaylistInterface.h"
#include "library/PlaylistFormats.h"
#include "platform/Paths.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

// An unreadable file yields a marker text, so a comparison fails with a clear message.
std::string ReadAll(const fs::path& p) { return platform::ReadWholeFile(p).value_or("<missing>"); }
// Binary mode keeps the line ends as given, and the temporary stream closes at the end of the
// statement, so the file is complete before it is read.
void WriteAll(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

class XMLPlayListTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so the temporary folder already exists here.
  XMLPlayListTest() { list.SetLibraryFolder(dir.path().string()); }
  vxtest::TempDir dir;
  vxtest::MessageBoxRecorder boxes;
  CXMLPlayList list;
};

}  // namespace

TEST_F(XMLPlayListTest, SavesUnderASanitisedNameAndLoadsBack) {
  list.Tunes = {"/m/A & B.mp3", "/m/<odd>.wav", "/m/Café.flac"};
  ASSERT_TRUE(list.SavePlaylist("Best of 2010: Live"));
  // The colon becomes an underscore, and the cleaned name is used for the Name member, the file
  // name and the Name element alike.
  EXPECT_EQ(list.Name, "Best of 2010_ Live");
  const fs::path file = dir / "VXPlaylists" / "Best of 2010_ Live.xml";
  EXPECT_EQ(ReadAll(file),
            "<?xml version=\"1.0\"?>\n<VXPlaylist>\n\t<Name>Best of 2010_ Live</Name>\n\t<List>\n"
            "\t\t<Tune>/m/A &amp; B.mp3</Tune>\n\t\t<Tune>/m/&lt;odd&gt;.wav</Tune>\n\t\t<Tune>/m/Café.flac</Tune>\n"
            "\t</List>\n</VXPlaylist>\n");
  // The check by xmllint runs only where that tool is installed.
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0);
  }
  CXMLPlayList back;
  back.SetLibraryFolder(dir.path().string());
  // Loading cleans the name in the same way, so the original spelling still finds the file.
  ASSERT_TRUE(back.LoadPlaylist("Best of 2010: Live"));
  EXPECT_EQ(back.Tunes, list.Tunes);
  // Loading fills Tunes but leaves Name as it was, although the file holds a name.
  EXPECT_EQ(back.Name, "");
  ASSERT_TRUE(back.LoadFile(file.string()));  // a load appends
  // Three tracks from the first load and three from the second.
  EXPECT_EQ(back.Tunes.size(), 6u);
  // Saving needs both a name and a library folder; either one empty makes it fail.
  EXPECT_FALSE(list.SavePlaylist(""));
  list.SetLibraryFolder("");
  EXPECT_FALSE(list.SavePlaylist("x"));
}

TEST_F(XMLPlayListTest, NamesNeverLeaveThePlaylistsFolder) {
  list.Tunes = {"/m/a.mp3"};
  for (const char* name : {"../escape", "..", "a/b\\c", "/etc/passwd", "nul\x01name"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(list.SavePlaylist(name));
    EXPECT_EQ(list.PlaylistPath(name).parent_path(), dir / "VXPlaylists");
  }
  // From "../escape" the two dots became underscores and the slash a hyphen.
  EXPECT_TRUE(fs::exists(dir / "VXPlaylists" / "__-escape.xml"));
  // This file lies where "../victim" would lead from the playlists folder.
  WriteAll(dir / "victim.xml", "keep");
  // The two results read in opposite ways: DeletePlaylist returns 0 for success, RenamePlaylist
  // returns 0 for failure.
  EXPECT_NE(list.DeletePlaylist("../victim"), 0);
  EXPECT_EQ(list.RenamePlaylist("../victim", "stolen"), 0);
  EXPECT_EQ(ReadAll(dir / "victim.xml"), "keep");
  // An existing folder of another case is the playlists folder.
  vxtest::TempDir other;
  fs::create_directory(other / "vxplaylists");
  EXPECT_EQ(CXMLPlayList::PlaylistFolder(other.path().string()), other / "vxplaylists");
}

TEST_F(XMLPlayListTest, RenameNeverReplacesAndDeleteRemovesOneFile) {
  list.Tunes = {"/m/a.mp3"};
  ASSERT_TRUE(list.SavePlaylist("one"));
  list.Tunes = {"/m/b.mp3"};
  ASSERT_TRUE(list.SavePlaylist("two"));
  EXPECT_EQ(list.RenamePlaylist("one", "two"), 0);
  // Finding b.mp3 shows that the refused rename left the target's own contents in place.
  EXPECT_NE(ReadAll(dir / "VXPlaylists" / "two.xml").find("b.mp3"), std::string::npos);
  EXPECT_NE(list.RenamePlaylist("one", "three"), 0);
  EXPECT_FALSE(fs::exists(dir / "VXPlaylists" / "one.xml"));
  EXPECT_EQ(list.DeletePlaylist("three"), 0);
  EXPECT_NE(list.DeletePlaylist("three"), 0);
  EXPECT_TRUE(fs::exists(dir / "VXPlaylists" / "two.xml"));
}

TEST_F(XMLPlayListTest, ImportsEachKindAndKeepsTheListOnFailure) {
  // The relative entry must come back joined to the folder of the playlist file.
  WriteAll(dir / "l.m3u", "#EXTM3U\r\na.mp3\r\n");
  WriteAll(dir / "l.cue", "FILE \"b.wav\" WAVE\r\n");
  CXMLPlayList saved;
  saved.SetLibraryFolder(dir.path().string());
  saved.Tunes = {"/x/c.flac"};
  ASSERT_TRUE(saved.SavePlaylist("p"));
  struct Case {
    fs::path file;
    bool ok;
    std::vector<std::string> tunes;
    // How many message boxes this import adds.
    size_t boxes;
  };
  // One entry more than a playlist may hold, in each kind: refused whole, with a message.
  std::string m3u, cue, xml = "<VXPlaylist><List>";
  // The bound is inclusive, which gives the one entry over the limit.
  for (size_t i = 0; i <= library::kMaxPlaylistEntries; ++i) {
    m3u += "a\n";
    cue += "FILE a WAVE\n";
    xml += "<Tune>a</Tune>";
  }
  WriteAll(dir / "long.m3u", m3u);
  WriteAll(dir / "long.cue", cue);
  WriteAll(dir / "long.xml", xml + "</List></VXPlaylist>");
  const std::vector<std::string> before{"/keep.mp3"};
  // A successful import replaces the list, so /keep.mp3 is gone, whereas LoadFile appends. Not
  // every failure shows a box: missing.xml and l.txt fail silently.
  const Case cases[] = {
      {dir / "long.m3u", false, before, 1},
      {dir / "long.cue", false, before, 1},
      {dir / "long.xml", false, before, 1},
      {dir / "l.m3u", true, {(dir / "a.mp3").string()}, 0},
      {dir / "L.CUE", false, before, 1},  // no such file (names are exact)
      {dir / "l.cue", true, {(dir / "b.wav").string()}, 0},
      {dir / "VXPlaylists" / "p.xml", true, {"/x/c.flac"}, 0},
      {dir / "missing.xml", false, before, 0},
      {dir / "missing.wls", false, before, 1},
      {dir / "l.txt", false, before, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    // The recorder counts across all cases, so only the difference belongs to this one.
    const size_t shown = boxes.Count();
    list.Tunes = before;
    EXPECT_EQ(list.Import(c.file.string()), c.ok);
    EXPECT_EQ(list.Tunes, c.tunes);
    EXPECT_EQ(boxes.Count() - shown, c.boxes);
  }
}

TEST_F(XMLPlayListTest, ExportsAskTheM3uQuestionAndReportFailures) {
  list.Tunes = {"/m/a.wav"};
  std::vector<TuneRecord> records(1);
  records[0].Path = "/m";
  records[0].FileName = "a.wav";
  // Answering No writes the bare file name, a.wav, in place of the full path.
  boxes.Answer({platform::IDNO});
  EXPECT_EQ(list.Export(CXMLPlayList::kExportM3u, (dir / "o.m3u").string(), &records), 0);
  EXPECT_EQ(ReadAll(dir / "o.m3u"), "#EXTM3U\n#EXTINF: 0,  - \na.wav\n");
  EXPECT_EQ(boxes.Count(), 1u);
  // The last argument settles the question beforehand, so the box count stays at one.
  EXPECT_EQ(list.Export(CXMLPlayList::kExportM3u, (dir / "o.m3u").string(), &records, true), 0);
  EXPECT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(list.Export(CXMLPlayList::kExportText, (dir / "o.txt").string()), 0);
  // An unknown kind returns 0 like a success but writes nothing.
  EXPECT_EQ(list.Export(7, (dir / "o.none").string()), 0);
  EXPECT_FALSE(fs::exists(dir / "o.none"));
  // The parent folders do not exist, so each export fails to create its file; the text kind
  // reports this as -1, the others as 1.
  const std::string noFolder = (dir / "no" / "such" / "x").string();
  EXPECT_EQ(list.Export(CXMLPlayList::kExportText, noFolder), -1);
  EXPECT_EQ(list.Export(CXMLPlayList::kExportCue, noFolder), 1);
  EXPECT_EQ(list.Export(CXMLPlayList::kExportM3u, noFolder), 1);
  EXPECT_EQ(list.Export(CXMLPlayList::kExportPls, noFolder), 1);
  // One question from the first export plus four errors makes five.
  EXPECT_EQ(boxes.Count(), 5u);  // one error each, and no question before the M3U failure
}

TEST_F(XMLPlayListTest, ServesTheBatchAndTheDocument) {
  library::InstallPlaylistServices();
  GetGlobals().TuneDBPath = dir.path().string();
  // The store takes its folder from TuneDBPath, the playlist below from SetLibraryFolder; both
  // must name the same folder for the load to find the file.
  ASSERT_TRUE(PlaylistStore().SavePlaylist("chop", {"/m/1.wav", "/m/2.wav"}));
  std::unique_ptr<IPlaylist> playlist = PlaylistFactory()();
  playlist->SetLibraryFolder(dir.path().string());
  ASSERT_TRUE(playlist->LoadPlaylist("chop"));
  EXPECT_EQ(playlist->GetTuneList(), (std::vector<std::string>{"/m/1.wav", "/m/2.wav"}));
  // Both services are global and would otherwise stay installed for later tests.
  InstalledPlaylistStore() = nullptr;
  PlaylistFactory() = nullptr;
}
