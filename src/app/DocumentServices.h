#pragma once
// The Qt sides of the audio document's host services: the document host (open and close documents
// in the MDI area, the document dialogs, view updates) and the clipboard service on the system
// clipboard. The application installs both at start-up and removes them when it goes.
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "document/ClipboardWave.h"
#include "document/DocumentDialogInterface.h"
#include "document/DocumentHost.h"
#include "ui/ProgressDlg.h"

namespace app {

class CAudioDoc;
class CChildFrame;
class CMainFrame;

class CVexorApp;

// The document of the active audio window of `frame` (null when the active window is something else).
CVexorDoc* ActiveVexorDoc(const CMainFrame* frame);

// The host asks its dialogs of the IDocumentDialogs it is made with: every one of them answers, so
// no command of theirs is greyed for want of a dialog.
class CQtDocumentHost : public IDocumentHost {
 public:
  CQtDocumentHost(CVexorApp& app, CMainFrame* frame, IDocumentDialogs& dialogs);
  ~CQtDocumentHost() override;

  CVexorDoc* OpenDocumentFile(const std::string& path) override;
  // Closes the document's window once the command that asked has returned.
  void CloseDocument(CVexorDoc* document) override;
  bool IsDocumentOpen(const std::string& path, const CVexorDoc* except) override;
  std::optional<MakeDestChoice> ShowMakeDestDialog(const std::string& initialName) override;
  std::optional<SaveWaveChoice> ShowSaveWaveDialog(const SaveWaveRequest& request) override;
  std::optional<Mp3EncodeOptions> ShowMp3Options(const std::string& output, const std::string& source, bool mono,
                                                 const TuneRecord& tags) override;
  void OpenFadeDialog(CVexorDoc* document, int kind) override;
  void ShowMarkSilence(CVexorDoc* document) override;
  void ShowFileInfo(const std::string& path, CWaveBuffer* wave) override;
  bool PreviewActiveFilterDialog() override;
  bool ActiveFilterDialogPreviews() const override;
  void DeleteSoundFiles() override;
  void UpdateAllViews(CVexorDoc* document) override;
  void DocumentChanged(CVexorDoc* document) override;
  bool HasDialog(resources::HostDialog dialog) const override;
  std::optional<PasteMixLevels> ShowPasteMixDialog() override;
  std::optional<InsertSilenceValues> ShowInsertSilenceDialog(const InsertSilenceValues& values) override;
  std::optional<double> ShowNormalizeDialog() override;
  std::optional<SampleRateChoice> ShowSampleRateDialog(const SampleRateRequest& request) override;
  std::optional<LabelMarkerValues> ShowLabelMarkerDialog(IWavePane* pane, const LabelMarkerValues& values) override;
  std::optional<ChopFileValues> ShowChopFileDialog(const ChopFileValues& values) override;
  void OpenCrossfadeDialog(CVexorDoc* document, bool fileMode) override;
  void ShowLibraryPlaylist(const std::string& playlist) override;
  // The progress window appears once the step has run for LongStepShowDelayMs (a quick step shows
  // none); it is modal, so that nothing else starts on the files while the step runs.
  void BeginLongStep(const std::string& text) override;
  void LongStepProgress(int permille) override;
  void EndLongStep() override;
  static inline int LongStepShowDelayMs = 400;

  IDocumentDialogs& Dialogs() { return *m_dialogs; }
  // Asks these dialogs instead (a test's scripted answers); null: the ones it was made with.
  void UseDialogs(IDocumentDialogs* dialogs) { m_dialogs = dialogs ? dialogs : &m_ownDialogs; }
  // The document of the active audio window, or null.
  CVexorDoc* ActiveDocument() const { return ActiveVexorDoc(m_frame); }
  // The child frame that shows this audio document, or null.
  CChildFrame* FindFrame(const CVexorDoc* document) const;
  // Every window on the document, in the order they were made.
  std::vector<CChildFrame*> FramesOf(const CVexorDoc* document) const;

 private:
  CVexorApp& m_app;
  CMainFrame* m_frame;
  IDocumentDialogs& m_ownDialogs;
  IDocumentDialogs* m_dialogs;
  QPointer<ui::CProgress2Dlg> m_longStep;
  std::string m_longStepText;
  std::chrono::steady_clock::time_point m_longStepStarted;
};

// The clipboard wave announced on the system clipboard under a private type whose data is the
// clipboard file's path: this program offers a wave only while the system clipboard still holds
// its own announcement (another program's copy, or another instance's, takes it away).
class CQtClipboardService : public IClipboardService {
 public:
  static constexpr const char* kMimeType = "application/x-vexor-clipboard-wave";
  void AnnounceWave() override;
  bool IsWaveOffered() const override;
  // Clears the system clipboard only while it holds our announcement: another program's content
  // is never thrown away.
  void Empty() override;
};

// The installed host, or null outside the application.
CQtDocumentHost* QtDocumentHost();

// "Name (*.a;*.b)|*.a;*.b|...||" filter lists as Qt name filters, in order.
QStringList QtNameFilters(const std::string& filter);

}  // namespace app
