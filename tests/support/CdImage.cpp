/*
 * Builds a CD image for tests: a BIN file of raw blocks and the CUE sheet that describes it,
 * filled with computed tones and byte patterns. The track makers prepare a spec's entries, and
 * WriteCdImage lays them end to end in one memory buffer, writing the CUE text alongside. Block
 * positions come from the buffer's size, so every track must end on a whole block before the next
 * one starts. Both files are written only after the whole layout is known.
 */
#include "support/CdImage.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace vxtest {
namespace {

std::string CueText(std::string text) {
  // A double quote inside the text would end the quoted CUE string early, so it becomes an
  // apostrophe.
  for (char& c : text)
    if (c == '"') c = '\'';
  return "\"" + text + "\"";
}

// INDEX times count blocks from the start of the BIN: minutes, seconds and frames of 1/75 s.
std::string CueTime(int32_t block) {
  char text[32];
  // Block 4650 gives 4650 / 4500 = 1 minute, 62 % 60 = 2 seconds and 0 frames: "01:02:00".
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(block / (75 * 60)),
                static_cast<int>(block / 75 % 60), static_cast<int>(block % 75));
  return text;
}

// Puts one decimal digit in each half byte, so 59 becomes 0x59; it holds for 0 to 99 only.
uint8_t Bcd(int value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); }

// One MODE1 raw block: 12 sync bytes, the BCD address (with the 150-block lead-in offset), mode 1,
// then 2048 bytes of user data; EDC and ECC stay zero.
void AppendDataBlock(std::vector<uint8_t>& out, int32_t block) {
  size_t at = out.size();
  out.resize(at + kCdImageBlockBytes, 0);
  uint8_t* p = out.data() + at;
  p[0] = 0;
  for (int i = 1; i <= 10; ++i) p[i] = 0xFF;
  p[11] = 0;
  // Block 0 therefore carries the address 00:02:00.
  int32_t address = block + 150;
  p[12] = Bcd(address / (75 * 60));
  p[13] = Bcd(address / 75 % 60);
  p[14] = Bcd(address % 75);
  p[15] = 1;
  // The pattern shifts by 7 per block, so neighbouring blocks differ and a read from the wrong one
  // shows up.
  for (int i = 0; i < 2048; ++i) p[16 + i] = static_cast<uint8_t>((block * 7 + i) & 0xFF);
}

}  // namespace

std::vector<uint8_t> MakeCdPcmFrames(int frames, unsigned seed) {
  std::vector<uint8_t> pcm(static_cast<size_t>(frames) * 4);
  // Tones run from 220 to 812 Hz; seeds 17 apart share them and differ only in the noise.
  const double leftHz = 220.0 + 37.0 * (seed % 17);
  const double rightHz = leftHz * 1.5;
  uint32_t noise = 0x9E3779B9u ^ seed;
  for (int i = 0; i < frames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    // The top byte gives -128 to 127, so the peaks stay near 12128 and fit 16 bits without
    // clipping.
    int dither = static_cast<int>(noise >> 24) - 128;
    int left = static_cast<int>(12000.0 * std::sin(2.0 * M_PI * leftHz * i / 44100.0)) + dither;
    int right = static_cast<int>(9000.0 * std::sin(2.0 * M_PI * rightHz * i / 44100.0)) - dither;
    uint8_t* p = pcm.data() + static_cast<size_t>(i) * 4;
    p[0] = static_cast<uint8_t>(left & 0xFF);
    p[1] = static_cast<uint8_t>((left >> 8) & 0xFF);
    p[2] = static_cast<uint8_t>(right & 0xFF);
    p[3] = static_cast<uint8_t>((right >> 8) & 0xFF);
  }
  return pcm;
}

std::vector<uint8_t> MakeCdPcm(int blocks, unsigned seed) { return MakeCdPcmFrames(blocks * kCdImageFramesPerBlock, seed); }

CdImageTrack AudioTrack(int blocks, unsigned seed, std::string title, std::string performer) {
  CdImageTrack track;
  track.pcm = MakeCdPcm(blocks, seed);
  track.title = std::move(title);
  track.performer = std::move(performer);
  return track;
}

CdImageTrack DataTrack(int blocks) {
  CdImageTrack track;
  track.data = true;
  // Only the count is kept, because the bytes depend on where the track lands in the image.
  track.dataBlocks = blocks;
  return track;
}

CdImage WriteCdImage(const std::filesystem::path& cuePath, const CdImageSpec& spec) {
  CdImage image;
  image.cuePath = cuePath;
  image.binPath = std::filesystem::path(cuePath).replace_extension(".bin");

  std::vector<uint8_t> bin;
  std::string cue;
  if (!spec.performer.empty()) cue += "PERFORMER " + CueText(spec.performer) + "\n";
  if (!spec.title.empty()) cue += "TITLE " + CueText(spec.title) + "\n";
  cue += "FILE " + CueText(image.binPath.filename().string()) + " BINARY\n";

  int number = 1;
  for (const CdImageTrack& track : spec.tracks) {
    CdImageTrackInfo info;
    info.data = track.data;
    info.startBlock = static_cast<int32_t>(bin.size() / kCdImageBlockBytes);
    if (track.data) {
      for (int b = 0; b < track.dataBlocks; ++b) AppendDataBlock(bin, info.startBlock + b);
    } else {
      bin.insert(bin.end(), track.pcm.begin(), track.pcm.end());
      // Rounds up to a whole block with silence: at 2352 bytes a block, 5000 bytes become 7056.
      bin.resize((bin.size() + kCdImageBlockBytes - 1) / kCdImageBlockBytes * kCdImageBlockBytes, 0);
    }
    info.blocks = static_cast<int32_t>(bin.size() / kCdImageBlockBytes) - info.startBlock;
    info.bytes.assign(bin.begin() + static_cast<ptrdiff_t>(info.startBlock) * kCdImageBlockBytes, bin.end());

    char head[64];
    std::snprintf(head, sizeof head, "  TRACK %02d %s\n", number++, track.data ? "MODE1/2352" : "AUDIO");
    cue += head;
    if (!track.title.empty()) cue += "    TITLE " + CueText(track.title) + "\n";
    if (!track.performer.empty()) cue += "    PERFORMER " + CueText(track.performer) + "\n";
    cue += "    INDEX 01 " + CueTime(info.startBlock) + "\n";
    image.tracks.push_back(std::move(info));
  }
  image.leadOutBlock = static_cast<int32_t>(bin.size() / kCdImageBlockBytes);
  // Cuts only the file: the track info, lead-out and CUE still describe the full image. The min
  // keeps the unsigned subtraction from wrapping.
  bin.resize(bin.size() - std::min(spec.truncateBinBy, bin.size()));

  std::ofstream binFile(image.binPath, std::ios::binary | std::ios::trunc);
  binFile.write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
  std::ofstream cueFile(cuePath, std::ios::binary | std::ios::trunc);
  cueFile << cue;
  if (!binFile.good() || !cueFile.good())
    throw std::runtime_error("cannot write the CD image " + cuePath.string());
  return image;
}

}  // namespace vxtest
