#pragma once
// A burner backend that writes images instead of discs, for tests only (installed through
// SetBurnerBackendForTests). An audio burn becomes "<folder>/<drive>.bin" (raw 2,352-byte CD
// sectors, little-endian samples) and its "<drive>.cue" (gaps as INDEX 00, CD-Text as TITLE and
// PERFORMER lines, which libcdio reads back); a data image becomes "<drive>.iso". Each drive is
// scripted: its disc, modes and speeds, failures per call, busy answers and a slow write.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cd/BurnerBackend.h"

namespace cd {

struct ImageDriveScript {
  std::string deviceName;  // what Open is given ("image0", ...)
  DeviceInformation info{"VEXOR", "IMAGE WRITER", "1.0", 2048 * 1024};
  int discType = 2;  // CD-R
  bool blank = true;
  bool writable = true;
  int64_t capacityBytes = 74LL * 60 * 75 * 2048;  // a 74-minute CD as data blocks
  int64_t usedBytes = 0;
  int64_t lastLeadOutStart = 74LL * 60 * 75;
  std::string volumeLabel;
  MediaFormats formats = DefaultFormats();
  WriteModes modes{true, true, true, true};
  uint32_t maxRead = 7040, maxWrite = 7040;
  // Speeds the drive settles on: a set speed reads back as the largest of these not above it
  // (the smallest when all are above); empty: it reads back as set.
  std::vector<uint32_t> settleSpeeds;
  // Failures: the call's name ("Open", "TestUnitReady", "GetBUP", "SetSpeeds", "GetSpeeds",
  // "ReadATIP", "GetTrackInformation", "GetDiscInformation", "SendOPC", "TrackAtOnceFromFile",
  // "SessionAtOnce", "DiscAtOncePQFromFile", "DiscAtOnceRawPWFromFile", "SetCDTextItem",
  // "CloseSession", "Eject", "WriteDataImage", "SetBUP") and the error it answers with.
  std::map<std::string, BurnError> failures;
  int busyExclusiveOpens = 0;  // exclusive opens answered with 35 (then they succeed)
  bool busyAlways = false;     // shared opens are refused too
  int slowMillisPerSecond = 0;  // a write sleeps this long per second of audio (or 176,400 bytes of data)
  bool bupSupported = true;
  int speedProbeMillis = 0;  // each SetSpeeds takes this long (a slow drive for the scan's Stop)

  static MediaFormats DefaultFormats() {
    MediaFormats f{};
    f[0] = kMediaFormatsSize;
    f[media::kWriteCdR] = 1;
    f[media::kWriteCdRw] = 1;
    return f;
  }
};

class ImageBackend final : public IBurnerBackend {
 public:
  explicit ImageBackend(std::string folder);
  ~ImageBackend() override;

  ImageDriveScript& AddDrive(const std::string& name);
  ImageDriveScript& Drive(const std::string& name);

  std::string BinPath(const std::string& drive) const { return m_folder + "/" + drive + ".bin"; }
  std::string CuePath(const std::string& drive) const { return m_folder + "/" + drive + ".cue"; }
  std::string IsoPath(const std::string& drive) const { return m_folder + "/" + drive + ".iso"; }

  // Every call in order as "<drive>:<call>" or "<drive>:<call>(<arguments>)".
  std::vector<std::string> Calls() const;
  void ClearCalls();
  int Count(const std::string& call) const;  // calls named `call` (any drive)

  std::vector<FoundDevice> FindDevices() override;
  std::unique_ptr<IBurnerDevice> Open(const DriveLocator& drive, bool exclusive, BurnProgressFn progress,
                                      BurnError& error) override;

  // For the devices.
  void Record(const std::string& drive, const std::string& call);
  std::mutex& ScriptLock() { return m_lock; }

 private:
  std::string m_folder;
  mutable std::mutex m_lock;
  std::map<std::string, ImageDriveScript> m_drives;
  std::vector<std::string> m_driveOrder;
  std::vector<std::string> m_calls;
};

// Writes a CUE sheet for one BIN of audio tracks. Times are sector counts (75 per second).
struct CueTrack {
  std::string performer, title;
  int64_t gapStart = -1;  // sector where INDEX 00 starts, -1 for none
  int64_t start = 0;      // sector of INDEX 01
};
std::string MakeAudioCueSheet(const std::string& binName, const std::string& discPerformer,
                              const std::string& discTitle, const std::vector<CueTrack>& tracks);

}  // namespace cd
