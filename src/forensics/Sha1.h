#pragma once
// SHA-1 digest of a file or of bytes, so that a forensic report can name the exact file its
// figures belong to. Calling order: construction (Reset), HashFile or Update, Final, ReportHash.
#include <cstdint>
#include <string>

class SHA1 {
 public:
  // Bytes read from a file per chunk: large recordings are hashed without loading them whole.
  static constexpr unsigned kReadChunk = 524800;

  SHA1() { Reset(); }
  virtual ~SHA1() { Reset(); }  // leaves no trace of the message in the object
  SHA1(const SHA1&) = delete;
  SHA1& operator=(const SHA1&) = delete;

  void Reset();
  void Update(const uint8_t* data, unsigned length);
  // False for a null path, a file that cannot be opened or read to its end, or no read buffer.
  bool HashFile(const char* path);
  void Final();
  // 40 upper-case hexadecimal digits and a terminating zero (41 characters); false for null.
  bool ReportHash(char* out) const;
  const uint8_t* Digest() const { return m_digest; }

 private:
  static void Transform(uint32_t* state, const uint8_t* block);

  uint32_t m_state[5] = {};
  uint32_t m_countLow = 0;   // message length in bits, low word
  uint32_t m_countHigh = 0;  // and high word
  uint8_t m_buffer[64] = {};
  uint8_t m_digest[20] = {};
};

// Blocks go through the processor's SHA instructions where it has them; the results are the same
// either way. Tests turn them off to check the plain rounds too.
void SetSha1ProcessorInstructions(bool enabled);

// The report's text for a file: its 40-digit hash, or "Not Calculated" when it cannot be read whole.
std::string HashFileText(const std::string& path);
