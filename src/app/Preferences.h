#pragma once
// The Preferences sheet: ten pages in a fixed order (0 General, 1 Sound Card, 2 Display,
// 3 Spectrogram, 4 MP3 Encoder, 5 CDDB Setup, 6 CD Rip Options, 7 Tune Library, 8 Histogram,
// 9 Web Services). Each
// page registers its maker when its subsystem is built; a page not built yet stays a disabled tab
// so that page numbers hold.
#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "resources/PreferencePages.h"

class QTabWidget;

namespace app {

inline constexpr int kPreferencePageCount = 10;

// A page applies its own values (single profile writes) when the user presses OK or Apply; false
// (after its message) keeps the sheet open on that page. A page never shown applies nothing.
class CPreferencePage : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual bool OnApply() { return true; }
  // The sheet closes without applying: a page puts back what it changed before Apply.
  virtual void OnCancel() {}
};

using PreferencePageMaker = std::function<CPreferencePage*(QWidget* parent)>;
using resources::PreferencePage;
// Registers the maker of a page.
void RegisterPreferencePage(PreferencePage page, PreferencePageMaker maker);
const char* PreferencePageTitle(int index);

class CPreferencesSheet : public QDialog {
  Q_OBJECT
 public:
  // `page` 0..9 opens at that page; any other value at the first.
  CPreferencesSheet(int page, QWidget* parent);
  QTabWidget* Tabs() const { return m_tabs; }
  CPreferencePage* Page(int index) const;
  // Applies every page that was shown; false when one refused (it is then the current page).
  bool Apply();
  // Cancel, Escape and the close box: every page that was shown puts back its changes.
  void reject() override;

 private:
  QTabWidget* m_tabs;
  std::vector<CPreferencePage*> m_pages;
  std::vector<bool> m_shown;
};

}  // namespace app
