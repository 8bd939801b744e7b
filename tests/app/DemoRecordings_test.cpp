// The demo recordings the program makes for its Help > Demos items: each file is read back by
// ffmpeg, and the damage its name promises is measured in the decoded sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/CommandTables.h"
#include "app/DemoRecordings.h"
#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace vxtest;

// One decoded recording. The sample count covers all channels, so 88200 samples in two channels at
// 44100 give 88200 / 2 / 44100 = 1 second.
struct Decoded {
  int channels = 1;
  int rate = 44100;
  std::vector<double> samples;  // interleaved, full scale 1
  double Seconds() const { return static_cast<double>(samples.size()) / channels / rate; }
};

// ffmpeg's reading of the file as 16-bit samples.
Decoded Decode(const fs::path& path, int channels, int rate = 44100) {
  Decoded d;
  d.channels = channels;
  d.rate = rate;
  std::string raw;
  EXPECT_EQ(RunTool({"ffmpeg", "-v", "error", "-i", path.string(), "-f", "s16le", "-acodec", "pcm_s16le", "-ar",
                     std::to_string(rate), "-ac", std::to_string(channels), "-"},
                    &raw),
            0)
      << path;
  // Two bytes make one sample; a single byte left at the end would be dropped by the division.
  d.samples.resize(raw.size() / 2);
  for (size_t i = 0; i < d.samples.size(); ++i) {
    int16_t v;
    // Copied instead of cast, because the bytes of a string need not be aligned for a 16-bit read.
    std::memcpy(&v, raw.data() + 2 * i, 2);
    d.samples[i] = v / 32768.0;
  }
  return d;
}

// RMS of channel `c` (or of `combine` of both channels) between two times.
double Rms(const Decoded& d, double from, double to, int c = 0) {
  double sum = 0;
  size_t n = 0;
  // Times become frame numbers, with the end left out: 0.3 s at 44100 is frame 13230. Nothing is
  // clamped, so the caller must keep both times within the recording.
  for (size_t i = static_cast<size_t>(from * d.rate); i < static_cast<size_t>(to * d.rate); ++i, ++n)
    sum += d.samples[i * d.channels + c] * d.samples[i * d.channels + c];
  // An empty range gives 0 instead of a division by zero.
  return n ? std::sqrt(sum / n) : 0;
}

// RMS of the first difference: a crude high-pass that hiss and clicks dominate.
double HighRms(const Decoded& d, double from, double to) {
  double sum = 0;
  size_t n = 0;
  // Starts one frame late because each step looks back at the frame before it. Only the first
  // channel is read.
  for (size_t i = static_cast<size_t>(from * d.rate) + 1; i < static_cast<size_t>(to * d.rate); ++i, ++n) {
    const double diff = d.samples[i * d.channels] - d.samples[(i - 1) * d.channels];
    sum += diff * diff;
  }
  return n ? std::sqrt(sum / n) : 0;
}

class DemoRecordingsTest : public VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    // Skipping in SetUp keeps the test body from running at all.
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  }
  // Returns an empty path when the needed encoder is missing, which callers must check where that
  // can happen. Other failures are reported with EXPECT, as ASSERT cannot be used in a function
  // that returns a value.
  fs::path Make(const std::string& name) {
    const fs::path path = m_temp / "WaveFiles" / name;
    const int result = app::MakeDemoRecording(name, path.string());
    if (result == app::kDemoNoEncoder) return {};
    EXPECT_EQ(result, app::kDemoMade) << name;
    return path;
  }
};

TEST_F(DemoRecordingsTest, EveryDemoItemsFileIsMadeAndReadsBackAsSeveralSecondsOfSound) {
  for (const app::SampleFile& sample : app::SampleFiles()) {
    SCOPED_TRACE(sample.file);
    const fs::path path = Make(sample.file);
    if (path.empty()) {
      // A missing encoder is acceptable only if the program can also tell the user why.
      EXPECT_NE(app::DemoUnavailableReason(sample.file), nullptr) << "refused without a reason";
      continue;
    }
    const Decoded d = Decode(path, 1);
    EXPECT_GT(d.Seconds(), 5.0);
    EXPECT_GT(Rms(d, 0, d.Seconds()), 0.01);
    // Nothing of the working name is left beside it.
    EXPECT_FALSE(fs::exists(path.string() + ".part"));
  }
}

TEST_F(DemoRecordingsTest, EachDemoShowsTheDamageItsNameSays) {
  {
    SCOPED_TRACE("hiss bursts: loud highs in the bursts, few outside");
    const Decoded d = Decode(Make("HissBurstDemo.wav"), 1);
    EXPECT_GT(HighRms(d, 1.7, 2.1), 5 * HighRms(d, 0.3, 1.3));
  }
  {
    SCOPED_TRACE("a cracked 78: a loud click once a turn (0.77 s)");
    const Decoded d = Decode(Make("BigClickCracked78Demo.wav"), 1);
    std::vector<double> clicks;
    // A sample above 0.75 opens a new click only when more than 0.2 s have passed since the last,
    // so the ringing of one click is counted once. At 78 turns a minute the clicks lie 60 / 78 =
    // 0.769 s apart.
    for (size_t i = 0; i < d.samples.size(); ++i)
      if (std::abs(d.samples[i]) > 0.75 && (clicks.empty() || i / 44100.0 - clicks.back() > 0.2)) clicks.push_back(i / 44100.0);
    ASSERT_GE(clicks.size(), 10u);
    for (size_t k = 1; k < clicks.size(); ++k) EXPECT_NEAR(clicks[k] - clicks[k - 1], 60.0 / 78, 0.01);
  }
  {
    SCOPED_TRACE("an 8-bit edit in a 16-bit file: 256 levels at most in the edit");
    const Decoded d = Decode(Make("Mary Had a Historgram (8 bit edit on 16 bit file)demo.wav"), 1);
    // Counts the distinct sample values in a stretch. Multiplying by 32768 brings back the
    // integers that Decode divided. Eight bits allow 2^8 = 256 of them, and the stretch before the
    // edit must show far more.
    auto levels = [&](double from, double to) {
      std::set<long> seen;
      for (size_t i = static_cast<size_t>(from * d.rate); i < static_cast<size_t>(to * d.rate); ++i)
        seen.insert(std::lround(d.samples[i] * 32768));
      return seen.size();
    };
    EXPECT_LE(levels(4.2, 7.8), 256u);
    EXPECT_GT(levels(0.5, 3.8), 1000u);
  }
  if (const fs::path path = Make("Vertical Cut Demo.mp3"); !path.empty()) {
    SCOPED_TRACE("a vertical cut: the music in the channels' difference, the surface noise in their sum");
    const Decoded d = Decode(path, 2);
    double sum = 0, difference = 0;
    for (size_t i = 0; i + 1 < d.samples.size(); i += 2) {
      // Music in opposite phase cancels in the sum: 0.3 and -0.3 add 0 here but 0.36 to the
      // difference.
      sum += std::pow(d.samples[i] + d.samples[i + 1], 2);
      difference += std::pow(d.samples[i] - d.samples[i + 1], 2);
    }
    EXPECT_GT(difference, 4 * sum);
  }
  {
    SCOPED_TRACE("dictation at a dictation recorder's rate");
    std::string info;
    // Asked of ffprobe, because Decode resamples to the rate it is given and would hide the file's
    // own.
    ASSERT_EQ(RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=sample_rate", "-of", "csv=p=0",
                       Make("dssdemo.wav").string()},
                      &info),
              0);
    EXPECT_EQ(std::stoi(info), 11025);
  }
}

TEST_F(DemoRecordingsTest, AnUnknownNameOrAnUnwritableFolderMakesNothing) {
  EXPECT_EQ(app::MakeDemoRecording("Not a demo.wav", (m_temp / "x.wav").string()), app::kDemoUnknown);
  EXPECT_FALSE(fs::exists(m_temp / "x.wav"));
  // A plain file where a folder is needed makes the path impossible to create, whatever rights the
  // test runs with.
  WriteBytes(m_temp / "blocked", "a file where the folder should be");
  EXPECT_EQ(app::MakeDemoRecording("Demo1.wav", (m_temp / "blocked" / "Demo1.wav").string()), app::kDemoCannotWrite);
}

}  // namespace
