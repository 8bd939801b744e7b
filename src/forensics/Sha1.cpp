#include "forensics/Sha1.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {
inline uint32_t Rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
}  // namespace

void SHA1::Reset() {
  m_state[0] = 0x67452301u;
  m_state[1] = 0xEFCDAB89u;
  m_state[2] = 0x98BADCFEu;
  m_state[3] = 0x10325476u;
  m_state[4] = 0xC3D2E1F0u;
  m_countLow = m_countHigh = 0;
}

void SHA1::Transform(uint32_t* state, const uint8_t* block) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 | uint32_t{block[4 * i + 2]} << 8 |
           uint32_t{block[4 * i + 3]};
  for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  // Four loops of twenty rounds, one per round function: no choice inside a round.
  auto round = [&](uint32_t f, uint32_t k, uint32_t word) {
    const uint32_t t = Rol(a, 5) + f + e + k + word;
    e = d;
    d = c;
    c = Rol(b, 30);
    b = a;
    a = t;
  };
  for (int i = 0; i < 20; ++i) round((b & c) | (~b & d), 0x5A827999u, w[i]);
  for (int i = 20; i < 40; ++i) round(b ^ c ^ d, 0x6ED9EBA1u, w[i]);
  for (int i = 40; i < 60; ++i) round((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, w[i]);
  for (int i = 60; i < 80; ++i) round(b ^ c ^ d, 0xCA62C1D6u, w[i]);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void SHA1::Update(const uint8_t* data, unsigned length) {
  if (!data || length == 0) return;
  unsigned used = (m_countLow >> 3) & 63u;
  const uint32_t bits = static_cast<uint32_t>(length) << 3;
  m_countLow += bits;
  if (m_countLow < bits) ++m_countHigh;
  m_countHigh += length >> 29;
  unsigned i = 0;
  if (used + length >= 64) {
    i = 64 - used;
    std::memcpy(m_buffer + used, data, i);
    Transform(m_state, m_buffer);
    for (; i + 63 < length; i += 64) Transform(m_state, data + i);
    used = 0;
  }
  std::memcpy(m_buffer + used, data + i, length - i);
}

bool SHA1::HashFile(const char* path) {
  if (!path) return false;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return false;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kReadChunk]);
  if (!buffer) return false;
  for (;;) {
    const size_t got = std::fread(buffer.get(), 1, kReadChunk, file.get());
    if (got > 0) Update(buffer.get(), static_cast<unsigned>(got));
    if (got < kReadChunk) break;
  }
  return std::feof(file.get()) != 0 && std::ferror(file.get()) == 0;
}

void SHA1::Final() {
  uint8_t length[8];
  for (int i = 0; i < 4; ++i) {
    length[i] = static_cast<uint8_t>(m_countHigh >> (24 - 8 * i));
    length[4 + i] = static_cast<uint8_t>(m_countLow >> (24 - 8 * i));
  }
  const uint8_t pad = 0x80, zero = 0;
  Update(&pad, 1);
  while ((m_countLow & 511u) != 448u) Update(&zero, 1);
  Update(length, 8);
  for (int i = 0; i < 20; ++i) m_digest[i] = static_cast<uint8_t>(m_state[i >> 2] >> (24 - 8 * (i & 3)));
  std::memset(m_buffer, 0, sizeof m_buffer);
  std::memset(m_state, 0, sizeof m_state);
  m_countLow = m_countHigh = 0;
}

bool SHA1::ReportHash(char* out) const {
  if (!out) return false;
  for (int i = 0; i < 20; ++i) std::snprintf(out + 2 * i, 3, "%02X", m_digest[i]);
  return true;
}

std::string HashFileText(const std::string& path) {
  SHA1 sha;
  if (!sha.HashFile(path.c_str())) return "Not Calculated";
  sha.Final();
  char text[41];
  sha.ReportHash(text);
  return text;
}
