// The window logic of the library without its windows: track properties, playlist names and
// imports, the folder-format rows of the preferences page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "library/FolderFormat.h"
#include "library/LibraryPlaylists.h"
#include "library/TrackProperties.h"
#include "library/TuneDatabase.h"
#include "library/XMLPlayList.h"
#include "platform/Globals.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;

// Joining drops an entry only when it equals a whole earlier one without regard to case: "Rock"
// stays although "Rock Classic" contains it, and "rock" goes. A semicolon closes each entry, so
// splitting loses the unclosed "tail" but keeps the empty entry between two semicolons.
TEST(TrackProperties, GenreListsJoinWholeEntries) {
  EXPECT_EQ(library::JoinGenreList({"Rock Classic", "Rock", "rock", "Jazz"}), "Rock Classic;Rock;Jazz;");
  EXPECT_EQ(library::SplitGenreList("A;B;;C;tail"), (std::vector<std::string>{"A", "B", "", "C"}));
  EXPECT_EQ(library::SplitGenreList(library::kDefaultGenreList).size(), 24u);
}

TEST(TrackProperties, SeveralTracksChangeOnlyTheFieldsTheUserEdited) {
  TuneRecord a, b;
  a.Path = "/m/x";
  a.FileName = "a.mp3";
  a.Title = "A";
  a.Album = "Live";
  a.Artist = "One";
  a.Comment = "ca";
  a.Year = 1990;
  a.AlbumNum = 1;
  b = a;
  b.FileName = "b.mp3";
  b.Title = "B";
  b.Album = "live";  // equal without regard to case
  b.Artist = "Two";
  b.Comment = "cb";
  b.Year = 2000;
  library::TrackPropertiesModel model;
  model.AddTrack(a);
  model.AddTrack(b);
  // Equal fields show the first track's spelling. Fields that differ show a placeholder: empty
  // text, 0 for the year, or "Multiple Values" for the file name.
  EXPECT_EQ(model.Shown.Album, "Live");
  EXPECT_EQ(model.Shown.Artist, "");
  EXPECT_EQ(model.Shown.Year, 0);
  EXPECT_EQ(model.Shown.FileName, "Multiple Values");
  EXPECT_EQ(model.InfoText, "2 tracks selected, Multiple Values");
  // Shown doubles as the edit form. ApplyEdits must tell a placeholder nobody touched from a real
  // edit, or the blank Artist and the zero Year would overwrite "One" and 1990.
  model.Shown.Genre = "Jazz";  // the only edit
  TuneRecord ea = a, eb = b;
  EXPECT_TRUE(model.ApplyEdits(ea));
  EXPECT_TRUE(model.ApplyEdits(eb));
  EXPECT_EQ(ea.Genre, "Jazz");
  EXPECT_EQ(eb.Genre, "Jazz");
  EXPECT_EQ(ea.Artist, "One");  // "multiple values" left alone
  EXPECT_EQ(eb.Artist, "Two");
  EXPECT_EQ(ea.Year, 1990);  // not the last track's year
  EXPECT_EQ(eb.Year, 2000);
  EXPECT_EQ(ea.Comment, "ca");
  EXPECT_EQ(eb.FileName, "b.mp3");
  // The form shows "Live" for both tracks, yet an unedited field must not even change the case of
  // a record's own value.
  EXPECT_EQ(eb.Album, "live");

  library::TrackPropertiesModel one;
  TuneRecord c = a;
  c.Type = "mp3";
  c.Length = 125;
  c.SampleRate = 128000;
  c.Bits = 16;
  one.AddTrack(c);
  // 125 seconds are 2 * 60 + 5, hence 2:05; the 128000 in SampleRate appears as 128kbps for this
  // mp3 record.
  EXPECT_EQ(one.InfoText, "Length = 2:05\nFile Type:mp3, 128kbps, 16bits");
  one.Shown.Title = "New";
  TuneRecord ec = c;
  EXPECT_TRUE(one.ApplyEdits(ec));
  EXPECT_EQ(ec.Title, "New");
  // The result says whether the record changed: the title already matches, so a second pass has
  // nothing to write.
  EXPECT_FALSE(one.ApplyEdits(ec));
}

TEST(TrackProperties, ReadOnlyFilesAreNotReportedMissing) {
  vxtest::TempDir dir;
  std::ofstream(dir / "ro.wav") << "x";
  ::chmod((dir / "ro.wav").c_str(), 0444);
  // Mode 0444 takes away write permission only, so existence must not be judged by opening the
  // file for writing.
  const auto ro = library::CheckTrackFile((dir / "ro.wav").string());
  EXPECT_TRUE(ro.Exists);
  EXPECT_FALSE(ro.Writable);
  EXPECT_TRUE(library::CheckTrackFile((dir / "ro.wav").string()).Exists);
  ::chmod((dir / "ro.wav").c_str(), 0644);
  EXPECT_TRUE(library::CheckTrackFile((dir / "ro.wav").string()).Writable);
  const auto gone = library::CheckTrackFile((dir / "gone.wav").string());
  EXPECT_FALSE(gone.Exists);
  EXPECT_FALSE(gone.Writable);
}

TEST(LibraryPlaylists, ImportsNeverReplaceAPlaylist) {
  vxtest::TempDir lib, src;
  vxtest::MessageBoxRecorder boxes;
  fs::create_directories(src / "a" / "deep");
  std::ofstream(src / "a" / "mix.m3u") << "one.mp3\n";
  std::ofstream(src / "a" / "deep" / "mix.cue") << "FILE \"two.wav\" WAVE\n";
  std::ofstream(src / "a" / "notes.txt") << "not a playlist\n";
  // The link leads back to its own ancestor; a scan that followed it would meet the same playlists
  // again and save more than two.
  fs::create_directory_symlink(src / "a", src / "a" / "deep" / "loop");
  CXMLPlayList existing;
  existing.SetLibraryFolder(lib.path().string());
  existing.Tunes = {"/keep.mp3"};
  // Upper case makes the clash with the imported "mix" files depend on a comparison that ignores
  // case.
  ASSERT_TRUE(existing.SavePlaylist("MIX"));

  EXPECT_EQ(library::ScanForPlaylists(lib.path().string(), src.path(), true, nullptr).Saved.size(), 2u);
  // Both imports are called "mix" and that name is taken, so they get the next free numbers, 2 and
  // 3.
  EXPECT_EQ(library::PlaylistNames(lib.path().string()), (std::vector<std::string>{"MIX", "mix (2)", "mix (3)"}));
  // A fresh object reads the list back from disk, which proves the stored file kept its content.
  CXMLPlayList kept;
  kept.SetLibraryFolder(lib.path().string());
  ASSERT_TRUE(kept.LoadPlaylist("MIX"));
  EXPECT_EQ(kept.Tunes, std::vector<std::string>{"/keep.mp3"});
  EXPECT_TRUE(library::PlaylistNameTaken({"Rock"}, "rock"));
  EXPECT_TRUE(library::PlaylistNameTaken({"a_b"}, "a.b"));  // the same file once sanitised
  EXPECT_FALSE(library::PlaylistNameTaken({"Rock"}, "Rock 2"));
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST(LibraryPlaylists, RecordsOfAPlaylistAndExportKinds) {
  TuneDatabase db;
  TuneRecord known;
  known.Path = "/m";
  known.FileName = "k.mp3";
  known.Title = "Known";
  db.AddTune(known);
  CXMLPlayList list;
  list.Tunes = {"/m/k.mp3", "/other/u.wav"};
  std::vector<TuneRecord> records;
  library::GetPlaylistRecords(db, list, records);
  // A path the database does not know still yields a record, so the records stay in step with the
  // playlist's entries.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Title, "Known");
  EXPECT_EQ(records[1].Title, "");
  EXPECT_EQ(records[1].GetFullPath(), "/other/u.wav");
  EXPECT_EQ(records[1].Bits, 0);  // a cleared record
  // The first element spells out std::pair because the type cannot be deduced from bare braces.
  for (auto [path, kind] : {std::pair{"x.CUE", 1}, {"x.m3u", 2}, {"x.pls", 3}, {"x.txt", 0}, {"x", 0}})
    EXPECT_EQ(library::ExportKindForFile(path), kind) << path;
  EXPECT_STREQ(library::ExportExtension(2), "m3u");
}

TEST(FolderFormat, RowsPreviewAndStoredForm) {
  // The two strings run in parallel: the check at each position belongs to the code there. Row 0
  // (code 3) is therefore unchecked and absent from the preview.
  auto rows = library::FolderFormatRows("3210", "0111");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(library::FolderFormatPreview(rows), "<Artist>/<Album>/<Title>");
  rows[3].Checked = false;
  EXPECT_EQ(library::FolderFormatPreview(rows), "<Artist>/<Album>/");
  rows[3].Checked = true;
  EXPECT_FALSE(library::MoveFolderFormatRowUp(rows, 0));
  EXPECT_FALSE(library::MoveFolderFormatRowUp(rows, -1));
  EXPECT_TRUE(library::MoveFolderFormatRowUp(rows, 3));
  std::string codes, checks;
  library::FolderFormatFromRows(rows, codes, checks);
  // Moving row 3 up swaps the last two codes, 3210 to 3201; both rows were checked, so the checks
  // still read 0111.
  EXPECT_EQ(codes, "3201");
  EXPECT_EQ(checks, "0111");
  // The unknown code "x" gives no row, leaving three.
  EXPECT_EQ(library::FolderFormatRows("3x10", "1111").size(), 3u);
}
