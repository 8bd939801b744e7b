// Every code word of every layer III Huffman table decodes to its own value through the lookups.
#include <gtest/gtest.h>

#include "MpegFrameWriter.h"
#include "codecs/mpeg/MpegHuffman.h"

namespace {

// The number of values along each axis of a pair table is `side`, and 0 picks the quad table.
// Codes are stored row by row, so the index alone gives the expected symbol: with side 6, index 15
// is the pair 2, 3 and must decode to 0x23.
template <size_t N>
void ExpectRoundTrip(int tableSelect, const uint16_t (&codes)[N], const uint8_t (&lens)[N], int side) {
  const mpeg::HuffmanTable& table = side ? mpeg::BigValueTable(tableSelect) : mpeg::QuadTable(0);
  ASSERT_NE(table.lookup, nullptr) << tableSelect;
  for (size_t s = 0; s < N; ++s) {
    vxtest::BitWriter w;
    w.Put(codes[s], lens[s]);
    w.Put(0x5A5A5A5A, 32);  // whatever follows must not matter
    const auto bytes = w.Bytes(16);
    mpeg::BitReader reader;
    reader.Start(bytes.data(), bytes.size());
    // Reader and cursor are new for each code, so the final position is the length of that one
    // code.
    mpeg::BitCursor cursor(reader);
    const uint32_t symbol = mpeg::DecodeHuffman(table, cursor);
    const uint32_t expected = side ? ((s / side) << 4 | s % side) : static_cast<uint32_t>(s);
    EXPECT_EQ(symbol, expected) << "table " << tableSelect << " code " << s;
    EXPECT_EQ(cursor.Position(), lens[s]) << "table " << tableSelect << " code " << s;
  }
}

TEST(MpegHuffman, EveryCodeOfEveryTableDecodes) {
  using namespace vxtest::huffman;
  ExpectRoundTrip(1, kCodes1, kLens1, 2);
  ExpectRoundTrip(2, kCodes2, kLens2, 3);
  ExpectRoundTrip(3, kCodes3, kLens3, 3);
  ExpectRoundTrip(5, kCodes5, kLens5, 4);
  ExpectRoundTrip(6, kCodes6, kLens6, 4);
  ExpectRoundTrip(7, kCodes7, kLens7, 6);
  ExpectRoundTrip(8, kCodes8, kLens8, 6);
  ExpectRoundTrip(9, kCodes9, kLens9, 6);
  ExpectRoundTrip(10, kCodes10, kLens10, 8);
  ExpectRoundTrip(11, kCodes11, kLens11, 8);
  ExpectRoundTrip(12, kCodes12, kLens12, 8);
  ExpectRoundTrip(13, kCodes13, kLens13, 16);
  ExpectRoundTrip(15, kCodes15, kLens15, 16);
  // These tables share code words and differ in linbits. The position check covers the escape
  // value 15 too, so DecodeHuffman must leave linbits and sign bits unread.
  for (int t = 16; t < 24; ++t) ExpectRoundTrip(t, kCodes16, kLens16, 16);
  for (int t = 24; t < 32; ++t) ExpectRoundTrip(t, kCodes24, kLens24, 16);
  // With side 0 the table number is just a label in failure messages.
  ExpectRoundTrip(0, kCodesQuadA, kLensQuadA, 0);
  constexpr int kLinbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
  for (int t = 0; t < 32; ++t) EXPECT_EQ(mpeg::BigValueTable(t).linbits, kLinbits[t]) << t;
  // Table 0 stands for all-zero values, and the standard leaves 4 and 14 unused, so there is
  // nothing to look up.
  EXPECT_EQ(mpeg::BigValueTable(0).lookup, nullptr);
  EXPECT_EQ(mpeg::BigValueTable(4).lookup, nullptr);
  EXPECT_EQ(mpeg::BigValueTable(14).lookup, nullptr);
}

}  // namespace
