#pragma once
// The Batch Editor dialog (template 1421): the operation list, the preset box, the file list, the
// range, the destination folder and the batch files, bound to the batch model (CBatchEdit), with
// Audition through the transport. One dialog exists at most; its pointer is cleared when its window
// goes and the object deletes itself later. The batch run reaches the filter dialogs and the
// Multi-Filter through CDialogBatchHost.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filters/framework/BatchEdit.h"
#include "ui/FancyDialog.h"

class CPresetCombo;
class QListWidget;

class CBatchEditDlg : public ui::CFancyDialog {
  Q_OBJECT
 public:
  CBatchEditDlg();
  ~CBatchEditDlg() override;

  // The open dialog, or null; Open makes it (main window as parent) or brings it up.
  static CBatchEditDlg* Instance();
  static CBatchEditDlg* Open();
  // What Add Files asks the user: the chosen paths (none: cancelled). Tests answer in its place.
  using FilePicker = std::function<std::vector<std::string>(const std::string& initial, const std::string& filter)>;
  static void SetFilePicker(FilePicker picker);

  // Control ids of template 1421.
  static constexpr unsigned IDC_OPERATIONS = 1416;
  static constexpr unsigned IDC_ENTIRE = 1561, IDC_LAST = 1553, IDC_FIRST = 1554, IDC_RANGE = 1555;
  static constexpr unsigned IDC_LAST_SECONDS = 1556, IDC_FIRST_SECONDS = 1557, IDC_RANGE_FROM = 1558,
                            IDC_RANGE_TO = 1559;
  static constexpr unsigned IDC_FILES = 1552;
  static constexpr unsigned IDC_RUN_BATCH = 1420, IDC_SAVE_BATCH = 1422, IDC_LOAD_BATCH = 1424;
  static constexpr unsigned IDC_ADD_FILES = 1560, IDC_DELETE_FILE = 1427, IDC_REMOVE_ALL = 1609;
  static constexpr unsigned IDC_AUDITION = 1219, IDC_BROWSE = 1387, IDC_PRESETS = 1300;
  static constexpr unsigned IDC_USE_DEST = 1623, IDC_DEST_DIR = 1649;
  static constexpr unsigned IDC_MOVE_UP = 1267, IDC_MOVE_DOWN = 1268;
  static constexpr unsigned IDC_BURN_CD = 1795, IDC_PLAY_POSITION = 1797;
  static constexpr unsigned IDC_CLOSE_AFTER = 3515, IDC_OVERWRITE = 3556;
  static constexpr unsigned kAuditionTimer = 1217;
  static constexpr unsigned kAuditionMs = 60;

  CBatchEdit& Model() { return m_model; }
  QListWidget* Operations() const { return m_operations; }
  QListWidget* Files() const { return m_files; }
  CPresetCombo* PresetBox() const { return m_presetBox; }

  // The library's "Run Batch Processing on this Playlist": 0 when the file list was replaced.
  int LoadPlaylist(const std::string& name);
  // Shows the model in the controls (file list, operation selection, fields).
  void ShowModel();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnCancel() override;
  void OnClose() override;
  void OnTimer(unsigned id) override;
  void PostNcDestroy() override;

 private:
  void BuildLayout();
  void FillOperations();
  void OnClickOperation();
  void OnDblClkOperation();
  void OnAddFiles();
  void OnFileListEdit(void (CBatchEdit::*edit)());
  void OnRangeMode();
  void OnUseDestDir();
  void OnBrowse();
  void OnAudition();
  void OnPlayStopped();
  void OnSaveBatch();
  void OnLoadBatch();
  void OnRunBatch();
  void ShowFiles();
  void EnableRangeEdits();

  CBatchEdit m_model;
  QListWidget* m_operations = nullptr;
  QListWidget* m_files = nullptr;
  CPresetCombo* m_presetBox = nullptr;
};

// The batch run's host: filter dialogs with their preset lists, the Multi-Filter, the normalise
// dialog and documents opened through the frame.
class CDialogBatchHost : public IBatchHost {
 public:
  int SelectPresetByName(CFilterDialogLink* dialog, const std::string& name) override;
  int RunDialogFilter(CFilterDialogLink* dialog) override;
  void OpenMultiFilter() override;
  bool IsMultiFilterOpen() override;
  int MultiFilterSelectPreset(const std::string& name) override;
  int MultiFilterRun() override;
  void RunNormalizeDialog() override;
  IDriverDocument* OpenDocument(const std::string& path) override;
};
// The process's host (installed with SetBatchHost at start-up).
CDialogBatchHost& DialogBatchHost();
