#pragma once
// Helpers of the document tests: wave files whose sample bytes the test chose, and a listing of a
// folder with the checksums of its files.
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "support/Fixtures.h"
#include "support/TestWav.h"
#include "wave/WaveFormat.h"

namespace doctest {

// A canonical 16-bit-style PCM WAV with exactly these sample bytes.
inline void WriteRawWav(const std::filesystem::path& path, const WAVEFORMATEX& f, const std::string& data) {
  std::string fmt = vxtest::Le16(f.wFormatTag) + vxtest::Le16(f.nChannels) + vxtest::Le32(f.nSamplesPerSec) +
                    vxtest::Le32(f.nAvgBytesPerSec) + vxtest::Le16(f.nBlockAlign) + vxtest::Le16(f.wBitsPerSample);
  std::string body = "WAVE" + vxtest::Chunk("fmt ", fmt) + vxtest::Chunk("data", data);
  vxtest::WriteBytes(path, vxtest::Chunk("RIFF", body));
}

inline std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// The sample bytes of a canonical WAV (44-byte header).
inline std::string WavData(const std::filesystem::path& path) {
  const std::string all = vxtest::ReadBytes(path);
  return all.size() >= 44 ? all.substr(44) : std::string();
}

// Every file below `folder` (links as their target text) with a checksum of its bytes.
inline std::map<std::string, std::string> Listing(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const auto rel = std::filesystem::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      out[rel] = "link:" + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      const std::string bytes = vxtest::ReadBytes(entry.path());
      out[rel] = std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
    }
  }
  return out;
}

}  // namespace doctest
