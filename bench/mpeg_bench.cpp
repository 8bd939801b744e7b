// bench-libs: vx_codecs PkgConfig::MPG123
// The MPEG audio decoder against libmpg123 on the same bytes held in memory: a 10-minute 44.1 kHz
// stereo MP3 (lame, 128 kbit/s) and a layer II file (FFmpeg's mp2 encoder, 192 kbit/s), both decoded
// to 16-bit PCM with the output discarded (libmpg123 with gapless removal off). Prints
// "ratio mp3_decode_vs_mpg123 <our time / libmpg123's>" and "ratio mp2_decode_vs_mpg123 ...".
#include <mpg123.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "codecs/mpeg/MpegAudioDecoder.h"
#include "codecs/mpeg/MpegFrameHeader.h"

namespace {

constexpr double kSeconds = 600.0;

int Run(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& a : argv) command += "'" + a + "' ";
  return std::system((command + ">/dev/null 2>&1").c_str());
}

// Made once per machine in the temporary folder; the source is pink noise at about -24 dBFS RMS.
const std::string& Encoded(bool layer2) {
  static std::map<bool, std::string> files;
  auto it = files.find(layer2);
  if (it != files.end()) return it->second;
  const auto dir = std::filesystem::temp_directory_path();
  const auto wav = dir / "vx_mpeg_bench_source.wav";
  const auto out = dir / (layer2 ? "vx_mpeg_bench_192k.mp2" : "vx_mpeg_bench_128k.mp3");
  if (!std::filesystem::exists(out)) {
    if (!std::filesystem::exists(wav)) {
      Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.string(), "synth", std::to_string(kSeconds),
           "pinknoise", "gain", "-n", "-10"});
    }
    if (layer2) {
      Run({"ffmpeg", "-y", "-i", wav.string(), "-c:a", "mp2", "-b:a", "192k", "-f", "mp2", out.string()});
    } else {
      Run({"lame", "--quiet", "-b", "128", wav.string(), out.string()});
    }
  }
  std::ifstream f(out, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return files[layer2] = s.str();
}

size_t DecodeOurs(const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
  size_t pos = 0;
  MpegFrameHeader header{};
  int length = 0;
  while (pos + 4 <= size && !(IsMpegSync(data + pos) && (length = ParseMpegHeader(data + pos, size - pos, &header)) > 0)) ++pos;
  static MpegAudioDecoder decoder;
  decoder.Reset();
  if (!decoder.Configure(header, length, 0, 0, 24000)) return 0;
  uint8_t out[MpegAudioDecoder::kMaxOutputBytes];
  size_t produced = 0;
  while (pos + 4 <= size) {
    const MpegDecodeResult r = decoder.DecodeFrame(data + pos, size - pos, out);
    if (r.consumed <= 0) {
      ++pos;
      continue;
    }
    pos += static_cast<size_t>(r.consumed);
    produced += static_cast<size_t>(r.produced);
  }
  return produced;
}

size_t DecodeMpg123(const std::string& bytes) {
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_format_none(mh);
  mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  mpg123_open_feed(mh);
  mpg123_feed(mh, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::vector<unsigned char> out(1 << 16);
  size_t produced = 0;
  while (true) {
    size_t done = 0;
    const int rc = mpg123_read(mh, out.data(), out.size(), &done);
    produced += done;
    if (rc == MPG123_NEW_FORMAT) continue;
    if (rc != MPG123_OK) break;
  }
  mpg123_delete(mh);
  return produced;
}

}  // namespace

// The four decodes alternate, five rounds, and each keeps its best time, so that a busy machine
// slows both decoders alike.
int main(int argc, char** argv) {
  // "mp3" or "mp2" as the argument runs only that file (for profiling one decoder at a time).
  const std::string only = argc > 1 ? argv[1] : "";
  const std::string& mp3 = Encoded(false);
  const std::string& mp2 = Encoded(true);
  if (mp3.empty() || mp2.empty()) {
    std::printf("mpeg_bench: lame, ffmpeg or sox missing\n");
    return 1;
  }
  double best[4] = {1e9, 1e9, 1e9, 1e9};
  size_t bytes[4] = {};
  for (int round = 0; round < 5; ++round) {
    if (only != "mp2") {
      best[0] = std::min(best[0], vxbench::Seconds([&] { bytes[0] = DecodeOurs(mp3); }));
      best[1] = std::min(best[1], vxbench::Seconds([&] { bytes[1] = DecodeMpg123(mp3); }));
    }
    if (only != "mp3") {
      best[2] = std::min(best[2], vxbench::Seconds([&] { bytes[2] = DecodeOurs(mp2); }));
      best[3] = std::min(best[3], vxbench::Seconds([&] { bytes[3] = DecodeMpg123(mp2); }));
    }
  }
  const char* names[4] = {"mp3 ours", "mp3 libmpg123", "mp2 ours", "mp2 libmpg123"};
  for (int i = 0; i < 4; ++i) {
    std::printf("%-14s %8.1f ms  %7.0f x real time  %zu bytes of PCM\n", names[i], best[i] * 1000.0,
                kSeconds / best[i], bytes[i]);
  }
  std::printf("ratio mp3_decode_vs_mpg123 %.3f\n", best[0] / best[1]);
  std::printf("ratio mp2_decode_vs_mpg123 %.3f\n", best[2] / best[3]);
  return 0;
}
