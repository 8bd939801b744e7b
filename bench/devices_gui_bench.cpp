// bench-libs: vx_devices_gui
// One tick of the recording dialog's 75-ms meter timer: new peaks for both meters, then the whole
// level display painted offscreen (two meters with their held-peak lines, the scale, the clip boxes
// and the state box), at the dialog's default size and at twice that. Median of 1000 ticks each.
// Prints "ratio record_meter_tick_vs_budget <tick time / 75 ms>" for the larger of the two (the
// goal is at most 0.05: the meters never starve the event loop).
#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "devices/gui/RecordDialog.h"
#include "devices/gui/RecordMeters.h"

namespace {

constexpr int kTicks = 1000;

double MedianTickMs(devgui::CRecordMeters& meters, QSize size) {
  meters.resize(size);
  QImage target(size, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> times;
  times.reserve(kTicks);
  uint32_t seed = 12345;
  for (int i = 0; i < kTicks; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const int32_t left = static_cast<int32_t>(seed % 8388608u);
    const int32_t right = static_cast<int32_t>((seed >> 7) % 8388608u);
    const auto start = std::chrono::steady_clock::now();
    meters.SetPeaks(left, right);
    meters.SetState(i % 2 ? "Recording" : "VOX Waiting", i % 2 ? 0x000000FFu : 0x0000FFFFu);
    meters.render(&target);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + kTicks / 2, times.end());
  return times[kTicks / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  devgui::CRecordMeters meters;
  const QSize normal = meters.sizeHint();
  const double once = MedianTickMs(meters, normal);
  const double twice = MedianTickMs(meters, normal * 2);
  std::printf("record meter tick at %dx%d: %.4f ms, at %dx%d: %.4f ms (median of %d)\n", normal.width(),
              normal.height(), once, normal.width() * 2, normal.height() * 2, twice, kTicks);
  std::printf("ratio record_meter_tick_vs_budget %.5f\n", std::max(once, twice) / devgui::kMeterTickMs);
  return 0;
}
