// bench-libs: vx_program
// The workstation idle: its main window with eight files open (10 s of 44.1 kHz stereo noise,
// 24-bit each, in a private profile and working folder) and nothing playing, once the windows have
// settled.
// Prints "ratio idle_cpu_8_files <CPU seconds / wall seconds over 10 s>" (the goal is at most 0.01:
// an idle window repaints nothing that has not changed). Runs offscreen unless QT_QPA_PLATFORM says
// otherwise (under Xvfb: QT_QPA_PLATFORM=xcb).
#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/program/VexorMain.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 8;
constexpr int kSettleMs = 8000;
constexpr int kMeasureMs = 10000;

// `seconds` of 44.1 kHz stereo noise at about -12 dBFS, a different take per seed.
void WriteNoiseWav(const fs::path& path, int seconds, unsigned seed) {
  constexpr int kRate = 44100, kChannels = 2;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> level(-2048000, 2048000);
  std::vector<int32_t> samples(static_cast<size_t>(kRate) * kChannels * static_cast<size_t>(seconds));
  for (int32_t& s : samples) s = level(random);
  vxbench::WriteWav24(path, samples, kRate, kChannels);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const fs::path home = fs::temp_directory_path() / ("vx_idle_bench_" + std::to_string(::getpid()));
  fs::create_directories(home);
  for (const char* dir : {"config", "data", "cache"}) fs::create_directories(home / dir);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  std::vector<std::string> files;
  for (int i = 0; i < kFiles; ++i) {
    files.push_back((home / ("Take" + std::to_string(i + 1) + ".wav")).string());
    WriteNoiseWav(files.back(), 10, static_cast<unsigned>(i + 1));
  }
  std::vector<char*> programArgs = {argv[0], const_cast<char*>("-nosplash"), files[0].data(), nullptr};
  int programArgc = 3;
  (void)argc;
  double ratio = -1, cpu = 0, wall = 0;
  const int result = app::RunVexor(programArgc, programArgs.data(), [&](app::CVexorApp& vexor) {
    QTimer::singleShot(1000, [&vexor, &files] {
      for (size_t i = 1; i < files.size(); ++i) vexor.OpenDocumentFile(files[i]);
    });
    // First-start questions (a tip, the library's welcome) are answered so that only the windows
    // stay; then the measuring starts.
    QTimer::singleShot(kSettleMs, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
      QTimer::singleShot(1000, [&] {
        const double cpu0 = vxbench::CpuSeconds(RUSAGE_SELF);
        const auto wall0 = std::chrono::steady_clock::now();
        QTimer::singleShot(kMeasureMs, [&, cpu0, wall0] {
          cpu = vxbench::CpuSeconds(RUSAGE_SELF) - cpu0;
          wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
          ratio = wall > 0 ? cpu / wall : -1;
          QApplication::quit();
        });
      });
    });
  });
  std::error_code ec;
  fs::remove_all(home, ec);
  std::printf("idle with %d files: %.3f CPU s over %.3f s\n", kFiles, cpu, wall);
  std::printf("ratio idle_cpu_8_files %.5f\n", ratio);
  return result == 0 && ratio >= 0 ? 0 : 1;
}
