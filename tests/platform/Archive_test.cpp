/*
 * Checks the archive byte format from both sides. A writer produces bytes that are compared as
 * hex, and a reader over those bytes must hand back the same values and stop exactly at the last
 * one. The reader also gets hand-made bytes for legacy text, UTF-16 text and damaged input. Reads
 * report success as their return value and fill an out parameter, and values have to be read in
 * the order they were written.
 */
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <string>

using platform::ArchiveReader;
using platform::ArchiveWriter;

namespace {

// Gives two upper-case digits per byte, high nibble first. The unsigned loop variable keeps bytes
// from 0x80 up from becoming negative table indexes.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(Archive, StringPrefixesByLength) {
  // The lengths sit on both sides of each limit. Up to 254 the prefix is one byte; from 255 it is
  // FF and a 16-bit little-endian length; from 0xFFFE it is FF, FFFF and 32 bits, because 0xFFFE
  // in the 16-bit place marks UTF-16 text.
  struct Case {
    size_t length;
    std::string prefixHex;
  } cases[] = {{0, "00"}, {38, "26"}, {254, "FE"}, {255, "FFFF00"}, {0xFFFD, "FFFDFF"}, {0xFFFE, "FFFFFFFEFF0000"}};
  for (const auto& c : cases) {
    ArchiveWriter w;
    w.WriteString(std::string(c.length, 'a'));
    EXPECT_EQ(Hex(w.Bytes().substr(0, c.prefixHex.size() / 2)), c.prefixHex) << c.length;
    EXPECT_EQ(w.Bytes().size(), c.prefixHex.size() / 2 + c.length) << c.length;
    ArchiveReader r(w.Bytes());
    std::string back;
    ASSERT_TRUE(r.ReadString(back, 1 << 20)) << c.length;
    EXPECT_EQ(back.size(), c.length);
    EXPECT_TRUE(r.AtEnd());
  }
}

TEST(Archive, ValuesCountsAndClassTagsRoundTrip) {
  ArchiveWriter w;
  w.WriteU16(0xBEEF);
  w.WriteU32(0x12345678);
  w.WriteI32(-5);
  w.WriteDouble(-2.5);
  // The counts start at byte 18, after 2 + 4 + 4 + 8 bytes of fixed-size values. 3 fits in 16
  // bits; 70000 (0x11170) is written as FFFF and then 32 bits.
  w.WriteCount(3);
  w.WriteCount(70000);
  // The first tag of a class holds FFFF, the schema, the name length and the name. Later tags hold
  // just 0x8000 plus the class's number, and classes and objects share one numbering.
  w.WriteObjectTag("CQueEdit", 0);
  w.WriteObjectTag("CQueEdit", 0);
  w.WriteObjectTag("COther", 2);
  w.WriteObjectTag("COther", 2);
  // Class 1, object 2, object 3, class 4, object 5, object 6: the second COther is 0x8004.
  EXPECT_EQ(Hex(w.Bytes().substr(18)),
            "0300FFFF70110100FFFF00000800" + Hex("CQueEdit") + "0180FFFF02000600" + Hex("COther") + "0480");
  ArchiveReader r(w.Bytes());
  uint16_t u16 = 0;
  uint32_t u32 = 0, count = 0;
  int32_t i32 = 0;
  double d = 0;
  ASSERT_TRUE(r.ReadU16(u16) && r.ReadU32(u32) && r.ReadI32(i32) && r.ReadDouble(d));
  EXPECT_EQ(u16, 0xBEEF);
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_EQ(i32, -5);
  EXPECT_EQ(d, -2.5);
  ASSERT_TRUE(r.ReadCount(count, 10));
  EXPECT_EQ(count, 3u);
  ASSERT_TRUE(r.ReadCount(count, 100000));
  EXPECT_EQ(count, 70000u);
  std::string name;
  // Starts at a value that no tag carries, so the 2 checked at the end must come from the reader,
  // even though the last tag is only a back reference.
  uint16_t schema = 9;
  for (const char* expected : {"CQueEdit", "CQueEdit", "COther", "COther"}) {
    ASSERT_TRUE(r.ReadObjectTag(name, schema));
    EXPECT_EQ(name, expected);
  }
  EXPECT_EQ(schema, 2);
  EXPECT_TRUE(r.AtEnd());
}

TEST(Archive, ReadsLegacyAndUtf16Text) {
  // Windows-1252 "café" and UTF-16 "é€" with its own prefix after the marker.
  std::string bytes = std::string(
                          "\x04"
                          "caf\xE9",
                          5) +
                      std::string("\xFF\xFE\xFF\x02\xE9\x00\xAC\x20", 8);
  ArchiveReader r(bytes);
  std::string a, b;
  ASSERT_TRUE(r.ReadString(a, 100));
  ASSERT_TRUE(r.ReadString(b, 100));
  EXPECT_EQ(a, "caf\xC3\xA9");
  EXPECT_EQ(b, "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(platform::Utf16ToUtf8(std::string("\x00\xD8", 2)), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(Archive, DamagedInputFailsWithoutThrowing) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"string longer than the data", std::string("\x10"
                                                  "abc",
                                                  4)},
      {"32-bit length beyond the data", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7)},
      {"64-bit length", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7)},
      {"two UTF-16 markers", std::string("\xFF\xFE\xFF\xFF\xFE\xFF\x01", 7)},
      {"empty", std::string()},
  };
  for (const auto& c : cases) {
    ArchiveReader r(c.bytes);
    std::string s;
    EXPECT_FALSE(r.ReadString(s, 1u << 30)) << c.name;
    EXPECT_TRUE(r.Failed()) << c.name;
    uint16_t v = 0;
    EXPECT_FALSE(r.ReadU16(v)) << c.name << ": a failure sticks";
  }
  // In order: a count of 0x0FFFFFF0 against a limit of 1000, a reference to class 5 before any
  // class was read, a tag without the 0x8000 class bit, and a class name length of 0x7FFF with no
  // name behind it.
  const std::string manyBytes("\xFF\xFF\xF0\xFF\xFF\x0F", 6), unknownBytes("\x05\x80", 2),
      referenceBytes("\x01\x00", 2), longNameBytes("\xFF\xFF\x00\x00\xFF\x7F", 6);
  ArchiveReader tooMany(manyBytes);
  uint32_t count = 0;
  EXPECT_FALSE(tooMany.ReadCount(count, 1000));
  std::string name;
  uint16_t schema = 0;
  ArchiveReader unknownClass(unknownBytes);
  EXPECT_FALSE(unknownClass.ReadObjectTag(name, schema));
  ArchiveReader objectReference(referenceBytes);
  EXPECT_FALSE(objectReference.ReadObjectTag(name, schema));
  ArchiveReader longName(longNameBytes);
  EXPECT_FALSE(longName.ReadObjectTag(name, schema));
}

}  // namespace
