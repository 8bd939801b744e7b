/*
 * Checks the waveform pane through its public fields and calls, without drawing on a screen. The
 * geometry tests build a bare pane and set its rectangles and ranges by hand, while the fixture
 * tests write small WAV files, attach them and then drive zoom, scrolling, markers and texts.
 * Positions are byte offsets into the audio data, so 16-bit stereo advances 4 per frame and 176400
 * per second at 44100 Hz. Many tests are sequences: each step starts from the view, selection,
 * gain or marker table the previous one left, so inserting or reordering calls changes later
 * expected values.
 */
#include "views/model/WaveDisp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PaneTestSupport.h"
#include "platform/Globals.h"
#include "support/Signals.h"
#include "wave/PeakFile.h"

namespace {

namespace fs = std::filesystem;
using panetest::PaneTest;
using panetest::Ramp;

// A pane without a file whose range and rectangles a test sets directly.
void SetGeometry(CWaveDisp& pane) {
  // These numbers make the mappings easy to follow: the view spans 3000 bytes over 300 plot
  // pixels, so one pixel is 10 bytes. The overview also starts right of the ruler, leaving 900
  // pixels for the 10000 bytes of Length.
  pane.PaneRect = {100, 0, 500, 200};
  pane.RulerWidth = 100;  // plot from x = 200, width 300
  pane.ViewStart = 1000;
  pane.ViewEnd = 4000;
  pane.Length = 10000;
  pane.OverviewRect = {0, 0, 1000, 20};
}

TEST(WaveDispGeometry, PixelAndPositionMappingsClampToThePlot) {
  CWaveDisp pane;
  SetGeometry(pane);
  struct Case {
    int32_t x;
    uint32_t position;
  } toPosition[] = {{199, 1000}, {200, 1000}, {350, 2500}, {500, 4000}, {501, 4000}, {201, 1010}, {-5, 1000}};
  // Pixels outside the plot return the nearer view edge instead of an extrapolated position.
  // Inside, x 350 lies 150 pixels into the plot, giving 1000 + 150 x 10 = 2500.
  for (const Case& c : toPosition) EXPECT_EQ(pane.PixelToPosition(c.x), c.position) << "x " << c.x;
  struct Back {
    uint32_t position;
    int32_t x;
  } toPixel[] = {{999, 200}, {1000, 200}, {2500, 350}, {4000, 500}, {4001, 500}, {1019, 201}};
  // The way back drops the fraction: position 1019 is 1.9 pixels into the plot and lands on 201,
  // not 202.
  for (const Back& c : toPixel) EXPECT_EQ(pane.PositionToPixel(c.position), c.x) << "position " << c.position;
  // The unclamped variant may leave the pane: (7000 - 1000) / 10 = 600 pixels right of 200 is 800,
  // although the plot ends at 500.
  EXPECT_EQ(pane.PositionToPixelUnclamped(7000), 800);
  EXPECT_EQ(pane.OverviewPixelToPosition(99), 0u);
  // 450 of the 900 overview pixels are half of the length. The overview maps the whole file and
  // ignores the visible range.
  EXPECT_EQ(pane.OverviewPixelToPosition(550), 5000u);
  EXPECT_EQ(pane.OverviewPixelToPosition(1001), 10000u);
  EXPECT_EQ(pane.PositionToOverviewPixel(0), 100);
  EXPECT_EQ(pane.PositionToOverviewPixel(2500), 325);
  EXPECT_EQ(pane.PositionToOverviewPixel(10001), 1000);
}

TEST(WaveDispGeometry, PaneWithoutFileMapsEveryPixelToItsUnitRange) {
  CWaveDisp pane;
  pane.PaneRect = {0, 0, 400, 100};
  for (int32_t x : {-10, 0, 200, 399, 400, 1000}) EXPECT_LE(pane.PixelToPosition(x), 1u) << x;
  EXPECT_FALSE(pane.HasWaveFile());
  EXPECT_EQ(pane.SetVisibleRange(0, 500), 0);
  // Without a file the length counts as 1 rather than 0, so the view keeps a width of one that the
  // mappings can divide by. The refused call above must leave that range alone.
  EXPECT_EQ(pane.GetViewEnd(), 1u);
}

TEST(WaveDispGeometry, LevelMappingDividesByTheFullScaleLevel) {
  // The full-scale level is a global that this test changes further down, so the run state is
  // reset here and again before the last check.
  platform::ResetRunState();
  CWaveDisp pane;
  pane.PaneRect = {0, 100, 400, 500};  // H = 400
  pane.Channels = 1;
  // Mono: h = 200, centre 300; per = 8388352 * 100 / 200.
  EXPECT_EQ(pane.YToAmplitude(300, true), 0);
  EXPECT_EQ(pane.YToAmplitude(100, true), 8388352);
  // y 200 is 100 pixels above the centre, half of the 200 pixels that stand for full scale, so the
  // result is half of 8388352.
  EXPECT_EQ(pane.YToAmplitude(200, true), 4194176);
  // Doubling the gain stretches the curve to twice its height, so the same pixel now stands for
  // half the level.
  pane.Gain = 200;
  EXPECT_EQ(pane.YToAmplitude(200, true), 2097088);
  pane.Gain = 100;
  pane.Offset = 5000;  // the level's zero moves by Gain x Offset / 5000 = 100 px
  EXPECT_EQ(pane.YToAmplitude(200, true), 0);
  pane.Offset = 0;
  pane.Channels = 2;  // q = 100; upper centre 200, lower centre 400
  EXPECT_EQ(pane.YToAmplitude(200, true), 0);
  EXPECT_EQ(pane.YToAmplitude(100, true), 8388352);
  // The flag chooses the channel whose centre line is used. For the lower one, y 450 is 50 pixels
  // below 400, and 50 / 100 of full scale gives the negative half.
  EXPECT_EQ(pane.YToAmplitude(450, false), -4194176);
  FullScaleLevel = 8388607;
  EXPECT_EQ(pane.YToAmplitude(100, true), 8388607);
  platform::ResetRunState();
  pane.Channels = 1;
  pane.TimeAxisHeight = 400;  // no height left: no division by zero
  EXPECT_EQ(pane.YToAmplitude(50, true), 0);
}

TEST(WaveDispGeometry, FrequencyAxisMappings) {
  CWaveDisp pane;
  pane.SampleRate = 44100;
  pane.FMin = 0;
  pane.FMax = 20000;
  pane.FreqAxis = 0;
  EXPECT_EQ(pane.FrequencyToY(10000, 0, 400), 200);
  // On the linear axis 20000 Hz cover 400 pixels, 50 Hz each, counted up from the bottom: 15000 Hz
  // is 300 pixels high, so y is 400 - 300 = 100.
  EXPECT_EQ(pane.FrequencyToY(15000, 0, 400), 100);
  pane.FreqAxis = 1;
  pane.FftSize = 441;  // bin = f / 50
  pane.YScale = 100;
  // 5000 Hz is bin 100, whose logarithm 2 times YScale gives 200 pixels above the bottom at 400.
  EXPECT_EQ(pane.FrequencyToY(5000, 0, 400), 200);  // log10(100) * 100
  pane.HistogramMode = true;                        // histograms are always linear
  EXPECT_EQ(pane.FrequencyToY(10000, 0, 400), 200);
  pane.HistogramMode = false;
  EXPECT_EQ(pane.FrequencyToY(0, 0, 400), INT32_MAX);  // log of 0 saturates instead of overflowing
}

TEST(VexorTkTest, BandStaysInsideThePaneUnderTheMouse) {
  const PaneRectangle source{10, 10, 500, 200}, destination{10, 250, 500, 450};
  struct Case {
    // The dragged rectangle comes as the mouse left it, so right may be smaller than left. The
    // pane that holds the band is found from where the drag lies, and outside box mode that pane
    // supplies top and bottom.
    PaneRectangle tracked;
    bool box;
    PaneRectangle band;
  } cases[] = {
      {{50, 20, 600, 60}, false, {50, 10, 500, 200}},     // right limited to the source frame
      {{50, 260, 120, 300}, false, {50, 250, 120, 450}},  // in the destination pane
      {{300, 20, 100, 60}, false, {100, 10, 300, 200}},   // dragged leftwards: left <= right
      {{50, 20, 120, 60}, true, {50, 20, 120, 60}},       // box mode keeps its own top and bottom
      {{50, 20, 0, 60}, false, {10, 10, 50, 200}},        // right limited to the frame's left
  };
  for (const Case& c : cases) {
    // A new tracker for each case keeps the stored edges of one drag from satisfying the checks of
    // the next.
    CVexorTk tracker;
    tracker.BoxMode = c.box;
    EXPECT_EQ(tracker.DrawTrackerRect(c.tracked, source, destination), c.band);
    // The limited and ordered band is also stored in the tracker, because a box zoom later takes
    // its edges from these fields and not from the returned rectangle.
    EXPECT_EQ(tracker.TrackLeft, c.band.left);
    EXPECT_EQ(tracker.TrackBottom, c.band.bottom);
  }
}

TEST_F(PaneTest, InitAndLayoutPlaceTheControlsAroundTheFrame) {
  EXPECT_EQ(pane.Controls.GainSliderMin, 1);
  EXPECT_EQ(pane.Controls.GainSliderPos, pane.Gain);
  // Set before the layout call, since both sliders end above the time axis: 360 - 12 = 348.
  pane.TimeAxisHeight = 12;
  pane.PlayCursorPos = 100;
  pane.SetPaneRect(20, 60, 620, 360);
  // The drawing area lies 2 pixels inside the frame on each side. GetPaneRect adds the border
  // back, so callers get the rectangle they passed in.
  EXPECT_EQ(pane.PaneRect, (PaneRectangle{22, 62, 618, 358}));
  EXPECT_EQ(pane.GetPaneRect(), (PaneRectangle{20, 60, 620, 360}));
  EXPECT_EQ(pane.Controls.ScrollRect, (PaneRectangle{20, 360, 620, 376}));
  EXPECT_EQ(pane.Controls.OffsetSliderRect, (PaneRectangle{620, 60, 640, 348}));
  EXPECT_EQ(pane.Controls.GainSliderRect, (PaneRectangle{640, 60, 660, 348}));
  EXPECT_EQ(pane.Controls.LabelRect, (PaneRectangle{700, 44, 810, 60}));
  // A new layout drops the play cursor, set to 100 above, so no line remains at a place computed
  // for the old size.
  EXPECT_EQ(pane.PlayCursorPos, -1);
  EXPECT_TRUE(pane.NeedsRecompute);

  CWaveDisp unbound;
  unbound.SetPaneRect(0, 0, 100, 100);  // nothing before Init
  EXPECT_EQ(unbound.PaneRect, PaneRectangle{});
}

TEST_F(PaneTest, AttachLabelsTheFormatAndReadsTheBroadcastWaveStart) {
  Attach(MakeWav("stereo.wav", vxtest::Silence(4410, 2), 2));
  EXPECT_EQ(pane.Controls.LabelText, "Stereo, 44.1kHz");
  EXPECT_EQ(pane.GetLength(), 4410u * 4);
  EXPECT_EQ(pane.GetSelectionEnd(), 4410u * 4);
  EXPECT_EQ(pane.FMax, 22050.0);
  // The scroll bar works in ten-thousandths of the file length, so a page of 10000 means the whole
  // file is visible.
  EXPECT_EQ(pane.Controls.ScrollPage, 10000);
  Attach(MakeWav("mono.wav", vxtest::Silence(800, 1), 1, 16, 8000));
  EXPECT_EQ(pane.Controls.LabelText, "Mono,  8.0kHz");
  EXPECT_EQ(pane.BwfStartSeconds, 0.0);

  // The expected start divides the reference by the sample rate and by the two channels: 2 x 44100
  // x 3600 / (44100 x 2) = 3600 seconds. That start is then added to displayed positions, so
  // position 0 reads as one hour.
  const uint64_t reference = 2ull * 44100 * 3600;
  Attach(MakeWav("bwf.wav", vxtest::Silence(441, 2), 2, 16, 44100,
                 vxtest::MakeBextBody("d", "o", "r", "2024-01-01", "00:00:00", reference)));
  EXPECT_DOUBLE_EQ(pane.BwfStartSeconds, 3600.0);
  EXPECT_EQ(pane.FormatPosition(0), "01:00:00.0000");
}

TEST_F(PaneTest, PeakFileIsRebuiltOnlyWhenOlderThanTheWave) {
  const std::string wav = MakeWav("t.wav", vxtest::Tone(440, 0.5, 44100, 44100, 2), 2);
  const std::string pkf = GetPeakFileNameFor(wav);
  Attach(wav);
  ASSERT_TRUE(fs::exists(pkf));
  EXPECT_EQ(pane.PeakFileBuilt, 1);
  // Write times are set explicitly, seconds apart, so the result does not depend on how quickly
  // the files were written or how finely the file system records time.
  const auto now = fs::last_write_time(wav);
  fs::last_write_time(pkf, now + std::chrono::seconds(10));
  pane.DetachWave();
  // Cleared by hand, so the flag from the first build cannot be mistaken for a second one.
  pane.PeakFileBuilt = 0;
  Attach(wav);
  EXPECT_EQ(pane.PeakFileBuilt, 0) << "a newer peak file is used as it is";
  // The wave is now 10 seconds newer than the peak file, which stands at now + 10.
  fs::last_write_time(wav, now + std::chrono::seconds(20));
  Attach(wav);
  EXPECT_EQ(pane.PeakFileBuilt, 1) << "touching the wave rebuilds the peak file";
}

TEST_F(PaneTest, RangesAndSelectionAreCutToTheLength) {
  Attach(MakeWav("r.wav", vxtest::Silence(10000, 2), 2));
  // An end of 0 means up to the end of the file, here 10000 frames x 4 bytes = 40000.
  pane.SetVisibleRange(4000, 0);
  EXPECT_EQ(pane.GetViewStart(), 4000u);
  EXPECT_EQ(pane.GetViewEnd(), 40000u);
  pane.SetVisibleRange(4000, 99999);
  EXPECT_EQ(pane.GetViewEnd(), 40000u);
  // 36000 of 40000 bytes are visible, which is 9000 ten-thousandths.
  EXPECT_EQ(pane.Controls.ScrollPage, 9000);
  pane.SetSelectionEnd(123456);
  EXPECT_EQ(pane.GetSelectionEnd(), 40000u);
  pane.SetSelectionStart(400);
  EXPECT_DOUBLE_EQ(pane.GetSelectionSeconds(), 39600.0 / 176400.0);
}

TEST_F(PaneTest, DetachForgetsTheBufferSoNothingTouchesItAfterwards) {
  Attach(MakeWav("d.wav", vxtest::Silence(1000, 2), 2));
  pane.ZoomDepth = 3;
  pane.DetachWave();
  // The order matters: the pane holds a plain pointer to a buffer it does not own, so it must be
  // detached before the buffer goes. The calls below would reach freed memory if the pointer were
  // kept.
  m_buffers.clear();  // the document destroys the buffer
  EXPECT_EQ(pane.Wave, nullptr);
  EXPECT_FALSE(pane.HasWaveFile());
  EXPECT_EQ(pane.GetLength(), 1u);
  EXPECT_EQ(pane.ZoomDepth, 0);
  EXPECT_EQ(pane.SetVisibleRange(0, 0), 0);
  pane.ReloadWave();
  pane.SnapSelectionToZeroCrossings();
  pane.AddMarker(10);  // kept in the table, stored nowhere
  EXPECT_GT(view.repaints, 0);
}

// ---------------------------------------------------------------- zoom and scrolling

TEST_F(PaneTest, ZoomHistoryUndoesSixStepsThenZoomsOutAboutTheCentre) {
  Attach(MakeWav("z.wav", vxtest::Silence(100000, 2), 2));
  std::vector<std::pair<uint32_t, uint32_t>> before;
  for (int i = 0; i < 8; ++i) {
    before.emplace_back(pane.GetViewStart(), pane.GetViewEnd());
    const uint32_t width = pane.GetViewEnd() - pane.GetViewStart();
    // Dividing by 4 and multiplying again rounds down to whole 4-byte frames, so the zoomed view
    // can be compared exactly with the selection.
    pane.SetSelectionStart(pane.GetViewStart() + width / 4 / 4 * 4);
    pane.SetSelectionEnd(pane.GetViewStart() + width / 2 / 4 * 4);
    // The gain changes before each zoom because a history entry holds the gain along with the
    // range, and the undo loop checks both.
    pane.Gain = 100 + i;
    pane.ZoomToSelection();
    EXPECT_EQ(pane.GetViewStart(), pane.GetSelectionStart());
    EXPECT_EQ(pane.GetViewEnd(), pane.GetSelectionEnd());
  }
  // The history holds six entries and, once full, takes no more: zooms 7 and 8 are not recorded.
  // The first ZoomOut therefore jumps from the view after zoom 8 straight to the one before zoom
  // 6, which is why the loop starts at index 5.
  EXPECT_EQ(pane.ZoomDepth, 6);
  for (int i = 5; i >= 0; --i) {
    pane.ZoomOut(0, 2);
    EXPECT_EQ(pane.GetViewStart(), before[i].first) << "back to before zoom " << i + 1;
    EXPECT_EQ(pane.GetViewEnd(), before[i].second);
    EXPECT_EQ(pane.Gain, 100 + i);
  }
  EXPECT_EQ(pane.ZoomDepth, 0);
  pane.SetVisibleRange(100000, 140000);
  pane.ZoomOut(0, 2);  // the history is empty: zoom out by the factor about the centre
  // The centre is 120000 and the width of 40000 doubles to 80000, so the view reaches 40000 to
  // either side.
  EXPECT_EQ(pane.GetViewStart(), 80000u);
  EXPECT_EQ(pane.GetViewEnd(), 160000u);
  EXPECT_EQ(pane.Gain, 100);
  EXPECT_EQ(pane.Controls.GainSliderPos, 100);
}

// The mark a Cut leaves (4 bytes) is a cursor, not a selection: Zoom In halves the view around it
// instead of showing a sample of blank pane, and Zoom Out goes back step by step.
TEST_F(PaneTest, ZoomInOnTheMarkACutLeavesHalvesTheViewAroundIt) {
  Attach(MakeWav("zc.wav", vxtest::Silence(100000, 2), 2));  // 400000 bytes
  pane.SetVisibleRange(0, 400000);
  pane.SetSelectionStart(300000);
  pane.SetSelectionEnd(300004);
  pane.ZoomToSelection();
  // Half of 400000 is 200000, laid around the mark at 300000. The next halving gives 100000, hence
  // 250000 to 350000, while the selection itself stays where it is.
  EXPECT_EQ(pane.GetViewStart(), 200000u);
  EXPECT_EQ(pane.GetViewEnd(), 400000u) << "kept inside the file";
  pane.ZoomToSelection();
  EXPECT_EQ(pane.GetViewStart(), 250000u);
  EXPECT_EQ(pane.GetViewEnd(), 350000u);
  EXPECT_EQ(pane.GetSelectionStart(), 300000u);
  EXPECT_EQ(pane.GetSelectionEnd(), 300004u);
  pane.ZoomOut(0, 2);
  EXPECT_EQ(pane.GetViewStart(), 200000u);
  EXPECT_EQ(pane.GetViewEnd(), 400000u);
  pane.ZoomOut(0, 2);
  EXPECT_EQ(pane.GetViewStart(), 0u);
  EXPECT_EQ(pane.GetViewEnd(), 400000u);
}

TEST_F(PaneTest, ZoomOutByFactorAndToTheWholeFile) {
  Attach(MakeWav("zo.wav", vxtest::Silence(100000, 2), 2));
  pane.SetVisibleRange(200000, 240000);
  pane.Gain = 300;
  pane.Offset = 2000;
  // A first argument of 1 restarts instead of stepping back: the range widens by the factor about
  // its centre, and gain and offset return to 100 and 0.
  pane.ZoomOut(1, 4);
  EXPECT_EQ(pane.GetViewStart(), 220000u - 80000u);
  EXPECT_EQ(pane.GetViewEnd(), 220000u + 80000u);
  EXPECT_EQ(pane.Gain, 100);
  EXPECT_EQ(pane.Offset, 0);
  pane.SetVisibleRange(10000, 50000);
  pane.ZoomOut(1, 4);  // limited to the file
  EXPECT_EQ(pane.GetViewStart(), 0u);
  // The centre 30000 less 80000 falls before the file, so the start is cut to 0. The end stays at
  // 30000 + 80000; the lost width is not added on the right.
  EXPECT_EQ(pane.GetViewEnd(), 110000u);
  // A negative factor shows the whole file.
  pane.ZoomOut(1, -1);
  EXPECT_EQ(pane.GetViewStart(), 0u);
  EXPECT_EQ(pane.GetViewEnd(), pane.GetLength());
  pane.SetVisibleRange(0, 1000);
  pane.ZoomToSelection();
  pane.ZoomOut(1, 2);  // restart empties the history
  EXPECT_EQ(pane.ZoomDepth, 0);
}

TEST_F(PaneTest, ZoomRefusesANarrowViewAndGuardsAFlatBox) {
  Attach(MakeWav("zb.wav", vxtest::Silence(10000, 2), 2));
  // 16 bytes are just four stereo frames, too narrow to zoom further. The refusal must not leave a
  // history entry either.
  pane.SetVisibleRange(100, 116);
  pane.ZoomToSelection();
  EXPECT_EQ(pane.ZoomDepth, 0);
  pane.SetVisibleRange(0, 40000);
  pane.Tracker.BoxMode = 1;
  pane.Tracker.TrackTop = pane.Tracker.TrackBottom = 100;  // zero height
  pane.Tracker.TrackLeft = pane.PaneRect.left;
  pane.Tracker.TrackRight = pane.PaneRect.left + pane.PaneRect.Width() / 2;
  pane.ZoomToSelection();
  // The gain grows by pane height over box height. A box without height counts as one pixel, so
  // the factor is the full pane height and no division by zero occurs.
  EXPECT_EQ(pane.Gain, 100 * pane.PaneRect.Height());
  EXPECT_EQ(pane.GetViewStart(), 0u);
  EXPECT_EQ(pane.GetViewEnd(), 20000u);
}

TEST_F(PaneTest, ScrollBarAndTrackbarSteps) {
  Attach(MakeWav("s.wav", vxtest::Silence(25000, 2), 2));  // 100000 bytes
  pane.SetVisibleRange(80000, 90000);
  pane.OnHScroll(ScrollCode::PageDown, 0);
  EXPECT_EQ(pane.GetViewStart(), 90000u);
  EXPECT_EQ(pane.GetViewEnd(), 100000u);
  pane.OnHScroll(ScrollCode::PageDown, 0);  // at the end: keeps the width, ends at the length
  EXPECT_EQ(pane.GetViewStart(), 90000u);
  EXPECT_EQ(pane.GetViewEnd(), 100000u);
  pane.OnHScroll(ScrollCode::LineUp, 0);
  // A line step moves by a tenth of the visible width, here 1000 of 10000 bytes.
  EXPECT_EQ(pane.GetViewStart(), 89000u);
  pane.SetVisibleRange(4000, 14000);
  pane.OnHScroll(ScrollCode::PageUp, 0);
  // Only 4000 bytes remain to the left, so the page stops at 0 and keeps its width of 10000.
  EXPECT_EQ(pane.GetViewStart(), 0u);
  EXPECT_EQ(pane.GetViewEnd(), 10000u);
  pane.OnHScroll(ScrollCode::ThumbPosition, 5000);
  // The thumb position counts ten-thousandths of the length: 5000 of 10000 is byte 50000 of
  // 100000.
  EXPECT_EQ(pane.GetViewStart(), 50000u);
  EXPECT_EQ(pane.GetViewEnd(), 60000u);
  pane.AnalysisMode = true;
  pane.OnHScroll(ScrollCode::ThumbTrack, 0);  // ignored in analysis mode
  EXPECT_EQ(pane.GetViewStart(), 50000u);
  pane.AnalysisMode = false;

  // More steps than needed, so the offset runs into its limit and has to stay there. Up lowers the
  // value and down raises it.
  for (int i = 0; i < 40; ++i) pane.OnOffsetScroll(ScrollCode::LineUp, 0);
  EXPECT_EQ(pane.Offset, -32000);
  for (int i = 0; i < 80; ++i) pane.OnOffsetScroll(ScrollCode::PageDown, 0);
  EXPECT_EQ(pane.Offset, 32000);
  pane.OnOffsetScroll(ScrollCode::ThumbTrack, -1234);
  EXPECT_EQ(pane.Offset, -1234);
  pane.Gain = 2;
  for (int i = 0; i < 3; ++i) pane.OnGainScroll(ScrollCode::LineUp, 0);
  // The gain must not reach 0, because the level mapping divides by it.
  EXPECT_EQ(pane.Gain, 1);
  pane.OnGainScroll(ScrollCode::ThumbPosition, 999);
  for (int i = 0; i < 3; ++i) pane.OnGainScroll(ScrollCode::PageDown, 0);
  EXPECT_EQ(pane.Gain, 1000);
}

TEST_F(PaneTest, PlayCursorFollowsPageByPage) {
  Attach(MakeWav("f.wav", vxtest::Silence(25000, 2), 2));
  pane.SetVisibleRange(10000, 20000);
  pane.FollowPlayPosition(15000);
  EXPECT_EQ(pane.GetViewStart(), 10000u);
  pane.FollowPlayPosition(20012);
  // Once the cursor leaves the view, the new page starts at the cursor itself, not at the old end
  // of 20000.
  EXPECT_EQ(pane.GetViewStart(), 20012u);
  EXPECT_EQ(pane.GetViewEnd(), 30012u);
  pane.FollowPlayPosition(95000);
  // A page from 95000 would pass the end at 100000, so it is moved back to keep its full width.
  EXPECT_EQ(pane.GetViewStart(), 90000u);
  EXPECT_EQ(pane.GetViewEnd(), 100000u);
  pane.FollowPlayPosition(4);  // backwards too
  EXPECT_EQ(pane.GetViewStart(), 4u);

  pane.SetVisibleRange(0, 100000);
  const int updates = view.cursorTimeUpdates;
  pane.MovePlayCursor(50000);
  pane.MovePlayCursor(50000);  // drawn twice: still one line, at the same place
  EXPECT_EQ(pane.PlayCursorPos, 50000);
  EXPECT_EQ(pane.PlayCursorX(), pane.PositionToPixel(50000));
  // Each move reports the time to the view, even when the position is unchanged; the count is
  // taken relative to earlier calls.
  EXPECT_EQ(view.cursorTimeUpdates, updates + 2);
  // -1 stands for no play cursor, and its pixel is then -1 as well.
  pane.MovePlayCursor(-1);
  EXPECT_EQ(pane.PlayCursorX(), -1);
  pane.SetCursorFromPixel(pane.PaneRect.left + pane.PaneRect.Width() / 2);
  EXPECT_EQ(pane.CursorPos, 50000u);
  EXPECT_EQ(pane.PlayCursorPos, 50000);
}

TEST_F(PaneTest, ZoomStepsAboutTheMiddleAndTowardTheSelection) {
  Attach(MakeWav("zi.wav", vxtest::Silence(100000, 2), 2));
  pane.SetVisibleRange(100000, 200000);
  pane.ZoomIn(0.5, 1);
  EXPECT_EQ(pane.GetViewStart(), 125000u);
  EXPECT_EQ(pane.GetViewEnd(), 175000u);
  pane.SetVisibleRange(0, 400);  // 100 frames: a quarter is under 40 frames
  pane.ZoomIn(0.5, 4);
  // A step that would become too narrow is dropped altogether; the view is not shrunk to the
  // minimum width.
  EXPECT_EQ(pane.GetViewEnd(), 400u);
  pane.SetVisibleRange(0, 100000);
  pane.SetSelectionStart(80000);
  pane.SetSelectionEnd(100000);
  pane.WheelZoomIn(0.8);
  // width 80000; middle 50000 moves 80% toward 90000: 82000.
  EXPECT_EQ(pane.GetViewStart(), 42000u);
  EXPECT_EQ(pane.GetViewEnd(), 122000u);
}

TEST_F(PaneTest, SnapMovesSelectionEndsForwardToZeroCrossings) {
  std::vector<int32_t> samples(8820, 1000);  // 0.2 s mono at 44100
  // Mono 16-bit frames take 2 bytes, so the first sign change, at sample 12, is byte 24.
  for (int i = 12; i < 30; ++i) samples[i] = -500;
  for (int i = 8800; i < 8820; ++i) samples[i] = -7;
  const std::string path = MakeWav("snap.wav", samples, 1);
  Attach(path);
  pane.SetSelectionStart(1);  // mid-frame: rounded down first
  pane.SetSelectionEnd(2000);
  pane.SnapSelectionToZeroCrossings();
  EXPECT_EQ(pane.GetSelectionStart(), 24u);  // 12 frames forward
  // From frame 1000 the samples stay positive until 8800, far beyond the 4410 frames searched, so
  // the end keeps its place.
  EXPECT_EQ(pane.GetSelectionEnd(), 2000u);  // no class change within 0.1 s
  pane.SetSelectionEnd(2 * 8790);            // 10 frames before the end, which turns negative
  pane.SnapSelectionToZeroCrossings();
  EXPECT_EQ(pane.GetSelectionEnd(), 2u * 8800);
  pane.SetSelectionEnd(2 * 8805);  // near the end: the end never moves backwards
  pane.SnapSelectionToZeroCrossings();
  // The samples from 8805 to the end are all negative. With no crossing ahead the end stays,
  // although there is one five frames behind it.
  EXPECT_EQ(pane.GetSelectionEnd(), 2u * 8805);
}

// ---------------------------------------------------------------- markers

std::vector<std::string> Labels(const CWaveDisp& pane) {
  std::vector<std::string> out;
  for (int i = 0; i < pane.GetMarkerCount(); ++i) out.push_back(pane.GetMarkerLabel(i));
  return out;
}
std::vector<uint32_t> Positions(const CWaveDisp& pane) {
  std::vector<uint32_t> out;
  for (int i = 0; i < pane.GetMarkerCount(); ++i) out.push_back(pane.GetMarkerPosition(i));
  return out;
}

TEST_F(PaneTest, MarkerTableKeepsOrderAndLabels) {
  Attach(MakeWav("m.wav", vxtest::Silence(10000, 2), 2));
  pane.AddMarker(300);
  pane.AddMarker(100);
  pane.AddMarker(200);
  EXPECT_EQ(Positions(pane), (std::vector<uint32_t>{100, 200, 300}));
  // Markers are sorted by position, but a label is numbered when its marker is added: 300 came
  // first and keeps 01 at the end of the table.
  EXPECT_EQ(Labels(pane), (std::vector<std::string>{"02", "03", "01"}));
  EXPECT_EQ(pane.DeleteMarker(1), 1);  // "03"
  pane.AddMarker(250);                 // count + 1 = 03 is free again
  EXPECT_EQ(Labels(pane), (std::vector<std::string>{"02", "03", "01"}));
  EXPECT_EQ(pane.DeleteMarker(0), 1);  // "02": 03 and 01 stay
  pane.AddMarker(50);                  // 03 is taken, so 04
  EXPECT_EQ(Labels(pane), (std::vector<std::string>{"04", "03", "01"}));
  pane.RenumberMarkers();
  EXPECT_EQ(Labels(pane), (std::vector<std::string>{"01", "02", "03"}));
  // A moved marker takes its label along and the table is sorted again, so index 0 now names a
  // different marker. Callers cannot keep an index across this call.
  EXPECT_EQ(pane.SetMarkerPosition(0, 400), 1);
  EXPECT_EQ(Positions(pane), (std::vector<uint32_t>{250, 300, 400}));
  EXPECT_EQ(pane.SetMarkerPosition(3, 1), 0);
  EXPECT_EQ(pane.DeleteMarker(7), 0);
  EXPECT_EQ(pane.GetMarkerPosition(-1), 0u);
  EXPECT_EQ(pane.GetMarkerLabel(3), "");

  pane.AddMarker(300);  // same position: the earlier marker stays first
  EXPECT_EQ(Labels(pane), (std::vector<std::string>{"02", "03", "04", "01"}));
  EXPECT_TRUE(pane.SetMarkerLabel("", 2));
  EXPECT_EQ(pane.GetMarkerLabel(2), "2");
  EXPECT_TRUE(pane.SetMarkerLabel(std::string(300, 'x'), 0));
  EXPECT_EQ(pane.GetMarkerLabel(0).size(), 255u);
  EXPECT_FALSE(pane.SetMarkerLabel("a", 4));

  // An index of -1 deletes the whole table.
  EXPECT_EQ(pane.DeleteMarker(-1), 1);
  EXPECT_EQ(pane.GetMarkerCount(), 0);
  for (int i = 0; i < 101; ++i) pane.AddMarker(static_cast<uint32_t>(1000 - i));
  EXPECT_EQ(pane.GetMarkerCount(), 100);
  // The positions run downwards, so each new marker goes to the front. The table is full at 100,
  // with 901 first; the last call, for 900, is refused.
  EXPECT_EQ(pane.GetMarkerPosition(0), 901u);  // the 101st changed nothing
}

TEST_F(PaneTest, MarkersFollowCutsAndInserts) {
  struct Case {
    const char* name;
    std::vector<uint32_t> markers;
    int op;  // 0 cut, 1 insert, 2 delete in range
    // For a cut or a deletion b is the end position, but for an insert it is the length inserted.
    uint32_t a, b;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"cut", {1000, 1500, 2500}, 0, 1000, 2000, {1000, 1500}},
      {"cut end marker moves to the start", {500, 2000, 3000}, 0, 1000, 2000, {500, 1000, 2000}},
      {"insert moves markers at and after the position", {800, 1000, 1200}, 1, 1000, 400, {800, 1400, 1600}},
      {"undone cut puts the end marker back", {500, 1000, 2000}, 1, 1000, 1000, {500, 2000, 3000}},
      {"delete in range", {1000, 1500, 1600, 2000}, 2, 1000, 2000, {1000, 2000}},
  };
  Attach(MakeWav("mc.wav", vxtest::Silence(10000, 2), 2));
  for (const Case& c : cases) {
    pane.DeleteMarker(-1);
    for (uint32_t m : c.markers) pane.AddMarker(m);
    // Markers strictly inside the cut are dropped and later ones move back by its length. In the
    // first case 1000 stays on the start, 1500 goes, and 2500 becomes 1500.
    if (c.op == 0) pane.RemoveMarkersForCut(c.a, c.b);
    if (c.op == 1) pane.ShiftMarkersForInsert(c.a, c.b);
    // Both limits are exclusive, so markers exactly on 1000 and 2000 survive.
    if (c.op == 2) pane.DeleteMarkersInRange(c.a, c.b);
    EXPECT_EQ(Positions(pane), c.expected) << c.name;
  }
  pane.DeleteMarker(-1);
  for (uint32_t m : {1000u, 1500u, 1600u}) pane.AddMarker(m);
  pane.DeleteMarkersInRange(1400, 1550);  // labels go with their markers
  EXPECT_EQ(Labels(pane), (std::vector<std::string>{"01", "03"}));
}

TEST_F(PaneTest, SelectionBetweenMarkers) {
  Attach(MakeWav("mb.wav", vxtest::Silence(2000, 2), 2));  // 8000 bytes
  EXPECT_FALSE(pane.HighlightMarkedArea(100));
  pane.AddMarker(1000);
  pane.AddMarker(5000);
  struct Case {
    uint32_t position, start, end;
  } cases[] = {{3000, 1000, 5000}, {500, 0, 1000}, {6000, 5000, 8000}, {5000, 1000, 5000}};
  for (const Case& c : cases) {
    EXPECT_TRUE(pane.HighlightMarkedArea(c.position));
    EXPECT_EQ(pane.GetSelectionStart(), c.start) << c.position;
    EXPECT_EQ(pane.GetSelectionEnd(), c.end) << c.position;
  }
  EXPECT_TRUE(pane.SelectBetweenMarkers(3000));
  EXPECT_EQ(pane.GetViewStart(), 1000u);
  EXPECT_EQ(pane.GetViewEnd(), 5000u);
  // Selecting this way also zooms, and as an ordinary zoom that ZoomOut can undo.
  EXPECT_EQ(pane.ZoomDepth, 1);
}

// ---------------------------------------------------------------- texts

TEST_F(PaneTest, PositionTextsInEveryFormat) {
  Attach(MakeWav("p.wav", vxtest::Silence(100, 2), 2));
  struct Case {
    int format;
    double start;
    uint32_t position;
    const char* text;
  } cases[] = {
      {1, 0, 176400, "00:01.0000"},
      {0, 0, 176400, "44100"},
      {2, 0, 176400, "  1.0000"},
      {1, 0, 3600u * 176400, "01:00:00.0000"},
      {1, 25 * 3600.0, 0, "25:00:00.0000"},  // hours count on past a day
      {1, 97 * 3600.0, 44100, "97:00:00.2500"},
      {1, -1.5, 0, "-00:01.5000"},
      {0, 0, 0xFFFFFFFFu, "--:--:--:--"},
      {2, 0, 0xFFFFFFFFu, "--:--:--:--"},
  };
  for (const Case& c : cases) {
    pane.TimeFormat = c.format;
    pane.BwfStartSeconds = c.start;
    // The file holds just 400 bytes, yet positions far beyond it are formatted without being cut
    // to the length. The value 0xFFFFFFFF marks an absent position and gives dashes in place of
    // digits.
    EXPECT_EQ(pane.FormatPosition(c.position), c.text) << c.format << " " << c.position;
  }
  pane.TimeFormat = 7;
  std::string text = "kept";
  pane.FormatPosition(0, &text);
  // An unknown format leaves the caller's string untouched.
  EXPECT_EQ(text, "kept");
}

TEST_F(PaneTest, BroadcastWaveStartTimeAndSelectionTexts) {
  const uint64_t reference = 10ull * 3600 * 48000 * 2;
  CWaveBuffer* wave = Attach(MakeWav("b.wav", vxtest::Silence(96000, 2), 2, 16, 48000,
                                     vxtest::MakeBextBody("d", "o", "r", "2024-01-01", "00:00:00", reference)));
  EXPECT_DOUBLE_EQ(pane.BwfStartSeconds, 36000.0);
  pane.TimeFormat = 1;
  pane.SetSelectionStart(0);
  pane.SetSelectionEnd(192000);
  std::string start, end, length;
  pane.FormatSelection(&start, &end, &length);
  EXPECT_EQ(start, "10:00:00.0000");
  EXPECT_EQ(end, "10:00:01.0000");
  // The length omits the broadcast start that both end points include: 192000 bytes at 192000 per
  // second are one second.
  EXPECT_EQ(length, "00:01.0000");

  pane.SetStartTime(400000);  // refused
  EXPECT_DOUBLE_EQ(pane.BwfStartSeconds, 36000.0);
  pane.SetStartTime(-30);
  EXPECT_DOUBLE_EQ(pane.BwfStartSeconds, -30.0);
  // The chunk stores the reference unsigned, so a negative start wraps; the cast to a signed type
  // recovers -2880000.
  EXPECT_EQ(static_cast<int64_t>(wave->GetBext()->GetTimeReference()), -30 * 48000 * 2);
  pane.ReloadWave();  // the file still holds its own start until the chunk is written
  EXPECT_DOUBLE_EQ(pane.BwfStartSeconds, 36000.0);
  EXPECT_EQ(pane.FormatBitsText(), "16 Bits");
}

TEST_F(PaneTest, MillisecondSelectionsAreWholeFrames) {
  Attach(MakeWav("ms.wav", vxtest::Silence(88200, 1), 1));  // 2 s, 16-bit mono
  pane.SelectMs(500, 0);
  EXPECT_EQ(pane.GetSelectionStart(), 44100u);
  // An end of 0 selects up to the end of the file, while 500 ms at 88200 bytes per second is byte
  // 44100.
  EXPECT_EQ(pane.GetSelectionEnd(), 176400u);
  pane.SelectLastMs(500);
  EXPECT_EQ(pane.GetSelectionStart(), 176400u - 44100u);
  pane.SelectLastMs(5000);  // longer than the file: the whole file
  EXPECT_EQ(pane.GetSelectionStart(), 0u);
  EXPECT_EQ(pane.GetSelectionEnd(), 176400u);

  Attach(MakeWav("ms24.wav", vxtest::Silence(1000, 2), 2, 24, 44100));  // 6-byte frames
  EXPECT_EQ(pane.MsToBytes(1), 264u);  // 44.1 frames: 264.6 bytes rounded down to 44 frames
  EXPECT_EQ(pane.MsToBytes(-5), 0u);
  // These times fall between frames, 1.01 ms being about 44.5 of them. A selection edge inside a
  // 6-byte frame would split a sample or swap channels.
  pane.SelectMs(1.01, 2.03);
  EXPECT_EQ(pane.GetSelectionStart() % 6, 0u);
  EXPECT_EQ(pane.GetSelectionEnd() % 6, 0u);
  pane.SetVisibleRange(600, 1200);
  pane.SelectVisibleRange();
  EXPECT_EQ(pane.GetSelectionStart(), 600u);
  EXPECT_EQ(pane.GetSelectionEnd(), 1200u);
}

TEST_F(PaneTest, AmplitudeLabelsAndInvertedBands) {
  pane.FontPoints = 90;
  pane.SetAmplitudeLabels(true, 5);
  // A format outside the known range falls back to 0.
  EXPECT_EQ(pane.AmpLabelFormat, 0);
  // FontPoints counts tenths of a point: 9 x 96 / 72 = 12 pixels.
  EXPECT_EQ(pane.TimeAxisHeight, 12);  // 9 pt at 96 dpi
  pane.SetAmplitudeLabels(true, 2);
  EXPECT_EQ(pane.TimeAxisHeight, 0);
  EXPECT_EQ(pane.AmpLabelFormat, 2);
  pane.InvertBand(300, 100);
  ASSERT_EQ(pane.InvertedBands.size(), 1u);
  // The edges are stored in ascending order, which lets the same band drawn from the other side
  // match this entry and remove it.
  EXPECT_EQ(pane.InvertedBands[0][0], 100);
  pane.InvertBand(100, 300);  // drawn twice: gone
  EXPECT_TRUE(pane.InvertedBands.empty());
}

}  // namespace
