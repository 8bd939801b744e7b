#pragma once
// The printer the print commands use. There is one for the whole program, so that what Print Setup
// chooses (printer, paper, orientation, margins) holds for every later print until the program ends.
#include <functional>

class QPrinter;
class QWidget;

namespace ui {

QPrinter& ProgramPrinter();

// Print Setup: the page set-up dialog over the program's printer. False when the user cancelled
// (the printer keeps its previous set-up).
bool RunPrintSetup(QWidget* parent);

// Tests put their own dialog in place of the page set-up dialog; empty: the real one.
using PageSetupDialog = std::function<bool(QPrinter& printer, QWidget* parent)>;
void SetPageSetupDialog(PageSetupDialog dialog);

}  // namespace ui
