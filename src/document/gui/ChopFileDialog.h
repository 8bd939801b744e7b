#pragma once
// The Chop File Into Pieces (CD Prep) dialog (template 784): the base name, the naming scheme, the
// folder of the pieces, the play list, whether the source is kept and whether the pieces open.
// The chop command fills it, reads it back after "Chop" and does the cutting.
#include <string>

#include "document/DocumentHost.h"
#include "ui/FancyDialog.h"

namespace docgui {

class CChopFileDlg : public ui::CFancyDialog {
  Q_OBJECT
 public:
  CChopFileDlg();

  std::string m_strBaseName;
  int m_bCreatePlayList = 0;
  std::string m_strFolder;
  std::string m_strSourceFile;
  int m_nNamingScheme = -1;  // 0 numeric, 1 letter, 2 marker labels; -1 none chosen
  int m_bPreserveSource = 0;
  int m_bOpenAfter = 0;
  std::string m_strFirstName;

  void OnNamingScheme();
  void OnBrowse();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
};

std::optional<ChopFileValues> RunChopFileDialog(const ChopFileValues& values);

}  // namespace docgui
