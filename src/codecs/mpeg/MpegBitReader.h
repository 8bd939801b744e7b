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
  size_t Position() const { return position_; }
  void SetPosition(size_t bits) { position_ = bits; }

 private:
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

  const uint8_t* data_ = nullptr;
  size_t bytes_ = 0;
  size_t position_ = 0;
};

}  // namespace mpeg
