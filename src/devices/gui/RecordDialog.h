#pragma once
// "Record File": the modeless recording dialog. A thin face on RecordSession: the buttons, Space
// and the messages go to the session, and the window shows what the session holds (format, state,
// elapsed time, the disk) with the level meters fed from the transport's peaks every 75 ms. One
// instance exists at most (Instance()); it deletes itself when its window is destroyed.
#include <QPointer>

#include <sys/types.h>

#include <functional>
#include <string>

#include "devices/RecordDialogInterface.h"
#include "devices/RecordSession.h"
#include "ui/FancyDialog.h"

class QComboBox;
class QSpinBox;

namespace devgui {

class CRecordMeters;

inline constexpr unsigned IDD_RECORD = 117;
inline constexpr unsigned IDC_REC_RECORD = 1099;
inline constexpr unsigned IDC_REC_PAUSE = 1100;
inline constexpr unsigned IDC_REC_STOP = 1391;
inline constexpr unsigned IDC_REC_FF = 1393;
inline constexpr unsigned IDC_REC_REW = 1394;
inline constexpr unsigned IDC_REC_SAVE = 1104;
inline constexpr unsigned IDC_REC_STEREO = 1106;
inline constexpr unsigned IDC_REC_MONO = 1107;
inline constexpr unsigned IDC_REC_RATE = 1451;
inline constexpr unsigned IDC_REC_CUSTOM_RATE = 1385;
inline constexpr unsigned IDC_REC_RESOLUTION = 1457;
inline constexpr unsigned IDC_REC_DEVICE = 1610;
inline constexpr unsigned IDC_REC_SET_LEVELS = 1611;
inline constexpr unsigned IDC_REC_VOX = 1749;
inline constexpr unsigned IDC_REC_VOX_LEVEL = 1653;
inline constexpr unsigned IDC_REC_VOX_LEVEL_SPIN = 1521;
inline constexpr unsigned IDC_REC_VOX_SECONDS = 1690;
inline constexpr unsigned IDC_REC_VOX_SECONDS_SPIN = 1778;
inline constexpr unsigned IDC_REC_METERS = 1101;
inline constexpr unsigned IDC_REC_ELAPSED = 1161;
inline constexpr unsigned IDC_REC_DISK = 1382;
inline constexpr unsigned IDC_REC_AVAILABLE = 1383;
inline constexpr unsigned IDC_REC_DISK_BAR = 1384;
inline constexpr unsigned IDC_REC_FEEDTHRU = 1433;
inline constexpr unsigned IDC_REC_LIVE_ANCHOR = 3505;
inline constexpr unsigned ID_REC_SPACE = 32858;
inline constexpr unsigned IDT_REC_METERS = 87;
inline constexpr unsigned IDT_REC_SECOND = 86;
inline constexpr unsigned IDT_REC_PAUSE_STATE = 88;
inline constexpr unsigned kMeterTickMs = 75;

class CRecordDlg : public ui::CFancyDialog, public IRecordDialog {
  Q_OBJECT
 public:
  explicit CRecordDlg(QWidget* parent = nullptr);
  ~CRecordDlg() override;

  // The open dialog, or null.
  static CRecordDlg* Instance();

  RecordSession& Session() { return m_session; }
  CRecordMeters* Meters() const { return m_meters; }

  // ---- the buttons and messages
  void OnRecord() override;
  void OnPreview() override;
  void StopTransport() override;
  void ResetElapsedTime() override;
  void ShowRecordedLength() override;
  void OnSpace();
  void OnSave();
  void OnSetLevels();
  // WM_USER+4: stop, open the recording (when asked), close.
  void StopAndClose(bool openFile);
  // The VOX-record task: the format handlers first, then VOX on at -45 dB for 3 s.
  void ApplyVoxPreset();
  // The Multi-Filter's live mode: record what it plays; placed left of `window` (when given), top
  // edges aligned.
  void ShowBesideWindow(QWidget* window);
  // The Multi-Filter closes: settings saved, window gone.
  void SaveSettingsAndClose();
  // The title bar's Close: a take not saved is offered for discarding first; a running recording
  // is stopped instead. True when the window went.
  bool CloseAsUser();

  // "Set Levels" opens this when no desktop mixer program is on the PATH.
  static std::function<void()>& OpenVolumeControlHook();
  // The mixer program started by "Set Levels" (0: none).
  pid_t MixerProcess() const { return m_mixerPid; }

  // Shows what the session holds now (buttons, enabled controls, texts, timers).
  void Refresh();
  // The disk free text, available time and bar for the current format.
  void RefreshDisk();
  // Pause is greyed where it does nothing: a take or a playback paused already. Other windows (the
  // library's Pause, the main window's Play) change the transport too, so it is also asked on a tick.
  void ShowPauseState();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnClose() override;
  void OnOK() override {}
  void OnTimer(unsigned id) override;
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  void ReadControls();
  void ShowControls();
  void OnFormatChanged(unsigned id);
  void OnVoxChanged();
  void EndMixerProcess();
  // Fills the Device list; what to tell the user when the chosen source has gone, else "".
  std::string FillDeviceList();
  // After Rec or Pause: when nothing started, the list is filled again and the input held.
  void AfterStart();
  void OnDeviceChosen();
  void CloseWindow();
  // Puts the session's status text (if any) on the main window's status bar, once.
  void ShowPendingStatus();

  RecordSession m_session;
  CRecordMeters* m_meters = nullptr;
  QComboBox* m_rate = nullptr;
  QComboBox* m_resolution = nullptr;
  QComboBox* m_device = nullptr;
  QSpinBox* m_customRate = nullptr;
  QSpinBox* m_voxLevel = nullptr;
  QSpinBox* m_voxSeconds = nullptr;
  pid_t m_mixerPid = 0;
  bool m_filling = false;
};

}  // namespace devgui
