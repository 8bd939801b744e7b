/*
 * Encodes integer or float samples into a file through FFmpeg. Write passes each block to Convert,
 * which brings it to the encoder's format, rate and layout and stores it in a FIFO; EncodeFrames
 * cuts the FIFO into frames, and Drain hands each to the encoder and writes the packets that come
 * back. Open comes first, then Write as often as needed, then Finish, which encodes the remainder
 * and completes the file. Close alone releases everything without completing it.
 */
#include "codecs/FfmpegEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace {

// The interleaved sample format FFmpeg reads the input in, and the bytes of one input sample.
bool InputSampleFormat(const WAVEFORMATEX& f, AVSampleFormat* format, int* bytes) {
  const bool isFloat = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  const bool isPcm = f.wFormatTag == WAVE_FORMAT_PCM || f.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
  if (f.nChannels < 1 || f.nChannels > 8 || f.nSamplesPerSec < 1) return false;
  const int b = f.nChannels > 0 ? f.nBlockAlign / f.nChannels : 0;
  if (isFloat && b == 4) {
    *format = AV_SAMPLE_FMT_FLT;
  } else if (isPcm && b == 1) {
    *format = AV_SAMPLE_FMT_U8;
  } else if (isPcm && b == 2) {
    *format = AV_SAMPLE_FMT_S16;
  } else if (isPcm && (b == 3 || b == 4)) {
    *format = AV_SAMPLE_FMT_S32;  // 24-bit samples are widened first
  } else {
    return false;
  }
  *bytes = b;
  // `bytes` stays 3 for 24-bit input although the format says 32, and this is how Convert knows it
  // has to widen.
  return true;
}

// The encoder's own sample format nearest to what it prefers (its first).
AVSampleFormat EncoderSampleFormat(const AVCodec* codec) {
  return codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
}

// Opens an encoder context for `settings` (nullptr when the encoder refuses them).
AVCodecContext* OpenCodec(const FfmpegEncodeSettings& settings, bool globalHeader) {
  const AVCodec* codec = avcodec_find_encoder_by_name(settings.codec.c_str());
  if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  // The encoder fixes its parameters when it opens, so they are all set before avcodec_open2. A
  // bit rate of 0 leaves the encoder's default.
  ctx->sample_fmt = EncoderSampleFormat(codec);
  ctx->sample_rate = settings.sampleRate;
  av_channel_layout_default(&ctx->ch_layout, settings.channels);
  if (settings.bitRate > 0) ctx->bit_rate = settings.bitRate;
  ctx->time_base = AVRational{1, settings.sampleRate};
  // Some containers keep the codec's setup data in their own header; the encoder must then put it
  // in extradata rather than in the packets.
  if (globalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  return ctx;
}

WAVEFORMATEX FormatOf(const AVCodecContext* ctx) {
  WAVEFORMATEX f{};
  const AVCodecTag* const tags[] = {avformat_get_riff_audio_tags(), nullptr};
  f.wFormatTag = static_cast<uint16_t>(av_codec_get_tag(tags, ctx->codec_id));
  f.nChannels = static_cast<uint16_t>(ctx->ch_layout.nb_channels);
  f.nSamplesPerSec = static_cast<uint32_t>(ctx->sample_rate);
  f.nBlockAlign = static_cast<uint16_t>(ctx->block_align > 0 ? ctx->block_align : 1);
  int bits = ctx->bits_per_coded_sample;
  if (bits <= 0) bits = av_get_bits_per_sample(ctx->codec_id);
  f.wBitsPerSample = static_cast<uint16_t>(std::max(bits, 0));
  // With fixed blocks the rate follows from their length: 65 bytes for 320 samples at 8000 Hz give
  // 65 * 8000 / 320 = 1625 bytes per second. Otherwise the bit rate is used, then the sample size.
  if (ctx->block_align > 0 && ctx->frame_size > 0) {
    f.nAvgBytesPerSec =
        static_cast<uint32_t>(static_cast<int64_t>(ctx->block_align) * ctx->sample_rate / ctx->frame_size);
  } else if (ctx->bit_rate > 0) {
    f.nAvgBytesPerSec = static_cast<uint32_t>(ctx->bit_rate / 8);
  } else if (bits > 0) {
    f.nAvgBytesPerSec = static_cast<uint32_t>(bits * ctx->sample_rate * f.nChannels / 8);
  }
  // A block of 1 for samples of 8 bits or more is replaced by one whole sample frame: 16 bits in
  // stereo give 4.
  if (f.nBlockAlign == 1 && bits >= 8) f.nBlockAlign = static_cast<uint16_t>(bits / 8 * f.nChannels);
  f.cbSize = 0;
  return f;
}

}  // namespace

bool ProbeEncoderFormat(const FfmpegEncodeSettings& settings, WAVEFORMATEX* format) {
  av_log_set_level(AV_LOG_QUIET);
  AVCodecContext* ctx = OpenCodec(settings, false);
  if (!ctx) return false;
  if (format) *format = FormatOf(ctx);
  avcodec_free_context(&ctx);
  return true;
}

int CFfmpegAudioEncoder::Open(const std::string& path, const FfmpegEncodeSettings& settings,
                              const WAVEFORMATEX& input) {
  Close();
  av_log_set_level(AV_LOG_QUIET);
  AVSampleFormat inputFormat;
  if (!InputSampleFormat(input, &inputFormat, &m_InputBytes)) return kCodecRefused;
  m_Input = input;
  if (avformat_alloc_output_context2(&m_Format, nullptr, settings.muxer.c_str(), path.c_str()) < 0 || !m_Format) {
    m_Format = nullptr;
    return kCodecRefused;
  }
  m_Codec = OpenCodec(settings, (m_Format->oformat->flags & AVFMT_GLOBALHEADER) != 0);
  if (!m_Codec) {
    Close();
    return kCodecRefused;
  }
  m_Stream = avformat_new_stream(m_Format, nullptr);
  if (!m_Stream || avcodec_parameters_from_context(m_Stream->codecpar, m_Codec) < 0) {
    Close();
    return kCodecRefused;
  }
  // Only a proposal: writing the header may replace it, so Drain converts each packet's times.
  m_Stream->time_base = m_Codec->time_base;
  AVChannelLayout in{};
  av_channel_layout_default(&in, input.nChannels);
  const int rc = swr_alloc_set_opts2(&m_Swr, &m_Codec->ch_layout, m_Codec->sample_fmt, m_Codec->sample_rate, &in,
                                     inputFormat, static_cast<int>(input.nSamplesPerSec), 0, nullptr);
  av_channel_layout_uninit(&in);
  m_Fifo = av_audio_fifo_alloc(m_Codec->sample_fmt, m_Codec->ch_layout.nb_channels, 4096);
  m_Frame = av_frame_alloc();
  m_Packet = av_packet_alloc();
  if (rc < 0 || swr_init(m_Swr) < 0 || !m_Fifo || !m_Frame || !m_Packet) {
    Close();
    return kCodecRefused;
  }
  // The file is created only after codec, resampler and buffers are ready, so kCodecRefused leaves
  // an existing file at `path` untouched. From here on failures are kCannotWrite.
  if (avio_open(&m_Format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
    m_Format->pb = nullptr;
    Close();
    return kCannotWrite;
  }
  if (avformat_write_header(m_Format, nullptr) < 0) {
    Close();
    return kCannotWrite;
  }
  m_HeaderWritten = true;
  m_NextPts = 0;
  return kOk;
}

int CFfmpegAudioEncoder::BlockAlign() const { return m_Codec ? m_Codec->block_align : 0; }
int CFfmpegAudioEncoder::FrameSize() const { return m_Codec ? m_Codec->frame_size : 0; }
WAVEFORMATEX CFfmpegAudioEncoder::OutputFormat() const { return m_Codec ? FormatOf(m_Codec) : WAVEFORMATEX{}; }

bool CFfmpegAudioEncoder::Convert(const uint8_t* pcm, int frames) {
  if (m_InputBytes == 3) {
    // 24-bit samples widened to 32 bits (left-justified) for the resampler.
    const size_t samples = static_cast<size_t>(frames) * m_Input.nChannels;
    m_Widened.resize(samples * 4);
    for (size_t i = 0; i < samples; ++i) {
      // Bytes 01 02 03 become 0x03020100: the sign bit lands on top and the value is scaled by
      // 256.
      const uint32_t v = (static_cast<uint32_t>(pcm[3 * i]) << 8) | (static_cast<uint32_t>(pcm[3 * i + 1]) << 16) |
                         (static_cast<uint32_t>(pcm[3 * i + 2]) << 24);
      std::memcpy(&m_Widened[4 * i], &v, 4);
    }
    pcm = m_Widened.data();
  }
  const int room = swr_get_out_samples(m_Swr, frames);
  if (room < 0) return false;
  if (room == 0) return true;
  uint8_t** planes = nullptr;
  if (av_samples_alloc_array_and_samples(&planes, nullptr, m_Codec->ch_layout.nb_channels, room, m_Codec->sample_fmt,
                                         0) < 0)
    return false;
  const uint8_t* in[1] = {pcm};
  const int got = swr_convert(m_Swr, planes, room, pcm ? in : nullptr, frames);
  bool ok = got >= 0;
  if (ok && got > 0) ok = av_audio_fifo_write(m_Fifo, reinterpret_cast<void**>(planes), got) == got;
  // planes[0] owns the memory of all channels, and `planes` is the pointer array itself, so both
  // are freed, in this order.
  av_freep(&planes[0]);
  av_freep(&planes);
  return ok;
}

// Sends `frame` (nullptr: the end) and writes every packet the encoder gives back.
bool CFfmpegAudioEncoder::Drain(AVFrame* frame) {
  if (avcodec_send_frame(m_Codec, frame) < 0) return false;
  for (;;) {
    const int r = avcodec_receive_packet(m_Codec, m_Packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    av_packet_rescale_ts(m_Packet, m_Codec->time_base, m_Stream->time_base);
    m_Packet->stream_index = m_Stream->index;
    // This call takes over the packet's data, so m_Packet can be reused without an unref.
    if (av_interleaved_write_frame(m_Format, m_Packet) < 0) return false;
  }
}

bool CFfmpegAudioEncoder::EncodeFrames(bool flush) {
  const bool variable = (m_Codec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
  const int frameSize = m_Codec->frame_size > 0 && !variable ? m_Codec->frame_size : 1024;
  const bool smallLast = variable || (m_Codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
  // With a frame size of 1024 and 2500 samples waiting, two frames go out and 452 samples stay for
  // the next Write. With `flush` those go too, as a frame of 452 or padded to 1024.
  while (av_audio_fifo_size(m_Fifo) >= frameSize || (flush && av_audio_fifo_size(m_Fifo) > 0)) {
    const int available = std::min(av_audio_fifo_size(m_Fifo), frameSize);
    // A last frame shorter than the encoder's packet is padded with silence unless it takes one.
    const int size = available < frameSize && !smallLast ? frameSize : available;
    // The encoder may still hold the last frame's buffer, so the reference is dropped and a new
    // buffer allocated rather than the old one overwritten.
    av_frame_unref(m_Frame);
    m_Frame->nb_samples = size;
    m_Frame->format = m_Codec->sample_fmt;
    m_Frame->sample_rate = m_Codec->sample_rate;
    if (av_channel_layout_copy(&m_Frame->ch_layout, &m_Codec->ch_layout) < 0 || av_frame_get_buffer(m_Frame, 0) < 0)
      return false;
    // The whole frame is silenced before the read fills its front, which leaves the tail silent.
    if (size > available &&
        av_samples_set_silence(m_Frame->data, 0, size, m_Codec->ch_layout.nb_channels, m_Codec->sample_fmt) < 0)
      return false;
    if (av_audio_fifo_read(m_Fifo, reinterpret_cast<void**>(m_Frame->data), available) != available) return false;
    // Each packet starts where the samples before it end.
    m_Frame->pts = m_NextPts;
    m_NextPts += size;
    if (!Drain(m_Frame)) return false;
  }
  return true;
}

bool CFfmpegAudioEncoder::Write(const uint8_t* pcm, int64_t bytes) {
  if (!m_HeaderWritten || !pcm || bytes < 0) return false;
  const int block = m_Input.nBlockAlign;
  // An incomplete frame at the end is ignored: 10 bytes in blocks of 4 are 2 frames. Data must
  // therefore be split at frame borders.
  const int64_t frames = bytes / block;
  return Convert(pcm, static_cast<int>(frames)) && EncodeFrames(false);
}

bool CFfmpegAudioEncoder::Finish() {
  if (!m_HeaderWritten) return false;
  // The FIFO must be empty before the null frame, because the encoder accepts nothing after it.
  bool ok = Convert(nullptr, 0) && EncodeFrames(true) && Drain(nullptr);
  // The call stands before `&& ok` here and below so that the trailer is written and the file
  // closed even after a failure.
  ok = av_write_trailer(m_Format) == 0 && ok;
  m_HeaderWritten = false;
  // Buffered bytes are forced out first, so that a write error such as a full disk shows in
  // `error`.
  avio_flush(m_Format->pb);
  ok = m_Format->pb->error == 0 && ok;
  ok = avio_closep(&m_Format->pb) == 0 && ok;
  Close();
  return ok;
}

void CFfmpegAudioEncoder::Close() {
  if (m_Format) {
    // Freeing the context does not close the file, so that comes first. m_Stream belongs to the
    // context and is only cleared.
    if (m_Format->pb) avio_closep(&m_Format->pb);
    avformat_free_context(m_Format);
    m_Format = nullptr;
  }
  m_Stream = nullptr;
  avcodec_free_context(&m_Codec);
  swr_free(&m_Swr);
  if (m_Fifo) av_audio_fifo_free(m_Fifo);
  m_Fifo = nullptr;
  av_frame_free(&m_Frame);
  av_packet_free(&m_Packet);
  m_HeaderWritten = false;
}
