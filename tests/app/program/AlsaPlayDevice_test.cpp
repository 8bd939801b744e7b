// The ALSA output device in the program as it starts, over devices of a private ALSA configuration
// (each a file PCM, so what it played can be read back): a profile that holds only the output's list
// position is stored by name at start-up; Play goes to that device after the list changes order, and
// once the device has gone Play names it and plays nothing, through no other device.
#include <QAction>

#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "devices/AlsaSound.h"
#include "devices/SoundDrivers.h"
#include "devices/Transport.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "support/SoundServers.h"
#include "support/TestWav.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class AlsaPlayDeviceTest : public AudioAppTest {
 protected:
  // A device ALSA lists under `name` with `description` that writes what it plays to `name`.raw.
  std::string Device(const std::string& name, const std::string& description) const {
    return "pcm." + name + " {\n  type file\n  slave.pcm null\n  file \"" + Played(name).string() +
           "\"\n  format raw\n  hint {\n    show on\n    description \"" + description + "\"\n  }\n}\n";
  }
  fs::path Played(const std::string& name) const { return m_temp / (name + ".raw"); }
  uintmax_t PlayedBytes(const std::string& name) const {
    std::error_code ec;
    const uintmax_t size = fs::file_size(Played(name), ec);
    return ec ? 0 : size;
  }
  static int ListPosition(const std::string& name) {
    const std::vector<SoundDeviceEntry> list = EnumerateAlsaDevices(SoundDirection::Playback);
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].name == name) return static_cast<int>(i);
    return -1;
  }
  // A second of 16-bit mono, never silent.
  std::string MakeRecording() {
    WavSpec spec;
    std::vector<int32_t> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>((i % 200) * 256) - 25600;
    WriteWav(m_temp / "take.wav", spec, samples);
    return (m_temp / "take.wav").string();
  }
};

TEST_F(AlsaPlayDeviceTest, PlayGoesToTheStoredDeviceByNameAndAGoneOneIsNamedAndNothingPlays) {
  if (!PrivateAlsaConfig::Available()) GTEST_SKIP() << "no ALSA configuration";
  PrivateAlsaConfig alsa(m_temp.path());
  alsa.Write(Device("vxdeska", "Desk A") + Device("vxdeskb", "Desk B"));
  const int position = ListPosition("vxdeskb");
  ASSERT_GE(position, 0);
  // A profile from before names were stored: Desk B by its place in the list.
  platform::WriteProfileInt("VEXOR64", "DriverTechnology", kDriverAlsa);
  platform::WriteProfileInt("VEXOR64", "MMEPlayDev", position + 1);
  UseTheProgramsOwnSoundDevices();
  StartProgramAsUsersDo(m_app);
  ASSERT_NE(dynamic_cast<CMMEAudio*>(SoundDevice()), nullptr);
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "AlsaPlayDevName"), "vxdeskb") << "stored by name at start-up";
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "AlsaPlayDevText"), "Desk B");
  ASSERT_EQ(m_app->OpenWaveFile(MakeRecording()), 0);
  Settle();
  CTransport* transport = Transport();
  ASSERT_NE(transport, nullptr);

  // Desk A is unplugged and Desk C plugged in: Desk B's old place now holds another device.
  alsa.Write(Device("vxdeskb", "Desk B") + Device("vxdeskc", "Desk C"));
  ASSERT_NE(ListPosition("vxdeskb"), position) << "the list did not change order";
  const size_t boxes = m_boxes.Count();
  Trigger(ID_PLAY_FILE);
  ASSERT_TRUE(WaitUntil([&] { return transport->GetState() == kTransportStopped; }, Settle)) << "plays to its end";
  EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
  EXPECT_EQ(PlayedBytes("vxdeskb"), 44100u * 2) << "the whole file went to Desk B";
  EXPECT_FALSE(fs::exists(Played("vxdeskc"))) << "nothing went to the device in Desk B's old place";
  EXPECT_FALSE(fs::exists(Played("vxdeska")));

  // Desk B is unplugged: Play names it and plays nothing, not even through the default device.
  fs::remove(Played("vxdeskb"));
  alsa.Write(Device("vxdeskc", "Desk C") + "pcm.!default {\n  type file\n  slave.pcm null\n  file \"" +
             Played("default").string() + "\"\n  format raw\n}\n");
  Trigger(ID_PLAY_FILE);
  ASSERT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_EQ(m_boxes.LastText(),
            "The output device \"Desk B\" is not available. Connect it again, or choose another output device in the "
            "Sound Card preferences.");
  EXPECT_EQ(transport->GetState(), kTransportStopped);
  for (const char* device : {"vxdeska", "vxdeskb", "vxdeskc", "default"})
    EXPECT_FALSE(fs::exists(Played(device))) << device << " played";
}

}  // namespace
