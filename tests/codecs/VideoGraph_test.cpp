// The video player core over small clips that ffmpeg makes at test time: what it reports against
// ffprobe, seeking while stopped to the exact picture (against ffmpeg's own picture), permille
// positions, playing to the end, late pictures left out on a slow screen, streams without a length,
// files cut short, damaged or unsupported files, and which files hold moving pictures or sound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "codecs/video/VideoGraph.h"
#include "codecs/video/VideoTimes.h"
#include "platform/Window.h"
#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace vxvideo;
using vxtest::RunTool;

// The clips every test of the suite shares: 320x240, 25 pictures a second, 4 s, with a tone.
class Clips {
 public:
  static Clips& Get() {
    static Clips clips;
    return clips;
  }
  fs::path Path(const std::string& name) const { return m_dir.path() / name; }
  bool ok = true;

 private:
  Clips() {
    const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {
        {"clip.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
        {"clip.avi", {"-c:v", "mpeg4", "-c:a", "pcm_s16le"}},
        {"clip.mov", {"-c:v", "mpeg4", "-c:a", "aac"}},
        {"clip.mpg", {"-c:v", "mpeg2video", "-c:a", "mp2"}},
        {"clip.h264", {"-an", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "h264"}},
    };
    for (const auto& [name, codec] : kinds) {
      std::vector<std::string> argv = {"ffmpeg", "-v",    "error", "-y",
                                       "-f",     "lavfi", "-i",    "testsrc=size=320x240:rate=25:duration=4",
                                       "-f",     "lavfi", "-i",    "sine=frequency=440:duration=4"};
      argv.insert(argv.end(), codec.begin(), codec.end());
      argv.push_back(Path(name).string());
      ok = ok && RunTool(argv) == 0;
    }
  }
  vxtest::TempDir m_dir;
};

double Probe(const fs::path& clip, const std::string& entry) {
  std::string out;
  RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", entry, "-of",
           "default=noprint_wrappers=1:nokey=1", clip.string()},
          &out);
  const size_t slash = out.find('/');
  if (slash != std::string::npos) return std::atof(out.c_str()) / std::atof(out.c_str() + slash + 1);
  return std::atof(out.c_str());
}

// The mean difference per colour value between `shown` and ffmpeg's picture at `seconds` into
// `clip`, scaled to the shown picture's size; -1 when the sizes differ.
double DifferenceFromFfmpeg(const VideoFrame& shown, const fs::path& clip, double seconds) {
  std::string reference;
  const std::string scale =
      "scale=" + std::to_string(shown.width) + ":" + std::to_string(shown.height) + ":flags=bilinear";
  if (RunTool({"ffmpeg", "-v", "quiet", "-ss", std::to_string(seconds), "-i", clip.string(), "-frames:v", "1", "-vf",
               scale, "-f", "rawvideo", "-pix_fmt", "bgra", "-"},
              &reference) != 0 ||
      reference.size() != shown.pixels.size() * 4)
    return -1;
  double difference = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(shown.pixels.data());
  for (size_t i = 0; i < reference.size(); ++i) {
    if (i % 4 == 3) continue;  // alpha
    difference += std::abs(int(bytes[i]) - int(static_cast<uint8_t>(reference[i])));
  }
  return difference / static_cast<double>(reference.size() * 3 / 4);
}

// A graph that keeps the last picture it was given.
class RecordingGraph : public CDxVideoGraphBase {
 public:
  RecordingGraph() {
    setFrameSink([this](VideoFramePtr frame) {
      std::lock_guard lock(m_lock);
      m_last = std::move(frame);
    });
  }
  ~RecordingGraph() override { releaseGraph(); }
  VideoFramePtr Last() {
    std::lock_guard lock(m_lock);
    return m_last;
  }
  // Seeks while stopped and waits for the picture it shows.
  VideoFramePtr ShowAt(int64_t position) {
    const uint64_t before = framesShown();
    if (!setPosition(position)) return nullptr;
    if (!vxtest::WaitUntil([&] { return framesShown() > before; })) return nullptr;
    return Last();
  }

 private:
  std::mutex m_lock;
  VideoFramePtr m_last;
};

class VideoGraphTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    if (!vxtest::HaveTool("ffmpeg") || !vxtest::HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(Clips::Get().ok);
  }
};

TEST(VideoFitRect, FitsThePictureKeepingItsShapeWithTheInsets) {
  struct Case {
    int w, h;
    VideoRect area;
    bool fit;
    VideoRect expected;
  } cases[] = {
      {640, 480, {0, 0, 400, 400}, true, {2, 52, 396, 350}},  // width-limited: centred vertically
      {480, 640, {0, 0, 400, 400}, true, {52, 2, 350, 396}},  // height-limited: centred across
      {1, 1, {10, 10, 110, 60}, true, {37, 12, 85, 56}},      // a single pixel fills the height
      {640, 480, {10, 20, 10, 20}, true, {10, 20, 10, 20}},   // an empty area: nothing to show
      {0, 0, {0, 0, 400, 400}, true, {0, 0, 0, 0}},           // no picture
      {640, 480, {5, 6, 400, 400}, false, {5, 6, 645, 486}},  // not fitted: its own size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.fit ? " fitted" : ""));
    const VideoRect r = FitVideoRect(c.w, c.h, c.area, c.fit);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

TEST(VideoTimes, TimeTexts) {
  const std::pair<int64_t, const char*> cases[] = {
      {-1, "--:--:--:--"},        {0, "   0.0ms"},          {2500000, " 250.0ms"},     {37255000000, "01:02:05.5000"},
      {650000000, "01:05.0000"},  {10000000, "00:01.0000"}, {123456789, "00:12.3456"},  // the fraction is truncated
      {5000000000, "08:20.0000"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatMediaTime(value), text) << value;
  EXPECT_EQ(FormatMediaLength(30000000, 10000000), "--:--:--:--");
  EXPECT_EQ(FormatMediaLength(10000000, 30000000), "00:02.0000");
}

TEST_F(VideoGraphTest, EachClipOpensOnItsFirstPictureWithTheSizeRateAndLengthFfprobeReports) {
  for (const char* name : {"clip.mp4", "clip.avi", "clip.mov", "clip.mpg"}) {
    SCOPED_TRACE(name);
    const fs::path clip = Clips::Get().Path(name);
    RecordingGraph graph;
    ASSERT_EQ(graph.openMediaFile(clip.string()), S_OK);
    EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
    int w = 0, h = 0;
    graph.getVideoSize(&w, &h);
    EXPECT_EQ(w, static_cast<int>(Probe(clip, "stream=width")));
    EXPECT_EQ(h, static_cast<int>(Probe(clip, "stream=height")));
    EXPECT_NEAR(graph.getFrameRate(), Probe(clip, "stream=avg_frame_rate"), 0.01);
    EXPECT_NEAR(graph.getDuration() / 1e7, Probe(clip, "format=duration"), 1e-5);
    EXPECT_TRUE(graph.canSeek());
    EXPECT_FALSE(graph.isRunning());
    // The first picture shows at once, stopped.
    ASSERT_NE(graph.Last(), nullptr);
    EXPECT_EQ(graph.Last()->width, 320);
    EXPECT_EQ(graph.Last()->pixels.size(), 320u * 240u);
    std::string source;
    EXPECT_EQ(graph.getSourceName(&source), -1);
    EXPECT_EQ(source, clip.string());
    EXPECT_EQ(graph.getDeviceCount(), 0);
    EXPECT_EQ(graph.openDevice(0, false), E_FAIL);
  }
}

TEST_F(VideoGraphTest, PermilleAndSeeksWhileStoppedShowThePictureAtThatTimeAsFfmpegDecodesIt) {
  for (const char* name : {"clip.mp4", "clip.avi", "clip.mov", "clip.mpg"}) {
    SCOPED_TRACE(name);
    const fs::path clip = Clips::Get().Path(name);
    RecordingGraph graph;
    ASSERT_EQ(graph.openMediaFile(clip.string()), S_OK);
    const int64_t duration = graph.getDuration();

    graph.setPositionPermille(250);
    EXPECT_EQ(graph.getPosition(), 250 * duration / 1000);
    EXPECT_NEAR(graph.getPositionPermille(), 250, 1);  // truncated back
    ASSERT_TRUE(graph.setPosition(duration / 2));
    EXPECT_EQ(graph.getPositionPermille(), 500);

    // Stopped at 2.0 s: the picture stamped 2.0 s, not its key frame, and playback does not start.
    VideoFramePtr shown = graph.ShowAt(20000000);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->time, 20000000);
    EXPECT_FALSE(graph.isRunning());
    std::string reference;
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "quiet", "-ss", "2", "-i", clip.string(), "-frames:v", "1", "-f", "rawvideo",
                       "-pix_fmt", "bgra", "-"},
                      &reference),
              0);
    ASSERT_EQ(reference.size(), shown->pixels.size() * 4);
    double difference = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(shown->pixels.data());
    for (size_t i = 0; i < reference.size(); ++i) {
      if (i % 4 == 3) continue;  // alpha
      difference += std::abs(int(bytes[i]) - int(static_cast<uint8_t>(reference[i])));
    }
    EXPECT_LT(difference / (reference.size() * 3 / 4), 4.0);

    // Relative seeks are clamped to the stream; the picture follows.
    EXPECT_EQ(graph.seekRelative(-400000), 19600000);
    EXPECT_EQ(graph.seekRelative(-100 * kMediaUnitsPerSecond), 0);
    ASSERT_TRUE(vxtest::WaitUntil([&] { return graph.Last() && graph.Last()->time == 0; }));
    EXPECT_EQ(graph.seekToEnd(), duration);
    EXPECT_EQ(graph.getPositionPermille(), 1000);
  }
}

TEST_F(VideoGraphTest, PlayingToTheEndStopsOnTheLastPictureWithOneCompletionEvent) {
  for (const char* name : {"clip.mp4", "clip.mpg", "clip.h264"}) {
    SCOPED_TRACE(name);
    platform::MessageQueueWindow window;
    RecordingGraph graph;
    graph.setRenderWindowRect(&window, nullptr);
    ASSERT_EQ(graph.openMediaFile(Clips::Get().Path(name).string()), S_OK);
    graph.setPacing(false);
    graph.run();
    long code = 0;
    ASSERT_TRUE(vxtest::WaitUntil([&] { return graph.getEvent(&code, nullptr, nullptr); }));
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_FALSE(graph.isRunning());
    EXPECT_EQ(graph.framesShown(), 100u);  // every picture once, the first one included
    EXPECT_EQ(graph.Last()->time, 39600000);
    // The window's notice follows the queued event from the player's thread.
    ASSERT_TRUE(vxtest::WaitUntil([&] { return window.Count(WM_GRAPHNOTIFY) > 0; }));
    EXPECT_EQ(window.Count(WM_GRAPHNOTIFY), 1u);
    EXPECT_FALSE(graph.getEvent(&code, nullptr, nullptr));
    if (graph.canSeek()) {
      EXPECT_EQ(graph.getPositionPermille(), 1000);
    }
  }
}

TEST_F(VideoGraphTest, PlaybackIsPacedByThePicturesTimes) {
  RecordingGraph graph;
  ASSERT_EQ(graph.openMediaFile(Clips::Get().Path("clip.mp4").string()), S_OK);
  ASSERT_NE(graph.ShowAt(30000000), nullptr);
  const auto start = std::chrono::steady_clock::now();
  graph.run();
  EXPECT_TRUE(graph.isRunning());
  ASSERT_TRUE(vxtest::WaitUntil([&] { return !graph.isRunning(); }));
  // The last second of the clip is shown over (at least) a second, not at decoding speed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  // Play and toggle: a running player is held on its picture.
  graph.seekToStart();
  graph.togglePlay();
  EXPECT_TRUE(graph.isRunning());
  graph.togglePlay();
  EXPECT_FALSE(graph.isRunning());
  const int64_t held = graph.getPosition();
  EXPECT_LT(held, 40000000);
}

TEST_F(VideoGraphTest, AStreamWithoutALengthReportsPositionZeroAndDoesNotSeek) {
  RecordingGraph graph;
  ASSERT_EQ(graph.openMediaFile(Clips::Get().Path("clip.h264").string()), S_OK);
  EXPECT_EQ(graph.getDuration(), 0);
  EXPECT_FALSE(graph.canSeek());
  EXPECT_EQ(graph.getPositionPermille(), 0);
  graph.setPositionPermille(500);
  EXPECT_EQ(graph.getPositionPermille(), 0);
  EXPECT_EQ(graph.seekRelative(10000000), -1);
  EXPECT_EQ(graph.seekToEnd(), 0);
  EXPECT_EQ(graph.seekToStart(), 0);
}

TEST_F(VideoGraphTest, DamagedAndUnsupportedFilesGiveAMessageNamingTheStepAndNoCrash) {
  const std::string mp4 = vxtest::ReadBytes(Clips::Get().Path("clip.mp4"));
  const std::string mpg = vxtest::ReadBytes(Clips::Get().Path("clip.mpg"));
  std::string flipped = mp4;
  for (size_t i = flipped.size() / 3; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
  std::string flippedMpg = mpg;
  for (size_t i = 4096; i < flippedMpg.size(); i += 61) flippedMpg[i] = static_cast<char>(flippedMpg[i] ^ 0xff);
  ASSERT_EQ(
      RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", (m_temp / "tone.m4a").string()}),
      0);
  struct Case {
    const char* name;
    std::string bytes;  // empty with `keep`: the file is made elsewhere
    bool mustFail;
    const char* step;
  } cases[] = {
      {"empty.mp4", "", true, "createFilterGraph"},
      {"text.mp4", "This is not a video, only a text file named like one.\n", true, "createFilterGraph"},
      {"tone.m4a", "", true, "createFilterGraph"},
      {"huge.y4m", std::string("YUV4MPEG2 W20000 H20000 F25:1 Ip A1:1 C420jpeg\nFRAME\n") + std::string(64, 'x'), true,
       "createFilterGraph"},
      {"truncated.mp4", mp4.substr(0, mp4.size() / 2), false, nullptr},
      {"flipped.mp4", flipped, false, nullptr},
      {"truncated.mpg", mpg.substr(0, mpg.size() / 3), false, nullptr},
      {"flipped.mpg", flippedMpg, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = m_temp / c.name;
    if (std::string(c.name) != "tone.m4a") vxtest::WriteBytes(path, c.bytes);
    const std::string before = vxtest::ReadBytes(path);
    const size_t boxes = m_boxes.Count();
    RecordingGraph graph;
    const HRESULT hr = graph.openMediaFile(path.string());
    if (c.mustFail) {
      EXPECT_LT(hr, 0);
      ASSERT_EQ(m_boxes.Count(), boxes + 1);
      const platform::ShownMessageBox box = m_boxes.Shown().back();
      EXPECT_EQ(box.caption, kVideoErrorCaption);
      EXPECT_NE(box.text.find(std::string("in ") + c.step + "()"), std::string::npos) << box.text;
      EXPECT_NE(box.text.find(path.string()), std::string::npos) << box.text;
      EXPECT_FALSE(graph.isOpen());
    } else if (hr >= 0) {
      // What can be decoded plays to its end, through a seek.
      graph.setPacing(false);
      graph.setPositionPermille(700);
      graph.run();
      long code = 0;
      ASSERT_TRUE(vxtest::WaitUntil([&] {
        while (graph.getEvent(&code, nullptr, nullptr))
          if (code == EC_COMPLETE) return true;
        return false;
      }));
    } else {
      EXPECT_EQ(m_boxes.Count(), boxes + 1);
    }
    EXPECT_EQ(vxtest::ReadBytes(path), before);  // only ever read
  }
}

// Plays to the end as fast as it decodes; the events in the order they came.
std::vector<std::pair<long, long>> PlayToTheEnd(RecordingGraph& graph) {
  graph.setPacing(false);
  graph.run();
  std::vector<std::pair<long, long>> events;
  vxtest::WaitUntil([&] {
    long code = 0, param = 0;
    while (graph.getEvent(&code, &param, nullptr)) events.emplace_back(code, param);
    return !events.empty() && events.back().first == EC_COMPLETE;
  });
  return events;
}

TEST_F(VideoGraphTest, AClipCutShortStopsOnItsLastPictureAndSaysItIsDamagedOnce) {
  const fs::path whole = m_temp / "whole.mkv", fast = m_temp / "whole.mp4", shortVideo = m_temp / "short.mkv";
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", Clips::Get().Path("clip.mp4").string(), "-c", "copy",
                     whole.string()}),
            0);
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", Clips::Get().Path("clip.mp4").string(), "-c", "copy",
                     "-movflags", "+faststart", fast.string()}),
            0);
  // Pictures for 2 s, sound for 4 s: a whole file whose pictures end early.
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2",
                     "-f", "lavfi", "-i", "sine=duration=4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                     shortVideo.string()}),
            0);
  auto cutHalf = [&](const fs::path& from, const std::string& name) {
    const std::string bytes = vxtest::ReadBytes(from);
    vxtest::WriteBytes(m_temp / name, bytes.substr(0, bytes.size() / 2));
    return m_temp / name;
  };
  const struct Case {
    fs::path path;
    bool damaged;
  } cases[] = {{cutHalf(whole, "cut.mkv"), true}, {cutHalf(fast, "cut.mp4"), true}, {shortVideo, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    RecordingGraph graph;
    ASSERT_EQ(graph.openMediaFile(c.path.string()), S_OK);
    const int64_t duration = graph.getDuration();
    ASSERT_GT(duration, 35000000);
    const auto events = PlayToTheEnd(graph);
    ASSERT_FALSE(events.empty());
    if (!c.damaged) {
      EXPECT_EQ(events.size(), 1u);
      EXPECT_EQ(graph.Last()->time, 19600000);
      EXPECT_EQ(graph.getPosition(), duration);
      continue;
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], std::make_pair(EC_ERRORABORT, static_cast<long>(E_VIDEO_FILE_DAMAGED)));
    EXPECT_NE(graph.lastError().find("damaged"), std::string::npos) << graph.lastError();
    // It stays where its pictures end, not at the length the file declares.
    EXPECT_EQ(graph.getPosition(), graph.Last()->time);
    EXPECT_GT(graph.Last()->time, 0);
    EXPECT_LT(graph.getPosition(), duration * 3 / 4);
    // Playing again from there stops at once, without the message a second time.
    const auto again = PlayToTheEnd(graph);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].first, EC_COMPLETE);
  }
}

TEST_F(VideoGraphTest, AScreenTooSlowForThePicturesLeavesOutLateOnesButNeverTheLast) {
  RecordingGraph graph;
  ASSERT_EQ(graph.openMediaFile(Clips::Get().Path("clip.mp4").string()), S_OK);
  ASSERT_NE(graph.ShowAt(20000000), nullptr);
  // Each picture takes three of its own showing times to reach the screen.
  std::atomic<int64_t> last{-1};
  graph.setFrameSink([&](VideoFramePtr frame) {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    last = frame->time;
  });
  const uint64_t before = graph.framesShown();
  graph.run();
  ASSERT_TRUE(vxtest::WaitUntil([&] { return !graph.isRunning(); }));
  const uint64_t shown = graph.framesShown() - before;
  EXPECT_GT(graph.framesDropped(), 0u);
  EXPECT_LT(shown, 49u);  // the 49 pictures after 2.0 s were not all shown
  EXPECT_EQ(last.load(), 39600000);
  EXPECT_EQ(graph.getPositionPermille(), 1000);
}

TEST_F(VideoGraphTest, StepsForwardAndBackShowThePictureAtEachStepsTime) {
  // From 1.0 s: steps of a picture, less than one, up to a second and beyond, then back.
  const int64_t steps[] = {400000, 400000, 150000, 250000, 10000000, 15000000, -400000, -5000000, 400000};
  for (const char* name : {"clip.mp4", "clip.mpg", "clip.avi"}) {
    SCOPED_TRACE(name);
    const fs::path clip = Clips::Get().Path(name);
    RecordingGraph graph;
    ASSERT_EQ(graph.openMediaFile(clip.string()), S_OK);
    ASSERT_NE(graph.ShowAt(10000000), nullptr);
    int64_t position = 10000000;
    for (const int64_t step : steps) {
      SCOPED_TRACE(step);
      position += step;
      const uint64_t before = graph.framesShown();
      EXPECT_EQ(graph.seekRelative(step), position);
      ASSERT_TRUE(vxtest::WaitUntil([&] { return graph.framesShown() > before; }));
      const VideoFramePtr shown = graph.Last();
      // The last picture starting at or before the position (25 a second).
      EXPECT_EQ(shown->time, position / 400000 * 400000);
      EXPECT_FALSE(graph.isRunning());
      if (step == 15000000) {
        EXPECT_LT(DifferenceFromFfmpeg(*shown, clip, 3.6), 4.0);
      }
    }
  }
}

TEST_F(VideoGraphTest, StepsBackThroughAKeyFrameGroupLongerThanThePicturesKeptShowEachPicture) {
  // One key frame for 4 s of 25 pictures a second, shown at 640x480: more pictures than are kept
  // for steps back, so the steps back run out of kept pictures more than once on the way.
  const fs::path clip = m_temp / "long_group.mp4";
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=4",
                     "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "250", "-bf", "3", clip.string()}),
            0);
  RecordingGraph graph;
  ASSERT_EQ(graph.openMediaFile(clip.string()), S_OK);
  ASSERT_NE(graph.ShowAt(39600000), nullptr);
  int64_t position = 39600000;
  for (int step = 0; step < 99; ++step) {
    SCOPED_TRACE(step);
    position -= 400000;
    const uint64_t before = graph.framesShown();
    EXPECT_EQ(graph.seekRelative(-400000), position);
    ASSERT_TRUE(vxtest::WaitUntil([&] { return graph.framesShown() > before; }));
    const VideoFramePtr shown = graph.Last();
    ASSERT_EQ(shown->time, position);
    if (step % 20 == 3) {
      EXPECT_LT(DifferenceFromFfmpeg(*shown, clip, static_cast<double>(position) / kMediaUnitsPerSecond), 4.0);
    }
  }
  // Forward again from the first picture, then played on to the end.
  for (int step = 0; step < 3; ++step) {
    position += 400000;
    const uint64_t before = graph.framesShown();
    graph.seekRelative(400000);
    ASSERT_TRUE(vxtest::WaitUntil([&] { return graph.framesShown() > before; }));
    EXPECT_EQ(graph.Last()->time, position);
  }
  graph.setPacing(false);
  const uint64_t before = graph.framesShown();
  graph.run();
  ASSERT_TRUE(vxtest::WaitUntil([&] { return !graph.isRunning(); }));
  EXPECT_EQ(graph.framesShown() - before, 99u - 3u) << "every picture after the one on screen, once";
  EXPECT_EQ(graph.Last()->time, 39600000);
}

TEST_F(VideoGraphTest, AStepForwardAfterLatePicturesWereLeftOutStillFindsThePictureAtItsTime) {
  RecordingGraph graph;
  ASSERT_EQ(graph.openMediaFile(Clips::Get().Path("clip.mp4").string()), S_OK);
  // A screen far too slow: pictures are left out while playing, some of them after the one on
  // screen when playback stops.
  std::atomic<bool> slow{true};
  std::mutex lock;
  VideoFramePtr last;
  graph.setFrameSink([&](VideoFramePtr frame) {
    if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(120));
    std::lock_guard guard(lock);
    last = std::move(frame);
  });
  graph.run();
  ASSERT_TRUE(vxtest::WaitUntil([&] { return graph.framesDropped() >= 6 || !graph.isRunning(); }));
  graph.stop();
  slow = false;
  ASSERT_GT(graph.framesDropped(), 0u);
  int64_t position = graph.getPosition();
  ASSERT_LT(position, 30000000);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    position += 400000;
    const uint64_t before = graph.framesShown();
    graph.seekRelative(400000);
    ASSERT_TRUE(vxtest::WaitUntil([&] { return graph.framesShown() > before; }));
    std::lock_guard guard(lock);
    EXPECT_EQ(last->time, position / 400000 * 400000);
  }
}

TEST_F(VideoGraphTest, FittedPicturesComeAtTheFittedSizeAndAgainWhenItChanges) {
  const fs::path clip = Clips::Get().Path("clip.mp4");
  platform::MessageQueueWindow window;
  RecordingGraph graph;
  const VideoRect small{0, 0, 200, 200};
  graph.setRenderWindowRect(&window, &small);
  ASSERT_EQ(graph.openMediaFile(clip.string()), S_OK);
  int w = 0, h = 0;
  graph.getVideoSize(&w, &h);
  EXPECT_EQ(w, 320);  // the picture's own size is still reported
  const VideoFramePtr shown = graph.ShowAt(20000000);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->width, graph.videoRect().Width());
  EXPECT_EQ(shown->height, graph.videoRect().Height());
  EXPECT_EQ(shown->pixels.size(), static_cast<size_t>(shown->width) * shown->height);
  EXPECT_NEAR(static_cast<double>(shown->width) / shown->height, 320.0 / 240.0, 0.05);  // its shape kept
  EXPECT_LT(DifferenceFromFfmpeg(*shown, clip, 2.0), 6.0);

  // A new size while stopped: the same picture again at that size, not counted as another one.
  struct Case {
    VideoRect area;
    bool fit;
  } cases[] = {{{0, 0, 640, 360}, true}, {{0, 0, 90, 300}, true}, {{0, 0, 640, 360}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.area.right << "x" << c.area.bottom << (c.fit ? " fitted" : ""));
    const uint64_t before = graph.framesShown();
    graph.setRenderWindowRect(&window, c.fit ? &c.area : nullptr);
    const int wantW = c.fit ? graph.videoRect().Width() : 320, wantH = c.fit ? graph.videoRect().Height() : 240;
    ASSERT_TRUE(vxtest::WaitUntil([&] { return graph.Last()->width == wantW && graph.Last()->height == wantH; }));
    EXPECT_EQ(graph.Last()->time, 20000000);
    EXPECT_EQ(graph.framesShown(), before);
    EXPECT_LT(DifferenceFromFfmpeg(*graph.Last(), clip, 2.0), 6.0);
  }
  // Played, the pictures keep coming at that size.
  graph.setPacing(false);
  graph.run();
  ASSERT_TRUE(vxtest::WaitUntil([&] { return !graph.isRunning(); }));
  EXPECT_EQ(graph.Last()->time, 39600000);
  EXPECT_EQ(graph.Last()->width, 320);
}

TEST_F(VideoGraphTest, MovingPicturesAndSoundTracksAreFoundByContentNotByName) {
  const fs::path still = m_temp / "still.mp4", tone = m_temp / "tone.mkv", text = m_temp / "notes.txt";
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64", "-frames:v", "1", "-f",
                     "image2", "-c:v", "png", still.string()}),
            0);
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", tone.string()}), 0);
  vxtest::WriteBytes(text, "Some notes about the recording.\n");
  fs::copy_file(Clips::Get().Path("clip.mp4"), m_temp / "clip.dat");
  const struct Case {
    fs::path path;
    bool video;
    int sounds;
  } cases[] = {
      {m_temp / "clip.dat", true, 1},
      {Clips::Get().Path("clip.h264"), true, 0},
      {tone, false, 1},
      {still, false, 0},
      {text, false, -1},
      {m_temp / "missing.mp4", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    EXPECT_EQ(FileHasVideoStream(c.path.string()), c.video);
    // A file FFmpeg cannot read counts no sound (-1; text may pass as a stream of characters: 0).
    const int sounds = CountSoundTracks(c.path.string());
    if (c.sounds >= 0) {
      EXPECT_EQ(sounds, c.sounds);
    } else {
      EXPECT_LT(sounds, 1);
    }
  }
}

}  // namespace
