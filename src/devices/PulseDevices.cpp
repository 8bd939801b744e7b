/*
 * Lists a PulseAudio server's sinks and sources, finds stored device selections among them and
 * turns error codes into text. CPulseConnection owns a threaded main loop and its context; callers
 * hold the loop lock around their requests, and WaitFor releases it for moments so that callbacks
 * can run. A selection is stored as a hash of the device name, which cannot be turned back, so
 * lookups hash the names of a fresh list and compare. Each device found is also remembered in the
 * profile by name and description, so that its text can still be shown when it is gone.
 */
#include "devices/PulseDevices.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>
#include <uuid/uuid.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"

namespace {

// The namespace under which sink and source names are hashed. Changing it would lose every stored
// device selection.
constexpr uuid_t kDeviceNamespace = {0x6b, 0x1f, 0x3c, 0x52, 0x9e, 0x0d, 0x4a, 0x17,
                                     0xb8, 0x45, 0x2c, 0x7e, 0x61, 0xd3, 0x90, 0xa4};

// Wakes threads waiting on the loop. WaitFor does not depend on it, as it polls the state itself.
void ContextStateChanged(pa_context*, void* userdata) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

// Lives on the stack of EnumeratePulseDevices and is filled on the loop's thread; the loop lock
// guards `list` and `done` between the two.
struct ListRequest {
  pa_threaded_mainloop* loop;
  std::vector<SoundDeviceEntry>* list;
  bool done = false;
};

void Add(ListRequest* request, const char* name, const char* description) {
  // The name identifies the device, so an entry without one is skipped; a missing or empty
  // description is replaced by the name.
  if (name) request->list->push_back({name, description && *description ? description : name});
}

void Finish(ListRequest* request) {
  request->done = true;
  pa_threaded_mainloop_signal(request->loop, 0);
}

void SinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto* request = static_cast<ListRequest*>(userdata);
  // The closing call carries no device, so it is told apart first; it alone completes the request.
  if (eol) return Finish(request);
  if (info) Add(request, info->name, info->description);
}

// Sources are not filtered, so the monitor sources of sinks are listed along with real inputs.
void SourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* request = static_cast<ListRequest*>(userdata);
  if (eol) return Finish(request);
  if (info) Add(request, info->name, info->description);
}

}  // namespace

// A name-based SHA-1 UUID: the same name gives the same value in every run, without anything being
// stored. The direction is not part of the hash, so callers must search the list of the right
// direction.
settings::Guid PulseNameGuid(const std::string& name) {
  uuid_t out;
  uuid_generate_sha1(out, kDeviceNamespace, name.data(), name.size());
  settings::Guid guid{};
  for (size_t i = 0; i < guid.size(); ++i) guid[i] = out[i];
  return guid;
}

CPulseConnection::~CPulseConnection() { Disconnect(); }

namespace {

// The connection's thread feeds the server from the recording in memory: on a machine busy with
// other work it must still run within the stream's target latency, or the server plays silence
// into the sound. It asks for the lowest real-time priority, as audio programs do, which is above
// every ordinary process; where the system does not allow it (no real-time limit for the user) it
// runs as before.
void RaiseToRealTime(pa_mainloop_api*, void*) {
  // Must run on the loop's own thread, because it changes the calling thread; Connect therefore
  // hands it to the loop instead of calling it. The reset-on-fork flag keeps child processes from
  // inheriting the priority. The result is ignored, since a refusal leaves the thread as it was.
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR);
  pthread_setschedparam(pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &param);
}

}  // namespace

// Returns 0 or a negated PulseAudio error code, the form PulseErrorText expects. An existing
// connection is closed first, and a failed attempt leaves none behind.
int CPulseConnection::Connect(const std::string& clientName, int timeoutMs, std::string* error) {
  Disconnect();
  m_pLoop = pa_threaded_mainloop_new();
  if (!m_pLoop) {
    if (error) *error = pa_strerror(PA_ERR_INTERNAL);
    return -PA_ERR_INTERNAL;
  }
  // Taken before the loop starts, so its thread cannot dispatch callbacks until WaitFor lets go of
  // the lock.
  pa_threaded_mainloop_lock(m_pLoop);
  m_pContext = pa_context_new(pa_threaded_mainloop_get_api(m_pLoop), clientName.c_str());
  int code = 0;
  if (!m_pContext) {
    code = PA_ERR_INTERNAL;
  } else {
    pa_context_set_state_callback(m_pContext, ContextStateChanged, m_pLoop);
    // Without autospawn a missing server is reported as an error instead of being started.
    if (pa_context_connect(m_pContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      code = pa_context_errno(m_pContext);
    } else if (pa_threaded_mainloop_start(m_pLoop) < 0) {
      code = PA_ERR_INTERNAL;
    } else {
      pa_mainloop_api_once(pa_threaded_mainloop_get_api(m_pLoop), RaiseToRealTime, nullptr);
      pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
      const bool settled = WaitFor(
          [&] {
            state = pa_context_get_state(m_pContext);
            // A failed or terminated context ends the wait at once, so a refused connection does
            // not use up the whole timeout.
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
          },
          timeoutMs);
      if (!settled) {
        code = PA_ERR_TIMEOUT;
      } else if (state != PA_CONTEXT_READY) {
        code = pa_context_errno(m_pContext);
        // A code of 0 would pass for success below, so a context that failed without an error gets
        // one.
        if (code == 0) code = PA_ERR_CONNECTIONREFUSED;
      }
    }
  }
  // Released before Disconnect, because stopping the loop joins its thread, which may need this
  // lock to finish.
  pa_threaded_mainloop_unlock(m_pLoop);
  if (code != 0) {
    if (error) *error = pa_strerror(code);
    Disconnect();
    return -code;
  }
  return 0;
}

namespace {

std::mutex g_WaitPauseLock;
PulseWaitPause g_WaitPause;
// Lets WaitFor skip the mutex on every round while no pause function is set.
std::atomic<bool> g_bWaitPauseSet{false};

}  // namespace

void SetPulseWaitPauseForTests(PulseWaitPause pause) {
  std::lock_guard guard(g_WaitPauseLock);
  g_WaitPause = std::move(pause);
  g_bWaitPauseSet = static_cast<bool>(g_WaitPause);
}

// Call with the loop lock held once; it is held again on return, whatever the result. `done` runs
// under the lock and is tested before the deadline, so a timeout of 0 still tests it once. The
// lock is free during each 2 ms sleep, which is when the loop's thread can change what `done`
// looks at.
bool CPulseConnection::WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pa_threaded_mainloop_unlock(m_pLoop);
    if (g_bWaitPauseSet.load(std::memory_order_acquire)) {
      PulseWaitPause pause;
      {
        std::lock_guard guard(g_WaitPauseLock);
        // Copied so that the function runs without the mutex and may itself call
        // SetPulseWaitPauseForTests. It may have been cleared since the flag was read, hence the
        // test below.
        pause = g_WaitPause;
      }
      if (pause) pause(m_pContext);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pa_threaded_mainloop_lock(m_pLoop);
  }
  return true;
}

void CPulseConnection::Disconnect() {
  // Makes repeated calls harmless, as after a failed Connect followed by the destructor. The
  // caller must not hold the loop lock.
  if (!m_pLoop) return;
  // With the loop stopped no callback runs while the context goes away.
  pa_threaded_mainloop_stop(m_pLoop);
  if (m_pContext) {
    pa_context_disconnect(m_pContext);
    pa_context_unref(m_pContext);
    m_pContext = nullptr;
  }
  // Freed last, because the context works through this loop's API.
  pa_threaded_mainloop_free(m_pLoop);
  m_pLoop = nullptr;
}

std::vector<SoundDeviceEntry> EnumeratePulseDevices(SoundDirection direction, int timeoutMs) {
  std::vector<SoundDeviceEntry> list;
  CPulseConnection connection;
  // A failed connection gives an empty list, which LocatePulseDevice takes as no answer and not as
  // a missing device.
  if (connection.Connect("Vexor device list", timeoutMs, nullptr) != 0) return list;
  ListRequest request{connection.Loop(), &list};
  pa_threaded_mainloop_lock(connection.Loop());
  pa_operation* op = direction == SoundDirection::Playback
                         ? pa_context_get_sink_info_list(connection.Context(), SinkInfo, &request)
                         : pa_context_get_source_info_list(connection.Context(), SourceInfo, &request);
  if (op) {
    // The operation's state is watched too: if the connection breaks, the closing callback may not
    // come, and the wait would otherwise last the full timeout.
    connection.WaitFor([&] { return request.done || pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeoutMs);
    // `request` goes out of scope before `connection`, while the loop still runs. Cancelling under
    // the lock keeps a late callback from writing into it.
    if (!request.done) pa_operation_cancel(op);
    pa_operation_unref(op);
  }
  pa_threaded_mainloop_unlock(connection.Loop());
  // A list cut short is incomplete: none is better than a wrong device order.
  if (!request.done) list.clear();
  return list;
}

std::string PulseNameForGuid(const settings::Guid& guid, SoundDirection direction) {
  if (guid == settings::Guid{}) return {};
  // Opens a connection of its own on each call. An empty result means either no match or no answer
  // from the server.
  for (const SoundDeviceEntry& entry : EnumeratePulseDevices(direction))
    if (PulseNameGuid(entry.name) == guid) return entry.name;
  return {};
}

namespace {

// The profile values that remember the stored device of each direction: name, description.
std::pair<const char*, const char*> RememberedKeys(SoundDirection direction) {
  // Separate keys for each direction, so remembering a recording source does not replace the
  // playback sink.
  return direction == SoundDirection::Capture ? std::pair{"PulseRecSourceName", "PulseRecSourceText"}
                                              : std::pair{"PulsePlaySinkName", "PulsePlaySinkText"};
}

}  // namespace

void RememberPulseDevice(SoundDirection direction, const SoundDeviceEntry& device) {
  if (device.name.empty()) return;
  const auto [nameKey, textKey] = RememberedKeys(direction);
  // LocatePulseDevice comes here on each match, so the profile is written only when the name or
  // description has changed.
  if (platform::GetProfileString(settings::kMainSection, nameKey) == device.name &&
      platform::GetProfileString(settings::kMainSection, textKey) == device.description)
    return;
  platform::WriteProfileString(settings::kMainSection, nameKey, device.name);
  platform::WriteProfileString(settings::kMainSection, textKey, device.description);
}

std::optional<SoundDeviceEntry> RememberedPulseDevice(SoundDirection direction, const settings::Guid& guid) {
  const auto [nameKey, textKey] = RememberedKeys(direction);
  SoundDeviceEntry entry{platform::GetProfileString(settings::kMainSection, nameKey),
                         platform::GetProfileString(settings::kMainSection, textKey)};
  // Only one device per direction is remembered; hashing its name again makes sure that it is the
  // one asked for and not an earlier selection.
  if (entry.name.empty() || PulseNameGuid(entry.name) != guid) return std::nullopt;
  if (entry.description.empty()) entry.description = entry.name;
  return entry;
}

// Besides searching, a match refreshes the remembered name and description. `index` is written
// only for Listed, so callers must check the state before using it.
PulseSourceState LocatePulseDevice(SoundDirection direction, const settings::Guid& guid,
                                   const std::vector<SoundDeviceEntry>& devices, size_t* index) {
  for (size_t i = 0; i < devices.size(); ++i) {
    if (PulseNameGuid(devices[i].name) != guid) continue;
    if (index) *index = i;
    RememberPulseDevice(direction, devices[i]);
    return PulseSourceState::Listed;
  }
  // An empty list says nothing about the device: the server did not answer.
  return devices.empty() ? PulseSourceState::Unknown : PulseSourceState::Gone;
}

PulseSourceState FindPulseSource(const settings::Guid& guid, SoundDeviceEntry* source) {
  const std::vector<SoundDeviceEntry> sources = EnumeratePulseDevices(SoundDirection::Capture);
  size_t index = 0;
  const PulseSourceState state = LocatePulseDevice(SoundDirection::Capture, guid, sources, &index);
  // `source` is left untouched unless the device is listed.
  if (state == PulseSourceState::Listed && source) *source = sources[index];
  return state;
}

std::string PulseDeviceText(SoundDirection direction, const settings::Guid& guid) {
  if (const auto remembered = RememberedPulseDevice(direction, guid)) return remembered->description;
  uuid_t bytes;
  for (size_t i = 0; i < guid.size(); ++i) bytes[i] = guid[i];
  // The text form takes 36 characters and a terminating zero, so 40 bytes are enough.
  char text[40];
  uuid_unparse_lower(bytes, text);
  return text;
}

std::optional<std::string> GonePulseDeviceEntry(SoundDirection direction, const settings::Guid& stored,
                                                const std::vector<SoundDeviceEntry>& devices) {
  // Only a list with devices in it can show that the stored one is gone; when the server did not
  // answer, no entry is made.
  if (stored == settings::Guid{} || LocatePulseDevice(direction, stored, devices) != PulseSourceState::Gone)
    return std::nullopt;
  return platform::FormatString1(kRecordSourceAbsentEntry, PulseDeviceText(direction, stored));
}

std::string PulseErrorText(int code) {
  unsigned row = IDS_PULSE_ERR_UNKNOWN;
  if (code == 0) {
    row = IDS_PULSE_ERR_NONE;
  } else if (code == E_FAIL) {
    row = IDS_PULSE_ERR_FAIL;
  } else {
    // Example: a Connect that times out returns -PA_ERR_TIMEOUT, and negating it again selects the
    // general failure row. Codes without a case, positive ones included, keep the unknown row set
    // at the top.
    switch (-code) {
      case PA_ERR_NOTSUPPORTED:
      case PA_ERR_NOTIMPLEMENTED: row = IDS_PULSE_ERR_NOTIMPL; break;
      case PA_ERR_NOEXTENSION: row = IDS_PULSE_ERR_NOINTERFACE; break;
      case PA_ERR_UNKNOWN:
      case PA_ERR_INTERNAL:
      case PA_ERR_PROTOCOL:
      case PA_ERR_TIMEOUT:
      case PA_ERR_IO: row = IDS_PULSE_ERR_FAIL; break;
      case PA_ERR_TOOLARGE: row = IDS_PULSE_ERR_OUTOFMEMORY; break;
      case PA_ERR_INVALID: row = IDS_PULSE_ERR_INVALIDARG; break;
      case PA_ERR_BUSY: row = IDS_PULSE_ERR_ALLOCATED; break;
      case PA_ERR_BADSTATE:
      case PA_ERR_FORKED: row = IDS_PULSE_ERR_INVALIDCALL; break;
      case PA_ERR_ACCESS:
      case PA_ERR_AUTHKEY: row = IDS_PULSE_ERR_PRIOLEVELNEEDED; break;
      case PA_ERR_NOENTITY:
      case PA_ERR_CONNECTIONREFUSED:
      case PA_ERR_CONNECTIONTERMINATED:
      case PA_ERR_KILLED:
      case PA_ERR_INVALIDSERVER: row = IDS_PULSE_ERR_NODRIVER; break;
      case PA_ERR_EXIST: row = IDS_PULSE_ERR_ALREADYINITIALIZED; break;
      case PA_ERR_MODINITFAILED: row = IDS_PULSE_ERR_UNINITIALIZED; break;
      default: break;
    }
  }
  return platform::LoadString(IDS_PULSE_ERROR_PREFIX) + platform::LoadString(row);
}
