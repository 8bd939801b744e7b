/*
 * Checks the Broadcast Wave chunk object through its public calls: filling it with defaults,
 * fields, history lines or raw bytes, then reading the values back. The expected lengths rest on a
 * 602-byte fixed part followed by the coding history, so 858 means 256 bytes of history room and
 * 603 means a single byte. Status codes are compared exactly, with 0 for success.
 */
#include "wave/BextChunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/Profile.h"
#include "support/Fixtures.h"

namespace {

using BextChunkTest = vxtest::VxTest;

TEST_F(BextChunkTest, DefaultChunkHasTheProgramsFields) {
  BextChunk b;
  b.SetDefaults();
  ASSERT_EQ(b.GetLength(), 858u);
  std::string description, originator, reference, date, time, history;
  int version = 0;
  ASSERT_EQ(b.GetFields(&description, &originator, &reference, &date, &time, &version, &history), 0);
  EXPECT_EQ(description, "Broadcast Wave File Created By Vexmont Audio Restoration Tools");
  EXPECT_EQ(originator, "VX 8");
  EXPECT_EQ(version, 1);
  EXPECT_EQ(b.GetTimeReference(), 0u);
  EXPECT_EQ(history, "");
  EXPECT_EQ(reference.size(), 32u);
  EXPECT_EQ(reference.substr(0, 5), "USVXP");
  EXPECT_EQ(date.size(), 10u);
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(time[2], '-');
  std::vector<std::string> lines;
  // True with no lines: 858 bytes leave history room even though the text is empty. A 603-byte
  // chunk gets false instead.
  EXPECT_TRUE(b.GetCodingHistory(lines));
  EXPECT_TRUE(lines.empty());
}

TEST_F(BextChunkTest, OriginatorReferenceUsesAStoredRandomInstallationId) {
  std::string id = GetInstallationId();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(GetInstallationId(), id);  // stable for the installation
  std::string ref = MakeOriginatorReference();
  ASSERT_EQ(ref.size(), 35u);
  std::string compact = id;
  compact.erase(std::remove(compact.begin(), compact.end(), '-'), compact.end());
  // The first twelve characters of the id without its hyphens follow the five-character prefix.
  EXPECT_EQ(ref.substr(5, 12), compact.substr(0, 12));
  // The random tail differs between references made in the same minute.
  std::set<std::string> tails;
  // The tail starts at 27, so it is the last 8 of the 35 characters.
  for (int i = 0; i < 8; ++i) tails.insert(MakeOriginatorReference().substr(27));
  EXPECT_GT(tails.size(), 1u);
}

TEST_F(BextChunkTest, CodingHistoryAppendsAndGrows) {
  BextChunk b;
  // No SetDefaults() first: adding a line to an empty chunk has to bring it to the default size
  // itself.
  b.AddCodingHistory("PCM", 44100, 16, 2, "Vexor");
  EXPECT_EQ(b.GetLength(), 858u);
  std::vector<std::string> lines;
  ASSERT_TRUE(b.GetCodingHistory(lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "A=PCM,F=44100,W=16,M=Stereo,T=Vexor");

  // "A=PCM,F=8000,W=8,M=Mono,T=" is 26 characters; with CR LF the text makes the line length.
  auto lineOf = [](size_t length) { return std::string(length - 28, 'x'); };
  BextChunk fits;
  fits.SetDefaults();
  // 227 x's + 26 + CR LF = 255 bytes, which with a terminating NUL exactly fill the 256 bytes of
  // history room.
  fits.AddCodingHistory("PCM", 8000, 8, 1, lineOf(255));
  EXPECT_EQ(fits.GetLength(), 858u);
  BextChunk grows;
  grows.SetDefaults();
  grows.AddCodingHistory("PCM", 8000, 8, 1, lineOf(300));
  // 1414 = 858 + 300 + 256, so growing leaves spare room for later lines.
  EXPECT_EQ(grows.GetLength(), 1414u);
  ASSERT_TRUE(grows.GetCodingHistory(lines));
  ASSERT_EQ(lines.size(), 1u);
  // The line comes back without its CR LF: 300 - 2.
  EXPECT_EQ(lines[0].size(), 298u);
  grows.AddCodingHistory("PCM", 8000, 8, 1, "second");
  ASSERT_TRUE(grows.GetCodingHistory(lines));
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(BextChunkTest, RawChunksAreBoundedAndPadded) {
  BextChunk b;
  EXPECT_EQ(b.SetRaw(0, "x"), 101);
  EXPECT_EQ(b.SetRaw(10, nullptr), 101);
  EXPECT_TRUE(b.Empty());
  // A foreign chunk shorter than the fixed part, with unterminated texts.
  std::string raw(300, 'D');
  ASSERT_EQ(b.SetRaw(static_cast<uint32_t>(raw.size()), raw.data()), 0);
  EXPECT_EQ(b.GetLength(), 603u);
  std::string description, originator;
  ASSERT_EQ(b.GetFields(&description, &originator, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(description, std::string(256, 'D'));
  // 300 - 256 = 44 bytes lie past the description, enough to fill all 32 of the originator.
  EXPECT_EQ(originator, std::string(32, 'D').substr(0, 300 - 256));
  std::vector<std::string> lines{"kept"};
  EXPECT_FALSE(b.GetCodingHistory(lines));  // 603 bytes: an empty history
  EXPECT_EQ(lines.size(), 1u);

  char small[100];
  EXPECT_EQ(b.CopyTo(small, sizeof small), 109);
  std::vector<char> big(603);
  EXPECT_EQ(b.CopyTo(big.data(), 603), 0);
  BextChunk empty;
  // The buffer is large enough here, so 104 comes from the chunk being empty, not from the size
  // check that gives 109.
  EXPECT_EQ(empty.CopyTo(big.data(), 603), 104);
  EXPECT_EQ(empty.GetFields(&description, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 104);
}

TEST_F(BextChunkTest, SetFieldsResetsTimeReferenceAndKeepsTheRest) {
  BextChunk b;
  b.AddCodingHistory("PCM", 48000, 24, 1, "kept");
  // Low half first, then high: 4 * 2^32 + 123.
  b.SetTimeReference(123, 4);
  EXPECT_EQ(b.GetTimeReference(), (uint64_t{4} << 32) | 123);
  const std::string longOriginator(40, 'O');
  ASSERT_EQ(b.SetFields(std::string(300, 'd'), longOriginator, "REF", "2024-01-02", "03-04-05"), 0);
  EXPECT_EQ(b.GetTimeReference(), 0u);
  std::string description, originator, reference, date, time, history;
  int version = 0;
  b.GetFields(&description, &originator, &reference, &date, &time, &version, &history);
  // Setting a description cuts it to 255 characters, though a raw chunk can yield all 256; the
  // originator may fill its whole field.
  EXPECT_EQ(description, std::string(255, 'd'));
  EXPECT_EQ(originator, std::string(32, 'O'));
  // The reference comes back at full field width, NULs included.
  EXPECT_EQ(reference, std::string("REF") + std::string(29, '\0'));
  EXPECT_EQ(date, "2024-01-02");
  EXPECT_EQ(time, "03-04-05");
  EXPECT_EQ(version, 1);
  EXPECT_EQ(history, "A=PCM,F=48000,W=24,M=Mono,T=kept\r\n");
  BextChunk fresh;
  fresh.SetFields("a", "b", "c", "d", "e");
  EXPECT_EQ(fresh.GetLength(), 858u);
  fresh.GetFields(nullptr, nullptr, nullptr, nullptr, nullptr, &version, nullptr);
  // SetFields() on an empty chunk leaves the version at 0; the 1 above was already there from
  // AddCodingHistory().
  EXPECT_EQ(version, 0);
}

}  // namespace
