#pragma once
// What the burners and the drive scan ask of an optical drive: open it, describe it and its disc,
// set speeds, write audio (track-at-once, session-at-once, disc-at-once with CD-Text) or a data
// image, close, eject, cancel. Two implementations: LibburnBackend (real drives and libburn's
// stdio: pseudo-drives) and ImageBackend (BIN/CUE images, for tests only).
//
// Every call answers with a BurnError: exception 0 is success; otherwise the exception number (the
// table below), a status (the operating system's errno or the backend's own detail, 0 when none)
// and a text, shown to the user as "exception %ld, status %ld, text '%s'".
#include <array>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace burn {
struct burn_source;
}

namespace cd {

// Exception numbers. The numbers are ours except 35, the busy drive the burners ask about.
enum BurnException : long {
  kBurnOk = 0,
  kBurnFailed = 1,           // the call failed; the text names the reason
  kBurnNoSuchDrive = 2,      // no drive at that address, or it cannot be opened
  kBurnNotReady = 3,         // no medium, or the unit does not answer
  kBurnNotSupported = 4,     // the drive or its medium cannot do this (write mode, multisession)
  kBurnCancelled = 5,        // Cancel() ended the call
  kBurnBadInput = 6,         // a track file that cannot be read or is not 44,100 Hz 16-bit stereo
  kBurnWriteFailed = 7,      // the write started and did not end well
  kBurnNotOpen = 8,          // the device object was released
  kBurnNoSpace = 9,          // the data does not fit
  kBurnDriveBusy = 35,       // another program holds the drive (exclusive open refused)
};
// The meaning of an exception number, for logs and the table's documentation ("unknown" else).
const char* BurnExceptionMeaning(long exception);

struct BurnError {
  long exception = kBurnOk;
  long status = 0;
  std::string text;

  bool Failed() const { return exception != kBurnOk; }
  // "exception %ld, status %ld, text '%s'"
  std::string Describe() const;
  static BurnError Make(long exception, std::string text, long status = 0) {
    return BurnError{exception, status, std::move(text)};
  }
};

// printf into a std::string (C locale numbers as the burn texts show them).
std::string BurnFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Progress reasons of the device's callback.
inline constexpr int kBurnReasonAnalysing = 4;  // analysing the file structure
inline constexpr int kBurnReasonCaching = 6;    // filling the cache
inline constexpr int kBurnReasonProgress = 12;  // total and done bytes
inline constexpr int kBurnReasonWriting = 40;   // writing to the disc
using BurnProgressFn = std::function<void(int reason, int64_t total, int64_t done)>;

// How a drive is reached: kind 1 by bus address, 2 by device name, 3 by device name (wide form on
// the original platform; here the same UTF-8 path, /dev/srN or stdio:<file>).
struct DriveLocator {
  int kind = 2;
  std::array<uint8_t, 4> address{};
  std::string deviceName;
};

// One drive the backend's device search reports: its five-byte address (first byte the search's
// own) and the device name it answers to.
struct FoundDevice {
  std::array<uint8_t, 5> address{};
  std::string deviceName;
};

struct DeviceInformation {
  std::string vendor, product, revision;
  uint32_t bufferSize = 0;
};

// The supported-media-format block: int32 size (46) first, then one byte per medium and action;
// the byte numbers below are those the burners test.
inline constexpr size_t kMediaFormatsSize = 46;
using MediaFormats = std::array<uint8_t, kMediaFormatsSize>;
namespace media {
inline constexpr int kWriteCdR = 6, kWriteCdRw = 8, kWriteDvdR = 11, kWriteDvdRDl = 13, kWriteDvdRw = 15,
                     kWriteDvdRam = 19, kWriteDvdPlusRw = 21, kWriteDvdPlusR = 25, kWriteDvdPlusRDl = 27,
                     kWriteBdR = 30, kWriteBdRomUnused = 32, kWriteBdRe = 34, kWriteHdDvd = 36;
}
// The bytes the drive scan checks for "can write some medium".
inline constexpr int kWriteCapabilityBytes[] = {6, 8, 11, 13, 15, 19, 21, 25, 30, 32, 34, 36};

struct WriteModes {
  bool daoPQ = false, daoRawPW = false, tao = false, sao = false;
};

struct DriveSpeeds {
  uint32_t currentRead = 0, maxRead = 0, currentWrite = 0, maxWrite = 0;  // KB/s
};
inline constexpr uint32_t kMaxSpeed = 0xFFFF;

struct TrackInformation {
  bool blank = false;
  bool nwaValid = false;
  int64_t freeBlocks = 0;
  int64_t nextWritable = 0;  // block number
  int trackNumber = 0;
  uint32_t trackInfoValue = 0;  // the 32-bit value at byte 16: the next writable block
  bool writable = false;        // byte 11
  int64_t sizeBlocks = 0;
};

struct DiscInformation {
  int sessions = 0;
  bool appendable = false;
  int64_t lastLeadOutStart = 0;  // block number of the last possible lead-out start
};

struct TocTrack {
  int number = 0;
  bool valid = true;   // the entry's first byte non-zero
  bool data = false;
  int64_t startBlock = 0, endBlock = 0;
};

struct DiscFileSystem {
  bool found = false;  // an ISO 9660 volume was read
  bool joliet = false;
};

// A burn's track for the list-writing modes.
struct AudioTrackFile {
  std::string path;  // a 44,100 Hz 16-bit stereo wave file
};

enum class DataWriteMode { TrackAtOnce, DiscAtOncePQ };

// An open drive. Calls come from one thread at a time, except Cancel, which any thread may call
// while a write runs.
class IBurnerDevice {
 public:
  virtual ~IBurnerDevice() = default;

  virtual BurnError GetDeviceInformation(DeviceInformation& info) = 0;
  // Disc codes as the drive scan lists them; 14 = no disc.
  virtual BurnError GetInsertedDiscType(int& type) = 0;
  virtual BurnError GetDiscUsedSpace(int64_t& bytes) = 0;
  virtual BurnError GetDiscFreeSpace(int64_t& bytes) = 0;
  virtual BurnError IsDiscBlank(bool& blank) = 0;
  virtual BurnError GetAdvancedSupportedMediaFormats(MediaFormats& formats) = 0;
  virtual BurnError ProbeSupportedWriteModes(WriteModes& modes) = 0;
  virtual BurnError GetVolumeLabel(std::string& label) = 0;

  virtual BurnError TestUnitReady() = 0;
  virtual BurnError GetBUP(bool& enabled, bool& supported) = 0;
  virtual BurnError SetBUP(bool enable) = 0;
  // KB/s; kMaxSpeed asks for the maximum.
  virtual BurnError SetSpeeds(uint32_t read, uint32_t write) = 0;
  virtual BurnError GetSpeeds(DriveSpeeds& speeds) = 0;
  virtual BurnError ReadATIP(std::vector<uint8_t>& atip) = 0;
  // Track 255 is the next writable track.
  virtual BurnError GetTrackInformation(int track, TrackInformation& info) = 0;
  virtual BurnError GetDiscInformation(DiscInformation& info) = 0;
  virtual BurnError GetTOCInformation(std::vector<TocTrack>& tracks) = 0;
  virtual BurnError GetDiscFileSystem(DiscFileSystem& fs) = 0;
  // Reads `count` 2,048-byte blocks of the disc from `block` (session import).
  virtual BurnError ReadDataBlocks(int64_t block, int count, uint8_t* out) = 0;
  virtual BurnError SendOPC() = 0;
  virtual BurnError Erase(bool fast) = 0;
  virtual BurnError Eject() = 0;
  virtual BurnError CloseSession() = 0;
  virtual void Cancel() = 0;

  // Audio. Track-at-once writes one track (after `gapSectors` of silence from the second track
  // on); CloseSession ends the session. The list modes write the whole disc in one call; CD-Text
  // items (0 the disc, n track n) are set before a disc-at-once write.
  virtual BurnError TrackAtOnceFromFile(const std::string& wavePath, bool testWrite, int gapSectors) = 0;
  virtual BurnError SetCDTextItem(int item, const std::string& performer, const std::string& title) = 0;
  virtual BurnError SessionAtOnce(const std::vector<AudioTrackFile>& tracks, bool testWrite) = 0;
  virtual BurnError DiscAtOncePQFromFile(const std::vector<AudioTrackFile>& tracks, bool testWrite) = 0;
  virtual BurnError DiscAtOnceRawPWFromFile(const std::vector<AudioTrackFile>& tracks, bool testWrite) = 0;

  // Data: writes an image whose first block lies at `startBlock` (the next writable block the
  // image was built for). The source is consumed; the caller frees it.
  virtual BurnError WriteDataImage(burn::burn_source* source, int64_t sizeBytes, int64_t startBlock,
                                   DataWriteMode mode, bool testWrite, bool keepSessionOpen) = 0;
};

class IBurnerBackend {
 public:
  virtual ~IBurnerBackend() = default;
  // The drives the backend can see, by bus address (kind 1) or name (kinds 2 and 3).
  virtual std::vector<FoundDevice> FindDevices() = 0;
  // Opens a drive. exclusive false is the retry after exception 35.
  virtual std::unique_ptr<IBurnerDevice> Open(const DriveLocator& drive, bool exclusive, BurnProgressFn progress,
                                              BurnError& error) = 0;
  // The burner closes: release what the backend holds for the process.
  virtual void DownShut() {}
};

// The backend the burners and the drive scan use: LibburnBackend unless a test installed another.
IBurnerBackend& GetBurnerBackend();
// Test hook: installs `backend` (null restores libburn's) and returns the one it replaces.
std::shared_ptr<IBurnerBackend> SetBurnerBackendForTests(std::shared_ptr<IBurnerBackend> backend);

// Reads where the sample data of a wave file lies: 0 when it is 44,100 Hz 16-bit stereo PCM.
struct WaveDataRange {
  int64_t offset = 0, bytes = 0;
};
BurnError LocateCdAudio(const std::string& wavePath, WaveDataRange& range);

}  // namespace cd
