/*
 * Turns format records, file names and numbers into the texts, table indexes and enable flags that
 * the wave-file dialogs show, and checks and rewrites wave headers. Apart from RewriteHeaderSafely
 * the functions touch no file and keep no state, so they can be called in any order. Sample sizes
 * are rounded up to whole bytes, which keeps byte rate, block align and lengths in step. A header
 * edit runs from ValidHeaderValues through RewrittenFormat to RewriteHeaderSafely; the caller has
 * to make the first call, since the other two do not check ranges themselves.
 */
#include "wave/WaveFileDialogValues.h"

#include <cstdio>
#include <filesystem>

#include "platform/Paths.h"
#include "platform/Text.h"
#include "wave/BW32WaveIO.h"
#include "wave/WaveFileUtils.h"

namespace fs = std::filesystem;

namespace wavedlg {

namespace {

// ResolutionIndexOf returns these positions as plain numbers and kSixteenBit names one of them, so
// moving a row means changing both. Only the format tag tells the two 32 bit rows apart.
constexpr ResolutionItem kResolutions[kResolutionCount] = {
    {"8 bit", 8, WAVE_FORMAT_PCM},          {"16 bit", 16, WAVE_FORMAT_PCM},
    {"20 bit", 20, WAVE_FORMAT_PCM},        {"24 bit", 24, WAVE_FORMAT_PCM},
    {"32 bit float", 32, WAVE_FORMAT_IEEE_FLOAT}, {"32 bit int", 32, WAVE_FORMAT_PCM},
};
constexpr int kSixteenBit = 1;

// Where the file part of a path starts (after the last separator of either kind).
size_t FileStart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string ExtensionOfTypeText(const std::string& typeText) {
  const size_t dot = typeText.rfind('.');
  if (dot == std::string::npos) return ".wav";
  const size_t close = typeText.rfind(')');
  if (close == std::string::npos || close < dot) return typeText.substr(dot);
  return typeText.substr(dot, close - dot);
}

bool IsBroadcastTypeText(const std::string& typeText) {
  return typeText.size() >= 9 && platform::EqualsNoCase(typeText.substr(0, 9), "Broadcast");
}

std::string WithExtension(const std::string& name, const std::string& extension) {
  if (name.empty()) return extension;
  const size_t start = FileStart(name);
  // The dot counts only from the file part on: in "my.dir/take" it sits at 2 and the file part
  // starts at 7, so the name has no extension and the new one is appended instead of the folder
  // being cut.
  const size_t dot = name.rfind('.');
  const bool hasDot = dot != std::string::npos && dot >= start;
  const std::string current = hasDot ? name.substr(dot) : std::string();
  if (platform::EqualsNoCase(current, extension)) return name;
  return (hasDot ? name.substr(0, dot) : name) + extension;
}

const ResolutionItem& ResolutionAt(int index) {
  return kResolutions[index >= 0 && index < kResolutionCount ? index : kSixteenBit];
}

int ResolutionIndexOf(const WAVEFORMATEX& format) {
  switch (format.wBitsPerSample) {
    case 8: return 0;
    case 20: return 2;
    case 24: return 3;
    case 32: return format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? 4 : 5;
    default: return kSixteenBit;
  }
}

TypeControls ControlsForType(int typeIndex) {
  switch (typeIndex) {
    case kTypeMp3:
    case kTypeWma:
    case kTypeAac:
    case kTypeOgg:
    case kTypeFlac: return {false, false, false};
    case kTypeCompressedWave: return {false, false, true};
    // Wave, Broadcast Wave, AIFF and text land here, and so does an index outside the list.
    default: return {true, true, false};
  }
}

std::string CodecFormatText(const WAVEFORMATEX& format) {
  char text[96];
  // Bytes per second x 8 / 1000 is a division by 125, so 16000 gives 128 kbps; 44100 Hz is cut to
  // 44 kHz.
  std::snprintf(text, sizeof text, "%s - %d kHz - %d kbps", format.nChannels < 2 ? "Mono" : "Stereo",
                static_cast<int>(format.nSamplesPerSec / 1000), static_cast<int>((format.nAvgBytesPerSec & 0x1FFFFFFF) / 125));
  return text;
}

std::string CodecExtension(const std::string& codecName) {
  return codecName.find("MPEG") != std::string::npos || codecName.find("MP3") != std::string::npos ? ".mp3" : ".wav";
}

std::string BextDateText(int year, int month, int day) {
  char text[32];
  std::snprintf(text, sizeof text, "%4d-%02d-%02d", year, month, day);
  return text;
}

std::string BextTimeText(int hours, int minutes, int seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", hours, minutes, seconds);
  return text;
}

std::string StartTimeText(int64_t samples, const WAVEFORMATEX& format) {
  // A time reference counts sample frames: every channel's sample belongs to the one position.
  const int64_t frameBytes =
      format.nBlockAlign ? format.nBlockAlign : static_cast<int64_t>(BlockAlignOf(format.wBitsPerSample, format.nChannels));
  // FormatPositionTime answers a negative position with "--:--:--", so -1 asks for that text; a
  // rate of 0 would otherwise show as time zero. In 16 bit stereo at 44100 Hz, 66150 frames of 4
  // bytes are 264600 bytes, shown as "00:01.5000".
  if (frameBytes <= 0 || format.nSamplesPerSec == 0) return wavefiles::FormatPositionTime(-1, format, false);
  return wavefiles::FormatPositionTime(samples * frameBytes, format, false);
}

std::string LengthText(double seconds) {
  // The negated test sends NaN to the dashes too, along with the -1 of LengthSeconds.
  if (!(seconds >= 0)) return "--:--.---";
  // Cutting to whole milliseconds before the minutes are split off keeps the seconds below 60:
  // 59.9996 becomes 59999 and prints "00:59.999", where rounding in the print would give
  // "00:60.000".
  const int64_t milliseconds = static_cast<int64_t>(seconds * 1000);
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%06.3f", static_cast<long long>(milliseconds / 60000),
                static_cast<double>(milliseconds % 60000) / 1000.0);
  return text;
}

double LengthSeconds(uint32_t dataBytes, int sampleRate, int channels, int bitsPerSample) {
  // A 20 bit sample takes (20 + 7) / 8 = 3 bytes. The first factor is a double, so the product
  // cannot overflow an int.
  const double perSecond = static_cast<double>(sampleRate) * channels * ((bitsPerSample + 7) / 8);
  if (!(perSecond > 0)) return -1;
  return dataBytes / perSecond;
}

std::string ChannelsText(int channels) {
  if (channels == 1) return "Mono";
  if (channels == 2) return "Stereo";
  return std::to_string(channels) + " channels";
}

std::string DataSizeText(uint32_t dataBytes) { return std::to_string(dataBytes) + " bytes"; }

std::string FolderPart(const std::string& path) { return path.substr(0, FileStart(path)); }

std::string NamePart(const std::string& path) { return path.substr(FileStart(path)); }

uint32_t AverageBytesPerSecond(int bitsPerSample, int sampleRate, int channels) {
  // The factors are made unsigned only after this test, as a negative one would turn into a huge
  // rate. At the header limits 4 x 768000 x 16 = 49152000 fits well within 32 bits.
  if (bitsPerSample <= 0 || sampleRate <= 0 || channels <= 0) return 0;
  return static_cast<uint32_t>((bitsPerSample + 7) / 8) * static_cast<uint32_t>(sampleRate) *
         static_cast<uint32_t>(channels);
}

uint16_t BlockAlignOf(int bitsPerSample, int channels) {
  if (bitsPerSample <= 0 || channels <= 0) return 0;
  return static_cast<uint16_t>(channels * ((bitsPerSample + 7) / 8));
}

bool ValidHeaderValues(int channels, int sampleRate, int bitsPerSample) {
  const bool bitsOk = bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 20 || bitsPerSample == 24 ||
                      bitsPerSample == 32;
  return bitsOk && channels >= 1 && channels <= kMaxHeaderChannels && sampleRate >= kMinHeaderRate &&
         sampleRate <= kMaxHeaderRate;
}

WAVEFORMATEX RewrittenFormat(const WAVEFORMATEX& file, int channels, int sampleRate, int bitsPerSample) {
  WAVEFORMATEX format = file;
  // The casts cut to the field widths without a check, so the values should have passed
  // ValidHeaderValues first.
  format.nChannels = static_cast<uint16_t>(channels);
  format.nSamplesPerSec = static_cast<uint32_t>(sampleRate);
  format.wBitsPerSample = static_cast<uint16_t>(bitsPerSample);
  format.nAvgBytesPerSec = AverageBytesPerSecond(bitsPerSample, sampleRate, channels);
  format.nBlockAlign = BlockAlignOf(bitsPerSample, channels);
  return format;
}

int RewriteHeaderSafely(const std::string& path, CBW32WaveIO& io, const WAVEFORMATEX* format) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return WAVERR_CANNOTOPEN;
  // The working file is held only while this object lives, so it must stay in scope until the
  // rename is done.
  const platform::WorkingCopy working = wavefiles::MakeSiblingTempName(path);
  const std::string& copy = working.Path();
  if (copy.empty()) return WAVERR_CANNOTWRITE;
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    wavefiles::RemoveQuietly(copy);
    return WAVERR_CANNOTWRITE;
  }
  const int rc = io.UpdateHeader(copy, format);
  if (rc != WAVERR_OK) {
    wavefiles::RemoveQuietly(copy);
    return rc;
  }
  // The mode is set while the file still has its temporary name, so the recording does not show up
  // with a working file's private permissions.
  platform::SetSavedFileMode(copy, path);
  // Both names lie in one folder, so the rename replaces the file in one step: whoever opens
  // `path` gets the old recording or the finished one.
  fs::rename(copy, path, ec);
  if (ec) {
    wavefiles::RemoveQuietly(copy);
    return WAVERR_CANNOTWRITE;
  }
  return WAVERR_OK;
}

}  // namespace wavedlg
