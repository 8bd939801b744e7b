#pragma once
// The sample values of a wave file as a text list.
#include <string>

class CWaveBuffer;

// Writes every sample of `source` (reopened by its own path) as a number where full scale is 1.0,
// "%g" in the C locale: a stereo file one "left,right" line per frame, any other one value per line.
// Above 1000 samples the user is asked first. Written under a temporary name beside `outputPath`
// that replaces it only when complete. 0; 1 when the user declines; -1 on failure or Cancel (an
// existing output is left as it was).
int ExportSamplesAsText(const std::string& outputPath, CWaveBuffer* source);
