#pragma once
// The program started as the user starts it, for the tests over its own start-up.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/VexorApp.h"
#include "app/program/ProgramWindows.h"
#include "devices/AlsaBackend.h"
#include "devices/AlsaSound.h"
#include "devices/SoundDrivers.h"
#include "devices/Transport.h"
#include "devices/SoundIO.h"
#include "platform/Profile.h"
#include "support/SoundServers.h"

namespace vxtest {

// Starts the program through its own window list and start-up; the tip of the day stays away.
inline void StartProgramAsUsersDo(std::unique_ptr<app::CVexorApp>& app) {
  platform::WriteProfileInt("Tip", "StartUp", 1);
  app = std::make_unique<app::CVexorApp>(false);
  ASSERT_TRUE(app::StartProgram(*app, {}));
  QApplication::processEvents();
}

// The program's own sound drivers in place of the tests' silent stand-in, for a test that plays or
// records through a real (private or null) device.
inline void UseTheProgramsOwnSoundDevices() {
  app::SoundDeviceLayer().start = [](int technology, const CVxGlobals& globals) {
    ::StartAudioDriver(technology, globals);
  };
  app::SoundDeviceLayer().shutDown = [] { ::ShutDownAudioDriver(); };
  app::SoundDeviceLayer().exists = [] { return ::SoundDevice() != nullptr; };
}

// ALSA's null device as the transport's device while this lives; at its end the transport stops and
// lets the device go, so nothing plays on into a device that is gone.
class NullDeviceInTransport {
 public:
  explicit NullDeviceInTransport(CTransport* transport)
      : m_transport(transport), m_device(MakeAlsaBackend("null", "null")) {
    m_transport->m_pDevice = &m_device;
  }
  ~NullDeviceInTransport() {
    m_transport->StopPlayback();
    m_transport->StopRecording();
    m_transport->m_pDevice = nullptr;
  }
  NullDeviceInTransport(const NullDeviceInTransport&) = delete;
  NullDeviceInTransport& operator=(const NullDeviceInTransport&) = delete;

 private:
  CTransport* m_transport;
  CMMEAudio m_device;
};

// A private PulseAudio server for this process, played and recorded through the program's own
// drivers. False when it cannot start: a failure when pulseaudio is installed (the caller skips
// otherwise).
inline bool ServeFromPrivatePulse(PrivatePulseServer& server) {
  std::string reason;
  if (!server.Start(&reason)) {
    if (PrivatePulseServer::Installed()) ADD_FAILURE() << reason;
    return false;
  }
  server.UseFromThisProcess();
  UseTheProgramsOwnSoundDevices();
  return true;
}

// A right click at `at` in `widget`; in the context menu it opens, the entry whose command is `choose`
// is clicked when it is enabled (0, or greyed: the menu is closed). Returns the entries in their
// order: command id and enabled. `throughWindow` clicks the top-level window at that place, as the
// window system does, so that Qt makes the context-menu event (a widget that opens its menu from
// contextMenuEvent, such as a list's viewport, sees only that).
inline std::vector<std::pair<unsigned, bool>> RightClickMenu(QWidget* widget, QPoint at, unsigned choose = 0,
                                                             bool throughWindow = false) {
  std::vector<std::pair<unsigned, bool>> entries;
  bool seen = false;
  // Looks until the popup is up (it opens inside the release's handling).
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || seen) return;
    seen = true;
    look.stop();
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      entries.emplace_back(action->data().toUInt(), action->isEnabled());
      if (choose && action->data().toUInt() == choose && action->isEnabled()) chosen = action;
    }
    if (chosen)
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    else
      menu->close();
  });
  look.start();
  if (throughWindow)
    QTest::mouseClick(widget->window()->windowHandle(), Qt::RightButton, {}, widget->mapTo(widget->window(), at));
  else
    QTest::mouseClick(widget, Qt::RightButton, {}, at);
  EXPECT_TRUE(seen) << "no menu opened";
  return entries;
}

}  // namespace vxtest
