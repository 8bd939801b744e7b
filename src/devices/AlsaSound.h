#pragma once
// CMMEAudio: the sound device of driver technology 0. It keeps the header queue of the classic
// multimedia wave interface (51 play headers, 18 record headers, each with its own data block)
// and runs on the main thread: a backend takes written headers, plays or fills them on its own
// worker, and posts MM_WOM_DONE / MM_WIM_DATA to the main window, which hands them back through
// OnPlayBufferDone / OnRecordBufferDone. All state changes therefore happen on the main thread.
//
// The backend is ALSA in the program (AlsaBackend.h); tests give the engine a fake.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/ConvertedSource.h"
#include "devices/SoundIO.h"

// A queued buffer as the wave interface describes it.
struct WAVEHDR {
  uint8_t* lpData = nullptr;
  uint32_t dwBufferLength = 0;
  uint32_t dwBytesRecorded = 0;
  intptr_t dwUser = -1;
  uint32_t dwFlags = 0;
};
inline constexpr uint32_t WHDR_DONE = 0x1;
inline constexpr uint32_t WHDR_PREPARED = 0x2;
inline constexpr uint32_t WHDR_INQUEUE = 0x10;

// The steady clock in nanoseconds since its epoch: the time base the record path's device and its
// writer share for the press of Rec and the first captured frame.
inline int64_t SteadyClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What the engine needs of a platform sound interface. Handles are never 0 and never reused, so a
// notification that arrives after a close or reopen is recognised as stale.
class IWaveBackend {
 public:
  virtual ~IWaveBackend() = default;

  // ---- output
  // Opens the output for the format: a handle, or 0 with the reason in `error` (and `refusedFormat`
  // set when the device cannot take the sample format at all).
  virtual uintptr_t OpenOutput(const WAVEFORMATEX& format, std::string* error, bool* refusedFormat) = 0;
  virtual void CloseOutput() = 0;
  // Queues a header; once the device has taken all of it, its WHDR_DONE flag is set and
  // MM_WOM_DONE (handle, header) is posted. False when it cannot be queued.
  virtual bool WriteOutput(WAVEHDR* header) = 0;
  virtual void PauseOutput() = 0;
  virtual void RestartOutput() = 0;
  // Stops at once; every queued header comes back done (posted as usual); the position restarts at 0.
  virtual void ResetOutput() = 0;
  // Bytes heard since the open or the last reset; false when it cannot be told.
  virtual bool GetOutputPosition(uint64_t* bytes) = 0;

  // ---- input
  virtual bool QueryInput(const WAVEFORMATEX& format) = 0;
  virtual uintptr_t OpenInput(const WAVEFORMATEX& format, std::string* error) = 0;
  // Adds an empty header to be filled; filled headers come back as MM_WIM_DATA (handle, header).
  // A device that fails beyond recovery while capturing (unplugged, its server gone) posts
  // MM_WIM_DATA (handle, the negated error number) once and fills nothing more.
  virtual bool AddInputBuffer(WAVEHDR* header) = 0;
  virtual bool StartInput() = 0;
  // Stops capturing; headers being filled come back done with what they hold, the others empty.
  // When it returns, nothing is filled any more.
  virtual void ResetInput() = 0;
  virtual void CloseInput() = 0;
  // When the first frame the input delivered since StartInput was captured (steady clock, ns since
  // its epoch); 0 while none has come or when the device cannot tell.
  virtual int64_t FirstInputFrameTimeNs() const { return 0; }
  // Frames the input lost since StartInput because they were not read in time: its buffer overran
  // while every header waited to be handed back (the main thread held up by the disk), or the
  // machine held the reading up. Capture goes on after each loss.
  virtual uint64_t LostInputFrames() const { return 0; }

  // Returns once a play header has come back since the last call, or after `ms`.
  virtual void WaitForCompletion(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  // ---- device selection (ids as the device selectors take them, -1 the default)
  virtual void SetOutputDevice(int /*id*/) {}
  virtual void SetInputDevice(int /*id*/) {}
  // The device of a direction by its name, which wins over the id ("" the id decides).
  virtual void SetDeviceName(SoundDirection /*direction*/, const std::string& /*name*/) {}
  // False when the device named by SetDeviceName is no longer among the system's devices.
  virtual bool DeviceListed(SoundDirection /*direction*/) const { return true; }
  // The system's words for a negated error number a failed device posted.
  virtual std::string InputErrorText(int /*error*/) const { return {}; }
};

class CMMEAudio : public CSoundIO {
 public:
  static constexpr int kPlayHeaders = 51;
  static constexpr int kRecordHeaders = 18;
  static constexpr int kDefaultPlayBufferSamples = 8192;
  static constexpr int kDefaultBuffersInUse = 7;
  // The result of a record set-up whose chosen input has gone.
  static constexpr int kInputGone = -19;

  // Without a backend the ALSA backend is used.
  explicit CMMEAudio(std::unique_ptr<IWaveBackend> backend = nullptr);
  ~CMMEAudio() override;

  int Open(platform::HWND owner) override;
  int OpenRecordDevice() override;
  void Close() override;
  void StopThread() override;
  int QueuePlayBlock(CWaveBuffer* block, bool last) override;
  void EndStreamPlay() override;
  std::string GetErrorText(std::string& text, int code) override;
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
  int StartRecord() override;
  int StopRecord() override;
  void OnRecordBufferDone(platform::WPARAM input, platform::LPARAM header) override;
  void OnPlayBufferDone(platform::WPARAM output, platform::LPARAM header) override;
  void SetRecordDeviceId(int id) override;
  void SetRecordDeviceName(const std::string& name) override;
  void SetPlayDeviceId(int id) override;
  void SetPlayDeviceName(const std::string& name) override;
  void SetPlayBufferFrames(int frames) override;
  bool RefusedPlayFormat() const override { return m_bRefusedFormat; }
  void WaitForPlayBuffer(int ms) override { m_pBackend->WaitForCompletion(ms); }
  std::string RecordSetupError(int code) override;
  bool QueueNextPlay(CWaveBuffer* next) override;
  void CancelNextPlay() override;
  CWaveBuffer* PlaySource() override { return m_pReadSource && m_bReadSwitched ? m_pReadSource : m_pSource; }

  // The queued file has begun to be heard (wParam of MM_WOM_DONE).
  static constexpr platform::WPARAM kPlayNextHeard = ~platform::WPARAM{0} - 4;

  IWaveBackend* Backend() const { return m_pBackend.get(); }

  // ---- state (read by tests and the recording dialog)
  int m_nPlayDeviceId = -1;
  int m_nRecordDeviceId = -1;
  std::string m_strRecordDeviceName;  // the chosen input by name ("" the id decides)
  std::string m_strPlayDeviceName;    // the chosen output by name ("" the id decides)
  int m_nBuffersInUse = kDefaultBuffersInUse;
  int m_nSamplesPerBuffer = kDefaultPlayBufferSamples;
  bool m_bPrepared = false;
  bool m_bStream = false;
  bool m_bStarted = false;
  int m_nCurrentHeader = 0;
  int m_nStreamedBlocks = 0;
  uint32_t m_dwStart = 0;
  uint32_t m_dwEnd = 0;
  uint32_t m_dwQueued = 0;
  uint32_t m_dwPlayed = 0;
  uint32_t m_dwRecorded = 0;
  int m_nRecordBufferSamples = 0;
  std::array<int, kPlayHeaders> m_PlayFree{};
  uintptr_t m_hOutput = 0;
  uintptr_t m_hInput = 0;

  // Headers in flight (queued to the output).
  int QueuedHeaders() const;

 private:
  int PlayHeaderIndex(platform::LPARAM header) const;
  int RecordHeaderIndex(platform::LPARAM header) const;
  bool AllocatePlayBlocks();
  void FreePlayBlocks();
  void FreeRecordBlocks();
  // Reads the next piece of the range into header i and queues it; false when nothing more could
  // be read (the range then ends where the data ended).
  bool RefillHeader(int i);
  // Positions the source; false (source closed) when it cannot be positioned.
  bool PositionSource(uint32_t position);
  void Reposition(uint32_t position);
  // The range has all been read: the headers go on with the queued file (the one heard until its
  // first header is heard stays the source of positions, seeks and meters).
  void SwitchReadToNext();
  // Once the output has played past the last byte of the file before, the queued one is heard.
  void FollowNextIfHeard();
  // The position heard in the bytes the output plays (the converted bytes of a converted file).
  uint32_t HeardBytes();
  // Bytes of the file heard as the output plays them.
  uint32_t SourceLength();
  // The converter the headers read through (null: the file is in the output's format).
  CConvertedSource* ReadConverted() const { return m_bReadSwitched ? m_pNextConverted.get() : m_pHeardConverted.get(); }
  int64_t ReadSource(uint32_t bytes, uint8_t* destination);
  uint32_t AlignDown(uint64_t position) const;
  // Writes one filled record header to the target and counts it; the gate is asked first.
  void ConsumeRecordHeader(int i);
  // What the input lost since the last look is lost from the recording while the transport keeps
  // what is captured (not while it only monitors).
  void NoteLostInput();
  // Before the first captured frame: the time the device took to start after the press of Rec,
  // as silence, so the recording spans the presses and what follows keeps its time.
  void PlaceLeadIn();
  void ShowOpenError(const std::string& error);
  // The chosen device of a direction is no longer listed: what the user is told, naming it ("" while
  // it is listed).
  std::string ChosenDeviceGoneText(SoundDirection direction) const;
  // The chosen input is no longer listed: false, with the reason naming it ready for the transport.
  bool ChosenInputPresent();
  // The input failed while recording (`error` negated): the recording stops with what it has, then
  // the user is told why.
  void OnInputLost(int error);

  std::unique_ptr<IWaveBackend> m_pBackend;
  CWaveBuffer* m_pSource = nullptr;
  // Pull playback reads the headers from here: the source, or the queued file once the source's
  // range is all read and before that file is heard.
  CWaveBuffer* m_pReadSource = nullptr;
  CWaveBuffer* m_pNextSource = nullptr;
  bool m_bReadSwitched = false;
  // A file in another format than the output's is read converted to it (the output stays open):
  // the file heard's converter and the queued one's, each null for a file in the output's format.
  // Positions of a converted file count converted bytes; the position told is the file's.
  std::unique_ptr<CConvertedSource> m_pHeardConverted;
  std::unique_ptr<CConvertedSource> m_pNextConverted;
  // The end of the file heard while the headers already hold the queued one.
  uint32_t m_dwHeardEnd = 0;
  // Bytes written to the output since the last reset, and that count where the queued file
  // begins; the position heard is this base plus what the output has played.
  uint64_t m_nWritten = 0;
  uint64_t m_nSwitchAt = 0;
  int64_t m_nPositionBase = 0;
  // Which file a header was read from (its completion counts as played only for the file read now).
  std::array<uint32_t, kPlayHeaders> m_PlayFile{};
  uint32_t m_nReadFile = 0;
  CWaveBuffer* m_pTarget = nullptr;
  WAVEFORMATEX m_PlayFormat;
  WAVEFORMATEX m_RecordFormat;
  bool m_bRefusedFormat = false;
  std::string m_strRecordError;  // ALSA's words for the last capture open that failed

  std::array<WAVEHDR, kPlayHeaders> m_PlayHdr{};
  std::array<std::vector<uint8_t>, kPlayHeaders> m_PlayData;
  // Headers written before the last reset come back without having been heard: they are refilled
  // but neither counted as played nor metered.
  std::array<uint32_t, kPlayHeaders> m_PlayGeneration{};
  uint32_t m_nGeneration = 0;

  std::array<WAVEHDR, kPlayHeaders> m_RecordHdr{};  // room for 51, 18 in use
  std::array<std::vector<uint8_t>, kRecordHeaders> m_RecordData;
  // Order in which record headers were handed to the input, so that what is left at a stop is
  // written in the order it was captured.
  std::array<uint64_t, kRecordHeaders> m_RecordOrder{};
  uint64_t m_nRecordSequence = 0;
  bool m_bRecordWriteFailed = false;
  bool m_bStoppingRecord = false;
  // The press of Rec (steady clock, ns) and whether the time from it to the first captured frame
  // has been written as silence yet.
  int64_t m_nRecordPressNs = 0;
  bool m_bLeadInPlaced = false;
  // Frames of silence put before the first captured one (the device's late start).
  uint64_t m_nLeadInFrames = 0;
  // The input's count of lost frames as NoteLostInput last saw it.
  uint64_t m_nLostInputSeen = 0;

 public:
  uint64_t LeadInFrames() const { return m_nLeadInFrames; }
};
