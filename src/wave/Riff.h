#pragma once
// A small RIFF chunk layer in place of the Windows multimedia file functions: open, descend into a
// chunk by id within its parent, create chunks, ascend with size fix-up and odd-size padding for
// chunks marked dirty, and a write buffer that callers fill directly (samples are converted
// straight into it). Positions are file offsets; RIFF limits a file to 4 GB.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wave {

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

inline constexpr uint32_t FOURCC_RIFF = MakeFourCC('R', 'I', 'F', 'F');
inline constexpr uint32_t FOURCC_LIST = MakeFourCC('L', 'I', 'S', 'T');
inline constexpr uint32_t FOURCC_WAVE = MakeFourCC('W', 'A', 'V', 'E');
inline constexpr uint32_t FOURCC_FMT = MakeFourCC('f', 'm', 't', ' ');
inline constexpr uint32_t FOURCC_DATA = MakeFourCC('d', 'a', 't', 'a');
inline constexpr uint32_t FOURCC_BEXT = MakeFourCC('b', 'e', 'x', 't');
inline constexpr uint32_t FOURCC_LINK = MakeFourCC('l', 'i', 'n', 'k');
inline constexpr uint32_t FOURCC_AXML = MakeFourCC('a', 'x', 'm', 'l');
inline constexpr uint32_t FOURCC_MEXT = MakeFourCC('m', 'e', 'x', 't');

// Descend / create flags.
inline constexpr uint32_t MMIO_FINDCHUNK = 0x0010;
inline constexpr uint32_t MMIO_FINDRIFF = 0x0020;
inline constexpr uint32_t MMIO_CREATERIFF = 0x0020;
// Advance direction.
inline constexpr uint32_t MMIO_READ = 0x0000;
inline constexpr uint32_t MMIO_WRITE = 0x0001;

// Error results (the Windows numbers).
inline constexpr int MMIOERR_OUTOFMEMORY = 258;
inline constexpr int MMIOERR_CANNOTOPEN = 259;
inline constexpr int MMIOERR_CANNOTWRITE = 260;
inline constexpr int MMIOERR_CANNOTREAD = 261;
inline constexpr int MMIOERR_CANNOTSEEK = 262;
inline constexpr int MMIOERR_CHUNKNOTFOUND = 265;

// Chunk record: id, size of the body, form type (RIFF/LIST), file offset of the body (for RIFF
// and LIST the offset of the form type), flags (MMIO_DIRTY: rewrite the size on ascend).
struct MMCKINFO {
  uint32_t ckid = 0;
  uint32_t cksize = 0;
  uint32_t fccType = 0;
  uint32_t dwDataOffset = 0;
  uint32_t dwFlags = 0;
};

// State of the write buffer while a caller fills it directly.
struct MMIOINFO {
  uint32_t dwFlags = 0;  // MMIO_DIRTY: the bytes before pchNext are to be written
  uint8_t* pchBuffer = nullptr;
  uint8_t* pchNext = nullptr;
  uint8_t* pchEndWrite = nullptr;
  int64_t lDiskOffset = 0;  // file offset of pchBuffer
};

class RiffFile {
 public:
  enum class Mode { Read, ReadWrite, Create };
  RiffFile() = default;
  ~RiffFile();
  RiffFile(const RiffFile&) = delete;
  RiffFile& operator=(const RiffFile&) = delete;

  // Create truncates an existing file.
  bool Open(const std::string& path, Mode mode);
  // Writes what is buffered and closes; 0, or MMIOERR_CANNOTWRITE when the last write failed.
  int Close();
  bool IsOpen() const { return m_fd >= 0; }

  // Bytes read (fewer at the end of the file), -1 on error.
  int64_t Read(void* dst, int64_t bytes);
  // Bytes written, -1 on error.
  int64_t Write(const void* src, int64_t bytes);
  // Writes at `offset` without moving the position; false on error.
  bool WriteAt(int64_t offset, const void* src, int64_t bytes);
  // origin 0 from the start, 1 from the current position, 2 from the end; the new position or -1.
  int64_t Seek(int64_t offset, int origin);
  int64_t Tell() const { return m_pos; }
  // Current size of the file, -1 on error.
  int64_t FileSize() const;
  bool Truncate(int64_t size);
  // Puts what was written on the disk (fsync): false when the file system could not.
  bool Sync();
  // The error the system gave for the last write that failed since the file was opened (ENOSPC,
  // EIO ...); 0 when none failed. Kept after Close, for the message that follows it.
  int WriteError() const { return m_writeError; }

  // Without flags reads the chunk header at the current position; MMIO_FINDCHUNK searches
  // ck.ckid, MMIO_FINDRIFF a RIFF chunk of form ck.fccType, from the current position to the end
  // of the parent (or of the file). Found: positioned at the body (after the form type). 0 or
  // MMIOERR_CHUNKNOTFOUND.
  int Descend(MMCKINFO& ck, const MMCKINFO* parent, uint32_t flags);
  // With MMIO_DIRTY set, writes the size as the distance from the body to the current position
  // and pads an odd size with one zero byte; then positions after the chunk.
  int Ascend(MMCKINFO& ck);
  // Writes the header of a new chunk (MMIO_CREATERIFF: with ck.fccType) and marks it dirty.
  int CreateChunk(MMCKINFO& ck, uint32_t flags);

  // Buffered writing: a buffer of `bytes` (0 removes it); GetInfo hands it to the caller,
  // Advance writes what the caller put in it, SetInfo takes the state back (writing what is
  // pending when it is marked dirty).
  int SetBuffer(size_t bytes);
  int GetInfo(MMIOINFO& info);
  int Advance(MMIOINFO& info, uint32_t direction);
  int SetInfo(const MMIOINFO& info);

 private:
  // Records the error of a write (0: none); true when there was none.
  bool WentWell(int error);

  std::string m_path;  // for the tests' stand-in of a failing disk
  int m_fd = -1;
  int m_writeError = 0;
  int64_t m_pos = 0;
  bool m_writable = false;
  std::vector<uint8_t> m_buffer;
  bool m_bufferOut = false;  // the buffer is with a caller (between GetInfo and SetInfo)
  bool m_failed = false;
};

// Tests stand a full or failing disk in for the real one: called before each write to a wave file
// with the file, the offset and the byte count, it returns the error the write fails with (0: the
// write goes to the disk). An empty function removes it.
using WriteFault = std::function<int(const std::string& path, int64_t offset, int64_t bytes)>;
void SetWriteFaultForTests(WriteFault fault);
// The tests' stand-in's answer for a write of a wave file made outside RiffFile (a copy the system
// makes): 0 without one.
int TestWriteFault(const std::string& path, int64_t offset, int64_t bytes);

// The file starts with a RIFF header of form WAVE (what the wave reader needs, whatever the name).
bool HasRiffWaveHeader(const std::string& path);

inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace wave
