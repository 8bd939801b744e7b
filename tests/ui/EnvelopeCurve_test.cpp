#include "ui/EnvelopeCurve.h"

#include <QFrame>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "UiTestSupport.h"
#include "ui/Dialog.h"
#include "ui/WinMessages.h"

namespace {

using ui::CEnvelopeCurve;

// A fade curve: x 0..1000, y -10000..2000 over a 206 x 126 frame (box 200 x 120 at 53,23).
class EnvelopeTest : public vxtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(curve.Create(QRect(50, 20, 206, 126), 4, 0, 1000, -10000, 2000, CEnvelopeCurve::kBezier));
    curve.SetPoint(1, 0, 0);
    curve.SetPoint(2, 300, 1000);
    curve.SetPoint(3, 700, -1000);
    curve.SetPoint(4, 1000, 0);
  }
  QPoint Pixel(int i) const { return {curve.Px(curve.Point(i).x()), curve.Py(curve.Point(i).y())}; }
  CEnvelopeCurve curve{10, 100};
};

TEST_F(EnvelopeTest, CreateShrinksTheFrameAndRefusesHugeCounts) {
  EXPECT_EQ(curve.m_rcBox, QRect(53, 23, 200, 120));
  EXPECT_EQ(curve.m_nSelected, -1);
  EXPECT_EQ(curve.Px(0), 53);
  EXPECT_EQ(curve.Px(1000), 253);
  EXPECT_EQ(curve.Py(-10000), 143);
  EXPECT_EQ(curve.Py(2000), 23);
  CEnvelopeCurve huge;
  EXPECT_FALSE(huge.Create(QRect(0, 0, 100, 100), CEnvelopeCurve::kMaxPoints + 1, 0, 1, 0, 1, 0));
  EXPECT_FALSE(huge.Create(QRect(0, 0, 100, 100), -1, 0, 1, 0, 1, 0));
}

TEST_F(EnvelopeTest, SetPointClampsAndRejectsIndicesBeyondN) {
  EXPECT_EQ(curve.SetPoint(5, 10, 10), 1);
  EXPECT_EQ(curve.SetPoint(-1, 10, 10), 1);
  EXPECT_EQ(curve.SetPoint(0, -50, 99999), 0);
  EXPECT_EQ(curve.Point(0), QPoint(0, 2000));
  EXPECT_EQ(curve.PointX(0), 0.0);
  EXPECT_EQ(curve.PointY(0), 2000.0);
}

TEST_F(EnvelopeTest, NarrowingTheYRangeSqueezesEveryPoint) {
  curve.SetYRange(-300, 300);
  EXPECT_EQ(curve.Point(2), QPoint(300, 300));
  EXPECT_EQ(curve.Point(3), QPoint(700, -300));
  EXPECT_EQ(curve.PointY(3), -300.0);
  curve.SetYRange(-10000, 2000);
  EXPECT_EQ(curve.Point(2), QPoint(300, 300)) << "the clamped values stay";
}

TEST_F(EnvelopeTest, DraggingKeepsInnerPointsBetweenTheEnds) {
  QWidget owner;
  // No left button: nothing happens.
  EXPECT_EQ(curve.TrackMouse(&owner, 0, Pixel(2).x(), Pixel(2).y()), 0);
  // A press more than 8 pixels away from every point moves nothing.
  EXPECT_EQ(curve.TrackMouse(&owner, ui::MK_LBUTTON, Pixel(2).x() + 9, Pixel(2).y()), 0);
  EXPECT_EQ(curve.m_nSelected, -1);
  // Point 2 dragged far left stops one unit right of point 1.
  EXPECT_EQ(curve.TrackMouse(&owner, ui::MK_LBUTTON, Pixel(2).x() + 7, Pixel(2).y() + 5), 1);
  EXPECT_EQ(curve.m_nSelected, 2);
  EXPECT_EQ(curve.TrackMouse(&owner, ui::MK_LBUTTON, 0, 83), 1);
  EXPECT_EQ(curve.Point(2).x(), 1);
  EXPECT_EQ(curve.TrackMouse(&owner, ui::MK_LBUTTON, 5000, 83), 1);
  EXPECT_EQ(curve.Point(2).x(), 999);
  EXPECT_EQ(curve.Point(2).y(), -10000 + 12000 * (143 - 83) / 120);
  curve.m_nSelected = -1;  // button released
  // End points move only vertically.
  EXPECT_EQ(curve.TrackMouse(&owner, ui::MK_LBUTTON, Pixel(4).x(), Pixel(4).y()), 1);
  EXPECT_EQ(curve.m_nSelected, 4);
  EXPECT_EQ(curve.TrackMouse(&owner, ui::MK_LBUTTON, 100, 23), 1);
  EXPECT_EQ(curve.Point(4), QPoint(1000, 2000));
}

TEST_F(EnvelopeTest, ExponentialCurveWithLevelEndsIsTheFallingForm) {
  curve.m_nStyle = CEnvelopeCurve::kExponential;
  curve.SetPoint(1, 0, -500);
  curve.SetPoint(4, 1000, -500);
  auto pts = curve.ExponentialPoints();
  ASSERT_EQ(pts.size(), 102u);  // the start, one vertex every 10 units, and point 4
  for (const QPoint& p : pts) EXPECT_EQ(p.y(), -500);
  curve.SetPoint(4, 1000, 1500);  // rising: from point 1 up to the level of point 4
  pts = curve.ExponentialPoints();
  EXPECT_EQ(pts[1].y(), -499);                        // -500 + 2000 / e^10, truncated toward zero
  EXPECT_EQ(pts[pts.size() - 2], QPoint(990, 1309));  // the last step: -500 + 2000 e^-0.1
  EXPECT_EQ(pts.back(), QPoint(1000, 1500)) << "the curve ends on point 4";
  EXPECT_LT(pts[50].y(), -450) << "an exponential stays low for most of its length";
}

// A fade from -100 dB up to 0 dB drawn as the user sees it: the curve climbs all the way to the
// handle of point 4 instead of stopping near -9.5 dB under it.
TEST_F(EnvelopeTest, ExponentialFadeIsDrawnUpToTheEndHandle) {
  CEnvelopeCurve fade{10, 100};
  ASSERT_TRUE(fade.Create(QRect(37, 17, 1006, 306), 4, 0, 1000, -10000, 2000, CEnvelopeCurve::kExponential));
  fade.SetPoint(1, 0, -10000);
  fade.SetPoint(4, 1000, 0);
  QImage img(1100, 400, QImage::Format_RGB32);
  img.fill(Qt::gray);
  {
    QPainter p(&img);
    fade.DrawBox(p);
  }
  // Between the last step (t = 990, about -9.5 dB) and the bottom of the end handle at 0 dB, right
  // of the last step and left of the box's edge, only the closing stretch of the curve is drawn.
  const int lastStep = fade.Py(static_cast<int>(10000 * std::exp(-0.1)) - 10000);
  const int handleBottom = fade.Py(0) + 4;
  int black = 0;
  for (int y = handleBottom; y < lastStep; ++y)
    for (int x = fade.Px(990); x < fade.Px(1000) - 1; ++x) black += img.pixel(x, y) == QColor(Qt::black).rgb();
  EXPECT_GE(black, lastStep - handleBottom) << "one black pixel per row at least";
}

TEST_F(EnvelopeTest, DrawsTheBoxCurveAndHandles) {
  QImage img(300, 200, QImage::Format_RGB32);
  img.fill(Qt::gray);
  {
    QPainter p(&img);
    curve.DrawBox(p);
  }
  EXPECT_EQ(img.pixel(150, 40), QColor(Qt::white).rgb());
  // The green handle of point 2 is centred on it; point 1's extends to its right.
  EXPECT_EQ(img.pixel(Pixel(2)), QColor(0, 255, 0).rgb());
  EXPECT_EQ(img.pixel(Pixel(1) + QPoint(3, 0)), QColor(0, 255, 0).rgb());
  EXPECT_EQ(img.pixel(Pixel(4) + QPoint(-3, 0)), QColor(0, 255, 0).rgb());
}

TEST_F(EnvelopeTest, CreateFromAFrameControlOfADialog) {
  ui::CDialog dlg(1);
  auto* layout = new QVBoxLayout(&dlg);
  auto* frame = new QFrame;
  frame->setFixedSize(206, 126);
  dlg.RegisterControl(1305, frame);
  layout->addWidget(frame);
  dlg.adjustSize();
  dlg.layout()->activate();
  CEnvelopeCurve c;
  ASSERT_TRUE(c.Create(1305, &dlg, 4, 0, 1000, -10000, 2000, 0));
  EXPECT_EQ(c.m_rcBox, QRect(frame->pos() + QPoint(3, 3), QSize(200, 120)));
  EXPECT_FALSE(c.Create(9999, &dlg, 4, 0, 1000, -10000, 2000, 0));
}

}  // namespace
