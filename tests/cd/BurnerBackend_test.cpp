// The burner backends: the failure form, the profile table, Normalise and the burner settings,
// libburn on stdio: pseudo-drives (refusals arrive as failures) and its CD-Text packs, and the
// image backend's BIN/CUE read back through libcdio.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cd/BurnSettings.h"
#include "cd/BurnerBackend.h"
#include "cd/ImageBackend.h"
#include "cd/LibburnBackend.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "BurnTestSupport.h"
#include "support/Fixtures.h"

namespace {

using namespace cd;

class BurnerBackendTest : public vxtest::VxTest {};

TEST_F(BurnerBackendTest, FailureTextHasTheBurnersForm) {
  // The text carries the numeric exception code, so kBurnDriveBusy has to keep the value 35; the
  // third argument of Make becomes the status.
  const BurnError e = BurnError::Make(kBurnDriveBusy, "Device or resource busy", 16);
  EXPECT_EQ(e.Describe(), "exception 35, status 16, text 'Device or resource busy'");
  EXPECT_TRUE(e.Failed());
  EXPECT_FALSE(BurnError{}.Failed());
  EXPECT_STREQ(BurnExceptionMeaning(kBurnDriveBusy), "the drive is used by another program");
}

TEST_F(BurnerBackendTest, ProfilesMapToDiscTypes) {
  // Each pair is an MMC profile and the type expected for it. The mapping cannot be inverted: 0x15
  // and 0x16 both give 16, and 0x00 and 0x50 both give 14.
  const std::pair<int, int> table[] = {{0x09, 2},  {0x0A, 3},  {0x10, 4},  {0x11, 5},  {0x12, 6},  {0x13, 7},
                                       {0x14, 8},  {0x1A, 9},  {0x1B, 13}, {0x2B, 15}, {0x15, 16}, {0x16, 16},
                                       {0x40, 17}, {0x41, 18}, {0x43, 19}, {0x00, 14}, {0x50, 14}};
  for (auto [profile, type] : table) EXPECT_EQ(DiscTypeFromProfile(profile), type) << "profile " << profile;
}

TEST_F(BurnerBackendTest, NormaliseRestrictsOptionsToTheDrive) {
  // The inner braces fill `drive` by position, so reordering the members of WriteModes would
  // silently change what the rows mean. Judged by the rows, the second flag is raw P-W and the
  // fourth session-at-once. In the second row mode 0 survives although the first flag is off,
  // because raw P-W is there to carry it.
  struct Case {
    const char* name;
    int mode;
    bool cdText;
    WriteModes drive;
    int wantMode;
    bool wantCdText;
  } cases[] = {
      {"no raw P-W clears CD-Text", 0, true, {true, false, true, true}, 0, false},
      {"raw P-W keeps CD-Text", 0, true, {false, true, true, true}, 0, true},
      {"no disc-at-once falls to session-at-once", 0, false, {false, false, true, true}, 1, false},
      {"nor session-at-once falls to track-at-once", 0, false, {false, false, true, false}, 2, false},
      {"session-at-once unsupported", 1, false, {true, true, true, false}, 2, false},
      {"track-at-once stays", 2, true, {false, false, true, false}, 2, false},
  };
  for (const Case& c : cases) {
    AudioBurnOptions o;
    o.mode = c.mode;
    o.writeCdText = c.cdText;
    const AudioBurnOptions n = Normalise(o, c.drive);
    EXPECT_EQ(n.mode, c.wantMode) << c.name;
    EXPECT_EQ(n.writeCdText, c.wantCdText) << c.name;
  }
}

TEST_F(BurnerBackendTest, SettingsSectionsKeepTheirDefaultsAndRanges) {
  const DataBurnerSettings d = DataBurnerSettings::Load();
  EXPECT_EQ(d.writeMode, 0);
  EXPECT_TRUE(d.keepSessionOpen);
  EXPECT_FALSE(d.sortTree);
  EXPECT_FALSE(d.sendOPC);
  EXPECT_TRUE(d.joliet);
  EXPECT_EQ(d.interfaceKind, 2);
  // The stored number is not handed through unchanged: a "Mode" of 1 loads as write mode 2.
  platform::WriteProfileInt(kDataBurnerSection, "Mode", 1);
  EXPECT_EQ(DataBurnerSettings::Load().writeMode, 2);

  // The arguments are an index and the number of speeds. Index 5 of 3 is out of range and falls
  // back to 0, 2 is the last valid one, and an empty list has no index at all, hence -1.
  EXPECT_EQ(SelectedSpeedIndex(5, 3), 0);
  EXPECT_EQ(SelectedSpeedIndex(2, 3), 2);
  EXPECT_EQ(SelectedSpeedIndex(0, 0), -1);

  // The options are kept in process-wide globals, so they are copied here and put back at the end.
  // The checks between are EXPECTs, which do not leave the test early and skip the restore.
  CVxGlobals saved = GetGlobals();
  AudioBurnOptions o;
  o.gapSeconds = 2.5;
  StoreAudioBurnOptions(o);
  GetGlobals().SaveSettings();
  // The gap is stored in hundredths of a second: 2.5 s becomes 250.
  EXPECT_EQ(platform::GetProfileInt(kCDBurnSection, "GapSec", 0), 250);
  // 25 s is above the limit and comes back as kMaxGapSeconds, not as an error.
  o.gapSeconds = 25;
  StoreAudioBurnOptions(o);
  EXPECT_EQ(LoadAudioBurnOptions().gapSeconds, kMaxGapSeconds);
  GetGlobals() = saved;
}

TEST_F(BurnerBackendTest, StdioPseudoDriveLooksLikeABlankOverwritableDisc) {
  LibburnBackend backend;
  BurnError error;
  // The "stdio:" prefix makes libburn treat a plain file path as a drive, so the test needs no
  // hardware.
  auto device = backend.Open({2, {}, "stdio:" + (m_temp / "disc.iso").string()}, true, nullptr, error);
  ASSERT_TRUE(device) << error.Describe();
  int type = 0;
  bool blank = false;
  EXPECT_FALSE(device->GetInsertedDiscType(type).Failed());
  // Type 9 is what the profile table gives for 0x1A, which agrees with the DVD+RW write format
  // expected below.
  EXPECT_EQ(type, 9);
  EXPECT_FALSE(device->IsDiscBlank(blank).Failed());
  EXPECT_TRUE(blank);
  MediaFormats formats{};
  device->GetAdvancedSupportedMediaFormats(formats);
  // Slot 0 holds the length of the array, not a format flag.
  EXPECT_EQ(formats[0], kMediaFormatsSize);
  EXPECT_EQ(formats[media::kWriteDvdPlusRw], 1);
  EXPECT_FALSE(device->TestUnitReady().Failed());
}

TEST_F(BurnerBackendTest, StdioPseudoDriveRefusesAudioAsAFailure) {
  const auto wav = m_temp / "a.wav";
  vxtest::WriteCdWav(wav, vxtest::CdRamp(44100 / 10, 3));
  LibburnBackend backend;
  BurnError error;
  auto device = backend.Open({2, {}, "stdio:" + (m_temp / "audio.img").string()}, true, nullptr, error);
  ASSERT_TRUE(device) << error.Describe();
  EXPECT_FALSE(device->TrackAtOnceFromFile(wav.string(), false, 150).Failed());  // collected
  // The track was only collected before, so the refusal comes out of the close and not out of
  // TrackAtOnceFromFile. A caller that checks only the track calls would miss it.
  const BurnError tao = device->CloseSession();
  EXPECT_TRUE(tao.Failed());
  EXPECT_FALSE(tao.text.empty());
  // Disc-at-once takes its whole file list in one call and reports the failure from that call,
  // with no close needed.
  const BurnError dao = device->DiscAtOncePQFromFile({{wav.string()}}, false);
  EXPECT_TRUE(dao.Failed());
  EXPECT_FALSE(dao.text.empty()) << dao.Describe();
}

TEST_F(BurnerBackendTest, CdTextPacksCarryDiscAndTrackTexts) {
  // Item 0 describes the disc and item n track n, each with the performer before the title.
  const std::vector<CdTextItem> items = {{"Disc Artist", "Disc Album"}, {"Ann", "First"}, {"Bob", "Second"}};
  const std::vector<uint8_t> packs = BuildCdTextPacks(items);
  // A CD-Text pack is 18 bytes long: 4 of header, 12 of text and 2 of checksum.
  ASSERT_EQ(packs.size() % 18, 0u);
  // Pack type 0x80 holds titles and 0x81 performers, the reverse of the order within an item.
  EXPECT_EQ(vxtest::DecodeCdTextPacks(packs, 0x80),
            (std::vector<std::string>{"Disc Album", "First", "Second"}));
  EXPECT_EQ(vxtest::DecodeCdTextPacks(packs, 0x81), (std::vector<std::string>{"Disc Artist", "Ann", "Bob"}));
}

TEST_F(BurnerBackendTest, ImageBackendWritesTrackAtOnceWithGapsThatLibcdioReadsBack) {
  ImageBackend backend(m_temp.path().string());
  backend.AddDrive("image0");
  const auto a = m_temp / "a.wav", b = m_temp / "b.wav";
  // Neither length fills whole sectors, so both tracks end in a partly used sector that has to be
  // padded.
  const auto sa = vxtest::CdRamp(44100 + 17, 1), sb = vxtest::CdRamp(44100 / 2, 7);
  vxtest::WriteCdWav(a, sa);
  vxtest::WriteCdWav(b, sb);
  BurnError error;
  auto device = backend.Open({2, {}, "image0"}, true, nullptr, error);
  ASSERT_TRUE(device);
  ASSERT_FALSE(device->TrackAtOnceFromFile(a.string(), false, 150).Failed());
  ASSERT_FALSE(device->TrackAtOnceFromFile(b.string(), false, 150).Failed());
  ASSERT_FALSE(std::filesystem::exists(backend.CuePath("image0")));  // not complete before the close
  ASSERT_FALSE(device->CloseSession().Failed());

  const vxtest::BurnedDisc disc = vxtest::ReadBurnedImage(backend.CuePath("image0"));
  ASSERT_EQ(disc.tracks.size(), 2u);
  // The gap of 150 sectors of silence lies between the first track's samples and the second's.
  std::vector<int16_t> first = vxtest::PadToSector(sa);
  // 150 sectors of 2352 bytes at 2 bytes a sample are 176400 samples, or two seconds of stereo
  // silence. They count towards track 1, because a track read back runs until the next one starts.
  first.resize(first.size() + 150 * 2352 / 2, 0);
  EXPECT_EQ(disc.tracks[0].samples, first);
  EXPECT_EQ(disc.tracks[1].samples, vxtest::PadToSector(sb));
}

TEST_F(BurnerBackendTest, ImageBackendDiscAtOnceCarriesCdTextAndFailuresLeaveNoImage) {
  ImageBackend backend(m_temp.path().string());
  backend.AddDrive("image0");
  const auto a = m_temp / "a.wav";
  vxtest::WriteCdWav(a, vxtest::CdRamp(3000, 2));
  BurnError error;
  auto device = backend.Open({2, {}, "image0"}, true, nullptr, error);
  ASSERT_TRUE(device);
  // The texts are set track first and disc second: the index places them, not the order of the
  // calls. The double quotes come back as single ones, since a CUE sheet delimits its strings with
  // double quotes.
  device->SetCDTextItem(1, "Ann", "Song \"One\"");
  device->SetCDTextItem(0, "Disc Artist", "Disc Album");
  ASSERT_FALSE(device->DiscAtOnceRawPWFromFile({{a.string()}}, false).Failed());
  const vxtest::BurnedDisc disc = vxtest::ReadBurnedImage(backend.CuePath("image0"));
  ASSERT_EQ(disc.tracks.size(), 1u);
  EXPECT_EQ(disc.title, "Disc Album");
  EXPECT_EQ(disc.performer, "Disc Artist");
  EXPECT_EQ(disc.tracks[0].title, "Song 'One'");
  EXPECT_EQ(disc.tracks[0].performer, "Ann");

  // A failing write, a missing track and a busy drive.
  backend.Drive("image0").failures["TrackAtOnceFromFile"] = BurnError::Make(kBurnWriteFailed, "write error", 5);
  EXPECT_EQ(device->TrackAtOnceFromFile(a.string(), false, 0).exception, kBurnWriteFailed);
  // The disc-at-once burn above had left a CUE at this path, so the failed write must also have
  // removed the earlier image.
  EXPECT_FALSE(std::filesystem::exists(backend.CuePath("image0")));
  EXPECT_EQ(device->DiscAtOncePQFromFile({{(m_temp / "gone.wav").string()}}, false).exception, kBurnBadInput);
  // One exclusive open is refused as busy; that uses up the count, and the same open then
  // succeeds.
  backend.Drive("image0").busyExclusiveOpens = 1;
  EXPECT_FALSE(backend.Open({2, {}, "image0"}, true, nullptr, error));
  EXPECT_EQ(error.exception, kBurnDriveBusy);
  EXPECT_TRUE(backend.Open({2, {}, "image0"}, true, nullptr, error));
}

}  // namespace
