#pragma once
// Private sound servers for device tests: started as ordinary child processes inside a temporary
// folder of their own, stopped by the process id the helper started (never by name).
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class CSoundIO;
class CWaveBuffer;

namespace vxtest {

// Fills the stream buffer with one block of a 16-bit sawtooth (8192 words) and queues it on the
// device, retrying while the device's queue is full, for at most 5 s.
void QueueSawtoothStreamBlock(CSoundIO& device, CWaveBuffer& stream);

// The bytes of a WAV file's data chunk ("" when it has none).
std::string WavDataChunk(const std::string& file);
// 16-bit little-endian samples of raw bytes.
std::vector<int16_t> Pcm16Samples(const std::string& bytes);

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
  // The server goes away (its process ends) and comes back at the same address, as a user's sound
  // server that is restarted: its clients lose their connections and must connect again.
  void Halt();
  // The server's process is stopped (SIGSTOP) or let go on (SIGCONT), as a server the machine gives
  // no time to: its clients keep their connections, its sinks fall behind their clocks.
  void Freeze(bool frozen) const;
  bool Resume(std::string* reason);
  static bool Installed();

 private:
  // Starts the server process in m_Dir and waits for it to answer.
  bool Launch(std::string* reason);

  std::filesystem::path m_Dir;
  pid_t m_Pid = -1;
};

// A JACK server of its own: jackd with the dummy driver under a unique server name, without
// real-time rights, its files in a temporary folder.
class PrivateJackServer {
 public:
  PrivateJackServer() = default;
  ~PrivateJackServer();
  PrivateJackServer(const PrivateJackServer&) = delete;
  PrivateJackServer& operator=(const PrivateJackServer&) = delete;

  // False with "jackd is not installed" when the program is absent (the caller skips); false with
  // the reason when it is present but does not answer within 5 s (the caller fails).
  bool Start(int rate, int period, std::string* reason);
  const std::string& Name() const { return m_Name; }
  void Stop();
  static bool Installed();

 private:
  std::filesystem::path m_Dir;
  std::string m_Name;
  pid_t m_Pid = -1;
  int m_LockFd = -1;
};

// A private ALSA configuration for this process while it lives (ALSA_CONFIG_PATH): the system's
// alsa.conf and then PCM definitions the test writes, so devices can be listed and taken away
// again without hardware.
class PrivateAlsaConfig {
 public:
  explicit PrivateAlsaConfig(const std::filesystem::path& folder);
  ~PrivateAlsaConfig();
  PrivateAlsaConfig(const PrivateAlsaConfig&) = delete;
  PrivateAlsaConfig& operator=(const PrivateAlsaConfig&) = delete;

  // False when the system's alsa.conf is missing (the caller skips).
  static bool Available();
  // Replaces the definitions. A new file takes the old one's place: ALSA notices a changed file by
  // its inode and modification second, and a rewrite within the same second would go unseen.
  void Write(const std::string& definitions);
  // A PCM definition ALSA lists under `name` with `description`: PulseAudio's `source` through
  // ALSA's pulse plugin (a capture device that fails when its server goes).
  static std::string PulsePcm(const std::string& name, const std::string& description, const std::string& source);

 private:
  std::filesystem::path m_File;
  std::string m_Saved;
  bool m_bHadValue = false;
};

}  // namespace vxtest
