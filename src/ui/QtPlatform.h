#pragma once
// The Qt side of the platform services: message boxes shown as QMessageBox with the Win32 flags and
// answers, the message pump as QCoreApplication::processEvents, and window handles whose posted
// messages travel as queued events (safe from any thread). The application calls
// InstallQtPlatform once its QApplication exists; GUI tests do the same.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Window.h"

namespace ui {

// Routes platform::MessageBox and platform::PumpMessages to Qt, and lets the open dialog's details
// panel read sound files through the wave layer. Safe to call more than once.
void InstallQtPlatform();
// Puts the headless message-box responder and the empty pump back and leaves the details panel
// without a reader (tests that record boxes).
void UninstallQtPlatform();

// Shows one box the way the Qt handler does (the handler calls it; from another thread it runs on
// the GUI thread and the caller waits for the answer).
int ShowQtMessageBox(const std::string& text, const std::string& caption, unsigned flags);

// The application's main window: dialogs without a parent are centred over it, and child windows
// convert their places into its client coordinates. Null until the application sets it.
void SetMainWindow(QWidget* window);
QWidget* GetMainWindow();

// The application's help command (help id, command value); dialogs call it from the help key.
using HelpCommand = std::function<void(unsigned helpId, unsigned command)>;
HelpCommand SetHelpCommand(HelpCommand command);
// False when no help command is installed.
bool RunHelpCommand(unsigned helpId, unsigned command);

using MessageHandler = std::function<platform::LRESULT(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam)>;

// A window handle for a Qt object. Post queues a custom event carrying (msg, wParam, lParam) to the
// object's thread; Send calls the handler directly on that thread or waits for it from another.
// When the object is destroyed the handle stays valid as a dead window: IsWindow() is false and
// Post returns false, so a thread holding a stale handle does no harm.
class QtWindowHandle;

// The timers a window keeps (SetTimer/KillTimer of its handle): `keeps` answers at once, on the
// calling thread, whether the window keeps timer `id`; `start` and `stop` then run on the owner's
// thread. Empty: the window keeps no timers.
struct WindowTimers {
  std::function<bool(unsigned id)> keeps;
  std::function<void(unsigned id, unsigned ms)> start;
  std::function<void(unsigned id)> stop;
};

// Makes a handle for `owner`; `handler` runs on the owner's thread for every message. This is the
// one adapter between core code's window handles and Qt objects.
platform::HWND CreateWindowHandle(QObject* owner, MessageHandler handler, WindowTimers timers = {});
// Detaches the handle from its object before the object goes (also done automatically).
void DetachWindowHandle(platform::HWND handle);

// The event type of posted window messages.
int WindowMessageEventType();

}  // namespace ui
