#include "cd/CdReader.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "wave/GlobalHelpers.h"

static_assert(std::endian::native == std::endian::little, "paranoia's host-order samples are copied as disc bytes");

namespace {

// SCSI status of the last failed read for GetRipperErrorText(-4): 4 is a target error.
constexpr int kAspiTargetError = 4;
std::atomic<int> g_lastAspiStatus{0};

std::mutex g_imagesLock;
std::vector<std::string>& TestImages() {
  static std::vector<std::string> images;
  return images;
}

// Paranoia's callback carries no user data; a read error is noted for the read on this thread.
thread_local bool t_paranoiaReadError = false;
void ParanoiaCallback(long /*position*/, paranoia_cb_mode_t mode) {
  if (mode == PARANOIA_CB_READERR) t_paranoiaReadError = true;
}

// Paranoia's own retries per block before it reports a read error.
constexpr int kParanoiaRetries = 5;

void InstallAspiStatusQuery() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetAspiStatusQuery([] { return g_lastAspiStatus.load(); });
    // libcdio warns on stderr about images whose tracks are shorter than a pregap; errors stay.
    cdio_loglevel_default = CDIO_LOG_ERROR;
  });
}

CdIo_t* Cdio(void* p) { return static_cast<CdIo_t*>(p); }

}  // namespace

CdReader::CdReader() { InstallAspiStatusQuery(); }

CdReader::~CdReader() { Close(); }

std::vector<CdDrive> CdReader::ListDrives() {
  std::vector<CdDrive> drives;
  if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
    for (char** d = devices; *d && drives.size() < kCdMaxDrives; ++d) {
      CdDrive drive;
      drive.device = *d;
      drive.product = *d;
      if (CdIo_t* cdio = cdio_open(*d, DRIVER_DEVICE)) {
        cdio_hwinfo_t info{};
        if (cdio_get_hwinfo(cdio, &info)) {
          drive.vendor = info.psz_vendor;
          drive.product = info.psz_model;
          drive.revision = info.psz_revision;
        }
        cdio_destroy(cdio);
      }
      drives.push_back(std::move(drive));
    }
    cdio_free_device_list(devices);
  }
  std::lock_guard<std::mutex> lock(g_imagesLock);
  for (const std::string& cue : TestImages()) {
    if (drives.size() >= kCdMaxDrives) break;
    CdDrive drive;
    drive.device = cue;
    drive.vendor = "Image";
    drive.product = std::filesystem::path(cue).stem().string();
    drive.image = true;
    drives.push_back(std::move(drive));
  }
  return drives;
}

void CdReader::AddTestImage(const std::string& cuePath) {
  std::lock_guard<std::mutex> lock(g_imagesLock);
  TestImages().push_back(cuePath);
}

void CdReader::ClearTestImages() {
  std::lock_guard<std::mutex> lock(g_imagesLock);
  TestImages().clear();
}

bool CdReader::Open(const std::string& device, bool jitterCorrection) {
  Close();
  SetError(kCdErrNone);
  // A path that is no file and no device would make libcdio search for any drive.
  std::error_code ec;
  if (device.empty() || !std::filesystem::exists(device, ec)) {
    SetError(kCdErrNotCdDevice);
    return false;
  }
  CdIo_t* cdio = cdio_open(device.c_str(), DRIVER_UNKNOWN);
  if (!cdio) {
    SetError(kCdErrNotCdDevice);
    return false;
  }
  m_cdio = cdio;
  m_endBlock = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (jitterCorrection) {
    cdrom_drive_t* drive = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    if (!drive || cdio_cddap_open(drive) != 0) {
      if (drive) cdio_cddap_close_no_free_cdio(drive);
      Close();
      SetError(kCdErrNotCdDevice);
      return false;
    }
    cdrom_paranoia_t* paranoia = cdio_paranoia_init(drive);
    // Full checking, but a block that stays unreadable is reported instead of retried forever.
    cdio_paranoia_modeset(paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    m_drive = drive;
    m_paranoia = paranoia;
    m_paranoiaNext = -1;
    m_paranoiaLastBlock = cdio_cddap_disc_lastsector(drive);
  }
  return true;
}

void CdReader::Close() {
  if (m_paranoia) cdio_paranoia_free(static_cast<cdrom_paranoia_t*>(m_paranoia));
  if (m_drive) cdio_cddap_close_no_free_cdio(static_cast<cdrom_drive_t*>(m_drive));
  if (m_cdio) cdio_destroy(Cdio(m_cdio));
  m_paranoia = nullptr;
  m_drive = nullptr;
  m_cdio = nullptr;
  m_paranoiaNext = -1;
  m_endBlock = -1;
}

bool CdReader::ReadToc(CdToc& toc) {
  toc = CdToc{};
  if (!m_cdio) {
    SetError(kCdErrInvalidHandle);
    return false;
  }
  CdIo_t* cdio = Cdio(m_cdio);
  track_t first = cdio_get_first_track_num(cdio);
  track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 || first + count - 1 > 99) {
    SetError(kCdErrNotCdDevice);
    return false;
  }
  toc.firstTrack = first;
  toc.lastTrack = first + count - 1;
  for (int n = toc.firstTrack; n <= toc.lastTrack; ++n) {
    CdTocEntry entry;
    entry.number = n;
    entry.lba = cdio_get_track_lba(cdio, static_cast<track_t>(n));
    entry.data = cdio_get_track_format(cdio, static_cast<track_t>(n)) != TRACK_FORMAT_AUDIO;
    toc.entries.push_back(entry);
  }
  CdTocEntry leadOut;
  leadOut.number = kCdLeadOutTrack;
  leadOut.lba = cdio_get_track_lba(cdio, CDIO_CDROM_LEADOUT_TRACK);
  // An image cut short gets its lead-out from the BIN's size, which may fall before the last
  // track's start; that track is then empty, and reads of the earlier ones fail where data ends.
  leadOut.lba = std::max(leadOut.lba, toc.entries.back().lba);
  toc.entries.push_back(leadOut);
  // Track addresses that run backwards make the table unusable.
  for (size_t i = 1; i < toc.entries.size(); ++i) {
    if (toc.entries[i].lba < toc.entries[i - 1].lba || toc.entries[i - 1].lba == CDIO_INVALID_LBA) {
      toc = CdToc{};
      SetError(kCdErrNotCdDevice);
      return false;
    }
  }
  return true;
}

CdText CdReader::ReadCdText() {
  CdText text;
  if (!m_cdio) return text;
  CdIo_t* cdio = Cdio(m_cdio);
  cdtext_t* cdtext = cdio_get_cdtext(cdio);
  if (!cdtext) return text;
  auto field = [&](cdtext_field_t f, track_t track) {
    const char* value = cdtext_get_const(cdtext, f, track);
    return std::string(value ? value : "");
  };
  text.title = field(CDTEXT_FIELD_TITLE, 0);
  text.performer = field(CDTEXT_FIELD_PERFORMER, 0);
  track_t first = cdio_get_first_track_num(cdio);
  track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK) return text;
  for (int n = 1; n < first + count && n <= 99; ++n) {
    bool onDisc = n >= first;
    text.trackTitles.push_back(onDisc ? field(CDTEXT_FIELD_TITLE, static_cast<track_t>(n)) : std::string());
    text.trackPerformers.push_back(onDisc ? field(CDTEXT_FIELD_PERFORMER, static_cast<track_t>(n)) : std::string());
  }
  return text;
}

bool CdReader::SetSpeed(int kilobytesPerSecond) {
  if (!m_cdio) return false;
  // libcdio counts speed in 1x units of 176 KB/s; 0 asks for the drive's fastest.
  int speed = kilobytesPerSecond >= 0xFFFF ? 0 : std::max(1, kilobytesPerSecond / 176);
  driver_return_code_t rc = cdio_set_speed(Cdio(m_cdio), speed);
  return rc == DRIVER_OP_SUCCESS || rc == DRIVER_OP_UNSUPPORTED || rc == DRIVER_OP_UNINIT;
}

int CdReader::ReadAudioBlocks(int32_t block, int count, uint8_t* out) {
  if (!m_cdio) {
    SetError(kCdErrInvalidHandle);
    return kCdErrInvalidHandle;
  }
  if (count <= 0 || block < 0) {
    SetError(kCdErrBufferTooSmall);
    return kCdErrBufferTooSmall;
  }
  if (!m_paranoia) {
    // An image's BIN reader pads a read that runs past the end of its file instead of failing; the
    // disc ends at the lead-out, so a read is cut there and one starting beyond it fails.
    if (m_endBlock != CDIO_INVALID_LSN && block < m_endBlock) count = std::min<int32_t>(count, m_endBlock - block);
    if ((m_endBlock != CDIO_INVALID_LSN && block >= m_endBlock) ||
        cdio_read_audio_sectors(Cdio(m_cdio), out, block, static_cast<uint32_t>(count)) != DRIVER_OP_SUCCESS) {
      g_lastAspiStatus.store(kAspiTargetError);
      SetError(kCdErrAspi);
      return kCdErrAspi;
    }
    return count;
  }
  auto* paranoia = static_cast<cdrom_paranoia_t*>(m_paranoia);
  if (block != m_paranoiaNext) {
    cdio_paranoia_seek(paranoia, block, SEEK_SET);
    m_paranoiaNext = block;
  }
  int delivered = 0;
  for (; delivered < count; ++delivered) {
    // Past the end of the disc paranoia hands out silence without a word; a drive would fail.
    if (block + delivered > m_paranoiaLastBlock) break;
    t_paranoiaReadError = false;
    int16_t* samples = cdio_paranoia_read_limited(paranoia, ParanoiaCallback, kParanoiaRetries);
    if (!samples || t_paranoiaReadError) {
      // Paranoia's cursor has moved past the failed block: seek again before the next read.
      m_paranoiaNext = -1;
      break;
    }
    // Paranoia hands out host-order samples; on the little-endian hosts we build for they are the
    // disc's own bytes.
    std::memcpy(out + static_cast<size_t>(delivered) * kCdBlockBytes, samples, kCdBlockBytes);
    ++m_paranoiaNext;
  }
  if (delivered == 0) {
    SetError(kCdErrJitter);
    return kCdErrJitter;
  }
  return delivered;
}
