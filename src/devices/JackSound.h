#pragma once
// CAsioSound: the sound device of driver technology 2, a client of a JACK server. The "driver
// name" is the server's name ("default" for the default server).
//
// The process callback stands where the driver's buffer switch stands, and it never waits: it
// copies 32-bit float frames out of one lock-free ring into the two output ports and the two input
// ports into another, applies the pan (its sign silences one side), and counts underruns and the
// captured frames the input ring has no room for (LostCaptureFrames). A disk
// thread does everything else: it reads the source through the playback ring (skips, seeks,
// reverse), converts every file word length to float, resamples files whose rate is not the
// server's (libsox "rate", high quality), writes captured frames into the target in its word
// length under the record gate and live-mode rules, feeds the meters and posts the end of playback
// once. The client is active from Open to Close; stopping only silences the callback.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/ByteFifo.h"
#include "devices/CaptureStore.h"
#include "devices/PlayRing.h"
#include "devices/SoundIO.h"
#include "dsp/RateConverter.h"

struct _jack_client;
struct _jack_port;

class CAsioSound : public CSoundIO {
 public:
  static constexpr int kMaxServerNames = 20;
  // Notification the disk thread posts to the main window for itself (wParam of MM_WIM_DATA).
  static constexpr platform::WPARAM kCaptureFailed = ~platform::WPARAM{0} - 2;
  static constexpr platform::WPARAM kServerGone = ~platform::WPARAM{0} - 3;
  // The queued file has begun to be heard (wParam of MM_WOM_DONE).
  static constexpr platform::WPARAM kPlayNextHeard = ~platform::WPARAM{0} - 4;

  CAsioSound();
  ~CAsioSound() override;

  int Open(platform::HWND owner) override;
  int OpenRecordDevice() override;
  void Close() override;
  void StopThread() override;
  int QueuePlayBlock(CWaveBuffer* block, bool last) override;
  void EndStreamPlay() override;
  std::string GetErrorText(std::string& text, int code) override;
  std::string RecordSetupError(int code) override;
  int PrepareRecord(CWaveBuffer* target) override;
  int PreparePlay(CWaveBuffer* source, bool stream, int prerollBlocks) override;
  int TestRecordFormat(const WAVEFORMATEX&) override { return 0; }
  uint32_t GetRecordedBytes() override { return m_nRecordedShown; }
  uint32_t GetPlayPosition() override;
  int StartPlay(uint32_t start, uint32_t end) override;
  int StartStreamPlay(uint32_t start, uint32_t end) override;
  int Stop() override;
  void Pause() override;
  void Resume() override;
  void SkipBack() override;
  void SkipForward() override;
  void SeekPermille(int permille) override;
  void SetPan(int pan) override { m_nPan = pan; }
  int StartRecord() override;
  int StopRecord() override;
  void OnRecordBufferDone(platform::WPARAM input, platform::LPARAM header) override;
  void SetReverse(bool reverse) override;
  void SetPlayDeviceName(const std::string& name) override { m_strPlayName = name; }
  void SetRecordDeviceName(const std::string& name) override { m_strRecordName = name; }
  bool QueueNextPlay(CWaveBuffer* next) override;
  void CancelNextPlay() override;
  CWaveBuffer* PlaySource() override;
  void OnPlayBufferDone(platform::WPARAM output, platform::LPARAM code) override;

  // ---- for tests and benchmarks
  std::string ClientName() const;
  uint32_t ServerRate() const;
  bool Opened() const { return m_pClient != nullptr; }
  bool Active() const { return m_bActive; }
  uint64_t Underruns() const { return m_nUnderruns; }
  uint64_t Callbacks() const { return m_nCallbacks; }
  // The longest process callback so far as a fraction of the period.
  double MaxCallbackLoad() const { return m_dMaxLoad.load(); }
  void ResetCallbackLoad() { m_dMaxLoad = 0; }
  // A slow disk: the disk thread sleeps this long before every round.
  std::atomic<int> m_nDiskDelayMs{0};
  // What the disk thread hands to the callback, as float pairs (tests watch the output through it).
  std::function<void(const float* pairs, size_t frames)> m_PlayTap;

 private:
  static int Process(uint32_t frames, void* self);
  static void Shutdown(void* self);
  void ProcessFrames(uint32_t frames);
  bool Activate();
  void Deactivate();
  bool StartResampling();
  void DiskLoop();
  void FillPlayback();
  bool WritePending();  // true once nothing waits
  void DrainCapture(bool all);
  void Reposition();  // after a jump: what waits for the ports is dropped
  int64_t HeardPosition();
  // Bytes of the source that are converted and wait for the ports.
  int64_t WaitingBytes() const;
  // The queued file, once the ring reads it, becomes the source when its first frames are heard.
  void FollowNext();
  void DropNext();
  void StartDisk();
  void Wake() { m_Wake.notify_one(); }

  _jack_client* m_pClient = nullptr;
  _jack_port* m_pOut[2] = {nullptr, nullptr};
  _jack_port* m_pIn[2] = {nullptr, nullptr};
  std::string m_strPlayName;
  std::string m_strRecordName;
  std::mutex m_ClientLock;  // activation, main thread against the disk thread
  std::atomic<bool> m_bActive{false};
  uint32_t m_nServerRate = 0;
  uint32_t m_nMaxFrames = 0;

  // ---- the callback's side (atomics and the two rings only)
  CByteFifo m_Out;               // interleaved float pairs for the output ports
  CByteFifo m_In;                // interleaved float pairs from the input ports
  std::vector<float> m_Scratch;  // the callback's, sized at Open
  std::atomic<bool> m_bPlaying{false};
  std::atomic<bool> m_bPaused{false};
  std::atomic<bool> m_bRecording{false};
  std::atomic<bool> m_bSourceDone{false};  // pull playback: every frame is in m_Out
  std::atomic<bool> m_bEndReached{false};  // ... and has gone to the ports
  std::atomic<bool> m_bDry{false};         // stream playback ran out of frames
  // Set by a start or jump: the ports stay silent, without an underrun, until a whole period of
  // the new position is there.
  std::atomic<bool> m_bAwaitFirst{false};
  std::atomic<uint32_t> m_nFlushGen{0};
  std::atomic<uint32_t> m_nFlushAck{0};
  std::atomic<int> m_nPan{0};
  std::atomic<uint64_t> m_nUnderruns{0};
  std::atomic<uint64_t> m_nCallbacks{0};
  std::atomic<double> m_dMaxLoad{0};
  std::atomic<bool> m_bServerGone{false};

  // ---- the disk thread's side, under m_DiskLock
  std::mutex m_DiskLock;
  std::condition_variable m_Wake;
  std::thread m_Disk;
  std::atomic<bool> m_bDiskQuit{false};
  std::atomic<bool> m_bStopFlag{false};
  bool m_bEndPosted = false;
  uint32_t m_nEndSerial = 0;  // the transport's number of the pull playback under way
  CWaveBuffer* m_pSource = nullptr;
  std::unique_ptr<CWaveBufferRingSource> m_pRingSource;
  // The file queued to follow without a gap, and whether the ring has gone on into it (it is then
  // the source as soon as what waits for the ports of the file before has been heard).
  CWaveBuffer* m_pNextSource = nullptr;
  std::unique_ptr<CWaveBufferRingSource> m_pNextRingSource;
  bool m_bNextTaken = false;
  // The queued file is in another format: the ring starts anew on it once the file before is all
  // converted, while what waits for the ports plays on.
  bool m_bNextOtherFormat = false;
  void StartNextOtherFormat();
  CPlayRing m_Ring;
  WAVEFORMATEX m_PlayFormat{};
  bool m_bResample = false;
  std::unique_ptr<RateConverter> m_Rate[2];
  std::vector<uint8_t> m_Raw;
  std::vector<float> m_Left, m_Right;
  std::vector<float> m_Pairs;  // converted frames not yet in m_Out, from m_nPendingAt on
  size_t m_nPendingAt = 0;
  bool m_bLastTaken = false;  // the ring gave its last frames
  std::vector<float> m_InLeft, m_InRight, m_InPairs;
  std::vector<int32_t> m_RateIn, m_RateOut[2];
  std::vector<uint8_t> m_Pack;

  CWaveBuffer* m_pTarget = nullptr;
  WAVEFORMATEX m_RecordFormat{};
  uint32_t m_dwRecorded = 0;
  std::atomic<uint32_t> m_nRecordedShown{0};
  bool m_bCaptureFailed = false;
  // Set by the capture thread before it posts the failure; read when the failure is told.
  CaptureFailure m_CaptureFailure;
  bool m_bRecordErrorShown = false;
  std::string m_strOpenError;  // why the last Open failed, in the server's terms ("" when it opened)  // the last record set-up said why in a message of its own
  std::vector<uint8_t> m_RecordRaw;
  // The press of Rec (CLOCK_MONOTONIC seconds; 0 when none waits), set before recording starts and
  // read by the callback after; the frames of silence that stand for the time from it to the
  // first captured frame (the callback's, read once recording stopped).
  std::atomic<double> m_dRecordPress{0};
  std::atomic<uint64_t> m_nLeadInFrames{0};
  std::atomic<bool> m_bAwaitCaptureStart{false};
  void PlaceCaptureStart(uint32_t frames);
  // The time (CLOCK_MONOTONIC seconds) the file being recorded begins (see CTransport::KeepFromUs).
  static double RecordPress();

 public:
  uint64_t LeadInFrames() const { return m_nLeadInFrames; }
};

// The JACK servers the device lists offer: "default", $JACK_DEFAULT_SERVER and the stored names,
// each once, at most 20.
std::vector<SoundDeviceEntry> EnumerateJackServers(const std::vector<std::string>& stored);
