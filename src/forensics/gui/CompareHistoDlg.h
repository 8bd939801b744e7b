/*
 * Keeps two captured curves as separate x/y vectors next to the display options that shape their
 * graph. A capture is addressed by slot number, and the same number reads its y values back. The
 * graph widget is created elsewhere in the class and reached here through a plain pointer that
 * starts as null.
 */
#pragma once
// The comparative histograms: the amplitude distributions of two selections drawn in one graph,
// each with its standard deviation, RMS and crest factor.
#include <string>
#include <vector>

#include "ui/DialogPosition.h"
#include "ui/FancyDialog.h"

class CGraphPlotWidget;
namespace ui {
class CSliderCtrl;
}

namespace forensic_gui {

class CCompareHistoDlg : public ui::CFancyDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 1860;
  static constexpr unsigned kCapture1 = 3899, kCapture2 = 3926, kClear = 3914, kRange = 3898, kBins = 3924,
                            kBars = 3925, kXDb = 4113, kAbsolute = 4116, kSd1 = 4114, kRms1 = 4119, kCrest1 = 4117,
                            kSd2 = 4115, kRms2 = 4120, kCrest2 = 4118, kGraph = 3896;

  explicit CCompareHistoDlg(QWidget* parent = nullptr);
  ~CCompareHistoDlg() override;
  static CCompareHistoDlg* Instance();

  // Capture 0 or 1 of the analysed pane's selection.
  void Capture(int which);
  void OnClear();
  void OnRangeChanged(int permille);

  CGraphPlotWidget* Graph() const { return m_graph; }
  // Slot 0 gives the first capture and any other value the second, so no index is rejected. The
  // reference is into the dialog's own vector and ends with the dialog.
  const std::vector<double>& CaptureY(int which) const { return which == 0 ? m_y1 : m_y2; }
  int Bins() const { return m_bins; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  // An OK command does nothing here, so it neither closes the window nor discards the captures.
  void OnOK() override {}
  void OnCancel() override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  void OnHScroll(int code, int position, QWidget* control) override;

 private:
  void SetupGraph(int points);
  void ApplyRanges();
  void ShowMainCurve(const std::vector<double>& x, const std::vector<double>& y);

  CGraphPlotWidget* m_graph = nullptr;
  ui::CSliderCtrl* m_slider = nullptr;
  int m_range = 1000, m_bins = 4000, m_barsOn = 1, m_xDb = 0, m_absolute = 0;
  // 8388607 is 2^23 - 1, the largest positive sample on the 24-bit scale.
  double m_rangeMax = 8388607.0;
  std::vector<double> m_x1, m_y1, m_x2, m_y2;
  ui::CDialogPosition m_position;
};

}  // namespace forensic_gui
