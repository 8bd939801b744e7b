// The tune library's database file in the program as it starts: a save killed part-way leaves its
// working file, which the next start removes (unless its writer still runs); a file that cannot be
// read is named with its cause when the library opens and kept unless the user starts anew.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/ChildFrame.h"
#include "ProgramTestSupport.h"
#include "library/TuneDatabase.h"
#include "library/TuneDatabaseFile.h"
#include "library/XMLPlayList.h"
#include "library/gui/LibraryWindow.h"
#include "resources/ResourceIds.h"

extern char** environ;

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

constexpr const char* kKilledSaveJob = "VX_KILLED_SAVE_JOB";  // the database path

TuneDatabase* LibraryOf(std::vector<TuneRecord> records, TuneDatabase& db) {
  for (const TuneRecord& r : records) db.AddTune(r);
  return &db;
}

TuneRecord Track(int i) {
  TuneRecord r;
  r.Title = "Track " + std::to_string(i);
  r.Path = "/music/Artist/Album";
  r.FileName = std::to_string(i) + ".mp3";
  return r;
}

// The working files of saves in `folder`: ".<name>.XXXXXX".
std::vector<std::string> WorkingFiles(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.') out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class LibraryDatabaseTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    m_library = m_temp / "library";
    fs::create_directories(m_library / kPlaylistFolderName);
    platform::WriteProfileString("VEXOR64", "TuneDBPath", m_library.string());
  }
  fs::path Database() const { return m_library / "ZoReroZe.xml"; }
  // Closes the windows and quits, as the user does.
  void Close() {
    for (app::CChildFrame* child : Frame()->Children()) child->close();
    Settle();
    m_app.reset();
    Settle();
  }
  fs::path m_library;
};

}  // namespace

// The child's half: saves a library of 5000 tracks over the database until the file size limit
// kills it part-way, as a crash or a kill does.
TEST(LibraryDatabaseChild, SaveKilledPartWay) {
  const char* path = std::getenv(kKilledSaveJob);
  if (!path) GTEST_SKIP() << "a child of TheNextStartRemovesWhatAKilledSaveLeft runs here";
  TuneDatabase db;
  for (int i = 0; i < 5000; ++i) db.AddTune(Track(i));
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = 64 * 1024;
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, SIG_DFL);
  db.Save(path);
  std::_Exit(3);  // not reached: the write past the limit ends the process
}

TEST_F(LibraryDatabaseTest, TheNextStartRemovesWhatAKilledSaveLeftButNotARunningWritersFile) {
  TuneDatabase before;
  ASSERT_TRUE(LibraryOf({Track(1), Track(2)}, before)->Save(Database()));
  const std::string saved = ReadBytes(Database());

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(std::string(kKilledSaveJob) + "=" + Database().string());
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=LibraryDatabaseChild.SaveKilledPartWay";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
  const std::vector<std::string> left = WorkingFiles(m_library);
  ASSERT_EQ(left.size(), 1u) << "the killed save left its working file";
  EXPECT_EQ(fs::file_size(m_library / left[0]), 64u * 1024);
  EXPECT_EQ(ReadBytes(Database()), saved) << "the database is as it was";

  // A playlist save killed the same way, and a save that is running now in another instance (its
  // working file locked by its writer).
  const fs::path playlists = m_library / kPlaylistFolderName;
  WriteBytes(playlists / ".Road Trip.xml.a1B2c3", "<?xml version=\"1.0\"?>\n<VXPlaylist><Na");
  const fs::path running = m_library / ".ZoReroZe.xml.Zz9Yy8";
  WriteBytes(running, "<?xml version=\"1.0\"?>\n");
  const int writer = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  WriteBytes(playlists / "Road Trip.xml", "kept");

  StartProgramAsUsersDo(m_app);
  EXPECT_EQ(WorkingFiles(m_library), std::vector<std::string>{running.filename().string()});
  EXPECT_EQ(WorkingFiles(playlists), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(playlists / "Road Trip.xml"), "kept");
  ::close(writer);
  TuneDatabase after;
  EXPECT_EQ(after.Load(Database()), 2);
}

// A database cut off mid-record: opening the library names the file and the cause, and No leaves it
// as it was, with no question about an empty library and nothing saved over it at close. The next
// start asks again; Yes sets the file aside unchanged and the library starts empty.
TEST_F(LibraryDatabaseTest, AnUnreadableDatabaseIsNamedKeptAndMayBeSetAside) {
  TuneDatabase good;
  LibraryOf({Track(1), Track(2), Track(3)}, good);
  const std::string document = library::FormatTuneDatabase(0, 0, good.Library);
  const std::string cut = document.substr(0, document.size() / 2);
  WriteBytes(Database(), cut);

  StartProgramAsUsersDo(m_app);
  m_boxes.Answer({platform::IDNO});
  Trigger(ID_TOOLS_TUNELIBRARY);
  ASSERT_TRUE(WaitUntil([&] { return m_boxes.Count() >= 1; }, [] { QApplication::processEvents(); }));
  const std::string text = m_boxes.Shown()[0].text;
  EXPECT_NE(text.find(Database().string()), std::string::npos) << text;
  EXPECT_NE(text.find("it is cut off or is not XML"), std::string::npos) << text;
  // No question about an empty library follows (it waits half a second after the window opens).
  auto* list = Frame()->findChild<libgui::CRightView*>();
  ASSERT_NE(list, nullptr);
  QElapsedTimer waited;
  waited.start();
  WaitUntil([&] { return waited.elapsed() > 1500; }, [] { QApplication::processEvents(); });
  EXPECT_EQ(m_boxes.Count(), 1u) << m_boxes.LastText();
  Close();
  EXPECT_EQ(m_boxes.Count(), 1u) << "closing the unread library asks nothing: " << m_boxes.LastText();
  EXPECT_EQ(ReadBytes(Database()), cut);
  EXPECT_FALSE(fs::exists(m_library / "ZoReroZe.bak.xml"));

  const size_t before = m_boxes.Count();
  StartProgramAsUsersDo(m_app);
  m_boxes.Answer({platform::IDYES, platform::IDOK, platform::IDNO});  // start anew; kept as ...; the empty library's question
  Trigger(ID_TOOLS_TUNELIBRARY);
  ASSERT_TRUE(WaitUntil([&] { return m_boxes.Count() >= before + 3; }, [] { QApplication::processEvents(); }));
  EXPECT_NE(m_boxes.Shown()[before + 1].text.find("ZoReroZe.unreadable.xml"), std::string::npos);
  EXPECT_EQ(ReadBytes(m_library / "ZoReroZe.unreadable.xml"), cut);
  Close();
  TuneDatabase fresh;
  EXPECT_EQ(fresh.Load(Database()), 0);
  EXPECT_TRUE(fresh.LoadProblem().empty()) << "a new library was saved: " << fresh.LoadProblem();
}
