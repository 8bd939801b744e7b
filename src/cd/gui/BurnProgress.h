#pragma once
// The application's progress dialog as the burners use it: opened, retitled and closed by the
// preparation and by the burn thread's messages; Cancel raises the abort flag.
#include <QPointer>

#include <string>

#include "cd/AudioBurnJob.h"
#include "ui/ProgressDlg.h"

namespace cdgui {

class CBurnProgress final : public cd::IBurnProgress {
 public:
  explicit CBurnProgress(QWidget* owner) : m_owner(owner) {}
  ~CBurnProgress() override { Close(); }

  void Open(int upper, const std::string& text, bool cancelEnabled) override;
  void SetText(const std::string& text) override;
  void SetPos(int position) override;
  void Close() override;
  // The Cancel button's text ("Close" once a data burn has said its last word).
  void SetCancelText(const std::string& text);
  bool IsOpen() const { return m_dialog != nullptr; }
  ui::CProgress2Dlg* Dialog() const { return m_dialog; }

 private:
  QWidget* m_owner;
  QPointer<ui::CProgress2Dlg> m_dialog;
};

// The chime after a burn ("UseSounds", "ChimeSndPath") through the transport; a missing file or a
// busy transport plays nothing.
void PlayBurnChime();

}  // namespace cdgui
