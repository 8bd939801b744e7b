#pragma once
// The audio CD burner's logic, apart from its window: the track list with its sector and time
// arithmetic, the checks and questions before a burn, the preparation of every track as a
// 44,100 Hz 16-bit stereo wave file, the burn parameter block handed to the burn thread
// (CdBurnThread.h), and the handling of the thread's messages.
//
// A burn never starts on an empty list, nor with a track that could not be prepared: the
// preparation stops and says which file failed. Every temporary file is deleted after the burn,
// a cancel or a failure.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cd/BurnSettings.h"
#include "cd/DriveScanner.h"
#include "platform/Window.h"

namespace cd {

inline constexpr int kMaxAudioTracks = 100;
inline constexpr int64_t kCdSectorBytes = 2352;
inline constexpr int64_t kCdBytesPerSecond = 176400;
inline constexpr uint32_t kMsgReadyToWrite = 0x505;

// Sectors of a track of `seconds`: ceil(b / 2352) with b = seconds x 176400 truncated.
int64_t TrackSectors(double seconds);
// Whole seconds of `sectors` (sectors x 2352 / 176400).
int32_t SecondsOfSectors(int64_t sectors);
// "%02d:%05.3f": minutes and seconds of `sectors`.
std::string FormatSectorsTime(int64_t sectors);
// The gap setting in sectors: seconds x 176400 / 2352, truncated (2.00 s = 150).
int32_t GapSectorsOf(double gapSeconds);
// The space bar's position (0..1000) of used against capacity sectors.
int SpaceBarPosition(int64_t usedSectors, int64_t capacitySectors);
// The write mode of the "Mode" setting: 0 gives 1 with CD-Text and 0 without; 1 gives 3; 2 gives 2.
int WriteModeOf(int mode, bool writeCdText);

struct AUDIOCDTRACK {
  std::string path;  // a 44,100 Hz 16-bit stereo wave file
  std::string performer, title;
  int32_t seconds = 0;
};

// The block the burn thread reads. Fields named as the thread and the window use them; every
// access goes through `lock` (the burner lock), which is held only while fields are read or set.
struct AUDIOBURNPARAMS {
  CDDVDINFO Drive;
  int32_t WriteMode = 2;  // 0 disc-at-once P/Q, 1 disc-at-once raw P-W (CD-Text), 2 track-at-once, 3 session-at-once
  int32_t TestWrite = 0;
  int32_t WriteSpeed = 0;  // KB/s
  std::string DiscPerformer, DiscTitle;
  std::vector<AUDIOCDTRACK> Tracks;
  int32_t SendOPC = 0;
  int32_t WriteGo = 0;
  int32_t CurrentTrack = -1;
  int32_t SecondsWritten = 0;
  int32_t TotalSeconds = 0;
  int32_t GapSectors = 0;
  platform::HWND Owner = nullptr;

  // "BurnEvent": set by the window's answer to 0x505; Cancel also wakes the thread.
  std::mutex lock;
  std::condition_variable burnEvent;
  bool burnEventSet = false;
  bool cancelled = false;
};

// The progress dialog the preparation and the burn report to (the window's; nothing headless).
class IBurnProgress {
 public:
  virtual ~IBurnProgress() = default;
  virtual void Open(int upper, const std::string& text, bool cancelEnabled) = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void SetPos(int position) = 0;
  virtual void Close() = 0;
};

struct AudioTrackRow {
  std::string title;      // column 0 ("Name"): the CD-Text title
  std::string length;     // column 1
  std::string date;       // column 2
  std::string path;       // column 3
  std::string performer;  // column 4 (hidden "Artist")
  int64_t sectors = 0;    // kept with the row, so removing it never needs the file again
};

class AudioBurnJob {
 public:
  enum class StartResult {
    Started,
    Burning,          // a burn is prepared or running already
    NoRecorder,       // 772
    NothingToBurn,    // the list is empty
    NoDisc,           // 227
    NotWritable,      // 206
    NotCd,            // 363
    EraseDeclined,    // 215 answered No
    ModeUnsupported,  // 939, 941, 940, 938
    TooLongDeclined,  // 858 answered No
    Aborted,          // Cancel in the progress dialog
    PreparationFailed,
    EraseFailed,
  };

  explicit AudioBurnJob(platform::HWND owner);
  ~AudioBurnJob();
  AudioBurnJob(const AudioBurnJob&) = delete;
  AudioBurnJob& operator=(const AudioBurnJob&) = delete;

  void SetProgress(IBurnProgress* progress) { m_progress = progress; }

  // ---- the track list
  // False when the list is full or the file cannot be read (then nothing is added).
  bool AddTrackFile(const std::string& path, const std::string& title, const std::string& performer);
  void RemoveTracks(std::vector<int> rows);
  // Drag and drop: moves row `from` before row `to` (`to` = row count: after the last).
  void MoveTrack(int from, int to);
  void RenameTrack(int row, const std::string& title);
  // Open Playlist: a wave list (".wls"), M3U, CUE sheet or library playlist (".xml"), by its
  // extension. Both disc texts become the playlist's file title (a CUE sheet's disc PERFORMER
  // then names the performer); every entry that names a readable file is added, up to 100 rows.
  // False when the file cannot be read (string 255 shown) or its kind is unknown.
  bool ImportPlaylist(const std::string& path);
  const std::vector<AudioTrackRow>& Rows() const { return m_rows; }
  int64_t UsedSectors() const { return m_usedSectors; }
  std::string TotalTimeText() const { return FormatSectorsTime(m_usedSectors); }
  std::string DiscPerformer = "Artist";
  std::string DiscTitle = "Album";

  // ---- the burn
  // The selected drive of `scanner` (-1: none), refreshed and checked, the list prepared, the
  // thread started.
  StartResult StartBurn(DriveScanner& scanner, int selected);
  // Returns the path to write for one row's file, or "" to end the preparation.
  std::string PrepareTrackFile(const std::string& path, int row);
  bool IsBurning() const { return m_burning; }
  // Asks the running burn to stop (the drive cancels its write; the burn then ends as failed).
  void CancelBurn();

  // The window's message handlers.
  void OnReadyToWrite();                                            // 0x505
  void OnBurnStatus(platform::WPARAM wParam, platform::LPARAM lParam, const std::string& text);  // 0x506
  void OnBurnFinished(platform::WPARAM wParam);                     // 0x504

  // Temporary files made for the running preparation or burn.
  const std::vector<std::string>& TempFiles() const { return m_tempFiles; }
  AUDIOBURNPARAMS& Params() { return *m_params; }
  void Join();

 private:
  void DeleteTempFiles();
  bool PrepareTracks();

  platform::HWND m_owner;
  IBurnProgress* m_progress = nullptr;
  std::vector<AudioTrackRow> m_rows;
  int64_t m_usedSectors = 0;
  std::vector<std::string> m_tempFiles;
  bool m_burning = false;
  std::unique_ptr<AUDIOBURNPARAMS> m_params;
  std::thread m_thread;
};

}  // namespace cd
