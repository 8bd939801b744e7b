#pragma once
// Computes the spectrogram and amplitude histogram of wave panes outside any paint.
//
// A pane widget's paint never computes: it draws the pane's last analysis image (or its background
// while there is none) and calls RequestAnalysis. When the pane needs a new image (NeedsRecompute)
// or new colours (NeedsRecolour), the runner does that work from a queued call on the main thread,
// column by column; after two seconds it shows the progress dialog, whose updates pump events and
// whose Cancel stops the run keeping the part done. When the work ends the widget is updated, and
// its next paint draws the new image with DrawAnalysisImage.
//
// Only one computation runs at a time: a request made while one runs (a paint inside its pump,
// another pane) waits for it. A resize, a new range, a mode switch, a detach or the document's close
// during a run ends it at its next column (the pane asks again); a pane or widget destroyed during a
// run ends it without the pane being touched again. Owners call Forget(pane) before a pane goes away.
//
// Use from a pane widget:
//   void PaneWidget::paintEvent(QPaintEvent*) {
//     QPainter painter(this);
//     ...
//     if (pane.AnalysisMode) {
//       views::CAnalysisRunner::Instance().RequestAnalysis(&pane, this, plot);
//       views::CAnalysisRunner::DrawAnalysisImage(painter, pane, QRect(plot.left, plot.top, ...));
//     }
//   }
//   PaneWidget::~PaneWidget() { views::CAnalysisRunner::Instance().Forget(&pane); }
#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <vector>

#include "views/model/WaveDisp.h"

class QPainter;
class QWidget;

namespace views {

class CAnalysisRunner : public QObject {
  Q_OBJECT
 public:
  static CAnalysisRunner& Instance();

  // From a pane widget's paint while the pane shows the spectrogram or the histogram: schedules the
  // computation or the recolouring the pane needs, for the plot rectangle `plot` (view client
  // coordinates of `widget`, which is updated when the image changes). Returns at once.
  void RequestAnalysis(CWaveDisp* pane, QWidget* widget, const PaneRectangle& plot);
  // The pane's owner no longer wants its image (it goes away, or switches the display): pending
  // work for it is dropped and a run on it ends at its next column. A pane destroyed during a run is
  // never touched again, whether it was forgotten or not.
  void Forget(CWaveDisp* pane);
  // A computation is running (and may be pumping events).
  bool Busy() const { return m_running; }
  // The pane has work waiting.
  bool Pending(const CWaveDisp* pane) const;
  // Draws the pane's analysis image (bottom-up rows) stretched into `target`; nothing without one.
  static void DrawAnalysisImage(QPainter& painter, const CWaveDisp& pane, const QRect& target);

  // Does the waiting work now (the queued call does the same).
  void RunPending();
  // The clock the two-second rule reads (tests make time pass faster).
  void SetClock(std::function<uint64_t()> clock) { m_clock = std::move(clock); }

 private:
  CAnalysisRunner();
  struct Request {
    CWaveDisp* pane = nullptr;
    QPointer<QWidget> widget;
    PaneRectangle plot;
  };
  // What a failed run was tried on; the same pane, file, range and plot are not tried again until
  // one of them changes (a wave error would otherwise come back with every paint).
  struct Failure {
    CWaveDisp* pane = nullptr;
    uint64_t serial = 0;
    uint32_t generation = 0, viewStart = 0, viewEnd = 0;
    PaneRectangle plot;
    bool operator==(const Failure&) const = default;
  };
  class Progress;

  void Schedule();
  void Run(Request request);
  static Failure FailureOf(const Request& request);

  std::vector<Request> m_pending;
  const CWaveDisp* m_current = nullptr;  // the pane of the running computation
  bool m_currentForgotten = false;       // forgotten while its run pumps
  std::vector<Failure> m_failures;
  bool m_running = false;
  bool m_scheduled = false;
  bool m_quitting = false;
  std::function<uint64_t()> m_clock;
};

}  // namespace views
