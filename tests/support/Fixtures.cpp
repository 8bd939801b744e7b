/*
 * Keeps each test program inside one folder per process, "vxtest-<pid>" under the system's
 * temporary folder, which holds its private home and every TempDir. The recorders own no data:
 * they are handles on process-wide responders, cleared on construction and destruction, so two of
 * the same kind alive at once share one queue. VxTest points the profile and the working-copy
 * journal into that folder for each test and detaches them afterwards. The remaining helpers
 * handle files, environment variables, reference tools and waiting.
 */
#include "support/Fixtures.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Globals.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "platform/WorkingCopies.h"

namespace vxtest {

namespace {

// A test program never reads or writes the user's own folders (settings, caches, the documents
// folder where the tune library lives by default): it runs in a home of its own, removed at exit.
struct PrivateHome {
  // Child processes inherit the changed environment, so tools started by a test get the same home.
  PrivateHome() {
    std::error_code ec;
    base = std::filesystem::temp_directory_path(ec) / ("vxtest-" + std::to_string(::getpid()));
    const std::filesystem::path home = base / "home";
    std::filesystem::create_directories(home, ec);
    if (ec) return;
    setenv("HOME", home.c_str(), 1);
    // Where set, these take precedence over the folders derived from HOME, so changing HOME alone
    // would not redirect them.
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) unsetenv(var);
  }
  // Also sweeps up any TempDir folder still there, since those share `base`. The error_code
  // overload keeps a failed removal from throwing out of a destructor.
  ~PrivateHome() {
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  }
  std::filesystem::path base;
};
// Constructed during static initialization, so HOME is already replaced when main starts.
const PrivateHome g_privateHome;

}  // namespace

// In process 4242 the first object gets "vxtest-4242/0", the next "vxtest-4242/1"; the atomic
// counter keeps names distinct across threads. Removing first clears what an earlier process with
// the same id may have left.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  auto base = std::filesystem::temp_directory_path() / ("vxtest-" + std::to_string(::getpid()));
  m_path = base / std::to_string(counter++);
  std::filesystem::remove_all(m_path);
  std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

MessageBoxRecorder::MessageBoxRecorder() {
  platform::SetMessageBoxHandler({});
  platform::MessageBoxResponder::Instance().Clear();
}

MessageBoxRecorder::~MessageBoxRecorder() { platform::MessageBoxResponder::Instance().Clear(); }

void MessageBoxRecorder::Answer(std::initializer_list<int> answers) {
  platform::MessageBoxResponder::Instance().QueueAnswers(answers);
}

std::vector<platform::ShownMessageBox> MessageBoxRecorder::Shown() const {
  return platform::MessageBoxResponder::Instance().Shown();
}

std::string MessageBoxRecorder::LastText() const {
  auto shown = Shown();
  return shown.empty() ? std::string() : shown.back().text;
}

FileDialogRecorder::FileDialogRecorder() {
  platform::SetFileDialogHandler({});
  platform::FileDialogResponder::Instance().Clear();
}

FileDialogRecorder::~FileDialogRecorder() { platform::FileDialogResponder::Instance().Clear(); }

void FileDialogRecorder::Answer(std::optional<std::string> path) {
  platform::FileDialogResponder::Instance().QueueAnswer(std::move(path));
}

std::vector<platform::FileDialogRequest> FileDialogRecorder::Shown() const {
  return platform::FileDialogResponder::Instance().Shown();
}

// The qualified name is needed: inside this class plain StatusRecorder means the fixture, not the
// platform's recorder.
StatusRecorder::StatusRecorder() {
  platform::SetStatusService(nullptr);
  platform::StatusRecorder::Instance().Clear();
}

StatusRecorder::~StatusRecorder() { platform::StatusRecorder::Instance().Clear(); }

std::vector<platform::StatusEvent> StatusRecorder::Events() const {
  return platform::StatusRecorder::Instance().Events();
}

std::vector<platform::StatusEvent> StatusRecorder::Events(platform::StatusCall call) const {
  return platform::StatusRecorder::Instance().Events(call);
}

namespace {
// Beside the test's folder: "<folder>-working-copies".
std::filesystem::path JournalOf(const TempDir& temp) {
  // For folder "7" this gives the sibling "7-working-copies", which TempDir's destructor does not
  // remove; TearDown does.
  return temp.path().parent_path() / (temp.path().filename().string() + "-working-copies");
}
}  // namespace

// A fixture that overrides this must still call it, or the profile and journal are not redirected.
void VxTest::SetUp() {
  platform::ResetRunState();
  platform::SetProfileFile(m_temp / "profile.ini");
  // The journal of working files is the program's bookkeeping in the cache, never among the files a
  // test looks at in its folder.
  platform::SetWorkingCopyJournal(JournalOf(m_temp));
}

// Runs before the members are destroyed, so the profile is detached while its folder still exists.
void VxTest::TearDown() {
  platform::SetProfileFile({});
  platform::SetWorkingCopyJournal({});
  std::error_code ec;
  // The empty suffix removes the journal itself, ".lock" the file beside it. A file that was never
  // made is no error.
  for (const char* suffix : {"", ".lock"}) std::filesystem::remove(JournalOf(m_temp).string() + suffix, ec);
  platform::ResetRunState();
}

// `m_old` stays empty for an unset variable but holds "" for one set to nothing, so the destructor
// can restore either state. Objects for the same name must end in reverse order of creation.
ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
  if (const char* old = std::getenv(name)) m_old = old;
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (m_old)
    ::setenv(m_name.c_str(), m_old->c_str(), 1);
  else
    ::unsetenv(m_name.c_str());
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The parent folder must exist, as ofstream creates none. The stream closes on return, so a
// following read sees the bytes.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool HaveTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Standard output travels through a file in a TempDir that lives until the return, so it is read
// before the folder goes. `*output` is replaced, whatever the exit code.
int RunTool(const std::vector<std::string>& argv, std::string* output) {
  platform::RunOptions options;
  TempDir outDir;
  if (output)
    options.stdoutFile = (outDir.path() / "out.txt").string();
  else
    options.hideOutput = true;
  auto r = platform::RunProcess(argv, options);
  if (output) *output = ReadBytes(outDir.path() / "out.txt");
  return r.exitCode;
}

// Looks at the condition before the clock, so `done` is polled at least once and a condition that
// came true during a long `between` still counts.
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& between) {
  const auto limit = std::chrono::steady_clock::now() + kHangLimit;
  for (;;) {
    if (between) between();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace vxtest
