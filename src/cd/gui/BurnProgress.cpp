/*
 * Keeps at most one progress dialog for the burners and plays the closing chime. Open first closes
 * a dialog that is still up, and the setters do nothing while none is open, so a message arriving
 * after Close is ignored.
 */
#include "cd/gui/BurnProgress.h"

#include <filesystem>

#include "platform/Pump.h"
#include "settings/VxGlobals.h"
#include "wave/TransportInterface.h"
#include "platform/WinTypes.h"

namespace cdgui {

void CBurnProgress::Open(int upper, const std::string& text, bool cancelEnabled) {
  Close();
  m_dialog = new ui::CProgress2Dlg;
  m_dialog->SetRange(0, upper);
  m_dialog->Create(m_owner);
  m_dialog->show();
  m_dialog->SetMessage(text);
  m_dialog->EnableDlgItem(platform::IDCANCEL, cancelEnabled);
  platform::PumpMessages();
}

void CBurnProgress::SetText(const std::string& text) {
  if (m_dialog) m_dialog->SetMessage(text);
}

void CBurnProgress::SetPos(int position) {
  if (!m_dialog) return;
  m_dialog->SetPos(position);
  m_dialog->RefreshTexts();
}

void CBurnProgress::SetCancelText(const std::string& text) {
  if (!m_dialog) return;
  m_dialog->SetDlgItemText(platform::IDCANCEL, text);
  m_dialog->EnableDlgItem(platform::IDCANCEL, true);
}

void CBurnProgress::Close() {
  if (!m_dialog) return;
  // The member is cleared first, so calls made during destruction find no dialog. deleteLater
  // postpones the deletion to the event loop, after handlers still running have returned.
  ui::CProgress2Dlg* dialog = m_dialog;
  m_dialog = nullptr;
  dialog->DestroyWindow();
  dialog->deleteLater();
}

void PlayBurnChime() {
  const CVxGlobals& g = GetGlobals();
  if (!g.UseSounds || g.ChimeSoundPath.empty() || !std::filesystem::exists(g.ChimeSoundPath)) return;
  ITransport* transport = TransportInstance();
  if (transport && !transport->IsPlayingOrRecording()) transport->PlayFile(g.ChimeSoundPath, 0, 0, nullptr, false, -1);
}

}  // namespace cdgui
