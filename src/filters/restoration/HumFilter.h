#pragma once
// Harmonic reject filter: removes a fundamental (mains hum or any tone up to 5000 Hz) and a series
// of its harmonics, either with a cascade of resonator notches (one per component) or with an FFT
// filter that attenuates the harmonics' bins while one resonator notch takes the fundamental.
//
// Both ways measure the hum of the run's first second before the first output and prime their
// notches with it, so the hum goes from the first sample: they read that second ahead from the
// source, and give the first block out at once; only a source that cannot be read ahead (a link
// between filters, live input) has the second held back. The FFT mode runs frames of 8192 with a
// hop of 4096 and delays its output by half a frame within the run. Finish writes the rest, so the
// destination holds exactly as many samples as the source, also when the source is shorter than
// what is held back.
#include <array>
#include <cstdint>
#include <vector>

#include "dsp/IirSection.h"
#include "dsp/RealFft.h"
#include "filters/framework/VxFilter.h"
#include "filters/restoration/HumPresence.h"

class CHumFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 22;
  static constexpr int kMaxSections = 500;
  static constexpr int kMaxResonatorSections = 200;
  static constexpr int kFrameLength = 8192;
  static constexpr int kHalfFrame = kFrameLength / 2;
  // Ranges of p7; only "Full" and "120Hz" carry the fundamental in tenths of a hertz.
  static constexpr int kRangeFull = 3;
  static constexpr int kRange120Hz = 5;

  CHumFilter();

  int GetLookBehind() override { return m_nLookBehind; }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // The fundamental in Hz that the parameters ask for.
  double FundamentalHz() const;
  // Components treated by the last design (resonator mode: sections run).
  int ComponentCount() const { return m_nCount; }
  const std::vector<double>& GainTable() const { return m_gainTable; }
  // The FFT mode was chosen for the current run.
  bool FftMode() const { return m_bFftMode; }

 private:
  void Design(int fs);
  bool ResidueWanted() const { return m_nParam[4] != 0 || m_bKeepResidue; }
  bool ChannelLeftAlone(int c) const {
    return m_bBypass || (m_nChannels == 2 && ((c == 0 && m_bRightOnly) || (c == 1 && m_bLeftOnly)));
  }
  // The run's head: the first second of input, whose hum primes the notches before the first
  // output. Primes from the first block and what follows it in the source; false when the source
  // cannot be read ahead (the head is then held back).
  bool PrimeFromAhead(CWaveBuffer* in, const int32_t* x, int64_t frames);
  int64_t HeadTarget() const { return static_cast<int64_t>(kHeadSeconds * m_fs); }
  struct SteadyTone {
    double amplitude, phase, omega;  // the hum at sample n is amplitude cos(omega n + phase)
    int harmonic;
  };
  // The steady hum of the components of these harmonic numbers in `frames` input frames, per
  // channel.
  std::array<std::vector<SteadyTone>, 2> MeasureHum(const int32_t* x, int64_t frames, const int* harmonics,
                                                    int count) const;
  // That hum over the seconds before the run's first sample.
  std::vector<double> HumBefore(const std::vector<SteadyTone>& hum) const;
  // Brings the notches to the hum of the head (see the .cpp).
  void Prime(const int32_t* x, int64_t frames);
  // The outputs of `frames` input frames (interleaved) of the mode of the run, appended to `into`.
  void Filter(const int32_t* x, int64_t frames, std::vector<int32_t>& into);
  void FilterResonators(const int32_t* x, int64_t frames, std::vector<int32_t>& into);
  // One channel's sample through the notch sections (resonator mode).
  double RunSections(int channel, double v);
  // FFT mode: takes input frames and appends the outputs of every frame they complete.
  void FeedFft(const int32_t* x, int64_t frames, std::vector<int32_t>& into);
  // Forward FFT, bin gains and inverse FFT of each channel's frame.
  void TransformFrames();
  // Overlap-adds and notches positions 0 .. count-1 of the current frames, appended to `into`
  // (interleaved output samples); positions from the second half on have no next frame to overlap
  // with.
  void FrameOutputs(int count, std::vector<int32_t>& into);
  // Writes what the output takes of the end-of-run output; 0 with m_nFinishState 2 to be called
  // again.
  int Drain(CWaveBuffer* out);
  // Keeps the second half for the overlap and starts the next frame with the last half-frame of
  // input.
  void ShiftFrames();
  // Pads the current frame from `m_nPos` on with zeros.
  void PadFrames();

  int m_nLookBehind = 32768;
  int m_nChannels = 1;
  int m_fs = 44100;
  bool m_bDesigned = false;
  bool m_bPrimed = false;
  static constexpr double kPrimeSeconds = 2.5;
  // The run's first second, whose hum is measured; held back only when the source cannot be read
  // ahead.
  static constexpr double kHeadSeconds = 1.0;
  std::vector<int32_t> m_head;
  std::vector<int32_t> m_block;  // one block's outputs
  bool m_bFftMode = false;
  double m_g = 1.0;
  int m_nCount = 0;

  std::array<std::array<dsp::ResonatorSection, kMaxSections>, 2> m_sections{};
  std::array<int, kMaxSections> m_harmonic{};  // each section's harmonic number
  int m_nSectionsMade = 0;
  std::array<dsp::ResonatorSection, 2> m_notch{};
  // How much of each resonator notch a channel applies: only as much as its band holds a steady
  // tone. (The FFT way of working cuts its bins and its fundamental as set.)
  std::array<std::array<HumPresence, kMaxResonatorSections>, 2> m_presence{};

  // FFT mode: window, overlap-add normalisation, bin gains, per channel the windowed frame, the
  // raw input of each frame position (for the residue and the bypass) and the saved second half.
  std::vector<double> m_window;
  std::vector<double> m_norm;
  std::vector<double> m_gainTable;
  std::array<std::vector<double>, 2> m_frame;
  std::array<std::vector<int32_t>, 2> m_raw;
  std::array<std::vector<double>, 2> m_saved;
  dsp::RealFft m_fft;
  int m_nPos = kHalfFrame;
  bool m_bFirstFrame = true;
  int64_t m_nIn = 0;   // frames received this run
  int64_t m_nOut = 0;  // frames written this run
  // The last frame's output at the end of a run, and how much of it went out: a chain's link takes
  // one block per Finish call, so the drain may take several.
  std::vector<int32_t> m_drain;
  size_t m_nDrained = 0;
  bool m_bDraining = false;
};
