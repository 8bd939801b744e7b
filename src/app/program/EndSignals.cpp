#include "app/program/EndSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <utility>

namespace app {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};
// The socket pair: the handler writes into [0], the event loop reads [1]. -1 while none is made.
int g_pair[2] = {-1, -1};
struct sigaction g_previous[std::size(kSignals)];

void OnSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // Non-blocking: a flood of signals fills the socket and the rest are dropped, never waited on.
  [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &number, 1);
  errno = saved;
}

}  // namespace

CEndSignals::CEndSignals(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal)) {
  if (g_pair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0) return;
  m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] { Read(); });
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(kSignals[i], &action, &g_previous[i]);
  }
}

CEndSignals::~CEndSignals() {
  if (!m_notifier) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  delete m_notifier;
  for (int& end : g_pair) {
    ::close(end);
    end = -1;
  }
}

void CEndSignals::Read() {
  unsigned char number = 0;
  int last = 0;
  while (::read(g_pair[1], &number, 1) == 1) last = number;
  if (last != 0 && m_onSignal) m_onSignal(last);
}

}  // namespace app
