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
// While the transport plays or records, a Run only stops it: raises the abort flag, stops the
// transport and answers true.
bool StopTransportIfPlaying();
