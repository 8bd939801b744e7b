#include "document/WaveUtils.h"

#include "wave/WaveBuffer.h"

int CWaveUtils::ChangeWordLength(const std::string&, const std::string&, int, int, int) { return 0; }
bool CWaveUtils::ConvertWordLength(CWaveBuffer&, const std::string&, int, int, int) { return false; }
int CWaveUtils::Resample(CWaveBuffer&, const std::string&, int, int, int, int, double) { return 0; }
int CWaveUtils::ResampleFile(const std::string&, const std::string&, int, int, int, int, double) { return 0; }
int CWaveUtils::ConvertChannels(const std::string&, const std::string&, WAVEFORMATEX&, int64_t, int64_t, int, int) {
  return 0;
}
int CWaveUtils::SplitStereoFile(const std::string&, const std::string&, const std::string&, int64_t, int64_t) {
  return -1;
}
int CWaveUtils::SplitStereo(CWaveBuffer&, const std::string&, const std::string&, int64_t, int64_t) { return 1; }
int CWaveUtils::CombineMonoFiles(const std::string&, const std::string&, const std::string&) { return -1; }
