#include "document/WaveUtils.h"

#include "wave/WaveBuffer.h"

int CWaveUtils::PasteOver(const std::string&, const std::string&, int64_t, int64_t, int64_t, int64_t, int, int) {
  return 0;
}
int CWaveUtils::PasteMix(CWaveBuffer&, int64_t&, int64_t&, const std::string&, int64_t, int64_t, const std::string&,
                         int, int) {
  return 0;
}
bool CWaveUtils::Crossfade(const std::string&, const std::string&, int64_t, int64_t, int64_t, int64_t, int, int, int,
                           int, int, bool, bool) {
  return false;
}
int CWaveUtils::Interpolate(const std::string&, int64_t, int64_t, int, int, int, int, double, double) { return 0; }
int CWaveUtils::GenerateTone(int, const WAVEFORMATEX&, const std::string&, double, double, double) { return 0; }
