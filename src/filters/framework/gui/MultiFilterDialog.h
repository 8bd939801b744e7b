#pragma once
// The Multi-Filter dialog (template 368, the dialog of filter type 28): a palette of filters, the
// chain drawn across the top (built by double-clicking or dragging palette entries, reordered and
// trimmed by dragging its nodes), chain presets, and Run, Preview and Live Preview through the
// processing driver, which finds the open dialog's chain through the frame. One dialog exists at
// most; its pointer is cleared when its window goes and the object deletes itself later.
#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filters/dialogs/FilterDialog.h"
#include "filters/framework/ChainPresets.h"
#include "filters/framework/FilterChain.h"
#include "filters/framework/MultiFilterLive.h"

class CFlashback;
class IFlashback;
class CFilterGraph;

// What a live run needs of the recording dialog, the audio controls window, the transport's live
// state and the documents showing its logs. The program implements it once and hands it to the
// dialog it makes. A dialog made without it greys Live Preview (asked all the same, it reports that
// live input is not available and changes nothing), and its end nodes say so in place of opening.
class IMultiFilterLive {
 public:
  virtual ~IMultiFilterLive() = default;
  // Makes (or raises) the recording dialog beside `beside` in record-while-play mode; true when it
  // is open.
  virtual bool ShowRecordDialog(QWidget* beside) = 0;
  // Starts the live recording with playback (the recording dialog's Record).
  virtual void StartLiveRecording() = 0;
  // Saves the recording dialog's settings and closes it.
  virtual void CloseRecordDialog() = 0;
  // Opens (or raises) the audio controls window with its left edge at `beside`'s right edge.
  virtual void ShowAudioControls(QWidget* beside) = 0;
  // The transport's live log names, its live-recording (output log) and input-logging flags.
  virtual void SetLiveNames(const std::string& input, const std::string& output) = 0;
  virtual void SetLiveRecording(bool on) = 0;
  virtual void SetInputLogging(bool on) = 0;
  // Hands the transport the FlashBack ring, made by the first Live Preview with FlashBack on. The
  // transport owns it until the program ends and replays from it; the dialog borrows it through
  // the transport's GetFlashback for as long as it needs it, never keeping the pointer.
  virtual void AdoptFlashback(std::unique_ptr<IFlashback> ring) = 0;
  // A document shows that file in FastEdit mode; its views are redrawn.
  virtual bool IsFastEditDocument(const std::string& path) = 0;
  virtual void RefreshDocument(const std::string& path) = 0;
};

// The chain area (static 1469): paints the nodes and takes the mouse; the dialog does the editing.
class CChainArea : public QWidget {
  Q_OBJECT
 public:
  explicit CChainArea(CFilterGraph* owner);
  // The area the nodes are laid out in (the widget inflated by -2).
  QRect NodeArea() const { return rect().adjusted(2, 2, -2, -2); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CFilterGraph* m_owner;
  QPoint m_pressPoint;
  bool m_pressed = false;
};

// The palette (list 1467): rows 0..46 with their icons; an entry dragged out carries its row.
class CPaletteList : public QListWidget {
  Q_OBJECT
 public:
  // Entries one above another in a column: at least, and as the window opens.
  static constexpr int kLeastRows = 4, kShownRows = 8;
  explicit CPaletteList(QWidget* parent);
  static constexpr const char* kMimeType = "application/x-vexor-palette-row";
  // Makes every cell as large as the largest entry (its icon beside its whole name) at the font in
  // use; a larger font widens the columns and the list scrolls sideways to the rest.
  void FitCellsToEntries();
  // Whole columns (two where the screen has room for the window with them) of kLeastRows entries
  // at least; two of kShownRows as the window opens.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
  QStringList mimeTypes() const override;

 private:
  // The palette's size with `columns` whole columns of `rows` entries and the scroll bar below.
  QSize RoomFor(int columns, int rows) const;

  int m_leastColumns = 2;
};

class CFilterGraph : public CFilterDialog {
  Q_OBJECT
 public:
  // `live` (may be null: no live input) outlives the dialog.
  explicit CFilterGraph(IMultiFilterLive* live);
  ~CFilterGraph() override;

  // The open dialog, or null.
  static CFilterGraph* Instance();
  // Opens the dialog (or brings the open one up) with the main window as parent.
  static CFilterGraph* Open();
  // What Open makes (the program makes a subclass that also answers the frame's task links and is
  // given the live services); without a maker, a dialog without live input.
  static void SetMaker(std::function<CFilterGraph*()> maker);
  // What the frame hands the processing driver: the open dialog's chain (null when none) and its
  // Bypass check box.
  static CFilterChain* OpenChain();
  static int OpenBypass();

  // Control ids of template 368.
  static constexpr unsigned IDC_LIVE_PREVIEW = 1475;
  static constexpr unsigned IDC_PALETTE = 1467;
  static constexpr unsigned IDC_CHAIN_AREA = 1469;
  static constexpr unsigned IDC_BROWSE = 1387;
  static constexpr unsigned IDC_VOX_STAMP = 3510;
  static constexpr unsigned IDC_SKIP_BACK = 3593;
  static constexpr unsigned IDC_SKIP_FWD = 3594;
  static constexpr unsigned IDC_LOG_INPUT = 3597;
  static constexpr unsigned IDC_LOG_OUTPUT = 3598;
  static constexpr unsigned IDC_MEMORY = 3599;
  static constexpr unsigned IDC_DELAY = 1591;
  static constexpr unsigned IDC_FLASHBACK = 3607;
  static constexpr unsigned IDC_OUTPUT_LOG = 3611;
  static constexpr unsigned IDC_INPUT_LOG = 3612;
  static constexpr unsigned ID_DELETE_FILTER = 32885;
  static constexpr unsigned ID_DELETE_ALL_FILTERS = 59371;

  CFilterChain& Chain();
  CChainPresets& Presets() { return *m_presets; }
  CPaletteList* Palette() const { return m_palette; }
  CChainArea* ChainArea() const { return m_area; }
  const LiveLogNames& LogNames() const { return m_logs; }
  // The transport's FlashBack ring (null before the first Live Preview with FlashBack on).
  static CFlashback* Flashback();
  // Live input can be run: the dialog was given the live services.
  bool LiveInputAvailable() const { return m_live != nullptr; }
  // Live Preview enabled while live input can be run and no batch holds the dialog.
  void UpdateLivePreviewButton();
  bool IsRunning() const { return m_bRunning; }

  // ---- chain editing (chain-area coordinates)
  // Double-click on palette row `row`: a node before Output.
  bool AddPaletteRow(int row);
  // A palette row dropped at x; false when nothing was added.
  bool InsertPaletteItemAt(int row, int x);
  // The dragged (selected) node dropped at x inside the area.
  bool MoveSelectedNodeTo(int x);
  // Selects the nodes under the point (none: every node unselected).
  void SelectNodeAt(QPoint point);
  // The node at `index` double-clicked: its dialog, the recording dialog or the audio controls.
  void OpenNode(int index);
  void DeleteSelectedNode();
  void DeleteAllFilters();
  // Lays the nodes out across the chain area and repaints it.
  void Relayout();
  // The index of the node under the point, -1 when none.
  int NodeAt(QPoint point);
  // Starts, follows and ends a node drag (mouse in chain-area coordinates).
  void BeginNodeDrag(QPoint point);
  void EndNodeDrag(QPoint point, bool inside);
  bool IsDraggingNode() const { return m_bDraggingNode; }
  void ShowChainMenu(QPoint globalPoint);

  // A batch run takes the dialog's controls for its whole length (its own runs of the chain
  // included) and gives them back after.
  void EnableForBatch(bool enable);
  bool IsBatchLocked() const { return m_bBatchLocked; }

  // Selects the chain preset that begins with `name` and loads it; 1 when found.
  int SelectPresetByName(const std::string& name);
  // The log base (SetLogNames) and its edits.
  void SetLogNames(const std::string& base);

  // ---- CFilterDialog
  void DialogToFilter() override {}
  void FilterToDialog() override {}
  void RunFilter() override;
  void Preview() override;
  void LivePreview();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnCancel() override;
  void OnClose() override;
  void PostNcDestroy() override;

 private:
  void BuildLayout();
  void FillPalette();
  void OnBypass();
  void OnSelchangePreset();
  // Every open node dialog shows its filter's values (after a chain preset was loaded).
  void ShowNodeValues();
  void OnSavePreset();
  void OnDeletePreset();
  void OnBrowse();
  void OnLogInput();
  // Takes the log names back from the transport.
  void ReleaseLiveNames();
  void OnLogOutput();
  void OnVoxStamp();
  void OnFlashbackToggled();
  void OnSkip(double seconds);
  void EnableFlashbackControls(bool enable);
  void ShowFlashbackState();
  // Run's steps 3..11 around the driver.
  bool CheckLiveLogs();
  // `outputWas`, `inputWas`: whether each log existed before the run.
  // The logs as they stood before a run touched them: their lengths (the VOX stamps of each land at
  // its own offset) and whether they were there at all (a log the run made but was not asked for
  // goes after it).
  struct LogsBefore {
    uint32_t output = 0, input = 0;
    bool outputWas = false, inputWas = false;
  };
  LogsBefore SeeLogs() const;
  void FinishLogs(const LogsBefore& before);
  // Taken by a live run before its recording opens the logs; a run takes them itself otherwise.
  std::optional<LogsBefore> m_logsBeforeLive;
  int SourceChannelMode();
  void SetRunning(bool running);
  // Keeps one filter per node dialog: others that pointed to `dialog` let go of it.
  void DetachOtherFilters(CFilterDialogLink* dialog, CVxFilter* keep);

  std::unique_ptr<CFilterChain> m_chain;
  std::unique_ptr<CChainPresets> m_presets;
  CPaletteList* m_palette = nullptr;
  CChainArea* m_area = nullptr;
  IMultiFilterLive* m_live;
  LiveLogNames m_logs;
  std::string m_strLogBase;
  bool m_bInputLogged = false;
  bool m_bOutputLogged = false;
  bool m_bDraggingNode = false;
  bool m_bRunning = false;
  // The chain is not rebuilt or edited while a run is under way: its own, or any filter dialog's,
  // whose dialog and filter may be a node's (rebuilding deletes the node filters and their dialogs).
  bool ChainLocked() const;
  bool m_bBatchLocked = false;
  int m_nDraggedNode = -1;
  // Bound by the data exchange.
  int m_bBypass = 0;
  int m_bVoxStamp = 0;
  int m_bLogInput = 0;
  int m_bLogOutput = 0;
  int m_bFlashback = 0;
  std::string m_strDelay;
  std::string m_strOutputName;
  std::string m_strInputName;

  friend class CGraphChain;
};
