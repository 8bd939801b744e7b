// The main audio view's own commands: play with margins, play from here, go to a location, the
// start time, locked markers, synchronised panes, pencil mode, the analysis buttons and their
// properties, the peak-file rebuild and printing; and the keys of the audio window.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QPainter>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>

#include "document/ClipboardWave.h"
#include "document/CutList.h"
#include "document/VexorDoc.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "resources/Commands.h"
#include "resources/PreferencePages.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/MainFrameInterface.h"
#include "ui/ProgramPrinter.h"
#include "views/PanePainter.h"
#include "views/VexorView.h"
#include "views/model/ViewRules.h"
#include "wave/TransportInterface.h"

namespace {
// A second "Play from here" while one runs (it pumps messages) returns at once.
bool g_playFromHereRunning = false;

// Pumps messages while the transport winds down; a device that never reports its stop is given
// up on after two seconds.
template <class Busy>
void WaitWhileTransport(Busy busy) {
  QElapsedTimer clock;
  clock.start();
  while (busy() && clock.elapsed() < 2000) {
    platform::PumpMessages();
    QThread::msleep(1);
  }
}
}  // namespace

void CVexorView::MapCommands() {
  MapCommand(ID_PLAY_RANGE_HALF_SEC, [this] { PlaySelectionWithMargin(250); });
  MapCommand(ID_PLAY_RANGE_1_SEC, [this] { PlaySelectionWithMargin(500); });
  MapCommand(ID_PLAY_RANGE_2_SEC, [this] { PlaySelectionWithMargin(1000); });
  MapCommand(ID_PLAY_RANGE_4_SEC, [this] { PlaySelectionWithMargin(2000); });
  // Play Range waits for a recording to end: greyed meanwhile, not enabled and silent. It plays the
  // source whichever pane is active: a source that holds no sound (a new recording, beside a
  // destination or not) has nothing to play unless it would stop what plays.
  for (unsigned id : {ID_PLAY_RANGE_HALF_SEC, ID_PLAY_RANGE_1_SEC, ID_PLAY_RANGE_2_SEC, ID_PLAY_RANGE_4_SEC})
    MapUpdate(id, [this](ui::CCmdUI& ui) {
      const bool sound = m_doc && SourcePane.Length > 0;
      ui.Enable(!TransportRecording() && (sound || TransportState() != kTransportStopped));
      if (!sound) ui.SetReason(CVexorDoc::kHoldsNoSoundReason);
    });
  MapCommand(IDC_SPECTROGRAM_BUTTON, [this] { OnSpectrogramButton(); });
  MapCommand(IDC_HISTOGRAM_BUTTON, [this] { OnHistogramButton(); });
  MapCommand(IDC_ZOOMIN_BUTTON, [this] { ZoomIn(2); });
  MapCommand(IDC_ZOOMOUT_BUTTON, [this] { ZoomOut(4); });
  MapCommand(ID_ZOOM_OUT_FULL, [this] { ZoomOut(-1); });
  MapCommand(ID_ZOOM_OUT_LAST, [this] { ZoomOut(0); });
  MapCommand(ID_MARKER_LOCKMARKERS, [this] { OnLockMarkers(); });
  MapUpdate(ID_MARKER_LOCKMARKERS, [this](ui::CCmdUI& ui) { ui.SetCheck(LockMarkers); });
  MapCommand(ID_SYNC_FILES, [this] { OnSyncFiles(); });
  MapUpdate(ID_SYNC_FILES, [this](ui::CCmdUI& ui) { ui.SetCheck(m_doc && m_doc->m_bSyncScroll); });
  MapCommand(ID_EDITPENCIL, [this] { OnPencilEditing(); });
  MapUpdate(ID_EDITPENCIL, [this](ui::CCmdUI& ui) {
    if (ActivePane().EnvelopeFlag) {
      PencilMode = false;
      ui.Enable(false);
    } else {
      ui.Enable(true);
    }
    ui.SetCheck(PencilMode);
  });
  MapCommand(ID_EDIT_ANALYSIS_PROPERTIES, [this] { OnEditAnalysisProperties(); });
  MapCommand(ID_VIEW_REBUILDPEAKFILE, [this] { OnRebuildPeakFile(); });
  MapCommand(ID_PLAY_FROM_HERE, [this] { OnPlayFromHere(); });
  MapCommand(ID_GOTO, [this] { OnGotoLocation(); });
  MapUpdate(ID_GOTO, [](ui::CCmdUI& ui) { ui.Enable(true); });
  MapCommand(ID_STARTTIME, [this] { OnSetStartTime(); });
  MapCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
  MapCommand(ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(); });
  MapCommand(ID_FILE_PRINT_PREVIEW, [this] {
    // The page as Print would put it on the program's printer, painted by the same code.
    QPrintPreviewDialog preview(&ui::ProgramPrinter(), this);
    preview.setObjectName("PrintPreview");
    preview.setWindowTitle("Print Preview");
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) {
      QPainter p;
      if (p.begin(printer)) PrintPage(p, p.viewport());
    });
    preview.exec();
  });
  // The audio window's own keys (the command table marks them); the others are the main frame's
  // and reach the view through its routing.
  for (const resources::Command& command : resources::Commands()) {
    if (!(command.ways & resources::kViewKeys)) continue;
    auto* action = new QAction(this);
    action->setData(command.id);
    action->setShortcuts(ui::CommandShortcuts(command.id));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    const unsigned id = command.id;
    connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
    addAction(action);
  }
}

void CVexorView::SendCommand(unsigned id) {
  ui::IMainFrame* frame = ui::MainFrame();
  if (frame && frame->ActiveView() == this) {
    frame->OnCommand(id);
    return;
  }
  if (OnCmdMsg(id)) return;
  if (ui::CDocument* document = GetDocument(); document && document->OnCmdMsg(id)) return;
  if (m_doc) m_doc->OnCmdMsg(id);
}

// ---------------------------------------------------------------- play

void CVexorView::PlaySelectionWithMargin(int ms) {
  if (TransportRecording()) return;
  const int state = TransportState();
  if (state == kTransportPlaying || state == kTransportPaused || state == kTransportLive) {
    StopTransport();
    WaitWhileTransport([this] {
      const int s = TransportState();
      return s == kTransportRecording || s == kTransportPlaying;
    });
  }
  EndScrubMode();
  if (!m_doc) return;
  CWaveDisp& pane = ActivePane();
  const auto [start, end] = PlayRangeWithMargin(TimingOf(pane), pane.SelStart, pane.SelEnd, ms);
  m_doc->PlayRange(m_doc->m_SourceWave, start, end);
}

void CVexorView::OnPlayFromHere() {
  if (g_playFromHereRunning || !m_doc) return;
  g_playFromHereRunning = true;
  const int state = TransportState();
  if (state == kTransportStopped) {
    if (SourceActive) {
      m_doc->PlayRange(m_doc->m_SourceWave, SourcePane.PixelToPosition(ContextPoint.x()), SourcePane.Length);
    } else if (AnalysisShown && !SingleFileMode) {
      m_doc->PlayRange(m_doc->m_SourceWave, DestPane.PixelToPosition(ContextPoint.x()), SourcePane.Length);
    } else {
      m_doc->PlayRange(m_doc->m_DestWave, DestPane.PixelToPosition(ContextPoint.x()), DestPane.Length);
    }
  } else if (!TransportRecording()) {
    StopTransport();
    WaitWhileTransport([this] { return TransportState() != kTransportStopped; });
  }
  g_playFromHereRunning = false;
}

// ---------------------------------------------------------------- go to, start time

void CVexorView::OnGotoLocation() {
  const std::optional<GotoAnswer> answer = m_services.GotoDialog(this, false);
  if (!answer) return;
  CWaveDisp& pane = ActivePane();
  const PaneTiming timing = TimingOf(pane);
  const uint32_t location = GotoLocationBytes(timing, answer->samples, answer->seconds, answer->sampleNumber);
  const auto [start, end] = GotoRange(timing, std::min(location, pane.Length));
  pane.SetVisibleRange(start, end);
  if (answer->addMarker) pane.AddMarker(std::min(location, pane.Length));
  pane.Redraw();
}

void CVexorView::OnSetStartTime() {
  const std::optional<GotoAnswer> answer = m_services.GotoDialog(this, true);
  if (!answer) return;
  CWaveDisp& pane = ActivePane();
  pane.SetStartTime(answer->seconds);
  pane.Redraw();
}

// ---------------------------------------------------------------- toggles

void CVexorView::OnLockMarkers() {
  LockMarkers = !LockMarkers;
  GetGlobals().LockMarkers = LockMarkers;
  platform::WriteProfileInt(settings::kMainSection, "LockMarkers", LockMarkers ? 1 : 0);
}

void CVexorView::OnSyncFiles() {
  CVxGlobals& g = GetGlobals();
  g.SyncHScroll = g.SyncHScroll ? 0 : 1;
  if (m_doc) m_doc->m_bSyncScroll = g.SyncHScroll;
}

void CVexorView::OnPencilEditing() { PencilMode = !PencilMode; }

void CVexorView::OnSpectrogramButton() {
  ResetFrequencyRange();
  const bool on = AnalysisShown ? HistogramShown : !HistogramShown;
  if (m_doc && !SingleFileMode)
    m_doc->SetDisplayMode(on, false);
  else
    ShowAnalysisDisplay(on, false);
}

void CVexorView::OnHistogramButton() {
  ResetFrequencyRange();
  const bool h = !(AnalysisShown && HistogramShown);
  if (m_doc && !SingleFileMode)
    m_doc->SetDisplayMode(h, h);
  else
    ShowAnalysisDisplay(h, h);
}

void CVexorView::OnEditAnalysisProperties() {
  m_services.ShowPreferences(ActivePane().HistogramMode ? resources::kHistogramPage : resources::kSpectrogramPage);
}

// ---------------------------------------------------------------- peak file

void CVexorView::OnRebuildPeakFile() {
  platform::ShowStatusText(platform::LoadString(IDS_DRIVER_BUILDING_PEAKS));
  BeginWaitCursor();
  CWaveDisp* pane = &ActivePane();
  if (m_doc && m_doc->m_bFastEdit) {
    pane = &SourcePane;
    if (auto* cutList = dynamic_cast<CCutList*>(m_doc->m_SourceWave.GetCutList()))
      cutList->RebuildPeakFiles();
    else
      pane->BuildPeakFile(0, 0);
  } else {
    pane->BuildPeakFile(0, 0);
  }
  pane->LoadOverview();
  pane->SetVisibleRange(pane->ViewStart, pane->ViewEnd);
  pane->Redraw();
  EndWaitCursor();
  platform::ShowStatusText(platform::LoadString(IDS_READY));
}

// ---------------------------------------------------------------- printing

void CVexorView::OnFilePrint() {
  // The program's printer, as Print Setup left it.
  QPrinter& printer = ui::ProgramPrinter();
  if (!m_services.PrintSetup(printer, this)) return;
  QPainter p;
  if (!p.begin(&printer)) {
    platform::AfxMessageBox(IDS_VIEW_PRINT_FAILED, platform::MB_ICONEXCLAMATION);
    return;
  }
  PrintPage(p, p.viewport());
}

void CVexorView::PrintPage(QPainter& p, const QRect& page) {
  // The page is laid out in the view's own units: as wide as the view (so each pane keeps its
  // columns of samples) and as tall as the page's shape makes it, so the panes stretch down the
  // whole page. It is painted into an image at the screen's font resolution, one pixel a unit as
  // the wave's one-pixel columns need, so labels and gaps keep their proportion to the waveform on
  // screen whatever the printer's resolution; the image is scaled smoothly onto the page.
  const int across = std::max(1, width());
  const double scale = static_cast<double>(page.width()) / across;
  const int tall = std::max(1, static_cast<int>(page.height() / scale));
  QImage sheet(across, tall, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  const QFont font = CWaveDispPainter::LabelFont(SourcePane);
  {
    QPainter q(&sheet);
    q.setFont(font);
    const QFontMetrics fm = q.fontMetrics();
    const int line = fm.height();
    const int gap = line / 2;
    PanePaintOptions options = PaintOptions();
    options.printing = true;
    options.requestAnalysis = nullptr;  // a page shows what was computed
    // Each pane under its caption line (the file's path, as the view shows it above the pane).
    struct Printed {
      CWaveDisp* pane;
      QString caption;
      bool active;
    };
    std::vector<Printed> panes{{&SourcePane, m_sourcePathLabel ? m_sourcePathLabel->text() : QString(), SourceActive != 0}};
    // The destination only when it holds a file: an empty pane would take half the page.
    if (DestPane.PaneVisible && DestPane.Length > 1 && !DestPane.WavePath.empty())
      panes.push_back({&DestPane, m_destPathLabel ? m_destPathLabel->text() : QString(), SourceActive == 0});
    // The overview strip keeps its height on screen; the panes share the rest.
    const PaneRectangle strip = SourcePane.OverviewRect;
    int y = strip.Height() + gap;
    const int count = static_cast<int>(panes.size());
    const int each = std::max(line, (tall - y - count * (line + gap)) / count);
    CWaveDispPainter::PaintOverview(q, SourcePane, {strip.left, 0, strip.right, strip.Height()});
    for (const Printed& printed : panes) {
      const PaneRectangle shown = printed.pane->PaneRect;
      q.setFont(font);
      q.setPen(Qt::black);
      q.drawText(QRect(shown.left, y, shown.Width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                 fm.elidedText(printed.caption, Qt::ElideMiddle, shown.Width()));
      y += line;
      options.active = printed.active;
      // The pane's own rectangle is the page's while it is painted (the analysis image is drawn
      // into it), and the screen's again after.
      printed.pane->PaneRect = {shown.left, y, shown.right, y + each};
      CWaveDispPainter::PaintPane(q, *printed.pane, printed.pane->PaneRect, options);
      printed.pane->PaneRect = shown;
      y += each + gap;
    }
  }
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(page.left(), page.top(), across * scale, tall * scale), sheet);
  p.restore();
}
