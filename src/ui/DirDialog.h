#pragma once
// The folder picker: a file dialog turned into a folder chooser. The path box completes folder
// names as the user types; "Open" checks the typed folder, offers to create a missing one and ends
// the dialog in it. The checks and the completion are plain functions, tested without a display.
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

#include "ui/Dialog.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace ui {

// What a typed folder comes to.
enum class FolderCheck { Accept, Stay };

// Checks the path box's text `typed` (relative names are taken from `current`; a leading "~" is the
// home folder). Shows the
// messages and the create question through platform::MessageBox; creates the folder on Yes.
// On Accept, `resolved` is the folder to end in. `fromEnterKey` selects the path box's wording of
// the last creation failure.
FolderCheck CheckTypedFolder(const std::string& typed, const std::string& current, std::string* resolved,
                             bool fromEnterKey = false);

// Completion of a typed folder name: when exactly one folder of that place begins with the last
// part of `typed` (letter case aside), the text becomes that folder's name as it is spelled and the
// added part is selected.
struct FolderCompletion {
  bool completed = false;
  std::string text;
  int selectionStart = 0;
  int selectionLength = 0;
};
FolderCompletion CompleteFolderName(const std::string& typed, const std::string& current);

// The picker itself: a folder list of the current place (files of the chosen type shown but not
// chosen), the path box (control 999) and "Open" (control 1000, the default button).
class CDirDialog : public CDialog {
  Q_OBJECT
 public:
  CDirDialog(const std::string& initialFolder, const std::string& filter = {}, QWidget* owner = nullptr);

  // The chosen folder, ending in a separator.
  std::string GetPath() const { return m_strPath; }
  // The folder the dialog shows.
  std::string CurrentFolder() const { return m_current; }
  QLineEdit* PathBox() const { return m_pathBox; }
  QStringList FilterNames() const;
  // Shows another folder (what a double click on a folder does).
  void Navigate(const std::string& folder);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(unsigned id, unsigned code) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnOpen();
  void OnFolderChange();
  void OnPathEdited(const QString& text);
  // The path box's text as the folder's bytes (a name that is not UTF-8 is shown escaped).
  std::string TypedPath() const;
  // Shows the listed folder `item`; false when it is not a folder.
  bool OpenListedFolder(QListWidgetItem* item);
  void MoveTo(const std::string& folder);
  void Refill();

  std::string m_strPath;
  std::string m_current;
  std::vector<std::pair<std::string, QStringList>> m_filters;  // name, patterns
  QLineEdit* m_pathBox = nullptr;
  QLabel* m_place = nullptr;
  QListWidget* m_list = nullptr;
  bool m_lastKeyWasBackspace = false;
};

}  // namespace ui
