#pragma once
// The columns of every file dialog's detail list (name, size, type, date) take the width their
// contents need at the font in use, and the name takes the rest of the row: a doubled font never
// cuts a size or a date while the list has room to spare.
class QFileDialog;

namespace ui {

// Fits the columns of this dialog's lists (and of dialogs it holds).
void FitFileDialogColumns(QFileDialog& dialog);
// Fits every file dialog of the application as it is shown.
void InstallFileDialogColumnFit();

}  // namespace ui
