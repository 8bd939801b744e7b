#pragma once
// Conversions done by the program's helper programs (AAC/M4A and the sound tracks of video files).
// The helpers are run by absolute path from the program's private helper folder with an argument
// vector, never through a shell or a PATH search, while the user interface stays live and Cancel
// ends them.
#include <sys/types.h>

#include <cstdint>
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
