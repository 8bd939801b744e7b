#pragma once
// SIGTERM and SIGHUP, which a desktop sends when its session ends (a logout, a shutdown) or a user
// sends with `kill`, end the program as File > Exit does rather than dropping it where it stands.
// A signal handler may do next to nothing safely: it only writes the signal's number into one end
// of a socket pair, and the main thread's event loop reads the other end and runs `onSignal`.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace app {

class CEndSignals : public QObject {
 public:
  // Installs the handlers (one instance at a time); the previous ones come back when it goes.
  explicit CEndSignals(std::function<void(int signal)> onSignal);
  ~CEndSignals() override;
  CEndSignals(const CEndSignals&) = delete;
  CEndSignals& operator=(const CEndSignals&) = delete;

 private:
  void Read();
  std::function<void(int)> m_onSignal;
  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace app
