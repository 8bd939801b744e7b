// VideoToWave <video> <output> <start ms> [<stop ms>]: the sound track of a video file between two
// times as a 16-bit PCM wave file; without a stop time above 0, from the start time to the end.
// Exit codes as VXtoWave's.
#include "HelperWav.h"

int main(int argc, char** argv) {
  int64_t start = 0, stop = 0;
  if ((argc != 4 && argc != 5) || !helper::ParseMs(argv[3], &start) || (argc == 5 && !helper::ParseMs(argv[4], &stop)) ||
      start < 0) {
    std::fprintf(stderr, "usage: VideoToWave <video> <output.wav> <start ms> [<stop ms>]\n");
    return helper::kUsage;
  }
  const int64_t length = stop > 0 ? std::max<int64_t>(stop - start, 0) : -1;
  return helper::ExtractToWave(argv[1], argv[2], start, length);
}
