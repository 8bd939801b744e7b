/*
 * Copies one CD track from a drive to an output: open the drive, read its table of contents, open
 * the output, then read, deliver, report and check for a cancel until the track is done. The
 * outcome tells how the loop ended and how many bytes were delivered. The worker class runs a body
 * on its own thread and meets its starter in atomic flags.
 */
#include "cd/CdTrackRead.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <system_error>
#include <vector>

#include "wave/GlobalHelpers.h"

// Returned by reference, so assigning to the result replaces the maker for later drives.
CdDriveMaker& CdDriveFactory() {
  static CdDriveMaker maker;
  return maker;
}

std::unique_ptr<ICdDrive> MakeCdDrive() {
  if (CdDriveFactory()) return CdDriveFactory()();
  return std::make_unique<CdReader>();
}

namespace {

std::string ReadErrorText(int32_t block, int code) {
  std::string text = GetRipperErrorText(code);
  // The 64 spare bytes hold the fixed words, a block number of up to 11 characters and the
  // terminator.
  std::vector<char> out(text.size() + 64);
  std::snprintf(out.data(), out.size(), "Error at %d %s\n", static_cast<int>(block), text.c_str());
  return out.data();
}

}  // namespace

CdReadOutcome ReadCdTrack(const CdTrackReadJob& job, ICdTrackOutput& output, CdWorkerFlags& flags) {
  CdReadOutcome outcome;
  std::unique_ptr<ICdDrive> drive = MakeCdDrive();
  if (!drive || !drive->Open(job.device, job.jitter)) {
    outcome.error = "Can't get CD handle";
    return outcome;
  }
  if (job.speedKbps > 0) drive->SetSpeed(job.speedKbps);
  // Declared after the drive and so destroyed before it: the limit is lifted on every return below
  // while the drive still exists.
  struct SpeedRestore {
    ICdDrive& drive;
    bool active;
    ~SpeedRestore() {
      if (active) drive.SetSpeed(kCdSpeedUnlimited);
    }
  } speedRestore{*drive, job.speedKbps > 0};

  if (!drive->ReadToc(outcome.toc) || !outcome.toc.HasTrack(job.track)) {
    outcome.toc = CdToc{};
    outcome.error = "Error reading TOC";
    return outcome;
  }
  const int32_t start = outcome.toc.TrackStartBlock(job.track);
  const int32_t total = outcome.toc.TrackBlocks(job.track);

  std::vector<uint8_t> buffer;
  try {
    buffer.resize(static_cast<size_t>(kCdBlocksPerRead) * kCdBlockBytes);
  } catch (const std::bad_alloc&) {
    outcome.error = "NewTrackBuf error";
    return outcome;
  }
  if (!output.Open(outcome.toc, job.track, static_cast<int64_t>(total) * kCdBlockBytes)) {
    outcome.error = "File Creation Error";
    return outcome;
  }

  using Clock = std::chrono::steady_clock;
  Clock::time_point lastReport = Clock::now();
  int32_t block = start;
  int32_t left = total;
  // Stands unless the loop changes it, so a track of 0 blocks also ends as complete.
  outcome.end = CdReadEnd::Complete;
  while (left > 0) {
    const int count = std::min<int32_t>(kCdBlocksPerRead, left);
    int got = 0;
    for (int attempt = 0; attempt < kCdReadAttempts; ++attempt) {
      got = drive->ReadAudioBlocks(block, count, buffer.data());
      if (got > 0) break;
    }
    if (got <= 0) {
      // A negative count is itself the error code; a count of 0 carries none, so the drive is
      // asked.
      outcome.error = ReadErrorText(block, got < 0 ? got : drive->LastError());
      outcome.end = CdReadEnd::Failed;
      break;
    }
    got = std::min(got, count);
    const size_t bytes = static_cast<size_t>(got) * kCdBlockBytes;
    if (!output.Deliver(buffer.data(), bytes)) {
      outcome.end = CdReadEnd::Refused;
      break;
    }
    outcome.bytes += static_cast<int64_t>(bytes);
    // Moves on by what arrived, not by what was asked: 10 of 26 blocks read at 1000 continue at
    // 1010.
    block += got;
    left -= got;

    if (Clock::now() - lastReport > std::chrono::milliseconds(kCdProgressIntervalMs) &&
        (job.progressWhileCancelled || !flags.cancel.load())) {
      lastReport = Clock::now();
      const double percent = static_cast<double>(total - left) / total * 100.0;
      flags.percent.store(percent);
      if (job.progress) job.progress(static_cast<int>(percent));
    }
    if (flags.cancel.load()) {
      // A cancel that comes with the last block leaves the end as Complete, since the whole track
      // was delivered.
      if (left > 0) outcome.end = CdReadEnd::Cancelled;
      break;
    }
  }
  output.Close(outcome.end == CdReadEnd::Complete);
  return outcome;
}

bool CdWorker::Start(std::function<void()> body) {
  if (flags.running.load()) return false;
  // A finished thread stays joinable, and assigning over a joinable std::thread would terminate
  // the program.
  if (m_thread.joinable()) m_thread.join();
  flags.running.store(true);
  try {
    m_thread = std::thread([this, body = std::move(body)] {
      body();
      flags.running.store(false);
    });
  } catch (const std::system_error&) {
    flags.running.store(false);
    return false;
  }
  return true;
}

void CdWorker::Join(const std::function<void()>& whileWaiting) {
  if (whileWaiting) {
    // The polling only gives the callback its turns; the join below is what waits for the thread
    // to be gone.
    while (flags.running.load()) {
      whileWaiting();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (m_thread.joinable()) m_thread.join();
}
