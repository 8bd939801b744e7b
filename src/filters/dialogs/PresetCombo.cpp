/*
 * Keeps a drop-down list that core code fills and selects by index, with Qt's signals blocked
 * during each change. An index outside the list changes no entry and gives CB_ERR or an empty
 * string.
 */
#include "filters/dialogs/PresetCombo.h"

#include <QSignalBlocker>

#include "platform/Text.h"

CPresetCombo::CPresetCombo(bool sorted, QWidget* parent) : QComboBox(parent), m_sorted(sorted) {
  setEditable(false);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(16);
}

void CPresetCombo::ResetContent() {
  // Core code fills the list; the dialog hears of selections the user makes, not of these.
  QSignalBlocker block(this);
  clear();
}

int CPresetCombo::AddString(std::string_view text) {
  QSignalBlocker block(this);
  const QString item = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  int at = count();
  // The new name goes before the first entry whose lower-cased text is greater: "beta" added to
  // "Alpha" and "Gamma" gets index 1. An equal name doesn't stop the search, so duplicates are
  // kept and the newest follows its equals.
  if (m_sorted) {
    const std::string key = platform::ToLowerAscii(std::string(text));
    for (int i = 0; i < count(); ++i) {
      if (key < platform::ToLowerAscii(itemText(i).toStdString())) {
        at = i;
        break;
      }
    }
  }
  const int selected = currentIndex();
  insertItem(at, item);
  // Inserting into an empty list selects nothing, as a Windows combo box does.
  if (selected < 0) setCurrentIndex(-1);
  return at;
}

int CPresetCombo::DeleteString(int index) {
  if (index < 0 || index >= count()) return CB_ERR;
  QSignalBlocker block(this);
  removeItem(index);
  // The result is the number of entries left, not an index.
  return count();
}

std::string CPresetCombo::GetItemText(int index) const {
  if (index < 0 || index >= count()) return {};
  return itemText(index).toStdString();
}

int CPresetCombo::SetCurSel(int index) {
  QSignalBlocker block(this);
  if (index < 0 || index >= count()) {
    setCurrentIndex(-1);
    return CB_ERR;
  }
  setCurrentIndex(index);
  return index;
}

std::string CPresetCombo::GetWindowText() const { return currentIndex() < 0 ? std::string() : currentText().toStdString(); }
