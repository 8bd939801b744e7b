/*
 * Checks the ini functions that are given a file path on each call, along with the IniFile parser.
 * Tests prepare a file byte by byte, read or change it through the functions, and mostly compare
 * the bytes on disk as well as the values, because a write must leave the other lines as they
 * were. Section and key names are matched without regard to case. Values go in and come out as
 * UTF-8 even when the file itself holds Windows-1252.
 */
#include "platform/PrivateProfile.h"

#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "support/Fixtures.h"

using namespace platform;

namespace {

class PrivateProfileTest : public vxtest::VxTest {};

// A file as a user or Windows might have written it: CRLF, comments, odd spacing, quotes.
const char* kHandWritten =
    "; preset file\r\n"
    "[Declip]\r\n"
    "  Set = 1,2,3 \r\n"
    "Name=\"  quoted  \"\r\n"
    "empty=\r\n"
    "; comment = not a key\r\n"
    "\r\n"
    "[Other]\r\n"
    "Set=9\r\n";

TEST_F(PrivateProfileTest, ReadsHandWrittenFileLikeWindows) {
  auto file = m_temp / "a.pst";
  vxtest::WriteBytes(file, kHandWritten);
  // Blanks around a key and its value are dropped, and enclosing quotes are removed while the
  // blanks inside them stay. A key that is present but empty gives an empty value, not the
  // default, and a comment line cannot be reached as a key.
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Declip", "Set", "1,2,3"}, {"declip", "SET", "1,2,3"},      {"Declip", "Name", "  quoted  "},
      {"Declip", "empty", ""},    {"Declip", "; comment", "dflt"}, {"Declip", "missing", "dflt"},
      {"Missing", "Set", "dflt"}, {"OTHER", "set", "9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", file), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(GetPrivateProfileInt("Other", "Set", 5, file), 9);
  EXPECT_EQ(GetPrivateProfileInt("Declip", "Set", 5, file), 1);   // leading number, like Windows
  EXPECT_EQ(GetPrivateProfileInt("Declip", "Name", 5, file), 0);  // not a number
  EXPECT_EQ(GetPrivateProfileInt("Declip", "none", 5, file), 5);
  // Names come back in file order and with the file's own spelling, whatever case the caller used.
  EXPECT_EQ(GetPrivateProfileSectionNames(file), (std::vector<std::string>{"Declip", "Other"}));
  EXPECT_EQ(GetPrivateProfileKeys("declip", file), (std::vector<std::string>{"Set", "Name", "empty"}));
}

TEST_F(PrivateProfileTest, MissingFileGivesDefaultsAndIsCreatedOnWrite) {
  auto file = m_temp / "new.pst";
  EXPECT_EQ(GetPrivateProfileString("S", "K", "d", file), "d");
  EXPECT_TRUE(GetPrivateProfileSectionNames(file).empty());
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", file));
  // A file created from nothing gets CRLF line ends.
  EXPECT_EQ(vxtest::ReadBytes(file), "[S]\r\nK=v\r\n");
}

TEST_F(PrivateProfileTest, WriteChangesOneLineAndKeepsTheRest) {
  auto file = m_temp / "a.pst";
  vxtest::WriteBytes(file, kHandWritten);
  // The line is rewritten in place: the file's spelling "Set" is kept although "set" was passed,
  // and the odd blanks go.
  ASSERT_TRUE(WritePrivateProfileString("declip", "set", "4,5", file));
  // A new key goes after the section's last line that is not blank, here a comment, so the empty
  // line before the next section stays where it was.
  ASSERT_TRUE(WritePrivateProfileString("Declip", "New", "x", file));
  // No value means delete the key. The emptied section keeps its header, which is why "Other" is
  // still listed at the end.
  ASSERT_TRUE(WritePrivateProfileString("Other", "Set", std::nullopt, file));
  // An unknown section is appended at the end with an empty line before it.
  ASSERT_TRUE(WritePrivateProfileString("Third", "A", "1", file));
  EXPECT_EQ(vxtest::ReadBytes(file),
            "; preset file\r\n[Declip]\r\nSet=4,5\r\nName=\"  quoted  \"\r\nempty=\r\n; comment = not a key\r\n"
            "New=x\r\n\r\n[Other]\r\n\r\n[Third]\r\nA=1\r\n");
  // A second read gives what was written.
  EXPECT_EQ(GetPrivateProfileString("Declip", "Set", "", file), "4,5");
  EXPECT_EQ(GetPrivateProfileString("Other", "Set", "gone", file), "gone");
  ASSERT_TRUE(DeletePrivateProfileSection("DECLIP", file));
  EXPECT_EQ(GetPrivateProfileSectionNames(file), (std::vector<std::string>{"Other", "Third"}));
}

TEST_F(PrivateProfileTest, KeepsLfLineEndsOfAnLfFile) {
  auto file = m_temp / "lf.ini";
  vxtest::WriteBytes(file, "[A]\nx=1\n");
  // The added line takes its line end from the file, so the result doesn't mix LF and CRLF.
  ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", file));
  EXPECT_EQ(vxtest::ReadBytes(file), "[A]\nx=1\ny=2\n");
}

TEST_F(PrivateProfileTest, SerializeOfParseIsIdentity) {
  IniFile ini;
  // Parsing must retain comments, blank lines, odd spacing and quotes, since writing back one
  // changed value depends on reproducing all the others.
  ini.Parse(kHandWritten);
  EXPECT_EQ(ini.Serialize(), kHandWritten);
}

TEST_F(PrivateProfileTest, ReadsWindows1252Text) {
  auto file = m_temp / "w.ini";
  vxtest::WriteBytes(file, "[A]\r\nName=Caf\xE9\r\n");
  EXPECT_EQ(GetPrivateProfileString("A", "Name", "", file), "Caf\xC3\xA9");
}

TEST_F(PrivateProfileTest, WritingIntoAWindows1252FileKeepsTheOtherLinesBytes) {
  auto file = m_temp / "w.ini";
  // e acute, euro sign, an undefined position (0x81) and a comment with a left quote.
  const std::string before = "[A]\r\nName=Caf\xE9\r\nPrice=5\x80\r\nOdd=\x81\r\n; \x93quoted\r\n[B]\r\nK=1\r\n";
  vxtest::WriteBytes(file, before);
  // The value is passed as UTF-8 but stored in the file's own encoding, so the three-byte euro
  // sign becomes the single byte 0x80. The unassigned 0x81 must survive as a raw byte.
  ASSERT_TRUE(WritePrivateProfileString("B", "K", "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC", file));
  EXPECT_EQ(vxtest::ReadBytes(file),
            "[A]\r\nName=Caf\xE9\r\nPrice=5\x80\r\nOdd=\x81\r\n; \x93quoted\r\n[B]\r\nK=d\xE9j\xE0 \x80\r\n");
  EXPECT_EQ(GetPrivateProfileString("B", "K", "", file), "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC");
  ASSERT_TRUE(WritePrivateProfileString("B", "K", std::nullopt, file));
  ASSERT_TRUE(DeletePrivateProfileSection("B", file));
  // With key and section gone, what remains must equal the original up to the "[B]" header, byte
  // for byte.
  EXPECT_EQ(vxtest::ReadBytes(file), before.substr(0, before.find("[B]")));
  // A value Windows-1252 cannot hold turns the file into UTF-8, still readable.
  ASSERT_TRUE(WritePrivateProfileString("A", "Kana", "\xE3\x81\x82", file));
  // Reading the old name correctly shows that its single byte was converted along with the file
  // and not left behind among UTF-8 text.
  EXPECT_EQ(GetPrivateProfileString("A", "Name", "", file), "Caf\xC3\xA9");
  EXPECT_EQ(GetPrivateProfileString("A", "Kana", "", file), "\xE3\x81\x82");
}

TEST_F(PrivateProfileTest, UnwritableFolderReportsFailure) {
  // Missing parent folders are not created here; the write returns false.
  EXPECT_FALSE(WritePrivateProfileString("A", "B", "C", m_temp / "no" / "such" / "dir.ini"));
}

}  // namespace
