#pragma once
// Wind noise filter: measures the signal in third-octave bands and, every 10 ms, lowers each low
// band (25 to 640 Hz) that holds wind through a cascade of fifteen peaking sections. Each section
// is a fixed allpass whose difference from its input is its band; the band's gain scales what is
// taken away and follows the detector sample by sample, so the filters never switch and a band at
// unity passes its input exactly. The gains recover as soon as the wind stops.
//
// A low band holds wind when its level per unit of bandwidth stands T times above the mean of the
// bands above 640 Hz (which wind hardly reaches, so loud wind is measured against the programme,
// not against itself), no higher than in the lowest bands (wind falls with frequency), and its
// content is wind-like: aperiodic (a flat fine spectrum, where voiced speech and notes give
// harmonic lines) and, in stereo, incoherent between the channels (wind blows on each microphone
// apart; programme reaches both). The bands are lowered only while the wind outweighs the programme
// (lowering them under a voice costs its fundamentals more than it takes of the wind) and the
// lowest bands still hold the gust (when it stops they fall at once, and the programme that
// follows passes). Each band is weighed by its wind against the programme in it: a band counts as
// windy above T times that, and is brought down to T times it, times F. While no band is lowered
// the output is the input itself.
//
// The detector hears a gust only once it has blown for a while, yet a gust's onset carries much of
// its energy. So the sections work on the input delayed by a look-ahead (0.3 s), each band
// following the decision of the update its frame belongs to; when a gust is heard, the updates
// before it that had not heard it yet, back to where the lowest bands rose, take its gains. The
// release is as prompt as the detector's. Finish hands out the delayed tail (the detector hears
// silence after the end), so the output is exactly as long as the input and aligned with it.
//
// The lowest band (under about 38 Hz, where most of a gust's energy lies and programme hardly
// reaches) is a zero-phase low-pass worked out over the delay line, so lowering it leaves the
// phase of a voice's fundamentals alone. It is lowered on its own whenever it holds wind-like
// content well above the programme's density and as much as the voice band holds (not a voice's
// or a note's own low end), for a run of updates (not a thump).
#include <array>
#include <cstdint>
#include <vector>

#include "dsp/OnePole.h"
#include "dsp/RealFft.h"
#include "filters/framework/VxFilter.h"

class CWindNoiseFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 82;
  static constexpr int kMaxBands = 30;
  static constexpr int kLowBands = 15;
  static constexpr int kGainCount = 31;
  static constexpr int kLookBehind = 64;
  // Wind is declared when at least this many low bands stand out.
  static constexpr int kWindyBandsForWind = 6;
  static constexpr double kMinGain = 0.1;
  static constexpr double kMaxGain = 1.0;
  // The dialog's meter runs 0..400.
  static constexpr int kMeterRange = 400;
  static constexpr int kMeterControlId = 4060;

  CWindNoiseFilter();

  int GetLookBehind() override { return kLookBehind; }
  void SetCurve(double* values, double* a, double* b, double* c, int count) override;
  void GetCurve(double* values, double* a, double* b, double* c, int* countOut) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  // Hands out the delayed tail; in a chain whose link takes one block at a time it asks to be
  // called again (m_nFinishState) while the tail is still queued.
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  bool UseSilentHistory() override { return true; }
  void ClampParams() override;

  // The look-ahead in frames at a sample rate.
  static int DelayFor(int sampleRate);
  // Number of analysis bands at a sample rate.
  static int BandCountFor(int sampleRate);
  double BandGain(int band) const { return m_gain[band]; }
  int BandCount() const { return m_nBands; }
  // Updates that declared wind since the last report to the dialog.
  int WindCount() const { return m_nWindCount; }
  // The meter value the last report sent.
  int LastMeter() const { return m_nLastMeter; }

 private:
  void UpdateGains();
  // One input frame through the detector and, once the delay line holds the look-ahead, the frame
  // that leaves it through the sections into `y`; true when `y` holds an output frame. A null `x`
  // feeds silence (after the end of the input).
  bool Step(const int32_t* x, int channels, double fullScale, int32_t* y);
  // What an update decided: wind (the bands lowered), wind heard but the programme let through,
  // or no wind heard yet.
  enum class Decision : uint8_t { kUnheard, kHeard, kWind };
  // Keeps the update's gains for the frames of its time, and lowers the onset of a gust just heard.
  void PushDecision(Decision decision, double lowestNow, double lowestGain);
  void ComputeSections();
  // The lowest band's zero-phase low-pass for the frames from `from` on.
  void MakeLowBlock(int64_t from);
  // The fine spectrum of the recent signal below kAnalysisHz, smoothed over updates, and from it
  // which low bands are wind-like.
  void AnalyseLowBands();

  // Analysis bands: resonator coefficients, the resonator outputs, the 5 Hz level smoother and a
  // fast level (kFastHz) that follows onsets.
  struct Band {
    double alpha = 0, beta = 0, gamma = 0;
    double y1 = 0, y2 = 0;
    double w1 = 0;
    double level = 0;
    double f1 = 0, now = 0;
  };
  // One section: a fixed second-order allpass (k1 holds the cosine term times 1 + k2) whose
  // difference from its input is the band, and its state per channel; the band's gain scales what
  // is taken. The lowest band has no section (see MakeLowBlock).
  struct Section {
    double k1 = 0, k2 = 0;
    bool active = true;
    double x1[2] = {0, 0}, x2[2] = {0, 0}, y1[2] = {0, 0}, y2[2] = {0, 0};
  };

  int m_fs = 44100;
  int m_nBands = 30;
  std::array<Band, kMaxBands> m_bands{};
  double m_s1 = 0, m_s2 = 0;  // detector input one and two samples back
  dsp::OnePoleSection m_smoother, m_fastSmoother;
  std::array<double, kGainCount> m_gain;
  std::array<double, kLowBands> m_applied{};  // the gains the sections apply, following m_gain
  double m_attackShare = 0, m_releaseShare = 0;
  std::array<Section, kLowBands> m_sections{};
  double m_dThreshold = 1.0;    // T
  double m_dAttenuation = 0.9;  // F
  double m_dUpdateCounter = 0;
  int m_nWindCount = 0;
  int m_nLastMeter = 0;
  uint32_t m_nLastReport = 0;

  // Fine analysis: the last m_nFft frames of each channel, their window and transform.
  int m_nFft = 8192;
  int m_nChannels = 1;
  int64_t m_nFrames = 0;
  std::vector<double> m_history[2];
  std::vector<double> m_window, m_work[2];
  dsp::RealFft m_fft;
  int m_nBins = 0;                                       // bins analysed (up to kAnalysisHz)
  std::vector<double> m_power[2], m_crossRe, m_crossIm;  // smoothed over updates
  std::array<bool, kLowBands> m_windLike{};
  std::array<std::vector<double>, kLowBands> m_sustain;  // each band's wind level, last updates
  int64_t m_nUpdates = 0;
  // Look-ahead: the delayed input (interleaved), the decisions over it (kLowBands per update,
  // oldest overwritten) and the tail Finish still has to hand out.
  int m_nDelay = 0;
  std::vector<int32_t> m_delayLine;
  std::vector<double> m_decisions;
  int m_nDecisionSlots = 1;
  int64_t m_nDecisions = 0;
  int m_nUpdatePeriod = 1;
  std::vector<double> m_slotLowest;
  std::vector<Decision> m_slotDecision;
  std::vector<double> m_slotLowestGain;
  int m_nLowestRun = 0;
  double m_dLowestShare = 0;
  // The lowest band: the forward half beside the delay line, its state, and the band for a block
  // of frames leaving the delay line.
  double m_dLowShare = 0;
  int m_nLowWarmUp = 0, m_nLowBlock = 1;
  int64_t m_nLowBlockStart = 0;
  std::vector<double> m_lowForward, m_lowBand;
  double m_lowState[2][2] = {};
  std::vector<int32_t> m_tail;
  size_t m_nTailPos = 0;
  bool m_bTailMade = false;
  double m_dGustLevel = 0, m_dGustDecay = 0;  // the lowest bands' density while the wind blows
};
