/*
 * Owns the program's one current sound device and remembers which ALSA devices the user chose for
 * recording and playback. InstallSoundDevice swaps the device held by CurrentDevice, and
 * SoundDevice hands out a plain pointer to it. The ALSA part lists devices from the PCM name hints
 * and keeps each direction's choice as a position, a name and a description in the profile.
 * StoreAlsaDevice writes that choice and StoredAlsaDevice reads it back, preferring the name,
 * since positions shift when the list changes.
 */
#include "devices/SoundIO.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>

#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"

namespace {

// A static inside the function is built on first use, so no other global's start-up order matters.
// Returning a reference lets InstallSoundDevice replace the owner itself.
std::unique_ptr<CSoundIO>& CurrentDevice() {
  static std::unique_ptr<CSoundIO> device;
  return device;
}

const char* TechnologyName(int technology) {
  switch (technology) {
    case kDriverPulse: return "PulseAudio";
    case kDriverJack: return "JACK";
    default: return "This sound system";
  }
}

std::string HintValue(void* hint, const char* id) {
  // ALSA allocates the returned string and leaves it to the caller to free, so it is copied first.
  // A missing hint comes back as an empty string.
  char* value = snd_device_name_get_hint(hint, id);
  if (!value) return {};
  std::string text = value;
  std::free(value);
  return text;
}

}  // namespace

// ---------------------------------------------------------------- null device

std::string CNullSoundIO::GetErrorText(std::string& text, int) {
  text = std::string(TechnologyName(m_nTechnology)) +
         " is not available in this version. Choose ALSA as the driver in the audio preferences.";
  return text;
}

int CNullSoundIO::Refuse() { return E_FAIL; }

// ---------------------------------------------------------------- the one device

CSoundIO* SoundDevice() { return CurrentDevice().get(); }

// Takes ownership; the returned pointer is valid until the next install. The old device is closed
// and deleted before the new one becomes current, so pointers taken earlier from SoundDevice must
// not be kept across this call. A null argument leaves no device installed.
CSoundIO* InstallSoundDevice(std::unique_ptr<CSoundIO> device) {
  std::unique_ptr<CSoundIO>& current = CurrentDevice();
  if (current) {
    current->Close();
    current.reset();
  }
  current = std::move(device);
  return current.get();
}

void ShutDownAudioDriver() {
  // The thread is stopped while the device is still installed, before it is closed and deleted.
  if (CSoundIO* device = SoundDevice()) device->StopThread();
  InstallSoundDevice(nullptr);
}

// ---------------------------------------------------------------- device lists

std::vector<SoundDeviceEntry> EnumerateAlsaDevices(SoundDirection direction) {
  std::vector<SoundDeviceEntry> list;
  void** hints = nullptr;
  // Card -1 asks for every card. On failure the list is simply empty.
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return list;
  const char* wanted = direction == SoundDirection::Playback ? "Output" : "Input";
  for (void** hint = hints; *hint; ++hint) {
    const std::string name = HintValue(*hint, "NAME");
    if (name.empty()) continue;
    const std::string io = HintValue(*hint, "IOID");
    // No IOID: the device works both ways.
    if (!io.empty() && io != wanted) continue;
    std::string description = HintValue(*hint, "DESC");
    for (char& c : description)
      if (c == '\n') c = ' ';
    // Only entries that pass the filters count towards a position, so changing the filters would
    // make stored numbers point at other devices.
    list.push_back({name, description.empty() ? name : description});
  }
  snd_device_name_free_hint(hints);
  return list;
}

// The id counts from 0, one less than a stored number. A negative id or one past the end falls
// back to "default".
std::string AlsaPcmNameForId(int deviceId, SoundDirection direction) {
  if (deviceId < 0) return "default";
  const std::vector<SoundDeviceEntry> list = EnumerateAlsaDevices(direction);
  if (static_cast<size_t>(deviceId) >= list.size()) return "default";
  return list[static_cast<size_t>(deviceId)].name;
}

// ---------------------------------------------------------------- the chosen ALSA devices

namespace {

// Where a direction's choice is kept: the position in the globals and the profile, the name and
// the description in the profile only.
struct AlsaChoiceKeys {
  // A pointer to member lets the same code read and write either direction's number in the
  // globals.
  int CVxGlobals::*position;
  const char* positionKey;
  const char* nameKey;
  const char* textKey;
};

const AlsaChoiceKeys& KeysOf(SoundDirection direction) {
  static const AlsaChoiceKeys capture{&CVxGlobals::MMERecDev, "MMERecDev", "AlsaRecDevName", "AlsaRecDevText"};
  static const AlsaChoiceKeys playback{&CVxGlobals::MMEPlayDev, "MMEPlayDev", "AlsaPlayDevName", "AlsaPlayDevText"};
  return direction == SoundDirection::Capture ? capture : playback;
}

}  // namespace

AlsaDeviceChoice StoredAlsaDevice(const CVxGlobals& globals, SoundDirection direction,
                                  const std::vector<SoundDeviceEntry>* devices) {
  const AlsaChoiceKeys& keys = KeysOf(direction);
  const int stored = globals.*keys.position;
  // Position 0 means the default device, returned as an empty name, whatever name the profile
  // still holds.
  if (stored <= 0) return {};
  AlsaDeviceChoice choice{platform::GetProfileString(settings::kMainSection, keys.nameKey),
                          platform::GetProfileString(settings::kMainSection, keys.textKey)};
  // The name is returned without looking it up in the list, so a device that has gone keeps its
  // name here and callers can test it with AlsaDeviceListed.
  if (!choice.name.empty()) {
    if (choice.description.empty()) choice.description = choice.name;
    return choice;
  }
  // A profile from before names were stored: the position, while the list still reaches it.
  const std::vector<SoundDeviceEntry> list = devices ? *devices : EnumerateAlsaDevices(direction);
  // Stored numbers start at 1: a stored 3 reads index 2. Past the end nothing is written and the
  // default is returned.
  const size_t position = static_cast<size_t>(stored - 1);
  if (position >= list.size()) return {};
  // Saving the name now makes later calls take the branch above, so the choice no longer depends
  // on list order.
  platform::WriteProfileString(settings::kMainSection, keys.nameKey, list[position].name);
  platform::WriteProfileString(settings::kMainSection, keys.textKey, list[position].description);
  return {list[position].name, list[position].description};
}

void StoreAlsaDevice(CVxGlobals& globals, SoundDirection direction, const SoundDeviceEntry* device, int position) {
  const AlsaChoiceKeys& keys = KeysOf(direction);
  // A real device is kept at 1 or higher, because StoredAlsaDevice would read 0 as the default and
  // ignore the name. A null device stores 0 and blanks both texts.
  globals.*keys.position = device ? std::max(1, position) : 0;
  platform::WriteProfileInt(settings::kMainSection, keys.positionKey, globals.*keys.position);
  platform::WriteProfileString(settings::kMainSection, keys.nameKey, device ? device->name : "");
  platform::WriteProfileString(settings::kMainSection, keys.textKey, device ? device->description : "");
}

std::string AlsaDeviceText(SoundDirection direction, const std::string& name) {
  if (name.empty()) return platform::LoadString(IDS_DEFAULT_RECORD_DEVICE);
  const AlsaChoiceKeys& keys = KeysOf(direction);
  // The saved description belongs only to the stored name and is read without listing devices, so
  // it also serves a device that has gone. Other names stand for themselves.
  if (platform::GetProfileString(settings::kMainSection, keys.nameKey) == name) {
    const std::string text = platform::GetProfileString(settings::kMainSection, keys.textKey);
    if (!text.empty()) return text;
  }
  return name;
}

bool AlsaDeviceListed(SoundDirection direction, const std::string& name) {
  // An empty name is the default device, which counts as listed without asking ALSA.
  if (name.empty()) return true;
  for (const SoundDeviceEntry& entry : EnumerateAlsaDevices(direction))
    if (entry.name == name) return true;
  return false;
}
