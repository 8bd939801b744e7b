/*
 * Checks the graph widget by what it paints and how it answers the mouse. Each test builds a
 * GraphDialog, sets points straight on the widget's plot object, then turns axis values into
 * pixels with XToPixel and YToPixel to know where to look or click. Painted results are read from
 * a grabbed picture, mouse results from signal spies and the plot's own fields.
 */
#include "filters/dialogs/GraphPlotView.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ViewTestSupport.h"

namespace {

// A dialog that wants the graph as a control, as the equaliser's and the forensic windows do.
struct GraphDialog {
  GraphDialog() {
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    graph = new CGraphPlotWidget(&dialog);
    layout->addWidget(graph);
    dialog.resize(600, 300);
    dialog.show();
    // Lets the show and layout events run, so the graph has its size before the plot is created.
    QApplication::processEvents();
    graph->CreatePlot(3, 1401, kGraphDrawBars, false, false, 10, 22000, -100, 0);
  }
  QImage Picture() { return graph->grab().toImage(); }
  // Must stay declared before dialog: members are initialised in this order, and a QDialog needs
  // the application to exist.
  QApplication* app = viewtest::EnsureApp();
  QDialog dialog;
  CGraphPlotWidget* graph = nullptr;
};

TEST(GraphPlotView, DrawsBarsTracesAndThePeakReadout) {
  GraphDialog d;
  CGraphPlot& plot = d.graph->Plot();
  plot.m_crBack = GraphRgb(0, 0, 0);
  plot.m_crCurve = GraphRgb(0, 255, 0);
  plot.SetPoint(0, 100, -100);
  plot.SetPoint(1, 1000, -30);
  plot.SetPoint(2, 2000, -100);
  // A flat line at -80, sampled below at 3000, beyond the last point at 2000, where no bar hides
  // it.
  const double refX[] = {10, 22000}, refY[] = {-80, -80};
  plot.SetReferenceTrace(2, refX, refY);
  plot.m_nPeakPoint = 1;
  const QImage picture = d.Picture();
  // Inside the bar that ends at 1000 Hz and reaches -30 dB, under the read-out box.
  const int column = plot.XToPixel(1000) - 3, row = plot.YToPixel(-40);
  EXPECT_EQ(picture.pixelColor(column, row), QColor(0, 255, 0));
  EXPECT_EQ(picture.pixelColor(plot.XToPixel(3000), plot.YToPixel(-80)), QColor(250, 250, 250)) << "reference";
  EXPECT_EQ(picture.pixelColor(plot.XToPixel(3000), plot.YToPixel(-50)), QColor(0, 0, 0)) << "background";
  // The peak's read-out: a black box at the plot's top right with the reading in the curve's green.
  {
    const QFontMetrics metrics(d.graph->font());
    const QString text = QString::fromStdString(plot.PointReadout(1));
    // With a plot right edge of 590 and text 80 wide, the box covers columns 509 to 588.
    const QRect box(plot.m_rcPlot.right - metrics.horizontalAdvance(text) - 1, plot.m_rcPlot.top + 1,
                    metrics.horizontalAdvance(text), metrics.height());
    int black = 0, green = 0;
    for (int x = box.left(); x <= box.right(); ++x)
      for (int y = box.top(); y <= box.bottom(); ++y) {
        const QColor c = picture.pixelColor(x, y);
        black += c == QColor(0, 0, 0);
        // Limits rather than an exact colour, so smoothed glyph edges still count.
        green += c.green() > 128 && c.red() < 64 && c.blue() < 64;
      }
    EXPECT_GT(black, box.width() * box.height() / 2) << "the read-out box";
    EXPECT_GT(green, 0) << "the reading";
  }
  // Labels are drawn in the frame left of the plot.
  bool labelInk = false;
  for (int x = 0; x < plot.m_rcPlot.left - 2; ++x)
    for (int y = plot.m_rcPlot.top; y < plot.m_rcPlot.bottom; ++y)
      labelInk |= picture.pixelColor(x, y).lightness() < 100;
  EXPECT_TRUE(labelInk);
}

TEST(GraphPlotView, ClickPicksAndDragMovesAPoint) {
  GraphDialog d;
  d.graph->SetDragEnabled(true);
  CGraphPlot& plot = d.graph->Plot();
  plot.m_nDrawMode = kGraphDrawLine;
  plot.SetPoint(0, 100, -50);
  plot.SetPoint(1, 1000, -50);
  plot.SetPoint(2, 5000, -50);
  QSignalSpy clicked(d.graph, &CGraphPlotWidget::pointClicked);
  QSignalSpy dragged(d.graph, &CGraphPlotWidget::pointDragged);
  const QPoint at(plot.XToPixel(1000), plot.YToPixel(-50));
  QTest::mousePress(d.graph, Qt::LeftButton, {}, at);
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
  // A move has no button of its own; the held left button goes in the buttons argument. Pixel rows
  // grow downwards, so (40, -30) raises both values.
  QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(40, -30)), QPointF(d.graph->mapToGlobal(at + QPoint(40, -30))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(d.graph, &move);
  QTest::mouseRelease(d.graph, Qt::LeftButton, {}, at + QPoint(40, -30));
  // The release at the same place adds no second signal.
  EXPECT_EQ(dragged.count(), 1);
  EXPECT_GT(plot.m_pX[1], 1000);
  EXPECT_GT(plot.m_pY[1], -50);
  EXPECT_EQ(plot.m_nDragPoint, -1) << "released";
  EXPECT_EQ(plot.m_nSelPoint, 1);
  // A corner far from the three points: the click reports -1 and clears the selection, which the
  // release had kept.
  QTest::mouseClick(d.graph, Qt::LeftButton, {}, QPoint(plot.m_rcPlot.left + 3, plot.m_rcPlot.top + 3));
  EXPECT_EQ(clicked.last().at(0).toInt(), -1);
  EXPECT_EQ(plot.m_nSelPoint, -1);
}

}  // namespace
