#include "support/file_privileges.hpp"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace zuvi::test {

namespace {

constexpr int kFilePrivileges[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

// Drops the file privileges from the calling thread's effective set through
// the raw system call, which acts on this thread alone. Checked afterwards:
// the body must never run with one of them left.
bool drop_file_privileges() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (const int capability : kFilePrivileges) data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
  if (::syscall(SYS_capset, &header, data) != 0) return false;
  __user_cap_data_struct now[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, now) != 0) return false;
  for (const int capability : kFilePrivileges) {
    if ((now[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0) return false;
  }
  return true;
}

}  // namespace

bool run_without_file_privileges(const std::function<void()>& body) {
  bool dropped = false;
  std::thread worker([&] {
    dropped = drop_file_privileges();
    if (dropped) body();
  });
  worker.join();
  return dropped;
}

}  // namespace zuvi::test
