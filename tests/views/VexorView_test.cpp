// The main audio view driven as a user drives it: real mouse, wheel and key events under the
// offscreen platform, on a generated recording, with a fake transport.
#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "document/ClipboardWave.h"
#include "platform/Pump.h"
#include "resources/PreferencePages.h"
#include "resources/ResourceIds.h"
#include "views/AnalysisRunner.h"
#include "views/PanePainter.h"
#include "views/model/ActiveViewFollowers.h"
#include "views/model/PaneAnalysisInterface.h"

#include <QPainter>
#include <QPrinter>
#include <QTimer>
#include <QToolButton>

namespace viewtest {
namespace {

class VexorViewTest : public ViewBench {};

TEST_F(VexorViewTest, OpensAStereoFileWithWaveformOverviewRulersAndTimeAxis) {
  CVexorView& v = Open(MakeRecording("tone.wav"), false);
  ASSERT_TRUE(v.SourcePane.HasWaveFile());
  EXPECT_EQ(v.SourcePane.Channels, 2);
  EXPECT_EQ(v.SourcePane.ViewStart, 0u);
  EXPECT_EQ(v.SourcePane.ViewEnd, v.SourcePane.Length);
  const QImage image = Shot();
  const PaneRectangle plot = v.SourcePane.PaneRect;
  // The waveform is drawn in the waveform colour over both channel bands.
  const QColor wave = ToQColor(GetGlobals().WfmColor);
  const int upper = Count(image, QRect(plot.left + v.SourcePane.RulerWidth, plot.top, plot.Width(), plot.Height() / 2), wave);
  EXPECT_GT(upper, 500);
  // The ruler strip and the overview strip are drawn.
  EXPECT_GT(v.SourcePane.RulerWidth, 10);
  EXPECT_GT(v.SourcePane.TimeAxisHeight, 5);
  EXPECT_GT(Count(image, ToQRect(v.SourcePane.OverviewRect), wave), 100);
}
}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

class VexorViewMouseTest : public ViewBench {
 protected:
  CVexorView& OpenStereo() { return Open(MakeRecording("tone.wav"), false); }
  // A column of the source plot at a fraction of its width.
  int Column(double fraction) {
    const CWaveDisp& p = view->SourcePane;
    const int left = p.PaneRect.left + p.RulerWidth;
    return left + static_cast<int>((p.PaneRect.right - left) * fraction);
  }
  int MidY() { return (view->SourcePane.PaneRect.top + view->SourcePane.PaneRect.bottom) / 2; }
  void Drag(int x1, int x2, Qt::KeyboardModifiers keys = {}) {
    QTest::mousePress(view.get(), Qt::LeftButton, keys, QPoint(x1, MidY()));
    for (int x = x1; x1 < x2 ? x <= x2 : x >= x2; x += x1 < x2 ? 4 : -4) {
      QMouseEvent move(QEvent::MouseMove, QPointF(x, MidY()), view->mapToGlobal(QPointF(x, MidY())), Qt::NoButton,
                       Qt::LeftButton, keys);
      QApplication::sendEvent(view.get(), &move);
    }
    QTest::mouseRelease(view.get(), Qt::LeftButton, keys, QPoint(x2, MidY()));
  }
  void Wheel(int x, int delta) {
    const QPoint local(x, MidY());
    QWheelEvent event(QPointF(local), QPointF(view->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &event);
  }
};

TEST_F(VexorViewMouseTest, DragSelectsAndADragBelowTheThresholdIsAClick) {
  CVexorView& v = OpenStereo();
  CWaveDisp& p = v.SourcePane;
  const uint32_t pixel = p.PixelToPosition(Column(0.5) + 1) - p.PixelToPosition(Column(0.5));
  Drag(Column(0.25), Column(0.5));
  EXPECT_NEAR(p.SelStart, p.PixelToPosition(Column(0.25)), pixel);
  EXPECT_NEAR(p.SelEnd, p.PixelToPosition(Column(0.5)), pixel);
  EXPECT_EQ(v.Selecting, 0);
  EXPECT_TRUE(p.InvertedBands.empty());

  // Right to left selects the same way.
  Drag(Column(0.7), Column(0.6));
  EXPECT_LT(p.SelStart, p.SelEnd);
  EXPECT_NEAR(p.SelStart, p.PixelToPosition(Column(0.6)), pixel);

  // Five pixels is a click: it moves the cursor, not the selection.
  const uint32_t start = p.SelStart, end = p.SelEnd;
  Drag(Column(0.1), Column(0.1) + 4);
  EXPECT_EQ(p.SelStart, start);
  EXPECT_EQ(p.SelEnd, end);
  EXPECT_NEAR(p.CursorPos, p.PixelToPosition(Column(0.1) + 4), pixel);
}

TEST_F(VexorViewMouseTest, DraggingTheStartEdgePastTheEndSwapsTheEdges) {
  CVexorView& v = OpenStereo();
  CWaveDisp& p = v.SourcePane;
  p.SetSelectionStart(p.PixelToPosition(Column(0.3)));
  p.SetSelectionEnd(p.PixelToPosition(Column(0.4)));
  const uint32_t oldEnd = p.SelEnd;
  Drag(p.PositionToPixel(p.SelStart), Column(0.6));
  EXPECT_EQ(p.SelStart, oldEnd);
  EXPECT_NEAR(p.SelEnd, p.PixelToPosition(Column(0.6)), 8u);
  EXPECT_LE(p.SelEnd, p.Length);
}

TEST_F(VexorViewMouseTest, MarkersMoveWithoutLockAndOnlyWithCtrlWhenLocked) {
  CVexorView& v = OpenStereo();
  CWaveDisp& p = v.SourcePane;
  p.SetSelectionStart(0);
  p.SetSelectionEnd(p.Length);
  p.AddMarker(p.PixelToPosition(Column(0.5)));
  ASSERT_EQ(p.MarkerCount, 1);
  Drag(p.PositionToPixel(p.Markers[0].position), Column(0.7));
  EXPECT_NEAR(p.Markers[0].position, p.PixelToPosition(Column(0.7)), 8u);

  v.LockMarkers = true;
  const uint32_t before = p.Markers[0].position;
  Drag(p.PositionToPixel(before), Column(0.8));
  EXPECT_EQ(p.Markers[0].position, before);  // a selection was made instead
  Drag(p.PositionToPixel(before), Column(0.8), Qt::ControlModifier);
  EXPECT_NEAR(p.Markers[0].position, p.PixelToPosition(Column(0.8)), 8u);
}

TEST_F(VexorViewMouseTest, ClickingAMarkerHighlightsItAndAgainRemovesTheHighlight) {
  CVexorView& v = OpenStereo();
  CWaveDisp& p = v.SourcePane;
  p.AddMarker(p.PixelToPosition(Column(0.5)));
  const int x = p.PositionToPixel(p.Markers[0].position) + 3;
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(x, MidY()));
  EXPECT_EQ(p.HighlightedMarker, 0);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(x, MidY()));
  EXPECT_EQ(p.HighlightedMarker, -1);
}

TEST_F(VexorViewMouseTest, WheelZoomsInByOneNotchAndOutByTheNotchesTurned) {
  CVexorView& v = OpenStereo();
  CWaveDisp& p = v.SourcePane;
  p.SetSelectionStart(0);
  p.SetSelectionEnd(p.Length);
  const uint32_t full = p.ViewEnd - p.ViewStart;
  Wheel(Column(0.5), 240);
  const uint32_t zoomed = p.ViewEnd - p.ViewStart;
  EXPECT_NEAR(static_cast<double>(zoomed) / full, 0.8, 0.01);
  v.ZoomIn(4);
  const uint32_t zoomed2 = p.ViewEnd - p.ViewStart;
  Wheel(Column(0.5), -240);
  EXPECT_NEAR(static_cast<double>(p.ViewEnd - p.ViewStart) / zoomed2, 1.8, 0.01);
}

TEST_F(VexorViewMouseTest, DoubleClickWithoutMarkersSelectsTheVisibleRange) {
  CVexorView& v = OpenStereo();
  CWaveDisp& p = v.SourcePane;
  v.ZoomIn(2);
  QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint(Column(0.5), MidY()));
  EXPECT_EQ(p.SelStart, p.ViewStart);
  EXPECT_EQ(p.SelEnd, p.ViewEnd);
}

TEST_F(VexorViewMouseTest, ZoomButtonsAndKeysZoomAndZoomBack) {
  CVexorView& v = OpenStereo();
  CWaveDisp& p = v.SourcePane;
  const uint32_t full = p.Length;
  QTest::mouseClick(static_cast<QToolButton*>(v.GetDlgItem(IDC_ZOOMIN_BUTTON)), Qt::LeftButton);
  EXPECT_NEAR(static_cast<double>(p.ViewEnd - p.ViewStart) / full, 0.5, 0.01);
  QTest::keyClick(view.get(), Qt::Key_Z, Qt::AltModifier);  // Zoom Out Full
  EXPECT_EQ(p.ViewStart, 0u);
  EXPECT_EQ(p.ViewEnd, full);
}

TEST_F(VexorViewMouseTest, EndRewindsAndHomeGoesToTheEnd) {
  CVexorView& v = OpenStereo();
  CWaveDisp& p = v.SourcePane;
  v.ZoomIn(4);
  const uint32_t width = p.ViewEnd - p.ViewStart;
  v.ScrollToEnd();
  EXPECT_EQ(p.ViewEnd, p.Length);
  EXPECT_EQ(p.ViewEnd - p.ViewStart, width);
  v.ScrollToStart();
  EXPECT_EQ(p.ViewStart, 0u);
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

class VexorViewAnalysisTest : public ViewBench {
 protected:
  // A sweep from 200 Hz to 8 kHz over two seconds, stereo.
  std::string MakeSweep() {
    vxtest::WavSpec spec;
    spec.channels = 2;
    const int rate = 44100, frames = 2 * rate;
    std::vector<int32_t> samples;
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
      const double f = 200.0 + (8000.0 - 200.0) * i / frames;
      phase += 2 * std::numbers::pi * f / rate;
      const int32_t s = static_cast<int32_t>(std::sin(phase) * 4000000);
      samples.push_back(s);
      samples.push_back(s);
    }
    const std::filesystem::path path = m_temp.path() / "sweep.wav";
    vxtest::WriteWav(path, spec, samples);
    return path.string();
  }
  // The row of the most strongly coloured pixel of a column (the palette runs from white to red).
  static int BrightestRow(const QImage& image, int x, int top, int bottom) {
    int best = top, bestValue = -1;
    for (int y = top; y < bottom; ++y) {
      const QRgb pixel = image.pixel(x, y);
      const int v = qRed(pixel) - qGreen(pixel);
      if (v > bestValue) {
        bestValue = v;
        best = y;
      }
    }
    return best;
  }
};

TEST_F(VexorViewAnalysisTest, SpectrogramButtonShowsTheSweepAsARisingLineAndTwiceMoreTurnsItOffAndOn) {
  GetGlobals().SpectroLinear = 0;  // a linear frequency axis
  GetGlobals().SpectroFDef = 1;
  CVexorView& v = Open(MakeSweep(), true);
  v.SendCommand(IDC_SPECTROGRAM_BUTTON);
  EXPECT_TRUE(v.AnalysisShown);
  EXPECT_TRUE(v.SourcePane.AnalysisMode);
  Shot();  // the paint asks for the computation
  views::CAnalysisRunner::Instance().RunPending();
  QApplication::processEvents();
  const QImage image = Shot();
  const CWaveDisp& p = v.SourcePane;
  const int left = p.PaneRect.left + p.RulerWidth, right = p.PaneRect.right;
  const int top = p.PaneRect.top + 20, bottom = p.PaneRect.bottom - p.TimeAxisHeight;
  const int early = BrightestRow(image, left + (right - left) / 5, top, bottom);
  const int late = BrightestRow(image, left + (right - left) * 4 / 5, top, bottom);
  // On the linear axis to 22.05 kHz the sweep stands at 1760 Hz and 6440 Hz there.
  const double height = bottom - p.PaneRect.top;
  EXPECT_NEAR(early, bottom - 1760.0 / 22050.0 * height, 12);
  EXPECT_NEAR(late, bottom - 6440.0 / 22050.0 * height, 12);

  v.SendCommand(IDC_SPECTROGRAM_BUTTON);
  EXPECT_FALSE(v.AnalysisShown);
  EXPECT_FALSE(v.SourcePane.AnalysisMode);
  v.SendCommand(IDC_SPECTROGRAM_BUTTON);
  EXPECT_TRUE(v.AnalysisShown);
  v.SendCommand(IDC_HISTOGRAM_BUTTON);  // the histogram replaces the spectrogram
  EXPECT_TRUE(v.HistogramShown);
  EXPECT_TRUE(v.SourcePane.HistogramMode);
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

class VexorViewCommandTest : public ViewBench {
 protected:
  static constexpr uint32_t kSecond = 44100 * 4;
};

TEST_F(VexorViewCommandTest, PlayRangeAddsWholeFrameMarginsAndStopsAPlayingTransportFirst) {
  CVexorView& v = Open(MakeRecording("tone.wav", 4.0), false);
  CWaveDisp& p = v.SourcePane;
  p.SetSelectionStart(kSecond);
  p.SetSelectionEnd(2 * kSecond);
  QTest::keyClick(view.get(), Qt::Key_3);  // "Play Range +2 sec": a second each side
  ASSERT_EQ(transport.played.size(), 1u);
  EXPECT_EQ(transport.played[0].start, 0u);
  EXPECT_EQ(transport.played[0].end, 3 * kSecond);
  EXPECT_TRUE(v.PlayCursorTimerActive());

  // Playing: stop first, then play; recording: nothing.
  transport.state = kTransportPlaying;
  v.PlaySelectionWithMargin(250);
  EXPECT_EQ(transport.stops, 1);
  ASSERT_EQ(transport.played.size(), 2u);
  EXPECT_EQ(transport.played[1].start, kSecond - kSecond / 4);
  transport.state = kTransportRecording;
  v.PlaySelectionWithMargin(250);
  EXPECT_EQ(transport.played.size(), 2u);
}

TEST_F(VexorViewCommandTest, PlayCursorTimerMovesTheCursorAndEndsWhenTheTransportStops) {
  CVexorView& v = Open(MakeRecording("tone.wav"), false);
  v.PlaySelectionWithMargin(0);
  ASSERT_TRUE(v.PlayCursorTimerActive());
  transport.position = kSecond;
  // A few ticks of 60 ms; a loaded machine may take longer to deliver them.
  EXPECT_TRUE(QTest::qWaitFor([&] { return v.SourcePane.PlayCursorPos == static_cast<int32_t>(kSecond); }, vxtest::kHangLimitMs));
  const QImage playing = Shot();
  const int x = v.SourcePane.PlayCursorX();
  ASSERT_GT(x, 0);
  transport.state = kTransportStopped;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !v.PlayCursorTimerActive(); }, vxtest::kHangLimitMs));
  // The cursor line is drawn over the pane's picture (inverted).
  const QImage still = Shot();
  EXPECT_NE(playing.pixel(x, v.SourcePane.PaneRect.top + 5), still.pixel(x + 20, v.SourcePane.PaneRect.top + 5));
}

TEST_F(VexorViewCommandTest, GoToShowsASecondEachSideAndCanAddAMarker) {
  CVexorView& v = Open(MakeRecording("tone.wav", 4.0), false);
  CWaveDisp& p = v.SourcePane;
  services.gotoAnswer = GotoAnswer{true, 0.0, 44100 * 2, true};
  v.SendCommand(ID_GOTO);
  EXPECT_EQ(p.ViewStart, kSecond);
  EXPECT_EQ(p.ViewEnd, 3 * kSecond);
  ASSERT_EQ(p.MarkerCount, 1);
  EXPECT_EQ(p.Markers[0].position, 2 * kSecond);
  services.gotoAnswer = GotoAnswer{false, 0.5, 0, false};
  v.SendCommand(ID_GOTO);
  EXPECT_EQ(p.ViewStart, 0u);
  EXPECT_EQ(p.ViewEnd, kSecond);
  services.gotoAnswer.reset();  // Cancel changes nothing
  v.SendCommand(ID_GOTO);
  EXPECT_EQ(p.ViewEnd, kSecond);
}

// The analysis display's properties open the Preferences page of the display shown.
TEST_F(VexorViewCommandTest, AnalysisPropertiesOpenThePreferencesPageOfTheDisplayShown) {
  CVexorView& v = Open(MakeRecording("tone.wav", 1.0), true);
  v.ShowAnalysisDisplay(true, false);
  v.SendCommand(ID_EDIT_ANALYSIS_PROPERTIES);
  v.ShowAnalysisDisplay(true, true);
  v.SendCommand(ID_EDIT_ANALYSIS_PROPERTIES);
  EXPECT_EQ(services.preferencePages, (std::vector<int>{resources::kSpectrogramPage, resources::kHistogramPage}));
}

TEST_F(VexorViewCommandTest, MirroringGivesTheDestinationTheSameMomentAndAnEmptyDestinationIgnoresPresses) {
  CVexorView& v = Open(MakeRecording("tone.wav", 4.0), false);
  // A press in the empty destination pane changes nothing, not even the active pane.
  const PaneRectangle dest = v.DestPane.GetPaneRect();
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint((dest.left + dest.right) / 2, (dest.top + dest.bottom) / 2));
  EXPECT_EQ(v.SourceActive, 1);

  // A mono 24-bit destination at 48 kHz.
  const std::string destPath = MakeRecording("dest.wav", 4.0, 1, 48000, 24);
  doc->m_strDestPath = destPath;
  v.OnUpdate();
  ASSERT_TRUE(v.DestPane.HasWaveFile());
  v.SourcePane.SetVisibleRange(kSecond, 2 * kSecond);
  v.MirrorPane(v.SourcePane, v.DestPane);
  EXPECT_EQ(v.DestPane.ViewStart, 48000u * 3);
  EXPECT_EQ(v.DestPane.ViewEnd, 2 * 48000u * 3);
}

TEST_F(VexorViewCommandTest, PencilEditingIsDisabledWhileThePaneShowsEnvelopes) {
  CVexorView& v = Open(MakeRecording("tone.wav", 4.0), false);
  ui::CCmdUI ui(ID_EDITPENCIL);
  v.PencilMode = true;
  ASSERT_TRUE(v.OnUpdateCmdUI(ui));
  EXPECT_FALSE(ui.m_enabled);
  EXPECT_FALSE(v.PencilMode);
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

// Freehand strokes written into the recording: Classic Edit rewrites the file with an undo step,
// FastEdit queues the drawn range on the edit session.
class VexorViewPencilTest : public ViewBench {
 protected:
  static std::vector<int32_t> ReadAll(CWaveBuffer& buffer) {
    WAVEFORMATEX format;
    buffer.GetFormat(&format);
    const int64_t samples = buffer.GetDataSize() / ((format.wBitsPerSample + 7) / 8);
    std::vector<int32_t> v(static_cast<size_t>(samples));
    if (samples > 0) buffer.ReadSamples(v.data(), static_cast<int32_t>(samples));
    buffer.Close();
    return v;
  }
  static std::vector<int32_t> ReadFile(const std::string& path) {
    CWaveBuffer buffer(4096, 4096);
    EXPECT_EQ(buffer.Open(path, true), 0) << path;
    return ReadAll(buffer);
  }
  // The samples the source pane shows: the edited stream in FastEdit mode.
  std::vector<int32_t> ReadStream() {
    const std::string out = (m_temp.path() / "stream.wav").string();
    std::filesystem::remove(out);
    CWaveUtils utils;
    EXPECT_TRUE(utils.CopyRange(doc->m_SourceWave, out, 0, 0, 0, 0));
    return ReadFile(out);
  }
  // Pencil mode on a 400-frame view from frame 20000; a level stroke from 20 % to 60 % of the plot
  // in the left channel's band. The frames it covers are returned through first/last.
  int32_t Stroke(CVexorView& v, int64_t* first, int64_t* last) {
    CWaveDisp& p = v.SourcePane;
    p.EnvelopeFlag = 0;
    QTest::keyClick(view.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(v.PencilMode);
    p.SetVisibleRange(20000 * 4, 20400 * 4);
    const int left = p.PaneRect.left + p.RulerWidth;
    const int x1 = left + (p.PaneRect.right - left) / 5;
    const int x2 = left + (p.PaneRect.right - left) * 3 / 5;
    const int y = p.PaneRect.top + p.PaneRect.Height() / 8;
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(x1, y));
    for (int x = x1; x <= x2; x += 4) {
      QMouseEvent move(QEvent::MouseMove, QPointF(x, y), view->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                       Qt::LeftButton, {});
      QApplication::sendEvent(view.get(), &move);
    }
    const std::vector<PanePoint> columns = p.PencilStrokePoints();
    EXPECT_FALSE(columns.empty());
    *first = (p.PixelToPosition(columns.front().x) - p.ViewStart) / 4;
    *last = (p.PixelToPosition(columns.back().x) - p.ViewStart) / 4;
    const int32_t level = p.YToAmplitude(y, true);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(x2, y));
    return (level >> 8) << 8;  // as a 16-bit file keeps it
  }
  // Only the left channel's frames [from, to] of the view changed, to the level.
  static void ExpectDrawn(const std::vector<int32_t>& before, const std::vector<int32_t>& after, int64_t from,
                          int64_t to, int32_t level) {
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i) {
      const int64_t frame = static_cast<int64_t>(i / 2) - 20000;
      if (i % 2 == 0 && frame >= from && frame <= to) {
        ASSERT_EQ(after[i], level) << "frame " << frame;
      } else {
        ASSERT_EQ(after[i], before[i]) << "sample " << i;
      }
    }
  }
  std::vector<std::string> TempFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_temp.path() / "tmp"))
      names.push_back(e.path().filename().string());
    return names;
  }
};

TEST_F(VexorViewPencilTest, ClassicStrokeRewritesOneChannelOfTheFileAndUndoPutsItBack) {
  const std::string path = MakeRecording("tone.wav", 1.0);
  CVexorView& v = Open(path, false);
  const std::vector<int32_t> original = ReadFile(path);
  int64_t first = 0, last = 0;
  const int32_t level = Stroke(v, &first, &last);
  EXPECT_FALSE(v.PencilDrawing);
  EXPECT_TRUE(v.SourcePane.PencilCurve.empty());
  EXPECT_EQ(m_boxes.Count(), 0u);
  ExpectDrawn(original, ReadFile(path), first, last, level);
  EXPECT_GT(last - first, 150);
  EXPECT_TRUE(doc->IsModified());
  ASSERT_EQ(doc->m_Undo.GetCount(), 1);
  EXPECT_EQ(doc->m_Undo.GetStep(0)->action, UNDO_PASTE_OVER);
  EXPECT_EQ(v.SourcePane.ViewStart, 20000u * 4);  // the view stays where it was drawn
  doc->OnEditUndo();
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_TRUE(TempFiles().empty()) << TempFiles().front();
}

TEST_F(VexorViewPencilTest, FastEditStrokeIsQueuedOnTheSessionAndUndoDropsIt) {
  const std::string path = MakeRecording("tone.wav", 1.0);
  CVexorView& v = Open(path, true);
  const std::vector<int32_t> original = ReadStream();
  int64_t first = 0, last = 0;
  const int32_t level = Stroke(v, &first, &last);
  EXPECT_EQ(m_boxes.Count(), 0u);
  ExpectDrawn(original, ReadStream(), first, last, level);
  EXPECT_EQ(ReadFile(path), original);  // the recording itself waits for the save
  EXPECT_TRUE(doc->IsModified());
  doc->OnEditUndo();
  EXPECT_EQ(ReadStream(), original);
}

TEST_F(VexorViewPencilTest, APressWithoutADragWritesNothingAndLeavingAbandonsTheStroke) {
  const std::string path = MakeRecording("tone.wav", 1.0);
  CVexorView& v = Open(path, false);
  CWaveDisp& p = v.SourcePane;
  p.EnvelopeFlag = 0;
  v.OnPencilEditing();
  const QPoint at((p.PaneRect.left + p.PaneRect.right) / 2, p.PaneRect.top + 20);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, at);
  EXPECT_EQ(doc->m_Undo.GetCount(), 0);
  EXPECT_FALSE(doc->IsModified());

  QTest::mousePress(view.get(), Qt::LeftButton, {}, at);
  QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(40, 5)), view->mapToGlobal(QPointF(at + QPoint(40, 5))),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(view.get(), &move);
  EXPECT_FALSE(p.PencilStrokePoints().empty());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view.get(), &leave);
  EXPECT_FALSE(v.PencilDrawing);
  EXPECT_TRUE(p.PencilStrokePoints().empty());
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at + QPoint(40, 5));
  EXPECT_EQ(doc->m_Undo.GetCount(), 0);
  EXPECT_TRUE(TempFiles().empty());
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

// The pane the cut lists fill, as rows of text.
class RecordingHistoryPane : public ICutListHistorySink {
 public:
  bool HasHistoryPane() const override { return true; }
  void DeleteAllRows() override { rows.clear(); }
  void AddOpenRow(const std::string& text) override { rows.push_back(text); }
  void AddEditRow(const char*, const std::string& typeText, const std::string&, const std::string&) override {
    rows.push_back(typeText);
  }
  std::vector<std::string> rows;
};

class CountingFollower : public IActiveViewFollower {
 public:
  void UpdateForActiveView() override { ++calls; }
  int calls = 0;
};

class CountingVoiceId : public IVoiceIdWindow {
 public:
  void FillFormantList(const std::list<FormantTrack>& tracks) override { sizes.push_back(tracks.size()); }
  std::vector<size_t> sizes;
};

// Two audio windows: activation moves the history pane and the tool windows to the active one,
// and the clipboard wave lives as long as an audio window is open.
class VexorViewActivationTest : public ViewBench {
 protected:
  void SetUp() override {
    ViewBench::SetUp();
    m_previousSink = HistoryPaneSink();
    HistoryPaneSink() = &history;
  }
  void TearDown() override {
    second.reset();
    secondDoc.reset();
    ActiveViewFollower(FollowerWindow::Spectrum) = nullptr;
    VoiceIdWindow() = nullptr;
    ViewBench::TearDown();
    HistoryPaneSink() = m_previousSink;
  }
  CVexorView& OpenSecond(const std::string& path) {
    secondDoc = std::make_unique<CVexorDoc>();
    EXPECT_TRUE(secondDoc->OnOpenDocument(path));
    second = std::make_unique<CVexorView>(nullptr, secondDoc.get(), services);
    second->show();
    QApplication::processEvents();
    return *second;
  }
  // What the frame does when the active window changes.
  static void Switch(CVexorView* from, CVexorView& to) {
    if (from) from->OnActivateView(false, &to, from);
    to.OnActivateView(true, &to, from);
  }

  RecordingHistoryPane history;
  std::unique_ptr<CVexorDoc> secondDoc;
  std::unique_ptr<CVexorView> second;

 private:
  ICutListHistorySink* m_previousSink = nullptr;
};

TEST_F(VexorViewActivationTest, TheHistoryPaneAndToolWindowsFollowTheActiveView) {
  CVexorView& a = Open(MakeRecording("a.wav", 0.5), true);
  CVexorView& b = OpenSecond(MakeRecording("b.wav", 0.5));
  CountingFollower spectrum;
  ActiveViewFollower(FollowerWindow::Spectrum) = &spectrum;
  CountingVoiceId voiceId;
  VoiceIdWindow() = &voiceId;

  Switch(nullptr, a);
  ASSERT_EQ(history.rows.size(), 1u);
  EXPECT_EQ(history.rows[0].rfind("Open: a.wav", 0), 0u) << history.rows[0];
  EXPECT_EQ(CVexorView::HistoryShownView(), &a);
  EXPECT_EQ(spectrum.calls, 1);
  EXPECT_EQ(voiceId.sizes.size(), 1u);

  Switch(&a, b);
  ASSERT_EQ(history.rows.size(), 1u);
  EXPECT_EQ(history.rows[0].rfind("Open: b.wav", 0), 0u) << history.rows[0];
  EXPECT_EQ(spectrum.calls, 2);
  // An edit in the window behind leaves the pane to the active one.
  a.SourcePane.SetSelectionStart(0);
  a.SourcePane.SetSelectionEnd(400);
  doc->OnEditMute();
  EXPECT_EQ(history.rows.size(), 1u);
  EXPECT_EQ(history.rows[0].rfind("Open: b.wav", 0), 0u);
  // Back to the first window: its edit (a muted file pasted over the range) is listed.
  Switch(&b, a);
  ASSERT_EQ(history.rows.size(), 2u);
  EXPECT_EQ(history.rows[1], "Paste Over");

  // Closing the shown view empties the pane.
  view.reset();
  EXPECT_TRUE(history.rows.empty());
  EXPECT_EQ(CVexorView::HistoryShownView(), nullptr);
}

TEST_F(VexorViewActivationTest, AClassicDocumentShowsNoHistory) {
  Open(MakeRecording("a.wav", 0.5), true);
  Switch(nullptr, *view);
  ASSERT_EQ(history.rows.size(), 1u);
  GetGlobals().SingleFileMode = 0;
  CVexorView& b = OpenSecond(MakeRecording("b.wav", 0.5));
  Switch(view.get(), b);
  EXPECT_TRUE(history.rows.empty());
}

TEST_F(VexorViewActivationTest, TheClipboardWaveGoesWithTheLastAudioWindow) {
  Open(MakeRecording("a.wav", 0.5), false);
  OpenSecond(MakeRecording("b.wav", 0.5));
  view->SourcePane.SetSelectionStart(0);
  view->SourcePane.SetSelectionEnd(4000);
  doc->OnEditCopy();
  const std::string clip = ClipboardFilePath();
  ASSERT_FALSE(clip.empty());
  ASSERT_TRUE(std::filesystem::exists(clip));
  view.reset();
  EXPECT_TRUE(std::filesystem::exists(clip));
  EXPECT_TRUE(ClipboardService().IsWaveOffered());
  second.reset();
  EXPECT_FALSE(std::filesystem::exists(clip));
  EXPECT_TRUE(ClipboardFilePath().empty());
  EXPECT_FALSE(ClipboardService().IsWaveOffered());
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

// The analysis displays of the test recording, and a computation that the view is resized and
// closed under.
class VexorViewAnalysisRunTest : public ViewBench {
 protected:
  void SetUp() override {
    ViewBench::SetUp();
    m_previousPump = platform::SetPumpHandler([] { QCoreApplication::processEvents(); });
  }
  void TearDown() override {
    views::CAnalysisRunner::Instance().SetClock({});
    ViewBench::TearDown();
    platform::SetPumpHandler(m_previousPump);
  }
  // Paints, then runs the queued computation and paints its image.
  QImage Computed() {
    Shot();
    for (int i = 0; i < 50 && views::CAnalysisRunner::Instance().Pending(&view->SourcePane); ++i)
      QApplication::processEvents();
    QApplication::processEvents();
    return Shot();
  }
  // The runner's clock jumps a second at every reading: the progress dialog opens at once and
  // pumps after every column, so timers armed now fire inside the computation.
  void FastClock() {
    views::CAnalysisRunner::Instance().SetClock([this] { return m_now += 1000; });
  }
  int PlotLeft() const { return view->SourcePane.PaneRect.left + view->SourcePane.RulerWidth; }
  int PlotRight() const { return view->SourcePane.PaneRect.right; }
  int ColumnAt(double fraction) const { return PlotLeft() + static_cast<int>((PlotRight() - PlotLeft()) * fraction); }

  uint64_t m_now = 0;
  platform::PumpHandler m_previousPump;
};

TEST_F(VexorViewAnalysisRunTest, TheHistogramLightsItsFullScaleRowOnlyOverTheClippedStretch) {
  CVexorView& v = Open(MakeSweepNoiseClip("clip.wav"), true);
  v.SendCommand(IDC_HISTOGRAM_BUTTON);
  ASSERT_TRUE(v.SourcePane.HistogramMode);
  const QImage image = Computed();
  ASSERT_FALSE(v.SourcePane.AnalysisImage.Empty());
  // The topmost and the lowest rows hold the full-scale bins: strongly coloured over the clipped
  // 40..60 %, pale elsewhere (the palette runs from white to red).
  const int top = v.SourcePane.PaneRect.top;
  const int bottom = v.SourcePane.PaneRect.bottom - v.SourcePane.TimeAxisHeight - 1;
  auto redness = [&](double f, int y0, int y1) {
    int best = 0;
    for (int y = y0; y <= y1; ++y) best = std::max(best, qRed(image.pixel(ColumnAt(f), y)) - qGreen(image.pixel(ColumnAt(f), y)));
    return best;
  };
  for (double f : {0.05, 0.2, 0.3, 0.7, 0.8, 0.95}) {
    EXPECT_LT(redness(f, top, top + 2), 40) << f;
    EXPECT_LT(redness(f, bottom - 2, bottom), 40) << f;
  }
  for (double f : {0.45, 0.5, 0.55}) {
    EXPECT_GT(redness(f, top, top + 2), 150) << f;
    EXPECT_GT(redness(f, bottom - 2, bottom), 150) << f;
  }
}

TEST_F(VexorViewAnalysisRunTest, ThePreferencesPreviewRecoloursTheSpectrogramWithoutComputingItAgain) {
  CVexorView& v = Open(MakeSweepNoiseClip("sweep.wav"), true);
  v.SendCommand(IDC_SPECTROGRAM_BUTTON);
  const QImage before = Computed();
  const int storedPalette = GetGlobals().SpectroPalette;
  const std::vector<float> matrix = v.SourcePane.DataMatrix;
  ASSERT_FALSE(matrix.empty());
  v.PreviewSpectrogramColours((storedPalette + 3) % 12);
  EXPECT_FALSE(v.SourcePane.NeedsRecompute);
  const QImage after = Computed();
  EXPECT_NE(before, after);
  EXPECT_EQ(v.SourcePane.DataMatrix, matrix);
  EXPECT_EQ(GetGlobals().SpectroPalette, storedPalette);  // only a preview: the record keeps its palette
}

TEST_F(VexorViewAnalysisRunTest, AResizeAndAClosedWindowDuringTheComputationEndItSafely) {
  CVexorView& v = Open(MakeSweepNoiseClip("long.wav", 20.0), true);
  v.SendCommand(IDC_SPECTROGRAM_BUTTON);
  FastClock();
  Shot();  // the paint queues the computation; the timer below fires inside it
  bool resized = false;
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(v.SourcePane.AnalysisRunning);
    view->resize(700, 420);
    resized = true;
  });
  Computed();
  ASSERT_TRUE(resized);
  // The run on the old size ended; the view asked again and holds an image of its new plot.
  const CWaveDisp& p = v.SourcePane;
  EXPECT_FALSE(p.NeedsRecompute);
  EXPECT_EQ(p.AnalysisImage.Height, p.PaneRect.Height() - p.TimeAxisHeight) << p.AnalysisImage.Width;
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // The window closes (view, then document) while the computation pumps.
  v.SourcePane.NeedsRecompute = true;
  view->repaint();
  bool closed = false;
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(view->SourcePane.AnalysisRunning);
    view.reset();
    doc.reset();
    closed = true;
  });
  for (int i = 0; i < 50 && !closed; ++i) QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(views::CAnalysisRunner::Instance().Busy());
  // No wait cursor is left behind by the closed view.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

class VexorViewPrintTest : public ViewBench {};

TEST_F(VexorViewPrintTest, PrintingDrawsTheViewOnOnePageAndAFailingPrinterIsReported) {
  CVexorView& v = Open(MakeRecording("tone.wav"), false);
  const int rulerOnScreen = v.SourcePane.RulerWidth;
  ASSERT_GT(rulerOnScreen, 0);
  // A portrait page at a printer's resolution (600 dpi), as an image.
  QImage page(700, 990, QImage::Format_RGB32);
  page.setDotsPerMeterX(23622);
  page.setDotsPerMeterY(23622);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    v.PrintPage(p, page.rect());
  }
  // The waveform runs down the whole page, not only the view's own shape scaled across it.
  const QColor wave = ToQColor(GetGlobals().WfmColor);
  int firstRow = -1, lastRow = -1;
  for (int y = 0; y < page.height(); ++y)
    if (Count(page, QRect(0, y, page.width(), 1), wave) > 0) {
      if (firstRow < 0) firstRow = y;
      lastRow = y;
    }
  ASSERT_GE(firstRow, 0);
  EXPECT_GT(lastRow - firstRow, page.height() * 3 / 4);
  // Labels and rulers keep their size against the waveform: the printer's resolution does not
  // blow up the fonts the pane is laid out with.
  EXPECT_EQ(v.SourcePane.RulerWidth, rulerOnScreen);
  EXPECT_GT(Count(page, QRect(0, firstRow, page.width(), lastRow - firstRow), wave), 4 * 500);

  // Through the print command into a PDF: one page.
  const std::string pdf = (m_temp.path() / "view.pdf").string();
  services.printSetup = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  };
  QTest::keyClick(view.get(), Qt::Key_P, Qt::ControlModifier);
  const std::string bytes = vxtest::ReadBytes(pdf);
  ASSERT_FALSE(bytes.empty());
  size_t pages = 0;
  for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
    if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pages;
  EXPECT_EQ(pages, 1u);
  EXPECT_EQ(m_boxes.Count(), 0u);

  // A printer that cannot start the page: the user is told.
  services.printSetup = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((m_temp.path() / "missing" / "view.pdf").string()));
    return true;
  };
  v.SendCommand(ID_FILE_PRINT);
  EXPECT_EQ(m_boxes.Count(), 1u);
  // Cancel prints nothing.
  services.printSetup = [](QPrinter&) { return false; };
  v.SendCommand(ID_FILE_PRINT);
  EXPECT_EQ(m_boxes.Count(), 1u);
}

}  // namespace
}  // namespace viewtest
