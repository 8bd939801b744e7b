#pragma once
// The Voice ID window: runs the formant analysis on the selection of the spectrogram display, lists
// the formant tracks, draws the spectrum curves, and exports or copies the track table; with its
// settings and statistics dialogs.
#include <QSpinBox>

#include <list>
#include <string>

#include "forensics/VoiceId.h"
#include "ui/DialogPosition.h"
#include "ui/FancyDialog.h"
#include "views/model/PaneAnalysisInterface.h"

class QTreeWidget;
class CGraphPlotWidget;

namespace forensic_gui {

class CVoiceIDSettingsDlg : public ui::CDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 1034;
  static constexpr unsigned kWindow = 1203, kSmoothing = 3818, kMaxF = 3819, kMinF = 3821, kPreEmphasis = 3823,
                            kStartAtF1 = 3825, kStartAtF0 = 3826, kRestoreDefaults = 4008;
  explicit CVoiceIDSettingsDlg(QWidget* parent = nullptr);

  int m_windowMs = 20, m_smoothing = 5, m_maxF = 5500, m_minF = 100, m_preEmphasis = 1, m_numbering = 0;

 protected:
  void DoDataExchange(ui::CDataExchange* pDX) override;

 private:
  void OnRestoreDefaults();
};

// Its "Run Stats" does nothing and its list and ratio stay empty.
class CVoiceStatsDlg : public ui::CFancyDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 1977;
  static constexpr unsigned kSpan = 1633, kList = 4074, kRatio = 1668;
  explicit CVoiceStatsDlg(QWidget* parent = nullptr);

 protected:
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override {}

 private:
  double m_span = 0;
};

class CVoiceID : public ui::CFancyDialog, public IVoiceIdWindow {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 1028;
  static constexpr unsigned kFind = 1, kList = 1418, kMaxFormants = 3802, kSortAmplitude = 3803,
                            kSortFrequency = 3804, kSpectrum = 1578, kPowerCepstrum = 3811, kComplexCepstrum = 3813,
                            kSettings = 3822, kStatistics = 4073, kFileMenu = 1414, kGraph = 1608,
                            kCopy = 33048, kExport = 33047;

  explicit CVoiceID(QWidget* parent = nullptr);
  ~CVoiceID() override;
  // The open window, or null.
  static CVoiceID* Instance();

  void FillFormantList(const std::list<FormantTrack>& tracks) override;
  void OnFindFormants();
  void OnSettings();
  void OnStatistics();
  void OnFileMenu();
  void CopyFormants();
  void ExportFormants();
  // The track table of the analysed pane ("" when nothing to copy).
  std::string TrackTable(bool commaSeparated, const std::string& eol) const;

  const VoiceIdSettings& Settings() const { return m_settings; }
  QTreeWidget* List() const { return m_list; }
  CGraphPlotWidget* Graph() const { return m_graph; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override { OnFindFormants(); }
  void OnCancel() override;
  void PostNcDestroy() override;

 private:
  const std::list<FormantTrack>* AnalysedTracks() const;
  void ShowCurves(const VoiceIdResult& result);

  VoiceIdSettings m_settings;
  int m_sortOrder = 1;
  int m_spectrum = 1, m_power = 0, m_complex = 0;
  int m_sampleRate = 44100, m_channels = 1, m_bytesPerSample = 2, m_bits = 16;
  std::string m_path;
  bool m_once = true;
  GraphCurve m_curve2, m_curve3;
  QTreeWidget* m_list = nullptr;
  QSpinBox* m_maxFormants = nullptr;
  CGraphPlotWidget* m_graph = nullptr;
  ui::CDialogPosition m_position;
};

}  // namespace forensic_gui
