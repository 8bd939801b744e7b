#pragma once
// Conversions done by the program's helper programs (AAC/M4A and the sound tracks of video files).
// The helpers are run by absolute path from the program's private helper folder with an argument
// vector, never through a shell or a PATH search, while the user interface stays live and Cancel
// ends them.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

// Waits for a program started without waiting, pumping messages; g_Abort ends it (SIGTERM) and
// sets `cancelled`. Its exit code (128 + signal when killed; 1 when it cannot be waited for).
int WaitForProgram(pid_t pid, bool* cancelled);

// The folder the helpers are taken from: set by tests and packaging; by default "helpers" beside
// the program, or ../libexec/vexor above it.
void SetCodecHelperFolder(const std::string& folder);
std::string CodecHelperPath(const std::string& name);

// Runs VXtoWave (source, output). The helper's exit code, 1 when it cannot be started or the user
// cancels. `wavePath` becomes the path written (never an existing file).
int ConvertAacToWave(std::string& wavePath, const std::string& sourcePath);
// Runs VideoToWave (video, output, start ms[, stop ms]); the stop time is passed only when above 0.
int ConvertVideoToWave(std::string& wavePath, const std::string& videoPath, int64_t startMs, int64_t stopMs);
// The video view's extraction: times in 100-ns units, with the status-bar progress around it.
int ExtractVideoAudio(const std::string& videoPath, std::string& wavePath, int64_t start, int64_t stop);

// What the "AAC (m4a) Setup" dialog gives back on OK.
struct AacSetupChoice {
  int bitRate = 128000;  // bit/s
  std::string title, artist, album, genre;
  int track = 1;
  int year = 1980;
};
// The dialog (output path; the choice to show and change): true on OK. Installed by the interface.
using AacSetupDialog = std::function<bool(const std::string& outputPath, AacSetupChoice* choice)>;
AacSetupDialog SetAacSetupDialog(AacSetupDialog dialog);

// Encodes `sourcePath` as AAC into `outputPath` with VXtoAAC (source, bit rate, output); with
// `ask`, the setup dialog first (anything but OK: -1, nothing written) and the tags after it with
// mp4tags (-s title -a artist -A album -R album artist -g genre -t track -y year file). An existing
// output gets a unique numbered name, returned through `outputPath`. The encoder's exit code (0
// success; its failure shown), 1 when a helper cannot be started (788). A failing tagger is shown
// and leaves the result 0.
int EncodeAacFile(int bitRate, const std::string& sourcePath, std::string& outputPath, bool ask);
