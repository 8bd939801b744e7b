#include "ui/ProgramPrinter.h"

#include <QPageSetupDialog>
#include <QPrinter>

namespace ui {
namespace {

PageSetupDialog& ReplacedDialog() {
  static PageSetupDialog dialog;
  return dialog;
}

}  // namespace

QPrinter& ProgramPrinter() {
  // Made on first use (a printer needs the application object) and kept to the end of the process:
  // the print system's plug-ins may already be gone when static objects are destroyed.
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}

bool RunPrintSetup(QWidget* parent) {
  QPrinter& printer = ProgramPrinter();
  if (const PageSetupDialog& replaced = ReplacedDialog()) return replaced(printer, parent);
  QPageSetupDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

void SetPageSetupDialog(PageSetupDialog dialog) { ReplacedDialog() = std::move(dialog); }

}  // namespace ui
