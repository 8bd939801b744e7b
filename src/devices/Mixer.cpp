/*
 * Turns volume channel values into fader positions and back, and reaches the real volumes through
 * PulseAudio or ALSA. The arithmetic at the top knows nothing of either system: it works on plain
 * channel values and a MixerRange, which each control supplies along with its reads and writes. A
 * PulseAudio control asks the server afresh for every read or write and waits for the reply under
 * the loop's lock, while its callbacks run on the loop's thread. An ALSA control works directly on
 * one mixer element and reports changes through poll descriptors. SetupMixer picks between the two
 * by probing for a PulseAudio server first.
 */
#include "devices/Mixer.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "devices/PulseDevices.h"

// ---------------------------------------------------------------- the fader arithmetic

double MixerValuePerStep(const MixerRange& range) {
  const double span = range.maximum - range.minimum;
  // Without steps the whole span counts as one step, so nothing divides by zero. A range of 0 to
  // 65536 with 100 steps gives 655.36 per step.
  return range.steps > 0 ? span / range.steps : span;
}

// The level is the louder channel's height above the minimum, and the balance is the channels'
// difference relative to it, from -1 (left alone) to 1 (right alone). With a minimum of 0, left 50
// and right 100 give level 100 and balance 0.5. With both channels at the minimum the balance
// keeps its default, since no ratio can be formed.
FaderLevel MixerLevel(const std::vector<double>& values, const MixerRange& range) {
  FaderLevel result;
  if (values.empty()) return result;
  const double left = values[0] - range.minimum;
  if (values.size() == 1) {
    result.level = left;
    return result;
  }
  const double right = values[1] - range.minimum;
  result.level = std::max(left, right);
  if (result.level > 0) result.balance = (right - left) / result.level;
  return result;
}

// Returns the position for one fader, or -1 when there is none to show: no values, an unknown
// mode, or a balance fader while both channels are at the minimum.
int FaderPositionFor(int mode, const std::vector<double>& values, const MixerRange& range, bool vertical) {
  if (values.empty()) return -1;
  const double perStep = MixerValuePerStep(range);
  const FaderLevel level = MixerLevel(values, range);
  // An empty range gives 0 per step; every value then maps to position 0 instead of being divided
  // by zero.
  auto steps = [&](double value) { return perStep > 0 ? value / perStep : 0.0; };
  double position = 0;
  switch (mode) {
    case kFaderLeft: position = steps(values[0] - range.minimum); break;
    case kFaderRight: position = steps(values[values.size() > 1 ? 1 : 0] - range.minimum); break;
    case kFaderBoth: position = steps(level.level); break;
    case kFaderBalance:
      if (level.level <= 0) return -1;
      // Maps -1..1 onto 0..steps, so equal channels sit in the middle. Balance 0.5 with 100 steps
      // gives 1.5 * 100 / 2 = 75.
      position = (level.balance + 1) * range.steps / 2;
      break;
    default: return -1;
  }
  // Values outside the range, such as a PulseAudio volume above 100 %, are held at the end of the
  // fader. The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // does not allow.
  const int shown = std::clamp(static_cast<int>(std::lround(position)), 0, std::max(range.steps, 0));
  // A vertical fader counts from the top, so loud means a small position: step 75 of 100 becomes
  // 25.
  return vertical ? range.steps - shown : shown;
}

// The inverse of FaderPositionFor: takes the channels' current values and returns them as they
// stand after the fader has moved. The work is done relative to the minimum, which is added back
// at the end. An unknown mode, or the balance of a mono line, leaves the values as they are apart
// from the final clamp.
std::vector<double> FaderValuesFor(int mode, int position, const std::vector<double>& current, const MixerRange& range,
                                   bool vertical) {
  if (current.empty()) return current;
  const double span = range.maximum - range.minimum;
  const int step = std::clamp(vertical ? range.steps - position : position, 0, std::max(range.steps, 0));
  const double value = step * MixerValuePerStep(range);
  std::vector<double> relative;
  for (double v : current) relative.push_back(v - range.minimum);
  const bool stereo = relative.size() > 1;
  switch (mode) {
    case kFaderLeft: relative[0] = value; break;
    case kFaderRight: relative[stereo ? 1 : 0] = value; break;
    case kFaderBoth:
      if (stereo) {
        // The louder channel takes the new value and the other follows in proportion, which keeps
        // the balance. Left 50 and right 100 have balance 0.5; moved to 40, right becomes 40 and
        // left 0.5 * 40 = 20. Once both channels are at the minimum their old ratio can't be
        // recovered from the values.
        const double balance = MixerLevel(current, range).balance;
        if (balance > 0) {
          relative[1] = value;
          relative[0] = (1 - balance) * value;
        } else {
          relative[0] = value;
          relative[1] = (1 + balance) * value;
        }
      } else {
        relative[0] = value;
      }
      break;
    case kFaderBalance:
      if (stereo && span > 0) {
        // The louder channel's level stays and goes to the side the fader leans to; the other side
        // is lowered. Position 25 of 100 with level 40000 gives left 40000 and right 40000 * 2 *
        // 0.25 = 20000, which MixerLevel reads back as balance -0.5, again position 25. In the
        // middle both sides get the full level.
        const double level = std::max(relative[0], relative[1]);
        if (value > span / 2) {
          relative[1] = level;
          relative[0] = level * 2 * (1 - value / span);
        } else {
          relative[1] = level * 2 * value / span;
          relative[0] = level;
        }
      }
      break;
    default: break;
  }
  std::vector<double> values;
  for (double v : relative) values.push_back(std::clamp(v + range.minimum, range.minimum, range.maximum));
  return values;
}

// ---------------------------------------------------------------- PulseAudio

namespace {

// Applies to each wait separately. A write to the main line makes up to three in a row (server,
// sink, set volume), so a slow server can hold the caller for several times this long.
constexpr int kPulseTimeoutMs = 2000;
constexpr int kPulseSteps = 100;

bool IsLeft(pa_channel_position_t p) {
  return p == PA_CHANNEL_POSITION_FRONT_LEFT || p == PA_CHANNEL_POSITION_REAR_LEFT ||
         p == PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER || p == PA_CHANNEL_POSITION_SIDE_LEFT ||
         p == PA_CHANNEL_POSITION_TOP_FRONT_LEFT || p == PA_CHANNEL_POSITION_TOP_REAR_LEFT;
}
bool IsRight(pa_channel_position_t p) {
  return p == PA_CHANNEL_POSITION_FRONT_RIGHT || p == PA_CHANNEL_POSITION_REAR_RIGHT ||
         p == PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER || p == PA_CHANNEL_POSITION_SIDE_RIGHT ||
         p == PA_CHANNEL_POSITION_TOP_FRONT_RIGHT || p == PA_CHANNEL_POSITION_TOP_REAR_RIGHT;
}

// The side (0 left, 1 right) of channel i: by its position, else alternating.
int SideOf(const pa_channel_map& map, unsigned channels, unsigned i) {
  // The map is used only if it describes as many channels as the volume. Channels that are on
  // neither side, such as a centre or LFE, fall through to the alternation: index 4 counts as
  // left, index 5 as right.
  if (map.channels == channels && IsLeft(map.map[i])) return 0;
  if (map.channels == channels && IsRight(map.map[i])) return 1;
  return static_cast<int>(i % 2);
}

// Two values (left, right) of a volume of any channel count: the channels on the left side and the
// others are averaged apart; a one-channel volume gives one value.
std::vector<double> ValuesOf(const pa_cvolume& volume, const pa_channel_map& map) {
  if (volume.channels == 1) return {static_cast<double>(volume.values[0])};
  double sums[2] = {0, 0};
  int counts[2] = {0, 0};
  for (unsigned i = 0; i < volume.channels; ++i) {
    const int side = SideOf(map, volume.channels, i);
    sums[side] += volume.values[i];
    ++counts[side];
  }
  // A side without channels reads as 0. Four channels with 100 and 80 on the left and 60 and 40 on
  // the right give 90 and 50.
  return {counts[0] ? sums[0] / counts[0] : 0.0, counts[1] ? sums[1] / counts[1] : 0.0};
}

// Spreads one or two values over all channels of a volume. Every channel of a side gets the same
// value, so differences between front and rear are levelled by a write. The values must not be
// empty; a single value goes to all channels. Results are held between 0 and PA_VOLUME_NORM (100
// %), so nothing written here amplifies.
pa_cvolume VolumeOf(const std::vector<double>& values, const pa_channel_map& map, unsigned channels) {
  pa_cvolume volume;
  pa_cvolume_init(&volume);
  volume.channels = static_cast<uint8_t>(channels);
  for (unsigned i = 0; i < channels; ++i) {
    const int side = SideOf(map, channels, i);
    const double v = values.size() > 1 ? values[side] : values[0];
    volume.values[i] = static_cast<pa_volume_t>(std::clamp(std::lround(v), 0L, static_cast<long>(PA_VOLUME_NORM)));
  }
  return volume;
}

// One line of a PulseAudio server: the default sink for Main, this process's own playback stream
// otherwise. The info callbacks store their findings in the members and signal the loop; Finish,
// waiting on the caller's thread, then sees the operation ended.
class PulseMixerControl : public IMixerControl {
 public:
  PulseMixerControl(MixerLine line, MixerChanged changed) : m_line(line), m_changed(std::move(changed)) {}
  // The callbacks hold this object as their userdata, and m_name and the other results are
  // destroyed before m_connection, which is declared ahead of them. Disconnecting here comes
  // before any member goes.
  ~PulseMixerControl() override { m_connection.Disconnect(); }

  bool Open() {
    if (m_connection.Connect("Vexor volume control", kPulseTimeoutMs, nullptr) != 0) return false;
    // "Main" needs the default sink now; "Wave" comes and goes with this program's playback.
    std::vector<double> values;
    // Read takes the loop's lock itself, so it runs ahead of the locked section below. Its success
    // also sets m_channels.
    if (!Read(&values) && m_line == MixerLine::Main) return false;
    pa_threaded_mainloop_lock(m_connection.Loop());
    // The callback is set before the subscription is requested, so no early event is missed. The
    // mask covers volume changes of sinks, streams coming and going, and a change of the default
    // sink. Nobody waits for the operation; dropping the reference does not cancel it.
    pa_context_set_subscribe_callback(m_connection.Context(), &PulseMixerControl::Subscribed, this);
    if (pa_operation* op = pa_context_subscribe(
            m_connection.Context(),
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                                PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr))
      pa_operation_unref(op);
    pa_threaded_mainloop_unlock(m_connection.Loop());
    return true;
  }

  MixerRange Range() const override { return {0, static_cast<double>(PA_VOLUME_NORM), kPulseSteps}; }
  int Channels() const override { return m_channels; }

  // On failure *values stays untouched and m_channels keeps the count of the last successful read.
  // The results are copied before the lock is released, because the callbacks write them on the
  // loop's thread.
  bool Read(std::vector<double>* values) override {
    pa_threaded_mainloop_lock(m_connection.Loop());
    const bool found = Query();
    if (found) {
      *values = ValuesOf(m_volume, m_map);
      m_channels = static_cast<int>(values->size());
    }
    pa_threaded_mainloop_unlock(m_connection.Loop());
    return found;
  }

  bool Write(const std::vector<double>& values) override {
    if (values.empty()) return false;
    pa_threaded_mainloop_lock(m_connection.Loop());
    bool done = false;
    // Looks the line up again before each write: the default sink or the stream's index may have
    // changed since the last call, and VolumeOf needs the current channel count and map.
    if (Query()) {
      const pa_cvolume volume = VolumeOf(values, m_map, m_volume.channels);
      pa_operation* op = m_line == MixerLine::Main
                             ? pa_context_set_sink_volume_by_name(m_connection.Context(), m_name.c_str(), &volume,
                                                                  &PulseMixerControl::Succeeded, this)
                             : pa_context_set_sink_input_volume(m_connection.Context(), m_index, &volume,
                                                                &PulseMixerControl::Succeeded, this);
      done = Finish(op);
    }
    pa_threaded_mainloop_unlock(m_connection.Loop());
    return done;
  }

 private:
  // With the loop locked: finds the line and its current volume.
  bool Query() {
    m_found = false;
    pa_context* context = m_connection.Context();
    if (!context || pa_context_get_state(context) != PA_CONTEXT_READY) return false;
    if (m_line == MixerLine::Main) {
      // Cleared so that a reply without a default sink can't leave the name of an earlier one in
      // use.
      m_name.clear();
      if (!Finish(pa_context_get_server_info(context, &PulseMixerControl::ServerInfo, this)) || m_name.empty())
        return false;
      Finish(pa_context_get_sink_info_by_name(context, m_name.c_str(), &PulseMixerControl::SinkInfo, this));
    } else {
      Finish(pa_context_get_sink_input_info_list(context, &PulseMixerControl::SinkInputInfo, this));
    }
    // The callbacks decide the result: m_found was reset above and is set only when a matching
    // entry arrived.
    return m_found;
  }

  // With the loop locked: waits for an operation to end.
  bool Finish(pa_operation* op) {
    if (!op) return false;
    const bool ended =
        m_connection.WaitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, kPulseTimeoutMs);
    if (!ended) pa_operation_cancel(op);
    pa_operation_unref(op);
    return ended;
  }

  static void ServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* self = static_cast<PulseMixerControl*>(userdata);
    if (info && info->default_sink_name) self->m_name = info->default_sink_name;
    pa_threaded_mainloop_signal(self->m_connection.Loop(), 0);
  }
  static void SinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* self = static_cast<PulseMixerControl*>(userdata);
    // PulseAudio calls this once per entry and once more with eol set and no info (negative eol on
    // an error), so only real entries are stored.
    if (!eol && info) {
      self->m_volume = info->volume;
      self->m_map = info->channel_map;
      self->m_found = true;
    }
    pa_threaded_mainloop_signal(self->m_connection.Loop(), 0);
  }
  static void SinkInputInfo(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
    auto* self = static_cast<PulseMixerControl*>(userdata);
    // The first matching stream wins; m_found shuts out later ones. Streams without a volume can't
    // be controlled and are passed over.
    if (!eol && info && !self->m_found && info->has_volume) {
      // This program's own playback: the stream whose client runs in this process.
      const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
      if (pid && std::atol(pid) == static_cast<long>(getpid())) {
        self->m_index = info->index;
        self->m_volume = info->volume;
        self->m_map = info->channel_map;
        self->m_found = true;
      }
    }
    pa_threaded_mainloop_signal(self->m_connection.Loop(), 0);
  }
  static void Succeeded(pa_context*, int, void* userdata) {
    pa_threaded_mainloop_signal(static_cast<PulseMixerControl*>(userdata)->m_connection.Loop(), 0);
  }
  // Runs on the loop's thread. The notification must not wait for a PulseAudio operation there,
  // because no reply can be handled until it returns; reading the new volume belongs on another
  // thread.
  static void Subscribed(pa_context*, pa_subscription_event_type_t, uint32_t, void* userdata) {
    auto* self = static_cast<PulseMixerControl*>(userdata);
    if (self->m_changed) self->m_changed();
  }

  MixerLine m_line;
  MixerChanged m_changed;
  CPulseConnection m_connection;
  // The target of a write: the sink's name for Main, the stream's index below for the other line.
  // Both are renewed by Query.
  std::string m_name;
  uint32_t m_index = PA_INVALID_INDEX;
  pa_cvolume m_volume{};
  pa_channel_map m_map{};
  bool m_found = false;
  // 0 until a Read has succeeded, which for the playback stream can be long after Open.
  int m_channels = 0;
};

// ---------------------------------------------------------------- ALSA

constexpr int kAlsaMaxSteps = 100;

// One simple element of an ALSA card's mixer. m_element belongs to m_mixer and is valid as long as
// that is open. The other methods need a successful Open, since they use both without checking.
class AlsaMixerControl : public IMixerControl {
 public:
  ~AlsaMixerControl() override {
    if (m_mixer) snd_mixer_close(m_mixer);
  }

  // Any failure after the mixer was opened just returns; the destructor closes the handle.
  bool Open(MixerLine line, const std::string& card) {
    if (snd_mixer_open(&m_mixer, 0) < 0) return false;
    if (snd_mixer_attach(m_mixer, card.c_str()) < 0 || snd_mixer_selem_register(m_mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(m_mixer) < 0)
      return false;
    snd_mixer_selem_id_t* id = nullptr;
    // Allocated on the stack of this call, so it needs no free and must not be kept.
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, line == MixerLine::Main ? "Master" : "PCM");
    m_element = snd_mixer_find_selem(m_mixer, id);
    if (!m_element || !snd_mixer_selem_has_playback_volume(m_element)) return false;
    long minimum = 0, maximum = 0;
    // An empty range is refused, so the fader arithmetic gets a positive span and at least one
    // step.
    if (snd_mixer_selem_get_playback_volume_range(m_element, &minimum, &maximum) < 0 || maximum <= minimum)
      return false;
    // One step per hardware value up to 100 steps: a range of 0 to 31 gets 31 steps of 1, a range
    // of 0 to 65536 gets 100 steps of 655.36.
    m_range = {static_cast<double>(minimum), static_cast<double>(maximum),
               static_cast<int>(std::min<long>(maximum - minimum, kAlsaMaxSteps))};
    m_stereo = !snd_mixer_selem_is_playback_mono(m_element) &&
               snd_mixer_selem_has_playback_channel(m_element, SND_MIXER_SCHN_FRONT_RIGHT);
    return true;
  }

  MixerRange Range() const override { return m_range; }
  int Channels() const override { return m_stereo ? 2 : 1; }

  bool Read(std::vector<double>* values) override {
    long left = 0, right = 0;
    if (snd_mixer_selem_get_playback_volume(m_element, SND_MIXER_SCHN_FRONT_LEFT, &left) < 0) return false;
    if (!m_stereo) {
      *values = {static_cast<double>(left)};
      return true;
    }
    if (snd_mixer_selem_get_playback_volume(m_element, SND_MIXER_SCHN_FRONT_RIGHT, &right) < 0) return false;
    *values = {static_cast<double>(left), static_cast<double>(right)};
    return true;
  }

  bool Write(const std::vector<double>& values) override {
    if (values.empty()) return false;
    // A single value is applied to all channels. The stereo case below sets the front pair, and a
    // failure on the left skips the right.
    if (!m_stereo || values.size() == 1)
      return snd_mixer_selem_set_playback_volume_all(m_element, std::lround(values[0])) >= 0;
    return snd_mixer_selem_set_playback_volume(m_element, SND_MIXER_SCHN_FRONT_LEFT, std::lround(values[0])) >= 0 &&
           snd_mixer_selem_set_playback_volume(m_element, SND_MIXER_SCHN_FRONT_RIGHT, std::lround(values[1])) >= 0;
  }

  // ALSA has no change callback here; the owner polls these descriptors and calls HandleEvents
  // when one is ready, which also brings the element's values up to date for Read.
  std::vector<int> PollDescriptors() const override {
    const int count = snd_mixer_poll_descriptors_count(m_mixer);
    if (count <= 0) return {};
    std::vector<pollfd> fds(static_cast<size_t>(count));
    const int filled = snd_mixer_poll_descriptors(m_mixer, fds.data(), static_cast<unsigned>(count));
    std::vector<int> result;
    for (int i = 0; i < filled; ++i) result.push_back(fds[static_cast<size_t>(i)].fd);
    return result;
  }
  void HandleEvents() override { snd_mixer_handle_events(m_mixer); }

 private:
  snd_mixer_t* m_mixer = nullptr;
  snd_mixer_elem_t* m_element = nullptr;
  MixerRange m_range;
  bool m_stereo = false;
};

}  // namespace

std::unique_ptr<IMixerControl> OpenPulseMixerControl(MixerLine line, MixerChanged changed) {
  auto control = std::make_unique<PulseMixerControl>(line, std::move(changed));
  if (!control->Open()) return nullptr;
  return control;
}

std::unique_ptr<IMixerControl> OpenAlsaMixerControl(MixerLine line, const std::string& card) {
  auto control = std::make_unique<AlsaMixerControl>();
  if (!control->Open(line, card)) return nullptr;
  return control;
}

std::unique_ptr<IMixerControl> OpenMixerControl(MixerLine line, MixerChanged changed) {
  // A running PulseAudio server owns the volumes: its "Wave" is this program's stream, which exists
  // only while the program plays, so the ALSA mixer is asked only when no server answers at all.
  CPulseConnection probe;
  // The probe connection is closed again, and the control makes its own. If a server answers but
  // the control can't be opened, the result is null and ALSA is not tried.
  if (probe.Connect("Vexor volume probe", kPulseTimeoutMs, nullptr) == 0) {
    probe.Disconnect();
    return OpenPulseMixerControl(line, std::move(changed));
  }
  // The change notification is not passed on; changes on this path are noticed through
  // PollDescriptors.
  return OpenAlsaMixerControl(line);
}

CMixerBase::~CMixerBase() = default;

bool CMixerBase::SetupMixer(MixerLine line, MixerChanged changed) {
  // The new control is opened before the old one is replaced. A failure leaves null, so the
  // earlier control is gone in that case too.
  m_control = OpenMixerControl(line, std::move(changed));
  return m_control != nullptr;
}
