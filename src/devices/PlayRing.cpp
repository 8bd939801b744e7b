/*
 * Moves sound from a source or a producer through a byte ring to the consumer that calls Take, and
 * works out which source byte is being heard. In pull playback StartPull and the jumps go through
 * Reposition, which refills the ring from its first chunk; Take then refills each chunk as the
 * play cursor leaves it. Reading therefore runs almost a ring ahead of hearing, so the range heard
 * and the range read are kept apart, and m_Origins ties ring bytes to source positions. In stream
 * playback Queue writes, Take reads and m_nLevel links their cursors. Configure must succeed
 * before either mode can play.
 */
#include "devices/PlayRing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "wave/WaveBuffer.h"

// ---------------------------------------------------------------- sources and helpers

int64_t CWaveBufferRingSource::Read(uint8_t* destination, int64_t bytes) {
  int64_t got = m_pBuffer ? m_pBuffer->ReadBytes(bytes, destination) : 0;
  // A negative result becomes 0, so the fill loops see a failed read as the end of the data.
  return std::max<int64_t>(got, 0);
}

bool CWaveBufferRingSource::SeekTo(int64_t position) { return m_pBuffer && m_pBuffer->Seek(position, SEEK_SET) >= 0; }

void CWaveBufferRingSource::ReverseFrames(uint8_t* raw, int64_t bytes) {
  if (m_pBuffer) m_pBuffer->ReverseFrames(raw, bytes);
}

// Example: pan 2000 leaves the right side at 1 and sets the left to 10^(-2000/2000) = 0.1, which
// is 20 dB down.
PanGains PanToGains(int pan) {
  PanGains g;
  const int p = std::clamp(pan, -10000, 10000);
  // The far side falls by |pan| hundredths of a decibel; the stops are true silence, not -100 dB.
  const float far = std::abs(p) == 10000 ? 0.0f : static_cast<float>(std::pow(10.0, -std::abs(p) / 2000.0));
  if (p < 0) g.right = far;
  if (p > 0) g.left = far;
  return g;
}

uint32_t SpeedToRate(int permille, uint32_t sampleRate) {
  // The product is formed in 64 bits: 100000 permille at 48000 Hz is 4.8 thousand million before
  // the division, too much for 32 bits. A speed of 0 ends up as 1 Hz through the clamp below.
  const uint64_t rate = static_cast<uint64_t>(std::abs(static_cast<int64_t>(permille))) * sampleRate / 1000;
  return static_cast<uint32_t>(std::clamp<uint64_t>(rate, 1, 0xFFFFFFFFu));
}

// ---------------------------------------------------------------- configuration

bool CPlayRing::Configure(const WAVEFORMATEX& format, bool stream, int prerollBlocks) {
  m_Format = format;
  m_nAlign = format.nBlockAlign;
  // The emptied ring is what StartPull, Queue and Take test, so after a failed Configure they do
  // nothing.
  if (m_nAlign <= 0 || format.nSamplesPerSec == 0) {
    m_Ring.clear();
    m_Origins.clear();
    m_nChunk = 0;
    return false;
  }
  // 8-bit PCM is unsigned with its centre at 128; the other formats are silent at zero bytes.
  m_nSilence = (format.wFormatTag != WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 8) ? 128 : 0;
  m_bStream = stream;
  m_nPreroll = prerollBlocks;
  int chunks = kPullChunks;
  if (stream) {
    // One chunk more than the pre-roll, so a producer queuing chunk-sized blocks still has room
    // when playback starts.
    chunks = std::clamp(prerollBlocks + 1, 1, kMaxStreamChunks);
    m_nChunk = static_cast<int64_t>(kStreamChunkFrames) * m_nAlign;
  } else {
    // Example: 44100 Hz 16-bit stereo gives 44100 * 3 * 4 / 32 = 16537, cut to 16536 so that a
    // chunk holds whole frames. At a tiny rate the result could be 0, and the cursor arithmetic
    // divides by it, hence the minimum of one frame below.
    m_nChunk = AlignDown(static_cast<int64_t>(format.nSamplesPerSec) * kPullSeconds * m_nAlign / kPullChunks);
    m_nChunk = std::max<int64_t>(m_nChunk, m_nAlign);
  }
  m_Ring.assign(static_cast<size_t>(m_nChunk * chunks), m_nSilence);
  m_Origins.assign(static_cast<size_t>(chunks), ChunkOrigin{});
  // The source has to be given again by StartPull. Direction, live mode and the meter sink are not
  // touched and carry over to the new format.
  m_pSource = nullptr;
  m_pNext = m_pHeardSource = nullptr;
  m_bSwitchPending = m_bAdvanced = false;
  m_bPlaying = m_bPaused = false;
  m_nPlayCursor = m_nWriteCursor = m_nLevel = m_nPlayed = 0;
  return true;
}

int64_t CPlayRing::AlignDown(int64_t bytes) const {
  if (m_nAlign <= 0) return bytes;
  return bytes - bytes % m_nAlign;
}

// ---------------------------------------------------------------- pull playback

void CPlayRing::StartPull(IRingSource* source, uint32_t start, uint32_t end, uint32_t dataLength) {
  if (m_Ring.empty()) return;
  m_pSource = source;
  m_nDataLength = dataLength;
  m_nEnd = (end == 0 || end > dataLength) ? dataLength : end;
  // A start beyond the end gives an empty range: the ring fills with silence and the first Take
  // marks playback as ended.
  m_nStart = std::min<int64_t>(AlignDown(start), m_nEnd);
  m_pNext = m_pHeardSource = nullptr;
  m_bSwitchPending = m_bAdvanced = false;
  m_bPaused = false;
  m_bPlaying = true;
  Reposition(m_bReverse ? m_nEnd : m_nStart);
}

// Takes one track at a time: a second is refused while the first is waiting or has been read but
// not yet heard. An exhausted ring without a tail chunk comes from a failed seek in Reposition and
// holds no sound to join on to.
bool CPlayRing::QueueNext(IRingSource* source, uint32_t dataLength) {
  if (m_bStream || m_bReverse || !m_pSource || !source || m_bSwitchPending || m_pNext) return false;
  if (m_bExhausted && (m_bEnded || m_nTailChunk < 0)) return false;
  m_pNext = source;
  m_nNextLength = AlignDown(dataLength);
  // SwitchToNext leaves m_pNext in place when the new source cannot seek, so it is dropped here
  // and the caller may queue again.
  if (m_bExhausted && !JoinAfterEnd()) {
    m_pNext = nullptr;
    return false;
  }
  return true;
}

int64_t CPlayRing::ReadOn(uint8_t* out, int64_t bytes) {
  const int64_t want = AlignDown(std::min(bytes, std::max<int64_t>(m_nReadEnd - m_nReadPos, 0)));
  int64_t got = 0;
  while (got < want) {
    const int64_t n = m_pSource->Read(out + got, want - got);
    if (n <= 0) break;
    got += n;
  }
  got = AlignDown(got);
  m_nReadPos += got;
  return got;
}

// Example with chunks of 16536 bytes: a 40000-byte range fills chunks 0 and 1 and 6928 bytes of
// chunk 2, the tail. The next track is read into chunk 2 from byte 6928, then into chunks 3 to 31
// if chunk 0 is still playing, and the switch is due after 40000 bytes of sound.
bool CPlayRing::JoinAfterEnd() {
  // Every chunk from the one where reading ran out up to the one being played holds silence after
  // the last sound (none of it has been played: the range has not ended).
  const int chunks = static_cast<int>(m_Origins.size());
  const int tail = m_nTailChunk;
  const int playing = static_cast<int>(m_nPlayCursor / m_nChunk);
  ChunkOrigin& origin = m_Origins[static_cast<size_t>(tail)];
  const int64_t first = origin.valid;
  // A range that ended exactly on a chunk border leaves a tail without sound and without a
  // position; the end of the range read stands in. It must be taken before SwitchToNext sets
  // m_nReadPos to 0.
  const int64_t position = origin.position >= 0 ? origin.position : m_nReadPos;
  m_nSwitchAtSound = m_nSoundWritten;
  if (!SwitchToNext()) return false;
  m_bExhausted = false;
  m_nTailChunk = -1;
  uint8_t* out = m_Ring.data() + tail * m_nChunk;
  const int64_t got = ReadOn(out + first, m_nChunk - first);
  origin = ChunkOrigin{position, first + got, false, first};
  m_nSoundWritten += got;
  // The next track is shorter than the room left in this chunk. The chunks after it already hold
  // silence, and the tail stays here so that a further track can join once this one is heard.
  if (first + got < m_nChunk) {
    m_bExhausted = true;
    m_nTailChunk = tail;
    std::memset(out + first + got, m_nSilence, static_cast<size_t>(m_nChunk - first - got));
    return true;
  }
  // The chunk being played is left out; Take refills it when the cursor leaves it.
  for (int i = (tail + 1) % chunks; i != playing; i = (i + 1) % chunks) FillChunk(i);
  return true;
}

void CPlayRing::CancelNext() {
  if (m_bSwitchPending) m_pSource = m_pHeardSource;
  m_bSwitchPending = false;
  m_pNext = m_pHeardSource = nullptr;
}

bool CPlayRing::TakeAdvanced() {
  if (!m_bAdvanced) return false;
  m_bAdvanced = false;
  return true;
}

bool CPlayRing::SwitchToNext() {
  // The seek comes first, so a failure changes nothing. On success only the reading side moves:
  // m_nStart and m_nEnd stay with the track heard until Take reaches m_nSwitchAtSound.
  if (!m_pNext || m_bSwitchPending || !m_pNext->SeekTo(0)) return false;
  m_pHeardSource = m_pSource;
  m_pSource = m_pNext;
  m_pNext = nullptr;
  m_bSwitchPending = true;
  m_nReadStart = 0;
  m_nReadEnd = m_nNextLength;
  m_nReadPos = 0;
  return true;
}

int64_t CPlayRing::PositionIn(const ChunkOrigin& o, int64_t offset) {
  // At the split itself the last byte heard still belongs to the old track, hence the strict
  // comparison. With position 33072 and split 6928, offset 6928 gives 40000, the old track's end,
  // and offset 7000 gives 72 in the new one.
  if (o.split >= 0 && offset > o.split) return offset - o.split;
  return o.reverse ? o.position - offset : o.position + offset;
}

void CPlayRing::Reposition(int64_t position) {
  // A jump goes back into the track heard: a next track already being read waits again.
  if (m_bSwitchPending) {
    m_pNext = m_pSource;
    m_pSource = m_pHeardSource;
    m_pHeardSource = nullptr;
    m_bSwitchPending = false;
  }
  m_nReadStart = m_nStart;
  m_nReadEnd = m_nEnd;
  m_nReadPos = std::clamp(AlignDown(position), m_nStart, m_nEnd);
  m_bExhausted = false;
  m_nTailChunk = -1;
  m_bEnded = m_bEndReported = false;
  m_nSoundWritten = m_nSoundTaken = 0;
  m_nLastPosition = m_nReadPos;
  // Forward reading relies on the source's own cursor, so one seek serves the whole fill, while
  // reverse seeks for each chunk. If it fails, the ring fills with silence and the next Take marks
  // the end.
  if (!m_bReverse && m_pSource && !m_pSource->SeekTo(m_nReadPos)) m_bExhausted = true;
  m_nPlayCursor = 0;
  for (int i = 0; i < static_cast<int>(m_Origins.size()); ++i) FillChunk(i);
}

void CPlayRing::FillChunk(int index) {
  const bool exhausted = m_bExhausted;
  FillRegion(m_Ring.data() + index * m_nChunk, m_nChunk, &m_Origins[static_cast<size_t>(index)]);
  // Only the fill in which reading runs out sets the tail; later fills of pure silence must not
  // move it, because JoinAfterEnd starts there.
  if (!exhausted && m_bExhausted) m_nTailChunk = index;
}

void CPlayRing::FillRegion(uint8_t* out, int64_t bytes, ChunkOrigin* origin) {
  *origin = ChunkOrigin{};
  int64_t got = 0;
  if (!m_bExhausted && m_pSource) {
    const int64_t remaining = m_bReverse ? m_nReadPos - m_nReadStart : m_nReadEnd - m_nReadPos;
    const int64_t want = AlignDown(std::min(bytes, std::max<int64_t>(remaining, 0)));
    if (m_bReverse) {
      // Reverse play reads the span before the read position and turns its frames round; it
      // never reads before the range start.
      if (want > 0 && m_pSource->SeekTo(m_nReadPos - want)) {
        while (got < want) {
          int64_t n = m_pSource->Read(out + got, want - got);
          if (n <= 0) break;
          got += n;
        }
      }
      // Reverse needs the whole span, since a short read would put the turned frames at the wrong
      // positions; anything less is dropped and ends the sound. Example: from read position 50000
      // a chunk of 16536 bytes covers 33464 to 50000, and reading goes on from 33464.
      if (got == want && want > 0) {
        m_pSource->ReverseFrames(out, got);
        *origin = ChunkOrigin{m_nReadPos, got, true};
        m_nReadPos -= got;
      } else {
        got = 0;
      }
    } else {
      while (got < want) {
        int64_t n = m_pSource->Read(out + got, want - got);
        if (n <= 0) break;
        got += n;
      }
      got = AlignDown(got);
      if (got > 0) *origin = ChunkOrigin{m_nReadPos, got, false};
      m_nReadPos += got;
      // The range has run out: the next track follows in the same chunk, without silence between.
      if (got < bytes && m_pNext) {
        // The old track's position of the chunk's first byte, worked out before SwitchToNext
        // resets m_nReadPos.
        const int64_t position = m_nReadPos - got;
        const int64_t first = got;
        m_nSwitchAtSound = m_nSoundWritten + first;
        if (SwitchToNext()) {
          // m_nReadEnd is now the new track's length, and reading starts at its byte 0.
          const int64_t more = AlignDown(std::min(bytes - first, m_nReadEnd));
          while (got - first < more) {
            const int64_t n = m_pSource->Read(out + got, more - (got - first));
            if (n <= 0) break;
            got += n;
          }
          got = first + AlignDown(got - first);
          m_nReadPos = got - first;
          *origin = ChunkOrigin{position, got, false, first};
        }
      }
    }
    // A chunk that could not be filled means the end, whether the range ran out or the source
    // returned too little.
    if (got < bytes) m_bExhausted = true;
    m_nSoundWritten += got;
  }
  if (got < bytes) std::memset(out + got, m_nSilence, static_cast<size_t>(bytes - got));
}

int64_t CPlayRing::CurrentPosition() const {
  if (m_Origins.empty() || m_nChunk <= 0) return m_nStart;
  const auto& o = m_Origins[static_cast<size_t>(m_nPlayCursor / m_nChunk)];
  if (o.position < 0) return m_nLastPosition;
  // Capping at the valid bytes holds the position at the end of the sound while the cursor runs
  // through the silence behind it.
  return PositionIn(o, std::min(m_nPlayCursor % m_nChunk, o.valid));
}

void CPlayRing::SkipForward() {
  if (m_bStream || !m_pSource || !m_bPlaying) return;
  // m_nReadPos lies just beyond what the ring holds in the direction of play, so refilling from
  // there drops everything still queued.
  Reposition(m_nReadPos);
}

void CPlayRing::SkipBack() {
  if (m_bStream || !m_pSource || !m_bPlaying) return;
  const int64_t step = AlignDown(static_cast<int64_t>(m_Format.nAvgBytesPerSec) * kSkipBackSeconds);
  const int64_t here = CurrentPosition();
  // Back means towards what was heard before: earlier in the file forward, later in reverse.
  Reposition(m_bReverse ? std::min(m_nEnd, here + step) : std::max(m_nStart, here - step));
}

// The permille counts over the whole data, not the range. With a range of 200000 to 600000 in
// 1000000 bytes, 100 moves the range start to 100000, while 800 stops at 600000.
void CPlayRing::SeekPermille(int permille) {
  if (m_bStream || !m_pSource || !m_bPlaying) return;
  const int64_t position =
      AlignDown(static_cast<int64_t>(static_cast<double>(m_nDataLength) * std::clamp(permille, 0, 1000) / 1000.0));
  if (position < m_nStart) m_nStart = position;
  Reposition(std::min(position, m_nEnd));
}

void CPlayRing::SeekTo(int64_t position) {
  if (m_bStream || !m_pSource || !m_bPlaying) return;
  Reposition(std::clamp(position, m_nStart, m_nEnd));
}

void CPlayRing::SetReverse(bool reverse) {
  if (reverse == m_bReverse) return;
  if (m_bStream || !m_pSource || !m_bPlaying) {
    m_bReverse = reverse;
    return;
  }
  // The ring holds sound read the other way round, so all of it is read again from the position
  // heard.
  const int64_t here = CurrentPosition();
  m_bReverse = reverse;
  Reposition(here);
}

// Take leaves m_bPlaying set at the end, so a jump is still accepted; Reposition clears both flags
// and the next end is reported again.
bool CPlayRing::TakeEnded() {
  if (!m_bEnded || m_bEndReported) return false;
  m_bEndReported = true;
  return true;
}

// ---------------------------------------------------------------- stream playback

void CPlayRing::StartStream(uint32_t start, uint32_t end) {
  m_pSource = nullptr;
  m_nStart = AlignDown(start);
  m_nEnd = end;  // 0: no end
  m_nPlayCursor = m_nWriteCursor = m_nLevel = m_nPlayed = 0;
  m_bEndFlag = m_bFinished = false;
  m_bPlaying = m_bPaused = false;
  // At least one block, because Queue starts playback only when this count drops from 1 to 0.
  m_nPrerollLeft = std::max(1, m_nPreroll);
}

bool CPlayRing::Queue(const uint8_t* raw, int64_t bytes) {
  if (!m_bStream || m_Ring.empty() || bytes < 0) return false;
  // A block is taken whole or not at all. Large blocks can fill the ring before the pre-roll count
  // is reached; playback must start then, or no room would ever come free.
  if (bytes > FreeBytes()) {
    if (m_nLevel > 0) m_bPlaying = true;
    return false;
  }
  const int64_t size = RingBytes();
  // Example: in a ring of 100 bytes with the write cursor at 90, 25 bytes go 10 to the end and 15
  // to the front, leaving the cursor at 15.
  int64_t first = std::min(bytes, size - m_nWriteCursor);
  std::memcpy(m_Ring.data() + m_nWriteCursor, raw, static_cast<size_t>(first));
  std::memcpy(m_Ring.data(), raw + first, static_cast<size_t>(bytes - first));
  m_nWriteCursor = (m_nWriteCursor + bytes) % size;
  m_nLevel += bytes;
  // Having run dry earlier does not end the stream: a flag left set would stop its consumer (and
  // whoever waits for the end) with these bytes unplayed.
  if (bytes > 0) m_bEndFlag = false;
  // The pre-roll counts accepted calls, not bytes.
  if (m_nPrerollLeft > 0 && --m_nPrerollLeft == 0) m_bPlaying = true;
  if (m_bFinished && m_nLevel > 0) m_bPlaying = true;
  return true;
}

void CPlayRing::EndStream() {
  if (!m_bStream) return;
  m_bFinished = true;
  if (m_nLevel > 0) {
    // No more blocks will complete a pre-roll: the tail plays as it is.
    m_nPrerollLeft = 0;
    m_bPlaying = true;
  } else if (!m_bPlaying) {
    // Nothing is playing, so no Take will run dry later and set the flag.
    m_bEndFlag = true;
  }
  // (Still playing with nothing queued: the consumer is playing out the last bytes it took, and
  // says so when it runs dry.)
}

void CPlayRing::Stall() {
  if (!m_bStream || m_bLive || !m_bPlaying) return;
  // The producer fell behind: stop until it has queued its pre-roll again.
  m_bEndFlag = true;
  m_bPlaying = false;
  m_nPrerollLeft = std::max(1, m_nPreroll);
}

// ---------------------------------------------------------------- the consumer

int64_t CPlayRing::Take(uint8_t* destination, int64_t bytes) {
  if (m_Ring.empty() || bytes <= 0 || !m_bPlaying || m_bPaused) return 0;
  const int64_t size = RingBytes();
  int64_t taken = 0;
  if (m_bStream) {
    const int64_t n = std::min(bytes, m_nLevel);
    while (taken < n) {
      // Each step stops at a chunk border, so the meter gets whole chunks in one piece.
      const int64_t chunkEnd = (m_nPlayCursor / m_nChunk + 1) * m_nChunk;
      const int64_t step = std::min(n - taken, chunkEnd - m_nPlayCursor);
      if (destination) std::memcpy(destination + taken, m_Ring.data() + m_nPlayCursor, static_cast<size_t>(step));
      m_nPlayCursor += step;
      taken += step;
      if (m_nPlayCursor == chunkEnd && m_Meter) m_Meter(m_Ring.data() + chunkEnd - m_nChunk, m_nChunk);
      m_nPlayCursor %= size;
    }
    m_nLevel -= n;
    m_nPlayed += n;
    const int64_t range = m_nEnd - m_nStart;
    // Passing the end sets the flag but does not stop the stream, and the position starts over: in
    // a range of 40000 bytes, 39000 played plus 4000 taken leaves 3000.
    if (m_nEnd > 0 && range > 0 && m_nPlayed >= range) {
      m_bEndFlag = true;
      m_nPlayed %= range;
    }
    if (n < bytes) Stall();
    return n;
  }
  while (taken < bytes) {
    const int index = static_cast<int>(m_nPlayCursor / m_nChunk);
    const int64_t off = m_nPlayCursor % m_nChunk;
    const int64_t step = std::min(bytes - taken, m_nChunk - off);
    if (destination) std::memcpy(destination + taken, m_Ring.data() + m_nPlayCursor, static_cast<size_t>(step));
    const ChunkOrigin& o = m_Origins[static_cast<size_t>(index)];
    // Only sound counts, not the silence after it: with 6928 valid bytes, a step of 4000 from
    // offset 6000 adds 928.
    const int64_t sound = std::clamp<int64_t>(o.valid - off, 0, step);
    m_nSoundTaken += sound;
    if (m_bSwitchPending && m_nSoundTaken > m_nSwitchAtSound) {
      // The first byte of the next track is heard: it is now the track that plays.
      m_bSwitchPending = false;
      m_pHeardSource = nullptr;
      m_nStart = 0;
      m_nEnd = m_nDataLength = m_nNextLength;
      m_bAdvanced = true;
    }
    // `o` refers into m_Origins, so the position and the meter must use it before FillChunk
    // overwrites the entry.
    if (o.position >= 0 && sound > 0) m_nLastPosition = PositionIn(o, off + sound);
    m_nPlayCursor += step;
    taken += step;
    if (m_nPlayCursor % m_nChunk == 0) {
      // The chunk just left behind was heard: meter it, then refill it with what follows the
      // chunk before it.
      if (m_Meter && o.valid > 0) m_Meter(m_Ring.data() + index * m_nChunk, o.valid);
      FillChunk(index);
      m_nPlayCursor %= size;
    }
  }
  // From here on QueueNext refuses to join; Take itself goes on yielding silence.
  if (m_bExhausted && m_nSoundTaken >= m_nSoundWritten) m_bEnded = true;
  return taken;
}

uint32_t CPlayRing::Position() const {
  if (m_bStream) {
    int64_t p = m_nStart + m_nPlayed;
    if (m_nEnd > 0) p = std::min(p, m_nEnd);
    return static_cast<uint32_t>(AlignDown(p));
  }
  return static_cast<uint32_t>(AlignDown(std::clamp(CurrentPosition(), m_nStart, m_nEnd)));
}
