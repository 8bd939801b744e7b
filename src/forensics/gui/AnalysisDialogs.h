#pragma once
// The analysis-only filter dialogs of the forensic tools: Waveform Statistics (filter type 81),
// which reports the level statistics and the hash of the analysed file, and the edit detector,
// which measures DC level shifts with the DC offset filter (type 70) in Classic Edit mode.
#include <QPlainTextEdit>

#include <string>

#include "filters/dialogs/FilterDialog.h"

namespace forensic_gui {

class CWaveformStats : public CFilterDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 1918;
  static constexpr unsigned kReport = 3950, kCopy = 3979;
  // "Build Statistics" runs the analysis and shows the report; it is the default button but not the
  // dialog's OK (which would only run the filter).
  static constexpr unsigned kBuildStatistics = 3981;
  explicit CWaveformStats(QWidget* parent = nullptr);
  ~CWaveformStats() override;
  static CWaveformStats* Instance();

  void DialogToFilter() override;
  void FilterToDialog() override {}
  void RunFilter() override;
  void Preview() override {}
  void OnBuildStatistics();
  void OnCopyToClipboard();
  std::string Report() const { return m_report->toPlainText().toStdString(); }
  // The report with its CR LF line ends, as built.
  const std::string& ReportText() const { return m_text; }

 protected:
  bool OnInitDialog() override;
  void PostNcDestroy() override;

 private:
  QPlainTextEdit* m_report = nullptr;
  std::string m_text;
  int m_lastRun = 0;
};

class CEditDetector : public CFilterDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 1038;
  static constexpr unsigned kReport = 3950, kAutoClassic = 3980, kEnhanceGain = 1374, kThreshold = 3949,
                            kLength = 1603, kEvents = 3934;
  explicit CEditDetector(QWidget* parent = nullptr);
  ~CEditDetector() override;
  static CEditDetector* Instance();
  static bool Running();

  void DialogToFilter() override;
  void FilterToDialog() override {}
  void RunFilter() override;
  void Preview() override {}
  std::string Report() const { return m_report->toPlainText().toStdString(); }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnClose() override;
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  static constexpr int kReopenAttempts = 50;
  void ReopenAndRun(const std::string& path, int attempt);
  void RunDetector(bool switched);
  void EndRun(bool switched);

  QPlainTextEdit* m_report = nullptr;
  int m_threshold = -60, m_autoClassic = 1, m_enhanceGain = 1;
};

}  // namespace forensic_gui
