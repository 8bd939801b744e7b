// The main audio view: form, layout, painting, the pane coordination, the play cursor and the
// operations the document and the frame call. Mouse handling is in VexorViewMouse.cpp and the
// view's commands in VexorViewCommands.cpp.
#include "views/VexorView.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

#include "ui/MainFrameInterface.h"
#include "devices/RecordDialogInterface.h"
#include "document/ClipboardWave.h"
#include "document/CutList.h"
#include "document/VexorDoc.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "resources/ResourceIds.h"
#include "settings/VxGlobals.h"
#include "ui/PathFileDialog.h"
#include "ui/QtPlatform.h"
#include "ui/SliderCtrl.h"
#include "views/AnalysisHooks.h"
#include "views/PanePainter.h"
#include "views/ViewArt.h"
#include "views/model/ActiveViewFollowers.h"
#include "views/model/PaneAnalysisInterface.h"
#include "views/model/ViewRules.h"
#include "wave/TransportInterface.h"

namespace {

constexpr int kStripHeight = 40;   // the overview strip at the top of the form
// This is the interval until timers.start runs; a start through the window handle passes its own
// milliseconds, which then replace this value.
constexpr int kPlayCursorMs = 60;  // timer 1217
// Nested painting through a message pump inside a paint is refused (the window is only validated).
bool g_painting = false;
// The view whose document's edit history the FastEdit history pane shows (a deleted view clears it).
QPointer<CVexorView> g_historyView;
// Audio views alive: the clipboard wave is released with the last one.
int g_liveViews = 0;

// The right and bottom of a PaneRectangle lie one past the last pixel, so width and height carry
// over directly: left 10, right 110 gives a QRect 100 wide. An inverted rectangle gets size 0
// instead of a negative size.
QRect ToQRect(const PaneRectangle& r) { return QRect(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height())); }

// QRect::right() is left + width - 1, so the exclusive edge is computed from the width instead:
// left 10 and width 100 give right 110, where right() would say 109.
PaneRectangle ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

// The order of the last steps matters. BuildForm makes the controls and the first rectangles,
// SetView makes this the document's view, resize gives the form a size, and only then can
// OnInitialUpdate bind the panes, lay them out and attach the source wave.
CVexorView::CVexorView(ui::CDocument* frameDocument, CVexorDoc* document, IVexorViewServices& services,
                       QWidget* parent)
    : ui::CView(frameDocument, parent), m_doc(document), m_services(services) {
  ++g_liveViews;
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt does not erase the background of such a widget, so paintEvent has to cover the whole
  // rectangle itself; it does so by filling with the window colour first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  ShowSourcePeak = platform::GetProfileInt(settings::kMainSection, "ShowSourcePeak", 1);
  ShowDestPeak = platform::GetProfileInt(settings::kMainSection, "ShowDestPeak", 1);
  TrackPlayback = GetGlobals().TrackPlayback != 0;
  SingleFileMode = true;

  m_playTimer = new QTimer(this);
  m_playTimer->setInterval(kPlayCursorMs);
  connect(m_playTimer, &QTimer::timeout, this, [this] { OnPlayCursorTimer(); });
  // The view's window as core code sees it: the transport's play-cursor timer is the view's.
  ui::WindowTimers timers;
  timers.keeps = [](unsigned id) { return id == IDT_PLAY_CURSOR; };
  timers.start = [this](unsigned, unsigned ms) { m_playTimer->start(static_cast<int>(ms)); };
  timers.stop = [this](unsigned) { m_playTimer->stop(); };
  // Play Looped goes round again when a pass has played out: the transport posts Play to the window
  // that owns the playback.
  m_hwnd = ui::CreateWindowHandle(
      this,
      [this](uint32_t msg, platform::WPARAM wParam, platform::LPARAM) {
        // The loop flag is tested when the message arrives, not when it was posted. StopTransport
        // clears the flag, so a Play still waiting in the queue at a stop does not start the sound
        // again.
        if (msg == platform::WM_COMMAND && wParam == ID_PLAY_FILE && m_doc && m_doc->m_bLoopPlay)
          m_doc->OnCmdMsg(ID_PLAY_FILE);
        return platform::LRESULT{0};
      },
      std::move(timers));

  BuildForm();
  MapCommands();
  if (m_doc) m_doc->SetView(this);
  resize(900, 560);
  OnInitialUpdate();
}

CVexorView::~CVexorView() {
  // This runs while m_doc can still be reached, because ShowHistory finds the cut list through it.
  if (g_historyView == this) ShowHistory(false);
  // What was copied stays on the clipboard while another audio window is open to paste it into.
  if (--g_liveViews == 0) ReleaseClipboardWave();
  // RequestAnalysis hands view_analysis references to these two member panes, so it has to drop
  // them before the panes are destroyed with the view.
  view_analysis::Forget(SourcePane);
  view_analysis::Forget(DestPane);
  // A computation that pumped this window's close never comes back to end its wait cursor.
  if (m_waitDepth > 0) {
    // However deep the waits are nested, BeginWaitCursor has pushed just one override cursor, so a
    // single restore balances them. The cursor belongs to the application and would otherwise
    // outlast this window.
    m_waitDepth = 0;
    QApplication::restoreOverrideCursor();
  }
  // Another window on the same document may have become its view in OnActivateView; in that case
  // its pointer must be left alone.
  if (m_doc && m_doc->GetView() == this) m_doc->SetView(nullptr);
  m_playTimer->stop();
  // The panes let go of the document's buffers before the document goes.
  SourcePane.View = nullptr;
  DestPane.View = nullptr;
}

// The result is null when there is no main frame, no active view, or an active view of another
// type, so callers must test it.
CVexorView* CVexorView::GetActiveWaveView() {
  ui::IMainFrame* frame = ui::MainFrame();
  return frame ? dynamic_cast<CVexorView*>(frame->ActiveView()) : nullptr;
}

// ---------------------------------------------------------------- form

void CVexorView::BuildForm() {
  // Each control is also entered in m_controls under its id. GetDlgItem looks it up there, and the
  // loop at the end of the form installs the event filter on every entry.
  auto label = [this](unsigned id, const QString& text, Qt::Alignment align) {
    auto* l = new QLabel(text, this);
    l->setAlignment(align | Qt::AlignVCenter);
    m_controls[id] = l;
    return l;
  };
  m_sourceCaption = label(IDC_SOURCE_CAPTION, "Source:", Qt::AlignLeft);
  m_sourcePathLabel = label(IDC_SOURCE_PATH, "", Qt::AlignLeft);
  m_sourceFormat = label(kSourceLabelId, "", Qt::AlignRight);
  m_destCaption = label(IDC_DEST_CAPTION, "Destination:", Qt::AlignLeft);
  m_destPathLabel = label(IDC_DEST_PATH, "", Qt::AlignLeft);
  m_destFormat = label(kDestLabelId, "", Qt::AlignRight);

  auto scroll = [this](unsigned id) {
    auto* bar = new ui::CScrollBarCtrl(Qt::Horizontal, this);
    // A starting range only; SyncPaneControls replaces it with the pane's own limits and page at
    // each layout.
    bar->SetScrollRange(0, 10000);
    m_controls[id] = bar;
    return bar;
  };
  m_sourceScroll = scroll(kSourceScrollId);
  m_destScroll = scroll(kDestScrollId);
  connect(m_sourceScroll, &ui::CScrollBarCtrl::scrolled, this,
          [this](int code, int pos) { OnHScroll(SourcePane, code, pos); });
  connect(m_destScroll, &ui::CScrollBarCtrl::scrolled, this, [this](int code, int pos) { OnHScroll(DestPane, code, pos); });

  auto slider = [this](unsigned id) {
    auto* s = new ui::CSliderCtrl(Qt::Vertical, this);
    m_controls[id] = s;
    return s;
  };
  m_sourceOffset = slider(kSourceOffsetId);
  m_sourceGain = slider(kSourceGainId);
  m_destOffset = slider(kDestOffsetId);
  m_destGain = slider(kDestGainId);
  // The pane is captured by reference, which holds because it is a member of the view and the view
  // is the connection's context object. Codes outside 0 to 5 are dropped before the cast to
  // ScrollCode, and movements made by SyncPaneControls are ignored through m_syncingControls.
  auto trackbar = [this](ui::CSliderCtrl* control, CWaveDisp& pane, bool gain) {
    connect(control, &ui::CSliderCtrl::scrolled, this, [this, &pane, gain](int code, int pos) {
      if (m_syncingControls || code < 0 || code > 5) return;
      if (gain)
        pane.OnGainScroll(static_cast<ScrollCode>(code), pos);
      else
        pane.OnOffsetScroll(static_cast<ScrollCode>(code), pos);
    });
  };
  trackbar(m_sourceOffset, SourcePane, false);
  trackbar(m_sourceGain, SourcePane, true);
  trackbar(m_destOffset, DestPane, false);
  trackbar(m_destGain, DestPane, true);

  auto button = [this](unsigned id, unsigned bitmap, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setIcon(ViewArtIcon(bitmap));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was, so keys keep going to the
    // view.
    b->setFocusPolicy(Qt::NoFocus);
    m_controls[id] = b;
    connect(b, &QToolButton::clicked, this, [this, id] { SendCommand(id); });
    return b;
  };
  SpectrogramButton = button(IDC_SPECTROGRAM_BUTTON, IDB_SPECTROGRAM, "Spectrogram");
  HistogramButton = button(IDC_HISTOGRAM_BUTTON, IDB_HISTOGRAM, "Histogram");
  ZoomInButton = button(IDC_ZOOMIN_BUTTON, IDB_ZOOM_IN, "Zoom In");
  ZoomOutButton = button(IDC_ZOOMOUT_BUTTON, IDB_ZOOM_OUT, "Zoom Out");
  // The loop covers only what m_controls holds at this moment, so a control added to the form must
  // be created above it to be filtered.
  for (auto& [id, widget] : m_controls) widget->installEventFilter(this);

  // Sizes the panes read when they are bound (their scroll bar height, trackbar width, label height).
  const int h = fontMetrics().height() + 4;
  const int H = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int W = H * 3 / 2;
  for (int id : {kSourceScrollId, kDestScrollId}) m_rects[id] = {0, 0, 100, H};
  for (int id : {kSourceOffsetId, kSourceGainId, kDestOffsetId, kDestGainId}) m_rects[id] = {0, 0, W, 100};
  for (int id : {kSourceLabelId, kDestLabelId}) m_rects[id] = {0, 0, 160, h};
  // Placeholders with a plausible size, there for the panes to read in Init. LayoutForm overwrites
  // the two frames and the strip with the real rectangles.
  m_rects[kSourceFrameId] = {0, kStripHeight, 100, 200};
  m_rects[kDestFrameId] = {0, 220, 100, 400};
  m_rects[IDC_OVERVIEW_STRIP] = {0, 0, 100, kStripHeight};
}

QWidget* CVexorView::GetDlgItem(unsigned id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

// An entry in m_rects wins over the widget's live geometry. The scroll bars, sliders and format
// labels have both, so they answer with the sizes from BuildForm; the captions and buttons have no
// entry and answer with their geometry. An unknown id gives a default rectangle.
PaneRectangle CVexorView::GetControlRect(int controlId) {
  if (QWidget* w = GetDlgItem(static_cast<unsigned>(controlId)); w && !m_rects.count(controlId))
    return ToRect(w->geometry());
  auto it = m_rects.find(controlId);
  return it == m_rects.end() ? PaneRectangle{} : it->second;
}

void CVexorView::ApplyDisplaySettings(CWaveDisp& pane) {
  const CVxGlobals& g = GetGlobals();
  // The two settings count the opposite way: a global TimeFormat of 0 becomes 1 in the pane, and
  // any other value becomes 0.
  pane.TimeFormat = g.TimeFormat == 0 ? 1 : 0;
  pane.BackColour = g.BkColor;
  pane.SelColour = g.FgColor;
  pane.WaveColour = g.WfmColor;
  pane.ShowTimeAxis = g.DispTimeAxis != 0;
  // The limits themselves are refused: 41 is taken, while 40 or 5000 leaves the pane's present
  // font size unchanged.
  if (g.DispFontSize > 40 && g.DispFontSize < 5000) pane.FontPoints = g.DispFontSize;
  pane.SetAmplitudeLabels(g.DispAmpLabels != 0, g.DispAmpFormat);
}

void CVexorView::ApplyAnalysisSettings(CWaveDisp& pane, bool histogram) {
  const CVxGlobals& g = GetGlobals();
  // The histogram is marked for recomputation here. The spectrogram branch sets no such flag
  // itself, so RefreshSpectrogram sets it after this call.
  if (histogram) {
    view_analysis::BuildHistogramPalette(pane, g.Palette);
    pane.NeedsRecompute = true;
  } else {
    view_analysis::SetSpectrogramParams(pane);
  }
}

// ---------------------------------------------------------------- life

void CVexorView::OnInitialUpdate() {
  BeginWaitCursor();
  const CVxGlobals& g = GetGlobals();
  // The document's editing mode decides between one pane and two; the global setting counts only
  // for a view without a document.
  SingleFileMode = m_doc ? m_doc->m_bFastEdit : g.SingleFileMode != 0;
  MinMousePixels = g.MinMousePixels;
  LockMarkers = g.LockMarkers;
  ZoomInButton->setVisible(g.DispAmpLabels != 0);
  ZoomOutButton->setVisible(g.DispAmpLabels != 0);

  SourcePane.Init(this, kSourceFrameId, kSourceScrollId, kSourceOffsetId, kSourceGainId, kSourceLabelId);
  ApplyDisplaySettings(SourcePane);
  DestPane.Init(this, kDestFrameId, kDestScrollId, kDestOffsetId, kDestGainId, kDestLabelId);
  ApplyDisplaySettings(DestPane);
  // LayoutForm, OnUpdate and ControlsChanged return at once until this is set, so it may be set
  // only when both panes have been through Init. The layout that follows gives the panes their
  // size before a wave is attached.
  m_initialised = true;
  LayoutForm(width(), height());

  if (m_doc) {
    SourcePath = m_doc->GetPathName();
    if (!SourcePath.empty() && SourcePane.AttachWave(&m_doc->m_SourceWave, ShowSourcePeak) != 0) {
      // The pane reported why; the child window goes once this call has returned.
      QTimer::singleShot(0, this, [this] {
        if (QWidget* frame = parentWidget()) frame->close();
      });
    }
  }
  m_sourcePathLabel->setText(ui::ShownPath(SourcePath));
  const bool hideRows = g.CleanDisp != 0 || SingleFileMode;
  for (QLabel* l : {m_sourcePathLabel, m_sourceCaption, m_sourceFormat, m_destPathLabel, m_destFormat, m_destCaption})
    l->setVisible(!hideRows);
  // The form is laid out a second time because the wave has been attached and the path text set
  // since the first pass; the scroll bars, sliders and format label take their values from the
  // pane here.
  LayoutForm(width(), height());
  SourceActive = 1;
  if (!StatusProgressShown() && CursorKind != 0) SetCursorKind(0);
  EndWaitCursor();
  OnUpdate();
}

// Brings the panes in line with the settings and the document: it chooses what the lower pane
// shows, opens and attaches that wave, lays the form out, and reads the files again if another
// window is the document's view. It may be called repeatedly, and does nothing before the first
// initialisation.
void CVexorView::OnUpdate() {
  if (!m_initialised) return;
  BeginWaitCursor();
  const CVxGlobals& g = GetGlobals();
  MinMousePixels = g.MinMousePixels;
  LockMarkers = g.LockMarkers;
  ZoomInButton->setVisible(g.DispAmpLabels != 0);
  ZoomOutButton->setVisible(g.DispAmpLabels != 0);
  ApplyDisplaySettings(SourcePane);
  ApplyDisplaySettings(DestPane);
  // The lower pane shows the source while the two-pane analysis display is on; the document keeps
  // no destination path meanwhile.
  const bool analysisOfSource = AnalysisShown && !SingleFileMode;
  DestPath = m_doc ? (analysisOfSource ? m_doc->GetPathName() : m_doc->m_strDestPath) : std::string();
  m_destPathLabel->setText(ui::ShownPath(analysisOfSource ? std::string() : DestPath));
  // With an error code file_size does not throw. A missing file sets the code and so does not
  // count as empty: it goes on to be opened, and a failure there clears the document's destination
  // path.
  std::error_code sizeError;
  // A destination that holds nothing yet (a run's result before it is written, the working file
  // Find and Mark silence lists its marks against) has no sound to show but stays the document's:
  // dropping its path here would leave the file behind when the window closes.
  const bool emptyDest = !DestPath.empty() && !analysisOfSource &&
                         std::filesystem::file_size(DestPath, sizeError) == 0 && !sizeError;
  if (DestPath.empty() || SingleFileMode || emptyDest) {
    if (DestPane.Wave) DestPane.DetachWave();
  } else if (m_doc) {
    int result = 0;
    if (analysisOfSource) {
      // The source wave is attached only when the pane does not hold it yet, so repeated updates
      // during the analysis display do not attach it again. The analysis settings are applied each
      // time.
      if (DestPane.Wave != &m_doc->m_SourceWave) result = DestPane.AttachWave(&m_doc->m_SourceWave, ShowDestPeak);
      ApplyAnalysisSettings(DestPane, DestPane.HistogramMode);
    } else {
      CWaveBuffer& wave = m_doc->m_DestWave;
      // The file is reopened only when the name has changed; otherwise the wave already open is
      // attached again as it stands.
      if (wave.GetFileName() != DestPath) {
        wave.Close();
        result = wave.Open(DestPath, false);
      }
      if (result == 0) result = DestPane.AttachWave(&wave, ShowDestPeak);
    }
    if (result != 0) {
      // Clearing the document's path keeps a file that cannot be shown from being tried at every
      // update: outside the analysis display, the next OnUpdate finds the path empty and takes the
      // detach branch.
      m_doc->m_strDestPath.clear();
    } else {
      DestPane.Redraw();
      if (m_doc->m_bSyncScroll) MirrorPane(SourcePane, DestPane);
    }
  }
  LayoutForm(width(), height());
  // Another window on the document made the change: this one reads the files again.
  if (m_doc && m_doc->GetView() != this) {
    if (SourcePath != m_doc->GetPathName()) {
      // The wait is ended here because this path returns early. The nested update does not recurse
      // further, since SetSourcePath stores the new path before it calls OnUpdate and the
      // comparison then finds both equal.
      EndWaitCursor();
      SetSourcePath(m_doc->GetPathName());  // runs this update again, on the new file
      return;
    }
    // The visible range is applied again after the reload, so the window stays at the same place
    // in the file while its samples and overview are read afresh.
    for (CWaveDisp* pane : {&SourcePane, &DestPane}) {
      if (!pane->Wave) continue;
      pane->ReloadWave();
      pane->LoadOverview();
      pane->SetVisibleRange(pane->ViewStart, pane->ViewEnd);
      pane->Redraw();
    }
  }
  EndWaitCursor();
  update();
}

CVexorView* CVexorView::HistoryShownView() { return g_historyView.data(); }

// An activation makes this the document's view, refreshes the open tool windows and claims the
// history pane. A deactivation gives the history up only when another view takes over; with no
// successor the rows stay, and coming back to this view does not rebuild them.
void CVexorView::OnActivateView(bool activate, ui::CView* activated, ui::CView* deactivated) {
  if (activate && activated == this) {
    // With several windows on the document, its edits act on the active window's panes.
    if (m_doc && m_doc->GetView() != this) m_doc->SetView(this);
    // The open tool windows take this file's rate and channels.
    for (FollowerWindow which : {FollowerWindow::Parametric, FollowerWindow::Spectrum, FollowerWindow::ViZederorad,
                                 FollowerWindow::SpectralFilter})
      if (IActiveViewFollower* window = ActiveViewFollower(which)) window->UpdateForActiveView();
    if (IVoiceIdWindow* voiceId = VoiceIdWindow()) voiceId->FillFormantList((SingleFileMode ? SourcePane : DestPane).FormantTracks);
    if (g_historyView != this) {
      g_historyView = this;
      ShowHistory(true);
    }
    if (g_LeftOnly || g_RightOnly) repaint();
    return;
  }
  if (!activate && deactivated == this && activated && activated != this) {
    ShowHistory(false);
    if (g_historyView == this) g_historyView = nullptr;
  }
}

// Only a source wave in FastEdit mode has a cut list to show. Asked to show a history without one,
// the function falls through to emptying the pane, so the rows of the previously active window are
// not left standing beside a file they do not describe.
void CVexorView::ShowHistory(bool shown) {
  CCutList* cutList = nullptr;
  if (m_doc && m_doc->m_SourceWave.m_bFastEdit) cutList = dynamic_cast<CCutList*>(m_doc->m_SourceWave.GetCutList());
  if (cutList) cutList->SetHistoryShown(shown);
  if (shown && cutList) {
    cutList->UpdateHistoryView();
  } else if (ICutListHistorySink* pane = HistoryPaneSink(); pane && pane->HasHistoryPane()) {
    pane->DeleteAllRows();
  }
}

void CVexorView::showEvent(QShowEvent* event) {
  ui::CView::showEvent(event);
  LayoutForm(width(), height());
}

// ---------------------------------------------------------------- layout

void CVexorView::resizeEvent(QResizeEvent* event) {
  ui::CView::resizeEvent(event);
  LayoutForm(width(), height());
}

// Places everything in a form of cx by cy pixels for one of three arrangements: a single pane, two
// panes without caption rows, or two panes with them. The panes go first, because the strip, the
// buttons and the scroll bars take their places from the pane rectangles.
void CVexorView::LayoutForm(int cx, int cy) {
  if (!m_initialised) return;
  const int H = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int W = H * 3 / 2;
  // R is the right edge of the panes and leaves two slider columns and 3 pixels beside them. With
  // a scroll bar extent of 16, W is 24, and a form 900 wide gives R = 849.
  const int R = cx - 2 * W - 3;
  SourcePane.Controls.OffsetSliderRect.right = SourcePane.Controls.OffsetSliderRect.left + W;
  SourcePane.Controls.GainSliderRect.right = SourcePane.Controls.GainSliderRect.left + W;
  DestPane.Controls.OffsetSliderRect.right = DestPane.Controls.OffsetSliderRect.left + W;
  DestPane.Controls.GainSliderRect.right = DestPane.Controls.GainSliderRect.left + W;

  const bool cleanDisp = GetGlobals().CleanDisp != 0;
  const int h = m_sourcePathLabel->sizeHint().height();
  if (SingleFileMode) {
    SourcePane.Controls.ScrollRect.bottom = SourcePane.Controls.ScrollRect.top + H;
    SourcePane.PaneVisible = true;
    SourcePane.SetPaneRect(0, kStripHeight, R, cy - H);
    DestPane.PaneVisible = false;
    // The unused pane is given a normal size just below the form's bottom edge, so it keeps a
    // valid rectangle while nothing of it can appear.
    DestPane.SetPaneRect(0, cy + 10, R, cy + 110);
  } else if (cleanDisp) {
    SourcePane.Controls.ScrollRect.bottom = SourcePane.Controls.ScrollRect.top + H;
    SourcePane.PaneVisible = true;
    // Each pane gets one half of the form, less room at its foot for a scroll bar. With cy = 560
    // and H = 16 the source runs from 40 to 264 and the destination from 280 to 543.
    SourcePane.SetPaneRect(0, kStripHeight, R, cy / 2 - H);
    DestPane.PaneVisible = true;
    DestPane.SetPaneRect(0, cy / 2, R, cy - H - 1);
  } else {
    const int T = kStripHeight + h;
    // The height never falls below 10, so a very low window does not produce an inverted pane.
    const int P = std::max(10, cy / 2 - 2 * h - 5);
    SourcePane.PaneVisible = true;
    SourcePane.SetPaneRect(0, T, R, T + P);
    const int destTop = T + P + static_cast<int>(2.5 * h);
    DestPane.PaneVisible = true;
    DestPane.SetPaneRect(0, destTop, R, destTop + P);
    m_sourceCaption->setGeometry(0, T - h, m_sourceCaption->sizeHint().width(), h);
    m_destCaption->setGeometry(0, destTop - h, m_destCaption->sizeHint().width(), h);
    const int formatWidth = 160;
    m_sourceFormat->setGeometry(cx - formatWidth, T - h, formatWidth, h);
    m_destFormat->setGeometry(cx - formatWidth, destTop - h, formatWidth, h);
    // Both paths start after the destination caption, so that they line up under each other
    // whichever caption is the shorter.
    const int pathLeft = m_destCaption->sizeHint().width() + 6;
    m_sourcePathLabel->setGeometry(pathLeft, T - h, std::max(10, cx - formatWidth - 3 - pathLeft), h);
    m_destPathLabel->setGeometry(pathLeft, destTop - h, std::max(10, cx - formatWidth - 3 - pathLeft), h);
  }
  const PaneRectangle frame = SourcePane.GetPaneRect();
  // The strip takes the left and right edges of the source pane, so a position in the overview
  // stands over the same width as the plot below.
  const PaneRectangle strip{frame.left, 0, frame.right, kStripHeight};
  m_rects[IDC_OVERVIEW_STRIP] = strip;
  m_rects[kSourceFrameId] = SourcePane.Controls.FrameRect;
  m_rects[kDestFrameId] = DestPane.Controls.FrameRect;
  SourcePane.OverviewRect = strip;
  // The two buttons share the corner right of the strip, one above the other. With cx = 900 and a
  // strip ending at 849 they are 43 pixels wide; in a narrow form they stop shrinking at 8.
  SpectrogramButton->setGeometry(strip.right + 4, 1, std::max(8, cx - 4 - strip.right - 4), kStripHeight / 2 - 1);
  HistogramButton->setGeometry(strip.right + 4, kStripHeight / 2, std::max(8, cx - 4 - strip.right - 4),
                               kStripHeight / 2 - 1);
  const PaneRectangle scrollRow = SourcePane.Controls.ScrollRect;
  ZoomInButton->setGeometry(R + 1, scrollRow.top, W, H);
  ZoomOutButton->setGeometry(R + 1 + W, scrollRow.top, W, H);
  // This comes last because it copies the rectangles and limits in the panes' Controls, which the
  // SetPaneRect calls above have to bring up to date first.
  SyncPaneControls(SourcePane);
  SyncPaneControls(DestPane);
  update();
}

void CVexorView::SyncPaneControls(CWaveDisp& pane) {
  const bool source = &pane == &SourcePane;
  ui::CScrollBarCtrl* scroll = source ? m_sourceScroll : m_destScroll;
  ui::CSliderCtrl* offset = source ? m_sourceOffset : m_destOffset;
  ui::CSliderCtrl* gain = source ? m_sourceGain : m_destGain;
  QLabel* format = source ? m_sourceFormat : m_destFormat;
  const PaneControls& c = pane.Controls;
  // While this is set, the scroll and trackbar handlers ignore what the controls report, so
  // setting a position here is not taken for a movement by the user and sent back to the pane.
  m_syncingControls = true;
  scroll->setGeometry(ToQRect(c.ScrollRect));
  // A Qt scroll bar's range excludes the page that the thumb covers.
  scroll->SetScrollRange(c.ScrollMin, std::max(c.ScrollMin, c.ScrollMax - c.ScrollPage));
  scroll->setPageStep(std::max(1, c.ScrollPage));
  scroll->SetScrollPos(c.ScrollPos);
  offset->setGeometry(ToQRect(c.OffsetSliderRect));
  offset->SetRange(c.OffsetSliderMin, c.OffsetSliderMax);
  offset->SetPos(pane.Offset);
  gain->setGeometry(ToQRect(c.GainSliderRect));
  gain->SetRange(c.GainSliderMin, c.GainSliderMax);
  gain->SetPos(pane.Gain);
  format->setText(QString::fromStdString(pane.HasWaveFile() ? c.LabelText : std::string()));
  const bool visible = pane.PaneVisible;
  scroll->setVisible(visible);
  offset->setVisible(visible);
  gain->setVisible(visible);
  m_syncingControls = false;
}

void CVexorView::ControlsChanged() {
  if (!m_initialised) return;
  SyncPaneControls(SourcePane);
  SyncPaneControls(DestPane);
}

// The pane is widened by 3 pixels on each side to take in what is drawn just outside it; an
// overview without width is left out. With `now` the painting happens before the call returns,
// otherwise Qt merges it with other pending updates.
void CVexorView::InvalidatePane(const PaneRectangle& pane, const PaneRectangle& overview, bool now) {
  QRegion region(ToQRect(pane).adjusted(-3, -3, 3, 3));
  if (overview.Width() > 0) region += ToQRect(overview);
  if (now)
    repaint(region);
  else
    update(region);
}

void CVexorView::UpdateSelectionTimes() {
  if (ui::IMainFrame* frame = ui::MainFrame()) frame->UpdateIndicators();
}

void CVexorView::UpdateCursorTime() {
  if (ui::IMainFrame* frame = ui::MainFrame()) frame->UpdateCursorTime();
}

// Waits are counted so that functions which wait can call each other, as ZoomIn and others do;
// only the outermost pair changes the cursor. Each early return therefore needs its own
// EndWaitCursor.
void CVexorView::BeginWaitCursor() {
  if (m_waitDepth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CVexorView::EndWaitCursor() {
  if (m_waitDepth > 0 && --m_waitDepth == 0) QApplication::restoreOverrideCursor();
}

bool CVexorView::StatusProgressShown() const { return m_services.StatusProgressShown(); }

// ---------------------------------------------------------------- painting

void CVexorView::RequestAnalysis(CWaveDisp& pane) { view_analysis::Request(pane, this); }

PanePaintOptions CVexorView::PaintOptions() {
  PanePaintOptions options;
  options.requestAnalysis = [this](CWaveDisp& pane) { RequestAnalysis(pane); };
  options.drawOverlay = [](QPainter& painter, CWaveDisp& pane, const PaneRectangle& plot) {
    view_analysis::DrawOverlay(painter, pane, plot);
  };
  options.voiceIdOpen = VoiceIdWindow() != nullptr;
  return options;
}

void CVexorView::paintEvent(QPaintEvent* /*event*/) {
  if (g_painting) return;
  // The flag is shared by all audio views, so a paint of one window also refuses a paint of
  // another until it has finished. Each way out after this line must clear it.
  g_painting = true;
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  PanePaintOptions options = PaintOptions();
  options.active = SourceActive != 0;
  CWaveDispPainter::Paint(p, SourcePane, options, &m_keptSourceImage);
  options.active = SourceActive == 0;
  // The two-pane analysis display paints the pane alone and uses no kept image; the other case
  // goes through Paint with m_keptDestImage.
  if (AnalysisShown && !SingleFileMode) {
    if (DestPane.PaneVisible) CWaveDispPainter::PaintPane(p, DestPane, DestPane.PaneRect, options);
  } else {
    CWaveDispPainter::Paint(p, DestPane, options, &m_keptDestImage);
  }

  // What the mouse and the transport show over a pane: drawn over the copied images in every paint.
  for (CWaveDisp* pane : {&SourcePane, &DestPane}) {
    if (!pane->PaneVisible || !pane->HasWaveFile()) continue;
    const PaneRectangle r = pane->PaneRect;
    const int plotBottom = r.bottom - pane->TimeAxisHeight;
    p.save();
    p.setClipRect(ToQRect(r));
    // XOR with white inverts what lies beneath, so bands and cursor show on light and dark grounds
    // alike: 204060 becomes DFBF9F. Where the cursor crosses a band, the second inversion brings
    // the image's own colour back.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // A QRect built from two points includes both, so the columns band[0] and band[1] are both
    // inverted, and plotBottom - 1 is the last row above the time axis.
    for (const auto& band : pane->InvertedBands)
      p.fillRect(QRect(QPoint(band[0], r.top), QPoint(band[1], plotBottom - 1)), Qt::white);
    const int32_t x = pane->PlayCursorX();
    if (x >= 0) {
      p.setPen(QPen(Qt::white, 1));
      p.drawLine(x, r.top, x, plotBottom - 1);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The stroke as it will be written: one point per column the curve covers.
    if (const std::vector<PanePoint> points = pane->PencilStrokePoints(); points.size() > 1) {
      QPolygon stroke;
      for (const auto& point : points) stroke << QPoint(point.x, point.y);
      p.setPen(QPen(ToQColor(pane->WaveColour), 1));
      p.drawPolyline(stroke);
    }
    p.restore();
  }
  // Drawn after the clip has been restored, so the rectangle may reach over both panes.
  // normalized() allows a drag to the left or upwards, which gives a negative width or height.
  if (m_rubberBandShown) {
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(m_rubberBand.normalized());
  }
  g_painting = false;
}

// ---------------------------------------------------------------- scroll bars

void CVexorView::OnHScroll(CWaveDisp& pane, int code, int position) {
  if (m_syncingControls || code < 0 || code > 5) return;
  pane.OnHScroll(static_cast<ScrollCode>(code), position);
  // The frame is repainted at once, not queued, so the picture keeps up while the thumb is being
  // dragged.
  repaint(ToQRect(pane.Controls.FrameRect));
  if (MirroringOn()) MirrorPane(pane, &pane == &SourcePane ? DestPane : SourcePane);
}

// ---------------------------------------------------------------- pane coordination

bool CVexorView::MirroringOn() const {
  if (!m_doc || !m_doc->m_bSyncScroll) return false;
  // Synchronised scrolling needs something in the lower pane to follow: either a destination or
  // the analysis of the source.
  return !DestPath.empty() || AnalysisShown;
}

// Mirroring goes one way and does not report back, so the two panes cannot keep triggering each
// other. The range is converted between the panes' timings rather than copied, and NeedsRecompute
// is set before the redraw so that an analysis is made for the new range.
void CVexorView::MirrorPane(CWaveDisp& from, CWaveDisp& to) {
  if (!from.HasWaveFile() || !to.HasWaveFile()) return;
  const auto [start, end] = MirrorRange(from.ViewStart, from.ViewEnd, TimingOf(from), TimingOf(to));
  to.NeedsRecompute = true;
  to.SetVisibleRange(start, end);
  to.Redraw();
}

// Both panes are redrawn because the mark of the active pane leaves one and appears in the other.
// A call that changes nothing returns before any drawing.
void CVexorView::SetSourceActive(bool active) {
  if ((SourceActive != 0) == active) return;
  SourceActive = active ? 1 : 0;
  SourcePane.Redraw();
  if (DestPane.AnalysisMode) DestPane.MovePlayCursor(-1);
  DestPane.Redraw();
}

void CVexorView::ZoomIn(int n) {
  if (Selecting) return;
  BeginWaitCursor();
  PencilMode = false;
  if (ZoomsSource()) {
    // A source view that already spans fewer than 100 samples is not narrowed further.
    if (SourcePane.ViewEnd - SourcePane.ViewStart >= 100) {
      SourcePane.ZoomIn(0.0, n);
      if (MirroringOn()) MirrorPane(SourcePane, DestPane);
    }
  } else {
    DestPane.ZoomIn(0.0, n);
    const bool sync = m_doc && m_doc->m_bSyncScroll;
    // Zooming the lower pane during the analysis display moves the source pane along even when
    // synchronised scrolling is off, because there both show the same sound.
    if ((sync && !DestPath.empty()) || AnalysisShown) MirrorPane(DestPane, SourcePane);
  }
  EndWaitCursor();
}

void CVexorView::ZoomOut(int n) {
  BeginWaitCursor();
  PencilMode = false;
  CWaveDisp& pane = ZoomsSource() ? SourcePane : DestPane;
  if (n == 0)
    pane.ZoomOut(0, 4.0);
  else
    pane.ZoomOut(1, static_cast<double>(n));
  if (MirroringOn()) MirrorPane(pane, &pane == &SourcePane ? DestPane : SourcePane);
  EndWaitCursor();
}

void CVexorView::ScrollToStart() {
  // Every transport run stops (plain playback too), as Scroll to End does: the view would
  // otherwise jump back to where the play position is.
  const int state = TransportState();
  if (state == kTransportPlaying || state == kTransportPaused || state == kTransportLive) StopTransport();
  CWaveDisp& pane = ActivePane();
  const uint32_t width = pane.ViewEnd - pane.ViewStart;
  // The view keeps its width: 5000 to 9000 becomes 0 to 4000. A width beyond the end of the file
  // is cut to its length.
  pane.SetVisibleRange(0, std::min(width, pane.Length));
  pane.Redraw();
  if (MirroringOn()) MirrorPane(pane, SourceActive ? DestPane : SourcePane);
}

void CVexorView::ScrollToEnd() {
  const int state = TransportState();
  if (state == kTransportPlaying || state == kTransportPaused || state == kTransportLive) StopTransport();
  CWaveDisp& pane = ActivePane();
  // The width is limited before the subtraction below, which is unsigned and would wrap round.
  // With a length of 3000 and a view 4000 wide, the range becomes 0 to 3000.
  const uint32_t width = std::min(pane.ViewEnd - pane.ViewStart, pane.Length);
  pane.SetVisibleRange(pane.Length - width, pane.Length);
  pane.Redraw();
  if (MirroringOn()) MirrorPane(pane, SourceActive ? DestPane : SourcePane);
}

void CVexorView::ReloadActiveDisplay() {
  BeginWaitCursor();
  CWaveDisp& pane = ActivePane();
  // This reads the wave again, for a change in the samples; RefreshActiveDisplay only applies the
  // range and redraws.
  pane.ReloadWave();
  pane.SetVisibleRange(pane.ViewStart, pane.ViewEnd);
  pane.Redraw();
  EndWaitCursor();
}

void CVexorView::RefreshActiveDisplay() {
  BeginWaitCursor();
  CWaveDisp& pane = ActivePane();
  pane.SetVisibleRange(pane.ViewStart, pane.ViewEnd);
  pane.Redraw();
  EndWaitCursor();
}

void CVexorView::RefreshSpectrogram() {
  for (CWaveDisp* pane : {&SourcePane, &DestPane}) {
    if (pane->AnalysisMode && !pane->HistogramMode) {
      ApplyAnalysisSettings(*pane, false);
      pane->NeedsRecompute = true;
      pane->Redraw();
    }
  }
}

void CVexorView::PreviewSpectrogramColours(int palette) {
  // Only the colours change: the stored matrix is recoloured, the spectrogram is not computed again.
  for (CWaveDisp* pane : {&SourcePane, &DestPane}) {
    if (pane->AnalysisMode && !pane->HistogramMode) {
      view_analysis::BuildHistogramPalette(*pane, palette);
      pane->Redraw();
    }
  }
}

void CVexorView::RefreshHistogram() {
  for (CWaveDisp* pane : {&SourcePane, &DestPane}) {
    if (pane->AnalysisMode && pane->HistogramMode) {
      ApplyAnalysisSettings(*pane, true);
      pane->Redraw();
    }
  }
}

void CVexorView::SetSourcePath(const std::string& path) {
  SourcePath = path;
  m_sourcePathLabel->setText(ui::ShownPath(path));
  if (!m_doc) return;
  // View and selection are remembered before the attach, which may change them. Each is put back
  // only if it ends within the new file: a selection of 40000 to 50000 is dropped, not shortened,
  // when the file has 45000 samples.
  const uint32_t viewStart = SourcePane.ViewStart, viewEnd = SourcePane.ViewEnd;
  const uint32_t selStart = SourcePane.SelStart, selEnd = SourcePane.SelEnd;
  if (SourcePane.AttachWave(&m_doc->m_SourceWave, ShowSourcePeak) != 0) return;
  if (viewEnd <= SourcePane.Length) SourcePane.SetVisibleRange(viewStart, viewEnd);
  if (selEnd <= SourcePane.Length) {
    SourcePane.SelStart = selStart;
    SourcePane.SelEnd = selEnd;
  }
  SourcePane.Redraw();
  OnUpdate();
}

void CVexorView::SetDestinationPath(const std::string& path) {
  // This copy does not last by itself: OnUpdate takes DestPath from the document's m_strDestPath
  // again, so the document should already hold the same path when this is called.
  DestPath = path;
  if (m_doc && m_doc->m_DestWave.IsOpen() && m_doc->m_DestWave.GetFileName() != path) m_doc->m_DestWave.Close();
  m_destPathLabel->setText(ui::ShownPath(path));
  if (path.empty() && !AnalysisShown && DestPane.Wave) DestPane.DetachWave();
  // A filter run names its still empty result file before it writes it and shows the pane itself
  // afterwards: attaching the empty file now would fail and drop the destination the run writes.
  std::error_code ec;
  if (!path.empty() && !AnalysisShown && std::filesystem::file_size(path, ec) == 0 && !ec) return;
  OnUpdate();
}

void CVexorView::ShowAnalysisDisplay(bool on, bool histogram) {
  // Set before anything else, since MirroringOn, OnUpdate and paintEvent all read it to decide
  // what the lower pane stands for.
  AnalysisShown = on;
  HistogramShown = histogram;
  if (on) {
    if (ITransport* t = TransportInstance(); t && t->GetScrubMode()) {
      EndScrubMode();
      t->StopPlayback();
    }
  }
  if (SingleFileMode) {
    if (on) {
      view_analysis::SetAnalysisMode(SourcePane, true, histogram);
      ApplyAnalysisSettings(SourcePane, histogram);
    } else {
      view_analysis::SetAnalysisMode(SourcePane, false, false);
      SourcePane.SetVisibleRange(SourcePane.ViewStart, SourcePane.ViewEnd);
      SourcePane.Redraw();
    }
    SourcePane.FrequencyBoxActive = false;
    DestPane.FrequencyBoxActive = false;
    SourcePane.DimOutsideSelection = true;
  } else if (on) {
    view_analysis::SetAnalysisMode(DestPane, true, histogram);
    DestPane.WavePath = SourcePane.GetWavePath();
    // The lower pane is bound to the source's own buffer, so no second file is opened. The
    // settings follow the attach, and the mirror call then gives it the source's range, whether or
    // not scrolling is synchronised.
    if (m_doc) DestPane.AttachWave(&m_doc->m_SourceWave, 0);
    ApplyAnalysisSettings(DestPane, histogram);
    DestPane.FrequencyBoxActive = false;
    DestPane.DimOutsideSelection = true;
    MirrorPane(SourcePane, DestPane);
  } else {
    view_analysis::SetAnalysisMode(DestPane, false, false);
    // Only the source wave is let go here. A destination that the document still names comes back
    // with the next OnUpdate.
    DestPane.DetachWave();
    m_destPathLabel->clear();
    DestPane.DimOutsideSelection = true;
    SourcePane.FrequencyBoxActive = false;
    DestPane.FrequencyBoxActive = false;
  }
  update();
}

void CVexorView::ResetFrequencyRange() {
  CWaveDisp& pane = ActivePane();
  const CVxGlobals& g = GetGlobals();
  auto reset = [&](CWaveDisp& p) {
    // The default range runs from 10 Hz to half the pane's sample rate, so a 44100 Hz file gets 10
    // to 22050; otherwise the limits stored in the settings are used.
    if (g.SpectroFDef) {
      p.BoxFMax = p.SampleRate * 0.5;
      p.BoxFMin = 10.0;
    } else {
      p.BoxFMax = g.SpectroFMaxFp;
      p.BoxFMin = g.SpectroFMinFp;
    }
    p.FrequencyBoxActive = false;
  };
  reset(pane);
  if (SingleFileMode) DestPane.FrequencyBoxActive = false;
  pane.Redraw();
}

void CVexorView::UpdatePaneCursor() {
  const QPoint point = mapFromGlobal(QCursor::pos());
  if (Inside(PlotArea(SourcePane), point) && !StatusProgressShown() && CursorKind != 0) SetCursorKind(0);
}

// ---------------------------------------------------------------- transport and play cursor

int CVexorView::TransportState() const {
  ITransport* t = TransportInstance();
  return t ? t->GetState() : kTransportStopped;
}

bool CVexorView::TransportRecording() const {
  const int state = TransportState();
  return state == kTransportRecording || state == kTransportRecordPaused;
}

void CVexorView::StopTransport() {
  // A recording is stopped as the recording window's Stop stops it: the take is finished and
  // counted, and the next Rec continues it. Stopping only what plays would leave the input recording
  // while the transport shows it stopped, and that Rec would make a new take over the running one.
  if (IRecordDialog* recorder = RecordDialogInstance()) {
    const int state = TransportState();
    // With the recording window open but only playback running, this test fails and the ordinary
    // stop below does the work.
    if (state == kTransportRecording || state == kTransportRecordPaused || state == kTransportLive) {
      recorder->StopTransport();
      KillPlayCursorTimer();
      return;
    }
  }
  g_Abort = 1;
  // A stop made here ends Play Looped too: a looping transport starts its loop again as it stops,
  // which would undo the stop, or pause what the command plays next.
  if (m_doc) m_doc->m_bLoopPlay = 0;
  if (ITransport* t = TransportInstance()) {
    t->SetLoop(false);
    t->StopPlayback();
  }
  KillPlayCursorTimer();
}

void CVexorView::EndScrubMode() {
  if (ITransport* t = TransportInstance()) {
    t->SetScrubMode(false);
    t->SetPlaySpeed(1000, false);
  }
}

void CVexorView::KillPlayCursorTimer() { m_playTimer->stop(); }

bool CVexorView::PlayCursorTimerActive() const { return m_playTimer->isActive(); }

void CVexorView::MovePlayCursor(int32_t position) { ActivePane().MovePlayCursor(position); }

void CVexorView::OnPlayCursorTimer() {
  ITransport* t = TransportInstance();
  uint32_t position = t ? t->GetPlayPosition() : 0;
  // A filter preview plays the processed range from its start.
  if (g_Busy) position += static_cast<uint32_t>(std::max<int64_t>(0, g_ProcessStart));
  const int state = TransportState();
  CWaveDisp& pane = ActivePane();
  // The timer ends itself here on any other state, pause included, after one last move that leaves
  // the cursor at the final position.
  if (state != kTransportPlaying && state != kTransportRecording) {
    KillPlayCursorTimer();
    pane.MovePlayCursor(static_cast<int32_t>(std::min<uint32_t>(position, INT32_MAX)));
    return;
  }
  if (TrackPlayback) {
    // The view is scrolled before the cursor is moved below, so the cursor is placed in the range
    // now shown. The lower pane follows as well when the source is active, but only the active
    // pane gets the cursor.
    pane.FollowPlayPosition(position);
    if (SourceActive && !SingleFileMode && DestPane.HasWaveFile()) DestPane.FollowPlayPosition(position);
  }
  // MovePlayCursor takes a signed position, so values above INT32_MAX are held there instead of
  // turning negative.
  pane.MovePlayCursor(static_cast<int32_t>(std::min<uint32_t>(position, INT32_MAX)));
}

// ---------------------------------------------------------------- indicators

ui::IndicatorSource CVexorView::GetIndicatorSource() const {
  ui::IndicatorSource source;
  source.kind = ui::ViewKind::Audio;
  const CWaveDisp& pane = ActivePane();
  // Without a wave the source carries only its kind, and the other fields keep their defaults.
  if (!pane.HasWaveFile()) return source;
  source.channels = pane.Channels;
  source.sampleRate = static_cast<uint32_t>(pane.SampleRate);
  source.bitsText = pane.FormatBitsText();
  source.cursorText = pane.FormatPosition(pane.CursorPos);
  // FormatSelection fills all three texts, but only the length goes to the indicator.
  std::string start, end, length;
  pane.FormatSelection(&start, &end, &length);
  source.selectionText = length;
  return source;
}

