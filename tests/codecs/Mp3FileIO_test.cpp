/*
 * Encodes generated tone-plus-noise files with lame or ffmpeg and checks how CMp3FileIO opens,
 * measures, reads and seeks them and how ConvertMp3ToWave writes them out. A full decode by a
 * fresh reader serves as the baseline: tagged copies, small reads, seeks and converted WAV data
 * are compared with it byte for byte. That baseline is itself tied to outside tools, ffprobe for
 * frame counts and mpg123 for sample values. Files of one test share a temporary folder, so names
 * matter where an existing output changes what the conversion does.
 */
#include "codecs/Mp3FileIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CodecFilesSupport.h"
#include "codecs/ConverterInterface.h"
#include "codecs/RegisterCodecs.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "wave/BextChunk.h"
#include "wave/WaveBuffer.h"

using namespace codectest;
using vxtest::ReadBytes;
using vxtest::RunTool;

namespace {

// Skips a test when an encoder or ffprobe is missing: GTEST_SKIP returns from SetUp at the first
// absent tool and the test body does not run. The helpers build their inputs in m_temp and hand
// back paths.
class Mp3Test : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    for (const char* tool : {"lame", "ffmpeg", "ffprobe"})
      if (!vxtest::HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
  }
  fs::path MakeWav(const std::string& name, int channels, int frames, int rate = 44100) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.sampleRate = rate;
    const fs::path wav = m_temp / (name + ".wav");
    auto samples = vxtest::Tone(330.0, 0.4, rate, frames, channels);
    const auto noise = vxtest::Noise(0.2, frames, channels, 3);
    // Tone and noise are requested with the same frame and channel counts, so one index serves
    // both interleaved buffers.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] += noise[i];
    vxtest::WriteWav(wav, spec, samples);
    return wav;
  }
  // Layer III by lame with its options, or layer II by ffmpeg.
  fs::path MakeMp3(const std::string& name, std::vector<std::string> options, int channels = 2, int frames = 88200,
                   int rate = 44100) {
    // The source becomes name.src.wav, which leaves name.wav free. The conversion tests write to
    // name.wav, and a file already there would send the conversion to another name.
    const fs::path wav = MakeWav(name + ".src", channels, frames, rate);
    const fs::path mp3 = m_temp / (name + ".mp3");
    std::vector<std::string> argv = {"lame", "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(wav.string());
    argv.push_back(mp3.string());
    // EXPECT rather than ASSERT, since an ASSERT macro returns without a value and cannot stand in
    // a function that returns a path. After a failed encode the caller still gets the path.
    EXPECT_EQ(RunTool(argv), 0);
    return mp3;
  }
  fs::path MakeLayer2(const std::string& name, const std::string& bitRate) {
    const fs::path wav = MakeWav(name + ".src", 2, 88200);
    const fs::path mp2 = m_temp / (name + ".mp3");
    // The name ends in .mp3, from which ffmpeg would choose its MP3 muxer, so "-f mp2" states the
    // format outright.
    EXPECT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-c:a", "mp2", "-b:a", bitRate, "-f", "mp2",
                       mp2.string()}),
              0);
    return mp2;
  }
  // Audio frames as the reference demuxer counts them (a Xing/Info frame is not one).
  int ReferenceFrames(const fs::path& mp3) {
    std::string out;
    RunTool({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "a:0", "-show_entries",
             "stream=nb_read_packets", "-of", "csv=p=0", mp3.string()},
            &out);
    // The exit code is not looked at; if ffprobe prints nothing, atoi gives 0.
    return std::atoi(out.c_str());
  }
  std::string Decode(const fs::path& mp3, int64_t chunk = 65536) {
    CMp3FileIO io;
    EXPECT_EQ(io.Open(mp3.string(), true), 0);
    return ReadAll(io, chunk);
  }
};

// ID3v2 tag bytes of `version` (2, 3 or 4) holding a false frame sync in its body.
std::string Id3Tag(int version, bool footer) {
  std::string body(3000, '\0');
  const uint8_t fakeSync[] = {0xFF, 0xFB, 0x50, 0xC4, 0xFF, 0xF3, 0x28, 0x00};  // parses as frame headers
  // The copies start at 100, 517 and so on up to 2602, seven in all; the next, at 3019, would pass
  // the end of the 3000-byte body.
  for (size_t at = 100; at + sizeof fakeSync < body.size(); at += 417) std::memcpy(body.data() + at, fakeSync, sizeof fakeSync);
  std::string tag = "ID3";
  tag += static_cast<char>(version);
  tag += '\0';
  tag += static_cast<char>(footer ? 0x10 : 0);
  const uint32_t size = static_cast<uint32_t>(body.size());
  // The size is written as four 7-bit groups, high group first, so no size byte can look like
  // 0xFF. 3000 = 23 * 128 + 56 gives the bytes 0, 0, 23, 56. It counts the body alone, without the
  // 10-byte header or footer.
  for (int shift : {21, 14, 7, 0}) tag += static_cast<char>((size >> shift) & 0x7F);
  tag += body;
  if (footer) {
    // The footer repeats the header with its three letters reversed. With it the tag takes 3020
    // bytes, and a reader that skipped only 3010 would land on the footer.
    std::string foot = tag.substr(0, 10);
    foot.replace(0, 3, "3DI");
    tag += foot;
  }
  return tag;
}

TEST_F(Mp3Test, Id3v2TagsOfEveryVersionAreSkipped) {
  const fs::path mp3 = MakeMp3("plain", {"-b", "128"});
  const std::string plain = Decode(mp3);
  // 88200 stereo frames of 16 bits are 352800 bytes. This guard keeps the comparisons below from
  // passing on two empty or very short streams.
  ASSERT_GT(plain.size(), 300000u);
  const std::string bytes = ReadBytes(mp3);
  const std::pair<int, bool> tags[] = {{2, false}, {3, false}, {4, false}, {4, true}};
  for (const auto& [version, footer] : tags) {
    SCOPED_TRACE(testing::Message() << "ID3v2." << version << (footer ? " with footer" : ""));
    const fs::path tagged = m_temp / "tagged.mp3";
    vxtest::WriteBytes(tagged, Id3Tag(version, footer) + bytes);
    CMp3FileIO io;
    ASSERT_EQ(io.Open(tagged.string(), true), 0);
    WAVEFORMATEX f;
    io.GetFormat(&f);
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    EXPECT_EQ(f.nChannels, 2);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both streams in full.
    EXPECT_TRUE(ReadAll(io) == plain);
  }
}

// The recording's own length: the audio frames less the encoder's delay and padding that the LAME
// tag gives; without the tag (a layer II stream) every decoded frame.
TEST_F(Mp3Test, LengthIsTheRecordingsAndTheInfoFrameIsNotAudio) {
  for (const auto& options : std::vector<std::vector<std::string>>{{"-b", "320"}, {"-V", "2"}, {"-b", "64", "-m", "m"}}) {
    SCOPED_TRACE(options[1]);
    // 88277 is not a multiple of 1152 (76 whole frames leave 725 samples), so padding left at the
    // end changes the length.
    const fs::path mp3 = MakeMp3("len" + options[1], options, 2, 88200 + 77);
    CMp3FileIO io;
    ASSERT_EQ(io.Open(mp3.string(), true), 0);
    const int frames = ReferenceFrames(mp3);
    ASSERT_GT(frames, 0);
    EXPECT_EQ(static_cast<int>(io.GetFrameCount()), frames);
    // The source is stereo, but "-m m" makes the encoder mix it down, so the channel count is
    // taken from the reader: 353108 bytes for two channels, 176554 for one.
    EXPECT_EQ(io.GetDataSize(), (88200u + 77u) * io.GetChannels() * 2u);
    EXPECT_EQ(ReadAll(io).size(), io.GetDataSize());
    // The length every list shows is the decoded one: 2 s of sound never reads as 1 s.
    double seconds = 0;
    ASSERT_EQ(io.GetInfo(mp3.string(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &seconds, nullptr,
                         nullptr),
              0);
    EXPECT_DOUBLE_EQ(seconds, (88200 + 77) / 44100.0);
  }
  // The "-V 2" pass above also wrote len2.mp3. That file is replaced here, which the "-y" option
  // of ffmpeg permits.
  const fs::path layer2 = MakeLayer2("len2", "192k");
  CMp3FileIO io;
  ASSERT_EQ(io.Open(layer2.string(), true), 0);
  EXPECT_EQ(io.GetDataSize(), static_cast<uint32_t>(ReferenceFrames(layer2)) * 1152u * 2u * 2u);
}

TEST_F(Mp3Test, DecodingMatchesTheReferenceDecoder) {
  // mpg123 is needed by this test alone, so it is checked here and not in SetUp.
  if (!vxtest::HaveTool("mpg123")) GTEST_SKIP();
  for (const fs::path& mp3 : {MakeMp3("ref3", {"-b", "320"}), MakeLayer2("ref2", "384k")}) {
    SCOPED_TRACE(mp3.filename().string());
    const fs::path raw = m_temp / "ref.raw";
    // mpg123 trims the encoder's delay and padding as the reader does.
    ASSERT_EQ(RunTool({"mpg123", "-q", "-e", "s16", "-o", "raw", "-a", raw.string(), mp3.string()}), 0);
    const std::string reference = ReadBytes(raw);
    const std::string ours = Decode(mp3);
    ASSERT_EQ(ours.size(), reference.size());
    int worst = 0;
    for (size_t i = 0; i + 1 < ours.size(); i += 2) {
      // The low byte must pass through uint8_t first: the bytes 80 00 mean 128, but a signed char
      // would extend 0x80 to -128 and spoil the high byte.
      const int a = static_cast<int16_t>(static_cast<uint8_t>(ours[i]) | (static_cast<uint8_t>(ours[i + 1]) << 8));
      const int b = static_cast<int16_t>(static_cast<uint8_t>(reference[i]) | (static_cast<uint8_t>(reference[i + 1]) << 8));
      worst = std::max(worst, std::abs(a - b));
    }
    // Two decoders may round differently, so a difference of two 16-bit steps is accepted at each
    // sample.
    EXPECT_LE(worst, 2);
  }
}

TEST_F(Mp3Test, SeeksGiveWhatDecodingFromTheStartGives) {
  for (const fs::path& mp3 : {MakeMp3("vbr", {"-V", "0"}), MakeMp3("low", {"-b", "32", "-m", "m"}, 1, 88200, 22050),
                              MakeLayer2("l2", "384k")}) {
    SCOPED_TRACE(mp3.filename().string());
    const std::string whole = Decode(mp3);
    // Reads smaller than a frame give the same stream.
    EXPECT_TRUE(Decode(mp3, 333) == whole);
    CMp3FileIO io;
    ASSERT_EQ(io.Open(mp3.string(), true), 0);
    const int64_t block = io.GetChannels() * 2;
    // Rounded down to a whole sample frame, then moved seven further. For 352800 bytes of stereo
    // this is 176400 + 28 = 176428, sample frame 44107, which is not a multiple of 1152.
    const int64_t middle = static_cast<int64_t>(whole.size()) / 2 / block * block + 7 * block;
    ASSERT_EQ(io.Seek(middle, 0), middle);
    EXPECT_EQ(io.Tell(), middle);
    std::string got(8000, '\0');
    ASSERT_EQ(io.Read(got.data(), 8000), 8000);
    EXPECT_TRUE(got == whole.substr(static_cast<size_t>(middle), 8000));
    // Relative seeks move.
    ASSERT_EQ(io.Seek(-20000 * block, 1), middle + 8000 - 20000 * block);
    // The relative seek counts from the end of the previous read, not from the earlier seek
    // target: in stereo 176428 + 8000 - 80000 = 104428.
    ASSERT_EQ(io.Read(got.data(), 8000), 8000);
    EXPECT_TRUE(got == whole.substr(static_cast<size_t>(middle + 8000 - 20000 * block), 8000));
    ASSERT_EQ(io.Seek(0, 0), 0);
    // The same reader is used after both jumps, so decoder state left over from them would show
    // here.
    EXPECT_TRUE(ReadAll(io, 4096) == whole);
  }
}

TEST_F(Mp3Test, ConversionWritesTheReadersStreamAcrossLongFrames) {
  for (const fs::path& mp3 : {MakeMp3("c320", {"-b", "320"}), MakeLayer2("c384", "384k")}) {
    SCOPED_TRACE(mp3.filename().string());
    // Not const, because the conversion may put another name into this string, as the last part of
    // the test shows.
    std::string wavePath = (m_temp / (mp3.stem().string() + ".wav")).string();
    CWaveBuffer work(4096, 4096);
    ASSERT_EQ(ConvertMp3ToWave(wavePath, &work, mp3.string(), 0), 0);
    EXPECT_TRUE(WavData(wavePath) == Decode(mp3));
  }
  // An existing output keeps its bytes; the conversion takes a new name.
  const fs::path mp3 = m_temp / "c320.mp3";
  std::string wavePath = (m_temp / "c320.wav").string();
  const std::string before = ReadBytes(wavePath);
  CWaveBuffer work(4096, 4096);
  ASSERT_EQ(ConvertMp3ToWave(wavePath, &work, mp3.string(), 0), 0);
  // The new name comes back through the argument, while the file from the first pass must stay as
  // it was.
  EXPECT_NE(wavePath, (m_temp / "c320.wav").string());
  EXPECT_TRUE(ReadBytes(m_temp / "c320.wav") == before);
}

TEST_F(Mp3Test, LongStreamsContinueInPartsWithTheirTimeReference) {
  const fs::path mp3 = MakeMp3("long", {"-b", "128"});
  const std::string whole = Decode(mp3);
  std::string wavePath = (m_temp / "long.wav").string();
  CWaveBuffer work(4096, 4096);
  ASSERT_EQ(ConvertMp3ToWave(wavePath, &work, mp3.string(), 0, 150000), 0);
  std::string joined = WavData(wavePath);
  // Stereo at 16 bits takes 4 bytes a frame. The count holds the frames of the parts read so far,
  // which is where the next part has to start.
  uint64_t frames = joined.size() / 4;
  int parts = 1;
  // The first part keeps the plain name and the following ones are long_part2.wav, long_part3.wav
  // and so on; the first missing number ends the search.
  for (int n = 2;; ++n) {
    const fs::path part = m_temp / ("long_part" + std::to_string(n) + ".wav");
    if (!fs::exists(part)) break;
    ++parts;
    CWaveBuffer reader(4096, 4096);
    ASSERT_EQ(reader.Open(part.string(), true), 0);
    ASSERT_NE(reader.GetBext(), nullptr);
    // Checked before this part's own frames are added: if the first part held 37000 frames, the
    // second must carry 37000.
    EXPECT_EQ(reader.GetBext()->GetTimeReference(), frames) << part;
    reader.Close();
    const std::string data = WavData(part);
    frames += data.size() / 4;
    joined += data;
  }
  // 352800 bytes against a limit of 150000 do not fit in two parts.
  EXPECT_GT(parts, 2);
  EXPECT_TRUE(joined == whole);
  EXPECT_NE(m_boxes.LastText().find("create " + std::to_string(parts) + " wav files"), std::string::npos);
}

TEST_F(Mp3Test, DamagedFilesNeverCrashAndLeaveNothingBehind) {
  const fs::path mp3 = MakeMp3("good", {"-b", "128"});
  const std::string good = ReadBytes(mp3);
  std::string flipped = good;
  // XOR with a nonzero value changes each byte it touches. The first 2000 bytes stay whole, so
  // damage begins after the start of the stream.
  for (size_t i = 2000; i < good.size(); i += 53) flipped[i] = static_cast<char>(flipped[i] ^ 0xA5);
  std::string noise(60000, '\0');
  uint32_t s = 1;
  // A fixed start value and wrapping 32-bit arithmetic give the same noise on each run.
  for (char& c : noise) c = static_cast<char>((s = s * 1103515245u + 12345u) >> 24);
  const std::pair<const char*, std::string> cases[] = {{"empty", ""},
                                                       {"one header", good.substr(0, 4)},
                                                       {"cut", good.substr(0, good.size() / 2 + 3)},
                                                       {"bit flips", flipped},
                                                       {"noise", noise},
                                                       {"tag only", Id3Tag(3, false)}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const fs::path damaged = m_temp / "damaged.mp3";
    vxtest::WriteBytes(damaged, bytes);
    CMp3FileIO io;
    // Refusing a damaged file and opening it are both accepted. Once opened, though, the announced
    // size must equal what can be read.
    if (io.Open(damaged.string(), true) == 0) {
      const std::string all = ReadAll(io);
      EXPECT_EQ(all.size(), io.GetDataSize());
      // A third of the size may fall inside a sample frame. The result is left unchecked; the seek
      // and the read after it only have to return.
      io.Seek(static_cast<int64_t>(all.size()) / 3, 0);
      ReadAll(io);
    }
    std::string wavePath = (m_temp / "damaged.wav").string();
    CWaveBuffer work(4096, 4096);
    const int rc = ConvertMp3ToWave(wavePath, &work, damaged.string(), 0);
    if (rc != 0) {
      EXPECT_EQ(rc, -1);
      EXPECT_FALSE(fs::exists(m_temp / "damaged.wav"));
    }
    EXPECT_TRUE(ReadBytes(damaged) == bytes);
    // A leftover output would make the next conversion choose a new name, and the check for
    // damaged.wav would then see the file of an earlier case.
    fs::remove(m_temp / "damaged.wav");
  }
  // The program opens MP3 files through the registered reader.
  RegisterCodecs();
  CWaveBuffer buffer(4096, 4096);
  // CWaveBuffer finds the MP3 reader through the registration, so RegisterCodecs has to come
  // first.
  ASSERT_EQ(buffer.Open(mp3.string(), true), 0);
  EXPECT_EQ(buffer.GetDataSize(), Decode(mp3).size());
}

}  // namespace
