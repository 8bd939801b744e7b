// The readers of the library's large files keep their memory near the file's size, at the size
// limit and past the entry limit: a child process reads a file made here and its peak resident
// memory is measured, apart from the memory it held before reading; its processor time comes from
// getrusage.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "library/PlaylistFormats.h"
#include "library/TuneDatabaseFile.h"
#include "library/XMLPlayList.h"
#include "support/Fixtures.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kChildJob = "VX_READER_PEAK_JOB";  // "<kind> <path>"

// Resident memory of this process in kB: "VmRSS:" now, "VmHWM:" its peak. The peak is read here,
// not from the parent's getrusage: a child started by posix_spawn shares its parent's memory until
// it runs its program, and the kernel counts that in the child's maximum.
long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
  return 0;
}

// Writes `count` blocks of `unit(i)` between `head` and `tail`, in pieces, so that the writer
// itself never holds the file.
template <typename Unit>
void WriteLargeFile(const fs::path& path, const std::string& head, size_t count, Unit unit, const std::string& tail) {
  std::ofstream out(path, std::ios::binary);
  std::string piece = head;
  for (size_t i = 0; i < count; ++i) {
    piece += unit(i);
    if (piece.size() > (1u << 20)) {
      out << piece;
      piece.clear();
    }
  }
  out << piece << tail;
  ASSERT_TRUE(out.good());
}

// The writer's document of kMaxTuneDatabaseRecords tracks as a music collection has them.
std::string LargestDatabase() {
  TuneRecord r;
  return library::FormatTuneDatabase(
      1, 1, library::kMaxTuneDatabaseRecords,
      [&](size_t i) -> const TuneRecord& {
        char folder[64];
        std::snprintf(folder, sizeof folder, "/home/user/Music/Artist %04zu/Album %05zu", i % 5000, i % 50000);
        r.Path = folder;
        r.FileName = std::to_string(i) + " Track Title.mp3";
        r.Title = "Track " + std::to_string(i);
        r.Album = "Album " + std::to_string(i % 50000);
        r.Artist = "Artist " + std::to_string(i % 5000);
        r.Genre = "Rock";
        r.Type = "mp3";
        r.FileSize = 5123456;
        r.Length = 245;
        r.Modified = r.Added = 1700000000;
        return r;
      },
      nullptr);
}

const std::string kDatabaseHead =
    "<?xml version=\"1.0\"?>\n<ZOReroze searchable=\"1\" dbVersion=\"1.0\" ProgramVersion=\"6.5\">\n"
    "\t<Sort>\n\t\t<Dir>1</Dir>\n\t\t<Col>1</Col>\n\t</Sort>\n";
const std::string kPlaylistHead = "<?xml version=\"1.0\"?>\n<VXPlaylist>\n\t<Name>big</Name>\n\t<List>\n";

struct ChildReport {
  long peakKb = 0;      // the child's peak resident memory
  long baseKb = 0;      // its resident memory before it read
  double cpuSeconds = 0;
  std::string output;   // what it read
};

// Runs this test program as a child that reads `path` as `kind` and reports.
ChildReport ReadInChild(const std::string& kind, const fs::path& path, const fs::path& reportPath) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("ASAN_OPTIONS=", 0) == 0 || v.rfind(std::string(kChildJob) + "=", 0) == 0) continue;
    env.push_back(v);
  }
  // The sanitizer's quarantine of freed blocks is not the reader's memory.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=0:detect_leaks=0");
  env.push_back(std::string(kChildJob) + "=" + kind + " " + path.string());
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=ReaderPeakMemoryChild.*";
  char* argv[] = {self.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ChildReport report;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return report;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return report;
  report.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::ifstream in(reportPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("base ", 0) == 0) report.baseKb = std::strtol(line.c_str() + 5, nullptr, 10);
    if (line.rfind("peak ", 0) == 0) report.peakKb = std::strtol(line.c_str() + 5, nullptr, 10);
    if (line.rfind("read ", 0) == 0) report.output = line.substr(5);
  }
  return report;
}

}  // namespace

// The child's half: reads the file its parent names, then says what it read.
TEST(ReaderPeakMemoryChild, ReadsTheFileItsParentNames) {
  const char* job = std::getenv(kChildJob);
  if (!job) GTEST_SKIP() << "the child of ReaderPeakMemory reads here";
  std::istringstream words(job);
  std::string kind, path;
  words >> kind;
  std::getline(words >> std::ws, path);
  std::printf("base %ld\n", StatusKb("VmRSS:"));
  if (kind == "database") {
    const library::TuneDatabaseReadResult r = library::ReadTuneDatabaseFile(path);
    std::printf("read error %d tracks %zu\n", static_cast<int>(r.Error), r.Contents.Library.size());
  } else {
    vxtest::MessageBoxRecorder boxes;
    CXMLPlayList list;
    const bool ok = list.LoadFile(path);
    std::printf("read ok %d entries %zu boxes %zu\n", ok ? 1 : 0, list.Tunes.size(), boxes.Count());
  }
  std::printf("peak %ld\n", StatusKb("VmHWM:"));
  std::fflush(stdout);
}

TEST(ReaderPeakMemory, LargeFilesAreReadWithinASmallMultipleOfTheirSizeOrRefusedPastTheEntryLimit) {
  vxtest::TempDir temp;
  struct Case {
    const char* name;
    const char* kind;
    std::function<void(const fs::path&)> make;
    std::string expected;
    double timesFileSize;  // the bound on the growth of resident memory
    long extraBytes;       // ... plus this
  };
  // Past the entry limit the records read until then are the bound: a tiny record in the file is a
  // whole track record in memory, and the list grows by steps.
  const long recordsBound = static_cast<long>(library::kMaxTuneDatabaseRecords * sizeof(TuneRecord)) * 2;
  const std::string playlistEntry = "\t\t<Tune>/home/user/Music/Some Artist/Some Album/000000 A Track Title.mp3</Tune>\n";
  const size_t playlistEntries = (library::kMaxPlaylistFileBytes - 4096) / playlistEntry.size();
  const std::vector<Case> cases = {
      // As many tracks as a library may hold, as the writer writes them, read back whole.
      {"a database at the track limit as the writer writes it", "database",
       [&](const fs::path& p) {
         const std::string document = LargestDatabase();
         ASSERT_EQ(library::TuneDatabaseWriteLimitProblem(library::kMaxTuneDatabaseRecords, document.size()), "");
         std::ofstream(p, std::ios::binary) << document;
       },
       "error 0 tracks " + std::to_string(library::kMaxTuneDatabaseRecords), 2.0, 0},
      {"a database of more tiny tracks than the limit", "database",
       [&](const fs::path& p) {
         WriteLargeFile(
             p, kDatabaseHead, library::kMaxTuneDatabaseRecords + 1,
             [](size_t) { return std::string("<Tune><a/><b>/m</b><c>x.mp3</c></Tune>\n"); }, "</ZOReroze>\n");
       },
       "error " + std::to_string(static_cast<int>(library::TuneDatabaseReadError::TooManyTracks)) + " tracks 0", 0,
       recordsBound},
      {"a playlist just inside its size limit", "playlist",
       [&](const fs::path& p) {
         WriteLargeFile(p, kPlaylistHead, playlistEntries, [&](size_t) { return playlistEntry; }, "\t</List>\n</VXPlaylist>\n");
       },
       "ok 1 entries " + std::to_string(playlistEntries) + " boxes 0", 3.0, 0},
      {"a playlist of 4 million tiny entries", "playlist",
       [&](const fs::path& p) {
         WriteLargeFile(p, kPlaylistHead, 4000000, [](size_t) { return std::string("<Tune>a</Tune>\n"); },
                        "\t</List>\n</VXPlaylist>\n");
       },
       "ok 0 entries 0 boxes 1", 3.0, 0},
  };
  ASSERT_LT(playlistEntries, library::kMaxPlaylistEntries);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = temp / "big.xml";
    c.make(file);
    const auto size = static_cast<long>(fs::file_size(file));
    ASSERT_LE(static_cast<size_t>(size), c.kind == std::string("database") ? library::kMaxTuneDatabaseBytes
                                                                            : library::kMaxPlaylistFileBytes);
    const ChildReport report = ReadInChild(c.kind, file, temp / "report.txt");
    fs::remove(file);
    ASSERT_GT(report.peakKb, 0) << "the child did not finish";
    EXPECT_EQ(report.output, c.expected);
    const long grownKb = report.peakKb - report.baseKb;
    std::printf("peak %s: file %ld MB, peak growth %ld MB, cpu %.1f s\n", c.name, size >> 20, grownKb >> 10,
                report.cpuSeconds);
    EXPECT_LE(grownKb * 1024, static_cast<long>(c.timesFileSize * static_cast<double>(size)) + c.extraBytes)
        << "peak growth " << grownKb << " kB for a file of " << size << " bytes";
  }
}
