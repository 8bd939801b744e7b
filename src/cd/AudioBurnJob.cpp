/*
 * Collects the tracks of an audio CD, turns their files into 44.1 kHz 16-bit stereo waves and
 * hands them to a burn thread. The rows and the running total of used sectors are kept in step,
 * and StartBurn judges the disc's free time by that total. StartBurn checks the drive, fills a
 * parameter block, prepares the files, erases the disc if agreed and starts the thread. From then
 * on the block is shared under its lock: OnReadyToWrite gives the go to write and CancelBurn asks
 * for a stop. OnBurnFinished must end each burn, as it joins the thread, deletes the temporary
 * files and allows the next start.
 */
#include "cd/AudioBurnJob.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <optional>

#include "cd/CdBurnThread.h"
#include "codecs/ConverterInterface.h"
#include "document/WaveUtils.h"
#include "library/PlaylistFormats.h"
#include "library/XMLPlayList.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveIO.h"

namespace cd {
namespace {

namespace fs = std::filesystem;

constexpr int kResampleQuality = 2;
constexpr int kConvertToStereo = 1;
constexpr int kWorkSamples = 4096;

// The track's length in seconds as the wave reader reports it; false when it cannot be read.
bool FileSeconds(const std::string& path, double& seconds) {
  uint32_t bytes = 0;
  int channels = 0, rate = 0;
  return CWaveIO::GetFileInfo(path, &bytes, &channels, &rate, nullptr, nullptr, &seconds, nullptr, nullptr) == 0;
}

// Empty when the file's time cannot be read, so a track is still listed without a date.
std::string FileDate(const std::string& path) {
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  if (ec) return {};
  // The file clock may count from another epoch than the system clock, so the file's age is taken
  // on its own clock and applied to the system's present time: written 60 s ago becomes now minus
  // 60 s.
  const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      written - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  const std::time_t t = std::chrono::system_clock::to_time_t(system);
  std::tm local{};
  localtime_r(&t, &local);
  char text[256] = {0};
  std::strftime(text, sizeof text, "%c", &local);
  return text;
}

}  // namespace

// Rounds up to whole sectors, since a track cannot end inside one. With 176400 bytes a second and
// 2352 bytes a sector, 1.5 s is 264600 bytes or 112.5 sectors, which gives 113.
int64_t TrackSectors(double seconds) {
  const auto bytes = static_cast<int64_t>(seconds * static_cast<double>(kCdBytesPerSecond));
  return (bytes + kCdSectorBytes - 1) / kCdSectorBytes;
}

// Rounds down to whole seconds: the 113 sectors of a 1.5 s track come back as 1.
int32_t SecondsOfSectors(int64_t sectors) {
  return static_cast<int32_t>(sectors * kCdSectorBytes / kCdBytesPerSecond);
}

// Minutes, then seconds with milliseconds. The divisor is bytes per millisecond: 5500 sectors of
// 2352 bytes are 73333 ms, shown as 01:13.333.
std::string FormatSectorsTime(int64_t sectors) {
  const auto ms = static_cast<int64_t>(static_cast<double>(sectors * kCdSectorBytes) / 176.4);
  return BurnFormat("%02d:%05.3f", static_cast<int>(ms / 60000), static_cast<double>(ms % 60000) / 1000.0);
}

// A part of a sector is dropped here, unlike in TrackSectors; a 2 s gap is 150 sectors of 2352
// bytes.
int32_t GapSectorsOf(double gapSeconds) {
  return static_cast<int32_t>(gapSeconds * static_cast<double>(kCdBytesPerSecond) / static_cast<double>(kCdSectorBytes));
}

// In thousandths of the capacity: half full gives 500, and an overfull list goes above 1000. An
// unknown or zero capacity gives 0 instead of a division by zero.
int SpaceBarPosition(int64_t usedSectors, int64_t capacitySectors) {
  return capacitySectors > 0 ? static_cast<int>(usedSectors * 1000 / capacitySectors) : 0;
}

// The result is an index into the support table in StartBurn: 0 DAO with PQ, 1 DAO raw with PW, 2
// TAO, 3 SAO. CD text matters only for mode 0, where it selects the raw variant.
int WriteModeOf(int mode, bool writeCdText) {
  switch (mode) {
    case 0: return writeCdText ? 1 : 0;
    case 1: return 3;
    default: return 2;
  }
}

AudioBurnJob::AudioBurnJob(platform::HWND owner) : m_owner(owner), m_params(std::make_unique<AUDIOBURNPARAMS>()) {}

// The order matters: the thread works on the parameter block and the prepared files, so it is told
// to stop and waited for before the files go and the members are destroyed.
AudioBurnJob::~AudioBurnJob() {
  CancelBurn();
  Join();
  DeleteTempFiles();
}

void AudioBurnJob::Join() {
  if (m_thread.joinable()) m_thread.join();
}

// False, with nothing changed, when the list is full, the path is no regular file or its length
// cannot be read. An empty title falls back to the file name without its extension.
bool AudioBurnJob::AddTrackFile(const std::string& path, const std::string& title, const std::string& performer) {
  if (m_rows.size() >= static_cast<size_t>(kMaxAudioTracks)) return false;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  double seconds = 0;
  if (!FileSeconds(path, seconds)) return false;
  AudioTrackRow row;
  row.sectors = TrackSectors(seconds);
  row.title = title.empty() ? fs::path(path).stem().string() : title;
  row.length = CWaveUtils::FormatSeconds(seconds);
  row.date = FileDate(path);
  row.path = path;
  row.performer = performer;
  // The row keeps its own sector count, so RemoveTracks can take off exactly what was added here,
  // even if the file has changed since.
  m_usedSectors += row.sectors;
  m_rows.push_back(std::move(row));
  return true;
}

// Duplicate rows are dropped first, or the second erase would hit the track that moved up. Erasing
// from the highest row down keeps the remaining indexes valid.
void AudioBurnJob::RemoveTracks(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // Every selected row goes, also one whose file can no longer be read: its sectors were kept.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (*it < 0 || static_cast<size_t>(*it) >= m_rows.size()) continue;
    m_usedSectors -= m_rows[static_cast<size_t>(*it)].sectors;
    m_rows.erase(m_rows.begin() + *it);
  }
}

// `to` is the gap to insert before, counted in the list as it stands, so it may equal the row
// count. In A B C D, moving 1 to 3 makes A B C B D and then erases row 1: A C B D. Moving 3 to 1
// shifts the original down by one, so row 4 is erased: A D B C.
void AudioBurnJob::MoveTrack(int from, int to) {
  const int count = static_cast<int>(m_rows.size());
  if (from < 0 || from >= count || to < 0 || to > count || to == from) return;
  const AudioTrackRow copy = m_rows[static_cast<size_t>(from)];
  m_rows.insert(m_rows.begin() + to, copy);
  m_rows.erase(m_rows.begin() + (to > from ? from : from + 1));
}

void AudioBurnJob::RenameTrack(int row, const std::string& title) {
  if (row >= 0 && static_cast<size_t>(row) < m_rows.size() && !title.empty()) m_rows[static_cast<size_t>(row)].title = title;
}

// The extension picks the reader. The disc's names change only once the list has been read, so a
// failed import keeps the old ones. True means the list was read, not that every entry became a
// track.
bool AudioBurnJob::ImportPlaylist(const std::string& path) {
  const std::string ext = platform::ToLowerAscii(GetFileExtension(path));
  const std::string title = GetFileTitlePart(path);
  const fs::path folder = fs::path(path).parent_path();
  auto readText = [&]() -> std::optional<std::string> {
    auto text = library::ReadPlaylistText(path);
    if (!text) platform::AfxMessageBox(IDS_LIBRARY_READ_FILE_FAILED);
    return text;
  };
  // Entries that AddTrackFile refuses are skipped silently. The performer is read at the time of
  // the call, so each branch sets DiscPerformer before calling this.
  auto addAll = [&](const std::vector<std::string>& paths) {
    for (const std::string& p : paths) AddTrackFile(p, "", DiscPerformer);
  };
  if (ext == "wls") {
    const auto list = library::ReadWaveList(path);  // says so itself when it cannot
    if (!list) return false;
    DiscPerformer = DiscTitle = title;
    addAll(list->Paths);
    return true;
  }
  if (ext == "m3u") {
    const auto text = readText();
    if (!text) return false;
    DiscPerformer = DiscTitle = title;
    addAll(library::ParseM3u(*text, folder).Paths);
    return true;
  }
  if (ext == "cue") {
    const auto text = readText();
    if (!text) return false;
    DiscPerformer = DiscTitle = title;
    // One CUE reader for the program: a FILE's TITLE and PERFORMER never carry over to the next.
    const library::CueSheet sheet = library::ParseCueSheet(*text, folder);
    // Set before the tracks are added, because it is the fallback for files that name no performer
    // of their own.
    if (!sheet.Performer.empty()) DiscPerformer = sheet.Performer;
    for (const library::CueFile& f : sheet.Files)
      AddTrackFile(f.Path, f.Title, f.Performer.empty() ? DiscPerformer : f.Performer);
    return true;
  }
  if (ext == "xml") {
    // The chosen file itself (the library's playlist of that name when it lies in the library).
    CXMLPlayList playlist;
    playlist.SetLibraryFolder(GetGlobals().TuneDBPath);
    if (!playlist.LoadFile(path)) return false;
    DiscPerformer = DiscTitle = title;
    addAll(playlist.Tunes);
    return true;
  }
  return false;
}

// The checks that need only the drive and the user's answers come first, then the slow conversion,
// then the erase, and the thread last. Each early return leaves m_burning false, so the user can
// try again.
AudioBurnJob::StartResult AudioBurnJob::StartBurn(DriveScanner& scanner, int selected) {
  // One burn at a time: the thread reads the block until it posts 0x504.
  if (m_burning) return StartResult::Burning;
  g_Abort = 0;
  if (selected < 0 || selected >= scanner.DriveCount()) {
    platform::AfxMessageBox(IDS_BURN_NO_RECORDER, platform::MB_ICONEXCLAMATION);
    return StartResult::NoRecorder;
  }
  if (m_rows.empty()) {
    platform::AfxMessageBox(IDS_BURN_NOTHING_TO_BURN, platform::MB_ICONEXCLAMATION);
    return StartResult::NothingToBurn;
  }
  // Reads the drive again so that the checks below judge the disc that is in it now. The copy
  // taken next also goes into the parameter block.
  scanner.RefreshDriveInfo(selected);
  const CDDVDINFO drive = scanner.GetDrive(selected);
  if (drive.DiscType == kDiscTypeNone) {
    platform::AfxMessageBox(IDS_BURN_NO_DISC, platform::MB_ICONEXCLAMATION);
    return StartResult::NoDisc;
  }
  if (!drive.IsWritable) {
    platform::AfxMessageBox(IDS_BURN_NOT_WRITABLE);
    return StartResult::NotWritable;
  }
  if (!drive.IsCD) {
    platform::AfxMessageBox(IDS_BURN_NOT_A_CD, platform::MB_ICONEXCLAMATION);
    return StartResult::NotCd;
  }
  bool erase = false;
  if (drive.DiscType == 3 && !drive.IsBlank) {
    // The answer decides: Yes blanks the disc before the burn, No stops.
    if (platform::AfxMessageBox(IDS_BURN_ERASE_FIRST, platform::MB_YESNO) != platform::IDYES)
      return StartResult::EraseDeclined;
    erase = true;
  }
  const AudioBurnOptions options = LoadAudioBurnOptions();
  const int writeMode = WriteModeOf(options.mode, options.writeCdText);
  // The entries must stay in the order of WriteModeOf's numbers, each with the message for a drive
  // that lacks that mode.
  const std::pair<bool, unsigned> support[] = {
      {drive.CanDaoPQ, IDS_BURN_NO_DAO_PQ}, {drive.CanDaoRawPW, IDS_BURN_NO_DAO_RAW}, {drive.CanTao, IDS_BURN_NO_TAO},
      {drive.CanSao, IDS_BURN_NO_SAO}};
  if (!support[writeMode].first) {
    platform::AfxMessageBox(support[writeMode].second);
    return StartResult::ModeUnsupported;
  }
  if (SecondsOfSectors(m_usedSectors) > drive.FreeSeconds &&
      platform::AfxMessageBox(IDS_BURN_TOO_LONG, platform::MB_YESNO) != platform::IDYES)
    return StartResult::TooLongDeclined;

  // Assigning to a std::thread that is still joinable would terminate the program, so an earlier
  // thread is collected before the block is refilled.
  Join();
  {
    std::lock_guard<std::mutex> guard(m_params->lock);
    AUDIOBURNPARAMS& p = *m_params;
    p.Owner = m_owner;
    p.SendOPC = options.opc ? 1 : 0;
    p.GapSectors = GapSectorsOf(options.gapSeconds);
    p.Drive = drive;
    p.WriteMode = writeMode;
    p.TestWrite = 0;
    p.WriteGo = 0;
    p.DiscPerformer = DiscPerformer;
    p.DiscTitle = DiscTitle;
    const int entries = static_cast<int>(drive.WriteSpeeds.size());
    // BurnSpeed is an index into the drive's speed list, held to its last entry: 6 on a drive with
    // four speeds uses entry 3. A drive that lists none gets kMaxSpeed.
    p.WriteSpeed = entries > 0
                       ? static_cast<int32_t>(drive.WriteSpeeds[static_cast<size_t>(std::min(GetGlobals().BurnSpeed, entries - 1))].speed)
                       : static_cast<int32_t>(kMaxSpeed);
    p.TotalSeconds = SecondsOfSectors(m_usedSectors);
    p.CurrentTrack = -1;
    p.SecondsWritten = 0;
    p.Tracks.clear();
    p.burnEventSet = false;
    p.cancelled = false;
  }

  if (m_progress) m_progress->Open(static_cast<int>(m_rows.size()) * 100 + 100, "Converting files to REDBOOK Audio", true);
  g_Abort = 0;
  const bool prepared = PrepareTracks();
  // PrepareTracks returns false for a cancel as well as for a failure; the flag tells them apart,
  // and a cancel wins.
  const bool aborted = g_Abort != 0;
  if (!prepared || aborted) {
    DeleteTempFiles();
    if (m_progress) m_progress->Close();
    return aborted ? StartResult::Aborted : StartResult::PreparationFailed;
  }
  // Done only after every track is ready, so a failed or cancelled conversion leaves the disc's
  // contents alone. The device is released at the end of this block, before the thread starts.
  if (erase) {
    BurnError error;
    std::unique_ptr<IBurnerDevice> device = GetBurnerBackend().Open(drive.Locator(), false, nullptr, error);
    if (device) error = device->Erase(true);
    if (error.Failed()) {
      platform::AfxMessageBox(error.Describe(), platform::MB_ICONEXCLAMATION);
      DeleteTempFiles();
      if (m_progress) m_progress->Close();
      return StartResult::EraseFailed;
    }
  }
  m_burning = true;
  if (m_progress) {
    m_progress->Close();
    m_progress->Open(100, "Preparing CD Tracks", false);
  }
  // The thread holds a plain pointer to the block, so the block must outlive it; the destructor's
  // Join sees to that.
  AUDIOBURNPARAMS* params = m_params.get();
  m_thread = std::thread([params] { CdBurnThreadProc(*params); });
  return StartResult::Started;
}

// Fills the block's track list in row order and stops at the first track that fails.
bool AudioBurnJob::PrepareTracks() {
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const AudioTrackRow& row = m_rows[i];
    if (m_progress) m_progress->SetText(BurnFormat(platform::LoadString(IDS_BURN_PREPARING_TRACK).c_str(), row.title.c_str()));
    const std::string prepared = PrepareTrackFile(row.path, static_cast<int>(i));
    // Tested before the result, so that a cancelled conversion is not reported to the user as a
    // broken file.
    if (g_Abort != 0) return false;
    double seconds = 0;
    if (prepared.empty() || !FileSeconds(prepared, seconds)) {
      // Nothing is burned with a track missing: the user hears which file stopped the burn.
      platform::AfxMessageBox(platform::LoadFormatString1(IDS_BURN_PREPARATION_FAILED, row.path), platform::MB_ICONEXCLAMATION);
      return false;
    }
    std::lock_guard<std::mutex> guard(m_params->lock);
    // The length comes from the prepared file, not from the row, and is cut to whole seconds.
    m_params->Tracks.push_back(AUDIOCDTRACK{prepared, row.performer, row.title, static_cast<int32_t>(seconds)});
  }
  return true;
}

// Up to three steps, each reading the file the previous one made: decode to wave, make stereo,
// resample. A mono 22050 Hz mp3 takes all three, while a 44.1 kHz 16-bit stereo wave is returned
// as it is. Empty means failure. Only files made here enter m_tempFiles, so the user's own file is
// never deleted.
std::string AudioBurnJob::PrepareTrackFile(const std::string& path, int row) {
  std::string file = path;
  const std::string ext = platform::ToLowerAscii(GetFileExtension(path));
  const ConverterKind kinds[] = {ConverterKind::Mp3, ConverterKind::Wma, ConverterKind::Aiff, ConverterKind::Aiff};
  const char* const extensions[] = {"mp3", "wma", "aif", "aiff"};
  for (size_t k = 0; k < std::size(extensions); ++k) {
    if (ext != extensions[k]) continue;
    // A numbered name in the temporary folder: never one that exists, never outside the folder.
    const std::string target = MakeUniqueFileName(GetTempFolderString() + "/" + GetFileTitlePart(path) + ".wav", 1);
    if (target.empty()) return {};
    std::error_code ec;
    if (fs::exists(target, ec) &&
        platform::AfxMessageBox(platform::LoadFormatString1(IDS_BURN_TEMP_EXISTS, target),
                                platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
      return {};
    if (m_progress) {
      m_progress->SetText(BurnFormat(platform::LoadString(IDS_BURN_CONVERTING_TO_WAVE).c_str(), GetFileNamePart(path).c_str()));
      m_progress->SetPos(row * 100);
    }
    // Listed before the conversion, so that a half-written file is also removed, but after the
    // question above, so that a file the user refused to overwrite is not.
    m_tempFiles.push_back(target);
    const WaveConverter& convert = ConverterFor(kinds[k]);
    if (!convert) return {};
    CWaveBuffer work(kWorkSamples, kWorkSamples);
    if (ConversionFailed(kinds[k], convert(&work, target, path))) return {};
    file = target;
    break;
  }

  uint32_t bytes = 0;
  int channels = 0, rate = 0, bits = 0;
  if (CWaveIO::GetFileInfo(file, &bytes, &channels, &rate, &bits, nullptr, nullptr, nullptr, nullptr) != 0) {
    platform::AfxMessageBox(IDS_BURN_CD_FORMAT_FAILED);
    return {};
  }
  const std::string converting = platform::LoadFormatString1(IDS_BURN_CONVERTING_REDBOOK, GetFileTitlePart(path));
  if (channels != 2) {
    if (m_progress) m_progress->SetText(converting);
    const std::string stereo = MakeTempWaveName();
    if (stereo.empty()) return {};
    m_tempFiles.push_back(stereo);
    WAVEFORMATEX target;
    // The bit depth is kept here; the next step brings it to 16 if needed.
    target.wBitsPerSample = static_cast<uint16_t>(bits);
    if (!CWaveUtils().ConvertChannels(file, stereo, target, 0, 0, kConvertToStereo, row)) {
      platform::AfxMessageBox(platform::LoadFormatString1(IDS_BURN_STEREO_FAILED, file));
      return {};
    }
    file = stereo;
  }
  // One pass corrects both rate and depth, so a 44100 Hz file with 24 bits also goes through it.
  if (rate != 44100 || bits != 16) {
    if (m_progress) m_progress->SetText(converting);
    const std::string resampled = MakeTempWaveName();
    if (resampled.empty()) return {};
    m_tempFiles.push_back(resampled);
    if (!CWaveUtils().ResampleFile(file, resampled, 44100, 16, kResampleQuality, 0, 0)) {
      platform::AfxMessageBox(IDS_BURN_CD_FORMAT_FAILED);
      return {};
    }
    file = resampled;
  }
  return file;
}

// Only asks for the stop and does not wait: the burn still counts as running until OnBurnFinished.
// Without a burn it does nothing.
void AudioBurnJob::CancelBurn() {
  std::shared_ptr<IBurnerDevice> device;
  {
    std::lock_guard<std::mutex> guard(m_params->lock);
    if (!m_burning) return;
    m_params->cancelled = true;
    // The shared pointer keeps the device alive, so Cancel can be called after the lock is
    // released and does not hold up a thread that needs it.
    device = m_params->Drive.Handle;
  }
  m_params->burnEvent.notify_all();
  if (device) device->Cancel();
}

// Both flags are set under the lock before the notify, so a waiter that tests them under the same
// lock cannot miss the signal.
void AudioBurnJob::OnReadyToWrite() {
  if (m_progress) m_progress->SetText(platform::LoadString(IDS_BURN_WRITING_CDR));
  {
    std::lock_guard<std::mutex> guard(m_params->lock);
    m_params->WriteGo = 1;
    m_params->burnEventSet = true;
  }
  m_params->burnEvent.notify_all();
}

// wParam says what the message carries: 1 a text, 2 a progress position in lParam, 3 a text with
// lParam 1 for a recorder that is not ready.
void AudioBurnJob::OnBurnStatus(platform::WPARAM wParam, platform::LPARAM lParam, const std::string& text) {
  switch (wParam) {
    case 1:
      if (m_progress) m_progress->SetText(text);
      break;
    case 2:
      if (m_progress) m_progress->SetPos(static_cast<int>(lParam));
      break;
    case 3:
      // The burn stays "burning" until its 0x504: the block and the temporary files are the
      // thread's until then.
      if (m_progress) m_progress->SetText(text);
      if (lParam == 1) platform::AfxMessageBox("The CD Burner is not ready, Please Try the operation again");
      break;
    default: break;
  }
}

void AudioBurnJob::OnBurnFinished(platform::WPARAM wParam) {
  {
    std::lock_guard<std::mutex> guard(m_params->lock);
    m_params->burnEventSet = false;
  }
  // Outside the lock, since the thread may still need it to finish. The files can be deleted only
  // once it has ended.
  Join();
  if (m_progress) m_progress->SetPos(static_cast<int>(m_rows.size()) * 100 + 100);
  if (wParam == 0) platform::AfxMessageBox(IDS_BURN_SUCCESS);
  DeleteTempFiles();
  if (m_progress) m_progress->Close();
  // Cleared last: while the success message is open, StartBurn still refuses, so no new burn can
  // add to the temporary files being deleted here.
  m_burning = false;
}

// Errors are ignored, as a listed file may never have been created. Emptying the list makes a
// second call harmless.
void AudioBurnJob::DeleteTempFiles() {
  for (const std::string& f : m_tempFiles) {
    std::error_code ec;
    fs::remove(f, ec);
    // The wave buffer may have left a peak file beside a converted file.
    fs::remove(CWaveUtils::GetPeakFileName(f), ec);
  }
  m_tempFiles.clear();
}

}  // namespace cd
