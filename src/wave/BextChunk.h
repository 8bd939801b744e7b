#pragma once
// The Broadcast Wave "bext" chunk (EBU Tech 3285, version 1 layout), held byte for byte as in the
// file. Byte layout of the buffer (little-endian, unused bytes zero):
//   0 Description[256]  256 Originator[32]  288 OriginatorReference[32]  320 OriginationDate[10]
//   330 OriginationTime[8]  338 TimeReference low, 342 high (uint32 each)  346 Version (uint16)
//   348 UMID[64]  412 Reserved[190]  602 CodingHistory (zero-terminated lines ended by CR LF)
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kBextFixedSize = 602;
inline constexpr uint32_t kBextMinSize = 603;      // fixed part + the empty history's terminator
inline constexpr uint32_t kBextDefaultSize = 858;  // fixed part + 256 bytes of history room

class BextChunk {
 public:
  // No buffer: the file has no bext chunk.
  bool Empty() const { return m_buffer.empty(); }
  const uint8_t* GetBuffer() const { return m_buffer.empty() ? nullptr : m_buffer.data(); }
  uint32_t GetLength() const { return static_cast<uint32_t>(m_buffer.size()); }

  void Free();
  // A new 858-byte chunk with the program's description, originator, reference, date and time.
  void SetDefaults();
  // 101 for a null source or length 0; otherwise a copy in a buffer of max(length, 603) bytes.
  int SetRaw(uint32_t length, const void* source);
  // 104 without a buffer or destination, 109 when the destination is too small.
  int CopyTo(void* destination, uint32_t destinationSize) const;
  // 104 without a buffer. Texts are read at most to their field's width.
  int GetFields(std::string* description, std::string* originator, std::string* originatorReference,
                std::string* originationDate, std::string* originationTime, int* version,
                std::string* codingHistory) const;
  // Makes a zeroed 858-byte buffer first when there is none; resets the TimeReference.
  int SetFields(const std::string& description, const std::string& originator, const std::string& originatorReference,
                const std::string& originationDate, const std::string& originationTime);
  void SetTimeReference(uint32_t low, uint32_t high);
  uint64_t GetTimeReference() const;
  // Appends "A=<algorithm>,F=<rate>,W=<bits>,M=<Stereo|Mono>,T=<text>\r\n", growing the buffer
  // when the history area is too small.
  void AddCodingHistory(const std::string& algorithm, int sampleRate, int bitsPerSample, int channels,
                        const std::string& text);
  // The history lines without CR/LF; false (list untouched) for a chunk of 605 bytes or less.
  bool GetCodingHistory(std::vector<std::string>& lines) const;

 private:
  std::vector<uint8_t> m_buffer;
};

// "US" + "VXP" + the first 12 characters of the installation identifier (dashes removed) + the
// local date "yyyy-mm-dd" + 8 random characters: 35 characters, of which a chunk keeps 32.
std::string MakeOriginatorReference();

// The installation identifier: a random UUID made on first use and kept in the profile, so that
// no machine or hardware identity goes into the files the program writes.
std::string GetInstallationId();
