#include "engine/process_protection.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <system_error>

namespace morva {

void protectProcessSecrets() {
  const struct rlimit noCore { 0, 0 };
  if (::setrlimit(RLIMIT_CORE, &noCore) != 0) throw std::system_error(errno, std::generic_category(), "setrlimit");
  // A core piped to a handler ignores RLIMIT_CORE; this one it does not.
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) throw std::system_error(errno, std::generic_category(), "prctl");
  struct rlimit locked {};
  if (::getrlimit(RLIMIT_MEMLOCK, &locked) == 0 && locked.rlim_cur < locked.rlim_max) {
    locked.rlim_cur = locked.rlim_max;
    ::setrlimit(RLIMIT_MEMLOCK, &locked);
  }
}

}  // namespace morva
