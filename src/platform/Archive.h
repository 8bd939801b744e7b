#pragma once
// The binary archive format of the Windows class library (session files, batch files): plain
// little-endian values, length-prefixed strings, counts, and objects introduced by a class tag.
//
// String prefix: one byte below 255; else 0xFF + uint16 below 0xFFFE; else 0xFF, 0xFFFF + uint32.
// A prefix 0xFF 0xFFFE followed by such a length marks UTF-16 characters (two bytes each).
// Count: uint16 below 0xFFFF, else 0xFFFF + uint32.
// Object: uint16 0xFFFF (a new class) + uint16 schema + uint16 name length + name, or
// 0x8000 | n for class number n already written (0x7FFF + uint32 0x80000000 | n for large n).
// The first class takes number 1 and every object the next number.
//
// Strings are bytes in the archive. The writer writes UTF-8; the reader gives UTF-8, taking text
// that is not valid UTF-8 as Windows-1252 and converting UTF-16.
//
// The reader never throws: every read reports failure, a failure sticks, and lengths and counts
// are checked against the bytes that remain before anything is allocated.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ArchiveWriter {
 public:
  void WriteU8(uint8_t v);
  void WriteU16(uint16_t v);
  void WriteU32(uint32_t v);
  void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
  void WriteDouble(double v);
  void WriteString(std::string_view text);
  void WriteCount(uint32_t count);
  // The class reference in front of an object's fields: the new-class tag the first time a class
  // name is written, its number after that.
  void WriteObjectTag(std::string_view className, uint16_t schema);
  const std::string& Bytes() const { return m_bytes; }

 private:
  std::string m_bytes;
  std::map<std::string, uint32_t, std::less<>> m_classes;
  uint32_t m_nextIndex = 1;
};

class ArchiveReader {
 public:
  // The bytes are not copied: they must outlive the reader.
  explicit ArchiveReader(std::string_view bytes) : m_bytes(bytes) {}
  bool ReadU8(uint8_t& v);
  bool ReadU16(uint16_t& v);
  bool ReadU32(uint32_t& v);
  bool ReadI32(int32_t& v);
  bool ReadDouble(double& v);
  // Fails when the stored length exceeds `maxLength` characters or the bytes that remain.
  bool ReadString(std::string& text, size_t maxLength);
  // Fails when the count exceeds `maxCount`.
  bool ReadCount(uint32_t& count, uint32_t maxCount);
  // Reads an object's class reference: the class name and the schema it was written with. Fails
  // on a reference to an object (never used by our files) or to a class not yet read.
  bool ReadObjectTag(std::string& className, uint16_t& schema);

  bool Failed() const { return m_failed; }
  size_t Remaining() const { return m_bytes.size() - m_pos; }
  bool AtEnd() const { return m_pos == m_bytes.size(); }

 private:
  bool Take(void* out, size_t n);
  bool ReadLengthPrefix(uint64_t& length, bool& utf16);

  std::string_view m_bytes;
  size_t m_pos = 0;
  bool m_failed = false;
  struct ClassInfo {
    std::string name;
    uint16_t schema = 0;
  };
  std::map<uint32_t, ClassInfo> m_classes;
  uint32_t m_nextIndex = 1;
};

// UTF-16 code units (little-endian pairs) to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::string_view littleEndianPairs);

}  // namespace platform
