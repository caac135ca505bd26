#include "cli/terminal_pin.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/file_io.h"
#include "engine/open_descriptor.h"

namespace morva::cli {
namespace {

constexpr const char* kNoTerminal = "-p -: no terminal to ask for the PIN on; set MORVAKEY_PIN instead";
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// What a signal that ends the program during the prompt puts back.
int gTerminal = -1;
termios gSettings{};

void restoreAndEnd(int signal) {
  ::tcsetattr(gTerminal, TCSANOW, &gSettings);
  ::raise(signal);  // the handler was reset to the default: this ends the program
}

// Echo off while alive; the settings and the signal handlers are put back
// when it ends. Signals the program ignores stay ignored.
class EchoOff {
 public:
  EchoOff(int terminal, const termios& settings) {
    gTerminal = terminal;
    gSettings = settings;
    struct sigaction restoring {};
    restoring.sa_handler = restoreAndEnd;
    restoring.sa_flags = SA_RESETHAND;
    sigemptyset(&restoring.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], nullptr, &saved_[i]);
      if (saved_[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &restoring, nullptr);
    }
    termios quiet = settings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    ::tcsetattr(terminal, TCSANOW, &quiet);
  }
  ~EchoOff() {
    ::tcsetattr(gTerminal, TCSANOW, &gSettings);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &saved_[i], nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  struct sigaction saved_[std::size(kEndingSignals)]{};
};

void say(int terminal, std::string_view text) {
  writeAll(terminal, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace

SecretText readPinFromTerminal() {
  const OpenDescriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios settings{};
  if (!terminal.valid() || ::tcgetattr(terminal.get(), &settings) != 0) throw std::runtime_error(kNoTerminal);

  std::vector<char, LockedAllocator<char>> line;
  {
    const EchoOff quiet(terminal.get(), settings);
    say(terminal.get(), "PIN: ");  // once nothing typed shows any more
    char c = 0;
    for (;;) {
      const ssize_t got = ::read(terminal.get(), &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || c == '\n') break;
      line.push_back(c);
    }
  }
  say(terminal.get(), "\n");  // the Enter that was not echoed
  return SecretText(std::string_view(line.data(), line.size()));
}

}  // namespace morva::cli
