#pragma once
// CVexorView: the main audio view. It shows the audio document's source file in the upper pane
// and the destination file (the last filter result) or an analysis display of the source in the
// lower pane; in FastEdit mode only the upper pane is shown. It lays out the panes with their
// scroll bars, trackbars and labels, paints them, turns mouse, wheel and keys into selections,
// zooms, marker moves and playback, and carries the view's own commands on the shell's command
// routing. The panes (CWaveDisp) are models: the view draws what they hold.
#include <QImage>
#include <QRect>
#include <QPointer>
#include <QWidget>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/Document.h"
#include "document/VexorViewInterface.h"
#include "views/PanePainter.h"
#include "views/VexorViewServices.h"
#include "views/model/PaneHost.h"
#include "views/model/WaveDisp.h"

class CVexorDoc;
class QLabel;
class QMenu;
class QPainter;
class QPrinter;
class QTimer;
class QToolButton;
namespace ui {
class CScrollBarCtrl;
class CSliderCtrl;
}  // namespace ui

class CVexorView : public ui::CView, public IVexorView, public IPaneHost {
  Q_OBJECT
 public:
  // `services`: what the view asks of the program (its dialogs, its menu's run, the frame's state);
  // it outlives the view.
  CVexorView(ui::CDocument* frameDocument, CVexorDoc* document, IVexorViewServices& services,
             QWidget* parent = nullptr);
  ~CVexorView() override;

  CVexorDoc* GetVexorDoc() const { return m_doc; }
  // The active MDI child's view when it is a CVexorView.
  static CVexorView* GetActiveWaveView();

  // ---- IVexorView
  IWavePane* GetSourcePane() override { return &SourcePane; }
  IWavePane* GetDestPane() override { return &DestPane; }
  bool GetSourceActive() const override { return SourceActive != 0; }
  void SetSourceActive(bool active) override;
  bool GetFastEdit() const override { return SingleFileMode; }
  bool GetAnalysisDisplay() const override { return AnalysisShown; }
  bool GetHistogram() const override { return AnalysisShown && HistogramShown; }
  bool GetFrequencyBox() const override { return ActivePane().FrequencyBoxActive; }
  double GetBoxFMin() const override { return ActivePane().BoxFMin; }
  double GetBoxFMax() const override { return ActivePane().BoxFMax; }
  int32_t GetContextMenuX() const override { return ContextPoint.x(); }
  platform::HWND GetWindowHandle() const override { return m_hwnd; }
  void ZoomIn(int n) override;
  void ZoomOut(int n) override;
  void ScrollToStart() override;
  void ScrollToEnd() override;
  void SetDestinationPath(const std::string& path) override;
  void SetSourcePath(const std::string& path) override;
  std::string GetDestinationPath() const override { return DestPath; }
  void ShowAnalysisDisplay(bool on, bool histogram) override;
  void ResetFrequencyRange() override;
  void UpdatePaneCursor() override;
  void KillPlayCursorTimer() override;
  void Invalidate() override { update(); }

  // ---- ui::CView
  ui::IndicatorSource GetIndicatorSource() const override;
  void ReloadActiveDisplay() override;
  void RefreshActiveDisplay();
  void RefreshSpectrogram() override;
  void PreviewSpectrogramColours(int palette) override;
  void RefreshHistogram() override;
  void MovePlayCursor(int32_t position) override;

  // ---- life (called by the frame's document updates)
  void OnInitialUpdate();
  void OnUpdate() override;
  void OnActivateView(bool activate, ui::CView* activated, ui::CView* deactivated) override;
  // The view whose document the FastEdit history pane shows, or null.
  static CVexorView* HistoryShownView();

  // ---- IPaneHost
  PaneRectangle GetControlRect(int controlId) override;
  void InvalidatePane(const PaneRectangle& pane, const PaneRectangle& overview, bool now) override;
  void ControlsChanged() override;
  void UpdateSelectionTimes() override;
  void UpdateCursorTime() override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  int LogicalPixelsY() override { return logicalDpiY(); }

  // ---- commands of the view
  void PlaySelectionWithMargin(int ms);
  void OnPlayFromHere();
  void OnGotoLocation();
  void OnSetStartTime();
  void OnLockMarkers();
  void OnSyncFiles();
  void OnPencilEditing();
  void OnSpectrogramButton();
  void OnHistogramButton();
  void OnEditAnalysisProperties();
  void OnRebuildPeakFile();
  void OnFilePrint();
  // Draws the view, scaled to fit, onto a printed page.
  void PrintPage(QPainter& p, const QRect& page);
  // Runs a command through the shell's routing (the active view first), or through this view and
  // its document when there is no shell.
  void SendCommand(unsigned id);

  // ---- mouse helpers
  void ShowContextMenu(const QPoint& point);
  void DoWheelZoom(int delta, Qt::KeyboardModifiers keys, const QPoint& point);
  void CenterSourceOn(int32_t x);
  // Gives `to` the visible range of `from` at the same moment, then redraws it.
  void MirrorPane(CWaveDisp& from, CWaveDisp& to);
  // Mirroring is on: the document synchronises its panes and a destination or analysis is shown.
  bool MirroringOn() const;

  // The control of the form registered under an id, or null.
  QWidget* GetDlgItem(unsigned id) const;
  // The timer that draws the play cursor (1217) runs.
  bool PlayCursorTimerActive() const;

  // ---- fields
  CWaveDisp SourcePane;
  CWaveDisp DestPane;
  int32_t SourceActive = 1;
  int32_t DraggingSelStart = 0;
  int32_t DraggingSelEnd = 0;
  int32_t Selecting = 0;
  int32_t DraggingOverview = 0;
  bool LockMarkers = false;
  bool TrackPlayback = false;
  int32_t PressX = -1;
  int32_t AnchorX = 0;
  int32_t DragMarker = -1;
  int32_t BandParity = 0;
  bool PencilDrawing = false;
  int32_t ShowSourcePeak = 1;
  int32_t ShowDestPeak = 1;
  std::string SourcePath;
  QPoint ContextPoint;
  int32_t MinMousePixels = 5;
  bool PencilMode = false;
  int32_t ScrubAnchorX = 0;
  std::string DestPath;
  bool SingleFileMode = true;
  bool AnalysisShown = false;
  bool HistogramShown = false;
  int32_t CursorKind = 0;
  // Where the drag line (a marker or a selection edge being moved) stands, -1 none.
  int32_t DragLineX = -1;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CWaveDisp& ActivePane() { return SourceActive ? SourcePane : DestPane; }
  const CWaveDisp& ActivePane() const { return SourceActive ? SourcePane : DestPane; }
  // The pane the zoom commands act on: the active one, or the source while the destination pane
  // is active but shows no file (FastEdit, or no destination yet), so Z and X still zoom what is seen.
  bool ZoomsSource() const { return SourceActive || !DestPane.HasWaveFile(); }
  void BuildForm();
  void MapCommands();
  void ApplyDisplaySettings(CWaveDisp& pane);
  void ApplyAnalysisSettings(CWaveDisp& pane, bool histogram);
  void LayoutForm(int cx, int cy);
  void SyncPaneControls(CWaveDisp& pane);
  void OnHScroll(CWaveDisp& pane, int code, int position);
  void OnPlayCursorTimer();
  void SetCursorKind(int kind);
  bool StatusProgressShown() const;
  // Stops playback or recording: abort flag, device stop, play-cursor timer killed.
  void StopTransport();
  int TransportState() const;
  // Recording or paused in a recording: nothing plays from the view until it ends.
  bool TransportRecording() const;
  void EndScrubMode();
  void RequestAnalysis(CWaveDisp& pane);
  // What a paint of this view draws beside the panes' own models.
  PanePaintOptions PaintOptions();
  void OnLButtonDown(Qt::KeyboardModifiers keys, const QPoint& point);
  void OnMouseMoveHandler(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, const QPoint& point);
  void OnLButtonUp(Qt::KeyboardModifiers keys, const QPoint& point);
  void OnLButtonDblClk(const QPoint& point);
  void OnRButtonDblClk();
  void CommitPencilStroke();
  // Marks the document's edit list as shown in the FastEdit history pane and fills the pane, or
  // marks it not shown and empties the pane.
  void ShowHistory(bool shown);
  void AbandonPencilStroke(CWaveDisp& pane);
  bool InsideSourceFrame(const QPoint& point) const;
  bool InsideDestFrame(const QPoint& point) const;
  PaneRectangle PlotArea(const CWaveDisp& pane) const;
  static bool Inside(const PaneRectangle& r, const QPoint& point);

  CVexorDoc* m_doc;
  IVexorViewServices& m_services;
  platform::HWND m_hwnd = nullptr;
  QTimer* m_playTimer = nullptr;
  std::map<unsigned, QWidget*> m_controls;
  std::map<int, PaneRectangle> m_rects;  // frames and the overview strip (no widgets)
  QLabel* m_sourceCaption = nullptr;
  QLabel* m_sourcePathLabel = nullptr;
  QLabel* m_sourceFormat = nullptr;
  QLabel* m_destCaption = nullptr;
  QLabel* m_destPathLabel = nullptr;
  QLabel* m_destFormat = nullptr;
  ui::CScrollBarCtrl* m_sourceScroll = nullptr;
  ui::CScrollBarCtrl* m_destScroll = nullptr;
  ui::CSliderCtrl* m_sourceOffset = nullptr;
  ui::CSliderCtrl* m_sourceGain = nullptr;
  ui::CSliderCtrl* m_destOffset = nullptr;
  ui::CSliderCtrl* m_destGain = nullptr;
  QToolButton* SpectrogramButton = nullptr;
  QToolButton* HistogramButton = nullptr;
  QToolButton* ZoomInButton = nullptr;
  QToolButton* ZoomOutButton = nullptr;
  QImage m_keptSourceImage;
  QImage m_keptDestImage;
  bool m_initialised = false;
  bool m_syncingControls = false;
  int m_waitDepth = 0;
  bool m_analysisQueued = false;
  // The rubber band of a Shift drag (a zoom box), view coordinates.
  QRect m_rubberBand;
  bool m_rubberBandShown = false;
  CWaveDisp* m_rubberPane = nullptr;
};

// The view's hooks into the filter dialogs and the meter feeds (the program calls it before
// start-up, when it makes this view the audio documents' view).
void RegisterAudioView();
