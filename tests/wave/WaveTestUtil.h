#pragma once
// Helpers shared by the wave tests: reading a whole file through the program's reader, and the
// values sox reports for a file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/Fixtures.h"
#include "wave/WaveBuffer.h"

namespace wavetest {

// Every sample of a file in the internal scale, read through a wave buffer.
inline std::vector<int32_t> ReadInternal(const std::string& path, int* rc = nullptr) {
  CWaveBuffer buffer(64, 4096);
  int code = buffer.Open(path, true);
  if (rc) *rc = code;
  if (code != 0) return {};
  const int b = buffer.m_Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? 4 : buffer.GetBytesPerSample();
  std::vector<int32_t> out(buffer.GetDataSize() / b);
  if (!out.empty()) buffer.ReadSamples(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

// sox's view of a file as signed 32-bit samples.
inline std::vector<int32_t> SoxS32(const std::string& path) {
  vxtest::TempDir dir;
  const std::string out = (dir.path() / "s32.raw").string();
  if (vxtest::RunTool({"sox", path, "-t", "s32", out}) != 0) return {};
  const std::string raw = vxtest::ReadBytes(out);
  std::vector<int32_t> v(raw.size() / 4);
  std::memcpy(v.data(), raw.data(), v.size() * 4);
  return v;
}

// The last line a tool printed.
inline std::string ToolOutput(const std::vector<std::string>& argv) {
  std::string out;
  vxtest::RunTool(argv, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // The answer is the last line; warnings on stderr come before it.
  const size_t nl = out.rfind('\n');
  return nl == std::string::npos ? out : out.substr(nl + 1);
}

// Everything a tool printed.
inline std::string ToolText(const std::vector<std::string>& argv) {
  std::string out;
  vxtest::RunTool(argv, &out);
  return out;
}

}  // namespace wavetest
