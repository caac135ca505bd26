// File permissions that hold also for root. Tests here may run as root,
// whose capabilities to override file permissions make a file of mode 000
// readable. While a PermissionChecks object lives, the calling thread and
// every thread it starts meanwhile (such as the services' workers) lack those
// capabilities, so permissions deny them as they deny any user.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>

namespace morva::test {

class PermissionChecks {
 public:
  PermissionChecks() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) throw std::runtime_error("capget failed");
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
    if (::syscall(SYS_capset, &header_, reduced) != 0) throw std::runtime_error("capset failed");
  }
  ~PermissionChecks() { ::syscall(SYS_capset, &header_, saved_); }
  PermissionChecks(const PermissionChecks&) = delete;
  PermissionChecks& operator=(const PermissionChecks&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
};

}  // namespace morva::test
