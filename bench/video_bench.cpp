// bench-libs: vx_program
// The video player core on a generated 30-s 1280x720 25-fps H.264 clip with a sound track:
// decoding and converting every picture to 32-bit RGB on one decoding thread without presentation
// pacing against ffmpeg doing the same ("ratio video_decode_vs_ffmpeg"); the median time from a
// random setPositionPermille to the shown picture over 20 seeks ("seek_latency_ms"); and the
// extraction of 10 s of sound against ffmpeg's ("ratio extract_audio_vs_ffmpeg").
//
// And the program itself (offscreen unless QT_QPA_PLATFORM says otherwise, a private profile) with
// generated 12-s 30-fps H.264 clips at 3840x2160 and 1920x1080 opened in a maximized window of a
// 1600x1000 main window and played with Play File: the distinct pictures the view paints in the
// first 10 s (each painted picture hashed) over the 300 the clip holds in them ("ratio
// video_4k_pictures_shown", "ratio video_1080p_pictures_shown"; 1.0 is every picture); and, on
// the 4K clip stopped near 10 s, the median time from Fast Forward (40 ms on) or the 40-ms step
// back to the view painting the new picture over 10 steps ("video_4k_frame_step_s",
// "video_4k_frame_step_back_s", and that over the 0.1 s a step back may take:
// "ratio video_4k_frame_step_back_vs_0.1s"); then, after each of five drags of the position
// slider, the time of the seek and of the steps back after it
// ("ratio video_4k_step_back_after_seek_vs_0.1s": the slowest of those steps over 0.1 s, so that
// one long wait is not hidden by a median of quick ones).
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ToolRuns.h"
#include "app/ChildFrame.h"
#include "app/program/VexorMain.h"
#include "codecs/ExternalConverters.h"
#include "codecs/gui/VideoView.h"
#include "codecs/video/VideoGraph.h"
#include "resources/ResourceIds.h"

namespace fs = std::filesystem;
using namespace vxvideo;

namespace {

std::string Clip() {
  return vxbench::Generated("vx_video_bench_720p_30s.mp4", [](const std::string& out) {
    return std::vector<std::string>{"ffmpeg", "-v",      "error",    "-y",
                                    "-f",     "lavfi",   "-i",       "testsrc2=size=1280x720:rate=25:duration=30",
                                    "-f",     "lavfi",   "-i",       "sine=frequency=440:duration=30",
                                    "-c:v",   "libx264", "-pix_fmt", "yuv420p",
                                    "-c:a",   "aac",     out};
  });
}

// A 12-s 30-fps H.264 clip of the moving test pattern (every picture differs) at `size`.
std::string PlaybackClip(const std::string& size) {
  return vxbench::Generated("vx_video_bench_" + size + "_30fps_12s.mp4", [size](const std::string& out) {
    return std::vector<std::string>{"ffmpeg",   "-v",      "error",   "-y",
                                    "-f",       "lavfi",   "-i",      "testsrc2=size=" + size + ":rate=30:duration=12",
                                    "-c:v",     "libx264", "-preset", "veryfast",
                                    "-pix_fmt", "yuv420p", out};
  });
}

// The helpers beside the build tree's program.
std::string HelperFolder() {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  return (fs::path(std::string(self, static_cast<size_t>(n))).parent_path().parent_path() / "src/app/helpers").string();
}

class QuietGraph : public CDxVideoGraphBase {
 protected:
  void reportError(const char* step, HRESULT hr, const std::string& reason) override {
    std::printf("video_bench: %s failed (0x%x): %s\n", step, static_cast<unsigned>(hr), reason.c_str());
  }
};

bool DecodeAll(const std::string& clip) {
  QuietGraph graph;
  graph.setDecoderThreads(1);
  if (graph.openMediaFile(clip) < 0) return false;
  graph.setPacing(false);
  graph.run();
  while (graph.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return graph.framesShown() >= 750;
}

// Runs the event loop for `ms` milliseconds.
void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until `done` or `ms` milliseconds have passed; whether `done`.
template <typename Done>
bool PumpUntil(const Done& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// What the video area paints: every paint of a picture, the distinct pictures (hashed) while
// counting, and the time of the last one.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(codecsgui::CVideoArea* area) : m_area(area) { area->installEventFilter(this); }
  ~PaintCounter() override {
    if (m_area) m_area->removeEventFilter(this);
  }
  void Start() {
    m_hashes.clear();
    m_counting = true;
  }
  size_t Stop() {
    m_counting = false;
    return m_hashes.size();
  }
  uint64_t Paints() const { return m_paints; }
  int64_t LastTime() const { return m_lastTime; }
  std::string LastSize() const { return std::to_string(m_width) + "x" + std::to_string(m_height); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object != m_area || event->type() != QEvent::Paint) return false;
    const VideoFramePtr frame = m_area->Frame();
    if (!frame) return false;
    ++m_paints;
    m_lastTime = frame->time;
    m_width = frame->width;
    m_height = frame->height;
    if (m_counting) m_hashes.insert(Hash(*frame));
    return false;
  }

 private:
  // FNV-1a over every fourth row.
  static uint64_t Hash(const VideoFrame& frame) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < frame.height; y += 4) {
      const uint32_t* row = frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width);
      for (int x = 0; x < frame.width; ++x) h = (h ^ row[x]) * 1099511628211ull;
    }
    return h;
  }

  QPointer<codecsgui::CVideoArea> m_area;
  std::set<uint64_t> m_hashes;
  bool m_counting = false;
  uint64_t m_paints = 0;
  int64_t m_lastTime = -1;
  int m_width = 0, m_height = 0;
};

void AnswerDialogs() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
}

bool Command(app::CVexorApp& vexor, unsigned id) {
  app::CMainFrame* frame = vexor.GetMainFrame();
  frame->UpdateCommandUI();
  QAction* action = frame->Action(id);
  if (!action || !action->isEnabled()) return false;
  action->trigger();
  return true;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The seconds from `id` to the view painting a picture of another time; -1 when it did not.
double StepOnce(app::CVexorApp& vexor, PaintCounter& paints, unsigned id) {
  const int64_t before = paints.LastTime();
  QElapsedTimer clock;
  clock.start();
  if (!Command(vexor, id)) return -1;
  if (!PumpUntil([&] { return paints.LastTime() != before; }, 20000)) return -1;
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  Pump(200);
  return seconds;
}

// The median seconds from `id` to the view painting a picture of another time, over `steps` steps.
double StepSeconds(app::CVexorApp& vexor, PaintCounter& paints, unsigned id, int steps) {
  std::vector<double> seconds;
  for (int i = 0; i < steps; ++i) {
    const double s = StepOnce(vexor, paints, id);
    if (s < 0) return -1;
    seconds.push_back(s);
  }
  return Median(seconds);
}

// Drags the position slider to each of five places as a user does and steps back three times from
// each (40 times, across a key frame, from the last): the median seconds to the painted picture of
// the seek, of the first step back after it and of every step back, and the slowest step back.
// False when it could not be measured.
bool MeasureStepsAfterSeeks(app::CVexorApp& vexor, codecsgui::CVXVideoView* view, PaintCounter& paints) {
  std::vector<double> seeks, first, all;
  for (int permille : {150, 300, 450, 600, 750}) {
    QSlider* slider = view->Slider();
    const int64_t before = paints.LastTime();
    QElapsedTimer clock;
    clock.start();
    slider->setSliderDown(true);
    slider->setSliderPosition(permille);
    slider->setSliderDown(false);
    if (!PumpUntil([&] { return paints.LastTime() != before; }, 20000)) return false;
    seeks.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    Pump(300);
    for (int step = 0; step < (permille == 750 ? 40 : 3); ++step) {
      const double s = StepOnce(vexor, paints, ID_SKIP_BACK);
      if (s < 0) return false;
      if (step == 0) first.push_back(s);
      all.push_back(s);
    }
  }
  const double slowest = *std::max_element(all.begin(), all.end());
  std::printf("video_4k_seek_s %.3f (median of 5 drags of the position slider to the painted picture)\n",
              Median(seeks));
  std::printf(
      "video_4k_step_back_after_seek_s %.3f (median of the first step back after each), all steps back"
      " %.3f median, %.3f slowest\n",
      Median(first), Median(all), slowest);
  std::printf("ratio video_4k_step_back_after_seek_vs_0.1s %.3f (slowest step back)\n", slowest / 0.1);
  std::fflush(stdout);
  return true;
}

// Opens `clip` in the program, plays it for 10 s and prints the share of its pictures painted;
// with `steps`, then the frame-step times. False when it could not be measured.
bool MeasurePlayback(app::CVexorApp& vexor, const std::string& clip, const std::string& name, bool steps) {
  AnswerDialogs();
  if (!vexor.OpenDocumentFile(clip)) return false;
  codecsgui::CVXVideoView* view = nullptr;
  if (!PumpUntil([&] { return (view = codecsgui::CVXVideoView::GetActiveVideoView()) != nullptr; }, 10000))
    return false;
  if (app::CChildFrame* child = vexor.GetMainFrame()->ActiveChild()) child->showMaximized();
  PaintCounter paints(view->Area());
  Pump(1500);
  AnswerDialogs();
  constexpr int kSeconds = 10;
  constexpr double kRate = 30;
  paints.Start();
  if (!Command(vexor, ID_PLAY_FILE)) return false;
  Pump(kSeconds * 1000);
  const size_t distinct = paints.Stop();
  Command(vexor, ID_STOP_FILE);
  std::printf("%s: %zu distinct pictures painted in %d s (%llu paints) at %s in a %dx%d area\n", name.c_str(), distinct,
              kSeconds, static_cast<unsigned long long>(paints.Paints()), paints.LastSize().c_str(),
              view->Area()->width(), view->Area()->height());
  std::printf("ratio %s %.3f\n", name.c_str(), static_cast<double>(distinct) / (kRate * kSeconds));
  std::fflush(stdout);
  if (steps) {
    Pump(1000);
    const double forward = StepSeconds(vexor, paints, ID_FAST_FORWARD, 10);
    const double back = StepSeconds(vexor, paints, ID_SKIP_BACK, 10);
    std::printf("video_4k_frame_step_s %.3f (median of 10 Fast Forward steps to the painted picture)\n", forward);
    std::printf("video_4k_frame_step_back_s %.3f (median of 10 steps back)\n", back);
    if (back >= 0) std::printf("ratio video_4k_frame_step_back_vs_0.1s %.3f\n", back / 0.1);
    std::fflush(stdout);
    if (!MeasureStepsAfterSeeks(vexor, view, paints)) return false;
  }
  if (app::CChildFrame* child = vexor.GetMainFrame()->ActiveChild()) child->close();
  Pump(500);
  return true;
}

// The program with the playback clips; the number of measurements that failed.
int MeasureInProgram(const char* self, bool want4k, bool want1080p) {
  const std::string clip4k = want4k ? PlaybackClip("3840x2160") : "";
  const std::string clip1080p = want1080p ? PlaybackClip("1920x1080") : "";
  if ((want4k && clip4k.empty()) || (want1080p && clip1080p.empty())) {
    std::printf("video_bench: ffmpeg could not make the playback clips\n");
    return 1;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const fs::path home = fs::temp_directory_path() / ("vx_video_bench_" + std::to_string(::getpid()));
  for (const char* dir : {"config", "data", "cache"}) fs::create_directories(home / dir);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  std::vector<char*> args = {const_cast<char*>(self), const_cast<char*>("-nosplash"), nullptr};
  int argc = 2;
  int failures = 0;
  app::RunVexor(argc, args.data(), [&](app::CVexorApp& vexor) {
    QTimer::singleShot(3000, [&] {
      vexor.GetMainFrame()->showNormal();
      vexor.GetMainFrame()->resize(1600, 1000);
      if (want4k && !MeasurePlayback(vexor, clip4k, "video_4k_pictures_shown", true)) {
        std::printf("video_bench: the 4K clip could not be played in the program\n");
        ++failures;
      }
      if (want1080p && !MeasurePlayback(vexor, clip1080p, "video_1080p_pictures_shown", false)) {
        std::printf("video_bench: the 1080p clip could not be played in the program\n");
        ++failures;
      }
      QApplication::quit();
    });
  });
  std::error_code ec;
  fs::remove_all(home, ec);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](const std::string& name) { return only.empty() || name.find(only) != std::string::npos; };
  const std::string clip = Clip();
  if (clip.empty()) {
    std::printf("video_bench: ffmpeg could not make the clip\n");
    return 1;
  }
  int failures = 0;

  if (wanted("video_decode_vs_ffmpeg")) {
    failures += !vxbench::CompareRuns(
        "video_decode_vs_ffmpeg", 3, [&] { return DecodeAll(clip); },
        [&] {
          return vxbench::RunProgram({"ffmpeg", "-v", "error", "-threads", "1", "-i", clip, "-an", "-vf", "format=bgra",
                                      "-f", "null", "-"}) == 0;
        });
  }

  if (wanted("seek_latency_ms")) {
    QuietGraph graph;
    std::atomic<uint64_t> shown{0};
    graph.setFrameSink([&](VideoFramePtr) { ++shown; });
    if (graph.openMediaFile(clip) < 0) {
      ++failures;
    } else {
      std::mt19937 random(7);
      std::vector<double> ms;
      for (int i = 0; i < 20; ++i) {
        const uint64_t before = shown;
        const int permille = static_cast<int>(random() % 1000);
        ms.push_back(vxbench::Seconds([&] {
                       graph.setPositionPermille(permille);
                       while (shown == before) std::this_thread::sleep_for(std::chrono::microseconds(200));
                     }) *
                     1000.0);
      }
      std::sort(ms.begin(), ms.end());
      std::printf("seek_latency_ms %.1f (median of 20 random seeks)\n", (ms[9] + ms[10]) / 2);
    }
  }

  if (wanted("video_4k_pictures_shown") || wanted("video_1080p_pictures_shown") || wanted("frame_step"))
    failures += MeasureInProgram(argv[0], wanted("video_4k_pictures_shown") || wanted("frame_step"),
                                 wanted("video_1080p_pictures_shown"));

  if (wanted("extract_audio_vs_ffmpeg")) {
    SetCodecHelperFolder(HelperFolder());
    const std::string ours = (fs::temp_directory_path() / "vx_video_bench_ours.wav").string();
    const std::string theirs = (fs::temp_directory_path() / "vx_video_bench_ffmpeg.wav").string();
    const auto reset = [&] {
      std::error_code ec;
      fs::remove(ours, ec);
      fs::remove(theirs, ec);
    };
    failures += !vxbench::CompareRuns(
        "extract_audio_vs_ffmpeg", 5,
        [&] {
          std::string out = ours;
          return ExtractVideoAudio(clip, out, 5 * kMediaUnitsPerSecond, 15 * kMediaUnitsPerSecond) == 0;
        },
        [&] {
          return vxbench::RunProgram({"ffmpeg", "-v", "error", "-y", "-ss", "5", "-to", "15", "-i", clip, "-vn", "-c:a",
                                      "pcm_s16le", theirs}) == 0;
        },
        reset);
  }
  return failures == 0 ? 0 : 1;
}
