#pragma once
// The output-volume mixer behind the Volume Control: one mixer line's volume control ("Main" the
// speakers, "Wave" this program's own playback) and the fader arithmetic between a slider position
// and the line's channel values. The backend is PulseAudio when a server answers ("Main" the default
// sink, "Wave" this program's playback stream), else the ALSA simple mixer of the default card
// ("Master" and "PCM"). Without either every fader stays disabled and nothing is reported.
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- the fader arithmetic (pure; values are the control's own units)

enum FaderMode { kFaderLeft = 0, kFaderRight = 1, kFaderBoth = 2, kFaderBalance = 3 };

struct MixerRange {
  double minimum = 0;
  double maximum = 0;
  int steps = 0;  // the slider runs 0..steps
};

// Value per slider step: the range over the steps, in double so that more steps than units never
// give 0. A control without steps takes the whole range as one step.
double MixerValuePerStep(const MixerRange& range);

// The current level and balance of one or two channel values (left, right): the level is the
// larger value above the minimum, the balance (right - left) / level in -1..1 (0 for one channel
// or a silent line).
struct FaderLevel {
  double level = 0;
  double balance = 0;
};
FaderLevel MixerLevel(const std::vector<double>& values, const MixerRange& range);

// The slider position that shows `values` in a mode (a vertical slider counts from the top), or -1
// when the mode shows nothing (balance of a silent line).
int FaderPositionFor(int mode, const std::vector<double>& values, const MixerRange& range, bool vertical);

// The channel values after the user put the slider at `position`: modes 0 and 1 set one channel,
// mode 2 the level keeping the balance, mode 3 the balance keeping the level. The control's minimum
// is added to every written value, and each stays within the control's range.
std::vector<double> FaderValuesFor(int mode, int position, const std::vector<double>& current, const MixerRange& range,
                                   bool vertical);

// ---- the mixer lines

enum class MixerLine { Main, Wave };

// One line's volume control on a backend.
class IMixerControl {
 public:
  virtual ~IMixerControl() = default;
  virtual MixerRange Range() const = 0;
  virtual int Channels() const = 0;
  // False when the line is gone (the playback stream ended, the server went away).
  virtual bool Read(std::vector<double>* values) = 0;
  virtual bool Write(const std::vector<double>& values) = 0;
  // Descriptors to watch for change events (ALSA); HandleEvents reads them. A backend that tells
  // of changes from a thread of its own calls the change function instead.
  virtual std::vector<int> PollDescriptors() const { return {}; }
  virtual void HandleEvents() {}
};

// Opens the line on the first backend that has it; `changed` runs on any thread when the volume
// was changed elsewhere. Null when no backend has the line.
using MixerChanged = std::function<void()>;
std::unique_ptr<IMixerControl> OpenMixerControl(MixerLine line, MixerChanged changed);

// The backends on their own (tests choose one).
std::unique_ptr<IMixerControl> OpenPulseMixerControl(MixerLine line, MixerChanged changed);
std::unique_ptr<IMixerControl> OpenAlsaMixerControl(MixerLine line, const std::string& card = "default");

// The wrapper of one line's volume (its set-up fails, and the fader stays disabled, when the line
// or its control is missing or a mode needs two channels the line does not have).
class CMixerBase {
 public:
  virtual ~CMixerBase();
  bool SetupMixer(MixerLine line, MixerChanged changed);
  // Tests put a control of their own in place.
  void SetControl(std::unique_ptr<IMixerControl> control) { m_control = std::move(control); }
  void CloseMixer() { m_control.reset(); }
  IMixerControl* Control() const { return m_control.get(); }

 private:
  std::unique_ptr<IMixerControl> m_control;
};
