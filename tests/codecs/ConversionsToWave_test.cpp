/*
 * Converts AIFF, WMA, compressed wave, AAC and video files to wave files and checks the result
 * against an independent decoding by sox or ffmpeg. The fixture writes a wave file of tone plus
 * noise into the test folder, a command-line tool encodes it, the converter under test decodes it,
 * and the sample bytes of the two decodings are compared with the headers left out. Refused input
 * is checked by its status, in places by the text of the message box, and by there being no output
 * file. The reference helpers reuse one raw file each, so they hand the bytes back by value before
 * a later call overwrites them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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
  // GTEST_SKIP in SetUp returns from it and keeps the test body from running, so a machine lacking
  // sox or ffmpeg reports a skip instead of failures. The base class is set up first because the
  // rest of the fixture relies on its folder and message boxes.
  void SetUp() override {
    VxTest::SetUp();
    for (const char* tool : {"sox", "ffmpeg"})
      if (!vxtest::HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
  }
  // `frames` counts per channel: 44100 frames of stereo are 88200 samples. The noise is indexed by
  // the size of the tone, so both must be made with the same frame and channel counts.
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
  // `extra` goes after the input, so ffmpeg applies it to the output, as "-vn" needs. The raw
  // output has no header and keeps the rate and channels of the source. A failed run is recorded
  // with EXPECT because ASSERT cannot be used in a function that returns a value.
  std::string FfmpegS16(const fs::path& input, std::vector<std::string> extra = {}) {
    const fs::path raw = m_temp / "ff.raw";
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-i", input.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-f", "s16le", raw.string()});
    EXPECT_EQ(RunTool(argv), 0);
    return ReadBytes(raw);
  }
  // Callers pass the encoding and width that our converter writes, so that the two byte strings
  // can be compared without any conversion in the test.
  std::string SoxRaw(const fs::path& input, const std::string& encoding, int bits) {
    const fs::path raw = m_temp / "sox.raw";
    EXPECT_EQ(RunTool({"sox", input.string(), "-t", "raw", "-e", encoding, "-b", std::to_string(bits), raw.string()}), 0);
    return ReadBytes(raw);
  }
};

// Bytes after the last whole group of four are dropped. Copying with memcpy avoids reading floats
// through a misaligned pointer; the bytes are taken in host order, which has to be little-endian
// like the files.
std::vector<float> Floats(const std::string& bytes) {
  std::vector<float> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

TEST_F(ConvertTest, AiffAndAiffcDecodeLikeSox) {
  // Each made by sox (or ffmpeg for the little-endian "sowt" kind) from a 48 kHz wave file, then
  // converted by us and compared with sox's own decoding of the same file.
  struct Case {
    const char* name;
    int channels;
    // Element 0 is the program to run; the remaining elements are pasted in after the input path.
    std::vector<std::string> make;  // the tool and its options between input and output
    int bits;                       // of our output; 0 = 32-bit float
    const char* encoding;           // sox's name for the output samples
  };
  // The last two fields describe the wave file we expect, not the AIFF. The 8-bit case is
  // "unsigned" because 8-bit PCM in a wave file is unsigned while AIFF stores it signed, and the
  // 64-bit float case expects 32-bit floats, which is also why its `bits` is 0.
  const Case cases[] = {
      {"aiff16", 2, {"sox", "-b", "16", "-t", "aiff"}, 16, "signed"},
      {"aiff24", 1, {"sox", "-b", "24", "-t", "aiff"}, 24, "signed"},
      {"aiff8", 1, {"sox", "-b", "8", "-t", "aiff"}, 8, "unsigned"},
      {"aiff32", 2, {"sox", "-b", "32", "-t", "aiff"}, 32, "signed"},
      {"aifc_none", 2, {"sox", "-b", "16", "-t", "aifc"}, 16, "signed"},
      {"aifc_fl32", 2, {"sox", "-e", "floating-point", "-b", "32", "-t", "aifc"}, 0, "floating-point"},
      {"aifc_fl64", 1, {"sox", "-e", "floating-point", "-b", "64", "-t", "aifc"}, 0, "floating-point"},
      {"aifc_sowt", 2, {"ffmpeg", "-c:a", "pcm_s16le", "-f", "aiff"}, 16, "signed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path wav = MakeWav(c.name, c.channels, 20000, 48000, 24);
    const fs::path aiff = m_temp / (std::string(c.name) + ".aif");
    std::vector<std::string> argv = {c.make[0]};
    // sox takes the input right after its own name, while ffmpeg needs "-i" before it. The results
    // are "sox in.wav -b 16 -t aiff out.aif" and "ffmpeg -v error -y -i in.wav -c:a pcm_s16le -f
    // aiff out.aif".
    if (c.make[0] == "ffmpeg") argv.insert(argv.end(), {"-v", "error", "-y", "-i"});
    argv.push_back(wav.string());
    argv.insert(argv.end(), c.make.begin() + 1, c.make.end());
    argv.push_back(aiff.string());
    ASSERT_EQ(RunTool(argv), 0);
    std::string wavePath = (m_temp / (std::string(c.name) + "_out.wav")).string();
    CWaveBuffer work(4096, 4096);
    ASSERT_EQ(ConvertAiffToWave(&work, wavePath, aiff.string(), 0), 0);
    CWaveBuffer check(4096, 4096);
    ASSERT_EQ(check.Open(wavePath, true), 0);
    WAVEFORMATEX f;
    check.GetFormat(&f);
    check.Close();
    EXPECT_EQ(f.wFormatTag, c.bits ? WAVE_FORMAT_PCM : WAVE_FORMAT_IEEE_FLOAT);
    EXPECT_EQ(f.wBitsPerSample, c.bits ? c.bits : 32);
    EXPECT_EQ(f.nChannels, c.channels);
    EXPECT_EQ(f.nSamplesPerSec, 48000u);
    const std::string ours = WavData(wavePath);
    const std::string sox = SoxRaw(aiff, c.encoding, c.bits ? c.bits : 32);
    ASSERT_EQ(ours.size(), sox.size());
    // Checks the length against the source too, so a loss shared by both decoders would show. For
    // aiff16 this is 20000 * 2 * 2 = 80000 bytes, for aiff24 20000 * 1 * 3 = 60000, and for
    // aifc_fl64 20000 * 1 * 4 = 80000.
    ASSERT_EQ(ours.size(), 20000u * c.channels * (c.bits ? c.bits / 8 : 4));
    if (c.bits) {
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing tens of thousands of raw
      // bytes, which EXPECT_EQ would do.
      EXPECT_TRUE(ours == sox);
      continue;
    }
    // sox passes floats through 32-bit integers: equal to within that step.
    const std::vector<float> a = Floats(ours), b = Floats(sox);
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(static_cast<double>(a[i]) - b[i]));
    // Floats between 0.5 and 1 lie about 6e-8 apart, so this limit allows less than two such
    // steps. The difference is taken in double so that the subtraction adds no rounding of its
    // own.
    EXPECT_LT(worst, 1e-7);
  }
}

TEST_F(ConvertTest, AiffThatTheWalkOrLibsoxRefusesLeavesNothing) {
  // AIFF stores its numbers with the high byte first. Each cast keeps the low 8 bits of the
  // shifted value, so 408 becomes 00 00 01 98.
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // An AIFF-C whose COMM chunk claims 0 bytes (libsox's own reader spins on it for minutes), then
  // an SSND chunk; a FORM with nothing in it.
  const std::string body = std::string("AIFC") + "FVER" + be32(4) + be32(0xA2805140u) + "COMM" + be32(0) + "SSND" +
                           be32(8 + 400) + std::string(408, '\x11');
  // The size in a FORM header counts everything after itself, starting with the form type. The
  // empty form therefore has size 4 for "AIFF" alone. Its length of 12 must be passed explicitly,
  // since a string built from the bare literal would end at the first zero byte, after "FORM".
  const std::pair<const char*, std::string> cases[] = {
      {"comm_size_0.aifc", "FORM" + be32(static_cast<uint32_t>(body.size())) + body},
      {"empty_form.aiff", std::string("FORM\0\0\0\4AIFF", 12)},
  };
  for (const auto& [name, bytes] : cases) vxtest::WriteBytes(m_temp / name, bytes);
  // Compressed AIFF-C passes the walk and goes to libsox, which refuses the kinds it cannot read.
  const fs::path wav = MakeWav("ulaw", 1, 8000, 8000);
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-c:a", "pcm_mulaw", "-f", "aiff",
                     (m_temp / "ulaw.aifc").string()}),
            0);
  for (const char* name : {"comm_size_0.aifc", "empty_form.aiff", "ulaw.aifc"}) {
    SCOPED_TRACE(name);
    std::string wavePath = (m_temp / "refused.wav").string();
    CWaveBuffer work(4096, 4096);
    // Each of the three files must give -1 and leave no output, whether it is turned down by the
    // chunk walk or later by libsox. They share one output name, so the check after each
    // conversion also needs the earlier ones to have left nothing.
    EXPECT_EQ(ConvertAiffToWave(&work, wavePath, (m_temp / name).string(), 0), -1);
    EXPECT_FALSE(fs::exists(m_temp / "refused.wav"));
  }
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
    // The total is counted in bytes of decoded 16-bit PCM, not in frames or in bytes of the WMA
    // file.
    EXPECT_EQ(total, reference.size());
    // Dividing and multiplying by 4 rounds down to a whole stereo 16-bit frame, and 40 bytes add
    // ten more frames. A reference of 480000 bytes would give 240040. Off a frame edge the
    // channels would not line up with the reference.
    const int64_t middle = static_cast<int64_t>(reference.size()) / 2 / 4 * 4 + 40;
    ASSERT_EQ(reader.Seek(middle, 0), middle);
    std::string got(10000, '\0');
    ASSERT_EQ(reader.Read(got.data(), 10000), 10000);
    EXPECT_TRUE(got == reference.substr(static_cast<size_t>(middle), 10000));
    // Origin 1 counts from the current position. The read above left it at middle + 10000, so
    // going back 20000 lands on middle - 10000, and Seek returns that absolute position. This
    // covers a backward seek after decoding has moved on.
    ASSERT_EQ(reader.Seek(-20000, 1), middle - 10000);
    ASSERT_EQ(reader.Read(got.data(), 10000), 10000);
    EXPECT_TRUE(got == reference.substr(static_cast<size_t>(middle - 10000), 10000));

    uint32_t bytes = 0;
    double seconds = 0;
    // Null is passed for the values this test does not ask for.
    ASSERT_EQ(GetWmaFileInfo(nullptr, wma.string(), &bytes, nullptr, nullptr, nullptr, nullptr, &seconds), 0);
    EXPECT_EQ(bytes, reference.size());
    // 44100 frames of two 2-byte samples make 176400 bytes per second.
    EXPECT_NEAR(seconds, reference.size() / 176400.0, 1e-6);
  }
}

TEST_F(ConvertTest, WmaWithVideoOrProtectionIsRefused) {
  const fs::path wmv = m_temp / "clip.wmv";
  // Two generated sources give the clip one picture stream and one sound stream; -t 1 ends it,
  // since the generators have no end of their own.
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
  // The object is 40 bytes long: 16 of identifier, a 64-bit size written as low half 40 and high
  // half 0, and 16 zero bytes of body. The size has to include the identifier and the size field
  // themselves.
  object += vxtest::Le32(40) + vxtest::Le32(0) + std::string(16, '\0');
  // An ASF file starts with a 16-byte identifier, then the 64-bit header size at offset 16, the
  // 32-bit object count at 24 and two more bytes, so the first object begins at 30. Size and count
  // are raised by what is inserted; otherwise a parser would stop before the last header object or
  // look for the sound data 40 bytes too early. Both fields lie before the insertion point and do
  // not move.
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
  // Asking for no values at all still has to report the protection through the status.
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
    // The two ADPCM kinds are compared with ffmpeg, the other three with sox. All references are
    // 16-bit, the width our output must have.
    const std::string reference = adpcm ? FfmpegS16(coded) : SoxRaw(coded, "signed", 16);
    const std::string ours = WavData(wavePath);
    ASSERT_EQ(ours.size(), reference.size());
    EXPECT_TRUE(ours == reference);
  }
  // A LIST chunk after the sound data is not sound.
  const fs::path ulaw = m_temp / "u-law.wav";
  // Reuses the u-law file made by the loop above and, further down, its decoded output as the
  // reference, so that loop has to run first.
  std::string bytes = ReadBytes(ulaw);
  bytes += vxtest::Chunk("LIST", "INFOISFT" + vxtest::Le32(200) + std::string(200, 'z'));
  // The RIFF size leaves out the 8 bytes of its own header and must cover the added chunk for the
  // file to be well formed. The LIST chunk adds 8 + 212 = 220 bytes; at one byte per u-law sample,
  // a decoder that ran past the data chunk would deliver up to 220 extra samples.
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
  // The exact error code is left open; it must be nonzero and no file may remain. The same work
  // buffer has served several conversions by now, so each call must leave it usable for the next.
  EXPECT_NE(DecompressWaveFile(wavePath, &work, (m_temp / "junk.wav").string()), 0);
  EXPECT_FALSE(fs::exists(m_temp / "junk_pcm.wav"));
}

TEST_F(ConvertTest, HelpersConvertAacAndVideoSoundTracks) {
  // The converters for AAC and video run helper programs from this folder, so it has to be set
  // before the first conversion.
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
  // The path is both input and output: the call changes the string to the name really written.
  // Callers must read it again afterwards, and the old name is copied first for the comparison.
  ASSERT_EQ(ConvertAacToWave(wavePath, m4a.string()), 0);
  EXPECT_NE(wavePath, first);

  for (const char* ext : {".mp4", ".avi", ".mov", ".mpg"}) {
    SCOPED_TRACE(ext);
    const fs::path video = m_temp / (std::string("clip") + ext);
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-f", "lavfi",
                       "-i", "sine=frequency=300:sample_rate=44100", "-t", "3", video.string()}),
              0);
    const std::string whole = FfmpegS16(video, {"-vn"});
    // Integer division recovers the bytes per frame of the sound track, which depends on how
    // ffmpeg coded it. Three seconds of mono are 264600 bytes, and 264600 / 44100 / 3 = 2; stereo
    // gives 529200 and 4.
    const int block = static_cast<int>(whole.size() / 44100 / 3) >= 4 ? 4 : 2;
    std::string all = (m_temp / (std::string("all") + ext + ".wav")).string();
    // A start and end of 0 stand for the whole track.
    ASSERT_EQ(ConvertVideoToWave(all, video.string(), 0, 0), 0);
    EXPECT_TRUE(WavData(all) == whole);
    std::string part = (m_temp / (std::string("part") + ext + ".wav")).string();
    // The range is in milliseconds, from second 1 to second 2. In mono that is 88200 bytes
    // starting at byte 88200; the expected length is cut down if the track ends before the second
    // mark.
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
  // rfind with position 0 tests whether the text starts with this phrase; what follows it is left
  // unchecked.
  EXPECT_EQ(m_boxes.LastText().rfind("ERROR: Could not run the MP3 decoder ", 0), 0u);
  EXPECT_EQ(ConvertVideoToWave(wavePath, (m_temp / "x.mp4").string(), 0, 0), 1);
  EXPECT_EQ(m_boxes.LastText().rfind("ERROR: Cant find the Video Extraction exe.", 0), 0u);
  SetCodecHelperFolder(VX_HELPER_DIR);
  vxtest::WriteBytes(m_temp / "notaudio.m4a", "nothing here");
  // Here the helper is found and runs but cannot decode the input, which gives 3 instead of the 1
  // for a helper that could not be started.
  EXPECT_EQ(ConvertAacToWave(wavePath, (m_temp / "notaudio.m4a").string()), 3);
  // Said in words, naming the file by its whole path.
  EXPECT_EQ(m_boxes.LastText(), (m_temp / "notaudio.m4a").string() +
                                    "\nNo sound track could be read from this file: it has none, or it cannot be "
                                    "decoded.");
  EXPECT_FALSE(fs::exists(m_temp / "x.wav"));
  // Searches for ".wav" anywhere in each name, so a partial output left under some other name is
  // caught as well.
  for (const std::string& name : FilesIn(m_temp.path()))
    EXPECT_TRUE(name.find(".wav") == std::string::npos) << name;
}

}  // namespace
