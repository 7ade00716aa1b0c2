// Makes file permissions bind the calling thread as they bind an ordinary
// user, also when the tests run as root: for the scope, the thread's
// effective capabilities lose CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and
// CAP_FOWNER (Linux keeps capabilities per thread; threads started inside the
// scope inherit the narrower set, programs it starts get theirs back).
// Without those capabilities a read-only folder is read-only for its owner.
// Elsewhere it does nothing.
#pragma once

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace marovane {

#ifdef __linux__
class OwnerPermissions {
 public:
  OwnerPermissions() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct narrowed[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      narrowed[cap / 32].effective &= ~(1u << (cap % 32));
    }
    active_ = ::syscall(SYS_capset, &header_, narrowed) == 0;
  }
  ~OwnerPermissions() {
    if (active_) (void)::syscall(SYS_capset, &header_, saved_);
  }
  OwnerPermissions(const OwnerPermissions&) = delete;
  OwnerPermissions& operator=(const OwnerPermissions&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};
#else
class OwnerPermissions {
 public:
  OwnerPermissions() = default;
  OwnerPermissions(const OwnerPermissions&) = delete;
  OwnerPermissions& operator=(const OwnerPermissions&) = delete;
};
#endif

}  // namespace marovane
