#include "ui/PathFileDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace ui {

namespace fs = std::filesystem;

QString ShownPath(const std::string& path) { return QString::fromStdString(platform::EscapeInvalidUtf8(path)); }

std::string PathFromShown(const QString& text) { return platform::PathFromShownText(text.toStdString()); }

CPathFileDialog::CPathFileDialog(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {
  // Only the program's own dialog can list the names a desktop's dialog leaves out as well.
  setOption(QFileDialog::DontUseNativeDialog, true);
  m_unshownLabel = new QLabel("Names this system cannot show (bytes escaped):", this);
  m_unshown = new QListWidget(this);
  m_unshown->setObjectName("unshownNames");
  m_unshown->setMaximumHeight(m_unshown->fontMetrics().height() * 5);
  m_unshownLabel->setBuddy(m_unshown);
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    const int row = grid->rowCount();
    grid->addWidget(m_unshownLabel, row, 0, 1, -1);
    grid->addWidget(m_unshown, row + 1, 0, 1, -1);
  }
  connect(m_unshown, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { selectFile(item->text()); });
  connect(m_unshown, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    selectFile(item->text());
    accept();
  });
  // Qt greys Open for a name it cannot find; connected after Qt's own check, this one finds the bytes.
  if (auto* name = findChild<QLineEdit*>("fileNameEdit"))
    connect(name, &QLineEdit::textChanged, this, &CPathFileDialog::EnableAcceptForEscapedNames);
  connect(this, &QFileDialog::directoryEntered, this, &CPathFileDialog::ListUnshownNames);
  connect(this, &QFileDialog::filterSelected, this, &CPathFileDialog::ListUnshownNames);
  ListUnshownNames();
}

void CPathFileDialog::SetFolder(const std::string& folder) {
  setDirectory(ShownPath(folder));
  ListUnshownNames();
}

void CPathFileDialog::SelectPath(const std::string& path) {
  std::error_code ec;
  fs::path file = fs::absolute(path, ec);
  if (ec) file = path;
  if (fs::is_directory(file.parent_path(), ec)) setDirectory(ShownPath(file.parent_path()));
  selectFile(ShownPath(file.filename()));
  ListUnshownNames();
}

QStringList CPathFileDialog::UnshownNames() const {
  QStringList names;
  for (int i = 0; i < m_unshown->count(); ++i) names << m_unshown->item(i)->text();
  return names;
}

void CPathFileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  ListUnshownNames();
}

void CPathFileDialog::ListUnshownNames() {
  // The patterns of the chosen filter ("Wave File (*.wav)" or "*.wav *.mp3").
  QStringList patterns;
  const QString filter = selectedNameFilter();
  static const QRegularExpression inParentheses(R"(\(([^)]*)\))");
  const QRegularExpressionMatch match = inParentheses.match(filter);
  for (const QString& p : (match.hasMatch() ? match.captured(1) : filter).split(' ', Qt::SkipEmptyParts)) patterns << p;
  std::vector<QRegularExpression> matchers;
  for (const QString& p : patterns)
    matchers.emplace_back(QRegularExpression::wildcardToRegularExpression(p),
                          QRegularExpression::CaseInsensitiveOption);

  QStringList names;
  std::error_code ec;
  const std::string folder = PathFromShown(directory().absolutePath());
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (platform::IsValidUtf8(name) || name.front() == '.') continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const QString shown = QString::fromStdString(platform::EscapeInvalidUtf8(name));
    const bool matches = matchers.empty() || std::any_of(matchers.begin(), matchers.end(),
                                                         [&](const auto& m) { return m.match(shown).hasMatch(); });
    if (matches) names << shown;
  }
  names.sort(Qt::CaseInsensitive);
  m_unshown->clear();
  m_unshown->addItems(names);
  m_unshownLabel->setVisible(!names.isEmpty());
  m_unshown->setVisible(!names.isEmpty());
}

void CPathFileDialog::EnableAcceptForEscapedNames() {
  auto* buttons = findChild<QDialogButtonBox*>("buttonBox");
  QPushButton* button =
      buttons ? buttons->button(acceptMode() == AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save) : nullptr;
  if (!button || button->isEnabled()) return;
  const QStringList files = selectedFiles();
  std::error_code ec;
  for (const QString& file : files) {
    const std::string path = PathFromShown(file);
    if (path == file.toStdString() || !fs::exists(path, ec)) return;
  }
  button->setEnabled(!files.isEmpty());
}

void CPathFileDialog::accept() {
  m_chosen.clear();
  bool escaped = false;
  for (const QString& file : selectedFiles()) {
    std::string path = PathFromShown(file);
    escaped = escaped || path != file.toStdString();
    m_chosen.push_back(std::move(path));
  }
  // Qt checks a name by its text, which cannot spell these bytes: the check is made on the bytes.
  if (!escaped) {
    QFileDialog::accept();
    return;
  }
  std::error_code ec;
  for (const std::string& path : m_chosen) {
    const bool exists = fs::exists(path, ec);
    if (acceptMode() == AcceptOpen && !exists && fileMode() != AnyFile) {
      QFileDialog::accept();  // says that the file is not there
      return;
    }
    if (acceptMode() == AcceptSave && exists && !testOption(DontConfirmOverwrite)) {
      const std::string question = platform::EscapeInvalidUtf8(fs::path(path).filename().string()) +
                                   " already exists.\nDo you want to replace it?";
      if (platform::MessageBox(question, windowTitle().toStdString(),
                               platform::MB_YESNO | platform::MB_ICONEXCLAMATION | platform::MB_DEFBUTTON2) !=
          platform::IDYES)
        return;
    }
  }
  QDialog::accept();
}

}  // namespace ui
