/*
 * Turns code words and their lengths into flat 16-bit lookup arrays during compilation and hands
 * out descriptors that pair an array with its first-level width and linbits. BuildLookup runs
 * twice per table, first to learn the size and then to fill an array of exactly that size, so both
 * passes must take the same path. The entries it writes are unpacked by DecodeHuffman, so their
 * layout can only change in both places together.
 */
#include "codecs/mpeg/MpegHuffman.h"

#include <array>
#include <cstddef>

namespace mpeg {
namespace {

#include "codecs/mpeg/MpegHuffmanCodes.inc"

constexpr int kSubBits = 4;  // bits indexed by each sub-table level

struct Code {
  uint32_t code;
  int length;
  uint8_t symbol;
};

// Builds the lookup for the N codes (`side` values per x, 0 for the quadruple table); returns the
// entries used. With `out` null it only counts. Each block of the lookup is filled from the codes
// that run through its prefix, so the work stays small enough for compile time.
template <size_t N>
constexpr int BuildLookup(const uint16_t (&codes)[N], const uint8_t (&lens)[N], int side, int firstBits,
                          uint16_t* out) {
  // A block still to be filled: the entries from `offset` on, indexed by the `bits` bits that
  // follow the first `prefixLength` bits of a code.
  struct Pending {
    uint32_t prefix;
    int prefixLength;
    int bits;
    int offset;
  };
  Pending queue[1024] = {};
  int head = 0, tail = 0, used = 1 << firstBits;
  queue[tail++] = {0, 0, firstBits, 0};
  while (head < tail) {
    const Pending block = queue[head++];
    const int size = 1 << block.bits;
    int longest[1 << 10] = {};
    for (size_t s = 0; s < N; ++s) {
      const int len = lens[s];
      const uint32_t code = codes[s];
      // A code belongs to this block only if it is longer than the prefix and starts with it.
      if (len <= block.prefixLength || (code >> (len - block.prefixLength)) != block.prefix) continue;
      const int rest = len - block.prefixLength;
      const uint32_t tailBits = code & ((1u << rest) - 1);
      if (rest <= block.bits) {
        const int x = side ? static_cast<int>(s) / side : 0, y = side ? static_cast<int>(s) % side : static_cast<int>(s);
        const uint16_t leaf = static_cast<uint16_t>((len << 8) | (x << 4) | y);
        const int first = static_cast<int>(tailBits << (block.bits - rest));
        // A code shorter than the index owns each entry that begins with it: in a 4-bit block, the
        // rest 010 gives first = 4 and fills entries 4 and 5.
        for (int i = 0; i < (1 << (block.bits - rest)); ++i) {
          if (out) out[block.offset + first + i] = leaf;
        }
      } else {
        const int index = static_cast<int>(tailBits >> (rest - block.bits));
        if (rest - block.bits > longest[index]) longest[index] = rest - block.bits;
      }
    }
    for (int i = 0; i < size; ++i) {
      if (longest[i] == 0) continue;
      const int bits = longest[i] < kSubBits ? longest[i] : kSubBits;
      // The link stores `used` before it grows, which is where the new block starts. A sub-table
      // covers at most kSubBits further bits, so a remainder of 6 bits is split into 4 and then 2
      // by another link.
      if (out) out[block.offset + i] = static_cast<uint16_t>(0x8000 | (bits << 11) | used);
      queue[tail++] = {(block.prefix << block.bits) | static_cast<uint32_t>(i), block.prefixLength + block.bits, bits,
                       used};
      used += 1 << bits;
    }
  }
  return used;
}

template <size_t N>
constexpr int FirstBits(const uint8_t (&lens)[N]) {
  int longest = 0;
  for (size_t s = 0; s < N; ++s) longest = lens[s] > longest ? lens[s] : longest;
  // Ten is also the limit set by the `longest` array in BuildLookup, which has 1 << 10 slots.
  return longest < 10 ? longest : 10;
}

#define VX_MPEG_LOOKUP(name, side)                                                                      \
  constexpr int kFirst##name = FirstBits(kLens##name);                                                  \
  constexpr int kSize##name = BuildLookup(kCodes##name, kLens##name, side, kFirst##name, nullptr);      \
  static_assert(kSize##name < 2048, "sub-table offsets have 11 bits");                                  \
  constexpr auto kLookup##name = [] {                                                                   \
    std::array<uint16_t, kSize##name> table{};                                                          \
    BuildLookup(kCodes##name, kLens##name, side, kFirst##name, table.data());                           \
    return table;                                                                                       \
  }();

VX_MPEG_LOOKUP(1, 2)
VX_MPEG_LOOKUP(2, 3)
VX_MPEG_LOOKUP(3, 3)
VX_MPEG_LOOKUP(5, 4)
VX_MPEG_LOOKUP(6, 4)
VX_MPEG_LOOKUP(7, 6)
VX_MPEG_LOOKUP(8, 6)
VX_MPEG_LOOKUP(9, 6)
VX_MPEG_LOOKUP(10, 8)
VX_MPEG_LOOKUP(11, 8)
VX_MPEG_LOOKUP(12, 8)
VX_MPEG_LOOKUP(13, 16)
VX_MPEG_LOOKUP(15, 16)
VX_MPEG_LOOKUP(16, 16)
VX_MPEG_LOOKUP(24, 16)
VX_MPEG_LOOKUP(QuadA, 0)
#undef VX_MPEG_LOOKUP

// Table B: the four value bits are sent inverted with fixed length 4.
constexpr auto kLookupQuadB = [] {
  std::array<uint16_t, 16> table{};
  // Input 0101 is index 5 and yields 15 - 5 = 10, that is 1010.
  for (int i = 0; i < 16; ++i) table[i] = static_cast<uint16_t>((4 << 8) | (15 - i));
  return table;
}();

#define VX_T(name, linbits) HuffmanTable{kLookup##name.data(), kFirst##name, linbits}
// Selects 16 to 23 share one lookup and 24 to 31 another, differing only in linbits. Entries 0, 4
// and 14 have a null lookup, so a caller must test it before DecodeHuffman, as ReadHuffman does.
const HuffmanTable kBigValueTables[32] = {
    HuffmanTable{nullptr, 0, 0}, VX_T(1, 0), VX_T(2, 0), VX_T(3, 0), HuffmanTable{nullptr, 0, 0},
    VX_T(5, 0), VX_T(6, 0), VX_T(7, 0), VX_T(8, 0), VX_T(9, 0), VX_T(10, 0), VX_T(11, 0), VX_T(12, 0),
    VX_T(13, 0), HuffmanTable{nullptr, 0, 0}, VX_T(15, 0), VX_T(16, 1), VX_T(16, 2), VX_T(16, 3),
    VX_T(16, 4), VX_T(16, 6), VX_T(16, 8), VX_T(16, 10), VX_T(16, 13), VX_T(24, 4), VX_T(24, 5),
    VX_T(24, 6), VX_T(24, 7), VX_T(24, 8), VX_T(24, 9), VX_T(24, 11), VX_T(24, 13)};
const HuffmanTable kQuadTables[2] = {VX_T(QuadA, 0), HuffmanTable{kLookupQuadB.data(), 4, 0}};
#undef VX_T

}  // namespace

const HuffmanTable& BigValueTable(int tableSelect) { return kBigValueTables[tableSelect & 31]; }
const HuffmanTable& QuadTable(int select) { return kQuadTables[select & 1]; }

}  // namespace mpeg
