// The file hash of the forensic reports: the standard's vectors, and sha1sum as the judge on files
// around the read-chunk size.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "forensics/Sha1.h"
#include "support/Fixtures.h"

namespace {

// Hashes the whole string in one Update. Final must come before ReportHash, since it closes the
// message with its padding and length.
std::string HashOf(const std::string& bytes) {
  SHA1 sha;
  sha.Update(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  sha.Final();
  // Room for 40 hex digits, two for each of the 20 digest bytes, and the terminating zero.
  char text[41];
  EXPECT_TRUE(sha.ReportHash(text));
  return text;
}

TEST(Sha1Test, StandardVectorsGiveTheStandardDigests) {
  struct Case {
    std::string message, digest;
  } cases[] = {
      {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
      {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
  };
  // With and without the processor's SHA instructions.
  for (bool instructions : {true, false}) {
    // The switch outlives the hash objects, so it is set back to true after the loop; otherwise
    // later tests would run without the instructions.
    SetSha1ProcessorInstructions(instructions);
    for (const Case& c : cases) EXPECT_EQ(HashOf(c.message), c.digest) << c.message.size() << " " << instructions;
  }
  SetSha1ProcessorInstructions(true);
  // Bytes given in pieces that straddle the 64-byte blocks hash as one message.
  SHA1 pieces;
  // 56 bytes, plus one padding byte and the 8-byte length, make 65, so the padding spills into a
  // second 64-byte block.
  const std::string m = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  pieces.Update(reinterpret_cast<const uint8_t*>(m.data()), 3);
  pieces.Update(reinterpret_cast<const uint8_t*>(m.data()) + 3, static_cast<unsigned>(m.size() - 3));
  pieces.Final();
  char text[41];
  pieces.ReportHash(text);
  EXPECT_STREQ(text, "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
  // A null destination is refused even though the digest is ready.
  EXPECT_FALSE(pieces.ReportHash(nullptr));
}

class Sha1FileTest : public vxtest::VxTest {};

TEST_F(Sha1FileTest, FilesAroundTheChunkSizeAgreeWithSha1sum) {
  if (!vxtest::HaveTool("sha1sum")) GTEST_SKIP() << "sha1sum missing";
  // A fixed seed gives the same file contents on each run, so a failure can be repeated.
  std::mt19937 random(39);
  // Empty, exactly one chunk, one byte left over after a full chunk, and a longer file that does
  // not end on a round size.
  for (size_t size : {size_t{0}, size_t{SHA1::kReadChunk}, size_t{SHA1::kReadChunk} + 1, size_t{3000007}}) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    const auto path = m_temp / ("f" + std::to_string(size) + ".bin");
    vxtest::WriteBytes(path, bytes);
    std::string out;
    ASSERT_EQ(vxtest::RunTool({"sha1sum", path.string()}, &out), 0);
    // sha1sum prints 40 lower-case hex digits and then the file name; the digits are cut out and
    // raised to the upper case that the class reports.
    std::string expected = out.substr(0, 40);
    for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(HashFileText(path.string()), expected) << size;
    // The same bytes hashed from memory: if just the check above fails, the fault lies in the file
    // reading and not in the hash.
    EXPECT_EQ(HashOf(bytes), expected) << size;
  }
}

TEST_F(Sha1FileTest, AFileThatCannotBeReadIsNotCalculated) {
  SHA1 sha;
  // A null path is refused like a missing file, with false.
  EXPECT_FALSE(sha.HashFile(nullptr));
  EXPECT_FALSE(sha.HashFile((m_temp / "missing.wav").string().c_str()));
  EXPECT_EQ(HashFileText((m_temp / "missing.wav").string()), "Not Calculated");
  // A folder opens but does not read to its end.
  EXPECT_EQ(HashFileText(m_temp.path().string()), "Not Calculated");
}

}  // namespace
