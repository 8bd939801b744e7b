#pragma once
// The Histogram page of the Preferences sheet (page 8): the palette, histogram size, y-axis range
// and amplitude axis of the panes' histogram display, with named presets ("Histograph"). Palette,
// inversion, size, axis and gamma show at once on the active audio view; the rest on Apply.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "app/Preferences.h"
#include "app/SpectrogramPage.h"
#include "filters/framework/SaveParms.h"

class CPresetCombo;

namespace app {

class CHistoPref : public CPreferencePage {
  Q_OBJECT
 public:
  explicit CHistoPref(QWidget* parent);
  bool OnApply() override;
  void OnCancel() override;

  // The eleven preset values: size, range, invert, palette, gamma x 100 (to the nearest hundredth),
  // default range, amplitude axis, then four zeros.
  void ControlValues(int (&values)[11]) const;
  void SetControlValues(const int (&values)[11]);
  void LoadSelectedPreset();
  void SavePreset();
  void DeletePreset();

  QRadioButton* m_linear;  // 3676
  QRadioButton* m_gammaOn; // 3677
  CGammaSpin* m_gamma;     // 3795 + 3507
  QComboBox* m_size;       // 3931
  QCheckBox* m_default;    // 3932
  QSlider* m_range;        // 3898
  QComboBox* m_palette;    // 1454
  QCheckBox* m_invert;     // 3794
  CPresetCombo* m_presets; // 1300
  QPushButton* m_save;     // 1834
  QPushButton* m_delete;   // 1301
  CSaveParms m_store;

 private:
  // The display changes the controls make at once.
  void PreviewColours();
  int SizeValue() const;

  int m_savedPalette, m_savedInvert, m_savedSize, m_savedAmpLinear;
  double m_savedGamma;
  bool m_filling = false;
};

}  // namespace app
