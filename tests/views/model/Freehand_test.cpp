// Freehand drawing: the stroke's curve and the drawn samples in the temporary copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "PaneTestSupport.h"
#include "platform/Paths.h"
#include "support/Signals.h"

namespace {

using panetest::PaneTest;
using panetest::Ramp;

std::vector<int32_t> ReadAll(const std::string& path) {
  CWaveBuffer buffer(4096, 4096);
  EXPECT_EQ(buffer.Open(path, true), 0) << path;
  WAVEFORMATEX format;
  buffer.GetFormat(&format);
  const int64_t samples = buffer.GetDataSize() / ((format.wBitsPerSample + 7) / 8);
  std::vector<int32_t> v(static_cast<size_t>(samples));
  if (samples > 0) buffer.ReadSamples(v.data(), static_cast<int32_t>(samples));
  buffer.Close();
  return v;
}

class FreehandTest : public PaneTest {
 protected:
  // A new empty file, made as the view makes its temporary names.
  std::string TempFile(const std::string& name) {
    const std::string path = (m_temp / name).string();
    EXPECT_TRUE(platform::CreateFileExclusive(path));
    return path;
  }
  int Column(int x) const { return pane.PencilCurve[static_cast<size_t>(x - pane.PaneRect.left)]; }
};

TEST_F(FreehandTest, CurveRunsStraightBetweenPointsWithoutFlatteningShallowStrokes) {
  Attach(MakeWav("m.wav", Ramp(4000, 1), 1));
  const int left = pane.PaneRect.left;
  pane.BeginPencil(left + 100, 100);
  EXPECT_TRUE(pane.PencilCurve.size() == static_cast<size_t>(pane.PaneRect.Width()));
  pane.ContinuePencil(left + 110, 105);
  // Half a pixel per column: a whole-pixel slope would be 0 and draw the segment flat at 105.
  const int expected[] = {100, 101, 101, 102, 102, 103, 103, 104, 104, 105};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Column(left + 100 + i), expected[i]) << i;
  EXPECT_EQ(Column(left + 110), 0);  // the larger end is not part of the segment

  // Going back to the left draws that stretch again; points outside the pane store nothing.
  pane.ContinuePencil(left + 90, 95);
  EXPECT_EQ(Column(left + 90), 95);
  EXPECT_EQ(Column(left + 109), 105);
  pane.ContinuePencil(-50, 80);
  EXPECT_EQ(Column(left), 80 + std::lround(15.0 * (left + 50) / (left + 90 + 50)));
  const std::vector<PanePoint> stroke = pane.PencilStrokePoints();
  ASSERT_FALSE(stroke.empty());
  EXPECT_EQ(stroke.front().x, left);
  EXPECT_EQ(stroke.back(), (PanePoint{left + 109, 105}));
}

TEST_F(FreehandTest, StereoStrokeStaysInTheBandItStartedIn) {
  Attach(MakeWav("s.wav", Ramp(4000, 2), 2));
  const PaneRectangle r = pane.PaneRect;
  pane.BeginPencil(r.left + 50, r.top + 20);
  EXPECT_EQ(pane.PencilUpperHalf, 1);
  pane.ContinuePencil(r.left + 60, r.top + 30);
  pane.ContinuePencil(r.left + 70, r.bottom - 20);  // the lower band: ignored
  EXPECT_EQ(pane.PencilPoints.size(), 2u);
  pane.BeginPencil(r.left + 50, r.bottom - 20);
  EXPECT_EQ(pane.PencilUpperHalf, 0);
  pane.ContinuePencil(r.left + 60, r.top + 5);
  EXPECT_EQ(pane.PencilPoints.size(), 1u);
  // A move without a stroke in progress does nothing.
  pane.PencilActive = 0;
  pane.ContinuePencil(r.left + 80, r.bottom - 30);
  EXPECT_EQ(pane.PencilPoints.size(), 1u);
}

TEST_F(FreehandTest, DrawnLevelsReplaceOneChannelOfTheVisibleRange) {
  for (int bits : {16, 24}) {
    const std::vector<int32_t> samples = Ramp(3000, 2);
    Attach(MakeWav("d" + std::to_string(bits) + ".wav", samples, 2, bits));
    const int frameBytes = 2 * bits / 8;
    pane.SetVisibleRange(1000 * frameBytes, 1400 * frameBytes);  // 400 frames over 796 columns
    const PaneRectangle r = pane.PaneRect;
    const int y = r.top + 40;
    pane.BeginPencil(r.left + 100, y);
    pane.ContinuePencil(r.left + 300, y);
    const std::string path = TempFile("pencil" + std::to_string(bits) + ".wav");
    ASSERT_TRUE(pane.WritePencilEdit(path));
    EXPECT_TRUE(pane.PencilCurve.empty());
    EXPECT_EQ(pane.PencilActive, 0);

    const std::vector<int32_t> copy = ReadAll(path);
    ASSERT_EQ(copy.size(), 800u);
    const int32_t level = pane.YToAmplitude(y, true);
    const int shift = bits == 16 ? 8 : 0;
    auto stored = [&](int32_t v) { return (v >> shift) << shift; };
    int drawn = 0;
    for (int f = 0; f < 400; ++f) {
      const int32_t original = samples[static_cast<size_t>(1000 + f) * 2];
      const int32_t left = copy[static_cast<size_t>(f) * 2];
      if (left != stored(original)) {
        EXPECT_EQ(left, stored(level)) << bits << " frame " << f;
        ++drawn;
      }
      EXPECT_EQ(copy[static_cast<size_t>(f) * 2 + 1], stored(samples[static_cast<size_t>(1000 + f) * 2 + 1]));
    }
    // Columns 100..299 of 796 cover about a quarter of the 400 frames.
    EXPECT_NEAR(drawn, 100, 2) << bits;
  }
}

TEST_F(FreehandTest, LevelsBetweenDistantColumnsRunStraight) {
  // Zoomed out: about five frames per column. The frames between two drawn columns follow the line
  // between their levels instead of holding one level and jumping at each column.
  Attach(MakeWav("z.wav", vxtest::Silence(8000), 1));
  pane.SetVisibleRange(0, 8000);
  const PaneRectangle r = pane.PaneRect;
  pane.BeginPencil(r.left + 100, r.top + 50);
  pane.ContinuePencil(r.left + 400, r.top + 250);
  const std::string path = TempFile("ramp.wav");
  ASSERT_TRUE(pane.WritePencilEdit(path));
  const std::vector<int32_t> copy = ReadAll(path);
  std::vector<int32_t> drawn;
  for (int32_t v : copy)
    if (v != 0) drawn.push_back(v);
  ASSERT_GT(drawn.size(), 1000u);
  // One pixel of the curve is this much level; held levels would jump by it at once.
  const int32_t pixel = pane.YToAmplitude(r.top + 100, true) - pane.YToAmplitude(r.top + 101, true);
  for (size_t i = 1; i < drawn.size(); ++i) {
    EXPECT_LE(drawn[i], drawn[i - 1]) << i;  // the stroke goes down the screen: the level falls
    ASSERT_LE(drawn[i - 1] - drawn[i], pixel / 2 + 256) << i;
  }
}

TEST_F(FreehandTest, ReleaseWithoutMovingKeepsTheSamplesAndFailuresAreReported) {
  const std::vector<int32_t> samples = Ramp(2000, 1);
  Attach(MakeWav("k.wav", samples, 1));
  pane.BeginPencil(pane.PaneRect.left + 10, pane.PaneRect.top + 10);
  const std::string path = TempFile("keep.wav");
  ASSERT_TRUE(pane.WritePencilEdit(path));
  const std::vector<int32_t> copy = ReadAll(path);
  ASSERT_EQ(copy.size(), samples.size());
  for (size_t i = 0; i < copy.size(); ++i) ASSERT_EQ(copy[i], (samples[i] >> 8) << 8) << i;

  // A temporary file that cannot be written: the user is told, nothing else changes.
  pane.BeginPencil(pane.PaneRect.left + 10, pane.PaneRect.top + 10);
  pane.ContinuePencil(pane.PaneRect.left + 40, pane.PaneRect.top + 30);
  const size_t boxes = m_boxes.Count();
  EXPECT_FALSE(pane.WritePencilEdit((m_temp / "missing-folder" / "x.wav").string()));
  EXPECT_GT(m_boxes.Count(), boxes);
  EXPECT_NE(m_boxes.LastText().find("Could not create a temporary file"), std::string::npos);
  EXPECT_TRUE(pane.PencilCurve.empty());
}

}  // namespace
