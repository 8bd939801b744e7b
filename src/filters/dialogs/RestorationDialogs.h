#pragma once
// The restoration dialogs: the impulse-noise dialogs (Expert Impulse, Big Click, Narrow Crackle,
// Cell Phone Noise), the one-step EZ Impulse and VO Rarad, the noise-reduction dialogs (Dynamic
// Noise, Rizu Vuver, Speech Wind Noise), the adaptive filter, dynamic spectral subtraction and the
// harmonic reject dialog. Each is its descriptor table plus what it shows while its filter runs.
#include <QImage>
#include <QRgb>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

#include "filters/dialogs/DescriptorDialog.h"
#include "ui/EnvelopeCurve.h"

class QDial;
class QLineEdit;
namespace ui {
class CLed;
}

// The clock the dialogs' own timings read (ms); tests install one they move by hand.
using RestorationDialogClock = uint32_t (*)();
RestorationDialogClock SetRestorationDialogClock(RestorationDialogClock clock);

// ---------------------------------------------------------------- impulse noise

class CClickParms : public CDescriptorDialog {
  Q_OBJECT
 public:
  CClickParms();
  void RunFilter() override;
  int EnableControls(int enable) override;
  // The filter's report: clicks fixed since its last report, and the run's total.
  void UpdateClickCount(int clicksSinceLastReport, int total) override;
  int TotalReported() const { return m_nTotal; }

 protected:
  void ResetRunDisplays() override;

 private:
  int m_nTotal = 0;
};

class CBigClickDlg : public CDescriptorDialog {
  Q_OBJECT
 public:
  CBigClickDlg();
  int EnableControls(int enable) override;
  int KeptCount() const { return m_nKept; }

 protected:
  void ResetRunDisplays() override;
  void OnRunTimer() override;

 private:
  int m_nKept = 0;
};

class CCrackleDlg : public CDescriptorDialog {
  Q_OBJECT
 public:
  CCrackleDlg();

 protected:
  void OnRunTimer() override;
};

class CCellPhoneNoiseDlg : public CDescriptorDialog {
  Q_OBJECT
 public:
  CCellPhoneNoiseDlg();
  void RunFilter() override;
  void FilterToDialog() override;
  int EnableControls(int enable) override;
  void UpdateFixedCount() override;
  // Samples one pulse from the active view's selection (a run with p5 = 1).
  void SaveSample();
  void EnableSampleControls(bool matched);

 protected:
  void ResetRunDisplays() override;

 private:
  int m_nKept = 0;
};

// ---------------------------------------------------------------- EZ restoration

class CEzClickDlg : public CDescriptorDialog {
  Q_OBJECT
 public:
  CEzClickDlg();
  void RunFilter() override;
  int EnableControls(int enable) override;
  // The filter's report of the counts since its last one: the scratch stage's clicks, the narrow
  // crackle stage's events and the crackle stage's clicks.
  void UpdateClickMeters(int scratchClicks, int narrowCrackleEvents, int crackleClicks) override;
  int RunningTotal() const { return m_nTotal; }

 protected:
  bool OnInitDialog() override;
  void ResetRunDisplays() override;

 private:
  int m_nTotal = 0;
};

// One column of the VO Rarad activity display: four bars, each from its quarter's lower line up.
struct ActivityBar {
  int top = 0;
  int height = 0;  // 0: not drawn
  QRgb colour = 0;
};
// S and K clicks of the two click stages, R the noise stage's ratio x 1000, H the hum level
// (0..990), in a column `height` pixels high; `hum50` for the 50 Hz choice (red, else orange).
std::array<ActivityBar, 4> ActivityColumnBars(int S, int K, int R, int H, int height, bool hum50);

// The scrolling history of the VO Rarad stages: the newest column at the left.
class CActivityDisplay : public QWidget {
  Q_OBJECT
 public:
  explicit CActivityDisplay(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {320, 96}; }
  // Width / 40, at least 1.
  int ScrollStep() const;
  // Scrolls the history right by the step and draws the new column at the left.
  void AddColumn(int S, int K, int R, int H, bool hum50);
  const QImage& History() const { return m_history; }
  void RequestFrameRedraw() { m_bRedrawFrame = true; }
  bool FrameRedrawPending() const { return m_bRedrawFrame; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage m_history;
  bool m_bRedrawFrame = true;
};

class CVoRarad2 : public CDescriptorDialog {
  Q_OBJECT
 public:
  CVoRarad2();
  CActivityDisplay* Display() const { return m_display; }
  // The activity values of the last reading.
  std::array<int, 4> LastReading() const { return {m_S, m_K, m_R, m_H}; }
  int AcceptedTicks() const { return m_nAccepted; }

 protected:
  bool OnInitDialog() override;
  void OnTimer(unsigned id) override;
  void OnClose() override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void OnActivityTick();
  CActivityDisplay* m_display = nullptr;
  uint32_t m_nLastTick = 0;
  bool m_bTicked = false;
  int m_nAccepted = 0;
  int m_S = 0, m_K = 0, m_R = 1000, m_H = 0;
};

// ---------------------------------------------------------------- noise reduction

class CAnalogNoise : public CDescriptorDialog {
  Q_OBJECT
 public:
  CAnalogNoise();
  void FilterToDialog() override;
  void Preview() override;

 protected:
  bool OnInitDialog() override;

 private:
  // HF Gain: 0.0..10.0 dB in enhancer mode, else -70.0..0.0 dB.
  void BindHfGain(bool enhancer, int value);
  void OnEnhancerMode();
};

class CSpeechNRDlg : public CDescriptorDialog {
  Q_OBJECT
 public:
  CSpeechNRDlg();
  ui::CLed* OverloadLed() const { return m_led; }

 protected:
  void OnRunTimer() override;

 private:
  ui::CLed* m_led = nullptr;
};

class CWindNoiseDlg : public CDescriptorDialog {
  Q_OBJECT
 public:
  CWindNoiseDlg();
};

// ---------------------------------------------------------------- adaptive filter

// The filter's coefficients as bars over the UI kit's curve box.
class CCoefficientDisplay : public QWidget {
  Q_OBJECT
 public:
  explicit CCoefficientDisplay(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {300, 120}; }
  // n points at 0, x 0..n, y ymin..ymax.
  void Rebuild(int n, int ymin, int ymax);
  void SetPoint(int index, int y) { m_curve.SetPoint(index, index, y); }
  const ui::CEnvelopeCurve& Curve() const { return m_curve; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ui::CEnvelopeCurve m_curve{1, 1000};
  int m_n = 128, m_ymin = -500, m_ymax = 1000;
};

class CAdaptive : public CDescriptorDialog {
  Q_OBJECT
 public:
  CAdaptive();
  void DialogToFilter() override;
  void FilterToDialog() override;
  CCoefficientDisplay* Display() const { return m_display; }
  ui::CLed* AdaptationLed() const { return m_led; }
  int DisplayedPoints() const { return m_nPoints; }

 protected:
  bool OnInitDialog() override;
  void OnClose() override;
  // WM_USER+35: the running filter has new coefficients.
  void OnFilterRefresh() override;

 private:
  void EnableByReference();
  void UpdateTimeText();
  void OnReference();
  void OnFreeze();
  CCoefficientDisplay* m_display = nullptr;
  ui::CLed* m_led = nullptr;
  std::vector<float> m_coefficients;
  int m_nPoints = 0;
  int m_nRate = 44100;
};

// ---------------------------------------------------------------- dynamic spectral subtraction

class CDssDlg : public CDescriptorDialog {
  Q_OBJECT
 public:
  CDssDlg();
  void DialogToFilter() override;
  void FilterToDialog() override;
  int EnableControls(int enable) override;
  QDial* Knob() const { return m_knob; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;

 private:
  void OnKnob(int position);
  void OnZero();
  void UpdateTimeText();
  QDial* m_knob = nullptr;
  int m_nLastKnob = 50;
  int m_nMode = 0;
  int m_nFftIndex = 3;
};

// ---------------------------------------------------------------- harmonic reject

// The frequency binding of one Range choice: values (hundredths of a hertz, tenths in "Full" and
// "120Hz") and the scale they are shown at.
struct HarmonicRange {
  int minimum;
  int maximum;
  int scale;
  int mainsHz;  // the mains frequency the range is for (0: "Full", any frequency)
};
HarmonicRange HarmonicRangeOf(int range);
// A frequency value of range `from` carried into range `to` (in hertz); one outside the new
// range's bounds becomes that range's mains frequency.
int CarryHarmonicFrequency(int value, int from, int to);

class CNotch : public CDescriptorDialog {
  Q_OBJECT
 public:
  CNotch();
  void FilterToDialog() override;
  int KeptRange() const { return m_nRange; }

 private:
  void SetFrequencyRange(int oldRange, int newRange);
  void OnRange();
  void OnMaximumHarmonicChange();
  void OnKeepResidue();
  int m_nRange = 3;
};

const FilterDialogDescriptor& ClickParmsDescriptor();
const FilterDialogDescriptor& BigClickDescriptor();
const FilterDialogDescriptor& CrackleDescriptor();
const FilterDialogDescriptor& CellPhoneNoiseDescriptor();
const FilterDialogDescriptor& EzClickDescriptor();
const FilterDialogDescriptor& VoRaradDescriptor();
const FilterDialogDescriptor& AnalogNoiseDescriptor();
const FilterDialogDescriptor& SpeechNRDescriptor();
const FilterDialogDescriptor& WindNoiseDescriptor();
const FilterDialogDescriptor& AdaptiveDescriptor();
const FilterDialogDescriptor& DssDescriptor();
const FilterDialogDescriptor& NotchDescriptor();
