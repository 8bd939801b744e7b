#include "devices/Transport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "devices/CaptureStore.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "platform/Tick.h"
#include "platform/WorkingCopies.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/CutListInterface.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveFileUtils.h"
#include "wave/WriteFailure.h"

namespace {

CTransport* g_pTransport = nullptr;
// The number of the last playback started, by any transport of the process: a device's late end
// can never match a later playback, not even one of another transport on a new device.
uint32_t g_nLastPlaySerial = 0;
int g_nProcessingChannelMode = 0;

// The record buffer's open mode while it captures into its sample area for the live chain.
constexpr int32_t kWaveBufCapture = 4;
constexpr int kPanLeftOnly = -10000;
constexpr int kPanRightOnly = 10000;
// A refused stream block is tried again once the device hands a buffer back, or after this pause;
// DirectSound's place (PulseAudio) waits longer, as its ring fills in chunks.
constexpr int kStreamRetryMs = 10;
constexpr int kStreamRetryPulseMs = 50;

void ShowWaveError(const std::string& path, int code) {
  if (WaveUtilsShowWaveError())
    WaveUtilsShowWaveError()(path, code);
  else
    platform::AfxMessageBox(IDS_WAVE_CANNOT_READ, platform::MB_ICONEXCLAMATION);
}

int32_t FloatSampleToInternal(float f) {
  const double v = static_cast<double>(f) * 8388607.0;
  if (std::isnan(v)) return 0;
  if (v >= 8388607.0) return 8388607;
  if (v <= -8388608.0) return -8388608;
  return static_cast<int32_t>(v);  // truncation toward zero
}

}  // namespace

CTransport* Transport() { return g_pTransport; }

void InstallTransport(CTransport* transport) {
  g_pTransport = transport;
  TransportInstance() = transport;
}

CTransport::CTransport() : m_Tick([] { return platform::GetTickCount(); }), m_Now([] { return std::time(nullptr); }) {}

CTransport::~CTransport() {
  if (g_pTransport == this) InstallTransport(nullptr);
}

// ---------------------------------------------------------------- playback

void CTransport::ApplyPan() {
  CSoundIO* device = Device();
  if (!device) return;
  device->SetPan(g_LeftOnly ? kPanLeftOnly : (g_RightOnly ? kPanRightOnly : 0));
}

int CTransport::PlayFile(const std::string& path, uint32_t start, uint32_t end, platform::HWND owner, bool editList,
                         int editIndex) {
  if (path.empty()) {
    platform::AfxMessageBox(IDS_BLANK_FILE_NAME);
    return 1;
  }
  DropNextFile();
  if (m_pPlayBuffer && !platform::EqualsNoCase(m_pPlayBuffer->GetFileName(), path)) ReleasePlayBuffer();
  if (!m_pPlayBuffer) {
    m_pPlayBuffer = new CWaveBuffer(4096, 4096);
    m_bOwnsPlayBuffer = true;
  }
  m_pPlayBuffer->m_bFastEdit = editList;
  if (m_pPlayBuffer->IsOpen()) m_pPlayBuffer->Close();
  m_pPlayBuffer->m_strPath = path;
  return PlayWave(editIndex, m_pPlayBuffer, start, end, owner);
}

int CTransport::PlayWave(int /*editIndex*/, CWaveBuffer* buffer, uint32_t start, uint32_t end, platform::HWND owner) {
  if (!buffer) return 1;
  DropNextFile();
  if (buffer != m_pPlayBuffer && m_bOwnsPlayBuffer) ReleasePlayBuffer();
  m_pPlayBuffer = buffer;
  m_hOwner = owner;
  const int rc = buffer->Open(buffer->GetFileName(), true);
  if (rc != 0) {
    ShowWaveError(buffer->GetFileName(), rc);
    return rc;
  }
  // The edit to play is chosen by the document before it calls; the cut list opened with the file
  // starts at the beginning of the edited stream.
  ResetVuMeter();
  CSoundIO* device = Device();
  int code = device ? device->Open(owner) : E_FAIL;
  if (code >= 0) code = device->PreparePlay(buffer, false, 0);
  if (code >= 0) {
    NumberPlayback(device);
    code = device->StartPlay(start, end);
  }
  if (code >= 0) {
    m_nState = m_nState == kTransportRecording ? kTransportLive : kTransportPlaying;
    if (owner) owner->SetTimer(IDT_PLAY_CURSOR, kPlayCursorMs);
    ApplyPan();
    return 0;
  }
  ShowPlayFailure(buffer, code);
  StopPlayback();
  return 1;
}

void CTransport::ShowPlayFailure(CWaveBuffer* buffer, int code) {
  CSoundIO* device = Device();
  WAVEFORMATEX f;
  buffer->GetFormat(&f);
  if (f.wBitsPerSample == 32 && device && device->RefusedPlayFormat()) {
    // Only a device that cannot take the word length gets this advice; other failures keep their
    // own text.
    const char* kind = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? "Floating Point" : "Integer";
    platform::AfxMessageBox(std::string("Sound Device Playbeack Error: Cannot playback a 32Bit ") + kind +
                                " File. Try converting it to a 24bit file first",
                            platform::MB_ICONEXCLAMATION);
  } else if (device && (GetGlobals().DriverTechnology == kDriverPulse ||
                        (GetGlobals().DriverTechnology == kDriverJack && code == -1))) {
    // JACK says nothing itself when its server cannot be reached (-1): this is the one message.
    platform::AfxMessageBox(device->PlaySetupError(code), platform::MB_ICONEXCLAMATION);
  }
}

int CTransport::StartStreamPlayback(CWaveBuffer* stream, platform::HWND owner, uint32_t end) {
  if (!stream) return 1;
  DropNextFile();
  if (stream != m_pPlayBuffer && m_bOwnsPlayBuffer) ReleasePlayBuffer();
  m_pPlayBuffer = stream;
  // The end of a stream goes to the window that asked for it; without one nobody is told (the
  // producer watches the state and the end flag itself).
  m_hOwner = owner;
  CSoundIO* device = Device();
  if (!device) return E_FAIL;
  // A stream that cannot start says why (a preview, a generated sound, a CD track), as Play does.
  int code = device->Open(MainWnd());
  if (code >= 0) code = device->PreparePlay(stream, true, GetGlobals().PreRollBuffs);
  if (code < 0) {
    ShowPlayFailure(stream, code);
    return code;
  }
  if (m_nLiveMode) {
    stream->m_nOpenMode = WAVEBUF_WRITE_AND_PLAY;
  } else {
    stream->Close();
    stream->m_nOpenMode = WAVEBUF_PLAY;
  }
  ResetVuMeter();
  stream->m_pReadPtr = stream->m_pDataStart;
  if (m_nState != kTransportLive) m_nState = kTransportPlaying;
  NumberPlayback(device);
  if (const int started = device->StartStreamPlay(0, end); started < 0) {
    ShowPlayFailure(stream, started);
    return 1;
  }
  if (!m_nLiveMode) {
    platform::HWND timerWindow = owner ? owner : MainWnd();
    if (timerWindow) timerWindow->SetTimer(IDT_PLAY_CURSOR, kPlayCursorMs);
  }
  ApplyPan();
  return 0;
}

int CTransport::QueueStreamBlock(CWaveBuffer* block) {
  CSoundIO* device = Device();
  if (!device || !block) return 0;
  const int retryMs = GetGlobals().DriverTechnology == kDriverPulse ? kStreamRetryPulseMs : kStreamRetryMs;
  while (device->QueuePlayBlock(block, false) < 0) {
    platform::PumpMessages();
    if (block->AbortValue() != 0 || m_nState == kTransportStopped) return 0;
    device->WaitForPlayBuffer(retryMs);
  }
  return 1;
}

void CTransport::EndStream() {
  if (CSoundIO* device = Device()) device->EndStreamPlay();
}

int CTransport::StopPlayback() {
  if (CSoundIO* device = Device()) {
    device->Stop();
    device->StopThread();
  }
  DropNextFile();
  if (!m_nLiveMode && m_pPlayBuffer) {
    m_pPlayBuffer->Close();
    if (m_pPlayBuffer->m_bFastEdit && m_pPlayBuffer->GetCutList()) {
      m_pPlayBuffer->GetCutList()->ClearSegments();
      m_pPlayBuffer->GetCutList()->ClearEdits();
    }
  }
  const bool changed = m_nState != kTransportStopped;
  m_nState = kTransportStopped;
  m_bDevicePlacesPause = false;
  // The device thread has ended, so no level arrives after this: the meters go dark rather than
  // keep the last block's levels and peak marks lit.
  if (changed) ResetVuMeter();
  // The owner's handler of the end message may call StopPlayback again (the main frame's does):
  // only a real change of state is announced, so that can never loop.
  if (!changed || !m_hOwner || !m_hOwner->IsWindow()) return 0;
  const bool posted =
      m_bLoop ? m_hOwner->Post(platform::WM_COMMAND, ID_PLAY_FILE, 0) : m_hOwner->Post(WM_PLAYBACK_ENDED, 0, 0);
  return posted ? 1 : 0;
}

void CTransport::NumberPlayback(CSoundIO* device) {
  if (++g_nLastPlaySerial == 0) ++g_nLastPlaySerial;
  m_nPlaySerial = g_nLastPlaySerial;
  device->m_nPlaySerial = m_nPlaySerial;
}

void CTransport::OnPlaybackEnded(uint32_t serial) {
  // The device's end and a new start cross in the message queue: Play Range pressed as a loop pass
  // ends must not be cut short by that pass's end.
  if (serial == m_nPlaySerial) StopPlayback();
}

void CTransport::ResetVuMeter() {
  if (IMeterFeed* feed = Meters(); feed && feed->HasVuMeter()) feed->ResetMeters();
}

void CTransport::ResumePlayback() {
  m_nState = kTransportPlaying;
  if (CSoundIO* device = Device()) device->Resume();
  if (m_hOwner) m_hOwner->SetTimer(IDT_PLAY_CURSOR, kPlayCursorMs);
}

void CTransport::PausePlayback() {
  if (m_nState != kTransportPlaying && m_nState != kTransportLive) return;
  if (CSoundIO* device = Device()) device->Pause();
  m_nState = kTransportPaused;
}

void CTransport::SkipBack() {
  if (CSoundIO* device = Device()) device->SkipBack();
}

void CTransport::SkipForward() {
  if (CSoundIO* device = Device()) device->SkipForward();
}

bool CTransport::StopReadingPlayBuffer() {
  if (m_nState != kTransportPlaying && m_nState != kTransportPaused) return false;
  if (CSoundIO* device = Device()) {
    device->Stop();
    device->StopThread();
  }
  m_nState = kTransportStopped;
  return true;
}

void CTransport::ForgetBuffer(const CWaveBuffer* buffer) {
  if (!buffer || buffer != m_pPlayBuffer || m_bOwnsPlayBuffer) return;
  if (StopReadingPlayBuffer()) ResetVuMeter();
  DropNextFile();
  m_pPlayBuffer = nullptr;
}

void CTransport::ReleasePlayBuffer() {
  if (m_bOwnsPlayBuffer && m_pPlayBuffer) {
    // The device must not go on reading a buffer that is about to be deleted.
    StopReadingPlayBuffer();
    DropNextFile();
    delete m_pPlayBuffer;
  }
  m_pPlayBuffer = nullptr;
  m_bOwnsPlayBuffer = false;
}

bool CTransport::QueueNextFile(const std::string& path) {
  CSoundIO* device = Device();
  // Only a whole file of its own that plays on to its end can be followed by another.
  if (!device || path.empty() || m_nState != kTransportPlaying || !m_pPlayBuffer || !m_bOwnsPlayBuffer ||
      m_pPlayBuffer->m_bFastEdit || m_bLoop || m_nLiveMode)
    return false;
  DropNextFile();
  auto next = std::make_unique<CWaveBuffer>(4096, 4096);
  next->m_strPath = path;
  if (next->Open(path, true) != 0 || !device->QueueNextPlay(next.get())) return false;
  m_pNextBuffer = std::move(next);
  return true;
}

void CTransport::OnNextFileHeard() {
  CSoundIO* device = Device();
  if (!m_pNextBuffer || !device || device->PlaySource() != m_pNextBuffer.get()) return;
  if (m_bOwnsPlayBuffer) delete m_pPlayBuffer;
  m_pPlayBuffer = m_pNextBuffer.release();
  m_bOwnsPlayBuffer = true;
  ++m_nFilesFollowed;
}

void CTransport::DropNextFile() {
  if (!m_pNextBuffer) return;
  CSoundIO* device = Device();
  if (device && device->PlaySource() == m_pNextBuffer.get()) {
    OnNextFileHeard();
    return;
  }
  if (device) device->CancelNextPlay();
  m_pNextBuffer.reset();
}

uint32_t CTransport::GetPlayPosition() {
  CSoundIO* device = Device();
  uint32_t position = device ? device->GetPlayPosition() : 0;
  if (g_Busy) position += static_cast<uint32_t>(g_ProcessStart);
  return position;
}

std::string CTransport::FormatPlayPosition(bool withFraction) {
  if (!m_pPlayBuffer) return "0:0:0";
  WAVEFORMATEX f;
  m_pPlayBuffer->GetFormat(&f);
  return wavefiles::FormatPositionTime(GetPlayPosition(), f, !withFraction);
}

std::string CTransport::GetPlayFileName() const { return m_pPlayBuffer ? m_pPlayBuffer->GetFileName() : ""; }

bool CTransport::IsPlayingOrRecording() const {
  // A paused preview and a live run are still under way: waits for them go on.
  return m_nState >= kTransportPlaying && m_nState <= kTransportRecording;
}

bool CTransport::PlaybackEnded() const {
  CSoundIO* device = Device();
  return !device || device->m_bEndFlag;
}

void CTransport::SetPlaySpeed(int permille, bool flag) {
  const int speed = permille == 0 ? 1000 : permille;
  // Slow play is on exactly while the speed differs from normal (or the caller says so).
  m_bSpeedFlag = flag || speed != 1000;
  m_nSpeed = speed;
  if (CSoundIO* device = Device()) {
    device->SetReverse(speed < 0);
    device->SetSpeed(std::abs(speed));
  }
}

// ---------------------------------------------------------------- recording

void CTransport::SetState(int state) {
  auto keeps = [](int s) { return s == kTransportRecording || s == kTransportLive; };
  if (keeps(state) && !keeps(m_nState)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    m_nKeepingSinceUs.store(static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000, std::memory_order_release);
  }
  m_nState = state;
}

int64_t CTransport::KeepFromUs(int64_t nowUs) const {
  if (m_nState != kTransportRecording && m_nState != kTransportLive) return nowUs;
  const int64_t since = KeepingSinceUs();
  return since > 0 && since <= nowUs ? since : nowUs;
}

namespace {

// The message for a take's file that could not be made or continued (the buffer takes its name): it
// names the file and the cause, as every failed write does. A take on disk in another format (or
// damaged) has no system cause, and the error of an earlier write is not this one's.
std::string TakeFileFailureText(CWaveBuffer* buffer, const std::string& path, int rc) {
  buffer->m_strPath = path;
  if (rc == WAVERR_BADFORMAT)
    return wave::WithWriteFailureNote(platform::LoadString(IDS_WAVE_ERR_WRITE), path, 0) + "\n" +
           platform::LoadFormatString1(IDS_FILE_PROBLEM_REASON, platform::LoadString(IDS_FILE_REASON_OTHER_FORMAT));
  return CaptureSaveFailureText(IDS_WAVE_ERR_WRITE, buffer);
}

}  // namespace

int CTransport::StartRecording(const WAVEFORMATEX& format, const std::string& path, bool createNew) {
  if (!m_pRecordBuffer) {
    m_pRecordBuffer = std::make_unique<CWaveBuffer>(4096, 4096);
    m_pRecordBuffer->CreateFileIO(WAVE_DEST_WAV);
  }
  CWaveBuffer* buffer = m_pRecordBuffer.get();
  buffer->SetFormat(format);
  if (buffer->IsOpen()) buffer->Close();
  buffer->m_strPath = path;
  m_nPeakLeft = m_nPeakRight = 0;
  if (createNew) m_RecordedParts.clear();
  int rc = 0;
  if (!m_nLiveMode) {
    rc = buffer->Create(format, path, createNew ? 1 : 0, false);
  } else {
    buffer->SetFormat(format);
    buffer->m_nOpenMode = kWaveBufCapture;
    buffer->m_pReadPtr = buffer->m_pDataStart;
    if (!m_strLiveInputName.empty()) rc = buffer->Create(format, m_strLiveInputName, 1, false);
  }
  if (rc != 0) {
    platform::AfxMessageBox(TakeFileFailureText(buffer, m_nLiveMode ? m_strLiveInputName : path, rc));
    return 1;
  }
  m_bWriteFailureShown = false;
  m_qwFinishedPartBytes = 0;
  CSoundIO* device = Device();
  int code = device ? device->OpenRecordDevice() : E_FAIL;
  if (code >= 0) code = device->PrepareRecord(buffer);
  if (code >= 0) code = device->StartRecord();
  if (code >= 0) return 0;
  // Nothing was captured: the file is finished empty rather than left open.
  if (buffer->IsOpen()) {
    buffer->AscendChunks(MMIO_DIRTY);
    buffer->Close();
  }
  // One message, naming the server's or driver's reason, unless the device has given its own.
  const std::string reason = device ? device->RecordSetupError(code) : std::string();
  if (!device || !reason.empty()) {
    std::string text = platform::LoadString(IDS_RECORD_SETUP_ERROR);
    if (!reason.empty()) text += "\n\n" + reason;
    platform::AfxMessageBox(text, platform::MB_ICONHAND);
  }
  return 1;
}

int CTransport::StopRecording() {
  CSoundIO* device = Device();
  const int rc = device ? device->StopRecord() : 0;
  const bool changed = m_nState != kTransportStopped;
  m_nState = kTransportStopped;
  if (changed) ResetVuMeter();
  return rc;
}

int CTransport::CheckRecordFormat(const WAVEFORMATEX& format) {
  CSoundIO* device = Device();
  const int code = device ? device->TestRecordFormat(format) : E_FAIL;
  if (code >= 0) return 0;
  // The device's own words for the code it gave (a server that cannot be reached, a format it
  // refuses), never an empty box.
  std::string text;
  if (device) device->GetErrorText(text, code);
  if (text.empty()) text = platform::LoadString(IDS_RECORD_SETUP_ERROR);
  platform::AfxMessageBox(text, platform::MB_ICONEXCLAMATION);
  return 32;
}

bool CTransport::EvaluateRecordGate() {
  const bool keep = m_nState == kTransportRecording || m_nState == kTransportLive ||
                    (m_nState == kTransportRecordPaused && m_bDevicePlacesPause.load(std::memory_order_acquire));
  if (!m_bVoxOn || !keep) return keep;
  const uint32_t now = m_Tick();
  if (m_nPeakLeft > m_nVoxTripLevel || m_nPeakRight > m_nVoxTripLevel) {
    m_dwLastTrigger = now;
    if (!m_TriggerLog.empty() && !m_bVoxGate && m_nTriggerCount < kTriggerLogEntries) {
      MarkerSlot& entry = m_TriggerLog[static_cast<size_t>(m_nTriggerCount++)];
      CSoundIO* device = Device();
      entry.position = device ? device->GetRecordedBytes() : 0;
      const std::time_t t = m_Now();
      std::tm local{};
      localtime_r(&t, &local);
      char date[16], time[16];
      std::strftime(date, sizeof date, "%m/%d/%y", &local);
      std::strftime(time, sizeof time, "%H:%M:%S", &local);
      std::snprintf(entry.label, sizeof entry.label, "%s, %s", date, time);
    }
    m_bVoxGate = true;
    return true;
  }
  if (now - m_dwLastTrigger > static_cast<uint32_t>(std::max(0, m_nVoxMinDuration))) {
    m_bVoxGate = false;
    return false;
  }
  // Within the minimum duration of the last trigger: the gate stays as it is (a gate that never
  // opened stays closed).
  return m_bVoxGate;
}

void CTransport::ResetTriggerLog(bool keep) {
  if (keep)
    m_TriggerLog.assign(kTriggerLogEntries, MarkerSlot{});
  else
    std::vector<MarkerSlot>().swap(m_TriggerLog);
  m_nTriggerCount = 0;
}

void CTransport::GetTriggerLog(MarkerSlot* entries, int* count) const {
  const int n = m_TriggerLog.empty() ? 0 : m_nTriggerCount;
  if (entries) std::copy_n(m_TriggerLog.begin(), n, entries);
  if (count) *count = n;
}

int CTransport::StartNextRecordPart(CWaveBuffer* buffer) {
  if (!buffer) return 0;
  buffer->AscendChunks(MMIO_DIRTY);
  buffer->Close();
  const std::string current = buffer->GetFileName();
  if (current.empty()) return 0;
  if (m_RecordedParts.empty()) m_RecordedParts.push_back(current);
  const std::string next = RemoveFileExtension(current) + "_part" + std::to_string(m_RecordedParts.size() + 1) + ".wav";
  WAVEFORMATEX f;
  buffer->GetFormat(&f);
  if (const int rc = buffer->Create(f, next, 1, false); rc != 0) {
    TellRecordWriteFailure(TakeFileFailureText(buffer, next, rc));
    return 0;
  }
  m_RecordedParts.push_back(next);
  platform::MarkRecording(next, true);
  return 1;
}

std::string CTransport::GetRecordedFile(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_RecordedParts.size()) return "";
  return m_RecordedParts[static_cast<size_t>(index)];
}

void CTransport::OnRecordWriteFailed() {
  TellRecordWriteFailure(CaptureSaveFailureText(IDS_WAVE_ERR_WRITE, m_pRecordBuffer.get()));
  StopRecording();
}

void CTransport::TellRecordWriteFailure(std::string text, unsigned flags) {
  if (m_bWriteFailureShown) return;
  m_bWriteFailureShown = true;
  const CSoundIO* device = Device();
  WAVEFORMATEX format{};
  if (m_pRecordBuffer) m_pRecordBuffer->GetFormat(&format);
  const std::string lost = LostCaptureSecondsText(device ? device->LostCaptureFrames() : 0, format.nSamplesPerSec);
  if (!lost.empty()) text += "\n\n" + platform::FormatString1(kRecordSoundLostBeforeFailureText, lost);
  platform::AfxMessageBox(text, flags);
}

// ---------------------------------------------------------------- meters

void CTransport::UpdateMeters(const uint8_t* raw, CWaveBuffer* buffer, int64_t bytes) {
  std::lock_guard lock(m_MeterLock);
  const uint32_t now = m_Tick();
  if (m_bMeterTicked && now - m_dwLastMeterTick < kMeterIntervalMs) return;
  m_bMeterTicked = true;
  m_dwLastMeterTick = now;
  IMeterFeed* feed = Meters();
  if (!feed) return;
  if (!raw || !buffer) {
    feed->ResetMeters();
    feed->ClearXYDisplay();
    return;
  }
  const bool abortedRun = g_Busy != 0 && g_Abort != 0;
  int32_t left = 0, right = 0;
  if (feed->HasVuMeter() && !abortedRun) {
    buffer->GetRawPeaks(raw, bytes, &left, &right);
    m_nPeakLeft = left;
    m_nPeakRight = right;
    feed->ShowLevels(left, right, buffer->GetSampleRate());
  }
  platform::HWND analyser = abortedRun ? nullptr : feed->VisibleAnalyser();
  const bool xy = feed->XYDisplayRunning();
  if (!analyser && !xy) return;
  MeterBlock block;
  block.raw.assign(raw, raw + std::max<int64_t>(0, bytes));
  buffer->GetFormat(&block.format);
  block.peakLeft = left;
  block.peakRight = right;
  if (analyser) {
    feed->LoadAnalyser(block);
    analyser->Post(WM_ANALYSER_NEWDATA, 0, 0);
  }
  if (xy) feed->LoadXYDisplay(block);
}

// ---------------------------------------------------------------- helpers

void PostToMainWindow(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  CTransport* transport = Transport();
  platform::HWND window = transport ? transport->MainWnd() : platform::MainWindow();
  if (window) window->Post(msg, wParam, lParam);
}

bool RouteDeviceMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  CTransport* transport = Transport();
  CSoundIO* device = transport ? transport->Device() : SoundDevice();
  switch (msg) {
    case MM_WOM_DONE:
      if (device) device->OnPlayBufferDone(wParam, lParam);
      return true;
    case MM_WIM_DATA:
      if (device) device->OnRecordBufferDone(wParam, lParam);
      return true;
    case WM_PLAYBACK_ENDED:
      if (transport) transport->OnPlaybackEnded(static_cast<uint32_t>(wParam));
      return true;
    default: return false;
  }
}

int64_t UnpackRawSamples(const uint8_t* raw, int32_t* out, int64_t byteCount, int bits, int formatTag) {
  if (!raw || !out || byteCount <= 0) return 0;
  if (formatTag == WAVE_FORMAT_IEEE_FLOAT) {
    const int64_t n = byteCount / 4;
    for (int64_t i = 0; i < n; ++i) {
      float f;
      std::memcpy(&f, raw + 4 * i, 4);
      out[i] = FloatSampleToInternal(f);
    }
    return byteCount;
  }
  switch (bits) {
    case 8:
      for (int64_t i = 0; i < byteCount; ++i) out[i] = (static_cast<int32_t>(raw[i]) - 128) * 65536;
      break;
    case 16:
      for (int64_t i = 0; i < byteCount / 2; ++i)
        out[i] = static_cast<int32_t>(static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8))) * 256;
      break;
    case 20:
    case 24:
      for (int64_t i = 0; i < byteCount / 3; ++i) {
        const uint8_t* p = raw + 3 * i;
        const uint32_t u =
            static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
        out[i] = static_cast<int32_t>(u << 8) >> 8;
      }
      break;
    case 32:
      for (int64_t i = 0; i < byteCount / 4; ++i) {
        uint32_t u;
        std::memcpy(&u, raw + 4 * i, 4);
        out[i] = static_cast<int32_t>(u) >> 8;
      }
      break;
    default: break;
  }
  return byteCount;
}

int SetProcessingMode(int channelMode, int flag) {
  g_nProcessingChannelMode = channelMode >= 12 ? 0 : channelMode;
  g_SelectiveFilter = flag;
  return 1;
}
