/*
 * Carries out the view's commands on its two panes: zooming and scrolling change the pane chosen
 * by SourceActive, and MirrorRange then hands its range to the other one. AttachSource has to run
 * before SetDestinationPath can open a file, because it supplies the buffer in DestWave.
 */
#include "views/model/VexorViewModel.h"

#include <algorithm>

#include "settings/VxGlobals.h"
#include "wave/WaveBuffer.h"

CVexorViewModel::CVexorViewModel() : FastEdit(GetGlobals().SingleFileMode != 0) {}

void CVexorViewModel::AttachSource(CWaveBuffer* source, CWaveBuffer* destination) {
  DestWave = destination;
  if (source) Source.AttachWave(source, 1);
}

void CVexorViewModel::MirrorRange() {
  if (DestinationPath.empty() || !Dest.HasWaveFile() || !Source.HasWaveFile()) return;
  CWaveDisp& active = Active();
  CWaveDisp& other = &active == &Source ? Dest : Source;
  other.SetVisibleRange(active.ViewStart, active.ViewEnd);
}

void CVexorViewModel::ZoomIn(int factor) {
  Active().ZoomIn(0.5, factor);
  MirrorRange();
}

void CVexorViewModel::ZoomOut(int factor) {
  Active().ZoomOut(0, factor);
  MirrorRange();
}

void CVexorViewModel::ScrollToStart() {
  PlayCursorTimer = false;
  CWaveDisp& pane = Active();
  const uint32_t width = pane.ViewEnd - pane.ViewStart;
  pane.SetVisibleRange(0, width);
  MirrorRange();
}

void CVexorViewModel::ScrollToEnd() {
  PlayCursorTimer = false;
  CWaveDisp& pane = Active();
  const uint32_t width = pane.ViewEnd - pane.ViewStart;
  // Taking the smaller of length and width keeps the unsigned subtraction from wrapping; a view as
  // wide as the file starts at 0.
  pane.SetVisibleRange(pane.Length - std::min(pane.Length, width), pane.Length);
  MirrorRange();
}

void CVexorViewModel::SetSourcePath(const std::string& /*path*/) {
  // The argument is not needed, since attaching again reads the name from the buffer itself.
  if (CWaveBuffer* wave = Source.Wave) Source.AttachWave(wave, 1);
}

void CVexorViewModel::SetDestinationPath(const std::string& path) {
  DestinationPath = path;
  Dest.DetachWave();
  if (path.empty() || !DestWave) return;
  // The pane is already detached while its buffer changes files, and stays so unless Open returns
  // 0.
  DestWave->Close();
  if (DestWave->Open(path, false) == 0) Dest.AttachWave(DestWave, 1);
}

void CVexorViewModel::ShowAnalysisDisplay(bool show, bool histogram) {
  AnalysisDisplay = show;
  Histogram = show && histogram;
}

void CVexorViewModel::ResetFrequencyRange() {
  FrequencyBox = false;
  CWaveDisp& pane = Active();
  pane.SetFrequencyBand(10.0, pane.GetPaneFormat().nSamplesPerSec / 2.0);
}
