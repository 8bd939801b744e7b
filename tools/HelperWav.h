/*
 * Turns a span of a sound track into a wave file and reports the outcome as a process exit code.
 * ExtractToWave seeks, writes a provisional header, copies decoded blocks while counting bytes,
 * then overwrites the header with the real sizes. WaveHeader must therefore give the same length
 * both times.
 */
#pragma once
// The shared body of the helper programs: decode a sound track with FFmpeg into a 16-bit PCM wave
// file written under "<output>.vxpart" and renamed over the output only when complete.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "codecs/FfmpegAudio.h"

namespace helper {

// Exit codes of the helpers.
enum Exit { kOk = 0, kUsage = 2, kNoAudio = 3, kCannotWrite = 4, kDecodeFailed = 5 };

// Low byte first, whatever the host's byte order: 44100 in 4 bytes becomes 44 AC 00 00.
inline void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline std::vector<uint8_t> WaveHeader(int channels, int rate, uint32_t dataBytes) {
  std::vector<uint8_t> h;
  const uint32_t block = static_cast<uint32_t>(channels) * 2;
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes, so a 44-byte header contributes 36.
  PutLe(h, 36 + dataBytes, 4);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(h, 16, 4);
  PutLe(h, 1, 2);
  PutLe(h, static_cast<uint32_t>(channels), 2);
  PutLe(h, static_cast<uint32_t>(rate), 4);
  PutLe(h, static_cast<uint32_t>(rate) * block, 4);
  PutLe(h, block, 2);
  PutLe(h, 16, 2);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  PutLe(h, dataBytes, 4);
  return h;
}

// Decodes `input` from `startMs` for `lengthMs` (negative: to the end) into `output`.
inline int ExtractToWave(const std::string& input, const std::string& output, int64_t startMs, int64_t lengthMs) {
  CFfmpegAudioDecoder decoder;
  if (decoder.Open(input) != CFfmpegAudioDecoder::kOk) return kNoAudio;
  const int64_t rate = decoder.SampleRate();
  if (startMs > 0 && !decoder.SeekFrame(startMs * rate / 1000)) return kDecodeFailed;
  // -1 means no limit. At 44100 Hz, 1500 ms is 66150 frames; a length of 0 gives a file with a
  // header only.
  int64_t frames = lengthMs >= 0 ? lengthMs * rate / 1000 : -1;
  const std::string temp = output + ".vxpart";
  FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) return kCannotWrite;
  std::error_code ec;
  // Usable only while `out` is open, since it closes the file before removing it.
  auto fail = [&](int code) {
    std::fclose(out);
    std::filesystem::remove(temp, ec);
    return code;
  };
  std::vector<uint8_t> header = WaveHeader(decoder.Channels(), decoder.SampleRate(), 0);
  if (std::fwrite(header.data(), 1, header.size(), out) != header.size()) return fail(kCannotWrite);
  const int64_t block = decoder.BlockAlign();
  std::vector<uint8_t> buffer(static_cast<size_t>(4096 * block));
  uint64_t written = 0;
  for (;;) {
    int64_t want = static_cast<int64_t>(buffer.size());
    if (frames >= 0) want = std::min<int64_t>(want, frames * block - static_cast<int64_t>(written));
    if (want <= 0) break;
    const int64_t n = decoder.Read(buffer.data(), want);
    if (n < 0) return fail(kDecodeFailed);
    if (n == 0) break;
    // The sizes are 32-bit fields; the margin of 64 leaves room for the 36 added in WaveHeader.
    if (written + static_cast<uint64_t>(n) > 0xFFFFFFFFull - 64) return fail(kCannotWrite);
    if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) return fail(kCannotWrite);
    written += static_cast<uint64_t>(n);
  }
  header = WaveHeader(decoder.Channels(), decoder.SampleRate(), static_cast<uint32_t>(written));
  if (std::fseek(out, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), out) != header.size() ||
      std::fflush(out) != 0) {
    return fail(kCannotWrite);
  }
  // Closing can still fail while writing buffered data. The handle is gone by then, so `fail` must
  // not be used.
  if (std::fclose(out) != 0) {
    std::filesystem::remove(temp, ec);
    return kCannotWrite;
  }
  std::filesystem::rename(temp, output, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return kCannotWrite;
  }
  return kOk;
}

// Accepts a whole decimal number, also negative; "" and "12x" are refused and leave `value`
// unchanged.
inline bool ParseMs(const char* text, int64_t* value) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (!end || *end != '\0' || end == text) return false;
  *value = v;
  return true;
}

}  // namespace helper
