/*
 * Creates a character device node with mknod, falling back to device 0, 0 when the kernel refuses
 * the wanted one.
 */
#include "support/device_node.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

namespace zuvi::test {

::testing::AssertionResult make_device_node(const std::filesystem::path& at, dev_t device, mode_t permissions) {
  if (::mknod(at.c_str(), S_IFCHR | permissions, device) == 0) return ::testing::AssertionSuccess();
  // Only EPERM leads to the second try; another error, such as EEXIST, is reported below.
  if (errno == EPERM && ::mknod(at.c_str(), S_IFCHR | permissions, makedev(0, 0)) == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "mknod " << at << ": " << std::strerror(errno);
}

}  // namespace zuvi::test
