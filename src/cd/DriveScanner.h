#pragma once
// The optical recorders as the burners see them: CDDVDINFO, one per drive, and the DriveScanner
// that finds them on a thread of its own, keeps the writers, and hands a copy of the list to the
// dialog with message 0x503. The scanner also refreshes one drive's record and ejects a disc.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cd/BurnerBackend.h"
#include "platform/Window.h"

namespace cd {

inline constexpr uint32_t kMsgDriveListReady = 0x503;
inline constexpr int kDiscTypeNone = 14;

struct SpeedEntry {
  uint32_t speed = 0;           // KB/s
  const char* label = nullptr;  // a constant of the speed tables ("16.0x")
  bool operator==(const SpeedEntry& o) const;
};

struct CDDVDINFO {
  int InterfaceKind = 0;  // 1 bus address, 2 device name, 3 device name (shared retry possible)
  uint8_t ReportedAddress = 0;
  std::array<uint8_t, 4> Address{};  // host adapter, path, target, LUN
  std::string DeviceName;            // /dev/srN, or stdio:<file> for a pseudo-drive
  std::string DeviceNameW;           // the same name (UTF-8 throughout on this platform)
  std::shared_ptr<IBurnerDevice> Handle;  // the open device while a refresh, probe or burn has it
  std::string Vendor, Product, Revision;
  uint32_t BufferSize = 0;
  int DiscType = kDiscTypeNone;
  std::string DiscTypeText;
  std::string DiscUsageText;  // "Blank", "%.2f MB" used, or empty without a disc
  bool IsBlank = false;
  int64_t FreeBytes = 0, UsedBytes = 0;
  int32_t FreeSeconds = 0;      // FreeBytes / 153600
  int32_t CapacitySeconds = 0;  // last possible lead-out start / 75
  std::string VolumeLabel;
  std::string DriveLetter;  // no drive letters here: always empty
  cd::MediaFormats MediaFormats{};
  bool CanDaoPQ = false, CanDaoRawPW = false, CanTao = false, CanSao = false;
  std::vector<SpeedEntry> WriteSpeeds, ReadSpeeds;
  uint32_t TrackInfoValue = 0;  // next writable block
  bool IsWritable = false;
  bool IsCD = false, IsDVD = false, IsBD = false;

  DriveLocator Locator() const;
  WriteModes Modes() const { return WriteModes{CanDaoPQ, CanDaoRawPW, CanTao, CanSao}; }
};
using DriveArray = std::vector<CDDVDINFO>;

// The text of a disc code, or null above 22 (the caller keeps its text).
const char* DiscTypeName(int type);

// Speed tables (KB/s and label) and the label of a measured speed: the nearer of the first pair
// of neighbouring entries around it, ties to the lower; null outside the table.
std::span<const SpeedEntry> CdSpeedTable();
std::span<const SpeedEntry> DvdSpeedTable();
std::span<const SpeedEntry> BdSpeedTable();
const char* SpeedLabel(std::span<const SpeedEntry> table, uint32_t speed);

// True when one of the write-capability bytes of the media-format block is set.
bool CanWriteSomeMedium(const MediaFormats& formats);

class DriveScanner {
 public:
  using Notify = std::function<void(platform::HWND window, const DriveArray& drives)>;

  DriveScanner() = default;
  ~DriveScanner();
  DriveScanner(const DriveScanner&) = delete;
  DriveScanner& operator=(const DriveScanner&) = delete;

  // Starts the scan thread: method 1, 2 or 3 (the interface kinds).
  void StartDriveScan(int method, Notify callback, platform::HWND window);
  // Joins the scan thread (set the stop flag first so that it ends after the current probe) and
  // frees the lists.
  void StopDriveScan();
  void SetStop(bool stop) { m_stop = stop; }
  bool StopRequested() const { return m_stop; }
  void SetWritersOnly(bool writersOnly) { m_writersOnly = writersOnly; }

  // Fills the record of `index` anew and copies it over DriveArray's; false beyond the list or
  // when the drive cannot be opened.
  bool RefreshDriveInfo(int index);
  // Fills any record anew from its drive (the burners refresh a copy before a burn).
  bool RefreshRecord(CDDVDINFO& info);
  bool EjectDrive(int index);

  // A copy of the list handed to the dialog, and one record of it (empty record beyond it).
  DriveArray GetDriveArray() const;
  CDDVDINFO GetDrive(int index) const;
  int DriveCount() const;
  // Speed probes made so far (each a set and a read of the drive's speed).
  int ProbeCount() const { return m_probes; }

  // The burners' callback: posts 0x503 to the window with a copy of the list as its payload.
  static void PostDriveList(platform::HWND window, const DriveArray& drives);

 private:
  void ScanThread();
  bool Refresh(CDDVDINFO& info);
  void ProbeSpeeds(CDDVDINFO& info, bool read);

  Notify m_callback;
  platform::HWND m_window = nullptr;
  int m_method = 2;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_writersOnly{true};
  std::atomic<int> m_probes{0};
  mutable std::mutex m_lock;     // the lists
  std::mutex m_refreshLock;      // one refresh at a time (scan thread against the dialog)
  DriveArray m_working;
  DriveArray m_array;
};

}  // namespace cd
