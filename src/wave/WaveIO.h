#pragma once
// CWaveIO: the class of the application's transport (its playback and recording operations belong
// to the devices library, which derives from it), and the header helpers usable without a wave
// buffer: opening a RIFF/WAVE file down to its "data" chunk, and the basic information of any
// supported sound file.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "wave/Riff.h"
#include "wave/TransportInterface.h"
#include "wave/WaveFormat.h"

class CWaveBuffer;

class CWaveIO : public ITransport {
 public:
  CWaveIO();
  ~CWaveIO() override;
  CWaveIO(const CWaveIO&) = delete;
  CWaveIO& operator=(const CWaveIO&) = delete;

  // Opens read-only and positions at the first sample byte: 0, 103 or 104.
  static int OpenWaveFile(const std::string& path, wave::MMCKINFO* riff, std::unique_ptr<wave::RiffFile>& handle,
                          wave::MMCKINFO* subChunk, WAVEFORMATEX* format);
  // The same on an open file, for any format tag; "fmt " goes into `formatArea` as far as it
  // reaches. 0 or 104 (the file is then closed).
  static int DescendToData(std::unique_ptr<wave::RiffFile>& handle, wave::MMCKINFO* subChunk, uint8_t* formatArea,
                           size_t formatAreaSize, wave::MMCKINFO* riff);
  static void CloseWaveFile(std::unique_ptr<wave::RiffFile>& handle);
  // Data bytes, channels and sample rate are always written; the others may be null.
  static int GetFileInfo(const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate,
                         int* bitsPerSample, int* blockAlign, double* seconds, std::string* formatName,
                         bool* broadcastWave);
  static std::string GetFormatTagName(int formatTag);

  // The transport state the wave buffer reads. The devices library overrides QueueStreamBlock;
  // here a block is accepted and dropped (no device).
  int GetState() const override { return m_nState; }
  int GetLiveMode() const override { return m_nLiveMode; }
  bool IsLiveRecording() const override { return m_bLiveRecording; }
  bool IsVoxOn() const override { return m_bVoxOn; }
  bool IsRecordGateOpen() const override { return m_bVoxGate; }
  IFlashback* GetFlashback() const override { return m_pFlashback.get(); }
  int QueueStreamBlock(CWaveBuffer* buffer) override;
  std::string GetOutputFileName() const override { return m_strLiveOutputName; }

  bool m_bLiveRecording = false;
  bool m_bVoxGate = false;
  std::unique_ptr<IFlashback> m_pFlashback;
  std::vector<std::string> m_RecordedParts;
  bool m_bOwnsPlayBuffer = false;
  bool m_bLoop = false;
  int m_nLiveMode = 0;
  // Written on the main thread, read by the device threads that store captured audio.
  std::atomic<int> m_nState = kTransportStopped;
  int32_t m_nVoxTripLevel = 9999999;
  int32_t m_nVoxMinDuration = 2000;  // ms
  bool m_bVoxOn = false;
  std::unique_ptr<CWaveBuffer> m_pRecordBuffer;
  CWaveBuffer* m_pPlayBuffer = nullptr;
  platform::HWND m_hOwner = nullptr;
  int32_t m_nPeakLeft = 0;
  int32_t m_nPeakRight = 0;
  std::vector<MarkerSlot> m_TriggerLog;
  int32_t m_nTriggerCount = 0;
  std::string m_strLiveInputName;
  std::string m_strLiveOutputName;
};

// AIFF and AIFF-C header information: sample rate, channels, bytes of sample data (the frames the
// header counts, as far as the sound chunk holds them), bits and seconds. 0, or -1 when the file
// cannot be opened or is not an AIFF file this program can describe (compressed AIFF-C, a rate
// outside 1 Hz..1 MHz).
int GetAiffFileInfo(const std::string& path, int* sampleRate, int* channels, uint32_t* dataBytes, int* bitsPerSample,
                    double* seconds);
// Sound file types: 1 WAV (by extension, or by its header under any name), 2 MP3, 3 WMA, 4 AIFF,
// 5 Ogg Vorbis, 6 FLAC (by extension), 0 other.
int GetSoundFileType(const std::string& path);
