// What every registered effect filter must do, run through the program's own block loop: made by
// its type number with the type table's names, Bypass gives the input exactly, each channel flag
// leaves the other channel exactly as it was, a mono file runs, and a run cut into blocks of 1,
// 4096, 8192 or 32768 frames gives the same output as one long block, at 8 kHz and at 192 kHz
// (a filter over the time-stretch library only runs at each: the library's buffering follows the
// blocks it is given; a filter that refuses low rates must fail there).
// A filter joins by registering in the effects table and giving its type a row here.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/RegisterEffectFilters.h"
#include "filters/framework/BlockRun.h"
#include "filters/framework/FilterTypes.h"
#include "support/Signals.h"

namespace {

struct ContractCase {
  const char* name;
  int type;
  std::function<void(CVxFilter&)> setUp;  // a setting that changes the test signal audibly
  bool monoPassesThrough = false;         // the filter leaves a mono file alone (the blender)
  bool channelFlags = true;               // false: the filter has no per-channel bypass (channel conversion)
  bool writesSamples = true;              // false: an analysis that writes nothing (the silence finders)
  int typeField = -1;                     // the object's own type field when it is not the type number
  bool keepsLength = true;                // false: the output is longer or shorter (speed and stretch)
  bool blockIndependent = true;           // false: the output depends on block boundaries (SoundTouch)
  int lowestRate = 0;                     // the filter refuses lower rates (its run fails)
};

using vxtest::Params;
auto With(std::vector<int> p) {
  return [p](CVxFilter& f) { Params(f, p); };
}
// Tenths of a dB per band through the curve, as the cascaded equalisers' dialogs send them.
auto Curve(int bands, double tenths) {
  return [bands, tenths](CVxFilter& f) {
    std::vector<double> v(static_cast<size_t>(bands) + 1, tenths);
    v[static_cast<size_t>(bands)] = 0;
    f.SetCurve(v.data(), nullptr, nullptr, nullptr, bands + 1);
  };
}

const std::vector<ContractCase>& Cases() {
  static const std::vector<ContractCase> cases = {
      {"FileConversions", 0, With({-60, 30, -100, 3, 1, 0}), false, false},
      {"Averaging", 2, With({0, 20})},
      {"BandPass", 11, With({1, 300, 3000})},
      {"HiPass", 12, With({3, 2000})},
      {"Notch", 13, With({0, 700, 100})},
      {"LowPass", 19, With({1, 1500, 0, 0, 1})},
      {"GraphicEq", 20, With({0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 40})},
      {"ChangeSpeed", 21, With({2500, -2000, 1, 30, 1000, 60, -1000}), false, false, true, 0, false},
      {"ChangeSpeedLine", 21, With({-3000, 4000}), false, false, true, 0, false},
      {"Reverb", 23, With({40, 80, 1, 1, 60, 0})},
      {"ReverbDark", 23, With({70, 95, 3, 2, 100, -20})},
      {"VirtualValve", 24, With({80, 50, 30, 60, 2, 0, 100, -200, 300})},
      {"VirtualValveFatBass", 24, With({100, 0, 0, 90, 5, 3, 0, 0, 0, 1})},
      {"Dynamics", 25, With({-300, 20, 40, 20, 0, 0, 0, -400, 20, 1, 4000})},
      {"DynamicsDeEss", 25, With({-400, 10, 80, 10, 30, 0, 1, -200, 50, 0, 3000})},
      {"GraphicEQ20", 46, Curve(20, -60)},
      {"GraphicEQ30", 51, Curve(30, 45)},
      {"Rudodovuvid", 26,
       [](CVxFilter& f) {
         double widths[11], gains[11], freqs[11];
         for (int i = 0; i < 11; ++i) widths[i] = 1, gains[i] = i % 2 ? 2.0 : 0.5, freqs[i] = 60 * (i + 1);
         f.SetCurve(widths, gains, freqs, nullptr, 6);
       }},
      {"MarkSilence", 27, With({-60, 1}), false, false, false, 0},
      {"Blender", 29, With({150, 30, 0, 120, 1}), true},
      {"BlenderToMono", 29, With({0, 0, 1, 300, 1, 0, 1}), true},
      {"BrickWall", 31, With({1000, 2000, 511, 0})},
      {"BrickWallShort", 31, With({300, 3000, 33, 2})},
      {"PunchAndCrunch", 33, With({-200, -150, -250, -300, 40, 50, 30, 20, 0, 0, 0})},
      {"PunchAndCrunchAlc", 33, With({-250, -250, -250, -250, 30, 20, 50, -20, 2, 1, 30})},
      {"Polynomial", 34,
       [](CVxFilter& f) {
         Params(f, {5, 1000, 100, 0, 1000});
         double a[7] = {0, 0.5, 0.3, 0.1, 0, 0, 0}, curve[6] = {};
         f.SetCurve(a, curve, nullptr, nullptr, 6);
       }},
      {"Sweeper", 44, With({200, 5000, 0, 1})},
      {"SweeperNotch", 44, With({300, 3000, 2, 0})},
      {"Stretch", 35, With({1300, 200, 500, 0}), false, false, true, -1, false, false},
      {"StretchLegacy", 35, With({800, 400, 500, 1}), false, false, true, -1, false},
      {"Echo", 53, With({200, 60, 350, 40, 40, 50, 0, 1, 0, 0})},
      {"EchoReverse", 53, With({130, 60, 170, 40, 50, 30, 1, 0, 1, 1})},
      {"EchoSummed", 53, With({90, 60, 110, 40, 50, 30, 3})},
      {"EzEnhance", 55, With({40, 30, 150, -100, 250})},
      {"Phono", 57, With({1, 0, 0, 20, 30, -20, 40, 1, 0, 1})},
      {"Subharmonic", 60, With({0, 1500, -20, 0}), false, false, true, -1, true, false},
      {"SubharmonicSharp", 60, With({-30, 2500, 0, 100, 0, 1, 1}), false, false, true, -1, true, false},
      {"Overtones", 61, With({0, 3000, -20, 0}), false, true, true, -1, true, false, 16000},
      {"OvertonesSharp", 61, With({-30, 5000, 0, 100, 1}), false, true, true, -1, true, false, 16000},
      {"VoiceGarbler", 67, With({-30, 300, 0}), false, true, true, -1, true, false},
      {"VoiceGarblerDown", 67, With({60, -700, -20}), false, true, true, -1, true, false},
      {"DCOffset", 70, With({5, 1, 1, 1, 20, -1, -40}), false, false},
      {"RemoveSilence", 72, With({-600, 1}), false, false, false},
      {"SpectralInverse", 74, With({0, 200, 3000, 0})},
      {"SpectralDecode", 74, With({1, 200, 3000, -20})},
      {"DynaBass", 83, With({-330, 20, 200, 200, 0, 0, 0, 0, 100, 1, 120})},
      {"DynaBassCompander", 83, With({-200, 20, 150, 300, -30, 1, 1, 0, 100, 1, 90})},
  };
  return cases;
}

// A tone, a low tone and noise: something for every filter to change.
std::vector<int32_t> TestSignal(int rate, int frames, int channels) {
  std::vector<int32_t> x = vxtest::Tone(700, 0.2, rate, frames, channels);
  const std::vector<int32_t> low = vxtest::Tone(90, 0.2, rate, frames, channels, 0.5);
  const std::vector<int32_t> noise = vxtest::Noise(0.05, frames, channels, 9);
  for (size_t i = 0; i < x.size(); ++i) x[i] += low[i] + noise[i];
  return x;
}

std::vector<int32_t> ChannelOf(const std::vector<int32_t>& x, int c) {
  std::vector<int32_t> y;
  for (size_t i = static_cast<size_t>(c); i < x.size(); i += 2) y.push_back(x[i]);
  return y;
}

void PrintTo(const ContractCase& c, std::ostream* os) { *os << c.name; }

class EffectContract : public ::testing::TestWithParam<ContractCase> {
 protected:
  static void SetUpTestSuite() { RegisterEffectFilters(); }
  std::unique_ptr<CVxFilter> Make() {
    CVxFilter* raw = nullptr;
    EXPECT_EQ(CreateFilterObject(GetParam().type, &raw, false), 1);
    std::unique_ptr<CVxFilter> filter(raw);
    if (filter) GetParam().setUp(*filter);
    return filter;
  }
};

TEST_P(EffectContract, IsMadeByItsTypeNumberWithTheTableNames) {
  std::unique_ptr<CVxFilter> filter = Make();
  ASSERT_TRUE(filter);
  const FilterTypeRow* row = FindFilterType(GetParam().type);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(filter->m_nFilterType, GetParam().typeField >= 0 ? GetParam().typeField : GetParam().type);
  EXPECT_EQ(filter->GetShortName(), row->shortName);
  EXPECT_EQ(filter->GetDisplayName(), row->displayName);
  EXPECT_EQ(filter->GetSection(), row->shortName);
}

TEST_P(EffectContract, BypassGivesTheInputExactly) {
  if (!GetParam().writesSamples) GTEST_SKIP() << "writes no samples";
  const std::vector<int32_t> input = TestSignal(44100, 20000, 2);
  std::unique_ptr<CVxFilter> filter = Make();
  filter->SetBypass(1);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(*filter, input, 2, 44100, 4096);
  ASSERT_TRUE(run.Ok()) << run.result;
  EXPECT_TRUE(run.output == input);
}

TEST_P(EffectContract, ChannelFlagsLeaveTheOtherChannelExactly) {
  if (!GetParam().channelFlags || !GetParam().writesSamples) GTEST_SKIP() << "no channel flags";
  const std::vector<int32_t> input = TestSignal(44100, 20000, 2);
  std::unique_ptr<CVxFilter> plain = Make();
  const vxtest::FilterRun processed = vxtest::RunFilterBlocks(*plain, input, 2, 44100, 4096);
  ASSERT_TRUE(processed.Ok());
  for (int side : {0, 1}) {
    SCOPED_TRACE(side == 0 ? "left only" : "right only");
    std::unique_ptr<CVxFilter> filter = Make();
    filter->SetChannelBypass(side == 0, side == 1);
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(*filter, input, 2, 44100, 4096);
    ASSERT_TRUE(run.Ok()) << run.result;
    ASSERT_EQ(run.output.size(), input.size());
    const int kept = 1 - side;
    EXPECT_TRUE(ChannelOf(run.output, kept) == ChannelOf(input, kept)) << "the other channel changed";
    EXPECT_FALSE(ChannelOf(run.output, side) == ChannelOf(input, side)) << "the selected channel is untouched";
  }
}

TEST_P(EffectContract, RunsOnAMonoFile) {
  if (!GetParam().writesSamples) GTEST_SKIP() << "writes no samples";
  const std::vector<int32_t> input = TestSignal(44100, 20000, 1);
  std::unique_ptr<CVxFilter> filter = Make();
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(*filter, input, 1, 44100, 4096);
  ASSERT_TRUE(run.Ok()) << run.result;
  if (GetParam().keepsLength) {
    ASSERT_EQ(run.output.size(), input.size());
  }
  EXPECT_FALSE(run.output.empty());
  EXPECT_EQ(run.output == input, GetParam().monoPassesThrough);
}

TEST_P(EffectContract, BlockSizeDoesNotChangeTheOutput) {
  if (!GetParam().writesSamples) GTEST_SKIP() << "writes no samples";
  for (int rate : {8000, 192000}) {
    for (int channels : {1, 2}) {
      const int frames = 12000;
      const std::vector<int32_t> input = TestSignal(rate, frames, channels);
      std::unique_ptr<CVxFilter> whole = Make();
      const vxtest::FilterRun reference = vxtest::RunFilterBlocks(*whole, input, channels, rate, frames * 4);
      if (rate < GetParam().lowestRate) {
        EXPECT_FALSE(reference.Ok()) << rate << " Hz is refused";
        continue;
      }
      ASSERT_TRUE(reference.Ok());
      if (GetParam().keepsLength) {
        ASSERT_EQ(reference.output.size(), input.size());
      }
      for (int block : {1, 4096, 8192, 32768}) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz, " << channels << " ch, block " << block);
        std::unique_ptr<CVxFilter> filter = Make();
        const vxtest::FilterRun run = vxtest::RunFilterBlocks(*filter, input, channels, rate, block);
        ASSERT_TRUE(run.Ok()) << run.result;
        if (GetParam().blockIndependent) {
          EXPECT_TRUE(run.output == reference.output);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectContract, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every type the family registers has a row above, so no filter escapes the contract.
TEST(EffectContractCoverage, EveryRegisteredEffectTypeHasARow) {
  RegisterEffectFilters();
  RegisterEffectFilters();  // twice is harmless
  std::set<int> covered;
  for (const ContractCase& c : Cases()) covered.insert(c.type);
  for (const FilterRegistration& row : EffectFilterTable()) {
    EXPECT_TRUE(covered.count(row.type)) << "type " << row.type << " has no contract row";
    CVxFilter* raw = nullptr;
    ASSERT_EQ(CreateFilterObject(row.type, &raw, false), 1) << "type " << row.type;
    std::unique_ptr<CVxFilter> filter(raw);
    EXPECT_NE(filter, nullptr) << "type " << row.type;
  }
}

}  // namespace
