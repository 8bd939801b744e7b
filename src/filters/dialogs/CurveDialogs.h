#pragma once
// The filter dialogs that edit a breakpoint curve over a spectrum: the continuous-noise dialog
// (also the Adaptive Frequency Domain Filter face of the same filter) with its noise-print graph,
// and the spectral filter dialog with its multipoint curve editor.
#include <QPoint>

#include "filters/dialogs/DescriptorDialog.h"
#include "filters/restoration/HissFilterCurves.h"

class CContNoiseFilter;
class CSpectralFilter;
class CNoisePrintView;
class CMPCurveView;
class QComboBox;
namespace ui {
class CLed;
}

// The upper cut-off of the continuous-noise points ("CNF" "UseCuttofFreq" and "CuttofFreq").
struct CnfUpperCutoff {
  bool use = false;
  int frequency = 7000;
};
CnfUpperCutoff ReadCnfUpperCutoff();
class CHissFilter : public CDescriptorDialog {
  Q_OBJECT
 public:
  static constexpr int kFilterType = 8;
  static constexpr unsigned kTemplateId = 105;
  static constexpr unsigned kAfdfCommand = 59215;

  CHissFilter();
  // The Adaptive Frequency Domain Filter face: locked to mode 3, before Create.
  void SetAfdf(bool afdf) { m_bAfdf = afdf ? 1 : 0; }
  bool IsAfdf() const { return m_bAfdf != 0; }

  void DialogToFilter() override;
  void RunFilter() override;
  void Preview() override;
  void FilterToDialog() override;
  int EnableControls(int enable) override;
  void RefreshControls() override;
  // The filter's calls, between blocks of its run on the main thread.
  void BuildThresholdCurves() override;
  void UpdateSpectrumDisplay() override;

  void ApplyCnfMode();
  void OnSampleNoise();
  void OnReset();
  void OnSelchangeFftSize();
  void OnSelchangeCnfMode();
  void OnArtifactSuppression();
  void AutoSetCurvePoints();
  // Scroll bar 1225 rebuilds the thresholds; the spin leaves them to the next rebuild.
  void ShiftThreshold(bool up, bool scale, bool fromScrollBar);
  // Menu 548 "Points" at a point of the graph.
  void ShowPointsMenu(QPoint graphPoint);
  void AddPointAtMenuPoint();
  void DeleteSelectedPoint();
  void ResetPointCount();
  void ConfigureUpperCutoff();

  int Mode() const { return m_nMode; }
  int Bins() const { return m_curve.bins; }
  bool NoiseSampled() const { return m_bNoiseSampled != 0; }
  const HissCurveState& Curve() const { return m_curve; }
  HissCurveState& Curve() { return m_curve; }
  CNoisePrintView* Graph() const { return m_pGraph; }
  CContNoiseFilter* NoiseFilter() const;
  double LowestFrequency() const { return m_dLowest; }
  CnfUpperCutoff UpperCutoff() const { return m_cutoff; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnVScroll(int code, int position, QWidget* control) override;

 private:
  void SyncCurveFlags();
  void UpdateGraphState();
  void PointsEdited();

  int m_nMode = 0;
  QPoint m_menuPoint;
  int m_nSampleRate = 44100;
  int m_nChannels = 2;
  int m_bNoiseSampled = 0;
  HissCurveState m_curve;
  double m_dLowest = 10.0;
  double m_dHighest = 22050.0;
  CnfUpperCutoff m_cutoff{true, 7000};
  int m_nFftSelection = 3;
  int m_bArtifactSuppression = 1;
  int m_bUpdateSpectrumDisplay = 0;
  int m_bFreeze = 0;
  int m_bAfdf = 0;
  int m_bSmoothing = 0;
  int m_bKeepResidue = 0;
  CNoisePrintView* m_pGraph = nullptr;
  QComboBox* m_pMode = nullptr;
  QComboBox* m_pFftSize = nullptr;
};

class CSpectralDlg : public CDescriptorDialog {
  Q_OBJECT
 public:
  static constexpr int kFilterType = 36;
  static constexpr unsigned kTemplateId = 473;
  static constexpr unsigned kRefreshTimer = 99;

  CSpectralDlg();
  ~CSpectralDlg() override;

  void DialogToFilter() override;
  void RunFilter() override;
  void Preview() override;
  void FilterToDialog() override;

  // The curve through the filter and back into the overlays.
  void SendCurve();
  void RestartSampling();
  // The open dialog follows the rate of the audio view that became active.
  static void UpdateForActiveView();

  void OnSelchangeFftSize();
  void OnSelchangeRange();
  void OnSelchangeEqMode();
  void OnReset();
  void ResetPointCount();
  void OnSampleSpectrum();
  void OnSampleSource();
  void OnAutoSample();
  void OnRefreshTimer();
  void ShowPointsMenu(QPoint graphPoint);
  void AddPointAtMenuPoint();
  void DeleteSelectedPoint();

  int Mode() const { return m_nEqMode; }
  int Bins() const { return m_nBins; }
  int PointCount() const { return m_nPointCount; }
  bool SourceCaptured() const { return m_bSourceCaptured; }
  bool SpectrumSampled() const { return m_bSpectrumSampled; }
  int SampleRate() const { return m_nSampleRate; }
  CMPCurveView* Graph() const { return m_pGraph; }
  CSpectralFilter* SpectralFilter() const;
  ui::CLed* ClipLed() const { return m_pClipLed; }
  const std::vector<double>& SampledSpectrum() const { return m_sampled; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnVScroll(int code, int position, QWidget* control) override;
  void OnHScroll(int code, int position, QWidget* control) override;
  void OnTimer(unsigned id) override;
  void OnClose() override;

 private:
  bool AllocateArrays();
  // Sample Spectrum and Sample Source: the channel mean of the analysis, false when none was
  // taken (no view, a preview restarted the filter's own sampling, or the analysis failed).
  bool Capture(std::vector<double>& mean);
  void CaptureDone();
  void ReadCurvesForDisplay();
  void ShowOverlays();
  void CurveEdited();

  ui::CLed* m_pClipLed = nullptr;
  QPoint m_menuPoint;
  bool m_bSourceCaptured = false;
  int m_nBins = 1024;
  CMPCurveView* m_pGraph = nullptr;
  std::vector<double> m_gainLeft, m_gainRight;        // the filter's per-bin gains
  std::vector<double> m_displayLeft, m_displayRight;  // gains for display, or a captured spectrum
  std::vector<double> m_sampled, m_source;
  int m_nPointCount = 15;
  int m_nPreviousBins = 0;
  int m_nFftSelection = 3;
  int m_nRangeSelection = 0;
  int m_bAutoSample = 0;
  bool m_bSpectrumSampled = false;
  int m_nEqMode = 0;
  int m_nSampleRate = 44100;
  int m_bKeepResidue = 0;
  QComboBox* m_pEqMode = nullptr;
  QComboBox* m_pRange = nullptr;
  QComboBox* m_pFftSize = nullptr;
};

// The commands of menu 548 "Points".
inline constexpr unsigned ID_CURVE_ADD_POINT = 32946, ID_CURVE_DELETE_POINT = 32932, ID_CURVE_RESET_POINT_COUNT = 32931,
                          ID_CURVE_CONFIGURE_CUTOFF = 59158;
// Menu 548 "Points" (Add Point, Delete Point, Reset Point Count, Configure Upper Cuttoff): each
// item sends its command to `dialog`.
void ShowCurvePointsMenu(ui::CDialog* dialog, QPoint globalPoint, bool canDelete, bool canConfigure,
                         bool cutoffChecked);

// Registers the two dialogs with the dialog maker (types 8 and 36).
void RegisterCurveFilterDialogs();
// Command 59215: the continuous-noise dialog in its AFDF face. An open continuous-noise dialog is
// closed first (its holder is the one both faces share), so the holder always names the open one.
void OpenAfdfDialog();
