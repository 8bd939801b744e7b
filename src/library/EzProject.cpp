/*
 * Keeps a named list of file entries and stores it as a binary archive that starts with a magic
 * string. Saving goes from the project through its entries to bytes and then to a file; loading
 * runs the same way back and replaces the project only after everything was read.
 */
#include "library/EzProject.h"

#include <cstring>

#include "platform/Archive.h"
#include "platform/Paths.h"
#include "wave/GlobalHelpers.h"

namespace {

// Longest text of an entry or the name; longer ones mark a damaged file.
constexpr size_t kMaxProjectText = 32768;
// The smallest entry: four empty strings, the integer and the flags.
constexpr size_t kMinEntryBytes = 4 + 4 + 5;

// Drops a separator only when it repeats the same character: "a//b" becomes "a/b", while a slash
// next to a backslash stays.
std::string CollapseSeparators(const std::string& path) {
  std::string out;
  for (char c : path)
    if (!((c == '\\' || c == '/') && !out.empty() && out.back() == c)) out += c;
  return out;
}

}  // namespace

CProjectFileEntry::CProjectFileEntry(const std::string& path)
    : Title(GetFileTitlePart(platform::NativePath(path))), Path(CollapseSeparators(path)) {}

// The field order is the file format and must match the reader below.
void CProjectFileEntry::Serialize(platform::ArchiveWriter& archive) const {
  archive.WriteString(Title);
  archive.WriteString(Text2);
  archive.WriteString(Path);
  archive.WriteString(Text4);
  archive.WriteI32(Value);
  for (uint8_t f : Flags) archive.WriteU8(f);
}

bool CProjectFileEntry::Serialize(platform::ArchiveReader& archive) {
  bool ok = archive.ReadString(Title, kMaxProjectText) && archive.ReadString(Text2, kMaxProjectText) &&
            archive.ReadString(Path, kMaxProjectText) && archive.ReadString(Text4, kMaxProjectText) &&
            archive.ReadI32(Value);
  // After the first failure ok stops further reads. The entry may then be half filled, and the
  // caller discards it.
  for (uint8_t& f : Flags) ok = ok && archive.ReadU8(f);
  return ok;
}

void CEzProject::RemoveAll() {
  Entries.clear();
  Name.clear();
}

void CEzProject::Serialize(platform::ArchiveWriter& archive) const {
  archive.WriteString(Name);
  archive.WriteI32(static_cast<int32_t>(Entries.size()));
  for (const auto& e : Entries) e->Serialize(archive);
}

bool CEzProject::Serialize(platform::ArchiveReader& archive) {
  std::string name;
  int32_t count = 0;
  if (!archive.ReadString(name, kMaxProjectText) || !archive.ReadI32(count) || count < 0) return false;
  // A count the file cannot hold is refused before anything is allocated.
  if (static_cast<uint64_t>(count) * kMinEntryBytes > archive.Remaining()) return false;
  std::vector<std::unique_ptr<CProjectFileEntry>> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto entry = std::make_unique<CProjectFileEntry>();
    if (!entry->Serialize(archive)) return false;
    entries.push_back(std::move(entry));
  }
  // Reached only when all entries were read, so a failure above leaves the project unchanged.
  Name = std::move(name);
  Entries = std::move(entries);
  return true;
}

std::string CEzProject::ToBytes() const {
  platform::ArchiveWriter archive;
  archive.WriteString(kEzProjectMagic);
  Serialize(archive);
  return archive.Bytes();
}

bool CEzProject::FromBytes(const std::string& bytes) {
  platform::ArchiveReader archive(bytes);
  std::string magic;
  if (!archive.ReadString(magic, 64) || magic != kEzProjectMagic) return false;
  CEzProject loaded;
  if (!loaded.Serialize(archive)) return false;
  Name = std::move(loaded.Name);
  Entries = std::move(loaded.Entries);
  return true;
}

// Returns 0 for success and 1 for an empty path or a failed write, the reverse of Load's true.
int CEzProject::Save(const std::string& path) const {
  if (path.empty()) return 1;
  return platform::WriteFileAtomically(path, ToBytes()) ? 0 : 1;
}

bool CEzProject::Load(const std::string& path) {
  // Reads at most 64 MiB; without bytes FromBytes is not called.
  const auto bytes = platform::ReadWholeFile(path, size_t{64} << 20);
  return bytes && FromBytes(*bytes);
}
