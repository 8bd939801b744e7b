#pragma once
// "Volume Control": three faders over the desktop mixer ("Main" and "Wave" as levels, "Balance"
// between the speakers' channels). Each fader follows changes made elsewhere (the mixer's change
// events arrive as posted calls on the window's thread) and writes the volume as the user moves it.
// A fader whose mixer line or control is missing stays disabled; nothing is reported. One window
// exists at most (Instance()); it remembers its place under "OutputVolumeCtls".
#include <QSocketNotifier>

#include <memory>
#include <vector>

#include "devices/Mixer.h"
#include "ui/Dialog.h"
#include "ui/DialogPosition.h"
#include "ui/SliderCtrl.h"

namespace devgui {

inline constexpr unsigned IDD_VOLUME_CONTROL = 378;
inline constexpr unsigned IDC_VOL_MAIN = 1478;
inline constexpr unsigned IDC_VOL_WAVE = 1480;
inline constexpr unsigned IDC_VOL_BALANCE = 1613;
inline constexpr const char* kVolumeSection = "OutputVolumeCtls";

class CMixerFader : public ui::CSliderCtrl, public CMixerBase {
  Q_OBJECT
 public:
  explicit CMixerFader(Qt::Orientation orientation, QWidget* parent = nullptr);

  // Disables the fader, then binds it to the line in a mode (kFaderLeft .. kFaderBalance); false
  // (the fader stays disabled) when the line is missing or the mode needs two channels it lacks.
  bool SetupFader(MixerLine line, int mode);
  // The same with a control made elsewhere (tests); null: no mixer.
  bool SetupFader(std::unique_ptr<IMixerControl> control, int mode);
  // The mixer changed: the values are read again and shown.
  void OnMixerChange();
  // The user moved the slider to its current position: the values are written.
  void WriteFromSlider();
  int Mode() const { return m_mode; }

 private:
  bool Bind(int mode);
  void ShowValues(const std::vector<double>& values);
  void WatchDescriptors();
  int m_mode = kFaderBoth;
  MixerRange m_range;
  std::vector<std::unique_ptr<QSocketNotifier>> m_notifiers;
};

class AudioControls : public ui::CDialog {
  Q_OBJECT
 public:
  explicit AudioControls(QWidget* parent = nullptr);
  ~AudioControls() override;
  static AudioControls* Instance();

  CMixerFader* Fader(unsigned id) const { return qobject_cast<CMixerFader*>(GetDlgItem(id)); }
  // Opens the window (or raises the open one); with `beside`, a new window goes to the right of it,
  // top edges aligned.
  static AudioControls* Open(QWidget* parent, QWidget* beside = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnClose() override;
  void OnCancel() override { OnClose(); }
  void OnOK() override {}
  void OnDestroy() override;
  void PostNcDestroy() override { deleteLater(); }
  void moveEvent(QMoveEvent* event) override;

 private:
  ui::CDialogPosition m_position;
  bool m_placed = false;
};

}  // namespace devgui
