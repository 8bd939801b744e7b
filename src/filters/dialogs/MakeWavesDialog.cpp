/*
 * Runs a modal dialog that sets up a wave generator, previews its signal or writes it to a file.
 * Values pass from the controls through the dialog's members into the generator's settings, and
 * back the same way when a preset is loaded; the combo boxes skip the members. A run is started
 * from within a button handler that stays on the stack until the generator returns, while further
 * presses are still handled. Two flags cover that time: one turns a second press into a stop, the
 * other puts off closing until the run has ended.
 */
#include "filters/dialogs/MakeWavesDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "filters/dialogs/PresetCombo.h"
#include "platform/MessageBox.h"
#include "ui/ProgressDlg.h"
#include "ui/TextFit.h"

namespace {
constexpr unsigned kFrequency = 1202, kLength = 1203, kAmplitude = 1204, kSine = 1200, kSquare = 1201;
constexpr unsigned kTriangle = 1693, kNoise = 1316, kSweep = 1252, kStopFrequency = 1251, kStopLabel = 1253;
constexpr unsigned kStopUnit = 1254, kMono = 1545, kStereo = 1546, kResolution = 1452, kRate = 1461;
constexpr unsigned kPresetList = 1300, kSave = 1834, kDelete = 1301, kColour = 4091, kColourLabel = 4092;
constexpr unsigned kPreview = 1219;
// The progress display is refreshed ten times a second, whatever the speed of the generator.
constexpr int kProgressTickMs = 100;
}  // namespace

CMkWaves::CMkWaves() : ui::CFancyDialog(167) {
  setWindowTitle("Make Waves");
  auto* layout = new QVBoxLayout(this);
  auto* presetBox = AddGroupBox(ui::IDC_STATIC, "Presets");
  auto* presetRow = new QHBoxLayout(presetBox);
  m_presets = new CPresetCombo(true, this);
  RegisterControl(kPresetList, m_presets);
  presetRow->addWidget(m_presets, 1);
  presetRow->addWidget(AddButton(kSave, "&Save"));
  presetRow->addWidget(AddButton(kDelete, "&Delete"));
  layout->addWidget(presetBox);

  auto* grid = new QGridLayout;
  // Builds one row of caption, edit and unit. The Stop Frequency row is made by hand below because
  // its caption and unit need ids of their own, so that they can be greyed with the edit.
  auto edit = [&](int row, const char* caption, unsigned id, const char* unit) {
    grid->addWidget(AddStatic(ui::IDC_STATIC, caption), row, 0);
    QLineEdit* e = AddEdit(id);
    e->setFixedWidth(ui::EditWidthFor(e, "-00000.000"));
    grid->addWidget(e, row, 1);
    grid->addWidget(AddStatic(ui::IDC_STATIC, unit), row, 2);
  };
  edit(0, "Frequency", kFrequency, "Hz");
  edit(1, "Length", kLength, "Seconds");
  edit(2, "Amplitude", kAmplitude, "dB");
  grid->addWidget(AddCheckBox(kSweep, "&Linear Sweep"), 3, 0);
  grid->addWidget(AddStatic(kStopLabel, "Stop Frequency"), 4, 0);
  QLineEdit* stop = AddEdit(kStopFrequency);
  stop->setFixedWidth(ui::EditWidthFor(stop, "-00000.000"));
  grid->addWidget(stop, 4, 1);
  grid->addWidget(AddStatic(kStopUnit, "Hz"), 4, 2);

  auto* shapeBox = AddGroupBox(ui::IDC_STATIC, "Wave Shape");
  auto* shapes = new QVBoxLayout(shapeBox);
  // The true marks the first button of a radio group. The exchange stores the position within the
  // group, so sine is 0, square 1, triangle 2 and noise 3; changing the order here changes the
  // meaning of the stored shape.
  shapes->addWidget(AddRadioButton(kSine, "&Sine Wave", true));
  shapes->addWidget(AddRadioButton(kSquare, "Square Wave"));
  shapes->addWidget(AddRadioButton(kTriangle, "Triangle Wave"));
  shapes->addWidget(AddRadioButton(kNoise, "Noise"));
  shapes->addWidget(AddStatic(kColourLabel, "Noise Color"));
  m_colour = AddComboBox(kColour);
  shapes->addWidget(m_colour);

  auto* formatBox = AddGroupBox(ui::IDC_STATIC, "Format");
  auto* format = new QVBoxLayout(formatBox);
  format->addWidget(AddRadioButton(kMono, "Mono", true));
  format->addWidget(AddRadioButton(kStereo, "Stereo"));
  m_rate = AddComboBox(kRate);
  m_resolution = AddComboBox(kResolution);
  format->addWidget(m_rate);
  format->addWidget(m_resolution);

  auto* middle = new QHBoxLayout;
  middle->addLayout(grid);
  middle->addWidget(shapeBox);
  middle->addWidget(formatBox);
  layout->addLayout(middle);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton(kPreview, "&Preview"));
  buttons->addWidget(AddButton(platform::IDOK, "OK - Create File"));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(buttons);

  for (unsigned id : {kSine, kSquare, kTriangle, kNoise}) OnCommandId(id, [this] { ApplyEnabling(); });
  OnCommandId(kSweep, [this] { ApplyEnabling(); });
  OnCommandId(kPreview, [this] { Run(true); });
  OnCommandId(kSave, [this] { OnSavePreset(); });
  OnCommandId(kDelete, [this] { OnDeletePreset(); });
  // This signal comes only from a choice by the user, so selecting an entry from code, as
  // OnInitDialog does, does not load the preset a second time.
  connect(m_presets, &QComboBox::activated, this, [this] { OnSelectPreset(); });
  // The colour goes into the settings at once; ControlsToSettings later reads the same combo again
  // with the other values.
  connect(m_colour, &QComboBox::activated, this, [this](int index) { m_generator.m_settings.colour = index; });
  m_progressTimer = new QTimer(this);
  connect(m_progressTimer, &QTimer::timeout, this, [this] {
    // The pointer is empty during a preview and after the progress window has gone, so a tick then
    // does nothing. The count is in samples of all channels, matching the range set in Run.
    if (m_progress) m_progress->SetPos(static_cast<int32_t>(m_generator.ProducedSamples()));
  });
}

// The generator is stopped before the members it belongs with are destroyed.
CMkWaves::~CMkWaves() { m_generator.Stop(); }

bool CMkWaves::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  // The combos have to be filled before SettingsToControls selects entries by index, since an
  // index into an empty list selects nothing.
  for (const NoiseColour& c : NoiseColourTable()) m_colour->addItem(c.name);
  for (const char* text : MakeWavesRateTexts()) m_rate->addItem(text);
  for (const char* text : MakeWavesResolutionTexts()) m_resolution->addItem(text);
  m_generator.m_store.FillPresetList(m_presets);
  const std::string name = m_generator.LoadOpeningPreset();
  // The opening preset is looked up by name in the list, and -1 stands for not found, in which
  // case the default entry is selected instead.
  int found = -1;
  for (int i = 0; i < m_presets->GetCount(); ++i)
    if (m_presets->GetItemText(i) == name) found = i;
  if (found >= 0)
    m_presets->SetCurSel(found);
  else
    CSaveParms::SelectDefaultInList(m_presets);
  SettingsToControls();
  CenterWindow();
  return true;
}

// Each range check directly follows the transfer of its value, so that a failure points at the
// right edit. The combos are not exchanged here.
void CMkWaves::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kFrequency, m_dFrequency);
  ui::DDV_MinMaxDouble(pDX, m_dFrequency, 0.01, 105000);
  ui::DDX_Text(pDX, kLength, m_dLength);
  ui::DDV_MinMaxDouble(pDX, m_dLength, 0.00001, 600);
  ui::DDX_Text(pDX, kAmplitude, m_dAmplitude);
  ui::DDV_MinMaxDouble(pDX, m_dAmplitude, -145, 0);
  ui::DDX_Radio(pDX, kSine, m_nShape);
  ui::DDX_Check(pDX, kSweep, m_bSweep);
  ui::DDX_Text(pDX, kStopFrequency, m_dStopFrequency);
  ui::DDV_MinMaxDouble(pDX, m_dStopFrequency, 1, 105000);
  ui::DDX_Radio(pDX, kMono, m_nStereo);
}

void CMkWaves::SettingsToControls() {
  const MakeWavesSettings& s = m_generator.m_settings;
  m_dFrequency = s.frequency;
  m_dLength = s.length;
  m_dAmplitude = s.amplitude;
  m_nShape = s.shape;
  m_bSweep = s.sweep ? 1 : 0;
  m_dStopFrequency = s.stopFrequency;
  m_nStereo = s.stereo ? 1 : 0;
  m_rate->setCurrentIndex(s.rateIndex);
  m_resolution->setCurrentIndex(s.resolutionIndex);
  m_colour->setCurrentIndex(s.colour);
  // The members must be set before this call copies them to the controls, and ApplyEnabling must
  // come after it because it reads the check box and the radio button.
  UpdateData(false);
  ApplyEnabling();
}

// Call this only after UpdateData(true) has succeeded; before that the members hold the previous
// values, not what the user typed.
void CMkWaves::ControlsToSettings() {
  MakeWavesSettings& s = m_generator.m_settings;
  s.frequency = m_dFrequency;
  s.length = m_dLength;
  s.amplitude = m_dAmplitude;
  s.shape = m_nShape;
  s.sweep = m_bSweep != 0;
  s.stopFrequency = m_dStopFrequency;
  s.stereo = m_nStereo != 0;
  s.rateIndex = m_rate->currentIndex();
  s.resolutionIndex = m_resolution->currentIndex();
  s.colour = m_colour->currentIndex();
}

void CMkWaves::ApplyEnabling() {
  const bool sweep = IsDlgButtonChecked(kSweep);
  for (unsigned id : {kStopFrequency, kStopLabel, kStopUnit}) EnableDlgItem(id, sweep);
  const bool noise = IsDlgButtonChecked(kNoise);
  EnableDlgItem(kColour, noise);
  EnableDlgItem(kColourLabel, noise);
}

void CMkWaves::EnableRunControls(bool enable) {
  // The run's own buttons stay live: they stop what is running.
  for (unsigned id : ControlIds())
    if (id != platform::IDOK && id != platform::IDCANCEL && id != kPreview) EnableDlgItem(id, enable);
  // The loop has just enabled everything, including controls that do not apply. With the sweep
  // off, for example, the stop frequency has to be greyed again.
  if (enable) ApplyEnabling();
}

void CMkWaves::Run(bool preview) {
  if (m_running) {
    // OK or Preview pressed again inside the run acts as Stop.
    m_generator.Stop();
    return;
  }
  // A rejected entry leaves here, before the running flag is set or any control is disabled, so
  // nothing has to be undone.
  if (!UpdateData(true)) return;
  ControlsToSettings();
  // This must be set before the generator starts, since presses handled during the run are
  // recognised by it.
  m_running = true;
  EnableRunControls(false);
  const int channels = m_generator.m_settings.Channels();
  const double frames = m_generator.m_settings.SampleRate() * m_generator.m_settings.length;
  if (!preview) {
    m_progress = new ui::CProgress2Dlg;
    // The cap keeps the conversion within a 32-bit integer, whose limit is 2147483647. Five
    // seconds of stereo at 44100 Hz give a range of 5 * 44100 * 2 = 441000.
    m_progress->SetRange(0, static_cast<int32_t>(std::min(frames * channels, 2.0e9)));
    m_progress->Create(this);
    m_progress->show();
    m_progressTimer->start(kProgressTickMs);
  }
  const CWaveGenerator::RunResult result = m_generator.Run(preview, GetSafeHwnd());
  m_progressTimer->stop();
  if (m_progress) {
    ui::CProgress2Dlg* progress = m_progress;
    // The member is cleared first, so anything that runs while the window is being destroyed finds
    // no progress dialog; the object itself is freed later by the event loop.
    m_progress = nullptr;
    progress->DestroyWindow();
    progress->deleteLater();
  }
  m_running = false;
  // OnCancel asked for the close during the run. The dialog ends as cancelled, and the step that
  // stores the default preset is skipped.
  if (m_closing) {
    m_closing = false;
    EndDialog(platform::IDCANCEL);
    return;
  }
  EnableRunControls(true);
  // A preview, or a run that wrote no file, leaves the dialog open with its controls live again.
  if (result == CWaveGenerator::kFileWritten) {
    // The values of a written file open the dialog next time.
    m_generator.SavePreset("Default");
    EndDialog(platform::IDOK);
  }
}

// The base class is not called, because OK must not close the dialog by itself; Run ends it once a
// file is written.
void CMkWaves::OnOK() { Run(false); }

void CMkWaves::OnCancel() {
  // Close stops a running preview or file run and ends the dialog.
  if (m_running) {
    m_generator.Stop();
    // Run is still on the stack below this call, so the wish to close is only noted here, and Run
    // ends the dialog when the generator has returned.
    m_closing = true;
    return;
  }
  EndDialog(platform::IDCANCEL);
}

void CMkWaves::OnSelectPreset() {
  const std::string name = m_presets->GetWindowText();
  // Here 0 means success, while SavePreset answers 1. After a failed load the controls keep their
  // values.
  if (m_generator.LoadPreset(name) == 0) SettingsToControls();
}

void CMkWaves::OnSavePreset() {
  if (!UpdateData(true)) return;
  // The settings have to be current before the name is asked for, because the callback saves the
  // generator's settings and not the controls.
  ControlsToSettings();
  m_generator.m_store.RunSaveAs(m_presets, [this](const std::string& name) { return m_generator.SavePreset(name) == 1; });
}

void CMkWaves::OnDeletePreset() { m_generator.m_store.DeleteSelectedPreset(m_presets); }
