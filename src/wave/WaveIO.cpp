/*
 * Opens wave files, finds their data chunk and reports the format, size and length of a sound
 * file. GetFileInfo gets a type number from GetSoundFileType and hands the file to the reader for
 * that type; a wave file goes to the wave buffer first, and its header is read through
 * DescendToData only when that fails. OpenWaveFile is strict and admits just the tags of
 * AcceptedTag, while DescendToData takes a handle that is already open and describes compressed
 * formats too. Both leave the handle at the data chunk on success and reset it when a check of the
 * file's contents fails.
 */
#include "wave/WaveIO.h"

#include <algorithm>

#include "platform/Text.h"
#include "wave/BW32WaveIO.h"
#include "wave/CodecInterface.h"
#include "wave/FileWaveIO.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"

using namespace wave;

namespace {
constexpr size_t kInfoFormatArea = 50;
// Size of the fmt chunk in its extensible form; OpenWaveFile reads no further into a longer one.
constexpr uint32_t kExtensibleFmtSize = 40;

bool AcceptedTag(uint16_t tag) {
  return tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT || tag == WAVE_FORMAT_EXTENSIBLE;
}
}  // namespace

CWaveIO::CWaveIO() { m_RecordedParts.reserve(10); }

CWaveIO::~CWaveIO() {
  // The play buffer may belong to another object, so it is deleted only when the flag says that
  // this one owns it.
  if (m_bOwnsPlayBuffer) delete m_pPlayBuffer;
  m_pPlayBuffer = nullptr;
}

int CWaveIO::QueueStreamBlock(CWaveBuffer* /*buffer*/) { return 1; }

// The out values are written at the very end, after the checks have passed, so a failure leaves
// the caller's records unchanged and `handle` empty. Each of the three out pointers may be null.
int CWaveIO::OpenWaveFile(const std::string& path, MMCKINFO* riff, std::unique_ptr<RiffFile>& handle,
                          MMCKINFO* subChunk, WAVEFORMATEX* format) {
  handle = std::make_unique<RiffFile>();
  if (!handle->Open(path, RiffFile::Mode::Read)) {
    handle.reset();
    return WAVERR_CANNOTOPEN;
  }
  auto fail = [&handle] {
    handle.reset();
    return WAVERR_BADFORMAT;
  };
  MMCKINFO r;
  if (handle->Descend(r, nullptr, 0) != 0 || r.ckid != FOURCC_RIFF || r.fccType != FOURCC_WAVE) return fail();
  MMCKINFO fmt;
  fmt.ckid = FOURCC_FMT;
  if (handle->Descend(fmt, &r, MMIO_FINDCHUNK) != 0 || fmt.cksize < 16) return fail();
  // Zeroed because a plain 16-byte fmt chunk fills only part of the area.
  uint8_t raw[kExtensibleFmtSize] = {};
  const uint32_t fmtBytes = std::min<uint32_t>(fmt.cksize, kExtensibleFmtSize);
  if (handle->Read(raw, fmtBytes) != fmtBytes || handle->Ascend(fmt) != 0) return fail();
  WAVEFORMATEX f;
  DecodeFmtBase(raw, &f);
  f.cbSize = 18;
  if (!AcceptedTag(f.wFormatTag) || f.wBitsPerSample < 8 || f.wBitsPerSample > 32 || f.nChannels < 1 ||
      f.nChannels > 2 || !IsFileSampleRate(f.nSamplesPerSec))
    return fail();
  if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    // Readers convert by the tag: float samples inside an extensible header must say so.
    const uint16_t sub = CBW32WaveIO::ExtensibleSubFormat(raw, fmtBytes);
    // Float samples get the plain float tag, PCM samples keep the extensible tag, and other
    // sub-formats are refused.
    if (sub == WAVE_FORMAT_IEEE_FLOAT)
      f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    else if (sub != WAVE_FORMAT_PCM)
      return fail();
  }
  MMCKINFO data;
  data.ckid = FOURCC_DATA;
  if (handle->Descend(data, &r, MMIO_FINDCHUNK) != 0) return fail();
  // Whole bytes per sample, as the samples lie in the file (a 20-bit sample takes three bytes).
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nChannels * ((f.wBitsPerSample + 7) / 8);
  if (riff) *riff = r;
  if (subChunk) *subChunk = data;
  if (format) *format = f;
  return WAVERR_OK;
}

int CWaveIO::DescendToData(std::unique_ptr<RiffFile>& handle, MMCKINFO* subChunk, uint8_t* formatArea,
                           size_t formatAreaSize, MMCKINFO* riff) {
  if (!handle || !handle->IsOpen()) return WAVERR_BADFORMAT;
  auto fail = [&handle] {
    handle.reset();
    return WAVERR_BADFORMAT;
  };
  // The handle may have been read from already, so the walk starts again at the top of the file.
  handle->Seek(0, 0);
  MMCKINFO r;
  if (handle->Descend(r, nullptr, 0) != 0 || r.ckid != FOURCC_RIFF || r.fccType != FOURCC_WAVE) return fail();
  MMCKINFO fmt;
  fmt.ckid = FOURCC_FMT;
  if (handle->Descend(fmt, &r, MMIO_FINDCHUNK) != 0 || fmt.cksize < 16) return fail();
  uint8_t raw[16];
  if (handle->Read(raw, 16) != 16) return fail();
  if (formatArea && formatAreaSize > 0) {
    // No more than the chunk's own bytes are copied and the rest of the area stays 0. The first 16
    // come from `raw`; with a 50-byte area and an 18-byte chunk a second read fetches the other 2.
    const size_t n = std::min<size_t>(formatAreaSize, fmt.cksize);
    std::fill(formatArea, formatArea + formatAreaSize, 0);
    std::copy(raw, raw + std::min<size_t>(n, 16), formatArea);
    if (n > 16 && handle->Read(formatArea + 16, static_cast<int64_t>(n - 16)) != static_cast<int64_t>(n - 16))
      return fail();
  }
  // Channels lie at offset 2 and bits per sample at 14. They are taken from `raw`, so the check
  // also works when no format area was passed.
  const uint16_t channels = GetLe16(raw + 2);
  const uint16_t bits = GetLe16(raw + 14);
  // Compressed formats (ADPCM: 4 bits) are described here too; only the range's top is checked.
  if (channels < 1 || channels > 2 || bits > 32) return fail();
  if (handle->Ascend(fmt) != 0) return fail();
  MMCKINFO data;
  data.ckid = FOURCC_DATA;
  if (handle->Descend(data, &r, MMIO_FINDCHUNK) != 0) return fail();
  if (subChunk) *subChunk = data;
  if (riff) *riff = r;
  return WAVERR_OK;
}

void CWaveIO::CloseWaveFile(std::unique_ptr<RiffFile>& handle) { handle.reset(); }

std::string CWaveIO::GetFormatTagName(int formatTag) { return CFileWaveIO::FormatTagName(formatTag); }

// These type numbers are a set of their own and must not be mixed with the constants: MP3 is 2
// here but 3 as WAVE_FILETYPE_MP3, and OGG is 5 here but 4 as WAVE_DEST_OGG.
int GetSoundFileType(const std::string& path) {
  const std::string ext = platform::ToUpperAscii(GetFileExtension(path));
  // A wave file under another name (or none) is the wave its header says it is, as it opens: the
  // edit engine and the undo steps size an open document's file by this type.
  if (ext == "WAV" || ext == "WAV_SESTMP" || HasRiffWaveHeader(path)) return 1;
  // Only files without a RIFF wave header get this far, so from here on the extension alone
  // decides; 0 means an unknown type.
  if (ext == "MP3") return 2;
  if (ext == "WMA") return 3;
  if (ext == "AIF" || ext == "AIFF") return 4;
  if (ext == "OGG") return 5;
  if (ext == "FLAC") return 6;
  return 0;
}

// The out values are filled whatever the result, so after an error they hold zeros or whatever the
// reader had set, and the caller must test the return code. Null pointers are skipped.
int CWaveIO::GetFileInfo(const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate,
                         int* bitsPerSample, int* blockAlign, double* seconds, std::string* formatName,
                         bool* broadcastWave) {
  uint32_t bytes = 0;
  int ch = 0, rate = 0, bits = 0, align = 0;
  double secs = 0;
  std::string name;
  bool bwf = false;
  int rc = 0;
  // MP3, OGG and FLAC differ only in the destination type that makes their reader. The name is set
  // first, so a file that cannot be read still gets its label.
  auto viaCodec = [&](int destType, const char* label) {
    CWaveBuffer buffer(16, 16);
    name = label;
    if (!buffer.CreateFileIO(destType)) return WAVERR_BADFORMAT;
    return buffer.GetFileIO()->GetInfo(path, &bytes, &ch, &rate, &align, &bits, nullptr, &secs, nullptr, nullptr);
  };
  switch (GetSoundFileType(path)) {
    case 1: {
      name = "Linear PCM";
      CWaveBuffer buffer(16, 16);
      rc = buffer.GetWaveFileInfo(path, &bytes, &ch, &rate, &align, &bits, nullptr, &secs, &name, &bwf);
      // The header walk replaces `rc`, so the call succeeds for a compressed wave whose header is
      // sound even though the reader turned it down.
      if (rc != 0) {
        // A format the reader does not decode: report what its header says.
        std::unique_ptr<RiffFile> handle = std::make_unique<RiffFile>();
        if (!handle->Open(path, RiffFile::Mode::Read)) {
          rc = WAVERR_CANNOTOPEN;
        } else {
          uint8_t area[kInfoFormatArea];
          MMCKINFO data;
          rc = DescendToData(handle, &data, area, sizeof area, nullptr);
          if (rc == 0) {
            name = GetFormatTagName(GetLe16(area));
            ch = GetLe16(area + 2);
            rate = static_cast<int>(GetLe32(area + 4));
            align = GetLe16(area + 12);
            bits = GetLe16(area + 14);
            // A cut-off file may declare more data than it holds: with the data at 44, 5000 bytes
            // declared and a file of 1044 bytes, 1000 are reported. The lower bound of 0 covers a
            // data start beyond the end of the file.
            const int64_t available = std::max<int64_t>(0, handle->FileSize() - data.dwDataOffset);
            bytes = static_cast<uint32_t>(std::min<int64_t>(data.cksize, available));
            const double perSecond = static_cast<double>((bits + 7) / 8) * ch * rate;
            secs = perSecond > 0 ? bytes / perSecond : 0.0;
            CloseWaveFile(handle);
          }
        }
        // Neither way could read the file, so the "Linear PCM" set above must not stand.
        if (rc != 0) name = "Unknown";
      }
      break;
    }
    case 2: rc = viaCodec(WAVE_DEST_MP3, "MP3"); break;
    case 3: {
      name = "WMA";
      CWaveBuffer buffer(16, 16);
      // The WMA reader is a hook that may be unset; the file is then reported as a bad format,
      // still under the name "WMA".
      if (!CodecFactory().getWmaFileInfo) {
        rc = WAVERR_BADFORMAT;
      } else {
        rc = CodecFactory().getWmaFileInfo(&buffer, path, &bytes, &ch, &rate, &bits, &align, &secs);
        // Code 5 changes only the name; it still goes back to the caller as the result.
        if (rc == 5) name = "WMA - with DRM";
      }
      break;
    }
    case 4: {
      name = "AIFF";
      rc = GetAiffFileInfo(path, &rate, &ch, &bytes, &bits, &secs);
      // GetAiffFileInfo is not asked for a block align, so it is derived here: 2 channels of 24
      // bits make 6 bytes.
      align = ch * ((bits + 7) / 8);
      break;
    }
    case 5: rc = viaCodec(WAVE_DEST_OGG, "OGG"); break;
    case 6: rc = viaCodec(WAVE_DEST_FLAC, "FLAC"); break;
    default:
      name = "Unknown";
      rc = WAVERR_BADFILETYPE;
      break;
  }
  if (dataBytes) *dataBytes = bytes;
  if (channels) *channels = ch;
  if (sampleRate) *sampleRate = rate;
  if (bitsPerSample) *bitsPerSample = bits;
  if (blockAlign) *blockAlign = align;
  if (seconds) *seconds = secs;
  if (formatName) *formatName = name;
  if (broadcastWave) *broadcastWave = bwf;
  return rc;
}
