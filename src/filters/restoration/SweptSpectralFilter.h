#pragma once
// Swept spectral filter: the spectral filter in a form that never samples the signal. Its curves
// come only from its breakpoints (or from spectra set before the run), so they never change during
// a run. No dialog of its own; it runs wherever a filter runs by type number, with presets in its
// own folder.
#include <cstdint>

#include "filters/restoration/SpectralFilter.h"

class CSweptSpectralFilter : public CSpectralFilter {
 public:
  static constexpr int kFilterType = 62;

  CSweptSpectralFilter();

  // The length (samples) of the range a fade would cover. Nothing sets it, so the fade length is 0
  // and every frame gets the full curve.
  uint32_t m_nRangeLength = 0;
  uint32_t FadeLength() const { return m_nFadeLength; }

  bool StartRun(const FilterRunSpec& spec) override;
  void ProcessSamples(const int32_t* samples, size_t count, int sampleRate, vxspectral::SampleSink& sink) override;

 private:
  uint32_t m_nFadeLength = 0;
  double m_dFadeFraction = 1.0;
};
