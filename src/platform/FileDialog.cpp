/*
 * Routes a request for a file name to the installed handler, or to the process-wide responder when
 * there is none. The two have separate locks, and neither is held while a handler runs.
 */
#include "platform/FileDialog.h"

namespace platform {
namespace {
std::mutex g_handlerLock;
FileDialogHandler g_handler;
}  // namespace

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
  std::lock_guard lock(g_handlerLock);
  std::swap(g_handler, handler);
  return handler;
}

std::optional<std::string> RequestFileName(const FileDialogRequest& request) {
  FileDialogHandler handler;
  {
    std::lock_guard lock(g_handlerLock);
    // The copy lets a handler stay open for long, or replace itself, without blocking other
    // callers.
    handler = g_handler;
  }
  if (handler) return handler(request);
  return FileDialogResponder::Instance().Respond(request);
}

FileDialogResponder& FileDialogResponder::Instance() {
  static FileDialogResponder responder;
  return responder;
}

void FileDialogResponder::QueueAnswer(std::optional<std::string> answer) {
  std::lock_guard lock(m_lock);
  m_answers.push_back(std::move(answer));
}

std::vector<FileDialogRequest> FileDialogResponder::Shown() const {
  std::lock_guard lock(m_lock);
  return m_shown;
}

void FileDialogResponder::Clear() {
  std::lock_guard lock(m_lock);
  m_answers.clear();
  m_shown.clear();
}

std::optional<std::string> FileDialogResponder::Respond(const FileDialogRequest& request) {
  std::lock_guard lock(m_lock);
  // Recorded before the queue is looked at, so requests that end in a cancel are listed too.
  m_shown.push_back(request);
  if (m_answers.empty()) return std::nullopt;
  // A queued nullopt is used up like any other answer.
  auto answer = std::move(m_answers.front());
  m_answers.pop_front();
  return answer;
}

}  // namespace platform
