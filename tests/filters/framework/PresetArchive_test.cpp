// Preset archives: what we write, what peers write, and a table of hostile archives built here.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "filters/framework/PresetArchive.h"
#include "support/Fixtures.h"

namespace vxtest {
namespace {

namespace fs = std::filesystem;

// One entry as a test wants it in the archive. The flags default to an ordinary compressed file,
// so a table row can be just a name and its data.
struct ZipEntry {
  std::string name;
  std::string data;
  bool stored = false;     // no compression (its bytes appear as they are)
  bool link = false;       // external attributes mark a symbolic link
  bool directory = false;  // a directory entry
};

// Writes an archive with libzip exactly as told (any name, any attributes).
void MakeZip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  // Truncating replaces an archive already at this path, so a name used twice does not mix
  // entries.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const ZipEntry& e : entries) {
    zip_int64_t index = -1;
    if (e.directory) {
      // The raw flag keeps libzip from interpreting the name as some encoding, so backslashes and
      // control characters get in as written.
      index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      // The last argument 0 means that libzip neither copies nor frees the data. It reads the
      // bytes during zip_close, so `entries` has to stay alive until then.
      zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
      index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_RAW);
      zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    ASSERT_GE(index, 0) << e.name;
    // The upper 16 bits of the external attributes hold the Unix file mode; octal 0120777 is a
    // symbolic link with all permissions. The entry's data is then the link's target.
    if (e.link)
      zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       (0120777u) << 16);
  }
  // Nothing is on disk before this call succeeds, which is why tests patch the file's bytes only
  // after MakeZip returns.
  ASSERT_EQ(zip_close(zip), 0);
}

// The files under `dir`, as paths relative to it.
std::vector<std::string> FilesUnder(const fs::path& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  // Error codes are used instead of exceptions: a folder that is missing gives an empty list, and
  // an error on the way ends the walk. Folders are listed as well as files.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    files.push_back(fs::relative(it->path(), dir).generic_string());
  // Directory order is unspecified. Sorting makes the lists comparable and meets the precondition
  // of std::set_difference.
  std::sort(files.begin(), files.end());
  return files;
}

// Sets bit 0 (encrypted) of the general-purpose flags in every local and central header.
void MarkEncrypted(std::string& bytes) {
  // In the ZIP format the flags lie 6 bytes into a local header and 8 bytes into a central one.
  // Both are changed so that the two agree. The step of 4 moves past the signature just found.
  for (size_t at = 0; (at = bytes.find("PK\x03\x04", at)) != std::string::npos; at += 4) bytes[at + 6] |= 1;
  for (size_t at = 0; (at = bytes.find("PK\x01\x02", at)) != std::string::npos; at += 4) bytes[at + 8] |= 1;
}

// Sets the uncompressed size in every central header.
void SetCentralSize(std::string& bytes, uint32_t size) {
  // The field is 4 bytes at offset 24, lowest byte first, so 20 is written as 14 00 00 00 in hex.
  // The local headers keep the true size, and the two then contradict each other.
  for (size_t at = 0; (at = bytes.find("PK\x01\x02", at)) != std::string::npos; at += 4)
    for (int i = 0; i < 4; ++i) bytes[at + 24 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
}

// Keeps the archives and the installed presets in sibling folders, so a listing of the temp folder
// shows which side a new file landed on.
class PresetArchiveTest : public VxTest {
 protected:
  fs::path Root() { return m_temp / "Presets"; }
  fs::path Zip(const std::string& name = "a.zip") { return m_temp / "zips" / name; }
  void SetUp() override {
    VxTest::SetUp();
    fs::create_directories(Root());
    fs::create_directories(m_temp / "zips");
  }
};

// Goes through names that must split into folder and preset and names that must be refused.
// Refused rows leave the last two fields null, and these are read only when the split should
// succeed.
TEST_F(PresetArchiveTest, EntryNamesAreTwoSafePartsWithEitherSeparator) {
  struct Case {
    const char* stored;
    bool ok;
    const char* folder;
    const char* name;
  } cases[] = {
      {"Notch\\Hum.pst", true, "Notch", "Hum"},
      {"Notch/Hum.pst", true, "Notch", "Hum"},
      {"Notch\\Hum.PST", true, "Notch", "Hum"},
      {"Notch\\my preset v2.pst", true, "Notch", "my preset v2"},
      {"Notch\\..pst", true, "Notch", "."},
      {"..\\..\\x\\evil.pst", false},
      {"../../x/evil.pst", false},
      {"..\\evil.pst", false},
      {".\\evil.pst", false},
      {"Notch\\..", false},
      {"/etc/evil.pst", false},
      {"\\evil\\x.pst", false},
      {"C:\\x\\evil.pst", false},
      {"C:evil\\x.pst", false},
      {"a\\b\\c.pst", false},
      {"a/b\\c.pst", false},
      {"Notch\\ctl\x01.pst", false},
      {"Not\tch\\x.pst", false},
      {"Notch\\x.txt", false},
      {"Notch\\.pst", false},
      {"Notch\\", false},
      {"\\", false},
      {"Notch\\a*b.pst", false},
      {"Notch\\a\"b.pst", false},
      {"VexorPresets.pst", false},
  };
  for (const Case& c : cases) {
    PresetArchiveEntry entry;
    EXPECT_EQ(SplitPresetEntryName(c.stored, entry), c.ok) << c.stored;
    if (c.ok) {
      EXPECT_EQ(entry.folder, c.folder) << c.stored;
      EXPECT_EQ(entry.name, c.name) << c.stored;
    }
  }
  bool hidden = false;
  PresetArchiveEntry entry;
  // The prefix does not make a name invalid. The split succeeds and reports the preset as hidden
  // through the extra argument, leaving it to the caller to skip it.
  EXPECT_TRUE(SplitPresetEntryName("Notch\\_@mf_Hum.pst", entry, &hidden));
  EXPECT_TRUE(hidden);
  // Names are written with a backslash, although both separators are read.
  EXPECT_EQ(PresetEntryName({"Notch", "Hum"}), "Notch\\Hum.pst");
}

TEST_F(PresetArchiveTest, WhatWeWriteWeListInstallAndDelete) {
  CPresetArchive archive(Zip());
  ASSERT_EQ(archive.Create(), ArchiveResult::Ok);
  fs::create_directories(Root() / "Notch");
  WriteBytes(Root() / "Notch" / "Hum.pst", "[Notch]\r\nSet=1,2,3\r\n");
  const fs::path before = fs::current_path();
  ASSERT_EQ(archive.Add({"Notch", "Hum"}, Root() / "Notch" / "Hum.pst"), ArchiveResult::Ok);
  EXPECT_EQ(fs::current_path(), before) << "the current folder never changes";
  WriteBytes(Root() / "Notch" / "Hum.pst", "[Notch]\r\nSet=4,5,6\r\n");
  // Adding the same folder and name again must leave one entry with the newer content; the listing
  // and the install below check both.
  ASSERT_EQ(archive.Add({"Notch", "Hum"}, Root() / "Notch" / "Hum.pst"), ArchiveResult::Ok) << "replaces the entry";

  PresetArchiveListing listing;
  ASSERT_EQ(archive.List(listing), ArchiveResult::Ok);
  ASSERT_EQ(listing.presets.size(), 1u);
  EXPECT_EQ(listing.presets[0], (PresetArchiveEntry{"Notch", "Hum"}));
  EXPECT_TRUE(listing.refused.empty());

  // With the folder gone, the install has to create it as well as the file. The second install
  // then finds a file with other content and has to replace it.
  fs::remove_all(Root() / "Notch");
  ASSERT_EQ(archive.Install({"Notch", "Hum"}, Root()), ArchiveResult::Ok);
  EXPECT_EQ(ReadBytes(Root() / "Notch" / "Hum.pst"), "[Notch]\r\nSet=4,5,6\r\n");
  WriteBytes(Root() / "Notch" / "Hum.pst", "mine");
  ASSERT_EQ(archive.Install({"Notch", "Hum"}, Root()), ArchiveResult::Ok);
  EXPECT_EQ(ReadBytes(Root() / "Notch" / "Hum.pst"), "[Notch]\r\nSet=4,5,6\r\n");
  EXPECT_EQ(FilesUnder(Root()), (std::vector<std::string>{"Notch", "Notch/Hum.pst"})) << "no .bak or staging left";

  EXPECT_EQ(archive.Install({"Notch", "Gone"}, Root()), ArchiveResult::EntryNotFound);
  EXPECT_EQ(ArchiveMessageId(ArchiveResult::EntryNotFound), 543u);
  ASSERT_EQ(archive.Delete({"Notch", "Hum"}), ArchiveResult::Ok);
  ASSERT_EQ(archive.List(listing), ArchiveResult::Ok);
  EXPECT_TRUE(listing.presets.empty());
  // Deleting what is no longer there is reported and not passed over, with the same result as
  // installing a missing entry.
  EXPECT_EQ(archive.Delete({"Notch", "Hum"}), ArchiveResult::EntryNotFound);
}

TEST_F(PresetArchiveTest, PeersReadOurArchives) {
  CPresetArchive archive(Zip());
  ASSERT_EQ(archive.Create(), ArchiveResult::Ok);
  fs::create_directories(Root() / "Notch");
  WriteBytes(Root() / "Notch" / "Hum.pst", "[Notch]\r\nSet=1,2,3\r\n");
  ASSERT_EQ(archive.Add({"Notch", "Hum"}, Root() / "Notch" / "Hum.pst"), ArchiveResult::Ok);
  // The archive is written and checked before the skip, so that part is tested even on a machine
  // without the tool.
  if (!HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  std::string out;
  ASSERT_EQ(RunTool({"unzip", "-l", Zip().string()}, &out), 0) << out;
  EXPECT_NE(out.find("Notch\\Hum.pst"), std::string::npos) << out;
  EXPECT_NE(out.find("VexorPresets.pst"), std::string::npos) << out;
  // The -t option makes unzip unpack each entry in memory and compare its CRC, so this covers the
  // content where the listing covers only the names.
  ASSERT_EQ(RunTool({"unzip", "-tq", Zip().string()}, &out), 0) << out;
  ASSERT_EQ(RunTool({"unzip", "-p", Zip().string(), "VexorPresets.pst"}, &out), 0);
  EXPECT_NE(out.find("Program=Vexor"), std::string::npos) << out;
}

TEST_F(PresetArchiveTest, WeReadPeerArchivesWithEitherSeparator) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  fs::path work = m_temp / "peer";
  fs::create_directories(work / "Notch");
  fs::create_directories(work / "Impulse");
  WriteBytes(work / "Notch" / "Hum.pst", "[Notch]\r\nSet=7\r\n");
  WriteBytes(work / "Notch" / "_@mf_Node.pst", "[Notch]\r\nSet=1\r\n");
  WriteBytes(work / "Impulse" / "Clicks.pst", "[Impulse]\r\nSet=9\r\n");
  // A name of one part has no preset folder, so this file must be left out of the listing, just as
  // the _@mf_ one is.
  WriteBytes(work / "Top.pst", "top");
  // The command below gets the work folder as $0 and the archive as $1. Both are quoted in the
  // script, so paths with spaces work and the test's own current folder stays unchanged.
  std::string out;
  // zip stores what it is given relative to the current folder: run it inside the work folder.
  ASSERT_EQ(RunTool({"sh", "-c", "cd \"$0\" && zip -qr \"$1\" Notch Impulse Top.pst", work.string(), Zip().string()},
                    &out),
            0)
      << out;
  CPresetArchive archive(Zip());
  PresetArchiveListing listing;
  ASSERT_EQ(archive.List(listing), ArchiveResult::Ok);
  std::vector<PresetArchiveEntry> expected = {{"Notch", "Hum"}, {"Impulse", "Clicks"}};
  // Sorts in descending order, which puts Notch before Impulse as in `expected`, because the order
  // in the archive depends on how it was made.
  std::sort(listing.presets.begin(), listing.presets.end(),
            [](auto& a, auto& b) { return a.folder + a.name > b.folder + b.name; });
  EXPECT_EQ(listing.presets, expected) << "folders, top-level files and _@mf_ presets are not listed";
  ASSERT_EQ(archive.Install({"Notch", "Hum"}, Root()), ArchiveResult::Ok);
  EXPECT_EQ(ReadBytes(Root() / "Notch" / "Hum.pst"), "[Notch]\r\nSet=7\r\n");

  // Windows archivers store a backslash.
  MakeZip(Zip("win.zip"), {{"Notch\\Win.pst", "[Notch]\r\nSet=3\r\n"}});
  CPresetArchive windows(Zip("win.zip"));
  ASSERT_EQ(windows.Install({"Notch", "Win"}, Root()), ArchiveResult::Ok);
  EXPECT_EQ(ReadBytes(Root() / "Notch" / "Win.pst"), "[Notch]\r\nSet=3\r\n");
}

TEST_F(PresetArchiveTest, HostileArchivesWriteNothingOutsideThePresetRoot) {
  const std::string preset = "[Notch]\r\nSet=1\r\n";
  // 2 MiB of one character shrinks to very little when compressed, so the small size of the
  // archive gives no hint of the entry's real size.
  const std::string big(2 << 20, '0');
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    // Changes the finished archive's bytes, for contents that libzip would not write itself; empty
    // when the archive is used as made.
    std::function<void(std::string&)> patch;
    ArchiveResult listResult;
    size_t listed;   // presets listed
    size_t refused;  // names reported as unsafe
    // Read only for listed presets, so rows that list none leave it at its default.
    ArchiveResult installResult;  // installing the first listed preset
  };
  // Rows differ in the stage that stops them: unsafe names at the listing, bad content at the
  // install, unusable files at the opening. "size claimed small" declares 20 bytes for 2 MiB and
  // must still be refused. "bad CRC" is stored uncompressed so that "Set=1" can be found in the
  // file; flipping bit 0x20 turns its S into s without touching the recorded checksum.
  std::vector<Case> cases = {
      {"zip-slip with backslashes", {{"..\\..\\outside\\evil.pst", preset}}, {}, ArchiveResult::Ok, 0, 1, {}},
      {"zip-slip with slashes", {{"../../outside/evil.pst", preset}}, {}, ArchiveResult::Ok, 0, 1, {}},
      {"absolute name", {{"/tmp/outside/evil.pst", preset}}, {}, ArchiveResult::Ok, 0, 1, {}},
      {"drive name", {{"C:\\outside\\evil.pst", preset}}, {}, ArchiveResult::Ok, 0, 1, {}},
      {"three parts", {{"Notch\\sub\\evil.pst", preset}}, {}, ArchiveResult::Ok, 0, 1, {}},
      {"control character", {{"Notch\\ev\x1bil.pst", preset}}, {}, ArchiveResult::Ok, 0, 1, {}},
      {"directory entry", {{"Notch/", "", false, false, true}}, {}, ArchiveResult::Ok, 0, 0, {}},
      {"huge entry", {{"Notch\\Big.pst", big}}, {}, ArchiveResult::Ok, 1, 0, ArchiveResult::EntryRefused},
      {"size claimed small", {{"Notch\\Big.pst", big}}, [](std::string& b) { SetCentralSize(b, 20); },
       ArchiveResult::Ok, 1, 0, ArchiveResult::EntryRefused},
      {"size claimed huge", {{"Notch\\Lie.pst", preset}}, [](std::string& b) { SetCentralSize(b, 0xFFFFFFF0u); },
       ArchiveResult::TooLarge, 0, 0, {}},
      {"encrypted entry", {{"Notch\\Secret.pst", preset}}, MarkEncrypted, ArchiveResult::Ok, 1, 0,
       ArchiveResult::EntryRefused},
      {"link entry", {{"Notch\\Link.pst", "/etc/passwd", false, true}}, {}, ArchiveResult::Ok, 1, 0,
       ArchiveResult::EntryRefused},
      {"bad CRC",
       {{"Notch\\Crc.pst", preset, true}},
       [&](std::string& b) { b[b.find("Set=1")] ^= 0x20; },
       ArchiveResult::Ok,
       1,
       0,
       ArchiveResult::EntryDamaged},
      {"truncated file", {{"Notch\\Cut.pst", preset}}, [](std::string& b) { b.resize(b.size() / 2); },
       ArchiveResult::NotAnArchive, 0, 0, {}},
      {"not a zip at all", {}, [](std::string& b) { b = "this is plain text, not an archive\n"; },
       ArchiveResult::NotAnArchive, 0, 0, {}},
      {"empty file", {}, [](std::string& b) { b.clear(); }, ArchiveResult::NotAnArchive, 0, 0, {}},
  };
  std::vector<ZipEntry> many;
  // One entry more than the limit, each under its own name. They are stored uncompressed, as their
  // content plays no part.
  for (int i = 0; i < kMaxArchiveEntries + 1; ++i) many.push_back({"Notch\\p" + std::to_string(i) + ".pst", "x", true});
  cases.push_back({"too many entries", many, {}, ArchiveResult::TooLarge, 0, 0, {}});

  fs::create_directories(Root() / "Notch");
  // Two presets are already installed under names that hostile entries also use, so a failed
  // install that damaged the old file would show at the end.
  WriteBytes(Root() / "Notch" / "Big.pst", "installed");
  WriteBytes(Root() / "Notch" / "Crc.pst", "installed");
  // Taken before any hostile archive exists, so every path that appears later can be traced to
  // this loop.
  const std::vector<std::string> outsideBefore = FilesUnder(m_temp.path());
  int n = 0;
  for (const Case& c : cases) {
    const fs::path path = Zip("hostile" + std::to_string(n++) + ".zip");
    // Rows without entries get their whole content from the patch, as libzip writes no file for an
    // archive that holds nothing.
    MakeZip(path, c.entries);
    if (c.patch) {
      std::string bytes = ReadBytes(path);
      c.patch(bytes);
      WriteBytes(path, bytes);
    }
    CPresetArchive archive(path);
    PresetArchiveListing listing;
    EXPECT_EQ(archive.List(listing), c.listResult) << c.what;
    EXPECT_EQ(listing.presets.size(), c.listed) << c.what;
    EXPECT_EQ(listing.refused.size(), c.refused) << c.what;
    for (const PresetArchiveEntry& entry : listing.presets) EXPECT_EQ(archive.Install(entry, Root()), c.installResult) << c.what;
    if (c.listResult != ArchiveResult::Ok) {
      EXPECT_NE(ArchiveMessageId(c.listResult), 0u) << c.what;
    }
    // Entries the listing refused cannot be installed by name either.
    EXPECT_EQ(archive.Install({"..", "evil"}, Root()), ArchiveResult::EntryRefused) << c.what;
    // The expected result is the same even for files that are no archive at all, so the names have
    // to be checked before the archive's content is looked at.
    EXPECT_EQ(archive.Install({"Notch", "..\\..\\evil"}, Root()), ArchiveResult::EntryRefused) << c.what;
  }
  EXPECT_EQ(ReadBytes(Root() / "Notch" / "Big.pst"), "installed") << "a refused copy leaves the installed preset";
  EXPECT_EQ(ReadBytes(Root() / "Notch" / "Crc.pst"), "installed") << "a damaged copy leaves the installed preset";
  std::vector<std::string> after = FilesUnder(m_temp.path());
  std::vector<std::string> added;
  std::set_difference(after.begin(), after.end(), outsideBefore.begin(), outsideBefore.end(), std::back_inserter(added));
  // New paths may appear only among the test archives and in the preset's own folder; anything
  // else in the temp folder means that an entry name led out of the root.
  for (const std::string& file : added)
    EXPECT_TRUE(file.rfind("zips/", 0) == 0 || file.rfind("Presets/Notch/", 0) == 0) << "written: " << file;
  EXPECT_FALSE(fs::exists(m_temp / "outside"));
  for (const std::string& file : FilesUnder(Root() / "Notch"))
    EXPECT_TRUE(file == "Big.pst" || file == "Crc.pst" || file == "Secret.pst" || file == "Link.pst") << file;
  EXPECT_FALSE(fs::exists(Root() / "Notch" / "Secret.pst"));
  EXPECT_FALSE(fs::exists(Root() / "Notch" / "Link.pst"));
}

TEST_F(PresetArchiveTest, AFailedMoveAsideLeavesTheInstalledPreset) {
  MakeZip(Zip(), {{"Notch\\Hum.pst", "new"}});
  // The installed preset is moved to Hum.bak before the new one takes its place. A folder with
  // something in it under that name makes the move fail on purpose.
  fs::create_directories(Root() / "Notch" / "Hum.bak" / "blocker");
  WriteBytes(Root() / "Notch" / "Hum.pst", "installed");
  CPresetArchive archive(Zip());
  EXPECT_EQ(archive.Install({"Notch", "Hum"}, Root()), ArchiveResult::BackupFailed);
  EXPECT_EQ(ArchiveMessageId(ArchiveResult::BackupFailed), 112u);
  EXPECT_EQ(ReadBytes(Root() / "Notch" / "Hum.pst"), "installed");
  // The new content was unpacked beside its target under this name, and a failed install must
  // remove it as well as keep the old preset.
  EXPECT_FALSE(fs::exists(Root() / "Notch" / ".Hum.pst.extracting"));
}

TEST_F(PresetArchiveTest, MissingArchivesAndFilesAreFileErrors) {
  CPresetArchive missing(Zip("missing.zip"));
  PresetArchiveListing listing;
  EXPECT_EQ(missing.List(listing), ArchiveResult::FileError);
  EXPECT_EQ(ArchiveMessageId(ArchiveResult::FileError), 533u);
  // This archive is created properly, so the error from Add can come only from the missing preset
  // file.
  CPresetArchive archive(Zip());
  ASSERT_EQ(archive.Create(), ArchiveResult::Ok);
  EXPECT_EQ(archive.Add({"Notch", "Hum"}, Root() / "Notch" / "none.pst"), ArchiveResult::FileError);
  CPresetArchive nowhere(m_temp / "no such folder" / "x.zip");
  // Creating an archive in a folder that does not exist must fail, but which error it gives is
  // left open.
  EXPECT_NE(nowhere.Create(), ArchiveResult::Ok);
}

}  // namespace
}  // namespace vxtest
