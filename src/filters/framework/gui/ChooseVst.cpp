/*
 * Fills a list with one row per VST slot and lets the user assign or clear the selected slot. The
 * row number is the slot index throughout, so rows must be added in slot order and the list must
 * stay unsorted. The constructor binds commands to handlers and OnInitDialog builds the controls.
 * Both slot handlers re-read the selection, act on it, then refill the list and select the same
 * row again.
 */
#include "filters/framework/gui/ChooseVst.h"

#include <QLabel>
#include <QVBoxLayout>

#include "filters/framework/VstHostFilter.h"
#include "platform/Profile.h"
#include "wave/GlobalHelpers.h"

CChooseVST::CChooseVST(QWidget* parent) : ui::CDialogEx(kTemplateId, parent) {
  setWindowTitle("Add/Remove VST Effects");
  OnCommandId(platform::IDOK, [this] { OnAddVst(); });
  OnCommandId(IDC_REMOVE_VST, [this] { OnRemoveVst(); });
  OnCommandId(platform::IDCANCEL, [this] { EndDialog(platform::IDCANCEL); });
  OnCommandId(IDC_SLOT_LIST, [this] { OnSelChange(); }, ui::LBN_SELCHANGE);
}

bool CChooseVST::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Add or remove VSTs here or double click to change the VST assignment."));
  m_list = AddListBox(IDC_SLOT_LIST);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnAddVst(); });
  layout->addWidget(m_list);
  auto* row = new QHBoxLayout;
  row->addWidget(AddButton(platform::IDOK, "Add VST"));
  row->addWidget(AddButton(IDC_REMOVE_VST, "Remove VST"));
  row->addStretch(1);
  row->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(row);
  ui::CDialogEx::OnInitDialog();
  FillList();
  resize(520, 240);
  return true;
}

void CChooseVST::FillList() {
  if (!m_list) return;
  m_list->clear();
  for (int slot = 0; slot < kVstSlotCount; ++slot) {
    m_list->addItem(QString::fromStdString(GetVstMenuName(slot)));
  }
}

void CChooseVST::OnSelChange() { m_nSelected = m_list ? m_list->currentRow() : -1; }

void CChooseVST::OnAddVst() {
  // Refreshes m_nSelected first, since it starts at 0 before anything is chosen. A row can be
  // current without being selected, so the next line tests both.
  OnSelChange();
  if (m_nSelected < 0 || !m_list->currentItem() || !m_list->currentItem()->isSelected()) return;
  auto* filter = new CVSTHostFilter;
  filter->SetSlotIndex(m_nSelected);
  filter->BrowseForPlugin();
  // A loaded plug-in's window owns the filter; a filter without one (nothing loaded, or no window
  // to show it in) is not used further.
  if (!filter->Plugin() || !filter->m_pDialog) delete filter;
  // FillList clears the list and with it the current row; the local copy survives if a selection
  // change rewrites m_nSelected meanwhile.
  const int selected = m_nSelected;
  FillList();
  m_list->setCurrentRow(selected);
}

void CChooseVST::OnRemoveVst() {
  OnSelChange();
  if (m_nSelected < 0 || !m_list->currentItem() || !m_list->currentItem()->isSelected()) return;
  // Path and name are blanked as a pair: row 2 clears VSTPath2 and VSTName2.
  platform::WriteProfileString(kVstSection, "VSTPath" + std::to_string(m_nSelected), "");
  platform::WriteProfileString(kVstSection, "VSTName" + std::to_string(m_nSelected), "");
  const int selected = m_nSelected;
  FillList();
  m_list->setCurrentRow(selected);
}
