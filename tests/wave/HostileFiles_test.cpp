// Damaged files made by mutating valid ones: every entry point that reads a file survives them
// (the sanitizers watch), and whatever opens reports sizes that lie inside the file.
#include <gtest/gtest.h>

#include <random>

#include "platform/Globals.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "wave/BW32WaveIO.h"
#include "wave/PeakFile.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveIO.h"

namespace {

using HostileFilesTest = vxtest::VxTest;

// Three valid files that lead the readers down different paths: 16-bit stereo with extra chunks on
// both sides of the data, 24-bit mono with a bext chunk, and 32-bit float stereo with the
// extensible format.
std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  vxtest::WavSpec s16;
  s16.channels = 2;
  // The length 15 keeps the zero bytes, at which a plain C string would end: 8 letters, 4 size
  // bytes and "abc". The literal is split because "abc" are hex digits and would join the last
  // escape.
  s16.chunksBefore = {{"LIST", std::string("INFOIART\x04\x00\x00\x00"
                                           "abc",
                                           15)}};
  s16.chunksAfter = {{"axml", "<x/>"}};
  seeds.push_back(vxtest::MakeWavBytes(s16, vxtest::Noise(0.5, 300, 2)));
  vxtest::WavSpec bwf;
  bwf.bitsPerSample = 24;
  bwf.bext = vxtest::MakeBextBody("d", "o", "r", "2020-01-01", "10-00-00", 5, "A=PCM\r\n");
  seeds.push_back(vxtest::MakeWavBytes(bwf, vxtest::Noise(0.5, 300, 1)));
  vxtest::WavSpec flt;
  flt.kind = vxtest::SampleKind::Float;
  flt.extensible = true;
  flt.channels = 2;
  flt.bitsPerSample = 32;
  seeds.push_back(vxtest::MakeWavBytes(flt, vxtest::Noise(0.9, 300, 2)));
  return seeds;
}

void Mutate(std::string& b, std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 5);
  // With an empty string, limit - 1 in at() would wrap to the largest size_t. Truncation can leave
  // no bytes, so a second round may well arrive here.
  if (b.empty()) return;
  auto at = [&](size_t limit) { return std::uniform_int_distribution<size_t>(0, limit - 1)(rng); };
  switch (kind(rng)) {
    case 0: b.resize(at(b.size())); break;                      // truncated
    case 1: b[at(b.size())] = static_cast<char>(rng()); break;  // one byte
    case 2: {                                                   // a size field set to an extreme
      // Leaves room for four bytes when there are more than four; shorter strings start at 0 and
      // the loop below stops at their end.
      size_t p = at(b.size() > 4 ? b.size() - 4 : 1);
      static const uint32_t extremes[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFF8, 999999, 1000000};
      uint32_t v = extremes[at(7)];
      // Written low byte first, the byte order of RIFF sizes.
      for (int i = 0; i < 4 && p + i < b.size(); ++i) b[p + i] = static_cast<char>(v >> (8 * i));
      break;
    }
    case 3: b.insert(at(b.size()), std::string(at(9) + 1, static_cast<char>(rng()))); break;
    // Removes up to 16 bytes; erase stops at the end of the string by itself.
    case 4: b.erase(at(b.size()), at(16) + 1); break;
    default:
      for (int i = 0; i < 8; ++i) b[at(b.size())] = static_cast<char>(rng());
      break;
  }
}

TEST_F(HostileFilesTest, MutatedFilesNeverFault) {
  // A fixed seed repeats the same damage on each run with the same build, so a failing iteration
  // can be reproduced.
  std::mt19937 rng(20240521);
  const auto seeds = Seeds();
  const std::string path = (m_temp / "x.wav").string();
  int opened = 0;
  for (int iteration = 0; iteration < 600; ++iteration) {
    std::string bytes = seeds[iteration % seeds.size()];
    // With three seeds this moves in step with the choice of seed: the first file gets one
    // mutation, the second two, the third three.
    const int rounds = 1 + iteration % 3;
    for (int r = 0; r < rounds; ++r) Mutate(bytes, rng);
    vxtest::WriteBytes(path, bytes);

    CBW32WaveIO io;
    if (io.Open(path, true) == 0) {
      ++opened;
      // Added in 64 bits, because offset plus size could wrap in 32 bits and pass as small.
      ASSERT_LE(static_cast<uint64_t>(io.GetDataOffset()) + io.GetDataSize(), bytes.size()) << iteration;
      std::vector<std::string> lines;
      io.GetBext().GetCodingHistory(lines);
      io.Close();
    }
    uint32_t dataBytes = 0;
    int channels = 0, rate = 0;
    // Runs on files that failed to open as well; its result is not checked, as surviving the call
    // is the point.
    CWaveIO::GetFileInfo(path, &dataBytes, &channels, &rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    CWaveBuffer buffer(128, 512);
    if (buffer.Open(path, true) == 0) {
      std::vector<int32_t> samples(700);
      buffer.ReadSamples(samples.data(), 700);
      buffer.m_nHistoryLength = 16;
      buffer.m_nLookAhead = 8;
      g_ProcessStart = g_ProcessPos = 0;
      g_ProcessEnd = buffer.GetDataSize();
      buffer.Seek(0, 0);
      int32_t *from, *to;
      // Stops after 8 blocks, or sooner when a read reports the end or an error.
      for (int blocks = 0; blocks < 8 && buffer.ReadNextBlock(&from, &to) == 0; ++blocks) {
      }
      buffer.Close();
    }
    if (iteration % 10 == 0) {
      CPeakFile peaks;
      int16_t out[64];
      int count = 64;
      int64_t start = 0, end = 0;
      peaks.ReadPeakRangeOfFile(path, out, &count, &start, &end, nullptr, nullptr);
      // Removed so that the next peak read has to build from the newly damaged wave.
      std::filesystem::remove(m_temp / "x.pkf");
    }
    WAVEFORMATEX f = MakeWaveFormat(1, 2, 44100, 16);
    // Comes last because it writes to the file; the next iteration replaces it anyway.
    io.UpdateHeader(path, &f);
  }
  EXPECT_GT(opened, 40);  // the mutations leave many files readable, so reading paths ran too
}

}  // namespace
