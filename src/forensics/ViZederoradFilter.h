#pragma once
// VI Zederorad (filter type 58): one ready-made cleaning chain of three stages run one after the
// other through two private memory buffers: the spectral filter, then the adaptive speech filter
// or the continuous noise filter (the stage choice), then the dynamics filter with its peaking
// equaliser. A preset holds all three stages in one file, one section each; the presets are
// grouped by a prefix made of the answers to two questions about the recording. The pure functions
// of the namespace serve its dialog and wizard.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filters/framework/VxFilter.h"
#include "forensics/VoiceId.h"

class CSpectralFilter;
class CAdaptiveFilter;
class CContNoiseFilter;
class CCompressorFilter;
class CWaveBuffer;

namespace viz {

inline constexpr const char* kDefaultPrefix = "~A1_";
inline constexpr int kRecordingTypes = 5;  // A .. E
inline constexpr int kProblems = 8;        // 0 .. 7
inline constexpr int kBinauralType = 4;    // always problem 0

// "~%c%d_" of 'A' + type and the problem (0 for the binaural type); out-of-range answers are
// brought into range.
std::string MakePrefix(int recordingType, int problem);
// The answers of a prefix; false (and 0, 0) for a text that is no prefix.
bool ParsePrefix(std::string_view prefix, int* recordingType, int* problem);
// The line the dialog shows for a prefix: the recording type's text and the problem's text.
std::string Description(std::string_view prefix);

// The dialog's spectrum points N, a power of two in 256 .. 65536 (the spectral stage's range).
int ClampSpectrumPoints(int n);
// The frequencies of the N display values the spectral stage hands out (its bins: fs / (2 N)
// apart), in Hz.
std::vector<double> SpectrumFrequencies(int n, int sampleRate);
// A display value (24-bit sample units) in dB as the graph draws it; silence gives -400 dB.
double SpectrumDb(double value);

// The equaliser point's curve over n points from 10 Hz towards half the rate: centre f Hz, linear
// gain g, width b octaves. x in Hz, y in dB.
GraphCurve EqualiserCurve(int n, int sampleRate, double f, double g, double b);
// Where a dragged point may go: no further than 0.9 x half the rate.
double LimitEqualiserFrequency(double f, int sampleRate);

// The filter's parameters from the dialog's controls: stage choice, output level in tenths of a
// dB, N, the equaliser's centre, linear gain and octaves.
void ParamsFromControls(int stageChoice, int outputTenths, int n, double f, double g, double b, int params[11]);

}  // namespace viz

class CViZederoradFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 58;
  static constexpr int kFirstLinkHistory = 16384;
  static constexpr int kFirstLinkBlock = 20480;
  static constexpr int kSecondLinkBlock = 4096;
  static constexpr int kAdaptiveType = 30;

  CViZederoradFilter();
  ~CViZederoradFilter() override;

  CFilterDialogLink* AttachDialog(CFilterDialogLink* dialog) override;
  int GetLookAhead() override;
  int GetLookBehind() override;
  // The three stages' sections of one preset file; 0 loaded, 1 missing ("ViZederorad" and the
  // older "Multifilter" both missing: nothing changes).
  int LoadPreset(std::string_view name) override;
  // The composite's own values, then each stage's section: 1 written, 0 not.
  int SavePreset(std::string_view name) override;
  void SetBypass(int32_t flag) override;
  void SetChannelBypass(int32_t leftOnly, int32_t rightOnly) override;
  void SetKeepResidue(int32_t flag) override;
  // From the dialog: p0 the stage choice, p1 the dynamics stage's output level, p3..p5 its
  // equaliser (Hz, gain x 1000, octaves x 100). The composite's own values stay as last loaded.
  int SetParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;

  int StageChoice() const { return m_stageChoice; }
  CSpectralFilter& SpectralStage() { return *m_spectral; }
  CAdaptiveFilter& AdaptiveStage() { return *m_adaptive; }
  CContNoiseFilter& NoiseStage() { return *m_noise; }
  CCompressorFilter& DynamicsStage() { return *m_dynamics; }
  // The stage that runs second.
  CVxFilter& SecondStage();

 private:
  // Runs `action` on a stage while its preset store points at this preset's section "<name>_<n>".
  template <class Action>
  auto WithStageSection(CVxFilter& stage, int position, Action&& action);

  std::unique_ptr<CSpectralFilter> m_spectral;
  std::unique_ptr<CAdaptiveFilter> m_adaptive;
  std::unique_ptr<CContNoiseFilter> m_noise;
  std::unique_ptr<CCompressorFilter> m_dynamics;
  int m_stageChoice = 0;
  std::unique_ptr<CWaveBuffer> m_first, m_second;
};
