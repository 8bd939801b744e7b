#pragma once
// File names are bytes: Qt turns them into text through UTF-8, and its file dialog leaves out every
// name that is not UTF-8 (an evidence drive holds such names). The program shows a path as text
// with each byte that is not UTF-8 escaped ("a\xFF.wav") and takes such a text back as the bytes.
#include <QFileDialog>

#include <string>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMimeData;

namespace ui {

// A path as a widget shows it; the bytes that are not UTF-8 escaped.
QString ShownPath(const std::string& path);
// The path behind a shown or typed text (platform::PathFromShownText).
std::string PathFromShown(const QString& text);
// The local files a drag carries, as the file system's bytes: a name that is not UTF-8 comes
// percent-encoded in its URL and has no text, so QUrl::toLocalFile would spell it wrong.
std::vector<std::string> DroppedFilePaths(const QMimeData& data);

// The program's own file dialog over a folder of byte names: below Qt's file list it lists the
// names of the folder that Qt cannot show, escaped, folders with a trailing "/"; a file clicked goes
// into the name box, a folder activated is entered, and a name typed or picked escaped is taken as
// the file's bytes. Inside a folder Qt cannot spell, the dialog keeps the folder's bytes itself:
// Qt's list and its navigation step aside, and the list below holds the whole folder with "..".
class CPathFileDialog : public QFileDialog {
  Q_OBJECT
 public:
  explicit CPathFileDialog(QWidget* parent = nullptr, const QString& caption = {});

  // Starts in `folder` (bytes).
  void SetFolder(const std::string& folder);
  // Proposes `path` (bytes): its folder, and its name in the name box.
  void SelectPath(const std::string& path);
  // The files chosen, as the file system's bytes; filled when the dialog is accepted.
  const std::vector<std::string>& ChosenPaths() const { return m_chosen; }
  // The folder the dialog stands in, as bytes (one Qt cannot spell as well).
  std::string Folder() const;
  // The escaped names the list below Qt's shows (the names Qt leaves out; inside a folder Qt cannot
  // spell, every name with ".." first); folders end in "/".
  QStringList UnshownNames() const;
  QListWidget* UnshownList() const { return m_unshown; }

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Goes into `folder` (bytes): Qt's own view for a name it can spell, the list below for any other.
  void EnterFolder(const std::string& folder);
  void ShowByteFolder(bool on);
  void ListUnshownNames();
  void OnUnshownActivated(QListWidgetItem* item);
  // The paths the name box holds, resolved against the byte folder the dialog stands in.
  std::vector<std::string> TypedPaths() const;
  // Whether `paths` may be returned: Open finds them, Save asks before replacing one.
  bool ConfirmChosen(const std::vector<std::string>& paths);
  void EnableAcceptForEscapedNames();

  // Qt's name box, found before a dialog of the program's renames it as one of its controls.
  QLineEdit* m_nameEdit = nullptr;
  QLabel* m_unshownLabel = nullptr;
  QListWidget* m_unshown = nullptr;
  std::vector<std::string> m_chosen;
  // The folder the dialog stands in when Qt cannot spell its name; empty in a folder Qt shows.
  std::string m_byteFolder;
  // Qt's widgets put aside in such a folder, with whether each was shown.
  std::vector<std::pair<QWidget*, bool>> m_putAside;
};

}  // namespace ui
