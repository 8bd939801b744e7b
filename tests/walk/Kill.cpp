// What a kill may leave of a file the killed step was writing: the user's file is the old or the new
// whole file, never a part of one.
#include <fstream>

#include "Checks.h"

namespace walk {
namespace fs = std::filesystem;

std::string PartlyWritten(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char header[12] = {};
  if (!in.read(header, sizeof header)) {
    // Too short for any header: an audio file the kill cut off before it had one.
    const std::string ext = file.extension().string();
    return ext == ".wav" ? file.string() + " holds " + std::to_string(in.gcount()) + " bytes, no header" : std::string();
  }
  if (std::string(header, 4) != "RIFF" || std::string(header + 8, 4) != "WAVE") return {};  // not judged
  auto le32 = [](const char* p) {
    return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) | static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16 | static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24;
  };
  std::error_code ec;
  const uint64_t size = fs::file_size(file, ec);
  const uint64_t riff = uint64_t{le32(header + 4)} + 8;
  if (riff != size && riff + 1 != size)
    return file.string() + " is " + std::to_string(size) + " bytes but its header says " + std::to_string(riff);
  // The data chunk lies within the file.
  uint64_t at = 12;
  char chunk[8];
  while (at + 8 <= size && in.seekg(static_cast<std::streamoff>(at)) && in.read(chunk, 8)) {
    const uint64_t length = le32(chunk + 4);
    if (std::string(chunk, 4) == "data")
      return at + 8 + length <= size ? std::string()
                                     : file.string() + "'s data chunk says " + std::to_string(length) +
                                           " bytes where the file holds " + std::to_string(size - at - 8);
    at += 8 + length + (length & 1);
  }
  return file.string() + " has no data chunk";
}

}  // namespace walk
