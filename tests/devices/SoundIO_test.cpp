// The device factory and the base interface: replacement order, stored selectors per technology,
// the null device of technologies this build cannot drive, and the ALSA device list.
#include <gtest/gtest.h>

#include <cstdlib>

#include "devices/AlsaSound.h"
#include "devices/JackSound.h"
#include "devices/PulseSound.h"
#include "devices/SoundDrivers.h"
#include "devices/SoundIO.h"
#include "support/FakeSoundDevice.h"
#include "support/Fixtures.h"

namespace {

class SoundIOTest : public vxtest::VxTest {
 protected:
  void TearDown() override {
    ShutDownAudioDriver();
    VxTest::TearDown();
  }
};

TEST_F(SoundIOTest, OldDeviceIsClosedAndDeletedBeforeTheNewOneIsMade) {
  struct Old : vxtest::FakeSoundIO {
    bool* closedWhenDeleted;
    bool* aloneWhenDeleted;
    ~Old() override {
      *closedWhenDeleted = Called("Close");
      *aloneWhenDeleted = SoundDevice() == nullptr;
    }
  };
  bool closed = false, alone = false;
  auto old = std::make_unique<Old>();
  old->closedWhenDeleted = &closed;
  old->aloneWhenDeleted = &alone;
  InstallSoundDevice(std::move(old));
  CVxGlobals globals;
  globals.MMERecDev = 0;
  globals.MMEPlayDev = 3;
  CSoundIO* device = StartAudioDriver(kDriverAlsa, globals);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(alone);
  auto* mme = dynamic_cast<CMMEAudio*>(device);
  ASSERT_NE(mme, nullptr);
  EXPECT_EQ(SoundDevice(), device);
  EXPECT_EQ(mme->m_nRecordDeviceId, -1);  // stored 0: the default device
  EXPECT_EQ(mme->m_nPlayDeviceId, 2);     // stored n: entry n - 1
}

TEST_F(SoundIOTest, JackDeviceTakesTheStoredServerNames) {
  CVxGlobals globals;
  globals.ASIOPlayDev = "";
  auto* device = dynamic_cast<CAsioSound*>(StartAudioDriver(kDriverJack, globals));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Open(nullptr), -1) << "no server name: no server";
  EXPECT_LT(device->OpenRecordDevice(), 0);
}

TEST_F(SoundIOTest, PulseAudioDeviceTakesTheStoredGuids) {
  CVxGlobals globals;
  globals.GuidDevOut[0] = 7;  // stored output; capture stays the default (all zero)
  auto* device = dynamic_cast<CDirectSound*>(StartAudioDriver(kDriverPulse, globals));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->PlayGuid(), globals.GuidDevOut);
  EXPECT_EQ(device->RecordGuid(), settings::Guid{});
}

TEST_F(SoundIOTest, BaseDefaultsAndTheMaximumRecordSize) {
  vxtest::FakeSoundIO fake;
  EXPECT_EQ(fake.GetMaxRecordBytes(), 2147130848u);
  EXPECT_FALSE(fake.m_bEndFlag);
  // Selectors of another technology do nothing on the ALSA device.
  CMMEAudio mme;
  settings::Guid guid{};
  guid[0] = 1;
  mme.SetPlayDeviceGuid(&guid);
  mme.SetRecordDeviceName("jack");
  mme.SetPan(-10000);
  mme.SetSpeed(500);
  EXPECT_EQ(mme.m_nPlayDeviceId, -1);
  EXPECT_EQ(mme.GetMaxRecordBytes(), 2147130848u);
  std::string a, b;
  EXPECT_EQ(mme.GetErrorText(a, E_FAIL), mme.GetErrorText(b, -12345));
  EXPECT_EQ(a,
            "The selected audio input device does not support this fomat. Try changing the sample rate or resoultion.");
}

TEST_F(SoundIOTest, AlsaListsAreFilteredByDirectionAndNumberedFromOne) {
  const auto playback = EnumerateSoundDevices(kDriverAlsa, SoundDirection::Playback);
  const auto capture = EnumerateSoundDevices(kDriverAlsa, SoundDirection::Capture);
  {
    // PulseAudio lists come from the server, never from ALSA: none without a server, whatever runs
    // on the machine.
    const char* old = std::getenv("PULSE_SERVER");
    const std::string saved = old ? old : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/vx-no-server", 1);
    EXPECT_TRUE(EnumerateSoundDevices(kDriverPulse, SoundDirection::Playback).empty());
    if (old) {
      setenv("PULSE_SERVER", saved.c_str(), 1);
    } else {
      unsetenv("PULSE_SERVER");
    }
  }
  EXPECT_EQ(AlsaPcmNameForId(-1, SoundDirection::Playback), "default");
  EXPECT_EQ(AlsaPcmNameForId(100000, SoundDirection::Capture), "default");
  if (!playback.empty()) {
    EXPECT_EQ(AlsaPcmNameForId(0, SoundDirection::Playback), playback[0].name);
  }
  if (!capture.empty()) {
    EXPECT_EQ(AlsaPcmNameForId(0, SoundDirection::Capture), capture[0].name);
  }
}

}  // namespace
