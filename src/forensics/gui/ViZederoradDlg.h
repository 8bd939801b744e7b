#pragma once
// VI Zederorad: the guided cleaning chain. A two-page wizard answers what the recording holds and
// what is wrong with it; the answers choose a family of presets, listed by the dialog; the graph
// shows the chain's spectrum and the output equaliser, whose point the user drags.
#include <QWizard>
#include <QWizardPage>

#include <chrono>
#include <string>
#include <vector>

#include "filters/dialogs/FilterDialog.h"
#include "views/model/ActiveViewFollowers.h"

class CGraphPlotWidget;
class QButtonGroup;
namespace ui {
class CLed;
class CNumEdit;
class CSliderCtrl;
}  // namespace ui

namespace forensic_gui {

// Page 1 (template 996): the recording type.
class CViZ1 : public QWizardPage {
  Q_OBJECT
 public:
  explicit CViZ1(int type, QWidget* parent = nullptr);
  int Type() const;
  void SetType(int type);
  bool isFinalPage() const;
  int nextId() const override;

 private:
  QButtonGroup* m_group = nullptr;
};

// Page 2 (template 997): the recording problem; "Something Else Not Listed Here" (0) comes last.
class CViZ2 : public QWizardPage {
  Q_OBJECT
 public:
  explicit CViZ2(int problem, QWidget* parent = nullptr);
  int Problem() const;
  void SetProblem(int problem);

 private:
  QButtonGroup* m_group = nullptr;
};

class CViZWizard : public QWizard {
  Q_OBJECT
 public:
  CViZWizard(const std::string& prefix, QWidget* parent = nullptr);
  // The prefix of the answers (problem 0 for the binaural type).
  std::string Prefix() const;
  CViZ1* Page1() const { return m_page1; }
  CViZ2* Page2() const { return m_page2; }

 private:
  CViZ1* m_page1;
  CViZ2* m_page2;
};

class CViZederorad : public CFilterDialog, public IActiveViewFollower {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 995;
  static constexpr unsigned kFileType = 3709, kDescription = 3722, kGraph = 3703, kOutputEdit = 1719,
                            kOutputSlider = 1704, kClipLed = 3700;
  static constexpr int kSpectrumRedrawMs = 333;

  explicit CViZederorad(QWidget* parent = nullptr);
  ~CViZederorad() override;
  static CViZederorad* Instance();

  void DialogToFilter() override;
  void FilterToDialog() override;
  void RunFilter() override;
  void Preview() override { PreviewSequence(); }
  void OnFilterLevels(const FilterLevelRecord& record) override;
  void UpdateForActiveView() override;

  // The wizard (File Type): runs it modal and applies a Finish.
  void OnFileType();
  // What a Finish does: the prefix, its description, the preset list of that family.
  void ApplyPrefix(const std::string& prefix);
  // The equaliser point moved on the graph to (x Hz, y dB).
  void MoveEqualiserPoint(double x, double y);

  const std::string& Prefix() const { return m_prefix; }
  double EqualiserFrequency() const { return m_f; }
  double EqualiserGain() const { return m_g; }
  int SampleRate() const { return m_sampleRate; }
  CGraphPlotWidget* Graph() const { return m_graph; }

 protected:
  bool OnInitDialog() override;
  void OnClose() override;
  void PostNcDestroy() override;

 private:
  void OnPresetChosen();
  void SetupGraph();
  void RecomputeCurve();
  void FillFamily();

  std::string m_prefix = "~A1_";
  int m_stageChoice = 0;
  int m_points = 8192;
  int m_sampleRate = 44100;
  double m_f = 1000, m_g = 1, m_b = 0.5;
  std::vector<double> m_spectrumX, m_spectrumY, m_curveX, m_curveY;
  std::chrono::steady_clock::time_point m_nextSpectrum{};
  CGraphPlotWidget* m_graph = nullptr;
  ui::CNumEdit* m_output = nullptr;
  ui::CSliderCtrl* m_outputSlider = nullptr;
  ui::CLed* m_led = nullptr;
};

}  // namespace forensic_gui
