#include "ui/PathFileDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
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

namespace {

// What an entry of the list below Qt's stands for (kept in its Qt::UserRole + 1).
enum EntryKind { kFile, kFolder, kParent };
constexpr int kKindRole = Qt::UserRole + 1;

// Qt's widgets that show or change the folder Qt itself stands in.
constexpr const char* kQtFolderWidgets[] = {"lookInLabel",    "lookInCombo",      "backButton",
                                            "forwardButton",  "toParentButton",   "newFolderButton",
                                            "listModeButton", "detailModeButton", "splitter"};

// A path without "." and ".." steps and without a trailing "/".
std::string Clean(const fs::path& path) {
  std::string clean = path.lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

}  // namespace

QString ShownPath(const std::string& path) { return QString::fromStdString(platform::EscapeInvalidUtf8(path)); }

std::string PathFromShown(const QString& text) { return platform::PathFromShownText(text.toStdString()); }

std::vector<std::string> DroppedFilePaths(const QMimeData& data) {
  std::vector<std::string> paths;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) paths.push_back(platform::PercentDecode(url.path(QUrl::FullyEncoded).toStdString()));
  return paths;
}

CPathFileDialog::CPathFileDialog(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {
  // Only the program's own dialog can list the names a desktop's dialog leaves out as well.
  setOption(QFileDialog::DontUseNativeDialog, true);
  m_nameEdit = findChild<QLineEdit*>("fileNameEdit");
  m_unshownLabel = new QLabel("Names this system cannot show (bytes escaped):", this);
  m_unshownLabel->setTextFormat(Qt::PlainText);
  m_unshown = new QListWidget(this);
  m_unshown->setObjectName("unshownNames");
  m_unshown->setMaximumHeight(m_unshown->fontMetrics().height() * 5);
  m_unshown->installEventFilter(this);
  m_unshownLabel->setBuddy(m_unshown);
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    const int row = grid->rowCount();
    grid->addWidget(m_unshownLabel, row, 0, 1, -1);
    grid->addWidget(m_unshown, row + 1, 0, 1, -1);
  }
  connect(m_unshown, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (item->data(kKindRole).toInt() != kFile) return;
    if (m_byteFolder.empty()) {
      selectFile(item->text());
    } else if (m_nameEdit) {
      m_nameEdit->setText(item->text());
    }
  });
  connect(m_unshown, &QListWidget::itemActivated, this, &CPathFileDialog::OnUnshownActivated);
  // Qt greys Open for a name it cannot find; connected after Qt's own check, this one finds the bytes.
  if (m_nameEdit) connect(m_nameEdit, &QLineEdit::textChanged, this, &CPathFileDialog::EnableAcceptForEscapedNames);
  connect(this, &QFileDialog::directoryEntered, this, &CPathFileDialog::ListUnshownNames);
  connect(this, &QFileDialog::filterSelected, this, &CPathFileDialog::ListUnshownNames);
  ListUnshownNames();
}

void CPathFileDialog::SetFolder(const std::string& folder) {
  std::error_code ec;
  if (!platform::IsValidUtf8(folder) && fs::is_directory(folder, ec)) {
    EnterFolder(fs::absolute(folder, ec).string());
    return;
  }
  ShowByteFolder(false);
  setDirectory(ShownPath(folder));
  ListUnshownNames();
}

void CPathFileDialog::SelectPath(const std::string& path) {
  std::error_code ec;
  fs::path file = fs::absolute(path, ec);
  if (ec) file = path;
  if (fs::is_directory(file.parent_path(), ec)) EnterFolder(file.parent_path().string());
  if (m_byteFolder.empty()) {
    selectFile(ShownPath(file.filename()));
  } else if (m_nameEdit) {
    m_nameEdit->setText(ShownPath(file.filename()));
  }
  ListUnshownNames();
}

std::string CPathFileDialog::Folder() const {
  return m_byteFolder.empty() ? PathFromShown(directory().absolutePath()) : m_byteFolder;
}

QStringList CPathFileDialog::UnshownNames() const {
  QStringList names;
  for (int i = 0; i < m_unshown->count(); ++i) names << m_unshown->item(i)->text();
  return names;
}

void CPathFileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  ListUnshownNames();
  EnableAcceptForEscapedNames();
}

bool CPathFileDialog::eventFilter(QObject* watched, QEvent* event) {
  // Enter on an entry of the list is that entry's: no shortcut takes it first, and left to go on it
  // would also press the dialog's default button with whatever the name box holds.
  const bool press = event->type() == QEvent::KeyPress;
  if (watched == m_unshown && (press || event->type() == QEvent::ShortcutOverride)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_unshown->currentItem()) {
      event->accept();
      if (press) OnUnshownActivated(m_unshown->currentItem());
      return true;
    }
  }
  return QFileDialog::eventFilter(watched, event);
}

void CPathFileDialog::OnUnshownActivated(QListWidgetItem* item) {
  const std::string name = item->data(Qt::UserRole).toByteArray().toStdString();
  switch (item->data(kKindRole).toInt()) {
    case kParent: EnterFolder(fs::path(Folder()).parent_path().string()); break;
    case kFolder: {
      // Open starts afresh in the new folder; Save keeps the name it proposes.
      if (m_nameEdit && acceptMode() == AcceptOpen) m_nameEdit->clear();
      EnterFolder((fs::path(Folder()) / name).string());
      break;
    }
    default:
      if (m_byteFolder.empty()) {
        selectFile(item->text());
      } else if (m_nameEdit) {
        m_nameEdit->setText(item->text());
      }
      accept();
  }
}

void CPathFileDialog::EnterFolder(const std::string& folder) {
  const std::string clean = Clean(folder);
  if (platform::IsValidUtf8(clean)) {
    ShowByteFolder(false);
    setDirectory(QString::fromStdString(clean));
    ListUnshownNames();
    EnableAcceptForEscapedNames();
    return;
  }
  // Qt stands in the nearest folder it can spell; the list below shows this one.
  fs::path spelled = clean;
  while (!platform::IsValidUtf8(spelled.string())) spelled = spelled.parent_path();
  setDirectory(QString::fromStdString(spelled.string()));
  m_byteFolder = clean;
  ShowByteFolder(true);
  ListUnshownNames();
  EnableAcceptForEscapedNames();
}

void CPathFileDialog::ShowByteFolder(bool on) {
  if (on && m_putAside.empty()) {
    // Qt's list and its way about would show and move from the folder Qt stands in, not this one.
    for (const char* name : kQtFolderWidgets) {
      if (auto* widget = findChild<QWidget*>(name)) {
        m_putAside.emplace_back(widget, !widget->isHidden());
        widget->hide();
      }
    }
    m_unshown->setMaximumHeight(QWIDGETSIZE_MAX);
  } else if (!on) {
    m_byteFolder.clear();
    for (const auto& [widget, shown] : m_putAside) widget->setVisible(shown);
    m_putAside.clear();
    m_unshown->setMaximumHeight(m_unshown->fontMetrics().height() * 5);
  }
  m_unshownLabel->setText(m_byteFolder.empty() ? QString("Names this system cannot show (bytes escaped):")
                                               : "In " + ShownPath(m_byteFolder) + "/ (bytes escaped):");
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

  // In a folder Qt shows, only the names it leaves out; in one it cannot spell, every name.
  const bool all = !m_byteFolder.empty();
  struct Entry {
    QString shown;
    std::string name;
    EntryKind kind;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(Folder(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if ((!all && platform::IsValidUtf8(name)) || name.front() == '.') continue;
    std::error_code typeError;
    const QString shown = QString::fromStdString(platform::EscapeInvalidUtf8(name));
    if (it->is_directory(typeError)) {
      entries.push_back({shown + '/', name, kFolder});
      continue;
    }
    if (!it->is_regular_file(typeError)) continue;
    const bool matches = matchers.empty() || std::any_of(matchers.begin(), matchers.end(),
                                                         [&](const auto& m) { return m.match(shown).hasMatch(); });
    if (matches) entries.push_back({shown, name, kFile});
  }
  // Folders first, as Qt lists them.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.kind != b.kind) return a.kind == kFolder;
    return a.shown.compare(b.shown, Qt::CaseInsensitive) < 0;
  });
  if (all) entries.insert(entries.begin(), {"..", "..", kParent});
  m_unshown->clear();
  for (const Entry& entry : entries) {
    auto* item = new QListWidgetItem(entry.shown, m_unshown);
    item->setData(Qt::UserRole, QByteArray::fromStdString(entry.name));
    item->setData(kKindRole, entry.kind);
  }
  m_unshownLabel->setVisible(!entries.empty());
  m_unshown->setVisible(!entries.empty());
}

std::vector<std::string> CPathFileDialog::TypedPaths() const {
  const QString text = m_nameEdit ? m_nameEdit->text() : QString();
  // Several names are written as Qt writes them: "a.wav" "b.wav".
  QStringList names;
  if (!text.contains('"')) {
    if (!text.isEmpty()) names << text;
  } else {
    const QStringList tokens = text.split('"');
    for (int i = 1; i < tokens.size(); i += 2)
      if (!tokens[i].isEmpty()) names << tokens[i];
  }
  std::vector<std::string> paths;
  std::error_code ec;
  for (const QString& name : names) {
    fs::path path;
    if (fs::path(name.toStdString()).is_absolute()) {
      path = PathFromShown(name);
    } else {
      // A name that is there as typed is taken as typed; otherwise as the bytes it escapes.
      const fs::path folder = Folder();
      const fs::path asTyped = folder / name.toStdString();
      path = fs::symlink_status(asTyped, ec).type() > fs::file_type::not_found
                 ? asTyped
                 : folder / platform::UnescapeInvalidUtf8(name.toStdString());
    }
    std::string clean = Clean(path);
    if (!defaultSuffix().isEmpty() && !fs::is_directory(clean, ec) &&
        fs::path(clean).filename().string().find('.') == std::string::npos)
      clean += "." + defaultSuffix().toStdString();
    paths.push_back(std::move(clean));
  }
  return paths;
}

void CPathFileDialog::EnableAcceptForEscapedNames() {
  auto* buttons = findChild<QDialogButtonBox*>("buttonBox");
  QPushButton* button =
      buttons ? buttons->button(acceptMode() == AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save) : nullptr;
  if (!button) return;
  std::error_code ec;
  if (!m_byteFolder.empty()) {
    // Qt judged the name in the folder it stands in: the name is judged here in this one.
    const std::vector<std::string> paths = TypedPaths();
    bool fits = !paths.empty();
    for (const std::string& path : paths)
      fits = fits &&
             (acceptMode() == AcceptOpen ? fs::exists(path, ec) : fs::is_directory(fs::path(path).parent_path(), ec));
    button->setEnabled(fits);
    return;
  }
  if (button->isEnabled()) return;
  const QStringList files = selectedFiles();
  for (const QString& file : files) {
    const std::string path = PathFromShown(file);
    if (path == file.toStdString() || !fs::exists(path, ec)) return;
  }
  button->setEnabled(!files.isEmpty());
}

bool CPathFileDialog::ConfirmChosen(const std::vector<std::string>& paths) {
  std::error_code ec;
  for (const std::string& path : paths) {
    const bool exists = fs::exists(path, ec);
    const std::string shown = platform::EscapeInvalidUtf8(fs::path(path).filename().string());
    if (acceptMode() == AcceptOpen && !exists && fileMode() != AnyFile) {
      platform::MessageBox(shown + "\nFile not found.\nPlease verify the correct file name was given.",
                           windowTitle().toStdString(), platform::MB_OK | platform::MB_ICONWARNING);
      return false;
    }
    if (acceptMode() == AcceptSave && !fs::is_directory(fs::path(path).parent_path(), ec)) {
      platform::MessageBox(
          platform::EscapeInvalidUtf8(fs::path(path).parent_path().string()) + "\nThis folder is not there.",
          windowTitle().toStdString(), platform::MB_OK | platform::MB_ICONWARNING);
      return false;
    }
    if (acceptMode() == AcceptSave && exists && !testOption(DontConfirmOverwrite)) {
      const std::string question = shown + " already exists.\nDo you want to replace it?";
      if (platform::MessageBox(question, windowTitle().toStdString(),
                               platform::MB_YESNO | platform::MB_ICONEXCLAMATION | platform::MB_DEFBUTTON2) !=
          platform::IDYES)
        return false;
    }
  }
  return true;
}

void CPathFileDialog::accept() {
  m_chosen.clear();
  std::error_code ec;
  // A folder named is entered, as Qt enters one it can spell.
  if (const std::vector<std::string> typed = TypedPaths();
      typed.size() == 1 && fileMode() != Directory && fs::is_directory(typed.front(), ec) &&
      (!m_byteFolder.empty() || !platform::IsValidUtf8(typed.front()))) {
    if (m_nameEdit) m_nameEdit->clear();
    EnterFolder(typed.front());
    return;
  }
  std::vector<std::string> paths;
  bool escaped = !m_byteFolder.empty();
  if (escaped) {
    paths = TypedPaths();
  } else {
    for (const QString& file : selectedFiles()) {
      std::string path = PathFromShown(file);
      escaped = escaped || path != file.toStdString();
      paths.push_back(std::move(path));
    }
  }
  // "All files (*.*)" puts ".*" on a proposed name: a name with a wildcard is a pattern, and a save
  // under it would leave a file named with the "*" the user never typed.
  if (acceptMode() == AcceptSave)
    for (const std::string& path : paths)
      if (const std::string name = fs::path(path).filename().string(); name.find_first_of("*?") != std::string::npos) {
        platform::MessageBox(platform::EscapeInvalidUtf8(name) +
                                 "\nThis is a pattern, not a file name (\"*\" and \"?\" stand for any characters).\n"
                                 "Please type the name to save the file as.",
                             windowTitle().toStdString(), platform::MB_OK | platform::MB_ICONWARNING);
        return;
      }
  // Qt checks a name by its text, which cannot spell these bytes: the check is made on the bytes.
  if (!escaped) {
    m_chosen = std::move(paths);
    QFileDialog::accept();
    return;
  }
  if (paths.empty() || !ConfirmChosen(paths)) return;
  m_chosen = std::move(paths);
  QDialog::accept();
}

}  // namespace ui
