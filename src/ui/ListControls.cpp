/*
 * Three list-view parts that share little but their Qt base classes. The striped list paints its
 * stripes behind the rows itself, and the drop list passes tracks from a drag source to its parent
 * window. The header keeps a record per column and never hides a section in Qt's sense: a hidden
 * column is a narrow one moved behind the visible ones, so showing, hiding and user moves all end
 * in SetColumnOrder. A resize runs from press to release under a mouse grab, and m_resizeColumn,
 * at least 0 only during that time, tells the handlers which state they are in.
 */
#include "ui/ListControls.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QTimer>

#include <algorithm>

#include "ui/AppLook.h"
#include "ui/LibraryAccess.h"

namespace ui {

namespace {

// A COLORREF holds red in its lowest byte: 0x00BFB4B2 is red B2, green B4, blue BF.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
COLORREF FromQColor(const QColor& c) { return settings::Rgb(c.red(), c.green(), c.blue()); }

// How near a divider a press counts as on it, in pixels each side.
constexpr int kDividerSlop = 3;

}  // namespace

// ---------------------------------------------------------------- striped list

RowColours StripeColours(COLORREF highlight) {
  // Only exact matches of the two listed highlight colours get their own stripes; any other colour
  // takes the default pair.
  switch (highlight) {
    case 0x00BFB4B2: return {0x00F5F3F3, 0x00E8E3E3};
    case 0x0070A093: return {0x00F4FDF4, 0x00DFF7DF};
    default: return {0x00FDF9F3, 0x00DCE1C9};
  }
}

CColoredListCtrl::CColoredListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAlternatingRowColors(false);
}

namespace {
bool DarkBase(const QPalette& palette) { return palette.color(QPalette::Base).lightness() < 128; }
}  // namespace

RowColours CColoredListCtrl::Colours() const {
  const QPalette& p = palette();
  if (DarkBase(p)) {
    const QColor base = p.color(QPalette::Base);
    return {FromQColor(base), FromQColor(MixColour(base, p.color(QPalette::Highlight), 0.2))};
  }
  return StripeColours(FromQColor(p.color(QPalette::Highlight)));
}

void CColoredListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const RowColours colours = Colours();
  // The stripe spans the whole viewport, not just the columns, so it joins up with the area right
  // of the last one.
  const QRect row(viewport()->rect().left(), option.rect.top(), viewport()->width(), option.rect.height());
  painter->fillRect(row, ToQColor(index.row() % 2 ? colours.odd : colours.even));
  QStyleOptionViewItem opt(option);
  // The light stripes are fixed pale colours, so the text is forced to black whatever the palette
  // says.
  if (!DarkBase(palette())) opt.palette.setColor(QPalette::Text, Qt::black);
  QTreeWidget::drawRow(painter, opt, index);
}

void CColoredListCtrl::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before the base class opens its own on the viewport; Qt
    // allows one active painter per device.
    const RowColours colours = Colours();
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), ToQColor(colours.even));
    // Below the last row the stripes go on with the last row's height.
    const int count = topLevelItemCount();
    if (count > 0) {
      const QRect last = visualItemRect(topLevelItem(count - 1));
      // An empty rectangle has height 0, and a step of 0 would keep the loop below from ending.
      const int height = std::max(last.height(), 1);
      // Numbering goes on from the real rows to keep the alternation: after rows 0 to 2 the first
      // empty stripe is row 3, an odd one.
      int row = count;
      for (int y = last.bottom() + 1; y < viewport()->height(); y += height, ++row) {
        if (y + height < 0) continue;
        painter.fillRect(QRect(0, y, viewport()->width(), height), ToQColor(row % 2 ? colours.odd : colours.even));
      }
    }
  }
  QTreeWidget::paintEvent(event);
}

// ---------------------------------------------------------------- burner track list

CDrgListCtrl::CDrgListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
}

// Looked up on each call, so the answer follows the current parent; it is null when the parent is
// missing or is no drop target.
ITrackDropTarget* CDrgListCtrl::Target() const { return dynamic_cast<ITrackDropTarget*>(parentWidget()); }

bool CDrgListCtrl::Accepts(const QObject* source) const { return LibraryTrackSource(source) && Target(); }

bool CDrgListCtrl::DropTracksFrom(const QObject* source) {
  if (!Accepts(source)) return false;
  ITrackDropTarget* burner = Target();
  // With no rows selected in the source nothing is added, yet the drop still counts as taken.
  for (const DroppedTrack& track : LibraryTrackSource(source)->DraggedTracks()) {
    burner->AddTrackFile(track.folder + "/" + track.file, track.title, track.artist);
    // The album fields follow each dropped track: the last one wins.
    burner->SetDiscTexts(track.artist, track.album);
  }
  return true;
}

void CDrgListCtrl::dragEnterEvent(QDragEnterEvent* event) {
  if (Accepts(event->source()))
    event->acceptProposedAction();
  else
    QTreeWidget::dragEnterEvent(event);
}

void CDrgListCtrl::dragMoveEvent(QDragMoveEvent* event) {
  if (Accepts(event->source()))
    event->acceptProposedAction();
  else
    QTreeWidget::dragMoveEvent(event);
}

void CDrgListCtrl::dropEvent(QDropEvent* event) {
  if (DropTracksFrom(event->source()))
    event->acceptProposedAction();
  else
    QTreeWidget::dropEvent(event);
}

// ---------------------------------------------------------------- header with hidden columns

CHeaderCtrlEx::CHeaderCtrlEx(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsMovable(true);
  setSectionsClickable(true);
  setMinimumSectionSize(kMinColumnWidth);
  setMouseTracking(true);
  // After the user dragged a column to a new place the hidden columns go back behind the visible.
  connect(this, &QHeaderView::sectionMoved, this, [this] {
    // SetColumnOrder moves sections itself and so raises this signal again; without the flag each
    // of its moves would queue another reordering.
    if (m_applyingOrder) return;
    // The zero timer puts the reordering off until control is back in the event loop, so sections
    // are not moved from inside Qt's own move.
    QTimer::singleShot(0, this, [this] { SetColumnOrder(ColumnOrder()); });
  });
}

// Creates the records up to this column on first use, each starting with its section's current
// width. The column must not be negative, and the reference holds only until the vector grows
// again.
CHeaderCtrlEx::ColumnRecord& CHeaderCtrlEx::Record(int column) {
  while (static_cast<int>(m_records.size()) <= column) {
    ColumnRecord r;
    const int c = static_cast<int>(m_records.size());
    r.restoreWidth = c < count() ? std::max(sectionSize(c), kMinColumnWidth) : 100;
    m_records.push_back(r);
  }
  return m_records[static_cast<size_t>(column)];
}

const CHeaderCtrlEx::ColumnRecord* CHeaderCtrlEx::FindRecord(int column) const {
  return column >= 0 && column < static_cast<int>(m_records.size()) ? &m_records[static_cast<size_t>(column)] : nullptr;
}

int CHeaderCtrlEx::GetColumnWidth(int column) const {
  return column >= 0 && column < count() ? sectionSize(column) : 0;
}

void CHeaderCtrlEx::SetColumnWidth(int column, int width) {
  if (column >= 0 && column < count()) resizeSection(column, std::max(width, kMinColumnWidth));
}

bool CHeaderCtrlEx::GetColumnWidths(int n, int* widths) const {
  for (int i = 0; i < n; ++i) {
    // The widths before the missing column are already written: asking for 5 of 3 columns fills
    // three and returns false.
    if (i >= count()) return false;
    widths[i] = sectionSize(i);
  }
  return true;
}

bool CHeaderCtrlEx::SetColumnWidths(int n, const int* widths) {
  for (int i = 0; i < n; ++i) {
    if (i >= count()) return false;
    SetColumnWidth(i, widths[i]);
  }
  return true;
}

bool CHeaderCtrlEx::IsColumnVisible(int column) const {
  const ColumnRecord* r = FindRecord(column);
  // A column without a record has never been hidden or shown through ShowColumn and counts as
  // visible.
  return column >= 0 && column < count() && (!r || r->visible != 0);
}

void CHeaderCtrlEx::GetColumnVisibility(int n, int* visible) const {
  for (int i = 0; i < n; ++i) visible[i] = IsColumnVisible(i) ? 1 : 0;
}

void CHeaderCtrlEx::SetColumnVisibility(int n, const int* visible) {
  for (int i = 0; i < n && i < count(); ++i) ShowColumn(i, visible[i] != 0);
}

int CHeaderCtrlEx::GetVisibleCount() const {
  int visible = 0;
  for (int i = 0; i < count(); ++i) visible += IsColumnVisible(i) ? 1 : 0;
  return visible;
}

int CHeaderCtrlEx::GetDisplayPosition(int column) const {
  return column >= 0 && column < count() ? visualIndex(column) : -1;
}

std::vector<int> CHeaderCtrlEx::ColumnOrder() const {
  std::vector<int> order;
  for (int v = 0; v < count(); ++v) order.push_back(logicalIndex(v));
  return order;
}

// Visible columns fill the places from the front and keep their order; the others fill from the
// back and so come out reversed. With 1 and 2 hidden, {0, 1, 2, 3} becomes {0, 3, 2, 1}. Numbers
// of columns that do not exist also land at the back and are skipped when the sections are moved.
void CHeaderCtrlEx::SetColumnOrder(const std::vector<int>& order) {
  const int n = static_cast<int>(order.size());
  std::vector<int> placed(static_cast<size_t>(n), -1);
  int front = 0, back = n - 1;
  for (int column : order) {
    if (IsColumnVisible(column))
      placed[static_cast<size_t>(front++)] = column;
    else
      placed[static_cast<size_t>(back--)] = column;
  }
  m_applyingOrder = true;
  for (int pos = 0; pos < n; ++pos) {
    const int column = placed[static_cast<size_t>(pos)];
    if (column < 0 || column >= count()) continue;
    // Read afresh for each place, because every earlier move may have shifted this section.
    const int from = visualIndex(column);
    if (from != pos) moveSection(from, pos);
  }
  m_applyingOrder = false;
  if (parentWidget()) parentWidget()->update();
}

void CHeaderCtrlEx::ShowColumn(int column, bool visible) {
  if (column < 0 || column >= count()) return;
  ColumnRecord& r = Record(column);
  // Hiding a hidden column again must stop here, or its narrow width would overwrite the width to
  // restore.
  if ((r.visible != 0) == visible) return;
  std::vector<int> order = ColumnOrder();
  if (visible) {
    r.visible = 1;
    resizeSection(column, std::max(r.restoreWidth, kMinColumnWidth));
    // The column returns to its own number's place, but no further than the last visible one. The
    // flag is already set, so the count includes it: column 4 shown as the third visible column
    // goes to place 2.
    const int place = std::min(column, GetVisibleCount() - 1);
    order.erase(std::find(order.begin(), order.end(), column));
    order.insert(order.begin() + std::clamp(place, 0, static_cast<int>(order.size())), column);
  } else {
    // Saved before the section is narrowed, since this is the width ShowColumn gives back later.
    r.restoreWidth = std::max(sectionSize(column), kMinColumnWidth);
    r.visible = 0;
    resizeSection(column, kMinColumnWidth);
  }
  SetColumnOrder(order);
}

void CHeaderCtrlEx::SetSortArrow(int column, bool descending) {
  if (column < 0 || column >= count()) {
    setSortIndicatorShown(false);
    m_sortColumn = -1;
    return;
  }
  setSortIndicatorShown(true);
  setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  m_sortColumn = column;
}

int CHeaderCtrlEx::DividerAt(int x) const {
  for (int v = count() - 1; v >= 0; --v) {
    const int column = logicalIndex(v);
    if (isSectionHidden(column)) continue;
    const int right = sectionViewportPosition(column) + sectionSize(column);
    // A right edge at 100 is hit from 97 to 103. The position already allows for scrolling.
    if (std::abs(x - right) <= kDividerSlop) return column;
  }
  return -1;
}

int CHeaderCtrlEx::ResizeTargetAt(const QPoint& point) const {
  const int column = DividerAt(point.x());
  if (column < 0) return -1;
  if (IsColumnVisible(column)) return column;
  // A hidden column's divider resizes the nearest visible column to its left.
  for (int v = visualIndex(column) - 1; v >= 0; --v) {
    if (IsColumnVisible(logicalIndex(v))) return logicalIndex(v);
  }
  return -1;
}

void CHeaderCtrlEx::mousePressEvent(QMouseEvent* event) {
  const int target = event->button() == Qt::LeftButton ? ResizeTargetAt(event->position().toPoint()) : -1;
  // Presses off a divider, or with another button, go to the base class, which handles clicks and
  // column moves.
  if (target < 0) {
    QHeaderView::mousePressEvent(event);
    return;
  }
  m_resizeColumn = target;
  // These anchors stay fixed for the whole resize; WidthAt measures each new width from them, so
  // rounding or limits do not add up from move to move.
  m_startX = m_lastX = event->position().toPoint().x();
  m_startWidth = sectionSize(target);
  // The mouse events of a header arrive at its viewport: a grab by the header itself would take
  // them to the scroll area, which drops them, and the release would never end the grab.
  viewport()->grabMouse();
  if (!m_liveResize) MoveLine(m_startX);
  event->accept();
}

void CHeaderCtrlEx::mouseMoveEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  // Without this check a lost release would leave the column following a mouse whose button is up.
  if (m_resizeColumn >= 0 && !(event->buttons() & Qt::LeftButton)) {
    // The button went up where the release did not reach us: the resize ends as a release there.
    resizeSection(m_resizeColumn, WidthAt(m_lastX));
    EndResize(true);
  } else if (m_resizeColumn >= 0) {
    m_lastX = x;
    if (m_liveResize)
      resizeSection(m_resizeColumn, WidthAt(x));
    else
      MoveLine(x);
    event->accept();
    return;
  }
  const int divider = DividerAt(x);
  const int target = ResizeTargetAt(event->position().toPoint());
  if (target >= 0) {
    const bool hiddenDivider = divider >= 0 && !IsColumnVisible(divider);
    setCursor(hiddenDivider && sectionSize(target) < 1 ? Qt::SizeHorCursor : Qt::SplitHCursor);
  } else {
    unsetCursor();
  }
  QHeaderView::mouseMoveEvent(event);
}

void CHeaderCtrlEx::mouseReleaseEvent(QMouseEvent* event) {
  if (m_resizeColumn < 0) {
    QHeaderView::mouseReleaseEvent(event);
    return;
  }
  // Applied in both modes: the line mode changes the width here for the first time. It must
  // precede EndResize, which clears the column number.
  resizeSection(m_resizeColumn, WidthAt(event->position().toPoint().x()));
  EndResize(true);
  event->accept();
}

void CHeaderCtrlEx::mouseDoubleClickEvent(QMouseEvent* event) {
  const int divider = DividerAt(event->position().toPoint().x());
  if (divider >= 0 && !IsColumnVisible(divider)) {
    const int target = ResizeTargetAt(event->position().toPoint());
    // The signal carries the visible column that a resize would act on, not the hidden one under
    // the mouse.
    if (target >= 0 && sectionSize(target) > 0) emit dividerDoubleClicked(target);
  }
  QHeaderView::mouseDoubleClickEvent(event);
}

bool CHeaderCtrlEx::viewportEvent(QEvent* event) {
  // Another window took the mouse during a resize: a live resize goes back to where it started;
  // the line of a line resize goes away and the width stays.
  if (event->type() == QEvent::UngrabMouse && m_resizeColumn >= 0) {
    if (m_liveResize) resizeSection(m_resizeColumn, m_startWidth);
    EndResize(false);
  }
  return QHeaderView::viewportEvent(event);
}

// With a start width of 100 and a press at 250, the mouse at 130 gives -20, which is raised to 0
// and then to 18.
int CHeaderCtrlEx::WidthAt(int x) const { return std::max(std::max(m_startWidth + (x - m_startX), 0), kMinColumnWidth); }

void CHeaderCtrlEx::EndResize(bool) {
  const bool grabbed = m_resizeColumn >= 0;
  // Cleared before the grab is released: the release raises UngrabMouse, which viewportEvent would
  // otherwise take for a cancelled resize.
  m_resizeColumn = -1;
  if (m_line) m_line->hide();
  if (grabbed && mouseGrabber() == viewport()) viewport()->releaseMouse();
}

void CHeaderCtrlEx::MoveLine(int x) {
  QWidget* parent = parentWidget();
  if (!parent || m_resizeColumn < 0) return;
  // The line is a child of the header's parent so that it can run down the whole list, and it is
  // kept for later resizes.
  if (!m_line) m_line = new QRubberBand(QRubberBand::Line, parent);
  const int left = sectionViewportPosition(m_resizeColumn);
  const int right = left + m_startWidth;
  // The line keeps its distance from the mouse: a right edge at 150, pressed at 148, stands at 180
  // when the mouse is at 178. It stops at the column's left edge.
  const int lineX = std::max(left, right + (x - m_startX));
  const QPoint at = viewport()->mapTo(parent, QPoint(lineX, 0));
  m_line->setGeometry(at.x(), 0, 1, parent->height());
  m_line->show();
}

}  // namespace ui
