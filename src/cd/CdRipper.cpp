/*
 * Copies audio tracks from a CD into WAV, MP3 or Ogg Vorbis files, or plays one as a preview.
 * RipTrack settles the target on the calling thread, then a worker runs ReadCdTrack into the
 * output object held in m_output. WaitForTrack joins that worker, and only then is m_outcome read,
 * the MP3 stream closed and the track's end recorded. WAV and library MP3 are written straight
 * from the read, while the other formats go through a temporary WAV that is encoded after the
 * wait. The cancel flag stays set across tracks until ResetCancel.
 */
#include "cd/CdRipper.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "cd/CdStreamOutput.h"
#include "codecs/ExternalEncoders.h"
#include "codecs/Id3Tags.h"
#include "codecs/Mp3Encoder.h"
#include "codecs/OggWaveIO.h"
#include "codecs/TuneRecord.h"
#include "platform/FileDialog.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kRipInProgress = 1525;
constexpr unsigned kOverwriteQuestion = 438;
constexpr unsigned kCannotAccessDest = 920;
constexpr unsigned kCreateDirectory = 565;
constexpr unsigned kCannotCreateDirectory = 752;
constexpr unsigned kCannotStartRip = 1524;
constexpr const char* kRipperCaption = "VX CD Ripper";
constexpr int kExternalMp3Encoder = 2;  // "MP3EncoderType" of a command-line encoder

// The three tables are indexed by CdRipFormat (0 WAV, 1 MP3, 2 Ogg), so their order must follow
// that enum, and an index must be range-checked first.
const char* const kExtensions[] = {".wav", ".mp3", ".ogg"};
const char* const kDefaultExtensions[] = {"wav", "mp3", "ogg"};
const char* const kFilters[] = {"Wave File (*.wav)|*.wav|All files (*.*)|*.*||",
                                "Mp3 File (*.mp3)|*.mp3|All files (*.*)|*.*||",
                                "Ogg Vorbis File (*.ogg)|*.ogg|All files (*.*)|*.*||"};

// Creating a file in a folder needs both write and search permission, hence the two access bits. A
// missing folder or a failed query gives false and does not throw.
bool IsWritableFolder(const std::string& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// A WAV file at the target: the CD format, new or continued; in one-file mode each track's start
// becomes a marker. An output that ends early still has its chunk sizes written, and a file that
// got nothing at all is removed unless it was continued.
class CdWaveOutput final : public ICdTrackOutput {
 public:
  // Path and title are copied, so later changes to the caller's strings do not reach a running
  // read. `markers` is null outside one-file mode; otherwise the list must outlive this object.
  CdWaveOutput(std::string path, bool append, std::vector<MarkerSlot>* markers, std::string title)
      : m_path(std::move(path)), m_append(append), m_markers(markers), m_title(std::move(title)) {}

  bool Open(const CdToc&, int, int64_t) override {
    WAVEFORMATEX format;  // 44100 Hz, 16-bit stereo PCM
    if (m_buffer.Create(format, m_path, m_append ? 0 : 1, false) != 0 || !m_buffer.GetFileIO()) return false;
    if (m_markers && m_markers->size() < static_cast<size_t>(kMaxMarkers)) {
      MarkerSlot marker;
      // The data size before this track's first write is where the track begins: 0 in a new file,
      // or 176400 when one second of CD audio (75 x 2352 bytes) is already there.
      marker.position = m_buffer.GetDataSize();
      std::strncpy(marker.label, m_title.c_str(), sizeof marker.label - 1);
      m_markers->push_back(marker);
    }
    return true;
  }
  bool Deliver(const uint8_t* data, size_t bytes) override {
    // A short write counts as a failure, and its bytes are left out of m_written.
    if (m_buffer.GetFileIO()->Write(data, static_cast<int64_t>(bytes)) != static_cast<int64_t>(bytes)) return false;
    m_written += bytes;
    return true;
  }
  void Close(bool) override {
    // The chunk sizes are written while the file is still open, so this has to come before Close.
    m_buffer.AscendChunks(MMIO_DIRTY);
    m_buffer.Close();
    // A continued file is kept even when this track added nothing, because it holds the earlier
    // tracks.
    if (m_written == 0 && !m_append) {
      std::error_code ec;
      fs::remove(m_path, ec);
    }
  }

 private:
  CWaveBuffer m_buffer;
  std::string m_path;
  bool m_append;
  std::vector<MarkerSlot>* m_markers;
  std::string m_title;
  size_t m_written = 0;
};

// An MP3 stream opened on the main thread; the worker only encodes.
class CdMp3Output final : public ICdTrackOutput {
 public:
  // Keeps only a reference: the stream belongs to CdRipper::m_mp3 and must stay alive until the
  // worker has been joined.
  explicit CdMp3Output(CMp3StreamIO& stream) : m_stream(stream) {}
  bool Open(const CdToc&, int, int64_t) override { return true; }
  bool Deliver(const uint8_t* data, size_t bytes) override {
    return m_stream.EncodeChunk(static_cast<int64_t>(bytes), reinterpret_cast<const int16_t*>(data));
  }
  void Close(bool) override {}

 private:
  CMp3StreamIO& m_stream;
};

}  // namespace

// For example, 0 gives 4, 7 stays 7 and 50 gives 12.
int EffectiveLimitFactor(int stored) {
  if (stored < 1) return 4;
  return std::min(stored, 12);
}

CdRipOptions CdRipOptions::FromSettings() {
  const CVxGlobals& g = GetGlobals();
  CdRipOptions o;
  o.openFiles = g.OpenFiles != 0;
  o.overwriteFiles = g.OverwriteFiles != 0;
  o.jitter = g.Jitter != 0;
  o.limitSpeed = g.LimitSpeed != 0;
  // Clamped here, so MakeJob can multiply the factor without checking it again.
  o.limitFactor = EffectiveLimitFactor(g.LimitFactor);
  o.mp3UseDll = platform::GetProfileInt(settings::kMainSection, "MP3UseDll", 0) != 0;
  o.mp3BitRate = platform::GetProfileInt(settings::kMainSection, "MP3DefBitRate", 128);
  o.mp3Vbr = platform::GetProfileInt(settings::kMainSection, "MP3UseVBR", 0) != 0;
  o.oggMode = g.OggEncMode;
  o.oggBitrate = g.OggEncBitrate;
  o.oggQuality = g.OggEncQuality;
  return o;
}

std::string CleanCdFileName(const std::string& name) {
  std::string clean = name;
  SanitizeFileName(clean);
  for (char& c : clean)
    if (c == '\0') c = '_';
  // Trims spaces and tabs: "  Song " has first = 2 and last = 5, which keeps 4 characters. A name
  // of blanks alone returns empty.
  size_t first = clean.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  size_t last = clean.find_last_not_of(" \t");
  return clean.substr(first, last - first + 1);
}

bool ChooseRipFolder(const std::string& base, bool useDiskNames, const std::string& artist,
                     const std::string& discTitle, std::string& folder) {
  const std::string root = WithSlash(CollapseDoubleBackslashes(base));
  if (!useDiskNames) {
    if (!IsWritableFolder(root)) {
      platform::MessageBox(platform::LoadFormatString1(kCannotAccessDest, base), kRipperCaption,
                           platform::MB_OK | platform::MB_ICONSTOP);
      return false;
    }
    folder = root;
    return true;
  }
  // With both names present the result is root/artist/title/. With one it is root/name/, and with
  // neither WithSlash leaves the root as it is, since it already ends in a slash.
  if (!artist.empty() && !discTitle.empty())
    folder = root + artist + "/" + discTitle + "/";
  else
    folder = WithSlash(root + (artist.empty() ? discTitle : artist));
  if (!IsWritableFolder(folder)) {
    if (platform::AfxMessageBox(platform::LoadFormatString1(kCreateDirectory, folder), platform::MB_YESNO) ==
        platform::IDYES) {
      std::error_code ec;
      // Missing parent folders are created too. The return value is no test of success, as it is
      // also false when the folder already exists, so the error code and a fresh permission check
      // decide.
      fs::create_directories(folder, ec);
      if (ec || !IsWritableFolder(folder)) {
        platform::AfxMessageBox(kCannotCreateDirectory);
        return false;
      }
    }
  }
  return true;
}

std::string RipFileName(const std::string& rowName, int format, bool oneFile, const std::string& discTitle) {
  std::string name = CleanCdFileName(oneFile && !discTitle.empty() ? discTitle : rowName);
  // Returning before the extension is added keeps an empty name from becoming a file called just
  // ".wav".
  if (name.empty()) return {};
  return name + kExtensions[format >= kCdRipWav && format <= kCdRipOgg ? format : kCdRipWav];
}

CdRipper::CdRipper(platform::HWND window) : m_window(window) {}

CdRipper::~CdRipper() {
  // The worker uses m_outcome and the output through raw pointers, so it must have ended before
  // the members are destroyed. Cancelling first asks it to stop early.
  Cancel();
  m_worker.Join();
}

CdTrackReadJob CdRipper::MakeJob(const std::string& device, int track, bool ripWorker) const {
  CdTrackReadJob job;
  job.device = device;
  job.track = track;
  job.jitter = options.jitter;
  // A preview leaves the job's own default speed in place; only a rip sets a limit or lifts it.
  if (ripWorker) job.speedKbps = options.limitSpeed ? options.limitFactor * kCdSpeedUnitKbps : kCdSpeedUnlimited;
  platform::HWND window = m_window;
  // The lambda captures a copy of the window handle rather than `this`, and posts the percentage
  // instead of touching the window from the worker.
  if (window) job.progress = [window](int percent) { window->Post(kCdRipProgressMessage, percent); };
  return job;
}

bool CdRipper::BeginTrack(int track) {
  if (m_worker.Running()) {
    platform::AfxMessageBox(kRipInProgress);
    return false;
  }
  // A worker that has finished still needs joining, and that must happen before m_outcome is reset
  // because the worker writes it.
  m_worker.Join();
  m_outcome = CdReadOutcome{};
  m_track = track;
  return true;
}

bool CdRipper::StartWorker(const CdTrackReadJob& job) {
  // The job is copied into the lambda but the output is a bare pointer, so m_output may not be
  // replaced until the worker is joined. BeginTrack ensures this for each new track.
  ICdTrackOutput* output = m_output.get();
  return m_worker.Start([this, job, output] { m_outcome = ReadCdTrack(job, *output, m_worker.flags); });
}

bool CdRipper::StartWaveRip(const std::string& device, int track, const std::string& path, bool oneFile) {
  // appendToFile is read here before the next statement sets it, so a first track with false
  // starts a new file and the second one continues it.
  m_output = std::make_unique<CdWaveOutput>(path, oneFile && appendToFile, oneFile ? &m_markers : nullptr,
                                            trackTitle);
  if (oneFile) appendToFile = true;  // the later tracks continue the file
  m_waitPending = StartWorker(MakeJob(device, track, true));
  return m_waitPending;
}

bool CdRipper::PreviewTrack(const std::string& device, int track) {
  if (!BeginTrack(track)) return false;
  g_Abort.store(0);
  m_output = std::make_unique<CdStreamOutput>(TransportInstance(), nullptr);
  CdTrackReadJob job = MakeJob(device, track, false);
  job.progressWhileCancelled = false;
  m_waitPending = StartWorker(job);
  if (!m_waitPending) platform::AfxMessageBox(kCannotStartRip);
  return m_waitPending;
}

bool CdRipper::RipTrack(const std::string& device, int track, const std::string& target) {
  // Failed is the preset, so an early return reports a failure unless it sets Skipped itself.
  m_trackEnd = CdTrackEnd::Failed;
  if (!BeginTrack(track)) return false;
  m_target = target;
  // An unknown format falls back to WAV, which also keeps the table lookups below in range.
  const int format = options.format >= kCdRipWav && options.format <= kCdRipOgg ? options.format : kCdRipWav;
  const bool oneFile = options.oneFile && format == kCdRipWav;

  std::error_code ec;
  // One-file mode skips the question, since later tracks are meant to find the file already there.
  if (!oneFile && !options.overwriteFiles && fs::exists(m_target, ec)) {
    int answer = platform::MessageBox(platform::LoadFormatString1(kOverwriteQuestion, m_target), "Overwrite file",
                                      platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
    if (answer == platform::IDCANCEL) {
      m_trackEnd = CdTrackEnd::Skipped;
      return false;
    }
    // "No" means keep the existing file and choose another name; the save dialog then asks by
    // itself before replacing a file.
    if (answer != platform::IDYES) {
      platform::FileDialogRequest request;
      request.save = true;
      request.defaultExtension = kDefaultExtensions[format];
      request.filter = kFilters[format];
      request.initialName = CollapseDoubleBackslashes(m_target);
      request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_PATHMUSTEXIST;
      std::optional<std::string> chosen = platform::RequestFileName(request);
      // Without a new name the user has not agreed to replace the file: the track is skipped.
      if (!chosen || chosen->empty()) {
        m_trackEnd = CdTrackEnd::Skipped;
        return false;
      }
      m_target = *chosen;
    }
  }

  bool started = false;
  if (format == kCdRipWav) {
    started = StartWaveRip(device, track, m_target, oneFile);
  } else if (format == kCdRipMp3 && options.mp3UseDll) {
    m_mp3 = std::make_unique<CMp3StreamIO>();
    if (!m_mp3->LoadEncoderDll()) {  // the encoder showed why
      m_mp3.reset();
      return false;
    }
    WAVEFORMATEX cdFormat;
    // Opened before the worker starts, so a failure is dealt with on the calling thread and no
    // read begins.
    if (!m_mp3->OpenEncodeStream(cdFormat, m_target)) {
      m_mp3.reset();
      return false;
    }
    m_output = std::make_unique<CdMp3Output>(*m_mp3);
    started = StartWorker(MakeJob(device, track, true));
    m_waitPending = started;
    if (!started) m_mp3.reset();
  } else {
    // Returns directly because this path waits for its own worker and shows its own messages.
    return RipThroughTempWave(device, track);
  }
  if (!started) platform::AfxMessageBox(kCannotStartRip);
  return started;
}

bool CdRipper::RipThroughTempWave(const std::string& device, int track) {
  const std::string target = m_target;
  const std::string temp = MakeTempWaveName();
  if (temp.empty()) return false;
  auto removeTemp = [&temp] {
    std::error_code ec;
    fs::remove(temp, ec);
  };
  if (!StartWaveRip(device, track, temp, false)) {
    removeTemp();
    platform::AfxMessageBox(kCannotStartRip);
    return false;
  }
  // This clears m_waitPending, so the caller's later WaitForTrack returns early and leaves the
  // m_trackEnd set below untouched.
  WaitForTrack();
  m_target = target;
  if (Cancelled() || m_trackEnd != CdTrackEnd::Ripped) {
    m_trackEnd = CdTrackEnd::Failed;
    removeTemp();
    return false;
  }
  // The encoders show why they failed; a failed track is then no file of the rip.
  m_trackEnd = CdTrackEnd::Failed;
  int rc = -1;
  if (options.format == kCdRipMp3) {
    std::string commandLine = BuildEncoderCommandLine(options.mp3BitRate, temp, target, kEncoderChannelsAsSource,
                                                      options.mp3Vbr);
    rc = RunExternalEncoder(commandLine, target);
    // Tags are written only if the target still ends in mp3, in any letter case, as the user may
    // have picked another name.
    if (rc == 0 && strcasecmp(GetFileExtension(target).c_str(), "mp3") == 0) WriteId3Tags(target, track);
  } else {
    TuneRecord tags;
    tags.Title = trackTitle;
    tags.Artist = options.artist;
    tags.Album = options.discTitle;
    tags.TrackNum = track;
    tags.Genre = options.genre;
    tags.FileName = GetFileNameIfPath(target);
    tags.Path = GetDirectoryPart(target);
    tags.Type = "ogg";
    rc = EncodeOggFile(&tags, nullptr, temp, target, options.oggMode, options.oggBitrate, options.oggQuality);
  }
  removeTemp();
  std::error_code ec;
  // A zero result is not enough: the target must also exist as a regular file.
  if (rc != 0 || !fs::is_regular_file(target, ec)) return false;
  m_trackEnd = CdTrackEnd::Ripped;
  return true;
}

void CdRipper::WaitForTrack() {
  // Messages are pumped during the join so that the interface and its progress display stay live.
  m_worker.Join([] { platform::PumpMessages(); });
  if (!m_waitPending) return;
  m_waitPending = false;
  bool whole = m_outcome.error.empty() && m_outcome.end == CdReadEnd::Complete;
  if (!m_outcome.error.empty()) {
    platform::MessageBox(m_outcome.error, platform::kAppTitle, platform::MB_OK | platform::MB_ICONSTOP);
    // The flag outlasts this track, so a caller ripping several can see from Cancelled() that it
    // should stop.
    Cancel();
  }
  if (m_mp3) {
    // CloseEncodeStream stands first in the condition so that it runs even after an incomplete
    // read.
    whole = m_mp3->CloseEncodeStream() && whole;
    m_mp3.reset();
    std::error_code ec;
    // With no audio read, the file made when the stream was opened is removed. A partial file is
    // kept and tagged, though the track still ends as Failed.
    if (m_outcome.bytes == 0) {
      fs::remove(m_target, ec);
      whole = false;
    } else {
      WriteId3Tags(m_target, m_track);
    }
  }
  m_output.reset();
  m_trackEnd = whole ? CdTrackEnd::Ripped : CdTrackEnd::Failed;
}

void CdRipper::WriteId3Tags(const std::string& path, int track) {
  // Uses the last track number from the options when it is set, otherwise the one in the table of
  // contents from the read: 0 in the options and 12 on the disc give a total of 12.
  const int total = options.lastTrackNumber > 0 ? options.lastTrackNumber : m_outcome.toc.lastTrack;
  WriteMp3Tags(path, trackTitle, options.artist, options.discTitle, options.genre, track, {}, total);
}
