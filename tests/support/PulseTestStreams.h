#pragma once
// Streams of a test's own on the private PulseAudio server (SoundServers.h), beside the program's:
// one holder connects, makes the stream ready and lets it go again, and the recorder of what the
// null sink carried is built on it. Header-only: only tests that include it link libpulse.
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
  // Offset of the first frame of `frames` (as taken) that is not silence; npos when none.
  static size_t FirstSound(const std::string& frames) {
    for (size_t at = 0; at + kFrameBytes <= frames.size(); at += kFrameBytes)
      if (frames.compare(at, kFrameBytes, std::string(kFrameBytes, '\0')) != 0) return at;
    return std::string::npos;
  }
  // Follows `length` bytes of `expected` from its byte `from` in `heard` from its byte `at`, frame by
  // frame, passing over silence that parts them (a gap, as where the device ran dry or wrote late):
  // `matched` says how much of it came in order, `gaps` how many gaps parted it, and `at` where in
  // `heard` the walk stopped. A gap begins where the silence does, even where a quiet frame of
  // `expected` matched it.
  struct Followed {
    size_t matched = 0;
    int gaps = 0;
    size_t at = 0;
  };
  static Followed Follow(const std::string& heard, size_t at, const std::string& expected, size_t from,
                         size_t length) {
    const std::string quiet(kFrameBytes, '\0');
    const size_t end = std::min(expected.size(), from + length);
    const auto silent = [&](size_t i) { return heard.compare(i, kFrameBytes, quiet) == 0; };
    Followed f;
    size_t n = from;
    for (;;) {
      size_t quietMatched = 0;  // bytes matched just now that were silence
      while (n + kFrameBytes <= end && at + kFrameBytes <= heard.size() &&
             heard.compare(at, kFrameBytes, expected, n, kFrameBytes) == 0) {
        quietMatched = silent(at) ? quietMatched + kFrameBytes : 0;
        n += kFrameBytes, at += kFrameBytes;
      }
      if (n + kFrameBytes > end || at + kFrameBytes > heard.size() || !silent(at)) break;
      n -= quietMatched, at -= quietMatched;
      ++f.gaps;
      while (at + kFrameBytes <= heard.size() && silent(at)) at += kFrameBytes;
    }
    f.matched = n - from;
    f.at = at;
    return f;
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

// Frame n of the counting signal holds n + 1: the low 15 bits on the left, the rest on the right,
// so no played frame is silent and every recorded frame names its played frame (-1: silence).
inline int64_t CountOf(int16_t left, int16_t right) {
  if (left == 0 && right == 0) return -1;
  return (static_cast<int64_t>(left) | (static_cast<int64_t>(right) << 15)) - 1;
}

// Plays the counting signal into the null sink (16-bit stereo at 44.1 kHz) for as long as it lives.
class CountingPlayer {
 public:
  static constexpr uint32_t kRate = 44100;
  // Longest a wait on the server lasts: only a hang takes so long.
  static constexpr int kServerWaitMs = 120000;
  // True once the sink plays the signal; `between` runs between the looks (a caller's event loop).
  bool Start(const std::function<void()>& between = {}) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
    const bool ready = m_Stream.Open(
        "counting", spec, [this](pa_stream* s) { pa_stream_set_write_callback(s, &CountingPlayer::OnWrite, this); },
        [](pa_stream* s) {
          const auto flags =
              static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
          return pa_stream_connect_playback(s, "null", nullptr, flags, nullptr, nullptr);
        });
    // A sink with nobody asking for short latency renders far ahead: the stream may wait more than a
    // second in its prebuffer, while the client's interpolated clock already runs. Only a stream the
    // sink takes from has a played position.
    if (!ready) return false;
    // Polled here rather than with the fixtures' WaitUntil: linking the fixtures gives a process a
    // private home of its own, which a tool that drives the program on its user's home must not get.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerWaitMs);
    for (;;) {
      if (between) between();
      pa_threaded_mainloop_lock(Loop());
      const pa_timing_info* info = FreshTiming();
      const bool playing = info && info->playing && info->read_index > 0;
      pa_threaded_mainloop_unlock(Loop());
      if (playing) return true;
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Where the sink's playing of the signal stood by one fresh report of the server: the played
  // position (microseconds of the signal) at a monotonic time. It is counted from the time the server
  // wrote its report, not from when this thread read it: on a loaded machine the report can wait
  // unread long enough to move the answer by that much.
  struct Position {
    int64_t playedUs = -1;  // -1: unknown
    int64_t atUs = 0;
  };
  Position Now() {
    pa_threaded_mainloop_lock(Loop());
    const pa_timing_info* info = FreshTiming();
    const pa_sample_spec* spec = pa_stream_get_sample_spec(m_Stream.Stream());
    Position position;
    if (info && spec && !info->read_index_corrupt && info->read_index >= 0) {
      const int64_t now = static_cast<int64_t>(pa_rtclock_now());
      position.atUs = now - static_cast<int64_t>(pa_timeval_age(&info->timestamp));
      position.playedUs = static_cast<int64_t>(pa_bytes_to_usec(static_cast<uint64_t>(info->read_index), spec)) -
                          static_cast<int64_t>(info->sink_usec);
    }
    pa_threaded_mainloop_unlock(Loop());
    return position;
  }
  // The played frame the sink was playing at monotonic time `usec`, counted on from `position` as
  // if the signal played on without a break between the two. A server the machine gives no time to
  // does not: its sink falls behind, then catches up and may skip or leave part of the signal
  // unplayed, so only a position from just before `usec` tells the frame at `usec`.
  static int64_t FrameAt(const Position& position, int64_t usec) {
    if (position.playedUs < 0) return -1;
    return (position.playedUs + (usec - position.atUs)) * kRate / 1000000;
  }
  int64_t FrameHeardAt(int64_t usec) { return FrameAt(Now(), usec); }
  int64_t FrameHeardNow() { return FrameHeardAt(static_cast<int64_t>(pa_rtclock_now())); }

 private:
  pa_threaded_mainloop* Loop() { return m_Stream.Connection().Loop(); }
  // Called with the loop locked.
  const pa_timing_info* FreshTiming() {
    bool updated = false;
    if (pa_operation* op = pa_stream_update_timing_info(
            m_Stream.Stream(), [](pa_stream*, int, void* done) { *static_cast<bool*>(done) = true; }, &updated)) {
      m_Stream.Connection().WaitFor([&] { return updated; }, kServerWaitMs);
      pa_operation_unref(op);
    }
    return pa_stream_get_timing_info(m_Stream.Stream());
  }
  static void OnWrite(pa_stream* s, size_t bytes, void* self) {
    auto* player = static_cast<CountingPlayer*>(self);
    std::vector<int16_t> frames(bytes / 4 * 2);
    for (size_t i = 0; i < frames.size(); i += 2) {
      const int64_t value = ++player->m_nNext;  // frame n holds n + 1
      frames[i] = static_cast<int16_t>(value & 0x7FFF);
      frames[i + 1] = static_cast<int16_t>((value >> 15) & 0x7FFF);
    }
    pa_stream_write(s, frames.data(), frames.size() * 2, nullptr, 0, PA_SEEK_RELATIVE);
  }

  int64_t m_nNext = 0;
  // Last: it goes first, so no write request arrives once the count is gone.
  PulseTestStream m_Stream;
};

}  // namespace vxtest
