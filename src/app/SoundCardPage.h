#pragma once
// The Sound Card page of the Preferences sheet: the driver technology (ALSA, PulseAudio or JACK),
// the record and play devices of that technology, the preview buffers, re-initialise on play and
// the completion chime. Apply is refused while the transport plays or records; otherwise it stores
// the choices in the record (the device choices reach the profile at exit) and remakes the sound
// device.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>
#include <vector>

#include "app/Preferences.h"
#include "devices/SoundIO.h"

namespace app {

// Where the page gets its device lists (tests put fixed lists here).
using SoundDeviceLister = std::function<std::vector<SoundDeviceEntry>(int technology, SoundDirection direction)>;
SoundDeviceLister& SoundDeviceListSource();

class CSoundCardPage : public CPreferencePage {
  Q_OBJECT
 public:
  explicit CSoundCardPage(QWidget* parent);
  bool OnApply() override;

  // The technology the buttons show: 0 ALSA, 1 PulseAudio, 2 JACK.
  int Technology() const;
  // Empties and refills both lists for the technology the buttons show.
  void FillDeviceLists();

  QRadioButton* m_alsa;         // 3539
  QRadioButton* m_pulse;        // 3541
  QRadioButton* m_jack;         // 3542
  QComboBox* m_recordList;      // 1181
  QComboBox* m_playList;        // 1182
  QSpinBox* m_previewBuffers;   // 1190
  QCheckBox* m_reInit;          // 1799
  QCheckBox* m_chimes;          // 3723
  QPushButton* m_controlPanel;  // 4102

 private:
  void FillList(QComboBox* list, int technology, SoundDirection direction);
};

}  // namespace app
