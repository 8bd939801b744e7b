/*
 * Builds a panel with a mode box, the play toolbar and three read-only boxes showing the start,
 * stop and cursor positions of the active wave view. The constructor creates the children, then
 * calls UpdatePositions for the texts and AdjustLayout for the geometry. Resize and font events
 * repeat the layout but not the texts, so UpdatePositions has to be called when the selection, the
 * cursor or the active view changes.
 */
#include "views/PlayEditPane.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

#include <algorithm>

#include "ui/MainFrameInterface.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "views/VexorView.h"

namespace views {

namespace {
// The longest position text the boxes show: a clock time past an hour with its sign.
constexpr const char* kWidestPosition = "-00:00:00.0000";

// The caption serves as the box's first text; UpdatePositions puts the same words back when no
// view is active.
QLineEdit* PositionEdit(const char* caption, unsigned id, QWidget* parent) {
  auto* edit = new QLineEdit(caption, parent);
  edit->setObjectName(QString("Control%1").arg(id));
  edit->setReadOnly(true);
  edit->setAlignment(Qt::AlignCenter);
  return edit;
}

// The edit must already exist, since it becomes the label's buddy. Members are initialised in
// declaration order, so the three edits have to be declared before their captions.
QLabel* EditCaption(const char* text, QLineEdit* edit, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(edit);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}
}  // namespace

CPlayEditWnd::CPlayEditWnd(ui::IMainFrame* frame, QWidget* parent)
    : QWidget(parent),
      m_mode(new QComboBox(this)),
      m_toolbar(new QToolBar(this)),
      m_start(PositionEdit("Start Pos", kStartEdit, this)),
      m_stop(PositionEdit("Stop Pos", kStopEdit, this)),
      m_cursor(PositionEdit("Cursor Pos", kCursorEdit, this)),
      m_startCaption(EditCaption("Start:", m_start, this)),
      m_stopCaption(EditCaption("Stop:", m_stop, this)),
      m_cursorCaption(EditCaption("Cursor:", m_cursor, this)) {
  setObjectName("PlayEditWnd");
  m_mode->setObjectName("Control1");
  // A sorted list: the entries happen to be in order already.
  m_mode->addItems({"File Properties", "Session Properties"});
  m_mode->setCurrentIndex(0);
  m_toolbar->setObjectName(QString("Toolbar%1").arg(IDR_PLAYCONTROLS));
  m_toolbar->setIconSize(QSize(24, 24));
  m_toolbar->setMovable(false);
  m_toolbar->setFloatable(false);
  // An id of 0 stands for a separator. Without a frame there are no actions to add, and the
  // toolbar holds separators alone.
  for (unsigned id : resources::ToolbarButtons(IDR_PLAYCONTROLS)) {
    if (id == 0)
      m_toolbar->addSeparator();
    else if (frame)
      m_toolbar->addAction(frame->Action(id));
  }
  UpdatePositions();
  AdjustLayout();
}

// Returns null for any other id, so callers must check the result. Caption follows the same rule.
QLineEdit* CPlayEditWnd::Edit(unsigned id) const {
  switch (id) {
    case kStartEdit: return m_start;
    case kStopEdit: return m_stop;
    case kCursorEdit: return m_cursor;
    default: return nullptr;
  }
}

QLabel* CPlayEditWnd::Caption(unsigned id) const {
  switch (id) {
    case kStartEdit: return m_startCaption;
    case kStopEdit: return m_stopCaption;
    case kCursorEdit: return m_cursorCaption;
    default: return nullptr;
  }
}

void CPlayEditWnd::UpdatePositions() {
  CVexorView* view = CVexorView::GetActiveWaveView();
  if (!view) {
    m_start->setText("Start Pos");
    m_stop->setText("Stop Pos");
    m_cursor->setText("Cursor Pos");
    return;
  }
  // The positions come from whichever of the view's two panes is active, so switching panes
  // changes the texts too.
  const CWaveDisp& pane = view->GetSourceActive() ? view->SourcePane : view->DestPane;
  std::string start, stop, span;
  pane.FormatSelection(&start, &stop, &span);
  m_start->setText(QString::fromStdString(start));
  m_stop->setText(QString::fromStdString(stop));
  m_cursor->setText(QString::fromStdString(pane.FormatPosition(static_cast<uint32_t>(pane.PlayCursorPos))));
}

// Stacks the children from the top by hand, without a Qt layout. Heights come from size hints and
// the font, not from the window's size, so a resize caused by the new minimum size leads to the
// same result and settles.
void CPlayEditWnd::AdjustLayout() {
  const int w = width();
  const int comboHeight = m_mode->sizeHint().height();
  m_mode->setGeometry(0, 0, w, comboHeight);
  // The open list is kept to about 200 pixels: a box height of 22 gives 9 entries. The inner max
  // guards the division, the outer one keeps at least one entry.
  m_mode->setMaxVisibleItems(std::max(1, 200 / std::max(1, comboHeight)));
  const int barHeight = m_toolbar->sizeHint().height();
  m_toolbar->setGeometry(0, comboHeight, w, barHeight);
  // One row per box, its caption to the left; both sized from the font.
  const QFontMetrics fm = fontMetrics();
  int captionWidth = 0;
  for (QLabel* caption : {m_startCaption, m_stopCaption, m_cursorCaption})
    captionWidth = std::max(captionWidth, fm.horizontalAdvance(caption->text()));
  // Sized for the widest text and not the current one, so the boxes keep their width while
  // positions change.
  const int editWidth = fm.horizontalAdvance(kWidestPosition) + 2 * fm.averageCharWidth() + 8;
  const int rowHeight = std::max(m_start->sizeHint().height(), fm.height() + 8);
  const int gap = std::max(2, fm.height() / 6);
  int y = comboHeight + barHeight + gap;
  for (auto [caption, edit] : {std::pair{m_startCaption, m_start}, std::pair{m_stopCaption, m_stop},
                               std::pair{m_cursorCaption, m_cursor}}) {
    caption->setGeometry(gap, y, captionWidth, rowHeight);
    edit->setGeometry(2 * gap + captionWidth, y, editWidth, rowHeight);
    y += rowHeight + gap;
  }
  // y now lies one gap below the last row. With heights 22 and 30, gap 2 and rows of 23, it runs
  // from 54 to 129.
  setMinimumHeight(y);
  setMinimumWidth(3 * gap + captionWidth + editWidth);
}

void CPlayEditWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AdjustLayout();
}

void CPlayEditWnd::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new system font reaches the combo box too.
  if (event->type() == QEvent::FontChange) {
    // The font is set before the layout runs, because AdjustLayout measures the combo box through
    // its size hint.
    m_mode->setFont(font());
    AdjustLayout();
  }
}

}  // namespace views
