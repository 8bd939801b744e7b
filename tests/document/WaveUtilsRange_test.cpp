// The range operations against a plain byte model: every copy, insertion, deletion and segment
// removal must give the same sample bytes as the same splice done on a byte string.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "DocumentTestUtil.h"
#include "document/WaveUtils.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAlign = 4;  // 16-bit stereo
// At 4 bytes per frame the source has 12000 bytes of samples and the destination 6000; the
// positions in the tables below are chosen around these two sizes.
constexpr int kSourceFrames = 3000;
constexpr int kDestFrames = 1500;

// Rounds down to a whole frame and turns a negative position into 0: 4001 and 4003 both give 4000.
int64_t Align(int64_t v) { return std::max<int64_t>(0, v) / kAlign * kAlign; }

// Each test starts with two fresh files, src and dst, and with S and D, the bytes of their sample
// data. The operations work on the files while S and D keep the original bytes, from which the
// expected result is spliced.
class WaveUtilsRangeTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    // An overriding SetUp replaces the one of the base class, so that one has to be called
    // explicitly.
    VxTest::SetUp();
    src = Path("src.wav");
    dst = Path("dst.wav");
    doctest::WriteWav(src, 2, 16, doctest::Ramp(kSourceFrames, 2));
    doctest::WriteWav(dst, 2, 16, doctest::Ramp(kDestFrames, 2, 911));
    S = doctest::DataBytes(src);
    D = doctest::DataBytes(dst);
    ASSERT_EQ(S.size(), size_t{kSourceFrames * kAlign});
  }
  std::string Path(const std::string& name) { return (m_temp / name).string(); }
  std::string src, dst, S, D;
};

// The model of CopyRange: positions rounded down to frames, end 0 = end of data, a start past the
// destination's data begins at its end, destination end 0 = start + source length.
std::string CopyModel(const std::string& s, std::string d, int64_t ss, int64_t se, int64_t ds, int64_t de) {
  const int64_t size = static_cast<int64_t>(s.size());
  // The end is settled first because the start is then limited by it; this keeps the length from
  // becoming negative.
  se = (se == 0 || se > size) ? size : Align(se);
  ss = std::min(Align(ss), se);
  const int64_t length = se - ss;
  ds = std::min<int64_t>(Align(ds), static_cast<int64_t>(d.size()));
  // An explicit destination end limits the copy. From 200 to 1202 the end rounds down to 1200, so
  // at most 1000 bytes are copied even when the source range is longer.
  const int64_t span = de == 0 ? length : std::max<int64_t>(0, Align(de) - ds);
  const int64_t n = std::min(length, span);
  // The destination grows when the copy runs past its end. Source bytes 400 to 12000 placed at
  // 1000 give 12600 bytes, while a shorter copy leaves the bytes behind it in place.
  if (static_cast<int64_t>(d.size()) < ds + n) d.resize(static_cast<size_t>(ds + n));
  d.replace(static_cast<size_t>(ds), static_cast<size_t>(n), s, static_cast<size_t>(ss), static_cast<size_t>(n));
  return d;
}

struct Positions {
  const char* name;
  int64_t a, b;  // a range or a position and an end
};
// Copying and deleting share these rows but read two of them differently. An end of 0 is the end
// of the data for a copy and position 0 for a deletion; an end beyond the data is cut for a copy
// and refused for a deletion.
const Positions kPositions[] = {
    {"from 0 to the end", 0, 0},
    {"to the exact end", 400, kSourceFrames* kAlign},
    {"beyond the end", 400, kSourceFrames* kAlign + 4000},
    {"not on frame boundaries", 4001, 9003},
    {"empty range", 800, 800},
    {"several copy steps", 6, 11000},
};

TEST_F(WaveUtilsRangeTest, CopyRangeMatchesTheByteModel) {
  struct Dest {
    const char* name;
    int64_t start, end;
  } dests[] = {{"at 0", 0, 0},
               {"inside", 1003, 0},
               {"at its end", kDestFrames * kAlign, 0},
               {"past its end", 99999, 0},
               {"limited span", 200, 1202}};
  for (const auto& p : kPositions) {
    for (const auto& d : dests) {
      SCOPED_TRACE(std::string(p.name) + ", destination " + d.name);
      // The previous case has changed the destination, so it is written again for each
      // combination.
      doctest::WriteWav(dst, 2, 16, doctest::Ramp(kDestFrames, 2, 911));
      CWaveUtils utils;
      ASSERT_TRUE(utils.CopyRangeToFile(src, dst, p.a, p.b, d.start, d.end));
      // The row with 0 and 0 is left out of this branch because it copies the whole source.
      if (p.a == p.b && p.a != 0) {
        // An empty range (end equal to start, not 0) copies nothing.
        EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(dst), D));
        continue;
      }
      EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(dst), CopyModel(S, D, p.a, p.b, d.start, d.end)));
    }
  }
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(WaveUtilsRangeTest, CopyRangeCreatesAMissingDestinationAndRefusesAnotherFormat) {
  CWaveUtils utils;
  const std::string fresh = Path("fresh.wav");
  // The new file holds just the copied range, so the 400 bytes from offset 400 are its entire
  // data.
  ASSERT_TRUE(utils.CopyRangeToFile(src, fresh, 400, 800, 0, 0));
  EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(fresh), S.substr(400, 400)));

  // Same channels and rate, other word length: raw bytes would be garbage, so nothing is written.
  const std::string other = Path("other.wav");
  doctest::WriteWav(other, 2, 24, doctest::Ramp(100, 2));
  const std::string before = vxtest::ReadBytes(other);
  EXPECT_FALSE(utils.CopyRangeToFile(src, other, 0, 0, 0, 0));
  EXPECT_TRUE(vxtest::ReadBytes(other) == before);
  // No system error to give: the file alone.
  EXPECT_EQ(m_boxes.LastText(), platform::LoadFormatString1(IDS_WAVE_ERR_WRITE_FILE, other) + "\nFile: " + other);

  // A source that is missing gives the message about reading, not the one about writing used for
  // the format conflict above.
  EXPECT_FALSE(utils.CopyRangeToFile(Path("missing.wav"), fresh, 0, 0, 0, 0));
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_WAVE_CANNOT_READ));
}

TEST_F(WaveUtilsRangeTest, InsertFileMatchesTheByteModelAndKeepsOtherChunks) {
  // 1002 rounds down to 1000, and the last position, 500 bytes past the end, counts as the end, so
  // the file is appended there.
  const int64_t positions[] = {0, 1002, 4000, kDestFrames * kAlign, kDestFrames * kAlign + 500};
  for (int64_t pos : positions) {
    SCOPED_TRACE(pos);
    vxtest::WavSpec spec;
    spec.channels = 2;
    // The explicit length of 18 is needed because the text contains zero bytes, at the first of
    // which a plain literal would end. It is made up of 4 + 4 letters, a 4-byte size of 6 and 6
    // bytes of content.
    spec.chunksAfter = {{"LIST", std::string("INFOISFT\x06\0\0\0vexor\0", 18)}};
    vxtest::WriteWav(dst, spec, doctest::Ramp(kDestFrames, 2, 911));
    CWaveUtils utils;
    ASSERT_EQ(utils.InsertFile(pos, dst, src), 1);
    const int64_t p = std::min<int64_t>(Align(pos), static_cast<int64_t>(D.size()));
    EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(dst),
                                   D.substr(0, static_cast<size_t>(p)) + S + D.substr(static_cast<size_t>(p))));
    // The chunk lies behind the samples, so it has to move along when 12000 bytes are inserted
    // before it.
    EXPECT_NE(vxtest::ReadBytes(dst).find("INFOISFT"), std::string::npos);
  }
  // No working copy is left beside the target.
  for (const auto& entry : fs::directory_iterator(m_temp.path()))
    EXPECT_EQ(entry.path().filename().string().find(".vxtmp"), std::string::npos) << entry.path();
}

TEST_F(WaveUtilsRangeTest, InsertFileThatCannotBeWrittenLeavesTheTargetAsItWas) {
  const std::string before = vxtest::ReadBytes(dst);
  {
    // Room for the working copy of the target, not for the inserted samples.
    doctest::FileSizeLimit limit(before.size() + 1000);
    CWaveUtils utils;
    EXPECT_EQ(utils.InsertFile(400, dst, src), 0);
  }
  EXPECT_TRUE(vxtest::ReadBytes(dst) == before);
  ASSERT_GE(m_boxes.Count(), 1u);
  // Just the start of the message is looked for, so any details that follow it do not matter here.
  EXPECT_NE(m_boxes.LastText().find("ERROR: An error occurred writing to the file"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(m_temp.path()))
    EXPECT_EQ(entry.path().filename().string().find(".vxtmp"), std::string::npos) << entry.path();
}

TEST_F(WaveUtilsRangeTest, InsertFileRefusesAnotherFormat) {
  const std::string mono = Path("mono.wav");
  // The word length matches and the channel count does not; this alone makes the insertion fail.
  doctest::WriteWav(mono, 1, 16, doctest::Ramp(100, 1));
  const std::string before = vxtest::ReadBytes(dst);
  CWaveUtils utils;
  EXPECT_EQ(utils.InsertFile(0, dst, mono), 0);
  EXPECT_TRUE(vxtest::ReadBytes(dst) == before);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_EDIT_FORMATS_DIFFER));
}

TEST_F(WaveUtilsRangeTest, DeleteRangeMatchesTheByteModel) {
  for (const auto& p : kPositions) {
    SCOPED_TRACE(p.name);
    // The deletion works on the source file itself, so it is restored for each row and S stays
    // valid as the reference.
    doctest::WriteWav(src, 2, 16, doctest::Ramp(kSourceFrames, 2));
    m_boxes.Answer({});
    // The boxes add up over the rows and the row beyond the end adds one, so later rows are
    // compared with the count at their own start.
    const size_t boxesBefore = m_boxes.Count();
    CWaveUtils utils;
    const int64_t end = p.b == 0 ? 0 : p.b;
    const int rc = utils.DeleteRange(src, p.a, end);
    // The row ending at 16000 exceeds the 12000 bytes of data. It must be refused as a whole, not
    // shortened to what is there.
    if (end > static_cast<int64_t>(S.size())) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(m_boxes.LastText(), "Cut size does not match file size");
      EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(src), S));
      continue;
    }
    EXPECT_EQ(m_boxes.Count(), boxesBefore);
    if (end < p.a) {
      EXPECT_EQ(rc, 0);
      continue;
    }
    ASSERT_EQ(rc, 1);
    // Both ends round down: 4001 to 9003 removes bytes 4000 to 8999, which is 5000 bytes and
    // leaves 7000.
    const size_t s = static_cast<size_t>(Align(p.a)), e = static_cast<size_t>(Align(end));
    EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(src), S.substr(0, s) + S.substr(e)));
    // The file ends where its data does (no stale samples after it).
    EXPECT_EQ(fs::file_size(src), 44 + S.size() - (e - s));
  }
}

TEST_F(WaveUtilsRangeTest, DeleteRangeOfEverythingLeavesAnEmptyDataChunk) {
  CWaveUtils utils;
  ASSERT_EQ(utils.DeleteRange(src, 0, static_cast<int64_t>(S.size())), 1);
  // A deletion of all samples is a valid result and not an error; the file stays readable and
  // keeps its format.
  EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(src), ""));
  EXPECT_EQ(doctest::FormatOf(src).nChannels, 2);
}

TEST_F(WaveUtilsRangeTest, RemoveSegmentsMatchesTheByteModel) {
  struct Case {
    const char* name;
    std::vector<WaveSegment> segments;
    double gap;
  } cases[] = {
      {"no segments", {}, 0},
      {"segment at 0", {{0, 400}, {4000, 4400}}, 0},
      {"segment to the end", {{1000, kSourceFrames * kAlign}}, 0},
      {"not on frame boundaries", {{1001, 2003}, {5002, 7005}}, 0},
      {"empty segment", {{2000, 2000}}, 0},
      {"half-second gaps", {{0, 400}, {4000, 4400}}, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Path("out.wav");
    // An existing, longer output of the same format holds nothing of its old data afterwards.
    doctest::WriteWav(out, 2, 16, doctest::Ramp(kSourceFrames * 3, 2, 31));
    CWaveBuffer source;
    // The buffer is handed over open, and the check at the end of the loop expects RemoveSegments
    // to have closed it.
    source.Open(src, true);
    CWaveUtils utils;
    ASSERT_EQ(utils.RemoveSegments(source, out, c.segments, c.gap), 1);
    std::string expected;
    size_t kept = 0;
    // The gap is cut to whole frames before the frame size is applied: half a second is 22050
    // frames, or 88200 bytes.
    const std::string silence(static_cast<size_t>(44100 * c.gap) * kAlign, '\0');
    // kept is the start of the next stretch to keep. For segments 0 to 400 and 4000 to 4400 the
    // result is nothing, a silence, bytes 400 to 3999, a silence and the rest from 4400. The
    // segments must be in ascending order without overlap, or the unsigned a - kept would wrap
    // round.
    for (const auto& s : c.segments) {
      const size_t a = static_cast<size_t>(Align(s.start)), b = static_cast<size_t>(Align(s.end));
      expected += S.substr(kept, a - kept) + silence;
      kept = b;
    }
    expected += S.substr(kept);
    EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(out), expected));
    EXPECT_FALSE(source.IsOpen());
  }
  // Pins the half-second silence to a written-out number, so that the expression used by the loop
  // is checked as well.
  EXPECT_EQ(std::string(88200, '\0').size(), static_cast<size_t>(44100 * 0.5) * kAlign);
}

TEST_F(WaveUtilsRangeTest, RemoveSegmentsDeletesItsOutputWhenAWriteFails) {
  const std::string out = Path("out.wav");
  {
    // The result would need 11600 bytes of samples, so the limit is reached part way through the
    // output.
    doctest::FileSizeLimit limit(2000);
    CWaveBuffer source;
    source.Open(src, true);
    CWaveUtils utils;
    EXPECT_EQ(utils.RemoveSegments(source, out, {{0, 400}}, 0), 0);
  }
  // The partly written output is removed, so a failed run cannot be mistaken for a shorter result.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(src), S));
}

TEST_F(WaveUtilsRangeTest, ReverseKeepsEachFramesChannelsAndEveryWordLength) {
  struct Case {
    const char* name;
    int channels, bits;
    bool isFloat;
  } cases[] = {{"16-bit stereo", 2, 16, false},
               {"24-bit mono", 1, 24, false},
               {"32-bit float stereo", 2, 32, true},
               {"8-bit mono", 1, 8, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = Path("in.wav"), out = Path("rev.wav");
    // The output of the previous case has another format, so it is removed before the next one is
    // written.
    fs::remove(out);
    doctest::WriteWav(in, c.channels, c.bits, doctest::Ramp(5000, c.channels), 44100, c.isFloat);
    const std::string bytes = doctest::DataBytes(in);
    const int frame = c.channels * c.bits / 8;
    CWaveBuffer source;
    source.Open(in, true);
    CWaveUtils utils;
    // The start lies inside frame 10 wherever a frame has more than one byte, and it must round
    // down so that frame 10 is included. The end is exclusive, which makes 4989 the last frame.
    const int64_t start = 10 * frame + frame / 2, end = 4990 * frame;
    ASSERT_TRUE(utils.Reverse(source, start, end, out, 0));
    std::string expected;
    // Whole frames are taken from last to first and the bytes within each keep their order.
    // Reversing single samples would swap left and right, and reversing bytes would destroy the
    // values.
    for (int64_t f = 4989; f >= 10; --f)
      expected += bytes.substr(static_cast<size_t>(f * frame), static_cast<size_t>(frame));
    EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(out), expected));
  }
}

TEST_F(WaveUtilsRangeTest, ReverseOfASourceThatCannotBeOpenedReportsIt) {
  CWaveBuffer source;
  // The buffer has a path but is not open, so Reverse has to open it itself and meets the missing
  // file there.
  source.m_strPath = Path("missing.wav");
  CWaveUtils utils;
  EXPECT_FALSE(utils.Reverse(source, 0, 0, Path("rev.wav"), 0));
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_WAVE_ERR_CANNOT_OPEN) + "\n\nFile: " + Path("missing.wav") +
                                   "\nReason: No such file or directory");
  // The failure comes before the output is created, so no empty file is left behind.
  EXPECT_FALSE(fs::exists(Path("rev.wav")));
}

}  // namespace
