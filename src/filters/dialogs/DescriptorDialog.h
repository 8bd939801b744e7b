#pragma once
// A filter dialog made from its descriptor table: the layout (labelled sliders with their edits,
// check boxes, radio groups, validated integer edits with up-down buttons, meters, the preset row
// and the button row), the data exchange, FilterToDialog, DialogToFilter, the Run and Preview
// sequences with the dialog's variant, the run timer and the enabling rules. A dialog class is a
// small subclass holding its table and the overrides its own behaviour needs.
#include <memory>
#include <vector>

#include "filters/dialogs/DialogDescriptor.h"
#include "ui/UiClock.h"

class QBoxLayout;
class QGroupBox;
class QLabel;
class QProgressBar;
class QToolButton;

namespace ui {
class CNumEdit;
class CSliderCtrl;
}  // namespace ui

// Two small arrow buttons that step the integer edit they belong to.
class CUpDownButtons : public QWidget {
  Q_OBJECT
 public:
  explicit CUpDownButtons(QWidget* parent = nullptr);
  QToolButton* Up() const { return m_up; }
  QToolButton* Down() const { return m_down; }

 private:
  QToolButton* m_up;
  QToolButton* m_down;
};

class CDescriptorDialog : public CFilterDialog {
  Q_OBJECT
 public:
  explicit CDescriptorDialog(const FilterDialogDescriptor& descriptor, QWidget* parent = nullptr);

  void DialogToFilter() override;
  void RunFilter() override;
  void Preview() override;
  void FilterToDialog() override;

  const FilterDialogDescriptor& Descriptor() const { return *m_desc; }
  ui::CNumEdit* NumEdit(unsigned editId) const;
  ui::CSliderCtrl* Slider(unsigned sliderId) const;
  // The eleven parameters the controls give now (what DialogToFilter sends).
  void ParamsFromControls(int params[11]) const;
  // The window's timers and the run timer (which keeps the time of the installed timer clock).
  bool HasTimer(unsigned id) const;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnTimer(unsigned id) override;
  // The arrow keys and the wheel on an integer edit step it as its up-down buttons do.
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Where a dialog class puts widgets of its own (a count box, a drawing), below the controls.
  QBoxLayout* ExtrasLayout() const { return m_extras; }
  // The column of a vertical slider (its label, end captions, slider and edit); null for a
  // horizontal one.
  QBoxLayout* SliderColumn(unsigned sliderId) const;
  // The run timer's tick (the filter's counters polled).
  virtual void OnRunTimer() {}
  // Resets the run's meters and counters before a run.
  virtual void ResetRunDisplays() {}

  // Turns the dialog into the one `descriptor` describes (same controls, other captions, labels,
  // visibility, bindings and filter type): the sub-modes of a shared dialog.
  void ApplyDescriptor(const FilterDialogDescriptor& descriptor);
  // Binds every numeric edit to its slider as the descriptor says.
  void BindSliders();
  void ApplyEnableRules(bool afterClick, unsigned clickedBox = 0);
  // The int a check box or a validated integer edit exchanges (by control id).
  int& CheckValue(unsigned boxId);
  int& IntValue(unsigned editId);

  int m_bypass = 0;

 private:
  void Build();
  void OnCheck(unsigned id);
  void OnRadio();
  void OnBypassClicked();
  void StepIntEdit(size_t index, int delta);

  const FilterDialogDescriptor* m_desc;
  std::vector<ui::CNumEdit*> m_edits;
  std::vector<ui::CSliderCtrl*> m_sliders;
  std::vector<QLabel*> m_numLabels;
  // The vertical sliders' captions take two lines: their row is too wide for the screen otherwise.
  bool m_bCaptionsOnTwoLines = false;
  std::vector<QBoxLayout*> m_columns;
  std::vector<QGroupBox*> m_radioBoxes;
  QBoxLayout* m_extras = nullptr;
  std::vector<int> m_checkValues;
  std::vector<int> m_radioValues;
  std::vector<int> m_intValues;
  std::unique_ptr<ui::CUiTimer> m_runTimer;
};
