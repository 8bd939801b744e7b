/*
 * Paints a stereo peak meter whose levels and marks live in m_model, while the widget supplies
 * geometry, images and input. Levels arrive directly through ShowLevels, or as a message to the
 * window handle that makes TakeLevels empty the inbox. Both routes end in update(), and paintEvent
 * later draws from the model without changing it. Layout sets the meters' lower edge, which the
 * rectangle getters read, so it has to run before they give useful results.
 */
#include "views/VuMeterPane.h"

#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

#include "ui/MainFrameInterface.h"
#include "platform/Globals.h"
#include "settings/VxGlobals.h"
#include "ui/QtPlatform.h"
#include "ui/SkinArt.h"
#include "ui/SmallControls.h"
#include "views/MeterFeedHub.h"
#include "views/MeterInboxes.h"
#include "resources/ResourceIds.h"

namespace views {

namespace {

constexpr unsigned kResetCommand = ID_VU_RESET;
constexpr int kClipFlashMs = 2000;
constexpr int kStripWidth = 31, kStripHeight = 347;  // the lit and unlit meter images
constexpr int kTileWidth = 57, kTileHeight = 114;    // the background tile
// The left meter covers x = 10 to 31; the right one starts 22 + 34 pixels further on, at 66.
constexpr int kMeterLeft = 10, kMeterWidth = 22, kLabelColumn = 34;
constexpr int kMeterTop = 40;

// The meter image: green up to -12 dB of the meter's height, then yellow, red in the top tenth,
// in segments two pixels apart; `lit` false gives the same strip dark.
QImage MakeStrip(bool lit) {
  QImage image(kStripWidth, kStripHeight, QImage::Format_RGB32);
  for (int y = 0; y < kStripHeight; ++y) {
    const double fromTop = static_cast<double>(y) / kStripHeight;
    QColor c = fromTop < 0.1 ? QColor(235, 40, 30) : fromTop < 0.25 ? QColor(240, 210, 40) : QColor(40, 215, 70);
    if (!lit) c = c.darker(420);
    // Rows 3, 7, 11 and so on are dark, so a segment is three rows high.
    const bool gap = y % 4 == 3;
    for (int x = 0; x < kStripWidth; ++x) {
      // The factor below runs from 112 at the middle column, 15, to 97 at both edges; lighter()
      // darkens for a factor under 100, which makes the strip look rounded.
      QColor px = gap ? QColor(12, 14, 16) : c;
      // A little relief across the strip.
      if (!gap) px = px.lighter(100 + 12 - std::abs(x - kStripWidth / 2));
      image.setPixel(x, y, px.rgb());
    }
  }
  return image;
}

QImage MakeTile() {
  QImage image(kTileWidth, kTileHeight, QImage::Format_RGB32);
  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) {
      // Adds a faint diagonal line wherever x + y is a multiple of 6, and a slow rise in
      // brightness from 46 at the top to 55 at the foot.
      const int v = 46 + ((x + y) % 6 == 0 ? 6 : 0) + (y * 10) / kTileHeight;
      image.setPixel(x, y, qRgb(v - 6, v - 2, v + 6));
    }
  }
  return image;
}

QFont LabelFont() {
  QFont f("Arial");
  f.setPixelSize(12);
  f.setWeight(QFont::Light);
  return f;
}

}  // namespace

CVuMeter::CVuMeter(QWidget* parent, bool attach)
    : QWidget(parent),
      m_model(GetGlobals().VuScale != 0),
      m_lit(MakeStrip(true)),
      m_unlit(MakeStrip(false)),
      m_tile(MakeTile()) {
  setObjectName("VuMeter");
  m_led = new ui::CLed(this);
  m_led->setObjectName("Control1630");
  m_led->m_nColor = ui::kLedRed;
  m_led->m_nState = 1;
  m_reset = new QPushButton("Reset", this);
  m_reset->setObjectName("Control1824");
  connect(m_reset, &QPushButton::clicked, this, [this] {
    // The frame handles the button, as for the menu's reset.
    if (ui::IMainFrame* frame = ui::MainFrame())
      frame->OnCommand(kResetCommand);
    else
      ResetMeters();
  });
  // The handle has to exist before the inbox, which is built on it. The handler runs on the GUI
  // thread, where the model may be changed.
  m_hwnd = ui::CreateWindowHandle(this, [this](uint32_t msg, platform::WPARAM, platform::LPARAM) -> platform::LRESULT {
    if (msg == WM_VU_LEVELS) TakeLevels();
    return 0;
  });
  m_inbox = std::make_shared<CVuInbox>(m_hwnd);
  if (attach) {
    // The hub gets a bare pointer while m_inbox keeps ownership, so the hub must be told to let go
    // before the inbox dies.
    MeterFeedHub().SetVuMeter(m_inbox.get());
    m_attached = true;
  }
  Layout();
}

CVuMeter::~CVuMeter() {
  // Once the hub lets go, no device thread is inside the inbox any more.
  if (m_attached) MeterFeedHub().SetVuMeter(nullptr);
  // The handler given to the handle captures `this`, so it is detached before the widget goes.
  ui::DetachWindowHandle(m_hwnd);
}

void CVuMeter::SetDbScale(bool db) {
  m_model.DbScale = db;
  update();
}

void CVuMeter::ShowLevels(int32_t left, int32_t right, int sampleRate) {
  // A true result from the model is what sets off the clip lamp. Full scale is read anew for each
  // update, so a changed value applies from the next one.
  if (m_model.ShowLevels(left, right, sampleRate, FullScaleLevel.load())) m_led->Flash(kClipFlashMs);
  update();
}

void CVuMeter::ResetMeters() {
  m_model.Reset();
  update();
}

void CVuMeter::TakeLevels() {
  // Entries are applied in the order Take returns them, so a reset among them wipes only what came
  // before it. One repaint then covers the whole batch.
  for (const CVuInbox::Update& u : m_inbox->Take()) {
    if (u.reset)
      m_model.Reset();
    else if (m_model.ShowLevels(u.left, u.right, u.sampleRate, FullScaleLevel.load()))
      m_led->Flash(kClipFlashMs);
  }
  update();
}

QRect CVuMeter::LeftMeterRect() const {
  // Without the max, a pane too low for the top margin and the button would give a negative
  // height.
  return QRect(kMeterLeft, kMeterTop, kMeterWidth, std::max(0, m_meterBottom - kMeterTop));
}

QRect CVuMeter::RightMeterRect() const { return LeftMeterRect().translated(kMeterWidth + kLabelColumn, 0); }

QSize CVuMeter::sizeHint() const { return {m_paneWidth, 320}; }
QSize CVuMeter::minimumSizeHint() const { return {m_paneWidth, 50}; }

void CVuMeter::Layout() {
  const int buttonHeight = m_reset->sizeHint().height();
  // At most 78 pixels, the span of both meters and the label column.
  const int buttonWidth = std::min(m_reset->sizeHint().width(), 2 * kMeterWidth + kLabelColumn);
  m_meterBottom = height() - buttonHeight - 2;
  // The rectangle's right edge is 66 + 22 - 1 = 87, so the pane is 87 + 1 + 15 = 103 wide. This is
  // the same on every call, so fixing the width from within resizeEvent does not set off another
  // resize.
  m_paneWidth = RightMeterRect().right() + 1 + 15;
  setFixedWidth(m_paneWidth);
  m_reset->setGeometry((m_paneWidth - buttonWidth) / 2, height() - buttonHeight, buttonWidth, buttonHeight);
  const QRect l = LeftMeterRect(), r = RightMeterRect();
  // Centres the 20 pixel lamp over the label column: (31 + 66) / 2 - 10 = 38.
  m_led->setGeometry((l.right() + r.left()) / 2 - 10, kMeterTop - 22, 20, 20);
}

void CVuMeter::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
  update();
}

void CVuMeter::DrawMeter(QPainter& p, const QRect& frame, int32_t level, int32_t held, int32_t maximum) const {
  p.setPen(QColor(20, 20, 24));
  p.setBrush(Qt::NoBrush);
  p.drawRect(frame.adjusted(0, 0, -1, -1));
  const QRect meter = frame.adjusted(2, 2, -2, -2);
  // A pane too low for the frame ends here, which also keeps the division by h below from meeting
  // zero.
  if (meter.height() <= 0) return;
  const int32_t fullScale = FullScaleLevel.load();
  const int h = meter.height();
  const int lit = m_model.LitHeight(level, fullScale, h);
  const double f = static_cast<double>(lit) / h;
  // The lower part of the lit image on the lit height, the upper part of the dark image above it.
  const int srcLit = static_cast<int>(f * kStripHeight);
  // Both images are split at the same fraction, so a colour keeps its height whatever the level.
  // With h = 200 and lit = 50, srcLit is 86: the lowest 86 strip rows fill the lower 50 pixels,
  // and the top 261 dark rows fill the upper 150.
  if (lit > 0)
    p.drawImage(QRect(meter.left(), meter.bottom() + 1 - lit, meter.width(), lit), m_lit,
                QRect(0, kStripHeight - srcLit, kStripWidth, srcLit));
  if (h - lit > 0)
    p.drawImage(QRect(meter.left(), meter.top(), meter.width(), h - lit), m_unlit,
                QRect(0, 0, kStripWidth, kStripHeight - srcLit));
  // QRect's bottom() is the last row inside, so 1 is added to count from the lower edge; a mark of
  // full height then lands on meter.top().
  auto markY = [&](int32_t value) { return meter.bottom() + 1 - m_model.LitHeight(value, fullScale, h); };
  if (held > 0) {
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(meter.left(), markY(held), meter.right(), markY(held));
  }
  if (maximum > 0) {
    p.setPen(QPen(QColor(0, 255, 0), 1));
    p.drawLine(meter.left(), markY(maximum), meter.right(), markY(maximum));
  }
}

void CVuMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QBrush(QPixmap::fromImage(m_tile)));
  // A repaint draws the state of the last update and does not count as one: Qt repaints after
  // every update, so a repaint that decayed the marks would double their fall.
  const QRect l = LeftMeterRect(), r = RightMeterRect();
  p.setFont(LabelFont());
  p.setPen(QColor(225, 228, 235));
  const int textHeight = p.fontMetrics().boundingRect("-20").height();
  p.drawText(QRect(0, 2, width(), 16), Qt::AlignHCenter | Qt::AlignVCenter, "Peak dB");
  p.drawText(QRect(l.left(), kMeterTop - 20, l.width(), 16), Qt::AlignCenter, "L");
  p.drawText(QRect(r.left(), kMeterTop - 20, r.width(), 16), Qt::AlignCenter, "R");
  const int mid = (l.right() + 1 + r.left()) / 2;
  const int bottom = l.bottom() + 1;
  for (const CVuMeterModel::Label& label :
       CVuMeterModel::ScaleLabels(m_model.DbScale, l.height(), textHeight, FullScaleLevel.load())) {
    const int w = p.fontMetrics().horizontalAdvance(QString::fromStdString(label.text));
    // drawText takes the y of the text's baseline, and the offset counts upwards from the meter's
    // lower edge.
    p.drawText(mid - w / 2, bottom - label.offset, QString::fromStdString(label.text));
  }
  p.drawText(QRect(l.right() + 1, l.top(), r.left() - l.right() - 1, textHeight), Qt::AlignHCenter | Qt::AlignTop, "0");
  DrawMeter(p, l, m_model.LevelLeft, m_model.HeldLeft, m_model.MaxLeft);
  DrawMeter(p, r, m_model.LevelRight, m_model.HeldRight, m_model.MaxRight);
}

}  // namespace views
