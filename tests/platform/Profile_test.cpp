#include "platform/Profile.h"

#include <gtest/gtest.h>

#include "support/Fixtures.h"

using namespace platform;

namespace {

class ProfileTest : public vxtest::VxTest {};

TEST_F(ProfileTest, MissingValuesGiveDefaults) {
  EXPECT_EQ(GetProfileInt("VEXOR64", "Nudge", 10), 10);
  EXPECT_EQ(GetProfileString("VEXOR64", "TempPath", "dflt"), "dflt");
  EXPECT_FALSE(GetProfileBinary("VEXOR64", "PlayGuid").has_value());
  EXPECT_FALSE(HasProfileValue("VEXOR64", "Nudge"));
}

TEST_F(ProfileTest, ValuesRoundTripThroughTheFile) {
  const std::vector<uint8_t> guid = {0x00, 0x11, 0xAB, 0xFF, 0x10};
  ASSERT_TRUE(WriteProfileInt("VEXOR64", "Nudge", -42));
  ASSERT_TRUE(WriteProfileString("VEXOR64", "TempPath", "  /tmp/with spaces = and \"quotes\"  "));
  ASSERT_TRUE(WriteProfileBinary("VEXOR64", "PlayGuid", guid));
  ASSERT_TRUE(WriteProfileString("CDRip", "Empty", ""));
  // Reload from disk.
  SetProfileFile(m_temp / "profile.ini");
  EXPECT_EQ(GetProfileInt("vexor64", "nudge", 0), -42);
  EXPECT_EQ(GetProfileString("VEXOR64", "TempPath"), "  /tmp/with spaces = and \"quotes\"  ");
  EXPECT_EQ(GetProfileBinary("VEXOR64", "PlayGuid"), guid);
  EXPECT_TRUE(HasProfileValue("CDRip", "Empty"));
  EXPECT_EQ(GetProfileString("CDRip", "Empty", "x"), "");
  ASSERT_TRUE(DeleteProfileValue("CDRip", "Empty"));
  EXPECT_FALSE(HasProfileValue("CDRip", "Empty"));
}

TEST_F(ProfileTest, MalformedValuesGiveDefaults) {
  vxtest::WriteBytes(m_temp / "hand.ini", "[S]\nnum=12abc\nbig=99999999999\nneg=-5\nhex=ZZ\nodd=ABC\nfull=4294967295\n");
  SetProfileFile(m_temp / "hand.ini");
  EXPECT_EQ(GetProfileInt("S", "num", 7), 7);
  EXPECT_EQ(GetProfileInt("S", "big", 7), 7);
  EXPECT_EQ(GetProfileInt("S", "neg", 7), -5);
  EXPECT_EQ(GetProfileInt("S", "full", 7), -1);  // a DWORD of all ones reads back as -1
  EXPECT_FALSE(GetProfileBinary("S", "hex").has_value());
  EXPECT_FALSE(GetProfileBinary("S", "odd").has_value());
}

TEST_F(ProfileTest, BatchWritesOnceAndLineBreaksCannotInjectKeys) {
  {
    ProfileBatch batch;
    WriteProfileString("S", "a", "x\n[Evil]\nkey=1");
    EXPECT_FALSE(std::filesystem::exists(m_temp / "profile.ini"));
  }
  SetProfileFile(m_temp / "profile.ini");
  EXPECT_FALSE(HasProfileValue("Evil", "key"));
  EXPECT_EQ(GetProfileString("S", "a"), "x [Evil] key=1");
}

}  // namespace
