#pragma once
// What the wave buffer needs of the transport (the one application-wide playback and recording
// object) and of its FlashBack ring. The devices library implements both and installs the
// transport at start-up; without one the transport counts as stopped and not live.
#include <string>

class CWaveBuffer;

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
  virtual std::string GetOutputFileName() const = 0;
};

inline constexpr int kTransportStopped = 100;
inline constexpr int kTransportPlaying = 101;

// The application's transport, or null.
inline ITransport*& TransportInstance() {
  static ITransport* transport = nullptr;
  return transport;
}
