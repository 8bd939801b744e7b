#pragma once
// The program started as the user starts it, for the tests over its own start-up.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/VexorApp.h"
#include "app/program/ProgramWindows.h"
#include "devices/AlsaBackend.h"
#include "devices/AlsaSound.h"
#include "devices/SoundDrivers.h"
#include "devices/SoundIO.h"
#include "devices/Transport.h"
#include "document/gui/ChopFileDialog.h"
#include "platform/Profile.h"
#include "support/Fixtures.h"
#include "support/SoundServers.h"
#include "support/TestWav.h"

namespace vxtest {

// Starts the program through its own window list and start-up; the tip of the day stays away.
// A small screen at a doubled font (1366x768 at 192 dpi) for the offscreen platform, described
// before this process's application is made. Returns the description's file, to be removed at the
// end ("" when the application was made already).
inline std::filesystem::path DescribeSmallDoubledFontScreen() {
  if (QCoreApplication::instance()) return {};
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vx-small-screen-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << R"({ "screens": [ { "name": "Small", "x": 0, "y": 0, "width": 1366, )"
                      << R"("height": 768, "logicalDpi": 192 } ] })";
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + file.c_str());
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  return file;
}
// Whether the application runs on that screen (one made before, by another test, may not).
inline bool OnSmallDoubledFontScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen->size() == QSize(1366, 768) && screen->logicalDotsPerInchX() >= 190;
}

// The Chop File Into Pieces dialog's proposal accepted as it stands, with no play list made and no
// piece opened.
inline void AcceptTheChopProposal(QWidget* w) {
  auto* dialog = qobject_cast<docgui::CChopFileDlg*>(w);
  dialog->CheckDlgButton(1832, false);  // no play list
  dialog->CheckDlgButton(1761, false);  // no opening of the pieces
  dialog->SendCommand(platform::IDOK);
}

inline void StartProgramAsUsersDo(std::unique_ptr<app::CVexorApp>& app) {
  platform::WriteProfileInt("Tip", "StartUp", 1);
  app = std::make_unique<app::CVexorApp>(false);
  ASSERT_TRUE(app::StartProgram(*app, {}));
  QApplication::processEvents();
}

// Mono 16-bit noise that never repeats, so that every edit changes the bytes it reaches; the seed
// makes takes that differ from each other. Returns the path.
inline std::string NoiseTake(const std::filesystem::path& path, double seconds, int rate, uint32_t seed) {
  WavSpec spec;
  spec.channels = 1;
  spec.sampleRate = rate;
  std::vector<int32_t> samples(static_cast<size_t>(seconds * rate));
  uint32_t state = seed;
  for (int32_t& sample : samples) {
    state = state * 1664525u + 1013904223u;
    sample = (static_cast<int32_t>(state >> 16) % 30000 - 15000) * 256;
  }
  WriteWav(path, spec, samples);
  return path.string();
}

// Everything a folder holds, by path: each entry's mode and contents ("dir" for a folder), to show
// that the folder is as it was, file for file and byte for byte.
inline std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    files[entry.path().string()] =
        std::to_string(static_cast<unsigned>(std::filesystem::status(entry.path()).permissions())) + ":" +
        (entry.is_directory() ? std::string("dir") : ReadBytes(entry.path()));
  return files;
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

// The regular files directly in a folder, by path (none when it cannot be read).
inline std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.insert(it->path().string());
  return files;
}

}  // namespace vxtest
