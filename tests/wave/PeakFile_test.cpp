/*
 * Checks how peak files are built from wave files, read back for display, and replaced when they
 * are stale, foreign or cut short. A peak file is a header with markers followed by one 16-bit
 * value per channel for each block of 204 frames. Most tests write a small wave, build or damage
 * its peak file, and compare bytes or returned values. File times matter: a peak file older than
 * its wave is rebuilt, so tests set the times by hand to choose which path runs.
 */
#include "wave/PeakFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "WaveTestUtil.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "wave/CutListInterface.h"
#include "wave/Riff.h"
#include "wave/WaveBuffer.h"

namespace {

namespace fs = std::filesystem;

class PeakFileTest : public vxtest::VxTest {
 protected:
  // Samples are interleaved and use the 24-bit scale whatever the file's bit depth, so a 16-bit
  // peak is the sample divided by 256.
  std::string Wave(const std::string& name, const std::vector<int32_t>& samples, int channels = 2, int bits = 16) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.bitsPerSample = bits;
    const std::string path = (m_temp / name).string();
    vxtest::WriteWav(path, spec, samples);
    return path;
  }
  // Returns the peak values without the header. A file shorter than the header makes substr throw,
  // which fails the test.
  static std::string PeakBytes(const std::string& wavePath) {
    return vxtest::ReadBytes(GetPeakFileNameFor(wavePath)).substr(kPeakHeaderSize);
  }
};

// A remainder counts as a block from half its length, 102 frames. So 305 frames (204 + 101) give
// one peak, 306 (204 + 102) give two, and 101 alone give none. Each stereo peak takes 4 bytes.
TEST_F(PeakFileTest, OnePeakPerWholeOrHalfBlock) {
  struct Case {
    int frames;
    size_t peaks;
  } cases[] = {{204, 1}, {305, 1}, {306, 2}, {101, 0}, {102, 1}, {2040, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    const std::string path = Wave("n.wav", vxtest::Tone(100, 0.5, 44100, c.frames, 2));
    CPeakFile peaks;
    ASSERT_EQ(peaks.BuildPeakFile(path, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(PeakBytes(path).size(), c.peaks * 4);
    fs::remove(GetPeakFileNameFor(path));
  }
}

TEST_F(PeakFileTest, HeaderAndPeakValues) {
  // 408 frames are exactly two blocks. Frame f of channel c sits at index 2 * f + c.
  std::vector<int32_t> s(2 * 408, 0);
  s[2 * 10] = -8388608;     // left, block 0
  s[2 * 300 + 1] = 256000;  // right, block 1
  s[2 * 301] = -512;
  s[2 * 203] = 25600;  // left, the last frame of block 0: it must not show in block 1
  const std::string path = Wave("v.wav", s);
  CPeakFile peaks;
  MarkerSlot markers[kMaxMarkers] = {};
  // Marker positions are bytes into the audio data: 816 is 204 frames of 4 bytes, the start of
  // block 1.
  markers[0].position = 816;
  std::strcpy(markers[0].label, "start of speech");
  ASSERT_EQ(peaks.BuildPeakFile(path, 0, 0, 1, markers), 0);
  // The maxima keep the 24-bit scale and are not saturated, unlike the stored peaks.
  EXPECT_EQ(peaks.m_nLeftMax, 8388608);
  EXPECT_EQ(peaks.m_nRightMax, 256000);
  const std::string file = vxtest::ReadBytes(GetPeakFileNameFor(path));
  ASSERT_EQ(file.size(), kPeakHeaderSize + 8u);
  EXPECT_EQ(file.substr(0, 16), std::string("\x42\x1F\x07\xF6\x0A\x32\xD3\x11\xB0\x64\x82\xD9\x1B\xE8\xD7\x4D", 16));
  // The first marker slot starts right after the 16 leading bytes, with a 4-byte position and then
  // the label.
  EXPECT_EQ(file.substr(16, 4), vxtest::Le32(816));
  EXPECT_EQ(file.substr(20, 15), "start of speech");
  EXPECT_EQ(file.substr(kPeakCountOffset, 4), vxtest::Le32(1));
  // The full-scale negative peak saturates instead of wrapping to -32768.
  EXPECT_EQ(file.substr(kPeakHeaderSize), vxtest::Le16(32767) + vxtest::Le16(0) + vxtest::Le16(2) + vxtest::Le16(1000));
}

TEST_F(PeakFileTest, LevelIsTheMeanSquareOfEverySample) {
  const auto mono = vxtest::Tone(1000, 0.5, 44100, 44100, 1);
  const auto stereo = vxtest::Tone(1000, 0.5, 44100, 44100, 2);
  CPeakFile a, b;
  ASSERT_EQ(a.BuildPeakFile(Wave("m.wav", mono, 1, 24), 0, 0, 0, nullptr), 0);
  ASSERT_EQ(b.BuildPeakFile(Wave("s.wav", stereo, 2, 24), 0, 0, 0, nullptr), 0);
  // The level is compared with the root mean square. Averaging over the samples of both channels
  // gives stereo the same level as mono; adding the channels up would not.
  EXPECT_NEAR(a.m_dLevel, vxtest::Rms(mono), 2.0);
  EXPECT_NEAR(b.m_dLevel, a.m_dLevel, 2.0);
  // A range far from the start is measured over what was read, not over its end offset.
  CPeakFile c;
  // 44100 * 6 is the data size at 6 bytes per frame, so this starts halfway, and an end of 0 means
  // the end of the data. Dividing the sum by the end offset would halve the mean square and lower
  // the level by about 30%.
  ASSERT_EQ(c.BuildPeakFile((m_temp / "s.wav").string(), 44100 * 6 / 2, 0, 0, nullptr), 0);
  EXPECT_NEAR(c.m_dLevel, a.m_dLevel, a.m_dLevel * 1e-3);
}

TEST_F(PeakFileTest, RangeBuildRewritesOnlyItsBlocks) {
  const std::string path = Wave("r.wav", vxtest::Tone(300, 0.8, 44100, 204 * 40, 2));
  CPeakFile peaks;
  ASSERT_EQ(peaks.BuildPeakFile(path, 0, 0, 0, nullptr), 0);
  const std::string pkf = GetPeakFileNameFor(path);
  std::string file = vxtest::ReadBytes(pkf);
  ASSERT_EQ(file.size(), kPeakHeaderSize + 40u * 4u);
  std::string marked = file;
  // Overwrites the peaks but not the header, so an untouched record can be told from a rebuilt
  // one.
  for (size_t i = kPeakHeaderSize; i < marked.size(); ++i) marked[i] = '\x55';
  vxtest::WriteBytes(pkf, marked);
  // Bytes 10000..20000 widen to 8976..20408: records 11 to 25 are rebuilt.
  ASSERT_EQ(peaks.BuildPeakFile(path, 10000, 20000, 0, nullptr), 0);
  const std::string after = vxtest::ReadBytes(pkf);
  ASSERT_EQ(after.size(), file.size());
  for (int record = 0; record < 40; ++record) {
    const size_t at = kPeakHeaderSize + record * 4u;
    // Record 25 starts at byte 20400, and the widened range covers just 8 bytes of it, so its
    // value is not compared on either side.
    if (record >= 11 && record <= 24) {
      EXPECT_EQ(after.substr(at, 4), file.substr(at, 4)) << record;
    } else if (record < 11 || record > 25) {
      EXPECT_EQ(after.substr(at, 4), std::string(4, '\x55')) << record;
    }
  }
}

TEST_F(PeakFileTest, StalePeakFilesAreRebuiltKeepingMarkers) {
  const std::string path = Wave("st.wav", vxtest::Tone(50, 0.3, 44100, 204 * 10, 2));
  CPeakFile peaks;
  ASSERT_EQ(peaks.BuildPeakFile(path, 0, 0, 0, nullptr), 0);
  const std::string pkf = GetPeakFileNameFor(path);
  // Equal times still count as current; the peak file has to be older to be stale.
  fs::last_write_time(pkf, fs::last_write_time(path));
  EXPECT_TRUE(IsPeakFileCurrent(path, pkf));
  MarkerSlot markers[kMaxMarkers] = {};
  markers[0].position = 4;
  std::strcpy(markers[0].label, "keep me");
  ASSERT_TRUE(peaks.WritePeakHeader(path, markers, 1));

  // The wave file changes: louder, and newer than its peak file.
  vxtest::WavSpec spec;
  spec.channels = 2;
  vxtest::WriteWav(path, spec, vxtest::Tone(50, 0.9, 44100, 204 * 10, 2));
  // Set after both files are written, since writing the header above also renewed the peak file's
  // time.
  fs::last_write_time(pkf, fs::last_write_time(path) - std::chrono::seconds(2));
  EXPECT_FALSE(IsPeakFileCurrent(path, pkf));
  int16_t out[20];
  int count = 20;
  int64_t start = 0, end = 0;
  MarkerSlot read[kMaxMarkers];
  int readCount = 0;
  ASSERT_EQ(peaks.ReadPeakRangeOfFile(path, out, &count, &start, &end, read, &readCount), 1);
  EXPECT_TRUE(IsPeakFileCurrent(path, pkf));
  // The count is in values, not in pairs: 10 blocks of two channels make 20.
  EXPECT_EQ(count, 20);
  // The old tone peaked at 0.3 of full scale, so a value above 0.85 can come only from the new
  // samples.
  EXPECT_GT(*std::max_element(out, out + 20), 0.85 * 32767);
  ASSERT_EQ(readCount, 1);
  EXPECT_STREQ(read[0].label, "keep me");
}

TEST_F(PeakFileTest, ReadRangeReducesToTheRequestedCount) {
  std::vector<int32_t> s(204 * 100, 0);
  s[204 * 37] = 100 << 8;  // mono block 37
  const std::string path = Wave("red.wav", s, 1);
  CPeakFile peaks;
  int16_t out[10];
  int count = 10;
  int64_t start = 0, end = 0;
  ASSERT_EQ(peaks.ReadPeakRangeOfFile(path, out, &count, &start, &end, nullptr, nullptr), 1);
  // A start and end of 0 ask for the whole file, and the true end in bytes comes back: 20400 mono
  // frames of 2 bytes.
  EXPECT_EQ(end, 204 * 100 * 2);
  ASSERT_EQ(count, 10);
  // 100 blocks become 10 values of 10 blocks each, so the peak of block 37 lands in value 3. Each
  // value is the largest of its group, not an average, or 100 would show as 10.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], i == 3 ? 100 : 0) << i;
  // More values asked than the range has peaks: one value per peak.
  int16_t many[300];
  count = 300;
  // The range is in bytes and covers blocks 30 to 39, so block 37 is at index 7. The count is
  // lowered from 300 to the 10 peaks there are.
  start = 204 * 2 * 30;
  end = 204 * 2 * 40;
  ASSERT_EQ(peaks.ReadPeakRangeOfFile(path, many, &count, &start, &end, nullptr, nullptr), 1);
  ASSERT_EQ(count, 10);
  EXPECT_EQ(many[7], 100);
}

TEST_F(PeakFileTest, DisplayReadsTouchOnlyThePeakFile) {
  const std::string path = Wave("d.wav", vxtest::Tone(50, 0.5, 44100, 204 * 50, 2));
  CPeakFile peaks;
  ASSERT_EQ(peaks.BuildPeakFile(path, 0, 0, 0, nullptr), 0);
  // Silence the samples but keep the wave file's time: a read that looked at them would see zeros.
  const auto time = fs::last_write_time(path);
  std::string bytes = vxtest::ReadBytes(path);
  // The samples start at byte 44, after the header of a plain wave file.
  std::fill(bytes.begin() + 44, bytes.end(), '\0');
  vxtest::WriteBytes(path, bytes);
  // Without the old time the wave would look newer than its peak file and be scanned again.
  fs::last_write_time(path, time);
  int16_t out[50];
  int count = 50;
  int64_t start = 0, end = 0;
  ASSERT_EQ(peaks.ReadPeakRangeOfFile(path, out, &count, &start, &end, nullptr, nullptr), 1);
  EXPECT_GT(*std::max_element(out, out + count), 0.45 * 32767);
}

TEST_F(PeakFileTest, ForeignPeakFilesAreReportedByHeaderReadsAndRebuiltByPeakReads) {
  const std::string path = Wave("f.wav", vxtest::Tone(100, 0.5, 44100, 2040, 2));
  const std::string pkf = GetPeakFileNameFor(path);
  vxtest::WriteBytes(pkf, std::string(kPeakHeaderSize + 100, '\x01'));
  // Newer than the wave, so its age gives no reason to rebuild; the content alone has to.
  fs::last_write_time(pkf, fs::last_write_time(path) + std::chrono::seconds(1));
  MarkerSlot markers[kMaxMarkers];
  int n = 0;
  EXPECT_FALSE(CPeakFile().ReadPeakHeader(&n, path, markers));
  EXPECT_NE(m_boxes.LastText().find("An old peak file format has been detected"), std::string::npos);
  CPeakFile peaks;
  int16_t out[4];
  int count = 4;
  int64_t start = 0, end = 0;
  EXPECT_EQ(peaks.ReadPeakRangeOfFile(path, out, &count, &start, &end, nullptr, nullptr), 1);
  EXPECT_GT(*std::max_element(out, out + count), 0.45 * 32767);
  // Ten blocks of 4 bytes replace the 100 foreign ones, so nothing of the old file remains at the
  // end.
  EXPECT_EQ(PeakBytes(path).size(), 40u);
}

TEST_F(PeakFileTest, HostileHeaderIsBounded) {
  const std::string path = Wave("h.wav", vxtest::Silence(500, 2));
  CPeakFile peaks;
  ASSERT_EQ(peaks.BuildPeakFile(path, 0, 0, 0, nullptr), 0);
  const std::string pkf = GetPeakFileNameFor(path);
  std::string file = vxtest::ReadBytes(pkf);
  // The first 16 bytes stay as built, so the header is still recognised and the reader goes on to
  // the damaged fields.
  for (size_t i = 16; i < kPeakCountOffset; ++i) file[i] = 'A';  // labels without terminator
  file.replace(kPeakCountOffset, 4, vxtest::Le32(0x7FFFFFFF));
  vxtest::WriteBytes(pkf, file);
  MarkerSlot markers[kMaxMarkers];
  int n = 0;
  ASSERT_TRUE(peaks.ReadPeakHeader(&n, path, markers));
  EXPECT_EQ(n, kMaxMarkers);
  // A label without an end is cut to 255 characters, leaving strlen a terminator to find.
  EXPECT_EQ(std::strlen(markers[99].label), 255u);
}

TEST_F(PeakFileTest, EditPeaksLoadFromTheirPeakFile) {
  std::vector<int32_t> s(2 * 204 * 20);
  // Each frame of block k holds k * 1000 in both channels, so a peak value tells which block it
  // came from.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int32_t>((i / 2 / 204) * 1000) << 8;
  const std::string path = Wave("e.wav", s);
  CQueEdit edit;
  edit.type = 2;
  edit.wavePath = path;
  edit.start = 0;
  // The edit uses the first 10 of the 20 blocks, hence 20 values of two channels each.
  edit.end = 204 * 4 * 10;
  edit.fileOffset = 0;
  CPeakFile peaks;
  ASSERT_TRUE(peaks.LoadPeakFile(edit, MakeWaveFormat(1, 2, 44100, 16), 204));
  ASSERT_EQ(edit.peaks.size(), 20u);
  EXPECT_EQ(edit.peaks[0], 0);
  EXPECT_EQ(edit.peaks[2 * 9], 9000);
  EXPECT_EQ(edit.peaks[2 * 9 + 1], 9000);
  // A peak file two bytes short: the missing peak repeats the last one.
  const std::string pkf = GetPeakFileNameFor(path);
  std::string file = vxtest::ReadBytes(pkf);
  // Cuts off the right value of block 9. Left and right are equal there, so repeating the left one
  // still gives 9000.
  file.resize(kPeakHeaderSize + 10 * 4 - 2);
  vxtest::WriteBytes(pkf, file);
  fs::last_write_time(pkf, fs::last_write_time(path) + std::chrono::seconds(1));
  ASSERT_TRUE(peaks.LoadPeakFile(edit, MakeWaveFormat(1, 2, 44100, 16), 204));
  EXPECT_EQ(edit.peaks[19], 9000);
  // Cut short (a save killed while writing it), cut inside its header, or empty, and newer than
  // its wave: rebuilt from the wave, keeping the edit's markers, without a box.
  std::strcpy(edit.markers[0].label, "kept");
  edit.markers[0].position = 816;
  edit.markerCount = 1;
  for (size_t size : {size_t{kPeakHeaderSize} + 4, size_t{100}, size_t{0}}) {
    SCOPED_TRACE(size);
    const size_t boxes = m_boxes.Count();
    file.resize(size);
    vxtest::WriteBytes(pkf, file);
    fs::last_write_time(pkf, fs::last_write_time(path) + std::chrono::seconds(1));
    // Emptied so that values from the previous load cannot satisfy the checks below.
    edit.peaks.clear();
    ASSERT_TRUE(peaks.LoadPeakFile(edit, MakeWaveFormat(1, 2, 44100, 16), 204));
    ASSERT_EQ(edit.peaks.size(), 20u);
    EXPECT_EQ(edit.peaks[2 * 9 + 1], 9000);
    EXPECT_EQ(edit.markerCount, 1);
    EXPECT_STREQ(edit.markers[0].label, "kept");
    EXPECT_EQ(m_boxes.Count(), boxes);
    // The rebuild covers all 20 blocks of the wave, not just the 10 that the edit uses.
    EXPECT_EQ(PeakBytes(path).size(), 80u);
  }
}

TEST_F(PeakFileTest, DisplayReadsRebuildATruncatedPeakFile) {
  const std::string path = Wave("t.wav", vxtest::Tone(100, 0.5, 44100, 2040, 2));
  CPeakFile peaks;
  ASSERT_EQ(peaks.BuildPeakFile(path, 0, 0, 0, nullptr), 0);
  const std::string pkf = GetPeakFileNameFor(path);
  const std::string whole = vxtest::ReadBytes(pkf);
  // Keeps 2 of the 10 records. The header stays whole and the file is newer than its wave, so the
  // missing length is the one sign of damage.
  vxtest::WriteBytes(pkf, whole.substr(0, kPeakHeaderSize + 8));
  fs::last_write_time(pkf, fs::last_write_time(path) + std::chrono::seconds(1));
  int16_t out[10];
  int count = 10;
  int64_t start = 0, end = 0;
  ASSERT_EQ(peaks.ReadPeakRangeOfFile(path, out, &count, &start, &end, nullptr, nullptr), 1);
  EXPECT_EQ(count, 10);
  // The last value lies beyond the two records that were kept, so it shows that the end was filled
  // with real peaks.
  EXPECT_GT(out[9], 0.45 * 32767);
  EXPECT_TRUE(vxtest::ReadBytes(pkf) == whole);
}

}  // namespace

namespace {

// A peak file outlines its recording: it is never readable by anyone who cannot read the recording,
// and its owner can always rebuild it.
TEST_F(PeakFileTest, APeakFileTakesTheModeOfItsRecording) {
  // The mask affects the mode of newly created files, so the expected modes need a known one; it
  // belongs to the process and is set back at the end.
  const mode_t savedMask = ::umask(022);
  struct Case {
    mode_t recording;
    mode_t peak;
  } cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0444, 0644}, {0660, 0640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recording);
    const std::string path = Wave("m.wav", vxtest::Tone(50, 0.3, 44100, 2040, 2));
    const std::string pkf = GetPeakFileNameFor(path);
    // A file left in place would keep its own mode, and the check of a newly created one would not
    // be made.
    fs::remove(pkf);
    ::chmod(path.c_str(), c.recording);
    CPeakFile peaks;
    ASSERT_EQ(peaks.BuildPeakFile(path, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(fs::status(pkf).permissions(), static_cast<fs::perms>(c.peak));
    // Rebuilt over an older, wider one (made before this rule): narrowed to the recording's.
    ::chmod(pkf.c_str(), 0666);
    ASSERT_EQ(peaks.BuildPeakFile(path, 0, 0, 0, nullptr), 0);
    // For an existing file the mask plays no part, so a 0660 recording gives 0660 here, against
    // 0640 for a new file.
    EXPECT_EQ(fs::status(pkf).permissions(), static_cast<fs::perms>(0666 & (c.recording | 0600)));
    ::chmod(path.c_str(), 0644);
    fs::remove(path);
  }
  ::umask(savedMask);
}

}  // namespace
