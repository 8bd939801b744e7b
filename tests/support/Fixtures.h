#pragma once
// Shared fixtures: a private temporary folder per test, the message-box recorder, and the profile
// redirected into the temporary folder so that no test touches the user's settings.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Status.h"

namespace vxtest {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

// Answers message boxes from a queue (then with their default button) and records them.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  void Answer(std::initializer_list<int> answers);
  std::vector<platform::ShownMessageBox> Shown() const;
  size_t Count() const { return Shown().size(); }
  // The text of the last box, or "" when none was shown.
  std::string LastText() const;
};

// Answers file-dialog requests from a queue (then cancels) and records them.
class FileDialogRecorder {
 public:
  FileDialogRecorder();
  ~FileDialogRecorder();
  // nullopt: the user cancels.
  void Answer(std::optional<std::string> path);
  std::vector<platform::FileDialogRequest> Shown() const;
};

// Records the status-bar progress, texts, busy and wait-cursor calls from a clean start.
class StatusRecorder {
 public:
  StatusRecorder();
  ~StatusRecorder();
  std::vector<platform::StatusEvent> Events() const;
  std::vector<platform::StatusEvent> Events(platform::StatusCall call) const;
};

// An environment variable for the life of the object (unset when `value` is null).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// Base fixture: temp folder, profile file inside it, message boxes recorded, run state reset.
class VxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TempDir m_temp;
  MessageBoxRecorder m_boxes;
};

// How long a test waits for something another thread or the event loop does before it calls the
// wait a hang: long enough that only a real hang trips it on a loaded machine, never a speed bound.
inline constexpr std::chrono::seconds kHangLimit{120};
inline constexpr int kHangLimitMs = 120000;
// Polls `done` (calling `between` before each look, e.g. to dispatch posted messages) until it holds
// or kHangLimit has passed; true when it held.
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& between = {});

// Reads a whole file as bytes ("" when missing).
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// True when a program of that name is on PATH (reference tools: sox, flac, ffprobe ...).
bool HaveTool(const std::string& name);
// Runs a reference tool with arguments (no shell); returns its exit code.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

}  // namespace vxtest
