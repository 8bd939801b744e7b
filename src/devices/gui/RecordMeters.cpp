/*
 * Draws the level display from a few stored numbers. SetPeaks takes in new levels, updates the
 * held peaks and clip times and asks for a repaint; paintEvent only reads those values and the
 * clock. The widget has no timer of its own, so the held lines move and the clip boxes go out only
 * as fast as the owner keeps calling. The rectangle helpers derive every position from the
 * constants and the current size.
 */
#include "devices/gui/RecordMeters.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

#include "devices/RecordSession.h"
#include "platform/Tick.h"

namespace devgui {

namespace {

// 2^23 - 1, the largest signed 24-bit sample; dividing a peak by it gives the lit fraction.
constexpr double kFullScale = 8388607.0;
constexpr int kScaleWidth = 34;
constexpr int kMeterWidth = 22;
constexpr int kMeterGap = 14;
constexpr int kClipHeight = 12;
constexpr int kLabelHeight = 18;
constexpr int kStateHeight = 24;
constexpr int kMargin = 6;
constexpr int kFontPixels = 14;

// Red is in the lowest byte: 0x000000FF gives pure red.
QColor FromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The meter strip: green at the bottom, yellow from -12 dB, red from -3 dB; unlit in dark shades.
QLinearGradient Strip(const QRect& r, bool lit) {
  // Runs from bottom to top, so stop 0.0 is the foot of the meter.
  QLinearGradient g(r.bottomLeft(), r.topLeft());
  // For QColor::darker, 100 leaves a colour unchanged and 280 divides its brightness by 2.8.
  const int shade = lit ? 100 : 280;
  g.setColorAt(0.0, QColor(40, 200, 60).darker(shade));
  g.setColorAt(0.7, QColor(120, 220, 40).darker(shade));
  g.setColorAt(0.75, QColor(240, 220, 40).darker(shade));
  g.setColorAt(0.92, QColor(250, 160, 30).darker(shade));
  g.setColorAt(0.93, QColor(235, 40, 30).darker(shade));
  g.setColorAt(1.0, QColor(255, 30, 30).darker(shade));
  return g;
}

}  // namespace

CRecordMeters::CRecordMeters(QWidget* parent) : QWidget(parent), tick([] { return platform::GetTickCount(); }) {
  // Qt no longer clears the background, so paintEvent must cover the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// 12 + 34 + 44 + 14 + 20 = 124 pixels wide.
QSize CRecordMeters::sizeHint() const { return {kMargin * 2 + kScaleWidth + 2 * kMeterWidth + kMeterGap + 20, 300}; }

void CRecordMeters::SetPeaks(int32_t left, int32_t right) {
  // Mono: the one channel arrives as the left peak and shows on the right meter.
  const int32_t peaks[2] = {m_mono ? 0 : left, m_mono ? left : right};
  const uint32_t now = tick();
  for (int c = 0; c < 2; ++c) {
    m_level[c] = std::max(peaks[c], 0);
    m_held[c] = MeterDecay(m_held[c], m_level[c]);
    // A result of 0 leaves the earlier time in place, so a quiet update does not put out a box
    // that is still being held.
    if (const uint32_t until = ClipHoldUntil(m_level[c], now)) m_clipUntil[c] = until;
  }
  update();
}

void CRecordMeters::Reset() {
  for (int c = 0; c < 2; ++c) {
    m_level[c] = 0;
    m_held[c] = 0;
    m_clipUntil[c] = 0;
  }
  update();
}

void CRecordMeters::SetMono(bool mono) {
  // An unchanged mode must not reach Reset, which would wipe the held peaks and clip boxes each
  // time the dialog repeats the setting.
  if (mono == m_mono) return;
  m_mono = mono;
  Reset();
}

void CRecordMeters::SetState(const std::string& text, uint32_t colour) {
  // Called on every meter tick; an unchanged box asks for no repaint.
  if (text == m_stateText && colour == m_stateColour) return;
  m_stateText = text;
  m_stateColour = colour;
  update(StateRect());
}

bool CRecordMeters::ClipLit(int channel) const {
  const uint32_t until = m_clipUntil[channel & 1];
  // The signed difference stays right when the 32-bit clock wraps: until 0x10 and now 0xFFFFFFF0
  // differ by 32 ms, so the box is still lit.
  return until != 0 && static_cast<int32_t>(until - tick()) > 0;
}

// At a height of 300 the meter starts at 22 and is 248 - 22 = 226 high. A very low widget still
// gets 10 pixels.
QRect CRecordMeters::MeterRect(int channel) const {
  const int left = kMargin + kScaleWidth + channel * (kMeterWidth + kMeterGap);
  const int top = kMargin + kClipHeight + 4;
  const int bottom = height() - kMargin - kStateHeight - kLabelHeight - 4;
  return QRect(left, top, kMeterWidth, std::max(bottom - top, 10));
}

QRect CRecordMeters::ClipRect(int channel) const {
  const QRect meter = MeterRect(channel);
  return QRect(meter.left(), kMargin, meter.width(), kClipHeight);
}

QRect CRecordMeters::StateRect() const {
  return QRect(kMargin, height() - kMargin - kStateHeight, width() - 2 * kMargin, kStateHeight);
}

void CRecordMeters::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  QFont font = p.font();
  font.setPixelSize(kFontPixels);
  p.setFont(font);
  // Read once, so both clip boxes are judged at the same moment.
  const uint32_t now = tick();
  for (int c = 0; c < 2; ++c) {
    if (c == 0 && m_mono) continue;
    const QRect meter = MeterRect(c);
    const double fraction = std::clamp(m_level[c] / kFullScale, 0.0, 1.0);
    // Half of full scale on a meter 226 high lights 113 rows.
    const int lit = static_cast<int>(fraction * meter.height());
    p.fillRect(meter, Strip(meter, false));
    // The gradient spans the whole meter, not just the lit part, so each height keeps its colour
    // at any level. QRect::bottom is the last row inside, hence the + 1.
    p.fillRect(QRect(meter.left(), meter.bottom() - lit + 1, meter.width(), lit), Strip(meter, true));
    const int held = static_cast<int>(std::clamp(m_held[c] / kFullScale, 0.0, 1.0) * meter.height());
    if (held > 0) {
      p.setPen(QPen(Qt::white, 2));
      p.drawLine(meter.left(), meter.bottom() - held, meter.right(), meter.bottom() - held);
    }
    p.setPen(palette().color(QPalette::Dark));
    // drawRect's outline falls one pixel further right and down than the rectangle's size, so it
    // is shrunk by one to stay inside.
    p.drawRect(meter.adjusted(0, 0, -1, -1));
    const QRect clip = ClipRect(c);
    const bool red = m_clipUntil[c] != 0 && static_cast<int32_t>(m_clipUntil[c] - now) > 0;
    p.fillRect(clip, red ? QColor(255, 0, 0) : QColor(255, 255, 255));
    p.drawRect(clip.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(meter.left() - 10, meter.bottom() + 3, meter.width() + 20, kLabelHeight), Qt::AlignCenter,
               c == 0 ? "Left" : "Right");
  }
  // The scale beside the left meter.
  const QRect meter = MeterRect(0);
  p.setPen(palette().color(QPalette::WindowText));
  for (const ScaleLabel& label : MeterScaleLabels()) {
    // Fractions count up from the foot, as for the levels. The text box starts 8 above y and is 16
    // high, which centres the label on its mark.
    const int y = meter.bottom() - static_cast<int>(label.fraction * meter.height());
    p.drawText(QRect(kMargin, y - kFontPixels / 2 - 1, kScaleWidth - 4, kFontPixels + 2),
               Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(label.text));
  }
  const QRect state = StateRect();
  p.fillRect(state, FromColorRef(m_stateColour));
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(state.adjusted(0, 0, -1, -1));
  p.setPen(Qt::black);
  p.drawText(state, Qt::AlignCenter, QString::fromStdString(m_stateText));
}

}  // namespace devgui
