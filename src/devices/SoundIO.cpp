#include "devices/SoundIO.h"

#include <alsa/asoundlib.h>

#include <cstring>

#include "devices/AsioSound.h"
#include "devices/DirectSound.h"
#include "devices/MMEAudio.h"
#include "devices/PulseDevices.h"

namespace {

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

std::unique_ptr<CSoundIO> CreateSoundDevice(int technology) {
  if (technology == kDriverAlsa) return std::make_unique<CMMEAudio>();
  if (technology == kDriverPulse) return std::make_unique<CDirectSound>();
  if (technology == kDriverJack) return std::make_unique<CAsioSound>();
  return std::make_unique<CNullSoundIO>(technology);
}

CSoundIO* InstallSoundDevice(std::unique_ptr<CSoundIO> device) {
  std::unique_ptr<CSoundIO>& current = CurrentDevice();
  if (current) {
    current->Close();
    current.reset();
  }
  current = std::move(device);
  return current.get();
}

CSoundIO* StartAudioDriver(int technology, const CVxGlobals& globals) {
  // The old device goes before the new one exists: two devices never hold the hardware at once.
  InstallSoundDevice(nullptr);
  CSoundIO* device = InstallSoundDevice(CreateSoundDevice(technology));
  switch (technology) {
    case kDriverAlsa:
      device->SetRecordDeviceId(globals.MMERecDev - 1);
      device->SetPlayDeviceId(globals.MMEPlayDev - 1);
      break;
    case kDriverPulse: {
      // A stored device that is no longer listed means the default one.
      const settings::Guid zero{};
      device->SetRecordDeviceGuid(globals.GuidDevIn == zero ? nullptr : &globals.GuidDevIn);
      device->SetPlayDeviceGuid(globals.GuidDevOut == zero ? nullptr : &globals.GuidDevOut);
      device->SetReinitOnPlay(globals.ReInitOnPlay != 0);
      break;
    }
    case kDriverJack:
      device->SetPlayDeviceName(globals.ASIOPlayDev);
      device->SetRecordDeviceName(globals.ASIORecDev);
      break;
    default: break;
  }
  return device;
}

void ShutDownAudioDriver() {
  if (CSoundIO* device = SoundDevice()) device->StopThread();
  InstallSoundDevice(nullptr);
}

// ---------------------------------------------------------------- device lists

std::vector<SoundDeviceEntry> EnumerateSoundDevices(int technology, SoundDirection direction) {
  if (technology == kDriverPulse) return EnumeratePulseDevices(direction);
  if (technology == kDriverJack) return EnumerateJackServers({GetGlobals().ASIOPlayDev, GetGlobals().ASIORecDev});
  std::vector<SoundDeviceEntry> list;
  if (technology != kDriverAlsa) return list;
  void** hints = nullptr;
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
    list.push_back({name, description.empty() ? name : description});
  }
  snd_device_name_free_hint(hints);
  return list;
}

std::string AlsaPcmNameForId(int deviceId, SoundDirection direction) {
  if (deviceId < 0) return "default";
  const std::vector<SoundDeviceEntry> list = EnumerateSoundDevices(kDriverAlsa, direction);
  if (static_cast<size_t>(deviceId) >= list.size()) return "default";
  return list[static_cast<size_t>(deviceId)].name;
}
