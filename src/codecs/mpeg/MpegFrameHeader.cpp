/*
 * Splits the four header bytes into fields and works out frame length and bit rate.
 * ParseMpegHeader uses the table formula when a bit-rate index is given, and for index 0 measures
 * the distance to the headers that follow in the buffer. GetMpegFrameInfo runs it first, then
 * looks the bit rate up or, for free format, derives it back from the measured length.
 */
#include "codecs/mpeg/MpegFrameHeader.h"

#include <algorithm>

namespace mpeg {
namespace {

constexpr size_t kMaxHeaderScan = 10000;      // free-format measurement looks this far at most
constexpr int kMaxFreeFormatLength = 2000;    // candidate lengths are tried below this
constexpr int kFirstFreeFormatCandidate = 24;

// kbit/s by [id][layer code][bit-rate index]; index 0 (free) and 15 (forbidden) hold 0.
constexpr int16_t kBitRates[2][4][16] = {
    {{0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
    {{0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}}};

// Sample rates / 50 by [id][sample-rate index]; the reserved index makes every length negative.
constexpr int kRateBy50[2][4] = {{441, 480, 320, -999}, {882, 960, 640, -999}};
constexpr int kRateHz[2][4] = {{22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};

int FreeFormatLength(const uint8_t* b, size_t length, const MpegFrameHeader& h) {
  // Last offset with three readable bytes, since the walk below also reads the padding bit in the
  // third.
  const int n = static_cast<int>(length) - 3;
  const int slot = h.layerCode == 3 ? 4 : 1;
  const int p0 = (b[2] >> 1) & 1;
  int searchFrom = kFirstFreeFormatCandidate;
  while (true) {
    int d = 0;
    const int scanEnd = std::min(n, kMaxFreeFormatLength);
    for (int i = searchFrom; i < scanEnd; ++i) {
      // The third byte is left out of the match because its padding bit can differ between frames.
      if (b[i] == b[0] && b[i + 1] == b[1]) {
        d = i;
        break;
      }
    }
    const int candidate = d - p0;
    if (candidate <= 0) return 0;
    int matches = 0;
    bool ok = true;
    // Every header the candidate predicts up to the buffer's end must be there. In layer III, with
    // a padded first frame and the next header at 418, the candidate is 417; the walk starts at
    // 418, then adds 417 or 418 by each frame's own padding bit.
    for (int at = candidate + p0 * slot; at <= n;) {
      if (b[at] != b[0] || b[at + 1] != b[1]) {
        ok = false;
        break;
      }
      ++matches;
      at += candidate + ((b[at + 2] >> 1) & 1) * slot;
    }
    if (ok && matches > 0) return candidate;
    searchFrom = d + 1;
    if (searchFrom >= kMaxFreeFormatLength) return 0;
  }
}

}  // namespace

int TableBitRate(int id, int layerCode, int bitRateIndex) {
  return kBitRates[id & 1][layerCode & 3][bitRateIndex & 15];
}

int HeaderSampleRate(int id, int sampleRateIndex, int syncKind) {
  const int hz = kRateHz[id & 1][sampleRateIndex & 3];
  return syncKind == 2 ? hz / 2 : hz;
}

int TableFrameLength(int id, int layerCode, int syncKind, int bitRateIndex, int sampleRateIndex) {
  const int k = TableBitRate(id, layerCode, bitRateIndex);
  const int r50 = kRateBy50[id & 1][sampleRateIndex & 3];
  switch (layerCode) {
    // Dividing before the multiplication by 4 keeps whole 4-byte slots: 384 kbit/s at 44100 Hz
    // gives 104 * 4 = 416.
    case 3: return (k * 240 / r50) * 4;
    case 2: return k * 2880 / r50;
    // The rate table is not halved for MPEG-2.5, so the doubled factor makes up for it: 64 kbit/s
    // gives 208 at 22050 Hz but 417 at 11025 Hz.
    case 1: return (id == 1 || syncKind == 2) ? k * 2880 / r50 : k * 1440 / r50;
    default: return 0;
  }
}

}  // namespace mpeg

int ParseMpegHeader(const uint8_t* b, size_t length, MpegFrameHeader* h) {
  length = std::min(length, mpeg::kMaxHeaderScan);
  h->syncKind = 0;
  // When no sync is found, only syncKind is written; the other fields keep their earlier contents.
  if (length < 4 || b[0] != 0xFF) return 0;
  if ((b[1] & 0xF0) == 0xF0) {
    h->syncKind = 1;
  } else if ((b[1] & 0xF0) == 0xE0) {
    h->syncKind = 2;
  } else {
    return 0;
  }
  h->id = (b[1] >> 3) & 1;
  h->layerCode = (b[1] >> 1) & 3;
  h->protection = b[1] & 1;
  h->bitRateIndex = b[2] >> 4;
  h->sampleRateIndex = (b[2] >> 2) & 3;
  h->padding = (b[2] >> 1) & 1;
  h->privateBit = b[2] & 1;
  h->mode = b[3] >> 6;
  h->modeExtension = (b[3] >> 4) & 3;
  h->copyright = (b[3] >> 3) & 1;
  h->original = (b[3] >> 2) & 1;
  h->emphasis = b[3] & 3;
  if (h->layerCode == 0) return 0;
  if (h->bitRateIndex == 0) return mpeg::FreeFormatLength(b, length, *h);
  return mpeg::TableFrameLength(h->id, h->layerCode, h->syncKind, h->bitRateIndex, h->sampleRateIndex);
}

int GetMpegFrameInfo(const uint8_t* bytes, size_t length, MpegFrameHeader* h, int32_t* bitRate) {
  const int frameLength = ParseMpegHeader(bytes, length, h);
  *bitRate = 0;
  if (frameLength <= 0) return frameLength;
  if (h->bitRateIndex != 0) {
    *bitRate = mpeg::TableBitRate(h->id, h->layerCode, h->bitRateIndex) * 1000;
    return frameLength;
  }
  // Sync kind 1 yields the unhalved rate, as in the length formulas; a reserved index gives 0,
  // hence a bit rate of 0.
  const int64_t r50 = mpeg::HeaderSampleRate(h->id, h->sampleRateIndex, 1) / 50;
  const int64_t len = frameLength;
  switch (h->layerCode) {
    case 3: *bitRate = static_cast<int32_t>(len * r50 * 1000 / 960); break;
    // Inverts the length formula on whole bytes, so 417 at 44100 Hz yields 127706, not 128000.
    case 2: *bitRate = static_cast<int32_t>(len * r50 * 1000 / 2880); break;
    default:
      if (h->id == 1) {
        *bitRate = static_cast<int32_t>(len * r50 * 1000 / 2880);
      } else {
        *bitRate = static_cast<int32_t>(len * r50 * (h->syncKind == 2 ? 500 : 1000) / 1440);
      }
  }
  return frameLength;
}
