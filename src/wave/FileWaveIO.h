#pragma once
// The interface through which a wave buffer reads and writes one sound file, whatever its kind
// (WAV/Broadcast Wave here; MP3, Ogg Vorbis and FLAC in the codecs library). Operations answer
// with the wave error codes of WaveFormat.h. Objects are destroyed through this interface.
#include <cstdint>
#include <string>

#include "wave/WaveFormat.h"

class CFileWaveIO {
 public:
  CFileWaveIO() = default;
  virtual ~CFileWaveIO() = default;
  CFileWaveIO(const CFileWaveIO&) = delete;
  CFileWaveIO& operator=(const CFileWaveIO&) = delete;

  // 1..14: every implementation provides them.
  virtual int Open(const std::string& path, bool readOnly) = 0;
  // `format` may be replaced by the existing file's format (append/overwrite).
  virtual int Create(const std::string& path, WAVEFORMATEX* format, int createMode) = 0;
  virtual int Close() = 0;
  // Bytes read, fewer at the end of the file, -1 on error. A WAV reader does not stop at the end of
  // the sample data: callers keep their reads within GetDataSize.
  virtual int64_t Read(void* destination, int64_t bytes) = 0;
  // Bytes written (counted into GetBytesWritten).
  virtual int64_t Write(const void* source, int64_t bytes) = 0;
  // Every out argument may be null; `unused` is ignored by every implementation.
  virtual int GetInfo(const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate, int* blockAlign,
                      int* bitsPerSample, void* unused, double* seconds, std::string* formatName,
                      bool* broadcastWave) = 0;
  virtual bool IsOpen() = 0;
  // origin 0: from the start of the sample data; 1: from the current position. The new file
  // position, or -1.
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  // Position within the sample data.
  virtual int64_t Tell() = 0;
  virtual uint32_t GetDataOffset() = 0;
  virtual uint32_t GetDataSize() = 0;
  // Rewrites the header of a closed file in place.
  virtual int UpdateHeader(const std::string& path, const WAVEFORMATEX* format) = 0;
  virtual int AddBextChunk(const std::string& path) = 0;
  virtual int GetFileType() = 0;

  // 15..28: defaults.
  virtual int GetBytesPerSample() { return (m_Format.wBitsPerSample + 7) / 8; }
  virtual void GetFormat(WAVEFORMATEX* format) {
    if (format) *format = m_Format;
  }
  virtual void SetFormat(const WAVEFORMATEX& format) { m_Format = format; }
  virtual int WriteSample16(int16_t /*value*/) { return 0; }
  virtual bool ReserveWriteRoom() { return false; }
  virtual int BeginBufferedWrite() { return WAVERR_BADFORMAT; }
  virtual int EndBufferedWrite(uint32_t /*bufferFlags*/, uint32_t /*chunkFlags*/) { return WAVERR_BADFORMAT; }
  virtual int AscendChunks(uint32_t /*flags*/) { return WAVERR_BADFORMAT; }
  virtual uint32_t GetBytesWritten() { return 0; }
  // The system's error for the last failed write to the file (ENOSPC, EIO ...); 0 when unknown.
  virtual int GetWriteError() { return 0; }
  virtual int GetChannels() { return m_Format.nChannels; }
  virtual int GetSampleRate() { return static_cast<int>(m_Format.nSamplesPerSec); }
  virtual int GetBitsPerSample() { return m_Format.wBitsPerSample; }
  virtual int GetBlockAlign() { return m_Format.nBlockAlign; }
  virtual std::string GetFormatTagName(int formatTag) { return FormatTagName(formatTag); }

  // The name table behind GetFormatTagName ("Unknown" for tags it does not list).
  static const char* FormatTagName(int formatTag);

 protected:
  WAVEFORMATEX m_Format;
};
