#include "devices/RecordSession.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <utility>

#include "devices/CaptureStore.h"
#include "devices/PulseDevices.h"
#include "devices/SoundDrivers.h"
#include "platform/FileModes.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "platform/Tick.h"
#include "platform/Unattended.h"
#include "platform/WorkingCopies.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"
#include "wave/WaveFileUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCustomRateMin = 200;
constexpr int kCustomRateMax = 192000;
constexpr int kCustomRateFallback = 44100;
constexpr int kBitsIndexMax = 8;
constexpr int kRateIndexCustom = 6;
constexpr int32_t kFullScale = 8388607;
constexpr uint32_t kClipHoldMs = 3000;
constexpr uint32_t kDefaultAvgBytes = 44100;

COLORREF Rgb(int r, int g, int b) { return settings::Rgb(r, g, b); }

const char* kSection = settings::kMainSection;

}  // namespace

// ---------------------------------------------------------------- settings

RecordSettings LoadRecordSettings() {
  RecordSettings s;
  s.customRate = platform::GetProfileInt(kSection, "CustomRate", 48000);
  if (s.customRate < kCustomRateMin || s.customRate > kCustomRateMax) s.customRate = kCustomRateFallback;
  s.rateIndex = platform::GetProfileInt(kSection, "RecordRate", 3);
  if (s.rateIndex < 0 || s.rateIndex > kRateIndexCustom) s.rateIndex = 3;
  s.channelsChoice = platform::GetProfileInt(kSection, "RecordStereo", 0) != 0 ? 1 : 0;
  s.resolutionIndex = platform::GetProfileInt(kSection, "RecordBitsIdx", 1);
  if (s.resolutionIndex < 0 || s.resolutionIndex > kBitsIndexMax) s.resolutionIndex = 1;
  s.voxMode = platform::GetProfileInt(kSection, "VoxMode", 0);
  s.voxLevel = std::clamp(platform::GetProfileInt(kSection, "VoxLevel", -50), -100, 0);
  s.minVoxDuration = std::clamp(platform::GetProfileInt(kSection, "MinVoxDuration", 3), 0, 360);
  s.lastPath = platform::GetProfileString(kSection, "LastPath", platform::DocumentsFolder().string());
  return s;
}

void SaveRecordSettings(const RecordSettings& s) {
  platform::ProfileBatch batch;
  platform::WriteProfileInt(kSection, "CustomRate", s.customRate);
  platform::WriteProfileInt(kSection, "RecordStereo", s.channelsChoice);
  platform::WriteProfileInt(kSection, "RecordRate", s.rateIndex);
  platform::WriteProfileInt(kSection, "VoxMode", s.voxMode);
  platform::WriteProfileInt(kSection, "RecordBitsIdx", s.resolutionIndex);
  platform::WriteProfileInt(kSection, "VoxLevel", s.voxLevel);
  platform::WriteProfileInt(kSection, "MinVoxDuration", s.minVoxDuration);
  platform::WriteProfileString(kSection, "LastPath", s.lastPath);
}

// ---------------------------------------------------------------- pure functions

int ResolutionBits(int resolutionIndex) {
  switch (resolutionIndex) {
    case 0: return 8;
    case 2: return 20;
    case 3: return 24;
    case 4:
    case 5: return 32;
    default: return 16;
  }
}

WAVEFORMATEX RecordFormatFromControls(const RecordControls& c) {
  const int rate =
      c.rateIndex == kRateIndexCustom ? c.customRate : kRecordRates[std::clamp(c.rateIndex, 0, kRateIndexCustom - 1)];
  const int bits = ResolutionBits(c.resolutionIndex);
  // Whole bytes per sample: a 20-bit sample travels in three bytes, so the frame size of the
  // device, the file and the byte rate all agree.
  const WAVEFORMATEX f =
      MakeWaveFormat(c.resolutionIndex == 4 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM, c.channelsChoice == 0 ? 2 : 1,
                     static_cast<uint32_t>(std::max(rate, 1)), static_cast<uint16_t>(bits));
  g_FullScaleMax = 8388607;
  g_FullScaleMin = -8388608;
  return f;
}

int32_t VoxTripLevel(double db) { return static_cast<int32_t>(std::pow(10.0, db / 20.0) * kFullScale); }
bool ValidVoxLevel(double db) { return db >= -100 && db <= 0; }
bool ValidVoxSeconds(double seconds) { return seconds >= 0 && seconds <= 360; }

double MeterDecay(double held, int32_t peak) {
  static const double factor = std::pow(0.38, 4096.0 / (13.0 * 44100.0));
  return std::max(static_cast<double>(peak), held * factor);
}

uint32_t ClipHoldUntil(int32_t peak, uint32_t now) { return peak > kFullScale - 10 ? now + kClipHoldMs : 0; }

std::vector<ScaleLabel> MeterScaleLabels() {
  std::vector<ScaleLabel> labels;
  for (int k = 0;; ++k) {
    const double v = kFullScale / 316.22 + k * (kFullScale / 10.0);
    if (v >= kFullScale) break;
    char text[16];
    std::snprintf(text, sizeof text, "%2.0f", 20.0 * std::log10(v / kFullScale));
    labels.push_back({k / 10.0, text});
  }
  labels.push_back({1.0, "0"});
  return labels;
}

StateBox RecordStateBox(int state, bool voxOn, bool gateOpen) {
  switch (state) {
    case kTransportPlaying: return {"Play", Rgb(0, 0, 255)};
    case kTransportLive:
    case kTransportRecording:
      if (voxOn && !gateOpen) return {"VOX Waiting", Rgb(255, 255, 0)};
      return {state == kTransportLive ? "Record/Play" : "Recording", Rgb(255, 0, 0)};
    case kTransportRecordPaused: return {"Rec Pause", Rgb(0, 255, 0)};
    default: return {"Stopped", Rgb(192, 192, 192)};
  }
}

std::string ElapsedTimeText(uint64_t bytes, uint32_t avgBytesPerSec) {
  const uint64_t rate = avgBytesPerSec ? avgBytesPerSec : kDefaultAvgBytes;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(bytes / (rate * 60)),
                static_cast<int>(bytes / rate % 60));
  return text;
}

std::string AvailableTimeText(uint64_t freeBytes, uint32_t avgBytesPerSec) {
  const uint64_t seconds = freeBytes / (avgBytesPerSec ? avgBytesPerSec : kDefaultAvgBytes);
  char text[48];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d hr:min:sec", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%02d:%02d min:sec", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
  return text;
}

bool DiskSpace(const std::string& folder, uint64_t* freeBytes, uint64_t* totalBytes) {
  struct statvfs s {};
  if (statvfs(folder.c_str(), &s) != 0) return false;
  if (freeBytes) *freeBytes = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
  if (totalBytes) *totalBytes = static_cast<uint64_t>(s.f_blocks) * s.f_frsize;
  return true;
}

std::string DiskText(const std::string& folder) {
  return "Disk " + folder + ": " + wavefiles::GetDiskFreeText(folder);
}

namespace {

// An entry of the record-device list: the device it stands for ("" the default) and its text.
struct RecordDeviceEntry {
  std::string name;
  std::string text;
  bool gone = false;  // the stored source, which the system no longer has
};

// The entries of the record-device list (for ALSA and PulseAudio the default entry first). A stored
// ALSA device or PulseAudio source that has gone stays in the list under its name, marked, so the
// list never shows another input than the one a recording would take.
std::vector<RecordDeviceEntry> RecordDeviceEntries(int technology) {
  std::vector<RecordDeviceEntry> entries;
  if (technology == kDriverAlsa || technology == kDriverPulse) {
    entries.push_back(
        {"", platform::LoadString(technology == kDriverAlsa ? IDS_DEFAULT_RECORD_DEVICE : IDS_DEFAULT_PULSE_DEVICE)});
  }
  if (technology != kDriverAlsa && technology != kDriverPulse && technology != kDriverJack) return entries;
  const std::vector<SoundDeviceEntry> devices = EnumerateSoundDevices(technology, SoundDirection::Capture);
  for (const SoundDeviceEntry& entry : devices)
    entries.push_back({entry.name, technology == kDriverJack ? entry.name : entry.description});
  if (technology == kDriverAlsa) {
    const AlsaDeviceChoice stored = StoredAlsaDevice(GetGlobals(), SoundDirection::Capture, &devices);
    if (stored.name.empty()) return entries;
    for (const SoundDeviceEntry& entry : devices)
      if (entry.name == stored.name) return entries;
    entries.push_back({stored.name, platform::FormatString1(kRecordSourceAbsentEntry, stored.description), true});
    return entries;
  }
  if (technology != kDriverPulse) return entries;
  if (auto gone = GonePulseDeviceEntry(SoundDirection::Capture, GetGlobals().GuidDevIn, devices))
    entries.push_back({"", std::move(*gone), true});
  return entries;
}

}  // namespace

std::vector<std::string> RecordDeviceChoices(int technology) {
  std::vector<std::string> choices;
  for (const RecordDeviceEntry& entry : RecordDeviceEntries(technology)) choices.push_back(entry.text);
  return choices;
}

int StoredRecordDeviceIndex(int technology) { return ListRecordDevices(technology).selected; }

RecordDeviceList ListRecordDevices(int technology) {
  const CVxGlobals& globals = GetGlobals();
  const std::vector<RecordDeviceEntry> entries = RecordDeviceEntries(technology);
  RecordDeviceList list;
  for (const RecordDeviceEntry& entry : entries) list.texts.push_back(entry.text);
  const int count = static_cast<int>(entries.size());
  switch (technology) {
    case kDriverAlsa: {
      const AlsaDeviceChoice stored = StoredAlsaDevice(globals, SoundDirection::Capture);
      if (stored.name.empty()) break;
      for (int i = 1; i < count; ++i) {
        if (entries[i].name != stored.name) continue;
        list.selected = i;
        if (entries[i].gone) list.goneMessage = platform::FormatString1(kRecordSourceGoneText, stored.description);
        break;
      }
      break;
    }
    case kDriverPulse:
      for (int i = 1; i < count; ++i) {
        if (entries[i].gone) {
          list.selected = i;
          list.goneMessage = platform::FormatString1(kRecordSourceGoneText, PulseSourceText(globals.GuidDevIn));
        } else if (PulseNameGuid(entries[i].name) == globals.GuidDevIn) {
          list.selected = i;
        }
      }
      break;
    case kDriverJack:
      for (int i = 0; i < count; ++i) {
        if (entries[i].name != globals.ASIORecDev) continue;
        list.selected = i;
        break;
      }
      break;
    default: break;
  }
  return list;
}

bool SelectRecordDevice(int technology, int index) {
  CVxGlobals& globals = GetGlobals();
  if (technology == kDriverAlsa) {
    const std::vector<RecordDeviceEntry> entries = RecordDeviceEntries(technology);
    const bool listed = index > 0 && index < static_cast<int>(entries.size());
    // The entry of a device that has gone stands for the stored choice: nothing changes.
    if (listed && entries[index].gone) return false;
    const SoundDeviceEntry device = listed ? SoundDeviceEntry{entries[index].name, entries[index].text}
                                           : SoundDeviceEntry{};
    StoreAlsaDevice(globals, SoundDirection::Capture, listed ? &device : nullptr, index);
  } else if (technology == kDriverPulse) {
    const std::vector<RecordDeviceEntry> entries = RecordDeviceEntries(technology);
    const bool listed = index > 0 && index < static_cast<int>(entries.size());
    // The entry of a source that has gone stands for the stored choice: nothing changes.
    if (listed && entries[index].gone) return false;
    globals.GuidDevIn = listed ? PulseNameGuid(entries[index].name) : settings::Guid{};
    if (listed) RememberPulseSource({entries[index].name, entries[index].text});
    platform::WriteProfileBinary(kSection, "GuidDevIn", {globals.GuidDevIn.begin(), globals.GuidDevIn.end()});
  } else if (technology == kDriverJack) {
    // The JACK server is the one of the sound-card settings; the list only shows the servers.
    return false;
  } else {
    platform::AfxMessageBox("Error - undefined record device");
    return false;
  }
  StartAudioDriver(technology, globals);
  return true;
}

// ---------------------------------------------------------------- the session

namespace {

const char* const kRenameFailed = "Could not rename temporary file to the new name.";

// The names the parts of a recording take when it is kept as `path`: the path itself for one file,
// "<path>_partN.wav" for a split recording.
std::vector<std::string> RecordingTargets(const std::string& path, size_t parts) {
  if (parts < 2) return {path};
  std::vector<std::string> targets;
  const std::string base = RemoveFileExtension(path);
  for (size_t i = 0; i < parts; ++i) targets.push_back(base + "_part" + std::to_string(i + 1) + ".wav");
  return targets;
}

// Puts `source` at `target`, replacing an old target only once the recording is beside it: a
// rename over it, or across file systems a copy to a working name beside it renamed over it.
bool MoveIntoPlace(const std::string& source, const std::string& target) {
  // The recording was a private working file until now: the user keeps it, so it takes the mode a
  // saved file gets.
  platform::SetSavedFileMode(source, target);
  std::error_code ec;
  fs::rename(source, target, ec);
  if (!ec) return true;
  if (ec != std::errc::cross_device_link) return false;
  const std::string beside = target + ".recording";
  fs::remove(beside, ec);
  if (wavefiles::RenameFile(source, beside) != 0) return false;
  fs::rename(beside, target, ec);
  if (!ec) return true;
  // Back where it was, so the recording keeps the name the dialog knows.
  wavefiles::RenameFile(beside, source);
  return false;
}

void RemoveSideFiles(const std::string& wavePath) {
  std::error_code ec;
  fs::remove(GetPeakFileNameFor(wavePath), ec);
  fs::remove(wavefiles::GetSessionFileName(wavePath), ec);
}

// A private working file (0600) for a recording that is to take `target`'s name: beside it, so
// that keeping it is one rename on the same file system, else (a folder that cannot be written or
// does not exist yet) what `elsewhere` makes in the working folder.
std::string WorkingFileFor(const std::string& target, const std::function<std::string()>& elsewhere) {
  const fs::path folder = fs::path(target).parent_path();
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  if (::access(dir.c_str(), W_OK | X_OK) == 0) {
    if (auto made = platform::CreateNumberedFile(dir, "vxt", "_" + GetFileTitlePart(target) + ".wav"))
      return made->string();
  }
  return elsewhere();
}

}  // namespace

RecordSession::RecordSession()
    : isDocumentOpen([](const std::string&) { return false; }),
      openDocument([](const std::string&) {}),
      isMainWindowMinimised([] { return false; }),
      makeTempWaveName([] { return MakeTempWaveName(); }) {
  settings = LoadRecordSettings();
  controls.rateIndex = settings.rateIndex;
  controls.customRate = settings.customRate;
  controls.resolutionIndex = settings.resolutionIndex;
  controls.channelsChoice = settings.channelsChoice;
  controls.voxOn = settings.voxMode != 0;
  controls.voxLevelDb = settings.voxLevel;
  controls.voxSeconds = settings.minVoxDuration;
  if (Transport()) ApplyVoxValues();
}

CTransport& RecordSession::Tp() const { return *Transport(); }
CSoundIO* RecordSession::Device() const { return Tp().Device(); }
int RecordSession::State() const { return Tp().GetState(); }

void RecordSession::ApplyVoxValues() {
  CTransport& t = Tp();
  t.m_bVoxOn = controls.voxOn;
  if (ValidVoxLevel(controls.voxLevelDb)) t.m_nVoxTripLevel = VoxTripLevel(controls.voxLevelDb);
  if (ValidVoxSeconds(controls.voxSeconds))
    t.m_nVoxMinDuration = static_cast<int32_t>(std::lround(controls.voxSeconds * 1000));
}

void RecordSession::ApplyVoxPreset() {
  ConfirmFormatChange();
  controls.voxOn = true;
  controls.voxLevelDb = -45;
  controls.voxSeconds = 3;
  ApplyVoxValues();
}

void RecordSession::ApplyControls() {
  Tp().m_nLiveMode = controls.feedThrough ? 1 : 0;
  ApplyVoxValues();
}

bool RecordSession::StartRecordingFor(bool createNew) {
  // Paths are case-sensitive here: the working name is used as made.
  const bool madeName = m_strFileName.empty() && !controls.feedThrough;
  if (madeName) {
    m_strFileName = m_strKeepAs.empty() ? makeTempWaveName() : WorkingFileFor(m_strKeepAs, makeTempWaveName);
    m_bWorkingName = true;
  }
  // A start that fails leaves no working file and no name behind: there is nothing to save or
  // discard.
  auto forgetMadeName = [&] {
    if (!madeName) return;
    std::error_code ec;
    fs::remove(m_strFileName, ec);
    RemoveSideFiles(m_strFileName);
    m_strFileName.clear();
    m_bWorkingName = false;
  };
  const WAVEFORMATEX format = RecordFormatFromControls(controls);
  if (Tp().CheckRecordFormat(format) != 0) {
    forgetMadeName();
    return false;
  }
  m_dwAvgBytesPerSec = format.nAvgBytesPerSec;
  // The transport has said why in its one message.
  if (Tp().StartRecording(format, m_strFileName, createNew) != 0) {
    forgetMadeName();
    return false;
  }
  m_nRecordRate = format.nSamplesPerSec;
  m_nLostFramesTold = 0;
  // Until it is kept, discarded or opened, the take survives a killed program: the next start
  // offers it instead of sweeping it away with the working files.
  platform::MarkRecording(m_strFileName, true);
  return true;
}

void RecordSession::OnRecord() {
  CTransport& t = Tp();
  ApplyControls();
  switch (State()) {
    case kTransportStopped: {
      const bool live = controls.feedThrough;
      // The gate is open before the device starts, so its first chunk is kept.
      t.SetState(live ? kTransportLive : kTransportRecording);
      // Record after Stop continues the same file; after a confirmed format change (elapsed 0)
      // a new file is made.
      if (!StartRecordingFor(!(m_bRecorded && m_qwElapsedBytes > 0))) {
        t.SetState(kTransportStopped);
        return;
      }
      m_bRecorded = true;
      m_bFormatControlsEnabled = false;
      m_bNeedsRepaint = true;
      m_strRecordButton = "Stop";
      m_bTimersRunning = true;
      m_strStatusText = platform::LoadFormatString1(IDS_RECORDING_TO_FILE, GetFileTitlePart(m_strFileName));
      break;
    }
    case kTransportPlaying: t.StopPlayback(); break;
    case kTransportPaused:
      m_bTimersRunning = false;
      t.StopRecording();
      m_bNeedsRepaint = true;
      break;
    case kTransportRecordPaused:
      // The press is when keeping begins again (the transport notes it); the device keeps from it.
      t.SetState(kTransportRecording);
      if (CSoundIO* device = Device()) device->ResumeRecord();
      t.m_bDevicePlacesPause = false;
      m_bRecorded = true;
      m_bNeedsRepaint = true;
      break;
    default: break;
  }
}

void RecordSession::OnPreview() {
  CTransport& t = Tp();
  ApplyControls();
  switch (State()) {
    case kTransportStopped: {
      const bool live = controls.feedThrough;
      t.SetState(live ? kTransportLive : kTransportRecordPaused);
      if (!StartRecordingFor(true)) {
        t.SetState(kTransportStopped);
        return;
      }
      if (!live) t.m_bDevicePlacesPause = Device() && Device()->PauseRecord();
      m_bFormatControlsEnabled = false;
      m_bNeedsRepaint = true;
      m_bTimersRunning = true;
      break;
    }
    case kTransportPlaying:
      t.SetState(kTransportPaused);
      if (CSoundIO* device = Device()) device->Pause();
      m_bNeedsRepaint = true;
      break;
    case kTransportLive:
      t.SetState(kTransportRecordPaused);
      m_bNeedsRepaint = true;
      break;
    case kTransportRecording: {
      // A device that places the pause at the press keeps what it captured before it, however late
      // that reaches the file; the gate alone would judge it by when it is stored.
      CSoundIO* device = Device();
      t.m_bDevicePlacesPause = device && device->PauseRecord();
      t.SetState(kTransportRecordPaused);
      m_bNeedsRepaint = true;
      break;
    }
    default: break;
  }
}

void RecordSession::StopTransport() {
  CTransport& t = Tp();
  if (State() == kTransportPlaying || State() == kTransportPaused) {
    t.StopPlayback();
    return;
  }
  // Every part counts: the device counts only the part being written.
  CSoundIO* device = Device();
  m_qwElapsedBytes += (device ? device->GetRecordedBytes() : 0) + t.m_qwFinishedPartBytes;
  t.m_qwFinishedPartBytes = 0;
  if (State() == kTransportLive || controls.feedThrough) {
    g_Abort = 1;
    t.StopPlayback();
    t.m_nLiveMode = 0;
  }
  if (device) device->StopRecord();
  t.SetState(kTransportStopped);
  t.m_bDevicePlacesPause = false;
  m_bTimersRunning = false;
  m_bFormatControlsEnabled = true;
  m_strRecordButton = "Re-Record";
  m_strElapsedText = ElapsedTimeText(m_qwElapsedBytes, m_dwAvgBytesPerSec);
  m_bNeedsRepaint = true;
  m_strStatusText = platform::LoadString(IDS_READY);
  TellLostSound();
}

void RecordSession::TellLostSound() {
  // A take a failed write stopped was told what it lost in that write's message.
  if (Tp().WriteFailureShown()) return;
  CSoundIO* device = Device();
  const uint64_t lost = device ? device->LostCaptureFrames() : 0;
  if (lost <= m_nLostFramesTold || m_nRecordRate == 0) return;
  m_nLostFramesTold = lost;
  // A timed take is known by the name it is kept under.
  std::string file = !m_strKeepAs.empty() ? m_strKeepAs : m_strFileName;
  if (file.empty()) file = Tp().GetLiveInputFileName();
  if (file.empty()) return;  // a live run that keeps no file
  platform::AfxMessageBox(
      platform::FormatString2(kRecordSoundLostText, LostCaptureSecondsText(lost, m_nRecordRate), file),
      platform::MB_ICONEXCLAMATION);
}

void RecordSession::OnSpace() {
  switch (State()) {
    case kTransportStopped:
    case kTransportPaused:
    case kTransportRecordPaused: OnRecord(); break;
    case kTransportPlaying:
      Tp().SetState(kTransportPaused);
      if (CSoundIO* device = Device()) device->Pause();
      break;
    case kTransportLive:
    case kTransportRecording: OnPreview(); break;
    default: break;
  }
}

void RecordSession::ResetElapsedTime() {
  if (State() != kTransportStopped) return;
  m_qwElapsedBytes = 0;
  m_strElapsedText = "00:00";
}

void RecordSession::ShowRecordedLength() {
  if (State() != kTransportStopped || !m_bRecorded) return;
  uint64_t total = 0;
  for (const std::string& file : RecordingFiles()) {
    uint32_t bytes = 0;
    int channels = 0, rate = 0;
    if (CWaveIO::GetFileInfo(file, &bytes, &channels, &rate, nullptr, nullptr, nullptr, nullptr, nullptr) == 0)
      total += bytes;
  }
  m_strElapsedText = ElapsedTimeText(total, m_dwAvgBytesPerSec);
}

bool RecordSession::ConfirmFormatChange() {
  if (!(m_bRecorded && m_qwElapsedBytes > 0)) return true;
  if (platform::AfxMessageBox(IDS_RECORD_FORMAT_CHANGE, platform::MB_YESNO) != platform::IDYES) return false;
  ResetElapsedTime();
  return true;
}

std::vector<std::string> RecordSession::RecordingFiles() const {
  const CTransport& t = Tp();
  if (!t.m_RecordedParts.empty()) return t.m_RecordedParts;
  if (m_strFileName.empty()) return {};
  return {m_strFileName};
}

void RecordSession::StopRecordWhenKeeping() {
  CTransport& t = Tp();
  // Nothing may still be written while the files are renamed.
  const int state = State();
  if (state == kTransportLive || state == kTransportRecording || state == kTransportRecordPaused) {
    StopTransport();
  } else if (controls.feedThrough || t.IsRecordGateOpen()) {
    if (CSoundIO* device = Device()) device->StopRecord();
    t.SetState(kTransportStopped);
  }
}

std::string RecordSession::SplitNotice() const {
  const size_t parts = Tp().m_RecordedParts.size();
  if (parts < 2) return "";
  return platform::LoadFormatString1(IDS_RECORDING_SPLIT, std::to_string(parts));
}

bool RecordSession::MoveRecordingTo(const std::string& path) {
  const std::vector<std::string> sources = RecordingFiles();
  for (const std::string& source : sources) platform::MarkRecording(source, false);
  const std::vector<std::string> targets = RecordingTargets(path, sources.size());
  CTransport& t = Tp();
  for (size_t i = 0; i < targets.size(); ++i) {
    if (platform::SamePath(targets[i], sources[i])) continue;
    if (!MoveIntoPlace(sources[i], targets[i])) {
      // The recording is named by where it is now.
      if (const std::vector<std::string> now = RecordingFiles(); !now.empty()) m_strFileName = now.front();
      return false;
    }
    RemoveSideFiles(targets[i]);
    // The parts moved so far are found under their new names.
    if (!t.m_RecordedParts.empty()) t.m_RecordedParts[i] = targets[i];
  }
  if (!targets.empty()) m_strFileName = targets[0];
  m_bWorkingName = false;
  return true;
}

bool RecordSession::Save(const std::string& path) {
  m_bTimersRunning = false;
  StopRecordWhenKeeping();
  if (m_strFileName.empty() || path.empty()) return false;
  const std::vector<std::string> sources = RecordingFiles();
  const std::vector<std::string> targets = RecordingTargets(path, sources.size());
  // Every target is checked before any file moves, so an answer of No changes nothing.
  for (size_t i = 0; i < targets.size(); ++i) {
    if (platform::SamePath(targets[i], sources[i])) continue;
    std::error_code ec;
    if (!fs::exists(targets[i], ec)) continue;
    const std::string question = "The file " + targets[i] + " already exists, Do you want to overwrite it?";
    if (platform::MessageBox(question, "File Replace", platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES)
      return false;
    if (isDocumentOpen(targets[i])) {
      platform::MessageBox(platform::LoadString(IDS_FILE_OPEN_ELSEWHERE), "Close File");
      return false;
    }
  }
  if (!MoveRecordingTo(path)) {
    platform::MessageBox(kRenameFailed, "Error");
    return false;
  }
  m_strKeepAs.clear();
  settings.lastPath = fs::path(targets[0]).parent_path().string();
  platform::WriteProfileString(kSection, "LastPath", settings.lastPath);
  openDocument(m_strFileName);
  SaveSettingsAndClose();
  return true;
}

bool RecordSession::Close() {
  m_bRewindEnabled = true;
  StopTransport();
  // Only a recording that exists is offered for discarding; a working file that only monitored goes
  // quietly, and a file the user named that nothing was recorded into is left alone.
  if (!m_strFileName.empty() && (m_bRecorded || m_bWorkingName)) {
    if (m_bRecorded && platform::AfxMessageBox(IDS_DISCARD_RECORDING, platform::MB_YESNO) != platform::IDYES)
      return false;
    for (const std::string& file : RecordingFiles()) {
      std::error_code ec;
      fs::remove(file, ec);
    }
    Tp().ClearRecordedFiles();
    // A timed recording discarded here leaves its file as it was.
    m_strKeepAs.clear();
  }
  SaveSettingsAndClose();
  return true;
}

bool RecordSession::OnWindowClose() {
  if (g_Busy) {
    g_Abort = 1;
    return false;
  }
  if (g_EndingUnattended) {
    m_bRewindEnabled = true;
    StopTransport();
    if (!m_bRecorded) DiscardUnrecordedWorkingFile();
    // A take in a file the user named is the user's file already.
    const std::vector<std::string> takes =
        m_bRecorded && m_bWorkingName ? RecordingFiles() : std::vector<std::string>{};
    SaveSettingsAndClose();
    for (const std::string& take : takes) platform::MarkRecording(take, true);
    return true;
  }
  return Close();
}

void RecordSession::RecordTimedInto(const std::string& target) {
  // The start at the set time after the early one: the working file made ready is the one recorded.
  if (target == m_strKeepAs && m_bWorkingName && !m_strFileName.empty()) return;
  DiscardUnrecordedWorkingFile();
  m_strKeepAs = target;
  m_strFileName.clear();
  m_bWorkingName = false;
  m_bRecorded = false;
  m_qwElapsedBytes = 0;
  Tp().ClearRecordedFiles();
}

void RecordSession::DiscardUnrecordedWorkingFile() {
  if (m_bRecorded || !m_bWorkingName) return;
  for (const std::string& file : RecordingFiles()) {
    std::error_code ec;
    fs::remove(file, ec);
    RemoveSideFiles(file);
  }
  Tp().ClearRecordedFiles();
  m_strFileName.clear();
  m_bWorkingName = false;
  m_qwElapsedBytes = 0;
}

bool RecordSession::KeepTimedRecording() {
  if (m_strKeepAs.empty() || !m_bWorkingName) return true;
  if (!m_bRecorded) {
    DiscardUnrecordedWorkingFile();
    m_strKeepAs.clear();
    return true;
  }
  // A first start: the folder of the default timed file may not exist yet.
  platform::CreateUserFolders(fs::path(m_strKeepAs).parent_path());
  if (!MoveRecordingTo(m_strKeepAs)) {
    platform::MessageBox(std::string(kRenameFailed) + "\n\n" + m_strKeepAs + "\n\nThe recording is kept in " +
                             m_strFileName,
                         "Error");
    m_strKeepAs.clear();
    return false;
  }
  m_strKeepAs.clear();
  return true;
}

void RecordSession::StopAndClose(bool openFile) {
  const bool live = controls.feedThrough;
  StopTransport();
  m_bTimersRunning = false;
  StopRecordWhenKeeping();
  // Made ready ahead of a timed start that never came (the timer was cancelled), or never
  // recorded at all: the working file goes and nothing is opened or offered for saving.
  if (!m_bRecorded) {
    DiscardUnrecordedWorkingFile();
    m_strKeepAs.clear();
    SaveSettingsAndClose();
    return;
  }
  // A recording that was kept failing its rename is opened from where it is, so it is not lost.
  KeepTimedRecording();
  if (openFile && !live && !isMainWindowMinimised() && !m_strFileName.empty()) openDocument(m_strFileName);
  SaveSettingsAndClose();
}

void RecordSession::OnSecondTimer() {
  CSoundIO* device = Device();
  const uint32_t recorded = device ? device->GetRecordedBytes() : 0;
  // The time of the whole recording: the earlier Record presses, the finished parts of a split
  // recording and the part being written.
  m_strElapsedText = ElapsedTimeText(m_qwElapsedBytes + Tp().m_qwFinishedPartBytes + recorded, m_dwAvgBytesPerSec);
  const bool gate = Tp().IsRecordGateOpen();
  if (controls.voxOn && gate != m_bLastGate) m_bNeedsRepaint = true;
  m_bLastGate = gate;
  if (device && recorded > device->GetMaxRecordBytes()) {
    m_bRewindEnabled = true;
    StopTransport();
    platform::AfxMessageBox(IDS_RECORD_SIZE_LIMIT);
  }
}

void RecordSession::HoldInput() {
  if (State() != kTransportStopped || controls.feedThrough) return;
  if (CSoundIO* device = Device()) device->HoldCaptureInput(RecordFormatFromControls(controls));
}

void RecordSession::ReleaseInput() {
  if (!Transport()) return;
  if (CSoundIO* device = Device()) device->ReleaseCaptureInput();
}

void RecordSession::SaveSettingsAndClose() {
  // The take is kept, discarded or opened as a document by now: the user has it.
  for (const std::string& file : RecordingFiles()) platform::MarkRecording(file, false);
  settings.customRate = controls.customRate;
  settings.channelsChoice = controls.channelsChoice;
  settings.rateIndex = controls.rateIndex;
  settings.voxMode = controls.voxOn ? 1 : 0;
  settings.resolutionIndex = controls.resolutionIndex;
  if (ValidVoxLevel(controls.voxLevelDb)) settings.voxLevel = static_cast<int>(std::lround(controls.voxLevelDb));
  if (ValidVoxSeconds(controls.voxSeconds))
    settings.minVoxDuration = static_cast<int>(std::lround(controls.voxSeconds));
  SaveRecordSettings(settings);
  m_bClosed = true;
}
