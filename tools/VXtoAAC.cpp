// VXtoAAC <input> <bit rate in bit/s> <output>: a sound file (a wave file, or anything FFmpeg reads)
// encoded as AAC in an MPEG-4 audio file (.m4a), written under "<output>.vxpart" and renamed over
// the output only when complete. Exit codes: 0 done, 2 usage, 3 no sound track, 4 output not
// written, 5 encoding failed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "HelperWav.h"
#include "codecs/ConversionOutput.h"
#include "codecs/FfmpegAudio.h"
#include "codecs/FfmpegEncoder.h"

int main(int argc, char** argv) {
  char* end = nullptr;
  const long bitRate = argc == 4 ? std::strtol(argv[2], &end, 10) : 0;
  if (argc != 4 || !end || *end != '\0' || bitRate < 8000 || bitRate > 512000) {
    std::fprintf(stderr, "usage: VXtoAAC <input> <bit rate in bit/s, 8000..512000> <output.m4a>\n");
    return helper::kUsage;
  }
  CFfmpegAudioDecoder decoder;
  if (decoder.Open(argv[1]) != CFfmpegAudioDecoder::kOk) return helper::kNoAudio;
  FfmpegEncodeSettings settings;
  settings.muxer = "ipod";
  settings.codec = "aac";
  settings.sampleRate = decoder.SampleRate();
  settings.channels = decoder.Channels();
  settings.bitRate = bitRate;
  const std::string output = argv[3];
  const std::string temp = output + ".vxpart";
  std::error_code ec;
  CFfmpegAudioEncoder encoder;
  const int rc = encoder.Open(temp, settings, PcmFormat(decoder.Channels(), decoder.SampleRate(), 16));
  if (rc != CFfmpegAudioEncoder::kOk) {
    std::filesystem::remove(temp, ec);
    return rc == CFfmpegAudioEncoder::kCannotWrite ? helper::kCannotWrite : helper::kDecodeFailed;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(4096 * decoder.BlockAlign()));
  for (;;) {
    const int64_t n = decoder.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
    if (n < 0) {
      encoder.Close();
      std::filesystem::remove(temp, ec);
      return helper::kDecodeFailed;
    }
    if (n == 0) break;
    if (!encoder.Write(buffer.data(), n)) {
      encoder.Close();
      std::filesystem::remove(temp, ec);
      return helper::kCannotWrite;
    }
  }
  if (!encoder.Finish()) {
    std::filesystem::remove(temp, ec);
    return helper::kCannotWrite;
  }
  std::filesystem::rename(temp, output, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return helper::kCannotWrite;
  }
  return helper::kOk;
}
