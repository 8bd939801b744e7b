// A file read converted to the format of a stream already open: the length is the file's time at
// the stream's rate, a tone keeps its pitch and level, a mono file is heard on both sides, a mono
// stream hears both sides of a stereo file, a change of word length alone is exact, and seeks and
// the file position map between the two.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices/ConvertedSource.h"
#include "support/Fixtures.h"
#include "support/PlayedSound.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "wave/WaveBuffer.h"

namespace {

using vxtest::Side;

class ConvertedSourceTest : public vxtest::VxTest {};

struct Format {
  int rate, channels, bits;
  bool isFloat = false;
};

WAVEFORMATEX Wave(const Format& f) {
  return MakeWaveFormat(f.isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM, static_cast<uint16_t>(f.channels),
                        static_cast<uint32_t>(f.rate), static_cast<uint16_t>(f.bits));
}

TEST_F(ConvertedSourceTest, ATrackInAnotherFormatKeepsItsLengthPitchLevelAndSides) {
  struct Case {
    const char* name;
    Format file, stream;
    double hz[2], level[2];  // per file channel (a mono file: the first)
    double expectHz[2], expectLevel[2];
  } cases[] = {
      {"24-bit mono 48 kHz to 16-bit stereo 44.1 kHz",
       {48000, 1, 24},
       {44100, 2, 16},
       {1000, 0},
       {0.5, 0},
       {1000, 1000},
       {0.5, 0.5}},
      {"float stereo 32 kHz to 16-bit stereo 44.1 kHz",
       {32000, 2, 32, true},
       {44100, 2, 16},
       {500, 1500},
       {0.5, 0.25},
       {500, 1500},
       {0.5, 0.25}},
      {"16-bit stereo 44.1 kHz to 8-bit mono 22.05 kHz",
       {44100, 2, 16},
       {22050, 1, 8},
       {700, 700},
       {0.5, 0.5},
       {700, 0},
       {0.5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int frames = c.file.rate / 2;
    std::vector<int32_t> samples(static_cast<size_t>(frames) * c.file.channels);
    for (int ch = 0; ch < c.file.channels; ++ch) {
      const auto tone = vxtest::Tone(c.hz[ch], c.level[ch], c.file.rate, frames);
      for (int i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i * c.file.channels + ch)] = tone[static_cast<size_t>(i)];
    }
    vxtest::WavSpec spec;
    spec.channels = c.file.channels;
    spec.sampleRate = c.file.rate;
    spec.bitsPerSample = c.file.bits;
    if (c.file.isFloat) spec.kind = vxtest::SampleKind::Float;
    vxtest::WriteWav(m_temp / "file.wav", spec, samples);
    CWaveBuffer file(4096, 4096);
    ASSERT_EQ(file.Open((m_temp / "file.wav").string(), true), 0);
    const WAVEFORMATEX target = Wave(c.stream);
    auto source = CConvertedSource::Make(&file, target);
    ASSERT_NE(source, nullptr);
    const int64_t frameOut = c.stream.rate / 2;
    ASSERT_EQ(source->Length(), frameOut * target.nBlockAlign) << "half a second at the stream's rate";
    EXPECT_EQ(source->SourceBytes(source->Length()), file.GetDataSize());
    // Read in uneven pieces, as the ring and the headers do.
    std::string out;
    std::vector<uint8_t> piece(5000 * target.nBlockAlign);
    for (int64_t n = 0;
         (n = source->Read(piece.data(), 37 * target.nBlockAlign + static_cast<int64_t>(out.size()) % 4999)) > 0;)
      out.append(reinterpret_cast<const char*>(piece.data()), static_cast<size_t>(n));
    ASSERT_EQ(static_cast<int64_t>(out.size()), source->Length());
    for (int ch = 0; ch < c.stream.channels; ++ch) {
      SCOPED_TRACE(ch);
      const auto side = Side(out, c.stream.channels, c.stream.bits, c.stream.isFloat, ch);
      // The middle of the tone, clear of the converter's edges.
      const std::vector<double> middle(side.begin() + static_cast<long>(side.size() / 10),
                                       side.end() - static_cast<long>(side.size() / 10));
      EXPECT_NEAR(vxtest::ToneFrequency(middle, c.stream.rate), c.expectHz[ch], c.expectHz[ch] * 0.002);
      EXPECT_NEAR(vxtest::Rms(middle), c.expectLevel[ch] / std::sqrt(2.0), 0.01);
      EXPECT_LT(vxtest::LongestQuiet(side, 0, side.size(), 1e-3), 3u) << "sound from the first frame to the last";
    }
    // A seek to the middle reads the second half, and stands for the middle of the file.
    ASSERT_TRUE(source->SeekTo(source->Length() / 2));
    EXPECT_NEAR(static_cast<double>(source->SourceBytes(source->Length() / 2) / (c.file.channels * c.file.bits / 8)),
                frames / 2, 2.0);
    int64_t rest = 0;
    for (int64_t n = 0; (n = source->Read(piece.data(), static_cast<int64_t>(piece.size()))) > 0;) rest += n;
    EXPECT_EQ(rest, source->Length() - source->Length() / 2);
  }
}

// The word length alone changes (8-bit to 24-bit at the same rate): every sample is exact.
TEST_F(ConvertedSourceTest, AnotherWordLengthAtTheSameRateIsExact) {
  std::vector<int32_t> samples;
  for (int i = 0; i < 3000; ++i) samples.push_back(((i * 37) % 256 - 128) << 16);
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.bitsPerSample = 8;
  vxtest::WriteWav(m_temp / "eight.wav", spec, samples);
  CWaveBuffer file(4096, 4096);
  ASSERT_EQ(file.Open((m_temp / "eight.wav").string(), true), 0);
  auto source = CConvertedSource::Make(&file, MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 24));
  ASSERT_NE(source, nullptr);
  std::vector<uint8_t> out(static_cast<size_t>(source->Length()));
  ASSERT_EQ(source->Read(out.data(), source->Length()), 1500 * 6);
  for (size_t i = 0; i < samples.size(); ++i) {
    const int32_t v = static_cast<int32_t>((out[3 * i] | (out[3 * i + 1] << 8) | (out[3 * i + 2] << 16)) << 8) >> 8;
    ASSERT_EQ(v, samples[i]) << i;
  }
}

}  // namespace
