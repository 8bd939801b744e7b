#pragma once
// Records what the default PulseAudio server's null sink plays (its monitor, 16-bit stereo at
// 44.1 kHz) for as long as it lives, taking it in fragments as a recording program does.
#include <pulse/pulseaudio.h>

#include <mutex>
#include <string>

#include "devices/PulseDevices.h"

namespace vxtest {

class SinkRecorder {
 public:
  SinkRecorder() = default;
  ~SinkRecorder();
  SinkRecorder(const SinkRecorder&) = delete;
  SinkRecorder& operator=(const SinkRecorder&) = delete;

  // Connects to the server PULSE_SERVER names and records in fragments of `fragmentMs`; false when
  // the stream could not be made ready within 5 s.
  bool Start(int fragmentMs);
  // What the sink played since the start or the last Clear.
  std::string Taken();
  void Clear();

 private:
  static void OnRead(pa_stream* s, size_t, void* self);

  CPulseConnection m_Connection;
  pa_stream* m_pStream = nullptr;
  std::mutex m_Lock;
  std::string m_Taken;
};

}  // namespace vxtest
