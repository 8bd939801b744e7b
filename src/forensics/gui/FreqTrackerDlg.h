#pragma once
// The frequency tracker's window: the tracking range the spectrogram's clicks start a track with,
// the list of the tracked points (time, frequency, level), optionally smoothed, and their export.
#include "forensics/ForensicSettings.h"
#include "forensics/FrequencyTracker.h"
#include "ui/FancyDialog.h"
#include "views/model/PaneAnalysisInterface.h"

class QTreeWidget;

namespace forensic_gui {

class CFreqTrackerDlg : public ui::CFancyDialog, public IFrequencyTrackerWindow {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 1873;
  static constexpr unsigned kRange = 3940, kFilter = 3946, kAverage = 3945, kList = 3941, kExport = 1414;
  static constexpr size_t kMaxRows = 10001;

  explicit CFreqTrackerDlg(QWidget* parent = nullptr);
  ~CFreqTrackerDlg() override;
  static CFreqTrackerDlg* Instance();

  double GetFreqTolerance() override;
  void FillTrackList(const IFrequencyTrack& track, int sampleRate, int blockAlign) override;
  void OnFilterResults();
  void OnExport();
  // The export: every point of the track.
  std::string ExportText(bool commaSeparated) const;

  QTreeWidget* List() const { return m_list; }
  const FreqTrackerSettings& Settings() const { return m_settings; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;
  void OnCancel() override { OnOK(); }
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  void Refill();
  TrackRowFormat RowFormat() const;

  FreqTrackerSettings m_settings;
  int m_filter = 0;
  QTreeWidget* m_list = nullptr;
  // The points of the track last listed, kept here: the pane that tracked them may close while the
  // window stays open, and its results are still filtered and exported.
  std::vector<FrequencyTrackPoint> m_points;
  int m_sampleRate = 44100, m_blockAlign = 2;
};

}  // namespace forensic_gui
