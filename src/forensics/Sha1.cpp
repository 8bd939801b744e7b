/*
 * Update counts the message's bits and cuts it into 64-byte blocks, keeping an unfinished one in
 * the object's buffer, and Transform folds each block into the five state words. HashFile feeds a
 * file to Update in chunks. Final pads through Update too, copies the state to the digest and then
 * wipes state and counters, so the object needs Reset before it takes another message.
 */
#include "forensics/Sha1.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {
// n must be 1 to 31: a shift by 32 is undefined.
inline uint32_t Rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
// The processor's SHA instructions (CPUID leaf 7, EBX bit 29) do a block in a fraction of the time
// of the plain rounds; the result is the same.
bool g_useShaInstructions = true;

// The processor is asked once, but the switch is read at each call, so changing it takes effect
// from the next block. SSSE3 and SSE4.1 are required too because the transform uses their shuffle
// and extract.
bool HaveShaInstructions() {
  static const bool have = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    unsigned a1 = 0, b1 = 0, c1 = 0, d1 = 0;
    if (!__get_cpuid(1, &a1, &b1, &c1, &d1)) return false;
    const bool ssse3 = (c1 >> 9) & 1, sse41 = (c1 >> 19) & 1;
    return ((b >> 29) & 1) && ssse3 && sse41;
  }();
  return have && g_useShaInstructions;
}

// Call only after HaveShaInstructions says yes: the attribute lets the compiler use these
// instructions here whatever the processor.
__attribute__((target("sha,sse4.1,ssse3"))) void TransformWithShaInstructions(uint32_t* state,
                                                                                const uint8_t* block) {
  // Reverses all sixteen bytes, which turns the big-endian words into native ones and puts the
  // first word in the highest lane, where the SHA instructions expect it.
  const __m128i order = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0), e1;
  const __m128i abcdSaved = abcd, eSaved = e0;
  __m128i msg[4];
  for (int i = 0; i < 4; ++i)
    msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), order);
  // Rounds 0-3 take the first words as they are; every later group of four rounds extends the
  // schedule of the words it needs next.
  e0 = _mm_add_epi32(e0, msg[0]);
  // The state before four rounds is kept because sha1nexte derives the E of the next group from
  // its A.
  e1 = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
  e1 = _mm_sha1nexte_epu32(e1, msg[1]);
  e0 = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
  msg[0] = _mm_sha1msg1_epu32(msg[0], msg[1]);
  e0 = _mm_sha1nexte_epu32(e0, msg[2]);
  e1 = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
  msg[1] = _mm_sha1msg1_epu32(msg[1], msg[2]);
  msg[0] = _mm_xor_si128(msg[0], msg[2]);
  e1 = _mm_sha1nexte_epu32(e1, msg[3]);
  e0 = abcd;
  msg[0] = _mm_sha1msg2_epu32(msg[0], msg[3]);
  abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
  msg[2] = _mm_sha1msg1_epu32(msg[2], msg[3]);
  msg[1] = _mm_xor_si128(msg[1], msg[3]);
  for (int g = 4; g < 20; ++g) {
    const __m128i cur = msg[g % 4];
    __m128i& e = g % 2 ? e1 : e0;
    __m128i& other = g % 2 ? e0 : e1;
    e = _mm_sha1nexte_epu32(e, cur);
    other = abcd;
    msg[(g + 1) % 4] = _mm_sha1msg2_epu32(msg[(g + 1) % 4], cur);
    // The round function must be a compile-time constant, hence the switch. Each function serves
    // five groups of four rounds: group 7 is rounds 28 to 31, and 7 / 5 selects function 1.
    switch (g / 5) {
      case 0:
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        break;
      case 1:
        abcd = _mm_sha1rnds4_epu32(abcd, e, 1);
        break;
      case 2:
        abcd = _mm_sha1rnds4_epu32(abcd, e, 2);
        break;
      default:
        abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
        break;
    }
    // Four new schedule words take three steps spread over successive groups. Group 4 starts words
    // 28 to 31 here, advances 24 to 27 with the xor below, and has finished 20 to 23 with sha1msg2
    // above.
    msg[(g + 3) % 4] = _mm_sha1msg1_epu32(msg[(g + 3) % 4], cur);
    msg[(g + 2) % 4] = _mm_xor_si128(msg[(g + 2) % 4], cur);
  }
  // e0 holds the state from before the last four rounds; this rotates its A into the final E and
  // adds the saved one.
  e0 = _mm_sha1nexte_epu32(e0, eSaved);
  abcd = _mm_add_epi32(abcd, abcdSaved);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}
}  // namespace

void SetSha1ProcessorInstructions(bool enabled) { g_useShaInstructions = enabled; }

void SHA1::Reset() {
  m_state[0] = 0x67452301u;
  m_state[1] = 0xEFCDAB89u;
  m_state[2] = 0x98BADCFEu;
  m_state[3] = 0x10325476u;
  m_state[4] = 0xC3D2E1F0u;
  m_countLow = m_countHigh = 0;
}

void SHA1::Transform(uint32_t* state, const uint8_t* block) {
  if (HaveShaInstructions()) {
    TransformWithShaInstructions(state, block);
    return;
  }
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
  // A sum smaller than what was added means the low word wrapped. The next line adds the bits lost
  // by the shift: 0x20000000 bytes give a low part of 0 and a high part of 1.
  if (m_countLow < bits) ++m_countHigh;
  m_countHigh += length >> 29;
  unsigned i = 0;
  // With 60 bytes waiting and 10 arriving, 4 complete the block and the other 6 start the next
  // one.
  if (used + length >= 64) {
    i = 64 - used;
    std::memcpy(m_buffer + used, data, i);
    Transform(m_state, m_buffer);
    for (; i + 63 < length; i += 64) Transform(m_state, data + i);
    used = 0;
  }
  std::memcpy(m_buffer + used, data + i, length - i);
}

// Does not reset first, so the file is appended to whatever was hashed before; after a failure,
// part of it may already be in the state.
bool SHA1::HashFile(const char* path) {
  if (!path) return false;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return false;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kReadChunk]);
  if (!buffer) return false;
  for (;;) {
    const size_t got = std::fread(buffer.get(), 1, kReadChunk, file.get());
    if (got > 0) Update(buffer.get(), static_cast<unsigned>(got));
    // A short read means the end or an error, told apart below. A file of exactly 1049600 bytes
    // takes two full reads and a third that gets nothing and sets the end mark.
    if (got < kReadChunk) break;
  }
  return std::feof(file.get()) != 0 && std::ferror(file.get()) == 0;
}

void SHA1::Final() {
  uint8_t length[8];
  // The length is saved before padding, since Update counts the padding as well. A 3-byte message
  // gets 0x80, 52 zeros and these 8 bytes, exactly one block.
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
  // Each write ends in a zero that the next pair overwrites; the last one lands at out[40].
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
