#pragma once
// Sound search: samples a short sound (at most 5 seconds) and searches a selection for it; the
// filter writes the match curve into the destination file. The "Matches Found" list and the
// threshold are kept as the dialog shows them; nothing fills the list.
#include "filters/dialogs/FilterDialog.h"

class CGraphPlotWidget;
namespace ui {
class CNumEdit;
class CSliderCtrl;
}  // namespace ui

namespace forensic_gui {

class CSoundSearchDlg : public CFilterDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 1987;
  static constexpr unsigned kSample = 4098, kGraph = 4099, kLabel = 4100, kZeroMean = 4101, kMatches = 4103,
                            kThreshold = 4104, kThresholdSlider = 1392;
  explicit CSoundSearchDlg(QWidget* parent = nullptr);

  void DialogToFilter() override;
  void FilterToDialog() override;
  void RunFilter() override;
  void Preview() override {}
  void OnSampleSound();
  void OnSearchSelection();

  CGraphPlotWidget* Graph() const { return m_graph; }
  ui::CNumEdit* Threshold() const { return m_threshold; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override { OnSearchSelection(); }

 private:
  CGraphPlotWidget* m_graph = nullptr;
  ui::CNumEdit* m_threshold = nullptr;
  ui::CSliderCtrl* m_slider = nullptr;
  int m_zeroMean = 0;
};

}  // namespace forensic_gui
