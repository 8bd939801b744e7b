// PulseAudio device identity and lists against a private server started by the test: GUIDs are
// name-based UUIDs, a stored GUID finds its device again after a server restart, and an unknown one
// falls back to the default device.
#include <gtest/gtest.h>
#include <pulse/def.h>

#include <algorithm>
#include <cstdlib>

#include "devices/PulseDevices.h"
#include "devices/SoundDrivers.h"
#include "devices/SoundIO.h"
#include "support/SoundServers.h"

namespace {

// Compares whole names, so a list holding only "null.monitor" does not count as having "null".
bool Has(const std::vector<SoundDeviceEntry>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const SoundDeviceEntry& e) { return e.name == name; });
}

TEST(PulseIdentity, GuidIsAStableNameBasedUuid) {
  const settings::Guid a = PulseNameGuid("null");
  EXPECT_EQ(a, PulseNameGuid("null"));
  EXPECT_NE(a, PulseNameGuid("null.monitor"));
  EXPECT_NE(a, settings::Guid{});
  // The version sits in the high four bits of byte 6: 0x5A >> 4 gives 5, whatever the low bits
  // hold.
  EXPECT_EQ(a[6] >> 4, 5);       // version 5 (SHA-1, name based)
  // The mask keeps the top two bits, which must be 10, so 0x80 through 0xBF all pass.
  EXPECT_EQ(a[8] & 0xC0, 0x80);  // RFC 4122 variant
  EXPECT_EQ(PulseNameForGuid(settings::Guid{}, SoundDirection::Playback), "");  // all zero: the default
}

TEST(PulseIdentity, NoServerGivesAnErrorAndAnEmptyList) {
  const char* old = std::getenv("PULSE_SERVER");
  // Copied before setenv, which may invalidate the pointer getenv returned. After that, old serves
  // only as a flag telling a variable that was unset from one set to an empty value.
  const std::string saved = old ? old : "";
  setenv("PULSE_SERVER", "unix:/nonexistent/vx-no-server", 1);
  // The checks from here on are EXPECT, not ASSERT: a fatal one would return before the
  // environment is restored and leave later tests with the dead path.
  EXPECT_TRUE(EnumeratePulseDevices(SoundDirection::Playback, 500).empty());
  std::string error;
  CPulseConnection c;
  EXPECT_LT(c.Connect("test", 500, &error), 0);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(c.Connected());
  if (old) {
    setenv("PULSE_SERVER", saved.c_str(), 1);
  } else {
    unsetenv("PULSE_SERVER");
  }
}

// PulseAudio's positive PA_ERR values are passed negated, while E_FAIL goes in as it is. A real
// code without a row of its own, such as PA_ERR_NODATA, gets the same text as a made-up number of
// either sign.
TEST(PulseIdentity, ErrorCodesFallOnTheRowsOfTheErrorTable) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "NO ERROR"},
      {E_FAIL, "An undetermined error occurred inside the PulseAudio subsystem."},
      {-PA_ERR_BUSY, "The request failed because resources, such as a priority level, were already in use by another caller."},
      {-PA_ERR_CONNECTIONREFUSED, "No sound driver is available for use."},
      {-PA_ERR_INVALID, "The specified wave format is not supported by the sound card hardware."},
      {-PA_ERR_ACCESS, "The caller does not have the priority level required for the function to succeed."},
      {-PA_ERR_BADSTATE, "This function is not valid for the current state of this object."},
      {-PA_ERR_NODATA, "Unknown error number"},
      {-12345, "Unknown error number"},
      {12345, "Unknown error number"},
  };
  for (const auto& c : cases) EXPECT_EQ(PulseErrorText(c.code), std::string("PulseAudio Error: ") + c.text) << c.code;
}

TEST(PulseServer, SinksAndSourcesAreListedAndFoundAgainByGuidAfterARestart) {
  // Both GUIDs are computed before any server runs, so the lookups below can succeed only if the
  // name alone determines them.
  const settings::Guid sinkGuid = PulseNameGuid("null");
  const settings::Guid sourceGuid = PulseNameGuid("null.monitor");
  for (int round = 0; round < 2; ++round) {
    vxtest::PrivatePulseServer server;
    std::string reason;
    if (!server.Start(&reason)) {
      // Only a machine without the server skips; an installed server that fails to start is a
      // failure. Both macros return from the test at once.
      if (!vxtest::PrivatePulseServer::Installed()) GTEST_SKIP() << reason;
      FAIL() << reason;
    }
    server.UseFromThisProcess();
    EXPECT_TRUE(Has(EnumerateSoundDevices(kDriverPulse, SoundDirection::Playback), "null")) << round;
    EXPECT_TRUE(Has(EnumerateSoundDevices(kDriverPulse, SoundDirection::Capture), "null.monitor")) << round;
    EXPECT_EQ(PulseNameForGuid(sinkGuid, SoundDirection::Playback), "null");
    EXPECT_EQ(PulseNameForGuid(sourceGuid, SoundDirection::Capture), "null.monitor");
    // A device the server does not have: the default device.
    EXPECT_EQ(PulseNameForGuid(PulseNameGuid("gone"), SoundDirection::Playback), "");
    server.Stop();
    // Cleared in each round so that neither the next server's start nor a later test in this
    // process inherits the setting.
    unsetenv("PULSE_SERVER");
  }
}

}  // namespace
