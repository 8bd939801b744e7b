#pragma once
// Whether a list's entries are whole as the list draws them: the entries whose text the list cuts
// short (elides) in the room the style gives the text, or whose text room runs out of the entry's
// cell (into the next column), with the room each needs and has in its cell.
#include <QAbstractItemView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <string>
#include <vector>

namespace vxtest {

struct CutEntry {
  std::string text;
  int needs = 0, has = 0;
};

inline std::vector<CutEntry> EntriesCutShort(QAbstractItemView* view) {
  // The view and its delegate fill the option as they do to paint (the view gives the icon's
  // size); their fillers are protected.
  struct View : QAbstractItemView {
    static void Fill(const QAbstractItemView* v, QStyleOptionViewItem* o) { (v->*&View::initViewItemOption)(o); }
  };
  struct Delegate : QStyledItemDelegate {
    static void Fill(QStyledItemDelegate* d, QStyleOptionViewItem* o, const QModelIndex& i) {
      (d->*&Delegate::initStyleOption)(o, i);
    }
  };
  std::vector<CutEntry> cut;
  auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegate());
  if (!delegate || !view->model()) return cut;
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
    const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
    QStyleOptionViewItem option;
    View::Fill(view, &option);
    option.rect = view->visualRect(index);
    Delegate::Fill(delegate, &option, index);
    const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view) & option.rect;
    const int needs = option.fontMetrics.horizontalAdvance(option.text) + 2 * margin;
    if (needs > room.width() || option.fontMetrics.height() > room.height())
      cut.push_back({option.text.toStdString(), needs, room.width()});
  }
  return cut;
}

}  // namespace vxtest
