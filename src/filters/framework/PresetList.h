#pragma once
// A list of preset names as core code sees it: the preset combo box of a filter dialog. The Qt
// combo implements it in the dialogs; CMemoryPresetList serves headless runs and tests.
#include <string>
#include <string_view>
#include <vector>

// The "no item" answer of the list searches and of GetCurSel.
inline constexpr int CB_ERR = -1;

class CPresetList {
 public:
  virtual ~CPresetList() = default;

  virtual void ResetContent() = 0;
  // Adds a name (a sorted list places it in order); returns its index.
  virtual int AddString(std::string_view text) = 0;
  // Removes an item; returns the remaining count, or CB_ERR for a bad index.
  virtual int DeleteString(int index) = 0;
  virtual int GetCount() const = 0;
  virtual std::string GetItemText(int index) const = 0;
  virtual int GetCurSel() const = 0;
  // Selects an item (CB_ERR clears the selection); returns the index or CB_ERR.
  virtual int SetCurSel(int index) = 0;
  // The text the list shows: the selected item of a drop-down list, "" without a selection.
  virtual std::string GetWindowText() const;
  virtual void SetFocus() {}

  // The first item after `startAfter` (-1: from the top) equal to `text` without regard to case,
  // wrapping round to the top; CB_ERR when none.
  int FindStringExact(int startAfter, std::string_view text) const;
  // The first item after `startAfter` that begins with `prefix` without regard to case, wrapping
  // round; it is selected. CB_ERR when none (the selection stays).
  int SelectString(int startAfter, std::string_view prefix);
  // The selected item's text, "" without a selection.
  std::string GetSelectedText() const;
};

// An in-memory list: optionally sorted (case-insensitive, as a sorted combo box sorts).
class CMemoryPresetList : public CPresetList {
 public:
  explicit CMemoryPresetList(bool sorted = false) : m_sorted(sorted) {}

  void ResetContent() override;
  int AddString(std::string_view text) override;
  int DeleteString(int index) override;
  int GetCount() const override { return static_cast<int>(m_items.size()); }
  std::string GetItemText(int index) const override;
  int GetCurSel() const override { return m_cur; }
  int SetCurSel(int index) override;
  void SetFocus() override { ++m_focusCount; }

  const std::vector<std::string>& Items() const { return m_items; }
  int FocusCount() const { return m_focusCount; }

 private:
  bool m_sorted;
  std::vector<std::string> m_items;
  int m_cur = CB_ERR;
  int m_focusCount = 0;
};
