/*
 * Loads and saves the choices of the forensic windows in the profile store, as one load and save
 * pair per group of settings. A load gives every entry a fallback, so an empty profile still
 * yields a full set, and turns stored integers into the units the program works in; most ranges
 * are enforced there, because a save writes most values as they stand. The start-at-F0 choice is
 * also held in the program's globals, which the load reads instead of the profile. Two helpers
 * stand beside the pairs: one derives the export type from a path, the other lays the edit
 * detector's settings out as a filter's parameter array.
 */
#include "forensics/ForensicSettings.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "forensics/ViZederoradFilter.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"

namespace {
constexpr const char* kMain = settings::kMainSection;
// The tracker and the detector both use entries named C1Width to C3Width; their separate sections
// keep one from overwriting the other.
constexpr const char* kTracker = "FreqTracker";
constexpr const char* kDetector = "EditDetector";
constexpr const char* kViZ = "ViZederorad";

int ReadInt(const char* section, const char* entry, int fallback) {
  return platform::GetProfileInt(section, entry, fallback);
}
void WriteInt(const char* section, const char* entry, int value) { platform::WriteProfileInt(section, entry, value); }
}  // namespace

VoiceIdSettings LoadVoiceIdSettings() {
  VoiceIdSettings s;
  s.preEmphasis = ReadInt(kMain, "VoiceIDPreEmp", 1) != 0;
  s.smoothing = std::clamp(ReadInt(kMain, "VoiceIDSmoothing", 5), 0, 25);
  s.powerCepstrum = ReadInt(kMain, "VoiceIDPwCept", 0) != 0;
  s.complexCepstrum = ReadInt(kMain, "VoiceIDCmplCept", 0) != 0;
  s.maxFormant = ReadInt(kMain, "VoiceIDMaxF", 5500);
  s.minFormant = ReadInt(kMain, "VoiceIDMinF", 100);
  // A window of 0 ms would have no frames (and a negative one no meaning): at least 1 ms.
  s.windowSeconds = std::max(1, ReadInt(kMain, "VoiceIDWindow", 20)) / 1000.0;
  s.startAtF0 = GetGlobals().VoiceIDStartAtF0 != 0;
  s.maxFormants = std::clamp(ReadInt(kMain, "VoiceIDFmts", 4), 1, 10);
  // Any stored value but 0 counts as 1, so a stray 7 loads as 1.
  s.sortOrder = ReadInt(kMain, "VoiceIDSort", 1) == 0 ? 0 : 1;
  // Always on after a load: no entry holds it, and the save leaves it out.
  s.frequencySpectrum = true;
  return s;
}

void SaveVoiceIdSettings(const VoiceIdSettings& s) {
  WriteInt(kMain, "VoiceIDPreEmp", s.preEmphasis ? 1 : 0);
  WriteInt(kMain, "VoiceIDSmoothing", s.smoothing);
  WriteInt(kMain, "VoiceIDPwCept", s.powerCepstrum ? 1 : 0);
  WriteInt(kMain, "VoiceIDCmplCept", s.complexCepstrum ? 1 : 0);
  // The lower limits of 500 and 50 are applied on the way out, and the cast drops the fraction:
  // 5500.7 is stored as 5500, 320 as 500.
  WriteInt(kMain, "VoiceIDMaxF", static_cast<int>(std::max(500.0, s.maxFormant)));
  WriteInt(kMain, "VoiceIDMinF", static_cast<int>(std::max(50.0, s.minFormant)));
  // Rounded to whole ms: a 5 ms window (0.005 s, just below 5 / 1000 in binary) stays 5.
  WriteInt(kMain, "VoiceIDWindow", static_cast<int>(std::lround(std::max(0.001, s.windowSeconds) * 1000)));
  // Both copies are written: the load takes this choice from the globals, so writing the profile
  // alone would leave the old value in force for the next load.
  GetGlobals().VoiceIDStartAtF0 = s.startAtF0 ? 1 : 0;
  WriteInt(kMain, "VoiceIDStartAtF0", s.startAtF0 ? 1 : 0);
  WriteInt(kMain, "VoiceIDFmts", s.maxFormants);
  WriteInt(kMain, "VoiceIDSort", s.sortOrder);
}

ExportChoice LoadExportChoice(const std::string& section, const std::string& defaultName) {
  ExportChoice c;
  c.path = platform::GetProfileString(section, "LastExportPath", defaultName);
  c.type = platform::GetProfileInt(section, "LastExportType", 0) == 1 ? 1 : 0;
  return c;
}

void SaveExportChoice(const std::string& section, const ExportChoice& c) {
  platform::WriteProfileString(section, "LastExportPath", c.path);
  platform::WriteProfileInt(section, "LastExportType", c.type);
}

// Returns 1 for a csv extension in any letter case, otherwise 0, the same two values
// LoadExportChoice gives.
int ExportTypeOfPath(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: "a.csv/report" has no extension and gives
  // 0. Both slash styles count as separators.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  std::string ext = path.substr(dot + 1);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes of non-ASCII names can be where char is signed.
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ext == "csv" ? 1 : 0;
}

FreqTrackerSettings LoadFreqTrackerSettings() {
  FreqTrackerSettings s;
  // Stored in hundredths of a percent: the fallback 2000 loads as 20.0, and a stored 0 is raised
  // to 0.01.
  s.tolerancePercent = std::clamp(ReadInt(kTracker, "FreqTol", 2000) / 100.0, 0.01, 100.0);
  s.average = std::clamp(ReadInt(kTracker, "AvgSamples", 20), 2, 5000);
  s.filter = ReadInt(kTracker, "DoAverage", 0) != 0;
  s.columnWidths[0] = ReadInt(kTracker, "C1Width", 70);
  s.columnWidths[1] = ReadInt(kTracker, "C2Width", 70);
  s.columnWidths[2] = ReadInt(kTracker, "C3Width", 70);
  return s;
}

void SaveFreqTrackerSettings(const FreqTrackerSettings& s) {
  WriteInt(kTracker, "FreqTol", static_cast<int>(std::trunc(s.tolerancePercent * 100)));
  WriteInt(kTracker, "AvgSamples", s.average);
  WriteInt(kTracker, "DoAverage", s.filter ? 1 : 0);
  WriteInt(kTracker, "C1Width", s.columnWidths[0]);
  WriteInt(kTracker, "C2Width", s.columnWidths[1]);
  WriteInt(kTracker, "C3Width", s.columnWidths[2]);
}

EditDetectorSettings LoadEditDetectorSettings() {
  EditDetectorSettings s;
  s.thresholdDb = std::clamp(ReadInt(kDetector, "DCThresh", -60), -120, 0);
  s.columnWidths[0] = ReadInt(kDetector, "C1Width", 70);
  s.columnWidths[1] = ReadInt(kDetector, "C2Width", 200);
  s.columnWidths[2] = ReadInt(kDetector, "C3Width", 500);
  s.autoClassicEditMode = ReadInt(kDetector, "AutoClassicEditMode", 1) != 0;
  s.enhanceGain = ReadInt(kDetector, "EnhanceGain", 1) != 0;
  return s;
}

void SaveEditDetectorSettings(const EditDetectorSettings& s) {
  WriteInt(kDetector, "DCThresh", s.thresholdDb);
  WriteInt(kDetector, "C1Width", s.columnWidths[0]);
  WriteInt(kDetector, "C2Width", s.columnWidths[1]);
  WriteInt(kDetector, "C3Width", s.columnWidths[2]);
  WriteInt(kDetector, "AutoClassicEditMode", s.autoClassicEditMode ? 1 : 0);
  WriteInt(kDetector, "EnhanceGain", s.enhanceGain ? 1 : 0);
}

// The caller must supply room for 11 ints, since the array parameter is only a pointer. A
// threshold of -60 with the gain on gives 5, 1, 1, 0, 0, 0, -60, 0, 0, 0, 0. The threshold is
// clamped again because the settings need not come from the load.
void EditDetectorFilterParams(const EditDetectorSettings& s, int params[11]) {
  const int values[11] = {5, s.enhanceGain ? 1 : 0, 1, 0, 0, 0, std::clamp(s.thresholdDb, -120, 0), 0, 0, 0, 0};
  std::copy(values, values + 11, params);
}

ViZederoradSettings LoadViZederoradSettings() {
  ViZederoradSettings s;
  const std::string prefix = platform::GetProfileString(kViZ, "LastFilter", viz::kDefaultPrefix);
  int type = 0, problem = 0;
  // The prefix is rebuilt from its parsed type and problem rather than kept as read, so what
  // leaves here has the form MakePrefix gives; text that does not parse falls back to the default.
  s.prefix = viz::ParsePrefix(prefix, &type, &problem) ? viz::MakePrefix(type, problem) : viz::kDefaultPrefix;
  s.presetIndex = std::max(0, ReadInt(kViZ, "LastFilterIdx", 0));
  return s;
}

void SaveViZederoradSettings(const ViZederoradSettings& s) {
  platform::WriteProfileString(kViZ, "LastFilter", s.prefix);
  WriteInt(kViZ, "LastFilterIdx", s.presetIndex);
}
