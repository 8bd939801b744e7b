// VXtoWave <input> <output>: the sound track of an AAC/M4A (or any FFmpeg-readable) file as a
// 16-bit PCM wave file. Exit codes: 0 done, 2 usage, 3 no sound track, 4 output not written,
// 5 decoding failed.
#include "HelperWav.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: VXtoWave <input> <output.wav>\n");
    return helper::kUsage;
  }
  return helper::ExtractToWave(argv[1], argv[2], 0, -1);
}
