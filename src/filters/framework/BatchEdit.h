#pragma once
// CBatchEdit: the Batch Editor's model and its run. It runs one operation over a list of sound
// files (a filter with a named preset, a Multi-Filter chain preset, normalisation, a sample-rate or
// word-length change, a conversion, concatenation or automatic levelling), keeps the editor's
// fields and settings, and reads and writes batch files (".fbt"), wave lists (".wls") and playlists.
// The Batch Editor dialog binds its controls to this model; the filter dialogs, the documents and
// the Multi-Filter are reached through IBatchHost, the file operations through the edit engine
// (EditEngineHost.h) and the conversions through the codecs' interfaces.
//
// Paths in the file list are kept as they were given or stored (a batch file written on Windows
// keeps its "C:\..." paths, so it is written back as it was read); they are mapped to native paths
// (platform::NativePath) where a file must be found.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filters/framework/PresetList.h"
#include "filters/framework/SaveParms.h"
#include "wave/WaveBuffer.h"

class CVxFilter;
class CFilterDialogLink;
class IDriverDocument;

namespace platform {
class ArchiveReader;
class ArchiveWriter;
}  // namespace platform

// One row of the operation table.
struct BatchOperation {
  int32_t type;
  int32_t icon;
  char name[40];
};

// The 58 operation rows and the end row (type -1).
inline constexpr int kBatchOperationRows = 58;
extern const BatchOperation g_BatchOperations[kBatchOperationRows + 1];

// The MP3 bit rates of the preset box (kbit/s; 0 = the encoder's default).
inline constexpr int kMp3RateCount = 15;
extern const int32_t g_Mp3BitRates[kMp3RateCount];

struct BatchOutputFormat {
  int32_t bits;
  int32_t sampleRate;
  int32_t dither;  // 0 none, 1 flat, 2 triangle, 3 shaped
};
inline constexpr int kOutputFormatCount = 30;
extern const BatchOutputFormat g_BatchOutputFormats[kOutputFormatCount];

// Batch-only operation types.
inline constexpr int kBatchNormalize = 32;
inline constexpr int kBatchMp3ToWave = 38;
inline constexpr int kBatchWaveToMp3 = 39;
inline constexpr int kBatchAiffToWave = 40;
inline constexpr int kBatchWaveToAiff = 41;
inline constexpr int kBatchConcatenate = 42;
inline constexpr int kBatchSampleRate = 48;
inline constexpr int kBatchAutoLevel = 52;
inline constexpr int kBatchVIZederorad = 58;
inline constexpr int kBatchWaveToOgg = 63;
inline constexpr int kBatchOggToWave = 64;
inline constexpr int kBatchWaveToFlac = 65;
inline constexpr int kBatchFlacToWave = 66;

// True for the operations that open no dialog (38 to 42, 48, 52, 63 to 66).
bool IsBatchOnlyOperation(int type);

// The ".fbt" header and the limits on what a batch file may hold.
inline constexpr const char* kBatchFileHeader = "VEXOR32 BATCH FILE VER 1.00 1999";
inline constexpr uint32_t kMaxBatchFiles = 100000;
inline constexpr size_t kMaxBatchString = 32768;
// The ".wls" header text, the header size and the record size.
inline constexpr const char* kWaveListHeader = "Vexor WaveList Ver 1.00 1997";
inline constexpr size_t kWaveListHeaderBytes = 192;
inline constexpr size_t kWaveListRecordBytes = 524;

// What the batch run asks of the filter dialogs, the Multi-Filter, the documents and the sound
// device. The shell installs its host (SetBatchHost); the defaults answer headless: no dialog can
// be opened, no document either, and a dialog's preset and Run go to its filter and the driver.
class IBatchHost {
 public:
  virtual ~IBatchHost() = default;
  // The filter's modeless dialog for `type` titled `title` (OpenFilterDialog); null when none.
  virtual CFilterDialogLink* OpenFilterDialog(int type, const std::string& title);
  // Deletes a filter made by OpenFilterDialog together with its dialog window.
  virtual void DeleteFilterAndDialog(CVxFilter* filter);
  // CFilterDialog::SelectPresetByName: 0 when the dialog's list has no such preset.
  virtual int SelectPresetByName(CFilterDialogLink* dialog, const std::string& name);
  // The dialog's Run: runs its filter on the active document (the processing driver); 1 when the
  // run completed, 0 when it failed, was cancelled or was refused before it reached the driver.
  virtual int RunDialogFilter(CFilterDialogLink* dialog);
  // The Multi-Filter: opens it (or brings it up), selects a chain preset, runs it (1 when the run
  // completed, as RunDialogFilter).
  virtual void OpenMultiFilter() {}
  virtual bool IsMultiFilterOpen() { return false; }
  virtual int MultiFilterSelectPreset(const std::string& name) {
    (void)name;
    return 0;
  }
  virtual int MultiFilterRun() { return 0; }
  // The modal gain-normalisation dialog; it keeps the target in "GainNormalize"/"LastGain".
  virtual void RunNormalizeDialog() {}
  // Opens a path as a document, as File Open does; null on failure.
  virtual IDriverDocument* OpenDocument(const std::string& path) {
    (void)path;
    return nullptr;
  }
  // Plays a sound file to its end (the chime); silent headless.
  virtual void PlayFileToEnd(const std::string& path) { (void)path; }
};

IBatchHost& BatchHost();
// Installs a host (not owned; null restores the default). Returns the previous one.
IBatchHost* SetBatchHost(IBatchHost* host);

class CBatchEdit {
 public:
  CBatchEdit();
  ~CBatchEdit();
  CBatchEdit(const CBatchEdit&) = delete;
  CBatchEdit& operator=(const CBatchEdit&) = delete;

  // ---- members, in order
  CSaveParms m_PresetLister;             // fills the preset box with the presets of one folder
  CVxFilter* m_pCurrentFilter = nullptr;  // the filter of the last dialog opened (externally owned)
  CWaveBuffer m_AuditionWave{4096, 4096};
  CPresetList* m_pPresetBox = nullptr;  // combo 1300 (an in-memory list until the dialog binds its own)
  std::vector<std::string> m_FileList;  // list box 1552
  int32_t m_nRangeMode = -1;            // 0 Entire File, 1 Last, 2 First, 3 Range
  double m_dFirstSeconds = 3.0;
  double m_dRangeFrom = 0.0;
  double m_dLastSeconds = 3.0;
  double m_dRangeTo = 999.0;
  std::string m_strPresetName;
  int32_t m_bUseDestDir = 0;
  std::string m_strDestDir;
  int32_t m_bCloseAfterFiltering = 0;
  int32_t m_bOverwrite = 0;
  int32_t m_nLastClickedType = -1;
  // The operation list's selected row (-1: none) and the file list's selected entry (-1: none).
  int32_t m_nSelectedRow = -1;
  int32_t m_nSelectedFile = -1;

  // ---- the dialog's model
  // OnInitDialog's part: range mode 0, the "BatchEdit" settings read, the file list emptied.
  void Initialize();
  void LoadSettings();
  void SaveSettings() const;
  // The four times within 0..32000 seconds (DoDataExchange's check); false when one is not.
  bool ValidateTimes() const;
  // The selected row's type, or -1.
  int SelectedType() const;

  // Clicking an operation row: the preset box is refilled for its type (not when the type is the
  // one clicked last).
  void OnClickOperationList(int row);
  // Double-click: opens the operation's dialog and selects the preset in it.
  void OnDblClkOperationList(int row);
  void OpenOperationDialog(const std::string& name, int type);

  // ---- the file list
  void AddFiles(const std::vector<std::string>& paths, const std::string& dialogPathName);
  void OnDeleteFile();
  void OnRemoveAll();
  void OnMoveUp();
  void OnMoveDown();

  // ---- batch files, wave lists and playlists
  void Serialize(platform::ArchiveWriter& archive) const;
  // False (model unchanged) for another header, a truncated file or counts and lengths beyond the
  // limits.
  bool Serialize(platform::ArchiveReader& archive);
  // Writes a batch file; false (message shown) when it cannot be written.
  bool SaveBatchFile(const std::string& path) const;
  // OnLoadBatch after the open dialog: ".wls" (any case) as a wave list, ".xml" as a playlist,
  // anything else as a batch file.
  bool LoadBatchFile(const std::string& path);
  bool ReadWaveList(const std::string& path);
  bool ImportPlaylist(const std::string& path);
  // 0 when the playlist was read and the file list replaced, 1 otherwise.
  int LoadPlaylist(const std::string& name);

  // ---- the run
  std::string MakeOutputName(const std::string& source, const std::string& extension) const;
  void OnRunBatch();
  void ConcatenateFiles();
  void AutoLevelFiles();

 private:
  // What one file's step came to. `message` names the file and the cause of a failure.
  struct FileOutcome {
    enum Kind {
      kDone,
      kKept,      // the user kept the existing output: nothing was written
      kNoResult,  // the filter wrote nothing (cancelled)
      kFailed,    // the message (or the one the failed step showed itself) is shown and the run goes on
      kStop,      // the message is shown and the run stops
    } kind = kDone;
    std::string message;
  };
  FileOutcome RunFileStep(int type, const std::string& rowName, const std::string& source);
  FileOutcome RunDocumentStep(int type, const std::string& rowName, const std::string& source);
  // Runs one conversion from `source` into `output`; true when it succeeded.
  bool RunConversion(int type, const std::string& source, const std::string& output, CWaveBuffer& work);
  // With Overwrite off an existing output is replaced only when the user agrees, or goes under the
  // other name the user gives; false when the user keeps it.
  bool ConfirmReplace(std::string& output) const;
  void DeleteCurrentFilter();
  // The end of a run: the summary names the files done and not done when some were not.
  void EndRun(bool completed, bool aborted, int savedFastEdit, uint32_t savedWarnings,
              const std::string& summary = {});

  CMemoryPresetList m_OwnPresetBox;
  CFilterDialogLink* m_pCurrentDialog = nullptr;
};
