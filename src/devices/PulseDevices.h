#pragma once
// PulseAudio sinks and sources as the sound-device selectors know them: a device is stored as a
// 16-byte GUID, the name-based UUID (version 5) of its sink or source name under the program's own
// namespace, so a stored device is found again by listing the server's devices and hashing their
// names. All zero means the server's default device.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/SoundIO.h"
#include "settings/VxGlobals.h"

struct pa_threaded_mainloop;
struct pa_context;

// The GUID of a sink or source name.
settings::Guid PulseNameGuid(const std::string& name);

// A connection to the PulseAudio server (PULSE_SERVER and the client configuration choose it) on a
// threaded main loop of its own. Callbacks run on the loop's thread; callers lock the loop around
// every other use of the context.
class CPulseConnection {
 public:
  CPulseConnection() = default;
  ~CPulseConnection();
  CPulseConnection(const CPulseConnection&) = delete;
  CPulseConnection& operator=(const CPulseConnection&) = delete;

  // Connects without starting a server; waits at most `timeoutMs`. 0 on success; on failure the
  // negated PulseAudio error code, with the server's reason in `error`.
  int Connect(const std::string& clientName, int timeoutMs, std::string* error);
  void Disconnect();
  bool Connected() const { return m_pContext != nullptr; }
  pa_threaded_mainloop* Loop() const { return m_pLoop; }
  pa_context* Context() const { return m_pContext; }
  // With the loop locked: lets the loop run until `done` answers true or `timeoutMs` passed (the
  // loop's own wait has no time limit). True when done.
  bool WaitFor(const std::function<bool()>& done, int timeoutMs);

 private:
  pa_threaded_mainloop* m_pLoop = nullptr;
  pa_context* m_pContext = nullptr;
};

// Tests stand in for a machine that leaves a waiting thread without time: called in each turn of
// CPulseConnection::WaitFor with the connection's context, while the loop runs unlocked and its
// callbacks go on. An empty function removes it.
using PulseWaitPause = std::function<void(pa_context*)>;
void SetPulseWaitPauseForTests(PulseWaitPause pause);

// The sinks (playback) or sources (capture) of the server, in its order: name and description.
// Empty when no server answers within `timeoutMs`.
std::vector<SoundDeviceEntry> EnumeratePulseDevices(SoundDirection direction, int timeoutMs = 2000);
// The sink or source name a stored GUID stands for: empty (the default device) for all zero or a
// GUID no device of the server has.
std::string PulseNameForGuid(const settings::Guid& guid, SoundDirection direction);

// The sink or source the stored GUID of a direction stands for is remembered by name and
// description whenever it is seen, so that a device that has gone can still be named: a GUID
// cannot be turned back into a name.
void RememberPulseDevice(SoundDirection direction, const SoundDeviceEntry& device);
// The remembered device of `guid`, or nullopt when none was remembered for it.
std::optional<SoundDeviceEntry> RememberedPulseDevice(SoundDirection direction, const settings::Guid& guid);
// The same for the capture source.
inline void RememberPulseSource(const SoundDeviceEntry& source) { RememberPulseDevice(SoundDirection::Capture, source); }
inline std::optional<SoundDeviceEntry> RememberedPulseSource(const settings::Guid& guid) {
  return RememberedPulseDevice(SoundDirection::Capture, guid);
}

// Where the device a stored GUID stands for is: listed by the server (with its name and
// description), not listed (gone), or unknown because the server gave no list.
enum class PulseSourceState { Listed, Gone, Unknown };
// Looks the stored device up in the server's list `devices` of that direction (remembering it when
// listed); `index` gets its place in the list.
PulseSourceState LocatePulseDevice(SoundDirection direction, const settings::Guid& guid,
                                   const std::vector<SoundDeviceEntry>& devices, size_t* index = nullptr);
PulseSourceState FindPulseSource(const settings::Guid& guid, SoundDeviceEntry* source);
// The words naming a stored device to the user: its description (remembered when it has gone), or
// the GUID's text when it was never seen.
std::string PulseDeviceText(SoundDirection direction, const settings::Guid& guid);
inline std::string PulseSourceText(const settings::Guid& guid) {
  return PulseDeviceText(SoundDirection::Capture, guid);
}

// The entry a device list shows for the stored device of a direction when it has gone:
// "<its words> (not available)", so that the list never puts another device in its place; nullopt
// when nothing is stored (the default device), the device is listed, or the server gave no list.
std::optional<std::string> GonePulseDeviceEntry(SoundDirection direction, const settings::Guid& stored,
                                                const std::vector<SoundDeviceEntry>& devices);

// The text shown for a result of the PulseAudio device: "PulseAudio Error: " and the row of the
// error table that the code falls in. Codes are 0, E_FAIL, or a PulseAudio error code negated.
std::string PulseErrorText(int code);
