#pragma once
// Big-endian bit reader over a bounded byte range. Reads past the end yield zero bits, so corrupt
// counts in a frame never reach memory outside it; Position() still counts the bits consumed, so the
// caller can tell that it ran past the end.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mpeg {

class BitReader {
 public:
  void Start(const uint8_t* data, size_t bytes, size_t bitPosition = 0) {
    data_ = data;
    bytes_ = bytes;
    position_ = bitPosition;
  }

  // The next n bits (0..32) without consuming them.
  uint32_t Peek(int n) const {
    if (n == 0) return 0;
    const uint64_t word = Load64(position_ >> 3) << (position_ & 7);
    return static_cast<uint32_t>(word >> (64 - n));
  }
  uint32_t Read(int n) {
    const uint32_t v = Peek(n);
    position_ += static_cast<size_t>(n);
    return v;
  }
  void Skip(size_t n) { position_ += n; }
  size_t Bytes() const { return bytes_; }
  size_t Position() const { return position_; }
  void SetPosition(size_t bits) { position_ = bits; }

 // The 64 bits starting at byte `byte` (zeros past the end), big-endian.
  uint64_t Load64(size_t byte) const {
    uint64_t w = 0;
    if (byte + 8 <= bytes_) {
      std::memcpy(&w, data_ + byte, 8);
      return __builtin_bswap64(w);
    }
    for (size_t i = 0; i < 8; ++i) {
      w = (w << 8) | (byte + i < bytes_ ? data_[byte + i] : 0u);
    }
    return w;
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t bytes_ = 0;
  size_t position_ = 0;
};

// A fast forward cursor over a BitReader for the Huffman loops: holds up to 64 bits in a word and
// reloads from the reader's data (bounded as the reader is) only when asked to.
class BitCursor {
 public:
  explicit BitCursor(const BitReader& reader) : reader_(reader), position_(reader.Position()) { Reload(); }
  // Makes at least `n` (<= 57) bits available in the word.
  void Ensure(int n) {
    if (available_ < n) Reload();
  }
  uint32_t Peek32() const { return static_cast<uint32_t>(word_ >> 32); }
  void Drop(int n) {
    word_ <<= n;
    available_ -= n;
    position_ += static_cast<size_t>(n);
  }
  uint32_t Take(int n) {
    const uint32_t v = n ? static_cast<uint32_t>(word_ >> (64 - n)) : 0;
    Drop(n);
    return v;
  }
  // Moves on by n bits (any count); the next Ensure reloads.
  void Skip(int n) {
    position_ += static_cast<size_t>(n);
    available_ = 0;
  }
  size_t Position() const { return position_; }

 private:
  void Reload() {
    word_ = reader_.Load64(position_ >> 3) << (position_ & 7);
    available_ = 64 - static_cast<int>(position_ & 7);
  }
  const BitReader& reader_;
  size_t position_;
  uint64_t word_ = 0;
  int available_ = 0;
};

}  // namespace mpeg
