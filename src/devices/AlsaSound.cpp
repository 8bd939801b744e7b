/*
 * Plays and records wave data through a backend that reports finished buffers by window message,
 * so the work here is done in calls from the transport and in message handlers. For playback,
 * PreparePlay opens the output and allocates blocks, StartPlay fills the headers, and
 * OnPlayBufferDone refills each one as it returns until the range ends. Stream playback instead
 * takes blocks from a producer through StartStreamPlay, QueuePlayBlock and EndStreamPlay.
 * Recording goes through OpenRecordDevice, PrepareRecord, StartRecord, OnRecordBufferDone and
 * StopRecord. The byte counters for queued, played and end positions are shared by these steps and
 * have to be moved together.
 */
#include "devices/AlsaSound.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "devices/AlsaBackend.h"
#include "devices/CaptureStore.h"
#include "devices/SampleConvert.h"
#include "devices/Transport.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "wave/WaveBuffer.h"

namespace {

// Streaming holds one header back for the next block while others play, so fewer than two could
// never queue anything.
constexpr int kMinBuffersInUse = 2;
constexpr int kMinRecordBufferSamples = 1024;
constexpr int kRecordBuffersPerSecond = 18;
constexpr int kMinPlayBufferSamples = 256;
constexpr int kMaxPlayBufferSamples = 1 << 20;

// Rounds the bits up to whole bytes: 12 and 16 bits give 2, 24 bits give 3. The floor of 1 keeps a
// format with 0 bits from causing a division by zero in QueuePlayBlock.
int BytesPerSample(const WAVEFORMATEX& f) { return std::max(1, (f.wBitsPerSample + 7) / 8); }

}  // namespace

CMMEAudio::CMMEAudio(std::unique_ptr<IWaveBackend> backend)
    : m_pBackend(backend ? std::move(backend) : MakeAlsaBackend()) {
  // In m_PlayFree, 1 marks a header that may be filled and 0 one that is queued or held for the
  // stream.
  m_PlayFree.fill(1);
}

CMMEAudio::~CMMEAudio() {
  // The owner calls Close first; whatever is still open is let go without notifying anyone.
  if (m_hOutput) {
    // Reset comes before close and before the members are destroyed, since queued headers point
    // into m_PlayData.
    m_pBackend->ResetOutput();
    m_pBackend->CloseOutput();
  }
  if (m_hInput) {
    m_pBackend->ResetInput();
    m_pBackend->CloseInput();
  }
}

// Opens nothing and reports success; the output is opened in PreparePlay, when the format is
// known.
int CMMEAudio::Open(platform::HWND) { return 0; }
int CMMEAudio::OpenRecordDevice() {
  // The transport opens the device once the press of Rec has asked the device about the format and
  // made the file, on a busy machine or a slow disk a while after the press: the recording still
  // begins at the press. (steady_clock is CLOCK_MONOTONIC, the transport's clock.)
  const int64_t now = SteadyClockNs();
  const CTransport* transport = Transport();
  m_nRecordPressNs = transport ? transport->KeepFromUs(now / 1000) * 1000 : now;
  return 0;
}
void CMMEAudio::Close() {}
void CMMEAudio::StopThread() {}

// The text is both stored in the argument and returned. Only kInputGone uses the stored reason;
// other codes get the general unsupported-format text.
std::string CMMEAudio::GetErrorText(std::string& text, int code) {
  text = code == kInputGone && !m_strRecordError.empty() ? m_strRecordError
                                                         : platform::LoadString(IDS_DEVICE_FORMAT_UNSUPPORTED);
  return text;
}

void CMMEAudio::SetRecordDeviceId(int id) {
  m_nRecordDeviceId = id;
  m_pBackend->SetInputDevice(id);
}

void CMMEAudio::SetRecordDeviceName(const std::string& name) {
  m_strRecordDeviceName = name;
  m_pBackend->SetDeviceName(SoundDirection::Capture, name);
}

// An empty result means there is nothing to complain about: either no device was chosen by name or
// the chosen one is still listed.
std::string CMMEAudio::ChosenDeviceGoneText(SoundDirection direction) const {
  const bool capture = direction == SoundDirection::Capture;
  const std::string& name = capture ? m_strRecordDeviceName : m_strPlayDeviceName;
  if (name.empty() || m_pBackend->DeviceListed(direction)) return {};
  return platform::FormatString1(capture ? kRecordSourceGoneText : kPlayDeviceGoneText,
                                 AlsaDeviceText(direction, name));
}

// On failure the reason stays in m_strRecordError, where GetErrorText and RecordSetupError pick it
// up.
bool CMMEAudio::ChosenInputPresent() {
  std::string gone = ChosenDeviceGoneText(SoundDirection::Capture);
  if (gone.empty()) return true;
  m_strRecordError = std::move(gone);
  return false;
}

void CMMEAudio::SetPlayDeviceId(int id) {
  m_nPlayDeviceId = id;
  m_pBackend->SetOutputDevice(id);
}

void CMMEAudio::SetPlayDeviceName(const std::string& name) {
  m_strPlayDeviceName = name;
  m_pBackend->SetDeviceName(SoundDirection::Playback, name);
}

// 0 asks for the default and other values are clamped, so 100 becomes 256. It has to be called
// while the output is closed and before PreparePlay: the blocks are sized from this number,
// RefillHeader takes it as their capacity, and Stop puts the default back when it closes an
// output.
void CMMEAudio::SetPlayBufferFrames(int frames) {
  m_nSamplesPerBuffer =
      frames == 0 ? kDefaultPlayBufferSamples : std::clamp(frames, kMinPlayBufferSamples, kMaxPlayBufferSamples);
}

void CMMEAudio::ShowOpenError(const std::string& error) {
  platform::AfxMessageBox(error.substr(0, 128), platform::MB_ICONEXCLAMATION);
}

// Rounds down to a whole frame, so 10 with 4-byte frames gives 8. A position beyond 32 bits is
// held at the largest aligned value, 4294967292 for 4-byte frames, rather than wrapping. A zero
// nBlockAlign counts as 1.
uint32_t CMMEAudio::AlignDown(uint64_t position) const {
  const uint64_t align = std::max<uint16_t>(1, m_PlayFormat.nBlockAlign);
  return static_cast<uint32_t>(std::min<uint64_t>(position - position % align, UINT32_MAX - UINT32_MAX % align));
}

// Maps the address carried by a message back to a header index by comparing addresses, without
// dereferencing it; -1 means it is none of ours.
int CMMEAudio::PlayHeaderIndex(platform::LPARAM header) const {
  for (int i = 0; i < kPlayHeaders; ++i)
    if (reinterpret_cast<platform::LPARAM>(&m_PlayHdr[static_cast<size_t>(i)]) == header) return i;
  return -1;
}

int CMMEAudio::RecordHeaderIndex(platform::LPARAM header) const {
  for (int i = 0; i < kRecordHeaders; ++i)
    if (reinterpret_cast<platform::LPARAM>(&m_RecordHdr[static_cast<size_t>(i)]) == header) return i;
  return -1;
}

// A header counts as queued only if it is not free and dwUser holds its own index. The stream's
// current header, held but not yet written, has dwUser -1 and is therefore left out.
int CMMEAudio::QueuedHeaders() const {
  int n = 0;
  for (int i = 0; i < kPlayHeaders; ++i)
    if (m_PlayFree[static_cast<size_t>(i)] == 0 && m_PlayHdr[static_cast<size_t>(i)].dwUser == i) ++n;
  return n;
}

// ---------------------------------------------------------------- playback

bool CMMEAudio::AllocatePlayBlocks() {
  // Each block holds twice the nominal buffer. RefillHeader uses only the first half; the spare
  // room is for stream blocks, whose size the producer decides.
  const size_t bytes = 2u * static_cast<size_t>(m_nSamplesPerBuffer) * BytesPerSample(m_PlayFormat);
  try {
    for (auto& block : m_PlayData) block.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    FreePlayBlocks();
    return false;
  }
  for (size_t i = 0; i < m_PlayHdr.size(); ++i) {
    // The lpData pointers stay valid only while the vectors keep their size, so the blocks must
    // not be resized while headers are in use.
    m_PlayHdr[i] = WAVEHDR{};
    m_PlayHdr[i].lpData = m_PlayData[i].data();
    m_PlayFree[i] = 1;
  }
  return true;
}

void CMMEAudio::FreePlayBlocks() {
  for (size_t i = 0; i < m_PlayHdr.size(); ++i) {
    m_PlayHdr[i] = WAVEHDR{};
    m_PlayFree[i] = 1;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(m_PlayData[i]);
  }
}

// Opens the output in the source's format and allocates the blocks, but queues nothing. An output
// still open is stopped first, and any file queued to follow is forgotten. If a step fails, no
// handle is left open and E_FAIL is returned.
int CMMEAudio::PreparePlay(CWaveBuffer* source, bool stream, int prerollBlocks) {
  if (m_hOutput) Stop();
  m_pSource = m_pReadSource = source;
  m_pNextSource = nullptr;
  m_bReadSwitched = false;
  m_pHeardConverted.reset();
  m_pNextConverted.reset();
  m_bStream = stream;
  m_nBuffersInUse = prerollBlocks;
  m_nCurrentHeader = 0;
  if (!source) return E_FAIL;
  source->GetFormat(&m_PlayFormat);
  m_bRefusedFormat = false;
  // A chosen output that has gone is named; nothing plays through another device in its place.
  if (const std::string gone = ChosenDeviceGoneText(SoundDirection::Playback); !gone.empty()) {
    platform::AfxMessageBox(gone, platform::MB_ICONEXCLAMATION);
    return E_FAIL;
  }
  std::string error;
  bool refused = false;
  uintptr_t handle = m_pBackend->OpenOutput(m_PlayFormat, &error, &refused);
  // One failed open is tried again before the user is told.
  if (!handle) handle = m_pBackend->OpenOutput(m_PlayFormat, &error, &refused);
  m_bRefusedFormat = !handle && refused;
  if (!handle) {
    ShowOpenError(error);
    return E_FAIL;
  }
  m_hOutput = handle;
  if (!AllocatePlayBlocks()) {
    m_pBackend->CloseOutput();
    m_hOutput = 0;
    return E_FAIL;
  }
  m_bPrepared = true;
  m_bStarted = false;
  return 0;
}

// Moves the read position of the file being read, through its converter if it has one; the
// position is in bytes of the output format. If a direct seek fails, the source is closed.
bool CMMEAudio::PositionSource(uint32_t position) {
  if (CConvertedSource* converted = ReadConverted()) return converted->SeekTo(position);
  if (m_pReadSource->Seek(position, 0) < 0) {
    m_pReadSource->Close();
    return false;
  }
  return true;
}

// Reads the next piece of the range into header i and queues it. True means the full amount wanted
// was queued; false tells the filling loops to stop. With 8192 bytes wanted, 5001 read and 4-byte
// frames, 5000 are queued, m_dwEnd moves to the end of those 5000 and the result is false.
bool CMMEAudio::RefillHeader(int i) {
  WAVEHDR& header = m_PlayHdr[static_cast<size_t>(i)];
  const uint32_t capacity = static_cast<uint32_t>(m_nSamplesPerBuffer) * BytesPerSample(m_PlayFormat);
  const uint32_t want = std::min(capacity, m_dwEnd - m_dwQueued);
  int64_t got = ReadSource(want, header.lpData);
  got = got < 0 ? 0 : AlignDown(static_cast<uint64_t>(got));
  // The data ended before the range did (a short or failed read): the range ends there, so
  // playback finishes through the usual end of range.
  if (got < want) m_dwEnd = m_dwQueued + static_cast<uint32_t>(got);
  if (got == 0) return false;
  header.dwBufferLength = static_cast<uint32_t>(got);
  header.dwUser = i;
  header.dwFlags = WHDR_PREPARED | WHDR_INQUEUE;
  // The stamps are set before the write because the header belongs to the worker afterwards.
  // OnPlayBufferDone compares them to tell whether the buffer still counts for the current
  // position and file.
  m_PlayGeneration[static_cast<size_t>(i)] = m_nGeneration;
  m_PlayFile[static_cast<size_t>(i)] = m_nReadFile;
  m_PlayFree[static_cast<size_t>(i)] = 0;
  if (!m_pBackend->WriteOutput(&header)) {
    header = WAVEHDR{};
    header.lpData = m_PlayData[static_cast<size_t>(i)].data();
    m_PlayFree[static_cast<size_t>(i)] = 1;
    // A refused write ends the range at what is already queued, so playback finishes once those
    // buffers have been heard.
    m_dwEnd = m_dwQueued;
    return false;
  }
  m_dwQueued += static_cast<uint32_t>(got);
  m_nWritten += static_cast<uint64_t>(got);
  return got == want;
}

int64_t CMMEAudio::ReadSource(uint32_t bytes, uint8_t* destination) {
  if (CConvertedSource* converted = ReadConverted()) return converted->Read(destination, bytes);
  return m_pReadSource->ReadBytes(bytes, destination);
}

// The length of the file being heard, in bytes of the output format, which for a converted file
// differs from its size on disk.
uint32_t CMMEAudio::SourceLength() {
  if (m_pHeardConverted) return AlignDown(static_cast<uint64_t>(m_pHeardConverted->Length()));
  return AlignDown(m_pSource->GetDataSize());
}

// Plays from start to end, both in bytes; an end of 0 or past the data means the whole rest. With
// a length of 1000, a start of 1500 becomes 1000 and the range is empty. An end before the start
// also gives an empty range.
int CMMEAudio::StartPlay(uint32_t start, uint32_t end) {
  if (!m_pSource || !m_bPrepared) return E_FAIL;
  m_pReadSource = m_pSource;
  m_bReadSwitched = false;
  m_nWritten = 0;
  const uint32_t length = SourceLength();
  start = std::min(AlignDown(start), length);
  if (!PositionSource(start)) {
    FreePlayBlocks();
    return E_FAIL;
  }
  end = AlignDown(end);
  if (end == 0 || end > length) end = length;
  if (end < start) end = start;
  m_dwStart = m_dwQueued = m_dwPlayed = start;
  // The backend's byte position plus this base gives the place in the file: started at 8000, a
  // device position of 2000 means 10000.
  m_nPositionBase = start;
  m_dwEnd = end;
  m_bEndFlag = false;
  // Output is held while the headers fill, so it does not begin with only the first one queued.
  m_pBackend->PauseOutput();
  for (int i = 0; i < kPlayHeaders && m_dwQueued < m_dwEnd; ++i)
    if (!RefillHeader(i)) break;
  // An empty range has no buffer whose completion would end it: end it through the same message.
  if (QueuedHeaders() == 0) PostToMainWindow(MM_WOM_DONE, m_hOutput, 0);
  m_pBackend->RestartOutput();
  return 0;
}

// Sets up the counters and leaves the output paused; QueuePlayBlock restarts it once the pre-roll
// is there, or EndStreamPlay does if the stream ends sooner.
int CMMEAudio::StartStreamPlay(uint32_t start, uint32_t end) {
  if (!m_pSource || !m_bPrepared) return E_FAIL;
  m_nBuffersInUse = std::clamp(m_nBuffersInUse, kMinBuffersInUse, kPlayHeaders);
  m_dwStart = m_dwQueued = m_dwPlayed = start;
  m_nStreamedBlocks = 0;
  m_bStarted = false;
  m_bEndFlag = false;
  m_nCurrentHeader = 0;
  // Header 0 becomes the current one: held, so nobody else takes it, but with dwUser -1 so
  // QueuedHeaders does not count it.
  m_PlayFree[0] = 0;
  m_PlayHdr[0].dwFlags = WHDR_DONE;
  m_PlayHdr[0].dwUser = -1;
  m_dwEnd = end;
  m_pBackend->PauseOutput();
  return 0;
}

// Packs one block into the current header and queues it. The header for the following block is
// reserved first, so when none is free E_FAIL is returned with the block untouched and the same
// block can be offered again later.
int CMMEAudio::QueuePlayBlock(CWaveBuffer* block, bool last) {
  if (!m_bPrepared || !block) return E_FAIL;
  // Finished buffers come back as messages: let them in before looking for a free one.
  platform::PumpMessages();
  // The pumped messages may have led to Stop, which frees the blocks, so the state is checked
  // again.
  if (!m_bPrepared) return E_FAIL;
  int reserve = -1;
  for (int j = 0; j < m_nBuffersInUse && j < kPlayHeaders; ++j) {
    if (j != m_nCurrentHeader && m_PlayFree[static_cast<size_t>(j)] == 1) {
      reserve = j;
      break;
    }
  }
  if (reserve < 0) return E_FAIL;
  m_PlayFree[static_cast<size_t>(reserve)] = 0;

  const int current = m_nCurrentHeader;
  WAVEHDR& header = m_PlayHdr[static_cast<size_t>(current)];
  const int bps = BytesPerSample(m_PlayFormat);
  // A block larger than a header's data block would lose samples: it holds twice the nominal
  // buffer, which a 4096-frame stereo block never exceeds.
  const int64_t capacity = static_cast<int64_t>(m_PlayData[static_cast<size_t>(current)].size()) / bps;
  const int64_t samples = std::clamp<int64_t>(block->m_pEndPtr - block->m_pDataStart, 0, capacity);
  const int64_t bytes = AlignDown(static_cast<uint64_t>(samples * bps));
  block->PackSamples(0, header.lpData, bytes, m_PlayFormat.wBitsPerSample, block->m_pDataStart,
                     m_PlayFormat.wFormatTag);
  header.dwBufferLength = static_cast<uint32_t>(bytes);
  header.dwUser = current;
  header.dwFlags = WHDR_PREPARED | WHDR_INQUEUE;
  m_PlayGeneration[static_cast<size_t>(current)] = m_nGeneration;
  m_PlayFree[static_cast<size_t>(current)] = 0;
  ++m_nStreamedBlocks;
  // One header in use is always kept back as the current one, so the pre-roll is complete at one
  // less than the number in use: with 4 in use, output starts at the third block. A last block
  // starts it earlier.
  if (!m_bStarted && (m_nStreamedBlocks >= m_nBuffersInUse - 1 || last)) {
    m_pBackend->RestartOutput();
    m_bStarted = true;
  }
  if (!m_pBackend->WriteOutput(&header)) {
    // The current header goes back to its held, unwritten state and the reserved one is freed, so
    // the next call fills the same header.
    --m_nStreamedBlocks;
    header.dwUser = -1;
    header.dwFlags = WHDR_DONE;
    m_PlayFree[static_cast<size_t>(reserve)] = 1;
    return E_FAIL;
  }
  m_dwQueued += static_cast<uint32_t>(bytes);
  m_bEndFlag = false;  // the stream goes on: it has not run dry
  if (last) {
    // Nothing follows the last block, so the reserved header is given back instead of becoming
    // current.
    m_PlayFree[static_cast<size_t>(reserve)] = 1;
  } else {
    m_nCurrentHeader = reserve;
    m_PlayHdr[static_cast<size_t>(reserve)].dwFlags = WHDR_DONE;
    m_PlayHdr[static_cast<size_t>(reserve)].dwUser = -1;
    // Marks the block as empty so the producer can fill it again from its start.
    block->m_pEndPtr = block->m_pDataStart;
  }
  return 0;
}

void CMMEAudio::EndStreamPlay() {
  if (!m_bPrepared || !m_bStream) return;
  // No more blocks will complete the pre-roll: what is queued plays as it is.
  if (!m_bStarted) {
    m_pBackend->RestartOutput();
    m_bStarted = true;
  }
  // With nothing queued, no completion message would arrive to raise the end flag.
  if (QueuedHeaders() == 0) m_bEndFlag = true;
}

// Takes back a finished header, counts it, refills it and checks for the end. A message from an
// output since closed is ignored because its handle no longer matches or m_bPrepared is off.
void CMMEAudio::OnPlayBufferDone(platform::WPARAM output, platform::LPARAM headerAddress) {
  if (!m_hOutput || output != m_hOutput || !m_bPrepared) return;
  if (headerAddress != 0) {
    const int i = PlayHeaderIndex(headerAddress);
    if (i < 0) return;
    WAVEHDR& header = m_PlayHdr[static_cast<size_t>(i)];
    // A second message for a header already taken back, or refilled and queued again but not
    // finished, stops here and is not counted twice.
    if (header.dwUser != i || !(header.dwFlags & WHDR_DONE) || m_PlayFree[static_cast<size_t>(i)] != 0) return;
    header.dwFlags &= ~(WHDR_PREPARED | WHDR_INQUEUE);
    // A buffer written before the last reset was not heard: it neither moves the played count nor
    // the meters.
    if (m_PlayGeneration[static_cast<size_t>(i)] == m_nGeneration &&
        m_PlayFile[static_cast<size_t>(i)] == m_nReadFile) {
      m_dwPlayed += header.dwBufferLength;
      if (header.dwBufferLength != 0)
        if (CTransport* transport = Transport())
          transport->UpdateMeters(header.lpData, m_pHeardConverted ? m_pHeardConverted->TargetFormat() : m_pSource,
                                  header.dwBufferLength);
    }
    // A count past the end is carried over to the start of the range: with start 200 and end 1000,
    // 1100 becomes 300.
    if (m_dwPlayed > m_dwEnd) m_dwPlayed = m_dwPlayed - m_dwEnd + m_dwStart;
    header.dwUser = -1;
    header.dwFlags = 0;
    m_PlayFree[static_cast<size_t>(i)] = 1;
    // The switch must come before the refill: it opens a new range, so this same header can carry
    // the first bytes of the next file without a gap.
    if (m_dwQueued >= m_dwEnd && m_pNextSource && !m_bStream) SwitchReadToNext();
    if (m_dwQueued < m_dwEnd && !m_bStream) RefillHeader(i);
    FollowNextIfHeard();
  }
  if (m_bStream) {
    if (m_dwQueued >= m_dwEnd) m_dwQueued = 0;
    // The producer fell behind or finished: everything queued has been heard.
    if (m_bStarted && QueuedHeaders() == 0) m_bEndFlag = true;
    return;
  }
  // Everything must be read, returned and counted as played. After a switch the counters already
  // describe the next file, so the end of the first one does not stop playback.
  if (m_dwQueued >= m_dwEnd && QueuedHeaders() == 0 && m_dwPlayed >= m_dwEnd) {
    m_bEndFlag = true;
    if (CTransport* transport = Transport()) transport->StopPlayback();
  }
}

// Arranges for another file to follow without a gap on the same output. It is refused once nothing
// is queued or the end was reached, as there is then no playback left to join, and while another
// file is already waiting.
bool CMMEAudio::QueueNextPlay(CWaveBuffer* next) {
  if (!next || !m_hOutput || !m_bPrepared || m_bStream || !m_pSource || m_pNextSource || m_bReadSwitched ||
      m_bEndFlag || QueuedHeaders() == 0)
    return false;
  WAVEFORMATEX f;
  next->GetFormat(&f);
  const WAVEFORMATEX& p = m_PlayFormat;
  const bool same = SameSampleFormat(f, p);
  // Another format is converted to the output's, which goes on as it is.
  if (!same) {
    m_pNextConverted = CConvertedSource::Make(next, p);
    // Positions and ranges are 32-bit byte counts, so a longer converted file cannot be followed.
    if (!m_pNextConverted || m_pNextConverted->Length() > UINT32_MAX) {
      m_pNextConverted.reset();
      return false;
    }
  }
  m_pNextSource = next;
  // Headers left free when the range was all read go on with the file at once.
  if (m_dwQueued >= m_dwEnd) {
    SwitchReadToNext();
    for (int i = 0; i < kPlayHeaders && m_dwQueued < m_dwEnd; ++i)
      if (m_PlayFree[static_cast<size_t>(i)] == 1 && !RefillHeader(i)) break;
  }
  return true;
}

void CMMEAudio::CancelNextPlay() {
  // Once headers hold the queued file it plays on; the transport then takes it (PlaySource).
  if (m_bReadSwitched) return;
  m_pNextSource = nullptr;
  m_pNextConverted.reset();
}

// Moves reading, but not hearing, to the next file: headers of the old file are still playing. If
// the seek to its start fails, nothing changes and the old range simply ends.
void CMMEAudio::SwitchReadToNext() {
  if (!m_pNextSource || m_bReadSwitched) return;
  if (m_pNextConverted ? !m_pNextConverted->SeekTo(0) : m_pNextSource->Seek(0, 0) < 0) return;
  // Saved before m_dwEnd is overwritten; HeardBytes and Reposition need the old file's end until
  // the new one is heard.
  m_dwHeardEnd = m_dwEnd;
  m_pReadSource = m_pNextSource;
  m_pNextSource = nullptr;
  m_bReadSwitched = true;
  // Total bytes written since the last start or jump, which is the device position at which the
  // new file begins.
  m_nSwitchAt = m_nWritten;
  // Old-file headers still queued now carry a different number, so their completion does not add
  // to the new file's played count.
  ++m_nReadFile;
  m_dwStart = m_dwQueued = m_dwPlayed = 0;
  m_dwEnd =
      AlignDown(m_pNextConverted ? static_cast<uint64_t>(m_pNextConverted->Length()) : m_pReadSource->GetDataSize());
}

// Makes the next file the current one once the device has passed the switch point.
void CMMEAudio::FollowNextIfHeard() {
  uint64_t bytes = 0;
  if (!m_bReadSwitched || !m_pBackend->GetOutputPosition(&bytes) || bytes <= m_nSwitchAt) return;
  m_pSource = m_pReadSource;
  m_pHeardConverted = std::move(m_pNextConverted);
  m_bReadSwitched = false;
  // The device position keeps running across files, so the bytes before the switch are subtracted:
  // with a switch at 40000, a device position of 41000 is byte 1000 of the new file.
  m_nPositionBase = -static_cast<int64_t>(m_nSwitchAt);
  if (CTransport* transport = Transport()) transport->OnNextFileHeard();
}

int CMMEAudio::Stop() {
  if (CTransport* transport = Transport()) transport->UpdateMeters(nullptr, nullptr, 0);
  m_pNextSource = nullptr;
  // After the switch, the converter belongs to a file already being read and is kept; PreparePlay
  // drops it.
  if (!m_bReadSwitched) m_pNextConverted.reset();
  if (m_hOutput) {
    // The reset must come before FreePlayBlocks, because queued headers still point into the
    // blocks.
    m_pBackend->ResetOutput();
    m_bPrepared = false;
    m_nStreamedBlocks = 0;
    m_bStarted = false;
    FreePlayBlocks();
    m_pBackend->CloseOutput();
    m_hOutput = 0;
    m_nSamplesPerBuffer = kDefaultPlayBufferSamples;
  }
  return 0;
}

void CMMEAudio::Pause() {
  if (m_hOutput) m_pBackend->PauseOutput();
}

void CMMEAudio::Resume() {
  if (m_hOutput) m_pBackend->RestartOutput();
}

// Callers get bytes of the source file, so the position of a converted file is translated back
// from output bytes.
uint32_t CMMEAudio::GetPlayPosition() {
  const uint32_t heard = HeardBytes();
  if (m_pHeardConverted && m_hOutput && !m_bStream) return static_cast<uint32_t>(m_pHeardConverted->SourceBytes(heard));
  return heard;
}

// For a file, the position comes from the device, which is finer than counting finished buffers,
// and is held between 0 and the end of the file heard. Streams and a closed output use the played
// count instead.
uint32_t CMMEAudio::HeardBytes() {
  if (m_hOutput && !m_bStream) {
    uint64_t bytes = 0;
    if (!m_pBackend->GetOutputPosition(&bytes)) return 0;
    // While the headers already hold the queued file, what is heard is still the file before.
    const int64_t end = m_bReadSwitched ? m_dwHeardEnd : std::max(m_dwEnd, m_dwStart);
    return static_cast<uint32_t>(std::clamp<int64_t>(m_nPositionBase + static_cast<int64_t>(bytes), 0, end));
  }
  return m_dwPlayed;
}

// Jumps inside the file being heard, without filling headers itself: the ones the reset returns
// arrive as messages and OnPlayBufferDone refills them from here.
void CMMEAudio::Reposition(uint32_t position) {
  m_pBackend->ResetOutput();
  // Buffers handed back by the reset were never heard; they refill from the new position.
  ++m_nGeneration;
  if (m_bReadSwitched) {
    // A jump inside the file heard: the queued file waits again for the end of its range.
    m_pNextSource = m_pReadSource;
    m_pReadSource = m_pSource;
    m_bReadSwitched = false;
    m_dwEnd = m_dwHeardEnd;
    // Headers filled from the next file no longer match, so they cannot count towards this one.
    ++m_nReadFile;
  }
  m_nWritten = 0;
  position = std::min(AlignDown(position), m_dwEnd);
  // If the seek fails, the range is cut to nothing at this position and playback ends.
  if (!PositionSource(position)) m_dwEnd = position;
  // Played and queued both restart at the new position, so the end is reached exactly when the
  // rest of the range has been heard.
  m_dwStart = m_dwQueued = m_dwPlayed = position;
  m_nPositionBase = position;
  m_pBackend->RestartOutput();
}

void CMMEAudio::SkipForward() {
  if (!m_hOutput || m_bStream || !m_pSource) return;
  m_pBackend->PauseOutput();
  // One second further, added in 64 bits so a position near the 32-bit limit does not wrap. At
  // 176400 bytes per second, 352800 becomes 529200; Reposition holds the result to the end of the
  // range.
  const uint64_t position = static_cast<uint64_t>(HeardBytes()) + m_PlayFormat.nAvgBytesPerSec;
  Reposition(static_cast<uint32_t>(std::min<uint64_t>(position, UINT32_MAX)));
}

void CMMEAudio::SkipBack() {
  if (!m_hOutput || m_bStream || !m_pSource) return;
  m_pBackend->PauseOutput();
  const uint32_t current = HeardBytes();
  const uint32_t second = m_PlayFormat.nAvgBytesPerSec;
  // Within the first second the jump goes to the start, since the unsigned subtraction would wrap.
  Reposition(current > second ? current - second : 0);
}

void CMMEAudio::SeekPermille(int permille) {
  if (!m_hOutput || m_bStream || !m_pSource) return;
  m_pBackend->PauseOutput();
  // A double keeps the product exact where 32 bits would overflow: 250 permille of 705600 is
  // 176400.
  const double length = SourceLength();
  Reposition(static_cast<uint32_t>(length * std::clamp(permille, 0, 1000) / 1000.0));
}

// ---------------------------------------------------------------- recording

int CMMEAudio::TestRecordFormat(const WAVEFORMATEX& format) {
  // An input that has gone is no format question: it is named, and nothing else is tried.
  m_strRecordError.clear();
  if (!ChosenInputPresent()) return kInputGone;
  if (m_pBackend->QueryInput(format) || m_pBackend->QueryInput(format)) return 0;
  return E_FAIL;
}

void CMMEAudio::FreeRecordBlocks() {
  for (size_t i = 0; i < m_RecordData.size(); ++i) {
    m_RecordHdr[i] = WAVEHDR{};
    std::vector<uint8_t>().swap(m_RecordData[i]);
  }
}

// Opens the input in the target's format and queues the headers, leaving capture to StartRecord.
// An input still open is reset and closed first. Failures leave no input open, with the reason in
// m_strRecordError where one is known.
int CMMEAudio::PrepareRecord(CWaveBuffer* target) {
  if (m_hInput) {
    m_pBackend->ResetInput();
    m_pBackend->CloseInput();
    m_hInput = 0;
    FreeRecordBlocks();
  }
  m_pTarget = target;
  if (!target) return E_FAIL;
  target->GetFormat(&m_RecordFormat);
  std::string error;
  m_strRecordError.clear();
  if (!ChosenInputPresent()) return kInputGone;
  uintptr_t handle = m_pBackend->OpenInput(m_RecordFormat, &error);
  if (!handle) handle = m_pBackend->OpenInput(m_RecordFormat, &error);
  if (!handle) {
    // The transport names this reason in its one message about the failed set-up.
    m_strRecordError = error.substr(0, 128);
    return E_FAIL;
  }
  m_hInput = handle;
  const int bps = BytesPerSample(m_RecordFormat);
  const int channels = std::max<int>(1, m_RecordFormat.nChannels);
  CTransport* transport = Transport();
  int samples = 0;
  if (transport && transport->GetLiveMode())
    samples = target->m_nBlockSize;  // one block of the live chain per buffer
  else
    samples = std::max<int>(kMinRecordBufferSamples,
                            static_cast<int>(m_RecordFormat.nAvgBytesPerSec) / kRecordBuffersPerSecond);
  // Whole frames only: a buffer ending inside a frame would swap the channels of what follows.
  samples -= samples % channels;
  m_nRecordBufferSamples = samples;
  try {
    for (auto& block : m_RecordData) block.assign(static_cast<size_t>(samples) * bps, 0);
  } catch (const std::bad_alloc&) {
    FreeRecordBlocks();
    m_pBackend->CloseInput();
    m_hInput = 0;
    return E_FAIL;
  }
  for (int i = 0; i < kRecordHeaders; ++i) {
    WAVEHDR& header = m_RecordHdr[static_cast<size_t>(i)];
    header = WAVEHDR{};
    header.lpData = m_RecordData[static_cast<size_t>(i)].data();
    header.dwBufferLength = static_cast<uint32_t>(m_RecordData[static_cast<size_t>(i)].size());
    header.dwUser = i;
    header.dwFlags = WHDR_PREPARED;
    // Numbers rise in the order headers are given to the device, which is the order it fills them;
    // StopRecord sorts by them.
    m_RecordOrder[static_cast<size_t>(i)] = ++m_nRecordSequence;
    if (!m_pBackend->AddInputBuffer(&header)) {
      // The input is closed before the blocks are freed, as headers queued earlier in the loop
      // point into them.
      m_pBackend->CloseInput();
      m_hInput = 0;
      FreeRecordBlocks();
      return E_FAIL;
    }
  }
  m_dwRecorded = 0;
  m_bRecordWriteFailed = false;
  m_bLeadInPlaced = false;
  m_nLeadInFrames = 0;
  m_nLostInputSeen = 0;
  ForgetLostCapture();
  // Without an earlier OpenRecordDevice, the recording counts from now.
  if (m_nRecordPressNs == 0) m_nRecordPressNs = SteadyClockNs();
  return 0;
}

int CMMEAudio::StartRecord() {
  if (m_hInput && m_pBackend->StartInput()) return 0;
  if (m_hInput) m_strRecordError = "The capture device did not start.";
  return E_FAIL;
}

std::string CMMEAudio::RecordSetupError(int) {
  return m_strRecordError.empty() ? "The capture device could not be opened." : m_strRecordError;
}

uint32_t CMMEAudio::GetRecordedBytes() { return m_hInput ? m_dwRecorded : 0; }

// Writes silence for the time between the press and the first captured frame, once per recording
// and before any captured data. A gap of 250 ms at 44100 Hz gives 11025 frames, written with
// 9800-sample buffers as 9800 and then 1225.
void CMMEAudio::PlaceLeadIn() {
  if (m_bLeadInPlaced) return;
  const int64_t first = m_pBackend->FirstInputFrameTimeNs();
  // No frame time is known yet, so a later buffer tries again.
  if (first == 0) return;
  m_bLeadInPlaced = true;
  const int64_t lead = first - m_nRecordPressNs;
  if (m_nRecordPressNs == 0 || lead <= 0) return;
  const uint32_t align = std::max<uint16_t>(1, m_RecordFormat.nBlockAlign);
  uint64_t frames = static_cast<uint64_t>(lead) * m_RecordFormat.nSamplesPerSec / 1000000000u;
  m_nLeadInFrames = frames;
  const bool eightBit = m_RecordFormat.wFormatTag == WAVE_FORMAT_PCM && m_RecordFormat.wBitsPerSample == 8;
  const std::vector<uint8_t> silence(static_cast<size_t>(std::max(1, m_nRecordBufferSamples)) * align,
                                     eightBit ? 128 : 0);
  const uint64_t chunkFrames = silence.size() / align;
  while (frames > 0 && !m_bRecordWriteFailed) {
    const uint64_t n = std::min(frames, chunkFrames);
    if (!StoreCapturedBlock(m_pTarget, silence.data(), static_cast<uint32_t>(n * align), &m_dwRecorded))
      m_bRecordWriteFailed = true;
    frames -= n;
  }
}

// The backend reports a running total, so only the increase is counted: 500 and then 800 adds 300.
// The total is remembered in any state, so input lost outside recording or live mode is not
// counted later.
void CMMEAudio::NoteLostInput() {
  const uint64_t lost = m_pBackend->LostInputFrames();
  if (lost <= m_nLostInputSeen) return;
  const uint64_t fresh = lost - m_nLostInputSeen;
  m_nLostInputSeen = lost;
  const CTransport* transport = Transport();
  const int state = transport ? transport->GetState() : kTransportRecording;
  if (state == kTransportRecording || state == kTransportLive) CountLostCapture(fresh);
}

void CMMEAudio::ConsumeRecordHeader(int i) {
  NoteLostInput();
  WAVEHDR& header = m_RecordHdr[static_cast<size_t>(i)];
  // Clears WHDR_DONE, so a late message or StopRecord cannot store the same data twice.
  header.dwFlags = WHDR_PREPARED;
  const uint32_t align = std::max<uint16_t>(1, m_RecordFormat.nBlockAlign);
  // Only whole frames are stored: 1003 bytes with 4-byte frames become 1000.
  const uint32_t n = std::min(header.dwBytesRecorded, header.dwBufferLength) / align * align;
  header.dwBytesRecorded = 0;
  if (m_bRecordWriteFailed) return;
  if (n > 0) PlaceLeadIn();
  if (m_bRecordWriteFailed) return;
  if (!StoreCapturedBlock(m_pTarget, header.lpData, n, &m_dwRecorded)) m_bRecordWriteFailed = true;
}

// Ends the recording after the device failed. The message is put together while the input is still
// open and shown only after the file is finished.
void CMMEAudio::OnInputLost(int error) {
  std::string text =
      platform::FormatString1(kRecordSourceLostText, AlsaDeviceText(SoundDirection::Capture, m_strRecordDeviceName));
  const std::string reason = m_pBackend->InputErrorText(error);
  if (!reason.empty()) text += " (" + reason + ")";
  // The file is finished with what was captured before the user reads why.
  if (CTransport* transport = Transport()) {
    transport->StopRecording();
  } else {
    StopRecord();
  }
  platform::AfxMessageBox(text, platform::MB_ICONEXCLAMATION);
}

void CMMEAudio::OnRecordBufferDone(platform::WPARAM input, platform::LPARAM headerAddress) {
  if (!m_hInput || input != m_hInput || m_bStoppingRecord) return;
  // A negative value in place of a header address is an error code.
  if (headerAddress < 0) {
    OnInputLost(static_cast<int>(headerAddress));
    return;
  }
  const int i = RecordHeaderIndex(headerAddress);
  if (i < 0) return;
  WAVEHDR& header = m_RecordHdr[static_cast<size_t>(i)];
  if (!(header.dwFlags & WHDR_DONE)) return;
  ConsumeRecordHeader(i);
  CTransport* transport = Transport();
  // After a failed write the header is not queued again; the transport is told instead.
  if (m_bRecordWriteFailed) {
    if (transport) transport->OnRecordWriteFailed();
    return;
  }
  m_RecordOrder[static_cast<size_t>(i)] = ++m_nRecordSequence;
  // The header returns to the device before the check for a new part, so that step does not hold
  // it back from capture.
  m_pBackend->AddInputBuffer(&header);
  if (SwitchRecordPartIfDue(m_pTarget, &m_dwRecorded) == RecordPartResult::Failed && transport)
    transport->OnRecordWriteFailed();
}

int CMMEAudio::StopRecord() {
  if (!m_hInput) return 0;
  // Set before the reset so that OnRecordBufferDone leaves the returned headers to the loop below.
  m_bStoppingRecord = true;
  m_pBackend->ResetInput();
  // What was captured but not yet handed over is written now, in capture order; the messages for
  // it arrive after the input is closed and are ignored.
  std::vector<int> pending;
  for (int i = 0; i < kRecordHeaders; ++i)
    if (m_RecordHdr[static_cast<size_t>(i)].dwFlags & WHDR_DONE) pending.push_back(i);
  // Index order is not capture order once headers have been reused: if header 2 has number 7 and
  // header 0 has number 8, 2 is written first.
  std::sort(pending.begin(), pending.end(), [this](int a, int b) {
    return m_RecordOrder[static_cast<size_t>(a)] < m_RecordOrder[static_cast<size_t>(b)];
  });
  for (int i : pending) ConsumeRecordHeader(i);
  NoteLostInput();  // what the input lost before the press of Stop
  if (m_pTarget) {
    m_pTarget->AscendChunks(MMIO_DIRTY);
    m_pTarget->Close();
  }
  FreeRecordBlocks();
  m_pBackend->CloseInput();
  m_hInput = 0;
  m_bStoppingRecord = false;
  // The next recording needs its own press time, or its lead-in would be measured from this one.
  m_nRecordPressNs = 0;
  return 0;
}
