// The tune library's playback in the program as it starts, on a private PulseAudio server: a double
// click plays the list's tracks one after another, and each follows the last without a gap.
#include <QAction>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "devices/PulseSound.h"
#include "devices/SoundDrivers.h"
#include "devices/Transport.h"
#include "library/PlaybackSequencer.h"
#include "library/gui/LibraryWindow.h"
#include "resources/ResourceIds.h"
#include "support/SoundServers.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class LibraryPlaybackTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    // The library keeps its folder in the home folder: a home of the test's own.
    m_savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    fs::create_directories(m_temp / "home");
    setenv("HOME", (m_temp / "home").c_str(), 1);
  }
  void TearDown() override {
    AudioAppTest::TearDown();
    unsetenv("PULSE_SERVER");
    setenv("HOME", m_savedHome.c_str(), 1);
  }
  // False (the test skips) without pulseaudio.
  bool ServePulse() {
    std::string reason;
    if (!m_server.Start(&reason)) {
      if (PrivatePulseServer::Installed()) ADD_FAILURE() << reason;
      return false;
    }
    m_server.UseFromThisProcess();
    vxtest::UseTheProgramsOwnSoundDevices();
    return true;
  }
  // A 16-bit stereo track whose every sample differs from its neighbours and from the other
  // tracks' (so that the output shows where one ends and the next begins), never silent.
  std::string MakeTrack(const std::string& name, int frames, int seed) {
    WavSpec spec;
    spec.channels = 2;
    std::vector<int32_t> samples(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = (static_cast<int32_t>((i * 7919 + static_cast<size_t>(seed) * 104729) % 60000) - 30000 + 1) * 256;
    const fs::path path = m_temp / "home" / name;
    WriteWav(path, spec, samples);
    return path.string();
  }
  static TuneRecord Record(const std::string& path) {
    TuneRecord r;
    r.Path = fs::path(path).parent_path().string();
    r.FileName = fs::path(path).filename().string();
    r.Title = fs::path(path).stem().string();
    return r;
  }
  std::string m_savedHome;
  PrivatePulseServer m_server;
};

// Two tracks played from a double click reach the sound server as one stream: the second track's
// first frame follows the first track's last frame directly, on the one stream the first opened,
// with silence only after the list's end; the list moves on to the second row as it is heard.
TEST_F(LibraryPlaybackTest, ADoubleClickedTrackIsFollowedByTheNextWithoutAGap) {
  if (!ServePulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  StartProgramAsUsersDo(m_app);
  // The first track is longer than what the device reads ahead, the second shorter.
  const std::string first = MakeTrack("first.wav", 44100 * 4, 1);
  const std::string second = MakeTrack("second.wav", 44100 / 2, 2);

  m_boxes.Answer({platform::IDNO});  // the welcome question of an empty library
  Trigger(ID_TOOLS_TUNELIBRARY);
  ASSERT_TRUE(WaitUntil([&] { return m_boxes.Count() == 1; }, [] { QApplication::processEvents(); }));
  auto* list = Frame()->findChild<libgui::CRightView*>();
  ASSERT_NE(list, nullptr);
  list->Database().Library = {Record(first), Record(second)};
  list->Controller().ShowLibrary();
  Settle();
  ASSERT_EQ(list->model()->rowCount(), 2);

  auto* device = dynamic_cast<CDirectSound*>(SoundDevice());
  ASSERT_NE(device, nullptr) << "PulseAudio is the program's sound layer";
  std::mutex lock;
  std::string delivered;
  device->m_PlayTap = [&](const uint8_t* data, size_t bytes) {
    std::lock_guard guard(lock);
    delivered.append(reinterpret_cast<const char*>(data), bytes);
  };

  const QRect row = list->visualRect(list->model()->index(0, 0));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
  ASSERT_EQ(Transport()->GetState(), kTransportPlaying) << m_boxes.LastText();
  const int streams = device->m_nPlayStreamsMade;
  bool followed = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (Transport()->GetPlayFileName() == second && list->Sequencer()->CurrentRow() == 1) followed = true;
        return !list->Sequencer()->AutoAdvance() && Transport()->GetState() == kTransportStopped;
      },
      [] { QApplication::processEvents(); }));
  device->m_PlayTap = nullptr;

  EXPECT_TRUE(followed) << "the list showed the second track while it played";
  EXPECT_EQ(device->m_nPlayStreamsMade, streams) << "the second track played on the stream of the first";
  const std::string firstData = WavDataChunk(ReadBytes(first));
  const std::string expected = firstData + WavDataChunk(ReadBytes(second));
  std::lock_guard guard(lock);
  ASSERT_GE(delivered.size(), expected.size());
  size_t differs = 0;
  while (differs < expected.size() && delivered[differs] == expected[differs]) ++differs;
  EXPECT_EQ(differs, expected.size()) << "the output parts from the two tracks at byte " << differs << " (the first "
                                      << "track has " << firstData.size() << ")";
  EXPECT_TRUE(std::all_of(delivered.begin() + static_cast<long>(expected.size()), delivered.end(),
                          [](char byte) { return byte == 0; }))
      << "only silence after the end";
  m_app.reset();
  Settle();
}

}  // namespace

