#pragma once
// "Data Disc Burner": the modeless window in which the user lays out the files and folders of a
// data disc (optionally continuing a session of a multisession disc) and burns it. The layout is
// the core's DataDiscLayout, mirrored in a tree whose items carry their nodes; the burn runs on
// the burn process's thread, which reaches the window only through 0x504, 0x506 and 0x507.
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cd/BurningProcessFromTree.h"
#include "cd/DataDiscLayout.h"
#include "cd/DriveScanner.h"
#include "ui/Dialog.h"
#include "ui/FancyDialog.h"

namespace cdgui {

class ICdWindowServices;

class CBurnProgress;

// A tree in which several items of one parent can be selected at once: a Ctrl click on an item of
// another parent, or any click without Ctrl, starts a new selection.
class CNewTreeCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CNewTreeCtrl(QWidget* parent = nullptr);
  void ClearSelection() { clearSelection(); }
  QTreeWidgetItem* GetFirstSelected() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// "New Folder Name".
class CNewFolderDlg : public ui::CDialog {
  Q_OBJECT
 public:
  explicit CNewFolderDlg(QWidget* parent = nullptr);
  std::string m_strName;

 protected:
  void DoDataExchange(ui::CDataExchange* pDX) override;
};

// "Data Burner Options".
class CDataBurnOptions : public ui::CDialog {
  Q_OBJECT
 public:
  explicit CDataBurnOptions(QWidget* parent = nullptr);
  int m_nFileSystem = 1;  // 0 ISO 9660, 1 Joliet
  int m_nWriteMode = 0;   // 0 track-at-once, 1 disc-at-once
  int m_bKeepOpen = 1;
  int m_bSort = 0;
  int m_bOPC = 0;
  int m_bExclusive = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;

 private:
  void EnableKeepOpen();
};

// "Import Session": the sessions of a multisession disc, "New session" first.
class CImportSessionDlg : public ui::CDialog {
  Q_OBJECT
 public:
  CImportSessionDlg(const cd::CDDVDINFO& drive, cd::IBurnerDevice& device, QWidget* parent = nullptr);
  const cd::CImportSession& Sessions() const { return m_sessions; }
  QTreeWidget* List() const { return m_list; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  cd::CDDVDINFO m_drive;
  cd::IBurnerDevice& m_device;
  cd::CImportSession m_sessions;
  QTreeWidget* m_list = nullptr;
};

class CDataBurner : public ui::CFancyDialog {
  Q_OBJECT
 public:
  // `services` may be null (a window on its own: no library, no setup pages).
  CDataBurner(QWidget* parent, ICdWindowServices* services);
  ~CDataBurner() override;

  static CDataBurner* Instance();
  // The choices of Add Files and Add Folder (tests script them; by default the file dialogs).
  using FilesPicker = std::function<std::vector<std::string>(const std::string& initial)>;
  using FolderPicker = std::function<std::string(const std::string& initial)>;
  static FilesPicker& AddFilesPicker();
  static FolderPicker& AddFolderPicker();
  // The session dialog's choice (tests script it): the row chosen, -1 for Cancel.
  using SessionPicker = std::function<int(const cd::CImportSession& sessions)>;
  static SessionPicker& ImportSessionPicker();

  // A file or folder by path, into the folder under the caret (dropped files, library rows).
  void AddFileToTree(const std::string& path);
  bool TakesDropAt(const QPoint& globalPoint) const;

  cd::DataDiscLayout& Layout() { return m_layout; }
  CNewTreeCtrl* Tree() const { return m_tree; }
  bool IsBusy() const { return m_bBusy || (m_process && m_process->IsRunning()); }
  cd::CBurningProcessFromTree& Process() { return *m_process; }
  CBurnProgress& Progress() { return *m_progress; }

  void OnAddFiles();
  void OnAddFolder();
  void OnNewFolder();
  void OnRemove();
  void OnRemoveAll();
  void OnOptions();
  void OnEject();
  void OnBurnDisc();
  void RefreshDiscInfo();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnTimer(unsigned id) override;
  platform::LRESULT OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnDriveListReady();
  void CreateLayout();
  void AddPathToTree(const std::string& path);
  void RebuildTree(const cd::DataDiscNode* expand = nullptr, const cd::DataDiscNode* select = nullptr);
  void InsertChildren(QTreeWidgetItem* item, const cd::DataDiscNode& node, const cd::DataDiscNode* expand,
                      const cd::DataDiscNode* select);
  cd::DataDiscNode* NodeOf(const QTreeWidgetItem* item);
  cd::DataDiscNode& TargetFolder();
  void UpdateTotals(bool recount);
  void EnableButtons(bool enable);
  int SelectedDrive() const;
  bool OpenDevice();
  void OnBurnFinished(platform::WPARAM wParam);

  cd::DataDiscLayout m_layout;
  cd::DataBurnerSettings m_settings;
  std::unique_ptr<cd::CBurningProcessFromTree> m_process;
  std::unique_ptr<CBurnProgress> m_progress;
  cd::DriveScanner m_scanner;
  cd::DriveArray m_drives;
  cd::CDDVDINFO m_drive;
  std::unique_ptr<cd::IBurnerDevice> m_hDevice;
  std::optional<cd::SessionRow> m_pImportSession;
  bool m_bBusy = false;
  bool m_bTreeBusy = false;
  bool m_bFirstRefresh = true;
  bool m_bRebuildLayout = true;
  bool m_bImageBuilt = false;
  CNewTreeCtrl* m_tree = nullptr;
  ICdWindowServices* m_services;
};

}  // namespace cdgui
