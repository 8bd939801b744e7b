/*
 * Plays optical drives without hardware: each drive is an ImageDriveScript that says what it
 * reports, when it fails and how slow it is. ImageBackend keeps the scripts and a log of calls,
 * and Open returns an ImageDevice bound to one script by name. Queries are answered from the
 * script, audio writes go to a BIN file with a CUE sheet, and data writes go to an ISO file. A
 * completed write updates the script, so later queries see a used disc. Track-at-once audio needs
 * CloseSession at the end, because that writes the CUE.
 */
#include "cd/ImageBackend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <libburn/libburn.h>

namespace cd {
namespace {

// An audio sector holds 2352 bytes and 75 of them make one second, which gives the 176400 below.
constexpr int64_t kSector = 2352;
constexpr int64_t kBytesPerSecond = 176400;

// Minutes, seconds and frames at 75 frames a second: 10000 sectors are 2 minutes (9000), 13
// seconds (975) and 25 frames, so "02:13:25".
std::string Msf(int64_t sectors) {
  return BurnFormat("%02lld:%02lld:%02lld", static_cast<long long>(sectors / (60 * 75)),
                    static_cast<long long>(sectors / 75 % 60), static_cast<long long>(sectors % 75));
}

// CUE values are quoted; a quote inside a text would end the value early.
std::string Quoted(std::string text) {
  std::replace(text.begin(), text.end(), '"', '\'');
  // A line break would split the CUE line just as a quote would end the value, so it becomes a
  // space.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return "\"" + text + "\"";
}

// One open drive. Chosen speeds, BUP state, the cancel flag and the unfinished audio image belong
// to this object and end with it; the disc's state lives in the backend's script and is seen by
// the next device opened under that name.
class ImageDevice final : public IBurnerDevice {
 public:
  ImageDevice(ImageBackend& backend, std::string name, BurnProgressFn progress)
      : m_backend(backend), m_name(std::move(name)), m_progress(std::move(progress)) {}

  BurnError GetDeviceInformation(DeviceInformation& info) override {
    return Call("GetDeviceInformation", [&](ImageDriveScript& s) { info = s.info; });
  }
  BurnError GetInsertedDiscType(int& type) override {
    return Call("GetInsertedDiscType", [&](ImageDriveScript& s) { type = s.discType; });
  }
  BurnError GetDiscUsedSpace(int64_t& bytes) override {
    return Call("GetDiscUsedSpace", [&](ImageDriveScript& s) { bytes = s.discType == 14 ? 0 : s.usedBytes; });
  }
  BurnError GetDiscFreeSpace(int64_t& bytes) override {
    return Call("GetDiscFreeSpace", [&](ImageDriveScript& s) {
      // No disc (type 14) or a closed one has no free space, and a script with more used than
      // capacity gives 0 instead of a negative number.
      bytes = s.discType == 14 || !s.writable ? 0 : std::max<int64_t>(0, s.capacityBytes - s.usedBytes);
    });
  }
  BurnError IsDiscBlank(bool& blank) override {
    return Call("IsDiscBlank", [&](ImageDriveScript& s) { blank = s.blank; });
  }
  BurnError GetAdvancedSupportedMediaFormats(MediaFormats& formats) override {
    return Call("GetAdvancedSupportedMediaFormats", [&](ImageDriveScript& s) { formats = s.formats; });
  }
  BurnError ProbeSupportedWriteModes(WriteModes& modes) override {
    return Call("ProbeSupportedWriteModes", [&](ImageDriveScript& s) { modes = s.modes; });
  }
  BurnError GetVolumeLabel(std::string& label) override {
    return Call("GetVolumeLabel", [&](ImageDriveScript& s) { label = s.volumeLabel; });
  }
  BurnError TestUnitReady() override {
    // A scripted failure wins over the missing medium. Script runs after Call has returned, since
    // both lock the same non-recursive mutex.
    BurnError e = Call("TestUnitReady", [](ImageDriveScript&) {});
    if (!e.Failed() && Script([](ImageDriveScript& s) { return s.discType == 14; }))
      return BurnError::Make(kBurnNotReady, "No medium in the drive");
    return e;
  }
  BurnError GetBUP(bool& enabled, bool& supported) override {
    return Call("GetBUP", [&](ImageDriveScript& s) {
      supported = s.bupSupported;
      enabled = m_bup;
    });
  }
  BurnError SetBUP(bool enable) override {
    return Call("SetBUP", [&](ImageDriveScript&) { m_bup = enable; });
  }
  BurnError SetSpeeds(uint32_t read, uint32_t write) override {
    int delay = 0;
    {
      // The delay is read under the lock but slept without it, so other threads can reach the
      // scripts meanwhile.
      std::lock_guard<std::mutex> guard(m_backend.ScriptLock());
      delay = m_backend.Drive(m_name).speedProbeMillis;
    }
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return Call(BurnFormat("SetSpeeds(%u,%u)", read, write), [&](ImageDriveScript& s) {
      m_read = Settle(s, read, s.maxRead);
      m_write = Settle(s, write, s.maxWrite);
    });
  }
  BurnError GetSpeeds(DriveSpeeds& speeds) override {
    return Call("GetSpeeds", [&](ImageDriveScript& s) {
      speeds.maxRead = s.maxRead;
      speeds.maxWrite = s.maxWrite;
      // Zero means that no speed was set on this device yet; the drive then runs at its maximum.
      speeds.currentRead = m_read ? m_read : s.maxRead;
      speeds.currentWrite = m_write ? m_write : s.maxWrite;
    });
  }
  BurnError ReadATIP(std::vector<uint8_t>& atip) override {
    return Call("ReadATIP", [&](ImageDriveScript&) { atip.assign(256, 0); });
  }
  BurnError GetTrackInformation(int track, TrackInformation& info) override {
    return Call(BurnFormat("GetTrackInformation(%d)", track), [&](ImageDriveScript& s) {
      info = {};
      info.blank = s.blank;
      info.nwaValid = s.writable;
      // usedBytes counts in blocks of 2048, so 2,048,000 used bytes put the next writable block at
      // 1000. The same answer is given for any track number.
      info.nextWritable = s.usedBytes / 2048;
      info.trackInfoValue = static_cast<uint32_t>(info.nextWritable);
      info.freeBlocks = std::max<int64_t>(0, s.capacityBytes - s.usedBytes) / 2048;
      info.sizeBlocks = info.freeBlocks;
      info.writable = s.writable;
      info.trackNumber = 1;
    });
  }
  BurnError GetDiscInformation(DiscInformation& info) override {
    return Call("GetDiscInformation", [&](ImageDriveScript& s) {
      info = {};
      info.lastLeadOutStart = s.lastLeadOutStart;
      info.appendable = s.writable && !s.blank;
    });
  }
  BurnError GetTOCInformation(std::vector<TocTrack>& tracks) override {
    return Call("GetTOCInformation", [&](ImageDriveScript& s) {
      tracks.clear();
      if (s.usedBytes > 0) tracks.push_back(TocTrack{1, true, true, 0, s.usedBytes / 2048});
    });
  }
  BurnError GetDiscFileSystem(DiscFileSystem& fs) override {
    return Call("GetDiscFileSystem", [&](ImageDriveScript& s) { fs = DiscFileSystem{s.usedBytes > 0, true}; });
  }
  // Reads from the ISO file at 2048 bytes a block, so block 16 starts at byte 32768. A range that
  // runs past the end of the file is an error, not a short result.
  BurnError ReadDataBlocks(int64_t block, int count, uint8_t* out) override {
    std::ifstream in(m_backend.IsoPath(m_name), std::ios::binary);
    in.seekg(block * 2048);
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count) * 2048);
    if (!in || in.gcount() != static_cast<std::streamsize>(count) * 2048)
      return BurnError::Make(kBurnFailed, BurnFormat("Cannot read block %lld", static_cast<long long>(block)));
    return {};
  }
  BurnError SendOPC() override { return Call("SendOPC", [](ImageDriveScript&) {}); }
  // Resets the script's disc state; the image files are not touched.
  BurnError Erase(bool fast) override {
    return Call(fast ? "Erase(fast)" : "Erase(full)", [](ImageDriveScript& s) {
      s.blank = true;
      s.writable = true;
      s.usedBytes = 0;
    });
  }
  BurnError Eject() override { return Call("Eject", [](ImageDriveScript&) {}); }
  void Cancel() override {
    // The write loops poll this flag before each chunk, so another thread may set it. Nothing
    // clears it: a cancelled device refuses later writes too.
    m_cancelled = true;
    m_backend.Record(m_name, "Cancel");
  }

  BurnError CloseSession() override {
    BurnError e = Call("CloseSession", [](ImageDriveScript&) {});
    // With no audio tracks pending, as after a data write, there is nothing to finish. A scripted
    // failure throws away the tracks written so far.
    if (e.Failed() || m_taoTracks.empty()) {
      if (e.Failed()) Discard();
      return e;
    }
    return Finish();
  }

  // Appends one track to the BIN; the image stays incomplete until CloseSession. The gap is
  // skipped before the first track. After a first track of 1000 sectors, a gap of 150 starts at
  // 1000 (INDEX 00) and the track at 1150 (INDEX 01).
  BurnError TrackAtOnceFromFile(const std::string& wavePath, bool testWrite, int gapSectors) override {
    BurnError e = Call(BurnFormat("TrackAtOnceFromFile(%s,%d,%d)", std::filesystem::path(wavePath).filename().c_str(),
                                  testWrite ? 1 : 0, gapSectors),
                       [](ImageDriveScript&) {});
    if (e.Failed()) {
      Discard();
      return e;
    }
    CueTrack track;
    if (!m_taoTracks.empty() && gapSectors > 0) {
      track.gapStart = m_sectors;
      if (BurnError w = WriteSilence(gapSectors); w.Failed()) return w;
    }
    track.start = m_sectors;
    if (BurnError w = AppendTrack(wavePath); w.Failed()) return w;
    m_taoTracks.push_back(track);
    return {};
  }

  BurnError SetCDTextItem(int item, const std::string& performer, const std::string& title) override {
    // Item 0 is the disc and item n is track n. Setting an item again replaces it, and Finish uses
    // the texts for the raw P-W write only.
    return Call(BurnFormat("SetCDTextItem(%d)", item),
                [&](ImageDriveScript&) { m_cdText[item] = CueTrack{performer, title, -1, 0}; });
  }

  BurnError SessionAtOnce(const std::vector<AudioTrackFile>& tracks, bool testWrite) override {
    // The name passed on is both what the log shows and the key under which a scripted failure is
    // found.
    return WriteList("SessionAtOnce", tracks, testWrite, false);
  }
  BurnError DiscAtOncePQFromFile(const std::vector<AudioTrackFile>& tracks, bool testWrite) override {
    return WriteList("DiscAtOncePQFromFile", tracks, testWrite, false);
  }
  BurnError DiscAtOnceRawPWFromFile(const std::vector<AudioTrackFile>& tracks, bool testWrite) override {
    return WriteList("DiscAtOnceRawPWFromFile", tracks, testWrite, true);
  }

  BurnError WriteDataImage(burn::burn_source* source, int64_t sizeBytes, int64_t startBlock, DataWriteMode mode,
                           bool testWrite, bool keepSessionOpen) override {
    BurnError e = Call(BurnFormat("WriteDataImage(%s,%d,%d)", mode == DataWriteMode::TrackAtOnce ? "tao" : "dao",
                                  testWrite ? 1 : 0, keepSessionOpen ? 1 : 0),
                       [](ImageDriveScript&) {});
    if (e.Failed()) return e;
    if (!source) return BurnError::Make(kBurnBadInput, "No image to write");
    const std::string path = m_backend.IsoPath(m_name);
    // Opening for reading and writing keeps the sessions already in the file. That mode does not
    // create a file, so a missing one is made by the second open.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) out.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!out) return BurnError::Make(kBurnWriteFailed, "Cannot create " + path, errno);
    out.seekp(startBlock * 2048);
    std::vector<unsigned char> buffer(64 * 1024);
    int64_t done = 0;
    for (;;) {
      if (m_cancelled) return BurnError::Make(kBurnCancelled, "The write was cancelled");
      // A burn_source may leave read null and supply read_xt instead, so read_xt is tried first.
      const int n = source->read_xt ? source->read_xt(source, buffer.data(), static_cast<int>(buffer.size()))
                                    : source->read(source, buffer.data(), static_cast<int>(buffer.size()));
      if (n < 0) return BurnError::Make(kBurnWriteFailed, "The image source failed");
      if (n == 0) break;
      out.write(reinterpret_cast<const char*>(buffer.data()), n);
      if (!out) return BurnError::Make(kBurnWriteFailed, "Cannot write " + path, errno);
      done += n;
      // The total grows with the bytes written if the source delivers more than announced, so
      // progress does not pass 100 percent.
      Progress(std::max(done, sizeBytes), done);
      Pace(n);
    }
    Script([&](ImageDriveScript& s) {
      // Rounds the end up to whole blocks: from block 1000, 5000 bytes fill 3 blocks, so 1003 *
      // 2048 = 2,054,144 are used. The maximum keeps data that lies beyond a shorter write. Failed
      // and cancelled writes return earlier and leave the script as it was.
      s.usedBytes = std::max(s.usedBytes, (startBlock * 2048 + done + 2047) / 2048 * 2048);
      s.blank = false;
      s.writable = keepSessionOpen;
      return true;
    });
    return {};
  }

 private:
  template <class F>
  BurnError Call(const std::string& call, F&& apply) {
    // Logged before the failure check, so calls that fail are counted too. On a failure apply does
    // not run and the caller's output stays unchanged. As apply runs under ScriptLock, it must not
    // use Call or Script itself.
    m_backend.Record(m_name, call);
    // Failures are keyed by the bare name, so "Erase(fast)" is looked up as "Erase". A call
    // without a bracket is used whole.
    const std::string name = call.substr(0, call.find('('));
    std::lock_guard<std::mutex> guard(m_backend.ScriptLock());
    ImageDriveScript& s = m_backend.Drive(m_name);
    if (auto it = s.failures.find(name); it != s.failures.end()) return it->second;
    apply(s);
    return {};
  }

  template <class F>
  bool Script(F&& read) {
    std::lock_guard<std::mutex> guard(m_backend.ScriptLock());
    return read(m_backend.Drive(m_name));
  }

  uint32_t Settle(const ImageDriveScript& s, uint32_t asked, uint32_t max) const {
    // Zero and kMaxSpeed both ask for the fastest speed.
    if (asked >= kMaxSpeed || asked == 0) return max;
    if (s.settleSpeeds.empty()) return std::min(asked, max);
    // Takes the highest listed speed not above the request, or the lowest one if all are above it.
    // With 1400 and 2800 listed, 2112 settles at 1400, and so does 706. The list may be in any
    // order.
    uint32_t best = *std::min_element(s.settleSpeeds.begin(), s.settleSpeeds.end());
    for (uint32_t v : s.settleSpeeds)
      if (v <= asked && v > best) best = v;
    return best;
  }

  void Progress(int64_t total, int64_t done) {
    if (m_progress) m_progress(kBurnReasonProgress, total, done);
  }

  void Pace(int64_t bytes) {
    int slow = 0;
    {
      std::lock_guard<std::mutex> guard(m_backend.ScriptLock());
      slow = m_backend.Drive(m_name).slowMillisPerSecond;
    }
    // slowMillisPerSecond is the delay for one second of audio: at 100, a chunk of 176400 bytes
    // sleeps 100,000 microseconds. The 64-bit byte count keeps the product from overflowing an
    // int.
    if (slow > 0) std::this_thread::sleep_for(std::chrono::microseconds(bytes * slow * 1000 / kBytesPerSecond));
  }

  BurnError OpenBin() {
    // Later tracks go on in the file that is already open; the first one empties it.
    if (m_bin.is_open()) return {};
    m_bin.open(m_backend.BinPath(m_name), std::ios::binary | std::ios::trunc);
    if (!m_bin) return BurnError::Make(kBurnWriteFailed, "Cannot create " + m_backend.BinPath(m_name), errno);
    // An older CUE would describe the audio just truncated, so it goes before any new track is
    // written.
    std::filesystem::remove(m_backend.CuePath(m_name));
    m_sectors = 0;
    return {};
  }

  BurnError WriteSilence(int64_t sectors) {
    if (BurnError e = OpenBin(); e.Failed()) return e;
    const std::vector<char> zeros(kSector, 0);
    for (int64_t i = 0; i < sectors; ++i) m_bin.write(zeros.data(), kSector);
    m_sectors += sectors;
    // One check after the loop is enough, because a stream that has failed stays failed and
    // ignores further writes.
    return m_bin ? BurnError{} : BurnError::Make(kBurnWriteFailed, "Cannot write the image", errno);
  }

  // Copies the audio bytes of a WAV file to the end of the BIN, one second at a time, checking for
  // cancellation between chunks. A bad input, cancelled copy or write error found here discards
  // the whole image, earlier tracks included.
  BurnError AppendTrack(const std::string& wavePath) {
    WaveDataRange range;
    if (BurnError e = LocateCdAudio(wavePath, range); e.Failed()) {
      Discard();
      return e;
    }
    if (BurnError e = OpenBin(); e.Failed()) return e;
    std::ifstream in(wavePath, std::ios::binary);
    in.seekg(range.offset);
    std::vector<char> buffer(kSector * 75);
    int64_t left = range.bytes, written = 0;
    while (left > 0) {
      if (m_cancelled) {
        Discard();
        return BurnError::Make(kBurnCancelled, "The write was cancelled");
      }
      const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
      in.read(buffer.data(), n);
      // The file ends before the range that LocateCdAudio gave.
      if (in.gcount() != n) {
        Discard();
        return BurnError::Make(kBurnBadInput, "Cannot read " + wavePath);
      }
      m_bin.write(buffer.data(), n);
      left -= n;
      written += n;
      Progress(range.bytes, written);
      Pace(n);
    }
    // The last sector of a track is filled with silence.
    const int64_t pad = (kSector - written % kSector) % kSector;
    // After 5000 bytes, 296 lie in the third sector, so 2056 zeros complete it and the track takes
    // 3 sectors. The outer remainder makes the padding 0, not a whole sector, when the audio ends
    // on a boundary.
    const std::vector<char> zeros(static_cast<size_t>(pad), 0);
    m_bin.write(zeros.data(), pad);
    m_sectors += (written + pad) / kSector;
    if (!m_bin) {
      Discard();
      return BurnError::Make(kBurnWriteFailed, "Cannot write the image", errno);
    }
    return {};
  }

  // Writes a whole list in one go: logs the call, appends the files back to back without gaps, and
  // finishes the image at once, so no CloseSession is needed.
  BurnError WriteList(const std::string& call, const std::vector<AudioTrackFile>& tracks, bool testWrite,
                      bool cdText) {
    BurnError e = Call(BurnFormat("%s(%zu,%d)", call.c_str(), tracks.size(), testWrite ? 1 : 0), [](ImageDriveScript&) {});
    if (e.Failed()) return e;
    if (tracks.empty()) return BurnError::Make(kBurnBadInput, "No tracks to write");
    m_withCdText = cdText;
    for (const AudioTrackFile& t : tracks) {
      CueTrack track;
      track.start = m_sectors;
      if (BurnError w = AppendTrack(t.path); w.Failed()) return w;
      // Recorded after the copy, so the list holds completed tracks only.
      m_taoTracks.push_back(track);
    }
    return Finish();
  }

  // Ends the image: the CUE is written last, so an image without one was never completed.
  BurnError Finish() {
    m_bin.close();
    std::vector<CueTrack> tracks = m_taoTracks;
    std::string discPerformer, discTitle;
    if (m_withCdText) {
      if (auto it = m_cdText.find(0); it != m_cdText.end()) {
        discPerformer = it->second.performer;
        discTitle = it->second.title;
      }
      // Track texts are numbered from 1, so tracks[0] takes item 1.
      for (size_t i = 0; i < tracks.size(); ++i)
        if (auto it = m_cdText.find(static_cast<int>(i) + 1); it != m_cdText.end()) {
          tracks[i].performer = it->second.performer;
          tracks[i].title = it->second.title;
        }
    }
    // The sheet names the BIN without its folder, so the two files can be moved together.
    const std::string bin = std::filesystem::path(m_backend.BinPath(m_name)).filename().string();
    std::ofstream cue(m_backend.CuePath(m_name), std::ios::trunc);
    cue << MakeAudioCueSheet(bin, discPerformer, discTitle, tracks);
    // Emptied so that a later CloseSession does not finish the same image again.
    m_taoTracks.clear();
    if (!cue) return BurnError::Make(kBurnWriteFailed, "Cannot write the CUE sheet", errno);
    Script([&](ImageDriveScript& s) {
      s.blank = false;
      s.writable = false;
      // Counts an audio sector as a 2048-byte block, so 1000 sectors put the next writable block
      // of GetTrackInformation at 1000.
      s.usedBytes = m_sectors * 2048;
      return true;
    });
    return {};
  }

  // A failed or cancelled write leaves no image that looks complete.
  void Discard() {
    if (m_bin.is_open()) m_bin.close();
    std::error_code ec;
    // The error_code overloads keep a missing or locked file from throwing in the middle of error
    // handling.
    std::filesystem::remove(m_backend.CuePath(m_name), ec);
    std::filesystem::remove(m_backend.BinPath(m_name), ec);
    m_taoTracks.clear();
    m_sectors = 0;
  }

  // A reference, so the backend must outlive the devices it opens.
  ImageBackend& m_backend;
  std::string m_name;
  BurnProgressFn m_progress;
  std::atomic<bool> m_cancelled{false};
  bool m_bup = false;
  uint32_t m_read = 0, m_write = 0;
  std::ofstream m_bin;
  // Sectors in the BIN so far, which is also where the next track or gap starts.
  int64_t m_sectors = 0;
  // Tracks in the BIN that await their CUE, from list writes as well as track-at-once.
  std::vector<CueTrack> m_taoTracks;
  std::map<int, CueTrack> m_cdText;
  bool m_withCdText = false;
};

}  // namespace

// Builds the sheet text without touching files. Disc texts must come before the first TRACK, since
// a TITLE or PERFORMER after it belongs to that track. Empty texts are left out, and a negative
// gapStart means no INDEX 00.
std::string MakeAudioCueSheet(const std::string& binName, const std::string& discPerformer,
                              const std::string& discTitle, const std::vector<CueTrack>& tracks) {
  std::string cue;
  if (!discPerformer.empty()) cue += "PERFORMER " + Quoted(discPerformer) + "\n";
  if (!discTitle.empty()) cue += "TITLE " + Quoted(discTitle) + "\n";
  cue += "FILE " + Quoted(binName) + " BINARY\n";
  for (size_t i = 0; i < tracks.size(); ++i) {
    const CueTrack& t = tracks[i];
    cue += BurnFormat("  TRACK %02zu AUDIO\n", i + 1);
    if (!t.title.empty()) cue += "    TITLE " + Quoted(t.title) + "\n";
    if (!t.performer.empty()) cue += "    PERFORMER " + Quoted(t.performer) + "\n";
    if (t.gapStart >= 0) cue += "    INDEX 00 " + Msf(t.gapStart) + "\n";
    cue += "    INDEX 01 " + Msf(t.start) + "\n";
  }
  return cue;
}

ImageBackend::ImageBackend(std::string folder) : m_folder(std::move(folder)) {}
ImageBackend::~ImageBackend() = default;

ImageDriveScript& ImageBackend::AddDrive(const std::string& name) {
  std::lock_guard<std::mutex> guard(m_lock);
  ImageDriveScript& s = m_drives[name];
  s.deviceName = name;
  // Adding a name again returns the same script and keeps its place, because the position in this
  // list serves as the bus address.
  if (std::find(m_driveOrder.begin(), m_driveOrder.end(), name) == m_driveOrder.end()) m_driveOrder.push_back(name);
  return s;
}

// Takes no lock itself; the device methods hold ScriptLock around it. An unknown name gets a new
// script that FindDevices does not list.
ImageDriveScript& ImageBackend::Drive(const std::string& name) { return m_drives[name]; }

std::vector<std::string> ImageBackend::Calls() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_calls;
}

void ImageBackend::ClearCalls() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_calls.clear();
}

int ImageBackend::Count(const std::string& call) const {
  std::lock_guard<std::mutex> guard(m_lock);
  int n = 0;
  for (const auto& c : m_calls) {
    const auto colon = c.find(':');
    // Cuts the name out from between the colon and the bracket: in "sr0:Erase(fast)" these are at
    // 3 and 9, which leaves the 5 letters of "Erase".
    const std::string name = c.substr(colon + 1, c.find('(') == std::string::npos ? std::string::npos : c.find('(') - colon - 1);
    if (name == call) ++n;
  }
  return n;
}

void ImageBackend::Record(const std::string& drive, const std::string& call) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_calls.push_back(drive + ":" + call);
}

std::vector<FoundDevice> ImageBackend::FindDevices() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<FoundDevice> found;
  for (size_t i = 0; i < m_driveOrder.size(); ++i) {
    FoundDevice d;
    // The list position goes into byte 3. DriveScanner drops byte 0 when it copies the address, so
    // Open finds the position at index 2.
    d.address = {static_cast<uint8_t>(i), 0, 0, static_cast<uint8_t>(i), 0};
    d.deviceName = m_driveOrder[i];
    found.push_back(d);
  }
  return found;
}

std::unique_ptr<IBurnerDevice> ImageBackend::Open(const DriveLocator& drive, bool exclusive, BurnProgressFn progress,
                                                  BurnError& error) {
  error = {};
  std::string name = drive.deviceName;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (drive.kind == 1) {
      const size_t index = drive.address[2];
      name = index < m_driveOrder.size() ? m_driveOrder[index] : std::string();
    }
    // Logged before the checks below, so refused opens appear as well.
    m_calls.push_back(name + ":" + (exclusive ? "Open(exclusive)" : "Open(shared)"));
    auto it = m_drives.find(name);
    if (it == m_drives.end()) {
      error = BurnError::Make(kBurnNoSuchDrive, "No drive " + name);
      return nullptr;
    }
    ImageDriveScript& s = it->second;
    if (auto f = s.failures.find("Open"); f != s.failures.end()) {
      error = f->second;
      return nullptr;
    }
    // busyExclusiveOpens counts down: at 2, two exclusive opens are refused and the third
    // succeeds, which lets a caller's retries be tried out. Shared opens do not use it up.
    if (s.busyAlways || (exclusive && s.busyExclusiveOpens > 0)) {
      if (exclusive && s.busyExclusiveOpens > 0) --s.busyExclusiveOpens;
      error = BurnError::Make(kBurnDriveBusy, "Device or resource busy", EBUSY);
      return nullptr;
    }
  }
  return std::make_unique<ImageDevice>(*this, name, std::move(progress));
}

}  // namespace cd
