#pragma once
// Layer III Huffman decoding through lookup tables built at compile time from the standard's code
// words. A lookup entry is either a leaf, bits 0-3 y, 4-7 x, 8-12 the whole code length, or (bit 15 set)
// a link to a sub-table: bits 0-10 its offset, bits 11-14 the number of further bits it indexes.
#include <cstdint>

#include "codecs/mpeg/MpegBitReader.h"

namespace mpeg {

struct HuffmanTable {
  const uint16_t* lookup;  // nullptr for table 0 (all values zero, no bits)
  int firstBits;           // bits of the first lookup level
  int linbits;
};

// Big-value tables 0..31 by table_select.
const HuffmanTable& BigValueTable(int tableSelect);
// Quadruple tables: 0 table A (variable length), 1 table B (four bits inverted).
const HuffmanTable& QuadTable(int select);

// Decodes one code of `table` (at least 32 bits available); the symbol in bits 0-7 (x << 4 | y).
inline uint32_t DecodeHuffman(const HuffmanTable& table, BitCursor& reader) {
  const uint32_t bits = reader.Peek32();
  uint32_t entry = table.lookup[bits >> (32 - table.firstBits)];
  int used = table.firstBits;
  while (entry & 0x8000) {
    const int more = static_cast<int>((entry >> 11) & 15);
    const uint32_t index = (bits << used) >> (32 - more);
    entry = table.lookup[(entry & 0x7FF) + index];
    used += more;
  }
  reader.Drop(static_cast<int>((entry >> 8) & 31));
  return entry & 0xFF;
}

}  // namespace mpeg
