#pragma once
// AIFF and AIFF-C files to and from wave files. Reading: every file passes our own bounded header
// walk first; uncompressed AIFF and AIFF-C ("NONE", "twos", "sowt", "fl32", "fl64") are read by our
// own code, only other compressions by libsox's AIFF reader. Writing goes through libsox.
#include <string>

class CWaveBuffer;

// Writes `wavePath` (changed to the path written, see CConversionOutput) with the AIFF's channels,
// rate and sample width (integer samples in their whole bytes; float samples as 32-bit float). 0,
// or -1 with nothing left behind, also for a header the walk refuses.
int ConvertAiffToWave(CWaveBuffer* work, std::string& wavePath, const std::string& aiffPath, int progressBase);

// Saves the wave file `source` (reopened by its own path) as AIFF through libsox's AIFF writer,
// under a temporary name beside `outputPath` that replaces it only when complete. Integer PCM keeps
// its container width exactly (8, 16, 24 bits; 20-bit samples in their 3 bytes as 24-bit; 32-bit as
// true 32-bit); 32-bit float is written as 32-bit integers (clipped at full scale). 0; -1 for a
// source of another format, a write error or Cancel (an existing output is left as it was).
int ConvertWaveToAiff(const std::string& outputPath, CWaveBuffer* source);
