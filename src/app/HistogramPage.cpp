/*
 * Edits the histogram display settings with a live preview that can be taken back. The constructor
 * notes the global settings and fills the controls from them; after that, changes to colour, axis
 * and gamma go straight into the globals and redraw the active histogram. OnApply writes
 * everything to the globals, the profile and the default preset, and makes those values the new
 * starting point, while OnCancel puts the noted values back. Presets travel as an array of eleven
 * integers whose order ControlValues, SetControlValues and OnApply share.
 */
#include "app/HistogramPage.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "filters/dialogs/PresetCombo.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "app/VexorApp.h"

namespace app {

namespace {
// Names the preset store, while kSection below is the profile section for applied settings. The
// two differ in the case of one letter, so take care not to merge them.
constexpr const char* kPresetSection = "Histograph";
constexpr const char* kSection = "HistoGraph";
// Limits for typed and stored sizes as well as for the list, which doubles from 32 up to 131072
// and so offers thirteen entries.
constexpr int kMinSize = 32, kMaxSize = 131072;
// The profile holds whole numbers, so gamma is stored in thousandths: 2.2 becomes 2200. Presets
// use hundredths instead, where it is 220.
constexpr int kGamaScale = 1000;

int Flag(const QAbstractButton* b) { return b->isChecked() ? 1 : 0; }

// The active audio view's histogram display built again from the record.
void RefreshActiveHistogram() {
  if (CVexorApp* app = TheApp()) app->RefreshActiveHistogram();
}
}  // namespace

CHistoPref::CHistoPref(QWidget* parent) : CPreferencePage(parent) {
  CVxGlobals& g = GetGlobals();
  setObjectName("HistogramPage");
  // Taken before any control can change the globals. Range and DefaultRange are not noted, because
  // on this page only OnApply writes them and there is nothing to take back.
  m_savedPalette = g.Palette;
  m_savedInvert = g.InvertPalette;
  m_savedSize = g.Size;
  m_savedAmpLinear = g.AmpLinear;
  m_savedGamma = g.Gama;
  auto* layout = new QGridLayout(this);

  auto* axis = new QGroupBox("Amplitude Axis", this);
  auto* axisLayout = new QHBoxLayout(axis);
  m_linear = new QRadioButton("Linear", axis);
  m_gammaOn = new QRadioButton("Gamma", axis);
  m_gamma = new CGammaSpin(axis);
  m_gamma->setRange(0.01, 3.0);
  axisLayout->addWidget(m_linear);
  axisLayout->addWidget(m_gammaOn);
  axisLayout->addWidget(m_gamma);
  layout->addWidget(axis, 0, 0);

  auto* sizeBox = new QGroupBox("Histogram Size", this);
  auto* sizeLayout = new QHBoxLayout(sizeBox);
  m_size = new QComboBox(sizeBox);
  // Sizes between the listed powers of two can be typed; SizeValue brings the text into range.
  m_size->setEditable(true);
  for (int size = kMinSize; size <= kMaxSize; size *= 2) m_size->addItem(QString::number(size));
  sizeLayout->addWidget(m_size);
  layout->addWidget(sizeBox, 0, 1);

  auto* rangeBox = new QGroupBox("Y Axis Range", this);
  auto* rangeLayout = new QVBoxLayout(rangeBox);
  m_default = new QCheckBox("Default", rangeBox);
  m_range = new QSlider(Qt::Horizontal, rangeBox);
  m_range->setRange(1, 1000);
  rangeLayout->addWidget(m_default);
  rangeLayout->addWidget(m_range);
  rangeLayout->addWidget(new QLabel("% of Histogram Size", rangeBox));
  layout->addWidget(rangeBox, 1, 0);

  auto* colours = new QGroupBox("Colors", this);
  auto* colourLayout = new QVBoxLayout(colours);
  colourLayout->addWidget(new QLabel("Color Palette", colours));
  m_palette = new QComboBox(colours);
  // The list position doubles as the palette number stored in the globals and presets, so the
  // order of the names matters. A null name ends the loop.
  for (int i = 0; AnalysisPaletteName(i); ++i) m_palette->addItem(AnalysisPaletteName(i));
  colourLayout->addWidget(m_palette);
  m_invert = new QCheckBox("Invert Palette", colours);
  colourLayout->addWidget(m_invert);
  layout->addWidget(colours, 1, 1);

  auto* presetRow = new QHBoxLayout;
  presetRow->addWidget(new QLabel("Preset", this));
  m_presets = new CPresetCombo(true, this);
  presetRow->addWidget(m_presets, 1);
  m_save = new QPushButton("&Save", this);
  m_delete = new QPushButton("&Delete", this);
  presetRow->addWidget(m_save);
  presetRow->addWidget(m_delete);
  layout->addLayout(presetRow, 2, 0, 1, 2);
  layout->setRowStretch(3, 1);

  m_store.SetName(kPresetSection);
  m_store.FillPresetList(m_presets);
  CSaveParms::SelectDefaultInList(m_presets);
  m_filling = true;
  m_palette->setCurrentIndex(std::clamp(g.Palette, 0, m_palette->count() - 1));
  m_invert->setChecked(g.InvertPalette != 0);
  m_size->setCurrentText(QString::number(g.Size));
  m_range->setValue(std::clamp(g.Range, 1, 1000));
  m_default->setChecked(g.DefaultRange != 0);
  m_range->setEnabled(!m_default->isChecked());
  m_gamma->setValue(g.Gama);
  (g.AmpLinear ? m_gammaOn : m_linear)->setChecked(true);
  m_filling = false;

  // The signals are connected after the controls have been filled, so opening the page triggers no
  // preview.
  connect(m_palette, &QComboBox::activated, this, [this] { PreviewColours(); });
  connect(m_invert, &QCheckBox::toggled, this, [this] { PreviewColours(); });
  // The two radio buttons exclude each other, so a switch either way toggles this one, and a
  // single connection is enough.
  connect(m_linear, &QRadioButton::toggled, this, [this] { PreviewColours(); });
  connect(m_gamma, &QDoubleSpinBox::valueChanged, this, [this] { PreviewColours(); });
  // Fires on each keystroke: typing 4096 sets the size to 32 (4 raised to the minimum), 40, 409
  // and then 4096. No redraw is requested here.
  connect(m_size, &QComboBox::currentTextChanged, this, [this] {
    if (!m_filling) GetGlobals().Size = SizeValue();
  });
  connect(m_default, &QCheckBox::toggled, this, [this](bool on) { m_range->setEnabled(!on); });
  connect(m_presets, &QComboBox::activated, this, [this] { LoadSelectedPreset(); });
  connect(m_save, &QPushButton::clicked, this, [this] { SavePreset(); });
  connect(m_delete, &QPushButton::clicked, this, [this] { DeletePreset(); });
}

// Text that is not a whole number gives the current global size; numbers are clamped, so 20
// becomes 32. A value such as 1000 stays as it is and is not rounded to a power of two.
int CHistoPref::SizeValue() const {
  bool ok = false;
  const int size = m_size->currentText().trimmed().toInt(&ok);
  return std::clamp(ok ? size : GetGlobals().Size, kMinSize, kMaxSize);
}

void CHistoPref::PreviewColours() {
  if (m_filling) return;
  CVxGlobals& g = GetGlobals();
  g.Palette = std::max(0, m_palette->currentIndex());
  g.InvertPalette = Flag(m_invert);
  g.AmpLinear = Flag(m_gammaOn);
  // Rounding to hundredths gives the same value that a preset or OnApply would produce from its
  // integer, so the exact comparison in OnCancel is not upset by tiny differences.
  g.Gama = std::round(m_gamma->value() * 100) / 100;
  RefreshActiveHistogram();
}

void CHistoPref::ControlValues(int (&v)[11]) const {
  const int values[11] = {SizeValue(),
                          m_range->value(),
                          Flag(m_invert),
                          std::max(0, m_palette->currentIndex()),
                          static_cast<int>(std::lround(m_gamma->value() * 100)),
                          Flag(m_default),
                          Flag(m_gammaOn),
                          0,
                          0,
                          0,
                          0};
  std::copy(values, values + 11, v);
}

void CHistoPref::SetControlValues(const int (&v)[11]) {
  // Holds back the handlers while the controls are set one by one; otherwise a half-loaded preset
  // would reach the globals and redraw several times. The two calls at the end then pass on the
  // finished state once.
  m_filling = true;
  m_size->setCurrentText(QString::number(std::clamp(v[0], kMinSize, kMaxSize)));
  m_range->setValue(std::clamp(v[1], 1, 1000));
  m_invert->setChecked(v[2] != 0);
  m_palette->setCurrentIndex(std::clamp(v[3], 0, m_palette->count() - 1));
  m_gamma->setValue(v[4] / 100.0);
  m_default->setChecked(v[5] != 0);
  (v[6] ? m_gammaOn : m_linear)->setChecked(true);
  m_range->setEnabled(!m_default->isChecked());
  m_filling = false;
  GetGlobals().Size = SizeValue();
  PreviewColours();
}

void CHistoPref::LoadSelectedPreset() {
  int v[11];
  // Filled with the current settings first, so the array holds valid values whatever the load
  // does. The controls change only when the load returns 0.
  ControlValues(v);
  if (m_store.LoadSelectedPreset(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                                 m_presets) == 0)
    SetControlValues(v);
}

void CHistoPref::SavePreset() {
  int v[11];
  ControlValues(v);
  m_store.SavePresetAs(m_presets, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
}

void CHistoPref::DeletePreset() { m_store.DeleteSelectedPreset(m_presets); }

bool CHistoPref::OnApply() {
  CVxGlobals& g = GetGlobals();
  int v[11];
  ControlValues(v);
  g.Size = v[0];
  g.Range = v[1];
  g.InvertPalette = v[2];
  g.Palette = v[3];
  g.Gama = v[4] / 100.0;
  g.DefaultRange = v[5];
  g.AmpLinear = v[6];
  platform::WriteProfileInt(kSection, "Size", g.Size);
  platform::WriteProfileInt(kSection, "Range", g.Range);
  platform::WriteProfileInt(kSection, "InvertPalette", g.InvertPalette);
  platform::WriteProfileInt(kSection, "Palette", g.Palette);
  // Rounded and not truncated, since a product such as 2.2 * 1000 may fall just beside the whole
  // number.
  platform::WriteProfileInt(kSection, "Gama", static_cast<int>(std::lround(g.Gama * kGamaScale)));
  platform::WriteProfileInt(kSection, "DefaultRange", g.DefaultRange);
  platform::WriteProfileInt(kSection, "AmpLinear", g.AmpLinear);
  RefreshActiveHistogram();
  m_store.SaveDefaultPreset(m_presets, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
  // From here on a cancel returns to the applied values, not to those from when the page was
  // opened.
  m_savedPalette = g.Palette;
  m_savedInvert = g.InvertPalette;
  m_savedSize = g.Size;
  m_savedAmpLinear = g.AmpLinear;
  m_savedGamma = g.Gama;
  return true;
}

void CHistoPref::OnCancel() {
  CVxGlobals& g = GetGlobals();
  // Has to be worked out before the globals are restored below. Size is restored too but does not
  // count as a reason to redraw, just as changing it requests none.
  const bool changed = g.Palette != m_savedPalette || g.InvertPalette != m_savedInvert ||
                       g.AmpLinear != m_savedAmpLinear || g.Gama != m_savedGamma;
  g.Palette = m_savedPalette;
  g.InvertPalette = m_savedInvert;
  g.Size = m_savedSize;
  g.AmpLinear = m_savedAmpLinear;
  g.Gama = m_savedGamma;
  if (changed) RefreshActiveHistogram();
}

}  // namespace app
