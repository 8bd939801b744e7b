#pragma once
// The file names of the split and combine dialog: the left and right files proposed for a stereo
// file, the combined file's ".wav", and the refusal of an output that is one of the inputs.
#include <string>

namespace splitcombine {

struct ChannelNames {
  std::string left, right;
};
// "take.wav" gives "takeL.wav" and "takeR.wav": the path cut at the last dot of its file name when
// that dot is not the name's first character, else the whole path, followed by "L.wav" and "R.wav".
ChannelNames MakeChannelNames(const std::string& stereoPath);
// The path with ".wav" appended unless it already ends in ".wav" (any case).
std::string WithWaveSuffix(const std::string& path);

}  // namespace splitcombine
