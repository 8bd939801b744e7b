#pragma once
// The document dialogs of the program: the edit dialogs of document/gui, the save and file
// information dialogs of wave/gui, the MP3 options of codecs/gui and the active filter dialog's
// Preview. The application makes one and hands it to its document host.
#include "document/DocumentDialogInterface.h"

namespace app {

class CMainFrame;

class CShellDocumentDialogs : public IDocumentDialogs {
 public:
  // The modeless dialogs act on the active audio window of `frame`.
  explicit CShellDocumentDialogs(CMainFrame* frame) : m_frame(frame) {}

  std::optional<MakeDestChoice> ShowMakeDestDialog(const std::string& initialName) override;
  std::optional<SaveWaveChoice> ShowSaveWaveDialog(const SaveWaveRequest& request) override;
  std::optional<Mp3EncodeOptions> ShowMp3Options(const std::string& output, const std::string& source, bool mono,
                                                 const TuneRecord& tags) override;
  void OpenFadeDialog(CVexorDoc* document, int kind) override;
  void OpenCrossfadeDialog(CVexorDoc* document, bool fileMode) override;
  void ShowMarkSilence(CVexorDoc* document) override;
  void ShowFileInfo(const std::string& path, CWaveBuffer* wave) override;
  bool PreviewActiveFilterDialog() override;
  bool ActiveFilterDialogPreviews() const override;
  std::optional<PasteMixLevels> ShowPasteMixDialog() override;
  std::optional<InsertSilenceValues> ShowInsertSilenceDialog(const InsertSilenceValues& values) override;
  std::optional<double> ShowNormalizeDialog() override;
  std::optional<SampleRateChoice> ShowSampleRateDialog(const SampleRateRequest& request) override;
  std::optional<LabelMarkerValues> ShowLabelMarkerDialog(IWavePane* pane, const LabelMarkerValues& values) override;
  std::optional<ChopFileValues> ShowChopFileDialog(const ChopFileValues& values) override;

 private:
  CMainFrame* m_frame;
};

}  // namespace app
