#pragma once
// Writes BIN/CUE CD images for tests and benchmarks that need a disc without a drive.
//
// One BIN named after the CUE ("x.cue" + "x.bin"): libcdio's BIN/CUE driver reads the data of
// x.cue from x.bin whatever the FILE line names, and a CUE naming other BIN files fails to open.
// Audio tracks hold the given 16-bit stereo little-endian PCM, padded with silence to whole
// 2352-byte blocks; a data track is MODE1/2352 (sync, header, 2048 bytes of a fixed pattern, no
// EDC/ECC), which libcdio reports as data. Disc and track TITLE and PERFORMER lines come back
// through cdio_get_cdtext. Tracks follow each other without gaps: track 1 starts at block 0
// (libcdio LBA 150) and every later track where the one before it ends.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vxtest {

inline constexpr int kCdImageBlockBytes = 2352;
inline constexpr int kCdImageFramesPerBlock = 588;  // 16-bit stereo frames in one block

struct CdImageTrack {
  bool data = false;           // MODE1/2352 data track
  std::vector<uint8_t> pcm;    // audio: 16-bit stereo little-endian PCM (padded to whole blocks)
  int dataBlocks = 0;          // data track: its length in blocks
  std::string title;           // CUE TITLE line when not empty ('"' becomes '\'')
  std::string performer;       // CUE PERFORMER line when not empty
};

struct CdImageSpec {
  std::string title;      // disc TITLE
  std::string performer;  // disc PERFORMER
  std::vector<CdImageTrack> tracks;
  // Leaves the BIN this many bytes shorter than the CUE promises (an image cut short).
  size_t truncateBinBy = 0;
};

// Where each written track lies: its first block (0-based, as reads address it), its length in
// blocks and the exact bytes of its blocks in the BIN (audio padded; data tracks their raw blocks).
struct CdImageTrackInfo {
  int32_t startBlock = 0;
  int32_t blocks = 0;
  bool data = false;
  std::vector<uint8_t> bytes;
};

struct CdImage {
  std::filesystem::path cuePath;
  std::filesystem::path binPath;
  std::vector<CdImageTrackInfo> tracks;  // track n at index n-1
  int32_t leadOutBlock = 0;              // first block after the last track
};

// Writes `cuePath` and the BIN beside it; throws std::runtime_error when a file cannot be written.
CdImage WriteCdImage(const std::filesystem::path& cuePath, const CdImageSpec& spec);

// Generated 16-bit stereo PCM of `blocks` whole CD blocks: a tone per channel (pitch from `seed`)
// with a little deterministic noise, so that every block and every track differs.
std::vector<uint8_t> MakeCdPcm(int blocks, unsigned seed);
// The same, `frames` frames long (need not fill the last block).
std::vector<uint8_t> MakeCdPcmFrames(int frames, unsigned seed);

// Shorthand: an audio track of `blocks` generated blocks titled `title`.
CdImageTrack AudioTrack(int blocks, unsigned seed, std::string title = {}, std::string performer = {});
CdImageTrack DataTrack(int blocks);

}  // namespace vxtest
