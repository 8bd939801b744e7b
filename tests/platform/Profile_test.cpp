/*
 * Checks the settings store, which keeps values in memory and writes them through to an ini file.
 * Calling SetProfileFile again, even with the same path, drops the cached values, so reads after
 * it show what reached the disk. Forked children act as further instances of the program, each
 * with its own copy of the cache, to show that a write merges with the file as it is now. A
 * ProfileBatch delays writing until it goes out of scope.
 */
#include "platform/Profile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "support/Fixtures.h"

using namespace platform;

namespace {

class ProfileTest : public vxtest::VxTest {};

TEST_F(ProfileTest, MissingValuesGiveDefaults) {
  EXPECT_EQ(GetProfileInt("VEXOR64", "Nudge", 10), 10);
  EXPECT_EQ(GetProfileString("VEXOR64", "TempPath", "dflt"), "dflt");
  EXPECT_FALSE(GetProfileBinary("VEXOR64", "PlayGuid").has_value());
  // Asking with a default must not store that default, so the value is still absent after the
  // reads above.
  EXPECT_FALSE(HasProfileValue("VEXOR64", "Nudge"));
}

TEST_F(ProfileTest, ValuesRoundTripThroughTheFile) {
  const std::vector<uint8_t> guid = {0x00, 0x11, 0xAB, 0xFF, 0x10};
  ASSERT_TRUE(WriteProfileInt("VEXOR64", "Nudge", -42));
  // Plain ini values lose their outer blanks and enclosing quotes when read, so this text comes
  // back whole only if the writer protects it.
  ASSERT_TRUE(WriteProfileString("VEXOR64", "TempPath", "  /tmp/with spaces = and \"quotes\"  "));
  ASSERT_TRUE(WriteProfileBinary("VEXOR64", "PlayGuid", guid));
  ASSERT_TRUE(WriteProfileString("CDRip", "Empty", ""));
  // Reload from disk.
  SetProfileFile(m_temp / "profile.ini");
  EXPECT_EQ(GetProfileInt("vexor64", "nudge", 0), -42);
  EXPECT_EQ(GetProfileString("VEXOR64", "TempPath"), "  /tmp/with spaces = and \"quotes\"  ");
  EXPECT_EQ(GetProfileBinary("VEXOR64", "PlayGuid"), guid);
  // An empty value counts as present. The next check confirms it by passing a default that must
  // not be used.
  EXPECT_TRUE(HasProfileValue("CDRip", "Empty"));
  EXPECT_EQ(GetProfileString("CDRip", "Empty", "x"), "");
  ASSERT_TRUE(DeleteProfileValue("CDRip", "Empty"));
  EXPECT_FALSE(HasProfileValue("CDRip", "Empty"));
}

// A profile edited by hand on Windows: CRLF, comments, blanks around names and "=", other case.
TEST_F(ProfileTest, HandWrittenProfileReadsLikeTheRegistryAndSurvivesAWrite) {
  const std::string text =
      "; settings copied from another machine\r\n"
      "[ vexor64 ]\r\n"
      "  nudge =  25  \r\n"
      "TEMPPATH = \"/data/work tmp\"\r\n"
      "GuidDevIn=00112233445566778899AABBCCDDEEFF\r\n"
      "; DispFontSize=15\r\n"
      "\r\n"
      "[CDRip]\r\n"
      "Format=<Track> - <Title>\r\n";
  vxtest::WriteBytes(m_temp / "hand.ini", text);
  SetProfileFile(m_temp / "hand.ini");
  // Gathers the values into one tuple so the reads before and after the write can be compared at
  // once. The numeric defaults differ from what the file holds, 10 against 25 for instance, so a
  // failed lookup would show.
  auto readAll = [] {
    return std::tuple(GetProfileInt("VEXOR64", "Nudge", 10), GetProfileString("VEXOR64", "TempPath"),
                      GetProfileBinary("VEXOR64", "GuidDevIn"), GetProfileInt("VEXOR64", "DispFontSize", 90),
                      GetProfileString("cdrip", "FORMAT"), GetProfileInt("Missing", "Nudge", 3));
  };
  const auto first = readAll();
  EXPECT_EQ(std::get<0>(first), 25);
  EXPECT_EQ(std::get<1>(first), "/data/work tmp");
  ASSERT_TRUE(std::get<2>(first).has_value());
  EXPECT_EQ(std::get<2>(first)->size(), 16u);
  EXPECT_EQ(std::get<3>(first), 90);  // commented out
  EXPECT_EQ(std::get<4>(first), "<Track> - <Title>");
  EXPECT_EQ(std::get<5>(first), 3);

  ASSERT_TRUE(WriteProfileInt("VEXOR64", "UseTabs", 0));
  SetProfileFile(m_temp / "hand.ini");  // drop the cache: read the file again
  EXPECT_EQ(readAll(), first);
  EXPECT_EQ(GetProfileInt("VEXOR64", "UseTabs", 1), 0);
  const std::string written = vxtest::ReadBytes(m_temp / "hand.ini");
  // Searches for the original lines with their blanks and CRLF, since writing one new key must not
  // tidy up the others.
  EXPECT_NE(written.find("; settings copied from another machine\r\n[ vexor64 ]\r\n  nudge =  25  \r\n"),
            std::string::npos);
  EXPECT_NE(written.find("UseTabs=0\r\n"), std::string::npos);
}

TEST_F(ProfileTest, MalformedValuesGiveDefaults) {
  vxtest::WriteBytes(m_temp / "hand.ini",
                     "[S]\nnum=12abc\nbig=99999999999\nneg=-5\nhex=ZZ\nodd=ABC\nfull=4294967295\n");
  SetProfileFile(m_temp / "hand.ini");
  // The entire value must be a number here. GetPrivateProfileInt differs: it takes the leading
  // digits.
  EXPECT_EQ(GetProfileInt("S", "num", 7), 7);
  // Too large for 32 bits, so the default is returned and not a truncated number.
  EXPECT_EQ(GetProfileInt("S", "big", 7), 7);
  EXPECT_EQ(GetProfileInt("S", "neg", 7), -5);
  EXPECT_EQ(GetProfileInt("S", "full", 7), -1);  // a DWORD of all ones reads back as -1
  // Binary values are pairs of hex digits. Other characters, or an odd number of digits as in the
  // next check, give no value at all.
  EXPECT_FALSE(GetProfileBinary("S", "hex").has_value());
  EXPECT_FALSE(GetProfileBinary("S", "odd").has_value());
}

TEST_F(ProfileTest, BatchWritesOnceAndLineBreaksCannotInjectKeys) {
  {
    // The batch writes when the inner scope ends, so inside it the file must not exist yet.
    ProfileBatch batch;
    WriteProfileString("S", "a", "x\n[Evil]\nkey=1");
    EXPECT_FALSE(std::filesystem::exists(m_temp / "profile.ini"));
  }
  SetProfileFile(m_temp / "profile.ini");
  // Line breaks in a value are stored as blanks. Written as they are, they would have started a
  // section "Evil" with a key of its own.
  EXPECT_FALSE(HasProfileValue("Evil", "key"));
  EXPECT_EQ(GetProfileString("S", "a"), "x [Evil] key=1");
}

// Runs `work` in a child process (another instance of the program with its own copy of the cache)
// once the parent closes the pipe `start`; returns its pid. The child exits 0 when `work` succeeded.
pid_t Instance(const int (&start)[2], const std::function<bool()>& work) {
  pid_t pid = ::fork();
  // The child leaves through _exit, so it never returns into the test runner and doesn't run the
  // fixture's cleanup on the folder it shares with the parent.
  if (pid == 0) {
    ::close(start[1]);
    // Blocks until end of file, which comes only when every write end is closed. The child
    // therefore closes its inherited copy first, or it would wait for itself. A negative result,
    // such as an interrupted read, is tried again.
    char c;
    while (::read(start[0], &c, 1) < 0) {
    }
    ::_exit(work() ? 0 : 1);
  }
  return pid;
}

bool Succeeded(pid_t pid) {
  int status = 0;
  // The check for a positive pid comes first because a failed fork gives -1, and waitpid would
  // take that to mean any child.
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Settings whose folder cannot be made (a path through a plain file, which stops root too): the
// first write that cannot be stored says so once, naming the folder and the system's cause; the
// values still hold for this run; a batch that cannot be stored says nothing more.
TEST_F(ProfileTest, SettingsThatCannotBeStoredAreSaidOnceWithTheirFolder) {
  vxtest::WriteBytes(m_temp / "plain", "a file");
  const std::filesystem::path folder = m_temp / "plain" / "Vexmont Zizuriveruz";
  SetProfileFile(folder / "VX Forensics11.ini");
  // The call returns false, yet the value stays in memory, as the reads at the end show.
  EXPECT_FALSE(WriteProfileString("Recent File List", "File1", "/music/take.wav"));
  EXPECT_FALSE(WriteProfileInt("VEXOR64", "Nudge", 3));
  {
    ProfileBatch batch;
    WriteProfileInt("VEXOR64", "Nudge", 4);
  }
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.LastText(),
            "ERROR: The settings cannot be saved. The recent file list and the settings changed while the program "
            "runs will be lost when it closes.\nFolder: " +
                folder.string() + "\nReason: Not a directory");
  EXPECT_EQ(GetProfileString("Recent File List", "File1"), "/music/take.wav");
  // The batch's 4 has replaced the 3 in memory, although neither of them could be stored.
  EXPECT_EQ(GetProfileInt("VEXOR64", "Nudge", 0), 4);
}

TEST_F(ProfileTest, AValueAnotherInstanceWroteSurvivesOurNextWrite) {
  ASSERT_TRUE(WriteProfileInt("S", "A", 1));
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  // Deleting a key that was never there must count as success too, otherwise the child would exit
  // with 1.
  pid_t other = Instance(start, [] { return WriteProfileInt("S", "B", 2) && DeleteProfileValue("S", "Gone"); });
  ::close(start[0]);
  ::close(start[1]);
  // Waiting for the child fixes the order: its value is on disk before the next write starts.
  ASSERT_TRUE(Succeeded(other));
  // This process's cache was filled before the child stored B. Writing the cache out as it stands
  // would erase B, so the write has to take in the file's current contents first.
  ASSERT_TRUE(WriteProfileInt("S", "A", 3));
  {
    ProfileBatch batch;
    WriteProfileString("T", "C", "c");
  }
  SetProfileFile(m_temp / "profile.ini");
  EXPECT_EQ(GetProfileInt("S", "A", 0), 3);
  EXPECT_EQ(GetProfileInt("S", "B", 0), 2);
  EXPECT_EQ(GetProfileString("T", "C"), "c");
}

TEST_F(ProfileTest, TwoInstancesWritingAtOnceKeepEveryValue) {
  // Creates the file before the children start and adds a key that neither of them touches, which
  // must also survive.
  ASSERT_TRUE(WriteProfileInt("S", "Shared", 0));
  int start[2];
  // The pipe has to exist before the forks so that both children inherit it. Closing it releases
  // them together, whereas a byte written to it would wake only one.
  ASSERT_EQ(::pipe(start), 0);
  constexpr int kWrites = 25;
  std::vector<pid_t> instances;
  for (int k = 0; k < 2; ++k) {
    instances.push_back(Instance(start, [k] {
      // The write stands before "&& ok" so that it still runs after an earlier one has failed. The
      // result is true only if all 25 succeeded.
      bool ok = true;
      for (int i = 0; i < kWrites; ++i)
        ok = WriteProfileInt("S", "k" + std::to_string(k) + "_" + std::to_string(i), i) && ok;
      return ok;
    }));
  }
  ::close(start[0]);
  ::close(start[1]);  // both start now
  for (pid_t pid : instances) EXPECT_TRUE(Succeeded(pid));
  SetProfileFile(m_temp / "profile.ini");
  // Counts the values that read back correctly. The default of -1 never equals i, so a lost key
  // adds nothing and the total falls short of 50.
  int kept = 0;
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < kWrites; ++i)
      kept += GetProfileInt("S", "k" + std::to_string(k) + "_" + std::to_string(i), -1) == i;
  EXPECT_EQ(kept, 2 * kWrites);
  EXPECT_TRUE(HasProfileValue("S", "Shared"));
}

}  // namespace
