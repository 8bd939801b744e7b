/*
 * Runs the default modal dialogs and the context menu for an audio view: each call returns only
 * once the user is done, and a cancel comes back as nullopt, 0 or false.
 */
#include "views/VexorViewServices.h"

#include <QAction>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

#include "platform/WinTypes.h"
#include "ui/SmallControls.h"

std::optional<GotoAnswer> IVexorViewServices::GotoDialog(QWidget* parent, bool startTime) {
  ui::CGotoLocationDlg dialog(parent);
  dialog.m_bStartTimeMode = startTime;
  if (dialog.DoModal() != platform::IDOK) return std::nullopt;
  GotoAnswer answer;
  answer.samples = !startTime && dialog.m_nKind == 1;
  answer.seconds = dialog.m_dResultSeconds;
  // The clamp comes before the cast, since a negative count would wrap: -1 would become
  // 4294967295.
  answer.sampleNumber = static_cast<uint32_t>(std::max(0, dialog.m_nResultSamples));
  answer.addMarker = dialog.m_bAddMarker != 0;
  return answer;
}

unsigned IVexorViewServices::RunMenu(QMenu& menu, const QPoint& global) {
  QAction* action = menu.exec(global);
  return action ? action->data().toUInt() : 0;
}

bool IVexorViewServices::PrintSetup(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  dialog.setMinMax(1, 1);  // the view is one page
  return dialog.exec() == QDialog::Accepted;
}
