// bench-libs: vx_codecs_gui
// The set-up of the codec option dialogs: each one (MP3 Encode, FLAC, Ogg Vorbis, WMA with the
// encoder's codec and format lists, AAC) and the MP3 Encoder preferences page made, shown offscreen
// and closed, median of 50 runs each. Prints "ratio codec_dialog_open_vs_budget <slowest / 100 ms>"
// (the goal is at most 0.5: opening a dialog before a save never feels slow).
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codecs/RegisterCodecs.h"
#include "codecs/gui/CodecDialogs.h"
#include "codecs/gui/Mp3SetupPage.h"
#include "platform/Profile.h"

namespace {

constexpr int kRuns = 50;
constexpr double kBudgetMs = 100.0;

// Runs `open` (which shows a modal dialog) with the dialog closed as soon as its loop runs.
double MedianOpenMs(const std::function<void()>& open) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    QTimer::singleShot(0, [] {
      if (auto* d = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget())) d->EndDialog(-1);
    });
    const auto start = std::chrono::steady_clock::now();
    open();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
  return times[kRuns / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::filesystem::path profile = std::filesystem::temp_directory_path() / "codecs_gui_bench.ini";
  platform::SetProfileFile(profile);
  RegisterCodecs();
  const std::vector<std::pair<const char*, std::function<void()>>> dialogs = {
      {"MP3 Encode", [] { codecsgui::RunMp3EncodeDialog("/tmp/out.mp3", "/tmp/in.wav", false); }},
      {"FLAC setup",
       [] {
         FlacSetupChoice c;
         codecsgui::RunFlacSetup("/tmp/out.flac", &c);
       }},
      {"Ogg Vorbis Encoder Setup",
       [] {
         OggSetupChoice c;
         codecsgui::RunOggSetup("/tmp/out.ogg", &c);
       }},
      {"Choose WMA codec",
       [] {
         int codec = 0, format = 0, vbr = 0;
         codecsgui::RunWmaChoice(&codec, &format, &vbr);
       }},
      {"AAC (m4a) Setup",
       [] {
         AacSetupChoice c;
         codecsgui::RunAacSetup("/tmp/out.m4a", &c);
       }},
  };
  double slowest = 0;
  for (const auto& [name, open] : dialogs) {
    const double ms = MedianOpenMs(open);
    std::printf("%s: %.3f ms (median of %d)\n", name, ms, kRuns);
    slowest = std::max(slowest, ms);
  }
  std::vector<double> pageTimes;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    {
      codecsgui::CMP3Setup page;
      page.show();
      QApplication::processEvents();
    }
    pageTimes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(pageTimes.begin(), pageTimes.begin() + kRuns / 2, pageTimes.end());
  std::printf("MP3 Encoder page: %.3f ms (median of %d)\n", pageTimes[kRuns / 2], kRuns);
  slowest = std::max(slowest, pageTimes[kRuns / 2]);
  std::printf("ratio codec_dialog_open_vs_budget %.5f\n", slowest / kBudgetMs);
  platform::SetProfileFile({});
  std::filesystem::remove(profile);
  return 0;
}
