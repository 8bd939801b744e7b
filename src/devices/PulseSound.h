#pragma once
// CDirectSound: the sound device of driver technology 1, over a PulseAudio server.
//
// Playback: one stream on the chosen sink (variable rate, so slow play changes the stream's rate),
// fed from the shared playback ring (PlayRing.h). The server's write requests play the part of the
// ring's chunk notifications: each one takes bytes at the ring's play cursor, which refills and
// meters the chunks it leaves behind. Everything the ring does happens under the threaded main
// loop's lock, on the loop's thread (write requests) or the main thread (starts, seeks, skips).
// The end of pull playback is posted once to the main window as WM_USER+5; the loop's thread never
// changes the transport's state.
//
// Capture: a record stream on the chosen source delivers fragments of an eighth of a second into a
// lock-free byte ring; a writer thread drains it into the target under the capture lock (peaks,
// record gate, live-mode rules, file parts). A failed write is posted to the main window, which
// shows "Error Saving captured audio data." and stops the recording. A writer held up longer than
// the ring holds (a stalled disk) loses what finds no room; the loss is counted
// (LostCaptureFrames) and the recording goes on.
//
// A chosen source is recorded only while it exists: the stream refuses to be moved to another one,
// a source that has gone is named in the set-up error, and a recording whose source goes stops
// with what it has. While the recording dialog holds the input, the stream runs between recordings
// and keeps its last seconds; Rec then begins the file at the stream byte the server's timing puts
// at the press, so a source that delivers ahead of the clock loses nothing at the start.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/ByteFifo.h"
#include "devices/CaptureStore.h"
#include "devices/ConvertedSource.h"
#include "devices/PlayRing.h"
#include "devices/PulseDevices.h"
#include "devices/SoundIO.h"

struct pa_stream;
struct pa_operation;
struct pa_time_event;
struct pa_mainloop_api;
struct pa_sample_spec;
struct pa_timing_info;
struct timeval;

// Tests stand in for a server whose timing reports of the capture stream are off: called under the
// server loop's lock with the time of the stream's first sample by each report, whether the held
// input asked it or a press of Rec, it returns the time the report is taken to say. An empty
// function removes it.
using CaptureReportSkew = std::function<int64_t(int64_t firstSampleUs)>;
void SetCaptureReportSkewForTests(CaptureReportSkew skew);

class CDirectSound : public CSoundIO {
 public:
  // Notifications the device posts to the main window for itself (wParam of MM_WOM_DONE /
  // MM_WIM_DATA; no ALSA handle takes these values).
  static constexpr platform::WPARAM kPlayStreamFailed = ~platform::WPARAM{0};
  static constexpr platform::WPARAM kCaptureFailed = ~platform::WPARAM{0} - 1;
  static constexpr platform::WPARAM kCaptureStreamLost = ~platform::WPARAM{0} - 2;
  static constexpr platform::WPARAM kPlayNextHeard = ~platform::WPARAM{0} - 3;

  CDirectSound();
  ~CDirectSound() override;

  int Open(platform::HWND owner) override;
  int OpenRecordDevice() override;
  void Close() override;
  void StopThread() override;
  int QueuePlayBlock(CWaveBuffer* block, bool last) override;
  void EndStreamPlay() override;
  std::string GetErrorText(std::string& text, int code) override;
  std::string RecordSetupError(int code) override;
  std::string PlaySetupError(int code) override;
  int PrepareRecord(CWaveBuffer* target) override;
  int PreparePlay(CWaveBuffer* source, bool stream, int prerollBlocks) override;
  int TestRecordFormat(const WAVEFORMATEX& format) override;
  uint32_t GetRecordedBytes() override;
  uint32_t GetPlayPosition() override;
  int StartPlay(uint32_t start, uint32_t end) override;
  int StartStreamPlay(uint32_t start, uint32_t end) override;
  int Stop() override;
  void Pause() override;
  void Resume() override;
  void SkipBack() override;
  void SkipForward() override;
  void SeekPermille(int permille) override;
  void SetPan(int pan) override;
  void SetSpeed(int permille) override;
  int StartRecord() override;
  int StopRecord() override;
  bool PauseRecord() override;
  void ResumeRecord() override;
  void OnRecordBufferDone(platform::WPARAM input, platform::LPARAM header) override;
  void OnPlayBufferDone(platform::WPARAM output, platform::LPARAM header) override;
  void SetReverse(bool reverse) override;
  void SetPlayDeviceGuid(const settings::Guid* guid) override;
  void SetRecordDeviceGuid(const settings::Guid* guid) override;
  void HoldCaptureInput(const WAVEFORMATEX& format) override;
  void ReleaseCaptureInput() override;
  bool QueueNextPlay(CWaveBuffer* next) override;
  void CancelNextPlay() override;
  CWaveBuffer* PlaySource() override;

  // Open's attempts while the server refuses (tests shorten them).
  int m_nOpenAttempts = 10;
  int m_nOpenIntervalMs = 500;
  // What playback hands to the server from the sound it plays, as written (not the silence a
  // stream starts with), on the server loop's thread (tests watch the output through it), and how
  // many playback streams have been made on the server.
  std::function<void(const uint8_t* data, size_t bytes)> m_PlayTap;
  std::atomic<int> m_nPlayStreamsMade{0};
  // Times a stream ran dry (the server played out all it had before the producer's next block).
  std::atomic<int> m_nStreamStalls{0};
  // Times the program was too slow to answer the server (the stream ran dry, or was about to), or
  // the server's sink fell behind its clock (the machine held the server up), so that the sound it
  // then wrote went led by silence, after a gap (see LeadLateSound).
  std::atomic<int> m_nLateLeads{0};

  settings::Guid PlayGuid() const { return m_PlayGuid; }
  settings::Guid RecordGuid() const { return m_RecordGuid; }
  // The sink or source name the stream was opened on ("" the server's default).
  std::string PlayDeviceName() const { return m_strPlayName; }
  std::string RecordDeviceName() const { return m_strRecordName; }
  // The stream's current rate in frames per second (0 without a stream).
  uint32_t StreamRate();
  // Frames the last capture spanned from StartRecord to StopRecord by the capture's clock, and
  // frames of silence put before its first sample (the time the server had already passed when
  // the stream began delivering).
  uint64_t CapturedSpanFrames() const { return m_nCapturedSpanFrames; }
  uint64_t LeadInFrames() const { return m_nLeadInFrames; }
  // The server connection (tests hold its loop to stand for a program too busy to read what the
  // server sends as it comes).
  CPulseConnection& Connection() { return m_Connection; }

 private:
  class Lock;
  int Connect();
  // Ends the connection with every stream made on it: a stream never outlives its context.
  void Disconnect();
  // With the loop locked: 0 when the connection can make a stream, else why not (the server has
  // gone, or never answered).
  int ContextUsable();
  void ReleasePlayStream();
  void DropPlayStream();  // the server's stream only; the ring keeps its state
  // Stops what plays and empties the stream, which stays on the server for the next playback.
  void QuietPlayStream();
  int MakePlayStream(bool variableRate, uint32_t rate);
  int64_t HeardPosition();
  void ReleaseRecordStream();
  // The chosen source's name ("" the server's default); on kSourceGone the source has gone and
  // m_strMissingSource names it.
  int ResolveRecordSource(std::string* name);
  // With the loop locked: a record stream on `name` in m_RecordFormat with fragments of
  // m_nCaptureChunk, corked or running.
  int MakeRecordStream(const std::string& name, bool corked);
  void SetCaptureFormat(const WAVEFORMATEX& format, bool live, uint32_t liveChunk);
  bool HeldStreamFits(const std::string& name) const;
  int WaitReady(pa_stream* stream);
  // With the loop locked: writes what the server asks for (and the ring can give).
  void Feed();
  void CancelDrain();
  void Restart();  // drops what the server holds after a jump, keeps playing
  // With the loop locked, on a stream about to start: what it held is dropped and it begins with
  // the silence of LeadWithSilence, then what the ring gives.
  void StartFromSilence();
  void LeadWithSilence();
  // With the loop locked, in Feed: silence before sound written once the stream has run dry or is
  // about to.
  void LeadLateSound();
  // With the loop locked: as much silence as the sink renders ahead written to the play stream, as
  // both leads begin; the bytes written, 0 when none.
  size_t WriteLead(const pa_timing_info& info, const pa_sample_spec& spec);
  // Main thread, loop locked: a stream that waits corked for its pre-roll (at its start, or after
  // running dry) starts once the pre-roll is queued, led by the silence of LeadWithSilence.
  void LeadStartingStream();
  void Kick();
  int Cork(bool cork);  // uncorking also feeds and starts the stream
  void Flush();
  void MirrorEndFlag();
  void ApplyPan();
  void ReadCapture();  // loop thread: server fragments into the capture ring
  void KeepCaptured(const uint8_t* data, size_t bytes);
  void HoldCaptured(const uint8_t* data, size_t bytes);
  void HoldCapturedAt(uint64_t position, const uint8_t* data, size_t bytes);
  // Sends the stream bytes from `position` on where the presses put them: a kept stretch to the
  // capture ring, the time of a pause to the held input (`fromHeld`: they are there already), what
  // follows Stop nowhere.
  void RouteCaptured(uint64_t position, const uint8_t* data, size_t bytes, bool fromHeld);
  void AskCaptureTiming();
  // With the loop locked, after the held input's stream was made: waits until it has the sound of
  // the present (at most a second).
  void AwaitHeldInputNow();
  void WriterLoop();
  void DrainCapture(bool all);

  static void OnWrite(pa_stream* s, size_t bytes, void* self);
  static void OnUnderflow(pa_stream* s, void* self);
  static void OnPlayState(pa_stream* s, void* self);
  static void OnDrained(pa_stream* s, int success, void* self);
  static void OnEndTiming(pa_stream* s, int success, void* self);
  static void OnEndHeard(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
  // The end of pull playback, told once the sink has played the range's last sample.
  void TellEnd();
  static void OnRead(pa_stream* s, size_t bytes, void* self);
  static void OnRecordState(pa_stream* s, void* self);
  static void OnCaptureTiming(pa_stream* s, int success, void* self);
  // Monotonic time (us) at which the sample at stream byte 0 was captured, from a fresh timing
  // report; false without one.
  bool FirstSampleTime(int64_t* usec);
  // Where stream byte 0 most likely lies when the reports asked at the press settled nothing.
  int64_t LikeliestFirstSampleUs() const;
  // With the time of stream byte 0 known: the file begins at the stream byte of the press (what
  // the held input has of it, silence for what it has not, or the bytes before it let go).
  void PlaceCaptureStart(int64_t firstSampleUs);
  // The time the file begins: the press of Rec while the transport keeps what it captures,
  // otherwise (monitoring) now.
  int64_t KeepFromUs() const;
  uint64_t FramesOfUsec(int64_t usec) const;
  // The stream byte captured at monotonic time `usec` (may lie before the stream's start).
  int64_t StreamByteAt(int64_t usec) const;

  CPulseConnection m_Connection;
  settings::Guid m_PlayGuid{};
  settings::Guid m_RecordGuid{};
  bool m_bReconnect = false;  // the output device changed: look its name up again
  std::string m_strPlayName;
  std::string m_strRecordName;

  // ---- playback (under the loop's lock)
  pa_stream* m_pPlay = nullptr;
  CWaveBuffer* m_pSource = nullptr;
  std::unique_ptr<IRingSource> m_pRingSource;
  // The file queued to follow without a gap, until its first sample is heard.
  CWaveBuffer* m_pNextSource = nullptr;
  std::unique_ptr<IRingSource> m_pNextRingSource;
  // A file in another format than the stream's is read converted to it: the one heard, and the
  // one queued (each null when its file is in the stream's format). The ring's positions are then
  // in converted bytes, the position told the transport in the file's.
  CConvertedSource* m_pConverted = nullptr;
  CConvertedSource* m_pNextConverted = nullptr;
  // The buffer whose format the meters read the ring's bytes in.
  CWaveBuffer* MeterBuffer() { return m_pConverted ? m_pConverted->TargetFormat() : m_pSource; }
  CPlayRing m_Ring;
  WAVEFORMATEX m_PlayFormat{};
  std::vector<uint8_t> m_Pack;
  pa_operation* m_pDrain = nullptr;
  bool m_bDraining = false;
  // After the drain: the fresh timing report asked for, then the wait for what the sink still
  // holds (see OnDrained).
  pa_operation* m_pEndTiming = nullptr;
  pa_time_event* m_pEndTimer = nullptr;
  uint32_t m_nEndSerial = 0;  // the transport's number of the pull playback under way
  bool m_bHoldsSound = false;
  // Bytes of the lead of silence beyond the server's target for the stream: what Feed may write
  // on top of what the server asks for, so that the sound goes to the server with its lead.
  int64_t m_nLeadBeyondTarget = 0;
  // The stream byte where the last late lead began (-1 none since the stream was made or flushed)
  // and the monotonic time it was written (see LeadLateSound).
  int64_t m_nLateLeadFrom = -1;
  int64_t m_nLateLeadUs = 0;
  // The stream byte its last start is heard from, where its lead of silence begins (-1: none since
  // it was made, corked or flushed), and the monotonic time it was uncorked (-1: not yet; see
  // LeadLateSound).
  int64_t m_nStartedFrom = -1;
  int64_t m_nStartedUs = -1;
  // LeadWithSilence awaits the server's timing: Feed writes nothing before the lead.
  bool m_bLeadAwaited = false;
  // Stream playback: the stream waits corked for the producer's pre-roll (see LeadStartingStream).
  bool m_bLeadPending = false;
  // While paused, the position heard when the pause began: the server's late timing reports would
  // otherwise move a paused position by the sink's latency.
  bool m_bPositionFrozen = false;
  int64_t m_nFrozenPosition = 0;
  bool m_bVariableRate = false;  // written to the stream since it was made or flushed
  bool m_bPlayFailureSent = false;
  int m_nPan = 0;
  int m_nSpeed = 1000;

  // ---- capture
  pa_stream* m_pRecord = nullptr;
  CWaveBuffer* m_pTarget = nullptr;
  WAVEFORMATEX m_RecordFormat{};
  uint32_t m_nCaptureChunk = 0;
  CByteFifo m_CaptureFifo;
  std::mutex m_CaptureLock;  // the target, the recorded count, the writer's scratch, the ring's reading
  uint32_t m_dwRecorded = 0;
  std::atomic<uint32_t> m_nRecordedShown{0};  // m_dwRecorded for the main thread, never blocked by the disk
  std::vector<uint8_t> m_CaptureScratch;
  std::thread m_Writer;
  std::mutex m_WakeLock;
  std::condition_variable m_Wake;
  std::atomic<bool> m_bWriterStop{false};
  std::atomic<bool> m_bDrainAll{false};  // the stream reached a pause: the writer stores all it has
  std::atomic<bool> m_bCaptureFailed{false};
  // Set by the capture thread before it posts the failure; read when the failure is told.
  CaptureFailure m_CaptureFailure;
  bool m_bRecordFailureSent = false;
  std::string m_strMissingSource;  // the source the last set-up found gone
  std::string m_strMissingSink;    // the chosen output the last Open found gone ("" when it is there)
  std::string m_strStreamSource;   // the source the server gave the stream (the default's name too)
  bool m_bHoldInput = false;  // the dialog waits for Rec: the stream runs on after a recording (main thread)
  // Placing the capture on the time line of the presses (under the loop's lock).
  bool m_bRecording = false;           // from StartRecord to StopRecord: a lost stream stops it
  bool m_bKeeping = false;             // stream bytes go to the capture ring, else to the held input
  int64_t m_nStreamStartUs = 0;        // monotonic time the stream was started
  int64_t m_nRecordStartUs = 0;        // monotonic time the file begins
  std::atomic<bool> m_bAwaitCaptureStart{false};  // keeping waits for the server's timing of the stream
  bool m_bCaptureTimingAsked = false;
  std::atomic<int64_t> m_nFirstSampleUs{0};
  // The time of stream byte 0 the held input's reports agreed on (0: none yet), and what the reports
  // asked at the press said, in the order they came.
  int64_t m_nSteadyFirstSampleUs = 0;
  std::vector<int64_t> m_PressReports;
  // The stream byte after the last one put in the capture ring: a monitor's stream runs ahead of
  // the clock, and the writer stores no byte before its time, so a Pause can still take it back.
  std::atomic<uint64_t> m_nRingEndByte{0};
  uint64_t m_nReceivedBytes = 0;       // stream bytes taken from the server
  uint64_t m_nSkipBytes = 0;           // stream bytes before the press still to come
  uint64_t m_nKeepEnd = UINT64_MAX;    // where the kept stretch ends: the press of Pause
  uint64_t m_nResumeByte = UINT64_MAX; // where keeping begins again after it: the press of Rec
  uint64_t m_nStopByte = UINT64_MAX;   // the stream byte of the press of Stop
  bool m_bRecordPaused = false;        // Pause was pressed and Rec not yet again
  int64_t m_nPauseUs = -1;             // presses not yet placed on the stream (-1: none)
  int64_t m_nResumeUs = -1;
  std::vector<uint8_t> m_Held;         // the held input's last seconds, by stream byte modulo its size
  uint64_t m_nHeldBytes = 0;           // of them, the bytes before m_nReceivedBytes it holds
  std::atomic<uint64_t> m_nCapturedSpanFrames{0};
  std::atomic<uint64_t> m_nLeadInFrames{0};
};
