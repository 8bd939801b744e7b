/*
 * Drives real burners and libburn's file-backed pseudo-drives ("stdio:" addresses) through one
 * device interface. The backend searches for drives and grabs one by name or search position; the
 * resulting device owns the grabbed drive until Eject or destruction. Audio and data writes are
 * both built as a libburn disc, session and tracks, then pass through RunWrite, which sets options
 * and starts the write, and WaitIdle, which polls until the drive is idle and reports progress.
 * Track-at-once calls merely collect paths, and CloseSession writes them. Failure texts come from
 * libburn's process-wide message queue, so it is also drained where an old message could otherwise
 * explain a later failure.
 */
#include "cd/LibburnBackend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <libburn/libburn.h>

#include "cd/BurnIsoDescriptors.h"

namespace cd {
namespace {

using namespace burn;

// Data is counted in 2,048-byte blocks and audio in 2,352-byte sectors (176,400 bytes per second /
// 75). Mixing them up skews byte totals and progress, so m_blockBytes switches between the two.
constexpr int kDataBlock = 2048;
constexpr int kAudioBlock = 2352;
constexpr int kStdioSessionAlign = 32;  // session starts on a pseudo-drive, in blocks
constexpr int kProfileStdio = 0xffff;

// libburn keeps one process-wide message queue and drive list; calls that touch them are serialised.
std::mutex& LibburnLock() {
  static std::mutex lock;
  return lock;
}

bool StartLibburn() {
  if (!burn_initialize()) return false;
  // Messages stay in the queue (we show them as failure texts) and are never printed.
  burn_msgs_set_severities(const_cast<char*>("ALL"), const_cast<char*>("NEVER"), const_cast<char*>("vexor: "));
  return true;
}

// Device paths of the last search, by position (what a bus address names here).
std::vector<std::string>& FoundAddresses() {
  // Shared by FindDevices, which refills it, and Open, which indexes it; both hold LibburnLock
  // while they touch it.
  static std::vector<std::string> found;
  return found;
}

// rfind with position 0 can match only at the very start, so this is a prefix test. The prefix is
// six characters long, which is what the device constructor cuts off to get the file path.
bool IsStdioAddress(const std::string& name) { return name.rfind("stdio:", 0) == 0; }

void FreeInfo(burn_drive_info* info) {
  if (info) burn_drive_info_free(info);
}

}  // namespace

bool EnsureLibburn() {
  // The static runs StartLibburn once per process, also when several threads arrive together. A
  // failed start is remembered too: later calls return false without another try.
  static const bool started = StartLibburn();
  return started;
}

// Empties the message queue and builds an error from the last message of severity SORRY or worse;
// milder ones are dropped. If there is none, the fallback text stays and status is not set here.
// Because it consumes everything queued, callers also use it with kBurnOk and ignore the result,
// purely to discard old messages.
BurnError TakeLibburnFailure(long exception, const std::string& fallback) {
  BurnError error = BurnError::Make(exception, fallback);
  int code = 0, osErrno = 0;
  char text[BURN_MSGS_MESSAGE_LEN];
  char severity[80];
  std::string best;
  long bestErrno = 0;
  while (burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &osErrno, severity) > 0) {
    int sev = 0, sorry = 0;
    burn_text_to_sev(severity, &sev, 0);
    burn_text_to_sev(const_cast<char*>("SORRY"), &sorry, 0);
    if (sev >= sorry) {
      best = text;
      bestErrno = osErrno;
    }
  }
  if (!best.empty()) {
    error.text = best;
    error.status = bestErrno;
    // A drive held by someone else is told apart from a missing one, so that the caller can retry
    // with a shared open.
    if (exception == kBurnNoSuchDrive && bestErrno == EBUSY) error.exception = kBurnDriveBusy;
  }
  return error;
}

// Maps an MMC profile code to the disc type numbers that GetAdvancedSupportedMediaFormats switches
// on: profile 0x1A gives 9, which there sets kWriteDvdPlusRw. Codes not listed give 14, the same
// answer GetInsertedDiscType gives for an empty drive.
int DiscTypeFromProfile(int profile) {
  switch (profile) {
    case 0x08: return 1;
    case 0x09: return 2;
    case 0x0A: return 3;
    case 0x10: return 4;
    case 0x11: return 5;
    case 0x12: return 6;
    case 0x13: return 7;
    case 0x14: return 8;
    case 0x15:
    case 0x16: return 16;
    case 0x1A: return 9;
    case 0x1B: return 13;
    case 0x2B: return 15;
    case 0x40: return 17;
    case 0x41:
    case 0x42: return 18;
    case 0x43: return 19;
    case kProfileStdio: return 9;  // a file written like an overwritable DVD
    default: return 14;
  }
}

// Lets libburn encode CD-Text by filling a temporary session that is never written. Item 0
// describes the disc and item i the i-th track, so the tracks need no audio source. Returns an
// empty vector when there are no items, libburn cannot start, or a text is refused.
std::vector<uint8_t> BuildCdTextPacks(const std::vector<CdTextItem>& items) {
  if (!EnsureLibburn() || items.empty()) return {};
  burn_session* session = burn_session_create();
  std::vector<burn_track*> tracks;
  auto set = [](auto setter, auto* owner, int type, const std::string& text) {
    // The text is copied so that a terminating zero byte can be added; the length passed to
    // libburn includes it. "Abc" goes over as 4 bytes, and an empty text as 1.
    std::vector<unsigned char> payload(text.begin(), text.end());
    payload.push_back(0);
    return setter(owner, 0, type, nullptr, payload.data(), static_cast<int>(payload.size()), 0) > 0;
  };
  bool ok = set(burn_session_set_cdtext, session, 0x80, items[0].title) &&
            set(burn_session_set_cdtext, session, 0x81, items[0].performer);
  for (size_t i = 1; ok && i < items.size(); ++i) {
    burn_track* track = burn_track_create();
    burn_track_define_data(track, 0, 0, 1, BURN_AUDIO);
    burn_session_add_track(session, track, BURN_POS_END);
    tracks.push_back(track);
    ok = set(burn_track_set_cdtext, track, 0x80, items[i].title) &&
         set(burn_track_set_cdtext, track, 0x81, items[i].performer);
  }
  std::vector<uint8_t> packs;
  unsigned char* raw = nullptr;
  int count = 0;
  if (ok && burn_cdtext_from_session(session, &raw, &count, 0) > 0 && raw) {
    // Each CD-Text pack is 18 bytes, so 10 packs make 180 bytes. The buffer was allocated by
    // libburn for the caller and is released with free once copied.
    packs.assign(raw, raw + static_cast<size_t>(count) * 18);
    std::free(raw);
  }
  for (burn_track* t : tracks) burn_track_free(t);
  burn_session_free(session);
  return packs;
}

namespace {

// Owns the burn_drive_info and the grabbed drive inside it. Release sets both pointers to null,
// and methods that check m_drive then answer NotOpen, for instance after Eject.
class LibburnDevice final : public IBurnerDevice {
 public:
  LibburnDevice(burn_drive_info* info, std::string address, BurnProgressFn progress)
      : m_info(info), m_drive(info->drive), m_address(std::move(address)), m_progress(std::move(progress)) {
    m_stdio = IsStdioAddress(m_address);
    if (m_stdio) m_stdioPath = m_address.substr(6);
  }
  ~LibburnDevice() override { Release(false); }

  BurnError GetDeviceInformation(DeviceInformation& info) override {
    info.vendor = m_info->vendor;
    info.product = m_info->product;
    info.revision = m_info->revision;
    info.bufferSize = static_cast<uint32_t>(std::max(0, m_info->buffer_size));
    return {};
  }

  // A missing or unready medium is not an error here: the call succeeds with type 14. Callers that
  // need a failure for an empty drive use TestUnitReady, which tests the same two states.
  BurnError GetInsertedDiscType(int& type) override {
    type = 14;
    if (!m_drive) return NotOpen();
    const burn_disc_status status = burn_disc_get_status(m_drive);
    if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY) return {};
    int profile = 0;
    char name[80];
    burn_disc_get_profile(m_drive, &profile, name);
    type = m_stdio ? 9 : DiscTypeFromProfile(profile);
    return {};
  }

  BurnError GetDiscUsedSpace(int64_t& bytes) override {
    bytes = 0;
    if (!m_drive) return NotOpen();
    if (m_stdio) {
      bytes = StdioBlocks() * kDataBlock;
      return {};
    }
    std::vector<TocTrack> toc;
    GetTOCInformation(toc);
    // Every block counts as 2,048 bytes, audio tracks included, so the result is a block count in
    // data units rather than the bytes of sound. A track whose length is unknown has equal start
    // and end and adds nothing.
    for (const TocTrack& t : toc) bytes += (t.endBlock - t.startBlock) * kDataBlock;
    return {};
  }

  BurnError GetDiscFreeSpace(int64_t& bytes) override {
    bytes = 0;
    if (!m_drive) return NotOpen();
    burn_write_opts* opts = burn_write_opts_new(m_drive);
    bytes = static_cast<int64_t>(burn_disc_available_space(m_drive, opts));
    burn_write_opts_free(opts);
    // On a pseudo-drive, the space before the next session start is taken off and the result is
    // kept from going negative. With a file of 33 blocks the next start is 64, so 64 * 2,048 =
    // 131,072 bytes are deducted.
    if (m_stdio) bytes = std::max<int64_t>(0, bytes - NextStdioSession() * kDataBlock);
    return {};
  }

  BurnError IsDiscBlank(bool& blank) override {
    blank = false;
    if (!m_drive) return NotOpen();
    blank = m_stdio ? StdioBlocks() == 0 : burn_disc_get_status(m_drive) == BURN_DISC_BLANK;
    return {};
  }

  BurnError GetAdvancedSupportedMediaFormats(MediaFormats& formats) override {
    formats.fill(0);
    formats[0] = kMediaFormatsSize;
    if (!m_drive) return NotOpen();
    // A pseudo-drive offers just the DVD+RW format, in line with disc type 9 from
    // GetInsertedDiscType.
    if (m_stdio) {
      formats[media::kWriteDvdPlusRw] = 1;
      return {};
    }
    if (m_info->write_cdr) formats[media::kWriteCdR] = 1;
    if (m_info->write_cdrw) formats[media::kWriteCdRw] = 1;
    if (m_info->write_dvdr) formats[media::kWriteDvdR] = 1;
    if (m_info->write_dvdram) formats[media::kWriteDvdRam] = 1;
    // libburn tells write support for the newer media only for the loaded one.
    burn_multi_caps* caps = nullptr;
    if (burn_disc_get_multi_caps(m_drive, BURN_WRITE_NONE, &caps, 0) > 0 && caps) {
      switch (DiscTypeFromProfile(caps->current_profile)) {
        case 7:
        case 8: formats[media::kWriteDvdRw] = 1; break;
        case 9: formats[media::kWriteDvdPlusRw] = 1; break;
        case 13: formats[media::kWriteDvdPlusR] = 1; break;
        case 15: formats[media::kWriteDvdPlusRDl] = 1; break;
        case 16: formats[media::kWriteDvdRDl] = 1; break;
        case 18: formats[media::kWriteBdR] = 1; break;
        case 19: formats[media::kWriteBdRe] = 1; break;
        default: break;
      }
    }
    burn_disc_free_multi_caps(&caps);
    return {};
  }

  BurnError ProbeSupportedWriteModes(WriteModes& modes) override {
    modes = {};
    if (!m_drive) return NotOpen();
    burn_multi_caps* caps = nullptr;
    // BURN_WRITE_NONE asks about all write types instead of one. Session-at-once and disc-at-once
    // PQ share a flag because both are written with BURN_WRITE_SAO.
    if (burn_disc_get_multi_caps(m_drive, BURN_WRITE_NONE, &caps, 0) > 0 && caps) {
      modes.tao = caps->might_do_tao > 0;
      modes.sao = modes.daoPQ = caps->might_do_sao > 0;
      // CD-Text goes with session-at-once on CD media only.
      modes.daoRawPW = caps->might_do_sao > 0 && caps->current_is_cd_profile;
    }
    burn_disc_free_multi_caps(&caps);
    return {};
  }

  // The call succeeds with an empty label when the newest session has no readable primary
  // descriptor, so an empty label does not prove that the disc is blank.
  BurnError GetVolumeLabel(std::string& label) override {
    label.clear();
    std::vector<uint8_t> pvd;
    if (ReadLastSessionDescriptor(pvd, 1)) label = IsoVolumeId(pvd);
    return {};
  }

  BurnError TestUnitReady() override {
    if (!m_drive) return NotOpen();
    const burn_disc_status status = burn_disc_get_status(m_drive);
    if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY)
      return BurnError::Make(kBurnNotReady, "No medium in the drive");
    return {};
  }

  BurnError GetBUP(bool& enabled, bool& supported) override {
    supported = enabled = !m_stdio;
    if (!m_drive) return NotOpen();
    enabled = m_underrunProof;
    return {};
  }
  BurnError SetBUP(bool enable) override {
    if (!m_drive) return NotOpen();
    m_underrunProof = enable;
    return {};
  }

  // libburn takes 0 as "maximum", so kMaxSpeed and above become 0. The values as asked are kept,
  // since GetSpeeds works out the current speeds from them.
  BurnError SetSpeeds(uint32_t read, uint32_t write) override {
    if (!m_drive) return NotOpen();
    const int r = read >= kMaxSpeed ? 0 : static_cast<int>(read);
    const int w = write >= kMaxSpeed ? 0 : static_cast<int>(write);
    burn_drive_set_speed(m_drive, r, w);
    m_readSpeed = read;
    m_writeSpeed = write;
    return {};
  }

  BurnError GetSpeeds(DriveSpeeds& speeds) override {
    speeds = {};
    if (!m_drive) return NotOpen();
    speeds.maxWrite = static_cast<uint32_t>(std::max(0, burn_drive_get_write_speed(m_drive)));
    speeds.maxRead = static_cast<uint32_t>(std::max(0, burn_drive_get_read_speed(m_drive)));
    speeds.currentWrite = Nearest(m_writeSpeed, speeds.maxWrite, false);
    speeds.currentRead = Nearest(m_readSpeed, speeds.maxRead, true);
    return {};
  }

  BurnError ReadATIP(std::vector<uint8_t>& atip) override {
    atip.assign(256, 0);
    if (!m_drive) return NotOpen();
    if (burn_disc_read_atip(m_drive) <= 0) return TakeLibburnFailure(kBurnFailed, "The drive has no ATIP");
    return {};
  }

  // The track argument is ignored: the answer describes the next track to be written. Its number
  // is one more than the tracks in the TOC, so a disc with 3 tracks gives 4.
  BurnError GetTrackInformation(int /*track*/, TrackInformation& info) override {
    info = {};
    if (!m_drive) return NotOpen();
    burn_write_opts* opts = burn_write_opts_new(m_drive);
    int lba = 0, nwa = 0;
    if (m_stdio) {
      nwa = static_cast<int>(NextStdioSession());
      info.nwaValid = true;
    } else {
      info.nwaValid = burn_disc_track_lba_nwa(m_drive, opts, 0, &lba, &nwa) > 0;
    }
    const burn_disc_status status = burn_disc_get_status(m_drive);
    info.blank = m_stdio ? StdioBlocks() == 0 : status == BURN_DISC_BLANK;
    info.writable = m_stdio || status == BURN_DISC_BLANK || status == BURN_DISC_APPENDABLE;
    info.freeBlocks = static_cast<int64_t>(burn_disc_available_space(m_drive, opts)) / kDataBlock;
    // Here nwa is the aligned end of the file, so the remaining blocks are counted from where the
    // next session would start.
    if (m_stdio) info.freeBlocks = std::max<int64_t>(0, info.freeBlocks - nwa);
    burn_write_opts_free(opts);
    info.nextWritable = info.nwaValid ? nwa : 0;
    info.trackInfoValue = static_cast<uint32_t>(info.nextWritable);
    std::vector<TocTrack> toc;
    GetTOCInformation(toc);
    info.trackNumber = static_cast<int>(toc.size()) + 1;
    info.sizeBlocks = info.freeBlocks;
    return {};
  }

  BurnError GetDiscInformation(DiscInformation& info) override {
    info = {};
    if (!m_drive) return NotOpen();
    std::vector<TocTrack> toc;
    GetTOCInformation(toc);
    info.sessions = static_cast<int>(toc.size());
    info.appendable = m_stdio || burn_disc_get_status(m_drive) == BURN_DISC_APPENDABLE;
    int start = 0, end = 0;
    if (!m_stdio && burn_drive_get_start_end_lba(m_drive, &start, &end, 0) > 0) info.lastLeadOutStart = end;
    return {};
  }

  // Numbers tracks from 1 across all sessions. For a pseudo-drive, each session found in the file
  // is presented as one data track. A drive without a readable disc structure gives an empty list
  // and no error.
  BurnError GetTOCInformation(std::vector<TocTrack>& tracks) override {
    tracks.clear();
    if (!m_drive) return NotOpen();
    if (m_stdio) {
      for (const StdioSession& s : StdioSessions())
        tracks.push_back(TocTrack{static_cast<int>(tracks.size()) + 1, true, true, s.start, s.end});
      return {};
    }
    burn_disc* disc = burn_drive_get_disc(m_drive);
    if (!disc) return {};
    int sessionCount = 0;
    burn_session** sessions = burn_disc_get_sessions(disc, &sessionCount);
    for (int s = 0; s < sessionCount; ++s) {
      int trackCount = 0;
      burn_track** list = burn_session_get_tracks(sessions[s], &trackCount);
      for (int t = 0; t < trackCount; ++t) {
        burn_toc_entry entry{};
        burn_track_get_entry(list[t], &entry);
        TocTrack track;
        track.number = static_cast<int>(tracks.size()) + 1;
        // Bit 2 of the TOC control field marks a data track; ReadLastSessionDescriptor relies on
        // it to skip audio tracks.
        track.data = (entry.control & 4) != 0;
        // Block addresses and track lengths are valid only when bit 0 of extensions_valid is set.
        // Otherwise the start comes from the minute, second and frame fields (0:02:00 is block 0),
        // and the end equals the start because the length is unknown.
        track.startBlock = entry.extensions_valid & 1 ? entry.start_lba : burn_msf_to_lba(entry.pmin, entry.psec, entry.pframe);
        track.endBlock = track.startBlock + ((entry.extensions_valid & 1) ? entry.track_blocks : 0);
        tracks.push_back(track);
      }
    }
    burn_disc_free(disc);
    return {};
  }

  // Success with found still false means that no primary descriptor was read. Joliet is looked for
  // only after that, and needs both a supplementary descriptor and a positive IsJolietDescriptor
  // check, since type 2 alone does not prove Joliet.
  BurnError GetDiscFileSystem(DiscFileSystem& fs) override {
    fs = {};
    std::vector<uint8_t> descriptor;
    if (!ReadLastSessionDescriptor(descriptor, 1)) return {};
    fs.found = true;
    std::vector<uint8_t> joliet;
    fs.joliet = ReadLastSessionDescriptor(joliet, 2) && IsJolietDescriptor(joliet);
    return {};
  }

  // The caller's buffer must hold count * 2,048 bytes. Reading stops at the first bad block, and
  // blocks before it have already been copied out by then.
  BurnError ReadDataBlocks(int64_t block, int count, uint8_t* out) override {
    std::vector<uint8_t> one;
    for (int i = 0; i < count; ++i) {
      if (!ReadBlock(block + i, one)) return TakeLibburnFailure(kBurnFailed, BurnFormat("Cannot read block %lld", static_cast<long long>(block + i)));
      std::memcpy(out + static_cast<size_t>(i) * kDataBlock, one.data(), kDataBlock);
    }
    return {};
  }

  BurnError SendOPC() override {
    if (!m_drive) return NotOpen();
    m_opc = true;  // libburn calibrates at the start of the write
    return {};
  }

  BurnError Erase(bool fast) override {
    if (!m_drive) return NotOpen();
    if (!burn_disc_erasable(m_drive)) return BurnError::Make(kBurnNotSupported, "The medium cannot be erased");
    burn_disc_erase(m_drive, fast ? 1 : 0);
    return WaitIdle(kBurnFailed, "Erasing failed", 0);
  }

  BurnError Eject() override {
    if (!m_drive) return NotOpen();
    Release(true);
    return {};
  }

  // Does nothing when no track is waiting, so it can follow a session-at-once write without harm.
  BurnError CloseSession() override {
    if (!m_drive) return NotOpen();
    if (m_taoTracks.empty()) return {};
    // libburn writes a track-at-once session in one run: the tracks collected so far go now.
    std::vector<AudioTrackFile> tracks;
    for (const auto& path : m_taoTracks) tracks.push_back({path});
    // Cleared before the write starts, so a failed write does not leave tracks behind that a
    // second CloseSession would burn again.
    m_taoTracks.clear();
    return WriteAudio(tracks, BURN_WRITE_TAO, m_taoTest, m_taoGap, false);
  }

  // May be called from another thread during a write. The flag is set before libburn is told to
  // stop, so WaitIdle finds it once the drive turns idle and reports a cancellation rather than a
  // write failure.
  void Cancel() override {
    m_cancelled = true;
    std::lock_guard<std::mutex> guard(m_driveLock);
    if (m_drive) burn_drive_cancel(m_drive);
  }

  // Checks that the file holds usable CD audio and queues its path; nothing is burned yet. The
  // file must stay in place until CloseSession, which opens it again. The test flag and gap are
  // kept once per session, so the values of the last call apply to all queued tracks.
  BurnError TrackAtOnceFromFile(const std::string& wavePath, bool testWrite, int gapSectors) override {
    if (!m_drive) return NotOpen();
    WaveDataRange range;
    if (BurnError e = LocateCdAudio(wavePath, range); e.Failed()) return e;
    m_taoTracks.push_back(wavePath);
    m_taoTest = testWrite;
    m_taoGap = gapSectors;
    return {};
  }

  // Item 0 is the disc and 1 to 99 are tracks, the range a CD allows. Setting an item again
  // replaces it. The texts stay stored after a write, and are used only by
  // DiscAtOnceRawPWFromFile.
  BurnError SetCDTextItem(int item, const std::string& performer, const std::string& title) override {
    if (item < 0 || item > 99) return BurnError::Make(kBurnFailed, "CD-Text item out of range");
    m_cdText[item] = CdTextItem{performer, title};
    return {};
  }

  BurnError SessionAtOnce(const std::vector<AudioTrackFile>& tracks, bool testWrite) override {
    return WriteAudio(tracks, BURN_WRITE_SAO, testWrite, 0, false);
  }
  BurnError DiscAtOncePQFromFile(const std::vector<AudioTrackFile>& tracks, bool testWrite) override {
    return WriteAudio(tracks, BURN_WRITE_SAO, testWrite, 0, false);
  }
  BurnError DiscAtOnceRawPWFromFile(const std::vector<AudioTrackFile>& tracks, bool testWrite) override {
    return WriteAudio(tracks, BURN_WRITE_SAO, testWrite, 0, true);
  }

  // The source is not freed here; the caller keeps its own reference. The disc, session and track
  // are freed on success and failure alike, which is possible because RunWrite returns only after
  // the drive is idle.
  BurnError WriteDataImage(burn_source* source, int64_t sizeBytes, int64_t startBlock, DataWriteMode mode,
                           bool testWrite, bool keepSessionOpen) override {
    if (!m_drive) return NotOpen();
    if (!source) return BurnError::Make(kBurnBadInput, "No image to write");
    burn_disc* disc = burn_disc_create();
    burn_session* session = burn_session_create();
    burn_disc_add_session(disc, session, BURN_POS_END);
    burn_track* track = burn_track_create();
    burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
    BurnError error;
    if (burn_track_set_source(track, source) != BURN_SOURCE_OK)
      error = TakeLibburnFailure(kBurnBadInput, "The image cannot be read");
    burn_session_add_track(session, track, BURN_POS_END);
    if (!error.Failed()) {
      burn_write_opts* opts = burn_write_opts_new(m_drive);
      const bool tao = mode == DataWriteMode::TrackAtOnce;
      // Each write type needs its matching block type: MODE1 for track-at-once data, SAO for
      // session-at-once.
      burn_write_opts_set_write_type(opts, tao ? BURN_WRITE_TAO : BURN_WRITE_SAO, tao ? BURN_BLOCK_MODE1 : BURN_BLOCK_SAO);
      burn_write_opts_set_multi(opts, keepSessionOpen ? 1 : 0);
      // Overwritable media (and pseudo-drives) take the session's address; CD and DVD-R find it
      // themselves at the next writable block.
      burn_multi_caps* caps = nullptr;
      // The start address is passed only where the medium accepts one. Block 224 becomes byte
      // 458,752; block 0 leaves libburn's default in place.
      if (startBlock > 0 && burn_disc_get_multi_caps(m_drive, BURN_WRITE_NONE, &caps, 0) > 0 && caps && caps->start_adr)
        burn_write_opts_set_start_byte(opts, startBlock * kDataBlock);
      burn_disc_free_multi_caps(&caps);
      error = RunWrite(opts, disc, testWrite, sizeBytes);
      burn_write_opts_free(opts);
    }
    burn_track_free(track);
    burn_session_free(session);
    burn_disc_free(disc);
    return error;
  }

 private:
  struct StdioSession {
    int64_t start, end;
  };

  BurnError NotOpen() const { return BurnError::Make(kBurnNotOpen, "The device object is closed"); }

  // Repeated calls are harmless, so the destructor can follow an Eject. The lock keeps Cancel from
  // using the drive while it is being given back. The drive must be released before its info is
  // freed.
  void Release(bool eject) {
    std::lock_guard<std::mutex> guard(m_driveLock);
    if (!m_drive) return;
    burn_drive_release(m_drive, eject ? 1 : 0);
    FreeInfo(m_info);
    m_info = nullptr;
    m_drive = nullptr;
  }

  // Predicts the speed the drive settles on. Zero or kMaxSpeed gives the maximum; otherwise
  // libburn's best matching descriptor decides. Without a descriptor the request is capped at the
  // maximum: 5,000 with a maximum of 4,234 gives 4,234, and a maximum of 0 counts as unknown and
  // leaves 5,000.
  uint32_t Nearest(uint32_t asked, uint32_t max, bool read) const {
    if (asked == 0 || asked >= kMaxSpeed) return max;
    burn_speed_descriptor* best = nullptr;
    uint32_t value = std::min(asked, max ? max : asked);
    if (burn_drive_get_best_speed(m_drive, static_cast<int>(asked), &best, read ? 1 : 0) > 0 && best)
      value = static_cast<uint32_t>(read ? best->read_speed : best->write_speed);
    return value;
  }

  // A partly filled last block counts as a whole one, so 2,049 bytes give 2 blocks. A file that
  // does not exist yet counts as 0, which makes the pseudo-drive blank.
  int64_t StdioBlocks() const {
    struct stat st {};
    if (::stat(m_stdioPath.c_str(), &st) != 0) return 0;
    return (static_cast<int64_t>(st.st_size) + kDataBlock - 1) / kDataBlock;
  }

  // Sessions of a pseudo-drive's file: each begins with a volume descriptor set whose volume size
  // reaches the session's end; the next session starts at the next aligned block after it.
  std::vector<StdioSession> StdioSessions() const {
    std::vector<StdioSession> sessions;
    const int64_t blocks = StdioBlocks();
    int64_t start = 0;
    // The primary descriptor sits 16 blocks into a session, so at least 17 blocks must remain to
    // read it.
    while (start + 17 <= blocks) {
      std::vector<uint8_t> pvd;
      if (!ReadStdioBlock(start + 16, pvd) || !IsPrimaryDescriptor(pvd)) break;
      const int64_t end = IsoVolumeBlocks(pvd);
      // A descriptor whose end does not lie beyond its start would keep the loop from moving
      // forward, so the walk stops there.
      if (end <= start) break;
      sessions.push_back({start, end});
      // Rounds up to a multiple of 32: a session ending at block 200 is followed by one at 224,
      // whose descriptor is read from block 240.
      start = (end + kStdioSessionAlign - 1) / kStdioSessionAlign * kStdioSessionAlign;
    }
    return sessions;
  }

  // Based on the file size, not on the descriptors. An empty file gives 0, 32 blocks give 32, and
  // 33 give 64.
  int64_t NextStdioSession() const {
    const int64_t blocks = StdioBlocks();
    return (blocks + kStdioSessionAlign - 1) / kStdioSessionAlign * kStdioSessionAlign;
  }

  bool ReadStdioBlock(int64_t block, std::vector<uint8_t>& out) const {
    std::ifstream in(m_stdioPath, std::ios::binary);
    if (!in) return false;
    out.assign(kDataBlock, 0);
    in.seekg(block * kDataBlock);
    in.read(reinterpret_cast<char*>(out.data()), kDataBlock);
    // A short read at the end of the file counts as a failure, so callers never treat zero padding
    // as disc content.
    return in.gcount() == kDataBlock;
  }

  bool ReadBlock(int64_t block, std::vector<uint8_t>& out) const {
    if (m_stdio) return ReadStdioBlock(block, out);
    if (!m_drive) return false;
    out.assign(kDataBlock, 0);
    off_t count = 0;
    // libburn addresses reads in bytes. Flag 2 keeps read errors out of the message queue, which
    // matters because looking for descriptors on a disc without a file system can fail as a matter
    // of course.
    return burn_read_data(m_drive, static_cast<off_t>(block) * kDataBlock, reinterpret_cast<char*>(out.data()),
                          kDataBlock, &count, 2) > 0 &&
           count == kDataBlock;
  }

  // The volume descriptor of `type` (1 primary, 2 supplementary) of the newest session.
  bool ReadLastSessionDescriptor(std::vector<uint8_t>& out, int type) {
    std::vector<TocTrack> toc;
    GetTOCInformation(toc);
    int64_t start = 0;
    for (const TocTrack& t : toc)
      if (t.data) start = t.startBlock;
    // An ISO 9660 descriptor set starts 16 blocks into the session and ends with type 255. The
    // search gives up after 16 blocks, so a session at 224 is searched from 240 to 255. On
    // failure, out may hold some other block, so callers must go by the return value.
    for (int64_t b = start + 16; b < start + 32; ++b) {
      if (!ReadBlock(b, out)) return false;
      if (out[0] == 255) return false;
      if (out[0] == type && std::memcmp(&out[1], "CD001", 5) == 0) return true;
    }
    return false;
  }

  // Blocks until the drive is idle. The exception code also selects the check at the end: only
  // kBurnWriteFailed asks libburn whether the data was written well.
  BurnError WaitIdle(long exception, const std::string& fallback, int64_t totalBytes) {
    burn_progress progress{};
    // The worker thread may still be starting; its progress figures are read only after this phase
    // has passed.
    while (burn_drive_get_status(m_drive, nullptr) == BURN_DRIVE_SPAWNING)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool announced = false;
    int lastTrack = -1;
    int64_t doneBefore = 0, trackSectors = 0;
    for (;;) {
      const burn_drive_status status = burn_drive_get_status(m_drive, &progress);
      if (status == BURN_DRIVE_IDLE) break;
      if (m_progress) {
        if (!announced && status == BURN_DRIVE_WRITING) {
          m_progress(kBurnReasonWriting, 0, 0);
          announced = true;
        }
        // libburn counts sectors within the current track, so finished tracks are added up here.
        // With a first audio track of 1,000 sectors and the second at sector 50, done is 1,050 *
        // 2,352 = 2,469,600 bytes.
        if (progress.track != lastTrack) {
          if (lastTrack >= 0) doneBefore += trackSectors;
          lastTrack = progress.track;
        }
        trackSectors = progress.sectors;
        const int64_t blockBytes = m_blockBytes;
        const int64_t done = (doneBefore + progress.sector) * blockBytes;
        // The total is raised to done when needed, so progress cannot pass 100 percent, even when
        // the caller gave a total of 0.
        m_progress(kBurnReasonProgress, std::max(totalBytes, done), done);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Tested before the write result, because a cancelled write would otherwise be reported as a
    // failed one.
    if (m_cancelled) return BurnError::Make(kBurnCancelled, "The write was cancelled");
    if (exception == kBurnWriteFailed && !burn_drive_wrote_well(m_drive)) return TakeLibburnFailure(exception, fallback);
    if (exception != kBurnWriteFailed) TakeLibburnFailure(kBurnOk, {});
    // The last poll may have come before the final sectors, so a closing report brings the
    // progress to exactly the full size.
    if (m_progress && totalBytes > 0) m_progress(kBurnReasonProgress, totalBytes, totalBytes);
    return {};
  }

  // The shared end of audio and data writes. It returns only when the drive is idle, so callers
  // may free the options and disc right after it.
  BurnError RunWrite(burn_write_opts* opts, burn_disc* disc, bool testWrite, int64_t totalBytes) {
    burn_write_opts_set_simulate(opts, testWrite ? 1 : 0);
    burn_write_opts_set_underrun_proof(opts, m_underrunProof ? 1 : 0);
    burn_write_opts_set_perform_opc(opts, m_opc ? 1 : 0);
    char reasons[BURN_REASONS_LEN] = {0};
    if (burn_precheck_write(opts, disc, reasons, 1) <= 0) {
      // The refusal is described by the precheck's own reasons text; queued messages about it are
      // discarded so that they do not turn up in a later error.
      TakeLibburnFailure(kBurnOk, {});
      return BurnError::Make(kBurnNotSupported, std::string("The drive and medium refuse this write: ") + reasons);
    }
    if (m_progress) m_progress(kBurnReasonCaching, 0, 0);
    // Cleared just before the start, so a cancellation of an earlier write does not mark this one
    // as cancelled.
    m_cancelled = false;
    burn_disc_write(opts, disc);
    return WaitIdle(kBurnWriteFailed, "The write failed", totalBytes);
  }

  // Builds one session from the files and writes it. The first file that cannot be used ends the
  // loop and skips the write, but everything created so far is still freed below.
  BurnError WriteAudio(const std::vector<AudioTrackFile>& files, burn_write_types type, bool testWrite, int gapSectors,
                       bool cdText) {
    if (!m_drive) return NotOpen();
    if (files.empty()) return BurnError::Make(kBurnBadInput, "No tracks to write");
    burn_disc* disc = burn_disc_create();
    burn_session* session = burn_session_create();
    burn_disc_add_session(disc, session, BURN_POS_END);
    std::vector<burn_track*> tracks;
    std::vector<burn_source*> sources;
    BurnError error;
    int64_t total = 0;
    for (size_t i = 0; i < files.size() && !error.Failed(); ++i) {
      WaveDataRange range;
      error = LocateCdAudio(files[i].path, range);
      if (error.Failed()) break;
      const int fd = ::open(files[i].path.c_str(), O_RDONLY | O_CLOEXEC);
      // The source reads from the descriptor's current position, so it must first be moved past
      // the WAVE header to the samples.
      if (fd < 0 || ::lseek(fd, range.offset, SEEK_SET) != range.offset) {
        if (fd >= 0) ::close(fd);
        error = BurnError::Make(kBurnBadInput, "Cannot read " + files[i].path, errno);
        break;
      }
      burn_source* src = burn_fd_source_new(fd, -1, range.bytes);
      burn_track* track = burn_track_create();
      burn_track_define_data(track, 0, 0, 1, BURN_AUDIO);
      if (i > 0 && gapSectors > 0 && type == BURN_WRITE_TAO) burn_track_set_pregap_size(track, gapSectors, 0);
      burn_track_set_source(track, src);
      burn_session_add_track(session, track, BURN_POS_END);
      tracks.push_back(track);
      sources.push_back(src);
      // Tracks are defined with padding, so a last partial sector is written in full and must
      // count in full: 2,353 bytes add 4,704 to the total.
      total += (range.bytes + kAudioBlock - 1) / kAudioBlock * kAudioBlock;
    }
    if (!error.Failed() && cdText) {
      for (const auto& [item, text] : m_cdText) {
        auto set = [](auto setter, auto* owner, int packType, const std::string& value) {
          std::vector<unsigned char> payload(value.begin(), value.end());
          payload.push_back(0);
          setter(owner, 0, packType, nullptr, payload.data(), static_cast<int>(payload.size()), 0);
        };
        // Types 0x80 and 0x81 are the CD-Text title and performer. Texts for tracks beyond the
        // list are skipped: item 5 has no effect on a burn of 4 tracks.
        if (item == 0) {
          set(burn_session_set_cdtext, session, 0x80, text.title);
          set(burn_session_set_cdtext, session, 0x81, text.performer);
        } else if (static_cast<size_t>(item) <= tracks.size()) {
          set(burn_track_set_cdtext, tracks[item - 1], 0x80, text.title);
          set(burn_track_set_cdtext, tracks[item - 1], 0x81, text.performer);
        }
      }
    }
    if (!error.Failed()) {
      burn_write_opts* opts = burn_write_opts_new(m_drive);
      // Audio needs SAO blocks for session-at-once and RAW0 for track-at-once; libburn checks the
      // pairing of write and block type.
      burn_write_opts_set_write_type(opts, type, type == BURN_WRITE_SAO ? BURN_BLOCK_SAO : BURN_BLOCK_RAW0);
      burn_write_opts_set_multi(opts, 0);
      // WaitIdle turns sectors into bytes with this value. It is put back afterwards because data
      // writes and erasing rely on the 2,048-byte default.
      m_blockBytes = kAudioBlock;
      error = RunWrite(opts, disc, testWrite, total);
      m_blockBytes = kDataBlock;
      burn_write_opts_free(opts);
    }
    for (burn_track* t : tracks) burn_track_free(t);
    for (burn_source* s : sources) burn_source_free(s);
    burn_session_free(session);
    burn_disc_free(disc);
    return error;
  }

  burn_drive_info* m_info;
  burn_drive* m_drive;
  std::mutex m_driveLock;  // Cancel from another thread against Release
  std::string m_address;
  BurnProgressFn m_progress;
  bool m_stdio = false;
  std::string m_stdioPath;
  std::atomic<bool> m_cancelled{false};
  // Stored by SetBUP and applied by RunWrite at each write, so a change during a write affects the
  // next one.
  bool m_underrunProof = true;
  bool m_opc = false;
  uint32_t m_readSpeed = kMaxSpeed, m_writeSpeed = kMaxSpeed;
  int64_t m_blockBytes = kDataBlock;
  std::map<int, CdTextItem> m_cdText;
  std::vector<std::string> m_taoTracks;
  bool m_taoTest = false;
  int m_taoGap = 0;
};

}  // namespace

// A failed start is not reported here; FindDevices and Open test for it again and answer with an
// empty list or an error.
LibburnBackend::LibburnBackend() { EnsureLibburn(); }

std::vector<FoundDevice> LibburnBackend::FindDevices() {
  std::vector<FoundDevice> found;
  if (!EnsureLibburn()) return found;
  std::lock_guard<std::mutex> guard(LibburnLock());
  burn_drive_info* infos = nullptr;
  unsigned int count = 0;
  // Cleared before the scan, so after a failed search bus addresses no longer resolve to drives of
  // an older one.
  FoundAddresses().clear();
  if (burn_drive_scan(&infos, &count) <= 0) return found;
  for (unsigned int i = 0; i < count; ++i) {
    char adr[BURN_DRIVE_ADR_LEN] = {0};
    if (burn_drive_get_adr(&infos[i], adr) <= 0) continue;
    FoundDevice device;
    device.address = {0, 0, 0, static_cast<uint8_t>(i), 0};  // target i
    FoundAddresses().push_back(adr);
    device.deviceName = adr;
    found.push_back(device);
  }
  burn_drive_info_free(infos);
  return found;
}

std::unique_ptr<IBurnerDevice> LibburnBackend::Open(const DriveLocator& drive, bool exclusive, BurnProgressFn progress,
                                                    BurnError& error) {
  error = {};
  if (!EnsureLibburn()) {
    error = BurnError::Make(kBurnNoSuchDrive, "libburn cannot start");
    return nullptr;
  }
  std::string address = drive.deviceName;
  // The lock taken in this block is released at its end, since std::mutex is not recursive and is
  // taken again for the grab below.
  if (drive.kind == 1) {
    // Bus addresses are the positions of the last device search.
    std::lock_guard<std::mutex> guard(LibburnLock());
    const size_t index = drive.address[2];
    address = index < FoundAddresses().size() ? FoundAddresses()[index] : std::string();
  }
  if (address.empty()) {
    error = BurnError::Make(kBurnNoSuchDrive, "No device name");
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(LibburnLock());
  // Exclusive is libburn's default grab; the retry after a busy answer opens shared.
  burn_preset_device_open(exclusive ? 1 : 0, 0, 0);
  burn_drive_info* info = nullptr;
  const int ok = burn_drive_scan_and_grab(&info, address.data(), 1);
  // The preset holds for the whole process, so exclusive opening is restored whether or not the
  // grab worked.
  burn_preset_device_open(1, 0, 0);
  if (ok <= 0 || !info) {
    error = TakeLibburnFailure(kBurnNoSuchDrive, "Cannot open drive " + address);
    // A busy drive may show up only in the wording of the message, without EBUSY as its error
    // number, so the text is checked as well.
    if (error.text.find("busy") != std::string::npos) error.exception = kBurnDriveBusy;
    return nullptr;
  }
  TakeLibburnFailure(kBurnOk, {});
  return std::make_unique<LibburnDevice>(info, address, std::move(progress));
}

// Deliberately empty in effect: EnsureLibburn remembers its one start, so after a shutdown here it
// would still report a running library.
void LibburnBackend::DownShut() {}

}  // namespace cd
