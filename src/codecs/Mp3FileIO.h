#pragma once
// MP3 files as wave-file objects: decoded on the fly to 16-bit PCM by the MPEG audio decoder, with
// exact length and sample-exact seeks from an index of every frame built at Open. ID3v2 tags of
// every version are skipped; a Xing, Info or VBRI first frame describes the stream and is never
// decoded as audio. When that frame carries the encoder's delay and padding (the LAME tag), the
// decoded stream is trimmed by them (gapless), so that it lines up sample for sample with the
// recording the file was made from and has its length.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "codecs/mpeg/MpegAudioDecoder.h"
#include "codecs/mpeg/MpegFrameHeader.h"
#include "wave/FileWaveIO.h"

class CWaveBuffer;

class CMp3FileIO : public CFileWaveIO {
 public:
  CMp3FileIO();
  ~CMp3FileIO() override;

  // 0; 108 when asked to open for writing; 113 when the file cannot be opened or holds no
  // decodable MPEG audio.
  int Open(const std::string& path, bool readOnly) override;
  int Create(const std::string&, WAVEFORMATEX*, int) override { return WAVERR_CANNOTWRITE; }
  int Close() override;
  int64_t Read(void* destination, int64_t bytes) override;
  int64_t Write(const void*, int64_t) override { return -1; }
  // Reports the file size as the data bytes, the first frame's bit rate (bit/s) as the sample rate
  // and its length as the block align. 0 or -1.
  int GetInfo(const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate, int* blockAlign,
              int* bitsPerSample, void* unused, double* seconds, std::string* formatName, bool* broadcastWave) override;
  bool IsOpen() override { return m_bOpened; }
  // Byte offsets into the decoded data (origin 0 from the start, otherwise from the current
  // position); the new position, or -1.
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  uint32_t GetDataOffset() override { return static_cast<uint32_t>(m_DataStart); }
  uint32_t GetDataSize() override;
  int UpdateHeader(const std::string&, const WAVEFORMATEX*) override { return WAVERR_CANNOTWRITE; }
  int AddBextChunk(const std::string&) override { return WAVERR_CANNOTWRITE; }
  int GetFileType() override { return 3; }

  // Decoded bytes of the stream, after the gapless trim.
  uint64_t GetDataBytes() const { return m_DataBytes; }
  size_t GetFrameCount() const { return m_Frames.size(); }
  uint64_t GetFileSize() const { return m_FileSize; }

 private:
  struct Frame {
    uint64_t offset;
    uint32_t length;
  };
  void CloseFile();
  bool DecodeFrame(size_t index, bool keep);
  int64_t SeekLocked(int64_t target);

  std::mutex m_Lock;
  FILE* m_File = nullptr;
  bool m_bOpened = false;
  bool m_ReadError = false;
  uint64_t m_FileSize = 0;
  uint64_t m_DataStart = 0;
  int32_t m_BitRate = 0;
  int32_t m_FirstLength = 0;
  MpegFrameHeader m_Header{};
  MpegAudioDecoder m_Decoder;
  std::vector<Frame> m_Frames;
  uint32_t m_FrameBytes = 0;  // decoded bytes of every frame
  uint64_t m_SkipBytes = 0;   // decoded bytes before the first sample of the recording (delay)
  uint64_t m_DataBytes = 0;   // decoded bytes of the recording (all frames less delay and padding)
  size_t m_NextFrame = 0;
  uint64_t m_Position = 0;
  std::vector<uint8_t> m_Carry;  // decoded bytes of the current frame from m_CarryPos
  size_t m_CarryPos = 0;
  std::vector<uint8_t> m_Input;
};

// The number of bytes after which ConvertMp3ToWave starts a new part file.
inline constexpr int64_t kMp3PartBytes = 2137968000;

// Decodes `sourcePath` into a new wave file at `wavePath` (changed to the path written, see
// CConversionOutput); a stream longer than `partBytes` continues in "<name>_part2.wav" and so on,
// Broadcast Wave files whose time reference is their first sample frame. 0, or -1 with nothing
// left behind (Cancel included).
int ConvertMp3ToWave(std::string& wavePath, CWaveBuffer* work, const std::string& sourcePath, int progressBase,
                     int64_t partBytes = kMp3PartBytes);

// The whole size of the ID3v2 tag (any version, footer included) whose 10-byte header is
// `header`; 0 when no tag starts there.
uint64_t Id3v2TagSize(const uint8_t* header);
