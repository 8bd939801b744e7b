#include "views/AnalysisHooks.h"

#include <QWidget>

namespace view_analysis {

void SetAnalysisMode(CWaveDisp& pane, bool on, bool histogram) {
  pane.AnalysisMode = on;
  pane.HistogramMode = on && histogram;
  pane.NeedsRecompute = true;
  if (!on) pane.AnalysisImage.Clear();
}

void BuildHistogramPalette(CWaveDisp& /*pane*/, int /*palette*/) {}

void SetSpectrogramParams(CWaveDisp& pane) { pane.NeedsRecompute = true; }

void Request(CWaveDisp& /*pane*/, QWidget* /*widget*/) {}

void Forget(CWaveDisp& /*pane*/) {}

void DrawOverlay(QPainter& /*painter*/, CWaveDisp& /*pane*/, const PaneRectangle& /*plot*/) {}

void OnAnalysisClick(CWaveDisp& pane, int32_t x, int32_t y) {
  pane.ReadoutX = x;
  pane.ReadoutY = y;
}

}  // namespace view_analysis
