#include "ui/FileDialogColumns.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>
#include <QTreeView>

namespace ui {

namespace {

class FileDialogColumnFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    // A file dialog shown as a window of its own, or one embedded in a dialog of ours (Save As).
    if (auto* dialog = qobject_cast<QFileDialog*>(widget)) FitFileDialogColumns(*dialog);
    for (QFileDialog* inner : widget->findChildren<QFileDialog*>()) FitFileDialogColumns(*inner);
    return false;
  }
};

}  // namespace

void FitFileDialogColumns(QFileDialog& dialog) {
  for (QTreeView* tree : dialog.findChildren<QTreeView*>()) {
    QHeaderView* header = tree->header();
    if (!header || header->count() < 2) continue;
    // The header follows the rows as the folder's entries arrive; a width stored from a run at
    // another font is not kept.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

void InstallFileDialogColumnFit() {
  static QPointer<FileDialogColumnFilter> installed;
  if (installed || !QCoreApplication::instance()) return;
  installed = new FileDialogColumnFilter(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(installed);
}

}  // namespace ui
