#pragma once
// The about box: version, copyright and the free memory and disk space of the working folder.
#include <string>

#include "ui/Dialog.h"

namespace app {

class CAboutDlg : public ui::CDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  // "%8.2fMB" of the memory available to programs.
  static std::string MemoryFreeText();

  std::string m_strVersion;
  std::string m_strSystem;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
};

}  // namespace app
