#pragma once
// MP3 encoding through an encoder library loaded at run time. The library interface is the classic
// one of the Windows MP3 encoder libraries (beInitStream ... beWriteVBRHeader); on Linux our own
// implementation of it runs over libmp3lame, which is loaded with dlopen from the system library
// folders (never the working folder) and then from the folder of "MP3EncoderPath". The stream
// writes a temporary file beside the destination and renames it over the destination only when
// the whole file is written, so an existing destination survives any failure or Cancel.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/ConversionOutput.h"
#include "wave/WaveFormat.h"

using BeErr = uint32_t;
using BeStream = uintptr_t;

inline constexpr BeErr kBeSuccessful = 0;
inline constexpr BeErr kBeInvalidFormat = 1;
inline constexpr BeErr kBeInvalidFormatParameters = 2;
inline constexpr BeErr kBeNoMoreHandles = 3;
inline constexpr BeErr kBeInvalidHandle = 4;
inline constexpr BeErr kBeBufferTooSmall = 5;

// Form identifiers of the configuration record.
inline constexpr uint32_t kBeConfigMp3 = 0;     // the classic form
inline constexpr uint32_t kBeConfigLame = 256;  // the library's extended form

// Channel modes of the configuration record.
inline constexpr int kBeModeStereo = 0;
inline constexpr int kBeModeJointStereo = 1;
inline constexpr int kBeModeMono = 3;

// The configuration handed to beInitStream.
struct BeConfig {
  uint32_t form = kBeConfigMp3;
  uint32_t structVersion = 0;
  uint32_t structSize = 0;
  uint32_t sampleRate = 0;
  uint32_t resampleRate = 0;
  int mode = kBeModeStereo;
  uint32_t bitRate = 0;  // kbit/s
  uint32_t maxBitRate = 0;
  int preset = -1;
  uint32_t mpegVersion = 1;
  uint32_t psyModel = 0;
  uint32_t emphasis = 0;
  bool privateBit = false, crc = false, copyright = false, original = false;
  bool writeVbrHeader = false, enableVbr = false;
  int vbrQuality = 5;
  int vbrMethod = 0;
  bool noReservoir = false;
  // Channels of the PCM handed to beEncodeChunk (interleaved). A mono mode with two input
  // channels mixes them down.
  int inputChannels = 2;
};

struct BeVersion {
  int dllMajor = 0, dllMinor = 0, engineMajor = 0, engineMinor = 0;
  std::string homepage;
};

// The library's six entry points; a missing one is null.
struct BeEntryPoints {
  BeErr (*beInitStream)(const BeConfig* config, uint32_t* samples, uint32_t* bufferSize, BeStream* stream) = nullptr;
  BeErr (*beEncodeChunk)(BeStream stream, uint32_t samples, const int16_t* pcm, uint8_t* output,
                         uint32_t* outputBytes) = nullptr;
  BeErr (*beDeinitStream)(BeStream stream, uint8_t* output, uint32_t* outputBytes) = nullptr;
  BeErr (*beCloseStream)(BeStream stream) = nullptr;
  void (*beVersion)(BeVersion* version) = nullptr;
  BeErr (*beWriteVBRHeader)(const char* path) = nullptr;
};

// Finds and loads the encoder library of `type` ("MP3EncoderType"), looking in `encoderFolder`
// after the system folders; false when there is none. The real loader answers false for the types
// that exist only on Windows (0 Blade, 2 Ogg Vorbis). Tests install a fake.
using BeLibraryLoader = std::function<bool(int type, const std::string& encoderFolder, BeEntryPoints* entries)>;
BeLibraryLoader SetBeLibraryLoader(BeLibraryLoader loader);
bool LoadLameLibrary(int type, const std::string& encoderFolder, BeEntryPoints* entries);

class CMp3StreamIO {
 public:
  CMp3StreamIO() = default;
  virtual ~CMp3StreamIO();
  CMp3StreamIO(const CMp3StreamIO&) = delete;
  CMp3StreamIO& operator=(const CMp3StreamIO&) = delete;

  // Reads the MP3 settings and loads the library; false (message shown) when it cannot.
  bool LoadEncoderDll();
  // Opens the stream for 16-bit PCM of `format` into `outputPath` (written under a temporary name).
  bool OpenEncodeStream(const WAVEFORMATEX& format, const std::string& outputPath);
  // Encodes `bytes` bytes of interleaved 16-bit samples; false when the encoder or the disk failed.
  bool EncodeChunk(int64_t bytes, const int16_t* samples);
  // Encodes what is held, ends the stream and puts the file in place of the destination.
  bool CloseEncodeStream();

  int m_BitRate = 0;  // kbit/s
  bool m_Vbr = false;
  bool m_ForceMono = false;
  int m_VbrQuality = 5;
  int m_EncoderType = 0;

 private:
  bool EncodeHeld(uint32_t count);
  bool WriteOut(uint32_t bytes);
  void EndStream();

  BeEntryPoints m_Entries;
  bool m_Loaded = false;
  BeVersion m_Version;
  BeConfig m_Config;
  std::unique_ptr<CEncoderTempFile> m_Temp;
  FILE* m_File = nullptr;
  BeStream m_Stream = 0;
  bool m_StreamOpen = false;
  uint32_t m_SamplesPerCall = 0;
  std::vector<int16_t> m_Input;
  uint32_t m_Held = 0;
  std::vector<uint8_t> m_Output;
};

// Saves the wave file `sourcePath` (44.1 kHz 16-bit) as MP3 through CMp3StreamIO: bit rate in
// kbit/s (outside 32..320: 128), mono, VBR with its quality 0..9. 0; -1 on refusal (message 1544),
// a library or stream failure, a full disk or Cancel (an existing output is left as it was).
class CWaveBuffer;
int EncodeMp3File(CWaveBuffer* source, const std::string& sourcePath, const std::string& outputPath, int bitRate,
                  bool mono, bool vbr, int vbrQuality);
