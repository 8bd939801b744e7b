#pragma once
// The working files that WriteFileAtomically (platform/Paths.h) leaves when its process is killed
// mid-write: ".<name>.XXXXXX" beside the target. Each is locked (flock) by its writer from its
// creation until it has been renamed over the target, so a running writer's file is told apart from
// one whose writer is gone (the kernel releases a dead process's locks).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace platform {

struct RemovedTemps {
  size_t files = 0;
  uintmax_t bytes = 0;
};

// Removes the working files in `folder` of the targets that `isTarget` accepts (given the target's
// file name) whose writer is no longer running.
RemovedTemps RemoveStaleWriteTemps(const std::filesystem::path& folder,
                                   const std::function<bool(std::string_view)>& isTarget);

}  // namespace platform
