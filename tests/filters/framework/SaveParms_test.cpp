/*
 * Runs CSaveParms against real preset files below Root() and checks what it reads, lists, writes
 * and deletes. A preset is a .pst file whose numbers sit on one comma-separated Set line. The
 * tests lay down files, queue the answers for the name prompt and the message boxes before the
 * call that asks for them, then compare the result code, the list, the boxes and the file.
 * Reading, saving as and deleting return 0 for success and 1 for refusal or failure, while
 * WritePresetValues returns 1 for success and 0 for failure.
 */
#include "filters/framework/SaveParms.h"

#include <climits>

#include "FrameworkTestUtil.h"
#include "platform/PrivateProfile.h"
#include "platform/WinTypes.h"

namespace vxtest {
namespace {

class SaveParmsTest : public PresetTest {
 protected:
  // The one name serves as the folder below Root() and as the section inside the file, so File()
  // and WriteSet() spell "Notch" for both.
  void SetUp() override {
    PresetTest::SetUp();
    m_store.SetName("Notch");
  }
  // Takes no notice of m_strPrefix: a test that sets a prefix has to put it into the name itself,
  // as in "MF_Hum".
  std::filesystem::path File(const std::string& name) const { return Root() / "Notch" / (name + ".pst"); }
  // Lines end in CR LF here, while the tests that write their own bytes use a bare LF, so reading
  // is tried with both endings.
  void WriteSet(const std::string& name, const std::string& value) {
    std::filesystem::create_directories(Root() / "Notch");
    WriteBytes(File(name), "[Notch]\r\nSet=" + value + "\r\n");
  }
  CSaveParms m_store;
};

TEST_F(SaveParmsTest, DefaultsAndNaming) {
  CSaveParms fresh;
  EXPECT_EQ(fresh.m_strSection, "Default");
  EXPECT_EQ(fresh.m_strSubFolder, "Default");
  EXPECT_EQ(m_store.GetPresetFileName("Hum"), Root() / "Notch" / "Hum.pst");
  m_store.m_strPrefix = "MF_";
  EXPECT_EQ(m_store.GetPresetFileName("Hum"), Root() / "Notch" / "MF_Hum.pst");
}

TEST_F(SaveParmsTest, ListsPresetsByPrefixAndFilter) {
  for (const char* name : {"MF_Hum", "Other", "_@mf_Hidden", "Hum2"}) WriteSet(name, "1,2,3,4,5,6");
  CMemoryPresetList list;
  // With a prefix set, names lacking it are left out and the rest are shown without it, so
  // "MF_Hum" is listed as "Hum".
  m_store.m_strPrefix = "MF_";
  m_store.FillPresetList(&list);
  EXPECT_EQ(list.Items(), std::vector<std::string>({"Hum"}));

  // The second fill replaces the first: the "Hum" listed above is gone, and the full file names
  // appear in order.
  m_store.m_strPrefix.clear();
  m_store.FillPresetList(&list);
  EXPECT_EQ(list.Items(), std::vector<std::string>({"Hum2", "MF_Hum", "Other"}));

  m_store.m_strFilter = "_@mf";
  m_store.FillPresetList(&list);
  EXPECT_TRUE(list.Items().empty()) << "chain node presets stay hidden whatever the filter";

  // The filter matches inside a name as well as at its start, which keeps "MF_Hum" and drops
  // "Other".
  m_store.m_strFilter = "Hum";
  m_store.FillPresetList(&list);
  EXPECT_EQ(list.Items(), std::vector<std::string>({"Hum2", "MF_Hum"}));
}

// The refusal must come before the list is cleared, since an ordinary fill would have dropped
// "Kept".
TEST_F(SaveParmsTest, EmptySectionLeavesTheListAlone) {
  CMemoryPresetList list;
  list.AddString("Kept");
  m_store.m_strSection.clear();
  m_store.FillPresetList(&list);
  EXPECT_EQ(list.Items(), std::vector<std::string>({"Kept"}));
}

TEST_F(SaveParmsTest, ReadsValuesAsTheListSays) {
  // count goes in as the room in the array and comes back as the number of values read, so
  // thirteen numbers with room for 11 give 11. An empty field between commas reads as 0, but an
  // empty first field ends the list after one 0. Text after a number is ignored ("-7x" gives -7),
  // and numbers too large for an int stop at its limits.
  struct Case {
    const char* text;
    int count;
    int result;
    std::vector<int> values;
  } cases[] = {
      {"10,20,30,40", 11, 0, {10, 20, 30, 40}},
      {"1,2", 11, 0, {1, 2}},  // a short list is a real preset
      {"1,2,3,4,5,6,7,8,9,10,11,12,13", 11, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {",5,6", 11, 0, {0}},
      {" -7x, +3,,9", 11, 0, {-7, 3, 0, 9}},
      {"99999999999,-99999999999", 11, 0, {INT_MAX, INT_MIN}},
      {"1,2,3", 2, 0, {1, 2}},
      {"", 11, 1, {}},
      {"abc,def", 11, 1, {}},
  };
  for (const auto& c : cases) {
    WriteSet("P", c.text);
    int values[20] = {};
    int count = c.count;
    int result = m_store.ReadPresetValues("P", values, &count);
    EXPECT_EQ(result, c.result) << c.text;
    // After a refused read neither the values nor the current preset are checked.
    if (result != 0) continue;
    EXPECT_EQ(std::vector<int>(values, values + count), c.values) << c.text;
    EXPECT_EQ(m_store.GetCurrentPreset(), "P");
  }
}

TEST_F(SaveParmsTest, MissingFileSectionOrNameIsMissing) {
  int values[11];
  int count = 11;
  EXPECT_EQ(m_store.ReadPresetValues("Nothing", values, &count), 1);
  EXPECT_EQ(m_store.ReadPresetValues("", values, &count), 1);
  std::filesystem::create_directories(Root() / "Notch");
  // The file exists and holds a Set line, but under another section, so the preset still counts as
  // missing.
  WriteBytes(File("Other"), "[SomethingElse]\nSet=1,2,3,4\n");
  EXPECT_EQ(m_store.ReadPresetValues("Other", values, &count), 1);
}

// Nothing here makes the Notch folder beforehand, so the write itself has to.
TEST_F(SaveParmsTest, WritesValuesAndCreatesTheFolder) {
  const int values[4] = {1, -2, 3, 2147483647};
  EXPECT_EQ(m_store.WritePresetValues("New", values, 4), 1);
  EXPECT_EQ(platform::GetPrivateProfileString("Notch", "Set", "", File("New")), "1,-2,3,2147483647");
  EXPECT_EQ(m_store.WritePresetValues("", values, 4), 0);
}

TEST_F(SaveParmsTest, WriteFailureIsReported) {
  // A file where the folder should be: neither the write nor the folder creation can succeed.
  std::filesystem::remove_all(Root());
  WriteBytes(Root(), "not a folder");
  const int values[1] = {1};
  EXPECT_EQ(m_store.WritePresetValues("X", values, 1), 0);
  CMemoryPresetList list;
  EXPECT_EQ(m_store.SaveDefaultPreset(&list, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 1);
}

TEST_F(SaveParmsTest, NamesThatLeaveTheFolderAreRefused) {
  for (const char* name : {"../evil", "a/b", "tab\there", "a\\b"}) {
    // An empty path is how a refused name is reported, and the write must then report failure too.
    EXPECT_TRUE(m_store.GetPresetFileName(name).empty()) << name;
    EXPECT_FALSE(m_store.WritePresetString(name, "Set", "1")) << name;
  }
  EXPECT_FALSE(m_store.GetPresetFileName("..").empty()) << "\"..\" becomes the harmless \"...pst\"";
}

// On a case-sensitive file system the plain path would not be found, so the lookup has to match
// the folder's names without regard to case.
TEST_F(SaveParmsTest, FindsAPresetWhoseFileNameDiffersInCase) {
  WriteSet("WindowsMade", "4,5,6,7,8");
  int values[11];
  int count = 11;
  EXPECT_EQ(m_store.ReadPresetValues("windowsmade", values, &count), 0);
  EXPECT_EQ(count, 5);
}

TEST(PresetNameTest, RefusesTheFiveCharactersAndControlCharacters) {
  EXPECT_TRUE(IsValidPresetName("Hum 60Hz; (old) .."));
  // The last name ends in DEL (0x7f), which a test for codes below 32 alone would let through.
  for (const char* bad : {"a\\b", "a\"b", "a/b", "a:b", "a*b", "a\nb", "a\x7f"})
    EXPECT_FALSE(IsValidPresetName(bad)) << bad;
}

TEST_F(SaveParmsTest, SaveAsNewNameAddsSelectsAndWrites) {
  CMemoryPresetList list;
  list.AddString("Default");
  // This selection supplies the text that GetCurrentPreset returns after the save, even though
  // "Hum" is selected by then.
  list.SetCurSel(0);
  AnswerPresetName("Hum");
  EXPECT_EQ(m_store.SavePresetAs(&list, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 0);
  EXPECT_EQ(list.GetSelectedText(), "Hum");
  EXPECT_EQ(m_store.GetCurrentPreset(), "Default") << "the list's text at the start of the save";
  EXPECT_EQ(platform::GetPrivateProfileString("Notch", "Set", "", File("Hum")), "1,2,3,4,5,6,7,8,9,10,11");
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(SaveParmsTest, SaveAsRefusesCancelEmptyAndInvalidNames) {
  CMemoryPresetList list;
  CancelPresetName();
  EXPECT_EQ(m_store.SavePresetAs(&list, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 1);
  // Cancelling is silent, whereas an empty or invalid name brings up a message.
  EXPECT_EQ(m_boxes.Count(), 0u);

  AnswerPresetName("");
  EXPECT_EQ(m_store.SavePresetAs(&list, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 1);
  EXPECT_EQ(m_boxes.LastText(), "Please enter a name to save these settings with.");
  EXPECT_EQ(list.FocusCount(), 1);

  AnswerPresetName("a:b");
  EXPECT_EQ(m_store.SavePresetAs(&list, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 1);
  // rfind with position 0 finds a match only at the start, so this checks how the message begins
  // and leaves the rest open.
  EXPECT_EQ(m_boxes.LastText().rfind("ERROR: Invalid character in the preset name.", 0), 0u);
  EXPECT_EQ(list.GetCount(), 0);
  // A refused name must leave no trace: no list entry and not even the folder.
  EXPECT_FALSE(std::filesystem::exists(Root() / "Notch"));
}

TEST_F(SaveParmsTest, OverwriteAsksUnlessDefault) {
  WriteSet("Default", "0,0,0,0,0,0,0,0,0,0,0");
  CMemoryPresetList list;
  m_store.FillPresetList(&list);

  // The lower-case name matches the list's "Default" without regard to case, yet it is not spelled
  // exactly like it and so does not escape the question.
  AnswerPresetName("default");
  m_boxes.Answer({platform::IDNO});
  EXPECT_EQ(m_store.SavePresetAs(&list, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 1);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Shown()[0].text, "The preset \"default \" already exists. Do you want to overwrite it?");
  EXPECT_EQ(m_boxes.Shown()[0].caption, "Setting Exists");
  EXPECT_EQ(m_boxes.Shown()[0].flags, platform::MB_YESNO);
  EXPECT_EQ(platform::GetPrivateProfileString("Notch", "Set", "", File("Default")), "0,0,0,0,0,0,0,0,0,0,0");

  // The name answer given above still holds for this second save; only the box needs a new answer.
  m_boxes.Answer({platform::IDYES});
  EXPECT_EQ(m_store.SavePresetAs(&list, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 0);
  EXPECT_EQ(platform::GetPrivateProfileString("Notch", "Set", "", File("Default")), "1,2,3,4,5,6,7,8,9,10,11")
      << "the list's spelling names the file";
  // This relies on a case-sensitive file system, where the two spellings are different files.
  EXPECT_FALSE(std::filesystem::exists(File("default")));

  AnswerPresetName("Default");
  EXPECT_EQ(m_store.SavePresetAs(&list, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5), 0);
  EXPECT_EQ(m_boxes.Count(), 2u) << "an existing \"Default\" is overwritten without a question";
}

TEST_F(SaveParmsTest, OverwriteReplacesTheWholeFile) {
  std::filesystem::create_directories(Root() / "Notch");
  WriteBytes(File("Hum"), "[Notch]\nSet=9,9,9,9,9,9,9,9,9,9,9\nBin=1,2\n");
  CMemoryPresetList list;
  m_store.FillPresetList(&list);
  AnswerPresetName("Hum");
  m_boxes.Answer({platform::IDYES});
  EXPECT_EQ(m_store.SavePresetAs(&list, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 0);
  // "gone" is the fallback for a missing key, so getting it back shows that the old Bin line did
  // not survive.
  EXPECT_EQ(platform::GetPrivateProfileString("Notch", "Bin", "gone", File("Hum")), "gone");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root() / "Notch"), {}), 1) << "no staging file left";
}

TEST_F(SaveParmsTest, FailedOverwriteKeepsTheOldPreset) {
  WriteSet("Hum", "9,9,9,9,9,9,9,9,9,9,9");
  CMemoryPresetList list;
  m_store.FillPresetList(&list);
  AnswerPresetName("Hum");
  m_boxes.Answer({platform::IDYES});
  // The callback must write under the name it is handed. Its Set line is written here, yet "Hum"
  // keeps its nines because the callback then returns false.
  int result = m_store.RunSaveAs(&list, [&](const std::string& name) {
    m_store.WritePresetString(name, "Set", "1,2,3,4,5,6,7,8,9,10,11");
    return false;  // a later key could not be written
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(platform::GetPrivateProfileString("Notch", "Set", "", File("Hum")), "9,9,9,9,9,9,9,9,9,9,9");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root() / "Notch"), {}), 1);
}

TEST_F(SaveParmsTest, FailedNewSaveLeavesNoListEntry) {
  CMemoryPresetList list;
  AnswerPresetName("Fresh");
  EXPECT_EQ(m_store.RunSaveAs(&list, [](const std::string&) { return false; }), 1);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(SaveParmsTest, ArrayFormsWriteTwentyValuesAndLoadBoundedCounts) {
  int values[20];
  for (int i = 0; i < 20; ++i) values[i] = i - 5;
  CMemoryPresetList list;
  // The array form takes no count and writes twenty values, so the caller's array must hold that
  // many.
  EXPECT_EQ(m_store.SaveDefaultPresetArray(&list, values), 0);
  EXPECT_EQ(list.GetSelectedText(), "Default");
  EXPECT_EQ(platform::GetPrivateProfileString("Notch", "Set", "", File("Default")),
            "-5,-4,-3,-2,-1,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14");

  int read[100] = {};
  int count = 500;
  EXPECT_EQ(m_store.LoadSelectedPresetArray(&list, &count, read), 0);
  // count falls from 500 to the 20 values stored, and the last one is 19 - 5 = 14.
  EXPECT_EQ(count, 20);
  EXPECT_EQ(read[19], 14);
  count = 0;
  EXPECT_EQ(m_store.LoadSelectedPresetArray(&list, &count, read), 1);
  // With nothing selected the load is refused even though count is valid again.
  list.SetCurSel(CB_ERR);
  count = 5;
  EXPECT_EQ(m_store.LoadSelectedPresetArray(&list, &count, read), 1);
}

TEST_F(SaveParmsTest, LoadSelectedPresetSkipsMissingTargets) {
  WriteSet("P", "1,2,3");
  CMemoryPresetList list;
  list.SetCurSel(list.AddString("P"));
  int a = 0, c = 0, d = 77;
  // A null target still uses up its place in the preset: 2 is skipped and c receives the third
  // value, 3.
  EXPECT_EQ(m_store.LoadSelectedPreset(&a, nullptr, &c, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, &list),
            0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(d, 77) << "a value the preset does not hold leaves its target";
  // A null first target refuses the whole load, unlike a null in a later place.
  EXPECT_EQ(m_store.LoadSelectedPreset(nullptr, &c, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, &list),
            1);
}

TEST_F(SaveParmsTest, DeleteSelectedPresetAsksAndRefusesDefault) {
  WriteSet("Default", "1,1,1,1,1,1,1,1,1,1,1");
  WriteSet("Hum", "2,2,2,2,2,2,2,2,2,2,2");
  WriteSet("Buzz", "3,3,3,3,3,3,3,3,3,3,3");
  CMemoryPresetList list;
  m_store.FillPresetList(&list);  // Buzz, Default, Hum

  list.SetCurSel(list.FindStringExact(-1, "Default"));
  EXPECT_EQ(m_store.DeleteSelectedPreset(&list), 1);
  EXPECT_EQ(m_boxes.LastText(), "The Default Settings cannot be deleted.");

  list.SetCurSel(list.FindStringExact(-1, "Hum"));
  m_boxes.Answer({platform::IDNO});
  EXPECT_EQ(m_store.DeleteSelectedPreset(&list), 1);
  EXPECT_TRUE(std::filesystem::exists(File("Hum")));
  auto shown = m_boxes.Shown();
  EXPECT_EQ(shown.back().text, "Are you sure you want to delete the preset: Hum ?");
  EXPECT_EQ(shown.back().caption, "Delete Preset");
  EXPECT_EQ(shown.back().flags, platform::MB_YESNO | platform::MB_ICONQUESTION);

  // Answering No left "Hum" selected, so the same call can be repeated. After the delete the
  // selection moves to the first item, which becomes the current preset.
  m_boxes.Answer({platform::IDYES});
  EXPECT_EQ(m_store.DeleteSelectedPreset(&list), 0);
  EXPECT_FALSE(std::filesystem::exists(File("Hum")));
  EXPECT_TRUE(std::filesystem::exists(File("Buzz")));
  EXPECT_EQ(list.Items(), std::vector<std::string>({"Buzz", "Default"}));
  EXPECT_EQ(list.GetCurSel(), 0);
  EXPECT_EQ(m_store.GetCurrentPreset(), "Buzz");

  list.SetCurSel(CB_ERR);
  EXPECT_EQ(m_store.DeleteSelectedPreset(&list), 1);
  EXPECT_EQ(m_boxes.Shown().back().caption, "Delete Setting");
}

TEST(PresetListTest, SearchesIgnoreCaseAndWrap) {
  CMemoryPresetList list(true);
  for (const char* name : {"beta", "Alpha", "Default", "default two"}) list.AddString(name);
  // Sorting by character code would put "Default" before "beta"; this order ignores case.
  EXPECT_EQ(list.Items(), std::vector<std::string>({"Alpha", "beta", "Default", "default two"}));
  // A search starts at the item after the given index, so -1 starts at the top.
  EXPECT_EQ(list.FindStringExact(-1, "DEFAULT"), 2);
  EXPECT_EQ(list.FindStringExact(2, "default"), 2) << "wraps round to the item it started after";
  EXPECT_EQ(list.FindStringExact(-1, "Defaul"), CB_ERR);
  // SelectString accepts the beginning of an item, where FindStringExact needs the whole text.
  // Starting after 2, "def" finds item 3.
  EXPECT_EQ(list.SelectString(2, "def"), 3);
  EXPECT_EQ(list.GetWindowText(), "default two");
  EXPECT_EQ(list.SelectString(-1, "zz"), CB_ERR);
  // A search that fails leaves the earlier selection in place.
  EXPECT_EQ(list.GetCurSel(), 3);
}

}  // namespace
}  // namespace vxtest
