/*
 * Checks the defaults a track record starts with against those Clear leaves, and how folder and
 * file name join into a path.
 */
#include "codecs/TuneRecord.h"

#include <gtest/gtest.h>

TEST(TuneRecord, ConstructionAndClearHaveDifferentDefaults) {
  TuneRecord r;
  EXPECT_EQ(r.Bits, 16);
  EXPECT_EQ(r.Preset, "TuneLibDefault");
  EXPECT_EQ(r.IsCdTrack, 0);
  EXPECT_EQ(r.Length, 0);
  EXPECT_TRUE(r.Title.empty());

  r.Title = "t";
  r.Comment = "c";
  r.FileSize = int64_t{5} << 32;
  r.SampleRate = 44100;
  r.IsCdTrack = 1;
  // Clear does not restore a new record's state: Bits goes from 16 to 0 and Preset from
  // "TuneLibDefault" to "Default".
  r.Clear();
  EXPECT_EQ(r.Bits, 0);
  EXPECT_EQ(r.Preset, "Default");
  EXPECT_EQ(r.IsCdTrack, 0);
  EXPECT_EQ(r.FileSize, 0);
  EXPECT_EQ(r.SampleRate, 0);
  EXPECT_TRUE(r.Title.empty());
  EXPECT_TRUE(r.Comment.empty());
}

TEST(TuneRecord, FullPathJoinsWithExactlyOneSeparator) {
  struct Case {
    const char* path;
    const char* name;
    const char* full;
  } cases[] = {
      {"/music/a", "x.mp3", "/music/a/x.mp3"},
      {"/music/a/", "x.mp3", "/music/a/x.mp3"},
      {"/", "x.wav", "/x.wav"},
      {"", "x.wav", "x.wav"},
  };
  // An empty folder must add no separator, or a bare name would become a path from the root.
  for (const Case& c : cases) {
    TuneRecord r;
    r.Path = c.path;
    r.FileName = c.name;
    EXPECT_EQ(r.GetFullPath(), c.full) << c.path;
  }
}
