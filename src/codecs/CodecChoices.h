#pragma once
// What the codec option dialogs offer and how they read their own lists back, kept apart from the
// widgets so that it can be checked without a display: the MP3 bit-rate and VBR-quality lists, the
// MP3 preferences' enabling rules and program names, and the bit-rate list of the Ogg Vorbis and AAC
// dialogs (bits per second, only rates the encoders are built for).
#include <string>
#include <vector>

namespace codecs {

// "Default", "32" ... "320" (kbit/s).
const std::vector<std::string>& Mp3BitRateItems();
// "0 - Highest", "1" ... "5 - Default" ... "9 - Lowest".
const std::vector<std::string>& VbrQualityItems();

// The number a list item begins with; 0 for an item without one ("Default").
int LeadingNumber(const std::string& item);
// The first item whose text begins with `number` written in decimal; -1 when none does.
int FindItemBeginningWith(const std::vector<std::string>& items, int number);

// MP3 encoder types of "MP3EncoderType".
enum Mp3EncoderType { kBladeEncoder = 0, kLameEncoder = 1, kOggEncoder = 2, kXingEncoder = 3, kOtherEncoder = 4 };

// The program a type of command-line encoder is usually installed as (no folder, no extension):
// the user browses to it from there. Empty for an unknown type.
std::string EncoderProgramName(int type);

// Which controls of the MP3 Encoder preferences page are enabled for an encoder type and the
// "Use VBR" check.
struct Mp3PageEnabling {
  bool useLibrary;  // the built-in encoder check (Blade and Lame)
  bool useVbr;      // "Use VBR" (Lame, Ogg Vorbis, Xing)
  bool quality;     // the VBR quality list (Lame with VBR)
  bool bitRate;     // the bit-rate list (all but Lame with VBR)
};
Mp3PageEnabling Mp3PageEnablingFor(int type, bool vbr);

// The VBR quality the page shows for a stored value: 5 outside 0..9.
int Mp3PageQuality(int stored);

// The bit rates of the Ogg Vorbis and AAC setup dialogs, in bits per second, in list order.
const std::vector<int>& EncoderBitRates();
// Their list texts ("32000" ...).
std::vector<std::string> EncoderBitRateItems();
// The item shown for a stored bit rate: its own, or item 6 (96000) when it is not listed.
int EncoderBitRateItemFor(int bitRate);
inline constexpr int kEncoderBitRateFallbackItem = 6;

// The Ogg Vorbis quality as the settings keep it and the dialog shows it: the shortest C-locale
// text that reads back as the same number ("4.5", "6").
std::string FormatEncoderQuality(double quality);

}  // namespace codecs
