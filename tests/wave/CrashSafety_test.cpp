// Writes killed at random moments (a child process gets SIGKILL): the file left behind must open
// in our reader and in sox, hold only the samples that were written, and lose at most the last
// second of sound; a cut leaves the old file or the new one, never a mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "WaveTestUtil.h"
#include "support/TestWav.h"
#include "wave/BW32WaveIO.h"
#include "wave/Riff.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveFileUtils.h"

namespace {

constexpr int kRate = 8000;
constexpr int kChannels = 2;
constexpr int kBytesPerSecond = kRate * kChannels * 2;

// The sample the writers below put at index i (16-bit steps in the internal scale).
int32_t Pattern(int64_t i) { return static_cast<int32_t>(((i * 7919) % 65536) - 32768) * 256; }

// Runs `work` in a child process and kills it after `delay`; true when the child was still running.
// With `waitReady`, the delay starts once the child calls SignalReady() (or ends), so a loaded
// machine cannot kill it before it has made its file.
int g_readyFd = -1;
void SignalReady() {
  const char byte = 1;
  if (g_readyFd >= 0 && ::write(g_readyFd, &byte, 1) != 1) ::_exit(3);
}
bool KillDuring(const std::function<void()>& work, std::chrono::microseconds delay, bool waitReady = false) {
  int ready[2] = {-1, -1};
  if (waitReady && ::pipe(ready) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    if (waitReady) {
      ::close(ready[0]);
      g_readyFd = ready[1];
    }
    work();
    ::_exit(0);
  }
  if (waitReady) {
    ::close(ready[1]);
    char byte = 0;
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
  }
  std::this_thread::sleep_for(delay);
  const bool running = ::kill(child, SIGKILL) == 0;
  int status = 0;
  ::waitpid(child, &status, 0);
  return running && WIFSIGNALED(status);
}

class CrashSafetyTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  }
  std::string Path(const std::string& name) { return (m_temp / name).string(); }

  // Every sample our reader gets is the pattern; sox counts as many (or, given soxFrames, what sox
  // counts goes there); returns the frames read.
  static int64_t CheckPatternFile(const std::string& path, int64_t firstIndex = 0, int64_t* soxFrames = nullptr) {
    int rc = -1;
    const auto samples = wavetest::ReadInternal(path, &rc);
    EXPECT_EQ(rc, 0);
    for (size_t i = 0; i < samples.size(); ++i)
      if (samples[i] != Pattern(firstIndex + static_cast<int64_t>(i))) {
        ADD_FAILURE() << "sample " << i << " is not what was written";
        break;
      }
    EXPECT_EQ(samples.size() % kChannels, 0u);
    const int64_t frames = static_cast<int64_t>(samples.size()) / kChannels;
    const std::string soxCount = wavetest::ToolOutput({"sox", "--i", "-s", path});
    if (soxFrames)
      *soxFrames = std::stoll(soxCount.empty() ? "-1" : soxCount);
    else
      EXPECT_EQ(soxCount, std::to_string(frames));
    return frames;
  }
  std::mt19937 m_random{20240506};
};

TEST_F(CrashSafetyTest, AKilledLongWriteLosesAtMostTheLastSecond) {
  const std::string path = Path("recording.wav");
  const int64_t total = int64_t{kRate} * 600 * kChannels;  // ten minutes: never finished in time
  int killed = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::filesystem::remove(path);
    const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(2000, 60000)(m_random));
    killed += KillDuring(
        [&] {
          CWaveBuffer out(4096, 4096);
          if (out.Create(MakeWaveFormat(WAVE_FORMAT_PCM, kChannels, kRate, 16), path, 1, false) != 0) return;
          out.m_nOpenMode = WAVEBUF_WRITE;
          out.BeginBufferedWrite();
          SignalReady();
          for (int64_t i = 0; i < total; ++i) out.WriteSample(Pattern(i));
        },
        delay, /*waitReady=*/true);
    SCOPED_TRACE(attempt);
    const int64_t onDisk = static_cast<int64_t>(std::filesystem::file_size(path)) - 44;
    int64_t soxFrames = -1;
    const int64_t frames = CheckPatternFile(path, 0, &soxFrames);
    // What the file holds beyond the sizes is at most a second of sound and a write buffer (64 KB),
    // for our reader and for a tool that trusts the sizes (sox). A kill before the first size
    // update, which a loaded machine can bring about, leaves sizes of 0: our reader then takes the
    // whole frames on disk, sox none.
    EXPECT_GE(frames * kChannels * 2, onDisk - kBytesPerSecond - 65536) << onDisk;
    EXPECT_LE(soxFrames, frames);
    EXPECT_GE(soxFrames * kChannels * 2, onDisk - kBytesPerSecond - 65536) << onDisk;
  }
  EXPECT_GT(killed, 4);
}

TEST_F(CrashSafetyTest, SizesNeverWrittenReadToTheLastWholeFrame) {
  std::vector<int32_t> samples(2 * 1000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = Pattern(static_cast<int64_t>(i));
  vxtest::WavSpec spec;
  spec.channels = kChannels;
  spec.sampleRate = kRate;
  const std::string good = vxtest::MakeWavBytes(spec, samples);
  struct Case {
    const char* name;
    uint32_t riffSize, dataSize;
    size_t extraBytes;  // a partial frame after the samples
  } cases[] = {
      {"both zero", 0, 0, 3},
      {"data zero, RIFF past the end", 0xFFFFFFFFu, 0, 1},
      {"both past the end", 0xFFFFFFFFu, 0xFFFFFFFFu, 2},
      {"data past the end", static_cast<uint32_t>(good.size() - 8), 0x7FFFFFFFu, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good + std::string(c.extraBytes, '\x55');
    bytes.replace(4, 4, vxtest::Le32(c.riffSize));
    bytes.replace(40, 4, vxtest::Le32(c.dataSize));
    const std::string path = Path("unsized.wav");
    vxtest::WriteBytes(path, bytes);
    int rc = -1;
    EXPECT_EQ(wavetest::ReadInternal(path, &rc), samples);
    EXPECT_EQ(rc, 0);
  }
  // An empty data chunk inside a RIFF size that counts the chunks after it stays empty.
  spec.chunksAfter = {{"LIST", "INFOICMTnote"}};
  vxtest::WriteWav(Path("empty.wav"), spec, {});
  int rc = -1;
  EXPECT_TRUE(wavetest::ReadInternal(Path("empty.wav"), &rc).empty());
  EXPECT_EQ(rc, 0);
}

// A recording cut off by a kill, mended at the next start: its sizes are made to count the whole
// frames on disk, so that a tool that trusts them (sox) reads every one; a torn last frame goes. A
// file whose sizes agree, with chunks after its data, is left byte for byte; so is one that is no
// WAV.
TEST_F(CrashSafetyTest, ACutOffRecordingIsMendedToItsLastWholeFrame) {
  std::vector<int32_t> samples(2 * 1000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = Pattern(static_cast<int64_t>(i));
  vxtest::WavSpec spec;
  spec.channels = kChannels;
  spec.sampleRate = kRate;
  const std::string good = vxtest::MakeWavBytes(spec, samples);
  struct Case {
    const char* name;
    uint32_t riffSize, dataSize;
    size_t extraBytes;
  } cases[] = {
      {"both zero", 0, 0, 3},
      {"sizes of an earlier update", 36 + 400, 400, 1},
      {"both past the end", 0xFFFFFFFFu, 0xFFFFFFFFu, 2},
      {"already whole", static_cast<uint32_t>(good.size() - 8), static_cast<uint32_t>(good.size() - 44), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good + std::string(c.extraBytes, '\0');
    bytes.replace(4, 4, vxtest::Le32(c.riffSize));
    bytes.replace(40, 4, vxtest::Le32(c.dataSize));
    const std::string path = Path("cut off.wav");
    vxtest::WriteBytes(path, bytes);
    EXPECT_TRUE(wavefiles::MendCutOffRecording(path));
    EXPECT_EQ(vxtest::ReadBytes(path), good);
    EXPECT_EQ(CheckPatternFile(path), 1000);
  }
  // A take killed before its first sound reached the disk: the header alone, both sizes still 0.
  const std::string headerOnly = vxtest::MakeWavBytes(spec, {});
  std::string killedAtOnce = headerOnly;
  killedAtOnce.replace(4, 4, vxtest::Le32(0));
  vxtest::WriteBytes(Path("no sound yet.wav"), killedAtOnce);
  EXPECT_TRUE(wavefiles::MendCutOffRecording(Path("no sound yet.wav")));
  EXPECT_EQ(vxtest::ReadBytes(Path("no sound yet.wav")), headerOnly);
  spec.chunksAfter = {{"LIST", "INFOICMTnote"}};
  vxtest::WriteWav(Path("with list.wav"), spec, samples);
  const std::string withList = vxtest::ReadBytes(Path("with list.wav"));
  EXPECT_TRUE(wavefiles::MendCutOffRecording(Path("with list.wav")));
  EXPECT_EQ(vxtest::ReadBytes(Path("with list.wav")), withList);
  vxtest::WriteBytes(Path("notes.wav"), "not a recording at all");
  EXPECT_FALSE(wavefiles::MendCutOffRecording(Path("notes.wav")));
  EXPECT_EQ(vxtest::ReadBytes(Path("notes.wav")), "not a recording at all");
}

TEST_F(CrashSafetyTest, AKilledCutLeavesTheOldOrTheNewFile) {
  // Two megabytes of samples with a LIST after them; the cut removes a stretch near the start.
  std::vector<int32_t> samples(int64_t{kRate} * 60 * kChannels);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = Pattern(static_cast<int64_t>(i));
  vxtest::WavSpec spec;
  spec.channels = kChannels;
  spec.sampleRate = kRate;
  spec.chunksAfter = {{"LIST", "INFOICMTkept note"}};
  const std::string path = Path("cut.wav");
  const std::string before = vxtest::MakeWavBytes(spec, samples);
  auto cut = [&] {
    CWaveBuffer buffer;
    if (buffer.Open(path, false) == 0) buffer.DeleteRange(4000, 400000);
  };
  vxtest::WriteBytes(path, before);
  const auto started = std::chrono::steady_clock::now();
  cut();
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const std::string after = vxtest::ReadBytes(path);
  ASSERT_EQ(after.size(), before.size() - 396000);
  ASSERT_NE(after.find("kept note"), std::string::npos);

  int oldFiles = 0, newFiles = 0;
  for (int attempt = 0; attempt < 12; ++attempt) {
    SCOPED_TRACE(attempt);
    vxtest::WriteBytes(path, before);
    const auto delay =
        std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, took.count() + took.count() / 4)(m_random));
    KillDuring(cut, delay);
    const std::string left = vxtest::ReadBytes(path);
    if (left == before)
      ++oldFiles;
    else if (left == after)
      ++newFiles;
    else
      ADD_FAILURE() << "a mix of the old and the new file";
  }
  EXPECT_EQ(oldFiles + newFiles, 12);
}

// The chunks of a RIFF file in order, as a reader walks them; empty when a header lies outside the
// file or the RIFF chunk.
std::vector<std::pair<std::string, std::string>> WalkChunks(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> chunks;
  if (bytes.size() < 12) return {};
  const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint64_t riffEnd = std::min<uint64_t>(bytes.size(), 8 + wave::GetLe32(raw + 4));
  for (uint64_t pos = 12; pos + 8 <= riffEnd;) {
    const uint32_t size = wave::GetLe32(raw + pos + 4);
    if (pos + 8 + size > bytes.size()) return {};
    chunks.emplace_back(bytes.substr(pos, 4), bytes.substr(pos + 8, std::min<uint32_t>(size, 64)));
    pos += 8 + size + (size & 1);
  }
  return chunks;
}

TEST_F(CrashSafetyTest, AKilledAppendKeepsTheChunksAfterTheData) {
  const int64_t original = int64_t{kRate} * 2 * kChannels;
  std::vector<int32_t> samples(original);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = Pattern(static_cast<int64_t>(i));
  vxtest::WavSpec spec;
  spec.channels = kChannels;
  spec.sampleRate = kRate;
  spec.chunksAfter = {{"LIST", "INFOICMTkept note"}, {"cue ", std::string(28, '\x01')}};
  const std::string before = vxtest::MakeWavBytes(spec, samples);
  const std::string path = Path("append.wav");
  auto append = [&](int64_t count) {
    CWaveBuffer out(4096, 4096);
    if (out.Create(MakeWaveFormat(WAVE_FORMAT_PCM, kChannels, kRate, 16), path, 0, false) != 0) return;
    out.m_nOpenMode = WAVEBUF_WRITE;
    out.BeginBufferedWrite();
    for (int64_t i = 0; i < count; ++i) out.WriteSample(Pattern(original + i));
    out.EndBufferedWrite(MMIO_DIRTY);
    out.Close();
  };
  auto expectChunksKept = [&](const std::string& bytes) {
    const auto chunks = WalkChunks(bytes);
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].first, "fmt ");
    EXPECT_EQ(chunks[1].first, "data");
    bool list = false, cue = false;
    for (const auto& c : chunks) {
      list = list || (c.first == "LIST" && c.second == "INFOICMTkept note");
      cue = cue || (c.first == "cue " && c.second == std::string(28, '\x01'));
    }
    EXPECT_TRUE(list && cue);
  };
  // Finished appends, from one frame to several seconds, leave the chunks right after the data.
  for (int64_t count : {int64_t{2}, int64_t{6}, int64_t{2000}, int64_t{kRate} * 5 * kChannels}) {
    SCOPED_TRACE(count);
    vxtest::WriteBytes(path, before);
    append(count);
    const std::string after = vxtest::ReadBytes(path);
    EXPECT_EQ(after.size(), before.size() + count * 2);
    const auto chunks = WalkChunks(after);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[2].first, "LIST");
    EXPECT_EQ(CheckPatternFile(path), (original + count) / kChannels);
  }
  int killed = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    SCOPED_TRACE(attempt);
    vxtest::WriteBytes(path, before);
    const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(1000, 60000)(m_random));
    killed += KillDuring([&] { append(int64_t{kRate} * 600 * kChannels); }, delay);
    const std::string left = vxtest::ReadBytes(path);
    expectChunksKept(left);
    const int64_t frames = CheckPatternFile(path);
    EXPECT_GE(frames, original / kChannels);
    // Nothing but the last second (and a write buffer) is lost: the samples on disk after the data
    // (behind the JUNK header that follows it) come to at most that.
    int64_t beyond = 0;
    for (size_t at = 44 + frames * kChannels * 2 + 8; at + 2 <= left.size(); at += 2, ++beyond) {
      const auto value = static_cast<int16_t>(wave::GetLe16(reinterpret_cast<const uint8_t*>(&left[at])));
      if (value * 256 != Pattern(frames * kChannels + 4 + beyond)) break;
    }
    EXPECT_LE(beyond * 2, kBytesPerSecond + 65536);
  }
  EXPECT_GT(killed, 4);

  // A kill falls between any two writes: stopped before each write in turn (that write and every
  // later one refused), an append of three seconds leaves the chunks inside the file's RIFF size.
  int writes = 0, stopAt = 0;
  wave::SetWriteFaultForTests([&](const std::string&, int64_t, int64_t) { return ++writes >= stopAt ? EIO : 0; });
  for (stopAt = 1;; ++stopAt) {
    SCOPED_TRACE(stopAt);
    vxtest::WriteBytes(path, before);
    writes = 0;
    append(int64_t{kRate} * 3 * kChannels);
    if (writes < stopAt) break;  // the append finished before that write
    expectChunksKept(vxtest::ReadBytes(path));
    if (HasFailure()) break;
  }
  wave::SetWriteFaultForTests({});
  EXPECT_GT(stopAt, 8);
}

// A file system that fills up (a file size limit in a child process: writes past it fail as on a
// full disk): a Broadcast Wave copy and a cut fail, leave no partial file and keep the original.
TEST_F(CrashSafetyTest, AFullDiskLeavesTheOriginalAndNoPartialCopy) {
  std::vector<int32_t> samples(int64_t{kRate} * 4 * kChannels);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = Pattern(static_cast<int64_t>(i));
  vxtest::WavSpec spec;
  spec.channels = kChannels;
  spec.sampleRate = kRate;
  spec.chunksAfter = {{"LIST", "INFOICMTkept note"}};
  const std::string path = Path("full.wav");
  const std::string before = vxtest::MakeWavBytes(spec, samples);
  vxtest::WriteBytes(path, before);
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{before.size() / 2, before.size() / 2};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    CBW32WaveIO writer;
    writer.SetBroadcastWave(true);
    writer.GetBext().SetDefaults();
    const bool copyFailed = writer.AddBextChunk(path) != 0 && writer.GetBextCopyName().empty();
    CWaveBuffer buffer;
    const bool cutFailed = buffer.Open(path, false) == 0 && !buffer.DeleteRange(4000, 40000);
    ::_exit(copyFailed && cutFailed ? 0 : 1);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(vxtest::ReadBytes(path) == before);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(m_temp.path()))
    if (entry.path().extension() == ".wav" || entry.path().string().find(".vxcut") != std::string::npos)
      left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"full.wav"});
}

}  // namespace
