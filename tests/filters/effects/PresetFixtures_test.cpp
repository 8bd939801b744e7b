// Every effect type writes its preset byte for byte as the hand-written fixture below, and a
// filter that loads the fixture writes it again unchanged (the C locale's numbers, "Set" in the
// type's order, the equalisers' "%g," lists, the waveshaper's "Cof"). A parameter outside a
// filter's range in a preset file is brought into it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/RegisterEffectFilters.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/FrameworkTestUtil.h"

namespace {

// One row of the table: setUp brings a new filter into a known state, and file is what saving that
// state must give. The name also becomes part of the test's name, so it has to be unique and made
// of letters and digits.
struct FixtureCase {
  const char* name;
  int type;
  std::function<void(CVxFilter&)> setUp;
  const char* file;  // the preset file's bytes
};

using vxtest::Params;
// The list is captured by value because the returned function runs long after the table row's
// temporary list is gone.
auto With(std::vector<int> p) {
  return [p](CVxFilter& f) { Params(f, p); };
}

// The table is built on the first call and then kept. "Set" always has eleven numbers here, unused
// places being 0, and its order may differ from the parameter order: the band-pass's 2, 250, 5000
// is written 250, 5000, 2.
const std::vector<FixtureCase>& Cases() {
  static const std::vector<FixtureCase> cases = {
      {"Averaging", 2, With({0, 12, 0, 0, 0, 1}), "[Averaging]\r\nSet=0,12,0,0,0,1,0,0,0,0,0\r\n"},
      {"BandPass", 11, With({2, 250, 5000, 0, 1, 1}), "[BandPass]\r\nSet=250,5000,2,0,1,1,0,0,0,0,0\r\n"},
      {"HiPass", 12, With({3, 80}), "[HiPass]\r\nSet=80,0,3,0,0,0,0,0,0,0,0\r\n"},
      {"Notch", 13, With({0, 50, 30, 1}), "[Notch]\r\nSet=50,30,0,1,0,0,0,0,0,0,0\r\n"},
      {"LowPass", 19, With({1, 8000, 0, 0, 1, 1}), "[LowPass]\r\nSet=8000,0,1,0,1,1,0,0,0,0,0\r\n"},
      {"GraphicEq", 20, With({0, 10, 25, 50, 60, 75, 90, 100, 50, 50, 30}),
       "[GraphicEq]\r\nSet=0,10,25,50,60,75,90,100,50,50,30\r\n"},
      {"Rudodovuvid", 26,
       [](CVxFilter& f) {
         // The 0 asked for in the first place is saved as 60, so the fixture starts with 60
         // although the set-up does not.
         Params(f, {0, 0, 0, 3});
         // The first array is written as "Q", the second as "Amp" and the third as "Freq". Ten
         // values of each are written even though the point count is 3; the eleventh values (1, 2
         // and 20480) stay out of the file.
         double w[11] = {1, 0.5, 2, 1, 1, 1, 1, 1, 1, 1, 1};
         double g[11] = {1.5, 0.25, 1, 1, 1, 1, 1, 1, 1, 1, 2};
         double fr[11] = {100, 1000, 8000, 160, 320, 640, 1280, 2560, 5120, 10240, 20480};
         f.SetCurve(w, g, fr, nullptr, 3);
       },
       "[Rudodovuvid]\r\nSet=60,0,0,3,0,0,0,0,0,0,0\r\nAmp=1.5,0.25,1,1,1,1,1,1,1,1,\r\n"
       "Q=1,0.5,2,1,1,1,1,1,1,1,\r\nFreq=100,1000,8000,160,320,640,1280,2560,5120,10240,\r\n"},
      {"Blender", 29, With({120, 80, 1, 150, 0, 1, 1}), "[Blender]\r\nSet=120,80,1,150,0,1,1,0,0,0,0\r\n"},
      {"BrickWall", 31, With({300, 3400, 1023, 2}), "[BrickWall]\r\nSet=300,3400,1023,2,0,0,0,0,0,0,0\r\n"},
      {"PunchAndCrunch", 33,
       [](CVxFilter& f) {
         Params(f, {-100, -200, -300, -400, 30, 150, 120, -15, 2, 1, 0});
         // The three corners are written to their own "Freqs" line, each followed by a comma, the
         // last one too.
         double fc[3] = {180.5, 1200, 7000};
         f.SetCurve(fc, nullptr, nullptr, nullptr, 3);
       },
       "[PunchAndCrunch]\r\nSet=-100,-200,-300,-400,30,150,120,-15,2,1,0\r\nFreqs=180.5,1200,7000,\r\n"},
      {"Polynomial", 34,
       [](CVxFilter& f) {
         Params(f, {-10, 1500, 80, 0, 2000});
         double a[7] = {0, 1, 0.5, -0.125, 0, 1e-05, 0};
         double curve[6] = {-0.5, 0.5, -1, -0.5, 0.5, 1};
         f.SetCurve(a, curve, nullptr, nullptr, 6);
       },
       "[Polynomial]\r\nSet=-10,1500,80,0,2000,0,0,0,0,0,0\r\nCof=0,1,0.5,-0.125,0,1e-05,-0.5,0.5,-1,-0.5,0.5,1\r\n"},
      {"Sweeper", 44, With({100, 12000, 2, 1}), "[Sweeper]\r\nSet=100,12000,2,1,0,0,0,0,0,0,0\r\n"},
      {"GraphicEQ20", 46,
       [](CVxFilter& f) {
         // SetCurve takes tenths of a decibel and the file holds linear factors: 120 is 12 dB,
         // 10^(12/20) = 3.98107, and -35 is -3.5 dB, 0.668344. Places left at 0 are written as 1.
         std::vector<double> t(21, 0.0);
         t[0] = 120;
         t[19] = -35;
         f.SetCurve(t.data(), nullptr, nullptr, nullptr, 21);
       },
       "[GraphicEQ20]\r\nAmp=3.98107,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,0.668344,1,\r\n"},
      {"GraphicEQ30", 51,
       [](CVxFilter& f) {
         // The last two places are used so that a list cut short or shifted by one shows: 60 gives
         // 10^(6/20) = 1.99526 and -200 gives 0.1.
         std::vector<double> t(31, 0.0);
         t[29] = 60;
         t[30] = -200;
         f.SetCurve(t.data(), nullptr, nullptr, nullptr, 31);
       },
       "[GraphicEQ30]\r\nAmp=1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1.99526,0.1,\r\n"},
      {"Phono", 57, With({1, 3, -35, 20, 60, -15, 40, 1, 1, 1, 0}), "[Phono]\r\nSet=1,3,-35,20,60,-15,40,1,1,1,0\r\n"},
      {"SpectralInverse", 74, With({1, 250, 3200, -40}), "[SpectralInverse]\r\nSet=250,3200,1,-40,0,0,0,0,0,0,0\r\n"},
  };
  return cases;
}

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the struct's raw bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

// Both tests below run once for each row of Cases(), reached through GetParam().
class PresetFixtures : public vxtest::PresetTest, public ::testing::WithParamInterface<FixtureCase> {
 protected:
  // Runs once before the suite's first test, so that the types are registered before Make and File
  // ask for them by number.
  static void SetUpTestSuite() { RegisterEffectFilters(); }
  // The caller owns the filter. The check is an EXPECT because an ASSERT cannot be used in a
  // function that returns a value; after a failure the pointer may be null.
  std::unique_ptr<CVxFilter> Make() {
    CVxFilter* raw = nullptr;
    EXPECT_EQ(CreateFilterObject(GetParam().type, &raw, false), 1);
    return std::unique_ptr<CVxFilter>(raw);
  }
  // Presets lie in a folder named after the type's short name: "Shape" of type 34 is
  // Polynomial/Shape.pst under Root().
  std::filesystem::path File(const std::string& name) {
    return Root() / FindFilterType(GetParam().type)->shortName / (name + ".pst");
  }
};

TEST_P(PresetFixtures, SavedPresetMatchesTheFixture) {
  std::unique_ptr<CVxFilter> filter = Make();
  ASSERT_TRUE(filter);
  GetParam().setUp(*filter);
  ASSERT_EQ(filter->SavePreset("Saved"), 1);
  EXPECT_EQ(vxtest::ReadBytes(File("Saved")), GetParam().file);
}

TEST_P(PresetFixtures, TheFixtureLoadsAndSavesAgainUnchanged) {
  // Nothing has been saved yet in this test, so the folder has to be made before the fixture is
  // written into it.
  std::filesystem::create_directories(File("Hand").parent_path());
  vxtest::WriteBytes(File("Hand"), GetParam().file);
  std::unique_ptr<CVxFilter> filter = Make();
  ASSERT_EQ(filter->LoadPreset("Hand"), 0);
  // A successful load also marks the parameters as changed.
  EXPECT_EQ(filter->m_bParamsChanged, 1);
  // Saving under a second name leaves "Hand" alone, so the comparison reads bytes the filter wrote
  // and not the fixture itself.
  ASSERT_EQ(filter->SavePreset("Again"), 1);
  EXPECT_EQ(vxtest::ReadBytes(File("Again")), GetParam().file);
  EXPECT_EQ(m_boxes.Count(), 0u);
}

// The row's name replaces the default running number, so a failing test ends in "/Averaging"
// instead of "/0".
INSTANTIATE_TEST_SUITE_P(Effects, PresetFixtures, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A hostile "Set" is brought into every filter's ranges, and the filter still runs.
TEST(PresetClamps, OutOfRangeParametersAreBroughtIntoRange) {
  // This test is outside the PresetFixtures suite and must register the types itself, or it would
  // depend on that suite having run first.
  RegisterEffectFilters();
  struct Case {
    int type;
    // The index counts in m_nParam order, not in the order of the "Set" line.
    int index;
    int asked, kept;
  } cases[] = {
      {2, 1, 0, 1},                         // averaging over no samples
      {2, 1, 100000, 256},                  // more than the look-behind holds
      {31, 2, 99999, 4095},                 // more taps than the tap array
      {31, 2, -4, 1},       {19, 0, 9, 3},  // slope index
      {19, 1, -500, 1},                     // corner
      {13, 2, 0, 1},                        // notch width
      {44, 0, 0, 1},                        // a sweep from 0 Hz
      {26, 3, 40, 10},                      // points
      {57, 1, 9, 4},                        // record type
      {34, 4, 0, 1},                        // output gain
  };
  for (const Case& c : cases) {
    CVxFilter* raw = nullptr;
    ASSERT_EQ(CreateFilterObject(c.type, &raw, false), 1);
    std::unique_ptr<CVxFilter> filter(raw);
    int p[kPresetParamCount];
    // The other parameters keep the values a new filter starts with, so each row puts just one
    // number out of range. For type 31, asking 99999 taps must leave 4095, and asking -4 must
    // leave 1.
    std::copy(std::begin(filter->m_nParam), std::end(filter->m_nParam), p);
    p[c.index] = c.asked;
    filter->SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
    EXPECT_EQ(filter->m_nParam[c.index], c.kept) << "type " << c.type << " p" << c.index;
  }
}

}  // namespace
