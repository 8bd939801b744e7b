#include "library/TuneDatabase.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <string>

#include "library/LibraryDocument.h"
#include "library/TuneDatabaseFile.h"
#include "library/XMLPlayList.h"
#include "platform/Globals.h"
#include "platform/Paths.h"
#include "platform/Pump.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"

namespace fs = std::filesystem;

namespace {

TuneRecord Track(const std::string& title, const std::string& artist, const std::string& album, int32_t track,
                 int64_t modified, const std::string& name = "") {
  TuneRecord r;
  r.Title = title;
  r.Artist = artist;
  r.Album = album;
  r.TrackNum = track;
  r.Modified = modified;
  r.Path = "/music/" + artist;
  r.FileName = name.empty() ? title + ".mp3" : name;
  return r;
}

std::string ReadAll(const fs::path& p) { return platform::ReadWholeFile(p).value_or("<missing>"); }

void WriteAll(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::vector<std::string> Titles(const TuneDatabase& db) {
  std::vector<std::string> out;
  for (int32_t row = 0; row < db.RowCount(); ++row) out.push_back(db.GetTune(row).Title);
  return out;
}

}  // namespace

TEST(TuneDatabaseSave, WritesTheDocumentByteForByteAndReadsItBack) {
  vxtest::TempDir dir;
  TuneDatabase db;
  TuneRecord r = Track("Café & <Bar>", "Ar\"t", "Al", 7, int64_t{1} << 40, "c.mp3");
  r.FileSize = int64_t{3} << 30;  // 3 GB: beyond 32 bits
  r.Length = 5000000000;
  r.Type = "mp3";
  r.Genre = "Rock";
  r.Year = 1999;
  r.AlbumNum = 2;
  r.SampleRate = 128000;
  r.Added = 1700000000;
  r.Preset = "P";
  db.AddTune(r);
  db.SortAscending = 1;
  db.SortColumn = 4;
  const fs::path file = dir / "ZoReroZe.xml";
  ASSERT_TRUE(db.Save(file));
  EXPECT_EQ(db.DatabasePath, file.string());
  const std::string expected =
      "<?xml version=\"1.0\"?>\n"
      "<ZOReroze searchable=\"1\" dbVersion=\"1.0\" ProgramVersion=\"6.5\">\n"
      "\t<Sort>\n\t\t<Dir>1</Dir>\n\t\t<Col>4</Col>\n\t</Sort>\n"
      "\t<Tune id=\"0\">\n"
      "\t\t<Title>Café &amp; &lt;Bar&gt;</Title>\n\t\t<Path>/music/Ar&quot;t</Path>\n"
      "\t\t<FileName>c.mp3</FileName>\n\t\t<FileSize>3221225472</FileSize>\n\t\t<Type>mp3</Type>\n"
      "\t\t<Album>Al</Album>\n\t\t<Artist>Ar&quot;t</Artist>\n\t\t<Genre>Rock</Genre>\n\t\t<Year>1999</Year>\n"
      "\t\t<TrackNum>7</TrackNum>\n\t\t<AlbumNum>2</AlbumNum>\n\t\t<SampleRate>128000</SampleRate>\n"
      "\t\t<Bits>16</Bits>\n\t\t<Length>5000000000</Length>\n\t\t<Modified>1099511627776</Modified>\n"
      "\t\t<Added>1700000000</Added>\n\t\t<Preset>P</Preset>\n"
      "\t</Tune>\n"
      "</ZOReroze>\n";
  EXPECT_EQ(ReadAll(file), expected);
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0);
  }

  TuneDatabase back;
  ASSERT_EQ(back.Load(file), 1);
  EXPECT_EQ(back.DatabasePath, file.string());
  EXPECT_EQ(back.SortColumn, 4);
  const TuneRecord& b = back.GetTune(0);
  EXPECT_EQ(b.Title, r.Title);
  EXPECT_EQ(b.Artist, r.Artist);
  EXPECT_EQ(b.FileSize, r.FileSize);
  EXPECT_EQ(b.Length, r.Length);
  EXPECT_EQ(b.Modified, r.Modified);
  EXPECT_EQ(b.GetFullPath(), r.GetFullPath());
}

TEST(TuneDatabaseSave, TextsAreWrittenAsWellFormedUtf8) {
  vxtest::TempDir dir;
  TuneDatabase db;
  // A legacy byte and control characters from a tag must not spoil the file for every other record.
  db.AddTune(Track(std::string("Caf\xE9\x01\rX"), "A", "B", 1, 1, "a.mp3"));
  db.AddTune(Track("Ünïcode", "A", "B", 2, 1, "b.mp3"));
  ASSERT_TRUE(db.Save(dir / "db.xml"));
  TuneDatabase back;
  ASSERT_EQ(back.Load(dir / "db.xml"), 2);
  EXPECT_EQ(back.GetTune(0).Title, "Café\rX");
  EXPECT_EQ(back.GetTune(1).Title, "Ünïcode");
}

TEST(TuneDatabaseSave, BacksUpFilesAbove400BytesOnly) {
  vxtest::TempDir dir;
  const fs::path file = dir / "ZoReroZe.xml";
  const fs::path backup = dir / "ZoReroZe.bak.xml";
  const std::string head = "<?xml version=\"1.0\"?>\n<ZOReroze searchable=\"1\" dbVersion=\"1.0\" ProgramVersion=\"6.5\">";
  const std::string tail = "</ZOReroze>\n";
  auto sized = [&](size_t n) { return head + std::string(n - head.size() - tail.size(), ' ') + tail; };
  EXPECT_EQ(library::TuneDatabaseBackupPath(file), backup);

  TuneDatabase db;
  db.AddTune(Track("T", "A", "B", 1, 1));
  WriteAll(file, sized(400));
  ASSERT_TRUE(db.Save(file));
  EXPECT_FALSE(fs::exists(backup));

  WriteAll(backup, "old backup");
  const std::string old = sized(401);
  WriteAll(file, old);
  ASSERT_TRUE(db.Save(file));
  EXPECT_EQ(ReadAll(backup), old);
  EXPECT_NE(ReadAll(file), old);
  // The database and its backup; beside them only the lock file the instances share.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ZoReroZe.bak.xml", "ZoReroZe.xml", "ZoReroZe.xml.lock"}));
}

TEST(TuneDatabaseSave, NeverOverwritesAFileItDidNotUnderstand) {
  struct Case {
    const char* name;
    std::string content;
  };
  const std::string good = library::FormatTuneDatabase(0, 0, {Track("T", "A", "B", 1, 1)});
  const Case cases[] = {
      {"other version", "<?xml version=\"1.0\"?><ZOReroze dbVersion=\"1.1\">" + std::string(500, ' ') + "</ZOReroze>"},
      {"no version", "<ZOReroze><Sort/></ZOReroze>"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"not xml", std::string(600, 'x')},
      {"other root", "<?xml version=\"1.0\"?><ZOReroze2 dbVersion=\"1.0\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::TempDir dir;
    const fs::path file = dir / "ZoReroZe.xml";
    WriteAll(file, c.content);
    TuneDatabase db;
    EXPECT_EQ(db.Load(file), 0);
    EXPECT_TRUE(db.DatabasePath.empty());
    db.AddTune(Track("New", "A", "B", 1, 1));
    EXPECT_FALSE(db.Save(file));
    EXPECT_FALSE(db.Save(file));  // a second save must not touch it either
    EXPECT_EQ(ReadAll(file), c.content);
    EXPECT_FALSE(fs::exists(dir / "ZoReroZe.bak.xml"));
  }
}

TEST(TuneDatabaseSave, AFailedWriteKeepsThePreviousDatabase) {
  vxtest::TempDir dir;
  const fs::path file = dir / "ZoReroZe.xml";
  TuneDatabase small;
  for (int i = 0; i < 3; ++i) small.AddTune(Track("T" + std::to_string(i), "A", "B", i, 1));
  ASSERT_TRUE(small.Save(file));
  const std::string before = ReadAll(file);

  TuneDatabase big;
  for (int i = 0; i < 2000; ++i) big.AddTune(Track("Track " + std::to_string(i), "A", "B", i, 1));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  limited.rlim_cur = 64 * 1024;  // the disk "fills" part-way through the new file
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool saved = big.Save(file);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadAll(file), before);
  TuneDatabase back;
  EXPECT_EQ(back.Load(file), 3);
}

TEST(TuneDatabase, RowAccessKeepsRowsInStepWithTheList) {
  TuneDatabase db;
  EXPECT_EQ(db.GetTune(0).Bits, 16);
  EXPECT_EQ(db.GetTune(3).Preset, "TuneLibDefault");
  for (const char* t : {"a", "b", "c"}) db.AddTune(Track(t, "A", "B", 0, 0));
  EXPECT_EQ(db.GetTune(3 + 5).Title, "c");
  EXPECT_EQ(db.InsertTune(Track("new", "A", "B", 0, 0), 1), 4);
  EXPECT_EQ(Titles(db), (std::vector<std::string>{"a", "new", "b", "c"}));
  EXPECT_EQ(db.Rows, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(db.InsertTune(Track("end", "A", "B", 0, 0), 99), 5);
  EXPECT_EQ(db.Search("e"), 2);  // "new", "end"
  EXPECT_EQ(db.InsertTune(Track("mid", "A", "B", 0, 0), 1), 3);
  EXPECT_EQ(Titles(db), (std::vector<std::string>{"new", "mid", "end"}));
  EXPECT_EQ(db.Library[4].Title, "mid");  // inserted just before the record "end" shows
  EXPECT_EQ(db.RemoveRow(0), 2);
  EXPECT_EQ(Titles(db), (std::vector<std::string>{"mid", "end"}));
  EXPECT_EQ(db.Library.size(), 5u);
  EXPECT_EQ(db.RemoveRow(7), 2);
  EXPECT_EQ(db.RemoveRow(-1), 2);
  EXPECT_EQ(db.FindRowByTitle("end"), 1);
  EXPECT_EQ(db.FindRowByTitle("END"), -1);
  TuneRecord probe;
  probe.Path = "/music/A";
  probe.FileName = "b.mp3";
  EXPECT_TRUE(db.ContainsFile(probe));
  probe.FileName = "B.MP3";  // another file on a case-sensitive file system
  EXPECT_FALSE(db.ContainsFile(probe));
}

TEST(TuneDatabase, SortsByEveryColumn) {
  struct Case {
    int32_t column, ascending;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {0, 1, {"a", "B", "c", "d"}},
      {0, 0, {"d", "c", "B", "a"}},
      // Same artist and album: track 0 before track 3; two tracks without numbers by modification time.
      {1, 1, {"d", "c", "a", "B"}},
      {2, 1, {"d", "c", "a", "B"}},
      {9, 1, {"a", "d", "B", "c"}},
      {12, 1, {"a", "d", "B", "c"}},  // above 9 is 9
      {-1, 1, {"c", "a", "B", "d"}},  // unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column * 10 + c.ascending);
    TuneDatabase db;
    db.AddTune(Track("c", "Zed", "x", 0, 30));
    db.AddTune(Track("a", "Zed", "x", 3, 10));
    db.AddTune(Track("B", "Zed", "y", 1, 20));
    db.AddTune(Track("d", "Zed", "x", 0, 15));
    db.Search("");
    db.Sort(c.column, c.ascending);
    EXPECT_EQ(Titles(db), c.order);
    EXPECT_EQ(db.SortColumn, std::min(c.column, 9));
  }
}

TEST(TuneDatabase, SearchesTheChosenColumns) {
  TuneDatabase db;
  db.AddTune(Track("Song", "Band", "Live", 1, 1));
  TuneRecord r = Track("Other", "X", "Y", 1, 1);
  r.Path = "/home/user/jazz";
  db.AddTune(r);
  EXPECT_EQ(db.Search("JAZZ"), 1);
  db.SearchColumns[5] = 0;
  EXPECT_EQ(db.Search("JAZZ"), 0);
  EXPECT_EQ(db.Search("live"), 1);
  db.SearchColumns[2] = 0;
  EXPECT_EQ(db.Search("live"), 0);
  EXPECT_EQ(db.Search(""), 2);
}

TEST(TuneDatabase, RecentlyAddedAndStatistics) {
  TuneDatabase db;
  for (int i = 0; i < 70; ++i) {
    TuneRecord r = Track("t" + std::to_string(i), i % 2 ? "Ar" : "ar", "Al", i, 0);
    r.Added = i;
    r.Genre = i % 3 ? "Rock" : "Jazz";
    db.AddTune(r);
  }
  EXPECT_EQ(db.ShowRecentlyAdded(), 50);
  EXPECT_EQ(db.GetTune(0).Title, "t69");
  EXPECT_EQ(db.GetTune(49).Title, "t20");
  int64_t tracks = 0, artists = 0, albums = 0;
  std::set<std::string> genres{"Blues"};
  db.GetStatistics(tracks, artists, albums, genres);
  EXPECT_EQ(tracks, 70);
  EXPECT_EQ(artists, 2);  // counted with case
  EXPECT_EQ(albums, 1);
  EXPECT_EQ(genres, (std::set<std::string>{"Blues", "Jazz", "Rock"}));
}

namespace {

std::vector<std::string> Names(const std::vector<TuneRecord>& list) {
  std::vector<std::string> out;
  for (const TuneRecord& r : list) out.push_back(r.FileName + ":" + std::to_string(r.TrackNum));
  return out;
}

}  // namespace

TEST(TuneDatabaseScan, ScansInNameOrderWithoutFollowingLinksAndRefusesCommandsMeanwhile) {
  vxtest::TempDir dir;
  fs::create_directories(dir / "Artist" / "Album");
  const fs::path album = dir / "Artist" / "Album";
  for (const char* name : {"c.wav", "a.WAV", "d.wav"}) vxtest::WriteWav(album / name, {}, std::vector<int32_t>(441, 0));
  // Files that cannot be read as audio are refused and counted: random bytes, empty, cut inside the
  // header, and (for a user the permissions bind) unreadable.
  WriteAll(album / "b.mp3", "not really an mp3");
  WriteAll(album / "zero.wav", "");
  std::string noise(4096, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  WriteAll(album / "e.ogg", noise);
  WriteAll(album / "f.flac", "fLaC");
  WriteAll(album / "g.wav", ReadAll(album / "c.wav").substr(0, 30));
  int refusedFiles = 5;
  if (::geteuid() != 0) {
    vxtest::WriteWav(album / "h.wav", {}, std::vector<int32_t>(441, 0));
    fs::permissions(album / "h.wav", fs::perms::none);
    ++refusedFiles;
  }
  WriteAll(album / "notes.txt", "text");
  fs::create_directory_symlink(dir.path(), album / "loop");

  TuneDatabase db;
  int pumps = 0;
  bool refused = true;
  auto old = platform::SetPumpHandler([&] {
    ++pumps;
    refused = refused && db.IsBusy() && db.RemoveRow(0) == db.RowCount() && db.Library.size() == db.Rows.size();
  });
  EXPECT_EQ(db.AddFolder(dir.path().string(), true, true), 3);
  platform::SetPumpHandler(old);
  EXPECT_EQ(db.RefusedFiles(), refusedFiles);
  EXPECT_FALSE(db.IsBusy());
  EXPECT_GT(pumps, 0);
  EXPECT_TRUE(refused);
  // Wave files are numbered by their place among the folder's audio files, in name order.
  EXPECT_EQ(Names(db.Library), (std::vector<std::string>{"a.WAV:1", "c.wav:3", "d.wav:4"}));
  EXPECT_EQ(db.Library[0].Artist, "Artist");
  EXPECT_EQ(db.Library[0].Album, "Album");
  EXPECT_EQ(db.AddFolder(dir.path().string(), true, true), 3);  // duplicates are not added again
  EXPECT_EQ(library::AddedFilesSummary(3, 5),
            "Added 3 files to the database. 5 files could not be read (empty, damaged, truncated or without read "
            "permission) and were not added.");
  // One file added alone is refused the same way.
  db.ResetRefusedFiles();
  db.AddFile((album / "b.mp3").string(), false);
  EXPECT_EQ(db.RefusedFiles(), 1);
  EXPECT_EQ(db.Library.size(), 3u);

  TuneDatabase again;
  again.AddFolder(dir.path().string(), true, false);
  EXPECT_EQ(Names(again.Library), Names(db.Library));

  TuneDatabase aborted;
  old = platform::SetPumpHandler([] { g_Abort = 1; });
  aborted.AddFolder(dir.path().string(), true, false);
  platform::SetPumpHandler(old);
  g_Abort = 0;
  EXPECT_LT(aborted.Library.size(), 3u);
}

// Duplicates are files the library holds (folder and name, compared exactly), whether they were
// there before the files were added or went in earlier in the same batch or scan; a file that goes
// into a playlist's list is no library file; without the check every file goes in.
TEST(TuneDatabaseScan, RefusesTheLibrarysFilesAsDuplicatesAcrossABatch) {
  vxtest::TempDir dir;
  GetGlobals().TuneDBPath = dir.path().string();
  fs::create_directories(dir / "Album");
  const fs::path a = dir / "Album" / "a.wav", b = dir / "Album" / "b.wav", upper = dir / "Album" / "A.wav";
  for (const fs::path& f : {a, b, upper}) vxtest::WriteWav(f, {}, std::vector<int32_t>(441, 0));
  const fs::path later = dir / "later.wav";  // missing when first added
  auto names = [](const std::vector<TuneRecord>& list) {
    std::vector<std::string> out;
    for (const TuneRecord& r : list) out.push_back(r.FileName);
    return out;
  };
  struct Case {
    const char* what;
    bool check;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"refused", true, {"other.mp3", "a.wav", "later.wav", "A.wav", "b.wav"}},
      {"unchecked", false, {"other.mp3", "a.wav", "a.wav", "later.wav", "later.wav", "A.wav", "a.wav", "b.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(later);
    TuneDatabase db;
    db.AddTune(Track("Other", "A", "B", 1, 1, "other.mp3"));
    // The same file twice in one batch; a missing file is listed as such, once each time.
    db.AddFiles({a.string(), a.string(), later.string()}, c.check);
    vxtest::WriteWav(later, {}, std::vector<int32_t>(441, 0));
    db.AddFile(later.string(), c.check);  // the record of the missing file is that file's
    // A folder scan over a file added before: only the others go in, the name of another case among them.
    db.AddFolder((dir / "Album").string(), false, c.check);
    EXPECT_EQ(names(db.Library), c.expected);
  }
  // Files added while a playlist is shown go into its list, not the library, and count for nothing.
  TuneDatabase db;
  db.AddFile(a.string(), true);
  db.PlaylistTracks.clear();
  db.SetCurrent(TuneDatabase::ListKind::PlaylistTracks);
  EXPECT_EQ(db.AddFiles({a.string(), b.string(), b.string()}, true), 2);
  EXPECT_EQ(names(db.PlaylistTracks), (std::vector<std::string>{"b.wav", "b.wav"}));
  EXPECT_EQ(names(db.Library), std::vector<std::string>{"a.wav"});
}

// A folder added whole (the home folder, say) leaves out the program's working folder inside it:
// its working copies go when the program ends, and the library would list files that are gone.
TEST(TuneDatabaseScan, TheProgramsWorkingFolderIsNotScanned) {
  vxtest::TempDir dir;
  fs::create_directories(dir / ".cache" / "vexor" / "Wavefiles");
  vxtest::WriteWav(dir / "song.wav", {}, std::vector<int32_t>(441, 0));
  vxtest::WriteWav(dir / ".cache" / "vexor" / "Wavefiles" / "vxtmp1.wav", {}, std::vector<int32_t>(441, 0));
  const std::string before = GetTempFolderString();
  // Named another way than the scan reaches it: the same folder all the same.
  SetTempFolderString((dir / ".cache" / "vexor" / ".." / "vexor" / "Wavefiles" / "").string());
  TuneDatabase db;
  db.AddFolder(dir.path().string(), true, false);
  SetTempFolderString(before);
  EXPECT_EQ(Names(db.Library), std::vector<std::string>{"song.wav:1"});
}

TEST(TuneDatabaseScan, PlaylistsShowLibraryRecordsAndEditsReachTheLibrary) {
  vxtest::TempDir dir;
  GetGlobals().TuneDBPath = dir.path().string();
  const fs::path known = dir / "known.wav";
  vxtest::WriteWav(known, {}, std::vector<int32_t>(441, 0));
  TuneDatabase db;
  db.AddTune(Track("Other", "A", "B", 1, 1, "other.mp3"));
  EXPECT_EQ(db.AddFile(known.string(), true), 2);
  EXPECT_EQ(db.AddFile(known.string(), true), 2);  // a duplicate
  EXPECT_EQ(db.AddFile((dir / "gone.mp3").string(), true), 3);
  EXPECT_EQ(db.Library[2].Title, "File Not Found");
  EXPECT_EQ(db.Library[2].Type, "");
  WriteAll(dir / "notes.txt", "text");
  EXPECT_EQ(db.AddFile((dir / "notes.txt").string(), false), 3);

  CXMLPlayList list;
  list.Tunes = {known.string(), (dir / "notes.txt").string(), (dir / "new.wav").string()};
  EXPECT_EQ(db.ShowPlaylist(list), 2);  // the text file has no record to show
  EXPECT_EQ(db.Library.size(), 3u);     // the missing wave file is shown, not added to the library
  EXPECT_EQ(db.GetTune(0).FileName, "known.wav");
  EXPECT_EQ(db.GetTune(1).Title, "File Not Found");

  TuneRecord edited = db.GetTune(0);
  edited.Title = "Edited";
  EXPECT_TRUE(db.UpdateTune(0, edited));
  EXPECT_EQ(db.GetTune(0).Title, "Edited");
  EXPECT_EQ(db.Library[1].Title, "Edited");  // the library record of that file
  EXPECT_EQ(db.Library[0].Title, "Other");   // not the record at the playlist's index
  EXPECT_FALSE(db.UpdateTune(9, edited));

  vxtest::MessageBoxRecorder boxes;
  EXPECT_EQ(db.SaveAsPlaylist("Shown"), 0);
  CXMLPlayList saved;
  saved.SetLibraryFolder(dir.path().string());
  ASSERT_TRUE(saved.LoadPlaylist("Shown"));
  EXPECT_EQ(saved.Tunes, (std::vector<std::string>{known.string(), (dir / "new.wav").string()}));
  GetGlobals().TuneDBPath = (dir / "missing" / "deeper").string();
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const int failed = db.SaveAsPlaylist("Never");
  fs::permissions(dir.path(), fs::perms::owner_all);
  if (::geteuid() != 0) {
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(boxes.LastText(),
              "ERROR: An error occurred saving the playlist. The file may be in use or the disk is full.");
  }
}

TEST(TuneDatabaseSave, AFailedSaveAtCloseOffersRetryOrCancel) {
  vxtest::TempDir dir;
  vxtest::MessageBoxRecorder boxes;
  EXPECT_EQ(library::LibraryDatabasePath(dir.path().string() + "/"), (dir / "ZoReroZe.xml").string());
  const fs::path file = dir / "ZoReroZe.xml";
  WriteAll(file, "not a database at all, and more than four hundred bytes" + std::string(400, '.'));
  TuneDatabase db;
  db.AddTune(Track("T", "A", "B", 1, 1));
  boxes.Answer({platform::IDRETRY, platform::IDCANCEL});
  EXPECT_EQ(library::SaveLibraryOnClose(db, file.string()), library::LibrarySaveOutcome::ChooseNewLocation);
  EXPECT_EQ(library::SaveLibraryOnClose(db, file.string()), library::LibrarySaveOutcome::CloseWithoutSaving);
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_NE(boxes.LastText().find(file.string()), std::string::npos);
  EXPECT_EQ(boxes.Shown()[0].caption, "RU Vezar Save");
  EXPECT_EQ(library::SaveLibraryOnClose(db, (dir / "other.xml").string()), library::LibrarySaveOutcome::Saved);
}

// A first start has no library folder: the first save makes it. A save that fails keeps the tracks
// and asks; Retry tries again where the preferences then point.
TEST(TuneDatabaseSave, AFirstSaveMakesTheFolderAndAFailedOneOffersRetry) {
  vxtest::TempDir dir;
  vxtest::MessageBoxRecorder boxes;
  TuneDatabase db;
  db.AddTune(Track("T", "A", "B", 1, 1));
  const fs::path fresh = dir / "home" / "VXForensics11" / "ZoReroZe.xml";
  EXPECT_TRUE(library::SaveLibraryAfterChange(db, fresh.string(), {}));
  TuneDatabase back;
  EXPECT_EQ(back.Load(fresh), 1);
  EXPECT_EQ(boxes.Count(), 0u);

  const fs::path blocked = dir / "blocked";
  WriteAll(blocked, "a file where the folder should be");
  const fs::path elsewhere = dir / "elsewhere" / "ZoReroZe.xml";
  boxes.Answer({platform::IDRETRY});
  int asked = 0;
  EXPECT_TRUE(library::SaveLibraryAfterChange(db, (blocked / "ZoReroZe.xml").string(), [&] {
    ++asked;
    return elsewhere.string();
  }));
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "RU Vezar Save");
  TuneDatabase moved;
  EXPECT_EQ(moved.Load(elsewhere), 1);

  boxes.Answer({platform::IDCANCEL});
  EXPECT_FALSE(library::SaveLibraryAfterChange(db, (blocked / "ZoReroZe.xml").string(), [] { return std::string(); }));
  EXPECT_EQ(db.Library.size(), 1u) << "the tracks stay for the save at close";
}

// Two instances share one database file: each save merges with what the other saved, so additions,
// removals and edits of both survive, whichever saves last.
TEST(TuneDatabaseShared, SavesMergeWhatEachInstanceAddedRemovedAndChanged) {
  vxtest::TempDir dir;
  const fs::path file = dir / "ZoReroZe.xml";
  {
    TuneDatabase first;
    for (const char* t : {"t0", "t1", "t2"}) first.AddTune(Track(t, "A", "B", 1, 1));
    ASSERT_TRUE(first.Save(file));
  }
  TuneDatabase a, b;
  ASSERT_EQ(a.Load(file), 3);
  ASSERT_EQ(b.Load(file), 3);
  a.AddTune(Track("a1", "A", "B", 1, 1));
  b.AddTune(Track("b1", "A", "B", 1, 1));
  b.RemoveRow(0);  // t0
  TuneRecord edited = b.GetTune(0);  // t1
  edited.Genre = "Jazz";
  b.Library[0] = edited;
  ASSERT_TRUE(a.Save(file));
  ASSERT_TRUE(b.Save(file));
  auto names = [](const TuneDatabase& db) {
    std::vector<std::string> out;
    for (const TuneRecord& r : db.Library) out.push_back(r.Title + (r.Genre.empty() ? "" : "/" + r.Genre));
    return out;
  };
  const std::vector<std::string> both = {"t1/Jazz", "t2", "b1", "a1"};
  EXPECT_EQ(names(b), both) << "the saving instance shows the merged library";
  // The first instance changed nothing since: its save keeps the other's removal and edit.
  ASSERT_TRUE(a.Save(file));
  EXPECT_EQ(names(a), (std::vector<std::string>{"t1/Jazz", "t2", "a1", "b1"}));
  // A removal of a track the other instance added is kept when that instance saves again.
  a.RemoveRow(a.FindRowByTitle("b1"));
  ASSERT_TRUE(a.Save(file));
  ASSERT_TRUE(b.Save(file));
  TuneDatabase restarted;
  ASSERT_EQ(restarted.Load(file), 3);
  EXPECT_EQ(names(restarted), (std::vector<std::string>{"t1/Jazz", "t2", "a1"}));
  // Both adding the same file gives one track.
  a.AddTune(Track("same", "A", "B", 1, 1));
  b.AddTune(Track("same", "A", "B", 1, 1));
  ASSERT_TRUE(a.Save(file));
  ASSERT_TRUE(b.Save(file));
  EXPECT_EQ(b.Library.size(), 4u);
}

// A database file the reader refuses (too large, cut off mid-record, not XML) is named with its cause
// and never written over; the user may set it aside, unchanged, and start a new library.
TEST(TuneDatabaseLoad, AnUnreadableFileIsNamedKeptAndMayBeSetAside) {
  const std::string good = library::FormatTuneDatabase(0, 0, {Track("T", "A", "B", 1, 1), Track("U", "A", "B", 2, 1)});
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* cause;
  };
  const Case cases[] = {
      {"over the size limit",
       [](const fs::path& p) {
         WriteAll(p, "<?xml version=\"1.0\"?>\n");
         fs::resize_file(p, library::kMaxTuneDatabaseBytes + 1);  // sparse: no disk space taken
       },
       "it is larger than"},
      {"cut off mid-record", [&](const fs::path& p) { WriteAll(p, good.substr(0, good.size() - 60)); },
       "it is cut off or is not XML"},
      {"not xml", [](const fs::path& p) { WriteAll(p, std::string(600, 'x')); }, "it is cut off or is not XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::TempDir dir;
    vxtest::MessageBoxRecorder boxes;
    const fs::path file = dir / "ZoReroZe.xml";
    const fs::path backup = dir / "ZoReroZe.bak.xml";
    WriteAll(backup, good);
    c.make(file);
    const std::string before = ReadAll(file);
    const auto size = fs::file_size(file);

    TuneDatabase kept;
    EXPECT_EQ(kept.Load(file), 0);
    EXPECT_NE(kept.LoadProblem().find(c.cause), std::string::npos) << kept.LoadProblem();
    boxes.Answer({platform::IDNO});
    EXPECT_FALSE(library::OfferNewLibrary(kept, file.string()));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.LastText().find(file.string()), std::string::npos);
    EXPECT_NE(boxes.LastText().find(c.cause), std::string::npos);
    kept.AddTune(Track("New", "A", "B", 1, 1));
    boxes.Answer({platform::IDCANCEL});
    EXPECT_EQ(library::SaveLibraryOnClose(kept, file.string()), library::LibrarySaveOutcome::CloseWithoutSaving);
    EXPECT_NE(boxes.LastText().find("Cause: The library file there could not be read"), std::string::npos)
        << boxes.LastText();
    EXPECT_EQ(fs::file_size(file), size);
    EXPECT_EQ(ReadAll(file), before);

    TuneDatabase fresh;
    EXPECT_EQ(fresh.Load(file), 0);
    boxes.Answer({platform::IDYES, platform::IDOK});
    EXPECT_TRUE(library::OfferNewLibrary(fresh, file.string()));
    const fs::path aside = dir / "ZoReroZe.unreadable.xml";
    EXPECT_NE(boxes.LastText().find(aside.string()), std::string::npos);
    EXPECT_EQ(ReadAll(aside), before) << "set aside unchanged";
    fresh.AddTune(Track("New", "A", "B", 1, 1));
    ASSERT_TRUE(fresh.Save(file)) << fresh.SaveError();
    EXPECT_EQ(ReadAll(backup), good) << "the backup of the last good library stays";
    TuneDatabase back;
    EXPECT_EQ(back.Load(file), 1);
  }
}

// What the writer writes, the reader reads: the limits are one pair, and the writer refuses past them.
TEST(TuneDatabaseFile, TheWriterRefusesWhatTheReaderWouldRefuse) {
  static_assert(library::kMaxTuneDatabaseBytes >=
                library::kTuneDatabaseHeadBytes + library::kMaxTuneDatabaseRecords * library::kTuneRecordBudgetBytes);
  // An empty document's head and tail fit in the head's share.
  EXPECT_LE(library::FormatTuneDatabase(1, 9, {}).size(), library::kTuneDatabaseHeadBytes);
  EXPECT_EQ(library::TuneDatabaseWriteLimitProblem(library::kMaxTuneDatabaseRecords, library::kMaxTuneDatabaseBytes), "");
  EXPECT_NE(library::TuneDatabaseWriteLimitProblem(library::kMaxTuneDatabaseRecords + 1, 1000), "");
  EXPECT_NE(library::TuneDatabaseWriteLimitProblem(10, library::kMaxTuneDatabaseBytes + 1), "");
}
