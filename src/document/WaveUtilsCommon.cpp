/*
 * Gives file edits their shared steps: failure messages, opening a source, creating an output in a
 * required format, and replacing a file by way of a sibling copy. OpenSource, EnsureSourceOpen and
 * CreateOutput hand back a wave error code and show nothing, while CreateMixOutput turns such a
 * code into a message and a bool. WriteThroughCopy leaves the final swap to ReplaceFile, so the
 * target keeps its old content until the edited copy is complete.
 */
#include "document/WaveUtilsCommon.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"
#include "wave/WriteFailure.h"

namespace waveutils {

void ShowWriteError(const std::string& path, int error, int64_t neededBytes, const std::string& savedAs) {
  // A working copy is hidden from the user: the message speaks of the file it was to replace.
  const std::string& file = savedAs.empty() ? path : savedAs;
  platform::AfxMessageBox(
      wave::WithWriteFailureNote(platform::LoadFormatString1(IDS_WAVE_ERR_WRITE_FILE, file), file, error, neededBytes),
      platform::MB_ICONERROR);
}

void ShowReadError(const std::string& path) {
  platform::AfxMessageBox(platform::LoadFormatString1(IDS_WAVE_ERR_READ_FILE, path), platform::MB_ICONERROR);
}

void ShowSeekError() { platform::AfxMessageBox(IDS_EDIT_SEEK_MISMATCH, platform::MB_ICONEXCLAMATION); }

void ShowFormatsDiffer(unsigned icon) { platform::AfxMessageBox(IDS_EDIT_FORMATS_DIFFER, icon); }

void ShowNoMemory() { platform::AfxMessageBox(IDS_DSS_NO_MEMORY, platform::MB_ICONEXCLAMATION); }

void ShowPlainWarning(const char* text) { platform::MessageBox(text, {}, platform::MB_ICONEXCLAMATION); }

// Block align and byte rate are not compared: for PCM they follow from channels, rate and bits.
bool SameSampleFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.wBitsPerSample == b.wBitsPerSample;
}

int OpenSource(CWaveBuffer& buffer, const std::string& path) { return buffer.Open(path, !buffer.m_bFastEdit); }

// An open buffer is left as it is; a closed one is reopened under the file name it still holds.
int EnsureSourceOpen(CWaveBuffer& buffer) {
  if (buffer.IsOpen()) return WAVERR_OK;
  if (buffer.GetFileName().empty()) return WAVERR_NOTOPEN;
  return OpenSource(buffer, buffer.GetFileName());
}

int CreateOutput(CWaveBuffer& output, const WAVEFORMATEX& format, const std::string& path, int mode,
                 bool broadcastWave) {
  int rc = output.Create(format, path, mode, broadcastWave);
  if (rc != WAVERR_OK) return rc;
  // The format is read back because an existing file may have been reused: a 16-bit file met by a
  // 24-bit request is closed and gives WAVERR_BADFORMAT.
  WAVEFORMATEX existing;
  output.GetFormat(&existing);
  if (!SameSampleFormat(existing, format)) {
    output.Close();
    return WAVERR_BADFORMAT;
  }
  return WAVERR_OK;
}

bool CreateMixOutput(CWaveBuffer& output, const WAVEFORMATEX& format, const std::string& path,
                     const std::string& savedAs) {
  const int rc = CreateOutput(output, format, path);
  if (rc == WAVERR_BADFORMAT) ShowFormatsDiffer();
  if (rc != WAVERR_OK && rc != WAVERR_BADFORMAT) ShowWriteError(path, output.GetWriteError(), -1, savedAs);
  return rc == WAVERR_OK;
}

CloseOnExit::~CloseOnExit() { m_buffer.Close(); }

// Returns 0 or a nonzero error number. After a failed rename the temporary file is already
// removed, so callers have nothing to clean up.
int ReplaceFile(const std::string& temp, const std::string& target) {
  // Must come before the rename, while `target` still names the old file.
  platform::SetSavedFileMode(temp, target);
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (!ec) return 0;
  RemoveQuietly(temp);
  return ec.value() != 0 ? ec.value() : EIO;
}

bool WriteThroughCopy(const std::string& target, const std::function<bool(const std::string& copy)>& write) {
  const platform::WorkingCopy working = MakeSiblingTempName(target);
  const std::string& copy = working.Path();
  if (copy.empty()) {
    ShowWriteError(target, errno);
    return false;
  }
  std::error_code ec;
  std::filesystem::copy_file(target, copy, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    RemoveQuietly(copy);
    ShowWriteError(target, ec.value());
    return false;
  }
  // No message is shown here, so `write` has to report its own failure. It must also be done with
  // the copy when it returns true, as the rename follows at once.
  if (!write(copy)) {
    RemoveQuietly(copy);
    return false;
  }
  if (const int error = ReplaceFile(copy, target); error != 0) {
    ShowWriteError(target, error);
    return false;
  }
  return true;
}

}  // namespace waveutils
