/*
 * Formats times and free space as text, replaces files through a temporary sibling, and mends WAV
 * files whose header sizes do not match their sound. FormatPositionTime joins the texts of
 * WholeSecondsText and FractionText. A rename that the system refuses goes from RenameFile to
 * CopyOver, which fills a file from MakeSiblingTempName and renames it over the destination as its
 * last step. MendCutOffRecording works differently: it edits the file in place through its own
 * descriptor. No state is kept between calls.
 */
#include "wave/WaveFileUtils.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"
#include "platform/WorkingCopies.h"
#include "wave/GlobalHelpers.h"
#include "wave/Riff.h"
#include "wave/SideFiles.h"

namespace fs = std::filesystem;

namespace wavefiles {

namespace {

constexpr const char* kNoTime = "--:--:--";
// Free-space texts divide kilobytes by 1,024,000 for gigabytes, as the program always has.
constexpr double kKilobytesPerGigabyte = 1024000.0;

}  // namespace

std::string GetSessionFileName(const std::string& wavePath) { return SideFileName(wavePath, ".ses"); }

std::string WholeSecondsText(int64_t whole) {
  char text[64];
  // Below one hour the hours are left out: 3599 gives "59:59", 3725 gives "01:02:05".
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02d:%02d", whole / 3600, static_cast<int>(whole / 60 % 60),
                  static_cast<int>(whole % 60));
  else
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(whole / 60), static_cast<int>(whole % 60));
  return text;
}

std::string FractionText(double seconds, int64_t whole) {
  char text[32];
  // `whole` must be `seconds` cut to an integer, which keeps the difference from 0 to just under
  // 1. The cast cuts instead of rounding, so 0.99999 prints ".9999" and cannot spill into a fifth
  // digit.
  std::snprintf(text, sizeof text, ".%04ld", static_cast<long>((seconds - static_cast<double>(whole)) * 10000));
  return text;
}

std::string FormatPositionTime(int64_t position, const WAVEFORMATEX& format, bool noFraction) {
  if (position < 0) return kNoTime;
  // The rate is worked out from channels, sample rate and whole bytes per sample; nAvgBytesPerSec
  // and nBlockAlign are not consulted. A format that yields 0 shows time zero instead of being
  // divided by.
  const double bytesPerSecond =
      static_cast<double>(format.nChannels) * format.nSamplesPerSec * ((format.wBitsPerSample + 7) / 8);
  const double seconds = bytesPerSecond > 0 ? static_cast<double>(position) / bytesPerSecond : 0.0;
  const int64_t whole = static_cast<int64_t>(seconds);
  std::string text = WholeSecondsText(whole);
  if (!noFraction) text += FractionText(seconds, whole);
  return text;
}

std::string GetDiskFreeText(const std::string& path, int64_t* totalBytes, int64_t* freeBytes) {
  // The file system of the path's folder (no drive letters here); a path not made yet is asked
  // about through its nearest existing folder.
  fs::path folder = path.empty() ? fs::path(".") : fs::path(path);
  std::error_code ec;
  while (!folder.empty() && !fs::is_directory(folder, ec)) folder = folder.parent_path();
  // A relative path with no existing folder in it runs out of parents and ends up empty, which
  // stands for the current folder.
  if (folder.empty()) folder = ".";
  struct statvfs info {};
  // This return leaves both out values untouched, so a caller has to preset them or look at the
  // text.
  if (::statvfs(folder.c_str(), &info) != 0) return "---";
  // f_bavail counts the blocks open to ordinary users, so space reserved for root is left out.
  // f_frsize is the unit of both block counts.
  const int64_t available = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
  const int64_t total = static_cast<int64_t>(info.f_blocks) * static_cast<int64_t>(info.f_frsize);
  const double kb = static_cast<double>(available / 1024);
  char text[128];
  // Gigabytes start at 1,024,000 KB, so the megabyte texts run up to 1000 and not to 1024.
  if (kb < 1024)
    std::snprintf(text, sizeof text, "%5.2fKB", kb);
  else if (kb < kKilobytesPerGigabyte)
    std::snprintf(text, sizeof text, "%7.2fMB", kb / 1024);
  else
    std::snprintf(text, sizeof text, "%7.2fGB", kb / kKilobytesPerGigabyte);
  if (totalBytes) *totalBytes = total;
  if (freeBytes) *freeBytes = available;
  return text;
}

platform::WorkingCopy MakeSiblingTempName(const std::string& target) {
  const fs::path p(target);
  fs::path folder = p.parent_path();
  if (folder.empty()) folder = ".";
  return platform::WorkingCopy::Create(folder, ".vxtmp", "_" + p.filename().string());
}

void RemoveQuietly(const std::string& path) {
  if (path.empty()) return;
  // The error_code form keeps remove from throwing, and a file that is already gone is no error to
  // it.
  std::error_code ec;
  fs::remove(path, ec);
}

int CopyOver(const std::string& source, const std::string& destination) {
  const platform::WorkingCopy working = MakeSiblingTempName(destination);
  const std::string& temp = working.Path();
  if (temp.empty()) return errno ? errno : EACCES;
  std::error_code ec;
  // If the size cannot be read, `ec` is set and the fault test is skipped; copy_file then still
  // runs and sets `ec` afresh with its own result. The mode and the rename follow only while `ec`
  // is clear.
  const uintmax_t bytes = fs::file_size(source, ec);
  if (const int fault = ec ? 0 : wave::TestWriteFault(temp, 0, static_cast<int64_t>(bytes)))
    ec.assign(fault, std::generic_category());
  else
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
  // The copy took the source's permissions (a working file's are private).
  if (!ec) platform::SetSavedFileMode(temp, destination);
  if (!ec) fs::rename(temp, destination, ec);
  if (ec) {
    RemoveQuietly(temp);
    return ec.value() ? ec.value() : EIO;
  }
  return 0;
}

int RenameFile(const std::string& oldPath, const std::string& newPath, bool* copyFailed) {
  if (copyFailed) *copyFailed = false;
  if (std::rename(oldPath.c_str(), newPath.c_str()) == 0) return 0;
  // Saved at once, before a later call can change errno.
  const int error = errno;
  // Only a refused permission or another file system makes a copy worth trying; for other errors,
  // such as a missing source, the code goes straight back.
  if (error != EACCES && error != EXDEV) return error ? error : 1;
  const int copyError = CopyOver(oldPath, newPath);
  if (copyError == 0) {
    // The old name goes only after the copy is in place, so the sound exists under at least one
    // name throughout.
    RemoveQuietly(oldPath);
    return 0;
  }
  if (copyFailed) *copyFailed = true;
  return copyError;
}

namespace {
bool ReadAt(int fd, int64_t offset, unsigned char* into, size_t bytes) {
  // A short read counts as failure, because the callers go on to use the whole buffer. pread
  // leaves the file position alone.
  return ::pread(fd, into, bytes, offset) == static_cast<ssize_t>(bytes);
}
bool WriteAt(int fd, int64_t offset, const unsigned char* from, size_t bytes) {
  return ::pwrite(fd, from, bytes, offset) == static_cast<ssize_t>(bytes);
}
}  // namespace

bool MendCutOffRecording(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const off_t end = ::lseek(fd, 0, SEEK_END);
  unsigned char head[12];
  if (end < 12 || !ReadAt(fd, 0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  // The chunks before the data: the format gives the frame size.
  int64_t at = 12;
  uint32_t frame = 0;
  for (;;) {
    unsigned char chunk[8];
    if (at + 8 > end || !ReadAt(fd, at, chunk, sizeof chunk)) return false;
    const uint32_t size = wave::GetLe32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < 16 || !ReadAt(fd, at + 8, fmt, sizeof fmt)) return false;
      // Bytes 12 and 13 of the format hold the block align. It is needed before the data chunk, so
      // a file with its data first is given up, as is a frame size of 0, which would be divided by
      // below.
      frame = wave::GetLe16(fmt + 12);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (frame == 0) return false;
      const int64_t dataStart = at + 8;
      const int64_t available = end - dataStart;
      // A data chunk that ends where a chunk after it starts is whole: what follows is kept.
      const int64_t after = dataStart + size + (size & 1);
      // After a size of 0 the next bytes may be sound, so they are not tested. Otherwise four
      // printable characters and a size that ends within the file are taken for a real chunk.
      if (size > 0 && after + 8 <= end) {
        unsigned char next[8];
        if (ReadAt(fd, after, next, sizeof next) &&
            std::all_of(next, next + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7f; }) &&
            after + 8 + static_cast<int64_t>(wave::GetLe32(next + 4)) <= end)
          return true;
      }
      // Keeps the end of the data within 32 bits, as both sizes in the header are 32-bit fields.
      const int64_t limit = int64_t{0xFFFFFFFF} - dataStart;
      // With the data at 44, 4-byte frames and a file of 1047 bytes, 1003 bytes are available: 250
      // frames, 1000 bytes of data and a total of 1044. The truncation drops the 3 bytes of the
      // torn frame and the RIFF size becomes 1036.
      const int64_t frames = std::min(available, limit) / frame;
      const uint32_t data = static_cast<uint32_t>(frames * frame);
      const int64_t total = dataStart + data + (data & 1);
      // Sizes that already agree with the whole frames on disk, the RIFF size included (a take killed
      // before its first sound reached the disk may carry 0 in both), need no write.
      if (data == size && end == total && wave::GetLe32(head + 4) == static_cast<uint32_t>(total - 8)) return true;
      unsigned char sizes[4];
      wave::PutLe32(sizes, data);
      if (!WriteAt(fd, at + 4, sizes, 4)) return false;
      // An odd chunk is padded to an even length: 1001 bytes of data from 44 need a total of 1046,
      // so in a file of 1045 bytes the pad goes to offset 1045.
      if ((data & 1) != 0 && end < total) {
        const unsigned char pad = 0;
        if (!WriteAt(fd, total - 1, &pad, 1)) return false;
      }
      if (::ftruncate(fd, total) != 0) return false;
      wave::PutLe32(sizes, static_cast<uint32_t>(total - 8));
      return WriteAt(fd, 4, sizes, 4) && ::fsync(fd) == 0;
    }
    // An odd size has a pad byte after it. The sum is 64-bit, so a damaged size near 4 GB cannot
    // wrap `at` back to an earlier chunk, and the end test above stops the walk.
    at += 8 + int64_t{size} + (size & 1);
  }
}

}  // namespace wavefiles
