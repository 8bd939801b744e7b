/*
 * Shows audio CDs to the music library: it reads a disc's table of contents into track records and
 * plays one track at a time on a worker thread. ReadTracks fills m_toc and m_records, which
 * GetTracks, LookUpCddb and PlayTrack then use, so it has to run before a track can be played. The
 * interface thread and the worker meet in a few atomics, the cancel flag among them, and m_wake
 * cuts the worker's pauses short when that flag is set.
 */
#include "cd/CdAudioReader.h"

#include <chrono>
#include <cstdio>

#include "cd/CdStreamOutput.h"
#include "cd/CddbLookup.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "settings/VxGlobals.h"
#include "wave/TransportInterface.h"

namespace {

constexpr unsigned kAudioCdLabel = 881;
constexpr unsigned kNoDisc = 926;
constexpr unsigned kCannotOpenDrive = 1477;
constexpr unsigned kCannotReadToc = 1479;
constexpr unsigned kTotalTime = 1533;
constexpr unsigned kReady = 279;
constexpr unsigned kCannotStartRip = 1524;
constexpr auto kBlockPause = std::chrono::milliseconds(200);

template <class... Args>
std::string Printf(const char* format, Args... args) {
  char text[512];
  // snprintf cuts a longer text at 511 characters and still ends it with a null.
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// "%s %d:%02d" of a text and an MSF address or length in seconds.
std::string WithTime(const std::string& text, double seconds) {
  // Fractions of a second are dropped, not rounded: 225.9 becomes 225 and prints as 3:45.
  const int whole = static_cast<int>(seconds);
  return Printf("%s %d:%02d", text.c_str(), whole / 60, whole % 60);
}

}  // namespace

CdAudioReader::CddbLookup& CdAudioReader::CddbLookupHook() {
  // The static is returned by reference, so assigning to the result installs a lookup. While it is
  // empty it tests false and LookUpCddb goes to CDDB.
  static CddbLookup lookup;
  return lookup;
}

CdAudioReader::CdAudioReader() = default;

CdAudioReader::~CdAudioReader() {
  // The worker's function holds this object's pointer, so the thread has to end before the members
  // go.
  m_worker.flags.cancel.store(true);
  m_wake.notify_all();
  m_worker.Join();
}

std::string CdAudioReader::GetDriveName(int index) const {
  if (index < 0 || index >= static_cast<int>(drives.size())) return {};
  return drives[static_cast<size_t>(index)].Name();
}

std::string CdAudioReader::GetDiscLabel(int index) {
  if (index < 0 || index >= static_cast<int>(drives.size())) {
    m_status = platform::LoadString(kCannotOpenDrive);
    m_discPresent = false;
    return m_status;
  }
  std::unique_ptr<ICdDrive> drive = MakeCdDrive();
  if (!drive->Open(drives[static_cast<size_t>(index)].device, false)) {
    m_status = platform::LoadString(kCannotOpenDrive);
    m_discPresent = false;
    return m_status;
  }
  // A local table keeps m_toc and the records of the last ReadTracks untouched when only a label
  // is wanted.
  CdToc toc;
  if (!drive->ReadToc(toc)) {
    m_status = platform::LoadString(kNoDisc);
    m_label.clear();
    m_discPresent = false;
    return m_status;
  }
  m_discPresent = true;
  m_label = WithTime(platform::LoadString(kAudioCdLabel), toc.LeadOut().Seconds());
  return m_label;
}

void CdAudioReader::ReadTracks(int index) {
  if (index < 0) return;
  if (index != m_selectedDrive) m_cddbDone = false;
  m_selectedDrive = index;
  std::unique_ptr<ICdDrive> drive = MakeCdDrive();
  // The index is tested first, so the list is never read beyond its end.
  if (index >= static_cast<int>(drives.size()) || !drive->Open(drives[static_cast<size_t>(index)].device, false)) {
    m_status = platform::LoadString(kCannotOpenDrive);
    return;
  }
  m_records.clear();
  if (!drive->ReadToc(m_toc)) {
    m_status = platform::LoadString(kCannotReadToc);
    m_label.clear();
    m_discPresent = false;
    return;
  }
  m_discPresent = true;
  // n is the track number on the disc, so the record of track n lies at position n - firstTrack.
  for (int n = m_toc.firstTrack; n <= m_toc.lastTrack; ++n) {
    const double seconds = m_toc.TrackSeconds(n);
    TuneRecord record;
    record.Clear();
    record.Album = "Album";
    record.Artist = "Artist";
    if (m_toc.Track(n).data) {
      // Seconds and bytes, as the list shows Length as m:ss and FileSize as a size.
      record.Title = Printf("Data track %02d", n);
      record.Length = static_cast<int64_t>(seconds);
      // The cast comes before the multiplication so that the product is formed in 64 bits.
      record.FileSize = static_cast<int64_t>(m_toc.TrackBlocks(n)) * kCdBlockBytes;
    } else {
      record.Title = Printf("Audio track %02d", n);
      record.FileName = WithTime(record.Title, seconds);
      record.Type = "CD Audio";
      record.Length = static_cast<int64_t>(seconds);
      // 44100 samples of 4 bytes (two channels of 16 bits) make 176400 bytes a second. The
      // unrounded time is used, so 60.5 seconds give a Length of 60 but a FileSize of 10672200.
      record.FileSize = static_cast<int64_t>(seconds * 44100.0 * 4.0);
      record.TrackNum = n;
      record.Bits = 16;
      record.SampleRate = 44100;
      record.IsCdTrack = 1;
    }
    m_records.push_back(std::move(record));
  }
  m_label = WithTime(platform::LoadString(kTotalTime), m_toc.LeadOut().Seconds());
  m_status = platform::LoadString(kReady);
  // Comes last because the lookup works on the finished records.
  if (GetGlobals().AutoCDDB) LookUpCddb();
}

void CdAudioReader::GetTracks(std::vector<TuneRecord>& tracks) const { tracks = m_records; }

void CdAudioReader::LookUpCddb() {
  // An installed hook replaces everything below, including the test for an empty table.
  if (CddbLookupHook()) {
    CddbLookupHook()(*this);
    return;
  }
  if (m_toc.TrackCount() == 0) return;
  cd::CddbReaderState state;
  state.DiscTitle = cddbTitle;
  state.Artist = cddbArtist;
  state.Category = cddbCategory;
  state.CddbDone = m_cddbDone;
  cd::ReaderLookUpCddb(cd::CddbDiscToc::FromCdToc(m_toc), GetGlobals().Format, m_records, state);
  cddbTitle = state.DiscTitle;
  cddbArtist = state.Artist;
  cddbCategory = state.Category;
  m_cddbDone = state.CddbDone;
}

bool CdAudioReader::PlayTrack(int track, platform::HWND listControl) {
  m_owner = listControl;
  ITransport* transport = TransportInstance();
  if ((transport && transport->IsPlayingOrRecording()) || m_playRequested.load() || m_worker.Running()) {
    {
      // Setting the flag under m_waitLock keeps it from falling between the worker's test of
      // Stopping() and its wait, where the wake-up would be lost and the pause would run its full
      // time.
      std::lock_guard<std::mutex> lock(m_waitLock);
      m_worker.flags.cancel.store(true);
    }
    m_wake.notify_all();
    m_playRequested.store(false);
    return false;
  }
  // The drive list is public and may have been refilled since ReadTracks, so the index is checked
  // again.
  if (m_selectedDrive < 0 || m_selectedDrive >= static_cast<int>(drives.size())) return false;
  // Track numbers start at 1, and a data track holds no sound.
  if (!m_toc.HasTrack(track) || track < 1 || m_toc.Track(track).data) return false;
  // The previous thread is collected before the cancel flag is cleared, and the flag is cleared
  // before the new thread starts, which would otherwise see the old cancel and stop.
  m_worker.Join();
  m_playRequested.store(true);
  m_worker.flags.cancel.store(false);
  g_Abort.store(0);
  m_track.store(track);
  m_percent.store(0);
  const std::string device = drives[static_cast<size_t>(m_selectedDrive)].device;
  const bool jitter = GetGlobals().Jitter != 0;
  platform::HWND owner = m_owner;
  // Device, track, jitter and owner are captured by value, so later changes to the members or
  // settings do not reach the running thread.
  if (!m_worker.Start([this, device, track, jitter, owner] { PlaybackThread(device, track, jitter, owner); })) {
    platform::AfxMessageBox(kCannotStartRip);
    // Left set, the flag would make IsPlaying true and turn the next call into a stop.
    m_playRequested.store(false);
    return false;
  }
  return true;
}

void CdAudioReader::PlaybackThread(const std::string& device, int track, bool jitter, platform::HWND owner) {
  CdStreamOutput output(TransportInstance(), owner, [this] {
    std::unique_lock<std::mutex> lock(m_waitLock);
    // Waits up to 200 ms but returns as soon as a cancel is signalled; the callable's false result
    // says that playback is to end.
    m_wake.wait_for(lock, kBlockPause, [this] { return Stopping(); });
    return !Stopping();
  });
  CdTrackReadJob job;
  job.device = device;
  job.track = track;
  job.jitter = jitter;
  job.progressWhileCancelled = false;
  job.progress = [this](int percent) { m_percent.store(percent); };
  CdReadOutcome outcome = ReadCdTrack(job, output, m_worker.flags);
  // The error is posted because this runs on the worker thread; without an owner window it is
  // dropped.
  if (!outcome.error.empty() && owner) owner->PostWithPayload(kCdPlaybackErrorMessage, 0, platform::MakePayload(outcome.error));
  m_playRequested.store(false);
}

void CdAudioReader::StopPlayback() {
  if (m_playRequested.load() || m_worker.Running()) {
    {
      // The lock is released before the join below: the waiting worker must take it again to leave
      // its pause, so holding it would block both threads.
      std::lock_guard<std::mutex> lock(m_waitLock);
      m_worker.flags.cancel.store(true);
    }
    m_wake.notify_all();
    platform::PumpMessages();
  }
  // Outside the condition, so that a thread which has already finished is collected too.
  m_worker.Join([] { platform::PumpMessages(); });
  m_playRequested.store(false);
}
