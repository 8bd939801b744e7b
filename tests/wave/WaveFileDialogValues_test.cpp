/*
 * Checks the text and number helpers behind wave file dialogs, then a header rewrite on a real
 * file. The value tests run small tables through one function each and touch no disk, so a failing
 * row points at one rule. The rewrite test is a single sequence on one temporary file: it saves
 * the bytes, changes the rate, reads the result back, and then uses that result as the baseline
 * for a rewrite that must fail.
 */
#include "wave/WaveFileDialogValues.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/Fixtures.h"
#include "support/TestWav.h"
#include "wave/BW32WaveIO.h"
#include "wave/WaveFileUtils.h"

namespace {

using namespace wavedlg;

TEST(WaveFileDialogValues, FileTypeTextsGiveTheirExtensionAndRewriteTheName) {
  const struct {
    const char* text;
    const char* extension;
  } types[] = {{"Wave File (*.wav)", ".wav"},
               {"All files (*.*)", ".*"},
               {"AIFF File (*.aif;*.aiff)", ".aiff"},
               {"Broadcast Wave (*.wav)", ".wav"},
               {"No dot here", ".wav"}};
  // The last extension in the text wins: "*.aif;*.aiff" gives ".aiff". A text without a dot falls
  // back to ".wav".
  for (const auto& t : types) EXPECT_EQ(ExtensionOfTypeText(t.text), t.extension) << t.text;
  EXPECT_TRUE(IsBroadcastTypeText("BROADCAST Wave (*.wav)"));
  EXPECT_FALSE(IsBroadcastTypeText("Wave File (*.wav)"));
  // A text shorter than the word it is compared with must give false, even when all its letters
  // match.
  EXPECT_FALSE(IsBroadcastTypeText("Broad"));

  const struct {
    const char* name;
    const char* extension;
    const char* result;
  } names[] = {{"Take.WAV", ".wav", "Take.WAV"},  // same extension in another case stays
               {"take.wav", ".mp3", "take.mp3"},
               {"take", ".flac", "take.flac"},
               {"", ".wav", ".wav"},
               {"take.wav", ".*", "take.*"},
               {"/home/a.b/take", ".wav", "/home/a.b/take.wav"},  // a dot of the folder is no extension
               {"my.take.wav", ".ogg", "my.take.ogg"}};
  // Just the part after the last dot is replaced, so "my.take.wav" keeps "my.take". An empty name
  // yields the bare extension, and ".*" is put on literally, not treated as a pattern.
  for (const auto& n : names) EXPECT_EQ(WithExtension(n.name, n.extension), n.result) << n.name;
}

TEST(WaveFileDialogValues, ResolutionTableDitherAndTypeEnabling) {
  const struct {
    int bits, tag, index;
  } formats[] = {{8, 1, 0}, {16, 1, 1}, {20, 1, 2}, {24, 1, 3}, {32, 3, 4}, {32, 1, 5}, {12, 1, 1}};
  // Bits alone do not settle the row: 32 bits is index 4 with tag 3 and index 5 with tag 1. A
  // width without a row, such as 12, lands on index 1, the 16-bit entry.
  for (const auto& f : formats) {
    WAVEFORMATEX format = MakeWaveFormat(static_cast<uint16_t>(f.tag), 2, 44100, static_cast<uint16_t>(f.bits));
    EXPECT_EQ(ResolutionIndexOf(format), f.index) << f.bits;
  }
  EXPECT_EQ(ResolutionAt(4).bits, 32);
  EXPECT_EQ(ResolutionAt(4).formatTag, WAVE_FORMAT_IEEE_FLOAT);
  EXPECT_EQ(ResolutionAt(5).formatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(ResolutionAt(-1).bits, 16);  // no selection
  // A 24-bit source: 16 bits reduce (dither offered), 24 and 32 do not.
  EXPECT_TRUE(DitherOffered(ResolutionAt(1).bits, 24));
  EXPECT_FALSE(DitherOffered(ResolutionAt(3).bits, 24));
  EXPECT_FALSE(DitherOffered(ResolutionAt(5).bits, 24));

  for (int type : {2, 3, 4, 5, 7}) {
    const TypeControls c = ControlsForType(type);
    EXPECT_FALSE(c.resolution || c.dither || c.codecs) << type;
  }
  EXPECT_TRUE(ControlsForType(8).codecs);
  EXPECT_FALSE(ControlsForType(8).resolution);
  for (int type : {0, 1, 6, 9}) {
    const TypeControls c = ControlsForType(type);
    EXPECT_TRUE(c.resolution && c.dither && !c.codecs) << type;
  }
}

TEST(WaveFileDialogValues, CodecTexts) {
  WAVEFORMATEX stereo = MakeWaveFormat(1, 2, 44100, 16);
  // 44100 frames of 4 bytes are 176400 bytes per second, times 8 is 1411200 bits, shown as 1411
  // kbps. Rate and bit rate both appear as whole thousands.
  EXPECT_EQ(CodecFormatText(stereo), "Stereo - 44 kHz - 1411 kbps");
  WAVEFORMATEX mono = MakeWaveFormat(1, 1, 8000, 8);
  // The bit rate must come from this field and not from rate times width: 1625 * 8 = 13000 gives
  // 13 kbps, whereas 8000 one-byte samples would give 64.
  mono.nAvgBytesPerSec = 1625;
  EXPECT_EQ(CodecFormatText(mono), "Mono - 8 kHz - 13 kbps");
  EXPECT_EQ(CodecExtension("MPEG Layer-3"), ".mp3");
  EXPECT_EQ(CodecExtension("LAME MP3"), ".mp3");
  EXPECT_EQ(CodecExtension("IMA ADPCM"), ".wav");
}

TEST(WaveFileDialogValues, BextDateTimeAndStartTimeTexts) {
  EXPECT_EQ(BextDateText(2024, 3, 5), "2024-03-05");
  EXPECT_EQ(BextTimeText(9, 7, 3), "09-07-03");
  // 44100 frames are one second at 44100 Hz whatever the channel count.
  const WAVEFORMATEX mono = MakeWaveFormat(1, 1, 44100, 16), stereo = MakeWaveFormat(1, 2, 44100, 16);
  // The start time counts frames but FormatPositionTime takes bytes, so 44100 frames become 88200
  // bytes in mono and 176400 in stereo.
  EXPECT_EQ(StartTimeText(44100, mono), wavefiles::FormatPositionTime(88200, mono, false));
  EXPECT_EQ(StartTimeText(44100, stereo), wavefiles::FormatPositionTime(176400, stereo, false));
  EXPECT_EQ(StartTimeText(44100, mono), StartTimeText(44100, stereo));
  WAVEFORMATEX broken = stereo;
  broken.nSamplesPerSec = 0;
  EXPECT_FALSE(StartTimeText(44100, broken).empty());  // no division by zero
}

TEST(WaveFileDialogValues, FileInformationTexts) {
  const struct {
    uint32_t bytes;
    int rate, channels, bits;
    const char* length;
  } lengths[] = {{176400, 44100, 2, 16, "00:01.000"},
                 {144000, 48000, 1, 24, "00:01.000"},
                 {5424300, 44100, 2, 16, "00:30.750"},
                 {10848600, 44100, 2, 16, "01:01.500"},
                 {1728000, 48000, 6, 24, "00:02.000"},
                 {1000, 0, 2, 16, "--:--.---"},
                 {1000, 44100, 0, 16, "--:--.---"}};
  // Length is bytes / (rate * channels * bytes per sample): 5424300 / 176400 = 30.75 seconds. A
  // zero rate or channel count has no length and shows dashes.
  for (const auto& l : lengths)
    EXPECT_EQ(LengthText(LengthSeconds(l.bytes, l.rate, l.channels, l.bits)), l.length) << l.bytes;
  EXPECT_EQ(ChannelsText(1), "Mono");
  EXPECT_EQ(ChannelsText(2), "Stereo");
  EXPECT_EQ(ChannelsText(6), "6 channels");
  EXPECT_EQ(DataSizeText(176400), "176400 bytes");
  EXPECT_EQ(FolderPart("/rec/a.b/take.wav"), "/rec/a.b/");
  EXPECT_EQ(NamePart("/rec/a.b/take.wav"), "take.wav");
  EXPECT_EQ(NamePart("take.wav"), "take.wav");
}

TEST(WaveFileDialogValues, HeaderRecomputeAndChecks) {
  EXPECT_EQ(AverageBytesPerSecond(16, 44100, 2), 176400u);
  EXPECT_EQ(AverageBytesPerSecond(16, 22050, 2), 88200u);
  EXPECT_EQ(AverageBytesPerSecond(24, 44100, 2), 6u * 44100u);
  // The block align follows the word length and channels (a 24-bit stereo header says 6).
  const WAVEFORMATEX file = MakeWaveFormat(1, 2, 44100, 16);
  // Width and channels give the derived fields: 24 / 8 * 2 = 6 bytes per frame, and 6 * 44100 =
  // 264600 bytes per second. The tag is carried over from the file.
  const WAVEFORMATEX rewritten = RewrittenFormat(file, 2, 44100, 24);
  EXPECT_EQ(rewritten.nBlockAlign, 6);
  EXPECT_EQ(rewritten.nAvgBytesPerSec, 264600u);
  EXPECT_EQ(rewritten.wFormatTag, file.wFormatTag);
  const struct {
    int channels, rate, bits;
    bool valid;
  } values[] = {{2, 44100, 16, true}, {1, 8000, 8, true},  {6, 192000, 24, true}, {0, 44100, 16, false},
                {2, 0, 16, false},    {2, 44100, 0, false}, {2, 44100, 12, false}, {-1, 44100, 16, false},
                {2, 999, 16, false},  {17, 44100, 16, false}};
  // Being positive is not enough: 12 bits, 999 Hz and 17 channels are refused too.
  for (const auto& v : values)
    EXPECT_EQ(ValidHeaderValues(v.channels, v.rate, v.bits), v.valid) << v.channels << " " << v.rate << " " << v.bits;
}

}  // namespace

namespace {

class RewriteHeaderTest : public vxtest::VxTest {};

// Values stay within 16 bits and are then shifted up by 256, so the first is -32768 * 256 =
// -8388608. Their low eight bits are zero, which lets 16-bit storage hold them without rounding.
std::vector<int32_t> Ramp(int n) {
  std::vector<int32_t> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = (i * 977 % 65536 - 32768) * 256;
  return s;
}

TEST_F(RewriteHeaderTest, ANewFormatReplacesTheFileOnlyWhenTheRewriteSucceeded) {
  const auto path = m_temp / "take.wav";
  vxtest::WavSpec spec;
  spec.channels = 2;
  vxtest::WriteWav(path, spec, Ramp(2000));
  const std::string before = vxtest::ReadBytes(path);

  CBW32WaveIO io;
  const WAVEFORMATEX rate = MakeWaveFormat(1, 2, 22050, 16);
  ASSERT_EQ(wavedlg::RewriteHeaderSafely(path.string(), io, &rate), 0);
  const std::string after = vxtest::ReadBytes(path);
  ASSERT_EQ(after.size(), before.size());
  // A plain header takes 44 bytes: 12 for RIFF and WAVE, 24 for the fmt chunk, 8 for the data
  // chunk's id and size.
  EXPECT_EQ(after.substr(44), before.substr(44));  // the samples
  CBW32WaveIO check;
  ASSERT_EQ(check.Open(path.string(), true), 0);
  WAVEFORMATEX read;
  check.GetFormat(&read);
  EXPECT_EQ(read.nSamplesPerSec, 22050u);
  check.Close();

  // A Broadcast Wave rewrite of a file without a bext chunk fails and leaves it byte for byte,
  // with no working copy behind.
  CBW32WaveIO bwf;
  bwf.SetBroadcastWave(true);
  bwf.GetBext().SetDefaults();
  EXPECT_EQ(wavedlg::RewriteHeaderSafely(path.string(), bwf, nullptr), WAVERR_NOBEXT);
  EXPECT_EQ(vxtest::ReadBytes(path), after);
  // The whole folder is searched, since the test knows just the marker in a working copy's name.
  for (const auto& entry : std::filesystem::directory_iterator(m_temp.path()))
    EXPECT_EQ(entry.path().filename().string().find(".vxtmp"), std::string::npos) << entry.path();
  EXPECT_EQ(wavedlg::RewriteHeaderSafely((m_temp / "missing.wav").string(), io, &rate), WAVERR_CANNOTOPEN);
}

}  // namespace
