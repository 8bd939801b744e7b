// The analysis displays computed outside the paint: queued runs, the progress dialog with Cancel,
// and resizes, closes and destroyed widgets during a run (under the sanitizers).
#include "views/AnalysisRunner.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "platform/Globals.h"
#include "platform/Pump.h"
#include "resources/ResourceIds.h"
#include "support/Signals.h"
#include "ui/ProgressDlg.h"
#include "ui/UiTestSupport.h"
#include "views/model/PaneTestSupport.h"

namespace {

using views::CAnalysisRunner;

// A widget that paints a pane the way the view does: the last image, and a request for more.
class PaneWidget : public QWidget {
 public:
  explicit PaneWidget(CWaveDisp& pane) : m_pane(pane) { resize(900, 400); }
  ~PaneWidget() override { CAnalysisRunner::Instance().Forget(&m_pane); }
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_pane.AnalysisMode) return;
    const PaneRectangle plot = m_pane.GetPlotRect();
    CAnalysisRunner::Instance().RequestAnalysis(&m_pane, this, plot);
    CAnalysisRunner::DrawAnalysisImage(painter, m_pane, QRect(plot.left, plot.top, plot.Width(), plot.Height()));
  }
  int paints = 0;

 private:
  CWaveDisp& m_pane;
};

// A view that owns its pane and its file, as a document's view does.
class OwningWidget : public QWidget {
 public:
  explicit OwningWidget(const std::string& path) : buffer(4096, 4096) {
    buffer.Open(path, true);
    buffer.Close();
    pane.Init(&host, 0, 0, 0, 0, 0);
    pane.SetPaneRect(10, 10, 610, 210);
    pane.AttachWave(&buffer, 1);
    pane.SetAnalysisMode(true, false);
  }
  ~OwningWidget() override {
    CAnalysisRunner::Instance().Forget(&pane);
    pane.DetachWave();
  }
  IPaneHost host;
  CWaveBuffer buffer;
  CWaveDisp pane;
};

class RunnerTest : public panetest::PaneTest {
 protected:
  void SetUp() override {
    vxtest::EnsureApp();
    PaneTest::SetUp();
    m_previousPump = platform::SetPumpHandler([] { QCoreApplication::processEvents(); });
    GetGlobals().SpectroLogAmp = 0;
  }
  void TearDown() override {
    CAnalysisRunner::Instance().Forget(&pane);
    CAnalysisRunner::Instance().SetClock({});
    QApplication::processEvents();
    platform::SetPumpHandler(m_previousPump);
    g_Busy = 0;
    PaneTest::TearDown();
  }
  // Runs the queued work until the pane has its image (or the tries run out).
  void Settle(int tries = 50) {
    for (int i = 0; i < tries && (pane.NeedsRecompute || pane.NeedsRecolour() || CAnalysisRunner::Instance().Pending(&pane)); ++i)
      QApplication::processEvents();
    QApplication::processEvents();
  }
  // Shows the widget and waits until it is on screen; then turns the pane's spectrogram on and
  // paints once, which queues the run. Timers armed after this fire inside the run's pump.
  void ShowAndPaint(PaneWidget& widget) {
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    pane.SetAnalysisMode(true, false);
    widget.repaint();
  }
  // The runner's clock advances by `step` ms at every reading: the progress dialog opens soon.
  void StepClock(uint64_t step) {
    CAnalysisRunner::Instance().SetClock([this, step] { return m_now += step; });
  }
  static ui::CProgress2Dlg* OpenDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<ui::CProgress2Dlg*>(w); d && d->isVisible()) return d;
    return nullptr;
  }
  platform::PumpHandler m_previousPump;
  uint64_t m_now = 0;
};

TEST_F(RunnerTest, PaintOnlyAsksAndTheQueuedRunDrawsTheImage) {
  Attach(MakeWav("t.wav", vxtest::Tone(3000, 0.5, 44100, 44100), 1));
  PaneWidget widget(pane);
  ShowAndPaint(widget);
  // The paint returned without computing anything.
  EXPECT_TRUE(pane.NeedsRecompute);
  EXPECT_TRUE(pane.DataMatrix.empty());
  EXPECT_TRUE(CAnalysisRunner::Instance().Pending(&pane));
  Settle();
  ASSERT_FALSE(pane.NeedsRecompute);
  const PaneRectangle plot = pane.GetPlotRect();
  ASSERT_EQ(pane.Columns, plot.Width());
  ASSERT_EQ(pane.AnalysisImage.Height, plot.Height());

  // The widget shows the image upright: its bottom row at the plot's bottom.
  const QImage shown = widget.grab().toImage();
  auto imagePixel = [&](int row, int column) {
    const uint8_t* p = pane.AnalysisImage.Bits.data() + row * pane.AnalysisImage.Stride + column * 3;
    return qRgb(p[2], p[1], p[0]);
  };
  for (int row : {0, plot.Height() / 3, plot.Height() - 1})
    EXPECT_EQ(shown.pixel(plot.left + 7, plot.bottom - 1 - row), imagePixel(row, 7)) << row;

  // A new gain recolours without recomputing.
  const int paints = widget.paints;
  pane.Gain = 120;
  widget.repaint();
  EXPECT_TRUE(pane.NeedsRecolour());
  Settle();
  EXPECT_FALSE(pane.NeedsRecolour());
  EXPECT_GT(widget.paints, paints);
}

TEST_F(RunnerTest, ProgressDialogShowsAfterTwoSecondsAndCancelKeepsThePartDone) {
  Attach(MakeWav("p.wav", vxtest::Noise(0.5, 44100 * 4), 1));
  PaneWidget widget(pane);
  ShowAndPaint(widget);
  StepClock(300);
  std::string message;
  bool cancelled = false;
  // Runs inside the first pump of the open dialog: the user presses Cancel.
  QTimer::singleShot(0, [&] {
    ui::CProgress2Dlg* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    message = dialog->GetDlgItemText(IDC_PROGRESS_MESSAGE);
    auto* cancel = dialog->GetDlgItemAs<QAbstractButton>(IDCANCEL_BUTTON);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    cancelled = true;
  });
  Settle();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(message, "Please Wait, caclulating Spectrogram");
  EXPECT_EQ(g_Abort.load(), 1);
  EXPECT_FALSE(pane.NeedsRecompute);  // Cancel ends the run; what was computed stays
  EXPECT_GT(pane.DataMatrix[static_cast<size_t>(10) * pane.DibStride + 2], 0.0f);
  EXPECT_EQ(pane.DataMatrix[static_cast<size_t>(10) * pane.DibStride + pane.Columns - 1], 0.0f);
  QApplication::processEvents();
  EXPECT_EQ(OpenDialog(), nullptr);
}

TEST_F(RunnerTest, ResizeAndDocumentCloseDuringARunEndItSafely) {
  Attach(MakeWav("r.wav", vxtest::Noise(0.5, 44100 * 2), 2));
  PaneWidget widget(pane);
  ShowAndPaint(widget);
  StepClock(1000);
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(pane.AnalysisRunning);
    pane.SetPaneRect(10, 30, 510, 230);  // the view is made smaller
  });
  Settle();
  // The run on the old size ended; the pane asked again and got an image of its new size.
  ASSERT_FALSE(pane.NeedsRecompute);
  EXPECT_EQ(pane.AnalysisImage.Height, pane.GetPlotRect().Height());
  EXPECT_EQ(pane.Columns, pane.GetPlotRect().Width());

  // The document closes during a run: the pane is detached and its buffer destroyed.
  pane.NeedsRecompute = true;
  widget.repaint();
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(pane.AnalysisRunning);
    pane.DetachWave();
    m_buffers.clear();
  });
  Settle();
  EXPECT_EQ(pane.Wave, nullptr);
  EXPECT_FALSE(CAnalysisRunner::Instance().Busy());
  EXPECT_FALSE(pane.AnalysisRunning);
}

TEST_F(RunnerTest, OwnerDestroyedDuringARunIsNeverTouchedAgain) {
  const std::string path = MakeWav("o.wav", vxtest::Noise(0.5, 44100 * 2), 1);
  auto* owner = new OwningWidget(path);
  StepClock(1000);
  bool deleted = false;
  CAnalysisRunner::Instance().RequestAnalysis(&owner->pane, owner, owner->pane.GetPlotRect());
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(owner->pane.AnalysisRunning);
    delete owner;  // the pane and its buffer go with it
    deleted = true;
  });
  for (int i = 0; i < 20 && !deleted; ++i) QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(CAnalysisRunner::Instance().Busy());
}

TEST_F(RunnerTest, RequestDuringARunWaitsForItAndBusyOperationsDeferIt) {
  Attach(MakeWav("a.wav", vxtest::Noise(0.5, 44100 * 2), 1));
  OwningWidget other(MakeWav("b.wav", vxtest::Noise(0.5, 44100), 1));
  PaneWidget widget(pane);
  ShowAndPaint(widget);
  StepClock(1000);
  bool otherWaited = false;
  QTimer::singleShot(0, [&] {
    CAnalysisRunner::Instance().RequestAnalysis(&other.pane, &other, other.pane.GetPlotRect());
    QApplication::processEvents();  // the queued call comes, but a run is going on
    otherWaited = CAnalysisRunner::Instance().Busy() && other.pane.NeedsRecompute && !other.pane.AnalysisRunning;
  });
  Settle();
  for (int i = 0; i < 20 && other.pane.NeedsRecompute; ++i) QApplication::processEvents();
  EXPECT_TRUE(otherWaited);
  EXPECT_FALSE(pane.NeedsRecompute);
  EXPECT_FALSE(other.pane.NeedsRecompute);

  // While an edit or a filter run is busy, the computation waits for it.
  g_Busy = 1;
  pane.NeedsRecompute = true;
  widget.repaint();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_TRUE(pane.NeedsRecompute);
  g_Busy = 0;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pane.NeedsRecompute; }, vxtest::kHangLimitMs));
  EXPECT_FALSE(pane.NeedsRecompute);
}

// The owner switches the display during a run (it forgets the pane's work): the run ends and the
// new display is computed; the pane is never left marked as running.
TEST_F(RunnerTest, ADisplaySwitchDuringARunComputesTheNewDisplay) {
  Attach(MakeWav("s.wav", vxtest::Noise(0.5, 44100 * 2), 1));
  PaneWidget widget(pane);
  ShowAndPaint(widget);
  StepClock(1000);
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(pane.AnalysisRunning);
    CAnalysisRunner::Instance().Forget(&pane);
    pane.SetAnalysisMode(true, true);
    widget.update();
  });
  Settle();
  for (int i = 0; i < 20 && (pane.NeedsRecompute || pane.AnalysisRunning); ++i) QApplication::processEvents();
  EXPECT_FALSE(pane.AnalysisRunning);
  EXPECT_FALSE(pane.NeedsRecompute);
  EXPECT_TRUE(pane.HistogramMode);
  EXPECT_GT(pane.HistogramMax, 0);
}

TEST_F(RunnerTest, AFailedOpenIsNotRetriedOnEveryPaint) {
  const std::string path = MakeWav("gone.wav", vxtest::Noise(0.5, 44100), 1);
  Attach(path);
  std::filesystem::remove(path);
  PaneWidget widget(pane);
  ShowAndPaint(widget);
  for (int i = 0; i < 5; ++i) {
    widget.repaint();
    QApplication::processEvents();
  }
  EXPECT_EQ(m_boxes.Count(), 1u);
  EXPECT_TRUE(pane.NeedsRecompute);
  // Another range is tried again.
  pane.ViewEnd /= 2;
  widget.repaint();
  QApplication::processEvents();
  EXPECT_EQ(m_boxes.Count(), 2u);
}

}  // namespace
