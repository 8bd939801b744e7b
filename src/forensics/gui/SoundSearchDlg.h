#pragma once
// Sound search: samples a short sound (at most 5 seconds) and searches a selection for it; the
// filter writes the match curve into the destination file. "Matches Found" lists each peak of the
// curve above the "Match Threshold" (its start and stop in the time format of the searched file and
// its match in percent); a change of the threshold lists them again.
#include <QPointer>

#include "filters/dialogs/FilterDialog.h"

class CGraphPlotWidget;
class CVexorView;
class QTreeWidget;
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
  QTreeWidget* MatchList() const { return m_matches; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override { OnSearchSelection(); }

 private:
  // Fills "Matches Found" from the filter's peaks that pass the threshold shown.
  void ShowMatches();

  CGraphPlotWidget* m_graph = nullptr;
  QTreeWidget* m_matches = nullptr;
  // The view whose selection the last search ran over: its time format and rate give the times.
  QPointer<CVexorView> m_searched;
  int m_searchedRate = 44100;
  int m_searchedAlign = 2;
  ui::CNumEdit* m_threshold = nullptr;
  ui::CSliderCtrl* m_slider = nullptr;
  int m_zeroMean = 0;
};

}  // namespace forensic_gui
