/*
 * Checks the behaviour the filter base class gives its subclasses: initial state, parameter
 * changes, preset files, the dialog link and throttled messages to that dialog. Presets are real
 * .pst files under the fixture's Root(), so the tests cover the path from text on disk through
 * LoadPreset to m_nParam and back. The message tests attach a FakeDialog, whose posts list shows
 * what was sent. The filter maker table and g_Clipped are shared by the whole process, so tests
 * that touch them set or clear them explicitly.
 */
#include "filters/framework/VxFilter.h"

#include <memory>
#include <thread>

#include "FrameworkTestUtil.h"
#include "filters/effects/RegisterEffectFilters.h"
#include "filters/framework/FilterTypes.h"
#include "filters/restoration/RegisterRestorationFilters.h"
#include "platform/Globals.h"
#include "platform/PrivateProfile.h"
#include "platform/Tick.h"
#include "support/Fixtures.h"

namespace vxtest {
namespace {

// Adds these three overrides and nothing else, so what a test reads from it is the base class's
// own state.
class CBareFilter : public CVxFilter {
 public:
  int Start(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Finish(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Process(CWaveBuffer*, CWaveBuffer*) override { return 1; }
};

// A filter whose parameters p0 lies in 0..100 and p1 in -10..10.
class CClampingFilter : public CIdleFilter {
 public:
  void ClampParams() override {
    m_nParam[0] = std::clamp(m_nParam[0], 0, 100);
    m_nParam[1] = std::clamp(m_nParam[1], -10, 10);
  }
};

class VxFilterTest : public PresetTest {
 protected:
  // Writes the file as the preset loader expects it: WriteSet("Three", "7,8,9") gives
  // Notch/Three.pst with the line Set=7,8,9 under [Notch]. Folder and section must both match the
  // idle filter's own, or LoadPreset would not find the values.
  void WriteSet(const std::string& name, const std::string& value) {
    std::filesystem::create_directories(Root() / "Notch");
    WriteBytes(Root() / "Notch" / (name + ".pst"), "[Notch]\nSet=" + value + "\n");
  }
};

TEST_F(VxFilterTest, NewFilterIsTypeZeroNamedNone) {
  CBareFilter bare;
  EXPECT_EQ(bare.m_nFilterType, 0);
  EXPECT_EQ(bare.GetShortName(), "None");
  EXPECT_EQ(bare.GetDisplayName(), "None");
  EXPECT_EQ(bare.m_pDialog, nullptr);
  EXPECT_EQ(bare.m_nFinishState, 0);
  CIdleFilter notch;
  EXPECT_EQ(notch.m_nFilterType, 13);
  EXPECT_EQ(notch.GetSection(), "Notch");
  EXPECT_EQ(notch.GetPresetFolder(), Root() / "Notch");
  // The folder can be set apart from the section; the name given is taken relative to Root().
  notch.SetPresetFolder("Multifilter");
  EXPECT_EQ(notch.GetPresetFolder(), Root() / "Multifilter");
}

TEST_F(VxFilterTest, SetParamsAlwaysMarksChanged) {
  CIdleFilter f;
  EXPECT_EQ(f.SetParams(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(f.m_bParamsChanged, 1);
  // Cleared so that the second, identical call has to set it again: the flag reports the call, not
  // a difference in values.
  f.m_bParamsChanged = 0;
  EXPECT_EQ(f.SetParams(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(f.m_bParamsChanged, 1);
}

TEST_F(VxFilterTest, LoadPresetTakesValuesInOrder) {
  CIdleFilter f;
  // Starts from 100 to 110, values found in none of the files, so a parameter the load skipped
  // would show.
  for (int i = 0; i < 11; ++i) f.m_nParam[i] = 100 + i;
  WriteSet("Eleven", "1,2,3,4,5,6,7,8,9,10,11");
  WriteSet("Thirteen", "21,22,23,24,25,26,27,28,29,30,31,32,33");
  WriteSet("Three", "7,8,9");
  EXPECT_EQ(f.LoadPreset("Eleven"), 0);
  EXPECT_EQ(std::vector<int>(f.m_nParam, f.m_nParam + 11), std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(f.LoadPreset("Thirteen"), 0);
  // Index 10 takes the eleventh value, 31, although the file goes on with two more.
  EXPECT_EQ(f.m_nParam[10], 31);
  // Loads over the result of "Thirteen" (21, 22, 23, 24 and so on), so index 3 must still hold 24
  // after three values have been replaced.
  EXPECT_EQ(f.LoadPreset("Three"), 0);
  EXPECT_EQ(std::vector<int>(f.m_nParam, f.m_nParam + 4), std::vector<int>({7, 8, 9, 24}))
      << "parameters past the last stored value keep theirs";
  EXPECT_EQ(f.GetCurrentPreset(), "Three");
}

TEST_F(VxFilterTest, MissingPresetChangesNothing) {
  CIdleFilter f;
  f.m_nParam[0] = 42;
  EXPECT_EQ(f.LoadPreset("Absent"), 1);
  EXPECT_EQ(f.m_nParam[0], 42);
  EXPECT_EQ(f.m_bParamsChanged, 0);
}

TEST_F(VxFilterTest, HostilePresetValuesAreClamped) {
  CClampingFilter f;
  // The second number does not fit in 32 bits; it has to arrive negative for the clamp to give
  // -10. The third parameter has no clamp in this class, so 5 passes through.
  WriteSet("Hostile", "2147483647,-99999999999,5");
  EXPECT_EQ(f.LoadPreset("Hostile"), 0);
  EXPECT_EQ(f.m_nParam[0], 100);
  EXPECT_EQ(f.m_nParam[1], -10);
  EXPECT_EQ(f.m_nParam[2], 5);
}

TEST_F(VxFilterTest, SelectDefaultPresetAddsDefaultAndLoadsIt) {
  CIdleFilter f;
  // A marker value: it must outlive the failed load and give way to 4 once the file exists.
  f.m_nParam[3] = 9;
  CMemoryPresetList list;
  EXPECT_EQ(f.SelectDefaultPreset(&list), 1) << "no Default file yet";
  EXPECT_EQ(list.Items(), std::vector<std::string>({"Default"}));
  EXPECT_EQ(list.GetSelectedText(), "Default");
  EXPECT_EQ(f.m_nParam[3], 9);
  WriteSet("Default", "0,0,0,4,0,0,0,0,0,0,0");
  // The entry added by the first call is found and reused, so the count stays at 1 while the
  // answer changes from 1 to 0.
  EXPECT_EQ(f.SelectDefaultPreset(&list), 0);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(f.m_nParam[3], 4);
}

TEST_F(VxFilterTest, SavePresetsRoundTrip) {
  CIdleFilter f;
  // Alternating signs show that the minus survives the trip through text.
  f.SetParams(-1, 2, -3, 4, -5, 6, -7, 8, -9, 10, -11);
  CMemoryPresetList list;
  EXPECT_EQ(f.SaveDefaultPreset(&list), 1);
  EXPECT_EQ(list.GetSelectedText(), "Default");
  EXPECT_EQ(platform::GetPrivateProfileString("Notch", "Set", "", Root() / "Notch" / "Default.pst"),
            "-1,2,-3,4,-5,6,-7,8,-9,10,-11");
  // Supplies the name SavePresetAs asks for. An empty name, by contrast, is refused with 0 by both
  // SavePreset and DeletePreset.
  AnswerPresetName("Mine");
  EXPECT_EQ(f.SavePresetAs(&list), 0);
  EXPECT_EQ(f.SavePreset(""), 0);
  EXPECT_EQ(f.DeletePreset(""), 0);

  // A second filter reads the preset, so the values can only have come from the file and not from
  // f's memory.
  CIdleFilter g;
  EXPECT_EQ(g.LoadSelectedPreset(&list), 0);
  EXPECT_EQ(g.m_nParam[10], -11);
  EXPECT_EQ(g.DeletePreset("Mine"), 1);
  EXPECT_FALSE(std::filesystem::exists(Root() / "Notch" / "Mine.pst"));
  // With no list entry selected there is no name to load, which is answered like a missing preset.
  list.SetCurSel(CB_ERR);
  EXPECT_EQ(g.LoadSelectedPreset(&list), 1);
}

// One convention for every filter class built so far: LoadPreset answers 0 when it loaded, 1 when
// the preset is missing (and then changes nothing); what SavePreset wrote loads back.
TEST_F(VxFilterTest, EveryBuiltFilterLoadsPresetsWithOneConvention) {
  RegisterRestorationFilters();
  RegisterEffectFilters();
  int checked = 0;
  for (int type = 0; type < kFilterTypeCount; ++type) {
    if (!HasFilterMaker(type)) continue;
    // A VST host's preset is a bank of its plug-in: without one loaded there is nothing to save
    // (the VST tests, which may have registered these types, cover its presets).
    if (type == kVstHostType || (type >= kFirstVstSlotType && type <= kLastVstSlotType)) continue;
    CVxFilter* made = nullptr;
    ASSERT_EQ(CreateFilterObject(type, &made), 1) << type;
    std::unique_ptr<CVxFilter> filter(made);
    ASSERT_NE(filter, nullptr) << type;
    std::vector<int32_t> before(filter->m_nParam, filter->m_nParam + kPresetParamCount);
    // Cleared so that a set flag after the failed load could only come from that load.
    filter->m_bParamsChanged = 0;
    EXPECT_EQ(filter->LoadPreset("Absent"), 1) << type;
    EXPECT_EQ(std::vector<int32_t>(filter->m_nParam, filter->m_nParam + kPresetParamCount), before) << type;
    EXPECT_EQ(filter->m_bParamsChanged, 0) << type;
    EXPECT_EQ(filter->SavePreset("Saved"), 1) << type;
    EXPECT_EQ(filter->LoadPreset("Saved"), 0) << type;
    ++checked;
  }
  // The maker table outlives this test; emptying it keeps the registrations from reaching later
  // tests in the same process.
  for (int type = 0; type < kFilterTypeCount; ++type)
    if (HasFilterMaker(type)) RegisterFilterMaker(type, nullptr);
  // Without this the test would pass when no type was registered and the loop had skipped
  // everything.
  EXPECT_GT(checked, 0);
}

TEST_F(VxFilterTest, AttachDialogLinksBothWays) {
  CIdleFilter f;
  FakeDialog dialog;
  EXPECT_EQ(f.AttachDialog(&dialog), &dialog);
  EXPECT_EQ(dialog.filter, &f);
  EXPECT_EQ(f.AttachDialog(nullptr), nullptr);
  EXPECT_EQ(f.m_pDialog, nullptr);
}

TEST_F(VxFilterTest, DestructorDestroysTheDialogOfAnExternallyOwnedFilter) {
  // One dialog per case: a live window of an externally owned filter, a live window of a filter
  // not so marked, and a window already gone. They are declared outside the inner block so they
  // outlive the filters and can be examined after the destructors ran.
  FakeDialog owned, notOwned, gone;
  gone.alive = false;
  {
    CIdleFilter a, b, c;
    a.AttachDialog(&owned);
    a.m_bExternallyOwned = true;
    b.AttachDialog(&notOwned);
    c.AttachDialog(&gone);
    c.m_bExternallyOwned = true;
  }
  EXPECT_EQ(owned.destroyed, 1);
  EXPECT_EQ(owned.filter, nullptr);
  EXPECT_EQ(notOwned.destroyed, 0);
  EXPECT_EQ(gone.destroyed, 0);
}

TEST_F(VxFilterTest, DisplayMessagesNeedADialogAndTheLiveDisplay) {
  CIdleFilter f;
  EXPECT_FALSE(f.PostDisplayMessage(WM_FILTER_REFRESH));
  FakeDialog dialog;
  f.AttachDialog(&dialog);
  // A refused post must not start the 250 ms interval, since the post right after the live display
  // is switched on is expected to succeed.
  EXPECT_FALSE(f.PostDisplayMessage(WM_FILTER_REFRESH)) << "live display off";
  f.m_bLiveDisplay = 1;
  EXPECT_TRUE(f.PostDisplayMessage(WM_FILTER_REFRESH));
  EXPECT_FALSE(f.PostDisplayMessage(WM_FILTER_REFRESH)) << "at most once per 250 ms";
  EXPECT_TRUE(f.PostDisplayMessage(WM_FILTER_BANDLEVELS)) << "each message keeps its own interval";
  ASSERT_EQ(dialog.posts.size(), 2u);
  EXPECT_EQ(dialog.posts[0].msg, 0x423u);
  EXPECT_EQ(dialog.posts[1].msg, 0x420u);
  dialog.alive = false;
  // Waits out the 250 ms interval, so the refusal that follows can only be due to the dead window.
  std::this_thread::sleep_for(std::chrono::milliseconds(260));
  EXPECT_FALSE(f.PostDisplayMessage(WM_FILTER_REFRESH)) << "the window is gone";
}

TEST_F(VxFilterTest, LevelsCarryAndClearTheClipFlag) {
  CIdleFilter f;
  FakeDialog dialog;
  f.AttachDialog(&dialog);
  f.m_bLiveDisplay = 1;
  g_Clipped = 1;
  EXPECT_TRUE(f.PostLevels(0.5, 0.25));
  ASSERT_EQ(dialog.posts.size(), 1u);
  EXPECT_EQ(dialog.posts[0].msg, 0x421u);
  auto* levels = dialog.posts[0].PayloadAs<FilterLevelsPayload>();
  ASSERT_NE(levels, nullptr) << "the levels travel as a copy the message owns";
  EXPECT_EQ(levels->filter, &f);
  EXPECT_EQ(levels->record.level[0], 0.5);
  EXPECT_EQ(levels->record.level[1], 0.25);
  EXPECT_EQ(levels->record.clipped, 1);
  f.m_levelRecord.level[0] = 9.0;
  EXPECT_EQ(levels->record.level[0], 0.5) << "a later change of the filter's record does not reach the message";
  EXPECT_EQ(g_Clipped.load(), 0);
  // A post within the interval after the last one is refused and leaves the flag for the next. A
  // loaded machine can outlast the interval between two calls: such pairs prove nothing and are
  // tried again.
  bool checked = false;
  for (int attempt = 0; attempt < 100 && !checked; ++attempt) {
    uint32_t before = 0;
    // Retries until a post is accepted. The tick is read before each try, so the span measured
    // later is never shorter than the real gap between the two posts.
    ASSERT_TRUE(vxtest::WaitUntil([&] {
      before = platform::GetTickCount();
      return f.PostLevels(0.2, 0.2);
    }));
    // Set only after the accepted post, which would have cleared it.
    g_Clipped = 1;
    const bool posted = f.PostLevels(0.1, 0.1);
    // A span within the limit proves the second post came too early, so its refusal can be
    // demanded; a longer one starts another attempt.
    if (platform::GetTickCount() - before > kLevelsIntervalMs) continue;
    EXPECT_FALSE(posted);
    EXPECT_EQ(g_Clipped.load(), 1) << "the flag stays for the next post";
    checked = true;
  }
  EXPECT_TRUE(checked);
}

TEST_F(VxFilterTest, BandLevelsTravelAsACopy) {
  CIdleFilter f;
  FakeDialog dialog;
  f.AttachDialog(&dialog);
  f.m_bLiveDisplay = 1;
  double levels[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_TRUE(f.PostBandLevels(levels));
  // Overwrites the caller's array after posting; the payload must still read 1.0 there.
  levels[0] = -1;
  ASSERT_EQ(dialog.posts.size(), 1u);
  EXPECT_EQ(dialog.posts[0].msg, 0x420u);
  auto* band = dialog.posts[0].PayloadAs<FilterBandLevelsPayload>();
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->filter, &f);
  EXPECT_EQ(band->levels[0], 1.0);
  EXPECT_EQ(band->levels[9], 10.0);
  EXPECT_FALSE(f.PostBandLevels(levels)) << "at most once per 60 ms";
}

}  // namespace
}  // namespace vxtest
