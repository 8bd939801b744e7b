#pragma once
// AIFF and AIFF-C files into PCM wave files through libsox's AIFF reader.
#include <string>

class CWaveBuffer;

// Writes `wavePath` (changed to the path written, see CConversionOutput) with the AIFF's channels,
// rate and sample width. 0, or -1 with nothing left behind.
int ConvertAiffToWave(CWaveBuffer* work, std::string& wavePath, const std::string& aiffPath, int progressBase);
