#pragma once
// CSoundIO: the one sound device of the program. Exactly one object exists at a time (made by
// StartAudioDriver of devices/SoundDrivers.h, reached through SoundDevice()); the transport, the
// documents, the views, the CD players and the recording dialog all play and record through it.
//
// Results: 0 or a count on success, a negative code on failure. Callers treat every negative value
// as failure and anything else (a positive warning included) as success.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Window.h"
#include "settings/VxGlobals.h"
#include "wave/WaveFormat.h"

class CWaveBuffer;

// The platform's generic failure code, which the devices return for their own failures.
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);

// Buffer-done notifications the play and record workers post to the main window: wParam the
// device's output or input handle, lParam the header.
inline constexpr uint32_t MM_WOM_DONE = 0x3BD;
inline constexpr uint32_t MM_WIM_DATA = 0x3C0;

// Driver technologies ("the driver technology" setting).
inline constexpr int kDriverAlsa = 0;
inline constexpr int kDriverPulse = 1;
inline constexpr int kDriverJack = 2;

// The size a recorded file may reach: 2^31 - 352,800 (two seconds of CD audio below 2 GB).
inline constexpr uint32_t kMaxRecordBytes = 2147130848u;

class CSoundIO {
 public:
  virtual ~CSoundIO() = default;

  // Slot order is the interface.
  virtual int Open(platform::HWND owner) = 0;
  virtual int OpenRecordDevice() = 0;
  virtual void Close() = 0;
  virtual void StopThread() = 0;
  virtual void SetReinitOnPlay(bool reinit) { m_bReinitOnPlay = reinit; }
  virtual int QueuePlayBlock(CWaveBuffer* block, bool last) = 0;
  virtual std::string GetErrorText(std::string& text, int code) = 0;
  virtual int PrepareRecord(CWaveBuffer* target) = 0;
  virtual int PreparePlay(CWaveBuffer* source, bool stream, int prerollBlocks) = 0;
  virtual int TestRecordFormat(const WAVEFORMATEX& format) = 0;
  virtual uint32_t GetRecordedBytes() = 0;
  virtual uint32_t GetPlayPosition() = 0;
  virtual int StartPlay(uint32_t start, uint32_t end) = 0;
  virtual int StartStreamPlay(uint32_t start, uint32_t end) = 0;
  virtual int Stop() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void SkipBack() = 0;
  virtual void SkipForward() = 0;
  virtual void SeekPermille(int permille) = 0;
  virtual void SetPan(int /*pan*/) {}
  virtual void SetSpeed(int /*permille*/) {}
  virtual int StartRecord() = 0;
  virtual int StopRecord() = 0;
  // Pause and Rec again within one recording, placed at their presses: nothing the input captures
  // between them is kept, however late the captured blocks arrive. False from a device that leaves
  // the pause to the transport's gate, which judges each block as it is stored.
  virtual bool PauseRecord() { return false; }
  virtual void ResumeRecord() {}
  virtual void OnRecordBufferDone(platform::WPARAM /*input*/, platform::LPARAM /*header*/) {}
  virtual void OnPlayBufferDone(platform::WPARAM /*output*/, platform::LPARAM /*header*/) {}
  virtual void SetReverse(bool /*reverse*/) {}
  virtual void SetPlayDeviceGuid(const settings::Guid* /*guid*/) {}
  virtual void SetRecordDeviceGuid(const settings::Guid* /*guid*/) {}
  virtual void SetRecordDeviceId(int /*id*/) {}
  virtual void SetPlayDeviceId(int /*id*/) {}
  virtual void SetPlayDeviceName(const std::string& /*name*/) {}
  virtual void SetRecordDeviceName(const std::string& /*name*/) {}
  virtual uint32_t GetMaxRecordBytes() { return m_dwMaxRecordBytes; }
  // While the recording dialog waits for Rec: keep the input running in `format`, so that a
  // recording begins with the sound of the press even from a source that delivers its sound ahead
  // of the clock (a sink's monitor). Nothing is written. Devices whose capture starts at once do
  // nothing. ReleaseCaptureInput ends it (a running recording stays).
  virtual void HoldCaptureInput(const WAVEFORMATEX& /*format*/) {}
  virtual void ReleaseCaptureInput() {}
  virtual void SetPlayBufferFrames(int /*frames*/) {}
  // Pull playback of a whole file goes on into `next` (of the same format; JACK also takes another)
  // without a gap once the file ends, and tells the transport when its first sample is heard;
  // false where the device cannot.
  virtual bool QueueNextPlay(CWaveBuffer* /*next*/) { return false; }
  virtual void CancelNextPlay() {}
  // The buffer the device plays from now (null where it does not say).
  virtual CWaveBuffer* PlaySource() { return nullptr; }
  // Stream playback: the producer has queued its last block. What the device holds plays to the
  // end, even short of the pre-roll, and the end flag is set once it has all been heard.
  virtual void EndStreamPlay() {}

  // The last PreparePlay failed because the device refused the source's sample format (and not
  // for another reason): the transport then names the word length to the user.
  virtual bool RefusedPlayFormat() const { return false; }
  // A producer whose block was refused waits here for a play buffer to come back (at most `ms`).
  virtual void WaitForPlayBuffer(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // Why the last set-up of recording (OpenRecordDevice, PrepareRecord or StartRecord, which gave
  // `code`) failed, in the sound server's or driver's words; "" when the device has already said
  // so in a message of its own.
  virtual std::string RecordSetupError(int code) {
    std::string text;
    return GetErrorText(text, code);
  }
  // Why playback (Open, PreparePlay or the start, which gave `code`) could not start: the device
  // it was to play on and the server's or driver's words.
  virtual std::string PlaySetupError(int code) {
    std::string text;
    return GetErrorText(text, code);
  }

  // Set when playback has passed the end of its range (stream playback: the queue ran dry);
  // cleared when stream playback starts. Devices with threads of their own set it there.
  std::atomic<bool> m_bEndFlag{false};
  // The number the transport gave the playback it is starting, set before StartPlay and
  // StartStreamPlay. A device that tells the end of playback with WM_PLAYBACK_ENDED takes it at the
  // start and sends it as wParam: an end that arrives after another playback has begun is then told
  // apart from the end of the one playing.
  std::atomic<uint32_t> m_nPlaySerial{0};
  uint32_t m_dwMaxRecordBytes = kMaxRecordBytes;

  // Frames of sound the recording set up by the last PrepareRecord lost because the program did not
  // take them from the input in time (the disk or the machine fell behind, and what the input held
  // meanwhile was overwritten or dropped). What came after each loss is recorded, joined on.
  uint64_t LostCaptureFrames() const { return m_nLostCaptureFrames.load(std::memory_order_acquire); }

 protected:
  // Any thread: `frames` of the recording were lost.
  void CountLostCapture(uint64_t frames) { m_nLostCaptureFrames.fetch_add(frames, std::memory_order_acq_rel); }
  // A recording is set up: nothing of it is lost yet.
  void ForgetLostCapture() { m_nLostCaptureFrames.store(0, std::memory_order_release); }

  bool m_bReinitOnPlay = false;

 private:
  std::atomic<uint64_t> m_nLostCaptureFrames{0};
};

// A device of a technology this build cannot drive yet: every open fails with a text saying so,
// everything else does nothing.
class CNullSoundIO : public CSoundIO {
 public:
  explicit CNullSoundIO(int technology) : m_nTechnology(technology) {}
  int Open(platform::HWND) override { return Refuse(); }
  int OpenRecordDevice() override { return Refuse(); }
  void Close() override {}
  void StopThread() override {}
  int QueuePlayBlock(CWaveBuffer*, bool) override { return E_FAIL; }
  std::string GetErrorText(std::string& text, int) override;
  int PrepareRecord(CWaveBuffer*) override { return E_FAIL; }
  int PreparePlay(CWaveBuffer*, bool, int) override { return E_FAIL; }
  int TestRecordFormat(const WAVEFORMATEX&) override { return E_FAIL; }
  uint32_t GetRecordedBytes() override { return 0; }
  uint32_t GetPlayPosition() override { return 0; }
  int StartPlay(uint32_t, uint32_t) override { return E_FAIL; }
  int StartStreamPlay(uint32_t, uint32_t) override { return E_FAIL; }
  int Stop() override { return 0; }
  void Pause() override {}
  void Resume() override {}
  void SkipBack() override {}
  void SkipForward() override {}
  void SeekPermille(int) override {}
  int StartRecord() override { return E_FAIL; }
  int StopRecord() override { return 0; }
  int Technology() const { return m_nTechnology; }

 private:
  int Refuse();
  int m_nTechnology;
};

// ---- the one device

// The current device, or null before StartAudioDriver.
CSoundIO* SoundDevice();
// Installs a device made elsewhere (tests), closing and deleting the current one first.
CSoundIO* InstallSoundDevice(std::unique_ptr<CSoundIO> device);
// Shut-down: StopThread, Close, delete.
void ShutDownAudioDriver();

// ---- device lists

enum class SoundDirection { Playback, Capture };

struct SoundDeviceEntry {
  std::string name;         // what the device is opened by ("hw:CARD=...,DEV=0")
  std::string description;  // what the user sees
};

// The ALSA devices of a direction: the PCM name hints of every card, filtered by direction, in the
// order ALSA gives them.
std::vector<SoundDeviceEntry> EnumerateAlsaDevices(SoundDirection direction);
// The ALSA PCM name of a device id as the device selectors take it (the stored number minus one):
// "default" for -1 or an id past the list's end.
std::string AlsaPcmNameForId(int deviceId, SoundDirection direction);

// ---- the chosen ALSA devices

// What the user is told of a chosen recording source that has gone ("%1": the words naming it).
inline constexpr const char* kRecordSourceGoneText =
    "The recording source \"%1\" is not available. Connect it again, or choose another source in the Device "
    "list.";
inline constexpr const char* kRecordSourceLostText =
    "Recording stopped: the recording source \"%1\" is no longer available. What was recorded until then is kept.";
// The same for the chosen output device, said at Play.
inline constexpr const char* kPlayDeviceGoneText =
    "The output device \"%1\" is not available. Connect it again, or choose another output device in the Sound "
    "Card preferences.";
inline constexpr const char* kRecordSourceAbsentEntry = "%1 (not available)";

// The ALSA device chosen for a direction is stored by its PCM name (with the description it had, to
// name it once it has gone), so a device that goes or a list that changes order never turns the
// choice into another device. The position ("MMERecDev" / "MMEPlayDev") is kept as well; a profile
// that holds only that position is read as before while the position still exists, and the device
// found there is stored by name from then on.
struct AlsaDeviceChoice {
  std::string name;  // "" the default device
  std::string description;
};
// `devices`: the list of the direction a position is read against (null: ALSA's list).
AlsaDeviceChoice StoredAlsaDevice(const CVxGlobals& globals, SoundDirection direction,
                                  const std::vector<SoundDeviceEntry>* devices = nullptr);
// Stores the choice: `device` null for the default; `position` the list position.
void StoreAlsaDevice(CVxGlobals& globals, SoundDirection direction, const SoundDeviceEntry* device, int position);
// The words naming the device `name` of a direction to the user: its description as stored, else
// the name (the default device: its list entry).
std::string AlsaDeviceText(SoundDirection direction, const std::string& name);
// Whether the device `name` is in ALSA's list of the direction ("" the default always is).
bool AlsaDeviceListed(SoundDirection direction, const std::string& name);
