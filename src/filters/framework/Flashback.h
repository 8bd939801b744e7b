#pragma once
// FlashBack: during a live Multi-Filter run the last 300 seconds of the played output stay in a
// ring of 16-bit slots (the top 16 bits of each internal sample), so that the user can jump back 5
// seconds at a time and hear the output again, delayed, and forward until the replay catches up.
#include <cstdint>
#include <vector>

#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

// Seconds the ring holds, and the step of the skip buttons.
inline constexpr double kFlashbackSeconds = 300.0;
inline constexpr double kFlashbackSkipSeconds = 5.0;

class CFlashback : public IFlashback {
 public:
  CFlashback();
  ~CFlashback() override = default;

  // Takes the source's format and allocates a zeroed ring of channels x seconds x rate slots.
  // False without a source or when the ring cannot be had (length 0: FlashBack is off).
  bool AllocateDelay(CWaveBuffer* source, double seconds);
  // Copies the block between the buffer's read and end pointers into the ring. False (nothing
  // stored) when the replay lags so far that the block would overwrite what is still to replay.
  bool StoreBlock(CWaveBuffer* buffer) override;
  bool IsReplaying() const override { return m_bReplaying; }
  // Fills the replay buffer's block from the ring and queues it to the sound device in place of
  // the live block; the device's answer.
  bool PlayDelayedBlock(CWaveBuffer* liveBlock = nullptr) override;
  // Starts replaying (at zero delay) when live, then skips by whole samples.
  bool SkipSeconds(double seconds);
  void Skip(int64_t samples);
  // Frees the ring at the end of a live run.
  void FreeRing();

  // What the dialog shows: free room and delay in samples over all channels.
  int64_t FreeRoom() const;
  int64_t Delay() const;
  int64_t RingLength() const { return m_nRingLength; }
  int64_t ReadIndex() const { return m_nReadIndex; }
  int64_t WriteIndex() const { return m_nWriteIndex; }
  CWaveBuffer& ReplayBuffer() { return m_replay; }

 private:
  CWaveBuffer m_replay;
  bool m_bReplaying = false;
  int64_t m_nReadIndex = 0;
  int64_t m_nWriteIndex = 0;
  int64_t m_nRingLength = 0;
  std::vector<int16_t> m_ring;
};
