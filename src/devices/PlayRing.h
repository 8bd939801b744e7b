#pragma once
// The playback ring the PulseAudio and JACK devices share, free of any sound server so that it can
// be driven by a simulated play cursor.
//
// Pull playback: a ring of 32 chunks (3 seconds) filled from the source; every chunk the play
// cursor leaves behind goes to the meters and is refilled at once (forward, or backwards with the
// frames reversed). Each chunk remembers the source position it was read from, so the position
// heard is exact after skips, seeks and direction changes.
// Stream playback: a ring of (pre-roll + 1) chunks of 4096 frames that the producer queues into;
// sound starts once the pre-roll blocks are queued, and a producer that falls behind stops it (end
// flag set until it queues again) until the next pre-roll blocks arrive. A producer that has
// finished says so (EndStream): what it queued then plays out whatever the pre-roll.
//
// The ring is not thread-safe: the device serialises calls under its own lock.
#include <cstdint>
#include <functional>
#include <vector>

#include "wave/WaveFormat.h"

class CWaveBuffer;

// Where pull playback reads from. Positions are byte offsets in the sample data.
class IRingSource {
 public:
  virtual ~IRingSource() = default;
  // Bytes read (0 at the end or on failure).
  virtual int64_t Read(uint8_t* destination, int64_t bytes) = 0;
  virtual bool SeekTo(int64_t position) = 0;
  virtual void ReverseFrames(uint8_t* raw, int64_t bytes) = 0;
};

// A wave buffer as a ring source.
class CWaveBufferRingSource : public IRingSource {
 public:
  explicit CWaveBufferRingSource(CWaveBuffer* buffer) : m_pBuffer(buffer) {}
  int64_t Read(uint8_t* destination, int64_t bytes) override;
  bool SeekTo(int64_t position) override;
  void ReverseFrames(uint8_t* raw, int64_t bytes) override;

 private:
  CWaveBuffer* m_pBuffer;
};

// Channel gains of a pan value in hundredths of a decibel (-10000 left only .. 10000 right only):
// the far side is attenuated, the near side keeps unity; full pan silences the far side exactly.
struct PanGains {
  float left = 1.0f;
  float right = 1.0f;
};
PanGains PanToGains(int pan);

// The stream rate for a speed in permille of the source's rate (negative speeds play backwards at
// the same pace); at least 1 Hz.
uint32_t SpeedToRate(int permille, uint32_t sampleRate);

class CPlayRing {
 public:
  static constexpr int kPullChunks = 32;
  static constexpr int kPullSeconds = 3;
  static constexpr int kStreamChunkFrames = 4096;
  static constexpr int kMaxStreamChunks = 32;
  static constexpr int kSkipBackSeconds = 5;

  // Bytes of the source's format just played, for the meters.
  using MeterSink = std::function<void(const uint8_t* raw, int64_t bytes)>;

  // Sizes the ring for a format. False for a format without frames.
  bool Configure(const WAVEFORMATEX& format, bool stream, int prerollBlocks);
  void SetMeterSink(MeterSink sink) { m_Meter = std::move(sink); }
  // Live input playback: a stream that runs dry keeps going (silence) instead of stopping.
  void SetLive(bool live) { m_bLive = live; }
  bool Live() const { return m_bLive; }

  int64_t RingBytes() const { return static_cast<int64_t>(m_Ring.size()); }
  int64_t ChunkBytes() const { return m_nChunk; }
  bool IsStream() const { return m_bStream; }
  const WAVEFORMATEX& Format() const { return m_Format; }

  // ---- pull playback
  // Plays [start, end) of a source holding `dataLength` bytes (end 0 or beyond: the length).
  // Positions and fills the whole ring.
  void StartPull(IRingSource* source, uint32_t start, uint32_t end, uint32_t dataLength);
  // Jumps forward by what the ring holds ahead (reading goes on where the source is).
  void SkipForward();
  // Jumps 5 seconds back from the position heard, never before the range start.
  void SkipBack();
  // Goes to a permille of the data length (whole frames); a point before the range start moves
  // the range start there.
  void SeekPermille(int permille);
  void SetReverse(bool reverse);
  // Goes on from a byte position inside the range (pull playback that has started).
  void SeekTo(int64_t position);
  bool Reverse() const { return m_bReverse; }
  // True once, when pull playback has played its last byte: the device then tells the main
  // thread (once) that playback ended.
  bool TakeEnded();
  bool Ended() const { return m_bEnded; }
  // Gapless continuation of forward pull playback: once the range being read is exhausted, reading
  // goes on at the start of `source` (the next track, in the same format) with no silence between.
  // A range read to its end already (shorter than the ring) is joined at once: the silence after
  // its last byte, not yet played, is overwritten with the next track. False when it can no longer
  // join on (reverse play, or the range's last byte has been played).
  bool QueueNext(IRingSource* source, uint32_t dataLength);
  void CancelNext();
  bool HasNext() const { return m_pNext != nullptr || m_bSwitchPending; }
  // True once, when the first byte of the queued source has been played: the range and the
  // position are now the new track's.
  bool TakeAdvanced();
  // Bytes of sound (not the silence after the end) taken since the last start or jump.
  int64_t SoundTaken() const { return m_nSoundTaken; }

  // ---- stream playback
  void StartStream(uint32_t start, uint32_t end);
  // Queues raw bytes; false when they do not fit (the ring then starts playing what it holds).
  // Queued bytes clear an end flag left by running dry: the stream goes on.
  bool Queue(const uint8_t* raw, int64_t bytes);
  // The producer has queued its last block: what the ring holds plays out even short of the
  // pre-roll, and the end flag is set once it has all been taken (at once when nothing is left
  // and nothing plays).
  void EndStream();
  bool StreamFinished() const { return m_bFinished; }
  int64_t FreeBytes() const { return RingBytes() - m_nLevel; }
  int64_t QueuedBytes() const { return m_nLevel; }
  // Set when the stream passed its end or ran dry; cleared by StartStream and by queued bytes.
  bool EndFlag() const { return m_bEndFlag; }
  // The consumer ran out of queued bytes: outside live mode the stream stops (end flag set) until
  // the producer has queued its pre-roll again.
  void Stall();

  // ---- both
  // The consumer (the sound server) takes bytes at the play cursor: pull playback always yields
  // `bytes` (silence after the end); stream playback yields what is queued while it plays, 0 while
  // it waits for its pre-roll, is stopped or paused. Chunks left behind are metered and refilled.
  int64_t Take(uint8_t* destination, int64_t bytes);
  // Advances the play cursor without copying (a simulated cursor).
  int64_t Advance(int64_t bytes) { return Take(nullptr, bytes); }
  void Pause() { m_bPaused = true; }
  void Resume() { m_bPaused = false; }
  bool Paused() const { return m_bPaused; }
  bool Playing() const { return m_bPlaying && !m_bPaused; }
  // Playing or paused: neither stopped, nor stalled, nor waiting for its pre-roll.
  bool Running() const { return m_bPlaying; }
  // A stopped ring reads its source no more: its owner may close or delete the buffer behind it,
  // and the next playback starts the ring on its own source.
  void Stop() { m_bPlaying = false; }
  // The byte position heard (at the play cursor), whole frames.
  uint32_t Position() const;
  int64_t PlayCursor() const { return m_nPlayCursor; }
  // The range being played (stream: end 0 = no end).
  int64_t RangeStart() const { return m_nStart; }
  int64_t RangeEnd() const { return m_nEnd; }

 private:
  struct ChunkOrigin {
    int64_t position = -1;  // source byte of the chunk's first byte (reverse: the byte after it); -1 silence
    int64_t valid = 0;      // bytes of sound in the chunk
    bool reverse = false;
    // Where the next track begins inside the chunk (-1: it does not); from there positions count
    // from that track's start.
    int64_t split = -1;
  };
  static int64_t PositionIn(const ChunkOrigin& o, int64_t offset);
  // Reading goes on in the queued source (the range has run out).
  bool SwitchToNext();
  // The range was read to its end before the next track was queued: the next track is read into
  // the ring from the end of the last sound on, in place of the silence not yet played.
  bool JoinAfterEnd();
  // Reads on from the read position into `out` (whole frames, never past the read range).
  int64_t ReadOn(uint8_t* out, int64_t bytes);
  void Reposition(int64_t position);
  void FillChunk(int index);
  void FillRegion(uint8_t* out, int64_t bytes, ChunkOrigin* origin);
  int64_t AlignDown(int64_t bytes) const;
  int64_t CurrentPosition() const;

  WAVEFORMATEX m_Format{};
  int m_nAlign = 0;
  uint8_t m_nSilence = 0;
  bool m_bStream = false;
  int m_nPreroll = 0;
  int m_nPrerollLeft = 0;
  std::vector<uint8_t> m_Ring;
  int64_t m_nChunk = 0;
  std::vector<ChunkOrigin> m_Origins;
  MeterSink m_Meter;
  bool m_bLive = false;

  IRingSource* m_pSource = nullptr;
  // The range heard (positions, seeks, skips) and the range being read: they differ only while a
  // switch to the next track has been read but not yet heard.
  int64_t m_nStart = 0;
  int64_t m_nEnd = 0;
  int64_t m_nDataLength = 0;
  int64_t m_nReadStart = 0;
  int64_t m_nReadEnd = 0;
  // The queued next track, and a switch read ahead but not yet heard (the source heard until then).
  IRingSource* m_pNext = nullptr;
  int64_t m_nNextLength = 0;
  bool m_bSwitchPending = false;
  IRingSource* m_pHeardSource = nullptr;
  int64_t m_nHeardLength = 0;
  int64_t m_nHeardEnd = 0;
  int64_t m_nSwitchAtSound = 0;  // sound bytes taken when the next track begins
  bool m_bAdvanced = false;
  int64_t m_nReadPos = 0;  // the next forward read; in reverse the byte after the next backward read
  bool m_bReverse = false;
  bool m_bExhausted = false;
  int m_nTailChunk = -1;        // the chunk in which reading ran out (silence after its valid bytes)
  int64_t m_nSoundWritten = 0;  // bytes of sound put into the ring since the last reposition
  int64_t m_nSoundTaken = 0;    // ... and taken by the consumer
  bool m_bEnded = false;
  bool m_bEndReported = false;
  int64_t m_nLastPosition = 0;

  int64_t m_nPlayCursor = 0;
  int64_t m_nWriteCursor = 0;
  int64_t m_nLevel = 0;   // stream: bytes queued and not yet taken
  int64_t m_nPlayed = 0;  // stream: bytes taken since the start (modulo the range once past its end)
  bool m_bEndFlag = false;
  bool m_bFinished = false;  // stream: the producer queued its last block
  bool m_bPlaying = false;
  bool m_bPaused = false;
};
