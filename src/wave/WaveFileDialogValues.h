#pragma once
// What the wave-file dialogs (Save As, Broadcast Wave information, file information, wave header
// editor) compute without a display: file-type extensions and file-name rewrites, the resolution
// table, the codec format texts, the control enabling by file type, the bext date and time texts,
// the start-time, length, channel and size texts, and the header editor's recompute and checks.
#include <cstdint>
#include <string>

#include "wave/WaveFormat.h"

class CBW32WaveIO;

namespace wavedlg {

// ---- Save As

// The file types of the Save As list, by index (the index the document's Save As acts on; "All
// files" exports the samples as text).
enum SaveType {
  kTypeWave = 0,
  kTypeBroadcastWave = 1,
  kTypeMp3 = 2,
  kTypeWma = 3,
  kTypeAac = 4,
  kTypeOgg = 5,
  kTypeAiff = 6,
  kTypeFlac = 7,
  kTypeCompressedWave = 8,
  kTypeText = 9,
};

// The extension a file-type text names: from its last "." up to the last ")" after it
// ("Wave File (*.wav)" gives ".wav", "All files (*.*)" gives ".*"); ".wav" when it has no dot.
std::string ExtensionOfTypeText(const std::string& typeText);
// The type text names a Broadcast Wave file (its first 9 characters are "Broadcast", any case).
bool IsBroadcastTypeText(const std::string& typeText);
// `name` with its extension made `extension` (compared without regard to case): the name is cut at
// the last dot of its file part, when there is one, and the extension appended. An empty name
// becomes the extension alone.
std::string WithExtension(const std::string& name, const std::string& extension);

struct ResolutionItem {
  const char* text;
  uint16_t bits;
  uint16_t formatTag;
};
inline constexpr int kResolutionCount = 6;
// The Resolution list: 8, 16, 20, 24 bit, 32 bit float, 32 bit int. An index outside it (no
// selection) counts as "16 bit".
const ResolutionItem& ResolutionAt(int index);
// The item a format is shown as (another bit depth: "16 bit").
int ResolutionIndexOf(const WAVEFORMATEX& format);
// Dither is offered only when the word length is reduced.
inline bool DitherOffered(int bits, int sourceBits) { return bits < sourceBits; }

// Which groups of controls a file type enables.
struct TypeControls {
  bool resolution;
  bool dither;
  bool codecs;
};
TypeControls ControlsForType(int typeIndex);

// "Mono - 44 kHz - 128 kbps": channels, rate in whole kHz, average bytes per second (its low 29
// bits) / 125 in whole kbps.
std::string CodecFormatText(const WAVEFORMATEX& format);
// ".mp3" for a codec whose name holds "MPEG" or "MP3", else ".wav".
std::string CodecExtension(const std::string& codecName);

// ---- Broadcast Wave information

// The origination date "2024-03-05" and time "09-07-03" as the bext chunk holds them.
std::string BextDateText(int year, int month, int day);
std::string BextTimeText(int hours, int minutes, int seconds);
// The time reference (in sample frames) as a position time in `format`: frames x block align bytes.
std::string StartTimeText(int64_t samples, const WAVEFORMATEX& format);

// ---- File information

// Minutes and seconds with milliseconds, "01:01.500", from the length in seconds.
std::string LengthText(double seconds);
// The length in seconds of `dataBytes` of that format; negative when the format cannot say (a zero
// rate, channel count or word length).
double LengthSeconds(uint32_t dataBytes, int sampleRate, int channels, int bitsPerSample);
// "Mono", "Stereo", else the count ("6 channels").
std::string ChannelsText(int channels);
std::string DataSizeText(uint32_t dataBytes);
// The file's folder (with its trailing separator) and its name with extension.
std::string FolderPart(const std::string& path);
std::string NamePart(const std::string& path);

// ---- Wave header editor

// ((bits + 7) / 8) x rate x channels.
uint32_t AverageBytesPerSecond(int bitsPerSample, int sampleRate, int channels);
// channels x ((bits + 7) / 8).
uint16_t BlockAlignOf(int bitsPerSample, int channels);
// The values a header may be given: 1..16 channels, 1000..768000 Hz, 8, 16, 20, 24 or 32 bits.
inline constexpr int kMaxHeaderChannels = 16;
inline constexpr int kMinHeaderRate = 1000;
inline constexpr int kMaxHeaderRate = 768000;
bool ValidHeaderValues(int channels, int sampleRate, int bitsPerSample);
// The file's format with the three values, its byte rate and block align following them (its
// format tag and cbSize kept).
WAVEFORMATEX RewrittenFormat(const WAVEFORMATEX& file, int channels, int sampleRate, int bitsPerSample);

// ---- Rewriting a header

// Runs `io.UpdateHeader` (its bext chunk and/or `format`) on a working copy of the file beside it
// and puts the copy in the file's place only when the rewrite succeeded, so a failed or cut-short
// rewrite leaves the recording as it was. 0, or a wave error code (the file untouched).
int RewriteHeaderSafely(const std::string& path, CBW32WaveIO& io, const WAVEFORMATEX* format);

}  // namespace wavedlg
