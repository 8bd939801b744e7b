#pragma once
// Answers the window the program is about to show modally (a file dialog, the save dialog, a
// progress window): from the event loop the modal window runs, it polls for the first visible
// window that matches and acts on it once. The poll gives up after the hang limit, so a window that
// never comes fails the test's own checks instead of hanging it.
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "support/Fixtures.h"

namespace vxtest {

class ModalAnswer {
 public:
  using Match = std::function<QWidget*(QWidget*)>;
  using Act = std::function<void(QWidget*)>;

  // Looks at the active modal window and at every visible top-level window, every `intervalMs`
  // (0: each time the event loop turns).
  ModalAnswer(Match match, Act act, int intervalMs = 20) : m_state(std::make_shared<State>()) {
    m_state->match = std::move(match);
    m_state->act = std::move(act);
    m_state->interval = intervalMs;
    m_state->left = intervalMs > 0 ? kHangLimitMs / intervalMs : 1000000;
    Poll(m_state);
  }
  ~ModalAnswer() { m_state->left = 0; }
  bool Answered() const { return m_state->answered; }

  template <typename T>
  static Match Of() {
    return [](QWidget* w) -> QWidget* { return qobject_cast<T*>(w); };
  }

 private:
  struct State {
    Match match;
    Act act;
    int interval = 20;
    int left = 0;
    bool answered = false;
  };
  static void Poll(const std::shared_ptr<State>& state) {
    QTimer::singleShot(state->interval, [state] {
      if (state->answered || state->left <= 0) return;
      QWidget* found = nullptr;
      if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) found = state->match(modal);
      for (QWidget* w : QApplication::topLevelWidgets())
        if (!found && w->isVisible()) found = state->match(w);
      if (found) {
        state->answered = true;
        state->act(found);
        return;
      }
      --state->left;
      Poll(state);
    });
  }
  std::shared_ptr<State> m_state;
};

// Clicks `button` with the mouse as a user does. The test library can lose the very first press a
// process sends to a window (the button never sees it, on offscreen and xcb alike), so a click the
// button did not take is sent once more; a button that takes neither fails the caller's checks.
inline void ClickButton(QAbstractButton* button) {
  bool clicked = false;
  const QMetaObject::Connection seen = QObject::connect(button, &QAbstractButton::clicked, [&] { clicked = true; });
  QTest::mouseClick(button, Qt::LeftButton);
  if (!clicked) QTest::mouseClick(button, Qt::LeftButton);
  QObject::disconnect(seen);
}

}  // namespace vxtest
