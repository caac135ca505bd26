#include "ui/window/termination_signals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace morva {

namespace {

constexpr std::array HandledSignals{SIGTERM, SIGINT, SIGHUP};

// The handler's end and the window's end of a socket pair: a handler may
// do little more than write(), which is safe in it.
int signalFds[2] = {-1, -1};

void write_signal(int number) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(signalFds[0], &byte, 1);
  errno = savedErrno;
}

// The actions the signals had before, given back at the end.
std::array<struct sigaction, HandledSignals.size()> previousActions{};

void handle_signals() {
  struct sigaction action {};
  action.sa_handler = write_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t index = 0; index < HandledSignals.size(); ++index) {
    ::sigaction(HandledSignals[index], nullptr, &previousActions[index]);
    // A signal ignored from the start stays ignored, as nohup asks.
    if (previousActions[index].sa_handler != SIG_IGN) ::sigaction(HandledSignals[index], &action, nullptr);
  }
}

void restore_signals() {
  for (std::size_t index = 0; index < HandledSignals.size(); ++index)
    ::sigaction(HandledSignals[index], &previousActions[index], nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (signalFds[0] >= 0) throw std::logic_error("termination signals are already handled");
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFds) != 0)
    throw std::system_error(errno, std::generic_category(), "Unable to handle termination signals");
  notifier_ = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
  handle_signals();
}

TerminationSignals::~TerminationSignals() {
  restore_signals();
  delete notifier_;
  for (int& fd : signalFds) {
    ::close(fd);
    fd = -1;
  }
}

void TerminationSignals::readSignal() {
  unsigned char byte = 0;
  if (::read(signalFds[1], &byte, 1) == 1) onSignal_(byte);
}

}  // namespace morva
