/*
 * Mixes hum with tones or speech-like signals, runs CAutoHumFilter over them and checks that the
 * mains frequency and its harmonics go while the rest stays. The hum choice in p0 fixes the mains
 * frequency, has it detected or turns the filter off. The callback given to RunFilter looks at the
 * filter after each block, which is needed for the meter because it is back at zero once the run
 * ends.
 */
#include "filters/restoration/AutoHumFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "SpeechSignalTestSupport.h"
#include "ToneFilterTestSupport.h"
#include "support/Signals.h"

namespace {

using tone_test::Channel;
using tone_test::Db;
using tone_test::ToneAmplitude;

// The amplitude is that of each tone, not of the sum, so the caller must keep the total below full
// scale: three tones at 0.02 and five at 0.05 reach 0.31 at most. Each tone starts 1.1 radians
// after the one before, so they do not all start in phase. Every channel gets the same samples.
std::vector<int32_t> Tones(const std::vector<double>& hz, double amplitude, int fs, int frames, int channels) {
  std::vector<int32_t> out(static_cast<size_t>(frames) * channels);
  for (int n = 0; n < frames; ++n) {
    double v = 0;
    int k = 0;
    for (double f : hz) v += std::sin(2 * std::numbers::pi * f * n / fs + 1.1 * k++);
    for (int c = 0; c < channels; ++c) out[n * channels + c] = static_cast<int32_t>(amplitude * vxtest::kFullScale * v);
  }
  return out;
}

// The speech tones must survive; the second one is the fourth harmonic of the mains (240 = 4 x 60,
// 200 = 4 x 50), so a filter that cuts beyond the third fails.
struct MainsCase {
  int p0;
  double mains;
  std::vector<double> speech;
};

class AutoHumMains : public ::testing::TestWithParam<MainsCase> {};

TEST_P(AutoHumMains, RemovesTheMainsAndItsSecondAndThirdHarmonics) {
  const MainsCase& c = GetParam();
  constexpr int fs = 44100;
  const int frames = 3 * fs;
  const std::vector<double> hum = {c.mains, 2 * c.mains, 3 * c.mains};
  const auto input = tone_test::Mix(Tones(hum, 0.02, fs, frames, 2), Tones(c.speech, 0.05, fs, frames, 2));
  CAutoHumFilter f;
  f.SetParams(c.p0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const auto out = tone_test::RunFilter(f, input, 2, fs, 4096).output;
  ASSERT_EQ(out.size(), input.size());
  EXPECT_EQ(f.MainsHz(), c.mains);
  const auto x = Channel(input, 2, 0, fs), y = Channel(out, 2, 0, fs);
  for (double hz : hum) {
    const double cut = Db(ToneAmplitude(y, hz, fs) / ToneAmplitude(x, hz, fs));
    EXPECT_LT(cut, -30.0) << hz;
    RecordProperty("AutoHum_" + std::to_string(static_cast<int>(hz)) + "Hz_dB", std::to_string(cut));
  }
  for (double hz : c.speech) EXPECT_NEAR(Db(ToneAmplitude(y, hz, fs) / ToneAmplitude(x, hz, fs)), 0.0, 0.5) << hz;
}

// p0 = 3 finds the mains frequency in the signal.
INSTANTIATE_TEST_SUITE_P(AutoHumFilter, AutoHumMains,
                         ::testing::Values(MainsCase{1, 60, {90, 240, 500, 1100, 2300}},
                                           MainsCase{2, 50, {75, 200, 500, 1100, 2300}},
                                           MainsCase{3, 60, {90, 240, 500, 1100, 2300}},
                                           MainsCase{3, 50, {75, 200, 500, 1100, 2300}}));

// Under speech whose pitch glides across 100..180 Hz (through the harmonics of both mains
// frequencies) and with hum 30 dB below the speech peak, the filter settles on the right mains
// frequency within half a second and keeps it.
TEST(AutoHumFilter, FindsTheMainsFrequencyUnderSpeech) {
  constexpr int fs = 44100;
  const int frames = 4 * fs;
  const auto speech = speech_test::ToSamples(speech_test::SpeechLike(frames, fs, 0.3 * vxtest::kFullScale));
  for (double mains : {50.0, 60.0}) {
    // Three tones of 0.003 add up to at most 0.009, about 30 dB below the speech peak of 0.3.
    const auto hum = Tones({mains, 2 * mains, 3 * mains}, 0.003, fs, frames, 1);
    const auto input = tone_test::Mix(speech, hum);
    CAutoHumFilter f;
    f.SetParams(CAutoHumFilter::kHumDetect, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    int blocks = 0, wrong = 0;
    const auto out = tone_test::RunFilter(f, input, 1, fs, 4096, [&] {
                       // Half a second is 22050 frames, so checking starts with the sixth block
                       // (24576 frames); each later block with another frequency counts as wrong,
                       // even if the filter recovers.
                       if (++blocks * 4096 > fs / 2 && f.MainsHz() != mains) ++wrong;
                     }).output;
    ASSERT_EQ(out.size(), input.size());
    EXPECT_EQ(wrong, 0) << mains;
    // The hum is gone from what the filter wrote: output minus speech against the hum.
    std::vector<double> left(out.size()), humAlone(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      // Subtracting sample by sample needs an output that is not delayed against the input.
      left[i] = static_cast<double>(out[i]) - speech[i];
      humAlone[i] = hum[i];
    }
    // Drops the first second, so the time the filter takes to settle does not count.
    const auto tail = [&](const std::vector<double>& v) { return std::vector<double>(v.begin() + fs, v.end()); };
    EXPECT_LT(Db(ToneAmplitude(tail(left), mains, fs) / ToneAmplitude(tail(humAlone), mains, fs)), -30.0) << mains;
  }
}

TEST(AutoHumFilter, HumChoicesBeyondTheKnownOnesMean60Hz) {
  // One value below the known choices and two above; the answer is due straight after SetParams,
  // without a run.
  for (int p0 : {-7, 4, 1000}) {
    CAutoHumFilter f;
    f.SetParams(p0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(f.MainsHz(), 60.0) << p0;
    EXPECT_FALSE(f.DetectsMains()) << p0;
  }
}

TEST(AutoHumFilter, PureMainsToneGoesAndTheMeterRises) {
  constexpr int fs = 44100;
  const auto input = Tones({60}, 0.3, fs, 4 * fs, 1);
  CAutoHumFilter f;
  f.SetParams(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  int meter = 0;
  // The variable keeps the reading of the last block, since GetMeter itself returns 0 after the
  // run.
  const auto out = tone_test::RunFilter(f, input, 1, fs, 4096, [&] { meter = f.GetMeter(); }).output;
  EXPECT_LT(Db(vxtest::Rms(std::vector<int32_t>(out.end() - fs, out.end())) / vxtest::Rms(input)), -40.0);
  EXPECT_GT(meter, 800);
  EXPECT_EQ(f.GetMeter(), 0);  // Finish resets it
}

TEST(AutoHumFilter, KiloHertzTonePassesAndTheMeterStaysLow) {
  constexpr int fs = 48000;
  // 1000 Hz is the twentieth multiple of the 50 Hz chosen by p0 = 2, yet it must pass almost
  // unchanged.
  const auto input = Tones({1000}, 0.3, fs, 2 * fs, 2);
  CAutoHumFilter f;
  f.SetParams(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  int meter = -1;
  const auto out = tone_test::RunFilter(f, input, 2, fs, 4096, [&] { meter = f.GetMeter(); }).output;
  EXPECT_NEAR(Db(ToneAmplitude(Channel(out, 2, 1, fs), 1000, fs) / ToneAmplitude(Channel(input, 2, 1, fs), 1000, fs)),
              0.0, 0.1);
  EXPECT_LT(meter, 30);
}

TEST(AutoHumFilter, OffPassesTheInputAndReadsZero) {
  const auto input = tone_test::Mix(Tones({60}, 0.3, 44100, 20000, 2), vxtest::Noise(0.1, 20000, 2));
  CAutoHumFilter f;
  f.SetParams(CAutoHumFilter::kHumOff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // Starting at -1 proves that the 0 expected below was really read from the filter during the
  // run.
  int meter = -1;
  EXPECT_EQ(tone_test::RunFilter(f, input, 2, 44100, 4096, [&] { meter = f.GetMeter(); }).output, input);
  EXPECT_EQ(meter, 0);
}

class AutoHumPresetTest : public tone_test::PresetFixture {};

TEST_F(AutoHumPresetTest, PresetSharesTheNotchLayout) {
  CAutoHumFilter f;
  f.SetParams(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  f.m_nParam[1] = 7;
  f.m_nParam[3] = 9;
  ASSERT_EQ(f.SavePreset("Hum"), 1);
  // The differing values show where the slots land: p1 comes first, p0 third and p3 fourth.
  EXPECT_EQ(f.ReadPresetString("Hum", "Set"), "7,0,2,9,0,0,0,0,0,0,0");
  CAutoHumFilter g;
  // A leftover value that loading must overwrite with the stored 0.
  g.m_nParam[6] = 5;
  ASSERT_EQ(g.LoadPreset("Hum"), 0);
  EXPECT_EQ(g.m_nParam[0], 2);
  EXPECT_EQ(g.m_nParam[1], 7);
  EXPECT_EQ(g.m_nParam[3], 9);
  EXPECT_EQ(g.m_nParam[6], 0);
  EXPECT_EQ(g.SavePreset(""), 0);
  // LoadPreset returns 0 for success and 1 for an unknown name, the reverse of SavePreset, which
  // returns 1 when it has saved.
  EXPECT_EQ(g.LoadPreset("None"), 1);
}

}  // namespace
