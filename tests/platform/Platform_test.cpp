/*
 * Runs the platform layer against the real file system, real child processes and state shared by
 * the whole process. The fixture supplies a temporary folder, m_temp, and m_boxes, which answers
 * message boxes and records them. Tests that install a handler or change the umask, the locale or
 * the working folder put the old one back at the end, so that later tests in the same process
 * don't inherit it.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <fstream>

#include "platform/Delimited.h"
#include "platform/FileModes.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "platform/Tick.h"
#include "platform/Window.h"
#include "resources/StringTable.h"
#include "support/DelimitedReader.h"
#include "support/Fixtures.h"

using namespace platform;

namespace {

class PlatformTest : public vxtest::VxTest {};

TEST_F(PlatformTest, MessageBoxAnswersFromQueueThenDefaultButton) {
  // One queued answer serves one box. The second, identical box finds the queue empty and gets its
  // default button: the first one, Yes, unless MB_DEFBUTTON2 moves the default to the second.
  m_boxes.Answer({IDNO});
  EXPECT_EQ(MessageBox("Save?", "Vexor", MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(MessageBox("Save?", "Vexor", MB_YESNOCANCEL), IDYES);
  EXPECT_EQ(MessageBox("x", "", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(AfxMessageBox("y", MB_OKCANCEL | MB_ICONWARNING), IDOK);
  auto shown = m_boxes.Shown();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].caption, "Vexor");
  EXPECT_EQ(shown[2].caption, kAppTitle);
  EXPECT_EQ(shown[3].flags, MB_OKCANCEL | MB_ICONWARNING);
}

TEST_F(PlatformTest, InstalledHandlerReplacesResponder) {
  // While this handler is installed the fixture's responder is bypassed, which is why m_boxes has
  // recorded nothing at the end.
  auto old = SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return IDRETRY; });
  EXPECT_EQ(MessageBox("a"), IDRETRY);
  SetMessageBoxHandler(old);
  EXPECT_TRUE(m_boxes.Shown().empty());
}

// The loop over the ids compares neighbours with a strict less-than. In an ascending table that is
// enough to rule out duplicates anywhere, but it also means a new string must be inserted in id
// order.
TEST_F(PlatformTest, StringTableAndPercentOneReplacement) {
  EXPECT_EQ(LoadString(IDS_READY), "Ready");
  // An unknown id gives an empty text, not an error.
  EXPECT_EQ(LoadString(999999), "");
  // Texts stand as the program has them: line breaks, doubled blanks and typos included.
  EXPECT_EQ(LoadString(258),
            "ERROR: The wave file was recorded at a resolution that is not supported by Vexor. Vexor  "
            "supports files that have16 bit resolution.");
  EXPECT_EQ(LoadFormatString1(32814, "/x.wav"),
            "ERROR: An error occurred writing to the file /x.wav\nThe disk may be full or the file permissions may be "
            "incorrect.");
  // Each occurrence of %1 is replaced, not just the first. In the next check "%)" is no
  // placeholder and stays as it is.
  EXPECT_EQ(FormatString1("Cannot open %1. %1!", "/a b.wav"), "Cannot open /a b.wav. /a b.wav!");
  EXPECT_EQ(FormatString2("%1 to %2 (100%)", "a", "b"), "a to b (100%)");
  // Every id occurs once.
  for (unsigned i = 1; i < resources::StringCount(); ++i)
    EXPECT_LT(resources::StringIdAt(i - 1), resources::StringIdAt(i))
        << "duplicate string id " << resources::StringIdAt(i);
}

TEST_F(PlatformTest, RunProcessPassesArgumentsWithoutAShell) {
  auto r = RunProcess({"/bin/sh", "-c", "exit 3"});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 3);
  // A file name full of shell syntax is one argument, never a command.
  auto t = RunProcess({"touch", "a; touch injected $(touch sub)"}, {.workingDir = m_temp.path().string()});
  // A shell would have run the text after the semicolon and inside $(...), leaving "injected" and
  // "sub" in the temporary folder. A single file bearing the whole text shows that it arrived as
  // one argument.
  EXPECT_EQ(t.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(m_temp / "injected"));
  EXPECT_FALSE(std::filesystem::exists(m_temp / "sub"));
  EXPECT_TRUE(std::filesystem::exists(m_temp / "a; touch injected $(touch sub)"));
  // The started flag tells a program that could not be run from one that ran and returned a
  // nonzero exit code.
  auto missing = RunProcess({"/no/such/program"});
  EXPECT_FALSE(missing.started);
}

TEST_F(PlatformTest, RunProcessWithoutWaitingAndPumping) {
  int pumps = 0;
  auto old = SetPumpHandler([&] { ++pumps; });
  // Without waiting, the call returns while the child still sleeps, so its pid must be passed to
  // WaitProcess to collect the exit code. The short sleep gives that wait time in which to call
  // the pump handler.
  auto r = RunProcess({"sleep", "0.1"}, {.wait = false});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(WaitProcess(r.pid, true), 0);
  EXPECT_GT(pumps, 0);
  SetPumpHandler(old);
}

TEST_F(PlatformTest, PumpIsNotReentrant) {
  // The handler pumps again while it is running. The inner call must return without entering the
  // handler, so depth goes from 0 to 1 and back; a nested entry would raise maxDepth to 2 and keep
  // recursing.
  int depth = 0, maxDepth = 0;
  auto old = SetPumpHandler([&] {
    maxDepth = std::max(maxDepth, ++depth);
    PumpMessages();
    --depth;
  });
  PumpMessages();
  EXPECT_EQ(maxDepth, 1);
  SetPumpHandler(old);
}

TEST_F(PlatformTest, NumberedFilesAreCreatedExclusively) {
  auto a = CreateNumberedFile(m_temp.path(), "vxtmp", ".wav");
  auto b = CreateNumberedFile(m_temp.path(), "vxtmp", ".wav");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->filename(), "vxtmp1.wav");
  EXPECT_EQ(b->filename(), "vxtmp2.wav");
  // The last two arguments bound the numbers tried. Both 1 and 2 are taken by now, so the result
  // is no value and the existing files are not reused.
  EXPECT_FALSE(CreateNumberedFile(m_temp.path(), "vxtmp", ".wav", 1, 2).has_value());
  EXPECT_FALSE(CreateNumberedFile(m_temp / "missing", "x", ".wav").has_value());
}

TEST_F(PlatformTest, PrivateWorkFolderIsOwnerOnly) {
  auto dir = PrivateWorkFolder();
  ASSERT_FALSE(dir.empty());
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving just the permissions to
  // compare.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PlatformTest, AtomicWriteReplacesOrLeavesOldFile) {
  auto file = m_temp / "f.txt";
  ASSERT_TRUE(WriteFileAtomically(file, "one"));
  ASSERT_TRUE(WriteFileAtomically(file, "two"));
  EXPECT_EQ(vxtest::ReadBytes(file), "two");
  // A missing target folder is a reported failure; the write does not create it.
  EXPECT_FALSE(WriteFileAtomically(m_temp / "nodir" / "f.txt", "x"));
  // Counts the folder's entries. Only f.txt may be there after two good writes and a failed one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_temp.path()), {}), 1);  // no temp left over
}

// Returns the permission bits including set-id and sticky, or 0 if the file cannot be read by
// stat. Since no test expects mode 0, a missing file fails the comparison.
unsigned ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the umask for one test and puts the old one back.
struct UmaskScope {
  // umask() sets the new mask and returns the previous one, so a single call does both. The
  // destructor restores it even when a failed ASSERT leaves the test early.
  explicit UmaskScope(mode_t mask) : old(::umask(mask)) {}
  ~UmaskScope() { ::umask(old); }
  mode_t old;
};

TEST_F(PlatformTest, UserFilesFollowTheUmaskAndPrivateFilesAreOwnerOnly) {
  // A fixed mask makes the expected modes independent of the user's setup: 0666 without 022 is
  // 0644 for files, and 0777 without 022 is 0755 for folders.
  UmaskScope mask(022);
  // The create functions return an open descriptor that the caller owns. This closes it and turns
  // a negative descriptor, meaning creation failed, into false.
  const auto close = [](int fd) { return fd >= 0 && ::close(fd) == 0; };
  ASSERT_TRUE(close(CreateUserFile(m_temp / "kept.wav", O_TRUNC)));
  EXPECT_EQ(ModeOf(m_temp / "kept.wav"), 0644u);
  ASSERT_TRUE(close(CreatePrivateFile(m_temp / "work.wav", O_TRUNC)));
  EXPECT_EQ(ModeOf(m_temp / "work.wav"), 0600u);
  // A private file that exists with a wider mode is made private again.
  ASSERT_TRUE(close(CreatePrivateFile(m_temp / "kept.wav", O_TRUNC)));
  EXPECT_EQ(ModeOf(m_temp / "kept.wav"), 0600u);

  ASSERT_TRUE(WriteFileAtomically(m_temp / "list.m3u", "a"));
  EXPECT_EQ(ModeOf(m_temp / "list.m3u"), 0644u);
  // 0640 is neither the umask default of 0644 nor the private 0600, so finding it after the next
  // write proves that the mode was taken from the replaced file.
  ASSERT_EQ(::chmod((m_temp / "list.m3u").c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomically(m_temp / "list.m3u", "b"));
  EXPECT_EQ(ModeOf(m_temp / "list.m3u"), 0640u) << "a replaced file keeps its mode";
  // Unlike the ordinary atomic write, the private one does not carry over the old file's mode.
  ASSERT_TRUE(WritePrivateFileAtomically(m_temp / "list.m3u", "c"));
  EXPECT_EQ(ModeOf(m_temp / "list.m3u"), 0600u);

  ASSERT_TRUE(CreateUserFolders(m_temp / "Documents" / "WaveFiles"));
  EXPECT_EQ(ModeOf(m_temp / "Documents" / "WaveFiles"), 0755u);
}

TEST_F(PlatformTest, TheSettingsFileAndItsFolderArePrivate) {
  UmaskScope mask(022);
  // Neither folder exists yet, so storing the value has to create them. With this umask an
  // ordinary folder would be 0755, which makes 0700 proof of a deliberate choice.
  const auto file = m_temp / "config" / "Vexor" / "settings.ini";
  SetProfileFile(file);
  ASSERT_TRUE(WriteProfileString("Main", "LastPath", "/evidence/case 12/call.wav"));
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(file.parent_path()), 0700u);
}

TEST_F(PlatformTest, PathHelpers) {
  // The drive letter is dropped and backslashes become slashes; a path that is already native
  // passes through unchanged.
  EXPECT_EQ(NativePath("C:\\Presets\\Declip\\Default.pst"), "/Presets/Declip/Default.pst");
  EXPECT_EQ(NativePath("/home/a/b.wav"), "/home/a/b.wav");
  // The extension may be given with or without its dot, and case is ignored, but it must match as
  // a whole: "wave" is not "wav".
  EXPECT_TRUE(ExtensionIs("a/B.WAV", "wav"));
  EXPECT_TRUE(ExtensionIs("a/b.wav", ".Wav"));
  EXPECT_FALSE(ExtensionIs("a/b.wave", "wav"));
  EXPECT_FALSE(ProgramFolder().empty());
}

TEST_F(PlatformTest, SamePathIsOneFileAsLinuxSeesIt) {
  const std::filesystem::path take = m_temp / "take.wav";
  // These files set up the cases below: two names that differ only in case, a name with a byte
  // that is not valid UTF-8, and a symbolic and a hard link to the first file. Each stream is a
  // temporary, so its file is written and closed at the end of the statement.
  std::ofstream(take) << "RIFF";
  std::ofstream(m_temp / "Take.wav") << "another file";
  std::ofstream(m_temp / "a\xff.wav") << "a name that is no text";
  std::filesystem::create_symlink(take, m_temp / "link.wav");
  std::filesystem::create_hard_link(take, m_temp / "hard.wav");
  std::filesystem::create_directories(m_temp / "sub");
  const std::string t = m_temp.path().string();
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {t + "/take.wav", t + "/take.wav", true},
      {t + "/take.wav", t + "/./sub/../take.wav", true},
      {t + "/take.wav", t + "/link.wav", true},
      {t + "/take.wav", t + "/hard.wav", true},
      {t + "/take.wav", t + "/Take.wav", false},      // case counts, both there
      {t + "/take.wav", t + "/TAKE.WAV", false},      // case counts, one not there
      {t + "/new.wav", t + "/sub/../new.wav", true},  // not made yet
      {t + "/new.wav", t + "/New.wav", false},
      {t + "/a\xff.wav", t + "/./a\xff.wav", true},
      {t + "/a\xff.wav", t + "/a\xfe.wav", false},
      {t + "/take.wav", t + "/other.wav", false},
      {"", "", false},
  };
  // Each pair is asked in both orders because the answer must not depend on which path comes
  // first, even when only one of them exists.
  for (const auto& c : cases) {
    EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " | " << c.b;
    EXPECT_EQ(SamePath(c.b, c.a), c.same) << c.b << " | " << c.a;
  }
  // A relative name is the file of the working folder.
  const auto cwd = std::filesystem::current_path();
  // The working folder belongs to the whole process, so relative names resolve here only until it
  // is set back below.
  std::filesystem::current_path(m_temp.path());
  EXPECT_TRUE(SamePath("./take.wav", t + "/take.wav"));
  EXPECT_TRUE(SamePath("take.wav", "link.wav"));
  EXPECT_FALSE(SamePath("take.wav", "Take.wav"));
  std::filesystem::current_path(cwd);
}

TEST_F(PlatformTest, NumbersUseTheCLocaleWhateverTheUserLocale) {
  // A null locale only asks for the current name. The result is copied into a string because a
  // later setlocale call may overwrite the returned buffer.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may not exist; the test holds either way
  // Under a German locale the C library would write "0,5" and accept a decimal comma. These
  // functions must do neither.
  EXPECT_EQ(FormatDouble(0.5), "0.5");
  EXPECT_EQ(FormatDouble(20000.0, 1), "20000.0");
  EXPECT_EQ(ParseDouble(" 10.25 "), 10.25);
  EXPECT_FALSE(ParseDouble("10,25").has_value());
  // Refused, although strtod would accept it as a number.
  EXPECT_FALSE(ParseDouble("nan").has_value());
  EXPECT_EQ(ParseInt("-12"), -12);
  // ParseInt wants the entire text to be a number, while LeadingInt skips blanks and stops at the
  // first character that is not part of one.
  EXPECT_FALSE(ParseInt("12x").has_value());
  EXPECT_EQ(LeadingInt("  -12x"), -12);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(PlatformTest, PercentDecodingKeepsWhatIsNotAnEscape) {
  // A percent sign without two hex digits after it is kept and scanning goes on behind it:
  // "%zz%41" keeps "%zz" and still decodes "%41" to "A". Either case of hex digit works, and
  // control characters such as a line feed are decoded too.
  const std::pair<const char*, std::string> cases[] = {
      {"/home/a%20b/c%25d.wav", "/home/a b/c%d.wav"}, {"%e2%82%AC", "\xE2\x82\xAC"}, {"100%", "100%"},
      {"%4", "%4"}, {"%zz%41", "%zzA"}, {"%0A", "\n"}, {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(PercentDecode(in), out) << in;
}

// Records with every shape a field can take read back, field for field, by python3's csv reader.
TEST_F(PlatformTest, DelimitedRecordsReadBackFieldForFieldByACsvReader) {
  const std::vector<std::vector<std::string>> records = {
      {"Sample Rate: 44100 Hz, 16 bits, 1 channel"},
      {"File Name: /cases/take \"2\", copy.wav", "", "12.50"},
      {"two\r\nlines", " padded ", "tab\there", "caf\xE9 (not UTF-8)", "\"", ""},
      {"", "", "0.0000"},
  };
  // These checks come before the python3 test because GTEST_SKIP leaves the function; they run on
  // machines without python3 too.
  EXPECT_EQ(DelimitedField("12.50", ','), "12.50");
  EXPECT_EQ(DelimitedField("a,b", '\t'), "a,b") << "only the separator in use is quoted";
  // A quoted field is wrapped in quotes and each quote inside it is doubled.
  EXPECT_EQ(DelimitedField("say \"hi\"", ','), "\"say \"\"hi\"\"\"");
  if (!vxtest::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  for (const char separator : {',', '\t'}) {
    std::string text;
    // Records are joined with the same CRLF that one of the fields contains. Without quoting, the
    // reader would split that field into two records.
    for (const auto& record : records) text += DelimitedRecord(record, separator) + "\r\n";
    const std::filesystem::path path = m_temp / "records.csv";
    vxtest::WriteBytes(path, text);
    const auto read = vxtest::ReadDelimitedWithPython(path, separator);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, records) << text;
  }
}

TEST_F(PlatformTest, LegacyTextBecomesUtf8) {
  EXPECT_EQ(ToUtf8FromLegacy("plain"), "plain");
  EXPECT_EQ(ToUtf8FromLegacy("\xC3\xA9"), "\xC3\xA9");                // already UTF-8
  // Neither 0x80 nor 0xE9 is valid UTF-8 here, so the text is taken as Windows-1252, where they
  // are the euro sign and e acute.
  EXPECT_EQ(ToUtf8FromLegacy("\x80 \xE9"), "\xE2\x82\xAC \xC3\xA9");  // euro sign, e acute
  EXPECT_FALSE(IsValidUtf8("\xE2\x82"));                              // truncated
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));                              // overlong
}

// A file name's bytes shown as text and taken back: each byte outside valid UTF-8 is "\xHH", and a
// shown text names the file whose bytes it stands for, unless its own spelling names one.
TEST_F(PlatformTest, NamesThatAreNotUtf8AreShownEscapedAndTakenBackAsTheirBytes) {
  const std::pair<std::string, std::string> shown[] = {
      {"a\xff.wav", "a\\xFF.wav"},
      {"\xC3\xA9t\xE9.wav", "\xC3\xA9t\\xE9.wav"},  // valid UTF-8 kept, the Latin-1 byte escaped
      {"\xE2\x82.wav", "\\xE2\\x82.wav"},          // a truncated sequence: each byte
      {"\xC0\x80", "\\xC0\\x80"},                  // overlong
      {"plain \\x41.wav", "plain \\x41.wav"},        // text that looks like an escape stays text
  };
  for (const auto& [bytes, text] : shown) {
    EXPECT_EQ(EscapeInvalidUtf8(bytes), text) << text;
    EXPECT_TRUE(IsValidUtf8(EscapeInvalidUtf8(bytes))) << text;
    // Only names that were really escaped have to convert back. Valid text is shown as it is, so
    // there is nothing to undo.
    if (IsValidUtf8(bytes)) continue;
    EXPECT_EQ(UnescapeInvalidUtf8(text), bytes) << text;
  }
  // Escapes below 0x80 stay text because a lone byte in that range is valid UTF-8 and is never
  // shown escaped. Lower-case hex digits are accepted for the others.
  EXPECT_EQ(UnescapeInvalidUtf8("\\x41\\x7F\\xff"), "\\x41\\x7F\xff");

  const std::filesystem::path folder = m_temp / "d\xe9";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "a\xff.wav") << "x";
  // This name really contains a backslash, an x and two letters F. It exists under that spelling,
  // so the text must win over the byte it could stand for.
  std::ofstream(m_temp / "b\\xFF.wav") << "a name of text";
  EXPECT_EQ(PathFromShownText((m_temp / "d\\xE9" / "a\\xFF.wav").string()), (folder / "a\xff.wav").string());
  EXPECT_EQ(PathFromShownText((m_temp / "d\\xE9" / "new\\xFE.wav").string()), (folder / "new\xfe.wav").string())
      << "a new name in a folder that exists";
  EXPECT_EQ(PathFromShownText((m_temp / "b\\xFF.wav").string()), (m_temp / "b\\xFF.wav").string())
      << "a file whose name is that very text";
  // The parent folder exists under neither reading, so nothing on disk supports the escape and the
  // text is returned unchanged.
  EXPECT_EQ(PathFromShownText((m_temp / "gone" / "c\\xFF.wav").string()), (m_temp / "gone" / "c\\xFF.wav").string());
}

TEST_F(PlatformTest, QueueWindowKeepsMessagesInOrder) {
  MessageQueueWindow w;
  w.Post(WM_USER + 33, 1, 2);
  // Sent and posted messages share one queue. The sent one must stay between the two posts and is
  // told apart only by its flag.
  w.Send(WM_USER + 35);
  w.Post(WM_USER + 33, 3, 4);
  EXPECT_EQ(w.Count(WM_USER + 33), 2u);
  // Take hands over the messages and empties the queue, whereas Count leaves them in place; that
  // is why the count drops to 0 afterwards.
  auto m = w.Take();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[2].wParam, 3u);
  EXPECT_TRUE(m[1].sent);
  EXPECT_EQ(w.Count(WM_USER + 33), 0u);
  uint64_t t0 = GetTickCount64();
  // Two calls can fall within the same millisecond, so equal ticks must pass; only a step
  // backwards fails.
  EXPECT_GE(GetTickCount64(), t0);
}

}  // namespace
