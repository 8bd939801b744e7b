#include "platform/WorkingCopies.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::WorkingCopy;

class WorkingCopiesTest : public vxtest::VxTest {
 protected:
  // A child makes a working copy for `target`, writes into it and is killed (SIGKILL) while it
  // holds it, as a save killed half way. Returns the copy's path.
  std::string KilledSave(const fs::path& target) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      WorkingCopy copy = WorkingCopy::Create(target.parent_path(), ".vxtmp", "_" + target.filename().string());
      vxtest::WriteBytes(copy.Path(), std::string(1000, 'x'));
      const std::string path = copy.Path() + "\n";
      if (::write(ready[1], path.data(), path.size()) < 0) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    std::string path;
    char c;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') path += c;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return path;
  }
};

// The journal names the user's files and processes: it and its folder are private whatever the
// umask, from the first copy on a fresh account (no cache folder yet).
TEST_F(WorkingCopiesTest, TheJournalAndItsFolderArePrivateAtUmask022) {
  const fs::path journal = m_temp / "cache" / "vexor" / "working-copies";
  platform::SetWorkingCopyJournal(journal);
  const mode_t old = ::umask(022);
  const auto mode = [](const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  {
    WorkingCopy copy = WorkingCopy::Create(m_temp.path(), ".vxtmp", "_out.wav");
    ASSERT_FALSE(copy.Empty());
    EXPECT_EQ(mode(journal), 0600u);
    EXPECT_EQ(mode(journal.parent_path()), 0700u);
  }
  ::umask(old);
  platform::SetWorkingCopyJournal(m_temp / "working-copies");
}

TEST_F(WorkingCopiesTest, ACopyAKilledSaveLeftIsRemovedAtTheNextStart) {
  const fs::path target = m_temp / "out.wav";
  const std::string left = KilledSave(target);
  ASSERT_TRUE(fs::exists(left)) << left;
  EXPECT_EQ(fs::path(left).filename(), ".vxtmp1_out.wav");
  vxtest::WriteBytes(fs::path(left).replace_extension(".pkf"), "peaks");
  // A copy this process still holds stays, though the start sweeps the journal.
  WorkingCopy live = WorkingCopy::Create(m_temp.path(), ".other_vxsave", ".wav");
  ASSERT_FALSE(live.Empty());
  platform::RemoveAbandonedWorkingCopies();
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(fs::path(left).replace_extension(".pkf")));
  EXPECT_TRUE(fs::exists(live.Path()));
}

TEST_F(WorkingCopiesTest, TheNextSaveOfTheSameTargetRemovesAbandonedCopiesOnly) {
  // A copy a killed save left, one left by a program that kept no journal, one of another target,
  // and a name that only looks like ours. (A freed name may be taken again by the next copy: what
  // is checked is that the abandoned contents are gone.)
  const std::string killed = KilledSave(m_temp / "out.wav");
  vxtest::WriteBytes(m_temp / ".vxtmp7_out.wav", "old");
  vxtest::WriteBytes(m_temp / ".vxtmp1_other.wav", "other");
  vxtest::WriteBytes(m_temp / ".vxtmp1x_out.wav", "not ours");
  WorkingCopy running = WorkingCopy::Create(m_temp.path(), ".vxtmp", "_out.wav");
  ASSERT_FALSE(running.Empty());
  EXPECT_NE(vxtest::ReadBytes(killed), std::string(1000, 'x'));
  EXPECT_FALSE(fs::exists(m_temp / ".vxtmp7_out.wav"));
  EXPECT_EQ(vxtest::ReadBytes(m_temp / ".vxtmp1_other.wav"), "other");
  EXPECT_EQ(vxtest::ReadBytes(m_temp / ".vxtmp1x_out.wav"), "not ours");

  // A copy a running save holds stays, even when the save removed and wrote it again under its
  // name (as the word-length change does).
  fs::remove(running.Path());
  vxtest::WriteBytes(running.Path(), "being written");
  WorkingCopy next = WorkingCopy::Create(m_temp.path(), ".vxtmp", "_out.wav");
  ASSERT_FALSE(next.Empty());
  EXPECT_NE(next.Path(), running.Path());
  EXPECT_EQ(vxtest::ReadBytes(running.Path()), "being written");

  // Once released, a copy is no longer listed: a later sweep takes what is left of it.
  const std::string finished = running.Path();
  running = WorkingCopy();
  WorkingCopy after = WorkingCopy::Create(m_temp.path(), ".vxtmp", "_out.wav");
  EXPECT_NE(vxtest::ReadBytes(finished), "being written");
}

TEST_F(WorkingCopiesTest, AJournalEntryThatOutlivedItsCopyNeverTakesTheNextSaveOfThatName) {
  // The save was killed after its rename: the entry is left, the copy is gone.
  const std::string left = KilledSave(m_temp / "out.wav");
  fs::rename(left, m_temp / "out.wav");
  // A save of this instance now writes a copy under the same name ...
  WorkingCopy running = WorkingCopy::Create(m_temp.path(), ".vxtmp", "_out.wav");
  ASSERT_EQ(running.Path(), left);
  vxtest::WriteBytes(running.Path(), "being written");
  // ... while a second instance starts and sweeps the journal.
  platform::RemoveAbandonedWorkingCopies();
  EXPECT_EQ(vxtest::ReadBytes(running.Path()), "being written");
  const std::string journal = vxtest::ReadBytes(platform::WorkingCopyJournal());
  EXPECT_EQ(journal.find(left), journal.rfind(left)) << "the dead entry is dropped, the live one kept:\n" << journal;

  // Once the save ends, nothing is listed any more: the missing copy counted as removed.
  running = WorkingCopy();
  platform::RemoveAbandonedWorkingCopies();
  EXPECT_FALSE(fs::exists(platform::WorkingCopyJournal()));
}

}  // namespace
