/*
 * Edits the spectrogram settings, previews the colour ones in the active audio view and stores
 * them all on Apply. The constructor copies the record into the controls and connects their
 * signals afterwards. A preview writes inversion, gamma and the amplitude axis straight to the
 * record and gives the view the palette as an argument; OnCancel puts the three saved values back
 * and repaints. Presets travel as an array of eleven integers that ControlValues fills and
 * SetControlValues reads, so both must keep the same order. OnApply checks the frequency range,
 * writes record and profile, and makes the applied values the new ones for Cancel to restore.
 */
#include "app/SpectrogramPage.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Framework.h"
#include "app/MainFrame.h"
#include "app/VexorApp.h"
#include "filters/dialogs/PresetCombo.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"

namespace app {

namespace {

constexpr const char* kMain = settings::kMainSection;
constexpr const char* kPresetSection = "Spectrogram";
constexpr int kFftSizeCount = 13;  // 32 .. 131072
// The entry at position i of the size list stands for 1 << (i + 5): position 0 is 32, position 4
// is 512 and position 12 is 131072. The constructor and OnApply both rely on this.
constexpr int kFftSizeShift = 5;
constexpr int kFallbackFftSize = 512;
constexpr int kPaletteCount = 12;
// Used for a preview when the palette list has no valid selection.
constexpr int kPreviewFallbackPalette = 4;
constexpr double kMaxFrequency = 96000.0;
constexpr int kMaxResolutionStep = 6;
constexpr double kGammaStep = 0.01;
// The arrows stop at 3.00, while a typed value may go up to kGammaMax.
constexpr double kGammaStepMax = 3.0;
constexpr double kGammaMax = 10.0;

// The record and the presets hold a window as its position in this list, so reordering the names
// or inserting one would change what stored settings mean.
const char* const kWindows[] = {"Bessel",    "Blackman",  "Hamming",     "Hanning",    "Kaiser 10",
                                "Kaiser 15", "Kaiser 20", "Rectangular", "Triangular", "Welch"};
// Palettes are stored by position as well, and the view receives the same number, so new names
// can't be put between the existing ones.
const char* const kPalettes[kPaletteCount] = {"Grayscale",
                                              "White-Blue",
                                              "White-Red",
                                              "White-Green",
                                              "White-Red-Blue",
                                              "White-Green-Red",
                                              "White-Red-Blue-Black",
                                              "White-Yellow-Red-Black",
                                              "Red-Yellow-Green-Aqua-Blue",
                                              "Black-Red-White",
                                              "Black-Blue-White",
                                              "Black-Green-White"};

QDoubleSpinBox* FrequencyEdit(QWidget* parent) {
  auto* edit = new QDoubleSpinBox(parent);
  edit->setRange(0.0, kMaxFrequency);
  edit->setDecimals(2);
  edit->setSingleStep(10.0);
  return edit;
}

// %g keeps six significant digits and drops trailing zeros: 22050.00 is written as "22050" and
// 12345.67 as "12345.7".
std::string FormatG(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

int Flag(const QAbstractButton* b) { return b->isChecked() ? 1 : 0; }

// Gives null when there is no application, frame or view, and also when the active view isn't an
// audio one, so callers need just one test.
CView* ActiveAudioView() {
  CVexorApp* app = TheApp();
  CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
  CView* view = frame ? frame->ActiveView() : nullptr;
  return view && view->GetIndicatorSource().kind == ViewKind::Audio ? view : nullptr;
}

}  // namespace

// The reference lets a caller install another source. An empty function is allowed too: the users
// of this source test it before calling and then treat it as having no view.
PreviewViewSource& SpectrogramPreviewView() {
  static PreviewViewSource source = [] { return ActiveAudioView(); };
  return source;
}

std::string SpectrogramResolutionText(int slider) {
  if (slider == 0) return "No change";
  char text[96];
  // Each slider step doubles the factor in either direction: -3 gives "Decimation x8" and 2 gives
  // "Zero Pad x4". Values beyond 6 steps are held at x64.
  const int factor = 1 << std::min(std::abs(slider), kMaxResolutionStep);
  if (slider < 0)
    std::snprintf(text, sizeof text, "Increase Frequency Resolution\nDecimation x%d", factor);
  else
    std::snprintf(text, sizeof text, "Increase Time Resolution\nZero Pad x%d", factor);
  return text;
}

// The range test makes any index acceptable; one outside the list gives null and not a name.
const char* AnalysisPaletteName(int index) { return index >= 0 && index < kPaletteCount ? kPalettes[index] : nullptr; }

CGammaSpin::CGammaSpin(QWidget* parent) : QDoubleSpinBox(parent) {
  setDecimals(2);
  setRange(kGammaStep, kGammaMax);
  setSingleStep(kGammaStep);
}

void CGammaSpin::stepBy(int steps) {
  const double next = std::clamp(value() + steps * kGammaStep, kGammaStep, kGammaStepMax);
  setValue(next);
}

QAbstractSpinBox::StepEnabled CGammaSpin::stepEnabled() const {
  StepEnabled enabled = StepNone;
  // Values reached in steps of 0.01 are not exact in binary. The small tolerance stops an arrow
  // from staying enabled when the value is a rounding error away from its limit.
  if (value() < kGammaStepMax - 1e-9) enabled |= StepUpEnabled;
  if (value() > kGammaStep + 1e-9) enabled |= StepDownEnabled;
  return enabled;
}

CSpectrogramPage::CSpectrogramPage(QWidget* parent) : CPreferencePage(parent) {
  CVxGlobals& g = GetGlobals();
  setObjectName("SpectrogramPage");
  // These are the record fields that a preview changes, so they are saved before any control can
  // start one. The palette needs no copy because a preview doesn't store it.
  m_savedInvert = g.SpectroInvert;
  m_savedGamma = g.SpectroGamma;
  m_savedLogAmp = g.SpectroLogAmp;

  m_freqLinear = new QRadioButton("Linear", this);
  m_freqLog = new QRadioButton("Log", this);
  m_freqMel = new QRadioButton("Mel", this);
  m_ampLinear = new QRadioButton("Linear", this);
  m_ampGamma = new QRadioButton("Gamma", this);
  m_gamma = new CGammaSpin(this);
  m_fftSize = new QComboBox(this);
  for (int i = 0; i < kFftSizeCount; ++i) m_fftSize->addItem(QString::number(1 << (i + kFftSizeShift)));
  m_window = new QComboBox(this);
  for (const char* w : kWindows) m_window->addItem(w);
  m_defaultRange = new QCheckBox("Default", this);
  m_minFreq = FrequencyEdit(this);
  m_maxFreq = FrequencyEdit(this);
  m_palette = new QComboBox(this);
  for (const char* p : kPalettes) m_palette->addItem(p);
  m_invert = new QCheckBox("Invert Palette", this);
  m_hiRes = new QCheckBox("Usse Hi Resolution FFT", this);
  // The box is never shown, but it still carries its setting: it is loaded from the record, goes
  // through the presets and is written on Apply.
  m_hiRes->hide();
  m_labels = new QCheckBox("Display Frequency Labels", this);
  m_resolution = new QSlider(Qt::Horizontal, this);
  m_resolution->setRange(-kMaxResolutionStep, kMaxResolutionStep);
  m_resolution->setTickPosition(QSlider::TicksBelow);
  m_resolution->setPageStep(1);
  m_resolutionText = new QLabel(this);
  m_presets = new CPresetCombo(true, this);
  m_save = new QPushButton("&Save", this);
  m_delete = new QPushButton("&Delete", this);

  auto* layout = new QGridLayout(this);
  auto* freqAxis = new QGroupBox("Frequency Axis", this);
  auto* freqRow = new QHBoxLayout(freqAxis);
  auto* freqButtons = new QButtonGroup(freqAxis);
  for (QRadioButton* b : {m_freqLinear, m_freqLog, m_freqMel}) {
    freqRow->addWidget(b);
    freqButtons->addButton(b);
  }
  auto* ampAxis = new QGroupBox("Amplitude Axis", this);
  auto* ampRow = new QHBoxLayout(ampAxis);
  auto* ampButtons = new QButtonGroup(ampAxis);
  for (QRadioButton* b : {m_ampLinear, m_ampGamma}) {
    ampRow->addWidget(b);
    ampButtons->addButton(b);
  }
  ampRow->addWidget(m_gamma);
  auto* range = new QGroupBox("Display Frequency Range", this);
  auto* rangeForm = new QFormLayout(range);
  rangeForm->addRow(m_defaultRange);
  rangeForm->addRow("Min (Hz)", m_minFreq);
  rangeForm->addRow("Max (Hz)", m_maxFreq);
  auto* fft = new QFormLayout;
  fft->addRow("FFT Size", m_fftSize);
  fft->addRow("Window Type", m_window);
  fft->addRow("Color Palette", m_palette);
  fft->addRow(m_invert);
  fft->addRow(m_labels);
  auto* resolution = new QGroupBox("Increase Resolution", this);
  auto* resolutionGrid = new QGridLayout(resolution);
  resolutionGrid->addWidget(new QLabel("Frequency", resolution), 0, 0);
  resolutionGrid->addWidget(new QLabel("None", resolution), 0, 1, Qt::AlignHCenter);
  resolutionGrid->addWidget(new QLabel("Time", resolution), 0, 2, Qt::AlignRight);
  resolutionGrid->addWidget(m_resolution, 1, 0, 1, 3);
  resolutionGrid->addWidget(new QLabel("Increase by:", resolution), 2, 0);
  resolutionGrid->addWidget(m_resolutionText, 2, 1, 1, 2);
  auto* presets = new QGroupBox("Presets", this);
  auto* presetRow = new QHBoxLayout(presets);
  presetRow->addWidget(m_presets, 1);
  presetRow->addWidget(m_save);
  presetRow->addWidget(m_delete);
  layout->addWidget(freqAxis, 0, 0);
  layout->addWidget(ampAxis, 1, 0);
  layout->addWidget(range, 2, 0);
  layout->addLayout(fft, 0, 1, 3, 1);
  layout->addWidget(resolution, 3, 0, 1, 2);
  layout->addWidget(presets, 4, 0, 1, 2);
  layout->setRowStretch(5, 1);

  // The controls from the record.
  m_filling = true;
  m_store.SetName(kPresetSection);
  m_store.FillPresetList(m_presets);
  CSaveParms::SelectDefaultInList(m_presets);
  m_palette->setCurrentIndex(std::clamp(g.SpectroPalette, 0, kPaletteCount - 1));
  m_labels->setChecked(g.SpectroScale != 0);
  (g.SpectroLinear == 0 ? m_freqLinear : g.SpectroLinear == 2 ? m_freqMel : m_freqLog)->setChecked(true);
  (g.SpectroLogAmp ? m_ampGamma : m_ampLinear)->setChecked(true);
  // The size is looked up by its text, so a stored value that isn't one of the listed powers of
  // two, such as 1000, selects 512.
  const int fftIndex = m_fftSize->findText(QString::number(g.SpectroFFTSize));
  m_fftSize->setCurrentIndex(fftIndex >= 0 ? fftIndex : m_fftSize->findText(QString::number(kFallbackFftSize)));
  double minimum = g.SpectroFMinFp, maximum = g.SpectroFMaxFp;
  bool defaultRange = g.SpectroFDef != 0;
  // A negative minimum or a maximum below 1 Hz makes the stored pair unusable. Both fields then
  // show 0 and Default is checked, which also lets Apply pass, since it compares the limits only
  // when Default is off.
  if (minimum < 0.0 || maximum < 1.0) {
    minimum = maximum = 0.0;
    defaultRange = true;
  }
  m_minFreq->setValue(minimum);
  m_maxFreq->setValue(maximum);
  m_defaultRange->setChecked(defaultRange);
  m_hiRes->setChecked(g.SpectroHiResFFT != 0);
  // The clamp keeps a stored number outside the list from leaving it without a selection, which
  // would be stored as -1 on Apply.
  m_window->setCurrentIndex(std::clamp(g.SpectroWindow, 0, static_cast<int>(std::size(kWindows)) - 1));
  m_resolution->setValue(std::clamp(g.SpectroDecimation, -kMaxResolutionStep, kMaxResolutionStep));
  m_invert->setChecked(g.SpectroInvert != 0);
  m_gamma->setValue(g.SpectroGamma);
  // Called directly because the check box isn't connected yet; otherwise the frequency fields
  // would ignore the loaded state of Default.
  EnableRange();
  m_resolutionText->setText(QString::fromStdString(SpectrogramResolutionText(m_resolution->value())));
  m_filling = false;

  // The signals are connected only after the controls have their values, so opening the page
  // neither repaints the view nor writes to the record.
  for (QRadioButton* b : {m_freqLinear, m_freqLog, m_freqMel, m_ampLinear, m_ampGamma})
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      // A change of radio button toggles two buttons, the one left and the one chosen. Acting only
      // on the checked one gives a single preview.
      if (on) Preview();
    });
  for (QComboBox* c : {m_fftSize, m_palette, m_window})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { Preview(); });
  for (QDoubleSpinBox* e : {m_minFreq, m_maxFreq, static_cast<QDoubleSpinBox*>(m_gamma)})
    connect(e, &QDoubleSpinBox::valueChanged, this, [this] { Preview(); });
  connect(m_defaultRange, &QCheckBox::toggled, this, [this] { EnableRange(); });
  connect(m_invert, &QCheckBox::toggled, this, [this] { PreviewInvert(); });
  connect(m_resolution, &QSlider::valueChanged, this,
          [this](int value) { m_resolutionText->setText(QString::fromStdString(SpectrogramResolutionText(value))); });
  // The activated signal comes only from a choice by the user, also when the same entry is picked
  // again. Selecting the default entry in code therefore loads no preset.
  connect(m_presets, &QComboBox::activated, this, [this] { LoadSelectedPreset(); });
  connect(m_save, &QPushButton::clicked, this, [this] { SavePreset(); });
  connect(m_delete, &QPushButton::clicked, this, [this] { DeletePreset(); });
}

void CSpectrogramPage::EnableRange() {
  const bool own = !m_defaultRange->isChecked();
  m_minFreq->setEnabled(own);
  m_maxFreq->setEnabled(own);
}

// Without an audio view this returns before it touches the record. The FFT size, window and
// frequency controls lead here as well, but their values are not passed on and reach the record
// only in OnApply.
void CSpectrogramPage::Preview() {
  if (m_filling) return;
  CView* view = SpectrogramPreviewView() ? SpectrogramPreviewView()() : nullptr;
  if (!view) return;
  CVxGlobals& g = GetGlobals();
  // The record is updated before the view is called, as these three values are not among the
  // arguments.
  g.SpectroInvert = Flag(m_invert);
  g.SpectroGamma = m_gamma->value();
  g.SpectroLogAmp = Flag(m_ampGamma);
  const int palette = m_palette->currentIndex();
  view->PreviewSpectrogramColours(palette >= 0 && palette < kPaletteCount ? palette : kPreviewFallbackPalette);
}

// Unlike Preview, this stores the inversion even when no audio view is active. OnCancel puts it
// back in either case.
void CSpectrogramPage::PreviewInvert() {
  if (m_filling) return;
  GetGlobals().SpectroInvert = Flag(m_invert);
  CView* view = SpectrogramPreviewView() ? SpectrogramPreviewView()() : nullptr;
  if (view) view->PreviewSpectrogramColours(m_palette->currentIndex());
}

// The record is restored first and the view repainted after it, so that the repaint shows the old
// values. After an Apply the values restored are those just applied.
void CSpectrogramPage::OnCancel() {
  CVxGlobals& g = GetGlobals();
  g.SpectroInvert = m_savedInvert;
  g.SpectroGamma = m_savedGamma;
  g.SpectroLogAmp = m_savedLogAmp;
  // The view shows the record's colours again (its palette too, which only the preview changed).
  if (CView* view = SpectrogramPreviewView() ? SpectrogramPreviewView()() : nullptr)
    view->PreviewSpectrogramColours(g.SpectroPalette);
}

void CSpectrogramPage::ControlValues(int (&values)[11]) const {
  values[0] = Flag(m_labels);
  values[1] = m_freqLinear->isChecked() ? 0 : m_freqMel->isChecked() ? 2 : 1;
  values[2] = m_palette->currentIndex();
  values[3] = m_fftSize->currentIndex();
  values[4] = Flag(m_hiRes);
  // Presets hold integers, so frequencies are kept in hundredths of a hertz: 440.5 becomes 44050,
  // and the highest, 96000, becomes 9600000. Rounding matters because 0.29 * 100.0 comes out
  // slightly below 29 and a plain cast would give 28.
  values[5] = static_cast<int>(std::lround(m_minFreq->value() * 100.0));
  values[6] = static_cast<int>(std::lround(m_maxFreq->value() * 100.0));
  values[7] = Flag(m_defaultRange);
  values[8] = Flag(m_ampGamma);
  values[9] = m_resolution->value();
  values[10] = m_window->currentIndex();
}

// The signals stay live here, so each control that changes and is connected to Preview repaints
// the view at once, while later controls still hold their old values. Palette and amplitude axis
// each preview when they change, so the view ends with the colours of the preset. Inversion and
// gamma are not part of a preset and keep their current settings.
void CSpectrogramPage::SetControlValues(const int (&values)[11]) {
  m_labels->setChecked(values[0] != 0);
  (values[1] == 0 ? m_freqLinear : values[1] == 2 ? m_freqMel : m_freqLog)->setChecked(true);
  m_palette->setCurrentIndex(std::clamp(values[2], 0, kPaletteCount - 1));
  // The value is a list position and not a size: 4 selects 512.
  m_fftSize->setCurrentIndex(std::clamp(values[3], 0, kFftSizeCount - 1));
  m_hiRes->setChecked(values[4] != 0);
  m_minFreq->setValue(values[5] / 100.0);
  m_maxFreq->setValue(values[6] / 100.0);
  m_defaultRange->setChecked(values[7] != 0);
  (values[8] ? m_ampGamma : m_ampLinear)->setChecked(true);
  m_resolution->setValue(std::clamp(values[9], -kMaxResolutionStep, kMaxResolutionStep));
  m_window->setCurrentIndex(std::clamp(values[10], 0, static_cast<int>(std::size(kWindows)) - 1));
  // Needed even though the check box is connected: toggled is sent only when the state changes.
  EnableRange();
  m_resolutionText->setText(QString::fromStdString(SpectrogramResolutionText(m_resolution->value())));
}

void CSpectrogramPage::LoadSelectedPreset() {
  int values[11];
  // The values start as those of the controls, so one that the store leaves untouched keeps its
  // current setting. The controls are set only when the store returns 0.
  ControlValues(values);
  if (m_store.LoadSelectedPreset(&values[0], &values[1], &values[2], &values[3], &values[4], &values[5], &values[6],
                                 &values[7], &values[8], &values[9], &values[10], m_presets) == 0)
    SetControlValues(values);
}

void CSpectrogramPage::SavePreset() {
  int v[11];
  ControlValues(v);
  // The order of the arguments is that of ControlValues and must match the load call above, or a
  // preset would come back with its values in the wrong controls.
  m_store.SavePresetAs(m_presets, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
}

void CSpectrogramPage::DeletePreset() { m_store.DeleteSelectedPreset(m_presets); }

bool CSpectrogramPage::OnApply() {
  const bool defaultRange = m_defaultRange->isChecked();
  const double minimum = m_minFreq->value(), maximum = m_maxFreq->value();
  // Equal limits are refused too: 100 to 100 would be an empty range. The test comes before all
  // writes, so a refusal changes neither the record nor the profile.
  if (!defaultRange && !(minimum < maximum)) {
    platform::AfxMessageBox(IDS_SPECTRO_RANGE_ERROR, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    m_maxFreq->setFocus();
    return false;
  }
  CVxGlobals& g = GetGlobals();
  // Sets the field in the record and its profile entry from one value, so the two can't differ.
  auto writeInt = [](const char* name, int& field, int value) {
    field = value;
    platform::WriteProfileInt(kMain, name, value);
  };
  writeInt("SpectroScale", g.SpectroScale, Flag(m_labels));
  writeInt("SpectroLinear", g.SpectroLinear, m_freqLinear->isChecked() ? 0 : m_freqMel->isChecked() ? 2 : 1);
  writeInt("SpectroPalette", g.SpectroPalette, m_palette->currentIndex());
  // Turns the list position back into a size: position 4 gives 1 << 9 = 512. With no selection,
  // position -1 is raised to 0 and gives 32.
  int fft = 1 << (std::clamp(m_fftSize->currentIndex(), 0, 30) + kFftSizeShift);
  if (fft < 32 || fft > 131072) fft = kFallbackFftSize;
  writeInt("SpectroFFTSize", g.SpectroFFTSize, fft);
  writeInt("SpectroHiResFFT", g.SpectroHiResFFT, Flag(m_hiRes));
  // Both limits are stored even while Default is checked, so the user's own range is there again
  // when Default is switched off. They are written as text because the integer entries can't hold
  // a fraction.
  g.SpectroFMinFp = minimum;
  platform::WriteProfileString(kMain, "SpectroFMinFp", FormatG(minimum));
  g.SpectroFMaxFp = maximum;
  platform::WriteProfileString(kMain, "SpectroFMaxFp", FormatG(maximum));
  writeInt("SpectroFDef", g.SpectroFDef, defaultRange ? 1 : 0);
  writeInt("SpectroLogAmp", g.SpectroLogAmp, Flag(m_ampGamma));
  writeInt("SpectroInvert", g.SpectroInvert, Flag(m_invert));
  g.SpectroGamma = m_gamma->value();
  // The record keeps gamma as a floating-point number, while the profile gets an integer scaled by
  // 100, so writeInt can't serve for it.
  platform::WriteProfileInt(kMain, "SpectroGamma", settings::ScaleToStored(g.SpectroGamma, 100));
  writeInt("SpectroDecimation", g.SpectroDecimation, m_resolution->value());
  writeInt("SpectroWindow", g.SpectroWindow, m_window->currentIndex());
  // The applied settings are saved as the default preset too, read from the controls in the same
  // order as a named one.
  int v[11];
  ControlValues(v);
  m_store.SaveDefaultPreset(m_presets, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
  // What Cancel puts back from now on.
  m_savedInvert = g.SpectroInvert;
  m_savedGamma = g.SpectroGamma;
  m_savedLogAmp = g.SpectroLogAmp;
  // The refresh comes last, when the record holds every new value. It covers what a preview
  // doesn't store, such as the FFT size and the frequency range.
  if (CVexorApp* app = TheApp()) app->RefreshActiveSpectrogram();
  return true;
}

}  // namespace app
