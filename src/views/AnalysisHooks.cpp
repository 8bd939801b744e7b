/*
 * Connects a wave pane's analysis state with the shared analysis runner and with Qt painting. Mode
 * and parameter changes flag the pane with NeedsRecompute, Request hands it to the runner with its
 * plot area, and DrawImage and DrawOverlay paint the picture and the curves, labels and readout
 * over it.
 */
#include "views/AnalysisHooks.h"

#include <QFontMetrics>
#include <QPolygon>
#include <QWidget>

#include "settings/VxGlobals.h"
#include "views/AnalysisRunner.h"
#include "views/PanePainter.h"
#include "views/model/AnalysisColours.h"

namespace view_analysis {

namespace {
// The pane without its ruler on the left and its time axis at the bottom: a pane from 0 to 800
// with a ruler of 40 gives a plot from 40 to 800. Request and DrawImage both use it, so the
// requested and the painted area agree.
PaneRectangle PlotOf(const CWaveDisp& pane) {
  return {pane.PaneRect.left + pane.RulerWidth, pane.PaneRect.top, pane.PaneRect.right,
          pane.PaneRect.bottom - pane.TimeAxisHeight};
}

QPolygon Polyline(const std::vector<PanePoint>& points) {
  QPolygon line;
  for (const PanePoint& p : points) line << QPoint(p.x, p.y);
  return line;
}
}  // namespace

// The runner drops the pane before the mode changes, and the flag is set last, once the new mode
// is in place.
void SetAnalysisMode(CWaveDisp& pane, bool on, bool histogram) {
  views::CAnalysisRunner::Instance().Forget(&pane);
  pane.SetAnalysisMode(on, histogram);
  pane.NeedsRecompute = true;
}

void BuildHistogramPalette(CWaveDisp& pane, int palette) { pane.BuildPalette(palette); }

void SetSpectrogramParams(CWaveDisp& pane) {
  const CVxGlobals& g = GetGlobals();
  pane.SetSpectrogramParams(g.SpectroScale, g.SpectroLinear, g.SpectroFDef, g.SpectroLogAmp, g.SpectroFMinFp,
                            g.SpectroFMaxFp, g.SpectroPalette, g.SpectroFFTSize);
  pane.NeedsRecompute = true;
}

void Request(CWaveDisp& pane, QWidget* widget) {
  views::CAnalysisRunner::Instance().RequestAnalysis(&pane, widget, PlotOf(pane));
}

void Forget(CWaveDisp& pane) { views::CAnalysisRunner::Instance().Forget(&pane); }

void DrawImage(QPainter& painter, const CWaveDisp& pane) {
  const PaneRectangle plot = PlotOf(pane);
  views::CAnalysisRunner::DrawAnalysisImage(painter, pane, QRect(plot.left, plot.top, plot.Width(), plot.Height()));
}

void DrawOverlay(QPainter& painter, CWaveDisp& pane, const PaneRectangle& plot) {
  painter.save();
  painter.setClipRect(QRect(plot.left, plot.top, plot.Width(), plot.Height()));
  // The frequency track takes precedence; the phase curve needs two channels and is drawn only
  // while the tracker is off.
  if (pane.TrackerActive) {
    painter.setPen(QPen(QColor(255, 255, 255), 2));
    painter.drawPolyline(Polyline(pane.FrequencyTrackPoints(plot)));
  } else if (pane.StereoAngleMode && pane.Channels == 2) {
    const COLORREF base = pane.ChannelPhaseBaseColour();
    painter.setPen(QPen(ToQColor(DarkenColour(base, 20)), 1));
    painter.drawPolyline(Polyline(pane.ChannelPhasePoints(plot)));
    const QFontMetrics fm = painter.fontMetrics();
    for (const PhaseLabel& label : pane.ChannelPhaseLabels(plot, fm.horizontalAdvance(" 090deg "), fm.height())) {
      const QRect box(label.Box.left, label.Box.top, label.Box.Width(), label.Box.Height());
      // The filled box hides the curve behind the label, so the text stays readable.
      painter.fillRect(box, ToQColor(base));
      painter.setPen(Qt::black);
      painter.drawText(box, Qt::AlignCenter, QString::fromStdString(label.Text));
    }
  }
  // The crosshair readout of the last click.
  const QFontMetrics fm = painter.fontMetrics();
  // The first call, with a zero label size, serves only to get the text; its measured size then
  // goes into the second call, which yields the label's box.
  const std::string probe = pane.GetFrequencyReadout(0, 0).Text;
  const FrequencyReadout readout =
      pane.GetFrequencyReadout(fm.horizontalAdvance(QString::fromStdString(probe)), fm.height());
  if (readout.Show) {
    // Crosshair arms and label may reach past the plot's edge, so the clip is lifted here; the
    // final restore brings back the caller's clip and pen.
    painter.setClipping(false);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawLine(readout.X - 6, readout.Y, readout.X + 6, readout.Y);
    painter.drawLine(readout.X, readout.Y - 6, readout.X, readout.Y + 6);
    const QRect box(readout.Label.left, readout.Label.top, readout.Label.Width(), readout.Label.Height());
    painter.fillRect(box, Qt::black);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(readout.Text));
  }
  painter.restore();
}

void OnAnalysisClick(CWaveDisp& pane, int32_t x, int32_t y) {
  pane.ReadoutX = x;
  pane.ReadoutY = y;
  pane.OnAnalysisClick(x, y);
}

}  // namespace view_analysis
