/*
 * Pins the bytes a project serialises to, then takes the project through a file and back, and
 * checks that unreadable bytes are refused with the object left as it was. Saving answers 0 for
 * success and 1 for failure, while loading answers true or false.
 */
#include "library/EzProject.h"

#include <gtest/gtest.h>

#include <string>

#include "support/Fixtures.h"

TEST(EzProject, WritesTheArchiveLayoutAndReadsItBack) {
  CEzProject project;
  project.Entries.push_back(std::make_unique<CProjectFileEntry>("C:\\\\Music\\\\a.wav"));
  const std::string magic = kEzProjectMagic;
  // The doubled backslashes are stored as single ones, which gives 14 characters and the length
  // byte 0x0e. "\x01" and "a" are separate literals because "\x01a" would be read as one escape.
  const std::string expected = std::string(1, 38) + magic + std::string(1, 0) + std::string("\x01\0\0\0", 4) +
                               "\x01" "a" + std::string(1, 0) + "\x0e" "C:\\Music\\a.wav" + std::string(1, 0) +
                               std::string(4, '\0') + std::string(5, '\0');
  EXPECT_EQ(project.ToBytes(), expected);

  vxtest::TempDir dir;
  project.Name = "Disc";
  project.Entries[0]->Flags[2] = 1;
  ASSERT_EQ(project.Save((dir / "p.prj").string()), 0);
  EXPECT_EQ(project.Save(""), 1);
  EXPECT_EQ(project.Save((dir / "no" / "p.prj").string()), 1);
  CEzProject back;
  ASSERT_TRUE(back.Load((dir / "p.prj").string()));
  EXPECT_EQ(back.Name, "Disc");
  ASSERT_EQ(back.Entries.size(), 1u);
  EXPECT_EQ(back.Entries[0]->Path, "C:\\Music\\a.wav");
  EXPECT_EQ(back.Entries[0]->Flags[2], 1);
  back.RemoveAll();
  EXPECT_TRUE(back.Entries.empty());
  EXPECT_TRUE(back.Name.empty());
}

TEST(EzProject, DamagedFilesChangeNothing) {
  CEzProject project;
  project.Name = "Kept";
  const std::string magic = std::string(1, 38) + kEzProjectMagic;
  // The 13 zero bytes form one whole entry with empty texts (four single bytes, then 4 and 5), so
  // a count of two runs out of data.
  const std::string cases[] = {
      "",
      "not a project",
      magic,                                                        // ends after the magic
      magic + std::string(1, 0) + std::string("\xff\xff\xff\x7f", 4),  // 2^31 - 1 entries claimed
      magic + std::string(1, 0) + std::string("\x02\0\0\0", 4) + std::string(13, '\0'),  // one of two
      magic + std::string(1, 0) + std::string("\x01\0\0\0", 4) + "\xff\xff\xff" + std::string(10, 'x'),
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(project.FromBytes(bytes));
    EXPECT_EQ(project.Name, "Kept");
  }
}
