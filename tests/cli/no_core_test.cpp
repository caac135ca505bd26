// Both programs hold keys, PINs and plaintext in memory, and run in a folder
// that is often synced: a crash leaves no core file, whatever core limit
// they were started with.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_files.h"

namespace morva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the program in `dir` with core files allowed up to any size; its
// standard input stays open until the pipe's end is closed.
pid_t start_with_cores_allowed(const std::vector<std::string>& command, const fs::path& dir, int& input) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    const struct rlimit unlimited { RLIM_INFINITY, RLIM_INFINITY };
    ::setrlimit(RLIMIT_CORE, &unlimited);
    ::dup2(pipeEnds[0], STDIN_FILENO);
    ::close(pipeEnds[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // In the sanitizer build the crash is the kernel's to handle, as it is
    // in the program shipped, not the sanitizer's report.
    ::setenv("ASAN_OPTIONS", "handle_segv=0:detect_leaks=0", 1);
    std::vector<char*> arguments;
    for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    ::execv(arguments[0], arguments.data());
    ::_exit(127);
  }
  ::close(pipeEnds[0]);
  input = pipeEnds[1];
  return child;
}

// Whether the process's core file limit is 0, soft and hard.
bool forbids_cores(pid_t process) {
  std::ifstream limits("/proc/" + std::to_string(process) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (!line.starts_with("Max core file size")) continue;
    std::istringstream values(line.substr(std::string_view("Max core file size").size()));
    std::string soft;
    std::string hard;
    values >> soft >> hard;
    return soft == "0" && hard == "0";
  }
  return false;
}

std::vector<fs::path> cores_below(const fs::path& dir) {
  std::vector<fs::path> cores;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
    if (entry.path().filename().string().starts_with("core")) cores.push_back(entry.path());
  return cores;
}

TEST(NoCoreFiles, ACrashOfEitherProgramLeavesNoCore) {
  const std::vector<std::string> commands[] = {
      // Waits for the plaintext on its standard input.
      {MORVA_CLI_PATH, "-k", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "-e"},
      {MORVA_DRIVE_PATH},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    test::TempDir dir;
    int input = -1;
    const pid_t child = start_with_cores_allowed(command, dir.path(), input);
    ASSERT_GT(child, 0);
    // Until it has set its limits, or long enough for any start.
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!forbids_cores(child) && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(20ms);
    ::kill(child, SIGSEGV);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(input);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_EQ(cores_below(dir.path()), std::vector<fs::path>{});
  }
}

}  // namespace
}  // namespace morva
