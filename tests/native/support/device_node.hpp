#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>

namespace zuvi::test {

// Makes a character device node at `at`: the device `device` where the
// caller may make one (root), else the one device node the kernel lets any
// user make, numbered 0, 0, with no device behind it (opening it fails with
// ENXIO). Either is a device node to whatever looks at the name's type,
// which is what refuses one.
[[nodiscard]] ::testing::AssertionResult make_device_node(const std::filesystem::path& at, dev_t device,
                                                          mode_t permissions);

}  // namespace zuvi::test
