#pragma once
// The effect dialogs: the dynamics processor with its gain-reduction meters, the four-band
// dynamics processor edited on its band graph, the valve amplifier, the EZ enhancer, the speed,
// tempo and pitch dialogs, the pitch-shift synthesisers, reverb and echo. The drawing laws, the
// band graph's geometry and drag rules and the speed dialog's time arithmetic are pure functions
// so that they are tested without a window.
#include <QImage>
#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "filters/dialogs/BarSpan.h"
#include "filters/dialogs/DescriptorDialog.h"
#include "ui/EnvelopeCurve.h"
#include "ui/NumEdit.h"

class QBoxLayout;
class QComboBox;
class QLineEdit;
namespace ui {
class CLed;
}

// ---------------------------------------------------------------- pure laws

// The dynamics processor's meters: compression grows from the left by (1 - gain) of the width,
// expansion from the right.
BarSpan CompressionBar(double gain, int left, int right);
BarSpan ExpansionBar(double gain, int left, int right);
// The four-band processor's band meter for its mode (0 compressor, 1 expander, 2 ALC; any other
// mode counts as compressor); a gain <= 0 counts as 1e-6.
BarSpan BandMeterBar(int mode, double gain, int left, int right);

// The band graph's logarithmic frequency axis over [left, right] (20..20000 Hz).
struct BandGraphAxis {
  double slope = 1;
  double intercept = 0;
  static BandGraphAxis Over(int left, int right);
  int XOf(double hz) const;
  int FrequencyAt(int x) const;
};
// The threshold (tenths of a dB, 0..-600) a press at y sets in a frame starting at `top`.
int ThresholdAt(int y, int top, int height);
// The y of a threshold in the inner graph (top, height).
int ThresholdY(int threshold, int top, int height);
// Moves crossover `index` (0..2) of c (C1, C2, C3, C4 = upper limit) to f where the rules allow:
// C1 in [20, C2), C2 in (C1 + 20, C3 - 20), C3 in (C2 + 20, C4 - 20). False when refused.
bool MoveCrossover(std::array<double, 4>& c, int index, int f);
// The ratio binding and highlighted ranges of each mode of the four-band processor.
struct EnhancerModeSetup {
  const char* caption;
  int ratioMaximum;
  int attackLow, attackHigh, releaseLow, releaseHigh, ratioLow, ratioHigh;
};
const EnhancerModeSetup& EnhancerSetupFor(int mode);

// The resulting time of the speed change: D / mean speed factor, for start and end in hundredths
// of a percent.
double ResultingSeconds(double selectionSeconds, int start, int end);
// "HH:MM:SS.mmm": hours count on past a day (two digits as far as they go).
std::string FormatResultingTime(double seconds);
// The seconds of a "HH:MM:SS.mmm" text; none when it holds no time.
std::optional<double> ParseResultingTime(const std::string& text);
// "Set": the start and end that make the mean speed D / T, both shifted by the same amount and
// limited to 0.5..2.0 as factors, rounded to the nearest hundredth of a percent (the edits and the
// curve's end points take the same values). None when T or D is not positive (nothing to solve).
struct SpeedSolution {
  int start;
  int end;
};
std::optional<SpeedSolution> SolveSpeed(double selectionSeconds, double targetSeconds, int start, int end);
// The up-down's step for the caret's field (hundredths of a percent).
int SpeedStep(int delta, int rangeSelection, int caret);

// ---------------------------------------------------------------- meters and displays

// A red "Overload" lamp with its caption in a row of `into`.
ui::CLed* AddOverloadLamp(QWidget* dialog, QBoxLayout* into);

// A black frame with a red bar whose length follows the gain, and the -40..0 dB scale below it.
class CGainMeter : public QWidget {
  Q_OBJECT
 public:
  enum class Direction { FromLeft, FromRight };
  CGainMeter(Direction direction, QWidget* parent = nullptr);
  void SetGain(double gain);
  double Gain() const { return m_gain; }
  BarSpan Bar() const;
  QSize sizeHint() const override { return {180, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect Frame() const;
  Direction m_direction;
  double m_gain = 1.0;
};

// The four-band processor's band meter and its scale.
class CBandMeter : public QWidget {
  Q_OBJECT
 public:
  explicit CBandMeter(QWidget* parent = nullptr);
  void Show(int mode, double gain);
  BarSpan Bar() const;
  double Gain() const { return m_gain; }
  QSize sizeHint() const override { return {90, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect Inner() const;
  int m_mode = 0;
  double m_gain = 1.0;
};

// ---------------------------------------------------------------- dynamics processor

class CCompressor : public CDescriptorDialog {
  Q_OBJECT
 public:
  CCompressor();
  void FilterToDialog() override;
  void OnFilterLevels(const FilterLevelRecord& record) override;
  CGainMeter* CompressionMeter() const { return m_comp; }
  CGainMeter* ExpansionMeter() const { return m_exp; }
  ui::CLed* ClipLed() const { return m_led; }

 private:
  void ApplyModeRules();
  CGainMeter* m_comp = nullptr;
  CGainMeter* m_exp = nullptr;
  ui::CLed* m_led = nullptr;
};

// ---------------------------------------------------------------- four-band dynamics

// The band graph: band levels as coloured bars, the thresholds as a step line, the crossovers
// dragged with the mouse; the level axis stands in its left margin.
class CBandGraph : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAxisMargin = 56;
  explicit CBandGraph(QWidget* parent = nullptr);
  std::array<int, 4> thresholds{};
  std::array<double, 4> crossovers{125, 900, 4500, 22000};
  std::array<double, 4> levels{};
  bool variable = false;
  int draggedBand = -1;
  int draggedCrossover = -1;
  // The graph frame (the thresholds are measured on it) and its inner drawing rectangle.
  QRect Frame() const;
  QRect Inner() const;
  BandGraphAxis Axis() const { return BandGraphAxis::Over(Inner().left(), Inner().right()); }
  QSize sizeHint() const override { return {440, 170}; }
  QSize minimumSizeHint() const override { return {360, 140}; }

 signals:
  // A drag changed a threshold or a crossover.
  void edited();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int CrossoverNear(int x) const;
};

class CEnhancer : public CDescriptorDialog {
  Q_OBJECT
 public:
  CEnhancer();
  void DialogToFilter() override;
  void FilterToDialog() override;
  void RunFilter() override;
  void OnFilterBandLevels(const double* levels10) override;
  CBandGraph* Graph() const { return m_graph; }
  CBandMeter* Meter(int band) const { return m_meters[static_cast<size_t>(band)]; }
  ui::CLed* OverloadLed() const { return m_led; }
  bool OverloadLatched() const { return m_latched; }
  int Mode() const;

 protected:
  bool OnInitDialog() override;

 private:
  void SetupForMode();
  void UpdateBandDisplay(const double* record);
  void OnModeChosen();
  void OnVariableFrequencies();
  void ForceFixedCrossovers();
  CBandGraph* m_graph = nullptr;
  std::array<CBandMeter*, 4> m_meters{};
  std::array<double, 5> m_gains{1e-6, 1e-6, 1e-6, 1e-6, 1e-6};
  ui::CLed* m_led = nullptr;
  bool m_latched = false;
};

const FilterDialogDescriptor& CompressorDescriptor();
const FilterDialogDescriptor& EnhancerDescriptor();

// ---------------------------------------------------------------- valve amplifier, EZ enhancer

// The operating-range bar: the rows from the highest to the lowest operating point (-1..+1) in a
// display of [top, bottom], at least 2 pixels high.
struct RowSpan {
  int top;
  int bottom;
};
RowSpan OperatingRangeRows(double low, double high, int top, int bottom);
// The combo's selection for a tonal preset ("Silk", preset 4, stands first) and back.
int TonalSelectionOf(int preset);
int TonalPresetOf(int selection);

// The navy display with the amber excursion bar and the white zero line.
class COperatingRange : public QWidget {
  Q_OBJECT
 public:
  explicit COperatingRange(QWidget* parent = nullptr);
  void Show(double low, double high);
  double Low() const { return m_low; }
  double High() const { return m_high; }
  RowSpan Bar() const;
  QSize sizeHint() const override { return {40, 150}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect Inner() const;
  double m_low = 0;
  double m_high = 0;
};

// The valve picture (static 1368): the centre of the valve bitmap, as large as the control.
class CValvePicture : public QWidget {
  Q_OBJECT
 public:
  explicit CValvePicture(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {120, 150}; }
  // The part of the picture shown: its centre, of the control's size.
  QRect SourceRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_picture;
};

class CTubeSound : public CDescriptorDialog {
  Q_OBJECT
 public:
  CTubeSound();
  void DialogToFilter() override;
  void FilterToDialog() override;
  void RunFilter() override;
  void DrawOperatingRange(int gatingFlag) override;
  int TonalPreset() const { return m_preset; }
  COperatingRange* RangeDisplay() const { return m_range; }
  ui::CLed* NoiseLed() const { return m_led; }
  CValvePicture* Picture() const { return m_picture; }
  bool Advanced() const { return m_advanced != 0; }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  void ShowAdvancedControls(bool advanced);
  void ApplyFullRangeRule();
  void LayoutHiNoise();
  QComboBox* m_combo = nullptr;
  COperatingRange* m_range = nullptr;
  CValvePicture* m_picture = nullptr;
  ui::CLed* m_led = nullptr;
  QWidget* m_valveArea = nullptr;
  int m_preset = 1;
  int m_advanced = 0;
};

class CEnhancerDlg : public CDescriptorDialog {
  Q_OBJECT
 public:
  CEnhancerDlg();
  void DialogToFilter() override;
  void FilterToDialog() override;
  ui::CLed* ClipLed() const { return m_led; }
  ui::CSliderCtrl* ToneSlider(int index) const { return m_tones[static_cast<size_t>(index)]; }

 protected:
  void OnRunTimer() override;
  void OnVScroll(int code, int position, QWidget* control) override;
  platform::LRESULT OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  std::array<ui::CSliderCtrl*, 3> m_tones{};
  ui::CLed* m_led = nullptr;
};

const FilterDialogDescriptor& TubeSoundDescriptor();
const FilterDialogDescriptor& EzEnhancerDescriptor();

// ---------------------------------------------------------------- speed, tempo and pitch

class CUpDownButtons;

class CPitch : public CDescriptorDialog {
  Q_OBJECT
 public:
  CPitch();
  void DialogToFilter() override;
  void FilterToDialog() override;
  void RunFilter() override;
  int Start() const { return m_start.GetValue(); }
  int End() const { return m_end.GetValue(); }
  int Shape() const { return m_shape; }
  ui::CEnvelopeCurve& Curve() { return m_curveWidget->Curve(); }
  QLineEdit* TimeEdit() const { return m_time; }
  // The selection of the active audio view in seconds; none without an audio view.
  static std::optional<double> SelectionSeconds();
  // The up-down's notification (delta as the control reports it).
  void StepTime(int delta);
  // "Set": solves for the typed time; false when refused.
  bool SetTime();
  void SetStart(int value);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;
  void OnVScroll(int code, int position, QWidget* control) override;

 private:
  void OnShape();
  void OnRangeChosen();
  void OnStartChanged();
  void OnEndChanged();
  void UpdateResultingTime();
  void ApplyShapeEnabling();
  void HoldStartValue();
  ui::SliderEditLink m_start;
  ui::SliderEditLink m_end;
  ui::CEnvelopeCurveWidget* m_curveWidget = nullptr;
  QComboBox* m_range = nullptr;
  QLineEdit* m_time = nullptr;
  CUpDownButtons* m_upDown = nullptr;
  int m_shape = 0;
  bool m_filling = false;
};

class CStretchDlg : public CDescriptorDialog {
  Q_OBJECT
 public:
  CStretchDlg();
  void FilterToDialog() override;
  void RunFilter() override;
  bool Legacy() const { return IsDlgButtonChecked(kLegacy); }
  static constexpr unsigned kLegacy = 3661;

 private:
  void SetupForAlgorithm();
};

const FilterDialogDescriptor& PitchDescriptor();
const FilterDialogDescriptor& StretchDescriptor();
const FilterDialogDescriptor& StretchLegacyDescriptor();

// ---------------------------------------------------------------- pitch-shift synthesisers

// The overtone and sub-harmonic synthesisers and the voice garbler: one layout, the overload LED
// polled on timer 84 while a run goes on, the shared Bypass toggle.
class CPitchSynthDlg : public CDescriptorDialog {
  Q_OBJECT
 public:
  explicit CPitchSynthDlg(const FilterDialogDescriptor& descriptor);
  ui::CLed* OverloadLed() const { return m_led; }

 protected:
  void OnRunTimer() override;

 private:
  ui::CLed* m_led = nullptr;
};
class CDoublerDlg : public CPitchSynthDlg {
  Q_OBJECT
 public:
  CDoublerDlg();
};
class CSubharmonicDlg : public CPitchSynthDlg {
  Q_OBJECT
 public:
  CSubharmonicDlg();
};
class CDownConverterDlg : public CPitchSynthDlg {
  Q_OBJECT
 public:
  CDownConverterDlg();
};
const FilterDialogDescriptor& DoublerDescriptor();
const FilterDialogDescriptor& SubharmonicDescriptor();
const FilterDialogDescriptor& DownConverterDescriptor();

// ---------------------------------------------------------------- reverb and echo

class CReverb : public CDescriptorDialog {
  Q_OBJECT
 public:
  CReverb();
  void FilterToDialog() override;
  void ShowClipping() override;
  ui::CLed* OverloadLed() const { return m_led; }

 private:
  ui::CLed* m_led = nullptr;
};

class CEchoDlg : public CDescriptorDialog {
  Q_OBJECT
 public:
  CEchoDlg();
  void DialogToFilter() override;
  void FilterToDialog() override;
  void RunFilter() override;
  void ShowClipping() override;
  ui::CLed* OverloadLed() const { return m_led; }
  QComboBox* ModeCombo() const { return m_mode; }

 private:
  QComboBox* m_mode = nullptr;
  ui::CLed* m_led = nullptr;
};
const FilterDialogDescriptor& ReverbDescriptor();
const FilterDialogDescriptor& EchoDescriptor();
