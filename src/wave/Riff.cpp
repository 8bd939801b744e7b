/*
 * Reads and writes RIFF chunks through a file descriptor, keeping its own position in m_pos and
 * passing explicit offsets to pread and pwrite. Writing runs CreateChunk, then the body, then
 * Ascend, which computes the size from the current position, so nested chunks must be closed
 * innermost first. Reading runs Descend to find a chunk by walking headers, and Ascend to step
 * past it. Bulk writers can fill the internal buffer between GetInfo and SetInfo, with Advance
 * emptying it into the file. Write errors collect in m_failed and m_writeError, and Close and Sync
 * report from m_failed.
 */
#include "wave/Riff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>

#include "platform/FileModes.h"
#include "platform/Paths.h"
#include "wave/WaveFormat.h"

namespace wave {
namespace {
constexpr int64_t kMaxRiffOffset = 0xFFFFFFFFll;

// `set` mirrors whether `fault` holds a function; `fault` itself is touched only under `lock`.
struct WriteFaultHolder {
  std::atomic<bool> set{false};  // the usual case, no stand-in, costs no lock
  std::mutex lock;
  WriteFault fault;
};

WriteFaultHolder& Faults() {
  static WriteFaultHolder holder;
  return holder;
}

// 0, or the error the system gave for the write.
int WriteAll(const std::string& path, int fd, const uint8_t* p, int64_t n, int64_t offset) {
  // Asked once for the whole request, not for each piece that pwrite accepts below.
  if (const int error = TestWriteFault(path, offset, n); error != 0) return error;
  while (n > 0) {
    // pwrite may take fewer bytes than asked, so the loop continues with the rest; a signal
    // interruption is retried, and a write of zero bytes counts as EIO rather than looping
    // forever.
    ssize_t w = ::pwrite(fd, p, static_cast<size_t>(n), offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno != 0 ? errno : EIO;
    }
    if (w == 0) return EIO;
    p += w;
    n -= w;
    offset += w;
  }
  return 0;
}
}  // namespace

int TestWriteFault(const std::string& path, int64_t offset, int64_t bytes) {
  WriteFaultHolder& faults = Faults();
  if (!faults.set.load(std::memory_order_acquire)) return 0;
  std::lock_guard lock(faults.lock);
  // Tested again under the lock, since the function may have been removed after the flag was read.
  // It runs with the lock held, so it must not write through a RiffFile or replace itself.
  return faults.fault ? faults.fault(path, offset, bytes) : 0;
}

void SetWriteFaultForTests(WriteFault fault) {
  WriteFaultHolder& faults = Faults();
  std::lock_guard lock(faults.lock);
  faults.fault = std::move(fault);
  faults.set.store(static_cast<bool>(faults.fault), std::memory_order_release);
}

RiffFile::~RiffFile() { Close(); }

bool RiffFile::Open(const std::string& path, Mode mode) {
  // Reopening drops the earlier file together with its Close result; call Close first when that
  // result matters.
  Close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::ReadWrite: flags |= O_RDWR; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  m_fd = mode == Mode::Create ? platform::CreateUserFile(path, flags) : platform::OpenRegularFile(path, flags);
  if (m_fd < 0) {
    // A file that cannot be opened for writing is a failed write: its message gives the cause.
    m_writeError = mode != Mode::Read ? (errno != 0 ? errno : EIO) : 0;
    return false;
  }
  m_path = path;
  m_writeError = 0;
  struct stat st {};
  if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(m_fd);
    m_fd = -1;
    return false;
  }
  m_pos = 0;
  m_writable = mode != Mode::Read;
  m_failed = false;
  m_bufferOut = false;
  return true;
}

// The failure flag is sticky: one failed write makes this return the error even if later writes
// succeeded. A second call returns 0. The buffer is freed, so pointers held in an MMIOINFO become
// invalid.
int RiffFile::Close() {
  if (m_fd < 0) return 0;
  int rc = m_failed ? MMIOERR_CANNOTWRITE : 0;
  ::close(m_fd);
  m_fd = -1;
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_bufferOut = false;
  return rc;
}

int64_t RiffFile::Read(void* dst, int64_t bytes) {
  if (m_fd < 0 || bytes < 0) return -1;
  auto* p = static_cast<uint8_t*>(dst);
  int64_t done = 0;
  while (done < bytes) {
    ssize_t r = ::pread(m_fd, p + done, static_cast<size_t>(bytes - done), m_pos + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += r;
  }
  // Moves only on success; after a read error the position is where it was.
  m_pos += done;
  return done;
}

int64_t RiffFile::Write(const void* src, int64_t bytes) {
  if (m_fd < 0 || !m_writable || bytes < 0) return -1;
  // Checked before writing, so a block that would cross the limit is refused whole and the
  // position stays.
  if (m_pos + bytes > kMaxRiffOffset) {
    m_writeError = EFBIG;  // past what a RIFF size can say
    return -1;
  }
  if (!WentWell(WriteAll(m_path, m_fd, static_cast<const uint8_t*>(src), bytes, m_pos))) return -1;
  m_pos += bytes;
  return bytes;
}

bool RiffFile::WriteAt(int64_t offset, const void* src, int64_t bytes) {
  if (m_fd < 0 || !m_writable || bytes < 0 || offset < 0 || offset + bytes > kMaxRiffOffset) return false;
  return WentWell(WriteAll(m_path, m_fd, static_cast<const uint8_t*>(src), bytes, offset));
}

bool RiffFile::WentWell(int error) {
  if (error == 0) return true;
  m_failed = true;
  m_writeError = error;
  return false;
}

int64_t RiffFile::FileSize() const {
  if (m_fd < 0) return -1;
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) return -1;
  return st.st_size;
}

// Only changes m_pos, with no system call. A position beyond the end of the file is accepted up to
// the RIFF limit; a refused seek leaves the old one.
int64_t RiffFile::Seek(int64_t offset, int origin) {
  if (m_fd < 0) return -1;
  int64_t base = 0;
  if (origin == 1) {
    base = m_pos;
  } else if (origin == 2) {
    base = FileSize();
    if (base < 0) return -1;
  } else if (origin != 0) {
    return -1;
  }
  int64_t pos = base + offset;
  if (pos < 0 || pos > kMaxRiffOffset) return -1;
  m_pos = pos;
  return m_pos;
}

bool RiffFile::Truncate(int64_t size) {
  if (m_fd < 0 || !m_writable || size < 0) return false;
  return ::ftruncate(m_fd, size) == 0;
}

bool RiffFile::Sync() {
  if (m_fd < 0) return false;
  if (::fsync(m_fd) != 0) return WentWell(errno);
  // An earlier failed write keeps this false even when fsync itself succeeds.
  return !m_failed;
}

// `ck` is both the search key and the result, and is overwritten only on a match. The position is
// not restored on failure, so seek back before searching for another chunk.
int RiffFile::Descend(MMCKINFO& ck, const MMCKINFO* parent, uint32_t flags) {
  if (m_fd < 0) return MMIOERR_CANNOTREAD;
  int64_t fileSize = FileSize();
  // The search ends at the parent's end; a parent that claims more than the file holds (a
  // recording cut short) ends at the end of the file.
  int64_t limit = fileSize;
  if (parent) {
    int64_t parentEnd = static_cast<int64_t>(parent->dwDataOffset) + parent->cksize;
    if (parentEnd < limit) limit = parentEnd;
  }
  const uint32_t wantId = ck.ckid;
  const uint32_t wantType = ck.fccType;
  int64_t pos = m_pos;
  for (;;) {
    if (pos + 8 > limit) return MMIOERR_CHUNKNOTFOUND;
    uint8_t header[12];
    m_pos = pos;
    if (Read(header, 8) != 8) return MMIOERR_CHUNKNOTFOUND;
    MMCKINFO found;
    found.ckid = GetLe32(header);
    found.cksize = GetLe32(header + 4);
    // For RIFF and LIST this is the offset of the form type, because the stored size counts those
    // four bytes too.
    found.dwDataOffset = static_cast<uint32_t>(pos + 8);
    const bool isList = found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST;
    if (isList) {
      if (Read(header + 8, 4) != 4) return MMIOERR_CHUNKNOTFOUND;
      found.fccType = GetLe32(header + 8);
    }
    bool match = true;
    if (flags & MMIO_FINDCHUNK) match = found.ckid == wantId;
    if (flags & MMIO_FINDRIFF) match = found.ckid == FOURCC_RIFF && found.fccType == wantType;
    if (match) {
      ck = found;
      m_pos = pos + 8 + (isList ? 4 : 0);
      return 0;
    }
    if (!(flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF))) return MMIOERR_CHUNKNOTFOUND;
    // Bodies are padded to even length, and the pad is not in the size: a chunk at 12 with size 5
    // is followed by one at 12 + 8 + 5 + 1 = 26. A LIST that does not match is skipped whole, its
    // inner chunks unsearched.
    int64_t next = pos + 8 + static_cast<int64_t>(found.cksize) + (found.cksize & 1);
    if (next <= pos) return MMIOERR_CHUNKNOTFOUND;
    pos = next;
  }
}

// For a dirty chunk the position must be at the end of its body. Example: a chunk created at 12
// has its body at 20; after 5 bytes the position is 25, so size 5 goes to offset 16, a pad byte to
// 25, and the position becomes 26. A RIFF chunk created at 0 and closed next gets 26 - 8 = 18.
int RiffFile::Ascend(MMCKINFO& ck) {
  if (m_fd < 0) return MMIOERR_CANNOTSEEK;
  if (ck.dwFlags & MMIO_DIRTY) {
    int64_t size = m_pos - static_cast<int64_t>(ck.dwDataOffset);
    if (size < 0) return MMIOERR_CANNOTSEEK;
    // The header already holds ck.cksize from CreateChunk, so a size announced correctly there
    // needs no second write.
    if (size != ck.cksize) {
      uint8_t le[4];
      PutLe32(le, static_cast<uint32_t>(size));
      if (!m_writable || !WentWell(WriteAll(m_path, m_fd, le, 4, static_cast<int64_t>(ck.dwDataOffset) - 4))) {
        m_failed = true;
        return MMIOERR_CANNOTWRITE;
      }
      ck.cksize = static_cast<uint32_t>(size);
    }
    if (size & 1) {
      uint8_t pad = 0;
      if (!m_writable || !WentWell(WriteAll(m_path, m_fd, &pad, 1, m_pos))) {
        m_failed = true;
        return MMIOERR_CANNOTWRITE;
      }
    }
    ck.dwFlags &= ~MMIO_DIRTY;
  }
  m_pos = static_cast<int64_t>(ck.dwDataOffset) + ck.cksize + (ck.cksize & 1);
  return 0;
}

// The size written is the caller's ck.cksize, provisional until Ascend corrects it. Flags already
// in `ck` are replaced.
int RiffFile::CreateChunk(MMCKINFO& ck, uint32_t flags) {
  if (m_fd < 0 || !m_writable) return MMIOERR_CANNOTWRITE;
  uint8_t header[12];
  PutLe32(header, (flags & MMIO_CREATERIFF) ? FOURCC_RIFF : ck.ckid);
  PutLe32(header + 4, ck.cksize);
  int64_t n = 8;
  if (flags & MMIO_CREATERIFF) {
    ck.ckid = FOURCC_RIFF;
    PutLe32(header + 8, ck.fccType);
    n = 12;
  }
  int64_t start = m_pos;
  if (Write(header, n) != n) return MMIOERR_CANNOTWRITE;
  ck.dwDataOffset = static_cast<uint32_t>(start + 8);
  ck.dwFlags = MMIO_DIRTY;
  return 0;
}

// Resizing may move the storage, so call GetInfo again afterwards; pointers from an earlier one no
// longer count.
int RiffFile::SetBuffer(size_t bytes) {
  if (m_fd < 0) return MMIOERR_CANNOTWRITE;
  try {
    m_buffer.assign(bytes, 0);
  } catch (...) {
    return MMIOERR_OUTOFMEMORY;
  }
  return 0;
}

int RiffFile::GetInfo(MMIOINFO& info) {
  if (m_fd < 0 || m_buffer.empty()) return MMIOERR_CANNOTWRITE;
  info.dwFlags = 0;
  info.pchBuffer = m_buffer.data();
  info.pchNext = m_buffer.data();
  info.pchEndWrite = m_buffer.data() + m_buffer.size();
  // Informational only: Advance and SetInfo write at m_pos, so a Seek in between changes where the
  // buffer lands.
  info.lDiskOffset = m_pos;
  m_bufferOut = true;
  return 0;
}

// Empties the buffer for the next fill. With 1000 bytes before pchNext and MMIO_DIRTY set, those
// 1000 are written and m_pos grows by 1000; without the flag they are discarded. The flag is
// cleared, so the caller sets it again for each fill. A failed write leaves `info` unchanged.
int RiffFile::Advance(MMIOINFO& info, uint32_t direction) {
  if (m_fd < 0 || m_buffer.empty() || info.pchBuffer != m_buffer.data()) return MMIOERR_CANNOTWRITE;
  if (direction == MMIO_WRITE && (info.dwFlags & MMIO_DIRTY) && info.pchNext > info.pchBuffer) {
    int64_t n = info.pchNext - info.pchBuffer;
    if (Write(info.pchBuffer, n) != n) return MMIOERR_CANNOTWRITE;
  }
  info.dwFlags &= ~MMIO_DIRTY;
  info.pchNext = info.pchBuffer;
  info.pchEndWrite = info.pchBuffer + m_buffer.size();
  info.lDiskOffset = m_pos;
  return 0;
}

int RiffFile::SetInfo(const MMIOINFO& info) {
  if (m_fd < 0 || !m_bufferOut) return MMIOERR_CANNOTWRITE;
  // Cleared before the write, so even after a failure another SetInfo needs a new GetInfo and the
  // same bytes cannot be written twice.
  m_bufferOut = false;
  if ((info.dwFlags & MMIO_DIRTY) && info.pchNext > info.pchBuffer && info.pchBuffer == m_buffer.data()) {
    int64_t n = info.pchNext - info.pchBuffer;
    if (n > static_cast<int64_t>(m_buffer.size())) return MMIOERR_CANNOTWRITE;
    if (Write(info.pchBuffer, n) != n) return MMIOERR_CANNOTWRITE;
  }
  return 0;
}

bool HasRiffWaveHeader(const std::string& path) {
  RiffFile file;
  if (!file.Open(path, RiffFile::Mode::Read)) return false;
  uint8_t header[12];
  // A file shorter than 12 bytes fails the length test before the header bytes are looked at.
  return file.Read(header, sizeof header) == sizeof header && GetLe32(header) == FOURCC_RIFF &&
         GetLe32(header + 8) == FOURCC_WAVE;
}

}  // namespace wave
