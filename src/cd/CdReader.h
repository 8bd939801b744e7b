#pragma once
// CD drives, tables of contents and audio sector reads over libcdio, with jitter correction
// through libcdio-paranoia. The ripper, the library's CD reader, the CDDB lookup and the burners'
// read-back all go through this one class.
//
// Block addresses: a "block" is 2352 bytes of 16-bit stereo PCM (588 frames). Reads address
// blocks from 0 at the start of track 1's program area (libcdio's LSN). The table of contents
// keeps libcdio's LBA (block + 150, the MSF address counted in 1/75 s frames), which is what the
// disc's times and CDDB offsets are made of.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

inline constexpr int kCdBlockBytes = 2352;
inline constexpr int kCdFramesPerBlock = 588;
inline constexpr int kCdBlocksPerSecond = 75;
inline constexpr int kCdPregapBlocks = 150;  // LBA - block address
inline constexpr int kCdMaxDrives = 8;
inline constexpr int kCdLeadOutTrack = 0xAA;

// Error codes in the extraction library's numbering, for GetRipperErrorText.
enum CdReaderError : int {
  kCdErrNone = 0,
  kCdErrAspi = -4,            // a failed read; the ASPI status query answers 4 (target error)
  kCdErrBufferTooSmall = -6,  // a read larger than the caller's buffer
  kCdErrInvalidHandle = -7,   // no drive open
  kCdErrNotCdDevice = -10,    // the drive or image could not be opened as a CD
  kCdErrJitter = -15,         // a jitter-corrected read failed
};

// One drive as the lists show it. `device` is what Open takes: a device node, or the CUE path of
// a test image.
struct CdDrive {
  std::string device;
  std::string vendor;
  std::string product;
  std::string revision;
  bool image = false;
  // Vendor, a blank, product (the combo and the library tree show this).
  std::string Name() const { return vendor + " " + product; }
};

struct CdTocEntry {
  int number = 0;     // 1..99, kCdLeadOutTrack for the lead-out
  int32_t lba = 0;    // block address + 150
  bool data = false;  // data track (control bit 2)
  int32_t Block() const { return lba - kCdPregapBlocks; }
  // The (minutes, seconds, frames) address of the MSF table of contents, as seconds.
  double Seconds() const { return lba / static_cast<double>(kCdBlocksPerSecond); }
};

// The table of contents: `entries` holds tracks first..last in order, then the lead-out, so the
// entry after track n's is its end.
struct CdToc {
  int firstTrack = 0;
  int lastTrack = 0;
  std::vector<CdTocEntry> entries;

  int TrackCount() const { return entries.empty() ? 0 : static_cast<int>(entries.size()) - 1; }
  bool HasTrack(int number) const { return number >= firstTrack && number <= lastTrack && TrackCount() > 0; }
  // Track `number`'s entry; the lead-out is LeadOut(). Callers check HasTrack first.
  const CdTocEntry& Track(int number) const { return entries[static_cast<size_t>(number - firstTrack)]; }
  const CdTocEntry& LeadOut() const { return entries.back(); }
  int32_t TrackStartBlock(int number) const { return Track(number).Block(); }
  int32_t TrackBlocks(int number) const {
    return entries[static_cast<size_t>(number - firstTrack) + 1].lba - Track(number).lba;
  }
  // End minus start of the MSF addresses, in seconds with the fraction of frames.
  double TrackSeconds(int number) const { return TrackBlocks(number) / static_cast<double>(kCdBlocksPerSecond); }
};

// CD-Text as the disc gives it (empty texts where it has none).
struct CdText {
  std::string title, performer;
  std::vector<std::string> trackTitles, trackPerformers;  // index n-1 for track n
};

// Where audio blocks come from; the read loop takes this so tests can put a failing drive in.
class ICdSectorSource {
 public:
  virtual ~ICdSectorSource() = default;
  // Reads up to `count` blocks from `block` into `out` (room for count x 2352 bytes). Returns the
  // blocks delivered (1..count; fewer where the disc ends, or with jitter correction), or a
  // negative CdReaderError.
  virtual int ReadAudioBlocks(int32_t block, int count, uint8_t* out) = 0;
};

// A drive as the read workers use it: CdReader for real drives and images; tests put in drives
// that fail on purpose.
class ICdDrive : public ICdSectorSource {
 public:
  virtual bool Open(const std::string& device, bool jitterCorrection) = 0;
  virtual bool ReadToc(CdToc& toc) = 0;
  virtual bool SetSpeed(int kilobytesPerSecond) = 0;
  virtual int LastError() const = 0;
};

class CdReader final : public ICdDrive {
 public:
  CdReader();
  ~CdReader() override;
  CdReader(const CdReader&) = delete;
  CdReader& operator=(const CdReader&) = delete;

  // Real drives (cdio_get_devices), then the test images, at most kCdMaxDrives in all.
  static std::vector<CdDrive> ListDrives();

  // Test and benchmark hook: CUE images that ListDrives shows after the real drives, named
  // "Image" + the CUE's file title. Users never see any (nothing in the program calls these).
  static void AddTestImage(const std::string& cuePath);
  static void ClearTestImages();

  // Opens the drive (a device node or CUE path); with jitter correction reads go through
  // paranoia. False, with LastError() set, when it cannot be opened. Reopening closes first.
  bool Open(const std::string& device, bool jitterCorrection) override;
  void Close();
  bool IsOpen() const { return m_cdio != nullptr; }

  // The table of contents of the open disc; false (kCdErrNotCdDevice) when there is none.
  bool ReadToc(CdToc& toc) override;
  CdText ReadCdText();
  // Limits the read speed to `kilobytesPerSecond` (a multiple of 176), or lifts the limit with
  // 0xFFFF. Images ignore it; false when the drive refused.
  bool SetSpeed(int kilobytesPerSecond) override;

  int ReadAudioBlocks(int32_t block, int count, uint8_t* out) override;

  int LastError() const override { return m_lastError.load(); }

 private:
  void SetError(int code) { m_lastError.store(code); }

  void* m_cdio = nullptr;      // CdIo_t
  void* m_drive = nullptr;     // cdrom_drive_t of paranoia, with jitter correction
  void* m_paranoia = nullptr;  // cdrom_paranoia_t
  int32_t m_paranoiaNext = -1;  // block paranoia reads next, -1 before the first seek
  int32_t m_paranoiaLastBlock = -1;  // the disc's last block as paranoia knows it
  int32_t m_endBlock = -1;           // the lead-out's block: reads stop before it
  std::atomic<int> m_lastError{kCdErrNone};
};
