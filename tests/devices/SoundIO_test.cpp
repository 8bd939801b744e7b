// The device factory and the base interface: replacement order, stored selectors per technology,
// the null device of technologies this build cannot drive, the ALSA device list and the ALSA
// devices stored by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "devices/AlsaSound.h"
#include "devices/JackSound.h"
#include "devices/PulseSound.h"
#include "devices/SoundDrivers.h"
#include "devices/SoundIO.h"
#include "platform/Profile.h"
#include "support/FakeSoundDevice.h"
#include "support/Fixtures.h"
#include "support/SoundServers.h"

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

// ALSA devices listed by a private configuration, each direction in turn: a profile holding only a
// position is read once and then kept by name; the name is followed when the list changes order and
// stays the choice (named by its description) when the device goes; the default clears it.
TEST_F(SoundIOTest, AlsaChoicesAreStoredByNameAndFollowedWhenTheListChanges) {
  if (!vxtest::PrivateAlsaConfig::Available()) GTEST_SKIP() << "no ALSA configuration";
  vxtest::PrivateAlsaConfig alsa(m_temp.path());
  const auto pcm = [](const std::string& name, const std::string& text) {
    return "pcm." + name + " {\n  type null\n  hint {\n    show on\n    description \"" + text + "\"\n  }\n}\n";
  };
  struct Case {
    const char* label;
    SoundDirection direction;
    int CVxGlobals::*position;
    const char* nameKey;
    const char* otherNameKey;  // the other direction's, which stays as it is
  };
  const Case cases[] = {
      {.label = "capture",
       .direction = SoundDirection::Capture,
       .position = &CVxGlobals::MMERecDev,
       .nameKey = "AlsaRecDevName",
       .otherNameKey = "AlsaPlayDevName"},
      {.label = "playback",
       .direction = SoundDirection::Playback,
       .position = &CVxGlobals::MMEPlayDev,
       .nameKey = "AlsaPlayDevName",
       .otherNameKey = "AlsaRecDevName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    alsa.Write(pcm("vxa", "Device A") + pcm("vxb", "Device B"));
    platform::WriteProfileString("VEXOR64", c.otherNameKey, "untouched");
    const auto positionOf = [&](const std::string& name) {
      const std::vector<SoundDeviceEntry> list = EnumerateAlsaDevices(c.direction);
      return static_cast<int>(
          std::find_if(list.begin(), list.end(), [&](const SoundDeviceEntry& e) { return e.name == name; }) -
          list.begin());
    };
    CVxGlobals globals;
    // A profile from before names were stored: only the position.
    globals.*c.position = positionOf("vxb") + 1;
    AlsaDeviceChoice choice = StoredAlsaDevice(globals, c.direction);
    EXPECT_EQ(choice.name, "vxb");
    EXPECT_EQ(choice.description, "Device B");
    EXPECT_EQ(platform::GetProfileString("VEXOR64", c.nameKey), "vxb");
    // Device A goes and C comes: B's old position now holds another device; the choice stays B.
    alsa.Write(pcm("vxb", "Device B") + pcm("vxc", "Device C"));
    ASSERT_NE(AlsaPcmNameForId(globals.*c.position - 1, c.direction), "vxb") << "the list did not change order";
    EXPECT_EQ(StoredAlsaDevice(globals, c.direction).name, "vxb");
    EXPECT_TRUE(AlsaDeviceListed(c.direction, "vxb"));
    auto* device = dynamic_cast<CMMEAudio*>(StartAudioDriver(kDriverAlsa, globals));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(c.direction == SoundDirection::Capture ? device->m_strRecordDeviceName : device->m_strPlayDeviceName,
              "vxb");
    // B goes: still the choice, no longer listed, named by its description.
    alsa.Write(pcm("vxc", "Device C"));
    choice = StoredAlsaDevice(globals, c.direction);
    EXPECT_EQ(choice.name, "vxb");
    EXPECT_EQ(choice.description, "Device B");
    EXPECT_FALSE(AlsaDeviceListed(c.direction, "vxb"));
    EXPECT_TRUE(AlsaDeviceListed(c.direction, ""));
    EXPECT_EQ(AlsaDeviceText(c.direction, "vxb"), "Device B");
    EXPECT_EQ(AlsaDeviceText(c.direction, "vxc"), "vxc") << "only the stored device has its description kept";
    EXPECT_EQ(AlsaDeviceText(c.direction, ""), "Default ALSA Device");
    // C chosen, then the default.
    const SoundDeviceEntry chosen{"vxc", "Device C"};
    StoreAlsaDevice(globals, c.direction, &chosen, positionOf("vxc") + 1);
    EXPECT_EQ(StoredAlsaDevice(globals, c.direction).name, "vxc");
    StoreAlsaDevice(globals, c.direction, nullptr, 3);
    EXPECT_EQ(globals.*c.position, 0);
    EXPECT_EQ(platform::GetProfileString("VEXOR64", c.nameKey), "");
    EXPECT_EQ(StoredAlsaDevice(globals, c.direction).name, "");
    // An old profile's position past the list's end: the default, and nothing stored by name.
    globals.*c.position = 1000;
    EXPECT_EQ(StoredAlsaDevice(globals, c.direction).name, "");
    EXPECT_EQ(platform::GetProfileString("VEXOR64", c.nameKey), "");
    EXPECT_EQ(platform::GetProfileString("VEXOR64", c.otherNameKey), "untouched");
    platform::WriteProfileString("VEXOR64", c.otherNameKey, "");
    ShutDownAudioDriver();
  }
}

}  // namespace
