#pragma once
// Where the one open window of a kind is found. The window names itself once, where it is made;
// the holder forgets it by itself when the window is destroyed (closed) or deleted, so no window
// clears it by hand and nothing reaches a closing window through it.
#include <QPointer>

#include "ui/Dialog.h"

namespace ui {

template <class T>
class WindowHolder {
 public:
  void Hold(T* window) {
    m_window = window;
    QObject::connect(window, &CDialog::windowDestroyed, window, [this, window] {
      if (m_window == window) m_window = nullptr;
    });
  }
  T* Get() const { return m_window.data(); }

 private:
  QPointer<T> m_window;
};

// The same for a slot that code without Qt reads (an interface pointer): `self` is put in `slot`
// now and taken out when `window` is destroyed or deleted, if the slot still names it.
template <class I>
void HoldInSlot(I*& slot, CDialog* window, I* self) {
  slot = self;
  auto release = [&slot, self] {
    if (slot == self) slot = nullptr;
  };
  QObject::connect(window, &CDialog::windowDestroyed, window, release);
  QObject::connect(window, &QObject::destroyed, release);
}

}  // namespace ui
