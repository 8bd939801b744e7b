/*
 * Rips tracks of a CD image to WAV files and compares the files with the bytes the image was made
 * from. RipTrack settles the target, asking about an existing file if need be, and WaitForTrack
 * then waits for the copying to end. To provoke read errors and cancels, a test replaces the
 * global drive factory with one that makes drives following a shared plan. The rest covers several
 * tracks in one file with their markers, and the cleaning of file and folder names.
 */
#include "cd/CdRipper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Profile.h"
#include "support/CdImage.h"
#include "support/Fixtures.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"

namespace fs = std::filesystem;

namespace {

using vxtest::AudioTrack;
using vxtest::CdImage;
using vxtest::CdImageSpec;
using vxtest::DataTrack;

// Reads four bytes, least significant first; the caller makes sure that they exist. Each char goes
// through uint8_t so that bytes from 0x80 up are not sign-extended, and the top one is widened to
// unsigned before the shift so as not to reach a sign bit. The bytes 44 AC 00 00 give 44100.
uint32_t Le32At(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// The sample bytes of a WAV file, checked to be a valid CD-format file whose RIFF and data sizes
// agree with its length.
std::vector<uint8_t> WavData(const fs::path& path) {
  std::string bytes = vxtest::ReadBytes(path);
  EXPECT_GE(bytes.size(), 44u) << path;
  // EXPECT only records the failure, so a short file has to leave here before the header fields
  // are read past its end.
  if (bytes.size() < 44) return {};
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The RIFF size leaves out the "RIFF" id and the size field itself, 8 bytes.
  EXPECT_EQ(Le32At(bytes, 4), bytes.size() - 8) << "RIFF size of " << path;
  // The first chunk follows "RIFF", the size and "WAVE", 12 bytes in all.
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::string id = bytes.substr(at, 4);
    uint32_t size = Le32At(bytes, at + 4);
    if (id == "fmt ") {
      // Offsets count from the chunk's id: 8 bytes of id and size, 2 of format tag, then the
      // channels at 10 and the sample rate at 12.
      EXPECT_EQ(Le32At(bytes, at + 12), 44100u);
      EXPECT_EQ(static_cast<uint8_t>(bytes[at + 10]), 2);
    }
    if (id == "data") {
      // This also demands that the data chunk is the last one in the file.
      EXPECT_EQ(at + 8 + size, bytes.size()) << "data size of " << path;
      // The end is limited to the file's length, so a wrong size gives a failed check and not a
      // read out of range.
      return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(at + 8),
                                  bytes.begin() + static_cast<ptrdiff_t>(std::min<size_t>(at + 8 + size, bytes.size())));
    }
    // RIFF chunks start at even offsets; an odd size is followed by one pad byte that the size
    // does not count.
    at += 8 + size + (size & 1);
  }
  ADD_FAILURE() << "no data chunk in " << path;
  return {};
}

// A drive over an image whose reads fail on purpose: the first `failures` attempts at each block
// in `failAt`, or every read from `failFrom` on; `onRead` runs before each read.
class FlakyDrive final : public ICdDrive {
 public:
  // The plan belongs to the test and has to outlive the drives that refer to it. `failAt` is
  // matched against the first block of a read only: with 10 in it, a read of 26 blocks from 0 does
  // not fail. A negative `failFrom` switches that rule off.
  struct Plan {
    std::vector<int32_t> failAt;
    int failures = 0;
    int32_t failFrom = -1;
    std::function<void()> onRead;
    std::atomic<int> reads{0};
  };
  explicit FlakyDrive(Plan& plan) : m_plan(plan) {}
  bool Open(const std::string& device, bool jitter) override { return m_real.Open(device, jitter); }
  bool ReadToc(CdToc& toc) override { return m_real.ReadToc(toc); }
  bool SetSpeed(int kbps) override { return m_real.SetSpeed(kbps); }
  // Gives the same code as the planned failures, whatever the real reader last reported.
  int LastError() const override { return kCdErrAspi; }
  int ReadAudioBlocks(int32_t block, int count, uint8_t* out) override {
    // Counted before the hook runs, so the hook sees the current read included. Failed attempts
    // count too.
    ++m_plan.reads;
    if (m_plan.onRead) m_plan.onRead();
    // A read that so much as touches `failFrom` fails as a whole; no blocks before it are
    // delivered.
    if (m_plan.failFrom >= 0 && block + count > m_plan.failFrom) return kCdErrAspi;
    for (int32_t at : m_plan.failAt) {
      // operator[] starts a block's count at 0. With `failures` at 2 the first two attempts fail
      // and the third goes to the real reader.
      if (at == block && m_failed[block] < m_plan.failures) {
        ++m_failed[block];
        return kCdErrAspi;
      }
    }
    return m_real.ReadAudioBlocks(block, count, out);
  }

 private:
  Plan& m_plan;
  CdReader m_real;
  // Failed attempts by block. They belong to this drive, so a new drive on the same plan starts
  // again from zero.
  std::map<int32_t, int> m_failed;
};

class CdRipperTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    CdImageSpec spec;
    spec.title = "Disc";
    spec.tracks = {AudioTrack(100, 1, "One"), AudioTrack(7, 2, "Two"), DataTrack(30)};
    m_image = vxtest::WriteCdImage(m_temp / "disc.cue", spec);
    platform::FileDialogResponder::Instance().Clear();
  }
  void TearDown() override {
    // The factory is global and refers to a plan local to the test, which is gone by now; left in
    // place it would hand a dangling reference to the next test.
    CdDriveFactory() = nullptr;
    VxTest::TearDown();
  }
  void UseFlakyDrive(FlakyDrive::Plan& plan) {
    CdDriveFactory() = [&plan] { return std::make_unique<FlakyDrive>(plan); };
  }
  // True means that the track was started, which also holds for one that later ends with an error.
  bool Rip(CdRipper& ripper, int track, const fs::path& target) {
    bool started = ripper.RipTrack(m_image.cuePath.string(), track, target.string());
    if (started) ripper.WaitForTrack();
    return started;
  }
  const std::vector<uint8_t>& TrackBytes(int n) { return m_image.tracks[n - 1].bytes; }

  CdImage m_image;
};

TEST_F(CdRipperTest, TracksRipToWavFilesHoldingTheImagesBytesWithAndWithoutJitterCorrection) {
  for (bool jitter : {false, true}) {
    SCOPED_TRACE(jitter ? "paranoia" : "raw");
    for (int track : {1, 2}) {  // track 2 is shorter than one 26-block read
      CdRipper ripper;
      ripper.options.jitter = jitter;
      // The second pass meets the files of the first and would otherwise have to ask about them.
      ripper.options.overwriteFiles = true;
      fs::path out = m_temp / ("t" + std::to_string(track) + ".wav");
      ASSERT_TRUE(Rip(ripper, track, out));
      EXPECT_EQ(WavData(out), TrackBytes(track)) << "track " << track;
      EXPECT_TRUE(ripper.LastError().empty());
    }
  }
  if (vxtest::HaveTool("sox")) {
    std::string info;
    ASSERT_EQ(vxtest::RunTool({"sox", "--i", "-s", (m_temp / "t1.wav").string()}, &info), 0);
    // sox counts sample frames: 2352 bytes a block at 4 bytes a frame are 588.
    EXPECT_EQ(std::stol(info), 100 * 588);
    ASSERT_EQ(vxtest::RunTool({"sox", "--i", (m_temp / "t1.wav").string()}, &info), 0);
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
  }
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(CdRipperTest, ReadsThatFailTwiceAreRetriedAndAThirdFailureEndsTheTrackWithAValidFile) {
  FlakyDrive::Plan plan;
  // The 100 blocks are read as 26, 26, 26 and 22, from 0, 26, 52 and 78. The entries have to be
  // such starting blocks to take effect.
  plan.failAt = {0, 26, 52};
  plan.failures = 2;
  UseFlakyDrive(plan);
  CdRipper ripper;
  ASSERT_TRUE(Rip(ripper, 1, m_temp / "retried.wav"));
  EXPECT_EQ(WavData(m_temp / "retried.wav"), TrackBytes(1));
  // Four good reads and two failed ones at each of the three blocks: 10.
  EXPECT_EQ(plan.reads.load(), 4 + 3 * 2);
  EXPECT_EQ(m_boxes.Count(), 0u);

  plan.failAt = {52};
  plan.failures = 3;
  plan.reads = 0;
  CdRipper failing;
  ASSERT_TRUE(Rip(failing, 1, m_temp / "failed.wav"));
  // The reads at 0 and 26 succeed, then block 52 is tried three times: 5. The read at 78 never
  // happens.
  EXPECT_EQ(plan.reads.load(), 2 + 3);
  EXPECT_EQ(failing.LastError(), "Error at 52 " + GetRipperErrorText(kCdErrAspi) + "\n");
  EXPECT_EQ(m_boxes.LastText(), failing.LastError());
  EXPECT_TRUE(failing.Cancelled());  // the session's track loop stops
  // What was read before the error is kept: 52 blocks, with the header sizes matching.
  std::vector<uint8_t> expected(TrackBytes(1).begin(), TrackBytes(1).begin() + 52 * kCdBlockBytes);
  EXPECT_EQ(WavData(m_temp / "failed.wav"), expected);
}

TEST_F(CdRipperTest, ACutShortImageAndACancelLeaveValidFilesAndNothingWrittenLeavesNoFile) {
  CdImageSpec spec;
  spec.tracks = {AudioTrack(60, 1), AudioTrack(40, 2), AudioTrack(40, 3)};
  spec.truncateBinBy = 70 * 2352;  // track 2 ends after 10 of its blocks
  CdImage cut = vxtest::WriteCdImage(m_temp / "cut.cue", spec);
  for (bool jitter : {false, true}) {
    CdRipper ripper;
    ripper.options.jitter = jitter;
    // Separate names keep the second pass from raising the overwrite question.
    fs::path out = m_temp / (jitter ? "cut_j.wav" : "cut.wav");
    ASSERT_TRUE(ripper.RipTrack(cut.cuePath.string(), 2, out.string()));
    ripper.WaitForTrack();
    // The block in the message counts from the start of the disc, not of the track: 60 + 10 = 70.
    EXPECT_EQ(ripper.LastError().rfind("Error at 70 ", 0), 0u) << ripper.LastError();
    std::vector<uint8_t> expected(cut.tracks[1].bytes.begin(), cut.tracks[1].bytes.begin() + 10 * kCdBlockBytes);
    EXPECT_EQ(WavData(out), expected);
  }

  FlakyDrive::Plan plan;
  // Block 0 on, so no read succeeds and the target must not be left behind as an empty WAV.
  plan.failFrom = 0;
  UseFlakyDrive(plan);
  CdRipper nothing;
  ASSERT_TRUE(Rip(nothing, 1, m_temp / "nothing.wav"));
  EXPECT_FALSE(fs::exists(m_temp / "nothing.wav"));

  FlakyDrive::Plan slow;
  CdRipper cancelled;
  slow.onRead = [&] {
    // The cancel falls into the second read, which is still completed and written; the file
    // therefore holds 2 * 26 = 52 blocks.
    if (slow.reads == 2) cancelled.Cancel();
  };
  UseFlakyDrive(slow);
  ASSERT_TRUE(Rip(cancelled, 1, m_temp / "cancelled.wav"));
  std::vector<uint8_t> expected(TrackBytes(1).begin(), TrackBytes(1).begin() + 2 * 26 * kCdBlockBytes);
  EXPECT_EQ(WavData(m_temp / "cancelled.wav"), expected);
  // A cancel by the user is not reported as an error.
  EXPECT_TRUE(cancelled.LastError().empty());
}

// The overwrite question of an existing file, over "OverwriteFiles", "Open files after ripping"
// and the answers; "Open files after ripping" no longer silences it.
TEST_F(CdRipperTest, AnExistingFileIsReplacedOnlyAfterTheUserAgreed) {
  struct Case {
    const char* name;
    bool overwriteFiles, openFiles;
    int answer;                        // 0: no question expected
    std::optional<std::string> saveAs;  // scripted Save As after No
    bool ripped;
    const char* writtenTo;  // file that gets the track
  };
  const Case cases[] = {
      {"setting on", true, false, 0, {}, true, "old.wav"},
      {"yes", false, false, platform::IDYES, {}, true, "old.wav"},
      {"yes with open files", false, true, platform::IDYES, {}, true, "old.wav"},
      {"no, renamed", false, false, platform::IDNO, std::string("renamed.wav"), true, "renamed.wav"},
      {"no, Save As cancelled", false, true, platform::IDNO, std::nullopt, false, nullptr},
      {"cancel", false, false, platform::IDCANCEL, {}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each row, so that a file renamed or replaced in one cannot influence the
    // next.
    fs::remove_all(m_temp / "out");
    fs::create_directories(m_temp / "out");
    const fs::path old = m_temp / "out" / "old.wav";
    vxtest::WriteBytes(old, "keep me");
    // A recorder of its own for each row starts the count of boxes at zero.
    vxtest::MessageBoxRecorder boxes;
    if (c.answer) boxes.Answer({c.answer});
    // The Save As dialog follows only the answer No. A queued nullopt stands for cancelling it,
    // which must end without a rip.
    if (c.answer == platform::IDNO) {
      platform::FileDialogResponder::Instance().QueueAnswer(
          c.saveAs ? std::optional<std::string>((m_temp / "out" / *c.saveAs).string()) : std::nullopt);
    }
    CdRipper ripper;
    ripper.options.overwriteFiles = c.overwriteFiles;
    ripper.options.openFiles = c.openFiles;
    // Any refusal has to come from RipTrack itself, before copying starts.
    EXPECT_EQ(Rip(ripper, 2, old), c.ripped);
    ASSERT_EQ(boxes.Count(), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_EQ(boxes.Shown()[0].caption, "Overwrite file");
      EXPECT_NE(boxes.Shown()[0].text.find(old.string() + " already exists"), std::string::npos);
    }
    if (c.writtenTo) {
      EXPECT_EQ(WavData(m_temp / "out" / c.writtenTo), TrackBytes(2));
      // Target follows the Save As choice, not the path passed in.
      EXPECT_EQ(ripper.Target(), (m_temp / "out" / c.writtenTo).string());
    }
    // The null test comes first because a std::string must not be built from a null pointer.
    if (!c.writtenTo || std::string(c.writtenTo) != "old.wav") {
      EXPECT_EQ(vxtest::ReadBytes(old), "keep me");
    }
  }
}

TEST_F(CdRipperTest, OneFileModeAppendsTracksAndMarksEachStartWithItsTitle) {
  // One ripper serves both tracks: the file being appended to and the markers carry over from one
  // RipTrack to the next.
  CdRipper ripper;
  ripper.options.oneFile = true;
  const fs::path out = m_temp / "Disc.wav";
  ripper.trackTitle = "One";
  ASSERT_TRUE(Rip(ripper, 1, out));
  ripper.trackTitle = "Two";
  ASSERT_TRUE(Rip(ripper, 2, out));
  std::vector<uint8_t> both = TrackBytes(1);
  both.insert(both.end(), TrackBytes(2).begin(), TrackBytes(2).end());
  EXPECT_EQ(WavData(out), both);
  ASSERT_EQ(ripper.Markers().size(), 2u);
  EXPECT_EQ(ripper.Markers()[0].position, 0u);
  EXPECT_STREQ(ripper.Markers()[0].label, "One");
  // Marker positions are byte offsets into the sample data: track 1 has 100 blocks, so the second
  // marker lies at 235200.
  EXPECT_EQ(ripper.Markers()[1].position, TrackBytes(1).size());
  EXPECT_STREQ(ripper.Markers()[1].label, "Two");
  // The second rip finds the file of the first and must append without asking.
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(CdRipperTest, NamesAreCleanedAndFoldersFollowTheDiscNames) {
  // Each dot becomes an underscore and each slash a hyphen, so a title cannot lead out of the
  // chosen folder. The extension is added after the cleaning and keeps its dot.
  EXPECT_EQ(RipFileName("01 ../../etc/passwd", kCdRipWav, false, ""), "01 __-__-etc-passwd.wav");
  EXPECT_EQ(RipFileName("a:b?\x01", kCdRipMp3, false, ""), "a_b-_.mp3");
  // A name of blanks gives an empty result without an extension, which callers can test for.
  EXPECT_EQ(RipFileName("  ", kCdRipOgg, false, ""), "");
  // In one-file mode the disc title names the file; if it is empty, the track's name is used.
  EXPECT_EQ(RipFileName("01 Track", kCdRipWav, true, "Best Of"), "Best Of.wav");
  EXPECT_EQ(RipFileName("01 Track", kCdRipWav, true, ""), "01 Track.wav");

  std::string folder;
  EXPECT_TRUE(ChooseRipFolder(m_temp.path().string(), false, "A", "B", folder));
  // The folder comes back with a trailing slash, ready to have a file name appended.
  EXPECT_EQ(folder, m_temp.path().string() + "/");
  // The base folder itself has to exist; a missing one is reported and not created.
  EXPECT_FALSE(ChooseRipFolder((m_temp / "missing").string(), false, "A", "B", folder));
  EXPECT_NE(m_boxes.LastText().find("ERROR: Cannot access the destination path"), std::string::npos);

  m_boxes.Answer({platform::IDYES});
  ASSERT_TRUE(ChooseRipFolder(m_temp.path().string(), true, "Artist", "Title", folder));
  EXPECT_EQ(folder, (m_temp / "Artist" / "Title").string() + "/");
  EXPECT_TRUE(fs::is_directory(folder));
  m_boxes.Answer({platform::IDYES});
  // An empty artist drops its level, leaving no empty path component.
  ASSERT_TRUE(ChooseRipFolder(m_temp.path().string(), true, "", "Solo", folder));
  EXPECT_EQ(folder, (m_temp / "Solo").string() + "/");

  // 0 gives the default of 4 and values above 12 are cut to 12; a value between, such as 7, passes
  // unchanged.
  EXPECT_EQ(EffectiveLimitFactor(0), 4);
  EXPECT_EQ(EffectiveLimitFactor(13), 12);
  EXPECT_EQ(EffectiveLimitFactor(7), 7);
}

}  // namespace
