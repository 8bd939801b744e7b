// The view's arithmetic: a range moved onto a pane of another file, go-to and play-range windows
// aligned to frames, scrub speed, wheel steps and the inverted band of a drag selection.
#include <gtest/gtest.h>

#include "views/model/ViewRules.h"

namespace {

constexpr PaneTiming kStereo16{4, 44100, 44100 * 4 * 20};  // 20 s

TEST(ViewRules, MirroringKeepsTheMomentAcrossChannelsWordLengthsAndRates) {
  struct Case {
    const char* name;
    PaneTiming from, to;
    uint32_t start, end, wantStart, wantEnd;
  } cases[] = {
      {"stereo to mono", {4, 44100, 4000000}, {2, 44100, 2000000}, 0, 400000, 0, 200000},
      {"mono to stereo", {2, 44100, 2000000}, {4, 44100, 4000000}, 0, 200000, 0, 400000},
      // 16-bit stereo to 24-bit stereo: one second is 176400 bytes, then 264600.
      {"word length", {4, 44100, 1764000}, {6, 44100, 2646000}, 176400, 352800, 264600, 529200},
      // 44.1 kHz to 48 kHz: one second further on.
      {"rate", {4, 44100, 1764000}, {4, 48000, 1920000}, 176400, 352800, 192000, 384000},
      // 24-bit stereo onto 16-bit mono: positions stay on whole frames.
      {"frames", {6, 44100, 2646000}, {2, 44100, 882000}, 6 * 1001, 6 * 2001, 2 * 1001, 2 * 2001},
  };
  for (const Case& c : cases) {
    const auto [s, e] = MirrorRange(c.start, c.end, c.from, c.to);
    EXPECT_EQ(s, c.wantStart) << c.name;
    EXPECT_EQ(e, c.wantEnd) << c.name;
  }
}

TEST(ViewRules, AMirroredRangeBeyondTheOtherFileIsBroughtInsideIt) {
  const PaneTiming longer{4, 44100, 4000000}, shorter{4, 44100, 100000};
  auto [s, e] = MirrorRange(3000000, 3100000, longer, shorter);
  EXPECT_LT(s, e);
  EXPECT_EQ(e, 100000u);
  EXPECT_EQ(s, 0u);  // the width does not fit: the whole shorter file
  std::tie(s, e) = MirrorRange(3000000, 3040000, longer, shorter);
  EXPECT_EQ(e, 100000u);
  EXPECT_EQ(s, 60000u);
  std::tie(s, e) = MirrorRange(0, 100, longer, PaneTiming{4, 44100, 0});
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(e, 0u);
}

TEST(ViewRules, GotoShowsASecondEachSideWithinTheFile) {
  struct Case {
    const char* name;
    uint32_t length, location, start, end;
  } cases[] = {
      {"sample 44100", 1764000, 176400, 0, 352800},
      {"before one second", 1764000, 88200, 0, 176400},
      {"middle", 1764000, 882000, 705600, 1058400},
      {"near the end", 1764000, 1700000, 1411200, 1764000},
      {"file under two seconds", 300000, 200000, 0, 300000},
  };
  for (const Case& c : cases) {
    const PaneTiming t{4, 44100, c.length};
    const auto [s, e] = GotoRange(t, c.location);
    EXPECT_EQ(s, c.start) << c.name;
    EXPECT_EQ(e, c.end) << c.name;
  }
  EXPECT_EQ(GotoLocationBytes(kStereo16, true, 0, 44100), 176400u);
  EXPECT_EQ(GotoLocationBytes(kStereo16, false, 0.5, 0), 88200u);
  // 24-bit stereo: a time that falls inside a frame goes to the frame's start.
  EXPECT_EQ(GotoLocationBytes({6, 44100, 10000000}, false, 0.00001, 0) % 6, 0u);
  EXPECT_EQ(GotoLocationBytes({6, 44100, 10000000}, false, 1.0 / 3, 0) % 6, 0u);
}

TEST(ViewRules, PlayRangeMarginsAreWholeFramesInsideTheFile) {
  // "+1 sec" is 500 ms each side: (10 s, 12 s) plays (9.5 s, 12.5 s).
  auto [s, e] = PlayRangeWithMargin(kStereo16, 1764000, 2116800, 500);
  EXPECT_EQ(s, 1675800u);
  EXPECT_EQ(e, 2205000u);
  std::tie(s, e) = PlayRangeWithMargin(kStereo16, 35280, 100000, 500);  // selection at 0.2 s
  EXPECT_EQ(s, 0u);
  std::tie(s, e) = PlayRangeWithMargin(kStereo16, 1000000, kStereo16.length - 4, 2000);
  EXPECT_EQ(e, kStereo16.length);
  // 24-bit stereo at 44.1 kHz: 250 ms is 11025 frames; a margin never splits a frame.
  const PaneTiming t24{6, 44100, 6000000};
  std::tie(s, e) = PlayRangeWithMargin(t24, 600000, 600000, 250);
  EXPECT_EQ(s % 6, 0u);
  EXPECT_EQ(600000 - s, 11025u * 6);
  std::tie(s, e) = PlayRangeWithMargin({6, 11025, 6000000}, 600000, 600000, 333);
  EXPECT_EQ((600000 - s) % 6, 0u);
}

TEST(ViewRules, ScrubSpeedIsNeverZeroAndLimitedToNormalSpeed) {
  EXPECT_EQ(ScrubSpeed(100, 100, 800), 1);
  EXPECT_EQ(ScrubSpeed(180, 100, 800), 500);
  EXPECT_EQ(ScrubSpeed(300, 100, 800), 1000);
  EXPECT_EQ(ScrubSpeed(-300, 100, 800), -1000);
  EXPECT_EQ(ScrubSpeed(300, 100, 0), 1);  // a pane without width
}

TEST(ViewRules, WheelCountsOneNotchInAndEveryNotchOut) {
  EXPECT_DOUBLE_EQ(WheelZoomFactor(240), 0.8);
  EXPECT_DOUBLE_EQ(WheelZoomFactor(120), 0.8);
  EXPECT_DOUBLE_EQ(WheelZoomFactor(60), 0.9);
  EXPECT_DOUBLE_EQ(WheelZoomFactor(-240), 1.8);
  EXPECT_DOUBLE_EQ(WheelZoomFactor(-120), 1.4);
}

TEST(ViewRules, InvertedBandStartsAtTheAnchorWhenTheDirectionTurns) {
  int32_t parity = 0;
  EXPECT_EQ(InvertedBandStart(100, 90, &parity), 100);  // first move, leftward
  EXPECT_EQ(parity, 1);
  EXPECT_EQ(InvertedBandStart(90, 80, &parity), 91);  // on leftward
  EXPECT_EQ(InvertedBandStart(80, 95, &parity), 80);  // turns right
  EXPECT_EQ(parity, 0);
  EXPECT_EQ(InvertedBandStart(95, 99, &parity), 94);
  EXPECT_EQ(InvertedBandStart(99, 99, &parity), 99);  // no movement
}

TEST(ViewRules, CursorKindFollowsThePriorityOfScrubMarkerPencilAndEdge) {
  EXPECT_EQ(ChooseCursorKind({true, true, true, true}), 4);
  EXPECT_EQ(ChooseCursorKind({false, true, true, true}), 2);
  EXPECT_EQ(ChooseCursorKind({false, false, true, true}), 3);
  EXPECT_EQ(ChooseCursorKind({false, false, false, true}), 1);
  EXPECT_EQ(ChooseCursorKind({}), 0);
  EXPECT_TRUE(MarkersMovable(true, true));
  EXPECT_FALSE(MarkersMovable(false, true));
}

}  // namespace
