#pragma once
// Find and Mark silence (a modal dialog of the audio document: a marker in the middle of every
// silent passage) and Remove Silence (a modeless filter dialog: Detect marks each silent section
// with a pair of markers and writes the removal list, Export saves that list as .csv, Remove cuts
// the sections out, in place in FastEdit mode and into a new document in Classic Edit mode).
//
// Neither ever drops what the user did not mean to lose: existing markers go only when the user
// says so, a marker pair the user deleted keeps its section, the user's own markers follow the cuts,
// and a FastEdit removal is an ordinary queued edit that the history steps back.
#include <functional>
#include <string>
#include <vector>

#include "document/WaveUtils.h"
#include "filters/dialogs/FilterDialog.h"

class CVexorDoc;
class IWavePane;

namespace ui {
class CNumEdit;
class CSliderCtrl;
}  // namespace ui

// The document of the active audio window (null when the active window is something else).
using ActiveDocumentSource = std::function<CVexorDoc*()>;

class CMarkSilence : public CFilterDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 297;
  static constexpr unsigned kThreshEdit = 1052, kThreshSlider = 1392;
  static constexpr unsigned kLengthEdit = 1395, kLengthSlider = 1396;
  static constexpr unsigned kBetweenEdit = 3609, kBetweenSlider = 1398;

  // `document` is the window whose command asked; the analysis runs on the active audio window.
  CMarkSilence(CVexorDoc* document, ActiveDocumentSource active, QWidget* parent = nullptr);
  // The document command: the dialog made on the stack and run modally.
  static int Run(CVexorDoc* document, ActiveDocumentSource active);
  // Set while an analysis runs (the button then cancels it).
  static bool IsRunning() { return s_running; }

  void DialogToFilter() override {}
  void FilterToDialog() override {}
  void RunFilter() override { OnOK(); }
  void Preview() override {}

  ui::CNumEdit* Edit(unsigned id) const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;
  void PostNcDestroy() override {}

 private:
  CVexorDoc* TargetDocument() const;

  CVexorDoc* m_document;
  ActiveDocumentSource m_active;
  ui::CNumEdit* m_edits[3] = {};
  ui::CSliderCtrl* m_sliders[3] = {};
  static inline bool s_running = false;
};

class CRemoveSilence : public CFilterDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 1864;
  static constexpr unsigned kThreshEdit = 1052, kThreshSlider = 1392;
  static constexpr unsigned kIntervalEdit = 1395, kIntervalSlider = 1396;
  static constexpr unsigned kAddSilence = 4022, kGapEdit = 3609;
  static constexpr unsigned kRemove = 3922, kExport = 4027;

  explicit CRemoveSilence(QWidget* parent = nullptr);
  ~CRemoveSilence() override;

  // How every Remove Silence dialog finds the active audio window; the program installs it.
  static void SetActiveDocumentSource(ActiveDocumentSource source);

  void DialogToFilter() override;
  void FilterToDialog() override;
  // Detect Silence.
  void RunFilter() override;
  void Preview() override {}
  void OnRemoveSilence();
  void OnExport();
  void OnAddSilence();

  const std::string& RemovalListPath() const { return m_strListPath; }
  // The sections Detect marked with a pair of markers (the first ones, up to the pane's table).
  int MarkedPairs() const { return m_nMarkedPairs; }
  ui::CNumEdit* Edit(unsigned id) const;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void PostNcDestroy() override;
  // The sliders move their edits only; the values are read at the next Detect.
  void OnVScroll(int code, int position, QWidget* control) override { ui::CDialogEx::OnVScroll(code, position, control); }

 private:
  CVexorDoc* ActiveDocument() const;
  IWavePane* SourcePane(CVexorDoc* document) const;
  void ForgetRemovalList();
  void RemoveInPlace(CVexorDoc& document, IWavePane& pane, const std::vector<WaveSegment>& segments, double gap);
  void RemoveIntoNewDocument(CVexorDoc& document, IWavePane& pane, const std::vector<WaveSegment>& segments,
                             double gap);

  std::string m_strListPath;
  ui::CNumEdit* m_threshold = nullptr;
  ui::CNumEdit* m_interval = nullptr;
  ui::CSliderCtrl* m_thresholdSlider = nullptr;
  ui::CSliderCtrl* m_intervalSlider = nullptr;
  int m_bAddSilence = 0;
  double m_gap = 1.0;
  int m_nMarkedPairs = 0;
};
