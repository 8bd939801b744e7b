#include "filters/dialogs/RestorationDialogSupport.h"

#include <QLineEdit>

#include "filters/dialogs/RestorationDialogs.h"
#include "platform/Globals.h"
#include "platform/Tick.h"
#include "ui/Dialog.h"
#include "ui/TextFit.h"
#include "wave/TransportInterface.h"

namespace {
RestorationDialogClock g_clock = nullptr;
}  // namespace

RestorationDialogClock SetRestorationDialogClock(RestorationDialogClock clock) {
  const RestorationDialogClock previous = g_clock;
  g_clock = clock;
  return previous;
}

uint32_t RestorationDialogTick() { return g_clock ? g_clock() : platform::GetTickCount(); }

QLineEdit* AddCountEdit(ui::CDialog* dialog, unsigned id) {
  QLineEdit* edit = dialog->AddEdit(id);
  edit->setReadOnly(true);
  // Room for an eight-digit count in the edit's font.
  edit->setFixedWidth(ui::EditWidthFor(edit, "00000000"));
  edit->setText("0");
  return edit;
}

bool RunStopsAtTheTransport(ui::CDialog* dialog) {
  // Inside a run the request goes on to the driver, which stops the run under way.
  if (g_Busy) return false;
  if (!dialog->UpdateData(true)) return true;
  ITransport* transport = TransportInstance();
  if (!transport) return false;
  const int state = transport->GetState();
  if (state != kTransportPlaying && state != kTransportRecording) return false;
  g_Abort = 1;
  transport->StopPlayback();
  return true;
}
