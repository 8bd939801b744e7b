// Streams no encoder on the machine writes, made by the test writer and judged by libmpg123 and
// FFmpeg: layer I, and layer III with intensity stereo (alone and with M/S).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "MpegFrameWriter.h"
#include "MpegTestSupport.h"
#include "support/Fixtures.h"

namespace {

// Decodes the stream and holds it against mpg123, then against FFmpeg if installed. A failed
// ASSERT leaves only this function, so the calling loop goes on to its next stream.
void ExpectMatchesReferences(const std::string& name, const std::string& stream, const char* ffmpegDecoder) {
  vxtest::TempDir dir;
  const std::string path = (dir / "crafted.mpa").string();
  vxtest::WriteBytes(path, stream);
  const vxtest::DecodedStream ours = vxtest::DecodeStream(stream);
  ASSERT_TRUE(ours.configured);
  const vxtest::ReferenceStream ref = vxtest::DecodeWithMpg123(path);
  ASSERT_EQ(ref.channels, ours.info.channels);
  const vxtest::Comparison m = vxtest::Compare(ours.Samples16(), ref.samples, ref.channels, 0, 0);
  std::printf("%s vs libmpg123: %zu frames, signal %.1f dBFS, SNR %.1f dB (truncated ref), %.1f dB (rounded), max diff %d\n",
              name.c_str(), m.compared, m.signalRms, m.snrTruncated, m.snrRounded, m.maxDifference);
  EXPECT_GE(m.snrTruncated, 85.0) << name;
  // One step of difference is allowed at a single sample, while the SNR limit keeps such
  // differences from adding up across the stream.
  EXPECT_LE(m.maxDifference, 1) << name;
  // A missing ffmpeg does not skip the test, as the mpg123 comparison has already counted.
  if (!vxtest::HaveTool("ffmpeg")) return;
  const vxtest::ReferenceStream ff =
      vxtest::DecodeWithFfmpeg(path, ffmpegDecoder, ref.channels, (dir / "ff.raw").string());
  ASSERT_FALSE(ff.samples.empty()) << name;
  const vxtest::Comparison f = vxtest::Compare(ours.Samples16(), ff.samples, ff.channels, 0, 0);
  std::printf("%s vs FFmpeg: SNR %.1f dB (truncated ref), %.1f dB (rounded), max diff %d\n", name.c_str(),
              f.snrTruncated, f.snrRounded, f.maxDifference);
  EXPECT_GE(f.snrTruncated, 85.0) << name;
  EXPECT_LE(f.maxDifference, 1) << name;
}

TEST(MpegCraftedReference, Layer1StereoAndJointStereo) {
  // A fixed seed, used through plain remainders, makes the same streams on each run.
  std::mt19937 rng(11);
  for (int mode : {0, 1, 3}) {
    std::string stream;
    for (int f = 0; f < 40; ++f) {
      vxtest::Layer1Frame fr;
      fr.mode = mode;
      // The bound is 4 * (1 + 1) = 8. It takes effect in mode 1 only.
      fr.modeExtension = 1;  // joint stereo: bound at subband 8
      for (int sb = 0; sb < 20; ++sb) {
        for (int ch = 0; ch < 2; ++ch) {
          fr.allocation[sb][ch] = 3 + static_cast<int>(rng() % 5);
          fr.scaleFactor[sb][ch] = 8 + static_cast<int>(rng() % 20);
        }
        // From the bound upward a joint frame stores one allocation for both channels, so the two
        // entries must agree.
        if (mode == 1 && sb >= 8) fr.allocation[sb][1] = fr.allocation[sb][0];
        for (int b = 0; b < 12; ++b) {
          // An allocation of a stands for a + 1 bits: 3 gives codes 0 to 15, and 7 gives 0 to 255.
          for (int ch = 0; ch < 2; ++ch) fr.codes[b][sb][ch] = static_cast<int>(rng() % (1u << (fr.allocation[sb][ch] + 1)));
        }
      }
      const auto bytes = vxtest::WriteLayer1(fr);
      stream.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    ExpectMatchesReferences("layer1 mode " + std::to_string(mode), stream, "mp1float");
  }
}

TEST(MpegCraftedReference, Layer3IntensityStereo) {
  std::mt19937 rng(5);
  // Bit 0 turns intensity stereo on and bit 1 adds M/S, so 1 and 3 cover intensity alone and both
  // together.
  for (int modeExtension : {1, 3}) {
    std::string stream;
    for (int f = 0; f < 40; ++f) {
      vxtest::Layer3Channel gr[2][2];
      for (auto& g : gr) {
        // Left: values through line 383 (the start of band 21 at 48 kHz). Right: only below line 88
        // (band 13), then intensity positions, some of them the illegal 7.
        g[0].values.resize(384);
        for (int& v : g[0].values) v = static_cast<int>(rng() % 7) - 3;
        g[1].values.resize(88);
        for (int& v : g[1].values) v = static_cast<int>(rng() % 5) - 2;
        g[1].values[87] = 1;
        g[1].scalefacCompress = 13;  // 3 bits per scale factor
        // Above the right channel's last nonzero line its scale factors are read as intensity
        // positions. The remainder gives 0 to 7, which fits the 3 bits.
        for (int b = 13; b < 21; ++b) g[1].scaleLong[b] = static_cast<int>(rng() % 8);
        // Global gain counts in quarter powers of two, so the left channel is scaled by 2^(2/4),
        // about 1.41 times the right.
        g[0].globalGain = 182, g[1].globalGain = 180;
      }
      const auto bytes = vxtest::WriteLayer3(gr, modeExtension);
      stream.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    ExpectMatchesReferences(modeExtension == 1 ? "layer3 intensity" : "layer3 intensity with M/S", stream, "mp3float");
  }
}

}  // namespace
