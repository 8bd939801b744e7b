// The audio burn: the sector and time arithmetic, the burn thread against a scripted image
// backend (status texts, every failure, the busy drive, CD-Text and the write handshake), and the
// whole job end to end: tracks prepared, burned into a BIN/CUE image, read back, temporary files gone.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "BurnTestSupport.h"
#include "cd/AudioBurnJob.h"
#include "cd/CdBurnThread.h"
#include "cd/DriveScanner.h"
#include "cd/ImageBackend.h"
#include "codecs/RegisterCodecs.h"
#include "platform/Globals.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"

namespace {

using namespace cd;
namespace fs = std::filesystem;

// The burner window as the thread sees it: it answers 0x505 at once, as the dialog does.
class BurnerWindow : public platform::MessageQueueWindow {
 public:
  // Where the go-ahead for writing is delivered. RunThread sets params for the bare thread, while
  // AudioBurnJobTest sets job; a null pointer skips that route, so one window serves both kinds of
  // test.
  AudioBurnJob* job = nullptr;
  AUDIOBURNPARAMS* params = nullptr;
  // Atomic because in the job tests the burn posts from its own thread while the test polls this
  // counter to learn that writing has begun.
  std::atomic<int> percents{0};
  // The message is queued before the answer is given, so a test finds it in order with the others.
  // The answer has to come from inside Post: RunThread runs CdBurnThreadProc in the test's own
  // thread, and no message loop is there to reply later.
  bool Post(uint32_t msg, platform::WPARAM w = 0, platform::LPARAM l = 0) override {
    const bool ok = MessageQueueWindow::Post(msg, w, l);
    if (msg == kMsgAudioBurnStatus && w == kAudioStatusPercent) ++percents;
    if (msg == kMsgReadyToWrite) {
      if (job) job->OnReadyToWrite();
      if (params) {
        // Whoever posts the ready message must not hold params->lock at that moment, since
        // std::mutex is not recursive and the same thread would block on itself here.
        std::lock_guard<std::mutex> guard(params->lock);
        params->WriteGo = 1;
        // The poster may not be waiting yet when the answer comes, and a notification without a
        // waiter is lost. The flag, set under the lock, keeps the answer until the wait looks at
        // it.
        params->burnEventSet = true;
        params->burnEvent.notify_all();
      }
    }
    return ok;
  }
};

// Reduces the queue to (kind, text) pairs in posting order. Percent messages are dropped so that
// whole lists can be compared without depending on how often progress is reported. A payload of
// another type, or none, gives an empty text instead of a crash, because dynamic_cast yields null
// for both.
std::vector<std::pair<platform::WPARAM, std::string>> Statuses(const std::deque<platform::MessageQueueWindow::Message>& m) {
  std::vector<std::pair<platform::WPARAM, std::string>> out;
  for (const auto& x : m) {
    if (x.msg != kMsgAudioBurnStatus || x.wParam == kAudioStatusPercent) continue;
    auto* p = dynamic_cast<const platform::OwnedPayload<AudioBurnStatus>*>(x.payload.get());
    out.emplace_back(x.wParam, p ? p->value.text : std::string());
  }
  return out;
}

int Count(const std::deque<platform::MessageQueueWindow::Message>& m, uint32_t msg) {
  return static_cast<int>(std::count_if(m.begin(), m.end(), [&](const auto& x) { return x.msg == msg; }));
}

// Gives each test its own image backend and work folder. The backend, the temp folder string and
// the globals are shared by the whole process, so SetUp saves them and TearDown puts them back; a
// test may therefore change GetGlobals() freely.
class AudioBurnTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    RegisterCodecs();
    m_backend = std::make_shared<ImageBackend>(m_temp.path().string());
    m_previous = SetBurnerBackendForTests(m_backend);
    m_backend->AddDrive("image0");
    // The work folder is kept apart from the test's own wave files and images, which lie directly
    // in m_temp. That way whatever WorkFiles lists was put there through the temp folder setting.
    fs::create_directories(m_temp / "work");
    m_savedTemp = GetTempFolderString();
    SetTempFolderString((m_temp / "work").string());
    m_saved = GetGlobals();
  }
  void TearDown() override {
    GetGlobals() = m_saved;
    SetTempFolderString(m_savedTemp);
    SetBurnerBackendForTests(m_previous);
    VxTest::TearDown();
  }
  // A block of two prepared tracks for the thread alone.
  void FillParams(AUDIOBURNPARAMS& p, int mode, int tracks = 2) {
    // The mode picks the write call, as the failure table further down shows: 0 is
    // DiscAtOncePQFromFile, 1 DiscAtOnceRawPWFromFile, 2 TrackAtOnceFromFile and 3 SessionAtOnce.
    // The block is filled in place because the thread and the window share its lock and event.
    p.Drive.InterfaceKind = 2;
    p.Drive.DeviceName = "image0";
    p.Drive.DiscType = 2;
    p.WriteMode = mode;
    p.WriteSpeed = 2112;
    p.GapSectors = GapSectorsOf(2.0);
    p.SendOPC = 1;
    p.DiscPerformer = "Disc Artist";
    p.DiscTitle = "Disc Album";
    p.Owner = &m_window;
    for (int i = 0; i < tracks; ++i) {
      const auto path = m_temp / ("t" + std::to_string(i) + ".wav");
      // A quarter second is 11025 frames, or 18.75 sectors of 588 frames, so these tracks do not
      // end on a sector boundary. The seed i makes the samples of each track differ.
      vxtest::WriteCdWav(path, vxtest::CdRamp(44100 / 4, i));
      p.Tracks.push_back({path.string(), "Performer " + std::to_string(i), "Title " + std::to_string(i), 0});
    }
  }
  std::deque<platform::MessageQueueWindow::Message> RunThread(AUDIOBURNPARAMS& p) {
    // The window keeps this pointer after the return, so the block must stay alive for as long as
    // anything may still post the ready message. A later run simply replaces it.
    m_window.params = &p;
    CdBurnThreadProc(p);
    // Taking the messages also empties the window, so a test that runs the thread several times
    // counts one finish message per run and not a growing total.
    return m_window.Take();
  }
  std::vector<std::string> WorkFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_temp / "work")) names.push_back(e.path().filename().string());
    return names;
  }

  std::shared_ptr<ImageBackend> m_backend;
  // The backend that was installed before SetUp, handed out by SetBurnerBackendForTests and given
  // back to it in TearDown.
  std::shared_ptr<IBurnerBackend> m_previous;
  BurnerWindow m_window;
  std::string m_savedTemp;
  CVxGlobals m_saved;
};

TEST_F(AudioBurnTest, SectorAndTimeArithmetic) {
  // At 75 sectors a second, 3.5 s is 262.5 sectors, and the half sector takes up a whole one.
  EXPECT_EQ(TrackSectors(3.5), 263);
  // "%02d:%05.3f": five characters for the seconds; 263 whole sectors are 3.5067 s.
  EXPECT_EQ(FormatSectorsTime(263), "00:3.506");
  // 360,900 sectors. Minutes run past 59 without turning into hours, and "12.000" is six
  // characters, so the width of five is a minimum that does not cut the seconds.
  EXPECT_EQ(FormatSectorsTime(75 * 60 * 80 + 75 * 12), "80:12.000");
  EXPECT_EQ(SecondsOfSectors(75 * 60), 60);
  EXPECT_EQ(GapSectorsOf(2.0), 150);
  // A gap is rounded down, unlike the track length above: 0.01 s is 0.75 of a sector and gives no
  // gap at all.
  EXPECT_EQ(GapSectorsOf(0.01), 0);
  // A total of zero must give position 0 and must not be divided by.
  EXPECT_EQ(SpaceBarPosition(10, 0), 0);
  EXPECT_EQ(SpaceBarPosition(250, 1000), 250);
  // CD-Text changes the result for setting 0, which becomes mode 1 with it and mode 0 without. The
  // results here are the values that FillParams takes as its mode.
  EXPECT_EQ(WriteModeOf(0, true), 1);
  EXPECT_EQ(WriteModeOf(0, false), 0);
  EXPECT_EQ(WriteModeOf(1, true), 3);
  EXPECT_EQ(WriteModeOf(2, true), 2);
}

TEST_F(AudioBurnTest, TrackAtOnceShowsEveryStepAndEndsOnce) {
  AUDIOBURNPARAMS p;
  FillParams(p, 2);
  const auto messages = RunThread(p);
  const std::vector<std::pair<platform::WPARAM, std::string>> want = {
      {1, "Disc drive ready, starting burn"},
      {1, "OK!\r\nGetting BUP (Buffer Underrun Protection) support... "},
      {1, "Getting BUP succeeded"},
      {1, "OK!\r\nBUP (Buffer Underrun Protection) Enabled: No, Supported: Yes\r\n"},
      {1, "Enabling BUP (Buffer Underrun Protection)..."},
      {1, "BUP enabled successfully"},
      {1, "Trying to set requested burning speed..."},
      {1, "Speed successfully set"},
      {1, "Getting track information..."},
      {1, "Track information got successfully"},
      {1, "OK!\r\nTrack blank: Yes, NWA valid: Yes, free LBs 333000, NWA 0, track number 1\r\n"},
      {1, "Getting disc information..."},
      {1, "Disc information got successfully"},
      {1, "Sending OPC (Optimum Power Calibration)..."},
      {1, "OPC sent successfully"},
      {1, "Burning 't0'..."},
      {1, "Burning 't1'..."},
      {1, "Closing Session"},
      {1, "Burning Completed"},
      {1, "Eject"},
  };
  // Compares the complete list, so an added, missing or reordered status fails the test, as does a
  // changed line break inside a text.
  EXPECT_EQ(Statuses(messages), want);
  EXPECT_EQ(Count(messages, kMsgAudioBurnFinished), 1);
  EXPECT_EQ(messages.back().msg, kMsgAudioBurnFinished);
  EXPECT_EQ(messages.back().wParam, 0u);
  // Track-at-once writes without asking first; the disc-at-once test below expects exactly one
  // such request.
  EXPECT_EQ(Count(messages, kMsgReadyToWrite), 0);
  // Every track gets the 150-sector gap; the write speed is the chosen one.
  const auto calls = m_backend->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "image0:TrackAtOnceFromFile(t0.wav,0,150)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "image0:SetSpeeds(65535,2112)"), calls.end());
  // CurrentTrack counts from zero, so after two tracks it stands at 1.
  EXPECT_EQ(p.CurrentTrack, 1);
  // The thread has to let go of the drive handle itself before it returns, on success as well as
  // on the failures tested next.
  EXPECT_FALSE(p.Drive.Handle);
}

TEST_F(AudioBurnTest, EveryFailureEndsWithItsStatusTextAndOneFailureMessage) {
  struct Case {
    const char* call;
    // Selects the write path on which the failing call is reached; SessionAtOnce, for example,
    // needs mode 3. Calls made before writing are tested with mode 2.
    int mode;
    std::string text;
    std::string box;  // the message box shown first, "" for none
  } cases[] = {
      {"Open", 2, "Cannot create CD Burner object! Possibly device can be busy.",
       "\r\n\r\nCreateEx() failed, exception 7, status 5, text 'scripted'\r\n"},
      {"TestUnitReady", 2, "The disc drive is not ready!   ", "TestUnitReady() failed, exception 7, status 5, text 'scripted'\r\n"},
      {"GetBUP", 2, "Getting BUP failed!", "GetBUP() failed, exception 7, status 5, text 'scripted'\r\n"},
      {"SetSpeeds", 2, "Setting speeds error!", "WARNING! SetSpeeds() failed, exception 7, status 5, text 'scripted'\r\n"},
      {"GetSpeeds", 2, "Setting speeds error!", ""},
      {"GetTrackInformation", 2, "Getting track information error!", ""},
      {"GetDiscInformation", 2, "Get disc information error!", ""},
      {"TrackAtOnceFromFile", 2, "\r\n\r\nTrackAtOnceFromFile() failed, exception 7, status 5, text 'scripted'\r\n", ""},
      {"CloseSession", 2, "Burning error!", ""},
      {"SessionAtOnce", 3, "\r\n\r\nSessionAtOnce() failed, exception 7, status 5, text 'scripted'\r\n", ""},
      {"DiscAtOnceRawPWFromFile", 1, "\r\n\r\nDiscAtOnceRawPWFromFile() failed, exception 7, status 5, text 'scripted'\r\n", ""},
      {"DiscAtOncePQFromFile", 0, "Burning error!", ""},
  };
  for (const Case& c : cases) {
    // Assigning the list drops the failure of the case before, so exactly one call fails per run.
    // The scripted error supplies the "status 5" and "text 'scripted'" seen in the expected texts.
    m_backend->Drive("image0").failures = {{c.call, BurnError::Make(kBurnWriteFailed, "scripted", 5)}};
    // The box recorder keeps counting through all the cases, so the number shown by one run is the
    // difference from this value.
    const size_t boxes = m_boxes.Count();
    AUDIOBURNPARAMS p;
    FillParams(p, c.mode);
    const auto messages = RunThread(p);
    EXPECT_EQ(Count(messages, kMsgAudioBurnFinished), 1) << c.call;
    // Must stop the test here, because back() on an empty queue is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().msg, kMsgAudioBurnFinished) << c.call;
    EXPECT_EQ(messages.back().wParam, 1u) << c.call;
    const auto statuses = Statuses(messages);
    ASSERT_FALSE(statuses.empty()) << c.call;
    // The error must be the last status, so nothing such as "Burning Completed" or "Eject" may
    // follow it.
    EXPECT_EQ(statuses.back(), std::make_pair(kAudioStatusError, c.text)) << c.call;
    EXPECT_EQ(m_boxes.Count() - boxes, c.box.empty() ? 0u : 1u) << c.call;
    // When no box is expected, LastText would still return the one from an earlier case, so it is
    // compared only if this run showed one.
    if (!c.box.empty()) {
      EXPECT_EQ(m_boxes.LastText(), c.box) << c.call;
    }
    EXPECT_FALSE(p.Drive.Handle) << c.call;
  }
}

TEST_F(AudioBurnTest, BusyDriveOfKindThreeAsksOnceAndNoEndsTheBurn) {
  m_backend->Drive("image0").busyAlways = true;
  AUDIOBURNPARAMS p;
  FillParams(p, 2);
  p.Drive.InterfaceKind = 3;
  // Kind 3 is given its device name through DeviceNameW, which FillParams leaves unset.
  p.Drive.DeviceNameW = "image0";
  m_boxes.Answer({platform::IDNO});
  auto messages = RunThread(p);
  const auto shown = m_boxes.Shown();
  // Two boxes: the question answered with No, then the report of the failed open.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "VX CD Burner");
  EXPECT_EQ(shown[0].flags, platform::MB_YESNO | platform::MB_ICONEXCLAMATION);
  // rfind with position 0 tests for a prefix; the rest of the text is left open.
  EXPECT_EQ(shown[1].text.rfind("CreateExEx() failed, exception 35", 0), 0u);
  EXPECT_EQ(Statuses(messages).back().second, "Cannot create CD Burner object! Possibly device can be busy.");
  EXPECT_EQ(Count(messages, kMsgAudioBurnFinished), 1);

  // Yes opens the drive without exclusive rights and the burn goes on.
  m_backend->Drive("image0").busyAlways = false;
  // Refuses a single exclusive open, so the question appears once more and the attempt after Yes
  // gets through.
  m_backend->Drive("image0").busyExclusiveOpens = 1;
  m_boxes.Answer({platform::IDYES});
  AUDIOBURNPARAMS q;
  FillParams(q, 2);
  q.Drive.InterfaceKind = 3;
  q.Drive.DeviceNameW = "image0";
  messages = RunThread(q);
  EXPECT_EQ(messages.back().wParam, 0u);
  // The calls are not cleared between the runs: one open from the run answered No, then the
  // refused exclusive open and the successful shared one, 1 + 2 = 3.
  EXPECT_EQ(m_backend->Count("Open"), 3);
}

TEST_F(AudioBurnTest, DiscAtOnceSetsTrackTextsThenTheDiscsAndAsksToWriteOnce) {
  AUDIOBURNPARAMS p;
  FillParams(p, 1, 3);
  // Leaves only the calls of this run in the log, so the list of CD-Text items can be compared
  // exactly.
  m_backend->ClearCalls();
  const auto messages = RunThread(p);
  std::vector<std::string> items;
  for (const auto& c : m_backend->Calls())
    if (c.find("SetCDTextItem") != std::string::npos) items.push_back(c);
  // Tracks are numbered from 1 in CD-Text and item 0 stands for the disc, which is set last.
  EXPECT_EQ(items, (std::vector<std::string>{"image0:SetCDTextItem(1)", "image0:SetCDTextItem(2)",
                                             "image0:SetCDTextItem(3)", "image0:SetCDTextItem(0)"}));
  EXPECT_EQ(Count(messages, kMsgReadyToWrite), 1);
  EXPECT_EQ(messages.back().wParam, 0u);
  // Set by BurnerWindow::Post, which shows that the request was really answered.
  EXPECT_EQ(p.WriteGo, 1);
  const auto disc = vxtest::ReadBurnedImage(m_backend->CuePath("image0"));
  ASSERT_EQ(disc.tracks.size(), 3u);
  EXPECT_EQ(disc.title, "Disc Album");
  // The last track is checked because it would expose a shift between item numbers, which start at
  // 1, and the track index, which starts at 0: item 3 must arrive at index 2.
  EXPECT_EQ(disc.tracks[2].title, "Title 2");
  EXPECT_EQ(disc.tracks[2].performer, "Performer 2");
}

TEST_F(AudioBurnTest, TrackListKeepsItsSectorsAndOrder) {
  AudioBurnJob job(&m_window);
  const auto a = m_temp / "a.wav", b = m_temp / "b.wav";
  vxtest::WriteCdWav(a, vxtest::CdRamp(44100 * 7 / 2, 1));  // 3.5 s
  vxtest::WriteCdWav(b, vxtest::CdRamp(44100, 2));
  ASSERT_TRUE(job.AddTrackFile(a.string(), "", "Ann"));
  ASSERT_TRUE(job.AddTrackFile(b.string(), "Second", "Bob"));
  // A file that cannot be read is refused and leaves the list as it was, so the sum below still
  // counts two tracks.
  EXPECT_FALSE(job.AddTrackFile((m_temp / "missing.wav").string(), "", ""));
  // Each track is rounded to whole sectors before adding: 262.5 becomes 263, and one second is 75.
  EXPECT_EQ(job.UsedSectors(), 263 + 75);
  // An empty title is replaced by the file name without its extension.
  EXPECT_EQ(job.Rows()[0].title, "a");
  job.MoveTrack(1, 0);  // the last row dropped on the first
  EXPECT_EQ(job.Rows()[0].title, "Second");
  EXPECT_EQ(job.Rows()[0].performer, "Bob");
  // A row whose file went away is still removed, and its sectors with it.
  fs::remove(b);
  // Row 0 is b.wav after the move. Its 75 sectors must come off the total although the file can no
  // longer be measured, which leaves 338 - 75 = 263.
  job.RemoveTracks({0});
  ASSERT_EQ(job.Rows().size(), 1u);
  EXPECT_EQ(job.UsedSectors(), 263);
  // One row is already there, so the limit is reached before the loop ends and the further calls
  // must add nothing.
  for (int i = 0; i < kMaxAudioTracks + 5; ++i) job.AddTrackFile(a.string(), "", "");
  EXPECT_EQ(job.Rows().size(), static_cast<size_t>(kMaxAudioTracks));
}

TEST_F(AudioBurnTest, PlaylistImportsUseTheProgramsReaders) {
  const auto a = m_temp / "a.wav", b = m_temp / "b.wav";
  vxtest::WriteCdWav(a, vxtest::CdRamp(4410, 1));
  vxtest::WriteCdWav(b, vxtest::CdRamp(4410, 2));

  // A FILE's TITLE stays with that file: b.wav keeps its own name.
  vxtest::WriteBytes(m_temp / "sheet.cue", "PERFORMER \"Band\"\nFILE \"a.wav\" WAVE\nTITLE x\nFILE \"b.wav\" WAVE\n");
  AudioBurnJob cue(&m_window);
  ASSERT_TRUE(cue.ImportPlaylist((m_temp / "sheet.cue").string()));
  ASSERT_EQ(cue.Rows().size(), 2u);
  EXPECT_EQ(cue.Rows()[0].title, "x");
  EXPECT_EQ(cue.Rows()[1].title, "b");
  EXPECT_EQ(cue.Rows()[1].performer, "Band");
  // The sheet has no title of its own for the disc, so the name of the playlist file is used.
  EXPECT_EQ(cue.DiscTitle, "sheet");
  EXPECT_EQ(cue.DiscPerformer, "Band");

  // M3U: comments and blank lines skipped, relative paths from the list's folder, missing files
  // left out, at most 100 rows.
  std::string m3u = "#EXTM3U\n\n  # comment\nmissing.wav\n";
  // Even entries name b.wav, so the first row must be b.wav once missing.wav has been left out.
  // The 150 entries exceed the limit on rows.
  for (int i = 0; i < 150; ++i) m3u += (i % 2 ? "a.wav\n" : "b.wav\n");
  vxtest::WriteBytes(m_temp / "list.m3u", m3u);
  AudioBurnJob list(&m_window);
  ASSERT_TRUE(list.ImportPlaylist((m_temp / "list.m3u").string()));
  EXPECT_EQ(list.Rows().size(), static_cast<size_t>(kMaxAudioTracks));
  EXPECT_EQ(list.Rows()[0].path, b.string());
  EXPECT_EQ(list.DiscPerformer, "list");

  // Wave list: the 192-byte header, then 524-byte records.
  std::string wls(192, '\0');
  // The text is 28 characters long and replaces 28 zero bytes, so the header keeps its 192 bytes.
  wls.replace(0, 28, "Vexor WaveList Ver 1.00 1997");
  for (const auto& p : {a, b}) {
    std::string record(524, '\0');
    // Overwrites as many bytes as the path has, which keeps the record at 524 with zeros after the
    // path. This holds only while the path is shorter than the record.
    record.replace(0, p.string().size(), p.string());
    wls += record;
  }
  vxtest::WriteBytes(m_temp / "old.wls", wls);
  AudioBurnJob waves(&m_window);
  ASSERT_TRUE(waves.ImportPlaylist((m_temp / "old.wls").string()));
  EXPECT_EQ(waves.Rows().size(), 2u);

  AudioBurnJob none(&m_window);
  EXPECT_FALSE(none.ImportPlaylist((m_temp / "gone.m3u").string()));
  EXPECT_EQ(m_boxes.LastText(), "ERROR: Could not read that file. The file may be corrupt or locked by another program");
}

class AudioBurnJobTest : public AudioBurnTest {
 protected:
  void SetUp() override {
    AudioBurnTest::SetUp();
    // params stays null in these tests, so the go-ahead passes through the job's OnReadyToWrite.
    m_window.job = &m_job;
    m_scanner.SetStop(false);
    // The scan fills the list in the background. The tests pass index 0 to StartBurn, so SetUp has
    // to wait until a drive is listed.
    m_scanner.StartDriveScan(2, nullptr, nullptr);
    while (m_scanner.DriveCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Runs the burn to its 0x504 and hands that to the job, as the window would.
  std::deque<platform::MessageQueueWindow::Message> Finish() {
    // The finish message must be the last one in the queue, since its wParam is read from the
    // back: 0 for success, 1 for failure.
    EXPECT_TRUE(vxtest::WaitForMessage(m_window, kMsgAudioBurnFinished, 60));
    auto messages = m_window.Take();
    // The job learns of the end through this call. The tests check that it is idle and that its
    // temporary files are gone only after Finish.
    m_job.OnBurnFinished(messages.back().wParam);
    return messages;
  }
  // Holds the address of m_window, which belongs to the base class and is therefore built earlier
  // and destroyed later than the job.
  AudioBurnJob m_job{&m_window};
  DriveScanner m_scanner;
};

TEST_F(AudioBurnJobTest, MixedTracksArePreparedBurnedAndReadBackWithNoTemporaryFileLeft) {
  const auto mono = m_temp / "mono.wav", stereo = m_temp / "stereo.wav", forMp3 = m_temp / "mp3src.wav";
  vxtest::WriteCdWav(mono, vxtest::CdRamp(22050, 3), 1, 22050);  // one second, mono, 22.05 kHz
  // 44,400 frames are about 75.5 sectors, so the last sector is part silence on the disc and the
  // comparison below needs PadToSector to reach 76.
  const auto stereoSamples = vxtest::CdRamp(44100 + 300, 4);
  vxtest::WriteCdWav(stereo, stereoSamples);
  vxtest::WriteCdWav(forMp3, vxtest::CdRamp(44100, 5));
  const auto mp3 = m_temp / "song.mp3";
  ASSERT_EQ(vxtest::RunTool({"lame", "--quiet", "-b", "128", forMp3.string(), mp3.string()}), 0);

  // What the preparation makes of the mono file, for comparison.
  std::vector<int16_t> monoPrepared;
  {
    // The block ends the probe's life before the work folder is checked, because the prepared
    // files go away with the job that made them. The samples must be copied out before that.
    AudioBurnJob probe(nullptr);
    const std::string path = probe.PrepareTrackFile(mono.string(), 0);
    ASSERT_FALSE(path.empty());
    WaveDataRange range;
    ASSERT_FALSE(LocateCdAudio(path, range).Failed());
    // The range gives the place and length of the audio inside the prepared wave file, so the
    // header does not end up among the samples.
    const std::string bytes = vxtest::ReadBytes(path).substr(static_cast<size_t>(range.offset), static_cast<size_t>(range.bytes));
    monoPrepared.assign(reinterpret_cast<const int16_t*>(bytes.data()),
                        reinterpret_cast<const int16_t*>(bytes.data()) + bytes.size() / 2);
    EXPECT_EQ(probe.TempFiles().size(), 2u);  // stereo, then 44,100 Hz
  }
  EXPECT_TRUE(WorkFiles().empty());

  ASSERT_TRUE(m_job.AddTrackFile(mono.string(), "Mono", "P1"));
  ASSERT_TRUE(m_job.AddTrackFile(mp3.string(), "Encoded", "P2"));
  ASSERT_TRUE(m_job.AddTrackFile(stereo.string(), "Stereo", "P3"));
  // Together with WriteCDText this makes write mode 1, the path that asks the window before it
  // writes.
  GetGlobals().CDBurnMode = 0;  // disc-at-once with CD-Text
  GetGlobals().WriteCDText = 1;
  ASSERT_EQ(m_job.StartBurn(m_scanner, 0), AudioBurnJob::StartResult::Started);
  // Finish has not yet passed the end message to the job, so a second start must be turned away.
  EXPECT_EQ(m_job.StartBurn(m_scanner, 0), AudioBurnJob::StartResult::Burning);
  const auto messages = Finish();
  EXPECT_EQ(messages.back().wParam, 0u);
  EXPECT_FALSE(m_job.IsBurning());

  const auto disc = vxtest::ReadBurnedImage(m_backend->CuePath("image0"));
  ASSERT_EQ(disc.tracks.size(), 3u);
  // The source cannot be compared directly, since making it stereo and resampling it change the
  // samples; the probe's result stands for what should be on the disc.
  EXPECT_EQ(disc.tracks[0].samples, vxtest::PadToSector(monoPrepared));
  EXPECT_EQ(disc.tracks[2].samples, vxtest::PadToSector(stereoSamples));
  // MP3 is lossy and the codec may add some padding, so only the length is checked: samples / 2
  // channels / 44,100, within a tenth of a second.
  EXPECT_NEAR(static_cast<double>(disc.tracks[1].samples.size()) / 2 / 44100, 1.0, 0.1);
  EXPECT_EQ(disc.tracks[1].title, "Encoded");
  EXPECT_EQ(disc.tracks[0].performer, "P1");
  EXPECT_EQ(disc.title, "Album");
  EXPECT_TRUE(WorkFiles().empty());
  EXPECT_TRUE(m_job.TempFiles().empty());
}

TEST_F(AudioBurnJobTest, AFailedConversionStopsBeforeAnyBurn) {
  const auto good = m_temp / "good.wav", broken = m_temp / "broken.mp3";
  vxtest::WriteCdWav(good, vxtest::CdRamp(44100, 1));
  ASSERT_TRUE(m_job.AddTrackFile(good.string(), "", ""));
  ASSERT_TRUE(m_job.AddTrackFile(good.string(), "", ""));
  // The file turns into garbage after it was listed.
  ASSERT_EQ(vxtest::RunTool({"lame", "--quiet", good.string(), broken.string()}), 0);
  // The file must still be valid here, because the list refuses what it cannot read. Damaging it
  // afterwards moves the failure into the preparation.
  ASSERT_TRUE(m_job.AddTrackFile(broken.string(), "", ""));
  vxtest::WriteBytes(broken, std::string(5000, '\x55'));
  m_backend->ClearCalls();
  EXPECT_EQ(m_job.StartBurn(m_scanner, 0), AudioBurnJob::StartResult::PreparationFailed);
  const auto calls = m_backend->Calls();
  // Counts exclusive opens alone, so an open of another kind made by the checks before the burn
  // would not disturb the result.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "image0:Open(exclusive)"), 0);  // the burn never opened the drive
  EXPECT_FALSE(m_job.IsBurning());
  EXPECT_NE(m_boxes.LastText().find("broken.mp3"), std::string::npos);
  EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(AudioBurnJobTest, StartChecksStopWithTheirMessages) {
  AudioBurnJob empty(&m_window);
  EXPECT_EQ(empty.StartBurn(m_scanner, 0), AudioBurnJob::StartResult::NothingToBurn);
  const auto a = m_temp / "a.wav";
  vxtest::WriteCdWav(a, vxtest::CdRamp(44100, 1));
  ASSERT_TRUE(m_job.AddTrackFile(a.string(), "", ""));
  EXPECT_EQ(m_job.StartBurn(m_scanner, -1), AudioBurnJob::StartResult::NoRecorder);
  EXPECT_EQ(m_boxes.LastText(), "No CD recorder is selected. Please select a recorder first, then try again");

  struct Case {
    // Changes one property of a fresh drive script, so each case fails for a single reason and
    // leaves nothing behind for the next.
    std::function<void(ImageDriveScript&)> script;
    AudioBurnJob::StartResult result;
    int mode;
    bool cdText;
    // True where the check puts a question instead of just a message; the answer No must be in
    // place before StartBurn.
    bool asks;
  } cases[] = {
      {[](ImageDriveScript& s) { s.discType = kDiscTypeNone; }, AudioBurnJob::StartResult::NoDisc, 2, false, false},
      {[](ImageDriveScript& s) { s.writable = false; }, AudioBurnJob::StartResult::NotWritable, 2, false, false},
      {[](ImageDriveScript& s) { s.discType = 9; }, AudioBurnJob::StartResult::NotCd, 2, false, false},
      {[](ImageDriveScript& s) { s.modes.daoRawPW = false; }, AudioBurnJob::StartResult::ModeUnsupported, 0, true, false},
      {[](ImageDriveScript& s) { s.capacityBytes = 0; }, AudioBurnJob::StartResult::TooLongDeclined, 2, false, true},
  };
  for (const Case& c : cases) {
    ImageDriveScript fresh;
    fresh.deviceName = "image0";
    c.script(fresh);
    m_backend->Drive("image0") = fresh;
    // The mode matters in the case without raw P-W support: setting 0 with CD-Text needs that
    // mode, so the start is refused.
    GetGlobals().CDBurnMode = c.mode;
    GetGlobals().WriteCDText = c.cdText ? 1 : 0;
    if (c.asks) m_boxes.Answer({platform::IDNO});
    EXPECT_EQ(m_job.StartBurn(m_scanner, 0), c.result);
    EXPECT_FALSE(m_job.IsBurning());
  }
  // The last box is the length question of the final case, so the one before it belongs to the
  // unsupported mode. Its first 41 characters are compared, including the two spaces before
  // "Disc-At".
  EXPECT_EQ(m_boxes.Shown()[m_boxes.Count() - 2].text.substr(0, 41), "ERROR: Cannot burn the disc with  Disc-At");

  // A CD-RW with data: No stops, Yes blanks it before the burn.
  ImageDriveScript rw;
  rw.deviceName = "image0";
  rw.discType = 3;
  rw.blank = false;
  m_backend->Drive("image0") = rw;
  GetGlobals().CDBurnMode = 2;
  m_boxes.Answer({platform::IDNO});
  EXPECT_EQ(m_job.StartBurn(m_scanner, 0), AudioBurnJob::StartResult::EraseDeclined);
  EXPECT_EQ(m_backend->Count("Erase"), 0);
  m_boxes.Answer({platform::IDYES});
  // Stops the test if the burn did not start, as Finish would otherwise wait a full minute for a
  // message that never comes.
  ASSERT_EQ(m_job.StartBurn(m_scanner, 0), AudioBurnJob::StartResult::Started);
  Finish();
  // The count covers both attempts, so the one erase belongs to the start answered with Yes.
  EXPECT_EQ(m_backend->Count("Erase"), 1);
}

TEST_F(AudioBurnJobTest, CancelEndsTheBurnAsAFailureAndCleansUp) {
  const auto mono = m_temp / "mono.wav";
  vxtest::WriteCdWav(mono, vxtest::CdRamp(44100 * 8, 2), 1, 44100);
  ASSERT_TRUE(m_job.AddTrackFile(mono.string(), "", ""));
  m_backend->Drive("image0").slowMillisPerSecond = 2000;  // 16 s unless cancelled
  GetGlobals().CDBurnMode = 2;
  ASSERT_EQ(m_job.StartBurn(m_scanner, 0), AudioBurnJob::StartResult::Started);
  // A mono file has to be converted first, so a temporary file exists during the burn. Without
  // this check the empty folder at the end would prove nothing about the cleanup.
  EXPECT_FALSE(WorkFiles().empty());
  while (m_window.percents == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Comes after the first percent message, so the cancel hits a write in progress and not the
  // steps before it.
  m_job.CancelBurn();
  const auto messages = Finish();
  EXPECT_EQ(Count(messages, kMsgAudioBurnFinished), 1);
  // A cancelled burn carries the same result as a failed one; there is no value of its own for it.
  EXPECT_EQ(messages.back().wParam, 1u);
  // A burn broken off must not leave a CUE sheet that looks like a finished disc.
  EXPECT_FALSE(fs::exists(m_backend->CuePath("image0")));
  EXPECT_TRUE(WorkFiles().empty());
}

}  // namespace
