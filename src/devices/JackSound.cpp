#include "devices/JackSound.h"

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "devices/CaptureStore.h"
#include "devices/SampleConvert.h"
#include "devices/Transport.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "wave/WaveBuffer.h"

namespace {

constexpr const char* kClientName = "Vexor";
constexpr int kFramePairBytes = 2 * sizeof(float);
// The float rings hold this much: enough for a slow disk round, short enough that pause, seeks
// and the position shown answer at once.
constexpr double kOutSeconds = 0.35;
constexpr double kInSeconds = 8.0;
// Frames the disk thread converts at a time.
constexpr int kDiskFrames = 1024;
constexpr int kDiskRoundMs = 5;
// ASIO error codes kept for the error table.
constexpr int kAseSuccess = 1061701536;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

std::string RateMessage(uint32_t rate) {
  const std::string format = platform::LoadString(IDS_JACK_RATE_FAILED);
  std::vector<char> text(format.size() + 32);
  std::snprintf(text.data(), text.size(), format.c_str(), static_cast<int>(rate));
  return text.data();
}

// Why jack_client_open refused, in words, from the status bits it gave back.
std::string JackStatusText(jack_status_t status) {
  struct Bit {
    int bit;
    const char* text;
  } bits[] = {
      {JackServerFailed, "no server of that name answers (is it running?)"},
      {JackServerError, "the server did not understand the request"},
      {JackVersionError, "the server speaks another protocol version"},
      {JackShmFailure, "its shared memory cannot be reached"},
      {JackNameNotUnique, "the client name is taken"},
      {JackInvalidOption, "an option was refused"},
      {JackInitFailure, "the client could not be set up"},
      {JackLoadFailure, "the client could not be loaded"},
      {JackNoSuchClient, "no such client"},
      {JackBackendError, "the server's backend failed"},
      {JackClientZombie, "the server dropped the client"},
  };
  std::string text;
  for (const Bit& b : bits) {
    if (!(status & b.bit)) continue;
    if (!text.empty()) text += "; ";
    text += b.text;
  }
  return text.empty() ? "the server gave no reason" : text;
}

}  // namespace

std::vector<SoundDeviceEntry> EnumerateJackServers(const std::vector<std::string>& stored) {
  std::vector<std::string> names = {"default"};
  if (const char* env = std::getenv("JACK_DEFAULT_SERVER"); env && *env) names.push_back(env);
  names.insert(names.end(), stored.begin(), stored.end());
  std::vector<SoundDeviceEntry> list;
  for (const std::string& name : names) {
    if (name.empty() || list.size() >= CAsioSound::kMaxServerNames) continue;
    if (std::none_of(list.begin(), list.end(), [&](const SoundDeviceEntry& e) { return e.name == name; }))
      list.push_back({name, name});
  }
  return list;
}

CAsioSound::CAsioSound() {
  m_Ring.SetMeterSink([this](const uint8_t* raw, int64_t bytes) {
    if (CTransport* transport = Transport()) transport->UpdateMeters(raw, m_pSource, bytes);
  });
}

CAsioSound::~CAsioSound() { Close(); }

std::string CAsioSound::GetErrorText(std::string& text, int code) {
  // A failed open says what the server answered rather than the table's general text.
  if (code == -1 && !m_strOpenError.empty()) {
    text = m_strOpenError;
    return text;
  }
  unsigned id = IDS_JACK_ERR_UNKNOWN;
  switch (code) {
    case 0: id = IDS_JACK_ERR_OK; break;
    case kAseSuccess: id = IDS_JACK_ERR_FUTURE; break;
    case -1:  // the server could not be reached: its hardware is not present for us
    case -1000: id = IDS_JACK_ERR_NOTPRESENT; break;
    case -999: id = IDS_JACK_ERR_HWMALFUNCTION; break;
    case -998: id = IDS_JACK_ERR_INVALIDPARAMETER; break;
    case -997: id = IDS_JACK_ERR_INVALIDMODE; break;
    case -996: id = IDS_JACK_ERR_SPNOTADVANCING; break;
    case -995: id = IDS_JACK_ERR_NOCLOCK; break;
    case -994: id = IDS_JACK_ERR_NOMEMORY; break;
    default: break;
  }
  text = platform::LoadString(id);
  return text;
}

// ---------------------------------------------------------------- client

int CAsioSound::Open(platform::HWND) {
  if (m_pClient) return 0;
  // Nothing is shown here: the caller says why in its one message, in these words.
  m_strOpenError.clear();
  // No server chosen yet (a fresh profile): the default server, which the device list offers first.
  const std::string server = m_strPlayName.empty() ? "default" : m_strPlayName;
  jack_status_t status{};
  const bool named = server != "default";
  m_pClient =
      jack_client_open(kClientName, static_cast<jack_options_t>(JackNoStartServer | (named ? JackServerName : 0)),
                       &status, server.c_str());
  if (!m_pClient) {
    m_strOpenError = "The JACK server \"" + server + "\" could not be reached: " + JackStatusText(status) + ".";
    return -1;
  }
  m_nServerRate = jack_get_sample_rate(m_pClient);
  // The callback's scratch is sized once here; a larger period later outputs silence rather than
  // allocate on the real-time thread.
  m_nMaxFrames = std::max<uint32_t>(jack_get_buffer_size(m_pClient), 8192);
  m_Scratch.assign(static_cast<size_t>(m_nMaxFrames) * 2, 0.0f);
  m_Out.Reset(static_cast<size_t>(std::max<double>(kOutSeconds * m_nServerRate, 2.0 * m_nMaxFrames)) * kFramePairBytes);
  m_In.Reset(static_cast<size_t>(kInSeconds * m_nServerRate) * kFramePairBytes);
  const char* names[4] = {"out_1", "out_2", "in_1", "in_2"};
  bool ok = jack_set_process_callback(m_pClient, &CAsioSound::Process, this) == 0;
  jack_on_shutdown(m_pClient, &CAsioSound::Shutdown, this);
  for (int i = 0; i < 2 && ok; ++i) {
    m_pOut[i] = jack_port_register(m_pClient, names[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    m_pIn[i] = jack_port_register(m_pClient, names[2 + i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ok = m_pOut[i] && m_pIn[i];
  }
  if (!ok) {
    m_strOpenError =
        platform::LoadString(IDS_JACK_CREATE_BUFFERS_FAILED) + ": the server \"" + server + "\" refused our ports.";
    jack_client_close(m_pClient);
    m_pClient = nullptr;
    return -1;
  }
  m_bServerGone = false;
  StartDisk();
  // The client stays active while the device is open: connections the user makes to our ports
  // (a patchbay) last from one playback to the next.
  if (!Activate()) {
    Close();
    m_strOpenError = "The JACK server \"" + server + "\" did not start our client.";
    return -1;
  }
  return 0;
}

double CAsioSound::RecordPress() {
  const double now = Now();
  const CTransport* transport = Transport();
  return transport ? static_cast<double>(transport->KeepFromUs(static_cast<int64_t>(now * 1e6))) / 1e6 : now;
}

int CAsioSound::OpenRecordDevice() {
  // The transport opens the device after the press of Rec has made the file, which on a busy
  // machine may take a while: the recording still begins at the press.
  m_dRecordPress = RecordPress();
  return Open(nullptr);
}

void CAsioSound::PlaceCaptureStart(uint32_t frames) {
  // The buffer of this cycle was captured during the period before the cycle began; the time from
  // the press of Rec to its first frame (the client opening, its ports connecting, the server
  // taking it into its graph) is kept as silence.
  const double sinceCycle = static_cast<double>(jack_frames_since_cycle_start(m_pClient)) / m_nServerRate;
  const double first = Now() - sinceCycle - static_cast<double>(frames) / m_nServerRate;
  const double lead = first - m_dRecordPress;
  if (lead <= 0) return;
  const auto silence = static_cast<size_t>(lead * m_nServerRate) * kFramePairBytes;
  m_nLeadInFrames = m_In.Write(nullptr, silence) / kFramePairBytes;
}

void CAsioSound::StartDisk() {
  if (m_Disk.joinable()) return;
  m_bDiskQuit = false;
  m_Disk = std::thread([this] { DiskLoop(); });
}

void CAsioSound::Close() {
  if (m_pTarget) StopRecord();
  m_bPlaying = false;
  if (m_Disk.joinable()) {
    m_bDiskQuit = true;
    Wake();
    m_Disk.join();
  }
  Deactivate();
  if (m_pClient) {
    jack_client_close(m_pClient);
    m_pClient = nullptr;
  }
  m_pOut[0] = m_pOut[1] = m_pIn[0] = m_pIn[1] = nullptr;
}

void CAsioSound::StopThread() {}

bool CAsioSound::Activate() {
  std::lock_guard lock(m_ClientLock);
  if (!m_pClient || m_bServerGone) return false;
  m_bStopFlag = false;
  if (m_bActive) return true;
  if (jack_activate(m_pClient) != 0) return false;
  m_bActive = true;
  // Our ports go to the first two physical ports each way.
  if (const char** ports =
          jack_get_ports(m_pClient, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
    for (int i = 0; i < 2 && ports[i]; ++i) jack_connect(m_pClient, jack_port_name(m_pOut[i]), ports[i]);
    jack_free(ports);
  }
  if (const char** ports =
          jack_get_ports(m_pClient, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput)) {
    for (int i = 0; i < 2 && ports[i]; ++i) jack_connect(m_pClient, ports[i], jack_port_name(m_pIn[i]));
    jack_free(ports);
  }
  return true;
}

void CAsioSound::Deactivate() {
  std::lock_guard lock(m_ClientLock);
  if (!m_bActive || !m_pClient) return;
  if (!m_bServerGone) jack_deactivate(m_pClient);
  m_bActive = false;
}

std::string CAsioSound::ClientName() const { return m_pClient ? jack_get_client_name(m_pClient) : ""; }
uint32_t CAsioSound::ServerRate() const { return m_nServerRate; }

void CAsioSound::Shutdown(void* self) {
  auto* device = static_cast<CAsioSound*>(self);
  // The server went away: nothing may call into the client any more but close.
  device->m_bServerGone = true;
  device->m_bActive = false;
  device->Wake();
}

// ---------------------------------------------------------------- the process callback

int CAsioSound::Process(uint32_t frames, void* self) {
  static_cast<CAsioSound*>(self)->ProcessFrames(frames);
  return 0;
}

void CAsioSound::ProcessFrames(uint32_t frames) {
  const double started = Now();
  ++m_nCallbacks;
  auto* outL = static_cast<float*>(jack_port_get_buffer(m_pOut[0], frames));
  auto* outR = static_cast<float*>(jack_port_get_buffer(m_pOut[1], frames));
  const bool fits = frames <= m_nMaxFrames;
  if (m_bRecording && fits) {
    if (m_bAwaitCaptureStart.exchange(false, std::memory_order_acq_rel)) PlaceCaptureStart(frames);
    const auto* inL = static_cast<const float*>(jack_port_get_buffer(m_pIn[0], frames));
    const auto* inR = static_cast<const float*>(jack_port_get_buffer(m_pIn[1], frames));
    for (uint32_t i = 0; i < frames; ++i) {
      m_Scratch[2 * i] = inL[i];
      m_Scratch[2 * i + 1] = inR[i];
    }
    const size_t bytes = static_cast<size_t>(frames) * kFramePairBytes;
    // The disk thread has fallen the ring's length behind: what finds no room is lost.
    const size_t taken = m_In.Write(reinterpret_cast<const uint8_t*>(m_Scratch.data()), bytes);
    if (taken < bytes) CountLostCapture((bytes - taken) / static_cast<size_t>(kFramePairBytes));
  }
  uint32_t played = 0;
  const uint32_t gen = m_nFlushGen.load(std::memory_order_acquire);
  if (gen != m_nFlushAck.load(std::memory_order_relaxed)) {
    // A jump: what waits here belongs to the old position.
    m_Out.Clear();
    m_nFlushAck.store(gen, std::memory_order_release);
  }
  if (m_bPlaying && !m_bPaused && fits) {
    const size_t available = m_Out.Readable() / kFramePairBytes;
    if (m_bAwaitFirst.load(std::memory_order_acquire) && (available >= frames || m_bSourceDone))
      m_bAwaitFirst.store(false, std::memory_order_relaxed);
    played =
        m_bAwaitFirst.load(std::memory_order_relaxed) ? 0 : static_cast<uint32_t>(std::min<size_t>(available, frames));
    m_Out.Read(reinterpret_cast<uint8_t*>(m_Scratch.data()), static_cast<size_t>(played) * kFramePairBytes);
    const int pan = m_nPan.load(std::memory_order_relaxed);
    const float gainL = pan > 0 ? 0.0f : 1.0f;
    const float gainR = pan < 0 ? 0.0f : 1.0f;
    for (uint32_t i = 0; i < played; ++i) {
      outL[i] = m_Scratch[2 * i] * gainL;
      outR[i] = m_Scratch[2 * i + 1] * gainR;
    }
    if (played < frames && !m_bAwaitFirst.load(std::memory_order_relaxed)) {
      if (m_bSourceDone) {
        m_bEndReached = true;
      } else {
        // Never wait for the disk: silence now, counted.
        ++m_nUnderruns;
        m_bDry = true;
      }
    }
  }
  std::fill(outL + played, outL + frames, 0.0f);
  std::fill(outR + played, outR + frames, 0.0f);
  if (played < frames || m_bEndReached) Wake();
  const double period = static_cast<double>(frames) / std::max<uint32_t>(1, m_nServerRate);
  const double load = (Now() - started) / period;
  if (load > m_dMaxLoad.load(std::memory_order_relaxed)) m_dMaxLoad.store(load, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- the disk thread

void CAsioSound::DiskLoop() {
  while (!m_bDiskQuit) {
    {
      std::unique_lock lock(m_DiskLock);
      m_Wake.wait_for(lock, std::chrono::milliseconds(kDiskRoundMs));
    }
    if (const int delay = m_nDiskDelayMs.load(); delay > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    {
      std::lock_guard lock(m_DiskLock);
      if (m_bPlaying && m_bEndReached && !m_bEndPosted) {
        // Once, from here: the main window's handler stops the transport.
        m_bEndPosted = true;
        m_bEndFlag = true;
        m_bPlaying = false;
        m_bStopFlag = true;
        PostToMainWindow(WM_PLAYBACK_ENDED, m_nEndSerial, 0);
      }
      if (m_Ring.IsStream() && m_bDry.exchange(false) && m_Ring.QueuedBytes() == 0) {
        m_Ring.Stall();
        m_bEndFlag = m_Ring.EndFlag();
      }
      if (m_bPlaying) FillPlayback();
      if (m_bNextTaken) FollowNext();
      DrainCapture(false);
    }
    if (m_bServerGone.exchange(false)) PostToMainWindow(MM_WIM_DATA, kServerGone, 0);
  }
}

bool CAsioSound::WritePending() {
  const size_t bytes = (m_Pairs.size() - m_nPendingAt) * sizeof(float);
  const size_t written = m_Out.Write(reinterpret_cast<const uint8_t*>(m_Pairs.data() + m_nPendingAt), bytes);
  if (m_PlayTap && written > 0) m_PlayTap(m_Pairs.data() + m_nPendingAt, written / kFramePairBytes);
  m_nPendingAt += written / sizeof(float);
  if (m_nPendingAt < m_Pairs.size()) return false;
  m_Pairs.clear();
  m_nPendingAt = 0;
  if (m_bLastTaken) m_bSourceDone = true;
  return true;
}

void CAsioSound::FillPlayback() {
  if (m_nFlushAck.load(std::memory_order_acquire) != m_nFlushGen.load(std::memory_order_relaxed)) return;
  const int align = std::max<int>(1, m_PlayFormat.nBlockAlign);
  const PanGains unity;
  // Frames a round produced that found no room wait here: nothing is dropped.
  while (WritePending() && !m_bLastTaken) {
    int64_t bytes = static_cast<int64_t>(kDiskFrames) * align;
    if (m_Ring.IsStream()) bytes = std::min(bytes, m_Ring.QueuedBytes() - m_Ring.QueuedBytes() % align);
    if (bytes <= 0) return;
    m_Raw.resize(static_cast<size_t>(bytes));
    const int64_t soundBefore = m_Ring.SoundTaken();
    const int64_t got = m_Ring.Take(m_Raw.data(), bytes);
    if (got <= 0) return;
    int64_t frames = got / align;
    const bool switching = m_bNextOtherFormat && !m_Ring.IsStream() && m_Ring.Ended();
    // The file in another format follows the last sound of this one, not the silence after it.
    if (switching) frames = std::min(frames, (m_Ring.SoundTaken() - soundBefore) / align);
    m_Left.resize(static_cast<size_t>(frames));
    m_Right.resize(static_cast<size_t>(frames));
    RawToFloat(m_Raw.data(), frames, m_PlayFormat, unity, m_Left.data(), m_Right.data());
    size_t count = static_cast<size_t>(frames);
    m_bLastTaken = !m_Ring.IsStream() && m_Ring.TakeEnded();
    // The ring has gone on into the queued file (the rate converter runs on through the join).
    if (m_Ring.TakeAdvanced() && m_pNextSource) m_bNextTaken = true;
    if (m_bResample) {
      ResampleSides(m_Rate, m_Left, m_Right, m_bLastTaken, m_RateIn, m_RateOut);
      count = m_Left.size();
    }
    m_Pairs.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
      m_Pairs[2 * i] = m_Left[i];
      m_Pairs[2 * i + 1] = m_Right[i];
    }
    m_nPendingAt = 0;
    if (switching && m_bLastTaken) StartNextOtherFormat();
  }
}

void CAsioSound::StartNextOtherFormat() {
  // The converter of the file before has been drained into the pairs that wait; the ring and the
  // converter start again in the next file's format.
  WAVEFORMATEX format;
  m_pNextSource->GetFormat(&format);
  m_bNextOtherFormat = false;
  if (!m_Ring.Configure(format, false, 0)) {
    DropNext();
    return;
  }
  m_PlayFormat = format;
  m_Ring.StartPull(m_pNextRingSource.get(), 0, 0, m_pNextSource->GetDataSize());
  m_bResample = m_PlayFormat.nSamplesPerSec != m_nServerRate;
  if (m_bResample) StartResampling();
  m_bLastTaken = false;
  m_bNextTaken = true;
}

void CAsioSound::DrainCapture(bool all) {
  if (!m_pTarget) {
    m_In.Read(nullptr, m_In.Readable());
    return;
  }
  const size_t chunk = static_cast<size_t>(kDiskFrames) * kFramePairBytes;
  for (;;) {
    size_t available = m_In.Readable();
    if (!all && available < chunk) return;
    available = std::min(available, chunk);
    available -= available % kFramePairBytes;
    if (available == 0) return;
    m_InPairs.resize(available / sizeof(float));
    m_In.Read(reinterpret_cast<uint8_t*>(m_InPairs.data()), available);
    if (m_bCaptureFailed) continue;
    const size_t frames = available / kFramePairBytes;
    m_InLeft.resize(frames);
    m_InRight.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
      m_InLeft[i] = m_InPairs[2 * i];
      m_InRight[i] = m_InPairs[2 * i + 1];
    }
    m_RecordRaw.resize(frames * m_RecordFormat.nBlockAlign);
    FloatToRaw(m_InLeft.data(), m_InRight.data(), static_cast<int64_t>(frames), m_RecordFormat, m_RecordRaw.data());
    bool ok =
        StoreCapturedBlock(m_pTarget, m_RecordRaw.data(), static_cast<uint32_t>(m_RecordRaw.size()), &m_dwRecorded);
    platform::LPARAM alreadyShown = 0;
    if (ok && SwitchRecordPartIfDue(m_pTarget, &m_dwRecorded) == RecordPartResult::Failed) {
      ok = false;
      alreadyShown = 1;
    }
    m_nRecordedShown = m_dwRecorded;
    if (!ok) {
      m_CaptureFailure = CaptureFailureOf(m_pTarget);
      m_bCaptureFailed = true;
      PostToMainWindow(MM_WIM_DATA, kCaptureFailed, alreadyShown);
    }
  }
}

void CAsioSound::OnRecordBufferDone(platform::WPARAM input, platform::LPARAM alreadyShown) {
  CTransport* transport = Transport();
  if (input == kServerGone) {
    std::string text;
    platform::AfxMessageBox(GetErrorText(text, -1), platform::MB_ICONEXCLAMATION);
    if (transport) {
      transport->StopPlayback();
      if (m_pTarget) transport->StopRecording();
    }
    return;
  }
  if (input != kCaptureFailed) return;
  if (!alreadyShown) TellCaptureSaveFailure(m_CaptureFailure);
  if (transport)
    transport->StopRecording();
  else
    StopRecord();
}

// ---------------------------------------------------------------- playback

int CAsioSound::PreparePlay(CWaveBuffer* source, bool stream, int prerollBlocks) {
  if (!m_pClient) return E_FAIL;
  std::lock_guard lock(m_DiskLock);
  m_bPlaying = false;
  DropNext();
  m_pSource = source;
  if (!source) return E_FAIL;
  source->GetFormat(&m_PlayFormat);
  if (!m_Ring.Configure(m_PlayFormat, stream, prerollBlocks)) return E_FAIL;
  m_pRingSource = std::make_unique<CWaveBufferRingSource>(source);
  CTransport* transport = Transport();
  m_Ring.SetLive(stream && transport && transport->GetLiveMode() != 0);
  // The server's rate is fixed: another rate is converted on the way to the ports.
  m_bResample = m_PlayFormat.nSamplesPerSec != m_nServerRate;
  if (m_bResample) {
    if (!StartResampling()) {
      platform::AfxMessageBox(RateMessage(m_PlayFormat.nSamplesPerSec), platform::MB_ICONHAND);
      return E_FAIL;
    }
  }
  return 0;
}

bool CAsioSound::StartResampling() {
  for (auto& r : m_Rate) {
    r = std::make_unique<RateConverter>();
    if (!r->Start(m_PlayFormat.nSamplesPerSec, m_nServerRate, 2)) return false;
  }
  return true;
}

void CAsioSound::Reposition() {
  m_bSourceDone = false;
  m_bLastTaken = false;
  m_Pairs.clear();
  m_nPendingAt = 0;
  m_bEndReached = false;
  m_bAwaitFirst.store(true, std::memory_order_release);
  m_nFlushGen.fetch_add(1, std::memory_order_acq_rel);
  if (m_bResample) StartResampling();
  // A stopped client never takes the old frames: drop them here.
  if (!m_bActive) m_nFlushAck.store(m_nFlushGen.load());
}

int CAsioSound::StartPlay(uint32_t start, uint32_t end) {
  if (!m_pSource || m_Ring.IsStream()) return E_FAIL;
  {
    std::lock_guard lock(m_DiskLock);
    m_Ring.StartPull(m_pRingSource.get(), start, end, m_pSource->GetDataSize());
    Reposition();
    m_bEndPosted = false;
    m_nEndSerial = m_nPlaySerial;
    m_bEndFlag = false;
    m_bPaused = false;
    m_bPlaying = true;
  }
  if (!Activate()) {
    m_bPlaying = false;
    return E_FAIL;
  }
  Wake();
  return 0;
}

int CAsioSound::StartStreamPlay(uint32_t start, uint32_t end) {
  if (!m_pSource || !m_Ring.IsStream()) return E_FAIL;
  {
    std::lock_guard lock(m_DiskLock);
    m_Ring.StartStream(start, end);
    Reposition();
    m_bEndPosted = true;  // a stream's end is its end flag, not a message
    m_bEndFlag = false;
    m_bPaused = false;
    m_bPlaying = true;
  }
  if (!Activate()) {
    m_bPlaying = false;
    return E_FAIL;
  }
  return 0;
}

int CAsioSound::QueuePlayBlock(CWaveBuffer* block, bool) {
  if (!block || !m_Ring.IsStream()) return E_FAIL;
  const int bps = std::max(1, m_PlayFormat.nBlockAlign / std::max<int>(1, m_PlayFormat.nChannels));
  const int64_t samples = std::clamp<int64_t>(block->m_pEndPtr - block->m_pDataStart, 0, m_Ring.RingBytes() / bps);
  int64_t bytes = samples * bps;
  bytes -= bytes % std::max<int>(1, m_PlayFormat.nBlockAlign);
  m_Pack.resize(static_cast<size_t>(bytes));
  block->PackSamples(0, m_Pack.data(), bytes, m_PlayFormat.wBitsPerSample, block->m_pDataStart,
                     m_PlayFormat.wFormatTag);
  bool queued = false;
  {
    std::lock_guard lock(m_DiskLock);
    queued = m_Ring.Queue(m_Pack.data(), bytes);
    m_bEndFlag = m_Ring.EndFlag();
  }
  Wake();
  if (!queued) return E_FAIL;
  block->m_pEndPtr = block->m_pDataStart;
  return 0;
}

void CAsioSound::EndStreamPlay() {
  if (!m_Ring.IsStream()) return;
  {
    std::lock_guard lock(m_DiskLock);
    m_Ring.EndStream();
    // Bytes the ring gave up may still wait in the fifo: the end comes when the client runs dry.
    m_bEndFlag = m_Ring.EndFlag() && !m_Ring.Running();
  }
  Wake();
}

int CAsioSound::Stop() {
  if (CTransport* transport = Transport()) transport->UpdateMeters(nullptr, nullptr, 0);
  {
    std::lock_guard lock(m_DiskLock);
    m_bPlaying = false;
    m_Ring.Stop();
    DropNext();
    m_bStopFlag = true;
  }
  Wake();
  return 0;
}

void CAsioSound::Pause() {
  if (m_bPlaying) m_bPaused = true;
}

void CAsioSound::Resume() {
  m_bPaused = false;
  Wake();
}

bool CAsioSound::QueueNextPlay(CWaveBuffer* next) {
  if (!next || !m_pClient) return false;
  WAVEFORMATEX f;
  next->GetFormat(&f);
  std::lock_guard lock(m_DiskLock);
  const WAVEFORMATEX& p = m_PlayFormat;
  if (!m_bPlaying || !m_pSource || m_Ring.IsStream() || m_Ring.Reverse() || m_Ring.HasNext() || m_bNextTaken ||
      m_pNextSource || m_bLastTaken || f.nBlockAlign == 0 || f.nSamplesPerSec == 0)
    return false;
  auto source = std::make_unique<CWaveBufferRingSource>(next);
  const bool same = SameSampleFormat(f, p);
  // The same format reads on in the ring; another starts the ring anew on it at the end.
  if (same && !m_Ring.QueueNext(source.get(), next->GetDataSize())) return false;
  m_bNextOtherFormat = !same;
  m_pNextRingSource = std::move(source);
  m_pNextSource = next;
  return true;
}

void CAsioSound::CancelNextPlay() {
  std::lock_guard lock(m_DiskLock);
  DropNext();
}

void CAsioSound::DropNext() {
  if (m_bNextTaken) {
    // The ring reads the queued file already: it is the source from now on, heard or not.
    m_pRingSource = std::move(m_pNextRingSource);
    m_pSource = m_pNextSource;
  } else {
    m_Ring.CancelNext();
    m_pNextRingSource.reset();
  }
  m_pNextSource = nullptr;
  m_bNextTaken = false;
  m_bNextOtherFormat = false;
}

CWaveBuffer* CAsioSound::PlaySource() {
  std::lock_guard lock(m_DiskLock);
  return m_bNextTaken ? m_pNextSource : m_pSource;
}

void CAsioSound::FollowNext() {
  // The ring's position is in the queued file: once it is past what still waits for the ports,
  // the file's first frames have been heard.
  if (m_nFlushAck.load() == m_nFlushGen.load() && m_Ring.Position() - m_Ring.RangeStart() <= WaitingBytes()) return;
  m_pRingSource = std::move(m_pNextRingSource);
  m_pSource = m_pNextSource;
  m_pNextSource = nullptr;
  m_bNextTaken = false;
  PostToMainWindow(MM_WOM_DONE, kPlayNextHeard, 0);
}

void CAsioSound::OnPlayBufferDone(platform::WPARAM output, platform::LPARAM) {
  if (output != kPlayNextHeard) return;
  if (CTransport* transport = Transport()) transport->OnNextFileHeard();
}

int64_t CAsioSound::WaitingBytes() const {
  const size_t frames = m_Out.Readable() / kFramePairBytes + (m_Pairs.size() - m_nPendingAt) / 2;
  const double waiting =
      static_cast<double>(frames) * m_PlayFormat.nSamplesPerSec / std::max<uint32_t>(1, m_nServerRate);
  return static_cast<int64_t>(waiting) * std::max<int>(1, m_PlayFormat.nBlockAlign);
}

int64_t CAsioSound::HeardPosition() {
  int64_t position = m_Ring.Position();
  if (m_Ring.IsStream()) return position;
  // Frames converted but not yet at the ports are ahead of what is heard (after a jump they are
  // stale and about to be dropped).
  if (m_nFlushAck.load() != m_nFlushGen.load()) return position;
  const double waiting = static_cast<double>(m_Out.Readable() / kFramePairBytes) * m_PlayFormat.nSamplesPerSec /
                         std::max<uint32_t>(1, m_nServerRate);
  const int64_t bytes = static_cast<int64_t>(waiting) * std::max<int>(1, m_PlayFormat.nBlockAlign);
  if (m_Ring.Reverse()) return std::min(position + bytes, m_Ring.RangeEnd());
  return std::max(position - bytes, m_Ring.RangeStart());
}

uint32_t CAsioSound::GetPlayPosition() {
  std::lock_guard lock(m_DiskLock);
  return static_cast<uint32_t>(HeardPosition());
}

void CAsioSound::SkipBack() {
  std::lock_guard lock(m_DiskLock);
  m_Ring.SeekTo(HeardPosition());
  m_Ring.SkipBack();
  Reposition();
}

void CAsioSound::SkipForward() {
  std::lock_guard lock(m_DiskLock);
  // One second forward from what is heard.
  const int64_t step = m_PlayFormat.nAvgBytesPerSec;
  m_Ring.SeekTo(HeardPosition() + (m_Ring.Reverse() ? -step : step));
  Reposition();
}

void CAsioSound::SeekPermille(int permille) {
  std::lock_guard lock(m_DiskLock);
  m_Ring.SeekPermille(permille);
  Reposition();
}

void CAsioSound::SetReverse(bool reverse) {
  std::lock_guard lock(m_DiskLock);
  if (reverse == m_Ring.Reverse()) return;
  const int64_t heard = HeardPosition();
  m_Ring.SetReverse(reverse);
  m_Ring.SeekTo(heard);
  Reposition();
}

// ---------------------------------------------------------------- capture

std::string CAsioSound::RecordSetupError(int code) {
  if (std::exchange(m_bRecordErrorShown, false)) return {};
  std::string text;
  return GetErrorText(text, code);
}

int CAsioSound::PrepareRecord(CWaveBuffer* target) {
  m_bRecordErrorShown = false;
  if (!m_pClient) return E_FAIL;
  std::lock_guard lock(m_DiskLock);
  m_pTarget = nullptr;
  if (!target) return E_FAIL;
  WAVEFORMATEX format;
  target->GetFormat(&format);
  if (format.nSamplesPerSec != m_nServerRate) {
    // The server's rate is the only one it records at.
    platform::AfxMessageBox(RateMessage(format.nSamplesPerSec), platform::MB_ICONHAND);
    m_bRecordErrorShown = true;
    return E_FAIL;
  }
  m_RecordFormat = format;
  m_pTarget = target;
  m_dwRecorded = 0;
  m_nRecordedShown = 0;
  m_bCaptureFailed = false;
  ForgetLostCapture();
  return 0;
}

int CAsioSound::StartRecord() {
  if (!m_pTarget) return E_FAIL;
  {
    std::lock_guard lock(m_DiskLock);
    m_In.Clear();
    m_nLeadInFrames = 0;
    if (m_dRecordPress <= 0) m_dRecordPress = RecordPress();
  }
  // The first callback that records places the time since the press as silence.
  m_bAwaitCaptureStart = true;
  m_bRecording = true;
  if (!Activate()) {
    m_bRecording = false;
    return E_FAIL;
  }
  return 0;
}

int CAsioSound::StopRecord() {
  m_bRecording = false;
  m_bAwaitCaptureStart = false;
  m_dRecordPress = 0;
  std::lock_guard lock(m_DiskLock);
  m_bStopFlag = true;
  DrainCapture(true);
  if (m_pTarget) {
    m_pTarget->AscendChunks(MMIO_DIRTY);
    m_pTarget->Close();
    m_pTarget = nullptr;
  }
  Wake();
  return 0;
}
