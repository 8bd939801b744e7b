/*
 * Looks up preset names and stores them in memory the way a combo box does, with indices as
 * results and CB_ERR for none. The CPresetList searches use only the list's item and selection
 * calls, so they do not depend on how items are kept. CMemoryPresetList holds them in a vector and
 * adjusts m_cur as entries come and go.
 */
#include "filters/framework/PresetList.h"

#include <algorithm>

#include "platform/Text.h"

std::string CPresetList::GetWindowText() const { return GetSelectedText(); }

int CPresetList::FindStringExact(int startAfter, std::string_view text) const {
  const int n = GetCount();
  if (n <= 0) return CB_ERR;
  // The search wraps round and tries the start item last: with 5 items and startAfter 3 the order
  // is 4, 0, 1, 2, 3.
  int first = (startAfter < 0 || startAfter >= n) ? 0 : startAfter + 1;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    if (platform::EqualsNoCase(GetItemText(i), text)) return i;
  }
  return CB_ERR;
}

int CPresetList::SelectString(int startAfter, std::string_view prefix) {
  const int n = GetCount();
  if (n <= 0) return CB_ERR;
  int first = (startAfter < 0 || startAfter >= n) ? 0 : startAfter + 1;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    std::string item = GetItemText(i);
    if (item.size() >= prefix.size() &&
        platform::EqualsNoCase(std::string_view(item).substr(0, prefix.size()), prefix)) {
      SetCurSel(i);
      return i;
    }
  }
  return CB_ERR;
}

std::string CPresetList::GetSelectedText() const {
  int sel = GetCurSel();
  if (sel < 0 || sel >= GetCount()) return {};
  return GetItemText(sel);
}

void CMemoryPresetList::ResetContent() {
  m_items.clear();
  m_cur = CB_ERR;
}

int CMemoryPresetList::AddString(std::string_view text) {
  if (!m_sorted) {
    m_items.emplace_back(text);
    return static_cast<int>(m_items.size()) - 1;
  }
  std::string lower = platform::ToLowerAscii(text);
  // upper_bound puts a name after those equal to it apart from case, so equal names keep their
  // order of arrival.
  auto it = std::upper_bound(
      m_items.begin(), m_items.end(), lower,
      [](const std::string& key, const std::string& item) { return key < platform::ToLowerAscii(item); });
  int index = static_cast<int>(it - m_items.begin());
  m_items.insert(it, std::string(text));
  // Keeps the same item selected; with no selection m_cur is negative and never reaches index.
  if (m_cur >= index) ++m_cur;
  return index;
}

int CMemoryPresetList::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return CB_ERR;
  m_items.erase(m_items.begin() + index);
  if (m_cur == index)
    m_cur = CB_ERR;
  else if (m_cur > index)
    --m_cur;
  return GetCount();
}

std::string CMemoryPresetList::GetItemText(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return m_items[static_cast<size_t>(index)];
}

int CMemoryPresetList::SetCurSel(int index) {
  if (index < 0 || index >= GetCount()) {
    m_cur = CB_ERR;
    return CB_ERR;
  }
  m_cur = index;
  return index;
}
