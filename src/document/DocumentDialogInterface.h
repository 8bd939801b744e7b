#pragma once
// The dialogs a windowed document host opens for the audio document, one call per dialog. The
// shell implements every one of them (a dialog it forgot is a compile error, never a command that
// silently does nothing) and hands the implementation to the host where it makes it. Without a
// windowed host the headless host answers instead (document/DocumentHost.h).
#include <optional>
#include <string>

#include "document/DocumentHost.h"

class IDocumentDialogs {
 public:
  virtual ~IDocumentDialogs() = default;
  virtual std::optional<MakeDestChoice> ShowMakeDestDialog(const std::string& initialName) = 0;
  virtual std::optional<SaveWaveChoice> ShowSaveWaveDialog(const SaveWaveRequest& request) = 0;
  virtual std::optional<Mp3EncodeOptions> ShowMp3Options(const std::string& output, const std::string& source,
                                                         bool mono, const TuneRecord& tags) = 0;
  // The modeless windows: they act on the document of the active audio window when OK is pressed.
  virtual void OpenFadeDialog(CVexorDoc* document, int kind) = 0;
  virtual void OpenCrossfadeDialog(CVexorDoc* document, bool fileMode) = 0;
  virtual void ShowMarkSilence(CVexorDoc* document) = 0;
  virtual void ShowFileInfo(const std::string& path, CWaveBuffer* wave) = 0;
  // Runs Preview of the active filter dialog; false when none is open.
  virtual bool PreviewActiveFilterDialog() = 0;
  // A filter dialog is open and has a Preview (an analysis report has none).
  virtual bool ActiveFilterDialogPreviews() const = 0;
  // The small edit dialogs (nullopt: cancelled).
  virtual std::optional<PasteMixLevels> ShowPasteMixDialog() = 0;
  virtual std::optional<InsertSilenceValues> ShowInsertSilenceDialog(const InsertSilenceValues& values) = 0;
  virtual std::optional<double> ShowNormalizeDialog() = 0;
  virtual std::optional<SampleRateChoice> ShowSampleRateDialog(const SampleRateRequest& request) = 0;
  virtual std::optional<LabelMarkerValues> ShowLabelMarkerDialog(IWavePane* pane, const LabelMarkerValues& values) = 0;
  virtual std::optional<ChopFileValues> ShowChopFileDialog(const ChopFileValues& values) = 0;
};

