#pragma once
// What the audio document asks of the application and its dialogs: opening and closing documents,
// the file dialogs, the save and destination dialogs, and the dialogs a document command opens.
// The Qt shell installs its host; the headless default answers from programmed queues (a dialog
// with no queued answer is cancelled) and records what was asked, so tests script the user.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "codecs/EncoderInterface.h"
#include "codecs/TuneRecord.h"
#include "platform/FileDialog.h"
#include "resources/Commands.h"
#include "wave/BextChunk.h"
#include "wave/WaveFormat.h"

class CVexorDoc;
class CWaveBuffer;
class IWavePane;

// The save dialog (CSaveWaveDialog, "IDD_SAVEWAVE") as the document opens it.
struct SaveWaveRequest {
  std::string filter;
  std::string initialName;
  std::string defaultExtension = "wav";
  WAVEFORMATEX reference;  // the format its dither choice is judged against
  bool hasBext = false;    // a bext copy is handed over: "Broadcast Wave" is preselected
  BextChunk bext;
};

// What the save dialog hands back after OK.
struct SaveWaveChoice {
  std::string path;
  int typeIndex = -1;  // 0-based index of the file-type list; -1 when never changed
  uint16_t formatTag = WAVE_FORMAT_PCM;
  uint16_t bitsPerSample = 16;
  int dither = 0;  // 0 None, 1 Flat Spectrum, 2 Triangular High Pass, 3 Noise Shape 2
  BextChunk bext;  // the dialog's edited bext copy (empty: none)
  int codecIndex = -1;
  int formatIndex = -1;
};

// The Make Destination the Source dialog (CMakeDestDlg).
struct MakeDestChoice {
  std::string path;
  bool deleteOriginalSource = false;  // "Delete Original Source File"
};

// The Paste Mix levels dialog (CPasteMix): both levels in percent, 100 x 10^(dB / 20) truncated.
struct PasteMixLevels {
  int clipboardLevel = 100;  // "File 1:Clipboard"
  int fileLevel = 100;       // "File 2 (dB)"
};

// The Insert Silence dialog (CInsertSilence): filled by the command, read back after OK.
struct InsertSilenceValues {
  double seconds = 3.0;
  int position = 0;  // 0 start of file, 1 end of file, 2 start of the selection
};

// The Change Sample Rate dialog (CSampleRateDlg).
struct SampleRateRequest {
  int currentRate = 44100;
  int currentBits = 16;
  std::string destination;  // proposed: the source path made unique with a number
};
struct SampleRateChoice {
  int rate = 44100;
  int bits = 16;
  int quality = 0;  // 0 "CD Quality", 1 "Pro Quality", 2 "Master Quality"
  int dither = 0;   // 0 None, 1 Flat Spectrum, 2 Triangular High Pass, 3 Noise Shape 2
  std::string destination;
  bool openAfterConverting = true;
};

// The Label marker dialog (CLabelMarker): the marker number and its label.
struct LabelMarkerValues {
  int number = 0;
  std::string label;
};

// The Chop File Into Pieces dialog (CChopFileDlg).
struct ChopFileValues {
  std::string baseName;
  std::string sourceFile;
  std::string folder;     // "Directory for resulting files:"
  std::string firstName;  // the piece before the first marker, with marker-label naming
  int preserveOriginal = 1;
  int createPlayList = 1;
  int suffixType = 0;  // 0 numeric, 1 letter, 2 marker labels
  int openChopped = 1;
};

class IDocumentHost {
 public:
  virtual ~IDocumentHost() = default;
  // Whether the host can show that dialog; the frame greys a document command whose dialog it
  // cannot (its handler would only be cancelled).
  virtual bool HasDialog(resources::HostDialog /*dialog*/) const { return false; }
  // Opens a path as a new document (CWinApp::OpenDocumentFile); null when it could not.
  virtual CVexorDoc* OpenDocumentFile(const std::string& /*path*/) { return nullptr; }
  // Closes the document's window. The application destroys the document once the command that
  // asked has returned, never inside it.
  virtual void CloseDocument(CVexorDoc* /*document*/) {}
  // Another open document holds this path.
  virtual bool IsDocumentOpen(const std::string& /*path*/, const CVexorDoc* /*except*/) { return false; }
  // The open and save file dialogs, started in the folder of "LastPath".
  virtual std::optional<std::string> RequestFileName(const platform::FileDialogRequest& request) {
    return platform::RequestFileName(request);
  }
  virtual std::optional<MakeDestChoice> ShowMakeDestDialog(const std::string& /*initialName*/) { return std::nullopt; }
  virtual std::optional<SaveWaveChoice> ShowSaveWaveDialog(const SaveWaveRequest& /*request*/) { return std::nullopt; }
  // The MP3 options dialog (CMp3Encode): output path, source path, mono source, the tags the
  // recording already holds (the tag fields open with them).
  virtual std::optional<Mp3EncodeOptions> ShowMp3Options(const std::string& /*output*/, const std::string& /*source*/,
                                                         bool /*mono*/, const TuneRecord& /*tags*/) {
    return std::nullopt;
  }
  // Opens or switches the one modeless fade dialog (0 fade in, 1 fade out, 2 gain change).
  virtual void OpenFadeDialog(CVexorDoc* /*document*/, int /*kind*/) {}
  virtual void ShowMarkSilence(CVexorDoc* /*document*/) {}
  virtual void ShowFileInfo(const std::string& /*path*/, CWaveBuffer* /*wave*/) {}
  // Runs the Preview of the active filter dialog; false when no live filter dialog is open.
  virtual bool PreviewActiveFilterDialog() { return false; }
  // A filter dialog is open whose Preview there is to run (an analysis report has none).
  virtual bool ActiveFilterDialogPreviews() const { return false; }
  virtual void DeleteSoundFiles() {}
  // Redraws every view of the document.
  virtual void UpdateAllViews(CVexorDoc* /*document*/) {}
  // The document's files changed (an edit): the other windows on it show the change once the
  // command has returned.
  virtual void DocumentChanged(CVexorDoc* /*document*/) {}

  // ---- the small edit dialogs (nullopt: cancelled)
  virtual std::optional<PasteMixLevels> ShowPasteMixDialog() { return std::nullopt; }
  virtual std::optional<InsertSilenceValues> ShowInsertSilenceDialog(const InsertSilenceValues& /*values*/) {
    return std::nullopt;
  }
  // The Normalized Gain Scaling dialog (CNormalize): the target level in dB.
  virtual std::optional<double> ShowNormalizeDialog() { return std::nullopt; }
  virtual std::optional<SampleRateChoice> ShowSampleRateDialog(const SampleRateRequest& /*request*/) {
    return std::nullopt;
  }
  // The dialog labels markers of `pane` as the user steps through them; the result is the marker
  // the user ended on.
  virtual std::optional<LabelMarkerValues> ShowLabelMarkerDialog(IWavePane* /*pane*/,
                                                                 const LabelMarkerValues& /*values*/) {
    return std::nullopt;
  }
  virtual std::optional<ChopFileValues> ShowChopFileDialog(const ChopFileValues& /*values*/) { return std::nullopt; }
  // Opens the one modeless crossfade dialog (file mode: File 1 is the source file, else the
  // clipboard) or brings the open one to the top.
  virtual void OpenCrossfadeDialog(CVexorDoc* /*document*/, bool /*fileMode*/) {}
  // Finds or opens the music library window, refills its playlist tree and selects `playlist`.
  virtual void ShowLibraryPlaylist(const std::string& /*playlist*/) {}

  // The progress window of a long step the document takes by itself (building a recording's
  // outline as it opens): from Begin to End, with the step's text, its progress in thousandths and
  // Cancel, which raises g_Abort. The step pumps messages between its pieces of work.
  virtual void BeginLongStep(const std::string& /*text*/) {}
  virtual void LongStepProgress(int /*permille*/) {}
  virtual void EndLongStep() {}
};

// The headless host: answers from its queues and records what the document asked for.
class HeadlessDocumentHost : public IDocumentHost {
 public:
  // Every dialog answers (from its queue).
  bool HasDialog(resources::HostDialog dialog) const override { return dialog != resources::HostDialog::None; }
  CVexorDoc* OpenDocumentFile(const std::string& path) override;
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
  bool ActiveFilterDialogPreviews() const override { return filterDialogOpen; }
  void DeleteSoundFiles() override;
  std::optional<PasteMixLevels> ShowPasteMixDialog() override;
  std::optional<InsertSilenceValues> ShowInsertSilenceDialog(const InsertSilenceValues& values) override;
  std::optional<double> ShowNormalizeDialog() override;
  std::optional<SampleRateChoice> ShowSampleRateDialog(const SampleRateRequest& request) override;
  std::optional<LabelMarkerValues> ShowLabelMarkerDialog(IWavePane* pane, const LabelMarkerValues& values) override;
  std::optional<ChopFileValues> ShowChopFileDialog(const ChopFileValues& values) override;
  void OpenCrossfadeDialog(CVexorDoc* document, bool fileMode) override;
  void ShowLibraryPlaylist(const std::string& playlist) override;

  std::deque<std::optional<MakeDestChoice>> makeDestAnswers;
  std::deque<std::optional<SaveWaveChoice>> saveWaveAnswers;
  std::deque<std::optional<Mp3EncodeOptions>> mp3Answers;
  std::vector<std::string> openPaths;      // the documents it was asked to open, in order
  std::vector<std::string> openDocuments;  // paths counted as open in other windows
  std::vector<CVexorDoc*> closedDocuments;
  std::vector<SaveWaveRequest> saveWaveRequests;
  std::vector<std::string> makeDestRequests;
  std::vector<int> fadeDialogs;
  std::vector<std::string> fileInfoPaths;
  int markSilenceCount = 0;
  int deleteFilesCount = 0;
  // A filter dialog is open: Preview runs (and is counted).
  bool filterDialogOpen = false;
  int previewCount = 0;
  // What the preview saw as the document's preview-from position.
  std::vector<int> previewPositions;
  CVexorDoc* previewDocument = nullptr;
  // The small edit dialogs: each answers with its next queued value (none queued: cancelled) and
  // records what it was shown.
  std::deque<std::optional<PasteMixLevels>> pasteMixAnswers;
  std::deque<std::optional<InsertSilenceValues>> insertSilenceAnswers;
  std::deque<std::optional<double>> normalizeAnswers;
  std::deque<std::optional<SampleRateChoice>> sampleRateAnswers;
  std::deque<std::optional<LabelMarkerValues>> labelMarkerAnswers;
  std::deque<std::optional<ChopFileValues>> chopFileAnswers;
  std::vector<InsertSilenceValues> insertSilenceRequests;
  std::vector<SampleRateRequest> sampleRateRequests;
  std::vector<LabelMarkerValues> labelMarkerRequests;
  std::vector<ChopFileValues> chopFileRequests;
  int pasteMixCount = 0;
  int normalizeCount = 0;
  std::vector<bool> crossfadeDialogs;  // the mode of each opening (true: file mode)
  std::vector<std::string> libraryPlaylists;
};

// The installed host (never null: a process-wide headless host until the shell installs its own).
IDocumentHost& DocumentHost();
// Installs a host (not owned); null restores the headless one. Returns the previous one.
IDocumentHost* SetDocumentHost(IDocumentHost* host);
HeadlessDocumentHost& HeadlessHost();
