#pragma once
// The "Wave Header Editor" (template 1019): rewrites the channel count, sample rate and word
// length in a WAV file's "fmt " chunk without touching its samples, for instance to repair a file
// whose header names the wrong rate. The byte rate and block align follow the three values.
#include <string>

#include "ui/Dialog.h"
#include "wave/WaveFormat.h"

namespace wavegui {

class CWaveHdrEdit : public ui::CDialog {
  Q_OBJECT
 public:
  explicit CWaveHdrEdit(QWidget* parent = nullptr);

  std::string m_strPath;
  WAVEFORMATEX m_Format;
  std::string m_strCbSize;
  bool m_bOpened = false;  // the file opened as WAV/BWF and its format was read

  // Reads the three values from their boxes and shows the byte rate and block align they give;
  // false when a value is outside what a header may hold.
  bool Recompute();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;

 private:
  void OnWriteHeader();
  int ComboValue(unsigned id) const;
};

}  // namespace wavegui
