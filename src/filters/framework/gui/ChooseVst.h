#pragma once
// "Add/Remove VST Effects": assigns a plug-in to each of the six VST slots, or clears a slot. The
// assignment lives in the settings only; a plug-in that loads opens in its own window.
#include "ui/FancyDialog.h"

class CChooseVST : public ui::CDialogEx {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplateId = 1906;
  static constexpr unsigned IDC_SLOT_LIST = 3955;
  static constexpr unsigned IDC_REMOVE_VST = 3978;

  explicit CChooseVST(QWidget* parent = nullptr);

  // Empties the list and adds the six slots' names (or "Add VST n..." for an empty slot).
  void FillList();
  // Assigns a plug-in to the selected slot (asks for the file).
  void OnAddVst();
  // Clears the selected slot.
  void OnRemoveVst();
  int SelectedSlot() const { return m_nSelected; }

 protected:
  bool OnInitDialog() override;

 private:
  void OnSelChange();
  QListWidget* m_list = nullptr;
  int m_nSelected = 0;
};
