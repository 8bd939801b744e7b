// bench-libs: vx_codecs
// The video player core on a generated 30-s 1280x720 25-fps H.264 clip with a sound track:
// decoding and converting every picture to 32-bit RGB on one decoding thread without presentation
// pacing against ffmpeg doing the same ("ratio video_decode_vs_ffmpeg"); the median time from a
// random setPositionPermille to the shown picture over 20 seeks ("seek_latency_ms"); and the
// extraction of 10 s of sound against ffmpeg's ("ratio extract_audio_vs_ffmpeg"). And real-time
// playback of a generated 10-s 3840x2160 25-fps H.264 clip as the player does it (threaded decoding,
// late pictures left out): the media time from the start to the last picture shown over the wall
// time until it was shown ("ratio video_play_4k_realtime"; 1.0 is real time, below is slow motion),
// with the share of the pictures that were shown.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ToolRuns.h"
#include "codecs/ExternalConverters.h"
#include "codecs/video/VideoGraph.h"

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

std::string Clip4k() {
  return vxbench::Generated("vx_video_bench_2160p_10s.mp4", [](const std::string& out) {
    return std::vector<std::string>{"ffmpeg",     "-v",       "error",   "-y",
                                    "-f",         "lavfi",    "-i",      "testsrc2=size=3840x2160:rate=25:duration=10",
                                    "-c:v",       "libx264",  "-preset", "veryfast",
                                    "-pix_fmt",   "yuv420p",  out};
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

  if (wanted("video_play_4k_realtime")) {
    using Clock = std::chrono::steady_clock;
    const std::string clip4k = Clip4k();
    QuietGraph graph;
    std::mutex lock;
    int64_t lastTime = -1;
    Clock::time_point lastShown;
    graph.setFrameSink([&](VideoFramePtr frame) {
      std::lock_guard guard(lock);
      lastTime = frame->time;
      lastShown = Clock::now();
    });
    if (clip4k.empty() || graph.openMediaFile(clip4k) < 0) {
      std::printf("video_bench: the 4K clip could not be made or opened\n");
      ++failures;
    } else {
      const uint64_t before = graph.framesShown();
      const Clock::time_point start = Clock::now();
      graph.run();
      while (graph.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::lock_guard guard(lock);
      const double media = static_cast<double>(lastTime) / kMediaUnitsPerSecond;
      const double wall = std::chrono::duration<double>(lastShown - start).count();
      const uint64_t shown = graph.framesShown() - before, dropped = graph.framesDropped();
      std::printf("video_play_4k: %.2f s of media in %.2f s; %llu pictures shown, %llu left out as late (%.1f %% shown)\n",
                  media, wall, static_cast<unsigned long long>(shown), static_cast<unsigned long long>(dropped),
                  shown + dropped > 0 ? 100.0 * static_cast<double>(shown) / static_cast<double>(shown + dropped) : 0.0);
      std::printf("ratio video_play_4k_realtime %.3f\n", wall > 0 ? media / wall : 0.0);
    }
  }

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
