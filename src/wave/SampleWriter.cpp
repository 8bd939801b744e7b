// The sample writer of CWaveBuffer: conversion to the file's word length, clipping, dither, part
// files, streaming to the device and growing in-memory buffers.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>

#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "wave/BW32WaveIO.h"
#include "wave/GlobalHelpers.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr double kPi = std::numbers::pi;
// The limit is tested against the block before it is doubled, so the largest block GrowBuffer
// makes is 2^28 samples, which still fits the int32 block size.
constexpr size_t kMaxBlockGrowth = size_t{1} << 27;  // samples; an in-memory link never needs more

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
}  // namespace

int32_t CWaveBuffer::NextRandom() {
  // xorshift64*: uniform 0..32767, the range of the run-time library's rand().
  uint64_t x = m_Dither.random;
  // A state of zero would stay zero through all three shifts, so SetDither must have stored a
  // nonzero seed first. The result is taken from bits 33 to 47 of the 64-bit product.
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  m_Dither.random = x;
  return static_cast<int32_t>(((x * 0x2545F4914F6CDD1Dull) >> 33) & 0x7FFF);
}

// With clipping on, a sample beyond the limits is replaced by the limit and g_Clipped is raised;
// nothing here lowers it again. With limits of 8388607 and -8388608, a sample of 9000000 comes
// back as 8388607.
int32_t CWaveBuffer::ClipSample(int32_t sample) {
  if (!m_bClipping) return sample;
  if (sample > m_nClipMax) {
    g_Clipped = 1;
    return m_nClipMax;
  }
  if (sample < m_nClipMin) {
    g_Clipped = 1;
    return m_nClipMin;
  }
  return sample;
}

void CWaveBuffer::SetDither(int32_t type) {
  m_nDitherType = type;
  uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                  static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // The reset drops the filter memory and coefficients of an earlier dither type. It has to come
  // before the seed is stored, since the seed lives in the same structure.
  m_Dither = DitherState{};
  m_Dither.random = seed ? seed : 1;
  if (type == DITHER_SHAPED) {
    // Samples reach DitherSample interleaved and share one filter state, so the filter runs at
    // channels times sample rate. Stereo at 44100 gives 88200, where 0.4 times the rate is 35280
    // and the corner is held at 12000; mono at 8000 gives a corner of 3200.
    const double rate = static_cast<double>(m_Format.nChannels) * m_Format.nSamplesPerSec;
    if (rate <= 0) return;
    double corner = 0.4 * rate;
    if (corner >= 12000) corner = 12000;
    // This equals tan(pi * corner / rate). The coefficients form a second-order high-pass: b0 + b1
    // + b2 is zero, so a constant input fades to nothing, while the gain at half the rate is 1.
    const double k = 1.0 / std::tan((1.0 - 2.0 * corner / rate) * kPi / 2.0);
    const double d = k * k + 0.6448996 * k + 0.7079478;
    m_Dither.b0 = 0.7079478 / d;
    m_Dither.b1 = -1.4158956 / d;
    m_Dither.b2 = 0.7079478 / d;
    m_Dither.a1 = (2 * k * k - 1.4158956) / d;
    m_Dither.a2 = (k * k - 0.6448996 * k + 0.7079478) / d;
  }
}

// Adds noise sized for the target word length, then clips. For 32 bits, or a length of zero or
// less, no noise is added but the sample still passes through ClipSample.
int32_t CWaveBuffer::DitherSample(int32_t sample, int targetBits) {
  int64_t d = 0;
  if (targetBits < 32 && targetBits > 0) {
    // Samples are held on a 24-bit scale, so one step of a 16-bit file is 256 here. For 16 bits
    // the amplitude is 2^9 = 512, two such steps; for 24 bits it is 2.
    const int64_t a = int64_t{1} << std::clamp(25 - targetBits, 0, 30);
    const int64_t r = NextRandom();
    switch (m_nDitherType) {
      case DITHER_FLAT:
        // Centred on zero, so that dither adds no offset of its own.
        d = r * a / 32767 - a / 2;
        break;
      case DITHER_TRIANGULAR: {
        // The noise is the difference of two successive random values, so for 16 bits it lies
        // between -512 and 512 and has no offset. The new value has to be remembered for the next
        // sample, whichever channel that belongs to.
        const int64_t n = r * a / 32767;
        d = n - static_cast<int64_t>(m_Dither.previous);
        m_Dither.previous = static_cast<double>(n);
        break;
      }
      case DITHER_SHAPED: {
        // These values run from 0 to 1024 for 16 bits and are not centred; the high-pass below
        // takes the offset out. Both w1 and w2 must be used for y before they are shifted on.
        const double n = static_cast<double>(2 * r * a / 32767);
        const double w = n - m_Dither.a1 * m_Dither.w1 - m_Dither.a2 * m_Dither.w2;
        const double y = m_Dither.b0 * w + m_Dither.b1 * m_Dither.w1 + m_Dither.b2 * m_Dither.w2;
        m_Dither.w2 = m_Dither.w1;
        m_Dither.w1 = w;
        d = static_cast<int64_t>(y);
        break;
      }
      default: break;
    }
  }
  return ClipSample(Saturate(static_cast<int64_t>(sample) + d));
}

// Index counts samples and moves only the source, while the output is filled from its first byte.
// A byte count that ends inside a sample is rounded down: 7 bytes at 16 bits write 3 samples and
// leave the last byte untouched.
void CWaveBuffer::PackSamples(int64_t index, uint8_t* out, int64_t byteCount, int targetBits, const int32_t* samples,
                              int formatTag) {
  if (!out || !samples || byteCount <= 0 || index < 0) return;
  const bool isFloat = formatTag == WAVE_FORMAT_IEEE_FLOAT;
  const int b = isFloat ? 4 : (targetBits + 7) / 8;
  // This test must stay ahead of the division below, because a word length of 0 would make b zero.
  if (!isFloat && targetBits != 8 && targetBits != 16 && targetBits != 20 && targetBits != 24 && targetBits != 32)
    return;
  const int64_t n = byteCount / b;
  const int32_t* src = samples + index;
  for (int64_t i = 0; i < n; ++i) {
    int32_t x = src[i];
    if (m_nDitherType != DITHER_NONE) x = DitherSample(x, isFloat ? 32 : targetBits);
    uint8_t* p = out + i * b;
    if (isFloat) {
      float f = static_cast<float>(static_cast<double>(x) / m_nClipMax);
      uint32_t u;
      std::memcpy(&u, &f, 4);
      wave::PutLe32(p, u);
      continue;
    }
    switch (targetBits) {
      // 8-bit data is unsigned with silence at 128, so -8388608 becomes 0, 0 becomes 128 and
      // 8388607 becomes 255.
      case 8: p[0] = static_cast<uint8_t>((x >> 16) + 128); break;
      case 16: wave::PutLe16(p, static_cast<uint16_t>(x >> 8)); break;
      case 20:
      case 24:
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(x >> 8);
        p[2] = static_cast<uint8_t>(x >> 16);
        break;
      // The shift is done unsigned so that negative samples move up without signed overflow;
      // 8388607 is stored as 0x7FFFFF00.
      default: wave::PutLe32(p, static_cast<uint32_t>(x) << 8); break;
    }
  }
}

int CWaveBuffer::StartPartFile() {
  // Finish the full file with correct sizes, then go on in "<base>_part<n>.wav". The base is the
  // live output name while the live output is written, else this buffer's own path; each part
  // starts as a new file, never continuing a leftover of an earlier run.
  // A full file whose sizes could not be written is a failed write, not a finished part.
  if (m_pFileIO->EndBufferedWrite(MMIO_DIRTY, 0) != 0) return 0;
  ITransport* transport = TransportInstance();
  // The base name is fixed at the first part. Create sets m_strPath to the part's name, so
  // deriving it again would stack suffixes; instead "take.wav" is followed by "take_part1.wav" and
  // "take_part2.wav".
  if (m_nPartCount == 0 || m_strPartBase.empty()) {
    m_strPartBase.clear();
    if (m_nOpenMode == WAVEBUF_WRITE_AND_PLAY && transport) m_strPartBase = transport->GetOutputFileName();
    if (m_strPartBase.empty()) m_strPartBase = m_strPath;
  }
  Close();
  std::string name = RemoveFileExtension(m_strPartBase) + "_part" + std::to_string(m_nPartCount + 1) + ".wav";
  ++m_nPartCount;
  WAVEFORMATEX f = m_Format;
  if (Create(f, name, 1, false) != 0) return 0;
  // The buffered write of the full file was ended above, and the callers go on putting samples
  // straight after this returns, so the new file needs its own.
  if (m_pFileIO->BeginBufferedWrite() != 0) return 0;
  return 1;
}

// Returns 1 when the sample was taken, 0 on failure, or the abort flag's value once that is
// nonzero. The open mode decides whether the sample goes to the file, to the device block, to
// both, or into a growing buffer in memory.
int CWaveBuffer::WriteSample(int32_t sample) {
  if (const int32_t abort = AbortValue()) return abort;
  ITransport* transport = TransportInstance();
  if (m_pFileIO) {
    bool toFile = m_nOpenMode == WAVEBUF_WRITE;
    if (m_nOpenMode == WAVEBUF_WRITE_AND_PLAY)
      toFile = transport && transport->IsLiveRecording() && (!transport->IsVoxOn() || transport->IsRecordGateOpen());
    if (m_nOpenMode != WAVEBUF_WRITE && m_nOpenMode != WAVEBUF_WRITE_AND_PLAY) return 1;
    if (toFile) {
      if (!m_pFileIO->ReserveWriteRoom()) return 0;
      if (m_pFileIO->GetBytesWritten() > m_dwPartFileLimit && !StartPartFile()) return 0;
      if (m_pWavIO) m_pWavIO->PutSample(ClipSample(sample));
    }
    if (m_nOpenMode == WAVEBUF_WRITE_AND_PLAY) {
      if (!m_pDataStart) return 0;
      // A full block is sent only when the next sample arrives, so the last block of a run is
      // still in the buffer after the final call.
      if (m_pEndPtr >= m_pDataEnd) {
        bool queued = true;
        if (transport) {
          IFlashback* ring = transport->GetFlashback();
          // The live block goes into the ring before the replay is asked for one, so the ring
          // keeps recording while delayed audio is heard.
          if (ring) ring->StoreBlock(this);
          if (ring && ring->IsReplaying())
            queued = ring->PlayDelayedBlock(this);
          else
            queued = transport->QueueStreamBlock(this) != 0;
        }
        // A device that gave up because the user cancelled ends the run as an abort.
        if (const int32_t abort = AbortValue()) return abort;
        if (!queued) return 0;
        m_pReadPtr = m_pEndPtr = m_pDataStart;
      }
      *m_pEndPtr++ = ClipSample(sample);
    }
    if (const int32_t abort = AbortValue()) return abort;
    return 1;
  }

  if (!m_pDataStart) return 0;
  // In read mode the buffer is a plain store in memory that grows below. In the other modes a full
  // block is queued and then reused; without a transport its samples are simply dropped.
  if (m_nOpenMode != WAVEBUF_READ && m_pEndPtr >= m_pDataEnd) {
    bool queued = !transport || transport->QueueStreamBlock(this) != 0;
    if (const int32_t abort = AbortValue()) return abort;
    if (!queued) return 0;
    m_pReadPtr = m_pEndPtr = m_pDataStart;
  }
  if (m_pEndPtr >= m_pDataEnd && !GrowBuffer()) return 0;
  *m_pEndPtr++ = ClipSample(sample);
  if (const int32_t abort = AbortValue()) return abort;
  return 1;
}

// Gives the same results as calling WriteSample for each sample, and stops at the first result
// other than 1. The fast path needs the WAV writer and plain write mode.
int CWaveBuffer::WriteSampleBlock(const int32_t* samples, int64_t count) {
  if (!m_pWavIO || m_nOpenMode != WAVEBUF_WRITE) {
    for (int64_t i = 0; i < count; ++i)
      if (const int r = WriteSample(samples[i]); r != 1) return r;
    return 1;
  }
  // The same steps as WriteSample's, once per run of samples that fits the file's write buffer.
  constexpr int64_t kChunk = 2048;
  int32_t clipped[kChunk];
  while (count > 0) {
    const int64_t chunk = std::min(count, kChunk);
    const int32_t* source = samples;
    if (m_bClipping) {
      const int32_t low = m_nClipMin, high = m_nClipMax;
      int32_t changed = 0;  // any bit set: some sample was clipped (kept branch-free to vectorise)
      for (int64_t i = 0; i < chunk; ++i) {
        const int32_t x = samples[i];
        const int32_t y = std::min(std::max(x, low), high);
        changed |= x ^ y;
        clipped[i] = y;
      }
      if (changed) g_Clipped = 1;
      source = clipped;
    }
    // PutSamples may take fewer samples than offered, so room, file size and abort are checked
    // again before each run, and a new part can begin in the middle of a chunk. A count of zero is
    // a failure, as the loop would otherwise never advance.
    for (int64_t done = 0; done < chunk;) {
      if (const int32_t abort = AbortValue()) return abort;
      if (!m_pFileIO->ReserveWriteRoom()) return 0;
      if (m_pFileIO->GetBytesWritten() > m_dwPartFileLimit && !StartPartFile()) return 0;
      if (!m_pWavIO) return 0;
      const int64_t n = m_pWavIO->PutSamples(source + done, chunk - done);
      if (n <= 0) return 0;
      done += n;
    }
    samples += chunk;
    count -= chunk;
  }
  if (const int32_t abort = AbortValue()) return abort;
  return 1;
}

// Doubles the block of a growable in-memory buffer, keeping history, samples and both pointers'
// offsets. Sample pointers taken earlier from the buffer are invalid afterwards, because the
// storage is exchanged.
bool CWaveBuffer::GrowBuffer() {
  if (m_nOpenMode != WAVEBUF_READ || !m_bGrowable || !m_pDataStart) return false;
  const size_t block = static_cast<size_t>(m_nBlockSize);
  const size_t history = static_cast<size_t>(m_pDataStart - m_pAreaBase);
  if (block > kMaxBlockGrowth) {
    platform::MessageBox("Out Of Memory in WaveBuffer re-allocation");
    return false;
  }
  std::vector<int32_t> area;
  std::vector<uint8_t> raw;
  try {
    // Both vectors are built before any member changes, so when memory runs out the buffer still
    // holds its old samples and size.
    area.assign(2 * block + history + 8, 0);
    raw.assign(area.size() * sizeof(int32_t), 0);
  } catch (const std::bad_alloc&) {
    platform::MessageBox("Out Of Memory in WaveBuffer re-allocation");
    return false;
  }
  std::copy(m_pAreaBase, m_pDataStart + block, area.begin());
  const ptrdiff_t readOffset = m_pReadPtr - m_pDataStart;
  const ptrdiff_t endOffset = m_pEndPtr - m_pDataStart;
  m_Area.swap(area);
  m_Raw.swap(raw);
  m_nBlockSize = static_cast<int32_t>(2 * block);
  m_pAreaBase = m_Area.data();
  m_pAreaEnd = m_pAreaBase + m_Area.size();
  m_pDataStart = m_pAreaBase + history;
  m_pDataEnd = m_pDataStart + m_nBlockSize;
  m_pReadPtr = m_pDataStart + readOffset;
  m_pEndPtr = m_pDataStart + endOffset;
  return true;
}

// Packs samples from the data start, wherever the read and end pointers are. The count is in file
// bytes and is cut to four bytes per block sample and to the raw buffer's size.
int64_t CWaveBuffer::WriteBlock(int64_t byteCount) {
  if (!m_pFileIO) return -1;
  if (!m_pDataStart) return 0;
  const int64_t limit = std::min<int64_t>(static_cast<int64_t>(m_nBlockSize) * 4, static_cast<int64_t>(m_Raw.size()));
  byteCount = std::clamp<int64_t>(byteCount, 0, limit);
  PackSamples(0, m_Raw.data(), byteCount, m_Format.wBitsPerSample, m_pDataStart, m_Format.wFormatTag);
  return m_pFileIO->Write(m_Raw.data(), byteCount);
}

int64_t CWaveBuffer::WriteSamples(const int32_t* samples, int64_t count) {
  if (!m_pFileIO) return -1;
  if (!samples || count <= 0) return 0;
  const int b = m_Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? 4 : std::max(1, GetBytesPerSample());
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(count) * b);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  PackSamples(0, bytes.data(), static_cast<int64_t>(bytes.size()), m_Format.wBitsPerSample, samples,
              m_Format.wFormatTag);
  return m_pFileIO->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Each route writes whole frames and rounds a fraction up, so a wish of 0.4 frames gives one. With
// a file, the file is closed on the way out, whether the writing worked or not; without one, the
// last part-filled block stays unqueued.
bool CWaveBuffer::WriteSilence(double seconds) {
  const double wanted = static_cast<double>(m_Format.nSamplesPerSec) * seconds;
  const int channels = std::max<int>(1, m_Format.nChannels);
  if (!m_pFileIO) {
    ITransport* transport = TransportInstance();
    if (!m_pDataStart) return false;
    for (int64_t frame = 0; frame < wanted; ++frame) {
      for (int c = 0; c < channels; ++c) {
        if (m_pEndPtr >= m_pDataEnd) {
          if (transport && !transport->QueueStreamBlock(this)) return false;
          m_pReadPtr = m_pEndPtr = m_pDataStart;
        }
        *m_pEndPtr++ = 0;
      }
    }
    return true;
  }
  const int type = m_pFileIO->GetFileType();
  if (type == WAVE_FILETYPE_WAV || type == WAVE_FILETYPE_BWF) {
    if (m_pFileIO->BeginBufferedWrite() != 0) {
      Close();
      return false;
    }
    bool ok = true;
    for (int64_t frame = 0; ok && frame < wanted; ++frame) {
      for (int c = 0; c < channels; ++c) {
        if (!m_pFileIO->ReserveWriteRoom()) {
          ok = false;
          break;
        }
        m_pWavIO->PutSample(0);
      }
    }
    // A new file's data chunk and data written past an old end are sized by the writer itself;
    // silence written over the start of existing data leaves the rest of that data in place.
    if (m_pFileIO->EndBufferedWrite(MMIO_DIRTY, 0) != 0) ok = false;
    Close();
    return ok;
  }
  // Other writers take the zero bytes through Write.
  const int b = std::max(1, GetBytesPerSample());
  std::vector<uint8_t> zeros(8192, m_Format.wBitsPerSample == 8 ? 128 : 0);
  int64_t left = static_cast<int64_t>(std::ceil(std::max(0.0, wanted))) * channels * b;
  bool ok = true;
  while (ok && left > 0) {
    // Each write is a whole number of frames. With 6-byte frames the 8192 bytes are used up to
    // 8190, which is 1365 frames.
    int64_t n = std::min<int64_t>(left, static_cast<int64_t>(zeros.size()) / (channels * b) * (channels * b));
    ok = m_pFileIO->Write(zeros.data(), n) == n;
    left -= n;
  }
  Close();
  return ok;
}

int64_t CWaveBuffer::WriteBytes(int64_t count, const void* source) {
  if (!m_pFileIO) return -1;
  return m_pFileIO->Write(source, count);
}

// Returns 0 both for success and when there is nothing to begin, that is without a file or with a
// writer that is not WAV or BWF.
int CWaveBuffer::BeginBufferedWrite() {
  if (!m_pFileIO) return 0;
  const int type = m_pFileIO->GetFileType();
  if (type != WAVE_FILETYPE_WAV && type != WAVE_FILETYPE_BWF) return 0;
  return m_pFileIO->BeginBufferedWrite();
}

int CWaveBuffer::EndBufferedWrite(uint32_t chunkFlags) {
  if (!m_pFileIO) return 0;
  return m_pFileIO->EndBufferedWrite(MMIO_DIRTY, chunkFlags);
}

int CWaveBuffer::AscendChunks(uint32_t flags) {
  if (!m_pFileIO) return 0;
  return m_pFileIO->AscendChunks(flags);
}
