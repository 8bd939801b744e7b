#pragma once
// The data burn: writes the layout's image to the selected drive on a thread of its own and
// reports to the owner window (0x506 status, 0x507 percent, 0x504 at the end), and the session
// list of a multisession disc from which a layout continues (CImportSession's rows).
//
// Every run ends with exactly one 0x504: WPARAM 0 after a completed or cancelled burn, 1 after a
// failure (which first shows its text with 0x506 WPARAM 2). Status texts travel with their
// message, so the window never reads a text the thread is rewriting. A cancel asks the drive to
// stop and waits for the thread to end by itself.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cd/BurnSettings.h"
#include "cd/DataDiscLayout.h"
#include "cd/DriveScanner.h"
#include "platform/Window.h"

namespace cd {

inline constexpr uint32_t kMsgBurnFinished = 0x504;
inline constexpr uint32_t kMsgBurnStatus = 0x506;
inline constexpr uint32_t kMsgDataBurnProgress = 0x507;
// The application text of the image identification.
inline constexpr const char* kImageApplicationText = "VX Forensics11";

// "%dx or %d KB/s" for a CD or Blu-ray disc, "%2.1fx or %d KB/s" for a DVD.
std::string ReportedSpeedText(const CDDVDINFO& drive, uint32_t speed);

// Whether the disc in `drive` can take a data session: -1 (after message 375, 1855 or 1856) when
// it cannot, 1 when it holds data that a layout may continue, 0 otherwise.
int CheckDisc(const CDDVDINFO& drive);
// The checks of "Burn Disc" before a burn starts, with their messages: a disc (855), room for the
// layout or the user's Yes to 385, and the write mode (940 track-at-once, 939 disc-at-once).
bool CheckDataBurnStart(int64_t layoutBytes, const CDDVDINFO& drive, int writeMode);

// What a data burn needs; copied when the burn starts, so the dialog may change its own.
struct DataBurnJob {
  CDDVDINFO drive;
  int writeMode = 0;  // 0 track-at-once, 2 disc-at-once PQ
  bool keepSessionOpen = true;
  bool sendOPC = false;
  bool testWrite = false;
  uint32_t writeSpeed = kMaxSpeed;
  ImageIdentity identity;
};

class CBurningProcessFromTree {
 public:
  explicit CBurningProcessFromTree(platform::HWND owner) : m_owner(owner) {}
  virtual ~CBurningProcessFromTree();

  // Starts the burn of `layout` (which must stay unchanged until the end). False, and nothing
  // started, while a burn runs.
  virtual bool Start(const DataDiscLayout& layout, DataBurnJob job);
  // Asks the running burn to stop and waits until its thread has ended.
  virtual void Cancel();
  bool IsRunning() const { return m_running; }
  bool IsDone() const { return m_done; }
  bool WasCancelled() const { return m_cancelled; }
  // Waits for the thread (tests, closing).
  void Join();

 private:
  void Run(const DataDiscLayout* layout, DataBurnJob job);
  void Status(const std::string& text, platform::WPARAM kind);
  void Percent(int64_t total, int64_t done);

  platform::HWND m_owner;
  std::thread m_thread;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_cancelled{false};
  std::atomic<int64_t> m_lastPercent{-1};
  std::mutex m_deviceLock;
  std::shared_ptr<IBurnerDevice> m_device;
  std::shared_ptr<BuiltImage> m_image;
};

// One row of the import dialog: "New session" (number 0), then the sessions of the disc.
struct SessionRow {
  std::string name;  // "New session", "Track %d" (zero-based)
  std::string number, type, sizeText;  // "%d" one-based, "Data"/"Audio", KiB as "%d"
  int64_t bytes = 0;
  int trackNumber = 0;
  int64_t startBlock = 0;
};

class CImportSession {
 public:
  // Fills the rows from the disc in `device`; the last row is selected.
  void Fill(const CDDVDINFO& drive, IBurnerDevice& device);
  const std::vector<SessionRow>& Rows() const { return m_rows; }
  int Selected() const { return m_selected; }
  void Select(int row) { m_selected = row; }
  // The session chosen on OK: null for "New session".
  const SessionRow* Chosen() const;

 private:
  std::vector<SessionRow> m_rows;
  int m_selected = 0;
};

}  // namespace cd
