#pragma once
// The sound drivers of the program (ALSA, PulseAudio, JACK): making the device of a technology and
// listing its devices. Kept apart from CSoundIO, which the transport and the drivers themselves
// include, so that no include leads from a driver back to the drivers.
#include <memory>
#include <vector>

#include "devices/SoundIO.h"
#include "settings/VxGlobals.h"

// Makes the device of a technology with its default selectors (null device for technologies this
// build cannot drive).
std::unique_ptr<CSoundIO> CreateSoundDevice(int technology);
// Closes and deletes the current device, then makes the one of `technology` and hands it the stored
// selectors of `globals`. Returns the new device.
CSoundIO* StartAudioDriver(int technology, const CVxGlobals& globals);
// The devices of a technology and direction in the order that stored device numbers count: the
// ALSA list is the PCM name hints of every card, filtered by direction, in the order ALSA gives
// them. Stored number n means entry n - 1; 0 means the default device.
std::vector<SoundDeviceEntry> EnumerateSoundDevices(int technology, SoundDirection direction);
