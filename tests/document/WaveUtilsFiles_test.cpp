#include <gtest/gtest.h>

#include "document/WaveUtils.h"
#include "support/Fixtures.h"

namespace {

TEST(WaveUtilsSideFiles, PeakAndSessionNamesReplaceTheFileNamesExtensionOnly) {
  EXPECT_EQ(CWaveUtils::GetPeakFileName("/data/song.wav"), "/data/song.pkf");
  EXPECT_EQ(CWaveUtils::GetSessionFileName("/data/song.wav"), "/data/song.ses");
  EXPECT_EQ(CWaveUtils::GetPeakFileName("/data/a.b/file"), "/data/a.b/file.pkf");
  EXPECT_EQ(CWaveUtils::GetSessionFileName("/data/a.b/file"), "/data/a.b/file.ses");
}

}  // namespace
