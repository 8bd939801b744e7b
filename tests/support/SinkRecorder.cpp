/*
 * Records the null sink's monitor into a string of bytes. Start connects the stream, after which
 * PulseAudio's loop thread calls OnRead to append each fragment, while Taken and Clear are called
 * from the test's thread. m_Lock guards the bytes shared between the two, and the loop lock guards
 * calls on the stream.
 */
#include "support/SinkRecorder.h"

namespace vxtest {

SinkRecorder::~SinkRecorder() {
  // The stream is let go before any member is destroyed: m_Taken and m_Lock, which OnRead uses, go
  // before m_Connection.
  if (!m_pStream) return;
  pa_threaded_mainloop_lock(m_Connection.Loop());
  pa_stream_disconnect(m_pStream);
  pa_stream_unref(m_pStream);
  pa_threaded_mainloop_unlock(m_Connection.Loop());
}

bool SinkRecorder::Start(int fragmentMs) {
  if (m_Connection.Connect("sink recorder", 3000, nullptr) != 0) return false;
  pa_threaded_mainloop_lock(m_Connection.Loop());
  const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
  m_pStream = pa_stream_new(m_Connection.Context(), "sink recorder", &spec, nullptr);
  pa_stream_set_read_callback(m_pStream, &SinkRecorder::OnRead, this);
  pa_buffer_attr attr;
  attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  // Only the fragment size is asked for, the rest being left to the server: 10 ms is 441 frames of
  // 4 bytes, or 1764 bytes.
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(fragmentMs) * 1000, &spec));
  const bool ready = pa_stream_connect_record(m_pStream, "null.monitor", &attr, PA_STREAM_ADJUST_LATENCY) == 0 &&
                     m_Connection.WaitFor(
                         [&] {
                           const pa_stream_state_t s = pa_stream_get_state(m_pStream);
                           // A failed stream ends the wait too, so the state is checked again
                           // afterwards.
                           return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
                         },
                         5000) &&
                     pa_stream_get_state(m_pStream) == PA_STREAM_READY;
  pa_threaded_mainloop_unlock(m_Connection.Loop());
  return ready;
}

std::string SinkRecorder::Taken() {
  std::lock_guard guard(m_Lock);
  return m_Taken;
}

void SinkRecorder::Clear() {
  std::lock_guard guard(m_Lock);
  m_Taken.clear();
}

void SinkRecorder::OnRead(pa_stream* s, size_t, void* self) {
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
    // Needed after a hole as well: until it is dropped, peek returns the same fragment again.
    pa_stream_drop(s);
  }
}

}  // namespace vxtest
