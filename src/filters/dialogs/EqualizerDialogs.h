#pragma once
// The equaliser and tone dialogs of the effects: the 10-, 20- and 30-band graphic equalisers, the
// Rudodovuvid IV parametric equaliser on its response graph, the Virtual Phono Preamp (also the
// music library's listening path), Dyna-Bass and the polynomial waveshaper. The laws that turn
// control positions into filter values, the parametric response and the level-bar geometry are
// plain functions here, so that they are tested without a window.
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "filters/dialogs/BarSpan.h"
#include "filters/dialogs/DescriptorDialog.h"
#include "views/model/GraphPlot.h"

class QLabel;
class QPushButton;
class CGraphPlotWidget;
class QBoxLayout;

namespace ui {
class CLed;
class CNumEdit;
class CSliderCtrl;
class CEnvelopeCurveWidget;
}  // namespace ui

// ---------------------------------------------------------------- laws of the 10-band sliders

namespace eqlaw {
// Band slider position 0..100 (0 at the top) to the band gain: u = (50 - p) / 50, 2u above the
// centre, 0.8u below it.
double BandGainOfPosition(int position);
// Master slider position to the master factor 10^((50 - p) / 100).
double MasterOfPosition(int position);
// The inverse laws, truncated toward zero (a value that lies on a whole position within rounding
// noise gives that position, so a position survives the trip through its factor).
int PositionOfBandGain(double gain);
int PositionOfMaster(double factor);
// The line an equaliser shows under its bands when some of them cannot act at the file's rate
// (those bands are left flat): "" when every band can.
std::string UnheldBandsNote(int sampleRate, const std::vector<double>& unheldCentres);
}  // namespace eqlaw

// The 10-band dialog's own thinning of slider messages: one accepted per 100 ms; the thumb's
// release position and the end of scrolling always pass, so the last position of a drag is
// always applied.
class SliderThrottle {
 public:
  static constexpr uint32_t kIntervalMs = 100;
  bool Accept(int code, uint32_t now);

 private:
  uint32_t m_last = 0;
  bool m_valid = false;
};

// What an overload LED does with a clip report: flash for a time, or light and stay lit.
struct ClipLedAction {
  int flashMs = 0;      // > 0: flash for this long
  bool latch = false;   // light until the next run draws it off
  bool clearFlag = false;
};
// The 10-band and parametric policy: during a preview a clipped block flashes the LED for 2000 ms;
// during a run the first clipped block lights it for the rest of the run. In both cases the
// process-wide clip flag is cleared once the LED shows it, so a later block (or the next filter
// of a chain) does not report a clip it did not make.
ClipLedAction ClipLedPolicy(bool previewing, bool clipped, bool seenInRun);

// ---------------------------------------------------------------- the graphic equalisers

// What the three graphic equalisers share: Preview around their Run, and the Bypass box, which
// reaches the filter only through its own click (Run reads no check box).
class CGraphicEqDialog : public CFilterDialog {
  Q_OBJECT
 public:
  void Preview() override;
  void OnBypassClicked();

 protected:
  using CFilterDialog::CFilterDialog;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  // The button row under the bands: "Run Eq", Reset Levels (resetId, answered by `reset`), the
  // overload LED (ledId) and the run buttons; Bypass is answered too. The LED made is returned.
  ui::CLed* AddEqButtonRow(QBoxLayout* layout, unsigned resetId, unsigned ledId, std::function<void()> reset);
  // Shows which bands have no effect at the rate of the file the dialog works on.
  void ShowUnheldBands(int sampleRate, const std::vector<double>& unheldCentres);
  int m_bypass = 0;

 public:
  // The line under the bands naming those the rate cannot hold (empty and hidden when all act).
  QLabel* RateNote() const { return m_rateNote; }

 private:
  QLabel* m_rateNote = nullptr;
};

class CEq : public CGraphicEqDialog {
  Q_OBJECT
 public:
  static constexpr int kFilterType = 20;
  static constexpr unsigned kTemplateId = 170;
  static constexpr int kBands = 10;
  static constexpr unsigned kBandSliderIds[kBands] = {1207, 1209, 1211, 1212, 1213, 1214, 1215, 1217, 1218, 1216};
  static constexpr unsigned kMasterSliderId = 1288, kResetId = 1220, kLedId = 1303;

  CEq();

  void DialogToFilter() override;
  void RunFilter() override;
  void FilterToDialog() override;
  void UpdateClipLed() override;

  void SetBandFromSlider(int band);
  void SetMasterFromSlider();
  void ResetLevels();

  const std::array<double, kBands + 1>& Gains() const { return m_gain; }
  ui::CSliderCtrl* BandSlider(int band) const { return m_bandSliders[band]; }
  ui::CSliderCtrl* MasterSlider() const { return m_master; }
  ui::CLed* Led() const { return m_pLed; }
  // The clock of the slider throttle (milliseconds); tests give their own.
  void SetClock(uint32_t (*clock)()) { m_clock = clock; }

 protected:
  bool OnInitDialog() override;
  void OnVScroll(int code, int position, QWidget* control) override;

 private:
  ui::CLed* m_pLed = nullptr;
  ui::CSliderCtrl* m_master = nullptr;
  std::array<ui::CSliderCtrl*, kBands> m_bandSliders{};
  std::array<double, kBands + 1> m_gain{};
  bool m_bClipSeen = false;
  SliderThrottle m_throttle;
  uint32_t (*m_clock)() = nullptr;
};

// The 20- and 30-band dialogs: a numeric edit per band (tenths of a dB, -12.0 .. 12.0) and the
// master (-20.0 .. 20.0), handed to the filter as a curve only.
class CBandEqDlg : public CGraphicEqDialog {
  Q_OBJECT
 public:
  struct BandIds {
    unsigned slider;
    unsigned edit;
    const char* label;
  };
  static constexpr unsigned kMasterEditId = 1405, kMasterSliderId = 1288, kResetId = 1220, kLedId = 1303;

  void DialogToFilter() override;
  void RunFilter() override;
  void FilterToDialog() override;
  void ShowClipping() override;

  void OnResetLevels();
  int Bands() const { return static_cast<int>(m_bands.size()); }
  // The sliders' travel either side of 0, in tenths of a decibel: the standard one, or wider while
  // the values shown need it.
  static constexpr int kBandSpan = 120, kMasterSpan = 200;
  int BandSpan() const { return m_nBandSpan; }
  int MasterSpan() const { return m_nMasterSpan; }
  // Band values then the master, in tenths of a decibel.
  const std::vector<double>& Values() const { return m_values; }
  ui::CNumEdit* BandEdit(int band) const { return m_edits[band]; }
  ui::CSliderCtrl* BandSlider(int band) const { return m_sliders[band]; }
  ui::CNumEdit* MasterEdit() const { return m_masterEdit; }
  ui::CLed* Led() const { return m_pLed; }

 protected:
  CBandEqDlg(unsigned templateId, const char* caption, int filterType, const BandIds* bands, int count, int perRow);
  bool OnInitDialog() override;
  void OnVScroll(int code, int position, QWidget* control) override;

 private:
  std::vector<BandIds> m_bands;
  std::vector<ui::CNumEdit*> m_edits;
  std::vector<ui::CSliderCtrl*> m_sliders;
  ui::CNumEdit* m_masterEdit = nullptr;
  ui::CSliderCtrl* m_masterSlider = nullptr;
  ui::CLed* m_pLed = nullptr;
  std::vector<double> m_values;
  // Binds the band and master pairs to these spans (when they changed) and labels the scales.
  void BindSpans(int bandSpan, int masterSpan);
  int m_nBandSpan = 0, m_nMasterSpan = 0;
  std::vector<std::pair<QLabel*, QLabel*>> m_scaleLabels;  // the top and bottom of each row's scale
};

class CEq20Dlg : public CBandEqDlg {
  Q_OBJECT
 public:
  static constexpr int kFilterType = 46;
  static constexpr unsigned kTemplateId = 837;
  static const BandIds kBandIds[20];
  CEq20Dlg();
};

class CEq30Dlg : public CBandEqDlg {
  Q_OBJECT
 public:
  static constexpr int kFilterType = 51;
  static constexpr unsigned kTemplateId = 867;
  static const BandIds kBandIds[30];
  CEq30Dlg();
};

// ---------------------------------------------------------------- the parametric equaliser

namespace parametric {
inline constexpr int kResponsePoints = 512;
inline constexpr int kMaxBands = 10;
// The default layout: ten bands spread evenly on a log scale from 20 Hz to 20 kHz.
double DefaultFrequency(int band);
// The combined magnitude (dB) at 512 log-spaced frequencies from 10 Hz towards Nyquist. The
// first band is a low shelf when `lowShelf`, the last a high shelf, the others peaking; A has the
// band gains (linear), F the centre frequencies (Hz), W the bandwidths (octaves). The low shelf is
// drawn with the squared gain the filter gives it at low frequencies.
void ComputeResponse(const double* A, const double* F, const double* W, int N, bool lowShelf, int sampleRate,
                     double* frequencies, double* magnitudes);
}  // namespace parametric

class CParametric : public CFilterDialog {
  Q_OBJECT
 public:
  static constexpr int kFilterType = 26;
  static constexpr unsigned kTemplateId = 277;
  static constexpr unsigned kGraphId = 1079, kLedId = 1303, kOctavesEditId = 1373, kMasterEditId = 1405,
                            kCountSpinId = 1380, kCountEditId = 1379, kMasterSliderId = 1288,
                            kOctavesSliderId = 1404, kAmpSpinId = 1389, kAmpEditId = 1388, kFreqSpinId = 1390,
                            kFreqEditId = 1202, kShelfId = 3933, kResetId = 1403;

  CParametric();
  ~CParametric() override;

  void DialogToFilter() override;
  void SendCurveToFilter() override;
  void RunFilter() override;
  void Preview() override;
  void FilterToDialog() override;
  void UpdateClipLed() override;

  void ComputeResponse(bool repaint);
  void SelectBand(int band);
  void OnChangeNumFilters();
  void OnResetLevels();
  void OnLowFreqShelf();
  void OnBypassClicked();
  void OnChangeFreq();
  void OnChangeAmp();
  void OnChangeOctaves();
  // The spins' UDN_DELTAPOS: delta -1 is the up arrow.
  void OnAmpSpin(int delta);
  void OnFreqSpin(int delta);
  // A drag of point `band` on the graph (its new place is the graph's).
  void OnPointDragged(int band);
  void OnPointClicked(int band);
  // The open dialog takes the rate of the audio view that became active.
  static void UpdateForActiveView();

  int Count() const { return m_nFilters; }
  int SampleRate() const { return m_nSampleRate; }
  double A(int i) const { return m_A[i]; }
  double F(int i) const { return m_F[i]; }
  double W(int i) const { return m_W[i]; }
  double Amp() const { return m_dAmp; }
  int Freq() const { return m_nFreq; }
  double Octaves() const { return m_dOctaves; }
  const double* ResponseFrequencies() const { return m_respF.data(); }
  const double* ResponseMagnitudes() const { return m_respM.data(); }
  CGraphPlot& Graph();
  CGraphPlotWidget* GraphWidget() const { return m_pGraph; }
  ui::CLed* Led() const { return m_pLed; }
  ui::CNumEdit* MasterEdit() const { return m_masterEdit; }
  // The line under the graph naming the points the rate cannot hold.
  QLabel* RateNote() const { return m_rateNote; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnVScroll(int code, int position, QWidget* control) override;
  void OnHScroll(int code, int position, QWidget* control) override;

 private:
  void CreateGraph();
  void SpreadBands();
  int SelectedBand() const;

  int m_bClipSeen = 0;
  std::array<double, 11> m_A{}, m_F{}, m_W{};
  std::array<double, parametric::kResponsePoints> m_respF{}, m_respM{};
  CGraphPlotWidget* m_pGraph = nullptr;
  QLabel* m_rateNote = nullptr;
  ui::CLed* m_pLed = nullptr;
  ui::CNumEdit* m_octavesEdit = nullptr;
  ui::CNumEdit* m_masterEdit = nullptr;
  ui::CSliderCtrl* m_masterSlider = nullptr;
  ui::CSliderCtrl* m_octavesSlider = nullptr;
  int m_bypass = 0;
  int m_nFilters = 10;
  int m_bLowShelf = 0;
  double m_dOctaves = 1.0;
  double m_dAmp = 0.0;
  int m_nFreq = 20;
  int m_nSampleRate = 44100;
};

// ---------------------------------------------------------------- level bars

// The phono preamp's signed bar in the inner rectangle [left, right): the centre line at
// left + (right - left) / 2, a level of -1 filling the left half and +1 the right half.
BarSpan PhonoBarSpan(int left, int right, double level);
// The Dyna-Bass bar in [left, right): normal mode fills level / 8 of it from the left; Compander
// Mode grows left of the centre below 1 (c x half) and right of it from 1 (c / 10 of the right half).
BarSpan DynaBassBarSpan(int left, int right, double level, bool compander);
// The scale under the Dyna-Bass bar: (text, x) from the bar's left and right edges.
std::vector<std::pair<std::string, int>> DynaBassScale(int left, int right, bool compander);

// A black box with a coloured bar: the owner stores a span and asks for a repaint.
class CLevelBar : public QWidget {
  Q_OBJECT
 public:
  CLevelBar(QColor colour, int inset, bool centreLine, QWidget* parent = nullptr);
  // The inner rectangle the bar runs in (widget coordinates).
  QRect Inner() const;
  void SetSpan(BarSpan span);
  BarSpan Span() const { return m_span; }
  // Texts under the bar at x positions computed from the inner rectangle's left and right.
  using ScaleMaker = std::function<std::vector<std::pair<std::string, int>>(int left, int right)>;
  void SetScale(ScaleMaker scale);
  std::vector<std::pair<std::string, int>> Scale() const;
  // Room for the scale's texts under the bar, in the widget's font.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The black box the bar is drawn in (the whole widget without a scale).
  QRect Box() const;
  QColor m_colour;
  int m_inset;
  bool m_centreLine;
  BarSpan m_span;
  ScaleMaker m_scale;
};

// ---------------------------------------------------------------- phono preamp, Dyna-Bass, polynomial

class CPhonoPreampDlg : public CDescriptorDialog {
  Q_OBJECT
 public:
  static constexpr int kFilterType = 57;
  static constexpr unsigned kBarId = 4095, kLedId = 1145, kMonoId = 3649, kVerticalsId = 4062, kToneId = 3653;
  static constexpr unsigned kRecordTypeIds[5] = {3643, 3651, 3652, 3650, 3656};
  static constexpr unsigned kToneEditIds[3] = {3644, 3645, 3646};
  CPhonoPreampDlg();

  void DialogToFilter() override;
  void FilterToDialog() override;
  void UpdateLevelDisplay(double level) override;
  void UpdateEnables();
  CLevelBar* Bar() const { return m_pBar; }
  ui::CLed* Led() const { return m_pLed; }

 private:
  CLevelBar* m_pBar = nullptr;
  ui::CLed* m_pLed = nullptr;
};

class CMaxBass : public CDescriptorDialog {
  Q_OBJECT
 public:
  static constexpr int kFilterType = 83;
  static constexpr unsigned kDialogTemplateId = 1967, kHelpContextId = 274;
  static constexpr unsigned kBarId = 1362, kLedId = 1145, kCompanderId = 1624;
  CMaxBass();

  void DialogToFilter() override;
  void FilterToDialog() override;
  void OnFilterLevels(const FilterLevelRecord& record) override;
  void DrawLevelBar(int clipped, double companderLevel, double level);
  void UpdateSliderRanges();
  bool Compander() const;
  CLevelBar* Bar() const { return m_pBar; }
  ui::CLed* Led() const { return m_pLed; }
  // The scale texts now shown under the bar.
  std::vector<std::string> ScaleTexts() const;

 private:
  CLevelBar* m_pBar = nullptr;
  ui::CLed* m_pLed = nullptr;
};

namespace polynomial {
inline constexpr int kPlotPoints = 100;
// The curve y = A0 + A1 x + ... + A5 x^5 at x = -1 + 0.02 i (accumulated), in thousandths,
// truncated and limited to -1000..1000.
std::vector<std::pair<int, int>> Plot(const double coefficients[6]);
// The degree-5 least-squares fit of the cubic Bezier curve from (-1000, y1) to (1000, y4) with the
// handles (x2, y2) and (x3, y3) (thousandths); false when the fit failed (coefficients unchanged).
bool FitBezier(int y1, int x2, int y2, int x3, int y3, int y4, double coefficients[6]);
}  // namespace polynomial

class CPolynomial : public CDescriptorDialog {
  Q_OBJECT
 public:
  static constexpr int kFilterType = 34;
  static constexpr unsigned kCurveId = 1722, kPolyModeId = 1716, kSplineModeId = 1723;
  static constexpr unsigned kCoefficientIds[6] = {1637, 1673, 1695, 1700, 1720, 1721};
  CPolynomial();

  void DialogToFilter() override;
  void SendCurveToFilter() override;
  void FilterToDialog() override;
  void RunFilter() override;

  void UpdateMode();
  void PlotPolynomial();
  void FitPolynomial();
  void OnChangeCoefficient();
  void OnSavePresetChecked();
  // The user let go of the curve after a drag.
  void OnCurveReleased();

  int Mode() const;
  const std::array<double, 6>& Coefficients() const { return m_coef; }
  std::array<int, 8> ControlPoints() const { return {m_x[0], m_y[0], m_x[1], m_y[1], m_x[2], m_y[2], m_x[3], m_y[3]}; }
  ui::CEnvelopeCurveWidget* CurveWidget() const { return m_pCurve; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;

 private:
  void CopyControlPointsFromCurve();
  ui::CEnvelopeCurveWidget* m_pCurve = nullptr;
  std::array<int, 4> m_x{-1000, -500, 500, 1000};
  std::array<int, 4> m_y{-1000, -500, 500, 1000};
  std::array<double, 6> m_coef{0, 1, 0, 0, 0, 0};
  int m_nShownMode = -1;
  bool m_bInitialised = false;
};

// Registers the dialogs of types 20, 46, 51, 26, 57, 83 and 34 with the dialog maker.
void RegisterEqualizerFilterDialogs();
// The types it registers.
inline constexpr int kEqualizerDialogTypes[] = {20, 46, 51, 26, 57, 83, 34};
