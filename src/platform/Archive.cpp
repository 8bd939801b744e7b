/*
 * Builds a byte string from values, low byte first, and takes it apart again. Wider integers go
 * through the narrower ones, and on the reading side the position moves only after a check against
 * the bytes that remain. Writer and reader each keep one counter that numbers classes and objects
 * together, so both must advance it in the same way and object tags must be read in the order they
 * were written. Once a read has failed, all later reads fail too, so a caller may test once after
 * a group of reads.
 */
#include "platform/Archive.h"

#include <cstring>

#include "platform/Text.h"

namespace platform {

namespace {
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
constexpr uint16_t kUtf16Marker = 0xFFFE;
// Class names of our archives are short identifiers.
constexpr size_t kMaxClassName = 64;
}  // namespace

// ---------------------------------------------------------------- writer

void ArchiveWriter::WriteU8(uint8_t v) { m_bytes.push_back(static_cast<char>(v)); }

void ArchiveWriter::WriteU16(uint16_t v) {
  WriteU8(static_cast<uint8_t>(v));
  WriteU8(static_cast<uint8_t>(v >> 8));
}

void ArchiveWriter::WriteU32(uint32_t v) {
  WriteU16(static_cast<uint16_t>(v));
  WriteU16(static_cast<uint16_t>(v >> 16));
}

void ArchiveWriter::WriteDouble(double v) {
  uint64_t bits = 0;
  // Copies the bit pattern, which a numeric cast would change; the low half is written first, as
  // ReadDouble expects.
  std::memcpy(&bits, &v, sizeof bits);
  WriteU32(static_cast<uint32_t>(bits));
  WriteU32(static_cast<uint32_t>(bits >> 32));
}

void ArchiveWriter::WriteString(std::string_view text) {
  const size_t n = text.size();
  if (n < 0xFF) {
    WriteU8(static_cast<uint8_t>(n));
  } else if (n < 0xFFFE) {
    WriteU8(0xFF);
    WriteU16(static_cast<uint16_t>(n));
  } else {
    // A length of exactly 0xFFFE takes this long form as well, because the reader would see that
    // value in the short form as the UTF-16 marker.
    WriteU8(0xFF);
    WriteU16(0xFFFF);
    WriteU32(static_cast<uint32_t>(n));
  }
  m_bytes.append(text);
}

void ArchiveWriter::WriteCount(uint32_t count) {
  if (count < 0xFFFF) {
    WriteU16(static_cast<uint16_t>(count));
  } else {
    WriteU16(0xFFFF);
    WriteU32(count);
  }
}

void ArchiveWriter::WriteObjectTag(std::string_view className, uint16_t schema) {
  auto found = m_classes.find(className);
  if (found == m_classes.end()) {
    WriteU16(kNewClassTag);
    WriteU16(schema);
    // The reader accepts names of 1 to kMaxClassName bytes, so callers must stay within that
    // range.
    WriteU16(static_cast<uint16_t>(className.size()));
    m_bytes.append(className);
    // The class takes its number before the object does: the first object written makes its class
    // 1 and itself 2, a second of the same class is 3, and a new class after that is 4.
    m_classes.emplace(std::string(className), m_nextIndex++);
  } else if (found->second < kBigObjectTag) {
    // The largest number here is 0x7FFE, giving 0xFFFE; 0x7FFF would give 0xFFFF, which is the
    // new-class tag.
    WriteU16(static_cast<uint16_t>(kClassTag | found->second));
  } else {
    WriteU16(kBigObjectTag);
    WriteU32(kBigClassTag | found->second);
  }
  ++m_nextIndex;  // the object's own number
}

// ---------------------------------------------------------------- reader

bool ArchiveReader::Take(void* out, size_t n) {
  // Comparing with the remaining bytes avoids a sum that could wrap. A refused take copies nothing
  // and leaves the position where it was.
  if (m_failed || n > Remaining()) {
    m_failed = true;
    return false;
  }
  std::memcpy(out, m_bytes.data() + m_pos, n);
  m_pos += n;
  return true;
}

bool ArchiveReader::ReadU8(uint8_t& v) { return Take(&v, 1); }

bool ArchiveReader::ReadU16(uint16_t& v) {
  uint8_t b[2];
  if (!Take(b, 2)) return false;
  v = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool ArchiveReader::ReadU32(uint32_t& v) {
  uint16_t lo = 0, hi = 0;
  // With only two or three bytes left the low half is consumed before the failure, but v keeps its
  // old value.
  if (!ReadU16(lo) || !ReadU16(hi)) return false;
  v = lo | (static_cast<uint32_t>(hi) << 16);
  return true;
}

bool ArchiveReader::ReadI32(int32_t& v) {
  uint32_t u = 0;
  if (!ReadU32(u)) return false;
  v = static_cast<int32_t>(u);
  return true;
}

bool ArchiveReader::ReadDouble(double& v) {
  uint32_t lo = 0, hi = 0;
  if (!ReadU32(lo) || !ReadU32(hi)) return false;
  const uint64_t bits = lo | (static_cast<uint64_t>(hi) << 32);
  std::memcpy(&v, &bits, sizeof v);
  return true;
}

// Expects utf16 to be false on entry. The bytes FF FE FF 05 read as 0xFF, then the marker 0xFFFE,
// then a length of 5 two-byte units.
bool ArchiveReader::ReadLengthPrefix(uint64_t& length, bool& utf16) {
  uint8_t b = 0;
  if (!ReadU8(b)) return false;
  if (b < 0xFF) {
    length = b;
    return true;
  }
  uint16_t w = 0;
  if (!ReadU16(w)) return false;
  if (w == kUtf16Marker) {
    if (utf16) return m_failed = true, false;  // the marker only once
    utf16 = true;
    // With utf16 now set a second marker fails, so this recursion goes no deeper than one level.
    return ReadLengthPrefix(length, utf16);
  }
  if (w < 0xFFFF) {
    length = w;
    return true;
  }
  uint32_t d = 0;
  if (!ReadU32(d)) return false;
  // 0xFFFFFFFF announces a 64-bit length: far beyond anything our files hold.
  if (d == 0xFFFFFFFFu) return m_failed = true, false;
  length = d;
  return true;
}

bool ArchiveReader::ReadString(std::string& text, size_t maxLength) {
  uint64_t length = 0;
  bool utf16 = false;
  if (!ReadLengthPrefix(length, utf16)) return false;
  // The length fits in 32 bits, so doubling it in 64 bits cannot overflow.
  const uint64_t bytes = utf16 ? length * 2 : length;
  // The limit counts stored units, before conversion, so the resulting UTF-8 may be longer than
  // maxLength bytes.
  if (length > maxLength || bytes > Remaining()) return m_failed = true, false;
  const std::string_view raw = m_bytes.substr(m_pos, static_cast<size_t>(bytes));
  m_pos += static_cast<size_t>(bytes);
  text = utf16 ? Utf16ToUtf8(raw) : ToUtf8FromLegacy(raw);
  return true;
}

bool ArchiveReader::ReadCount(uint32_t& count, uint32_t maxCount) {
  uint16_t w = 0;
  if (!ReadU16(w)) return false;
  if (w < 0xFFFF) {
    count = w;
  } else if (!ReadU32(count)) {
    return false;
  }
  // By now count holds the refused value, so callers must not use it after a failure.
  if (count > maxCount) return m_failed = true, false;
  return true;
}

bool ArchiveReader::ReadObjectTag(std::string& className, uint16_t& schema) {
  uint16_t tag = 0;
  if (!ReadU16(tag)) return false;
  if (tag == kNewClassTag) {
    uint16_t nameLength = 0;
    if (!ReadU16(schema) || !ReadU16(nameLength)) return false;
    if (nameLength == 0 || nameLength > kMaxClassName || nameLength > Remaining()) return m_failed = true, false;
    className.assign(m_bytes.substr(m_pos, nameLength));
    m_pos += nameLength;
    m_classes[m_nextIndex++] = ClassInfo{className, schema};
    // Skips the number of the object itself, matching the second increment in WriteObjectTag;
    // without it later class references would miss.
    ++m_nextIndex;
    return true;
  }
  uint32_t objectTag = 0;
  if (tag == kBigObjectTag) {
    if (!ReadU32(objectTag)) return false;
  } else {
    // Moves the class bit from bit 15 to bit 31, so short and long tags share the checks below:
    // 0x8001 becomes 0x80000001, while 0x0003 stays 3 and is refused.
    objectTag = (static_cast<uint32_t>(tag & kClassTag) << 16) | (tag & ~kClassTag & 0xFFFF);
  }
  if (!(objectTag & kBigClassTag)) return m_failed = true, false;  // a reference to an earlier object
  // Object numbers are never entered in the map, so a tag that gives one as a class number fails
  // here.
  auto found = m_classes.find(objectTag & ~kBigClassTag);
  if (found == m_classes.end()) return m_failed = true, false;
  className = found->second.name;
  schema = found->second.schema;
  ++m_nextIndex;
  return true;
}

std::string Utf16ToUtf8(std::string_view pairs) {
  std::string out;
  auto put = [&out](uint32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  };
  // An odd byte at the end is ignored.
  const size_t units = pairs.size() / 2;
  auto unit = [&pairs](size_t i) {
    // The casts to uint8_t keep a byte such as 0xE9 from being sign-extended where char is signed.
    return static_cast<uint32_t>(static_cast<uint8_t>(pairs[2 * i]) | (static_cast<uint8_t>(pairs[2 * i + 1]) << 8));
  };
  constexpr uint32_t kReplacement = 0xFFFD;
  for (size_t i = 0; i < units; ++i) {
    const uint32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The low
      // half is then skipped.
      put(0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      put(kReplacement);
    } else {
      put(u);
    }
  }
  return out;
}

}  // namespace platform
