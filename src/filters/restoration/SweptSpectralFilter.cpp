/*
 * Turns m_bNoSampling back on before each hand-over to the base spectral filter, so a value
 * changed in between never reaches its run or block code.
 */
#include "filters/restoration/SweptSpectralFilter.h"

#include <algorithm>
#include <cmath>

using namespace vxspectral;

CSweptSpectralFilter::CSweptSpectralFilter() {
  SetIdentity(kFilterType, "SweptSpectral", "SweptSpectral Filter");
  m_bNoSampling = true;
}

bool CSweptSpectralFilter::StartRun(const FilterRunSpec& spec) {
  const int channels = spec.channels, sampleRate = spec.sampleRate;
  const double range = std::trunc(m_dFadeFraction * m_nRangeLength);
  // Caps the fade at a quarter second of interleaved samples: 22050 for stereo at 44100 Hz. A
  // negative rate counts as 0, keeping the unsigned cast valid.
  const double quarter = std::trunc((channels == 2 ? 2.0 : 1.0) * std::max(sampleRate, 0) * 0.25);
  m_nFadeLength = static_cast<uint32_t>(std::min(range, quarter));
  m_bNoSampling = true;
  return CSpectralFilter::StartRun(spec);
}

void CSweptSpectralFilter::ProcessSamples(const int32_t* samples, size_t count, int sampleRate, SampleSink& sink) {
  m_bNoSampling = true;
  CSpectralFilter::ProcessSamples(samples, count, sampleRate, sink);
}
