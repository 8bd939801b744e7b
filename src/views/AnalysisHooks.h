#pragma once
// Where the view meets the analysis displays (spectrogram, histogram, overlays): switching a pane's
// display, its palette and spectrogram settings, asking for the out-of-paint computation and
// drawing the overlays. Kept in one place so that the view's code reads the same whichever
// computation stands behind it.
#include <QPainter>

#include <cstdint>

#include "views/model/WaveDisp.h"

class QWidget;

namespace view_analysis {
void SetAnalysisMode(CWaveDisp& pane, bool on, bool histogram);
void BuildHistogramPalette(CWaveDisp& pane, int palette);
void SetSpectrogramParams(CWaveDisp& pane);
// Schedules one computation of the pane's display outside the paint; the widget is repainted when
// it is done.
void Request(CWaveDisp& pane, QWidget* widget);
// The pane goes away: a pending or running computation lets go of it.
void Forget(CWaveDisp& pane);
// The pane's last analysis image stretched over its plot.
void DrawImage(QPainter& painter, const CWaveDisp& pane);
void DrawOverlay(QPainter& painter, CWaveDisp& pane, const PaneRectangle& plot);
// A click on the analysis display (the readout point, the frequency tracker's start).
void OnAnalysisClick(CWaveDisp& pane, int32_t x, int32_t y);
}  // namespace view_analysis
