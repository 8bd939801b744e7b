// Sound search: sampling, the match curve against the direct per-window computation, a planted
// chirp found again, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "filters/framework/HeadlessRun.h"
#include "forensics/SoundSearchFilter.h"
#include "support/Fixtures.h"
#include "support/FrameworkTestUtil.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

using vxtest::kFullScale;

// The phase 300 t + 3000 t² gives a momentary frequency of 300 + 6000 t Hz, so 22050 frames sweep
// from 300 to 3300 Hz. A second channel carries the same sweep inverted at half level, so the
// channels are not copies of each other.
std::vector<int32_t> Chirp(int frames, int channels, double amplitude = 0.5) {
  std::vector<int32_t> v(static_cast<size_t>(frames) * channels);
  for (int n = 0; n < frames; ++n) {
    const double t = double(n) / 44100;
    const double s = amplitude * kFullScale * std::sin(2 * M_PI * (300 * t + 3000 * t * t));
    for (int c = 0; c < channels; ++c) v[size_t(n) * channels + c] = int32_t(std::lround(c ? -0.5 * s : s));
  }
  return v;
}

// The stored sample lives in the filter object, so a test calls Sample and then Search on the same
// filter. Both go through real files and the headless runner, as an ordinary filter run does.
class SoundSearchTest : public vxtest::VxTest {
 protected:
  std::filesystem::path Wav(const std::vector<int32_t>& s, int channels, int rate = 44100) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.bitsPerSample = 24;
    spec.sampleRate = rate;
    // The counter gives each input its own name, so the searched file does not overwrite the one
    // that was sampled.
    const auto path = m_temp / ("in" + std::to_string(++m_files) + ".wav");
    vxtest::WriteWav(path, spec, s);
    return path;
  }
  // Sample mode over a whole file.
  int Sample(CSoundSearchFilter& f, const std::vector<int32_t>& s, int channels, int rate = 44100) {
    // The first parameter chooses the mode: 1 stores the input as the sample, 0 in Search compares
    // the input with it.
    f.SetParams(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return RunFiltersOverWav({&f}, Wav(s, channels, rate), m_temp / "sampled.wav");
  }
  // Search mode; the curve comes back interleaved as written.
  std::vector<int32_t> Search(CSoundSearchFilter& f, const std::vector<int32_t>& s, int channels, int form = 0,
                              int blockSamples = kHeadlessRunBlock, int* result = nullptr, int rate = 44100) {
    f.SetParams(0, form, 750, 0, 0, 0, 0, 0, 0, 0, 0);
    HeadlessRunOptions options;
    options.blockSamples = blockSamples;
    const auto out = m_temp / "curve.wav";
    // A run may write nothing. Without this removal the curve of an earlier search would be read
    // back as if it were the new one.
    std::filesystem::remove(out);
    const int r = RunFiltersOverWav({&f}, Wav(s, channels, rate), out, options);
    if (result) *result = r;
    return std::filesystem::exists(out) ? vxtest::ReadWavSamples(out) : std::vector<int32_t>{};
  }
  int m_files = 0;
};

TEST_F(SoundSearchTest, SamplingStoresTheSelectionAndIsAnAnalysis) {
  CSoundSearchFilter f;
  // Four seconds, which stays under the limit of five that the refusal test below exceeds.
  const std::vector<int32_t> s = vxtest::Noise(0.3, 4 * 44100, 1, 3);
  ASSERT_EQ(Sample(f, s, 1), kRunDone);
  EXPECT_TRUE(f.IsAnalysisOnly());
  const int32_t* data = nullptr;
  int64_t n = 0;
  int channels = 0, rate = 0;
  ASSERT_TRUE(f.GetStoredSample(&data, &n, &channels, &rate));
  EXPECT_EQ(n, int64_t(s.size()));
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(rate, 44100);
  // Value for value, so the trip through the 24-bit file and the filter must not change the
  // sample.
  EXPECT_TRUE(std::equal(s.begin(), s.end(), data));
}

TEST_F(SoundSearchTest, TheCurveEqualsTheDirectComputation) {
  struct Case {
    int length, channels, form, block;
  };
  // Lengths and block sizes are chosen so that windows span several blocks, as 3000 stereo frames
  // would with small ones, or fit in one: 200000 values hold the whole 80000-value input. Blocks
  // of 333 and 1000 do not line up with the sample length.
  const Case cases[] = {{1, 1, 0, 16384}, {7, 1, 0, 16384},   {300, 1, 0, 4096},  {3000, 1, 1, 16384},
                        {300, 2, 0, 4096}, {2500, 2, 1, 1000}, {2048, 1, 0, 333}, {5000, 2, 0, 200000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " frames, " + std::to_string(c.channels) + " channels, form " +
                 std::to_string(c.form) + ", blocks of " + std::to_string(c.block));
    std::vector<int32_t> input = vxtest::Noise(0.2, 40000, c.channels, 17);
    const std::vector<int32_t> tone = vxtest::Tone(440, 0.3, 44100, 40000, c.channels);
    for (size_t i = 0; i < input.size(); ++i) input[i] += tone[i] + 100000;  // and an offset
    // The sample is cut from the input itself at frame 1000, so the right answer there is known: a
    // perfect match. Offsets are multiplied by the channel count because the data is interleaved.
    const std::vector<int32_t> sample(input.begin() + 1000 * c.channels,
                                      input.begin() + (1000 + c.length) * c.channels);
    CSoundSearchFilter f;
    ASSERT_EQ(Sample(f, sample, c.channels), kRunDone);
    const std::vector<int32_t> curve = Search(f, input, c.channels, c.form, c.block);
    soundsearch::Template t;
    ASSERT_TRUE(soundsearch::MakeTemplate(sample.data(), int64_t(sample.size()), c.channels, c.form == 0, t));
    // The reference has one value per frame, while the filter writes that value to each channel;
    // this is why the comparison below indexes curve by j * channels + ch and direct by j alone.
    const std::vector<int32_t> direct = soundsearch::DirectCurve(t, input.data(), int64_t(input.size()));
    // One value per window that ends before the input's last frame, in every channel.
    ASSERT_EQ(direct.size(), size_t(40000 - c.length));
    // For 300 stereo frames, 40000 - 300 = 39700 positions and 79400 values. This must hold before
    // the loop, which indexes curve by the size of direct.
    ASSERT_EQ(curve.size(), direct.size() * c.channels);
    int worst = 0;
    for (size_t j = 0; j < direct.size(); ++j)
      for (int ch = 0; ch < c.channels; ++ch) worst = std::max(worst, std::abs(curve[j * c.channels + ch] - direct[j]));
    // One step of the integer output is allowed, as the two ways of computing may round
    // differently.
    EXPECT_LE(worst, 1);
    // The sampled stretch itself is found: full scale at its position.
    if (c.length > 1) {
      // A single mono frame is left out because a sample of equal values has no energy and gives
      // 0, even where it matches.
      EXPECT_GE(curve[1000 * c.channels], kFullScale - 2);
    }
  }
}

TEST_F(SoundSearchTest, APlantedChirpIsFoundWhereItWasPlaced) {
  const std::vector<int32_t> chirp = Chirp(22050, 1);
  std::vector<int32_t> input = vxtest::Noise(0.2, 10 * 44100, 1, 99);
  // The placements lie at least 151234 frames apart, far more than the chirp's 22050, so they do
  // not overlap, and the last one ends at 373284, inside the 441000 frames.
  const int offsets[] = {30000, 200000, 351234};
  for (int at : offsets)
    for (size_t k = 0; k < chirp.size(); ++k) input[at + k] += chirp[k];
  CSoundSearchFilter f;
  ASSERT_EQ(Sample(f, chirp, 1), kRunDone);
  const std::vector<int32_t> curve = Search(f, input, 1);
  ASSERT_EQ(curve.size(), input.size() - chirp.size());
  // Each placement is the highest point of its neighbourhood, near full scale; away from them the
  // curve stays low.
  for (int at : offsets) {
    // Each offset is more than 2000 from both ends of the curve, so the range stays valid.
    // Subtracting curve.begin() below turns the peak into a position in the file.
    const auto from = curve.begin() + (at - 2000), to = curve.begin() + (at + 2000);
    EXPECT_EQ(std::max_element(from, to) - curve.begin(), at);
    EXPECT_GT(curve[at], 0.9 * kFullScale);
  }
  for (size_t j = 0; j < curve.size(); ++j) {
    const bool near = std::any_of(std::begin(offsets), std::end(offsets), [&](int at) { return std::abs(int(j) - at) < 2000; });
    if (!near) {
      // ASSERT and not EXPECT: a curve that is wrong everywhere would otherwise report hundreds of
      // thousands of failures.
      ASSERT_LT(curve[j], 0.3 * kFullScale) << j;
    }
  }
}

TEST_F(SoundSearchTest, EdgeInputsGiveZerosOrNothing) {
  // A sample of equal values has no energy: the curve is 0 everywhere.
  {
    CSoundSearchFilter f;
    ASSERT_EQ(Sample(f, std::vector<int32_t>(500, 1234), 1), kRunDone);
    const std::vector<int32_t> curve = Search(f, vxtest::Noise(0.3, 5000, 1, 2), 1);
    // 5000 frames less the 500 of the sample; the zeros are written, not left out.
    ASSERT_EQ(curve.size(), 4500u);
    EXPECT_TRUE(std::all_of(curve.begin(), curve.end(), [](int32_t v) { return v == 0; }));
  }
  // Silence under the sample: 0, never 0 / 0.
  {
    CSoundSearchFilter f;
    ASSERT_EQ(Sample(f, vxtest::Noise(0.3, 500, 1, 2), 1), kRunDone);
    const std::vector<int32_t> curve = Search(f, vxtest::Silence(3000), 1);
    EXPECT_TRUE(std::all_of(curve.begin(), curve.end(), [](int32_t v) { return v == 0; }));
  }
  // A selection no longer than the sample: nothing is written.
  {
    CSoundSearchFilter f;
    ASSERT_EQ(Sample(f, vxtest::Noise(0.3, 2000, 2, 2), 2), kRunDone);
    int result = -1;
    EXPECT_TRUE(Search(f, vxtest::Noise(0.3, 2000, 2, 5), 2, 0, 16384, &result).empty());
    // With 2000 frames in both, 2000 - 2000 leaves no position to write. That counts as a finished
    // run and not as an error.
    EXPECT_EQ(result, kRunDone);
  }
}

TEST_F(SoundSearchTest, RefusalsShowTheirMessageAndStoreNothing) {
  {
    // Six seconds is more than a sample may hold; the earlier sample is gone too.
    CSoundSearchFilter f;
    // Stores a valid sample first, so that the refusal below can be seen to discard it.
    ASSERT_EQ(Sample(f, vxtest::Noise(0.3, 1000, 2, 2), 2), kRunDone);
    EXPECT_NE(Sample(f, vxtest::Noise(0.3, 6 * 44100, 2, 2), 2), kRunDone);
    EXPECT_EQ(m_boxes.LastText(), "Sample size is too big. Max waveform sample size is 5 seconds");
    // All outputs may be null when just the presence of a sample is asked for.
    EXPECT_FALSE(f.GetStoredSample(nullptr, nullptr, nullptr, nullptr));
  }
  {
    CSoundSearchFilter f;
    // Starts as success, so the check below passes only if the run reports its failure.
    int result = kRunDone;
    Search(f, vxtest::Noise(0.3, 1000, 1, 2), 1, 0, 16384, &result);
    EXPECT_NE(result, kRunDone);
    EXPECT_EQ(m_boxes.LastText(), "No noise sample has been stored yet. Please sample noise before running this filter.");
  }
  // The stored sample is mono at 44100 Hz. Each pair changes one property, first the channels and
  // then the rate, so both comparisons are tested on their own.
  for (const auto& [channels, rate] : {std::pair{2, 44100}, std::pair{1, 48000}}) {
    CSoundSearchFilter f;
    ASSERT_EQ(Sample(f, vxtest::Noise(0.3, 1000, 1, 2), 1), kRunDone);
    int result = kRunDone;
    Search(f, vxtest::Noise(0.3, 3000, channels, 2), channels, 0, 16384, &result, rate);
    EXPECT_NE(result, kRunDone);
    EXPECT_EQ(m_boxes.LastText(),
              "Error: Sample waveform has a different sample rate or number of channels from this file.");
  }
}

}  // namespace
