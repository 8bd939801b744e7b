#pragma once
// Ogg Vorbis files as wave-file objects: reading decodes to 16-bit little-endian PCM through
// vorbisfile, writing encodes 16-bit PCM of any channel count through vorbisenc. Positions are byte
// offsets into the decoded sample data.
#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "codecs/TuneRecord.h"
#include "wave/FileWaveIO.h"

class CWaveBuffer;

class COggWaveIO : public CFileWaveIO {
 public:
  COggWaveIO();
  ~COggWaveIO() override;

  // 0, or 103 (also for a chained file whose sections differ in rate or channels).
  int Open(const std::string& path, bool readOnly) override;
  // 0, 108, or libvorbis's negative code when it cannot encode this format at this mode.
  int Create(const std::string& path, WAVEFORMATEX* format, int createMode) override;
  int Close() override;
  int64_t Read(void* destination, int64_t bytes) override;
  // The byte count (0 bytes ends the stream), or -1 when the file could not be written.
  int64_t Write(const void* source, int64_t bytes) override;
  int GetInfo(const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate, int* blockAlign,
              int* bitsPerSample, void* unused, double* seconds, std::string* formatName, bool* broadcastWave) override;
  bool IsOpen() override { return m_bOpen; }
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  uint32_t GetDataOffset() override { return 0; }
  uint32_t GetDataSize() override;
  int UpdateHeader(const std::string&, const WAVEFORMATEX*) override { return 0; }
  int AddBextChunk(const std::string&) override { return 0; }
  int GetFileType() override { return 5; }
  // Ends the file being written: 0, or 108 when it could not be completed.
  int AscendChunks(uint32_t flags) override;

  uint64_t GetDataBytes() const { return 2 * m_TotalSamples; }
  TuneRecord& Tags() { return m_Tags; }
  void SetEncoding(int mode, double quality, int bitRate) {
    m_Mode = mode;
    m_Quality = quality;
    m_BitRate = bitRate;
  }

 private:
  void CloseReader();
  void FreeWriter();
  bool WritePage(const ogg_page& page);
  bool Drain();

  std::mutex m_Lock;
  bool m_bOpen = false;
  OggVorbis_File m_File{};
  uint64_t m_TotalSamples = 0;  // all channels
  int m_Section = 0;
  bool m_ReadError = false;
  int m_Mode = 0;
  double m_Quality = 6.0;
  int m_BitRate = 128000;
  TuneRecord m_Tags;

  FILE* m_Out = nullptr;
  bool m_Writing = false, m_Ended = false, m_WriteFailed = false;
  vorbis_info m_Info{};
  vorbis_comment m_Comment{};
  vorbis_dsp_state m_Dsp{};
  vorbis_block m_Block{};
  ogg_stream_state m_Stream{};
  std::vector<uint8_t> m_Carry;
};

// Decodes `sourcePath` into a new 16-bit PCM wave file at `wavePath` (changed to the path
// written, see CConversionOutput). 0, or -1 with nothing left behind.
int ConvertOggToWave(CWaveBuffer* work, std::string& wavePath, const std::string& sourcePath, int progressBase);

// Saves `sourcePath` (opened through `source`, or a buffer of its own when null) as Ogg Vorbis:
// mode 0 variable bit rate at `quality` (0..10), else average `bitRate` bits per second. Written
// under a temporary name and renamed over the output only when complete. 0; -1 on refusal, write
// error or Cancel (an existing output is left as it was).
int EncodeOggFile(const TuneRecord* tags, CWaveBuffer* source, const std::string& sourcePath,
                  const std::string& outputPath, int mode, int bitRate, double quality);
