#pragma once
// Answers the window the program is about to show modally (a file dialog, the save dialog, a
// progress window): from the event loop the modal window runs, it polls for the first visible
// window that matches and acts on it once. The poll gives up after the hang limit, so a window that
// never comes fails the test's own checks instead of hanging it.
//
// While it lives it also watches the window that holds the test: a modal window left up for the
// hang limit (one the answer did not close, or a box nobody expected, such as a question raised from
// inside the answer) fails the test, named with its text, and is closed, so that the test ends.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/Fixtures.h"

namespace vxtest {

// "QMessageBox \"Save As\": take.flac already exists ...": what a window is, for a failure message.
inline std::string DescribeWindow(const QWidget* w) {
  std::string text = std::string(w->metaObject()->className()) + " \"" + w->windowTitle().toStdString() + "\"";
  if (const auto* box = qobject_cast<const QMessageBox*>(w)) text += ": " + box->text().toStdString();
  return text;
}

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
    m_state->giveUp = Clock::now() + kHangLimit;
    Poll(m_state);
  }
  ~ModalAnswer() { m_state->alive = false; }
  ModalAnswer(const ModalAnswer&) = delete;
  ModalAnswer& operator=(const ModalAnswer&) = delete;
  bool Answered() const { return m_state->answered; }

  template <typename T>
  static Match Of() {
    return [](QWidget* w) -> QWidget* { return qobject_cast<T*>(w); };
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct State {
    Match match;
    Act act;
    int interval = 20;
    Clock::time_point giveUp;
    bool alive = true;
    bool answered = false;
    // The modal window seen last, and since when it has been up.
    QPointer<QWidget> modal;
    Clock::time_point modalSince;
  };
  static void Poll(const std::shared_ptr<State>& state) {
    // Once answered (or given up) only the watch is left, which need not look at every turn of the loop.
    const bool watching = state->answered || Clock::now() > state->giveUp;
    const int interval = watching ? std::max(state->interval, 20) : state->interval;
    QTimer::singleShot(interval, [state] {
      if (!state->alive) return;
      // The next look is set before the answer acts: an answer that raises a window runs that
      // window's loop inside `act`, and the watch goes on in it.
      Poll(state);
      CloseWindowLeftUp(*state);
      if (state->answered || Clock::now() > state->giveUp) return;
      QWidget* found = nullptr;
      if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) found = state->match(modal);
      for (QWidget* w : QApplication::topLevelWidgets())
        if (!found && w->isVisible()) found = state->match(w);
      if (found) {
        state->answered = true;
        state->act(found);
      }
    });
  }
  static void CloseWindowLeftUp(State& state) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != state.modal.data()) {
      state.modal = modal;
      state.modalSince = Clock::now();
      return;
    }
    if (!modal || Clock::now() - state.modalSince < kHangLimit) return;
    ADD_FAILURE() << "the window " << DescribeWindow(modal) << " was left up unanswered";
    state.modal = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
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

// Types `path` (a whole path, or a name in the dialog's folder) into a file dialog's name box as a
// user does. QFileDialog::selectFile cannot stand for that: it leaves a name box that has the focus
// as it is, not to overwrite what the user types, and a dialog on screen gets the focus at a moment
// the machine's load decides, so the name given was taken some of the time and the proposed one the
// rest. Typing into the box clears what is selected in the list, as Qt does for the box in focus
// (a selection is taken before the name typed).
inline void TypeFileName(QFileDialog* dialog, const std::string& path) {
  // Found by its label: a dialog of the program's may have renamed the box as one of its own controls.
  const auto* label = dialog->findChild<QLabel*>("fileNameLabel");
  auto* name = qobject_cast<QLineEdit*>(label ? label->buddy() : nullptr);
  ASSERT_NE(name, nullptr) << "the file dialog has no name box";
  if (auto* list = dialog->findChild<QListView*>("listView")) list->clearSelection();
  name->setText(QString::fromStdString(path));
}

}  // namespace vxtest
