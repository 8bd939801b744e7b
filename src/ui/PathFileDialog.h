#pragma once
// File names are bytes: Qt turns them into text through UTF-8, and its file dialog leaves out every
// name that is not UTF-8 (an evidence drive holds such names). The program shows a path as text
// with each byte that is not UTF-8 escaped ("a\xFF.wav") and takes such a text back as the bytes.
#include <QFileDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;

namespace ui {

// A path as a widget shows it; the bytes that are not UTF-8 escaped.
QString ShownPath(const std::string& path);
// The path behind a shown or typed text (platform::PathFromShownText).
std::string PathFromShown(const QString& text);

// The program's own file dialog over a folder of byte names: below Qt's file list it lists the
// names of the folder that Qt cannot show, escaped; one clicked goes into the name box, and a name
// typed or picked escaped is taken as the file's bytes.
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
  // The escaped names the list below Qt's shows (the names Qt leaves out).
  QStringList UnshownNames() const;
  QListWidget* UnshownList() const { return m_unshown; }

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ListUnshownNames();
  void EnableAcceptForEscapedNames();

  QLabel* m_unshownLabel = nullptr;
  QListWidget* m_unshown = nullptr;
  std::vector<std::string> m_chosen;
};

}  // namespace ui
