#include <gtest/gtest.h>

#include <cstring>

#include "CodecFilesSupport.h"
#include "codecs/AiffToWave.h"
#include "codecs/ConverterInterface.h"
#include "codecs/ExternalConverters.h"
#include "codecs/RegisterCodecs.h"
#include "codecs/WmaFiles.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "wave/WaveBuffer.h"

using namespace codectest;
using vxtest::ReadBytes;
using vxtest::RunTool;

namespace {

class ConvertTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    for (const char* tool : {"sox", "ffmpeg"})
      if (!vxtest::HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
  }
  fs::path MakeWav(const std::string& name, int channels = 2, int frames = 44100, int rate = 44100, int bits = 16) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.sampleRate = rate;
    spec.bitsPerSample = bits;
    const fs::path wav = m_temp / (name + ".wav");
    auto samples = vxtest::Tone(500.0, 0.5, rate, frames, channels);
    const auto noise = vxtest::Noise(0.1, frames, channels, 9);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] += noise[i];
    vxtest::WriteWav(wav, spec, samples);
    return wav;
  }
  std::string FfmpegS16(const fs::path& input, std::vector<std::string> extra = {}) {
    const fs::path raw = m_temp / "ff.raw";
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-i", input.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-f", "s16le", raw.string()});
    EXPECT_EQ(RunTool(argv), 0);
    return ReadBytes(raw);
  }
  std::string SoxRaw(const fs::path& input, const std::string& encoding, int bits) {
    const fs::path raw = m_temp / "sox.raw";
    EXPECT_EQ(RunTool({"sox", input.string(), "-t", "raw", "-e", encoding, "-b", std::to_string(bits), raw.string()}), 0);
    return ReadBytes(raw);
  }
};

TEST_F(ConvertTest, AiffKeepsRateChannelsAndWidth) {
  struct Case {
    int bits, channels;
    const char* encoding;
  };
  for (const Case& c : {Case{16, 2, "signed"}, Case{24, 1, "signed"}, Case{8, 1, "unsigned"}}) {
    SCOPED_TRACE(c.bits);
    const fs::path wav = MakeWav("a" + std::to_string(c.bits), c.channels, 20000, 48000, c.bits == 8 ? 16 : c.bits);
    const fs::path aiff = m_temp / ("a" + std::to_string(c.bits) + ".aiff");
    ASSERT_EQ(RunTool({"sox", wav.string(), "-b", std::to_string(c.bits), aiff.string()}), 0);
    std::string wavePath = (m_temp / ("a" + std::to_string(c.bits) + "_out.wav")).string();
    CWaveBuffer work(4096, 4096);
    ASSERT_EQ(ConvertAiffToWave(&work, wavePath, aiff.string(), 0), 0);
    CWaveBuffer check(4096, 4096);
    ASSERT_EQ(check.Open(wavePath, true), 0);
    WAVEFORMATEX f;
    check.GetFormat(&f);
    check.Close();
    EXPECT_EQ(f.wBitsPerSample, c.bits);
    EXPECT_EQ(f.nChannels, c.channels);
    EXPECT_EQ(f.nSamplesPerSec, 48000u);
    EXPECT_TRUE(WavData(wavePath) == SoxRaw(aiff, c.encoding, c.bits));
  }
  vxtest::WriteBytes(m_temp / "bad.aiff", "FORM\0\0\0\4AIFF");
  std::string wavePath = (m_temp / "bad.wav").string();
  CWaveBuffer work(4096, 4096);
  EXPECT_EQ(ConvertAiffToWave(&work, wavePath, (m_temp / "bad.aiff").string(), 0), -1);
  EXPECT_FALSE(fs::exists(m_temp / "bad.wav"));
}

TEST_F(ConvertTest, WmaDecodesLikeTheReferenceAndSeeks) {
  for (const char* codec : {"wmav1", "wmav2"}) {
    SCOPED_TRACE(codec);
    const fs::path wav = MakeWav(std::string("w") + codec, 2, 120000);
    const fs::path wma = m_temp / (std::string(codec) + ".wma");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-c:a", codec, "-b:a", "128k", wma.string()}), 0);
    const std::string reference = FfmpegS16(wma);
    std::string wavePath = (m_temp / (std::string(codec) + ".wav")).string();
    CWaveBuffer work(4096, 4096);
    ASSERT_EQ(ConvertWmaToWave(wavePath, &work, wma.string(), 0), 0);
    EXPECT_TRUE(WavData(wavePath) == reference);

    CFfmpegWmaReader reader;
    WAVEFORMATEX f;
    uint32_t total = 0;
    ASSERT_EQ(reader.Open(wma.string(), &f, &total), 0);
    EXPECT_EQ(total, reference.size());
    const int64_t middle = static_cast<int64_t>(reference.size()) / 2 / 4 * 4 + 40;
    ASSERT_EQ(reader.Seek(middle, 0), middle);
    std::string got(10000, '\0');
    ASSERT_EQ(reader.Read(got.data(), 10000), 10000);
    EXPECT_TRUE(got == reference.substr(static_cast<size_t>(middle), 10000));
    ASSERT_EQ(reader.Seek(-20000, 1), middle - 10000);
    ASSERT_EQ(reader.Read(got.data(), 10000), 10000);
    EXPECT_TRUE(got == reference.substr(static_cast<size_t>(middle - 10000), 10000));

    uint32_t bytes = 0;
    double seconds = 0;
    ASSERT_EQ(GetWmaFileInfo(nullptr, wma.string(), &bytes, nullptr, nullptr, nullptr, nullptr, &seconds), 0);
    EXPECT_EQ(bytes, reference.size());
    EXPECT_NEAR(seconds, reference.size() / 176400.0, 1e-6);
  }
}

TEST_F(ConvertTest, WmaWithVideoOrProtectionIsRefused) {
  const fs::path wmv = m_temp / "clip.wmv";
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=22050", "-t", "1", "-c:v", "wmv2", "-c:a", "wmav2", wmv.string()}),
            0);
  std::string wavePath = (m_temp / "clip.wav").string();
  CWaveBuffer work(4096, 4096);
  EXPECT_EQ(ConvertWmaToWave(wavePath, &work, wmv.string(), 0), 1);
  EXPECT_EQ(m_boxes.LastText(), "ERROR: The source file contains multiple audio streams. Vexor cannot decode this file.");
  EXPECT_FALSE(fs::exists(m_temp / "clip.wav"));

  // A content-encryption object in the ASF header: status 5, nothing made.
  const fs::path wav = MakeWav("p", 1, 10000);
  const fs::path wma = m_temp / "plain.wma";
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-c:a", "wmav2", wma.string()}), 0);
  std::string bytes = ReadBytes(wma);
  const uint8_t guid[16] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11, 0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
  std::string object(reinterpret_cast<const char*>(guid), 16);
  object += vxtest::Le32(40) + vxtest::Le32(0) + std::string(16, '\0');
  uint64_t headerSize;
  std::memcpy(&headerSize, bytes.data() + 16, 8);
  uint32_t count;
  std::memcpy(&count, bytes.data() + 24, 4);
  headerSize += object.size();
  ++count;
  std::memcpy(bytes.data() + 16, &headerSize, 8);
  std::memcpy(bytes.data() + 24, &count, 4);
  bytes.insert(30, object);
  const fs::path locked = m_temp / "locked.wma";
  vxtest::WriteBytes(locked, bytes);
  wavePath = (m_temp / "locked.wav").string();
  EXPECT_EQ(ConvertWmaToWave(wavePath, &work, locked.string(), 0), kWmaProtected);
  EXPECT_FALSE(fs::exists(m_temp / "locked.wav"));
  EXPECT_EQ(GetWmaFileInfo(nullptr, locked.string(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), kWmaProtected);
}

TEST_F(ConvertTest, CompressedWaveFormatsDecodeToPcmAndStopAtTheDataChunk) {
  const fs::path source = MakeWav("pcm", 1, 16000, 8000);
  for (const char* encoding : {"u-law", "a-law", "ima-adpcm", "ms-adpcm", "gsm-full-rate"}) {
    SCOPED_TRACE(encoding);
    const fs::path coded = m_temp / (std::string(encoding) + ".wav");
    ASSERT_EQ(RunTool({"sox", source.string(), "-e", encoding, coded.string()}), 0);
    std::string wavePath = (m_temp / (std::string(encoding) + "_pcm.wav")).string();
    CWaveBuffer work(4096, 4096);
    ASSERT_EQ(DecompressWaveFile(wavePath, &work, coded.string()), 0);
    // sox's ADPCM decoders round differently from the formats' reference decoders; ffmpeg's follow them.
    const bool adpcm = std::string(encoding).find("adpcm") != std::string::npos;
    const std::string reference = adpcm ? FfmpegS16(coded) : SoxRaw(coded, "signed", 16);
    const std::string ours = WavData(wavePath);
    ASSERT_EQ(ours.size(), reference.size());
    EXPECT_TRUE(ours == reference);
  }
  // A LIST chunk after the sound data is not sound.
  const fs::path ulaw = m_temp / "u-law.wav";
  std::string bytes = ReadBytes(ulaw);
  bytes += vxtest::Chunk("LIST", "INFOISFT" + vxtest::Le32(200) + std::string(200, 'z'));
  const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
  std::memcpy(bytes.data() + 4, &riff, 4);
  vxtest::WriteBytes(m_temp / "tail.wav", bytes);
  std::string wavePath = (m_temp / "tail_pcm.wav").string();
  CWaveBuffer work(4096, 4096);
  ASSERT_EQ(DecompressWaveFile(wavePath, &work, (m_temp / "tail.wav").string()), 0);
  EXPECT_TRUE(WavData(wavePath) == WavData(m_temp / "u-law_pcm.wav"));
  // MP3 inside a wave file, from ffmpeg.
  const fs::path mp3wav = m_temp / "mp3in.wav";
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", source.string(), "-c:a", "libmp3lame", "-f", "wav", mp3wav.string()}), 0);
  wavePath = (m_temp / "mp3in_pcm.wav").string();
  ASSERT_EQ(DecompressWaveFile(wavePath, &work, mp3wav.string()), 0);
  EXPECT_TRUE(WavData(wavePath) == FfmpegS16(mp3wav));
  // Not a wave file: a wave error, nothing made.
  vxtest::WriteBytes(m_temp / "junk.wav", std::string(500, 'j'));
  wavePath = (m_temp / "junk_pcm.wav").string();
  EXPECT_NE(DecompressWaveFile(wavePath, &work, (m_temp / "junk.wav").string()), 0);
  EXPECT_FALSE(fs::exists(m_temp / "junk_pcm.wav"));
}

TEST_F(ConvertTest, HelpersConvertAacAndVideoSoundTracks) {
  SetCodecHelperFolder(VX_HELPER_DIR);
  // Names a shell would split or a program would take for options pass unchanged.
  const fs::path wav = MakeWav("m", 2, 44100);
  const fs::path m4a = m_temp / "-odd \"name\".m4a";
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-c:a", "aac", "--", m4a.string()}), 0);
  std::string wavePath = (m_temp / "-odd \"name\".wav").string();
  ASSERT_EQ(ConvertAacToWave(wavePath, m4a.string()), 0);
  EXPECT_TRUE(WavData(wavePath) == FfmpegS16(m4a));
  // An existing output is kept; the helper writes a new name.
  const std::string first = wavePath;
  ASSERT_EQ(ConvertAacToWave(wavePath, m4a.string()), 0);
  EXPECT_NE(wavePath, first);

  for (const char* ext : {".mp4", ".avi", ".mov", ".mpg"}) {
    SCOPED_TRACE(ext);
    const fs::path video = m_temp / (std::string("clip") + ext);
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-f", "lavfi",
                       "-i", "sine=frequency=300:sample_rate=44100", "-t", "3", video.string()}),
              0);
    const std::string whole = FfmpegS16(video, {"-vn"});
    const int block = static_cast<int>(whole.size() / 44100 / 3) >= 4 ? 4 : 2;
    std::string all = (m_temp / (std::string("all") + ext + ".wav")).string();
    ASSERT_EQ(ConvertVideoToWave(all, video.string(), 0, 0), 0);
    EXPECT_TRUE(WavData(all) == whole);
    std::string part = (m_temp / (std::string("part") + ext + ".wav")).string();
    ASSERT_EQ(ConvertVideoToWave(part, video.string(), 1000, 2000), 0);
    const std::string data = WavData(part);
    const size_t start = 44100u * block, length = 44100u * block;
    ASSERT_EQ(data.size(), std::min(length, whole.size() - start));
    EXPECT_TRUE(data == whole.substr(start, data.size()));
  }
}

TEST_F(ConvertTest, AMissingHelperOrAFailingOneIsReported) {
  SetCodecHelperFolder((m_temp / "nowhere").string());
  std::string wavePath = (m_temp / "x.wav").string();
  EXPECT_EQ(ConvertAacToWave(wavePath, (m_temp / "x.m4a").string()), 1);
  EXPECT_EQ(m_boxes.LastText().rfind("ERROR: Could not run the MP3 decoder ", 0), 0u);
  EXPECT_EQ(ConvertVideoToWave(wavePath, (m_temp / "x.mp4").string(), 0, 0), 1);
  EXPECT_EQ(m_boxes.LastText().rfind("ERROR: Cant find the Video Extraction exe.", 0), 0u);
  SetCodecHelperFolder(VX_HELPER_DIR);
  vxtest::WriteBytes(m_temp / "notaudio.m4a", "nothing here");
  EXPECT_EQ(ConvertAacToWave(wavePath, (m_temp / "notaudio.m4a").string()), 3);
  EXPECT_EQ(m_boxes.LastText(), "That did not work. The mpeg decoder returned an exit code of 3");
  EXPECT_FALSE(fs::exists(m_temp / "x.wav"));
  for (const std::string& name : FilesIn(m_temp.path()))
    EXPECT_TRUE(name.find(".wav") == std::string::npos) << name;
}

}  // namespace
