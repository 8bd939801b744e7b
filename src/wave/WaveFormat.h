#pragma once
// Types every wave-level component shares: the format record, the wave error codes, the file-type
// numbers, format tags and the marker slot of peak files and cut lists.
#include <cstdint>

// The Windows format record as the program keeps it. In files only its first 16 bytes are written
// (no cbSize); inside the program cbSize is 18.
struct WAVEFORMATEX {
  uint16_t wFormatTag = 1;
  uint16_t nChannels = 2;
  uint32_t nSamplesPerSec = 44100;
  uint32_t nAvgBytesPerSec = 176400;
  uint16_t nBlockAlign = 4;
  uint16_t wBitsPerSample = 16;
  uint16_t cbSize = 18;
};

inline bool operator==(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
         a.wBitsPerSample == b.wBitsPerSample && a.cbSize == b.cbSize;
}

// A format with consistent block align and byte rate (whole bytes per sample).
inline WAVEFORMATEX MakeWaveFormat(uint16_t tag, uint16_t channels, uint32_t sampleRate, uint16_t bits) {
  WAVEFORMATEX f;
  f.wFormatTag = tag;
  f.nChannels = channels;
  f.nSamplesPerSec = sampleRate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<uint16_t>(channels * ((bits + 7) / 8));
  f.nAvgBytesPerSec = sampleRate * f.nBlockAlign;
  f.cbSize = 18;
  return f;
}

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_ADPCM = 2;
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr uint16_t WAVE_FORMAT_MPEG = 80;
inline constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 85;
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// Sample rates a file may declare. A rate field outside these is damage or hostility: every
// per-rate buffer of the program is sized from it.
inline constexpr uint32_t kMinFileSampleRate = 1;
inline constexpr uint32_t kMaxFileSampleRate = 1000000;
inline bool IsFileSampleRate(uint32_t rate) { return rate >= kMinFileSampleRate && rate <= kMaxFileSampleRate; }

// Wave error codes (0 is success).
inline constexpr int WAVERR_OK = 0;
inline constexpr int WAVERR_INTERNAL = 101;  // internal error (an empty bext chunk was handed over)
inline constexpr int WAVERR_NOMEMORY = 102;
inline constexpr int WAVERR_CANNOTOPEN = 103;
inline constexpr int WAVERR_BADFORMAT = 104;  // unsupported or damaged; also "this kind of file cannot do that"
inline constexpr int WAVERR_CANNOTWRITE = 108;
inline constexpr int WAVERR_BUFFERTOOSMALL = 109;
inline constexpr int WAVERR_BADFILETYPE = 111;
inline constexpr int WAVERR_NOTOPEN = 116;
inline constexpr int WAVERR_NOBEXT = 117;
inline constexpr int WAVERR_BEXTTOOSMALL = 118;

// Types a wave-file object reports (CFileWaveIO::GetFileType).
inline constexpr int WAVE_FILETYPE_WAV = 1;
inline constexpr int WAVE_FILETYPE_BWF = 2;
inline constexpr int WAVE_FILETYPE_MP3 = 3;
inline constexpr int WAVE_FILETYPE_OGG = 5;
inline constexpr int WAVE_FILETYPE_FLAC = 6;

// Destination types of CWaveBuffer::CreateFileIO.
inline constexpr int WAVE_DEST_WAV = 0;
inline constexpr int WAVE_DEST_BWF = 1;
inline constexpr int WAVE_DEST_MP3 = 2;
inline constexpr int WAVE_DEST_NONE = 3;
inline constexpr int WAVE_DEST_OGG = 4;
inline constexpr int WAVE_DEST_FLAC = 5;

// The mmio flag callers pass where chunk sizes must be rewritten.
inline constexpr uint32_t MMIO_DIRTY = 0x10000000;

// A marker as peak files and cut lists store it: 260 bytes, position is a byte offset into the
// sample data, the label a zero-terminated text.
struct MarkerSlot {
  uint32_t position = 0;
  char label[256] = {};
};
static_assert(sizeof(MarkerSlot) == 260);
inline constexpr int kMaxMarkers = 100;
