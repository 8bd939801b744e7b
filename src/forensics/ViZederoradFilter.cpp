/*
 * Runs audio through a chain of three stages, with two in-memory buffers linking them, and
 * converts between the dialog's answers, points and controls and the values the chain stores. The
 * stage choice is the state the rest turns on: loading a preset or setting parameters fixes it,
 * and starting, processing, finishing and preset access all ask for the second stage through it. A
 * run calls Start, which prepares both links and starts the stages in order, then Process for the
 * blocks, then Finish, which drains the stages front to back. The functions in the namespace keep
 * no state.
 */
#include "forensics/ViZederoradFilter.h"

#include "filters/framework/StageLink.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "filters/effects/CompressorFilter.h"
#include "filters/restoration/AdaptiveFilter.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/SpectralFilter.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "wave/WaveBuffer.h"

namespace viz {
namespace {
// Indexed by the prefix's letter minus 'A', so the order here is part of the preset naming: moving
// an entry would relabel existing presets.
constexpr const char* kTypeTexts[kRecordingTypes] = {"Single Talker", "Multiple Talkers", "Telephone or Radio",
                                                     "Background Sounds", "Binarual Recording"};
// Indexed by the prefix's digit. Each text starts with a space because it is appended directly to
// the type's text: "~B3_" reads "Multiple Talkers Muffled or Muted".
constexpr const char* kProblemTexts[kProblems] = {"",
                                                  " Hissy or Siblant Noise",
                                                  " Low Freq Rumbling",
                                                  " Muffled or Muted",
                                                  " Power Line Hum",
                                                  " Buzz",
                                                  " Steady Tones",
                                                  " Variable Tones"};
constexpr int kSmallestPoints = 256;
constexpr int kLargestPoints = 65536;
}  // namespace

// Both answers are clamped first, so the result has exactly four characters, as ParsePrefix
// requires. Type 1 with problem 3 gives "~B3_"; type 4 with problem 5 gives "~E0_".
std::string MakePrefix(int recordingType, int problem) {
  const int type = std::clamp(recordingType, 0, kRecordingTypes - 1);
  const int p = type == kBinauralType ? 0 : std::clamp(problem, 0, kProblems - 1);
  char text[8];
  std::snprintf(text, sizeof text, "~%c%d_", 'A' + type, p);
  return text;
}

// The outputs are written on failure too, as 0 and 0, so Description can index its tables without
// checking the result and shows the first type's text for a text that is no prefix. Either pointer
// may be null.
bool ParsePrefix(std::string_view prefix, int* recordingType, int* problem) {
  int type = 0, p = 0;
  const bool ok = prefix.size() == 4 && prefix[0] == '~' && prefix[1] >= 'A' && prefix[1] < 'A' + kRecordingTypes &&
                  prefix[2] >= '0' && prefix[2] < '0' + kProblems && prefix[3] == '_';
  if (ok) {
    type = prefix[1] - 'A';
    p = prefix[2] - '0';
  }
  if (recordingType) *recordingType = type;
  if (problem) *problem = p;
  return ok;
}

std::string Description(std::string_view prefix) {
  int type = 0, problem = 0;
  ParsePrefix(prefix, &type, &problem);
  return std::string(kTypeTexts[type]) + kProblemTexts[problem];
}

// Rounds up to the next power of two: 300 becomes 512, 0 or a negative count becomes 256, and
// anything above 65536 becomes 65536.
int ClampSpectrumPoints(int n) {
  int p = kSmallestPoints;
  while (p < n && p < kLargestPoints) p *= 2;
  return p;
}

std::vector<double> SpectrumFrequencies(int n, int sampleRate) {
  // The vector has the clamped length, which can differ from the count asked for. With 1024 points
  // at 48000 Hz the spacing is 23.4375 Hz and the last entry is about 23976.6 Hz, one step below
  // half the rate.
  n = ClampSpectrumPoints(n);
  std::vector<double> f(static_cast<size_t>(n));
  const double spacing = sampleRate / (2.0 * n);
  for (int i = 0; i < n; ++i) f[i] = i * spacing;
  return f;
}

// A magnitude of 2^21 is drawn at 0 dB, so a 24-bit full-scale value of 2^23 lands near +12 dB.
// The 1e-20 floor keeps the logarithm finite for zero.
double SpectrumDb(double value) { return 20 * std::log10(std::max(std::abs(value) * std::pow(2.0, -21), 1e-20)); }

// At 44100 Hz the limit is 19845 Hz. There is no lower limit here.
double LimitEqualiserFrequency(double f, int sampleRate) { return std::min(f, 0.9 * sampleRate / 2.0); }

GraphCurve EqualiserCurve(int n, int sampleRate, double f, double g, double b) {
  GraphCurve curve;
  if (n < 1 || sampleRate <= 0) return curve;
  const double half = sampleRate / 2.0;
  // Both values are divisors below, so zero, negative or non-finite input is replaced before use.
  g = g > 0 && std::isfinite(g) ? g : 1e-6;
  f = f > 0 && std::isfinite(f) ? f : 10.0;
  // This equals 2^(b/2) - 2^(-b/2), the bandwidth relative to the centre: about 0.707 for one
  // octave.
  double o = 2 * std::sinh(std::log(2.0) * b / 2);
  // Only a boost is widened. The factor cancels against the division by g in d, which makes a
  // boost of g and a cut of 1/g mirror images in dB, apart from the tiny im term.
  if (g > 1) o *= std::sqrt(g);
  // The exponential is 2^(b/2), so this tests the band's upper edge against 0.55 of half the rate.
  // Past it the gain becomes 1 and the whole curve is 0 dB: at 44100 Hz and one octave, that
  // happens for centres above about 8575 Hz.
  if (std::exp(b * 0.69315 / 2) * f > 0.55 * half) {
    f = 10;
    g = 1;
    o = 2 * std::sinh(std::log(2.0) * b / 2);
  }
  const double root = std::sqrt(g);
  curve.x.resize(n);
  curve.y.resize(n);
  for (int i = 0; i < n; ++i) {
    // Points are spaced evenly in log frequency. Points 0 and 1 both lie at 10 Hz, and dividing by
    // n leaves the last point short of half the rate.
    const double x = i < 1 ? 10.0 : std::pow(10.0, 1 + (i - 1) * (std::log10(half) - 1) / n);
    const double w = 1 - (x / f) * (x / f), a = o * x / f;
    const double d = w * w + a * a / g;
    double db = 0;
    // d is 0 only when both terms vanish, for instance a zero-width band exactly at its centre;
    // the point then stays at 0 dB. Otherwise w is 0 at x = f and the ratio is g, so a gain of 2
    // peaks at about 6 dB.
    if (d > 0) {
      const double re = (w * w + a * a) / d;
      const double im = (root * w * a - a * w / root) / d * 0.00001;
      db = 20 * std::log10(std::max(std::sqrt(re * re + im * im), 1e-20));
    }
    curve.x[i] = x;
    curve.y[i] = db;
  }
  return curve;
}

void ParamsFromControls(int stageChoice, int outputTenths, int n, double f, double g, double b, int params[11]) {
  // Fractions survive as scaled integers that SetParams divides back: a gain of 1.413 is stored as
  // 1413 and 1.5 octaves as 150. The centre loses its fraction, so 1234.9 Hz becomes 1234.
  const int values[11] = {stageChoice,
                          outputTenths,
                          ClampSpectrumPoints(n),
                          static_cast<int>(std::trunc(f)),
                          static_cast<int>(std::lround(g * 1000)),
                          static_cast<int>(std::lround(b * 100)),
                          0,
                          0,
                          0,
                          0,
                          0};
  std::copy(values, values + 11, params);
}

}  // namespace viz

// All four stages exist for the object's whole life, whichever second stage is chosen, so settings
// of the idle one outlast a change of choice. The chain starts with the adaptive stage, since
// m_stageChoice is 0 whatever the default first parameter says.
CViZederoradFilter::CViZederoradFilter()
    : m_spectral(std::make_unique<CSpectralFilter>()),
      m_adaptive(std::make_unique<CAdaptiveFilter>()),
      m_noise(std::make_unique<CContNoiseFilter>()),
      m_dynamics(std::make_unique<CCompressorFilter>()),
      m_first(std::make_unique<CWaveBuffer>(kFirstLinkHistory, kFirstLinkBlock)),
      m_second(std::make_unique<CWaveBuffer>(kSecondLinkBlock, kSecondLinkBlock)) {
  SetIdentity(kFilterType, "ViZederorad", "ViZederorad");
  SetDefaultParams({10, 60, 1, 0, 0, 0, 0, 0, 0, 0, 0});
  m_strPrefix = viz::kDefaultPrefix;
}

// Defined here because the header only forward-declares the stage classes, and unique_ptr needs
// the complete types to delete them.
CViZederoradFilter::~CViZederoradFilter() = default;

CVxFilter& CViZederoradFilter::SecondStage() {
  return m_stageChoice == 0 ? static_cast<CVxFilter&>(*m_adaptive) : static_cast<CVxFilter&>(*m_noise);
}

CFilterDialogLink* CViZederoradFilter::AttachDialog(CFilterDialogLink* dialog) {
  m_spectral->AttachDialog(dialog);
  m_adaptive->AttachDialog(dialog);
  m_dynamics->AttachDialog(dialog);
  m_noise->AttachDialog(nullptr);
  // The stages attached last made themselves the dialog's filter; the composite is.
  return CVxFilter::AttachDialog(dialog);
}

int CViZederoradFilter::GetLookAhead() { return m_dynamics->GetLookAhead(); }
// The spectral stage is the one that reads the chain's own input, so its history need is the
// chain's.
int CViZederoradFilter::GetLookBehind() { return m_spectral->GetLookBehind(); }

// The stage's three names are copied first and put back after the action, so the redirection lasts
// for one call. The action must return a value, as the result is held while the names are
// restored. Keep this definition above its callers: its return type is deduced.
template <class Action>
auto CViZederoradFilter::WithStageSection(CVxFilter& stage, int position, Action&& action) {
  const std::string section = stage.m_strSection, folder = stage.m_strSubFolder, prefix = stage.m_strPrefix;
  stage.m_strSection = stage.GetShortName() + "_" + std::to_string(position);
  stage.m_strSubFolder = m_strSubFolder;
  stage.m_strPrefix = m_strPrefix;
  auto result = action(stage);
  stage.m_strSection = section;
  stage.m_strSubFolder = folder;
  stage.m_strPrefix = prefix;
  return result;
}

int CViZederoradFilter::LoadPreset(std::string_view name) {
  int v[kPresetParamCount] = {};
  int count = kPresetParamCount;
  int choice = 0;
  if (ReadPresetValues(name, v, &count) == 0) {
    choice = v[0];
  } else {
    // Older presets kept the composite's values in a section of the Multi-Filter's name.
    const std::string own = m_strSection;
    m_strSection = "Multifilter";
    // The count is passed by pointer, so it is set back to the full capacity before the second
    // read.
    count = kPresetParamCount;
    const int missing = ReadPresetValues(name, v, &count);
    m_strSection = own;
    if (missing != 0) return 1;
    choice = v[1] == kAdaptiveType ? 0 : 1;
  }
  // Any nonzero value means the noise stage, so a stored 10 counts as 1. This comes before the
  // comparison below, which would otherwise see 10 and 1 as different choices.
  choice = choice == 0 ? 0 : 1;
  if (choice != m_stageChoice && g_Busy.load() != 0) {
    // A running preview was made with the other second stage: it stops.
    g_Abort = 1;
    platform::PumpMessages();
  }
  // Must be set before the stages load: SecondStage() reads it to pick which stage takes the
  // section numbered 2. The other second stage keeps its settings.
  m_stageChoice = choice;
  m_nParam[0] = choice;
  // P1 the output level, P3..P5 the output equaliser's centre, gain and bandwidth.
  for (int i = 1; i <= 5; ++i) m_nParam[i] = v[i];
  auto load = [&](CVxFilter& stage) { return stage.LoadPreset(name); };
  WithStageSection(*m_spectral, 1, load);
  WithStageSection(SecondStage(), 2, load);
  WithStageSection(*m_dynamics, 3, load);
  // The spectral stage stores its size as an index: 0 gives 256 points and 2 gives 1024. This and
  // the next line replace the values copied from the preset above, so the composite shows what its
  // stages really loaded.
  m_nParam[2] = 1 << (std::clamp(m_spectral->m_nParam[3], 0, CSpectralFilter::kMaxSizeIndex) + 8);
  // Slot 4 of the dynamics stage is the output level, the same slot SetParams fills from p1.
  m_nParam[1] = m_dynamics->m_nParam[4];
  m_bParamsChanged = 1;
  return 0;
}

int CViZederoradFilter::SavePreset(std::string_view name) {
  // The first value is the stage choice the preset's sections belong to (the constructor's 10
  // would reload the noise stage's section for an adaptive chain).
  m_nParam[0] = m_stageChoice;
  if (!CVxFilter::SavePreset(name)) return 0;
  auto save = [&](CVxFilter& stage) { return stage.SavePreset(name); };
  // The results are collected before they are combined, so one failed section doesn't keep the
  // later ones from being tried. A return of 0 can therefore leave some sections written.
  const int a = WithStageSection(*m_spectral, 1, save);
  const int b = WithStageSection(SecondStage(), 2, save);
  const int c = WithStageSection(*m_dynamics, 3, save);
  return a && b && c ? 1 : 0;
}

// The idle second stage gets the flag too, so it is already right if the stage choice changes
// later.
void CViZederoradFilter::SetBypass(int32_t flag) {
  for (CVxFilter* stage : {static_cast<CVxFilter*>(m_spectral.get()), static_cast<CVxFilter*>(m_adaptive.get()),
                           static_cast<CVxFilter*>(m_noise.get()), static_cast<CVxFilter*>(m_dynamics.get())})
    stage->SetBypass(flag);
  CVxFilter::SetBypass(flag);
}

void CViZederoradFilter::SetChannelBypass(int32_t leftOnly, int32_t rightOnly) {
  // Every stage leaves the other channel alone, or a "left only" run would still change the right.
  for (CVxFilter* stage : {static_cast<CVxFilter*>(m_spectral.get()), static_cast<CVxFilter*>(m_adaptive.get()),
                           static_cast<CVxFilter*>(m_noise.get()), static_cast<CVxFilter*>(m_dynamics.get())})
    stage->SetChannelBypass(leftOnly, rightOnly);
  CVxFilter::SetChannelBypass(leftOnly, rightOnly);
}

void CViZederoradFilter::SetKeepResidue(int32_t flag) {
  for (CVxFilter* stage : {static_cast<CVxFilter*>(m_spectral.get()), static_cast<CVxFilter*>(m_adaptive.get()),
                           static_cast<CVxFilter*>(m_noise.get()), static_cast<CVxFilter*>(m_dynamics.get())})
    stage->SetKeepResidue(flag);
  CVxFilter::SetKeepResidue(flag);
}

int CViZederoradFilter::SetParams(int p0, int p1, int /*p2*/, int p3, int p4, int p5, int, int, int, int, int) {
  m_stageChoice = p0 == 0 ? 0 : 1;
  int* d = m_dynamics->m_nParam;
  // Resubmits the dynamics stage's current values with only slot 4, the output level, replaced.
  // They are passed by value, so reading them from the stage's own array is fine even if the call
  // rewrites it.
  m_dynamics->SetParams(d[0], d[1], d[2], d[3], p1, d[5], d[6], d[7], d[8], d[9], d[10]);
  m_dynamics->SetOutputEq(true, p3, p4 / 1000.0, p5 / 100.0);
  // Kept as given, so that a preset saved now holds the values the run uses.
  m_nParam[0] = m_stageChoice;
  m_nParam[1] = p1;
  m_nParam[3] = p3;
  m_nParam[4] = p4;
  m_nParam[5] = p5;
  m_bParamsChanged = 1;
  return 0;
}

int CViZederoradFilter::Start(CWaveBuffer* in, CWaveBuffer* out) {
  if (!in) return 0;
  WAVEFORMATEX format;
  in->GetFormat(&format);
  CVxFilter& second = SecondStage();
  // Both links take the input's format and are prepared before any stage starts, because each
  // stage is handed its link as output or input. The second is sized by what the dynamics stage
  // needs behind and ahead.
  if (!PrepareStageLink(*m_first, format, kFirstLinkHistory, m_spectral->GetLookAhead()) ||
      !PrepareStageLink(*m_second, format, m_dynamics->GetLookBehind(), m_dynamics->GetLookAhead()))
    return 0;
  // Only the stage that runs is started: a noise stage without a noise print would refuse (with
  // its message) a run that never uses it. A stage that cannot start ends the run: it would
  // otherwise process buffers it never set up.
  if (!m_spectral->Start(in, m_first.get())) return 0;
  if (!second.Start(m_first.get(), m_second.get())) return 0;
  m_dynamics->m_bLiveDisplay = 1;
  return m_dynamics->Start(m_second.get(), out);
}

// Each buffer has its history kept only after the stage that reads it has run. A failing stage
// ends the call at once, so the stages after it never see that block.
int CViZederoradFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  CVxFilter& second = SecondStage();
  if (!m_spectral->Process(in, m_first.get())) return 0;
  KeepStageHistory(in);
  if (!second.Process(m_first.get(), m_second.get())) return 0;
  KeepStageHistory(m_first.get());
  if (!m_dynamics->Process(m_second.get(), out)) return 0;
  KeepStageHistory(m_second.get());
  return 1;
}

// Each stage is finished only after it has processed what the stage before it released at its own
// end. Finishing a later stage earlier would cut off that tail.
int CViZederoradFilter::Finish(CWaveBuffer* in, CWaveBuffer* out) {
  CVxFilter& second = SecondStage();
  m_spectral->Finish(in, m_first.get());
  KeepStageHistory(in);
  second.Process(m_first.get(), m_second.get());
  KeepStageHistory(m_first.get());
  m_dynamics->Process(m_second.get(), out);
  KeepStageHistory(m_second.get());
  // The second stage can release more output here, which is why the dynamics stage processes its
  // link once more before its own Finish.
  second.Finish(m_first.get(), m_second.get());
  KeepStageHistory(m_first.get());
  m_dynamics->Process(m_second.get(), out);
  KeepStageHistory(m_second.get());
  m_dynamics->Finish(m_second.get(), out);
  KeepStageHistory(m_second.get());
  m_nFinishState = kFinishDone;
  return 1;
}
