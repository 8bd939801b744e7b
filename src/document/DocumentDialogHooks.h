#pragma once
// The dialogs a windowed document host opens, as replaceable hooks: each subsystem that builds one
// installs it here. A hook left empty answers as the headless host does (cancelled, or nothing
// opens), so the shell can tell which dialog requests it can answer.
#include <functional>
#include <optional>
#include <string>

#include "document/DocumentHost.h"

struct DocumentDialogs {
  std::function<std::optional<MakeDestChoice>(const std::string& initialName)> makeDest;
  std::function<std::optional<SaveWaveChoice>(const SaveWaveRequest& request)> saveWave;
  std::function<std::optional<Mp3EncodeOptions>(const std::string& output, const std::string& source, bool mono)>
      mp3Options;
  std::function<void(CVexorDoc* document, int kind)> fade;
  std::function<void(CVexorDoc* document)> markSilence;
  std::function<void(const std::string& path, CWaveBuffer* wave)> fileInfo;
  // Runs Preview of the live filter dialog; false when none is open.
  std::function<bool()> previewFilter;
  std::function<void()> deleteSoundFiles;
  // The small edit dialogs (nullopt: cancelled).
  std::function<std::optional<PasteMixLevels>()> pasteMix;
  std::function<std::optional<InsertSilenceValues>(const InsertSilenceValues& values)> insertSilence;
  std::function<std::optional<double>()> normalize;
  std::function<std::optional<SampleRateChoice>(const SampleRateRequest& request)> sampleRate;
  std::function<std::optional<LabelMarkerValues>(IWavePane* pane, const LabelMarkerValues& values)> labelMarker;
  std::function<std::optional<ChopFileValues>(const ChopFileValues& values)> chopFile;
  std::function<void(CVexorDoc* document, bool fileMode)> crossfade;
  // The document of the active audio window (null when none): the modeless dialogs act on it.
  std::function<CVexorDoc*()> activeDocument;
};
