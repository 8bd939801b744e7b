/*
 * Checks the table of filter types and the factory built on it: looking up rows, making filter
 * objects, opening dialogs and naming node kinds. A row says whether a type has an object at all,
 * and a maker registered for its number produces it. Makers and the dialog maker are process-wide,
 * so what a test registers must be removed again, by the fixture's TearDown or by the test itself.
 */
#include "filters/framework/FilterTypes.h"

#include <algorithm>

#include "FrameworkTestUtil.h"
#include "filters/effects/RegisterEffectFilters.h"
#include "filters/restoration/RegisterRestorationFilters.h"

namespace vxtest {
namespace {

class CNotchStandIn : public CIdleFilter {};

class FilterTypesTest : public VxTest {
 protected:
  // Clears what the tests may have registered, also when an ASSERT ended a test early. Type 13 is
  // the only number registered without being removed in the test body.
  void TearDown() override {
    RegisterFilterMaker(13, nullptr);
    SetFilterDialogMaker({});
    VxTest::TearDown();
  }
};

TEST_F(FilterTypesTest, TableRowsMatchTheirNumbers) {
  int objects = 0;
  for (int t = 0; t < kFilterTypeCount; ++t) {
    // The type number doubles as the row's position, so a row inserted or left out would shift all
    // later ones and fail here. Numbers 86 and -1 lie just outside the table.
    const FilterTypeRow* row = FindFilterType(t);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->type, t);
    if (row->object == FilterObjectKind::Object) ++objects;
  }
  EXPECT_EQ(FindFilterType(86), nullptr);
  EXPECT_EQ(FindFilterType(-1), nullptr);
  EXPECT_EQ(objects, 63);
  EXPECT_STREQ(FindFilterType(82)->shortName, "WindNoise");
  EXPECT_STREQ(FindFilterType(84)->shortName, "Sound Search Filter");
  EXPECT_STREQ(FindFilterType(27)->displayName, "MarkSilence");
  EXPECT_STREQ(FindFilterType(85)->filterClass, FindFilterType(9)->filterClass);
  EXPECT_EQ(FindFilterType(19)->firSetupCommand, 3855);
  EXPECT_EQ(FindFilterType(28)->dialogTemplate, 368);
}

TEST_F(FilterTypesTest, CreateFilterObjectFollowsTheRow) {
  CNotchStandIn marker;
  // A non-null start value tells two outcomes apart: a call that leaves the pointer alone, and one
  // that writes null into it.
  CVxFilter* const untouched = &marker;
  struct Case {
    int type;
    int result;
    bool written;
    // Three outcomes are told apart. Types 3, 5 and 16 succeed and leave the pointer alone; type
    // 32 succeeds and writes null; the others return 0 with one message, whether the number is out
    // of range or the type cannot be made.
    bool message;
  } cases[] = {
      {1, 0, false, true},  {28, 0, false, true}, {45, 0, false, true}, {86, 0, false, true},
      {-3, 0, false, true}, {3, 1, false, false}, {5, 1, false, false}, {16, 1, false, false},
      {32, 1, true, false}, {37, 0, false, true},  // a class that has no maker yet is refused
  };
  for (const auto& c : cases) {
    m_boxes.Answer({});
    size_t before = m_boxes.Count();
    CVxFilter* filter = untouched;
    EXPECT_EQ(CreateFilterObject(c.type, &filter), c.result) << c.type;
    EXPECT_EQ(filter != untouched, c.written) << c.type;
    EXPECT_EQ(m_boxes.Count() - before, c.message ? 1u : 0u) << c.type;
  }
  // This text belongs to type 37, the last row that raises a message, so moving rows around can
  // change what is compared here.
  EXPECT_EQ(m_boxes.LastText(), "Error: No filter is selected to run. Try Again");
  CVxFilter* filter = untouched;
  CreateFilterObject(32, &filter);
  EXPECT_EQ(filter, nullptr);
}

TEST_F(FilterTypesTest, RegisteredMakerMakesTheFilter) {
  EXPECT_FALSE(RegisterFilterMaker(3, &MakeFilter<CNotchStandIn>)) << "type 3 makes no object";
  EXPECT_TRUE(RegisterFilterMaker(13, &MakeFilter<CNotchStandIn>));
  CVxFilter* filter = nullptr;
  EXPECT_EQ(CreateFilterObject(13, &filter), 1);
  ASSERT_NE(filter, nullptr);
  // The object carries the number it was asked for, and it is the caller's to delete.
  EXPECT_EQ(filter->m_nFilterType, 13);
  delete filter;
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(FilterTypesTest, OpenFilterDialogRefusesAndRaises) {
  FakeDialog made;
  std::vector<int> asked;
  // The lambda refers to locals of this test. TearDown replaces it with an empty maker, so nothing
  // can call it once they are gone.
  SetFilterDialogMaker([&](int type) -> CFilterDialogLink* {
    asked.push_back(type);
    return &made;
  });
  CFilterDialogLink* holder = nullptr;
  EXPECT_EQ(OpenFilterDialog(85, "", 1, &holder), 0);
  EXPECT_EQ(OpenFilterDialog(3, "", 1, &holder), 0);
  EXPECT_EQ(m_boxes.Count(), 2u);
  EXPECT_EQ(OpenFilterDialog(32, "", 1, &holder), 1);
  EXPECT_EQ(holder, nullptr);
  // Success does not promise a dialog: type 32 returns 1 without one, and so does type 28 without
  // the create flag. Callers have to test the holder itself.
  EXPECT_EQ(OpenFilterDialog(28, "", 0, &holder), 1);
  EXPECT_EQ(holder, nullptr) << "nothing is made without the create flag";
  EXPECT_EQ(OpenFilterDialog(28, "", 1, &holder), 1);
  EXPECT_EQ(holder, &made);
  EXPECT_EQ(OpenFilterDialog(28, "Hum Removal", 1, &holder), 1);
  EXPECT_EQ(asked, std::vector<int>({28})) << "an open dialog is only raised";
  EXPECT_EQ(made.title, "Hum Removal");
  // Both calls with the create flag for type 28 raise the dialog, the one that makes it and the
  // one that finds it open, while the maker is asked once.
  EXPECT_EQ(made.raised, 2);
}

TEST_F(FilterTypesTest, NodeKindNames) {
  const char* names[] = {"Impulse", "Continuous", "LowPass",    "BandPass", "HiPass",   "Median",    "Average",
                         "Mono2S",  "Stereo2LR",  "Stereo2LMR", "Stereo2L", "Stereo2R", "Mono2Mono", "Stereo2Stereo"};
  // The array position is the kind number, 0 to 13, and a number on either side of that gives
  // "NONE".
  for (int k = 0; k < 14; ++k) EXPECT_STREQ(GetNodeKindName(k), names[k]);
  EXPECT_STREQ(GetNodeKindName(14), "NONE");
  EXPECT_STREQ(GetNodeKindName(-1), "NONE");
}

// The filter classes arrive with their subsystems, each family registering itself with one call.
// This registers every family built so far and lists the types that still have no filter class,
// so the gap stays visible; a family that registers a new type moves it out of the list.
TEST_F(FilterTypesTest, ListsTypesWhoseFilterIsNotBuiltYet) {
  RegisterRestorationFilters();
  RegisterEffectFilters();
  std::vector<int> missing = TypesWithoutFilterMaker();
  std::vector<int> registered;
  for (int t = 0; t < kFilterTypeCount; ++t)
    if (HasFilterMaker(t)) registered.push_back(t);
  // The registrations are undone before the checks below, which work on the two lists already
  // collected. A failing check therefore cannot leave makers behind.
  for (int t : registered) RegisterFilterMaker(t, nullptr);  // later tests see an empty factory

  std::string text;
  for (int t : missing) text += std::to_string(t) + "(" + FindFilterType(t)->filterClass + ") ";
  std::cout << "filter types without a filter class yet: " << text << "\n";
  for (int t : missing) EXPECT_EQ(FindFilterType(t)->object, FilterObjectKind::Object);
  // The restoration family: every one of its types has its class.
  for (int t : {6, 7, 8, 9, 15, 18, 22, 30, 36, 37, 43, 47, 49, 50, 54, 59, 62, 68, 69, 82, 85})
    EXPECT_TRUE(std::find(registered.begin(), registered.end(), t) != registered.end()) << t;
  // The effects family.
  for (const FilterRegistration& row : EffectFilterTable())
    EXPECT_TRUE(std::find(registered.begin(), registered.end(), row.type) != registered.end()) << row.type;
  // 63 is the number of rows that have an object, as counted in TableRowsMatchTheirNumbers. A new
  // row of that kind changes both places.
  EXPECT_EQ(missing.size() + registered.size(), 63u) << "every filter row is either built or listed";
}

}  // namespace
}  // namespace vxtest
