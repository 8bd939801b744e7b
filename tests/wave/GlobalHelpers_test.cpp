/*
 * Checks the small helpers for splitting and joining paths, parsing number lists, axis texts,
 * temporary and side file names, running programs, and error and menu texts. Text functions are
 * mostly checked through literal inputs and expected outputs. Tests that change the global
 * settings or the temp folder run on a fixture that puts both back, and they see the messages the
 * helpers raise through m_boxes. The file name helpers look at real files and some create them, so
 * within one test the order of calls decides which number comes next.
 */
#include "wave/GlobalHelpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Globals.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "support/OtherUser.h"
#include "wave/PeakFile.h"
#include "wave/WaveFileUtils.h"

namespace {

namespace fs = std::filesystem;

// The globals and the temp folder string outlive a test, so a changed UseLocalTempDir or
// DispAmpFormat would alter the outcome of tests run later in the same process. Copies are taken
// before each test and written back after it.
class GlobalHelpersTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    m_savedTemp = GetTempFolderString();
    m_saved = GetGlobals();
  }
  // Undoes SetUp in reverse order, so the saved state goes back while the base fixture is still in
  // place.
  void TearDown() override {
    SetTempFolderString(m_savedTemp);
    GetGlobals() = m_saved;
    VxTest::TearDown();
  }
  std::string m_savedTemp;
  // Held by value: GetGlobals() hands out the live object, so a reference here would change along
  // with it and restore nothing.
  CVxGlobals m_saved;
};

// Each row gives the results of seven helpers for one path. Where the separator is missing or
// leads the name, the helpers differ: for "/file.wav" GetFileNamePart keeps the slash and
// GetFileNameIfPath drops it; for a bare "file" GetFileNameIfPath is empty while GetDirectoryPart
// returns the name itself. A non-empty GetDirectoryPart is therefore no proof that the path names
// a folder.
TEST(PathHelpers, SplitIntoNameTitleExtensionAndFolderAndJoinBack) {
  struct Case {
    const char* path;
    const char* name;
    const char* nameIfPath;
    const char* title;
    const char* ext;
    const char* noExt;
    const char* dir;
    const char* last;
  } cases[] = {
      {"/a/file.wav", "file.wav", "file.wav", "file", "wav", "/a/file", "/a", "file.wav"},
      {"/file.wav", "/file.wav", "file.wav", "/file", "wav", "/file", "", "file.wav"},
      {"file", "file", "", "file", "", "file", "file", "file"},
      {"/a/b/", "", "", "", "", "/a/b/", "/a", "b"},
      // A dot in a folder name is not an extension.
      {"/a.b/file", "file", "file", "file", "", "/a.b/file", "/a.b", "file"},
      {"/x/take.2.wav", "take.2.wav", "take.2.wav", "take.2", "wav", "/x/take.2", "/x", "take.2.wav"},
      // A name that is only a dot and letters has no extension.
      {"/x/.wav", ".wav", ".wav", ".wav", "", "/x/.wav", "/x", ".wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetFileNamePart(c.path), c.name);
    EXPECT_EQ(GetFileNameIfPath(c.path), c.nameIfPath);
    EXPECT_EQ(GetFileTitlePart(c.path), c.title);
    EXPECT_EQ(GetFileExtension(c.path), c.ext);
    EXPECT_EQ(RemoveFileExtension(c.path), c.noExt);
    EXPECT_EQ(GetDirectoryPart(c.path), c.dir);
    EXPECT_EQ(GetLastPathComponent(c.path), c.last);
  }
  EXPECT_EQ(StripTrailingBackslash(""), "");
  // One call removes one separator, so "/a//" keeps the first of its two.
  EXPECT_EQ(StripTrailingBackslash("/a//"), "/a/");
  // The run of three shrinks to one as well; replacing each pair once would leave "//" there.
  EXPECT_EQ(CollapseDoubleBackslashes("//a///b/c"), "/a/b/c");
  EXPECT_EQ(JoinPath("/t", "x.wav"), "/t/x.wav");
  EXPECT_EQ(JoinPath("/t/", "x.wav"), "/t/x.wav");
  // An empty folder adds no separator, because "/x.wav" would point at the root instead of the
  // current folder.
  EXPECT_EQ(JoinPath("", "x.wav"), "x.wav");
  EXPECT_EQ(RemoveAllOccurrences("1234-ABCD-5678", "-"), "1234ABCD5678");
  // A plain search and erase would leave "aa" here. The expected "b" pins how the helper treats a
  // partial match, so a rewrite with find and erase changes the result.
  EXPECT_EQ(RemoveAllOccurrences("aaab", "ab"), "b");
  // An empty pattern matches at each position, so it has to leave the text alone rather than loop.
  EXPECT_EQ(RemoveAllOccurrences("abc", ""), "abc");
  // Angle brackets become parentheses, the quote a space, the colon and the dot an underscore, and
  // both slashes and the question mark a hyphen. Since the dot goes too, a name must be cleaned
  // before its extension is added.
  std::string name = "a<b>c:d\"e/f?g\\h.i";
  SanitizeFileName(name);
  EXPECT_EQ(name, "a(b)c_d e-f-g-h_i");
  // The \x7f stands apart as a character because a hex escape takes as many hex digits as follow:
  // written in one literal, the "d" after it would become part of the escape.
  name = std::string("a\tb\nc") + '\x7f' + "d\x01";
  SanitizeFileName(name);
  EXPECT_EQ(name, "a_b_c_d_");
  // The track number is padded to two digits, and a placeholder that occurs twice is filled in
  // both places.
  EXPECT_EQ(FillTrackNameTemplate("<Track> - <Artist> - <Title> (<Album>) <Track>", 7, "T", "A", "B"),
            "07 - A - T (B) 07");
}

// The return value counts the fields in the text, not the values stored, so a caller finds a list
// that was too long by comparing it with the capacity: "10,20," with room for one stores 10 and
// returns 2. Empty and non-numeric fields still take a place and read as 0, which keeps later
// fields at their index. A number too large for 32 bits is held at INT32_MAX.
TEST(ListParsing, StoresFieldsUpToCapacityAndCountsThemAll) {
  struct Case {
    const char* text;
    int capacity;
    int count;  // fields in the text: more than the capacity for a longer list
    std::vector<int32_t> expected;
  } cases[] = {
      {"3,4,5,", 8, 3, {3, 4, 5}},
      {"3,4,5", 8, 3, {3, 4, 5}},  // a hand-edited list without the final comma keeps its last value
      {"10,20,", 1, 2, {10}},
      {",x, 7,", 8, 3, {0, 0, 7}},
      {"", 8, 0, {}},
      {"99999999999,-5,", 8, 2, {INT32_MAX, -5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t values[8] = {};
    EXPECT_EQ(ParseIntList(c.text, values, c.capacity), c.count);
    // Compares the stored values alone; count may be larger than expected.size() when the capacity
    // cut the list.
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(values[i], c.expected[i]);
  }
}

// Every double field of a preset: a decimal number as the presets write it ("%g", C locale) reads
// exactly as before; anything else reads as NaN, so that the reader's own fallback takes it.
TEST(ListParsing, DoubleFieldsThatAreNotNumbersReadAsNaN) {
  struct Case {
    const char* field;
    double expected;  // NaN: not a number
  } cases[] = {
      {"0.5", 0.5},        {"-2.25", -2.25},   {" 3 ", 3.0},        {"+4", 4.0},       {"1e-05", 1e-5},
      {"1.99526", 1.99526}, {"0.501187", 0.501187}, {"6.3e+02", 630.0}, {".5", 0.5},    {"5.", 5.0},
      {"-0", -0.0},        {"\t7\r", 7.0},
      {"nan", NAN},        {"NaN", NAN},       {"-nan", NAN},       {"inf", NAN},      {"-inf", NAN},
      {"infinity", NAN},   {"0x10", NAN},      {"", NAN},           {"  ", NAN},       {"1.5dB", NAN},
      {"+-1", NAN},       {"--1", NAN},        {"1e999", NAN},    {"abc", NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "field '" << c.field << "'");
    // The field in the middle of a list, so that an empty one is a field too.
    const std::string text = std::string("1,") + c.field + ",2,";
    // Starts at 0, not NaN, so a bad field that was skipped without a write would fail the check
    // below.
    double values[3] = {};
    ASSERT_EQ(ParseDoubleList(text, values, 3), 3);
    // The neighbours prove that a bad field uses up its own text and no more: neither the value
    // before nor the one after it shifts.
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[2], 2.0);
    // NaN compares unequal to itself, so it needs isnan instead of EXPECT_EQ. The equality in the
    // other branch treats -0.0 and 0.0 as the same.
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(values[1])) << values[1];
    else
      EXPECT_EQ(values[1], c.expected);
  }
  // Valid numbers read as strtod reads them in the C locale, to the last bit.
  for (const char* field : {"0.1", "1.99526", "123456.789", "-3.0517578125e-05", "1e5"}) {
    // A single field without a final comma, so the end of the text closes the field here.
    double value = 0;
    ASSERT_EQ(ParseDoubleList(field, &value, 1), 1);
    EXPECT_EQ(value, std::strtod(field, nullptr)) << field;
  }
  double d[4] = {};
  EXPECT_EQ(ParseDoubleList("1,2,3,4,5,6,", d, 4), 6);  // a longer list says so
  EXPECT_EQ(d[3], 4.0);
}

// The number fills six characters, and a "k" comes after them. Decimals shrink as the value grows:
// 50 shows one, 100 to 1000 none; above 1000 the value is divided by 1000, so 1000.5 gives 1.00k,
// 22050 gives 22.1k and 192000 gives 192k. Exactly 1000 still belongs to the plain range.
TEST(AxisLabels, FrequencyTextsByRange) {
  EXPECT_EQ(FormatFrequency(50), "  50.0");
  EXPECT_EQ(FormatFrequency(100), "   100");
  EXPECT_EQ(FormatFrequency(1000), "  1000");
  EXPECT_EQ(FormatFrequency(1000.5), "  1.00k");
  EXPECT_EQ(FormatFrequency(22050), "  22.1k");
  EXPECT_EQ(FormatFrequency(192000), "   192k");
}

// DispAmpFormat picks the text: 0 shows sample values, 1 decibels, 2 percent. The value 7 stands
// for an unknown mode, where the label falls back to "dB" but the amplitude text is empty.
TEST_F(GlobalHelpersTest, AmplitudeTextsInEveryMode) {
  GetGlobals().DispAmpFormat = 0;
  EXPECT_EQ(GetAmplitudeUnitLabel(), "samples");
  EXPECT_EQ(FormatAmplitude(999), "999 ");
  EXPECT_EQ(FormatAmplitude(1000), "  1.0k ");
  EXPECT_EQ(FormatAmplitude(10000), "10k ");
  EXPECT_EQ(FormatAmplitude(1000000), "1M ");
  // The full scale is the reference for the two relative modes: 4194304 / 8388607 is about 0.5,
  // which is 20 * log10(0.5) = -6.0 dB or 50%. Zero has no logarithm and shows as "Inf".
  g_FullScaleMax = 8388607;
  GetGlobals().DispAmpFormat = 1;
  EXPECT_EQ(GetAmplitudeUnitLabel(), "dB");
  EXPECT_EQ(FormatAmplitude(8388607), "  0.0 ");
  EXPECT_EQ(FormatAmplitude(0), "Inf ");
  EXPECT_EQ(FormatAmplitude(4194304), " -6.0 ");
  GetGlobals().DispAmpFormat = 2;
  // The label is empty because the percent sign is already part of the amplitude text.
  EXPECT_EQ(GetAmplitudeUnitLabel(), "");
  EXPECT_EQ(FormatAmplitude(4194304), "50% ");
  GetGlobals().DispAmpFormat = 7;
  EXPECT_EQ(GetAmplitudeUnitLabel(), "dB");
  EXPECT_EQ(FormatAmplitude(5), "");
}

// Names are claimed by creating the file. The second call moves on to vxtmp2 because the first
// left vxtmp1 on disk, and the third reaches vxtmp3 because GetTempWaveName("") created its file
// too.
TEST_F(GlobalHelpersTest, TempNamesAreCreatedExclusivelyInTheTempFolder) {
  GetGlobals().UseLocalTempDir = false;
  SetTempFolderString(m_temp.path().string());
  std::string first = MakeTempWaveName();
  EXPECT_EQ(first, (m_temp / "vxtmp1.wav").string());
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_EQ(GetTempWaveName(""), (m_temp / "vxtmp2.wav").string());
  // The folder may be stored with or without a final slash; the resulting path has a single
  // separator either way.
  SetTempFolderString(m_temp.path().string() + "/");
  EXPECT_EQ(MakeTempWaveName(), (m_temp / "vxtmp3.wav").string());
  std::string name = "x.wav";
  // MakeTempPath rewrites the bare name in place, with the temp folder in front and no number
  // added.
  MakeTempPath(name);
  EXPECT_EQ(name, (m_temp / "x.wav").string());
  EXPECT_EQ(m_boxes.Count(), 0u);
}

// A fresh account has no cache folder: the working folder is made, private to the user.
TEST_F(GlobalHelpersTest, AMissingTempFolderIsMadeOrNamedInTheMessage) {
  GetGlobals().UseLocalTempDir = false;
  // Three levels are missing, so making just the last one would fail.
  const auto folder = m_temp / "cache" / "vexor" / "Wavefiles";
  SetTempFolderString(folder.string() + "/");
  EXPECT_EQ(MakeTempWaveName(), (folder / "vxtmp1.wav").string());
  // The mask drops the set-id and sticky bits, leaving the nine access bits to be exactly 0700.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(m_boxes.Count(), 0u);

  // A file where the folder should be: no folder can be made there, and the message says which.
  vxtest::WriteBytes(m_temp / "plain", "");
  // The parent is a regular file, so the system answers "Not a directory", the reason expected at
  // the end of the message.
  const std::string blocked = (m_temp / "plain" / "Wavefiles").string();
  SetTempFolderString(blocked);
  EXPECT_EQ(MakeTempWaveName(), "");
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.LastText().find("Cannot create the folder for temporary files \"" + blocked + "\""),
            std::string::npos);
  EXPECT_TRUE(m_boxes.LastText().ends_with("\nReason: Not a directory")) << m_boxes.LastText();
  EXPECT_EQ(m_boxes.LastText().find("9999"), std::string::npos);
}

TEST_F(GlobalHelpersTest, EmptyTempFolderGivesRelativeNames) {
  GetGlobals().UseLocalTempDir = false;
  SetTempFolderString("");
  auto cwd = std::filesystem::current_path();
  // The name is relative, so its file is created in the current folder. Moving into the test's own
  // folder makes vxtmp1 free and keeps the file out of the start folder; the old folder is set
  // again at the end because it belongs to the whole process.
  std::filesystem::current_path(m_temp.path());
  EXPECT_EQ(MakeTempWaveName(), "vxtmp1.wav");
  std::string name = "x.wav";
  MakeTempPath(name);
  EXPECT_EQ(name, "x.wav");
  std::filesystem::current_path(cwd);
}

// With UseLocalTempDir set, a source path decides the folder and its name is kept after the
// number: "vxt1_Song.wav". Without a source there is nothing to sit beside, so the temp folder and
// the "vxtmp" names apply again.
TEST_F(GlobalHelpersTest, LocalTempNamesGoBesideTheSource) {
  GetGlobals().UseLocalTempDir = true;
  SetTempFolderString((m_temp / "tmp").string());
  std::filesystem::create_directories(m_temp / "tmp");
  std::string source = (m_temp / "Song.wav").string();
  EXPECT_EQ(GetTempWaveName(source), (m_temp / "vxt1_Song.wav").string());
  EXPECT_EQ(GetTempWaveName(""), (m_temp / "tmp" / "vxtmp1.wav").string());
}

// Evidence on a CD or a write-protected share: its peak file, session and working files go to the
// cache, keyed by the file's path, and nothing is made beside it.
TEST_F(GlobalHelpersTest, SideFilesOfAFolderTheUserCannotWriteGoToTheCache) {
  const fs::path evidence = m_temp / "evidence";
  fs::create_directories(evidence / "other");
  vxtest::WriteBytes(evidence / "call.wav", "RIFF");
  vxtest::WriteBytes(evidence / "other" / "call.wav", "RIFF");
  // Where the user may write, side files stay beside the file.
  EXPECT_EQ(GetPeakFileNameFor((m_temp / "take.wav").string()), (m_temp / "take.pkf").string());
  EXPECT_EQ(wavefiles::GetSessionFileName((m_temp / "take.wav").string()), (m_temp / "take.ses").string());
  // Root ignores permission bits, so removing them would prove nothing in that case.
  if (!vxtest::RunningAsRoot()) {
    fs::permissions(evidence / "other", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(evidence, fs::perms::owner_read | fs::perms::owner_exec);
  }
  GetGlobals().UseLocalTempDir = true;
  // The checks run inside the callback and report through its return value: 0 for success, 1 if no
  // cache folder could be made, 2 to 8 for a failed check. A later failure overwrites an earlier
  // one, so the number names the last check that failed.
  const int answer = vxtest::RunAsUserWithoutWriteAccess([&] {
    // A writable array, since mkdtemp replaces the six X characters in place.
    char cacheTemplate[] = "/tmp/vxside-XXXXXX";
    if (!::mkdtemp(cacheTemplate)) return 1;
    const std::string cache = cacheTemplate;
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    SetTempFolderString(cache + "/work");
    const std::string sideFolder = cache + "/vexor/sidefiles/";
    const std::string wave = (evidence / "call.wav").string();
    const std::string peaks = GetPeakFileNameFor(wave);
    const std::string session = wavefiles::GetSessionFileName(wave);
    int failed = 0;
    // rfind with position 0 tests for a prefix. The name after "call_" is left open here, as it
    // depends on the path.
    if (peaks.rfind(sideFolder + "call_", 0) != 0 || peaks.substr(peaks.size() - 4) != ".pkf") failed = 2;
    // Session and peak file share the whole name except the four characters of the extension.
    if (session.substr(0, session.size() - 4) != peaks.substr(0, peaks.size() - 4)) failed = 3;
    // Two recordings with the same name in different folders must not share a peak file; the next
    // check asks for the same answer when the same path is asked again.
    if (GetPeakFileNameFor((evidence / "other" / "call.wav").string()) == peaks) failed = 4;
    if (GetPeakFileNameFor(wave) != peaks) failed = 5;
    if (!fs::is_directory(sideFolder)) failed = 6;
    vxtest::WriteBytes(peaks, "peaks");  // the side folder is writable
    if (vxtest::ReadBytes(peaks) != "peaks") failed = 7;
    // Working files of a filter run go to the working folder instead of beside the source.
    if (GetTempWaveName(wave).rfind(cache + "/work/vxtmp", 0) != 0) failed = 8;
    std::error_code ec;
    // The error code overload does not throw on a file system error, so failed cleanup cannot
    // replace the result.
    fs::remove_all(cache, ec);
    return failed;
  });
  if (!vxtest::RunningAsRoot()) {
    // Entries of a folder without write permission cannot be deleted, so the rights come back
    // before the test folder is cleared.
    fs::permissions(evidence, fs::perms::owner_all);
    fs::permissions(evidence / "other", fs::perms::owner_all);
  }
  EXPECT_EQ(answer, 0);
  // The two entries are call.wav and the folder "other".
  EXPECT_EQ(std::distance(fs::directory_iterator(evidence), {}), 2) << "nothing was made beside the evidence";
}

TEST_F(GlobalHelpersTest, TempNamesFailWhenEveryNumberIsTaken) {
  GetGlobals().UseLocalTempDir = false;
  SetTempFolderString(m_temp.path().string());
  // Takes all numbers from 1 to 9999, the whole range the helper tries.
  for (int n = 1; n <= 9999; ++n) vxtest::WriteBytes(m_temp / ("vxtmp" + std::to_string(n) + ".wav"), "");
  EXPECT_EQ(MakeTempWaveName(), "");
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.LastText().find("Cannot generate a new temporary file name"), std::string::npos);
  EXPECT_TRUE(m_boxes.LastText().ends_with("\nFolder: " + m_temp.path().string() + "\nReason: File exists"))
      << m_boxes.LastText();
  // Leaves a single free number, which the search must reach past all the taken ones.
  std::filesystem::remove(m_temp / "vxtmp9950.wav");
  EXPECT_EQ(MakeTempWaveName(), (m_temp / "vxtmp9950.wav").string());
  EXPECT_EQ(m_boxes.Count(), 2u);  // a number above 9900 still warns
}

TEST_F(GlobalHelpersTest, UniqueNamesNumberTheTitle) {
  const std::string dir = m_temp.path().string();
  EXPECT_EQ(MakeUniqueFileName(dir + "/take.wav", 1), dir + "/take1.wav");
  EXPECT_EQ(MakeUniqueFileName(dir + "/take9.wav", 1), dir + "/take10.wav");
  EXPECT_EQ(MakeUniqueFileName(dir + "/take5.wav", 0), dir + "/take6.wav");
  // The result fits reading the last three digits: "017" is 17, plus one is 18, and it goes after
  // the remaining "2". The leading zero is lost.
  EXPECT_EQ(MakeUniqueFileName(dir + "/2017.wav", 1), dir + "/218.wav");
  vxtest::WriteBytes(m_temp / "take1.wav", "");
  vxtest::WriteBytes(m_temp / "take2.wav", "");
  EXPECT_EQ(MakeUniqueFileName(dir + "/take.wav", 1), dir + "/take3.wav");
  EXPECT_EQ(GetSessionTempName(dir + "/song.wav"), dir + "/song_sesTmp1.wav");
  vxtest::WriteBytes(m_temp / "song_sesTmp1.wav", "");
  // A title that already ends in the session suffix has its number raised instead of getting a
  // second suffix.
  EXPECT_EQ(GetSessionTempName(dir + "/song_sesTmp1.wav"), dir + "/song_sesTmp2.wav");
  // When every number is taken the answer is no name, never an existing file to overwrite.
  for (int n = 1; n <= 10000; ++n) vxtest::WriteBytes(m_temp / ("full" + std::to_string(n) + ".wav"), "");
  EXPECT_EQ(MakeUniqueFileName(dir + "/full.wav", 1), "");
}

TEST_F(GlobalHelpersTest, ExternalProgramsReportStartFailuresAndExitCodes) {
  EXPECT_EQ(RunExternalProgram("true", {}, true), 0);
  // The program's own exit code comes back. A program that cannot be started also gives 1, so the
  // message box is what tells the two apart.
  EXPECT_EQ(RunExternalProgram("false", {}, true), 1);
  // Arguments reach the program as they are, never through a shell.
  std::string marker = (m_temp / "a b; touch x").string();
  EXPECT_EQ(RunExternalProgram("touch", {marker}, true), 0);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_EQ(RunExternalProgram("/nonexistent/converter", {"x"}, true), 1);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.LastText(), "ERROR: Could not start the external program /nonexistent/converter");
}

int AspiStatus7() { return 7; }
int AspiStatus130() { return 130; }

// Code -4 is built at the time of the call from the status that the installed query returns, while
// the other codes here have fixed texts. Status 130 has a description, which follows the sentence
// directly; 7 has none. The missing or trailing spaces are part of the expected texts.
TEST(RipperErrors, TextsAndAspiStatus) {
  EXPECT_EQ(GetRipperErrorText(0), "No error occurred");
  EXPECT_EQ(GetRipperErrorText(-14), "Invalid version or size specified in LPGETCDHAND parameter to GetCDHandle ");
  EXPECT_EQ(GetRipperErrorText(-99), "Unknown error");
  SetAspiStatusQuery(&AspiStatus7);
  EXPECT_EQ(GetRipperErrorText(-4), "Error code 7 was returned by the ASPI manager.");
  SetAspiStatusQuery(&AspiStatus130);
  EXPECT_EQ(GetRipperErrorText(-4),
            "Error code 130 was returned by the ASPI manager.SS_NO_DEVICE  No target present at the SCSI address "
            "indicated");
  // The query is kept between calls and this test has no fixture to reset it.
  SetAspiStatusQuery(nullptr);
}

// Slots count from 0 in the call and in the profile key, but from 1 in the text: slot 3 is stored
// as VSTName3 and shown as "Add VST 4...".
TEST_F(GlobalHelpersTest, VstMenuNamesCountSlotsFromOne) {
  EXPECT_EQ(GetVstMenuName(2), "Add VST 3...");
  EXPECT_EQ(GetVstMenuName(5), "Add VST 6...");
  // A slot emptied by hand, or cleared after its plug-in failed to load.
  for (const char* cleared : {"", "Add VST..."}) {
    platform::WriteProfileString("VSTHost", "VSTName3", cleared);
    EXPECT_EQ(GetVstMenuName(3), "Add VST 4...") << '"' << cleared << '"';
  }
  platform::WriteProfileString("VSTHost", "VSTName3", "Reverb");
  EXPECT_EQ(GetVstMenuName(3), "Reverb");
}

}  // namespace
