#pragma once
// FLAC files as wave-file objects: reading decodes to little-endian PCM of (bits + 7) / 8 bytes per
// sample (12- and 20-bit samples left-justified, 8-bit unsigned as in wave files), writing encodes
// PCM of the same layout. Positions are byte offsets into the decoded sample data.
#include <FLAC++/decoder.h>
#include <FLAC++/encoder.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codecs/TuneRecord.h"
#include "wave/FileWaveIO.h"

class CWaveBuffer;

class CFlacDecoder : public FLAC::Decoder::File {
 public:
  std::vector<uint8_t> m_Buffer;  // decoded bytes not yet delivered, from m_Start
  size_t m_Start = 0;
  uint64_t m_TotalSamples = 0;  // per channel; 0 when the stream does not say
  int m_SampleRate = 0, m_Channels = 0, m_Bits = 0;
  TuneRecord m_Tags;
  bool m_Error = false;

  size_t Buffered() const { return m_Buffer.size() - m_Start; }
  void Drop() {
    m_Buffer.clear();
    m_Start = 0;
  }

 protected:
  ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame, const FLAC__int32* const buffer[]) override;
  void metadata_callback(const ::FLAC__StreamMetadata* metadata) override;
  void error_callback(::FLAC__StreamDecoderErrorStatus status) override;
};

class CFlacEncoder : public FLAC::Encoder::File {};

class CFlacWaveIO : public CFileWaveIO {
 public:
  CFlacWaveIO();
  ~CFlacWaveIO() override;

  int Open(const std::string& path, bool readOnly) override;
  int Create(const std::string& path, WAVEFORMATEX* format, int createMode) override;
  int Close() override;
  int64_t Read(void* destination, int64_t bytes) override;
  // The byte count, or -1 when the encoder refused the bytes (a full disk).
  int64_t Write(const void* source, int64_t bytes) override;
  int GetInfo(const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate, int* blockAlign,
              int* bitsPerSample, void* unused, double* seconds, std::string* formatName, bool* broadcastWave) override;
  bool IsOpen() override { return m_bDecoderOpen; }
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  uint32_t GetDataOffset() override { return 0; }
  uint32_t GetDataSize() override;
  int UpdateHeader(const std::string&, const WAVEFORMATEX*) override { return 0; }
  int AddBextChunk(const std::string&) override { return 0; }
  int GetFileType() override { return 6; }
  // Finishes the file being written (its final stream information): 0, or 108.
  int AscendChunks(uint32_t flags) override;

  uint64_t GetTotalSamples() const { return m_TotalSamples; }
  uint64_t GetDataBytes() const;
  TuneRecord& Tags() { return m_Tags; }
  void SetCompressionLevel(int level) { m_Level = level < 0 ? 0 : (level > 8 ? 8 : level); }

 private:
  void CloseDecoder();
  void FreeEncoder();

  TuneRecord m_Tags;
  bool m_bDecoderOpen = false;
  uint64_t m_TotalSamples = 0;
  uint64_t m_Position = 0;  // bytes delivered since the data start
  bool m_AtEnd = false;
  int m_Level = 5;
  std::mutex m_Lock;
  std::vector<FLAC__int32> m_Samples;
  std::vector<uint8_t> m_Carry;  // bytes of an incomplete sample frame
  bool m_WriteFailed = false;
  std::unique_ptr<CFlacDecoder> m_pDecoder;
  std::unique_ptr<CFlacEncoder> m_pEncoder;
  FLAC__StreamMetadata* m_Metadata[2] = {nullptr, nullptr};
};

// Decodes `sourcePath` into a new PCM wave file at `wavePath` (changed to the path written, see
// CConversionOutput). 0, or -1 with nothing left behind.
int ConvertFlacToWave(std::string& wavePath, CWaveBuffer* work, const std::string& sourcePath, int progressBase);

// Saves the wave file `sourcePath` as FLAC at `outputPath` with `tags` (none: the title is the
// output's file title). The file is written under a temporary name and renamed over the output only
// when complete. 0; -1 on refusal, write error or Cancel (an existing output is left as it was).
int EncodeFlacFile(const TuneRecord* tags, const std::string& sourcePath, const std::string& outputPath, int level);
