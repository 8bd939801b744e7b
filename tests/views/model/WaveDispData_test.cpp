// Display data from samples and from the peak file, the peak-file build and where markers are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PaneTestSupport.h"
#include "support/Signals.h"
#include "views/model/WaveDisp.h"
#include "wave/CutListInterface.h"
#include "wave/PeakFile.h"

namespace {

namespace fs = std::filesystem;
using panetest::PaneTest;
using panetest::Ramp;

// Drops the low 8 bits: 25600 gives 100 and -76800 gives -300. The shift rounds downward, so -1
// stays -1 and does not become 0.
int16_t Display(int32_t sample) { return static_cast<int16_t>(sample >> 8); }

// What the sample path must give, by the rules: slot = trunc(count / samples x sample index)
// (stereo: per frame, the left value at 2 x slot), the signed value of largest magnitude, the
// earliest among equals.
std::vector<int16_t> ExpectedFromSamples(const std::vector<int32_t>& samples, int channels, size_t first, size_t count,
                                         int values) {
  std::vector<int16_t> out(static_cast<size_t>(values), 0);
  const double ratio = static_cast<double>(values) / static_cast<double>(count);
  for (size_t i = 0; i < count; ++i) {
    const int16_t v = Display(samples[first + i]);
    // An example in stereo with 4096 values for 100000 samples: sample 100 is the left one of
    // frame 50, which gives trunc(2.048) = 2 and slot 4. Its right partner, 101, uses the same
    // frame and gets slot 5.
    size_t slot;
    if (channels == 2)
      slot = 2 * static_cast<size_t>(ratio * 0.5 * static_cast<double>(i - i % 2)) + i % 2;
    else
      slot = static_cast<size_t>(ratio * static_cast<double>(i));
    // abs works on int here, so -32768 becomes 32768 without overflow and still wins over 32767.
    if (std::abs(v) > std::abs(out[slot])) out[slot] = v;
  }
  return out;
}

TEST_F(PaneTest, SampleReadsGiveEachSampleItsValueAndWidenShortRanges) {
  const std::vector<int32_t> samples = Ramp(1000, 2);
  Attach(MakeWav("s.wav", samples, 2));
  // Positions are bytes and a stereo frame takes 4, so the view covers frames 100 to 199, which
  // are samples 200 to 399. With one value per sample the envelope flag stays 0.
  pane.SetVisibleRange(400, 800);  // 100 frames
  EXPECT_EQ(pane.DisplayCount, 200);
  EXPECT_EQ(pane.EnvelopeFlag, 0);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(pane.DisplayBuffer[static_cast<size_t>(i)], Display(samples[200 + i])) << i;

  // The start stays where it was asked for and the end moves out, so the values still begin at
  // sample 200.
  pane.SetVisibleRange(400, 432);  // 8 frames: widened to 16
  EXPECT_EQ(pane.DisplayCount, 32);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(pane.DisplayBuffer[static_cast<size_t>(i)], Display(samples[200 + i])) << i;

  // Frame 999 is the last one. Its two samples fill values 0 and 1, and the widened part behind
  // them stays 0.
  pane.SetVisibleRange(3996, 4000);  // widened past the end of the data: no short read, no message
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_EQ(pane.DisplayBuffer[0], Display(samples[1998]));
  EXPECT_EQ(pane.DisplayBuffer[2], 0);
}

TEST_F(PaneTest, SampleReadsKeepTheEarliestLargestMagnitude) {
  std::vector<int32_t> samples(64, 0);
  samples[0] = 25600;   // +100
  samples[1] = -76800;  // -300
  samples[2] = 76800;   // +300 later: does not replace -300
  Attach(MakeWav("e.wav", samples, 1));
  int16_t values[4] = {};
  int32_t count = 1;
  // 32 bytes are 16 mono samples, all folded into the single value asked for.
  ASSERT_TRUE(pane.ReadSampleData(values, &count, 0, 32));
  EXPECT_EQ(values[0], -300);
}

TEST_F(PaneTest, SamplePathAgreesWithTheRuleOverManySamplesPerValue) {
  for (int channels : {1, 2}) {
    const std::vector<int32_t> samples = vxtest::Noise(0.8, 60000, channels, 7 + channels);
    Attach(MakeWav("n" + std::to_string(channels) + ".wav", samples, channels));
    // Bytes in a frame of 16-bit samples. The view below is in bytes, while the expected values
    // are counted in samples, hence the different factors.
    const uint32_t frame = 2u * channels;
    pane.SetVisibleRange(1000 * frame, 51000 * frame);
    // 50000 frames share at most 4096 values, so a value stands for several samples and the flag
    // is set.
    EXPECT_EQ(pane.EnvelopeFlag, 1);
    const auto expected =
        ExpectedFromSamples(samples, channels, 1000u * channels, 50000u * channels, pane.DisplayCount);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pane.DisplayBuffer.begin())) << channels;
  }
}

TEST_F(PaneTest, PeakPathAgreesWithBlockPeaksOfTheSamples) {
  constexpr int kBlocks = 4096;  // two peak blocks per display slot over the whole file
  const std::vector<int32_t> samples = vxtest::Noise(0.9, kBlocks * 204, 2, 99);
  Attach(MakeWav("peaks.wav", samples, 2));
  std::vector<int16_t> blockPeak(kBlocks * 2, 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Sample to frame to block: samples 408 and 409 are frame 204, the first of block 1. Left and
    // right peaks alternate in blockPeak. They are magnitudes without a sign, and the noise level
    // of 0.9 keeps them within 16 bits.
    const size_t block = i / 2 / 204;
    blockPeak[block * 2 + i % 2] =
        std::max<int16_t>(blockPeak[block * 2 + i % 2], static_cast<int16_t>(std::abs(samples[i] >> 8)));
  }
  // The overview: every slot holds the larger of its two blocks' peaks.
  ASSERT_EQ(pane.OverviewCount, 4096);
  // Slot s joins blocks 2s and 2s + 1. For slot 3 these are blocks 6 and 7, whose left peaks stand
  // at 12 and 14 and right peaks at 13 and 15.
  for (int slot = 0; slot < 2048; ++slot)
    for (int c = 0; c < 2; ++c)
      ASSERT_EQ(
          pane.OverviewBuffer[static_cast<size_t>(slot * 2 + c)],
          std::max(blockPeak[static_cast<size_t>(slot * 4 + c)], blockPeak[static_cast<size_t>(slot * 4 + 2 + c)]))
          << slot;
  EXPECT_EQ(pane.EnvelopeFlag, 1);

  // A zoomed view of exactly 204 x 4096 samples still reads peaks: one block per slot.
  pane.SetVisibleRange(1000 * 204 * 4, 3048 * 204 * 4);
  EXPECT_EQ(pane.EnvelopeFlag, 1);
  ASSERT_EQ(pane.DisplayCount, 4096);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(pane.DisplayBuffer[static_cast<size_t>(i)], blockPeak[2000u + i]) << i;
  // One frame fewer reads samples instead (signed values).
  pane.SetVisibleRange(1000 * 204 * 4, 3048 * 204 * 4 - 4);
  const auto expected = ExpectedFromSamples(samples, 2, 1000u * 204 * 2, 2048u * 204 * 2 - 2, 4096);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pane.DisplayBuffer.begin()));
}

TEST_F(PaneTest, DisplayLimitCutsSampleReadsWithPeakFilesOff) {
  // Both settings have to be in place before Attach, which already reads the display data.
  GetGlobals().DontUsePeakFile = 1;
  GetGlobals().DispLimit = 100000;
  Attach(MakeWav("lim.wav", std::vector<int32_t>(300000, 1000 << 8), 1));
  EXPECT_FALSE(fs::exists(GetPeakFileNameFor(pane.GetWavePath())));
  ASSERT_EQ(pane.DisplayCount, 2048);
  // Reading stops at the first chunk starting past 100000 samples: 102400 samples were read,
  // which fill the slots up to trunc(2048 / 300000 x 102399) = 699.
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(pane.DisplayBuffer[static_cast<size_t>(i)], i <= 699 ? 1000 : 0) << i;
}

TEST_F(PaneTest, BuildKeepsTheLargestPeakOfAMonoFileInTheFirstChannel) {
  std::vector<int32_t> samples(5000, 0);
  samples[10] = 5000 << 8;
  // The largest peak is negative and comes later, so the build has to compare magnitudes over the
  // whole file. The result is kept at sample scale, 7000 << 8, not cut to display values.
  samples[4000] = -(7000 << 8);
  Attach(MakeWav("mono.wav", samples, 1));
  EXPECT_EQ(pane.BuildPeakFile(0, 0), 0);
  EXPECT_EQ(pane.PeakMax[0], 7000 << 8);
  EXPECT_EQ(pane.PeakFileBuilt, 1);
  GetGlobals().DontUsePeakFile = 1;
  // Cleared by hand to show that a build with peak files off reports success without setting it
  // again.
  pane.PeakFileBuilt = 0;
  EXPECT_EQ(pane.BuildPeakFile(0, 0), 0);
  EXPECT_EQ(pane.PeakFileBuilt, 0);
}

TEST_F(PaneTest, WaveErrorsAndShortReadsAreReported) {
  std::vector<std::pair<std::string, int>> errors;
  // The handler is global and refers to the local errors, so it must be reset before this function
  // ends.
  WaveUtilsShowWaveError() = [&](const std::string& path, int code) {
    errors.emplace_back(path, code);
    return 0;
  };
  const std::string path = MakeWav("gone.wav", Ramp(1000, 2), 2);
  Attach(path);
  // Removed while attached: the next view has to report the path and a nonzero code once.
  fs::remove(path);
  pane.SetVisibleRange(0, 400);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, path);
  EXPECT_NE(errors[0].second, 0);
  WaveUtilsShowWaveError() = nullptr;

  // A file cut short after it was attached: the display shows what the file still holds.
  const std::vector<int32_t> samples = Ramp(20000, 2);
  const std::string cut = MakeWav("cut.wav", samples, 2);
  Attach(cut);
  // 20000 stereo frames are 80000 bytes, so half of the sound is gone. The first 10000 frames fill
  // the lower half of the 4096 values, and the last value stays 0.
  fs::resize_file(cut, fs::file_size(cut) - 40000);
  pane.SetVisibleRange(0, 80000);
  EXPECT_EQ(pane.DisplayBuffer[0], Display(samples[0]));
  EXPECT_EQ(pane.DisplayBuffer[4095], 0);
}

// ---------------------------------------------------------------- where markers are kept

// A FastEdit session that keeps its markers and records how it is let go.
class SessionFake : public ICutList {
 public:
  int Open(const std::string&, const WAVEFORMATEX&, uint32_t dataBytes, bool) override {
    open = true;
    total = dataBytes;
    return 0;
  }
  bool IsOpen() const override { return open; }
  void SetClosed() override { open = false; }
  bool KeepsSession() const override { return false; }
  uint32_t GetTotalBytes() const override { return total; }
  uint32_t GetReadPosition() const override { return position; }
  void Rewind() override { position = 0; }
  // Gives out zeros up to the nearer of readable and total. Lowering readable below total makes a
  // stream that ends before its stated length.
  int64_t Read(void* destination, int64_t bytes) override {
    const int64_t n = std::min<int64_t>(bytes, std::min(readable, total) - position);
    std::memset(destination, 0, static_cast<size_t>(std::max<int64_t>(0, n)));
    position += static_cast<uint32_t>(std::max<int64_t>(0, n));
    return n;
  }
  // Origin 0 counts from the start, any other value from the current position. With failSeek set
  // the position stays put.
  int64_t Seek(int64_t offset, int origin) override {
    if (failSeek) return -1;
    position = static_cast<uint32_t>(origin == 0 ? offset : position + offset);
    return position;
  }
  // The five release steps append their names to one string, so a single comparison checks both
  // which were called and in what order.
  void CloseSegmentFiles() override { calls += "close "; }
  void ClearSegments() override { calls += "segments "; }
  void ClearEdits() override { calls += "edits "; }
  void ClearPaths() override { calls += "paths "; }
  void DiscardSession() override { calls += "discard "; }
  int AddCut(int64_t, int64_t) override { return 0; }
  int AddPasteInsert(const std::string&, int64_t) override { return 0; }
  int AddPasteOver(const std::string&, int64_t, int64_t) override { return 0; }
  int AddInterpolate(const std::string&, int64_t, int64_t, const std::string&, const char*, int64_t) override {
    return 0;
  }
  int AddFilter(const std::string&, int64_t, int64_t, int64_t, const std::string&, const char*, int64_t) override {
    return 0;
  }
  bool SaveEditedFile(const BextChunk*, const std::string&) override { return true; }
  // Takes the whole table at once, replacing what was there before.
  bool SetMarkers(const MarkerSlot* slots, int count) override {
    markers.assign(slots, slots + count);
    return true;
  }
  // Copies all stored markers, so the caller's array must have room for them.
  void GetMarkers(MarkerSlot* slots, int* count) override {
    std::copy(markers.begin(), markers.end(), slots);
    *count = static_cast<int>(markers.size());
  }
  int32_t GetPeakMax(int64_t, int64_t, int32_t* right) override {
    *right = 0;
    return 0;
  }
  bool SeekPeaks(int64_t) override { return true; }
  int64_t ReadPeaks(void*, int64_t) override { return 0; }

  bool open = false;
  bool failSeek = false;
  uint32_t total = 0, position = 0;
  uint32_t readable = UINT32_MAX;  // the segments' files end here
  std::vector<MarkerSlot> markers;
  std::string calls;
};

TEST_F(PaneTest, FastEditMarkersLiveInTheSessionAndDetachReleasesIt) {
  SessionFake* session = nullptr;
  // The factory refers to the local session pointer and is set back to null before the test
  // returns; left in place, it would write through a dead reference.
  CutListFactory() = [&session] {
    auto list = std::make_unique<SessionFake>();
    session = list.get();
    return list;
  };
  const std::string path = MakeWav("fe.wav", Ramp(2000, 2), 2);
  auto buffer = std::make_unique<CWaveBuffer>(4096, 4096);
  // Set before Open, since it is what makes Open ask the factory for a session.
  buffer->m_bFastEdit = true;
  ASSERT_EQ(buffer->Open(path, true), 0);
  ASSERT_NE(session, nullptr);
  pane.AttachWave(buffer.get(), 1);
  pane.AddMarker(800);
  pane.AddMarker(400);
  ASSERT_EQ(session->markers.size(), 2u);
  // Added second but lower in the file: the markers are kept in order of position.
  EXPECT_EQ(session->markers[0].position, 400u);
  // Changed behind the pane's back. The new view must fetch the markers from the session again
  // rather than show its own copy.
  session->markers[1].position = 1200;  // the session's edit holds the truth
  pane.SetVisibleRange(0, 4000);
  EXPECT_EQ(pane.GetMarkerPosition(1), 1200u);
  // Drops whatever was recorded while opening, so that the string holds the detach alone.
  session->calls.clear();
  pane.DetachWave();
  EXPECT_EQ(session->calls, "close discard segments edits paths ");
  EXPECT_FALSE(session->open);
  EXPECT_EQ(pane.Wave, nullptr);
  CutListFactory() = nullptr;
}

TEST_F(PaneTest, ShortReadsAndFailedSeeksAreReported) {
  SessionFake* session = nullptr;
  CutListFactory() = [&session] {
    auto list = std::make_unique<SessionFake>();
    session = list.get();
    return list;
  };
  auto buffer = std::make_unique<CWaveBuffer>(4096, 4096);
  buffer->m_bFastEdit = true;
  ASSERT_EQ(buffer->Open(MakeWav("sr.wav", Ramp(20000, 2), 2), true), 0);
  pane.AttachWave(buffer.get(), 1);
  ASSERT_EQ(m_boxes.Count(), 0u);
  // The edited stream ends before the length the session gives: said once, the rest stays 0.
  session->readable = 20000;
  int16_t values[4096];
  int32_t count = 4096;
  EXPECT_FALSE(pane.ReadSampleData(values, &count, 0, 40000));
  // The repeated read fails again but must not show a second message.
  EXPECT_FALSE(pane.ReadSampleData(values, &count, 0, 40000));
  EXPECT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.LastText().find("inconsistant"), std::string::npos);
  session->failSeek = true;
  EXPECT_FALSE(pane.ReadSampleData(values, &count, 0, 400));
  // A find limited to position 0 tests that the text begins with these words.
  EXPECT_EQ(m_boxes.LastText().rfind("ERROR: Can not read the wave file.", 0), 0u);
  EXPECT_EQ(std::count(values, values + count, 0), count);
  pane.DetachWave();
  CutListFactory() = nullptr;
}

TEST_F(PaneTest, EndToEndMarkersSurviveReopeningTheFile) {
  // 200000 stereo frames of 4 bytes, 800000 bytes in all.
  const std::string path = MakeWav("e2e.wav", vxtest::Tone(440, 0.5, 44100, 200000, 2), 2);
  Attach(path);
  EXPECT_EQ(view.repaints, 0);
  pane.SetVisibleRange(40000, 400000);
  pane.SetSelectionStart(100000);
  pane.SetSelectionEnd(300000);
  const uint32_t viewStart = pane.GetViewStart(), viewEnd = pane.GetViewEnd();
  for (int i = 0; i < 6; ++i) {
    const uint32_t width = pane.GetViewEnd() - pane.GetViewStart();
    // Selects the middle three quarters of the view before zooming; / 4 * 4 keeps the margin on
    // whole frames. Rounds of different ranges make sure that zooming out has to restore
    // remembered views, not compute them.
    pane.SetSelectionStart(pane.GetViewStart() + width / 8 / 4 * 4);
    pane.SetSelectionEnd(pane.GetViewEnd() - width / 8 / 4 * 4);
    pane.ZoomIn(0.5, 0);
  }
  EXPECT_EQ(pane.ZoomDepth, 6);
  for (int i = 0; i < 6; ++i) pane.ZoomOut(0, 2);
  EXPECT_EQ(pane.GetViewStart(), viewStart);
  EXPECT_EQ(pane.GetViewEnd(), viewEnd);

  // The document and the silence filter reach the pane through their own interfaces.
  IMarkerTarget& silenceMarks = pane;
  IWavePane& document = pane;
  // In order the markers are 4000 "02", 8000 "01", 12000 "03". Moving the first to 20000 puts it
  // last, and renumbering gives 8000 "01", 12000 "02", 20000 "03". Deleting the first leaves
  // 12000, which becomes "Chorus", and 20000 "03".
  silenceMarks.AddMarker(8000);
  document.AddMarker(4000);
  document.AddMarker(12000);
  pane.SetMarkerPosition(0, 20000);  // "02" moves to the end
  document.RenumberMarkers();
  document.DeleteMarker(0);
  document.SetMarkerLabel("Chorus", 0);
  EXPECT_EQ(document.GetLength(), 800000u);
  EXPECT_EQ(document.GetMarkerCount(), 2);
  pane.DetachWave();

  // A second pane with a fresh buffer, so the markers it shows can only come from what was stored
  // with the file.
  CWaveDisp reopened;
  auto buffer = OpenBuffer(path);
  reopened.AttachWave(buffer.get(), 1);
  ASSERT_EQ(reopened.GetMarkerCount(), 2);
  EXPECT_EQ(reopened.GetMarkerPosition(0), 12000u);
  EXPECT_EQ(reopened.GetMarkerLabel(0), "Chorus");
  EXPECT_EQ(reopened.GetMarkerPosition(1), 20000u);
  EXPECT_EQ(reopened.GetMarkerLabel(1), "03");
  MarkerSlot slots[kMaxMarkers];
  int count = 0;
  // Reads the header directly to check the stored count without going through a pane.
  ASSERT_TRUE(CPeakFile().ReadPeakHeader(&count, path, slots));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(m_boxes.Count(), 0u);
  reopened.DetachWave();
}

TEST_F(PaneTest, MarkersOfAnotherFileAreNotCarriedOver) {
  Attach(MakeWav("a.wav", vxtest::Silence(1000, 2), 2));
  pane.AddMarker(400);
  const std::string b = MakeWav("b.wav", vxtest::Silence(1000, 2), 2);
  Attach(b);
  EXPECT_EQ(pane.GetMarkerCount(), 0);
  MarkerSlot slots[kMaxMarkers];
  // Starts at -1, so the 0 expected below must have been written by the read.
  int count = -1;
  ASSERT_TRUE(CPeakFile().ReadPeakHeader(&count, b, slots));
  EXPECT_EQ(count, 0);
}

TEST_F(PaneTest, MissingPeakFileIsCreatedToHoldTheMarkers) {
  const std::string path = MakeWav("mk.wav", vxtest::Silence(1000, 2), 2);
  Attach(path);
  // Attaching made the peak file; with it gone, adding a marker has to create it anew.
  fs::remove(GetPeakFileNameFor(path));
  pane.AddMarker(400);
  MarkerSlot slots[kMaxMarkers];
  int count = 0;
  ASSERT_TRUE(CPeakFile().ReadPeakHeader(&count, path, slots));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(slots[0].position, 400u);
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(PaneTest, MarkersThatCannotBeStoredAreKeptAndTheUserIsWarnedOnce) {
  // A peak file that cannot be written (a folder in its place, as no permission stops root).
  const std::string path = MakeWav("ro.wav", vxtest::Silence(1000, 2), 2);
  Attach(path);
  fs::remove(GetPeakFileNameFor(path));
  fs::create_directory(GetPeakFileNameFor(path));
  pane.AddMarker(400);
  pane.AddMarker(800);
  // Two failed saves for the same file, but one warning.
  EXPECT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.LastText().find("markers could not be saved"), std::string::npos);
  EXPECT_EQ(pane.GetMarkerCount(), 2);

  // Peak files off: nothing to hold them, but the pane keeps them while the file is open.
  GetGlobals().DontUsePeakFile = 1;
  Attach(MakeWav("off.wav", vxtest::Silence(1000, 2), 2));
  pane.AddMarker(100);
  // Another file gets its own warning, which makes two in total.
  EXPECT_EQ(m_boxes.Count(), 2u);
  pane.SetVisibleRange(0, 400);
  EXPECT_EQ(pane.GetMarkerCount(), 1);
  EXPECT_EQ(pane.GetMarkerPosition(0), 100u);
}

TEST_F(PaneTest, DamagedPeakHeaderLoadsAsAClampedTable) {
  const std::string path = MakeWav("dmg.wav", Ramp(5000, 2), 2);
  Attach(path);
  // Detached first, so the pane does not hold the file while its header is changed.
  pane.DetachWave();
  const std::string pkf = GetPeakFileNameFor(path);
  std::string bytes = vxtest::ReadBytes(pkf);
  ASSERT_GT(bytes.size(), kPeakHeaderSize);
  // Fills the marker table up to the count field, so a label has no end of its own and must be cut
  // at 255 characters.
  std::memset(bytes.data() + kPeakMarkerOffset, 'A', kPeakCountOffset - kPeakMarkerOffset);  // no terminators
  // Far more than the table holds; the loaded count must come down to 100.
  const uint32_t claimed = 5000;
  std::memcpy(bytes.data() + kPeakCountOffset, &claimed, 4);
  vxtest::WriteBytes(pkf, bytes);
  // Dated after the wave file, so that the damaged header gets read instead of the peak file
  // passing for outdated.
  fs::last_write_time(pkf, fs::last_write_time(path) + std::chrono::seconds(5));

  Attach(path);
  pane.SetVisibleRange(0, 0);
  EXPECT_EQ(pane.GetMarkerCount(), 100);
  EXPECT_EQ(pane.GetMarkerLabel(99).size(), 255u);
  pane.AddMarker(10);  // full
  EXPECT_EQ(pane.GetMarkerCount(), 100);
  // A cut over the whole 32-bit range removes every marker, even those whose damaged positions lie
  // far beyond the end of the sound.
  pane.RemoveMarkersForCut(0, 0xFFFFFFFFu);
  EXPECT_EQ(pane.GetMarkerCount(), 0);
}

}  // namespace
