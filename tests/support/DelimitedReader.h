#pragma once
// Exports read back by a real reader: python3's csv module, run as a process.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vxtest {

// A comma- or tab-separated file as python3's csv module reads it: its rows of fields, each field
// as the file's bytes. Nothing when python3 is missing or cannot read the file.
std::optional<std::vector<std::vector<std::string>>> ReadDelimitedWithPython(const std::filesystem::path& path,
                                                                             char separator);

}  // namespace vxtest
