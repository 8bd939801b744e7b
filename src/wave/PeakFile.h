#pragma once
// Peak files (".pkf") beside wave files: the markers and a coarse envelope, one 16-bit peak per
// channel for every block of 204 frames.
//
// Layout (little-endian):
//   0      16     GUID {F6071F42-320A-11D3-B064-82D91BE8D74D}
//   16     26000  100 marker slots of 260 bytes {uint32 position, char label[256]}
//   26016  4      int32 marker count (0..100)
//   26020  ...    peaks: per block, int16 left (then right), each the block's largest |sample| >> 8
// The last, partial block is stored only when it holds at least half a block of frames.
#include <cstdint>
#include <functional>
#include <string>

#include "wave/WaveFormat.h"

class CWaveBuffer;
struct CQueEdit;

// What a build reports between its pieces: the bytes of its range read so far and the range's size.
// False stops the build.
using PeakBuildProgress = std::function<bool(int64_t done, int64_t total)>;
// The result of a build its progress stopped.
inline constexpr int kPeakBuildCancelled = -2;

inline constexpr uint32_t kPeakHeaderSize = 26020;
inline constexpr uint32_t kPeakMarkerOffset = 16;
inline constexpr uint32_t kPeakCountOffset = 26016;

class CPeakFile {
 public:
  CPeakFile() = default;
  virtual ~CPeakFile() = default;

  // Opens the wave file in a temporary buffer and builds: 0, -1, or the buffer's open code.
  int BuildPeakFile(const std::string& wavePath, int64_t start, int64_t end, int markerCount,
                    const MarkerSlot* markers);
  // Builds the peaks of a byte range (end 0: to the end of the data), widened by a block on each
  // side. Without marker slots the markers already in the peak file are kept.
  int BuildFromBuffer(CWaveBuffer& buffer, int64_t start, int64_t end, const MarkerSlot* markers, int markerCount);
  // Brings an edit's peak file up to date and loads its markers and peaks into the edit.
  bool LoadPeakFile(CQueEdit& edit, const WAVEFORMATEX& format, int framesPerPeak);
  // Reads the peaks of a byte range reduced to at most *count values (*count becomes the number
  // delivered); 1 on success, 0 on failure. With `markers` the header's markers are read too.
  int ReadPeakRange(int16_t* out, int* count, CWaveBuffer& buffer, int64_t* start, int64_t* end, MarkerSlot* markers,
                    int* markerCount);
  int ReadPeakRangeOfFile(const std::string& wavePath, int16_t* out, int* count, int64_t* start, int64_t* end,
                          MarkerSlot* markers, int* markerCount);
  // Header only; neither builds a missing peak file.
  bool WritePeakHeader(const std::string& wavePath, const MarkerSlot* markers, int count);
  bool ReadPeakHeader(int* count, const std::string& wavePath, MarkerSlot* markers);

  int32_t m_nLeftMax = 0;  // largest |sample| per channel seen by the last build (internal scale)
  int32_t m_nRightMax = 0;
  double m_dLevel = 0;  // root mean square of the samples read by the last build
  int32_t m_nFramesPerPeak = 204;
  // Asked between the pieces of a build. A build it stops returns kPeakBuildCancelled and leaves no
  // partial peaks: a peak file the build created is removed; one it was rewriting keeps only its
  // header (the markers) and is dated before its wave, so that the next use rebuilds it.
  PeakBuildProgress m_Progress;
};

// True when the peak file exists and is not older than the wave file.
bool IsPeakFileCurrent(const std::string& wavePath, const std::string& peakPath);
// The wave path with its extension replaced by ".pkf".
std::string GetPeakFileNameFor(const std::string& wavePath);
