#pragma once
// Drawing a wave pane and its overview strip with QPainter. Everything a pane shows is read from
// its model (CWaveDisp): the display values, the analysis image, the selection, markers and
// texts; nothing here reads samples or computes an analysis. The pane is drawn into an off-screen
// image under the pane's lock and copied to the window in one block, so it never flickers.
#include <QImage>
#include <QPainter>

#include <functional>

#include "views/model/WaveDisp.h"

class QFont;

struct PanePaintOptions {
  bool active = true;     // the active pane's colours
  bool printing = false;  // a black frame around the spectrogram plot
  // The Voice ID window is open: its formant tracks are drawn.
  bool voiceIdOpen = false;
  // Asked once per paint while the pane's analysis image is out of date; the computation runs
  // outside the paint and repaints when it is done.
  std::function<void(CWaveDisp&)> requestAnalysis;
  // Draws the frequency track or the channel-phase curve over the spectrogram plot.
  std::function<void(QPainter&, CWaveDisp&, const PaneRectangle& plot)> drawOverlay;
};

class CWaveDispPainter {
 public:
  // Draws pane and overview off-screen and copies them to `target` (view coordinates). With `keep`
  // the pane image stays in `kept` for BlitPaneBitmap.
  static void Paint(QPainter& target, CWaveDisp& pane, const PanePaintOptions& options, QImage* kept = nullptr);
  static void BlitPaneBitmap(QPainter& target, const CWaveDisp& pane, const QImage& kept);
  // Draws the pane into `rect` (view coordinates); sets the pane's TimeAxisHeight and RulerWidth.
  static void PaintPane(QPainter& p, CWaveDisp& pane, const PaneRectangle& rect, const PanePaintOptions& options);
  static void PaintOverview(QPainter& p, CWaveDisp& pane, const PaneRectangle& rect);
  static void DrawChannelWave(QPainter& p, const CWaveDisp& pane, int32_t centre, int32_t halfHeight, int32_t count,
                              int channel, const QColor& pen, const QColor& corePen, bool overview, int32_t left,
                              int32_t right);
  static void DrawAmplitudeRuler(QPainter& p, const CWaveDisp& pane, int32_t a, int32_t upper, int32_t lower,
                                 bool stereo);
  static void DrawHistogramRuler(QPainter& p, const CWaveDisp& pane, int32_t a, int32_t centre);
  // The pane's label font ("Arial" at FontPoints tenths of a point).
  static QFont LabelFont(const CWaveDisp& pane);
};

QColor ToQColor(COLORREF colour);

// The frame around a selected band: a shade of the selection colour that stands out from it, as
// wide as a third of the pane's label line (at least 3 pixels).
QColor SelectionFrameColour(const QColor& selection);
int32_t SelectionFrameWidth(const CWaveDisp& pane);
