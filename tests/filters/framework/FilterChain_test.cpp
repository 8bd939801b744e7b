/*
 * Runs chains of small test filters over generated WAV files and compares output samples, result
 * codes and call counts with values worked out in the test. Most tests write noise into the temp
 * folder, hand filters they own to RunFiltersOverWav and read the result back. The others drive
 * CFilterChain or CMultiFilterCore by hand, where links are built before the start, the block loop
 * comes next, then the finish, and the links are freed last. The cancel tests turn on which abort
 * flag a run obeys: the process-wide g_Abort, or the one in a run's own range.
 */
#include "filters/framework/FilterChain.h"

#include <thread>

#include "FrameworkTestUtil.h"
#include "TestFilters.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/HeadlessRun.h"
#include "filters/framework/MultiFilterCore.h"
#include "platform/Globals.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace vxtest {
namespace {

// Fixture whose input files are 24-bit, so one mono sample takes 3 bytes. The byte ranges in the
// tests are written as sample numbers times 3 on that ground and would be wrong for another width.
class ChainTest : public PresetTest {
 protected:
  std::filesystem::path WriteInput(const std::vector<int32_t>& samples, int channels = 1,
                                   const std::string& name = "in.wav") {
    WavSpec spec;
    spec.channels = channels;
    spec.bitsPerSample = 24;
    WriteWav(m_temp / name, spec, samples);
    return m_temp / name;
  }
  std::filesystem::path Out(const std::string& name = "out.wav") const { return m_temp / name; }
};

// Works out the expected gain in integers. The product is widened to 64 bits first, and the
// division cuts toward zero: -5 by 3/2 is -15/2, giving -7. Chained gains must be nested calls,
// one per filter, so that each step rounds as it does in the chain.
std::vector<int32_t> Scaled(const std::vector<int32_t>& in, int num, int den) {
  std::vector<int32_t> out;
  for (int32_t s : in) out.push_back(static_cast<int32_t>(static_cast<int64_t>(s) * num / den));
  return out;
}

TEST_F(ChainTest, EmptyChainCopiesTheRange) {
  auto in = Noise(0.5, 10000);
  auto path = WriteInput(in);
  HeadlessRunOptions range;
  // Byte 900 is sample 300. The end, byte 27002, lies two bytes into sample 9000, so that sample
  // is left out and 8700 samples are copied.
  range.startByte = 300 * 3;
  range.endByte = 9000 * 3 + 2;  // rounded down to the frame
  ASSERT_EQ(RunFiltersOverWav({}, path, Out(), range), kRunDone);
  EXPECT_EQ(ReadWavSamples(Out()), std::vector<int32_t>(in.begin() + 300, in.begin() + 9000));
}

TEST_F(ChainTest, TwoFiltersGiveWhatRunningThemOneAfterTheOtherGives) {
  auto in = Noise(0.6, 30000, 2);
  auto path = WriteInput(in, 2);
  CGainFilter first(3, 2), second(1, 3);
  ASSERT_EQ(RunFiltersOverWav({&first, &second}, path, Out("chain.wav")), kRunDone);
  ASSERT_EQ(RunFiltersOverWav({&first}, path, Out("step1.wav")), kRunDone);
  ASSERT_EQ(RunFiltersOverWav({&second}, Out("step1.wav"), Out("step2.wav")), kRunDone);
  auto chained = ReadWavSamples(Out("chain.wav"));
  EXPECT_EQ(chained, ReadWavSamples(Out("step2.wav")));
  EXPECT_EQ(chained, Scaled(Scaled(in, 3, 2), 1, 3));
  // The counters live in the filter object and add up over runs: one start in the two-filter chain
  // and one in the first single step.
  EXPECT_EQ(first.starts, 2);
  EXPECT_EQ(first.finishes, 2);
}

TEST_F(ChainTest, FinishIsRepeatedWhileTheFinishStateIsTwo) {
  auto in = Noise(0.3, 10000);
  auto path = WriteInput(in);
  // Holding back 16000 samples in pieces of 4096 takes four Finish calls: three full pieces make
  // 12288, and 3712 remain for the last.
  CDelayFilter delay(16000, 4096);
  CGainFilter gain(2, 1);
  ASSERT_EQ(RunFiltersOverWav({&delay, &gain}, path, Out()), kRunDone);
  EXPECT_EQ(delay.finishes, 4) << "three pieces with finish state 2, then done";
  // The silence comes first and the whole input follows at double level, so no sample of the tail
  // may skip the gain or be overwritten by the next piece.
  std::vector<int32_t> expected(16000, 0);
  for (int32_t s : in) expected.push_back(s * 2);
  EXPECT_EQ(ReadWavSamples(Out()), expected) << "every piece went through the gain before the next";
}

TEST_F(ChainTest, LinksGrowWhenAFilterWritesMoreThanABlock) {
  auto in = Noise(0.3, 9000);
  auto path = WriteInput(in);
  // A full block of 4096 samples leaves this filter as 12288, so the link to the gain has to hold
  // three times the usual amount. The 9000 input samples come out as 27000.
  CTripleFilter triple;
  CGainFilter gain(1, 1);
  ASSERT_EQ(RunFiltersOverWav({&triple, &gain}, path, Out()), kRunDone);
  std::vector<int32_t> expected;
  for (int32_t s : in) expected.insert(expected.end(), 3, s);
  EXPECT_EQ(ReadWavSamples(Out()), expected);
}

TEST_F(ChainTest, LookAheadReachesPastTheBlockAndLinksKeepTheirHistory) {
  auto in = Noise(0.4, 20000);
  auto path = WriteInput(in);
  // The first filter shifts the sound 100 samples earlier and the last shifts it 100 later, so the
  // two cancel out. The gain sits between them so that the last filter looks back into a link, not
  // into the source file.
  CLookAheadFilter ahead(100);
  CGainFilter gain(1, 1);
  CLookBehindFilter behind(100);
  HeadlessRunOptions range;
  range.endByte = 19900 * 3;  // the look-ahead past the range reads real samples
  ASSERT_EQ(RunFiltersOverWav({&ahead, &gain, &behind}, path, Out(), range), kRunDone);
  std::vector<int32_t> expected(100, 0);  // a chain's history starts silent
  // Output sample i equals input sample i from 100 on. Together with the 100 silent ones that
  // makes 19900 samples, the length of the range.
  expected.insert(expected.end(), in.begin() + 100, in.begin() + 19900);
  EXPECT_EQ(ReadWavSamples(Out()), expected);
}

TEST_F(ChainTest, OwnRangeReadsBlocksAsTheProcessWideReaderDoes) {
  // Block 2 of 4096 samples ends 30 samples before the file, inside the look-ahead of 100.
  auto in = Noise(0.4, 2 * 4096 + 30);
  auto path = WriteInput(in);
  // The same run goes once through the process-wide positions and once through a range of its own.
  // Both must give equal results for a block whose look-ahead would end at sample 8292 in a file
  // of 8222.
  for (bool own : {false, true}) {
    CGainFilter gain(1, 1);
    CLookAheadFilter ahead(100);
    HeadlessRunOptions options;
    options.ownRange = own;
    auto out = Out(std::string(own ? "own" : "shared") + ".wav");
    ASSERT_EQ(RunFiltersOverWav({&ahead, &gain}, path, out, options), kRunDone);
    auto samples = ReadWavSamples(out);
    ASSERT_EQ(samples.size(), in.size()) << (own ? "own range" : "process-wide range");
    // The last 100 output samples have no input 100 places further on, so only their number is
    // checked, by the size comparison above.
    for (size_t i = 0; i + 100 < in.size(); ++i) ASSERT_EQ(samples[i], in[i + 100]) << i;
  }
}

TEST_F(ChainTest, ChannelSelectionAndBypassReachEveryFilter) {
  auto in = Noise(0.4, 5000, 2);
  auto path = WriteInput(in, 2);
  // The gain of 0 makes the processed channel easy to tell: with leftOnly set, the even (left)
  // samples become 0 and the odd (right) ones come through unchanged.
  CGainFilter a(0, 1), b(1, 1);
  HeadlessRunOptions options;
  options.leftOnly = 1;
  ASSERT_EQ(RunFiltersOverWav({&a, &b}, path, Out(), options), kRunDone);
  auto out = ReadWavSamples(Out());
  ASSERT_EQ(out.size(), in.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i % 2 ? in[i] : 0) << i;
  EXPECT_EQ(b.m_bLeftOnly, 1);
  options.leftOnly = 0;
  // With bypass on, even the gain of 0 must leave no trace, so the output has to equal the input
  // on both channels.
  options.bypass = 1;
  ASSERT_EQ(RunFiltersOverWav({&a, &b}, path, Out("bypass.wav"), options), kRunDone);
  EXPECT_EQ(ReadWavSamples(Out("bypass.wav")), in);
}

// A gain filter that passes for a file conversion node: type 0 plus a mode in the parameter array
// is what the chain goes by when it works out channel counts.
class CFileConversionStandIn : public CGainFilter {
 public:
  explicit CFileConversionStandIn(int mode) {
    m_nFilterType = 0;
    m_nParam[kFileConversionModeParam] = mode;
  }
};

TEST_F(ChainTest, FileConversionNodesSetTheWidthOfLaterLinks) {
  struct Case {
    int sourceChannels;
    int mode;
    int outChannels;
  } cases[] = {{1, 1, 2}, {2, 1, 2}, {2, 2, 1}, {2, 4, 1}, {2, 5, 1}, {2, 6, 1}, {1, 4, 1}, {2, 8, 2}, {2, 3, 2}};
  for (const auto& c : cases) {
    CFilterChain chain;
    CFileConversionStandIn conversion(c.mode);
    CGainFilter after;
    chain.AddFilter(&conversion);
    chain.AddFilter(&after);
    WAVEFORMATEX in = MakeWaveFormat(WAVE_FORMAT_PCM, static_cast<uint16_t>(c.sourceChannels), 44100, 16);
    WAVEFORMATEX out = chain.OutputFormat(in);
    EXPECT_EQ(out.nChannels, c.outChannels) << c.sourceChannels << " " << c.mode;
    EXPECT_EQ(out.nBlockAlign, 2 * c.outChannels);
    // One 16-bit channel at 44100 Hz takes 88200 bytes a second, so the derived fields must follow
    // the new channel count and not the source's.
    EXPECT_EQ(out.nAvgBytesPerSec, 88200u * c.outChannels);

    CWaveBuffer source, destination;
    source.SetFormat(in);
    // Only the buffers between nodes belong to the chain. The first node reads the caller's
    // source, the last writes the caller's destination, and neighbours share one link, which
    // already has the converted width.
    chain.BuildLinks(&source, &destination);
    auto nodes = chain.FilterNodes();
    EXPECT_EQ(nodes[0]->m_pInput, &source);
    EXPECT_EQ(nodes[0]->m_pOutput->GetChannels(), c.outChannels);
    EXPECT_FALSE(nodes[0]->m_pOutput->m_bClipping);
    EXPECT_EQ(nodes[1]->m_pInput, nodes[0]->m_pOutput);
    EXPECT_EQ(nodes[1]->m_pOutput, &destination);
    chain.FreeLinkBuffers(&destination);
    EXPECT_EQ(nodes[0]->m_pOutput, nullptr);
    // The chain is declared before the filters and is therefore destroyed after them. Releasing
    // the nodes here lets go of the filters while they still exist.
    chain.ReleaseAllNodes();
  }
}

// Fails on its second Process call only, without passing that block on. Later calls work again,
// which lets the tests see whether the chain still drains after the failure.
class CFailingFilter : public CGainFilter {
 public:
  int Process(CWaveBuffer* in, CWaveBuffer* out) override { return ++calls == 2 ? 0 : CGainFilter::Process(in, out); }
  int calls = 0;
};

TEST_F(ChainTest, AProcessFailureEndsTheLoopButTheChainStillFinishes) {
  // 20000 samples would be five blocks of 4096, so a call count of 3 shows that the loop stopped
  // early and that the third call came from the finish.
  auto path = WriteInput(Noise(0.4, 20000));
  CGainFilter first;
  CFailingFilter failing;
  ASSERT_EQ(RunFiltersOverWav({&first, &failing}, path, Out()), kRunProcessFailed);
  EXPECT_EQ(failing.calls, 3) << "two blocks, then the drain after the first filter's Finish";
  EXPECT_EQ(first.finishes, 1);
}

TEST_F(ChainTest, TheDialogChainLocksNodeDialogsDuringItsLoop) {
  auto path = WriteInput(Noise(0.4, 20000));
  CWaveBuffer source, destination;
  ASSERT_EQ(source.Open(path.string(), true), 0);
  destination.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 1, 44100, 24));
  // A chain run without a range of its own goes by these process-wide positions. They are in
  // bytes, which is why the end is the data size and not a sample count.
  g_ProcessStart = g_ProcessPos = 0;
  g_ProcessEnd = source.GetDataSize();
  CFilterChain chain;
  CGainFilter first;
  CFailingFilter failing;
  FakeDialog dialog;
  failing.AttachDialog(&dialog);
  chain.AddFilter(&first);
  chain.AddFilter(&failing);
  chain.BuildLinks(&source, &destination);
  ASSERT_EQ(chain.StartChain(0), 1);
  EXPECT_EQ(chain.RunChainBlocks(&source), 0);
  // The dialog is locked when the loop starts and unlocked when it ends, and the unlock must come
  // even though the loop returned 0 for the failed block.
  EXPECT_EQ(dialog.editEnables, std::vector<bool>({false, true}));
  EXPECT_EQ(chain.FinishChain(), 1);
  chain.FreeLinkBuffers(&destination);
  chain.ReleaseAllNodes();
}

// Raises the process-wide abort flag before it processes its second block, so that block is still
// worked on but reaches the writer with the flag already up.
class CCancellingFilter : public CGainFilter {
 public:
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    if (++calls == 2) g_Abort = 1;  // the user's Cancel during the second block
    return CGainFilter::Process(in, out);
  }
  int calls = 0;
};

TEST_F(ChainTest, CancelEndsTheRunAfterTheBlockWithoutAFailure) {
  auto path = WriteInput(Noise(0.4, 3 * kHeadlessRunBlock));
  // Three blocks of input separate the counts: two are processed, one is written, and the third is
  // not read into the filter.
  CCancellingFilter cancelling;
  EXPECT_EQ(RunFiltersOverWav({&cancelling}, path, Out()), kRunAborted);
  EXPECT_EQ(cancelling.calls, 2);
  EXPECT_EQ(ReadWavSamples(Out()).size(), size_t{kHeadlessRunBlock}) << "the writer takes nothing once the flag is up";
}

TEST_F(ChainTest, StartRefusalStopsTheRun) {
  // Returning 0 from Start is the refusal. The block counter must then stay at 0, since no audio
  // may reach a filter that did not start.
  struct CRefusing : CGainFilter {
    int Start(CWaveBuffer*, CWaveBuffer*) override { return 0; }
  } refusing;
  auto path = WriteInput(Noise(0.4, 1000));
  EXPECT_EQ(RunFiltersOverWav({&refusing}, path, Out()), kRunStartRefused);
  EXPECT_EQ(refusing.blocks, 0);
}

TEST_F(ChainTest, NodesOfOneTypeLeaveTheLiveDisplayToTheNewest) {
  RegisterFilterMaker(13, &MakeFilter<CGainFilter>);
  CFilterChain chain;
  CFilterGraphObject node;
  node.m_nFilterType = 13;
  ASSERT_TRUE(chain.AddNode(node));
  // Adding the second node of the same type has to switch off the live display of the first, so
  // that only one of them draws.
  ASSERT_TRUE(chain.AddNode(node));
  auto nodes = chain.FilterNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->m_pFilter->m_bLiveDisplay, 0);
  EXPECT_EQ(nodes[1]->m_pFilter->m_bLiveDisplay, 1);
  EXPECT_TRUE(nodes[1]->m_pFilter->m_bExternallyOwned);
  EXPECT_TRUE(chain.IsChainFilter(nodes[0]->m_pFilter));

  node.m_nFilterType = 37;  // no class yet: the factory refuses it
  EXPECT_FALSE(chain.AddNode(node));
  // A refused node must not stay behind half made: the count is still that of the two good ones.
  EXPECT_EQ(chain.FilterCount(), 2);
  EXPECT_EQ(m_boxes.LastText(),
            "Error: Error creating a filter in the multifilter, filter type = NONE\r\n, This may be caused by opening "
            "a VX Forensics Preset in Vexor.");
  // The maker table is shared by the whole process, so the entry is taken out again to keep it
  // from changing what later tests see.
  RegisterFilterMaker(13, nullptr);
}

// The headless chain on a worker thread reads through its own range; the main thread's run state
// stays as it was.
TEST_F(ChainTest, HeadlessRunOnAWorkerThreadKeepsItsOwnPositions) {
  auto in = Noise(0.4, 50000);
  auto path = WriteInput(in);
  // Three values unlike one another and unlike any position of this run, so a write to the shared
  // state by the worker would show.
  g_ProcessStart = 111;
  g_ProcessEnd = 222;
  g_ProcessPos = 150;
  int result = -1;
  CGainFilter gain(1, 2);
  std::thread worker([&] {
    HeadlessRunOptions options;
    options.ownRange = true;
    result = RunFiltersOverWav({&gain}, path, Out(), options);
  });
  // The lambda works on this test's locals by reference, so the join must come before the result
  // is read and before those locals go away.
  worker.join();
  EXPECT_EQ(result, kRunDone);
  EXPECT_EQ(ReadWavSamples(Out()), Scaled(in, 1, 2));
  EXPECT_EQ(g_ProcessStart, 111);
  EXPECT_EQ(g_ProcessEnd, 222);
  EXPECT_EQ(g_ProcessPos, 150);
}

// The main thread's Cancel belongs to the main thread's run: a headless chain on a worker thread
// reads and writes through its own range and finishes its output whole.
TEST_F(ChainTest, TheMainThreadsCancelLeavesAWorkerRunWhole) {
  auto in = Noise(0.4, 40000);
  auto path = WriteInput(in);
  CCancellingFilter cancelling;    // raises g_Abort during its second block, as a Cancel on the main thread would
  CDelayFilter delay(5000, 4096);  // a tail drained through Finish after the flag is up
  int result = -1;
  std::thread worker([&] {
    HeadlessRunOptions options;
    options.ownRange = true;
    result = RunFiltersOverWav({&cancelling, &delay}, path, Out(), options);
  });
  worker.join();
  EXPECT_EQ(g_Abort.load(), 1) << "the worker leaves the main thread's flag alone";
  // The flag is process-wide and would stop the next run that obeys it, so it is lowered once its
  // value has been checked.
  g_Abort = 0;
  EXPECT_EQ(result, kRunDone);
  // The tail of 5000 samples takes two pieces, 4096 and 904, both drained while the flag is up.
  // The full length shows that neither the reader, the writer nor the finish looked at it.
  std::vector<int32_t> expected(5000, 0);
  expected.insert(expected.end(), in.begin(), in.end());
  EXPECT_EQ(ReadWavSamples(Out()), expected);
}

// Cancels through the abort flag of a given range instead of g_Abort. The range is only pointed
// to, so it has to outlive the filter.
class CAbortingFilter : public CGainFilter {
 public:
  explicit CAbortingFilter(CRunRange* range) : m_range(range) {}
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    if (++calls == 2) m_range->abort = 1;
    return CGainFilter::Process(in, out);
  }
  int calls = 0;
  CRunRange* m_range;
};

TEST_F(ChainTest, CoreAbortEndsRunChainAfterTheBlock) {
  auto path = WriteInput(Noise(0.4, 40000));
  CWaveBuffer source, destination;
  ASSERT_EQ(source.Open(path.string(), true), 0);
  ASSERT_EQ(destination.Create(MakeWaveFormat(WAVE_FORMAT_PCM, 1, 44100, 24), Out().string(), 1, false), 0);
  destination.m_nOpenMode = WAVEBUF_WRITE;
  ASSERT_EQ(destination.BeginBufferedWrite(), 0);
  CRunRange range;
  range.end = source.GetDataSize();
  CMultiFilterCore core;
  // The range has to be set before BuildChain, which passes it on to the caller's buffers as their
  // run context. Because it is declared before the core, it also outlives it.
  core.SetRunRange(&range);
  // The pointer is kept after the filter is handed over, since its call count is read further down
  // while the core still exists.
  auto* filter = new CAbortingFilter(&range);
  core.AddFilter(filter);
  core.AddFilter(new CGainFilter(1, 1));
  ASSERT_EQ(core.BuildChain(&source, &destination), 1);
  EXPECT_EQ(destination.GetRunContext(), &range);
  ASSERT_EQ(core.BeginChain(), 1);
  EXPECT_EQ(core.RunChain(&source), 0);
  EXPECT_EQ(filter->calls, 2);
  EXPECT_EQ(core.FlushChain(), 1);
  core.FreeLinkBuffers(&destination);
  EXPECT_EQ(destination.GetRunContext(), nullptr) << "the caller's buffers do not keep the run's range";
  EXPECT_EQ(source.GetRunContext(), nullptr);
  // The buffered writer is ended and the file closed before the samples are read back. Two blocks
  // were processed, but only the first was written before the flag rose, hence 4096 samples.
  destination.EndBufferedWrite(0);
  destination.Close();
  EXPECT_EQ(g_Abort.load(), 0) << "the main thread's abort flag is not touched";
  EXPECT_EQ(ReadWavSamples(Out()).size(), 4096u) << "the run's own Cancel stops its writer, links included";
}

}  // namespace
}  // namespace vxtest
