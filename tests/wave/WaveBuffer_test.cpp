/*
 * Exercises CWaveBuffer from sample conversion up to whole processing loops, using small files
 * built on the spot and fakes for the transport, the Windows Media decoder and the cut list. Most
 * reading tests write a ramp whose values reveal their own index, set a byte range in
 * g_ProcessStart, g_ProcessPos and g_ProcessEnd, seek to its start and call ReadNextBlock until it
 * returns nonzero. File writing mostly follows Create, m_nOpenMode, BeginBufferedWrite, the
 * samples, EndBufferedWrite and Close, after which the file is read back. Samples in memory are
 * int32_t on a 24-bit scale, while positions and ranges count bytes of the file. The range, abort
 * and clip flags and the factories are process-wide, so tests set or clear what they depend on.
 */
#include "wave/WaveBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "WaveTestUtil.h"
#include "platform/Globals.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "wave/BW32WaveIO.h"
#include "wave/CodecInterface.h"
#include "wave/CutListInterface.h"
#include "wave/Riff.h"
#include "wave/TransportInterface.h"

namespace {

using vxtest::Le16;
using vxtest::Le32;

// Transport whose answers come from public fields that a test sets directly. QueueStreamBlock
// records what a playing buffer hands over, and with abortOnQueue it acts like a device that stops
// on Cancel: it raises g_Abort and returns 0.
class FakeTransport : public ITransport {
 public:
  int GetState() const override { return state; }
  int GetLiveMode() const override { return 0; }
  bool IsLiveRecording() const override { return liveRecording; }
  bool IsVoxOn() const override { return false; }
  bool IsRecordGateOpen() const override { return true; }
  IFlashback* GetFlashback() const override { return nullptr; }
  int QueueStreamBlock(CWaveBuffer* buffer) override {
    // Copies the samples between the two pointers, so later writes into the buffer cannot change a
    // recorded block.
    blocks.emplace_back(buffer->m_pDataStart, buffer->GetEndPtr());
    if (abortOnQueue) {
      g_Abort = 1;
      return 0;
    }
    return 1;
  }
  std::string GetOutputFileName() const override { return outputName; }
  int state = kTransportStopped;
  bool liveRecording = false;
  bool abortOnQueue = false;
  std::string outputName;
  std::vector<std::vector<int32_t>> blocks;
};

// The ramp repeats after 30000 so that the value stays within positive 16-bit range, and the shift
// puts it on the 24-bit scale. The low 8 bits are zero, so a 16-bit file returns it exactly: index
// 30001 gives 1 << 8 = 256.
int32_t RampValue(int64_t i) { return static_cast<int32_t>(i % 30000) << 8; }

class WaveBufferTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    // The buffers reach the transport through this global pointer, so it has to be set before a
    // test plays or loops.
    TransportInstance() = &m_transport;
  }
  void TearDown() override {
    // m_transport dies with the fixture, so the global pointer must not outlive it.
    TransportInstance() = nullptr;
    VxTest::TearDown();
  }
  std::string Path(const std::string& name) { return (m_temp / name).string(); }
  // A 16-bit file whose sample i holds RampValue(i).
  std::string Ramp(int frames, int channels = 1) {
    std::vector<int32_t> s(static_cast<size_t>(frames) * channels);
    // The index runs over interleaved samples, not frames: in stereo, frame 1 holds RampValue(2)
    // and RampValue(3).
    for (size_t i = 0; i < s.size(); ++i) s[i] = RampValue(static_cast<int64_t>(i));
    vxtest::WavSpec spec;
    spec.channels = channels;
    // The name is fixed, so a second call within one test replaces the earlier file.
    std::string path = Path("ramp.wav");
    vxtest::WriteWav(path, spec, s);
    return path;
  }
  FakeTransport m_transport;
};

// Builds a small mono WAV file by hand for each row and decodes the same bytes in two ways,
// through ReadBlock and through GetRawPeaks, so the two conversions cannot drift apart.
TEST_F(WaveBufferTest, ReadConversionTable) {
  struct Case {
    const char* name;
    uint16_t tag;
    uint16_t bits;
    std::string bytes;  // one sample
    int32_t expected;
  };
  auto f32 = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return Le32(u);
  };
  // Decoding rules behind the expected values: 8-bit is unsigned, so 0 gives (0 - 128) << 16 =
  // -8388608. 32-bit integers lose their low 8 bits, so 0x1FF gives 1. A 20-bit sample uses its
  // whole 3-byte container, so 0x800010 gives -8388608 + 16. Floats are multiplied by 8388607 and
  // truncated, so 0.5 gives 4194303; values too large for int32_t stop at its limits, and NaN
  // gives 0.
  const Case cases[] = {
      {"8-bit 0", 1, 8, std::string(1, '\0'), -8388608},
      {"8-bit 255", 1, 8, std::string(1, '\xFF'), 127 << 16},
      {"16-bit -32768", 1, 16, Le16(0x8000), -8388608},
      {"16-bit 1", 1, 16, Le16(1), 256},
      {"24-bit -1", 1, 24, "\xFF\xFF\xFF", -1},
      {"24-bit max", 1, 24, "\xFF\xFF\x7F", 8388607},
      {"20-bit", 1, 20, std::string("\x10\x00\x80", 3), -8388592},
      {"32-bit", 1, 32, Le32(0x80000000u), -8388608},
      {"32-bit small", 1, 32, Le32(0x1FF), 1},
      {"float 1.0", 3, 32, f32(1.0f), 8388607},
      {"float -1.0", 3, 32, f32(-1.0f), -8388607},
      {"float 0.5", 3, 32, f32(0.5f), 4194303},
      {"float 300", 3, 32, f32(300.0f), std::numeric_limits<int32_t>::max()},
      {"float -1e9", 3, 32, f32(-1e9f), std::numeric_limits<int32_t>::min()},
      {"float NaN", 3, 32, f32(std::nanf("")), 0},
      {"float Inf", 3, 32, f32(INFINITY), std::numeric_limits<int32_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rounds up to whole bytes, so 20 bits take (20 + 7) / 8 = 3 bytes.
    const int b = (c.bits + 7) / 8;
    std::string fmt =
        Le16(c.tag) + Le16(1) + Le32(8000) + Le32(8000 * b) + Le16(static_cast<uint16_t>(b)) + Le16(c.bits);
    // Storing the sample twice gives the data chunk an even size for every width, so no pad byte
    // is needed even for 8-bit.
    std::string body = "WAVE" + vxtest::Chunk("fmt ", fmt) + vxtest::Chunk("data", c.bytes + c.bytes);
    vxtest::WriteBytes(m_temp / "one.wav", "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body);
    CWaveBuffer buffer;
    ASSERT_EQ(buffer.Open(Path("one.wav"), true), 0);
    // The argument counts samples but the result counts bytes: 2 samples at 24 bits return 6.
    ASSERT_EQ(buffer.ReadBlock(2), 2 * b);
    EXPECT_EQ(buffer.GetReadPtr()[0], c.expected);
    EXPECT_EQ(buffer.GetEndPtr() - buffer.GetReadPtr(), 2);
    int32_t left = 0, right = 0;
    buffer.GetRawPeaks(reinterpret_cast<const uint8_t*>(c.bytes.data()), b, &left, &right);
    // A peak is a magnitude. The minimum of int32_t has no positive counterpart, and std::abs of
    // it is undefined, so that case expects the maximum instead.
    EXPECT_EQ(left, c.expected == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                                      : std::abs(c.expected));
    EXPECT_EQ(right, 0);
  }
}

// Sends each value through PackSamples and through WriteSample into a file, and expects the same
// bytes from both.
TEST_F(WaveBufferTest, WriteConversionTableBothPaths) {
  struct Case {
    uint16_t tag;
    uint16_t bits;
    int32_t value;
    std::string bytes;
  };
  auto f32 = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return Le32(u);
  };
  // Integer formats shift right and so round towards minus infinity: at 16 bits, 255 becomes 0 but
  // -1 stays -1 (0xFFFF). 8-bit adds 128 after the shift, so silence is 0x80. 32-bit shifts left
  // by 8, so 1 becomes 256. The lowest float value lies slightly below -1.0 and is stored that
  // way, not limited.
  const Case cases[] = {
      {1, 16, 8388607, Le16(32767)},
      {1, 16, -8388608, Le16(0x8000)},
      {1, 16, 255, Le16(0)},
      {1, 16, -1, Le16(0xFFFF)},
      {1, 8, 0, std::string(1, '\x80')},
      {1, 8, -8388608, std::string(1, '\0')},
      {1, 8, 8388607, std::string(1, '\xFF')},
      {1, 24, -1, "\xFF\xFF\xFF"},
      {1, 20, 0x123456, "\x56\x34\x12"},
      {1, 32, 1, Le32(256)},
      {3, 32, 8388607, f32(1.0f)},
      {3, 32, -8388608, f32(static_cast<float>(-8388608 / 8388607.0))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, tag " + std::to_string(c.tag) + ", value " + std::to_string(c.value));
    // The block packer.
    CWaveBuffer packer;
    uint8_t out[4] = {};
    // The length passed is in packed bytes, not samples; here it covers exactly one sample.
    packer.PackSamples(0, out, static_cast<int64_t>(c.bytes.size()), c.bits, &c.value, c.tag);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), c.bytes.size()), c.bytes);
    // The per-sample writer into a file.
    CWaveBuffer buffer;
    const std::string path = Path("w.wav");
    ASSERT_EQ(buffer.Create(MakeWaveFormat(c.tag, 1, 8000, c.bits), path, 1, false), 0);
    buffer.m_nOpenMode = WAVEBUF_WRITE;
    ASSERT_EQ(buffer.BeginBufferedWrite(), 0);
    ASSERT_EQ(buffer.WriteSample(c.value), 1);
    ASSERT_EQ(buffer.EndBufferedWrite(MMIO_DIRTY), 0);
    buffer.Close();
    const std::string file = vxtest::ReadBytes(path);
    // The data starts at 44: 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header.
    // Reading just the sample's size leaves out any pad byte after an odd length.
    EXPECT_EQ(file.substr(44, c.bytes.size()), c.bytes);
  }
  // The table includes both ends of the 24-bit range, so reaching full scale must not count as
  // clipping.
  EXPECT_EQ(g_Clipped, 0);
}

// g_Clipped stays set until somebody clears it, so the test resets it between writes to see which
// one raised it.
TEST_F(WaveBufferTest, ClippingSetsTheClipFlag) {
  CWaveBuffer buffer;
  const std::string path = Path("clip.wav");
  ASSERT_EQ(buffer.Create(MakeWaveFormat(1, 1, 8000, 16), path, 1, false), 0);
  buffer.m_nOpenMode = WAVEBUF_WRITE;
  ASSERT_EQ(buffer.BeginBufferedWrite(), 0);
  buffer.WriteSample(100);
  EXPECT_EQ(g_Clipped, 0);
  // Just above the 24-bit maximum of 8388607, so it is limited to 32767 in the file.
  buffer.WriteSample(9000000);
  EXPECT_EQ(g_Clipped, 1);
  g_Clipped = 0;
  buffer.WriteSample(-9000000);
  EXPECT_EQ(g_Clipped, 1);
  g_Clipped = 0;
  buffer.m_bClipping = false;
  buffer.WriteSample(9000000);  // shifted and stored without limiting
  EXPECT_EQ(g_Clipped, 0);
  ASSERT_EQ(buffer.EndBufferedWrite(MMIO_DIRTY), 0);
  buffer.Close();
  const std::string file = vxtest::ReadBytes(path);
  // The first sample is 100 >> 8 = 0, and the next two are the 16-bit limits. The last was written
  // without limiting: 9000000 >> 8 = 35156 does not fit a signed 16-bit sample, so its bits read
  // back as -30380.
  EXPECT_EQ(file.substr(44), Le16(0) + Le16(32767) + Le16(0x8000) + Le16(static_cast<uint16_t>(9000000 >> 8)));
}

TEST_F(WaveBufferTest, AbortWritesNothingAndEndsTheLoop) {
  const std::string source = Ramp(20000);
  CWaveBuffer in;
  ASSERT_EQ(in.Open(source, true), 0);
  CWaveBuffer out;
  const std::string path = Path("cancelled.wav");
  ASSERT_EQ(out.Create(MakeWaveFormat(1, 1, 44100, 16), path, 1, false), 0);
  out.m_nOpenMode = WAVEBUF_WRITE;
  ASSERT_EQ(out.BeginBufferedWrite(), 0);
  g_ProcessStart = g_ProcessPos = 0;
  // The range is in bytes: 20000 samples of 16 bits make 40000.
  g_ProcessEnd = in.GetDataSize();
  int32_t *from = nullptr, *to = nullptr;
  int blocks = 0;
  int rc = 0;
  // ReadNextBlock returns 0 while it delivers a block; a nonzero result ends the loop, here with
  // the value of the abort flag.
  while ((rc = in.ReadNextBlock(&from, &to)) == 0) {
    for (int32_t* p = from; p < to; ++p) ASSERT_NE(out.WriteSample(*p), 0);
    // Raised after the second block has been written in full, so the file must hold two default
    // blocks of 4096 samples, 8192 in all.
    if (++blocks == 2) g_Abort = 1;  // Cancel pressed during the second block
  }
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(out.WriteSample(5), 1);  // the flag's value, never a write failure
  ASSERT_EQ(out.EndBufferedWrite(MMIO_DIRTY), 0);
  out.Close();
  // A valid file with correct sizes holding exactly what was written before the abort.
  auto written = wavetest::ReadInternal(path);
  ASSERT_EQ(written.size(), 8192u);
  for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], static_cast<int32_t>(i) << 8);
  if (vxtest::HaveTool("sox")) {
    EXPECT_EQ(wavetest::ToolOutput({"sox", "--i", "-s", path}), "8192");
  }
}

// A run of its own (another thread's) neither moves the main thread's range nor stops on its Cancel.
TEST_F(WaveBufferTest, RunContextKeepsItsOwnRangeAndAbort) {
  const std::string source = Ramp(20000);
  CWaveBuffer in(16, 1000);
  ASSERT_EQ(in.Open(source, true), 0);
  in.m_bLoop = true;
  m_transport.state = kTransportPlaying;  // the main thread's preview would wrap; this run does not
  CWaveBuffer out;
  const std::string path = Path("own.wav");
  ASSERT_EQ(out.Create(MakeWaveFormat(1, 1, 44100, 16), path, 1, false), 0);
  out.m_nOpenMode = WAVEBUF_WRITE;
  ASSERT_EQ(out.BeginBufferedWrite(), 0);
  CRunContext run;
  // Bytes again: the run starts at sample 1000 and covers 5000 samples, which is five blocks of
  // 1000 if nothing stops it.
  run.start = run.pos = 2000;
  run.end = 12000;
  in.SetRunContext(&run);
  out.SetRunContext(&run);
  g_ProcessStart = g_ProcessPos = 0;
  // Chosen to expose a mix-up: a buffer that used the process-wide range would end after 20
  // samples, and one that used g_Abort would return 1 at once.
  g_ProcessEnd = 40;
  g_Abort = 1;  // the main thread's run was cancelled
  ASSERT_GE(in.Seek(run.start, 0), 0);
  int32_t *from = nullptr, *to = nullptr;
  int blocks = 0;
  int rc = 0;
  while ((rc = in.ReadNextBlock(&from, &to)) == 0) {
    for (int32_t* p = from; p < to; ++p) ASSERT_NE(out.WriteSample(*p), 0);
    // 7 differs from g_Abort's 1, so the results below show which of the two flags was returned.
    if (++blocks == 3) run.abort = 7;  // this run's own Cancel
  }
  EXPECT_EQ(rc, 7);
  EXPECT_EQ(blocks, 3);
  EXPECT_EQ(g_ProcessPos, 0);
  // Three written blocks and the one read during the abort advance the position by four times 2000
  // bytes, from 2000 to 10000.
  EXPECT_EQ(run.pos, 10000);  // the block that reported the abort was read, not written
  EXPECT_EQ(out.WriteSample(5), 7);
  ASSERT_EQ(out.EndBufferedWrite(MMIO_DIRTY), 0);
  out.Close();
  auto written = wavetest::ReadInternal(path);
  ASSERT_EQ(written.size(), 3000u);
  for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], RampValue(1000 + static_cast<int64_t>(i)));

  // At the end of its range the run stops, whatever the transport plays.
  run.abort = 0;
  // The context is at its end while m_bLoop is set and the transport plays, which is the state in
  // which a process-wide run would wrap.
  run.pos = run.end;
  EXPECT_EQ(in.ReadNextBlock(&from, &to), 1);
  // Without the context the buffer is back on the process-wide flag.
  out.SetRunContext(nullptr);
  // g_Abort is still 1 from the start of the run, and that is what comes back now.
  EXPECT_EQ(out.WriteSample(5), 1);
}

// Block boundaries, history and look-ahead continuity over a ramp, for several shapes of the loop.
TEST_F(WaveBufferTest, BlockLoopKeepsHistoryAndLookAhead) {
  struct Case {
    int32_t history, block, historyLength, lookAhead, frames, channels;
    int64_t start, end;  // bytes; end 0: the whole file
  } cases[] = {
      {4096, 4096, 0, 0, 10000, 1, 0, 0},      {4096, 4096, 100, 50, 10000, 1, 0, 0},
      {64, 256, 64, 32, 3000, 2, 400, 8000},   {16, 128, 300, 0, 1000, 1, 0, 0},   // history grows the area
      {4096, 8192, 512, 1024, 40000, 2, 4, 0}, {4096, 4096, 10, 10, 30, 1, 0, 0},  // range shorter than a block
      {16, 256, 0, 300, 1000, 1, 0, 0},                                            // the file ends inside a look-ahead
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.block) + " history " + std::to_string(c.historyLength) + " look-ahead " +
                 std::to_string(c.lookAhead));
    const std::string path = Ramp(c.frames, c.channels);
    CWaveBuffer buffer(c.history, c.block);
    ASSERT_EQ(buffer.Open(path, true), 0);
    // Reserves room for the history in front of the block. It can replace the sample area, so it
    // runs before the first read; the row with history 300 and an initial area of 16 needs this.
    ASSERT_TRUE(buffer.SetPreroll(c.historyLength));
    buffer.m_nLookAhead = c.lookAhead;
    const int64_t end = c.end ? c.end : buffer.GetDataSize();
    g_ProcessStart = g_ProcessPos = c.start;
    g_ProcessEnd = end;
    ASSERT_GE(buffer.Seek(c.start, 0), 0);
    int32_t *from = nullptr, *to = nullptr;
    // Two bytes per sample, so a start at byte 400 is sample 200. The ramp counts interleaved
    // samples, so the channel count does not enter here.
    int64_t expected = c.start / 2;  // the sample index the next block starts at
    bool first = true;
    int lastFlags = 0;
    while (buffer.ReadNextBlock(&from, &to) == 0) {
      // Blocks are delivered at the same address. The samples before it are the saved history,
      // which lets a filter read from[-h] without a special case at block borders.
      ASSERT_EQ(from, buffer.m_pDataStart);
      const int64_t n = to - from;
      ASSERT_GT(n, 0);
      for (int64_t i = 0; i < n; ++i) ASSERT_EQ(from[i], RampValue(expected + i)) << i;
      // History: the samples just before the block, or zeros before the first one.
      for (int64_t h = 1; h <= c.historyLength; ++h) {
        const int32_t want = (first || expected - h < 0) ? 0 : RampValue(expected - h);
        // A first block that starts inside the file is left out, because this loop does not call
        // ReadPreroll and so asks for no real history there. From the second block on, the history
        // must be the samples just delivered.
        if (!first || c.start == 0) {
          ASSERT_EQ(from[-h], want) << "history " << h;
        }
      }
      // Look-ahead: the first samples of the next block (up to the end of the file).
      if (!buffer.m_nLastBlock) {
        // A block that is not marked as the last is full. A shorter one may appear only at the end
        // of the range.
        ASSERT_EQ(n, c.block);
        // The file's end bounds the look-ahead. With a block of 256 and a look-ahead of 300 in a
        // file of 1000 samples, the block ending at 768 has only 232 samples after it to compare.
        for (int64_t l = 0; l < c.lookAhead && expected + n + l < static_cast<int64_t>(c.frames) * c.channels; ++l) {
          ASSERT_EQ(to[l], RampValue(expected + n + l)) << "look-ahead " << l;
        }
      }
      lastFlags += buffer.m_nLastBlock;
      expected += n;
      first = false;
    }
    EXPECT_EQ(expected, end / 2);
    // The flag must be raised once per run, so that code which flushes its tail on the last block
    // does so a single time.
    EXPECT_EQ(lastFlags, 1);
    EXPECT_EQ(g_ProcessPos, end);
    EXPECT_EQ(buffer.ReadNextBlock(&from, &to), 1);
  }
}

// Decodes a ramp of 16-bit mono samples in uneven packets, as a Windows Media decoder does.
class FakeWmaReader : public IWmaReader {
 public:
  explicit FakeWmaReader(int samples) : m_samples(samples) {}
  // Reports the stream as 16-bit mono at 22050 Hz with two bytes per sample, and the test checks
  // that the buffer adopts this format and size.
  int Open(const std::string&, WAVEFORMATEX* format, uint32_t* totalBytes) override {
    *format = MakeWaveFormat(1, 1, 22050, 16);
    *totalBytes = static_cast<uint32_t>(m_samples * 2);
    return 0;
  }
  int64_t Read(void* destination, int64_t bytes) override {
    auto* out = static_cast<uint8_t*>(destination);
    // Delivers the smallest of the room offered, one packet of 333 samples and what is left.
    // Blocks of 256 never line up with that, so the buffer has to join or split packets. Once the
    // samples are used up this is 0, which signals the end.
    int64_t n = std::min<int64_t>({bytes / 2, 333, m_samples - m_next});  // at most one packet per call
    // The ramp is on the 24-bit scale; shifting it down by 8 gives the 16-bit value the stream
    // carries.
    for (int64_t i = 0; i < n; ++i) wave::PutLe16(out + 2 * i, static_cast<uint16_t>(RampValue(m_next + i) >> 8));
    m_next += n;
    return n * 2;
  }
  void Close() override {}
  int m_samples;
  int64_t m_next = 0;
};

TEST_F(WaveBufferTest, WindowsMediaBlocksStayABlockApartWithLookAhead) {
  const int samples = 5000;
  // The factory is a global hook, so it is installed before the .wma file is opened and removed at
  // the end of the test.
  CodecFactory().makeWma = [samples] { return std::make_unique<FakeWmaReader>(samples); };
  CWaveBuffer buffer(64, 256);
  // A WAV file first: the format then reported must be the Windows Media one, not this file's.
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.sampleRate = 48000;
  vxtest::WriteWav(Path("first.wav"), spec, std::vector<int32_t>(20, 0));
  ASSERT_EQ(buffer.Open(Path("first.wav"), true), 0);
  ASSERT_EQ(buffer.Open(Path("song.wma"), true), 0);
  WAVEFORMATEX f;
  buffer.GetFormat(&f);
  EXPECT_EQ(f.nChannels, 1);
  EXPECT_EQ(f.nSamplesPerSec, 22050u);
  EXPECT_EQ(buffer.GetDataSize(), samples * 2u);

  buffer.m_nLookAhead = 100;
  g_ProcessStart = g_ProcessPos = 0;
  g_ProcessEnd = buffer.GetDataSize();
  int32_t *from = nullptr, *to = nullptr;
  int64_t expected = 0;
  while (buffer.ReadNextBlock(&from, &to) == 0) {
    const int64_t n = to - from;
    ASSERT_GT(n, 0);
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(from[i], RampValue(expected + i)) << expected + i;
    if (!buffer.m_nLastBlock) {
      // Even with short packets, a block other than the last has to be full; otherwise the next
      // one would not start 256 samples later.
      ASSERT_EQ(n, 256);
      for (int64_t l = 0; l < 100 && expected + n + l < samples; ++l) ASSERT_EQ(to[l], RampValue(expected + n + l));
    }
    expected += n;
  }
  EXPECT_EQ(expected, samples);
  buffer.Close();
  // The lambda would otherwise stay installed for tests that run later in this process.
  CodecFactory().makeWma = nullptr;
}

// Unlike the plain block loop, a run that starts inside the file can fill its history with the
// samples that precede the start. The order matters: SetPreroll makes the room, Seek sets the
// position, ReadPreroll loads the history, and then the first block is read.
TEST_F(WaveBufferTest, PrerollReadsRealHistory) {
  const std::string path = Ramp(5000);
  CWaveBuffer buffer(16, 256);
  ASSERT_EQ(buffer.Open(path, true), 0);
  ASSERT_TRUE(buffer.SetPreroll(100));
  g_ProcessStart = g_ProcessPos = 2000;  // byte 2000 = sample 1000
  g_ProcessEnd = 4000;
  ASSERT_GE(buffer.Seek(2000, 0), 0);
  // ReadPreroll returns true on failure, the reverse of SetPreroll, which returns true on success.
  EXPECT_FALSE(buffer.ReadPreroll());
  int32_t *from, *to;
  ASSERT_EQ(buffer.ReadNextBlock(&from, &to), 0);
  EXPECT_EQ(from[0], 1000 << 8);
  for (int h = 1; h <= 100; ++h) ASSERT_EQ(from[-h], (1000 - h) << 8);
  // Near the start of the data the history is silence, never header bytes.
  ASSERT_TRUE(buffer.SetPreroll(100));
  // Byte 60 is sample 30, so 30 of the 100 history samples exist in the file and the other 70 must
  // be zero.
  g_ProcessStart = g_ProcessPos = 60;
  ASSERT_GE(buffer.Seek(60, 0), 0);
  EXPECT_FALSE(buffer.ReadPreroll());
  ASSERT_EQ(buffer.ReadNextBlock(&from, &to), 0);
  EXPECT_EQ(from[0], 30 << 8);
  for (int h = 1; h <= 30; ++h) ASSERT_EQ(from[-h], (30 - h) << 8);
  for (int h = 31; h <= 100; ++h) ASSERT_EQ(from[-h], 0);
}

TEST_F(WaveBufferTest, LoopWrapsWhilePlaying) {
  const std::string path = Ramp(1000);
  CWaveBuffer buffer(16, 256);
  ASSERT_EQ(buffer.Open(path, true), 0);
  buffer.m_bLoop = true;
  g_ProcessStart = g_ProcessPos = 200;
  // Bytes 200 to 600 hold 200 samples, fewer than a block of 256, so one read delivers the whole
  // range and the next must either stop or wrap.
  g_ProcessEnd = 600;
  buffer.Seek(200, 0);
  int32_t *from, *to;
  ASSERT_EQ(buffer.ReadNextBlock(&from, &to), 0);
  EXPECT_EQ(to - from, 200);
  EXPECT_EQ(buffer.ReadNextBlock(&from, &to), 1);  // stopped: no wrap
  m_transport.state = kTransportPlaying;
  ASSERT_EQ(buffer.ReadNextBlock(&from, &to), 0);
  // The wrap goes back to g_ProcessStart, byte 200 or sample 100, not to the start of the file.
  EXPECT_EQ(from[0], 100 << 8);
  EXPECT_EQ(to - from, 200);
}

TEST_F(WaveBufferTest, ExtensionsChooseTheReader) {
  const std::string path = Ramp(10);
  const std::string upper = Path("UPPER.WAV");
  std::filesystem::copy_file(path, upper);
  CWaveBuffer buffer;
  // The match ignores case, so an upper-case extension picks the same WAV reader.
  EXPECT_EQ(buffer.Open(upper, true), 0);
  EXPECT_EQ(buffer.GetDataSize(), 20u);
  // This file does not exist either, yet the result is 104 and not the 103 of a missing WAV file:
  // the extension is judged before the file is looked for.
  EXPECT_EQ(buffer.Open(Path("x.aiff"), true), 104);
  EXPECT_EQ(buffer.Open(Path("x.mp3"), true), 104);  // no codec library installed here
  EXPECT_EQ(buffer.Open(Path("missing.wav"), true), 103);
}

// With a format but no file, WriteSample appends to the sample area in memory, which is how one
// buffer can pass samples on to another.
TEST_F(WaveBufferTest, InMemoryLinksGrowAndKeepHistory) {
  CWaveBuffer link(16, 8);
  link.m_bClipping = false;
  link.SetFormat(MakeWaveFormat(1, 1, 44100, 16));
  for (int i = 0; i < 20; ++i) ASSERT_EQ(link.WriteSample(i * 1000), 1);
  // Twenty samples fit neither 8 nor 16, so doubling the block size ends at 32.
  EXPECT_EQ(link.m_nBlockSize, 32);
  ASSERT_EQ(link.GetEndPtr() - link.m_pDataStart, 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(link.m_pDataStart[i], i * 1000);
  link.m_nHistoryLength = 4;
  link.ResetKeepHistory();
  // The last four samples written, 16000 to 19000, move in front of the start, with the newest
  // nearest to it: h = 1 gives 19000.
  for (int h = 1; h <= 4; ++h) EXPECT_EQ(link.m_pDataStart[-h], (20 - h) * 1000);
  // The write position is back at the start, so the next samples replace the old block while its
  // tail stays readable as history.
  EXPECT_EQ(link.GetEndPtr(), link.m_pDataStart);
  link.m_bGrowable = false;
  for (int i = 0; i < 32; ++i) ASSERT_EQ(link.WriteSample(i), 1);
  // Without growth the block takes exactly its 32 samples, and the next write is refused with 0
  // instead of enlarging the area.
  EXPECT_EQ(link.WriteSample(1), 0);
}

// A history that cannot be had leaves a buffer without an area whose reads and writes fail safely.
TEST_F(WaveBufferTest, FailedHistoryAllocationLeavesABufferThatFailsSafely) {
  const std::string path = Ramp(3000);
  CWaveBuffer buffer(16, 256);
  ASSERT_EQ(buffer.Open(path, true), 0);
  // That many int32_t samples would need almost 8 GiB in front of the block.
  EXPECT_FALSE(buffer.SetPreroll(std::numeric_limits<int32_t>::max()));
  EXPECT_EQ(m_boxes.LastText(), "Out Of Memory in WaveBuffer Allocation");
  EXPECT_EQ(buffer.m_pDataStart, nullptr);
  g_ProcessStart = g_ProcessPos = 0;
  g_ProcessEnd = buffer.GetDataSize();
  int32_t *from = nullptr, *to = nullptr;
  // From here on each call reports the lack of an area in its own way: 1 ends the block loop, true
  // is ReadPreroll's failure, -1 is ReadBlock's error and 0 means no raw data. Callers depend on
  // these differing values.
  EXPECT_EQ(buffer.ReadNextBlock(&from, &to), 1);
  EXPECT_TRUE(buffer.ReadPreroll());
  EXPECT_EQ(buffer.ReadBlock(256), -1);
  EXPECT_EQ(buffer.ReadRawBlock(), 0);
  const uint8_t raw[4] = {1, 2, 3, 4};
  EXPECT_EQ(buffer.LoadRawData(0, 4, raw), 0);
  // Returns nothing to check; the point is that it runs without touching the null area.
  buffer.ResetKeepHistory();
  CWaveBuffer link(16, 8);
  EXPECT_FALSE(link.SetPreroll(std::numeric_limits<int32_t>::max()));
  EXPECT_EQ(link.WriteSample(1), 0);  // an in-memory write has nowhere to go
  EXPECT_FALSE(link.GrowBuffer());
  // A later history that fits gives the buffer its area back.
  ASSERT_TRUE(buffer.SetPreroll(100));
  ASSERT_GE(buffer.Seek(0, 0), 0);
  ASSERT_EQ(buffer.ReadNextBlock(&from, &to), 0);
  // The start of the block shows real samples again, so the failed request left the file and its
  // format usable.
  EXPECT_EQ(from[10], RampValue(10));
}

TEST_F(WaveBufferTest, WriteAndPlayStreamsFullBlocks) {
  CWaveBuffer stream(16, 4);
  stream.SetFormat(MakeWaveFormat(1, 1, 8000, 16));
  stream.m_nOpenMode = WAVEBUF_PLAY;
  // With blocks of 4, ten samples complete two blocks, 0 to 3 and 4 to 7, while 8 and 9 wait in
  // the buffer.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(stream.WriteSample(i), 1);
  ASSERT_EQ(m_transport.blocks.size(), 2u);
  EXPECT_EQ(m_transport.blocks[1], (std::vector<int32_t>{4, 5, 6, 7}));
  // A device that gives up because the user cancelled ends the run as an abort, not a failure.
  m_transport.abortOnQueue = true;
  // 10 and 11 complete the third block, which the fake refuses while raising g_Abort. The write
  // that follows then returns the flag's 1, so a caller testing for 0 does not report a write
  // error.
  stream.WriteSample(10);
  stream.WriteSample(11);
  EXPECT_EQ(stream.WriteSample(12), 1);
  EXPECT_EQ(g_Abort, 1);
}

TEST_F(WaveBufferTest, PartFilesStartFreshBesideTheBuffersPath) {
  const std::string path = Path("long.wav");
  // The name of the first part file is already taken, so the test fails if the writer appends to
  // it or avoids it instead of replacing it.
  vxtest::WriteBytes(m_temp / "long_part1.wav", "leftover of an earlier run");
  CWaveBuffer out;
  ASSERT_EQ(out.Create(MakeWaveFormat(1, 2, 44100, 16), path, 1, false), 0);
  out.m_nOpenMode = WAVEBUF_WRITE;
  out.m_dwPartFileLimit = 40000;
  ASSERT_EQ(out.BeginBufferedWrite(), 0);
  // The limit is checked each time the 64 KB write buffer goes out: 32767 samples per file here.
  const int total = 80000;
  for (int i = 0; i < total; ++i) ASSERT_EQ(out.WriteSample((i % 1000) << 8), 1);
  ASSERT_EQ(out.EndBufferedWrite(MMIO_DIRTY), 0);
  out.Close();
  // Counts the extra files only; the one at the buffer's own path is not a part.
  EXPECT_EQ(out.m_nPartCount, 2);
  size_t sum = 0;
  for (const char* name : {"long.wav", "long_part1.wav", "long_part2.wav"}) {
    SCOPED_TRACE(name);
    int rc = -1;
    auto v = wavetest::ReadInternal(Path(name), &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_FALSE(v.empty());
    // The first sample of a file continues where the file before it ended. The second one starts
    // at sample 32767, so it must hold 767 << 8.
    EXPECT_EQ(v[0], static_cast<int32_t>(sum % 1000) << 8);
    sum += v.size();
  }
  EXPECT_EQ(sum, static_cast<size_t>(total));
}

// A run of samples written at once gives the file, the clip flag and the part files that writing
// them one by one gives, in every word length, across many write-buffer boundaries.
TEST_F(WaveBufferTest, WritingARunOfSamplesEqualsWritingThemOneByOne) {
  std::vector<int32_t> samples(150001);
  // Spreads the values from -10000000 to just below 10000000, beyond the 24-bit range on both
  // sides, so that both ways of writing meet samples to be limited.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>((i * 7919) % 20000000) - 10000000;
  struct Case {
    uint16_t tag;
    uint16_t bits;
  } cases[] = {{1, 8}, {1, 16}, {1, 24}, {1, 32}, {3, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tag << "/" << c.bits);
    std::string bytes[2];
    int clipped[2] = {};
    for (int way = 0; way < 2; ++way) {
      const std::string path = Path(way ? "block.wav" : "single.wav");
      CWaveBuffer out;
      ASSERT_EQ(out.Create(MakeWaveFormat(c.tag, 2, 44100, c.bits), path, 1, false), 0);
      out.m_nOpenMode = WAVEBUF_WRITE;
      // Low enough that 16-bit output, about 300000 bytes, spills into part files, while the
      // 150001 bytes of the 8-bit case stay below it.
      out.m_dwPartFileLimit = 200000;
      ASSERT_EQ(out.BeginBufferedWrite(), 0);
      g_Clipped = 0;
      if (way == 0) {
        for (int32_t x : samples) ASSERT_EQ(out.WriteSample(x), 1);
      } else {
        // An odd count ends the first run in the middle of a stereo frame, so the second call must
        // carry on with the right channel.
        ASSERT_EQ(out.WriteSampleBlock(samples.data(), 70001), 1);
        ASSERT_EQ(out.WriteSampleBlock(samples.data() + 70001, static_cast<int64_t>(samples.size()) - 70001), 1);
      }
      clipped[way] = g_Clipped;
      ASSERT_EQ(out.EndBufferedWrite(MMIO_DIRTY), 0);
      const int parts = out.m_nPartCount;
      out.Close();
      // The part count goes into the compared text, so a different number of files is caught as
      // well as different contents.
      bytes[way] = vxtest::ReadBytes(path) + "|" + std::to_string(parts);
      for (int part = 1; part <= parts; ++part)
        bytes[way] += vxtest::ReadBytes(Path((way ? "block_part" : "single_part") + std::to_string(part) + ".wav"));
    }
    EXPECT_EQ(clipped[0], 1);
    EXPECT_EQ(clipped[1], clipped[0]);
    // EXPECT_EQ would print both contents on a mismatch, hundreds of kilobytes of binary data.
    EXPECT_TRUE(bytes[1] == bytes[0]) << "the two ways wrote different files";
  }
}

TEST_F(WaveBufferTest, SilenceIsWholeFramesOfZero) {
  CWaveBuffer out;
  const std::string path = Path("silence.wav");
  ASSERT_EQ(out.Create(MakeWaveFormat(1, 2, 44100, 24), path, 1, false), 0);
  // Needs no BeginBufferedWrite and no Close: when it returns, the file is complete, including the
  // size in its header. Half a second is 22050 frames of 6 bytes.
  ASSERT_TRUE(out.WriteSilence(0.5));
  const std::string bytes = vxtest::ReadBytes(path);
  ASSERT_EQ(bytes.size(), 44u + 22050u * 6u);
  EXPECT_EQ(bytes.substr(40, 4), Le32(22050 * 6));
  EXPECT_EQ(bytes.find_first_not_of('\0', 44), std::string::npos);
  CWaveBuffer eight;
  ASSERT_EQ(eight.Create(MakeWaveFormat(1, 1, 8000, 8), Path("s8.wav"), 1, false), 0);
  ASSERT_TRUE(eight.WriteSilence(0.001));
  // 0.001 s at 8000 Hz is 8 samples. Unsigned 8-bit audio has its centre at 0x80, so zero bytes
  // here would be full negative scale.
  EXPECT_EQ(vxtest::ReadBytes(m_temp / "s8.wav").substr(44), std::string(8, '\x80'));
  // Silence written over the start of an existing file keeps the samples after it.
  const std::string ramp = Ramp(1000);
  CWaveBuffer over;
  // Mode 2 opens the existing file and keeps its contents, where mode 1 in the other tests starts
  // a new one.
  ASSERT_EQ(over.Create(MakeWaveFormat(1, 1, 44100, 16), ramp, 2, false), 0);
  // The duration is a fraction that stands for exactly 100 frames; losing one to rounding would
  // leave RampValue(99) at index 99 and fail the loop below.
  ASSERT_TRUE(over.WriteSilence(100 / 44100.0));
  auto samples = wavetest::ReadInternal(ramp);
  ASSERT_EQ(samples.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(samples[i], i < 100 ? 0 : RampValue(i)) << i;
}

// Feeds silence to DitherSample, so the result is the dither alone, on the 24-bit scale where one
// 16-bit step is 256.
TEST_F(WaveBufferTest, DitherStaysWithinTwoTargetSteps) {
  CWaveBuffer buffer;
  buffer.SetFormat(MakeWaveFormat(1, 2, 44100, 16));
  for (int type : {DITHER_FLAT, DITHER_TRIANGULAR, DITHER_SHAPED}) {
    SCOPED_TRACE(type);
    buffer.SetDither(type);
    double sum = 0;
    int lo = 0, hi = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
      const int d = buffer.DitherSample(0, 16);
      lo = std::min(lo, d);
      hi = std::max(hi, d);
      sum += d;
    }
    // Flat and triangular dither may reach two steps, 512, to either side. The shaped type feeds
    // error back and gets a wider bound of eight steps, 2048.
    EXPECT_GE(lo, type == DITHER_SHAPED ? -2048 : -512);
    EXPECT_LE(hi, type == DITHER_SHAPED ? 2048 : 512);
    EXPECT_LT(hi - lo, 4096);
    // The lower bound on the spread catches dither that has been switched off or is stuck at one
    // value.
    EXPECT_GT(hi - lo, 256);
    EXPECT_NEAR(sum / n, 0.0, 16.0);  // no offset of the dither's own
  }
  buffer.SetDither(DITHER_FLAT);
  // At 24 bits one step is 1 on the internal scale, so the dither shrinks with the target word
  // length; at 32 bits the sample passes unchanged.
  for (int i = 0; i < 1000; ++i) EXPECT_LE(std::abs(buffer.DitherSample(0, 24)), 1);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(buffer.DitherSample(77, 32), 77);
}

TEST_F(WaveBufferTest, DeleteRangeInPlaceKeepsTrailingChunks) {
  vxtest::WavSpec spec;
  spec.channels = 2;
  // A chunk after the audio has to move forward when the audio shrinks, which is the part of an
  // edit in place that is easiest to damage.
  spec.chunksAfter = {{"LIST", "INFOICMTnote"}};
  std::vector<int32_t> samples(2000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>(i) << 8;
  const std::string path = Path("edit.wav");
  vxtest::WriteWav(path, spec, samples);
  const std::string before = vxtest::ReadBytes(path);

  CWaveBuffer buffer;
  ASSERT_EQ(buffer.Open(path, false), 0);
  // Refused because the end lies before the start. The data is 4000 bytes long, so the next call
  // is refused too, and the comparison below shows that neither touched the file.
  EXPECT_FALSE(buffer.DeleteRange(4000, 3000));
  EXPECT_FALSE(buffer.DeleteRange(100, 4004));  // beyond the data
  EXPECT_EQ(m_boxes.LastText(), "Cut size does not match file size");
  EXPECT_EQ(vxtest::ReadBytes(path), before);

  // A stereo 16-bit frame has 4 bytes, so both ends round down to a multiple of 4. 600 bytes go,
  // which is 300 samples.
  ASSERT_TRUE(buffer.DeleteRange(402, 1001));  // frame aligned to 400..1000
  auto v = wavetest::ReadInternal(path);
  ASSERT_EQ(v.size(), 2000u - 300u);
  EXPECT_EQ(v[199], 199 << 8);
  // Byte 1000 was sample 500, and it now follows sample 199 directly.
  EXPECT_EQ(v[200], 500 << 8);
  EXPECT_EQ(v.back(), 1999 << 8);
  const std::string after = vxtest::ReadBytes(path);
  EXPECT_EQ(after.size(), before.size() - 600);
  // 8 bytes of chunk header and 12 of payload: the chunk ends the file, unchanged.
  EXPECT_EQ(after.substr(after.size() - 20), vxtest::Chunk("LIST", "INFOICMTnote"));
  // The RIFF size leaves out the 8 bytes of its own header and has to follow the shorter file.
  EXPECT_EQ(after.substr(4, 4), Le32(static_cast<uint32_t>(after.size() - 8)));
}

// Cut list that records calls and serves invented data, so a test can tell whether the buffer went
// through it or read the file itself. Edits return 0 for success, apart from AddPasteOver, which
// refuses with -1 to exercise the failure path.
class FakeCutList : public ICutList {
 public:
  int Open(const std::string& path, const WAVEFORMATEX&, uint32_t dataBytes, bool) override {
    open = true;
    openedPath = path;
    total = dataBytes;
    return 0;
  }
  bool IsOpen() const override { return open; }
  void SetClosed() override { open = false; }
  bool KeepsSession() const override { return false; }
  uint32_t GetTotalBytes() const override { return total; }
  uint32_t GetReadPosition() const override { return position; }
  void Rewind() override { position = 0; }
  int64_t Read(void* destination, int64_t bytes) override {
    auto* out = static_cast<uint8_t*>(destination);
    int64_t n = std::min<int64_t>(bytes, total - position);
    // The bytes alternate 1, 0, so a little-endian 16-bit sample is 1, or 256 on the internal
    // scale. The ramp file starts with 0, so the two sources cannot be confused.
    for (int64_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((position + i) & 1 ? 0 : 1);
    position += static_cast<uint32_t>(n);
    return n;
  }
  int64_t Seek(int64_t offset, int origin) override {
    // Origin 0 is absolute; other origins are treated as relative to the current position.
    position = static_cast<uint32_t>(origin == 0 ? offset : position + offset);
    return position;
  }
  void CloseSegmentFiles() override { ++segmentCloses; }
  void ClearSegments() override {}
  void ClearEdits() override {}
  void ClearPaths() override {}
  void DiscardSession() override { discarded = true; }
  int AddCut(int64_t start, int64_t end) override {
    cuts.emplace_back(start, end);
    return 0;
  }
  int AddPasteInsert(const std::string&, int64_t) override { return 0; }
  int AddPasteOver(const std::string&, int64_t, int64_t) override { return -1; }
  int AddInterpolate(const std::string&, int64_t, int64_t, const std::string&, const char*, int64_t) override {
    return 0;
  }
  int AddFilter(const std::string&, int64_t, int64_t, int64_t, const std::string&, const char*, int64_t) override {
    return 0;
  }
  bool SaveEditedFile(const BextChunk*, const std::string&) override { return true; }
  bool SetMarkers(const MarkerSlot*, int) override { return true; }
  void GetMarkers(MarkerSlot*, int* count) override { *count = 0; }
  int32_t GetPeakMax(int64_t, int64_t, int32_t* right) override {
    *right = 7;
    return 9;
  }
  bool SeekPeaks(int64_t) override { return true; }
  int64_t ReadPeaks(void*, int64_t) override { return 0; }

  bool open = false;
  bool discarded = false;
  int segmentCloses = 0;
  std::string openedPath;
  uint32_t total = 0;
  uint32_t position = 0;
  std::vector<std::pair<int64_t, int64_t>> cuts;
};

TEST_F(WaveBufferTest, FastEditReadsAndEditsThroughTheCutList) {
  // Borrowed pointer: the factory hands ownership to the buffer, so it may be used only while the
  // buffer keeps the list.
  FakeCutList* fake = nullptr;
  CutListFactory() = [&fake] {
    auto list = std::make_unique<FakeCutList>();
    fake = list.get();
    return list;
  };
  const std::string path = Ramp(100, 2);
  CWaveBuffer buffer;
  // Has to be set before Open, which then asks the factory for a cut list.
  buffer.m_bFastEdit = true;
  ASSERT_EQ(buffer.Open(path, false), 0);
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(fake->openedPath, path);
  EXPECT_EQ(buffer.GetDataSize(), 400u);
  EXPECT_FALSE(buffer.IsOpen());  // the cut list reads the file through its own handles
  // Four samples of 16 bits, reported as 8 bytes.
  ASSERT_EQ(buffer.ReadBlock(4), 8);
  EXPECT_EQ(buffer.GetReadPtr()[0], 256);
  EXPECT_TRUE(buffer.DeleteRange(5, 103));
  ASSERT_EQ(fake->cuts.size(), 1u);
  // The range is aligned to 4-byte frames before it is queued: 5 becomes 4 and 103 becomes 100.
  EXPECT_EQ(fake->cuts[0].first, 4);
  EXPECT_EQ(fake->cuts[0].second, 100);
  // The queue calls return true on failure, the reverse of DeleteRange above, so the accepted
  // interpolation on the next line gives false.
  EXPECT_TRUE(buffer.QueuePasteOver("x.wav", 0, 4));  // the cut list refused
  EXPECT_FALSE(buffer.QueueInterpolate("x.wav", "label", 0, 4));
  int32_t right = 0;
  EXPECT_EQ(buffer.GetPeakLevel(0, 400, &right), 9);
  EXPECT_EQ(right, 7);
  EXPECT_TRUE(buffer.CloseCutList(false));
  // The list object still exists after the close, which is what makes these checks through the
  // borrowed pointer possible.
  EXPECT_TRUE(fake->discarded);
  EXPECT_FALSE(fake->open);
  CutListFactory() = nullptr;
}

// Reuses one buffer for a broadcast file, then a plain one, then no file at all, to check that
// nothing of the earlier choice remains.
TEST_F(WaveBufferTest, CreateChoosesWriterAndBext) {
  CWaveBuffer out;
  ASSERT_EQ(out.Create(MakeWaveFormat(1, 2, 44100, 16), Path("b.wav"), 1, true), 0);
  EXPECT_TRUE(out.IsBroadcastWave());
  ASSERT_NE(out.GetBext(), nullptr);
  EXPECT_EQ(out.GetBext()->GetLength(), 858u);
  out.AddCodingHistory("T");
  std::vector<std::string> lines;
  ASSERT_TRUE(out.GetBext()->GetCodingHistory(lines));
  EXPECT_EQ(lines[0], "A=PCM,F=44100,W=16,M=Stereo,T=T");
  out.Close();
  ASSERT_EQ(out.Create(MakeWaveFormat(1, 2, 44100, 16), Path("p.wav"), 1, false), 0);
  EXPECT_FALSE(out.IsBroadcastWave());
  EXPECT_TRUE(out.GetBext()->Empty());
  EXPECT_FALSE(out.CreateFileIO(WAVE_DEST_MP3));  // no codec library installed here
  EXPECT_TRUE(out.CreateFileIO(WAVE_DEST_NONE));
  EXPECT_EQ(out.GetFileIO(), nullptr);
  // Without a file object, the block writers report -1 instead of using the null pointer.
  EXPECT_EQ(out.WriteBlock(4), -1);
  EXPECT_EQ(out.WriteSamples(nullptr, 0), -1);
  MarkerSlot markers[kMaxMarkers] = {};
  markers[0].position = 1000;
  markers[1].position = 44100 * 4;
  // Supplies the old byte rate, 44100 * 4, for the scaling below.
  out.SetFormat(MakeWaveFormat(1, 2, 44100, 16));
  out.ScaleMarkerPositions(2, markers, 48000 * 4);
  // 1000 bytes are 250 frames; times 48000 / 44100 that is 272.1, cut to 272 frames or 1088 bytes.
  // The second marker, at one second, lands on one second of the new rate.
  EXPECT_EQ(markers[0].position, 1088u);
  EXPECT_EQ(markers[1].position, 48000u * 4u);
}

}  // namespace
