#include "filters/restoration/SpeechNRFilter.h"

#include <gtest/gtest.h>

#include "SpeechSignalTestSupport.h"
#include "platform/Globals.h"
#include "resources/StringTable.h"

namespace {

using speech_test::RunFilter;

constexpr int kRate = 44100;

class SpeechNRFilterTest : public vxtest::VxTest {};

TEST_F(SpeechNRFilterTest, AcceptsRatesFrom12001To48000) {
  struct Case {
    int rate;
    bool accepted;
    unsigned message;
  } cases[] = {{8000, false, 247}, {12000, false, 247}, {12001, true, 0},    {22050, true, 0},
               {48000, true, 0},   {48001, false, 846}, {192000, false, 846}};
  const auto x = speech_test::ToSamples(speech_test::WhiteNoise(3000, 1e5, 1));
  for (const Case& c : cases) {
    m_boxes.Answer({});
    CSpeechNRFilter filter;
    const size_t before = m_boxes.Count();
    const auto r = RunFilter(filter, x, 1, c.rate);
    EXPECT_EQ(r.startResult != 0, c.accepted) << c.rate;
    if (c.accepted) {
      EXPECT_EQ(m_boxes.Count(), before) << c.rate;
      EXPECT_EQ(r.output.size(), x.size()) << c.rate;
    } else {
      EXPECT_EQ(m_boxes.LastText(), resources::FindString(c.message)) << c.rate;
    }
  }
}

TEST(SpeechNRState, WindowIsTheSquareRootOfATriangle) {
  SpeechNRState state;
  ASSERT_TRUE(state.Init(kRate, 0));
  const int16_t* w = state.Window();
  EXPECT_EQ(w[0], 1024);
  EXPECT_EQ(w[1023], 1024);
  EXPECT_NEAR(w[511], 32752, 1);
  EXPECT_EQ(w[511], w[512]);
  // Squared, two frames a hop apart add up to 1 (2^30 in Q15 x Q15).
  for (int i = 0; i < 512; i += 37) {
    const double sum = static_cast<double>(w[i]) * w[i] + static_cast<double>(w[i + 512]) * w[i + 512];
    EXPECT_NEAR(sum / 1073741824.0, 1.0, 0.002) << i;
  }
}

TEST(SpeechNRState, NoiseBinsAreCutAndASteadyToneIsKept) {
  SpeechNRState state;
  ASSERT_TRUE(state.Init(kRate, 0));
  const auto noise = speech_test::WhiteNoise(80 * 512 + 1024, 200.0, 4);  // 16-bit units
  std::vector<int16_t> frame(1024), out(512), produced;
  for (int f = 0; f < 80; ++f) {
    for (int i = 0; i < 1024; ++i) {
      const int n = f * 512 + i;
      const double tone = n > 40 * 512 ? 6000.0 * std::sin(2 * 3.14159265358979 * 1000.0 * n / kRate) : 0.0;
      frame[i] = static_cast<int16_t>(tone + noise[n]);
    }
    ASSERT_TRUE(state.ProcessFrame(frame.data(), out.data()));
    produced.insert(produced.end(), out.begin(), out.end());
  }
  // The lowest bins hold noise alone and are cut like any other (not removed whatever they hold).
  double lowest = 0;
  for (int k = 0; k < 8; ++k) lowest += state.Gains()[k] / 2147483648.0 / 8;
  EXPECT_LT(lowest, 0.4);
  // Bin 23 (990 Hz) carries the tone: its gain is near 1; a bin of noise alone is cut.
  EXPECT_GT(state.Gains()[23] / 2147483648.0, 0.8);
  EXPECT_LT(state.Gains()[300] / 2147483648.0, 0.3);
  // Little of the tone (whose power saturates at 2^31) leaks into the noise estimate.
  EXPECT_LT(state.NoisePower()[23], 0.05 * 2147483647.0);
  std::vector<double> tail(produced.end() - 8192, produced.end());
  EXPECT_NEAR(speech_test::Rms(tail), 6000.0 / std::sqrt(2.0), 400.0);
}

struct NoisyCase {
  const char* name;
  bool pink;
  double minimumGainDb;
};

TEST_F(SpeechNRFilterTest, ImprovesTheSnrOfSpeechInNoise) {
  const int frames = 4 * kRate;
  const auto speech = speech_test::SpeechLike(frames, kRate, 0.3 * 8388607);
  // Measured: 3.5 -> 6.8 dB (white) and 3.5 -> 7.1 dB (pink).
  for (const NoisyCase& c : {NoisyCase{"white", false, 2.8}, NoisyCase{"pink", true, 3.0}}) {
    const auto noise =
        c.pink ? speech_test::PinkNoise(frames, 0.03 * 8388607, 7) : speech_test::WhiteNoise(frames, 0.03 * 8388607, 7);
    const auto noisy = speech_test::Add(speech, noise);
    CSpeechNRFilter filter;
    const auto r = RunFilter(filter, speech_test::ToSamples(noisy), 1, kRate);
    ASSERT_EQ(r.output.size(), noisy.size());
    const size_t settle = kRate / 2;
    const double before = speech_test::SnrDb(speech, noisy, settle);
    const double after = speech_test::SnrDb(speech, speech_test::Channel(r.output, 1, 0), settle);
    EXPECT_GT(after - before, c.minimumGainDb) << c.name << ": " << before << " -> " << after;
  }
}

// Speech over hiss at 12 dB, the level a restorer meets: every attenuation the dialog offers must leave
// the speech cleaner than it came, in white and in pink hiss. (The gains once halved the speech
// itself wherever the frame's speech presence was low, and every attenuation lost SNR.)
TEST_F(SpeechNRFilterTest, RaisesTheSnrAtEveryAttenuationInWhiteAndPinkHiss) {
  const int frames = 4 * kRate;
  const auto speech = speech_test::SpeechLike(frames, kRate, 0.5 * 8388607);
  const double noiseRms = speech_test::Rms(speech) / std::pow(10.0, 12.0 / 20.0);
  for (bool pink : {false, true}) {
    const auto noise = pink ? speech_test::PinkNoise(frames, noiseRms, 11) : speech_test::WhiteNoise(frames, noiseRms, 11);
    const auto noisy = speech_test::Add(speech, noise);
    const size_t settle = kRate / 2;
    const double before = speech_test::SnrDb(speech, noisy, settle);
    for (int attenuation : {4000, 5000, 7000, 9000, 10000}) {
      CSpeechNRFilter filter;
      filter.SetParams(0, attenuation, 0, 0, 0, 0, 0, 0, 0, 0, 0);
      const auto r = RunFilter(filter, speech_test::ToSamples(noisy), 1, kRate);
      ASSERT_EQ(r.output.size(), noisy.size());
      const double after = speech_test::SnrDb(speech, speech_test::Channel(r.output, 1, 0), settle);
      EXPECT_GT(after, before + 1.0) << (pink ? "pink" : "white") << " attenuation " << attenuation << ": " << before
                                     << " -> " << after;
    }
  }
}

TEST_F(SpeechNRFilterTest, LeavesCleanSpeechNearlyUnchanged) {
  const int frames = 2 * kRate;
  const auto speech = speech_test::SpeechLike(frames, kRate, 0.3 * 8388607);
  CSpeechNRFilter filter;
  filter.SetParams(0, 5000, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const auto r = RunFilter(filter, speech_test::ToSamples(speech), 1, kRate);
  // Measured 19.9 dB (14.8 before the noise tracker stopped taking in the onsets): the signal
  // starts at once, with no noise before it, and the tracker's first frames see the speech.
  EXPECT_GT(speech_test::SnrDb(speech, speech_test::Channel(r.output, 1, 0), kRate / 2), 18.5);
  // After a quiet lead-in nothing but the 16-bit rounding is left.
  std::vector<double> led(kRate / 4, 0.0);
  led.insert(led.end(), speech.begin(), speech.end());
  CSpeechNRFilter second;
  second.SetParams(0, 5000, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const auto q = RunFilter(second, speech_test::ToSamples(led), 1, kRate);
  EXPECT_GT(speech_test::SnrDb(led, speech_test::Channel(q.output, 1, 0), kRate / 4), 40.0);
}

TEST_F(SpeechNRFilterTest, StrongerAttenuationRemovesMoreNoise) {
  const auto noise = speech_test::WhiteNoise(kRate, 0.05 * 8388607, 3);
  double previous = 1e300;
  for (int attenuation : {4000, 7000, 10000}) {
    CSpeechNRFilter filter;
    filter.SetParams(0, attenuation, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const auto r = RunFilter(filter, speech_test::ToSamples(noise), 1, kRate);
    const double level = speech_test::Rms(speech_test::Channel(r.output, 1, 0), kRate / 2);
    EXPECT_LT(level, previous) << attenuation;
    previous = level;
  }
  // Attenuation 100 takes hiss at least 18 dB down. (Bins far above the noise estimate keep their
  // gain, as speech bins must, so the odd noise peak survives the first second.)
  EXPECT_LT(previous, 0.125 * speech_test::Rms(noise));
}

// Each channel of a stereo recording is cleaned as itself: mixing both into one and writing it
// to both took a panned programme's stereo picture (and half of each side) away.
TEST_F(SpeechNRFilterTest, StereoChannelsAreCleanedEachAsItselfAndBypassIsTransparent) {
  const int frames = 9000;
  const auto l =
      speech_test::Add(speech_test::SpeechLike(frames, kRate, 0.2 * 8388607), speech_test::WhiteNoise(frames, 3e4, 1));
  const auto rr = speech_test::WhiteNoise(frames, 2e5, 2);
  const auto stereo = speech_test::Interleave(l, rr);
  CSpeechNRFilter filter;
  const auto r = RunFilter(filter, stereo, 2, kRate);
  ASSERT_EQ(r.output.size(), stereo.size());
  CSpeechNRFilter mono;
  EXPECT_EQ(speech_test::Channel(r.output, 2, 0),
            speech_test::Channel(RunFilter(mono, speech_test::ToSamples(l), 1, kRate).output, 1, 0));
  EXPECT_EQ(speech_test::Channel(r.output, 2, 1),
            speech_test::Channel(RunFilter(mono, speech_test::ToSamples(rr), 1, kRate).output, 1, 0));
  filter.SetBypass(1);
  EXPECT_EQ(RunFilter(filter, stereo, 2, kRate).output, stereo);
}

TEST_F(SpeechNRFilterTest, LoudOutputClipsAndLightsTheOverload) {
  const auto x = speech_test::ToSamples(speech_test::SpeechLike(20000, kRate, 0.5 * 8388607));
  CSpeechNRFilter filter;
  filter.SetParams(0, 5000, 200, 0, 0, 0, 0, 0, 0, 0, 0);
  const auto r = RunFilter(filter, x, 1, kRate);
  EXPECT_EQ(filter.m_bOverload, 1);
  EXPECT_EQ(*std::max_element(r.output.begin(), r.output.end()), 8388607);
  EXPECT_EQ(g_Clipped.load(), 0);
}

TEST_F(SpeechNRFilterTest, ShortRunsWriteExactlyWhatCameIn) {
  for (int frames : {1, 100, 511, 512, 513, 1023, 1024, 1025, 1600}) {
    for (int channels : {1, 2}) {
      const auto x = speech_test::ToSamples(speech_test::WhiteNoise(frames * channels, 1e5, 3));
      CSpeechNRFilter filter;
      filter.SetKeepResidue(frames % 2);
      const auto r = RunFilter(filter, x, channels, kRate, 300);
      EXPECT_EQ(r.output.size(), x.size()) << frames << "x" << channels;
      EXPECT_EQ(r.finishResult, 1);
    }
  }
}

TEST_F(SpeechNRFilterTest, HostileParametersAreClamped) {
  CSpeechNRFilter filter;
  filter.SetParams(0, -7, 100000, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(filter.m_nParam[1], 4000);
  EXPECT_EQ(filter.m_nParam[2], 200);
  filter.SetParams(0, 1 << 30, -1 << 30, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(filter.m_nParam[1], 10000);
  EXPECT_EQ(filter.m_nParam[2], -200);
}

}  // namespace
