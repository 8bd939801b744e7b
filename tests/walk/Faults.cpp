// The fault steps' pieces (Faults.h): a full or failing disk, a read-only settings folder, a sound
// server that goes away, and what the program must say about each.
#include "Faults.h"

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Walk.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "support/SmallDisk.h"

namespace walk {
namespace fs = std::filesystem;

namespace {

// Longest the walk's process takes to end or start its sound server: a server that never answers
// ends the step, named.
constexpr int64_t kServerWaitMs = 60000;

// Whether the sound server at `address` ("unix:<socket>") takes a connection.
bool ServerAnswers(const std::string& address) {
  if (address.rfind("unix:", 0) != 0) return false;
  const std::string path = address.substr(5);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  if (path.size() >= sizeof where.sun_path) return false;
  std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
  ::close(fd);
  return answers;
}

// Asks the walk's process for `request` and waits until the server answers as `answers`.
std::string AskSoundServer(const char* request, bool answers) {
  const char* address = std::getenv("PULSE_SERVER");
  if (!address) return {};
  std::printf("%s\n", request);
  std::fflush(stdout);
  const int64_t end = NowMs() + kServerWaitMs;
  while (ServerAnswers(address) != answers) {
    if (NowMs() > end)
      return std::string("the sound server ") + (answers ? "did not come back" : "did not go away") + " within " +
             std::to_string(kServerWaitMs / 1000) + " s";
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return {};
}

// The message's lines, each without its end.
bool HasLine(const std::string& text, const std::string& line) {
  const size_t at = text.find(line);
  return at != std::string::npos && (at == 0 || text[at - 1] == '\n') &&
         (at + line.size() == text.size() || text[at + line.size()] == '\n');
}

}  // namespace

// ------------------------------------------------------------------ the boxes shown

ShownMessages::ShownMessages() { qApp->installEventFilter(this); }
ShownMessages::~ShownMessages() { qApp->removeEventFilter(this); }

bool ShownMessages::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show)
    if (auto* box = qobject_cast<QMessageBox*>(watched)) m_texts.push_back(box->text().toStdString());
  return false;
}

// ------------------------------------------------------------------ the disk

FullDisk::FullDisk(const fs::path& folder, int64_t room, int error)
    : m_disk(std::make_unique<vxtest::SmallDisk>(folder, room, error)), m_error(error) {}
FullDisk::~FullDisk() = default;

bool FullDisk::Met() const { return !m_disk->Failed().empty(); }

std::string FullDisk::Failed() const {
  std::string files;
  for (const std::string& path : m_disk->Failed()) files += (files.empty() ? "" : ", ") + path;
  return files;
}

std::string FullDisk::Said(const std::vector<std::string>& texts) const {
  const std::set<std::string> failed = m_disk->Failed();
  if (failed.empty()) return {};
  // A write through a hidden working copy beside the user's file is told by the file it was to
  // become.
  std::set<std::string> named = failed;
  for (const std::string& path : failed) {
    const fs::path p(path);
    if (const std::string target = HiddenCopyTarget(p.filename().string()); !target.empty())
      named.insert((p.parent_path() / target).string());
  }
  const std::string cause = "Reason: " + std::string(std::strerror(m_error));
  for (const std::string& text : texts) {
    if (!HasLine(text, cause)) continue;
    for (const std::string& file : named)
      if (HasLine(text, "File: " + file) || text.find(file) != std::string::npos) return {};
  }
  std::string shown;
  for (const std::string& text : texts) shown += " \"" + text + "\"";
  return "writes to " + *failed.begin() +
         (failed.size() > 1 ? " (and " + std::to_string(failed.size() - 1) + " more)" : "") + " failed with \"" +
         std::strerror(m_error) +
         "\", and no message named the file and that cause (shown:" + (shown.empty() ? " nothing" : shown) + ")";
}

// ------------------------------------------------------------------ the settings folder

ReadOnlyFolder::ReadOnlyFolder(fs::path folder) : m_folder(std::move(folder)) {
  std::error_code ec;
  m_perms = fs::status(m_folder, ec).permissions();
  if (ec) {
    m_problem = m_folder.string() + ": " + ec.message();
    return;
  }
  fs::permissions(m_folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove, ec);
  if (ec) m_problem = "chmod " + m_folder.string() + ": " + ec.message();
  if (geteuid() != 0) return;
  if (const std::string why = MountReadOnly(m_folder); !why.empty())
    m_problem = "mount " + m_folder.string() + " read-only: " + why;
  else
    m_mounted = true;
}

ReadOnlyFolder::~ReadOnlyFolder() {
  if (m_mounted) umount2(m_folder.c_str(), MNT_DETACH);
  std::error_code ec;
  fs::permissions(m_folder, m_perms, fs::perm_options::replace, ec);
}

std::string SettingsMessageProblem(const std::vector<std::string>& texts, const fs::path& folder, int expected,
                                   int* said) {
  const std::string first = platform::LoadString(IDS_SETTINGS_NOT_SAVED);
  const std::string named =
      "\n" + platform::FormatString2(platform::LoadString(IDS_FOLDER_PROBLEM_NOTE), folder.string(), "");
  int count = 0;
  *said = 0;
  for (const std::string& text : texts) {
    if (text.rfind(first, 0) != 0) continue;
    *said = ++count;
    // The folder and a cause after "Reason: ".
    const size_t at = text.find(named);
    if (at == std::string::npos || at + named.size() >= text.size())
      return "the message about the settings does not name the folder " + folder.string() + " and a cause: \"" + text +
             "\"";
  }
  *said = count;
  if (count == expected || (expected < 0 && count <= 1)) return {};
  std::string shown;
  for (const std::string& text : texts) shown += " \"" + text + "\"";
  return "the program said " + std::to_string(count) + " times, not " +
         (expected < 0 ? "at most once" : std::to_string(expected)) + ", that the settings in " + folder.string() +
         " cannot be saved (shown:" + (shown.empty() ? " nothing" : shown) + ")";
}

// ------------------------------------------------------------------ the sound server

std::string StopSoundServer() { return AskSoundServer("SERVER STOP", false); }
std::string StartSoundServer() { return AskSoundServer("SERVER START", true); }

std::string PlayFailureProblem(const std::vector<std::string>& texts, bool recorderOpen, bool noDestination) {
  if (noDestination) {
    // The active destination pane shows no file: Play says so, and asks no server for anything.
    const std::string said = platform::LoadString(IDS_DOC_NO_DESTINATION_TO_PLAY);
    std::string shown;
    for (const std::string& text : texts) shown += " \"" + text + "\"";
    if (texts.size() == 1 && texts.front() == said) return {};
    return "Play over the destination pane, which shows no file, did not say only that there is no destination to "
           "play (shown:" +
           (shown.empty() ? std::string(" nothing") : shown) + ")";
  }
  // The program learns that the server went from its connection, a moment after the server went:
  // a Rec or Play pressed in that moment starts, and stops as its stream is dropped, saying so with
  // the server's own words: "Error Saving captured audio data. (Connection terminated)", "PulseAudio
  // Error: ... (Connection terminated)".
  auto streamLost = [&texts] {
    for (const std::string& text : texts)
      for (const std::string& first : {platform::LoadString(IDS_PULSE_CAPTURE_SAVE_ERROR) + " (",
                                       platform::LoadString(IDS_PULSE_ERROR_PREFIX)})
        if (text.rfind(first, 0) == 0 && text.find('(', first.size() - 1) != std::string::npos && text.back() == ')')
          return true;
    return false;
  };
  if (recorderOpen) {
    // "ERROR. An error occurred setting up the recording hardware.\n\n<the server's cause>".
    const std::string first = platform::LoadString(IDS_RECORD_SETUP_ERROR) + "\n\n";
    for (const std::string& text : texts)
      if (text.rfind(first, 0) == 0 && text.size() > first.size()) return {};
    if (streamLost()) return {};
    std::string shown;
    for (const std::string& text : texts) shown += " \"" + text + "\"";
    return "Play (the recording window's Rec) without a sound server did not say that recording could not start "
           "and why (shown:" +
           (shown.empty() ? std::string(" nothing") : shown) + ")";
  }
  // "...could not start playing.\nDevice: %1\nReason: %2": the first line, then both filled in.
  const std::string format = platform::LoadString(IDS_PLAY_CANNOT_START);
  const std::string first = format.substr(0, format.find('\n'));
  for (const std::string& text : texts) {
    if (text.rfind(first, 0) != 0) continue;
    const size_t device = text.find("\nDevice: "), reason = text.find("\nReason: ");
    if (device != std::string::npos && reason != std::string::npos && reason > device + 9 && reason + 9 < text.size())
      return {};
    return "the message about the failed playback does not name the device and the cause: \"" + text + "\"";
  }
  if (streamLost()) return {};
  std::string shown;
  for (const std::string& text : texts) shown += " \"" + text + "\"";
  return "Play without a sound server did not say that playback could not start (shown:" +
         (shown.empty() ? std::string(" nothing") : shown) + ")";
}

}  // namespace walk
