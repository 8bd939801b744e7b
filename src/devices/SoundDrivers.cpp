#include "devices/SoundDrivers.h"

#include "devices/AlsaSound.h"
#include "devices/JackSound.h"
#include "devices/PulseDevices.h"
#include "devices/PulseSound.h"

std::unique_ptr<CSoundIO> CreateSoundDevice(int technology) {
  if (technology == kDriverAlsa) return std::make_unique<CMMEAudio>();
  if (technology == kDriverPulse) return std::make_unique<CDirectSound>();
  if (technology == kDriverJack) return std::make_unique<CAsioSound>();
  return std::make_unique<CNullSoundIO>(technology);
}

CSoundIO* StartAudioDriver(int technology, const CVxGlobals& globals) {
  // The old device goes before the new one exists: two devices never hold the hardware at once.
  InstallSoundDevice(nullptr);
  CSoundIO* device = InstallSoundDevice(CreateSoundDevice(technology));
  switch (technology) {
    case kDriverAlsa:
      // Both devices go by their names: one that has gone is refused by name, never replaced.
      device->SetRecordDeviceId(globals.MMERecDev - 1);
      device->SetRecordDeviceName(StoredAlsaDevice(globals, SoundDirection::Capture).name);
      device->SetPlayDeviceId(globals.MMEPlayDev - 1);
      device->SetPlayDeviceName(StoredAlsaDevice(globals, SoundDirection::Playback).name);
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

std::vector<SoundDeviceEntry> EnumerateSoundDevices(int technology, SoundDirection direction) {
  if (technology == kDriverPulse) return EnumeratePulseDevices(direction);
  if (technology == kDriverJack) return EnumerateJackServers({GetGlobals().ASIOPlayDev, GetGlobals().ASIORecDev});
  if (technology == kDriverAlsa) return EnumerateAlsaDevices(direction);
  return {};
}
