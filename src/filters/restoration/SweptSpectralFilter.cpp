#include "filters/restoration/SweptSpectralFilter.h"

#include <algorithm>
#include <cmath>

#include "wave/WaveBuffer.h"

using namespace vxspectral;

CSweptSpectralFilter::CSweptSpectralFilter() {
  SetIdentity(kFilterType, "SweptSpectral", "SweptSpectral Filter");
  m_bNoSampling = true;
}

bool CSweptSpectralFilter::StartRun(int sampleRate, int channels) {
  const double range = std::trunc(m_dFadeFraction * m_nRangeLength);
  const double quarter = std::trunc((channels == 2 ? 2 : 1) * std::max(sampleRate, 0) * 0.25);
  m_nFadeLength = static_cast<uint32_t>(std::min(range, quarter));
  m_bNoSampling = true;
  return CSpectralFilter::StartRun(sampleRate, channels);
}

void CSweptSpectralFilter::ProcessSamples(const int32_t* samples, size_t count, int sampleRate, SampleSink& sink) {
  m_bNoSampling = true;
  CSpectralFilter::ProcessSamples(samples, count, sampleRate, sink);
}

int CSweptSpectralFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  if (!in) return 0;
  return StartRun(in->GetSampleRate(), in->GetChannels()) ? 1 : 0;
}

int CSweptSpectralFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  m_bNoSampling = true;
  return CSpectralFilter::Process(in, out);
}
