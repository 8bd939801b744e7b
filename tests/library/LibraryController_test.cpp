#include "library/LibraryController.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>

#include "library/LibraryPlaylists.h"
#include "library/XMLPlayList.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"

namespace fs = std::filesystem;
using library::LibraryController;

namespace {

// The list window as the controller sees it, without a display: a selection, the dialogs' answers
// and a log of what the controller asked of it.
class FakeListView : public library::ILibraryListView {
 public:
  std::vector<int> SelectedRows() const override { return {selection.begin(), selection.end()}; }
  void SelectRows(const std::vector<int>& rows) override { selection = {rows.begin(), rows.end()}; }
  void RowsChanged() override { ++rowsChanged; }
  void SetSortArrow(int column, bool descending) override { arrow = {column, descending}; }
  bool IsColumnVisible(int column) const override { return !hidden.count(column); }
  void SetWaitCursor(bool) override {}
  // The queued answers first, then `playlistName`.
  std::optional<std::string> AskPlaylistName(const std::string& initial) override {
    askedName = initial;
    askedNames.push_back(initial);
    if (names.empty()) return playlistName;
    std::optional<std::string> next = names.front();
    names.pop_front();
    return next;
  }
  std::optional<std::string> ChooseMusicFolder(const std::string&) override { return folder; }
  std::vector<std::string> ChooseMusicFiles(const std::string&) override { return files; }
  std::optional<std::string> ChoosePlaylistFolder(const std::string&) override { return playlistFolder; }
  std::vector<std::string> ChoosePlaylistFiles(const std::string& start) override {
    playlistStart = start;
    return playlistFiles;
  }
  std::optional<library::TrackPropertiesModel> EditProperties(const std::vector<TuneRecord>&) override {
    return std::nullopt;
  }
  void PlaylistsChanged() override { ++playlistsChanged; }
  void SelectPlaylistNode(const std::string& name) override { selectedNode = name; }
  void ShowAllSongsNode() override { selectedNode = "All Songs"; }
  void Beep() override { ++beeps; }
  bool OpenFolder(const std::string& f) override {
    opened = f;
    return true;
  }

  std::set<int> selection;
  std::set<int> hidden;
  std::pair<int, bool> arrow{-1, false};
  int rowsChanged = 0, playlistsChanged = 0, beeps = 0;
  std::optional<std::string> playlistName, folder;
  std::deque<std::optional<std::string>> names;
  std::string askedName, opened, selectedNode;
  std::vector<std::string> askedNames;
  std::vector<std::string> files;
  std::optional<std::string> playlistFolder;
  std::vector<std::string> playlistFiles;
  std::string playlistStart;
};

TuneRecord Track(const std::string& title, const std::string& artist, const std::string& file) {
  TuneRecord r;
  r.Title = title;
  r.Artist = artist;
  r.Album = artist + " album";
  r.Path = "/music";
  r.FileName = file;
  r.Type = "wav";
  return r;
}

class LibraryControllerTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    vxtest::VxTest::SetUp();
    GetGlobals().TuneDBPath = m_temp.path().string();
    GetGlobals().CheckForDupes = 1;
  }
  LibraryController& Make(const std::vector<TuneRecord>& records) {
    auto db = std::make_unique<TuneDatabase>();
    db->Library = records;
    m_controller = std::make_unique<LibraryController>(m_view, std::move(db));
    return *m_controller;
  }
  std::string TitleAt(int row) { return m_controller->Database().GetTune(row).Title; }
  void SavePlaylist(const std::string& name, const std::vector<std::string>& tunes) {
    CXMLPlayList list;
    list.SetLibraryFolder(m_temp.path().string());
    list.Tunes = tunes;
    ASSERT_TRUE(list.SavePlaylist(name));
  }
  std::vector<std::string> PlaylistTunes(const std::string& name) {
    CXMLPlayList list;
    list.SetLibraryFolder(m_temp.path().string());
    list.LoadPlaylist(name);
    return list.Tunes;
  }
  void WriteTone(const fs::path& path) { vxtest::WriteWav(path, {}, std::vector<int32_t>(4410, 1000)); }

  FakeListView m_view;
  std::unique_ptr<LibraryController> m_controller;
};

}  // namespace

TEST_F(LibraryControllerTest, SortingBothWaysKeepsTheSelectedTrackAmongDuplicateTitles) {
  LibraryController& c = Make({Track("Same", "Zed", "z.wav"), Track("Same", "Abe", "a.wav"), Track("Other", "Max", "m.wav")});
  int zed = -1;
  for (int r = 0; r < 3; ++r)
    if (c.Database().GetTune(r).Artist == "Zed") zed = r;
  m_view.selection = {zed};
  std::vector<std::string> firstArtists;
  for (int click = 0; click < 2; ++click) {
    c.SortByColumn(1);
    ASSERT_EQ(m_view.selection.size(), 1u) << "click " << click;
    EXPECT_EQ(c.Database().GetTune(*m_view.selection.begin()).Artist, "Zed") << "click " << click;
    firstArtists.push_back(c.Database().GetTune(0).Artist);
  }
  EXPECT_NE(firstArtists[0], firstArtists[1]) << "the second click sorts the other way";
  EXPECT_EQ(m_view.arrow.first, 1);
  // Without a selection the first row is selected.
  m_view.selection.clear();
  c.SortByColumn(0);
  EXPECT_EQ(m_view.selection, std::set<int>{0});
}

TEST_F(LibraryControllerTest, SearchLooksOnlyInShownColumns) {
  LibraryController& c = Make({Track("Alpha", "One", "a.wav"), Track("Beta", "Two", "b.wav"), Track("One more", "Three", "c.wav")});
  c.Search("one");
  EXPECT_EQ(c.Database().RowCount(), 2);
  m_view.hidden = {1, 2};  // the artist and album columns hidden
  c.Search("one");
  ASSERT_EQ(c.Database().RowCount(), 1);
  EXPECT_EQ(TitleAt(0), "One more");
}

TEST_F(LibraryControllerTest, SelectionReportAndSelectedRecord) {
  LibraryController& c = Make({Track("Alpha", "One", "a.wav"), Track("Beta", "Two", "b.wav")});
  struct Case {
    std::set<int> rows;
    std::string text;
    std::string selectedTitle;
  } cases[] = {{{}, "Ready", ""}, {{1}, "Beta", "Beta"}, {{0, 1}, "Selected 2 tracks", ""}};
  for (const Case& k : cases) {
    m_view.selection = k.rows;
    EXPECT_EQ(c.OnSelectionChanged(), k.text);
    EXPECT_EQ(c.SelectedTrack().Title, k.selectedTitle) << k.text;
  }
}

TEST_F(LibraryControllerTest, RemovingAsksOnlyForSeveralLibraryTracksAndInAPlaylistTouchesOnlyIt) {
  LibraryController& c = Make({Track("One", "A", "1.wav"), Track("Two", "B", "2.wav"), Track("Three", "C", "3.wav"),
                               Track("Four", "D", "4.wav")});
  m_view.selection = {0};
  c.RemoveSelectedTracks();
  EXPECT_EQ(m_boxes.Count(), 0u);
  ASSERT_EQ(c.Database().RowCount(), 3);
  // Two rows: one question; No keeps them, Yes removes exactly those two (the later row shifted up).
  m_view.selection = {0, 2};
  m_boxes.Answer({platform::IDNO, platform::IDYES});
  c.RemoveSelectedTracks();
  EXPECT_EQ(c.Database().RowCount(), 3);
  m_view.selection = {0, 2};
  c.RemoveSelectedTracks();
  EXPECT_EQ(m_boxes.Count(), 2u);
  ASSERT_EQ(c.Database().RowCount(), 1);
  EXPECT_EQ(TitleAt(0), "Three");

  // In a playlist: the playlist file changes, the library keeps its record, nothing is asked.
  SavePlaylist("Pair", {"/music/3.wav", "/music/3.wav"});
  c.ShowPlaylist("Pair");
  ASSERT_EQ(c.Database().RowCount(), 2);
  m_view.selection = {0, 1};
  c.RemoveSelectedTracks();
  EXPECT_EQ(m_boxes.Count(), 2u);
  EXPECT_TRUE(PlaylistTunes("Pair").empty());
  EXPECT_EQ(c.Database().Library.size(), 1u);
}

TEST_F(LibraryControllerTest, ReorderingMovesWithinAPlaylistAndTheLibraryBeeps) {
  LibraryController& c = Make({Track("One", "A", "1.wav"), Track("Two", "B", "2.wav"), Track("Three", "C", "3.wav")});
  m_view.selection = {2};
  c.MoveSelectedRowTo(0);
  EXPECT_EQ(m_view.beeps, 1);
  EXPECT_EQ(TitleAt(0), "One");

  SavePlaylist("Order", {"/music/1.wav", "/music/2.wav", "/music/3.wav"});
  c.ShowPlaylist("Order");
  m_view.selection = {2};
  c.MoveSelectedRowTo(0);
  EXPECT_EQ(m_view.beeps, 1);
  EXPECT_EQ(PlaylistTunes("Order"), (std::vector<std::string>{"/music/3.wav", "/music/1.wav", "/music/2.wav"}));
  m_view.selection = {0};
  c.MoveSelectedRowTo(2);  // downwards: before the row that was third
  EXPECT_EQ(PlaylistTunes("Order"), (std::vector<std::string>{"/music/1.wav", "/music/3.wav", "/music/2.wav"}));
}

TEST_F(LibraryControllerTest, PlaylistFromTheSelectionIsNamedByTheUserAndNeverReplacesOne) {
  LibraryController& c = Make({Track("One", "Ann", "1.wav"), Track("Two", "Bob", "2.wav")});
  m_view.selection = {0, 1};
  c.CreatePlaylistFromSelection();  // cancelled
  EXPECT_EQ(m_view.askedName, "Ann - Ann album");
  EXPECT_FALSE(fs::exists(m_temp / "VXPlayLists"));
  SavePlaylist("Mine", {"/music/x.wav"});
  m_view.playlistName = "Mine";
  c.CreatePlaylistFromSelection();
  EXPECT_EQ(PlaylistTunes("Mine"), std::vector<std::string>{"/music/x.wav"}) << "the old playlist stays";
  EXPECT_EQ(m_view.playlistsChanged, 1);
  // Appending to a playlist (a drop on its node) keeps what it held.
  c.AddSelectionToPlaylist("Mine");
  EXPECT_EQ(PlaylistTunes("Mine"), (std::vector<std::string>{"/music/x.wav", "/music/1.wav", "/music/2.wav"}));
}

TEST_F(LibraryControllerTest, MissingFilesAreSelectedAndCounted) {
  WriteTone(m_temp / "here.wav");
  TuneRecord here = Track("Here", "A", "here.wav");
  here.Path = m_temp.path().string();
  TuneRecord gone = Track("Gone", "B", "gone.wav");
  gone.Path = m_temp.path().string();
  LibraryController& c = Make({here, gone});
  EXPECT_EQ(c.FindMissingFiles(), 1);
  ASSERT_EQ(m_view.selection.size(), 1u);
  EXPECT_EQ(c.Database().GetTune(*m_view.selection.begin()).Title, "Gone");
  EXPECT_NE(m_boxes.LastText().find("Found 1 Tracks"), std::string::npos) << m_boxes.LastText();
  fs::remove(m_temp / "here.wav");
  WriteTone(m_temp / "gone.wav");
  WriteTone(m_temp / "here.wav");
  EXPECT_EQ(c.FindMissingFiles(), 0);
  EXPECT_TRUE(m_view.selection.empty());
}

TEST_F(LibraryControllerTest, AddingFilesDropsAndFoldersCountsWhatCame) {
  const fs::path music = m_temp / "music";
  fs::create_directories(music / "sub");
  WriteTone(music / "a.wav");
  WriteTone(music / "sub" / "b.wav");
  vxtest::WriteBytes(m_temp / "c.ogg", "not audio");
  LibraryController& c = Make({});
  vxtest::StatusRecorder status;
  // Add Files cancelled adds nothing and says no count: the status line goes back to its idle text.
  c.AddFiles();
  ASSERT_FALSE(status.Events(platform::StatusCall::Text).empty());
  EXPECT_EQ(status.Events(platform::StatusCall::Text).back().text, platform::LoadString(IDS_READY));
  // Dropped from the desktop: the wave is taken, the Ogg file is not.
  c.AddDroppedFiles({(music / "a.wav").string(), (m_temp / "c.ogg").string()});
  EXPECT_EQ(c.Database().Library.size(), 1u);
  c.AddDroppedFiles({(music / "a.wav").string()});
  EXPECT_EQ(c.Database().Library.size(), 1u) << "a file already in the library is skipped";
  // The welcome question's Yes adds a folder with its sub-folders and saves the database.
  m_view.folder = music.string();
  m_boxes.Answer({platform::IDYES, platform::IDOK});
  const fs::path database = m_temp / "ZoReroZe.xml";
  c.WelcomeQuestion(database.string());
  EXPECT_EQ(m_boxes.Count(), 0u) << "tracks came meanwhile: no question";
  c.Database().Library.clear();
  c.WelcomeQuestion(database.string());
  EXPECT_EQ(c.Database().Library.size(), 2u);
  EXPECT_EQ(m_boxes.LastText(), "Added 2 files to the database.");
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastSongPath"), music.string());
  TuneDatabase back;
  EXPECT_EQ(back.Load(database), 2);
}

// The tree's playlist commands, each through the dialog answers and questions a user gives: a
// refused name is offered again, the same name in another case changes nothing, a No keeps the
// playlist, and an export that cannot be written says so and remembers nothing.
TEST_F(LibraryControllerTest, PlaylistsAreCreatedRenamedDeletedAndExported) {
  LibraryController& c = Make({Track("One", "Ann", "1.wav")});
  auto names = [this] {
    const std::vector<std::string> found = library::PlaylistNames(m_temp.path().string());
    return std::set<std::string>(found.begin(), found.end());
  };
  SavePlaylist("a_b", {});

  // Create: "a:b" is the file "a_b", taken; asked again with what was typed, then a free name.
  m_view.names = {"a:b", "Road Trip"};
  c.CreatePlaylist();
  EXPECT_EQ(m_view.askedNames, (std::vector<std::string>{"New Playlist", "a:b"}));
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_LIBRARY_PLAYLIST_EXISTS));
  EXPECT_EQ(names(), (std::set<std::string>{"a_b", "Road Trip"}));
  EXPECT_EQ(m_view.playlistsChanged, 1);
  m_view.names = {std::nullopt};
  c.CreatePlaylist();
  EXPECT_EQ(names().size(), 2u) << "cancelled";

  // Rename: the same name in capitals changes nothing; a taken one is refused and the old name
  // offered again; a free one renames and selects the node.
  m_view.askedNames.clear();
  m_view.names = {"ROAD TRIP"};
  c.RenamePlaylist("Road Trip");
  EXPECT_EQ(names(), (std::set<std::string>{"a_b", "Road Trip"}));
  m_view.names = {"a_b", "Drive"};
  const size_t boxes = m_boxes.Count();
  c.RenamePlaylist("Road Trip");
  EXPECT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_LIBRARY_DUPLICATE_PLAYLIST));
  EXPECT_EQ(m_view.askedNames, (std::vector<std::string>{"Road Trip", "Road Trip", "Road Trip"}));
  EXPECT_EQ(names(), (std::set<std::string>{"a_b", "Drive"}));
  EXPECT_EQ(m_view.selectedNode, "Drive");
  // Typed over the node: the same checks, without a dialog.
  c.RenamePlaylistTo("Drive", "a_b");
  EXPECT_EQ(m_boxes.Count(), boxes + 2);
  c.RenamePlaylistTo("Drive", "Trip");
  EXPECT_EQ(names(), (std::set<std::string>{"a_b", "Trip"}));

  // Export: the kind follows the extension, and a file that cannot be written is reported.
  SavePlaylist("Trip", {"/music/1.wav"});
  for (const char* file : {"out.m3u", "missing/out.pls"}) {
    SCOPED_TRACE(file);
    const bool writable = std::string(file) == "out.m3u";
    vxtest::FileDialogRecorder dialogs;
    dialogs.Answer((m_temp / file).string());
    c.ExportPlaylist("Trip");
    EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastPlexportPath"), "out.m3u");
    EXPECT_EQ(platform::GetProfileInt("TuneDB", "LastPLExportType", -1), writable ? 2 : 3);
    if (writable) {
      std::ifstream in(m_temp / file);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_NE(text.str().find("/music/1.wav"), std::string::npos) << text.str();
    } else {
      EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_LIBRARY_EXPORT_FAILED));
    }
  }

  // Delete: No keeps it; Yes removes it and the tree shows all songs.
  m_boxes.Answer({platform::IDNO, platform::IDYES});
  c.DeletePlaylist("Trip");
  EXPECT_EQ(names(), (std::set<std::string>{"a_b", "Trip"}));
  c.DeletePlaylist("Trip");
  EXPECT_EQ(names(), std::set<std::string>{"a_b"});
  EXPECT_EQ(m_view.selectedNode, "All Songs");
}

// Import Playlist, both ways: each playlist file becomes a new playlist (never over one of the same
// name), entries whose file is not there are kept and counted, and a file that gives no playlist is
// named with its reason in the one message at the end, while the others are still imported.
TEST_F(LibraryControllerTest, ImportedPlaylistsKeepMissingTracksAndNameTheFilesThatGaveNone) {
  LibraryController& c = Make({});
  const fs::path in = m_temp / "in";
  fs::create_directories(in / "sub");
  WriteTone(in / "one.wav");
  WriteTone(in / "two.wav");
  std::ofstream(in / "mix.m3u") << "one.wav\ngone.wav\ntwo.wav\n";
  std::ofstream(in / "sub" / "broken.wls") << std::string(4096, 'x');  // no wave list header
  SavePlaylist("mix", {"/keep.wav"});
  auto names = [&] {
    const std::vector<std::string> all = library::PlaylistNames(m_temp.path().string());
    return std::set<std::string>(all.begin(), all.end());
  };

  // Cancel in the file dialog: only the question was shown.
  m_boxes.Answer({platform::IDNO});
  c.ImportPlaylists();
  EXPECT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_view.playlistsChanged, 0);

  // Chosen files: the good one is imported beside the playlist of its name, the others named.
  platform::WriteProfileString("VEXOR64", "LastPlImportPath", in.string());
  m_view.playlistFiles = {(in / "mix.m3u").string(), (in / "sub" / "broken.wls").string(),
                          (in / "lost.cue").string()};
  m_boxes.Answer({platform::IDNO, platform::IDOK});
  c.ImportPlaylists();
  EXPECT_EQ(m_view.playlistStart, in.string());
  EXPECT_EQ(names(), (std::set<std::string>{"mix", "mix (2)"}));
  EXPECT_EQ(PlaylistTunes("mix"), std::vector<std::string>{"/keep.wav"});
  EXPECT_EQ(PlaylistTunes("mix (2)"),
            (std::vector<std::string>{(in / "one.wav").string(), (in / "gone.wav").string(), (in / "two.wav").string()}));
  EXPECT_EQ(m_view.playlistsChanged, 1);
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastPlImportPath"), in.string());
  ASSERT_EQ(m_boxes.Count(), 3u) << "the question and one summary, no box per file";
  const std::string summary = m_boxes.LastText();
  EXPECT_NE(summary.find("1 playlist imported:\n  mix (2)"), std::string::npos) << summary;
  EXPECT_NE(summary.find("1 track names a file that is not there"), std::string::npos) << summary;
  EXPECT_NE(summary.find((in / "sub" / "broken.wls").string() + ": could not be read"), std::string::npos) << summary;
  EXPECT_NE(summary.find((in / "lost.cue").string() + ": could not be read"), std::string::npos) << summary;

  // The search: every playlist file below the folder, in its sub-folders too; Cancel in the picker
  // imports nothing.
  m_boxes.Answer({platform::IDYES});
  c.ImportPlaylists();
  EXPECT_EQ(names(), (std::set<std::string>{"mix", "mix (2)"}));
  m_view.playlistFolder = in.string();
  m_boxes.Answer({platform::IDYES, platform::IDOK});
  c.ImportPlaylists();
  EXPECT_EQ(names(), (std::set<std::string>{"mix", "mix (2)", "mix (3)"}));
  EXPECT_EQ(PlaylistTunes("mix (3)"), PlaylistTunes("mix (2)"));
  EXPECT_NE(m_boxes.LastText().find("broken.wls: could not be read"), std::string::npos) << m_boxes.LastText();
  EXPECT_EQ(m_boxes.Shown().back().flags & platform::MB_ICONEXCLAMATION, platform::MB_ICONEXCLAMATION);
}
