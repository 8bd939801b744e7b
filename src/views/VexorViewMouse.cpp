// The mouse side of the main audio view: presses, drags, releases, double clicks, the right
// button, the wheel, the overview strip and the cursor shapes.
#include <QApplication>
#include <QMenu>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

#include "wave/TransportInterface.h"
#include "document/ClipboardWave.h"
#include "document/Undo.h"
#include "document/VexorDoc.h"
#include "document/VexorDocCommon.h"
#include "document/WaveUtils.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "ui/MainFrameInterface.h"
#include "resources/Commands.h"
#include "resources/Menus.h"
#include "resources/PreferencePages.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "views/AnalysisHooks.h"
#include "views/VexorView.h"
#include "views/ViewArt.h"
#include "views/model/ViewRules.h"
#include "wave/GlobalHelpers.h"

// Turns mouse input over the view into edits of the source and destination panes. The Qt handlers
// filter by button and pass positions on: a left press makes a pane active, moves with the button
// held work out which gesture is under way, and the release carries it out. The gesture is kept in
// members that all three share (PressX, AnchorX, Selecting, DragMarker and the dragging flags), so
// the release has to reset them before the next press. Wheel turns and overview drags change the
// visible range and copy it to the other pane while mirroring is on. The context menu yields a
// command id, which goes out through SendCommand.
bool CVexorView::Inside(const PaneRectangle& r, const QPoint& point) {
  // The left and top edges belong to the rectangle, the right and bottom ones do not, so a point
  // on the border of two touching rectangles hits only one of them.
  return point.x() >= r.left && point.x() < r.right && point.y() >= r.top && point.y() < r.bottom;
}

// Leaves out the ruler column at the left, so a move over the ruler starts no selection and picks
// up no marker.
PaneRectangle CVexorView::PlotArea(const CWaveDisp& pane) const {
  PaneRectangle r = pane.PaneRect;
  r.left += pane.RulerWidth;
  return r;
}

bool CVexorView::InsideSourceFrame(const QPoint& point) const {
  return SourcePane.PaneVisible && Inside(SourcePane.Controls.FrameRect, point);
}

bool CVexorView::InsideDestFrame(const QPoint& point) const {
  return DestPane.PaneVisible && Inside(DestPane.Controls.FrameRect, point);
}

// The kind is remembered so that the move handler can leave the cursor alone while it stays the
// same. A number outside 0 to 4 drops the view's own cursor.
void CVexorView::SetCursorKind(int kind) {
  CursorKind = kind;
  switch (kind) {
    case 0: setCursor(Qt::ArrowCursor); break;
    case 1: setCursor(Qt::SizeHorCursor); break;
    case 2: setCursor(ViewArtCursor(IDC_MARKER_CURSOR)); break;
    case 3: setCursor(ViewArtCursor(IDC_PENCIL_CURSOR)); break;
    case 4: setCursor(ViewArtCursor(IDC_SCRUB_CURSOR)); break;
    default: unsetCursor(); break;
  }
}

// ---------------------------------------------------------------- Qt events

void CVexorView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDown(event->modifiers(), event->position().toPoint());
  event->accept();
}

void CVexorView::mouseMoveEvent(QMouseEvent* event) {
  OnMouseMoveHandler(event->buttons(), event->modifiers(), event->position().toPoint());
  event->accept();
}

void CVexorView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonUp(event->modifiers(), event->position().toPoint());
  if (event->button() == Qt::RightButton) ShowContextMenu(event->position().toPoint());
  event->accept();
}

void CVexorView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDblClk(event->position().toPoint());
  if (event->button() == Qt::RightButton) OnRButtonDblClk();
  event->accept();
}

void CVexorView::wheelEvent(QWheelEvent* event) {
  // With wheel zoom off the turn keeps the base view's behaviour.
  if (!GetGlobals().MouseWheelZoom) {
    ui::CView::wheelEvent(event);
    return;
  }
  DoWheelZoom(event->angleDelta().y(), event->modifiers(), event->globalPosition().toPoint());
  event->accept();
}

void CVexorView::leaveEvent(QEvent* event) {
  // -1 stands for none of the five shapes, so the next move over a plot sets the cursor afresh.
  CursorKind = -1;
  // A stroke still open when the pointer leaves is thrown away, not written to the sound.
  if (PencilMode && PencilDrawing) {
    PencilDrawing = false;
    AbandonPencilStroke(ActivePane());
  }
  ui::CView::leaveEvent(event);
}

bool CVexorView::eventFilter(QObject* watched, QEvent* event) {
  // Wheel turns over the view's own controls zoom too while wheel zoom is on.
  if (event->type() == QEvent::Wheel && GetGlobals().MouseWheelZoom) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // The position goes on in global coordinates because the event's local ones belong to the
    // watched control; DoWheelZoom maps them back to the view.
    DoWheelZoom(wheel->angleDelta().y(), wheel->modifiers(), wheel->globalPosition().toPoint());
    // The event ends here, so a control under the pointer does not act on the same turn as well.
    return true;
  }
  return ui::CView::eventFilter(watched, event);
}

// ---------------------------------------------------------------- left button

void CVexorView::OnLButtonDown(Qt::KeyboardModifiers /*keys*/, const QPoint& point) {
  ITransport* transport = TransportInstance();
  // In scrub mode a press changes neither the active pane nor the selection; playing starts with
  // the first move.
  if (transport && transport->GetScrubMode()) return;
  const int state = TransportState();
  if (state == kTransportRecording || state == kTransportPlaying) StopTransport();
  DraggingSelStart = 0;
  CWaveDisp* target = nullptr;
  if (InsideSourceFrame(point)) {
    target = &SourcePane;
  } else if (InsideDestFrame(point)) {
    // A destination without a file cannot become the active pane.
    if (DestPane.GetWavePath().empty()) return;
    target = &DestPane;
  } else {
    return;
  }
  // The moves and the release find their pane through ActivePane(), so the press has to settle it
  // before any of them arrive.
  SetSourceActive(target == &SourcePane);
  // A spectrogram or histogram has no levels to draw: a stroke over one would write nonsense.
  if (PencilMode && !PencilDrawing && !target->AnalysisMode) {
    PencilDrawing = true;
    target->BeginPencil(point.x(), point.y());
  }
}

// The order of the tests sets what wins: pencil, scrub, a drag or selection already running, a
// marker, a selection edge, the Shift box, and last a new selection. A drag or selection that has
// begun is remembered in its member, so later moves go straight to its branch and cannot turn into
// something else on the way.
void CVexorView::OnMouseMoveHandler(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, const QPoint& point) {
  CWaveDisp& pane = ActivePane();
  const int32_t x = point.x();
  const PaneRectangle plot = PlotArea(pane);
  const bool inside = Inside(plot, point);
  ITransport* transport = TransportInstance();
  const bool scrub = transport && transport->GetScrubMode();
  // The hover cursor and the grab below use the same answer, so the cursor promises a marker only
  // where a drag could take it.
  const bool movable = MarkersMovable(keys & Qt::ControlModifier, LockMarkers);
  const bool leftDown = buttons & Qt::LeftButton;

  if (!leftDown && inside) {
    DragMarker = -1;
    // While progress is shown the cursor shape is left as it is; the release and the context menu
    // keep to the same rule.
    if (StatusProgressShown()) return;
    CursorInputs in;
    in.scrub = scrub;
    in.markerHit = movable && pane.MarkerCount > 0 && MarkerNear(pane, x, kEdgeReach, true) >= 0;
    in.pencil = PencilMode;
    in.edgeHit = SelectionEdgeNear(pane, x, kEdgeReach) != 0 && x < plot.right - 1;
    const int kind = ChooseCursorKind(in);
    if (kind != CursorKind) SetCursorKind(kind);
    return;
  }
  if (leftDown && inside) {
    if (PencilMode) {
      if (PencilDrawing) {
        pane.ContinuePencil(x, point.y());
      } else {
        // The button is down but no stroke is open, for example after leaveEvent dropped one and
        // the pointer came back: the move counts as a fresh press.
        OnLButtonDown(keys, point);
      }
      return;
    }
    if (scrub) {
      const int state = TransportState();
      if (state != kTransportRecording && state != kTransportPlaying) {
        // The first move with the button held starts playback at the pointer, and its column
        // becomes the zero point from which later moves derive the speed.
        ScrubAnchorX = x;
        if (m_doc) {
          // The player reads the file through a buffer of its own, as Play does: the document's
          // buffer, opened for playing and closed when the button comes up, would lose a FastEdit
          // document's edit list (its sound gone behind a title that shows no change).
          const CWaveBuffer& source = m_doc->m_SourceWave;
          transport->PlayFile(source.GetFileName(), SourcePane.PixelToPosition(x), 0, m_hwnd, source.m_bFastEdit, -1);
          transport->SetPlaySpeed(50, true);
        }
      } else {
        transport->SetPlaySpeed(ScrubSpeed(x, ScrubAnchorX, SourcePane.PaneRect.Width()), true);
      }
      return;
    }
    if (DragMarker >= 0 || DraggingSelStart || DraggingSelEnd) {
      // Only the play cursor follows the pointer here; the edge or marker itself moves on release.
      // Positions are unsigned 32-bit and the cursor takes a signed value, so without the limit a
      // position such as 3000000000 would arrive as a negative number.
      pane.MovePlayCursor(static_cast<int32_t>(std::min<uint32_t>(pane.PixelToPosition(x), INT32_MAX)));
      return;
    }
    if (Selecting) {
      // AnchorX holds the column the last move reached, so each move inverts from there instead of
      // from the press. BandParity carries over between moves and is cleared only when a selection
      // begins.
      const int32_t limited = std::min(x, pane.Controls.FrameRect.right);
      if (limited != AnchorX) {
        const int32_t start = InvertedBandStart(AnchorX, limited, &BandParity);
        pane.InvertBand(start, limited);
      }
      AnchorX = limited;
      return;
    }
    if (movable) {
      // A miss leaves DragMarker negative and the search goes on to the selection edges, so a
      // marker lying on an edge is taken first.
      DragMarker = MarkerNear(pane, x, kEdgeReach, true);
      if (DragMarker >= 0) return;
    }
    const int edge = SelectionEdgeNear(pane, x, kEdgeReach);
    if (edge == 1) {
      DraggingSelStart = 1;
      return;
    }
    if (edge == 2) {
      DraggingSelEnd = 1;
      return;
    }
    if (keys & Qt::ShiftModifier) {
      // The rubber band: a box the pane zooms to when the button comes up.
      if (!m_rubberBandShown) {
        m_rubberBandShown = true;
        // The pane is kept with the box, so the release zooms the one the box was begun in. The
        // first corner is where the first Shift move lands.
        m_rubberPane = &pane;
        m_rubberBand = QRect(point, point);
      } else {
        m_rubberBand.setBottomRight(point);
      }
      update();
      return;
    }
    // -1 means that no drag has been measured yet.
    if (PressX == -1) PressX = x;
    // Small shakes of the hand do not select. If MinMousePixels were 3, a drag from column 100
    // would still be a click at 103 and a selection at 104, and that selection would start at 100,
    // not at 104.
    if (std::abs(x - PressX) > MinMousePixels) {
      AnchorX = PressX;
      Selecting = 1;
      BandParity = 0;
      pane.InvertedBands.clear();
      pane.SetSelectionStart(pane.PixelToPosition(PressX));
      const int32_t start = InvertedBandStart(AnchorX, x, &BandParity);
      pane.InvertBand(start, x);
      AnchorX = x;
    } else {
      AnchorX = x;
    }
    return;
  }
  if (leftDown && Inside(PaneRectangle{pane.OverviewRect.left + pane.RulerWidth, pane.OverviewRect.top,
                                       pane.OverviewRect.right, pane.OverviewRect.bottom},
                         point)) {
    if (PressX == -1) PressX = x;
    // The distance is measured from the press on every move, so the view stops following while the
    // pointer is back within reach of where it started.
    if (std::abs(x - PressX) > MinMousePixels) {
      DraggingOverview = 1;
      AnchorX = PressX;
      CenterSourceOn(x);
    } else {
      AnchorX = x;
    }
  }
}

// Only one branch of the chain runs, so the order decides which gesture a release completes; a
// plain click is what remains at the end.
void CVexorView::OnLButtonUp(Qt::KeyboardModifiers /*keys*/, const QPoint& point) {
  // Qt keeps sending the moves of a held button to this widget: no capture to take or release.
  CWaveDisp& pane = ActivePane();
  const int32_t x = point.x();
  ITransport* transport = TransportInstance();
  // A scrub release only stops the sound; selection, cursor and markers stay as they were.
  if (transport && transport->GetScrubMode()) {
    transport->StopPlayback();
    return;
  }
  if (m_rubberBandShown) {
    m_rubberBandShown = false;
    CWaveDisp& boxPane = m_rubberPane ? *m_rubberPane : pane;
    // A box drawn leftwards or upwards has negative sides until normalized. QRect counts both end
    // columns, so a box from column 100 to 100 is 1 wide and is ignored, and one from 100 to 101
    // is 2 wide and zooms.
    const QRect band = m_rubberBand.normalized();
    if (band.width() > 1) {
      boxPane.Tracker.TrackLeft = band.left();
      boxPane.Tracker.TrackRight = band.right();
      boxPane.Tracker.TrackTop = band.top();
      boxPane.Tracker.TrackBottom = band.bottom();
      boxPane.SetSelectionStart(boxPane.PixelToPosition(band.left()));
      boxPane.SetSelectionEnd(boxPane.PixelToPosition(band.right()));
      boxPane.ZoomToSelection();
      if (MirroringOn()) MirrorPane(boxPane, &boxPane == &SourcePane ? DestPane : SourcePane);
    }
    update();
  } else if (DraggingSelStart) {
    pane.MovePlayCursor(-1);
    const uint32_t p = pane.PixelToPosition(x);
    // The start was dragged past the end, so the two change roles: with 1000 to 2000 selected, a
    // release at 2500 gives 2000 to 2500.
    if (p > pane.SelEnd) {
      const uint32_t oldEnd = pane.SelEnd;
      pane.SetSelectionStart(oldEnd);
      pane.SetSelectionEnd(p);
    } else {
      pane.SetSelectionStart(p);
    }
    pane.Redraw();
  } else if (DraggingSelEnd) {
    pane.MovePlayCursor(-1);
    const uint32_t p = pane.PixelToPosition(x);
    // The mirror case: with 1000 to 2000 selected, dragging the end to 400 gives 400 to 1000.
    if (p < pane.SelStart) {
      const uint32_t oldStart = pane.SelStart;
      pane.SetSelectionStart(p);
      pane.SetSelectionEnd(oldStart);
    } else {
      pane.SetSelectionEnd(p);
    }
    pane.Redraw();
  } else if (DragMarker >= 0) {
    pane.SetMarkerPosition(DragMarker, pane.PixelToPosition(x));
    pane.MovePlayCursor(-1);
    pane.Redraw();
  } else if (Selecting) {
    Selecting = 0;
    pane.InvertedBands.clear();
    // The press position stays exact: turning it into a column and back would move it left by
    // up to a column each time.
    const uint32_t pressed = pane.SelStart;
    // The direction is judged in columns, the ends are set in positions. Pressed at position 5000
    // in column 100 and released in column 60, the selection runs from column 60's position to
    // exactly 5000. A release in the press's own column sets neither end.
    const int32_t b = pane.PositionToPixel(pressed);
    if (x > b) {
      pane.SetSelectionEnd(pane.PixelToPosition(x));
    } else if (x < b) {
      pane.SetSelectionStart(pane.PixelToPosition(x));
      pane.SetSelectionEnd(pressed);
    }
    AnchorX = x;
    pane.SetCursorFromPixel(x);
    pane.Redraw();
  } else if (PencilMode && PencilDrawing) {
    PencilDrawing = false;
    CommitPencilStroke();
    return;
  } else {
    if (DraggingOverview) {
      // The moves have already centred the view, so the release neither centres again nor moves
      // the cursor.
      DraggingOverview = 0;
    } else if (Inside(GetControlRect(IDC_OVERVIEW_STRIP), point)) {
      CenterSourceOn(x);
    } else {
      pane.SetCursorFromPixel(x);
    }
    if (AnalysisShown) {
      view_analysis::OnAnalysisClick(pane, x, point.y());
      pane.Redraw();
    }
    // A click on the highlighted marker clears the highlight, a click on another moves it there.
    // The marker lock is not consulted, as nothing is moved.
    const int hit = MarkerNear(pane, x, kMarkerClickReach, false);
    if (hit >= 0) {
      pane.HighlightedMarker = pane.HighlightedMarker == hit ? -1 : hit;
      pane.Redraw();
    }
  }
  if (!StatusProgressShown() && CursorKind != 0) SetCursorKind(0);
  DragMarker = -1;
  // Without this the next drag would measure its distance from the old press column and could
  // select at once.
  PressX = -1;
  DraggingSelStart = DraggingSelEnd = 0;
  UpdateSelectionTimes();
}

// Forgets the drawn points without writing them. PencilDrawing is left to the callers, which clear
// it first.
void CVexorView::AbandonPencilStroke(CWaveDisp& pane) {
  pane.PencilActive = 0;
  pane.PencilCurve.clear();
  pane.PencilPoints.clear();
  update();
}

// Writes the stroke to a temporary wave file and lays that over the whole visible range, not only
// the columns touched. In single-file mode the file is queued in the edit session; otherwise it is
// copied into the target file after an undo step. Each way out that leaves the file unqueued
// deletes it.
void CVexorView::CommitPencilStroke() {
  CWaveDisp& pane = ActivePane();
  const auto redrawRange = [&pane] {
    pane.SetVisibleRange(pane.ViewStart, pane.ViewEnd);
    pane.Redraw();
  };
  // A press without a drag draws no column: nothing to write, no edit to record.
  if (!m_doc || pane.PencilStrokePoints().empty()) {
    AbandonPencilStroke(pane);
    redrawRange();
    return;
  }
  const uint32_t start = pane.ViewStart;
  const uint32_t end = pane.ViewEnd;
  const std::string drawn = GetTempWaveName(m_doc->GetPathName());
  if (drawn.empty()) {
    AbandonPencilStroke(pane);
    redrawRange();
    return;
  }
  pane.PencilPoints.clear();
  if (!pane.WritePencilEdit(drawn)) {
    vexordoc::DeleteWaveAndPeakFile(drawn);
    redrawRange();
    return;
  }
  if (SingleFileMode) {
    // The edit session keeps the drawn file as the queued edit's data.
    if (m_doc->m_SourceWave.QueuePasteOver(drawn, start, end)) {
      vexordoc::DeleteWaveAndPeakFile(drawn);
      platform::AfxMessageBox(IDS_DOC_PASTE_FAILED);
    } else {
      m_doc->SetModifiedFlag(true);
      pane.LoadOverview();
    }
  } else {
    const EditTarget target = m_doc->GetEditTarget();
    // The undo step is made while the target still holds its old samples. If it cannot be made,
    // GoOnWithoutUndo decides; on a no, the document stays as it was.
    const bool saved = m_doc->m_Undo.AddStep(UNDO_PASTE_OVER, start, end, 0) != 0;
    if (!saved && !m_doc->GoOnWithoutUndo()) {
      vexordoc::DeleteWaveAndPeakFile(drawn);
      redrawRange();
      return;
    }
    // The copy writes to the target by its path, so the buffer is closed first.
    if (target.buffer) target.buffer->Close();
    CWaveUtils utils;
    if (target.path.empty() || !utils.CopyRangeToFile(drawn, target.path, 0, 0, start, end)) {
      platform::AfxMessageBox(IDS_DOC_PASTE_FAILED);
    } else {
      m_doc->SetModifiedFlag(true);
      // Only the peaks of the replaced range are rebuilt, and the overview is loaded after them,
      // so that it shows the new samples.
      pane.BuildPeakFile(start, end);
      pane.LoadOverview();
    }
    // By now the samples have been copied or the copy has failed; either way the temporary file is
    // done with.
    vexordoc::DeleteWaveAndPeakFile(drawn);
  }
  redrawRange();
  // The lower pane's analysis display of the source shows the drawn samples too.
  if (!SingleFileMode && AnalysisShown && &pane == &SourcePane && DestPane.HasWaveFile()) {
    DestPane.NeedsRecompute = true;
    DestPane.SetVisibleRange(DestPane.ViewStart, DestPane.ViewEnd);
    DestPane.Redraw();
  }
}

// Qt sends a double click in place of the second press, so OnLButtonDown does not run for it and
// the active pane is chosen here. The release that follows still reaches OnLButtonUp.
void CVexorView::OnLButtonDblClk(const QPoint& point) {
  PressX = -1;
  CWaveDisp* pane = nullptr;
  if (InsideSourceFrame(point)) {
    SetSourceActive(true);
    pane = &SourcePane;
  } else if (InsideDestFrame(point)) {
    SetSourceActive(false);
    pane = &DestPane;
    if (DestPane.AnalysisMode) {
      OnEditAnalysisProperties();
      return;
    }
  } else {
    if (Inside(SourcePane.OverviewRect, point)) {
      SourcePane.SelectVisibleRange();
      SourcePane.Redraw();
    }
    return;
  }
  if (pane->MarkerCount > 0) {
    pane->HighlightMarkedArea(pane->PixelToPosition(point.x()));
  } else {
    // Without markers the visible range is selected, cut off at the end of the sound: a view of 0
    // to 10000 over a length of 8000 selects 0 to 8000.
    pane->SetSelectionStart(std::min(pane->ViewStart, pane->Length));
    pane->SetSelectionEnd(std::min(pane->ViewEnd, pane->Length));
  }
  AnchorX = point.x();
  pane->Redraw();
}

// Works as a play and stop switch: from a stopped transport it plays the active pane from its
// cursor to the end, while playing, paused or live sound is stopped.
void CVexorView::OnRButtonDblClk() {
  const int state = TransportState();
  if (state == kTransportStopped || state == kTransportRecording || state == kTransportRecordPaused) {
    if (!m_doc) return;
    CWaveDisp& pane = ActivePane();
    CWaveBuffer& buffer = SourceActive ? m_doc->m_SourceWave : m_doc->m_DestWave;
    m_doc->PlayRange(buffer, pane.CursorPos, pane.Length);
  } else {
    StopTransport();
  }
}

// ---------------------------------------------------------------- wheel and overview

void CVexorView::DoWheelZoom(int delta, Qt::KeyboardModifiers /*keys*/, const QPoint& global) {
  // A purely sideways turn has no vertical part and zooms nothing.
  if (delta == 0) return;
  const QPoint point = mapFromGlobal(global);
  CWaveDisp* pane = nullptr;
  // The pane under the pointer zooms, whether or not it is the active one; the overview strip
  // counts as the source.
  if (SourcePane.PaneVisible && (Inside(SourcePane.PaneRect, point) || Inside(SourcePane.OverviewRect, point)))
    pane = &SourcePane;
  else if (DestPane.PaneVisible && DestPane.HasWaveFile() && Inside(DestPane.PaneRect, point))
    pane = &DestPane;
  if (!pane) return;
  if (delta > 0)
    pane->WheelZoomIn(WheelZoomFactor(delta));
  else
    pane->ZoomOut(1, WheelZoomFactor(delta));
  if (MirroringOn()) MirrorPane(*pane, pane == &SourcePane ? DestPane : SourcePane);
}

// Moves the source's visible range so that the clicked overview position is in the middle,
// shifting it at the ends instead of shrinking it. With a length of 10000 and 2000 visible,
// position 5000 shows 4000 to 6000, 500 shows 0 to 2000, and 9500 shows 8000 to 10000.
void CVexorView::CenterSourceOn(int32_t x) {
  CWaveDisp& pane = SourcePane;
  const uint32_t p = pane.OverviewPixelToPosition(x);
  const uint32_t w = pane.ViewEnd - pane.ViewStart;
  const uint32_t h = w / 2;
  uint32_t start = 0, end = w;
  if (p < h) {
    start = 0;
    end = w;
  } else if (static_cast<uint64_t>(p) + h > pane.Length) {
    // The smaller value keeps the unsigned subtraction from wrapping when the range is wider than
    // the sound: 3000 over a length of 2000 gives 0 to 2000.
    start = pane.Length - std::min(w, pane.Length);
    end = pane.Length;
  } else {
    // Half the width is rounded down, so an odd range loses one: 2001 becomes 2000.
    start = p - h;
    end = p + h;
  }
  pane.SetVisibleRange(start, end);
  pane.Redraw();
  if (MirroringOn()) MirrorPane(SourcePane, DestPane);
}

// ---------------------------------------------------------------- context menu

void CVexorView::ShowContextMenu(const QPoint& point) {
  const int state = TransportState();
  if (state == kTransportRecording || state == kTransportPlaying) StopTransport();
  if (!StatusProgressShown() && CursorKind != 0) SetCursorKind(0);
  // Kept for commands that act on the clicked place after the menu has closed, such as Play From
  // Here.
  ContextPoint = point;
  // A right click does not change the active pane, so the menu is built for the pane last made
  // active, even when the pointer is over the other.
  CWaveDisp& pane = ActivePane();
  QMenu menu(this);
  menu.setToolTipsVisible(true);
  const bool analysis = pane.AnalysisMode;
  if (analysis) {
    menu.addAction(pane.HistogramMode ? "Edit Histograph Properties..." : "Edit Spectrograph Properties...")
        ->setData(ID_EDIT_ANALYSIS_PROPERTIES);
    menu.addSeparator();
  }
  // Asked once, before the loop, so that Paste and Insert are greyed by the same answer.
  const bool clipboardHasWave = ClipboardService().IsWaveOffered();
  for (const resources::MenuItem& item : resources::Menu(IDR_WAVE_POPUP)) {
    if (analysis && (item.id == ID_MARKER_LABELMARKER || item.id == ID_DELETE_MARKER ||
                     item.id == ID_MARKER_CLEARALLMARKERSINSELECTEDAREA || item.id == ID_VIEW_REBUILDPEAKFILE))
      continue;
    if (item.id == 0) {
      if (!analysis || !menu.actions().isEmpty()) menu.addSeparator();
      continue;
    }
    // The entry's own text where the menu names one, else the command's; and its first key, as
    // the main menu shows them.
    QString text = QString::fromStdString(item.text && *item.text ? std::string(item.text)
                                                                    : resources::CommandMenuText(item.id));
    const QList<QKeySequence> keys = ui::CommandShortcuts(item.id);
    // Qt shows what follows the tab in the menu's shortcut column; the action itself gets no key,
    // so the command's real shortcut has no rival.
    if (!keys.isEmpty()) text += "\t" + ui::KeyText(keys.front());
    QAction* action = menu.addAction(text);
    action->setData(item.id);
    // Greyed by the main menu's rule for the command (Delete Selected Marker without a marker where
    // the menu opens; the marker commands that need markers without them), with the rule's reason
    // in the entry's tips.
    if (ui::IMainFrame* frame = ui::MainFrame(); frame && !frame->CommandAvailable(item.id)) action->setEnabled(false);
    // The checks from here on can only grey an entry, never enable it again, so one refusal is
    // enough whatever the others say.
    if (m_doc)
      if (const std::optional<CommandState> state = m_doc->OnUpdateCmdUI(item.id); state && !state->enabled) {
        action->setEnabled(false);
        action->setStatusTip(QString::fromStdString(state->reason));
        action->setToolTip(QString::fromStdString(state->reason));
      }
    if ((item.id == ID_EDIT_PASTE2 || item.id == ID_EDIT_INSERT) && !clipboardHasWave) action->setEnabled(false);
    if (item.id == ID_PREVIEW_FROM_HERE && !m_services.FilterDialogOpen()) action->setEnabled(false);
  }
  // Zero means that no command was chosen. The command is sent only after the menu has returned,
  // by the same route as the view's own keys.
  if (const unsigned chosen = m_services.RunMenu(menu, mapToGlobal(point))) SendCommand(chosen);
}
