#include "filters/framework/SplitCombineNames.h"

#include <filesystem>

#include "platform/Text.h"

namespace fs = std::filesystem;

namespace splitcombine {

ChannelNames MakeChannelNames(const std::string& stereoPath) {
  const size_t slash = stereoPath.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = stereoPath.rfind('.');
  // A dot in a folder name, or a name that starts with its only dot, is no extension.
  const bool cut = dot != std::string::npos && dot > nameStart;
  const std::string base = cut ? stereoPath.substr(0, dot) : stereoPath;
  return {base + "L.wav", base + "R.wav"};
}

std::string WithWaveSuffix(const std::string& path) {
  if (path.size() >= 4 && platform::EqualsNoCase(path.substr(path.size() - 4), ".WAV")) return path;
  return path + ".wav";
}

}  // namespace splitcombine
