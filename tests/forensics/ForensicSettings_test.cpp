// The forensic windows' stored settings: defaults, the ranges of values read, the raises of values
// written, and the export type of a file name.
#include <gtest/gtest.h>

#include <vector>

#include "forensics/ForensicSettings.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"

namespace {

// Adds nothing to the base fixture but a suite name. Each test begins by expecting defaults, so it
// relies on a profile that holds no values stored by another test.
class ForensicSettingsTest : public vxtest::VxTest {};

TEST_F(ForensicSettingsTest, VoiceIdDefaultsRangesAndRaises) {
  VoiceIdSettings s = LoadVoiceIdSettings();
  EXPECT_DOUBLE_EQ(s.windowSeconds, 0.02);
  EXPECT_EQ(s.smoothing, 5);
  EXPECT_DOUBLE_EQ(s.maxFormant, 5500);
  EXPECT_DOUBLE_EQ(s.minFormant, 100);
  EXPECT_TRUE(s.preEmphasis);
  EXPECT_EQ(s.maxFormants, 4);
  EXPECT_EQ(s.sortOrder, 1);
  EXPECT_TRUE(s.frequencySpectrum);
  EXPECT_FALSE(s.powerCepstrum || s.complexCepstrum);

  // Three stored values outside the usual ranges: on reading, 15 formants become 10 and a window
  // of 0 ms becomes 1 ms, while the 300 Hz maximum is kept.
  platform::WriteProfileInt("VEXOR64", "VoiceIDFmts", 15);
  platform::WriteProfileInt("VEXOR64", "VoiceIDMaxF", 300);
  platform::WriteProfileInt("VEXOR64", "VoiceIDWindow", 0);
  s = LoadVoiceIdSettings();
  EXPECT_EQ(s.maxFormants, 10);
  EXPECT_DOUBLE_EQ(s.maxFormant, 300);  // used as read
  EXPECT_DOUBLE_EQ(s.windowSeconds, 0.001);
  // Saving has limits of its own: the maximum still at 300 goes out as 500, the minimum of 10 as
  // 50, and 0.029 s as 29 whole milliseconds.
  s.windowSeconds = 0.029;
  s.minFormant = 10;
  s.startAtF0 = true;
  SaveVoiceIdSettings(s);
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "VoiceIDMaxF", 0), 500);
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "VoiceIDMinF", 0), 50);
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "VoiceIDWindow", 0), 29);
  EXPECT_EQ(GetGlobals().VoiceIDStartAtF0, 1);
  // The save set this global as well as the profile, so it is put back by hand.
  GetGlobals().VoiceIDStartAtF0 = 0;
}

TEST_F(ForensicSettingsTest, TrackerDetectorAndViZederoradSections) {
  FreqTrackerSettings t = LoadFreqTrackerSettings();
  EXPECT_DOUBLE_EQ(t.tolerancePercent, 20.0);
  EXPECT_EQ(t.average, 20);
  EXPECT_EQ(t.columnWidths[2], 70);
  // The tolerance is stored as an integer in hundredths of a percent, so 2.5 becomes 250.
  t.tolerancePercent = 2.5;
  SaveFreqTrackerSettings(t);
  EXPECT_EQ(platform::GetProfileInt("FreqTracker", "FreqTol", 0), 250);
  platform::WriteProfileInt("FreqTracker", "AvgSamples", 1);
  EXPECT_EQ(LoadFreqTrackerSettings().average, 2);

  EditDetectorSettings e = LoadEditDetectorSettings();
  EXPECT_EQ(e.thresholdDb, -60);
  EXPECT_EQ(e.columnWidths[1], 200);
  EXPECT_TRUE(e.autoClassicEditMode && e.enhanceGain);
  e.thresholdDb = -90;
  e.enhanceGain = false;
  SaveEditDetectorSettings(e);
  EXPECT_EQ(LoadEditDetectorSettings().thresholdDb, -90);
  // The threshold has a floor of -120 dB on reading; `e` itself still holds -90, which the
  // parameters below show at index 6.
  platform::WriteProfileInt("EditDetector", "DCThresh", -130);
  EXPECT_EQ(LoadEditDetectorSettings().thresholdDb, -120);
  int p[11];
  EditDetectorFilterParams(e, p);
  EXPECT_EQ(std::vector<int>(p, p + 11), std::vector<int>({5, 0, 1, 0, 0, 0, -90, 0, 0, 0, 0}));

  EXPECT_EQ(LoadViZederoradSettings().prefix, "~A1_");
  // An empty text, a path and an unaccepted prefix all fall back to the default.
  for (const char* stored : {"", "..\\x", "~Z9_"}) {
    platform::WriteProfileString("ViZederorad", "LastFilter", stored);
    EXPECT_EQ(LoadViZederoradSettings().prefix, "~A1_") << stored;
  }
  SaveViZederoradSettings({"~C3_", 2});
  EXPECT_EQ(LoadViZederoradSettings().prefix, "~C3_");
  EXPECT_EQ(LoadViZederoradSettings().presetIndex, 2);
}

TEST_F(ForensicSettingsTest, ExportChoices) {
  EXPECT_EQ(LoadExportChoice("VoiceID", "FormantExport.csv").path, "FormantExport.csv");
  SaveExportChoice("FreqTracker", {"/cases/track.csv", 1});
  // The stored choice wins over the fallback name "x".
  EXPECT_EQ(LoadExportChoice("FreqTracker", "x").type, 1);
  // Case does not matter, other extensions give 0, and a ".csv" in a folder name does not count.
  EXPECT_EQ(ExportTypeOfPath("/a/b.CSV"), 1);
  EXPECT_EQ(ExportTypeOfPath("/a/b.txt"), 0);
  EXPECT_EQ(ExportTypeOfPath("/a/b.dat"), 0);
  EXPECT_EQ(ExportTypeOfPath("/a.csv/b"), 0);
}

}  // namespace
