#include "support/SoundServers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

namespace vxtest {
namespace {

constexpr const char* kPulseProgram = "/usr/bin/pulseaudio";

// In a forked child: a standard stream goes to a file.
void Redirect(int stream, const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    dup2(fd, stream);
    close(fd);
  }
}

// True once the server answers `pactl info` on its socket.
bool Answers(const std::string& address) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("PULSE_SERVER", address.c_str(), 1);
    Redirect(1, "/dev/null");
    Redirect(2, "/dev/null");
    execl("/usr/bin/pactl", "pactl", "info", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool PrivatePulseServer::Installed() { return access(kPulseProgram, X_OK) == 0; }

PrivatePulseServer::~PrivatePulseServer() { Stop(); }

bool PrivatePulseServer::Start(std::string* reason) {
  if (!Installed()) {
    if (reason) *reason = "pulseaudio is not installed";
    return false;
  }
  char pattern[] = "/tmp/vx-pulse-XXXXXX";
  if (!mkdtemp(pattern)) {
    if (reason) *reason = "cannot make a temporary folder";
    return false;
  }
  m_Dir = pattern;
  const std::string socketArg = "module-native-protocol-unix socket=" + (m_Dir / "native").string();
  const std::string runtime = (m_Dir / "runtime").string();
  const std::string log = (m_Dir / "server.log").string();
  std::filesystem::create_directories(runtime);
  m_Pid = fork();
  if (m_Pid == 0) {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", m_Dir.c_str(), 1);
    unsetenv("PULSE_SERVER");
    Redirect(1, "/dev/null");
    Redirect(2, log.c_str());
    std::vector<const char*> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                     "-L", "module-null-sink", "-L", socketArg.c_str(), nullptr};
    execv(kPulseProgram, const_cast<char* const*>(args.data()));
    _exit(127);
  }
  if (m_Pid < 0) {
    if (reason) *reason = "cannot start pulseaudio";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(m_Dir / "native") && Answers(Address())) return true;
    int status = 0;
    if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
      m_Pid = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (reason) *reason = "pulseaudio did not come up: " + log;
  Stop();
  return false;
}

void PrivatePulseServer::UseFromThisProcess() const { setenv("PULSE_SERVER", Address().c_str(), 1); }

void PrivatePulseServer::Stop() {
  if (m_Pid > 0) {
    kill(m_Pid, SIGTERM);
    int status = 0;
    // A server that has not left within 2 s is ended for good.
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
      gone = waitpid(m_Pid, &status, WNOHANG) == m_Pid;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!gone) {
      kill(m_Pid, SIGKILL);
      waitpid(m_Pid, &status, 0);
    }
    m_Pid = -1;
  }
  if (!m_Dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_Dir, ec);
    m_Dir.clear();
  }
}

}  // namespace vxtest
