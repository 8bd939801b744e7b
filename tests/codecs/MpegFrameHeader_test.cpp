// Frame headers: fields, lengths (also measured free format) and bit rates, as a table of byte patterns;
// then every frame length of generated files against ffprobe's packet sizes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "codecs/mpeg/MpegFrameHeader.h"
#include "support/Fixtures.h"

namespace {

// One row of the header table: the bytes handed over, then what GetMpegFrameInfo must return and
// store for them.
struct HeaderCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int length;    // expected result; <= 0 when rejected
  int bitRate;   // bit/s from GetMpegFrameInfo
  // 1 for the full 12-bit sync, 2 for the 11-bit form of the MPEG-2.5 row, 0 where no sync is
  // found. A header with a good sync but a bad field still reports 1.
  int syncKind;
};

// Expected lengths leave out padding: 144 * 128000 / 44100 is 417.96, cut to 417, and the padded
// twin of that row gives 417 too. The MPEG-2 row uses half the factor: 72 * 64000 / 22050 is cut
// to 208.
TEST(MpegFrameHeader, LengthsAndBitRatesOfHeaderTable) {
  const HeaderCase cases[] = {
      {"mpeg1 layer3 128k 44.1k", {0xFF, 0xFB, 0x90, 0x64}, 417, 128000, 1},
      {"same with padding", {0xFF, 0xFB, 0x92, 0x64}, 417, 128000, 1},
      {"mpeg2 layer3 64k 22.05k", {0xFF, 0xF3, 0x80, 0x00}, 208, 64000, 1},
      {"mpeg2.5 layer3 8k 8k", {0xFF, 0xE3, 0x18, 0x00}, 72, 8000, 2},
      {"mpeg1 layer2 192k 44.1k", {0xFF, 0xFD, 0xA0, 0x00}, 626, 192000, 1},
      {"mpeg1 layer1 32k 32k", {0xFF, 0xFF, 0x18, 0x00}, 48, 32000, 1},
      {"bit-rate index 15", {0xFF, 0xFB, 0xF0, 0x00}, 0, 0, 1},
      {"sample-rate index 3", {0xFF, 0xFB, 0x9C, 0x00}, -1, 0, 1},
      {"layer code 0", {0xFF, 0xF9, 0x90, 0x00}, 0, 0, 1},
      {"no sync", {0xFF, 0x7B, 0x90, 0x00}, 0, 0, 0},
      {"first byte not FF", {0xFE, 0xFB, 0x90, 0x00}, 0, 0, 0},
      {"three bytes only", {0xFF, 0xFB, 0x90}, 0, 0, 0},
  };
  for (const HeaderCase& c : cases) {
    MpegFrameHeader h{};
    // Starts at -1 so that the 0 expected for a rejected header proves the call wrote it.
    int32_t rate = -1;
    const int length = GetMpegFrameInfo(c.bytes.data(), c.bytes.size(), &h, &rate);
    if (c.length > 0) {
      EXPECT_EQ(length, c.length) << c.name;
      EXPECT_EQ(rate, c.bitRate) << c.name;
    } else {
      // Only the sign is checked, so a rejection passes with 0 or -1 whichever of them the row
      // names.
      EXPECT_LE(length, 0) << c.name;
      EXPECT_EQ(rate, 0) << c.name;
    }
    EXPECT_EQ(h.syncKind, c.syncKind) << c.name;
  }
}

TEST(MpegFrameHeader, FieldsInOrder) {
  // After the 12 sync bits, 0xFA leaves 1 (id), 01 (layer) and 0 (protection). 0x93 is 1001, 00,
  // 1, 1 and 0x6D is 01, 10, 1, 1, 01, in the order of the checks below.
  const uint8_t b[4] = {0xFF, 0xFA, 0x93, 0x6D};  // no CRC bit clear, padding, private, joint ext 2, copyright, emphasis 1
  MpegFrameHeader h{};
  ASSERT_EQ(ParseMpegHeader(b, 4, &h), 417);
  EXPECT_EQ(h.syncKind, 1);
  EXPECT_EQ(h.id, 1);
  EXPECT_EQ(h.layerCode, 1);
  EXPECT_EQ(h.protection, 0);
  EXPECT_EQ(h.bitRateIndex, 9);
  EXPECT_EQ(h.sampleRateIndex, 0);
  EXPECT_EQ(h.padding, 1);
  EXPECT_EQ(h.privateBit, 1);
  EXPECT_EQ(h.mode, 1);
  EXPECT_EQ(h.modeExtension, 2);
  EXPECT_EQ(h.copyright, 1);
  EXPECT_EQ(h.original, 1);
  EXPECT_EQ(h.emphasis, 1);
  EXPECT_TRUE(IsMpegSync(b));
  const uint8_t mpeg25[2] = {0xFF, 0xE2};
  // 0xD2 has its third-highest bit clear, which breaks the run of eleven set bits that 0xE2
  // completes.
  const uint8_t none[2] = {0xFF, 0xD2};
  EXPECT_TRUE(IsMpegSync(mpeg25));
  EXPECT_FALSE(IsMpegSync(none));
}

// A free-format layer III stream: headers of bit-rate index 0 every `frame` bytes (padding on the
// first frame when asked), filler bytes that never repeat the header's first two bytes.
std::vector<uint8_t> FreeFormatStream(int frame, int frames, bool firstPadded) {
  std::vector<uint8_t> s;
  for (int f = 0; f < frames; ++f) {
    const bool padded = f == 0 && firstPadded;
    s.insert(s.end(), {0xFF, 0xFB, static_cast<uint8_t>(padded ? 0x02 : 0x00), 0x44});
    // The four header bytes count toward the frame: 600 gives 596 filler bytes, or 597 when
    // padded.
    const int body = frame + (padded ? 1 : 0) - 4;
    for (int i = 0; i < body; ++i) s.push_back(static_cast<uint8_t>(0x11 + i % 7));
  }
  return s;
}

TEST(MpegFrameHeader, FreeFormatMeasuresTheRepetition) {
  MpegFrameHeader h{};
  int32_t rate = 0;
  auto s = FreeFormatStream(600, 10, false);
  EXPECT_EQ(GetMpegFrameInfo(s.data(), s.size(), &h, &rate), 600);
  // 600 bytes are 4800 bits per 1152 samples, at 44100 Hz 183750 bit/s; the product 529200000
  // still fits an int.
  EXPECT_EQ(rate, 600 * 882 * 1000 / 2880);
  s = FreeFormatStream(600, 10, true);
  EXPECT_EQ(ParseMpegHeader(s.data(), s.size(), &h), 600);  // 601 bytes apart minus the padding
  s = FreeFormatStream(600, 1, false);  // shorter than the first repetition
  EXPECT_EQ(ParseMpegHeader(s.data(), s.size(), &h), 0);
  s = FreeFormatStream(2100, 4, false);  // beyond the lengths tried
  EXPECT_EQ(ParseMpegHeader(s.data(), s.size(), &h), 0);
}

TEST(MpegFrameHeader, LengthsEqualFfprobePacketSizes) {
  if (!vxtest::HaveTool("lame") || !vxtest::HaveTool("ffprobe") || !vxtest::HaveTool("sox")) GTEST_SKIP();
  vxtest::TempDir dir;
  const std::string wav = (dir / "in.wav").string(), mp3 = (dir / "vbr.mp3").string();
  ASSERT_EQ(vxtest::RunTool({"sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "2", "pinknoise"}), 0);
  // With -t lame writes no info frame, which ffprobe would not list as a packet although the walk
  // below would count it.
  ASSERT_EQ(vxtest::RunTool({"lame", "--quiet", "-t", "-V", "2", wav, mp3}), 0);
  std::string out;
  ASSERT_EQ(vxtest::RunTool({"ffprobe", "-v", "error", "-show_entries", "packet=size", "-of", "csv=p=0", mp3}, &out), 0);
  std::vector<int> sizes;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) sizes.push_back(std::stoi(line));
  }
  const std::string bytes = vxtest::ReadBytes(mp3);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  std::vector<int> ours;
  for (size_t pos = 0; pos + 4 <= bytes.size();) {
    MpegFrameHeader h{};
    const int length = ParseMpegHeader(data + pos, bytes.size() - pos, &h);
    // A length of 0 would leave pos where it is and the loop would not end, so the test has to
    // stop here.
    ASSERT_GT(length, 0) << "at " << pos;
    // The parser's length excludes padding, but packet sizes and the distance to the next header
    // include it, as in 417 + 1 = 418.
    ours.push_back(length + h.padding);
    pos += static_cast<size_t>(length + h.padding);
  }
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(ours, sizes);
}

}  // namespace
