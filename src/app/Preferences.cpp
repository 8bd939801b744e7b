/*
 * Builds the tabbed Preferences dialog from page makers that other code registers beforehand. The
 * makers sit in one static table indexed by page number, which the sheet reads once in its
 * constructor, so a page registered later appears only in the next sheet. The sheet remembers
 * which pages the user has seen, and OK, Apply and Cancel reach only those.
 */
#include "app/Preferences.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace app {
namespace {

// A function-local static exists from its first use, so makers can be registered even during
// static initialisation of other files.
std::array<PreferencePageMaker, kPreferencePageCount>& Makers() {
  static std::array<PreferencePageMaker, kPreferencePageCount> makers;
  return makers;
}

}  // namespace

// A number outside the page range is ignored, and registering a page again replaces its earlier
// maker.
void RegisterPreferencePage(PreferencePage page, PreferencePageMaker maker) {
  if (page >= 0 && page < kPreferencePageCount) Makers()[static_cast<size_t>(page)] = std::move(maker);
}

const char* PreferencePageTitle(int index) {
  static const char* titles[kPreferencePageCount] = {"General",        "Sound Card",   "Display",
                                                     "Spectrogram",    "MP3 Encoder",  "CDDB Setup",
                                                     "CD Rip Options", "Tune Library", "Histogram",
                                                     "Web Services"};
  return index >= 0 && index < kPreferencePageCount ? titles[index] : "";
}

CPreferencesSheet::CPreferencesSheet(int page, QWidget* parent) : QDialog(parent) {
  setObjectName("PreferencesSheet");
  setWindowTitle(QString::fromStdString(platform::LoadString(IDS_PREFERENCES)));
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  for (int i = 0; i < kPreferencePageCount; ++i) {
    const PreferencePageMaker& maker = Makers()[static_cast<size_t>(i)];
    CPreferencePage* p = maker ? maker(m_tabs) : nullptr;
    // Null is stored too, so that an index means the same page in m_pages, m_shown and the tabs. A
    // page without a maker gets an empty, disabled tab.
    m_pages.push_back(p);
    m_tabs->addTab(p ? static_cast<QWidget*>(p) : new QWidget(m_tabs), PreferencePageTitle(i));
    if (!p) m_tabs->setTabEnabled(i, false);
  }
  if (page >= 0 && page < kPreferencePageCount && m_tabs->isTabEnabled(page))
    m_tabs->setCurrentIndex(page);
  else
    m_tabs->setCurrentIndex(page >= 0 && page < kPreferencePageCount ? page : 0);
  m_shown.assign(m_pages.size(), false);
  // The starting page is marked by hand because the signal that marks the others is connected only
  // afterwards.
  m_shown[static_cast<size_t>(m_tabs->currentIndex())] = true;
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0 && index < static_cast<int>(m_shown.size())) m_shown[static_cast<size_t>(index)] = true;
  });
  // Where the row of tabs would be wider than the screen (a large font), the pages are chosen from a
  // drop-down list above them instead, so that every page's title shows whole and the sheet stays on the screen.
  const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  // The limit is nine tenths of the usable width: 1728 pixels on a screen 1920 wide.
  if (screen && m_tabs->tabBar()->sizeHint().width() > screen->availableGeometry().width() * 9 / 10) {
    auto* pages = new QComboBox(this);
    pages->setObjectName("PreferencePages");
    for (int i = 0; i < m_tabs->count(); ++i) {
      pages->addItem(m_tabs->tabText(i));
      auto* model = qobject_cast<QStandardItemModel*>(pages->model());
      if (model && !m_tabs->isTabEnabled(i)) model->item(i)->setEnabled(false);
    }
    pages->setCurrentIndex(m_tabs->currentIndex());
    // The list and the tabs drive each other. This does not loop, since setting an index that is
    // already current emits no signal.
    connect(pages, &QComboBox::currentIndexChanged, m_tabs, &QTabWidget::setCurrentIndex);
    connect(m_tabs, &QTabWidget::currentChanged, pages, &QComboBox::setCurrentIndex);
    m_tabs->tabBar()->hide();
    auto* choice = new QHBoxLayout;
    choice->addWidget(pages);
    choice->addStretch();
    layout->addLayout(choice);
  }
  layout->addWidget(m_tabs);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (Apply()) accept();
  });
  // reject is virtual, so the Cancel button runs this class's override and the pages hear of it.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &CPreferencesSheet::Apply);
  layout->addWidget(buttons);
  resize(860, 600);
}

// Null means either an index out of range or a page that had no maker.
CPreferencePage* CPreferencesSheet::Page(int index) const {
  return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[static_cast<size_t>(index)] : nullptr;
}

// A refusing page does not stop the rest from being applied. If pages 1 and 4 refuse, page 1 is
// brought to the front, page 4 is still asked, and the false result keeps the sheet open after OK.
bool CPreferencesSheet::Apply() {
  bool all = true;
  for (size_t i = 0; i < m_pages.size(); ++i) {
    CPreferencePage* p = m_pages[i];
    if (!p || !m_shown[i]) continue;
    if (!p->OnApply()) {
      if (all) m_tabs->setCurrentIndex(static_cast<int>(i));
      all = false;
    }
  }
  return all;
}

// Escape and the window's close button also end here through QDialog. Pages are told even if an
// earlier Apply already took their values.
void CPreferencesSheet::reject() {
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (m_pages[i] && m_shown[i]) m_pages[i]->OnCancel();
  }
  QDialog::reject();
}

}  // namespace app
