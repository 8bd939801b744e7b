#pragma once
// "CD Burner Preferences": the audio burn options of section "CDBurn" (speed, mode, CD-Text,
// OPC, track gap) restricted to what the selected recorder can do.
#include "cd/BurnSettings.h"
#include "cd/DriveScanner.h"
#include "ui/Dialog.h"

namespace cdgui {

class CCDBurnPref : public ui::CDialog {
  Q_OBJECT
 public:
  // `drive` is a copy of the selected recorder's record.
  CCDBurnPref(const cd::CDDVDINFO& drive, QWidget* parent = nullptr);

  int m_nMode = 2;
  int m_bWriteCDText = 0;
  int m_bOPC = 1;
  double m_dGapSeconds = 2.0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;

 private:
  void Normalise();
  void EnableControls();
  void OnModeClicked();

  cd::CDDVDINFO m_drive;
};

}  // namespace cdgui
