// bench-libs: vx_program
// The workstation idle: its main window with eight files open (10 s of 44.1 kHz stereo 16-bit noise
// each, in a private profile and working folder) and nothing playing, once the windows have settled.
// Prints "ratio idle_cpu_8_files <CPU seconds / wall seconds over 10 s>" (the goal is at most 0.01:
// an idle window repaints nothing that has not changed). Runs offscreen unless QT_QPA_PLATFORM says
// otherwise (under Xvfb: QT_QPA_PLATFORM=xcb).
#include <sys/resource.h>
#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/program/VexorMain.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 8;
constexpr int kSettleMs = 8000;
constexpr int kMeasureMs = 10000;

void WriteNoiseWav(const fs::path& path, int seconds, unsigned seed) {
  const uint32_t rate = 44100, channels = 2, frames = rate * static_cast<uint32_t>(seconds);
  const uint32_t dataBytes = frames * channels * 2;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(rate);
  u32(rate * channels * 2);
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> level(-8000, 8000);
  std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
  for (int16_t& s : samples) s = static_cast<int16_t>(level(random));
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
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
        const double cpu0 = CpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        QTimer::singleShot(kMeasureMs, [&, cpu0, wall0] {
          cpu = CpuSeconds() - cpu0;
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
