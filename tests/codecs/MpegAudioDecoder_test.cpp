// MpegAudioDecoder: configuration and output description, the exact checks that need no reference
// (silence, clipping, channel routing, rate reduction, reservoir silence, overrun granules), damaged
// input, and two decoders on two threads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "MpegFrameWriter.h"
#include "MpegTestSupport.h"
#include "support/Fixtures.h"

namespace {

// One row of the table: header and options go into Configure, and ok is the value it must return.
// Refused rows leave info and bytes empty, since the test moves on before comparing them.
struct ConfigCase {
  const char* name;
  std::vector<uint8_t> header;
  // Each reduction step halves the sample rate and the values per frame: 44100 and 2304 become
  // 22050 and 1152, then 11025 and 576. In conversion, 1 mixes to mono, 2 keeps the left channel
  // and 8 adds 8-bit output, so 2 | 8 is left at 8 bits.
  int reduction, conversion;
  int ok;
  MpegOutputInfo info;  // expected when ok
  // Values per frame times the sample width: 2304 values at 16 bits are 4608 bytes, 1152 values at
  // 8 bits are 1152.
  int bytes;
};

TEST(MpegAudioDecoder, ConfigureAndOutputInfoTable) {
  // The frame lengths leave out the padding byte and are cut, not rounded: layer II at 192 kbit/s
  // and 44.1 kHz gives 144 * 192000 / 44100 = 626.9, so 626.
  const ConfigCase cases[] = {
      {"layer2 44.1k stereo 192k", {0xFF, 0xFD, 0xA0, 0x00}, 0, 0, 1, {2, 2304, 44100, 16, 626, 0}, 4608},
      {"layer2 48k mono index 12 refused", {0xFF, 0xFD, 0xC4, 0xC0}, 0, 0, 0, {}, 0},
      {"layer1 32k stereo", {0xFF, 0xFF, 0x18, 0x00}, 0, 0, 1, {2, 768, 32000, 16, 48, 0}, 1536},
      {"layer3 44.1k mix", {0xFF, 0xFB, 0x90, 0x40}, 0, 1, 1, {1, 1152, 44100, 16, 417, 0}, 2304},
      {"layer3 44.1k left 8-bit", {0xFF, 0xFB, 0x90, 0x40}, 0, 2 | 8, 1, {1, 1152, 44100, 8, 417, 0}, 1152},
      {"layer3 44.1k half rate", {0xFF, 0xFB, 0x90, 0x40}, 1, 0, 1, {2, 1152, 22050, 16, 417, 0}, 2304},
      {"layer3 reduction clamped to 2", {0xFF, 0xFB, 0x90, 0x40}, 7, 0, 1, {2, 576, 11025, 16, 417, 0}, 1152},
      {"layer2 quarter rate", {0xFF, 0xFD, 0xA0, 0x00}, 2, 0, 1, {2, 576, 11025, 16, 626, 0}, 1152},
      {"layer2 half rate mono mix", {0xFF, 0xFD, 0xA0, 0x00}, 1, 1, 1, {1, 576, 22050, 16, 626, 0}, 1152},
      {"mpeg2 layer3 22.05k", {0xFF, 0xF3, 0x80, 0x00}, 0, 0, 1, {2, 1152, 22050, 16, 208, 0}, 2304},
      {"mpeg2.5 layer3 8k mono", {0xFF, 0xE3, 0x18, 0xC0}, 0, 0, 1, {1, 576, 8000, 16, 72, 0}, 1152},
      {"negative reduction taken as 0", {0xFF, 0xF3, 0x80, 0x00}, -3, 0, 1, {2, 1152, 22050, 16, 208, 0}, 2304},
      {"layer code 0 refused", {0xFF, 0xF9, 0x90, 0x00}, 0, 0, 0, {}, 0},
      {"reserved sample rate refused", {0xFF, 0xFB, 0x9C, 0x00}, 0, 0, 0, {}, 0},
  };
  for (const ConfigCase& c : cases) {
    MpegFrameHeader h{};
    int length = ParseMpegHeader(c.header.data(), c.header.size(), &h);
    // A header that does not parse still goes to Configure with a positive length, so its refusal
    // does not rest on a length of zero.
    if (length <= 0) length = 100;
    auto d = std::make_unique<MpegAudioDecoder>();
    ASSERT_EQ(d->Configure(h, length, c.reduction, c.conversion, 24000), c.ok) << c.name;
    if (!c.ok) {
      uint8_t out[16];
      // After a refused Configure the decoder must consume nothing. The 16-byte buffer is enough
      // only because no frame may be written.
      EXPECT_EQ(d->DecodeFrame(c.header.data(), c.header.size(), out).consumed, 0) << c.name;
      continue;
    }
    MpegOutputInfo info{};
    d->GetOutputInfo(&info);
    EXPECT_EQ(info.channels, c.info.channels) << c.name;
    EXPECT_EQ(info.valuesPerFrame, c.info.valuesPerFrame) << c.name;
    EXPECT_EQ(info.sampleRate, c.info.sampleRate) << c.name;
    EXPECT_EQ(info.bitsPerSample, c.info.bitsPerSample) << c.name;
    EXPECT_EQ(info.frameLength, c.info.frameLength) << c.name;
    EXPECT_EQ(info.reserved, 0) << c.name;
    EXPECT_EQ(d->OutputBytesPerFrame(), c.bytes) << c.name;
  }
}

// Appending with an explicit size keeps zero bytes, and the frames follow each other without gaps,
// as in a file.
std::string Join(const std::vector<std::vector<uint8_t>>& frames) {
  std::string s;
  for (const auto& f : frames) s.append(reinterpret_cast<const char*>(f.data()), f.size());
  return s;
}

TEST(MpegAudioDecoder, ZeroInputGivesZeroAnd128At8Bits) {
  vxtest::Layer1Frame silent;  // nothing allocated
  const std::string stream = Join({vxtest::WriteLayer1(silent), vxtest::WriteLayer1(silent)});
  const auto s16 = vxtest::DecodeStream(stream);
  ASSERT_EQ(s16.frames, 2);
  for (int16_t v : s16.Samples16()) ASSERT_EQ(v, 0);
  const auto s8 = vxtest::DecodeStream(stream, 0, MpegAudioDecoder::kConvert8Bit);
  ASSERT_EQ(s8.pcm.size(), 2u * 768u);
  for (uint8_t v : s8.pcm) ASSERT_EQ(v, 128);
}

// Layer I frames with a full-scale square wave in subband 0 at the largest scale factor: the
// synthesis overshoots 16 bits, which must clip, never wrap.
TEST(MpegAudioDecoder, OverloadClipsNeverWraps) {
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 6; ++f) {
    vxtest::Layer1Frame fr;
    fr.mode = 3;
    fr.allocation[0][0] = 14;  // 15 bits
    fr.scaleFactor[0][0] = 0;  // 2.0
    // The level flips every three blocks, so the 12 blocks of a frame hold two full cycles of six
    // and the wave runs on evenly into the next frame.
    for (int b = 0; b < 12; ++b) fr.codes[b][0][0] = (b / 3) % 2 ? 1 : 32767 + 32766;  // near +-full
    frames.push_back(vxtest::WriteLayer1(fr));
  }
  const auto s = vxtest::DecodeStream(Join(frames));
  const auto pcm = s.Samples16();
  ASSERT_EQ(pcm.size(), 6u * 384u);
  int high = 0, low = 0;
  // Starts at 1 because each sample is compared with the one before. The int16_t operands are
  // promoted to int, so a difference of up to 65535 is not itself wrapped.
  for (size_t i = 1; i < pcm.size(); ++i) {
    high += pcm[i] == 32767;
    low += pcm[i] == -32768;
    // A wrap would jump between the rails in one sample.
    ASSERT_LT(std::abs(pcm[i] - pcm[i - 1]), 40000) << i;
  }
  // Both rails must be reached, or the clipping path would not have been tested at all.
  EXPECT_GT(high, 50);
  EXPECT_GT(low, 50);
  // 8-bit output is the 16-bit value's upper byte, offset: the rails become 0 and 255.
  const auto s8 = vxtest::DecodeStream(Join(frames), 0, MpegAudioDecoder::kConvert8Bit);
  ASSERT_EQ(s8.pcm.size(), pcm.size());
  // The shift rounds down: 32767 gives 127 + 128 = 255, -32768 gives 0, and -1 gives 127, not 128.
  for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(s8.pcm[i], (pcm[i] >> 8) + 128) << i;
}

// Crafted layer III frames (48 kHz, joint stereo, intensity off, main data in each frame).
std::vector<uint8_t> NoiseFrame(int modeExtension, int seed, const int (*bigValues)[2] = nullptr,
                                const int (*blockTypes)[2] = nullptr) {
  // Indexed by granule, then channel, like the two optional tables. Without blockTypes the loop
  // does not run and the writer's default block types stay. bigValues replaces the announced pair
  // counts, which lets a test announce more than the frame holds.
  vxtest::Layer3Channel gr[2][2];
  for (int g = 0; g < 2 && blockTypes; ++g) {
    for (int ch = 0; ch < 2; ++ch) gr[g][ch].blockType = blockTypes[g][ch];
  }
  // The seed alone fixes the values, so two calls with the same seed differ only in what the
  // tables change.
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (auto& g : gr) {
    for (auto& c : g) {
      // 200 values are 100 pairs, the count that the bigValues tables below give for an undamaged
      // channel.
      c.values.resize(200);
      for (int& v : c.values) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte of the generator and maps it to -2..2; a top byte of 7 gives 7 % 5 -
        // 2 = 0.
        v = static_cast<int>((x >> 24) % 5) - 2;
      }
    }
  }
  return vxtest::WriteLayer3(gr, modeExtension, bigValues);
}

// A plain-stereo lame file whose left channel carries clicks (short blocks) and whose right channel
// carries steady noise (long blocks): the routings against the stereo decode.
class MpegRouting : public ::testing::Test {
 protected:
  // Runs anew for each TEST_F, as gtest builds a fresh fixture, so each test encodes its own file
  // and none depends on another.
  void SetUp() override {
    if (!vxtest::HaveTool("sox") || !vxtest::HaveTool("lame")) GTEST_SKIP() << "sox or lame missing";
    const std::string left = (dir / "l.wav").string(), right = (dir / "r.wav").string();
    const std::string wav = (dir / "in.wav").string(), mp3 = (dir / "in.mp3").string();
    ASSERT_EQ(vxtest::RunTool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", left, "synth", "1", "square", "3",
                               "gain", "-6"}),
              0);
    ASSERT_EQ(vxtest::RunTool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", right, "synth", "1", "pinknoise",
                               "sinc", "-15000", "gain", "-n", "-12"}),
              0);
    // "-M" places the two mono files side by side as channels in the order given, so the square
    // wave ends up on the left.
    ASSERT_EQ(vxtest::RunTool({"sox", "-M", left, right, wav}), 0);
    // "-m s" keeps joint stereo out, and "-t" leaves out the Info frame, so the frames in the file
    // are all audio.
    ASSERT_EQ(vxtest::RunTool({"lame", "--quiet", "-t", "-m", "s", "-d", "-b", "192", wav, mp3}), 0);
    bytes = vxtest::ReadBytes(mp3);
  }
  vxtest::TempDir dir;
  std::string bytes;
};

TEST_F(MpegRouting, LeftRightAndMixFollowTheStereoOutput) {
  const auto stereo = vxtest::DecodeStream(bytes).Samples16();
  const auto left = vxtest::DecodeStream(bytes, 0, MpegAudioDecoder::kConvertLeft).Samples16();
  const auto right = vxtest::DecodeStream(bytes, 0, MpegAudioDecoder::kConvertRight).Samples16();
  const auto mix = vxtest::DecodeStream(bytes, 0, MpegAudioDecoder::kConvertMix).Samples16();
  ASSERT_EQ(left.size() * 2, stereo.size());
  ASSERT_EQ(mix.size() * 2, stereo.size());
  int worstMix = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    // Left and right must equal the stereo decode exactly; only the mix is given a tolerance.
    ASSERT_EQ(left[i], stereo[2 * i]) << i;
    ASSERT_EQ(right[i], stereo[2 * i + 1]) << i;
    // The sum is formed in int and cannot overflow. Division cuts toward zero, so 3 and -4 give 0
    // where rounding down gives -1; hence the tolerance of one step.
    const int expected = (stereo[2 * i] + stereo[2 * i + 1]) / 2;
    worstMix = std::max(worstMix, std::abs(mix[i] - expected));
  }
  EXPECT_LE(worstMix, 1);
}

// lame gives both channels the same block types; crafted frames switch the left channel through start,
// short and stop windows while the right stays long (also mixed short blocks).
TEST(MpegAudioDecoder, MonoMixIsHalfTheSumAlsoWithDifferentBlockTypes) {
  // Indexed by frame, granule and channel, with 0 long, 1 start, 2 short and 3 stop. Frames 0 to 2
  // and 5 to 6 switch the left channel, frames 3 to 4 the right. Each run goes start, short, stop,
  // the order in which the window halves fit together.
  const int sequence[8][2][2] = {{{0, 0}, {1, 0}}, {{2, 0}, {2, 0}}, {{3, 0}, {0, 0}}, {{0, 1}, {0, 2}},
                                 {{0, 2}, {0, 3}}, {{1, 0}, {2, 0}}, {{3, 0}, {0, 0}}, {{0, 0}, {0, 0}}};
  std::vector<std::vector<uint8_t>> frames;
  // A different seed per frame, so overlap taken from the wrong granule or channel does not cancel
  // out.
  for (int f = 0; f < 8; ++f) frames.push_back(NoiseFrame(0, 10 + f, nullptr, sequence[f]));
  const std::string stream = Join(frames);
  const auto stereo = vxtest::DecodeStream(stream).Samples16();
  const auto mix = vxtest::DecodeStream(stream, 0, MpegAudioDecoder::kConvertMix).Samples16();
  const auto left = vxtest::DecodeStream(stream, 0, MpegAudioDecoder::kConvertLeft).Samples16();
  // Two granules of 576 samples for two channels make 2304 values a frame.
  ASSERT_EQ(stereo.size(), 8u * 2304u);
  ASSERT_EQ(mix.size() * 2, stereo.size());
  int worst = 0;
  for (size_t i = 0; i < mix.size(); ++i) {
    worst = std::max(worst, std::abs(mix[i] - (stereo[2 * i] + stereo[2 * i + 1]) / 2));
    ASSERT_EQ(left[i], stereo[2 * i]) << i;
  }
  EXPECT_LE(worst, 1);
}

TEST_F(MpegRouting, HalfAndQuarterRateLengthsAndLevel) {
  const auto full = vxtest::DecodeStream(bytes);
  const auto half = vxtest::DecodeStream(bytes, 1);
  const auto quarter = vxtest::DecodeStream(bytes, 2);
  EXPECT_EQ(half.info.sampleRate, 22050);
  EXPECT_EQ(quarter.info.sampleRate, 11025);
  EXPECT_EQ(half.pcm.size() * 2, full.pcm.size());
  EXPECT_EQ(quarter.pcm.size() * 4, full.pcm.size());
  // The lower subbands pass at the same level: the square wave's 3 Hz swing stays near full level.
  const auto q = quarter.Samples16();
  int peak = 0;
  // A step of 2 visits the left channel only, where the square wave is. At -6 dB it swings to
  // about 16400, so 12000 leaves room for filter ripple but not for a halved level.
  for (size_t i = 0; i < q.size(); i += 2) peak = std::max(peak, std::abs(static_cast<int>(q[i])));
  EXPECT_GT(peak, 12000);
}

// The bytes of the first frame whose main_data_begin is above 0, and the rest of the stream.
size_t FirstFrameWithReservoir(const std::string& bytes) {
  // Walks the stream frame by frame from its first byte, which must be a header; npos means that a
  // header failed to parse or no such frame exists.
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t pos = 0; pos + 6 < bytes.size();) {
    MpegFrameHeader h{};
    const int len = ParseMpegHeader(d + pos, bytes.size() - pos, &h);
    if (len <= 0) return std::string::npos;
    // The 9-bit value directly follows the 4-byte header, as there is no CRC: eight bits from byte
    // 4 and the top bit of byte 5. The bytes 12 80 (hex) give 36 + 1 = 37.
    const int mdb = (d[pos + 4] << 1) | (d[pos + 5] >> 7);
    if (mdb > 0) return pos;
    // The parsed length excludes padding, so it is added here; otherwise the walk would be one
    // byte short after a padded frame.
    pos += static_cast<size_t>(len + h.padding);
  }
  return std::string::npos;
}

TEST_F(MpegRouting, FirstFrameWithReservoirDataIsSilent) {
  const size_t at = FirstFrameWithReservoir(bytes);
  ASSERT_NE(at, std::string::npos);
  // Cutting the stream here removes the earlier bytes this frame refers to, so its main data
  // cannot be put together.
  const auto s = vxtest::DecodeStream(bytes.substr(at));
  ASSERT_GT(s.frames, 2);
  for (int i = 0; i < 4608; ++i) ASSERT_EQ(s.pcm[static_cast<size_t>(i)], 0) << i;
  bool sound = false;
  // 4608 bytes are the first frame. Sound must follow it, or a decoder that stays silent for good
  // would pass.
  for (size_t i = 4608; i < s.pcm.size() && !sound; ++i) sound = s.pcm[i] != 0;
  EXPECT_TRUE(sound);
}

TEST(MpegAudioDecoder, TooShortPart23SilencesOneGranuleAndChannel) {
  const auto normal = vxtest::DecodeStream(Join({NoiseFrame(0, 1)})).Samples16();
  // Granule 0, channel 0 announces 288 pairs but its part2_3_length holds 100.
  const int bigValues[2][2] = {{288, 100}, {100, 100}};
  // Same seed as the normal frame, so the two differ only through the announced count.
  const auto damaged = vxtest::DecodeStream(Join({NoiseFrame(0, 1, bigValues)})).Samples16();
  ASSERT_EQ(normal.size(), 2304u);
  ASSERT_EQ(damaged.size(), normal.size());
  bool normalSounds = false;
  for (int i = 0; i < 576; ++i) {
    ASSERT_EQ(damaged[2 * i], 0) << i;                       // silent granule and channel
    ASSERT_EQ(damaged[2 * i + 1], normal[2 * i + 1]) << i;   // the other channel unchanged
    // Shows that the undamaged left channel is audible, without which the zeros above would prove
    // nothing.
    normalSounds = normalSounds || normal[2 * i] != 0;
  }
  EXPECT_TRUE(normalSounds);
  // Only the right channel is compared in the second granule. The left one overlaps with the
  // silenced granule and carries its filter history, so it may differ from the normal decode.
  for (int i = 576; i < 1152; ++i) ASSERT_EQ(damaged[2 * i + 1], normal[2 * i + 1]) << i;
}

TEST(MpegAudioDecoder, DamagedInputGivesNothingOrSilence) {
  const auto good = NoiseFrame(0, 3);
  MpegFrameHeader h{};
  const int length = ParseMpegHeader(good.data(), good.size(), &h);
  // 960 bytes is 144 * 320000 / 48000, which needs no padding.
  ASSERT_EQ(length, 960);
  auto decoder = std::make_unique<MpegAudioDecoder>();
  ASSERT_EQ(decoder->Configure(h, length, 0, 0, 24000), 1);
  // Filled with a value that silence does not produce, so untouched output can be told from
  // written zeros.
  std::vector<uint8_t> out(MpegAudioDecoder::kMaxOutputBytes, 0xAB);

  // Truncated: fewer bytes than the frame.
  EXPECT_EQ(decoder->DecodeFrame(good.data(), good.size() - 1, out.data()).consumed, 0);
  // No sync: nothing consumed, output untouched.
  std::vector<uint8_t> noSync = good;
  noSync[1] = 0x00;
  EXPECT_EQ(decoder->DecodeFrame(noSync.data(), noSync.size(), out.data()).consumed, 0);
  EXPECT_EQ(out[0], 0xAB);
  // big_values above 288.
  const int tooBig[2][2] = {{300, 100}, {100, 100}};
  const auto big = NoiseFrame(0, 3, tooBig);
  // 288 pairs fill the 576 lines of a granule; 300 pairs would be 600 lines.
  EXPECT_EQ(decoder->DecodeFrame(big.data(), big.size(), out.data()).consumed, 0);
  // main_data_begin beyond what the reservoir holds: a whole frame of silence.
  decoder->ResetStream();
  // The reset before this empties the reservoir, so bytes of earlier frames cannot satisfy the
  // reference.
  std::vector<uint8_t> ahead = good;
  ahead[4] = 0xFF;  // main_data_begin 511
  ahead[5] |= 0x80;
  const MpegDecodeResult r = decoder->DecodeFrame(ahead.data(), ahead.size(), out.data());
  // The frame is consumed although it cannot be decoded, so a caller moves on to the next one and
  // the output keeps its timing.
  EXPECT_EQ(r.consumed, 960);
  ASSERT_EQ(r.produced, 4608);
  for (int i = 0; i < r.produced; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], 0);
  // Every single side-information bit flipped: a frame length or nothing, never a fault.
  for (size_t bit = 32; bit < 32 + 256; ++bit) {
    std::vector<uint8_t> flipped = good;
    // Bits are counted from the top of each byte: bit 37 is byte 4 with mask 0x04. The range
    // covers the 32 bytes of side information after the header, one flip per pass on a fresh copy.
    flipped[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
    const MpegDecodeResult f = decoder->DecodeFrame(flipped.data(), flipped.size(), out.data());
    // A flip may or may not make the frame invalid, so either result is accepted. The one decoder
    // goes through them all and keeps its state between them.
    EXPECT_TRUE(f.consumed == 0 || f.consumed == 960) << bit;
  }
  // Garbage after a valid header, decoded as layer II and layer I too.
  std::vector<uint8_t> garbage(1500);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7919 >> 3);
  for (const auto& hdr : {std::vector<uint8_t>{0xFF, 0xFD, 0xA0, 0x00}, std::vector<uint8_t>{0xFF, 0xFF, 0xE8, 0x00}}) {
    // Only the first four bytes change between the two passes. The 1500 bytes exceed both frame
    // lengths, 626 for layer II and 672 for layer I.
    std::copy(hdr.begin(), hdr.end(), garbage.begin());
    MpegFrameHeader gh{};
    const int gl = ParseMpegHeader(garbage.data(), garbage.size(), &gh);
    auto d = std::make_unique<MpegAudioDecoder>();
    ASSERT_EQ(d->Configure(gh, gl, 0, 0, 24000), 1);
    const MpegDecodeResult gr = d->DecodeFrame(garbage.data(), garbage.size(), out.data());
    EXPECT_GT(gr.consumed, 0);
    EXPECT_EQ(gr.produced, d->OutputBytesPerFrame());
  }
}

// Layer II frames whose bit rate changes are consumed by each frame's own length.
TEST(MpegAudioDecoder, Layer2FollowsEachFramesBitRate) {
  if (!vxtest::HaveTool("ffmpeg") || !vxtest::HaveTool("sox")) GTEST_SKIP();
  vxtest::TempDir dir;
  const std::string wav = (dir / "in.wav").string(), a = (dir / "a.mp2").string(), b = (dir / "b.mp2").string();
  ASSERT_EQ(vxtest::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.5", "pinknoise"}), 0);
  ASSERT_EQ(vxtest::RunTool({"ffmpeg", "-v", "error", "-i", wav, "-c:a", "mp2", "-b:a", "128k", "-f", "mp2", a}), 0);
  ASSERT_EQ(vxtest::RunTool({"ffmpeg", "-v", "error", "-i", wav, "-c:a", "mp2", "-b:a", "256k", "-f", "mp2", b}), 0);
  // Joined at a frame border: frames of 417 bytes at 128 kbit/s are followed by frames of 835
  // bytes at 256 kbit/s, both before padding.
  const std::string stream = vxtest::ReadBytes(a) + vxtest::ReadBytes(b);
  const auto* data = reinterpret_cast<const uint8_t*>(stream.data());
  MpegFrameHeader h{};
  const int firstLength = ParseMpegHeader(data, stream.size(), &h);
  auto decoder = std::make_unique<MpegAudioDecoder>();
  // Configured once from the first frame, so the longer lengths have to be found by DecodeFrame
  // itself.
  ASSERT_EQ(decoder->Configure(h, firstLength, 0, 0, 24000), 1);
  std::vector<uint8_t> out(MpegAudioDecoder::kMaxOutputBytes);
  int frames = 0, longer = 0;
  for (size_t pos = 0; pos + 4 <= stream.size(); ++frames) {
    MpegFrameHeader fh{};
    const int own = ParseMpegHeader(data + pos, stream.size() - pos, &fh);
    // Each step starts where the last decode stopped, so one wrong length makes the next header
    // fail to parse.
    ASSERT_GT(own, 0) << "frame " << frames << " not where the previous one ended";
    const MpegDecodeResult r = decoder->DecodeFrame(data + pos, stream.size() - pos, out.data());
    ASSERT_EQ(r.consumed, own + fh.padding) << "frame " << frames;
    longer += own > firstLength;
    pos += static_cast<size_t>(r.consumed);
  }
  // Half a second is about 19 frames at the higher rate; the count proves that the walk went well
  // into the second half.
  EXPECT_GT(longer, 10);
}

TEST(MpegAudioDecoder, TwoThreadsGiveTheSameBytesAsOneAfterTheOther) {
  if (!vxtest::HaveTool("lame") || !vxtest::HaveTool("sox")) GTEST_SKIP();
  vxtest::TempDir dir;
  std::string files[2];
  for (int i = 0; i < 2; ++i) {
    const std::string wav = (dir / ("in" + std::to_string(i) + ".wav")).string();
    const std::string mp3 = (dir / ("in" + std::to_string(i) + ".mp3")).string();
    // The two files differ in sample rate and content, so state shared between decoders would mix
    // unlike data.
    ASSERT_EQ(vxtest::RunTool({"sox", "-n", "-r", i ? "22050" : "24000", "-c", "2", "-b", "16", wav, "synth", "2",
                               i ? "pinknoise" : "brownnoise"}),
              0);
    ASSERT_EQ(vxtest::RunTool({"lame", "--quiet", "-t", "-b", "48", wav, mp3}), 0);
    files[i] = vxtest::ReadBytes(mp3);
  }
  const auto a = vxtest::DecodeStream(files[0]).pcm, b = vxtest::DecodeStream(files[1]).pcm;
  std::vector<uint8_t> ta, tb;
  // Each thread writes its own vector and only reads the shared files. The results are compared
  // after both joins, when no thread writes any more.
  std::thread t1([&] { ta = vxtest::DecodeStream(files[0]).pcm; });
  std::thread t2([&] { tb = vxtest::DecodeStream(files[1]).pcm; });
  t1.join();
  t2.join();
  EXPECT_EQ(ta, a);
  EXPECT_EQ(tb, b);
}

}  // namespace
