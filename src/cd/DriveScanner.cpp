/*
 * Finds the optical drives on a worker thread, fills one record per drive and hands a copy of the
 * finished list to a callback. ScanThread first lists the devices, then refreshes them in
 * m_working one by one, drops those that fail or cannot write, and copies the rest to m_array,
 * which the getters read. Refresh opens a drive, reads its disc and abilities, closes it, and lets
 * ProbeSpeeds open it again to measure speeds. m_lock guards the two lists and is not held during
 * drive access; m_refreshLock lets one refresh run at a time.
 */
#include "cd/DriveScanner.h"

#include <algorithm>
#include <climits>

namespace cd {
namespace {

constexpr SpeedEntry kCdSpeeds[] = {{176, "1.0x"},   {353, "2.0x"},   {387, "2.2x"},   {528, "3.0x"},
                                    {706, "4.0x"},   {1400, "8.0x"},  {1760, "10.0x"}, {2112, "12.0x"},
                                    {2800, "16.0x"}, {3250, "20.0x"}, {4224, "24.0x"}, {5632, "32.0x"},
                                    {7040, "40.0x"}, {7744, "44.0x"}, {8448, "48.0x"}, {9152, "52.0x"}};
constexpr SpeedEntry kDvdSpeeds[] = {{1385, "1.0x"},  {2770, "2.0x"},  {3324, "2.4x"},   {4155, "3.0x"},
                                     {5540, "4.0x"},  {6925, "5.0x"},  {8310, "6.0x"},   {11080, "8.0x"},
                                     {16620, "12.0x"}, {22160, "16.0x"}};
constexpr SpeedEntry kBdSpeeds[] = {{4495, "1.0x"}, {8991, "2.0x"}, {17980, "4.0x"}, {26970, "6.0x"}};

// One second is 75 sectors of 2048 data bytes, so 737,280,000 free bytes give 4800 seconds.
constexpr int64_t kBytesPerFreeSecond = 153600;
constexpr int kSectorsPerSecond = 75;

bool IsCdType(int t) { return t >= 1 && t <= 3; }
bool IsDvdType(int t) { return (t >= 4 && t <= 9) || t == 13 || t == 15 || t == 16; }
bool IsBdType(int t) { return t >= 17 && t <= 19; }

// Types without a table, such as 1 and 4, give an empty span, and ProbeSpeeds then leaves the list
// empty.
std::span<const SpeedEntry> TableFor(int discType) {
  switch (discType) {
    case 2:
    case 3:
    case 11:
    case 12: return CdSpeedTable();
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 13:
    case 15:
    case 16: return DvdSpeedTable();
    case 17:
    case 18:
    case 19: return BdSpeedTable();
    default: return {};
  }
}

// A null label means SpeedLabel found the speed outside the table, so it is dropped. The check for
// duplicates matters because a drive may settle on a speed it has already shown.
void AddSpeed(std::vector<SpeedEntry>& list, uint32_t speed, const char* label) {
  if (!label) return;
  for (const SpeedEntry& e : list)
    if (e.speed == speed) return;
  list.push_back({speed, label});
}

}  // namespace

// Compares the label texts rather than the pointers; a null label equals an empty one.
bool SpeedEntry::operator==(const SpeedEntry& o) const {
  return speed == o.speed && std::string_view(label ? label : "") == std::string_view(o.label ? o.label : "");
}

DriveLocator CDDVDINFO::Locator() const {
  DriveLocator l;
  l.kind = InterfaceKind;
  l.address = Address;
  l.deviceName = InterfaceKind == 3 ? DeviceNameW : DeviceName;
  return l;
}

const char* DiscTypeName(int type) {
  static const char* const kNames[] = {"Unknown", "CD-ROM",  "CD-R",     "CD-RW",    "DVD-ROM",    "DVD-R",
                                       "DVD-RAM", "DVD-RW",  "DVD-RW",   "DVD+RW",   "CD-ROM",     "CD-R",
                                       "CD-RW",   "DVD+R",   "Empty",    "DVD+R DL", "DVD-R DL",   "BD-ROM",
                                       "BD-R",    "BD-RE",   "HD-DVD-ROM", "HD-DVD-R", "HD-DVD-RW"};
  // The bound matches the 23 names above. Null tells Refresh to keep the DiscTypeText it already
  // has.
  return type >= 0 && type <= 22 ? kNames[type] : nullptr;
}

std::span<const SpeedEntry> CdSpeedTable() { return kCdSpeeds; }
std::span<const SpeedEntry> DvdSpeedTable() { return kDvdSpeeds; }
std::span<const SpeedEntry> BdSpeedTable() { return kBdSpeeds; }

const char* SpeedLabel(std::span<const SpeedEntry> table, uint32_t speed) {
  // Writing the bound as i + 1 keeps an empty table from wrapping the unsigned size. In the CD
  // table 1000 lies between 706 and 1400, 294 from the lower and 400 from the upper, so it becomes
  // "4.0x"; 1053 is 347 from both and also takes the lower.
  for (size_t i = 0; i + 1 < table.size(); ++i) {
    const SpeedEntry& lower = table[i];
    const SpeedEntry& upper = table[i + 1];
    if (lower.speed <= speed && speed <= upper.speed)
      return speed - lower.speed <= upper.speed - speed ? lower.label : upper.label;
  }
  return nullptr;
}

bool CanWriteSomeMedium(const MediaFormats& formats) {
  for (int byte : kWriteCapabilityBytes)
    if (static_cast<size_t>(byte) < formats.size() && formats[static_cast<size_t>(byte)]) return true;
  return false;
}

DriveScanner::~DriveScanner() {
  // The flag must be set before the join, or the destructor would wait for the whole scan instead
  // of the probe in progress.
  m_stop = true;
  StopDriveScan();
}

// The old thread is joined first, so the plain members can be set without a lock before the new
// thread reads them. The writers-only filter is switched on again here, so a SetWritersOnly call
// made earlier has no effect on this scan.
void DriveScanner::StartDriveScan(int method, Notify callback, platform::HWND window) {
  StopDriveScan();
  m_method = method;
  m_writersOnly = true;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_working.clear();
  }
  m_callback = std::move(callback);
  m_window = window;
  m_thread = std::thread([this] { ScanThread(); });
}

// Must not be called from the scan callback: that runs on the scan thread, which cannot join
// itself.
void DriveScanner::StopDriveScan() {
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard<std::mutex> guard(m_lock);
  m_working.clear();
  m_array.clear();
}

void DriveScanner::ScanThread() {
  IBurnerBackend& backend = GetBurnerBackend();
  DriveArray found;
  for (const FoundDevice& device : backend.FindDevices()) {
    if (m_stop) break;
    CDDVDINFO info;
    info.InterfaceKind = m_method;
    if (m_method == 1) {
      // Byte 0 of the found address is kept apart; the four bytes after it become the Address that
      // Locator passes to Open.
      info.ReportedAddress = device.address[0];
      std::copy(device.address.begin() + 1, device.address.end(), info.Address.begin());
    } else {
      info.DeviceName = info.DeviceNameW = device.deviceName;
      // A drive that cannot be opened at all is not listed.
      BurnError error;
      if (!backend.Open(info.Locator(), false, nullptr, error)) continue;
    }
    found.push_back(std::move(info));
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_working = std::move(found);
  }
  // The index advances past a kept record only. After an erase the next record has moved into the
  // same place.
  for (size_t i = 0; !m_stop;) {
    CDDVDINFO info;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (i >= m_working.size()) break;
      info = m_working[i];
    }
    bool keep;
    {
      // m_lock is free at this point, so the getters do not wait while a slow drive answers.
      std::lock_guard<std::mutex> guard(m_refreshLock);
      keep = Refresh(info);
    }
    if (keep && m_writersOnly && !CanWriteSomeMedium(info.MediaFormats)) keep = false;
    std::lock_guard<std::mutex> guard(m_lock);
    if (keep) {
      m_working[i] = std::move(info);
      ++i;
    } else {
      m_working.erase(m_working.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  DriveArray copy;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_array = m_working;
    copy = m_array;
  }
  // Called with a copy and without a lock, so the callback may use the getters, which take the
  // non-recursive m_lock.
  if (m_callback) m_callback(m_window, copy);
}

void DriveScanner::PostDriveList(platform::HWND window, const DriveArray& drives) {
  if (window) window->PostWithPayload(kMsgDriveListReady, 0, platform::MakePayload(drives));
}

bool DriveScanner::RefreshDriveInfo(int index) {
  CDDVDINFO info;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_working.size()) return false;
    info = m_working[static_cast<size_t>(index)];
  }
  // m_lock was released before this wait. Holding it here would block the getters for as long as
  // the other refresh runs.
  std::lock_guard<std::mutex> refresh(m_refreshLock);
  if (!Refresh(info)) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  // The bounds are tested again because the lists may have shrunk while no lock was held.
  if (static_cast<size_t>(index) < m_working.size()) m_working[static_cast<size_t>(index)] = info;
  if (static_cast<size_t>(index) < m_array.size()) m_array[static_cast<size_t>(index)] = info;
  return true;
}

bool DriveScanner::RefreshRecord(CDDVDINFO& info) {
  std::lock_guard<std::mutex> refresh(m_refreshLock);
  return Refresh(info);
}

// Both callers hold m_refreshLock. False means the drive could not be opened, and the record is
// then untouched.
bool DriveScanner::Refresh(CDDVDINFO& info) {
  BurnError error;
  std::unique_ptr<IBurnerDevice> device = GetBurnerBackend().Open(info.Locator(), false, nullptr, error);
  if (!device) return false;
  DeviceInformation di;
  if (!device->GetDeviceInformation(di).Failed()) {
    info.Vendor = di.vendor;
    info.Product = di.product;
    info.Revision = di.revision;
    info.BufferSize = di.bufferSize;
  }
  info.DriveLetter.clear();
  if (device->GetVolumeLabel(info.VolumeLabel).Failed()) info.VolumeLabel.clear();

  // Starts from "no disc", so a failed type query takes the same branch as an empty drive and
  // clears the disc fields.
  info.DiscType = kDiscTypeNone;
  int type = kDiscTypeNone;
  if (!device->GetInsertedDiscType(type).Failed()) info.DiscType = type;
  if (const char* name = DiscTypeName(info.DiscType)) info.DiscTypeText = name;
  info.IsCD = IsCdType(info.DiscType);
  info.IsDVD = IsDvdType(info.DiscType);
  info.IsBD = IsBdType(info.DiscType);

  if (info.DiscType != kDiscTypeNone) {
    if (device->GetDiscUsedSpace(info.UsedBytes).Failed()) info.UsedBytes = 0;
    if (device->GetDiscFreeSpace(info.FreeBytes).Failed()) info.FreeBytes = 0;
    bool blank = false;
    info.IsBlank = !device->IsDiscBlank(blank).Failed() && blank;
    TrackInformation track;
    if (!device->GetTrackInformation(255, track).Failed()) {
      info.TrackInfoValue = track.trackInfoValue;
      info.IsWritable = track.writable;
    }
    info.DiscUsageText = info.IsBlank ? "Blank" : BurnFormat("%.2f MB", static_cast<double>(info.UsedBytes) / 1048576.0);
    // The original kept only the low 32 bits; a saturating count says the same for every real disc.
    info.FreeSeconds = static_cast<int32_t>(std::min<int64_t>(info.FreeBytes / kBytesPerFreeSecond, INT32_MAX));
    DiscInformation disc;
    if (!device->GetDiscInformation(disc).Failed())
      info.CapacitySeconds = static_cast<int32_t>(disc.lastLeadOutStart / kSectorsPerSecond);
  } else {
    info.DiscUsageText.clear();
    info.IsBlank = false;
    info.FreeBytes = info.UsedBytes = 0;
    info.FreeSeconds = info.CapacitySeconds = 0;
    info.IsWritable = false;
  }

  // Cleared first, so flags of an earlier refresh cannot outlast a failed query; byte 0 carries
  // the size of the block.
  info.MediaFormats.fill(0);
  info.MediaFormats[0] = kMediaFormatsSize;
  device->GetAdvancedSupportedMediaFormats(info.MediaFormats);
  WriteModes modes;
  if (device->ProbeSupportedWriteModes(modes).Failed()) modes = {};
  info.CanDaoPQ = modes.daoPQ;
  info.CanDaoRawPW = modes.daoRawPW;
  info.CanTao = modes.tao;
  info.CanSao = modes.sao;
  // Closes the drive before ProbeSpeeds opens it for itself, so that two handles are not held at
  // once.
  device.reset();

  ProbeSpeeds(info, false);
  ProbeSpeeds(info, true);
  return true;
}

// Asks for the table's speeds in rising order and lists what the drive reports back, under the
// nearest label. The other direction is set to kMaxSpeed meanwhile.
void DriveScanner::ProbeSpeeds(CDDVDINFO& info, bool read) {
  std::vector<SpeedEntry>& list = read ? info.ReadSpeeds : info.WriteSpeeds;
  list.clear();
  BurnError error;
  std::unique_ptr<IBurnerDevice> device = GetBurnerBackend().Open(info.Locator(), false, nullptr, error);
  if (!device) return;
  DriveSpeeds speeds;
  if (device->GetSpeeds(speeds).Failed()) return;
  const uint32_t max = read ? speeds.maxRead : speeds.maxWrite;

  // Without a disc nothing can be measured, so the CD speeds up to the drive's reported maximum
  // are listed.
  if (info.DiscType == kDiscTypeNone) {
    for (const SpeedEntry& e : CdSpeedTable())
      if (e.speed <= max) list.push_back(e);
    return;
  }
  const std::span<const SpeedEntry> table = TableFor(info.DiscType);
  if (table.empty()) return;
  if (info.DiscType == 19 && !info.IsWritable) {
    AddSpeed(list, max, SpeedLabel(table, max));
    return;
  }
  const bool isCdTable = table.data() == CdSpeedTable().data();
  uint32_t last = 0;
  for (const SpeedEntry& entry : table) {
    // A closing dialog sets the stop flag: the walk ends after the probe it is on.
    if (m_stop) break;
    // Entries at or below the last settled speed are skipped. If asking for 176 settles at 706,
    // "4.0x" is listed, 353 to 706 are passed over, and 1400 is asked next.
    if (entry.speed > last) {
      ++m_probes;
      const bool set = !(read ? device->SetSpeeds(entry.speed, kMaxSpeed) : device->SetSpeeds(kMaxSpeed, entry.speed))
                            .Failed();
      DriveSpeeds now;
      const bool got = set && !device->GetSpeeds(now).Failed();
      // After a failed set or read the requested speed counts as the last one, so the walk moves
      // on without listing it.
      const uint32_t value = got ? (read ? now.currentRead : now.currentWrite) : entry.speed;
      const bool changed = value != last;
      last = value;
      if (got && changed) AddSpeed(list, last, SpeedLabel(table, last));
    }
    if (isCdTable && entry.speed == max) break;
  }
}

bool DriveScanner::EjectDrive(int index) {
  CDDVDINFO info;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_working.size()) return false;
    info = m_working[static_cast<size_t>(index)];
  }
  // A drive that is already open ejects through its own handle. The copied shared_ptr keeps that
  // device alive even if the record is replaced meanwhile.
  if (info.Handle) return !info.Handle->Eject().Failed();
  BurnError error;
  std::unique_ptr<IBurnerDevice> device = GetBurnerBackend().Open(info.Locator(), false, nullptr, error);
  if (!device) return false;
  device->Eject();
  return true;
}

DriveArray DriveScanner::GetDriveArray() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_array;
}

CDDVDINFO DriveScanner::GetDrive(int index) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (index < 0 || static_cast<size_t>(index) >= m_array.size()) return {};
  return m_array[static_cast<size_t>(index)];
}

// Counts m_array, which is filled at the end of a scan, so the count is 0 while the first scan
// runs.
int DriveScanner::DriveCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_array.size());
}

}  // namespace cd
