/*
 * Checks the CD reader against images whose track bytes and positions are known from writing them.
 * A reader is opened on a CUE path with jitter correction on or off, and then gives the table of
 * contents, the CD-Text and raw audio blocks. Reads are compared byte for byte with the image, in
 * both modes where the mode matters. Failures are checked by code, including those of a reader
 * that was never opened successfully and of an image that is shorter than its tracks promise.
 */
#include "cd/CdReader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/CdImage.h"
#include "support/Fixtures.h"
#include "wave/GlobalHelpers.h"

namespace {

using vxtest::AudioTrack;
using vxtest::CdImage;
using vxtest::CdImageSpec;
using vxtest::DataTrack;

class CdReaderTest : public vxtest::VxTest {
 protected:
  // Two audio tracks (the second shorter than one 26-block read) and a data track.
  CdImage WriteMixedImage(const std::string& name = "disc.cue") {
    CdImageSpec spec;
    spec.title = "Night Songs";
    spec.performer = "The Examples";
    // The tracks start at blocks 0, 60 and 80, and the lead-out is at 110.
    spec.tracks = {AudioTrack(60, 1, "First Light", "Ann"), AudioTrack(20, 2, "Second \"Wind\""), DataTrack(30)};
    return vxtest::WriteCdImage(m_temp / name, spec);
  }

  // Reads in portions of at most 26 blocks, so 60 blocks take 26, 26 and 8. It advances by the
  // count returned, which allows for short reads. After a failure the rest of the buffer stays
  // zero, and the comparison in the caller fails as well.
  std::vector<uint8_t> ReadAll(CdReader& reader, int32_t start, int32_t blocks) {
    std::vector<uint8_t> out(static_cast<size_t>(blocks) * kCdBlockBytes);
    int32_t done = 0;
    while (done < blocks) {
      int n = reader.ReadAudioBlocks(start + done, std::min(26, blocks - done),
                                     out.data() + static_cast<size_t>(done) * kCdBlockBytes);
      if (n <= 0) {
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
        // the loop left by hand.
        ADD_FAILURE() << "read failed at " << start + done << ": " << n;
        break;
      }
      done += n;
    }
    return out;
  }
};

TEST_F(CdReaderTest, TableOfContentsHasTheImagesTracksDataBitAndLeadOut) {
  CdImage image = WriteMixedImage();
  CdReader reader;
  ASSERT_TRUE(reader.Open(image.cuePath.string(), false));
  CdToc toc;
  ASSERT_TRUE(reader.ReadToc(toc));
  EXPECT_EQ(toc.firstTrack, 1);
  EXPECT_EQ(toc.lastTrack, 3);
  ASSERT_EQ(toc.TrackCount(), 3);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(toc.Track(n).number, n);
    EXPECT_EQ(toc.TrackStartBlock(n), image.tracks[n - 1].startBlock);
    // The lba includes the 2 s lead-in of 150 blocks, while TrackStartBlock does not: track 2
    // starts at block 60 and has lba 210.
    EXPECT_EQ(toc.Track(n).lba, image.tracks[n - 1].startBlock + 150);
    EXPECT_EQ(toc.TrackBlocks(n), image.tracks[n - 1].blocks);
    EXPECT_EQ(toc.Track(n).data, n == 3);
  }
  EXPECT_EQ(toc.LeadOut().number, kCdLeadOutTrack);
  EXPECT_EQ(toc.LeadOut().Block(), image.leadOutBlock);
  EXPECT_DOUBLE_EQ(toc.TrackSeconds(2), 20.0 / 75.0);
}

TEST_F(CdReaderTest, CdTextComesFromTheCueTitleAndPerformerLines) {
  CdImage image = WriteMixedImage();
  CdReader reader;
  ASSERT_TRUE(reader.Open(image.cuePath.string(), false));
  CdText text = reader.ReadCdText();
  EXPECT_EQ(text.title, "Night Songs");
  EXPECT_EQ(text.performer, "The Examples");
  // Only the two audio tracks are required to have entries; whether the data track gets one is
  // left open.
  ASSERT_GE(text.trackTitles.size(), 2u);
  EXPECT_EQ(text.trackTitles[0], "First Light");
  EXPECT_EQ(text.trackPerformers[0], "Ann");
  EXPECT_EQ(text.trackTitles[1], "Second 'Wind'");
}

TEST_F(CdReaderTest, AudioReadsEqualTheImageBytesWithAndWithoutJitterCorrection) {
  CdImage image = WriteMixedImage();
  for (bool jitter : {false, true}) {
    SCOPED_TRACE(jitter ? "paranoia" : "raw");
    CdReader reader;
    ASSERT_TRUE(reader.Open(image.cuePath.string(), jitter));
    for (int n = 1; n <= 2; ++n) {
      const auto& track = image.tracks[n - 1];
      EXPECT_EQ(ReadAll(reader, track.startBlock, track.blocks), track.bytes) << "track " << n;
    }
  }
}

TEST_F(CdReaderTest, FailuresCarryTheExtractionLibrarysCodes) {
  CdReader reader;
  EXPECT_FALSE(reader.Open((m_temp / "missing.cue").string(), false));
  EXPECT_EQ(reader.LastError(), kCdErrNotCdDevice);
  uint8_t block[kCdBlockBytes];
  // Without an open image a read returns its own code, and ReadToc below reports false.
  EXPECT_EQ(reader.ReadAudioBlocks(0, 1, block), kCdErrInvalidHandle);
  CdToc toc;
  EXPECT_FALSE(reader.ReadToc(toc));

  CdImage image = WriteMixedImage();
  // The same reader is opened again: a failed Open does not spoil it for a later one.
  ASSERT_TRUE(reader.Open(image.cuePath.string(), false));
  std::vector<uint8_t> buffer(26 * kCdBlockBytes);
  EXPECT_EQ(reader.ReadAudioBlocks(image.leadOutBlock + 10, 1, buffer.data()), kCdErrAspi);
  // rfind with position 0 tests for a prefix, so the wording after the first sentence is free to
  // change.
  EXPECT_EQ(GetRipperErrorText(reader.LastError()).rfind("Error code 4 was returned by the ASPI manager.", 0), 0u);
}

TEST_F(CdReaderTest, TestImagesJoinTheDriveListAfterRealDrives) {
  CdImage image = WriteMixedImage("My Disc.cue");
  // The machine running the test may have drives of its own, so they are counted first and the
  // image is expected one place after them.
  size_t realDrives = CdReader::ListDrives().size();
  CdReader::AddTestImage(image.cuePath.string());
  std::vector<CdDrive> drives = CdReader::ListDrives();
  // Cleared before the first assertion, so that a failure cannot leave the image in the list for
  // other tests.
  CdReader::ClearTestImages();
  ASSERT_EQ(drives.size(), realDrives + 1);
  EXPECT_TRUE(drives.back().image);
  EXPECT_EQ(drives.back().device, image.cuePath.string());
  EXPECT_EQ(drives.back().Name(), "Image My Disc");
  EXPECT_EQ(CdReader::ListDrives().size(), realDrives);
}

// libcdio takes the lead-out of an image from its BIN's size, so a BIN cut short inside track 2 of
// three leaves track 2 promising blocks that are not there: reads of them fail in both modes
// (paranoia alone would hand out silence).
TEST_F(CdReaderTest, ReadsPastTheEndOfACutShortImageFail) {
  CdImageSpec spec;
  spec.tracks = {AudioTrack(60, 1), AudioTrack(40, 2), AudioTrack(40, 3)};
  // 140 blocks less 70 puts the lead-out at block 70. Track 2 starts at 60 and has 10 real blocks,
  // yet its length is taken from the start of track 3 and stays 40. Track 3 starts at 100, past
  // the lead-out, and its length comes out as 0, not negative.
  spec.truncateBinBy = 70 * 2352;
  CdImage image = vxtest::WriteCdImage(m_temp / "cut.cue", spec);
  for (bool jitter : {false, true}) {
    SCOPED_TRACE(jitter ? "paranoia" : "raw");
    CdReader reader;
    ASSERT_TRUE(reader.Open(image.cuePath.string(), jitter));
    CdToc toc;
    ASSERT_TRUE(reader.ReadToc(toc));
    EXPECT_EQ(toc.TrackBlocks(2), 40);
    EXPECT_EQ(toc.TrackBlocks(3), 0);
    std::vector<uint8_t> buffer(5 * kCdBlockBytes);
    // Blocks 65 to 69 are the last that exist, blocks 5 to 9 of track 2.
    EXPECT_EQ(reader.ReadAudioBlocks(65, 5, buffer.data()), 5);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.end()),
              std::vector<uint8_t>(image.tracks[1].bytes.begin() + 5 * kCdBlockBytes,
                                   image.tracks[1].bytes.begin() + 10 * kCdBlockBytes));
    // Block 70 is the first missing one. The two modes report the failure with different codes, so
    // callers cannot test for just one.
    EXPECT_EQ(reader.ReadAudioBlocks(70, 5, buffer.data()), jitter ? kCdErrJitter : kCdErrAspi);
  }
}

}  // namespace
