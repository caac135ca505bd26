// A full disk on demand: while a FileSizeLimit lives, no file of this process
// (or of a program it starts) can grow past the limit. A write that crosses
// it fails with EFBIG after writing what fits, as a write to a disk that
// fills up does; SIGXFSZ is ignored meanwhile, so the failure is reported
// to the writer instead of ending the process.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <stdexcept>

namespace morva::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) throw std::runtime_error("getrlimit failed");
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) throw std::runtime_error("setrlimit failed");
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

}  // namespace morva::test
