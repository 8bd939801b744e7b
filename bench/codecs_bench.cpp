// bench-libs: vx_codecs
// Conversions to wave and the FLAC and Ogg Vorbis saves against the reference programs on a
// generated 10-minute 16-bit stereo source (pink noise), each our time over the reference's in the
// same run. Prints "ratio mp3_to_wav_vs_ffmpeg", "flac_to_wav_vs_flac", "ogg_to_wav_vs_oggdec",
// "wma_to_wav_vs_ffmpeg", "adpcm_to_wav_vs_sox", "flac_encode_vs_flac" and "ogg_encode_vs_oggenc".
// An argument runs only the rows whose name contains it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ToolRuns.h"
#include "codecs/FlacWaveIO.h"
#include "codecs/Mp3FileIO.h"
#include "codecs/OggWaveIO.h"
#include "codecs/WmaFiles.h"
#include "wave/WaveBuffer.h"

namespace fs = std::filesystem;
using vxbench::CompareRuns;
using vxbench::Generated;
using vxbench::RunProgram;

namespace {

// This length is part of the noise file's name but not of the compressed sources' names. Generated
// reuses a file it finds, so after a change here the old compressed ones have to be deleted.
constexpr int kSeconds = 600;

std::string Out(const std::string& name) { return (fs::temp_directory_path() / name).string(); }

void Remove(const std::vector<std::string>& paths) {
  std::error_code ec;
  for (const std::string& p : paths) fs::remove(p, ec);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  // Part of a name is enough: "ogg" runs ogg_to_wav_vs_oggdec and ogg_encode_vs_oggenc, "encode"
  // runs both saves. The sources are made whatever the argument says.
  auto wanted = [&](const std::string& name) { return only.empty() || name.find(only) != std::string::npos; };
  const std::string wav = vxbench::PinkNoiseWav(kSeconds);
  if (wav.empty()) {
    std::printf("codecs_bench: sox missing\n");
    return 1;
  }
  // The .out ending names no format, so the ffmpeg and sox commands below have to state wav
  // themselves.
  const std::string ours = Out("vx_codecs_bench_ours.out"), theirs = Out("vx_codecs_bench_reference.out");
  // CompareRuns calls this before each timed run and once after the last. The decoding flac
  // command needs it: without -f it refuses to overwrite a file.
  const auto reset = [&] { Remove({ours, theirs}); };
  CWaveBuffer work(4096, 4096);
  int failures = 0;

  // Our conversion writes `ours`; the reference is given as an argument vector.
  auto decodeRow = [&](const std::string& name, const std::string& source,
                       int (*convert)(CWaveBuffer&, std::string&, const std::string&),
                       const std::vector<std::string>& reference) {
    // Tested before the source, so a source that could not be made is no failure for a row that
    // was not asked for.
    if (!wanted(name)) return;
    if (source.empty()) {
      std::printf("%s: the source could not be made\n", name.c_str());
      ++failures;
      return;
    }
    if (!CompareRuns(
            name, 3,
            [&] {
              // convert takes the path by non-const reference, so it gets a fresh copy each round
              // and `ours` stays the name that reset removes.
              std::string path = ours;
              return convert(work, path, source) == 0;
            },
            [&] { return RunProgram(reference) == 0; }, reset))
      ++failures;
  };

  const std::string mp3 = Generated("vx_codec_bench_128k.mp3", [&](const std::string& out) {
    return std::vector<std::string>{"lame", "--quiet", "-b", "128", wav, out};
  });
  decodeRow(
      "mp3_to_wav_vs_ffmpeg", mp3,
      [](CWaveBuffer& w, std::string& o, const std::string& s) { return ConvertMp3ToWave(o, &w, s, 0, INT64_MAX); },
      {"ffmpeg", "-v", "error", "-i", mp3, "-y", "-f", "wav", theirs});

  const std::string flac = Generated("vx_codec_bench_5.flac", [&](const std::string& out) {
    return std::vector<std::string>{"flac", "-s", "-5", "-o", out, wav};
  });
  decodeRow("flac_to_wav_vs_flac", flac,
            [](CWaveBuffer& w, std::string& o, const std::string& s) { return ConvertFlacToWave(o, &w, s, 0); },
            {"flac", "-s", "-d", "-o", theirs, flac});

  const std::string ogg = Generated("vx_codec_bench_q6.ogg", [&](const std::string& out) {
    return std::vector<std::string>{"oggenc", "-Q", "-q", "6", "-o", out, wav};
  });
  // The buffer comes before the output path here, unlike in the MP3 call; the wrapper evens that
  // out. It can capture nothing, because decodeRow takes a plain function pointer.
  decodeRow("ogg_to_wav_vs_oggdec", ogg,
            [](CWaveBuffer& w, std::string& o, const std::string& s) { return ConvertOggToWave(&w, o, s, 0); },
            {"oggdec", "-Q", "-o", theirs, ogg});

  // ffmpeg picks the container from the ending of `out`, which Generated repeats at the end of its
  // temporary .part name.
  const std::string wma = Generated("vx_codec_bench_128k.wma", [&](const std::string& out) {
    return std::vector<std::string>{"ffmpeg", "-v", "error", "-i", wav, "-c:a", "wmav2", "-b:a", "128k", "-y", out};
  });
  decodeRow("wma_to_wav_vs_ffmpeg", wma,
            [](CWaveBuffer& w, std::string& o, const std::string& s) { return ConvertWmaToWave(o, &w, s, 0); },
            {"ffmpeg", "-v", "error", "-i", wma, "-y", "-f", "wav", theirs});

  const std::string adpcm = Generated("vx_codec_bench_ima.wav", [&](const std::string& out) {
    return std::vector<std::string>{"sox", wav, "-e", "ima-adpcm", out};
  });
  // Without the signed 16-bit options sox would keep the source's ADPCM encoding, and the
  // reference would not be decoding to PCM.
  decodeRow("adpcm_to_wav_vs_sox", adpcm,
            [](CWaveBuffer& w, std::string& o, const std::string& s) { return DecompressWaveFile(o, &w, s); },
            {"sox", adpcm, "-t", "wav", "-e", "signed", "-b", "16", theirs});

  if (wanted("flac_encode_vs_flac") &&
      !CompareRuns(
          "flac_encode_vs_flac", 3, [&] { return EncodeFlacFile(nullptr, wav, ours, 5) == 0; },
          [&] {
            // -V makes flac decode and check its output while encoding, so that work is part of
            // the reference time. Both sides use level 5.
            return RunProgram({"flac", "-s", "-f", "-V", "-5", "-o", theirs, wav}) == 0;
          },
          reset))
    ++failures;
  if (wanted("ogg_encode_vs_oggenc") &&
      !CompareRuns(
          "ogg_encode_vs_oggenc", 2, [&] { return EncodeOggFile(nullptr, nullptr, wav, ours, 0, 0, 6.0) == 0; },
          [&] {
            return RunProgram({"oggenc", "-Q", "-q", "6", "-o", theirs, wav}) == 0;
          },
          reset))
    ++failures;
  // One failed row does not stop the later ones; it only turns the exit code to 1. The generated
  // sources stay for the next run.
  return failures == 0 ? 0 : 1;
}
