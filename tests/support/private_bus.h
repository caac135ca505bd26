// A private D-Bus daemon for a test, so that the test never reaches the
// machine's own buses: it starts on a socket in a temporary folder and ends
// with the object.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <string>

#include "test_files.h"

extern char** environ;

namespace morva::test {

class PrivateBus {
 public:
  PrivateBus() {
    std::array<int, 2> pipe{};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    const std::string address = "--address=unix:dir=" + folder_.path().string();
    const char* arguments[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                               address.c_str(), nullptr};
    const int failure = ::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(arguments), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (failure != 0) {
      ::close(pipe[0]);
      throw std::runtime_error("dbus-daemon cannot start (Debian package dbus)");
    }
    // The daemon prints its address once it listens.
    char byte = 0;
    while (::read(pipe[0], &byte, 1) == 1 && byte != '\n') address_ += byte;
    ::close(pipe[0]);
    if (address_.empty()) throw std::runtime_error("dbus-daemon gave no address");
  }
  ~PrivateBus() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  TempDir folder_;
  pid_t pid_ = 0;
  std::string address_;
};

}  // namespace morva::test
