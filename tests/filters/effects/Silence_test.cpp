// Finding silent passages: where the marker goes, which byte ranges the remover lists, the lengths
// and distances that qualify, and that the marks stay with the analysed file.
#include <gtest/gtest.h>

#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/SilenceFilters.h"
#include "filters/framework/BlockRun.h"
#include "support/Signals.h"

namespace {

using vxtest::Params;
constexpr int kRate = 44100;
constexpr int kBytes = 3;  // the block runner's files are 24-bit

// A stretch of the test signal: a 440 Hz tone when sound is true, digital zero otherwise.
struct Piece {
  double seconds;
  bool sound;
};

// Joins the pieces into one interleaved signal. Each length is cut to whole frames, so half a
// second is 22050 frames, or 44100 values in stereo.
std::vector<int32_t> Build(const std::vector<Piece>& pieces, int channels) {
  std::vector<int32_t> x;
  for (const Piece& p : pieces) {
    const int frames = static_cast<int>(p.seconds * kRate);
    const std::vector<int32_t> part =
        p.sound ? vxtest::Tone(440, 0.3, kRate, frames, channels) : std::vector<int32_t>(static_cast<size_t>(frames) * channels, 0);
    x.insert(x.end(), part.begin(), part.end());
  }
  return x;
}

// Records the positions a filter reports, which are byte positions and go through Seconds before
// they are compared. The filter gets a pointer to this object, so it has to outlive the run.
class Markers : public IMarkerTarget {
 public:
  void AddMarker(uint32_t position) override { positions.push_back(position); }
  std::vector<uint32_t> positions;
};

// Seconds from a byte position of an interleaved file.
double Seconds(int64_t bytes, int channels) { return static_cast<double>(bytes) / kBytes / channels / kRate; }

TEST(Silence, OneSilenceBetweenTonesGivesAMiddleMarkerAndACutEndingBeforeTheSound) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::vector<int32_t> x = Build({{0.5, true}, {1.0, false}, {0.5, true}}, channels);
    Markers markers;
    CMarkSilenceFilter mark;
    // The second number is the minimum length in tenths of a second, the third the distance in
    // hundredths. The first is -60 for the marker but -600 for the remover on the same signal, so
    // the two lists are not interchangeable.
    Params(mark, {-60, 1, 0});
    mark.BindMarkerTarget(&markers);
    ASSERT_TRUE(vxtest::RunFilterBlocks(mark, x, channels, kRate, 4096).Ok());
    ASSERT_EQ(markers.positions.size(), 1u);
    // The silence lasts from 0.5 to 1.5 s, so its middle is 1.0 s. The tolerance allows for a
    // start found late: beginning at 0.6 s would move the middle to 1.05 s.
    EXPECT_NEAR(Seconds(markers.positions[0], channels), 1.0, 0.05);
    EXPECT_EQ(mark.MarkCount(), 1);

    CRemoveSilenceFilter remove;
    Params(remove, {-600, 1, 0});
    ASSERT_TRUE(vxtest::RunFilterBlocks(remove, x, channels, kRate, 4096).Ok());
    ASSERT_EQ(remove.SegmentCount(), 1);
    const WaveSegment s = remove.Segments()[0];
    EXPECT_GE(Seconds(s.start, channels), 0.5);
    EXPECT_LT(Seconds(s.start, channels), 0.6);  // the envelope decays for some tens of milliseconds
    // The tone returns at 1.5 s and the cut stops 0.1 s before it.
    EXPECT_NEAR(Seconds(s.end, channels), 1.4, 0.002);
    // A cut must begin on a whole frame, 6 bytes in stereo; otherwise the channels would change
    // places after it.
    EXPECT_EQ(s.start % (kBytes * channels), 0);
    EXPECT_FALSE(remove.AnalysedPath().empty());
  }
}

TEST(Silence, LengthDistanceAndEndOfFileRules) {
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    int minTenths, distHundredths;
    // The expected counts differ where silence reaches the end of the file: the remover lists a
    // cut there, but the marker sets nothing.
    size_t marks, segments;
  };
  // In the two-silence rows 0.2 s of tone lies between the silences, and their starts are 0.7 s
  // apart: a distance of 1 s exceeds both and 0.1 s neither. In the last row 0.9 s of stereo is
  // 79380 samples, short of 88200 but more than the 44100 of a mono second.
  const std::vector<Case> cases = {
      {"shorter than the minimum", {{0.3, true}, {0.4, false}, {0.3, true}}, 5, 0, 0, 0},
      {"two silences closer than the distance",
       {{0.3, true}, {0.5, false}, {0.2, true}, {0.5, false}, {0.3, true}}, 1, 100, 1, 1},
      {"the same, far enough apart", {{0.3, true}, {0.5, false}, {0.2, true}, {0.5, false}, {0.3, true}}, 1, 10, 2, 2},
      {"silence to the end of the file", {{0.3, true}, {0.8, false}}, 1, 0, 0, 1},
      {"a stereo second at 44.1 kHz is 88200 samples", {{0.3, true}, {0.9, false}, {0.3, true}}, 10, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int32_t> x = Build(c.pieces, 2);
    Markers markers;
    CMarkSilenceFilter mark;
    Params(mark, {-60, c.minTenths, c.distHundredths});
    mark.BindMarkerTarget(&markers);
    ASSERT_TRUE(vxtest::RunFilterBlocks(mark, x, 2, kRate, 1000).Ok());
    EXPECT_EQ(markers.positions.size(), c.marks);
    CRemoveSilenceFilter remove;
    Params(remove, {-600, c.minTenths, c.distHundredths});
    ASSERT_TRUE(vxtest::RunFilterBlocks(remove, x, 2, kRate, 1000).Ok());
    EXPECT_EQ(remove.Segments().size(), c.segments);
  }
}

TEST(Silence, SegmentsNeverRunBackwards) {
  // With no minimum length, silences shorter than the 0.1 s back-off qualify; their cut would end
  // before it starts and is left out.
  const std::vector<int32_t> x =
      Build({{0.2, true}, {0.1, false}, {0.2, true}, {0.3, false}, {0.2, true}, {0.13, false}, {0.2, true}}, 1);
  // The silences last 0.1, 0.3 and 0.13 s. The back-off uses up the first, and the third's
  // remaining 0.03 s goes to the envelope's decay, so just the one from 0.5 to 0.8 s leaves a cut.
  CRemoveSilenceFilter remove;
  Params(remove, {-600, 0, 0});
  ASSERT_TRUE(vxtest::RunFilterBlocks(remove, x, 1, kRate, 512).Ok());
  ASSERT_EQ(remove.SegmentCount(), 1);
  // Segments must come in file order without overlapping, so each start is held against the end
  // before it.
  int32_t previousEnd = 0;
  for (const WaveSegment& s : remove.Segments()) {
    EXPECT_LT(s.start, s.end);
    EXPECT_GE(s.start, previousEnd);
    previousEnd = s.end;
  }
  // Clearing drops the analysed file's path together with the list.
  remove.ClearSegments();
  EXPECT_EQ(remove.SegmentCount(), 0);
  EXPECT_TRUE(remove.AnalysedPath().empty());
}

TEST(Silence, MarksStayWithTheDocumentBoundAtStart) {
  // The resolver finds the analysed file's document when the run starts; another document becoming
  // active during the run (the resolver then answering another pane) does not move the marks.
  Markers analysed, other;
  std::string resolvedFor;
  // The resolver is shared by the whole class and captures locals by reference. No target is bound
  // directly here, so the resolver alone decides where the marks go.
  CMarkSilenceFilter::SetTargetResolver([&](const std::string& path) {
    resolvedFor = path;
    return &analysed;
  });
  const std::vector<int32_t> x = Build({{0.3, true}, {0.5, false}, {0.3, true}, {0.5, false}, {0.3, true}}, 1);
  CMarkSilenceFilter mark;
  Params(mark, {-60, 1, 0});
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(mark, x, 1, kRate, 4096, [&] {
    CMarkSilenceFilter::SetTargetResolver([&](const std::string&) { return &other; });
  });
  // The resolver is reset before the first ASSERT, since an early return would leave it with
  // references to destroyed locals.
  CMarkSilenceFilter::SetTargetResolver({});
  ASSERT_TRUE(run.Ok());
  EXPECT_FALSE(resolvedFor.empty());
  EXPECT_EQ(analysed.positions.size(), 2u);
  EXPECT_TRUE(other.positions.empty());
}

TEST(Silence, SilenceFromTheFirstSampleOpensOneSampleLater) {
  const std::vector<int32_t> x = Build({{0.5, false}, {0.3, true}}, 1);
  CRemoveSilenceFilter remove;
  Params(remove, {-600, 1, 0});
  ASSERT_TRUE(vxtest::RunFilterBlocks(remove, x, 1, kRate, 4096).Ok());
  ASSERT_EQ(remove.SegmentCount(), 1);
  // The cut opens at the second sample, one mono sample of 3 bytes into the file. It ends at 0.5 -
  // 0.1 = 0.4 s.
  EXPECT_EQ(remove.Segments()[0].start, kBytes);
  EXPECT_NEAR(Seconds(remove.Segments()[0].end, 1), 0.4, 0.002);
}

}  // namespace
