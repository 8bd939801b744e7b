#include "ui/QtPlatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <mutex>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Unattended.h"
#include "platform/Pump.h"
#include "ui/DialogPosition.h"
#include "ui/FileDialogColumns.h"
#include "ui/PathFileDialog.h"
#include "ui/SmallControls.h"
#include "wave/WaveIO.h"

namespace ui {
namespace {

QPointer<QWidget> g_mainWindow;
std::mutex g_helpLock;
HelpCommand g_help;

class WindowMessageEvent : public QEvent {
 public:
  WindowMessageEvent(uint32_t msg, platform::WPARAM w, platform::LPARAM l,
                     std::unique_ptr<platform::MessagePayload> payload = nullptr)
      : QEvent(static_cast<QEvent::Type>(WindowMessageEventType())),
        m_msg(msg),
        m_w(w),
        m_l(l),
        m_payload(std::move(payload)) {}
  uint32_t m_msg;
  platform::WPARAM m_w;
  platform::LPARAM m_l;
  // Freed with the event: after delivery, or when the receiver goes with the event still queued.
  std::unique_ptr<platform::MessagePayload> m_payload;
};

// Shared between the handle (which outlives the object) and the receiver (which dies with it).
struct HandleState {
  std::mutex lock;
  QObject* receiver = nullptr;
  MessageHandler handler;
  WindowTimers timers;
};

class MessageReceiver : public QObject {
 public:
  MessageReceiver(QObject* owner, std::shared_ptr<HandleState> state) : QObject(owner), m_state(std::move(state)) {}
  ~MessageReceiver() override {
    std::lock_guard lock(m_state->lock);
    m_state->receiver = nullptr;
  }
  platform::LRESULT Deliver(uint32_t msg, platform::WPARAM w, platform::LPARAM l) {
    MessageHandler handler;
    {
      std::lock_guard lock(m_state->lock);
      handler = m_state->handler;
    }
    return handler ? handler(msg, w, l) : 0;
  }

 protected:
  void customEvent(QEvent* event) override {
    uint32_t msg = 0;
    platform::WPARAM w = 0;
    platform::LPARAM l = 0;
    const platform::MessagePayload* payload = nullptr;
    {
      // The poster made the event under this lock: taking it here pairs the two, so that a thread
      // checker sees the hand-over that Qt's event queue makes under a lock of its own.
      std::lock_guard lock(m_state->lock);
      if (event->type() != WindowMessageEventType()) return;
      auto* m = static_cast<WindowMessageEvent*>(event);
      msg = m->m_msg;
      w = m->m_w;
      l = m->m_l;
      payload = m->m_payload.get();
    }
    platform::PayloadDelivery scope(payload);
    Deliver(msg, w, l);
  }

 private:
  std::shared_ptr<HandleState> m_state;
};

}  // namespace

class QtWindowHandle : public platform::WindowHandle {
 public:
  explicit QtWindowHandle(std::shared_ptr<HandleState> state) : m_state(std::move(state)) {}

  bool Post(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override {
    std::lock_guard lock(m_state->lock);
    if (!m_state->receiver) return false;
    // postEvent is thread-safe; the lock keeps the receiver alive until the event is queued, and
    // a destroyed receiver drops its pending events.
    QCoreApplication::postEvent(m_state->receiver, new WindowMessageEvent(msg, wParam, lParam));
    return true;
  }

  bool PostWithPayload(uint32_t msg, platform::WPARAM wParam,
                       std::unique_ptr<platform::MessagePayload> payload) override {
    std::lock_guard lock(m_state->lock);
    if (!m_state->receiver) return false;
    QCoreApplication::postEvent(m_state->receiver, new WindowMessageEvent(msg, wParam, 0, std::move(payload)));
    return true;
  }

  platform::LRESULT Send(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override {
    MessageReceiver* receiver = nullptr;
    {
      std::lock_guard lock(m_state->lock);
      receiver = static_cast<MessageReceiver*>(m_state->receiver);
    }
    if (!receiver) return 0;
    if (receiver->thread() == QThread::currentThread()) return receiver->Deliver(msg, wParam, lParam);
    platform::LRESULT result = 0;
    QMetaObject::invokeMethod(
        receiver, [receiver, msg, wParam, lParam] { return receiver->Deliver(msg, wParam, lParam); },
        Qt::BlockingQueuedConnection, &result);
    return result;
  }

  bool IsWindow() const override {
    std::lock_guard lock(m_state->lock);
    return m_state->receiver != nullptr;
  }

  bool SetTimer(unsigned id, unsigned ms) override {
    return OnOwnersThread(id, [id, ms](const WindowTimers& timers) { timers.start(id, ms); });
  }

  bool KillTimer(unsigned id) override {
    return OnOwnersThread(id, [id](const WindowTimers& timers) { timers.stop(id); });
  }

  void Detach() {
    QObject* receiver = nullptr;
    {
      std::lock_guard lock(m_state->lock);
      receiver = m_state->receiver;
      m_state->receiver = nullptr;
      m_state->handler = nullptr;
      m_state->timers = {};
    }
    if (receiver) {
      QCoreApplication::removePostedEvents(receiver, WindowMessageEventType());
      receiver->deleteLater();
    }
  }

 private:
  // Runs `call` with the window's timers on the owner's thread (at once when that is this one);
  // false when the window is gone or does not keep timer `id`.
  template <class Call>
  bool OnOwnersThread(unsigned id, Call call) {
    QObject* receiver = nullptr;
    WindowTimers timers;
    {
      std::lock_guard lock(m_state->lock);
      receiver = m_state->receiver;
      timers = m_state->timers;
    }
    if (!receiver || !timers.start || !timers.stop || (timers.keeps && !timers.keeps(id))) return false;
    QPointer<QObject> guard = receiver;
    QMetaObject::invokeMethod(
        receiver,
        [guard, timers, call] {
          if (guard) call(timers);
        },
        receiver->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::QueuedConnection);
    return true;
  }

  std::shared_ptr<HandleState> m_state;
};

namespace {
// Handles are never freed: a thread may still hold one after its window has gone, as it might hold
// a stale HWND. They are small, and one exists per window ever made.
std::mutex g_handlesLock;
std::vector<std::unique_ptr<QtWindowHandle>>& Handles() {
  static std::vector<std::unique_ptr<QtWindowHandle>> handles;
  return handles;
}
}  // namespace

int WindowMessageEventType() {
  static const int type = QEvent::registerEventType();
  return type;
}

platform::HWND CreateWindowHandle(QObject* owner, MessageHandler handler, WindowTimers timers) {
  auto state = std::make_shared<HandleState>();
  state->handler = std::move(handler);
  state->timers = std::move(timers);
  auto* receiver = new MessageReceiver(owner, state);
  state->receiver = receiver;
  auto handle = std::make_unique<QtWindowHandle>(state);
  QtWindowHandle* raw = handle.get();
  std::lock_guard lock(g_handlesLock);
  Handles().push_back(std::move(handle));
  return raw;
}

void DetachWindowHandle(platform::HWND handle) {
  if (auto* h = dynamic_cast<QtWindowHandle*>(handle)) h->Detach();
}

void SetMainWindow(QWidget* window) { g_mainWindow = window; }
QWidget* GetMainWindow() { return g_mainWindow.data(); }

HelpCommand SetHelpCommand(HelpCommand command) {
  std::lock_guard lock(g_helpLock);
  std::swap(g_help, command);
  return command;
}

bool RunHelpCommand(unsigned helpId, unsigned command) {
  HelpCommand help;
  {
    std::lock_guard lock(g_helpLock);
    help = g_help;
  }
  if (!help) return false;
  help(helpId, command);
  return true;
}

int ShowQtMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  using platform::MB_DEFMASK;
  using platform::MB_ICONMASK;
  using platform::MB_TYPEMASK;
  if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
    int answer = platform::DefaultAnswer(flags);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { return ShowQtMessageBox(text, caption, flags); },
        Qt::BlockingQueuedConnection, &answer);
    return answer;
  }
  struct Button {
    QMessageBox::StandardButton qt;
    int answer;
  };
  std::vector<Button> buttons;
  switch (flags & MB_TYPEMASK) {
    case platform::MB_OKCANCEL:
      buttons = {{QMessageBox::Ok, platform::IDOK}, {QMessageBox::Cancel, platform::IDCANCEL}};
      break;
    case platform::MB_ABORTRETRYIGNORE:
      buttons = {{QMessageBox::Abort, platform::IDABORT},
                 {QMessageBox::Retry, platform::IDRETRY},
                 {QMessageBox::Ignore, platform::IDIGNORE}};
      break;
    case platform::MB_YESNOCANCEL:
      buttons = {{QMessageBox::Yes, platform::IDYES},
                 {QMessageBox::No, platform::IDNO},
                 {QMessageBox::Cancel, platform::IDCANCEL}};
      break;
    case platform::MB_YESNO: buttons = {{QMessageBox::Yes, platform::IDYES}, {QMessageBox::No, platform::IDNO}}; break;
    case platform::MB_RETRYCANCEL:
      buttons = {{QMessageBox::Retry, platform::IDRETRY}, {QMessageBox::Cancel, platform::IDCANCEL}};
      break;
    default: buttons = {{QMessageBox::Ok, platform::IDOK}}; break;
  }
  // The box stands over the window in front, but never over the start-up picture: that closes on its
  // own timer and would take the box, and the question, with it.
  QWidget* owner = QApplication::activeWindow();
  if (!owner || owner->windowType() == Qt::SplashScreen) owner = GetMainWindow();
  // Held by a guard: a window that owns it may still be closed while it waits for the answer.
  QPointer<QMessageBox> guard = new QMessageBox(owner);
  QMessageBox& box = *guard;
  box.setAttribute(Qt::WA_DeleteOnClose, false);
  box.setWindowTitle(QString::fromStdString(caption.empty() ? std::string(platform::kAppTitle) : caption));
  // Texts carry file and folder names ("<b>take 2.wav"); they are shown as typed, never as markup,
  // and a name's bytes that are not UTF-8 escaped.
  box.setTextFormat(Qt::PlainText);
  box.setText(ShownPath(text));
  switch (flags & MB_ICONMASK) {
    case platform::MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case platform::MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case platform::MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case platform::MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  QMessageBox::StandardButtons set;
  for (const auto& b : buttons) set |= b.qt;
  box.setStandardButtons(set);
  size_t def = (flags & MB_DEFMASK) >> 8;
  if (def >= buttons.size()) def = 0;
  box.setDefaultButton(buttons[def].qt);
  if (flags & (platform::MB_SYSTEMMODAL | platform::MB_TOPMOST)) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
  QAbstractButton* clicked = guard ? box.clickedButton() : nullptr;
  const QMessageBox::StandardButton pressed = clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
  delete guard.data();
  for (const auto& b : buttons)
    if (pressed == b.qt) return b.answer;
  // Closed without a button (Escape, or dismissed as the program ends).
  return platform::EscapeAnswer(flags);
}

namespace {
// The open dialog's details: the basic information the wave layer reads from any sound file it
// supports.
int WaveLayerFileInfo(const std::string& path, WaveFileInfo& info) {
  uint32_t dataBytes = 0;
  int channels = 0, sampleRate = 0, bits = 0;
  double seconds = 0.0;
  std::string format;
  const int rc =
      CWaveIO::GetFileInfo(path, &dataBytes, &channels, &sampleRate, &bits, nullptr, &seconds, &format, nullptr);
  if (rc != 0) return rc;
  info = {sampleRate, channels, bits, seconds, static_cast<int64_t>(dataBytes), format};
  return 0;
}
}  // namespace

void InstallQtPlatform() {
  platform::SetMessageBoxHandler(&ShowQtMessageBox);
  platform::SetPumpHandler([] {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  });
  SetWaveFileInfoProvider(&WaveLayerFileInfo);
  InstallDialogPlacement();
  InstallFileDialogColumnFit();
}

void UninstallQtPlatform() {
  platform::SetMessageBoxHandler(nullptr);
  platform::SetPumpHandler(nullptr);
  SetWaveFileInfoProvider(nullptr);
}

}  // namespace ui
