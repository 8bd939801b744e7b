#pragma once
// Private sound servers for device tests: started as ordinary child processes inside a temporary
// folder of their own, stopped by the process id the helper started (never by name).
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vxtest {

class PrivatePulseServer {
 public:
  PrivatePulseServer() = default;
  ~PrivatePulseServer();
  PrivatePulseServer(const PrivatePulseServer&) = delete;
  PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

  // False with "pulseaudio is not installed" when the program is absent (the caller skips); false
  // with the reason when it is present but does not answer within 5 s (the caller fails).
  bool Start(std::string* reason);
  // Points this process's PulseAudio clients at the server (PULSE_SERVER).
  void UseFromThisProcess() const;
  std::string Address() const { return "unix:" + (m_Dir / "native").string(); }
  void Stop();
  static bool Installed();

 private:
  std::filesystem::path m_Dir;
  pid_t m_Pid = -1;
};

}  // namespace vxtest
