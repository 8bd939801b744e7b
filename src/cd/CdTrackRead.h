#pragma once
// The one sector read loop of every CD worker (rip to WAV, rip to MP3, preview, library playback)
// and the worker thread that runs it. A track is read 26 blocks at a time (the last read shorter),
// each read tried up to 3 times; what arrives goes to the worker's output; progress is reported at
// most every 400 ms. Workers never show a box or touch a window: errors come back as text for the
// starting thread to show, progress through a callback that posts.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "cd/CdReader.h"

inline constexpr int kCdBlocksPerRead = 26;
inline constexpr int kCdReadAttempts = 3;
inline constexpr int kCdProgressIntervalMs = 400;
inline constexpr int kCdSpeedUnlimited = 0xFFFF;
inline constexpr int kCdSpeedUnitKbps = 176;  // 1x

// Makes the drive a worker reads from (CdReader unless a test put in another maker).
using CdDriveMaker = std::function<std::unique_ptr<ICdDrive>()>;
CdDriveMaker& CdDriveFactory();
std::unique_ptr<ICdDrive> MakeCdDrive();

// Flags a worker shares with the thread that started it.
struct CdWorkerFlags {
  std::atomic<bool> running{false};
  std::atomic<bool> cancel{false};
  std::atomic<double> percent{0.0};
};

// Where a worker's audio goes. Open comes first; Close always follows a successful Open, with
// `complete` false after a cancel, a refused block or a read error.
class ICdTrackOutput {
 public:
  virtual ~ICdTrackOutput() = default;
  virtual bool Open(const CdToc& toc, int track, int64_t trackBytes) = 0;
  // False refuses the block and ends the loop quietly (a stream that stopped).
  virtual bool Deliver(const uint8_t* data, size_t bytes) = 0;
  virtual void Close(bool complete) = 0;
};

struct CdTrackReadJob {
  std::string device;
  int track = 0;  // 1-based
  bool jitter = false;
  int speedKbps = 0;  // 0: leave the drive's speed alone; else set it, and lift the limit after
  // Called on the worker with the whole percent at most every 400 ms.
  std::function<void(int percent)> progress;
  bool progressWhileCancelled = true;  // the preview and playback stay quiet once cancelled
};

enum class CdReadEnd { Complete, Cancelled, Refused, Failed };

struct CdReadOutcome {
  CdReadEnd end = CdReadEnd::Failed;
  std::string error;      // "Can't get CD handle", "Error reading TOC", ..., "Error at %d %s\n"
  int64_t bytes = 0;      // delivered to the output
  CdToc toc;              // as read for the track (empty when it could not be read)
};

// Runs the loop on the calling thread; `flags.cancel` ends it after the current read.
CdReadOutcome ReadCdTrack(const CdTrackReadJob& job, ICdTrackOutput& output, CdWorkerFlags& flags);

// One worker thread. Start sets the running flag before the thread exists, so a caller that looks
// at once never sees a started worker as finished; the flag clears when the body has returned.
class CdWorker {
 public:
  CdWorker() = default;
  ~CdWorker() { Join(); }
  CdWorker(const CdWorker&) = delete;
  CdWorker& operator=(const CdWorker&) = delete;

  // False when a worker still runs or no thread could be made.
  bool Start(std::function<void()> body);
  // Waits for the thread (calling `whileWaiting` every few milliseconds, e.g. to pump messages).
  void Join(const std::function<void()>& whileWaiting = {});
  bool Running() const { return flags.running.load(); }

  CdWorkerFlags flags;

 private:
  std::thread m_thread;
};
