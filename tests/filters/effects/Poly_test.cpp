// The polynomial waveshaper: the identity curve, a dry mix, the wet share applied once in stereo
// and mono, the constant part (a DC offset in stereo, taken away by the mono high-pass), the
// output gain's lower limit, and the "Cof" presets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/PolyFilter.h"
#include "filters/framework/BlockRun.h"
#include "filters/framework/FrameworkTestUtil.h"
#include "support/Signals.h"

namespace {

using vxtest::Params;
// The list is taken by value and padded with zeros to seven places, so {0, 1} reaches SetCurve as
// 0, 1, 0, 0, 0, 0, 0 and a case states only its leading coefficients.
void Coefficients(CVxFilter& f, std::vector<double> a) {
  a.resize(7);
  double curve[6] = {};
  f.SetCurve(a.data(), curve, nullptr, nullptr, 6);
}

TEST(Poly, CurvesAndMixes) {
  const std::vector<int32_t> input = vxtest::Noise(0.3, 4000, 2, 9);
  struct Case {
    const char* name;
    // The second and fifth numbers are gains in thousandths, the third the wet share in percent.
    // Gains of 500 and 3000 give 0.5 x 3 = 1.5; half wet with a doubling curve gives 0.5 x 1 + 0.5
    // x 2 = 1.5.
    std::vector<int> p;
    std::vector<double> a;
    double factor;  // output = factor x (input + 0.01)
  } cases[] = {
      {"identity", {0, 1000, 100, 0, 1000}, {0, 1}, 1.0},
      {"dry", {0, 1000, 0, 0, 1000}, {0, 0, 5, 0, 3}, 1.0},
      {"half wet, twice the input", {0, 1000, 50, 0, 1000}, {0, 2}, 1.5},
      {"input and output gains", {0, 500, 100, 0, 3000}, {0, 1}, 1.5},
  };
  for (const Case& c : cases) {
    CPolyFilter f;
    Params(f, c.p);
    Coefficients(f, c.a);
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, 2, 44100, 1000);
    ASSERT_TRUE(run.Ok());
    for (size_t i = 0; i < input.size(); ++i)
      ASSERT_NEAR(run.output[i], c.factor * (input[i] + 0.01), 1) << c.name << " at " << i;
  }
}

TEST(Poly, TheConstantPartIsAnOffsetInStereoAndFadesInMono) {
  for (int channels : {1, 2}) {
    CPolyFilter f;
    Params(f, {0, 1000, 50, 0, 1000});
    Coefficients(f, {0.1});
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, vxtest::Silence(44100, channels), channels, 44100, 4096);
    ASSERT_TRUE(run.Ok());
    const int32_t last = run.output.back();
    // In stereo the offset is 0.1 x 8388608 x 0.5 = 419430; a wet share applied twice would give
    // half that. The last sample is read because the mono high-pass needs part of the second to
    // settle.
    if (channels == 2)
      EXPECT_NEAR(last, 0.1 * 8388608 * 0.5, 2) << "the wet share applies once";
    else
      EXPECT_LT(std::abs(last), 10) << "the 10 Hz high-pass took the constant away";
  }
}

TEST(Poly, OutputGainBelowOneThousandthIsRaised) {
  CPolyFilter f;
  Params(f, {0, 1000, 100, 0, 0});
  EXPECT_EQ(f.m_nParam[4], 1);
}

class PolyPresets : public vxtest::PresetTest {};

TEST_F(PolyPresets, CofHoldsTheCoefficientsAndTheCurve) {
  CPolyFilter f;
  Params(f, {5, 1200, 40, 1, 900});
  // "Cof" holds six coefficients and then the six curve numbers, so the seventh coefficient, 9,
  // does not appear in the expected bytes.
  double a[7] = {0.5, 1, -0.25, 0, 0.125, 3e-7, 9};
  double curve[6] = {-0.5, 0.5, -1, -0.5, 0.5, 1};
  f.SetCurve(a, curve, nullptr, nullptr, 6);
  // SavePreset answers 1 on success, whereas LoadPreset answers 0 on success and 1 on failure.
  ASSERT_EQ(f.SavePreset("Shape"), 1);
  EXPECT_EQ(
      vxtest::ReadBytes(Root() / "Polynomial" / "Shape.pst"),
      "[Polynomial]\r\nSet=5,1200,40,1,900,0,0,0,0,0,0\r\nCof=0.5,1,-0.25,0,0.125,3e-07,-0.5,0.5,-1,-0.5,0.5,1\r\n");
  // A second filter loads the file, so the values checked cannot be left over from f.
  CPolyFilter g;
  ASSERT_EQ(g.LoadPreset("Shape"), 0);
  EXPECT_EQ(g.m_nParam[1], 1200);
  EXPECT_EQ(g.Coefficient(5), 3e-7);
  EXPECT_EQ(g.CurveValue(2), -1);

  // Eleven numbers: damaged. The message shows; neither the curve nor the parameters change.
  std::filesystem::create_directories(Root() / "Polynomial");
  vxtest::WriteBytes(Root() / "Polynomial" / "Short.pst",
                     "[Polynomial]\r\nSet=0,1000,100,0,1000,0,0,0,0,0,0\r\nCof=1,2,3,4,5,6,7,8,9,10,11\r\n");
  EXPECT_EQ(g.LoadPreset("Short"), 1);
  EXPECT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(g.m_nParam[1], 1200);
  EXPECT_EQ(g.Coefficient(0), 0.5);
  // An absent preset fails as well but shows no message: the count stays at the one from the
  // damaged file.
  EXPECT_EQ(g.LoadPreset("Absent"), 1);
  EXPECT_EQ(m_boxes.Count(), 1u);
}

}  // namespace
