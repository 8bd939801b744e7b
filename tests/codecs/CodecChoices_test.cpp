// What the codec option dialogs list and how they read their lists back, and the Ogg Vorbis bit
// rates against the encoder itself: each listed rate is taken by libvorbis for a 44.1 kHz source,
// or refused with a message when the user picks it.
#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <filesystem>

#include "codecs/CodecChoices.h"
#include "codecs/CodecSetup.h"
#include "codecs/OggWaveIO.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

using namespace codecs;

TEST(CodecChoices, ListsAndTheirNumbers) {
  EXPECT_EQ(Mp3BitRateItems(), (std::vector<std::string>{"Default", "32", "40", "48", "56", "64", "80", "96", "112",
                                                          "128", "160", "192", "224", "256", "320"}));
  EXPECT_EQ(VbrQualityItems(), (std::vector<std::string>{"0 - Highest", "1", "2", "3", "4", "5 - Default", "6", "7",
                                                          "8", "9 - Lowest"}));
  EXPECT_EQ(LeadingNumber("5 - Default"), 5);
  EXPECT_EQ(LeadingNumber("Default"), 0);
  EXPECT_EQ(LeadingNumber("320"), 320);
  const struct {
    int number, item;
  } bitRates[] = {{128, 9}, {320, 14}, {384, -1}, {32, 1}, {0, -1}, {3, 1}};
  for (const auto& c : bitRates) EXPECT_EQ(FindItemBeginningWith(Mp3BitRateItems(), c.number), c.item) << c.number;
  EXPECT_EQ(FindItemBeginningWith(VbrQualityItems(), 5), 5);
  EXPECT_EQ(FindItemBeginningWith(VbrQualityItems(), 0), 0);
  // The page shows 5 for a stored quality outside 0..9.
  EXPECT_EQ(Mp3PageQuality(12), 5);
  EXPECT_EQ(Mp3PageQuality(-1), 5);
  EXPECT_EQ(Mp3PageQuality(9), 9);
}

TEST(CodecChoices, Mp3PageEnablingAndProgramNames) {
  const struct {
    int type;
    bool vbr;
    Mp3PageEnabling e;
  } cases[] = {
      {kBladeEncoder, false, {true, false, false, true}}, {kBladeEncoder, true, {true, false, false, true}},
      {kLameEncoder, false, {true, true, false, true}},   {kLameEncoder, true, {true, true, true, false}},
      {kOggEncoder, false, {false, true, false, true}},   {kOggEncoder, true, {false, true, false, true}},
      {kXingEncoder, true, {false, true, false, true}},   {kOtherEncoder, true, {false, false, false, true}},
  };
  for (const auto& c : cases) {
    const Mp3PageEnabling e = Mp3PageEnablingFor(c.type, c.vbr);
    EXPECT_EQ(e.useLibrary, c.e.useLibrary) << c.type << c.vbr;
    EXPECT_EQ(e.useVbr, c.e.useVbr) << c.type << c.vbr;
    EXPECT_EQ(e.quality, c.e.quality) << c.type << c.vbr;
    EXPECT_EQ(e.bitRate, c.e.bitRate) << c.type << c.vbr;
  }
  EXPECT_EQ(EncoderProgramName(kBladeEncoder), "bladeenc");
  EXPECT_EQ(EncoderProgramName(kLameEncoder), "lame");
  EXPECT_EQ(EncoderProgramName(kOggEncoder), "oggenc");
  EXPECT_EQ(EncoderProgramName(kXingEncoder), "x3enc");
  EXPECT_EQ(EncoderProgramName(kOtherEncoder), "other");
  EXPECT_EQ(EncoderProgramName(5), "");
}

TEST(CodecChoices, EncoderBitRatesAreBitsPerSecond) {
  EXPECT_EQ(EncoderBitRates(), (std::vector<int>{32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000,
                                                 160000, 192000, 224000, 256000, 320000}));
  EXPECT_EQ(EncoderBitRateItems().front(), "32000");
  EXPECT_EQ(EncoderBitRateItemFor(128000), 8);
  EXPECT_EQ(EncoderBitRateItemFor(32000), 0);
  // Unlisted rates (the old ten-times-too-small items among them) show item 6.
  for (int unlisted : {3200, 9600, 384000, 0}) EXPECT_EQ(EncoderBitRateItemFor(unlisted), 6) << unlisted;
  EXPECT_EQ(FormatEncoderQuality(4.5), "4.5");
  EXPECT_EQ(FormatEncoderQuality(6), "6");
  EXPECT_EQ(FormatEncoderQuality(0.25), "0.25");
}

class OggRateTest : public vxtest::VxTest {};

// Every listed rate is served by libvorbis's managed (ABR) set-up for 44.1 kHz stereo and mono; a
// rate it refuses for that channel count ends the save with the encoder's message, no file and no
// silent failure.
TEST_F(OggRateTest, EveryListedRateIsTakenOrRefusedWithAMessage) {
  int refused = 0;
  for (int channels : {1, 2}) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.sampleRate = 44100;
    const std::filesystem::path wav = m_temp / ("tone" + std::to_string(channels) + ".wav");
    vxtest::WriteWav(wav, spec, vxtest::Tone(440.0, 0.5, 44100, 4410, channels));
    for (int rate : EncoderBitRates()) {
      vorbis_info info;
      vorbis_info_init(&info);
      const int setup = vorbis_encode_setup_managed(&info, channels, 44100, -1, rate, -1);
      vorbis_info_clear(&info);
      if (setup == 0) continue;
      ++refused;
      const std::filesystem::path out = m_temp / ("refused" + std::to_string(rate) + ".ogg");
      const size_t before = m_boxes.Count();
      EXPECT_EQ(EncodeOggFile(nullptr, nullptr, wav.string(), out.string(), 1, rate, 6), -1) << rate;
      EXPECT_EQ(m_boxes.Count(), before + 1) << rate << " refused without a message";
      EXPECT_FALSE(std::filesystem::exists(out)) << rate;
    }
  }
  // libvorbis refuses some rates (very low ones in stereo, the highest in mono): they are reported.
  EXPECT_GT(refused, 0);
}

TEST(CodecSetup, AskWithoutADialogGoesOnAndADialogsCancelStops) {
  FlacSetupChoice flac;
  EXPECT_TRUE(AskFlacSetup("/music/a.b/song.flac", true, &flac));
  EXPECT_EQ(flac.tags.Title, "song");
  SetOggSetupDialog([](const std::string&, OggSetupChoice*) { return false; });
  OggSetupChoice ogg;
  EXPECT_FALSE(AskOggSetup("/x/y.ogg", true, &ogg));
  EXPECT_TRUE(AskOggSetup("/x/y.ogg", false, &ogg));  // no asking: the dialog is not shown
  SetOggSetupDialog(nullptr);
}

}  // namespace
