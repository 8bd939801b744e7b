#pragma once
// The "Broadcast Wave Info" dialog (template 3772): reads and edits a file's bext chunk. From the
// file information it saves the chunk into the file; from Save As it only hands the edited chunk
// back to its caller.
#include <QWidget>

#include <cstdint>
#include <string>

#include "ui/Dialog.h"
#include "wave/BextChunk.h"
#include "wave/WaveFormat.h"

class QDateEdit;
class QTimeEdit;

namespace wavegui {

// The green-on-black time display under the start-time edit.
class CStartTimeDisplay : public QWidget {
  Q_OBJECT
 public:
  explicit CStartTimeDisplay(QWidget* parent = nullptr);
  void SetText(const std::string& text);
  const std::string& Text() const { return m_text; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string m_text;
};

class CBWFInfoDlg : public ui::CDialog {
  Q_OBJECT
 public:
  explicit CBWFInfoDlg(QWidget* parent = nullptr);

  std::string m_strPath;
  bool m_bSaveIntoFile = false;
  std::string m_Originator;
  std::string m_Description;
  std::string m_OriginatorReference;
  std::string m_Version;
  std::string m_strStartTime;  // drawn in the time display
  BextChunk m_Chunk;
  WAVEFORMATEX m_Format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16);
  int64_t m_nStartTime = 0;  // the TimeReference in samples

  QDateEdit* DatePicker() const { return m_date; }
  QTimeEdit* TimePicker() const { return m_time; }
  CStartTimeDisplay* TimeDisplay() const { return m_display; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;

 private:
  void OnSave();
  void OnStartTimeChange();
  void ShowFields(const std::string& date, const std::string& time, int version,
                  const std::vector<std::string>& history);

  QDateEdit* m_date = nullptr;
  QTimeEdit* m_time = nullptr;
  CStartTimeDisplay* m_display = nullptr;
  std::vector<std::string> m_history;
};

}  // namespace wavegui
