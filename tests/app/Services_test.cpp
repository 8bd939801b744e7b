// The shell's services: opening and dropping files by extension, the busy state and status panes,
// command routing, posted messages, the tips file, the Preferences sheet and the undo drop-down.
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <thread>

#include "AppTestSupport.h"
#include "app/ChildFrame.h"
#include "app/OpenRouting.h"
#include "app/Preferences.h"
#include "app/StatusPanes.h"
#include "app/TipDlg.h"
#include "codecs/ConverterInterface.h"
#include "devices/SoundIO.h"
#include "document/CutList.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "platform/Status.h"
#include "support/FakeSoundDevice.h"
#include "resources/ResourceIds.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

// Fake converters: each call is recorded; the result comes from a table by source name.
class FakeConverters {
 public:
  // Replaces the whole global converter table. The entries are positional, so their order must
  // stay mp3, aiff, wma, ogg, flac, aac, acm. The lambdas keep a pointer to this object, so it
  // must outlive every conversion; the destructor empties the table again.
  FakeConverters() {
    auto make = [this](const char* kind) {
      return [this, kind](CWaveBuffer*, const std::string& wave, const std::string& source) {
        calls.push_back(std::string(kind) + " " + fs::path(source).filename().string() + " -> " +
                        fs::path(wave).filename().string());
        // A lookup with find leaves the table unchanged, and a source with no entry converts
        // successfully with 0.
        auto it = results.find(fs::path(source).filename().string());
        int result = it == results.end() ? 0 : it->second;
        // A wave file is written just where the program will go on to open it: on 0 for any kind,
        // and on a positive result for mp3 and aiff. So mp3 with 3 leaves a file of 100 silent
        // samples, while ogg with 3 leaves none.
        if (result == 0 || (result > 0 && (std::string(kind) == "mp3" || std::string(kind) == "aiff"))) {
          vxtest::WriteWav(wave, WavSpec{}, std::vector<int32_t>(100, 0));
        }
        return result;
      };
    };
    Converters() = {make("mp3"), make("aiff"), make("wma"), make("ogg"), make("flac"), make("aac"), make("acm")};
  }
  ~FakeConverters() { Converters() = {}; }
  std::vector<std::string> calls;
  // Keyed by file name with its extension, without the folder and with its case kept, as in
  // "e.FLAC".
  std::map<std::string, int> results;
};

class ServicesTest : public AppTest {
 protected:
  // The content does not matter for compressed names, because the fake converters do not read
  // their source. Under a .wav name the same text serves as a file that is not a wave.
  std::string Touch(const std::string& name) {
    WriteBytes(m_temp / name, "not really compressed audio");
    return (m_temp / name).string();
  }
  std::vector<std::string> OpenTitles() {
    std::vector<std::string> titles;
    for (app::CChildFrame* child : Frame()->Children()) titles.push_back(child->GetActiveDocument()->GetTitle());
    // Sorted so that the expected lists do not depend on the order in which the frame keeps its
    // windows.
    std::sort(titles.begin(), titles.end());
    return titles;
  }
};

TEST_F(ServicesTest, OpenWaveFileConvertsByExtensionAndReportsEachConvertersFailure) {
  FakeConverters fake;
  Start({});
  // The mixed-case names check that the extension is matched without regard to case. The expected
  // return is not uniform: a failed AAC conversion gives -1, the other failures give 1.
  struct Case {
    std::string file;
    int converterResult;
    int expected;
    const char* message;  // start of the box text, or nullptr for none
  } cases[] = {
      {"a.Mp3", 0, 0, nullptr},
      {"b.mp3", -1, 1, "ERROR:  converting the MP3"},
      {"c.mp3", 3, 0, nullptr},  // the MP3 decoder fails only with a negative result
      {"d.ogg", 3, 1, "ERROR: Could not convert Ogg"},
      {"e.FLAC", 1, 1, "ERROR: Could not convert the FLAC"},
      {"f.wma", 5, 1, "ERROR: This WMA file cannot be opened because it is protected"},
      {"g.wma", 2, 1, "ERROR: And error occurred converting the WMA"},
      {"h.m4a", 1, -1, "Error converting AAC file"},
      {"i.AIFF", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    fake.results[c.file] = c.converterResult;
    // The boxes add up over the loop, so each case is measured against the count just before it.
    const size_t before = m_boxes.Count();
    EXPECT_EQ(m_app->OpenWaveFile(Touch(c.file)), c.expected) << c.file;
    // The conversion's "Please Wait" text goes when it ends, whatever its result.
    EXPECT_EQ(Frame()->MessageText(), "Ready") << c.file;
    if (c.message) {
      ASSERT_EQ(m_boxes.Count(), before + 1) << c.file;
      // A search from the end limited to position 0 finds the text just at the start, so this
      // tests for a prefix.
      EXPECT_EQ(m_boxes.LastText().rfind(c.message, 0), 0u) << m_boxes.LastText();
      // A failed conversion leaves nothing under the name it would have used.
      EXPECT_FALSE(fs::exists(m_temp / (fs::path(c.file).stem().string() + ".wav"))) << c.file;
    } else {
      EXPECT_EQ(m_boxes.Count(), before) << c.file << " " << m_boxes.LastText();
    }
  }
  // The file c.wav is present although its converter returned 3, because a positive MP3 result
  // still counts as converted.
  EXPECT_EQ(OpenTitles(), (std::vector<std::string>{"a.wav", "c.wav", "i.wav"}));
  // The path remembered is that of the converted wave, not of the source i.AIFF, and it comes from
  // the last case that opened.
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastPath", ""), (m_temp / "i.wav").string());
}

TEST(OpenDialogFilter, AllAudioFilesComesFirstWithEveryExtensionTheProgramOpens) {
  const std::string filter = app::AllAudioFilesFilter();
  ASSERT_EQ(filter.rfind("All audio files (", 0), 0u) << filter;
  ASSERT_EQ(filter.back(), ')');
  // The prefix is 17 characters long and the closing parenthesis is one more, hence 17 and size
  // minus 18. The added spaces let each pattern match whole: " *.aif " is not found inside "
  // *.aiff ".
  const std::string patterns = " " + filter.substr(17, filter.size() - 18) + " ";
  for (const char* ext : {"wav", "bwf", "mp3", "ogg", "flac", "wma", "m4a", "aac", "aif", "aiff"})
    EXPECT_NE(patterns.find(std::string(" *.") + ext + " "), std::string::npos) << ext << " missing from " << filter;
}

TEST_F(ServicesTest, AConversionNeverOverwritesAWaveFileBesideTheSource) {
  FakeConverters fake;
  Start({});
  const std::string existing = MakeWave("song.wav", 1);
  const std::string before = ReadBytes(existing);
  ASSERT_EQ(m_app->OpenWaveFile(Touch("song.mp3")), 0);
  EXPECT_EQ(ReadBytes(existing), before);
  ASSERT_EQ(fake.calls.size(), 1u);
  // The name song.wav is taken, so the conversion goes to song1.wav, and the window takes that
  // title too.
  EXPECT_EQ(fake.calls[0], "mp3 song.mp3 -> song1.wav");
  EXPECT_EQ(OpenTitles(), std::vector<std::string>{"song1.wav"});
}

TEST_F(ServicesTest, WaveFilesOpenDirectlyOrAfterTheQuestionForACompressedFormat) {
  FakeConverters fake;
  Start({});
  // A path without a dot goes the wave file's way.
  EXPECT_EQ(app::FindOpenRoute((m_temp / "nodot").string(), false), nullptr);
  const std::string plain = MakeWave("plain.wav");
  EXPECT_EQ(m_app->OpenWaveFile(plain), 0);
  // ADPCM (format tag 2): No opens nothing, Yes converts into "<title>_pcm.wav" beside it.
  std::string adpcm = MakeWavBytes(WavSpec{}, std::vector<int32_t>(64, 0));
  // Byte 20 is the low byte of the format tag: 12 bytes of RIFF and WAVE header, then 8 bytes for
  // the id and size of the fmt chunk. The tag is little-endian, so changing this one byte turns
  // PCM, 1, into 2.
  adpcm[20] = 2;
  WriteBytes(m_temp / "adpcm.wav", adpcm);
  // The answers are used up in order: No for the first open, Yes for the second. The count of 2
  // below shows that each open asked once and showed nothing else.
  m_boxes.Answer({platform::IDNO, platform::IDYES});
  EXPECT_EQ(m_app->OpenWaveFile((m_temp / "adpcm.wav").string()), 1);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(m_app->OpenWaveFile((m_temp / "adpcm.wav").string()), 0);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"acm adpcm.wav -> adpcm_pcm.wav"});
  EXPECT_EQ(m_boxes.Count(), 2u);
  EXPECT_EQ(OpenTitles(), (std::vector<std::string>{"adpcm_pcm.wav", "plain.wav"}));
  // Not a wave file at all: refused, nothing opens.
  EXPECT_EQ(m_app->OpenWaveFile(Touch("text.wav")), 1);
  EXPECT_EQ(OpenTitles().size(), 2u);
}

// Sends the events directly, so both are handled before this returns. That is why the mime data
// may live on the stack, and why tests can look at the windows straight after the call.
void Drop(app::CMainFrame* frame, const std::vector<std::string>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
  data.setUrls(urls);
  // The drag enters the frame first, as a desktop's drag does, then drops.
  QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &enter);
  QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &drop);
}

TEST_F(ServicesTest, DroppedWaveAndMixedCaseMp3BothOpen) {
  FakeConverters fake;
  Start({});
  Drop(Frame(), {MakeWave("first.wav"), Touch("second.Mp3")});
  EXPECT_EQ(OpenTitles(), (std::vector<std::string>{"first.wav", "second.wav"}));
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(ServicesTest, AWaveCutShortOpensWithWhatItHoldsAndSaysSoInTheStatusBar) {
  Start({});
  // 0.1 s of 44.1 kHz stereo 16-bit (17640 data bytes) cut to a quarter of its samples.
  const std::string path = MakeWave("cut.wav");
  // The header takes 44 bytes and keeps the old data size. At 176400 bytes a second the 4410 bytes
  // left last 0.025 s, shown as 0.02, against the 0.10 s of the full 17640 bytes.
  fs::resize_file(path, 44 + 4410);
  Drop(Frame(), {path});
  EXPECT_EQ(OpenTitles(), std::vector<std::string>{"cut.wav"});
  EXPECT_EQ(m_boxes.Count(), 0u);
  // The text may arrive after the drop has returned, so the event loop runs until it appears or
  // the wait times out.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Frame()->MessageText().find("shorter") != std::string::npos; }))
      << Frame()->MessageText();
  EXPECT_EQ(Frame()->MessageText(), "cut.wav is shorter than its header says: 0.02 s of 0.10 s are in the file");
  // A whole file says nothing of the kind.
  Drop(Frame(), {MakeWave("whole.wav")});
  // Pending events run first, so that a late message about whole.wav would be seen by the check
  // below.
  QApplication::processEvents();
  EXPECT_EQ(Frame()->MessageText().find("whole.wav is shorter"), std::string::npos);
}

TEST_F(ServicesTest, AnIdleFrameRunsNoTimerAndAKeyBringsTheCommandsUpToDate) {
  Start({});
  Drop(Frame(), {MakeWave("one.wav"), MakeWave("two.wav")});
  // Looks up the timers anew on each call, so one created later is counted as well.
  auto activeTimers = [&] {
    int active = 0;
    for (QTimer* timer : Frame()->findChildren<QTimer*>()) active += timer->isActive() ? 1 : 0;
    return active;
  };
  // Nothing playing and nobody at the keys: every timer of the window stops by itself.
  EXPECT_TRUE(QTest::qWaitFor([&] { return activeTimers() == 0; }, 10000)) << activeTimers() << " timers still run";
  // The user acting brings the commands' states up to date again, for a while.
  QTest::keyClick(Frame(), Qt::Key_Shift);
  // The key press restarts the updates, and the wait below checks that they stop again by
  // themselves.
  EXPECT_GT(activeTimers(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return activeTimers() == 0; }, 10000));
}

TEST_F(ServicesTest, ADropWhoseSecondFileFailsShowsItsMessageAndLeavesTheThird) {
  FakeConverters fake;
  fake.results["two.flac"] = 2;
  Start({});
  Drop(Frame(), {MakeWave("one.wav"), Touch("two.flac"), Touch("three.ogg")});
  EXPECT_EQ(OpenTitles(), std::vector<std::string>{"one.wav"});
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.LastText(), "ERROR: Could not convert the FLAC file to a wave file");
  // The single recorded call shows that the drop ended at the failure: three.ogg was not even
  // handed to its converter. The wave opened before the failure stays open.
  EXPECT_EQ(fake.calls, std::vector<std::string>{"flac two.flac -> two.wav"});
}

TEST_F(ServicesTest, BusyStateShowsThePercentInPaneZeroAndTheTimerEndsItAfterAnAbort) {
  Start({});
  app::CMainFrame* frame = Frame();
  // With start and end equal the span is zero, and working out a percentage must not divide by it.
  frame->BeginBusy(1000, 1000, true);  // an empty range shows 0 %
  EXPECT_EQ(frame->MessageText(), "0%");
  EXPECT_TRUE(frame->ProgressBar()->isVisible());
  EXPECT_TRUE(frame->HasFrameTimer(1218));
  // A second begin without an end in between replaces the range, so the percentages from here on
  // are measured against 0 to 4000.
  frame->BeginBusy(0, 4000, true);
  // The timer handler reads the position from this global: 1000 of 4000 gives 25 %. Calling the
  // handler directly avoids waiting for a real tick.
  g_ProcessPos = 1000;
  frame->OnTimer(1218);
  EXPECT_EQ(frame->MessageText(), "25%");
  EXPECT_EQ(frame->ProgressBar()->value(), 25);
  // This way the position is passed in and shown at once, without a timer tick.
  m_app->UpdateStatusProgress(4000);
  EXPECT_EQ(frame->MessageText(), "100%");
  // Setting the flag changes nothing on screen by itself. The next tick notices it, ends the busy
  // state, hides the bar and removes the timer.
  g_Abort = 1;
  frame->OnTimer(1218);
  EXPECT_FALSE(frame->IsBusy());
  EXPECT_EQ(frame->MessageText(), "Ready");
  EXPECT_FALSE(frame->ProgressBar()->isVisible());
  EXPECT_FALSE(frame->HasFrameTimer(1218));
}

TEST(StatusPanes, EachViewKindShowsItsOwnTexts) {
  using app::IndicatorSource;
  using app::ViewKind;
  // The fields are, in order, the view kind, channels, sample rate, bits text, cursor time and
  // length. The rate 22050 is shown with one decimal, as " 22.1kHz", with a leading space for
  // alignment.
  IndicatorSource mono{ViewKind::Audio, 1, 22050, "8 Bits", "00:00:01.000", "00:00:02.500"};
  IndicatorSource stereo{ViewKind::Audio, 2, 44100, "16 Bits", "0", "1"};
  IndicatorSource library;
  library.kind = ViewKind::Library;
  library.trackFile = "a.mp3";
  library.trackRate = 48000;
  library.trackBits = 24;
  // 3725 s is 1 hour, 2 minutes and 5 seconds, so the length pane reads 01:02:05.
  library.trackSeconds = 3725;
  // A rate without a track file: the rate pane must stay blank, since the file name decides
  // whether there is a track to describe.
  IndicatorSource noTrack;
  noTrack.kind = ViewKind::Library;
  noTrack.trackRate = 48000;
  IndicatorSource video;
  video.kind = ViewKind::Video;
  video.frameSize = "640x480";
  video.frameRate = 29.97;
  video.videoPosition = "00:00:05";
  // Left at its defaults, this is a view of no special kind and gets the dashes. A null source in
  // the table means that there is no view at all.
  IndicatorSource other;
  // A fixed text takes the place of the real free space, so the result does not depend on the
  // machine's disk.
  auto disk = [] { return std::string("  12.50GB"); };
  struct Case {
    const IndicatorSource* source;
    unsigned id;
    bool enabled;
    std::string text;
  } cases[] = {
      {&mono, 59145, true, "Mono"},
      {&stereo, 59145, true, "Stereo"},
      {&mono, 59146, true, " 22.1kHz"},
      {&mono, 59147, true, "8 Bits"},
      {&mono, 59148, true, "00:00:01.000"},
      {&mono, 59149, true, "00:00:02.500"},
      {&library, 59145, true, ""},
      {&library, 59146, true, " 48.0kHz"},
      {&library, 59147, true, "24 Bits"},
      {&library, 59149, true, "01:02:05"},
      {&library, 59148, true, "--:--:--:--"},
      {&noTrack, 59146, true, ""},
      {&video, 59145, true, "Video"},
      {&video, 59146, true, "640x480"},
      {&video, 59147, true, "29.97fps"},
      {&video, 59148, true, "00:00:05"},
      {&other, 59146, true, "----"},
      {&other, 59147, true, "--"},
      {&other, 59149, false, ""},
      {nullptr, 59145, false, ""},
      {nullptr, 59148, true, "--:--:--:--"},
      {nullptr, 59150, true, "  12.50GB"},
  };
  for (const Case& c : cases) {
    // The third argument tells whether a filter runs. The fourth is the play state: 100 lets the
    // free space refresh, while 101 and 104 below keep it as it was.
    app::IndicatorState s = app::UpdateIndicator(c.id, c.source, false, 100, disk);
    EXPECT_FALSE(s.unchanged);
    EXPECT_EQ(s.enabled, c.enabled) << c.id;
    EXPECT_EQ(s.text, c.text) << c.id;
  }
  // While a filter runs only the cursor time moves; while playing the free space stays.
  EXPECT_TRUE(app::UpdateIndicator(59145, &mono, true, 100, disk).unchanged);
  EXPECT_FALSE(app::UpdateIndicator(59148, &mono, true, 100, disk).unchanged);
  EXPECT_TRUE(app::UpdateIndicator(59150, nullptr, false, 101, disk).unchanged);
  EXPECT_TRUE(app::UpdateIndicator(59150, nullptr, false, 104, disk).unchanged);
}

// A target that handles one command and records who took it.
class Recorder : public app::CCmdTarget {
 public:
  // The handlers copy the name and the id but keep the pointer to the log, so the log must live
  // longer than the recorder. The test below therefore declares it first.
  Recorder(std::string name, std::vector<std::string>* log, std::vector<unsigned> ids) {
    for (unsigned id : ids) MapCommand(id, [log, name, id] { log->push_back(name + " " + std::to_string(id)); });
  }
};

TEST(CommandRouting, TheFirstTargetWithAHandlerTakesTheCommandAndUnhandledCommandsAreDisabled) {
  std::vector<std::string> log;
  // The ids overlap on purpose: 1 is handled by view and doc, 2 by doc and frame. The log then
  // shows that the earlier target in the route wins and that the later one is not called as well.
  Recorder view("view", &log, {1}), doc("doc", &log, {1, 2}), child("child", &log, {3}), frame("frame", &log, {2, 4}),
      application("app", &log, {5});
  std::vector<app::CCmdTarget*> route = {&view, &doc, &child, &frame, &application};
  // Id 6 has no handler anywhere, so routing it adds no line to the log.
  for (unsigned id : {1u, 2u, 3u, 4u, 5u, 6u}) app::RouteCommand(route, id);
  EXPECT_EQ(log, (std::vector<std::string>{"view 1", "doc 2", "child 3", "frame 4", "app 5"}));
  // Without an update handler, a command is enabled exactly when some target in the route handles
  // it: 4 is, 6 is not.
  EXPECT_TRUE(app::RouteUpdate(route, 4).m_enabled);
  EXPECT_FALSE(app::RouteUpdate(route, 6).m_enabled);
  // An update handler overrides that default. Command 4 still has its handler in frame, but is now
  // disabled and checked.
  frame.MapUpdate(4, [](app::CCmdUI& ui) {
    ui.Enable(false);
    ui.SetCheck(1);
  });
  app::CCmdUI ui = app::RouteUpdate(route, 4);
  EXPECT_FALSE(ui.m_enabled);
  EXPECT_EQ(ui.m_checked, true);
}

TEST_F(ServicesTest, MenuAndToolbarStatesFollowTheirUpdateHandlers) {
  Start({});
  app::CMainFrame* frame = Frame();
  // The states of the actions are brought up to date here; the checks below read them from the
  // actions.
  frame->UpdateCommandUI();
  // No document: its commands have no handler and are disabled; the frame's and the application's are on.
  EXPECT_FALSE(frame->Action(ID_EDIT_CUT)->isEnabled());
  EXPECT_TRUE(frame->Action(ID_EDIT_PREFERENCES)->isEnabled());
  EXPECT_TRUE(frame->Action(ID_VIEW_APPLOOK_OFF_2007_BLACK)->isChecked());
  EXPECT_FALSE(frame->Action(ID_VIEW_APPLOOK_WIN_2000)->isChecked());
  frame->Action(ID_VIEW_APPLOOK_WIN_2000)->trigger();
  EXPECT_TRUE(frame->Action(ID_VIEW_APPLOOK_WIN_2000)->isChecked());
  // The chosen look is written to the profile by the trigger itself, not when the program ends.
  EXPECT_EQ(platform::GetProfileInt("Workspace", "ApplicationLook", 0), 282);
  // Hiding the history pane clears its check; "Use Tabbed Windows" twice leaves UseTabs as it was.
  EXPECT_TRUE(frame->Action(ID_VIEWHISTCK)->isChecked());
  frame->Action(ID_VIEWHISTCK)->trigger();
  EXPECT_FALSE(frame->Action(ID_VIEWHISTCK)->isChecked());
  const int tabs = GetGlobals().UseTabs;
  frame->Action(ID_USE_TABS)->trigger();
  // The expected mode is derived from the starting value, so the test holds whether tabs are on or
  // off by default: the first trigger must switch to the opposite.
  EXPECT_EQ(frame->MdiArea()->viewMode(), tabs ? QMdiArea::SubWindowView : QMdiArea::TabbedView);
  frame->Action(ID_USE_TABS)->trigger();
  EXPECT_EQ(GetGlobals().UseTabs, tabs);
}

TEST_F(ServicesTest, StartRecordingPostedFromAnotherThreadCarriesItsOwnCopyOfThePath) {
  RecordingStartSpy spy;
  // Set before Start, so that the frame being built there works with the spy.
  m_frameWindows = &spy;
  Start({});
  std::thread poster([frame = Frame()] {
    std::string path = "/recordings/take1.wav";
    frame->PostStartRecording(path);
    path.assign(path.size(), 'x');  // the poster's string changes before the message is handled
    // An empty path is a valid request: it asks for the name from the recording dialog, which the
    // spy records as "<dialog's name>".
    frame->PostStartRecording("");
  });
  // The join makes sure that both messages are queued and the poster's string is already gone.
  // Processing the events then handles them on this thread, in the order posted.
  poster.join();
  QApplication::processEvents();
  EXPECT_EQ(spy.started, (std::vector<std::string>{"/recordings/take1.wav", "<dialog's name>"}));
}

TEST_F(ServicesTest, DocumentWindowsAreFoundByTheirExactCanonicalPath) {
  Start({});
  const std::string wave = MakeWave("Take.wav");
  ASSERT_NE(m_app->OpenDocumentFile(wave), nullptr);
  const std::string dotted = (m_temp / "sub" / ".." / "Take.wav").string();
  // The folder must exist before the lookups, because the ".." in the dotted path is resolved
  // through it on disk.
  fs::create_directory(m_temp / "sub");
  EXPECT_TRUE(Frame()->FindDocumentWindow(dotted, true));
  EXPECT_TRUE(m_app->IsDocumentOpen(dotted));
  // A name that differs just in case is another file, so neither lookup may find the open window.
  EXPECT_FALSE(Frame()->FindDocumentWindow((m_temp / "take.wav").string(), false));
  EXPECT_FALSE(m_app->IsDocumentOpen((m_temp / "take.wav").string()));
  // Opening it again brings the same window to the top instead of a second one.
  EXPECT_NE(m_app->OpenDocumentFile(dotted), nullptr);
  EXPECT_EQ(Frame()->Children().size(), 1u);
  // The library and video templates refuse their files until their subsystems plug in.
  EXPECT_EQ(m_app->OpenDocumentFile(Touch("clip.mp4")), nullptr);
  // The count covers the whole test, so it also shows that the earlier opens and lookups raised no
  // box.
  EXPECT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.LastText().find("cannot be opened yet"), std::string::npos);
}

// A document that fills the undo drop-down with more records than it may show.
class ManyUndoDoc : public app::CDocument {
 public:
  bool OnOpenDocument(const std::string&) override { return true; }
  // Offers 25 records with consecutive command ids and leaves the limit to the frame, which is
  // what the test below checks.
  void FillUndoMenu(ICutListHistorySink& menu) const override {
    for (int i = 0; i < 25; ++i) menu.AppendHistoryItem("Step " + std::to_string(i), static_cast<int>(ID_UNDO_RECORD_FIRST) + i, false);
  }
};

class AudioView : public app::CView {
 public:
  using app::CView::CView;
  app::IndicatorSource GetIndicatorSource() const override {
    app::IndicatorSource s;
    s.kind = app::ViewKind::Audio;
    return s;
  }
};

TEST_F(ServicesTest, TheUndoDropDownListsAtMostNineteenRecordsOfTheActiveDocument) {
  Start({});
  auto doc = std::make_unique<ManyUndoDoc>();
  doc->SetPathName((m_temp / "x.wav").string());
  // The view is built before the document is moved into the frame, because doc is null after the
  // move.
  auto* view = new AudioView(doc.get());
  Frame()->AddChild(std::move(doc), view);
  QMenu* menu = Frame()->DropDownMenu(1951);
  ASSERT_NE(menu, nullptr);
  Frame()->FillUndoMenu(menu);
  // The 20 entries are one fixed command, 32945, followed by 19 records. Counting starts at "Step
  // 0", so the last one shown is "Step 18" and the other six are dropped.
  ASSERT_EQ(menu->actions().size(), 20);
  EXPECT_EQ(menu->actions()[0]->data().toUInt(), 32945u);
  EXPECT_EQ(menu->actions()[19]->text(), "Step 18");
}

TEST(PreferencesSheet, TenPagesInOrderAndPagesNotBuiltStayDisabledTabs) {
  EnsureApp();
  // Histogram is tab 8, the one the sheet is told to open at. Tab 4 has no registered factory
  // here, so it keeps its place in the order but is disabled.
  app::RegisterPreferencePage(resources::kHistogramPage,
                              [](QWidget* parent) { return new app::CPreferencePage(parent); });
  app::CPreferencesSheet sheet(8, nullptr);
  ASSERT_EQ(sheet.Tabs()->count(), 10);
  EXPECT_EQ(sheet.Tabs()->tabText(0), "General");
  EXPECT_EQ(sheet.Tabs()->tabText(8), "Histogram");
  EXPECT_EQ(sheet.Tabs()->tabText(9), "Web Services");
  EXPECT_EQ(sheet.Tabs()->currentIndex(), 8);
  EXPECT_TRUE(sheet.Tabs()->isTabEnabled(8));
  EXPECT_FALSE(sheet.Tabs()->isTabEnabled(4));
  EXPECT_EQ(sheet.windowTitle(), "Preferences");
  // The registration is shared by the process, so it is taken back for the tests that follow.
  app::RegisterPreferencePage(resources::kHistogramPage, nullptr);
}

class TipsTest : public VxTest {
 protected:
  // Writes to the same tips.txt each time, so a second call in a test replaces the earlier tips.
  std::string Write(const std::string& text) {
    WriteBytes(m_temp / "tips.txt", text);
    return (m_temp / "tips.txt").string();
  }
};

TEST_F(TipsTest, SkippedLinesWrapAtTheEndAndTheNextStartUpContinues) {
  // Four kinds of line are not tips here: one starting with a semicolon, an empty one, one
  // starting with a space and one starting with a tab.
  const std::string path = Write("; comment\n\n first blank\nTip one\n\tindented\nTip two\n");
  {
    app::CTipFile tips;
    ASSERT_TRUE(tips.Open(path));
    EXPECT_EQ(tips.ReadNextTip(), "Tip one\n");
    tips.Close();
  }
  app::CTipFile tips;
  // This is a new object, so it can know where the first one stopped just from the profile. It
  // therefore goes on with the second tip.
  ASSERT_TRUE(tips.Open(path));
  EXPECT_EQ(tips.ReadNextTip(), "Tip two\n");
  EXPECT_EQ(tips.ReadNextTip(), "Tip one\n");  // wraps to the first tip
  tips.Close();
}

TEST_F(TipsTest, ANewFileTimeStartsAtTheFirstTipAndAFileWithoutTipsDoesNotLoop) {
  const std::string path = Write("Tip one\nTip two\n");
  platform::WriteProfileString("Tip", "TimeStamp", "Mon Jan  1 00:00:00 1990");
  // "Tip one" and its line end take 8 bytes, so this position points at the second tip. The time
  // stamp above does not match the file, so the position must be ignored and reading starts at the
  // first tip.
  platform::WriteProfileInt("Tip", "FilePos", 8);
  app::CTipFile tips;
  ASSERT_TRUE(tips.Open(path));
  EXPECT_EQ(tips.ReadNextTip(), "Tip one\n");
  tips.Close();
  EXPECT_EQ(platform::GetProfileString("Tip", "TimeStamp", ""), app::CTipFile::TimeStampText(path));

  // Starting from 0 gives the same result whether or not the rewritten file gets a new time stamp.
  platform::WriteProfileInt("Tip", "FilePos", 0);
  app::CTipFile none;
  ASSERT_TRUE(none.Open(Write("; only comments\n\n  and blanks\n")));
  // The search may wrap to the start of the file once. When that pass finds no tip either, it has
  // to give up with no value instead of going round forever.
  EXPECT_EQ(none.ReadNextTip(), std::nullopt);
  none.Close();
}

TEST_F(TipsTest, TheDialogShowsTheMissingFileTextAndItsCheckBoxWritesStartUp) {
  EnsureApp();
  platform::WriteProfileInt("Tip", "StartUp", 1);
  app::CTipDlg dialog((m_temp / "missing.txt").string());
  dialog.Create(nullptr);
  EXPECT_EQ(dialog.GetDlgItemText(1046), "Tips file does not exist in the prescribed directory");
  EXPECT_FALSE(dialog.GetDlgItem(1057)->isEnabled());
  // The box has the opposite sense to the stored value: StartUp 1 shows it unchecked, and checking
  // it and pressing OK stores 0.
  EXPECT_FALSE(dialog.IsDlgButtonChecked(1054));
  dialog.CheckDlgButton(1054, true);
  // The new value is read from the profile after OK, which is the command that has to write it.
  dialog.SendCommand(platform::IDOK);
  EXPECT_EQ(platform::GetProfileInt("Tip", "StartUp", -1), 0);
}

}  // namespace

namespace {

// A device that notes the buffer-done messages the frame hands it.
class NotedDevice : public vxtest::FakeSoundIO {
 public:
  // Neither override calls its base class, so the fake device does nothing with the buffers. The
  // test sees just which message arrived and with which parameters.
  void OnPlayBufferDone(platform::WPARAM w, platform::LPARAM l) override {
    done.push_back("play " + std::to_string(w) + " " + std::to_string(l));
  }
  void OnRecordBufferDone(platform::WPARAM w, platform::LPARAM l) override {
    done.push_back("record " + std::to_string(w) + " " + std::to_string(l));
  }
  std::vector<std::string> done;
};

TEST_F(ServicesTest, DeviceThreadsReachTheCurrentDeviceAndSetFrameTimersThroughTheMainWindow) {
  Start({});
  auto device = std::make_unique<NotedDevice>();
  // Ownership passes to the installed driver on the next line, so this plain pointer is kept for
  // reading the notes. It is not used after ShutDownAudioDriver.
  NotedDevice* noted = device.get();
  InstallSoundDevice(std::move(device));
  platform::HWND main = platform::MainWindow();
  ASSERT_EQ(main, Frame()->GetSafeHwnd());
  std::thread worker([main] {
    main->Post(MM_WOM_DONE, 1, 2);
    main->Post(MM_WIM_DATA, 3, 4);
    // A Qt timer can be started just from the thread it belongs to, so the window has to carry
    // this request over to its own thread. The timer is therefore checked after the events have
    // been processed.
    main->SetTimer(1217, 60);
  });
  worker.join();
  QApplication::processEvents();
  EXPECT_EQ(noted->done, (std::vector<std::string>{"play 1 2", "record 3 4"}));
  EXPECT_TRUE(Frame()->HasFrameTimer(1217));
  ShutDownAudioDriver();
}

}  // namespace

namespace {

TEST_F(ServicesTest, TheCoresStatusReportsReachTheStatusBar) {
  Start({});
  platform::ShowStatusText("Please Wait...");
  EXPECT_EQ(Frame()->MessageText(), "Please Wait...");
  platform::BeginStatusProgress(0, 10);
  // Position 5 in the range 0 to 10 gives 50 %. The call goes through the platform layer, which
  // passes it on to the frame.
  platform::UpdateStatusProgress(5);
  EXPECT_EQ(Frame()->MessageText(), "50%");
  EXPECT_TRUE(Frame()->IsBusy());
  platform::EndBusy();
  EXPECT_FALSE(Frame()->IsBusy());
  EXPECT_EQ(Frame()->MessageText(), "Ready");
  // Once the application is gone the headless recorder takes the reports again.
  m_app.reset();
  // Emptied first, so that the single text event counted below can come just from the report made
  // after the application was destroyed.
  platform::StatusRecorder::Instance().Clear();
  platform::ShowStatusText("after");
  EXPECT_EQ(platform::StatusRecorder::Instance().Events(platform::StatusCall::Text).size(), 1u);
}

}  // namespace
