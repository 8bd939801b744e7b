// Freehand drawing: the stroke's curve, one y per pixel column, and writing the drawn samples into
// a temporary copy of the visible range.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "document/WaveUtils.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"
#include "views/model/PaneInternal.h"
#include "views/model/WaveDisp.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr int32_t kPencilBlockSamples = 4096;
// The limits of a signed 24-bit sample, -2^23 and 2^23 - 1.
constexpr int32_t kMinSample = -8388608;
constexpr int32_t kMaxSample = 8388607;
}  // namespace

void CWaveDisp::BeginPencil(int32_t x, int32_t y) {
  // One entry per pixel column holds the stroke's y in view coordinates; 0 marks a column without
  // a stroke.
  PencilCurve.assign(static_cast<size_t>(std::max(0, PaneRect.Width())), 0);
  PencilActive = 1;
  PencilUpperHalf = 1;
  if (Channels == 2) {
    const int32_t middle = PaneRect.top + PaneRect.Height() / 2;
    // The starting point fixes the channel for the whole stroke. With two channels, a start
    // outside the pane counts as the lower half; otherwise the flag stays 1.
    PencilUpperHalf = (x >= PaneRect.left && x < PaneRect.right && y >= PaneRect.top && y < middle) ? 1 : 0;
  }
  Host().InvalidatePane(PaneRect, OverviewRect, false);
  PencilPoints.clear();
  PencilPoints.push_back({x, y});
}

void CWaveDisp::ContinuePencil(int32_t x, int32_t y) {
  if (!PencilActive || PencilCurve.empty()) return;
  if (Channels == 2) {
    // A stroke stays in the band of the channel it started in.
    const int32_t t = TimeAxisHeight;
    const int32_t middle = PaneRect.top + PaneRect.Height() / 2 - t / 2 - 8;
    if (x < PaneRect.left + t || x > PaneRect.right) return;
    // Points outside the band are dropped, not clamped, so the next accepted point is joined to
    // the last accepted one by a straight line.
    if (PencilUpperHalf ? (y < PaneRect.top || y > middle) : (y < middle || y > PaneRect.bottom - t - 6)) return;
  }
  PencilPoints.push_back({x, y});

  // Straight lines between consecutive points, interpolated in floating point: a slope of whole
  // pixels per column would flatten every shallow stroke into steps.
  std::fill(PencilCurve.begin(), PencilCurve.end(), int16_t{0});
  const int32_t columns = static_cast<int32_t>(PencilCurve.size());
  for (size_t i = 1; i < PencilPoints.size(); ++i) {
    const auto [x0, y0] = PencilPoints[i - 1];
    const auto [x1, y1] = PencilPoints[i];
    // A vertical piece has no slope and would divide by zero; the next segment starts from its end
    // point.
    if (x0 == x1) continue;
    const double slope = static_cast<double>(y1 - y0) / (x1 - x0);
    // The column at the larger x is left out. From (10, 100) to (14, 102) the columns 10 to 13 get
    // 100, 101, 101 and 102. Working from x0 with a signed slope serves strokes in both
    // directions.
    for (int32_t column = std::min(x0, x1); column < std::max(x0, x1); ++column) {
      const int32_t index = column - PaneRect.left;
      if (index < 0 || index >= columns) continue;
      const double value = std::round(y0 + slope * (column - x0));
      PencilCurve[static_cast<size_t>(index)] = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
  }
  Host().InvalidatePane(PaneRect, OverviewRect, false);
}

std::vector<PanePoint> CWaveDisp::PencilStrokePoints() const {
  std::vector<PanePoint> points;
  for (size_t i = 0; i < PencilCurve.size(); ++i)
    if (PencilCurve[i] != 0) points.push_back({PaneRect.left + static_cast<int32_t>(i), PencilCurve[i]});
  return points;
}

bool CWaveDisp::WritePencilEdit(const std::string& path) {
  PencilActive = 0;
  // The returns below go through this, so the curve's memory is released and the pane repainted on
  // success and failure alike.
  auto finish = [this](bool ok) {
    PencilCurve.clear();
    PencilCurve.shrink_to_fit();
    Host().InvalidatePane(PaneRect, OverviewRect, false);
    return ok;
  };
  if (!Wave) return finish(false);
  CWaveUtils utils;
  if (!utils.CopyRange(*Wave, path, ViewStart, ViewEnd, 0, 0)) {
    platform::AfxMessageBox(IDS_PENCIL_TEMP_FILE, platform::MB_ICONEXCLAMATION);
    return finish(false);
  }

  // The drawn level of every frame the stroke covers, frames counted from the copy's start.
  const int channels = std::max(1, Channels);
  const int channel = (channels == 2 && !PencilUpperHalf) ? 1 : 0;
  const bool upper = channels != 2 || PencilUpperHalf != 0;
  // The ordered map gives the first and last frame to rewrite and lets each block find its own
  // frames quickly. A frame reached twice keeps the later level.
  std::map<int64_t, int32_t> drawn;
  bool first = true;
  int64_t previousFrame = 0;
  int32_t previousLevel = 0;
  for (size_t i = 0; i < PencilCurve.size(); ++i) {
    if (PencilCurve[i] == 0) continue;
    const int32_t x = PaneRect.left + static_cast<int32_t>(i);
    // Turns a byte offset into a frame: 400 bytes into the view with 2 bytes per sample and 2
    // channels is frame 100.
    const int64_t frame = static_cast<int64_t>(PixelToPosition(x) - ViewStart) / std::max(1, BytesPerSample) / channels;
    const int32_t level = std::clamp(YToAmplitude(PencilCurve[i], upper), kMinSample, kMaxSample);
    // Between two drawn columns the level runs in a straight line, not in a step.
    if (!first && frame > previousFrame) {
      const double span = static_cast<double>(frame - previousFrame);
      for (int64_t f = previousFrame + 1; f < frame; ++f)
        drawn[f] = static_cast<int32_t>(std::lround(previousLevel + (level - previousLevel) * (f - previousFrame) / span));
    }
    drawn[frame] = level;
    first = false;
    previousFrame = frame;
    previousLevel = level;
  }
  // Without a drawn column the plain copy is the result and counts as success. The begin and
  // rbegin calls below also need a map that is not empty.
  if (drawn.empty()) return finish(true);

  CWaveBuffer copy(kPencilBlockSamples, kPencilBlockSamples);
  int rc = copy.Open(path, false);
  if (rc != 0) {
    pane_internal::ShowWaveError(path, rc);
    return finish(false);
  }
  WAVEFORMATEX format;
  copy.GetFormat(&format);
  const int64_t frameBytes = std::max<int>(1, format.nBlockAlign);
  const int64_t bytesPerSample = std::max(1, (format.wBitsPerSample + 7) / 8);
  const int64_t totalFrames = copy.GetDataSize() / frameBytes;
  const int64_t firstFrame = drawn.begin()->first;
  // The stroke may reach beyond the last frame of the copy, and those levels are dropped.
  const int64_t lastFrame = std::min(drawn.rbegin()->first, totalFrames - 1);
  // Blocks are counted in whole frames, 2048 for two channels, so that a block never splits a
  // frame.
  const int64_t blockFrames = kPencilBlockSamples / channels;
  bool ok = copy.Seek(firstFrame * frameBytes, 0) >= 0;
  for (int64_t frame = firstFrame; ok && frame <= lastFrame; frame += blockFrames) {
    const int64_t frames = std::min(blockFrames, lastFrame + 1 - frame);
    const int64_t want = frames * channels * bytesPerSample;
    const int64_t got = copy.ReadBlock(static_cast<int32_t>(frames * channels));
    // A short read ends the loop before anything of that block is written back.
    if (got != want) {
      ok = false;
      break;
    }
    int32_t* samples = copy.GetReadPtr();
    // Only the drawn frames of the chosen channel are replaced in the interleaved block; the other
    // samples go back as they were read.
    for (auto it = drawn.lower_bound(frame); it != drawn.end() && it->first < frame + frames; ++it)
      samples[(it->first - frame) * channels + channel] = it->second;
    // Reading has moved the file position past the block, so it steps back by the bytes read
    // before writing over them. The write then leaves it at the start of the next block.
    ok = copy.Seek(-got, 1) >= 0 && copy.WriteBlock(got) == got;
  }
  copy.Close();
  if (!ok) {
    // Failures in seeking and reading are reported with this same code.
    pane_internal::ShowWaveError(path, WAVERR_CANNOTWRITE);
    return finish(false);
  }
  return finish(true);
}
