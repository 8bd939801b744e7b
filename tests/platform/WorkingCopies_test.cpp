#include "platform/WorkingCopies.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::WorkingCopy;

class WorkingCopiesTest : public vxtest::VxTest {
 protected:
  // A child runs `make` (which returns the path of what it made) and then waits, holding it, until
  // it is killed. Returns the child and the path.
  template <class Make>
  std::pair<pid_t, std::string> Holder(Make make) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      const std::string path = make() + "\n";
      if (::write(ready[1], path.data(), path.size()) < 0) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    std::string path;
    char c;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') path += c;
    ::close(ready[0]);
    return {child, path};
  }
  static void Kill(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  // A child makes a working copy for `target`, writes into it and is killed (SIGKILL) while it
  // holds it, as a save killed half way. Returns the copy's path.
  std::string KilledSave(const fs::path& target) {
    auto [child, path] = Holder([&] {
      static WorkingCopy copy;
      copy = WorkingCopy::Create(target.parent_path(), ".vxtmp", "_" + target.filename().string());
      vxtest::WriteBytes(copy.Path(), std::string(1000, 'x'));
      return copy.Path();
    });
    Kill(child);
    return path;
  }
  // A listed working file "vxtmp<n>.wav" with its peak file, as an edit makes them.
  std::string WorkingFile() {
    const auto made = platform::CreateListedWorkingFile(m_temp.path(), "vxtmp", ".wav", 1, 9999);
    if (!made) return {};
    vxtest::WriteBytes(*made, "samples");
    vxtest::WriteBytes(fs::path(*made).replace_extension(".pkf"), "peaks");
    return made->string();
  }
  static bool WithPeaks(const std::string& path) {
    return fs::exists(path) && fs::exists(fs::path(path).replace_extension(".pkf"));
  }
  static bool NeitherLeft(const std::string& path) {
    return !fs::exists(path) && !fs::exists(fs::path(path).replace_extension(".pkf"));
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

// A file whose name is as long as the file system allows (255 bytes, two-byte characters in it):
// its copy's name fits, keeps its marks at both ends and splits no character, and the next save of
// the same file finds the copy a killed save left.
TEST_F(WorkingCopiesTest, ACopyForTheLongestNameFitsTheFolderAndIsSweptLikeAnyOther) {
  std::string name;
  for (int i = 0; i < 83; ++i) name += "\xc3\xa9t";
  name += "ab.wav";
  ASSERT_EQ(name.size(), 255u);
  const fs::path target = m_temp / name;
  vxtest::WriteBytes(target, "the user's file");
  const std::string killed = KilledSave(target);
  ASSERT_FALSE(killed.empty()) << "no copy could be made";
  const std::string copyName = fs::path(killed).filename().string();
  EXPECT_LE(copyName.size(), 255u);
  EXPECT_TRUE(copyName.starts_with(".vxtmp1_\xc3\xa9t")) << copyName;
  EXPECT_TRUE(copyName.ends_with("tab.wav")) << copyName;
  // Every two-byte character whole: a lead byte is followed by its continuation byte.
  const auto byte = [&](size_t i) { return i < copyName.size() ? static_cast<unsigned char>(copyName[i]) : 0u; };
  for (size_t i = 0; i < copyName.size(); ++i) {
    const bool lead = (byte(i) & 0xE0) == 0xC0, continuation = (byte(i) & 0xC0) == 0x80;
    EXPECT_FALSE(lead && (byte(i + 1) & 0xC0) != 0x80) << "a character cut after byte " << i;
    EXPECT_FALSE(continuation && (i == 0 || (byte(i - 1) & 0xE0) != 0xC0)) << "a character cut before byte " << i;
  }

  WorkingCopy next = WorkingCopy::Create(m_temp.path(), ".vxtmp", "_" + name);
  ASSERT_FALSE(next.Empty());
  EXPECT_NE(vxtest::ReadBytes(killed), std::string(1000, 'x')) << "the abandoned copy went";
  EXPECT_EQ(vxtest::ReadBytes(target), "the user's file");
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

// Working files of edits: the next start removes those of a killed instance with their peak files,
// never those of an instance still running on the same profile, and the journal keeps no entry for
// what its own process has removed since.
TEST_F(WorkingCopiesTest, AKilledInstancesWorkingFilesGoAtTheNextStartAndARunningInstancesStay) {
  auto [killed, killedFile] = Holder([&] { return WorkingFile(); });
  auto [running, runningFile] = Holder([&] { return WorkingFile(); });
  Kill(killed);
  const std::string own = WorkingFile();
  ASSERT_TRUE(WithPeaks(killedFile) && WithPeaks(runningFile) && WithPeaks(own));
  // A user's file that only looks like a working file is never listed, so never touched.
  vxtest::WriteBytes(m_temp / "vxtmp77.wav", "the user's");

  platform::RemoveAbandonedWorkingCopies();
  EXPECT_TRUE(NeitherLeft(killedFile));
  EXPECT_TRUE(WithPeaks(runningFile)) << "the second instance still works on it";
  EXPECT_TRUE(WithPeaks(own));
  EXPECT_EQ(vxtest::ReadBytes(m_temp / "vxtmp77.wav"), "the user's");

  Kill(running);
  platform::RemoveAbandonedWorkingCopies();
  EXPECT_TRUE(NeitherLeft(runningFile));
  EXPECT_TRUE(WithPeaks(own));

  // The program removes its working files itself: their entries go with the next listing.
  fs::remove(own);
  const std::string next = WorkingFile();
  const std::string journal = vxtest::ReadBytes(platform::WorkingCopyJournal());
  EXPECT_EQ(journal.find(own + "\n"), std::string::npos) << journal;
  EXPECT_NE(journal.find(next), std::string::npos) << journal;
}

// A FastEdit session names its working files: they outlive the killed instance for as long as the
// session file names them, and go once it no longer does or is gone.
TEST_F(WorkingCopiesTest, WorkingFilesHandedToASessionStayWhileTheSessionNamesThem) {
  const fs::path session = m_temp / "my take.ses";  // a space in the path, as user folders have
  auto [child, files] = Holder([&] {
    const std::string first = WorkingFile(), second = WorkingFile();
    vxtest::WriteBytes(session, first + "\n" + second + "\n");
    platform::HandWorkingFilesToSession(session, {first, second});
    return first + "|" + second;
  });
  Kill(child);
  const std::string first = files.substr(0, files.find('|')), second = files.substr(files.find('|') + 1);
  std::vector<std::pair<std::string, std::string>> asked;
  const platform::SessionNamesFile names = [&](const std::string& ses, const std::string& file) {
    asked.emplace_back(ses, file);
    return vxtest::ReadBytes(ses).find(file + "\n") != std::string::npos;
  };

  platform::RemoveAbandonedWorkingCopies(names);
  EXPECT_TRUE(WithPeaks(first) && WithPeaks(second));
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front().first, session.string());

  vxtest::WriteBytes(session, first + "\n");  // the edit of the second file was undone
  platform::RemoveAbandonedWorkingCopies(names);
  EXPECT_TRUE(WithPeaks(first));
  EXPECT_TRUE(NeitherLeft(second));

  fs::remove(session);
  platform::RemoveAbandonedWorkingCopies(names);
  EXPECT_TRUE(NeitherLeft(first));
  EXPECT_FALSE(fs::exists(platform::WorkingCopyJournal())) << "nothing is listed any more";
}

// At exit the files a session handed over go once it no longer names them, without waiting for the
// next start; what it still names, and what this process has not handed over, stay.
TEST_F(WorkingCopiesTest, AtExitTheFilesASessionNoLongerNamesGo) {
  const fs::path session = m_temp / "street.ses", gone = m_temp / "gone.ses";
  const std::string named = WorkingFile(), dropped = WorkingFile(), orphan = WorkingFile(), own = WorkingFile();
  vxtest::WriteBytes(session, named + "\n" + dropped + "\n");
  vxtest::WriteBytes(gone, orphan + "\n");
  platform::HandWorkingFilesToSession(session, {named, dropped});
  platform::HandWorkingFilesToSession(gone, {orphan});
  const platform::SessionNamesFile names = [](const std::string& ses, const std::string& file) {
    return vxtest::ReadBytes(ses).find(file + "\n") != std::string::npos;
  };
  // The edit of `dropped` was undone and replaced; the other session was discarded.
  vxtest::WriteBytes(session, named + "\n");
  fs::remove(gone);

  EXPECT_EQ(platform::RemoveWorkingFilesNoSessionNames(names), 4u);
  EXPECT_TRUE(WithPeaks(named));
  EXPECT_TRUE(NeitherLeft(dropped));
  EXPECT_TRUE(NeitherLeft(orphan));
  EXPECT_TRUE(WithPeaks(own)) << "still this process's";
  const std::string journal = vxtest::ReadBytes(platform::WorkingCopyJournal());
  EXPECT_NE(journal.find(named), std::string::npos) << journal;
  EXPECT_EQ(journal.find(dropped), std::string::npos) << journal;
  EXPECT_EQ(journal.find(orphan), std::string::npos) << journal;
}

// Delete All Temp Files: this process's own files, a killed instance's and those no one lists go with
// their peak files; a running instance's and those a session still names stay.
TEST_F(WorkingCopiesTest, DeletingTempFilesKeepsOnlyWhatAnotherInstanceOrASessionNeeds) {
  auto [killed, killedFile] = Holder([&] { return WorkingFile(); });
  auto [running, runningFile] = Holder([&] { return WorkingFile(); });
  Kill(killed);
  const fs::path session = m_temp / "take.ses";
  const std::string own = WorkingFile(), named = WorkingFile(), unnamed = WorkingFile();
  vxtest::WriteBytes(session, named + "\n");
  platform::HandWorkingFilesToSession(session, {named, unnamed});
  vxtest::WriteBytes(m_temp / "vxtmp77.wav", "no one lists it");
  const platform::SessionNamesFile names = [](const std::string& ses, const std::string& file) {
    return vxtest::ReadBytes(ses).find(file + "\n") != std::string::npos;
  };
  std::vector<std::string> files = {(m_temp / "vxtmp77.wav").string()};
  for (const std::string& f : {killedFile, runningFile, own, named, unnamed}) {
    files.push_back(f);
    files.push_back(fs::path(f).replace_extension(".pkf").string());
  }

  const platform::WorkingFilesSwept swept = platform::RemoveWorkingFilesNoOneElseNeeds(files, names);
  EXPECT_TRUE(WithPeaks(runningFile)) << "the second instance still works on it";
  EXPECT_TRUE(WithPeaks(named)) << "the session names it";
  for (const std::string& f : {killedFile, own, unnamed}) EXPECT_TRUE(NeitherLeft(f)) << f;
  EXPECT_FALSE(fs::exists(m_temp / "vxtmp77.wav"));
  EXPECT_EQ(swept.removed, 7u);
  EXPECT_EQ(swept.kept, 4u);
  const std::string journal = vxtest::ReadBytes(platform::WorkingCopyJournal());
  for (const std::string& f : {killedFile, own, unnamed}) EXPECT_EQ(journal.find(f), std::string::npos) << f;

  // Asked again, nothing more goes; once the second instance is gone, its files do too.
  EXPECT_EQ(platform::RemoveWorkingFilesNoOneElseNeeds(files, names).removed, 0u);
  Kill(running);
  EXPECT_EQ(platform::RemoveWorkingFilesNoOneElseNeeds(files, names).removed, 2u);
  EXPECT_TRUE(NeitherLeft(runningFile));
  EXPECT_TRUE(WithPeaks(named));
}

// Recordings: a killed instance's take (a working file or one the user named) is never swept; the
// next start takes it over and returns it, once. A take its process kept, discarded or opened is
// swept like any working file; a take of an instance still running is left to it.
TEST_F(WorkingCopiesTest, AKilledInstancesRecordingIsHandedToTheNextStartAndNeverSwept) {
  auto [recorder, take] = Holder([&] {
    const std::string file = WorkingFile();
    platform::MarkRecording(file, true);
    return file;
  });
  auto [namer, named] = Holder([&] {
    const fs::path file = m_temp / "interview.wav";
    vxtest::WriteBytes(file, "samples");
    platform::MarkRecording(file, true);
    return file.string();
  });
  auto [keeper, kept] = Holder([&] {
    const std::string file = WorkingFile();
    platform::MarkRecording(file, true);
    platform::MarkRecording(file, false);
    return file;
  });
  auto [running, live] = Holder([&] {
    const std::string file = WorkingFile();
    platform::MarkRecording(file, true);
    return file;
  });
  for (pid_t child : {recorder, namer, keeper}) Kill(child);

  std::vector<fs::path> handed = platform::RemoveAbandonedWorkingCopies().recordings;
  std::sort(handed.begin(), handed.end());
  std::vector<fs::path> expected{take, named};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(handed, expected);
  EXPECT_TRUE(fs::exists(take));
  EXPECT_EQ(vxtest::ReadBytes(named), "samples");
  EXPECT_TRUE(NeitherLeft(kept)) << "a take its process was done with";
  EXPECT_TRUE(WithPeaks(live)) << "the running instance's take";
  // Delete All Temp Files leaves a take, its own or another instance's.
  EXPECT_EQ(platform::RemoveWorkingFilesNoOneElseNeeds({take, live}).kept, 2u);
  EXPECT_TRUE(fs::exists(take) && fs::exists(live));
  // This process now holds them: another start while it runs leaves them.
  EXPECT_TRUE(platform::RemoveAbandonedWorkingCopies().recordings.empty());
  EXPECT_TRUE(fs::exists(take));
  // Opened as documents, they are this process's working files, no longer recordings.
  platform::MarkRecording(take, false);
  platform::MarkRecording(named, false);
  Kill(running);
  EXPECT_EQ(platform::RemoveAbandonedWorkingCopies().recordings, std::vector<fs::path>{fs::path(live)});
}

// At a normal exit this process's own working files go with their peak files; what a session
// names, a take still recording and a running instance's files stay.
TEST_F(WorkingCopiesTest, ANormalExitRemovesTheProcesssOwnWorkingFilesOnly) {
  auto [other, othersFile] = Holder([&] { return WorkingFile(); });
  const std::string forgotten = WorkingFile(), inSession = WorkingFile(), take = WorkingFile();
  const fs::path session = m_temp / "take.ses";
  vxtest::WriteBytes(session, inSession + "\n");
  platform::HandWorkingFilesToSession(session, {inSession});
  platform::MarkRecording(take, true);

  EXPECT_EQ(platform::RemoveOwnWorkingFilesAtExit(), 2u) << "the forgotten file and its peaks";
  EXPECT_TRUE(NeitherLeft(forgotten));
  EXPECT_TRUE(WithPeaks(inSession));
  EXPECT_TRUE(WithPeaks(take));
  EXPECT_TRUE(WithPeaks(othersFile));
  Kill(other);
}

// A working file the program removed without its peak file: its entry goes when the next working
// file is made, and the peaks with it (no sweep at exit or at the next start would find them, and
// a new file of the same name would find them beside it).
TEST_F(WorkingCopiesTest, APeakFileLeftBesideARemovedWorkingFileGoesWithItsEntry) {
  const std::string removed = WorkingFile(), kept = WorkingFile();
  fs::remove(removed);
  const auto next = platform::CreateListedWorkingFile(m_temp.path(), "vxtmp", ".wav", 1, 9999);
  ASSERT_TRUE(next);
  EXPECT_FALSE(fs::exists(fs::path(removed).replace_extension(".pkf")));
  EXPECT_FALSE(fs::exists(fs::path(*next).replace_extension(".pkf")));
  EXPECT_TRUE(WithPeaks(kept));
  EXPECT_EQ(platform::RemoveOwnWorkingFilesAtExit(), 3u) << "the kept file with its peaks, the new file";
  EXPECT_TRUE(NeitherLeft(removed) && NeitherLeft(kept) && NeitherLeft(next->string()));
}

// A killed instance's peak files that no journal entry leads to any more: one written again after
// the program removed its wave and the entry went, one beside a session's working file that is
// gone. The next start removes them; a running instance's, and peak files whose wave is there or
// that are no working file's, stay.
TEST_F(WorkingCopiesTest, TheNextStartRemovesPeakFilesWhoseWorkingFileIsGone) {
  const fs::path session = m_temp / "take.ses";
  auto [killed, files] = Holder([&] {
    const std::string rewritten = WorkingFile(), edited = WorkingFile();
    fs::remove(rewritten);
    // The next listing drops the entry of the removed file, and its peaks.
    platform::CreateListedWorkingFile(m_temp.path(), "Untitled", ".wav", 1, 99);
    vxtest::WriteBytes(fs::path(rewritten).replace_extension(".pkf"), "peaks written again");
    vxtest::WriteBytes(session, edited + "\n");
    platform::HandWorkingFilesToSession(session, {edited});
    fs::remove(edited);
    return rewritten + "|" + edited;
  });
  auto [running, runningFile] = Holder([&] {
    const std::string file = platform::CreateListedWorkingFile(m_temp.path(), "vxtmp", ".wav", 50, 99)->string();
    vxtest::WriteBytes(fs::path(file).replace_extension(".pkf"), "peaks");
    fs::remove(file);  // about to be written again
    return file;
  });
  Kill(killed);
  const std::string rewritten = files.substr(0, files.find('|')), edited = files.substr(files.find('|') + 1);
  vxtest::WriteBytes(m_temp / "vxtmp77.wav", "a wave no one lists");
  vxtest::WriteBytes(m_temp / "vxtmp77.pkf", "its peaks");
  vxtest::WriteBytes(m_temp / "song.pkf", "the user's");

  platform::RemoveAbandonedWorkingCopies();
  EXPECT_EQ(platform::RemovePeakFilesOfMissingWorkingFiles(m_temp.path(), "vxtmp", ".wav"), 1u);
  EXPECT_TRUE(NeitherLeft(rewritten));
  EXPECT_TRUE(NeitherLeft(edited));
  EXPECT_TRUE(fs::exists(fs::path(runningFile).replace_extension(".pkf"))) << "a running instance's";
  EXPECT_TRUE(fs::exists(m_temp / "vxtmp77.pkf"));
  EXPECT_TRUE(fs::exists(m_temp / "song.pkf"));

  Kill(running);
  EXPECT_EQ(platform::RemovePeakFilesOfMissingWorkingFiles(m_temp.path(), "vxtmp", ".wav"), 1u);
  EXPECT_TRUE(NeitherLeft(runningFile));
}

}  // namespace
