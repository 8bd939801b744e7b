#pragma once
// The "File Information" dialog (template 158): name, folder, type, data size, length, rate,
// channels, word length and modification time of a sound file, from the open document's wave
// buffer or from the file itself; it leads on to the Broadcast Wave information and the wave
// header editor.
#include <string>

#include "ui/FancyDialog.h"

class CWaveBuffer;

namespace wavegui {

class CFileInfo : public ui::CFancyDialog {
  Q_OBJECT
 public:
  explicit CFileInfo(QWidget* parent = nullptr);

  std::string m_strPath;
  int m_bSaveIntoFile = 0;
  CWaveBuffer* m_pWave = nullptr;

  std::string m_strBits, m_strChannels, m_strSize, m_strModified, m_strLength, m_strRate, m_strName, m_strFolder;
  std::string m_strType;

  // Opens the two dialogs it leads to (buttons 3780 and 3781); the hooks replace them in tests.
  std::function<void(const std::string& path, bool saveIntoFile)> openBextDialog;
  std::function<void(const std::string& path)> openHeaderEditor;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;

 private:
  void Fill();
};

// The document's File Information request: the dialog for the file (and its buffer, may be null).
void ShowFileInfoDialog(const std::string& path, CWaveBuffer* wave);

}  // namespace wavegui
