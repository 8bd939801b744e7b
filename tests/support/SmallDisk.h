#pragma once
// A small disk standing in for the real one under a folder: the wave files the program writes
// there share a number of free bytes, and a write past them fails as a full (ENOSPC) or failing
// (EIO) disk fails it. Through the wave writer's seam for tests, so the program's own code meets it.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "wave/Riff.h"

namespace vxtest {

class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& folder, int64_t room, int error) : m_state(std::make_shared<State>()) {
    m_state->folder = folder.string() + "/";
    m_state->room = room;
    wave::SetWriteFaultForTests([state = m_state, error](const std::string& path, int64_t offset, int64_t bytes) {
      std::lock_guard lock(state->lock);
      if (path.rfind(state->folder, 0) != 0) return 0;
      int64_t& end = state->ends[path];
      const int64_t grows = std::max<int64_t>(0, offset + bytes - end);
      if (grows > state->room) {
        state->failed.insert(path);
        return error;
      }
      state->room -= grows;
      end += grows;
      return 0;
    });
  }
  ~SmallDisk() { wave::SetWriteFaultForTests({}); }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // The files a write to failed.
  std::set<std::string> Failed() const {
    std::lock_guard lock(m_state->lock);
    return m_state->failed;
  }

 private:
  struct State {
    std::mutex lock;
    std::string folder;
    int64_t room = 0;
    std::map<std::string, int64_t> ends;
    std::set<std::string> failed;
  };
  std::shared_ptr<State> m_state;
};

}  // namespace vxtest
