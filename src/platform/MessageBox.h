#pragma once
// Message boxes with the Win32 flags and answer codes. The Qt shell installs a handler that shows a
// QMessageBox; without one, the headless responder answers (see MessageBoxResponder) and records
// every box so that tests can check what the user would have seen.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

// Caption used when a caller gives none (the class library used the application title).
inline constexpr const char* kAppTitle = "VX Forensics11";

int MessageBox(std::string_view text, std::string_view caption = {}, unsigned flags = MB_OK);
int AfxMessageBox(std::string_view text, unsigned flags = MB_OK);
// The string-table form: the text of string `stringId`.
int AfxMessageBox(unsigned stringId, unsigned flags = MB_OK);

using MessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;
// Installs the handler that shows boxes; returns the previous one. An empty handler restores the
// headless responder.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The answer a box gives when the user just presses Enter: its default button.
int DefaultAnswer(unsigned flags);

struct ShownMessageBox {
  std::string text;
  std::string caption;
  unsigned flags = 0;
  int answer = 0;
};

// The headless responder: answers from a programmed queue (then with the default button) and
// records every box. One process-wide instance; thread-safe.
class MessageBoxResponder {
 public:
  static MessageBoxResponder& Instance();
  void QueueAnswers(std::initializer_list<int> answers);
  void QueueAnswer(int answer);
  std::vector<ShownMessageBox> Shown() const;
  void Clear();
  int Respond(const std::string& text, const std::string& caption, unsigned flags);

 private:
  mutable std::mutex m_lock;
  std::deque<int> m_answers;
  std::vector<ShownMessageBox> m_shown;
};

}  // namespace platform
