/*
 * Burns the tracks of an AUDIOBURNPARAMS block and posts its progress to the owner window. Run
 * copies the parameters, Open gets the drive, and Burn prepares it and hands over to the method of
 * the write mode. The block is shared with other threads, so it is touched only under its lock,
 * and that lock is not held during drive calls. Failures end in EndWithFailure and a success at
 * the end of Burn; both release the device first and then post the single closing message.
 */
#include "cd/CdBurnThread.h"

#include <filesystem>

#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "wave/GlobalHelpers.h"

namespace cd {
namespace {

const char* YesNo(bool v) { return v ? "Yes" : "No"; }

// One object serves one burn. Apart from the reference to the shared block, its members are this
// run's own, so they are read without the lock.
class BurnRun {
 public:
  explicit BurnRun(AUDIOBURNPARAMS& params) : m_p(params) {}

  int Run() {
    // 1: a private copy of what the thread needs.
    {
      std::lock_guard<std::mutex> guard(m_p.lock);
      m_drive = m_p.Drive;
      m_writeMode = m_p.WriteMode;
      m_testWrite = m_p.TestWrite != 0;
      m_writeSpeed = m_p.WriteSpeed;
      m_sendOPC = m_p.SendOPC != 0;
      m_gap = m_p.GapSectors;
      m_tracks = m_p.Tracks;
      m_discPerformer = m_p.DiscPerformer;
      m_discTitle = m_p.DiscTitle;
      m_owner = m_p.Owner;
    }
    // Open has already shown the error and posted the closing message, so only the result is left
    // to return.
    if (!Open()) return 0;
    {
      std::lock_guard<std::mutex> guard(m_p.lock);
      // While the burn runs, code that holds the block can reach the device through this handle;
      // both endings of the burn take it back.
      m_p.Drive.Handle = m_device;
    }
    return Burn();
  }

 private:
  void Status(const std::string& text, platform::WPARAM kind, platform::LPARAM lParam = 0) {
    // Without an owner window the status is dropped and the burn goes on; the message boxes of
    // Report still appear.
    if (!m_owner) return;
    if (kind == kAudioStatusPercent)
      m_owner->Post(kMsgAudioBurnStatus, kind, lParam);
    else
      m_owner->PostWithPayload(kMsgAudioBurnStatus, kind, platform::MakePayload(AudioBurnStatus{text, lParam}));
  }
  void Show(const std::string& text) { Status(text, kAudioStatusText); }
  void Show(unsigned id) { Show(platform::LoadString(id)); }
  void Report(const std::string& text) { platform::AfxMessageBox(text); }
  // Only builds the text. The caller decides what the failure means: a failed ReadATIP is merely
  // shown, while a failed GetBUP ends the burn.
  std::string Failed(const char* call, const BurnError& e) {
    return BurnFormat("%s, exception %ld, status %ld, text '%s'\r\n", call, e.exception, e.status, e.text.c_str());
  }

  // The common end of every failure. It returns 0 so that callers can pass it on as the thread's
  // result.
  int EndWithFailure() {
    {
      std::lock_guard<std::mutex> guard(m_p.lock);
      // m_device still holds the device here, so dropping the block's reference does not destroy
      // it under the lock.
      m_p.Drive.Handle.reset();
    }
    m_device.reset();
    if (m_owner) m_owner->Post(kMsgAudioBurnFinished, 1);
    return 0;
  }
  int Fail(const std::string& text, platform::LPARAM lParam = 0) {
    Status(text, kAudioStatusError, lParam);
    return EndWithFailure();
  }
  int Fail(unsigned id) { return Fail(platform::LoadString(id)); }

  bool Open() {
    // Multiplying before dividing keeps the integer percent: 50 of 200 gives 5000 / 200 = 25,
    // while 50 / 200 would already be 0. The callback uses this object, so the device must not
    // call it after the run has ended.
    auto progress = [this](int reason, int64_t total, int64_t done) {
      // A write whose size is not known yet reports no percent (never a division by zero).
      if (reason == kBurnReasonProgress && total > 0) Status({}, kAudioStatusPercent, static_cast<platform::LPARAM>(done * 100 / total));
    };
    IBurnerBackend& backend = GetBurnerBackend();
    const DriveLocator locator = m_drive.Locator();
    BurnError error;
    // The first attempt asks for exclusive access to the drive.
    std::unique_ptr<IBurnerDevice> device = backend.Open(locator, true, progress, error);
    const char* call = locator.kind == 1 ? "Create() failed" : locator.kind == 2 ? "\r\n\r\nCreateEx() failed" : "CreateExEx() failed";
    // The question appears only for a busy drive with a locator of kind 3. After Yes the drive is
    // opened without exclusive access; any other answer leaves device null and takes the failure
    // path below.
    if (!device && locator.kind == 3 && error.exception == kBurnDriveBusy &&
        platform::MessageBox(platform::LoadString(IDS_BURN_NOT_EXCLUSIVE), "VX CD Burner",
                             platform::MB_YESNO | platform::MB_ICONEXCLAMATION) == platform::IDYES)
      device = backend.Open(locator, false, progress, error);
    if (!device) {
      Report(Failed(call, error));
      // Called for its messages; its result is not needed because Run returns 0 itself.
      Fail(IDS_BURN_CANNOT_CREATE);
      return false;
    }
    m_device = std::shared_ptr<IBurnerDevice>(std::move(device));
    return true;
  }

  // The drive is queried and set up before anything is written. Failures of SetBUP, SendOPC and
  // ReadATIP are only shown and the burn continues; the other steps before the write end it.
  int Burn() {
    BurnError e = m_device->TestUnitReady();
    if (e.Failed()) {
      Report(Failed("TestUnitReady() failed", e));
      // LPARAM 1 asks the window for its "not ready" message.
      return Fail(platform::LoadString(IDS_BURN_NOT_READY), 1);
    }
    Show(IDS_BURN_DRIVE_READY);
    Show("OK!\r\nGetting BUP (Buffer Underrun Protection) support... ");
    bool enabled = false, supported = false;
    if ((e = m_device->GetBUP(enabled, supported)).Failed()) {
      Report(Failed("GetBUP() failed", e));
      return Fail(IDS_BURN_GET_BUP_FAILED);
    }
    Show(IDS_BURN_GET_BUP_OK);
    Show(BurnFormat("OK!\r\nBUP (Buffer Underrun Protection) Enabled: %s, Supported: %s\r\n", YesNo(enabled), YesNo(supported)));
    if (supported) {
      Show(IDS_BURN_ENABLING_BUP);
      Show(m_device->SetBUP(true).Failed() ? IDS_BURN_ENABLE_BUP_ERROR : IDS_BURN_BUP_ENABLED);
    }
    Show(IDS_BURN_SETTING_SPEED);
    // Only the second speed comes from the job; the first stays at kMaxSpeed.
    if ((e = m_device->SetSpeeds(kMaxSpeed, static_cast<uint32_t>(m_writeSpeed))).Failed()) {
      Report(Failed("WARNING! SetSpeeds() failed", e));
      return Fail(IDS_BURN_SPEEDS_ERROR);
    }
    DriveSpeeds speeds;
    if (m_device->GetSpeeds(speeds).Failed()) return Fail(IDS_BURN_SPEEDS_ERROR);
    Show(IDS_BURN_SPEED_SET);
    if (m_drive.DiscType < 4) {
      std::vector<uint8_t> atip;
      if ((e = m_device->ReadATIP(atip)).Failed()) Show(Failed("\r\n\r\nWARNING! ReadATIP() failed", e));
    }
    Show(IDS_BURN_GETTING_TRACK_INFO);
    TrackInformation track;
    if (m_device->GetTrackInformation(255, track).Failed()) return Fail(IDS_BURN_TRACK_INFO_ERROR);
    Show(IDS_BURN_TRACK_INFO_OK);
    Show(BurnFormat("OK!\r\nTrack blank: %s, NWA valid: %s, free LBs %ld, NWA %ld, track number %ld\r\n", YesNo(track.blank),
                    YesNo(track.nwaValid), static_cast<long>(track.freeBlocks), static_cast<long>(track.nextWritable),
                    static_cast<long>(track.trackNumber)));
    Show(IDS_BURN_GETTING_DISC_INFO);
    DiscInformation disc;
    if (m_device->GetDiscInformation(disc).Failed()) return Fail(IDS_BURN_DISC_INFO_ERROR);
    Show(IDS_BURN_DISC_INFO_OK);
    if (m_sendOPC) {
      Show(IDS_BURN_SENDING_OPC);
      Show(m_device->SendOPC().Failed() ? IDS_BURN_OPC_ERROR : IDS_BURN_OPC_SENT);
    }

    // A result of 0 or more means that the mode has failed and already posted the closing message,
    // so it is returned at once; -1 falls through to the common ending. Every mode other than 2
    // and 3 goes to DiscAtOnce.
    switch (m_writeMode) {
      case 2:
        if (int r = TrackAtOnce(); r >= 0) return r;
        break;
      case 3:
        if (int r = SessionAtOnce(); r >= 0) return r;
        break;
      default:
        if (int r = DiscAtOnce(); r >= 0) return r;
        break;
    }
    Show(IDS_BURN_COMPLETED);
    Show(IDS_BURN_EJECT);
    // Needs the device, so it comes before the handle is released. A completed test write ends
    // here too and ejects the disc in the same way.
    m_device->Eject();
    {
      std::lock_guard<std::mutex> guard(m_p.lock);
      m_p.Drive.Handle.reset();
    }
    m_device.reset();
    // The two values run opposite ways: the message carries 0 for success, while the thread's
    // result is 1.
    if (m_owner) m_owner->Post(kMsgAudioBurnFinished, 0);
    return 1;
  }

  std::string Title(const AUDIOCDTRACK& t) const { return GetFileTitlePart(t.path); }

  // -1 when the mode's writing went well, else the thread's result after a failure.
  int TrackAtOnce() {
    for (size_t i = 0; i < m_tracks.size(); ++i) {
      {
        std::lock_guard<std::mutex> guard(m_p.lock);
        // Zero-based, and set before the write so that the block names the track being written.
        m_p.CurrentTrack = static_cast<int32_t>(i);
      }
      // The loaded string serves as the format, so it has to keep a %s for the title.
      Show(BurnFormat(platform::LoadString(IDS_BURN_BURNING_TRACK).c_str(), Title(m_tracks[i]).c_str()));
      const BurnError e = m_device->TrackAtOnceFromFile(m_tracks[i].path, m_testWrite, m_gap);
      if (e.Failed()) return Fail(Failed("\r\n\r\nTrackAtOnceFromFile() failed", e));
      std::lock_guard<std::mutex> guard(m_p.lock);
      // A track counts only once it is completely written: with tracks of 200 and 180 seconds the
      // sum grows by 200 after the first and by 180 after the second.
      m_p.SecondsWritten += m_tracks[i].seconds;
    }
    // A test write leaves no session on the disc to close.
    if (!m_testWrite) {
      Show(IDS_BURN_CLOSING_SESSION);
      if (m_device->CloseSession().Failed()) return Fail(IDS_BURN_ERROR);
    }
    return -1;
  }

  // Keeps the order of m_tracks, which becomes the order on the disc. DiscAtOnce has its own loop
  // because it also sets the CD-Text of each track.
  std::vector<AudioTrackFile> ListFiles() {
    std::vector<AudioTrackFile> files;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
      Show(BurnFormat("\r\nProcessing file <%s>, %d file from %d file(s) total\r\n", Title(m_tracks[i]).c_str(),
                      static_cast<int>(i) + 1, static_cast<int>(m_tracks.size())));
      files.push_back({m_tracks[i].path});
    }
    return files;
  }

  // Posts 0x505 and waits for the window's answer (or a cancel).
  bool Handshake() {
    if (m_owner) m_owner->Post(kMsgReadyToWrite);
    std::unique_lock<std::mutex> guard(m_p.lock);
    // The wait releases the lock, so the window can set its answer. Testing the flags also covers
    // an answer given before the wait began, and wake-ups without a cause.
    m_p.burnEvent.wait(guard, [&] { return m_p.burnEventSet || m_p.cancelled; });
    // A cancel wins even when the window has answered as well.
    return !m_p.cancelled;
  }

  int SessionAtOnce() {
    Show(IDS_BURN_BURNING_DATA);
    const std::vector<AudioTrackFile> files = ListFiles();
    // A cancel during the handshake ends like a failure, with the general error text and a closing
    // message of 1.
    if (!Handshake()) return Fail(IDS_BURN_ERROR);
    const BurnError e = m_device->SessionAtOnce(files, m_testWrite);
    if (e.Failed()) return Fail(Failed("\r\n\r\nSessionAtOnce() failed", e));
    return -1;
  }

  int DiscAtOnce() {
    Show(IDS_BURN_BURNING_DATA);
    std::vector<AudioTrackFile> files;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
      Show(BurnFormat("\r\nProcessing file <%s>, %d file from %d file(s) total\r\n", Title(m_tracks[i]).c_str(),
                      static_cast<int>(i) + 1, static_cast<int>(m_tracks.size())));
      files.push_back({m_tracks[i].path});
      // CD-Text counts tracks from 1, since item 0 belongs to the disc as a whole: the first
      // track, i = 0, is item 1.
      const BurnError e = m_device->SetCDTextItem(static_cast<int>(i) + 1, m_tracks[i].performer, m_tracks[i].title);
      if (e.Failed()) {
        Show(BurnFormat("\r\nSetCDTextItem(%d) failed, exception %d, status %d, text '%s'", static_cast<int>(i),
                        static_cast<int>(e.exception), static_cast<int>(e.status), e.text.c_str()));
        // The text has just been shown as ordinary status, so the run ends directly; Fail would
        // post a second one.
        return EndWithFailure();
      }
    }
    const BurnError e = m_device->SetCDTextItem(0, m_discPerformer, m_discTitle);
    if (e.Failed()) {
      Show(BurnFormat("\r\nSetCDTextItem(0) failed, exception %d, status %d, text '%s'", static_cast<int>(e.exception),
                      static_cast<int>(e.status), e.text.c_str()));
      return EndWithFailure();
    }
    // The CD-Text is complete by now; the write calls below take only the file list and the test
    // flag.
    if (!Handshake()) return Fail(IDS_BURN_ERROR);
    if (m_writeMode == 1) {
      const BurnError w = m_device->DiscAtOnceRawPWFromFile(files, m_testWrite);
      if (w.Failed()) return Fail(Failed("\r\n\r\nDiscAtOnceRawPWFromFile() failed", w));
    } else if (m_device->DiscAtOncePQFromFile(files, m_testWrite).Failed()) {
      return Fail(IDS_BURN_ERROR);
    }
    return -1;
  }

  AUDIOBURNPARAMS& m_p;
  CDDVDINFO m_drive;
  int m_writeMode = 2;
  bool m_testWrite = false;
  int32_t m_writeSpeed = 0;
  bool m_sendOPC = false;
  int32_t m_gap = 0;
  std::vector<AUDIOCDTRACK> m_tracks;
  std::string m_discPerformer, m_discTitle;
  platform::HWND m_owner = nullptr;
  // Set by Open and shared with the block's Drive.Handle; empty again before the closing message
  // is posted.
  std::shared_ptr<IBurnerDevice> m_device;
};

}  // namespace

// Runs the whole burn on the calling thread. The block has to outlive the call, because BurnRun
// keeps a reference to it.
int CdBurnThreadProc(AUDIOBURNPARAMS& params) { return BurnRun(params).Run(); }

}  // namespace cd
