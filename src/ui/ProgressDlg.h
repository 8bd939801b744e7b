#pragma once
// The small modeless progress dialogs of long operations. Cancel in any of them raises the
// process-wide abort flag, which the running loop polls between blocks.
//  - CProgressDlg: a filter run; total sample frames, and the percentage refreshed once a second
//    from the driver's position.
//  - CProgress2Dlg: the application's general progress (range, position, message text).
//  - CProgress3Dlg: the music library's folder search (folder and current item).
// The first two share one remembered place ("ProgressPosLeft", "PrograssPosTop" in "VEXOR64").
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <string>

#include "ui/Dialog.h"

class QProgressBar;

namespace ui {

inline constexpr const char* kProgressSection = "VEXOR64";
inline constexpr const char* kProgressPosLeft = "ProgressPosLeft";
inline constexpr const char* kProgressPosTop = "PrograssPosTop";

// truncate((position - start) x 100 / (end - start)), 0 for an empty range.
int ProgressPercent(int64_t position, int64_t start, int64_t end);

// Where a progress dialog of `size` opens: `parent` is the owner's frame, `desktop` the desktop
// window, stored values when present. nullopt: centre over the main window (general dialog only).
std::optional<QPoint> ProgressPlace(bool processingDialog, const QRect& parent, const QSize& size,
                                    std::optional<int> storedLeft, std::optional<int> storedTop, const QRect& desktop);

class CProgressDlg : public CDialog {
  Q_OBJECT
 public:
  CProgressDlg();
  ~CProgressDlg() override;

  // What the driver fills before Create: the run's format and its length in bytes.
  void SetRun(int channels, int bitsPerSample, int32_t totalBytes);
  // The driver's pointer to this dialog, cleared when the dialog has gone.
  void SetOwnerPointer(CProgressDlg** pointer) { m_ownerPointer = pointer; }

  int m_nChannels = 0;
  int m_nBitsPerSample = 0;
  int32_t m_lTotal = 0;

 protected:
  bool OnInitDialog() override;
  void OnTimer(unsigned id) override;
  void OnCancel() override;
  void OnClose() override;
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  QProgressBar* m_bar = nullptr;
  CProgressDlg** m_ownerPointer = nullptr;
};

class CProgress2Dlg : public CDialog {
  Q_OBJECT
 public:
  CProgress2Dlg();

  void SetRange(int32_t start, int32_t end);
  void SetPos(int32_t position);
  // Shows the message text and the latest percentage.
  void SetMessage(const std::string& text);
  void RefreshTexts() { UpdateData(false); }

  int32_t m_nStart = 0;
  int32_t m_nEnd = 1000;
  int32_t m_nPos = 0;
  int32_t m_nOffset = 0;
  std::string m_strPercent;
  std::string m_strMessage;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnCancel() override;
  void OnDestroy() override;

 private:
  QProgressBar* m_bar = nullptr;
};

class CProgress3Dlg : public CDialog {
  Q_OBJECT
 public:
  explicit CProgress3Dlg(QWidget* parent = nullptr);

  void SetFolder(const std::string& folder);
  void SetItem(const std::string& item);

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
};

}  // namespace ui
