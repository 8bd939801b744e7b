/*
 * Burns a data disc layout on a worker thread, tests the disc and its space, and lists a disc's
 * tracks for session import. Start claims m_running and launches Run, which opens the drive,
 * prepares it, builds the image and writes it, posting its progress to the owner window. Run
 * shares the device and image with Cancel through members guarded by m_deviceLock, and its exits
 * go through one closing step that drops them, clears m_running and posts the result.
 * CImportSession is independent of the thread and fills its rows from the table of contents.
 */
#include "cd/BurningProcessFromTree.h"

#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"

namespace cd {
namespace {

constexpr platform::WPARAM kStatusProgress = 0;
constexpr platform::WPARAM kStatusNote = 1;
// Not necessarily the last status of a burn: a failed eject uses it too, and the burn can still
// end as done.
constexpr platform::WPARAM kStatusFinal = 2;

}  // namespace

// CD and Blu-ray factors are whole numbers with the fraction dropped, so 7,056 KB/s on a CD reads
// "40x"; a DVD keeps one decimal, so 3,324 reads "2.4x".
std::string ReportedSpeedText(const CDDVDINFO& drive, uint32_t speed) {
  const int s = static_cast<int>(speed);
  if (drive.IsDVD) return BurnFormat("%2.1fx or %d KB/s", s / 1385.0, s);
  if (drive.IsBD) return BurnFormat("%dx or %d KB/s", s / 4495, s);
  return BurnFormat("%dx or %d KB/s", s / 176, s);
}

// Gives -1 after telling the user why the disc is refused, 1 for a writable disc that already
// holds data, and 0 otherwise. A type without a case, 14 (no disc) included, gives 0 with no
// message, so 0 alone does not prove that a disc is present.
int CheckDisc(const CDDVDINFO& drive) {
  int byte = -1;
  switch (drive.DiscType) {
    case 2:
    case 11: byte = media::kWriteCdR; break;
    case 3:
    case 12: byte = media::kWriteCdRw; break;
    case 5: byte = media::kWriteDvdR; break;
    case 6: byte = media::kWriteDvdRam; break;
    case 7:
    case 8: byte = media::kWriteDvdRw; break;
    case 9: byte = media::kWriteDvdPlusRw; break;
    case 13: byte = media::kWriteDvdPlusR; break;
    case 15: byte = media::kWriteDvdPlusRDl; break;
    case 16: byte = media::kWriteDvdRDl; break;
    case 18: byte = media::kWriteBdR; break;
    case 19: byte = media::kWriteBdRe; break;
    default: return 0;
  }
  if (!drive.MediaFormats[static_cast<size_t>(byte)]) {
    platform::AfxMessageBox(IDS_DATA_BURN_NOT_SUPPORTED, platform::MB_ICONSTOP);
    return -1;
  }
  if (!drive.IsWritable) {
    platform::AfxMessageBox(drive.DiscType == 19 ? IDS_DATA_BURN_BDRE_UNFORMATTED : IDS_DATA_BURN_CLOSED,
                            platform::MB_ICONSTOP);
    return -1;
  }
  return drive.UsedBytes != 0 && !drive.IsBlank ? 1 : 0;
}

bool CheckDataBurnStart(int64_t layoutBytes, const CDDVDINFO& drive, int writeMode) {
  if (drive.DiscType == kDiscTypeNone) {
    platform::AfxMessageBox(IDS_DATA_BURN_NO_DISC, platform::MB_ICONSTOP);
    return false;
  }
  // An empty result means there is nothing to ask. Any answer but Yes stops the start.
  if (const auto question = SpaceQuestion(layoutBytes, drive.FreeBytes, drive.UsedBytes, drive.CapacitySeconds);
      question && platform::AfxMessageBox(*question, platform::MB_YESNO) != platform::IDYES)
    return false;
  const bool tao = writeMode == 0;
  if (tao ? !drive.CanTao : !drive.CanDaoPQ) {
    platform::AfxMessageBox(tao ? IDS_BURN_NO_TAO : IDS_BURN_NO_DAO_PQ, platform::MB_ICONSTOP);
    return false;
  }
  return true;
}

// Cancel returns at once when the burn has already ended, which leaves a finished but unjoined
// thread. Join is still needed then, since destroying a joinable std::thread ends the process.
CBurningProcessFromTree::~CBurningProcessFromTree() {
  Cancel();
  Join();
}

void CBurningProcessFromTree::Join() {
  // A thread cannot join itself, so a call from the burn thread does nothing.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CBurningProcessFromTree::Status(const std::string& text, platform::WPARAM kind) {
  if (m_owner) m_owner->PostWithPayload(kMsgBurnStatus, kind, platform::MakePayload(text));
}

void CBurningProcessFromTree::Percent(int64_t total, int64_t done) {
  // A source that has not told its size yet reports nothing rather than dividing by zero.
  if (total <= 0) return;
  const int64_t percent = done * 100 / total;
  // Posts only when the whole percentage changes: 8 and then 9 of 800 bytes both give 1, and the
  // second is dropped. Start sets the last value to -1 so that 0 is posted too.
  if (percent == m_lastPercent.exchange(percent)) return;
  if (m_owner) m_owner->Post(kMsgDataBurnProgress, static_cast<platform::WPARAM>(percent));
}

// Returns false while a burn runs; the exchange lets only one of two simultaneous calls through.
// Join then clears the previous thread, because assigning to a joinable std::thread would end the
// process. The layout is captured by reference and must stay alive until the thread ends.
bool CBurningProcessFromTree::Start(const DataDiscLayout& layout, DataBurnJob job) {
  if (m_running.exchange(true)) return false;
  Join();
  m_lastPercent = -1;
  m_cancelled = false;
  m_done = false;
  Status("Burning data CD/DVD/Blu-Ray/HD-DVD", kStatusProgress);
  m_thread = std::thread([this, &layout, job = std::move(job)]() mutable { Run(&layout, std::move(job)); });
  return true;
}

void CBurningProcessFromTree::Cancel() {
  if (!m_running) return;
  Status("Cancelling...", kStatusNote);
  // Set before the lock is taken, so a cancel cannot slip by: either the device is already
  // published and is told below, or Run sees the flag right after publishing it.
  m_cancelled = true;
  {
    std::lock_guard<std::mutex> guard(m_deviceLock);
    if (m_device) m_device->Cancel();
    if (m_image) m_image->Cancel();
  }
  // The thread notices the cancel between its steps or when the drive stops writing.
  Join();
}

void CBurningProcessFromTree::Run(const DataDiscLayout* layout, DataBurnJob job) {
  auto release = [&] {
    std::lock_guard<std::mutex> guard(m_deviceLock);
    m_device.reset();
    m_image.reset();
  };
  // The result is 1 for a failure and 0 for both success and cancel; m_done tells those two apart.
  // Run's local pointers may keep the device open until it returns, which Start waits for by
  // joining.
  auto finish = [&](platform::WPARAM result) {
    release();
    m_running = false;
    if (m_owner) m_owner->Post(kMsgBurnFinished, result);
  };
  auto fail = [&](const std::string& text) {
    Status(text, kStatusFinal);
    finish(1);
  };
  auto cancelled = [&] {
    std::shared_ptr<IBurnerDevice> device;
    {
      std::lock_guard<std::mutex> guard(m_deviceLock);
      // Ejects through a copy, so the lock is not held during a slow drive operation.
      device = m_device;
    }
    if (device) {
      Status("Eject", kStatusProgress);
      if (device->Eject().Failed()) Status("Ejecting error!", kStatusFinal);
    }
    m_done = false;
    Status("Burning cancelled!", kStatusNote);
    if (m_owner) m_owner->Post(kMsgDataBurnProgress, 0);
    finish(0);
  };

  // 1-2: open the drive; kind 3 asks before it settles for shared access.
  const DriveLocator locator = job.drive.Locator();
  auto progress = [this](int reason, int64_t total, int64_t done) {
    switch (reason) {
      case kBurnReasonAnalysing: Status("Please Wait: Analyzing Disc File structure", kStatusProgress); break;
      case kBurnReasonCaching: Status("Please Wait: Filling Cache", kStatusProgress); break;
      case kBurnReasonWriting: Status("Please Wait: Writing to Disc", kStatusProgress); break;
      case kBurnReasonProgress: Percent(total, done); break;
      default: break;
    }
  };
  BurnError error;
  IBurnerBackend& backend = GetBurnerBackend();
  // Only kind 3 asks for exclusive access first; the other kinds open shared at once and never
  // reach the question.
  std::unique_ptr<IBurnerDevice> opened = backend.Open(locator, locator.kind == 3, progress, error);
  if (!opened && error.exception == kBurnDriveBusy && locator.kind == 3 &&
      platform::AfxMessageBox(IDS_BURN_NOT_EXCLUSIVE, platform::MB_YESNO | platform::MB_ICONEXCLAMATION) == platform::IDYES)
    opened = backend.Open(locator, false, progress, error);
  if (!opened) return fail("Error Creating Burner");
  std::shared_ptr<IBurnerDevice> device(std::move(opened));
  {
    std::lock_guard<std::mutex> guard(m_deviceLock);
    m_device = device;
  }
  if (m_cancelled) return cancelled();

  // 3-7: checks, buffer-underrun protection, speed, calibration.
  Status(platform::LoadString(IDS_BURN_TESTING_UNIT), kStatusProgress);
  if (device->TestUnitReady().Failed()) return fail(platform::LoadString(IDS_BURN_NOT_READY));
  Status(platform::LoadString(IDS_BURN_DRIVE_READY), kStatusProgress);
  bool bupEnabled = false, bupSupported = false;
  if (device->GetBUP(bupEnabled, bupSupported).Failed()) return fail("Could not getting BUP info!");
  if (bupSupported) {
    Status("Enabling Buffer Underrun Protection", kStatusProgress);
    if (device->SetBUP(true).Failed()) return fail("Setting BUP error!");
  }
  if (device->SetSpeeds(kMaxSpeed, job.writeSpeed).Failed()) return fail("Setting speed error!");
  DriveSpeeds speeds;
  if (device->GetSpeeds(speeds).Failed()) return fail("Getting speed error!");
  Status("Device reported speed: " + ReportedSpeedText(job.drive, speeds.currentWrite), kStatusProgress);
  if (m_cancelled) return cancelled();
  if (job.sendOPC && !job.testWrite) {
    Status("Starting Optimum Power Calibration...", kStatusProgress);
    // A failed calibration is only noted and the burn goes on, unlike the failed checks above.
    if (device->SendOPC().Failed()) Status("Sending OPC failed", kStatusNote);
  }

  // 8-9: the image, built for this disc and this layout every time.
  Status("Please Wait: Building file system...", kStatusProgress);
  // WriteDataImage below must get this same TrackInfoValue, because the image is built for that
  // start block.
  std::shared_ptr<BuiltImage> image = layout->BuildImage(job.drive.TrackInfoValue, job.identity, device.get(), error);
  if (!image) return fail("Error building file system");
  {
    std::lock_guard<std::mutex> guard(m_deviceLock);
    m_image = image;
  }
  if (m_cancelled) return cancelled();
  Status(BurnFormat("Starting to burn %d MB", static_cast<int>(image->SizeBytes() / 1024 / 1024)), kStatusProgress);

  const bool tao = job.writeMode == 0;
  Status(tao ? "Please Wait: Burning Disc in Track-At-Once mode" : "Please Wait: Burning disc in Disc-At-Once PQ mode",
         kStatusProgress);
  error = device->WriteDataImage(image->Source(), image->SizeBytes(), job.drive.TrackInfoValue,
                                 tao ? DataWriteMode::TrackAtOnce : DataWriteMode::DiscAtOncePQ, job.testWrite,
                                 job.keepSessionOpen);
  // Tested before the error, since a cancelled write may also return as failed and would be shown
  // as a burn error.
  if (m_cancelled) return cancelled();
  if (error.Failed()) return fail(platform::LoadString(IDS_BURN_ERROR));

  if (tao && !job.testWrite) {
    Status("Closing session", kStatusProgress);
    device->CloseSession();
  }
  Status("Eject", kStatusProgress);
  if (device->Eject().Failed()) Status("Ejecting error!", kStatusFinal);
  if (m_owner) m_owner->Post(kMsgDataBurnProgress, 100);
  // Set before the finish message is posted, so that its receiver already finds the burn marked as
  // done.
  m_done = true;
  finish(0);
}

// Row 0 is the new session, followed by the valid tracks, and the last row is selected. If the
// table of contents cannot be read, only row 0 remains and is selected.
void CImportSession::Fill(const CDDVDINFO& drive, IBurnerDevice& device) {
  m_rows.clear();
  SessionRow fresh;
  fresh.name = "New session";
  m_rows.push_back(fresh);
  std::vector<TocTrack> toc;
  if (!device.GetTOCInformation(toc).Failed()) {
    size_t count = toc.size();
    // A DVD+R or DVD-R lists its open (invisible) track last.
    if ((drive.DiscType == 13 || drive.DiscType == 5) && count > 0) --count;
    for (size_t i = 0; i < count; ++i) {
      const TocTrack& t = toc[i];
      if (!t.valid) continue;
      int64_t blocks = t.endBlock - t.startBlock;
      if (drive.DiscType >= 6 && drive.DiscType <= 9) {
        TrackInformation info;
        if (!device.GetTrackInformation(255, info).Failed()) blocks = info.sizeBlocks;
      }
      SessionRow row;
      // The name counts from 0 and the number from 1: the third entry is "Track 2" with number 3.
      // Skipped entries still count, so numbers follow the position in the table of contents.
      row.name = BurnFormat("Track %d", static_cast<int>(i));
      row.number = BurnFormat("%d", static_cast<int>(i) + 1);
      row.type = t.data ? "Data" : "Audio";
      row.bytes = blocks * 2048;
      row.sizeText = BurnFormat("%d", static_cast<int>(row.bytes / 1024));
      row.trackNumber = static_cast<int>(i) + 1;
      row.startBlock = t.startBlock;
      m_rows.push_back(row);
    }
  }
  m_selected = static_cast<int>(m_rows.size()) - 1;
}

// Null means a new session (row 0) or a selection outside the list. The pointer goes stale when
// Fill rebuilds the rows.
const SessionRow* CImportSession::Chosen() const {
  if (m_selected <= 0 || static_cast<size_t>(m_selected) >= m_rows.size()) return nullptr;
  return &m_rows[static_cast<size_t>(m_selected)];
}

}  // namespace cd
