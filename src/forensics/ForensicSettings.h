#pragma once
// The stored settings of the forensic windows, each with its defaults and the ranges a stored value
// is brought into when read (a profile may have been edited by hand or come from an older version).
#include <string>

#include "forensics/VoiceId.h"

// Voice ID (main section): analysis settings read when the window opens and written when it closes.
// Max formants is read into 1..10; written, the maximum formant frequency is raised to at least 500
// Hz, the minimum to 50 Hz, the window to 1 ms. "Frequency Spectrum" is not stored (always on).
VoiceIdSettings LoadVoiceIdSettings();
void SaveVoiceIdSettings(const VoiceIdSettings& settings);

// The last export of a tool window: its path and type (0 text, 1 comma-separated).
struct ExportChoice {
  std::string path;
  int type = 0;
};
ExportChoice LoadExportChoice(const std::string& section, const std::string& defaultName);
void SaveExportChoice(const std::string& section, const ExportChoice& choice);
// The export type of a chosen file name: "csv" (any case) 1, anything else 0.
int ExportTypeOfPath(const std::string& path);

// Frequency tracker (section "FreqTracker").
struct FreqTrackerSettings {
  double tolerancePercent = 20.0;  // 0.01 .. 100
  int average = 20;                // 2 .. 5000
  bool filter = false;
  int columnWidths[3] = {70, 70, 70};
};
FreqTrackerSettings LoadFreqTrackerSettings();
void SaveFreqTrackerSettings(const FreqTrackerSettings& settings);

// Edit detector (section "EditDetector").
struct EditDetectorSettings {
  int thresholdDb = -60;  // -120 .. 0
  int columnWidths[3] = {70, 200, 500};
  bool autoClassicEditMode = true;
  bool enhanceGain = true;
};
EditDetectorSettings LoadEditDetectorSettings();
void SaveEditDetectorSettings(const EditDetectorSettings& settings);
// The eleven parameters the edit detector gives the DC offset filter.
void EditDetectorFilterParams(const EditDetectorSettings& settings, int params[11]);

// VI Zederorad (section "ViZederorad"): the last preset-name prefix (empty or damaged: "~A1_") and
// the index of the preset chosen in its list.
struct ViZederoradSettings {
  std::string prefix = "~A1_";
  int presetIndex = 0;
};
ViZederoradSettings LoadViZederoradSettings();
void SaveViZederoradSettings(const ViZederoradSettings& settings);
