#pragma once
// The wave-file object for RIFF/WAVE files, plain and Broadcast Wave: reads "fmt ", "bext",
// "link", "axml", "mext" and "data"; writes "fmt ", an optional "bext" and "data"; reopens files
// to append or overwrite; rewrites headers in place; and converts samples straight into its
// write buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "wave/BextChunk.h"
#include "wave/FileWaveIO.h"
#include "wave/Riff.h"

class CBW32WaveIO : public CFileWaveIO {
 public:
  CBW32WaveIO() = default;
  ~CBW32WaveIO() override;

  int Open(const std::string& path, bool readOnly) override;
  // Modes: 1 a new file always; 0 appends to an existing file of equal channels and rate; other
  // values overwrite an existing file's data (the value 4 only means "no write buffer").
  int Create(const std::string& path, WAVEFORMATEX* format, int createMode) override;
  int Close() override;
  int64_t Read(void* destination, int64_t bytes) override;
  int64_t Write(const void* source, int64_t bytes) override;
  int GetInfo(const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate, int* blockAlign,
              int* bitsPerSample, void* unused, double* seconds, std::string* formatName, bool* broadcastWave) override;
  // GetInfo's outputs for the file this object has open; 116 when none is.
  int ReportInfo(uint32_t* dataBytes, int* channels, int* sampleRate, int* blockAlign, int* bitsPerSample, void* unused,
                 double* seconds, std::string* formatName, bool* broadcastWave);
  bool IsOpen() override { return m_File.IsOpen(); }
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  uint32_t GetDataOffset() override { return m_SubChunk.dwDataOffset; }
  uint32_t GetDataSize() override { return m_SubChunk.cksize; }
  int UpdateHeader(const std::string& path, const WAVEFORMATEX* format) override;
  // Puts this object's bext chunk into the file at `path`: in place when the file has a large
  // enough one, else into a copy under a unique name (GetBextCopyName) that keeps every other chunk
  // of the file in its order, leaving `path` as it was; a copy that fails is removed.
  int AddBextChunk(const std::string& path) override;
  int GetFileType() override { return m_bBroadcastWave ? WAVE_FILETYPE_BWF : WAVE_FILETYPE_WAV; }
  // Removes the sample bytes from `start` to `end` (whole frames) of the closed file at `path`,
  // keeping its other chunks: the shortened file replaces it in one rename, so a crash leaves the
  // old file or the new one. 0, or a wave error code with the file untouched.
  int CutData(const std::string& path, int64_t start, int64_t end);

  int WriteSample16(int16_t value) override;
  bool ReserveWriteRoom() override;
  int BeginBufferedWrite() override;
  int EndBufferedWrite(uint32_t bufferFlags, uint32_t chunkFlags) override;
  int AscendChunks(uint32_t flags) override;
  uint32_t GetBytesWritten() override { return m_dwBytesWritten; }
  int GetWriteError() override { return m_File.WriteError(); }

  // Converts one internal sample (signed 24-bit in int32) into the write buffer at the next byte
  // and advances it. Callers make room first with ReserveWriteRoom.
  int PutSample(int32_t sample) {
    if (!m_File.IsOpen() || !m_WriteInfo.pchNext) return 1;
    m_WriteInfo.pchNext = StoreSample(m_WriteInfo.pchNext, sample);
    return 1;
  }

  // PutSample over `count` samples for as long as ReserveWriteRoom would find room without writing
  // the buffer out (at least one sample right after it did); how many samples it took.
  int64_t PutSamples(const int32_t* samples, int64_t count);

  BextChunk& GetBext() { return m_Bext; }
  const BextChunk& GetBext() const { return m_Bext; }
  bool IsBroadcastWave() const { return m_bBroadcastWave; }
  void SetBroadcastWave(bool on) { m_bBroadcastWave = on; }
  // The file's bext chunk was too large to load (it is then neither shown nor rewritten).
  bool IsBextUnloaded() const { return m_bBextUnloaded; }
  // The data size the header gave when the file ends before it (a copy or recording cut short);
  // 0 when the file holds what its header says or the header left the size unwritten.
  int64_t HeaderDataBytes() const { return m_nHeaderDataBytes; }
  const std::vector<uint8_t>& GetLinkChunk() const { return m_Link; }
  const std::vector<uint8_t>& GetAxmlChunk() const { return m_Axml; }
  const uint8_t* GetMextRecord() const { return m_Mext; }
  const uint8_t* GetMpegFormat() const { return m_MpegFormat; }
  const std::string& GetBextCopyName() const { return m_BextCopyName; }

  // The format tag inside an extensible "fmt " body (1 integer PCM, 3 IEEE float, ...); 0 when the
  // body is too short or its sub-format is not one of the standard tag-based GUIDs.
  static uint16_t ExtensibleSubFormat(const uint8_t* fmtBody, uint32_t bodySize);

  // Largest chunk this reader loads into memory ("bext", "link", "axml").
  static constexpr uint32_t kMaxLoadedChunk = 1000000;

 private:
  uint8_t* StoreSample(uint8_t* p, int32_t x) const {
    if (m_Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
      float f = static_cast<float>(x / 8388607.0);
      uint32_t u;
      std::memcpy(&u, &f, 4);
      wave::PutLe32(p, u);
      return p + 4;
    }
    switch (m_Format.wBitsPerSample) {
      case 8: *p = static_cast<uint8_t>((x >> 16) + 128); return p + 1;
      case 20:
      case 24:
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(x >> 8);
        p[2] = static_cast<uint8_t>(x >> 16);
        return p + 3;
      case 32: wave::PutLe32(p, static_cast<uint32_t>(x) << 8); return p + 4;
      case 16: wave::PutLe16(p, static_cast<uint16_t>(x >> 8)); return p + 2;
      default: wave::PutLe16(p, static_cast<uint16_t>(x)); return p + 2;
    }
  }
  // Bytes ReserveWriteRoom keeps free before one more sample.
  int ReserveBytes() { return m_Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? 4 : std::max(GetBytesPerSample(), 2); }
  void ResetFileState();
  int Fail(int code);
  // Ascends "data" with `dataFlags`, keeps whatever followed it, and fixes the RIFF size.
  int FinishChunks(uint32_t dataFlags, uint32_t riffFlags);
  // Remembers what follows the data chunk, so that a rewrite can keep it.
  void NoteTrailingChunks();
  // After samples went to the file: once per second of sound written past the old end of the
  // data, the RIFF and data sizes are written for what is on disk, so that a crash or power cut
  // costs at most that second. Not while chunks after the data wait to be moved behind it.
  void KeepSizesCurrent();
  // Sample bytes at the file position. Written past the end of data that chunks follow, they go
  // through the guard: the chunks are first copied ahead, behind a "JUNK" chunk that covers the
  // room the samples grow into, and copied further ahead before the samples reach them; the data
  // size and the JUNK header move forward together once per second of sound. The file is whole at
  // every moment, and a crash loses at most that second.
  bool WriteSampleBytes(const uint8_t* bytes, int64_t count);
  bool StartGuard();
  bool MoveTrailAhead(int64_t reach);
  bool GuardWrite(const uint8_t* bytes, int64_t from, int64_t to);
  bool GuardSwitch(int64_t dataEnd);
  int FinishGuarded();
  // Writes the part of the write buffer before its next free byte and empties it.
  bool FlushWriteBuffer();
  // Writes `target` as a copy of the open `source`: every chunk in its order, `bext` (when given)
  // in place of the source's, and the data without the bytes from cutStart to cutEnd. 0 or 108.
  int WriteCopy(CBW32WaveIO& source, const std::string& target, const BextChunk* bext, int64_t cutStart = 0,
                int64_t cutEnd = 0);

  uint32_t m_dwBytesWritten = 0;
  BextChunk m_Bext;
  bool m_bBroadcastWave = false;
  wave::RiffFile m_File;
  wave::MMCKINFO m_RiffChunk;
  wave::MMCKINFO m_SubChunk;
  wave::MMIOINFO m_WriteInfo;
  std::vector<uint8_t> m_Axml;
  std::vector<uint8_t> m_Link;
  uint8_t m_Mext[12] = {};
  uint8_t m_MpegFormat[40] = {};

  bool m_bBextUnloaded = false;
  int64_t m_nHeaderDataBytes = 0;
  std::string m_BextCopyName;
  // What follows the data chunk in a reopened file: its start and end when the file was opened,
  // the part inside the RIFF chunk, and a copy taken before an append could overwrite it.
  int64_t m_TrailStart = 0;
  int64_t m_TrailEnd = 0;
  int64_t m_TrailRiffEnd = 0;
  std::vector<uint8_t> m_TrailCopy;
  bool m_bTrailCopied = false;
  bool m_bWrote = false;          // sample bytes went into the file since Open or Create
  int64_t m_nNextSizeUpdate = 0;  // file position past which KeepSizesCurrent writes the sizes
  // The guard: on (chunks after the data are being moved ahead), the JUNK header's position, the
  // chunks' copy's position, how far whole frames are on disk (the bytes over the JUNK header are
  // held until the next switch), and the partial frame not yet written.
  bool m_bGuard = false;
  int64_t m_GuardJunk = 0;
  int64_t m_GuardTrail = 0;
  int64_t m_GuardDisk = 0;
  int64_t m_GuardNext = 0;
  uint8_t m_GuardHeld[8] = {};
  std::vector<uint8_t> m_GuardTail;
};

// The 16 bytes every "fmt " chunk starts with (tag, channels, rate, byte rate, block align, bits);
// cbSize is left as it was.
void DecodeFmtBase(const uint8_t* raw, WAVEFORMATEX* format);
