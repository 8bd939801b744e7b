#pragma once
// Builds WAV files byte by byte for tests, independent of the program's own writer, so that the
// reader is checked against files whose every byte the test chose.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vxtest {

enum class SampleKind { Int, Float };

struct WavSpec {
  int channels = 1;
  int sampleRate = 44100;
  int bitsPerSample = 16;                                         // 8, 16, 20 (in 24-bit containers), 24, 32
  int containerBits = 0;                                          // 0: bitsPerSample rounded up to whole bytes
  SampleKind kind = SampleKind::Int;                              // Float: 32-bit IEEE
  bool extensible = false;                                        // WAVE_FORMAT_EXTENSIBLE fmt chunk
  uint32_t channelMask = 0;                                       // extensible only; 0: front left/right
  std::vector<std::pair<std::string, std::string>> chunksBefore;  // (id, body) before "data"
  std::vector<std::pair<std::string, std::string>> chunksAfter;   // after "data"
  std::string bext;  // body of a "bext" chunk placed before "data" when not empty
};

// Samples are in the program's internal scale: signed 24-bit values carried in int32, interleaved.
// They are converted to the file's format the way the format defines it (8-bit: >>16 + 128;
// 16-bit: >>8; 24-bit: low three bytes; 32-bit: <<8; float: /8388607).
std::string MakeWavBytes(const WavSpec& spec, const std::vector<int32_t>& samples);
void WriteWav(const std::filesystem::path& path, const WavSpec& spec, const std::vector<int32_t>& samples);

// A chunk: id, 32-bit little-endian size, body, pad byte when the size is odd.
std::string Chunk(const std::string& id, const std::string& body);
std::string Le16(uint16_t v);
std::string Le32(uint32_t v);

// A bext chunk body (602 bytes of fixed fields plus coding history).
std::string MakeBextBody(const std::string& description, const std::string& originator,
                         const std::string& originatorReference, const std::string& date, const std::string& time,
                         uint64_t timeReference, const std::string& codingHistory = {});

}  // namespace vxtest
