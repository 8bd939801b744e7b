// Side-file names, file types, time and free-space texts, wave error messages, and copying,
// moving and renaming wave files with their peak files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "DocumentTestUtil.h"
#include "document/WaveUtils.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "wave/CutListInterface.h"

namespace fs = std::filesystem;

namespace {

// Only the last extension of the file name is replaced, so "take.2.WAV" keeps its "take.2". A name
// that merely starts with a dot counts as having no extension, and the new one is appended.
TEST(WaveUtilsSideFiles, PeakAndSessionNamesReplaceTheFileNamesExtensionOnly) {
  struct Case {
    const char* wave;
    const char* peak;
    const char* session;
  } cases[] = {
      {"/data/song.wav", "/data/song.pkf", "/data/song.ses"},
      // A dot in a folder name is not an extension: files without one never share side files.
      {"/data/a.b/file", "/data/a.b/file.pkf", "/data/a.b/file.ses"},
      {"/data/.wav", "/data/.wav.pkf", "/data/.wav.ses"},
      {"take.2.WAV", "take.2.pkf", "take.2.ses"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wave);
    EXPECT_EQ(CWaveUtils::GetPeakFileName(c.wave), c.peak);
    EXPECT_EQ(CWaveUtils::GetSessionFileName(c.wave), c.session);
  }
}

TEST(WaveUtilsSideFiles, FileTypesByExtension) {
  // Type 0 stands for an extension that is unknown or absent. Letter case is ignored, and a dot in
  // a folder name, as in "/x.wav/noext", must not be taken for an extension.
  struct Case {
    const char* path;
    int type;
  } cases[] = {{"a.wav", 1}, {"a.Wav_SesTmp", 1}, {"a.MP3", 2}, {"a.wma", 3}, {"a.aif", 4},       {"a.aiff", 4},
               {"a.ogg", 5}, {"a.flac", 6},       {"a.txt", 0}, {"noext", 0}, {"/x.wav/noext", 0}};
  for (const auto& c : cases) EXPECT_EQ(CWaveUtils::GetFileType(c.path), c.type) << c.path;
}

TEST(WaveUtilsTexts, PositionsAndSecondsAsTimes) {
  const WAVEFORMATEX f = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16);
  // Positions are byte offsets, so a second of 16-bit stereo is 176400. The case of 59.25 seconds
  // becomes position 10451700, and all the chosen times are exact in binary, so the cast to an
  // integer loses nothing.
  const int64_t perSecond = 44100 * 4;
  struct Case {
    double seconds;
    bool noFraction;
    const char* text;
  } cases[] = {
      {3723.5, false, "01:02:03.5000"},
      {59.25, false, "00:59.2500"},
      {59.25, true, "00:59"},
      // Hours count on past a day.
      {25 * 3600.0, false, "25:00:00.0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CWaveUtils::FormatPositionTime(static_cast<int64_t>(c.seconds * perSecond), f, c.noFraction), c.text);
    // FormatSeconds has no switch for leaving out the fraction, so it is compared only where the
    // fraction is shown.
    if (!c.noFraction) {
      EXPECT_EQ(CWaveUtils::FormatSeconds(c.seconds), c.text);
    }
  }
  // Negative input gives a row of dashes instead of a time, in both functions. Position -4 is just
  // one frame before the start.
  EXPECT_EQ(CWaveUtils::FormatPositionTime(-4, f, false), "--:--:--");
  EXPECT_EQ(CWaveUtils::FormatSeconds(-1), "--:--:--");
  EXPECT_EQ(CWaveUtils::FormatSeconds(0.0123), "  12.3ms");
}

// The path names a file that does not exist yet, as when the room for a new file is checked, so
// the answer has to come from the file system that would hold it.
TEST(WaveUtilsTexts, FreeSpaceOfThePathsFileSystem) {
  vxtest::TempDir dir;
  // free starts at -1 and total at 0, values that the checks below reject, so both outputs are
  // known to have been filled in.
  int64_t total = 0, free = -1;
  const std::string text = CWaveUtils::GetDiskFreeText((dir.path() / "not yet.wav").string(), &total, &free);
  EXPECT_GT(total, 0);
  EXPECT_GE(free, 0);
  EXPECT_LE(free, total);
  // Gigabytes are kilobytes / 1,024,000, right-aligned in seven characters before the unit.
  const double kb = static_cast<double>(free / 1024);
  char expected[64];
  if (kb >= 1024000)
    std::snprintf(expected, sizeof expected, "%7.2fGB", kb / 1024000);
  else if (kb >= 1024)
    std::snprintf(expected, sizeof expected, "%7.2fMB", kb / 1024);
  else
    std::snprintf(expected, sizeof expected, "%5.2fKB", kb);
  EXPECT_EQ(text, expected);
}

class WaveUtilsFilesTest : public vxtest::VxTest {
 protected:
  std::string Path(const std::string& name) { return (m_temp / name).string(); }
  // The peak file is just a line of text naming the wave it was made for. That is enough here,
  // since the tests only ask whose peak file ends up under which name.
  std::string MakeWave(const std::string& name, int frames, bool withPeaks = true) {
    const std::string path = Path(name);
    doctest::WriteWav(path, 1, 16, doctest::Ramp(frames, 1));
    if (withPeaks) vxtest::WriteBytes(CWaveUtils::GetPeakFileName(path), "peaks of " + name);
    return path;
  }
};

// Checks that each error text is completed with the file's name and a reason found by looking at
// the file itself. The same code can therefore end differently for different files, as code 104
// does for the empty file and the one without a RIFF header.
TEST_F(WaveUtilsFilesTest, WaveErrorMessagesNameTheFileAndTheSystemsReason) {
  const std::string wave = MakeWave("real.wav", 100, false), missing = Path("missing.wav");
  const std::string empty = Path("empty.wav"), noise = Path("noise.wav"), unreadable = Path("locked.wav");
  vxtest::WriteBytes(empty, "");
  vxtest::WriteBytes(noise, std::string("\x13\x77 random bytes, no RIFF header at all"));
  vxtest::WriteBytes(unreadable, "RIFF");
  // Taking away all permissions blocks reading only. The temp folder can still be cleared, because
  // deleting a file depends on the rights of its folder.
  fs::permissions(unreadable, fs::perms::none);
  // Builds the expected ending: a blank line, the file, and a reason line that is left out
  // altogether when there is no reason.
  auto note = [](const std::string& path, const std::string& reason) {
    return "\n\nFile: " + path + (reason.empty() ? "" : "\nReason: " + reason);
  };
  struct Case {
    std::string path;
    int code;
    std::string text;
  } cases[] = {
      {missing, 103, platform::LoadString(IDS_WAVE_ERR_CANNOT_OPEN) + note(missing, "No such file or directory")},
      {empty, 104, platform::LoadString(IDS_WAVE_ERR_FORMAT) + note(empty, "The file is empty.")},
      {noise, 104, platform::LoadString(IDS_WAVE_ERR_FORMAT) + note(noise, "It is not a wave file.")},
      {noise, 113, platform::LoadString(IDS_WAVE_CANNOT_READ) + note(noise, "It is not a wave file.")},
      // Texts that name the file already get only the reason.
      {"/x/a.wav", 1,
       platform::LoadFormatString1(IDS_WAVE_ERR_WRITE_FILE, "/x/a.wav") + "\nReason: No such file or directory"},
      // Nothing wrong to be seen: the name alone.
      {wave, 117, platform::LoadString(IDS_WAVE_ERR_OPEN_FILE) + note(wave, "")},
      {wave, 116, platform::LoadString(IDS_WAVE_ERR_OPEN_FILE) + note(wave, "")},
      // Not about a file: as it stands.
      {wave, 102, platform::LoadString(IDS_WAVE_ERR_MEMORY)},
      {"", 113, platform::LoadString(IDS_WAVE_CANNOT_READ)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.code));
    // The code comes back unchanged, so a caller can show the message and pass the error on in one
    // statement.
    EXPECT_EQ(CWaveUtils::ShowWaveError(c.path, c.code), c.code);
    EXPECT_EQ(m_boxes.LastText(), c.text);
    EXPECT_EQ(m_boxes.Shown().back().flags & platform::MB_ICONMASK, platform::MB_ICONERROR);
  }
  // Permissions bind everyone but root.
  if (::geteuid() != 0) {
    CWaveUtils::ShowWaveError(unreadable, 103);
    EXPECT_EQ(m_boxes.LastText(),
              platform::LoadString(IDS_WAVE_ERR_CANNOT_OPEN) + note(unreadable, "Permission denied"));
  }
  const size_t shown = m_boxes.Count();
  // Code 0 means no error: it is returned like any other code, but no box may appear.
  EXPECT_EQ(CWaveUtils::ShowWaveError("/x/a.wav", 0), 0);
  EXPECT_EQ(m_boxes.Count(), shown);
  // The wave buffer reaches these through the services installed at start-up.
  InstallWaveUtilsServices();
  // The services are empty until installed, so each is tested before use. An empty path leaves
  // only the plain message, without a file or reason line.
  ASSERT_TRUE(WaveUtilsShowWaveError());
  EXPECT_EQ(WaveUtilsShowWaveError()("", 103), 103);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_WAVE_ERR_CANNOT_OPEN));
  ASSERT_TRUE(WaveUtilsInsertFile());
}

// The name comes from a save dialog that asked before replacing a file: the copy asks nothing more.
TEST_F(WaveUtilsFilesTest, CopyWaveAndPeakFileReplacesTheChosenNameWithoutAskingAgain) {
  // The two waves differ in length, so their bytes cannot be equal unless the copy really replaced
  // the destination.
  const std::string a = MakeWave("a.wav", 100), b = MakeWave("b.wav", 50);
  CWaveUtils utils;
  EXPECT_EQ(utils.CopyWaveAndPeakFile(a, b), 1);
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
  EXPECT_TRUE(vxtest::ReadBytes(b) == vxtest::ReadBytes(a));
  EXPECT_EQ(vxtest::ReadBytes(CWaveUtils::GetPeakFileName(b)), "peaks of a.wav");

  // Copying a file onto itself is refused with a message and 0, because writing the destination
  // would destroy the source.
  EXPECT_EQ(utils.CopyWaveAndPeakFile(a, a), 0);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_EDIT_SAME_NAME));
}

TEST_F(WaveUtilsFilesTest, ANameInOtherCaseIsAnotherFileAndAnotherSpellingTheSameOne) {
  const std::string a = MakeWave("take.wav", 100);
  const std::string content = vxtest::ReadBytes(a);
  CWaveUtils utils;
  // "Take.wav" is a file of its own on Linux: the copy and the move are made.
  EXPECT_EQ(utils.CopyWaveAndPeakFile(a, Path("Take.wav")), 1);
  EXPECT_TRUE(vxtest::ReadBytes(Path("Take.wav")) == content);
  // MoveWaveFile takes the destination by reference and may write another name into it, so it
  // needs a variable and not a temporary.
  std::string moved = Path("TAKE.WAV");
  EXPECT_EQ(utils.MoveWaveFile(Path("Take.wav"), moved, false), 1);
  EXPECT_FALSE(fs::exists(Path("Take.wav")));
  EXPECT_TRUE(vxtest::ReadBytes(Path("TAKE.WAV")) == content);
  EXPECT_TRUE(vxtest::ReadBytes(a) == content);
  // The file itself under another spelling is refused, not copied onto itself.
  const size_t shown = m_boxes.Count();
  // The added "." makes the path text different while the file stays the same, so comparing the
  // strings would not be enough to notice it.
  EXPECT_EQ(utils.CopyWaveAndPeakFile(a, (m_temp.path() / "." / "take.wav").string()), 0);
  ASSERT_EQ(m_boxes.Count(), shown + 1);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_EDIT_SAME_NAME));
  EXPECT_TRUE(vxtest::ReadBytes(a) == content);
}

// The wave holds 20000 frames of 2 bytes, 40000 bytes of samples, so the limit of 10000 stops the
// copy partway. The destination and its peak file must still be the old pair, which means the new
// content may not be written straight over them.
TEST_F(WaveUtilsFilesTest, AFailedCopyLeavesTheOldDestination) {
  const std::string a = MakeWave("a.wav", 20000), b = MakeWave("b.wav", 50);
  const std::string oldB = vxtest::ReadBytes(b);
  CWaveUtils utils;
  {
    doctest::FileSizeLimit limit(10000);
    EXPECT_EQ(utils.CopyWaveAndPeakFile(a, b), 0);
    EXPECT_EQ(utils.CopyWaveFile(a, b), 0);
  }
  EXPECT_TRUE(vxtest::ReadBytes(b) == oldB);
  EXPECT_EQ(m_boxes.Shown().back().caption, "File Error");
  // The file it was to make, the system's cause and the room the copy needed.
  // (The library's copy reports a short write as an input/output error, not as the size limit.)
  EXPECT_THAT(m_boxes.LastText(), testing::MatchesRegex("File: " + b + "\nReason: [A-Za-z/ ]+\nSpace needed: " +
                                                        std::to_string(fs::file_size(a)) + " bytes"));
  EXPECT_EQ(vxtest::ReadBytes(CWaveUtils::GetPeakFileName(b)), "peaks of b.wav");
  // No partly written work file, recognised by ".vxtmp" in its name, may stay behind in the folder
  // after the failures.
  for (const auto& entry : fs::directory_iterator(m_temp.path()))
    EXPECT_EQ(entry.path().filename().string().find(".vxtmp"), std::string::npos) << entry.path();
}

TEST_F(WaveUtilsFilesTest, MoveWaveFileWithItsPeakFile) {
  const std::string a = MakeWave("a.wav", 100);
  const std::string content = vxtest::ReadBytes(a);
  // A run's result is a private working file; where it lands, it is a file the user keeps.
  ASSERT_EQ(::chmod(a.c_str(), 0600), 0);
  // The permissions of a new file depend on the process's umask, so it is fixed for the move and
  // put back right after it. With 022, the usual 0666 becomes 0644.
  const mode_t oldMask = ::umask(022);
  std::string target = Path("moved.wav");
  CWaveUtils utils;
  EXPECT_EQ(utils.MoveWaveFile(a, target, true), 1);
  ::umask(oldMask);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permissions. Had the move kept the mode of
  // the source, this would be 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(CWaveUtils::GetPeakFileName(a)));
  EXPECT_TRUE(vxtest::ReadBytes(target) == content);
  EXPECT_EQ(vxtest::ReadBytes(CWaveUtils::GetPeakFileName(target)), "peaks of a.wav");
  std::string same = target;
  // Moving a file to its own name counts as done and returns 1, unlike a copy onto itself.
  EXPECT_EQ(utils.MoveWaveFile(target, same, true), 1);
}

// Answering No to the replace question leads to a file dialog for another name. First that dialog
// is cancelled, then it gets a name, and in both runs the existing destination must stay as it
// was.
TEST_F(WaveUtilsFilesTest, MoveOntoAnExistingNameAnsweredNoThenCancelledLeavesBothFiles) {
  const std::string a = MakeWave("a.wav", 100), b = MakeWave("b.wav", 50);
  const std::string oldA = vxtest::ReadBytes(a), oldB = vxtest::ReadBytes(b);
  // Stands in for the file dialog. No answer is queued before the first move, so that dialog
  // counts as cancelled.
  vxtest::FileDialogRecorder dialogs;
  std::string destination = b;
  CWaveUtils utils;
  m_boxes.Answer({platform::IDNO});
  EXPECT_EQ(utils.MoveWaveFile(a, destination, true), 0);
  EXPECT_TRUE(vxtest::ReadBytes(a) == oldA);
  EXPECT_TRUE(vxtest::ReadBytes(b) == oldB);
  // After a cancel the caller's name must be unchanged, since no file was moved to any other.
  EXPECT_EQ(destination, b);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadFormatString1(IDS_EDIT_REPLACE_OR_RENAME, b));
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].initialName, b);
  EXPECT_EQ(dialogs.Shown()[0].defaultExtension, "wav");
  EXPECT_EQ(dialogs.Shown()[0].filter, "Wave File (*.wav)|*.wav|All files (*.*)|*.*||");

  // No, then a new name: the file moves there and the caller learns the name.
  const std::string renamed = Path("renamed.wav");
  // Both answers have to be queued before the call, because the move asks its questions while it
  // runs.
  dialogs.Answer(renamed);
  m_boxes.Answer({platform::IDNO});
  EXPECT_EQ(utils.MoveWaveFile(a, destination, true), 1);
  EXPECT_EQ(destination, renamed);
  EXPECT_TRUE(vxtest::ReadBytes(renamed) == oldA);
  EXPECT_TRUE(vxtest::ReadBytes(b) == oldB);
}

// RenameFile returns 0 for success, the opposite of the copy and move functions. Its last argument
// decides whether a failure is also shown in a box; the return value reports it either way.
TEST_F(WaveUtilsFilesTest, RenameFileReportsWhatTheSystemSays) {
  const std::string a = MakeWave("a.wav", 10, false);
  CWaveUtils utils;
  EXPECT_EQ(utils.RenameFile(a, Path("b.wav"), true), 0);
  EXPECT_TRUE(fs::exists(Path("b.wav")));
  EXPECT_NE(utils.RenameFile(Path("missing.wav"), Path("c.wav"), true), 0);
  EXPECT_EQ(m_boxes.LastText(),
            "ERROR: Could not rename the file " + Path("missing.wav") + " to the file " + Path("c.wav") + ".");
  const size_t shown = m_boxes.Count();
  EXPECT_NE(utils.RenameFile(Path("missing.wav"), Path("c.wav"), false), 0);
  EXPECT_EQ(m_boxes.Count(), shown);
}

// The missing folder makes the destination impossible to create. Copy and move both return 0 but
// use different captions, and a failed move must leave its source in place, as it is then the only
// copy.
TEST_F(WaveUtilsFilesTest, ATargetThatCannotBeMadeIsReported) {
  const std::string a = MakeWave("a.wav", 100);
  const std::string b = Path("no such folder/b.wav");
  CWaveUtils utils;
  EXPECT_EQ(utils.CopyWaveFile(a, b), 0);
  EXPECT_EQ(m_boxes.Shown().back().caption, "File Error");
  std::string destination = b;
  EXPECT_EQ(utils.MoveWaveFile(a, destination, false), 0);
  EXPECT_EQ(m_boxes.Shown().back().caption, "File Move Error");
  EXPECT_TRUE(fs::exists(a));
}

}  // namespace
