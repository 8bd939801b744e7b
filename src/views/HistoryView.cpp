/*
 * Lists a document's edits as text rows and turns mouse, keyboard and menu input on them into
 * calls on the active document. The rows come in through the sink methods, and row numbers go back
 * out as edit indexes, so the order of the rows must match the document's edits. Input arrives
 * through an event filter on the list and its viewport. The bold row marks the current edit and is
 * separate from the list's own selection, which the commands act on.
 */
#include "views/HistoryView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/MainFrameInterface.h"
#include "views/VexorView.h"
#include "document/VexorDoc.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace views {

CHistoryView::CHistoryView(QWidget* parent) : QWidget(parent), m_list(new QListWidget(this)) {
  setObjectName("HistoryView");
  m_list->setObjectName("HistoryList");
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setViewMode(QListView::ListMode);
  m_list->setAlternatingRowColors(true);
  // A row as long as "Paste Insert: Start 00:01:02.3450; Stop ..." wraps in a narrow pane rather
  // than being cut off; each row keeps its whole text as its tooltip too.
  m_list->setWordWrap(true);
  m_list->setTextElideMode(Qt::ElideNone);
  m_list->setResizeMode(QListView::Adjust);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(m_list);
  // Both filters are needed: Qt sends mouse events to the viewport, while key presses go to the
  // list itself.
  m_list->viewport()->installEventFilter(this);
  m_list->installEventFilter(this);
  ResetList();
}

void CHistoryView::DeleteAllRows() {
  m_list->clear();
  m_currentRow = -1;
}

// Leaves one placeholder row, so a count of 1 does not mean there is an edit.
void CHistoryView::ResetList() {
  DeleteAllRows();
  m_list->addItem(kPlaceholder);
}

// Constructing the item with the list as parent appends it and gives the list ownership.
void CHistoryView::AddRow(const QString& text) {
  auto* item = new QListWidgetItem(text, m_list);
  item->setToolTip(text);
}

void CHistoryView::AddOpenRow(const std::string& text) { AddRow(QString::fromStdString(text)); }

void CHistoryView::AddEditRow(const char*, const std::string& typeText, const std::string& startText,
                              const std::string& endText) {
  AddEntry(typeText, startText, endText);
}

void CHistoryView::AddEntry(const std::string& operation, const std::string& start, const std::string& stop) {
  AddRow(QString::fromStdString(operation + ": Start " + start + "; Stop " + stop));
}

// Visits every row so that the earlier bold one returns to normal. An index outside the list
// leaves no row bold and does not scroll, but is still kept as the current row.
void CHistoryView::SelectRow(int index) {
  for (int i = 0; i < m_list->count(); ++i) {
    QFont f = m_list->item(i)->font();
    f.setBold(i == index);
    m_list->item(i)->setFont(f);
  }
  m_currentRow = index;
  if (QListWidgetItem* item = m_list->item(index)) m_list->scrollToItem(item);
}

// The cast gives null for any view that is not a wave view. The list is emptied as a side effect,
// so callers must not hold an item across this call.
CVexorDoc* CHistoryView::ActiveDocument() {
  // The active child's audio view shows its document.
  ui::IMainFrame* frame = ui::MainFrame();
  auto* view = frame ? dynamic_cast<CVexorView*>(frame->ActiveView()) : nullptr;
  CVexorDoc* doc = view ? view->GetVexorDoc() : nullptr;
  if (!doc) DeleteAllRows();
  return doc;
}

// Row -1, a click below the rows, is passed on as it is.
void CHistoryView::OnClickRow(int row) {
  if (CVexorDoc* doc = ActiveDocument()) doc->SelectHistoryEdit(row);
}

void CHistoryView::OnDeleteRow(int row) {
  CVexorDoc* doc = ActiveDocument();
  if (!doc) return;
  // Row 0 is the edit that opened the file (or the placeholder): dropping "from" it would take
  // every edit with it, so it is not offered.
  QListWidgetItem* item = m_list->item(row);
  // Row -1 from a double click on empty space stops here too, and the text check catches a
  // placeholder in any other row.
  if (row < 1 || !item || item->text() == kPlaceholder) return;
  const std::string question = platform::LoadFormatString1(IDS_HISTORY_DELETE_QUESTION, item->text().toStdString());
  if (platform::AfxMessageBox(question, platform::MB_YESNO) != platform::IDYES) return;
  doc->DeleteHistoryEdits(row);
}

// Works on the list's selection, so unlike a click it does nothing when no row is selected and
// cannot pass on -1.
void CHistoryView::OnCommand(unsigned id) {
  const QList<QListWidgetItem*> selected = m_list->selectedItems();
  if (id == kViewChangesCommand) {
    if (selected.isEmpty()) return;
    OnClickRow(m_list->row(selected.first()));
  } else if (id == kDeleteCommand) {
    if (selected.isEmpty()) return;
    OnDeleteRow(m_list->row(selected.first()));
  }
}

void CHistoryView::ShowContextMenu(const QPoint& globalPos) {
  m_list->setFocus(Qt::MouseFocusReason);
  QMenu menu(this);
  menu.setObjectName("Menu778");
  const bool selected = !m_list->selectedItems().isEmpty();
  QAction* del = menu.addAction("Delete\t Dbl Click", [this] { OnCommand(kDeleteCommand); });
  QAction* view = menu.addAction("View changes\tClick", [this] { OnCommand(kViewChangesCommand); });
  del->setEnabled(selected);
  view->setEnabled(selected);
  // exec blocks until the menu closes, and the chosen action's lambda runs inside it, so the menu
  // can live on the stack.
  menu.exec(globalPos);
}

bool CHistoryView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list->viewport()) {
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Acts on release, after the list has handled the press and moved its selection. The event
      // then goes on to the list as usual.
      if (mouse->button() == Qt::LeftButton) OnClickRow(m_list->indexAt(mouse->position().toPoint()).row());
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Qt delivers the first press and release before the double click, so OnClickRow has already
      // shown that row when the question appears.
      if (mouse->button() == Qt::LeftButton) {
        OnDeleteRow(m_list->indexAt(mouse->position().toPoint()).row());
        return true;
      }
    }
  }
  // A right click reaches the viewport and the keyboard's menu key reaches the list, so both are
  // accepted.
  if (event->type() == QEvent::ContextMenu && (watched == m_list || watched == m_list->viewport())) {
    ShowContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  if (watched == m_list && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    OnCommand(kDeleteCommand);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace views
