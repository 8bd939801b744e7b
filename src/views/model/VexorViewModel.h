#pragma once
// CVexorViewModel: the main audio view without a display: its two panes (source upper, destination
// lower) and the flags the document's edit-target rule reads. The view widget keeps one and draws
// it; documents and tests without a display use it directly.
#include <string>

#include "document/VexorViewInterface.h"
#include "views/model/WaveDisp.h"

class CWaveBuffer;

class CVexorViewModel : public IVexorView {
 public:
  CVexorViewModel();

  IWavePane* GetSourcePane() override { return &Source; }
  IWavePane* GetDestPane() override { return &Dest; }

  bool GetSourceActive() const override { return SourceActive; }
  void SetSourceActive(bool active) override { SourceActive = active; }
  bool GetFastEdit() const override { return FastEdit; }
  bool GetAnalysisDisplay() const override { return AnalysisDisplay; }
  bool GetHistogram() const override { return Histogram; }
  bool GetFrequencyBox() const override { return FrequencyBox; }
  double GetBoxFMin() const override { return Source.BoxFMin; }
  double GetBoxFMax() const override { return Source.BoxFMax; }
  int32_t GetContextMenuX() const override { return ContextMenuX; }

  // Zooms the active pane and, when a destination is shown, gives the other pane the same range.
  void ZoomIn(int factor) override;
  void ZoomOut(int factor) override;
  void ScrollToStart() override;
  void ScrollToEnd() override;
  // Attaches the lower pane to `DestWave` on that file ("" detaches it).
  void SetDestinationPath(const std::string& path) override;
  void SetSourcePath(const std::string& path) override;
  std::string GetDestinationPath() const override { return DestinationPath; }
  void ShowAnalysisDisplay(bool show, bool histogram) override;
  void ResetFrequencyRange() override;
  void KillPlayCursorTimer() override { PlayCursorTimer = false; }
  void Invalidate() override { ++Repaints; }

  // Attaches the source pane to the document's source buffer and the destination pane to its
  // destination buffer (the lower pane is shown once a destination path is set).
  void AttachSource(CWaveBuffer* source, CWaveBuffer* destination);

  CWaveDisp Source;
  CWaveDisp Dest;
  CWaveBuffer* DestWave = nullptr;  // the document's destination buffer (not owned)
  bool SourceActive = true;
  bool FastEdit = false;
  bool AnalysisDisplay = false;
  bool Histogram = false;
  bool FrequencyBox = false;
  int32_t ContextMenuX = 0;
  std::string DestinationPath;
  bool PlayCursorTimer = false;
  int Repaints = 0;

 private:
  CWaveDisp& Active() { return SourceActive ? Source : Dest; }
  void MirrorRange();
};
