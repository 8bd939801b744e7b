#pragma once
// The preset combo box of a filter dialog (control 1300): a drop-down list that core code fills,
// searches and selects through CPresetList. A sorted combo keeps its names in the order a sorted
// Windows combo box does (without regard to case).
#include <QComboBox>

#include "filters/framework/PresetList.h"

class CPresetCombo : public QComboBox, public CPresetList {
  Q_OBJECT
 public:
  explicit CPresetCombo(bool sorted = true, QWidget* parent = nullptr);

  void ResetContent() override;
  int AddString(std::string_view text) override;
  int DeleteString(int index) override;
  int GetCount() const override { return count(); }
  std::string GetItemText(int index) const override;
  int GetCurSel() const override { return currentIndex(); }
  int SetCurSel(int index) override;
  std::string GetWindowText() const override;
  void SetFocus() override { setFocus(Qt::OtherFocusReason); }

  bool IsSorted() const { return m_sorted; }

 private:
  bool m_sorted;
};
