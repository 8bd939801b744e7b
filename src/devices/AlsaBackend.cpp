#include "devices/AlsaBackend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "devices/Transport.h"

namespace {

constexpr unsigned kLatencyUs = 100000;  // ALSA buffer: 100 ms
constexpr int kWaitMs = 20;
constexpr snd_pcm_uframes_t kMaxChunkFrames = 4096;
// How long Stop waits at most for what a late device captured before the press.
constexpr int kStopWaitMs = 1000;

std::atomic<uintptr_t> g_nextHandle{0x1000};

snd_pcm_format_t AlsaFormat(const WAVEFORMATEX& f) {
  if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
    return f.wBitsPerSample == 32 ? SND_PCM_FORMAT_FLOAT_LE : SND_PCM_FORMAT_UNKNOWN;
  switch (f.wBitsPerSample) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 20:
    case 24: return SND_PCM_FORMAT_S24_3LE;
    case 32: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
  }
}

platform::HWND NotifyWindow() {
  CTransport* transport = Transport();
  return transport ? transport->MainWnd() : platform::MainWindow();
}

// Opens `name` for the format; when the device cannot take it as it is, again through ALSA's plug
// converter. Null with the reason in `error`; `refused` tells that the format was the problem.
snd_pcm_t* OpenPcm(const std::string& name, snd_pcm_stream_t stream, const WAVEFORMATEX& f, std::string* error,
                   bool* refused) {
  if (refused) *refused = false;
  const snd_pcm_format_t format = AlsaFormat(f);
  if (format == SND_PCM_FORMAT_UNKNOWN || f.nChannels < 1 || f.nSamplesPerSec == 0) {
    if (error) *error = "The sound device cannot use this sample format.";
    if (refused) *refused = true;
    return nullptr;
  }
  const std::string names[2] = {name, "plug:\"" + name + "\""};
  int err = 0;
  bool opened = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    snd_pcm_t* pcm = nullptr;
    err = snd_pcm_open(&pcm, names[attempt].c_str(), stream, SND_PCM_NONBLOCK);
    if (err < 0) continue;
    opened = true;
    err = snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, f.nChannels, f.nSamplesPerSec,
                             attempt == 1 ? 1 : 0, kLatencyUs);
    if (err >= 0) return pcm;
    snd_pcm_close(pcm);
  }
  if (error) *error = std::string("ALSA error: ") + snd_strerror(err) + " (" + name + ")";
  if (refused) *refused = opened;
  return nullptr;
}

class CAlsaBackend : public IWaveBackend {
 public:
  CAlsaBackend(std::string playPcm, std::string recordPcm)
      : m_strPlayPcm(std::move(playPcm)), m_strRecordPcm(std::move(recordPcm)) {}
  ~CAlsaBackend() override {
    CloseOutput();
    CloseInput();
  }

  void SetOutputDevice(int id) override { m_nOutputId = id; }
  void SetInputDevice(int id) override { m_nInputId = id; }
  void SetDeviceName(SoundDirection direction, const std::string& name) override {
    (direction == SoundDirection::Capture ? m_strInputName : m_strOutputName) = name;
  }
  bool DeviceListed(SoundDirection direction) const override {
    const bool capture = direction == SoundDirection::Capture;
    return !(capture ? m_strRecordPcm : m_strPlayPcm).empty() ||
           AlsaDeviceListed(direction, capture ? m_strInputName : m_strOutputName);
  }
  std::string InputErrorText(int error) const override { return error < 0 ? snd_strerror(error) : ""; }

  // ---------------------------------------------------------------- output
  uintptr_t OpenOutput(const WAVEFORMATEX& f, std::string* error, bool* refused) override {
    CloseOutput();
    snd_pcm_t* pcm = OpenPcm(PcmName(SoundDirection::Playback), SND_PCM_STREAM_PLAYBACK, f, error, refused);
    if (!pcm) return 0;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    m_bCanPause = snd_pcm_hw_params_current(pcm, hw) == 0 && snd_pcm_hw_params_can_pause(hw) == 1;
    Out& o = m_Out;
    o.pcm = pcm;
    o.frameBytes = std::max<uint32_t>(1, f.nBlockAlign);
    o.queue.clear();
    o.offset = 0;
    o.quit = o.resetRequest = o.paused = o.hwPaused = false;
    o.taken = 0;
    o.delayFrames = 0;
    o.window = NotifyWindow();
    o.handle = g_nextHandle.fetch_add(1);
    o.thread = std::thread([this] { PlayWorker(); });
    return o.handle;
  }

  void CloseOutput() override {
    Out& o = m_Out;
    if (!o.pcm) return;
    {
      std::lock_guard lock(o.lock);
      o.quit = true;
    }
    o.wake.notify_all();
    if (o.thread.joinable()) o.thread.join();
    snd_pcm_drop(o.pcm);
    snd_pcm_close(o.pcm);
    o.pcm = nullptr;
    o.queue.clear();
    o.handle = 0;
  }

  bool WriteOutput(WAVEHDR* header) override {
    Out& o = m_Out;
    if (!o.pcm || !header) return false;
    {
      std::lock_guard lock(o.lock);
      header->dwFlags = (header->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
      o.queue.push_back(header);
    }
    o.wake.notify_all();
    return true;
  }

  void WaitForCompletion(int ms) override {
    Out& o = m_Out;
    std::unique_lock lock(o.lock);
    o.wake.wait_for(lock, std::chrono::milliseconds(ms), [&o] { return o.completed != o.completedSeen || o.quit; });
    o.completedSeen = o.completed;
  }

  void PauseOutput() override { SetPaused(true); }
  void RestartOutput() override { SetPaused(false); }

  void ResetOutput() override {
    Out& o = m_Out;
    if (!o.pcm) return;
    std::unique_lock lock(o.lock);
    ++o.generation;
    for (WAVEHDR* header : o.queue) {
      header->dwFlags = (header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
      if (o.window) o.window->Post(MM_WOM_DONE, o.handle, reinterpret_cast<platform::LPARAM>(header));
    }
    o.queue.clear();
    o.offset = 0;
    o.taken = 0;
    o.delayFrames = 0;
    o.resetRequest = true;
    o.wake.notify_all();
    o.wake.wait(lock, [&o] { return !o.resetRequest; });
  }

  bool GetOutputPosition(uint64_t* bytes) override {
    Out& o = m_Out;
    if (!o.pcm || !bytes) return false;
    std::lock_guard lock(o.lock);
    const int64_t delay = static_cast<int64_t>(o.delayFrames) * o.frameBytes;
    *bytes = static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(o.taken) - delay));
    return true;
  }

  // ---------------------------------------------------------------- input
  bool QueryInput(const WAVEFORMATEX& f) override {
    std::string error;
    snd_pcm_t* pcm = OpenPcm(PcmName(SoundDirection::Capture), SND_PCM_STREAM_CAPTURE, f, &error, nullptr);
    if (!pcm) return false;
    snd_pcm_close(pcm);
    return true;
  }

  uintptr_t OpenInput(const WAVEFORMATEX& f, std::string* error) override {
    CloseInput();
    snd_pcm_t* pcm = OpenPcm(PcmName(SoundDirection::Capture), SND_PCM_STREAM_CAPTURE, f, error, nullptr);
    if (!pcm) return 0;
    In& in = m_In;
    in.pcm = pcm;
    in.frameBytes = std::max<uint32_t>(1, f.nBlockAlign);
    in.rate = std::max<uint32_t>(1, f.nSamplesPerSec);
    in.queue.clear();
    in.offset = 0;
    in.quit = in.resetRequest = in.started = in.lost = false;
    in.window = NotifyWindow();
    in.handle = g_nextHandle.fetch_add(1);
    in.thread = std::thread([this] { RecordWorker(); });
    return in.handle;
  }

  bool AddInputBuffer(WAVEHDR* header) override {
    In& in = m_In;
    if (!in.pcm || !header) return false;
    {
      std::lock_guard lock(in.lock);
      header->dwBytesRecorded = 0;
      header->dwFlags = (header->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
      in.queue.push_back(header);
    }
    in.wake.notify_all();
    return true;
  }

  bool StartInput() override {
    In& in = m_In;
    if (!in.pcm) return false;
    {
      std::lock_guard lock(in.lock);
      in.started = true;
      in.firstFrameNs = 0;
      in.framesRead = 0;
      in.lostFrames = 0;
    }
    in.wake.notify_all();
    return true;
  }

  void ResetInput() override {
    In& in = m_In;
    if (!in.pcm) return;
    std::unique_lock lock(in.lock);
    in.stopNs = SteadyClockNs();
    in.drainRequest = true;
    in.wake.notify_all();
    in.wake.wait(lock, [&in] { return !in.drainRequest; });
    ++in.generation;
    in.started = false;
    bool first = true;
    for (WAVEHDR* header : in.queue) {
      header->dwBytesRecorded = first ? static_cast<uint32_t>(in.offset) : 0;
      header->dwFlags = (header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
      first = false;
      if (in.window) in.window->Post(MM_WIM_DATA, in.handle, reinterpret_cast<platform::LPARAM>(header));
    }
    in.queue.clear();
    in.offset = 0;
    in.resetRequest = true;
    in.wake.notify_all();
    in.wake.wait(lock, [&in] { return !in.resetRequest; });
  }

  int64_t FirstInputFrameTimeNs() const override { return m_In.firstFrameNs.load(std::memory_order_acquire); }
  uint64_t LostInputFrames() const override { return m_In.lostFrames.load(std::memory_order_acquire); }

  void CloseInput() override {
    In& in = m_In;
    if (!in.pcm) return;
    {
      std::lock_guard lock(in.lock);
      in.quit = true;
    }
    in.wake.notify_all();
    if (in.thread.joinable()) in.thread.join();
    snd_pcm_drop(in.pcm);
    snd_pcm_close(in.pcm);
    in.pcm = nullptr;
    in.queue.clear();
    in.handle = 0;
  }

 private:
  struct Out {
    snd_pcm_t* pcm = nullptr;
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<WAVEHDR*> queue;
    size_t offset = 0;   // bytes of the front header already taken
    uint64_t taken = 0;  // bytes ALSA took since the open or the last reset
    snd_pcm_sframes_t delayFrames = 0;
    uint32_t frameBytes = 1;
    uint64_t generation = 0;
    uint64_t completed = 0, completedSeen = 0;  // headers handed back, and as the producer last saw
    bool quit = false, resetRequest = false, paused = false, hwPaused = false;
    platform::HWND window = nullptr;
    uintptr_t handle = 0;
  };
  struct In {
    snd_pcm_t* pcm = nullptr;
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<WAVEHDR*> queue;
    size_t offset = 0;  // bytes of the front header already filled
    uint32_t frameBytes = 1;
    uint32_t rate = 1;
    uint64_t generation = 0;
    uint64_t framesRead = 0;  // since the start
    int64_t stopNs = 0;       // the press of Stop (steady clock)
    bool quit = false, resetRequest = false, drainRequest = false, started = false, running = false;
    bool lost = false;  // the device failed beyond recovery: nothing more is read
    // When the first frame read since the start was captured (steady clock, ns); 0 before.
    std::atomic<int64_t> firstFrameNs{0};
    // Frames lost to overruns since the start. A loss is measured from the last read (or the
    // capture's start): when it returned and the frames still waiting then (the worker's own).
    std::atomic<uint64_t> lostFrames{0};
    int64_t lastReadNs = 0;
    uint64_t waitingAtRead = 0;
    platform::HWND window = nullptr;
    uintptr_t handle = 0;
  };

  // The PCM a direction opens: the one given at construction, else the chosen device by name, else
  // by its list position.
  std::string PcmName(SoundDirection direction) const {
    const bool capture = direction == SoundDirection::Capture;
    const std::string& pcm = capture ? m_strRecordPcm : m_strPlayPcm;
    if (!pcm.empty()) return pcm;
    const std::string& name = capture ? m_strInputName : m_strOutputName;
    return name.empty() ? AlsaPcmNameForId(capture ? m_nInputId : m_nOutputId, direction) : name;
  }

  void SetPaused(bool paused) {
    Out& o = m_Out;
    if (!o.pcm) return;
    {
      std::lock_guard lock(o.lock);
      o.paused = paused;
    }
    o.wake.notify_all();
  }

  // Worker side: brings the PCM's pause state in line with the request.
  void ApplyPause(Out& o) {
    if (o.paused == o.hwPaused) return;
    const snd_pcm_state_t state = snd_pcm_state(o.pcm);
    if (o.paused) {
      if (m_bCanPause && state == SND_PCM_STATE_RUNNING) snd_pcm_pause(o.pcm, 1);
    } else {
      if (state == SND_PCM_STATE_PAUSED)
        snd_pcm_pause(o.pcm, 0);
      else if (state == SND_PCM_STATE_XRUN)
        snd_pcm_prepare(o.pcm);  // without hardware pause the buffer ran dry while we stopped feeding
    }
    o.hwPaused = o.paused;
  }

  void UpdateDelay(Out& o) {
    snd_pcm_sframes_t delay = 0;
    const snd_pcm_state_t state = snd_pcm_state(o.pcm);
    if (state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_PAUSED || state == SND_PCM_STATE_DRAINING) {
      if (snd_pcm_delay(o.pcm, &delay) < 0) delay = 0;
    } else if (state == SND_PCM_STATE_PREPARED) {
      // Taken but not started: nothing heard yet.
      const snd_pcm_sframes_t avail = snd_pcm_avail(o.pcm);
      snd_pcm_uframes_t buffer = 0, period = 0;
      if (avail >= 0 && snd_pcm_get_params(o.pcm, &buffer, &period) == 0)
        delay = static_cast<snd_pcm_sframes_t>(buffer) - avail;
    }
    o.delayFrames = std::max<snd_pcm_sframes_t>(0, delay);
  }

  void PlayWorker() {
    Out& o = m_Out;
    std::unique_lock lock(o.lock);
    for (;;) {
      if (o.quit) return;
      if (o.resetRequest) {
        snd_pcm_drop(o.pcm);
        snd_pcm_prepare(o.pcm);
        o.hwPaused = false;
        o.delayFrames = 0;
        o.resetRequest = false;
        o.wake.notify_all();
        continue;
      }
      ApplyPause(o);
      if (o.paused || o.queue.empty()) {
        if (!o.paused && snd_pcm_state(o.pcm) == SND_PCM_STATE_PREPARED && o.taken > 0)
          snd_pcm_start(o.pcm);  // the last data is below the start threshold: let it play out
        UpdateDelay(o);
        o.wake.wait_for(lock, std::chrono::milliseconds(kWaitMs));
        continue;
      }
      WAVEHDR* header = o.queue.front();
      const uint64_t generation = o.generation;
      const size_t offset = o.offset;
      const size_t length =
          std::min<size_t>(header->dwBufferLength, header->dwBufferLength / o.frameBytes * o.frameBytes);
      const snd_pcm_uframes_t frames =
          std::min<snd_pcm_uframes_t>((length - std::min(offset, length)) / o.frameBytes, kMaxChunkFrames);
      snd_pcm_sframes_t written = 0;
      if (frames > 0) {
        lock.unlock();
        written = snd_pcm_writei(o.pcm, header->lpData + offset, frames);
        if (written == -EAGAIN) {
          snd_pcm_wait(o.pcm, kWaitMs);
          written = 0;
        } else if (written < 0) {
          // An underrun or a suspend: recover and write again; a device that cannot recover is
          // treated as having taken the data, so playback still comes to its end.
          written =
              snd_pcm_recover(o.pcm, static_cast<int>(written), 1) < 0 ? static_cast<snd_pcm_sframes_t>(frames) : 0;
        }
        lock.lock();
        if (generation != o.generation) continue;  // reset meanwhile: the header went back already
      }
      o.offset += static_cast<size_t>(written) * o.frameBytes;
      o.taken += static_cast<uint64_t>(written) * o.frameBytes;
      UpdateDelay(o);
      if (o.offset + o.frameBytes > length) {
        o.queue.pop_front();
        o.offset = 0;
        header->dwFlags = (header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
        if (o.window) o.window->Post(MM_WOM_DONE, o.handle, reinterpret_cast<platform::LPARAM>(header));
        ++o.completed;
        o.wake.notify_all();
      }
    }
  }

  // Reads what the device has into the front header (waiting up to kWaitMs when it has nothing)
  // and hands the header over once full. Called with the lock held; false when a reset came
  // meanwhile.
  bool ReadIntoFrontHeader(In& in, std::unique_lock<std::mutex>& lock) {
    WAVEHDR* header = in.queue.front();
    const uint64_t generation = in.generation;
    const size_t offset = in.offset;
    const size_t length = header->dwBufferLength / in.frameBytes * in.frameBytes;
    const snd_pcm_uframes_t frames = (length - std::min(offset, length)) / in.frameBytes;
    snd_pcm_sframes_t got = 0;
    if (frames > 0) {
      lock.unlock();
      got = snd_pcm_readi(in.pcm, header->lpData + offset, frames);
      if (got > 0 && in.firstFrameNs.load(std::memory_order_relaxed) == 0) {
        // The device may deliver its first frames late (a sound server's source that had already
        // played ahead when the stream connected): the first of them was captured as long before
        // now as the frames read and those still waiting take to play.
        const snd_pcm_sframes_t waiting = std::max<snd_pcm_sframes_t>(0, snd_pcm_avail(in.pcm));
        const int64_t back = (static_cast<int64_t>(got) + waiting) * 1000000000 / in.rate;
        in.firstFrameNs.store(std::max<int64_t>(1, SteadyClockNs() - back), std::memory_order_release);
      }
      if (got > 0) NoteRead(in);
      int failure = 0;
      if (got == -EAGAIN) {
        const int waited = snd_pcm_wait(in.pcm, kWaitMs);
        if (waited < 0) {
          if (snd_pcm_recover(in.pcm, waited, 1) < 0)
            failure = waited;
          else if (IsOverrun(waited))
            CountOverrun(in);
        }
        got = 0;
      } else if (got < 0) {
        // Overrun: what was lost is lost (and counted); capture goes on. A device that cannot
        // recover (unplugged, its server gone) has failed: the recording stops with what it has.
        const int recovered = snd_pcm_recover(in.pcm, static_cast<int>(got), 1);
        if (recovered == 0) {
          snd_pcm_start(in.pcm);
          if (IsOverrun(static_cast<int>(got))) CountOverrun(in);
        } else {
          failure = recovered;
        }
        got = 0;
      }
      lock.lock();
      if (generation != in.generation) return false;
      if (failure < 0) {
        in.lost = true;
        if (in.window) in.window->Post(MM_WIM_DATA, in.handle, static_cast<platform::LPARAM>(failure));
        return false;
      }
    }
    in.offset += static_cast<size_t>(got) * in.frameBytes;
    in.framesRead += static_cast<uint64_t>(got);
    if (in.offset + in.frameBytes > length) {
      in.queue.pop_front();
      header->dwBytesRecorded = static_cast<uint32_t>(length);
      header->dwFlags = (header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
      in.offset = 0;
      if (in.window) in.window->Post(MM_WIM_DATA, in.handle, reinterpret_cast<platform::LPARAM>(header));
    }
    return true;
  }

  static bool IsOverrun(int error) { return error == -EPIPE || error == -ESTRPIPE; }

  // Worker side, after a read that returned frames.
  static void NoteRead(In& in) {
    in.lastReadNs = SteadyClockNs();
    const snd_pcm_sframes_t waiting = snd_pcm_avail_update(in.pcm);
    in.waitingAtRead = waiting > 0 ? static_cast<uint64_t>(waiting) : 0;
  }

  // Frames captured from the last read to `untilNs` that will never be read: what waited then and
  // what came after. An overrun discards the buffer and captures nothing until the restart, so this
  // is the length of the gap, whatever part of it the buffer held.
  static uint64_t FramesSinceRead(const In& in, int64_t untilNs) {
    const int64_t since = std::max<int64_t>(0, untilNs - in.lastReadNs);
    return in.waitingAtRead + static_cast<uint64_t>(since) * in.rate / 1000000000u;
  }

  // Worker side, once the input overran (or was suspended) and runs again.
  static void CountOverrun(In& in) {
    const int64_t now = SteadyClockNs();
    in.lostFrames.fetch_add(FramesSinceRead(in, now), std::memory_order_acq_rel);
    in.lastReadNs = now;
    in.waitingAtRead = 0;
  }

  // At Stop: what was captured up to the press is still read. A device that delivers late (a
  // sound server's stream) is waited for, at most kStopWaitMs, until the frames read reach the
  // time of the press.
  void DrainBeforeReset(In& in, std::unique_lock<std::mutex>& lock) {
    if (!in.running) return;
    const int64_t first = in.firstFrameNs.load(std::memory_order_acquire);
    const uint64_t due =
        first > 0 && in.stopNs > first ? static_cast<uint64_t>(in.stopNs - first) * in.rate / 1000000000u : 0;
    const int64_t deadline = in.stopNs + static_cast<int64_t>(kStopWaitMs) * 1000000;
    while (!in.queue.empty() && !in.quit && !in.lost) {
      if (in.framesRead >= due || SteadyClockNs() > deadline) {
        const snd_pcm_sframes_t avail = snd_pcm_avail(in.pcm);
        if (avail <= 0) return;
      }
      if (!ReadIntoFrontHeader(in, lock)) return;
    }
    // Every header was still waiting to be handed back and the input overran meanwhile: what it
    // captured from the last read up to the press is gone.
    if (in.queue.empty() && !in.quit && !in.lost && in.stopNs > in.lastReadNs &&
        snd_pcm_state(in.pcm) == SND_PCM_STATE_XRUN)
      in.lostFrames.fetch_add(FramesSinceRead(in, in.stopNs), std::memory_order_acq_rel);
  }

  void RecordWorker() {
    In& in = m_In;
    std::unique_lock lock(in.lock);
    for (;;) {
      if (in.quit) return;
      if (in.drainRequest) {
        DrainBeforeReset(in, lock);
        in.drainRequest = false;
        in.wake.notify_all();
        continue;
      }
      if (in.resetRequest) {
        snd_pcm_drop(in.pcm);
        snd_pcm_prepare(in.pcm);
        in.running = false;
        in.resetRequest = false;
        in.wake.notify_all();
        continue;
      }
      if (!in.started || in.queue.empty() || in.lost) {
        in.wake.wait_for(lock, std::chrono::milliseconds(kWaitMs));
        continue;
      }
      if (!in.running) {
        snd_pcm_start(in.pcm);
        in.running = true;
        in.lastReadNs = SteadyClockNs();
        in.waitingAtRead = 0;
      }
      ReadIntoFrontHeader(in, lock);
    }
  }

  std::string m_strPlayPcm;
  std::string m_strRecordPcm;
  int m_nOutputId = -1;
  int m_nInputId = -1;
  std::string m_strInputName;
  std::string m_strOutputName;
  bool m_bCanPause = false;
  Out m_Out;
  In m_In;
};

}  // namespace

std::unique_ptr<IWaveBackend> MakeAlsaBackend(const std::string& playPcm, const std::string& recordPcm) {
  return std::make_unique<CAlsaBackend>(playPcm, recordPcm);
}
