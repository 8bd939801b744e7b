#pragma once
// "Make Waves": the modal dialog of the test-signal and noise generator. Its controls fill the
// generator's settings; OK writes the file (the caller opens it), Preview plays the signal until
// Stop, Close or Cancel. The generator's thread never touches a widget: a progress dialog reads
// the generator's count on its own timer.
#include <QPointer>

#include <memory>
#include <string>

#include "filters/effects/WaveGenerator.h"
#include "ui/FancyDialog.h"

class QComboBox;
class QTimer;
class CPresetCombo;
namespace ui {
class CProgress2Dlg;
}

class CMkWaves : public ui::CFancyDialog {
  Q_OBJECT
 public:
  CMkWaves();
  ~CMkWaves() override;

  // The file of the last run that wrote one.
  const std::string& OutputPath() const { return m_generator.OutputPath(); }
  CWaveGenerator& Generator() { return m_generator; }
  CPresetCombo* Presets() const { return m_presets; }
  bool Running() const { return m_running; }

  double m_dFrequency = 1000;
  double m_dLength = 5;
  double m_dAmplitude = -10;
  int m_nShape = kShapeSine;
  int m_bSweep = 0;
  double m_dStopFrequency = 22000;
  int m_nStereo = 1;  // radio index: 0 "Mono", 1 "Stereo"

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void Run(bool preview);
  void SettingsToControls();
  void ControlsToSettings();
  void ApplyEnabling();
  void EnableRunControls(bool enable);
  void OnSelectPreset();
  void OnSavePreset();
  void OnDeletePreset();

  CWaveGenerator m_generator;
  CPresetCombo* m_presets = nullptr;
  QComboBox* m_resolution = nullptr;
  QComboBox* m_rate = nullptr;
  QComboBox* m_colour = nullptr;
  QTimer* m_progressTimer = nullptr;
  QPointer<ui::CProgress2Dlg> m_progress;
  bool m_running = false;
  bool m_closing = false;
};
