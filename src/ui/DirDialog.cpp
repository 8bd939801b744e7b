/*
 * Runs a folder chooser: a list of the current folder's entries above a path box that completes
 * folder names as they are typed. m_current is the folder listed, kept without a trailing slash
 * except for the root, while m_strPath is the result and ends in one once a folder has been
 * entered. After construction a change of folder goes through Navigate, which refills the list and
 * rewrites the box. Typed text passes TypedPath, which turns escapes back into file name bytes,
 * and CheckTypedFolder must accept it before the dialog closes with OK.
 */
#include "ui/DirDialog.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "resources/ResourceIds.h"
#include "ui/PathFileDialog.h"
#include "ui/QtPlatform.h"

namespace ui {
namespace fs = std::filesystem;
namespace {

// Counts the entries read, not those that match, so that a huge folder cannot hold up the dialog
// for long. Entries past the limit are neither listed nor completed.
constexpr size_t kMaxListedEntries = 100000;
// A listed entry's name as the file system's bytes (its text shows bytes that are not UTF-8 escaped).
constexpr int kNameRole = Qt::UserRole + 1;

// An empty string becomes "/", "/a" becomes "/a/", and a path that already ends in a slash stays
// as it is.
std::string WithSeparator(std::string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

// "~" alone or at the start of a path ("~/Music") stands for the home folder, as in a shell.
std::string ExpandHome(const std::string& typed) {
  // substr(1) drops only the tilde, so with the home folder /home/u "~/Music" gives
  // "/home/u/Music". "~name" is not expanded and counts as a relative path.
  if (typed == "~" || typed.rfind("~/", 0) == 0) return QDir::homePath().toStdString() + typed.substr(1);
  return typed;
}

// An absolute path replaces the current folder, a relative one is appended to it. The result is
// not normalised: "../b" in "/x/a" gives "/x/a/../b".
fs::path Resolve(const std::string& typed, const std::string& current) {
  fs::path p(ExpandHome(typed));
  if (p.is_relative()) p = fs::path(current.empty() ? "." : current) / p;
  return p;
}

void Message(const std::string& text) { platform::AfxMessageBox(text, platform::MB_OK | platform::MB_ICONEXCLAMATION); }

// A folder as the user sees it in a message: the bytes that are not UTF-8 escaped.
std::string Shown(const std::string& path) { return platform::EscapeInvalidUtf8(path); }

}  // namespace

// Tells the user itself why a folder is refused, so callers need only stay open on Stay.
// `resolved` may be null; it is written only on Accept, and then ends in a slash.
FolderCheck CheckTypedFolder(const std::string& typed, const std::string& current, std::string* resolved,
                             bool fromEnterKey) {
  const std::string& t = typed;
  // An empty box means the folder already shown, so neither case needs a look at the disk.
  if (t.empty() || t == "/") {
    if (resolved) *resolved = WithSeparator(t.empty() ? current : t);
    return FolderCheck::Accept;
  }
  // Must come before the trimming below, which would cut "//" down to "/" and accept it as the
  // root.
  if (t == "//") {
    Message(Shown(t) + "\nThis is not a valid folder.");
    return FolderCheck::Stay;
  }
  // "/a/b//" becomes "/a/b", and a lone "/" is kept. With its slash left on, "notes.txt/" would
  // count as missing rather than as a file, and the user would be asked to create it.
  std::string trimmed = t;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const fs::path p = Resolve(trimmed, current);
  std::error_code ec;
  // The error_code form does not throw when the path is missing. Links are followed, so a link to
  // a folder counts as a folder.
  const fs::file_status st = fs::status(p, ec);
  if (fs::is_directory(st)) {
    if (resolved) *resolved = WithSeparator(p.lexically_normal().string());
    return FolderCheck::Accept;
  }
  if (fs::exists(st)) {
    Message(Shown(t) + "\nThis is a file not a directory.");
    return FolderCheck::Stay;
  }
  const int answer = platform::AfxMessageBox(Shown(t) + "\nThis folder does not exist.\n\nDo you want to create it?",
                                             platform::MB_YESNO | platform::MB_ICONQUESTION);
  if (answer != platform::IDYES) return FolderCheck::Stay;
  // Creates missing parent folders too, so "a/b/c" works where only "a" exists.
  fs::create_directories(p, ec);
  if (ec || !fs::is_directory(p)) {
    // Only a read-only file system has its own message; any other failure is reported as a lack of
    // permission, in a wording that depends on whether Enter or Open led here.
    if (ec == std::errc::read_only_file_system)
      Message("You cannot create this folder.\nThe medium may be write-protected.");
    else if (fromEnterKey)
      Message("You do not have permission or\notherwise cannot create this folder.");
    else
      Message("You do not have permission\nto create this folder.");
    return FolderCheck::Stay;
  }
  if (resolved) *resolved = WithSeparator(p.lexically_normal().string());
  return FolderCheck::Accept;
}

// Splits the text at its last slash and looks in the folder before it for folders that begin with
// the rest, ignoring ASCII case. Only a single match completes; with none, several or an
// unreadable folder the result comes back unfilled.
FolderCompletion CompleteFolderName(const std::string& typed, const std::string& current) {
  FolderCompletion out;
  if (typed.empty() || typed == "/" || typed == "//") return out;
  const size_t slash = typed.rfind('/');
  // Keeps its slash, so that place + match joins up again. A bare name has an empty place and is
  // looked up in the current folder.
  const std::string place = slash == std::string::npos ? std::string() : typed.substr(0, slash + 1);
  const std::string partial = slash == std::string::npos ? typed : typed.substr(slash + 1);
  if (partial.empty()) return out;
  const fs::path folder = Resolve(place.empty() ? "." : place, current);
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return out;
  std::string match;
  int matches = 0;
  size_t seen = 0;
  const std::string lowerPartial = platform::ToLowerAscii(partial);
  for (; it != fs::directory_iterator() && seen < kMaxListedEntries; it.increment(ec), ++seen) {
    if (ec) break;
    // A separate error code keeps one unreadable entry from ending the whole search: that entry is
    // just skipped.
    std::error_code dirEc;
    if (!it->is_directory(dirEc)) continue;
    const std::string name = it->path().filename().string();
    if (name.size() < partial.size() || platform::ToLowerAscii(name.substr(0, partial.size())) != lowerPartial)
      continue;
    // With "Recordings" and "Reports" present, "re" is ambiguous, and the search can stop at the
    // second one.
    if (++matches > 1) return out;
    match = name;
  }
  if (matches != 1 || match.size() == partial.size()) return out;
  // Folder names are case-sensitive here: the completion spells the folder exactly as it is, the
  // typed letters included, so that the text names a folder that exists (typing "rec" must not
  // lead to creating a second folder "recordings" beside "Recordings").
  out.completed = true;
  // "/m/rec" with the folder "Recordings" gives "/m/Recordings", start 6 and length 10 - 3 = 7.
  // The selection covers just the added letters, so the next key typed replaces them. Both numbers
  // count bytes, not characters.
  out.text = place + match;
  out.selectionStart = static_cast<int>(typed.size());
  out.selectionLength = static_cast<int>(match.size() - partial.size());
  return out;
}

namespace {
constexpr unsigned kFolderLabelId = 1090;
constexpr unsigned kListId = 1121;
constexpr unsigned kTypeComboId = 1136;
constexpr unsigned kUpButtonId = 1001;
}  // namespace

CDirDialog::CDirDialog(const std::string& initialFolder, const std::string& filter, QWidget* owner)
    : CDialog(0, owner ? owner : GetMainWindow()), m_strPath(initialFolder) {
  setWindowTitle("Select Folder");
  // No listed name matches the pattern ".", so the first choice leaves only folders in the list.
  const std::string filters = "Show Folders Only|.|" + (filter.empty() ? std::string("All Files (*.*)|*.*||") : filter);
  const std::vector<std::string> parts = platform::Split(filters, '|');
  // Labels and pattern lists alternate. The loop ends at an empty label, such as the closing "||"
  // leaves, and ignores a label without patterns after it. "*.wav;*.mp3" becomes two patterns.
  for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2)
    m_filters.emplace_back(parts[i], QString::fromStdString(parts[i + 1]).split(';', Qt::SkipEmptyParts));

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(AddStatic(IDC_STATIC, "Look in:"));
  m_place = AddStatic(IDC_STATIC, "");
  m_place->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  top->addWidget(m_place, 1);
  QPushButton* up = AddButton(kUpButtonId, "Up");
  up->setAutoDefault(false);
  top->addWidget(up);
  layout->addLayout(top);
  m_list = AddListBox(kListId);
  m_list->setMinimumSize(420, 240);
  layout->addWidget(m_list, 1);
  auto* grid = new QGridLayout;
  grid->addWidget(AddStatic(kFolderLabelId, "Folder:"), 0, 0);
  m_pathBox = AddEdit(IDC_DIRDLG_PATH);
  grid->addWidget(m_pathBox, 0, 1);
  grid->addWidget(AddButton(IDC_DIRDLG_OPEN, "Open"), 0, 2);
  grid->addWidget(AddStatic(IDC_STATIC, "Files of type:"), 1, 0);
  QComboBox* types = AddComboBox(kTypeComboId);
  for (const auto& f : m_filters) types->addItem(QString::fromStdString(f.first));
  grid->addWidget(types, 1, 1);
  grid->addWidget(AddButton(IDCANCEL_BUTTON, "Cancel"), 1, 2);
  layout->addLayout(grid);
  SetDefID(IDC_DIRDLG_OPEN);

  m_pathBox->installEventFilter(this);
  m_list->installEventFilter(this);
  // textEdited reports only the user's edits, not setText, so the completion can write to the box
  // without calling OnPathEdited again.
  connect(m_pathBox, &QLineEdit::textEdited, this, &CDirDialog::OnPathEdited);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { OpenListedFolder(item); });
  // Connected after the items are added: the first item changes the current index, which would
  // otherwise call Refill before m_current is set.
  connect(types, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { Refill(); });

  std::error_code ec;
  fs::path start = initialFolder.empty() ? fs::current_path(ec) : fs::path(initialFolder);
  // A start folder that is missing or is no folder gives way to the process's working folder, so
  // the list has something to show.
  if (!fs::is_directory(start, ec)) start = fs::current_path(ec);
  m_current = start.lexically_normal().string();
  if (m_current.size() > 1 && m_current.back() == '/') m_current.pop_back();
}

QStringList CDirDialog::FilterNames() const {
  QStringList names;
  for (const auto& f : m_filters) names << QString::fromStdString(f.first);
  return names;
}

// The box starts with the path the caller gave, which can differ from the folder listed when that
// path is empty or does not exist.
bool CDirDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  Refill();
  m_pathBox->setText(ShownPath(m_strPath));
  m_pathBox->setCursorPosition(static_cast<int>(m_pathBox->text().size()));
  CenterWindow();
  return true;
}

// Rebuilds the list from m_current and the chosen file type, folders first. It leaves the path box
// and m_strPath alone; a folder that cannot be read gives an empty list.
void CDirDialog::Refill() {
  m_place->setText(ShownPath(m_current));
  m_list->clear();
  std::vector<std::string> folders;
  std::vector<std::string> files;
  const int type = GetDlgItemAs<QComboBox>(kTypeComboId)->currentIndex();
  const QStringList patterns =
      type >= 0 && type < static_cast<int>(m_filters.size()) ? m_filters[type].second : QStringList();
  std::error_code ec;
  fs::directory_iterator it(m_current, fs::directory_options::skip_permission_denied, ec);
  size_t seen = 0;
  for (; !ec && it != fs::directory_iterator() && seen < kMaxListedEntries; it.increment(ec), ++seen) {
    const std::string name = it->path().filename().string();
    // Names with a leading dot are hidden here but not in CompleteFolderName, so such a folder can
    // still be reached by typing.
    if (!name.empty() && name[0] == '.') continue;
    std::error_code dirEc;
    if (it->is_directory(dirEc)) {
      folders.push_back(name);
    } else {
      const QString qname = ShownPath(name);
      for (const QString& pattern : patterns) {
        // Taken literally, "*.*" would demand a dot and leave out a file such as "Makefile".
        const QString glob = pattern == "*.*" ? QStringLiteral("*") : pattern;
        if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(glob),
                               QRegularExpression::CaseInsensitiveOption)
                .match(qname)
                .hasMatch()) {
          files.push_back(name);
          break;
        }
      }
    }
  }
  auto byName = [](const std::string& a, const std::string& b) {
    return platform::ToLowerAscii(a) < platform::ToLowerAscii(b);
  };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
  for (const auto& f : folders) {
    auto* item = new QListWidgetItem(folderIcon, ShownPath(f), m_list);
    // OpenListedFolder reads both values: the flag tells folders from files, and the raw bytes
    // name the folder even where the shown text is escaped.
    item->setData(Qt::UserRole, true);
    item->setData(kNameRole, QByteArray::fromStdString(f));
  }
  for (const auto& f : files) {
    auto* item = new QListWidgetItem(fileIcon, ShownPath(f), m_list);
    item->setData(Qt::UserRole, false);
    item->setFlags(Qt::ItemIsEnabled);  // files are shown, never chosen
  }
}

// Does nothing if the folder is not there, so m_current keeps its last good value. Otherwise
// OnFolderChange overwrites the box, and callers that want to keep the typed text must put it back
// afterwards.
void CDirDialog::Navigate(const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::path(folder).lexically_normal();
  if (!fs::is_directory(p, ec)) return;
  std::string s = p.string();
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  m_current = s;
  Refill();
  OnFolderChange();
}

void CDirDialog::OnFolderChange() {
  m_strPath = WithSeparator(m_current);
  m_pathBox->setText(ShownPath(m_strPath));
  m_pathBox->setCursorPosition(static_cast<int>(m_pathBox->text().size()));
  m_pathBox->setFocus();
}

// Lets the list follow the typing. The text and selection are read first because Navigate replaces
// both: "~/Music/" stays as typed although m_strPath now holds the full path.
void CDirDialog::MoveTo(const std::string& folder) {
  const QString text = m_pathBox->text();
  const int start = m_pathBox->selectionStart();
  const int length = static_cast<int>(m_pathBox->selectedText().size());
  Navigate(folder);
  // The box keeps what the user typed; the caret goes to its end when it differs from the folder.
  m_pathBox->setText(text);
  if (start >= 0 && text == ShownPath(m_strPath))
    m_pathBox->setSelection(start, length);
  else
    m_pathBox->setCursorPosition(static_cast<int>(text.size()));
}

// The only way to close with OK: a refused folder leaves the dialog open with the focus back in
// the box.
void CDirDialog::OnOpen() {
  std::string folder;
  if (CheckTypedFolder(TypedPath(), m_current, &folder) != FolderCheck::Accept) {
    m_pathBox->setFocus();
    return;
  }
  Navigate(folder);
  m_strPath = WithSeparator(m_current);
  EndDialog(platform::IDOK);
}

// Takes the same route as the Open button, so that an OK cannot skip the folder check.
void CDirDialog::OnOK() { OnOpen(); }

bool CDirDialog::OnCommand(unsigned id, unsigned code) {
  if (code == BN_CLICKED && id == IDC_DIRDLG_OPEN) {
    OnOpen();
    return true;
  }
  if (code == BN_CLICKED && id == kUpButtonId) {
    // Relies on m_current having no trailing slash, as the parent of "/a/b/" would be "/a/b". The
    // root is its own parent, so Up stays there.
    Navigate(fs::path(m_current).parent_path().string());
    return true;
  }
  return CDialog::OnCommand(id, code);
}

std::string CDirDialog::TypedPath() const {
  // The box shows a name that is not UTF-8 escaped ("case\xFF"): a text that names something, here
  // or from the folder shown, stands for itself; otherwise the bytes behind its escapes, when they
  // name something or their folder exists (a folder to create).
  const std::string typed = m_pathBox->text().toStdString();
  const std::string bytes = platform::UnescapeInvalidUtf8(typed);
  if (bytes == typed) return typed;
  std::error_code ec;
  // Looks at a link itself rather than its target, so a dangling link still counts as a name that
  // exists.
  const auto names = [&](const fs::path& path) {
    const fs::file_type type = fs::symlink_status(path, ec).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
  };
  if (names(Resolve(typed, m_current))) return typed;
  const fs::path asBytes = Resolve(bytes, m_current);
  if (names(asBytes) || fs::is_directory(asBytes.parent_path(), ec)) return bytes;
  return typed;
}

void CDirDialog::OnPathEdited(const QString& qtext) {
  const std::string text = TypedPath();
  // These are the first keys of an absolute path; without this the list would jump to the root at
  // once.
  if (text == "/" || text == "//") return;
  std::error_code ec;
  // A closing slash ends a folder name: the list moves there if the folder exists. Otherwise
  // nothing is said, as the user may still be typing.
  if (!text.empty() && text.back() == '/') {
    const fs::path p = Resolve(text, m_current);
    if (fs::is_directory(p, ec)) MoveTo(p.string());
    return;
  }
  // Completing after Backspace would put back the letters just deleted, and completing with the
  // caret inside the text would disturb an edit there.
  if (m_lastKeyWasBackspace || m_pathBox->cursorPosition() != static_cast<int>(qtext.size())) return;
  const FolderCompletion c = CompleteFolderName(text, m_current);
  if (!c.completed) return;
  // The selection counts the box's characters, which differ from the bytes once a name is escaped.
  const QString completed = ShownPath(c.text);
  // Measures the typed part in its shown form: "/Mé" is 4 bytes but 3 characters, so the selection
  // must start at 3.
  const auto start = static_cast<int>(ShownPath(c.text.substr(0, static_cast<size_t>(c.selectionStart))).size());
  m_pathBox->setText(completed);
  m_pathBox->setSelection(start, static_cast<int>(completed.size()) - start);
}

// Returns whether the item is a folder, which tells eventFilter if Enter has been used up; a file
// gives false.
bool CDirDialog::OpenListedFolder(QListWidgetItem* item) {
  if (!item || !item->data(Qt::UserRole).toBool()) return false;
  Navigate((fs::path(m_current) / item->data(kNameRole).toByteArray().toStdString()).string());
  return true;
}

bool CDirDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list && event->type() == QEvent::KeyPress) {
    // Enter on a selected folder opens it, as a double click does; elsewhere Enter means Open.
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The current item can be unselected, so the selection is checked as well before Enter opens
    // it.
    QListWidgetItem* item = m_list->currentItem();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && item && item->isSelected() && OpenListedFolder(item))
      return true;
  }
  if (watched == m_pathBox && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The filter sees the key before the box does, so the flag is already right when the edit
    // reaches OnPathEdited.
    m_lastKeyWasBackspace = key->key() == Qt::Key_Backspace;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter moves the dialog to the typed folder and keeps it open; Enter on the folder it
      // already shows chooses that folder, as Open does.
      const std::string typed = TypedPath();
      std::error_code ec;
      // Compares the folders themselves, not their spelling, so "~" or a link matches too, and a
      // missing folder gives false. An empty text is kept out because Resolve would turn it into
      // the current folder and close the dialog.
      if (!typed.empty() && fs::equivalent(Resolve(typed, m_current), fs::path(m_current), ec)) {
        OnOpen();
        return true;
      }
      std::string folder;
      if (CheckTypedFolder(typed, m_current, &folder, true) == FolderCheck::Accept) {
        Navigate(folder);
        m_pathBox->setText(ShownPath(WithSeparator(typed.empty() ? folder : typed)));
        m_pathBox->setCursorPosition(static_cast<int>(m_pathBox->text().size()));
      }
      // Swallows Enter after a refusal too; passed on, it could still set off the dialog's default
      // button.
      return true;
    }
  }
  return CDialog::eventFilter(watched, event);
}

}  // namespace ui
