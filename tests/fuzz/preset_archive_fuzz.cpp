// Lists a preset archive and installs every preset it lists into a private preset root.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzInputFile.h"
#include "filters/framework/PresetArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps parallel fuzzing processes apart. The folder outlives one input, so later
  // inputs install over what earlier ones left.
  static const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("vx_preset_archive_fuzz_" + std::to_string(::getpid()));
  // Constructed after root, so destroyed before it while the path is still valid. With ec,
  // remove_all reports file errors without throwing from the destructor.
  static const struct RemoveAtExit {
    ~RemoveAtExit() {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    }
  } removeAtExit;
  const std::string* file = WriteFuzzInput("preset_archive", ".zip", data, size);
  if (!file) return 0;
  CPresetArchive archive(*file);
  PresetArchiveListing listing;
  if (archive.List(listing) == ArchiveResult::Ok)
    for (const PresetArchiveEntry& entry : listing.presets) archive.Install(entry, root / "Presets");
  return 0;
}
