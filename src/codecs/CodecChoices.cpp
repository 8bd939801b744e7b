/*
 * Supplies the fixed lists behind the codec dialogs and the rules that turn list items into
 * numbers and back. The lists are built on first use and shared by reference. A value that fits no
 * item yields a default, or -1 from FindItemBeginningWith.
 */
#include "codecs/CodecChoices.h"

#include <cmath>

#include "platform/Text.h"

namespace codecs {

const std::vector<std::string>& Mp3BitRateItems() {
  static const std::vector<std::string> items = {"Default", "32",  "40",  "48",  "56",  "64",  "80", "96",
                                                 "112",     "128", "160", "192", "224", "256", "320"};
  return items;
}

const std::vector<std::string>& VbrQualityItems() {
  static const std::vector<std::string> items = {"0 - Highest", "1", "2", "3", "4", "5 - Default",
                                                 "6",           "7", "8", "9 - Lowest"};
  return items;
}

int LeadingNumber(const std::string& item) { return static_cast<int>(platform::LeadingInt(item)); }

int FindItemBeginningWith(const std::vector<std::string>& items, int number) {
  const std::string prefix = std::to_string(number);
  for (size_t i = 0; i < items.size(); ++i) {
    // Just the beginning is compared, so 5 finds "5 - Default". The first match wins: 32 finds
    // "32" because it stands before "320", and 12 would find "128".
    if (items[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  }
  return -1;
}

std::string EncoderProgramName(int type) {
  switch (type) {
    case kBladeEncoder: return "bladeenc";
    case kLameEncoder: return "lame";
    case kOggEncoder: return "oggenc";
    case kXingEncoder: return "x3enc";
    case kOtherEncoder: return "other";
    default: return {};
  }
}

Mp3PageEnabling Mp3PageEnablingFor(int type, bool vbr) {
  const bool lameVbr = type == kLameEncoder && vbr;
  // The values follow the field order of Mp3PageEnabling. The last two are opposites, so one of
  // the two lists is always enabled: Ogg Vorbis with VBR checked still gets the bit-rate list.
  return {type == kBladeEncoder || type == kLameEncoder,
          type == kLameEncoder || type == kOggEncoder || type == kXingEncoder, lameVbr, !lameVbr};
}

int Mp3PageQuality(int stored) { return stored >= 0 && stored <= 9 ? stored : 5; }

const std::vector<int>& EncoderBitRates() {
  // kEncoderBitRateFallbackItem is an index into this list; a rate inserted before 96000 would
  // shift the fallback to another rate.
  static const std::vector<int> rates = {32000,  40000,  48000,  56000,  64000,  80000,  96000,
                                         112000, 128000, 160000, 192000, 224000, 256000, 320000};
  return rates;
}

std::vector<std::string> EncoderBitRateItems() {
  std::vector<std::string> items;
  for (int rate : EncoderBitRates()) items.push_back(std::to_string(rate));
  return items;
}

int EncoderBitRateItemFor(int bitRate) {
  const std::vector<int>& rates = EncoderBitRates();
  for (size_t i = 0; i < rates.size(); ++i) {
    if (rates[i] == bitRate) return static_cast<int>(i);
  }
  return kEncoderBitRateFallbackItem;
}

std::string FormatEncoderQuality(double quality) {
  // Infinity and NaN become "0", so the settings text stays a plain number.
  if (!std::isfinite(quality)) return "0";
  return platform::FormatDouble(quality);
}

}  // namespace codecs
