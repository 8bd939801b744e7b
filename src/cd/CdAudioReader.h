#pragma once
// The music library's view of audio CDs: drive names and disc labels, a disc's tracks as library
// track records, and playing one track at a time straight from the disc through the transport's
// stream playback, on a worker thread of its own. Owned by the library tree view.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cd/CdTrackRead.h"
#include "codecs/TuneRecord.h"
#include "platform/Window.h"

// Posted to the playback's owner window when playback ended on a read error; the payload is the
// error text (a std::string) for the window to show.
inline constexpr uint32_t kCdPlaybackErrorMessage = 0x0400 + 0x1A2;

class CdAudioReader {
 public:
  CdAudioReader();
  ~CdAudioReader();
  CdAudioReader(const CdAudioReader&) = delete;
  CdAudioReader& operator=(const CdAudioReader&) = delete;

  // The drive list, filled by the tree view (CdReader::ListDrives).
  std::vector<CdDrive> drives;

  // Vendor, a blank and product; empty for an index beyond the list.
  std::string GetDriveName(int index) const;
  // "Audio CD: " and the disc's length, 926 "No Disc" or 1477 (also the status text).
  std::string GetDiscLabel(int index);
  // Reads the disc of drive `index` into track records (status 1477 or 1479 on failure).
  void ReadTracks(int index);
  // Replaces `tracks` with copies of the records of the last disc read.
  void GetTracks(std::vector<TuneRecord>& tracks) const;
  // Plays audio track `track` (1 and up) of the selected drive; a call while a track plays (or the
  // transport plays or records) stops it instead. True when playback started.
  bool PlayTrack(int track, platform::HWND listControl);
  // Stops playback at once and waits for the worker, with the interface live.
  void StopPlayback();
  // Names the tracks through CDDB with the library's CDDB settings, silently, once per disc.
  void LookUpCddb();

  // A lookup that replaces the CDDB one (tests that must not reach a network).
  using CddbLookup = std::function<void(CdAudioReader&)>;
  static CddbLookup& CddbLookupHook();

  bool IsPlaying() const { return m_playRequested.load() || m_worker.Running(); }
  int PercentPlayed() const { return m_percent.load(); }
  int SelectedDrive() const { return m_selectedDrive; }
  int PlayingTrack() const { return m_track.load(); }
  bool DiscPresent() const { return m_discPresent; }
  bool CddbDone() const { return m_cddbDone; }
  void SetCddbDone(bool done) { m_cddbDone = done; }
  const std::string& Status() const { return m_status; }
  const std::string& LabelText() const { return m_label; }
  // The disc's texts from CDDB, set by the lookup.
  std::string cddbTitle, cddbCategory, cddbArtist;
  // The last disc's table of contents (empty when none was read).
  const CdToc& Toc() const { return m_toc; }
  // The records are the lookup's to rename.
  std::vector<TuneRecord>& Records() { return m_records; }

 private:
  bool Stopping() const { return m_worker.flags.cancel.load(); }
  void PlaybackThread(const std::string& device, int track, bool jitter, platform::HWND owner);

  CdWorker m_worker;
  std::atomic<bool> m_playRequested{false};
  std::atomic<int> m_track{0};
  std::atomic<int> m_percent{0};
  int m_selectedDrive = -1;
  bool m_cddbDone = false;
  bool m_discPresent = false;
  std::string m_status;
  std::string m_label;
  std::vector<TuneRecord> m_records;
  CdToc m_toc;
  platform::HWND m_owner = nullptr;
  // Interrupts the pause after each queued block when playback is stopped.
  std::mutex m_waitLock;
  std::condition_variable m_wake;
};
