// The tune library's playback in the program as it starts, on a private PulseAudio server: a double
// click plays the list's tracks one after another, and each follows the last without a gap.
#include <QAction>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "document/VexorDoc.h"
#include "devices/PulseSound.h"
#include "devices/SoundDrivers.h"
#include "devices/Transport.h"
#include "library/PlaybackSequencer.h"
#include "library/XMLPlayList.h"
#include "library/gui/LibraryWindow.h"
#include "library/gui/LibraryWindowParts.h"
#include "resources/ResourceIds.h"
#include "support/PlayedSound.h"
#include "support/PulseTestStreams.h"
#include "support/Signals.h"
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
  bool ServePulse() { return vxtest::ServeFromPrivatePulse(m_server); }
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
  // A user's double click: press, release, press, double click, release. (QTest's own double click on
  // a widget is the last event alone, which leaves the selection as it was.)
  static void DoubleClick(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
  }
  static TuneRecord Record(const std::string& path) {
    TuneRecord r;
    r.Path = fs::path(path).parent_path().string();
    r.FileName = fs::path(path).filename().string();
    r.Title = fs::path(path).stem().string();
    return r;
  }
  // Opens the library window as a user does (its welcome question answered No) with `tracks` as the
  // library; null (the test has failed) when it does not show them.
  libgui::CRightView* OpenLibrary(const std::vector<std::string>& tracks) {
    m_boxes.Answer({platform::IDNO});  // the welcome question of an empty library
    Trigger(ID_TOOLS_TUNELIBRARY);
    EXPECT_TRUE(WaitUntil([&] { return m_boxes.Count() == 1; }, [] { QApplication::processEvents(); }));
    auto* list = Frame()->findChild<libgui::CRightView*>();
    if (!list) return nullptr;
    ShowTracks(list, tracks);
    return list;
  }
  static void ShowTracks(libgui::CRightView* list, const std::vector<std::string>& tracks) {
    list->Database().Library.clear();
    for (const std::string& track : tracks) list->Database().Library.push_back(Record(track));
    list->Controller().ShowLibrary();
    Settle();
    EXPECT_EQ(list->model()->rowCount(), static_cast<int>(tracks.size()));
  }
  // One round: a double click on the first row, played until the list has ended by itself (or, with
  // stopAfter, until the user stops it with Play once that many bytes went out). `onLoopWrite` runs
  // once, as the device's own loop first writes sound (the round's start is then with the server),
  // or with `atStart` as the device first writes sound at all (before the stream starts). The tap sees every
  // byte the device hands the server; the files heard are taken from the transport each time it
  // goes on into the next, so a shuffled order is known too.
  struct Round {
    std::string delivered;
    std::vector<std::string> heard;
    int streamsMade = 0;
  };
  void PlayRound(libgui::CRightView* list, Round* round, size_t stopAfter = 0,
                 const std::function<void()>& onLoopWrite = {}, bool atStart = false) {
    auto* device = dynamic_cast<CDirectSound*>(SoundDevice());
    ASSERT_NE(device, nullptr) << "PulseAudio is the program's sound layer";
    std::mutex lock;
    std::string delivered;
    const std::thread::id mainThread = std::this_thread::get_id();
    bool loopWrote = false;
    device->m_PlayTap = [&](const uint8_t* data, size_t bytes) {
      if (onLoopWrite && !loopWrote && (atStart || std::this_thread::get_id() != mainThread)) {
        loopWrote = true;
        onLoopWrite();
      }
      std::lock_guard guard(lock);
      delivered.append(reinterpret_cast<const char*>(data), bytes);
    };
    auto deliveredBytes = [&] {
      std::lock_guard guard(lock);
      return delivered.size();
    };
    DoubleClick(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_EQ(Transport()->GetState(), kTransportPlaying) << m_boxes.LastText();
    const int streams = device->m_nPlayStreamsMade;
    uint64_t followed = Transport()->QueuedFilesFollowed();
    round->heard = {Transport()->GetPlayFileName()};
    bool stopped = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (Transport()->QueuedFilesFollowed() != followed) {
            followed = Transport()->QueuedFilesFollowed();
            round->heard.push_back(Transport()->GetPlayFileName());
          }
          if (stopAfter && !stopped && deliveredBytes() >= stopAfter) {
            stopped = true;
            Trigger(ID_PLAY_FILE);
          }
          return !list->Sequencer()->AutoAdvance() && Transport()->GetState() == kTransportStopped;
        },
        [] { QApplication::processEvents(); }));
    device->m_PlayTap = nullptr;
    round->streamsMade = device->m_nPlayStreamsMade - streams;
    std::lock_guard guard(lock);
    round->delivered = delivered;
  }
  // With the device's loop locked (in its play tap): the loop stops for `ms` on its next turn, once,
  // as a loaded machine may stop it; with `afterMs`, on its first turn that much later (by then it
  // has passed on to the server what was asked of it meanwhile, such as a start).
  static void StallDeviceLoopOnce(int ms, int afterMs = 0) {
    auto* device = dynamic_cast<CDirectSound*>(SoundDevice());
    void* held = reinterpret_cast<void*>(static_cast<intptr_t>(ms));
    if (afterMs > 0) {
      pa_context_rttime_new(
          device->Connection().Context(), pa_rtclock_now() + static_cast<pa_usec_t>(afterMs) * PA_USEC_PER_MSEC,
          [](pa_mainloop_api* a, pa_time_event* e, const struct timeval*, void* held) {
            std::this_thread::sleep_for(std::chrono::milliseconds(reinterpret_cast<intptr_t>(held)));
            a->time_free(e);
          },
          held);
      return;
    }
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(device->Connection().Loop());
    api->defer_new(
        api,
        [](pa_mainloop_api* a, pa_defer_event* e, void* held) {
          std::this_thread::sleep_for(std::chrono::milliseconds(reinterpret_cast<intptr_t>(held)));
          a->defer_free(e);
        },
        held);
  }
  std::string m_savedHome;
  PrivatePulseServer m_server;
};

// Two tracks played from a double click reach the sound server as one stream: the second track's
// first frame follows the first track's last frame directly, on the one stream the first opened,
// with silence only after the list's end; the list moves on to the second row as it is heard. The
// same session plays the list again whole after it ended by itself, stops it when the user asks,
// and plays it whole once more with Shuffle Play.
TEST_F(LibraryPlaybackTest, ADoubleClickedTrackIsFollowedByTheNextWithoutAGap) {
  if (!ServePulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  StartProgramAsUsersDo(m_app);
  // The first track is longer than what the device reads ahead, the second shorter.
  const std::string first = MakeTrack("first.wav", 44100 * 4, 1);
  const std::string second = MakeTrack("second.wav", 44100 / 2, 2);

  auto* list = OpenLibrary({first, second});
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->model()->rowCount(), 2);
  const std::string firstData = WavDataChunk(ReadBytes(first));
  const std::string secondData = WavDataChunk(ReadBytes(second));
  // What a round delivered is the files heard, one straight after the other, then only silence.
  auto expectWhole = [&](const Round& round, const char* name) {
    std::string expected;
    for (const std::string& file : round.heard) expected += file == first ? firstData : secondData;
    ASSERT_GE(round.delivered.size(), expected.size()) << name;
    size_t differs = 0;
    while (differs < expected.size() && round.delivered[differs] == expected[differs]) ++differs;
    EXPECT_EQ(differs, expected.size()) << name << ": the output parts from the tracks at byte " << differs
                                        << " (the first track has " << firstData.size() << ")";
    EXPECT_TRUE(std::all_of(round.delivered.begin() + static_cast<long>(expected.size()), round.delivered.end(),
                            [](char byte) { return byte == 0; }))
        << name << ": only silence after the end";
  };

  Round ordered;
  PlayRound(list, &ordered);
  if (HasFatalFailure()) return;
  EXPECT_EQ(ordered.heard, (std::vector<std::string>{first, second})) << "the list showed each track as it played";
  EXPECT_EQ(list->Sequencer()->CurrentRow(), 1);
  EXPECT_EQ(ordered.streamsMade, 0) << "the second track played on the stream of the first";
  expectWhole(ordered, "first round");

  // The list played a second time in the same session, after it ended by itself: all of it again.
  Round again;
  PlayRound(list, &again);
  if (HasFatalFailure()) return;
  EXPECT_EQ(again.heard, (std::vector<std::string>{first, second}));
  expectWhole(again, "second round");

  // A round the user stops with Play half a second into the first (four-second) track: what went out
  // is the start of that track, and nothing of the next.
  Round stopped;
  PlayRound(list, &stopped, 44100 * 2);
  if (HasFatalFailure()) return;
  EXPECT_EQ(stopped.heard, (std::vector<std::string>{first}));
  EXPECT_LE(stopped.delivered.size(), firstData.size());
  EXPECT_EQ(stopped.delivered, firstData.substr(0, stopped.delivered.size())) << "the stopped round";

  // After the Stop, Shuffle Play switched on with its button: the clicked track, then the one not yet
  // played, whole and without a gap, on the stream already open.
  auto* bar = Frame()->findChild<libgui::CSearchBar*>();
  ASSERT_NE(bar, nullptr);
  QTest::mouseClick(bar->ShuffleButton(), Qt::LeftButton);
  ASSERT_TRUE(list->Sequencer()->Settings.ShufflePlay);
  Round shuffled;
  PlayRound(list, &shuffled);
  if (HasFatalFailure()) return;
  EXPECT_EQ(shuffled.heard, (std::vector<std::string>{first, second})) << "each track played once";
  EXPECT_EQ(shuffled.streamsMade, 0);
  expectWhole(shuffled, "shuffled round");
  m_app.reset();
  Settle();
}

// What the sink plays from a double click, in All Songs and in a playlist, while a recording
// program takes the sink's sound: the first track from its first sample, byte for byte, then the
// second. The first round starts a new stream on a sink that a recording program with long
// fragments has let render far ahead, and the program is held up just as the stream starts, before
// the server's first report of it playing: the stream runs dry after the sound it was started with,
// and the rest must follow whole (after a gap). The next rounds go on with the stream the first
// left, first as it is, then in a playlist. In the last the program is held up once the sound is
// under way, as a loaded machine may hold it, for longer than the server holds sound: it runs dry,
// and what the program then writes must still reach the recording whole (after a gap), not less what the sink renders
// again as the sound comes back. A gap is allowed wherever the device says it wrote late, and only there.
TEST_F(LibraryPlaybackTest, TheFirstTrackReachesTheSinkFromItsFirstSample) {
  if (!ServePulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  StartProgramAsUsersDo(m_app);
  auto* device = dynamic_cast<CDirectSound*>(SoundDevice());
  ASSERT_NE(device, nullptr) << "PulseAudio is the program's sound layer";
  const std::string first = MakeTrack("first.wav", 44100, 5);
  const std::string second = MakeTrack("second.wav", 44100 / 4, 6);
  auto* list = OpenLibrary({first, second});
  ASSERT_NE(list, nullptr);
  CXMLPlayList playlist;
  playlist.SetLibraryFolder(libgui::LibraryFolder());
  playlist.Tunes = {first, second};
  ASSERT_TRUE(playlist.SavePlaylist("Pair"));
  const std::string expected = WavDataChunk(ReadBytes(first)) + WavDataChunk(ReadBytes(second));
  struct Case {
    const char* name;
    bool inPlaylist;
    int fragmentMs;            // the recording program's
    int heldUpMs;              // how long the device's loop stops after its first write of its own (0: not)
    bool heldAtStart = false;  // instead, just after the stream starts (before the loop has written)
  };
  for (const Case& c : {Case{"All Songs, the program held up as the stream starts", false, 350, 400, true},
                        Case{"All Songs", false, 350, 0}, Case{"playlist", true, 125, 0},
                        Case{"playlist, the program held up", true, 125, 400}}) {
    SCOPED_TRACE(c.name);
    if (c.inPlaylist) {
      list->Controller().ShowPlaylist("Pair");
      Settle();
      ASSERT_EQ(list->model()->rowCount(), 2);
    }
    // The first round's recording program takes the sound in fragments longer than the program's
    // stream lets the sink render ahead, so the sink holds more than that when the new stream starts.
    SinkRecorder sink;
    ASSERT_TRUE(sink.Start(c.fragmentMs));
    // The sink's silence comes before the sound. The round starts the moment a fragment has come,
    // when the sink has just rendered a block and holds the most it holds.
    ASSERT_TRUE(WaitUntil([&] { return sink.Taken().size() >= 44100 * 4 / 2; }, [] { QApplication::processEvents(); }));
    const size_t taken = sink.TakenBytes();
    ASSERT_TRUE(WaitUntil([&] { return sink.TakenBytes() > taken; }, [] { QApplication::processEvents(); }));
    const int lateBefore = device->m_nLateLeads;
    Round round;
    if (c.heldUpMs) {
      PlayRound(
          list, &round, 0, [&] { StallDeviceLoopOnce(c.heldUpMs, c.heldAtStart ? 20 : 0); }, c.heldAtStart);
    } else {
      PlayRound(list, &round);
    }
    if (HasFatalFailure()) return;
    const int late = device->m_nLateLeads - lateBefore;
    if (c.heldUpMs) {
      EXPECT_GE(late, 1) << "the device wrote late";
    }
    ASSERT_EQ(round.heard, (std::vector<std::string>{first, second}));
    ASSERT_TRUE(WaitUntil([&] { return sink.Taken().size() >= 44100 * 4 * 3; }, [] { QApplication::processEvents(); }));
    const std::string played = sink.Taken();
    const size_t start = SinkRecorder::FirstSound(played);
    ASSERT_NE(start, std::string::npos) << "nothing reached the sink";
    const size_t heardFrom = expected.find(played.substr(start, 64));
    // The tracks have no silent frame: silence between their frames is a gap. (Frame by frame from
    // the first sound on.)
    size_t at = start, matched = 0;
    int gaps = 0;
    for (;;) {
      while (matched < expected.size() && at + 4 <= played.size() && played.compare(at, 4, expected, matched, 4) == 0)
        at += 4, matched += 4;
      if (matched == expected.size() || at + 4 > played.size() || played.compare(at, 4, std::string(4, '\0')) != 0)
        break;
      ++gaps;
      while (at + 4 <= played.size() && played.compare(at, 4, std::string(4, '\0')) == 0) at += 4;
    }
    const size_t resumes = at < played.size() ? expected.find(played.substr(at, 64)) : std::string::npos;
    EXPECT_EQ(matched, expected.size()) << "the sink's sound parts from the tracks at byte " << matched
                                        << " (it begins at byte " << static_cast<long long>(heardFrom)
                                        << " of the tracks, -1: none); then comes byte "
                                        << static_cast<long long>(resumes) << " of the tracks (-1: none)";
    EXPECT_LE(gaps, late) << "gaps in the sound where the device did not write late";
  }
  m_app.reset();
  Settle();
}

// Next, Previous and a double click on another row while a track plays, as a user gives them (Fast
// Forward to End, Rewind File and the mouse): the sink, recorded as a recording program takes it,
// carries each track they start from its first sample on without a gap, after only the silence that
// parts it from the track they cut off.
TEST_F(LibraryPlaybackTest, ATrackStartedByNextPreviousOrADoubleClickPlaysFromItsFirstSampleWithoutAGap) {
  if (!ServePulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  StartProgramAsUsersDo(m_app);
  // Frame n of track k holds the count k * 1000000 + n + 1 (CountOf tells it from a sink frame).
  auto countingTrack = [&](const std::string& name, int k) {
    WavSpec spec;
    spec.channels = 2;
    std::vector<int32_t> samples(44100 * 4 * 2);
    for (size_t n = 0; n < samples.size() / 2; ++n) {
      const int64_t value = int64_t{k} * 1000000 + static_cast<int64_t>(n) + 1;
      samples[2 * n] = static_cast<int32_t>(value & 0x7FFF) * 256;
      samples[2 * n + 1] = static_cast<int32_t>(value >> 15) * 256;
    }
    const fs::path path = m_temp / "home" / name;
    WriteWav(path, spec, samples);
    return path.string();
  };
  const std::vector<std::string> tracks = {countingTrack("one.wav", 1), countingTrack("two.wav", 2),
                                           countingTrack("three.wav", 3)};
  auto* list = OpenLibrary(tracks);
  ASSERT_NE(list, nullptr);
  // Fragments longer than the program's stream asks the sink to render ahead leave the sink rendering
  // in blocks of the stream's own latency: a track's sound that reached the server before its lead of
  // silence lost its first block to the sink's rendering again, and the lead followed as a gap.
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(125));
  constexpr int64_t kCompared = 44100 * 3 / 2;  // longer than what the server and the sink hold ahead
  auto* device = dynamic_cast<CDirectSound*>(SoundDevice());
  ASSERT_NE(device, nullptr) << "PulseAudio is the program's sound layer";
  const auto fellBehind = [&] { return device->m_nStreamStalls + device->m_nLateLeads; };
  // Waits until the sink, after its byte `from`, has carried kCompared frames from the first frame
  // of track k on; the first frame heard must be the track's first, and the rest follow it. Where
  // the machine held the program up for longer than the server holds sound, the sound goes on whole
  // after silence: a gap is allowed only where the device says it ran dry or wrote late (since
  // `behindBefore`).
  auto heardWhole = [&](int k, size_t from, int behindBefore, const char* step) {
    std::vector<int64_t> frames;  // the sink's frames after `from`, as frame numbers of track k (-1 other)
    std::vector<bool> silent;
    size_t first = 0, at = 0;
    int64_t whole = 0;
    std::vector<int64_t> counts;  // the frames' counts
    int gaps = 0;
    const auto enough = [&] {
      const std::string heard = sink.Taken();
      frames.clear();
      silent.clear();
      counts.clear();
      for (size_t i = from; i + 4 <= heard.size(); i += 4) {
        int16_t side[2];
        std::memcpy(side, heard.data() + i, 4);
        const int64_t count = CountOf(side[0], side[1]);
        counts.push_back(count);
        frames.push_back(count >= int64_t{k} * 1000000 && count < int64_t{k + 1} * 1000000 ? count - int64_t{k} * 1000000
                                                                                          : -1);
        silent.push_back(side[0] == 0 && side[1] == 0);
      }
      first = 0;
      while (first < frames.size() && frames[first] < 0) ++first;
      if (first == frames.size()) return false;
      // The track's frames in order from the first heard, across gaps of silence (its frames are
      // never silent).
      at = first + 1, whole = 1, gaps = 0;
      for (;;) {
        while (whole < kCompared && at < frames.size() && frames[at] == frames[first] + whole) ++at, ++whole;
        if (whole == kCompared || at == frames.size() || !silent[at]) break;
        ++gaps;
        while (at < frames.size() && silent[at]) ++at;
      }
      // All of it, or a frame that is not the track's next.
      return whole == kCompared || at < frames.size();
    };
    ASSERT_TRUE(WaitUntil(enough, [] { QApplication::processEvents(); })) << step << ": the sink carried the track";
    EXPECT_EQ(frames[first], 0) << step << ": the sink's sound of the track begins " << frames[first]
                                << " frames into it";
    EXPECT_EQ(whole, kCompared) << step << ": after the track's frame " << frames[first] + whole - 1 << " came "
                                << [&] {
                                     size_t gap = 0, quiet = 0;
                                     int64_t firstOther = -1;
                                     for (; at + gap < frames.size() && frames[at + gap] < 0; ++gap) {
                                       if (silent[at + gap]) ++quiet;
                                       else if (firstOther < 0) firstOther = counts[at + gap];
                                     }
                                     return std::to_string(gap) + " other frames (" + std::to_string(quiet) +
                                            " silent; the first sound among them counts " +
                                            std::to_string(firstOther) + "), then its frame " +
                                            (at + gap < frames.size() ? std::to_string(frames[at + gap]) : "none");
                                   }();
    EXPECT_LE(gaps, fellBehind() - behindBefore) << step << ": gaps in the sound where the device did not fall behind";
  };
  // What the sink has carried so far, so that a step looks only at what came after it.
  auto mark = [&] { return sink.TakenBytes(); };
  int behind = fellBehind();
  DoubleClick(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
  ASSERT_EQ(Transport()->GetState(), kTransportPlaying) << m_boxes.LastText();
  heardWhole(1, 0, behind, "double click");
  if (HasFatalFailure()) return;

  size_t from = mark();
  behind = fellBehind();
  Trigger(ID_FAST_FORWARD_TO_END);
  EXPECT_EQ(list->Sequencer()->CurrentRow(), 1) << "Fast Forward to End went on to the next track";
  heardWhole(2, from, behind, "Next");
  if (HasFatalFailure()) return;

  from = mark();
  behind = fellBehind();
  Trigger(ID_REWIND_FILE);
  EXPECT_EQ(list->Sequencer()->CurrentRow(), 0) << "Rewind File went back to the track before";
  heardWhole(1, from, behind, "Previous");
  if (HasFatalFailure()) return;

  from = mark();
  behind = fellBehind();
  DoubleClick(list->viewport(), list->visualRect(list->model()->index(2, 0)).center());
  EXPECT_EQ(list->Sequencer()->CurrentRow(), 2);
  heardWhole(3, from, behind, "double click on another track");
  if (HasFatalFailure()) return;
  Trigger(ID_STOP_FILE);
  m_app.reset();
  Settle();
}

// The two lists where the track that follows used to wait for the end of the one before: after a
// first track of one second (which the device has all read as it starts), the next in the same
// format follows byte for byte; after a track in the stream's format, one in another (48 kHz 24-bit
// mono) is converted to the stream already open and follows at once, at its pitch and level on
// both sides, for as long as it lasts. Neither list makes a stream of its own.
TEST_F(LibraryPlaybackTest, AShortTrackAndATrackInAnotherFormatAreFollowedWithoutAGap) {
  if (!ServePulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  StartProgramAsUsersDo(m_app);
  const std::string shortFirst = MakeTrack("short.wav", 44100, 3);
  const std::string after = MakeTrack("after.wav", 44100 / 2, 4);
  const std::string first = MakeTrack("first.wav", 44100 * 4, 1);
  WavSpec spec;
  spec.sampleRate = 48000;
  spec.bitsPerSample = 24;
  const fs::path tone = m_temp / "home" / "tone.wav";
  WriteWav(tone, spec, Tone(1000, 0.5, 48000, 24000));

  // A short first track, then one in its format: both whole, then only silence.
  auto* list = OpenLibrary({shortFirst, after});
  ASSERT_NE(list, nullptr);
  Round round;
  PlayRound(list, &round);
  if (HasFatalFailure()) return;
  EXPECT_EQ(round.heard, (std::vector<std::string>{shortFirst, after}));
  EXPECT_EQ(round.streamsMade, 0);
  const std::string expected = WavDataChunk(ReadBytes(shortFirst)) + WavDataChunk(ReadBytes(after));
  ASSERT_GE(round.delivered.size(), expected.size());
  size_t differs = 0;
  while (differs < expected.size() && round.delivered[differs] == expected[differs]) ++differs;
  EXPECT_EQ(differs, expected.size()) << "the output parts from the tracks at byte " << differs;
  EXPECT_TRUE(std::all_of(round.delivered.begin() + static_cast<long>(expected.size()), round.delivered.end(),
                          [](char byte) { return byte == 0; }));

  // A track in the stream's format, then the tone in another: the first whole, then the tone's half
  // second at 44.1 kHz on both sides, then only silence.
  ShowTracks(list, {first, tone.string()});
  PlayRound(list, &round);
  if (HasFatalFailure()) return;
  EXPECT_EQ(round.heard, (std::vector<std::string>{first, tone.string()}));
  EXPECT_EQ(round.streamsMade, 0) << "the tone played on the stream of the first track";
  const std::string firstData = WavDataChunk(ReadBytes(first));
  const size_t toneBytes = 22050 * 4;
  ASSERT_GE(round.delivered.size(), firstData.size() + toneBytes);
  EXPECT_TRUE(round.delivered.compare(0, firstData.size(), firstData) == 0) << "the first track byte for byte";
  const std::string converted = round.delivered.substr(firstData.size(), toneBytes);
  for (int channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel);
    const auto side = Side(converted, 2, 16, false, channel);
    EXPECT_NEAR(ToneFrequency(side, 44100), 1000.0, 2.0);
    EXPECT_NEAR(Rms(side), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_LT(LongestQuiet(side, 0, side.size(), 1e-3), 3u) << "no silence from the join to the end";
  }
  EXPECT_TRUE(std::all_of(round.delivered.begin() + static_cast<long>(firstData.size() + toneBytes),
                          round.delivered.end(), [](char byte) { return byte == 0; }))
      << "only silence after the tone";
  m_app.reset();
  Settle();
}

// File > Exit while a library track plays and another window holds a change: the library is asked
// first (its window came first), then the changed recording, whose Cancel keeps the program open.
// The track plays on: asking gave nothing up. Exit again with No closes everything and the playback
// stops with the library.
TEST_F(LibraryPlaybackTest, ExitCancelledAfterTheLibraryWasAskedLeavesItsTrackPlaying) {
  if (!ServePulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 1;
  const std::string track = MakeTrack("long.wav", 44100 * 60, 7);
  auto* list = OpenLibrary({track});
  ASSERT_NE(list, nullptr);
  DoubleClick(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
  ASSERT_EQ(Transport()->GetState(), kTransportPlaying) << m_boxes.LastText();
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("changed.wav")), 0) << m_boxes.LastText();
  Trigger(ID_EDIT_SELECTALL);
  Trigger(ID_EDIT_CUT);
  ASSERT_TRUE(Doc().IsModified());
  ASSERT_EQ(Frame()->Children().size(), 2u);
  ASSERT_NE(Frame()->Children().front()->GetActiveDocument(), Frame()->ActiveDocument()) << "the library comes first";
  ASSERT_EQ(Transport()->GetState(), kTransportPlaying) << "the library still plays with the recording open";
  ASSERT_EQ(Transport()->GetPlayFileName(), track);

  size_t boxes = m_boxes.Count();
  m_boxes.Answer({platform::IDCANCEL});
  Trigger(ID_APP_EXIT);
  ASSERT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_NE(m_boxes.LastText().find("changed.wav"), std::string::npos) << m_boxes.LastText();
  EXPECT_TRUE(Frame()->isVisible());
  EXPECT_EQ(Frame()->Children().size(), 2u);
  EXPECT_EQ(Transport()->GetState(), kTransportPlaying) << "the Cancel left the library's track stopped";
  EXPECT_EQ(Transport()->GetPlayFileName(), track);

  boxes = m_boxes.Count();
  m_boxes.Answer({platform::IDNO});
  Trigger(ID_APP_EXIT);
  EXPECT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_TRUE(Frame()->Children().empty());
  EXPECT_EQ(Transport()->GetState(), kTransportStopped) << "the library's close stopped its track";
  m_app.reset();
  Settle();
}

}  // namespace
