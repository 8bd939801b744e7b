// The analysis displays' computations, run from a queued call instead of the paint.
#include "views/AnalysisRunner.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "platform/Globals.h"
#include "platform/Pump.h"
#include "ui/ProgressDlg.h"
#include "ui/QtPlatform.h"
#include "views/model/AnalysisJob.h"

namespace views {

namespace {
// While an edit or a filter run pumps events, a computation waits: it would reset the abort flag
// the run polls and read the buffers the run is using.
constexpr int kBusyRetryMs = 100;
}  // namespace

// The progress of one run: the application's progress dialog, opened by the job after two seconds,
// and the pump that keeps its Cancel button live.
class CAnalysisRunner::Progress : public IAnalysisProgress {
 public:
  Progress(CAnalysisRunner& runner, const Request& request) : m_runner(runner), m_request(request) {}
  // Covers a job that returns without calling Close; after an earlier Close the dialog pointer is
  // null and this one does nothing.
  ~Progress() override { Close(); }

  uint64_t NowMs() override { return m_runner.m_clock ? m_runner.m_clock() : IAnalysisProgress::NowMs(); }
  void Open(const std::string& text) override {
    if (m_dialog) return;
    QWidget* parent = ui::GetMainWindow();
    if (!parent && m_request.widget) parent = m_request.widget->window();
    m_dialog = new ui::CProgress2Dlg;
    m_dialog->SetRange(0, 1000);
    m_dialog->Create(parent);
    m_dialog->show();
    m_dialog->SetMessage(text);
    platform::PumpMessages();
  }
  // Pumps even while no dialog is open, so a paint, a Forget or a quit can arrive in the middle of
  // a run; PaneAlive then reports it.
  void SetPos(int32_t permille) override {
    if (m_dialog) {
      m_dialog->SetPos(permille);
      m_dialog->RefreshTexts();
    }
    platform::PumpMessages();
  }
  // m_dialog is cleared before DestroyWindow, so a call that comes back in while the window goes
  // down finds no dialog to use.
  void Close() override {
    if (!m_dialog) return;
    ui::CProgress2Dlg* dialog = m_dialog;
    m_dialog = nullptr;
    dialog->DestroyWindow();
    dialog->deleteLater();
  }
  // Goes false once the widget is deleted (the QPointer turns null), Forget names the running
  // pane, or the application starts to quit. It reads the runner's flags and not the pane, which
  // may already be gone.
  bool PaneAlive() override {
    return m_request.widget && !m_runner.m_currentForgotten && !m_runner.m_quitting &&
           !QCoreApplication::closingDown();
  }

 private:
  CAnalysisRunner& m_runner;
  const Request& m_request;
  QPointer<ui::CProgress2Dlg> m_dialog;
};

CAnalysisRunner& CAnalysisRunner::Instance() {
  static CAnalysisRunner runner;
  return runner;
}

CAnalysisRunner::CAnalysisRunner() {
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_quitting = true; });
}

// Keeps at most one waiting request per pane. A repeated request takes over the newest widget and
// plot but keeps its place in the queue: paints at 800 and then 900 pixels wide before the queued
// call lead to one computation, at 900.
void CAnalysisRunner::RequestAnalysis(CWaveDisp* pane, QWidget* widget, const PaneRectangle& plot) {
  if (!pane || !widget || !pane->AnalysisMode) return;
  if (!pane->NeedsRecompute && !pane->NeedsRecolour()) return;
  auto same = [pane](const Request& r) { return r.pane == pane; };
  auto it = std::find_if(m_pending.begin(), m_pending.end(), same);
  if (it != m_pending.end()) {
    it->widget = widget;
    it->plot = plot;
  } else {
    m_pending.push_back({pane, widget, plot});
  }
  Schedule();
}

void CAnalysisRunner::Forget(CWaveDisp* pane) {
  std::erase_if(m_pending, [pane](const Request& r) { return r.pane == pane; });
  std::erase_if(m_failures, [pane](const Failure& f) { return f.pane == pane; });
  if (m_running && m_current == pane) m_currentForgotten = true;
}

// The running computation does not count as pending, because RunPending takes its request off the
// queue before Run.
bool CAnalysisRunner::Pending(const CWaveDisp* pane) const {
  return std::any_of(m_pending.begin(), m_pending.end(), [pane](const Request& r) { return r.pane == pane; });
}

void CAnalysisRunner::Schedule() {
  if (m_scheduled || m_running) return;  // a run that ends looks at the waiting work itself
  m_scheduled = true;
  QMetaObject::invokeMethod(this, [this] { RunPending(); }, Qt::QueuedConnection);
}

// Works through the queue until it is empty, including requests that paints add while a run pumps.
// A call that arrives during a run returns at m_running and leaves the work to the outer loop.
void CAnalysisRunner::RunPending() {
  m_scheduled = false;
  if (m_running) return;
  while (!m_pending.empty()) {
    if (g_Busy != 0) {
      // The flag stays up while the timer waits, so that new requests join the queue without
      // posting a second call.
      m_scheduled = true;
      QTimer::singleShot(kBusyRetryMs, this, [this] { RunPending(); });
      return;
    }
    // Run gets its own copy, already off the queue: a run pumps events, and RequestAnalysis or
    // Forget may then change m_pending and invalidate a reference into it.
    Request request = m_pending.front();
    m_pending.erase(m_pending.begin());
    if (request.widget) Run(request);
  }
}

CAnalysisRunner::Failure CAnalysisRunner::FailureOf(const Request& request) {
  const CWaveDisp& pane = *request.pane;
  return {request.pane, pane.Serial(), pane.AnalysisGeneration, pane.ViewStart, pane.ViewEnd, request.plot};
}

void CAnalysisRunner::Run(Request request) {
  CWaveDisp& pane = *request.pane;
  if (!pane.AnalysisMode) return;
  const PaneRectangle& plot = request.plot;
  if (pane.NeedsRecompute) {
    // Taken before the job starts, since events pumped during the run can change the pane's range
    // or generation, and the failure must name what was really tried.
    const Failure failure = FailureOf(request);
    if (std::find(m_failures.begin(), m_failures.end(), failure) != m_failures.end()) return;
    m_running = true;
    m_current = request.pane;
    m_currentForgotten = false;
    // The address alone cannot identify the pane after the run, as a new pane may be given the
    // memory of a destroyed one; the serial tells them apart.
    const uint64_t serial = pane.Serial();
    AnalysisResult result;
    {
      Progress progress(*this, request);
      CAnalysisJob job(pane, pane.HistogramMode ? CAnalysisJob::Kind::Histogram : CAnalysisJob::Kind::Spectrogram);
      result = job.Run(plot.left, plot.top, plot.right, plot.bottom, progress);
    }
    const bool forgotten = m_currentForgotten;
    m_running = false;
    m_current = nullptr;
    m_currentForgotten = false;
    // The pane was destroyed during the run: nothing of it may be touched.
    if (!CWaveDisp::IsLive(request.pane, serial)) return;
    std::erase_if(m_failures, [&](const Failure& f) { return f.pane == request.pane; });
    // Any other result leaves no entry, so a later request for the same range and plot may run
    // again. The erase above keeps the list to one entry per pane.
    if (result == AnalysisResult::NotStarted) m_failures.push_back(failure);
    if (forgotten) return;
  } else if (pane.NeedsRecolour()) {
    pane.RedrawAnalysis(plot.left, plot.top, plot.right, plot.bottom);
  } else {
    return;
  }
  if (request.widget) request.widget->update();
}

void CAnalysisRunner::DrawAnalysisImage(QPainter& painter, const CWaveDisp& pane, const QRect& target) {
  const CAnalysisImage& image = pane.AnalysisImage;
  if (image.Empty() || image.Width <= 0 || image.Height <= 0 || target.isEmpty()) return;
  // Wraps the pixels without copying them, so the pane's image must stay unchanged until drawImage
  // returns.
  const QImage bits(image.Bits.data(), image.Width, image.Height, image.Stride, QImage::Format_BGR888);
  painter.save();
  // The rows are stored bottom row first: draw them upside down into the target.
  painter.translate(target.left(), target.top() + target.height());
  // With a target at top 20 and 100 high, the origin sits at y = 120 and y now grows upwards: row
  // 0 lands at the bottom edge and the last row at 20.
  painter.scale(1.0, -1.0);
  painter.drawImage(QRect(0, 0, target.width(), target.height()), bits);
  painter.restore();
}

}  // namespace views
