#pragma once
// Small pieces the restoration dialogs share.
#include <cstdint>

class QLineEdit;
class CFilterDialog;
namespace ui {
class CDialog;
}

// The restoration dialogs' clock (ms): the process's tick count unless a test installed its own.
uint32_t RestorationDialogTick();
// A read-only edit that shows a count ("%d"), starting at "0".
QLineEdit* AddCountEdit(ui::CDialog* dialog, unsigned id);
// The start of a Run that only stops the transport while it plays or records: outside a run it
// validates the controls and, when the transport plays or records, raises the abort flag and
// stops it. True when the Run goes no further.
bool RunStopsAtTheTransport(ui::CDialog* dialog);
