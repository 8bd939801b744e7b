#pragma once
// The "File Split ad Re-Combine" dialog (template 801): splits a stereo wave file into a left and
// a right mono file, or combines two mono files into one stereo file, and opens the results when
// asked. No choice of names lets it write a file it is reading, and an existing file is replaced
// only after the user agreed, through a working copy that takes its place when complete.
#include <string>

#include "ui/FancyDialog.h"

namespace filtersgui {

class CSplitCombineDlg : public ui::CFancyDialog {
  Q_OBJECT
 public:
  explicit CSplitCombineDlg(QWidget* parent = nullptr);

  std::string m_strStereoFile;  // the source of a split, the destination of a combine
  int m_nOperation = 0;         // 0 split, 1 combine
  std::string m_strLeftFile;
  std::string m_strRightFile;
  int m_bOpenAfter = 0;

  void OnOperation();
  // Proposes the channel files from the source's name; none for a source in the working folder.
  void MakeChannelNames();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;

 private:
  // The file dialog for one of the three paths: the current path after Cancel.
  std::string ChooseWaveFile(bool forReading, const std::string& current);
  bool RunCombine();
  bool RunSplit();
  void Refuse(unsigned focusId);
};

// The main frame's "File Split and Re-Combine...": `stereoFile` preset (the active source's file).
void RunSplitCombineDialog(const std::string& stereoFile);

}  // namespace filtersgui
