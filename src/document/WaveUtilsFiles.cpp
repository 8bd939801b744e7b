// Side-file names, time and free-space texts, wave error messages and the file helpers of the edit
// engine.
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "document/FileProblems.h"
#include "wave/CutListInterface.h"
#include "document/WaveUtils.h"
#include "document/WaveUtilsCommon.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "wave/CutListInterface.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"
#include "wave/WaveFileUtils.h"
#include "wave/WaveIO.h"
#include "wave/WriteFailure.h"

namespace fs = std::filesystem;
using namespace waveutils;
using wavefiles::CopyOver;
using wavefiles::FractionText;
using wavefiles::WholeSecondsText;

namespace {

// Code 109 has no string of its own.
constexpr const char* kBufferTooSmallText = "ERROR: The buffer is too small for the data to be copied into it.";
constexpr const char* kNoTime = "--:--:--";
constexpr const char* kNotWaveText =
    "%1 was not written: the file that was to take this name holds no wave sound the program can read, so it "
    "stays where it is.";

unsigned WaveErrorStringId(int code) {
  switch (code) {
    case 1: return IDS_WAVE_ERR_WRITE_FILE;
    case 2: return IDS_WAVE_ERR_READ_FILE;
    case 3: return IDS_WAVE_ERR_SEEK_FILE;
    case 4: return IDS_WAVE_ERR_BAD_FILE_TYPE;
    case 5: return IDS_WAVE_ERR_DRM;
    case 101: return IDS_WAVE_ERR_INTERNAL;
    case 102: return IDS_WAVE_ERR_MEMORY;
    case 103: return IDS_WAVE_ERR_CANNOT_OPEN;
    case 104: return IDS_WAVE_ERR_FORMAT;
    case 105: return IDS_WAVE_ERR_FILE_TYPE;
    case 106: return IDS_WAVE_ERR_RESOLUTION;
    case 108: return IDS_WAVE_ERR_WRITE;
    case 110: return IDS_WAVE_ERR_SEEK;
    case 111: return IDS_WAVE_ERR_MME_PREPARE;
    case 112: return IDS_WAVE_ERR_MME_ADD;
    case 113: return IDS_WAVE_CANNOT_READ;
    case 114: return IDS_WAVE_ERR_ACCESS_DENIED;
    case 115: return IDS_WAVE_ERR_SHARING;
    case 118: return IDS_WAVE_ERR_HEADER_EXPAND;
    default: return IDS_WAVE_ERR_OPEN_FILE;
  }
}

// Codes about the file itself (its name and the system's reason are worth showing), not about
// memory, the sound card or the program.
bool IsFileProblem(int code) {
  switch (code) {
    case 101: case 102: case WAVERR_BUFFERTOOSMALL: case 111: case 112: case 118: return false;
    default: return true;
  }
}
bool IsWriteProblem(int code) { return code == 1 || code == 108 || code == 114; }
// Codes that say the file is not a wave file this program reads.
bool IsFormatProblem(int code) { return code == 4 || code == 104 || code == 105 || code == 113; }

std::string SystemErrorText(int error) { return std::strerror(error); }

// A copy or move of a whole file that failed: the file it was to make, the system's cause and the
// room the copy needed (negative: not known).
void ShowFileError(const char* caption, int error, const std::string& destination, int64_t neededBytes) {
  platform::MessageBox(wave::WriteFailureNote(destination, error, neededBytes), caption, platform::MB_ICONERROR);
}

// The room a copy of `source` needs (-1 when its size cannot be had).
int64_t CopySize(const std::string& source) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(source, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

}  // namespace

std::string CWaveUtils::GetPeakFileName(const std::string& wavePath) { return GetPeakFileNameFor(wavePath); }

std::string CWaveUtils::GetSessionFileName(const std::string& wavePath) {
  return wavefiles::GetSessionFileName(wavePath);
}

int CWaveUtils::GetFileType(const std::string& path) { return GetSoundFileType(path); }

std::string CWaveUtils::FormatPositionTime(int64_t position, const WAVEFORMATEX& format, bool noFraction) {
  return wavefiles::FormatPositionTime(position, format, noFraction);
}

std::string CWaveUtils::FormatSeconds(double seconds) {
  if (seconds < 0 || std::isnan(seconds)) return kNoTime;
  if (seconds < 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%6.1fms", seconds * 1000);
    return text;
  }
  const int64_t whole = static_cast<int64_t>(std::min(seconds, 9.0e15));
  return WholeSecondsText(whole) + FractionText(seconds, whole);
}

std::string CWaveUtils::GetDiskFreeText(const std::string& path, int64_t* totalBytes, int64_t* freeBytes) {
  return wavefiles::GetDiskFreeText(path, totalBytes, freeBytes);
}

int CWaveUtils::ShowWaveError(const std::string& path, int code) {
  if (code == 0) return code;
  std::string text =
      code == WAVERR_BUFFERTOOSMALL ? std::string(kBufferTooSmallText) : platform::LoadString(WaveErrorStringId(code));
  if (!path.empty() && IsFileProblem(code)) {
    const auto access = IsWriteProblem(code) ? fileproblems::Access::kWrite : fileproblems::Access::kRead;
    if (text.find("%1") != std::string::npos) {
      // The text names the file already: only the reason is added.
      text = platform::FormatString1(text, path);
      const std::string reason = fileproblems::Reason(path, access, IsFormatProblem(code));
      if (!reason.empty()) text += "\n" + platform::LoadFormatString1(IDS_FILE_PROBLEM_REASON, reason);
    } else {
      text += "\n\n" + fileproblems::Note(path, access, IsFormatProblem(code));
    }
  }
  platform::AfxMessageBox(text, platform::MB_ICONERROR);
  return code;
}

int CWaveUtils::CopyWaveAndPeakFile(const std::string& source, const std::string& destination) {
  if (platform::SamePath(source, destination)) {
    platform::AfxMessageBox(IDS_EDIT_SAME_NAME);
    return 0;
  }
  // The user chose the name in a save dialog, which asked before a file of that name is replaced.
  // The old destination goes only once the new one is complete.
  if (const int error = CopyOver(source, destination)) {
    ShowFileError("File Error", error, destination, CopySize(source));
    return 0;
  }
  const std::string peak = GetPeakFileName(source);
  std::error_code ec;
  if (fs::exists(peak, ec))
    CopyOver(peak, GetPeakFileName(destination));
  else
    RemoveQuietly(GetPeakFileName(destination));
  return 1;
}

// Only a wave file the program reads takes a name of the user's: a working file that holds no
// recording (the empty one Find and Mark Silence lists its marks against, or one changed behind the
// program's back) stays where it is, and the user is told which file and why.
bool CWaveUtils::RefuseNotWave(const std::string& working, const std::string& name, const char* caption) {
  if (CWaveIO::GetFileInfo(working, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 0)
    return false;
  platform::MessageBox(platform::FormatString1(kNotWaveText, name) + "\n\n" +
                           fileproblems::Note(working, fileproblems::Access::kRead, true),
                       caption, platform::MB_ICONERROR);
  return true;
}

int CWaveUtils::MoveWaveFile(const std::string& source, std::string& destination, bool ask) {
  if (platform::SamePath(source, destination)) return 1;
  if (RefuseNotWave(source, destination, "File Move Error")) return 0;
  std::error_code ec;
  if (fs::exists(destination, ec) && ask) {
    const std::string question = platform::LoadFormatString1(IDS_EDIT_REPLACE_OR_RENAME, destination);
    if (platform::MessageBox(question, "File Replace", platform::MB_YESNO) != platform::IDYES) {
      platform::FileDialogRequest request;
      request.save = true;
      request.filter = "Wave File (*.wav)|*.wav|All files (*.*)|*.*||";
      request.defaultExtension = GetFileExtension(destination);
      request.initialName = destination;
      request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_PATHMUSTEXIST | platform::OFN_ENABLESIZING;
      auto chosen = platform::RequestFileName(request);
      if (!chosen || chosen->empty()) return 0;
      destination = *chosen;
      if (platform::SamePath(source, destination)) return 1;
    }
  }
  // The source is a run's private working file; the destination is a file the user keeps.
  platform::SetSavedFileMode(source, destination);
  // A rename replaces the destination in one step; across file systems the file is copied beside
  // the destination first, so the old destination stays until the new one is whole.
  fs::rename(source, destination, ec);
  int64_t needed = -1;
  if (ec && ec.value() == EXDEV) {
    needed = CopySize(source);
    const int error = CopyOver(source, destination);
    ec = error ? std::error_code(error, std::generic_category()) : std::error_code();
    if (!error) RemoveQuietly(source);
  }
  if (ec) {
    ShowFileError("File Move Error", ec.value(), destination, needed);
    return 0;
  }
  const std::string peak = GetPeakFileName(source);
  const std::string destinationPeak = GetPeakFileName(destination);
  if (fs::exists(peak, ec)) {
    fs::rename(peak, destinationPeak, ec);
    if (ec && CopyOver(peak, destinationPeak) == 0) RemoveQuietly(peak);
  } else {
    // The destination's old peaks belong to the file just replaced.
    RemoveQuietly(destinationPeak);
  }
  return 1;
}

int CWaveUtils::CopyWaveFile(const std::string& source, const std::string& destination) {
  if (platform::SamePath(source, destination)) return 1;
  if (const int error = CopyOver(source, destination)) {
    ShowFileError("File Error", error, destination, CopySize(source));
    return 0;
  }
  std::error_code ec;
  const std::string peak = GetPeakFileName(source);
  if (fs::exists(peak, ec))
    CopyOver(peak, GetPeakFileName(destination));
  else
    RemoveQuietly(GetPeakFileName(destination));
  return 1;
}

int CWaveUtils::RenameFile(const std::string& oldPath, const std::string& newPath, bool showErrors) {
  bool copyFailed = false;
  const int error = wavefiles::RenameFile(oldPath, newPath, &copyFailed);
  if (error == 0 || !showErrors) return error;
  if (copyFailed) {
    char text[2048];
    std::snprintf(text, sizeof text, "ERROR %d occurred trying to copy file %s to %s; System error string = %s",
                  error, oldPath.c_str(), newPath.c_str(), SystemErrorText(error).c_str());
    platform::MessageBox(text, "File Error", platform::MB_ICONINFORMATION);
  } else {
    platform::MessageBox(platform::FormatString2(platform::LoadString(IDS_EDIT_RENAME_FAILED), oldPath, newPath), {},
                         platform::MB_OK);
  }
  return error;
}

void InstallWaveUtilsServices() {
  WaveUtilsShowWaveError() = [](const std::string& path, int code) { return CWaveUtils::ShowWaveError(path, code); };
  WaveUtilsInsertFile() = [](int64_t position, const std::string& target, const std::string& inserted) {
    CWaveUtils utils;
    return utils.InsertFile(position, target, inserted);
  };
}
