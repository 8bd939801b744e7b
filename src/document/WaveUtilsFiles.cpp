#include "document/WaveUtils.h"

#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"

std::string CWaveUtils::GetPeakFileName(const std::string& wavePath) { return GetPeakFileNameFor(wavePath); }
std::string CWaveUtils::GetSessionFileName(const std::string& wavePath) {
  return RemoveFileExtension(wavePath) + ".ses";
}
int CWaveUtils::GetFileType(const std::string&) { return 0; }
std::string CWaveUtils::FormatPositionTime(int64_t, const WAVEFORMATEX&, bool) { return {}; }
std::string CWaveUtils::FormatSeconds(double) { return {}; }
std::string CWaveUtils::GetDiskFreeText(const std::string&, int64_t*, int64_t*) { return "---"; }
int CWaveUtils::ShowWaveError(const std::string&, int code) { return code; }
int CWaveUtils::CopyWaveAndPeakFile(const std::string&, const std::string&) { return 0; }
int CWaveUtils::MoveWaveFile(const std::string&, std::string&, bool) { return 0; }
int CWaveUtils::CopyWaveFile(const std::string&, const std::string&) { return 0; }
int CWaveUtils::RenameFile(const std::string&, const std::string&, bool) { return 1; }

void InstallWaveUtilsServices() {}
