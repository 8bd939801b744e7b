#include "filters/framework/Flashback.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {
constexpr int32_t kReplayHistory = 4096;
constexpr int32_t kReplayBlock = 4096;
// No sound format needs a ring beyond this many slots (about 8 GB); a larger request is a bad format.
constexpr double kMaxRingSlots = 4.0e9;
}  // namespace

CFlashback::CFlashback() : m_replay(kReplayHistory, kReplayBlock) {}

bool CFlashback::AllocateDelay(CWaveBuffer* source, double seconds) {
  if (!source) return false;
  WAVEFORMATEX format;
  source->GetFormat(&format);
  m_replay.SetFormat(format);
  m_ring.clear();
  m_ring.shrink_to_fit();
  m_nReadIndex = m_nWriteIndex = 0;
  double slots = std::trunc(static_cast<double>(format.nChannels) * seconds * format.nSamplesPerSec);
  m_nRingLength = 0;
  if (!(slots >= 1.0) || slots > kMaxRingSlots) return false;
  try {
    m_ring.assign(static_cast<size_t>(slots), 0);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  m_nRingLength = static_cast<int64_t>(slots);
  return true;
}

int64_t CFlashback::FreeRoom() const {
  if (m_nRingLength == 0) return 0;
  int64_t room = m_nReadIndex - m_nWriteIndex;
  if (m_nWriteIndex >= m_nReadIndex) room += m_nRingLength;
  return room;
}

int64_t CFlashback::Delay() const {
  int64_t delay = m_nWriteIndex - m_nReadIndex;
  if (m_nWriteIndex < m_nReadIndex) delay += m_nRingLength;
  return delay;
}

bool CFlashback::StoreBlock(CWaveBuffer* buffer) {
  if (!buffer || m_nRingLength == 0 || !buffer->m_pReadPtr || buffer->m_pEndPtr < buffer->m_pReadPtr) return false;
  const int64_t n = buffer->m_pEndPtr - buffer->m_pReadPtr;
  // While live nothing waits to be replayed: the ring simply keeps the latest output. While
  // replaying one slot stays free, since a ring filled up to the read index would look empty.
  if (m_bReplaying ? n >= FreeRoom() : n > m_nRingLength) return false;
  const int32_t* p = buffer->m_pReadPtr;
  for (int64_t i = 0; i < n; ++i) {
    int32_t top = p[i] >> 8;
    m_ring[static_cast<size_t>(m_nWriteIndex)] = static_cast<int16_t>(
        std::clamp<int32_t>(top, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
    if (++m_nWriteIndex == m_nRingLength) m_nWriteIndex = 0;
  }
  if (!m_bReplaying) m_nReadIndex = m_nWriteIndex;
  return true;
}

bool CFlashback::PlayDelayedBlock(CWaveBuffer*) {
  if (m_nRingLength == 0 || !m_replay.m_pDataStart) return false;
  int32_t* out = m_replay.m_pDataStart;
  for (int32_t i = 0; i < m_replay.m_nBlockSize; ++i) {
    out[i] = static_cast<int32_t>(m_ring[static_cast<size_t>(m_nReadIndex)]) * 256;
    if (++m_nReadIndex == m_nRingLength) m_nReadIndex = 0;
  }
  m_replay.m_pReadPtr = m_replay.m_pDataStart;
  m_replay.m_pEndPtr = m_replay.m_pDataStart + m_replay.m_nBlockSize;
  ITransport* transport = TransportInstance();
  return transport && transport->QueueStreamBlock(&m_replay) != 0;
}

bool CFlashback::SkipSeconds(double seconds) {
  if (m_nRingLength == 0) return true;
  if (!m_bReplaying) {
    m_bReplaying = true;
    m_nReadIndex = m_nWriteIndex;
  }
  WAVEFORMATEX format;
  m_replay.GetFormat(&format);
  Skip(static_cast<int64_t>(std::trunc(static_cast<double>(format.nChannels) * format.nSamplesPerSec * seconds)));
  return true;
}

void CFlashback::Skip(int64_t n) {
  if (m_nRingLength == 0) return;
  if (n > 0) {
    int64_t notReplayed = m_nWriteIndex - m_nReadIndex;
    if (m_nReadIndex > m_nWriteIndex) notReplayed += m_nRingLength;
    if (n > notReplayed)
      m_bReplaying = false;
    else
      m_nReadIndex = (m_nReadIndex + n) % m_nRingLength;
  } else {
    // Going back by the whole free room would put the read index on the write index, which
    // reads as no delay at all: the oldest slot stays unreachable so the replay never wraps to live.
    n = std::max(n, -std::max<int64_t>(FreeRoom() - 1, 0));
    m_nReadIndex += n;
    if (m_nReadIndex < 0) m_nReadIndex += m_nRingLength;
  }
}

void CFlashback::FreeRing() {
  m_ring.clear();
  m_ring.shrink_to_fit();
  m_nRingLength = m_nReadIndex = m_nWriteIndex = 0;
  m_bReplaying = false;
}
