#include "wave/WaveFileUtils.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"
#include "platform/WorkingCopies.h"
#include "wave/GlobalHelpers.h"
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
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02d:%02d", whole / 3600, static_cast<int>(whole / 60 % 60),
                  static_cast<int>(whole % 60));
  else
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(whole / 60), static_cast<int>(whole % 60));
  return text;
}

std::string FractionText(double seconds, int64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, ".%04ld", static_cast<long>((seconds - static_cast<double>(whole)) * 10000));
  return text;
}

std::string FormatPositionTime(int64_t position, const WAVEFORMATEX& format, bool noFraction) {
  if (position < 0) return kNoTime;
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
  if (folder.empty()) folder = ".";
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return "---";
  const int64_t available = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
  const int64_t total = static_cast<int64_t>(info.f_blocks) * static_cast<int64_t>(info.f_frsize);
  const double kb = static_cast<double>(available / 1024);
  char text[128];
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
  std::error_code ec;
  fs::remove(path, ec);
}

int CopyOver(const std::string& source, const std::string& destination) {
  const platform::WorkingCopy working = MakeSiblingTempName(destination);
  const std::string& temp = working.Path();
  if (temp.empty()) return errno ? errno : EACCES;
  std::error_code ec;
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
  const int error = errno;
  if (error != EACCES && error != EXDEV) return error ? error : 1;
  const int copyError = CopyOver(oldPath, newPath);
  if (copyError == 0) {
    RemoveQuietly(oldPath);
    return 0;
  }
  if (copyFailed) *copyFailed = true;
  return copyError;
}

}  // namespace wavefiles
