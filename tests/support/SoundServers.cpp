/*
 * Gives tests sound servers and an ALSA configuration of their own, with helpers for sample data.
 * Each server runs as a forked child in a temporary folder; Start returns once a client program
 * has reached it, and Stop, which the destructor also calls, ends the child before removing the
 * folder. For PulseAudio, Halt and Resume end and relaunch the server in the same folder. A
 * positive m_Pid marks a child still to be reaped, and a non-empty m_Dir a folder still to be
 * removed.
 */
#include "support/SoundServers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "devices/SoundIO.h"
#include "wave/WaveBuffer.h"

namespace vxtest {

void QueueSawtoothStreamBlock(CSoundIO& device, CWaveBuffer& stream) {
  // A ramp that repeats every 200 samples, from -100 * 25600 = -2560000 up to 99 * 25600 =
  // 2534400.
  for (int i = 0; i < 8192; ++i) stream.m_pDataStart[i] = (i % 200 - 100) * 25600;
  stream.m_pEndPtr = stream.m_pDataStart + 8192;
  const auto start = std::chrono::steady_clock::now();
  // A negative result means the block was not taken; it is offered again every 5 ms for up to 5 s,
  // after which the function returns without reporting the failure.
  while (device.QueuePlayBlock(&stream, false) < 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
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

// Ends a child started here: SIGTERM, SIGKILL after 2 s.
void EndChild(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    // Reaping the child here also keeps it from staying behind as a zombie. Until it is reaped its
    // pid cannot be reused, so the later SIGKILL cannot hit another process.
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}
// True once the server answers `pactl info` on its socket.
bool Answers(const std::string& address) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("PULSE_SERVER", address.c_str(), 1);
    Redirect(1, "/dev/null");
    Redirect(2, "/dev/null");
    execl("/usr/bin/pactl", "pactl", "info", static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit leaves the forked copy without running the test
    // process's exit handlers, and the non-zero status reads as no answer.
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
  // mkdtemp writes the folder's name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/vx-pulse-XXXXXX";
  if (!mkdtemp(pattern)) {
    if (reason) *reason = "cannot make a temporary folder";
    return false;
  }
  m_Dir = pattern;
  if (Launch(reason)) return true;
  Stop();
  return false;
}

bool PrivatePulseServer::Launch(std::string* reason) {
  const std::string socketArg = "module-native-protocol-unix socket=" + (m_Dir / "native").string();
  const std::string runtime = (m_Dir / "runtime").string();
  const std::string log = (m_Dir / "server.log").string();
  std::filesystem::create_directories(runtime);
  m_Pid = fork();
  if (m_Pid == 0) {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", m_Dir.c_str(), 1);
    // The test process may have PULSE_SERVER set, for instance by UseFromThisProcess before a
    // Resume; the new server must not inherit it.
    unsetenv("PULSE_SERVER");
    Redirect(1, "/dev/null");
    Redirect(2, log.c_str());
    // With -n the default startup script is skipped, so the sink and the socket named here are
    // what gets loaded. Staying in the foreground keeps m_Pid the server's own pid, and the idle
    // time of -1 keeps it running without clients.
    std::vector<const char*> args = {"pulseaudio",        "-n",   "--daemonize=no",   "--exit-idle-time=-1",
                                     "--use-pid-file=no", "-L",   "module-null-sink", "-L",
                                     socketArg.c_str(),   nullptr};
    execv(kPulseProgram, const_cast<char* const*>(args.data()));
    _exit(127);
  }
  if (m_Pid < 0) {
    if (reason) *reason = "cannot start pulseaudio";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    // The socket file can appear before the server serves it, so a client has to get through as
    // well; checking the file first spares starting pactl in vain.
    if (std::filesystem::exists(m_Dir / "native") && Answers(Address())) return true;
    int status = 0;
    if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
      // The child has ended and been reaped, so its pid must not be signalled any more.
      m_Pid = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (reason) *reason = "pulseaudio did not come up: " + log;
  return false;
}

// Ends the server but keeps m_Dir, so that Resume can launch it again on the same socket path. The
// old socket file is removed so that Launch does not take it for the new server's.
void PrivatePulseServer::Halt() {
  if (m_Pid <= 0) return;
  EndChild(m_Pid);
  m_Pid = -1;
  std::error_code ec;
  std::filesystem::remove(m_Dir / "native", ec);
}

void PrivatePulseServer::Freeze(bool frozen) const {
  // A stopped process keeps its pid and socket but handles nothing. SIGTERM stays pending on it as
  // well, so ending a frozen server takes the 2 s until SIGKILL.
  if (m_Pid > 0) kill(m_Pid, frozen ? SIGSTOP : SIGCONT);
}

bool PrivatePulseServer::Resume(std::string* reason) {
  if (m_Pid > 0) return true;
  if (m_Dir.empty()) {
    if (reason) *reason = "the server was never started";
    return false;
  }
  return Launch(reason);
}

void PrivatePulseServer::UseFromThisProcess() const { setenv("PULSE_SERVER", Address().c_str(), 1); }

// May be called repeatedly, as each part is reset once released. With m_Dir cleared, Resume
// refuses and only Start can bring a server up again.
void PrivatePulseServer::Stop() {
  if (m_Pid > 0) {
    EndChild(m_Pid);
    m_Pid = -1;
  }
  if (!m_Dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_Dir, ec);
    m_Dir.clear();
  }
}

// ---------------------------------------------------------------- JACK

namespace {
constexpr const char* kJackProgram = "/usr/bin/jackd";
constexpr const char* kJackWait = "/usr/bin/jack_wait";

}  // namespace

bool PrivateJackServer::Installed() { return access(kJackProgram, X_OK) == 0 && access(kJackWait, X_OK) == 0; }

PrivateJackServer::~PrivateJackServer() { Stop(); }

bool PrivateJackServer::Start(int rate, int period, std::string* reason) {
  if (!Installed()) {
    if (reason) *reason = "jackd is not installed";
    return false;
  }
  // JACK servers started side by side trip over each other's client registration: tests that
  // run in parallel processes take turns.
  m_LockFd = open("/tmp/vx-jack-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // Blocks until another holder lets go, and the turn is then kept until Stop. O_CLOEXEC matters
  // here: a flock belongs to the open file that forked children share, so jackd would otherwise
  // hold the turn too.
  if (m_LockFd >= 0) flock(m_LockFd, LOCK_EX);
  char pattern[] = "/tmp/vx-jack-XXXXXX";
  if (!mkdtemp(pattern)) {
    if (reason) *reason = "cannot make a temporary folder";
    return false;
  }
  m_Dir = pattern;
  // Skips the 8 characters of "vx-jack-" to give each server a name of its own: vx-jack-Ab12Cd
  // becomes vxAb12Cd.
  m_Name = "vx" + m_Dir.filename().string().substr(8);
  const std::string log = (m_Dir / "server.log").string();
  const std::string rateArg = std::to_string(rate);
  const std::string periodArg = std::to_string(period);
  m_Pid = fork();
  if (m_Pid == 0) {
    setenv("HOME", m_Dir.c_str(), 1);
    Redirect(1, log.c_str());
    Redirect(2, log.c_str());
    std::vector<const char*> args = {"jackd",         "-n", m_Name.c_str(),    "--no-realtime", "-d", "dummy", "-r",
                                     rateArg.c_str(), "-p", periodArg.c_str(), nullptr};
    execv(kJackProgram, const_cast<char* const*>(args.data()));
    _exit(127);
  }
  if (m_Pid < 0) {
    if (reason) *reason = "cannot start jackd";
    return false;
  }
  pid_t waiter = fork();
  if (waiter == 0) {
    Redirect(1, "/dev/null");
    Redirect(2, "/dev/null");
    execl(kJackWait, "jack_wait", "-s", m_Name.c_str(), "-w", "-t", "5", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waiter > 0) waitpid(waiter, &status, 0);
  // Besides jack_wait's success, jackd itself must still be running: waitpid with WNOHANG gives 0
  // only for a child that has not ended.
  if (waiter > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && waitpid(m_Pid, &status, WNOHANG) == 0) return true;
  if (reason) *reason = "jackd did not come up: " + log;
  Stop();
  return false;
}

void PrivateJackServer::Stop() {
  if (m_Pid > 0) {
    EndChild(m_Pid);
    m_Pid = -1;
  }
  if (!m_Dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_Dir, ec);
    m_Dir.clear();
  }
  // The turn is given up last, once the server is gone, so the next process does not start its own
  // beside it.
  if (m_LockFd >= 0) {
    close(m_LockFd);  // releases the turn
    m_LockFd = -1;
  }
}

std::string WavDataChunk(const std::string& file) {
  // The chunks begin after the 12 bytes of "RIFF", the size and "WAVE".
  size_t at = 12;
  while (at + 8 <= file.size()) {
    uint32_t size = 0;
    std::memcpy(&size, file.data() + at + 4, 4);
    // substr stops at the end of the file, so a size larger than what is there yields the bytes
    // present.
    if (file.compare(at, 4, "data") == 0) return file.substr(at + 8, size);
    // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return {};
}

std::vector<int16_t> Pcm16Samples(const std::string& bytes) {
  // An odd last byte is dropped: 5 bytes give 2 samples.
  std::vector<int16_t> v(bytes.size() / 2);
  std::memcpy(v.data(), bytes.data(), v.size() * 2);
  return v;
}

// ---------------------------------------------------------------- ALSA configuration

namespace {

constexpr const char* kSystemAlsaConf = "/usr/share/alsa/alsa.conf";

}  // namespace

PrivateAlsaConfig::PrivateAlsaConfig(const std::filesystem::path& folder) : m_File(folder / "asound.conf") {
  if (const char* value = std::getenv("ALSA_CONFIG_PATH")) {
    m_bHadValue = true;
    m_Saved = value;
  }
  // The file is created empty before the variable names it, so the path leads to a file from the
  // start. The system configuration comes first in the list, and the definitions written later add
  // to it.
  Write("");
  setenv("ALSA_CONFIG_PATH", (std::string(kSystemAlsaConf) + ":" + m_File.string()).c_str(), 1);
}

PrivateAlsaConfig::~PrivateAlsaConfig() {
  if (m_bHadValue) {
    setenv("ALSA_CONFIG_PATH", m_Saved.c_str(), 1);
  } else {
    unsetenv("ALSA_CONFIG_PATH");
  }
}

bool PrivateAlsaConfig::Available() { return std::filesystem::exists(kSystemAlsaConf); }

void PrivateAlsaConfig::Write(const std::string& definitions) {
  const std::filesystem::path next = m_File.string() + ".new";
  {
    std::FILE* f = std::fopen(next.c_str(), "w");
    if (!f) return;
    std::fputs(definitions.c_str(), f);
    std::fclose(f);
  }
  std::error_code ec;
  // The rename replaces the file in one step, so a reader finds either the old definitions or the
  // new ones, not a half-written file.
  std::filesystem::rename(next, m_File, ec);
}

std::string PrivateAlsaConfig::PulsePcm(const std::string& name, const std::string& description,
                                        const std::string& source) {
  // The hint block is what makes ALSA list the device by name, with the description shown beside
  // it.
  return "pcm." + name + " {\n  type pulse\n  device \"" + source + "\"\n  hint {\n    show on\n    description \"" +
         description + "\"\n  }\n}\n";
}

}  // namespace vxtest
