#pragma once
// CTransport: the application's one transport. It holds the transport state, the play and record
// buffers, the window that owns the current playback, the loop flag, the VOX gate with its trigger
// log, the level peaks and the list of recorded file parts, and drives the current sound device.
// It is used from the main thread; the devices call EvaluateRecordGate, UpdateMeters and
// StartNextRecordPart from where they handle their buffers (the main thread for the ALSA device).
//
// Window messages it produces:
//   timer 1217 (60 ms) on the owner window while playing (the play cursor);
//   at the end of playback, to the owner: WM_COMMAND ID_PLAY_FILE when looping, else WM_USER+5;
//   WM_USER+37 to the spectrum analyser after new data.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

#include "devices/MeterFeed.h"
#include "devices/SoundIO.h"
#include "platform/WinTypes.h"
#include "resources/ResourceIds.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveIO.h"

inline constexpr uint32_t WM_START_TIMED_RECORDING = platform::WM_USER + 3;
inline constexpr uint32_t WM_STOP_TIMED_RECORDING = platform::WM_USER + 4;
inline constexpr uint32_t WM_PLAYBACK_ENDED = platform::WM_USER + 5;
inline constexpr unsigned kPlayCursorMs = 60;
inline constexpr uint32_t kStreamOpenEnded = 0xFFFFFFFCu;
inline constexpr int kTriggerLogEntries = 100;
inline constexpr uint32_t kMeterIntervalMs = 100;

class CTransport : public CWaveIO {
 public:
  CTransport();
  ~CTransport() override;

  // ---- playback
  int PlayFile(const std::string& path, uint32_t start, uint32_t end, platform::HWND owner, bool editList,
               int editIndex) override;
  int PlayWave(int editIndex, CWaveBuffer* buffer, uint32_t start, uint32_t end, platform::HWND owner) override;
  int StartStreamPlayback(CWaveBuffer* stream, platform::HWND owner, uint32_t end) override;
  int QueueStreamBlock(CWaveBuffer* block) override;
  void EndStream() override;
  int StopPlayback() override;
  // A device's WM_PLAYBACK_ENDED: stops playback when `serial` is the current playback's number;
  // the late end of a playback since replaced stops nothing.
  void OnPlaybackEnded(uint32_t serial);
  void ResumePlayback() override;
  void PausePlayback() override;
  void SkipBack() override;
  void SkipForward() override;
  void ReleasePlayBuffer() override;
  void ForgetBuffer(const CWaveBuffer* buffer) override;
  uint32_t GetPlayPosition() override;
  std::string FormatPlayPosition(bool withFraction) override;
  std::string GetPlayFileName() const override;
  bool IsPlayingOrRecording() const override;
  void SetPlaySpeed(int permille, bool flag) override;
  void SetState(int state) override;
  // When the transport last began keeping what is captured (entered Recording or Live),
  // CLOCK_MONOTONIC microseconds; 0 before. A device that learns late when its capture began counts
  // the time before its first sample from here, not from before the record gate opened.
  int64_t KeepingSinceUs() const { return m_nKeepingSinceUs.load(std::memory_order_acquire); }
  // The CLOCK_MONOTONIC microseconds at which a file being recorded now begins: the press of Rec
  // while the transport keeps what is captured (the press, not the later moment the device opened,
  // so a slow set-up loses nothing), otherwise (monitoring: the gate opens later) `nowUs`.
  int64_t KeepFromUs(int64_t nowUs) const;
  bool GetLoop() const override { return m_bLoop; }
  void SetLoop(bool loop) override { m_bLoop = loop; }
  CWaveBuffer* GetPlayBuffer() const override { return m_pPlayBuffer; }
  CWaveBuffer* GetRecordBuffer() const override { return m_pRecordBuffer.get(); }
  bool PlaybackEnded() const override;
  bool GetScrubMode() const override { return m_bScrub; }
  void SetScrubMode(bool on) override { m_bScrub = on; }
  bool QueueNextFile(const std::string& path) override;
  uint64_t QueuedFilesFollowed() const override { return m_nFilesFollowed; }
  // The device has begun to play the queued file: it becomes the play buffer.
  void OnNextFileHeard();

  // ---- recording
  // 0, or 1 after a message.
  int StartRecording(const WAVEFORMATEX& format, const std::string& path, bool createNew);
  int StopRecording();
  void StopRecord() override { StopRecording(); }
  // 0 accepted, 32 refused (the device's text shown).
  int CheckRecordFormat(const WAVEFORMATEX& format);
  // Decides whether captured sound goes to the file now, updating the VOX gate (the devices call it
  // once per captured block; the wave buffer reads the gate through IsRecordGateOpen).
  bool EvaluateRecordGate();
  void ResetTriggerLog(bool keep) override;
  void GetTriggerLog(MarkerSlot* entries, int* count) const override;
  // Ends the file being recorded into `buffer` and goes on in the next part: 1, or 0 after a
  // message (the recording must stop).
  int StartNextRecordPart(CWaveBuffer* buffer);
  void ClearRecordedFiles() { m_RecordedParts.clear(); }
  std::string GetRecordedFile(int index) const;
  std::string GetLiveInputFileName() const { return m_strLiveInputName; }
  // A captured block could not be written (disk full, file limit): the user sees string 261 once
  // per recording and the recording stops with what was written.
  void OnRecordWriteFailed();
  // A write of the take failed and the take stops: the user is told `text` once per recording,
  // with the sound the take lost before the failure in the same message.
  void TellRecordWriteFailure(std::string text, unsigned flags = platform::MB_OK);
  // The take's failed write has been told (its lost sound with it) since the recording started.
  bool WriteFailureShown() const { return m_bWriteFailureShown; }

  // ---- meters
  // `raw` null: clear the displays. Throttled to one update per 100 ms; runs on any thread.
  void UpdateMeters(const uint8_t* raw, CWaveBuffer* buffer, int64_t bytes);

  // ---- what the program injects (tests replace them)
  std::function<uint32_t()> m_Tick;    // milliseconds, GetTickCount
  std::function<std::time_t()> m_Now;  // wall clock for the trigger texts
  uint32_t m_dwSplitBytes = kPartFileLimit;
  CSoundIO* m_pDevice = nullptr;           // null: the application's device
  platform::HWND m_hMainWindow = nullptr;  // null: the application's main window
  IMeterFeed* m_pMeterFeed = nullptr;      // null: the shell's feed

  CSoundIO* Device() const { return m_pDevice ? m_pDevice : SoundDevice(); }
  platform::HWND MainWnd() const { return m_hMainWindow ? m_hMainWindow : platform::MainWindow(); }
  IMeterFeed* Meters() const { return m_pMeterFeed ? m_pMeterFeed : MeterFeedInstance(); }

  // ---- transport fields beyond those the wave library declares
  int m_nSpeed = 0;
  bool m_bSpeedFlag = false;
  bool m_bRecordLiveInput = false;
  bool m_bStreamFlag = false;
  bool m_bScrub = false;
  uint32_t m_dwLastTrigger = 0;
  // Bytes recorded into the parts finished since StartRecording (the device counts only the
  // current part).
  uint64_t m_qwFinishedPartBytes = 0;
  // The device places the recording's pause at its presses (CSoundIO::PauseRecord): while paused,
  // the blocks it still delivers were kept by it and the gate lets them through.
  std::atomic<bool> m_bDevicePlacesPause{false};

 private:
  void ApplyPan();
  // Numbers the playback about to start on `device` (never 0, which no playback carries).
  void NumberPlayback(CSoundIO* device);
  uint32_t m_nPlaySerial = 0;
  void ShowPlayFailure(CWaveBuffer* buffer, int code);
  // Lets go of the queued file (taking it as the play buffer when the device already plays it).
  void DropNextFile();
  // Playing or paused: the device stops and its thread ends, so nothing reads the play buffer any
  // more; true when it was.
  bool StopReadingPlayBuffer();
  std::unique_ptr<CWaveBuffer> m_pNextBuffer;
  uint64_t m_nFilesFollowed = 0;
  // Levels, held and maximum marks to 0 (a start and a stop of the sound both clear them).
  void ResetVuMeter();
  bool m_bWriteFailureShown = false;
  std::atomic<int64_t> m_nKeepingSinceUs{0};
  std::mutex m_MeterLock;
  bool m_bMeterTicked = false;
  uint32_t m_dwLastMeterTick = 0;
};

// The installed transport (null before InstallTransport). TransportInstance() gives the same object
// to the libraries that know only its interface.
CTransport* Transport();
void InstallTransport(CTransport* transport);

// Posts a device's notification to the main window (the transport's, else the application's) from
// any thread.
void PostToMainWindow(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam);

// The main frame's part in the device's work: MM_WOM_DONE and MM_WIM_DATA go to the current
// device, WM_USER+5 stops playback. True when the message was one of these.
bool RouteDeviceMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam);

// Raw PCM of a device or file format into internal signed 24-bit samples: 8-bit (x - 128) << 16,
// 16-bit << 8, 20/24-bit three bytes sign-extended, 32-bit integer >> 8, format tag 3 float
// x 8388607 truncated toward zero and held within -8388608..8388607 (NaN gives 0). Returns the
// byte count.
int64_t UnpackRawSamples(const uint8_t* raw, int32_t* out, int64_t byteCount, int bits, int formatTag);

// Stores the processing run's channel mode (12 and above become 0) and sets g_SelectiveFilter to
// the flag; 1.
int SetProcessingMode(int channelMode, int flag);
