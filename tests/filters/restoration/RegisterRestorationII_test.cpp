#include "filters/restoration/RegisterRestorationII.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "filters/framework/FilterTypes.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/NoisePrint.h"
#include "filters/restoration/SpectralFilter.h"
#include "filters/restoration/SweptSpectralFilter.h"
#include "RestorationIITestSupport.h"

namespace {

constexpr int kRate = 44100;

TEST(RestorationII, EveryFilterIsCreatableByItsTypeNumber) {
  RegisterRestorationFiltersII();
  RegisterRestorationFiltersII();
  struct Case {
    int type;
    const char* shortName;
  } cases[] = {{8, "ContinuousNoise"}, {9, "AverageFFT"}, {85, "AverageFFT"}, {36, "Spectral"}, {62, "SweptSpectral"}};
  for (const auto& c : cases) {
    CVxFilter* f = nullptr;
    ASSERT_EQ(CreateFilterObject(c.type, &f, false), 1) << c.type;
    ASSERT_NE(f, nullptr) << c.type;
    std::unique_ptr<CVxFilter> owner(f);
    EXPECT_EQ(f->GetShortName(), c.shortName);
    EXPECT_EQ(f->m_strSection, c.shortName);
  }
}

// One run of any of the three processing filters, set to a strong, audible change so that the
// flags show: the continuous noise filter removes a noise floor, the spectral filters cut 20 dB.
struct Subject {
  const char* name;
  std::function<std::unique_ptr<CVxFilter>()> make;
  std::function<std::vector<int32_t>(CVxFilter&, const std::vector<int32_t>&)> run;
};

template <class F>
std::vector<int32_t> RunAs(CVxFilter& f, const std::vector<int32_t>& in) {
  return rest2::RunFilter(static_cast<F&>(f), in, kRate, 2, 1500);
}

std::vector<Subject> Subjects() {
  return {
      {"ContinuousNoise",
       [] {
         auto f = std::make_unique<CContNoiseFilter>();
         f->SetParams(1, 100, 60, 512, 50, 2, 0, 0, 0, 0, 0);
         const CurvePoint pts[2] = {{0, 1e6, 1e6}, {512, 1e6, 1e6}};
         f->SetCurvePoints(2, pts);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       RunAs<CContNoiseFilter>},
      {"Spectral",
       [] {
         auto f = std::make_unique<CSpectralFilter>();
         f->SetParams(0, 0, -20, 1, 50, 11, 0, 0, 0, 0, 0);
         f->ResetCurvePoints(11, 512);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       RunAs<CSpectralFilter>},
      {"SweptSpectral",
       [] {
         auto f = std::make_unique<CSweptSpectralFilter>();
         f->SetParams(0, 0, -20, 1, 50, 11, 0, 0, 0, 0, 0);
         f->ResetCurvePoints(11, 512);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       RunAs<CSweptSpectralFilter>},
  };
}

class RestorationIIFlags : public vxtest::VxTest {};

TEST_F(RestorationIIFlags, BypassKeepResidueAndChannelSelection) {
  const auto in = vxtest::Noise(0.02, 12000, 2, 77);
  for (const auto& s : Subjects()) {
    // Bypass: the output is the input, sample for sample.
    auto f = s.make();
    f->SetBypass(1);
    EXPECT_EQ(s.run(*f, in), in) << s.name;

    // Processed and residue add up to the input.
    f = s.make();
    const auto processed = s.run(*f, in);
    ASSERT_EQ(processed.size(), in.size()) << s.name;
    EXPECT_LT(vxtest::Rms(processed), 0.5 * vxtest::Rms(in)) << s.name;
    f = s.make();
    f->SetKeepResidue(1);
    const auto residue = s.run(*f, in);
    ASSERT_EQ(residue.size(), in.size()) << s.name;
    EXPECT_LE(rest2::MaxAbsDifference(rest2::Add(processed, residue), in), 2) << s.name;

    // Left only: the right channel passes untouched, the left is processed.
    for (int side : {0, 1}) {
      f = s.make();
      f->SetChannelBypass(side == 0, side == 1);
      const auto out = s.run(*f, in);
      const int kept = side == 0 ? 1 : 0;
      EXPECT_EQ(rest2::Channel(out, 2, kept), rest2::Channel(in, 2, kept)) << s.name << " side " << side;
      EXPECT_EQ(rest2::Channel(out, 2, side), rest2::Channel(processed, 2, side)) << s.name << " side " << side;
    }
  }
}

}  // namespace
