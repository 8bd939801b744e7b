#pragma once
// The base of every filter. A filter keeps eleven integer parameters, its run flags and names, a
// link to its dialog, and its own presets (it is a CSaveParms). Every driver runs it the same way:
// Start, then Process once per block, then Finish (again while m_nFinishState is 2, in chains).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "filters/framework/FilterDialogLink.h"
#include "filters/framework/SaveParms.h"

class CWaveBuffer;

inline constexpr const char* kNoFilterName = "None";

// m_nFinishState values.
inline constexpr int32_t kFinishDone = 1;
inline constexpr int32_t kFinishAgain = 2;

// Minimum milliseconds between two display messages of one filter.
inline constexpr uint32_t kBandLevelsIntervalMs = 60;
inline constexpr uint32_t kLevelsIntervalMs = 50;
inline constexpr uint32_t kRefreshIntervalMs = 250;

// What a filter needs to know to start a run, in one piece so that two numbers cannot be swapped.
struct FilterRunSpec {
  int sampleRate = 44100;
  int channels = 1;             // interleaved
  int32_t maxBlockSamples = 0;  // the most samples (all channels) one block may hold; 0 when unknown
};

// The run spec of an input buffer: its rate, channels and block size (the defaults without one).
FilterRunSpec RunSpecOf(const CWaveBuffer* in);

class CVxFilter : public CSaveParms {
 public:
  CVxFilter();
  ~CVxFilter() override;
  CVxFilter(const CVxFilter&) = delete;
  CVxFilter& operator=(const CVxFilter&) = delete;

  // Links the dialog (none unlinks); the dialog's filter becomes this filter. Returns the dialog.
  virtual CFilterDialogLink* AttachDialog(CFilterDialogLink* dialog);
  // Samples needed beyond the end of each block / before its start.
  virtual int GetLookAhead() { return 0; }
  virtual int GetLookBehind() { return 0; }
  virtual std::string GetDisplayName() { return m_strDisplayName; }
  // Curve exchange of the EQ-type filters; the base keeps no curve.
  virtual void SetCurve(double* values, double* a, double* b, double* c, int count);
  virtual void GetCurve(double* values, double* a, double* b, double* c, int* countOut);

  // Deletes the preset file without asking: 0 for an empty name, else 1.
  virtual int DeletePreset(std::string_view name);
  // The save-as flow for the eleven parameters: 0 = saved, 1 = not saved.
  virtual int SavePresetAs(CPresetList* combo);
  // Writes the parameters under "Set": 1 = written, 0 = empty name or the write failed.
  virtual int SavePreset(std::string_view name);
  // LoadPreset of the list's selected name; 1 without a selection.
  virtual int LoadSelectedPreset(CPresetList* combo);
  // Every filter answers 0 = loaded, 1 = not loaded (parameters unchanged).
  virtual int LoadPreset(std::string_view name);
  // Why the last LoadPreset refused a preset file that is there ("its list holds 40 values ..."):
  // empty when it loaded, or when there was nothing to load.
  const std::string& PresetRefusal() const { return m_strPresetRefusal; }
  virtual int SelectDefaultPreset(CPresetList* combo);
  // SavePreset("Default") after selecting it in the list: 1 = written, 0 = not.
  virtual int SaveDefaultPreset(CPresetList* combo);

  virtual void SetBypass(int32_t flag) { m_bBypass = flag; }
  virtual void SetChannelBypass(int32_t leftOnly, int32_t rightOnly) {
    m_bLeftOnly = leftOnly;
    m_bRightOnly = rightOnly;
  }
  virtual void SetKeepResidue(int32_t flag) { m_bKeepResidue = flag; }

  // Non-zero when ready to run.
  virtual int Start(CWaveBuffer* in, CWaveBuffer* out) = 0;
  // Flushes what the filter still holds; sets m_nFinishState.
  virtual int Finish(CWaveBuffer* in, CWaveBuffer* out) = 0;
  // One block; 0 ends the run as failed (a write failure).
  virtual int Process(CWaveBuffer* in, CWaveBuffer* out) = 0;
  // Stores the eleven parameters, brings them into the filter's ranges (ClampParams) and sets
  // m_bParamsChanged; returns 0. Dialogs and composite filters hand their values over through it.
  virtual int SetParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10);
  // The filter only analyses: the driver writes no destination.
  virtual bool IsAnalysisOnly() { return false; }
  // The history before the range start is silence instead of the samples before it.
  virtual bool UseSilentHistory() { return false; }
  // Brings m_nParam into the ranges the filter accepts; the base accepts everything. Called wherever
  // parameters arrive (SetParams, every preset load: a preset file may come from anywhere). A range
  // must hold every value the program's own composite filters pass to their stages.
  virtual void ClampParams() {}

  std::string GetShortName() const { return m_strShortName; }
  // Points the preset store at another sub-folder (a chain's node filters use the chain's).
  void SetPresetFolder(std::string_view name) { m_strSubFolder = name; }

  CFilterDialogLink* m_pDialog = nullptr;
  int32_t m_nFilterType = 0;
  int32_t m_nParam[kPresetParamCount] = {};
  int32_t m_bParamsChanged = 0;
  int32_t m_bBypass = 0;
  int32_t m_bKeepResidue = 0;
  std::string m_strShortName;
  std::string m_strDisplayName;
  int32_t m_bLiveDisplay = 0;
  int32_t m_bLeftOnly = 0;
  int32_t m_bRightOnly = 0;
  bool m_bExternallyOwned = false;
  int32_t m_nFinishState = 0;

 protected:
  // What a subclass constructor sets: its type number and names; the preset section and folder
  // follow the short name.
  void SetIdentity(int32_t type, std::string_view shortName, std::string_view displayName);
  void SetDefaultParams(std::initializer_list<int32_t> values);
  // What every way parameters arrive ends with: ClampParams, then m_bParamsChanged.
  void ParamsArrived();
  std::string m_strPresetRefusal;

  // True when display reports may go to the dialog: one is linked, its window is alive and the
  // live display is on.
  bool CanReport() const;
  // Posts a display message when CanReport and more than the message's interval passed since
  // this filter last posted it. True when posted.
  bool PostDisplayMessage(uint32_t msg, platform::LPARAM lParam = 0);
  // True (and the time noted) when a display message may go now: CanReport and its interval passed.
  bool DisplayMessageDue(uint32_t msg);
  // WM_FILTER_LEVELS with a copy of the two levels and the process-wide clip flag (which it then
  // clears).
  bool PostLevels(double level0, double level1);
  // WM_FILTER_BANDLEVELS with a copy of the ten band levels.
  bool PostBandLevels(const double* levels10);
  // True (and the time noted) when more than `intervalMs` passed since the last true answer for
  // `slot` (slots 0..3 are free for a filter's own reports).
  bool ReportDue(int slot, uint32_t intervalMs);

  FilterLevelRecord m_levelRecord;

 private:
  static constexpr int kReportSlots = 8;
  uint32_t m_lastReport[kReportSlots] = {};
  bool m_reported[kReportSlots] = {};
};
