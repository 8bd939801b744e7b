#include "devices/PulseSound.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "devices/CaptureStore.h"
#include "devices/SampleConvert.h"
#include "devices/Transport.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "wave/WaveBuffer.h"

namespace {

constexpr int kConnectTimeoutMs = 3000;
constexpr int kStreamTimeoutMs = 3000;
// What the server keeps queued ahead of the play cursor: short, so that pause, seeks and the
// position shown answer at once.
constexpr int kPlayLatencyMs = 150;
// The capture ring holds this much beyond its 16 chunks, so that a slow disk loses nothing.
constexpr int kCaptureRingSeconds = 8;
constexpr int kCaptureChunks = 16;
// How long Stop waits for what was captured before it to arrive from the server.
constexpr int kCaptureStopWaitMs = 1500;
// What the held input keeps of its last seconds: more than a sink's monitor delivers ahead of the
// clock (a null sink renders up to two seconds at once).
constexpr int kHeldInputSeconds = 4;
// How long the dialog's input may take to reach the present sound as it opens.
constexpr int kHeldInputWaitMs = 1000;
// The server's reports of where the capture began, asked at a press of Rec: how far two may be apart
// and still agree, how many that agree settle it, and how many are asked at most.
constexpr int64_t kReportsAgreeUs = 10000;
constexpr size_t kReportConfirmations = 3;
constexpr size_t kMaxPressReports = 12;
// The result of a set-up whose source has gone.
constexpr int kSourceGone = -PA_ERR_NOENTITY;
// The chosen output has gone (told apart from the server's own codes by m_strMissingSink).
constexpr int kSinkGone = -PA_ERR_NOENTITY;

// What a failure says when the output the user chose has gone (`missing` names it): that output by
// name, never the default it would replace; "" for any other failure.
std::string GoneOutputText(int code, const std::string& missing) {
  return code == kSinkGone && !missing.empty() ? platform::FormatString1(kPlayDeviceGoneText, missing) : std::string();
}

bool IsFloat(const WAVEFORMATEX& f) { return f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT; }
// The byte that fills a hole in captured sound: unsigned 8-bit samples centre on 128.
uint8_t SilenceByte(const WAVEFORMATEX& f) { return (!IsFloat(f) && f.wBitsPerSample == 8) ? 128 : 0; }

// The server's sample format for a file format; false for formats it does not take.
bool SampleSpec(const WAVEFORMATEX& f, pa_sample_spec* spec) {
  if (f.nChannels < 1 || f.nChannels > PA_CHANNELS_MAX || f.nBlockAlign < f.nChannels || f.nSamplesPerSec == 0 ||
      f.nSamplesPerSec > PA_RATE_MAX)
    return false;
  const int container = f.nBlockAlign / f.nChannels;
  spec->channels = static_cast<uint8_t>(f.nChannels);
  spec->rate = f.nSamplesPerSec;
  if (IsFloat(f)) {
    if (container != 4) return false;
    spec->format = PA_SAMPLE_FLOAT32LE;
    return true;
  }
  switch (container) {
    case 1: spec->format = PA_SAMPLE_U8; break;
    case 2: spec->format = PA_SAMPLE_S16LE; break;
    case 3: spec->format = PA_SAMPLE_S24LE; break;  // 20-bit files too: they fill 3-byte containers
    case 4: spec->format = PA_SAMPLE_S32LE; break;
    default: return false;
  }
  return true;
}

int BytesPerSample(const WAVEFORMATEX& f) { return std::max(1, f.nBlockAlign / std::max<int>(1, f.nChannels)); }

int StreamError(pa_stream* s) {
  const int code = pa_context_errno(pa_stream_get_context(s));
  return -(code == 0 ? PA_ERR_UNKNOWN : code);
}

std::mutex g_CaptureReportSkewLock;
CaptureReportSkew g_CaptureReportSkew;
std::atomic<bool> g_bCaptureReportSkewSet{false};

int64_t SkewedCaptureReport(int64_t firstSampleUs) {
  if (!g_bCaptureReportSkewSet.load(std::memory_order_acquire)) return firstSampleUs;
  std::lock_guard guard(g_CaptureReportSkewLock);
  return g_CaptureReportSkew ? g_CaptureReportSkew(firstSampleUs) : firstSampleUs;
}

}  // namespace

void SetCaptureReportSkewForTests(CaptureReportSkew skew) {
  std::lock_guard guard(g_CaptureReportSkewLock);
  g_CaptureReportSkew = std::move(skew);
  g_bCaptureReportSkewSet = static_cast<bool>(g_CaptureReportSkew);
}

// The loop's lock for the scope of a main-thread operation (callbacks already hold it).
class CDirectSound::Lock {
 public:
  explicit Lock(CPulseConnection& c) : m_pLoop(c.Loop()) {
    if (m_pLoop) pa_threaded_mainloop_lock(m_pLoop);
  }
  ~Lock() {
    if (m_pLoop) pa_threaded_mainloop_unlock(m_pLoop);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  pa_threaded_mainloop* m_pLoop;
};

CDirectSound::CDirectSound() {
  m_Ring.SetMeterSink([this](const uint8_t* raw, int64_t bytes) {
    if (CTransport* transport = Transport()) transport->UpdateMeters(raw, MeterBuffer(), bytes);
  });
}

CDirectSound::~CDirectSound() { Close(); }

// ---------------------------------------------------------------- connection

int CDirectSound::Connect() {
  int code = 0;
  for (int attempt = 0; attempt < std::max(1, m_nOpenAttempts); ++attempt) {
    if (attempt > 0) {
      // The server may be starting or busy: wait with the main window alive.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nOpenIntervalMs);
      while (std::chrono::steady_clock::now() < until) {
        platform::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    code = m_Connection.Connect("Vexor", kConnectTimeoutMs, nullptr);
    if (code == 0) return 0;
    // Only a server that is absent or busy is worth another attempt.
    if (code != -PA_ERR_CONNECTIONREFUSED && code != -PA_ERR_BUSY && code != -PA_ERR_NOENTITY) break;
  }
  return code;
}

int CDirectSound::Open(platform::HWND) {
  if (m_Connection.Connected()) {
    Lock lock(m_Connection);
    const bool usable = pa_context_get_state(m_Connection.Context()) == PA_CONTEXT_READY;
    // A running capture keeps the connection it records on; otherwise the reinit setting and a new
    // device choice make a new one. A connection that stays keeps its playback stream (silenced)
    // for the next PreparePlay.
    if (usable && (m_pRecord || (!m_bReinitOnPlay && !m_bReconnect))) {
      QuietPlayStream();
      return 0;
    }
    ReleasePlayStream();
  }
  if (m_pRecord || m_Writer.joinable()) StopRecord();
  Disconnect();
  m_bReconnect = false;
  m_strPlayName.clear();
  m_strMissingSink.clear();
  if (m_PlayGuid != settings::Guid{}) {
    // A chosen output that has gone is named at Play; nothing plays through another device in its
    // place. Without a list from the server the default device is the only one to try.
    const std::vector<SoundDeviceEntry> sinks = EnumeratePulseDevices(SoundDirection::Playback);
    size_t index = 0;
    switch (LocatePulseDevice(SoundDirection::Playback, m_PlayGuid, sinks, &index)) {
      case PulseSourceState::Listed: m_strPlayName = sinks[index].name; break;
      case PulseSourceState::Gone: m_strMissingSink = PulseDeviceText(SoundDirection::Playback, m_PlayGuid); break;
      case PulseSourceState::Unknown: break;
    }
    // Looked for again at the next Play: the device may be back by then.
    if (!m_strMissingSink.empty()) m_bReconnect = true;
  }
  return Connect();
}

int CDirectSound::OpenRecordDevice() {
  if (m_Connection.Connected()) {
    Lock lock(m_Connection);
    // A held input stays: the recording may go on with it.
    if (!m_bHoldInput) ReleaseRecordStream();
    if (pa_context_get_state(m_Connection.Context()) == PA_CONTEXT_READY) return 0;
  }
  // The connection died with its server: the streams kept on it (the last playback's, a held
  // input) go with it.
  Disconnect();
  return Connect();
}

void CDirectSound::Close() {
  m_bHoldInput = false;
  if (m_pRecord || m_Writer.joinable()) StopRecord();
  Disconnect();
}

void CDirectSound::Disconnect() {
  if (m_Connection.Connected()) {
    Lock lock(m_Connection);
    ReleasePlayStream();
    ReleaseRecordStream();
  }
  m_Connection.Disconnect();
}

int CDirectSound::ContextUsable() {
  pa_context* context = m_Connection.Context();
  if (context && pa_context_get_state(context) == PA_CONTEXT_READY) return 0;
  const int code = context ? pa_context_errno(context) : 0;
  return code != 0 ? -code : -PA_ERR_CONNECTIONTERMINATED;
}

void CDirectSound::StopThread() {}

void CDirectSound::SetPlayDeviceGuid(const settings::Guid* guid) {
  m_PlayGuid = guid ? *guid : settings::Guid{};
  // The name is looked up at the next connection (a device that has gone is named at Play).
  m_bReconnect = true;
}

void CDirectSound::SetRecordDeviceGuid(const settings::Guid* guid) { m_RecordGuid = guid ? *guid : settings::Guid{}; }

std::string CDirectSound::GetErrorText(std::string& text, int code) {
  text = GoneOutputText(code, m_strMissingSink);
  if (text.empty()) text = PulseErrorText(code);
  return text;
}

namespace {
// The row of the table for the code, with the server's own words, which say more ("No such
// entity" for a source that has gone, "Connection refused" for a server that is not running).
std::string ServerErrorText(int code) {
  std::string text = PulseErrorText(code);
  if (code < 0 && code != E_FAIL && -code < PA_ERR_MAX) text += " (" + std::string(pa_strerror(-code)) + ")";
  return text;
}
}  // namespace

std::string CDirectSound::RecordSetupError(int code) {
  if (code == kSourceGone && !m_strMissingSource.empty())
    return platform::FormatString1(kRecordSourceGoneText, m_strMissingSource);
  return ServerErrorText(code);
}

std::string CDirectSound::PlaySetupError(int code) {
  if (std::string gone = GoneOutputText(code, m_strMissingSink); !gone.empty()) return gone;
  // The server the program was sent to: the one the environment names, else the user's own.
  const char* named = std::getenv("PULSE_SERVER");
  const std::string server = named && *named ? named : platform::LoadString(IDS_PULSE_DEFAULT_SERVER);
  const std::string output = m_strPlayName.empty() ? platform::LoadString(IDS_PULSE_DEFAULT_OUTPUT) : m_strPlayName;
  const std::string device = platform::FormatString2(platform::LoadString(IDS_PULSE_PLAY_DEVICE), output, server);
  return platform::FormatString2(platform::LoadString(IDS_PLAY_CANNOT_START), device, ServerErrorText(code));
}

int CDirectSound::WaitReady(pa_stream* stream) {
  pa_stream_state_t state = PA_STREAM_UNCONNECTED;
  const bool settled = m_Connection.WaitFor(
      [&] {
        state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
      },
      kStreamTimeoutMs);
  if (!settled) return -PA_ERR_TIMEOUT;
  return state == PA_STREAM_READY ? 0 : StreamError(stream);
}

// ---------------------------------------------------------------- playback

void CDirectSound::ReleasePlayStream() {
  CancelDrain();
  m_Ring.Stop();
  m_Ring.CancelNext();
  m_pNextRingSource.reset();
  m_pNextSource = nullptr;
  m_pNextConverted = nullptr;
  DropPlayStream();
}

bool CDirectSound::QueueNextPlay(CWaveBuffer* next) {
  if (!next || !m_Connection.Connected()) return false;
  WAVEFORMATEX f;
  next->GetFormat(&f);
  Lock lock(m_Connection);
  const WAVEFORMATEX& p = m_PlayFormat;
  if (!m_pPlay || !m_pSource || m_Ring.IsStream() || m_nSpeed != 1000 || m_Ring.HasNext()) return false;
  const bool same = SameSampleFormat(f, p);
  // Another format is converted to the stream's, which goes on as it is.
  std::unique_ptr<IRingSource> source;
  CConvertedSource* converted = nullptr;
  int64_t length = next->GetDataSize();
  if (same) {
    source = std::make_unique<CWaveBufferRingSource>(next);
  } else {
    auto made = CConvertedSource::Make(next, p);
    if (!made || made->Length() > UINT32_MAX) return false;
    converted = made.get();
    length = made->Length();
    source = std::move(made);
  }
  if (!m_Ring.QueueNext(source.get(), static_cast<uint32_t>(length))) return false;
  m_pNextRingSource = std::move(source);
  m_pNextSource = next;
  m_pNextConverted = converted;
  return true;
}

void CDirectSound::CancelNextPlay() {
  if (!m_Connection.Connected()) return;
  Lock lock(m_Connection);
  m_Ring.CancelNext();
  m_pNextRingSource.reset();
  m_pNextSource = nullptr;
  m_pNextConverted = nullptr;
}

CWaveBuffer* CDirectSound::PlaySource() {
  if (!m_Connection.Connected()) return m_pSource;
  Lock lock(m_Connection);
  return m_pSource;
}

void CDirectSound::DropPlayStream() {
  if (!m_pPlay) return;
  pa_stream_set_write_callback(m_pPlay, nullptr, nullptr);
  pa_stream_set_underflow_callback(m_pPlay, nullptr, nullptr);
  pa_stream_set_state_callback(m_pPlay, nullptr, nullptr);
  pa_stream_disconnect(m_pPlay);
  pa_stream_unref(m_pPlay);
  m_pPlay = nullptr;
}

int CDirectSound::PreparePlay(CWaveBuffer* source, bool stream, int prerollBlocks) {
  if (!m_Connection.Connected()) return -PA_ERR_BADSTATE;
  if (!m_strMissingSink.empty()) return kSinkGone;
  Lock lock(m_Connection);
  pa_sample_spec before{};
  const bool hadStream = m_pPlay && !m_bVariableRate && pa_stream_get_state(m_pPlay) == PA_STREAM_READY &&
                         SampleSpec(m_PlayFormat, &before);
  QuietPlayStream();
  m_bPositionFrozen = false;
  m_pSource = source;
  m_pConverted = nullptr;
  if (!source) {
    ReleasePlayStream();
    return E_FAIL;
  }
  source->GetFormat(&m_PlayFormat);
  pa_sample_spec spec;
  if (!SampleSpec(m_PlayFormat, &spec) || !m_Ring.Configure(m_PlayFormat, stream, prerollBlocks)) {
    ReleasePlayStream();
    return -PA_ERR_NOTSUPPORTED;
  }
  m_pRingSource = std::make_unique<CWaveBufferRingSource>(source);
  CTransport* transport = Transport();
  m_Ring.SetLive(stream && transport && transport->GetLiveMode() != 0);
  m_nSpeed = 1000;
  m_bPlayFailureSent = false;
  // The stream of the last playback goes on with the next one in the same format: the sink keeps
  // running as it was, so the new sound starts at once (a new stream on a sink that has gone idle
  // waits for what the sink has already rendered ahead).
  if (hadStream && pa_sample_spec_equal(&before, &spec)) {
    ApplyPan();
    return 0;
  }
  ReleasePlayStream();
  return MakePlayStream(false, spec.rate);
}

void CDirectSound::QuietPlayStream() {
  CancelDrain();
  m_bLeadPending = false;
  m_Ring.Stop();
  m_Ring.CancelNext();
  m_pNextRingSource.reset();
  m_pNextSource = nullptr;
  m_pNextConverted = nullptr;
  if (!m_pPlay || pa_stream_get_state(m_pPlay) != PA_STREAM_READY) return;
  if (pa_stream_is_corked(m_pPlay) != 1) Cork(true);
  if (m_bHoldsSound) Flush();
}

int CDirectSound::MakePlayStream(bool variableRate, uint32_t rate) {
  pa_sample_spec spec{};
  SampleSpec(m_PlayFormat, &spec);
  spec.rate = rate;
  pa_channel_map map;
  pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX);
  if (const int code = ContextUsable(); code < 0) return code;
  m_pPlay = pa_stream_new(m_Connection.Context(), "Vexor playback", &spec, &map);
  if (!m_pPlay) return -pa_context_errno(m_Connection.Context());
  pa_stream_set_write_callback(m_pPlay, &CDirectSound::OnWrite, this);
  pa_stream_set_underflow_callback(m_pPlay, &CDirectSound::OnUnderflow, this);
  pa_stream_set_state_callback(m_pPlay, &CDirectSound::OnPlayState, this);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kPlayLatencyMs * PA_USEC_PER_MSEC, &spec));
  // Sound starts with the first frame written (a short range or a fresh jump may never fill a
  // pre-buffer); a stream that runs dry still stops and reports an underflow.
  attr.prebuf = m_PlayFormat.nBlockAlign;
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(-1);
  // The target is the stream's own queue in the server, the sink running at about half of it on
  // top. Asking the server to fit both into the target (PA_STREAM_ADJUST_LATENCY) cuts them into
  // pieces so small that the server asks for data, and its sink wakes, about twice as often, for no
  // gain a user hears: pause corks, seeks flush, and the position shown allows for the latency.
  // At normal speed the stream's rate is fixed, so the server passes the samples on unchanged (a
  // variable-rate stream always goes through its resampler).
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                              PA_STREAM_AUTO_TIMING_UPDATE);
  if (variableRate) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_VARIABLE_RATE);
  int code = pa_stream_connect_playback(m_pPlay, m_strPlayName.empty() ? nullptr : m_strPlayName.c_str(), &attr, flags,
                                        nullptr, nullptr);
  code = code < 0 ? StreamError(m_pPlay) : WaitReady(m_pPlay);
  if (code < 0) {
    DropPlayStream();
    return code;
  }
  m_bVariableRate = variableRate;
  m_bHoldsSound = false;
  m_nLeadBeyondTarget = 0;
  m_nLateLeadFrom = -1;
  m_nStartedFrom = m_nStartedUs = -1;
  ++m_nPlayStreamsMade;
  ApplyPan();
  return 0;
}

void CDirectSound::CancelDrain() {
  m_bDraining = false;
  for (pa_operation** op : {&m_pDrain, &m_pEndTiming}) {
    if (!*op) continue;
    pa_operation_cancel(*op);
    pa_operation_unref(*op);
    *op = nullptr;
  }
  if (m_pEndTimer) {
    pa_threaded_mainloop_get_api(m_Connection.Loop())->time_free(m_pEndTimer);
    m_pEndTimer = nullptr;
  }
}

void CDirectSound::MirrorEndFlag() {
  // A stream ends for its producer when the server has played out what it was given: the ring's
  // flag is set as the last bytes go to the server (the end of the range), but the server holds
  // them for a while yet, and stopping then would cut them off. Its underflow stops the ring.
  if (m_Ring.IsStream()) m_bEndFlag = m_Ring.EndFlag() && !m_Ring.Running();
}

void CDirectSound::Feed() {
  if (!m_pPlay || m_bDraining || m_bLeadAwaited || pa_stream_get_state(m_pPlay) != PA_STREAM_READY || !m_Ring.Playing())
    return;
  const int64_t align = std::max<int>(1, m_PlayFormat.nBlockAlign);
  LeadLateSound();
  for (;;) {
    size_t writable = pa_stream_writable_size(m_pPlay);
    if (writable == static_cast<size_t>(-1)) return;
    int64_t want = static_cast<int64_t>(writable) + m_nLeadBeyondTarget;
    // A stream gives what the producer queued; when the server wants more than that it plays out
    // and reports an underflow, which stops the ring until the next pre-roll.
    if (m_Ring.IsStream()) want = std::min(want, m_Ring.QueuedBytes());
    want -= want % align;
    if (want <= 0 || !m_Ring.Playing()) break;
    void* data = nullptr;
    size_t bytes = static_cast<size_t>(want);
    if (pa_stream_begin_write(m_pPlay, &data, &bytes) < 0 || !data) return;
    bytes = std::min<size_t>(bytes, static_cast<size_t>(want));
    bytes -= bytes % static_cast<size_t>(align);
    const int64_t got = bytes ? m_Ring.Take(static_cast<uint8_t*>(data), static_cast<int64_t>(bytes)) : 0;
    if (got <= 0) {
      pa_stream_cancel_write(m_pPlay);
      break;
    }
    if (m_PlayTap) m_PlayTap(static_cast<const uint8_t*>(data), static_cast<size_t>(got));
    pa_stream_write(m_pPlay, data, static_cast<size_t>(got), nullptr, 0, PA_SEEK_RELATIVE);
    m_bHoldsSound = true;
    m_nLeadBeyondTarget = std::max<int64_t>(0, m_nLeadBeyondTarget - got);
    if (m_Ring.TakeAdvanced() && m_pNextSource) {
      // The queued file is now the one playing: its buffer becomes the source, and the transport
      // hears of it on the main thread.
      m_pRingSource = std::move(m_pNextRingSource);
      m_pSource = m_pNextSource;
      m_pConverted = m_pNextConverted;
      m_pNextSource = nullptr;
      m_pNextConverted = nullptr;
      PostToMainWindow(MM_WOM_DONE, kPlayNextHeard, 0);
    }
    if (m_Ring.TakeEnded()) {
      // Everything of the range is with the server: the end is told once it has been heard.
      m_bDraining = true;
      m_pDrain = pa_stream_drain(m_pPlay, &CDirectSound::OnDrained, this);
      break;
    }
  }
  MirrorEndFlag();
}

void CDirectSound::OnWrite(pa_stream*, size_t, void* self) { static_cast<CDirectSound*>(self)->Feed(); }

void CDirectSound::OnUnderflow(pa_stream* s, void* self) {
  auto* device = static_cast<CDirectSound*>(self);
  if (!device->m_Ring.IsStream() || device->m_Ring.QueuedBytes() > 0) return;
  // The server tells of running dry some time after it did: a program held up on a loaded machine
  // may meanwhile have written the sound that ends it (after a late lead). That sound is still to
  // be played; taken for the end, the Stop that answers the end would flush it unheard. Only
  // running dry behind all that was written stops or ends the stream.
  const int64_t dryAt = pa_stream_get_underflow_index(s);
  const pa_timing_info* info = pa_stream_get_timing_info(s);
  if (dryAt >= 0 && info && !info->write_index_corrupt && info->write_index > dryAt) return;
  if (device->m_Ring.Running()) ++device->m_nStreamStalls;
  const bool stalls = device->m_Ring.Running() && !device->m_Ring.StreamFinished() && !device->m_Ring.Live();
  device->m_Ring.Stall();
  device->MirrorEndFlag();
  if (!stalls) return;
  // The producer fell behind: the stream waits corked for its pre-roll again and starts then as it
  // did at first (see StartStreamPlay).
  if (pa_operation* op = pa_stream_cork(device->m_pPlay, 1, nullptr, nullptr)) pa_operation_unref(op);
  device->m_nStartedFrom = device->m_nStartedUs = -1;
  device->m_bLeadPending = true;
}

void CDirectSound::OnDrained(pa_stream* s, int, void* self) {
  auto* device = static_cast<CDirectSound*>(self);
  if (device->m_pDrain) {
    pa_operation_unref(device->m_pDrain);
    device->m_pDrain = nullptr;
  }
  if (!device->m_bDraining) return;
  // Drained means the stream's own queue is empty, not that the sink has played it: the sink has
  // rendered up to its latency ahead, and the Stop that answers the end corks and flushes the
  // stream, which makes the server take that tail back unheard. The end is told once the sink's
  // latency, fresh from the server, has passed; a report that does not come ends at once.
  device->m_pEndTiming = pa_stream_update_timing_info(s, &CDirectSound::OnEndTiming, device);
  if (!device->m_pEndTiming) device->TellEnd();
}

void CDirectSound::OnEndTiming(pa_stream* s, int success, void* self) {
  auto* device = static_cast<CDirectSound*>(self);
  if (device->m_pEndTiming) {
    pa_operation_unref(device->m_pEndTiming);
    device->m_pEndTiming = nullptr;
  }
  if (!device->m_bDraining) return;
  pa_usec_t latency = 0;
  int negative = 0;
  if (!success || pa_stream_get_latency(s, &latency, &negative) < 0 || negative) latency = 0;
  // A sink never holds more than this; a wrong report cannot hold the end back for longer.
  constexpr pa_usec_t kLongestSinkLatencyUs = 2 * PA_USEC_PER_SEC;
  // The server's timer and the sink's may run a few milliseconds apart.
  constexpr pa_usec_t kEndMarginUs = 20 * PA_USEC_PER_MSEC;
  latency = std::min(latency, kLongestSinkLatencyUs);
  if (latency > 0)
    device->m_pEndTimer = pa_context_rttime_new(pa_stream_get_context(s), pa_rtclock_now() + latency + kEndMarginUs,
                                                &CDirectSound::OnEndHeard, device);
  if (!device->m_pEndTimer) device->TellEnd();
}

void CDirectSound::OnEndHeard(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self) {
  auto* device = static_cast<CDirectSound*>(self);
  api->time_free(event);
  if (device->m_pEndTimer == event) device->m_pEndTimer = nullptr;
  if (device->m_bDraining) device->TellEnd();
}

void CDirectSound::TellEnd() {
  m_bEndFlag = true;
  PostToMainWindow(WM_PLAYBACK_ENDED, m_nEndSerial, 0);
}

void CDirectSound::OnPlayState(pa_stream* s, void* self) {
  auto* device = static_cast<CDirectSound*>(self);
  const pa_stream_state_t state = pa_stream_get_state(s);
  if (PA_STREAM_IS_GOOD(state) || device->m_bPlayFailureSent) return;
  // The server went away or dropped the stream: the main thread shows why and stops.
  device->m_bPlayFailureSent = true;
  PostToMainWindow(MM_WOM_DONE, kPlayStreamFailed, StreamError(s));
}

void CDirectSound::OnPlayBufferDone(platform::WPARAM output, platform::LPARAM code) {
  if (output == kPlayNextHeard) {
    if (CTransport* transport = Transport()) transport->OnNextFileHeard();
    return;
  }
  if (output != kPlayStreamFailed) return;
  // The output that has gone, else the server's own words for why it dropped the stream
  // ("Connection terminated" for a server that went away).
  std::string text = GoneOutputText(static_cast<int>(code), m_strMissingSink);
  if (text.empty()) text = ServerErrorText(static_cast<int>(code));
  platform::AfxMessageBox(text, platform::MB_ICONEXCLAMATION);
  if (CTransport* transport = Transport()) transport->StopPlayback();
}

void CDirectSound::Restart() {
  if (!m_pPlay) return;
  m_bPositionFrozen = false;
  CancelDrain();
  // What the server still holds belongs to the old position (a stream that has had nothing since
  // it was made or stopped has nothing to drop).
  if (m_bHoldsSound) Flush();
  Feed();
  Kick();
}

void CDirectSound::Kick() {
  // Sound starts with what was written, however little: the server would otherwise wait for its
  // pre-buffer, which a short range or a fresh jump may never fill.
  if (!m_pPlay || pa_stream_is_corked(m_pPlay) == 1) return;
  pa_operation* op = pa_stream_trigger(m_pPlay, nullptr, nullptr);
  if (op) pa_operation_unref(op);
}

int CDirectSound::Cork(bool cork) {
  pa_operation* op = pa_stream_cork(m_pPlay, cork ? 1 : 0, nullptr, nullptr);
  if (!op) return StreamError(m_pPlay);
  pa_operation_unref(op);
  if (cork) {
    m_nStartedFrom = m_nStartedUs = -1;
  } else {
    if (m_nStartedFrom >= 0 && m_nStartedUs < 0) m_nStartedUs = static_cast<int64_t>(pa_rtclock_now());
    Feed();
    Kick();
  }
  return 0;
}

void CDirectSound::Flush() {
  pa_operation* op = pa_stream_flush(m_pPlay, nullptr, nullptr);
  if (op) pa_operation_unref(op);
  m_bHoldsSound = false;
  m_nLeadBeyondTarget = 0;
  m_nLateLeadFrom = -1;
  m_nStartedFrom = m_nStartedUs = -1;
}

void CDirectSound::LeadWithSilence() {
  // A stream that starts makes the server render again what its sink has already rendered ahead,
  // so that the new sound is heard at once. What the sink's monitor has passed on of that cannot be
  // taken back: a program recording the sink would miss the first tens of milliseconds of the new
  // sound. The stream begins with as much silence as the server may render again, and the sound
  // follows whole. That is at least the sink's configured latency, not the latency of the moment: a
  // sink renders in blocks of its latency, so the moment before it renders the next block it holds
  // almost nothing, and the moment after a whole block. A sink whose latency this stream has just
  // lowered (a recording program took its sound in longer fragments) still holds what it rendered
  // in its longer blocks, and renders up to twice its new latency again: the lead covers what it
  // holds, up to that. (A sink that was idle holds seconds; a lead as long would only hold the
  // sound back.)
  bool updated = false;
  pa_operation* op = pa_stream_update_timing_info(
      m_pPlay, [](pa_stream*, int, void* done) { *static_cast<bool*>(done) = true; }, &updated);
  if (!op) return;
  // The loop runs while the report is awaited, and the server asks a flushed stream for sound at
  // once: answered then, the sound would go before its lead, the sink's rendering again would take
  // its first tens of milliseconds, and the lead would follow as a gap.
  m_bLeadAwaited = true;
  m_Connection.WaitFor([&] { return updated; }, kStreamTimeoutMs);
  m_bLeadAwaited = false;
  if (!updated) pa_operation_cancel(op);  // its answer must not come to `updated` once gone
  pa_operation_unref(op);
  const pa_timing_info* info = pa_stream_get_timing_info(m_pPlay);
  const pa_sample_spec* spec = pa_stream_get_sample_spec(m_pPlay);
  if (!updated || !info || !spec) return;
  // Where the stream will be heard from once it starts: what it holds is all ahead of that.
  if (!info->read_index_corrupt) m_nStartedFrom = info->read_index;
  const size_t bytes = WriteLead(*info, *spec);
  if (bytes == 0) return;
  m_bHoldsSound = true;
  // The sound that follows fills the stream's whole target beyond its lead, as after a late lead.
  // Within the target, the sound after a lead as long as a block of the sink would leave the stream
  // within a block of running dry once the server has played a few tens of milliseconds of it: a
  // first request answered later than that (a loaded machine, or a server slow to start the
  // stream) would be led by silence, and the preview would have a gap just after its start.
  m_nLeadBeyondTarget = static_cast<int64_t>(bytes);
}

size_t CDirectSound::WriteLead(const pa_timing_info& info, const pa_sample_spec& spec) {
  // At least the latency the stream asked of the sink, at most twice that, in whole frames.
  const pa_usec_t ahead = info.configured_sink_usec > 0
                              ? std::clamp(info.sink_usec, info.configured_sink_usec, 2 * info.configured_sink_usec)
                              : info.sink_usec;
  size_t bytes = pa_usec_to_bytes(ahead, &spec);
  bytes -= bytes % std::max<size_t>(1, pa_frame_size(&spec));
  if (bytes == 0) return 0;
  const std::vector<uint8_t> silence(bytes, SilenceByte(m_PlayFormat));
  return pa_stream_write(m_pPlay, silence.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0 ? bytes : 0;
}

void CDirectSound::LeadLateSound() {
  // A program too slow to answer the server's requests (a loaded machine) leaves the stream to run
  // dry. The server renders silence meanwhile, and when the late sound comes it renders again over
  // what the sink holds ahead of that silence, as at a start: what the sink's monitor has passed on
  // cannot be taken back, and a program recording the sink would miss the late sound's first tens
  // of milliseconds. The stream has run dry where the sink has taken (rendered) all that was
  // written. The server's report tells what the sink had heard and what it had taken then; the
  // time since tells what it has heard now, which runs on while the program is held up. What it
  // has taken now lies anywhere from what it has heard to a block beyond (the latency the stream
  // asked of the sink: the most it renders ahead once the stream plays), and it takes its next
  // block at a moment no report tells, maybe before this write reaches the server: once what was
  // heard is within a block of the end of what was written, only a lead makes sure of the sound.
  // A needless lead costs a gap; a missing one costs sound. So the sound is led by silence, as a
  // starting stream's is (from the last timing report: the loop cannot wait for a fresh one
  // here), and comes after a gap, but whole. (Live input plays on as it comes: a lead would stay in
  // it as latency.)
  if (!m_bHoldsSound || m_nLeadBeyondTarget > 0 || m_Ring.Live() || (m_Ring.IsStream() && m_Ring.QueuedBytes() <= 0) ||
      pa_stream_is_corked(m_pPlay) == 1)
    return;
  const pa_timing_info* info = pa_stream_get_timing_info(m_pPlay);
  const pa_sample_spec* spec = pa_stream_get_sample_spec(m_pPlay);
  if (!info || !spec || info->write_index_corrupt || info->read_index_corrupt) return;
  const pa_usec_t block = info->configured_sink_usec > 0 ? info->configured_sink_usec : info->sink_usec;
  // The sound heard: what the sink had taken at the server's last report less what it held, and
  // (while it played) what has been heard since, as if the stream had not run dry.
  const auto bytesOf = [&](int64_t usec) {
    return static_cast<int64_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(std::max<int64_t>(0, usec)), spec));
  };
  int64_t heard = info->read_index - bytesOf(static_cast<int64_t>(info->sink_usec));
  if (info->playing) heard += bytesOf(static_cast<int64_t>(pa_timeval_age(&info->timestamp)));
  // A stream that has started plays from its first byte on at once (the server renders again what
  // its sink had rendered ahead), until it runs dry. A report from before the start says it is not
  // playing, and one from its first moments may tell the latency of what the sink had rendered
  // ahead before it (seconds on a sink a recording program lets render far ahead), which the start
  // took back: either makes a program held up since the start think the sink far from running dry,
  // and the sound it writes late would not be led. Until the stream runs dry, what has been heard
  // is at least what it has played since it was last known to play: since the report, when the
  // report says it plays, else since the start was asked. (Not since the start was asked when the
  // report says it plays: a loaded server starts the stream tens of milliseconds after that, and a
  // program answering its first request in time would take the sink for a block from running dry
  // and put a needless gap after the sound the stream was started with.)
  const int64_t now = static_cast<int64_t>(pa_rtclock_now());
  if (m_nStartedUs >= 0) {
    const int64_t playedFor =
        info->playing ? static_cast<int64_t>(pa_timeval_age(&info->timestamp)) : now - m_nStartedUs;
    heard = std::max(heard, m_nStartedFrom + bytesOf(playedFor));
  }
  // After a late lead the sink goes on from where it ran dry, from the time of the lead, until the
  // server's next report tells where it is.
  if (m_nLateLeadFrom >= 0) heard = std::min(heard, m_nLateLeadFrom + bytesOf(now - m_nLateLeadUs));
  // A sink that holds nothing ahead while the stream plays has fallen behind its clock: the machine
  // held the server up, and its report cannot say by how much (it tells no latency below zero).
  // Once it runs again it catches up at once, takes all the stream holds and renders silence for
  // the rest, and the sound written meanwhile ends that underrun as a late write does: it is led by
  // silence, once for each such report (a report older than the last lead is spent).
  const bool sinkBehind = info->playing && info->sink_usec == 0 &&
                          (m_nLateLeadFrom < 0 ||
                           static_cast<int64_t>(pa_timeval_age(&info->timestamp)) < now - m_nLateLeadUs);
  if (!sinkBehind && info->write_index - heard >= static_cast<int64_t>(pa_usec_to_bytes(block, spec))) return;
  const int64_t from = info->write_index;
  const size_t bytes = WriteLead(*info, *spec);
  if (bytes == 0) return;
  ++m_nLateLeads;
  // The sink goes on from where it ran dry: the time since the start no longer tells where it is.
  m_nStartedFrom = m_nStartedUs = -1;
  m_nLateLeadFrom = from;
  m_nLateLeadUs = now;
  // The sound that follows fills all the server asked for, beyond its lead.
  m_nLeadBeyondTarget = static_cast<int64_t>(bytes);
}

void CDirectSound::StartFromSilence() {
  m_bPositionFrozen = false;
  CancelDrain();
  if (m_bHoldsSound) Flush();
  LeadWithSilence();
  Feed();
  Kick();
}

int CDirectSound::StartPlay(uint32_t start, uint32_t end) {
  if (!m_pSource || !m_pPlay || m_Ring.IsStream()) return E_FAIL;
  Lock lock(m_Connection);
  m_Ring.StartPull(m_pRingSource.get(), start, end, m_pSource->GetDataSize());
  m_nEndSerial = m_nPlaySerial;
  m_bEndFlag = false;
  m_bLeadPending = false;
  StartFromSilence();
  return Cork(false);
}

int CDirectSound::StartStreamPlay(uint32_t start, uint32_t end) {
  if (!m_pSource || !m_pPlay || !m_Ring.IsStream()) return E_FAIL;
  Lock lock(m_Connection);
  m_Ring.StartStream(start, end);
  m_bEndFlag = false;
  if (m_Ring.Live()) {
    // Live input plays on at once (a lead of silence would stay in it as latency).
    StartFromSilence();
    return Cork(false);
  }
  // The producer's first blocks may come much later (a filter may read far ahead before its first
  // output). A stream left running without sound meanwhile would make the server take back, when
  // the sound comes, what its sink has rendered ahead, and a program recording the sink would miss
  // the sound's first tens of milliseconds. It waits corked until its pre-roll is queued.
  m_bPositionFrozen = false;
  CancelDrain();
  if (pa_stream_is_corked(m_pPlay) != 1) Cork(true);
  if (m_bHoldsSound) Flush();
  m_bLeadPending = true;
  return 0;
}

void CDirectSound::LeadStartingStream() {
  if (!m_bLeadPending || !m_Ring.Playing()) return;
  m_bLeadPending = false;
  // Started as pull playback starts: silence, then the pre-roll, then the stream uncorked.
  LeadWithSilence();
  Cork(false);
}

int CDirectSound::QueuePlayBlock(CWaveBuffer* block, bool) {
  if (!block || !m_pPlay || !m_Ring.IsStream()) return E_FAIL;
  const int bps = BytesPerSample(m_PlayFormat);
  const int64_t capacity = m_Ring.RingBytes() / bps;
  const int64_t samples = std::clamp<int64_t>(block->m_pEndPtr - block->m_pDataStart, 0, capacity);
  int64_t bytes = samples * bps;
  bytes -= bytes % std::max<int>(1, m_PlayFormat.nBlockAlign);
  m_Pack.resize(static_cast<size_t>(bytes));
  block->PackSamples(0, m_Pack.data(), bytes, m_PlayFormat.wBitsPerSample, block->m_pDataStart,
                     m_PlayFormat.wFormatTag);
  Lock lock(m_Connection);
  const bool queued = m_Ring.Queue(m_Pack.data(), bytes);
  // A refused block starts what the ring holds; a queued one may complete the pre-roll. Either
  // way the stream has not ended (a ring still waiting for its pre-roll does not feed).
  MirrorEndFlag();
  LeadStartingStream();
  Feed();
  if (m_Ring.Playing()) Kick();
  if (!queued) return E_FAIL;
  block->m_pEndPtr = block->m_pDataStart;
  return 0;
}

void CDirectSound::EndStreamPlay() {
  if (!m_pPlay || !m_Ring.IsStream()) return;
  Lock lock(m_Connection);
  m_Ring.EndStream();
  // A tail short of the pre-roll starts here; the end flag follows the server's underflow once it
  // has played out what it was given.
  LeadStartingStream();
  Feed();
  if (m_Ring.Playing()) Kick();
  MirrorEndFlag();
}

int CDirectSound::Stop() {
  if (CTransport* transport = Transport()) transport->UpdateMeters(nullptr, nullptr, 0);
  if (!m_pPlay) return 0;
  Lock lock(m_Connection);
  m_bPositionFrozen = false;
  CancelDrain();
  m_bLeadPending = false;
  m_Ring.Stop();
  m_Ring.CancelNext();
  m_pNextRingSource.reset();
  m_pNextSource = nullptr;
  m_pNextConverted = nullptr;
  Cork(true);
  Flush();
  return 0;
}

void CDirectSound::Pause() {
  if (CTransport* transport = Transport()) transport->UpdateMeters(nullptr, nullptr, 0);
  if (!m_pPlay) return;
  Lock lock(m_Connection);
  m_nFrozenPosition = HeardPosition();
  m_bPositionFrozen = true;
  m_Ring.Pause();
  Cork(true);
}

void CDirectSound::Resume() {
  if (!m_pPlay) return;
  Lock lock(m_Connection);
  m_bPositionFrozen = false;
  m_Ring.Resume();
  // A stream still waiting for its pre-roll starts when that is queued.
  if (m_bLeadPending) {
    LeadStartingStream();
    return;
  }
  Cork(false);
}

void CDirectSound::SkipBack() {
  if (!m_pPlay) return;
  Lock lock(m_Connection);
  // The ring jumps from the position heard, not from what it has sent ahead.
  m_Ring.SkipBack();
  Restart();
}

void CDirectSound::SkipForward() {
  if (!m_pPlay) return;
  Lock lock(m_Connection);
  m_Ring.SkipForward();
  Restart();
}

void CDirectSound::SeekPermille(int permille) {
  if (!m_pPlay) return;
  Lock lock(m_Connection);
  m_Ring.SeekPermille(permille);
  Restart();
}

void CDirectSound::SetReverse(bool reverse) {
  if (!m_pPlay) return;
  Lock lock(m_Connection);
  if (reverse == m_Ring.Reverse()) return;
  m_Ring.SetReverse(reverse);
  Restart();
}

uint32_t CDirectSound::GetPlayPosition() {
  if (!m_pPlay) return 0;
  Lock lock(m_Connection);
  const int64_t heard = m_bPositionFrozen ? m_nFrozenPosition : HeardPosition();
  return static_cast<uint32_t>(m_pConverted ? m_pConverted->SourceBytes(heard) : heard);
}

int64_t CDirectSound::HeardPosition() {
  int64_t position = m_Ring.Position();
  // The ring's position is what the server was given; what is heard lags by the server's latency.
  pa_usec_t latency = 0;
  int negative = 0;
  if (pa_stream_get_latency(m_pPlay, &latency, &negative) == 0 && !negative) {
    const double frames = static_cast<double>(latency) * SpeedToRate(m_nSpeed, m_PlayFormat.nSamplesPerSec) / 1e6;
    const int64_t bytes = static_cast<int64_t>(frames) * std::max<int>(1, m_PlayFormat.nBlockAlign);
    if (m_Ring.Reverse() && !m_Ring.IsStream()) {
      position = std::min(position + bytes, m_Ring.RangeEnd());
    } else {
      position = std::max(position - bytes, m_Ring.RangeStart());
    }
  }
  return position;
}

void CDirectSound::ApplyPan() {
  if (!m_pPlay) return;
  pa_cvolume volume;
  pa_cvolume_set(&volume, m_PlayFormat.nChannels, PA_VOLUME_NORM);
  if (m_PlayFormat.nChannels >= 2) {
    const PanGains gains = PanToGains(m_nPan);
    volume.values[0] = pa_sw_volume_from_linear(gains.left);
    volume.values[1] = pa_sw_volume_from_linear(gains.right);
  }
  pa_operation* op =
      pa_context_set_sink_input_volume(m_Connection.Context(), pa_stream_get_index(m_pPlay), &volume, nullptr, nullptr);
  if (op) pa_operation_unref(op);
}

void CDirectSound::SetPan(int pan) {
  m_nPan = std::clamp(pan, -10000, 10000);
  if (!m_pPlay) return;
  Lock lock(m_Connection);
  ApplyPan();
}

void CDirectSound::SetSpeed(int permille) {
  m_nSpeed = permille == 0 ? 1000 : std::abs(permille);
  if (!m_pPlay) return;
  Lock lock(m_Connection);
  const uint32_t rate = std::min<uint32_t>(SpeedToRate(m_nSpeed, m_PlayFormat.nSamplesPerSec), PA_RATE_MAX);
  if (m_bVariableRate) {
    pa_operation* op = pa_stream_update_sample_rate(m_pPlay, rate, nullptr, nullptr);
    if (op) pa_operation_unref(op);
    return;
  }
  if (m_nSpeed == 1000) return;
  // The first change of speed moves playback onto a stream whose rate can change; it goes on from
  // the position heard.
  const int64_t heard = HeardPosition();
  const bool corked = pa_stream_is_corked(m_pPlay) == 1;
  CancelDrain();
  DropPlayStream();
  const int code = MakePlayStream(true, rate);
  if (code < 0) {
    m_Ring.Stop();
    if (!m_bPlayFailureSent) PostToMainWindow(MM_WOM_DONE, kPlayStreamFailed, code);
    m_bPlayFailureSent = true;
    return;
  }
  m_Ring.SeekTo(heard);
  if (!corked) Cork(false);
}

uint32_t CDirectSound::StreamRate() {
  if (!m_pPlay) return 0;
  Lock lock(m_Connection);
  const pa_sample_spec* spec = pa_stream_get_sample_spec(m_pPlay);
  return spec ? spec->rate : 0;
}

// ---------------------------------------------------------------- capture

void CDirectSound::ReleaseRecordStream() {
  m_nHeldBytes = 0;
  m_nSteadyFirstSampleUs = 0;
  if (!m_pRecord) return;
  pa_stream_set_read_callback(m_pRecord, nullptr, nullptr);
  pa_stream_set_state_callback(m_pRecord, nullptr, nullptr);
  pa_stream_disconnect(m_pRecord);
  pa_stream_unref(m_pRecord);
  m_pRecord = nullptr;
}

int CDirectSound::TestRecordFormat(const WAVEFORMATEX& format) {
  pa_sample_spec spec;
  if (!SampleSpec(format, &spec)) return -PA_ERR_NOTSUPPORTED;
  if (!m_Connection.Connected()) {
    const int code = OpenRecordDevice();
    if (code < 0) return code;
  }
  return 0;
}

int CDirectSound::ResolveRecordSource(std::string* name) {
  name->clear();
  if (m_RecordGuid == settings::Guid{}) return 0;
  SoundDeviceEntry source;
  switch (FindPulseSource(m_RecordGuid, &source)) {
    case PulseSourceState::Listed: *name = source.name; return 0;
    case PulseSourceState::Unknown:
      // No list from the server: the source is asked for by its remembered name, and the server
      // refuses it when it has gone.
      if (const auto remembered = RememberedPulseSource(m_RecordGuid)) {
        *name = remembered->name;
        return 0;
      }
      return kSourceGone;
    case PulseSourceState::Gone: break;
  }
  m_strMissingSource = PulseSourceText(m_RecordGuid);
  return kSourceGone;
}

namespace {

// The capture fragment: an eighth of a second (1024 bytes at low rates); in live mode what the
// target's sample area holds.
uint32_t CaptureChunkFor(const WAVEFORMATEX& format, bool live, uint32_t liveChunk) {
  const uint32_t align = std::max<uint32_t>(1, format.nBlockAlign);
  uint32_t chunk = 0;
  if (live) {
    chunk = liveChunk - liveChunk % 4;
  } else {
    chunk = format.nAvgBytesPerSec >= 8192 ? format.nAvgBytesPerSec / 8 : 1024;
  }
  chunk -= chunk % align;
  return std::max(chunk, align);
}

}  // namespace

void CDirectSound::SetCaptureFormat(const WAVEFORMATEX& format, bool live, uint32_t liveChunk) {
  m_RecordFormat = format;
  const uint32_t align = std::max<uint32_t>(1, format.nBlockAlign);
  m_nCaptureChunk = CaptureChunkFor(format, live, liveChunk);
  size_t held = static_cast<size_t>(format.nAvgBytesPerSec) * kHeldInputSeconds;
  held = std::max<size_t>(held - held % align, align);
  m_Held.assign(held, SilenceByte(format));
  m_nHeldBytes = 0;
}

bool CDirectSound::HeldStreamFits(const std::string& name) const {
  return m_pRecord && !m_bRecording && pa_stream_get_state(m_pRecord) == PA_STREAM_READY && name == m_strRecordName;
}

int CDirectSound::MakeRecordStream(const std::string& name, bool corked) {
  pa_sample_spec spec;
  if (!SampleSpec(m_RecordFormat, &spec)) return -PA_ERR_NOTSUPPORTED;
  m_strRecordName = name;
  pa_channel_map map;
  pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX);
  if (const int code = ContextUsable(); code < 0) return code;
  m_pRecord = pa_stream_new(m_Connection.Context(), "Vexor capture", &spec, &map);
  if (!m_pRecord) return -pa_context_errno(m_Connection.Context());
  // Counted from the stream's first byte on: a stream that starts at once may deliver its first
  // fragment, which the reader takes and holds, while the wait for it to be ready has the loop
  // unlocked. Counted from after that wait, every later byte would stand a fragment too early
  // against the server's timing, and a take would begin that much after the press.
  m_nReceivedBytes = 0;
  m_nHeldBytes = 0;
  m_bKeeping = false;
  pa_stream_set_read_callback(m_pRecord, &CDirectSound::OnRead, this);
  pa_stream_set_state_callback(m_pRecord, &CDirectSound::OnRecordState, this);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = m_nCaptureChunk;
  unsigned flags = PA_STREAM_ADJUST_LATENCY;
  if (corked) flags |= PA_STREAM_START_CORKED;
  // A chosen source is the only one recorded: the server may not move the stream to another when it
  // goes (the default input follows the server's default).
  if (!name.empty()) flags |= PA_STREAM_DONT_MOVE;
  int code = pa_stream_connect_record(m_pRecord, name.empty() ? nullptr : name.c_str(), &attr,
                                      static_cast<pa_stream_flags_t>(flags));
  code = code < 0 ? StreamError(m_pRecord) : WaitReady(m_pRecord);
  if (code < 0) {
    if (code == kSourceGone && !name.empty()) m_strMissingSource = PulseSourceText(PulseNameGuid(name));
    ReleaseRecordStream();
    return code;
  }
  const char* device = pa_stream_get_device_name(m_pRecord);
  m_strStreamSource = device ? device : "";
  m_nStreamStartUs = static_cast<int64_t>(pa_rtclock_now());
  return 0;
}

int CDirectSound::PrepareRecord(CWaveBuffer* target) {
  if (!m_Connection.Connected()) return -PA_ERR_BADSTATE;
  if (m_Writer.joinable()) StopRecord();
  m_strMissingSource.clear();
  // Looked up before the loop is locked: the list comes over a connection of its own.
  std::string name;
  const int resolved = ResolveRecordSource(&name);
  Lock lock(m_Connection);
  m_pTarget = target;
  if (!target || resolved < 0) {
    ReleaseRecordStream();
    return target ? resolved : E_FAIL;
  }
  WAVEFORMATEX format{};
  target->GetFormat(&format);
  pa_sample_spec spec;
  if (!SampleSpec(format, &spec)) return -PA_ERR_NOTSUPPORTED;
  CTransport* transport = Transport();
  const bool live = transport && transport->GetLiveMode();
  // Live input goes through the target's sample area block by block: no more than it holds.
  const uint32_t liveChunk =
      live ? static_cast<uint32_t>(target->m_nBlockSize) * static_cast<uint32_t>(BytesPerSample(format)) : 0;
  // The held input goes on into the recording when it is what the recording needs.
  const bool reuse =
      HeldStreamFits(name) && m_nCaptureChunk == CaptureChunkFor(format, live, liveChunk) && m_RecordFormat == format;
  if (!reuse) SetCaptureFormat(format, live, liveChunk);
  m_CaptureFifo.Reset(std::max<size_t>(static_cast<size_t>(m_nCaptureChunk) * kCaptureChunks,
                                       static_cast<size_t>(m_RecordFormat.nAvgBytesPerSec) * kCaptureRingSeconds));
  m_CaptureScratch.assign(m_nCaptureChunk, 0);
  m_dwRecorded = 0;
  m_nRecordedShown = 0;
  m_bCaptureFailed = false;
  m_bRecordFailureSent = false;
  ForgetLostCapture();
  if (reuse) return 0;
  ReleaseRecordStream();
  return MakeRecordStream(name, true);
}

void CDirectSound::HoldCaptureInput(const WAVEFORMATEX& format) {
  m_bHoldInput = true;
  // A recording that runs is held when it stops.
  if (m_Writer.joinable() || m_bRecording) return;
  if (!m_Connection.Connected() && m_Connection.Connect("Vexor", kConnectTimeoutMs, nullptr) != 0) return;
  std::string name;
  const int resolved = ResolveRecordSource(&name);
  m_strMissingSource.clear();
  Lock lock(m_Connection);
  if (resolved < 0) {
    ReleaseRecordStream();
    return;
  }
  if (HeldStreamFits(name) && m_nCaptureChunk == CaptureChunkFor(format, false, 0) && m_RecordFormat == format) return;
  ReleaseRecordStream();
  pa_sample_spec spec;
  if (!SampleSpec(format, &spec)) return;
  SetCaptureFormat(format, false, 0);
  // Nothing to say when it cannot run: Rec sets it up again and says why.
  if (MakeRecordStream(name, false) == 0) AwaitHeldInputNow();
  m_strMissingSource.clear();
}

void CDirectSound::AwaitHeldInputNow() {
  // A source gives its first sound a fragment after the stream starts, and a sink's monitor only
  // what the sink renders after that, which is heard later still (the sink renders ahead of its
  // clock). A Rec pressed before then would find nothing of the moment of the press. The dialog is
  // ready once the input has the sound of the present: then every press finds its sound held.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHeldInputWaitMs);
  const auto leftMs = [&] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
  };
  const auto running = [this] { return m_pRecord && pa_stream_get_state(m_pRecord) == PA_STREAM_READY; };
  // The time of stream byte 0 by a fresh report, once more has come than `than`; false when the
  // stream has gone or time is up.
  const auto estimate = [&](uint64_t than, int64_t* usec) {
    if (!m_Connection.WaitFor([&] { return !running() || m_nReceivedBytes > than; }, leftMs()) || !running())
      return false;
    bool updated = false;
    pa_operation* op = pa_stream_update_timing_info(
        m_pRecord, [](pa_stream*, int, void* done) { *static_cast<bool*>(done) = true; }, &updated);
    if (!op) return false;
    const bool answered = m_Connection.WaitFor([&] { return updated || !running(); }, leftMs());
    if (!updated) pa_operation_cancel(op);  // its answer must not come to `updated` once gone
    pa_operation_unref(op);
    return answered && running() && FirstSampleTime(usec);
  };
  // While the sink settles to the latency the new stream asks for it renders part of its sound
  // again: the time of the stream's start moves by tens of milliseconds, once or twice. It is
  // taken as settled when two deliveries agree on it.
  constexpr int64_t kSettledUs = 2000;
  int64_t firstSampleUs = 0;
  if (!estimate(0, &firstSampleUs)) return;
  for (;;) {
    int64_t next = 0;
    if (!estimate(m_nReceivedBytes, &next)) return;
    const bool settled = std::abs(next - firstSampleUs) <= kSettledUs;
    firstSampleUs = next;
    if (settled) break;
  }
  m_nSteadyFirstSampleUs = firstSampleUs;
  const int64_t aheadMs = (firstSampleUs - static_cast<int64_t>(pa_rtclock_now())) / 1000 + 1;
  if (aheadMs > 0) m_Connection.WaitFor([] { return false; }, static_cast<int>(std::min<int64_t>(aheadMs, leftMs())));
}

void CDirectSound::ReleaseCaptureInput() {
  m_bHoldInput = false;
  if (!m_Connection.Connected()) return;
  Lock lock(m_Connection);
  if (!m_bRecording && !m_Writer.joinable()) ReleaseRecordStream();
}

void CDirectSound::OnRead(pa_stream*, size_t, void* self) { static_cast<CDirectSound*>(self)->ReadCapture(); }

void CDirectSound::ReadCapture() {
  if (!m_pRecord) return;
  for (;;) {
    const size_t readable = pa_stream_readable_size(m_pRecord);
    if (readable == 0 || readable == static_cast<size_t>(-1)) break;
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(m_pRecord, &data, &bytes) < 0 || bytes == 0) break;
    // A hole (the server lost data) keeps its length as silence, so what follows stays in time.
    if (m_bKeeping) {
      KeepCaptured(static_cast<const uint8_t*>(data), bytes);
    } else {
      HoldCaptured(static_cast<const uint8_t*>(data), bytes);
    }
    m_nReceivedBytes += bytes;
    pa_stream_drop(m_pRecord);
  }
  if (m_bAwaitCaptureStart && m_nReceivedBytes > 0) AskCaptureTiming();
  m_Wake.notify_one();
}

void CDirectSound::KeepCaptured(const uint8_t* data, size_t bytes) {
  uint64_t position = m_nReceivedBytes;
  // What came before the press is not part of the recording.
  const size_t early = static_cast<size_t>(std::min<uint64_t>(bytes, m_nSkipBytes));
  m_nSkipBytes -= early;
  position += early;
  if (data) data += early;
  bytes -= early;
  RouteCaptured(position, data, bytes, false);
}

void CDirectSound::RouteCaptured(uint64_t position, const uint8_t* data, size_t bytes, bool fromHeld) {
  const uint8_t silence = SilenceByte(m_RecordFormat);
  const uint64_t end = position + bytes;
  const auto keep = [&](uint64_t from, uint64_t to) {
    to = std::min(to, m_nStopByte);
    if (from >= to) return;
    const size_t n = static_cast<size_t>(to - from);
    const size_t taken = m_CaptureFifo.Write(data ? data + (from - position) : nullptr, n, silence);
    // The writer has fallen the ring's length behind: what finds no room is lost.
    if (taken < n) CountLostCapture((n - taken) / std::max<uint32_t>(1, m_RecordFormat.nBlockAlign));
    m_nRingEndByte.store(from + taken, std::memory_order_release);
  };
  keep(position, std::min(end, m_nKeepEnd));
  if (end <= m_nKeepEnd) return;
  if (m_nResumeByte != UINT64_MAX) {
    // Rec again before the stream reached the pause: the time between the presses is let go.
    keep(std::max(position, m_nResumeByte), end);
    if (end > m_nResumeByte) m_nKeepEnd = m_nResumeByte = UINT64_MAX;
    return;
  }
  if (!m_bRecordPaused || m_nStopByte != UINT64_MAX) return;
  // From the press of Pause on the input is held, so that Rec can go on from its own press.
  const uint64_t from = std::max(position, m_nKeepEnd);
  if (m_bKeeping) {
    m_bKeeping = false;
    m_nHeldBytes = 0;
    // All the take holds before the pause reaches its file now, not with the next part.
    m_bDrainAll = true;
    m_Wake.notify_one();
  }
  if (fromHeld)
    m_nHeldBytes = std::min<uint64_t>(m_nHeldBytes + (end - from), m_Held.size());
  else
    HoldCapturedAt(from, data ? data + (from - position) : nullptr, static_cast<size_t>(end - from));
}

void CDirectSound::HoldCaptured(const uint8_t* data, size_t bytes) { HoldCapturedAt(m_nReceivedBytes, data, bytes); }

void CDirectSound::HoldCapturedAt(uint64_t position, const uint8_t* data, size_t bytes) {
  const size_t size = m_Held.size();
  if (size == 0) return;
  // Only the last `size` bytes can be kept.
  size_t skip = bytes > size ? bytes - size : 0;
  position += skip;
  bytes -= skip;
  if (data) data += skip;
  while (bytes > 0) {
    const size_t at = static_cast<size_t>(position % size);
    const size_t n = std::min(bytes, size - at);
    if (data) {
      std::memcpy(m_Held.data() + at, data, n);
      data += n;
    } else {
      std::memset(m_Held.data() + at, SilenceByte(m_RecordFormat), n);
    }
    position += n;
    bytes -= n;
    m_nHeldBytes = std::min<uint64_t>(m_nHeldBytes + n, size);
  }
}

void CDirectSound::AskCaptureTiming() {
  if (m_bCaptureTimingAsked) return;
  m_bCaptureTimingAsked = true;
  if (pa_operation* op = pa_stream_update_timing_info(m_pRecord, &CDirectSound::OnCaptureTiming, this)) {
    pa_operation_unref(op);
    return;
  }
  PlaceCaptureStart(m_nStreamStartUs);
}

void CDirectSound::OnCaptureTiming(pa_stream* s, int success, void* self) {
  auto* device = static_cast<CDirectSound*>(self);
  if (s != device->m_pRecord || !device->m_bAwaitCaptureStart) return;
  int64_t report = 0;
  if (!success || !device->FirstSampleTime(&report)) {
    device->PlaceCaptureStart(device->LikeliestFirstSampleUs());
    device->ReadCapture();
    return;
  }
  // On a loaded machine a single report can put the stream's start tens of milliseconds (once more
  // than a hundred) away from where the reports before it did, and a take placed by it keeps sound
  // from before the press or loses some after it. A report that agrees with the stream's steady
  // time is taken. Any other is checked by asking again, and taken once as many reports as settle
  // it agree with it, in any order: a passing slip is outvoted, a real move of the stream's time
  // (the sink's clock drifting over a long wait, or moving again after the dialog thought it
  // settled) is confirmed, and so is the time of a stream whose steady time was never known (the
  // reports swung too much while the dialog waited for its input).
  const auto agree = [](int64_t a, int64_t b) { return std::abs(a - b) <= kReportsAgreeUs; };
  std::vector<int64_t>& reports = device->m_PressReports;
  reports.push_back(report);
  const int64_t steady = device->m_nSteadyFirstSampleUs;
  const bool settled =
      (steady != 0 && agree(report, steady)) ||
      static_cast<size_t>(std::count_if(reports.begin(), reports.end(), [&](int64_t r) { return agree(r, report); })) >=
          kReportConfirmations;
  if (!settled && reports.size() < kMaxPressReports) {
    if (pa_operation* op = pa_stream_update_timing_info(s, &CDirectSound::OnCaptureTiming, device)) {
      pa_operation_unref(op);
      return;
    }
  }
  const int64_t firstSampleUs = settled ? report : device->LikeliestFirstSampleUs();
  device->m_nSteadyFirstSampleUs = firstSampleUs;
  device->PlaceCaptureStart(firstSampleUs);
  device->ReadCapture();
}

int64_t CDirectSound::LikeliestFirstSampleUs() const {
  const size_t n = m_PressReports.size();
  // Too few reports to outvote a slip: the steady time, when there is one.
  if (n == 0 || (n < kReportConfirmations && m_nSteadyFirstSampleUs != 0))
    return m_nSteadyFirstSampleUs != 0 ? m_nSteadyFirstSampleUs : m_nStreamStartUs;
  // The middle one: slips are the fewer, and reports that swing to and fro lie either side of it.
  std::vector<int64_t> sorted = m_PressReports;
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  return *middle;
}

int64_t CDirectSound::KeepFromUs() const {
  const int64_t now = static_cast<int64_t>(pa_rtclock_now());
  const CTransport* transport = Transport();
  return transport ? transport->KeepFromUs(now) : now;
}

int64_t CDirectSound::StreamByteAt(int64_t usec) const {
  const double frames = std::floor(static_cast<double>(usec - m_nFirstSampleUs) * m_RecordFormat.nSamplesPerSec / 1e6);
  return static_cast<int64_t>(frames) * std::max<int64_t>(1, m_RecordFormat.nBlockAlign);
}

void CDirectSound::PlaceCaptureStart(int64_t firstSampleUs) {
  m_nFirstSampleUs = firstSampleUs;
  m_bAwaitCaptureStart = false;
  const int64_t align = std::max<int64_t>(1, m_RecordFormat.nBlockAlign);
  const int64_t received = static_cast<int64_t>(m_nReceivedBytes);
  const int64_t heldFrom = received - static_cast<int64_t>(m_nHeldBytes);
  int64_t start = StreamByteAt(m_nRecordStartUs);
  // Presses of Pause and Rec that came before the stream's time was known.
  const auto byteOf = [&](int64_t usec) {
    return static_cast<uint64_t>(std::max<int64_t>({0, start, StreamByteAt(usec)}));
  };
  if (m_nPauseUs >= 0) m_nKeepEnd = byteOf(m_nPauseUs);
  if (m_nResumeUs >= 0) m_nResumeByte = std::max(m_nKeepEnd, byteOf(m_nResumeUs));
  m_nPauseUs = m_nResumeUs = -1;
  const uint64_t held = m_nHeldBytes;
  m_nHeldBytes = 0;
  m_bKeeping = true;
  // The time from the press to the first sample the input has is kept as silence, so the
  // recording spans the presses and what follows stays at its time.
  if (start < heldFrom) {
    const size_t lead = static_cast<size_t>(heldFrom - start);
    if (start < 0) {
      // Before the stream's first byte: kept unless the take was paused from its start.
      const size_t before = static_cast<size_t>(-start);
      if (m_nKeepEnd > 0) {
        const size_t taken = m_CaptureFifo.Write(nullptr, before, SilenceByte(m_RecordFormat));
        if (taken < before) CountLostCapture(static_cast<uint64_t>(before - taken) / static_cast<uint64_t>(align));
      }
      start = 0;
    }
    RouteCaptured(static_cast<uint64_t>(start), nullptr, static_cast<size_t>(heldFrom - start), true);
    // A pause within the lead holds nothing of it: the input has no sound from then.
    if (!m_bKeeping) m_nHeldBytes = 0;
    m_nLeadInFrames = static_cast<uint64_t>(lead) / static_cast<uint64_t>(align);
    start = heldFrom;
  }
  // What the input already has from the press on goes first.
  const size_t size = m_Held.size();
  for (int64_t position = start; position < received && size > 0 && held > 0;) {
    const size_t at = static_cast<size_t>(static_cast<uint64_t>(position) % size);
    const size_t n = static_cast<size_t>(std::min<int64_t>(received - position, static_cast<int64_t>(size - at)));
    RouteCaptured(static_cast<uint64_t>(position), m_Held.data() + at, n, true);
    position += static_cast<int64_t>(n);
  }
  m_nSkipBytes = start > received ? static_cast<uint64_t>(start - received) : 0;
}

bool CDirectSound::FirstSampleTime(int64_t* usec) {
  const pa_timing_info* info = pa_stream_get_timing_info(m_pRecord);
  const pa_sample_spec* spec = pa_stream_get_sample_spec(m_pRecord);
  if (!info || !spec) return false;
  const int64_t now = static_cast<int64_t>(pa_rtclock_now());
  const int64_t age = static_cast<int64_t>(pa_timeval_age(&info->timestamp));
  // The report's time is the server's, when it wrote the report: the sample at its write index
  // left the source `source_usec` before that; on a monitor the sink has rendered `sink_usec` ahead
  // of the clock. How long the report took to be read here (`transport_usec`, large on a loaded
  // machine) says nothing about where the samples were and must not move them.
  const int64_t written = info->write_index > 0
                              ? static_cast<int64_t>(pa_bytes_to_usec(static_cast<uint64_t>(info->write_index), spec))
                              : 0;
  *usec = SkewedCaptureReport(now - age - static_cast<int64_t>(info->source_usec) +
                              static_cast<int64_t>(info->sink_usec) - written);
  return true;
}

uint64_t CDirectSound::FramesOfUsec(int64_t usec) const {
  if (usec <= 0) return 0;
  return static_cast<uint64_t>(usec) * m_RecordFormat.nSamplesPerSec / 1000000u;
}

void CDirectSound::OnRecordState(pa_stream* s, void* self) {
  auto* device = static_cast<CDirectSound*>(self);
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(s)) || device->m_bRecordFailureSent) return;
  // A held input that fails says nothing: the next Rec sets it up again and says why.
  if (!device->m_bRecording) return;
  device->m_bRecordFailureSent = true;
  PostToMainWindow(MM_WIM_DATA, kCaptureStreamLost, -pa_context_errno(pa_stream_get_context(s)));
}

int CDirectSound::StartRecord() {
  if (!m_pRecord || !m_pTarget) return E_FAIL;
  m_bWriterStop = false;
  if (!m_Writer.joinable()) m_Writer = std::thread([this] { WriterLoop(); });
  Lock lock(m_Connection);
  m_nRecordStartUs = KeepFromUs();
  m_bRecording = true;
  m_bKeeping = false;
  m_bAwaitCaptureStart = true;
  m_bCaptureTimingAsked = false;
  m_PressReports.clear();
  m_nSkipBytes = 0;
  m_nKeepEnd = m_nResumeByte = m_nStopByte = UINT64_MAX;
  m_nRingEndByte = 0;
  // Pause pressed first: the take waits for Rec, and nothing is kept until then.
  const CTransport* transport = Transport();
  m_bRecordPaused = transport && transport->GetState() == kTransportRecordPaused && !transport->GetLiveMode();
  m_nPauseUs = m_bRecordPaused ? m_nRecordStartUs : -1;
  m_nResumeUs = -1;
  m_nLeadInFrames = 0;
  m_nCapturedSpanFrames = 0;
  if (pa_stream_is_corked(m_pRecord) == 1) {
    m_nStreamStartUs = static_cast<int64_t>(pa_rtclock_now());
    pa_operation* op = pa_stream_cork(m_pRecord, 0, nullptr, nullptr);
    if (!op) return StreamError(m_pRecord);
    pa_operation_unref(op);
    return 0;
  }
  // The held input has run: what it has is placed by a fresh report of the server's timing.
  if (m_nReceivedBytes > 0) AskCaptureTiming();
  return 0;
}

void CDirectSound::WriterLoop() {
  while (!m_bWriterStop) {
    {
      std::unique_lock wake(m_WakeLock);
      m_Wake.wait_for(wake, std::chrono::milliseconds(50));
    }
    DrainCapture(m_bDrainAll.exchange(false));
  }
}

void CDirectSound::DrainCapture(bool all) {
  std::lock_guard lock(m_CaptureLock);
  const uint32_t align = std::max<uint32_t>(1, m_RecordFormat.nBlockAlign);
  for (;;) {
    size_t available = m_CaptureFifo.Readable();
    if (!all && !m_bAwaitCaptureStart) {
      const int64_t ahead = static_cast<int64_t>(m_nRingEndByte.load(std::memory_order_acquire)) -
                            StreamByteAt(static_cast<int64_t>(pa_rtclock_now()));
      if (ahead > 0) available -= std::min<size_t>(available, static_cast<size_t>(ahead));
    }
    if (!all && available < m_nCaptureChunk) return;
    available = std::min<size_t>(available, m_nCaptureChunk);
    available -= available % align;
    if (available == 0) return;
    m_CaptureFifo.Read(m_CaptureScratch.data(), available);
    // After a failure the rest is let go: the main thread is stopping the recording.
    if (m_bCaptureFailed) continue;
    bool ok = StoreCapturedBlock(m_pTarget, m_CaptureScratch.data(), static_cast<uint32_t>(available), &m_dwRecorded);
    m_nRecordedShown = m_dwRecorded;
    platform::LPARAM alreadyShown = 0;
    if (ok && SwitchRecordPartIfDue(m_pTarget, &m_dwRecorded) == RecordPartResult::Failed) {
      ok = false;
      alreadyShown = 1;  // the transport has said why the next part could not be made
    }
    if (!ok) {
      m_CaptureFailure = CaptureFailureOf(m_pTarget);
      m_bCaptureFailed = true;
      PostToMainWindow(MM_WIM_DATA, kCaptureFailed, alreadyShown);
    }
  }
}

void CDirectSound::OnRecordBufferDone(platform::WPARAM input, platform::LPARAM detail) {
  if (input == kCaptureStreamLost) {
    // Why the server ended the stream: the source has gone, or the server's own reason.
    std::string text = platform::LoadString(IDS_PULSE_CAPTURE_SAVE_ERROR);
    const int code = static_cast<int>(detail);
    if (code < 0 && -code < PA_ERR_MAX) text += " (" + std::string(pa_strerror(-code)) + ")";
    const std::string source = m_strStreamSource.empty() ? m_strRecordName : m_strStreamSource;
    if (!source.empty() && FindPulseSource(PulseNameGuid(source), nullptr) == PulseSourceState::Gone)
      text = platform::FormatString1(kRecordSourceLostText, PulseSourceText(PulseNameGuid(source)));
    // The file is finished with what was captured before the user reads why.
    if (CTransport* transport = Transport()) {
      transport->StopRecording();
    } else {
      StopRecord();
    }
    platform::AfxMessageBox(text, platform::MB_ICONEXCLAMATION);
    return;
  }
  if (input != kCaptureFailed) return;
  if (!detail) TellCaptureSaveFailure(m_CaptureFailure);
  if (CTransport* transport = Transport())
    transport->StopRecording();
  else
    StopRecord();
}

int CDirectSound::StopRecord() {
  if (m_pRecord) {
    Lock lock(m_Connection);
    if (m_bRecording) {
      const int64_t stopUs = static_cast<int64_t>(pa_rtclock_now());
      m_nCapturedSpanFrames = FramesOfUsec(stopUs - m_nRecordStartUs);
      const auto lost = [&] {
        return !m_pRecord || m_bCaptureFailed || !PA_STREAM_IS_GOOD(pa_stream_get_state(m_pRecord));
      };
      // What was captured up to the press of Stop may still be on its way from the server.
      m_Connection.WaitFor(
          [&] {
            return lost() || (!m_bAwaitCaptureStart && static_cast<int64_t>(m_nReceivedBytes) >= StreamByteAt(stopUs));
          },
          kCaptureStopWaitMs);
      const bool nothingCame = m_bAwaitCaptureStart;
      if (nothingCame) PlaceCaptureStart(m_nStreamStartUs);
      m_nStopByte = static_cast<uint64_t>(std::max<int64_t>(0, StreamByteAt(stopUs)));
      // Nothing came in time: the span of the presses is kept (as the server gave it, silent).
      if (nothingCame && m_nReceivedBytes == 0) KeepCaptured(nullptr, static_cast<size_t>(m_nStopByte));
      if (m_pRecord && !lost()) ReadCapture();  // what the server already delivered
      m_bRecording = false;
      m_bKeeping = false;
      m_bRecordPaused = false;
      m_nHeldBytes = 0;
    }
    // The dialog that holds the input keeps the stream running for its next Rec.
    const bool hold = m_bHoldInput && m_pRecord && pa_stream_get_state(m_pRecord) == PA_STREAM_READY &&
                      !m_bCaptureFailed && !(Transport() && Transport()->GetLiveMode());
    if (!hold) {
      if (m_pRecord && PA_STREAM_IS_GOOD(pa_stream_get_state(m_pRecord))) {
        pa_operation* op = pa_stream_cork(m_pRecord, 1, nullptr, nullptr);
        if (op) pa_operation_unref(op);
      }
      ReleaseRecordStream();
    }
  }
  if (m_Writer.joinable()) {
    m_bWriterStop = true;
    m_Wake.notify_one();
    m_Writer.join();
  }
  DrainCapture(true);
  std::lock_guard lock(m_CaptureLock);
  if (m_pTarget) {
    m_pTarget->AscendChunks(MMIO_DIRTY);
    m_pTarget->Close();
    m_pTarget = nullptr;
  }
  return 0;
}

bool CDirectSound::PauseRecord() {
  const CTransport* transport = Transport();
  // A live run feeds what it captures on to the output: it pauses by the gate.
  if (!m_pRecord || (transport && transport->GetLiveMode())) return false;
  Lock lock(m_Connection);
  if (!m_bRecording) return false;
  if (m_bRecordPaused) return true;
  m_bRecordPaused = true;
  const int64_t now = static_cast<int64_t>(pa_rtclock_now());
  if (m_bAwaitCaptureStart) {
    // Placed with the start once the stream's time is known. A second Pause before then holds
    // the take from the first one.
    if (m_nPauseUs < 0) m_nPauseUs = now;
    m_nResumeUs = -1;
    return true;
  }
  if (!m_bKeeping) return true;
  // A Rec the stream has not reached yet is let go: the take stays paused from the earlier Pause.
  if (m_nResumeByte != UINT64_MAX) {
    m_nResumeByte = UINT64_MAX;
    return true;
  }
  const uint64_t pauseByte = static_cast<uint64_t>(std::max<int64_t>(0, StreamByteAt(now)));
  if (m_nSkipBytes > 0 || pauseByte >= m_nReceivedBytes) {
    m_nKeepEnd = std::max(pauseByte, m_nReceivedBytes + m_nSkipBytes);
    return true;
  }
  // The stream has delivered sound from after the press already (a monitor renders ahead of the
  // clock): it is taken back from the capture ring, which the writer is not reading now, and held
  // for the next Rec.
  std::lock_guard capture(m_CaptureLock);
  std::vector<uint8_t> ahead(std::min(static_cast<size_t>(m_nReceivedBytes - pauseByte), m_CaptureFifo.Readable()));
  const size_t back = m_CaptureFifo.Unwrite(ahead.data(), ahead.size());
  m_nKeepEnd = m_nReceivedBytes - back;
  m_bKeeping = false;
  m_nHeldBytes = 0;
  HoldCapturedAt(m_nKeepEnd, ahead.data(), back);
  m_bDrainAll = true;
  m_Wake.notify_one();
  return true;
}

void CDirectSound::ResumeRecord() {
  if (!m_pRecord) return;
  Lock lock(m_Connection);
  if (!m_bRecording || !m_bRecordPaused) return;
  m_bRecordPaused = false;
  // The transport keeps again from the press of Rec.
  const int64_t pressUs = KeepFromUs();
  if (m_bAwaitCaptureStart) {
    if (m_nPauseUs == m_nRecordStartUs) {
      // Nothing was kept before: the take begins at this press, as a Rec from Stop does.
      m_nRecordStartUs = pressUs;
      m_nPauseUs = -1;
    } else if (m_nPauseUs >= 0) {
      m_nResumeUs = pressUs;
    }
    return;
  }
  const uint64_t startByte = static_cast<uint64_t>(std::max<int64_t>(0, StreamByteAt(pressUs)));
  if (m_bKeeping) {
    // The stream has not reached the press of Pause yet.
    m_nResumeByte = std::max(m_nKeepEnd, startByte);
    return;
  }
  // Held since the pause: what the input has from the press on goes on from where the take stopped.
  const uint64_t received = m_nReceivedBytes;
  const uint64_t heldFrom = received - m_nHeldBytes;
  m_bKeeping = true;
  m_nKeepEnd = m_nResumeByte = UINT64_MAX;
  const size_t size = m_Held.size();
  for (uint64_t position = std::max(startByte, heldFrom); position < received && size > 0;) {
    const size_t at = static_cast<size_t>(position % size);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(received - position, size - at));
    RouteCaptured(position, m_Held.data() + at, n, true);
    position += n;
  }
  m_nHeldBytes = 0;
  m_nSkipBytes = startByte > received ? startByte - received : 0;
  m_Wake.notify_one();
}

uint32_t CDirectSound::GetRecordedBytes() { return m_nRecordedShown; }
