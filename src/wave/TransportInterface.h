#pragma once
// What the wave buffer needs of the transport (the one application-wide playback and recording
// object) and of its FlashBack ring. The devices library implements both and installs the
// transport at start-up; without one the transport counts as stopped and not live.
#include <cstdint>
#include <string>

#include "platform/Window.h"

class CWaveBuffer;
struct MarkerSlot;

class IFlashback {
 public:
  virtual ~IFlashback() = default;
  // Copies the buffer's block into the ring.
  virtual bool StoreBlock(CWaveBuffer* buffer) = 0;
  // True while the ring replays delayed audio in place of the live blocks.
  virtual bool IsReplaying() const = 0;
  // Queues a delayed block in place of the buffer's; false when it gave up.
  virtual bool PlayDelayedBlock(CWaveBuffer* buffer) = 0;
};

class ITransport {
 public:
  virtual ~ITransport() = default;
  // 100 stopped, 101 playing, 102 paused, 104 recording.
  virtual int GetState() const = 0;
  // Nonzero while record-while-play runs the Multi-Filter on the live input.
  virtual int GetLiveMode() const = 0;
  // The live output log is being written.
  virtual bool IsLiveRecording() const = 0;
  virtual bool IsVoxOn() const = 0;
  virtual bool IsRecordGateOpen() const = 0;
  virtual IFlashback* GetFlashback() const = 0;
  // Queues the block from the buffer's data start to its end pointer to the sound device: 1, or 0
  // when it gave up because the abort flag was raised while it waited (it pumps messages).
  virtual int QueueStreamBlock(CWaveBuffer* buffer) = 0;
  // The stream's producer has queued its last block: the device plays all it holds (even short of
  // its pre-roll) and PlaybackEnded answers true once it has been heard.
  virtual void EndStream() {}
  virtual std::string GetOutputFileName() const = 0;

  // What the documents, views and the processing driver use. The defaults answer as a transport
  // without a sound device: nothing plays, every start fails.
  // Plays [start, end) of a file (end 0: to its end) for `owner`: 0, else nonzero (message shown).
  virtual int PlayFile(const std::string& /*path*/, uint32_t /*start*/, uint32_t /*end*/, platform::HWND /*owner*/,
                       bool /*editList*/, int /*editIndex*/) {
    return 1;
  }
  virtual int PlayWave(int /*editIndex*/, CWaveBuffer* /*buffer*/, uint32_t /*start*/, uint32_t /*end*/,
                       platform::HWND /*owner*/) {
    return 1;
  }
  // Stream playback of blocks a producer queues (end in bytes, 0xFFFFFFFC open-ended): 0 started.
  virtual int StartStreamPlayback(CWaveBuffer* /*stream*/, platform::HWND /*owner*/, uint32_t /*end*/) { return 1; }
  virtual int StopPlayback() { return 0; }
  virtual void ResumePlayback() {}
  // Pause command of the documents: device Pause, state 102 (from 101 or 103).
  virtual void PausePlayback() {}
  virtual void ReleasePlayBuffer() {}
  // A buffer of the caller's is about to go: when it is the one playing (or kept for the next
  // play), playback stops and the transport lets go of it, so no later Stop reaches freed memory.
  virtual void ForgetBuffer(const CWaveBuffer* /*buffer*/) {}
  virtual uint32_t GetPlayPosition() { return 0; }
  virtual std::string FormatPlayPosition(bool /*withFraction*/) { return "0:0:0"; }
  virtual std::string GetPlayFileName() const { return {}; }
  // States 101 and 104 (and the paused and live states where a wait must go on, see the device).
  virtual bool IsPlayingOrRecording() const { return false; }
  // permille 0 = normal; negative plays backwards.
  virtual void SetPlaySpeed(int /*permille*/, bool /*flag*/) {}
  virtual void SetState(int /*state*/) {}
  virtual bool GetLoop() const { return false; }
  virtual void SetLoop(bool /*loop*/) {}
  virtual CWaveBuffer* GetPlayBuffer() const { return nullptr; }
  virtual CWaveBuffer* GetRecordBuffer() const { return nullptr; }
  // The sound device has played out its stream (or passed the end of its range).
  virtual bool PlaybackEnded() const { return true; }
  // The device's StopRecord: ends a live run's capture when the recording dialog is not open.
  virtual void StopRecord() {}
  // VOX trigger log of the Multi-Filter's live mode.
  virtual void ResetTriggerLog(bool /*keep*/) {}
  virtual void GetTriggerLog(MarkerSlot* /*entries*/, int* count) const {
    if (count) *count = 0;
  }
  // The document's Rewind and Fast Forward: the sound device skips back or forward.
  virtual void SkipBack() {}
  virtual void SkipForward() {}
  // The system has at least one wave output device (a transport that cannot tell lets PlayFile
  // report a missing device).
  virtual bool HasOutputDevice() const { return true; }
  // Scrub playback (the frame's "Scrub Playback" command): dragging over the waveform plays at a
  // speed set by the pointer.
  virtual bool GetScrubMode() const { return false; }
  virtual void SetScrubMode(bool /*on*/) {}
  // While a file plays to its end: opens the file to follow and has the device join it on with no
  // gap; GetPlayFileName names it once it is heard. False when it cannot (a format the device
  // cannot join on, a device that cannot join files, nothing playing): the caller then plays it
  // when the first has ended.
  virtual bool QueueNextFile(const std::string& /*path*/) { return false; }
  // How many queued files playback has gone on into (each counted once its first sample is heard).
  virtual uint64_t QueuedFilesFollowed() const { return 0; }
};

inline constexpr int kTransportStopped = 100;
inline constexpr int kTransportPlaying = 101;
inline constexpr int kTransportPaused = 102;
inline constexpr int kTransportLive = 103;
inline constexpr int kTransportRecording = 104;
inline constexpr int kTransportRecordPaused = 105;

// The application's transport, or null.
inline ITransport*& TransportInstance() {
  static ITransport* transport = nullptr;
  return transport;
}
