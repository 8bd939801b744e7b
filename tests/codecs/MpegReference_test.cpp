// Our decoder against libmpg123 (float output, gapless removal off) on files that lame, FFmpeg's mp2
// encoder and twolame write at test time from band-limited pink noise.
#include <gtest/gtest.h>

#include <cstdio>

#include "MpegTestSupport.h"
#include "support/Fixtures.h"

namespace {

using vxtest::RunTool;

struct Case {
  // Also the gtest name; the prefix L2 makes the test pick FFmpeg's layer II decoder.
  const char* name;
  int rate;            // source rate
  int channels;
  int cutoff;          // source band limit in Hz, below the band the decoder keeps
  // The first entry is also the tool whose presence is checked, so the list must not be empty.
  std::vector<std::string> encode;  // encoder argv; "IN" and "OUT" are replaced
};

class MpegReference : public ::testing::TestWithParam<Case> {};

TEST_P(MpegReference, MatchesLibmpg123WithinOneLsb) {
  const Case& c = GetParam();
  const std::string tool = c.encode.front();
  if (!vxtest::HaveTool("sox") || !vxtest::HaveTool(tool)) GTEST_SKIP() << "sox or " << tool << " missing";
  vxtest::TempDir dir;
  const std::string wav = (dir / "in.wav").string();
  const std::string mp = (dir / "out.mpa").string();
  // A leading minus makes sinc a low-pass at the cutoff. The gain step sets the peak 10 dB below
  // full scale, which leaves headroom for coding noise before samples clip.
  ASSERT_EQ(RunTool({"sox", "-n", "-r", std::to_string(c.rate), "-c", std::to_string(c.channels), "-b", "16", wav,
                     "synth", "3", "pinknoise", "sinc", "-" + std::to_string(c.cutoff), "gain", "-n", "-10"}),
            0);
  std::vector<std::string> argv;
  // Whole arguments are matched, so an IN or OUT inside a longer argument would stay as it is.
  for (const std::string& a : c.encode) argv.push_back(a == "IN" ? wav : a == "OUT" ? mp : a);
  ASSERT_EQ(RunTool(argv), 0);
  const std::string bytes = vxtest::ReadBytes(mp);
  const vxtest::DecodedStream ours = vxtest::DecodeStream(bytes);
  ASSERT_TRUE(ours.configured);
  const vxtest::ReferenceStream ref = vxtest::DecodeWithMpg123(mp);
  // Compare uses one channel count as the stride through both interleaved buffers, so a mismatch
  // has to stop the test here.
  ASSERT_EQ(ref.channels, ours.info.channels);
  ASSERT_EQ(ref.rate, ours.info.sampleRate);
  const vxtest::Comparison cmp = vxtest::Compare(ours.Samples16(), ref.samples, ref.channels, 1152);
  std::printf("%s: offset %ld, %zu frames, signal %.1f dBFS, SNR %.1f dB (truncated ref), %.1f dB (rounded ref), max diff %d\n",
              c.name, cmp.offset, cmp.compared, cmp.signalRms, cmp.snrTruncated, cmp.snrRounded, cmp.maxDifference);
  EXPECT_GE(cmp.snrTruncated, 85.0);
  // The limit is lower than for the truncated reference because our samples are truncated.
  // Rounding differs by 1 LSB wherever the fraction passes one half, about every second sample;
  // that is a noise power of 0.5 LSB squared, 93.3 dB below full scale, even for a perfect
  // decoder.
  EXPECT_GE(cmp.snrRounded, 66.0);
  EXPECT_LE(cmp.maxDifference, 1);
  // Without ffmpeg the test ends as passed on the libmpg123 figures, not as skipped.
  if (!vxtest::HaveTool("ffmpeg")) return;
  const bool layer2 = std::string(c.name).rfind("L2", 0) == 0;
  // Raw floats carry no format, so the channel count is taken from the libmpg123 result.
  const vxtest::ReferenceStream ff =
      vxtest::DecodeWithFfmpeg(mp, layer2 ? "mp2float" : "mp3float", ref.channels, (dir / "ff.raw").string());
  ASSERT_FALSE(ff.samples.empty());
  const vxtest::Comparison f = vxtest::Compare(ours.Samples16(), ff.samples, ff.channels, 1152);
  std::printf("%s vs FFmpeg: offset %ld, SNR %.1f dB (truncated ref), %.1f dB (rounded ref), max diff %d\n", c.name,
              f.offset, f.snrTruncated, f.snrRounded, f.maxDifference);
  // Where the two references disagree with each other (FFmpeg 5.1 on one 24 kHz granule of lame's),
  // we follow libmpg123 and only report FFmpeg's figures.
  std::vector<int16_t> mpg123Pcm(ref.samples.size());
  // Compare takes 16-bit samples on its first side, so libmpg123's floats go through the decoder's
  // own rule and stand in for our output.
  for (size_t i = 0; i < ref.samples.size(); ++i) mpg123Pcm[i] = vxtest::TruncatedPcm(ref.samples[i]);
  // The last argument is maxShift: 0 means no search, so the two references must line up sample
  // for sample and a constant delay between them would count as disagreement.
  const vxtest::Comparison between = vxtest::Compare(mpg123Pcm, ff.samples, ff.channels, 1152, 0);
  if (between.snrTruncated < 85.0) {
    std::printf("%s: libmpg123 and FFmpeg agree only at %.1f dB; FFmpeg not judged\n", c.name, between.snrTruncated);
    return;
  }
  EXPECT_GE(f.snrTruncated, 85.0);
  EXPECT_GE(f.snrRounded, 66.0);
  EXPECT_LE(f.maxDifference, 1);
}

// Must stay above kCases, whose initializers copy it; objects in one source file are initialized
// in order of definition.
const std::string kLame = "lame";
// Rows with --lowpass put lame's own filter a little above the source cutoff, such as 9.5 kHz over
// 9000 Hz. The 32 kbit/s row forces 44.1 kHz because lame would otherwise lower the rate.
const Case kCases[] = {
    {"L3_44k_32", 44100, 2, 16000, {kLame, "--quiet", "-t", "-b", "32", "--resample", "44.1", "IN", "OUT"}},
    {"L3_44k_128_joint", 44100, 2, 16000, {kLame, "--quiet", "-t", "-b", "128", "-m", "j", "IN", "OUT"}},
    {"L3_44k_320_stereo", 44100, 2, 20000, {kLame, "--quiet", "-t", "-b", "320", "-m", "s", "IN", "OUT"}},
    {"L3_44k_vbr_V2", 44100, 2, 16000, {kLame, "--quiet", "-t", "-V", "2", "IN", "OUT"}},
    {"L3_44k_mono", 44100, 1, 16000, {kLame, "--quiet", "-t", "-b", "64", "-m", "m", "IN", "OUT"}},
    {"L3_48k_192", 48000, 2, 20000, {kLame, "--quiet", "-t", "-b", "192", "IN", "OUT"}},
    {"L3_32k_96", 32000, 2, 14000, {kLame, "--quiet", "-t", "-b", "96", "IN", "OUT"}},
    {"L3_22k_mpeg2", 22050, 2, 9000, {kLame, "--quiet", "-t", "-b", "64", "--lowpass", "9.5", "IN", "OUT"}},
    {"L3_24k_mpeg2", 24000, 2, 10000, {kLame, "--quiet", "-t", "-b", "64", "--lowpass", "10.5", "IN", "OUT"}},
    {"L3_16k_mpeg2", 16000, 1, 6500, {kLame, "--quiet", "-t", "-b", "32", "--lowpass", "7", "IN", "OUT"}},
    {"L3_12k_mpeg25", 12000, 2, 5000, {kLame, "--quiet", "-t", "-b", "32", "--lowpass", "5.2", "IN", "OUT"}},
    {"L3_11k_mpeg25", 11025, 1, 4500, {kLame, "--quiet", "-t", "-b", "24", "--lowpass", "4.8", "IN", "OUT"}},
    {"L3_8k_mpeg25", 8000, 1, 3400, {kLame, "--quiet", "-t", "-b", "16", "--lowpass", "3.6", "IN", "OUT"}},
    {"L2_44k_192_ffmpeg", 44100, 2, 16000,
     {"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", "IN", "-c:a", "mp2", "-b:a", "192k", "-f", "mp2", "OUT"}},
    {"L2_48k_128_ffmpeg", 48000, 2, 16000,
     {"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", "IN", "-c:a", "mp2", "-b:a", "128k", "-f", "mp2", "OUT"}},
    {"L2_32k_mono_ffmpeg", 32000, 1, 12000,
     {"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", "IN", "-c:a", "mp2", "-b:a", "64k", "-f", "mp2", "OUT"}},
    {"L2_22k_mpeg2_ffmpeg", 22050, 2, 9000,
     {"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", "IN", "-c:a", "mp2", "-b:a", "96k", "-f", "mp2", "OUT"}},
    {"L2_44k_joint_twolame", 44100, 2, 16000, {"twolame", "--quiet", "-m", "j", "-b", "192", "IN", "OUT"}},
};

// gtest wants unique names made of letters, digits and underscores, which rules out spaces or
// hyphens in a case name.
INSTANTIATE_TEST_SUITE_P(Files, MpegReference, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
