/*
 * Checks the file names made for the two channels of a stereo file, and the adding of a .wav
 * ending.
 */
#include "filters/framework/SplitCombineNames.h"

#include <gtest/gtest.h>

namespace {

using namespace splitcombine;

TEST(SplitCombineNames, ChannelNamesAndTheWaveSuffix) {
  // Dots in a folder name, at the start of a name or before "tar" do not count as a suffix to
  // remove.
  const struct {
    const char* stereo;
    const char* left;
    const char* right;
  } names[] = {{"/x/take.wav", "/x/takeL.wav", "/x/takeR.wav"},
               {"/x/take", "/x/takeL.wav", "/x/takeR.wav"},
               {"/x/a.b/take", "/x/a.b/takeL.wav", "/x/a.b/takeR.wav"},
               {"/x/.hidden", "/x/.hiddenL.wav", "/x/.hiddenR.wav"},
               {"take.tar.wav", "take.tarL.wav", "take.tarR.wav"}};
  for (const auto& n : names) {
    const ChannelNames made = MakeChannelNames(n.stereo);
    EXPECT_EQ(made.left, n.left) << n.stereo;
    EXPECT_EQ(made.right, n.right) << n.stereo;
  }
  EXPECT_EQ(WithWaveSuffix("/x/both"), "/x/both.wav");
  // The ending is recognised in either case.
  EXPECT_EQ(WithWaveSuffix("/x/both.WAV"), "/x/both.WAV");
  EXPECT_EQ(WithWaveSuffix("/x/both.mp3"), "/x/both.mp3.wav");
}

}  // namespace
