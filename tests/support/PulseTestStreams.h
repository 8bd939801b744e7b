#pragma once
// Streams of a test's own on the private PulseAudio server (SoundServers.h), beside the program's:
// one holder connects, makes the stream ready and lets it go again, and the recorder of what the
// null sink carried is built on it. Header-only: only tests that include it link libpulse.
#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "devices/PulseDevices.h"

namespace vxtest {

// One stream on a connection of its own, disconnected when the holder goes.
class PulseTestStream {
 public:
  PulseTestStream() = default;
  ~PulseTestStream() {
    if (!m_pStream) return;
    pa_threaded_mainloop_lock(m_Connection.Loop());
    pa_stream_disconnect(m_pStream);
    pa_stream_unref(m_pStream);
    pa_threaded_mainloop_unlock(m_Connection.Loop());
  }
  PulseTestStream(const PulseTestStream&) = delete;
  PulseTestStream& operator=(const PulseTestStream&) = delete;

  // Connects as `name`, makes a stream of `spec`, lets `setUp` set its callbacks and `connect`
  // connect it (both with the loop locked; `connect` gives PulseAudio's result). True once the
  // stream is ready, within 5 s.
  bool Open(const std::string& name, const pa_sample_spec& spec, const std::function<void(pa_stream*)>& setUp,
            const std::function<int(pa_stream*)>& connect) {
    if (m_Connection.Connect(name, 3000, nullptr) != 0) return false;
    pa_threaded_mainloop_lock(m_Connection.Loop());
    m_pStream = pa_stream_new(m_Connection.Context(), name.c_str(), &spec, nullptr);
    bool ready = false;
    if (m_pStream) {
      setUp(m_pStream);
      ready = connect(m_pStream) == 0 &&
              m_Connection.WaitFor(
                  [&] {
                    const pa_stream_state_t s = pa_stream_get_state(m_pStream);
                    return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
                  },
                  5000) &&
              pa_stream_get_state(m_pStream) == PA_STREAM_READY;
    }
    pa_threaded_mainloop_unlock(m_Connection.Loop());
    return ready;
  }
  CPulseConnection& Connection() { return m_Connection; }
  pa_stream* Stream() const { return m_pStream; }

 private:
  CPulseConnection m_Connection;
  pa_stream* m_pStream = nullptr;
};

// Records what the null sink plays (its monitor, 16-bit stereo at 44.1 kHz) for as long as it lives,
// taking it in fragments of `fragmentMs` as a recording program does.
class SinkRecorder {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kFrameBytes = 4;

  bool Start(int fragmentMs) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
    return m_Stream.Open(
        "sink recorder", spec, [this](pa_stream* s) { pa_stream_set_read_callback(s, &SinkRecorder::OnRead, this); },
        [&](pa_stream* s) {
          pa_buffer_attr attr;
          attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
          attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(fragmentMs) * 1000, &spec));
          return pa_stream_connect_record(s, "null.monitor", &attr, PA_STREAM_ADJUST_LATENCY);
        });
  }
  std::string Taken() {
    std::lock_guard guard(m_Lock);
    return m_Taken;
  }
  size_t TakenBytes() {
    std::lock_guard guard(m_Lock);
    return m_Taken.size();
  }
  // Forgets what was taken so far (the recording goes on).
  void Clear() {
    std::lock_guard guard(m_Lock);
    m_Taken.clear();
  }

 private:
  static void OnRead(pa_stream* s, size_t, void* self) {
    auto* recorder = static_cast<SinkRecorder*>(self);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
      std::lock_guard guard(recorder->m_Lock);
      if (data) {
        recorder->m_Taken.append(static_cast<const char*>(data), bytes);
      } else {
        recorder->m_Taken.append(bytes, '\0');  // a hole the server reports
      }
      pa_stream_drop(s);
    }
  }

  std::mutex m_Lock;
  std::string m_Taken;
  // Last: it goes first, so no read arrives once the rest is gone.
  PulseTestStream m_Stream;
};

}  // namespace vxtest
