#pragma once
// "Timer Recording": the modal dialog over the timed-recording core. It edits the one timer event
// (start and stop time of day, the file, daily repeat), starts and cancels the application's timer
// thread, and shows whether a timer is active. The thread outlives the dialog.
#include <ctime>
#include <functional>

#include "devices/TimerRecord.h"
#include "ui/FancyDialog.h"

class QTimeEdit;

namespace devgui {

inline constexpr unsigned IDD_TIMER_RECORD = 805;
inline constexpr unsigned IDC_TIMER_FILE = 1656;
inline constexpr unsigned IDC_TIMER_BROWSE = 1387;
inline constexpr unsigned IDC_TIMER_REPEAT = 1779;
inline constexpr unsigned IDC_TIMER_START = 1776;
inline constexpr unsigned IDC_TIMER_END = 1777;
inline constexpr unsigned IDC_TIMER_STATUS = 1781;
inline constexpr unsigned IDC_TIMER_SET = 1780;
inline constexpr unsigned IDC_TIMER_CANCEL = 3801;
inline constexpr unsigned IDC_TIMER_CLOSE = 1782;
inline constexpr unsigned IDC_TIMER_NOTE = 1783;

class CTimerRecord : public ui::CFancyDialog {
  Q_OBJECT
 public:
  explicit CTimerRecord(QWidget* parent = nullptr, CTimerRecordThread* thread = nullptr);

  // The wall clock (tests inject one).
  std::function<std::time_t()> clock;

  const CVXEvent& Event() const { return m_event; }
  void OnSetTimer();
  void OnCancelTimer();
  void OnBrowse();
  void RefreshStatus();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}

 private:
  void ReadControls();
  void ShowEvent();
  void SetStatus(const std::string& text);

  CTimerRecordThread& m_thread;
  CVXEvent m_event;
  QTimeEdit* m_start = nullptr;
  QTimeEdit* m_end = nullptr;
  bool m_active = false;
};

}  // namespace devgui
