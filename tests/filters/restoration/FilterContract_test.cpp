// What every registered restoration filter must do, run through the program's own block loop:
// made by its type number with its names, Bypass gives the input exactly, Keep Residue gives what
// the filter removed, left only / right only leave the other channel alone, every rate and block
// size runs to the end, and the output is as long as the input. A family of filters joins by
// registering its table and giving each type a row here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SpeechSignalTestSupport.h"
#include "ToneFilterTestSupport.h"
#include "filters/framework/BlockRun.h"
#include "filters/framework/FilterTypes.h"
#include "filters/restoration/AutoHumFilter.h"
#include "filters/restoration/ClickFilterTestSupport.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/RegisterRestorationFilters.h"
#include "filters/restoration/SpectralFilter.h"
#include "support/Fixtures.h"
#include "support/Signals.h"

namespace {

// How a filter's Keep Residue output relates to its processed output.
enum class Residue {
  InputMinusOutput,  // residue = input - processed
  OutputMinusInput,  // the narrow crackle filter keeps its own sign
  RightChannel,      // processed + residue = the right (desired) channel in both outputs (adaptive)
  ChannelMean,       // processed + residue = (left + right) / 2 in both outputs (speech)
  NoiseStageOnly,    // the residue is one stage's part only: far smaller than the input (VO Rarad)
  None,              // no Keep Residue (the EZ chain's stages get none; its dialog has none)
};

// The test signal a filter is meant for, at a rate and length.
enum class Signal { Damaged, Busy, Noise, Speech, Wind };

struct ContractCase {
  const char* name;
  int type;
  const char* shortName;
  int typeField;  // what the object reports as its type
  std::function<void(CVxFilter&)> setUp;
  Signal signal;
  Residue residue;
  int residueTolerance;  // the filter's own rounding of the two results
  std::function<void(CVxFilter&)> keepResidue;
  std::function<bool(int rate)> refusesRate;
  bool analysisOnly = false;
};

void Params(CVxFilter& f, std::vector<int> p) {
  p.resize(kPresetParamCount);
  f.SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
}
auto With(std::vector<int> p) {
  return [p](CVxFilter& f) { Params(f, p); };
}
void Flag(CVxFilter& f) { f.SetKeepResidue(1); }
auto Param(int index) {
  return [index](CVxFilter& f) { f.m_nParam[index] = 1; };
}
bool Never(int) { return false; }

const std::vector<ContractCase>& Cases() {
  static const std::vector<ContractCase> cases = {
      // The click, crackle and clip repairs.
      {"Impulse", 15, "Impulse", 15, [](CVxFilter&) {}, Signal::Damaged, Residue::InputMinusOutput, 1, Flag, Never},
      {"DeClipper", 37, "DeClipper", 37, With({55, 2, 0, 20}), Signal::Damaged, Residue::InputMinusOutput, 1, Flag,
       Never},
      {"EzImpulse", 43, "EzImpulse", 43, With({500, 500, 1, 975, 1}), Signal::Damaged, Residue::None, 1, Flag,
       [](int rate) { return rate > 191999; }},
      {"NarrowCrackle", 54, "NarrowCrackle", 54, [](CVxFilter&) {}, Signal::Damaged, Residue::OutputMinusInput, 1, Flag,
       Never},
      {"BigClick", 59, "BigClick", 59, [](CVxFilter&) {}, Signal::Damaged, Residue::InputMinusOutput, 1, Flag, Never},
      // The deviation detector's longest window, for bursts of several milliseconds.
      {"CellPhone", 68, "CellPhone", 68, With({0, 140, 0, 0, 800}), Signal::Damaged, Residue::InputMinusOutput, 1, Flag,
       Never},
      // The frequency-domain filters, set to a strong, audible change.
      {"ContinuousNoise", 8, "ContinuousNoise", 8,
       [](CVxFilter& f) {
         Params(f, {1, 100, 60, 512, 50, 2});
         const CurvePoint pts[2] = {{0, 1e6, 1e6}, {512, 1e6, 1e6}};
         static_cast<CContNoiseFilter&>(f).SetCurvePoints(2, pts);
       },
       Signal::Noise, Residue::InputMinusOutput, 2, Flag, Never},
      {"Spectral", 36, "Spectral", 36,
       [](CVxFilter& f) {
         Params(f, {0, 0, -20, 1, 50, 11});
         static_cast<CSpectralFilter&>(f).ResetCurvePoints(11, 512);
       },
       Signal::Noise, Residue::InputMinusOutput, 2, Flag, Never},
      {"SweptSpectral", 62, "SweptSpectral", 62,
       [](CVxFilter& f) {
         Params(f, {0, 0, -20, 1, 50, 11});
         static_cast<CSpectralFilter&>(f).ResetCurvePoints(11, 512);
       },
       Signal::Noise, Residue::InputMinusOutput, 2, Flag, Never},
      {"NoisePrint", 9, "AverageFFT", 9, With({256}), Signal::Noise, Residue::None, 0, Flag, Never, true},
      {"NoisePrint2", 85, "AverageFFT", 9, With({256}), Signal::Noise, Residue::None, 0, Flag, Never, true},
      // Median, dynamic noise, harmonic reject, VO Rarad, automatic hum, wind.
      {"Median", 6, "Median", 6, With({0, 7}), Signal::Busy, Residue::InputMinusOutput, 1, Param(5), Never},
      {"MedianWeighted", 7, "Median", 6, With({0, 9, 60}), Signal::Busy, Residue::InputMinusOutput, 1, Param(5), Never},
      {"DynamicNoise", 18, "DynamicNoise", 18, With({8000, 2000, 20, 200, 0, -400}), Signal::Busy,
       Residue::InputMinusOutput, 1, Flag, Never},
      {"HarmRejectIir", 22, "HarmReject", 22, With({6000, 40, 25, 0, 0, 1, 100, 1}), Signal::Busy,
       Residue::InputMinusOutput, 1, Param(4), Never},
      {"HarmRejectFft", 22, "HarmReject", 22, With({5000, 40, 25, 1, 0, 0, 100, 0}), Signal::Busy,
       Residue::InputMinusOutput, 1, Param(4), Never},
      {"VoRarad", 49, "VoRarad", 49, With({10, 60, 20, 1}), Signal::Busy, Residue::NoiseStageOnly, 1, Flag, Never},
      {"AutoHum", 50, "AutoHum", 50, With({1}), Signal::Busy, Residue::InputMinusOutput, 1, Flag, Never},
      {"AutoHumDetect", 50, "AutoHum", 50, With({CAutoHumFilter::kHumDetect}), Signal::Busy, Residue::InputMinusOutput,
       1, Flag, Never},
      {"WindNoise", 82, "WindNoise", 82, [](CVxFilter&) {}, Signal::Wind, Residue::InputMinusOutput, 1, Flag, Never},
      // The adaptive, spectral subtraction and speech filters.
      {"Adaptive", 30, "Adaptive", 30, With({500, 0, 0, 128, 0, 0, 1, 0, -1000}), Signal::Speech, Residue::RightChannel,
       2, Flag, Never},
      // A mono run needs a reference delay (without one the reference is the signal itself).
      {"DSS", 47, "DSS", 47, With({60, 100, 0, 1, 50}), Signal::Speech, Residue::InputMinusOutput, 2, Flag, Never},
      {"RizuVuver", 69, "RizuVuver", 69, With({0, 6000}), Signal::Speech, Residue::InputMinusOutput, 258, Flag,
       [](int rate) { return rate < 12001 || rate > 48000; }},
  };
  return cases;
}

// A signal the time-domain filters all change: a tone, hum, a low tone, hiss and clicks.
std::vector<int32_t> BusySignal(int fs, int frames, int channels) {
  auto x = tone_test::Mix(vxtest::Tone(700, 0.2, fs, frames, channels), vxtest::Noise(0.02, frames, channels, 7));
  x = tone_test::Mix(x, vxtest::Tone(60, 0.1, fs, frames, channels, 0.3));
  x = tone_test::Mix(x, vxtest::Tone(40, 0.2, fs, frames, channels, 0.5));
  for (int f = 300; f < frames; f += 2000) vxtest::AddClick(x, channels, f, 0.3, 2);
  return x;
}

// A quiet tone under rumble that blows on each channel apart (noise low-passed twice near 120 Hz):
// what the wind filter changes, where it leaves programme alone.
std::vector<int32_t> WindSignal(int fs, int frames, int channels) {
  std::vector<int32_t> x = vxtest::Tone(700, 0.01, fs, frames, channels);
  const std::vector<int32_t> rumble = vxtest::Rumble(4.0, fs, frames, channels);
  for (size_t i = 0; i < x.size(); ++i) x[i] += rumble[i];
  return x;
}

// Speech with a little noise on the left, louder noise on the right, so that a channel mix-up shows.
std::vector<int32_t> SpeechStereo(int frames) {
  return speech_test::Interleave(
      speech_test::Add(speech_test::SpeechLike(frames, 44100, 0.2 * 8388607), speech_test::WhiteNoise(frames, 5e4, 1)),
      speech_test::WhiteNoise(frames, 3e5, 2));
}

// The stereo signal of a case at 44.1 kHz for the flag checks.
std::vector<int32_t> FlagSignal(Signal s) {
  switch (s) {
    case Signal::Damaged: return vxtest::DamagedStereo(44100, 30000);
    case Signal::Busy: return BusySignal(44100, 30000, 2);
    case Signal::Noise: return vxtest::Noise(0.02, 12000, 2, 77);
    case Signal::Wind: return WindSignal(44100, 30000, 2);
    default: return SpeechStereo(6000);
  }
}

// The block size the flag checks run with (the frequency-domain filters were checked at 1500).
int FlagBlock(Signal s) { return s == Signal::Noise ? 1500 : 4096; }

std::vector<int32_t> FirstChannel(const std::vector<int32_t>& x) {
  std::vector<int32_t> y;
  for (size_t i = 0; i < x.size(); i += 2) y.push_back(x[i]);
  return y;
}

std::vector<int32_t> ChannelOf(const std::vector<int32_t>& x, int c) {
  std::vector<int32_t> y;
  for (size_t i = static_cast<size_t>(c); i < x.size(); i += 2) y.push_back(x[i]);
  return y;
}

double Rms(const std::vector<int32_t>& x) { return vxtest::Rms(x); }

// A signal of `channels` at any rate for the rate and block checks (shorter where blocks of one
// frame would make the run long without testing more).
std::vector<int32_t> RateSignal(Signal s, int rate, int channels, int block) {
  switch (s) {
    case Signal::Damaged: {
      std::vector<int32_t> x = vxtest::DamagedStereo(rate, rate / 10 + 3000);
      return channels == 1 ? FirstChannel(x) : x;
    }
    case Signal::Busy: return BusySignal(rate, 5000, channels);
    case Signal::Wind: return WindSignal(rate, 5000, channels);
    case Signal::Noise: return vxtest::Noise(0.02, block == 1 ? 3000 : 12000, channels, 78);
    default: return speech_test::ToSamples(speech_test::WhiteNoise((block == 1 ? 1500 : 40000) * channels, 1e5, 5));
  }
}

// Failure messages name the case, not its bytes.
void PrintTo(const ContractCase& c, std::ostream* os) { *os << c.name; }

class FilterContract : public ::testing::TestWithParam<ContractCase> {
 protected:
  static void SetUpTestSuite() { RegisterRestorationFilters(); }
  std::unique_ptr<CVxFilter> Make() {
    CVxFilter* raw = nullptr;
    EXPECT_EQ(CreateFilterObject(GetParam().type, &raw, false), 1);
    std::unique_ptr<CVxFilter> filter(raw);
    if (filter) GetParam().setUp(*filter);
    return filter;
  }
  // The flag checks' run: the case's signal in stereo at 44.1 kHz.
  vxtest::FilterRun RunStereo(CVxFilter& f, const std::vector<int32_t>& in) {
    return vxtest::RunFilterBlocks(f, in, 2, 44100, FlagBlock(GetParam().signal));
  }
};

TEST_P(FilterContract, IsMadeByItsTypeNumberWithItsNames) {
  std::unique_ptr<CVxFilter> filter = Make();
  ASSERT_TRUE(filter);
  const FilterTypeRow* row = FindFilterType(GetParam().type);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(filter->m_nFilterType, GetParam().typeField);
  EXPECT_EQ(filter->GetShortName(), GetParam().shortName);
  // The type table names the class's objects, except for the noise print's pass ("None").
  if (std::string(row->shortName) != kNoFilterName) {
    EXPECT_EQ(filter->GetShortName(), row->shortName);
    EXPECT_EQ(filter->GetDisplayName(), row->displayName);
  }
  EXPECT_EQ(filter->GetSection(), GetParam().shortName);
}

TEST_P(FilterContract, BypassGivesTheInputUnchanged) {
  if (GetParam().analysisOnly) GTEST_SKIP() << "writes nothing";
  const std::vector<int32_t> input = FlagSignal(GetParam().signal);
  std::unique_ptr<CVxFilter> filter = Make();
  filter->SetBypass(1);
  const vxtest::FilterRun run = RunStereo(*filter, input);
  ASSERT_TRUE(run.Ok()) << run.result;
  EXPECT_TRUE(run.output == input) << "bypassed output differs from the input";
}

TEST_P(FilterContract, KeepResidueGivesWhatWasRemoved) {
  const ContractCase& c = GetParam();
  if (c.analysisOnly) GTEST_SKIP() << "writes nothing";
  const std::vector<int32_t> input = FlagSignal(c.signal);
  std::unique_ptr<CVxFilter> plain = Make();
  const vxtest::FilterRun processed = RunStereo(*plain, input);
  ASSERT_TRUE(processed.Ok()) << processed.result;
  ASSERT_EQ(processed.output.size(), input.size());
  ASSERT_FALSE(processed.output == input) << "the filter should change something";
  if (c.signal == Signal::Noise) {
    EXPECT_LT(Rms(processed.output), 0.5 * Rms(input));
  }
  std::unique_ptr<CVxFilter> filter = Make();
  c.keepResidue(*filter);
  const vxtest::FilterRun residue = RunStereo(*filter, input);
  ASSERT_TRUE(residue.Ok()) << residue.result;
  ASSERT_EQ(residue.output.size(), input.size());
  if (c.residue == Residue::NoiseStageOnly) {
    EXPECT_LT(Rms(residue.output), 0.5 * Rms(input));
    return;
  }
  const std::vector<int32_t>& p = processed.output;
  const std::vector<int32_t>& r = residue.output;
  int64_t worst = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    const int64_t in = input[i], left = input[i & ~size_t{1}], right = input[i | 1];
    // The residue as the 24-bit file holds it.
    auto held = [](int64_t v) { return std::clamp<int64_t>(v, -8388608, 8388607); };
    int64_t error = 0;
    switch (c.residue) {
      case Residue::InputMinusOutput: error = r[i] - held(in - p[i]); break;
      case Residue::OutputMinusInput: error = r[i] - held(p[i] - in); break;
      case Residue::RightChannel: error = p[i] + int64_t{r[i]} - right; break;
      case Residue::ChannelMean: error = p[i] + int64_t{r[i]} - (left + right) / 2; break;
      default: error = r[i] - int64_t{p[i]}; break;  // no Keep Residue: the processed output
    }
    if (std::llabs(error) > worst) worst = std::llabs(error), worstAt = i;
  }
  EXPECT_LE(worst, c.residueTolerance) << "at sample " << worstAt;
  if (c.residue != Residue::None) {
    EXPECT_GT(Rms(r), 0);
  }
}

TEST_P(FilterContract, ChannelSelectionLeavesTheOtherChannelAlone) {
  const ContractCase& c = GetParam();
  if (c.analysisOnly) GTEST_SKIP() << "writes nothing";
  const std::vector<int32_t> input = FlagSignal(c.signal);
  std::unique_ptr<CVxFilter> plain = Make();
  const vxtest::FilterRun processed = RunStereo(*plain, input);
  ASSERT_TRUE(processed.Ok());
  for (int side : {0, 1}) {
    SCOPED_TRACE(side == 0 ? "left only" : "right only");
    std::unique_ptr<CVxFilter> filter = Make();
    filter->SetChannelBypass(side == 0, side == 1);
    const vxtest::FilterRun run = RunStereo(*filter, input);
    ASSERT_TRUE(run.Ok()) << run.result;
    ASSERT_EQ(run.output.size(), input.size());
    const int kept = 1 - side;
    EXPECT_TRUE(ChannelOf(run.output, kept) == ChannelOf(input, kept)) << "the other channel changed";
    EXPECT_FALSE(ChannelOf(run.output, side) == ChannelOf(input, side)) << "the selected channel is untouched";
    // A filter whose channels run apart gives the selected channel as a full run does.
    if (c.signal == Signal::Noise) {
      EXPECT_TRUE(ChannelOf(run.output, side) == ChannelOf(processed.output, side));
    }
  }
}

// Any rate from 8 to 192 kHz, blocks of 1, 4096 and 32768 frames, mono and stereo: the run
// completes (or the filter refuses a rate it cannot take) and the output is as long as the input.
TEST_P(FilterContract, RunsAtEveryRateAndBlockSize) {
  const ContractCase& c = GetParam();
  for (int rate : {8000, 44100, 192000}) {
    for (int block : {1, 4096, 32768}) {
      for (int channels : {1, 2}) {
        if (block == 1 && c.type == 49 && rate != 8000) continue;  // slow, not different
        SCOPED_TRACE(::testing::Message() << rate << " Hz, block " << block << ", " << channels << " ch");
        const std::vector<int32_t> input = RateSignal(c.signal, rate, channels, block);
        std::unique_ptr<CVxFilter> filter = Make();
        const vxtest::FilterRun run = vxtest::RunFilterBlocks(*filter, input, channels, rate, block);
        if (c.refusesRate(rate)) {
          EXPECT_NE(run.result, kRunDone);
          continue;
        }
        ASSERT_EQ(run.result, kRunDone);
        EXPECT_EQ(run.output.size(), c.analysisOnly ? 0 : input.size());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Restoration, FilterContract, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every type the family registers has a row above, so no filter escapes the contract.
TEST(FilterContractCoverage, EveryRegisteredRestorationTypeHasARow) {
  RegisterRestorationFilters();
  RegisterRestorationFilters();  // twice is harmless
  std::set<int> covered;
  for (const ContractCase& c : Cases()) covered.insert(c.type);
  for (const FilterRegistration& row : RestorationFilterTable()) {
    EXPECT_TRUE(covered.count(row.type)) << "type " << row.type << " has no contract row";
    CVxFilter* raw = nullptr;
    ASSERT_EQ(CreateFilterObject(row.type, &raw, false), 1) << "type " << row.type;
    std::unique_ptr<CVxFilter> filter(raw);
    EXPECT_NE(filter, nullptr) << "type " << row.type;
  }
}

}  // namespace
