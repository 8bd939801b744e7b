/*
 * Turns sound from a file reader, a list of pending edits or a live producer into blocks of int32
 * samples on a 24-bit scale. Open chooses the source, ReadRaw and Seek route to it, and ReadBlock
 * converts what was read through LoadRawData. ReadNextBlock drives a run: it moves old samples in
 * front of the data start as history, fills the block and advances the run's byte position. A
 * filter that looks back needs SetPreroll, then ReadPreroll, before the first block. Sample
 * pointers stay null when no memory could be had, and the readers test for that.
 */
#include "wave/WaveBuffer.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/BW32WaveIO.h"
#include "wave/CodecInterface.h"
#include "wave/CutListInterface.h"
#include "wave/GlobalHelpers.h"
#include "wave/LiveHandOver.h"
#include "wave/PeakFile.h"
#include "wave/TransportInterface.h"
#include "wave/WaveIO.h"

namespace {
constexpr size_t kSpareSlots = 8;         // kept free at the area end by LoadRawData
constexpr int32_t kMaxSamples = 1 << 26;  // largest block or history a buffer takes
constexpr int kPeakLevelValues = 16384;
constexpr int32_t kLiveWaitMs = 10;

int32_t FloatToInternal(float f) {
  // Full scale 1.0 maps to 8388607; beyond +-256.0 the value would not fit an int32.
  double v = static_cast<double>(f) * 8388607.0;
  // NaN has to be caught first: it fails both comparisons below, and converting it to an integer
  // is undefined.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// One raw sample of the given format into the internal scale; false for word lengths not converted.
inline int32_t RawToInternal(const uint8_t* p, int bytesPerSample, bool isFloat) {
  if (isFloat) {
    uint32_t u = wave::GetLe32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return FloatToInternal(f);
  }
  // Each length is brought to the 24-bit scale: 8-bit 0 and 16-bit -32768 both become -8388608,
  // and 32-bit samples lose their lowest 8 bits.
  switch (bytesPerSample) {
    case 1: return (static_cast<int32_t>(p[0]) - 128) * 65536;
    case 2: return static_cast<int32_t>(static_cast<int16_t>(wave::GetLe16(p))) * 256;
    case 3: {
      uint32_t u =
          static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
      // Moving the 24 bits to the top and back copies the sign bit downwards, so 0xFFFFFF becomes
      // -1.
      return static_cast<int32_t>(u << 8) >> 8;
    }
    default: return static_cast<int32_t>(wave::GetLe32(p)) >> 8;
  }
}

// A whole run of raw samples; the format is chosen once per run, not per sample.
template <int BytesPerSample, bool IsFloat>
void ConvertRun(const uint8_t* raw, int32_t* out, int64_t count) {
  int64_t i = 0;
  if constexpr (BytesPerSample == 3 && !IsFloat && std::endian::native == std::endian::little) {
    // Every sample but the last loads four bytes (the next sample's first byte is shifted out),
    // which the compiler turns into one load per sample.
    for (; i + 1 < count; ++i) {
      uint32_t u;
      std::memcpy(&u, raw + i * 3, 4);
      out[i] = static_cast<int32_t>(u << 8) >> 8;
    }
  }
  // Finishes the last sample of the fast 24-bit loop, whose four-byte load would reach one byte
  // past the run, and does the whole run for the other formats.
  for (; i < count; ++i) out[i] = RawToInternal(raw + i * BytesPerSample, BytesPerSample, IsFloat);
}

void ConvertSamples(const WAVEFORMATEX& f, const uint8_t* raw, int32_t* out, int64_t count) {
  // Float is tested before the word length, since a float sample is taken as 4 bytes whatever
  // wBitsPerSample says.
  if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return ConvertRun<4, true>(raw, out, count);
  switch ((f.wBitsPerSample + 7) / 8) {
    case 1: return ConvertRun<1, false>(raw, out, count);
    case 2: return ConvertRun<2, false>(raw, out, count);
    case 3: return ConvertRun<3, false>(raw, out, count);
    default: return ConvertRun<4, false>(raw, out, count);
  }
}

// 20-bit data is accepted because it is stored in three bytes and read like 24-bit. For a length
// not listed here, callers skip the conversion and leave the destination samples as they were.
bool Converts(const WAVEFORMATEX& f) {
  if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return true;
  switch (f.wBitsPerSample) {
    case 8:
    case 16:
    case 20:
    case 24:
    case 32: return true;
    default: return false;
  }
}

int RawBytesPerSample(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? 4 : (f.wBitsPerSample + 7) / 8;
}

ITransport* Transport() { return TransportInstance(); }
}  // namespace

CWaveBuffer::CWaveBuffer(int32_t historySamples, int32_t blockSamples) {
  const int32_t block = std::clamp(blockSamples, 1, kMaxSamples);
  const int32_t history = std::clamp(historySamples, 0, kMaxSamples);
  // The area is sized from the smaller of history and block. With a history of 1000 and a block of
  // 4096, n is 5100: the area gets 81600 slots, the data starts at slot 8000 and the raw buffer
  // has 81600 bytes.
  const size_t m = static_cast<size_t>(std::min(history, block));
  const size_t n = static_cast<size_t>(block) + m + 4;
  // The block size must be set before AllocateArea, which places the data end from it.
  m_nBlockSize = block;
  m_nHistoryCapacity = history;
  m_bLoop = GetGlobals().LoopPreview != 0;
  AllocateArea(16 * n, 8 * m, 16 * n);
}

// Unlike CloseCutList, this releases the edit list without discarding its session. The readers are
// closed here before their owners destroy them.
CWaveBuffer::~CWaveBuffer() {
  if (m_bFastEdit && m_pCutList) {
    m_pCutList->CloseSegmentFiles();
    m_pCutList->ClearSegments();
    m_pCutList->ClearEdits();
  }
  if (m_pWmaReader) m_pWmaReader->Close();
  if (m_pFileIO) m_pFileIO->Close();
}

// The old area is freed first, so old and new never need memory together, but its samples are lost
// even when the new allocation fails. After a failure all area pointers are null; GrowBuffer works
// the other way round because it must keep its data.
bool CWaveBuffer::AllocateArea(size_t slots, size_t dataStartSlot, size_t rawBytes) {
  FreeArea();
  try {
    m_Area.assign(slots, 0);
    m_Raw.assign(rawBytes, 0);
  } catch (const std::bad_alloc&) {
    FreeArea();
    return false;
  }
  m_pAreaBase = m_Area.data();
  m_pAreaEnd = m_pAreaBase + slots;
  m_pDataStart = m_pAreaBase + dataStartSlot;
  m_pDataEnd = m_pDataStart + m_nBlockSize;
  m_pReadPtr = m_pEndPtr = m_pDataStart;
  return true;
}

void CWaveBuffer::FreeArea() {
  m_Area.clear();
  m_Area.shrink_to_fit();
  m_Raw.clear();
  m_Raw.shrink_to_fit();
  m_pAreaBase = m_pAreaEnd = m_pDataStart = m_pDataEnd = m_pReadPtr = m_pEndPtr = nullptr;
}

// m_pWavIO is a second, non-owning view of the same object and is null for other readers. Changing
// m_pFileIO without this method would leave it pointing at a destroyed object.
void CWaveBuffer::SetFileIO(std::unique_ptr<CFileWaveIO> fileIO) {
  m_pFileIO = std::move(fileIO);
  m_pWavIO = dynamic_cast<CBW32WaveIO*>(m_pFileIO.get());
}

bool CWaveBuffer::UseWavReader() {
  if (m_pWavIO) return true;
  SetFileIO(std::make_unique<CBW32WaveIO>());
  return true;
}

bool CWaveBuffer::EnsureCutList() {
  if (m_pCutList) return true;
  if (!CutListFactory()) return false;
  m_pCutList = CutListFactory()();
  return m_pCutList != nullptr;
}

// ---------------------------------------------------------------- files

int CWaveBuffer::Open(const std::string& path, bool readOnly) {
  std::lock_guard lock(m_Lock);
  m_nOpenMode = WAVEBUF_READ;
  m_bReadOnly = readOnly;
  const bool samePath = platform::EqualsNoCase(path, m_strPath);
  // Another path ends the editing of the present file. The session is discarded unless the edit
  // list itself says it keeps it.
  if (!samePath && m_bFastEdit && m_pCutList && m_pCutList->IsOpen()) CloseCutList(false);

  // The same file is already open for editing. A writable open only rewinds, so the queued edits
  // survive; a read-only open clears them and loads the list anew.
  if (m_bFastEdit && m_pCutList && m_pCutList->IsOpen()) {
    if (!readOnly) {
      m_pCutList->Rewind();
    } else {
      m_pCutList->CloseSegmentFiles();
      m_pCutList->ClearSegments();
      m_pCutList->ClearEdits();
      m_pCutList->SetClosed();
      int rc = OpenCutList(readOnly);
      if (rc != 0) return rc;
    }
  } else {
    if (m_bWmaMode) CloseWmaReader();
    const std::string ext = platform::ToLowerAscii(GetFileExtension(path));
    auto makeCodec = [this](const std::function<std::unique_ptr<CFileWaveIO>()>& maker) {
      // The old reader goes before the new one is made, so a missing codec leaves the buffer with
      // no reader at all.
      SetFileIO(nullptr);
      if (maker) SetFileIO(maker());
      return m_pFileIO != nullptr;
    };
    bool viaFileIO = true;
    // A wave file under another name (or none) is read as the wave its header says it is.
    if (ext == "wav" || wave::HasRiffWaveHeader(path)) {
      UseWavReader();
    } else if (ext == "mp3") {
      if (!makeCodec(CodecFactory().makeMp3)) return WAVERR_BADFORMAT;
    } else if (ext == "wma") {
      int rc = OpenWmaReader(path);
      if (rc != 0) return rc;
      viaFileIO = false;
    } else if (ext == "ogg") {
      if (!makeCodec(CodecFactory().makeOgg)) return WAVERR_BADFORMAT;
    } else if (ext == "flac") {
      if (!makeCodec(CodecFactory().makeFlac)) return WAVERR_BADFORMAT;
    } else {
      return WAVERR_BADFORMAT;
    }
    if (viaFileIO) {
      // A file the user may read but not write (evidence on a CD, a write-protected share, another
      // user's file) opens for reading: edits go to the session, and only a save over it writes.
      const bool fileReadOnly = readOnly || ::access(path.c_str(), W_OK) != 0;
      int rc = m_pFileIO->Open(path, fileReadOnly);
      if (rc != 0) return rc;
      m_pFileIO->GetFormat(&m_Format);
    }
    m_strPath = path;
    if (m_bFastEdit) {
      int rc = OpenCutList(readOnly);
      if (rc != 0) return rc;
      // The edit list now serves the reads, so the base file can be closed. This must follow
      // OpenCutList, which takes the format and data size from that reader.
      if (m_pFileIO) m_pFileIO->Close();
    }
  }
  m_nClipMax = 8388607;
  m_nClipMin = -8388608;
  // A reused buffer must not show the previous file's samples as history.
  std::fill(m_Area.begin(), m_Area.end(), 0);
  // The buffer starts out empty, so the first ReadNextBlock takes its history from the cleared or
  // preloaded slots before the data start.
  m_pReadPtr = m_pEndPtr = m_pDataStart;
  m_nLastBlock = 0;
  m_WmaPushback.clear();
  return WAVERR_OK;
}

int CWaveBuffer::Create(const WAVEFORMATEX& format, const std::string& path, int createMode, bool broadcastWave) {
  // A writer set earlier, for example by CreateFileIO, is kept; the WAV writer is only the
  // default.
  if (!m_pFileIO) {
    try {
      SetFileIO(std::make_unique<CBW32WaveIO>());
    } catch (const std::bad_alloc&) {
      return WAVERR_CANNOTWRITE;
    }
  }
  if (m_pWavIO) {
    // Broadcast fields that were already filled in are kept and only an empty chunk gets defaults.
    // A plain wave drops the chunk, so fields from an earlier file do not carry over.
    if (broadcastWave) {
      if (m_pWavIO->GetBext().Empty()) m_pWavIO->GetBext().SetDefaults();
      m_pWavIO->SetBroadcastWave(true);
    } else {
      m_pWavIO->GetBext().Free();
      m_pWavIO->SetBroadcastWave(false);
    }
  }
  SetFormat(format);
  WAVEFORMATEX f = m_Format;
  int rc = m_pFileIO->Create(path, &f, createMode);
  if (rc != 0) return rc;
  // The writer was handed a pointer to f and may have adjusted it, so the buffer takes the format
  // back.
  SetFormat(f);
  m_strPath = path;
  m_pReadPtr = m_pEndPtr = m_pDataStart;
  return WAVERR_OK;
}

// Closes the one source in use. In FastEdit mode only the segment files are closed and the queued
// edits stay; a WMA reader is destroyed, while other readers are kept for the next Open.
void CWaveBuffer::Close() {
  std::lock_guard lock(m_Lock);
  if (m_bFastEdit && m_pCutList) {
    m_pCutList->CloseSegmentFiles();
  } else if (m_bWmaMode) {
    CloseWmaReader();
  } else if (m_pFileIO) {
    m_pFileIO->Close();
  }
  m_pReadPtr = m_pEndPtr = m_pDataStart;
}

bool CWaveBuffer::CreateFileIO(int fileType) {
  std::unique_ptr<CFileWaveIO> io;
  switch (fileType) {
    case WAVE_DEST_WAV: io = std::make_unique<CBW32WaveIO>(); break;
    case WAVE_DEST_BWF: {
      auto bwf = std::make_unique<CBW32WaveIO>();
      bwf->GetBext().SetDefaults();
      bwf->SetBroadcastWave(true);
      io = std::move(bwf);
      break;
    }
    case WAVE_DEST_MP3:
      if (CodecFactory().makeMp3) io = CodecFactory().makeMp3();
      break;
    case WAVE_DEST_NONE: SetFileIO(nullptr); return true;
    case WAVE_DEST_OGG:
      if (CodecFactory().makeOgg) io = CodecFactory().makeOgg();
      break;
    case WAVE_DEST_FLAC:
      if (CodecFactory().makeFlac) io = CodecFactory().makeFlac();
      break;
    default: break;
  }
  // The current writer is replaced only once a new one exists, so an unknown type or missing codec
  // leaves it in place. WAVE_DEST_NONE is the exception: it removes the writer and counts as
  // success.
  if (!io) return false;
  SetFileIO(std::move(io));
  return true;
}

int CWaveBuffer::GetWaveFileInfo(const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate,
                                 int* blockAlign, int* bitsPerSample, void* unused, double* seconds,
                                 std::string* formatName, bool* broadcastWave) {
  // The WAV reader answers by opening the path itself; one that has this buffer's file open is
  // left alone and a temporary reader answers instead.
  if (m_pFileIO && !(m_pWavIO && m_pWavIO->IsOpen()))
    return m_pFileIO->GetInfo(path, dataBytes, channels, sampleRate, blockAlign, bitsPerSample, unused, seconds,
                              formatName, broadcastWave);
  CBW32WaveIO reader;
  return reader.GetInfo(path, dataBytes, channels, sampleRate, blockAlign, bitsPerSample, unused, seconds, formatName,
                        broadcastWave);
}

// ---------------------------------------------------------------- reading

int64_t CWaveBuffer::ReadRaw(void* destination, int64_t bytes) {
  // The edit list comes first, then WMA, then the file reader; Seek and GetDataSize choose in the
  // same order, so position, size and data belong to one source.
  if (bytes <= 0) return 0;
  if (m_bFastEdit && m_pCutList && m_pCutList->IsOpen()) return m_pCutList->Read(destination, bytes);
  if (m_bWmaMode) {
    auto* out = static_cast<uint8_t*>(destination);
    int64_t fromPushback = std::min<int64_t>(bytes, static_cast<int64_t>(m_WmaPushback.size()));
    if (fromPushback > 0) {
      std::memcpy(out, m_WmaPushback.data(), static_cast<size_t>(fromPushback));
      // Bytes handed back by ReadNextBlock are used up before the decoder is asked for more, which
      // keeps the stream in order.
      m_WmaPushback.erase(m_WmaPushback.begin(), m_WmaPushback.begin() + fromPushback);
    }
    // The decoder hands out at most one packet per call: a short answer is not the end.
    int64_t done = fromPushback;
    while (done < bytes) {
      const int64_t more = ReadWmaBytes(bytes - done, out + done);
      // An error after some bytes were delivered is reported as a short read; only a call that got
      // nothing returns -1.
      if (more < 0) return done > 0 ? done : -1;
      if (more == 0) break;
      done += more;
    }
    return done;
  }
  if (m_pFileIO) return m_pFileIO->Read(destination, bytes);
  return 0;
}

int32_t CWaveBuffer::AbortValue() const { return m_pRunContext ? m_pRunContext->abort.load() : g_Abort.load(); }

// Returns 0 with a block ready, 1 when the range or data has ended, or the abort value. The
// returned pointers lead into the buffer's own area, and their contents are overwritten by the
// next call.
int CWaveBuffer::ReadNextBlock(int32_t** readPtr, int32_t** endPtr) {
  platform::PumpMessages();
  if (!m_pDataStart) return 1;
  // The range of this run: the buffer's own context, or the main thread's process-wide one.
  const int64_t rangeStart = m_pRunContext ? m_pRunContext->start : g_ProcessStart;
  const int64_t rangeEnd = m_pRunContext ? m_pRunContext->end : g_ProcessEnd;
  // Being a reference, this advances either the context's position or the process-wide one, so the
  // code below needs no second choice.
  int64_t& pos = m_pRunContext ? m_pRunContext->pos : g_ProcessPos;
  ITransport* transport = Transport();
  if (pos >= rangeEnd) {
    // Only the main thread's preview wraps round while the transport plays.
    if (!m_pRunContext && m_bLoop && transport && transport->GetState() == kTransportPlaying) {
      if (Seek(rangeStart, 0) < 0) return 1;
      pos = rangeStart;
    } else {
      return 1;
    }
  }
  const int b = std::max(1, GetBytesPerSample());

  // History: the last samples of the block just used move in front of the data start.
  if (m_nHistoryLength > 0) {
    // With a history of 100, the 100 samples before the end pointer land just before the data
    // start. The length is cut to the room in front, and again if it would reach back past the
    // area's beginning.
    int64_t h = std::min<int64_t>(m_nHistoryLength, m_pDataStart - m_pAreaBase);
    int32_t* from = m_pEndPtr - h;
    if (from < m_pAreaBase) {
      h -= m_pAreaBase - from;
      from = m_pAreaBase;
    }
    // Source and target overlap when the last block was shorter than the history, hence memmove.
    // After an empty block the history is already in place and nothing moves.
    if (h > 0 && from != m_pDataStart - h)
      std::memmove(m_pDataStart - h, from, static_cast<size_t>(h) * sizeof(int32_t));
  }
  // The history must have been moved by now, as it was found from the old end pointer. The live
  // wait below also relies on starting from an empty block.
  m_pEndPtr = m_pDataStart;

  const bool liveInput = m_pRunContext ? m_pRunContext->liveInput : (transport && transport->GetLiveMode() != 0);
  if (liveInput && m_pRunContext && m_pRunContext->handOver) return ReadHandedOverBlock(readPtr, endPtr);
  if (liveInput && AbortValue() == 0) {
    // The capture thread fills the block through LoadRawData.
    const std::atomic<bool>* ended = m_pRunContext ? &m_pRunContext->endOfStream : nullptr;
    // The wait ends when the block is full, the run is aborted or a context's producer marks the
    // end. Between checks it pumps messages and sleeps 10 ms, so a Cancel can still come in.
    while (m_pEndPtr < m_pDataEnd && AbortValue() == 0 && !(ended && ended->load())) {
      m_bLiveWait = true;
      platform::PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(kLiveWaitMs));
    }
    m_bLiveWait = false;
    if (AbortValue() == 0) {
      if (m_pEndPtr == m_pDataStart) return 1;  // the stream ended on a block boundary
      m_nLastBlock = m_pEndPtr < m_pDataEnd ? 1 : 0;
      m_pReadPtr = m_pDataStart;
      if (readPtr) *readPtr = m_pReadPtr;
      if (endPtr) *endPtr = m_pEndPtr;
      // A full block counts as one block even when the capture delivered more into it.
      pos += (m_pEndPtr >= m_pDataEnd ? m_nBlockSize : m_pEndPtr - m_pDataStart) * b;
      return AbortValue();
    }
  }

  // The read covers block and look-ahead together. With a block of 4096, a look-ahead of 512 and
  // 16-bit mono it asks for 9216 bytes, the position advances by 8192 and the other 1024 are given
  // back below.
  const int64_t got = ReadBlock(m_nBlockSize + std::max(0, m_nLookAhead));
  if (got <= 0) return 1;
  const int64_t samplesRead = got / b;
  m_pReadPtr = m_pDataStart;
  const int64_t blockBytes = static_cast<int64_t>(m_nBlockSize) * b;
  // For the last block the end pointer is cut to the range: with 2-byte samples, position 8192 and
  // end 10000, 904 samples count. Setting the position to the end makes the next call stop or wrap
  // round.
  if (pos + blockBytes >= rangeEnd || samplesRead < m_nBlockSize) {
    // Last block of the range (or of a file shorter than its range): only what was read counts.
    int64_t samples = std::min<int64_t>((rangeEnd - pos) / b, samplesRead);
    m_pEndPtr = m_pDataStart + std::max<int64_t>(0, samples);
    pos = rangeEnd;
    m_nLastBlock = 1;
  } else {
    // Blocks start exactly a block apart, also when the file ended inside the look-ahead.
    pos += blockBytes;
    m_pEndPtr = m_pDataStart + m_nBlockSize;
    m_nLastBlock = 0;
  }
  const int64_t lookAheadRead = std::max<int64_t>(0, samplesRead - m_nBlockSize);
  if (lookAheadRead > 0 && m_nLastBlock == 0) {
    // The next block starts right after this one; the look-ahead stays for the filter to see.
    if (m_bWmaMode) {
      // The decoder is not sought back; instead the tail of the raw buffer is kept for the next
      // ReadRaw. It goes in front of bytes still waiting, because it comes before them in the
      // stream.
      const uint8_t* tail = m_Raw.data() + (got - lookAheadRead * b);
      m_WmaPushback.insert(m_WmaPushback.begin(), tail, tail + lookAheadRead * b);
    } else {
      Seek(-lookAheadRead * b, 1);
    }
  }
  if (readPtr) *readPtr = m_pReadPtr;
  if (endPtr) *endPtr = m_pEndPtr;
  return AbortValue();
}

// Fills one block from the producer's queue on behalf of ReadNextBlock, which has already moved
// the history and emptied the block. Returns 0 with a block, 1 when the stream ended with nothing
// left, or the abort value.
int CWaveBuffer::ReadHandedOverBlock(int32_t** readPtr, int32_t** endPtr) {
  CRunContext& context = *m_pRunContext;
  CLiveHandOver& handOver = *context.handOver;
  const int b = std::max(1, GetBytesPerSample());
  // The history was already moved in front of the data start; the block is filled from the
  // blocks the producer hands over, in the order it handed them.
  const int64_t room = std::min<int64_t>(m_nBlockSize, (context.end - context.pos) / b);
  int64_t filled = 0;
  bool ended = false;
  while (filled < room && AbortValue() == 0) {
    // Read before taking: a mark seen here was set after the producer's last hand-over, so what
    // Take then finds is all there will be.
    ended = context.endOfStream.load();
    // Take is offered only the space still free, so one block can be put together from several
    // hand-overs, and a large one can be spread over several blocks.
    filled += static_cast<int64_t>(handOver.Take(m_pDataStart + filled, static_cast<size_t>(room - filled)));
    if (filled == room || ended) break;
    m_bLiveWait = true;
    handOver.WaitForBlock(std::chrono::milliseconds(kLiveWaitMs));
    platform::PumpMessages();
  }
  m_bLiveWait = false;
  // A block cut off by an abort is dropped: neither the run position nor the read and end pointers
  // move.
  if (const int32_t abort = AbortValue()) return abort;
  if (filled == 0) return 1;
  m_pReadPtr = m_pDataStart;
  m_pEndPtr = m_pDataStart + filled;
  // No look-ahead can be had from a live source: the filters see silence there.
  const int64_t lookAhead = std::min<int64_t>(std::max(0, m_nLookAhead), m_pAreaEnd - m_pEndPtr);
  if (lookAhead > 0) std::fill(m_pEndPtr, m_pEndPtr + lookAhead, 0);
  context.pos += filled * b;
  // The end mark alone is not enough, since the producer may have queued more than fitted this
  // block. The block is the last only when the queue is empty too, or when the range is used up.
  m_nLastBlock = (ended && !handOver.HasBlock()) || context.pos >= context.end ? 1 : 0;
  if (readPtr) *readPtr = m_pReadPtr;
  if (endPtr) *endPtr = m_pEndPtr;
  return 0;
}

bool CWaveBuffer::ReadPreroll() {
  // Loads the sound just before the current position as history and, by reading forward again,
  // ends where it began. The result is true when no earlier sound was read, for instance at the
  // very start of the data.
  if (!m_pDataStart) return true;
  const int b = std::max(1, GetBytesPerSample());
  int64_t h = static_cast<int64_t>(m_nHistoryLength) * b;
  // Never reach back before the sample data (the header is not sound).
  if (m_bFastEdit && m_pCutList && m_pCutList->IsOpen()) {
    int64_t pos = m_pCutList->GetReadPosition();
    h = std::min(h, pos);
    m_pCutList->Seek(pos - h, 0);
  } else if (!m_bWmaMode && m_pFileIO) {
    int64_t pos = m_pFileIO->Tell();
    // The step back is limited to what lies before the position: a history of 2000 bytes at
    // position 500 reads 500 bytes, which is 250 samples at 16 bits.
    h = std::clamp<int64_t>(h, 0, std::max<int64_t>(0, pos));
    m_pFileIO->Seek(-h, 1);
  } else {
    h = 0;
  }
  // What cannot be read before the start is silence.
  std::fill(m_pAreaBase, m_pDataStart, 0);
  // The next ReadNextBlock keeps the samples just before the end pointer as history.
  const int64_t got = ReadBlock(static_cast<int32_t>(h / b));
  return got <= 0;
}

bool CWaveBuffer::SetPreroll(int32_t samples) {
  samples = std::max(samples, 0);
  // When there is already room in front of the data start, only the length changes and the
  // buffered samples stay. Otherwise a new area is made and its contents start as zeros.
  if (m_pDataStart && m_pDataStart - m_pAreaBase >= samples) {
    m_nHistoryLength = samples;
    return true;
  }
  // A history beyond what any filter looks back is refused like memory that cannot be had, rather
  // than silently given shorter than asked.
  const size_t slots = 2 * (static_cast<size_t>(m_nBlockSize) + static_cast<size_t>(samples)) + 16;
  // The size limit is tested first, so an oversized request never reaches the allocator. For a
  // block of 4096 and 1000 samples of history the area has 10208 slots with the data starting at
  // slot 1004.
  if (samples > kMaxSamples || !AllocateArea(slots, static_cast<size_t>(samples) + 4, slots * 4)) {
    // No area now: every read and write checks for one and fails without touching memory.
    FreeArea();
    m_nHistoryLength = 0;
    m_nHistoryCapacity = 0;
    platform::MessageBox("Out Of Memory in WaveBuffer Allocation");
    return false;
  }
  m_nHistoryLength = samples;
  m_nHistoryCapacity = samples;
  return true;
}

// Makes the same move of history as ReadNextBlock but reads nothing, leaving an empty block behind
// preserved history. The run position and the last-block mark are not touched, and other open
// modes are ignored.
void CWaveBuffer::ResetKeepHistory() {
  if (m_nOpenMode != WAVEBUF_READ || !m_pDataStart) return;
  int64_t h = std::min<int64_t>(m_nHistoryLength, m_pDataStart - m_pAreaBase);
  int32_t* from = m_pEndPtr - h;
  if (from < m_pAreaBase) {
    h -= m_pAreaBase - from;
    from = m_pAreaBase;
  }
  if (h > 0 && from != m_pDataStart - h) std::memmove(m_pDataStart - h, from, static_cast<size_t>(h) * sizeof(int32_t));
  m_pReadPtr = m_pEndPtr = m_pDataStart;
}

// Takes a count of samples but returns bytes, or -1 on failure. A request larger than the raw
// buffer or the area is shortened, so callers must go by the result.
int64_t CWaveBuffer::ReadBlock(int32_t samples) {
  if (!m_pDataStart || samples < 0) return -1;
  const int b = std::max(1, RawBytesPerSample(m_Format));
  int64_t bytes = std::min<int64_t>(static_cast<int64_t>(samples) * b, static_cast<int64_t>(m_Raw.size()));
  // Never read more than the area can take: the file position must match what was converted.
  const int64_t room = (m_pAreaEnd - m_pDataStart) - static_cast<int64_t>(kSpareSlots);
  bytes = std::min<int64_t>(bytes, std::max<int64_t>(0, room) * b);
  // Only whole samples are read, so the next read does not start in the middle of one.
  bytes -= bytes % b;
  int64_t got = ReadRaw(m_Raw.data(), bytes);
  if (got < 0) return -1;
  LoadRawData(0, got, m_Raw.data());
  return got;
}

// Converts raw bytes into the area from a sample index counted from the data start, and returns
// the bytes it had room for. The end pointer is set behind these samples, even when that is lower
// than before.
int64_t CWaveBuffer::LoadRawData(int32_t index, int64_t byteCount, const uint8_t* raw) {
  if (!m_pDataStart || index < 0 || byteCount < 0 || (byteCount > 0 && !raw)) return 0;
  const int b = std::max(1, RawBytesPerSample(m_Format));
  const int64_t room = (m_pAreaEnd - m_pDataStart) - static_cast<int64_t>(kSpareSlots) - index;
  int64_t samples = std::clamp<int64_t>(byteCount / b, 0, std::max<int64_t>(0, room));
  int32_t* out = m_pDataStart + index;
  if (Converts(m_Format)) ConvertSamples(m_Format, raw, out, samples);
  m_pReadPtr = m_pDataStart;
  // The end pointer moves only after the conversion, since the live wait in ReadNextBlock takes it
  // as the measure of how full the block is.
  m_pEndPtr = m_pDataStart + index + samples;
  return samples * b;
}

int64_t CWaveBuffer::ReadSamples(int32_t* destination, int32_t samples) {
  if (!destination || samples <= 0) return 0;
  const int b = std::max(1, RawBytesPerSample(m_Format));
  std::vector<uint8_t> raw;
  try {
    raw.resize(static_cast<size_t>(samples) * b);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  int64_t got = ReadRaw(raw.data(), static_cast<int64_t>(raw.size()));
  if (got <= 0) return got;
  const int64_t n = got / b;
  if (Converts(m_Format)) ConvertSamples(m_Format, raw.data(), destination, n);
  // A short read is padded with silence and reported at the full requested length, so only a
  // result of 0 or -1 tells the caller that nothing was read.
  std::fill(destination + n, destination + samples, 0);
  return static_cast<int64_t>(samples) * b;
}

// Puts unconverted file bytes straight into the sample area and leaves the end pointer alone. The
// returned byte count is the only measure of how much is there.
int64_t CWaveBuffer::ReadRawBlock() {
  if (!m_pDataStart) return 0;
  const int b = std::max(1, RawBytesPerSample(m_Format));
  int64_t bytes = std::min<int64_t>(static_cast<int64_t>(m_nBlockSize) * b,
                                    (m_pAreaEnd - m_pDataStart) * static_cast<int64_t>(sizeof(int32_t)));
  int64_t got = ReadRaw(m_pDataStart, bytes);
  m_pReadPtr = m_pDataStart;
  return got;
}

int64_t CWaveBuffer::ReadBytes(int64_t count, void* destination) {
  if (!destination || count <= 0) return 0;
  if (!(m_bFastEdit && m_pCutList) && !m_bWmaMode && !m_pFileIO) return 0;
  return ReadRaw(destination, count);
}

int64_t CWaveBuffer::Seek(int64_t offset, int origin) {
  if (m_bFastEdit && m_pCutList && m_pCutList->IsOpen()) return m_pCutList->Seek(offset, origin);
  if (m_bWmaMode) {
    // Look-ahead bytes belong to the old position.
    m_WmaPushback.clear();
    return m_pWmaReader ? m_pWmaReader->Seek(offset, origin) : -1;
  }
  if (m_pFileIO) return m_pFileIO->Seek(offset, origin);
  return -1;
}

void CWaveBuffer::GetRawPeaks(const uint8_t* raw, int64_t bytes, int32_t* leftPeak, int32_t* rightPeak) const {
  int32_t peaks[2] = {0, 0};
  const int channels = std::clamp<int>(m_Format.nChannels, 1, 2);
  const int b = std::max(1, RawBytesPerSample(m_Format));
  if (raw && bytes > 0 && Converts(m_Format)) {
    const bool isFloat = m_Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    const int64_t n = bytes / b;
    for (int64_t i = 0; i < n; ++i) {
      int64_t v = RawToInternal(raw + i * b, b, isFloat);
      // The magnitude is taken in 64 bits because the lowest int32, which a large negative float
      // can produce, has no positive int32 counterpart; it is held at 2147483647.
      int32_t a = static_cast<int32_t>(std::min<int64_t>(v < 0 ? -v : v, std::numeric_limits<int32_t>::max()));
      int c = static_cast<int>(i % channels);
      peaks[c] = std::max(peaks[c], a);
    }
  }
  if (leftPeak) *leftPeak = peaks[0];
  if (rightPeak) *rightPeak = channels == 2 ? peaks[1] : 0;
}

void CWaveBuffer::ReverseFrames(uint8_t* raw, int64_t bytes) const {
  const int align = m_Format.nBlockAlign;
  if (!raw || bytes <= 0) return;
  // Every frame size of a supported format: 1..4 bytes per sample, one or two channels (24-bit mono is 3).
  if (align < 1 || align > 8) return;
  int64_t frames = bytes / align;
  uint8_t tmp[8];
  // Whole frames are exchanged from both ends, so left and right keep their places within each
  // frame. Bytes after the last whole frame stay where they are.
  for (int64_t i = 0, j = frames - 1; i < j; ++i, --j) {
    std::memcpy(tmp, raw + i * align, align);
    std::memcpy(raw + i * align, raw + j * align, align);
    std::memcpy(raw + j * align, tmp, align);
  }
}

// ---------------------------------------------------------------- format and file

void CWaveBuffer::GetFormat(WAVEFORMATEX* format) const {
  if (!format) return;
  // The Windows Media reader fills the buffer's own format; a wave-file object kept from an
  // earlier file still holds that file's.
  if (m_pFileIO && !m_bWmaMode)
    m_pFileIO->GetFormat(format);
  else
    *format = m_Format;
}

void CWaveBuffer::SetFormat(const WAVEFORMATEX& format) {
  m_Format = format;
  // The size field is overwritten whatever the caller passed, and the writer receives this
  // adjusted copy. The clip limits are for the internal 24-bit scale and so do not depend on the
  // file's word length.
  m_Format.cbSize = 18;
  if (m_pFileIO) m_pFileIO->SetFormat(m_Format);
  m_nClipMax = 8388607;
  m_nClipMin = -8388608;
}

uint32_t CWaveBuffer::GetDataSize() {
  if (m_bFastEdit && m_pCutList && m_pCutList->IsOpen()) return m_pCutList->GetTotalBytes();
  if (m_bWmaMode) return m_dwWmaTotalBytes;
  if (m_pFileIO) return m_pFileIO->GetDataSize();
  return 0;
}

uint32_t CWaveBuffer::GetDataOffset() { return m_pFileIO ? m_pFileIO->GetDataOffset() : 0; }
bool CWaveBuffer::IsOpen() { return m_pFileIO && m_pFileIO->IsOpen(); }
bool CWaveBuffer::IsBroadcastWave() { return m_pFileIO && m_pFileIO->GetFileType() == WAVE_FILETYPE_BWF; }

void CWaveBuffer::AddCodingHistory(const std::string& text) {
  if (!IsBroadcastWave() || !m_pWavIO) return;
  m_pWavIO->GetBext().AddCodingHistory("PCM", GetSampleRate(), m_Format.wBitsPerSample, GetChannels(), text);
}

bool CWaveBuffer::SetBextChunk(const BextChunk& chunk) {
  if (!m_pFileIO) return false;
  if (m_pWavIO) m_pWavIO->GetBext() = chunk;
  return true;
}

BextChunk* CWaveBuffer::GetBext() { return m_pWavIO ? &m_pWavIO->GetBext() : nullptr; }

std::string CWaveBuffer::GetPeakFileName() const { return GetPeakFileNameFor(m_strPath); }

// Both positions are rounded down to a frame: with 4-byte frames 1003 becomes 1000. A block align
// of 0 counts as 1, which avoids a division by zero.
void CWaveBuffer::AlignToFrame(int64_t* start, int64_t* end) const {
  const int64_t align = std::max<int64_t>(1, m_Format.nBlockAlign);
  if (start) *start = *start / align * align;
  if (end) *end = *end / align * align;
}

// ---------------------------------------------------------------- FastEdit

int CWaveBuffer::OpenCutList(bool readOnly) {
  // The file reader must be set up before this call, as the edit list is given its format and data
  // size. The result is 1 without a reader, -1 when the list cannot be made or opened, and 0 on
  // success.
  if (!m_pFileIO) return 1;
  if (!EnsureCutList()) return -1;
  WAVEFORMATEX f;
  m_pFileIO->GetFormat(&f);
  return m_pCutList->Open(m_strPath, f, m_pFileIO->GetDataSize(), readOnly) == 0 ? 0 : -1;
}

bool CWaveBuffer::CloseCutList(bool keepSession) {
  if (!m_bFastEdit || !m_pCutList) return false;
  m_pCutList->CloseSegmentFiles();
  // The session is discarded only when neither the caller nor the edit list wants to keep it. The
  // segment files are closed before that, and once the list is marked closed, reads go to the file
  // again.
  if (!keepSession && !m_pCutList->KeepsSession()) m_pCutList->DiscardSession();
  m_pCutList->ClearSegments();
  m_pCutList->ClearEdits();
  m_pCutList->ClearPaths();
  m_pCutList->SetClosed();
  return true;
}

bool CWaveBuffer::DeleteRange(int64_t start, int64_t end) {
  if (start > end) return false;
  AlignToFrame(&start, &end);
  // In FastEdit mode the cut is only recorded and the wave file stays as it is; the rest of this
  // method changes the file itself.
  if (m_bFastEdit) return m_pCutList && m_pCutList->AddCut(start, end) == 0;

  int rc = Open(m_strPath, false);
  if (rc != 0) {
    if (WaveUtilsShowWaveError()) WaveUtilsShowWaveError()(m_strPath, rc);
    return false;
  }
  const int64_t size = GetDataSize();
  // The open served only to learn the size and pick the reader. It is closed again because CutData
  // works on the file by its path.
  Close();
  if (size < end) {
    platform::MessageBox("Cut size does not match file size", {}, platform::MB_ICONEXCLAMATION);
    return false;
  }
  // The reader was chosen by Open, so this turns away files in formats that are not read as a
  // wave.
  if (!m_pWavIO) {
    platform::AfxMessageBox(IDS_WAVE_CANNOT_READ);
    return false;
  }
  // The shortened file replaces the old one whole (the chunks after the data come along), so a
  // crash or a full disk never leaves a file half shifted.
  if (m_pWavIO->CutData(m_strPath, start, end) != 0) {
    platform::MessageBox("ERROR: Cannot write the shortened file. The original file is unchanged.", {},
                         platform::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

bool CWaveBuffer::InsertFile(int64_t position, const std::string& file) {
  // The two routes report success differently: the edit list answers 0 for success, while the
  // installed insert function answers nonzero.
  if (m_bFastEdit) return m_pCutList && m_pCutList->AddPasteInsert(file, position) == 0;
  return WaveUtilsInsertFile() && WaveUtilsInsertFile()(position, m_strPath, file) != 0;
}

bool CWaveBuffer::QueuePasteOver(const std::string& file, int64_t start, int64_t end) {
  if (!m_bFastEdit) return false;
  // True means the edit could not be queued; false means it was queued or, from the line above,
  // that FastEdit is off. QueueInterpolate and QueueFilterEdit answer in the same way, the reverse
  // of DeleteRange and InsertFile.
  return !m_pCutList || m_pCutList->AddPasteOver(file, start, end) == -1;
}

bool CWaveBuffer::QueueInterpolate(const std::string& file, const std::string& label, int64_t start, int64_t end,
                                   int64_t fileOffset) {
  if (!m_bFastEdit) return false;
  return !m_pCutList || m_pCutList->AddInterpolate(file, start, end, label, kInterpolateIconKey, fileOffset) == -1;
}

bool CWaveBuffer::QueueFilterEdit(int64_t start, const std::string& processedFile, int64_t end,
                                  const std::string& label, int64_t fileOffset) {
  if (!m_bFastEdit) return false;
  if (!m_pCutList) return true;
  uint32_t dataBytes = 0;
  int channels = 0, rate = 0;
  CWaveIO::GetFileInfo(processedFile, &dataBytes, &channels, &rate, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The processed sound may differ in length from the range it replaces. With start 1000, 6000
  // data bytes and an offset of 500, 5500 bytes count and the new end is 6500, whatever the old
  // end was.
  const int64_t processed = std::max<int64_t>(0, static_cast<int64_t>(dataBytes) - fileOffset);
  return m_pCutList->AddFilter(processedFile, start, end, start + processed, label, nullptr, fileOffset) == -1;
}

bool CWaveBuffer::SaveEdits(const std::string& path) {
  if (!m_pCutList) return false;
  return m_pCutList->SaveEditedFile(IsBroadcastWave() ? GetBext() : nullptr, path);
}

// ---------------------------------------------------------------- markers and peaks

bool CWaveBuffer::WriteMarkers(const MarkerSlot* markers, int count) {
  if (m_bFastEdit) return m_pCutList && m_pCutList->SetMarkers(markers, count);
  CPeakFile peaks;
  return peaks.WritePeakHeader(m_strPath, markers, count);
}

void CWaveBuffer::ReadMarkers(MarkerSlot* markers, int* count) {
  if (m_bFastEdit) {
    if (m_pCutList) m_pCutList->GetMarkers(markers, count);
    return;
  }
  CPeakFile peaks;
  peaks.ReadPeakHeader(count, m_strPath, markers);
}

void CWaveBuffer::ScaleMarkerPositions(int count, MarkerSlot* markers, uint32_t newAvgBytesPerSec) const {
  // Positions are rescaled so that each marker keeps its time: 88200 at 176400 bytes per second
  // becomes 44100 at 88200. The buffer's present format supplies the old rate, so this must run
  // before SetFormat installs the new one.
  if (!markers || m_Format.nAvgBytesPerSec == 0) return;
  count = std::clamp(count, 0, kMaxMarkers);
  for (int i = 0; i < count; ++i)
    markers[i].position = static_cast<uint32_t>(static_cast<uint64_t>(markers[i].position) * newAvgBytesPerSec /
                                                m_Format.nAvgBytesPerSec);
}

int32_t CWaveBuffer::GetPeakLevel(int64_t start, int64_t end, int32_t* rightLevel) {
  if (m_bFastEdit) {
    if (!m_pCutList) return 0;
    return m_pCutList->GetPeakMax(start, end, rightLevel);
  }
  std::vector<int16_t> values(kPeakLevelValues);
  int count = kPeakLevelValues;
  CPeakFile peaks;
  int32_t left = 0, right = 0;
  if (peaks.ReadPeakRange(values.data(), &count, *this, &start, &end, nullptr, nullptr)) {
    const bool stereo = GetChannels() == 2;
    for (int i = 0; i < count; ++i) {
      // Widening before taking the magnitude lets -32768 become 32768. In stereo, even entries
      // belong to the left channel and odd ones to the right.
      int32_t a = std::abs(static_cast<int32_t>(values[i]));
      if (stereo && (i & 1))
        right = std::max(right, a);
      else
        left = std::max(left, a);
    }
  }
  // Peak values are 16-bit, so multiplying by 256 brings them to the scale of the samples. For a
  // file that is not stereo the right level is 0.
  if (rightLevel) *rightLevel = right * 256;
  return left * 256;
}

// ---------------------------------------------------------------- Windows Media

int CWaveBuffer::OpenWmaReader(const std::string& path) {
  CloseWmaReader();
  if (!CodecFactory().makeWma) return WAVERR_BADFORMAT;
  m_pWmaReader = CodecFactory().makeWma();
  if (!m_pWmaReader) return WAVERR_BADFORMAT;
  WAVEFORMATEX f = m_Format;
  uint32_t total = 0;
  int rc = m_pWmaReader->Open(path, &f, &total);
  if (rc != 0) {
    m_pWmaReader.reset();
    return rc;
  }
  // Format, size and mode are taken over only after the reader has opened the file, so a failed
  // open leaves the buffer's format alone and WMA mode off.
  m_Format = f;
  m_dwWmaTotalBytes = total;
  m_bWmaMode = true;
  return WAVERR_OK;
}

int64_t CWaveBuffer::ReadWmaBytes(int64_t count, void* destination) {
  if (!m_pWmaReader) return 0;
  return m_pWmaReader->Read(destination, count);
}

// Can be called with no reader present. Clearing the mode flag sends later reads back to the file
// reader, and dropping the pushback keeps old look-ahead bytes out of the next file.
int CWaveBuffer::CloseWmaReader() {
  if (m_pWmaReader) m_pWmaReader->Close();
  m_pWmaReader.reset();
  m_bWmaMode = false;
  m_dwWmaTotalBytes = 0;
  m_WmaPushback.clear();
  return 0;
}
