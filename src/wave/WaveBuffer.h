#pragma once
// CWaveBuffer: the one road by which documents, filters, chains, devices and converters read and
// write sound. It joins a sound file (through a CFileWaveIO chosen by extension), the internal
// sample format, an int32 sample block preceded by a history area, and the driver's block loop.
//
// Internal samples are signed 24-bit values carried in int32 (full scale 8388607, minimum
// -8388608), frames interleaved. Positions are byte offsets into a file's sample data, aligned to
// whole frames.
//
// Sample area layout (int32 slots):
//   area base | history room ... | data start | block (block size) | data end | look-ahead room | area end
// The block loop writes only the history-length slots before the data start and the look-ahead
// slots after the block.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wave/BextChunk.h"
#include "wave/FileWaveIO.h"
#include "wave/RunContext.h"
#include "wave/WaveFormat.h"

class ICutList;
class IWmaReader;
class CBW32WaveIO;

// Open modes.
inline constexpr int32_t WAVEBUF_READ = 0;             // reading; also an in-memory link
inline constexpr int32_t WAVEBUF_WRITE = 2;            // a file written by a filter or an edit
inline constexpr int32_t WAVEBUF_PLAY = 8;             // streamed to the sound device
inline constexpr int32_t WAVEBUF_WRITE_AND_PLAY = 10;  // written to a file and streamed at once

// Dither types of the sample writer.
inline constexpr int32_t DITHER_NONE = 0;
inline constexpr int32_t DITHER_FLAT = 1;
inline constexpr int32_t DITHER_TRIANGULAR = 2;
inline constexpr int32_t DITHER_SHAPED = 3;

// A file grows into part files beyond this many bytes.
inline constexpr uint32_t kPartFileLimit = 2147000000u;
// Frames per peak in every peak file of the program.
inline constexpr int32_t kFramesPerPeak = 204;

struct DitherState {
  double previous = 0;            // triangular: the previous noise value
  double b0 = 0, b1 = 0, b2 = 0;  // noise shaping: second-order high-pass section
  double a1 = 0, a2 = 0, w1 = 0, w2 = 0;
  uint64_t random = 1;  // the dither's own generator
};

class CWaveBuffer {
 public:
  // Sizes in samples (most callers 4096 and 4096; chain links 4096 and 8192).
  explicit CWaveBuffer(int32_t historySamples = 4096, int32_t blockSamples = 4096);
  virtual ~CWaveBuffer();
  CWaveBuffer(const CWaveBuffer&) = delete;
  CWaveBuffer& operator=(const CWaveBuffer&) = delete;

  // ---- files
  // Chooses the reader by extension ("wav", "mp3", "wma", "ogg", "flac"; any other: 104) and opens
  // it at the start of the sample data; 0 or a wave error code.
  int Open(const std::string& path, bool readOnly);
  // Makes a WAV/BWF writer when the buffer has no wave-file object; modes as CBW32WaveIO::Create.
  int Create(const WAVEFORMATEX& format, const std::string& path, int createMode, bool broadcastWave);
  void Close();
  // 0 WAV, 1 Broadcast Wave, 2 MP3, 3 none, 4 Ogg Vorbis, 5 FLAC. False when it cannot be made.
  bool CreateFileIO(int fileType);
  int GetWaveFileInfo(const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate, int* blockAlign,
                      int* bitsPerSample, void* unused, double* seconds, std::string* formatName, bool* broadcastWave);

  // ---- reading
  // One block of the processing range (g_ProcessPos .. g_ProcessEnd, or the run context's): 0 when
  // a block is ready; 1 at the end of the range or when nothing could be read; the abort flag's
  // value after an abort.
  int ReadNextBlock(int32_t** readPtr, int32_t** endPtr);
  // A run of its own (null: the process-wide range and abort flag). With a context the block loop
  // reads and advances its positions, waits for live input when it says so and never wraps round
  // for the transport's loop; the sample writer stops on its abort flag instead of g_Abort.
  void SetRunContext(CRunContext* context) { m_pRunContext = context; }
  CRunContext* GetRunContext() const { return m_pRunContext; }
  // Fills the history before the first block; true when nothing could be read.
  bool ReadPreroll();
  // History length in samples; grows the area when needed. False (with the message shown) when
  // the area could not be allocated: the buffer then has no area and every read or write fails.
  bool SetPreroll(int32_t samples);
  // In-memory links: the history of the block just used moves before the data start.
  void ResetKeepHistory();
  // Reads samples x bytes per sample raw bytes and converts them at index 0: bytes read, 0 or -1.
  int64_t ReadBlock(int32_t samples);
  // Converts raw bytes of the buffer's format into the area from sample `index` on; bytes converted.
  int64_t LoadRawData(int32_t index, int64_t byteCount, const uint8_t* raw);
  // Reads and converts into the caller's array: the requested byte count when anything was read,
  // else 0 or -1.
  int64_t ReadSamples(int32_t* destination, int32_t samples);
  // One block of raw bytes into the area at the data start.
  int64_t ReadRawBlock();
  int64_t ReadBytes(int64_t count, void* destination);
  int64_t Seek(int64_t offset, int origin);
  void GetRawPeaks(const uint8_t* raw, int64_t bytes, int32_t* leftPeak, int32_t* rightPeak) const;
  void ReverseFrames(uint8_t* raw, int64_t bytes) const;

  // ---- writing (the sample writer)
  // Nonzero while the run may go on; 0 when the sample could not be taken. After an abort nothing
  // is written and the flag's value is returned.
  int WriteSample(int32_t sample);
  // WriteSample over `count` samples: 1 when all were taken, else what WriteSample answered for the
  // first it did not take. A plain file write converts whole runs of samples at a time.
  int WriteSampleBlock(const int32_t* samples, int64_t count);
  int32_t ClipSample(int32_t sample);
  void SetDither(int32_t type);
  int32_t DitherSample(int32_t sample, int targetBits);
  void PackSamples(int64_t index, uint8_t* out, int64_t byteCount, int targetBits, const int32_t* samples,
                   int formatTag);
  int64_t WriteBlock(int64_t byteCount);
  int64_t WriteSamples(const int32_t* samples, int64_t count);
  bool WriteSilence(double seconds);
  bool GrowBuffer();
  int64_t WriteBytes(int64_t count, const void* source);
  int BeginBufferedWrite();
  int EndBufferedWrite(uint32_t chunkFlags);
  int AscendChunks(uint32_t flags);
  // The system's error for the last failed write to the file (ENOSPC, EIO ...); 0 when unknown.
  int GetWriteError() const { return m_pFileIO ? m_pFileIO->GetWriteError() : 0; }

  // ---- format and file
  void GetFormat(WAVEFORMATEX* format) const;
  void SetFormat(const WAVEFORMATEX& format);
  int GetSampleRate() const { return static_cast<int>(m_Format.nSamplesPerSec); }
  int GetChannels() const { return m_Format.nChannels; }
  int32_t* GetReadPtr() const { return m_pReadPtr; }
  int32_t* GetEndPtr() const { return m_pEndPtr; }
  uint32_t GetDataSize();
  uint32_t GetDataOffset();
  bool IsOpen();
  bool IsBroadcastWave();
  void AddCodingHistory(const std::string& text);
  bool SetBextChunk(const BextChunk& chunk);
  BextChunk* GetBext();
  std::string GetFileName() const { return m_strPath; }
  std::string GetPeakFileName() const;
  void AlignToFrame(int64_t* start, int64_t* end) const;
  int GetBytesPerSample() const { return (m_Format.wBitsPerSample + 7) / 8; }
  CFileWaveIO* GetFileIO() const { return m_pFileIO.get(); }
  // Gives the buffer a wave-file object (replacing its own).
  void SetFileIO(std::unique_ptr<CFileWaveIO> fileIO);

  // ---- FastEdit (forwarded to the cut list)
  // 0, -1 when the cut list could not be opened, 1 without a wave-file object.
  int OpenCutList(bool readOnly);
  bool CloseCutList(bool keepSession);
  bool DeleteRange(int64_t start, int64_t end);
  bool InsertFile(int64_t position, const std::string& file);
  // Each returns true when the edit could not be queued.
  bool QueuePasteOver(const std::string& file, int64_t start, int64_t end);
  bool QueueInterpolate(const std::string& file, const std::string& label, int64_t start, int64_t end,
                        int64_t fileOffset = 0);
  // Replaces [start, end) of the stream by the processed file's data from fileOffset on.
  bool QueueFilterEdit(int64_t start, const std::string& processedFile, int64_t end, const std::string& label,
                       int64_t fileOffset = 0);
  bool SaveEdits(const std::string& path);
  ICutList* GetCutList() const { return m_pCutList.get(); }

  // ---- markers and peaks
  bool WriteMarkers(const MarkerSlot* markers, int count);
  void ReadMarkers(MarkerSlot* markers, int* count);
  void ScaleMarkerPositions(int count, MarkerSlot* markers, uint32_t newAvgBytesPerSec) const;
  int32_t GetPeakLevel(int64_t start, int64_t end, int32_t* rightLevel);

  // ---- Windows Media (through the codecs library's reader)
  int OpenWmaReader(const std::string& path);
  int64_t ReadWmaBytes(int64_t count, void* destination);
  int CloseWmaReader();

  // ---- state (fields other components set or read directly)
  bool m_bLoop = false;  // from "LoopPreview": wrap round the range while playing
  int32_t m_nOpenMode = WAVEBUF_READ;
  int32_t* m_pReadPtr = nullptr;  // first sample of the current block
  int32_t* m_pEndPtr = nullptr;   // after reading: one past the block; writing: next free slot
  int32_t* m_pAreaBase = nullptr;
  int32_t* m_pDataStart = nullptr;
  int32_t* m_pDataEnd = nullptr;
  int32_t* m_pAreaEnd = nullptr;
  int32_t m_nLastBlock = 0;     // the current block reached the end of the range
  bool m_bLiveWait = false;     // waiting for captured data
  std::recursive_mutex m_Lock;  // guards Open and Close against the device threads
  bool m_bWmaMode = false;
  uint32_t m_dwWmaTotalBytes = 0;
  int32_t m_nPartCount = 0;  // part files started by the sample writer
  std::string m_strPath;
  bool m_bFastEdit = false;
  bool m_bReadOnly = false;
  bool m_bClipping = true;
  int32_t m_nDitherType = DITHER_NONE;
  int32_t m_nBlockSize = 0;        // samples
  int32_t m_nHistoryCapacity = 0;  // samples
  int32_t m_nLookAhead = 0;        // samples read beyond the block end
  int32_t m_nHistoryLength = 0;    // samples kept before the data start
  int32_t m_nClipMax = 8388607;
  int32_t m_nClipMin = -8388608;
  bool m_bGrowable = true;
  uint32_t m_dwPartFileLimit = kPartFileLimit;  // bytes before the next part file starts
  WAVEFORMATEX m_Format;

 public:
  // The abort flag in force for this buffer: its run context's, else g_Abort. Filters that end a
  // run on Cancel ask the buffer, so a worker's run answers only to its own Cancel.
  int32_t AbortValue() const;

 private:
  bool AllocateArea(size_t slots, size_t dataStartSlot, size_t rawBytes);
  void FreeArea();
  bool EnsureCutList();
  // ReadNextBlock for a run context whose producer hands its blocks over.
  int ReadHandedOverBlock(int32_t** readPtr, int32_t** endPtr);
  bool UseWavReader();
  int64_t ReadRaw(void* destination, int64_t bytes);
  int StartPartFile();
  int32_t NextRandom();

  std::string m_strPartBase;  // the path part files are named after
  std::vector<int32_t> m_Area;
  std::vector<uint8_t> m_Raw;
  DitherState m_Dither;
  std::unique_ptr<ICutList> m_pCutList;
  std::unique_ptr<IWmaReader> m_pWmaReader;
  std::vector<uint8_t> m_WmaPushback;  // look-ahead bytes served again (the reader cannot seek)
  std::unique_ptr<CFileWaveIO> m_pFileIO;
  CBW32WaveIO* m_pWavIO = nullptr;       // m_pFileIO when it is the WAV/BWF object
  CRunContext* m_pRunContext = nullptr;  // not owned
};
