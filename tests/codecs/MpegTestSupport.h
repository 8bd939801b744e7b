#pragma once
// What the MPEG decoder tests share: decoding a whole stream with our decoder the way the MP3 reader
// walks it, decoding the same file with libmpg123 (float output, gapless removal off), and comparing.
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/mpeg/MpegAudioDecoder.h"
#include "codecs/mpeg/MpegFrameHeader.h"
#include "support/Fixtures.h"

namespace vxtest {

struct DecodedStream {
  std::vector<uint8_t> pcm;  // as the decoder wrote it
  MpegOutputInfo info{};
  int frames = 0;
  bool configured = false;
  std::vector<int16_t> Samples16() const {
    std::vector<int16_t> s(pcm.size() / 2);
    if (!s.empty()) std::memcpy(s.data(), pcm.data(), s.size() * 2);
    return s;
  }
};

// Finds the first frame, configures, then decodes frame by frame; on a frame that does not decode the
// walk moves one byte on and looks for the next sync, as the MP3 reader does.
inline DecodedStream DecodeStream(const std::string& bytes, int reduction = 0, int conversion = 0,
                                  int frequencyLimit = 24000) {
  DecodedStream out;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
  size_t pos = 0;
  MpegFrameHeader header{};
  int length = 0;
  for (; pos + 4 <= size; ++pos) {
    if (IsMpegSync(data + pos) && (length = ParseMpegHeader(data + pos, size - pos, &header)) > 0) break;
  }
  if (pos + 4 > size) return out;
  auto decoder = std::make_unique<MpegAudioDecoder>();
  if (!decoder->Configure(header, length, reduction, conversion, frequencyLimit)) return out;
  out.configured = true;
  decoder->GetOutputInfo(&out.info);
  std::vector<uint8_t> frame(MpegAudioDecoder::kMaxOutputBytes);
  while (pos + 4 <= size) {
    const MpegDecodeResult r = decoder->DecodeFrame(data + pos, size - pos, frame.data());
    if (r.consumed <= 0) {
      ++pos;
      while (pos + 4 <= size && !IsMpegSync(data + pos)) ++pos;
      continue;
    }
    out.pcm.insert(out.pcm.end(), frame.begin(), frame.begin() + r.produced);
    ++out.frames;
    pos += static_cast<size_t>(r.consumed);
  }
  return out;
}

struct ReferenceStream {
  std::vector<float> samples;  // interleaved, 1.0 = full scale
  int channels = 0;
  long rate = 0;
};

inline ReferenceStream DecodeWithMpg123(const std::string& path) {
  ReferenceStream ref;
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return ref;
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
    mpg123_delete(mh);
    return ref;
  }
  std::vector<unsigned char> buffer(1 << 16);
  while (true) {
    size_t done = 0;
    const int rc = mpg123_read(mh, buffer.data(), buffer.size(), &done);
    const size_t old = ref.samples.size();
    ref.samples.resize(old + done / 4);
    if (done >= 4) std::memcpy(ref.samples.data() + old, buffer.data(), done / 4 * 4);
    if (rc == MPG123_NEW_FORMAT) {
      int enc = 0;
      mpg123_getformat(mh, &ref.rate, &ref.channels, &enc);
      continue;
    }
    if (rc != MPG123_OK) break;
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return ref;
}

// The reference's float output converted by the decoder's own rule (x 32768, truncated, clipped).
inline int16_t TruncatedPcm(float x) {
  const float v = std::min(std::max(x * 32768.0f, -32768.0f), 32767.0f);
  return static_cast<int16_t>(static_cast<int>(v));
}
inline int16_t RoundedPcm(float x) {
  const float v = std::min(std::max(std::nearbyint(x * 32768.0f), -32768.0f), 32767.0f);
  return static_cast<int16_t>(v);
}

struct Comparison {
  long offset = 0;         // our sample index = reference index + offset (frames)
  double snrTruncated = 0; // dB against the reference converted by our rule
  double snrRounded = 0;   // dB against the reference rounded to 16 bits
  int maxDifference = 0;   // LSB, against the truncated reference
  double signalRms = 0;    // dBFS of the reference
  size_t compared = 0;     // frames compared
};

// Aligns `ours` to `ref` (search over +-maxShift frames) and compares the overlapping part, skipping
// `skipFrames` frames at the start of ours (frames the decoder makes silent).
inline Comparison Compare(const std::vector<int16_t>& ours, const std::vector<float>& ref, int channels,
                          long skipFrames, long maxShift = 2304) {
  Comparison c;
  const long ourFrames = static_cast<long>(ours.size()) / channels;
  const long refFrames = static_cast<long>(ref.size()) / channels;
  double best = -1;
  const long probe = std::min<long>(20000, std::min(ourFrames, refFrames) - 2 * maxShift - skipFrames);
  for (long shift = -maxShift; shift <= maxShift && probe > 0; ++shift) {
    double dot = 0;
    for (long i = skipFrames + maxShift; i < skipFrames + maxShift + probe; ++i) {
      const long j = i - shift;
      if (j < 0 || j >= refFrames) continue;
      dot += static_cast<double>(ours[i * channels]) * ref[j * channels];
    }
    if (dot > best) best = dot, c.offset = shift;
  }
  double signal = 0, noiseT = 0, noiseR = 0;
  for (long i = skipFrames; i < ourFrames; ++i) {
    const long j = i - c.offset;
    if (j < 0 || j >= refFrames) continue;
    for (int ch = 0; ch < channels; ++ch) {
      const float r = ref[j * channels + ch];
      const int o = ours[i * channels + ch];
      const double rs = r * 32768.0;
      signal += rs * rs;
      const int dt = o - TruncatedPcm(r);
      const int dr = o - RoundedPcm(r);
      noiseT += static_cast<double>(dt) * dt;
      noiseR += static_cast<double>(dr) * dr;
      c.maxDifference = std::max(c.maxDifference, std::abs(dt));
    }
    ++c.compared;
  }
  const double n = static_cast<double>(c.compared * static_cast<size_t>(channels));
  c.snrTruncated = noiseT > 0 ? 10 * std::log10(signal / noiseT) : 200;
  c.snrRounded = noiseR > 0 ? 10 * std::log10(signal / noiseR) : 200;
  c.signalRms = n > 0 ? 10 * std::log10(signal / n / (32768.0 * 32768.0)) : -200;
  return c;
}

}  // namespace vxtest

namespace vxtest {

// FFmpeg's float decoder for the layer (mp1float, mp2float, mp3float) on `path`, every frame kept.
inline ReferenceStream DecodeWithFfmpeg(const std::string& path, const std::string& decoder, int channels,
                                        const std::string& rawPath) {
  ReferenceStream ref;
  const std::string ffmpeg = "ffmpeg";
  std::string output;
  const int rc = RunTool({ffmpeg, "-v", "error", "-y", "-flags2", "+skip_manual", "-c:a", decoder, "-i", path, "-f",
                          "f32le", rawPath},
                         &output);
  if (rc != 0) return ref;
  const std::string bytes = ReadBytes(rawPath);
  ref.samples.resize(bytes.size() / 4);
  if (!ref.samples.empty()) std::memcpy(ref.samples.data(), bytes.data(), ref.samples.size() * 4);
  ref.channels = channels;
  return ref;
}

}  // namespace vxtest
