// Conversions read back by real tools: sox and ffprobe judge headers and samples, sox's own rate
// effect judges the resampler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "DocumentTestUtil.h"
#include "document/WaveUtils.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "support/Signals.h"
#include "wave/PeakFile.h"
#include "wave/WaveTestUtil.h"

namespace fs = std::filesystem;

namespace {

class WaveUtilsConvertTest : public vxtest::VxTest {
 protected:
  // The base set-up runs first because the tests rely on its temp folder and message box recorder.
  // GTEST_SKIP returns from SetUp, and googletest then leaves out the test body, so a machine
  // without the tools shows skipped tests rather than failed ones.
  void SetUp() override {
    VxTest::SetUp();
    if (!vxtest::HaveTool("sox") || !vxtest::HaveTool("ffprobe")) GTEST_SKIP() << "sox or ffprobe not installed";
  }
  std::string Path(const std::string& name) { return (m_temp / name).string(); }
  static std::string Soxi(const std::string& option, const std::string& path) {
    return wavetest::ToolOutput({"sox", "--i", option, path});
  }
  // Asks ffprobe for one stream entry. The two output options strip the section wrappers and the
  // key, which leaves a bare value such as "44100" that a test can compare as text.
  static std::string Probe(const std::string& entry, const std::string& path) {
    return wavetest::ToolOutput({"ffprobe", "-v", "error", "-show_entries", "stream=" + entry, "-of",
                                 "default=noprint_wrappers=1:nokey=1", path});
  }
};

// ffmpeg's view of a file as signed 32-bit samples (sox 14.4 cannot read 20-bit samples in plain
// PCM files, which ffmpeg and the program read as 3-byte samples).
std::vector<int32_t> FfmpegS32(const std::string& path, const std::string& folder) {
  const std::string out = folder + "/s32.raw";
  // A failed run gives an empty vector. The caller's size check then stops the test before any
  // sample is indexed.
  if (vxtest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "s32le", out}) != 0) return {};
  const std::string raw = vxtest::ReadBytes(out);
  std::vector<int32_t> v(raw.size() / 4);
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!v.empty()) std::memcpy(v.data(), raw.data(), v.size() * 4);
  return v;
}

// A sample as a word length keeps it: 8 and 16 bits drop the low bits, the others keep all 24.
int32_t Truncated(int32_t x, int bits) {
  // The shift rounds toward minus infinity, so negative samples go down: 0x123456 becomes
  // 0x120000, and -1 becomes -65536 rather than 0. Multiplying back avoids a left shift of a
  // negative number.
  if (bits == 8) return (x >> 16) * 65536;
  if (bits == 16) return (x >> 8) * 256;
  return x;
}

// Converts one 24-bit tone to each word length and compares header fields and samples as outside
// tools see them. The expected samples come from Truncated, so the integer cases, with a tolerance
// of 0, also prove that low bits are cut off and neither rounded nor dithered.
TEST_F(WaveUtilsConvertTest, WordLengthsAreReadBySoxAndFfprobeWithTheirSamples) {
  const std::string in = Path("in.wav");
  const auto tone = vxtest::Tone(997, 0.7, 44100, 4410, 2);
  doctest::WriteWav(in, 2, 24, tone);
  // blockAlign counts the bytes of one frame over both channels, so 20-bit stereo at 3 bytes a
  // sample gives 6. tolerance is in steps of the 24-bit scale, and only the float case is allowed
  // any.
  struct Case {
    const char* name;
    int bits, formatCode;
    const char* soxEncoding;
    const char* probeCodec;
    int blockAlign;
    int tolerance;
  } cases[] = {
      {"8-bit", 8, 1, "Unsigned Integer PCM", "pcm_u8", 2, 0},
      {"16-bit", 16, 1, "Signed Integer PCM", "pcm_s16le", 4, 0},
      {"20-bit in 3 bytes", 20, 1, "Signed Integer PCM", "pcm_s24le", 6, 0},
      {"24-bit", 24, 1, "Signed Integer PCM", "pcm_s24le", 6, 0},
      {"32-bit integer", 32, 1, "Signed Integer PCM", "pcm_s32le", 8, 0},
      {"32-bit float", 32, 3, "Floating Point PCM", "pcm_f32le", 8, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Path("out.wav");
    // The cases share one output name. Without the removal, a conversion that wrote nothing could
    // be judged by the file of the case before it.
    fs::remove(out);
    CWaveUtils utils;
    ASSERT_EQ(utils.ChangeWordLength(in, out, c.bits, 0, c.formatCode), 1);
    EXPECT_EQ(doctest::FormatOf(out).nBlockAlign, c.blockAlign);
    // The byte rate has to follow the frame size: 24-bit stereo gives 44100 * 6 = 264600.
    EXPECT_EQ(doctest::FormatOf(out).nAvgBytesPerSec, 44100u * c.blockAlign);
    const bool soxReads = c.bits != 20;
    if (soxReads) {
      EXPECT_EQ(Soxi("-e", out), c.soxEncoding);
      EXPECT_EQ(Soxi("-s", out), "4410");
    }
    EXPECT_EQ(Probe("codec_name", out), c.probeCodec);
    EXPECT_EQ(Probe("sample_rate", out), "44100");
    // The time base of a PCM wave stream is one sample period, so duration_ts is the number of
    // frames, 4410, and not the 8820 single samples.
    EXPECT_EQ(Probe("duration_ts", out), "4410");
    // Both readers return interleaved signed 32-bit samples, so the comparison below need not know
    // which of them was used. The shift by 8 there brings the values down to the 24-bit scale of
    // the tone.
    const auto sox = soxReads ? wavetest::SoxS32(out) : FfmpegS32(out, m_temp.path().string());
    ASSERT_EQ(sox.size(), tone.size());
    int worst = 0;
    for (size_t i = 0; i < tone.size(); ++i)
      worst = std::max(worst, std::abs((sox[i] >> 8) - Truncated(tone[i], c.bits)));
    EXPECT_LE(worst, c.tolerance);
  }
}

// The marker is stored in the peak file of the input, and both conversions have to carry it to the
// output's peak file. Marker positions are byte offsets, so they must be rescaled whenever the
// frame size or the rate changes, or the marker would move in time.
TEST_F(WaveUtilsConvertTest, BroadcastWaveKeepsItsBextAndMarkersKeepTheirTimes) {
  const std::string in = Path("bwf.wav");
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.bitsPerSample = 16;
  spec.bext = vxtest::MakeBextBody("interview 4", "Vexor test", "REF-001", "2026-12-12", "10:00:00", 0);
  vxtest::WriteWav(in, spec, vxtest::Tone(440, 0.5, 44100, 44100 * 2, 2));
  MarkerSlot markers[kMaxMarkers] = {};
  markers[0].position = 44100 * 4;  // one second of 16-bit stereo
  std::strcpy(markers[0].label, "door");
  CPeakFile peaks;
  // BuildPeakFile returns 0 for success, while the conversions below return 1.
  ASSERT_EQ(peaks.BuildPeakFile(in, 0, 0, 1, markers), 0);

  struct Case {
    const char* name;
    const char* history;
    // One second expressed in bytes of the output: 44100 * 4 = 176400 in the source becomes 44100
    // * 6 = 264600 after widening to 24 bits, and 48000 * 6 = 288000 when the rate changes as
    // well.
    uint32_t markerAt;
  } cases[] = {{"word length", "ZA8 word length change", 44100 * 6}, {"resample", "ZA8 Resample", 48000 * 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Path(std::string(c.name) == "resample" ? "resampled.wav" : "wide.wav");
    CWaveUtils utils;
    if (std::string(c.name) == "resample")
      ASSERT_EQ(utils.ResampleFile(in, out, 48000, 24, 2, 0, 0), 1);
    else
      ASSERT_EQ(utils.ChangeWordLength(in, out, 24, 0, 1), 1);
    const std::string bytes = vxtest::ReadBytes(out);
    EXPECT_NE(bytes.find("bext"), std::string::npos);
    EXPECT_NE(bytes.find("interview 4"), std::string::npos);
    // The old bext text must survive and a line for the new step must be added, recognised by its
    // "T=" field. The search covers the whole file, so it does not depend on where the chunk is
    // placed.
    EXPECT_NE(bytes.find(std::string("T=") + c.history), std::string::npos);
    int count = 0;
    MarkerSlot read[kMaxMarkers] = {};
    ASSERT_TRUE(peaks.ReadPeakHeader(&count, out, read));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(read[0].position, c.markerAt);
    EXPECT_STREQ(read[0].label, "door");
    EXPECT_EQ(Probe("codec_name", out), "pcm_s24le");
  }
}

// Root mean square and the frequency (from zero crossings) of one channel.
struct Measured {
  double rms = 0, frequency = 0;
};
// Measures one channel of interleaved samples and leaves out skip frames at each end. The signal
// must be longer than twice skip: the size subtraction is unsigned, and with no sample left the
// mean would divide by zero.
Measured Measure(const std::vector<int32_t>& s, int channels, int channel, int rate, size_t skip) {
  Measured m;
  double sum = 0;
  size_t n = 0, crossings = 0, first = 0, last = 0;
  for (size_t i = skip * channels + channel; i + channels < s.size() - skip * channels; i += channels) {
    sum += static_cast<double>(s[i]) * s[i];
    ++n;
    // Only upward crossings count, one for each period. Looking one frame ahead is why the loop
    // stops a frame early.
    if (s[i] < 0 && s[i + channels] >= 0) {
      if (crossings == 0) first = i / channels;
      last = i / channels;
      ++crossings;
    }
  }
  m.rms = std::sqrt(sum / static_cast<double>(n));
  // Between the first and the last crossing lie crossings - 1 whole periods. At 48000 Hz a 1000 Hz
  // tone crosses every 48 frames, so 11 crossings span 480 frames and give 10 * 48000 / 480 =
  // 1000. With fewer than two crossings there is no span, and the result is 0.
  m.frequency = crossings > 1 ? (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first) : 0;
  return m;
}

// The tone checks pitch and level, and the impulse checks timing. A filter delay left in the
// output, or a different delay for each channel, would show as a shifted peak although the tone
// still measured correctly.
TEST_F(WaveUtilsConvertTest, ResamplingKeepsFrequencyLevelLengthAndChannelAlignment) {
  const std::string in = Path("in.wav"), out = Path("out.wav");
  const int frames = 44100;
  auto tone = vxtest::Tone(1000, 0.5, 44100, frames, 2);
  // An impulse at the same frame of both channels.
  tone[2 * 30000] = tone[2 * 30000 + 1] = 8000000;
  doctest::WriteWav(in, 2, 24, tone);
  for (int quality : {0, 1, 2}) {
    SCOPED_TRACE(quality);
    CWaveUtils utils;
    ASSERT_EQ(utils.ResampleFile(in, out, 48000, 24, quality, 0, 0), 1);
    const auto s = wavetest::ReadInternal(out);
    const double expectedFrames = frames * 48000.0 / 44100.0;
    EXPECT_NEAR(static_cast<double>(s.size() / 2), expectedFrames, 4.0);
    for (int c = 0; c < 2; ++c) {
      // Skipping 1000 frames at each end keeps the start and stop of the signal out of the
      // measurement. The impulse stays in, but its square of about 6.4e13 hardly matters in a sum
      // near 4e17.
      const auto m = Measure(s, 2, c, 48000, 1000);
      EXPECT_NEAR(m.frequency, 1000.0, 1.0);
      // A sine has an RMS of its peak divided by the square root of 2, here about 2965820. The
      // level may differ from that by 0.1 dB, a little over one percent.
      EXPECT_NEAR(20 * std::log10(m.rms / (0.5 * 8388607 / std::sqrt(2.0))), 0.0, 0.1);
    }
    size_t peak[2] = {0, 0};
    // peak holds a frame number for each channel, so the sample to beat is at peak * 2 + channel.
    // The strict comparison keeps the earliest of equal maxima.
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i] > s[peak[i % 2] * 2 + i % 2]) peak[i % 2] = i / 2;
    EXPECT_EQ(peak[0], peak[1]);
    // Frame 30000 at 44100 Hz falls at 30000 * 48000 / 44100, about frame 32653, and may be off by
    // two frames.
    EXPECT_NEAR(static_cast<double>(peak[0]), 30000 * 48000.0 / 44100.0, 2.0);
  }
}

// Noise is mixed with the tone so that the filters are compared over a broad band and not at a
// single frequency. Each quality level is paired with the sox rate options it has to match.
TEST_F(WaveUtilsConvertTest, ResamplingAgreesWithSoxAtEqualQuality) {
  const std::string in = Path("in.wav"), ours = Path("ours.wav"), theirs = Path("sox.wav");
  auto signal = vxtest::Tone(3000, 0.4, 44100, 22050, 2);
  const auto noise = vxtest::Noise(0.2, 22050, 2);
  for (size_t i = 0; i < signal.size(); ++i) signal[i] += noise[i];
  doctest::WriteWav(in, 2, 24, signal);
  struct Case {
    int quality;
    std::vector<std::string> options;
  } cases[] = {{0, {"-m", "-b", "80"}}, {1, {"-h", "-b", "87.5"}}, {2, {"-v", "-b", "94"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    CWaveUtils utils;
    ASSERT_EQ(utils.ResampleFile(in, ours, 48000, 24, c.quality, 0, 0), 1) << m_boxes.LastText();
    // -D switches off sox's dither, whose random low bits would spoil a comparison to within one
    // step. The filter options must stand after "rate" and before the target rate, because sox
    // reads them as arguments of that effect.
    std::vector<std::string> argv{"sox", "-D", in, "-b", "24", theirs, "rate"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("48000");
    ASSERT_EQ(vxtest::RunTool(argv), 0);
    const auto a = wavetest::ReadInternal(ours);
    const auto b = wavetest::ReadInternal(theirs);
    // The frame counts must match exactly, both because the loop indexes the two files together
    // and because a differing length would be a disagreement in itself.
    ASSERT_EQ(a.size(), b.size());
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    RecordProperty("largest_difference_q" + std::to_string(c.quality), worst);
    std::printf("quality %d: largest difference from sox %d\n", c.quality, worst);
    EXPECT_LE(worst, 1);
  }
}

// With rate and word length both unchanged, the call returns 0, says so in a message and creates
// no file. A change of word length alone is still carried out at the old rate.
TEST_F(WaveUtilsConvertTest, ResampleWithNothingToDoOrOnlyAWordLengthChange) {
  const std::string in = Path("in.wav"), out = Path("out.wav");
  doctest::WriteWav(in, 1, 16, vxtest::Tone(440, 0.5, 44100, 4410, 1));
  CWaveUtils utils;
  EXPECT_EQ(utils.ResampleFile(in, out, 44100, 16, 2, 0, 0), 0);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_EDIT_NOTHING_TO_DO));
  EXPECT_FALSE(fs::exists(out));

  ASSERT_EQ(utils.ResampleFile(in, out, 44100, 20, 2, 0, 0), 1);
  EXPECT_EQ(doctest::FormatOf(out).nBlockAlign, 3);
  EXPECT_EQ(Soxi("-r", out), "44100");
  // Widening from 16 to 20 bits loses nothing, so on the common internal scale both files must
  // read back identical.
  EXPECT_EQ(wavetest::ReadInternal(out), wavetest::ReadInternal(in));
}

// The pump handler stands in for a user who presses cancel while a conversion lets messages
// through. A cancelled conversion must return 0, which callers would otherwise take for a finished
// file.
TEST_F(WaveUtilsConvertTest, CancelledConversionsAreNotReportedAsDone) {
  const std::string in = Path("in.wav"), out = Path("out.wav");
  doctest::WriteWav(in, 2, 16, vxtest::Tone(440, 0.5, 44100, 44100, 2));
  platform::SetPumpHandler([] { g_Abort = 1; });
  CWaveUtils utils;
  const int resampled = utils.ResampleFile(in, out, 48000, 16, 2, 0, 0);
  // Cleared so that the second conversion is cancelled from its own pumping and not by the flag
  // left over from the first.
  g_Abort = 0;
  const int converted = utils.ChangeWordLength(in, Path("out2.wav"), 24, 0, 1);
  // The handler is removed before the checks, so it is gone even if one of them fails.
  platform::SetPumpHandler({});
  EXPECT_EQ(resampled, 0);
  EXPECT_EQ(converted, 0);
}

TEST_F(WaveUtilsConvertTest, ConversionsThatCannotBeWrittenReportIt) {
  const std::string in = Path("in.wav");
  doctest::WriteWav(in, 2, 16, vxtest::Tone(440, 0.5, 44100, 44100, 2));
  const std::string before = vxtest::ReadBytes(in);
  CWaveUtils utils;
  {
    // All three outputs exceed the limit: 288000 bytes of samples for the resampled file, 264600
    // for the wide one and 88200 for the mono mix. The limit ends with the block, before the
    // results are read.
    doctest::FileSizeLimit limit(50000);
    EXPECT_EQ(utils.ResampleFile(in, Path("r.wav"), 48000, 24, 2, 0, 0), 0);
    EXPECT_EQ(utils.ChangeWordLength(in, Path("w.wav"), 24, 0, 1), 0);
    WAVEFORMATEX target = doctest::FormatOf(in);
    EXPECT_EQ(utils.ConvertChannels(in, Path("c.wav"), target, 0, 0, 2, 0), 0);
  }
  EXPECT_TRUE(vxtest::ReadBytes(in) == before);
  const auto shown = m_boxes.Shown();
  // Exactly one box for each failed call. The loop below relies on their order being the order of
  // the calls.
  ASSERT_EQ(shown.size(), 3u);
  const std::string files[] = {Path("r.wav"), Path("w.wav"), Path("c.wav")};
  for (size_t i = 0; i < shown.size(); ++i) {
    const std::string& text = shown[i].text;
    // rfind with position 0 can match only at the start of the text, so this is a prefix test.
    EXPECT_EQ(text.rfind("ERROR: An error occurred writing to the file " + files[i] + "\n", 0), 0u) << text;
    // The file and the system's cause follow the program's text.
    EXPECT_NE(text.find("\nFile: " + files[i] + "\nReason: File too large"), std::string::npos) << text;
  }
}

TEST_F(WaveUtilsConvertTest, ChannelConversionsByCode) {
  const std::string stereo = Path("stereo.wav"), mono = Path("mono.wav"), out = Path("out.wav");
  std::vector<int32_t> lr;
  // The channels differ in sign and slope, so a swapped or wrong channel cannot pass. Each pair
  // adds up to 500 * i + 4, which is even, so the mix has no rounding to argue about: for i = 1,
  // (1007 - 503) / 2 = 252.
  for (int i = 0; i < 1000; ++i) lr.insert(lr.end(), {i * 1000 + 7, -i * 500 - 3});
  doctest::WriteWav(stereo, 2, 24, lr);
  doctest::WriteWav(mono, 1, 24, doctest::Ramp(1000, 1));
  const auto m = wavetest::ReadInternal(mono);
  // A result of 0 means the code does not apply to that input, for example mono to stereo on a
  // stereo file. channels is then not looked at.
  struct Case {
    const char* name;
    int code;
    bool fromStereo;
    int result;
    int channels;
  } cases[] = {{"mono to stereo", 1, false, 1, 2},
               {"mix", 2, true, 1, 1},
               {"left", 4, true, 1, 1},
               {"right", 5, true, 1, 1},
               {"mix again", 8, true, 1, 1},
               {"none", 3, true, 0, 0},
               {"none 6", 6, true, 0, 0},
               {"stereo to stereo", 1, true, 0, 0},
               {"mono mix", 2, false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out);
    const std::string in = c.fromStereo ? stereo : mono;
    // Fetched anew for each case because ConvertChannels writes the new channel count into it.
    WAVEFORMATEX target = doctest::FormatOf(in);
    CWaveUtils utils;
    ASSERT_EQ(utils.ConvertChannels(in, out, target, 0, 0, c.code, 0), c.result);
    if (c.result == 0) {
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    EXPECT_EQ(target.nChannels, c.channels);
    EXPECT_EQ(Soxi("-c", out), std::to_string(c.channels));
    const auto s = wavetest::ReadInternal(out);
    for (size_t i = 0; i < 1000; ++i) {
      switch (c.code) {
        case 1: ASSERT_TRUE(s[2 * i] == m[i] && s[2 * i + 1] == m[i]) << i; break;
        case 4: ASSERT_EQ(s[i], lr[2 * i]) << i; break;
        case 5: ASSERT_EQ(s[i], lr[2 * i + 1]) << i; break;
        // Reached by codes 2 and 8, which must both give the average of the two channels.
        default: ASSERT_EQ(s[i], (lr[2 * i] + lr[2 * i + 1]) / 2) << i; break;
      }
    }
  }
}

TEST_F(WaveUtilsConvertTest, SplitAndCombine) {
  const std::string stereo = Path("stereo.wav"), left = Path("l.wav"), right = Path("r.wav"), out = Path("lr.wav");
  const auto lr = doctest::Ramp(3000, 2);
  doctest::WriteWav(stereo, 2, 16, lr);
  CWaveUtils utils;
  // Only the left file when the right path is empty.
  ASSERT_EQ(utils.SplitStereoFile(stereo, left, "", 0, 0), 0);
  EXPECT_TRUE(fs::exists(left));
  EXPECT_FALSE(fs::exists(right));
  ASSERT_EQ(utils.SplitStereoFile(stereo, left, right, 0, 0), 0);
  EXPECT_EQ(Soxi("-c", left), "1");
  EXPECT_EQ(Soxi("-s", right), "3000");

  ASSERT_EQ(utils.CombineMonoFiles(left, right, out), 0);
  // Only the sample bytes are compared, so splitting and recombining must be lossless while the
  // headers may differ.
  EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(out), doctest::DataBytes(stereo)));

  // Inputs of different lengths stop at the shorter; different rates are refused.
  const std::string shortRight = Path("short.wav"), otherRate = Path("rate.wav");
  doctest::WriteWav(shortRight, 1, 16, doctest::Ramp(1000, 1));
  doctest::WriteWav(otherRate, 1, 16, doctest::Ramp(1000, 1), 48000);
  ASSERT_EQ(utils.CombineMonoFiles(left, shortRight, out), 0);
  EXPECT_EQ(Soxi("-s", out), "1000");
  EXPECT_NE(utils.CombineMonoFiles(left, otherRate, Path("bad.wav")), 0);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_EDIT_FORMATS_DIFFER));
  EXPECT_NE(utils.CombineMonoFiles(stereo, right, Path("bad.wav")), 0);
  // The return value tells the refusals apart: 1 for an input that is not stereo, -1 for one that
  // cannot be opened. Success is 0 here, unlike the conversions above.
  EXPECT_EQ(utils.SplitStereoFile(left, Path("x.wav"), Path("y.wav"), 0, 0), 1);
  EXPECT_EQ(utils.SplitStereoFile(Path("missing.wav"), Path("x.wav"), "", 0, 0), -1);
}

}  // namespace
