/*
 * Answers message boxes without drawing them itself: a call goes to the installed handler or, when
 * there is none, to the responder, which takes the next queued answer or the default button and
 * records the box. While g_EndingUnattended is set, neither is reached and the escape answer comes
 * back at once.
 */
#include "platform/MessageBox.h"

#include "platform/Unattended.h"
#include "platform/Strings.h"

namespace platform {
namespace {
std::mutex g_handlerLock;
MessageBoxHandler g_handler;
}  // namespace

int DefaultAnswer(unsigned flags) {
  // Rows are button sets and columns the default button; a set with fewer than three buttons
  // repeats its last one. MB_YESNO | MB_DEFBUTTON2 gives row 4, column 1: IDNO.
  static constexpr int kButtons[6][3] = {
      {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
  };
  unsigned type = flags & MB_TYPEMASK;
  if (type > 5) type = 0;
  unsigned def = (flags & MB_DEFMASK) >> 8;
  if (def > 2) def = 0;
  return kButtons[type][def];
}

int EscapeAnswer(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDNO;
    default: return IDOK;
  }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(g_handlerLock);
  // After the swap the parameter holds the previous handler, which is returned.
  std::swap(g_handler, handler);
  return handler;
}

int MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  if (g_EndingUnattended) return EscapeAnswer(flags);
  std::string t(text);
  std::string c = caption.empty() ? std::string(kAppTitle) : std::string(caption);
  // Copied under the lock but called outside it, so that a handler can open another box or install
  // a new handler without deadlocking.
  MessageBoxHandler handler;
  {
    std::lock_guard lock(g_handlerLock);
    handler = g_handler;
  }
  if (handler) return handler(t, c, flags);
  return MessageBoxResponder::Instance().Respond(t, c, flags);
}

int AfxMessageBox(std::string_view text, unsigned flags) { return MessageBox(text, {}, flags); }

int AfxMessageBox(unsigned stringId, unsigned flags) { return MessageBox(LoadString(stringId), {}, flags); }

MessageBoxResponder& MessageBoxResponder::Instance() {
  static MessageBoxResponder responder;
  return responder;
}

void MessageBoxResponder::QueueAnswers(std::initializer_list<int> answers) {
  std::lock_guard lock(m_lock);
  m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

void MessageBoxResponder::QueueAnswer(int answer) {
  std::lock_guard lock(m_lock);
  m_answers.push_back(answer);
}

std::vector<ShownMessageBox> MessageBoxResponder::Shown() const {
  std::lock_guard lock(m_lock);
  return m_shown;
}

void MessageBoxResponder::Clear() {
  std::lock_guard lock(m_lock);
  m_answers.clear();
  m_shown.clear();
}

int MessageBoxResponder::Respond(const std::string& text, const std::string& caption, unsigned flags) {
  std::lock_guard lock(m_lock);
  // Stands only when the queue is empty; the record below keeps whichever answer was given.
  int answer = DefaultAnswer(flags);
  if (!m_answers.empty()) {
    answer = m_answers.front();
    m_answers.pop_front();
  }
  m_shown.push_back({text, caption, flags, answer});
  return answer;
}

}  // namespace platform
