#pragma once
// The "Manage Presets" dialog (template 564): every installed preset of every filter in one tree,
// the presets of an open preset archive in the other, and copying between them by buttons or by
// dragging. The archive is opened and closed around every operation (CPresetArchive); only its path
// and whether one is open last from one operation to the next. "Yes to All" and "No To All" given
// in this dialog last until it closes.
#include <QIcon>
#include <QPointer>

#include <filesystem>
#include <string>

#include "filters/framework/PresetArchive.h"
#include "ui/FancyDialog.h"

class QTreeWidget;
class QTreeWidgetItem;

class CManagePresets : public ui::CFancyDialog {
  Q_OBJECT
 public:
  CManagePresets();

  // Item data of the two kinds of tree item.
  static constexpr int kPresetItem = 100;
  static constexpr int kFolderItem = 200;

  QTreeWidget* InstalledTree() const { return m_pInstalled; }
  QTreeWidget* ArchiveTree() const { return m_pArchive; }
  bool IsArchiveOpen() const { return m_bArchiveOpen; }
  const std::string& ArchivePath() const { return m_strArchivePath; }
  QTreeWidget* FocusedTree() const { return m_pFocusTree; }

  // Opens the archive and lists it; `quiet` keeps failures silent (the archive of the last session).
  bool OpenArchive(const std::string& path, bool quiet);

 protected:
  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class CopyResult { Copied, Skipped, Cancelled, NotAnItem };

  void OnOpenArchive();
  void OnCloseArchive();
  void ExportPresetArchive();
  void OnCopy();
  void OnCopyAll();
  void DeleteSelected();
  void UpdateButtons();
  void FocusTree(QTreeWidget* tree);
  void FillInstalledTree();
  CopyResult CopyTreeItem(QTreeWidget* target, QTreeWidget* source, QTreeWidgetItem* item);
  CopyResult RenameOrOverwritePreset(QTreeWidgetItem* targetFolder, QTreeWidget* source, QTreeWidgetItem* item,
                                     QTreeWidget* target, bool confirm);
  void Drop(QTreeWidget* source, QTreeWidgetItem* item, const QPoint& globalPos);
  void ShowArchivePath();
  void ReportArchiveError(ArchiveResult result, const std::string& name = {});

  QTreeWidgetItem* FindOrAddFolder(QTreeWidget* tree, const QString& folder, bool* created = nullptr);
  QTreeWidgetItem* AddPresetItem(QTreeWidgetItem* folder, const QString& name);
  QTreeWidget* OtherTree(QTreeWidget* tree) const;

  QTreeWidget* m_pInstalled = nullptr;
  QTreeWidget* m_pArchive = nullptr;
  QIcon m_presetIcon;
  QIcon m_folderIcon;
  std::string m_strArchivePath;
  // Dragging: the item pressed and the tree it lies in; the drag begins once the mouse moves.
  bool m_bDragging = false;
  QTreeWidgetItem* m_pDragItem = nullptr;
  QTreeWidget* m_pDragTree = nullptr;
  QPoint m_dragStart;
  QTreeWidget* m_pFocusTree = nullptr;
  bool m_bArchiveOpen = false;
  bool m_bYesToAll = false;
  bool m_bNoToAll = false;
};
