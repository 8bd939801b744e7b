#pragma once
// Sound encoded by FFmpeg into a container: the WMA save (wmav1/wmav2 in ASF), the compressed wave
// formats of Save As (the WAV muxer's encoders) and the AAC helper program. Input is interleaved PCM
// of any width; it is converted (sample format, rate, channels) to what the chosen format takes.
#include <cstdint>
#include <string>
#include <vector>

#include "wave/WaveFormat.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct SwrContext;
struct AVAudioFifo;
struct AVFrame;
struct AVPacket;

// What is written: the muxer and encoder by FFmpeg's names, and the output format.
struct FfmpegEncodeSettings {
  std::string muxer;  // "asf", "wav", "ipod" ...
  std::string codec;  // "wmav2", "adpcm_ima_wav", "aac" ...
  int sampleRate = 44100;
  int channels = 2;
  int64_t bitRate = 0;  // bit/s; 0: the encoder's own
};

class CFfmpegAudioEncoder {
 public:
  enum { kOk = 0, kCodecRefused = 1, kCannotWrite = 2 };
  CFfmpegAudioEncoder() = default;
  ~CFfmpegAudioEncoder() { Close(); }
  CFfmpegAudioEncoder(const CFfmpegAudioEncoder&) = delete;
  CFfmpegAudioEncoder& operator=(const CFfmpegAudioEncoder&) = delete;

  // Opens the encoder for `settings` and the container file `path`, taking PCM of `input` (PCM of
  // 8..32 bits or 32-bit float). kCodecRefused when the encoder cannot take that format (nothing is
  // created), kCannotWrite when the file cannot be made.
  int Open(const std::string& path, const FfmpegEncodeSettings& settings, const WAVEFORMATEX& input);
  // Encodes `bytes` bytes of input (whole frames); false when encoding or writing failed.
  bool Write(const uint8_t* pcm, int64_t bytes);
  // Encodes what is held, writes the container's trailer and closes the file; false on failure.
  bool Finish();
  void Close();

  // After Open: the encoder's packet size in bytes and samples per packet (0 when it has none),
  // its bit rate, and its format as a wave file states it.
  int BlockAlign() const;
  int FrameSize() const;
  WAVEFORMATEX OutputFormat() const;

 private:
  bool Convert(const uint8_t* pcm, int frames);
  bool EncodeFrames(bool flush);
  bool Drain(AVFrame* frame);

  AVFormatContext* m_Format = nullptr;
  AVCodecContext* m_Codec = nullptr;
  AVStream* m_Stream = nullptr;
  SwrContext* m_Swr = nullptr;
  AVAudioFifo* m_Fifo = nullptr;
  AVFrame* m_Frame = nullptr;
  AVPacket* m_Packet = nullptr;
  bool m_HeaderWritten = false;
  WAVEFORMATEX m_Input{};
  int m_InputBytes = 0;  // per sample of the input
  int64_t m_NextPts = 0;
  std::vector<uint8_t> m_Widened;
};

// The formats one encoder offers: each the settings to write it and the wave format it gives.
struct FfmpegFormatChoice {
  FfmpegEncodeSettings settings;
  WAVEFORMATEX format{};
  std::string description;
};

// Tries `settings` against the encoder without writing anything; true (and the wave format it
// would give) when the encoder accepts them.
bool ProbeEncoderFormat(const FfmpegEncodeSettings& settings, WAVEFORMATEX* format);
