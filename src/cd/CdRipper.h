#pragma once
// Track extraction: where ripped files go and what they are called, and ripping one track into a
// WAV, MP3 (encoder library or command-line encoder) or Ogg Vorbis file with its tags. The ripper
// window and the rip session call it on the main thread; the reading runs on a worker that only
// reports progress, and everything the user must see or answer happens on the calling thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cd/CdTrackRead.h"
#include "platform/Window.h"
#include "wave/WaveFormat.h"

class CMp3StreamIO;

enum CdRipFormat { kCdRipWav = 0, kCdRipMp3 = 1, kCdRipOgg = 2 };

// Messages posted to the ripper's window (wParam: whole percent).
inline constexpr uint32_t kCdRipProgressMessage = 0x402;  // PBM_SETPOS

// "LimitFactor" as used: a stored value below 1 reads as 4, above 12 as 12.
int EffectiveLimitFactor(int stored);

// What one rip needs of the settings and of the ripper window.
struct CdRipOptions {
  int format = kCdRipWav;
  bool oneFile = false;  // WAV only
  bool openFiles = false;
  bool overwriteFiles = false;
  bool jitter = false;
  bool limitSpeed = false;
  int limitFactor = 4;
  bool mp3UseDll = false;  // "MP3UseDll"; else "MP3EncoderType" 2 means a command-line encoder
  int mp3BitRate = 128;    // "MP3DefBitRate"
  bool mp3Vbr = false;     // "MP3UseVBR"
  int oggMode = 0, oggBitrate = 128000;
  double oggQuality = 6;
  // Tag texts.
  std::string artist, discTitle, genre;
  int lastTrackNumber = 0;  // the disc's last track as last polled, the tags' total

  // The "CDRip" settings of the settings record and the MP3 and Ogg Vorbis values; the format and
  // one-file choice are the window's and stay at their defaults.
  static CdRipOptions FromSettings();
};

// A name made safe as a file or folder name: SanitizeFileName's replacements, control characters
// and NUL replaced, blanks trimmed at both ends. Empty when nothing usable is left.
std::string CleanCdFileName(const std::string& name);

// The folder tracks are ripped into, by the rules of the ripper: the base folder, or with
// `useDiskNames` base/artist/disc title (base/artist or base/disc title when one is empty),
// created after asking (565). False when nothing may be ripped (920, 752 shown). The result ends
// with '/'.
bool ChooseRipFolder(const std::string& base, bool useDiskNames, const std::string& artist,
                     const std::string& discTitle, std::string& folder);

// The track's file name: the cleaned row name (in one-file mode the disc title when not empty) and
// the format's extension. Empty when the name is empty once cleaned.
std::string RipFileName(const std::string& rowName, int format, bool oneFile, const std::string& discTitle);

// How the last track of RipTrack ended: its file written whole, skipped by the user at the
// overwrite question (nothing written), or failed (a read, the start or the encoding; reported).
enum class CdTrackEnd { Ripped, Skipped, Failed };

class CdRipper {
 public:
  explicit CdRipper(platform::HWND window = nullptr);
  ~CdRipper();
  CdRipper(const CdRipper&) = delete;
  CdRipper& operator=(const CdRipper&) = delete;

  CdRipOptions options;
  std::string trackTitle;  // the current track's title (tags, one-file markers)
  // One-file mode: the first track replaces (false) or continues (true) the file; later tracks
  // always continue it. The session sets it.
  bool appendToFile = false;

  // Rips `track` of `device` into `target`: true when a worker was started (or an encoder path
  // finished with its file), false when nothing was (a running worker: 1525; the track skipped at
  // the overwrite question; no worker: 1524; an encoder that failed, which showed why). Call
  // WaitForTrack before the next track; TrackEnd then tells how the track ended.
  bool RipTrack(const std::string& device, int track, const std::string& target);
  // Waits for the worker with the interface live, then does what needs the main thread: shows a
  // read error (and cancels the rip), completes an MP3 stream and its tags.
  void WaitForTrack();
  // Plays `track` through the transport's stream playback (the ripper's Play); false (1524 shown)
  // when no worker could start. WaitForTrack waits for it as for a rip.
  bool PreviewTrack(const std::string& device, int track);
  bool IsRunning() const { return m_worker.Running(); }
  void Cancel() { m_worker.flags.cancel.store(true); }
  void ResetCancel() { m_worker.flags.cancel.store(false); }
  bool Cancelled() const { return m_worker.flags.cancel.load(); }
  double Percent() const { return m_worker.flags.percent.load(); }

  // The file the last RipTrack wrote (after a rename at the overwrite question).
  const std::string& Target() const { return m_target; }
  CdTrackEnd TrackEnd() const { return m_trackEnd; }
  // The last track's read error ("" when none).
  const std::string& LastError() const { return m_outcome.error; }
  // One-file markers: byte position and title of each track's start.
  const std::vector<MarkerSlot>& Markers() const { return m_markers; }
  void ClearMarkers() { m_markers.clear(); }

 private:
  bool StartWaveRip(const std::string& device, int track, const std::string& path, bool oneFile);
  bool RipThroughTempWave(const std::string& device, int track);
  CdTrackReadJob MakeJob(const std::string& device, int track, bool ripWorker) const;
  // Refuses (message) while a track is read; otherwise joins the last worker and starts afresh.
  bool BeginTrack(int track);
  // Reads `job` into the current output on the worker thread.
  bool StartWorker(const CdTrackReadJob& job);
  void WriteId3Tags(const std::string& path, int track);

  platform::HWND m_window;
  CdWorker m_worker;
  CdReadOutcome m_outcome;
  std::string m_target;
  int m_track = 0;
  std::vector<MarkerSlot> m_markers;
  std::unique_ptr<CMp3StreamIO> m_mp3;  // open between RipTrack and WaitForTrack of an MP3 rip
  std::unique_ptr<ICdTrackOutput> m_output;
  bool m_waitPending = false;  // a started worker whose ending WaitForTrack has not handled yet
  CdTrackEnd m_trackEnd = CdTrackEnd::Failed;
};
