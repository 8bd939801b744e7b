/*
 * Decodes one audio stream to interleaved 16-bit PCM and hands it out in whole sample frames. Data
 * runs from the demuxer through the decoder and the resampler into m_Carry, which Read copies from
 * and DecodeMore refills once it is used up. Seeking, counting and DecodeToWave are built on Read
 * and share its single position, m_Position. Open must succeed first, and going back means opening
 * the file again.
 */
#include "codecs/FfmpegAudio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <fstream>

#include "codecs/ConversionOutput.h"
#include "platform/Paths.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"

// Failures after the file was opened go through Close, so the object can be reused. A format name
// FFmpeg does not know gives a null `input`, and the format is then probed.
int CFfmpegAudioDecoder::Open(const std::string& path, bool onlyStream, const char* formatName) {
  Close();
  m_Path = path;
  m_FormatName = formatName ? formatName : "";
  av_log_set_level(AV_LOG_QUIET);
  const AVInputFormat* input = formatName ? av_find_input_format(formatName) : nullptr;
  if (!platform::IsRegularFile(path) || avformat_open_input(&m_Format, path.c_str(), input, nullptr) < 0) {
    m_Format = nullptr;
    return kCannotOpen;
  }
  if (avformat_find_stream_info(m_Format, nullptr) < 0) {
    Close();
    return kCannotOpen;
  }
  int media = 0;
  for (unsigned i = 0; i < m_Format->nb_streams; ++i) {
    const AVMediaType type = m_Format->streams[i]->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) ++media;
  }
  // FFmpeg ranks the audio streams, so with several the chosen one need not be the first.
  m_Stream = av_find_best_stream(m_Format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (m_Stream < 0) {
    Close();
    return kCannotOpen;
  }
  if (onlyStream && media > 1) {
    Close();
    return kSeveralStreams;
  }
  AVStream* stream = m_Format->streams[m_Stream];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  m_Codec = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!m_Codec || avcodec_parameters_to_context(m_Codec, stream->codecpar) < 0 ||
      avcodec_open2(m_Codec, codec, nullptr) < 0) {
    Close();
    return kCannotOpen;
  }
  m_Channels = m_Codec->ch_layout.nb_channels;
  m_Rate = m_Codec->sample_rate;
  // These bounds keep BlockAlign between 2 and 16, so the divisions in Read never meet a zero.
  if (m_Channels < 1 || m_Channels > 8 || m_Rate < 1 || m_Rate > 768000) {
    Close();
    return kCannotOpen;
  }
  AVChannelLayout in{}, out{};
  if (m_Codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&in, m_Channels);
  else
    av_channel_layout_copy(&in, &m_Codec->ch_layout);
  // Layout and rate are the same on both sides, so the resampler changes nothing but the sample
  // format, and counted output frames match the source's.
  av_channel_layout_copy(&out, &in);
  const int rc =
      swr_alloc_set_opts2(&m_Swr, &out, AV_SAMPLE_FMT_S16, m_Rate, &in, m_Codec->sample_fmt, m_Rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  if (rc < 0 || swr_init(m_Swr) < 0) {
    Close();
    return kCannotOpen;
  }
  m_Packet = av_packet_alloc();
  m_Frame = av_frame_alloc();
  if (!m_Packet || !m_Frame) {
    Close();
    return kCannotOpen;
  }
  // A stream duration of 90000 in units of 1/1000 s at 44100 Hz gives 3969000 frames. Without one,
  // the container's duration in microseconds is used.
  if (stream->duration > 0 && stream->time_base.den > 0) {
    m_DeclaredFrames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, m_Rate});
  } else if (m_Format->duration > 0) {
    m_DeclaredFrames = av_rescale(m_Format->duration, m_Rate, AV_TIME_BASE);
  }
  m_Position = 0;
  m_Flushed = m_Ended = m_Failed = false;
  m_Carry.clear();
  m_CarryPos = 0;
  return kOk;
}

// May be called at any stage of Open and more than once. A null m_Format is what makes Read,
// SeekFrame and CountFrames refuse to work afterwards.
void CFfmpegAudioDecoder::Close() {
  av_frame_free(&m_Frame);
  av_packet_free(&m_Packet);
  swr_free(&m_Swr);
  avcodec_free_context(&m_Codec);
  if (m_Format) avformat_close_input(&m_Format);
  m_Format = nullptr;
  m_Stream = -1;
  m_Carry.clear();
  m_CarryPos = 0;
}

bool CFfmpegAudioDecoder::TakeFrame() {
  const int frames = m_Frame->nb_samples;
  if (frames <= 0) return true;
  if (m_Frame->ch_layout.nb_channels != m_Channels || m_Frame->sample_rate != m_Rate) {
    // A stream that changes its layout midway cannot go on in one wave format.
    m_Failed = true;
    return false;
  }
  if (m_CarryPos > 0) {
    m_Carry.erase(m_Carry.begin(), m_Carry.begin() + static_cast<std::ptrdiff_t>(m_CarryPos));
    m_CarryPos = 0;
  }
  const size_t at = m_Carry.size();
  // Room for more than the frame holds, in case the resampler gives extra samples; the unused part
  // is cut off again. A stereo frame of 1024 reserves 1280 * 4 = 5120 bytes and keeps 4096 if 1024
  // come back.
  const int room = frames + 256;
  m_Carry.resize(at + static_cast<size_t>(room) * BlockAlign());
  uint8_t* out = m_Carry.data() + at;
  const int got = swr_convert(m_Swr, &out, room, const_cast<const uint8_t**>(m_Frame->extended_data), frames);
  if (got < 0) {
    m_Carry.resize(at);
    m_Failed = true;
    return false;
  }
  m_Carry.resize(at + static_cast<size_t>(got) * BlockAlign());
  return true;
}

// Decodes at least one more frame into the carry, or ends the stream.
bool CFfmpegAudioDecoder::DecodeMore() {
  if (m_Ended || m_Failed || !m_Format) return false;
  for (;;) {
    const int r = avcodec_receive_frame(m_Codec, m_Frame);
    if (r == 0) {
      const bool ok = TakeFrame();
      av_frame_unref(m_Frame);
      return ok;
    }
    if (r == AVERROR_EOF) {
      m_Ended = true;
      return false;
    }
    if (r != AVERROR(EAGAIN)) {
      m_Failed = true;
      return false;
    }
    // After the null packet no more input can come, so a further EAGAIN ends the stream rather
    // than reading again.
    if (m_Flushed) {
      m_Ended = true;
      return false;
    }
    const int read = av_read_frame(m_Format, m_Packet);
    if (read < 0) {
      // The end of the input: what the decoder still holds comes out now.
      avcodec_send_packet(m_Codec, nullptr);
      m_Flushed = true;
      continue;
    }
    if (m_Packet->stream_index == m_Stream) {
      // A damaged packet is skipped, as players do; the stream goes on with the next one.
      avcodec_send_packet(m_Codec, m_Packet);
    }
    av_packet_unref(m_Packet);
  }
}

int64_t CFfmpegAudioDecoder::Read(void* destination, int64_t bytes) {
  if (!m_Format || bytes < 0) return -1;
  const int64_t block = BlockAlign();
  // Rounded down to whole frames, so 10 bytes of stereo become 8. m_Carry also holds whole frames,
  // which keeps `done / block` exact.
  bytes = bytes / block * block;
  uint8_t* out = static_cast<uint8_t*>(destination);
  int64_t done = 0;
  while (done < bytes) {
    if (m_CarryPos < m_Carry.size()) {
      const size_t n = std::min<size_t>(m_Carry.size() - m_CarryPos, static_cast<size_t>(bytes - done));
      std::memcpy(out + done, m_Carry.data() + m_CarryPos, n);
      m_CarryPos += n;
      done += static_cast<int64_t>(n);
      continue;
    }
    if (!DecodeMore()) break;
  }
  m_Position += done / block;
  // Bytes decoded before a failure are delivered first; m_Failed stays set, so the next call
  // returns -1.
  if (done == 0 && m_Failed) return -1;
  return done;
}

bool CFfmpegAudioDecoder::Rewind() {
  // Copies, because Open overwrites both members while its parameters would still point into them.
  const std::string path = m_Path, name = m_FormatName;
  return Open(path, false, name.empty() ? nullptr : name.c_str()) == kOk;
}

bool CFfmpegAudioDecoder::SeekFrame(int64_t frame) {
  if (!m_Format || frame < 0) return false;
  // Container time stamps are too coarse for sample positions (ASF counts milliseconds), so a
  // position is reached by decoding: forward from here, or from the start when it lies behind.
  if (frame < m_Position && !Rewind()) return false;
  std::vector<uint8_t> scratch(65536);
  const int64_t block = BlockAlign();
  while (m_Position < frame) {
    const int64_t want =
        std::min<int64_t>((frame - m_Position) * block, static_cast<int64_t>(scratch.size()) / block * block);
    const int64_t n = Read(scratch.data(), want);
    // The end of the stream before `frame` counts as success, with m_Position left at the end; a
    // read error gives false.
    if (n <= 0) return n == 0;
  }
  return true;
}

int64_t CFfmpegAudioDecoder::CountFrames() {
  if (!m_Format) return -1;
  std::vector<uint8_t> scratch(1 << 16);
  for (;;) {
    const int64_t n = Read(scratch.data(), static_cast<int64_t>(scratch.size()));
    if (n < 0) return -1;
    if (n == 0) break;
  }
  // m_Position counts from the start of the stream, so this is the full length even when counting
  // began midway. The decoder then stands at frame 0, not where it was.
  const int64_t frames = m_Position;
  if (!Rewind()) return -1;
  return frames;
}

bool AsfHeaderIsProtected(const std::string& path) {
  static const uint8_t kHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  static const uint8_t kEncryption[2][16] = {
      {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11, 0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E},
      {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C, 0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C}};
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> head(30);
  if (!in.read(reinterpret_cast<char*>(head.data()), 30) || std::memcmp(head.data(), kHeader, 16) != 0) return false;
  uint64_t size = 0;
  for (int i = 7; i >= 0; --i) size = (size << 8) | head[16 + i];
  uint32_t count = 0;
  for (int i = 3; i >= 0; --i) count = (count << 8) | head[24 + i];
  // The cap of 16 MiB bounds the allocation whatever size the file claims. The size includes the
  // 30 bytes already read, and a smaller one gives an empty body instead of wrapping round.
  size = std::min<uint64_t>(size, 16u << 20);
  std::vector<uint8_t> body(size > 30 ? size - 30 : 0);
  in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()));
  body.resize(static_cast<size_t>(in.gcount()));
  // Walk the header's objects by their sizes.
  size_t at = 0;
  for (uint32_t i = 0; i < count && at + 24 <= body.size(); ++i) {
    for (const auto& guid : kEncryption)
      if (std::memcmp(body.data() + at, guid, 16) == 0) return true;
    uint64_t objectSize = 0;
    for (int b = 7; b >= 0; --b) objectSize = (objectSize << 8) | body[at + 16 + b];
    // An object's size includes its own 24-byte head. A size of 0 would keep the walk in place,
    // and one beyond the rest would leave the buffer.
    if (objectSize < 24 || objectSize > body.size() - at) break;
    at += static_cast<size_t>(objectSize);
  }
  return false;
}

int DecodeToWave(CFfmpegAudioDecoder& decoder, CWaveBuffer* work, std::string& wavePath, int progressBase,
                 int64_t frames) {
  if (!work) return -1;
  const WAVEFORMATEX format = PcmFormat(decoder.Channels(), decoder.SampleRate(), 16);
  CConversionOutput output(work);
  if (output.Create(format, wavePath) != 0) return -1;
  const int64_t block = decoder.BlockAlign();
  const uint64_t total = static_cast<uint64_t>(frames >= 0 ? frames : std::max<int64_t>(decoder.DeclaredFrames(), 0)) *
                         static_cast<uint64_t>(block);
  // The limit is kept in bytes: 1000 stereo frames give 4000. When it reaches 0 the reader returns
  // 0, like the end of the stream, and INT64_MAX stands for no limit.
  int64_t left = frames >= 0 ? frames * block : INT64_MAX;
  return DecodeIntoOutput(
      output, static_cast<size_t>(4096 * block),
      [&](uint8_t* bytes, int64_t n) {
        const int64_t got = left > 0 ? decoder.Read(bytes, std::min(n, left)) : 0;
        if (got > 0) left -= got;
        return got;
      },
      total, progressBase);
}
