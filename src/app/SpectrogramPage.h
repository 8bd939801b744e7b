#pragma once
// The Spectrogram page of the Preferences sheet: frequency and amplitude axes, gamma, FFT size and
// window, the displayed frequency range, palette, labels and the time/frequency resolution trade,
// with named presets ("Spectrogram"). Colour changes show at once on the active audio view; Cancel
// puts back what that preview changed.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <functional>
#include <string>

#include "app/Preferences.h"
#include "filters/framework/SaveParms.h"

class CPresetCombo;
namespace ui {
class CView;
}

namespace app {

using ui::CView;

// The audio view the live preview acts on, or null (tests put a view of their own here).
using PreviewViewSource = std::function<CView*()>;
PreviewViewSource& SpectrogramPreviewView();

// The colour palettes of the analysis displays, by their stored index (0..11); null outside.
const char* AnalysisPaletteName(int index);

// The resolution trade's text for a slider value -6..6.
std::string SpectrogramResolutionText(int slider);

// The gamma edit: arrows and the wheel step by 0.01 and never leave 0.01..3; a typed value may
// go up to 10.
class CGammaSpin : public QDoubleSpinBox {
  Q_OBJECT
 public:
  explicit CGammaSpin(QWidget* parent);
  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override;
};

class CSpectrogramPage : public CPreferencePage {
  Q_OBJECT
 public:
  explicit CSpectrogramPage(QWidget* parent);
  bool OnApply() override;
  void OnCancel() override;

  // The 11 preset values of the controls, in the preset's order.
  void ControlValues(int (&values)[11]) const;
  void SetControlValues(const int (&values)[11]);
  void LoadSelectedPreset();
  void SavePreset();
  void DeletePreset();

  QRadioButton* m_freqLinear;  // 1752
  QRadioButton* m_freqLog;     // 1193
  QRadioButton* m_freqMel;     // 1194
  QRadioButton* m_ampLinear;   // 3676
  QRadioButton* m_ampGamma;    // 3677
  CGammaSpin* m_gamma;         // 3795 + 3507
  QComboBox* m_fftSize;        // 1756
  QComboBox* m_window;         // 1443
  QCheckBox* m_defaultRange;   // 1757
  QDoubleSpinBox* m_minFreq;   // 1676
  QDoubleSpinBox* m_maxFreq;   // 1640
  QComboBox* m_palette;        // 1454
  QCheckBox* m_invert;         // 3794
  QCheckBox* m_hiRes;          // 3694 (hidden)
  QCheckBox* m_labels;         // 1583
  QSlider* m_resolution;       // 1705
  QLabel* m_resolutionText;    // 3695
  CPresetCombo* m_presets;     // 1300
  QPushButton* m_save;         // 1834
  QPushButton* m_delete;       // 1301
  CSaveParms m_store;

 private:
  void EnableRange();
  // The controls changed what the view shows: the colour values go to the record at once and the
  // active view redraws its analysis colours.
  void Preview();
  void PreviewInvert();

  // What the record held before the preview touched it (restored on Cancel).
  int m_savedInvert;
  double m_savedGamma;
  int m_savedLogAmp;
  bool m_filling = false;
};

}  // namespace app
