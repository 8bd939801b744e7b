#include "document/WaveUtils.h"

#include "wave/WaveBuffer.h"

int CWaveUtils::ApplyGainCurve(CWaveBuffer&, int64_t, int64_t, const std::string&, int, double, double, double,
                               double) {
  return 0;
}
