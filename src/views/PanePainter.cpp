/*
 * Turns a pane model into pixels. Paint takes the pane's lock, has PaintPane and then
 * PaintOverview draw into off-screen images of their own, and copies each image to the target.
 * PaintPane chooses between the wave, the histogram and the analysis image and lays the markers on
 * top. It also writes RulerWidth into the pane, which the ruler methods and PaintOverview read, so
 * it has to run before them. Coordinates are view coordinates throughout; Paint shifts its
 * off-screen painters to match.
 */
#include "views/PanePainter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/Globals.h"
#include "settings/VxGlobals.h"
#include "views/AnalysisHooks.h"
#include "views/model/AnalysisColours.h"
#include "views/model/PaneLayout.h"
#include "wave/GlobalHelpers.h"

// A COLORREF keeps red in its lowest byte, the reverse of Qt's usual RGB order: 0x00804020 gives
// red 32, green 64, blue 128.
QColor ToQColor(COLORREF colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

namespace {

const QColor kGridColour(164, 164, 164);
const QColor kMarkerColour(255, 0, 0);
const QColor kFlagColour(255, 64, 0);
const QColor kMutedColour(128, 128, 128);
// These two greys replace the pane's own back and selection colours while options.active is false.
// PaintOverview does not use them, so the strip looks the same in both states.
const QColor kInactiveBack(128, 128, 128);
const QColor kInactiveSel(192, 192, 192);
const QColor kNoFileColour(192, 192, 192);
const QColor kPositionTextColour(0, 0, 255);

// QPainter places text by its left end on the baseline, so DrawAligned converts the other corners
// to that point. Baseline is the case that leaves y as given.
enum class VAlign { Top, Bottom, Baseline };
enum class HAlign { Left, Right, Centre };

// Text placed as the platform's text alignment places it: the point is the reference corner.
void DrawAligned(QPainter& p, int32_t x, int32_t y, const QString& text, HAlign h, VAlign v) {
  const QFontMetrics fm = p.fontMetrics();
  const int w = fm.horizontalAdvance(text);
  int left = x;
  if (h == HAlign::Right) left = x - w;
  if (h == HAlign::Centre) left = x - w / 2;
  int baseline = y;
  if (v == VAlign::Top) baseline = y + fm.ascent();
  // The descent is taken off so that letters with tails end at y and do not hang below it.
  if (v == VAlign::Bottom) baseline = y - fm.descent();
  p.drawText(left, baseline, text);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Right and bottom are exclusive here, while QRect's two-corner constructor includes both corners,
// hence the - 1. Rect(10, 0, 20, 5) covers columns 10 to 19 and rows 0 to 4, so neighbouring areas
// can share an edge value without overlapping.
QRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }

void VLine(QPainter& p, int32_t x, int32_t y1, int32_t y2) { p.drawLine(x, y1, x, y2); }

// x2 is an exclusive edge like the right side of Rect, so callers can pass the plot's right border
// unchanged. VLine takes its two ends as they are.
void HLine(QPainter& p, int32_t x1, int32_t x2, int32_t y) { p.drawLine(x1, y, x2 - 1, y); }

// All three conditions must hold; a Length of 0 or 1 counts as no file. Both paint methods then
// fill their area with one grey and stop.
bool HasFile(const CWaveDisp& pane) { return pane.Length > 1 && pane.Wave && !pane.WavePath.empty(); }

QPen DottedPen() {
  QPen pen(kGridColour);
  pen.setStyle(Qt::DotLine);
  // Width 0 makes a cosmetic pen, one device pixel wide whatever the painter's scale.
  pen.setWidth(0);
  return pen;
}

QPen SolidPen(const QColor& colour, int width = 0) {
  QPen pen(colour);
  pen.setWidth(width);
  // Qt's default square cap would lengthen a wide line by half its width at both ends; the flat
  // cap stops it at its end points.
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

}  // namespace

// Light colours are darkened and dark ones lightened by a factor of 3, split at lightness 128. The
// inactive selection grey of 192 gets a frame of 64.
QColor SelectionFrameColour(const QColor& selection) {
  return selection.lightness() >= 128 ? selection.darker(300) : selection.lighter(300);
}

// The division is in whole pixels: a label height of 16 gives 5, and a height of 8 gives 2, which
// is raised to 3.
int32_t SelectionFrameWidth(const CWaveDisp& pane) {
  return std::max(3, QFontMetrics(CWaveDispPainter::LabelFont(pane)).height() / 3);
}

// FontPoints of 85 gives 8.5 points. Zero or negative values are raised to 1, because Qt rejects a
// point size that is not positive. The style hint steers Qt to another sans-serif font where Arial
// is not installed.
QFont CWaveDispPainter::LabelFont(const CWaveDisp& pane) {
  QFont font("Arial");
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(std::max(1, pane.FontPoints) / 10.0);
  return font;
}

void CWaveDispPainter::Paint(QPainter& target, CWaveDisp& pane, const PanePaintOptions& options, QImage* kept) {
  if (!pane.PaneVisible) return;
  // Held until both images are drawn, so the model stays the same between pane and strip. The
  // callbacks in options are called from PaintPane, and therefore with this lock held.
  std::lock_guard lock(pane.PaintLock);
  const qreal ratio = target.device() ? target.device()->devicePixelRatioF() : 1.0;
  auto offscreen = [&](const PaneRectangle& r) {
    // The image is sized in device pixels, so text and lines stay sharp on scaled screens: a 200 x
    // 100 pane at ratio 1.5 gets 300 x 150 pixels. Setting the same ratio on the image lets the
    // drawing code go on using logical coordinates.
    QImage image(QSize(std::max(1, r.Width()), std::max(1, r.Height())) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    return image;
  };
  const PaneRectangle paneRect = pane.PaneRect;
  if (paneRect.Width() > 0 && paneRect.Height() > 0) {
    QImage image = offscreen(paneRect);
    {
      // The inner block ends this painter before the image is drawn to the target and shared with
      // kept; an image should not be copied while a painter is still active on it.
      QPainter p(&image);
      // Moves the pane's corner to the image's origin: with paneRect.left at 50, view column 50
      // lands in image column 0.
      p.translate(-paneRect.left, -paneRect.top);
      PaintPane(p, pane, paneRect, options);
    }
    target.drawImage(paneRect.left, paneRect.top, image);
    // QImage shares its pixels until one side is changed, so this costs no pixel copy. When the
    // pane has no area, kept retains its earlier image.
    if (kept) *kept = image;
  }
  const PaneRectangle overview = pane.OverviewRect;
  // The strip comes second because it lines up its plot with the RulerWidth that PaintPane has
  // just set.
  if (overview.Width() > 2 && overview.Height() > 2) {
    QImage image = offscreen(overview);
    {
      QPainter p(&image);
      p.translate(-overview.left, -overview.top);
      PaintOverview(p, pane, overview);
    }
    target.drawImage(overview.left, overview.top, image);
  }
}

// Puts back the image that an earlier Paint left in kept, at the pane's present corner and without
// drawing the pane anew. A null image, as before the first Paint, is ignored.
void CWaveDispPainter::BlitPaneBitmap(QPainter& target, const CWaveDisp& pane, const QImage& kept) {
  if (!kept.isNull()) target.drawImage(pane.PaneRect.left, pane.PaneRect.top, kept);
}

// Space is taken off in a fixed order: the time axis from the bottom, then the ruler from the
// left. What remains, from plotLeft to right and top to bottom, is the plot that the later steps
// use, so new elements that need room belong before plotLeft is computed.
void CWaveDispPainter::PaintPane(QPainter& p, CWaveDisp& pane, const PaneRectangle& rect,
                                 const PanePaintOptions& options) {
  if (!pane.PaneVisible) return;
  int32_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  // This return comes before p.save, so there is nothing to restore. TimeAxisHeight and RulerWidth
  // keep their previous values.
  if (!HasFile(pane)) {
    p.fillRect(Rect(left, top, right, bottom), kNoFileColour);
    return;
  }
  const QColor back = options.active ? ToQColor(pane.BackColour) : kInactiveBack;
  const QColor sel = options.active ? ToQColor(pane.SelColour) : kInactiveSel;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setFont(LabelFont(pane));
  const QFontMetrics fm = p.fontMetrics();

  if (pane.ShowTimeAxis) {
    pane.TimeAxisHeight = fm.height() + fm.leading();
    const int32_t oldBottom = bottom;
    bottom -= pane.TimeAxisHeight;
    p.setPen(SolidPen(Qt::black));
    p.setBrush(Qt::white);
    // An outline drawn by drawRect reaches one pixel past the rectangle on the right and at the
    // bottom, so both sides are pulled in by 1.
    p.drawRect(Rect(left, bottom, oldBottom > bottom ? right : right, oldBottom).adjusted(0, 0, -1, -1));
  } else {
    // Written even when the axis is off, so that no height from an earlier paint stays in the
    // model. RulerWidth is cleared below in the same way.
    pane.TimeAxisHeight = 0;
  }
  if (pane.ShowAmpLabels) {
    // Room for about six and a half average characters: a character width of 7 gives 45.5, cut to
    // 45 pixels.
    pane.RulerWidth = static_cast<int32_t>(fm.averageCharWidth() * 6.5);
    p.fillRect(Rect(left, top, left + pane.RulerWidth, bottom), ToQColor(GetGlobals().PaneBackColor));
    p.setPen(SolidPen(Qt::white));
    VLine(p, left + pane.RulerWidth - 2, top, bottom);
  } else {
    pane.RulerWidth = 0;
  }
  const int32_t plotLeft = left + pane.RulerWidth;

  if (!pane.AnalysisMode) {
    p.fillRect(Rect(plotLeft, top, right, bottom), back);
    const int32_t x1 = pane.PositionToPixel(pane.SelStart);
    int32_t x2 = pane.PositionToPixel(pane.SelEnd);
    // An empty selection is a caret. It is given a column one pixel wide, so it stays visible and
    // the two border lines do not fall on each other.
    if (x1 == x2) x2 = x1 + 1;
    p.fillRect(Rect(x1, top, x2, bottom), sel);
    if (pane.SelEnd > pane.SelStart) {
      // The selected band is framed, so that a selection filling the whole view (a file just opened,
      // Select All) reads as selected and not as the pane's background.
      const int32_t t = SelectionFrameWidth(pane);
      const QColor frame = SelectionFrameColour(sel);
      p.fillRect(Rect(x1, top, x2, top + t), frame);
      p.fillRect(Rect(x1, bottom - t, x2, bottom), frame);
      // A side bar marks an end of the selection that has not scrolled out of view. With a
      // selection from 1000 to 9000 and a view from 2000 to 8000 neither side is drawn, leaving
      // the top and bottom bands.
      if (pane.SelStart >= pane.ViewStart) p.fillRect(Rect(x1, top, x1 + t, bottom), frame);
      if (pane.SelEnd <= pane.ViewEnd) p.fillRect(Rect(x2 - t, top, x2, bottom), frame);
    }
    p.setPen(SolidPen(Qt::black));
    VLine(p, x1, top, bottom);
    VLine(p, x2, top, bottom);
    p.setPen(kPositionTextColour);
    // The view's start and end times go into the corners when there is no time axis to show them.
    if (!pane.ShowTimeAxis) {
      DrawAligned(p, right, bottom, Q(pane.FormatPosition(pane.ViewEnd)), HAlign::Right, VAlign::Bottom);
      DrawAligned(p, plotLeft, top, Q(pane.FormatPosition(pane.ViewStart)), HAlign::Left, VAlign::Top);
    }
    const std::string selection = SelectionText(pane);
    if (!selection.empty()) DrawAligned(p, plotLeft + (right - left) / 2, bottom, Q(selection), HAlign::Centre, VAlign::Bottom);
  }

  p.setPen(Qt::black);
  // The scroll position is the view's start on a scale of 0 to 10000: ViewStart 250 in a Length of
  // 1000 gives 2500. Dividing as double first avoids both integer truncation to 0 and overflow of
  // the product.
  pane.Controls.ScrollPos =
      pane.Length ? static_cast<int32_t>(static_cast<double>(pane.ViewStart) / pane.Length * 10000) : 0;

  if (pane.ShowTimeAxis) {
    // The widest label is the one of the view's end (the longest time, at full precision).
    const int32_t labelWidth = fm.horizontalAdvance(Q(pane.FormatPosition(pane.ViewEnd)));
    for (const TimeRulerTick& tick : TimeRulerTicks(pane, labelWidth)) {
      p.setPen(Qt::black);
      DrawAligned(p, tick.x, bottom, Q(tick.text), HAlign::Centre, VAlign::Top);
      p.setPen(DottedPen());
      VLine(p, tick.x, bottom, top);
    }
  }

  const int32_t d = bottom - top;
  // The histogram shares the wave's grid, so it takes this branch even when AnalysisMode is set.
  // The other branch is for the remaining analysis images.
  if (!pane.AnalysisMode || pane.HistogramMode) {
    p.setPen(DottedPen());
    // Multiplying before dividing keeps the rounding error from adding up: d = 100 gives 12, 25,
    // 37, 50, 62, 75 and 87. The solid line that follows covers the middle one.
    for (int k = 1; k <= 7; ++k) HLine(p, plotLeft, right, top + k * d / 8);
    p.setPen(SolidPen(kGridColour));
    HLine(p, plotLeft, right, top + d / 2);
    if (pane.HistogramMode) {
      // The computation runs outside the paint, so DrawImage below shows the image the pane holds
      // at this moment, even if it is out of date.
      if ((pane.NeedsRecompute || pane.NeedsRecolour()) && options.requestAnalysis) options.requestAnalysis(pane);
      view_analysis::DrawImage(p, pane);
      const int32_t half = std::max(1, d / 2);
      DrawHistogramRuler(p, pane, half, top + half);
    } else {
      const int32_t byValue = std::max(1, pane.BytesPerSample);
      // The number of values is capped by what the view spans: a span of 800 with BytesPerSample 4
      // gives at most 200, even if DisplayCount is 1000. byValue is at least 1, so the division
      // cannot fail.
      const int32_t n = static_cast<int32_t>(
          std::min<uint32_t>(static_cast<uint32_t>(std::max(0, pane.DisplayCount)), (pane.ViewEnd - pane.ViewStart) / byValue));
      const QColor wave = ToQColor(pane.WaveColour);
      const QColor core = ToQColor(LightenColour(pane.WaveColour));
      if (pane.Channels == 2) {
        // Each channel gets half the plot, with q as its half height: top = 0 and d = 400 give q =
        // 100 and centres at 100 and 300.
        const int32_t q = std::max(1, d / 4);
        const int32_t cu = top + q, cl = top + 3 * d / 4;
        DrawAmplitudeRuler(p, pane, q, cu, cl, true);
        // The channel that is switched off is greyed: the lower lane for g_LeftOnly, the upper for
        // g_RightOnly. This is done before the centre lines and waves, which would otherwise be
        // covered.
        if (g_LeftOnly) p.fillRect(Rect(plotLeft, cl - q, right, cl + q), kMutedColour);
        if (g_RightOnly) p.fillRect(Rect(plotLeft, cu - q, right, cu + q), kMutedColour);
        p.setPen(SolidPen(kGridColour));
        HLine(p, plotLeft, right, cu);
        DrawChannelWave(p, pane, cu, q, n, 0, wave, core, false, plotLeft, right);
        p.setPen(SolidPen(kGridColour));
        HLine(p, plotLeft, right, cl);
        DrawChannelWave(p, pane, cl, q, n, 1, wave, core, false, plotLeft, right);
      } else {
        // Any channel count other than 2 comes here and shows channel 0 over the full height. The
        // 0 passed to the ruler as the lower centre is not read when stereo is false.
        const int32_t h = std::max(1, d / 2);
        const int32_t c = top + h;
        DrawAmplitudeRuler(p, pane, h, c, 0, false);
        if (pane.EnvelopeFlag) {
          p.setPen(SolidPen(wave));
          HLine(p, plotLeft, right, c);
        }
        DrawChannelWave(p, pane, c, h, n, 0, wave, core, false, plotLeft, right);
      }
    }
  } else {
    if ((pane.NeedsRecompute || pane.NeedsRecolour()) && options.requestAnalysis) options.requestAnalysis(pane);
    // Without an image the plot would show the white of the off-screen fill, so it gets the
    // background colour.
    if (pane.AnalysisImage.Empty()) p.fillRect(Rect(plotLeft, top, right, bottom), back);
    view_analysis::DrawImage(p, pane);

    const QString maxText = Q(DbBoxMaxText(pane.TopDb));
    const QString minText = Q(DbBoxMinText(pane.FloorDb));
    // Both boxes are sized from a fixed sample text and not from the current values, so they do
    // not move when the levels change. The minimum stands to the left of the maximum.
    const int32_t w = fm.horizontalAdvance("max:-100.0dB");
    const int32_t h = fm.height();
    p.fillRect(Rect(right - 2 * w, top, right, top + h), Qt::black);
    p.setPen(Qt::white);
    DrawAligned(p, right - w, top, maxText, HAlign::Left, VAlign::Top);
    DrawAligned(p, right - 2 * w, top, minText, HAlign::Left, VAlign::Top);
    if (options.printing) {
      p.setPen(SolidPen(Qt::black));
      p.setBrush(Qt::NoBrush);
      p.drawRect(Rect(plotLeft, top, right, bottom).adjusted(0, 0, -1, -1));
    }
    if (pane.ShowFreqScale) {
      p.setPen(Qt::black);
      DrawAligned(p, plotLeft - 1, top, Q(FormatFrequency(pane.FMax)), HAlign::Right, VAlign::Top);
      DrawAligned(p, plotLeft - 1, bottom, Q(FormatFrequency(pane.FMin)), HAlign::Right, VAlign::Bottom);
      for (const FrequencyLabel& label : RoundFrequencyLabels(pane.FreqAxis, pane.FMin, pane.FMax, d, fm.height())) {
        // label.row counts upwards from the bottom of the plot, so row 0 lies on the bottom edge.
        const int32_t y = bottom - label.row;
        p.setPen(SolidPen(Qt::black));
        HLine(p, plotLeft, right, y);
        DrawAligned(p, plotLeft - 1, y, Q(FormatFrequency(label.frequency)), HAlign::Right, VAlign::Baseline);
      }
    }
    // The overlay receives the plot without ruler and time axis. It is drawn over the image but
    // under the formant tracks and markers.
    if (options.drawOverlay) options.drawOverlay(p, pane, {plotLeft, top, right, bottom});
    if (options.voiceIdOpen && !pane.FormantTracks.empty()) {
      int number = GetGlobals().VoiceIDStartAtF0 ? 0 : 1;
      for (const FormantTrack& track : pane.FormantTracks) {
        const QString label = QString::number(number++);
        const int32_t tw = fm.horizontalAdvance(label), th = fm.height();
        // Negative positions are raised to 0 before the cast, since converting a negative double
        // to an unsigned type is undefined. The points of the track line below are treated alike.
        const int32_t x = pane.PositionToPixel(static_cast<uint32_t>(std::max(0.0, std::trunc(track.startPosition))));
        const int32_t y = pane.FrequencyToY(track.firstFrequency, top, bottom);
        // The number sits to the left of the track's start, centred on its frequency, with 2
        // pixels of margin: text 7 wide and 15 high gives a box from x - 11 to x and from y - 9 to
        // y + 9.
        p.fillRect(Rect(x - tw - 4, y - (th + 4) / 2, x, y + (th + 4) / 2), Qt::black);
        p.setPen(Qt::white);
        DrawAligned(p, x - tw - 2, y - (th + 4) / 2 + 2, label, HAlign::Left, VAlign::Top);
        // A track without steps keeps its number but gets no line; this also protects the division
        // by stepCount below.
        if (track.stepCount <= 0) continue;
        // The track line inverts what lies under it, so it shows on every palette.
        p.save();
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(SolidPen(Qt::white, 3));
        // The line begins at firstFrequency, and frequencies[j - 1] lies j steps after the start.
        // A span of 1000 with 4 steps puts frequencies[0] at start + 250. If fewer frequencies
        // than steps are held, the line ends early.
        const double step = std::trunc(track.endPosition - track.startPosition) / track.stepCount;
        QPolygon line;
        line << QPoint(x, y);
        const size_t count = std::min<size_t>(track.frequencies.size(), static_cast<size_t>(track.stepCount));
        for (size_t j = 1; j <= count; ++j) {
          const double position = std::max(0.0, std::trunc(track.startPosition + j * step));
          line << QPoint(pane.PositionToPixel(static_cast<uint32_t>(position)),
                         pane.FrequencyToY(track.frequencies[j - 1], top, bottom));
        }
        p.drawPolyline(line);
        p.restore();
      }
    }
  }

  // Markers.
  if (pane.MarkerCount > kMaxMarkers) pane.MarkerCount = 0;
  const int32_t mw = std::max(4, fm.horizontalAdvance("99"));
  const int32_t mh = std::max(4, fm.height());
  for (int i = 0; i < pane.MarkerCount; ++i) {
    const MarkerSlot& marker = pane.Markers[static_cast<size_t>(i)];
    // Markers exactly on either end of the view are still drawn.
    if (marker.position < pane.ViewStart || marker.position > pane.ViewEnd) continue;
    const int32_t x = pane.PositionToPixel(marker.position);
    const QColor flag = i == pane.HighlightedMarker ? QColor(Qt::black) : kFlagColour;
    p.setPen(SolidPen(kMarkerColour));
    VLine(p, x, top, bottom - mh);
    p.setPen(SolidPen(Qt::black));
    p.setBrush(flag);
    QPolygon polygon;
    for (const PanePoint& corner : MarkerFlag(x, bottom, mw, mh)) polygon << QPoint(corner.x, corner.y);
    p.drawPolygon(polygon);
    // strnlen bounds the read to the label's array, so a label that fills it without a closing
    // zero is read correctly.
    const QString label = QString::fromUtf8(marker.label, static_cast<int>(strnlen(marker.label, sizeof marker.label)));
    const int32_t lw = fm.horizontalAdvance(label);
    // Flags are sized for two digits. A longer label gets a box in the flag's colour behind it:
    // with mw = 14, a text 10 wide fits, while one 11 wide needs 15 and is boxed.
    if (lw + 4 > mw) p.drawRect(Rect(x - (lw + 4) / 2, bottom - mh, x + (lw + 4) / 2, bottom).adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    DrawAligned(p, x, bottom, label, HAlign::Centre, VAlign::Bottom);
  }
  p.restore();
}

// Fills a ChannelWaveInput from the pane and draws the geometry that EnvelopeColumns or
// WaveLinePoints returns for it. With overview set, gain is fixed at 100 and the offset at 0, so
// the strip does not follow the pane's vertical zoom or shift.
void CWaveDispPainter::DrawChannelWave(QPainter& p, const CWaveDisp& pane, int32_t centre, int32_t halfHeight,
                                       int32_t count, int channel, const QColor& pen, const QColor& corePen,
                                       bool overview, int32_t left, int32_t right) {
  ChannelWaveInput in;
  in.count = count;
  in.channels = std::max(1, pane.Channels);
  in.channel = channel;
  in.centre = centre;
  in.halfHeight = std::max(1, halfHeight);
  in.gain = overview ? 100 : pane.Gain;
  // The product is formed in 64 bits because Gain times Offset could exceed 32. Gain 200 and
  // Offset 500 give 100000 / 5000 = 20.
  in.offsetTerm = overview ? 0 : static_cast<int32_t>(static_cast<int64_t>(pane.Gain) * pane.Offset / 5000);
  in.left = left;
  in.right = right;
  // While the pane has no overview values, the strip falls back to DisplayBuffer, and EnvelopeFlag
  // then decides between columns and a line.
  const bool useOverview = overview && !pane.OverviewBuffer.empty();
  const std::vector<int16_t>& buffer = useOverview ? pane.OverviewBuffer : pane.DisplayBuffer;
  // Never read past the values the pane holds.
  const int32_t held = static_cast<int32_t>(buffer.size()) - channel;
  // An empty buffer makes held 0 or, for channel 1, -1; the inner max turns that into a count of
  // 0.
  in.count = std::min(in.count, std::max(0, held));
  in.values = buffer.empty() ? nullptr : buffer.data();
  p.save();
  // Overview values are drawn as columns whatever EnvelopeFlag says. The inner part goes over the
  // outer one in the lighter core colour, so the order of the two lines matters.
  if (useOverview || pane.EnvelopeFlag) {
    for (const EnvelopeColumn& column : EnvelopeColumns(in)) {
      p.setPen(SolidPen(pen));
      VLine(p, column.x, column.outerTop, column.outerBottom);
      p.setPen(SolidPen(corePen));
      VLine(p, column.x, column.innerTop, column.innerBottom);
    }
  } else {
    const std::vector<PanePoint> points = WaveLinePoints(in);
    if (!points.empty()) {
      QPolygon line;
      for (const PanePoint& point : points) line << QPoint(point.x, point.y);
      p.setPen(SolidPen(pen));
      p.drawPolyline(line);
      // With fewer than 100 values requested, the points are far enough apart to be marked with
      // dots 6 pixels across.
      if (count < 100) {
        p.setBrush(Qt::black);
        for (size_t i = 1; i < points.size(); ++i) p.drawEllipse(QRect(points[i].x - 3, points[i].y - 3, 6, 6));
      }
    }
  }
  p.restore();
}

// Draws into the strip between the pane's left edge and plotLeft, so RulerWidth must already be
// set for this paint. a is the half height of a channel, upper and lower are the channels' centre
// rows.
void CWaveDispPainter::DrawAmplitudeRuler(QPainter& p, const CWaveDisp& pane, int32_t a, int32_t upper, int32_t lower,
                                          bool stereo) {
  if (!pane.ShowAmpLabels) return;
  const QFontMetrics fm = p.fontMetrics();
  const int32_t left = pane.PaneRect.left;
  const int32_t plotLeft = left + pane.RulerWidth;
  const int32_t tick = pane.RulerWidth / 4;
  const int32_t z = ZeroTickOffset(pane, a);
  p.save();
  p.setPen(SolidPen(Qt::black));
  // The zero tick is shifted by z from the channel's centre. The white line one row below keeps
  // the black tick visible on a dark ruler.
  HLine(p, left, left + tick, upper + z);
  p.setPen(SolidPen(Qt::white));
  HLine(p, left, left + tick, upper + z + 1);
  if (stereo) {
    p.setPen(SolidPen(Qt::black));
    HLine(p, left, left + tick, lower + z);
    const int32_t rw = fm.horizontalAdvance("R"), rh = fm.height();
    // The L and R boxes end just above their channel's centre: centre 100 and text height 15 give
    // rows 79 to 95. Both use the width of "R", so they are equally wide.
    for (const auto& [centre, text] : {std::pair{upper, "L"}, std::pair{lower, "R"}}) {
      p.setPen(SolidPen(Qt::black));
      p.setBrush(Qt::white);
      p.drawRect(QRect(QPoint(left, centre - rh - 6), QPoint(left + rw + 6 - 1, centre - 4 - 1)));
      DrawAligned(p, left + 2, centre - 4, text, HAlign::Left, VAlign::Bottom);
    }
  }
  p.setPen(Qt::black);
  for (const RulerLabel& label : AmplitudeRulerLabels(pane, a, upper, fm.height(), fm.leading())) {
    DrawAligned(p, plotLeft, label.textTop, Q(label.text), HAlign::Right, VAlign::Top);
    // Labels are computed once for the upper channel and moved by the distance between the
    // centres: with centres at 100 and 300, a text at 40 is repeated at 240.
    if (stereo) DrawAligned(p, plotLeft, label.textTop - upper + lower, Q(label.text), HAlign::Right, VAlign::Top);
  }
  p.restore();
}

// The histogram has one scale for the whole plot, so there is a single set of labels, no channel
// boxes, and the zero tick lies exactly on the centre.
void CWaveDispPainter::DrawHistogramRuler(QPainter& p, const CWaveDisp& pane, int32_t a, int32_t centre) {
  if (!pane.ShowAmpLabels) return;
  const QFontMetrics fm = p.fontMetrics();
  const int32_t left = pane.PaneRect.left;
  const int32_t tick = pane.RulerWidth / 4;
  p.save();
  p.setPen(SolidPen(Qt::black));
  HLine(p, left, left + tick, centre);
  p.setPen(SolidPen(Qt::white));
  HLine(p, left, left + tick, centre + 1);
  p.setPen(Qt::black);
  for (const RulerLabel& label : AmplitudeRulerLabels(pane, a, centre, fm.height(), fm.leading()))
    DrawAligned(p, left + pane.RulerWidth, label.textTop, Q(label.text), HAlign::Right, VAlign::Top);
  p.restore();
}

// Shows the whole file with the selection and a frame around the part now in view. The left margin
// equals the pane's RulerWidth, which lines the two plots up.
void CWaveDispPainter::PaintOverview(QPainter& p, CWaveDisp& pane, const PaneRectangle& rect) {
  if (!pane.PaneVisible) return;
  const int32_t plotLeft = rect.left + pane.RulerWidth;
  const int32_t top = rect.top, right = rect.right, bottom = rect.bottom;
  if (!HasFile(pane)) {
    p.fillRect(Rect(rect.left, top, right, bottom), kNoFileColour);
    return;
  }
  p.save();
  p.setPen(Qt::NoPen);
  p.setFont(LabelFont(pane));
  p.fillRect(Rect(rect.left, top, right, bottom), ToQColor(pane.BackColour));
  const int32_t x1 = pane.PositionToOverviewPixel(pane.SelStart);
  int32_t x2 = pane.PositionToOverviewPixel(pane.SelEnd);
  if (x1 == x2) x2 = x1 + 1;
  p.fillRect(Rect(x1, top, x2, bottom), ToQColor(pane.SelColour));
  p.setPen(SolidPen(Qt::black));
  VLine(p, x1, top, bottom);
  VLine(p, x2, top, bottom);
  const int32_t d = bottom - top;
  p.setPen(DottedPen());
  for (int k = 1; k <= 3; ++k) HLine(p, plotLeft, right, top + k * d / 4);
  p.setPen(SolidPen(kGridColour));
  HLine(p, plotLeft, right, top + d / 2);

  // As in PaintPane, but the cap comes from the file's full Length and not from the view.
  const int32_t n = static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(std::max(0, pane.OverviewCount)),
                                                            pane.Length / std::max(1, pane.BytesPerSample)));
  const QColor wave = ToQColor(pane.WaveColour);
  const QColor core = ToQColor(LightenColour(pane.WaveColour));
  if (pane.Channels == 2) {
    const int32_t q = std::max(1, d / 4);
    const int32_t cu = top + q, cl = top + 3 * d / 4;
    if (g_LeftOnly) p.fillRect(Rect(plotLeft, cl - q, right, cl + q), kMutedColour);
    if (g_RightOnly) p.fillRect(Rect(plotLeft, cu - q, right, cu + q), kMutedColour);
    p.setPen(SolidPen(kGridColour));
    HLine(p, plotLeft, right, cu);
    HLine(p, plotLeft, right, cl);
    DrawChannelWave(p, pane, cu, q, n, 0, wave, core, true, plotLeft, right);
    DrawChannelWave(p, pane, cl, q, n, 1, wave, core, true, plotLeft, right);
  } else {
    const int32_t h = std::max(1, d / 2);
    if (pane.EnvelopeFlag) {
      p.setPen(SolidPen(wave));
      HLine(p, plotLeft, right, top + h);
    }
    DrawChannelWave(p, pane, top + h, h, n, 0, wave, core, true, plotLeft, right);
  }
  int32_t l = pane.PositionToOverviewPixel(pane.ViewStart);
  int32_t r = pane.PositionToOverviewPixel(pane.ViewEnd) - 2;
  // A view that covers very little of the file would give a frame with no width or a negative one.
  // For l = 50 and a mapped end of 51, r is 49, so the frame becomes 49 to 50.
  if (l >= r) {
    r = l;
    l = l - 1;
  }
  p.setPen(SolidPen(Qt::white, 2));
  p.setBrush(Qt::NoBrush);
  // The 2-pixel pen is centred on the outline, so top and bottom are moved in by 1 to keep the
  // frame inside the strip.
  p.drawRect(QRect(QPoint(l, top + 1), QPoint(r, bottom - 1)));
  p.restore();
}
