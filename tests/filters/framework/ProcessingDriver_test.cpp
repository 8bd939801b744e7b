// The processing driver with fake hosts: classic runs, previews, chains, the refusals and edge
// cases of a run, and failed or cancelled runs that must leave valid files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "filters/framework/DriverFakes.h"
#include "filters/framework/FilterChain.h"
#include "filters/framework/HeadlessRun.h"
#include "filters/framework/ProcessingDriver.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "platform/DebugOutput.h"
#include "platform/Pump.h"
#include "FrameworkTestUtil.h"
#include "platform/Globals.h"
#include "settings/VxGlobals.h"
#include "support/Signals.h"
#include "TestFilters.h"
#include "support/TestWav.h"

using namespace vxtest;

namespace {

constexpr int kRate = 8000;
// A sample as a 16-bit file holds it.
int32_t Q(int32_t s) { return (s >> 8) * 256; }

class DriverTest : public VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    SetTempFolderString(m_temp.path().string());
    GetGlobals().LoopPreview = 0;
    GetGlobals().UseStatusProgress = 0;
    view.document = &document;
    document.view = &view;
    shell.view = &view;
    previousShell = SetDriverShell(&shell);
    previousEngine = SetEditEngine(&engine);
    previousTransport = TransportInstance();
    TransportInstance() = &transport;
  }
  void TearDown() override {
    SetDriverShell(previousShell);
    SetEditEngine(previousEngine);
    TransportInstance() = previousTransport;
    VxTest::TearDown();
  }
  // A source WAV of `frames` frames, opened as the document's source, selected whole.
  std::filesystem::path MakeSource(int frames, int channels = 1, const std::string& name = "source.wav") {
    samples = Tone(440.0, 0.25, kRate, frames, channels);
    std::filesystem::path path = m_temp / name;
    WavSpec spec;
    spec.channels = channels;
    spec.sampleRate = kRate;
    WriteWav(path, spec, samples);
    EXPECT_EQ(document.Open(path.string()), 0);
    view.selectionStart = 0;
    view.selectionEnd = static_cast<uint32_t>(frames * channels * 2);
    return path;
  }

  FakeDriverDocument document;
  FakeDriverView view;
  FakeDriverShell shell;
  FakeDriverTransport transport;
  FakeEditEngine engine;
  FakeDialog dialog;
  std::vector<int32_t> samples;
  IDriverShell* previousShell = nullptr;
  IEditEngine* previousEngine = nullptr;
  ITransport* previousTransport = nullptr;
};

TEST_F(DriverTest, ClassicRunWritesWhatTheHarnessWritesAndShowsIt) {
  auto source = MakeSource(20000);
  CGainFilter filter(1, 2);
  dialog.filter = &filter;
  ASSERT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 1);

  const std::string dest = document.GetDestPath();
  ASSERT_FALSE(dest.empty());
  EXPECT_TRUE(document.destMadeByRun);
  EXPECT_TRUE(document.modified);
  EXPECT_EQ(view.destinationPath, dest);
  EXPECT_EQ(view.attached, std::vector<DriverPane>{DriverPane::Destination});
  EXPECT_EQ(view.attachedPaths, std::vector<std::string>{dest});
  EXPECT_TRUE(document.destination.IsOpen());
  ASSERT_EQ(view.peakBuilds.size(), 1u);
  EXPECT_EQ(view.peakBuilds[0].second, 40000u);
  EXPECT_EQ(shell.progressOpened, std::vector<int64_t>{40000});
  EXPECT_EQ(shell.progressClosed, 1);
  EXPECT_EQ(g_Busy.load(), 0);
  EXPECT_EQ(filter.starts, 1);
  EXPECT_EQ(filter.finishes, 1);

  CGainFilter reference(1, 2);
  ASSERT_EQ(RunFiltersOverWav({&reference}, source, m_temp / "harness.wav"), kRunDone);
  EXPECT_EQ(ReadWavSamples(dest), ReadWavSamples(m_temp / "harness.wav"));
  EXPECT_EQ(ReadWavSamples(dest).size(), 20000u);
}

TEST_F(DriverTest, RangeIsTheSelectionInWholeFramesAndPreviewFromRunsToTheEnd) {
  MakeSource(10000, 2);
  CGainFilter filter;
  dialog.filter = &filter;
  view.selectionStart = 4003;  // not a whole frame (4 bytes)
  view.selectionEnd = 8001;
  ASSERT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 1);
  EXPECT_EQ(g_ProcessStart, 4000);
  EXPECT_EQ(g_ProcessEnd, 8000);
  auto out = ReadWavSamples(document.GetDestPath());
  ASSERT_EQ(out.size(), 2000u);
  EXPECT_EQ(out[0], Q(samples[2000]));

  document.previewFrom = 36000;
  ASSERT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 1);
  EXPECT_EQ(g_ProcessStart, 36000);
  EXPECT_EQ(g_ProcessEnd, 40000);
}

TEST_F(DriverTest, PreviewStreamsTheFilteredBlocksAndWritesNoFile) {
  MakeSource(10000);
  CGainFilter filter(1, 2);
  dialog.filter = &filter;
  // Every driver technology gets the last partial block too.
  for (int technology : {1, 2}) {
    SCOPED_TRACE(technology);
    GetGlobals().DriverTechnology = technology;
    transport.streamed.clear();
    transport.streamStarts.clear();
    ASSERT_EQ(ProcessingDriver().RunFilter(13, &dialog, 1, kModeAutomatic), 1);
    EXPECT_TRUE(document.GetDestPath().empty());
    EXPECT_EQ(transport.streamStarts, std::vector<uint32_t>{20000});
    ASSERT_EQ(transport.streamed.size(), 10000u);
    for (size_t i = 0; i < samples.size(); i += 997) EXPECT_EQ(transport.streamed[i], Q(samples[i]) / 2);
    EXPECT_FALSE(document.modified);
  }
}

// Run pressed while a preview of the continuous-noise filter plays stops the preview (the user
// then presses Run again): the run afterwards writes every sample, exactly what a run without a
// preview writes, and neither leaves a trace of missing output.
TEST_F(DriverTest, RunDuringAPreviewStopsItAndTheNextRunLosesNothing) {
  constexpr int kContinuousNoise = 8;
  auto source = MakeSource(60000, 2);
  auto setUp = [](CContNoiseFilter& f) { f.SetParams(20, 200, 40, 1024, 50, 11, 2, 1, 0, 0, 0); };
  CContNoiseFilter fresh;
  setUp(fresh);
  ASSERT_EQ(RunFiltersOverWav({&fresh}, source, m_temp / "harness.wav"), kRunDone);
  const auto expected = ReadWavSamples(m_temp / "harness.wav");
  ASSERT_EQ(expected.size(), 120000u);

  std::string traced;
  const auto previousTrace =
      platform::SetDebugOutputHandler([&traced](std::string_view line) { traced += std::string(line); });
  CContNoiseFilter filter;
  setUp(filter);
  dialog.filter = &filter;
  int pumps = 0, runPressResult = -1;
  const auto previousPump = platform::SetPumpHandler([&] {
    if (pumps < 3) transport.state = kTransportPlaying;  // the preview's blocks are playing
    if (++pumps == 4) runPressResult = ProcessingDriver().RunFilter(kContinuousNoise, &dialog, 0, kModeAutomatic);
  });
  ProcessingDriver().RunFilter(kContinuousNoise, &dialog, 1, kModeAutomatic);
  platform::SetPumpHandler(previousPump);
  EXPECT_EQ(runPressResult, 0);
  EXPECT_GE(transport.stops, 1);
  EXPECT_EQ(transport.state, kTransportStopped);
  EXPECT_TRUE(document.GetDestPath().empty());
  EXPECT_LT(transport.streamed.size(), expected.size());

  ASSERT_EQ(ProcessingDriver().RunFilter(kContinuousNoise, &dialog, 0, kModeAutomatic), 1);
  EXPECT_EQ(ReadWavSamples(document.GetDestPath()), expected);
  platform::SetDebugOutputHandler(previousTrace);
  EXPECT_EQ(traced, "");
}

TEST_F(DriverTest, ChainOfTheOpenMultiFilterRunsForType28) {
  auto source = MakeSource(12000);
  CFilterChain chain;
  chain.AddFilter(new CGainFilter(1, 2));
  chain.AddFilter(new CGainFilter(3, 1));
  shell.chain = &chain;
  ASSERT_EQ(ProcessingDriver().RunFilter(28, nullptr, 0, kModeAutomatic), 1);
  CGainFilter a(1, 2), b(3, 1);
  ASSERT_EQ(RunFiltersOverWav({&a, &b}, source, m_temp / "harness.wav"), kRunDone);
  EXPECT_EQ(ReadWavSamples(document.GetDestPath()), ReadWavSamples(m_temp / "harness.wav"));
}

TEST_F(DriverTest, WithoutAViewOnlyALibraryPreviewRuns) {
  const auto track = MakeSource(6000, 2, "track.wav");
  shell.view = nullptr;
  CGainFilter filter(1, 2);
  dialog.filter = &filter;
  EXPECT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 0);  // not a preview
  EXPECT_EQ(ProcessingDriver().RunFilter(13, &dialog, 1, kModeAutomatic), 0);  // no library open
  shell.libraryOpen = true;
  EXPECT_EQ(ProcessingDriver().RunFilter(13, &dialog, 1, kModeAutomatic), 0);  // no track selected
  shell.selectedTune = track.string();
  ASSERT_EQ(ProcessingDriver().RunFilter(13, &dialog, 1, kModeAutomatic), 1);
  EXPECT_EQ(transport.streamed.size(), 12000u);
  EXPECT_EQ(shell.libraryTimerStarted, 1);  // progress in the library's list, not a dialog
  EXPECT_EQ(shell.libraryTimerStopped, 1);
  EXPECT_TRUE(shell.progressOpened.empty());
}

TEST_F(DriverTest, LiveRunAppendsToTheLogUntilCancelledAndStopsTheRecording) {
  const std::string log = (m_temp / "live.wav").string();
  WriteWav(log, WavSpec{.sampleRate = kRate}, std::vector<int32_t>(1000, 256 * 3));
  CWaveBuffer record(4096, 4096);
  record.SetFormat(MakeWaveFormat(1, 1, kRate, 16));
  transport.liveMode = 1;
  transport.liveRecording = true;
  transport.recordBuffer = &record;
  transport.outputFileName = log;
  CGainFilter filter(1, 2);
  dialog.filter = &filter;
  // The capture thread delivers three blocks of 0x100 (16-bit), then the user cancels.
  std::atomic<bool> done{false};
  std::thread capture([&] {
    const std::vector<uint8_t> raw(4096 * 2, 0x01);
    int blocks = 0;
    while (!done) {
      if (record.m_bLiveWait && record.m_pEndPtr == record.m_pDataStart) {
        if (blocks == 3) {
          g_Abort = 1;
          break;
        }
        record.LoadRawData(0, static_cast<int64_t>(raw.size()), raw.data());
        ++blocks;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const int rc = ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic);
  done = true;
  capture.join();
  EXPECT_EQ(rc, 1);
  auto out = ReadWavSamples(log);
  ASSERT_GE(out.size(), 1000u + 2 * 4096u);
  EXPECT_EQ(out[999], 256 * 3);                // the log grew; what it held stays
  EXPECT_EQ(out[1000], ((0x0101 * 256 / 2) >> 8) * 256);
  EXPECT_EQ(transport.recordStops, 1);        // no recording dialog: the device's StopRecord
  EXPECT_EQ(transport.state, kTransportStopped);
  EXPECT_EQ(transport.streamStarts.size(), 1u);
  EXPECT_TRUE(document.GetDestPath().empty());  // the document is not the live run's
}

TEST_F(DriverTest, FastEditResultWithOtherChannelsBecomesADocumentOfItsOwn) {
  auto source = MakeSource(4000);
  document.fastEdit = true;
  view.singlePane = true;
  CGainFilter filter;
  dialog.filter = &filter;
  ASSERT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeMonoToStereo), 1);
  ASSERT_EQ(shell.openedDocuments.size(), 1u);
  EXPECT_EQ(shell.openedDocuments[0], (m_temp / "source1.wav").string());
  EXPECT_TRUE(std::filesystem::exists(shell.openedDocuments[0]));
  EXPECT_TRUE(document.GetDestPath().empty());
  // Nothing is left behind in the working folder.
  for (auto& e : std::filesystem::directory_iterator(m_temp.path()))
    EXPECT_EQ(e.path().filename().string().rfind("vxt", 0), std::string::npos) << e.path();
}

TEST_F(DriverTest, StatusBarProgressWhenTheSettingAsksForIt) {
  MakeSource(4000);
  CGainFilter filter;
  dialog.filter = &filter;
  GetGlobals().UseStatusProgress = 1;
  StatusRecorder status;
  ASSERT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 1);
  auto begins = status.Events(platform::StatusCall::BeginProgress);
  ASSERT_EQ(begins.size(), 1u);
  EXPECT_EQ(begins[0].value, 0);
  EXPECT_EQ(begins[0].upper, 8000);
  EXPECT_EQ(status.Events(platform::StatusCall::EndBusy).size(), 1u);
  EXPECT_TRUE(shell.progressOpened.empty());
}

// A filter whose writes fail after some blocks, as a full disk makes them.
class FailAfter : public CGainFilter {
 public:
  explicit FailAfter(int n) : limit(n) {}
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    if (++seen > limit) return 0;
    return CGainFilter::Process(in, out);
  }
  int limit;
  int seen = 0;
};

TEST_F(DriverTest, AChainThatCannotWriteIsAFailedRun) {
  MakeSource(40000);
  CFilterChain chain;
  chain.AddFilter(new FailAfter(2));
  shell.chain = &chain;
  EXPECT_EQ(ProcessingDriver().RunFilter(28, nullptr, 0, kModeAutomatic), 0);
  EXPECT_EQ(ProcessingDriver().m_nLastResult, kDriverWriteFailed);
  EXPECT_NE(m_boxes.LastText().find("Cannot write"), std::string::npos);
  EXPECT_TRUE(document.GetDestPath().empty());  // the destination the run made is deleted
  EXPECT_TRUE(view.attached.empty());
}

// A filter that asks for history and records what it saw before the first sample of the range.
class HistoryProbe : public CLookBehindFilter {
 public:
  explicit HistoryProbe(int behind) : CLookBehindFilter(behind) {}
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    if (first.empty())
      for (int k = m_nParam[0]; k >= 1; --k) first.push_back(in->m_pReadPtr[-k]);
    return CLookBehindFilter::Process(in, out);
  }
  std::vector<int32_t> first;
};

TEST_F(DriverTest, HistoryIsSilentShortOfTheStartAndRealBeyondIt) {
  MakeSource(8000);
  struct Case {
    uint32_t startFrame;
    bool silent;
  };
  for (Case c : {Case{0, true}, Case{3, true}, Case{1023, true}, Case{1024, false}, Case{3000, false}}) {
    SCOPED_TRACE(c.startFrame);
    HistoryProbe probe(1024);
    dialog.filter = &probe;
    view.selectionStart = c.startFrame * 2;
    document.destPath.clear();
    view.destinationPath.clear();
    ASSERT_EQ(ProcessingDriver().RunFilter(54, &dialog, 0, kModeAutomatic), 1);
    ASSERT_EQ(probe.first.size(), 1024u);
    if (c.silent) {
      for (int32_t s : probe.first) ASSERT_EQ(s, 0);
    } else {
      for (int k = 0; k < 1024; ++k)
        ASSERT_EQ(probe.first[k], Q(samples[c.startFrame - 1024 + k])) << k;
    }
  }
}

TEST_F(DriverTest, RefusalsAndEdgeCases) {
  MakeSource(4000);
  CGainFilter filter;
  dialog.filter = &filter;
  auto run = [&](int type, int preview, int mode) { return ProcessingDriver().RunFilter(type, &dialog, preview, mode); };

  // A run during a preview stops the preview and processes nothing.
  transport.state = kTransportPlaying;
  EXPECT_EQ(run(13, 0, kModeAutomatic), 0);
  EXPECT_EQ(transport.stops, 1);
  EXPECT_EQ(g_Abort.load(), 1);
  EXPECT_EQ(filter.blocks, 0);

  // A mono source refuses a stereo mode; the automatic mode picks mono to mono.
  EXPECT_EQ(run(13, 0, kModeStereoToStereo), 0);
  EXPECT_EQ(ProcessingDriver().m_nLastResult, kDriverNeedsStereo);
  EXPECT_NE(m_boxes.LastText().find("A stereo input is required"), std::string::npos);
  EXPECT_TRUE(document.GetDestPath().empty());  // the destination the run made is taken back
  EXPECT_EQ(run(13, 0, kModeAutomatic), 1);
  EXPECT_EQ(ProcessingDriver().m_nChannelMode, kModeMonoToMono);

  // No filter: a message that says so, not an out-of-memory text.
  dialog.filter = nullptr;
  EXPECT_EQ(run(13, 0, kModeAutomatic), 0);
  EXPECT_EQ(ProcessingDriver().m_nLastResult, kDriverNoFilter);
  EXPECT_NE(m_boxes.LastText().find("No filter is selected"), std::string::npos);
  dialog.filter = &filter;

  // A second request while a run is busy aborts the running one.
  g_Busy = 1;
  EXPECT_EQ(ProcessingDriver().ProcessFile(&document.source, "", 1, 13, &dialog), kDriverBusyOrSeek);
  EXPECT_EQ(g_Abort.load(), 1);
  g_Busy = 0;

  // The spectrogram in two-pane mode refuses a run.
  view.spectrogram = true;
  EXPECT_EQ(run(13, 0, kModeAutomatic), 0);
  EXPECT_NE(m_boxes.LastText().find("spectrograpm mode"), std::string::npos);
  view.spectrogram = false;
}

TEST_F(DriverTest, AnalysisTypesWriteNothingAndSomeGetNoPath) {
  MakeSource(4000);
  CGainFilter filter;
  dialog.filter = &filter;
  for (int type : {9, 81, 85}) {
    SCOPED_TRACE(type);
    document.destPath.clear();
    view.destinationPath.clear();
    EXPECT_EQ(ProcessingDriver().RunFilter(type, &dialog, 0, kModeAutomatic), 1);
    EXPECT_TRUE(document.GetDestPath().empty());
  }
  // Type 27 gets the document's destination path but writes nothing into it.
  document.destPath.clear();
  view.destinationPath.clear();
  EXPECT_EQ(ProcessingDriver().RunFilter(27, &dialog, 0, kModeAutomatic), 1);
  ASSERT_FALSE(document.GetDestPath().empty());
  EXPECT_EQ(std::filesystem::file_size(document.GetDestPath()), 0u);
  EXPECT_GT(filter.blocks, 0);
}

TEST_F(DriverTest, DecliningTheOverwriteIsReportedAsCancelledAndKeepsTheFile) {
  MakeSource(4000);
  CGainFilter filter;
  dialog.filter = &filter;
  const std::string existing = (m_temp / "existing.wav").string();
  WriteWav(existing, WavSpec{}, std::vector<int32_t>(100, 256));
  const std::string before = ReadBytes(existing);
  document.destPath = existing;
  view.destinationPath = existing;
  m_boxes.Answer({platform::IDNO});
  EXPECT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 0);
  EXPECT_EQ(ProcessingDriver().m_nLastResult, kDriverCancelled);
  EXPECT_EQ(ReadBytes(existing), before);
  EXPECT_TRUE(view.attached.empty());
  EXPECT_EQ(document.GetDestPath(), existing);  // the user's destination is not the run's to drop

  m_boxes.Answer({platform::IDYES});
  EXPECT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 1);
  EXPECT_EQ(ReadWavSamples(existing).size(), 4000u);
}

TEST_F(DriverTest, SelectiveFilteringIntoShortAndLongDestinations) {
  MakeSource(8000);
  CGainFilter filter(1, 2);
  dialog.filter = &filter;
  document.syncMode = true;
  const std::string dest = (m_temp / "dest.wav").string();
  document.destPath = dest;
  view.destinationPath = dest;
  view.selectionStart = 4000;
  view.selectionEnd = 12000;

  // Shorter than the range start: refused.
  WriteWav(dest, WavSpec{.sampleRate = kRate}, std::vector<int32_t>(1000, 256));
  EXPECT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 0);
  EXPECT_EQ(ProcessingDriver().m_nLastResult, kDriverDestTooShort);
  EXPECT_EQ(ReadWavSamples(dest).size(), 1000u);

  // Shorter than the range end: the file grows and its sizes are written.
  WriteWav(dest, WavSpec{.sampleRate = kRate}, std::vector<int32_t>(3000, 256));
  EXPECT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 1);
  auto out = ReadWavSamples(dest);
  ASSERT_EQ(out.size(), 6000u);
  EXPECT_EQ(out[1999], 256);
  EXPECT_EQ(out[2000], Q(Q(samples[2000]) / 2));
  EXPECT_EQ(std::filesystem::file_size(dest), 44u + 12000u);
}

TEST_F(DriverTest, SyncModeWithoutDestinationAsksAndCopiesTheSource) {
  MakeSource(4000);
  CGainFilter filter(1, 2);
  dialog.filter = &filter;
  document.syncMode = true;
  view.selectionStart = 2000;
  view.selectionEnd = 4000;
  m_boxes.Answer({platform::IDNO});
  EXPECT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 0);
  EXPECT_TRUE(document.GetDestPath().empty());

  m_boxes.Answer({platform::IDYES});
  EXPECT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 1);
  auto out = ReadWavSamples(document.GetDestPath());
  ASSERT_EQ(out.size(), 4000u);
  EXPECT_EQ(out[999], Q(samples[999]));         // copied
  EXPECT_EQ(out[1000], Q(Q(samples[1000]) / 2));  // filtered
}

// A filter that raises the abort flag (as Cancel would) after some blocks.
class CancelAfter : public CGainFilter {
 public:
  explicit CancelAfter(int n) : limit(n) {}
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    if (++seen > limit) g_Abort = 1;
    return CGainFilter::Process(in, out);
  }
  int limit;
  int seen = 0;
};

// Cancel part-way through a Classic Edit run: the user finds the destination as it was before the
// run (byte for byte, whether the run would have replaced it or changed a range of it), or, where
// the run made it, nothing. A completed run into the same destination still replaces it.
TEST_F(DriverTest, ACancelledClassicRunLeavesTheDestinationAsItWasOrNothingNew) {
  const struct {
    const char* name;
    bool destinationBefore;
    bool selective;
  } cases[] = {{"no destination before", false, false},
               {"destination replaced", true, false},
               {"range of the destination", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    document.source.Close();
    MakeSource(40000);
    document.syncMode = c.selective;
    document.modified = false;
    view.attached.clear();
    view.selectionStart = c.selective ? 20000 : 0;
    const std::string dest = (m_temp / "dest.wav").string();
    document.destPath = view.destinationPath = c.destinationBefore ? dest : std::string();
    if (c.destinationBefore) WriteWav(dest, WavSpec{.sampleRate = kRate}, std::vector<int32_t>(40000, 256));
    const std::string before = c.destinationBefore ? ReadBytes(dest) : std::string();
    const auto mode = std::filesystem::status(dest).permissions();
    const size_t boxes = m_boxes.Count();

    CancelAfter cancelling(3);
    dialog.filter = &cancelling;
    EXPECT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 0);
    g_Abort = 0;
    EXPECT_EQ(ProcessingDriver().m_nLastResult, kDriverCancelled);
    // Only the question before writing over the destination that was there (the user's, whether
    // the run replaces it or a range of it); no message after the cancel.
    EXPECT_EQ(m_boxes.Count(), boxes + (c.destinationBefore ? 1 : 0)) << m_boxes.LastText();
    EXPECT_FALSE(document.modified);
    EXPECT_TRUE(view.attached.empty()) << "no result shown";
    if (c.destinationBefore) {
      EXPECT_EQ(document.GetDestPath(), dest);
      EXPECT_EQ(ReadBytes(dest), before);
    } else {
      EXPECT_TRUE(document.GetDestPath().empty());
    }
    // Nothing the run wrote is left behind.
    for (auto& e : std::filesystem::directory_iterator(m_temp.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "source.wav" || (c.destinationBefore && name == "dest.wav") || name.ends_with(".ini"))
          << name;
    }

    if (!c.destinationBefore) continue;
    // Run to the end, the same destination takes the result.
    CGainFilter halving(1, 2);
    dialog.filter = &halving;
    EXPECT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 1);
    const auto out = ReadWavSamples(dest);
    ASSERT_EQ(out.size(), 40000u);
    EXPECT_EQ(out[c.selective ? 9999 : 39999], c.selective ? 256 : Q(Q(samples[39999]) / 2));
    EXPECT_EQ(out[10000], Q(Q(samples[10000]) / 2));
    EXPECT_EQ(std::filesystem::status(dest).permissions(), mode) << "the destination keeps its mode";
    std::filesystem::remove(dest);
  }
}

// A filter that refuses to start, saying why (as the VST host does without a plug-in).
class RefusesToStart : public CGainFilter {
 public:
  int Start(CWaveBuffer*, CWaveBuffer*) override {
    platform::AfxMessageBox("No plug-in is loaded.");
    return 0;
  }
};

TEST_F(DriverTest, ARefusedOrCancelledRunLeavesTheDocumentUnmodifiedWithOneMessage) {
  struct Case {
    const char* name;
    bool fastEdit;
    bool refuse;  // else cancelled after two blocks
  } cases[] = {{"classic, refused", false, true}, {"fast edit, refused", true, true}, {"fast edit, cancelled", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document.source.Close();
    document.destPath.clear();
    view.destinationPath.clear();
    MakeSource(40000);
    document.fastEdit = view.singlePane = c.fastEdit;
    document.modified = false;
    RefusesToStart refusing;
    CancelAfter cancelling(2);
    dialog.filter = c.refuse ? static_cast<CVxFilter*>(&refusing) : &cancelling;
    const size_t boxes = m_boxes.Count();
    ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic);
    if (c.refuse) {
      EXPECT_EQ(ProcessingDriver().m_nLastResult, kDriverStartRefused);
      ASSERT_EQ(m_boxes.Count(), boxes + 1);
      EXPECT_EQ(m_boxes.LastText(), "No plug-in is loaded.");
    } else {
      EXPECT_EQ(m_boxes.Count(), boxes);
    }
    EXPECT_FALSE(document.modified);
    EXPECT_TRUE(document.GetDestPath().empty());
    EXPECT_TRUE(view.attached.empty());
    EXPECT_EQ(g_Busy.load(), 0);
    g_Abort = 0;
    // No working file is left behind.
    for (auto& e : std::filesystem::directory_iterator(m_temp.path()))
      EXPECT_EQ(e.path().filename().string().rfind("vxt", 0), std::string::npos) << e.path();
  }
}

TEST_F(DriverTest, WriteFailurePartWayIsReportedAndLeavesValidChunkSizes) {
  MakeSource(200000);
  const std::string dest = (m_temp / "limited.wav").string();
  document.destPath = dest;
  view.destinationPath = dest;
  // The run goes in a child whose file-size limit stops the writes part-way.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{150000, 150000};
    setrlimit(RLIMIT_FSIZE, &limit);
    CGainFilter filter;
    dialog.filter = &filter;
    int rc = ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic);
    _exit(rc == 0 && ProcessingDriver().m_nLastResult == kDriverWriteFailed ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(std::filesystem::exists(dest));
  auto out = ReadWavSamples(dest);
  EXPECT_GT(out.size(), 0u);
  EXPECT_EQ(std::filesystem::file_size(dest), 44u + out.size() * 2);
  if (HaveTool("sox")) {
    std::string text;
    ASSERT_EQ(RunTool({"soxi", "-s", dest}, &text), 0);
    EXPECT_EQ(std::stoul(text), out.size());
  }
}

}  // namespace
