#include "wave/BW32WaveIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>

#include "platform/MessageBox.h"
#include "wave/GlobalHelpers.h"

using namespace wave;

namespace {
constexpr uint32_t kFmtBaseSize = 16;
constexpr uint32_t kFmtExtensibleSize = 40;
constexpr uint32_t kFmtReadLimit = 64;  // the fields this reader uses lie in the first 40 bytes
constexpr uint32_t kMpegFormatSize = 40;
constexpr uint32_t kMextSize = 12;
constexpr size_t kMaxWriteBuffer = 65536;  // fewer, larger writes: a plain copy is bound by them
constexpr int64_t kMaxKeptTrail = 16 << 20;
constexpr size_t kCopyBlock = 65536;
// KSDATAFORMAT_SUBTYPE_* share these 14 bytes after their 16-bit format tag.
const uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool IsPcmOrFloat(uint16_t tag) {
  return tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT || tag == WAVE_FORMAT_EXTENSIBLE;
}

// The chunk body lies wholly inside the file.
bool BodyInFile(const RiffFile& f, const MMCKINFO& ck) {
  int64_t size = f.FileSize();
  return size >= 0 && static_cast<int64_t>(ck.dwDataOffset) + ck.cksize <= size;
}

// Reads a whole chunk body of at most `limit` bytes; false when larger or short.
bool ReadBody(RiffFile& f, const MMCKINFO& ck, std::vector<uint8_t>& out, uint32_t limit) {
  if (ck.cksize > limit || !BodyInFile(f, ck)) return false;
  out.assign(ck.cksize, 0);
  return ck.cksize == 0 || f.Read(out.data(), ck.cksize) == ck.cksize;
}

void PutFmtBase(uint8_t* raw, uint16_t tag, const WAVEFORMATEX& f) {
  PutLe16(raw, tag);
  PutLe16(raw + 2, f.nChannels);
  PutLe32(raw + 4, f.nSamplesPerSec);
  PutLe32(raw + 8, f.nAvgBytesPerSec);
  PutLe16(raw + 12, f.nBlockAlign);
  PutLe16(raw + 14, f.wBitsPerSample);
}

// The extension of a 40-byte extensible body: cbSize 22, valid bits, the channel mask of a mono
// (front centre) or stereo (front left and right) file and the sub-format of tag `subTag`.
void PutFmtExtension(uint8_t* raw, uint16_t subTag, const WAVEFORMATEX& f) {
  PutLe16(raw + 16, 22);
  PutLe16(raw + 18, f.wBitsPerSample);
  PutLe32(raw + 20, f.nChannels == 1 ? 0x4u : 0x3u);
  PutLe16(raw + 24, subTag);
  std::memcpy(raw + 26, kSubFormatTail, sizeof kSubFormatTail);
}

// The "fmt " body a new file gets: 16 bytes for plain PCM and float, all 40 for an extensible
// format (whose samples the reader has found to be integer PCM). Never a 16-byte body with the
// extensible tag: no reader can decode that. Returns the body's size.
uint32_t EncodeFmt(const WAVEFORMATEX& f, uint8_t (&raw)[kFmtExtensibleSize]) {
  std::memset(raw, 0, sizeof raw);
  if (f.wFormatTag != WAVE_FORMAT_EXTENSIBLE) {
    PutFmtBase(raw, f.wFormatTag, f);
    return kFmtBaseSize;
  }
  PutFmtBase(raw, WAVE_FORMAT_EXTENSIBLE, f);
  PutFmtExtension(raw, WAVE_FORMAT_PCM, f);
  return kFmtExtensibleSize;
}

// Makes a rename in the folder of `path` durable.
void SyncFolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Sizes a crash left unwritten (0) or too large for the file mean the data runs to the end of the
// file; only whole frames count.
uint32_t WholeFrames(int64_t bytes, uint16_t blockAlign) {
  const int64_t align = std::max<int64_t>(1, blockAlign);
  return static_cast<uint32_t>(std::clamp<int64_t>(bytes / align * align, 0, 0xFFFFFFFFll));
}
}  // namespace

void DecodeFmtBase(const uint8_t* raw, WAVEFORMATEX* format) {
  format->wFormatTag = GetLe16(raw);
  format->nChannels = GetLe16(raw + 2);
  format->nSamplesPerSec = GetLe32(raw + 4);
  format->nAvgBytesPerSec = GetLe32(raw + 8);
  format->nBlockAlign = GetLe16(raw + 12);
  format->wBitsPerSample = GetLe16(raw + 14);
}

CBW32WaveIO::~CBW32WaveIO() { Close(); }

uint16_t CBW32WaveIO::ExtensibleSubFormat(const uint8_t* fmtBody, uint32_t bodySize) {
  if (!fmtBody || bodySize < kFmtExtensibleSize || GetLe16(fmtBody + 16) < 22 ||
      std::memcmp(fmtBody + 26, kSubFormatTail, sizeof kSubFormatTail) != 0)
    return 0;
  return GetLe16(fmtBody + 24);
}

void CBW32WaveIO::ResetFileState() {
  // A reused object must not carry one file's Broadcast Wave identity into the next.
  m_bBroadcastWave = false;
  m_bBextUnloaded = false;
  m_Bext.Free();
  m_Link.clear();
  m_Axml.clear();
  std::memset(m_Mext, 0, sizeof m_Mext);
  std::memset(m_MpegFormat, 0, sizeof m_MpegFormat);
  m_RiffChunk = {};
  m_SubChunk = {};
  m_WriteInfo = {};
  m_TrailStart = m_TrailEnd = m_TrailRiffEnd = 0;
  m_TrailCopy.clear();
  m_bTrailCopied = false;
  m_bWrote = false;
  m_bGuard = false;
  m_GuardTail.clear();
}

int CBW32WaveIO::Fail(int code) {
  m_File.Close();
  m_WriteInfo = {};
  return code;
}

int CBW32WaveIO::Open(const std::string& path, bool readOnly) {
  Close();
  ResetFileState();
  if (!m_File.Open(path, readOnly ? RiffFile::Mode::Read : RiffFile::Mode::ReadWrite)) return WAVERR_CANNOTOPEN;

  if (m_File.Descend(m_RiffChunk, nullptr, 0) != 0 || m_RiffChunk.ckid != FOURCC_RIFF ||
      m_RiffChunk.fccType != FOURCC_WAVE)
    return Fail(WAVERR_BADFORMAT);
  const int64_t afterForm = m_File.Tell();
  // A writer killed before its first size update leaves a RIFF size of 0 (or a streaming writer's
  // placeholder past the end): the chunks then run to the end of the file.
  const int64_t fileSize = m_File.FileSize();
  const int64_t claimedRiffEnd = static_cast<int64_t>(m_RiffChunk.dwDataOffset) + m_RiffChunk.cksize;
  const bool riffSizeUnwritten = m_RiffChunk.cksize < 4 || claimedRiffEnd > fileSize;
  if (m_RiffChunk.cksize < 4)
    m_RiffChunk.cksize = static_cast<uint32_t>(std::clamp<int64_t>(fileSize - 8, 4, 0xFFFFFFFFll));

  MMCKINFO ck;
  ck.ckid = FOURCC_BEXT;
  if (m_File.Descend(ck, &m_RiffChunk, MMIO_FINDCHUNK) == 0) {
    if (ck.cksize < kMaxLoadedChunk) {
      std::vector<uint8_t> body;
      if (!ReadBody(m_File, ck, body, kMaxLoadedChunk)) return Fail(WAVERR_BADFORMAT);
      if (!body.empty()) m_Bext.SetRaw(static_cast<uint32_t>(body.size()), body.data());
    } else {
      m_bBextUnloaded = true;
    }
    m_bBroadcastWave = true;
  }
  m_File.Seek(afterForm, 0);

  MMCKINFO fmt;
  fmt.ckid = FOURCC_FMT;
  if (m_File.Descend(fmt, &m_RiffChunk, MMIO_FINDCHUNK) != 0 || fmt.cksize < kFmtBaseSize || !BodyInFile(m_File, fmt))
    return Fail(WAVERR_BADFORMAT);
  uint8_t raw[kFmtReadLimit] = {};
  const uint32_t fmtBytes = std::min(fmt.cksize, kFmtReadLimit);
  if (m_File.Read(raw, fmtBytes) != fmtBytes) return Fail(WAVERR_BADFORMAT);
  const int64_t afterFmt = static_cast<int64_t>(fmt.dwDataOffset) + fmt.cksize + (fmt.cksize & 1);
  m_File.Seek(afterFmt, 0);

  WAVEFORMATEX f;
  DecodeFmtBase(raw, &f);
  f.cbSize = 18;

  if (IsPcmOrFloat(f.wFormatTag)) {
    if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
      // The sub-format decides integer or float; anything else is not ours to decode.
      const uint16_t sub = ExtensibleSubFormat(raw, fmtBytes);
      if (sub == WAVE_FORMAT_IEEE_FLOAT)
        f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
      else if (sub != WAVE_FORMAT_PCM)
        return Fail(WAVERR_BADFORMAT);
    }
    if (f.wBitsPerSample < 8 || f.wBitsPerSample > 32) return Fail(WAVERR_BADFORMAT);
    if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && f.wBitsPerSample != 32) return Fail(WAVERR_BADFORMAT);
    // Frames are whole samples of every channel; anything else would misalign every position.
    if (f.nBlockAlign != f.nChannels * ((f.wBitsPerSample + 7) / 8)) return Fail(WAVERR_BADFORMAT);
    // The byte rate follows the block align (a 20-bit sample takes three bytes).
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  } else if (f.wFormatTag == WAVE_FORMAT_MPEG) {
    if (fmt.cksize < kMpegFormatSize) return Fail(WAVERR_BADFORMAT);
    std::memcpy(m_MpegFormat, raw, kMpegFormatSize);
    f.wBitsPerSample = 16;
    if (f.nBlockAlign == 0) return Fail(WAVERR_BADFORMAT);
    MMCKINFO mext;
    mext.ckid = FOURCC_MEXT;
    if (m_File.Descend(mext, &m_RiffChunk, MMIO_FINDCHUNK) == 0) {
      if (mext.cksize != kMextSize || m_File.Read(m_Mext, kMextSize) != kMextSize) return Fail(WAVERR_BADFORMAT);
    }
  } else {
    return Fail(WAVERR_BADFORMAT);
  }
  if (f.nChannels < 1 || f.nChannels > 2 || !IsFileSampleRate(f.nSamplesPerSec)) return Fail(WAVERR_BADFORMAT);
  m_Format = f;

  // "link" and "axml" are carried, not interpreted; both are searched after "fmt ".
  MMCKINFO link;
  link.ckid = FOURCC_LINK;
  m_File.Seek(afterFmt, 0);
  if (m_File.Descend(link, &m_RiffChunk, MMIO_FINDCHUNK) == 0) {
    if (!ReadBody(m_File, link, m_Link, kMaxLoadedChunk)) m_Link.clear();
    m_File.Ascend(link);
  } else {
    m_File.Seek(afterFmt, 0);
  }
  MMCKINFO axml;
  axml.ckid = FOURCC_AXML;
  if (m_File.Descend(axml, &m_RiffChunk, MMIO_FINDCHUNK) == 0) {
    if (!ReadBody(m_File, axml, m_Axml, kMaxLoadedChunk)) m_Axml.clear();
  }

  m_File.Seek(afterFmt, 0);
  m_SubChunk.ckid = FOURCC_DATA;
  if (m_File.Descend(m_SubChunk, &m_RiffChunk, MMIO_FINDCHUNK) != 0) return Fail(WAVERR_BADFORMAT);
  // A recording cut short claims more data than the file holds, or a data size of 0 under a RIFF
  // size that was never written either: the samples it holds are read, to their last whole frame.
  // An empty data chunk inside a RIFF size that covers it is taken as it stands.
  const int64_t available = std::max<int64_t>(0, fileSize - m_SubChunk.dwDataOffset);
  const uint16_t frame = IsPcmOrFloat(m_Format.wFormatTag) ? m_Format.nBlockAlign : 1;
  m_nHeaderDataBytes = 0;
  if (m_SubChunk.cksize > available && m_SubChunk.cksize != 0xFFFFFFFFu) m_nHeaderDataBytes = m_SubChunk.cksize;
  if (m_SubChunk.cksize > available || (m_SubChunk.cksize == 0 && riffSizeUnwritten))
    m_SubChunk.cksize = WholeFrames(available, frame);
  NoteTrailingChunks();
  m_File.Seek(m_SubChunk.dwDataOffset, 0);
  return WAVERR_OK;
}

void CBW32WaveIO::NoteTrailingChunks() {
  const int64_t fileSize = m_File.FileSize();
  const int64_t dataEnd = static_cast<int64_t>(m_SubChunk.dwDataOffset) + m_SubChunk.cksize + (m_SubChunk.cksize & 1);
  const int64_t riffEnd = static_cast<int64_t>(m_RiffChunk.dwDataOffset) + m_RiffChunk.cksize;
  m_TrailStart = std::min(dataEnd, fileSize);
  m_TrailEnd = std::max(m_TrailStart, fileSize);
  m_TrailRiffEnd = std::clamp(riffEnd, m_TrailStart, m_TrailEnd);
}

void CBW32WaveIO::KeepSizesCurrent() {
  const int64_t pos = m_File.Tell();
  if (pos < m_nNextSizeUpdate || m_TrailEnd > m_TrailStart) return;
  const int64_t dataStart = m_SubChunk.dwDataOffset;
  if (pos <= dataStart + m_SubChunk.cksize) return;  // still inside the data the header already counts
  m_nNextSizeUpdate = pos + std::max<int64_t>(m_Format.nAvgBytesPerSec, 1);
  // Write buffers end anywhere in a frame: the sizes count whole frames.
  const uint32_t dataBytes = WholeFrames(pos - dataStart, m_Format.nBlockAlign);
  uint8_t le[4];
  PutLe32(le, dataBytes);
  m_File.WriteAt(dataStart - 4, le, 4);
  PutLe32(le, static_cast<uint32_t>(dataStart + dataBytes - m_RiffChunk.dwDataOffset));
  m_File.WriteAt(static_cast<int64_t>(m_RiffChunk.dwDataOffset) - 4, le, 4);
}

int CBW32WaveIO::Create(const std::string& path, WAVEFORMATEX* format, int createMode) {
  if (!format) return WAVERR_CANNOTWRITE;
  Close();
  m_bWrote = false;
  const int mode = createMode & ~4;
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  // An empty file (a reserved working name) has nothing to keep: it is written as a new file.
  const bool hasContent = exists && std::filesystem::file_size(path, ec) > 0 && !ec;

  if (hasContent && mode != 1) {
    BextChunk keptBext = m_Bext;
    const bool keptBwf = m_bBroadcastWave;
    int channels = 0, rate = 0;
    int rc = GetInfo(path, nullptr, &channels, &rate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    m_Bext = keptBext;
    m_bBroadcastWave = keptBwf;
    if (rc != 0 || channels != format->nChannels || rate != static_cast<int>(format->nSamplesPerSec))
      return WAVERR_BADFORMAT;
    m_RiffChunk = {};
    m_SubChunk = {};
    if (!m_File.Open(path, RiffFile::Mode::ReadWrite)) return WAVERR_CANNOTWRITE;
    if (m_File.Descend(m_RiffChunk, nullptr, 0) != 0 || m_RiffChunk.ckid != FOURCC_RIFF)
      return Fail(WAVERR_CANNOTWRITE);
    MMCKINFO fmt;
    fmt.ckid = FOURCC_FMT;
    if (m_File.Descend(fmt, &m_RiffChunk, MMIO_FINDCHUNK) != 0 || fmt.cksize < kFmtBaseSize)
      return Fail(WAVERR_BADFORMAT);
    uint8_t raw[kFmtBaseSize];
    if (m_File.Read(raw, kFmtBaseSize) != kFmtBaseSize) return Fail(WAVERR_CANNOTWRITE);
    DecodeFmtBase(raw, format);
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
      // GetInfo accepted it, so its sub-format is integer or float; samples are written as such.
      WAVEFORMATEX opened;
      CBW32WaveIO probe;
      if (probe.Open(path, true) == 0) {
        probe.GetFormat(&opened);
        format->wFormatTag = opened.wFormatTag;
      }
    }
    if (m_File.Ascend(fmt) != 0) return Fail(WAVERR_CANNOTWRITE);
    m_SubChunk.ckid = FOURCC_DATA;
    if (m_File.Descend(m_SubChunk, &m_RiffChunk, MMIO_FINDCHUNK) != 0) return Fail(WAVERR_BADFORMAT);
    const int64_t available = std::max<int64_t>(0, m_File.FileSize() - m_SubChunk.dwDataOffset);
    if (m_SubChunk.cksize > available) m_SubChunk.cksize = static_cast<uint32_t>(available);
    NoteTrailingChunks();
    // Writing may run past the old data: keep a copy of what follows it.
    if (m_TrailEnd > m_TrailStart) {
      if (m_TrailEnd - m_TrailStart > kMaxKeptTrail) return Fail(WAVERR_BADFORMAT);
      m_TrailCopy.resize(static_cast<size_t>(m_TrailEnd - m_TrailStart));
      m_File.Seek(m_TrailStart, 0);
      if (m_File.Read(m_TrailCopy.data(), static_cast<int64_t>(m_TrailCopy.size())) !=
          static_cast<int64_t>(m_TrailCopy.size()))
        return Fail(WAVERR_CANNOTWRITE);
      m_bTrailCopied = true;
    }
    if (mode == 0) {
      if (m_File.Seek(static_cast<int64_t>(m_SubChunk.dwDataOffset) + m_SubChunk.cksize, 0) < 0)
        return Fail(WAVERR_CANNOTWRITE);
      m_dwBytesWritten = m_SubChunk.cksize;
    } else {
      m_File.Seek(m_SubChunk.dwDataOffset, 0);
      m_dwBytesWritten = 0;
    }
    m_Format = *format;
    m_nNextSizeUpdate = 0;
    m_bGuard = false;
    m_GuardTail.clear();
    return WAVERR_OK;
  }

  m_RiffChunk = {};
  m_SubChunk = {};
  m_TrailStart = m_TrailEnd = m_TrailRiffEnd = 0;
  m_TrailCopy.clear();
  m_bTrailCopied = false;
  if (!m_File.Open(path, RiffFile::Mode::Create)) return WAVERR_CANNOTWRITE;
  m_RiffChunk.fccType = FOURCC_WAVE;
  if (m_File.CreateChunk(m_RiffChunk, MMIO_CREATERIFF) != 0) return Fail(WAVERR_CANNOTWRITE);
  MMCKINFO fmt;
  fmt.ckid = FOURCC_FMT;
  uint8_t raw[kFmtExtensibleSize];
  fmt.cksize = EncodeFmt(*format, raw);
  if (m_File.CreateChunk(fmt, 0) != 0) return Fail(WAVERR_CANNOTWRITE);
  if (m_File.Write(raw, fmt.cksize) != fmt.cksize || m_File.Ascend(fmt) != 0) return Fail(WAVERR_CANNOTWRITE);
  if (m_bBroadcastWave) {
    if (m_Bext.Empty()) m_Bext.SetDefaults();
    MMCKINFO bext;
    bext.ckid = FOURCC_BEXT;
    bext.cksize = m_Bext.GetLength();
    if (m_File.CreateChunk(bext, 0) != 0 ||
        m_File.Write(m_Bext.GetBuffer(), m_Bext.GetLength()) != m_Bext.GetLength() || m_File.Ascend(bext) != 0)
      return Fail(WAVERR_CANNOTWRITE);
  }
  m_SubChunk.ckid = FOURCC_DATA;
  if (m_File.CreateChunk(m_SubChunk, 0) != 0) return Fail(WAVERR_CANNOTWRITE);
  m_Format = *format;
  m_dwBytesWritten = 0;
  m_nNextSizeUpdate = 0;
  m_bGuard = false;
  m_GuardTail.clear();
  return WAVERR_OK;
}

int CBW32WaveIO::Close() {
  if (!m_File.IsOpen()) return 0;
  // A writer closed without being finished (a cancelled or failed run, an owner going away) still
  // leaves its buffered samples on disk under correct chunk sizes, as closing a buffered file
  // always did; a file only read, or already finished, is closed as it is.
  int rc = 0;
  if (m_WriteInfo.pchBuffer || m_bWrote || ((m_SubChunk.dwFlags | m_RiffChunk.dwFlags) & MMIO_DIRTY))
    rc = EndBufferedWrite(m_WriteInfo.pchBuffer ? MMIO_DIRTY : 0, 0);
  const int closed = m_File.Close();
  m_WriteInfo = {};
  return rc != 0 ? rc : closed;
}

int64_t CBW32WaveIO::Read(void* destination, int64_t bytes) {
  if (!destination) return -1;
  return m_File.Read(destination, bytes);
}

int64_t CBW32WaveIO::Write(const void* source, int64_t bytes) {
  if (!source) return -1;
  if (bytes < 0 || !WriteSampleBytes(static_cast<const uint8_t*>(source), bytes)) return -1;
  if (bytes > 0) {
    m_dwBytesWritten += static_cast<uint32_t>(bytes);
    m_bWrote = true;
  }
  return bytes;
}

int CBW32WaveIO::GetInfo(const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate, int* blockAlign,
                         int* bitsPerSample, void* unused, double* seconds, std::string* formatName,
                         bool* broadcastWave) {
  int rc = Open(path, true);
  if (rc != 0) return rc;
  ReportInfo(dataBytes, channels, sampleRate, blockAlign, bitsPerSample, unused, seconds, formatName, broadcastWave);
  Close();
  return 0;
}

int CBW32WaveIO::ReportInfo(uint32_t* dataBytes, int* channels, int* sampleRate, int* blockAlign, int* bitsPerSample,
                            void* /*unused*/, double* seconds, std::string* formatName, bool* broadcastWave) {
  if (!IsOpen()) return WAVERR_NOTOPEN;
  if (formatName) {
    *formatName = GetFormatTagName(m_Format.wFormatTag);
    if (m_bBroadcastWave) *formatName += " Broadcast Wave";
  }
  if (channels) *channels = m_Format.nChannels;
  if (sampleRate) *sampleRate = static_cast<int>(m_Format.nSamplesPerSec);
  if (dataBytes) *dataBytes = GetDataSize();
  if (blockAlign) *blockAlign = m_Format.nBlockAlign;
  if (bitsPerSample) *bitsPerSample = m_Format.wBitsPerSample;
  if (seconds) {
    double perSecond = static_cast<double>(m_Format.nChannels) * m_Format.nSamplesPerSec * GetBytesPerSample();
    *seconds = perSecond > 0 ? GetDataSize() / perSecond : 0.0;
  }
  if (broadcastWave) *broadcastWave = m_bBroadcastWave;
  return 0;
}

int64_t CBW32WaveIO::Seek(int64_t offset, int origin) {
  if (origin == 0) offset += m_SubChunk.dwDataOffset;
  return m_File.Seek(offset, origin == 0 ? 0 : 1);
}

int64_t CBW32WaveIO::Tell() { return m_File.Seek(0, 1) - m_SubChunk.dwDataOffset; }

int CBW32WaveIO::UpdateHeader(const std::string& path, const WAVEFORMATEX* format) {
  // The file's own bext was too large to load; writing ours would replace the user's metadata.
  if (m_bBroadcastWave && m_bBextUnloaded) return WAVERR_BADFORMAT;
  RiffFile file;
  if (!file.Open(path, RiffFile::Mode::ReadWrite)) return WAVERR_CANNOTOPEN;
  MMCKINFO riff;
  if (file.Descend(riff, nullptr, 0) != 0 || riff.ckid != FOURCC_RIFF || riff.fccType != FOURCC_WAVE)
    return WAVERR_BADFORMAT;
  const int64_t afterForm = file.Tell();
  // The bext chunk is checked before anything is written: a file that cannot take ours is left
  // exactly as it was (the caller then writes a copy).
  MMCKINFO bext;
  uint32_t bextLength = 0;
  if (m_bBroadcastWave) {
    if (m_Bext.Empty()) m_Bext.SetDefaults();
    bext.ckid = FOURCC_BEXT;
    if (file.Descend(bext, &riff, MMIO_FINDCHUNK) != 0) return WAVERR_NOBEXT;
    // A 602-byte chunk read from a file is held as 603 bytes (the empty history's terminator);
    // that padding byte is not written back, so such a file can still be updated in place.
    bextLength = m_Bext.GetLength();
    if (bextLength == kBextMinSize && bext.cksize == kBextFixedSize && m_Bext.GetBuffer()[kBextFixedSize] == 0)
      bextLength = kBextFixedSize;
    if (bext.cksize < bextLength || !BodyInFile(file, bext)) return WAVERR_BEXTTOOSMALL;
    file.Seek(afterForm, 0);
  }
  if (format) {
    MMCKINFO fmt;
    fmt.ckid = FOURCC_FMT;
    if (file.Descend(fmt, &riff, MMIO_FINDCHUNK) != 0 || fmt.cksize < kFmtBaseSize || !BodyInFile(file, fmt))
      return WAVERR_BADFORMAT;
    uint8_t raw[kFmtReadLimit] = {};
    const uint32_t n = std::min(fmt.cksize, kFmtReadLimit);
    if (file.Read(raw, n) != n) return WAVERR_BADFORMAT;
    // The program's extensible formats hold integer samples; a short body can only say so plainly.
    uint16_t tag = format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? WAVE_FORMAT_PCM : format->wFormatTag;
    if (GetLe16(raw) == WAVE_FORMAT_EXTENSIBLE && n >= kFmtExtensibleSize &&
        (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT)) {
      // An extensible header stays extensible; its sub-format and valid bits follow the new format.
      PutLe16(raw + 18, format->wBitsPerSample);
      PutLe16(raw + 24, tag);
      tag = WAVE_FORMAT_EXTENSIBLE;
    }
    PutFmtBase(raw, tag, *format);
    if (file.Seek(fmt.dwDataOffset, 0) < 0 || file.Write(raw, n) != n) return WAVERR_CANNOTWRITE;
    if (file.Ascend(fmt) != 0) return WAVERR_BADFORMAT;
  }
  if (m_bBroadcastWave) {
    if (file.Seek(bext.dwDataOffset, 0) < 0 || file.Write(m_Bext.GetBuffer(), bextLength) != bextLength)
      return WAVERR_BADFORMAT;
    if (file.Ascend(bext) != 0) return WAVERR_CANNOTWRITE;
  }
  if (file.Close() != 0) return WAVERR_CANNOTWRITE;
  return WAVERR_OK;
}

int CBW32WaveIO::WriteCopy(CBW32WaveIO& source, const std::string& target, const BextChunk* bext, int64_t cutStart,
                           int64_t cutEnd) {
  RiffFile out;
  if (!out.Open(target, RiffFile::Mode::Create)) return WAVERR_CANNOTWRITE;
  MMCKINFO riff;
  riff.fccType = FOURCC_WAVE;
  if (out.CreateChunk(riff, MMIO_CREATERIFF) != 0) return WAVERR_CANNOTWRITE;
  RiffFile& in = source.m_File;
  const int64_t fileSize = in.FileSize();
  const int64_t end =
      std::min<int64_t>(fileSize, static_cast<int64_t>(source.m_RiffChunk.dwDataOffset) + source.m_RiffChunk.cksize);
  std::vector<uint8_t> block(kCopyBlock);
  auto copyBytes = [&](int64_t from, int64_t count) {
    if (in.Seek(from, 0) < 0) return false;
    for (int64_t left = count; left > 0;) {
      const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(block.size()));
      if (in.Read(block.data(), n) != n || out.Write(block.data(), n) != n) return false;
      left -= n;
    }
    return true;
  };
  // Every chunk of the source in its order (LIST, cue, iXML, ...), a new bext in place of its own
  // after the format. The data chunk is the one the reader found, at the size it read, less the cut.
  bool wroteBext = false;
  for (int64_t pos = static_cast<int64_t>(source.m_RiffChunk.dwDataOffset) + 4; pos + 8 <= end;) {
    uint8_t header[8];
    if (in.Seek(pos, 0) < 0 || in.Read(header, 8) != 8) return WAVERR_CANNOTWRITE;
    MMCKINFO ck;
    ck.ckid = GetLe32(header);
    uint32_t size = GetLe32(header + 4);
    const int64_t body = pos + 8;
    const bool isData = body == source.m_SubChunk.dwDataOffset;
    if (isData) size = source.m_SubChunk.cksize;
    if (body + size > fileSize) break;  // a damaged last chunk is not carried over
    pos = body + size + (size & 1);
    if (bext && ck.ckid == FOURCC_BEXT) continue;
    bool ok = out.CreateChunk(ck, 0) == 0;
    if (isData) {
      const int64_t from = std::clamp<int64_t>(cutStart, 0, size);
      const int64_t to = std::clamp<int64_t>(cutEnd, from, size);
      ok = ok && copyBytes(body, from) && copyBytes(body + to, size - to);
    } else {
      ok = ok && copyBytes(body, size);
    }
    if (!ok || out.Ascend(ck) != 0) return WAVERR_CANNOTWRITE;
    if (bext && ck.ckid == FOURCC_FMT && !wroteBext) {
      MMCKINFO chunk;
      chunk.ckid = FOURCC_BEXT;
      chunk.cksize = bext->GetLength();
      if (out.CreateChunk(chunk, 0) != 0 || out.Write(bext->GetBuffer(), chunk.cksize) != chunk.cksize ||
          out.Ascend(chunk) != 0)
        return WAVERR_CANNOTWRITE;
      wroteBext = true;
    }
  }
  if ((bext && !wroteBext) || out.Ascend(riff) != 0 || !out.Sync()) return WAVERR_CANNOTWRITE;
  return out.Close() == 0 ? WAVERR_OK : WAVERR_CANNOTWRITE;
}

int CBW32WaveIO::CutData(const std::string& path, int64_t start, int64_t end) {
  Close();
  CBW32WaveIO source;
  int rc = source.Open(path, true);
  if (rc != 0) return rc;
  const int64_t align = std::max<int64_t>(1, source.m_Format.nBlockAlign);
  if (start < 0 || start > end || end > source.GetDataSize() || start % align != 0 || end % align != 0)
    return WAVERR_BADFORMAT;
  // The shortened file is written beside the original and takes its name in one step: a crash
  // leaves the old file or the new one, never a file half shifted.
  const std::string work = MakeUniqueFileName(path + ".vxcut", 1);
  if (work.empty()) return WAVERR_CANNOTWRITE;
  rc = WriteCopy(source, work, nullptr, start, end);
  struct stat st {};
  if (rc == 0 && ::stat(path.c_str(), &st) == 0) (void)::chmod(work.c_str(), st.st_mode & 07777);
  source.Close();
  if (rc == 0 && ::rename(work.c_str(), path.c_str()) != 0) rc = WAVERR_CANNOTWRITE;
  if (rc != 0) {
    std::error_code ec;
    std::filesystem::remove(work, ec);
    return rc;
  }
  SyncFolderOf(path);
  return WAVERR_OK;
}

int CBW32WaveIO::AddBextChunk(const std::string& path) {
  m_BextCopyName.clear();
  int rc = UpdateHeader(path, &m_Format);
  if (rc == 0) return 0;
  // A plain object has no chunk to add; the file keeps what it has.
  if (!m_bBroadcastWave) return rc;
  if (m_Bext.Empty()) m_Bext.SetDefaults();
  CBW32WaveIO source;
  rc = source.Open(path, true);
  if (rc != 0) return rc;
  const std::string newName = MakeUniqueFileName(path, 1);
  if (newName.empty()) return WAVERR_CANNOTWRITE;
  rc = WriteCopy(source, newName, &m_Bext);
  if (rc != 0) {
    platform::MessageBox("ERROR: Cannot create new file");
    // A copy that could not be finished is not left behind to be mistaken for one.
    std::error_code ec;
    std::filesystem::remove(newName, ec);
    return rc;
  }
  m_BextCopyName = newName;
  return 0;
}

int CBW32WaveIO::WriteSample16(int16_t value) {
  if (!m_File.IsOpen() || !m_WriteInfo.pchNext) return 1;
  if (m_WriteInfo.pchEndWrite - m_WriteInfo.pchNext < 2) {
    m_bWrote = true;
    if (!FlushWriteBuffer()) return 0;
  }
  PutLe16(m_WriteInfo.pchNext, static_cast<uint16_t>(value));
  m_WriteInfo.pchNext += 2;
  return 1;
}

bool CBW32WaveIO::ReserveWriteRoom() {
  if (!m_File.IsOpen() || !m_WriteInfo.pchNext) return false;
  if (m_WriteInfo.pchEndWrite - m_WriteInfo.pchNext > ReserveBytes()) return true;
  m_dwBytesWritten += static_cast<uint32_t>(m_WriteInfo.pchNext - m_WriteInfo.pchBuffer);
  if (m_WriteInfo.pchNext > m_WriteInfo.pchBuffer) m_bWrote = true;
  return FlushWriteBuffer();
}

bool CBW32WaveIO::FlushWriteBuffer() {
  const int64_t n = m_WriteInfo.pchNext - m_WriteInfo.pchBuffer;
  if (n > 0 && !WriteSampleBytes(m_WriteInfo.pchBuffer, n)) return false;
  m_WriteInfo.dwFlags &= ~MMIO_DIRTY;
  return m_File.Advance(m_WriteInfo, MMIO_WRITE) == 0;
}

bool CBW32WaveIO::WriteSampleBytes(const uint8_t* bytes, int64_t count) {
  const int64_t pos = m_File.Tell();
  const int64_t dataStart = m_SubChunk.dwDataOffset;
  const int64_t oldEnd = dataStart + m_SubChunk.cksize;
  if (!m_bTrailCopied || (!m_bGuard && pos + count <= oldEnd)) {
    if (m_File.Write(bytes, count) != count) return false;
    KeepSizesCurrent();
    return true;
  }
  if (!m_bGuard) {
    // The part inside the old data goes where it always went; the rest grows the data.
    if (pos > oldEnd) return false;
    const int64_t inside = oldEnd - pos;
    if (inside > 0 && m_File.Write(bytes, inside) != inside) return false;
    bytes += inside;
    count -= inside;
    if (!StartGuard()) return false;
  }
  const int64_t at = m_GuardDisk + static_cast<int64_t>(m_GuardTail.size());
  if (m_File.Tell() != at) return false;  // past the old end, samples are written in order
  m_GuardTail.insert(m_GuardTail.end(), bytes, bytes + count);
  // Only whole frames go to disk, so that the JUNK header after them never lands on samples.
  const int64_t whole = dataStart + WholeFrames(at + count - dataStart, m_Format.nBlockAlign) - m_GuardDisk;
  if (whole > 0) {
    if (!GuardWrite(m_GuardTail.data(), m_GuardDisk, m_GuardDisk + whole)) return false;
    m_GuardTail.erase(m_GuardTail.begin(), m_GuardTail.begin() + whole);
    m_GuardDisk += whole;
  }
  if (m_File.Seek(at + count, 0) < 0) return false;
  if (m_GuardDisk >= m_GuardNext && m_GuardDisk >= m_GuardJunk + 8) {
    if (!GuardSwitch(m_GuardDisk)) return false;
    m_GuardNext = m_GuardDisk + std::max<int64_t>(m_Format.nAvgBytesPerSec, 1);
  }
  return true;
}

bool CBW32WaveIO::StartGuard() {
  const int64_t dataEnd = static_cast<int64_t>(m_SubChunk.dwDataOffset) + m_SubChunk.cksize;
  m_GuardJunk = dataEnd + (dataEnd & 1);
  m_GuardDisk = dataEnd;
  m_GuardTail.clear();
  std::memset(m_GuardHeld, 0, sizeof m_GuardHeld);
  m_GuardNext = dataEnd + std::max<int64_t>(m_Format.nAvgBytesPerSec, 1);
  // The chunks' copy goes past everything in the file, the RIFF size reaches it, and then the JUNK
  // header takes the place of their first header (see MoveTrailAhead).
  m_GuardTrail = m_TrailStart;  // where the chunks stand now
  m_bGuard = true;
  return MoveTrailAhead(m_TrailEnd);
}

bool CBW32WaveIO::MoveTrailAhead(int64_t reach) {
  const int64_t length = static_cast<int64_t>(m_TrailCopy.size());
  const int64_t riffPart = m_TrailRiffEnd - m_TrailStart;
  const int64_t room = std::max<int64_t>(
      {length + 16, 4 * static_cast<int64_t>(kMaxWriteBuffer), static_cast<int64_t>(m_Format.nAvgBytesPerSec)});
  int64_t to = reach + room;
  to += to & 1;
  if (to + length > 0xFFFFFFFFll) return false;
  uint8_t junk[8];
  std::memcpy(junk, "JUNK", 4);
  uint8_t riffSize[4];
  PutLe32(riffSize, static_cast<uint32_t>(to + riffPart - m_RiffChunk.dwDataOffset));
  const int64_t riffSizeAt = static_cast<int64_t>(m_RiffChunk.dwDataOffset) - 4;
  if (!m_File.WriteAt(to, m_TrailCopy.data(), length)) return false;
  // The RIFF size reaches the new copy, over a JUNK chunk from the old copy's end to it, before the
  // JUNK chunk the samples grow into skips the old copy: a kill between any two writes leaves the
  // chunks inside the RIFF size (twice at worst), never past its end where readers stop.
  const int64_t riffEnd = m_GuardTrail + riffPart;
  const bool bridged = riffEnd % 2 == 0 && to >= riffEnd + 8;
  if (bridged) {
    PutLe32(junk + 4, static_cast<uint32_t>(to - riffEnd - 8));
    if (!m_File.WriteAt(riffEnd, junk, 8) || !m_File.WriteAt(riffSizeAt, riffSize, 4)) return false;
  }
  PutLe32(junk + 4, static_cast<uint32_t>(to - m_GuardJunk - 8));
  if (!m_File.WriteAt(m_GuardJunk, junk, 8)) return false;
  if (!bridged && !m_File.WriteAt(riffSizeAt, riffSize, 4)) return false;
  m_GuardTrail = to;
  return true;
}

bool CBW32WaveIO::GuardWrite(const uint8_t* bytes, int64_t from, int64_t to) {
  if (to + 16 > m_GuardTrail && !MoveTrailAhead(to + 16)) return false;
  // The bytes over the JUNK header wait in memory for the next switch.
  const int64_t heldFrom = std::clamp(m_GuardJunk, from, to);
  const int64_t heldTo = std::clamp(m_GuardJunk + 8, from, to);
  for (int64_t i = heldFrom; i < heldTo; ++i) m_GuardHeld[i - m_GuardJunk] = bytes[i - from];
  return m_File.WriteAt(from, bytes, heldFrom - from) && m_File.WriteAt(heldTo, bytes + (heldTo - from), to - heldTo);
}

bool CBW32WaveIO::GuardSwitch(int64_t dataEnd) {
  // A JUNK header after the new end, the data size, then the samples over the old JUNK header:
  // only between the last two writes do those eight bytes show the header instead of samples.
  const int64_t junk = dataEnd + (dataEnd & 1);
  uint8_t le[8];
  std::memcpy(le, "JUNK", 4);
  PutLe32(le + 4, static_cast<uint32_t>(m_GuardTrail - junk - 8));
  if (!m_File.WriteAt(junk, le, 8)) return false;
  PutLe32(le, static_cast<uint32_t>(dataEnd - m_SubChunk.dwDataOffset));
  if (!m_File.WriteAt(static_cast<int64_t>(m_SubChunk.dwDataOffset) - 4, le, 4)) return false;
  if (!m_File.WriteAt(m_GuardJunk, m_GuardHeld, 8)) return false;
  m_GuardJunk = junk;
  std::memset(m_GuardHeld, 0, sizeof m_GuardHeld);
  return true;
}

int CBW32WaveIO::FinishGuarded() {
  const int64_t end = m_File.Tell();
  if (end > m_GuardDisk) {
    if (!GuardWrite(m_GuardTail.data(), m_GuardDisk, end)) return MMIOERR_CANNOTWRITE;
    m_GuardTail.clear();
    m_GuardDisk = end;
  }
  const int64_t length = static_cast<int64_t>(m_TrailCopy.size());
  const int64_t riffPart = m_TrailRiffEnd - m_TrailStart;
  const int64_t place = end + (end & 1);
  if (place + length + 8 > m_GuardTrail && !MoveTrailAhead(place + length + 8)) return MMIOERR_CANNOTWRITE;
  const uint8_t* copy = m_TrailCopy.data();
  const uint8_t zero = 0;
  const int64_t dataStart = m_SubChunk.dwDataOffset;
  uint8_t le[8];
  std::memcpy(le, "JUNK", 4);
  PutLe32(le + 4, static_cast<uint32_t>(m_GuardTrail - (place + riffPart) - 8));
  // Writes the chunks' bytes [from, to) at their final place.
  auto put = [&](int64_t from, int64_t to) {
    return to <= from || m_File.WriteAt(place + from, copy + from, to - from);
  };
  const int64_t firstHeader = std::min<int64_t>(8, riffPart);
  // The chunks take their final place under the JUNK chunk, unseen, but for their first header; a
  // second JUNK header after them covers the room up to the old copy.
  bool ok = (end == place || m_File.WriteAt(end, &zero, 1)) && put(firstHeader, riffPart) &&
            put(std::min(riffPart + 8, length), length) && m_File.WriteAt(place + riffPart, le, 8);
  PutLe32(le, static_cast<uint32_t>(end - dataStart));
  if (end >= m_GuardJunk + 8) {
    // Their first header, the data size, then the held samples over the old JUNK header.
    ok = ok && put(0, firstHeader) && m_File.WriteAt(dataStart - 4, le, 4) &&
         m_File.WriteAt(m_GuardJunk, m_GuardHeld, 8);
  } else {
    // Fewer than eight bytes since the last switch: their place overlaps the JUNK header, so the
    // samples, the first header and the size are written straight.
    ok = ok && m_File.WriteAt(m_GuardJunk, m_GuardHeld, end - m_GuardJunk) && put(0, firstHeader) &&
         m_File.WriteAt(dataStart - 4, le, 4);
  }
  PutLe32(le, static_cast<uint32_t>(place + riffPart - m_RiffChunk.dwDataOffset));
  ok = ok && m_File.WriteAt(static_cast<int64_t>(m_RiffChunk.dwDataOffset) - 4, le, 4);
  ok = ok && m_File.WriteAt(place + riffPart, copy + riffPart, std::min<int64_t>(8, length - riffPart));
  ok = ok && m_File.Truncate(place + length);
  if (!ok) return MMIOERR_CANNOTWRITE;
  m_bGuard = false;
  m_bWrote = false;
  m_SubChunk.cksize = static_cast<uint32_t>(end - dataStart);
  m_SubChunk.dwFlags &= ~MMIO_DIRTY;
  m_RiffChunk.cksize = static_cast<uint32_t>(place + riffPart - m_RiffChunk.dwDataOffset);
  m_RiffChunk.dwFlags &= ~MMIO_DIRTY;
  m_TrailStart = place;
  m_TrailRiffEnd = place + riffPart;
  m_TrailEnd = place + length;
  m_File.Seek(place, 0);
  return 0;
}

int64_t CBW32WaveIO::PutSamples(const int32_t* samples, int64_t count) {
  if (!m_File.IsOpen() || !m_WriteInfo.pchNext || count <= 0) return 0;
  const bool isFloat = m_Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  const int bits = m_Format.wBitsPerSample;
  const int64_t width = isFloat ? 4 : bits == 8 ? 1 : bits == 20 || bits == 24 ? 3 : bits == 32 ? 4 : 2;
  const int64_t free = m_WriteInfo.pchEndWrite - m_WriteInfo.pchNext;
  const int64_t reserve = ReserveBytes();
  // The samples before each of which more than `reserve` bytes were still free.
  const int64_t n = std::min(count, free > reserve ? (free - reserve + width - 1) / width : int64_t{1});
  uint8_t* p = m_WriteInfo.pchNext;
  if (!isFloat && (bits == 24 || bits == 20)) {
    // The common case on its own, so that the loop has no branch. Every sample but the last stores
    // four bytes, the fourth overwritten by the next sample: one store per sample.
    int64_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (; i + 1 < n; ++i, p += 3) std::memcpy(p, &samples[i], 4);
    }
    for (; i < n; ++i, p += 3) {
      const int32_t x = samples[i];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(x >> 8);
      p[2] = static_cast<uint8_t>(x >> 16);
    }
  } else if (!isFloat && bits == 16) {
    for (int64_t i = 0; i < n; ++i, p += 2) PutLe16(p, static_cast<uint16_t>(samples[i] >> 8));
  } else {
    for (int64_t i = 0; i < n; ++i) p = StoreSample(p, samples[i]);
  }
  m_WriteInfo.pchNext = p;
  return n;
}

int CBW32WaveIO::BeginBufferedWrite() {
  if (!m_File.IsOpen()) return WAVERR_BADFORMAT;
  const size_t align = std::max<size_t>(1, m_Format.nBlockAlign);
  size_t size = kMaxWriteBuffer / align * align;
  if (size < 8) size = align * ((8 + align - 1) / align);
  int rc = m_File.SetBuffer(size);
  if (rc != 0) return rc;
  m_dwBytesWritten = 0;
  return m_File.GetInfo(m_WriteInfo);
}

int CBW32WaveIO::FinishChunks(uint32_t dataFlags, uint32_t riffFlags) {
  if (m_bGuard) return FinishGuarded();
  m_SubChunk.dwFlags |= dataFlags;
  m_RiffChunk.dwFlags |= riffFlags;
  // Samples written past the old end of the data make it longer whatever the caller's flags say:
  // left unmarked, the header would hide them and they would overwrite what followed the data.
  const int64_t oldDataLimit = static_cast<int64_t>(m_SubChunk.dwDataOffset) + m_SubChunk.cksize;
  if (m_bWrote && m_File.Tell() > oldDataLimit) m_SubChunk.dwFlags |= MMIO_DIRTY;
  const bool resized = (m_SubChunk.dwFlags & MMIO_DIRTY) != 0;
  const int64_t oldDataEnd = m_TrailStart;
  int rc = m_File.Ascend(m_SubChunk);
  if (rc != 0) return rc;
  m_bWrote = false;
  if (!resized) {
    // Nothing moved: the RIFF size still holds unless the RIFF chunk was only just created.
    if (m_RiffChunk.dwFlags & MMIO_DIRTY) return m_File.Ascend(m_RiffChunk);
    return 0;
  }
  const int64_t newDataEnd = m_File.Tell();
  const int64_t trailLength = m_TrailEnd - m_TrailStart;
  if (trailLength > 0) {
    // Whatever followed the data chunk (LIST, bext, axml placed at the end) moves with it.
    if (m_bTrailCopied) {
      m_File.Seek(newDataEnd, 0);
      if (m_File.Write(m_TrailCopy.data(), trailLength) != trailLength) return MMIOERR_CANNOTWRITE;
    } else if (newDataEnd != oldDataEnd) {
      if (newDataEnd > oldDataEnd) return MMIOERR_CANNOTWRITE;  // would have overwritten it
      uint8_t block[65536];
      for (int64_t done = 0; done < trailLength;) {
        int64_t n = std::min<int64_t>(sizeof block, trailLength - done);
        m_File.Seek(oldDataEnd + done, 0);
        if (m_File.Read(block, n) != n) return MMIOERR_CANNOTREAD;
        m_File.Seek(newDataEnd + done, 0);
        if (m_File.Write(block, n) != n) return MMIOERR_CANNOTWRITE;
        done += n;
      }
    }
  }
  const int64_t riffPartEnd = newDataEnd + (m_TrailRiffEnd - m_TrailStart);
  const int64_t newFileEnd = newDataEnd + trailLength;
  m_File.Seek(riffPartEnd, 0);
  m_RiffChunk.dwFlags |= MMIO_DIRTY;
  rc = m_File.Ascend(m_RiffChunk);
  if (rc != 0) return rc;
  if (m_File.FileSize() > newFileEnd && !m_File.Truncate(newFileEnd)) return MMIOERR_CANNOTWRITE;
  m_TrailStart = newDataEnd;
  m_TrailRiffEnd = riffPartEnd;
  m_TrailEnd = newFileEnd;
  if (m_bTrailCopied) {
    m_TrailCopy.clear();
    m_bTrailCopied = false;
  }
  m_File.Seek(newDataEnd, 0);
  return 0;
}

int CBW32WaveIO::EndBufferedWrite(uint32_t bufferFlags, uint32_t chunkFlags) {
  if (!m_File.IsOpen()) return WAVERR_NOTOPEN;
  if (m_WriteInfo.pchBuffer) {
    if (m_WriteInfo.pchNext > m_WriteInfo.pchBuffer) m_bWrote = true;
    m_WriteInfo.dwFlags |= bufferFlags;
    int rc = 0;
    if ((m_WriteInfo.dwFlags & MMIO_DIRTY) && m_WriteInfo.pchNext > m_WriteInfo.pchBuffer &&
        !WriteSampleBytes(m_WriteInfo.pchBuffer, m_WriteInfo.pchNext - m_WriteInfo.pchBuffer))
      rc = MMIOERR_CANNOTWRITE;
    m_WriteInfo.dwFlags &= ~MMIO_DIRTY;
    if (m_File.SetInfo(m_WriteInfo) != 0 && rc == 0) rc = MMIOERR_CANNOTWRITE;
    m_WriteInfo = {};
    m_File.SetBuffer(0);
    if (rc != 0) return rc;
  }
  return FinishChunks(chunkFlags, chunkFlags);
}

int CBW32WaveIO::AscendChunks(uint32_t flags) {
  if (!m_File.IsOpen()) return WAVERR_NOTOPEN;
  return FinishChunks(flags, flags);
}
