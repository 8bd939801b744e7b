#pragma once
// Faults a user meets while working, as steps of the walk: the disk fills or fails under a write,
// the settings folder turns read-only, the sound server goes away and comes back. Each piece sets
// its fault up, takes it away again, and judges what the program said about it; the session's steps
// (Session.cpp) drive the program around them.
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QObject>

namespace vxtest {
class SmallDisk;
}

namespace walk {

// The texts of the message boxes the program shows while it lives.
class ShownMessages : public QObject {
 public:
  ShownMessages();
  ~ShownMessages() override;
  const std::vector<std::string>& Texts() const { return m_texts; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<std::string> m_texts;
};

// A disk that fills (ENOSPC) or fails (EIO) under the walk's folder while it lives: the wave files
// written there share `room` bytes.
class FullDisk {
 public:
  FullDisk(const std::filesystem::path& folder, int64_t room, int error);
  ~FullDisk();
  // Whether a write failed at all.
  bool Met() const;
  // The files whose writes failed, for a report.
  std::string Failed() const;
  // After the step: "" when a message named a file whose write failed (or the file a failed working
  // copy was to become) and the system's cause, else what was missing.
  std::string Said(const std::vector<std::string>& texts) const;

 private:
  std::unique_ptr<vxtest::SmallDisk> m_disk;
  int m_error;
};

// A folder the program can no longer write while it lives: its mode takes the write permission away
// and, for root (whom no mode stops), a read-only mount covers it as a read-only medium would.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path folder);
  ~ReadOnlyFolder();
  // "" or why the folder could not be made read-only.
  const std::string& Problem() const { return m_problem; }
  // Whether every write there fails, even to a file the program may still open (the lock file).
  bool Sealed() const { return m_mounted; }

 private:
  std::filesystem::path m_folder;
  std::filesystem::perms m_perms{};
  bool m_mounted = false;
  std::string m_problem;
};

// The settings could not be stored: "" when the program said so `expected` times (0 or 1; -1: either),
// each time naming `folder` and the cause, else what it said; `said` takes how often it did.
std::string SettingsMessageProblem(const std::vector<std::string>& texts, const std::filesystem::path& folder,
                                   int expected, int* said);

// The walk's private sound server goes away or comes back (the walk's process owns it; the session
// asks and waits for the effect): "" or why it did not. Nothing happens without a private server.
std::string StopSoundServer();
std::string StartSoundServer();

// Play without a sound server: "" when the program said that playback could not start, on which
// device and why. With the recording window open Play is its Rec: then the message says that the
// recording could not be set up, and why. With the destination pane active while it shows no file
// (and no analysis display) Play has nothing to play and asks no server: it says only that.
std::string PlayFailureProblem(const std::vector<std::string>& texts, bool recorderOpen = false,
                               bool noDestination = false);

}  // namespace walk
