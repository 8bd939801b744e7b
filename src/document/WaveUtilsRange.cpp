#include "document/WaveUtils.h"

#include "wave/WaveBuffer.h"

bool CWaveUtils::CopyRange(CWaveBuffer&, const std::string&, int64_t, int64_t, int64_t, int64_t) { return false; }
bool CWaveUtils::CopyRangeToFile(const std::string&, const std::string&, int64_t, int64_t, int64_t, int64_t) {
  return false;
}
int CWaveUtils::InsertFile(int64_t, const std::string&, const std::string&) { return 0; }
int CWaveUtils::DeleteRange(const std::string&, int64_t, int64_t) { return 0; }
bool CWaveUtils::Reverse(CWaveBuffer&, int64_t, int64_t, const std::string&, int64_t) { return false; }
int CWaveUtils::RemoveSegments(CWaveBuffer&, const std::string&, std::vector<WaveSegment>, double) { return 0; }
