#pragma once
// The audio CD burner's project file: an archive of file entries under a magic string. The burner
// writes it from its track list; reading it back checks every length against the file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class ArchiveReader;
class ArchiveWriter;
}  // namespace platform

inline constexpr const char* kEzProjectMagic = "{D2F91903-EA65-48bc-B4E0-6D82DF9D11E8}";

class CProjectFileEntry {
 public:
  CProjectFileEntry() = default;
  // Title = the file title of `path`; Path = `path` with doubled separators made single.
  explicit CProjectFileEntry(const std::string& path);

  std::string Title;
  std::string Text2;
  std::string Path;
  std::string Text4;
  int32_t Value = 0;
  uint8_t Flags[5] = {0, 0, 0, 0, 0};

  void Serialize(platform::ArchiveWriter& archive) const;
  bool Serialize(platform::ArchiveReader& archive);
};

class CEzProject {
 public:
  std::string Name;
  std::vector<std::unique_ptr<CProjectFileEntry>> Entries;

  void RemoveAll();
  // 0 when written; 1 for an empty path or a file that cannot be written (an old file is then kept).
  int Save(const std::string& path) const;
  // Reads a project file; false (the project unchanged) for another file or a damaged one.
  bool Load(const std::string& path);
  // The bytes of a project file, and their reading.
  std::string ToBytes() const;
  bool FromBytes(const std::string& bytes);

  void Serialize(platform::ArchiveWriter& archive) const;
  bool Serialize(platform::ArchiveReader& archive);
};
