#pragma once
// Sound tracks decoded by FFmpeg to interleaved 16-bit PCM at their own rate and channel count: the
// WMA reader and conversion, compressed wave formats and the helper programs use it.
#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

class CFfmpegAudioDecoder {
 public:
  enum { kOk = 0, kCannotOpen = 1, kSeveralStreams = 2 };
  CFfmpegAudioDecoder() = default;
  ~CFfmpegAudioDecoder() { Close(); }
  CFfmpegAudioDecoder(const CFfmpegAudioDecoder&) = delete;
  CFfmpegAudioDecoder& operator=(const CFfmpegAudioDecoder&) = delete;

  // Opens the first audio stream. With `onlyStream`, a file holding any other audio or video
  // stream is refused with kSeveralStreams. `formatName` forces a demuxer ("wav").
  int Open(const std::string& path, bool onlyStream = false, const char* formatName = nullptr);
  void Close();
  int Channels() const { return m_Channels; }
  int SampleRate() const { return m_Rate; }
  int BlockAlign() const { return 2 * m_Channels; }
  // The stream's length in sample frames as the container tells it (0 when it does not).
  int64_t DeclaredFrames() const { return m_DeclaredFrames; }
  // Decoded bytes; fewer only at the end; -1 when reading failed before any byte was delivered.
  int64_t Read(void* destination, int64_t bytes);
  // Positions on sample frame `frame` exactly (decoding from the start when it lies behind).
  bool SeekFrame(int64_t frame);
  int64_t PositionFrames() const { return m_Position; }
  // Decodes to the end and counts the frames, then returns to the start. -1 on failure.
  int64_t CountFrames();
  // Milliseconds of the input read so far, for progress.
  bool AtEnd() const { return m_Ended && m_Carry.size() == m_CarryPos; }

 private:
  bool Rewind();
  bool DecodeMore();
  bool TakeFrame();

  std::string m_Path;
  std::string m_FormatName;
  AVFormatContext* m_Format = nullptr;
  AVCodecContext* m_Codec = nullptr;
  SwrContext* m_Swr = nullptr;
  AVPacket* m_Packet = nullptr;
  AVFrame* m_Frame = nullptr;
  int m_Stream = -1;
  int m_Channels = 0, m_Rate = 0;
  int64_t m_DeclaredFrames = 0;
  int64_t m_Position = 0;  // frames delivered
  bool m_Flushed = false, m_Ended = false, m_Failed = false;
  std::vector<uint8_t> m_Carry;
  size_t m_CarryPos = 0;
};

// True when the ASF header of `path` holds a content-encryption object (a file protected by
// digital rights management).
bool AsfHeaderIsProtected(const std::string& path);

// Writes the 16-bit PCM of `decoder` from its current position into a new wave file at
// `wavePath` (see CConversionOutput), up to `frames` frames (-1: to the end). 0, or -1 with
// nothing left behind.
class CWaveBuffer;
int DecodeToWave(CFfmpegAudioDecoder& decoder, CWaveBuffer* work, std::string& wavePath, int progressBase,
                 int64_t frames = -1);
