#pragma once
// Fields of ISO 9660 volume descriptors (2,048-byte blocks from block 16 of a session) that the
// burners read: the volume id shown as the disc's label, the volume size, Joliet's escape sequence.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace cd {

inline bool IsPrimaryDescriptor(const std::vector<uint8_t>& block) {
  return block.size() >= 2048 && block[0] == 1 && std::memcmp(&block[1], "CD001", 5) == 0;
}

// Bytes 40..71, blanks at the end removed.
inline std::string IsoVolumeId(const std::vector<uint8_t>& block) {
  if (block.size() < 72) return {};
  std::string id(reinterpret_cast<const char*>(&block[40]), 32);
  while (!id.empty() && (id.back() == ' ' || id.back() == '\0')) id.pop_back();
  return id;
}

// Volume space size (both-endian, little half at byte 80), in blocks.
inline int64_t IsoVolumeBlocks(const std::vector<uint8_t>& block) {
  if (block.size() < 84) return 0;
  return static_cast<int64_t>(block[80]) | (static_cast<int64_t>(block[81]) << 8) |
         (static_cast<int64_t>(block[82]) << 16) | (static_cast<int64_t>(block[83]) << 24);
}

// A supplementary descriptor with one of the three UCS-2 escape sequences "%/@", "%/C", "%/E".
inline bool IsJolietDescriptor(const std::vector<uint8_t>& block) {
  return block.size() >= 91 && block[0] == 2 && std::memcmp(&block[1], "CD001", 5) == 0 && block[88] == '%' &&
         block[89] == '/' && (block[90] == '@' || block[90] == 'C' || block[90] == 'E');
}

}  // namespace cd
