#pragma once
// The tip of the day: one line of the tips file beside the program at a time, in turn across
// start-ups ("FilePos" of section "Tip"); a new tips file (another modification time) starts again
// at its first tip.
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "ui/Dialog.h"

namespace app {

inline constexpr const char* kTipSection = "Tip";
inline constexpr const char* kTipsFileName = "VXForensics11tips.txt";

// The tips file as the dialog reads it.
class CTipFile {
 public:
  // Opens the file, compares its time with "TimeStamp" (a new time is stored and starts at 0) and
  // seeks to "FilePos". False when the file does not open; `seekFailed` when the seek failed.
  bool Open(const std::string& path, bool* seekFailed = nullptr);
  bool IsOpen() const { return m_in.is_open(); }
  // The next tip (its line end included); nullopt when the file holds no tip line at all (one full
  // pass found none) or cannot be read again from its start.
  std::optional<std::string> ReadNextTip(bool* seekFailed = nullptr);
  int64_t Position();
  // Writes "FilePos" and closes.
  void Close();

  // "Www Mmm dd hh:mm:ss yyyy" of a file's modification time (local time), no trailing blanks.
  static std::string TimeStampText(const std::string& path);

 private:
  std::ifstream m_in;
};

class CTipDlg : public ui::CDialog {
  Q_OBJECT
 public:
  explicit CTipDlg(const std::string& tipsPath, QWidget* parent = nullptr);
  ~CTipDlg() override;
  // "StartUp" is 0 (the check box starts set).
  static bool ShowAtStartUp();

  int m_bStartup = 1;
  std::string m_strTip;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void GetNextTipString();
  CTipFile m_file;
  QWidget* m_frame = nullptr;
};

}  // namespace app
